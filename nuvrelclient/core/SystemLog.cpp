#include "nuvrelclient/core/SystemLog.h"

#include "nuvrelclient/core/TextFiles.h"
#include "platform/system/SecretMask.h"
#include "platform/system/SpecialFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void RaiseAbort(const QString& text) {
    throw EAbort(text);
}

QString ExceptionMessage(const std::exception& e) {
    if (const auto* abort = dynamic_cast<const EAbort*>(&e))
        return abort->Message();
    return QString::fromUtf8(e.what());
}

namespace {

// The parts server's connection strings separate their fields by "|" and quote a value holding one;
// an unquoted password is masked up to there (texts of other kinds lose a little more, never less).
constexpr QStringView logSeparators = u"|";

struct LogState {
    std::mutex mutex;
    QString fileName;
    QString prefix;
    QString lastError;
    int fd = -1;
    std::function<QDateTime()> clock;
};

// Never destroyed: the library's unload closes the file and empties the texts through Done(), and
// writers that run while other static objects go away still find the state. It lives in the library's
// own static storage, not on the heap, so a library unloaded and loaded again leaves nothing behind.
LogState& state() {
    alignas(LogState) static unsigned char storage[sizeof(LogState)];
    static LogState* s = new (storage) LogState;
    return *s;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void closeFile(LogState& s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

// Holds the exclusive lock that every writer of the file, in any process, takes for one line.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// A file without the mark, too short to hold it or over the limit starts again (under the lock).
bool needsNewStart(int fd) {
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size < 2 || st.st_size > TSystemLog::SizeLimit)
        return true;
    char mark[2];
    return ::pread(fd, mark, 2, 0) != 2 || std::memcmp(mark, Utf16LEMark, 2) != 0;
}

QString prefixOrBlank(const QString& prefix) {
    return prefix.isEmpty() ? QStringLiteral(" ") : prefix;
}

QDateTime now(const LogState& s) {
    return s.clock ? s.clock() : QDateTime::currentDateTime();
}

// Empties the file in place, so that every process holding it keeps writing to the same file.
bool startAnew(LogState& s) {
    if (::ftruncate(s.fd, 0) != 0) {
        s.lastError = systemError();
        return false;
    }
    const QString header = prefixOrBlank(s.prefix) + '|' + TSystemLog::FormatDateTime(now(s)) +
                           QStringLiteral("|---Log created---|\r\n");
    if (!writeAll(s.fd, QByteArray(Utf16LEMark, 2) + EncodeUtf16LE(header))) {
        s.lastError = systemError();
        return false;
    }
    return true;
}

// Creates the missing folders of the path, private to the user.
bool forceDirectories(const QString& dir) {
    QStringList missing;
    QString probe = QFileInfo(dir).absoluteFilePath();
    while (!QFileInfo::exists(probe)) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    for (const QString& m : missing)
        if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return QFileInfo(dir).isDir();
}

// Opens the file for appending, creating it and its folder; the caller starts it anew when needed.
bool openFile(LogState& s, const QString& name) {
    closeFile(s);
    if (name.isEmpty())
        return false;
    const QFileInfo fi(name);
    if (!fi.exists() && !forceDirectories(fi.absolutePath()))
        RaiseAbort(QStringLiteral("Can't force directory \"%1\"").arg(fi.absolutePath()));
    s.fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (s.fd < 0) {
        s.lastError = systemError();
        return false;
    }
    return true;
}

// Whether the open descriptor still is the file of that name: another process (or the user) may have
// removed or replaced it.
bool stillSameFile(const LogState& s) {
    struct stat byName = {};
    struct stat byFd = {};
    return ::stat(QFile::encodeName(s.fileName).constData(), &byName) == 0 && ::fstat(s.fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

void writeLine(TLogLevel level, const QString& subject, const QString& id) {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    const QString line =
        TSystemLog::FormatLine(s.prefix, now(s), level, subject, id) + QStringLiteral("\r\n");
    if (s.fd >= 0 && !stillSameFile(s))
        closeFile(s);
    if (s.fd < 0 && !openFile(s, s.fileName))
        return; // the line is lost, the caller goes on
    FileLock lock(s.fd);
    if (needsNewStart(s.fd) && !startAnew(s))
        return;
    if (writeAll(s.fd, EncodeUtf16LE(line)))
        s.lastError.clear();
    else
        s.lastError = systemError();
}

QString levelText(TLogLevel level) {
    switch (level) {
    case TLogLevel::Fatal:
        return QStringLiteral("FATAL");
    case TLogLevel::Error:
        return QStringLiteral("ERROR");
    case TLogLevel::Event:
        return QStringLiteral("EVENT");
    case TLogLevel::Warning:
        return QStringLiteral("WARNG");
    }
    return {};
}

} // namespace

QString TSystemLog::FormatDateTime(const QDateTime& when) {
    const QLocale loc;
    // The long time without its time-zone name: the log is read by people in the same place.
    static const QRegularExpression zone(QStringLiteral(R"(\s*\bt+\b)"));
    const QString timeFormat = loc.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return loc.toString(when.date(), QLocale::ShortFormat) + ' ' + loc.toString(when.time(), timeFormat);
}

QString TSystemLog::FormatLine(const QString& prefix, const QDateTime& when, TLogLevel level,
                               const QString& subject, const QString& id) {
    QString line = prefixOrBlank(prefix) + '|' + FormatDateTime(when) + '|' + levelText(level) + '|' +
                   platform::maskSecrets(subject, logSeparators);
    if (!id.isEmpty())
        line += QStringLiteral(" [") + platform::maskSecrets(id, logSeparators) + ']';
    return line + '|';
}

void TSystemLog::Init(const QString& aLogFileName, const QString& aPrefix, bool aNewLog) {
    NoErrors();
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    s.fileName.clear();
    s.prefix = aPrefix;
    if (!openFile(s, aLogFileName))
        return;
    {
        FileLock lock(s.fd);
        if ((aNewLog || needsNewStart(s.fd)) && !startAnew(s)) {
            closeFile(s);
            return;
        }
    }
    s.fileName = aLogFileName;
    closeFile(s);
}

void TSystemLog::Event(const QString& Subject) {
    writeLine(TLogLevel::Event, Subject, {});
}

void TSystemLog::Warning(const QString& Subject, const QString& WarnID) {
    writeLine(TLogLevel::Warning, Subject, WarnID);
}

void TSystemLog::Error(const QString& Subject, const QString& ErrID, bool aRaise) {
    writeLine(TLogLevel::Error, Subject, ErrID);
    if (aRaise)
        throw EAbort(QStringLiteral("Operation aborted"), true);
}

void TSystemLog::Fatal(const QString& Subject, const QString& ErrID) {
    writeLine(TLogLevel::Fatal, Subject, ErrID);
}

void TSystemLog::Fatal(const QString& Subject) {
    RaiseAbort(Subject);
}

void TSystemLog::NoErrors() {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    s.lastError.clear();
}

void TSystemLog::Truth(bool aCondition, const QString& aExceptionMessage) {
    if (!aCondition)
        RaiseAbort(aExceptionMessage);
}

QString TSystemLog::GetPath(TDestinationDir aDest) {
    platform::SpecialFolder kind;
    switch (aDest) {
    case ddAppData:
        kind = platform::SpecialFolder::RoamingAppData;
        break;
    case ddNearDll:
        kind = platform::SpecialFolder::SharedAppData;
        break;
    default:
        return {};
    }
    QString base;
    if (!platform::getSpecialFolder(kind, QString(), base))
        RaiseAbort(QStringLiteral("Can't get the application data folder"));
    return platform::resolvePathIgnoringCase(base, QStringLiteral("Vornik\\NUVREL\\"));
}

QString TSystemLog::CurrentFileName() {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    return s.fileName;
}

QString TSystemLog::LastError() {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    return s.lastError;
}

void TSystemLog::Done() {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    closeFile(s);
    // Released, not only emptied: the state is never destroyed.
    s.fileName = QString();
    s.prefix = QString();
    s.lastError = QString();
}

void TSystemLog::SetClock(std::function<QDateTime()> clock) {
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    s.clock = std::move(clock);
}

void TSystemLog::SelectLogFile(const QString& FileName, TDestinationDir Dest) {
    const QString name = GetPath(Dest) + FileName;
    LogState& s = state();
    std::lock_guard guard(s.mutex);
    if (name != s.fileName) {
        closeFile(s);
        s.fileName = name;
    }
}

namespace {

template <typename Write> void logTo(const QString& fileName, TDestinationDir dest, Write write) {
    try {
        TSystemLog::SelectLogFile(fileName, dest);
        write();
    } catch (...) {
        // A log that cannot be written must never break the operation that reports.
    }
}

} // namespace

void LogEventTo(const QString& Subject, const QString& FileName, TDestinationDir Dest) {
    logTo(FileName, Dest, [&] { TSystemLog::Event(Subject); });
}

void LogWarningTo(const QString& Subject, const QString& FileName, TDestinationDir Dest) {
    logTo(FileName, Dest, [&] { TSystemLog::Warning(Subject, {}); });
}

void LogFatalTo(const QString& Subject, const QString& FileName, TDestinationDir Dest) {
    logTo(FileName, Dest, [&] { TSystemLog::Fatal(Subject, QString()); });
}

void LogErrorTo(const QString& Subject, const QString& FileName, TDestinationDir Dest) {
    logTo(FileName, Dest, [&] { TSystemLog::Error(Subject, {}, false); });
}
