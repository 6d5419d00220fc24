#include "devtools/new-catalogue/NewCatalogue.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/ShellUtils.h"
#include "Client/core/upgrade/StructureViews.h"
#include "platform/system/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTemporaryFile>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const QString kConnectionName = QStringLiteral("new_catalogue_structure");

// The structure failed half-way in a database that was empty before.
class EStructureFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

void CreateCatalogueIn(const QString& connectionString) {
    {
        QSqlDatabase db;
        try {
            db = OpenConnectionString(connectionString, kConnectionName);
        } catch (const EDatabaseConnectionError& e) {
            throw std::runtime_error(e.Text().toStdString());
        }
        try {
            if (!db.tables(QSql::Tables).isEmpty() || !db.tables(QSql::Views).isEmpty())
                throw std::runtime_error("База данных не пуста: в ней уже есть таблицы. Каталог создается "
                                         "только в пустой базе данных.");
            try {
                CreateCurrentStructure(db);
            } catch (const std::exception& e) {
                throw EStructureFailed(e.what());
            }
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnectionName);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}

namespace {

// A SQLite catalogue: made in a file beside the target and put in place when complete, so a failure
// leaves the target as it was.
void CreateFile(const QString& path, TNewCatalogueResult& result) {
    if (path.isEmpty())
        throw std::runtime_error("В строке соединения не указан файл базы данных.");
    const QFileInfo target(path);
    if (target.exists() && !(target.isFile() && target.size() == 0))
        throw std::runtime_error(
            QStringLiteral("Файл «%1» уже существует и не пуст.").arg(path).toStdString());
    if (!target.absoluteDir().exists())
        throw std::runtime_error(
            QStringLiteral("Папка «%1» не существует.").arg(target.absolutePath()).toStdString());
    // Made under a name of its own beside the target (never a file the user has) and put in place when
    // complete, so a failure leaves the target as it was and no stray file behind.
    QTemporaryFile partial(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!partial.open())
        throw std::runtime_error(QStringLiteral("Файл каталога не создан рядом с «%1»: %2")
                                     .arg(path, partial.errorString())
                                     .toStdString());
    partial.close(); // the connection takes the empty file as a new database
    CreateCatalogueIn(SQLiteConnectionString(partial.fileName()));
    // The empty file the user made goes: the new catalogue takes its place.
    if ((target.exists() && !QFile::remove(path)) || !QFile::rename(partial.fileName(), path))
        throw std::runtime_error(
            QStringLiteral("Не удалось записать файл каталога «%1».").arg(path).toStdString());
    partial.setAutoRemove(false);
    // A temporary file is the owner's alone; a catalogue file gets the mode any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
    result.ConnectionString = SQLiteConnectionString(target.absoluteFilePath());
}

} // namespace

QString SQLiteConnectionString(const QString& path) {
    return QStringLiteral("Provider=SQLite;Data Source=") + QuoteConnectionValue(path);
}

void CreateCatalogueFile(const QString& path) {
    if (QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("Файл «%1» уже существует.").arg(path).toStdString());
    // The connection takes an empty file as a new database.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(
                QStringLiteral("Файл «%1» не создан: %2").arg(path, file.errorString()).toStdString());
    }
    CreateCatalogueIn(SQLiteConnectionString(path));
}

TNewCatalogueResult CreateNewCatalogue(const QString& target) {
    TNewCatalogueResult result;
    const QString text = target.trimmed();
    try {
        if (!text.startsWith(QLatin1String("Provider="), Qt::CaseInsensitive)) {
            CreateFile(text, result);
        } else {
            switch (DBKindOfConnectionString(text)) {
            case TDatabaseKind::Access:
                CreateFile(ConnectionStringValue(text, QStringLiteral("Data Source")), result);
                break;
            case TDatabaseKind::Interbase:
                try {
                    CreateCatalogueIn(text);
                } catch (const EStructureFailed& e) {
                    // A server database cannot be made beside the target: what was made stays. Said only
                    // of a database that was empty before this run, never of one that held anything.
                    throw std::runtime_error(
                        std::string(e.what()) +
                        "\nБаза данных была пуста до этого запуска; созданные в ней таблицы остались. "
                        "Удалите эту базу данных и создайте пустую заново.");
                }
                result.ConnectionString = text;
                break;
            default:
                throw std::runtime_error("Каталог создается в файле SQLite или в базе данных Firebird "
                                         "(Provider=LCPI.IBProvider.3).");
            }
        }
    } catch (const std::exception& e) {
        // The text may quote the connection string: no password is shown.
        result.Message =
            QStringLiteral("Каталог не создан: %1").arg(platform::maskSecrets(QString::fromUtf8(e.what())));
        return result;
    }
    result.ConfigWritten = WriteConfigWhenNoneNamed(result.ConnectionString);
    result.Ok = true;
    return result;
}

QString UserConfigPath() {
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), folder);
    return QDir(folder).filePath(QStringLiteral("config.xml"));
}

bool WriteConfigWhenNoneNamed(const QString& connectionString, bool onlyWhenMissing) {
    const QFileInfo existing(UserConfigPath());
    // A pipe, a folder or anything else in its place is the user's to sort out: never opened here.
    if (existing.exists() && (onlyWhenMissing || !existing.isFile()))
        return false;
    FreeConfigRegistry();
    // A missing file gets the empty document first, never a copy shipped beside a program.
    InitConfigFile(QStringLiteral("/nonexistent"));
    TRegistryXML& config = ConfigRegistry();
    const auto freed = qScopeGuard([] { FreeConfigRegistry(); });
    // A file that cannot be read is left to repair; one that names a catalogue is the user's choice.
    if (!config.LoadError().isEmpty())
        return false;
    if (config.OpenKey(QStringLiteral("\\ADOConnection"), false) &&
        !config.ReadString(QStringLiteral("ConnectionString")).trimmed().isEmpty())
        return false;
    config.OpenKey(QStringLiteral("\\ADOConnection"), true);
    config.WriteString(QStringLiteral("ConnectionString"), connectionString);
    // The string is written as it is: a hex-coding flag left over would garble its password.
    if (config.ReadBool(QStringLiteral("Crypto"), false))
        config.WriteBool(QStringLiteral("Crypto"), false);
    config.Flush();
    return true;
}
