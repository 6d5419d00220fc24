#pragma once

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A button with its object name and caption (the caption through the localizer).
QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption);
// The buttons right-aligned in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

// Appends a right-aligned row of buttons (object name, caption) to the layout; the first is the
// default button. Answers the buttons in the order given.
std::vector<QPushButton*> AddButtonRow(QBoxLayout* layout, QWidget* owner,
                                       std::initializer_list<std::pair<const char*, QString>> buttons);

// The "O&K" and "О&тмена" buttons at the foot of a dialog's layout, right-aligned.
void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel);

// A window that holds work (a tool, a catalogue edited in one visit) closes only through its commands
// and its close button: a bare Escape that no field takes is dropped instead of closing it (Escape
// closes a dialog by default, and a window inside an undo block would ask to throw its edits away).
void KeepOpenOnEscape(QDialog* window);
