#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "devtools/new-catalogue/NewCatalogue.h"

#include "Client/base/DialogService.h"
#include "Client/base/ShellUtils.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/CommonUtilsDM.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

// The seed through the program's own session on the new catalogue, so that what the program opens is
// what it would have written itself.
void FillFromSeed(const QString& connectionString, const QByteArray& seedJson,
                  const QByteArray& additionsJson) {
    // The user's settings the session writes take the status pictures from the program's shared
    // pictures, as the program's start makes them: without them no status would be drawn.
    std::unique_ptr<TdmCommonUtils> pictures;
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    TObjectSpace space;
    space.SetConnectionStringSource([connectionString] { return connectionString; });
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

void CreateDemoCatalogueFile(const QString& target, const QByteArray& seedJson,
                             const QByteArray& additionsJson) {
    if (target.startsWith(QLatin1String("Provider="), Qt::CaseInsensitive)) {
        CreateCatalogueIn(target);
        FillFromSeed(target, seedJson, additionsJson);
        return;
    }
    CreateCatalogueFile(target);
    FillFromSeed(SQLiteConnectionString(target), seedJson, additionsJson);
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
    result.ConfigWritten = WriteConfigWhenNoneNamed(SQLiteConnectionString(result.CataloguePath),
                                                    /*onlyWhenMissing=*/true);
    result.Ok = true;
    return result;
}
