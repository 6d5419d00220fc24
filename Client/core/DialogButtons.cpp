/*
 * Builds the OK and Cancel row of a dialog; the caller gets both buttons back through the
 * reference parameters and has to connect their signals itself, as nothing is connected here.
 */
#include "Client/core/DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void AddOkCancelButtons(QVBoxLayout* layout, QWidget* owner, QPushButton*& ok, QPushButton*& cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(QStringLiteral("O&K"), owner);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("О&тмена"), owner);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}
