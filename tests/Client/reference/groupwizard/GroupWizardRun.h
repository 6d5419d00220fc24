#pragma once
// Drives the real group wizard from a test while it runs modally: the act runs once the wizard's window
// shows its first step; what the act leaves open closes as cancelled.
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace groupwizardtest {

using Act = std::function<void(TfrmGroupWizard*, TkxWizardForm*)>;

inline void WhenShown(Act act, bool* ran) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, tries, act, ran] {
        TqorWizard* driver = FindWizardByFormClass(&TfrmGroupWizard::staticMetaObject);
        TkxCustomWizard* w = driver ? driver->Wizard() : nullptr;
        TkxWizardForm* form = w ? w->Form() : nullptr;
        if (!form || !form->isVisible() || w->Steps().CurrentIndex() < 0) {
            if (++*tries < 500)
                QTimer::singleShot(10, [poll] { (*poll)(); });
            else
                *poll = nullptr; // never shown: the cycle ends
            return;
        }
        std::function<void()> keep = std::move(*poll); // ends the cycle, keeps this call alive
        *ran = true;
        act(qobject_cast<TfrmGroupWizard*>(w->parent()), form);
        if (QApplication::activeModalWidget() == form)
            w->Cancel();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Goes on with Next until the window closes (insert mode) or presses OK.
inline void Finish(TkxWizardForm* w) {
    if (w->Wizard()->Mode() != wmInsert) {
        w->ActionOK->trigger();
        return;
    }
    for (int i = 0; i < 5 && QApplication::activeModalWidget() == w; ++i)
        w->ActionNext->trigger();
}

} // namespace groupwizardtest
