/*
 * Maintains the ordered defining sizes of a sortament: links to property definitions whose options
 * value holds the position. A grid frame shows the links through a chain of object-system handles;
 * its order commands rearrange a vector of links and write the numbers 1..n back. A picker window
 * hands chosen definitions to the frame through a callback, and an ordering window hosts the same
 * frame inside an undo block that is committed on OK and cancelled otherwise. The frame must get
 * its object space before its sortament, because the sortament is stored in a handle that
 * SetObjectSpace creates.
 */
#include "Client/reference/sortaments/SortamentPropDefs.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// The definition and the groups above it: what the object space locks or selects with it.
osys::ObjectList SelfAndGroups(TPropDef* def) {
    osys::ObjectList list;
    // Climbs from the definition through its parents, so the list starts with the definition and
    // ends with the topmost group; a null definition gives an empty list.
    for (TAbsTreeElement* e = def; e; e = e->GetPartOf())
        list.add(e);
    return list;
}

// Sort key of a link: a positive number counts as it is, zero and negative ones become the largest
// int and fall behind. Links numbered 2, 0, 1 get the keys 2, INT_MAX, 1, so the third comes first
// and the second last.
int OrderOf(const TSortamentPropDef* link) {
    const int order = link->GetOptions();
    return order > 0 ? order : std::numeric_limits<int>::max();
}

// A link without a definition counts as having an empty name, so sorting by name puts it first
// instead of dereferencing null.
QString NameOf(TPropDef* def) {
    return def ? def->GetName() : QString();
}

} // namespace

// Answers a separate vector, so callers can swap and sort it freely; the model changes when
// RenumberDefiningSizes writes the result back. Without a sortament the vector is empty.
std::vector<TSortamentPropDef*> OrderedDefiningSizes(TSortament* sortament) {
    std::vector<TSortamentPropDef*> links;
    if (!sortament)
        return links;
    for (TSortamentPropDef* link : sortament->GetSortamentPropDef())
        links.push_back(link);
    // Stable, so links with equal keys, whether repeated or without a number, stay in the order
    // the sortament lists them.
    std::stable_sort(links.begin(), links.end(), [](const TSortamentPropDef* a, const TSortamentPropDef* b) {
        return OrderOf(a) < OrderOf(b);
    });
    return links;
}

// The counter advances for skipped links too, and a link that already has its number is not
// written, so an unchanged order modifies no object. Numbers 1, 3, 3, 7 become 1, 2, 3, 4 with
// writes to the second and fourth link alone.
void RenumberDefiningSizes(const std::vector<TSortamentPropDef*>& links) {
    int order = 0;
    for (TSortamentPropDef* link : links)
        if (link->GetOptions() != ++order)
            link->SetOptions(order);
}

// ---- the frame ----

TfrmSortamentPropDef::TfrmSortamentPropDef(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSortamentPropDef"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvPropDefs = new TcxBoldGridTableView(this);
    tvPropDefs->setObjectName(QStringLiteral("tvPropDefs"));
    tvPropDefs->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvPropDefs->setSelectionMode(QAbstractItemView::SingleSelection);
    tvPropDefs->AddColumn(QStringLiteral("propDef.name"), LocalizeString(QStringLiteral("Наименование")));
    tvPropDefs->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tvPropDefs);
    connect(tvPropDefs, &GridTableView::focusedRecordChanged, this, [this](int) { emit focusChanged(); });
    // The menu is looked up at the moment of the click, so SetPopupMenu may be called after
    // construction. Without a menu the handled flag is left as it came.
    tvPropDefs->OnContextPopup = [this](const QPoint& pos, bool& handled) {
        if (popup_) {
            popup_->exec(tvPropDefs->viewport()->mapToGlobal(pos));
            handled = true;
        }
    };
}

TfrmSortamentPropDef::~TfrmSortamentPropDef() {
    // The grid is a child widget and is destroyed by the base class, after the handles this class
    // holds; detaching it here keeps it from referring to a list handle that is gone.
    tvPropDefs->SetBoldHandle(nullptr);
}

void TfrmSortamentPropDef::SetObjectSpace(TObjectSpace* space) {
    // A repeated call with the same space keeps the handles and with them the current sortament.
    // The test of system_ lets the call through while no handles have been built.
    if (space == space_ && system_)
        return;
    // Released from the consumer back to the source: the grid, the list, the references, then the
    // system handle they were built on. Another order would leave a handle pointing at a destroyed
    // one.
    tvPropDefs->SetBoldHandle(nullptr);
    links_.reset();
    deleting_.reset();
    sortament_.reset();
    system_.reset();
    space_ = space;
    // Without a space or its evaluator the frame stays without handles: Sortament() answers null
    // and the commands that start from it return early.
    if (!space || !space->Evaluator())
        return;
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    sortament_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("Sortament"));
    deleting_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("PropDef"));
    // The list hangs on the sortament handle, so putting another sortament into that handle
    // changes what the grid lists; the list handle itself is not rebuilt.
    links_ = std::make_unique<osys::ListHandle>(sortament_.get(),
                                                QStringLiteral("sortamentPropDef->orderby(options)"));
    tvPropDefs->SetBoldHandle(links_.get());
}

TObjectSpace* TfrmSortamentPropDef::ObjectSpace() const {
    return space_;
}

// A null wizard clears the pointer but leaves the object space and the handles as they are.
// DeleteDefiningSize later takes the dependents from this wizard.
void TfrmSortamentPropDef::SetOwnerWizard(TAbsTreeLeafWizard* wizard) {
    wizard_ = wizard;
    if (wizard)
        SetObjectSpace(wizard->ObjectSpace());
}

void TfrmSortamentPropDef::SetPopupMenu(QMenu* menu) {
    popup_ = menu;
}

void TfrmSortamentPropDef::SetSortament(TSortament* sortament) {
    if (sortament_)
        sortament_->setValue(sortament);
    Refresh(nullptr);
}

TSortament* TfrmSortamentPropDef::Sortament() const {
    return sortament_ ? osys::codeCast<TSortament>(sortament_->object()) : nullptr;
}

void TfrmSortamentPropDef::SetEditable(bool editable) {
    // CanDeleteDefiningSize depends on this flag, so the host is told through OnChanged and can
    // update its commands.
    editable_ = editable;
    Changed();
}

// Reloads the rows, then places the cursor: on the given link, else on the first row, and nowhere
// when the grid is empty. Commands that change the list end with this call.
void TfrmSortamentPropDef::Refresh(TSortamentPropDef* focus) {
    tvPropDefs->RefreshData();
    if (focus)
        tvPropDefs->LocateObject(focus);
    else if (tvPropDefs->GetRecordCount() > 0) {
        tvPropDefs->ClearSelection();
        tvPropDefs->FocusRecord(0);
    }
    // Sent explicitly because after a reload the same row number may stand for another link, or no
    // row may be left, and hosts enable their commands from this signal.
    emit focusChanged();
}

void TfrmSortamentPropDef::Changed() {
    if (OnChanged)
        OnChanged();
}

TSortamentPropDef* TfrmSortamentPropDef::FocusedLink() const {
    return osys::codeCast<TSortamentPropDef>(tvPropDefs->GetFocusedObject());
}

TPropDef* TfrmSortamentPropDef::FocusedPropDef() const {
    TSortamentPropDef* link = FocusedLink();
    return link ? link->GetPropDef() : nullptr;
}

bool TfrmSortamentPropDef::HasFocused() const {
    return FocusedLink() != nullptr;
}

bool TfrmSortamentPropDef::CanDeleteDefiningSize() const {
    return editable_ && HasFocused();
}

// Moving goes by the position in the ordered list, so that numbers with gaps or repeats from older data
// neither block nor mislead the commands.
bool TfrmSortamentPropDef::CanMoveUp() const {
    TSortamentPropDef* link = FocusedLink();
    if (!link)
        return false;
    const auto links = OrderedDefiningSizes(Sortament());
    return std::find(links.begin(), links.end(), link) - links.begin() > 0;
}

bool TfrmSortamentPropDef::CanMoveDown() const {
    TSortamentPropDef* link = FocusedLink();
    if (!link)
        return false;
    const auto links = OrderedDefiningSizes(Sortament());
    const auto at = std::find(links.begin(), links.end(), link);
    // The test against the end comes first, since at + 1 may not be formed from the end iterator.
    // A link that is not in the list cannot move.
    return at != links.end() && at + 1 != links.end();
}

// Sorting acts on the whole list and needs no focused row, but with fewer than two links there is
// nothing to reorder.
bool TfrmSortamentPropDef::CanSortByName() const {
    TSortament* s = Sortament();
    return s && s->GetSortamentPropDef().Count() > 1;
}

// The picker calls back into AddPropDef for each pick, so links appear while its window is still
// open if continuous entry is ticked. That is why the definition it returns is not used here.
void TfrmSortamentPropDef::AddDefiningSize(TPropDef* start) {
    if (!Sortament() || !space_)
        return;
    ShowSortamentPropDefSelect(
        space_, start, [this](TPropDef* def, void*) { AddPropDef(def); }, this);
}

// Answers true when the link was found and numbered after the addition. A sortament holds a
// definition once: a repeated one is reported to the user and changes nothing.
bool TfrmSortamentPropDef::AddPropDef(TPropDef* def) {
    TSortament* s = Sortament();
    if (!s || !def)
        return false;
    for (TSortamentPropDef* link : s->GetSortamentPropDef())
        if (link->GetPropDef() == def) {
            ShowError(LocalizeString(QStringLiteral("Определяемый размер \"%1\" уже существует."))
                          .arg(def->GetName()));
            return false;
        }
    // Asked before the first write, so a refusal leaves the existing numbers untouched.
    if (space_ && !space_->CanEditObject(s, true))
        return false;
    // The new link goes after the others; the others are numbered 1..n first, so that it never shares a
    // number with one of them.
    RenumberDefiningSizes(OrderedDefiningSizes(s));
    // Counted before the addition, so others + 1 is the next free position: with links 1, 2, 3 the
    // new link gets 4.
    const int others = s->GetSortamentPropDef().Count();
    // What is added is the definition, not a link; the link object that joins it to the sortament
    // is then searched for by its definition, because the number is stored on the link.
    s->GetPropDef().Add(def);
    TSortamentPropDef* added = nullptr;
    for (TSortamentPropDef* link : s->GetSortamentPropDef())
        if (link->GetPropDef() == def)
            added = link;
    if (added)
        added->SetOptions(others + 1);
    if (space_)
        space_->LockObjectList(s, SelfAndGroups(def));
    Refresh(added);
    Changed();
    return added != nullptr;
}

// Removes the link and leaves the definition itself in place. The user is asked first, then the
// designation pattern is checked, and only then does the model change, so both ways of stopping
// leave the list as it was.
void TfrmSortamentPropDef::DeleteDefiningSize() {
    TSortament* s = Sortament();
    TSortamentPropDef* link = FocusedLink();
    if (!s || !link || !editable_)
        return;
    TPropDef* def = link->GetPropDef();
    const QString name = NameOf(def);
    if (!ConfirmDlg(LocalizeString(QStringLiteral("Удалить определяемый размер \"%1\"?")).arg(name)))
        return;
    // The handle exists here because it is created together with the one that supplied the
    // sortament. It holds the definition during the check and the deletion, and is emptied both
    // when the deletion is refused and when it is done.
    deleting_->setValue(def);
    // A field of the designation pattern that uses the definition blocks the deletion, since the
    // field would then refer to a size the sortament no longer has. A link without a definition
    // matches no field and can be deleted.
    if (TDesignationPattern* pattern = s->GetDesignationPattern())
        for (TFieldDef* field : pattern->GetFieldDef())
            if (def && field->GetPropDef() == def) {
                deleting_->setValue(nullptr);
                ShowWarning(QStringLiteral("\"%1\"\n").arg(name) + QLatin1Char('\n') +
                            LocalizeString(QStringLiteral(
                                "Шаблон обозначения имеет поля данного типа!\nУдаление невозможно")));
                return;
            }
    // The dependents come from the owner wizard, so this step is left out when the frame works
    // without one. It runs while the link still exists.
    if (space_ && wizard_ && def) {
        osys::ObjectList selection = SelfAndGroups(def);
        space_->PrepareSelection(wizard_->Dependents(), s, selection);
    }
    s->space().deleteObject(link);
    deleting_->setValue(nullptr);
    // Closes the gap: after deleting the second of 1, 2, 3 the former third link is renumbered to
    // 2.
    RenumberDefiningSizes(OrderedDefiningSizes(s));
    Refresh(nullptr);
    Changed();
}

void TfrmSortamentPropDef::ShowDefiningSizeInfo() {
    if (TPropDef* def = FocusedPropDef())
        ShowObjectInfo(def);
}

void TfrmSortamentPropDef::MoveDefiningSizeUp() {
    TSortamentPropDef* link = FocusedLink();
    if (!CanMoveUp())
        return;
    auto links = OrderedDefiningSizes(Sortament());
    const auto at = std::find(links.begin(), links.end(), link);
    // Swaps the two neighbours in the vector; the model follows in the renumbering. With A, B, C
    // numbered 1, 2, 3, moving C up gives A 1, C 2, B 3. CanMoveUp has ruled out the first
    // position, so at - 1 exists.
    std::iter_swap(at, at - 1);
    RenumberDefiningSizes(links);
    Refresh(link);
    Changed();
}

void TfrmSortamentPropDef::MoveDefiningSizeDown() {
    TSortamentPropDef* link = FocusedLink();
    if (!CanMoveDown())
        return;
    auto links = OrderedDefiningSizes(Sortament());
    const auto at = std::find(links.begin(), links.end(), link);
    // CanMoveDown has made sure that the link is in the list and not the last, so both iterators
    // can be dereferenced.
    std::iter_swap(at, at + 1);
    RenumberDefiningSizes(links);
    // The cursor follows the moved link, so repeating the command carries the same link further
    // down.
    Refresh(link);
    Changed();
}

void TfrmSortamentPropDef::SortDefiningSizesByName() {
    if (!CanSortByName())
        return;
    // Remembered because sorting changes the row of the focused link. With nothing focused,
    // Refresh goes to the first row.
    TSortamentPropDef* focus = FocusedLink();
    auto links = OrderedDefiningSizes(Sortament());
    // Starts from the present order and is stable, so links whose names differ at most in case
    // keep their relative places.
    std::stable_sort(links.begin(), links.end(), [](TSortamentPropDef* a, TSortamentPropDef* b) {
        return NameOf(a->GetPropDef()).compare(NameOf(b->GetPropDef()), Qt::CaseInsensitive) < 0;
    });
    RenumberDefiningSizes(links);
    Refresh(focus);
    Changed();
}

// ---- the select window ----

namespace {

bool ByName(TAbsTreeElement* a, TAbsTreeElement* b) {
    return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0;
}

TPropDefDomain* SortamentDomain(TObjectSpace* space) {
    return space ? space->GetPropDefDomain(1) : nullptr;
}

// Groups and definitions reach their domain through their own classes, hence the two casts. An
// element of another class, or one without a domain, answers false.
bool InSortamentDomain(osys::Object* element) {
    TPropDefDomain* domain = nullptr;
    if (auto* group = osys::codeCast<TPropDefGroup>(element))
        domain = group->GetPropDefDomain();
    else if (auto* def = osys::codeCast<TPropDef>(element))
        domain = def->GetPropDefDomain();
    return domain && domain->GetIsSortament();
}

} // namespace

TfrmSortamentPropDefSelect::TfrmSortamentPropDefSelect(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSortamentPropDefSelect"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор определяемых размеров")));
    SetHelpContext(705);
    SetObjectSpace(space);
    resize(640, 480);

    ActionSelect =
        NamedWindowAction("ActionSelect", "Вы&брать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionCollapse = NamedWindowAction("ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5), this);
    ActionNewPropDef = NamedWindowAction("ActionNewPropDef", "Создать новый определяемый размер...",
                                         QKeySequence(Qt::Key_Insert), this);
    ActionNewGroup = NamedWindowAction("ActionNewGroup", "Создать новую группу...",
                                       QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionInfo = NamedWindowAction("ActionInfo", "Подробнее...", QKeySequence(Qt::Key_F3), this);
    ActionFindFirst =
        NamedWindowAction("ActionFindFirst", "Найти", QKeySequence(Qt::CTRL | Qt::Key_Home), this);
    ActionFindPrior =
        NamedWindowAction("ActionFindPrior", "Найти", QKeySequence(Qt::CTRL | Qt::Key_Up), this);
    ActionFindNext =
        NamedWindowAction("ActionFindNext", "Найти", QKeySequence(Qt::CTRL | Qt::Key_Down), this);
    ActionFindLast = NamedWindowAction("ActionFindLast", "Найти", QKeySequence(Qt::CTRL | Qt::Key_End), this);

    auto* layout = new QVBoxLayout(this);
    // The search commands stand on the bar of the text they search for.
    QToolBar* findBar = AddPickerBars(
        this, layout, {ActionSelect, ActionNewPropDef, ActionNewGroup, ActionInfo, ActionCollapse});
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    findBar->addWidget(new QLabel(LocalizeString(QStringLiteral("Найти")), this));
    findBar->addWidget(edFind);
    findBar->addActions({ActionFindFirst, ActionFindPrior, ActionFindNext, ActionFindLast});
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tvPropDefs"));
    tree->setHeaderHidden(true);
    layout->addWidget(tree, 1);
    cbContinue = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    // Stays hidden until SetCallback is given a callback: without one a pick closes the window, so
    // continuous entry would have no effect.
    cbContinue->setVisible(false);
    layout->addWidget(cbContinue);
    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(LocalizeString(QStringLiteral("Закрыть")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Goes through the action instead of calling Select, so a double click on a group, for which
    // the action is disabled, only has the tree's own effect.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionCollapse, &QAction::triggered, tree, &QTreeWidget::collapseAll);
    ConnectGuarded(ActionNewPropDef, &QAction::triggered, this, [this] { NewPropDef(); });
    ConnectGuarded(ActionNewGroup, &QAction::triggered, this, [this] { NewGroup(); });
    ConnectGuarded(ActionInfo, &QAction::triggered, this, [this] { Info(); });
    // The numbers are the step codes Find switches on: 0 goes to the first hit, -1 to the
    // previous, 1 to the next and 2 to the last.
    ConnectGuarded(ActionFindFirst, &QAction::triggered, this, [this] { Find(edFind->text(), 0); });
    ConnectGuarded(ActionFindPrior, &QAction::triggered, this, [this] { Find(edFind->text(), -1); });
    ConnectGuarded(ActionFindNext, &QAction::triggered, this, [this] { Find(edFind->text(), 1); });
    ConnectGuarded(ActionFindLast, &QAction::triggered, this, [this] { Find(edFind->text(), 2); });
    // Must come after the actions, the tree and the object space are set up: filling reads the
    // domain from the space and ends by enabling and disabling the actions.
    FillTree();
}

TfrmSortamentPropDefSelect::~TfrmSortamentPropDefSelect() = default;

void TfrmSortamentPropDefSelect::SetCallback(TSortamentPropDefSelectCallback callback, void* data) {
    callback_ = std::move(callback);
    data_ = data;
    cbContinue->setVisible(bool(callback_));
}

// Adds the parts of the element below its item, depth first. An element that is not a tree node
// has no parts and ends the recursion.
void TfrmSortamentPropDefSelect::AddChildren(QTreeWidgetItem* parent, osys::Object* element) {
    auto* node = osys::codeCast<TAbsTreeNode>(element);
    if (!node)
        return;
    // Collected and sorted separately so that at each level the groups stand above the
    // definitions. Parts of other classes are not shown.
    std::vector<TAbsTreeElement*> groups, defs;
    for (TAbsTreeElement* part : node->GetParts()) {
        if (osys::codeCast<TPropDefGroup>(part))
            groups.push_back(part);
        else if (osys::codeCast<TPropDef>(part))
            defs.push_back(part);
    }
    std::stable_sort(groups.begin(), groups.end(), ByName);
    std::stable_sort(defs.begin(), defs.end(), ByName);
    for (auto* list : {&groups, &defs})
        for (TAbsTreeElement* e : *list) {
            AddChildren(AddObjectItem(tree, parent, e, e->GetName()), e);
        }
}

void TfrmSortamentPropDefSelect::FillTree() {
    tree->clear();
    // The hits point at objects found in the previous tree. Emptying them makes the next Find
    // search again even for the same text, so a newly created element can be found.
    hits_.clear();
    hit_ = -1;
    TPropDefDomain* domain = SortamentDomain(ObjectSpace);
    if (!domain)
        return;
    std::vector<TAbsTreeElement*> tops;
    // Only groups without a parent start a branch here. Nested groups are reached through
    // AddChildren, and taking them here as well would show them twice.
    for (TPropDefGroup* group : domain->GetPropDefGroup())
        if (!group->GetPartOf())
            tops.push_back(group);
    std::stable_sort(tops.begin(), tops.end(), ByName);
    for (TAbsTreeElement* group : tops) {
        AddChildren(AddObjectItem(tree, nullptr, group, group->GetName()), group);
    }
    UpdateActions();
}

bool TfrmSortamentPropDefSelect::Locate(osys::Object* element) {
    return FocusObjectItem(tree, element);
}

osys::Object* TfrmSortamentPropDefSelect::FocusedElement() const {
    return ItemObject(tree->currentItem());
}

void TfrmSortamentPropDefSelect::UpdateActions() {
    osys::Object* focused = FocusedElement();
    ActionSelect->setEnabled(osys::codeCast<TPropDef>(focused) != nullptr);
    // A new definition is placed relative to the focused element, so one is needed, and the
    // command also depends on the wizard having been registered with the client services.
    ActionNewPropDef->setEnabled(focused && bool(ClientServices().ShowPropDefWizard));
    ActionInfo->setEnabled(focused != nullptr);
    ActionNewGroup->setEnabled(true);
}

// The callback runs before the window closes. With continuous entry it receives each pick, while
// `chosen` keeps just the latest one.
void TfrmSortamentPropDefSelect::Select() {
    auto* def = osys::codeCast<TPropDef>(FocusedElement());
    if (!def)
        return;
    if (callback_)
        callback_(def, data_);
    chosen = def;
    // In continuous entry the window stays open and the keyboard goes back to the tree for the
    // next pick. Without a callback the check box is ignored.
    if (callback_ && cbContinue->isChecked())
        tree->setFocus();
    else
        accept();
}

namespace {

// The group a new element goes into: the focused group, or the focused definition's.
TPropDefGroup* TargetGroup(osys::Object* focused) {
    if (auto* group = osys::codeCast<TPropDefGroup>(focused))
        return group;
    if (auto* def = osys::codeCast<TPropDef>(focused))
        return osys::codeCast<TPropDefGroup>(def->GetPartOf());
    return nullptr;
}

} // namespace

void TfrmSortamentPropDefSelect::NewPropDef() {
    const auto& show = ClientServices().ShowPropDefWizard;
    TPropDefGroup* group = TargetGroup(FocusedElement());
    // Unlike a new group, which may be created without a parent, a definition is not started here
    // unless a group can be found for it.
    if (!show || !group || !ObjectSpace)
        return;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings.Mode = dmAdd;
    params.ObjectClass = ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TPropDef::ClassName));
    params.Parent = group;
    params.Flag = true;  // into the base undo block
    params.Flag2 = true; // unlocked afterwards
    // Defining sizes are numbers, enumerations or texts.
    TPropDef* def = show(ObjectSpace, params, nullptr, {3, 4, 5});
    if (!def)
        return;
    // Refilling puts the new element at its sorted place but discards the old items, so the cursor
    // has to be set again by looking the object up.
    FillTree();
    Locate(def);
}

void TfrmSortamentPropDefSelect::NewGroup() {
    TPropDefDomain* domain = SortamentDomain(ObjectSpace);
    if (!domain)
        return;
    TNewObjectParams params;
    InitNewObjectParams(params);
    params.Settings.Mode = dmAdd;
    params.ObjectClass =
        ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TPropDefGroup::ClassName));
    // With nothing focused the parent is null, and the domain passed beside it is then what tells
    // where the group belongs.
    params.Parent = TargetGroup(FocusedElement());
    params.PropDefDomain = domain;
    osys::Object* group = ExecuteGroupWizard(ObjectSpace, nullptr, params);
    if (!group)
        return;
    FillTree();
    Locate(group);
}

void TfrmSortamentPropDefSelect::Info() {
    if (osys::Object* focused = FocusedElement())
        ShowObjectInfo(focused);
}

// Walks the tree from top to bottom, so the hits follow the order the user sees. A name matches
// when it contains the trimmed text in any case; blank text matches nothing.
std::vector<osys::Object*> TfrmSortamentPropDefSelect::Hits(const QString& text) const {
    std::vector<osys::Object*> hits;
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return hits;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        osys::Object* element = ItemObject(*it);
        auto* named = dynamic_cast<TAbsTreeElement*>(element);
        if (named && InSortamentDomain(element) && named->GetName().contains(wanted, Qt::CaseInsensitive))
            hits.push_back(element);
    }
    return hits;
}

bool TfrmSortamentPropDefSelect::Find(const QString& text, int step) {
    // A new text starts a new search with the position before the first hit. An empty result is
    // not kept, so the same text is searched again on the next call.
    if (text != hitText_ || hits_.empty()) {
        hits_ = Hits(text);
        hitText_ = text;
        hit_ = -1;
    }
    if (hits_.empty())
        return false;
    const int last = int(hits_.size()) - 1;
    // Steps stop at the ends and do not wrap. With three hits, repeated "next" from the start
    // gives 0, 1, 2, 2, and "previous" from 2 gives 1, 0, 0. The position counts from the last hit
    // visited, not from the item the user has since selected.
    switch (step) {
    case 0:
        hit_ = 0;
        break;
    case 2:
        hit_ = last;
        break;
    case -1:
        hit_ = hit_ <= 0 ? 0 : hit_ - 1;
        break;
    default:
        hit_ = hit_ < 0 ? 0 : std::min(hit_ + 1, last);
        break;
    }
    return Locate(hits_[size_t(hit_)]);
}

TPropDef* ShowSortamentPropDefSelect(TObjectSpace* space, TPropDef* focus,
                                     const TSortamentPropDefSelectCallback& callback, void* data) {
    if (!space)
        return nullptr;
    TfrmSortamentPropDefSelect form(space);
    form.SetCallback(callback, data);
    if (focus)
        form.Locate(focus);
    form.tree->setFocus();
    form.exec();
    // Null when nothing was picked. After continuous entry it is the last pick even though the
    // window was left with the close button, because rejecting does not clear it.
    return form.chosen;
}

// ---- the ordering window ----

TfrmSortamentDefSizesOrdering::TfrmSortamentDefSizesOrdering(TObjectSpace* space, QWidget* parent)
    : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSortamentDefSizesOrdering"));
    setWindowTitle(LocalizeString(QStringLiteral("Сортировка определяемых размеров")));
    SetHelpContext(812);
    SetObjectSpace(space);
    resize(380, 360);
    ActionSortByName =
        NamedWindowAction("ActionSortByName", "По алфавиту", QKeySequence(Qt::ALT | Qt::Key_A), this);
    ActionMoveUp =
        NamedWindowAction("ActionMoveUp", "На позицию вверх", QKeySequence(Qt::CTRL | Qt::Key_Up), this);
    ActionMoveDown =
        NamedWindowAction("ActionMoveDown", "На позицию вниз", QKeySequence(Qt::CTRL | Qt::Key_Down), this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barOrdering"));
    bar->addAction(ActionSortByName);
    bar->addAction(ActionMoveUp);
    bar->addAction(ActionMoveDown);
    layout->addWidget(bar);
    frame = new TfrmSortamentPropDef(this);
    frame->SetObjectSpace(space);
    layout->addWidget(frame, 1);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(LocalizeString(QStringLiteral("О&тмена")), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The actions call the frame directly, and its methods test their own preconditions again, so
    // the enabled state of an action is a hint to the user and not the sole guard.
    ConnectGuarded(ActionSortByName, &QAction::triggered, frame,
                   &TfrmSortamentPropDef::SortDefiningSizesByName);
    ConnectGuarded(ActionMoveUp, &QAction::triggered, frame, &TfrmSortamentPropDef::MoveDefiningSizeUp);
    ConnectGuarded(ActionMoveDown, &QAction::triggered, frame, &TfrmSortamentPropDef::MoveDefiningSizeDown);
    // Both signals are needed: moving the cursor changes which directions are possible, and a
    // reported change can alter the order under an unmoved cursor.
    connect(frame, &TfrmSortamentPropDef::focusChanged, this, [this] { UpdateActions(); });
    frame->OnChanged = [this] { UpdateActions(); };
    UpdateActions();
}

void TfrmSortamentDefSizesOrdering::UpdateActions() {
    ActionSortByName->setEnabled(frame->CanSortByName());
    ActionMoveUp->setEnabled(frame->CanMoveUp());
    ActionMoveDown->setEnabled(frame->CanMoveDown());
}

void TfrmSortamentDefSizesOrdering::reject() {
    // Leaving without OK undoes the new order; the user may keep the window instead.
    TUndoManager* undo = GetUndoManager();
    // Returning without the base call keeps the window open. The order is not restored here: the
    // rejected result makes ShowSortamentDefSizesOrdering cancel the undo block.
    if (undo && undo->InChanges() && !undo->ConfirmDiscard(cdNewestBlock))
        return;
    TObjectSpaceForm::reject();
}

bool ShowSortamentDefSizesOrdering(TObjectSpace* space, TSortament* sortament) {
    if (!space || !sortament)
        return false;
    // Locking comes before the undo block is opened, so a refusal needs no clean-up. Any result
    // other than 0 or 15 ends with a notice and false.
    const int access = space->LockObject(sortament, 4, true);
    if (access != 0 && access != 15) {
        space->Notify(1);
        return false;
    }
    TUndoManager* undo = space->UndoManager();
    // Leaving with changes asks whether to drop them: that needs an explorer of the changes.
    if (!undo->Explorer())
        undo->SetExplorer(std::make_unique<TDefaultDirtyObjectsExplorer>(undo));
    // From here on the block has to be closed on each way out: committed after OK, cancelled after
    // a rejected window or an exception.
    undo->BeginChanges();
    bool committed = false;
    try {
        TfrmSortamentDefSizesOrdering form(space);
        form.frame->SetEditable(true);
        // Works because the window's constructor has already given the frame its object space and
        // so its handles.
        form.frame->SetSortament(sortament);
        form.UpdateActions();
        if (form.exec() == QDialog::Accepted) {
            undo->CommitChanges();
            committed = true;
        } else {
            undo->CancelChanges();
        }
    } catch (...) {
        // The exception may come from closing the block itself, so the block is cancelled only if
        // it is still open and not committed; the caller then receives the same exception.
        if (!committed && undo->InChanges())
            undo->CancelChanges();
        throw;
    }
    return committed;
}
