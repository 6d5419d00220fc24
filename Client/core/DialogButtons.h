#pragma once

class QPushButton;
class QVBoxLayout;
class QWidget;

// The "O&K" and "О&тмена" buttons at the foot of a dialog's layout, right-aligned.
void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel);
