/*
 * Presents one object to storage handlers through member names and plain values: strings, 32-bit
 * integers, doubles, blobs and object ids. A content getter or setter first resolves the name with
 * content(), which checks that the member is covered and offers the requested kind; attribute
 * values then pass through read() or write(). The shared context decides whether values are loaded
 * or saved, and supplies the lookup for ids the space doesn't know and the storage that maps
 * interface ids to names.
 */
#include "platform/objectsystem/core/PersistenceAdapter.h"

#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/core/StoreAccess.h"

namespace osys {

namespace {

const QString kBaseInterface = QStringLiteral("IPersistentBoldObject");
const QString kInterfacePrefix = QStringLiteral("IPersistent");

// The one kind a member offers; DateTime attributes offer none of them.
bool kindOf(const MemberInfo* mi, ContentKind& kind) {
    // Links are settled by multiplicity alone, before the attribute type is looked at.
    if (mi->isLink()) {
        kind = mi->isMulti() ? ContentKind::ObjectIdListRef : ContentKind::ObjectIdRef;
        return true;
    }
    switch (mi->type) {
    case AttributeType::String:
        kind = ContentKind::String;
        return true;
    // Booleans travel as integers; getInteger and setInteger convert them.
    case AttributeType::Integer:
    case AttributeType::Boolean:
        kind = ContentKind::Integer;
        return true;
    case AttributeType::Double:
        kind = ContentKind::Float;
        return true;
    case AttributeType::Blob:
        kind = ContentKind::Blob;
        return true;
    case AttributeType::DateTime:
        break;
    }
    // kind is left unset here, so callers must test the result before reading it.
    return false;
}

} // namespace

QString contentKindName(ContentKind kind) {
    switch (kind) {
    case ContentKind::String:
        return QStringLiteral("IBoldStringContent");
    case ContentKind::Integer:
        return QStringLiteral("IBoldIntegerContent");
    case ContentKind::Float:
        return QStringLiteral("IBoldFloatContent");
    case ContentKind::Blob:
        return QStringLiteral("IBoldBlobContent");
    case ContentKind::ObjectIdRef:
        return QStringLiteral("IBoldObjectIdRef");
    case ContentKind::ObjectIdListRef:
        return QStringLiteral("IBoldObjectIdListRef");
    }
    return {};
}

// A null modelClass gives an adapter for the base interface only: it lists just Contents, and
// access to a member by name raises. A null context is replaced by a default one, so the other
// methods use context_ without testing it.
PersistenceAdapter::PersistenceAdapter(Object* object, const ClassInfo* modelClass,
                                       std::shared_ptr<const AdapterContext> context)
    : object_(object), class_(modelClass),
      context_(context ? std::move(context) : std::make_shared<const AdapterContext>()) {
    if (class_ && !object_->isA(class_))
        throw Error(
            ErrorCode::WrongClass,
            QString("%1 cannot stand for a %2").arg(adapterClassName(class_), object_->classInfo()->name));
}

// A class named Order gives TOrderPersistenceAdapter; null gives TBoldObjectPersistenceAdapter.
QString PersistenceAdapter::adapterClassName(const ClassInfo* cls) {
    return QStringLiteral("T%1PersistenceAdapter").arg(cls ? cls->name : QStringLiteral("BoldObject"));
}

QString PersistenceAdapter::interfaceName(const ClassInfo* cls) {
    return cls ? kInterfacePrefix + cls->name : kBaseInterface;
}

bool PersistenceAdapter::covers(const MemberInfo* m) {
    if (!m->owner->persistent || !m->persistent || m->isDerived())
        return false;
    // Attributes must leave here, since the tests below read the association.
    if (m->isAttribute())
        return true;
    if (m->association->derived)
        return false;
    return m->linkPart == LinkPart::Role || m->linkPart == LinkPart::LinkEnd;
}

// Tests against the class this adapter stands for, not the object's own class, so asking for a
// subclass of class_ gives null even if the object belongs to it. The same adapter comes back,
// still with the members of class_. It must be owned by a shared_ptr, or shared_from_this fails.
std::shared_ptr<PersistenceAdapter> PersistenceAdapter::queryInterface(const ClassInfo* cls) const {
    if (!cls || !class_ || !class_->isA(cls))
        return nullptr;
    return std::const_pointer_cast<PersistenceAdapter>(shared_from_this());
}

std::shared_ptr<PersistenceAdapter> PersistenceAdapter::queryInterface(const QString& name) const {
    // The base name also starts with the prefix, so it has to be matched before the rest is taken
    // for a class name.
    if (name == kBaseInterface)
        return std::const_pointer_cast<PersistenceAdapter>(shared_from_this());
    if (!name.startsWith(kInterfacePrefix))
        return nullptr;
    const ClassInfo* cls = object_->space().model().findClass(name.mid(kInterfacePrefix.size()));
    // Rebuilding the name from the class found accepts only the exact spelling, however loosely
    // findClass may match.
    return cls && interfaceName(cls) == name ? queryInterface(cls) : nullptr;
}

std::shared_ptr<PersistenceAdapter> PersistenceAdapter::queryInterface(const QUuid& id) const {
    const QString name = context_->storage ? context_->storage->interfaceOf(id) : QString();
    return name.isEmpty() ? nullptr : queryInterface(name);
}

// A multi link named items gives Get_M_items and Get_itemsClass; a single link named owner gives
// Get_M_owner, Get_owner, Set_owner and Get_ownerClass; a covered attribute has no Class
// operation.
QStringList PersistenceAdapter::operations() const {
    QStringList ops{QStringLiteral("Contents")};
    if (!class_)
        return ops;
    for (const MemberInfo* m : class_->members) {
        if (!covers(m))
            continue;
        ops << "Get_M_" + m->name;
        if (m->isMulti()) {
            ops << "Get_" + m->name + "Class";
            continue;
        }
        ops << "Get_" + m->name << "Set_" + m->name;
        if (m->isLink())
            ops << "Get_" + m->name + "Class";
    }
    return ops;
}

const MemberInfo* PersistenceAdapter::covered(const QString& member, const char* operation) const {
    const MemberInfo* mi = class_ ? class_->findMember(member) : nullptr;
    if (!mi || !covers(mi))
        throw Error(ErrorCode::UnknownMember,
                    QString("%1 has no operation %2%3").arg(adapterClassName(), operation, member));
    return mi;
}

// A name that isn't covered raises UnknownMember from covered(); a covered member asked for as
// another kind raises InvalidInterface. That message names the class that owns the member, which
// may differ from class_.
const MemberInfo* PersistenceAdapter::content(const QString& member, ContentKind kind) const {
    const MemberInfo* mi = covered(member, "Get_M_");
    ContentKind offered;
    if (!kindOf(mi, offered) || offered != kind)
        throw Error(ErrorCode::InvalidInterface,
                    QString("%1.Get_M_%2: Invalid interface... does not support %3")
                        .arg(adapterClassName(mi->owner), mi->name, contentKindName(kind)));
    return mi;
}

// Members kept outside that were not read yet are empty: reading them here must not ask the
// outside store again from inside its own handler.
Value PersistenceAdapter::read(const MemberInfo* mi) const {
    if (mi->external && !StoreAccess::isMemberLoaded(object_, mi->index))
        return Value();
    return object_->value(mi->index);
}

// Only the attribute setters come through here; links go straight to loadLink or loadList, which
// is why checkLoadUse() refuses them during a save.
void PersistenceAdapter::write(const MemberInfo* mi, const Value& value) {
    if (context_->use == AdapterUse::Save)
        StoreAccess::storeValue(object_, mi->index, value);
    else
        StoreAccess::loadValue(object_, mi->index, value);
}

void PersistenceAdapter::checkLoadUse(const MemberInfo* mi) const {
    if (context_->use == AdapterUse::Save)
        throw Error(ErrorCode::NotMutable,
                    QString("%1.Set_%2: links are read, not written, while the object is saved")
                        .arg(adapterClassName(mi->owner), mi->name));
}

// Tries the space first and the context's lookup second. An unknown id raises instead of giving
// null, so it can't pass for an empty link.
Object* PersistenceAdapter::objectOf(const MemberInfo* mi, qint32 id) const {
    Object* o = object_->space().findById(id);
    if (!o && context_->lookup)
        o = context_->lookup(id);
    if (!o)
        throw Error(
            ErrorCode::NoSuchObject,
            QString("%1.Set_%2: there is no object %3").arg(adapterClassName(mi->owner), mi->name).arg(id));
    return o;
}

QString PersistenceAdapter::getString(const QString& member) const {
    return read(content(member, ContentKind::String)).asString();
}

void PersistenceAdapter::setString(const QString& member, const QString& value) {
    write(content(member, ContentKind::String), Value::string(value));
}

qint32 PersistenceAdapter::getInteger(const QString& member) const {
    const MemberInfo* mi = content(member, ContentKind::Integer);
    const Value v = read(mi);
    return mi->type == AttributeType::Boolean ? (v.asBoolean() ? 1 : 0) : v.asInteger();
}

void PersistenceAdapter::setInteger(const QString& member, qint32 value) {
    const MemberInfo* mi = content(member, ContentKind::Integer);
    // Every non-zero value becomes true: writing 5 to a Boolean reads back as 1.
    write(mi, mi->type == AttributeType::Boolean ? Value::boolean(value != 0) : Value::integer(value));
}

double PersistenceAdapter::getFloat(const QString& member) const {
    return read(content(member, ContentKind::Float)).asDouble();
}

void PersistenceAdapter::setFloat(const QString& member, double value) {
    write(content(member, ContentKind::Float), Value::real(value));
}

QByteArray PersistenceAdapter::getBlob(const QString& member) const {
    return read(content(member, ContentKind::Blob)).asBlob();
}

void PersistenceAdapter::setBlob(const QString& member, const QByteArray& value) {
    write(content(member, ContentKind::Blob), Value::blob(value));
}

// Gives -1 for an empty link and for a deleted target; the target need not be loaded.
qint32 PersistenceAdapter::getId(const QString& member) const {
    const Object* t = read(content(member, ContentKind::ObjectIdRef)).asObject();
    return t && !t->isDeleted() ? t->id() : -1;
}

void PersistenceAdapter::setId(const QString& member, qint32 id) {
    const MemberInfo* mi = content(member, ContentKind::ObjectIdRef);
    checkLoadUse(mi);
    // Both -1 and 0 empty the link and never reach objectOf(), so an id of -1 from getId can be
    // passed back.
    StoreAccess::loadLink(object_, mi->index, id == -1 || id == 0 ? nullptr : objectOf(mi, id));
}

std::vector<qint32> PersistenceAdapter::getIds(const QString& member) const {
    const MemberInfo* mi = content(member, ContentKind::ObjectIdListRef);
    std::vector<qint32> ids;
    // The list is read without read(), so the test for unread outside members is repeated here.
    if (mi->external && !StoreAccess::isMemberLoaded(object_, mi->index))
        return ids;
    for (const Object* o : object_->list(mi->index))
        ids.push_back(o->id());
    return ids;
}

void PersistenceAdapter::setIds(const QString& member, const std::vector<qint32>& ids) {
    const MemberInfo* mi = content(member, ContentKind::ObjectIdListRef);
    checkLoadUse(mi);
    std::vector<Object*> items;
    items.reserve(ids.size());
    // All ids are resolved before the list is loaded: with 4 known and 9 unknown, {4, 9} raises
    // and loadList isn't called. Unlike in setId, -1 and 0 have no special meaning.
    for (qint32 id : ids)
        items.push_back(objectOf(mi, id));
    StoreAccess::loadList(object_, mi->index, items);
}

std::shared_ptr<PersistenceAdapter> PersistenceAdapter::getLink(const QString& member) const {
    const MemberInfo* mi = content(member, ContentKind::ObjectIdRef);
    Object* t = read(mi).asObject();
    // An object not loaded would be fetched from the database in the middle of a handler's load
    // or save: it answers none.
    if (!t || t->isDeleted() || !t->isLoaded())
        return nullptr;
    // The new adapter stands for the link's declared target class, even if the object is of a
    // subclass, and shares this context, so it loads or saves as this one does.
    return std::make_shared<PersistenceAdapter>(t, mi->target, context_);
}

// Takes the object straight from the adapter, with no id lookup; a null target empties the link.
void PersistenceAdapter::setLink(const QString& member, const PersistenceAdapter* target) {
    const MemberInfo* mi = content(member, ContentKind::ObjectIdRef);
    checkLoadUse(mi);
    StoreAccess::loadLink(object_, mi->index, target ? target->contents() : nullptr);
}

// Serves single and multi links alike, so it checks coverage itself instead of asking content()
// for one kind. The answer is the declared target class and doesn't depend on what is linked; an
// attribute raises UnknownMember.
const ClassInfo* PersistenceAdapter::linkClass(const QString& member) const {
    const MemberInfo* mi = class_ ? class_->findMember(member) : nullptr;
    if (!mi || !covers(mi) || !mi->isLink())
        throw Error(ErrorCode::UnknownMember,
                    QString("%1 has no operation Get_%2Class").arg(adapterClassName(), member));
    return mi->target;
}

} // namespace osys
