#pragma once

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Appends a right-aligned row of buttons (object name, caption) to the layout; the first is the
// default button. Answers the buttons in the order given.
std::vector<QPushButton*> AddButtonRow(QBoxLayout* layout, QWidget* owner,
                                       std::initializer_list<std::pair<const char*, QString>> buttons);

// The "O&K" and "О&тмена" buttons at the foot of a dialog's layout, right-aligned.
void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel);
