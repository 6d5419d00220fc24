/*
 * Edits a number in one of three formats, each on its own page: 1 is a single value, 2 a range, 3
 * a base with two deviations. SetPropDef settles the unit, so it comes before LoadValue, which
 * converts the stored numbers into that unit and fills the fields. SwitchFormat and UnitChosen
 * then rewrite the fields as the user changes format or unit, and StoreValue hands the numbers and
 * the chosen unit to the caller's value. The local value's format type records the current format.
 * An edit of a number field runs Validate, which shows or hides the error icon and notifies the
 * dialog; ValidationArmed holds it back while code fills several fields.
 */
#include "Client/catalogue/propvalues/NumericPropValueEditorImpl.h"

#include "Client/base/Localization.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/PrefixSuffix.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/BoldEditors.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Starts with "0", a text that reads as a number, because Validate tests all six fields, including
// those on pages the user never opened.
QLineEdit* numberField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(50);
    return edit;
}

// A number read from a field; 0 when it does not read (validation keeps such a text from being
// stored).
double numberOf(const QLineEdit* edit) {
    double value = 0;
    TryTextToFloat(edit->text(), value);
    return value;
}

} // namespace

const TPropValueEditorClass TfrmNumericPropValueEditor::Class =
    MakeEditorClass<TfrmNumericPropValueEditor>("TfrmNumericPropValueEditor");

TfrmNumericPropValueEditor::TfrmNumericPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmNumericPropValueEditor"));
    auto* layout = new QVBoxLayout(this);

    rgFormatType = new QGroupBox(QStringLiteral("Тип значения"), this);
    rgFormatType->setObjectName(QStringLiteral("rgFormatType"));
    auto* radios = new QHBoxLayout(rgFormatType);
    formatButtons = new QButtonGroup(this);
    const QString captions[3] = {QStringLiteral("пр&остое"), QStringLiteral("&диапазон"),
                                 QStringLiteral("с доп&уском")};
    for (int i = 0; i < 3; ++i) {
        rbFormat[i] = new QRadioButton(captions[i], rgFormatType);
        rbFormat[i]->setObjectName(QStringLiteral("rbFormat%1").arg(i + 1));
        // The button ids are the format codes 1 to 3, so the clicked id goes to SwitchFormat as it
        // is.
        formatButtons->addButton(rbFormat[i], i + 1);
        radios->addWidget(rbFormat[i]);
    }
    rbFormat[0]->setChecked(true);
    layout->addWidget(rgFormatType);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* simple = new QWidget(PageControl);
    auto* simpleForm = new QFormLayout(simple);
    edNumberSimple = numberField("edNumberSimple", simple);
    simpleForm->addRow(QStringLiteral("Значение"), edNumberSimple);
    auto* range = new QWidget(PageControl);
    auto* rangeForm = new QFormLayout(range);
    edMin = numberField("edMin", range);
    edMax = numberField("edMax", range);
    rangeForm->addRow(QStringLiteral("Мин.значение"), edMin);
    rangeForm->addRow(QStringLiteral("Макс.значение"), edMax);
    auto* tolerance = new QWidget(PageControl);
    auto* toleranceForm = new QFormLayout(tolerance);
    edNumberBase = numberField("edNumberBase", tolerance);
    edLow = numberField("edLow", tolerance);
    edHigh = numberField("edHigh", tolerance);
    toleranceForm->addRow(QStringLiteral("Значение"), edNumberBase);
    toleranceForm->addRow(QStringLiteral("+"), edHigh);
    toleranceForm->addRow(QStringLiteral("−"), edLow);
    // The pages must be added in the order of the format codes, because SwitchFormat shows page
    // format - 1.
    PageControl->addWidget(simple);
    PageControl->addWidget(range);
    PageControl->addWidget(tolerance);
    layout->addWidget(PageControl);

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("Ед.измерения"), this));
    MUnitComboBox = new TcxBoldComboBox(this);
    MUnitComboBox->setObjectName(QStringLiteral("MUnitComboBox"));
    MUnitComboBox->setMaxVisibleItems(18);
    // Stays off until SetPropDef finds a measurement entity; without one there are no units to
    // choose from.
    MUnitComboBox->setEnabled(false);
    unitRow->addWidget(MUnitComboBox, 1);
    imageError = new QLabel(this);
    imageError->setObjectName(QStringLiteral("imageError"));
    imageError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    imageError->hide();
    unitRow->addWidget(imageError);
    layout->addLayout(unitRow);

    pnSuffix = new QWidget(this);
    pnSuffix->setObjectName(QStringLiteral("pnSuffix"));
    auto* suffixForm = new QFormLayout(pnSuffix);
    edPrefix = new QLineEdit(pnSuffix);
    edPrefix->setObjectName(QStringLiteral("edPrefix"));
    edPrefix->setMaxLength(50);
    edSuffix = new QLineEdit(pnSuffix);
    edSuffix->setObjectName(QStringLiteral("edSuffix"));
    edSuffix->setMaxLength(50);
    suffixForm->addRow(QStringLiteral("Префикс"), edPrefix);
    suffixForm->addRow(QStringLiteral("Суффикс"), edSuffix);
    layout->addWidget(pnSuffix);
    layout->addStretch(1);

    // Numbers are data, not captions: the localizer leaves them alone.
    for (QLineEdit* edit : {edNumberSimple, edMin, edMax, edNumberBase, edLow, edHigh}) {
        Localizer().LocalizeComponents().ExcludeControl(edit);
        connect(edit, &QLineEdit::textChanged, this, [this] { Validate(); });
    }
    // Qt emits idClicked only for the user's clicks, so the setChecked call in SwitchFormat does
    // not lead back into it.
    connect(formatButtons, &QButtonGroup::idClicked, this, [this](int id) { SwitchFormat(id); });
    connect(MUnitComboBox, QOverload<int>::of(&QComboBox::activated), this, [this] { UnitChosen(); });
    // The prefix and suffix need no check, so they notify directly. ValidationArmed does not hold
    // them back: filling them in LoadValue calls the handler too.
    connect(edPrefix, &QLineEdit::textChanged, this, [this] { NotifyChange(); });
    connect(edSuffix, &QLineEdit::textChanged, this, [this] { NotifyChange(); });
}

void TfrmNumericPropValueEditor::Created() {
    units_ = std::make_unique<osys::ListHandle>(brhPropDef.get(),
                                                QStringLiteral("measurementEntity.unitsOrdered"));
    MUnitComboBox->setBoldHandle(units_.get());
    MUnitComboBox->BoldRowProperties().setExpression(QStringLiteral("uniqueDesignation"));
}

void TfrmNumericPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    UpdateFormatItems();
    // The unit box is left alone, so a reader outside edit mode can still view the numbers in
    // another unit.
    for (QLineEdit* edit : {edNumberSimple, edMin, edMax, edNumberBase, edLow, edHigh, edPrefix, edSuffix})
        edit->setReadOnly(!editable);
}

void TfrmNumericPropValueEditor::SetPropDef(TPropDef* definition) {
    TfrmCustomPropValueEditor::SetPropDef(definition);
    TMeasurementEntity* entity = definition ? definition->GetMeasurementEntity() : nullptr;
    // Both are cleared first, so that a definition without a measurement entity does not keep the
    // units of the one before it. LoadValue then shows the numbers unconverted.
    DisplayUnit = LoadUnit = nullptr;
    if (entity) {
        osys::displayAll();
        TMeasurementUnit* user = entity->GetUserUnit();
        if (!user)
            user = entity->GetBasicUnit();
        MUnitComboBox->SelectObject(user);
        // DisplayUnit is the unit the fields are in now and moves with the user's choice; LoadUnit
        // is the one LoadValue converts into.
        DisplayUnit = LoadUnit = user;
    }
    MUnitComboBox->setEnabled(entity != nullptr);
    TPropDefDomain* domain = definition ? definition->GetPropDefDomain() : nullptr;
    // Either test is enough: being the space's own domain 3, which can be asked only when there is
    // a space, or carrying the coating flag.
    const bool coating =
        domain && ((Space() && domain == Space()->GetPropDefDomain(3)) || domain->GetIsCoating());
    coating_ = coating;
    UpdateFormatItems();
}

void TfrmNumericPropValueEditor::UpdateFormatItems() {
    // Radio buttons have no read-only state: outside edit mode they refuse clicks by being disabled;
    // a coating property takes no tolerance.
    for (int i = 0; i < 3; ++i)
        rbFormat[i]->setEnabled(EditMode && !(i == 2 && coating_));
}

void TfrmNumericPropValueEditor::SetMeasurementSource(TMeasurementUnit* unit) {
    if (!unit)
        return;
    osys::displayAll();
    MUnitComboBox->SelectObject(unit);
    // Only the units change here, not the texts, so this belongs before LoadValue: a field reading
    // 1000 for millimetres would still read 1000 after a change to metres.
    DisplayUnit = LoadUnit = unit;
}

void TfrmNumericPropValueEditor::ShowDocked(QWidget* site, bool editable, TChangeHandler onChange) {
    TfrmCustomPropValueEditor::ShowDocked(site, editable, std::move(onChange));
    ValidationArmed = true;
    // Hidden until LoadValue finds that the value's owner is a TTypoSizeValue.
    pnSuffix->hide();
}

void TfrmNumericPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    if (!value)
        return;
    TPropValueRec rec;
    value->SaveToRecord(rec);
    // The fields are filled one at a time, and a half-filled page can look wrong: going from 0..0
    // to 5..10, the minimum is 5 while the maximum is still 0. Checking then would raise the error
    // icon and notify the dialog.
    ValidationArmed = false;
    if (LoadUnit) {
        // Limits are converted as values and the deviations taken between them, so that a unit with
        // an offset (degrees) shifts nothing twice.
        rec.Factor = 0;
        rec.Origin = LoadUnit->fromBasic(rec.Origin);
        rec.Min = LoadUnit->fromBasic(rec.Min);
        rec.Max = LoadUnit->fromBasic(rec.Max);
        // With kelvin as the basic unit and °C as LoadUnit, a base of 293.15 and limits of 292.15
        // and 295.15 become 20, 19 and 22, so the deviations are -1 and 2. Converted on its own,
        // the deviation of -1 would come out as -274.15.
        rec.Low = rec.Min - rec.Origin;
        rec.High = rec.Max - rec.Origin;
    }
    // Only the page of the value's own format is filled; an unknown format fills none and is shown
    // as a single value below.
    switch (value->GetFormatType()) {
    case 1:
        edNumberSimple->setText(DisplayNumberText(rec.Origin));
        break;
    case 2:
        edMin->setText(DisplayNumberText(rec.Min));
        edMax->setText(DisplayNumberText(rec.Max));
        break;
    case 3:
        edNumberBase->setText(DisplayNumberText(rec.Origin));
        edLow->setText(DisplayNumberText(rec.Low));
        edHigh->setText(DisplayNumberText(rec.High));
        break;
    default:
        break;
    }
    // Armed again just before SwitchFormat, whose Validate makes the one check of the filled
    // fields.
    ValidationArmed = true;
    const int format = value->GetFormatType();
    SwitchFormat(format >= 1 && format <= 3 ? format : 1);
    const bool typoSize = dynamic_cast<TTypoSizeValue*>(value->GetPropHavingObject()) != nullptr;
    pnSuffix->setVisible(typoSize);
    // The two texts can be edited only when the value is present in the designation.
    edPrefix->setEnabled(value->GetPresentAtDesignation());
    edSuffix->setEnabled(value->GetPresentAtDesignation());
    if (typoSize) {
        QString prefix, suffix;
        ParsePrefixSuffix(value->GetTextValue(), prefix, suffix);
        edPrefix->setText(prefix);
        edSuffix->setText(suffix);
    }
}

// The local value decides and the radio buttons count only without one. A code outside 1 to 3, or
// the -1 of a group with nothing checked, becomes 1, so callers can use the result as a button id
// and a page number without testing it.
int TfrmNumericPropValueEditor::CurrentFormat() const {
    TPropValue* local = GetLocalValue();
    const int format = local ? local->GetFormatType() : formatButtons->checkedId();
    return format >= 1 && format <= 3 ? format : 1;
}

QLineEdit* TfrmNumericPropValueEditor::FirstField(int format) const {
    return format == 2 ? edMin : format == 3 ? edNumberBase : edNumberSimple;
}

void TfrmNumericPropValueEditor::SwitchFormat(int format) {
    if (format < 1 || format > 3)
        return;
    TPropValue* local = GetLocalValue();
    // Read before SetFormatType overwrites it; afterwards the old and the new format would be the
    // same and CarryOver would copy nothing.
    PrevFormat = CurrentFormat();
    if (local)
        local->SetFormatType(format);
    formatButtons->button(format)->setChecked(true);
    PageControl->setCurrentIndex(format - 1);
    CarryOver(PrevFormat, format);
    // CarryOver wrote its fields with validation off, so the result is checked here once.
    Validate();
}

// Fills the page of the new format from the old one, so that the user need not type the numbers
// again. With equal formats nothing is copied and only the focus moves.
void TfrmNumericPropValueEditor::CarryOver(int from, int to) {
    // The earlier state is put back at the end rather than simply set to true, so a caller that
    // had validation off keeps it off.
    const bool armed = ValidationArmed;
    ValidationArmed = false;
    if (to == 1) {
        // A single value can hold one number only: a range leaves its minimum and a tolerance its
        // base, and the rest is not carried over.
        if (from == 2)
            edNumberSimple->setText(edMin->text());
        else if (from == 3)
            edNumberSimple->setText(edNumberBase->text());
    } else if (to == 2) {
        if (from == 1) {
            edMin->setText(edNumberSimple->text());
            edMax->setText(edNumberSimple->text());
        } else if (from == 3) {
            // The deviations are signed and added to the base: 10 with -0.2 and 0.5 gives the
            // range 9.8 to 10.5.
            const double base = numberOf(edNumberBase);
            edMin->setText(DisplayNumberText(base + numberOf(edLow)));
            edMax->setText(DisplayNumberText(base + numberOf(edHigh)));
        }
    } else if (to == 3) {
        if (from == 1) {
            edNumberBase->setText(edNumberSimple->text());
            edHigh->setText(QStringLiteral("0"));
            edLow->setText(QStringLiteral("0"));
        } else if (from == 2) {
            // The minimum becomes the base and the width of the range the upper deviation: 5 to 8
            // turns into 5 with +3 and 0, which still covers the same range.
            edNumberBase->setText(edMin->text());
            edHigh->setText(DisplayNumberText(numberOf(edMax) - numberOf(edMin)));
            edLow->setText(QStringLiteral("0"));
        }
    }
    FirstField(to)->setFocus();
    ValidationArmed = armed;
}

void TfrmNumericPropValueEditor::Validate() {
    if (!ValidationArmed)
        return;
    bool ok = true;
    double numbers[6] = {};
    const QLineEdit* fields[6] = {edNumberSimple, edMin, edMax, edNumberBase, edLow, edHigh};
    // Hidden pages count too: a field the user cannot see must not hold a text that does not read.
    for (int i = 0; i < 6; ++i)
        ok = TryTextToFloat(fields[i]->text(), numbers[i]) && ok;
    const int format = CurrentFormat();
    // Only the current format's pair is compared, and equal limits pass: 5 to 5 is accepted, 6 to
    // 5 is not. The indexes follow the order of the fields array, 1 and 2 for the range, 4 and 5
    // for the deviations.
    if (ok && format == 2)
        ok = numbers[2] >= numbers[1];
    if (ok && format == 3)
        ok = numbers[5] >= numbers[4];
    imageError->setVisible(!ok);
    // Switching the format or the unit computes new texts from the present ones, so both are
    // locked until the numbers read and are in order. The number fields stay open, so that the
    // user can mend them.
    rgFormatType->setEnabled(ok);
    edPrefix->parentWidget()->setEnabled(ok);
    // A good check must not open the unit box for a definition without units, so the entity is
    // asked for again.
    MUnitComboBox->setEnabled(ok && GetPropDef() && GetPropDef()->GetMeasurementEntity());
    // Notifies after a failed check as well, with the icon already set, so that a handler asking
    // IsEmpty gets the new state.
    NotifyChange();
}

TMeasurementUnit* TfrmNumericPropValueEditor::ChosenUnit() {
    return dynamic_cast<TMeasurementUnit*>(MUnitComboBox->GetSelectedObject());
}

void TfrmNumericPropValueEditor::UnitChosen() {
    TMeasurementUnit* chosen = ChosenUnit();
    // Converts only between two known and different units: 2.54 in centimetres becomes 25.4 when
    // millimetres are chosen. Choosing the same unit again leaves the texts as typed, without
    // rounding them.
    if (DisplayUnit && chosen && DisplayUnit != chosen) {
        const bool armed = ValidationArmed;
        // Off during the loop, because a range with one limit converted and the other not could
        // fail the check.
        ValidationArmed = false;
        for (QLineEdit* edit : {edNumberSimple, edMin, edMax, edNumberBase, edLow, edHigh}) {
            double number = 0;
            if (!TryTextToFloat(edit->text(), number))
                continue; // a text that does not read stays for the user to mend
            // Fifteen significant digits, so that switching units back and forth loses nothing.
            edit->setText(DisplayNumberText(DisplayUnit->toUnit(chosen, number), 15));
        }
        ValidationArmed = armed;
        Validate();
    }
    // Moved only after the loop, which still needs the old unit to convert from. If nothing is
    // chosen it becomes null, and the next unit is then taken without a conversion.
    DisplayUnit = chosen;
}

void TfrmNumericPropValueEditor::StoreValue(TPropValue* value) {
    if (!value)
        return;
    TPropValueRec rec;
    rec.FormatType = CurrentFormat();
    rec.MUnit = nullptr;
    rec.Options = 0;
    rec.PropDef = GetPropDef();
    switch (rec.FormatType) {
    case 1:
        // A single value is stored as a range of no width, so Min and Max are filled for this
        // format too.
        rec.Origin = rec.Min = rec.Max = TextToFloat(edNumberSimple->text());
        break;
    case 2:
        rec.Min = TextToFloat(edMin->text());
        rec.Max = TextToFloat(edMax->text());
        rec.Origin = rec.Min;
        break;
    case 3:
        rec.Origin = TextToFloat(edNumberBase->text());
        rec.Low = TextToFloat(edLow->text());
        rec.High = TextToFloat(edHigh->text());
        // The lower deviation carries its own sign and is added: a base of 10 with -0.1 and 0.2
        // gives the limits 9.9 and 10.2.
        rec.Min = rec.Origin + rec.Low;
        rec.Max = rec.Origin + rec.High;
        break;
    }
    // Stands only when no unit is chosen; the numbers then go into the record with a null MUnit.
    rec.Factor = 1.0;
    if (TMeasurementUnit* unit = ChosenUnit()) {
        // The record carries the numbers in the chosen unit; LoadFromRecord converts the limits into
        // basic units as values (a deviation converted on its own would be wrong for a unit with an
        // offset).
        rec.Factor = 0;
        rec.MUnit = unit;
    }
    // Written also while pnSuffix is hidden, from whatever the two fields hold.
    FormatPrefixSuffix(edPrefix->text().left(255), edSuffix->text().left(255), rec.Text);
    value->LoadFromRecord(rec, true);
    // Set after the record is loaded, so that the format chosen in the editor has the last word.
    value->SetFormatType(rec.FormatType);
}

bool TfrmNumericPropValueEditor::IsEmpty() {
    // True means that the last check failed, not that the fields are blank. It asks isHidden
    // because isVisible would also be false whenever the form itself is not on the screen, and an
    // error would then go unnoticed.
    return !imageError->isHidden();
}

void TfrmNumericPropValueEditor::FocusFirst() {
    FirstField(CurrentFormat())->setFocus();
}
