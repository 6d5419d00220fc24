#pragma once

#include "Client/base/CustomApplication.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame of the program's one-line text dialogs: a text field above the buttons OK, Cancel and Help
// (OK the default, Cancel the escape button). The dialogs are modal and made per call.
class TOneLineDialog : public TManagedForm {
    Q_OBJECT
protected:
    explicit TOneLineDialog(QWidget* parent);
    // Puts the given rows above the field and the button row; call once from the constructor.
    void Arrange(const QList<QWidget*>& rowsAboveField);

public:
    QLineEdit* Field;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
};

// Asks for one line of text and offers the texts entered before. The typo-size window asks for the
// prefix (history 0) and the suffix (history 1) that a group operation adds to size values.
class TfrmEditString : public TOneLineDialog {
    Q_OBJECT
public:
    explicit TfrmEditString(QWidget* parent = nullptr);

    QLineEdit* edtName;
    QComboBox* ComboBox;
};

// The two histories of this run (0: prefixes, 1: suffixes), each starting with "0", ",0" and ",00".
// Any other number has none.
QStringList* EditStringHistory(int number);

// Shows the dialog with the caption. The history's last text, when there is one, replaces the given
// text in the field. Whether or not OK was pressed, the text becomes the field's trimmed text and a
// non-empty text the history lacks is added to it. Answers whether OK was pressed.
bool ExecuteEditString(const QString& caption, int historyNumber, QString& text, int maxLength);
