// The category manager window and its entry point.
#include "Client/tools/categories/AdminCategoryAll.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/WeakObjectList.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/categories/AdminCategories.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/EditorDispatch.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Rows of the rights table the manager asks.
constexpr int kGroupsRow = 48;
constexpr int kCategoriesRow = 49;
constexpr int kMembersRow = 50;
// The help page follows the mode: Prepare takes this one when the window is opened to pick a
// category and the next one when it is opened to manage them.
constexpr int kHelpSelect = 973;
constexpr int kHelpManage = 45;
constexpr int kLocateMode = 7;
// Name of the lock that SelectAdminCategory takes before an editing visit; viewing and picking
// without editing take none.
const char* const kResource = "service.categories";

// The holder is made on the first call and kept for the life of the program. SelectAdminCategory
// and ExistingAdminCategoryWindow both go through it, so they speak of the same window.
TSingleInstance<TfrmAdminCategoryAll>& ManagerWindow() {
    static TSingleInstance<TfrmAdminCategoryAll> holder;
    return holder;
}

// Null for a category and for a null element alike, so callers may pass the selection without
// testing it first.
const TAdmCategoryGroup* AsGroup(const TAdmElement* element) {
    return dynamic_cast<const TAdmCategoryGroup*>(element);
}

} // namespace

// Builds what is the same in each mode: actions first, since the toolbar, the tree and the grid
// take them, then the widgets, then the connections. What depends on editing or picking is left to
// Prepare, which runs again at each opening.
TfrmAdminCategoryAll::TfrmAdminCategoryAll(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmAdminCategoryAll"));
    setWindowTitle(QStringLiteral("Категории объектов"));
    ActionSelect = MakeToolAction(this, "ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionAddGroup = MakeToolAction(this, "ActionAddGroup", "Новая группа категорий...",
                                    QKeySequence(Qt::CTRL | Qt::Key_Insert));
    ActionAdd = MakeToolAction(this, "ActionAdd", "Новая категория...", QKeySequence(Qt::Key_Insert));
    ActionUpdateGroup = MakeToolAction(this, "ActionUpdateGroup", "Изменить группу категорий...");
    ActionUpdate = MakeToolAction(this, "ActionUpdate", "Изменить категорию...");
    ActionDeleteGroup = MakeToolAction(this, "ActionDeleteGroup", "Удалить группу категорий");
    ActionDelete = MakeToolAction(this, "ActionDelete", "Удалить категорию");
    ActionInform = MakeToolAction(this, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionShowObjects =
        MakeToolAction(this, "ActionShowObjects", "Показать объекты", QKeySequence(Qt::CTRL | Qt::Key_O));
    // The checked state of this action is the one record of whether the objects panel is open:
    // FillObjects and UpdateActions read it, and DeleteElement sets it to open the panel for a
    // while.
    ActionShowObjects->setCheckable(true);
    ActionFilter = MakeToolAction(this, "ActionFilter", "Фильтр по типам объектов");
    ActionShowObject = MakeToolAction(this, "ActionShowObject", "Показать объект в справочнике");
    ActionReassignCategory = MakeToolAction(this, "ActionReassignCategory", "Удалить связь с категорией",
                                            QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionCollapse = MakeToolAction(this, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    FilterMenu = new QMenu(this);
    ActionFilter->setMenu(FilterMenu);
    ActionFilterMaterial = FilterMenu->addAction(QStringLiteral("Материалы"));
    ActionFilterSortamentEx = FilterMenu->addAction(QStringLiteral("Экземпляры сортаментов"));
    ActionFilterPropDef = FilterMenu->addAction(QStringLiteral("Определения свойств"));
    const char* switchNames[] = {"ActionFilterMaterial", "ActionFilterSortamentEx", "ActionFilterPropDef"};
    int n = 0;
    for (QAction* s : {ActionFilterMaterial, ActionFilterSortamentEx, ActionFilterPropDef}) {
        s->setObjectName(QString::fromLatin1(switchNames[n++]));
        s->setCheckable(true);
        s->setChecked(true);
        ConnectGuarded(s, &QAction::triggered, this, [this] {
            FillObjects();
            UpdateActions();
        });
    }
    // Same order as the three switches, because FillObjects pairs them by index: with the second
    // switch off, the first and third names remain and objects of class SortamentEx are left out.
    classIds_ = {QStringLiteral("Material"), QStringLiteral("SortamentEx"), QStringLiteral("PropDef")};

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    for (QAction* a : {ActionSelect, ActionAddGroup, ActionAdd, ActionUpdateGroup, ActionUpdate,
                       ActionDeleteGroup, ActionDelete, ActionInform, ActionShowObjects, ActionFilter,
                       ActionShowObject, ActionReassignCategory, ActionCollapse})
        bar->addAction(a);
    layout->addWidget(bar);
    Splitter = new QSplitter(this);
    Tree = new QTreeWidget(Splitter);
    Tree->setObjectName(QStringLiteral("tvCategories"));
    Tree->setHeaderHidden(true);
    Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree->setDragDropMode(QAbstractItemView::InternalMove);
    Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    Tree->addActions({ActionSelect, ActionAddGroup, ActionAdd, ActionUpdateGroup, ActionUpdate,
                      ActionDeleteGroup, ActionDelete, ActionInform, ActionShowObjects, ActionCollapse});
    // Qt delivers mouse presses and drops to the viewport but focus changes to the tree itself, so
    // the event filter has to sit on both.
    Tree->viewport()->installEventFilter(this);
    Tree->installEventFilter(this);
    pnObjects = new QWidget(Splitter);
    pnObjects->setObjectName(QStringLiteral("pnObjects"));
    auto* objectsLayout = new QVBoxLayout(pnObjects);
    objectsLayout->setContentsMargins(0, 0, 0, 0);
    Objects = new QTreeWidget(pnObjects);
    Objects->setObjectName(QStringLiteral("gridObjects"));
    Objects->setRootIsDecorated(false);
    Objects->setColumnCount(1);
    Objects->setHeaderLabels({QStringLiteral("Объекты")});
    Objects->setContextMenuPolicy(Qt::ActionsContextMenu);
    Objects->addActions({ActionInform, ActionShowObject, ActionReassignCategory, ActionFilter});
    Objects->installEventFilter(this);
    objectsLayout->addWidget(Objects);
    Progress = new QProgressBar(pnObjects);
    Progress->hide();
    objectsLayout->addWidget(Progress);
    // Starts hidden to agree with ActionShowObjects, which starts unchecked.
    pnObjects->hide();
    Splitter->setStretchFactor(0, 1);
    layout->addWidget(Splitter, 1);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    // Gives ActionInform a side to work on before either list has had the focus.
    lastFocused_ = Tree;

    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { ChooseSelected(); });
    ConnectGuarded(ActionAddGroup, &QAction::triggered, this, [this] { AddElement(true); });
    ConnectGuarded(ActionAdd, &QAction::triggered, this, [this] { AddElement(false); });
    ConnectGuarded(ActionUpdateGroup, &QAction::triggered, this, [this] { UpdateElement(); });
    ConnectGuarded(ActionUpdate, &QAction::triggered, this, [this] { UpdateElement(); });
    ConnectGuarded(ActionDeleteGroup, &QAction::triggered, this, [this] { DeleteElement(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { DeleteElement(); });
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] { Inform(); });
    // Bound to toggled and not to triggered, so that setChecked called from code opens and closes
    // the panel too; DeleteElement relies on it.
    connect(ActionShowObjects, &QAction::toggled, this, &TfrmAdminCategoryAll::ShowObjects);
    ConnectGuarded(ActionShowObject, &QAction::triggered, this, [this] { ShowObject(); });
    ConnectGuarded(ActionReassignCategory, &QAction::triggered, this, [this] { Unlink(); });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        Tree->collapseAll();
        UpdateActions();
    });
    // The objects panel follows the current item, so a move of it reloads the list. A change of
    // the selection alone, handled below, touches just the actions.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        FillObjects();
        UpdateActions();
    });
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, &TfrmAdminCategoryAll::UpdateActions);
    // The actions are brought up to date first, so the test sees the item just clicked. When the
    // window manages categories the select action is hidden, and a double click then leaves the
    // tree's own behaviour as it is.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (ActionSelect->isVisible() && ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    connect(Objects, &QTreeWidget::currentItemChanged, this, &TfrmAdminCategoryAll::UpdateActions);
    connect(Objects, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (ActionShowObject->isVisible() && ActionShowObject->isEnabled())
            ActionShowObject->trigger();
    });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmAdminCategoryAll::Ok);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

// The base call comes first because RefreshTree reads ObjectSpace to fill the tree.
void TfrmAdminCategoryAll::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    RefreshTree();
}

// Sets the window up for one visit. The window can serve several visits, so the result and the
// commit flag of the previous one are reset here; call it before Execute.
void TfrmAdminCategoryAll::Prepare(bool editable, bool selectMode, TClientServices::TLocateCallback locate) {
    locate_ = std::move(locate);
    editable_ = editable;
    selectMode_ = selectMode;
    result_ = nullptr;
    // In select mode there is nothing to confirm on leaving: done() asks no question and Execute
    // keeps the undo block. In the other mode the flag stays false until Ok or a successful jump
    // to an object sets it.
    committed_ = selectMode;
    // A plain viewing visit has nothing to confirm, so it gets the one button, named as closing
    // and not as cancelling.
    btnOK->setVisible(editable_ || selectMode_);
    btnCancel->setText(editable_ ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"));
    // Several rows can be marked just where links can be removed; Unlink is the command that works
    // on more than one.
    Objects->setSelectionMode(editable_ ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
    SetHelpContext(selectMode_ ? kHelpSelect : kHelpManage);
    UpdateActions();
}

// Runs the window inside an undo block when editing, and with no undo manager otherwise. The
// commit flag is handed over as a function because its value is settled while the window is open.
TAdmElement* TfrmAdminCategoryAll::Execute() {
    // A refused save took back what the visit made: the chosen element may be among it.
    if (!ExecInUndoBlock(*this, editable_ ? GetUndoManager() : nullptr, [this] { return committed_; }))
        result_ = nullptr;
    return result_;
}

// Goes by the current item, not by the selection, so with several nodes marked the commands act on
// one. It is called from plain Qt slots, out of which no exception may pass: an error is told
// later and counts as nothing selected.
TAdmElement* TfrmAdminCategoryAll::SelectedElement() const {
    try {
        return CategoryTreeElement(Tree->currentItem());
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

TAdmCategory* TfrmAdminCategoryAll::SelectedCategory() const {
    return dynamic_cast<TAdmCategory*>(SelectedElement());
}

// The group a new element goes into: the selected group itself, or the group that holds the
// selected category. Null when nothing is selected.
TAdmCategoryGroup* TfrmAdminCategoryAll::SelectedGroupOrParent() const {
    TAdmElement* element = SelectedElement();
    if (auto* group = dynamic_cast<TAdmCategoryGroup*>(element))
        return group;
    return element ? element->GetPartOf() : nullptr;
}

osys::Object* TfrmAdminCategoryAll::FocusedObject() const {
    return ObjectOfItem(Objects->currentItem());
}

// Decides in one place what each command may do now. The commands call it first and then test
// their own action, so a shortcut or double click obeys the same conditions as the toolbar.
void TfrmAdminCategoryAll::UpdateActions() {
    // Unlink disables the commands and then lets events run; a focus or selection change among
    // those events would enable them again without this test.
    if (busy_)
        return;
    const TdmAdmin& rights = TdmAdmin::Rights();
    TAdmElement* element = SelectedElement();
    auto* group = dynamic_cast<TAdmCategoryGroup*>(element);
    auto* category = dynamic_cast<TAdmCategory*>(element);
    const bool panel = ActionShowObjects->isChecked();
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    // Without a user configuration the category filter counts as off.
    const bool filterOn = config && config->GetCategoriesFilterOn();
    osys::Object* focused = FocusedObject();

    ActionSelect->setVisible(selectMode_);
    ActionSelect->setEnabled(category != nullptr);
    ActionAddGroup->setVisible(editable_);
    // A new element needs a place in the tree, so something must be selected besides the right to
    // create.
    ActionAddGroup->setEnabled(element && rights.CanCreate(kGroupsRow));
    ActionAdd->setVisible(editable_);
    ActionAdd->setEnabled(element && rights.CanCreate(kCategoriesRow));
    ActionUpdateGroup->setVisible(editable_ && group);
    // A group without a parent is a root of the tree and can be neither changed nor deleted here.
    ActionUpdateGroup->setEnabled(group && group->GetPartOf() && rights.CanChange(kGroupsRow));
    ActionUpdate->setVisible(editable_ && category);
    ActionUpdate->setEnabled(category && rights.CanChange(kCategoriesRow));
    ActionDeleteGroup->setVisible(editable_ && group);
    // A ticked group or category cannot be deleted: the tick makes it part of the user's category
    // filter, and has to be taken off first.
    ActionDeleteGroup->setEnabled(group && group->GetPartOf() && !group->GetChecked() &&
                                  rights.CanDelete(kGroupsRow));
    ActionDelete->setVisible(editable_ && category);
    ActionDelete->setEnabled(category && !category->GetChecked() && rights.CanDelete(kCategoriesRow));
    // F4 and Del belong to the actions of the selected element's kind.
    ActionUpdateGroup->setShortcut(group ? QKeySequence(Qt::Key_F4) : QKeySequence());
    // Qt treats a key shared by two enabled actions as ambiguous and triggers neither, so the key
    // is taken from one action as it is given to the other.
    ActionDeleteGroup->setShortcut(group ? QKeySequence(Qt::Key_Delete) : QKeySequence());
    ActionUpdate->setShortcut(category ? QKeySequence(Qt::Key_F4) : QKeySequence());
    ActionDelete->setShortcut(category ? QKeySequence(Qt::Key_Delete) : QKeySequence());
    const bool treeFocused = lastFocused_ == Tree;
    // Information is about the list that had the focus last. The remembered list is used because
    // the focus itself may have moved to a button by the time the command runs.
    ActionInform->setEnabled((treeFocused && element) || (!treeFocused && panel && focused));
    ActionFilter->setVisible(panel);
    ActionShowObject->setVisible(!selectMode_ && panel);
    // A definition is shown in the property-definition manager, once that is in the program.
    ActionShowObject->setEnabled(
        bool(locate_) && focused &&
        (!dynamic_cast<TPropDef*>(focused) || bool(ClientServices().PropDefManager)));
    // Links can be removed while editing, with the panel open and the category filter off;
    // otherwise the command is not shown.
    ActionReassignCategory->setVisible(editable_ && panel && !filterOn);
    ActionReassignCategory->setEnabled(focused && rights.CanChange(kMembersRow));
    // When picking, OK means the same as the select action and needs a category; a selected group
    // leaves it disabled.
    btnOK->setEnabled(!selectMode_ || ActionSelect->isEnabled());
}

// Rebuilds the tree from the objects and puts the current item back on the given element, or on
// the one selected until now. After a deletion the caller has to pass an element that still
// exists, as DeleteElement does with the parent.
void TfrmAdminCategoryAll::RefreshTree(TAdmElement* locate) {
    osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
    if (!locate)
        locate = SelectedElement();
    // Clearing and filling would otherwise report changes of the current item and reload the
    // objects in the middle of the work. With the signals held back, the two calls at the end do
    // it once, on the finished tree.
    const QSignalBlocker block(Tree);
    Tree->clear();
    if (system)
        FillCategoryTree(Tree, *system, false);
    // When the element is not in the new tree, no item is made current here and the choice is left
    // to the view.
    if (QTreeWidgetItem* item = locate ? CategoryTreeItem(Tree, locate) : nullptr) {
        Tree->setCurrentItem(item);
        Tree->scrollToItem(item);
    }
    FillObjects();
    UpdateActions();
}

// Refuses a move that would put a group inside itself. If A holds B and A is dropped on B, the
// chain is B, A; A is found in it and the whole drop is refused. Dropping a group on itself fails
// the same way.
bool TfrmAdminCategoryAll::CanDrop(const std::vector<TAdmElement*>& dragged, TAdmElement* target) {
    auto* group = dynamic_cast<TAdmCategoryGroup*>(target);
    if (!group || dragged.empty())
        return false;
    // The target and every group enclosing it.
    std::vector<const TAdmElement*> chain;
    for (const TAdmElement* g = group; g; g = g->GetPartOf())
        chain.push_back(g);
    // Categories are passed over because the chain is made of groups and can't hold them. One
    // refused group stops the move of the others too, so a drop is done whole or not at all.
    for (TAdmElement* element : dragged) {
        if (!element || !AsGroup(element))
            continue;
        if (std::find(chain.begin(), chain.end(), element) != chain.end())
            return false;
    }
    return true;
}

// Moves the elements by changing their parent in the object model. The tree widget shows it
// through the refresh, not by moving its own items.
bool TfrmAdminCategoryAll::Drop(const std::vector<TAdmElement*>& dragged, TAdmElement* target) {
    if (!editable_ || !CanDrop(dragged, target))
        return false;
    // CanDrop has already proved that the target is a group and that the list is not empty, which
    // the use of front() below depends on as well.
    auto* group = static_cast<TAdmCategoryGroup*>(target);
    // Each element becomes a direct member of the target, also a category whose own group is
    // dragged along with it.
    for (TAdmElement* element : dragged)
        if (element)
            element->SetPartOf(group);
    RefreshTree(dragged.front());
    return true;
}

// The element is created and placed before the editor opens, and the editor deletes it if the user
// does not confirm. So after a refusal the pointer must not be used again, and the refresh goes to
// the parent.
void TfrmAdminCategoryAll::AddElement(bool asGroup) {
    UpdateActions();
    TAdmCategoryGroup* parent = SelectedGroupOrParent();
    osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
    if (!parent || !system || !(asGroup ? ActionAddGroup : ActionAdd)->isEnabled())
        return;
    TAdmElement* element = nullptr;
    if (asGroup) {
        auto* group =
            static_cast<TAdmCategoryGroup*>(system->create(QString::fromUtf8(TAdmCategoryGroup::ClassName)));
        // The mark stays on while the editor is open and is taken off once the user has confirmed
        // the group.
        group->SetTemporary(true);
        element = group;
    } else {
        element = static_cast<TAdmElement*>(system->create(QString::fromUtf8(TAdmCategory::ClassName)));
    }
    // Placed before editing, because the check for a unique name compares the element with the
    // others of its group.
    element->SetPartOf(parent);
    if (EditAdminElement(element, dmAdd, this)) {
        if (auto* group = dynamic_cast<TAdmCategoryGroup*>(element))
            group->SetTemporary(false);
        RefreshTree(element);
    } else {
        RefreshTree(parent);
    }
}

// Serves both change actions; the kind of the selected element decides which of the two has to be
// visible and enabled.
void TfrmAdminCategoryAll::UpdateElement() {
    UpdateActions();
    TAdmElement* element = SelectedElement();
    QAction* action = AsGroup(element) ? ActionUpdateGroup : ActionUpdate;
    if (!element || !action->isVisible() || !action->isEnabled())
        return;
    if (EditAdminElement(element, dmEdit, this))
        RefreshTree(element);
}

void TfrmAdminCategoryAll::DeleteElement() {
    UpdateActions();
    TAdmElement* element = SelectedElement();
    auto* group = dynamic_cast<TAdmCategoryGroup*>(element);
    QAction* action = group ? ActionDeleteGroup : ActionDelete;
    if (!element || !action->isVisible() || !action->isEnabled())
        return;
    const QString question = group ? QStringLiteral("Удалить группу категорий \"%s\"?")
                                   : QStringLiteral("Удалить категорию \"%s\"?");
    if (!ConfirmDlg(LocalizeString(question).replace(QLatin1String("%s"), element->GetName())))
        return;
    // Taken before the deletion, since the element cannot be asked for its parent afterwards and
    // the refresh needs a place to go to.
    TAdmCategoryGroup* parent = element->GetPartOf();
    if (group) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Gives the cursor back also when the deletion raises an error.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        group->deleteObject();
    } else {
        // The objects panel shows what the deletion unlinks while it runs.
        const bool hidden = !ActionShowObjects->isChecked();
        if (hidden)
            ActionShowObjects->setChecked(true);
        element->deleteObject();
        // Closed again just when it was opened here, so a panel the user had open stays open.
        if (hidden)
            ActionShowObjects->setChecked(false);
    }
    RefreshTree(parent);
}

void TfrmAdminCategoryAll::Inform() {
    UpdateActions();
    if (!ActionInform->isEnabled())
        return;
    if (lastFocused_ == Tree) {
        if (TAdmElement* element = SelectedElement())
            EditAdminElement(element, dmInform, this);
    } else if (osys::Object* object = FocusedObject()) {
        ShowObjectInfo(object, &DialogSettingsInform);
    }
}

// Runs after the action has changed its state, so FillObjects sees the new one: opening loads the
// list and closing empties it.
void TfrmAdminCategoryAll::ShowObjects(bool shown) {
    pnObjects->setVisible(shown);
    FillObjects();
    UpdateActions();
}

std::vector<osys::Object*> TfrmAdminCategoryAll::ListedObjects() const {
    std::vector<osys::Object*> out;
    for (int i = 0; i < Objects->topLevelItemCount(); ++i)
        out.push_back(ObjectOfItem(Objects->topLevelItem(i)));
    return out;
}

// Fills the objects panel anew for the current category. Nothing is queried while the panel is
// closed or a group is current, so moving through the tree stays quick. Selection is lost on each
// call; Unlink sets it again itself.
void TfrmAdminCategoryAll::FillObjects() {
    const QSignalBlocker block(Objects);
    Objects->clear();
    QStringList classes;
    const QAction* switches[] = {ActionFilterMaterial, ActionFilterSortamentEx, ActionFilterPropDef};
    for (int i = 0; i < 3; ++i)
        if (switches[i]->isChecked())
            classes << classIds_[i];
    TAdmCategory* category = SelectedCategory();
    int count = 0;
    if (category && ActionShowObjects->isChecked()) {
        ShowWaitForm(QStringLiteral("Загрузка"), this);
        const auto hide = qScopeGuard([] { HideWaitForm(); });
        const TListDeclaration& list =
            ToolDeclarations(QStringLiteral("categories")).List(QStringLiteral("CategoryObjects"));
        osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
        // Class names are compared exactly: an object of a derived class with a name of its own is
        // not listed.
        for (osys::Object* object : DeclaredObjects(category->space(), list.expression, category)) {
            if (!classes.contains(object->classInfo()->name))
                continue;
            // The row text comes from the first declared column; without an evaluator or a column
            // the row is still added, with an empty text.
            const QString text = ocl && !list.columns.isEmpty()
                                     ? ocl->evaluate(list.columns[0].expression, object).value().asString()
                                     : QString();
            Objects->addTopLevelItem(MakeObjectItem(object, text));
            ++count;
        }
    }
    // The number counts the rows that passed the type switches: of five linked objects, two of
    // them of a type switched off, the header shows 3. An empty category shows 0 and a group shows
    // no number.
    Objects->setHeaderLabels(
        {count > 0 || category ? QStringLiteral("Объекты (%1)").arg(count) : QStringLiteral("Объекты")});
}

// Two ways out: a property definition opens in its own manager and this window stays; other
// objects are located through the caller's callback, which closes this window if it succeeds.
void TfrmAdminCategoryAll::ShowObject() {
    UpdateActions();
    osys::Object* object = FocusedObject();
    if (!object || !ActionShowObject->isVisible() || !ActionShowObject->isEnabled())
        return;
    if (auto* definition = dynamic_cast<TPropDef*>(object)) {
        // The single manager at the definition, with its default settings over the definition's domain;
        // this window stays open.
        TClientServices::TPropDefManagerArgs args;
        args.owner = this;
        TPropDefDomain* domain = definition->GetPropDefDomain();
        // A mask with one bit for the domain: id 2 gives 1 << 2 = 4, no domain gives 1, and an id
        // above 7 is held at 7 and gives 128.
        args.domains = 1 << (domain ? std::clamp(domain->GetId(), 0, 7) : 0);
        args.newDefinition = true;
        args.searchBox = true;
        args.wizard = true;
        args.locate = definition;
        if (const auto& show = ClientServices().PropDefManager)
            show(args);
        return;
    }
    // When the callback answers false the window stays open and nothing is committed. When it
    // succeeds, an editing visit is committed first, so that done() does not ask about discarding
    // the changes.
    if (locate_ && locate_(GetObjectLocationText(object), kLocateMode)) {
        if (editable_)
            committed_ = true;
        accept();
    }
}

// Removes the links between the marked objects and the current category. The commands are locked
// from the question to the end, because events are processed between the objects.
void TfrmAdminCategoryAll::Unlink() {
    UpdateActions();
    TAdmCategory* category = SelectedCategory();
    const QList<QTreeWidgetItem*> selected = Objects->selectedItems();
    if (!category || selected.isEmpty() || !ActionReassignCategory->isVisible() ||
        !ActionReassignCategory->isEnabled())
        return;
    // Remembers the topmost marked row, to return to after the refill. It starts from the row
    // count, which is greater than each index: rows 3, 4 and 6 give 3.
    int firstIndex = Objects->topLevelItemCount();
    for (QTreeWidgetItem* item : selected)
        firstIndex = std::min(firstIndex, Objects->indexOfTopLevelItem(item));
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    busy_ = true;
    for (QAction* a : actions())
        a->setEnabled(false);
    // Runs on each way out, a refused question included. The flag has to fall before
    // UpdateActions, which would otherwise return at once; that call also sets the OK button, so
    // just Cancel is enabled by hand.
    const auto resume = qScopeGuard([this] {
        busy_ = false;
        btnCancel->setEnabled(true);
        UpdateActions();
    });
    QString question;
    if (selected.size() == 1) {
        auto* only = dynamic_cast<TSelectedAbleObject*>(ObjectOfItem(selected.front()));
        question = LocalizeString(QStringLiteral("Удалить связь объекта \"%s\"\nс категорией \"%s\"?"));
        const QString names[] = {only ? only->GetDisplayValue() : QString(), category->GetName()};
        // Each mark once, in order: a mark inside a name stays as typed.
        QString text;
        // The position runs over the unchanged question while the answer grows in a separate
        // string. For an object named A%s and a category B the search for the second mark starts
        // behind the first one, so B does not land inside the object's name.
        int from = 0;
        for (const QString& name : names) {
            const int at = question.indexOf(QLatin1String("%s"), from);
            if (at < 0)
                break;
            text += question.mid(from, at - from) + name;
            from = at + 2;
        }
        question = text + question.mid(from);
    } else {
        question = LocalizeString(QStringLiteral("Удалить связь выделенных объектов\nс категорией \"%s\"?"))
                       .replace(QLatin1String("%s"), category->GetName());
    }
    if (!ConfirmDlg(question))
        return;
    // Another window may delete an object while events are processed: the list skips it then.
    TWeakObjectList objects;
    for (QTreeWidgetItem* item : selected)
        objects.Add(ObjectOfItem(item));
    Progress->setMaximum(objects.Count());
    Progress->setValue(0);
    Progress->show();
    // The category is tested at each step as well as the object, because the events processed in
    // between may delete it; the remaining steps then just move the progress on.
    for (int i = 0; i < objects.Count(); ++i) {
        if (auto* alive = dynamic_cast<TSelectedAbleObject*>(objects.Alive(i)))
            if (!category->isDeleted())
                RemoveAdmCategory(alive, category);
        QCoreApplication::processEvents();
        Progress->setValue(i + 1);
    }
    Progress->hide();
    FillObjects();
    if (Objects->topLevelItemCount() > 0) {
        Objects->setFocus();
        Objects->clearSelection();
        // The remembered row now holds what followed the removed ones. If the end of the list was
        // removed there is no such row: with rows 3 and 4 of five unlinked, index 3 is past the
        // end and the first row is taken.
        QTreeWidgetItem* item = Objects->topLevelItem(firstIndex);
        if (!item)
            item = Objects->topLevelItem(0);
        Objects->setCurrentItem(item);
        item->setSelected(true);
    }
}

// The result and the flag are set before accept(), since closing goes through done(), which reads
// the flag.
void TfrmAdminCategoryAll::ChooseSelected() {
    UpdateActions();
    if (!ActionSelect->isVisible() || !ActionSelect->isEnabled())
        return;
    result_ = SelectedCategory();
    committed_ = true;
    accept();
}

void TfrmAdminCategoryAll::Ok() {
    if (selectMode_) {
        ChooseSelected();
        return;
    }
    committed_ = true;
    accept();
}

// QDialog brings accepting, rejecting and the window's close button here, so one question covers
// them. If the user declines to discard, the base is not called and the window stays open.
void TfrmAdminCategoryAll::done(int result) {
    if (!committed_ && editable_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

// Code 1 turns the rest of the visit into viewing: the editing commands disappear and done() no
// longer asks about changes. The next Prepare sets the mode anew.
void TfrmAdminCategoryAll::TrackedFormNotify(quint8 code) {
    if (code != 1)
        return;
    editable_ = false;
    UpdateActions();
}

// A missing or unreadable width leaves the default layout. With 640 in total and 200 stored, the
// tree gets 440; a stored width beyond the total leaves the tree 0 and not a negative size.
void TfrmAdminCategoryAll::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    bool ok = false;
    const int width = settings->ReadValue(QStringLiteral("width")).toInt(&ok);
    if (ok && width > 0) {
        // Before the first layout the splitter may have no width yet; the window's width stands in
        // for it.
        const int total = Splitter->width() > 0 ? Splitter->width() : this->width();
        Splitter->setSizes({qMax(0, total - width), width});
        // A hidden panel gets no size from the splitter. Sizing it directly lets SaveSettings
        // write the same width back if the panel is never opened during the visit.
        pnObjects->resize(width, pnObjects->height());
    }
}

void TfrmAdminCategoryAll::SaveSettings(TFormSettings* settings) {
    if (settings)
        settings->WriteIntegerValue(QStringLiteral("width"), pnObjects->width());
}

void TfrmAdminCategoryAll::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // Each opening starts in the tree, whichever list had the focus at the end of the previous
    // one.
    Tree->setFocus();
    // Over another program's window the manager only raises and activates itself.
    raise();
    activateWindow();
}

bool TfrmAdminCategoryAll::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == Tree || watched == Objects)) {
        // Focus moving to other widgets is not recorded, so the last list stays known while a
        // button or menu is in use.
        lastFocused_ = watched;
        UpdateActions();
    }
    if (watched == Tree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press outside any item with several nodes selected clears the selection.
            auto* press = static_cast<QMouseEvent*>(event);
            if (!Tree->itemAt(press->position().toPoint()) && Tree->selectedItems().size() > 1)
                Tree->clearSelection();
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<TAdmElement*> dragged;
            for (QTreeWidgetItem* item : Tree->selectedItems())
                dragged.push_back(CategoryTreeElement(item));
            // The answer of Drop is not needed: a refused move leaves the objects alone, and the
            // event is ended here either way. A target that is not a group is refused there.
            Drop(dragged, CategoryTreeElement(Tree->itemAt(drop->position().toPoint())));
            // The tree is filled anew from the objects: the view does not move items itself.
            drop->setDropAction(Qt::IgnoreAction);
            // With a move as the outcome Qt's view would remove the dragged rows after the drop,
            // rows that the refresh has just rebuilt; the ignored action set above prevents that.
            drop->accept();
            return true;
        }
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// Entry point for picking, managing and viewing. Null means no space, no lock, nothing chosen or a
// save that was refused; the caller cannot tell these apart from the answer.
TAdmElement* SelectAdminCategory(TObjectSpace* space, bool editing, bool selectMode,
                                 TClientServices::TLocateCallback locate, QWidget* owner) {
    if (!space)
        return nullptr;
    // Released when the window closes, also when it raises.
    std::unique_ptr<TResourceLock> lock;
    if (editing) {
        lock = std::make_unique<TResourceLock>(space, QString::fromLatin1(kResource));
        // Without the lock the visit ends before a window is shown; it does not fall back to
        // viewing.
        if (!lock->Granted())
            return nullptr;
    }
    TfrmAdminCategoryAll* window = ManagerWindow().Get([owner] { return new TfrmAdminCategoryAll(owner); });
    // The space goes in first, so that the tree is filled when Prepare works out the state of the
    // actions for the new mode.
    window->SetObjectSpace(space);
    window->Prepare(editing, selectMode, std::move(locate));
    return window->Execute();
}

// Asks the shared holder without handing it a way to make a window, for callers that want the
// manager just if there is one.
TfrmAdminCategoryAll* ExistingAdminCategoryWindow() {
    return ManagerWindow().Existing();
}
