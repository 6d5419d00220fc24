#include "platform/objectsystem/core/Object.h"

#include "platform/objectsystem/core/MemberExtra.h"
#include "platform/objectsystem/core/ObjectSpace.h"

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
            for (int i = 0; i < memberCount(); ++i)
                delete side_->extras[i];
            delete[] side_->extras;
        }
        if (side_->computed)
            space_->slotPool_.give(side_->computed, class_->computedSlots);
        delete side_;
    }
    space_->slotPool_.give(slots_, class_->plainSlots);
}

Object::Side& Object::side() {
    if (!side_)
        side_ = new Side;
    return *side_;
}

Value* Object::computedSlots() {
    Side& s = side();
    if (!s.computed)
        s.computed = space_->slotPool_.take(class_->computedSlots);
    return s.computed;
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
    return slot(member);
}

void Object::setValue(int member, const Value& value) {
    checkNumber(member);
    space_->assign(this, class_->member(member), value);
}

bool Object::isMutable(int member) const {
    checkNumber(member);
    const MemberInfo* mi = class_->member(member);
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
        auto* self = const_cast<Object*>(this);
        if (mi->isDerived())
            space_->compute(self, member);
        else
            space_->ensureMember(self, member);
    }
    const MemberExtra* x = extra(member);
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
