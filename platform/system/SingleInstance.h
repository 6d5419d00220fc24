#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// A named guard that only one process of the user holds at a time (a lock file in the runtime
// folder; a crashed holder's lock is taken over). The automation layer may hold a bus name instead.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& name);
    ~SingleInstanceGuard();

    // True when this process now holds the guard (also when it already held it).
    bool tryAcquire();
    // After a failed tryAcquire: whether another process holds the guard (otherwise its lock file could
    // not be written: a full disk, a runtime folder without the right to write).
    bool heldElsewhere() const { return heldElsewhere_; }
    QString lockFilePath() const { return path_; }
    void release();
    bool isHeld() const;

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool heldElsewhere_ = false;
};

} // namespace platform
