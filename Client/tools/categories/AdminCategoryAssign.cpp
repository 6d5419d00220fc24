// The category assignment window and its entry points.
#include "Client/tools/categories/AdminCategoryAssign.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/WeakObjectList.h"
#include "Client/core/space/ResourceLock.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/ui/EditorDispatch.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The same resource name the category manager takes for editing. Here it is requested by
// CreateAdminCategoryAssignForm and held by the window for as long as the window exists.
const char* const kResource = "service.categories";

// Takes a plain osys::Object so that tree rows can be tested directly. An object of another type
// becomes null in the cast, and that null is passed on, so the answer for it is whatever
// HasAdmCategory gives for null.
bool Carries(osys::Object* object, TAdmCategory* category) {
    return HasAdmCategory(dynamic_cast<TSelectedAbleObject*>(object), category);
}

// Null answers false, because a dynamic_cast of null is null. SelectAll relies on this when it
// passes the object of a row without checking it first.
bool IsTreeGroup(const osys::Object* object) {
    return dynamic_cast<const TAbsTreeNode*>(object) != nullptr;
}

// The progress job of assigning or unassigning one category to objects, over a copy of them: an
// object deleted meanwhile is passed over, a locked one is skipped and counted.
class TCategoryAssignIndicator : public TIndicatorManager {
public:
    TCategoryAssignIndicator(const std::vector<TSelectedAbleObject*>& objects, TAdmCategory* category,
                             bool assign)
        : category_(category), assign_(assign) {
        for (TSelectedAbleObject* object : objects)
            objects_.Add(object);
    }
    QString GetCaption() override {
        return assign_ ? QStringLiteral("Назначенение категории")
                       : QStringLiteral("Удаление назначенения категории");
    }
    int GetCount() override { return objects_.Count(); }
    void ExecuteItem(int index, bool&) override {
        auto* object = dynamic_cast<TSelectedAbleObject*>(objects_.Alive(index));
        // Tested again for every item, since the objects or the category may be deleted while the
        // job runs. Leaving here does not raise Skipped, so Assign reports locked objects and not
        // vanished ones.
        if (!object || category_->isDeleted())
            return;
        if (object->GetLocked()) {
            ++Skipped;
            return;
        }
        if (assign_)
            AddAdmCategory(object, category_);
        else
            RemoveAdmCategory(object, category_);
    }
    // Locked objects passed over so far. Assign reads it once the job has run, to decide on the
    // notification and as its return value.
    int Skipped = 0;

private:
    TWeakObjectList objects_;
    // A raw pointer, unlike the objects in the weak list: the category must stay readable until
    // the job ends, because ExecuteItem asks it for isDeleted.
    TAdmCategory* category_;
    bool assign_;
};

} // namespace

TfrmAdminCategoryAssign::TfrmAdminCategoryAssign(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmAdminCategoryAssign"));
    setWindowTitle(QStringLiteral("Назначение категорий объектам"));
    ActionAssignCategory = MakeToolAction(this, "ActionAssignCategory", "Назначить категорию",
                                          QKeySequence(Qt::CTRL | Qt::Key_Insert));
    ActionUnAssignCategory = MakeToolAction(this, "ActionUnAssignCategory", "Удалить связь с категорией",
                                            QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionSelectAll = MakeToolAction(this, "ActionSelectAll", "Выбрать все элементы группы");
    ActionUnSelectAll = MakeToolAction(this, "ActionUnSelectAll", "Отменить выделение");
    ActionOnlyAssigned = MakeToolAction(this, "ActionOnlyAssigned", "Показать только назначенные");
    ActionOnlyNotAssigned = MakeToolAction(this, "ActionOnlyNotAssigned", "Показать только неназначенные");
    ActionOnlyAssigned->setCheckable(true);
    ActionOnlyNotAssigned->setCheckable(true);
    ActionInform = MakeToolAction(this, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionCollapse = MakeToolAction(this, "ActionCollapse", "Свернуть", QKeySequence(Qt::Key_F5));
    ActionExpand = MakeToolAction(this, "ActionExpand", "Развернуть", QKeySequence(Qt::CTRL | Qt::Key_F5));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // The bar is filled from the actions attached to the window so far, in their order, so an
    // action attached after this loop does not reach the toolbar.
    for (QAction* a : actions())
        bar->addAction(a);
    layout->addWidget(bar);
    auto* splitter = new QSplitter(this);
    Categories = new QTreeWidget(splitter);
    Categories->setObjectName(QStringLiteral("tvCategories"));
    Categories->setHeaderHidden(true);
    Pages = new QStackedWidget(splitter);
    Members = new QTreeWidget(Pages);
    Members->setObjectName(QStringLiteral("tvMembers"));
    Members->setHeaderHidden(true);
    Members->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List = new QTreeWidget(Pages);
    List->setObjectName(QStringLiteral("gridObjects"));
    List->setRootIsDecorated(false);
    List->setHeaderLabels({QStringLiteral("Наименование")});
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Pages->addWidget(Members);
    Pages->addWidget(List);
    layout->addWidget(splitter, 1);
    StatusSelected = new QLabel(this);
    StatusSelected->setObjectName(QStringLiteral("StatusSelected"));
    layout->addWidget(StatusSelected);
    AddOkCancelButtons(layout, this, btnOK, btnCancel);
    // The filter sits on the three trees alone, so moving the focus to a button or the toolbar
    // does not change lastFocused_, and Collapse and Expand still act on the tree used last.
    for (QTreeWidget* tree : {Categories, Members, List}) {
        tree->installEventFilter(this);
        // A row made current or selected by a click or a key reads what the objects carry: a read refused
        // puts the row back and is told after the event, never unwinding through the view's handling of it.
        GuardSelection(tree);
    }
    lastFocused_ = Categories;

    ConnectGuarded(ActionAssignCategory, &QAction::triggered, this, [this] { Assign(true); });
    ConnectGuarded(ActionUnAssignCategory, &QAction::triggered, this, [this] { Assign(false); });
    ConnectGuarded(ActionSelectAll, &QAction::triggered, this, [this] { SelectAll(true); });
    ConnectGuarded(ActionUnSelectAll, &QAction::triggered, this, [this] { SelectAll(false); });
    // The two switches exclude each other; both may be off.
    // The filter reads the catalogue: a read refused is told by the program's handler, never thrown
    // through Qt's frames of the switch, and leaves both switches as they were with the trees.
    for (QAction* self : {ActionOnlyAssigned, ActionOnlyNotAssigned}) {
        QAction* other = self == ActionOnlyAssigned ? ActionOnlyNotAssigned : ActionOnlyAssigned;
        ConnectGuarded(self, &QAction::toggled, this, [this, self, other](bool on) {
            // Remembered before anything changes, since the failure path has to put back both
            // switches. For example, with "only assigned" on, turning on "only not assigned"
            // stores true here; if Refilter throws, self goes back to off and the other switch
            // back to on.
            const bool otherWas = other->isChecked();
            try {
                if (on) {
                    // Without the blocker, unchecking the other switch would enter its own toggled
                    // handler and run Refilter a second time, nested in this one.
                    const QSignalBlocker quiet(other);
                    other->setChecked(false);
                }
                Refilter();
            } catch (...) {
                // Both switches are restored silently, otherwise setChecked would start this
                // handler again while the exception is being handled. The rethrow hands the
                // failure to the guard around the slot.
                const QSignalBlocker quietSelf(self), quietOther(other);
                self->setChecked(!on);
                other->setChecked(otherWas);
                throw;
            }
        });
    }
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* object = CurrentObject())
            ShowObjectInfo(object, &DialogSettingsInform);
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        if (QTreeWidget* tree = FocusedTree()) {
            tree->collapseAll();
            if (tree->currentItem())
                tree->scrollToItem(tree->currentItem());
        }
    });
    ConnectGuarded(ActionExpand, &QAction::triggered, this, [this] {
        if (QTreeWidget* tree = FocusedTree()) {
            tree->expandAll();
            if (tree->currentItem())
                tree->scrollToItem(tree->currentItem());
        }
    });
    // With a switch on, the objects shown depend on the current category, so they are filtered
    // again. Single mode is left out because there Refilter rebuilds the Categories tree itself,
    // which would destroy its rows inside their own change signal. With both switches off the rows
    // do not depend on the category, and updating the commands is enough.
    connect(Categories, &QTreeWidget::currentItemChanged, this, [this] {
        if (Switch() != 0 && mode_ != amSingle)
            Refilter();
        UpdateActions();
    });
    for (QTreeWidget* tree : {Members, List}) {
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &TfrmAdminCategoryAssign::UpdateActions);
        connect(tree, &QTreeWidget::currentItemChanged, this, &TfrmAdminCategoryAssign::UpdateActions);
    }
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] {
        // Must be set before accept, which ends in done: with the flag still false, done would
        // treat OK as a cancel and ask about discarding.
        confirmed_ = true;
        accept();
    });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 480);
}

// Defaulted here, where ResourceLock.h is included, so that the owned lock is destroyed with its
// complete type.
TfrmAdminCategoryAssign::~TfrmAdminCategoryAssign() = default;

// The window becomes the owner, so the lock lasts until the window is destroyed or another lock
// replaces it. A view-only window is given null.
void TfrmAdminCategoryAssign::HoldLock(std::unique_ptr<TResourceLock> lock) {
    lock_ = std::move(lock);
}

// The base class goes first because FillCategories reads ObjectSpace. Call this before SetGroup,
// SetObject or SetList: their Refilter works with the category tree filled here.
void TfrmAdminCategoryAssign::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    FillCategories();
}

void TfrmAdminCategoryAssign::SetGroup(TAbsTreeNode* group) {
    mode_ = amGroup;
    root_ = group;
    objects_.clear();
    for (TAbsTreeElement* member : group->GetAllMembers())
        objects_.push_back(member);
    Pages->setCurrentWidget(Members);
    Pages->show();
    FillMembers();
    Refilter();
}

// In single mode the object pages are hidden and the switches filter the category tree instead: it
// shows the categories this object has, or those it lacks.
void TfrmAdminCategoryAssign::SetObject(TSelectedAbleObject* object) {
    mode_ = amSingle;
    root_ = nullptr;
    objects_ = {object};
    Pages->hide();
    Refilter();
}

// A list of one is turned into single mode, so what the switches filter depends on the size: with
// one object they narrow the categories, with two or more they narrow the object rows.
void TfrmAdminCategoryAssign::SetList(const std::vector<TSelectedAbleObject*>& objects) {
    if (objects.size() == 1) {
        SetObject(objects.front());
        return;
    }
    mode_ = amList;
    root_ = nullptr;
    objects_ = objects;
    Pages->setCurrentWidget(List);
    Pages->setVisible(objects_.size() > 1);
    Refilter();
}

// While the category filter of the user's configuration is on, UpdateActions hides the editing
// commands and disables OK, even in a window opened for editing. Without a space or a
// configuration the filter counts as off.
bool TfrmAdminCategoryAssign::FilterOn() const {
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    return config && config->GetCategoriesFilterOn();
}

// 0 shows everything, 1 those that carry the category, 2 those that lack it. The filling methods
// turn this into a wanted flag and compare it with the result of the category test.
int TfrmAdminCategoryAssign::Switch() const {
    return ActionOnlyAssigned->isChecked() ? 1 : ActionOnlyNotAssigned->isChecked() ? 2 : 0;
}

// Null when the current row is a category group, since the cast fails. Callers must treat that as
// no category chosen.
TAdmCategory* TfrmAdminCategoryAssign::SelectedCategory() const {
    return dynamic_cast<TAdmCategory*>(CategoryTreeElement(Categories->currentItem()));
}

// Rebuilds the category tree and tries to keep the current category. Signals of the tree are
// blocked meanwhile, so the currentItemChanged handler does not run, and the caller has to update
// the commands itself, as Refilter does.
void TfrmAdminCategoryAssign::FillCategories() {
    osys::ObjectSpace* system = ObjectSpace ? ObjectSpace->GetSystem() : nullptr;
    // Must be read before the tree is rebuilt, because it comes from the current row, which the
    // rebuild removes.
    TAdmElement* selected = SelectedCategory();
    const QSignalBlocker block(Categories);
    if (!system) {
        Categories->clear();
        return;
    }
    // Stays empty unless one object is shown with a switch on; this is how FillCategoryTree is
    // asked for the tree without a condition on the object.
    std::function<bool(TAdmElement*)> keep;
    const int only = Switch();
    if (mode_ == amSingle && only != 0 && !objects_.empty()) {
        TSelectedAbleObject* object = objects_.front();
        const bool wanted = only == 1;
        keep = [object, wanted](TAdmElement* element) {
            if (auto* category = dynamic_cast<TAdmCategory*>(element))
                return HasAdmCategory(object, category) == wanted;
            // Anything that is not a category is taken to be a group, so the static cast depends
            // on there being just these two kinds. A group stays when at least one enabled
            // category in it matches. For example, with switch 2 and a group of A, which the
            // object has, and B, which it lacks, the group stays because of B; if B is disabled,
            // the group goes.
            auto* group = static_cast<TAdmCategoryGroup*>(element);
            for (TAdmElement* member : group->GetAllMembers())
                if (auto* category = dynamic_cast<TAdmCategory*>(member))
                    if (category->GetEnabled() && HasAdmCategory(object, category) == wanted)
                        return true;
            return false;
        };
    }
    FillCategoryTree(Categories, *system, false, keep);
    Categories->expandAll();
    // The previous category may have been filtered out, for instance right after it was assigned
    // while "only not assigned" is on. Then there is no row to return to.
    if (QTreeWidgetItem* item = selected ? CategoryTreeItem(Categories, selected) : nullptr)
        Categories->setCurrentItem(item);
}

// Collects the groups FillMembers may show while a switch is on: those with at least one material
// in the wanted state. A group holding one material with the category and one without it qualifies
// under both switches. Groups other than TMaterialGroup are not entered and so stay hidden under a
// switch. Without a category or a root the set is left empty.
void TfrmAdminCategoryAssign::ComputeGroupSet() {
    groupSet_.clear();
    TAdmCategory* category = SelectedCategory();
    if (!category || !root_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, including an exception from reading the
    // catalogue; otherwise the wait cursor would stay on the whole application.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const bool wanted = Switch() != 2;
    for (TAbsTreeElement* member : root_->GetAllMembers()) {
        auto* group = dynamic_cast<TMaterialGroup*>(member);
        if (!group)
            continue;
        for (TAbsTreeElement* leaf : group->GetAllMembers())
            if (dynamic_cast<TMaterial*>(leaf) && Carries(leaf, category) == wanted) {
                groupSet_.insert(group);
                break;
            }
    }
}

// Rebuilds the group's tree from the root down. With a switch on it reads groupSet_, which must
// have been computed for the same switch and category; Refilter sees to that order. With a switch
// on but no category there is nothing to compare with, so the tree stays empty.
void TfrmAdminCategoryAssign::FillMembers() {
    const QSignalBlocker block(Members);
    Members->clear();
    if (!root_)
        return;
    const int only = Switch();
    TAdmCategory* category = SelectedCategory();
    if (only != 0 && !category)
        return;
    const bool wanted = only == 1;
    // A std::function rather than a plain lambda, because the body calls itself by name for nested
    // groups.
    std::function<void(QTreeWidgetItem*, TAbsTreeNode*)> add = [&](QTreeWidgetItem* parent,
                                                                   TAbsTreeNode* node) {
        std::vector<TAbsTreeNode*> groups;
        std::vector<TAbsTreeElement*> leaves;
        for (TAbsTreeElement* part : node->GetParts()) {
            if (!part || part->isDeleted())
                continue;
            if (auto* group = dynamic_cast<TAbsTreeNode*>(part)) {
                if (only == 0 || groupSet_.count(group))
                    groups.push_back(group);
            } else if (only == 0 || Carries(part, category) == wanted) {
                leaves.push_back(part);
            }
        }
        // Groups and leaves are sorted separately, and groups are added first. The sort ignores
        // case and is stable, so names differing just in case keep the order of GetParts.
        std::stable_sort(groups.begin(), groups.end(), [](TAbsTreeNode* a, TAbsTreeNode* b) {
            return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0;
        });
        std::stable_sort(leaves.begin(), leaves.end(), [](TAbsTreeElement* a, TAbsTreeElement* b) {
            return a->GetDisplayValue().compare(b->GetDisplayValue(), Qt::CaseInsensitive) < 0;
        });
        for (TAbsTreeNode* group : groups) {
            QTreeWidgetItem* item = MakeObjectItem(group, group->GetName());
            parent->addChild(item);
            add(item, group);
        }
        for (TAbsTreeElement* leaf : leaves)
            parent->addChild(MakeObjectItem(leaf, leaf->GetDisplayValue()));
    };
    QTreeWidgetItem* top = MakeObjectItem(root_, root_->GetName());
    Members->addTopLevelItem(top);
    add(top, root_);
    // Has to follow addTopLevelItem: an item that is not yet in a tree ignores setExpanded.
    top->setExpanded(true);
}

void TfrmAdminCategoryAssign::FillList() {
    const QSignalBlocker block(List);
    List->clear();
    const int only = Switch();
    TAdmCategory* category = SelectedCategory();
    if (only != 0 && !category)
        return;
    for (TSelectedAbleObject* object : objects_) {
        if (!object || object->isDeleted())
            continue;
        // With switch 1 the right side is true, so rows lacking the category are skipped; with
        // switch 2 it is false, so rows carrying it are skipped. The rows that remain keep the
        // caller's order.
        if (only != 0 && Carries(object, category) != (only == 1))
            continue;
        List->addTopLevelItem(MakeObjectItem(object, object->GetDisplayValue()));
    }
}

// Rebuilds whichever tree the mode filters. ComputeGroupSet has to come before FillMembers, which
// reads its result. The filling methods block the signals of their trees, so the commands are
// updated here explicitly.
void TfrmAdminCategoryAssign::Refilter() {
    if (mode_ == amSingle) {
        FillCategories();
    } else if (mode_ == amGroup) {
        if (Switch() != 0)
            ComputeGroupSet();
        FillMembers();
    } else {
        FillList();
    }
    UpdateActions();
}

// The objects a command will act on. A single object counts as selected without any row. In group
// mode selected group rows are dropped, so selecting a folder does not stand for its contents;
// SelectAll is what picks those.
std::vector<TSelectedAbleObject*> TfrmAdminCategoryAssign::SelectedObjects() const {
    std::vector<TSelectedAbleObject*> out;
    if (mode_ == amSingle) {
        if (!objects_.empty() && objects_.front())
            out.push_back(objects_.front());
        return out;
    }
    QTreeWidget* tree = mode_ == amGroup ? Members : List;
    for (QTreeWidgetItem* item : tree->selectedItems())
        if (auto* object = dynamic_cast<TSelectedAbleObject*>(ObjectOfItem(item)))
            if (mode_ != amGroup || !IsTreeGroup(object))
                out.push_back(object);
    return out;
}

osys::Object* TfrmAdminCategoryAssign::CurrentObject() const {
    if (mode_ == amSingle)
        return objects_.empty() ? nullptr : objects_.front();
    return ObjectOfItem((mode_ == amGroup ? Members : List)->currentItem());
}

// The flat object list has nothing to collapse, so when it had the focus the category tree is
// answered, as it is outside group mode.
QTreeWidget* TfrmAdminCategoryAssign::FocusedTree() const {
    if (lastFocused_ == Members && mode_ == amGroup)
        return Members;
    return Categories;
}

void TfrmAdminCategoryAssign::UpdateActions() {
    TAdmCategory* category = SelectedCategory();
    const std::vector<TSelectedAbleObject*> selected = SelectedObjects();
    osys::Object* current = CurrentObject();
    // Counted over the selection, apart from the current row, since the two can differ. With five
    // selected objects, three carrying the category and two lacking it, both commands are enabled.
    // With exactly one lacking, assigning depends on the current row lacking it.
    int lacking = 0, carrying = 0;
    for (TSelectedAbleObject* object : selected)
        (HasAdmCategory(object, category) ? carrying : lacking)++;
    const bool editing = edit_ && !FilterOn();
    ActionAssignCategory->setVisible(editing);
    ActionAssignCategory->setEnabled(
        category && (lacking > 1 || (current && !IsTreeGroup(current) && !Carries(current, category))));
    ActionUnAssignCategory->setVisible(editing);
    ActionUnAssignCategory->setEnabled(category && (carrying > 1 || (current && Carries(current, category))));
    const bool several = mode_ == amGroup || objects_.size() > 1;
    ActionSelectAll->setVisible(editing && several);
    ActionUnSelectAll->setVisible(editing && several);
    const bool selectable = mode_ != amGroup || Members->currentItem() != nullptr;
    ActionSelectAll->setEnabled(selectable);
    ActionUnSelectAll->setEnabled(selectable);
    QTreeWidget* tree = FocusedTree();
    const bool nodes = tree && tree->topLevelItemCount() > 0;
    ActionCollapse->setEnabled(nodes);
    ActionExpand->setEnabled(nodes);
    // Follows the visibility of the assign command and not its enabled state: OK has to stay
    // usable when nothing more can be assigned, for example just after everything was.
    btnOK->setEnabled(ActionAssignCategory->isVisible());
    StatusSelected->setVisible(ActionSelectAll->isVisible() && ActionSelectAll->isEnabled());
    StatusSelected->setText(QStringLiteral("Выбрано: %1").arg(selected.size()));
}

// In list mode this covers every row. In group mode it works within the group of the current row:
// with a material current, its parent group is taken, and without a current row nothing happens.
void TfrmAdminCategoryAssign::SelectAll(bool select) {
    if (mode_ == amList) {
        select ? List->selectAll() : List->clearSelection();
        UpdateActions();
        return;
    }
    QTreeWidgetItem* node = Members->currentItem();
    if (!node)
        return;
    if (!IsTreeGroup(ObjectOfItem(node)) && node->parent())
        node = node->parent();
    // Keeps UpdateActions from running for every row that changes; it is called once at the end
    // instead.
    const QSignalBlocker block(Members);
    Members->clearSelection();
    if (select) {
        node->setExpanded(true);
        // Goes down through nested groups but selects just the leaves, in line with
        // SelectedObjects, which ignores group rows.
        std::function<void(QTreeWidgetItem*)> pick = [&](QTreeWidgetItem* item) {
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem* child = item->child(i);
                if (IsTreeGroup(ObjectOfItem(child)))
                    pick(child);
                else
                    child->setSelected(true);
            }
        };
        pick(node);
    } else {
        // The group becomes current without touching the selection and is then selected by itself.
        // As SelectedObjects leaves groups out, the status line shows 0.
        Members->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
        node->setSelected(true);
    }
    UpdateActions();
}

// Returns the number of locked objects skipped. Zero therefore does not prove that anything was
// assigned: it is also the answer when there is no category or the command is hidden or disabled.
int TfrmAdminCategoryAssign::Assign(bool assign) {
    // The check below relies on the state of the action, so that state is first brought up to date
    // with the present selection and category.
    UpdateActions();
    QAction* action = assign ? ActionAssignCategory : ActionUnAssignCategory;
    TAdmCategory* category = SelectedCategory();
    if (!category || !action->isVisible() || !action->isEnabled())
        return 0;
    std::vector<TSelectedAbleObject*> objects = SelectedObjects();
    // UpdateActions can enable the command for the current row alone, so with an empty selection
    // that row is used.
    if (objects.empty())
        if (auto* current = dynamic_cast<TSelectedAbleObject*>(CurrentObject()))
            objects.push_back(current);
    TCategoryAssignIndicator job(objects, category, assign);
    ExecuteIndicator(job);
    if (job.Skipped > 0 && ObjectSpace)
        ObjectSpace->Notify(2);
    // The objects' categories have changed, so under a switch some rows may no longer belong in
    // the view.
    Refilter();
    return job.Skipped;
}

bool TfrmAdminCategoryAssign::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        lastFocused_ = watched;
        // Inside Qt's delivery of the focus: a refused read leaves the commands as they were and is told
        // after the event.
        GuardedDisplay([this] { UpdateActions(); });
    }
    // The event is passed on, not consumed, so the trees still receive their focus normally.
    return TObjectSpaceForm::eventFilter(watched, event);
}

bool TfrmAdminCategoryAssign::Execute() {
    UpdateActions();
    // The predicate is passed as a lambda because confirmed_ is set during the run, when OK is
    // pressed; a value taken here would still show the state before it.
    return ExecInUndoBlock(*this, GetUndoManager(), [this] { return confirmed_; }) && confirmed_;
}

// Without OK, a refusal to discard returns before the base class is called, so the dialog stays
// open. A confirmed close skips the question.
void TfrmAdminCategoryAssign::done(int result) {
    if (!confirmed_ && !MayCloseDiscarding(GetUndoManager()))
        return;
    TObjectSpaceForm::done(result);
}

// The lock is requested before the window is made, so a refusal returns null with nothing to undo.
// The lock then moves into the window. The caller still has to call SetGroup, SetObject or SetList
// before Execute.
std::unique_ptr<TfrmAdminCategoryAssign> CreateAdminCategoryAssignForm(TObjectSpace* space, bool edit,
                                                                       QWidget* owner) {
    if (!space)
        return nullptr;
    std::unique_ptr<TResourceLock> lock;
    if (edit) {
        lock = std::make_unique<TResourceLock>(space, QString::fromLatin1(kResource));
        if (!lock->Granted())
            return nullptr;
    }
    auto window = std::make_unique<TfrmAdminCategoryAssign>(owner);
    window->HoldLock(std::move(lock));
    window->SetEditFlag(edit);
    window->SetObjectSpace(space);
    return window;
}

// An element that is both a tree node and a selectable object is treated as a group. False covers
// several outcomes alike: an unsuitable or null element, no space, a refused lock, and a window
// closed without OK.
bool AssignCategoriesToElement(TObjectSpace* space, osys::Object* element, bool edit, QWidget* owner) {
    auto* group = dynamic_cast<TAbsTreeNode*>(element);
    auto* object = dynamic_cast<TSelectedAbleObject*>(element);
    if (!group && !object)
        return false;
    std::unique_ptr<TfrmAdminCategoryAssign> window = CreateAdminCategoryAssignForm(space, edit, owner);
    if (!window)
        return false;
    if (group)
        window->SetGroup(group);
    else
        window->SetObject(object);
    return window->Execute();
}

bool AssignCategoriesToList(TObjectSpace* space, const std::vector<TSelectedAbleObject*>& objects, bool edit,
                            QWidget* owner) {
    // Checked before the window is created, so an empty list does not request the lock.
    if (objects.empty())
        return false;
    std::unique_ptr<TfrmAdminCategoryAssign> window = CreateAdminCategoryAssignForm(space, edit, owner);
    if (!window)
        return false;
    window->SetList(objects);
    return window->Execute();
}
