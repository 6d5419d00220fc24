/*
 * Edits a yes/no value with two radio buttons. LoadValue sets them from the local value kept by
 * the base class, StoreValue writes the choice back into a given value, and a click in between is
 * passed on through NotifyChange.
 */
#include "Client/catalogue/propvalues/BooleanPropValueEditorImpl.h"

#include "Client/model/BusinessClasses.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

const TPropValueEditorClass TfrmBooleanPropValueEditor::Class =
    MakeEditorClass<TfrmBooleanPropValueEditor>("TfrmBooleanPropValueEditor");

TfrmBooleanPropValueEditor::TfrmBooleanPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmBooleanPropValueEditor"));
    auto* layout = new QVBoxLayout(this);
    rgBooleanValue = new QGroupBox(this);
    rgBooleanValue->setObjectName(QStringLiteral("rgBooleanValue"));
    auto* radios = new QVBoxLayout(rgBooleanValue);
    rbYes = new QRadioButton(QStringLiteral("Да"), rgBooleanValue);
    rbYes->setObjectName(QStringLiteral("rbYes"));
    rbNo = new QRadioButton(QStringLiteral("Нет"), rgBooleanValue);
    rbNo->setObjectName(QStringLiteral("rbNo"));
    buttons = new QButtonGroup(this);
    buttons->addButton(rbYes, 0);
    buttons->addButton(rbNo, 1);
    radios->addWidget(rbYes);
    radios->addWidget(rbNo);
    layout->addWidget(rgBooleanValue);
    layout->addStretch(1);
    // Only a user's click emits idClicked; the setChecked call in LoadValue does not, so loading a
    // value is not told as a change.
    connect(buttons, &QButtonGroup::idClicked, this, [this] { NotifyChange(); });
}

void TfrmBooleanPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    // Radio buttons have no read-only state: outside edit mode they are disabled.
    rbYes->setEnabled(editable);
    rbNo->setEnabled(editable);
}

void TfrmBooleanPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    // With no local value, "Нет" is checked, just as for a stored false.
    TPropValue* local = GetLocalValue();
    (local && local->GetAsBoolean() ? rbYes : rbNo)->setChecked(true);
}

void TfrmBooleanPropValueEditor::StoreValue(TPropValue* value) {
    if (!value)
        return;
    // The same format code as GetFormatCode returns; the two must stay equal.
    value->SetFormatType(6);
    value->SetAsBoolean(rbYes->isChecked());
}

// Focus goes to the checked button, or to "Да" while neither is checked.
void TfrmBooleanPropValueEditor::FocusFirst() {
    (rbNo->isChecked() ? rbNo : rbYes)->setFocus();
}
