/*
 * Runs the wizard that creates, edits or shows a property definition, and holds the rules that go
 * with it: which types are allowed, how a code is derived and how field units follow the measured
 * entity. ShowPropDefWizard works out the forbidden types and hands the wizard host the means to
 * make the form and its driver. BindDriver ties the form to that driver and the grid to the items,
 * SetRootObject supplies the definition, and Setup fills the controls from it. Choices of type,
 * entity and code go straight into the definition, and Apply settles the final code. lastType and
 * setupEntity remember the earlier type and entity, so that values and units of a former choice
 * can be dropped or corrected.
 */
#include "Client/reference/propdefs/PropDefWizard.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ObjectReport.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "Client/ui/wizard/qorWizardFormImpl.h"
#include "platform/objectsystem/handles/Handles.h"

#include "Client/ui/PlainText.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Positions in Wizard.Steps(). The constructor adds its steps in this same order, and GetItem and
// CurrentIndex are used with these values, so a new step has to be placed in both.
enum Step { stName = 0, stType = 1, stEntity = 2, stValues = 3, stDescription = 4 };
// Property types that steer the steps; they are also the ids of the radio buttons in typeButtons.
constexpr int kNumeric = 0, kEnumeration = 1, kSet = 4;
// The message in Apply spells this number out as 50, so the two have to change together.
constexpr int kCodeLength = 50;

// Handed to CheckDuplicate with its %s still unfilled, both when moving to the next step and on
// apply.
const char* const kDuplicate =
    "Свойство \"%s\" уже присутствует в выбранной группе.\nПоказать указанное свойство в справочнике?";

// Holds the replaceable DPI source in a function-local static, so it exists by the time of the
// first call, whatever the order of static initialisation. It is empty until
// SetPropDefWizardDpiSource fills it.
std::function<int()>& DpiSource() {
    static std::function<int()> source;
    return source;
}

// An installed source wins over the screen. The screen's value is fractional and is rounded
// because PropDefWizardMinSize compares it with exactly 96: a reading of 95.9 still counts as 96.
// Without a screen the answer is 96 too.
int ScreenDpi() {
    if (DpiSource())
        return DpiSource()();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

// The text is a UTF-8 literal; decoding it before the lookup keeps the Cyrillic intact.
QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(LocalizeString(QString::fromUtf8(text)), parent);
}

// Made without a parent, so the caller has to give it one, as the constructor does with setParent,
// for the form to own it.
QWidget* Panel(const char* name) {
    auto* panel = new QWidget;
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

} // namespace

// Returns the types the user may not pick. The caller's set counts only when there is no
// definition; for an existing one it is ignored and the domain decides.
QSet<int> PropDefForbiddenTypes(TPropDef* def, const QSet<int>& callerSet) {
    if (!def)
        return callerSet;
    QSet<int> all;
    // Starts from the full set, so the domain branches below remove what they permit and a type
    // they do not mention stays forbidden.
    for (int t = 0; t < kPropTypeCount; ++t)
        all.insert(t);
    TPropDefDomain* domain = def->GetPropDefDomain();
    // An empty result means no restriction: Setup then leaves the type buttons as they are.
    if (!domain || domain->GetIsCommon())
        return {};
    // Enumeration is the one type left open here.
    if (domain->GetIsDesignation()) {
        all.remove(kEnumeration);
        return all;
    }
    // Types 0, 1 and 2 stay open, which are the buttons for numeric, enumeration and text; set
    // (4), for one, is forbidden.
    if (domain->GetIsSortament() || domain->GetIsCoating()) {
        all.remove(0);
        all.remove(1);
        all.remove(2);
        return all;
    }
    return {};
}

// Exactly 96 dpi gets the smaller sizes and any other value, lower ones included, the larger.
// Inserting at 96 gives 450 by 345, while at 120 it gives 500 by 430.
QSize PropDefWizardMinSize(int dpi, bool inserting) {
    if (dpi == 96)
        return {450, inserting ? 345 : 330};
    return {500, inserting ? 430 : 420};
}

// Passing an empty function brings back the reading from the primary screen.
void SetPropDefWizardDpiSource(std::function<int()> source) {
    DpiSource() = std::move(source);
}

// The property type matters on the values step alone, where enumeration gets 743 and other types
// 744. An index outside the form's own five steps falls through to 747.
int PropDefWizardHelpContext(int stepIndex, int propType) {
    switch (stepIndex) {
    case stName:
        return 741;
    case stType:
        return 742;
    case stEntity:
        return 745;
    case stValues:
        return propType == kEnumeration ? 743 : 744;
    case stDescription:
        return 746;
    default:
        return 747;
    }
}

// Picks the code to store. A typed code wins once its outer spaces are removed, so "  L1 " gives
// "L1"; a blank one is replaced by the name. A name of 50 characters is taken whole, while one of
// 60 loses its last ten and sets cut. The cut argument may be null, and it is reset first so that
// the caller never reads a stale value.
QString PropDefCodeFromName(const QString& code, const QString& name, bool* cut) {
    if (cut)
        *cut = false;
    const QString trimmed = code.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (name.size() <= kCodeLength)
        return name;
    if (cut)
        *cut = true;
    return name.left(kCodeLength);
}

// Brings the units of the definition's fields in line with its measured entity. A field of type 1
// keeps a unit compatible with the entity and otherwise gets the entity's basic unit; a type 1
// field without a unit is left alone. If the definition has no entity, or the field is of another
// type, its unit is cleared.
void RecheckDesignationFieldUnits(TPropDef* def) {
    if (!def)
        return;
    TMeasurementEntity* entity = def->GetMeasurementEntity();
    for (TFieldDef* field : def->GetFieldDefs()) {
        TMeasurementUnit* unit = field->GetMeasurementUnit();
        if (field->GetFieldType() == 1 && entity && unit) {
            if (!unit->compatible(entity))
                field->SetMeasurementUnit(entity->GetBasicUnit());
        } else if (unit) {
            field->SetMeasurementUnit(nullptr);
        }
    }
}

// ---- the driver ----

osys::Object* TPropDefWizard::Start(osys::Object* object) {
    return TAbsTreeLeafWizard::Start(object);
}

// Rebuilds the summary from the definition's present state. It clears the page first, so coming
// back to it after a change does not pile up sections.
void TPropDefWizard::FillSummary() {
    TframeSummaryPage* page = GetSummaryPage();
    auto* def = dynamic_cast<TPropDef*>(Object());
    if (!page || !def)
        return;
    page->Clear();
    TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
    const QString name = GetName();
    main->Add(LocalizeString(QStringLiteral("Наименование")), name);
    // An empty code is shown as the name because Apply will derive the code from the name.
    main->Add(LocalizeString(QStringLiteral("Код")), def->GetCode().isEmpty() ? name : def->GetCode());
    QString type = def->GetPropTypeStr();
    if (def->GetMeasurementEntity())
        type += QLatin1Char(' ') + LocalizeString(QStringLiteral("Измеряемое"));
    main->Add(LocalizeString(QStringLiteral("Тип свойства")), type);
    if (TMeasurementEntity* entity = def->GetMeasurementEntity())
        main->Add(LocalizeString(QStringLiteral("Измеряемая сущность")), entity->GetCaption());
    const TPropDefEnumItemList items = def->GetItemsOrdered();
    if (items.Count() > 0) {
        TSummarySection* values = page->Sections().Add(LocalizeString(QStringLiteral("Значения свойства")));
        for (TPropDefEnumItem* item : items) {
            // An enumeration item is known by its value alone; for other types the code is the
            // label and the value stands beside it, which matches the columns set in
            // ApplyTypeRules.
            if (def->GetPropType() == kEnumeration)
                values->Add(item->GetItemValue(), {});
            else
                values->Add(item->GetCode(), item->GetItemValue());
        }
    }
    page->Refresh();
}

// ---- the form ----

TfrmPropDefWizard::TfrmPropDefWizard(QWidget* parent) : TObjectSpaceForm(parent), Wizard(this) {
    setObjectName(QStringLiteral("frmPropDefWizard"));
    Wizard.setObjectName(QStringLiteral("Wizard"));
    Wizard.Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard.WizardClass = QStringLiteral("PropDef");
    Wizard.StatusBar().SetVisible(true);
    Wizard.Additional().SetCaption(LocalizeString(QStringLiteral("Показать отчет")));

    // Step 0: name and code.
    pnName = Panel("pnName");
    pnName->setParent(this);
    auto* nameLayout = new QFormLayout(pnName);
    edName = new QLineEdit(pnName);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, {TPropDef::ClassName, "name"});
    edCode = new QLineEdit(pnName);
    edCode->setObjectName(QStringLiteral("edCode"));
    LimitToStoredText(edCode, {TPropDef::ClassName, "code"});
    edPartOf = new QLabel(pnName);
    edPartOf->setObjectName(QStringLiteral("edPartOf"));
    // The group's name is data, so it is shown literally instead of being taken for rich text when
    // it contains markup.
    edPartOf->setTextFormat(Qt::PlainText);
    nameLayout->addRow(Caption("Наименование", pnName), edName);
    nameLayout->addRow(Caption("Код", pnName), edCode);
    nameLayout->addRow(Caption("Входит в группу", pnName), edPartOf);

    // Step 1: the type.
    pnPropDefType = Panel("pnPropDefType");
    pnPropDefType->setParent(this);
    auto* typeLayout = new QVBoxLayout(pnPropDefType);
    rgPropDefType = new QGroupBox(pnPropDefType);
    rgPropDefType->setObjectName(QStringLiteral("rgPropDefType"));
    auto* radioLayout = new QVBoxLayout(rgPropDefType);
    typeButtons = new QButtonGroup(this);
    // The array order is the order on screen, and the number is the property type. They differ on
    // purpose of display: numeric is type 0 but stands last.
    const std::pair<const char*, int> items[] = {{"Перечислимое", 1},
                                                 {"Текст", 2},
                                                 {"Логическое", 3},
                                                 {"Множественное", 4},
                                                 {"Цвет и оптические свойства", 5},
                                                 {"Числовое", 0}};
    for (const auto& [caption, type] : items) {
        auto* radio = new QRadioButton(LocalizeString(QString::fromUtf8(caption)), rgPropDefType);
        radio->setObjectName(QStringLiteral("rbType%1").arg(type));
        radioLayout->addWidget(radio);
        // The button's id is the property type itself, so idClicked can pass it to ChooseType and
        // TypeButton can look a button up by type.
        typeButtons->addButton(radio, type);
    }
    typeLayout->addWidget(rgPropDefType);
    cbMeasurementEntity = new QCheckBox(LocalizeString(QStringLiteral("Измеряемое")), pnPropDefType);
    cbMeasurementEntity->setObjectName(QStringLiteral("cbMeasurementEntity"));
    typeLayout->addWidget(cbMeasurementEntity);
    typeLayout->addStretch(1);

    // Step 2: the measured entity.
    pnMeasurementEntity = Panel("pnMeasurementEntity");
    pnMeasurementEntity->setParent(this);
    auto* entityLayout = new QVBoxLayout(pnMeasurementEntity);
    auto* entityRow = new QHBoxLayout;
    edMeasurementEntity = new QLineEdit(pnMeasurementEntity);
    edMeasurementEntity->setObjectName(QStringLiteral("edMeasurementEntity"));
    edMeasurementEntity->setReadOnly(true);
    btnMeasurementEntity = new QToolButton(pnMeasurementEntity);
    btnMeasurementEntity->setObjectName(QStringLiteral("btnMeasurementEntity"));
    btnMeasurementEntity->setText(QStringLiteral("..."));
    entityRow->addWidget(edMeasurementEntity, 1);
    entityRow->addWidget(btnMeasurementEntity);
    entityLayout->addLayout(entityRow);
    pnWarning = new QLabel(LocalizeString(QStringLiteral("Сервер единиц измерения недоступен!")),
                           pnMeasurementEntity);
    pnWarning->setObjectName(QStringLiteral("pnWarning"));
    pnWarning->setVisible(false);
    entityLayout->addWidget(pnWarning);
    entityLayout->addStretch(1);

    // Step 3: the values.
    pnEnums = Panel("pnEnums");
    pnEnums->setParent(this);
    auto* enumsLayout = new QVBoxLayout(pnEnums);
    barEnums = new QToolBar(pnEnums);
    barEnums->setObjectName(QStringLiteral("barEnums"));
    ActionAdd = new QAction(LocalizeString(QStringLiteral("Добавить")), this);
    ActionAdd->setObjectName(QStringLiteral("ActionAdd"));
    ActionDelete = new QAction(LocalizeString(QStringLiteral("Удалить")), this);
    ActionDelete->setObjectName(QStringLiteral("ActionDelete"));
    ActionEdit = new QAction(LocalizeString(QStringLiteral("Изменить")), this);
    ActionEdit->setObjectName(QStringLiteral("ActionEdit"));
    barEnums->addAction(ActionAdd);
    barEnums->addAction(ActionDelete);
    barEnums->addAction(ActionEdit);
    enumsLayout->addWidget(barEnums);
    tvEnums = new TcxBoldGridTableView(pnEnums);
    tvEnums->setObjectName(QStringLiteral("tvEnums"));
    tvEnums->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvEnums->setSelectionMode(QAbstractItemView::SingleSelection);
    colCode = tvEnums->AddColumn(QStringLiteral("code"), LocalizeString(QStringLiteral("Значение")));
    colValue = tvEnums->AddColumn(QStringLiteral("itemValue"), LocalizeString(QStringLiteral("Описание")));
    tvEnums->horizontalHeader()->setStretchLastSection(true);
    enumsLayout->addWidget(tvEnums, 2);
    EnumsDescription = new QPlainTextEdit(pnEnums);
    EnumsDescription->setObjectName(QStringLiteral("EnumsDescription"));
    enumsLayout->addWidget(EnumsDescription, 1);

    // Step 4: the description (the driver docks its page here).
    pnDescription = Panel("pnDescription");
    pnDescription->setParent(this);
    auto* descriptionLayout = new QVBoxLayout(pnDescription);
    pnDescriptionHost = new QWidget(pnDescription);
    pnDescriptionHost->setObjectName(QStringLiteral("pnDescriptionHost"));
    new QVBoxLayout(pnDescriptionHost);
    descriptionLayout->addWidget(pnDescriptionHost, 1);

    // Rows follow the order of Step. The insert caption is an instruction to the user; the other
    // one serves both update and inform.
    const struct {
        QWidget* panel;
        const char* insert;
        const char* other;
    } steps[] = {
        {pnName, "Введите наименование и код свойства", "Наименование и код"},
        {pnPropDefType, "Выберите тип свойства", "Тип свойства"},
        {pnMeasurementEntity, "Выберите измеряемую сущность для свойства", "Измеряемая сущность"},
        {pnEnums, "Введите значения свойства", "Значения свойства"},
        {pnDescription, "Введите описание свойства", "Описание"},
    };
    for (const auto& s : steps) {
        TkxWizardStep* step = Wizard.Steps().Add();
        step->SetPanel(s.panel);
        step->SetModeCaption(wmInsert, LocalizeString(QString::fromUtf8(s.insert)));
        step->SetModeCaption(wmUpdate, LocalizeString(QString::fromUtf8(s.other)));
        step->SetModeCaption(wmInform, LocalizeString(QString::fromUtf8(s.other)));
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{edName, edCode, rgPropDefType, edMeasurementEntity})
        Wizard.ManagedControls().Add(control);

    // The form's events; the driver chains its own after these.
    Wizard.OnSetup = [this](TkxCustomWizard*) { Setup(); };
    Wizard.OnStepChange = [this](TkxCustomWizard*) { StepChange(); };
    Wizard.OnStepComplete = [this](TkxCustomWizard*, QVariant& value) { value = StepComplete(); };
    Wizard.OnShow = [this](TkxCustomWizard*) { Shown(); };
    // The value is set only while inserting; in other modes it stays as the wizard passed it.
    // Without a definition, type 1 (enumeration) is assumed.
    Wizard.OnGetHelpContext = [this](TkxCustomWizard* w, QVariant& value) {
        if (w->Mode() == wmInsert)
            value =
                PropDefWizardHelpContext(w->Steps().CurrentIndex(), PropDef() ? PropDef()->GetPropType() : 1);
    };
    // The smallest size depends on the mode as well as the DPI, so it is worked out when the
    // wizard asks and not in the constructor.
    Wizard.OnGetConstraints = [](TkxCustomWizard* w) {
        w->MinSize = PropDefWizardMinSize(ScreenDpi(), w->Mode() == wmInsert);
    };
    Wizard.OnAdditionalClick = [this](TkxCustomWizard*) { ShowObjectReport(PropDef()); };

    // idClicked, clicked and textEdited, used here and below, fire on the user's action and not on
    // setChecked or setText. That lets Setup, ApplyTypeRules and SetMeasured change the controls
    // without calling back into these handlers.
    connect(typeButtons, &QButtonGroup::idClicked, this, [this](int type) { ChooseType(type); });
    ConnectGuarded(cbMeasurementEntity, &QCheckBox::clicked, this, [this](bool on) { SetMeasured(on); });
    ConnectGuarded(btnMeasurementEntity, &QToolButton::clicked, this, [this] { ChooseEntity(); });
    connect(edCode, &QLineEdit::textEdited, this, [this](const QString& t) { CodeChanged(t); });
    ConnectGuarded(ActionAdd, &QAction::triggered, this, [this] { AddValue(); });
    ConnectGuarded(ActionEdit, &QAction::triggered, this, [this] { EditValue(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { DeleteValue(); });
    connect(tvEnums, &QAbstractItemView::doubleClicked, this, [this] {
        if (Wizard.Mode() != wmInform && ActionEdit->isEnabled())
            ActionEdit->trigger();
    });
    // Edit and Delete depend on the focused row, and so does the description under the grid, so
    // both follow it.
    connect(tvEnums, &GridTableView::focusedRecordChanged, this, [this](int) {
        UpdateValueActions();
        ShowValueDescription();
    });
}

// Members such as items_ are destroyed before the base class deletes the child widgets. Detaching
// the grid here keeps it from holding a handle that is already gone.
TfrmPropDefWizard::~TfrmPropDefWizard() {
    tvEnums->SetBoldHandle(nullptr);
}

QWidget* TfrmPropDefWizard::NameControl() {
    return edName;
}

// Null before BindDriver, and also when the driver's object is not a property definition, which is
// why the handlers check the result.
TPropDef* TfrmPropDefWizard::PropDef() const {
    return driver_ ? dynamic_cast<TPropDef*>(driver_->Object()) : nullptr;
}

// Null when no button carries this type, so callers test it.
QRadioButton* TfrmPropDefWizard::TypeButton(int type) const {
    return qobject_cast<QRadioButton*>(typeButtons->button(type));
}

bool TfrmPropDefWizard::UnitsPresent() const {
    return unitsPresent_;
}

// Must be given a TPropDefWizard, since the cast is unchecked; MakeDriver in ShowPropDefWizard
// creates one. The grid's list hangs on root_, which has no object until SetRootObject sets it.
// Without a system handle, root_ stays null and the grid unbound.
void TfrmPropDefWizard::BindDriver(TqorWizard* driver) {
    driver_ = static_cast<TPropDefWizard*>(driver);
    if (driver_->SystemHandle()) {
        root_ = std::make_unique<osys::ReferenceHandle>(driver_->SystemHandle(), QStringLiteral("PropDef"));
        items_ = std::make_unique<osys::ListHandle>(root_.get(), QStringLiteral("itemsOrdered"));
        tvEnums->SetBoldHandle(items_.get());
    }
    // What the driver installed is wrapped, so that its parts come in the order the wizard needs.
    TkxWizardNotifyEvent checkSum = Wizard.OnGetCheckSum;
    // The driver's own handler runs first, then the code, type and entity caption are added, so
    // that a change in any of these alters the checksum. A missing definition is written as -1,
    // which is not a property type.
    Wizard.OnGetCheckSum = [this, checkSum](TkxCustomWizard* w) {
        if (checkSum)
            checkSum(w);
        TPropDef* def = PropDef();
        w->CheckSumStream.WriteString(edCode->text());
        w->CheckSumStream.WriteInteger(def ? def->GetPropType() : -1);
        TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
        w->CheckSumStream.WriteString(entity ? entity->GetCaption() : QString());
    };
    Wizard.OnGetStatusBar = [this](TkxCustomWizard*, QVariant& value) {
        value = driver_->GetStatusText(LocalizeString(QStringLiteral("Свойство")));
    };
    // A duplicate found by the driver blocks the move to the next step.
    Wizard.OnCanNext = [this](TkxCustomWizard*, QVariant& value) {
        value = !driver_->CheckDuplicate(LocalizeString(QString::fromUtf8(kDuplicate)));
    };
    TkxWizardGetValueEvent apply = Wizard.OnApply;
    // The order matters: the duplicate check comes before anything is stored, then the driver's
    // own apply, and last the form's Apply. A false result from the driver ends the chain there.
    Wizard.OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        if (driver_->CheckDuplicate(LocalizeString(QString::fromUtf8(kDuplicate)))) {
            value = false;
            return;
        }
        if (apply) {
            apply(w, value);
            if (!value.toBool())
                return;
        }
        // Set before the call because Apply returns early, without touching the value, when the
        // definition is missing or not editable.
        value = true;
        Apply(w, value);
    };
}

// A new definition starts as an enumeration. The type is set before the grid's root and lastType,
// so both begin from the final type and the first StepChange sees no difference.
void TfrmPropDefWizard::SetRootObject(osys::Object* object) {
    auto* def = dynamic_cast<TPropDef*>(object);
    if (def && Wizard.Mode() == wmInsert)
        def->SetPropType(kEnumeration);
    if (root_)
        root_->setValue(object);
    lastType = def ? def->GetPropType() : kEnumeration;
}

// Fills the controls from the definition and applies the mode's limits. It needs the driver bound,
// since PropDef goes through it.
void TfrmPropDefWizard::Setup() {
    TPropDef* def = PropDef();
    if (!def)
        return;
    {
        // Signals are held while stored values are put in, so that nothing listening takes them
        // for the user's edits.
        const QSignalBlocker block(edCode);
        edCode->setText(def->GetCode());
        edCode->setToolTip(def->GetCode());
    }
    if (QRadioButton* radio = TypeButton(def->GetPropType())) {
        const QSignalBlocker block(typeButtons);
        radio->setChecked(true);
    }
    if (!forbiddenTypes.isEmpty())
        for (int t = 0; t < kPropTypeCount; ++t)
            if (QRadioButton* radio = TypeButton(t))
                radio->setEnabled(!forbiddenTypes.contains(t));
    // A definition that is only shown cannot be changed from its controls.
    if (Wizard.Mode() == wmInform) {
        edName->setReadOnly(true);
        edCode->setReadOnly(true);
        rgPropDefType->setEnabled(false);
        btnMeasurementEntity->setEnabled(false);
    }
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    TMeasurementManager* manager = config ? config->GetMeasurementManager() : nullptr;
    // Units count as present when the configuration has a measurement manager with non-empty XML.
    // This has to be known before ApplyTypeRules, which enables the measured box by it.
    unitsPresent_ = manager && !manager->GetXml().isEmpty();
    pnWarning->setVisible(!unitsPresent_);
    ApplyTypeRules();
    // Remembered for two uses: SetMeasured offers it again when the box is ticked anew, and Apply
    // compares with it to see whether field units need a recheck.
    setupEntity = def->GetMeasurementEntity();
    ShowEntity();
}

// Matches steps and controls to the current type. The entity step is hidden first and comes back
// only for a numeric definition that has an entity. For type 4 the values step shows the code
// column and header; for type 1 it shows a single column without a header, plus the description;
// for type 2 the step is hidden.
void TfrmPropDefWizard::ApplyTypeRules() {
    TPropDef* def = PropDef();
    if (!def)
        return;
    const int type = def->GetPropType();
    const bool inform = Wizard.Mode() == wmInform;
    cbMeasurementEntity->setEnabled(type == kNumeric && !inform && unitsPresent_);
    Wizard.Steps().GetItem(stEntity)->SetVisible(false);
    if (type == kNumeric) {
        const bool measured = def->GetMeasurementEntity() != nullptr;
        cbMeasurementEntity->setChecked(measured);
        Wizard.Steps().GetItem(stEntity)->SetVisible(measured);
    }
    Wizard.Steps().GetItem(stValues)->SetVisible(type == kEnumeration || type == kSet);
    barEnums->setVisible(!inform);
    EnumsDescription->setVisible(type == kEnumeration);
    tvEnums->horizontalHeader()->setVisible(type == kSet);
    tvEnums->setColumnHidden(colCode, type != kSet);
}

// Stores the type at once but leaves the entered values alone. They are dropped in StepChange when
// the type step is left, so going from 1 to 4 and back to 1 before moving on loses nothing.
void TfrmPropDefWizard::ChooseType(int type) {
    TPropDef* def = PropDef();
    if (!def || Wizard.Mode() == wmInform)
        return;
    def->SetPropType(type);
    // Only a numeric property can be measured, so the entity is removed before ApplyTypeRules
    // looks at the definition.
    if (type != kNumeric && cbMeasurementEntity->isChecked())
        SetMeasured(false);
    ApplyTypeRules();
    EnumsDescription->clear();
    Wizard.UpdateView();
}

// Ticking the box gives a definition without an entity the one it had at setup or, failing that,
// the one found by the caption below. If neither exists the entity stays empty and StepComplete
// holds the user on the entity step. Clearing the box removes the entity.
void TfrmPropDefWizard::SetMeasured(bool measured) {
    TPropDef* def = PropDef();
    if (!def)
        return;
    cbMeasurementEntity->setChecked(measured);
    if (measured) {
        if (!def->GetMeasurementEntity()) {
            TMeasurementEntity* entity = setupEntity;
            if (!entity)
                entity = FindMeasurementEntityByCaption(ObjectSpace,
                                                        LocalizeString(QStringLiteral("Безразмерные")));
            def->SetMeasurementEntity(entity);
        }
    } else {
        def->SetMeasurementEntity(nullptr);
    }
    Wizard.Steps().GetItem(stEntity)->SetVisible(measured);
    ShowEntity();
    Wizard.UpdateView();
}

void TfrmPropDefWizard::ChooseEntity() {
    TPropDef* def = PropDef();
    if (!def || Wizard.Mode() == wmInform)
        return;
    // Cancelling returns none, so the present entity is kept.
    if (TMeasurementEntity* entity = ShowMeasurementEntitySelect(def->GetMeasurementEntity(), ObjectSpace)) {
        def->SetMeasurementEntity(entity);
        ShowEntity();
        // StepComplete depends on the entity, so the step has to be judged again.
        Wizard.UpdateStep();
    }
}

void TfrmPropDefWizard::ShowEntity() {
    TPropDef* def = PropDef();
    TMeasurementEntity* entity = def ? def->GetMeasurementEntity() : nullptr;
    ShowFieldText(edMeasurementEntity, entity ? entity->GetCaption() : QString());
}

// The definition gets the trimmed text while the field keeps what was typed, so the caret does not
// jump; the tooltip shows the stored form. An empty code is allowed here because Apply fills it
// from the name.
void TfrmPropDefWizard::CodeChanged(const QString& text) {
    TPropDef* def = PropDef();
    if (!def || Wizard.Mode() == wmInform)
        return;
    def->setString(TPropDef::M_code, text.trimmed());
    edCode->setToolTip(def->GetCode());
}

// Runs after a step change and compares the type with lastType once the user is off the type step.
// For example, with lastType 1 and type 4 chosen, the next step deletes the old items and sets
// lastType to 4, so later steps find no difference.
void TfrmPropDefWizard::StepChange() {
    TPropDef* def = PropDef();
    if (!def)
        return;
    const int index = Wizard.Steps().CurrentIndex();
    if (index != stType) {
        // Values belong to the type they were entered for: leaving the type step with another type
        // drops them (undone with the wizard).
        if (def->GetPropType() != lastType && Wizard.Mode() != wmInform) {
            // The pointers are copied first so that the deleting loop does not walk the list the
            // items belong to.
            std::vector<TPropDefEnumItem*> items;
            for (TPropDefEnumItem* item : def->GetItems())
                items.push_back(item);
            for (TPropDefEnumItem* item : items)
                item->deleteObject();
            tvEnums->RefreshData();
        }
        lastType = def->GetPropType();
    }
    // Puts the focus on the first value when none has it, so that Edit, Delete and the description
    // have a row to work with.
    if (index == stValues && tvEnums->GetFocusedRecordIndex() < 0 && tvEnums->GetRecordCount() > 0) {
        tvEnums->ClearSelection();
        tvEnums->FocusRecord(0);
    }
}

// Decides whether the current step is filled in: the entity step needs an entity, the values step
// at least one item. Other steps pass here, as names are checked elsewhere by the driver.
bool TfrmPropDefWizard::StepComplete() {
    TPropDef* def = PropDef();
    if (!def)
        return false;
    switch (Wizard.Steps().CurrentIndex()) {
    case stEntity:
        return def->GetMeasurementEntity() != nullptr;
    case stValues:
        return def->GetItems().Count() > 0;
    default:
        return true;
    }
}

void TfrmPropDefWizard::Shown() {
    if (edName->isEnabled())
        edName->setFocus();
    EnumsDescription->setReadOnly(true);
    // The refresh comes before the actions are updated, because their state is read from the
    // grid's focused row.
    tvEnums->RefreshData();
    UpdateValueActions();
}

// The form's last part of applying, run after the driver's own. When the driver is not editable it
// leaves the definition unchanged.
void TfrmPropDefWizard::Apply(TkxCustomWizard* w, QVariant& value) {
    TPropDef* def = PropDef();
    if (!def || !driver_->Editable())
        return;
    bool cut = false;
    // Taken from the field and the driver's name, so a blank code becomes the name, cut to the
    // limit; the user is then told what was stored.
    const QString code = PropDefCodeFromName(edCode->text(), driver_->GetName(), &cut);
    def->setString(TPropDef::M_code, code);
    if (cut)
        ShowInfo(LocalizeString(QStringLiteral("Длина поля \"Код\" не может превышать 50 символов!\n"
                                               "Значение по умолчанию сохранено в виде:\n\n\"%1\""))
                     .arg(code));
    // Field units are revisited only if a numeric definition ends with another entity than at
    // setup, or with none; an unchanged entity leaves them as they were.
    if (def->GetPropType() == kNumeric && def->GetMeasurementEntity() != setupEntity)
        RecheckDesignationFieldUnits(def);
    value = true;
}

// Adding needs no focused row, while deleting and editing do. In inform mode the three are
// disabled.
void TfrmPropDefWizard::UpdateValueActions() {
    const bool editable = Wizard.Mode() != wmInform;
    const bool focused = tvEnums->GetFocusedObject() != nullptr;
    ActionAdd->setEnabled(editable);
    ActionDelete->setEnabled(editable && focused);
    ActionEdit->setEnabled(editable && focused);
}

// With no focused item the text is empty, which clears the description of the row shown before.
void TfrmPropDefWizard::ShowValueDescription() {
    auto* item = osys::codeCast<TPropDefEnumItem>(tvEnums->GetFocusedObject());
    bool more = false;
    const QString text = item ? GetDescriptionShownText(item, &more) : QString();
    EnumsDescription->setPlainText(ShownPlainText(text, more));
}

// Opens the item editor and then brings the page up to date. The item is null when inserting, so
// there is no row to find again afterwards.
void TfrmPropDefWizard::OpenValueEditor(quint8 mode, TPropDefEnumItem* item) {
    TPropDef* def = PropDef();
    if (!def)
        return;
    TkxWizardLaunchParams launch;
    launch.Mode = mode;
    launch.OwnerWindow = Wizard.Form();
    ShowEnumItemEditor(launch, def, item);
    tvEnums->RefreshData();
    // The refresh comes first, so the edited item is looked up among the current rows.
    if (item)
        tvEnums->LocateObject(item);
    UpdateValueActions();
    ShowValueDescription();
    // The number of items decides whether the values step is complete, so the step is judged
    // again.
    Wizard.UpdateStep();
}

void TfrmPropDefWizard::AddValue() {
    if (ActionAdd->isEnabled())
        OpenValueEditor(wmInsert, nullptr);
}

void TfrmPropDefWizard::EditValue() {
    auto* item = osys::codeCast<TPropDefEnumItem>(tvEnums->GetFocusedObject());
    if (item && ActionEdit->isEnabled())
        OpenValueEditor(wmUpdate, item);
}

// Deletes the focused value after a question and keeps the focus near its place. The item must not
// be used after the delete call, so the question text is built before it.
void TfrmPropDefWizard::DeleteValue() {
    auto* item = osys::codeCast<TPropDefEnumItem>(tvEnums->GetFocusedObject());
    if (!item || !ActionDelete->isEnabled())
        return;
    // Read before the delete and refresh, which can move the focus.
    const int row = tvEnums->GetFocusedRecordIndex();
    const QString question =
        LocalizeString(QStringLiteral("Удалить значение свойства: %1?")).arg(item->GetItemValue());
    DeleteObjectWithCheck(item, dofDelete | dofAsk | dofInteractive, question);
    tvEnums->RefreshData();
    const int count = tvEnums->GetRecordCount();
    if (count > 0) {
        tvEnums->ClearSelection();
        // With three rows, deleting row 2 leaves a count of 2 and focuses row 1; deleting row 0
        // focuses the row that moved up. If the item was not deleted, the same row is focused
        // again.
        tvEnums->FocusRecord(std::min(row, count - 1));
    }
    UpdateValueActions();
    ShowValueDescription();
    Wizard.UpdateStep();
}

// ---- the entry ----

TPropDef* ShowPropDefWizard(TObjectSpace* space, const TNewObjectParams& params, TPropDef* propDef,
                            const QSet<int>& forbiddenSet) {
    // The model is read from the space's system below, so without either there is nothing to open
    // and the result is null.
    if (!space || !space->GetSystem())
        return nullptr;
    const QSet<int> forbidden = PropDefForbiddenTypes(propDef, forbiddenSet);
    // An existing definition is checked for duplicates among its own group's, whoever opened it.
    TNewObjectParams record = params;
    // A parent given by the caller is kept; only a missing one is taken from the definition's
    // group.
    if (propDef && !record.Parent)
        record.Parent = propDef->GetPartOf();
    TWizardEntry e;
    // The set is captured by copy, as the form may be made after this variable is out of reach,
    // and it is assigned before Setup reads it.
    e.MakeForm = [forbidden] {
        auto* form = new TfrmPropDefWizard;
        form->forbiddenTypes = forbidden;
        return form;
    };
    e.FormClass = &TfrmPropDefWizard::staticMetaObject;
    e.ClassName = QString::fromUtf8(TPropDef::ClassName);
    e.ObjectClass = space->GetSystem()->model().findClass(e.ClassName);
    // The same flags are passed to the driver below, so a change has to be made in both places.
    e.Flags = wfSummary | wfDescription | wfDuplicateCheck;
    e.HelpContext = 26;
    e.InsertCaption = LocalizeString(QStringLiteral("Добавление свойства"));
    // Captures nothing and takes the space and parameters it is given. The object made has to stay
    // a TPropDefWizard, since BindDriver casts to it without a check.
    e.MakeDriver = [](IWizardHostForm* form, TObjectSpace* s,
                      const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        return std::make_unique<TPropDefWizard>(
            form->WizardControl(), s, p, &TfrmPropDefWizard::staticMetaObject,
            wfSummary | wfDescription | wfDuplicateCheck,
            s->GetSystem()->model().findClass(QString::fromUtf8(TPropDef::ClassName)),
            QString::fromUtf8(TPropDef::ClassName), form->NameControl(), form->PartOfLabel());
    };
    // Null when the wizard gives back no object or one that is not a property definition.
    return dynamic_cast<TPropDef*>(ShowObjectWizard(space, propDef, record, e));
}

// Makes the wizard reachable through the editor registry and through ClientServices, together with
// the unit selection.
void RegisterPropDefWizard() {
    RegisterEditor(TEditorKind::PropDefWizard,
                   [](osys::Object* object, const TNewObjectParams& params) -> osys::Object* {
                       TObjectSpace* space = object ? FindObjectSpace(object) : FindObjectSpace();
                       // The full set takes effect when no definition is given:
                       // PropDefForbiddenTypes hands it back, so Setup disables the type buttons
                       // and the new definition keeps the enumeration type from SetRootObject. For
                       // an existing definition its domain decides instead.
                       QSet<int> all;
                       for (int t = 0; t < kPropTypeCount; ++t)
                           all.insert(t);
                       return ShowPropDefWizard(space, params, dynamic_cast<TPropDef*>(object), all);
                   });
    ClientServices().ShowPropDefWizard = &ShowPropDefWizard;
    ClientServices().SelectMeasurementUnit = &SelectMeasurementUnit;
}
