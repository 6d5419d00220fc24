#pragma once

#include "Client/core/multiuser/ExchangeObjects.h"

#include <QList>
#include <functional>
#include <memory>

namespace osys {
struct ClassInfo;
class Object;
class ObjectSpace;
} // namespace osys

// Builds one lock message for the remote-data service: add or delete a lock, or add or delete
// sublocks, on one object and the objects that depend on it. Build with one of the Create*
// operations after construction (they call the overridable texts).
class TCustomRDLockFactory {
public:
    TCustomRDLockFactory();
    virtual ~TCustomRDLockFactory();
    TCustomRDLockFactory(const TCustomRDLockFactory&) = delete;
    TCustomRDLockFactory& operator=(const TCustomRDLockFactory&) = delete;

    virtual void SetObject(osys::Object* object);
    virtual void RefreshDependents();
    virtual QString GetActionId(osys::Object* object) const = 0;
    virtual QString GetClassActionId(const osys::ClassInfo* cls) const = 0;
    virtual QString GetObjectName(osys::Object* object) const = 0;
    virtual QString GetObjectId(osys::Object* object) const = 0;
    virtual QString GetClassName(const osys::ClassInfo* cls) const = 0;

    // "add lock" on the object with its dependents, or without an object and without dependents.
    void CreateAddLock(osys::Object* object, int lockType, int options);
    void CreateAddLock(int lockType, int options);
    // "delete lock" (type and options 0).
    void CreateDeleteLock(osys::Object* object);
    // "delete sublock" (type and options 0) with one entry per listed object.
    void CreateDeleteSubLock(osys::Object* object, const QList<osys::Object*>& objects);
    // "add sublock" (type 32, options 1) with one entry per listed object, or with none.
    void CreateAddSubLock(osys::Object* object, const QList<osys::Object*>& objects);
    void CreateAddSubLock();

    osys::Object* Object() const { return object_; }
    TRDLockExchangeObject& Message() const { return *message_; }
    // The child "id"="dependents", or none.
    TExchangeObject* Dependents() const;
    int LockType = 0;
    int Options = 0;

protected:
    // One entry of the dependents child; the service reads "options" and "lock.type" this way round.
    void addEntry(osys::Object* object, int options, int lockType);

private:
    void begin(const QString& cmd, int lockType, int options, bool dependents);
    void addListed(const QList<osys::Object*>& objects);

    osys::Object* object_ = nullptr;
    std::unique_ptr<TRDLockExchangeObject> message_;
};

// The program's texts; locks are addressed through action proxies found by their object id.
class TqorLockFactory : public TCustomRDLockFactory {
public:
    void RefreshDependents() override;
    QString GetActionId(osys::Object* object) const override;
    QString GetClassActionId(const osys::ClassInfo* cls) const override;
    QString GetObjectName(osys::Object* object) const override;
    QString GetObjectId(osys::Object* object) const override;
    QString GetClassName(const osys::ClassInfo* cls) const override;

    // The action proxy whose "objectID" equals the id, or none.
    static osys::Object* FindActionProxy(osys::ObjectSpace& system, const QString& objectId);

    template <class F = TqorLockFactory>
    static std::unique_ptr<F> AddLock(osys::ObjectSpace& system, const QString& objectId, int lockType,
                                      int options) {
        auto f = std::make_unique<F>();
        f->CreateAddLock(FindActionProxy(system, objectId), lockType, options);
        return f;
    }
    static std::unique_ptr<TqorLockFactory> DeleteLock(osys::ObjectSpace& system, const QString& objectId);
    static std::unique_ptr<TqorLockFactory> DeleteSubLock(osys::ObjectSpace& system, const QString& objectId,
                                                          const QList<osys::Object*>& objects);
    static std::unique_ptr<TqorLockFactory> AddSubLock(osys::ObjectSpace& system, const QString& objectId,
                                                       const QList<osys::Object*>& objects);
};

class TqorActionProxyAddLockFactory : public TqorLockFactory {};

// Factory classes by business class; a class is entered once.
using TLockFactoryMaker = std::function<std::unique_ptr<TCustomRDLockFactory>()>;
// False when the class was entered already (the first entry stays).
bool RegisterLockFactoryClass(const QString& businessClass, TLockFactoryMaker maker);
// None when the class was not entered.
TLockFactoryMaker FindLockFactoryClass(const QString& businessClass);
// The start-up entries: the object system's root class and the business classes' root.
void RegisterQorLockFactoryClasses();
