#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QLineEdit;
class QWidget;

// The picture of an edit field's "..." button. A line edit draws its actions by their icon alone, so an
// action with an empty icon is an invisible button the user can only hit by chance.
QIcon EllipsisIcon();

// Puts the action at the end of the field as a "..." button (the action keeps its text as the tool tip).
void AddEllipsisButton(QLineEdit* edit, QAction* action);

// Loads a text the user may go on to edit (a name read from its object) into a line edit or an
// editable combo box, showing it from its start: setting a text leaves the cursor, and with it the
// view, at the text's end, so a name longer than the field opened on its last words. A field the user
// is typing in keeps its cursor.
void LoadFieldText(QWidget* field, const QString& text);

// Shows a text in a field (a picker's choice, a value the user does not type): from its start, as a
// name or a document number is read, not scrolled to its end as a line edit leaves a text it was given;
// the whole text is the tool tip. A field the user is typing in keeps its cursor.
void ShowFieldText(QLineEdit* field, const QString& text);
