/*
 * Carries rows read from a store into objects in memory and settles objects after a save, by
 * setting slot values, slot flags, ids and object states directly. An object begins as a shell
 * known by its id; its attributes, links and lists are then loaded one member at a time, and
 * setLoaded reports it to the space as loaded. Loading gives way to memory: a dirty slot is left
 * alone, and additions and removals remembered for an unloaded list are merged into it. Functions
 * that alter values or links open a ChangeScope and commit it last; those that adjust opposite
 * ends also raise the space's loading_ counter. After a save markSaved settles the id and clears
 * the dirty flags.
 */
#include "platform/objectsystem/core/StoreAccess.h"

#include "platform/objectsystem/core/ChangeScope.h"
#include "platform/objectsystem/core/MemberExtra.h"

#include <algorithm>
#include <utility>

namespace osys {

namespace {
// Loading changes nothing that a save would write, and no observer hears of it.
struct Loading {
    ObjectSpace& space;
    int& counter;
    // The counter is raised by hand just before the guard is made. Lowering it in the destructor
    // covers an exception as well as the normal end, and a count instead of a flag lets loads
    // nest.
    ~Loading() { --counter; }
};

// Searches by identity in linear time. loadList calls it once per item, so its cost grows with the
// product of the list lengths.
bool contains(const std::vector<Object*>& v, const Object* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}
} // namespace

Object* StoreAccess::shell(ObjectSpace& space, const ClassInfo* exactClass, qint32 dbId) {
    // A known id returns the object as it stands, loaded or not, and without comparing its class
    // with exactClass, which matters only when a new shell is made.
    if (Object* o = space.byId_.value(dbId))
        return o;
    ObjectSpace::ChangeScope scope(space);
    Object* o = space.construct(exactClass);
    // Held derived members and members never stored are ready at once; the others wait for the row.
    for (const int i : space.classStates_[size_t(exactClass->index)].readyInShell) {
        const MemberInfo* mi = exactClass->member(i);
        Value& s = o->slot(i);
        if (mi->isDerived()) {
            if (!mi->allowNull)
                s = Value::defaultOf(mi->type);
        } else if (mi->isAttribute()) {
            // The initial text from the model goes before the type's default. An attribute with
            // neither an initial text nor a ban on null stays as constructed, and still becomes
            // ready below.
            if (mi->hasInitial)
                s = Value::fromText(mi->type, mi->initial);
            else if (!mi->allowNull)
                s = Value::defaultOf(mi->type);
        }
        // Assigned rather than or-ed, so the slot is ready and carries no other flag, dirty
        // included.
        s.slotState_ = Object::SlotReady;
    }
    o->id_ = dbId;
    o->existence_ = ExistenceState::Existing;
    // Invalid says that the row has not been read yet. storeValue looks at this state and does not
    // mark a member of such an object dirty.
    o->persistence_ = PersistenceState::Invalid;
    space.adopt(o);
    scope.commit();
    return o;
}

void StoreAccess::loadValue(Object* object, int member, Value value) {
    const MemberInfo* mi = object->memberInfo(member);
    // Derived members are refused because they are computed, not stored; links are refused because
    // loadLink and loadList must also keep the opposite ends in step.
    if (!mi->isAttribute() || mi->isDerived())
        throw Error(ErrorCode::WrongMemberKind,
                    QString("%1.%2 is no stored attribute").arg(object->classInfo()->name, mi->name));
    if (!value.fits(mi->type))
        throw Error(ErrorCode::TypeMismatch,
                    QString("%1.%2 holds %3 values")
                        .arg(object->classInfo()->name, mi->name, attributeTypeName(mi->type)));
    Value& s = object->slot(member);
    const bool wasReady = s.slotState_ & Object::SlotReady;
    if (wasReady && ((s.slotState_ & Object::SlotDirty) || s == value))
        return; // unsaved changes in memory win over what the store still holds
    ObjectSpace& space = object->space();
    ObjectSpace::ChangeScope scope(space);
    s = std::move(value); // a text read is not copied again
    s.slotState_ |= Object::SlotReady;
    // Only the replacement of a known value is reported. The first load of a slot fills in what
    // was always there for the store and raises no event.
    if (wasReady)
        space.changed(object, member, EventKind::ValueChanged);
    scope.commit();
}

void StoreAccess::loadLink(Object* object, int member, Object* target) {
    const MemberInfo* mi = object->memberInfo(member);
    if (mi->kind != MemberKind::SingleLink || mi->isDerived() || mi->linkPart == LinkPart::LinkObjects)
        throw Error(ErrorCode::WrongMemberKind,
                    QString("%1.%2 is no stored single link").arg(object->classInfo()->name, mi->name));
    ObjectSpace& space = object->space();
    // The target is checked before the slot is touched, so a refused target leaves the link as it
    // was.
    space.checkTarget(object, mi, target);
    Value& s = object->slot(member);
    const bool wasReady = s.slotState_ & Object::SlotReady;
    Object* old = s.asObject();
    // A ready slot that already holds the target also returns here, so the opposite end is not
    // looked at again in that case.
    if (wasReady && ((s.slotState_ & Object::SlotDirty) || old == target))
        return;
    ObjectSpace::ChangeScope scope(space);
    ++space.loading_;
    Loading guard{space, space.loading_};
    s = Value::object(target);
    s.slotState_ |= Object::SlotReady;
    if (wasReady)
        space.changed(object, member, EventKind::ValueChanged);
    if (mi->linkPart == LinkPart::Role) {
        const MemberInfo* b = mi->otherEnd;
        // Only a loaded end is corrected; one that is not loaded gets its content when it is read.
        // For example, if the link of A changes from B to C, B drops A only if B's end is ready,
        // and C takes A only if C's end is ready and does not list A yet.
        if (b && wasReady && old && (old->slot(b->index).slotState_ & Object::SlotReady))
            space.sideRemove(old, b, object, false);
        if (b && target && (target->slot(b->index).slotState_ & Object::SlotReady) &&
            !space.sideContains(target, b, object)) {
            if (b->isMulti())
                space.sideInsert(target, b, -1, object, false);
            else
                space.sideSetSingle(target, b, object, false);
        }
    } else if (mi->linkPart == LinkPart::LinkEnd && !object->isDeleted()) {
        // Both ends known: the pair appears in the lists of its ends that are loaded already.
        const AssociationInfo* assoc = mi->association;
        Object* ends[2] = {object->slot(assoc->linkEndMember[0]->index).asObject(),
                           object->slot(assoc->linkEndMember[1]->index).asObject()};
        // The two ends of a link object are loaded by separate calls. While one end is still null
        // nothing is paired; the call that supplies the second end does the work for both owners.
        if (ends[0] && ends[1]) {
            for (int k = 0; k < 2; ++k) {
                // The member at ends[k] belongs to the object at ends[k] and leads to ends[1 - k]:
                // for k = 0 the owner is ends[0] and its partner ends[1]. It is null when the
                // association has no member on that side.
                const MemberInfo* role = assoc->ends[k].member;
                Object* owner = ends[k];
                if (!role || !(owner->slot(role->linkObjects->index).slotState_ & Object::SlotReady) ||
                    space.sideContains(owner, role->linkObjects, object))
                    continue;
                if (role->isMulti()) {
                    // The role list and the link-object list gain one entry each, so that the same
                    // position in both stands for the same pair. vanished relies on this when it
                    // finds a partner by position.
                    space.sideInsert(owner, role, -1, ends[1 - k], false);
                    space.sideInsert(owner, role->linkObjects, -1, object, false);
                } else {
                    space.sideSetSingle(owner, role, ends[1 - k], false);
                    space.sideSetSingle(owner, role->linkObjects, object, false);
                }
            }
        }
    }
    scope.commit();
}

void StoreAccess::loadList(Object* object, int member, const std::vector<Object*>& items) {
    const MemberInfo* mi = object->memberInfo(member);
    // With a link class the role list cannot be loaded by itself, because it is built from the
    // partners of the link objects.
    if (!mi->isMulti() || mi->isDerived() || (mi->linkPart == LinkPart::Role && mi->linkObjects))
        throw Error(
            ErrorCode::WrongMemberKind,
            QString("%1.%2 is not loaded as a list of its own").arg(object->classInfo()->name, mi->name));
    ObjectSpace& space = object->space();
    ObjectSpace::ChangeScope scope(space);
    ++space.loading_;
    Loading guard{space, space.loading_};

    // For a link-object member, role is the association end it accompanies and links is the member
    // itself. For an ordinary list, role is the member and links stays null, which selects the
    // simpler branches below.
    const MemberInfo* role = mi->linkPart == LinkPart::LinkObjects ? mi->role : mi;
    const MemberInfo* links = mi->linkPart == LinkPart::LinkObjects ? mi : nullptr;
    // Changes made before the list was loaded win over the store.
    MemberExtra& x = object->ensureExtra(member);
    // Keeps the store's order, leaves out null, deleted, repeated and locally removed objects,
    // then appends local additions. If the store gives A, B, A, C while B is pending removal and D
    // pending addition, the result is A, C, D.
    std::vector<Object*> wanted;
    for (Object* o : items)
        if (o && !o->isDeleted() && !contains(x.pendingRemove, o) && !contains(wanted, o))
            wanted.push_back(o);
    for (Object* o : x.pendingAdd)
        if (!contains(wanted, o))
            wanted.push_back(o);
    // The pending changes are now part of wanted. Left in place, they would be applied again to
    // the next result read from the store.
    x.pendingAdd.clear();
    x.pendingRemove.clear();
    auto partnerOf = [&](Object* l) {
        const AssociationInfo* assoc = role->association;
        // The far end of the link object: for a role with end 0 this reads linkEndMember[1]. The
        // ends of the link object must therefore be loaded before the list.
        return l->slot(assoc->linkEndMember[1 - role->end]->index).asObject();
    };

    Value& s = object->slot(member);
    // On a first load the lists are filled directly and no change is reported; the slot becomes
    // ready in the same step.
    if (!(s.slotState_ & Object::SlotReady)) {
        x.list = std::make_unique<ObjectList>(mi->target, ObjectList::Duplicates::Allow);
        x.list->items_ = wanted;
        s.slotState_ |= Object::SlotReady;
        if (links) {
            MemberExtra& rx = object->ensureExtra(role->index);
            rx.list = std::make_unique<ObjectList>(role->target, ObjectList::Duplicates::Allow);
            // Partners are added in the order of the link objects, so entry n of one list belongs
            // to entry n of the other. Two link objects may lead to the same partner, which then
            // appears twice.
            for (Object* l : wanted)
                rx.list->items_.push_back(partnerOf(l));
            rx.pendingAdd.clear();
            rx.pendingRemove.clear();
            object->slot(role->index).slotState_ |= Object::SlotReady;
        } else if (const MemberInfo* b = role->otherEnd; b && !b->isMulti()) {
            // The single-valued ends point here, as the store says.
            for (Object* o : wanted) {
                // An end that is ready already may hold a newer link set in memory, so only unread
                // ends are filled. Marking them ready spares a later read.
                Value& os = o->slot(b->index);
                if (!(os.slotState_ & Object::SlotReady)) {
                    os = Value::object(object);
                    os.slotState_ |= Object::SlotReady;
                }
            }
        }
    } else {
        // Read again: the differences are changes like any other, told to subscribers.
        const std::vector<Object*> present = x.list ? x.list->items_ : std::vector<Object*>();
        // The loop walks a copy because sideRemove changes the list itself. With A, B present and
        // B, C wanted, A is removed and C inserted; B is not touched, and the order of items that
        // stay is not adjusted.
        for (Object* o : present)
            if (!contains(wanted, o)) {
                if (links) {
                    space.sideRemove(object, role, partnerOf(o), false);
                    space.sideRemove(object, links, o, false);
                } else {
                    space.sideRemove(object, role, o, false);
                }
            }
        for (Object* o : wanted)
            if (!contains(present, o)) {
                if (links) {
                    space.sideInsert(object, role, -1, partnerOf(o), false);
                    space.sideInsert(object, links, -1, o, false);
                } else {
                    space.sideInsert(object, role, -1, o, false);
                }
            }
    }
    scope.commit();
}

Object* StoreAccess::known(const ObjectSpace& space, qint32 dbId) {
    return space.byId_.value(dbId);
}

void StoreAccess::storeValue(Object* object, int member, const Value& value) {
    const MemberInfo* mi = object->memberInfo(member);
    if (!mi->isAttribute() || mi->isDerived())
        throw Error(ErrorCode::WrongMemberKind,
                    QString("%1.%2 is no stored attribute").arg(object->classInfo()->name, mi->name));
    ObjectSpace& space = object->space();
    space.checkAttributeValue(object, mi, value);
    Value& s = object->slot(member);
    const bool wasReady = s.slotState_ & Object::SlotReady;
    // An equal value in a ready slot is left with the flags it has, so a clean member does not
    // become dirty for nothing.
    if (wasReady && s == value)
        return;
    ObjectSpace::ChangeScope scope(space);
    s = value;
    s.slotState_ |= Object::SlotReady;
    // Unlike loadValue, this overrides a dirty slot and marks the new value dirty, so that the
    // running save picks it up. Members that are not stored and objects whose row is unread take
    // the value without the mark.
    if (mi->isStored() && object->persistence_ != PersistenceState::Invalid) {
        s.slotState_ |= Object::SlotDirty;
        space.markDirty(object, member);
    }
    if (wasReady)
        space.changed(object, member, EventKind::ValueChanged);
    scope.commit();
}

void StoreAccess::setLoaded(Object* object) {
    object->space().markObjectLoaded(object);
}

void StoreAccess::setExtentLoaded(ObjectSpace& space, const ClassInfo* cls) {
    // pre_ to last_ is the range the class and its subclasses occupy in preorder_. With pre_ 4 and
    // last_ 6, entries 4, 5 and 6 are marked, each through its own index into classStates_, which
    // is ordered differently.
    for (int i = cls->pre_; i <= cls->last_; ++i)
        space.classStates_[size_t(space.preorder_[size_t(i)]->index)].fetched = true;
}

bool StoreAccess::isExtentLoaded(const ObjectSpace& space, const ClassInfo* cls) {
    // Only the class's own flag counts. Marking a superclass answers for its subclasses too, but
    // marking each subclass separately does not mark the superclass.
    return space.classStates_[size_t(cls->index)].fetched;
}

void StoreAccess::vanished(Object* object) {
    if (object->isDeleted())
        return;
    ObjectSpace& space = object->space();
    ObjectSpace::ChangeScope scope(space);
    ++space.loading_;
    Loading guard{space, space.loading_};
    if (const AssociationInfo* assoc = object->class_->linkOf) {
        // A pair that is gone: its ends no longer list it.
        Object* ends[2] = {object->slot(assoc->linkEndMember[0]->index).asObject(),
                           object->slot(assoc->linkEndMember[1]->index).asObject()};
        for (int k = 0; k < 2; ++k) {
            const MemberInfo* role = assoc->ends[k].member;
            Object* owner = ends[k];
            if (!role || !owner || !(owner->slot(role->linkObjects->index).slotState_ & Object::SlotReady))
                continue;
            if (role->isMulti()) {
                const MemberExtra* lx = owner->extra(role->linkObjects->index);
                // The position is looked up before either list changes, since it also identifies
                // the partner: a link object at position 2 belongs to the partner at position 2 of
                // the role list.
                const int at = lx && lx->list ? lx->list->indexOf(object) : -1;
                if (at < 0)
                    continue;
                const MemberExtra* rx = owner->extra(role->index);
                if (rx && rx->list && at < rx->list->count())
                    space.sideRemove(owner, role, rx->list->at(at), false);
                space.sideRemove(owner, role->linkObjects, object, false);
            } else if (owner->slot(role->linkObjects->index).asObject() == object) {
                space.sideSetSingle(owner, role, nullptr, false);
                space.sideSetSingle(owner, role->linkObjects, nullptr, false);
            }
        }
    }
    for (const MemberInfo* mi : object->class_->members) {
        if (mi->isDerived() || mi->isAttribute() || !(object->slot(mi->index).slotState_ & Object::SlotReady))
            continue;
        // The targets are copied out first because sideRemove alters the list being read.
        std::vector<Object*> targets;
        if (mi->isMulti()) {
            if (const MemberExtra* x = object->extra(mi->index); x && x->list)
                targets = x->list->items_;
        } else if (Object* t = object->slot(mi->index).asObject()) {
            targets.push_back(t);
        }
        for (Object* t : targets) {
            space.sideRemove(object, mi, t, false);
            const MemberInfo* other = mi->linkPart == LinkPart::Role ? mi->otherEnd : nullptr;
            if (other && (t->slot(other->index).slotState_ & Object::SlotReady))
                space.sideRemove(t, other, object, false);
        }
    }
    space.killDerived(object);
    space.removeFromExtent(object);
    object->existence_ = ExistenceState::Deleted;
    // Deleted together with Current means that there is no row left to remove, so a save has
    // nothing to do for the object.
    object->persistence_ = PersistenceState::Current;
    space.leaveDirtyList(object);
    scope.commit();
}

void StoreAccess::markSaved(Object* object, qint32 dbId) {
    ObjectSpace& space = object->space();
    if (!object->isDeleted() && dbId > 0 && object->id_ != dbId) {
        // The old id leaves the table before the new one is entered, so the object is found under
        // one id only. With dbId 0, the default, the id is left unchanged.
        if (object->id_ > 0)
            space.byId_.remove(object->id_);
        object->id_ = dbId;
        space.byId_.insert(dbId, object);
    }
    // Once the deletion is saved the id is free: known no longer finds the object, and shell would
    // build a new one for that id.
    if (object->isDeleted() && object->id_ > 0)
        space.byId_.remove(object->id_);
    markClean(object);
    for (ChangeObserver* obs : space.observers_)
        obs->objectSaved(object);
}

void StoreAccess::markClean(Object* object) {
    for (int i = 0; i < object->memberCount(); ++i)
        if (std::as_const(*object).slot(i).slotState_ & Object::SlotDirty)
            object->slot(i).slotState_ &= quint8(~Object::SlotDirty);
    // Only Modified becomes Current. An Invalid shell has still not been read and a Transient
    // object still belongs to memory alone, so both keep their state.
    if (object->persistence_ == PersistenceState::Modified)
        object->persistence_ = PersistenceState::Current;
    object->space().leaveDirtyList(object);
}

void StoreAccess::revive(Object* object) {
    if (!object->isDeleted())
        return;
    ObjectSpace& space = object->space();
    ObjectSpace::ChangeScope scope(space);
    object->existence_ = ExistenceState::Existing;
    if (object->id_ > 0)
        space.byId_.insert(object->id_, object);
    space.addToExtent(object);
    if (object->class_->persistent) {
        object->persistence_ = PersistenceState::Modified;
        // The object as a whole is to be written, not one changed slot, hence -1 instead of a
        // member number.
        space.markDirty(object, -1);
    }
    scope.commit();
}

bool StoreAccess::isMemberDirty(const Object* object, int member) {
    object->checkNumber(member);
    return object->slot(member).slotState_ & Object::SlotDirty;
}

bool StoreAccess::isMemberLoaded(const Object* object, int member) {
    object->checkNumber(member);
    return object->slot(member).slotState_ & Object::SlotReady;
}

} // namespace osys

namespace osys {

// ObjectSpace::create, with the object memory-only from the start: nothing it or its completeCreate
// does ever puts it on the dirty list.
Object* StoreAccess::createTransient(ObjectSpace& space, const ClassInfo* cls) {
    space.checkThread();
    ObjectSpace::ChangeScope scope(space);
    Object* o = space.construct(cls);
    space.initNew(o);
    // Set before adopt and completeCreate, so that neither runs while the object still looks like
    // an ordinary new one.
    o->persistence_ = PersistenceState::Transient;
    space.adopt(o);
    // Observers hear of the object before completeCreate runs, so the changes made there reach
    // them after the creation they belong to.
    if (!space.suppressObservers_)
        for (ChangeObserver* obs : space.observers_)
            obs->objectCreated(o);
    o->completeCreate();
    scope.commit();
    return o;
}

Object* StoreAccess::createTransient(ObjectSpace& space, const QString& className) {
    const ClassInfo* cls = space.model().findClass(className);
    if (!cls)
        throw Error(ErrorCode::UnknownClass, QString("The model has no class %1").arg(className));
    return createTransient(space, cls);
}

} // namespace osys
