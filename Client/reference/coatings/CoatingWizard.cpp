/*
 * Opens the wizard of one coating kind, for adding, editing or viewing. NewCoatingKind settles the
 * group and hands ShowObjectWizard two callbacks, one making the form and one making the driver on
 * top of it. The driver works with the form's name and group fields and passes the summary back to
 * the form. The pattern's schema is only displayed here: Setup opens the pattern editor for
 * changes, and the field is filled again afterwards.
 */
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/wizard/SummaryPage.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The %s is still unfilled when the constructor passes the text to DuplicateQuestion, so a
// translation has to keep it.
const char* const kDuplicate = "Вид покрытия уже присутствует в справочнике.\n  Наименование: %s\n Показать "
                               "указанное покрытие в справочнике?";
// summary, description, name list, duplicate check
constexpr int kFlags = wfSummary | wfDescription | wfNameList | wfDuplicateCheck;
// CoatingWizardHelpContext answers the same number outside insert mode, so the entry and the
// running form agree.
constexpr int kHelp = 819;
// The wizard takes the size its steps need.
const TWizardSizeLimits kLimits{{0, 0}, {0, 0}, {0, 0}, {0, 0}};

// No kind and no pattern both give an empty text, so the callers need no check of their own.
QString SchemaOf(TCoating* kind) {
    TDesignationPattern* pattern = kind ? kind->GetDesignationPattern() : nullptr;
    return pattern ? pattern->GetShema() : QString();
}

// The leaf driver whose summary is the kind's own.
class TCoatingWizardDriver : public TAbsTreeLeafWizard {
public:
    // The base takes the form's wizard, name and group widgets, so the form must be fully built
    // before its driver.
    TCoatingWizardDriver(TfrmCoatingWizard* form, TObjectSpace* space, const TNewObjectParams& params,
                         const osys::ClassInfo* cls)
        : TAbsTreeLeafWizard(form->Wizard, space, params, &TfrmCoatingWizard::staticMetaObject, kFlags, cls,
                             QString::fromUtf8(TCoating::ClassName), form->edName, form->edPartOf),
          form_(form) {}

    void FillSummary() override { form_->FillSummary(this); }

private:
    // Not owned: the driver only calls back into it.
    TfrmCoatingWizard* form_;
};

} // namespace

int CoatingWizardHelpContext(bool inserting, int stepIndex) {
    if (!inserting)
        return kHelp;
    switch (stepIndex) {
    case 0:
        return 814;
    case 1:
        return 815;
    case 2:
        return 816;
    // Indexes count from 0, so the summary after the three steps has index 3 and gets 817.
    default:
        return 817;
    }
}

TfrmCoatingWizard::TfrmCoatingWizard(QWidget* parent)
    : TfrmTreeLeafWizard(QStringLiteral("frmCoatingWizard"), QStringLiteral("Coating"), true, kLimits,
                         parent) {
    SetStepCaptions(LocalizeString(QStringLiteral("Введите наименование вида покрытия")),
                    LocalizeString(QStringLiteral("Основные сведения")));
    // The description has a step of its own rather than the place under the name.
    delete pnDescription;
    PutFieldsOnTab();
    QWidget* descriptionEditor = nullptr;
    QWidget* descriptionStep = MakeDescriptionPanel(this, descriptionEditor);
    // The panel this member pointed to was deleted above; it must point to the new editor before
    // anything uses it again.
    pnDescription = descriptionEditor;
    // This step and the pattern step below get indexes 1 and 2 behind the inherited first step.
    // CoatingWizardHelpContext counts on that order.
    AddModeStep(Wizard, descriptionStep, "Введите назначение вида покрытия и дополнительные указания",
                "Описание");

    pnPattern = new QWidget(this);
    pnPattern->setObjectName(QStringLiteral("pnPattern"));
    auto* layout = new QVBoxLayout(pnPattern);
    edSchema = new QLineEdit(pnPattern);
    edSchema->setObjectName(QStringLiteral("edSchema"));
    edSchema->setReadOnly(true);
    btnSetup = new QPushButton(LocalizeString(QStringLiteral("Настроить")), pnPattern);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    layout->addWidget(new QLabel(LocalizeString(QStringLiteral("Шаблон обозначения")), pnPattern));
    layout->addWidget(edSchema);
    layout->addWidget(btnSetup, 0, Qt::AlignLeft);
    layout->addStretch(1);
    AddModeStep(Wizard, pnPattern, "Настройте шаблон обозначения", "Шаблон обозначения");

    DuplicateQuestion = LocalizeString(QString::fromUtf8(kDuplicate));
    Wizard->SetModeCaption(wmInsert, LocalizeString(QStringLiteral("Добавление вида покрытия")));
    Wizard->OnGetHelpContext = [](TkxCustomWizard* w, QVariant& value) {
        value = CoatingWizardHelpContext(w->Mode() == wmInsert, w->Steps().CurrentIndex());
    };
    // Not to be confused with Setup(), which belongs to the button: this event only refreshes the
    // schema field.
    Wizard->OnSetup = [this](TkxCustomWizard*) { ShowSchema(); };
    ConnectGuarded(btnSetup, &QPushButton::clicked, this, [this] { Setup(); });
}

// Relies on the inherited page having a box layout whose item 0 is a nested layout. With another
// item in that place layout() would give null and there would be no rows to move.
void TfrmCoatingWizard::PutFieldsOnTab() {
    auto* step = static_cast<QBoxLayout*>(pnMain->layout());
    // The name and group rows are the step's first item: taken out, the rows keep their widgets, which
    // the tab's page adopts with the layout.
    QLayout* fields = step->takeAt(0)->layout();
    pcMain = new QTabWidget(pnMain);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    auto* common = new QWidget;
    common->setObjectName(QStringLiteral("tsCommon"));
    auto* page = new QVBoxLayout(common);
    page->addLayout(fields);
    page->addStretch(1);
    pcMain->addTab(common, LocalizeString(QStringLiteral("Общие атрибуты")));
    step->insertWidget(0, pcMain, 1);
}

// The base goes first, because Kind() falls back to Root and must find the new object there.
void TfrmCoatingWizard::SetRootObject(osys::Object* object) {
    TfrmTreeLeafWizard::SetRootObject(object);
    ShowSchema();
}

// The driver's object wins over Root when there is one. An object of another class or a deleted
// kind counts as none.
TCoating* TfrmCoatingWizard::Kind() const {
    TAbsTreeLeafWizard* driver = LeafDriver();
    auto* kind = dynamic_cast<TCoating*>(driver && driver->Object() ? driver->Object() : Root);
    return kind && !kind->isDeleted() ? kind : nullptr;
}

void TfrmCoatingWizard::ShowSchema() {
    ShowFieldText(edSchema, SchemaOf(Kind()));
}

void TfrmCoatingWizard::Setup() {
    TCoating* kind = Kind();
    if (!kind || !ObjectSpace)
        return;
    const bool inform = Wizard->Mode() == wmInform;
    TDesignationPattern* pattern = kind->GetDesignationPattern();
    // A kind without a pattern gets one before the editor opens, since the editor needs a pattern
    // to work on. In a view nothing may be created, so the button then does nothing.
    if (!pattern && !inform)
        pattern = EnsureDesignationPattern(kind);
    if (!pattern)
        return;
    const int access = inform ? 2 : 1;
    // An editor set in the client services takes precedence; the direct call is the fallback. Both
    // get the same access, 2 for a view and 1 otherwise.
    if (const auto& editor = ClientServices().ShowDesignationPatternEditor)
        editor(ObjectSpace, access, pattern, dpmDesign);
    else
        ShowDesignationPatternEditor(ObjectSpace, TDesignationPatternEditorParams{quint8(access)}, pattern,
                                     dpmDesign);
    // The schema may have changed in the editor, so the field is read again before the wizard
    // looks at the step.
    ShowSchema();
    Wizard->UpdateStep();
}

void TfrmCoatingWizard::FillSummary(TqorWizard* driver) {
    TframeSummaryPage* page = driver->GetSummaryPage();
    if (!page)
        return;
    // Cleared first, so that filling the page a second time does not repeat the section.
    page->Clear();
    TSummarySection* main = page->Sections().Add(LocalizeString(QStringLiteral("Основные параметры")));
    main->Add(LocalizeString(QStringLiteral("Наименование")),
              LeafDriver() ? LeafDriver()->GetName() : QString());
    main->Add(LocalizeString(QStringLiteral("Шаблон обозначения")), SchemaOf(Kind()));
    page->Refresh();
}

TCoating* NewCoatingKind(TObjectSpace* space, osys::Object* parentOrKind, const TNewObjectParams& params) {
    if (!space || !space->GetSystem())
        return nullptr;
    // Any mode other than dmAdd works on an existing kind, which parentOrKind then has to be.
    const bool inserting = params.Settings.Mode == dmAdd;
    auto* kind = dynamic_cast<TCoating*>(parentOrKind);
    TNewObjectParams record = params;
    if (inserting) {
        // A kind given as the place: the new kind goes into its group.
        if (!record.Parent)
            record.Parent = kind ? static_cast<osys::Object*>(kind->GetPartOf()) : parentOrKind;
        // Covers a kind passed in params.Parent itself: with kind K of group G there, the new kind
        // goes into G, just as when K came as parentOrKind.
        if (auto* sibling = dynamic_cast<TCoating*>(record.Parent))
            record.Parent = sibling->GetPartOf();
        if (!dynamic_cast<TCoatingGroup*>(record.Parent))
            return nullptr;
    } else {
        if (!kind || kind->isDeleted())
            return nullptr;
        // The duplicate check looks among the kind's own group.
        if (!record.Parent)
            record.Parent = kind->GetPartOf();
    }
    const osys::ClassInfo* cls =
        space->GetSystem()->model().findClass(QString::fromUtf8(TCoating::ClassName));
    TWizardEntry e;
    e.MakeForm = [] { return new TfrmCoatingWizard; };
    e.FormClass = &TfrmCoatingWizard::staticMetaObject;
    e.ClassName = QString::fromUtf8(TCoating::ClassName);
    e.ObjectClass = cls;
    e.Flags = kFlags;
    e.HelpContext = kHelp;
    // The class is captured by value, as the callback runs outside this scope. The cast of the
    // form holds because MakeForm makes no other class.
    e.MakeDriver = [cls](IWizardHostForm* form, TObjectSpace* s,
                         const TNewObjectParams& p) -> std::unique_ptr<TqorWizard> {
        return std::make_unique<TCoatingWizardDriver>(static_cast<TfrmCoatingWizard*>(form), s, p, cls);
    };
    // When inserting, a kind given as the place must not be passed on as the object to edit.
    return dynamic_cast<TCoating*>(ShowObjectWizard(space, inserting ? nullptr : kind, record, e));
}
