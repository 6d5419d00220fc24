/*
 * Supplies the codifier windows with tree pictures, typed window variables, a code-size renderer,
 * a cell painter for empty attribute values and a value editor. The factory registered at start-up
 * builds the data module, which draws its pictures once but rebuilds its variable handles each
 * time the object space opens. The handles depend on the space's evaluator, so they are dropped
 * when the space announces closing, and a window must expect them to be null in between. Node
 * pictures are looked up by index, which ties the order in which the images are drawn to the
 * numbers in the header's enum. The rest are free functions and small classes that keep no state
 * in the module.
 */
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/codifier/Codification.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StringEditor.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <functional>

namespace {

// The pointer is weak: it owns nothing and turns null by itself if the module is destroyed as a
// QObject. Being a function static, it is made on first use, so it does not depend on the order of
// static initialisation.
QPointer<TCodificationDM>& instance() {
    static QPointer<TCodificationDM> dm;
    return dm;
}

// ---- Artwork: 16 x 16 pictures of our own; a selected picture is the plain one in a stronger colour
// with a blue corner dot.

using Draw = std::function<void(QPainter&)>;

// Painted last, over the finished tile; the circle spans 10.5 to 15.5 across and 0.5 to 5.5 down,
// the top right corner of the picture.
void SelectedDot(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 210));
    p.drawEllipse(QRectF(10.5, 0.5, 5, 5));
}

// A rounded tile with a letter: the motif of every codifier object but groups.
Draw Tile(const QColor& color, const QString& letter, bool selected) {
    // The capture is by value because the function returned is run after the arguments of Tile are
    // gone.
    return [=](QPainter& p) {
        const QColor fill = selected ? color.darker(125) : color;
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 3, 3);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 2.5, 13, 12), Qt::AlignCenter, letter);
        if (selected)
            SelectedDot(p);
    };
}

// The position in this list is the image index, so the order must match TCodificationNodeImage:
// four folders take 0 to 3, eight tiles in pairs take 4 to 19, and the two doubled pictures take
// 20 to 23. Inserting a picture in the middle shifts all those after it.
std::vector<QImage> TreePictures() {
    std::vector<QImage> images;
    // The inner loop runs over the selected state, which puts the plain picture on the even index
    // and the selected one after it: closed 0 and 1, open 2 and 3.
    for (bool open : {false, true})
        for (bool selected : {false, true})
            images.push_back(FolderPicture(open, selected));
    // The row number fixes the index: row i, counted from zero, lands on 4 + 2 * i. The shape is
    // row 2 and so gets 8, the value of cniShape.
    const struct {
        QColor color;
        const char* letter;
    } tiles[] = {
        {QColor(70, 110, 170), "М"},  // material
        {QColor(120, 90, 160), "С"},  // sortament
        {QColor(60, 150, 150), "П"},  // shape
        {QColor(90, 140, 60), "Т"},   // code table
        {QColor(180, 110, 40), "Ш"},  // template
        {QColor(150, 70, 110), "А"},  // attribute
        {QColor(200, 140, 40), "Э"},  // template item
        {QColor(110, 110, 110), "З"}, // attribute value
    };
    for (const auto& t : tiles)
        for (bool selected : {false, true})
            images.push_back(DrawPicture(Tile(t.color, QString::fromUtf8(t.letter), selected)));
    images.push_back(DrawPicture(Tile(QColor(50, 130, 200), QStringLiteral("Э"), false))); // 20 instance
    // The picture is repeated to fill index 21, so that the code picture still starts at 22.
    // Passing an element of the same vector is allowed, as push_back must cope with it even when
    // it reallocates.
    images.push_back(images.back());
    images.push_back(DrawPicture(Tile(QColor(40, 40, 40), QStringLiteral("#"), false))); // 22 code
    images.push_back(images.back());
    return images;
}

std::vector<QImage> TopicPictures() {
    return {DrawPicture(Tile(QColor(70, 110, 170), QStringLiteral("М"), false)),
            DrawPicture(Tile(QColor(60, 150, 150), QStringLiteral("П"), false)),
            DrawPicture(Tile(QColor(200, 140, 40), QStringLiteral("Т"), false))};
}

// The class a node stands for: a table entry stands for its sub-object.
osys::Object* PictureObject(const TTreeNodeImage& node) {
    // The node's `data` takes precedence over its `object`; the result may be null, which the
    // caller checks.
    osys::Object* object = node.data ? node.data : node.object;
    if (auto* entry = dynamic_cast<TSubObjectInTable*>(object))
        return entry->GetSubObject();
    return object;
}

} // namespace

// ---- The data module ---------------------------------------------------------------------------------

TCodificationDM::TCodificationDM(TObjectSpace* space, QObject* parent)
    : QObject(parent), ImageListTreeView(new TImageList(this)), ImageListTopic(new TImageList(this)) {
    setObjectName(QStringLiteral("CodificationDM"));
    ImageListTreeView->Assign(TreePictures());
    ImageListTopic->Assign(TopicPictures());

    // The renderer captures nothing, so a copy of it does not depend on this module. It subscribes
    // as it reads, step by step along the path from the item to its table to the size.
    bsrCodeSize = [](const osys::ocl::Result& element, osys::Subscriber& subscriber) -> QString {
        auto* item = dynamic_cast<TCodificationTemplateItem*>(element.object());
        if (!item)
            return {};
        // Subscribing comes before the test for a table, so that an item without one is rendered
        // again when it is given a table. After the early return it would be too late.
        subscriber.subscribe(item, item->classInfo()->memberIndex(QStringLiteral("codificationTable")));
        TCodificationTable* table = item->GetCodificationTable();
        if (!table)
            return {};
        subscriber.subscribe(table, table->classInfo()->memberIndex(QStringLiteral("codeSize")));
        return QString::number(table->GetCodeSize());
    };

    // The handles hang on the space's evaluator, which goes whenever the catalogue is closed or
    // reconnected: they go first and come back with the next one.
    if (space) {
        // Passing `this` as the context makes Qt drop both connections when the module is
        // destroyed, so neither lambda can run on a dead module.
        connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { Unbind(); });
        connect(space, &TObjectSpace::ObjectSystemOpened, this, [this, space] { Bind(space); });
        // The space may already be open, in which case its opened signal has passed; if it is not,
        // Bind finds no evaluator and leaves the variables null.
        Bind(space);
    }
    // The first living module stays the shared one; a further module works for its holder but is
    // not what dmCodification returns.
    if (!instance())
        instance() = this;
}

TCodificationDM::~TCodificationDM() {
    // A module that never became the shared one must not clear the entry of the one that did.
    if (instance() == this)
        instance() = nullptr;
    // The member system_ is destroyed right after this body, so the handles hanging on it have to
    // go here.
    Unbind();
}

void TCodificationDM::Bind(TObjectSpace* space) {
    // Clearing first lets Bind run again, as when the opened signal follows the call in the
    // constructor, without leaking the earlier handles. It also means that a missing evaluator
    // leaves everything null and not stale.
    Unbind();
    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    varTable = new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationTable"), this);
    varAttributeItem =
        new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationAttributeItem"), this);
    varTemplateItem =
        new osys::ReferenceHandle(system_.get(), QStringLiteral("CodificationTemplateItem"), this);
    varNameAbleObject = new osys::ReferenceHandle(system_.get(), QStringLiteral("NameAbleObject"), this);
    Variables = new osys::OclVariables(system_.get(), this);
    Variables->setHandle(QStringLiteral("varTable"), varTable);
    Variables->setHandle(QStringLiteral("varAttributeItem"), varAttributeItem);
    Variables->setHandle(QStringLiteral("varTemplateItem"), varTemplateItem);
    Variables->setHandle(QStringLiteral("varNameAbleObject"), varNameAbleObject);
}

void TCodificationDM::Unbind() {
    // The variables and handles go before the system handle they hang on.
    delete Variables;
    // Variables, which refers to these four handles, has already been deleted at this point.
    delete varTable;
    delete varAttributeItem;
    delete varTemplateItem;
    delete varNameAbleObject;
    // Resetting the pointers makes a second Unbind harmless, since deleting null does nothing;
    // closing the space and then destroying the module runs it twice.
    Variables = nullptr;
    varTable = varAttributeItem = varTemplateItem = varNameAbleObject = nullptr;
    system_.reset();
}

// The leading :: in the body selects the free function; without it the name would find this member
// and recurse without end.
void TCodificationDM::SetCodificationNodeImage(TTreeNodeImage& node, bool hasChildren) const {
    ::SetCodificationNodeImage(node, hasChildren);
}

TCodificationDM* dmCodification() {
    return instance();
}

// Nothing is built here; the factory runs when the application calls it. The module gets no
// QObject parent, so the unique_ptr is its sole owner.
void InstallCodificationDataModule() {
    TqorApplication::SetCodificationDMFactory(
        [](TObjectSpace* space) { return std::make_unique<TCodificationDM>(space); });
}

void RegisterCodifierTools() {
    InstallCodificationDataModule();
    RegisterCodifierWindows();
}

// ---- Node pictures -----------------------------------------------------------------------------------

void SetCodificationNodeImage(TTreeNodeImage& node, bool hasChildren) {
    // Both indices are written together, and the first use writes -1 to them. An early return or
    // an unlisted class therefore leaves the node with no picture, not with one from an earlier
    // call.
    const auto set = [&node](int image, int selected) {
        node.ImageIndex = image;
        node.SelectedIndex = selected;
    };
    set(-1, -1);
    osys::Object* object = PictureObject(node);
    if (!object || object->isDeleted())
        return;
    // Relies on the selected picture following the plain one: cniTable gives 10 and 11. The
    // classes whose pictures do not differ call `set` with the same index twice.
    const auto pair = [&](int first) { set(first, first + 1); };
    // The most specific classes first: a sortament instance is no plain material, a sortament is.
    if (dynamic_cast<TCodificationGroup*>(object))
        pair(node.expanded && hasChildren ? cniGroupOpen : cniGroup);
    else if (dynamic_cast<TSortamentEx*>(object))
        set(cniSortamentEx, cniSortamentEx);
    else if (dynamic_cast<TSortament*>(object))
        pair(cniSortament);
    else if (dynamic_cast<TMaterial*>(object))
        pair(cniMaterial);
    else if (dynamic_cast<TShape*>(object))
        pair(cniShape);
    else if (dynamic_cast<TCodificationTable*>(object))
        pair(cniTable);
    else if (dynamic_cast<TCodificationTemplate*>(object))
        pair(cniTemplate);
    else if (dynamic_cast<TCodificationAttribute*>(object))
        pair(cniAttribute);
    else if (dynamic_cast<TCodificationTemplateItem*>(object))
        pair(cniTemplateItem);
    else if (dynamic_cast<TCodificationAttributeItem*>(object))
        pair(cniAttributeItem);
    else if (dynamic_cast<TCodificationCode*>(object))
        set(cniCode, cniCode);
}

// ---- Locating a group --------------------------------------------------------------------------------

bool LocateCodificationGroup(TcxBoldTreeView* tree, TCodificationGroup* group) {
    if (!tree || !group || group->isDeleted())
        return false;
    tree->DisplayAll();
    // allParents runs from the nearest parent up; the bookmark runs from the root down.
    osys::TreeBookMark mark;
    const TCodificationGroupList& parents = group->GetAllParents();
    // The list is read backwards to turn it round: for group C inside B inside A the parents are
    // B, A, and the path becomes A, B, C once the group itself is appended.
    for (int i = parents.Count() - 1; i >= 0; --i)
        mark.path << osys::ObjectIdentity::of(parents[i]);
    mark.path << osys::ObjectIdentity::of(group);
    const TBoldTreeNode node = tree->LocateBookMark(mark);
    // The node is compared with the group, so landing on some other object counts as not found and
    // the tree is not scrolled to it.
    if (!node || node.Object() != group)
        return false;
    tree->scrollTo(node.Index(), QAbstractItemView::PositionAtTop);
    return true;
}

// ---- Unused values -----------------------------------------------------------------------------------

QString NotUsedText() {
    return QStringLiteral("[не используется]");
}

void DrawNotUsedCell(QPainter* painter, const QStyleOptionViewItem& cell) {
    if (!painter)
        return;
    // The font and pen set below must not leak into the cells painted next with the same painter.
    painter->save();
    // The cell's own brush wins when it has one, which is how the delegate passes in the selection
    // colour; otherwise the palette's base colour is used.
    painter->fillRect(cell.rect, cell.backgroundBrush.style() != Qt::NoBrush ? cell.backgroundBrush
                                                                             : cell.palette.base());
    painter->setFont(cell.font);
    painter->setPen(Qt::red);
    const QRect text = cell.rect.adjusted(2, 0, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, NotUsedText());
    painter->restore();
}

void TNotUsedValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The model's raw value is tested, not the styled text, because displayText replaces an empty
    // text and the styled option could no longer tell the two apart.
    if (!index.data(Qt::DisplayRole).toString().isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // This has to follow initStyleOption, which sets backgroundBrush from the model and would
    // overwrite the highlight. DrawNotUsedCell looks at the brush and not at the selection state.
    if (cell.state & QStyle::State_Selected)
        cell.backgroundBrush = cell.palette.brush(QPalette::Highlight);
    DrawNotUsedCell(painter, cell);
}

QString TNotUsedValueDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Emptiness is judged after the standard formatting, so a value that formats to nothing also
    // gets the replacement text.
    const QString text = QStyledItemDelegate::displayText(value, locale);
    return text.isEmpty() ? NotUsedText() : text;
}

QSize TNotUsedValueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The standard size supplies the height and the least width; for an empty value the code below
    // can widen it but never narrow it.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!index.data(Qt::DisplayRole).toString().isEmpty())
        return size;
    // The text DrawNotUsedCell writes, with the margins the style gives a cell's text.
    QStyleOptionViewItem cell = option;
    // Fills in the font the model may set for this cell, so that the text is measured in the font
    // it is drawn with.
    initStyleOption(&cell, index);
    const QWidget* view = cell.widget;
    const QStyle* style = view ? view->style() : QApplication::style();
    // One pixel is added to the style's focus margin and the sum is counted on both sides: a focus
    // margin of 2 gives 3, so a text 90 pixels wide asks for 96.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    size.setWidth(
        std::max(size.width(), QFontMetrics(cell.font).horizontalAdvance(NotUsedText()) + 2 * margin));
    return size;
}

// ---- Attribute values --------------------------------------------------------------------------------

QString CodificationAttributeValueError(TCodificationAttribute* attribute, TCodificationAttributeItem* except,
                                        const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return LocalizeCodificationText(QStringLiteral("Пустые значения недопустимы!"));
    // Without an attribute there is nothing to compare with, and any value that is not blank
    // passes. Both sides are trimmed, so " Red " is refused beside "red". Skipping `except` lets
    // an edited item keep its own value or change just its letter case.
    if (attribute)
        for (TCodificationAttributeItem* other : attribute->GetItems())
            if (other && other != except && !other->isDeleted() &&
                other->GetItemValue().trimmed().compare(trimmed, Qt::CaseInsensitive) == 0)
                return LocalizeCodificationText(QStringLiteral("Дубликаты значений недопустимы!"));
    return {};
}

TCodificationAttributeItemEditor::TCodificationAttributeItemEditor(osys::ObjectSpace* space, quint8 options,
                                                                   TCodificationAttributeItem* item,
                                                                   TCodificationAttribute* attribute,
                                                                   int mode)
    : space_(space), options_(options), item_(item), attribute_(attribute), mode_(mode) {}

TCodificationAttributeItem* TCodificationAttributeItemEditor::Execute() {
    // Mode 1 needs an item to change; any other mode takes the path that creates one and ignores
    // item_.
    if (!space_ || !attribute_ || (mode_ == 1 && !item_))
        return nullptr;
    // The variable works both ways: it holds the text the editor starts with, and after acceptance
    // the text to store.
    QString text = mode_ == 1 ? item_->GetItemValue() : QString();
    TCodificationAttributeItem* except = mode_ == 1 ? item_ : nullptr;
    const bool accepted = ShowStringEditor(options_, attribute_->GetFullName(), text, true,
                                           [this, except](quint8, const QString& value, QString& error) {
                                               error =
                                                   CodificationAttributeValueError(attribute_, except, value);
                                           },
                                           {TCodificationAttributeItem::ClassName, "itemValue"});
    // Up to here no object has been created or written, so a cancelled dialog leaves nothing to
    // undo.
    if (!accepted)
        return nullptr;
    if (mode_ == 1) {
        // Accepting the text unchanged writes nothing, so the object is not modified needlessly,
        // yet the item is still returned as a success.
        if (item_->GetItemValue() != text)
            item_->SetItemValue(text);
        return item_;
    }
    // The cast is unchecked and relies on the class name passed to create being that of the type
    // cast to; the two must be changed together.
    auto* item = static_cast<TCodificationAttributeItem*>(
        space_->create(QString::fromUtf8(TCodificationAttributeItem::ClassName)));
    item->SetAttribute(attribute_);
    item->SetItemValue(text);
    return item;
}
