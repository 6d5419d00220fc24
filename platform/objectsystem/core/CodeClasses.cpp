/*
 * Compares the class and member tables of generated code with a model, and keeps a process-wide
 * table of such code by model name. The check works from both sides: model classes are looked up
 * among the factories, then the numbered members are looked up in the model. Registration, removal
 * and lookup share one mutex and one case-folded key, so "Shop" and "SHOP" name the same entry.
 */
#include "platform/objectsystem/core/CodeClasses.h"

#include <QMutex>

namespace osys {

QStringList CodeClasses::check(const Model& model) const {
    QStringList errors;
    if (checksum_ != model.checksum())
        errors << QString(
                      "Generated CRC differs from Model CRC (expected %1, found %2). Please regenerate code.")
                      .arg(model.checksum(), checksum_);
    // find does not climb to an ancestor, so a model class that would be served by its ancestor's
    // factory is still reported.
    for (const ClassInfo* c : model.classes())
        if (!find(c->name))
            errors << QString("Generated code for %1 not registered with framework, ensure that it is "
                              "included in project")
                          .arg(c->name);
    for (const CodeMember& cm : members_) {
        const ClassInfo* c = model.findClass(QString::fromUtf8(cm.className));
        const QString codeClass = c ? "T" + c->expressionName() : "T" + QString::fromUtf8(cm.className);
        const QString name = QString::fromUtf8(cm.name);
        const MemberInfo* m = c ? c->findMember(name) : nullptr;
        // An unknown class leaves m null too, so one message covers both cases. The chain goes on
        // to number and kind, giving at most one error per member.
        if (!m)
            errors << QString("Class %1 has no member %2. (Generated code might be out of sync with model)")
                          .arg(codeClass, name);
        else if (m->index != cm.index)
            errors << QString("Member indexes in generated code is out of sync with model (%1.%2 has %3 in "
                              "code and %4 in model")
                          .arg(codeClass, name)
                          .arg(cm.index)
                          .arg(m->index);
        else if (const QString kind = memberKindText(*m); kind != QLatin1String(cm.kind))
            errors << QString(
                          "Invalid member type for %1.%2. Expected %3, was %4 (Generated code might be out "
                          "of sync with model)")
                          .arg(codeClass, name, QString::fromUtf8(cm.kind), kind);
    }
    return errors;
}

QString CodeClasses::memberKindText(const MemberInfo& member) {
    switch (member.kind) {
    case MemberKind::Attribute:
        return attributeTypeName(member.type);
    case MemberKind::SingleLink:
        return "T" + member.target->expressionName();
    case MemberKind::MultiLink:
        return "T" + member.target->expressionName() + "List";
    }
    return {};
}

namespace {
// Spaces on other threads look their classes up while a library may register its own.
QMutex registryLock;
QHash<QString, std::shared_ptr<const CodeClasses>>& codeRegistry() {
    // Built on the first call, so code registered during static initialisation finds the table
    // ready. The caller must hold registryLock.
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
    // The caller shares ownership, so the classes outlive a later unregisterClasses while the
    // pointer is held; an unknown name gives null.
    return codeRegistry().value(modelName.toCaseFolded());
}

} // namespace osys
