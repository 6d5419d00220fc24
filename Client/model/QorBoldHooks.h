// The model's hooks on the object system: what a deletion, a save or a change of a member makes
// stale is queued (instances to rename, typo-sizes to rebuild, set texts to rewrite, vodudorud whose
// applicability is to be checked), each object once; the save pass works the queues off.
#pragma once

#include "Client/base/HookManagers.h"
#include "Client/base/WeakObjectList.h"

class TMaterialList;

// Before an object is deleted: its property values are fetched, and what its going makes stale is
// queued.
class TqorPrepareDeleteHook : public TPrepareDeleteHook {
public:
    void Execute(osys::Object* object) override;
};

// Every event a member reports to its object: what the change makes stale is queued.
class TqorReceiveEventFromOwnerHook : public TReceiveEventFromOwnerHook {
public:
    void Execute(osys::Object* object, const osys::MemberInfo* originator, osys::EventKind event) override;
};

// Before an object is written: its hashes are brought up to date (not for a deleted one). Switched
// off when registered.
class TqorPrepareUpdateHook : public TPrepareUpdateHook {
public:
    void Execute(osys::Object* object) override;
};

// Registers the three hooks with the managers of the application core, once per process; later
// calls do nothing. The prepare-update hook is switched off at once.
void RegisterQorBoldHooks();

// The vodudorud whose applicability is to be checked at the next save. Entries are held weakly and
// never freed by the list.
class TValidateMaterialList : public TWeakObjectList {
public:
    // Adds the object at the end unless it is none, deleted (or not created) or already listed.
    void Include(osys::Object* object);
};

// The one validation list of the program.
TValidateMaterialList& ValidateMaterialList();
// The listed materials that still exist, in list order; the caller's list.
TMaterialList ValidatedVodudorud();
void ClearValidateMaterialList();
bool InValidateMaterialList(const osys::Object* object);
// Removes the object; one not listed is ignored.
void RemoveFromValidateMaterialList(const osys::Object* object);
