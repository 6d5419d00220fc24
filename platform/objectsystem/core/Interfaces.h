#pragma once

#include "platform/objectsystem/core/Value.h"

// The hooks through which the layers above the core (persistence, undo, OCL) plug into an object
// space. The core calls them; it implements none of them.
namespace osys {

class Object;
class DeriveContext;

// Loads what the space does not know yet. Everything is handed over through StoreAccess.
class PersistenceHandler {
public:
    virtual ~PersistenceHandler() = default;
    // An object known only by its identity (persistence state Invalid) is read: its stored attributes
    // and embedded links (StoreAccess::loadValue / loadLink, then StoreAccess::setLoaded). An object
    // the store no longer holds is reported with StoreAccess::vanished.
    virtual void fetchObject(Object* object) = 0;
    // A link member of a loaded object is read for the first time: a single link not kept with the
    // object (StoreAccess::loadLink) or a multi-link (StoreAccess::loadList; for an association with
    // a link class, the list of link objects).
    virtual void fetchMember(Object* object, int member) = 0;
    // Makes every stored object of the class and its subclasses known (identity shells are enough),
    // then StoreAccess::setExtentLoaded.
    virtual void fetchExtent(const ClassInfo* cls) = 0;
};

// Told of every change, before it is made (undo, change journal). Changes made through StoreAccess
// (loading, saving) are not reported. Both ends of a link are reported, each as its own change; a
// change of a list not loaded yet is reported with the index -1 (it is merged into the list when the
// list loads).
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    // After the object system's own creation step, before CompleteCreate.
    virtual void objectCreated(Object* object) {}
    // After the object's prepareDelete callout, before any member is cleared or any owned object
    // is deleted.
    virtual void objectDeleting(Object* object) {}
    virtual void objectDeleted(Object* object) {}
    virtual void valueChanging(Object* object, int member, const Value& oldValue) {}
    virtual void linkChanging(Object* object, int member, Object* oldTarget) {}
    virtual void listInserting(Object* object, int member, int index, Object* item) {}
    virtual void listRemoving(Object* object, int member, int index, Object* item) {}
    virtual void listMoving(Object* object, int member, int from, int to) {}
    // A save wrote the object (StoreAccess::markSaved): what it holds now is its stored state.
    virtual void objectSaved(Object* object) {}
    // ObjectSpace::releaseDeleted keeps a deleted object that an observer still refers to.
    virtual bool retains(const Object* object) const { return false; }
    // Every event of the outermost change has been delivered and no change is under way: the
    // moment for whoever must act at once on a change without seeing it half done.
    virtual void changesDelivered() {}
};

// Computes OCL-derived members (installed by the OCL library). It evaluates
// member->derivation.expression on the object, subscribes through ctx to everything it reads, and
// stores the result with ctx.setValue / ctx.setLink / ctx.list().
class DerivationEvaluator {
public:
    virtual ~DerivationEvaluator() = default;
    virtual void derive(Object* object, const MemberInfo* member, DeriveContext& ctx) = 0;
};

} // namespace osys
