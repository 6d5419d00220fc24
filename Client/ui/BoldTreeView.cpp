/*
 * Shows an object tree model in a Qt tree view and hands its rows out as light nodes that ask the
 * model for object, description and pictures. Model signals drive the view: new rows are opened to
 * the automatic depth and have their columns measured, and a failed read closes its node again.
 * The delegate paints from the view's image list and from the measured widths in expandInfos_. The
 * current object is passed on to a reference handle, and bookmarks bring a selection back after a
 * reload. Drops are decided by the model.
 */
#include "Client/ui/BoldTreeView.h"

#include "Client/base/SlotGuard.h"
#include "Client/base/Waiting.h"

#include "Client/ui/ImageList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

using osys::ObjectTreeModel;

// ---- TBoldTreeNode ----

osys::Object* TBoldTreeNode::Object() const {
    // The model passes the pointer as an integer inside a variant. A role without a value converts
    // to 0 and so gives null, as an invalid node does.
    return IsValid()
               ? reinterpret_cast<osys::Object*>(index_.data(ObjectTreeModel::ObjectRole).value<quintptr>())
               : nullptr;
}

TBoldTreeNode TBoldTreeNode::Parent() const {
    return IsValid() ? TBoldTreeNode(index_.parent(), view_) : TBoldTreeNode();
}

QString TBoldTreeNode::DescriptionName() const {
    return index_.data(ObjectTreeModel::DescriptionRole).toString();
}

bool TBoldTreeNode::Selected() const {
    return IsValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index_);
}

int TBoldTreeNode::ImageIndex() const {
    return IsValid() ? index_.data(ObjectTreeModel::ImageIndexRole).toInt() : -1;
}

int TBoldTreeNode::SelectedIndex() const {
    return IsValid() ? index_.data(ObjectTreeModel::SelectedImageIndexRole).toInt() : -1;
}

// Counts the steps up to the root, starting at -1: an invalid node gives -1, a top node 0 and its
// child 1.
int TBoldTreeNode::Level() const {
    int level = -1;
    for (QModelIndex i = index_; i.isValid(); i = i.parent())
        ++level;
    return level;
}

// ---- the view ----

namespace {
// Shared by every view of the program. LocateObject falls back on it when the caller gives no
// locator.
TBoldTreeNodeLocator defaultLocator;
void* defaultLocatorData = nullptr;
} // namespace

// Node images from the view's image list: the selected image for a selected node.
class TcxBoldTreeView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TcxBoldTreeView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TBoldTreeViewSubNode* sub = view_->SubNodeOf(index);
        if (!sub) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The node as usual without its text; the columns take the text's place.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With an empty text the style still draws the background, the selection and the picture;
        // DrawNode then fills the text's rectangle with the columns.
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        QStyleOptionViewItem textOpt = opt;
        textOpt.rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        sub->DrawNode(view_, painter, textOpt, index, view_->expandInfos_);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const TBoldTreeViewSubNode* sub = view_->SubNodeOf(index)) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            const int textWidth = opt.fontMetrics.horizontalAdvance(opt.text);
            const int total = sub->LayoutNode(view_, index, false, view_->expandInfos_).total;
            // Only the text's share is exchanged, so margins and picture keep their room: a width
            // of 180 with a text of 100 and columns of 160 becomes 180 - 100 + 160 = 240.
            size.setWidth(size.width() - textWidth + total);
        }
        return size;
    }

    // The base class paint and sizeHint call this too, so plain nodes and nodes with columns get
    // their picture in the same way. Without an image list, or with an image number outside it,
    // the option stays as the base class filled it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        TImageList* images = view_->images_;
        if (!images)
            return;
        const bool selected = option->state & QStyle::State_Selected;
        const int image =
            index.data(selected ? ObjectTreeModel::SelectedImageIndexRole : ObjectTreeModel::ImageIndexRole)
                .toInt();
        if (image < 0 || image >= images->Count())
            return;
        option->icon = images->Icon(image);
        option->decorationSize = images->Size();
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    TcxBoldTreeView* view_;
};

TcxBoldTreeView::TcxBoldTreeView(QWidget* parent) : QTreeView(parent), model_(new ObjectTreeModel(this)) {
    resize(120, 100);
    setHeaderHidden(true);
    // The view takes the height of one row for all rows, which keeps large trees quick but means
    // that no node can have a taller row.
    setUniformRowHeights(true);
    setIndentation(19);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setItemDelegate(new Delegate(this));
    setModel(model_);
    GuardSelection(this);
    connect(model_, &ObjectTreeModel::beforeMakeUptoDate, this, &TcxBoldTreeView::AdaptedBeforeMakeUptoDate);
    // A node's pictures may differ when it is open (a group's folder).
    connect(this, &QTreeView::expanded, model_, &ObjectTreeModel::refreshImage);
    connect(this, &QTreeView::collapsed, model_, &ObjectTreeModel::refreshImage);
    connect(model_, &ObjectTreeModel::afterMakeUptoDate, this, [this] {
        emit AdaptedAfterMakeUptoDate();
        // The bookmark is emptied before it is used, so a further refresh during LocateBookMark
        // does not start the same search again.
        if (!laterBookMark_.isEmpty())
            LocateBookMark(std::exchange(laterBookMark_, {}));
    });
    connect(model_, &ObjectTreeModel::beforeLoadChildren, this,
            [this](const QModelIndex& parent) { emit BeforeLoadChildren(NodeOf(parent)); });
    connect(model_, &ObjectTreeModel::afterLoadChildren, this,
            [this](const QModelIndex& parent) { emit AfterLoadChildren(NodeOf(parent)); });
    // The depth of expandToDepth counts from 0, hence the minus one: 1 level opens the top nodes,
    // 2 levels open their children too, and 0 opens nothing.
    auto autoExpand = [this] {
        if (autoExpandLevels_ > 0)
            expandToDepth(autoExpandLevels_ - 1);
    };
    connect(model_, &QAbstractItemModel::modelReset, this, autoExpand);
    connect(model_, &QAbstractItemModel::rowsInserted, this, autoExpand);

    // Column widths: measured when children come or change, dropped with their parent.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        expandInfos_.Clear();
        MeasureSubNodes({});
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent) { MeasureSubNodes(parent); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft) { MeasureSubNodes(topLeft.parent()); });
    // Done before the removal because the indexes still lead to their nodes then; afterwards the
    // same row numbers belong to other nodes or to none.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int r = first; r <= last; ++r)
                    expandInfos_.RemoveNode(model_->index(r, 0, parent));
            });
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { expandInfos_.CurrentNode = index; });

    // Children the database did not give (another program holds it, the connection is gone): the node
    // closes again with its button, so that opening it once more reads them; the refusal is told once,
    // by the application's handler after the act that read.
    model_->setLoadFailureHandler([this](const QModelIndex& parent, std::exception_ptr error) {
        if (parent.isValid()) {
            refusedNow_ = parent;
            // The failure can come in the middle of opening the node, so the closing is queued
            // until that has ended. The persistent index follows the node if rows move meanwhile
            // and becomes invalid if the node goes. A failed top level has no node to close and is
            // left to RetryUnreadTop.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (refusedNow_.isValid())
                        collapse(refusedNow_);
                    refusedNow_ = QPersistentModelIndex();
                },
                Qt::QueuedConnection);
        }
        RunGuardedSlot(this, [&error] { std::rethrow_exception(error); });
    });
    // While refusedNow_ names the node, its expanded signal belongs to the attempt that has just
    // failed and must not start another read. Once the queued step has closed the node and cleared
    // the mark, the next opening reads again.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (index != refusedNow_)
            model_->retryChildren(index);
    });
}

// Painting, size and measuring all ask here, so they agree on which nodes have columns. Null means
// a plain node: no layouts are loaded, none has this description, or the one found does not apply.
const TBoldTreeViewSubNode* TcxBoldTreeView::SubNodeOf(const QModelIndex& index) const {
    if (subNodes_.Count() == 0 || !index.isValid())
        return nullptr;
    const TBoldTreeViewSubNode* sub = subNodes_.FindByName(model_->descriptionAt(index));
    return sub && sub->Applies() ? sub : nullptr;
}

bool TcxBoldTreeView::ReadSubNodes(const QVariantList& stream, QString* error) {
    // A failed read returns before the measured widths are dropped or the view is repainted.
    if (!subNodes_.Read(stream, model_, error))
        return false;
    expandInfos_.Clear();
    MeasureSubNodes({});
    viewport()->update();
    return true;
}

// Siblings are grouped by layout and each group is measured on its own. Three children of one
// layout and two of another give two calls of MeasureColumns, with 3 and 2 indexes. An invalid
// parent stands for the top level, and only rows already loaded are counted.
void TcxBoldTreeView::MeasureSubNodes(const QModelIndex& parent) {
    if (subNodes_.Count() == 0)
        return;
    QHash<const TBoldTreeViewSubNode*, QList<QModelIndex>> siblings;
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (const TBoldTreeViewSubNode* sub = SubNodeOf(i))
            siblings[sub] << i;
    }
    for (auto it = siblings.cbegin(); it != siblings.cend(); ++it)
        it.key()->MeasureColumns(this, parent, it.value(), expandInfos_);
}

TcxBoldTreeView::~TcxBoldTreeView() = default;

void TcxBoldTreeView::SetAutoExpandLevels(int levels) {
    // Negative levels count as 0. The view's own opening of nodes happens at the next reset or
    // insertion of rows, not here.
    autoExpandLevels_ = std::max(0, levels);
    model_->setAutoExpandLevels(autoExpandLevels_);
}

void TcxBoldTreeView::SetReferenceHandle(osys::ReferenceHandle* handle) {
    referenceHandle_ = handle;
    // The new handle gets the current object at once, since currentChanged would tell it only at
    // the next move. The handle it replaces keeps its last value.
    if (handle)
        handle->setValue(GetCurrentObject());
}

void TcxBoldTreeView::SetImages(TImageList* images) {
    // The old list's repaint connection is removed first, so setting the same list twice still
    // leaves a single connection.
    if (images_)
        disconnect(images_, nullptr, viewport(), nullptr);
    images_ = images;
    if (images)
        connect(images, &TImageList::Changed, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

void TcxBoldTreeView::SetOnGetImageIndex(GetImageIndex handler) {
    onGetImageIndex_ = std::move(handler);
    // An empty function throws when called, so the model's handler is taken away instead of being
    // wrapped around nothing.
    if (!onGetImageIndex_) {
        model_->setImageHandler({});
        return;
    }
    model_->setImageHandler([this](const QModelIndex& index, osys::Object*, int& image, int& selected) {
        onGetImageIndex_(this, NodeOf(index), image, selected);
    });
}

osys::Object* TcxBoldTreeView::GetCurrentObject() const {
    return model_->objectAt(currentIndex());
}

TBoldTreeNode TcxBoldTreeView::GetSelected() const {
    return NodeOf(currentIndex());
}

void TcxBoldTreeView::SetSelected(const TBoldTreeNode& node) {
    // An empty node clears both the selection and the current index, as Qt keeps the two apart and
    // the current one feeds the reference handle.
    if (!node) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    // ClearAndSelect leaves this node as the only selected one, even where several may be
    // selected.
    selectionModel()->setCurrentIndex(node.Index(), QItemSelectionModel::ClearAndSelect);
}

int TcxBoldTreeView::GetSelectionCount() const {
    return int(selectionModel()->selectedIndexes().size());
}

// The numbers follow the order of the selection model, which need not be the order in the tree,
// and hold only until the selection changes. An index out of range gives an empty node.
TBoldTreeNode TcxBoldTreeView::GetSelections(int index) const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return index >= 0 && index < selected.size() ? NodeOf(selected[index]) : TBoldTreeNode();
}

void TcxBoldTreeView::SetTopItem(const TBoldTreeNode& node) {
    if (node)
        scrollTo(node.Index(), PositionAtTop);
}

// Loads children without opening them. The count goes down by one per generation and stops at 0,
// so 2 loads the children of the parent and their children. A start of -1 moves away from 0, so
// the descent ends only at nodes without children.
void TcxBoldTreeView::expandLevels(const QModelIndex& parent, int levels) {
    if (levels == 0)
        return;
    if (model_->canFetchMore(parent))
        model_->fetchMore(parent);
    for (int r = 0; r < model_->rowCount(parent); ++r)
        expandLevels(model_->index(r, 0, parent), levels - 1);
}

void TcxBoldTreeView::FullExpand() {
    // Loading comes first because expandAll does not fetch children that are still missing.
    expandLevels({}, -1);
    expandAll();
}

void TcxBoldTreeView::FullCollapse() {
    collapseAll();
}

TBoldTreeNode TcxBoldTreeView::GetNodeAt(int x, int y) const {
    // The point is relative to the whole widget while indexAt expects viewport coordinates: with
    // the viewport at (1, 1), the point (10, 30) becomes (9, 29).
    return NodeOf(indexAt(QPoint(x, y) - viewport()->geometry().topLeft()));
}

// Outside the viewport the flags add up, for example above and to the left. Inside it a single
// answer comes back, measured from the left edge of the item: with an indentation of 19 and an
// item starting at 38, x from 38 on is the item, 19 to 37 is the button if the node has children,
// and anything further left is the indent.
int TcxBoldTreeView::GetHitTestInfoAt(int x, int y) const {
    const QPoint p = QPoint(x, y) - viewport()->geometry().topLeft();
    const QRect area = viewport()->rect();
    int result = htNowhere;
    if (p.y() < 0)
        result |= htAbove;
    if (p.y() >= area.height())
        result |= htBelow;
    if (p.x() < 0)
        result |= htToLeft;
    if (p.x() >= area.width())
        result |= htToRight;
    if (result)
        return result;
    const QModelIndex row = indexAt(p); // the row at that height, indent included
    if (!row.isValid())
        return htBelow; // under the last node
    const QRect item = visualRect(row);
    if (p.x() >= item.left())
        return htOnItem;
    return p.x() >= item.left() - indentation() && model_->hasChildren(row) ? htOnButton : htOnIndent;
}

void TcxBoldTreeView::DisplayAll() {
    model_->displayAll();
}

TBoldTreeNode TcxBoldTreeView::LocateObject(osys::Object* object, bool expand,
                                            const TBoldTreeNodeLocator& locator, void* data) {
    if (!object)
        return {};
    if (locator)
        return locator(data, this, object, true); // no caller gives one; the flag it gets is not settled
    // The default locator gets the data registered with it; the caller's data goes only to the
    // caller's own locator.
    if (defaultLocator)
        return defaultLocator(defaultLocatorData, this, object, expand);
    return {};
}

void TcxBoldTreeView::SetDefaultNodeLocator(TBoldTreeNodeLocator locator, void* data) {
    defaultLocator = std::move(locator);
    defaultLocatorData = data;
}

void TcxBoldTreeView::ShowNode(const TBoldTreeNode& node, bool expand) {
    if (!node)
        return;
    SetSelected(node);
    setFocus();
    scrollTo(node.Index());
    if (expand) {
        // The children are loaded before the node opens. Without expand the node is actively
        // closed, even if it was open before.
        if (model_->canFetchMore(node.Index()))
            model_->fetchMore(node.Index());
        this->expand(node.Index());
    } else {
        collapse(node.Index());
    }
}

// The current node makes up the bookmark itself; the other selected nodes are added as object
// identities, which do not depend on indexes that a reload makes invalid.
osys::TreeBookMark TcxBoldTreeView::BookMark(bool expand) const {
    osys::TreeBookMark b = model_->bookMark(currentIndex(), expand);
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (i != currentIndex())
            b.extra << osys::ObjectIdentity::of(model_->objectAt(i));
    return b;
}

TBoldTreeNode TcxBoldTreeView::LocateBookMark(const osys::TreeBookMark& bookMark) {
    const TBoldTreeNode node = NodeOf(model_->locate(bookMark));
    if (!node)
        return node;
    // Must come before the other nodes are selected, because SetSelected inside it clears the
    // selection.
    ShowNode(node, bookMark.expand);
    // The other selected nodes, where they are loaded.
    if (!bookMark.extra.isEmpty() && MultiSelect()) {
        // Visits every loaded row and fetches nothing, so a selected node below an unread parent
        // is not restored. Select adds to the selection and leaves the current node as it is.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model_->rowCount(parent); ++r) {
                const QModelIndex i = model_->index(r, 0, parent);
                osys::Object* o = model_->objectAt(i);
                if (std::any_of(bookMark.extra.begin(), bookMark.extra.end(),
                                [o](const osys::ObjectIdentity& e) { return e.matches(o); }))
                    selectionModel()->select(i, QItemSelectionModel::Select);
                walk(i);
            }
        };
        walk({});
    }
    emit BookMarkManagerLocate(node);
    return node;
}

void TcxBoldTreeView::LocateBookMarkLater(const osys::TreeBookMark& bookMark) {
    // Replaces a bookmark that is still waiting. It is used after the model's next
    // afterMakeUptoDate and is then forgotten.
    laterBookMark_ = bookMark;
}

// The top of the tree that the database did not give (another program held it, the connection was gone)
// is read again at the user's next click or key in the tree, as a closed node is by opening it: else it
// stays empty for as long as the window lives, and a user makes again what he does not see.
void TcxBoldTreeView::RetryUnreadTop() {
    if (model_ && model_->childrenFailed(QModelIndex()))
        model_->retryChildren(QModelIndex());
}

void TcxBoldTreeView::mousePressEvent(QMouseEvent* event) {
    RetryUnreadTop();
    QTreeView::mousePressEvent(event);
}

void TcxBoldTreeView::keyPressEvent(QKeyEvent* event) {
    if (IsUsersStep(event))
        RetryUnreadTop();
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->ignore(); // the window's (default button, next control)
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

void TcxBoldTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (!popupMenu_) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    const QList<QAction*> actions = popupMenu_->actions();
    // A menu whose actions are all hidden would open as an empty box, so it is not shown.
    const bool any = std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isVisible(); });
    if (any)
        popupMenu_->popup(event->globalPos());
    event->accept(); // handled either way
}

void TcxBoldTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Runs for changes made by code as well as by the user, so SetSelected and ShowNode move the
    // reference handle too.
    if (referenceHandle_)
        referenceHandle_->setValue(model_->objectAt(current)); // another class becomes none
    QTreeView::currentChanged(current, previous);
}

void TcxBoldTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    // Called after the row is drawn and again at each repaint, so a handler that makes the view
    // repaint would keep calling itself through the paint events.
    if (onGetStateImageIndex_)
        onGetStateImageIndex_(const_cast<TcxBoldTreeView*>(this), NodeOf(index));
}

// ---- the manager ----

void TcxBoldTreeViewManager::SetcxBoldTreeView(TcxBoldTreeView* view) {
    // The stored connections are dropped so that the former view no longer speaks through this
    // manager. On the first call they are empty and disconnecting them does nothing.
    disconnect(before_);
    disconnect(after_);
    view_ = view;
    if (!view)
        return;
    before_ = connect(view, &TcxBoldTreeView::AdaptedBeforeMakeUptoDate, this,
                      [this] { emit AdaptedBeforeMakeUptoDate(view_); });
    after_ = connect(view, &TcxBoldTreeView::AdaptedAfterMakeUptoDate, this,
                     [this] { emit AdaptedAfterMakeUptoDate(view_); });
}

// ---- Drag and drop ---------------------------------------------------------------------------------

void TcxBoldTreeView::SetTakesDrops(bool on) {
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    // Dragging out works in both modes; only receiving is switched. The model's takesDrops still
    // chooses between its own handling and that of QTreeView.
    setDragDropMode(on ? DragDrop : DragOnly);
    setDropIndicatorShown(on);
}

void TcxBoldTreeView::startDrag(Qt::DropActions supportedActions) {
    if (!dragData_) {
        QTreeView::startDrag(supportedActions);
        return;
    }
    QMimeData* data = dragData_();
    // No data means that nothing here can be dragged, and no drag starts.
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data. exec returns only when the drag has ended, and copying
    // is the action proposed by default.
    drag->setMimeData(data);
    drag->exec(supportedActions, Qt::CopyAction);
}

// The target is the node under the mouse (not a place between nodes), or the root off the nodes; the
// model's drop handler decides while the mouse moves, so a refused target shows as such.
void TcxBoldTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (!model_->takesDrops()) {
        QTreeView::dragEnterEvent(event);
        return;
    }
    // Accepted without looking at the target, because Qt sends move events only after the enter
    // event was accepted; dragMoveEvent then judges each node.
    event->acceptProposedAction();
}

void TcxBoldTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (!model_->takesDrops()) {
        QTreeView::dragMoveEvent(event);
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // Row and column -1 mean on the target itself, and an invalid target is the root. dropEvent
    // passes the same arguments, so the feedback during the move and the drop concern the same
    // place.
    if (model_->canDropMimeData(event->mimeData(), event->dropAction(), -1, -1, target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TcxBoldTreeView::dropEvent(QDropEvent* event) {
    if (!model_->takesDrops()) {
        QTreeView::dropEvent(event);
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // QTreeView's own drop handling is bypassed, as it would also work out places between nodes.
    // The result decides whether the source of the drag learns that its data was taken.
    if (model_->dropMimeData(event->mimeData(), event->dropAction(), -1, -1, target))
        event->acceptProposedAction();
    else
        event->ignore();
}
