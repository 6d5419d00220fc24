#pragma once

#include "platform/objectsystem/core/CodeClasses.h"
#include "platform/objectsystem/core/Errors.h"
#include "platform/objectsystem/core/Events.h"
#include "platform/objectsystem/core/IdIndex.h"
#include "platform/objectsystem/core/Interfaces.h"
#include "platform/objectsystem/core/Object.h"
#include "platform/objectsystem/core/Subscription.h"

#include <QHash>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

namespace osys {

class UndoLog;

// The objects of one model in memory: creation, identity, extents, deletion, link upkeep, change
// events, subscriptions and derived members. Single-threaded: use it from the thread that made it.
class ObjectSpace {
public:
    // Objects are made by the code classes given, else by those registered for the model's name,
    // else as plain Objects.
    explicit ObjectSpace(std::shared_ptr<const Model> model,
                         std::shared_ptr<const CodeClasses> code = nullptr);
    ~ObjectSpace();
    ObjectSpace(const ObjectSpace&) = delete;
    ObjectSpace& operator=(const ObjectSpace&) = delete;

    const Model& model() const { return *model_; }
    std::shared_ptr<const Model> sharedModel() const { return model_; }
    // What the code classes lack against the model (checksum, missing classes); empty when they fit.
    const QStringList& codeErrors() const { return codeErrors_; }

    // A new object: initial values, then the object's completeCreate. Abstract classes raise.
    Object* create(const ClassInfo* cls);
    Object* create(const QString& className);
    void deleteObject(Object* object);

    // The existing object with that database id, loaded or not; null when none is known.
    Object* findById(qint32 dbId) const;
    // Existing objects of the class and its subclasses, new ones included, deleted ones left out, in
    // the order they became known. With a persistence handler the stored ones are fetched first.
    const ObjectList& extent(const ClassInfo* cls);
    // The same as far as the space knows the objects now, without asking the persistence handler
    // (shells of objects known only by identity included).
    const ObjectList& knownExtent(const ClassInfo* cls);
    // Objects with changes to write (created, changed, deleted), in the order they got dirty.
    const std::vector<Object*>& dirtyObjects();
    // Calls prepareUpdate once for every dirty object, deleted ones included; objects that the
    // callouts make dirty get theirs in a further round. More than maxRounds rounds raise
    // PrepareUpdateRunaway.
    void prepareUpdatePass(int maxRounds = 10);
    // Frees deleted objects that have nothing left to write. Not while changes are being delivered.
    void releaseDeleted();
    // Objects held in memory, deleted ones not released yet included.
    int objectCount() const { return int(objects_.size()); }

    void setPersistenceHandler(PersistenceHandler* handler) { persistence_ = handler; }
    PersistenceHandler* persistenceHandler() const { return persistence_; }
    void setDerivationEvaluator(DerivationEvaluator* evaluator) { evaluator_ = evaluator; }
    DerivationEvaluator* derivationEvaluator() const { return evaluator_; }
    void addChangeObserver(ChangeObserver* observer);
    void removeChangeObserver(ChangeObserver* observer);
    // The space's undo log (UndoLog.h); made on first use, off until it is enabled.
    UndoLog& undoLog();
    // Derived members computed inside one another deeper than this raise DerivationTooDeep.
    void setMaxDerivationDepth(int depth) { maxDepth_ = depth; }
    int maxDerivationDepth() const { return maxDepth_; }

    // True while change events are being delivered or a change is under way.
    bool isChanging() const { return depth_ > 0 || delivering_ > 0; }

    // Raises WrongThread on any thread but the one that made the space: creating, deleting,
    // fetching, saving and evaluating check it.
    void checkThread() const {
        if (std::this_thread::get_id() != thread_)
            throwWrongThread();
    }

private:
    friend class Object;
    friend class LinkList;
    friend class StoreAccess;
    friend class DeriveContext;
    friend class Subscriber;
    friend class Variable;
    friend class UndoLog;

    struct ClassState {
        std::vector<Object*> own; // objects of exactly this class, in the order they became known
        int holes = 0;
        bool fetched = false;
        bool cacheValid = false;
        ObjectList cache;
        SubscriptionList subscribers;
        // The members a load settles (stored attributes and links kept with the object), so marking
        // an object loaded passes over only these rather than every member of its class.
        std::vector<int> settledOnLoad;
        // The members a stored object's shell sets up at once: those not read from the store.
        std::vector<int> readyInShell;
    };
    struct SubscriberSlot {
        void* target = nullptr; // Object (derived member) or Subscriber
        qint32 member = -2;     // >= 0 derived member; -1 external subscriber; -2 free
        quint32 generation = 1;
    };
    struct Queued {
        Event event;
        Variable* variable = nullptr;
    };
    class ChangeScope;
    // The member slots of the space's objects, carved from large blocks: loading many objects costs
    // no heap allocation per object, and an array given back serves the next object with as many
    // members. Blocks grow with the space, and a slot is made only when it is taken.
    class SlotPool {
    public:
        SlotPool() = default;
        SlotPool(const SlotPool&) = delete;
        SlotPool& operator=(const SlotPool&) = delete;
        ~SlotPool();
        Value* take(int count);
        void give(Value* values, int count) noexcept;

    private:
        struct Block {
            Value* values;
            size_t made; // slots made so far, from the start
            bool large;  // allocated aligned to a large page
        };
        std::vector<Block> blocks_;
        size_t left_ = 0;
        std::vector<std::vector<Value*>> free_; // by count
    };

    [[noreturn]] void throwWrongThread() const;

    // Objects.
    Object* construct(const ClassInfo* cls);
    void initNew(Object* o);
    void adopt(Object* o);
    void addToExtent(Object* o);
    void removeFromExtent(Object* o);
    void extentChanged(Object* o, EventKind kind);
    void markDirty(Object* o, int member);
    void leaveDirtyList(Object* o);
    void destroy(Object* o);
    void checkWritable(const Object* o) const;
    void checkTarget(const Object* owner, const MemberInfo* m, const Object* target) const;

    // Loading.
    void ensureLoaded(Object* o);
    void markObjectLoaded(Object* o);
    void ensureMember(Object* o, int member);
    void markEmptyLoaded(Object* o, const MemberInfo* mi);

    // Changes.
    void assign(Object* o, const MemberInfo* m, const Value& v);
    void writeBack(Object* o, const MemberInfo* m, const Value& v);
    void checkAttributeValue(const Object* o, const MemberInfo* m, const Value& v) const;
    void storeAttribute(Object* o, const MemberInfo* m, const Value& v);
    void setSlotValue(Object* o, const MemberInfo* m, const Value& v);
    void linkPair(Object* x, const MemberInfo* a, Object* y, int indexInA);
    void unlinkPair(Object* x, const MemberInfo* a, Object* y);
    void detachLinkObject(Object* l);
    Object* createLinkObject(const AssociationInfo* assoc, Object* atEnd0, Object* atEnd1);
    bool sideContains(Object* o, const MemberInfo* m, Object* item);
    void sideSetSingle(Object* o, const MemberInfo* m, Object* target, bool record = true);
    int sideInsert(Object* o, const MemberInfo* m, int index, Object* item, bool record = true);
    int sideRemove(Object* o, const MemberInfo* m, Object* item, bool record = true);
    void moveInList(Object* o, const MemberInfo* m, int from, int to);
    void deleteInternal(Object* o);
    void prepareDeletion(Object* o, std::vector<Object*>& prepared);

    // Events and subscriptions.
    quint32 allocSlot(void* target, qint32 member);
    void freeSlot(quint32 slot);
    void renewSlot(quint32 slot) { ++slots_[slot].generation; }
    void addSubscription(SubscriptionList& list, quint32 slot);
    SubscriptionList& memberSubscribers(const Object* o, int member);
    void queue(const Event& e, Variable* variable = nullptr);
    void changed(Object* o, int member, EventKind kind, Object* item = nullptr, int index = -1,
                 int newIndex = -1);
    void invalidateDependants(SubscriptionList* list);
    void markStale(Object* o, int member);
    void drainStale();
    void deliver();
    void deliverEvent(const Queued& q);
    void deliverToSubscribers(SubscriptionList* list, const Event& e);
    void pruneList(SubscriptionList& list);
    void notifyOwner(Object* o, int member, EventKind kind);

    // Derived members.
    const Value& compute(Object* o, int member);
    void killDerived(Object* o);
    void subscribeFor(quint32 slot, const Object* o, int member, bool& restale);

    std::shared_ptr<const Model> model_;
    std::shared_ptr<const CodeClasses> code_;
    QStringList codeErrors_;
    std::vector<ObjectFactory> factories_;   // by class index
    std::vector<const ClassInfo*> preorder_; // classes by isA interval start
    std::vector<ClassState> classStates_;    // by class index
    SlotPool slotPool_;                      // outlives the objects below
    std::vector<std::unique_ptr<Object>> objects_;
    IdIndex byId_;
    std::vector<Object*> dirty_;
    int dirtyHoles_ = 0;
    qint32 nextNewId_ = -2;
    std::vector<ChangeObserver*> observers_;
    PersistenceHandler* persistence_ = nullptr;
    DerivationEvaluator* evaluator_ = nullptr;
    std::vector<SubscriberSlot> slots_;
    std::vector<quint32> freeSlots_;
    std::unordered_set<Variable*> variables_;
    std::vector<Queued> queue_;
    std::vector<std::pair<Object*, int>> staleWork_;
    bool staleDraining_ = false;
    int depth_ = 0;
    int delivering_ = 0;
    int deriveDepth_ = 0;
    int maxDepth_ = 256;
    int suppressObservers_ = 0;
    int loading_ = 0;
    std::unique_ptr<UndoLog> undo_;
    std::thread::id thread_ = std::this_thread::get_id();
};

} // namespace osys
