/*
 * Paints pictures, colour swatches and marks into grid cells, picks image indexes for tree nodes,
 * finds the object behind a grid row or tree node, and carries objects or nodes through a drag. A
 * cell painter goes from the model row to its object through GetRecordObject, asks the object for
 * an image index and draws that image from an image list. Tree pictures take a similar path:
 * TreeNodeImageHandler builds a TTreeNodeImage, SetTreeNodeImage fills it, and the indexes are
 * copied out to the view. The painters fill the background with the painter's current brush, so
 * the caller sets that brush first. Null or deleted objects are skipped, and several functions
 * that read the model hand exceptions to TellLater instead of letting them out into the view's
 * painting.
 */
#include "Client/ui/CommonUtils.h"

#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionViewItem>
#include <QtDebug>
#include <exception>

// Half of the free space on each axis, rounded down: a 16x16 graphic in a 21x16 rectangle gets (2,
// 0). A graphic larger than the rectangle gets 0 instead of a negative offset, so it starts at the
// top left corner and runs over the right or bottom edge.
QPoint CenterOffsets(const QRect& rect, const QSize& graphic) {
    const auto half = [](int free) { return free > 0 ? free / 2 : 0; };
    return QPoint(half(rect.width() - graphic.width()), half(rect.height() - graphic.height()));
}

// ---- Painting ----------------------------------------------------------------------------------------

void DrawGraphicCentered(QPainter* painter, const QRect& rect, const QImage& graphic) {
    // A null graphic leaves the rectangle as it was, without even the background fill; callers
    // that need the background in any case fill it themselves first.
    if (!painter || graphic.isNull())
        return;
    painter->fillRect(rect, painter->brush());
    painter->drawImage(rect.topLeft() + CenterOffsets(rect, graphic.size()), graphic);
}

void DrawImageListBitmap(QPainter* painter, const QRect& rect, int index, const TImageList* images) {
    // An index outside the list draws nothing at all, so -1 serves as "no picture".
    if (index < 0 || !images || index >= images->Count())
        return;
    DrawGraphicCentered(painter, rect, images->Image(index));
}

void DrawCommonImage(QPainter* painter, const QRect& rect, int index) {
    TdmCommonUtils* dm = dmCommonUtils();
    // Without the data module the list is passed as null, which ends in drawing nothing.
    DrawImageListBitmap(painter, rect, index, dm ? dm->ImageList : nullptr);
}

void DrawObjectImage(QPainter* painter, const QRect& rect, osys::Object* object, const TImageList* images) {
    if (!painter)
        return;
    // Filled before the object is looked at, so that a row with no object, a deleted one or no
    // picture still gets its background.
    painter->fillRect(rect, painter->brush());
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    if (!root || root->isDeleted())
        return;
    // A null list selects the tree view list of the data module, not the common list that
    // DrawCommonImage uses.
    if (!images) {
        TdmCommonUtils* dm = dmCommonUtils();
        images = dm ? dm->ImageListTreeView : nullptr;
    }
    try {
        DrawImageListBitmap(painter, rect, root->GetImageIndex(), images);
    } catch (const std::exception& e) {
        // The exception stops here because this runs inside a view's painting; the user is told
        // through TellLater and the cell keeps its plain background.
        TellLater(std::current_exception());
        qWarning("DrawObjectImage: %s", e.what());
    }
}

void DrawObjectImageInCell(QPainter* painter, const QStyleOptionViewItem& cell, int item,
                           const TImageList* images) {
    // The item is the column whose text holds the object's session serial, not the column being
    // painted.
    DrawObjectImage(painter, cell.rect, GetRecordObject(cell.index, item), images);
}

// Cell geometry below counts in the platform's way: a rectangle's right and bottom edges lie just
// outside it (QRect's right() and bottom() are the last pixels inside).

void DrawColorValueCell(QPainter* painter, const QStyleOptionViewItem& cell, TPropValue* value) {
    if (!painter)
        return;
    const QRect& bounds = cell.rect;
    painter->fillRect(bounds, painter->brush());
    if (!value || value->isDeleted())
        return;
    try {
        // One is added because QRect's bottom() is the last pixel inside. For a cell at (0, 0) of
        // height 20 bottom is 20, and the swatch runs from (2, 2) to (41, 16), which is 40 by 15
        // pixels.
        const int bottom = bounds.bottom() + 1;
        const QRect swatch(QPoint(bounds.left() + 2, bounds.top() + 2),
                           QPoint(bounds.left() + 41, bottom - 4));
        const int textHeight = painter->fontMetrics().height();
        // Moves the whole cell rectangle 44 pixels right, past the swatch that ends at 41, and
        // down by half the spare height: with a cell of 20 and text of 14 that is 3 pixels.
        const QRect text = bounds.translated(44, (bounds.height() - textHeight) / 2);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value->GetFormat());
        // Saved after the text is drawn, so the swatch colour set as the brush does not stay on
        // for whatever the painter draws next.
        painter->save();
        painter->setBrush(ColorToQColor(TextToColor(value->GetTextValue())));
        painter->drawRect(swatch.adjusted(0, 0, -1, -1)); // the outline's width stays inside
        painter->restore();
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        qWarning("DrawColorValueCell: %s", e.what());
    }
}

void ShowPropValuesAsRead(osys::StringFollower& column, TOtherRowText other) {
    // The renderer keeps its own copy of the callback, since it is called long after this function
    // has returned.
    column.setRenderer([other](const osys::ocl::Result& element, osys::Subscriber& subscriber) -> QString {
        osys::Object* row = element.object();
        if (auto* value = dynamic_cast<TPropValue*>(row)) {
            // The stored text is made of the same members: following it follows them all.
            subscriber.subscribe(value, TPropValue::M_format);
            value->GetFormat();
            return PropValueDisplayText(value);
        }
        // Rows that are not property values go to the callback together with the subscriber, so it
        // can subscribe to what its text depends on. Without a callback or a row the text is
        // empty.
        return other && row ? other(row, subscriber) : QString();
    });
}

void DrawCellCornerMark(QPainter* painter, const QStyleOptionViewItem& cell) {
    if (!painter)
        return;
    const QRect& bounds = cell.rect;
    painter->fillRect(bounds, painter->brush());
    // In a cell 100 pixels wide starting at 0, right is 100: the text may use pixels 2 to 87, and
    // the triangle spans 90 to 97, so elided text stays clear of the mark.
    const int right = bounds.right() + 1;
    const QRect textRect(QPoint(bounds.left() + 2, bounds.top() + 2), QPoint(right - 13, bounds.bottom()));
    const QString text = cell.index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    const QColor green(0, 128, 0);
    painter->save();
    painter->setBrush(green);
    painter->setPen(green);
    // A triangle with its right angle at the upper right and legs of 7 pixels; the pen has the
    // brush's colour, so no outline shows in another colour.
    painter->drawPolygon(QPolygon({QPoint(right - 3, bounds.top() + 1), QPoint(right - 3, bounds.top() + 8),
                                   QPoint(right - 10, bounds.top() + 1)}));
    painter->restore();
}

// ---- Node pictures -----------------------------------------------------------------------------------

TTreeNodeImage::TTreeNodeImage(const TBoldTreeNode& node, osys::Object* data)
    : object(node.Object()), data(data), expanded(node.Expanded()) {}

namespace {

// Walks from the class itself up through its bases comparing names, so a class counts as
// inheriting from itself; a null class gives false.
bool Inherits(const osys::ClassInfo* cls, const char* name) {
    const QString wanted = QString::fromUtf8(name);
    for (; cls; cls = cls->base)
        if (cls->name == wanted)
            return true;
    return false;
}

// The selected index comes before the normal one, and the table rows are filled by position: 12,
// 11 means picture 11 normally and 12 when selected.
struct TClassImage {
    const char* className;
    int selected;
    int image;
};

// Later rows win over earlier ones a class also inherits from.
const TClassImage kClassImages[] = {
    {TGOST_Proxy::ClassName, 6, 5},          {TGOST::ClassName, 6, 5},
    {TMaterial::ClassName, 12, 11},          {TShape::ClassName, 8, 7},
    {TProcessing::ClassName, 10, 9},         {TSortament::ClassName, 14, 13},
    {TSortamentMaterial::ClassName, 14, 13}, {TSortamentEx::ClassName, 4, 4},
    {TCoating::ClassName, 22, 23},           {TCoatingEx::ClassName, 22, 23},
    {TSupplier::ClassName, 29, 30},          {TAdmCategory::ClassName, 35, 35},
    {TConnection::ClassName, 38, 38},        {TRDAction::ClassName, 37, 37},
};

// Classes drawn with the open and closed group pictures. They are tested before the table, so a
// table row for one of them would have no effect.
bool IsGroupLike(const osys::ClassInfo* cls) {
    return Inherits(cls, TAbsTreeNode::ClassName) || Inherits(cls, TMeasurementEntity::ClassName) ||
           Inherits(cls, TAdmCategoryGroup::ClassName) || Inherits(cls, TPropDefDomain::ClassName);
}

} // namespace

void SetNodeImageByClass(TTreeNodeImage& node, const osys::ClassInfo* cls, bool flat) {
    // Reset first, so a class that is neither a group nor in the table ends with no picture
    // instead of an earlier one.
    node.ImageIndex = node.SelectedIndex = -1;
    if (!cls)
        return;
    if (IsGroupLike(cls)) {
        // A flat view has no expansion to show, so its groups keep the closed pair 0 and 1 even
        // when the node is expanded.
        const bool open = !flat && node.expanded;
        node.ImageIndex = open ? 2 : 0;
        node.SelectedIndex = open ? 3 : 1;
        return;
    }
    // Runs through the whole table without stopping at a match, which is what lets a later row
    // override an earlier one; the order of the rows therefore matters.
    for (const TClassImage& row : kClassImages)
        if (Inherits(cls, row.className)) {
            node.ImageIndex = row.image;
            node.SelectedIndex = row.selected;
        }
}

void SetTreeNodeImage(TTreeNodeImage& node, bool showLocks) {
    // Data given by the caller takes precedence over the node's own object. When neither is usable
    // the indexes stay as they were.
    osys::Object* object = node.data ? node.data : node.object;
    if (!object || object->isDeleted())
        return;
    try {
        auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
        // Tested before the lock, so an object that is both not permitted and locked shows 20, not
        // 36. Both states replace the class picture, selected or not.
        if (selectable && !selectable->GetCategoriesPermited()) {
            node.ImageIndex = node.SelectedIndex = 20;
            return;
        }
        if (selectable && showLocks && selectable->GetLocked()) {
            node.ImageIndex = node.SelectedIndex = 36;
            return;
        }
        SetNodeImageByClass(node, object->classInfo(), false);
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        qWarning("SetTreeNodeImage: %s", e.what());
    }
}

void SetClassificationNodeImage(TTreeNodeImage& node, bool showPrototype) {
    osys::Object* object = node.data ? node.data : node.object;
    if (!object || object->isDeleted())
        return;
    // Takes the normal image first and the selected one second, the reverse of the class table's
    // order.
    const auto set = [&node](int image, int selected) {
        node.ImageIndex = image;
        node.SelectedIndex = selected;
    };
    try {
        if (dynamic_cast<TClassificationNode*>(object)) {
            node.expanded ? set(2, 3) : set(0, 1);
            return;
        }
        auto* leaf = dynamic_cast<TClassificationLeaf*>(object);
        if (!leaf)
            return;
        // The prototype flag matters just for material and sortament leaves; other leaves get 12
        // either way, and objects that are neither node nor leaf keep their indexes.
        const bool proto = showPrototype && leaf->GetProtoType();
        if (ClassificationLeafIsMaterial(leaf))
            proto ? set(4, 5) : set(11, 6);
        else if (ClassificationLeafIsSortamentEx(leaf))
            proto ? set(7, 8) : set(9, 10);
        else
            set(12, 12);
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        qWarning("SetClassificationNodeImage: %s", e.what());
    }
}

TcxBoldTreeView::GetImageIndex TreeNodeImageHandler(bool showLocks,
                                                    std::function<osys::Object*(const TBoldTreeNode&)> data) {
    // The callback is moved into the returned handler, which may outlive this call. Without one,
    // null is passed as the data and the node's own object decides the picture.
    return [showLocks, data = std::move(data)](TcxBoldTreeView*, const TBoldTreeNode& node, int& image,
                                               int& selected) {
        TTreeNodeImage pictures(node, data ? data(node) : nullptr);
        SetTreeNodeImage(pictures, showLocks);
        image = pictures.ImageIndex;
        selected = pictures.SelectedIndex;
    };
}

// ---- Grids -------------------------------------------------------------------------------------------

namespace {

// The object a model keeps for a row: tree models as an address number, list models as a pointer.
osys::Object* RowObject(const QModelIndex& record) {
    const QVariant v = record.data(osys::ObjectTreeModel::ObjectRole);
    // The type is compared exactly rather than converted, because the number is turned straight
    // into a pointer; a value of another type must not be read as an address.
    if (v.metaType() == QMetaType::fromType<osys::Object*>())
        return v.value<osys::Object*>();
    if (v.metaType() == QMetaType::fromType<quintptr>())
        return reinterpret_cast<osys::Object*>(v.value<quintptr>());
    return nullptr;
}

} // namespace

// Finds the object of a row and confirms it by its serial: the text in column item must be a
// nonzero number equal to the object's sessionSerial. Empty or non-numeric text, as well as a row
// whose text and object disagree, gives null.
osys::Object* GetRecordObject(const QModelIndex& record, int item) {
    if (!record.isValid() || item < 0 || item >= record.model()->columnCount(record.parent()))
        return nullptr;
    bool ok = false;
    const QVariant value = record.sibling(record.row(), item).data(Qt::DisplayRole);
    const qint64 serial = value.toString().trimmed().toLongLong(&ok);
    if (!ok || serial == 0)
        return nullptr;
    // The object is read from column 0 of the same row, whichever column holds the serial.
    osys::Object* object = RowObject(record.sibling(record.row(), 0));
    if (!object || object->isDeleted() || object->sessionSerial() != serial)
        return nullptr;
    return object;
}

void SetGridViewFont(QAbstractItemView* view, const QFont& font, const QColor& color) {
    if (!view)
        return;
    QList<QAbstractItemView*> views{view};
    // The child views are found at any depth and include the headers, since QHeaderView is an item
    // view too.
    views += view->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* v : views) {
        v->setFont(font);
        // An invalid colour means that the present text colour is kept; the palette is copied and
        // changed in one role so the other colours survive.
        if (color.isValid()) {
            QPalette palette = v->palette();
            palette.setColor(QPalette::Text, color);
            v->setPalette(palette);
        }
        // Lays the items out again, since their sizes may depend on the new font.
        v->doItemsLayout();
    }
}

// ---- Tree navigation ---------------------------------------------------------------------------------

namespace {
constexpr int kMaxTreeDepth = 1000; // a guard only; catalogue trees are a few levels deep
}

// Climbs until a node has no parent; an empty node comes back empty. If the depth limit is hit,
// the answer is the node reached so far, not necessarily a root.
TBoldTreeNode GetRootNode(const TBoldTreeNode& node) {
    TBoldTreeNode root = node;
    for (int depth = 0; root && depth < kMaxTreeDepth; ++depth) {
        const TBoldTreeNode parent = root.Parent();
        if (!parent)
            break;
        root = parent;
    }
    return root;
}

// The search starts at the node itself, so a group node answers its own object; otherwise it is
// the nearest group above, at any distance within the limit.
osys::Object* GetOwnerGroupNode(const TBoldTreeNode& node) {
    TBoldTreeNode n = node;
    for (int depth = 0; n && depth < kMaxTreeDepth; ++depth, n = n.Parent())
        if (auto* group = dynamic_cast<TAbsTreeNode*>(n.Object()))
            return group;
    return nullptr;
}

// Looks one level up at most, unlike GetOwnerGroupNode: the parent is returned without testing
// that it is a group, and may be empty for a root.
TBoldTreeNode GetGroupNode(const TBoldTreeNode& node) {
    if (!node || dynamic_cast<TAbsTreeNode*>(node.Object()))
        return node;
    return node.Parent();
}

// ---- Drag objects ------------------------------------------------------------------------------------

QString TMultiDragObject::MimeType() {
    return QStringLiteral("application/x-vodudorud-objects");
}

TMultiDragObject::TMultiDragObject() {
    // Only the process that made the drag holds its objects; another process reads just this number.
    setData(MimeType(), QByteArray::number(QCoreApplication::applicationPid()));
}

// Answers the index under which GetItem finds the object; null and repeated objects are taken too
// and use up an index.
int TMultiDragObject::Add(osys::Object* object) {
    items_.push_back(object);
    return int(items_.size()) - 1;
}

osys::Object* TMultiDragObject::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    osys::Object* object = items_[size_t(index)];
    // Tested on reading because an object may be deleted between the start of the drag and the
    // drop; its index then yields null and the other indexes do not shift.
    return object && !object->isDeleted() ? object : nullptr;
}

const TMultiDragObject* TMultiDragObject::FromMimeData(const QMimeData* data) {
    // Succeeds only for the drag object itself, so null or ordinary mime data, such as that of a
    // drag from another process, gives null.
    return qobject_cast<const TMultiDragObject*>(data);
}

int TBoldTreeViewDragObject::Add(const TBoldTreeNode& node) {
    nodes_.push_back(node);
    items_.push_back(nullptr); // the count follows the nodes
    return int(nodes_.size()) - 1;
}

TBoldTreeNode TBoldTreeViewDragObject::GetNode(int index) const {
    // An index out of range gives an empty node rather than failing.
    return index >= 0 && index < int(nodes_.size()) ? nodes_[size_t(index)] : TBoldTreeNode();
}

osys::Object* TBoldTreeViewDragObject::GetItem(int index) const {
    // Asks the node for its object at the time of the call; the entries in items_ are null
    // placeholders here and must not be read as objects.
    osys::Object* object = GetNode(index).Object();
    return object && !object->isDeleted() ? object : nullptr;
}

const TBoldTreeViewDragObject* TBoldTreeViewDragObject::FromMimeData(const QMimeData* data) {
    return qobject_cast<const TBoldTreeViewDragObject*>(data);
}
