// Derived members, subscriptions of derivations and outside subscribers, variables.
#include "platform/objectsystem/core/ChangeScope.h"
#include "platform/objectsystem/core/DeriveContext.h"
#include "platform/objectsystem/core/MemberExtra.h"

#include <vector>

namespace osys {

namespace {
QString memberName(const Object* o, const MemberInfo* m) {
    return o->classInfo()->name + "." + m->name;
}

// The refusals of the reads now waiting with the event loop turning, outermost first.
std::vector<std::exception_ptr>& waitingReads() {
    // Kept per thread and used as a stack: ReadWaitScope pushes on construction and pops the last
    // entry on destruction, so scopes on one thread must end in reverse order.
    thread_local std::vector<std::exception_ptr> waits;
    return waits;
}

// The members being computed, outermost first, each with the waits already going on when it began.
struct Computing {
    const Object* object;
    int member;
    // Doubles as the index of the first wait entered after this computation began.
    size_t waitsBefore;
};
std::vector<Computing>& computing() {
    thread_local std::vector<Computing> frames;
    return frames;
}

// A member being computed read again: from a wait its computation entered since it began, the read ends
// as that wait's read would; otherwise it is a cycle.
[[noreturn]] void readAgain(const Object* o, int member, const QString& name) {
    const std::vector<std::exception_ptr>& waits = waitingReads();
    for (auto f = computing().rbegin(); f != computing().rend(); ++f)
        if (f->object == o && f->member == member) {
            // With waitsBefore 1 and two waits now open, waits[1] began inside this computation
            // and its refusal is raised. With only one open, no wait was entered since and the
            // read counts as a cycle. An empty exception pointer must not be rethrown, hence the
            // second test.
            if (f->waitsBefore < waits.size() && waits[f->waitsBefore])
                std::rethrow_exception(waits[f->waitsBefore]);
            break;
        }
    throw Error(ErrorCode::CircularDerivation,
                QString("Circular derivation: %1 is read while it is being computed").arg(name));
}
} // namespace

ReadWaitScope::ReadWaitScope(std::exception_ptr refusal) {
    waitingReads().push_back(std::move(refusal));
}

ReadWaitScope::~ReadWaitScope() {
    waitingReads().pop_back();
}

// Computes a stale derived member. While it runs the member is marked as being computed, so a read
// of it from inside its own derivation (a cycle) raises instead of recursing; the nesting of
// derivations is bounded so that a deep or cyclic structure cannot overflow the stack.
const Value& ObjectSpace::compute(Object* o, int member) {
    const MemberInfo* mi = o->class_->member(member);
    Value& s = o->slot(member);
    if (s.slotState_ & Object::SlotReady)
        return s;
    if (s.slotState_ & Object::SlotComputing)
        readAgain(o, member, memberName(o, mi));
    // Tested before Frame raises the depth: with a limit of 3, a third nested derivation still
    // runs and a fourth is refused.
    if (deriveDepth_ >= maxDepth_)
        throw Error(
            ErrorCode::DerivationTooDeep,
            QString("Derivations nested deeper than %1 levels at %2").arg(maxDepth_).arg(memberName(o, mi)));

    MemberExtra& x = o->ensureExtra(member);
    // The first computation allocates the slot that stands for this member as a subscriber; later
    // ones renew it, so that sources read only by an earlier run no longer count.
    if (!x.derivedSlot)
        x.derivedSlot = allocSlot(o, member);
    else
        renewSlot(x.derivedSlot);
    const quint32 slot = x.derivedSlot;

    // Undoes the bookkeeping on every way out, exceptions included. Unless ok was set, the member
    // stays not ready and its new subscriptions are dropped, so the next read starts afresh.
    struct Frame {
        ObjectSpace* space;
        Value& s;
        quint32 slot;
        bool ok = false;
        Frame(ObjectSpace* space, const Object* o, int member, Value& s, quint32 slot)
            : space(space), s(s), slot(slot) {
            ++space->deriveDepth_;
            // SlotRestale is cleared at the start, so finding it set after the computation tells
            // of a change during this run.
            s.slotState_ = quint8((s.slotState_ | Object::SlotComputing) & ~Object::SlotRestale);
            computing().push_back({o, member, waitingReads().size()});
        }
        ~Frame() {
            computing().pop_back();
            --space->deriveDepth_;
            if (!ok) {
                s.slotState_ &= quint8(~(Object::SlotComputing | Object::SlotRestale));
                space->renewSlot(slot);
            }
        }
    } frame(this, o, member, s, slot);

    DeriveContext ctx(this, o, mi, slot, slots_[slot].generation, deriveDepth_);
    if (mi->isMulti())
        ctx.list_ = ObjectList(mi->target, ObjectList::Duplicates::Allow);
    const Derivation& der = mi->derivation;
    // Paths declared in the model are subscribed whatever the kind of derivation, in addition to
    // what the computation itself subscribes.
    for (const QStringList& path : der.paths)
        ctx.subscribePath(path);
    switch (der.kind) {
    case DerivationKind::Flag: {
        const qint32 word = o->getInteger(der.flag.wordMember);
        ctx.subscribe(o, der.flag.wordMember);
        // With mask 4 and word 6, 6 & 4 is 4: a Boolean becomes true, or false when inverted.
        // Another type receives the 4 itself, with the bits left in their position.
        if (mi->type == AttributeType::Boolean)
            ctx.setValue(Value::boolean(((word & der.flag.mask) != 0) != der.flag.inverted));
        else
            ctx.setValue(Value::integer(word & der.flag.mask));
        break;
    }
    case DerivationKind::Held:
        ctx.setValue(mi->allowNull ? Value() : Value::defaultOf(mi->type));
        break;
    case DerivationKind::Code:
        if (!o->deriveMember(member, ctx))
            throw Error(ErrorCode::NoDerivation,
                        QString(der.pending ? "%1 is derived by code not written yet" : "No code derives %1")
                            .arg(memberName(o, mi)));
        break;
    case DerivationKind::Ocl:
        // The code class has the first chance; the evaluator is asked only when deriveMember
        // returns false.
        if (!o->deriveMember(member, ctx)) {
            if (der.pending)
                throw Error(ErrorCode::NoDerivation,
                            QString("%1 has no derivation text yet").arg(memberName(o, mi)));
            if (!evaluator_)
                throw Error(ErrorCode::NoDerivation,
                            QString("No OCL evaluator derives %1").arg(memberName(o, mi)));
            evaluator_->derive(o, mi, ctx);
        }
        break;
    // Nothing is computed, so the context's untouched value or list goes on to the checks below.
    case DerivationKind::None:
        break;
    }

    if (mi->isMulti()) {
        // The elements are checked before the swap, so a wrong class leaves the member's previous
        // list in place.
        for (const Object* e : ctx.list_)
            if (!e->class_->isA(mi->target))
                throw Error(ErrorCode::WrongClass,
                            QString("%1 holds %2 objects, not %3")
                                .arg(memberName(o, mi), mi->target->name, e->class_->name));
        if (!x.list)
            x.list = std::make_unique<ObjectList>(mi->target, ObjectList::Duplicates::Allow);
        x.list->items_.swap(ctx.list_.items_);
    } else if (mi->isAttribute()) {
        if (!ctx.value_.fits(mi->type))
            throw Error(ErrorCode::TypeMismatch,
                        QString("%1 holds %2 values").arg(memberName(o, mi), attributeTypeName(mi->type)));
        s = ctx.value_;
    } else {
        Object* t = ctx.value_.asObject();
        // Refuses a value that is neither null nor an object, and an object outside the target
        // class. A null value passes and makes the link empty.
        if ((!ctx.value_.isNull() && !t) || (t && !t->class_->isA(mi->target)))
            throw Error(ErrorCode::WrongClass,
                        QString("%1 holds %2 objects").arg(memberName(o, mi), mi->target->name));
        s = ctx.value_;
    }
    // Set only after the result is stored, so that an exception from any check above counts as a
    // failed computation.
    frame.ok = true;
    // Read before the next line clears the flag. The context's own flag covers a source that was
    // still not ready after it had been subscribed.
    const bool restale = (s.slotState_ & Object::SlotRestale) || ctx.restale_;
    s.slotState_ &= quint8(~(Object::SlotComputing | Object::SlotRestale));
    if (restale)
        renewSlot(slot); // a source changed meanwhile: the value is handed out but read again next time
    else
        s.slotState_ |= Object::SlotReady;
    return s;
}

// A deleted object's derived members forget their sources; whoever read them hears they are stale.
void ObjectSpace::killDerived(Object* o) {
    // Held members are left out. The others are marked first and the stale ones drained once,
    // after the loop.
    for (const MemberInfo* mi : o->class_->members)
        if (mi->isDerived() && mi->derivation.kind != DerivationKind::Held)
            markStale(o, mi->index);
    drainStale();
}

void ObjectSpace::subscribeFor(quint32 slot, const Object* o, int member, bool& restale) {
    o->checkNumber(member);
    const MemberInfo* mi = o->class_->member(member);
    auto* obj = const_cast<Object*>(o);
    // compute can return with the source still not ready, when something it read changed
    // meanwhile. The second test below catches this and passes the restale mark on, so the reader
    // is computed again as well.
    if (mi->isDerived() && !(o->slot(member).slotState_ & Object::SlotReady))
        compute(obj, member);
    addSubscription(memberSubscribers(o, member), slot);
    if (mi->isDerived() && !(o->slot(member).slotState_ & Object::SlotReady))
        restale = true;
}

// ---- DeriveContext ----

DeriveContext::DeriveContext(ObjectSpace* space, Object* object, const MemberInfo* member, quint32 slot,
                             quint32 generation, int depth)
    : space_(space), object_(object), member_(member), slot_(slot), generation_(generation), depth_(depth) {}

void DeriveContext::subscribe(const Object* object, int member) {
    if (object)
        space_->subscribeFor(slot_, object, member, restale_);
}

void DeriveContext::subscribeExtent(const ClassInfo* cls) {
    space_->addSubscription(space_->classStates_[size_t(cls->index)].subscribers, slot_);
}

void DeriveContext::subscribe(Variable& variable) {
    space_->addSubscription(variable.subscribers_, slot_);
}

void DeriveContext::subscribePath(const QStringList& steps) {
    // Walks the path one step at a time, with current holding the objects reached so far. For
    // {"partOf", "path"}, the first round subscribes partOf on the start object and collects its
    // targets; the second subscribes path on each of them. An object reached twice is visited
    // twice.
    std::vector<Object*> current{object_};
    std::vector<Object*> next;
    for (int i = 0; i < steps.size() && !current.empty(); ++i) {
        const bool last = i + 1 == steps.size();
        for (Object* o : current) {
            const MemberInfo* m = o->findMember(steps[i]);
            if (!m)
                continue;
            // Subscribing comes before the read, so a derived link is already computed and
            // registered as a source when its targets are collected.
            subscribe(o, m->index);
            if (last)
                continue;
            if (m->isMulti()) {
                const ObjectList& l = o->list(m->index);
                next.insert(next.end(), l.begin(), l.end());
            } else if (!m->isAttribute()) {
                // An empty link adds nothing, and an attribute in the middle of a path is
                // subscribed but leads no further.
                if (Object* t = o->link(m->index))
                    next.push_back(t);
            }
        }
        current.swap(next);
        next.clear();
    }
}

void DeriveContext::setValue(const Value& value) {
    // A later call replaces an earlier one; type and class are checked only when compute takes the
    // result over.
    value_ = value;
}

// ---- Subscriber ----

Subscriber::Subscriber(ObjectSpace& space) : space_(&space) {
    // The slot belongs to the subscriber itself, so -1 is passed in place of a member number.
    slot_ = space.allocSlot(this, -1);
}

Subscriber::~Subscriber() {
    if (space_)
        space_->freeSlot(slot_);
}

void Subscriber::subscribe(const Object* object, int member) {
    if (!space_ || !object)
        return;
    // Required by subscribeFor but dropped here: a subscriber has no computed value of its own to
    // mark for another read.
    bool restale = false;
    space_->subscribeFor(slot_, object, member, restale);
}

void Subscriber::subscribeExtent(const ClassInfo* cls) {
    if (space_)
        space_->addSubscription(space_->classStates_[size_t(cls->index)].subscribers, slot_);
}

void Subscriber::subscribe(Variable& variable) {
    if (space_)
        space_->addSubscription(variable.subscribers_, slot_);
}

void Subscriber::unsubscribeAll() {
    // Renewing drops the subscriptions but keeps the slot, so the subscriber can subscribe again
    // at once.
    if (space_)
        space_->renewSlot(slot_);
}

// ---- Variable ----

Variable::Variable(ObjectSpace& space, const QString& name) : space_(&space), name_(name) {
    // The space keeps a bare pointer, which the destructor takes out again.
    space.variables_.insert(this);
}

Variable::~Variable() {
    if (space_)
        space_->variables_.erase(this);
}

const ObjectList& Variable::list() const {
    static const ObjectList empty;
    return list_ ? *list_ : empty;
}

void Variable::setValue(const Value& value) {
    // The test of list_ matters because setList leaves value_ null: without it, setting null on a
    // variable that holds a list would look like no change and the list would stay.
    if (!list_ && value_ == value)
        return;
    list_.reset();
    value_ = value;
    changed();
}

void Variable::setList(const ObjectList& list) {
    if (list_ && *list_ == list)
        return;
    list_ = std::make_unique<ObjectList>(list);
    value_ = Value();
    changed();
}

void Variable::changed() {
    if (!space_)
        return;
    // The event and the invalidation of dependants share one scope, committed after both. Without
    // a space the new content is stored but nobody is told.
    ObjectSpace::ChangeScope scope(*space_);
    Event e;
    e.kind = EventKind::ValueChanged;
    e.variable = this;
    space_->queue(e, this);
    space_->invalidateDependants(&subscribers_);
    scope.commit();
}

} // namespace osys
