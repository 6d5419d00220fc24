#include "Client/base/ReportsFolder.h"

#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFolderName = "VodudorudReports";

// A folder owned by this user that only this user may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The base the folder goes in: the runtime folder when it is a private folder of this user, else
// the cache folder.
QString baseFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString folderPath(const QString& base) {
    return QDir(base).filePath(QString::fromLatin1(kFolderName));
}

// Opens the folder itself, never through a link; -1 when it is missing or not ours.
int openFolder(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString ReportsFolder() {
    const QString base = baseFolder();
    if (base.isEmpty() || !QDir().mkpath(base))
        return {};
    const QString path = folderPath(base);
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const int fd = openFolder(path);
    if (fd < 0)
        return {};
    // A folder left by an older run with wider rights is narrowed.
    const bool ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok ? path + QLatin1Char('/') : QString();
}

bool IsReportFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^TMPV[0-9A-F]{32}\\.[a-z]{1,5}$"));
    return pattern.match(name).hasMatch();
}

QString WriteReportFile(const QString& suffix, const QByteArray& data, QString* error) {
    return WriteReportFileAs(QStringLiteral("TMP%1%2").arg(CreateGUIDName(), suffix), data, error);
}

QString WriteReportFileAs(const QString& name, const QByteArray& data, QString* error) {
    auto failed = [error](const QString& detail) {
        if (error)
            *error = LocalizeString("Не удается сохранить отчет: %1").arg(detail);
        return QString();
    };
    const QString folder = ReportsFolder();
    if (folder.isEmpty())
        return failed(LocalizeString("нет личной папки отчетов"));
    const int dir = openFolder(folder);
    if (dir < 0)
        return failed(LocalizeString("нет личной папки отчетов"));
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return failed(LocalizeString("недопустимое имя файла"));
    const QByteArray encodedName = QFile::encodeName(name);
    // O_EXCL: an entry of the name, a link included, is never opened.
    const int fd =
        ::openat(dir, encodedName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const QString detail = QString::fromLocal8Bit(std::strerror(errno));
        ::close(dir);
        return failed(detail);
    }
    qint64 written = 0;
    int writeErrno = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeErrno = errno;
            break;
        }
        written += n;
    }
    if (::close(fd) != 0 && !writeErrno)
        writeErrno = errno;
    if (writeErrno) {
        ::unlinkat(dir, encodedName.constData(), 0);
        ::close(dir);
        return failed(QString::fromLocal8Bit(std::strerror(writeErrno)));
    }
    ::close(dir);
    return folder + name;
}

void ClearReportsFolder() {
    const QString base = baseFolder();
    if (base.isEmpty())
        return;
    const QString path = folderPath(base);
    const int dir = openFolder(path);
    if (dir < 0)
        return;
    const int listFd = ::dup(dir);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dir);
        return;
    }
    while (const dirent* entry = ::readdir(list)) {
        if (!IsReportFileName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat st {};
        // Only regular files: a link of a report's name is left where it is.
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(list);
    ::close(dir);
    ::rmdir(QFile::encodeName(path).constData()); // fails, and is meant to, while anything else is inside
}
