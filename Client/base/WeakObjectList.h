// A list of business objects that does not keep them alive: the queues that collect objects while
// the user works and act on them later, when any of them may have been deleted meanwhile.
#pragma once

#include <memory>
#include <vector>

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// Holds each object at most once, in the order added. A listed object that is deleted (or whose
// creation is undone) stays listed but reads as gone (Alive); the space keeps it in memory while it
// is listed, so asking never touches freed memory. The entries of a space that was destroyed leave
// the list by themselves. Main thread only, like the spaces it watches.
class TWeakObjectList {
public:
    TWeakObjectList();
    virtual ~TWeakObjectList();
    TWeakObjectList(const TWeakObjectList&) = delete;
    TWeakObjectList& operator=(const TWeakObjectList&) = delete;

    // Appends the object unless it is none or already listed; answers its position (-1 for none).
    int Add(osys::Object* object);
    int IndexOf(const osys::Object* object) const;
    bool Contains(const osys::Object* object) const { return IndexOf(object) >= 0; }
    // Removes the object; false when it was not listed.
    bool Remove(const osys::Object* object);
    void Clear();
    int Count() const;
    // The listed object, deleted or not.
    osys::Object* At(int index) const;
    // The listed object while it exists; none once it was deleted or its creation undone.
    osys::Object* Alive(int index) const;

private:
    class Tether;
    struct Entry {
        osys::Object* object;
        Tether* tether;
    };
    // Drops the entries and tethers of spaces that are gone.
    void Purge() const;
    Tether* TetherOf(osys::ObjectSpace& space);

    mutable std::vector<Entry> items_;
    mutable std::vector<std::unique_ptr<Tether>> tethers_;
};
