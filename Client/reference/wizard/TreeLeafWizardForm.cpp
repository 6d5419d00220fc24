/*
 * Provides the shared form for wizards over a single tree leaf: a name field, the group's path and
 * a place for the description. The constructor builds the wizard with its first step, and
 * BindDriver then connects the driver, putting a duplicate check in front of its apply. The
 * minimum window size depends on the screen's DPI and on whether a leaf is being inserted, and the
 * DPI source can be replaced. Two free helpers build further steps and description panels.
 */
#include "Client/reference/wizard/TreeLeafWizardForm.h"

#include "Client/base/Localization.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/wizard/kxWizardBase.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A static inside the function is made on first use, so it does not depend on the initialization
// order of other files. It stays empty until SetLeafWizardDpiSource fills it.
std::function<int()>& DpiSource() {
    static std::function<int()> source;
    return source;
}

} // namespace

// Only exactly 96 selects the first pair. At 120, inserting gives insertOther and the other modes
// give otherOther.
QSize TWizardSizeLimits::At(int dpi, bool inserting) const {
    if (dpi == 96)
        return inserting ? insert96 : other96;
    return inserting ? insertOther : otherOther;
}

int LeafWizardScreenDpi() {
    // A set source wins over the screen; without a primary screen 96 is assumed. Rounding matters
    // to At, which compares exactly: 95.6 becomes 96.
    if (DpiSource())
        return DpiSource()();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

// Passing an empty function goes back to reading the screen.
void SetLeafWizardDpiSource(std::function<int()> source) {
    DpiSource() = std::move(source);
}

TfrmTreeLeafWizard::TfrmTreeLeafWizard(const QString& objectName, const QString& wizardClass, bool nameList,
                                       const TWizardSizeLimits& limits, QWidget* parent)
    : TObjectSpaceForm(parent), limits_(limits) {
    setObjectName(objectName);
    pnMain = new QWidget(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    auto* layout = new QVBoxLayout(pnMain);
    auto* fields = new QFormLayout;
    if (nameList) {
        auto* combo = new QComboBox(pnMain);
        combo->setEditable(true);
        // Pressing Enter must not add the typed name to the list of offered names.
        combo->setInsertPolicy(QComboBox::NoInsert);
        LimitToStoredText(combo, {TNameAbleObject::ClassName, "name"});
        edName = combo;
    } else {
        auto* edit = new QLineEdit(pnMain);
        LimitToStoredText(edit, {TNameAbleObject::ClassName, "name"});
        edName = edit;
    }
    edName->setObjectName(QStringLiteral("edName"));
    edPartOf = new QLabel(pnMain);
    edPartOf->setObjectName(QStringLiteral("edPartOf"));
    // A group's path is data: shown as typed.
    edPartOf->setTextFormat(Qt::PlainText);
    fields->addRow(new QLabel(LocalizeString(QStringLiteral("Наименование")), pnMain), edName);
    fields->addRow(new QLabel(LocalizeString(QStringLiteral("Входит в группу")), pnMain), edPartOf);
    layout->addLayout(fields);
    pnDescription = new QWidget(pnMain);
    pnDescription->setObjectName(QStringLiteral("pnDescription"));
    new QVBoxLayout(pnDescription);
    layout->addWidget(pnDescription, 1);

    Wizard = new TkxCustomWizard(this);
    Wizard->setObjectName(QStringLiteral("Wizard"));
    Wizard->WizardClass = wizardClass;
    Wizard->Options = woUseCheckSum | woUseStdCloseQuery;
    Wizard->StatusBar().SetVisible(true);
    TkxWizardStep* step = Wizard->Steps().Add();
    step->SetPanel(pnMain);
    Wizard->ManagedControls().Add(edName);

    Wizard->OnShow = [this](TkxCustomWizard*) {
        // A disabled name field is left without focus.
        if (edName->isEnabled())
            edName->setFocus();
    };
    // Size is worked out whenever the wizard asks, so it follows the current mode and DPI.
    Wizard->OnGetConstraints = [this](TkxCustomWizard* w) {
        w->MinSize = limits_.At(LeafWizardScreenDpi(), w->Mode() == wmInsert);
    };
}

TfrmTreeLeafWizard::~TfrmTreeLeafWizard() = default;

void TfrmTreeLeafWizard::SetStepCaptions(const QString& insert, const QString& other) {
    // Step 0 is the one the constructor added; steps added later keep their own captions.
    TkxWizardStep* step = Wizard->Steps().GetItem(0);
    step->SetModeCaption(wmInsert, insert);
    step->SetModeCaption(wmUpdate, other);
    step->SetModeCaption(wmInform, other);
}

bool TfrmTreeLeafWizard::HasDuplicate() {
    if (!driver_ || !driver_->Editable())
        return false;
    // A DuplicateCheck set on the form replaces the driver's check entirely.
    if (DuplicateCheck)
        return DuplicateCheck();
    return driver_->CheckDuplicate(DuplicateQuestion);
}

void TfrmTreeLeafWizard::BindDriver(TqorWizard* driver) {
    // A driver of another type gives null here, and HasDuplicate then answers false.
    driver_ = dynamic_cast<TAbsTreeLeafWizard*>(driver);
    // The status line is the leaf's text without a caption (the driver installed it already).
    Wizard->OnCanNext = [this](TkxCustomWizard*, QVariant& value) { value = !HasDuplicate(); };
    // A duplicate keeps the window open before the driver writes anything.
    TkxWizardGetValueEvent apply = Wizard->OnApply;
    // Wraps the handler already installed, so the driver must have set its own before this call.
    // The old handler is captured by value because the assignment overwrites it. Binding twice
    // would wrap the wrapper.
    Wizard->OnApply = [this, apply](TkxCustomWizard* w, QVariant& value) {
        if (HasDuplicate()) {
            value = false;
            return;
        }
        // Success is the default when there was no earlier handler; an earlier one may still
        // change it to false.
        value = true;
        if (apply)
            apply(w, value);
    };
}

// Update and information mode share one caption.
TkxWizardStep* AddModeStep(TkxCustomWizard* wizard, QWidget* panel, const char* insertCaption,
                           const char* otherCaption) {
    TkxWizardStep* step = wizard->Steps().Add();
    step->SetPanel(panel);
    step->SetModeCaption(wmInsert, LocalizeString(QString::fromUtf8(insertCaption)));
    step->SetModeCaption(wmUpdate, LocalizeString(QString::fromUtf8(otherCaption)));
    step->SetModeCaption(wmInform, LocalizeString(QString::fromUtf8(otherCaption)));
    return step;
}

// Returns the outer panel, meant for a step, and hands back the inner one through editorPanel.
// Both belong to their parents, so the caller frees neither.
QWidget* MakeDescriptionPanel(QWidget* parent, QWidget*& editorPanel) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnDescription"));
    auto* layout = new QVBoxLayout(panel);
    editorPanel = new QWidget(panel);
    editorPanel->setObjectName(QStringLiteral("pnDescriptionEditor"));
    new QVBoxLayout(editorPanel);
    layout->addWidget(editorPanel, 1);
    return panel;
}
