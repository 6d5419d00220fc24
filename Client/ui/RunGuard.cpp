/*
 * Disables the given actions and widgets for its lifetime, remembering just those it disabled
 * itself. They are held in QPointers, so one deleted during the run is skipped when the destructor
 * enables the others again.
 */
#include "Client/ui/RunGuard.h"

#include <QAction>
#include <QWidget>

TRunGuard::TRunGuard(bool& running, const QList<QAction*>& actions, const std::vector<QWidget*>& widgets)
    : running_(running) {
    running_ = true;
    for (QAction* a : actions)
        if (a && a->isEnabled()) {
            actions_.emplace_back(a);
            a->setEnabled(false);
        }
    for (QWidget* w : widgets)
        if (w && w->isEnabled()) {
            widgets_.emplace_back(w);
            w->setEnabled(false);
        }
}

TRunGuard::~TRunGuard() {
    running_ = false;
    for (const QPointer<QAction>& a : actions_)
        if (a)
            a->setEnabled(true);
    for (const QPointer<QWidget>& w : widgets_)
        if (w)
            w->setEnabled(true);
}
