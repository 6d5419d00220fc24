/*
 * Raises the errors for objects that fail a typed cast and carries out the changes of typed lists.
 * Each change takes one of two paths: a list with an owner edits the owner's links, a list without
 * one edits own_ directly.
 */
#include "platform/objectsystem/core/CodeSupport.h"

#include "platform/objectsystem/core/ObjectSpace.h"

namespace osys {

namespace {
QString codeClassOf(const Object* o) {
    return "T" + o->classInfo()->expressionName();
}
} // namespace

void throwSingleLinkError(const Object* owner, const char* link, const Object* target,
                          const char* targetCodeClass) {
    throw SingleLinkError(QString("Object of singlelink (%1.%2) is of wrong type (is %3, should be %4)")
                              .arg(codeClassOf(owner), QString::fromUtf8(link), codeClassOf(target),
                                   QString::fromUtf8(targetCodeClass)));
}

void throwListItemError(const Object* item, const char* codeClass) {
    throw Error(ErrorCode::WrongClass,
                QString("A list of %1 holds a %2").arg(QString::fromUtf8(codeClass), codeClassOf(item)));
}

void CodeList::addObject(Object* o) {
    if (!o)
        return;
    if (owner_)
        owner_->links(member_).add(o);
    else
        own_.add(o);
}

void CodeList::insertObject(int index, Object* o) {
    if (!o)
        return;
    if (owner_)
        owner_->links(member_).insert(index, o);
    else
        own_.insert(index, o);
}

void CodeList::setObject(int index, Object* o) {
    if (!owner_) {
        own_.setAt(index, o);
        return;
    }
    LinkList l = owner_->links(member_);
    Object* old = l.at(index);
    // Setting the object already at this index ends here, before the removal below would
    // needlessly unlink it.
    if (old == o)
        return;
    // Taken before the removal, which shifts later elements. For [A, B, C] with A set at 2,
    // present is 0; removing C leaves [A, B], and since 0 < 2 the move goes to 1, the last
    // position left.
    const int present = o ? l.indexOf(o) : -1;
    l.removeAt(index);
    if (!o)
        return;
    if (present < 0)
        l.insert(index, o);
    else
        l.move(l.indexOf(o), present < index ? index - 1 : index);
}

Object* CodeList::newObject(const char* className) {
    if (!space_)
        throw Error(ErrorCode::UnknownClass,
                    QString("A list of its own without an object space cannot create a %1").arg(className));
    Object* o = space_->create(QString::fromUtf8(className));
    addObject(o);
    return o;
}

} // namespace osys
