#pragma once

#include <QString>
#include <functional>

// One upgrade of a catalogue at a time. Every start that connects to a catalogue (the user's, an
// installer's unattended run, an automation start) holds this lock from the connection to the end of
// the version check and of the upgrade it may run, so that no run reads the structure while another
// changes it, and a run that waited finds the work done and does not do it again.
//
// The lock is one of the machine, and makes no file: on a SQLite catalogue an advisory lock (flock) of
// the file itself (SQLite's own locks are of another kind and never meet it), on a server catalogue a
// name in the machine's abstract socket space made from the database's path. Runs on other machines
// against one server database are not kept apart.
class TUpgradeLock {
public:
    explicit TUpgradeLock(const QString& connectionString);
    ~TUpgradeLock();
    TUpgradeLock(const TUpgradeLock&) = delete;
    TUpgradeLock& operator=(const TUpgradeLock&) = delete;

    enum class TResult { Held, TimedOut, Cancelled, Failed };
    // Waits for the lock at most waitMs, asking `cancelled` between tries (the wait ends at once when it
    // answers true). A catalogue whose lock cannot even be opened (a missing file) answers Failed; the
    // connection then fails on its own.
    TResult Acquire(int waitMs, const std::function<bool()>& cancelled = {});
    void Release();
    bool Held() const { return fd_ >= 0 && held_; }
    // The file the lock is taken on, or the server database it is named after (for traces).
    const QString& FileName() const { return fileName_; }

    // How long a start waits for another's upgrade: the machine setting LockWait (seconds) under
    // Software\Vornik\Vodudorud\Upgrade, 600 when unset, at most 3600.
    static int WaitSetting();

private:
    QString fileName_;
    int fd_ = -1;
    bool held_ = false;
    bool shared_ = false;
};
