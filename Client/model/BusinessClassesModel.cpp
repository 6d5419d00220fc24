/*
 * Finds the business model's JSON files among the compiled-in resources, loads them once into a
 * shared model and answers text widths from it.
 */
#include "Client/model/BusinessClassesModel.h"

#include "platform/objectsystem/model/ModelLoader.h"

#include <QDir>
#include <stdexcept>

// The resources of a static library are linked in only when something names them.
static void InitBusinessClassesResources() {
    // Qt's macro must not be used inside a namespace, so this helper stays at file scope.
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
    // The static runs the load once; if it throws, nothing is kept and the next call loads again.
    static const std::shared_ptr<const osys::Model> model =
        osys::ModelLoader::loadFiles(BusinessClassesModelFiles());
    return model;
}

int StoredTextWidth(const QString& className, const QString& member) {
    const osys::ClassInfo* cls = LoadBusinessClassesModel()->findClass(className);
    const osys::MemberInfo* m = cls ? cls->findMember(member) : nullptr;
    if (!m)
        throw std::logic_error(
            QStringLiteral("no member %1.%2 in the model").arg(className, member).toStdString());
    return m->textWidth();
}
