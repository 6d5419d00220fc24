#pragma once

#include "platform/objectsystem/core/Events.h"
#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/core/Value.h"

#include <new>

namespace osys {

class ObjectSpace;
class DeriveContext;
class LinkList;
struct MemberExtra;

enum class ExistenceState : quint8 { NotCreated, Existing, Deleted };

// As the OCL operation persistenceState names them: Current 0 (as stored), Modified 1 (created,
// changed or deleted and not yet saved), Invalid 2 (known by identity only, not yet loaded),
// Transient 3 (an object of a transient class).
enum class PersistenceState : quint8 { Current = 0, Modified = 1, Invalid = 2, Transient = 3 };

// Handed by the object space to the constructor of every object (generated code classes pass it on
// to their base); objects are made only by their space.
class ObjectInit {
private:
    friend class ObjectSpace;
    ObjectInit(ObjectSpace* space, const ClassInfo* cls) : space(space), cls(cls) {}
    ObjectSpace* space;
    const ClassInfo* cls;
    friend class Object;
};

// A business object: an instance of a model class with one slot per member, addressed by member
// number. Objects belong to their ObjectSpace, which creates, loads and deletes them; generated code
// classes derive from Object and override the callouts below.
class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectSpace& space() const { return *space_; }
    const ClassInfo* classInfo() const { return class_; }
    bool isA(const ClassInfo* cls) const { return class_->isA(cls); }
    bool isA(const QString& className) const;

    // Identity: the database id (> 0) of a stored object, a negative serial for one never saved.
    qint32 id() const { return id_; }
    // Unique among the objects of the process while this one lives; stays the same (addrAsInteger).
    qint32 sessionSerial() const { return serial_; }
    ExistenceState existenceState() const { return existence_; }
    PersistenceState persistenceState() const { return persistence_; }
    bool isDeleted() const { return existence_ == ExistenceState::Deleted; }
    bool isTransient() const { return persistence_ == PersistenceState::Transient; }
    // Created and never saved (transient objects included).
    bool isNew() const { return id_ < 0 && existence_ == ExistenceState::Existing; }
    // Has changes (creation or deletion included) that a save would write.
    bool isDirty() const { return persistence_ == PersistenceState::Modified; }
    // Its stored members are known (not a shell waiting to be fetched).
    bool isLoaded() const { return persistence_ != PersistenceState::Invalid; }

    const MemberInfo* memberInfo(int member) const;
    // Exact spelling first, then ignoring case; null when the class has no such member.
    const MemberInfo* findMember(const QString& name) const { return class_->findMember(name); }

    // Attributes (and single links, as Value::object). A derived member is computed when stale; a
    // member not yet loaded is fetched through the space's persistence handler.
    const Value& value(int member) const {
        checkNumber(member);
        const Value& s = slot(member);
        if (s.slotState_ & SlotReady)
            return s;
        return const_cast<Object*>(this)->resolveSlot(member);
    }
    bool isNull(int member) const { return value(member).isNull(); }
    bool getBoolean(int member) const { return value(member).asBoolean(); }
    qint32 getInteger(int member) const { return value(member).asInteger(); }
    double getDouble(int member) const { return value(member).asDouble(); }
    const QString& getString(int member) const { return value(member).asString(); }
    const QByteArray& getBlob(int member) const { return value(member).asBlob(); }
    const QDateTime& getDateTime(int member) const { return value(member).asDateTime(); }

    // Assigning the current value is no change. A derived member is assigned through its write-back
    // (flag, held, reverse-derived code); one without raises NotMutable.
    void setValue(int member, const Value& value);
    void setBoolean(int member, bool b) { setValue(member, Value::boolean(b)); }
    void setInteger(int member, qint32 i) { setValue(member, Value::integer(i)); }
    void setDouble(int member, double d) { setValue(member, Value::real(d)); }
    void setString(int member, const QString& s) { setValue(member, Value::string(s)); }
    void setBlob(int member, const QByteArray& b) { setValue(member, Value::blob(b)); }
    void setDateTime(int member, const QDateTime& dt) { setValue(member, Value::dateTime(dt)); }
    void setNull(int member) { setValue(member, Value()); }
    // Whether setValue may assign the member now: stored and transient attributes, single links and
    // derived members with a write-back (flag, held, reverse-derived code); never other derived
    // members, multi-links, the ends of a link object, or a member of a deleted object.
    bool isMutable(int member) const;

    // Single links. Setting one keeps the other end in step (and creates or deletes link objects).
    Object* link(int member) const { return value(member).asObject(); }
    void setLink(int member, Object* target);

    // Multi-links (stored or derived) for reading, and stored multi-links for changing.
    const ObjectList& list(int member) const;
    LinkList links(int member);

    // Deletes the object: prepareDelete, cascade to owned objects, unlink everything.
    void deleteObject();

protected:
    explicit Object(const ObjectInit& init);

    // Callouts. Overrides call their base first.
    // A new object (never a loaded one), after the object system's own creation step.
    virtual void completeCreate() {}
    // Before the object is deleted, before any of its members is cleared.
    virtual void prepareDelete() {}
    // Once per dirty object in ObjectSpace::prepareUpdatePass, before it is written.
    virtual void prepareUpdate() {}
    // Every event of one of the object's own members, after the member's subscribers were told; the
    // Completed event ends each change.
    virtual void receiveEventFromOwned(const MemberInfo* member, EventKind event) {}
    // Computes a derived member the code class claims; false hands it back (the model's OCL
    // expression is then evaluated). Subscribe to the sources through ctx.
    virtual bool deriveMember(int member, DeriveContext& ctx) { return false; }
    // Writes a value assigned to a reverse-derived member back to its sources; false when the code
    // class has no write-back for the member.
    virtual bool reverseDeriveMember(int member, const Value& value) { return false; }

private:
    friend class ObjectSpace;
    friend class StoreAccess;
    friend class DeriveContext;
    friend class LinkList;
    friend class Subscriber;
    friend class UndoLog;

    // Slot state bits (Value::slotState_).
    enum : quint8 {
        SlotReady = 1,     // stored: loaded; derived: current
        SlotDirty = 2,     // changed since it was last stored
        SlotComputing = 4, // derived: being computed
        SlotRestale = 8    // derived: a source changed while it was computed
    };
    // Object flags.
    enum : quint8 {
        InDirtyList = 1,
        Deleting = 2,
        PreparedForUpdate = 4,
        DeletePrepared = 8,
        ComputedMade = 16
    };

    // The member count is the class's: kept once there rather than in every object.
    int memberCount() const { return class_->memberCount(); }
    void checkNumber(int member) const {
        if (unsigned(member) >= unsigned(memberCount()))
            throwUnknownMember(member);
    }
    [[noreturn]] void throwUnknownMember(int member) const;
    const Value& resolveSlot(int member);
    MemberExtra* extra(int member) const { return side_ && side_->extras ? side_->extras[member] : nullptr; }
    MemberExtra& ensureExtra(int member);

    // The slot of a member (ClassInfo::slotOf). Reading a computed member's slot before its array is
    // made gives an empty slot that is not ready; taking it for a change makes the array.
    Value& slot(int member) {
        const int k = class_->slotOf[size_t(member)];
        return k >= 0 ? slots_[k] : computedSlots()[~k];
    }
    const Value& slot(int member) const {
        const int k = class_->slotOf[size_t(member)];
        if (k >= 0)
            return slots_[k];
        return (flags_ & ComputedMade) ? side_->computed()[~k] : unmadeSlot();
    }
    Value* computedSlots();
    static const Value& unmadeSlot();

    // What only some objects need, made when first needed: the members' extras and the slots of
    // computed members. The slots follow the side in one block of the space's slot pool (ComputedMade
    // in the object's flags tells they are there), one step from the object as the stored slots are:
    // kept apart (the side from the heap, pointing to an array of its own), reading a computed member
    // of 100k objects took two and a half times as long as reading a stored one, each dependent load
    // missing the cache and holding up the next.
    struct Side {
        MemberExtra** extras = nullptr;
        // The side takes the place of one value: the computed slots start a value's size after it.
        Value* computed() {
            return std::launder(reinterpret_cast<Value*>(reinterpret_cast<char*>(this) + sizeof(Value)));
        }
        const Value* computed() const { return const_cast<Side*>(this)->computed(); }
    };
    Side& side();
    // A side with the computed slots when `computed` (the extras of `from` moved over, `from` freed).
    Side* makeSide(bool computed, Side* from);
    void freeSide(Side* side, bool computed);

    ObjectSpace* space_;
    const ClassInfo* class_;
    Value* slots_;
    Side* side_ = nullptr;
    qint32 id_ = 0;
    qint32 serial_ = 0;
    qint32 extentIndex_ = -1;
    ExistenceState existence_ = ExistenceState::NotCreated;
    PersistenceState persistence_ = PersistenceState::Invalid;
    quint8 flags_ = 0;
};

// Changes a stored multi-link; both ends (and link objects) are kept in step.
// A space holds up to hundreds of thousands of objects: a plain Object fits one 64-byte heap chunk.
static_assert(sizeof(Object) <= 56, "an Object is at most 56 bytes");

class LinkList {
public:
    LinkList(Object* owner, int member);

    Object* owner() const { return owner_; }
    const MemberInfo* member() const { return info_; }
    const ObjectList& items() const { return owner_->list(info_->index); }
    int count() const { return items().count(); }
    Object* at(int index) const { return items().at(index); }
    int indexOf(const Object* o) const { return items().indexOf(o); }
    bool contains(const Object* o) const { return indexOf(o) >= 0; }

    // A null object is ignored; so is one already in the list. An object linked elsewhere through a
    // single-valued opposite end moves here.
    void add(Object* o);
    void insert(int index, Object* o);
    bool remove(Object* o);
    void removeAt(int index);
    void move(int from, int to);
    void clear();

private:
    Object* owner_;
    const MemberInfo* info_;
};

} // namespace osys
