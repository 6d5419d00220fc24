/*
 * Edits the value of one property in a dialog with three stacked pages. SetExternalProp comes
 * before showing: it reads the lists, fills the widgets and picks the page, and showEvent then
 * focuses that page and selects the definition unit. While the user types, Validate puts the text
 * to the classification library where the definition asks for it and switches OK and the error
 * button; UnitChosen converts the number shown when another unit is picked. The property itself is
 * written only in Ok, which also sets the Accepted flag that ShowExternalPropEditor returns.
 */
#include "Client/catalogue/legacy/ExternalPropEditor.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/FieldButtons.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

// ============================================================================ float spin edit

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    // The spin box rounds each value it takes to this many decimals; the default of two would turn
    // 0.126 into 0.13.
    setDecimals(15);
    // The default range of 0 to 99.99 would clamp negative and larger values.
    setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // With tracking on, the change signals come while the user types and not just on leaving the
    // field; the editor's Validate depends on that.
    setKeyboardTracking(true);
}

// As the user reads numbers, with the fifteen digits a value editor keeps (a number converted into
// another unit reads back as it was).
QString TFloatSpinEdit::textFromValue(double value) const {
    return DisplayNumberText(value, 15);
}

// Reads "1,5" and "1.5" alike as 1.5. Text that is no finite number gives 0, which covers the
// unfinished stages that validate lets stand, such as an empty field or a lone "-".
double TFloatSpinEdit::valueFromText(const QString& text) const {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Works on a copy and leaves the typed text alone. Intermediate lets the user go on typing, while
// Invalid makes the spin box refuse the keystroke: "1e" may stand until a digit follows, "12a" is
// refused.
QValidator::State TFloatSpinEdit::validate(QString& text, int&) const {
    QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
        return QValidator::Intermediate;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v))
        return QValidator::Acceptable;
    // "1e" or "1." on the way to a number.
    if (t.endsWith(QLatin1Char('e'), Qt::CaseInsensitive) || t.endsWith(QLatin1Char('.')))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

// ============================================================================ editor

TfrmExternalPropEditor::TfrmExternalPropEditor(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmExternalPropEditor"));
    setWindowTitle(QStringLiteral("Редактирование значения"));
    SetHelpContext(306);
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Свойство"), this));
    edEPD = new QLineEdit(this);
    edEPD->setObjectName(QStringLiteral("edEPD"));
    edEPD->setReadOnly(true);
    root->addWidget(edEPD);

    // A page control without tabs: one page by the property's type.
    pcValue = new QStackedWidget(this);
    pcValue->setObjectName(QStringLiteral("pcValue"));
    auto* numeric = new QWidget(pcValue);
    numeric->setObjectName(QStringLiteral("tsNumeric"));
    auto* numericLayout = new QGridLayout(numeric);
    numericLayout->setContentsMargins(0, 0, 0, 0);
    numericLayout->addWidget(new QLabel(QStringLiteral("Значение"), numeric), 0, 0);
    edNumeric = new TFloatSpinEdit(numeric);
    edNumeric->setObjectName(QStringLiteral("edNumeric"));
    numericLayout->addWidget(edNumeric, 1, 0);
    labMUnit = new QLabel(QStringLiteral("Единица измерения"), numeric);
    labMUnit->setObjectName(QStringLiteral("labMUnit"));
    numericLayout->addWidget(labMUnit, 0, 1);
    MUnitComboBox = new QComboBox(numeric);
    MUnitComboBox->setObjectName(QStringLiteral("MUnitComboBox"));
    numericLayout->addWidget(MUnitComboBox, 1, 1);
    // The pages go in as numeric, enumeration, text, the order of the page constants in the
    // header, because those constants serve as stack indexes.
    pcValue->addWidget(numeric);

    auto* enumeration = new QWidget(pcValue);
    enumeration->setObjectName(QStringLiteral("tsEnum"));
    auto* enumLayout = new QHBoxLayout(enumeration);
    enumLayout->setContentsMargins(0, 0, 0, 0);
    cbEnum = new QComboBox(enumeration);
    cbEnum->setObjectName(QStringLiteral("cbEnum"));
    enumLayout->addWidget(cbEnum, 1);
    btnClear = new QPushButton(QStringLiteral("О&чистить"), enumeration);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    enumLayout->addWidget(btnClear);
    pcValue->addWidget(enumeration);

    auto* text = new QWidget(pcValue);
    text->setObjectName(QStringLiteral("tsText"));
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    edTextValue = new QLineEdit(text);
    edTextValue->setObjectName(QStringLiteral("edTextValue"));
    textLayout->addWidget(edTextValue);
    pcValue->addWidget(text);
    root->addWidget(pcValue);

    const std::vector<QPushButton*> buttons = AddButtonRow(root, this,
                                                           {{"btnOK", QStringLiteral("O&K")},
                                                            {"btnHelp", QStringLiteral("С&правка")},
                                                            {"btnCancel", QStringLiteral("О&тмена")},
                                                            {"btnError", QStringLiteral("О&шибка")}});
    // The indexes follow the list given to AddButtonRow above; a button inserted there shifts
    // them.
    btnOK = buttons[0];
    btnHelp = buttons[1];
    btnCancel = buttons[2];
    btnError = buttons[3];
    // Stays hidden until Validate meets a refusal.
    btnError->hide();
    root->setSizeConstraint(QLayout::SetFixedSize); // the height cannot change

    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { Ok(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    // The library's text as it stands: the message box shows plain text.
    ConnectGuarded(btnError, &QPushButton::clicked, this, [this] { ShowError(lastError_); });
    // No selection means no value: ChosenEnum then gives null and Ok clears the property.
    ConnectGuarded(btnClear, &QPushButton::clicked, this, [this] { cbEnum->setCurrentIndex(-1); });
    connect(edNumeric, &QDoubleSpinBox::textChanged, this, [this] { Validate(); });
    connect(edTextValue, &QLineEdit::textChanged, this, [this] { Validate(); });
    // activated comes from the user's choice and not from setCurrentIndex, so filling the list or
    // selecting the definition unit in code converts nothing.
    connect(MUnitComboBox, &QComboBox::activated, this, [this](int index) { UnitChosen(index); });
}

// Both SetExternalProp and Ok go through this mapping, so the page shown and the way the value is
// stored agree.
int TfrmExternalPropEditor::PageOfType(int propType) {
    switch (propType) {
    case 0:
        return pageNumeric;
    case 1:
        return pageEnum;
    default:
        return pageText;
    }
}

// Everything kept from an earlier property is dropped first. With a null property the dialog stays
// unbound, and Validate and Ok return at once.
void TfrmExternalPropEditor::SetExternalProp(TExternalProp* prop) {
    prop_ = prop;
    units_.clear();
    enums_.clear();
    definitionUnit_ = shownUnit_ = nullptr;
    if (!prop)
        return;
    SetObjectSpace(FindObjectSpace(prop));
    TExternalPropDef* def = prop->GetExternalPropDef();
    // Filling the widgets raises their textChanged signals; the flag keeps Validate quiet until
    // all is in place, and one call at the end judges the finished state.
    filling_ = true;
    ShowFieldText(edEPD, def ? def->GetName() : QString());
    edTextValue->setText(prop->GetDisplay());
    definitionUnit_ = def ? def->GetMeasurementUnit() : nullptr;
    // The lists as the object space reads them now (the enumeration ordered by value, the units of
    // the definition unit's entity by designation).
    if (def && ObjectSpace && ObjectSpace->Evaluator()) {
        osys::ocl::Evaluator& ocl = *ObjectSpace->Evaluator();
        for (osys::Object* o : ocl.evaluate(QStringLiteral("externalEnum->orderby(value)"), def).objects())
            if (auto* item = dynamic_cast<TExternalEnum*>(o))
                enums_ << item;
        if (definitionUnit_)
            for (osys::Object* o :
                 ocl.evaluate(QStringLiteral("measurementUnit.partOf.unitsOrdered"), def).objects())
                if (auto* unit = dynamic_cast<TMeasurementUnit*>(o))
                    units_ << unit;
    }
    // The rows follow enums_, and those of the unit box follow units_, so a row number is also the
    // index into the list. ChosenEnum and ChosenUnit rely on this.
    cbEnum->clear();
    for (TExternalEnum* item : enums_)
        cbEnum->addItem(item->GetValue());
    MUnitComboBox->clear();
    for (TMeasurementUnit* unit : units_)
        MUnitComboBox->addItem(unit->GetUniqueDesignation());
    // Without a definition unit there is nothing to convert from, so the choice is switched off.
    labMUnit->setEnabled(definitionUnit_ != nullptr);
    MUnitComboBox->setEnabled(definitionUnit_ != nullptr);
    const int page = PageOfType(prop->GetPropType());
    pcValue->setCurrentIndex(page);
    // A text found in no row gives -1 and leaves the box without a selection. A number is shown as
    // stored, which is in the definition unit, as Ok converts back to it before storing.
    if (page == pageEnum)
        cbEnum->setCurrentIndex(cbEnum->findText(prop->GetDisplay(), Qt::MatchExactly));
    else if (page == pageNumeric)
        edNumeric->setValue(prop->GetNumberOriginal());
    filling_ = false;
    Validate();
}

void TfrmExternalPropEditor::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    switch (pcValue->currentIndex()) {
    case pageNumeric:
        edNumeric->setFocus();
        break;
    case pageEnum:
        cbEnum->setFocus();
        break;
    default:
        edTextValue->setFocus();
    }
    // A filled combo box stands on its first row; this moves it to the unit the stored number is
    // in and makes that unit the start of the next conversion. If the list lacks the unit, the
    // index is -1 and nothing is selected.
    if (definitionUnit_) {
        shownUnit_ = definitionUnit_;
        MUnitComboBox->setCurrentIndex(int(units_.indexOf(definitionUnit_)));
    }
}

// For a number this is the text in the field and not the double behind it, so the library judges
// what the user wrote, with its own separator.
QString TfrmExternalPropEditor::TypedText() const {
    return pcValue->currentIndex() == pageNumeric ? edNumeric->cleanText() : edTextValue->text();
}

// Starts from acceptance: a definition that isn't validatable, or a space without a configuration
// or dispatcher, leaves OK enabled. Only a refusal or an exception from the library disables it.
void TfrmExternalPropEditor::Validate() {
    if (filling_ || !prop_ || !ObjectSpace)
        return;
    TExternalPropDef* def = prop_->GetExternalPropDef();
    bool accepted = true;
    if (def && def->GetValidateable()) {
        TUserConfig* config = ObjectSpace->GetCurrentConfig();
        TClassificationDispatcher* dispatcher = config ? config->GetClassificationDispatcher() : nullptr;
        if (dispatcher) {
            QString constraints;
            // The typed text reaches the library as a value of its own, never inside an expression.
            try {
                accepted = dispatcher->ValidateValue(QStringLiteral("ExternalProp"), prop_->GetExtKey(),
                                                     TypedText(), constraints);
            } catch (const std::exception& e) {
                // A failing check counts as a refusal, and the message of the exception takes the
                // place of the library's constraints.
                accepted = false;
                constraints = QString::fromUtf8(e.what());
            }
            // An acceptance leaves the earlier text in lastError_; the button that shows it is
            // hidden then.
            if (!accepted)
                lastError_ = constraints;
        }
    }
    btnOK->setEnabled(accepted);
    btnError->setVisible(!accepted);
}

// Null when no row is selected; the callers take that as no unit chosen.
TMeasurementUnit* TfrmExternalPropEditor::ChosenUnit() const {
    const int index = MUnitComboBox->currentIndex();
    return index >= 0 && index < units_.size() ? units_[index] : nullptr;
}

TExternalEnum* TfrmExternalPropEditor::ChosenEnum() const {
    const int index = cbEnum->currentIndex();
    return index >= 0 && index < enums_.size() ? enums_[index] : nullptr;
}

void TfrmExternalPropEditor::UnitChosen(int) {
    TMeasurementUnit* chosen = ChosenUnit();
    // Picking the shown unit again leaves the number untouched, without a needless conversion and
    // its rounding.
    if (!chosen || chosen == shownUnit_)
        return;
    // The conversion starts from the unit shown so far, so shownUnit_ may move on only after it.
    // With 1500 shown in millimetres, picking metres shows 1.5; the changed text also goes through
    // Validate.
    if (shownUnit_)
        edNumeric->setValue(shownUnit_->toUnit(chosen, edNumeric->value()));
    shownUnit_ = chosen;
}

void TfrmExternalPropEditor::Ok() {
    if (!prop_ || !btnOK->isEnabled())
        return;
    switch (PageOfType(prop_->GetPropType())) {
    case pageNumeric: {
        double number = edNumeric->value();
        TMeasurementUnit* chosen = ChosenUnit();
        // The property holds its number in the definition unit whatever unit is shown: 1.5 typed
        // in metres goes back as 1500 when the definition is in millimetres.
        if (definitionUnit_ && chosen && chosen != definitionUnit_)
            number = chosen->toUnit(definitionUnit_, number);
        prop_->SetNumberOriginal(number);
        break;
    }
    case pageEnum:
        // The enumeration link and the text are set as a pair, and cleared as a pair below, so
        // that one never describes another value than the other.
        if (TExternalEnum* item = ChosenEnum()) {
            prop_->SetEnumValue(item);
            prop_->SetValue(item->GetValue());
        } else {
            prop_->SetEnumValue(nullptr);
            prop_->SetValue(QString());
        }
        break;
    default:
        prop_->SetValue(edTextValue->text());
    }
    // Set once the value is stored and before the dialog closes, because ShowExternalPropEditor
    // reads it right after the modal loop. Cancelling leaves it false.
    Accepted = true;
    accept();
}

// A null property gives false without a dialog. The dialog keeps a bare pointer, so the property
// has to outlive the call.
bool ShowExternalPropEditor(TExternalProp* prop) {
    if (!prop)
        return false;
    TfrmExternalPropEditor dialog;
    dialog.SetExternalProp(prop);
    dialog.ShowModal();
    return dialog.Accepted;
}
