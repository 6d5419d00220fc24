/*
 * Lets the user create, edit and pick suppliers, which sit in a tree of groups. The wizard is a
 * form plus a driver, put together in a wizard entry that the shared wizard runner turns into a
 * window. The picker shows the same tree, turns the selected suppliers and groups into one flat
 * list and hands it to a callback, and it can open the wizard itself to add a supplier. The
 * registration at the end connects both windows to the rest of the client, which reaches them
 * through an editor table and service slots.
 */
#include "Client/reference/suppliers/SupplierWindows.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/propdefs/TreePickerTools.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/reference/wizard/ReferenceTrees.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/PickerTools.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The rights-table row of suppliers and their groups.
constexpr int kSupplierRightsRow = 45;
// The %s takes the entered name. The text is localized with the mark still in it, and the mark is
// filled when the question is asked.
const char* const kDuplicate = "Производитель/поставщик \"%s\" уже присутствует в справочнике.\nПоказать "
                               "указанного производителя/поставщика?";

const TWizardSizeLimits kLimits{{450, 345}, {450, 330}, {450, 425}, {450, 400}};

// The leaf driver with the supplier's summary.
class TSupplierWizardDriver : public TAbsTreeLeafWizard {
public:
    using TAbsTreeLeafWizard::TAbsTreeLeafWizard;
    // Replaces the page's content on each call: clearing first keeps a second visit from doubling
    // the sections, and the refresh comes last, once the name and the properties are in. Does
    // nothing when the wizard has no summary page.
    void FillSummary() override {
        TframeSummaryPage* page = GetSummaryPage();
        if (!page)
            return;
        page->Clear();
        TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
        main->Add(LocalizeString(QStringLiteral("Наименование")), GetName());
        FillSummaryProperties();
        page->Refresh();
    }
};

// Reads the right on every call, so a caller that needs the current state has to ask again. The
// picker does so whenever it updates its actions.
bool CanChangeSuppliers() {
    return TdmAdmin::Rights().CanChange(kSupplierRightsRow);
}

} // namespace

QSize SupplierWizardMinSize(int dpi, bool inserting) {
    return kLimits.At(dpi, inserting);
}

// While inserting, steps 0 to 2 have their own topics: step 1 gives 920 + 1 = 921. Later steps, a
// negative index and every step of an edit give 924, which is also the default in the wizard
// entry.
int SupplierWizardHelpContext(bool inserting, int stepIndex) {
    if (inserting && stepIndex >= 0 && stepIndex <= 2)
        return 920 + stepIndex;
    return 924;
}

// Searches all suppliers of the space, whatever their group, for the trimmed name. A missing space
// or evaluator, or a name of blanks only, gives null, so an empty name never counts as a
// duplicate. The object in except is left out of the search, so that a supplier being edited does
// not match itself.
TSupplier* FindSupplierByName(TObjectSpace* space, const QString& name, osys::Object* except) {
    const QString trimmed = name.trimmed();
    if (!space || !space->Evaluator() || trimmed.isEmpty())
        return nullptr;
    // The owner is any object of the space: the member expression does not read it.
    osys::Object* owner = except ? except : static_cast<osys::Object*>(space->GetCurrentConfig());
    return dynamic_cast<TSupplier*>(FindChildByName(*space->Evaluator(), QStringLiteral("name"), trimmed,
                                                    owner, except, QStringLiteral("Supplier.allInstances")));
}

// ---- The wizard ----

TfrmSupplierWizard::TfrmSupplierWizard(QWidget* parent)
    : TfrmTreeLeafWizard(QStringLiteral("frmSupplierWizard"), QStringLiteral("Supplier"), false, kLimits,
                         parent) {
    SetStepCaptions(
        LocalizeString(QStringLiteral("Введите наименование и описание производителя/поставщика")),
        LocalizeString(QStringLiteral("Основные сведения")));
    Wizard->Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));
    // The supplier is looked up at the click, not here: no driver is bound yet while the form is
    // being constructed.
    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) { ShowObjectReport(Supplier()); };
    Wizard->OnGetHelpContext = [](TkxCustomWizard* w, QVariant& value) {
        value = SupplierWizardHelpContext(w->Mode() == wmInsert, w->Steps().CurrentIndex());
    };
    DuplicateQuestion = LocalizeString(QString::fromUtf8(kDuplicate));
    // Names are unique over every group, not only the parent's.
    DuplicateCheck = [this] {
        // Needs a bound driver, since the name and the object under edit come from it. The result
        // tells only whether a duplicate exists: answering no to the question still returns true.
        // The answer decides just whether the found supplier is shown and the focus goes back to
        // the name.
        TAbsTreeLeafWizard* driver = LeafDriver();
        TSupplier* found = FindSupplierByName(ObjectSpace, driver->GetName(), driver->Object());
        if (!found)
            return false;
        if (ConfirmWarningDlg(FillMarks(DuplicateQuestion, {driver->GetName()}))) {
            found->RunInform();
            edName->setFocus();
        }
        return true;
    };
}

void TfrmSupplierWizard::BindDriver(TqorWizard* driver) {
    TfrmTreeLeafWizard::BindDriver(driver);
}

// Before a driver is bound the form's root object stands in for the driver's object. Gives null
// when the object is not a supplier.
TSupplier* TfrmSupplierWizard::Supplier() const {
    return dynamic_cast<TSupplier*>(LeafDriver() ? LeafDriver()->Object() : Root);
}

// Describes the wizard in an entry and runs it; gives null without a space or its object system,
// or when the run yields no supplier. The form and the driver are made by callbacks, so nothing is
// built until the runner asks for it.
TSupplier* ShowSupplierWizard(TObjectSpace* space, TSupplier* supplier, const TNewObjectParams& params) {
    if (!space || !space->GetSystem())
        return nullptr;
    // A copy, because the parent may be filled in below while the caller's parameters are const. A
    // parent given by the caller wins; otherwise the new record takes the group the supplier
    // belongs to.
    TNewObjectParams record = params;
    if (supplier && !record.Parent)
        record.Parent = supplier->GetPartOf();
    // Goes both into the entry and, captured by value, into the driver, so the two agree on which
    // pages and checks the wizard has.
    const int flags = wfSummary | wfProperties | wfDescription | wfDuplicateCheck;
    TWizardEntry e;
    e.MakeForm = [] { return new TfrmSupplierWizard; };
    e.FormClass = &TfrmSupplierWizard::staticMetaObject;
    e.ClassName = QString::fromUtf8(TSupplier::ClassName);
    e.ObjectClass = space->GetSystem()->model().findClass(e.ClassName);
    e.Flags = flags;
    e.HelpContext = 924;
    e.InsertCaption = LocalizeString(QStringLiteral("Добавление производителя/поставщика"));
    e.InsertStepCaptions = {
        {wkProperties, LocalizeString(QStringLiteral("Добавьте свойства производителя/поставщика"))}};
    // The class is looked up again through the space handed to the callback, so the driver does
    // not depend on the local variables of this function, apart from the copied flags.
    e.MakeDriver = [flags](IWizardHostForm* form, TObjectSpace* s,
                           const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        const QString name = QString::fromUtf8(TSupplier::ClassName);
        return std::make_unique<TSupplierWizardDriver>(
            form->WizardControl(), s, p, &TfrmSupplierWizard::staticMetaObject, flags,
            s->GetSystem()->model().findClass(name), name, form->NameControl(), form->PartOfLabel());
    };
    // In add mode the supplier is not opened: null goes to the runner, and the supplier passed in
    // has only served to supply the parent. In the other modes it is the object the wizard works
    // on.
    return dynamic_cast<TSupplier*>(
        ShowObjectWizard(space, params.Settings.Mode == dmAdd ? nullptr : supplier, record, e));
}

// ---- The picker ----

std::vector<osys::Object*> CollectSuppliers(TObjectSpace* space, const std::vector<osys::Object*>& elements) {
    // Keeps the order of first appearance and drops null, deleted and repeated objects. With
    // supplier B selected first and then a group holding A and B, the result is B, A: the group
    // adds its members by name, and B is already there.
    std::vector<osys::Object*> list;
    auto add = [&list](osys::Object* o) {
        if (o && !o->isDeleted() && dynamic_cast<TSupplier*>(o) &&
            std::find(list.begin(), list.end(), o) == list.end())
            list.push_back(o);
    };
    for (osys::Object* element : elements) {
        if (dynamic_cast<TSupplier*>(element)) {
            add(element);
        } else if (dynamic_cast<TSupplierGroup*>(element) && space && space->Evaluator()) {
            // Each group is evaluated on its own: a failure in one leaves the suppliers gathered
            // so far in place, and the loop goes on with the next element.
            try {
                for (osys::Object* o :
                     space->Evaluator()
                         ->evaluate(QStringLiteral("allMembers->filterOnType(Supplier)->orderby(name)"),
                                    element)
                         .objects())
                    add(o);
            } catch (const std::exception& e) {
                // Has to be called inside the handler, because std::current_exception returns null
                // once the handler is left.
                TellLater(std::current_exception());
                qWarning("supplier picker: %s", e.what());
            }
        }
    }
    return list;
}

// The callback is moved into the member, so everything below tests onChosen_ and not the emptied
// parameter. Without a callback the picker is limited to single selection and the box for
// continued input stays hidden.
TfrmSupplierSelect::TfrmSupplierSelect(TObjectSpace* space, TSupplierChosenProc onChosen, void* data,
                                       QWidget* parent)
    : TObjectSpaceForm(parent), onChosen_(std::move(onChosen)), data_(data) {
    setObjectName(QStringLiteral("frmSupplierSelect"));
    setWindowTitle(LocalizeString(QStringLiteral("Выбор производителя/поставщика")));
    SetHelpContext(926);
    SetObjectSpace(space);
    resize(420, 480);
    ActionSelect =
        NamedWindowAction("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    ActionAddSupplier = NamedWindowAction("ActionAddSupplier", "Создать нового производителя/поставщика",
                                          QKeySequence(Qt::Key_Insert), this);
    ActionAddGroup = NamedWindowAction("ActionAddGroup", "Создать новую группу...",
                                       QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    ActionFullCollapse = NamedWindowAction("ActionFullCollapse", "Свернуть дерево", QKeySequence(), this);
    ActionInform = NamedWindowAction("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), this);

    auto* layout = new QVBoxLayout(this);
    tbSearch =
        AddPickerBars(this, layout, {ActionAddSupplier, ActionAddGroup, ActionInform, ActionFullCollapse});
    btv = AddPickerTree(this, layout,
                        {ActionSelect, ActionAddSupplier, ActionAddGroup, ActionInform, ActionFullCollapse},
                        false);
    btv->SetMultiSelect(bool(onChosen_));
    auto* buttons = new QHBoxLayout;
    cbContinuedSelect = new QCheckBox(LocalizeString(QStringLiteral("Непрерывный ввод")), this);
    cbContinuedSelect->setObjectName(QStringLiteral("cbContinuedSelect"));
    cbContinuedSelect->setVisible(bool(onChosen_));
    buttons->addWidget(cbContinuedSelect);
    buttons->addStretch();
    btnSelect = DialogButton(this, "btnSelect", "Вы&брать");
    btnHelp = DialogButton(this, "btnHelp", "&Справка");
    btnClose = DialogButton(this, "btnClose", "&Закрыть");
    for (QPushButton* b : {btnSelect, btnHelp, btnClose})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Without an evaluator the tree stays unbound and the window opens with nothing to choose. The
    // form owns the handle and the tree gets only a raw pointer to it, which the destructor has to
    // take back.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        BindGroupLeafTree(btv, system_.get(), QStringLiteral("SupplierGroup"), QStringLiteral("Supplier"));
    }
    sbSearch = AddTreeSearchBox(
        this, tbSearch, btv, [this] { return ObjectSpace; }, 28, 0);

    // The button goes through the action, so the enabled state and the handler are kept in one
    // place; Qt ignores a trigger on a disabled action.
    ConnectGuarded(btnSelect, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionAddSupplier, &QAction::triggered, this, [this] { AddSupplier(); });
    ConnectGuarded(ActionAddGroup, &QAction::triggered, this, [this] { AddGroup(); });
    ConnectGuarded(ActionFullCollapse, &QAction::triggered, btv, &TcxBoldTreeView::FullCollapse);
    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (ActionInform->isEnabled())
            ShowObjectInfo(FocusedElement());
    });
    connect(btv, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionSelect->isEnabled())
            ActionSelect->trigger();
    });
    // Connected after the tree is bound: giving a Qt view a new model also replaces its selection
    // model, and connections made to the old one would no longer fire.
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // Kept up to date on every change, because SelectedElements reads the selection from this
    // record and not from the tree.
    connect(btv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionOrder_.Update(btv); });
    UpdateActions();
}

TfrmSupplierSelect::~TfrmSupplierSelect() {
    // The members, the system handle among them, are destroyed before the QWidget base deletes its
    // child widgets. The tree therefore outlives the handle, and without this line it would be
    // left pointing at a destroyed one.
    btv->GetBoldProperties()->setRootHandle(nullptr);
}

bool TfrmSupplierSelect::Locate(osys::Object* element) {
    // The actions are updated whether or not the element was found, so the buttons match the focus
    // the tree ends up with.
    const bool found = LocateTreeElement(btv, element);
    UpdateActions();
    return found;
}

osys::Object* TfrmSupplierSelect::FocusedElement() const {
    osys::Object* o = btv->GetCurrentObject();
    // An object deleted while its node still has the focus counts as no focus, which also disables
    // the actions that need one.
    return o && !o->isDeleted() ? o : nullptr;
}

// Falls back to the focused element when nothing is recorded as selected, so choosing works with a
// mere focus. Empty only when there is neither.
std::vector<osys::Object*> TfrmSupplierSelect::SelectedElements() const {
    std::vector<osys::Object*> list = selectionOrder_.Objects();
    if (list.empty())
        if (osys::Object* focused = FocusedElement())
            list.push_back(focused);
    return list;
}

// A new supplier needs a focused element as well as the right, while a new group needs only the
// right and so can be made in an empty tree. Choosing and viewing details depend on the focus
// alone.
void TfrmSupplierSelect::UpdateActions() {
    const bool focused = FocusedElement() != nullptr;
    const bool right = CanChangeSuppliers();
    ActionSelect->setEnabled(focused);
    btnSelect->setEnabled(focused);
    ActionInform->setEnabled(focused);
    ActionAddSupplier->setEnabled(focused && right);
    ActionAddGroup->setEnabled(right);
    if (sbSearch)
        sbSearch->Controller()->UpdateActions();
}

// The callback runs while the window is still open, and it is skipped when the selection holds no
// supplier, as with an empty group. The window then closes, unless there is a callback and
// continued input is checked, in which case the user can go on choosing.
void TfrmSupplierSelect::Select() {
    if (!ActionSelect->isEnabled())
        return;
    const std::vector<osys::Object*> suppliers = CollectSuppliers(ObjectSpace, SelectedElements());
    if (!suppliers.empty() && onChosen_)
        onChosen_(data_, suppliers);
    if (!(onChosen_ && cbContinuedSelect->isChecked()))
        accept();
}

void TfrmSupplierSelect::AddSupplier() {
    if (!ActionAddSupplier->isEnabled())
        return;
    const TEditorOpener wizard = [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
        // Without an object to start from, the space comes from the overload that takes no
        // arguments.
        TObjectSpace* space = object ? FindObjectSpace(object) : FindObjectSpace();
        return ShowSupplierWizard(space, dynamic_cast<TSupplier*>(object), params);
    };
    // Committed at once: the supplier stays whatever becomes of the run that opened the picker.
    NewLeafInTree(ObjectSpace, btv, wizard, true);
    UpdateActions();
}

void TfrmSupplierSelect::AddGroup() {
    if (!ActionAddGroup->isEnabled())
        return;
    NewGroupInTree(ObjectSpace, btv, "SupplierGroup", true);
    UpdateActions();
}

// Modal: returns once the window is closed. With continued input the callback may have run several
// times by then, each time with the caller's data pointer passed through unchanged, so whatever it
// points to has to live until this call returns.
void ShowSupplierSelect(TObjectSpace* space, osys::Object* current, TSupplierChosenProc onChosen,
                        void* data) {
    if (!space)
        return;
    TfrmSupplierSelect form(space, std::move(onChosen), data);
    form.Locate(current);
    form.btv->setFocus();
    form.exec();
}

// Fills three entry points: the editor table, the picker slot of the wizards and the client
// service. An object that is not a supplier turns into null in the casts and is handled as if none
// had been given.
void RegisterSupplierWindows() {
    RegisterEditor(TEditorKind::SupplierWizard,
                   [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       TObjectSpace* space = object ? FindObjectSpace(object) : FindObjectSpace();
                       return ShowSupplierWizard(space, dynamic_cast<TSupplier*>(object), params);
                   });
    WizardSlots().ShowSupplierSelect = &ShowSupplierSelect;
    ClientServices().ShowSupplierWizard = [](TObjectSpace* space, osys::Object* supplier,
                                             const TNewObjectParams& params) -> osys::Object* {
        return ShowSupplierWizard(space, dynamic_cast<TSupplier*>(supplier), params);
    };
}
