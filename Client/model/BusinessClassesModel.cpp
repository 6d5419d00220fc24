#include "Client/model/BusinessClassesModel.h"

#include "platform/objectsystem/model/ModelLoader.h"

#include <QDir>

// The resources of a static library are linked in only when something names them.
static void InitBusinessClassesResources() {
    Q_INIT_RESOURCE(BusinessClasses);
}

QStringList BusinessClassesModelFiles() {
    InitBusinessClassesResources();
    const QDir dir(QStringLiteral(":/Client/model/BusinessClasses"));
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

std::shared_ptr<const osys::Model> LoadBusinessClassesModel() {
    static const std::shared_ptr<const osys::Model> model =
        osys::ModelLoader::loadFiles(BusinessClassesModelFiles());
    return model;
}
