#pragma once
// Drives a real wizard from a test while it runs modally: the act runs once the wizard's window is the
// modal window and shows its first step; what the act leaves open closes as cancelled.
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QApplication>
#include <QTimer>
#include <functional>

namespace testsupport {

// The window of the wizard whose steps sit on a form of the class F, once it is the modal window and
// shows its first step.
template <class F> TkxWizardForm* ShownWizardOf(QDialog* modal) {
    TqorWizard* driver = FindWizardByFormClass(&F::staticMetaObject);
    TkxCustomWizard* w = driver ? driver->Wizard() : nullptr;
    TkxWizardForm* form = w ? w->Form() : nullptr;
    return form && form == modal && WizardSettled(form) ? form : nullptr;
}

template <class F> void WhenWizardOf(std::function<void(F*, TkxWizardForm*)> act, bool* ran = nullptr) {
    WhenModalWindow([](QDialog* modal) { return ShownWizardOf<F>(modal) != nullptr; },
                    [act](QDialog* modal) {
                        TkxWizardForm* form = ShownWizardOf<F>(modal);
                        TkxCustomWizard* w = form->Wizard();
                        act(qobject_cast<F*>(w->parent()), form);
                        if (QApplication::activeModalWidget() == form)
                            w->Cancel();
                    },
                    ran);
}

// Picks the object in the picker of the class once it shows, as the user finds it there and presses
// "Выбрать".
template <class TPicker> void WhenPickerOf(osys::Object* object, bool* ran = nullptr) {
    WhenModalOf<TPicker>(
        [object](TPicker* picker) {
            ASSERT_TRUE(picker->Locate(object));
            picker->ActionSelect->trigger();
        },
        ran);
}

// Goes on with Next until the window closes (insert mode) or presses OK. pressing, where given, runs
// before each press (each is an act of the user's of its own).
inline void FinishWizard(TkxWizardForm* w, int steps = 5, const std::function<void()>& pressing = {}) {
    const auto press = [&](QAction* action) {
        if (pressing)
            pressing();
        action->trigger();
    };
    if (w->Wizard()->Mode() != wmInsert) {
        press(w->ActionOK);
        return;
    }
    for (int i = 0; i < steps && QApplication::activeModalWidget() == w; ++i)
        press(w->ActionNext);
}

// Confirms the wizard as it shows: OK when it offers it, else Next until the window closes.
inline void ConfirmWizard(TkxWizardForm* w, int steps = 8, const std::function<void()>& pressing = {}) {
    if (w->ActionOK->isVisible() && w->ActionOK->isEnabled()) {
        if (pressing)
            pressing();
        w->ActionOK->trigger();
    } else {
        FinishWizard(w, steps, pressing);
    }
}

} // namespace testsupport
