#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

// The holder of a tool window that exists once: made on first use, handed out again on every later
// call (the caller binds it anew each time), and forgotten when the window is destroyed, so that the
// next call makes a fresh one instead of touching a freed window.
template <class TWindow> class TSingleInstance {
public:
    template <class TMake> TWindow* Get(TMake&& make) {
        if (!window_) {
            window_ = std::forward<TMake>(make)();
            // A window without an owner would outlive the program's objects otherwise.
            if (QCoreApplication* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, window_.data(), &QObject::deleteLater);
            // The window's lists and handles belong to the catalogue's object system: when that closes (a
            // refresh, the data check) the window, hidden between calls, goes while its objects still
            // exist, and the next call makes a fresh one over the reopened catalogue.
            if constexpr (requires(TWindow * w) { w->ObjectSpace; })
                if (TObjectSpace* space = window_->ObjectSpace)
                    QObject::connect(space, &TObjectSpace::ObjectSystemClosing, window_.data(),
                                     [window = window_.data()] {
                                         if (!window->isVisible())
                                             delete window;
                                     });
        }
        return window_.data();
    }
    // The window when it exists; none before the first call and after its destruction.
    TWindow* Existing() const { return window_.data(); }

private:
    QPointer<TWindow> window_;
};
