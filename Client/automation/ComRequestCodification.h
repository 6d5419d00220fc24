#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// The codification requests: the tree of codification groups ("CodificationTree"), the objects coded
// under one group ("CodificationObjects"), the code classifier for picking coded objects
// ("CodificationDialog") and the code of a material or sortament instance
// ("SetCodeMaterialOrSortamentEx", one undo block saved at once).

namespace codification {
inline constexpr int CodeUsed = 102;
inline constexpr const char* kCodeUsed =
    "Материал или экземпляр сортамента с кодом \"%s\" уже присутствует в справочнике.";
} // namespace codification

// The coded object reply: the object (class id, objectID, display value) with "Code" and "Location".
void WriteCodedObject(osys::Object* object, const automation::Ptr<trelmo::IBOObjectCollection>& objects);

// Registers the four requests and their row (called from RegisterComRequestTopics).
void RegisterComRequestCodification();
