#include "Client/ui/StoredTextField.h"

#include "Client/model/BusinessClassesModel.h"

#include <QComboBox>
#include <QLineEdit>

void LimitToStoredText(QLineEdit* edit, TStoredText member) {
    if (!edit || !member)
        return;
    const QString cls = QString::fromUtf8(member.ClassName);
    const QString name = QString::fromUtf8(member.Member);
    const int width = StoredTextWidth(cls, name);
    // Qt's default limit stands for a text without a bound.
    edit->setMaxLength(width > 0 ? width : 32767);
    edit->setProperty(StoredTextProperty, QStringLiteral("%1.%2").arg(cls, name));
}

void LimitToStoredText(QComboBox* combo, TStoredText member) {
    if (combo && combo->lineEdit())
        LimitToStoredText(combo->lineEdit(), member);
}
