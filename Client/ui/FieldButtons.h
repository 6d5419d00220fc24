#pragma once

#include <QIcon>

class QAction;
class QLineEdit;

// The picture of an edit field's "..." button. A line edit draws its actions by their icon alone, so an
// action with an empty icon is an invisible button the user can only hit by chance.
QIcon EllipsisIcon();

// Puts the action at the end of the field as a "..." button (the action keeps its text as the tool tip).
void AddEllipsisButton(QLineEdit* edit, QAction* action);
