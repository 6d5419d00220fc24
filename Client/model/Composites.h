// The components of a composite material as the material editors change them: the component graph
// must stay free of cycles, so that the closures over it end.
#pragma once

#include <QString>

class TCompositePart;
class TMaterial;

// Makes the component part of the material unless that closes a cycle (the component is the material
// itself, or the material is among the component's components at any depth); answers whether it was
// added. A refusal changes nothing and, when asked, shows "Материал не может прямо или косвенно
// состоять из самого себя!".
bool CheckCompositionCycle(TMaterial* material, TMaterial* component, bool showMessage);
// Adds the component when it is not there yet; answers whether it added.
bool AddCompositeComponent(TMaterial* material, TMaterial* component);
// Removes the component when it is there.
void RemoveCompositeComponent(TMaterial* material, TMaterial* component);

// A share's amount as the user reads it: "-" when unknown, "min .. max" for a range of two numbers,
// else its number, each written by DisplayNumberText. The share's "format" member keeps the decimal
// point: automation answers it.
QString CompositePartDisplayText(TCompositePart* part);
