/*
 * Builds the messages that add or delete locks and sublocks, and keeps a program-wide table of
 * factory makers keyed by business class. Each Create* operation first calls begin, which starts a
 * new message and stores the lock type and options, and then SetObject, which reads them while
 * filling in the target's fields through the virtual text functions. Sublock operations finish by
 * adding their listed objects under the dependents child. The static operations of TqorLockFactory
 * first look up an action proxy by its id and return a factory whose message is already built.
 */
#include "Client/core/multiuser/LockFactory.h"

#include "Client/base/MessageCatalogue.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"

#include <QHash>
#include <QMutex>

namespace {

const QString kDependents = QStringLiteral("dependents");
const QString kAddLock = QStringLiteral("add lock");

} // namespace

// ---- TCustomRDLockFactory ---------------------------------------------------------------------------

TCustomRDLockFactory::TCustomRDLockFactory() : message_(std::make_unique<TRDLockExchangeObject>()) {}

TCustomRDLockFactory::~TCustomRDLockFactory() = default;

// The child exists only when begin was asked for it; SetObject and addEntry use its absence to
// skip dependents.
TExchangeObject* TCustomRDLockFactory::Dependents() const {
    return message_->Children().FindByValue(QStringLiteral("id"), kDependents);
}

// Replacing the whole message keeps fields of an earlier lock out of the new one. References
// obtained earlier from Message() or Dependents() are invalid after this.
void TCustomRDLockFactory::begin(const QString& cmd, int lockType, int options, bool dependents) {
    message_ = std::make_unique<TRDLockExchangeObject>();
    object_ = nullptr;
    message_->SetCmd(cmd);
    LockType = lockType;
    Options = options;
    if (dependents)
        message_->Children().AddNew()->SetValue(QStringLiteral("id"), kDependents);
}

// Needs LockType and Options to be set already. With a null object no target fields are written.
void TCustomRDLockFactory::SetObject(osys::Object* object) {
    object_ = object;
    if (object) {
        // Lock type 2 is labelled with a caption for the object's class; the other types carry the
        // object's own name.
        message_->SetValue(QStringLiteral("name"),
                           LockType == 2 ? GetClassName(object->classInfo()) : GetObjectName(object));
        message_->SetValue(QStringLiteral("id"), GetObjectId(object));
        message_->SetValue(QStringLiteral("action.id"), GetActionId(object));
        message_->SetInt(QStringLiteral("lock.type"), LockType);
        message_->SetInt(QStringLiteral("options"), Options);
    }
    // Only "add lock" collects dependents by itself; the sublock commands get their entries from
    // addListed. With lock type 8 the dependents child stays in the message but empty.
    if (Dependents() && message_->GetCmd() == kAddLock && LockType != 8)
        RefreshDependents();
}

// Emptying the child first means that a repeated SetObject does not pile up duplicate entries.
void TCustomRDLockFactory::RefreshDependents() {
    if (TExchangeObject* d = Dependents())
        d->Children().Clear();
}

void TCustomRDLockFactory::addEntry(osys::Object* object, int options, int lockType) {
    TExchangeObject* d = Dependents();
    if (!d || !object)
        return;
    TExchangeObject* entry = d->Children().AddNew();
    entry->SetValue(QStringLiteral("id"), GetObjectId(object));
    entry->SetValue(QStringLiteral("name"), GetObjectName(object));
    entry->SetInt(QStringLiteral("lock.type"), lockType);
    entry->SetInt(QStringLiteral("options"), options);
}

void TCustomRDLockFactory::addListed(const QList<osys::Object*>& objects) {
    // The entry's "options" is the factory's lock type and its "lock.type" the factory's options:
    // that is how the service reads a sublock entry.
    for (osys::Object* o : objects)
        addEntry(o, LockType, Options);
}

// SetObject runs after begin has created the dependents child, so the dependents are collected
// within this call.
void TCustomRDLockFactory::CreateAddLock(osys::Object* object, int lockType, int options) {
    begin(kAddLock, lockType, options, true);
    SetObject(object);
}

// With no object, the type and options stay in the factory's fields and are not written to the
// message; a later SetObject would write them.
void TCustomRDLockFactory::CreateAddLock(int lockType, int options) {
    begin(kAddLock, lockType, options, false);
    SetObject(nullptr);
}

void TCustomRDLockFactory::CreateDeleteLock(osys::Object* object) {
    begin(QStringLiteral("delete lock"), 0, 0, false);
    SetObject(object);
}

void TCustomRDLockFactory::CreateDeleteSubLock(osys::Object* object, const QList<osys::Object*>& objects) {
    begin(QStringLiteral("delete sublock"), 0, 0, true);
    SetObject(object);
    addListed(objects);
}

// Type 32 and options 1 reach each listed entry swapped, as "options" 32 and "lock.type" 1, the
// same pair that TqorLockFactory::RefreshDependents writes.
void TCustomRDLockFactory::CreateAddSubLock(osys::Object* object, const QList<osys::Object*>& objects) {
    begin(QStringLiteral("add sublock"), 32, 1, true);
    SetObject(object);
    addListed(objects);
}

void TCustomRDLockFactory::CreateAddSubLock() {
    CreateAddSubLock(nullptr, {});
}

// ---- TqorLockFactory --------------------------------------------------------------------------------

void TqorLockFactory::RefreshDependents() {
    TCustomRDLockFactory::RefreshDependents();
    // The cast also fails for a null object, so the list then stays empty after the clearing
    // above.
    auto* root = dynamic_cast<TBusinessClassesRoot*>(Object());
    if (!root)
        return;
    for (osys::Object* o : root->GetRdDependentObjects())
        addEntry(o, 32, 1);
}

// A proxy answers with its own object id; other objects use the rights number of their class, and
// null gives an empty text.
QString TqorLockFactory::GetActionId(osys::Object* object) const {
    if (auto* proxy = dynamic_cast<TActionProxy*>(object))
        return proxy->GetObjectID();
    return object ? GetClassActionId(object->classInfo()) : QString();
}

QString TqorLockFactory::GetClassActionId(const osys::ClassInfo* cls) const {
    return QString::number(GetRightsElementID(cls));
}

// The kinds are tried in turn and the first match decides. Null or an object of another kind gives
// an empty name.
QString TqorLockFactory::GetObjectName(osys::Object* object) const {
    if (auto* proxy = dynamic_cast<TActionProxy*>(object))
        return proxy->GetName();
    if (auto* document = dynamic_cast<TGOST_Proxy*>(object))
        return document->GetQName();
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

// A proxy is identified by the id it stands for, not by its own number in the object space;
// another object with id 57 gives "57".
QString TqorLockFactory::GetObjectId(osys::Object* object) const {
    if (auto* proxy = dynamic_cast<TActionProxy*>(object))
        return proxy->GetObjectID();
    return object ? QString::number(object->id()) : QString();
}

// The chain runs from the class itself up to its root, each name prefixed with T: a class B based
// on A gives "TB", "TA".
QString TqorLockFactory::GetClassName(const osys::ClassInfo* cls) const {
    QStringList chain;
    for (const osys::ClassInfo* c = cls; c; c = c->base)
        chain << QLatin1Char('T') + c->name;
    return NewObjectCaption(chain);
}

osys::Object* TqorLockFactory::FindActionProxy(osys::ObjectSpace& system, const QString& objectId) {
    auto* ocl = dynamic_cast<osys::ocl::Evaluator*>(system.derivationEvaluator());
    if (!ocl)
        return nullptr;
    osys::ocl::Variables vars;
    // The id is bound as a variable instead of being pasted into the expression, so quotes in it
    // are not parsed as OCL.
    vars.set(QStringLiteral("varObjectID"), osys::Value::string(objectId));
    const osys::ObjectList found =
        ocl->evaluate(QStringLiteral("ActionProxy.allInstances->select(objectID=varObjectID)->first"),
                      nullptr, &vars)
            .objects();
    return found.isEmpty() ? nullptr : found.at(0);
}

namespace {

// A factory built on the action proxy that the id names (none when nothing has that id).
template <class Build>
std::unique_ptr<TqorLockFactory> onProxy(osys::ObjectSpace& system, const QString& objectId, Build build) {
    auto f = std::make_unique<TqorLockFactory>();
    // When no proxy is found, build still runs with null: the caller gets a factory whose message
    // has a command but no target, and Object() tells the two cases apart.
    build(*f, TqorLockFactory::FindActionProxy(system, objectId));
    return f;
}

} // namespace

std::unique_ptr<TqorLockFactory> TqorLockFactory::DeleteLock(osys::ObjectSpace& system,
                                                             const QString& objectId) {
    return onProxy(system, objectId,
                   [](TqorLockFactory& f, osys::Object* proxy) { f.CreateDeleteLock(proxy); });
}

std::unique_ptr<TqorLockFactory> TqorLockFactory::DeleteSubLock(osys::ObjectSpace& system,
                                                                const QString& objectId,
                                                                const QList<osys::Object*>& objects) {
    // Capturing the list by reference is enough because onProxy runs the lambda before it returns.
    return onProxy(system, objectId,
                   [&](TqorLockFactory& f, osys::Object* proxy) { f.CreateDeleteSubLock(proxy, objects); });
}

std::unique_ptr<TqorLockFactory> TqorLockFactory::AddSubLock(osys::ObjectSpace& system,
                                                             const QString& objectId,
                                                             const QList<osys::Object*>& objects) {
    return onProxy(system, objectId,
                   [&](TqorLockFactory& f, osys::Object* proxy) { f.CreateAddSubLock(proxy, objects); });
}

// ---- The registry -----------------------------------------------------------------------------------

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, TLockFactoryMaker> makers;
};

// The static is created on first use, so an entry can be made even during the start-up of other
// static objects.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

bool RegisterLockFactoryClass(const QString& businessClass, TLockFactoryMaker maker) {
    Registry& r = registry();
    // One lock covers both the check and the insert; otherwise two threads could both find the
    // class absent.
    QMutexLocker lock(&r.mutex);
    if (r.makers.contains(businessClass))
        return false;
    r.makers.insert(businessClass, std::move(maker));
    return true;
}

// Returns a copy, so the maker runs after the mutex is released. For an unknown class it is an
// empty std::function, which must be tested before it is called.
TLockFactoryMaker FindLockFactoryClass(const QString& businessClass) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.makers.value(businessClass);
}

// The results are ignored because a repeated call only meets entries that already exist and leaves
// them as they are.
void RegisterQorLockFactoryClasses() {
    RegisterLockFactoryClass(QStringLiteral("osys::Object"),
                             [] { return std::make_unique<TqorActionProxyAddLockFactory>(); });
    RegisterLockFactoryClass(QString::fromUtf8(TBusinessClassesRoot::ClassName),
                             [] { return std::make_unique<TqorLockFactory>(); });
}
