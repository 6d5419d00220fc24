/*
 * Edits a text value in one line field. LoadValue fills the field, each change of its text goes
 * out through NotifyChange, and StoreValue writes the text back with the format type. The length
 * limit comes from the stored textValue attribute of TPropValue.
 */
#include "Client/catalogue/propvalues/TextPropValueEditorImpl.h"

#include "Client/model/BusinessClasses.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/StoredTextField.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

const TPropValueEditorClass TfrmTextPropValueEditor::Class =
    MakeEditorClass<TfrmTextPropValueEditor>("TfrmTextPropValueEditor");

TfrmTextPropValueEditor::TfrmTextPropValueEditor(QWidget* parent) : TfrmCustomPropValueEditor(parent) {
    setObjectName(QStringLiteral("frmTextPropValueEditor"));
    auto* layout = new QVBoxLayout(this);
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    LimitToStoredText(edText, {TPropValue::ClassName, "textValue"});
    layout->addWidget(edText);
    layout->addStretch(1);
    connect(edText, &QLineEdit::textChanged, this, [this] { NotifyChange(); });
}

void TfrmTextPropValueEditor::SetEditMode(bool editable) {
    TfrmCustomPropValueEditor::SetEditMode(editable);
    edText->setReadOnly(!editable);
    // A read-only field takes its parent's colour, so it does not look like an input.
    edText->setFrame(editable);
    QPalette palette = edText->palette();
    // The editable colour comes from the application, because the field's own base may still hold
    // the window colour from an earlier read-only turn.
    palette.setBrush(QPalette::Base, editable ? QApplication::palette().base() : palette.window());
    edText->setPalette(palette);
}

// Blanks alone count as empty: "  " is empty, " a" is not.
bool TfrmTextPropValueEditor::IsEmpty() {
    return edText->text().trimmed().isEmpty();
}

void TfrmTextPropValueEditor::LoadValue(TPropValue* value) {
    TfrmCustomPropValueEditor::LoadValue(value);
    if (value)
        LoadFieldText(edText, value->GetAsText());
}

void TfrmTextPropValueEditor::StoreValue(TPropValue* value) {
    if (!value)
        return;
    value->SetFormatType(4);
    value->SetAsText(edText->text());
}

void TfrmTextPropValueEditor::FocusFirst() {
    // Equal margins on both sides: a panel 300 wide with the field at x 11 gives 278, and never
    // less than 0.
    if (QWidget* panel = edText->parentWidget())
        edText->setMinimumWidth(std::max(0, panel->width() - 2 * edText->x()));
    edText->setFocus();
}
