// Changes of members: attributes, write-backs, link upkeep between the two ends of associations,
// link objects, and deletion.
#include "platform/objectsystem/core/ChangeScope.h"
#include "platform/objectsystem/core/MemberExtra.h"

#include <algorithm>

namespace osys {

namespace {
QString memberName(const Object* o, const MemberInfo* m) {
    return o->classInfo()->name + "." + m->name;
}

// Removes the first match only and keeps the order of the rest; the result tells whether there was
// one.
template <class T> bool eraseOne(std::vector<T>& v, const T& x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}
} // namespace

// ---- attributes ----

void ObjectSpace::assign(Object* o, const MemberInfo* mi, const Value& v) {
    if (mi->isMulti())
        throw Error(ErrorCode::WrongMemberKind,
                    QString("%1 is a list: change it through its LinkList").arg(memberName(o, mi)));
    checkWritable(o);
    // Derived members branch off before the attribute test, since a derived attribute must not be
    // stored directly unless it is a held one.
    if (mi->isDerived()) {
        writeBack(o, mi, v);
        return;
    }
    if (mi->isAttribute()) {
        storeAttribute(o, mi, v);
        return;
    }
    // Only role members are set by hand. The members that lead to link objects, or from a link
    // object to its ends, change together with the pair.
    if (mi->linkPart != LinkPart::Role)
        throw Error(ErrorCode::NotMutable,
                    QString("%1 follows the pair its link object stands for").arg(memberName(o, mi)));
    Object* target = v.asObject();
    // A null value empties the link; a value that is not null but yields no object has the wrong
    // type.
    if (!v.isNull() && !target)
        throw Error(ErrorCode::TypeMismatch, QString("%1 holds objects").arg(memberName(o, mi)));
    checkTarget(o, mi, target);
    ChangeScope scope(*this);
    // The slot has to be loaded before it is compared, or an unread partner would pass for no
    // partner and never be unlinked.
    ensureMember(o, mi->index);
    Object* old = o->slot(mi->index).asObject();
    if (old != target) {
        // The old pair goes first. This also covers a null target, for which linkPair is not
        // called at all.
        if (old)
            unlinkPair(o, mi, old);
        if (target)
            linkPair(o, mi, target, -1);
    }
    scope.commit();
}

// An attribute (or held member) takes a value; the current value is no change.
void ObjectSpace::storeAttribute(Object* o, const MemberInfo* mi, const Value& v) {
    // The value is checked before the member is loaded, so a refused value changes nothing.
    checkAttributeValue(o, mi, v);
    ensureMember(o, mi->index);
    if (o->slot(mi->index) == v)
        return;
    ChangeScope scope(*this);
    setSlotValue(o, mi, v);
    scope.commit();
}

void ObjectSpace::setSlotValue(Object* o, const MemberInfo* mi, const Value& v) {
    Value& s = o->slot(mi->index);
    // Observers receive a reference to the slot itself, so they must run before the overwrite, and
    // one that needs the old value later has to copy it.
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->valueChanging(o, mi->index, s);
    s = v;
    if (mi->isStored())
        markDirty(o, mi->index);
    changed(o, mi->index, EventKind::ValueChanged);
}

void ObjectSpace::checkAttributeValue(const Object* o, const MemberInfo* mi, const Value& v) const {
    if (!v.fits(mi->type))
        throw Error(ErrorCode::TypeMismatch,
                    QString("%1 holds %2 values").arg(memberName(o, mi), attributeTypeName(mi->type)));
    if (v.isNull() && !mi->allowNull)
        throw Error(ErrorCode::NullNotAllowed, QString("%1 cannot be null").arg(memberName(o, mi)));
}

// Assignment of a derived member: flags change their bits of the word, held members keep the value,
// reverse-derived code members hand it to the code class.
void ObjectSpace::writeBack(Object* o, const MemberInfo* mi, const Value& v) {
    const Derivation& der = mi->derivation;
    // The value is already known not to fit, so this call serves to throw the type error.
    if (mi->isAttribute() && !v.fits(mi->type))
        checkAttributeValue(o, mi, v);
    switch (der.kind) {
    case DerivationKind::Held:
        storeAttribute(o, mi, v);
        return;
    case DerivationKind::Flag: {
        // Leaving the switch by break ends at the exception below it; the successful cases return.
        if (der.flag.readOnly)
            break;
        const qint32 word = o->getInteger(der.flag.wordMember);
        qint32 next;
        if (mi->type == AttributeType::Boolean)
            next = (v.asBoolean() != der.flag.inverted) ? (word | der.flag.mask) : (word & ~der.flag.mask);
        else
            next = (word & ~der.flag.mask) | (v.asInteger() & der.flag.mask);
        // A null word is written even when the number comes out the same, so that it then holds a
        // real integer.
        if (next == word && !o->isNull(der.flag.wordMember))
            return;
        // The word is set like any other member, so it gets its own checks, observer calls and
        // change event.
        o->setValue(der.flag.wordMember, Value::integer(next));
        return;
    }
    case DerivationKind::Code: {
        if (!der.reverse)
            break;
        ChangeScope scope(*this);
        // A false result means that no code took the value, and the assignment is refused instead
        // of being lost silently.
        if (!o->reverseDeriveMember(mi->index, v))
            throw Error(ErrorCode::NotMutable, QString("No code writes %1 back").arg(memberName(o, mi)));
        scope.commit();
        return;
    }
    case DerivationKind::Ocl:
    case DerivationKind::None:
        break;
    }
    throw Error(ErrorCode::NotMutable,
                QString("%1 is derived and cannot be assigned").arg(memberName(o, mi)));
}

// ---- one end of a link ----

bool ObjectSpace::sideContains(Object* o, const MemberInfo* m, Object* item) {
    const Value& s = o->slot(m->index);
    if (!m->isMulti())
        return (s.slotState_ & Object::SlotReady) && s.asObject() == item;
    const MemberExtra* x = o->extra(m->index);
    // For a list not loaded yet only the remembered additions are known, so false here does not
    // prove that the pair is absent. linkPair therefore also looks at a single-valued other end.
    if (!(s.slotState_ & Object::SlotReady))
        return x && std::find(x->pendingAdd.begin(), x->pendingAdd.end(), item) != x->pendingAdd.end();
    return x && x->list && x->list->contains(item);
}

void ObjectSpace::sideSetSingle(Object* o, const MemberInfo* m, Object* target, bool record) {
    Value& s = o->slot(m->index);
    Object* old = s.asObject();
    // An equal target counts as no change only if the slot is ready. An unread slot may look empty
    // while the store has a partner, so it is set even to null.
    if ((s.slotState_ & Object::SlotReady) && old == target)
        return;
    // Without record the observers are not told, but the dirty mark and the change event still
    // follow.
    if (record && !suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->linkChanging(o, m->index, old);
    s = Value::object(target);
    // Set after the assignment, so that an emptied slot counts as known to be empty and not as
    // still unread.
    s.slotState_ |= Object::SlotReady;
    if (m->isStored())
        markDirty(o, m->index);
    changed(o, m->index, EventKind::ValueChanged);
}

// Returns the position taken, or -1 when the list is not loaded. Nothing is marked dirty here,
// unlike in sideSetSingle.
int ObjectSpace::sideInsert(Object* o, const MemberInfo* m, int index, Object* item, bool record) {
    MemberExtra& x = o->ensureExtra(m->index);
    if (!(o->slot(m->index).slotState_ & Object::SlotReady)) {
        // Not loaded yet: remembered, and merged into the list when it is loaded.
        if (record && !suppressObservers_)
            for (ChangeObserver* obs : observers_)
                obs->listInserting(o, m->index, -1, item);
        // The new addition overrides an earlier remembered removal of the same item, so the item
        // never stands in both lists.
        eraseOne(x.pendingRemove, item);
        if (std::find(x.pendingAdd.begin(), x.pendingAdd.end(), item) == x.pendingAdd.end())
            x.pendingAdd.push_back(item);
        changed(o, m->index, EventKind::ItemAdded, item, -1);
        return -1;
    }
    if (!x.list)
        x.list = std::make_unique<ObjectList>(m->target, ObjectList::Duplicates::Allow);
    auto& items = x.list->items_;
    // A negative or too large index means the end: in a list of three, both -1 and 7 become 3.
    const int at = index < 0 || index > int(items.size()) ? int(items.size()) : index;
    if (record && !suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->listInserting(o, m->index, at, item);
    items.insert(items.begin() + at, item);
    changed(o, m->index, EventKind::ItemAdded, item, at);
    return at;
}

int ObjectSpace::sideRemove(Object* o, const MemberInfo* m, Object* item, bool record) {
    if (!m->isMulti()) {
        const Value& s = o->slot(m->index);
        // An unread slot is set to null too, which settles it as empty. A ready slot that holds
        // another partner is left alone.
        if (!(s.slotState_ & Object::SlotReady) || s.asObject() == item)
            sideSetSingle(o, m, nullptr, record);
        return -1;
    }
    MemberExtra& x = o->ensureExtra(m->index);
    if (!(o->slot(m->index).slotState_ & Object::SlotReady)) {
        if (record && !suppressObservers_)
            for (ChangeObserver* obs : observers_)
                obs->listRemoving(o, m->index, -1, item);
        // Taking back a remembered addition is enough to cancel it. Otherwise the item may be in
        // the store, so its removal is kept for the merge.
        if (!eraseOne(x.pendingAdd, item))
            x.pendingRemove.push_back(item);
        changed(o, m->index, EventKind::ItemRemoved, item, -1);
        return -1;
    }
    const int at = x.list ? x.list->indexOf(item) : -1;
    // An item that is not in the list causes no observer call and no event.
    if (at < 0)
        return -1;
    if (record && !suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->listRemoving(o, m->index, at, item);
    x.list->items_.erase(x.list->items_.begin() + at);
    changed(o, m->index, EventKind::ItemRemoved, item, at);
    return at;
}

// Expects indexes within the list, as LinkList::move has checked them. A list that was never made
// is skipped silently.
void ObjectSpace::moveInList(Object* o, const MemberInfo* m, int from, int to) {
    MemberExtra* x = o->extra(m->index);
    if (!x || !x->list || from == to)
        return;
    auto& items = x->list->items_;
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->listMoving(o, m->index, from, to);
    Object* item = items[size_t(from)];
    items.erase(items.begin() + from);
    // The target index counts after the removal, so it is the item's final position: moving 0 to 2
    // in A B C D leaves B C D, then gives B C A D.
    items.insert(items.begin() + to, item);
    changed(o, m->index, EventKind::ItemMoved, item, from, to);
}

// ---- pairs ----

// Joins x (through role a) and y. Single-valued ends give up their previous partners first, so an
// object linked elsewhere moves here. With a link class, a new link object stands for the pair, in
// the same position of the link-object lists as the partner in the role lists.
void ObjectSpace::linkPair(Object* x, const MemberInfo* a, Object* y, int indexInA) {
    // Null when the association has no member at the other end; the pair is then kept on x's side
    // alone.
    const MemberInfo* b = a->otherEnd;
    if (!a->isMulti()) {
        ensureMember(x, a->index);
        Object* old = x->slot(a->index).asObject();
        if (old == y)
            return;
        if (old)
            unlinkPair(x, a, old);
    } else if (sideContains(x, a, y)) {
        return;
    }
    if (b && !b->isMulti()) {
        ensureMember(y, b->index);
        Object* old = y->slot(b->index).asObject();
        if (old == x)
            return; // x's list was not loaded; the pair already exists
        if (old)
            unlinkPair(y, b, old);
    }
    // The positions are kept for the link object below. They stay -1 for a single-valued end or a
    // list not loaded yet.
    const int ia = a->isMulti() ? sideInsert(x, a, indexInA, y) : (sideSetSingle(x, a, y), -1);
    int ib = -1;
    if (b)
        ib = b->isMulti() ? sideInsert(y, b, -1, x) : (sideSetSingle(y, b, x), -1);
    const AssociationInfo* assoc = a->association;
    if (!assoc->linkClass)
        return;
    Object* atEnd[2];
    // Places are chosen by the number of the end, not by who started the link: if a is end 1, x
    // goes to place 1 and y to place 0.
    atEnd[a->end] = x;
    atEnd[1 - a->end] = y;
    Object* l = createLinkObject(assoc, atEnd[0], atEnd[1]);
    // Using the position the partner got keeps both lists parallel; unlinkPair and
    // detachLinkObject find one entry by the index of the other.
    if (a->isMulti())
        sideInsert(x, a->linkObjects, ia, l);
    else
        sideSetSingle(x, a->linkObjects, l);
    if (b) {
        if (b->isMulti())
            sideInsert(y, b->linkObjects, ib, l);
        else
            sideSetSingle(y, b->linkObjects, l);
    }
    // Called last, so that the link object's own completion step finds the pair linked from both
    // sides.
    l->completeCreate();
}

void ObjectSpace::unlinkPair(Object* x, const MemberInfo* a, Object* y) {
    const AssociationInfo* assoc = a->association;
    if (assoc->linkClass && a->linkObjects) {
        Object* l = nullptr;
        if (a->isMulti()) {
            // The partner's position in the role list is also that of its link object. Both lists
            // are read through list(), which loads them if needed.
            const int at = x->list(a->index).indexOf(y);
            const ObjectList& ls = x->list(a->linkObjects->index);
            if (at >= 0 && at < ls.count())
                l = ls.at(at);
        } else {
            l = x->link(a->linkObjects->index);
        }
        if (l) {
            // deleteInternal returns at once for an object already being deleted, so the pair
            // would stay linked; it is detached directly instead.
            if (l->flags_ & Object::Deleting)
                detachLinkObject(l);
            else
                deleteInternal(l); // deleting the link object detaches the pair
            return;
        }
    }
    // Reached without a link class, or when no link object was found for the pair: both ends are
    // cut by hand.
    sideRemove(x, a, y);
    if (const MemberInfo* b = a->otherEnd)
        sideRemove(y, b, x);
}

Object* ObjectSpace::createLinkObject(const AssociationInfo* assoc, Object* atEnd0, Object* atEnd1) {
    Object* l = construct(assoc->linkClass);
    initNew(l);
    // The pair of a memory-only object is memory-only too: its row would name an object never written.
    if ((atEnd0 && atEnd0->isTransient()) || (atEnd1 && atEnd1->isTransient()))
        l->persistence_ = PersistenceState::Transient;
    // The ends are written straight into the slots, without events or valueChanging calls, as the
    // object is still being made. Observers hear of it below, when both ends are filled.
    l->slot(assoc->linkEndMember[0]->index) = Value::object(atEnd0);
    l->slot(assoc->linkEndMember[1]->index) = Value::object(atEnd1);
    adopt(l);
    markDirty(l, -1);
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->objectCreated(l);
    return l;
}

// Unlinks the pair a link object stands for and empties its ends.
void ObjectSpace::detachLinkObject(Object* l) {
    const AssociationInfo* assoc = l->class_->linkOf;
    // Both ends are read before anything is cut, because each pass may need the other end as the
    // partner.
    Object* ends[2];
    for (int k = 0; k < 2; ++k) {
        ensureMember(l, assoc->linkEndMember[k]->index);
        ends[k] = l->slot(assoc->linkEndMember[k]->index).asObject();
    }
    for (int k = 0; k < 2; ++k) {
        Object* owner = ends[k];
        const MemberInfo* role = assoc->ends[k].member;
        // An end without a role member has nothing to clear, and a deleted owner is left as it is.
        if (!owner || !role || owner->isDeleted())
            continue;
        if (role->isMulti()) {
            const Value& s = owner->slot(role->linkObjects->index);
            if (s.slotState_ & Object::SlotReady) {
                const MemberExtra* x = owner->extra(role->linkObjects->index);
                // The link object's position tells which partner to remove. If it is no longer
                // listed, this side has been detached already.
                const int at = x && x->list ? x->list->indexOf(l) : -1;
                if (at < 0)
                    continue;
                Object* partner = owner->extra(role->index)->list->at(at);
                sideRemove(owner, role, partner);
            } else {
                // With the link-object list not loaded there is no position to go by, so the
                // partner is taken from the link object's other end.
                sideRemove(owner, role, ends[1 - k]);
            }
            sideRemove(owner, role->linkObjects, l);
        } else if (owner->link(role->linkObjects->index) == l) {
            sideSetSingle(owner, role, nullptr);
            sideSetSingle(owner, role->linkObjects, nullptr);
        }
    }
    // Emptied last, after both owners have been handled.
    for (int k = 0; k < 2; ++k)
        sideSetSingle(l, assoc->linkEndMember[k], nullptr);
}

// ---- deletion ----

void ObjectSpace::deleteObject(Object* o) {
    if (&o->space() != this)
        throw Error(ErrorCode::ForeignObject, "The object belongs to another object space");
    checkThread();
    ChangeScope scope(*this);
    // Every callout of the cascade runs before anything is cleared: one that refuses leaves every
    // object and link as it was.
    std::vector<Object*> prepared;
    // Clears the marks on every way out, also when a callout throws, so that a later deletion runs
    // the callouts again.
    struct Unmark {
        std::vector<Object*>& objects;
        ~Unmark() {
            for (Object* p : objects)
                p->flags_ &= ~Object::DeletePrepared;
        }
    } unmark{prepared};
    prepareDeletion(o, prepared);
    deleteInternal(o);
    scope.commit();
}

// prepareDelete of the object, then of what a cascade or its pairs' link objects would delete with it.
void ObjectSpace::prepareDeletion(Object* o, std::vector<Object*>& prepared) {
    // The mark also ends cycles: if A cascades to B and B back to A, the second visit to A returns
    // here.
    if (o->isDeleted() || (o->flags_ & (Object::Deleting | Object::DeletePrepared)))
        return;
    ensureLoaded(o);
    // Loading can reveal that the store no longer holds the object, which leaves nothing to
    // prepare.
    if (o->isDeleted())
        return;
    o->prepareDelete();
    // Set only once the callout has returned, so an object that refused is not marked as prepared.
    o->flags_ |= Object::DeletePrepared;
    prepared.push_back(o);
    for (const MemberInfo* m : o->class_->members) {
        if (m->linkPart != LinkPart::Role || m->isDerived())
            continue;
        std::vector<const MemberInfo*> lead;
        if (m->deleteAction == DeleteAction::Cascade)
            lead.push_back(m);
        if (m->linkObjects)
            lead.push_back(m->linkObjects);
        for (const MemberInfo* n : lead) {
            if (n->isMulti()) {
                // A copy, since the callouts run in the loop may change the list.
                const std::vector<Object*> items = o->list(n->index).items();
                for (Object* t : items)
                    prepareDeletion(t, prepared);
            } else if (Object* t = o->link(n->index)) {
                prepareDeletion(t, prepared);
            }
        }
    }
}

void ObjectSpace::deleteInternal(Object* o) {
    // Cascades and link upkeep can lead back to an object whose deletion is under way; this stops
    // the recursion.
    if (o->isDeleted() || (o->flags_ & Object::Deleting))
        return;
    ensureLoaded(o);
    if (o->isDeleted())
        return; // the store no longer had it
    o->flags_ |= Object::Deleting;
    // Takes the flag off on every exit, including an exception from a callout or an observer.
    struct Reset {
        Object* o;
        ~Reset() { o->flags_ &= ~Object::Deleting; }
    } reset{o};
    // Objects that the preparing pass did not reach, such as the link object of a pair that is
    // merely unlinked, get their callout here.
    if (!(o->flags_ & Object::DeletePrepared))
        o->prepareDelete();
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->objectDeleting(o);

    const ClassInfo* cls = o->class_;
    // Returns a copy of the targets, because deleting or unlinking them changes the very list
    // being walked.
    auto targets = [&](const MemberInfo* m) {
        std::vector<Object*> out;
        if (m->isMulti()) {
            const ObjectList& l = o->list(m->index);
            out.assign(l.begin(), l.end());
        } else if (Object* t = o->link(m->index)) {
            out.push_back(t);
        }
        return out;
    };
    // Owned objects go first, while they are still linked to their owner.
    for (const MemberInfo* m : cls->members)
        if (m->linkPart == LinkPart::Role && !m->isDerived() && m->deleteAction == DeleteAction::Cascade)
            for (Object* t : targets(m))
                deleteInternal(t);
    // A link object gives up its pair first; its own ordinary links follow in the loop below.
    if (cls->linkOf)
        detachLinkObject(o);
    // Covers all remaining roles, whatever their delete action, so that no partner keeps pointing
    // to the deleted object.
    for (const MemberInfo* m : cls->members)
        if (m->linkPart == LinkPart::Role && !m->isDerived())
            for (Object* t : targets(m))
                unlinkPair(o, m, t);

    killDerived(o);
    removeFromExtent(o);
    o->existence_ = ExistenceState::Deleted;
    // A persistent object with a positive id is marked dirty, so that its deletion is still to be
    // saved. Any other leaves the dirty list.
    if (o->id_ > 0 && o->class_->persistent) {
        markDirty(o, -1);
    } else {
        leaveDirtyList(o);
        if (o->class_->persistent)
            o->persistence_ = PersistenceState::Current;
    }
    if (!suppressObservers_)
        for (ChangeObserver* obs : observers_)
            obs->objectDeleted(o);
}

// ---- LinkList ----

void LinkList::add(Object* o) {
    insert(-1, o);
}

void LinkList::insert(int index, Object* o) {
    if (!o)
        return;
    ObjectSpace& space = owner_->space();
    if (info_->isDerived() || info_->linkPart != LinkPart::Role)
        throw Error(ErrorCode::NotMutable, QString("%1 cannot be changed").arg(memberName(owner_, info_)));
    space.checkWritable(owner_);
    space.checkTarget(owner_, info_, o);
    // A negative index appends and needs no count. With three elements, 3 is still accepted and 4
    // is refused.
    if (index >= 0) {
        const int n = count();
        if (index > n)
            throw Error(ErrorCode::IndexOutOfRange,
                        QString("List index %1 out of range (%2 elements)").arg(index).arg(n));
    }
    ObjectSpace::ChangeScope scope(space);
    space.linkPair(owner_, info_, o, index);
    scope.commit();
}

bool LinkList::remove(Object* o) {
    if (!o)
        return false;
    ObjectSpace& space = owner_->space();
    if (info_->isDerived() || info_->linkPart != LinkPart::Role)
        throw Error(ErrorCode::NotMutable, QString("%1 cannot be changed").arg(memberName(owner_, info_)));
    space.checkWritable(owner_);
    // An object that is not in the list is reported as false, before any change is opened.
    if (!contains(o))
        return false;
    ObjectSpace::ChangeScope scope(space);
    space.unlinkPair(owner_, info_, o);
    scope.commit();
    return true;
}

void LinkList::removeAt(int index) {
    remove(at(index));
}

void LinkList::clear() {
    // A copy is needed because each removal shortens the list.
    const std::vector<Object*> items = this->items().items();
    ObjectSpace& space = owner_->space();
    // The outer scope joins the single removals into one change.
    ObjectSpace::ChangeScope scope(space);
    // Going backwards takes items from the end, so the remaining ones keep their positions.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        remove(*it);
    scope.commit();
}

void LinkList::move(int from, int to) {
    ObjectSpace& space = owner_->space();
    if (info_->isDerived() || info_->linkPart != LinkPart::Role)
        throw Error(ErrorCode::NotMutable, QString("%1 cannot be changed").arg(memberName(owner_, info_)));
    space.checkWritable(owner_);
    const int n = count();
    // Unlike in insert, the target must be an existing position, so the count itself is out of
    // range.
    if (from < 0 || from >= n || to < 0 || to >= n)
        throw Error(ErrorCode::IndexOutOfRange, QString("List index out of range (%1 elements)").arg(n));
    if (from == to)
        return;
    ObjectSpace::ChangeScope scope(space);
    space.moveInList(owner_, info_, from, to);
    if (info_->linkObjects) {
        // Called to load the link-object list: moveInList does nothing without a list, and the two
        // lists would then no longer be parallel.
        owner_->list(info_->linkObjects->index);
        space.moveInList(owner_, info_->linkObjects, from, to);
    }
    scope.commit();
}

} // namespace osys
