// The transient rows of the coatings tool and of the assignment dialog: one per item of a coating
// property, for one material or group and one coating kind.
#pragma once

#include <vector>

namespace osys {
class ObjectSpace;
}
class TAbsTreeElement;
class TCoating;
class TPropDef;
class TTmpCoatingEx;

// Deletes every transient row of the space and empties the list; then, when a property and a kind are
// given, makes one row per item of the property in the property's item order.
void RebuildCoatingRows(osys::ObjectSpace& space, std::vector<TTmpCoatingEx*>& rows, TAbsTreeElement* material,
                        TCoating* kind, TPropDef* propDef);
// Deletes every transient row of the space and empties the list.
void ClearCoatingRows(osys::ObjectSpace& space, std::vector<TTmpCoatingEx*>& rows);
