#include "platform/objectsystem/core/CodeClasses.h"

#include <QMutex>

namespace osys {

QStringList CodeClasses::check(const Model& model) const {
    QStringList errors;
    if (checksum_ != model.checksum())
        errors << QString(
                      "Generated CRC differs from Model CRC (expected %1, found %2). Please regenerate code.")
                      .arg(model.checksum(), checksum_);
    for (const ClassInfo* c : model.classes())
        if (!find(c->name))
            errors << QString("Generated code for %1 not registered with framework, ensure that it is "
                              "included in project")
                          .arg(c->name);
    return errors;
}

namespace {
// Spaces on other threads look their classes up while a library may register its own.
QMutex registryLock;
QHash<QString, std::shared_ptr<const CodeClasses>>& codeRegistry() {
    static QHash<QString, std::shared_ptr<const CodeClasses>> registry;
    return registry;
}
} // namespace

void CodeClasses::registerClasses(std::shared_ptr<const CodeClasses> code) {
    const QMutexLocker lock(&registryLock);
    codeRegistry().insert(code->modelName().toCaseFolded(), std::move(code));
}

void CodeClasses::unregisterClasses(const QString& modelName) {
    const QMutexLocker lock(&registryLock);
    codeRegistry().remove(modelName.toCaseFolded());
}

std::shared_ptr<const CodeClasses> CodeClasses::registered(const QString& modelName) {
    const QMutexLocker lock(&registryLock);
    return codeRegistry().value(modelName.toCaseFolded());
}

} // namespace osys
