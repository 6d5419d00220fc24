/*
 * Keeps an object's member storage and gives checked access to it. Stored slots come from the
 * space's pool at construction, while computed slots and per-member extras wait in a side block
 * until first needed. A read that finds nothing ready has the space load or compute the member,
 * and writes are handed to the space, which looks after links and events. Blocks go back to the
 * pool on destruction, so the space must outlive its objects.
 */
#include "platform/objectsystem/core/Object.h"

#include "platform/objectsystem/core/MemberExtra.h"
#include "platform/objectsystem/core/ObjectSpace.h"

#include <new>

namespace osys {

namespace {
const ObjectList& emptyList() {
    static const ObjectList list;
    return list;
}
} // namespace

Object::Object(const ObjectInit& init)
    : space_(init.space), class_(init.cls), slots_(init.space->slotPool_.take(init.cls->plainSlots)) {}

Object::~Object() {
    if (side_) {
        if (side_->extras) {
            // Entries of members never touched are null, which delete accepts.
            for (int i = 0; i < memberCount(); ++i)
                delete side_->extras[i];
            delete[] side_->extras;
        }
        // The flag tells how large the block is; it must be returned with the size it was taken
        // with.
        freeSide(side_, flags_ & ComputedMade);
    }
    space_->slotPool_.give(slots_, class_->plainSlots);
}

Object::Side* Object::makeSide(bool computed, Side* from) {
    // The side takes the first value of a block from the space's slot pool, the computed slots the
    // rest: blocks come one after the other as objects are computed in turn, as the stored slots do.
    static_assert(sizeof(Side) <= sizeof(Value) && alignof(Side) <= alignof(Value),
                  "a side takes the place of one value");
    Value* block = space_->slotPool_.take(1 + (computed ? class_->computedSlots : 0));
    block->~Value(); // a null value: nothing to free
    Side* made = new (block) Side;
    if (from) {
        // The extras change owner and are not copied, so references to a MemberExtra stay valid
        // when the side moves.
        made->extras = from->extras;
        from->extras = nullptr;
        // Only a side without computed slots is ever replaced, hence the small size.
        freeSide(from, false);
    }
    return made;
}

void Object::freeSide(Side* side, bool computed) {
    side->~Side();
    // The pool deals in constructed values, so the side's place becomes a null value again before
    // the block is returned.
    Value* block = new (side) Value;
    space_->slotPool_.give(block, 1 + (computed ? class_->computedSlots : 0));
}

Object::Side& Object::side() {
    if (!side_)
        side_ = makeSide(false, nullptr);
    return *side_;
}

Value* Object::computedSlots() {
    if (!(flags_ & ComputedMade)) {
        // A side that already exists is swapped for a larger block, so a reference to the old one
        // must not be kept across this call.
        side_ = makeSide(true, side_);
        flags_ |= ComputedMade;
    }
    return side_->computed();
}

const Value& Object::unmadeSlot() {
    static const Value unmade;
    return unmade;
}

bool Object::isA(const QString& className) const {
    return class_->isA(space_->model().findClass(className));
}

const MemberInfo* Object::memberInfo(int member) const {
    checkNumber(member);
    return class_->member(member);
}

void Object::throwUnknownMember(int member) const {
    throw Error(ErrorCode::UnknownMember,
                QString("Class %1 has no member number %2").arg(class_->name).arg(member));
}

MemberExtra& Object::ensureExtra(int member) {
    Side& s = side();
    if (!s.extras)
        s.extras = new MemberExtra*[size_t(memberCount())]();
    if (!s.extras[member])
        s.extras[member] = new MemberExtra;
    return *s.extras[member];
}

const Value& Object::resolveSlot(int member) {
    const MemberInfo* mi = class_->member(member);
    if (mi->isDerived())
        return space_->compute(this, member);
    if (mi->isMulti())
        throw Error(ErrorCode::WrongMemberKind, QString("%1.%2 is a list").arg(class_->name, mi->name));
    space_->ensureMember(this, member);
    // The slot is read again because loading has just filled it.
    return slot(member);
}

void Object::setValue(int member, const Value& value) {
    checkNumber(member);
    space_->assign(this, class_->member(member), value);
}

bool Object::isMutable(int member) const {
    checkNumber(member);
    const MemberInfo* mi = class_->member(member);
    // Lists answer false here, as they are changed through LinkList and not by assignment.
    return existence_ == ExistenceState::Existing && !mi->isMulti() && mi->isMutable();
}

void Object::setLink(int member, Object* target) {
    checkNumber(member);
    const MemberInfo* mi = class_->member(member);
    if (mi->isAttribute())
        throw Error(ErrorCode::WrongMemberKind, QString("%1.%2 is no link").arg(class_->name, mi->name));
    space_->assign(this, mi, Value::object(target));
}

const ObjectList& Object::list(int member) const {
    checkNumber(member);
    const MemberInfo* mi = class_->member(member);
    if (!mi->isMulti())
        throw Error(ErrorCode::WrongMemberKind, QString("%1.%2 is no list").arg(class_->name, mi->name));
    if (!(slot(member).slotState_ & SlotReady)) {
        // Reading may load or compute the member, which fills the object's storage although the
        // call is const.
        auto* self = const_cast<Object*>(this);
        if (mi->isDerived())
            space_->compute(self, member);
        else
            space_->ensureMember(self, member);
    }
    const MemberExtra* x = extra(member);
    // A ready member may have no list of its own yet; all such members share one empty list.
    return x && x->list ? *x->list : emptyList();
}

LinkList Object::links(int member) {
    return LinkList(this, member);
}

void Object::deleteObject() {
    space_->deleteObject(this);
}

LinkList::LinkList(Object* owner, int member) : owner_(owner), info_(owner->memberInfo(member)) {
    if (!info_->isMulti())
        throw Error(ErrorCode::WrongMemberKind,
                    QString("%1.%2 is no list").arg(owner->classInfo()->name, info_->name));
}

} // namespace osys
