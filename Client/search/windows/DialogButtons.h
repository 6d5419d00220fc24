#pragma once

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

// The button row the dialogs of this folder end with.

// A button with its object name and caption (the caption through the localizer).
QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption);
// The buttons right-aligned in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
