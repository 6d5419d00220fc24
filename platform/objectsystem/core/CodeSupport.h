#pragma once

#include "platform/objectsystem/core/Errors.h"
#include "platform/objectsystem/core/Object.h"

#include <typeinfo>

namespace osys {

// What the typed code classes generated from a model stand on: the checked casts of their getters
// and the common part of their typed lists.

// A single link whose object is not of the code class the generated getter promises: the model and
// the code disagree, or the object's class has no code class of its own. The link is left as it is.
class SingleLinkError : public Error {
public:
    explicit SingleLinkError(const QString& message) : Error(ErrorCode::WrongClass, message) {}
};

[[noreturn]] void throwSingleLinkError(const Object* owner, const char* link, const Object* target,
                                       const char* targetCodeClass);
[[noreturn]] void throwListItemError(const Object* item, const char* codeClass);

// An object as a code class, or null when it is not one. An object of exactly that class (the
// common case) is recognised without the walk of dynamic_cast over the class hierarchy.
template <class T, class U> T* codeCast(U* o) {
    if (!o)
        return nullptr;
    if (typeid(*o) == typeid(T))
        return static_cast<T*>(o);
    return dynamic_cast<T*>(o);
}

// The object of a single link as the target's code class; none for an empty link.
template <class T> T* linkAs(const Object* owner, int member, const char* link, const char* targetCodeClass) {
    Object* o = owner->link(member);
    if (!o)
        return nullptr;
    if (T* t = codeCast<T>(o))
        return t;
    throwSingleLinkError(owner, link, o, targetCodeClass);
}

// An element of a typed list as the list's code class.
template <class T> T* itemAs(Object* o, const char* codeClass) {
    if (T* t = codeCast<T>(o))
        return t;
    throwListItemError(o, codeClass);
}

// The untyped part of every generated list: either a list of the caller's own or a view of the list
// of a multi-link member. A view changes the member through its links (both ends kept in step); the
// list of a derived member cannot be changed (NotMutable).
class CodeList {
public:
    // A list of the caller's own. AddNew needs the space to create objects in.
    CodeList() = default;
    explicit CodeList(ObjectSpace& space) : space_(&space) {}
    // The list of the multi-link `member` of `owner`.
    CodeList(Object* owner, int member) : space_(&owner->space()), owner_(owner), member_(member) {}

    const ObjectList& items() const { return owner_ ? owner_->list(member_) : own_; }
    int Count() const { return items().count(); }
    bool IsEmpty() const { return items().isEmpty(); }
    // Zero-based position, -1 when absent.
    int IndexOf(const Object* o) const { return items().indexOf(o); }
    bool Includes(const Object* o) const { return IndexOf(o) >= 0; }
    // The owner of a member's list; none for a list of the caller's own.
    Object* owner() const { return owner_; }

protected:
    // An absent object is ignored.
    void addObject(Object* o);
    void insertObject(int index, Object* o);
    // Replaces the element at the index; an object already elsewhere in the list moves here, none
    // removes the element.
    void setObject(int index, Object* o);
    // A new object of the class in the owner's (or the list's) space, appended.
    Object* newObject(const char* className);
    Object* objectAt(int index) const { return items().at(index); }

private:
    ObjectSpace* space_ = nullptr;
    Object* owner_ = nullptr;
    int member_ = -1;
    ObjectList own_;
};

// Iterates a typed list with elements cast to its code class.
template <class T> class CodeListIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    CodeListIterator(ObjectList::const_iterator it, const char* codeClass) : it_(it), codeClass_(codeClass) {}
    T* operator*() const { return itemAs<T>(*it_, codeClass_); }
    CodeListIterator& operator++() {
        ++it_;
        return *this;
    }
    bool operator==(const CodeListIterator& other) const { return it_ == other.it_; }

private:
    ObjectList::const_iterator it_;
    const char* codeClass_;
};

} // namespace osys
