/*
 * Records the state of objects before they change, grouped in blocks, and takes the newest block
 * back on request. As a ChangeObserver of the space it files each notification under the object's
 * State in the last block; without a block nothing is recorded. undoLatest removes that block and
 * restore applies it with observers silenced, so that an undo does not record itself. kept_ counts
 * how often the blocks mention an object, which is what retains answers from. A save leaves the
 * blocks in place but marks their states, because going back past it makes the object differ from
 * the store again.
 */
#include "platform/objectsystem/core/UndoLog.h"

#include "platform/objectsystem/core/ChangeScope.h"
#include "platform/objectsystem/core/MemberExtra.h"
#include "platform/objectsystem/core/StoreAccess.h"

#include <algorithm>

namespace osys {

namespace {
bool contains(const std::vector<Object*>& v, const Object* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}
} // namespace

UndoLog::UndoLog(ObjectSpace& space) : space_(space) {}

UndoLog::~UndoLog() {
    // Only an enabled log is registered with the space. The space must still exist at this point.
    if (enabled_)
        space_.removeChangeObserver(this);
}

void UndoLog::setEnabled(bool enabled) {
    // Returning on an unchanged setting keeps the log from being registered twice.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled) {
        space_.addChangeObserver(this);
    } else {
        space_.removeChangeObserver(this);
        // Changes made while the log does not listen would be missing from the blocks, so they are
        // not kept for a later enabling.
        clear();
    }
}

void UndoLog::setCheckPoint(const QString& name) {
    // A new block is opened even when the last one is still empty; from here on only the new one
    // records.
    blocks_.emplace_back();
    blocks_.back().name = name;
}

QString UndoLog::blockName(int block) const {
    return block >= 0 && block < blockCount() ? blocks_[size_t(block)].name : QString();
}

void UndoLog::clear() {
    blocks_.clear();
    kept_.clear();
}

std::vector<Object*> UndoLog::objects(int block) const {
    std::vector<Object*> out;
    if (block >= 0 && block < blockCount())
        for (const State& st : blocks_[size_t(block)].states)
            out.push_back(st.object);
    return out;
}

// ---- recording ----

void UndoLog::keep(const Object* object) {
    // Counts one per mention, so an object named by several blocks stays retained until the last
    // of them lets go. An empty link has no target to count.
    if (object)
        ++kept_[object];
}

void UndoLog::release(const Block& block) {
    auto drop = [this](const Object* o) {
        auto it = kept_.find(o);
        // A null item or old target was never counted and is simply not found here. The entry goes
        // when its count reaches zero, since retains asks only whether one exists.
        if (it != kept_.end() && --*it <= 0)
            kept_.erase(it);
    };
    for (const State& st : block.states) {
        drop(st.object);
        for (const Slot& s : st.values)
            drop(s.old.asObject());
        for (const ListChange& c : st.lists)
            drop(c.item);
        for (const Pending& p : st.pending) {
            for (const Object* o : p.add)
                drop(o);
            for (const Object* o : p.remove)
                drop(o);
        }
    }
}

UndoLog::State* UndoLog::state(Object* object) {
    if (blocks_.empty())
        return nullptr;
    Block& b = blocks_.back();
    auto it = b.index.find(object);
    if (it != b.index.end())
        return &b.states[size_t(*it)];
    // The index holds positions rather than pointers because the vector moves its states as it
    // grows. For the same reason the returned pointer is good only until the next new state is
    // added.
    b.index.insert(object, int(b.states.size()));
    State st;
    st.object = object;
    // Taken when the block first meets the object; restore decides by it whether the object ends
    // up dirty or clean.
    st.wasDirty = object->isDirty();
    b.states.push_back(std::move(st));
    keep(object);
    return &b.states.back();
}

void UndoLog::objectCreated(Object* object) {
    if (State* st = state(object))
        st->created = true;
}

void UndoLog::objectDeleting(Object* object) {
    if (State* st = state(object))
        st->deleted = true;
}

void UndoLog::recordSlot(Object* object, int member, const Value& old) {
    State* st = state(object);
    if (!st)
        return;
    // If a member goes from 1 to 2 and then to 3 within one block, only 1 is kept, and undo
    // returns to it in one step.
    for (const Slot& s : st->values)
        if (s.member == member)
            return; // the block keeps the first old value
    // The flags are read from the live slot, so this must run before the change sets them; only
    // the old value is passed in.
    const Value& slot = object->slot(member);
    st->values.push_back(
        {member, old, bool(slot.slotState_ & Object::SlotReady), bool(slot.slotState_ & Object::SlotDirty)});
    keep(old.asObject());
}

void UndoLog::valueChanging(Object* object, int member, const Value& oldValue) {
    recordSlot(object, member, oldValue);
}

void UndoLog::linkChanging(Object* object, int member, Object* oldTarget) {
    recordSlot(object, member, Value::object(oldTarget));
}

void UndoLog::recordList(Object* object, const ListChange& change) {
    State* st = state(object);
    if (!st)
        return;
    // An edit of an unloaded list has no position and only alters the remembered additions and
    // removals. The first such edit in a block takes a copy of both sets as they were before it.
    if (change.index < 0 && !(object->slot(change.member).slotState_ & Object::SlotReady)) {
        const bool known = std::any_of(st->pending.begin(), st->pending.end(),
                                       [&](const Pending& p) { return p.member == change.member; });
        if (!known) {
            Pending p{change.member, {}, {}};
            if (const MemberExtra* x = object->extra(change.member)) {
                p.add = x->pendingAdd;
                p.remove = x->pendingRemove;
            }
            for (const Object* o : p.add)
                keep(o);
            for (const Object* o : p.remove)
                keep(o);
            st->pending.push_back(std::move(p));
        }
    }
    // The single change is recorded beside the copy, because the list may be loaded before the
    // undo. restore then ignores the copy and takes back the changes one by one.
    st->lists.push_back(change);
    keep(change.item);
}

void UndoLog::listInserting(Object* object, int member, int index, Object* item) {
    recordList(object, {ListChange::Insert, member, item, index, -1});
}

void UndoLog::listRemoving(Object* object, int member, int index, Object* item) {
    recordList(object, {ListChange::Remove, member, item, index, -1});
}

void UndoLog::listMoving(Object* object, int member, int from, int to) {
    const MemberExtra* x = object->extra(member);
    // The item is looked up at its old position, so this must be called before the move. A
    // position outside the list gives a null item.
    Object* item = x && x->list && from >= 0 && from < x->list->count() ? x->list->at(from) : nullptr;
    recordList(object, {ListChange::Move, member, item, from, to});
}

// What the blocks remember of the object is no longer what the database holds.
void UndoLog::objectSaved(Object* object) {
    for (Block& b : blocks_) {
        auto it = b.index.find(object);
        if (it == b.index.end())
            continue;
        State& st = b.states[size_t(*it)];
        st.savedSince = true;
        // If 1 was changed to 2 and 2 was saved, undoing to 1 makes the member differ from the
        // store. Marking the old state as dirty makes restore flag it for the next save. This
        // holds for older blocks as well, so the loop visits them all.
        st.wasDirty = true;
        for (Slot& s : st.values)
            s.wasDirty = true;
    }
}

bool UndoLog::retains(const Object* object) const {
    return kept_.contains(object);
}

// ---- merging ----

void UndoLog::merge(int source, int target) {
    if (source < 0 || source >= blockCount() || target < 0 || target >= source)
        throw Error(ErrorCode::IndexOutOfRange, QString("Undo block %1 cannot be merged into block %2 of %3")
                                                    .arg(source)
                                                    .arg(target)
                                                    .arg(blockCount()));
    Block from = std::move(blocks_[size_t(source)]);
    // The target's number is below the source's, so erasing the source does not shift it. The
    // reference to the target is taken only afterwards.
    blocks_.erase(blocks_.begin() + source);
    Block& into = blocks_[size_t(target)];
    for (State& s : from.states) {
        auto it = into.index.find(s.object);
        if (it == into.index.end()) {
            into.index.insert(s.object, int(into.states.size()));
            into.states.push_back(std::move(s));
            continue;
        }
        State& t = into.states[size_t(*it)];
        // The flags are joined, but wasDirty stays the target's own: it is the older record and
        // tells how the object stood before both blocks.
        t.created = t.created || s.created;
        t.deleted = t.deleted || s.deleted;
        t.savedSince = t.savedSince || s.savedSince;
        for (Slot& slot : s.values) {
            const bool held = std::any_of(t.values.begin(), t.values.end(),
                                          [&](const Slot& x) { return x.member == slot.member; });
            if (!held) // the target's older value wins
                t.values.push_back(std::move(slot));
        }
        for (Pending& p : s.pending) {
            const bool held = std::any_of(t.pending.begin(), t.pending.end(),
                                          [&](const Pending& x) { return x.member == p.member; });
            if (!held)
                t.pending.push_back(std::move(p));
        }
        // The source's changes are later ones and go to the end, because restore walks the list
        // backwards.
        t.lists.insert(t.lists.end(), s.lists.begin(), s.lists.end());
    }
    // What the target did not take stays referred to until the log is cleared: keeping a deleted
    // object a little longer costs memory only.
}

// ---- undoing ----

void UndoLog::undoLatest() {
    if (blocks_.empty())
        throw Error(ErrorCode::UndoImpossible, "There is no undo block");
    // Checked before the block is taken out, so a refused undo leaves the log and the objects
    // unchanged. An object both created and deleted in the block is no obstacle, since it is not
    // brought back.
    for (const State& st : blocks_.back().states)
        if (st.deleted && !st.created && st.savedSince)
            throw Error(ErrorCode::UndoImpossible,
                        QString("The deletion of %1 %2 was saved and cannot be undone")
                            .arg(st.object->classInfo()->name)
                            .arg(st.object->id()));
    const Block block = std::move(blocks_.back());
    blocks_.pop_back();
    struct Release {
        UndoLog& log;
        const Block& block;
        // The counts are dropped only when the function is left, by an exception too, so the
        // block's objects stay retained while they are restored and reported.
        ~Release() { log.release(block); }
    } release{*this, block};
    const std::vector<Object*> uncreated = restore(block);
    // The objects the block made are gone as a deletion would have taken them: whoever holds one (a
    // handle, a tree's row) hears it now, before the space may free it.
    if (!space_.suppressObservers_)
        for (Object* o : uncreated)
            for (ChangeObserver* obs : std::vector<ChangeObserver*>(space_.observers_))
                obs->objectDeleted(o);
}

std::vector<Object*> UndoLog::restore(const Block& block) {
    std::vector<Object*> uncreated;
    ObjectSpace& sp = space_;
    StoreAccess::ObserverSilence silence(sp);
    ObjectSpace::ChangeScope scope(sp);

    // Deleted objects first, so that the links restored below may lead to them.
    for (const State& st : block.states)
        if (st.deleted && !st.created && st.object->isDeleted())
            StoreAccess::revive(st.object);

    for (const State& st : block.states) {
        Object* o = st.object;
        for (const Slot& slot : st.values) {
            Value& s = o->slot(slot.member);
            const bool ready = s.slotState_ & Object::SlotReady;
            if (!slot.wasReady) {
                // Read again when it is next used.
                s = Value();
                s.slotState_ &= quint8(~(Object::SlotReady | Object::SlotDirty));
                if (ready)
                    sp.changed(o, slot.member, EventKind::ValueChanged);
                continue;
            }
            // A value that is already back raises no event; its dirty flag is settled in the last
            // pass.
            if (ready && s == slot.old)
                continue;
            s = slot.old;
            s.slotState_ |= Object::SlotReady;
            sp.changed(o, slot.member, EventKind::ValueChanged);
        }

        // Lists not loaded get back what they remembered; the others take their changes back in
        // reverse order.
        std::vector<int> restoredPending;
        for (const Pending& p : st.pending) {
            // When the list was loaded in the meantime, the remembered sets became part of it. The
            // recorded single changes are then taken back below instead.
            if (o->slot(p.member).slotState_ & Object::SlotReady)
                continue;
            MemberExtra& x = o->ensureExtra(p.member);
            // Subscribers hear only the differences, worked out before the sets are replaced. With
            // A, B pending now and A, C before the block, B is reported as removed and C as added.
            for (Object* a : x.pendingAdd)
                if (!contains(p.add, a))
                    sp.changed(o, p.member, EventKind::ItemRemoved, a, -1);
            for (Object* a : p.add)
                if (!contains(x.pendingAdd, a))
                    sp.changed(o, p.member, EventKind::ItemAdded, a, -1);
            x.pendingAdd = p.add;
            x.pendingRemove = p.remove;
            restoredPending.push_back(p.member);
        }
        for (auto it = st.lists.rbegin(); it != st.lists.rend(); ++it) {
            const ListChange& c = *it;
            if (std::find(restoredPending.begin(), restoredPending.end(), c.member) != restoredPending.end())
                continue;
            const MemberInfo* mi = o->class_->member(c.member);
            const bool ready = o->slot(c.member).slotState_ & Object::SlotReady;
            const MemberExtra* x = o->extra(c.member);
            // The item is searched where it is now, as the recorded position may no longer be
            // right. -1 means that it is absent or that the list is not loaded.
            const int at = ready && x && x->list ? x->list->indexOf(c.item) : -1;
            switch (c.kind) {
            case ListChange::Insert:
                sp.sideRemove(o, mi, c.item, false);
                break;
            case ListChange::Remove:
                // An unloaded list takes the item without a position. A loaded one gets it at its
                // old position, unless it is in the list already, which avoids a second entry.
                if (!ready)
                    sp.sideInsert(o, mi, -1, c.item, false);
                else if (at < 0)
                    sp.sideInsert(o, mi, c.index, c.item, false);
                break;
            case ListChange::Move:
                // An item moved from 1 to 4 is found at 4 and goes back to 1. Nothing moves when
                // the item is gone, the old position lies past the end, or it is there already.
                if (at >= 0 && c.index >= 0 && c.index < x->list->count() && at != c.index)
                    sp.moveInList(o, mi, at, c.index);
                break;
            }
        }
    }

    // Objects the block created leave again.
    for (const State& st : block.states) {
        Object* o = st.object;
        // An object that the block both created and deleted is gone already and needs no further
        // step.
        if (!st.created || o->isDeleted())
            continue;
        if (st.savedSince && o->id_ > 0) {
            sp.deleteInternal(o); // stored meanwhile: its row goes with the next save
            uncreated.push_back(o);
            continue;
        }
        // No saved row has to be removed here, so the object is taken out step by step and leaves
        // the dirty list, without a deletion for the next save to write.
        sp.killDerived(o);
        sp.removeFromExtent(o);
        o->existence_ = ExistenceState::Deleted;
        sp.leaveDirtyList(o);
        if (o->class_->persistent)
            o->persistence_ = PersistenceState::Current;
        uncreated.push_back(o);
    }

    // Changed flags as they were; an object unchanged before the block is clean again.
    for (const State& st : block.states) {
        Object* o = st.object;
        if (st.created || !o->class_->persistent)
            continue;
        for (const Slot& slot : st.values) {
            // A slot that was not ready has been emptied to be read again, so it holds nothing to
            // write.
            if (!o->class_->member(slot.member)->isStored() || !slot.wasReady)
                continue;
            if (slot.wasDirty)
                sp.markDirty(o, slot.member);
            else
                o->slot(slot.member).slotState_ &= quint8(~Object::SlotDirty);
        }
        if (o->isDeleted())
            continue; // deleted by a later block that stays
        // This pass comes last because the steps before it, revive among them, may have marked the
        // object dirty. An object that was clean when the block first met it had no older unsaved
        // change, so its flags can all be cleared.
        if (st.wasDirty)
            sp.markDirty(o, -1);
        else
            StoreAccess::markClean(o);
    }
    scope.commit();
    return uncreated;
}

} // namespace osys
