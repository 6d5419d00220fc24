#pragma once

#include "platform/objectsystem/model/Model.h"

#include <vector>

namespace osys {

class Object;

// An ordered list of objects, optionally limited to one class (and its subclasses). Lists that
// callers build are plain values; the lists of multi-links are read as ObjectList and changed
// through LinkList so that both ends stay in step.
class ObjectList {
public:
    enum class Duplicates { Ignore, Allow };

    explicit ObjectList(const ClassInfo* elementClass = nullptr, Duplicates duplicates = Duplicates::Ignore)
        : cls_(elementClass), duplicates_(duplicates) {}

    const ClassInfo* elementClass() const { return cls_; }
    int count() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    Object* at(int index) const;
    Object* operator[](int index) const { return at(index); }
    int indexOf(const Object* o) const;
    bool contains(const Object* o) const { return indexOf(o) >= 0; }

    // A null object is ignored; so is one already in the list unless duplicates are allowed.
    // An object of the wrong class raises WrongClass.
    void add(Object* o);
    // The same as add for each object in order, in time linear in both lists.
    void addAll(const std::vector<Object*>& objects);
    void insert(int index, Object* o);
    void setAt(int index, Object* o);
    void removeAt(int index);
    bool remove(const Object* o);
    void move(int from, int to);
    void clear() { items_.clear(); }

    using const_iterator = std::vector<Object*>::const_iterator;
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const std::vector<Object*>& items() const { return items_; }

    friend bool operator==(const ObjectList& a, const ObjectList& b) { return a.items_ == b.items_; }

private:
    friend class ObjectSpace;
    friend class StoreAccess;
    void check(const Object* o) const;
    void checkIndex(int index, int limit) const;

    std::vector<Object*> items_;
    const ClassInfo* cls_;
    Duplicates duplicates_;
};

} // namespace osys
