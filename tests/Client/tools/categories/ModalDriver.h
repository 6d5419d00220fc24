#pragma once
// Drives a window that runs modally: the act runs on it once it shows.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

// Runs the act on the modal window once it shows; a window the act leaves open is rejected, so a
// failing test never hangs.
inline void WhenModal(std::function<void(QDialog*)> act, bool* ran) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, tries, act, ran] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*tries < 500)
                QTimer::singleShot(10, [poll] { (*poll)(); });
            else
                *poll = nullptr;
            return;
        }
        std::function<void()> keep = std::move(*poll);
        *ran = true;
        act(dialog);
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}
