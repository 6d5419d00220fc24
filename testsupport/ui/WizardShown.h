#pragma once
// Waits, through the modal driver, for a wizard window that has settled on its first step.
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/ui/ModalDriver.h"

#include <functional>

namespace testsupport {

// Whether the wizard window has settled on its first step: its start on showing (a timer that goes back
// to the first step) has run, so a step the test moves to stays.
inline bool WizardSettled(const TkxWizardForm* form) {
    return form && form->Wizard() && !form->TimerOnShow.isActive() &&
           form->Wizard()->Steps().CurrentIndex() >= 0;
}

// Runs the act on the first wizard window that shows, once it has settled on its first step.
inline void WhenWizardShown(std::function<void(TkxWizardForm*)> act, bool* ran = nullptr) {
    WhenModalWindow([](QDialog* dialog) { return WizardSettled(qobject_cast<TkxWizardForm*>(dialog)); },
                    [act](QDialog* dialog) { act(qobject_cast<TkxWizardForm*>(dialog)); }, ran);
}

} // namespace testsupport
