#pragma once

#include "Client/model/CatalogueObjectUtils.h"

class TObjectSpace;

// The catalogue object utilities over the program's object space: its connection, persistence,
// evaluator and property-definition domains. None or nothing when the space has not the part needed.
osys::Object* FindObjectByCode(TObjectSpace* space, bool preferMaterial, const QString& code);
// The built-in coating property, made when missing in a block of its own; while another block is open
// it is not made (none when missing).
TPropDef* EnsureCoatingPropDefs(TObjectSpace* space);
void CollectRelatedDocuments(TObjectSpace* space, const osys::ObjectList& list);
