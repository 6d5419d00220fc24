#pragma once

#include "Client/model/CatalogueObjectUtils.h"

class TObjectSpace;

// The catalogue object utilities over the program's object space: its connection, persistence,
// evaluator and property-definition domains. None or nothing when the space has not the part needed.
osys::Object* FindObjectByCode(TObjectSpace* space, bool preferMaterial, const QString& code);
TPropDef* EnsureCoatingPropDefs(TObjectSpace* space);
void CollectRelatedDocuments(TObjectSpace* space, const osys::ObjectList& list);
