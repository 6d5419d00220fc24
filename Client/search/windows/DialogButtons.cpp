/*
 * Makes the dialogs' buttons and sets them in a row, where a stretch placed first pushes them to
 * the right edge.
 */
#include "Client/search/windows/DialogButtons.h"

#include "Client/core/Localization.h"

#include <QHBoxLayout>
#include <QPushButton>

QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(LocalizeString(QString::fromUtf8(caption)), parent);
    // The name is read as Latin-1, the caption as UTF-8.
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
