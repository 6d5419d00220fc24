#include "Client/core/upgrade/UpgradeLock.h"

#include "Client/base/ConnectionStrings.h"
#include "Client/base/ErrorsFile.h"
#include "platform/system/Registry.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kDefaultWaitSeconds = 600;
constexpr int kLongestWaitSeconds = 3600;
constexpr int kTryEveryMs = 100;

// Where the lock of the catalogue is taken: the SQLite file itself, or (shared) the name of the server
// database the lock is named after.
QString LockFileOf(const QString& connectionString, bool& shared) {
    const QStringList files = CatalogueFilesOf(connectionString);
    shared = false;
    if (DBKindOfConnectionString(connectionString) == TDatabaseKind::Access)
        return files.isEmpty() ? QString() : files.first();
    QString key = files.isEmpty() ? ConnectionStringValue(connectionString, QStringLiteral("Location"))
                                  : QDir::cleanPath(files.first());
    if (key.isEmpty())
        key = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
    if (key.isEmpty())
        return {};
    shared = true;
    return key;
}

// The lock of a server database: a name in the machine's abstract socket space, which one process at a
// time can hold, every user of the machine sees (an installer and the user meet there), and which
// leaves no file and goes with the process that held it.
bool BindLockName(int fd, const QString& key) {
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(32);
    const QByteArray name = "vodudorud-upgrade-" + digest;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                  socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))) == 0;
}

// The descriptors on catalogue files, one per file and kept for the process's life: closing a
// descriptor drops every POSIX lock the process holds on the file, SQLite's own among them, even
// while its connection is in a transaction.
QHash<QString, int>& CatalogueDescriptors() {
    static QHash<QString, int> descriptors;
    return descriptors;
}

} // namespace

TUpgradeLock::TUpgradeLock(const QString& connectionString) {
    bool shared = false;
    fileName_ = LockFileOf(connectionString, shared);
    if (fileName_.isEmpty())
        return;
    shared_ = shared;
    const QString canonical = QFileInfo(fileName_).canonicalFilePath();
    if (!shared && !canonical.isEmpty() && CatalogueDescriptors().contains(canonical)) {
        // Still the file of that name (a catalogue restored from a copy is another file).
        const int kept = CatalogueDescriptors().value(canonical);
        struct stat open {
        }, named{};
        if (::fstat(kept, &open) == 0 && ::stat(QFile::encodeName(canonical).constData(), &named) == 0 &&
            open.st_dev == named.st_dev && open.st_ino == named.st_ino) {
            fd_ = kept;
            return;
        }
    }
    if (shared) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return;
    }
    // The lock needs an open descriptor only: read access is enough; only a regular file is locked
    // (never a pipe, which would wait).
    fd_ = ::open(QFile::encodeName(fileName_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    CatalogueDescriptors().insert(QFileInfo(fileName_).canonicalFilePath(), fd_);
}

TUpgradeLock::~TUpgradeLock() {
    Release();
    if (fd_ >= 0 && shared_)
        ::close(fd_);
}

TUpgradeLock::TResult TUpgradeLock::Acquire(int waitMs, const std::function<bool()>& cancelled) {
    if (fd_ < 0)
        return TResult::Failed;
    if (held_)
        return TResult::Held;
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (shared_ ? BindLockName(fd_, fileName_) : ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return TResult::Held;
        }
        if (shared_ ? errno != EADDRINUSE : (errno != EWOULDBLOCK && errno != EINTR))
            return TResult::Failed;
        if (cancelled && cancelled())
            return TResult::Cancelled;
        if (deadline.hasExpired())
            return TResult::TimedOut;
        QThread::msleep(kTryEveryMs);
    }
}

void TUpgradeLock::Release() {
    if (fd_ >= 0 && held_) {
        if (shared_) {
            // A bound socket keeps its name until it is closed; the next Acquire binds a new one.
            ::close(fd_);
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        } else {
            ::flock(fd_, LOCK_UN);
        }
    }
    held_ = false;
}

int TUpgradeLock::WaitSetting() {
    const qint64 seconds = platform::Registry::root(platform::RegistryRoot::LocalMachine)
                               .readInteger(QStringLiteral("Software\\Vornik\\Vodudorud\\Upgrade"),
                                            QStringLiteral("LockWait"), kDefaultWaitSeconds);
    return int(seconds > 0 && seconds <= kLongestWaitSeconds ? seconds : kDefaultWaitSeconds) * 1000;
}
