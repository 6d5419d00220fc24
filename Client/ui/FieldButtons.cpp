/*
 * Fills line edits and editable combo boxes so that a long text is read from its start, and gives
 * edit fields a drawn "..." button. ShowFieldText goes through LoadFieldText and then adds the
 * tool tip, so both share its cursor rule.
 */
#include "Client/ui/FieldButtons.h"

#include "Client/ui/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

QIcon EllipsisIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Three dots in the text colour, on the baseline, so the button reads as "...".
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::Text));
    // The dots start at x = 3, 7 and 11, each two pixels wide, which leaves two-pixel gaps.
    for (int i = 0; i < 3; ++i)
        painter.drawRect(3 + 4 * i, 11, 2, 2);
    painter.end();
    return QIcon(pixmap);
}

void AddEllipsisButton(QLineEdit* edit, QAction* action) {
    if (!edit || !action)
        return;
    if (action->icon().isNull())
        action->setIcon(EllipsisIcon());
    if (action->toolTip().isEmpty() || action->toolTip() == action->text())
        action->setToolTip(action->text());
    edit->addAction(action, QLineEdit::TrailingPosition);
}

void LoadFieldText(QWidget* control, const QString& text) {
    auto* combo = qobject_cast<QComboBox*>(control);
    QLineEdit* field = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
    if (!field)
        return;
    // An equal text is not set again, since setting it would move the cursor of a user who is
    // typing.
    if (field->text() != text) {
        if (combo)
            combo->setEditText(text);
        else
            field->setText(text);
    }
    if (field->isReadOnly() || !field->hasFocus())
        field->setCursorPosition(0);
}

void ShowFieldText(QLineEdit* field, const QString& text) {
    if (!field)
        return;
    LoadFieldText(field, text);
    field->setToolTip(PlainToolTip(text));
}
