#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"

namespace osys {

// What the layers below and beside the objects (persistence, undo) may do that ordinary code may
// not: make objects known by identity, hand over loaded values without making anything dirty, and
// record that objects were saved. Loading never reaches the ChangeObservers; when it replaces a
// value that was already known, subscribers are told as of any change.
class StoreAccess {
public:
    // A new object of the class that lives in memory only, even of a stored class: persistence state
    // Transient, never dirty, never written, and so are the link objects that pair it with anything.
    // Editors make their scratch objects so, so that no save picks them up. Raises as create does.
    static Object* createTransient(ObjectSpace& space, const ClassInfo* cls);
    static Object* createTransient(ObjectSpace& space, const QString& className);
    // The object with that database id; a shell (persistence state Invalid, not yet loaded) of the
    // exact class when none is known. Raises AbstractClass for an abstract class.
    static Object* shell(ObjectSpace& space, const ClassInfo* exactClass, qint32 dbId);
    // A stored attribute as read.
    static void loadValue(Object* object, int member, Value value);
    // A single link as read (an embedded column, a non-embedded end, an end of a link object); the
    // opposite end is kept in step where it is already loaded.
    static void loadLink(Object* object, int member, Object* target);
    // A multi-link as read; changes made in memory before it was loaded are kept. For an association
    // with a link class pass the link objects (member = the link-object member), whose ends must be
    // loaded: the role list follows from them.
    static void loadList(Object* object, int member, const std::vector<Object*>& items);
    // The stored attributes of a shell are loaded: it becomes Current.
    static void setLoaded(Object* object);
    // fetchExtent has made every stored object of the class and its subclasses known.
    static void setExtentLoaded(ObjectSpace& space, const ClassInfo* cls);
    static bool isExtentLoaded(const ObjectSpace& space, const ClassInfo* cls);
    // The store no longer holds the object: it leaves memory as if deleted, without anything to save.
    static void vanished(Object* object);

    // The object with that database id as memory holds it, deleted or not loaded ones included; null
    // when none is known.
    static Object* known(const ObjectSpace& space, qint32 dbId);
    // An outside store assigned the member while the object is being saved (a key it gave the
    // object): the value replaces what memory holds, and the member counts as changed so that the
    // same save writes it.
    static void storeValue(Object* object, int member, const Value& value);

    // A save wrote the object: it is Current (a new one takes its database id) and nothing is dirty.
    // The ChangeObservers hear of it (objectSaved).
    static void markSaved(Object* object, qint32 dbId = 0);
    // Undo brought the object back to its stored state.
    static void markClean(Object* object);
    // Undo of a deletion: a deleted object not yet released exists again (in its extents, dirty
    // when it is stored or new); its links are restored afterwards.
    static void revive(Object* object);
    static bool isMemberDirty(const Object* object, int member);
    // The member holds what the store has (or what was set in memory): reading it fetches nothing.
    static bool isMemberLoaded(const Object* object, int member);

    // While one lives, changes are not reported to the ChangeObservers (undo replaying its log).
    class ObserverSilence {
    public:
        explicit ObserverSilence(ObjectSpace& space) : space_(space) { ++space_.suppressObservers_; }
        ~ObserverSilence() { --space_.suppressObservers_; }

    private:
        ObjectSpace& space_;
    };
};

} // namespace osys
