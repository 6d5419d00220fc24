#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

namespace osys {

class ExternalStorage;

// The kinds of content through which a persistence adapter hands a member over, named as the outside
// handlers know them: texts, integers (Booleans as 0 and 1), floating values, bytes, the id of a
// single link and the ids of a list.
enum class ContentKind : quint8 { String, Integer, Float, Blob, ObjectIdRef, ObjectIdListRef };
// "IBoldStringContent", "IBoldIntegerContent", "IBoldFloatContent", "IBoldBlobContent",
// "IBoldObjectIdRef", "IBoldObjectIdListRef".
QString contentKindName(ContentKind kind);

// What writes through an adapter mean: values the outside store holds (a load; they change nothing a
// save would write and never override changes made in memory), or values the outside store assigned
// while the object is saved (a key it gave it; they override memory and are written by the same save).
// Links are written only by a load.
enum class AdapterUse : quint8 { Load, Save };

// Shared by an adapter and the adapters of the objects it leads to.
struct AdapterContext {
    AdapterUse use = AdapterUse::Load;
    const ExternalStorage* storage = nullptr;
    // Finds an object by database id beyond those in memory (the persistence layer reads it); the
    // space alone when unset.
    std::function<Object*(qint32)> lookup;
};

// Typed access to the stored members of one object for the handlers of an outside store: one
// generic adapter over the model's metadata stands for the adapter class of each model class,
// `T<Class>PersistenceAdapter` with its interface `IPersistent<Class>`, whose base is the adapter of
// the superclass (the root's base is the object system's own, `IPersistentBoldObject`).
//
// An adapter of class X covers the stored members of X and its ancestors: persistent, non-derived
// attributes (those kept outside too) and the ends of persistent, non-derived associations (with
// the two ends of a link class); link-object members, derived and transient members are not
// covered. Members are named as in the model. For each covered member the interface has, in member
// order: an attribute Get_M_<m>, Get_<m>, Set_<m>; a single link Get_M_<m>, Get_<m>, Set_<m>,
// Get_<m>Class; a list Get_M_<m>, Get_<m>Class.
//
// Asking a member for a content it does not offer raises osys::Error (InvalidInterface) with the
// text "<declaring adapter class>.Get_M_<m>: Invalid interface... does not support <kind>"; an
// uncovered member raises UnknownMember. Members kept outside that were not read yet read as empty.
class PersistenceAdapter : public std::enable_shared_from_this<PersistenceAdapter> {
public:
    // The adapter of `modelClass` over the object (whose class is modelClass or below); a null class
    // gives the base adapter, which offers the object alone.
    PersistenceAdapter(Object* object, const ClassInfo* modelClass,
                       std::shared_ptr<const AdapterContext> context = {});

    static QString adapterClassName(const ClassInfo* cls);
    static QString interfaceName(const ClassInfo* cls);
    // Whether an adapter covers the member (see above).
    static bool covers(const MemberInfo* member);

    // IPersistentBoldObject: the object whose stored members the adapter reaches.
    Object* contents() const { return object_; }
    const ClassInfo* modelClass() const { return class_; }
    QString adapterClassName() const { return adapterClassName(class_); }
    QString interfaceName() const { return interfaceName(class_); }
    const AdapterContext& context() const { return *context_; }

    // The same object through the interface of `cls`; null when this adapter's class is not `cls`
    // or below it (an adapter made for a link's declared class answers for that class only).
    std::shared_ptr<PersistenceAdapter> queryInterface(const ClassInfo* cls) const;
    // By interface name ("IPersistentClassificationNode") or by the identifier the storage knows
    // for it.
    std::shared_ptr<PersistenceAdapter> queryInterface(const QString& interfaceName) const;
    std::shared_ptr<PersistenceAdapter> queryInterface(const QUuid& interfaceId) const;

    // The interface's operations in order, after the three reference-counting ones: "Contents",
    // then those of each class from the root down to the adapter's class.
    QStringList operations() const;

    // Get_M_<m> asked for a kind of content, and Get_<m> / Set_<m> through it.
    QString getString(const QString& member) const;
    void setString(const QString& member, const QString& value);
    qint32 getInteger(const QString& member) const;
    void setInteger(const QString& member, qint32 value);
    double getFloat(const QString& member) const;
    void setFloat(const QString& member, double value);
    QByteArray getBlob(const QString& member) const;
    void setBlob(const QString& member, const QByteArray& value);
    // The id reference of a single link: the id of the linked object, -1 for none.
    qint32 getId(const QString& member) const;
    // Links to the object with the id (-1 or 0: to none); raises NoSuchObject for an unknown id.
    void setId(const QString& member, qint32 id);
    // The id list of a list.
    std::vector<qint32> getIds(const QString& member) const;
    void setIds(const QString& member, const std::vector<qint32>& ids);
    // Get_<m> of a single link: the adapter of the end's declared class over the linked object;
    // null for none, and for an object that is not loaded.
    std::shared_ptr<PersistenceAdapter> getLink(const QString& member) const;
    // Set_<m>: links to the adapter's object, or to none.
    void setLink(const QString& member, const PersistenceAdapter* target);
    // Get_<m>Class: the class at the far end of the association.
    const ClassInfo* linkClass(const QString& member) const;

private:
    const MemberInfo* covered(const QString& member, const char* operation) const;
    const MemberInfo* content(const QString& member, ContentKind kind) const;
    Value read(const MemberInfo* mi) const;
    void write(const MemberInfo* mi, const Value& value);
    Object* objectOf(const MemberInfo* mi, qint32 id) const;
    void checkLoadUse(const MemberInfo* mi) const;

    Object* object_;
    const ClassInfo* class_;
    std::shared_ptr<const AdapterContext> context_;
};

} // namespace osys
