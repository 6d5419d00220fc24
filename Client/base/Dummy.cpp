/*
 * Turns an accepted close of this widget into the end of the event loop, with exit code 0.
 */
#include "Client/base/Dummy.h"

#include <QCloseEvent>
#include <QCoreApplication>

TfrmDummy::TfrmDummy(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
    resize(0, 0);
    // An ignored close event leaves the object alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DontShowOnScreen);
}

void TfrmDummy::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (CloseQueryHandler)
        CloseQueryHandler(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::exit(0);
}
