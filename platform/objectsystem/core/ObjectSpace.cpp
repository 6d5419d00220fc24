/*
 * Runs a space of model objects: creates them, keeps their identity, extents and dirty list, has
 * missing data fetched, and spreads the news of changes. A change has two steps: changed queues an
 * event and at once marks dependent derived members stale, and deliver later groups the queue and
 * calls subscribers and owners. Subscriptions are pairs of slot number and generation, so a freed
 * subscriber is recognised without searching the lists that mention it. Deleted objects stay in
 * memory until releaseDeleted, which is refused during a change because queued events hold plain
 * pointers.
 */
#include "platform/objectsystem/core/ObjectSpace.h"

#include "platform/objectsystem/core/ChangeScope.h"
#include "platform/objectsystem/core/MemberExtra.h"
#include "platform/objectsystem/core/UndoLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace osys {

namespace {
// Session serials are unique across all spaces of the process, so addrAsInteger never repeats
// while an object lives.
qint32 nextSerial() {
    // Atomic because spaces on different threads draw from the same counter. The first serial
    // handed out is 1, so 0 means none was given yet.
    static std::atomic<qint32> serial{0};
    return ++serial;
}
} // namespace

ObjectSpace::ObjectSpace(std::shared_ptr<const Model> model, std::shared_ptr<const CodeClasses> code)
    : model_(std::move(model)), code_(std::move(code)) {
    if (!code_)
        code_ = CodeClasses::registered(model_->name());
    if (code_)
        codeErrors_ = code_->check(*model_);
    else
        codeErrors_ << QString("No code classes are registered for the model %1").arg(model_->name());
    const auto& classes = model_->classes();
    factories_.resize(classes.size(), nullptr);
    classStates_.resize(classes.size());
    for (const ClassInfo* c : classes) {
        ObjectFactory f = code_ ? code_->find(c->name) : nullptr;
        // A class without a code class of its own is built by the factory of its nearest base that
        // has one. This reads the base's entry, so the model must list a base before its
        // subclasses.
        if (!f && c->base)
            f = factories_[size_t(c->base->index)];
        factories_[size_t(c->index)] = f;
        std::vector<int>& settled = classStates_[size_t(c->index)].settledOnLoad;
        for (int i = 0; i < c->memberCount(); ++i) {
            const MemberInfo* mi = c->member(i);
            // These are the members that loading the object's row settles: plain attributes,
            // embedded links and the ends of link objects. Other lists and external members are
            // left out, as ensureMember fetches them one by one.
            if (!mi->isDerived() && !mi->external &&
                (mi->isAttribute() || mi->embedded || mi->linkPart == LinkPart::LinkEnd))
                settled.push_back(i);
            // The two lists can overlap: an attribute that is neither derived, external nor
            // persistent lands in both.
            if (mi->isDerived() ? mi->derivation.kind == DerivationKind::Held : !mi->persistent)
                classStates_[size_t(c->index)].readyInShell.push_back(i);
        }
    }
    preorder_.assign(classes.begin(), classes.end());
    // In this order a class and all its subclasses fill the positions pre_ to last_, so an extent
    // is read as one range instead of walking the class tree.
    std::sort(preorder_.begin(), preorder_.end(),
              [](const ClassInfo* a, const ClassInfo* b) { return a->pre_ < b->pre_; });
    slots_.emplace_back(); // slot 0 stands for "nobody"
}

// The undo log goes while the objects still exist. Subscribers and variables may outlive the
// space, so their pointer to it is cleared. The objects are destroyed in the body, while the other
// members of the space are still there.
ObjectSpace::~ObjectSpace() {
    undo_.reset();
    // The member number of a slot tells what its target is: -1 a Subscriber, 0 or more an Object
    // whose derived member listens, -2 a freed slot.
    for (SubscriberSlot& s : slots_)
        if (s.member == -1)
            static_cast<Subscriber*>(s.target)->space_ = nullptr;
    for (Variable* v : variables_)
        v->space_ = nullptr;
    objects_.clear();
}

// ---- objects ----

namespace {
// Slots of a block: the first holds 4096, each next one twice as many as the one before, up to
// what fills a large page of memory (2 MiB). Loading a large catalogue so touches its memory a large
// page at a time rather than in thousands of small ones.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kLargestBlock = kLargePage / sizeof(Value);
} // namespace

ObjectSpace::SlotPool::~SlotPool() {
    for (const Block& b : blocks_) {
        // Only the first `made` values were ever constructed; the rest of the block is raw memory.
        // Arrays waiting in the free lists are still constructed values, so they are destroyed
        // here too, once.
        std::destroy_n(b.values, b.made);
        if (b.large)
            std::free(b.values);
        else
            ::operator delete(b.values);
    }
}

Value* ObjectSpace::SlotPool::take(int count) {
    // Free arrays are kept by exact length and never split, so one of 5 serves only a later
    // request for 5. A count of 0 is treated as 1, here and in give alike.
    const size_t n = size_t(std::max(count, 1));
    if (n < free_.size() && !free_[n].empty()) {
        Value* values = free_[n].back();
        free_[n].pop_back();
        return values;
    }
    if (left_ < n) {
        // made + left_ is the size of the last block, so the sizes run 4096, 8192, 16384 and so on
        // up to the largest. A request bigger than that gets a block of its own length.
        const size_t grown =
            blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * (blocks_.back().made + left_));
        const size_t size = std::max(n, grown);
        // True only when the block fills the page exactly. The flag is kept with the block because
        // memory from aligned_alloc must go back through free, and the rest through operator
        // delete.
        const bool large = size * sizeof(Value) == kLargePage;
        // Room is made before the memory is taken, so that push_back below cannot throw and leave
        // the new memory without an owner.
        blocks_.reserve(blocks_.size() + 1);
        void* memory = nullptr;
        if (large) {
            memory = std::aligned_alloc(kLargePage, kLargePage);
            if (!memory)
                throw std::bad_alloc();
            madvise(memory, kLargePage, MADV_HUGEPAGE); // only advice: small pages serve as well
        } else {
            memory = ::operator new(size * sizeof(Value));
        }
        blocks_.push_back({static_cast<Value*>(memory), 0, large});
        left_ = size;
    }
    Block& b = blocks_.back();
    // The call returns the end of the constructed values, hence the - n to get back to their
    // start. The counters move only afterwards, so if a constructor throws, the destructor does
    // not touch values that were never made.
    Value* values = std::uninitialized_value_construct_n(b.values + b.made, n) - n;
    b.made += n;
    left_ -= n;
    return values;
}

// The values are emptied at once (their texts freed); the array waits for the next object.
void ObjectSpace::SlotPool::give(Value* values, int count) noexcept {
    // The count must be the one the array was taken with, since it picks the free list the array
    // will be handed out from.
    const size_t n = size_t(std::max(count, 1));
    for (size_t i = 0; i < n; ++i) {
        values[i] = Value();
        // The next object to get this array must find its slots neither ready nor dirty, or it
        // would take them for loaded or changed members.
        values[i].slotState_ = 0;
        values[i].slotFlags_ = 0;
    }
    // The function is noexcept, so a bad_alloc from growing the list would end the program if it
    // were not caught here.
    try {
        if (free_.size() <= n)
            free_.resize(n + 1);
        free_[n].push_back(values);
    } catch (const std::bad_alloc&) {
        // Without room to remember it, the array stays unused until the space goes.
    }
}

// Makes the object and gives it its serial, but does not register it: until adopt is called the
// space neither owns it nor finds it.
Object* ObjectSpace::construct(const ClassInfo* cls) {
    if (cls->abstract)
        throw Error(ErrorCode::AbstractClass, QString("Class %1 is abstract").arg(cls->name));
    const ObjectInit init(this, cls);
    ObjectFactory f = factories_[size_t(cls->index)];
    Object* o = f ? f(init) : new Object(init);
    o->serial_ = nextSerial();
    return o;
}

// Registers an object that is now known: ownership, identity, extent.
void ObjectSpace::adopt(Object* o) {
    objects_.emplace_back(o);
    // New objects carry negative ids and stay out of the index, which holds database ids only.
    if (o->id_ > 0)
        byId_.insert(o->id_, o);
    addToExtent(o);
}

// A new object's slots: initial values (or the empty value of the type where null is not allowed),
// empty links, derived members to be computed, held members empty.
void ObjectSpace::initNew(Object* o) {
    const ClassInfo* cls = o->class_;
    for (int i = 0; i < o->memberCount(); ++i) {
        const MemberInfo* mi = cls->member(i);
        // Computed members start out stale: their slots are made when first computed.
        if (mi->isAttribute() && (!mi->isDerived() || mi->derivation.kind == DerivationKind::Held)) {
            Value& s = o->slot(i);
            // An initial value counts only for members that are not derived; a held one gets the
            // default of its type even if the model gives it an initial text. An attribute that
            // allows null and has no initial value keeps its empty slot.
            if (mi->hasInitial && !mi->isDerived())
                s = Value::fromText(mi->type, mi->initial);
            else if (!mi->allowNull || mi->isDerived())
                s = Value::defaultOf(mi->type);
            s.slotState_ = Object::SlotReady;
        } else if (!mi->isDerived()) {
            // Links of a new object are ready at once: nothing can be stored for them yet, so
            // reading one must not cause a fetch.
            o->slot(i).slotState_ = Object::SlotReady;
        }
    }
    // Counts downwards, so each unsaved object has an id of its own that cannot meet a database
    // id.
    o->id_ = nextNewId_--;
    o->existence_ = ExistenceState::Existing;
    o->persistence_ = cls->persistent ? PersistenceState::Modified : PersistenceState::Transient;
}

Object* ObjectSpace::create(const QString& className) {
    const ClassInfo* cls = model_->findClass(className);
    if (!cls)
        throw Error(ErrorCode::UnknownClass, QString("The model has no class %1").arg(className));
    return create(cls);
}

void ObjectSpace::throwWrongThread() const {
    throw Error(ErrorCode::WrongThread, "The object space is used from another thread than its own");
}

Object* ObjectSpace::create(const ClassInfo* cls) {
    checkThread();
    ChangeScope scope(*this);
    Object* o = construct(cls);
    initNew(o);
    adopt(o);
    // initNew already set the state to Modified; this call puts the object on the dirty list. The
    // -1 stands for the object as a whole, so no slot is marked. An object of a transient class is
    // turned away there.
    markDirty(o, -1);
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->objectCreated(o);
    // Runs inside the scope and after the object is registered, so the callout can find it in the
    // space, and what it changes belongs to the same change as the creation.
    o->completeCreate();
    scope.commit();
    return o;
}

Object* ObjectSpace::findById(qint32 dbId) const {
    // A missing id gives null. A deleted object stays in the index until it is destroyed, so it
    // has to be filtered out here.
    Object* o = byId_.value(dbId);
    return o && !o->isDeleted() ? o : nullptr;
}

void ObjectSpace::addToExtent(Object* o) {
    ClassState& own = classStates_[size_t(o->class_->index)];
    // The object remembers its position, so removal needs no search. It is listed under its own
    // class only; the extents of bases are put together in knownExtent.
    o->extentIndex_ = qint32(own.own.size());
    own.own.push_back(o);
    extentChanged(o, EventKind::ObjectAdded);
}

void ObjectSpace::removeFromExtent(Object* o) {
    if (o->extentIndex_ < 0)
        return;
    ClassState& own = classStates_[size_t(o->class_->index)];
    // The entry is emptied rather than erased, since erasing would shift the positions the later
    // objects remember.
    own.own[size_t(o->extentIndex_)] = nullptr;
    o->extentIndex_ = -1;
    // Compacts only when there are more than 32 holes and they make up over half the list, which
    // keeps removal cheap on average. In a list of 100 this happens at the 51st hole, in one of 40
    // at the 33rd. The order is kept and the positions are written anew.
    if (++own.holes > 32 && own.holes * 2 > int(own.own.size())) {
        std::vector<Object*> kept;
        kept.reserve(own.own.size() - size_t(own.holes));
        for (Object* x : own.own)
            if (x) {
                x->extentIndex_ = qint32(kept.size());
                kept.push_back(x);
            }
        own.own.swap(kept);
        own.holes = 0;
    }
    extentChanged(o, EventKind::ObjectRemoved);
}

// The extents of the class and its bases changed: their caches and what was derived from them go
// stale; outside subscribers hear of it when the change is delivered.
void ObjectSpace::extentChanged(Object* o, EventKind kind) {
    for (const ClassInfo* c = o->class_; c; c = c->base) {
        ClassState& cs = classStates_[size_t(c->index)];
        cs.cacheValid = false;
        invalidateDependants(&cs.subscribers);
        // Tested after the call above, which drops derived members from a list not being
        // delivered. An extent that only derived members listened to therefore queues no event.
        if (!cs.subscribers.isEmpty()) {
            Event e;
            e.kind = kind;
            e.object = o;
            e.extent = c;
            queue(e);
        }
    }
}

const ObjectList& ObjectSpace::extent(const ClassInfo* cls) {
    checkThread();
    ClassState& cs = classStates_[size_t(cls->index)];
    if (persistence_ && !cs.fetched) {
        bool anyPersistent = false;
        // Subclasses count too: the extent of a transient class may hold objects of a persistent
        // subclass, and those have to be fetched.
        for (int i = cls->pre_; i <= cls->last_ && !anyPersistent; ++i)
            anyPersistent = preorder_[size_t(i)]->persistent;
        if (anyPersistent)
            persistence_->fetchExtent(cls);
    }
    return knownExtent(cls);
}

const ObjectList& ObjectSpace::knownExtent(const ClassInfo* cls) {
    ClassState& cs = classStates_[size_t(cls->index)];
    if (!cs.cacheValid) {
        cs.cache = ObjectList(cls);
        // Filled directly, without the class check and duplicate scan of ObjectList::add: each
        // object stands in one class's own list, once. Callers get a reference to this cache, so
        // it changes under them when it is rebuilt after the extent has changed.
        std::vector<Object*>& items = cs.cache.items_;
        // Sized once: the list of a large extent is not grown (and copied) step by step.
        size_t count = 0;
        for (int i = cls->pre_; i <= cls->last_; ++i) {
            const ClassState& own = classStates_[size_t(preorder_[size_t(i)]->index)];
            count += own.own.size() - size_t(own.holes);
        }
        items.reserve(count);
        for (int i = cls->pre_; i <= cls->last_; ++i)
            for (Object* o : classStates_[size_t(preorder_[size_t(i)]->index)].own)
                if (o)
                    items.push_back(o);
        // Lists of several classes come one after the other, so they are brought into serial
        // order, the order of construction. A class without subclasses keeps the order of its own
        // list.
        if (cls->pre_ != cls->last_)
            std::sort(items.begin(), items.end(),
                      [](const Object* a, const Object* b) { return a->serial_ < b->serial_; });
        cs.cacheValid = true;
    }
    return cs.cache;
}

void ObjectSpace::markDirty(Object* o, int member) {
    // A memory-only object of a stored class (StoreAccess::createTransient) is never written.
    if (!o->class_->persistent || o->persistence_ == PersistenceState::Invalid ||
        o->persistence_ == PersistenceState::Transient || loading_)
        return;
    if (member >= 0)
        o->slot(member).slotState_ |= Object::SlotDirty;
    if (o->persistence_ == PersistenceState::Current)
        o->persistence_ = PersistenceState::Modified;
    // The flag keeps an object from being listed again with each change. A new object gets here
    // already Modified, so the list cannot depend on the change of state above.
    if (!(o->flags_ & Object::InDirtyList)) {
        o->flags_ |= Object::InDirtyList;
        dirty_.push_back(o);
    }
}

void ObjectSpace::leaveDirtyList(Object* o) {
    if (o->flags_ & Object::InDirtyList) {
        // The entry stays in the vector and is only counted as a hole; dirtyObjects sweeps all
        // holes in one pass.
        o->flags_ &= ~Object::InDirtyList;
        ++dirtyHoles_;
    }
}

const std::vector<Object*>& ObjectSpace::dirtyObjects() {
    if (dirtyHoles_) {
        std::vector<Object*> kept;
        // An object that left the list and got dirty again before the sweep stands in it twice,
        // both times with its flag set. The set keeps the first of the two.
        std::unordered_set<Object*> seen;
        for (Object* o : dirty_)
            if ((o->flags_ & Object::InDirtyList) && seen.insert(o).second)
                kept.push_back(o);
        dirty_.swap(kept);
        dirtyHoles_ = 0;
    }
    return dirty_;
}

// Calls prepareUpdate once for each dirty object, in rounds, since a callout may make further
// objects dirty. Each round works on a copy, because the vector behind dirtyObjects can grow
// meanwhile.
void ObjectSpace::prepareUpdatePass(int maxRounds) {
    std::unordered_set<Object*> done;
    for (int round = 0;; ++round) {
        std::vector<Object*> todo;
        for (Object* o : dirtyObjects())
            if (!done.count(o))
                todo.push_back(o);
        if (todo.empty())
            return;
        // Comes after the test for nothing left to do, so exactly maxRounds rounds are allowed.
        // With 2, objects first found dirty by the third look raise the error.
        if (round >= maxRounds)
            throw Error(ErrorCode::PrepareUpdateRunaway,
                        QString("Objects keep getting dirty while they are prepared for saving (%1 rounds)")
                            .arg(maxRounds));
        for (Object* o : todo) {
            done.insert(o);
            o->prepareUpdate();
        }
    }
}

void ObjectSpace::releaseDeleted() {
    if (isChanging())
        throw Error(ErrorCode::BusyNotifying,
                    "Deleted objects cannot be released while changes are delivered");
    // Called for its side effect: it sweeps entries of objects that left the dirty list, which
    // would otherwise point to objects destroyed below.
    dirtyObjects();
    for (size_t i = 0; i < objects_.size();) {
        Object* o = objects_[i].get();
        const auto retained = [&] {
            return std::any_of(observers_.begin(), observers_.end(),
                               [o](const ChangeObserver* obs) { return obs->retains(o); });
        };
        // A deleted object still on the dirty list has a deletion waiting to be saved, and an
        // observer may need it longer; both keep it in memory.
        if (o->isDeleted() && !(o->flags_ & Object::InDirtyList) && !retained()) {
            destroy(o);
            // The last object fills the gap, so nothing is shifted. The index stays where it is,
            // because the object moved in has not been looked at yet.
            objects_[i] = std::move(objects_.back());
            objects_.pop_back();
        } else {
            ++i;
        }
    }
}

// Only takes the object out of the space's tables; the memory goes when its owner in objects_ lets
// go. It reads the object, so it has to run before that.
void ObjectSpace::destroy(Object* o) {
    // The id may by now belong to another object, whose entry must stay.
    if (o->id_ > 0 && byId_.value(o->id_) == o)
        byId_.remove(o->id_);
    // Other lists may still name this object's derived members. Freeing their slots changes the
    // generation, so those entries no longer match and are passed over.
    if (o->side_ && o->side_->extras)
        for (int i = 0; i < o->memberCount(); ++i)
            if (MemberExtra* x = o->side_->extras[i]; x && x->derivedSlot)
                freeSlot(x->derivedSlot);
}

void ObjectSpace::checkWritable(const Object* o) const {
    // While an object is being deleted its own links still have to be cleared, so the Deleting
    // flag lets those writes through.
    if (o->isDeleted() && !(o->flags_ & Object::Deleting))
        throw Error(ErrorCode::ObjectDeleted, QString("A deleted %1 cannot be changed").arg(o->class_->name));
}

void ObjectSpace::checkTarget(const Object* owner, const MemberInfo* m, const Object* target) const {
    // Null means clearing the link and is always allowed.
    if (!target)
        return;
    if (&target->space() != this)
        throw Error(ErrorCode::ForeignObject,
                    QString("%1.%2 cannot refer to an object of another object space")
                        .arg(owner->class_->name, m->name));
    if (target->isDeleted())
        throw Error(ErrorCode::ObjectDeleted, QString("%1.%2 cannot refer to a deleted %3")
                                                  .arg(owner->class_->name, m->name, target->class_->name));
    if (!target->class_->isA(m->target))
        throw Error(ErrorCode::WrongClass,
                    QString("%1.%2 holds %3 objects, not %4")
                        .arg(owner->class_->name, m->name, m->target->name, target->class_->name));
}

UndoLog& ObjectSpace::undoLog() {
    if (!undo_)
        undo_ = std::make_unique<UndoLog>(*this);
    return *undo_;
}

void ObjectSpace::addChangeObserver(ChangeObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void ObjectSpace::removeChangeObserver(ChangeObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// ---- loading ----

void ObjectSpace::ensureLoaded(Object* o) {
    if (o->persistence_ != PersistenceState::Invalid)
        return;
    // If the handler already marked the object as loaded, the call after this does nothing.
    if (persistence_)
        persistence_->fetchObject(o);
    // Nobody could tell: the stored members keep their empty values.
    markObjectLoaded(o);
}

void ObjectSpace::markObjectLoaded(Object* o) {
    if (o->persistence_ != PersistenceState::Invalid)
        return;
    // Derived members, members kept outside the database (read when first used, fetchMember) and
    // lists kept in other rows are left as they are.
    for (const int i : classStates_[size_t(o->class_->index)].settledOnLoad) {
        Value& s = o->slot(i);
        // What is ready keeps its value; only slots that nothing has filled fall back to the
        // default.
        if (s.slotState_ & Object::SlotReady)
            continue;
        const MemberInfo* mi = o->class_->member(i);
        if (mi->isAttribute() && !mi->allowNull)
            s = Value::defaultOf(mi->type);
        s.slotState_ |= Object::SlotReady;
    }
    o->persistence_ = PersistenceState::Current;
}

// Makes one member readable by whichever fetch covers it: the whole row for attributes, embedded
// links and link ends, a fetch of its own for lists and external members. Whatever the handler
// leaves open is settled as empty, so the slot is ready at the end and the next read does not ask
// again.
void ObjectSpace::ensureMember(Object* o, int member) {
    Value& s = o->slot(member);
    if (s.slotState_ & Object::SlotReady)
        return;
    const MemberInfo* mi = o->class_->member(member);
    // The role list of an association with a link class follows from its link objects: the two are
    // loaded together.
    const MemberInfo* partner = mi->linkPart == LinkPart::Role          ? mi->linkObjects
                                : mi->linkPart == LinkPart::LinkObjects ? mi->role
                                                                        : nullptr;
    if (mi->external) {
        // The object's row first, then what the outside store holds.
        ensureLoaded(o);
        // Only an object stored under a database id can have something outside. The slot is tested
        // again because loading the row may have filled it.
        if (persistence_ && !(s.slotState_ & Object::SlotReady) && o->id_ > 0 && !o->isDeleted())
            persistence_->fetchMember(o, member);
    } else if (mi->isAttribute() || mi->embedded || mi->linkPart == LinkPart::LinkEnd)
        ensureLoaded(o);
    else if (persistence_)
        persistence_->fetchMember(o, mi->linkPart == LinkPart::Role && partner ? partner->index : member);
    // The partner is settled as well, so that a later read of the other side does not start a
    // second fetch for the same association.
    if (partner && !(s.slotState_ & Object::SlotReady))
        markEmptyLoaded(o, partner);
    markEmptyLoaded(o, mi);
}

// A member that nothing loaded is taken as empty (with the changes made before it was loaded).
void ObjectSpace::markEmptyLoaded(Object* o, const MemberInfo* mi) {
    Value& s = o->slot(mi->index);
    const int member = mi->index;
    if (!(s.slotState_ & Object::SlotReady)) {
        if (mi->isAttribute() && !mi->allowNull)
            s = Value::defaultOf(mi->type);
        s.slotState_ |= Object::SlotReady;
        if (mi->isMulti()) {
            MemberExtra& x = o->ensureExtra(member);
            if (!x.list)
                x.list = std::make_unique<ObjectList>(mi->target, ObjectList::Duplicates::Allow);
            // Objects added before the list was loaded now become its contents, in the order they
            // were added. Pending removals have nothing to act on in an empty list and are
            // dropped.
            for (Object* a : x.pendingAdd)
                x.list->items_.push_back(a);
            x.pendingAdd.clear();
            x.pendingRemove.clear();
        }
    }
}

// ---- events and subscriptions ----

quint32 ObjectSpace::allocSlot(void* target, qint32 member) {
    quint32 slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = quint32(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].target = target;
    slots_[slot].member = member;
    // The generation goes up both here and in freeSlot, so an old entry cannot reach a new user of
    // the slot: an entry made at generation 1 fails against 2 after freeing and 3 after reuse.
    ++slots_[slot].generation;
    return slot;
}

void ObjectSpace::freeSlot(quint32 slot) {
    // Slot 0 stands for nobody and must not get into the free list, where it would be handed out
    // as a real one.
    if (!slot)
        return;
    slots_[slot].target = nullptr;
    slots_[slot].member = -2;
    ++slots_[slot].generation;
    freeSlots_.push_back(slot);
}

void ObjectSpace::addSubscription(SubscriptionList& list, quint32 slot) {
    const quint32 generation = slots_[slot].generation;
    auto& es = list.entries_;
    const size_t n = es.size();
    // Looks at the last four entries only, so subscribing takes constant time however long the
    // list is. With 10 entries these are the indexes 9 down to 6.
    for (size_t k = n; k > 0 && k + 4 > n; --k)
        if (es[k - 1].slot == slot && es[k - 1].generation == generation)
            return;
    es.push_back({slot, generation});
    // Outdated entries are cleared out when the list reaches its limit, which is then set to twice
    // what is left, but at least 8: 3 left give 8, 20 give 40. During a delivery this waits, since
    // the delivery walks the list by index.
    if (es.size() >= list.pruneAt_ && list.delivering_ == 0) {
        pruneList(list);
        list.pruneAt_ = std::max<quint32>(8, quint32(es.size() * 2));
    }
}

void ObjectSpace::pruneList(SubscriptionList& list) {
    auto& es = list.entries_;
    es.erase(std::remove_if(
                 es.begin(), es.end(),
                 [this](const SubscriptionEntry& e) { return slots_[e.slot].generation != e.generation; }),
             es.end());
}

SubscriptionList& ObjectSpace::memberSubscribers(const Object* o, int member) {
    if (MemberExtra* x = o->extra(member))
        return x->subscribers;
    return const_cast<Object*>(o)->ensureExtra(member).subscribers;
}

void ObjectSpace::queue(const Event& e, Variable* variable) {
    queue_.push_back({e, variable});
}

// The change is told first, then what went stale because of it.
void ObjectSpace::changed(Object* o, int member, EventKind kind, Object* item, int index, int newIndex) {
    Event e;
    e.kind = kind;
    e.object = o;
    e.member = member;
    e.item = item;
    e.index = index;
    e.newIndex = newIndex;
    queue(e);
    if (MemberExtra* x = o->extra(member))
        invalidateDependants(&x->subscribers);
}

// Derived members that depend on the list go stale at once, and so, in turn, do theirs; the
// subscribers outside are told when the change is delivered.
void ObjectSpace::invalidateDependants(SubscriptionList* list) {
    if (!list || list->entries_.empty())
        return;
    auto& es = list->entries_;
    // Compacts while it walks: outdated entries go, and so do derived members, which subscribe
    // again when next computed. Only outside subscribers stay: [subscriber, derived, outdated,
    // subscriber] shrinks to the two subscribers.
    if (list->delivering_ == 0) {
        size_t w = 0;
        for (size_t i = 0; i < es.size(); ++i) {
            const SubscriptionEntry e = es[i];
            const SubscriberSlot& slot = slots_[e.slot];
            if (slot.generation != e.generation)
                continue;
            if (slot.member >= 0) {
                markStale(static_cast<Object*>(slot.target), slot.member);
                continue;
            }
            es[w++] = e;
        }
        es.resize(w);
    } else {
        // The list is being delivered further up the stack, so entries must keep their positions;
        // members are marked stale but nothing is removed.
        for (size_t i = 0; i < es.size(); ++i) {
            const SubscriptionEntry e = es[i];
            const SubscriberSlot& slot = slots_[e.slot];
            if (slot.generation == e.generation && slot.member >= 0)
                markStale(static_cast<Object*>(slot.target), slot.member);
        }
    }
    drainStale();
}

void ObjectSpace::drainStale() {
    if (staleWork_.empty() || staleDraining_)
        return;
    staleDraining_ = true;
    // Works from a list instead of calling itself, so a long chain of derived members does not
    // deepen the stack: the flag makes the nested drainStale return at once. The loop ends even on
    // circular dependencies, because markStale adds only ready members and takes their readiness
    // away.
    while (!staleWork_.empty()) {
        const auto [o, m] = staleWork_.back();
        staleWork_.pop_back();
        Event e;
        e.kind = EventKind::Invalidated;
        e.object = o;
        e.member = m;
        queue(e);
        // Only gathers further stale members: this loop works them off.
        if (MemberExtra* x = o->extra(m))
            invalidateDependants(&x->subscribers);
    }
    staleDraining_ = false;
}

void ObjectSpace::markStale(Object* o, int member) {
    // A member never computed has no slot yet, and nothing to mark.
    if (!(std::as_const(*o).slot(member).slotState_ & (Object::SlotReady | Object::SlotComputing)))
        return;
    Value& s = o->slot(member);
    // The value being computed may rest on the old source, so this is noted for the computation in
    // progress instead of queueing the member.
    if (s.slotState_ & Object::SlotComputing) {
        s.slotState_ |= Object::SlotRestale;
        return;
    }
    if (!(s.slotState_ & Object::SlotReady))
        return;
    // Once this bit is gone, a second source changing finds nothing to do, so a member is queued
    // once until it is computed again.
    s.slotState_ &= ~Object::SlotReady;
    if (MemberExtra* x = o->extra(member); x && x->derivedSlot)
        renewSlot(x->derivedSlot);
    staleWork_.emplace_back(o, member);
}

void ObjectSpace::notifyOwner(Object* o, int member, EventKind kind) {
    o->receiveEventFromOwned(o->class_->member(member), kind);
}

void ObjectSpace::deliverToSubscribers(SubscriptionList* list, const Event& e) {
    if (!list || list->entries_.empty())
        return;
    struct Guard {
        // Lowers the count even when a receiver throws; otherwise the list would count as being
        // delivered for good and never be compacted again.
        SubscriptionList* l;
        ~Guard() { --l->delivering_; }
    } guard{list};
    ++list->delivering_;
    // The length is fixed up front, so those who subscribe during the delivery do not get this
    // event. Entries are copied by index because the vector may be reallocated meanwhile.
    const size_t n = list->entries_.size();
    for (size_t i = 0; i < n; ++i) {
        const SubscriptionEntry entry = list->entries_[i];
        const SubscriberSlot& slot = slots_[entry.slot];
        // The generation is compared right before each call, so a subscriber freed by an earlier
        // receiver is not called. Derived members are skipped, as they went stale when the change
        // was made.
        if (slot.generation == entry.generation && slot.member == -1)
            static_cast<Subscriber*>(slot.target)->receive(e);
    }
}

void ObjectSpace::deliverEvent(const Queued& q) {
    const Event& e = q.event;
    if (q.variable) {
        // The variable may have gone since the event was queued, so its address is looked up
        // before it is used.
        if (variables_.count(q.variable))
            deliverToSubscribers(&q.variable->subscribers_, e);
        return;
    }
    if (e.extent) {
        deliverToSubscribers(&classStates_[size_t(e.extent->index)].subscribers, e);
        return;
    }
    if (MemberExtra* x = e.object->extra(e.member))
        deliverToSubscribers(&x->subscribers, e);
    notifyOwner(e.object, e.member, e.kind);
}

// Delivers the events of a finished change: per member in the order the members were first touched,
// its events in order (one ValueChanged however often it changed), then its Completed. A failing
// receiver does not keep the others from hearing; the first failure is raised afterwards.
void ObjectSpace::deliver() {
    while (!queue_.empty()) {
        std::vector<Queued> batch;
        // Events raised by receivers go into the emptied queue and form the next batch, so they
        // are delivered after the present one.
        batch.swap(queue_);
        struct Group {
            std::vector<size_t> events;
            bool valueChanged = false;
            bool completes = false;
        };
        std::vector<Group> groups;
        QHash<QPair<const void*, int>, size_t> index;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Event& e = batch[i].event;
            // Events of extents and variables are not merged: each is a group of its own, in queue
            // order, and gets no Completed.
            if (e.extent || batch[i].variable) {
                groups.emplace_back();
                groups.back().events.push_back(i);
                continue;
            }
            const QPair<const void*, int> key(e.object, e.member);
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.insert(key, groups.size());
                groups.emplace_back();
            }
            Group& g = groups[*it];
            // For the queue x ValueChanged, y Invalidated, x ValueChanged, the third event is
            // dropped. What is delivered is x ValueChanged, x Completed, y Invalidated.
            if (e.kind == EventKind::ValueChanged) {
                if (g.valueChanged)
                    continue;
                g.valueChanged = true;
            }
            // Going stale is not a finished change, so a member that was only invalidated gets no
            // Completed.
            if (e.kind != EventKind::Invalidated)
                g.completes = true;
            g.events.push_back(i);
        }
        ++delivering_;
        std::exception_ptr failure;
        for (const Group& g : groups) {
            for (size_t i : g.events) {
                try {
                    deliverEvent(batch[i]);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (g.completes) {
                // A group holds at least one event, and all its events share object and member, so
                // the first can serve as the pattern. Item and indexes belong to single events and
                // are cleared.
                Queued done = batch[g.events.front()];
                done.event.kind = EventKind::Completed;
                done.event.item = nullptr;
                done.event.index = done.event.newIndex = -1;
                try {
                    deliverEvent(done);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        --delivering_;
        if (failure)
            std::rethrow_exception(failure);
    }
    // Observers hear only when no change is open and no delivery is running further out, so a
    // nested call leaves this to the outermost one. If a failure was raised above, this is not
    // reached.
    if (delivering_ == 0 && depth_ == 0)
        for (size_t i = 0; i < observers_.size(); ++i)
            observers_[i]->changesDelivered();
}

} // namespace osys
