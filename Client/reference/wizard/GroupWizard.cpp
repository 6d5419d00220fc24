/*
 * Runs one wizard session that creates, edits or shows a group, and answers the object the run
 * ended with. ExecuteGroupWizard completes the parameter record, builds the form, puts a driver on
 * the form's wizard and lets the driver's Start supply the object. That object goes into brhGroup,
 * from which the form's handlers read it through Group(). The handlers share TrimmedName,
 * refreshed on each edit of the name, and write to the group only while Editable() holds. The form
 * has to exist before the driver and outlive it, because the driver works on the form's wizard.
 */
#include "Client/reference/wizard/GroupWizard.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Asks about a class rather than an object, so it also works for a new group that does not exist
// yet. A null class, space or system answers false.
template <class T> bool IsClassOf(const osys::ClassInfo* cls, TObjectSpace* space) {
    return cls && space && space->GetSystem() &&
           cls->isA(space->GetSystem()->model().findClass(QString::fromUtf8(T::ClassName)));
}

// A null group answers false, since a dynamic_cast of null gives null.
bool IsDocumentGroup(osys::Object* group) {
    return dynamic_cast<TGostMatGroup*>(group) || dynamic_cast<TGostSortGroup*>(group) ||
           dynamic_cast<TGostTUGroup*>(group);
}

} // namespace

TfrmGroupWizard::TfrmGroupWizard(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmGroupWizard"));
    pnStep0 = new QWidget(this);
    pnStep0->setObjectName(QStringLiteral("pnStep0"));
    auto* layout = new QVBoxLayout(pnStep0);

    pnRootGroup = new QWidget(pnStep0);
    pnRootGroup->setObjectName(QStringLiteral("pnRootGroup"));
    auto* rootLayout = new QVBoxLayout(pnRootGroup);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    cbRootGroup = new QCheckBox(QStringLiteral("Корневая группа"), pnRootGroup);
    cbRootGroup->setObjectName(QStringLiteral("cbRootGroup"));
    cbRootGroup->setChecked(true);
    rootLayout->addWidget(cbRootGroup);
    layout->addWidget(pnRootGroup);

    pnName = new QWidget(pnStep0);
    pnName->setObjectName(QStringLiteral("pnName"));
    auto* nameLayout = new QVBoxLayout(pnName);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    lbName = new QLabel(QStringLiteral("Наименование"), pnName);
    lbName->setObjectName(QStringLiteral("lbName"));
    edName = new QLineEdit(pnName);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, {TNameAbleObject::ClassName, "name"});
    lbName->setBuddy(edName);
    nameLayout->addWidget(lbName);
    nameLayout->addWidget(edName);
    layout->addWidget(pnName);

    pnDescription = new QWidget(pnStep0);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    // The stretch of 1 gives the spare height to the description, while the root box and the name
    // keep their natural height.
    layout->addWidget(pnDescription, 1);

    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->Sizeable = true;
    // Room for the name, the description editor with its bar and the summary's two sections.
    Wizard->MinSize = QSize(520, 400);
    Wizard->SetModeCaption(wmInsert, QStringLiteral("Добавление группы"));
    Wizard->SetModeCaption(wmUpdate, QStringLiteral("Основные сведения"));
    Wizard->SetModeCaption(wmInform, QStringLiteral("Основные сведения"));
    Wizard->SetMode(wmInsert);
    Wizard->StatusBar().SetVisible(true);
    TkxWizardStep* step = Wizard->Steps().Add();
    step->SetPanel(pnStep0);
    step->SetModeCaption(wmInsert, QStringLiteral("Введите наименование и описание группы"));
    step->SetModeCaption(wmUpdate, QStringLiteral("Основные сведения"));
    step->SetModeCaption(wmInform, QStringLiteral("Основные сведения"));
    Wizard->ManagedControls().Add(edName);
    Wizard->ManagedControls().Add(cbRootGroup);
    Wizard->Additional().SetVisible(true);
    Wizard->Additional().SetCaption(QStringLiteral("Показать отчет"));
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard->WizardClass = QStringLiteral("Group");

    // The handlers the driver chains its own after (setup, show, step complete). Apply, the checksum
    // and the summary call the driver's part themselves, so ExecuteGroupWizard sets them once the
    // driver exists.
    Wizard->OnSetup = [this](TkxCustomWizard*) { WizardSetup(); };
    Wizard->OnShow = [this](TkxCustomWizard*) { WizardShow(); };
    Wizard->OnStepComplete = [this](TkxCustomWizard*, QVariant& value) { value = WizardStepComplete(); };
    // The check may itself put a question to the user, so asking whether the step can be left is
    // not a silent query.
    Wizard->OnCanNext = [this](TkxCustomWizard*, QVariant& value) { value = !IsDuplicateName(); };
    Wizard->OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) { value = WizardGetStatusBar(); };
    Wizard->OnGetHelpContext = [this](TkxCustomWizard*, QVariant& value) { WizardGetHelpContext(value); };
    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) { WizardAdditionalClick(); };

    // Connected last because both handlers call Wizard->UpdateStep, and the wizard does not exist
    // further up. The setChecked(true) above therefore runs without a listener.
    connect(edName, &QLineEdit::textChanged, this,
            [this](const QString& text) { edNamePropertiesChange(text); });
    connect(cbRootGroup, &QCheckBox::toggled, this, [this](bool) { cbRootGroupPropertiesChange(); });
}

// The handles were built on system_ and must go before it. Default member destruction would do the
// reverse, because system_ is declared last in the class and so would be destroyed first.
TfrmGroupWizard::~TfrmGroupWizard() {
    brhGroup.reset();
    brhPartOf.reset();
    system_.reset();
}

// Drops the handles of the previous space before its system handle, then builds new ones. Without
// a space or evaluator all three stay null, which is why users of brhGroup and brhPartOf test them
// first.
void TfrmGroupWizard::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    brhGroup.reset();
    brhPartOf.reset();
    system_.reset();
    osys::ocl::Evaluator* ocl = space ? space->Evaluator() : nullptr;
    if (!ocl)
        return;
    system_ = std::make_unique<osys::SystemHandle>(*ocl);
    brhGroup = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeNode"));
    brhPartOf = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeNode"));
}

osys::Object* TfrmGroupWizard::Group() const {
    return brhGroup ? brhGroup->object() : nullptr;
}

// Also false while no driver is set, so handlers that ask this first may then use Driver without a
// null test.
bool TfrmGroupWizard::Editable() const {
    return Driver && Driver->Editable();
}

void TfrmGroupWizard::WizardSetup() {
    auto* group = dynamic_cast<TAbsTreeNode*>(Group());
    LoadFieldText(edName, group ? group->GetName() : QString());
    // A group launched without a parent must be a root group. The box shows the state; it changes
    // nothing here.
    const bool hasParent = Driver && Driver->ParentObject();
    {
        // The box starts checked, so clearing it for a group with a parent would emit toggled and
        // run cbRootGroupPropertiesChange, which can write the parent. The blocker limits this to
        // a change of display.
        const QSignalBlocker block(cbRootGroup);
        cbRootGroup->setChecked(!hasParent);
    }
    // Without a parent there is nothing to switch back to, so the box stays ticked and disabled.
    cbRootGroup->setEnabled(hasParent);
    pnRootGroup->setVisible(!IsDocumentGroup(group));
}

void TfrmGroupWizard::WizardShow() {
    edName->setFocus();
}

// Keeps TrimmedName in step with the field: typing "  Steel " leaves "Steel", the value that the
// completeness test, duplicate check, apply, summary and status bar all use.
void TfrmGroupWizard::edNamePropertiesChange(const QString& text) {
    edName->setToolTip(text);
    TrimmedName = text.trimmed();
    // A new group shows in the trees by the name typed so far while the wizard is open, not as an empty
    // node that looks like data.
    auto* group = dynamic_cast<TAbsTreeNode*>(Group());
    if (Wizard->Mode() == wmInsert && Editable() && group && group->isNew() && !group->isDeleted() &&
        group->GetName() != TrimmedName)
        group->SetName(TrimmedName);
    Wizard->UpdateStep(true);
}

// Moves the group at once, in update mode too, instead of waiting for apply. Ticked means no
// parent; unticked returns the group to the parent the driver was given. An equal parent is not
// written again.
void TfrmGroupWizard::cbRootGroupPropertiesChange() {
    auto* group = dynamic_cast<TAbsTreeElement*>(Group());
    if (group && Editable()) {
        auto* parent =
            cbRootGroup->isChecked() ? nullptr : dynamic_cast<TAbsTreeNode*>(Driver->ParentObject());
        if (group->GetPartOf() != parent)
            group->SetPartOf(parent);
    }
    Wizard->UpdateStep(false);
}

// A name of spaces alone trims to empty and leaves the step incomplete.
bool TfrmGroupWizard::WizardStepComplete() const {
    return !TrimmedName.isEmpty();
}

bool TfrmGroupWizard::IsDuplicateName() {
    // An information window changes nothing, so an existing clash is no reason to stop its steps.
    if (!Driver || !Editable() || !ObjectSpace)
        return false;
    // The scope of the search follows the box: ticked searches with a null parent, unticked with
    // the object in brhPartOf. Group() is passed along because a new group already carries the
    // typed name and must not count as its own duplicate.
    const bool root = cbRootGroup->isChecked();
    osys::Object* parent = root || !brhPartOf ? nullptr : brhPartOf->object();
    // Names are stored trimmed, so the trimmed name is what another group would clash with.
    osys::Object* found = FindGroupByName(parent, ObjectSpace->GetSystem(), Driver->ObjectClass(),
                                          Driver->Domain(), TrimmedName, Group());
    if (!found)
        return false;
    const QString format =
        root ? QStringLiteral("Корневая группа \"%s\" уже присутствует в справочнике.\nПоказать указанную "
                              "группу в справочнике?")
             : QStringLiteral("Группа \"%s\" уже присутствует в выбранной группе.\nПоказать указанную группу "
                              "в справочнике?");
    // The name is put in after localization, so the lookup sees the constant text with its %s.
    // Answering yes opens the other group for information, but either answer leads to true below:
    // the clash remains until the name or the parent changes.
    if (ConfirmWarningDlg(LocalizeString(format).replace(QLatin1String("%s"), TrimmedName)))
        if (auto* other = dynamic_cast<TBusinessClassesRoot*>(found))
            other->RunInform();
    return true;
}

// The order matters: duplicate check, then the driver's pages, then the form's own fields. In
// information mode just the driver's part runs.
bool TfrmGroupWizard::WizardApply() {
    if (!Driver)
        return false;
    if (!Editable())
        return Driver->ApplyPages();
    // Checked before ApplyPages, so a refused name leaves the driver's pages unapplied.
    if (IsDuplicateName())
        return false;
    if (!Driver->ApplyPages())
        return false;
    auto* group = dynamic_cast<TAbsTreeNode*>(Group());
    if (!group)
        return true;
    // For an existing group this is where the typed name is stored; a new group normally has it
    // already from edNamePropertiesChange, and then nothing is written.
    if (group->GetName() != TrimmedName)
        group->SetName(TrimmedName);
    auto* parent = cbRootGroup->isChecked() ? nullptr : dynamic_cast<TAbsTreeNode*>(Driver->ParentObject());
    if (group->GetPartOf() != parent)
        group->SetPartOf(parent);
    // Property definition groups also need their domain, taken from the driver; groups of other
    // classes skip this.
    if (auto* propDefGroup = dynamic_cast<TPropDefGroup*>(group))
        if (auto* domain = dynamic_cast<TPropDefDomain*>(Driver->Domain()))
            propDefGroup->SetPropDefDomainNative(domain);
    return true;
}

void TfrmGroupWizard::WizardGetCheckSum() {
    if (Driver)
        Driver->CommitPages();
    auto* group = dynamic_cast<TAbsTreeNode*>(Group());
    Wizard->CheckSumStream.WriteString(group ? group->GetName() : QString());
    Wizard->CheckSumStream.WriteBoolean(cbRootGroup->isChecked());
}

void TfrmGroupWizard::WizardStepChange() {
    if (!Driver || Driver->GetCurrentStepKind() != wkSummary)
        return;
    TframeSummaryPage* page = Driver->GetSummaryPage();
    if (!page)
        return;
    // The summary is rebuilt on each entry, since the user may have gone back and changed the
    // name. Without clearing, the sections would pile up. UpdateSummary comes last, once the
    // driver has added its properties.
    page->ClearSections();
    TSummarySection* section =
        page->Sections().Add(Localizer().Translate(QStringLiteral("Основные параметры")));
    section->Add(Localizer().Translate(QStringLiteral("Наименование")), TrimmedName);
    Driver->FillSummaryProperties();
    page->UpdateSummary();
}

// Both values go through one arg call, which substitutes in a single pass, so a name containing
// "%1" is shown as typed.
QString TfrmGroupWizard::WizardGetStatusBar() const {
    return QStringLiteral("%1: %2").arg(Localizer().Translate(QStringLiteral("Группа"), objectName()),
                                        TrimmedName);
}

// Outside insert mode, and for steps past the third, value is left as the caller passed it. The
// first step depends on HasProperties: 932 with a properties step, 22 without.
void TfrmGroupWizard::WizardGetHelpContext(QVariant& value) const {
    if (Wizard->Mode() != wmInsert)
        return;
    switch (Wizard->Steps().CurrentIndex()) {
    case 0:
        value = HasProperties ? 932 : 22;
        break;
    case 1:
        value = 933;
        break;
    case 2:
        value = 934;
        break;
    default:
        break;
    }
}

void TfrmGroupWizard::WizardAdditionalClick() {
    ShowObjectReport(Group());
}

// ---- The run ---------------------------------------------------------------------------------------

osys::Object* ExecuteGroupWizard(TObjectSpace* space, osys::Object* group, const TNewObjectParams& params) {
    if (!space)
        return nullptr;
    // A copy, because the parent and the class may be filled in below while the caller's record
    // stays as it was.
    TNewObjectParams record = params;
    // In insert mode a passed group is dropped, so that Start receives null and the run is about a
    // new object.
    const bool insert = record.Settings.Mode == wmInsert;
    if (insert)
        group = nullptr;
    // A group shown without a parent in the record keeps its own: the window must neither show a
    // sub-group as a root group nor move it to the top.
    if (!insert && !record.Parent)
        if (auto* element = dynamic_cast<TAbsTreeElement*>(group))
            record.Parent = element->GetPartOf();
    // A class named in the record wins; the group's own class only fills the gap.
    if (!record.ObjectClass && group)
        record.ObjectClass = group->classInfo();

    std::unique_ptr<TfrmGroupWizard> form = std::make_unique<TfrmGroupWizard>();
    form->SetObjectSpace(space);
    if (form->brhPartOf)
        form->brhPartOf->setValue(record.Parent);

    const osys::ClassInfo* cls = record.ObjectClass;
    // These three kinds of group get the description alone, without properties or summary. A null
    // class matches none of them and so gets the full set of flags.
    const bool descriptionOnly = IsClassOf<TContextGroup>(cls, space) ||
                                 IsClassOf<TCoatingGroup>(cls, space) || IsClassOf<TPropDefGroup>(cls, space);
    const int flags = descriptionOnly ? wfDescription : (wfSummary | wfProperties | wfDescription);

    auto driver = std::make_unique<TqorWizard>(form->Wizard, space, record,
                                               &TfrmGroupWizard::staticMetaObject, flags, cls);
    form->Driver = driver.get();
    driver->SetDescriptionPanel(form->pnDescription);
    driver->SetLockModuleClass(
        [](rc::TCustomRCManager& manager) { return std::make_unique<rc::TqorRCModuleAbsTreeNode>(manager); });
    driver->SetLockMode(WizardModeToLockMode(form->Wizard->Mode()));
    // Locks are requested before Start. A new group locks just its parent, if there is one; an
    // existing group locks the parent and its own node.
    if (auto* module = dynamic_cast<rc::TqorRCModuleAbsTreeNode*>(driver->LockModule())) {
        if (record.Parent)
            rc::LockObjectForEdit(*module, record.Parent);
        if (group)
            module->LockTreeNode(group);
    }

    // The form's own apply, checksum and summary include the driver's part, in their order.
    form->Wizard->OnApply = [f = form.get()](TkxCustomWizard*, QVariant& value) { value = f->WizardApply(); };
    form->Wizard->OnGetCheckSum = [f = form.get()](TkxCustomWizard*) { f->WizardGetCheckSum(); };
    form->Wizard->OnStepChange = [f = form.get()](TkxCustomWizard*) { f->WizardStepChange(); };

    osys::Object* object = driver->Start(group);
    // Group() answers null until this point, so any handler that runs during Start must cope with
    // having no group.
    if (form->brhGroup)
        form->brhGroup->setValue(object);
    // Gives a new group its parent even if the user never touches the root box. For an existing
    // group whose parent was taken from itself above, the two are equal and nothing is written.
    if (auto* element = dynamic_cast<TAbsTreeElement*>(object); element && driver->Editable()) {
        auto* parent = dynamic_cast<TAbsTreeNode*>(record.Parent);
        if (element->GetPartOf() != parent)
            element->SetPartOf(parent);
    }

    form->HasProperties = (flags & wfProperties) != 0;
    if (form->HasProperties)
        if (TkxWizardStep* step = driver->FindStep(wkProperties))
            step->SetModeCaption(wmInsert, QStringLiteral("Добавьте свойства группы"));
    form->Wizard->HelpContext = 936;
    // The report button is offered just for groups with properties.
    form->Wizard->Additional().SetVisible(form->HasProperties);

    osys::Object* result = driver->Execute();
    // The driver was built on form->Wizard, so it is destroyed before the form that owns the
    // wizard.
    driver.reset();
    form.reset();
    return result;
}

void RegisterGroupWizard() {
    RegisterEditor(TEditorKind::GroupWizard, [](osys::Object* group, const TNewObjectParams& params) {
        // The space is found through the first object at hand: the group, else the parent, else
        // the property domain. With none of them the call without arguments is used, and a null
        // space makes ExecuteGroupWizard answer null.
        osys::Object* known = group ? group : params.Parent ? params.Parent : params.PropDefDomain;
        TObjectSpace* space = known ? FindObjectSpace(known) : FindObjectSpace();
        return ExecuteGroupWizard(space, group, params);
    });
}
