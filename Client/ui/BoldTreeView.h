#pragma once

#include "Client/ui/TreeSubNodes.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <functional>

class TImageList;

// A node of a TcxBoldTreeView as other windows keep it: it stays valid while its row lives.
class TBoldTreeNode {
public:
    TBoldTreeNode() = default;
    TBoldTreeNode(const QPersistentModelIndex& index, const QTreeView* view) : index_(index), view_(view) {}

    bool IsValid() const { return index_.isValid() && view_; }
    explicit operator bool() const { return IsValid(); }
    osys::Object* Object() const;
    TBoldTreeNode Parent() const;
    QString Text() const { return index_.data().toString(); }
    QString DescriptionName() const;
    bool Expanded() const { return IsValid() && view_->isExpanded(index_); }
    bool Selected() const;
    int ImageIndex() const;
    int SelectedIndex() const;
    int Level() const;
    QModelIndex Index() const { return index_; }
    bool operator==(const TBoldTreeNode& other) const { return index_ == other.index_; }

private:
    QPersistentModelIndex index_;
    QPointer<const QTreeView> view_;
};

class TcxBoldTreeView;

// Finds and shows the node of an object (the program installs one for the whole process).
using TBoldTreeNodeLocator =
    std::function<TBoldTreeNode(void* data, TcxBoldTreeView* view, osys::Object* object, bool expand)>;

// The tree of a window over business objects: an ObjectTreeModel (its node descriptions, root parts,
// variables and expansion are the view's BoldProperties) shown in a QTreeView, with a reference
// handle that follows the selected node, node images from an image list and the operations other
// windows call. Tab and Enter are left to the window.
class TcxBoldTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TcxBoldTreeView(QWidget* parent = nullptr);
    ~TcxBoldTreeView() override;

    osys::ObjectTreeModel* GetBoldProperties() const { return model_; }
    void SetBoldHandle(osys::ElementHandle* handle) { model_->setRootHandle(handle); }
    void SetVariables(osys::OclVariables* variables) { model_->setVariables(variables); }
    void SetNodeExpansion(osys::NodeExpansion expansion) { model_->setNodeExpansion(expansion); }
    void SetAutoExpandLevels(int levels);

    // The selection's object goes here (none for another class than the handle declares).
    void SetReferenceHandle(osys::ReferenceHandle* handle);
    osys::ReferenceHandle* ReferenceHandle() const { return referenceHandle_; }
    void SetExpandOnDblClick(bool on) { setExpandsOnDoubleClick(on); }
    bool ExpandOnDblClick() const { return expandsOnDoubleClick(); }
    void SetImages(TImageList* images);
    TImageList* Images() const { return images_; }
    // The view's image handler: normal and selected image of a node, asked when the node is shown,
    // after its object changed and after it was expanded or collapsed.
    using GetImageIndex =
        std::function<void(TcxBoldTreeView* view, const TBoldTreeNode& node, int& image, int& selected)>;
    void SetOnGetImageIndex(GetImageIndex handler);
    // Called for every node drawn (the state image is the window's affair).
    void
    SetOnGetStateImageIndex(std::function<void(TcxBoldTreeView* view, const TBoldTreeNode& node)> handler) {
        onGetStateImageIndex_ = std::move(handler);
    }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // The data a drag started in the view carries, made by the window from its selection (none:
    // nothing is dragged). Without a factory the view drags what its model gives.
    using DragDataFactory = std::function<QMimeData*()>;
    void SetDragDataFactory(DragDataFactory factory) { dragData_ = std::move(factory); }
    // The data a drag started now would carry; the caller owns it. None without a factory.
    QMimeData* CreateDragData() const { return dragData_ ? dragData_() : nullptr; }
    // Drops go into the node under the mouse, or the root off the nodes, when the model's drop
    // handler accepts them (ObjectTreeModel::setDropHandler).
    void SetTakesDrops(bool on);

    // Nodes of chosen descriptions drawn as columns; their widths are measured over the siblings
    // whenever a parent's children come or change.
    TBoldTreeViewSubNodes& SubNodes() { return subNodes_; }
    TBoldTreeViewSubNodeExpandInfoList& ExpandInfos() { return expandInfos_; }
    // The sub-node that draws a node, or none.
    const TBoldTreeViewSubNode* SubNodeOf(const QModelIndex& index) const;
    // The stream form of the sub-nodes; a list of the wrong form is refused and changes nothing.
    QVariantList WriteSubNodes() const { return subNodes_.Write(model_); }
    bool ReadSubNodes(const QVariantList& stream, QString* error = nullptr);
    // Measures the columns of the children of a parent (invalid: the top level) again.
    void MeasureSubNodes(const QModelIndex& parent);

    osys::Object* GetCurrentObject() const;
    TBoldTreeNode GetSelected() const;
    void SetSelected(const TBoldTreeNode& node);
    int GetSelectionCount() const;
    TBoldTreeNode GetSelections(int index) const;
    void SetTopItem(const TBoldTreeNode& node);
    void FullExpand();
    void FullCollapse();
    // At a point in the view's own coordinates (the frame and header are taken off).
    TBoldTreeNode GetNodeAt(int x, int y) const;
    enum THitTest {
        htNowhere = 0,
        htOnItem = 1,
        htOnButton = 2,
        htOnIndent = 4,
        htAbove = 8,
        htBelow = 16,
        htToLeft = 32,
        htToRight = 64
    };
    // Where a point of the view lies: on a node (its text or image), its expand button, the indent to
    // its left, or outside the items.
    int GetHitTestInfoAt(int x, int y) const;
    osys::ObjectTreeModel* GetItems() const { return model_; }
    void SetMultiSelect(bool on) { setSelectionMode(on ? ExtendedSelection : SingleSelection); }
    bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
    void DisplayAll();
    TBoldTreeNode NodeOf(const QModelIndex& index) const { return TBoldTreeNode(index, this); }

    // The node of an object: through the locator given, else the process-wide default one; none
    // without an object or a locator.
    TBoldTreeNode LocateObject(osys::Object* object, bool expand, const TBoldTreeNodeLocator& locator = {},
                               void* data = nullptr);
    static void SetDefaultNodeLocator(TBoldTreeNodeLocator locator, void* data);
    // Selects, focuses and shows a node, then expands or collapses it.
    void ShowNode(const TBoldTreeNode& node, bool expand);

    // Bookmarks: the current node, found again at once or at the next display pass.
    osys::TreeBookMark BookMark(bool expand) const;
    TBoldTreeNode LocateBookMark(const osys::TreeBookMark& bookMark);
    void LocateBookMarkLater(const osys::TreeBookMark& bookMark);

signals:
    // Around each display pass of the tree (the manager's adapted events).
    void AdaptedBeforeMakeUptoDate();
    void AdaptedAfterMakeUptoDate();
    void BookMarkManagerLocate(const TBoldTreeNode& node);
    // Before and after a node's children are first loaded (its expanding, or a locate passing it):
    // the window sets the variables the children's expressions read.
    void BeforeLoadChildren(const TBoldTreeNode& node);
    void AfterLoadChildren(const TBoldTreeNode& node);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RetryUnreadTop();
    class Delegate;
    void expandLevels(const QModelIndex& parent, int levels);

    osys::ObjectTreeModel* model_;
    QPointer<osys::ReferenceHandle> referenceHandle_;
    QPointer<TImageList> images_;
    QPointer<QMenu> popupMenu_;
    GetImageIndex onGetImageIndex_;
    DragDataFactory dragData_;
    std::function<void(TcxBoldTreeView*, const TBoldTreeNode&)> onGetStateImageIndex_;
    osys::TreeBookMark laterBookMark_;
    TBoldTreeViewSubNodes subNodes_;
    TBoldTreeViewSubNodeExpandInfoList expandInfos_;
    int autoExpandLevels_ = 0;
    // The node whose children the database just turned down, until the act that opened it is over.
    QPersistentModelIndex refusedNow_;
};

// Lets a window act before and after its tree refreshes.
class TcxBoldTreeViewManager : public QObject {
    Q_OBJECT
public:
    explicit TcxBoldTreeViewManager(QObject* parent = nullptr) : QObject(parent) {}
    void SetcxBoldTreeView(TcxBoldTreeView* view);
    TcxBoldTreeView* cxBoldTreeView() const { return view_; }

signals:
    void AdaptedBeforeMakeUptoDate(TcxBoldTreeView* view);
    void AdaptedAfterMakeUptoDate(TcxBoldTreeView* view);

private:
    QPointer<TcxBoldTreeView> view_;
    QMetaObject::Connection before_, after_;
};
