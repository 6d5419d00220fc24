/*
 * Turns a name into a lock file path and holds a QLockFile on it for as long as the guard is held;
 * the destructor releases it.
 */
#include "platform/system/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

SingleInstanceGuard::SingleInstanceGuard(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // Characters that could change the path become "_": "a/b c" gives "a_b_c.instance.lock". Names
    // that differ only in such characters therefore share one guard.
    QString safe = name;
    for (QChar& c : safe)
        if (!c.isLetterOrNumber() && c != '-' && c != '_' && c != '.')
            c = '_';
    path_ = dir + "/" + safe + ".instance.lock";
}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

bool SingleInstanceGuard::tryAcquire() {
    if (lock_ && lock_->isLocked())
        return true;
    lock_ = std::make_unique<QLockFile>(path_);
    lock_->setStaleLockTime(0); // only a dead holder's lock counts as stale
    heldElsewhere_ = false;
    if (lock_->tryLock(0))
        return true;
    // LockFailedError means another holder; other errors mean the file could not be made.
    heldElsewhere_ = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    return false;
}

void SingleInstanceGuard::release() {
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool SingleInstanceGuard::isHeld() const {
    return lock_ && lock_->isLocked();
}

} // namespace platform
