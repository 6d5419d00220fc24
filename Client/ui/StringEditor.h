#pragma once

#include "Client/ui/EditString.h"
#include "Client/ui/StoredTextField.h"

#include <functional>

// Checks an entered text: an error text left empty accepts it.
using TStringEditorValidator = std::function<void(quint8 tag, const QString& text, QString& error)>;

// "Ввод значения": one line of text under a caller's label, checked by the caller's validator.
class TfrmStringEditor : public TOneLineDialog {
    Q_OBJECT
public:
    // A field bound to a stored text takes its column's width as its limit; any other 255 characters.
    TfrmStringEditor(quint8 tag, bool allowEmpty, TStringEditorValidator validator, TStoredText stored = {},
                     QWidget* parent = nullptr);

    QLabel* LabelParam;
    QLineEdit* edValue;

private:
    void UpdateOk();
    void Confirm();

    quint8 tag_;
    bool allowEmpty_;
    TStringEditorValidator validator_;
};

// Shows the dialog with the text in the field. On OK the validator sees the trimmed text; an error it
// reports is shown as a warning and the dialog stays open. Answers whether the text was accepted;
// only then is the text replaced by the field's trimmed text. A text of a stored member is limited to
// the member's column.
bool ShowStringEditor(quint8 tag, const QString& label, QString& text, bool allowEmpty,
                      TStringEditorValidator validator = {}, TStoredText stored = {});
