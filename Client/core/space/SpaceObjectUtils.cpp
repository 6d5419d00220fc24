#include "Client/core/space/SpaceObjectUtils.h"

#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/CatalogueObjectUtils.h"

osys::Object* FindObjectByCode(TObjectSpace* space, bool preferMaterial, const QString& code) {
    if (!space || !space->SystemPersistence())
        return nullptr;
    return FindObjectByCode(space->Connection(), *space->SystemPersistence(), preferMaterial, code);
}

TPropDef* EnsureCoatingPropDefs(TObjectSpace* space) {
    if (!space || !space->GetSystem())
        return nullptr;
    osys::ObjectSpace& system = *space->GetSystem();
    TUndoManager* undo = space->UndoManager();
    if (TPropDef* found = FindCoatingPropDef(system))
        return found;
    // An open block belongs to an edit under way (the user's wizard, another session's dialog): made in
    // it, the property would be saved with that edit and taken back, freed, by its Cancel. It is made at
    // a later opening instead, once no block is open.
    if (undo && undo->InChanges())
        return nullptr;
    if (!undo)
        return EnsureCoatingPropDefs(system, space->GetPropDefDomain(3));
    // Made at a first opening, outside any edit: in a block of their own, saved at once or, refused, taken
    // back, so that nothing stays dirty for the save that begins the next edit.
    undo->BeginChanges();
    try {
        EnsureCoatingPropDefs(system, space->GetPropDefDomain(3));
    } catch (...) {
        undo->CancelChanges();
        throw;
    }
    undo->CommitChanges();
    return FindCoatingPropDef(system);
}

void CollectRelatedDocuments(TObjectSpace* space, const osys::ObjectList& list) {
    if (space && space->Evaluator() && space->SystemPersistence())
        CollectRelatedDocuments(*space->Evaluator(), *space->SystemPersistence(), list);
}
