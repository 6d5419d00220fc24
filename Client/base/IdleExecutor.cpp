#include "Client/base/IdleExecutor.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimerEvent>

#include <algorithm>
#include <exception>

namespace {
// Runs the jobs of every attached executor once each time the event loop turns idle after it handled
// something, then lets it sleep. A repeating zero-interval timer would wake the loop at once after every
// run and keep a core busy; here the one-shot zero timer is armed again only by an event that is not
// the hook's own (the application-wide filter sees every event of the main thread). One hook serves all
// executors: with a hook each, every hook's timer event is an outside event to the others and re-arms
// them, so two attached executors kept a core busy between them.
class IdleHook : public QObject {
public:
    static IdleHook& Instance() {
        // Made on first attach and kept for the process; it follows the application object it filters.
        static IdleHook* hook = new IdleHook;
        hook->ensureFilter();
        return *hook;
    }

    void Attach(TIdleExecutor* e) {
        if (std::find(executors_.begin(), executors_.end(), e) == executors_.end())
            executors_.push_back(e);
        arm();
    }
    void Detach(TIdleExecutor* e) {
        executors_.erase(std::remove(executors_.begin(), executors_.end(), e), executors_.end());
        if (executors_.empty())
            timer_.stop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events the jobs send while they run are their own doing, not a reason to run them again.
        if (watched != this && !runningJobs_ && !executors_.empty())
            arm();
        return QObject::eventFilter(watched, event);
    }
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != timer_.timerId())
            return;
        timer_.stop();
        runningJobs_ = true;
        // A job's error goes on to the program's handler; the hook arms again after it all the same.
        const auto done = qScopeGuard([this] { runningJobs_ = false; });
        // A job may detach an executor (the object space closing): walk a snapshot and skip the gone.
        const std::vector<TIdleExecutor*> snapshot = executors_;
        for (TIdleExecutor* e : snapshot) {
            if (std::find(executors_.begin(), executors_.end(), e) == executors_.end() || !e->Enabled)
                continue;
            e->RunJobs();
        }
    }

private:
    void ensureFilter() {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == filtered_)
            return;
        timer_.stop(); // a timer of an earlier application's loop
        if (app)
            app->installEventFilter(this);
        filtered_ = app;
    }
    void arm() {
        if (!timer_.isActive())
            timer_.start(0, this);
    }

    std::vector<TIdleExecutor*> executors_;
    QBasicTimer timer_;
    QPointer<QCoreApplication> filtered_;
    bool runningJobs_ = false;
};
} // namespace

TIdleExecutor::~TIdleExecutor() {
    DetachFromEventLoop();
    Clear();
}

void TIdleExecutor::AddJob(int index, std::unique_ptr<TIdleJob> job) {
    if (!job)
        return;
    job->Executor = this;
    index = std::clamp(index, 0, Count());
    jobs_.insert(jobs_.begin() + index, std::move(job));
}

std::unique_ptr<TIdleJob> TIdleExecutor::RemoveJob(TIdleJob* job) {
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->get() == job) {
            std::unique_ptr<TIdleJob> r = std::move(*it);
            jobs_.erase(it);
            r->Executor = nullptr;
            return r;
        }
    }
    return nullptr;
}

void TIdleExecutor::Clear() {
    current_ = nullptr;
    jobs_.clear();
}

void TIdleExecutor::RunJobs() {
    // A job that opens a nested event loop must not see itself run again from inside.
    if (running_)
        return;
    running_ = true;
    current_ = nullptr;
    const auto done = qScopeGuard([this] {
        current_ = nullptr;
        running_ = false;
    });
    // Jobs may add or remove jobs while running: walk by index over a snapshot of the pointers.
    std::vector<TIdleJob*> snapshot;
    snapshot.reserve(jobs_.size());
    for (auto& j : jobs_)
        snapshot.push_back(j.get());
    // A job that raises keeps neither the jobs after it nor the next rounds from running; the first
    // error is raised again once the round is over, for the program to report.
    std::exception_ptr failure;
    for (TIdleJob* job : snapshot) {
        bool alive = false;
        for (auto& j : jobs_)
            alive = alive || j.get() == job;
        if (!alive || job->SuspendCount != 0 || !job->Enabled)
            continue;
        current_ = job;
        try {
            job->Execute();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TIdleExecutor::SuspendAll() {
    for (auto& j : jobs_)
        ++j->SuspendCount;
}

void TIdleExecutor::ResumeAll() {
    for (auto& j : jobs_)
        if (j->SuspendCount > 0)
            --j->SuspendCount;
}

TIdleJob* TIdleExecutor::GetJob(int index) const {
    return index >= 0 && index < Count() ? jobs_[index].get() : nullptr;
}

void TIdleExecutor::AttachToEventLoop() {
    if (attached_)
        return;
    attached_ = true;
    IdleHook::Instance().Attach(this);
}

void TIdleExecutor::DetachFromEventLoop() {
    if (!attached_)
        return;
    attached_ = false;
    IdleHook::Instance().Detach(this);
}

TCursorManager::TCursorManager() {
    stack_.push_back(crDefault);
}

void TCursorManager::Push(int cursor) {
    stack_.push_back(cursor);
    Show(cursor);
}

void TCursorManager::Pop() {
    if (stack_.size() > 1)
        stack_.pop_back();
    else
        stack_.assign(1, crDefault); // more pops than pushes: the default cursor
    Show(stack_.back());
}

void TCursorManager::Show(int cursor) {
    shown_ = cursor;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (cursor == crDefault) {
        while (overrides_ > 0) {
            QGuiApplication::restoreOverrideCursor();
            --overrides_;
        }
        return;
    }
    const QCursor qc(cursor == crSQLWait ? Qt::BusyCursor : Qt::WaitCursor);
    if (overrides_ == 0) {
        QGuiApplication::setOverrideCursor(qc);
        ++overrides_;
    } else {
        QGuiApplication::changeOverrideCursor(qc);
    }
}

TCursorManager& CursorManager() {
    static TCursorManager manager;
    return manager;
}
