#include "Client/base/DialogButtons.h"

#include "Client/base/Localization.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(LocalizeString(QString::fromUtf8(caption)), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

std::vector<QPushButton*> AddButtonRow(QBoxLayout* layout, QWidget* owner,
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

void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel) {
    const std::vector<QPushButton*> made = AddButtonRow(
        layout, owner, {{"btnOK", QStringLiteral("O&K")}, {"btnCancel", QStringLiteral("О&тмена")}});
    ok = made[0];
    cancel = made[1];
}
