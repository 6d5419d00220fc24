#include "devtools/new-catalogue/NewCatalogue.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/ShellUtils.h"
#include "Client/core/upgrade/StructureViews.h"
#include "platform/system/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <stdexcept>

namespace {

const QString kConnectionName = QStringLiteral("new_catalogue_structure");

// The structure in the database of the connection string, which must hold no table yet.
void CreateIn(const QString& connectionString) {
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
            CreateCurrentStructure(db);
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
    const QString partial = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        CreateCatalogueFile(partial);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // The empty file the user made goes: the new catalogue takes its place.
    if ((target.exists() && !QFile::remove(path)) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw std::runtime_error(
            QStringLiteral("Не удалось записать файл каталога «%1».").arg(path).toStdString());
    }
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
    CreateIn(SQLiteConnectionString(path));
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
                    CreateIn(text);
                } catch (const std::exception& e) {
                    // A server database cannot be made beside the target: what was made stays.
                    throw std::runtime_error(
                        std::string(e.what()) +
                        "\nЕсли в базе данных уже появились таблицы, создайте ее заново.");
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
    result.ConfigWritten = WriteConfigWhenMissing(result.ConnectionString);
    result.Ok = true;
    return result;
}

QString UserConfigPath() {
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), folder);
    return QDir(folder).filePath(QStringLiteral("config.xml"));
}

bool WriteConfigWhenMissing(const QString& connectionString) {
    if (QFileInfo::exists(UserConfigPath()))
        return false;
    FreeConfigRegistry();
    InitConfigFile(QStringLiteral("/nonexistent")); // the empty document, not a shipped copy
    TRegistryXML& config = ConfigRegistry();
    config.OpenKey(QStringLiteral("\\ADOConnection"), true);
    config.WriteString(QStringLiteral("ConnectionString"), connectionString);
    config.Flush();
    FreeConfigRegistry();
    return true;
}
