#pragma once
// Drives the real group wizard from a test while it runs modally: the act runs once the wizard's window
// shows its first step; what the act leaves open closes as cancelled.
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/ui/ModalDriver.h"

#include <QApplication>
#include <QTimer>
#include <functional>

namespace groupwizardtest {

using Act = std::function<void(TfrmGroupWizard*, TkxWizardForm*)>;

// The group wizard's window, once it is the modal window and shows its first step.
inline TkxWizardForm* ShownGroupWizard(QDialog* modal) {
    TqorWizard* driver = FindWizardByFormClass(&TfrmGroupWizard::staticMetaObject);
    TkxCustomWizard* w = driver ? driver->Wizard() : nullptr;
    TkxWizardForm* form = w ? w->Form() : nullptr;
    return form && form == modal && w->Steps().CurrentIndex() >= 0 ? form : nullptr;
}

inline void WhenShown(Act act, bool* ran) {
    testsupport::WhenModalWindow([](QDialog* modal) { return ShownGroupWizard(modal) != nullptr; },
                                 [act](QDialog* modal) {
                                     TkxWizardForm* form = ShownGroupWizard(modal);
                                     TkxCustomWizard* w = form->Wizard();
                                     act(qobject_cast<TfrmGroupWizard*>(w->parent()), form);
                                     if (QApplication::activeModalWidget() == form)
                                         w->Cancel();
                                 },
                                 ran);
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
