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
    : space_(init.space), class_(init.cls), slots_(init.space->slotPool_.take(init.cls->memberCount())) {}

Object::~Object() {
    if (extras_) {
        for (int i = 0; i < memberCount(); ++i)
            delete extras_[i];
        delete[] extras_;
    }
    space_->slotPool_.give(slots_, memberCount());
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
    if (!extras_)
        extras_ = new MemberExtra*[size_t(memberCount())]();
    if (!extras_[member])
        extras_[member] = new MemberExtra;
    return *extras_[member];
}

const Value& Object::resolveSlot(int member) {
    const MemberInfo* mi = class_->member(member);
    if (mi->isDerived())
        return space_->compute(this, member);
    if (mi->isMulti())
        throw Error(ErrorCode::WrongMemberKind, QString("%1.%2 is a list").arg(class_->name, mi->name));
    space_->ensureMember(this, member);
    return slots_[member];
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
    if (!(slots_[member].slotState_ & SlotReady)) {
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
