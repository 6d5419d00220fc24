/*
 * Builds and drives the wizard in which a material is added, changed or viewed. ShowMaterialWizard
 * fills an entry record with factories for the form and its driver. BindDriver then joins the two:
 * the driver calls back into the form for set-up, checksum and summary, and the form asks the
 * driver for the object, the name and the code checks. Edits to the document, the applicability
 * and the substitutes go straight into the material, and each handler re-reads it through
 * Material(), which is null once it is deleted. Next and apply both stop on a duplicate material
 * or code.
 */
#include "Client/reference/materials/MaterialWizard.h"

#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialAbility.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/reference/wizard/CommonWizardPages.h"
#include "Client/reference/wizard/TreeLeafWizardForm.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The marks are filled in order by CheckDuplicateMaterial: the name of the material found, then
// its document, which is empty text when it has none.
const char* const kDuplicate = "Материал уже присутствует в справочнике.\n  Наименование: %s\nДокумент: "
                               "%s\nПоказать указанный материал в справочнике?";
const char* const kSelfSubstitute = "Нельзя использовать в качестве заменителя заменяемый материал.";
const char* const kDeleteOne = "Удалить материал-заменитель \"%s\"?";
const char* const kDeleteMany = "Удалить выбранные материалы-заменители (%d шт.)?";
// Summary, properties, description, suppliers (and the name-list bit the driver does not use here).
constexpr int kMaterialFlags = 158;

const TWizardSizeLimits kLimits{{500, 400}, {500, 400}, {550, 465}, {550, 440}};

// False for null, for an object that is not a TSelectedAbleObject and for a deleted one, so
// callers may pass the result of FocusedSubstitute() without a test of their own.
bool Permitted(osys::Object* object) {
    auto* s = dynamic_cast<TSelectedAbleObject*>(object);
    return s && !s->isDeleted() && s->GetCategoriesPermited();
}

// The leaf driver with the material's own setup, checksum and summary.
class TMaterialWizardDriver : public TAbsTreeLeafWizard {
public:
    // The base takes the form's Wizard, edName and lbPartOf in its initializer, so the form must
    // have built its pages before the driver is made. The flags and the class are the same ones
    // ShowMaterialWizard puts into its entry record; the two places must agree.
    TMaterialWizardDriver(TfrmMaterialWizard* form, TObjectSpace* space, const TNewObjectParams& params,
                          const osys::ClassInfo* cls)
        : TAbsTreeLeafWizard(form->Wizard, space, params, &TfrmMaterialWizard::staticMetaObject,
                             kMaterialFlags, cls, QString::fromUtf8(TMaterial::ClassName), form->edName,
                             form->lbPartOf),
          form_(form) {}

    // The base goes first, then WizardSetup refills the code, the applicability and the document
    // and sets the buttons by mode, so the material's own rules have the last word.
    void UpdateButtons() override {
        TAbsTreeLeafWizard::UpdateButtons();
        form_->WizardSetup();
    }
    // The form adds its values to the checksum stream after the base has committed the pages, so
    // the code and the document are read in their committed state.
    void CommitPages() override {
        TAbsTreeLeafWizard::CommitPages();
        form_->WizardGetCheckSum();
    }
    // Replaces the base summary instead of extending it; the form calls back FillSummaryProperties
    // and FillSummarySuppliers for the common sections.
    void FillSummary() override { form_->FillSummary(); }

private:
    TfrmMaterialWizard* form_;
};

} // namespace

// A material counts as found when its name matches, it belongs to exactly this document and it is
// not the excluded one. A null document is a value like any other here: it matches materials
// without a document. Two materials named alike under different documents are therefore no
// duplicates.
TMaterial* FindMaterialByName(osys::ObjectSpace* system, osys::Object* document, osys::Object* excluded,
                              const QString& name) {
    const QString trimmed = name.trimmed();
    // A blank name is never looked up, so an unnamed material cannot be reported as a duplicate.
    if (!system || trimmed.isEmpty())
        return nullptr;
    auto* persistence = dynamic_cast<osys::persist::Persistence*>(system->persistenceHandler());
    const osys::ClassInfo* cls = system->model().findClass(QString::fromUtf8(TMaterial::ClassName));
    if (!persistence || !cls)
        return nullptr;
    TWaitCursor wait;
    osys::ObjectList found(cls);
    try {
        // Bound into the look-up, compared ignoring case as the columns are.
        found = persistence->findByMember(cls, QStringLiteral("name"), osys::Value::string(trimmed));
    } catch (const std::exception& e) {
        // A look-up the database did not answer is no "not found": it goes up as it is.
        if (IsReadFailure(e))
            throw;
        // Other failures are logged and count as "nothing found", so they do not hold the user on
        // the step.
        qWarning("material look-up: %s", e.what());
        return nullptr;
    }
    // The query selects by name alone. The document, the exclusion and the deleted state are
    // tested here on the loaded objects.
    for (osys::Object* o : found.items()) {
        auto* material = dynamic_cast<TMaterial*>(o);
        if (!material || material == excluded || material->isDeleted())
            continue;
        if (material->GetGost_Mat() != document)
            continue;
        // The name is compared once more on the object itself, trimmed and ignoring case: " Bronze
        // " and "bronze" are the same name.
        if (material->GetName().trimmed().compare(trimmed, Qt::CaseInsensitive) == 0)
            return material;
    }
    return nullptr;
}

// The step matters only while inserting: step 2 gives 724, but the same step in another mode gives
// 24. An index outside 0 to 4, such as -1 for no step, falls to 927.
int MaterialWizardHelpContext(bool inserting, int stepIndex) {
    if (!inserting)
        return 24;
    switch (stepIndex) {
    case 0:
        return 721;
    case 1:
        return 722;
    case 2:
        return 724;
    case 3:
        return 726;
    case 4:
        return 727;
    default:
        return 927;
    }
}

QSize MaterialWizardMinSize(int dpi, bool inserting) {
    return kLimits.At(dpi, inserting);
}

// ---- The form ----

TfrmMaterialWizard::TfrmMaterialWizard(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmMaterialWizard"));
    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->WizardClass = QStringLiteral("Material");
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard->StatusBar().SetVisible(true);
    Wizard->SetModeCaption(wmInsert, LocalizeString(QStringLiteral("Добавление материала")));
    Wizard->Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));
    // Needs Wizard, to which it adds the steps. The hooks below are set afterwards, so the widgets
    // they use exist before one of them can be called.
    BuildPages();

    Wizard->OnAdditionalClick = [this](TkxCustomWizard*) { WizardAdditionalClick(); };
    Wizard->OnShow = [this](TkxCustomWizard*) { WizardShow(); };
    Wizard->OnStepChange = [this](TkxCustomWizard*) { WizardStepChange(); };
    // Outside insertion the value is left as it came in, so the context given by the entry record
    // is not overwritten.
    Wizard->OnGetHelpContext = [](TkxCustomWizard* w, QVariant& value) {
        if (w->Mode() == wmInsert)
            value = MaterialWizardHelpContext(true, w->Steps().CurrentIndex());
    };
    Wizard->OnGetConstraints = [](TkxCustomWizard* w) {
        w->MinSize = MaterialWizardMinSize(LeafWizardScreenDpi(), w->Mode() == wmInsert);
    };
}

TfrmMaterialWizard::~TfrmMaterialWizard() {
    // The view lets go of the list handle while both still exist. The child objects are destroyed
    // later, by the base class, in an order this class does not set.
    tvSubstitutions->SetBoldHandle(nullptr);
}

void TfrmMaterialWizard::BuildPages() {
    // Each step has one caption for insertion and one for the other modes. The order of the calls
    // fixes the indexes: 0 main data, 1 description, 2 substitutes. WizardApply goes back to index
    // 0 and MaterialWizardHelpContext counts by index, so a step put in front would break both.
    auto addStep = [this](QWidget* panel, const char* insert, const char* other) {
        AddModeStep(Wizard, panel, insert, other);
    };
    auto label = [](const char* text, QWidget* parent) {
        return new QLabel(LocalizeString(QString::fromUtf8(text)), parent);
    };
    auto toolButton = [](const char* name, const char* text, const char* hint, QWidget* parent) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(LocalizeString(QString::fromUtf8(hint)));
        return b;
    };

    // 0: the main data.
    pnName = new QWidget(this);
    pnName->setObjectName(QStringLiteral("pnName"));
    auto* form = new QFormLayout(pnName);
    edName = new QLineEdit(pnName);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, {TMaterial::ClassName, "name"});
    lbPartOf = new QLabel(pnName);
    lbPartOf->setObjectName(QStringLiteral("lbPartOf"));
    // A group name is user text: without this, QLabel would guess the format and could render a
    // name containing tags as markup.
    lbPartOf->setTextFormat(Qt::PlainText);
    edDocum = new QLineEdit(pnName);
    edDocum->setObjectName(QStringLiteral("edDocum"));
    // The document is an object link, not text, so it is changed through the picker and the clear
    // button, never by typing.
    edDocum->setReadOnly(true);
    btnSelectDocum = toolButton("btnSelectDocum", "...", "Выбор документа", pnName);
    btnDeleteDocum = toolButton("btnDeleteDocum", "X", "Очистить", pnName);
    btnInformDocum = toolButton("btnInformDocum", "?", "Подробнее", pnName);
    auto* documRow = new QHBoxLayout;
    documRow->addWidget(edDocum, 1);
    documRow->addWidget(btnSelectDocum);
    documRow->addWidget(btnDeleteDocum);
    documRow->addWidget(btnInformDocum);
    edCode = new QLineEdit(pnName);
    edCode->setObjectName(QStringLiteral("edCode"));
    LimitToStoredText(edCode, {TMaterial::ClassName, "code"});
    btnUnlinkCode = toolButton("btnUnlinkCode", "X", "Удалить связь с кодификатором", pnName);
    btnInformCode = toolButton("btnInformCode", "?", "Подробнее", pnName);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edCode, 1);
    codeRow->addWidget(btnUnlinkCode);
    codeRow->addWidget(btnInformCode);
    cbAbility = new QCheckBox(LocalizeString(QStringLiteral("Применяемость")), pnName);
    cbAbility->setObjectName(QStringLiteral("cbAbility"));
    lbAbilityNote = label("При вводе кода материал становится применяемым", pnName);
    lbAbilityNote->setObjectName(QStringLiteral("lbAbilityNote"));
    form->addRow(label("Наименование", pnName), edName);
    form->addRow(label("Входит в группу", pnName), lbPartOf);
    form->addRow(label("Документ на материал", pnName), documRow);
    form->addRow(label("Код материала", pnName), codeRow);
    form->addRow(cbAbility);
    form->addRow(lbAbilityNote);
    addStep(pnName, "Введите основные сведения о материале", "Основные сведения");

    // 1: the description page (docked by the driver).
    pnDescription = MakeDescriptionPanel(this, pnDescriptionEditor);
    addStep(pnDescription, "Введите описание материала", "Описание");

    // 2: the substitutes.
    SubstitutionsPage = new QWidget(this);
    SubstitutionsPage->setObjectName(QStringLiteral("SubstitutionsPage"));
    auto* substitutionsLayout = new QVBoxLayout(SubstitutionsPage);
    tvSubstitutions = new TcxBoldGridTableView(SubstitutionsPage);
    tvSubstitutions->setObjectName(QStringLiteral("tvSubstitutions"));
    tvSubstitutions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSubstitutions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvSubstitutions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row is a TSubstitution link, not a material; the column reads the name through the link.
    // Code that takes a focused or selected object from this view must therefore go on through
    // GetSubstitutes().
    tvSubstitutions->AddColumn(QStringLiteral("substitutes.displayValue"),
                               LocalizeString(QStringLiteral("Наименование")));
    // Enabled once the window shows.
    tvSubstitutions->setEnabled(false);
    substitutionsLayout->addWidget(tvSubstitutions, 1);
    ActionInsertSubstitution = new QAction(LocalizeString(QStringLiteral("Добавить")), this);
    ActionInsertSubstitution->setObjectName(QStringLiteral("ActionInsertSubstitution"));
    ActionDeleteSubstitution = new QAction(LocalizeString(QStringLiteral("Удалить")), this);
    ActionDeleteSubstitution->setObjectName(QStringLiteral("ActionDeleteSubstitution"));
    ActionInformSubstitution = new QAction(LocalizeString(QStringLiteral("Подробнее")), this);
    ActionInformSubstitution->setObjectName(QStringLiteral("ActionInformSubstitution"));
    auto* buttons = new QHBoxLayout;
    btnInsertSubstitution = new QPushButton(ActionInsertSubstitution->text(), SubstitutionsPage);
    btnInsertSubstitution->setObjectName(QStringLiteral("btnInsertSubstitution"));
    btnDeleteSubstitution = new QPushButton(ActionDeleteSubstitution->text(), SubstitutionsPage);
    btnDeleteSubstitution->setObjectName(QStringLiteral("btnDeleteSubstitution"));
    btnInformSubstitution = new QPushButton(ActionInformSubstitution->text(), SubstitutionsPage);
    btnInformSubstitution->setObjectName(QStringLiteral("btnInformSubstitution"));
    buttons->addWidget(btnInsertSubstitution);
    buttons->addWidget(btnDeleteSubstitution);
    buttons->addWidget(btnInformSubstitution);
    buttons->addStretch();
    substitutionsLayout->addLayout(buttons);
    substitutionsLayout->addWidget(label("Условие замены", SubstitutionsPage));
    pnSubstitutionDescription = new QWidget(SubstitutionsPage);
    pnSubstitutionDescription->setObjectName(QStringLiteral("pnSubstitutionDescription"));
    // The layout belongs to the panel and stays empty here. BindDriver puts the description editor
    // into it when a factory for one is registered.
    new QVBoxLayout(pnSubstitutionDescription);
    substitutionsLayout->addWidget(pnSubstitutionDescription, 1);
    addStep(SubstitutionsPage, "Добавьте материалы-заменители", "Заменители");

    Wizard->ManagedControls().Add(edName);

    ConnectGuarded(btnSelectDocum, &QToolButton::clicked, this, [this] { edDocumPropertiesButtonClick(); });
    ConnectGuarded(btnDeleteDocum, &QToolButton::clicked, this, [this] { btnDeleteDocumClick(); });
    ConnectGuarded(btnInformDocum, &QToolButton::clicked, this, [this] { btnInformDocumClick(); });
    // The toggled signal also comes from setChecked in code, and the form relies on it: checking
    // the box after a code is entered, or again after a refused prohibition, writes the
    // applicability into the material through this handler.
    connect(cbAbility, &QCheckBox::toggled, this, [this] { cbAbilityPropertiesChange(); });
    // Buttons and actions share one handler: the click triggers the action, and the action's own
    // enabled state is tested before the work starts.
    ConnectGuarded(btnInsertSubstitution, &QPushButton::clicked, ActionInsertSubstitution, &QAction::trigger);
    ConnectGuarded(btnDeleteSubstitution, &QPushButton::clicked, ActionDeleteSubstitution, &QAction::trigger);
    ConnectGuarded(btnInformSubstitution, &QPushButton::clicked, ActionInformSubstitution, &QAction::trigger);
    ConnectGuarded(ActionInsertSubstitution, &QAction::triggered, this, [this] {
        if (ActionInsertSubstitution->isEnabled())
            ActionInsertSubstitutionExecute();
    });
    ConnectGuarded(ActionDeleteSubstitution, &QAction::triggered, this, [this] {
        if (ActionDeleteSubstitution->isEnabled())
            ActionDeleteSubstitutionExecute();
    });
    ConnectGuarded(ActionInformSubstitution, &QAction::triggered, this, [this] {
        if (ActionInformSubstitution->isEnabled())
            ActionInformSubstitutionExecute();
    });
    connect(tvSubstitutions, &GridTableView::focusedRecordChanged, this,
            [this](int) { tvSubstitutionsFocusedRecordChanged(); });
}

void TfrmMaterialWizard::SetRootObject(osys::Object* object) {
    // Material() falls back on root_ as long as the driver has no object of its own.
    root_ = object;
    // The handle exists only after BindDriver has found a system handle. Setting its value moves
    // the list of substitutes to this material.
    if (brhMaterial_)
        brhMaterial_->setValue(object);
    TMaterial* material = Material();
    if (material && ObjectSpace && Wizard->Mode() != wmInform) {
        // The material's node with its group and its document are claimed with it.
        osys::ObjectList claimed;
        // A material without a group or a document leaves a null here, which is skipped; with
        // neither, no claim is made at all. Inform mode claims nothing.
        for (osys::Object* o : {static_cast<osys::Object*>(material->GetPartOf()),
                                static_cast<osys::Object*>(material->GetGost_Mat())})
            if (o)
                claimed.add(o);
        if (!claimed.isEmpty())
            ObjectSpace->LockObjectList(material, claimed);
    }
    ShowDocument();
    UpdateSubstitutionButtons();
}

// Must run after the driver has set its own handlers, because the status bar hook is replaced and
// the apply hook is wrapped here. A driver of another kind leaves the wizard's hooks as they are.
void TfrmMaterialWizard::BindDriver(TqorWizard* driver) {
    driver_ = dynamic_cast<TAbsTreeLeafWizard*>(driver);
    if (!driver_)
        return;
    // This works one way: entering a code checks the box, clearing the code does not uncheck it.
    driver_->BindCodeEditor(edCode, btnUnlinkCode, btnInformCode, [this] {
        // A code makes the material applicable.
        if (!edCode->text().trimmed().isEmpty())
            cbAbility->setChecked(true);
    });
    // After the driver's own: the status line names the document too.
    Wizard->OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) { value = WizardGetStatusBar(); };
    Wizard->OnCanNext = [this](TkxCustomWizard*, QVariant& value) { value = WizardCanNext(); };
    // The driver's own apply is kept and runs after WizardApply has agreed. When WizardApply
    // refuses, the driver's apply is not called and the false value goes back to the wizard.
    TkxWizardGetValueEvent apply = Wizard->OnApply;
    Wizard->OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        value = WizardApply();
        if (value.toBool() && apply)
            apply(w, value);
    };
    if (osys::SystemHandle* system = driver_->SystemHandle()) {
        // The list handle hangs on the reference handle: its expression is evaluated from the
        // material set there and yields the links sorted by the name of the substitute.
        brhMaterial_ = new osys::ReferenceHandle(system, QString::fromUtf8(TMaterial::ClassName), this);
        blhSubstitutions_ = new osys::ListHandle(
            brhMaterial_, QStringLiteral("substitutesSubstitution->orderby(substitutes.displayValue)"),
            nullptr, this);
        tvSubstitutions->SetBoldHandle(blhSubstitutions_);
        if (const TDescriptionEditorFactory& factory = WizardSlots().DescriptionEditor) {
            SubstitutionsDescriptionRichEdit = factory(pnSubstitutionDescription, system);
            // The factory may give no editor, so every later use of this pointer is guarded.
            if (SubstitutionsDescriptionRichEdit) {
                pnSubstitutionDescription->layout()->addWidget(SubstitutionsDescriptionRichEdit->Widget());
                // The label "Условие замены" names it.
                SubstitutionsDescriptionRichEdit->ShowCaption(false);
                // The condition text is applied when the focus leaves the editor, not at each
                // keystroke.
                SubstitutionsDescriptionRichEdit->OnFocusLeft = [this] {
                    SubstitutionsDescriptionRichEditExit();
                };
            }
        }
    }
}

// The driver's object goes before root_. The result is null when there is none, when it is not a
// material or when it is deleted, so every caller has to test it.
TMaterial* TfrmMaterialWizard::Material() const {
    auto* m = dynamic_cast<TMaterial*>(driver_ && driver_->Object() ? driver_->Object() : root_);
    return m && !m->isDeleted() ? m : nullptr;
}

bool TfrmMaterialWizard::Editable() const {
    return driver_ && driver_->Editable();
}

// Fills the controls from the material and sets them by mode. It can run many times, since the
// driver calls it from each UpdateButtons, so it must not cause changes of its own.
void TfrmMaterialWizard::WizardSetup() {
    TMaterial* material = Material();
    const bool inform = Wizard->Mode() == wmInform;
    // Makes cbAbilityPropertiesChange return at once while the controls are being filled, in
    // addition to the blocked signals below.
    settingUp_ = true;
    {
        // The value found here is what WizardApply later compares with, to tell whether the user
        // changed the applicability.
        ability_ = material ? material->GetAbility() : 0;
        // Showing the code must not change the applicability.
        const QSignalBlocker c(edCode), a(cbAbility);
        edCode->setText(material ? material->GetCode() : QString());
        // The blockers stop the signals of the two controls; this puts the old value back should
        // the applicability have changed all the same while the code was shown.
        if (material && material->GetAbility() != ability_)
            material->SetAbility(ability_);
        cbAbility->setChecked(ability_ == 1);
    }
    settingUp_ = false;
    if (driver_)
        driver_->LayoutCodeButtons();
    cbAbility->setEnabled(!inform);
    if (inform) {
        // The field takes the panel's background, so that in inform mode it does not look like an
        // input.
        QPalette palette = edDocum->palette();
        palette.setColor(QPalette::Base, pnName->palette().color(QPalette::Window));
        edDocum->setPalette(palette);
    }
    // In inform mode "Добавить" and "Удалить" are hidden, so "Подробнее" takes the place of "Добавить".
    btnSelectDocum->setVisible(!inform);
    btnInsertSubstitution->setVisible(!inform);
    btnDeleteSubstitution->setVisible(!inform);
    ActionInsertSubstitution->setVisible(!inform);
    ActionDeleteSubstitution->setVisible(!inform);
    // Adding depends on the mode alone. Deleting and viewing also depend on the focused row, so
    // UpdateSubstitutionButtons decides those below.
    ActionInsertSubstitution->setEnabled(!inform);
    if (material && ObjectSpace && Wizard->Mode() == wmUpdate) {
        // What the run may change with the material.
        for (const char* expression :
             {"gost_Mat->union(substitutes)", "propValue.propDef", "propValue.context"})
            ObjectSpace->LockObjectsByOCL(material, QString::fromLatin1(expression));
    }
    for (QToolButton* b : {btnSelectDocum, btnDeleteDocum, btnInformDocum, btnUnlinkCode, btnInformCode})
        b->setToolTip(LocalizeString(b->toolTip()));
    ShowDocument();
    UpdateSubstitutionButtons();
}

void TfrmMaterialWizard::WizardShow() {
    tvSubstitutions->setEnabled(true);
    // The name editor can be disabled even outside inform mode; the focus then stays where it is.
    if (Wizard->Mode() != wmInform && edName->isEnabled())
        edName->setFocus();
}

// True means "stop here": it is returned whenever a duplicate exists, whatever the user answers.
// The name is the one now in the wizard, and the material itself is excluded, so saving it under
// its old name raises no question. A failed database read leaves as an exception.
bool TfrmMaterialWizard::CheckDuplicateMaterial() {
    TMaterial* material = Material();
    if (!material || !ObjectSpace || !driver_)
        return false;
    TMaterial* found =
        FindMaterialByName(ObjectSpace->GetSystem(), material->GetGost_Mat(), material, driver_->GetName());
    if (!found)
        return false;
    const QString question = FillMarks(LocalizeString(QString::fromUtf8(kDuplicate)),
                                       {found->GetName(), DisplayValueOrEmpty(found->GetGost_Mat())});
    // The answer decides only whether the found material is shown. One outside the user's
    // permitted categories gives an error message instead.
    if (ConfirmWarningDlg(question)) {
        if (Permitted(found))
            ShowObjectInfo(found);
        else
            ShowError(LocalizeString(QStringLiteral("[Объект недоступен]")));
    }
    return true;
}

bool TfrmMaterialWizard::WizardCanNext() {
    // A check the database could not answer goes up to the wizard's command, which says so and keeps
    // the step as the user left it.
    if (CheckDuplicateMaterial())
        return false;
    // The code is checked only after the name has passed, so the user gets one question at a time.
    return !(driver_ && driver_->CheckDuplicateCode());
}

// Repeats the checks of Next, since the name, the document or the code may have changed after the
// last one. It then asks about the applicability; true lets the driver's own apply go on.
bool TfrmMaterialWizard::WizardApply() {
    if (CheckDuplicateMaterial()) {
        // Back to the main data, where the name and the document can be corrected.
        Wizard->Steps().SetCurrentIndex(0);
        return false;
    }
    if (driver_ && driver_->CheckDuplicateCode())
        return false;
    TMaterial* material = Material();
    // Asked only when an existing material changed its applicability. From 0 to 1 the user is
    // offered to allow the instances again; from 1 to 0 the prohibition must be confirmed, or
    // nothing is applied.
    if (material && Wizard->Mode() == wmUpdate && material->GetAbility() != ability_) {
        Wizard->Steps().SetCurrentIndex(0);
        if (material->GetAbility() == 1) {
            // Offered, not required: the answer does not block.
            ConfirmReallowInstances(material);
        } else if (!ConfirmForbidInstances(material)) {
            // Checking the box also sets the material's applicability back to 1 through the
            // toggled handler, so the box and the object agree again.
            cbAbility->setChecked(true);
            return false;
        }
    }
    return true;
}

void TfrmMaterialWizard::WizardAdditionalClick() {
    if (TMaterial* material = Material())
        ShowObjectReport(material);
}

QString TfrmMaterialWizard::WizardGetStatusBar() const {
    if (!driver_)
        return {};
    const QString status = driver_->GetStatusText(QString());
    TMaterial* material = Material();
    if (material && material->GetGost_Mat())
        return FillMarks(QStringLiteral("%s %s"), {status, DisplayValueOrEmpty(material->GetGost_Mat())});
    return status;
}

void TfrmMaterialWizard::WizardGetCheckSum() {
    // The substitution links and the supplier products are not part of it.
    TDataStream& stream = Wizard->CheckSumStream;
    TMaterial* material = Material();
    // The code is taken from the editor, but the applicability from the material, because the box
    // writes its change there at once. The order of the writes is part of the checksum and must be
    // the same at each call.
    stream.WriteString(edCode->text().trimmed());
    stream.WriteInteger(material ? material->GetAbility() : 0);
    if (material && material->GetGost_Mat()) {
        const osys::ObjectIdentity identity = osys::ObjectIdentity::of(material->GetGost_Mat());
        // The document is written by identity and not by title: id 12 with serial 3 becomes
        // "12.3". Without a document nothing is written, so setting or clearing it changes the
        // stream as well.
        stream.WriteString(QStringLiteral("%1.%2").arg(identity.id).arg(identity.serial));
    }
}

void TfrmMaterialWizard::FillSummary() {
    // The page is null without a driver, so after the test below the driver is known to exist and
    // is used without another check.
    TframeSummaryPage* page = driver_ ? driver_->GetSummaryPage() : nullptr;
    if (!page)
        return;
    TMaterial* material = Material();
    // The summary can be filled more than once; without this the sections would pile up.
    page->Clear();
    TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
    main->Add(LocalizeString(QStringLiteral("Наименование")), edName->text().trimmed());
    main->Add(LocalizeString(QStringLiteral("Документ")),
              material ? DisplayValueOrEmpty(material->GetGost_Mat()) : QString());
    main->Add(LocalizeString(QStringLiteral("Код")), edCode->text().trimmed());
    main->Add(LocalizeString(QStringLiteral("Применяемость")),
              LocalizeString(cbAbility->isChecked() ? QStringLiteral("Да") : QStringLiteral("Нет")));
    TSummarySection* substitutes = page->Sections().Add(LocalizeString(QStringLiteral("Заменители")));
    if (material && ObjectSpace && ObjectSpace->Evaluator()) {
        try {
            const osys::ObjectList list =
                ObjectSpace->Evaluator()
                    ->evaluate(QStringLiteral("substitutes->orderBy(displayValue)"), material)
                    .objects();
            for (osys::Object* o : list.items())
                substitutes->Add(DisplayValueOrEmpty(o), QString());
        } catch (const std::exception& e) {
            // Failing to read the substitutes does not cost the user the rest of the summary: the
            // error is handed on to be told later and the remaining sections are still filled.
            TellLater(std::current_exception());
            qWarning("material summary: %s", e.what());
        }
    }
    // Called after the form's own sections, so the properties and suppliers follow them; one
    // refresh at the end shows the whole page.
    driver_->FillSummaryProperties();
    driver_->FillSummarySuppliers();
    page->Refresh();
}

void TfrmMaterialWizard::WizardStepChange() {
    if (Wizard->Steps().GetCurrent() && Wizard->Steps().GetCurrent()->Panel() == SubstitutionsPage) {
        tvSubstitutions->setFocus();
        // A row already focused is kept when the user comes back to this step; the first one is
        // taken only when there is none.
        if (tvSubstitutions->GetFocusedRecordIndex() < 0 && tvSubstitutions->GetRecordCount() > 0)
            tvSubstitutions->FocusRecord(0);
    } else if (driver_ && driver_->GetCurrentStepKind() == wkSuppliers) {
        if (TcxBoldGridTableView* suppliers = driver_->GetSuppliersView();
            suppliers && suppliers->GetRecordCount() > 0) {
            suppliers->setFocus();
            suppliers->FocusRecord(0);
        }
    }
    UpdateSubstitutionButtons();
}

void TfrmMaterialWizard::ShowDocument() {
    TMaterial* material = Material();
    TGOST_Mat* document = material ? material->GetGost_Mat() : nullptr;
    // The text comes from the standard behind the material's document. If either link is missing,
    // the field is shown empty.
    TGOST* gost = document ? document->GetGost() : nullptr;
    ShowFieldText(edDocum, gost ? gost->GetNameAndTitle() : QString());
    UpdateDocumButtons();
}

void TfrmMaterialWizard::UpdateDocumButtons() {
    TMaterial* material = Material();
    const bool set = material && material->GetGost_Mat();
    btnDeleteDocum->setEnabled(set && Wizard->Mode() != wmInform);
    // The document can be viewed in every mode, while clearing needs a mode other than inform and
    // choosing needs an editable driver.
    btnInformDocum->setEnabled(set);
    btnSelectDocum->setEnabled(Editable());
}

void TfrmMaterialWizard::edDocumPropertiesButtonClick() {
    TMaterial* material = Material();
    if (!material || !Editable() || !ObjectSpace)
        return;
    const osys::ClassInfo* cls =
        ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGOST_Mat::ClassName));
    // A cancelled picker gives null, and so does an object of another class; the material then
    // keeps its document.
    auto* chosen = dynamic_cast<TGOST_Mat*>(ShowDocumSelect(
        ObjectSpace, material->GetGost_Mat(), cls, LocalizeString(QStringLiteral("Выбор документа"))));
    if (chosen && chosen != material->GetGost_Mat()) {
        osys::ObjectList selection, objects;
        selection.add(chosen);
        if (TGOST_Mat* previous = material->GetGost_Mat())
            objects.add(previous);
        // Runs before the link changes: the new document goes in as the selection and the one
        // being replaced, if there is one, as the objects. The new document is then claimed
        // together with the material before it is set.
        ObjectSpace->PrepareSelection(selection, material, objects);
        ObjectSpace->LockObjectList(material, selection);
        material->SetGost_Mat(chosen);
    }
    ShowDocument();
    Wizard->UpdateStep();
}

void TfrmMaterialWizard::btnDeleteDocumClick() {
    TMaterial* material = Material();
    if (!material || !Editable() || !material->GetGost_Mat())
        return;
    osys::ObjectList selection, objects;
    objects.add(material->GetGost_Mat());
    // The same call as for a choice, with an empty selection: nothing takes the place of the old
    // document. It has to come before SetGost_Mat, while the old link can still be read.
    ObjectSpace->PrepareSelection(selection, material, objects);
    material->SetGost_Mat(nullptr);
    ShowDocument();
    btnDeleteDocum->setEnabled(false);
    btnInformDocum->setEnabled(false);
    Wizard->UpdateStep();
}

void TfrmMaterialWizard::btnInformDocumClick() {
    // The standard's wizard reads it before it shows: a read the database did not answer leaves this
    // wizard as it was.
    RunReadingCommand([this] {
        TMaterial* material = Material();
        TGOST_Mat* document = material ? material->GetGost_Mat() : nullptr;
        if (!document)
            return;
        TNewObjectParams params;
        InitNewObjectParams(params);
        params.Settings.Mode = wmInform;
        params.Parent = document->GetPartOf();
        ShowDocumWizard(ObjectSpace, document, params);
    });
}

void TfrmMaterialWizard::cbAbilityPropertiesChange() {
    TMaterial* material = Material();
    // Ignores changes made while WizardSetup fills the box, and those without an editable
    // material.
    if (settingUp_ || !material || !Editable())
        return;
    const qint32 ability = cbAbility->isChecked() ? 1 : 0;
    if (material->GetAbility() != ability)
        material->SetAbility(ability);
    Wizard->UpdateStep();
}

osys::Object* TfrmMaterialWizard::FocusedSubstitute() const {
    auto* link = dynamic_cast<TSubstitution*>(tvSubstitutions->GetFocusedObject());
    // The row holds the link; the material at its other end is returned. Null when no row is
    // focused or its link is deleted.
    return link && !link->isDeleted() ? link->GetSubstitutes() : nullptr;
}

void TfrmMaterialWizard::UpdateSubstitutionButtons() {
    osys::Object* substitute = FocusedSubstitute();
    const bool permitted = Permitted(substitute);
    const bool inform = Wizard->Mode() == wmInform;
    // A substitute outside the permitted categories can be neither removed nor viewed, and the
    // condition text of its link cannot be edited.
    ActionDeleteSubstitution->setEnabled(!inform && permitted);
    btnDeleteSubstitution->setEnabled(ActionDeleteSubstitution->isEnabled());
    ActionInformSubstitution->setEnabled(permitted);
    btnInformSubstitution->setEnabled(permitted);
    btnInsertSubstitution->setEnabled(ActionInsertSubstitution->isEnabled());
    if (SubstitutionsDescriptionRichEdit)
        SubstitutionsDescriptionRichEdit->SetEditable(!inform && permitted);
}

void TfrmMaterialWizard::ActionInsertSubstitutionExecute() {
    TMaterial* material = Material();
    if (!material || !ObjectSpace || !Editable())
        return;
    osys::Object* lastAdded = nullptr;
    bool refused = false;
    TVodudoruDelectParams record;
    // Continuous input can call this several times before SelectMaterialOrGroup returns. The
    // locals captured by reference stay valid because the picker is modal and the record lives in
    // this method.
    InitVodudoruDelectParams(record, [&](TVodudoruDelectParams& chosen) {
        TMaterialList substitutes = material->GetSubstitutes();
        for (osys::Object* o : *chosen.Result) {
            auto* m = dynamic_cast<TMaterial*>(o);
            if (!m || m->isDeleted())
                continue;
            if (m == material) {
                // Only this one is refused; the other materials chosen with it are still added.
                ShowError(LocalizeString(QString::fromUtf8(kSelfSubstitute)));
                continue;
            }
            // A material already in the list is skipped without a message, so choosing A and B
            // when A is present adds B alone.
            if (substitutes.Includes(m))
                continue;
            substitutes.Add(m);
            lastAdded = m;
            osys::ObjectList told;
            told.add(m);
            // A failed claim does not take the substitute out again. It is remembered, and one
            // notice follows after the picker closes instead of one per material.
            if (!ObjectSpace->LockObjectList(material, told))
                refused = true;
        }
    });
    record.HelpContext = 40;
    // The picker opens at the focused substitute or, when there is none, at the material's own
    // group.
    record.StartObject = FocusedSubstitute();
    if (!record.StartObject)
        record.StartObject = material->GetPartOf();
    SelectMaterialOrGroup(ObjectSpace, record);
    tvSubstitutions->RefreshData();
    // The view holds links while lastAdded is a material, so the link leading to it is searched
    // for and focused.
    if (lastAdded)
        for (TSubstitution* link : material->GetSubstitutesSubstitution())
            if (link->GetSubstitutes() == lastAdded) {
                tvSubstitutions->LocateObject(link);
                break;
            }
    if (refused)
        ObjectSpace->Notify(2);
    // Called directly too, since the focus may stay on the same record and then no signal is sure
    // to come.
    tvSubstitutionsFocusedRecordChanged();
    Wizard->UpdateStep();
}

void TfrmMaterialWizard::ActionDeleteSubstitutionExecute() {
    TMaterial* material = Material();
    if (!material || !Editable())
        return;
    osys::ObjectList selected;
    tvSubstitutions->GetSelectedObjectList(selected);
    // Without selected rows the focused one is taken; with neither there is nothing to ask.
    if (selected.isEmpty())
        if (osys::Object* focused = tvSubstitutions->GetFocusedObject())
            selected.add(focused);
    if (selected.isEmpty())
        return;
    QString question;
    // One link is asked about by name, several by number: three selected rows give "(3 шт.)".
    if (selected.count() == 1) {
        auto* link = dynamic_cast<TSubstitution*>(selected.at(0));
        question = FillMarks(LocalizeString(QString::fromUtf8(kDeleteOne)),
                             {DisplayValueOrEmpty(link ? link->GetSubstitutes() : nullptr)});
    } else {
        question =
            FillMarks(LocalizeString(QString::fromUtf8(kDeleteMany)), {QString::number(selected.count())});
    }
    if (!ConfirmDlg(question))
        return;
    {
        TWaitCursor wait;
        // A copy of the list, walked from the end, so the deletions do not disturb the loop.
        const std::vector<osys::Object*> links = selected.items();
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            auto* link = dynamic_cast<TSubstitution*>(*it);
            if (!link || link->isDeleted())
                continue;
            // The substitute is read from the link before the link is deleted. Only the link goes;
            // the material it names stays in the catalogue.
            if (TMaterial* substitute = link->GetSubstitutes()) {
                osys::ObjectList selection, objects;
                objects.add(substitute);
                ObjectSpace->PrepareSelection(selection, material, objects);
            }
            link->deleteObject();
        }
    }
    tvSubstitutions->RefreshData();
    tvSubstitutionsFocusedRecordChanged();
    Wizard->UpdateStep();
}

void TfrmMaterialWizard::ActionInformSubstitutionExecute() {
    if (osys::Object* substitute = FocusedSubstitute(); Permitted(substitute))
        ShowObjectInfo(substitute);
}

void TfrmMaterialWizard::tvSubstitutionsFocusedRecordChanged() {
    if (SubstitutionsDescriptionRichEdit) {
        osys::Object* link = tvSubstitutions->GetFocusedObject();
        if (link && link->isDeleted())
            link = nullptr;
        // The editor changes its owner only when another link gets the focus, so repeated calls
        // for the same row leave it alone. A deleted link counts as none, which moves the editor
        // off a link that has just been removed.
        if (link != descriptionOwner_) {
            descriptionOwner_ = link;
            SubstitutionsDescriptionRichEdit->SetOwnerObject(link);
        }
    }
    UpdateSubstitutionButtons();
}

void TfrmMaterialWizard::SubstitutionsDescriptionRichEditExit() {
    // The text is applied only while its link still exists and both the mode and the substitute's
    // category allow editing; otherwise leaving the editor writes nothing.
    if (SubstitutionsDescriptionRichEdit && descriptionOwner_ && !descriptionOwner_->isDeleted() &&
        Editable() && Permitted(FocusedSubstitute()))
        SubstitutionsDescriptionRichEdit->Apply();
}

// ---- The entry ----

osys::Object* ShowMaterialWizard(TObjectSpace* space, osys::Object* material,
                                 const TNewObjectParams& params) {
    if (!space || !space->GetSystem())
        return nullptr;
    const bool inserting = params.Settings.Mode == wmInsert;
    // Changing and viewing need an existing material; for insertion the argument is ignored and
    // may be null.
    if (!inserting && (!dynamic_cast<TMaterial*>(material) || material->isDeleted()))
        return nullptr;
    // The caller's parameters are const, so the missing group is filled into a copy, from the
    // material itself. On insertion the parent stays as the caller gave it.
    TNewObjectParams record = params;
    if (!inserting && !record.Parent)
        record.Parent = static_cast<TMaterial*>(material)->GetPartOf();
    const osys::ClassInfo* cls =
        space->GetSystem()->model().findClass(QString::fromUtf8(TMaterial::ClassName));
    TWizardEntry e;
    e.MakeForm = [] { return new TfrmMaterialWizard; };
    e.FormClass = &TfrmMaterialWizard::staticMetaObject;
    e.ClassName = QString::fromUtf8(TMaterial::ClassName);
    e.ObjectClass = cls;
    e.Flags = kMaterialFlags;
    e.HelpContext = 24;
    e.InsertCaption = LocalizeString(QStringLiteral("Добавление материала"));
    e.InsertStepCaptions = {
        {wkProperties, LocalizeString(QStringLiteral("Добавьте свойства материала"))},
        {wkSuppliers,
         LocalizeString(QStringLiteral("Добавьте информацию о производителях и поставщиках материала"))}};
    e.ModuleFactory = [](rc::TCustomRCManager& m) { return std::make_unique<rc::TqorRCModuleMaterial>(m); };
    // The cast to TfrmMaterialWizard is valid because MakeForm above creates exactly that form;
    // the two factories must be changed together.
    e.MakeDriver = [cls](IWizardHostForm* form, TObjectSpace* s,
                         const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        return std::make_unique<TMaterialWizardDriver>(static_cast<TfrmMaterialWizard*>(form), s, p, cls);
    };
    return ShowObjectWizard(space, inserting ? nullptr : material, record, e);
}
