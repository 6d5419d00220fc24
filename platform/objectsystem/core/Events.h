#pragma once

#include <QtGlobal>

namespace osys {

class Object;
class Variable;
struct ClassInfo;

enum class EventKind : quint8 {
    ValueChanged, // an attribute or single link has a new value (null included)
    ItemAdded,    // an object entered a list at `index`
    ItemRemoved,  // an object left a list from `index`
    ItemMoved,    // an element moved from `index` to `newIndex`
    Invalidated,  // a derived member went stale; reading it computes it again
    Completed,    // the change of the member is complete: sent once after the events above
    ObjectAdded,  // an object entered a class extent (created, loaded, or revived)
    ObjectRemoved // an object left a class extent (deleted)
};

// What a subscriber is told. Member events name the object and member; extent events the class
// whose extent changed and the object that entered or left it; variable events the variable.
struct Event {
    EventKind kind = EventKind::ValueChanged;
    Object* object = nullptr;
    int member = -1;
    Object* item = nullptr;
    int index = -1;
    int newIndex = -1;
    const ClassInfo* extent = nullptr;
    const Variable* variable = nullptr;
};

} // namespace osys
