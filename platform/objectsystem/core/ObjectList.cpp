/*
 * Keeps an ordered vector of plain object pointers that it does not own, so dropping an entry
 * leaves the object alive. Single changes pass the index and class checks before the vector is
 * touched, so a refused call leaves the list as it was. Lookups are linear scans by pointer
 * identity.
 */
#include "platform/objectsystem/core/ObjectList.h"

#include "platform/objectsystem/core/Errors.h"
#include "platform/objectsystem/core/Object.h"

#include <algorithm>
#include <unordered_set>

namespace osys {

void ObjectList::check(const Object* o) const {
    if (cls_ && !o->classInfo()->isA(cls_))
        throw Error(ErrorCode::WrongClass,
                    QString("A list of %1 cannot hold a %2").arg(cls_->name, o->classInfo()->name));
}

// The limit is inclusive: callers pass count() - 1 to reach an existing element and count() to
// insert, which allows appending. On an empty list the first gives -1, so even index 0 is refused.
void ObjectList::checkIndex(int index, int limit) const {
    if (index < 0 || index > limit)
        throw Error(ErrorCode::IndexOutOfRange,
                    QString("List index %1 out of range (%2 elements)").arg(index).arg(count()));
}

Object* ObjectList::at(int index) const {
    checkIndex(index, count() - 1);
    return items_[size_t(index)];
}

int ObjectList::indexOf(const Object* o) const {
    const auto it = std::find(items_.begin(), items_.end(), o);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void ObjectList::add(Object* o) {
    if (!o)
        return;
    check(o);
    if (duplicates_ == Duplicates::Ignore && contains(o))
        return;
    items_.push_back(o);
}

void ObjectList::addAll(const std::vector<Object*>& objects) {
    if (duplicates_ == Duplicates::Allow) {
        for (Object* o : objects)
            add(o);
        return;
    }
    // The set stands in for a scan per object and also catches repeats within the input: [A] plus
    // [B, A, B] gives [A, B]. If a later object has the wrong class, those before it stay added.
    std::unordered_set<const Object*> present;
    present.reserve(items_.size() + objects.size());
    present.insert(items_.begin(), items_.end());
    items_.reserve(items_.size() + objects.size());
    for (Object* o : objects) {
        if (!o)
            continue;
        check(o);
        if (present.insert(o).second)
            items_.push_back(o);
    }
}

void ObjectList::insert(int index, Object* o) {
    if (!o)
        return;
    checkIndex(index, count());
    check(o);
    if (duplicates_ == Duplicates::Ignore && contains(o))
        return;
    items_.insert(items_.begin() + index, o);
}

void ObjectList::setAt(int index, Object* o) {
    checkIndex(index, count() - 1);
    if (!o) {
        removeAt(index);
        return;
    }
    check(o);
    const int present = indexOf(o);
    if (duplicates_ == Duplicates::Ignore && present >= 0 && present != index) {
        // The object is already elsewhere: it takes the place, its old entry goes.
        items_[size_t(index)] = o;
        // The new entry is written first because this erase may shift it: in [A, B, C], setAt(2,
        // A) gives [A, B, A], then [B, A].
        items_.erase(items_.begin() + present);
        return;
    }
    items_[size_t(index)] = o;
}

void ObjectList::removeAt(int index) {
    checkIndex(index, count() - 1);
    items_.erase(items_.begin() + index);
}

bool ObjectList::remove(const Object* o) {
    const int i = indexOf(o);
    if (i < 0)
        return false;
    items_.erase(items_.begin() + i);
    return true;
}

void ObjectList::move(int from, int to) {
    checkIndex(from, count() - 1);
    checkIndex(to, count() - 1);
    Object* o = items_[size_t(from)];
    items_.erase(items_.begin() + from);
    // The target counts in the list without the moved object: move(0, 2) on [A, B, C] goes through
    // [B, C] to [B, C, A].
    items_.insert(items_.begin() + to, o);
}

} // namespace osys
