#pragma once

#include "platform/objectsystem/core/PersistenceAdapter.h"

#include <QHash>
#include <QVariantList>

namespace osys {

// The handlers of an outside store for one class. Each receives the object's persistence adapter
// and reads or writes through it; an exception is a failure (a failing save writes nothing).
struct ExternalHandlers {
    // Reads every member the outside store keeps of the object.
    std::function<void(PersistenceAdapter&)> readObject;
    // Reads one such member; readObject serves when unset.
    std::function<void(PersistenceAdapter&, const MemberInfo&)> readMember;
    // Writes a new object (it may assign the object's key through the adapter).
    std::function<void(PersistenceAdapter&)> createObject;
    // Writes the changed members the outside store keeps.
    std::function<void(PersistenceAdapter&, const std::vector<const MemberInfo*>&)> updateObject;
    std::function<void(PersistenceAdapter&)> deleteObject;
    // The keys of the objects the outside store holds for the class.
    std::function<QStringList()> keyList;
    // Whether the outside store holds an object of that key.
    std::function<bool(const QString& key)> exists;
    // A statement over the database's own tables whose rows are the id and the key of the stored
    // objects of the class (two columns).
    std::function<QString()> internalKeySql;
    // The values bound to that statement's placeholders, in order (keys come from outside).
    std::function<QVariantList()> internalKeyBinds;
};

// The object system's registry for outside stores: the adapter classes by class name, the
// identifiers of their interfaces, and the handlers by class name. Class names are matched ignoring
// case. Fill it before the first object is loaded; the persistence layer reads it.
class ExternalStorage {
public:
    // The class of that name gets its own adapter; unregistered classes get the base adapter.
    void registerAdapter(const QString& className);
    // Every class of the model under its name.
    void registerAdapters(const Model& model);
    bool hasAdapter(const QString& className) const;
    void registerInterface(const QString& interfaceName, const QUuid& id);
    // The interface name known for the identifier; empty when none.
    QString interfaceOf(const QUuid& id) const;

    // The adapter for the object, as the outside store's handlers receive it: that of its class when
    // the class name is registered, else the base adapter.
    std::shared_ptr<PersistenceAdapter> adapterFor(Object* object, AdapterUse use = AdapterUse::Load,
                                                   std::function<Object*(qint32)> lookup = {}) const;

    // The handlers of the class name, added when missing.
    ExternalHandlers& handlers(const QString& className);
    // Those of the class or of its nearest ancestor that has some; null when none.
    const ExternalHandlers* findHandlers(const ClassInfo* cls) const;

private:
    QHash<QString, QString> adapters_; // folded name -> name as registered
    QHash<QUuid, QString> interfaces_;
    QHash<QString, ExternalHandlers> handlers_; // by folded class name
};

} // namespace osys
