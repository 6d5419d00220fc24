#pragma once

#include <QObject>
#include <memory>
#include <vector>

class TIdleExecutor;

// A background job run whenever the event loop has nothing else to do. A job decides itself whether
// it has work; it must return quickly.
class TIdleJob {
public:
    virtual ~TIdleJob() = default;
    virtual void Execute() = 0;

    TIdleExecutor* Executor = nullptr;
    int SuspendCount = 0;
    bool Enabled = true;
};

class TIdleExecutor {
public:
    TIdleExecutor() = default;
    ~TIdleExecutor();
    TIdleExecutor(const TIdleExecutor&) = delete;
    TIdleExecutor& operator=(const TIdleExecutor&) = delete;

    // Takes ownership; the index is clamped to the list.
    void AddJob(int index, std::unique_ptr<TIdleJob> job);
    // Removes the job from the list and hands it back (the object space removes its job on close).
    std::unique_ptr<TIdleJob> RemoveJob(TIdleJob* job);
    void Clear();
    void RunJobs();
    // Counted: n suspensions need n resumptions; an extra resumption changes nothing.
    void SuspendAll();
    void ResumeAll();

    int Count() const { return static_cast<int>(jobs_.size()); }
    TIdleJob* GetJob(int index) const;
    TIdleJob* CurrentJob() const { return current_; }

    bool Enabled = true;

    // Runs RunJobs once each time the Qt event loop turns idle after handling an event, while `Enabled`
    // holds; between such moments the loop sleeps. One hook of the main thread drives every attached
    // executor, so attaching several adds no wake-ups.
    void AttachToEventLoop();
    void DetachFromEventLoop();

private:
    std::vector<std::unique_ptr<TIdleJob>> jobs_;
    TIdleJob* current_ = nullptr;
    bool running_ = false;
    bool attached_ = false;
};

// RAII pair of SuspendAll/ResumeAll around a long operation.
class TIdleSuspender {
public:
    explicit TIdleSuspender(TIdleExecutor* e) : e_(e) {
        if (e_)
            e_->SuspendAll();
    }
    ~TIdleSuspender() {
        if (e_)
            e_->ResumeAll();
    }
    TIdleSuspender(const TIdleSuspender&) = delete;
    TIdleSuspender& operator=(const TIdleSuspender&) = delete;

private:
    TIdleExecutor* e_;
};

// Cursor values of the program: 0 default, -11 hourglass, -17 waiting for the database.
enum : int { crDefault = 0, crHourGlass = -11, crSQLWait = -17 };

// The stack of screen cursors: nested long operations push the hourglass and restore what was shown
// before them when they pop.
class TCursorManager {
public:
    TCursorManager();
    void Push(int cursor);
    void PushHourGlass() { Push(crHourGlass); }
    void PushSQLWait() { Push(crSQLWait); }
    // Shows the value below the top; with nothing left to show, the default cursor.
    void Pop();
    // The cursor value now shown.
    int Current() const { return shown_; }
    int Depth() const { return static_cast<int>(stack_.size()); }

private:
    void Show(int cursor);
    std::vector<int> stack_;
    int shown_ = crDefault;
    int overrides_ = 0;
};

TCursorManager& CursorManager();

// Pushes the hourglass for the lifetime of the object.
class TWaitCursor {
public:
    explicit TWaitCursor(int cursor = crHourGlass) { CursorManager().Push(cursor); }
    ~TWaitCursor() { CursorManager().Pop(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
