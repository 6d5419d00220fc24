#include "Client/core/space/SpaceObjectUtils.h"

#include "Client/core/space/ObjectSpaceImpl.h"

osys::Object* FindObjectByCode(TObjectSpace* space, bool preferMaterial, const QString& code) {
    if (!space || !space->SystemPersistence())
        return nullptr;
    return FindObjectByCode(space->Connection(), *space->SystemPersistence(), preferMaterial, code);
}

TPropDef* EnsureCoatingPropDefs(TObjectSpace* space) {
    if (!space || !space->GetSystem())
        return nullptr;
    return EnsureCoatingPropDefs(*space->GetSystem(), space->GetPropDefDomain(3));
}

void CollectRelatedDocuments(TObjectSpace* space, const osys::ObjectList& list) {
    if (space && space->Evaluator() && space->SystemPersistence())
        CollectRelatedDocuments(*space->Evaluator(), *space->SystemPersistence(), list);
}
