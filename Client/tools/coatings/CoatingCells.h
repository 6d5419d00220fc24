// The edits of the coating assignment dialog's rows: the check box, the designation cells by property
// type, and the columns a kind's designation pattern gives. Every edit that writes makes the row's
// material own its assignment first, so a group's assignment is only ever changed on the group's row.
#pragma once

#include <QString>
#include <vector>

class TCoating;
class TCoatingEx;
class TFieldDef;
class TPropDefEnumItem;
class TTmpCoatingEx;

// The row's own assignment: the nearest one when the row's material owns it; otherwise a new one for
// the row's material, kind and item, holding a copy of every value of the inherited one when there is
// one. Answers the assignment the row now shows.
TCoatingEx* EnsureOwnCoatingEx(TTmpCoatingEx* row);

// A click on the check box of a row: true checks (the object gets its own assignment), false deletes
// the row's own assignment with its values (a row that only inherits or has none is left alone).
void SetCoatingRowChecked(TTmpCoatingEx* row, bool checked);

// The first field definition of each distinct property among the pattern's ordered field
// definitions that have a property, in field order; none without a pattern.
std::vector<TFieldDef*> CoatingDesignationColumns(TCoating* kind);
// "name (unit)" when the field has a unit with a designation, else the property's name.
QString CoatingColumnCaption(TFieldDef* field);
// The field's designation text over the row's nearest assignment; empty without one.
QString CoatingCellText(TTmpCoatingEx* row, TFieldDef* field);

// The number cell: an empty text clears the value of the field's property; any other text is read
// by the number grammar (basic units through the field's unit) and stored as the value. False, with
// nothing changed, when the text is refused.
bool StoreCoatingNumber(TTmpCoatingEx* row, TFieldDef* field, const QString& text);
// The text cell: the trimmed text as a text value; an empty one clears the value.
void StoreCoatingText(TTmpCoatingEx* row, TFieldDef* field, const QString& text);
// The list cell: the item as the value of its property; none clears the value of the field's property.
void StoreCoatingItem(TTmpCoatingEx* row, TFieldDef* field, TPropDefEnumItem* item);
