#pragma once

#include "platform/system/ShellOpen.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

// Records what would have been handed to the desktop's handler.
class ShellRecorder {
public:
    ShellRecorder() {
        platform::setShellOpenHandler([this](const QString& target, const QStringList& args, const QString&) {
            calls.append(args.isEmpty() ? target : target + ' ' + args.join(' '));
            return platform::shell::Success;
        });
    }
    ~ShellRecorder() { platform::setShellOpenHandler({}); }
    QStringList calls;
};

// Runs action on the next modal dialog once it shows (the dialog is then driven like a user would).
inline void whenModal(std::function<void(QDialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}
