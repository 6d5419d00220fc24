#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QLineEdit;

// The picture of an edit field's "..." button. A line edit draws its actions by their icon alone, so an
// action with an empty icon is an invisible button the user can only hit by chance.
QIcon EllipsisIcon();

// Puts the action at the end of the field as a "..." button (the action keeps its text as the tool tip).
void AddEllipsisButton(QLineEdit* edit, QAction* action);

// Shows a text in a field (a picker's choice, a value the user does not type): from its start, as a
// name or a document number is read, not scrolled to its end as a line edit leaves a text it was given;
// the whole text is the tool tip. A field the user is typing in keeps its cursor.
void ShowFieldText(QLineEdit* field, const QString& text);
