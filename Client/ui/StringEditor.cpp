/*
 * Asks for one line of text in a modal dialog whose OK first runs the caller's check.
 * ShowStringEditor fills the field and waits; Confirm hands the trimmed text to the validator, and
 * an error keeps the dialog open. The caller's text is replaced only after acceptance.
 */
#include "Client/ui/StringEditor.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmStringEditor::TfrmStringEditor(quint8 tag, bool allowEmpty, TStringEditorValidator validator,
                                   TStoredText stored, QWidget* parent)
    : TOneLineDialog(parent), LabelParam(new QLabel(this)), edValue(Field), tag_(tag),
      allowEmpty_(allowEmpty), validator_(std::move(validator)) {
    setObjectName(QStringLiteral("frmStringEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Ввод значения")));
    LabelParam->setObjectName(QStringLiteral("LabelParam"));
    edValue->setObjectName(QStringLiteral("edValue"));
    // The general limit goes first: LimitToStoredText leaves it alone when no member is named, and
    // otherwise puts its own limit over it.
    edValue->setMaxLength(255);
    LimitToStoredText(edValue, stored);
    SetHelpContext(301);
    Arrange({LabelParam});
    LabelParam->setBuddy(edValue);
    setFixedHeight(sizeHint().height());
    // OK runs the check instead of closing at once.
    disconnect(btnOk, &QPushButton::clicked, this, nullptr);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(edValue, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // Sets the first state of OK, as no textChanged has come yet.
    UpdateOk();
}

void TfrmStringEditor::UpdateOk() {
    btnOk->setEnabled(allowEmpty_ || !edValue->text().trimmed().isEmpty());
}

void TfrmStringEditor::Confirm() {
    if (!btnOk->isEnabled())
        return;
    QString error;
    // An empty std::function would throw when called, so no validator means that the text is
    // accepted.
    if (validator_)
        validator_(tag_, edValue->text().trimmed(), error);
    if (!error.isEmpty()) {
        ShowWarning(error);
        edValue->setFocus();
        return;
    }
    accept();
}

bool ShowStringEditor(quint8 tag, const QString& label, QString& text, bool allowEmpty,
                      TStringEditorValidator validator, TStoredText stored) {
    TfrmStringEditor dialog(tag, allowEmpty, std::move(validator), stored);
    dialog.LabelParam->setText(label);
    dialog.edValue->setText(text);
    dialog.edValue->selectAll();
    dialog.edValue->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.edValue->text().trimmed();
    return true;
}
