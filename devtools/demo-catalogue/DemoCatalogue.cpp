#include "devtools/demo-catalogue/DemoCatalogue.h"

#include "Client/base/ConfigFile.h"
#include "Client/base/DialogService.h"
#include "Client/base/ShellUtils.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/ui/CommonUtilsDM.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <memory>

namespace {

const QString kConnectionName = QStringLiteral("demo_catalogue_structure");

QString ConnectionStringOf(const QString& path) {
    return QStringLiteral("Provider=SQLite;Data Source=") + path;
}

// The empty catalogue at the current structure.
void CreateStructure(const QString& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        platform::sql::registerSQLiteCollations(db);
        CreateCurrentStructure(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}

// The seed through the program's own session on the new catalogue, so that what the program opens is
// what it would have written itself.
void FillFromSeed(const QString& path, const QByteArray& seedJson, const QByteArray& additionsJson) {
    // The user's settings the session writes take the status pictures from the program's shared
    // pictures, as the program's start makes them: without them no status would be drawn.
    std::unique_ptr<TdmCommonUtils> pictures;
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    TObjectSpace space;
    space.SetConnectionStringSource([path] { return ConnectionStringOf(path); });
    if (!space.ConnectDatabase())
        throw std::runtime_error("Не удается открыть демонстрационный каталог");
    QHash<QString, osys::Object*> made = testsupport::LoadCatalogueSeed(*space.GetSystem(), seedJson);
    if (!additionsJson.isEmpty()) {
        made.insert(testsupport::LoadCatalogueSeed(*space.GetSystem(), additionsJson));
        testsupport::CompleteSeededObjects(made);
    }
    space.SystemPersistence()->save();
}

} // namespace

void CreateDemoCatalogueFile(const QString& path, const QByteArray& seedJson,
                             const QByteArray& additionsJson) {
    CreateStructure(path);
    FillFromSeed(path, seedJson, additionsJson);
}

QString DemoCataloguePath() {
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\Vodudorud"), folder);
    return QDir(folder).filePath(QStringLiteral("demo-catalogue.db"));
}

TDemoCatalogueResult CreateDemoCatalogue(const QByteArray& seedJson, const QByteArray& additionsJson) {
    TDemoCatalogueResult result;
    result.CataloguePath = DemoCataloguePath();
    // The path goes into a connection string: its separators would change its meaning.
    if (result.CataloguePath.contains(';') || result.CataloguePath.contains('"')) {
        result.Message =
            QStringLiteral("Путь каталога содержит недопустимые символы: %1").arg(result.CataloguePath);
        return result;
    }
    if (!QFileInfo::exists(result.CataloguePath)) {
        const QString partial = result.CataloguePath + QStringLiteral(".part");
        QFile::remove(partial);
        try {
            CreateDemoCatalogueFile(partial, seedJson, additionsJson);
        } catch (const std::exception& e) {
            QFile::remove(partial);
            result.Message = QStringLiteral("Не удалось создать демонстрационный каталог: %1")
                                 .arg(QString::fromUtf8(e.what()));
            return result;
        }
        if (!QFile::rename(partial, result.CataloguePath)) {
            QFile::remove(partial);
            result.Message =
                QStringLiteral("Не удалось записать файл каталога: %1").arg(result.CataloguePath);
            return result;
        }
        result.Created = true;
    }
    QString configFolder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), configFolder);
    if (!QFileInfo::exists(QDir(configFolder).filePath(QStringLiteral("config.xml")))) {
        FreeConfigRegistry();
        InitConfigFile(QStringLiteral("/nonexistent")); // the empty document, not a shipped copy
        TRegistryXML& config = ConfigRegistry();
        config.OpenKey(QStringLiteral("\\ADOConnection"), true);
        config.WriteString(QStringLiteral("ConnectionString"), ConnectionStringOf(result.CataloguePath));
        config.Flush();
        FreeConfigRegistry();
        result.ConfigWritten = true;
    }
    result.Ok = true;
    return result;
}
