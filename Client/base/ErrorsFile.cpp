#include "Client/base/ErrorsFile.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/FileErrors.h"
#include "Client/base/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// The file's identity for comparing names: where it leads when it exists (links and ".." resolved),
// the cleaned absolute name while it does not.
QString Identity(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A link to a file that does not exist (yet) stands for the file it names.
    if (info.isSymLink())
        return QDir::cleanPath(QFileInfo(info.symLinkTarget()).absoluteFilePath());
    return QDir::cleanPath(info.absoluteFilePath());
}

// An existing regular file that is empty or starts with the mark. Only the mark's length is read.
bool EarlierErrorsFile(const QFileInfo& info) {
    if (info.size() == 0)
        return true;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mark = kErrorsFileMark.toUtf8();
    const QByteArray head = file.read(mark.size() + 2);
    return head.startsWith(mark) &&
           (head.size() == mark.size() || head[mark.size()] == '\n' ||
            (head[mark.size()] == '\r' && head.size() > mark.size() + 1 && head[mark.size() + 1] == '\n'));
}

} // namespace

QStringList CatalogueFilesOf(const QString& connectionString) {
    QStringList files;
    switch (DBKindOfConnectionString(connectionString)) {
    case TDatabaseKind::Access: {
        const QString file = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
        if (!file.isEmpty())
            files << file;
        break;
    }
    case TDatabaseKind::Interbase: {
        QString location = ConnectionStringValue(connectionString, QStringLiteral("Location"));
        if (location.isEmpty())
            location = ConnectionStringValue(connectionString, QStringLiteral("Data Source"));
        // "host:/path", "host/3050:/path": the path is what follows the server's part.
        const int path = location.indexOf(QStringLiteral(":/"));
        if (path >= 0)
            location = location.mid(path + 1);
        if (location.startsWith(QLatin1Char('/')))
            files << location;
        break;
    }
    default:
        break;
    }
    return files;
}

QString ErrorsFileRefusal(const QString& fileName, const QString& connectionString) {
    const QString refusal =
        LocalizeString("Файл ошибок «%1» не может быть записан: это не файл ошибок. Обновление не выполнено.")
            .arg(fileName);
    if (fileName.isEmpty())
        return refusal;
    const QString own = Identity(fileName);
    QStringList kept = CatalogueFilesOf(connectionString);
    if (!ConfigFileName.isEmpty())
        kept << ConfigFileName;
    for (const QString& file : kept)
        if (Identity(file) == own)
            return refusal;
    const QFileInfo info(fileName);
    // A folder, a pipe or a device is never an errors file: it is not even opened (a pipe would wait).
    if (info.exists() && (!info.isFile() || !EarlierErrorsFile(info)))
        return refusal;
    return {};
}

bool WriteErrorsFile(const QString& fileName, const QString& text) {
    if (!ErrorsFileRefusal(fileName).isEmpty())
        return false;
    // Written beside and renamed into place: a run that breaks off leaves the earlier file or the new one.
    QSaveFile file(fileName);
    QByteArray bytes = kErrorsFileMark.toUtf8() + '\n';
    if (!text.isEmpty())
        bytes += text.toUtf8() + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return true;
    // A full disk or a folder that is gone: the caller's script still learns why from the terminal,
    // not only that the run failed.
    const QString refused = LocalizeString(QStringLiteral("Файл «%1» не записан: %2"))
                                .arg(QDir::toNativeSeparators(fileName), FileFailureReason(file));
    std::fprintf(stderr, "%s\n", refused.toLocal8Bit().constData());
    if (!text.isEmpty())
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return false;
}

bool RemoveErrorsFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists() || !ErrorsFileRefusal(fileName).isEmpty())
        return false;
    return QFile::remove(fileName);
}
