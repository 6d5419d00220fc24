#pragma once
// The button row the dialogs of the properties panel share.

#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

// Appends a right-aligned row of buttons (object name, caption) to the layout; the first is the
// default button. Answers the buttons in the order given.
inline std::vector<QPushButton*>
AddButtonRow(QBoxLayout* layout, QWidget* owner,
             std::initializer_list<std::pair<const char*, QString>> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    std::vector<QPushButton*> made;
    for (const auto& [name, caption] : buttons) {
        auto* button = new QPushButton(caption, owner);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefault(made.empty());
        row->addWidget(button);
        made.push_back(button);
    }
    layout->addLayout(row);
    return made;
}
