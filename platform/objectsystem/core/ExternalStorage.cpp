/*
 * Fills the lookup tables for outside stores and builds persistence adapters from them. Class
 * names are folded both when stored and when looked up, and registering a key again replaces its
 * entry. Adapters are matched on the exact class while handlers are inherited, so a subclass can
 * use its ancestor's handlers and still get the base adapter.
 */
#include "platform/objectsystem/core/ExternalStorage.h"

namespace osys {

void ExternalStorage::registerAdapter(const QString& className) {
    adapters_.insert(className.toCaseFolded(), className);
}

void ExternalStorage::registerAdapters(const Model& model) {
    for (const ClassInfo* c : model.classes())
        registerAdapter(c->name);
}

bool ExternalStorage::hasAdapter(const QString& className) const {
    return adapters_.contains(className.toCaseFolded());
}

void ExternalStorage::registerInterface(const QString& interfaceName, const QUuid& id) {
    interfaces_.insert(id, interfaceName);
}

QString ExternalStorage::interfaceOf(const QUuid& id) const {
    return interfaces_.value(id);
}

std::shared_ptr<PersistenceAdapter> ExternalStorage::adapterFor(Object* object, AdapterUse use,
                                                                std::function<Object*(qint32)> lookup) const {
    auto context = std::make_shared<AdapterContext>();
    context->use = use;
    context->storage = this;
    context->lookup = std::move(lookup);
    const ClassInfo* cls = object->classInfo();
    // A null class is how the adapter is told to be the base one.
    return std::make_shared<PersistenceAdapter>(object, hasAdapter(cls->name) ? cls : nullptr,
                                                std::move(context));
}

ExternalHandlers& ExternalStorage::handlers(const QString& className) {
    return handlers_[className.toCaseFolded()];
}

const ExternalHandlers* ExternalStorage::findHandlers(const ClassInfo* cls) const {
    // Climbs from the class itself, so the nearest entry wins, even one whose handlers are unset.
    for (const ClassInfo* c = cls; c; c = c->base) {
        auto it = handlers_.constFind(c->name.toCaseFolded());
        if (it != handlers_.constEnd())
            return &*it;
    }
    return nullptr;
}

} // namespace osys
