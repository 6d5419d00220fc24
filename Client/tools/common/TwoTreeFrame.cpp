/*
 * Two trees side by side over one object space, each with a strip showing the path of its selected
 * element, and a quick search that runs in the active tree. Bind connects the trees to a space,
 * after which a selection change goes through TreeChanged to the strip and out as leftChanged or
 * rightChanged. Focus decides the active tree through FocusMoved and SetActive, and Search,
 * FindPair and CollapseActive work on that tree. The right tree shows roots only while
 * rightRooted_ is set, and its roots may read variables supplied by the window, so variables must
 * be in place before roots and roots gone before variables.
 */
#include "Client/tools/common/TwoTreeFrame.h"

#include "Client/base/SlotGuard.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QColor kActiveStrip(166, 202, 240);
}

// Builds the widgets only; the trees have no handles until Bind. The specification is moved into
// spec_ first because MakeTree already reads the tool and tree names from it.
TTwoTreeFrame::TTwoTreeFrame(QWidget* parent, TTwoTreeSpec spec) : QWidget(parent), spec_(std::move(spec)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    searchBar_ = new QToolBar(this);
    searchBar_->setObjectName(QStringLiteral("tbFastSearch"));
    layout->addWidget(searchBar_);
    searchBox_ = new TkxSearchBoxBarManager(this);
    searchBox_->setObjectName(QStringLiteral("sbFastSearch"));
    searchBox_->SetBarManager(this);
    searchBox_->SetBarName(searchBar_->objectName());
    searchBox_->OnButtonClick = [this](QObject*, TkxButtonType button) { Search(int(button)); };
    searchBox_->Loaded();
    searchBar_->setVisible(false);
    // A second Escape in the field goes back to the tree the search runs in.
    searchBox_->FocusBack = [this]() -> QWidget* {
        TcxBoldTreeView* tree = Active();
        return tree ? tree : left_;
    };

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("spTrees"));
    layout->addWidget(split, 1);
    for (int side = 0; side < 2; ++side) {
        auto* pane = new QWidget(split);
        auto* paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);
        // An empty rightTreeName makes both sides use treeName. TreeNameOf applies the same rule
        // later, when roots are set, so the two choices must stay in step.
        TcxBoldTreeView* tree =
            MakeTree(side == 0 ? "btvLeft" : "btvRight",
                     side == 0 || spec_.rightTreeName.isEmpty() ? spec_.treeName : spec_.rightTreeName);
        paneLayout->addWidget(tree, 1);
        QLabel* path = nullptr;
        QFrame* strip = MakeStrip(side == 0 ? spec_.leftCaption : spec_.rightCaption, path);
        strip->setObjectName(QString::fromLatin1(side == 0 ? "pnLeftPath" : "pnRightPath"));
        paneLayout->addWidget(strip);
        split->addWidget(pane);
        (side == 0 ? left_ : right_) = tree;
        (side == 0 ? leftStrip_ : rightStrip_) = strip;
        (side == 0 ? leftPath_ : rightPath_) = path;
    }
    // Needs both strips, so it runs after the loop. No tree is active yet, and both get the plain
    // button colour.
    PaintStrips();
    // Focus is followed only from here on, because FocusMoved dereferences both trees and the
    // search bar.
    ConnectFocusFollower(this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

TTwoTreeFrame::~TTwoTreeFrame() {
    // Deleting a tree that has the focus moves the focus, and FocusMoved would then read tree
    // pointers that are already dangling. The application's connections to this frame are
    // therefore cut first.
    disconnect(qApp, nullptr, this, nullptr);
    // The views go before the handles they show.
    delete left_;
    // The handles are members and are destroyed after this body, whereas child widgets left to
    // QWidget would outlive them; hence the explicit deletes.
    delete right_;
}

TcxBoldTreeView* TTwoTreeFrame::MakeTree(const char* name, const QString& treeName) {
    auto* tree = new TcxBoldTreeView(this);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nodes are expanded on demand, so children are fetched when a branch is opened and not for
    // the whole tree at once.
    tree->SetNodeExpansion(osys::NodeExpansion::neDemand);
    const TCatalogueTreeDeclaration& declaration = ToolDeclarations(spec_.tool).Tree(treeName);
    tree->GetBoldProperties()->setNodeDescriptions(declaration.nodes);
    if (TdmCommonUtils* dm = dmCommonUtils())
        tree->SetImages(dm->ImageListTreeView);
    tree->SetOnGetImageIndex(TreeNodeImageHandler(false));
    // A node's child list comes from the database in one load, not one object at a time.
    connect(tree, &TcxBoldTreeView::BeforeLoadChildren, this,
            [this](const TBoldTreeNode& node) { LoadChildren(node.Object()); });
    return tree;
}

// Returns the strip and hands the path label back through the reference, for TreeChanged to fill.
// The label belongs to the strip.
QFrame* TTwoTreeFrame::MakeStrip(const QString& caption, QLabel*& path) {
    auto* strip = new QFrame(this);
    strip->setFrameShape(QFrame::StyledPanel);
    strip->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* title = new QLabel(caption, strip);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    path = new QLabel(strip);
    path->setObjectName(QStringLiteral("lbPath"));
    // Names from the catalogue are shown as typed, never as markup.
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    layout->addWidget(path);
    return strip;
}

// May be called again for another space or with null. The old binding is taken down from the
// outside in: views let go of their handles, then the reference handles go, then the system handle
// they were made on. Another order would leave a view or handle pointing at a freed one.
void TTwoTreeFrame::Bind(TObjectSpace* space) {
    left_->SetBoldHandle(nullptr);
    right_->SetBoldHandle(nullptr);
    left_->SetReferenceHandle(nullptr);
    right_->SetReferenceHandle(nullptr);
    leftHandle_.reset();
    rightHandle_.reset();
    system_.reset();
    space_ = space;
    // Without a space or its evaluator the trees stay unbound and system_ stays empty, which
    // RebuildTree takes as nothing to rebuild.
    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    leftHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeElement"));
    rightHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeElement"));
    // The variables go in before the loop sets the root parts, since the right tree's roots may
    // read them.
    right_->SetVariables(rightVariables_);
    for (TcxBoldTreeView* tree : {left_, right_}) {
        tree->SetReferenceHandle(tree == left_ ? leftHandle_.get() : rightHandle_.get());
        // The left tree has its roots from the start; the right one gets an empty list until
        // SetRightRooted(true), or at once if that was called before Bind.
        const bool rooted = tree == left_ || rightRooted_;
        tree->GetBoldProperties()->setRootParts(
            rooted ? ToolDeclarations(spec_.tool).Tree(TreeNameOf(tree)).roots : QList<osys::ListPart>{});
        tree->SetBoldHandle(system_.get());
        // A selection model that survives from an earlier Bind would otherwise keep its old
        // connection, and one selection change would then run TreeChanged twice.
        disconnect(tree->selectionModel(), nullptr, this, nullptr);
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, tree] { TreeChanged(tree); });
    }
    // Brings the path strips and the listeners up to date with the new space, without waiting for
    // the user to select something.
    TreeChanged(left_);
    TreeChanged(right_);
}

// Called just before a node's children are read. Fetching the whole parts link here is only an
// acceleration: on an early return or a failure the tree still gets its children through its own
// expressions.
void TTwoTreeFrame::LoadChildren(osys::Object* parent) {
    osys::persist::Persistence* persistence = space_ ? space_->SystemPersistence() : nullptr;
    if (!parent || !persistence)
        return;
    const int parts = parent->classInfo()->memberIndex(QStringLiteral("parts"));
    // A negative index means that the object's class has no member named parts, so there is no
    // link to fetch.
    if (parts < 0)
        return;
    try {
        persistence->fetchLink({parent}, parts);
    } catch (...) {
        TellLater(std::current_exception());
        // The children then load one by one as the expressions read them.
    }
}

// The one place where a tree's selection becomes an object. Null stands for no tree, no selection,
// a deleted object or a failed read, so callers test for null only. The isDeleted test sits inside
// the try as well.
osys::Object* TTwoTreeFrame::ElementOf(const TcxBoldTreeView* tree) {
    try {
        osys::Object* object = tree ? tree->GetCurrentObject() : nullptr;
        return object && !object->isDeleted() ? object : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

TcxBoldTreeView* TTwoTreeFrame::Active() const {
    return active_;
}

osys::Object* TTwoTreeFrame::LeftElement() const {
    return ElementOf(left_);
}

osys::Object* TTwoTreeFrame::RightElement() const {
    return ElementOf(right_);
}

osys::Object* TTwoTreeFrame::ActiveElement() const {
    return ElementOf(active_);
}

// Runs on selection changes and after a bind or rebuild. The path stays blank for no element, for
// one that is not a TAbsTreeElement and for a failed read; the signal is emitted in all these
// cases, with null when there is no element.
void TTwoTreeFrame::TreeChanged(TcxBoldTreeView* tree) {
    osys::Object* element = ElementOf(tree);
    QString path;
    if (auto* e = dynamic_cast<TAbsTreeElement*>(element))
        try {
            path = e->GetPathDisplayValue();
        } catch (...) {
            TellLater(std::current_exception());
        }
    (tree == left_ ? leftPath_ : rightPath_)->setText(path);
    if (tree == left_)
        emit leftChanged(element);
    else
        emit rightChanged(element);
}

void TTwoTreeFrame::SetStripsVisible(bool visible) {
    leftStrip_->setVisible(visible);
    rightStrip_->setVisible(visible);
}

void TTwoTreeFrame::SetActive(TcxBoldTreeView* tree) {
    // Listeners of activeChanged hear real changes only. Null is a valid argument and means that
    // neither tree is active.
    if (tree == active_)
        return;
    active_ = tree;
    PaintStrips();
    emit activeChanged();
}

void TTwoTreeFrame::PaintStrips() {
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (QFrame* strip : {leftStrip_, rightStrip_}) {
        // The test of active_ keeps both strips plain when no tree is active; otherwise exactly
        // the strip under the active tree is coloured.
        const bool on = active_ && (strip == leftStrip_ ? active_ == left_ : active_ == right_);
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, on ? kActiveStrip : face);
        strip->setPalette(palette);
    }
}

void TTwoTreeFrame::FocusMoved(QWidget* now) {
    // Focus that leaves the window (a dialog over it) leaves the active tree as it is; the search
    // bar works on the active tree, so focus in it keeps that tree too.
    if (!now || now->window() != window())
        return;
    // The focus may sit on a child of a tree, such as its viewport, so descendants count as the
    // tree. Focus on any other control of the same window, the search bar excepted, ends with no
    // active tree.
    if (now == left_ || left_->isAncestorOf(now))
        SetActive(left_);
    else if (now == right_ || right_->isAncestorOf(now))
        SetActive(right_);
    else if (!searchBar_->isAncestorOf(now))
        SetActive(nullptr);
}

void TTwoTreeFrame::Search(int button) {
    TTreeExplorer* explorer = space_ ? space_->TreeExplorer() : nullptr;
    // With no active tree there is nothing to search in, and the button does nothing.
    if (!active_ || !explorer)
        return;
    TkxSearchBoxExplorerAdapter box(*searchBox_);
    TBoldTreeViewExplorerAdapter view(*active_);
    // A negative rightSearchContext means that the right tree shares the common one. With
    // searchContext 1 and rightSearchContext 3, a search in the right tree uses 3 and in the left
    // 1; with rightSearchContext -1 both use 1.
    const int context =
        active_ == right_ && spec_.rightSearchContext >= 0 ? spec_.rightSearchContext : spec_.searchContext;
    explorer->FindWithCallback(context, spec_.searchFlags, nullptr, &view, button, &box);
}

void TTwoTreeFrame::OpenStart(osys::Object* element) {
    if (!element || element->isDeleted())
        return;
    const TBoldTreeNode left = TAbsTreeElementTreeViewManager::LocateNode(left_, element, false);
    // A node being found is not enough: it may stand for another object, so its object is compared
    // with the wanted one. Only a miss in the left tree is explained to the user; the right tree
    // is tried afterwards in either case and its result is ignored.
    if (!left || left.Object() != element)
        ExplainObjectNotFound(element, spec_.notFoundReasons);
    TAbsTreeElementTreeViewManager::LocateNode(right_, element, false);
}

// Selects the active tree's element in the opposite tree and moves there. With no active tree or
// no live element it does nothing.
void TTwoTreeFrame::FindPair() {
    osys::Object* element = ActiveElement();
    if (!element)
        return;
    TcxBoldTreeView* other = nullptr;
    if (element == LeftElement() && active_ == left_)
        other = right_;
    else if (element == RightElement() && active_ == right_)
        other = left_;
    if (!other)
        return;
    TAbsTreeElementTreeViewManager::LocateNode(other, element, false);
    other->setFocus();
    // Setting the focus normally activates the tree through FocusMoved, but the focus change may
    // not arrive, for instance while the window is inactive. If it did arrive, this call finds
    // nothing changed and emits no second signal.
    SetActive(other);
}

void TTwoTreeFrame::CollapseActive() {
    if (active_)
        active_->FullCollapse();
}

void TTwoTreeFrame::Rebuild() {
    for (TcxBoldTreeView* tree : {left_, right_})
        RebuildTree(tree);
}

void TTwoTreeFrame::RebuildRight() {
    RebuildTree(right_);
}

void TTwoTreeFrame::RebuildTree(TcxBoldTreeView* tree) {
    if (!system_)
        return;
    // The element is read before the root parts are replaced, because new roots may cost the tree
    // its selection. It is then located again, so the user stays at the same place when the new
    // roots still contain it.
    osys::Object* element = ElementOf(tree);
    const bool rooted = tree == left_ || rightRooted_;
    tree->GetBoldProperties()->setRootParts(rooted ? ToolDeclarations(spec_.tool).Tree(TreeNameOf(tree)).roots
                                                   : QList<osys::ListPart>{});
    // An unrooted right tree is empty, so there is nothing to search for the element in.
    if (element && rooted)
        TAbsTreeElementTreeViewManager::LocateNode(tree, element, false);
    // Announces the resulting element explicitly, even when it is the same as before, so listeners
    // can refresh after a rebuild.
    TreeChanged(tree);
}

const QString& TTwoTreeFrame::TreeNameOf(const TcxBoldTreeView* tree) const {
    return tree == right_ && !spec_.rightTreeName.isEmpty() ? spec_.rightTreeName : spec_.treeName;
}

void TTwoTreeFrame::SetRightVariables(osys::OclVariables* variables) {
    // Kept as a plain pointer, not owned, so that a later Bind can hand it to the tree again. The
    // window must pass null here before it destroys the variables.
    rightVariables_ = variables;
    // Roots that read the variables going away are not evaluated without them.
    if (!variables) {
        // Clearing the flag along with the roots matters: if it stayed true, a later
        // SetRightRooted(true) would return as unchanged and the tree would remain empty.
        rightRooted_ = false;
        right_->GetBoldProperties()->setRootParts({});
    }
    // New variables alone do not rebuild the roots; that takes SetRightRooted or RebuildRight
    // afterwards.
    right_->SetVariables(variables);
}

void TTwoTreeFrame::SetRightRooted(bool rooted) {
    if (rooted == rightRooted_)
        return;
    // Before Bind only this flag is kept, since RebuildTree returns without a system handle; Bind
    // then reads it when it sets the roots.
    rightRooted_ = rooted;
    RebuildTree(right_);
}
