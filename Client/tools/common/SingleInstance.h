#pragma once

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
        }
        return window_.data();
    }
    // The window when it exists; none before the first call and after its destruction.
    TWindow* Existing() const { return window_.data(); }

private:
    QPointer<TWindow> window_;
};
