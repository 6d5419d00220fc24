#pragma once

#include <QList>
#include <QPointer>
#include <vector>

class QAction;
class QWidget;

// Holds back commands and controls while a long run serves the event loop, so that the user starts no
// second run and closes nothing underneath it. What was enabled is enabled again on every way out, an
// error included; what was disabled stays so. `running` is true for the guard's life.
class TRunGuard {
public:
    TRunGuard(bool& running, const QList<QAction*>& actions, const std::vector<QWidget*>& widgets);
    ~TRunGuard();
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

private:
    bool& running_;
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QWidget>> widgets_;
};
