#pragma once

// Runs a step on the next window of a class once it is up, then closes it when the step left it open:
// the supplier and context windows' tests drive their modal runs through it.
#include "Client/ui/wizard/kxWizardBaseForm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace reftest {

class OnShowBase : public QObject {
public:
    OnShowBase(std::function<bool(QObject*)> match, std::function<void(QWidget*)> step)
        : match_(std::move(match)), step_(std::move(step)) {
        qApp->installEventFilter(this);
    }
    ~OnShowBase() override { qApp->removeEventFilter(this); }
    bool ran = false;
    // Whether the window was gone (closed by what the step did) when the step returned.
    bool closedByStep = false;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || ran || !o->isWidgetType() || !match_(o))
            return false;
        ran = true;
        QPointer<QWidget> guarded(static_cast<QWidget*>(o));
        auto run = [this, guarded] {
            QTimer::singleShot(0, guarded.data(), [this, guarded] {
                step_(guarded.data());
                closedByStep = !guarded || !guarded->isVisible();
                if (closedByStep)
                    return;
                if (auto* wizard = qobject_cast<TkxWizardForm*>(guarded.data()))
                    wizard->Wizard()->Cancel();
                else if (auto* dialog = qobject_cast<QDialog*>(guarded.data()))
                    dialog->reject();
            });
        };
        // A wizard window is ready once its wizard's show event ran (the first step is set then).
        if (auto* form = qobject_cast<TkxWizardForm*>(o)) {
            TkxCustomWizard* wizard = form->Wizard();
            TkxWizardNotifyEvent before = wizard->OnShow;
            wizard->OnShow = [before, run](TkxCustomWizard* w) {
                if (before)
                    before(w);
                run();
            };
        } else {
            run();
        }
        return false;
    }

private:
    std::function<bool(QObject*)> match_;
    std::function<void(QWidget*)> step_;
};

// The next dialog of class T.
template <class T> class OnShow : public OnShowBase {
public:
    explicit OnShow(std::function<void(T*)> step)
        : OnShowBase([](QObject* o) { return qobject_cast<T*>(o) != nullptr; },
                     [step](QWidget* w) { step(qobject_cast<T*>(w)); }) {}
};

// The next wizard window whose wizard control belongs to a form of class F.
template <class F> class OnWizard : public OnShowBase {
public:
    explicit OnWizard(std::function<void(F*, TkxWizardForm*)> step)
        : OnShowBase(
              [](QObject* o) {
                  auto* w = qobject_cast<TkxWizardForm*>(o);
                  return w && w->Wizard() && qobject_cast<F*>(w->Wizard()->parent());
              },
              [step](QWidget* o) {
                  auto* w = qobject_cast<TkxWizardForm*>(o);
                  step(qobject_cast<F*>(w->Wizard()->parent()), w);
              }) {}
};

} // namespace reftest
