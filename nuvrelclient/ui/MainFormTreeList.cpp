// The selection window's tree and item list: selections that follow each other through the item
// selector, opening by double click and Enter, the key table, the picture loader and the incremental
// search reset.
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/NodeImages.h"
#include "nuvrelclient/ui/trees/HistoryFrame.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "nuvrelclient/ui/trees/SearchFrame.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Ends the selector's suspension however the work leaves.
struct SuspendedSelector {
    // The guard calls the selector without a test, so it must not be null, and it must outlive the
    // guard.
    explicit SuspendedSelector(TItemSelector* s) : selector(s) { selector->BeginUpdate(); }
    ~SuspendedSelector() { selector->EndUpdate(); }
    TItemSelector* selector;
};

// The tree row takes the node's small picture when it differs.
void showPicture(QTreeWidgetItem* row, const TAbstractNode* node) {
    // An unset ImageIndex role reads as 0, which equals picture 0, so a matching index alone does
    // not prove that the icon was set. The null-icon test covers that case.
    if (row->data(0, treerole::ImageIndex).toInt() == node->SImage() && !row->icon(0).isNull())
        return;
    row->setData(0, treerole::ImageIndex, node->SImage());
    row->setIcon(0, DMnvTrees().SmallIcon(node->SImage()));
}

// A double click on one of these types shows its children in the list, while other types go to
// InstantizeNode. The tree and the list both ask here, so a new folder type has to be added only
// once.
bool opensAsFolder(int type) {
    return type == nodetype::PartFolder || type == nodetype::KTEFolder || type == nodetype::FXCFolder ||
           type == nodetype::FavoriteFolder;
}

} // namespace

// Connects the views, buttons and timers that already exist and creates the icon view and the view
// style actions. It is meant to run once: a second run would connect each handler again and make
// the actions twice.
void TfrmMain::buildTreeList() {
    // The two views do not update each other directly. Each reports its selection to the selector,
    // which calls back with the reporting view as sender, and SelectionChanged then updates the
    // other one.
    Selector->SetCallBackOnSelectionChange([this](QObject* sender, const QString&) {
        guarded(QStringLiteral("SelectionChange"), [this, sender] { SelectionChanged(sender); });
    });
    Selector->SetCallBackOnFolderChange([this](QObject*, const QString&) {
        guarded(QStringLiteral("FolderChange"), [this] { SetList(false, ListPageWanted()); });
    });
    connect(FTree, &QTreeWidget::itemSelectionChanged, this,
            [this] { guarded(QStringLiteral("TreeSelectionChanged"), [this] { TreeSelectionChanged(); }); });
    connect(FmainList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded(QStringLiteral("mainListSelectItem"), [this] { mainListSelectItem(); }); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded(QStringLiteral("TreeDblClick"), [this] { TreeDblClick(); }); });
    connect(FmainList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        guarded(QStringLiteral("mainListDblClick"), [this, index] { mainListDblClick(index.row()); });
    });
    // The node's flag mirrors the row's state. Collapsing has its own method because it also moves
    // the selection and refills the list.
    connect(FTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (TAbstractNode* node = TDMnvTrees::NodeOf(item))
            node->SetExpanded(true);
    });
    connect(FTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        guarded(QStringLiteral("TreeCollapsed"), [this, item] { TreeCollapsed(item); });
    });
    FListIcons = new QListView(FListPage);
    FListIcons->setViewMode(QListView::IconMode);
    FListIcons->setResizeMode(QListView::Adjust);
    FListIcons->setIconSize(QSize(32, 32));
    // The icon view shares the table's model and selection model, so a row selected in one is
    // selected in the other and the selection handler connected above serves both. setModel
    // installs a fresh selection model, so the shared one has to be set after it.
    FListIcons->setModel(FmainList->model());
    FListIcons->setSelectionModel(FmainList->selectionModel());
    FListIcons->hide();
    FListPage->layout()->addWidget(FListIcons);
    connect(FListIcons, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        guarded(QStringLiteral("mainListDblClick"), [this, index] { mainListDblClick(index.row()); });
    });
    FTree->installEventFilter(this);
    FmainList->installEventFilter(this);
    FListIcons->installEventFilter(this);
    // Cut favourites dragged from the tree drop on the list's favourites folders.
    FmainList->viewport()->setAcceptDrops(true);
    // Key events arrive at the views themselves, but drag and drop events arrive at the viewport,
    // which therefore needs the filter as well.
    FmainList->viewport()->installEventFilter(this);
    const struct {
        const char* menuItem;
        const char* button;
        const char* text;
        TListViewStyle style;
    } styles[] = {{"mViewStyleIcons", "tbListViewStyleIcon", "Крупные значки", TListViewStyle::Icon},
                  {"mViewStyleReport", "tbListViewStyleReport", "Таблица", TListViewStyle::Report}};
    auto* mainTools = findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
    QMenu* viewStyle = MView->addMenu(TranslateInterfaceText(QStringLiteral("Вид отображения")));
    viewStyle->menuAction()->setObjectName(QStringLiteral("mViewStyle"));
    for (const auto& s : styles)
        for (const char* name : {s.menuItem, s.button}) {
            auto* a = new QAction(TranslateInterfaceText(QString::fromUtf8(s.text)), this);
            a->setObjectName(QString::fromLatin1(name));
            // A click toggles only the action that was clicked. SetListViewStyle then sets the
            // check marks of all four, so the menu and the toolbar agree.
            a->setCheckable(true);
            (name == s.menuItem ? static_cast<QWidget*>(viewStyle) : static_cast<QWidget*>(mainTools))
                ->addAction(a);
            // The lambda needs its own copy, because s refers to an array that is gone once this
            // method returns.
            const TListViewStyle style = s.style;
            connect(a, &QAction::triggered, this, [this, style] {
                guarded(QStringLiteral("SetListViewStyle"), [this, style] { SetListViewStyle(style); });
            });
        }
    CommandAction(QStringLiteral("mViewStyleReport"))->setChecked(true);
    CommandAction(QStringLiteral("tbListViewStyleReport"))->setChecked(true);
    connect(FtbFind, &QToolButton::clicked, this,
            [this] { guarded(QStringLiteral("CreateFind"), [this] { CreateFind(); }); });
    connect(FtbLastInserted, &QToolButton::clicked, this,
            [this] { guarded(QStringLiteral("CreateHistory"), [this] { CreateHistory(); }); });
    // The menu entry clicks the button instead of calling CreateFind, because showButtonPage
    // decides by the button's checked state, which only a click toggles.
    connect(mFind, &QAction::triggered, FtbFind, &QToolButton::click);
    connect(mInsertHistroy, &QAction::triggered, FtbLastInserted, &QToolButton::click);
    connect(FSearchResults, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        guarded(QStringLiteral("SRListDblClick"),
                [this, item] { SRListDblClick(FSearchResults->row(item)); });
    });

    // The timer repeats by default, so its handler stops it. TreeKeyDown starts it anew for each
    // key pressed in the tree, and the typed text is forgotten two seconds after the last one.
    FIncSearchClearTimer.setInterval(2000);
    connect(&FIncSearchClearTimer, &QTimer::timeout, this, [this] {
        FTree->keyboardSearch(QString()); // an empty search forgets the typed text
        FIncSearchClearTimer.stop();
    });
    FImageUpdateTimer.setInterval(250);
    connect(&FImageUpdateTimer, &QTimer::timeout, this, [this] { ImageUpdateTimer(); });
    FImageUpdateTimer.start();
}

// Passes the OIDs of the selected rows to the selector as one comma-separated string, such as
// "A,B" for two rows. Rows without a node are left out. An empty selection sends an empty string
// and leaves the active folder as it was.
void TfrmMain::TreeSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = FTree->selectedItems();
    QStringList ids;
    for (QTreeWidgetItem* row : selected)
        if (const TAbstractNode* node = TDMnvTrees::NodeOf(row))
            ids.append(node->OID());
    Selector->SetSelections(FTree, ids.join(','));
    if (const TAbstractNode* first = selected.isEmpty() ? nullptr : TDMnvTrees::NodeOf(selected.first()))
        Selector->SetActiveFolder(FTree, first->ParentOID());
}

void TfrmMain::mainListSelectItem() {
    const QModelIndex current = FmainList->currentIndex();
    QStringList ids;
    auto add = [&](int row) {
        // Rows outside fListItems are ignored, and an OID found in two rows is sent once.
        if (row >= 0 && row < fListItems.size() && !ids.contains(fListItems[row].OID))
            ids.append(fListItems[row].OID);
    };
    const QModelIndexList rows = FmainList->selectionModel()->selectedRows();
    // The current row can be unselected, for example after Ctrl+click on it, so being current is
    // not enough to be reported.
    if (current.isValid() && FmainList->selectionModel()->isRowSelected(current.row(), {}))
        add(current.row());
    // Without a valid current index current.row() is -1, so each selected row passes this test.
    for (const QModelIndex& index : rows)
        if (index.row() > current.row())
            add(index.row());
    Selector->SetSelections(FmainList, ids.join(','));
}

// Copies the selection of the reporting view to the other one. The inner block ends the suspension
// before the controls are updated, so SetControlsEnability runs with the selector working again.
void TfrmMain::SelectionChanged(QObject* sender) {
    {
        // The changes below fire TreeSelectionChanged and mainListSelectItem, which report to the
        // selector in turn. Without the suspension the two views could answer each other
        // endlessly.
        const SuspendedSelector suspended(Selector.get());
        // The OIDs are copied before a view is touched, because the views' handlers write to the
        // same selector.
        QStringList ids;
        for (int i = 0; i < Selector->SelectionCount(); ++i)
            ids.append(Selector->GetSelections(i));
        if (sender == FTree) {
            FInstantizedNode = nullptr;
            FmainList->clearSelection();
            // SetList comes before FindListItemByOID, so that the OIDs are looked up in the list
            // as this call leaves it and the row numbers fit the model.
            SetList(false, ListPageWanted());
            for (const QString& id : ids)
                if (const int row = FindListItemByOID(id); row >= 0)
                    FmainList->selectionModel()->select(FmainList->model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
        } else if (sender == FmainList) {
            FTree->clearSelection();
            for (const QString& id : ids)
                if (QTreeWidgetItem* row = FindNodeByOID(id)) {
                    // After clearSelection the first row found becomes the current one, and later
                    // rows leave it there because it is selected by then. NoUpdate moves the
                    // current item without touching the selection, which setSelected extends row
                    // by row.
                    if (!FTree->currentItem() || !FTree->currentItem()->isSelected())
                        FTree->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
                    row->setSelected(true);
                }
        }
    }
    SetControlsEnability();
}

// Walks the whole tree from the top, collapsed branches included, and returns the first row whose
// node has this OID, or nullptr. Rows without a node are passed over.
QTreeWidgetItem* TfrmMain::FindNodeByOID(const QString& oid) const {
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (const TAbstractNode* node = TDMnvTrees::NodeOf(*it); node && node->OID() == oid)
            return *it;
    return nullptr;
}

// The result is an index into fListItems and also the model row of both list views; -1 means not
// found, so callers test for >= 0 and not for truth.
int TfrmMain::FindListItemByOID(const QString& oid) const {
    for (int i = 0; i < fListItems.size(); ++i)
        if (fListItems[i].OID == oid)
            return i;
    return -1;
}

// Works on the first selected node, not on a clicked row, which is why TreeKeyDown can call it for
// Enter too.
void TfrmMain::TreeDblClick() {
    TAbstractNode* node = firstSelectedNode();
    if (!node)
        return;
    if (opensAsFolder(node->NodeType()))
        SetList(false, true);
    else
        InstantizeNode(node);
    // The batch test works on the table of the node opened last.
    const int type = node->NodeType();
    if (fVXSystemState && fVXSystemState->TestMode() &&
        (type == nodetype::PartClass || type == nodetype::KTEClass || type == nodetype::Favorite))
        GetTestOrt(true);
}

// Rows outside fListItems and rows without a node do nothing. A folder is opened by way of its
// tree row, other nodes are opened directly.
void TfrmMain::mainListDblClick(int row) {
    if (row < 0 || row >= fListItems.size() || !fListItems[row].Node)
        return;
    TAbstractNode* node = fListItems[row].Node;
    if (!opensAsFolder(node->NodeType())) {
        InstantizeNode(node);
        return;
    }
    // The tree follows the list (through the selector), then the list shows the folder's children.
    FmainList->setCurrentIndex(FmainList->model()->index(row, 0));
    // Called by hand because setCurrentIndex sends no selection signal when the row is already the
    // only selected one, as it usually is after a double click.
    mainListSelectItem();
    // A node that has no row in the tree cannot be expanded there, and the list then keeps its
    // content.
    if (QTreeWidgetItem* item = FindNodeByOID(node->OID())) {
        item->setExpanded(true);
        SetList(false, true);
    }
}

void TfrmMain::TreeCollapsed(QTreeWidgetItem* item) {
    if (TAbstractNode* node = TDMnvTrees::NodeOf(item))
        node->SetExpanded(false);
    // The node that collapses becomes the selected one, so the list shows its level.
    if (!item->isSelected())
        TDMnvTrees::SelectTreeNode(item, FTree);
    SetList(false, true);
}

// Returns true when the key was used up and false when the view should handle it itself. inTree
// tells whether the key came from the tree, but item is the tree's first selected row in both
// cases, so most keys pressed in the list act on the tree row.
bool TfrmMain::TreeKeyDown(int key, Qt::KeyboardModifiers modifiers, bool inTree) {
    // A cell editor of the tree has the keys to itself.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != FTree && FTree->isAncestorOf(focus))
        return false;
    if (inTree)
        FIncSearchClearTimer.start();
    QTreeWidgetItem* item = FTree->selectedItems().value(0);
    TAbstractNode* node = TDMnvTrees::NodeOf(item);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Space:
        // Outside the test mode Space goes back to the view.
        if (fVXSystemState && fVXSystemState->TestMode() && item) {
            ToggleTestCheck();
            return true;
        }
        return false;
    case Qt::Key_F5:
        UpdateCurrentTree();
        return true;
    case Qt::Key_Minus:
        // KeypadModifier limits this to the minus of the numeric keypad; Ctrl+Alt with the minus
        // of the main block is left to the view.
        if (ctrl && alt && (modifiers & Qt::KeypadModifier)) {
            FTree->collapseAll();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!item)
            return false;
        // Toggling comes first, so Enter on a closed row expands it and then opens it, and Enter
        // on an expanded row collapses it and still opens it. The toggle also runs the expand or
        // collapse handler, which updates the node's flag.
        item->setExpanded(!item->isExpanded());
        TreeDblClick();
        return true;
    case Qt::Key_C:
        if (ctrl && item) {
            // Only the caption of the first selected row is copied, even when several are
            // selected.
            QApplication::clipboard()->setText(item->text(0));
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (tcCurrentTree() == 4 && CommandAction(QStringLiteral("tbFavDelete"))->isEnabled()) {
            DeleteFavNode();
            return true;
        }
        return false;
    case Qt::Key_Backspace:
        // A top-level node's parent is the tree's invisible root, which has nothing to show: it stays.
        if (item && item->parent()) {
            QTreeWidgetItem* parent = item->parent();
            // The parent is selected before it collapses, so TreeCollapsed finds it selected and
            // leaves the selection alone. The SetList below also serves a parent that was already
            // collapsed and sends no signal.
            TDMnvTrees::SelectTreeNode(parent, FTree);
            parent->setExpanded(false);
            SetList(false, true);
            return true;
        }
        return false;
    case Qt::Key_Left:
        // Left on an expanded row returns false, so Qt collapses it; on a collapsed row it goes up
        // to the parent. Right below is the mirror image: Qt expands a closed row, and an expanded
        // one passes the selection to its first child.
        if (inTree && item && !item->isExpanded() && TDMnvTrees::NodeOf(item->parent())) {
            TDMnvTrees::SelectTreeNode(item->parent(), FTree);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (inTree && item && item->isExpanded() && item->childCount() > 0) {
            TDMnvTrees::SelectTreeNode(item->child(0), FTree);
            return true;
        }
        return false;
    case Qt::Key_F2:
        if (node && node->NodeType() == nodetype::FXCSet &&
            CommandAction(QStringLiteral("tbRenameFXC"))->isEnabled()) {
            RenameFXCNode(item);
            return true;
        }
        // The root of the favourites cannot be renamed, so F2 on it is left to the view.
        if (node &&
            (node->NodeType() == nodetype::Favorite || node->NodeType() == nodetype::FavoriteFolder) &&
            node->OID() != nodeid::FavoriteRoot) {
            RenameFavNode(node);
            return true;
        }
        return false;
    case Qt::Key_X:
        if (ctrl && tcCurrentTree() == 3) {
            CutNode();
            return true;
        }
        return false;
    case Qt::Key_V:
        if (ctrl && tcCurrentTree() == 3) {
            PasteNode();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TfrmMain::treeListKeyEvent(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        (watched != FTree && watched != FmainList && watched != FListIcons))
        return false;
    // The cast is valid because only KeyPress events get past the test above.
    auto* e = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    guarded(QStringLiteral("TreeKeyDown"),
            [&] { consumed = TreeKeyDown(e->key(), e->modifiers(), watched == FTree); });
    return consumed;
}

// Returns true only when this call loaded the picture. A node that already has one gives false, so
// the callers repaint just what changed. A loader set in FNodePictureLoader takes the place of
// LoadNodeImages.
bool TfrmMain::loadNodePicture(TAbstractNode* node) {
    if (!node || node->HasLoadedImage())
        return false;
    try {
        if (FNodePictureLoader)
            FNodePictureLoader(node);
        else
            LoadNodeImages(node);
        node->SetHasLoadedImage(true);
    } catch (const std::exception& e) {
        // With the flag down the node is tried again on a later tick, as long as its row is on
        // screen.
        node->SetHasLoadedImage(false);
        LogErrorTo(QStringLiteral("ERROR IN ImageUpdateTimer: ") + ExceptionMessage(e));
    } catch (...) {
        node->SetHasLoadedImage(false);
    }
    // Lets the window paint and answer input between two pictures, so a screenful of slow loads
    // does not freeze it. Other handlers can therefore run in the middle of the loops in
    // ImageUpdateTimer.
    QCoreApplication::processEvents();
    return node->HasLoadedImage();
}

// Loads pictures only for rows that can be seen, first in the tree and then in the list, so
// scrolling decides what is fetched next.
void TfrmMain::ImageUpdateTimer() {
    // Loading a picture processes events, so a running timer could enter this method again before
    // it ends. It is started again as the last step.
    FImageUpdateTimer.stop();
    bool listChanged = false;
    try {
        // The tree's rows on screen, from its top one.
        QTreeWidgetItem* row = FTree->itemAt(0, 0);
        // One row is added for the partly visible one at the bottom: a viewport of 400 pixels with
        // rows of 18 gives 22 + 1 = 23. An empty tree has a row height of 0, which qMax keeps from
        // being a divisor.
        const int shown = FTree->viewport()->height() / qMax(1, FTree->visualItemRect(row).height()) + 1;
        for (int i = 0; row && i < shown; ++i, row = FTree->itemBelow(row)) {
            TAbstractNode* node = TDMnvTrees::NodeOf(row);
            if (loadNodePicture(node)) {
                showPicture(row, node);
                // A node can stand in the tree and in the list at once, and the list needs
                // repainting only if it holds this one.
                listChanged = listChanged || FindListItemByOID(node->OID()) >= 0;
            }
        }
        // The item list's rows on screen.
        QAbstractItemView* list = ShownList();
        for (int i = 0; i < fListItems.size(); ++i) {
            // Both list views share one model, so index i fits whichever is shown. Rows that are
            // not laid out or lie outside the viewport are skipped.
            const QRect rect = list->visualRect(list->model()->index(i, 0));
            if (!rect.isValid() || !list->viewport()->rect().intersects(rect))
                continue;
            TAbstractNode* node = fListItems[i].Node;
            if (loadNodePicture(node)) {
                listChanged = true;
                if (QTreeWidgetItem* item = findTreeItem(node))
                    showPicture(item, node);
            }
        }
    } catch (const std::exception& e) {
        LogErrorTo(QStringLiteral("ERROR IN ImageUpdateTimer: ") + ExceptionMessage(e));
    }
    // The list is repainted once for the whole pass, not once for each picture.
    if (listChanged)
        repaintList();
    FImageUpdateTimer.start();
}

QAbstractButton* TfrmMain::tbFind() const {
    return FtbFind;
}

// The frame is built on the first call and reused afterwards. Each call then follows the button:
// pressed shows the search page, released returns to the list.
void TfrmMain::CreateFind() {
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (!forms->frFind) {
        forms->frFind = TfrFind::CreateFrame(FSearchPage, *fVXSystemState);
        // Position 0 puts the frame above what the page already holds. The cast requires that the
        // page's layout is a QVBoxLayout.
        static_cast<QVBoxLayout*>(FSearchPage->layout())->insertWidget(0, forms->frFind);
        forms->frFind->ResetDesPartTypes();
        forms->frFind->OnSearchEnded = [this] { FillSRList(); };
    }
    if (!showButtonPage(FtbFind, FtbLastInserted, FSearchPage))
        return;
    // isVisibleTo asks whether the field is shown within the frame, which also holds while the
    // frame itself is not yet on screen.
    TfrFind* find = forms->frFind;
    (find->teDesMask->isVisibleTo(find) ? find->teDesMask : find->teSimpleSearch)->setFocus();
}

void TfrmMain::CreateHistory() {
    auto* forms = TGUIForms::Of(*fVXSystemState);
    if (!forms->frHistory) {
        FHistoryPage = new QWidget(FRightStack);
        auto* layout = new QVBoxLayout(FHistoryPage);
        layout->setContentsMargins(0, 0, 0, 0);
        FRightStack->addWidget(FHistoryPage);
        forms->frHistory = TfrHistory::CreateFrame(FHistoryPage, *fVXSystemState);
        layout->addWidget(forms->frHistory);
        forms->frHistory->ReFillHistory();
    }
    showButtonPage(FtbLastInserted, FtbFind, FHistoryPage);
}

// Expects the button to have its new state already. A released button brings the list back and
// returns false, so the caller does nothing more. A pressed one releases the other button, and
// since setChecked sends no clicked signal, the other button's handler does not run.
bool TfrmMain::showButtonPage(QToolButton* own, QToolButton* other, QWidget* page) {
    if (!own->isChecked()) {
        ShowList();
        return false;
    }
    other->setChecked(false);
    FbtnPick->setEnabled(false);
    FmInsert->setEnabled(false);
    FRightStack->setCurrentWidget(page);
    return true;
}

// On an index out of range it logs the error, returns false and leaves item untouched. Without a
// search frame the count is 0, so each index is out of range.
bool TfrmMain::SRListData(int index, TListItemData& item) const {
    auto* forms = fVXSystemState ? dynamic_cast<TGUIForms*>(fVXSystemState->GUI.get()) : nullptr;
    const qsizetype count = forms && forms->frFind ? forms->frFind->SR().size() : 0;
    if (index < 0 || index >= count) {
        LogErrorTo(QStringLiteral("Error in SRListData, incoming ItemIndex: ") + QString::number(index) +
                   QStringLiteral(" TotalItems in virtualList: ") + QString::number(count));
        return false;
    }
    item = mainform::ListItemData(forms->frFind->SR()[index].Node);
    return true;
}

void TfrmMain::FillSRList() {
    FSearchResults->clear();
    auto* forms = TGUIForms::Of(*fVXSystemState);
    const qsizetype count = forms->frFind ? forms->frFind->SR().size() : 0;
    for (int i = 0; i < count; ++i) {
        TListItemData data;
        if (!SRListData(i, data))
            continue;
        auto* row = new QListWidgetItem(data.Caption, FSearchResults);
        row->setToolTip(data.Description);
        // The row stores a bare pointer and does not own the node, which has to live until the
        // rows are filled anew. SRListDblClick reads it back from the same role.
        row->setData(treerole::Node, QVariant::fromValue<void*>(data.Node));
        row->setIcon(DMnvTrees().SmallIcon(data.Node ? data.Node->SImage() : -1));
    }
}

void TfrmMain::SRListDblClick(int row) {
    QListWidgetItem* item = FSearchResults->item(row);
    auto* node = item ? static_cast<TAbstractNode*>(item->data(treerole::Node).value<void*>()) : nullptr;
    if (!node)
        return;
    // setChecked sends no clicked signal, so CreateFind has to be called by hand to leave the
    // search page.
    FtbFind->setChecked(false);
    CreateFind(); // the button up: the list page
    const auto* part = dynamic_cast<const TAbstractPartNode*>(node);
    // A part that knows its location is shown by that location. Other nodes are found in the tree
    // by OID and then opened.
    if (part && !part->FindLocation().isEmpty()) {
        GoToLocation(part->FindLocation(), true);
        return;
    }
    FillTreeAccordingToOID(node->OID());
    InstantizeNode(node);
}

QAbstractItemView* TfrmMain::ShownList() const {
    return FListViewStyle == TListViewStyle::Icon ? static_cast<QAbstractItemView*>(FListIcons) : FmainList;
}

void TfrmMain::SetListViewStyle(TListViewStyle style) {
    FListViewStyle = style;
    const bool icons = style == TListViewStyle::Icon;
    // These calls do not come back here: setChecked sends toggled, while the actions are connected
    // to triggered.
    for (const char* name : {"mViewStyleIcons", "tbListViewStyleIcon"})
        CommandAction(QString::fromLatin1(name))->setChecked(icons);
    for (const char* name : {"mViewStyleReport", "tbListViewStyleReport"})
        CommandAction(QString::fromLatin1(name))->setChecked(!icons);
    FListIcons->setVisible(icons);
    FmainList->setVisible(!icons);
    // The two columns share the width less 20 pixels: a list 820 pixels wide gives 400 to each.
    const int half = (FmainList->width() - 20) / 2;
    FmainList->setColumnWidth(0, half);
    FmainList->setColumnWidth(1, half);
    SetList(true, false);
    FSearchResults->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    FillSRList();
}
