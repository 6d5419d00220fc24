// Typo-size rows made for a sortament, and the copy routines of the clone window and the coating tool:
// each walks its source list in order and appends to the target.
#pragma once

#include <QString>

class TBusinessClassesRoot;
class TMaterial;
class TPropHavingObject;
class TPropValueList;
class TSortament;
class TSortamentMaterialList;
class TSortamentPropDefList;
class TSubstitutionList;
class TTypoSizeValue;

namespace osys {
struct ClassInfo;
class Object;
} // namespace osys

// A new row at the end of the sortament's typo-sizes with one empty value per defining size, in the
// definitions' order, and its designation built. When the designation comes out too long the row
// stays (holding the unformed mark, which blocks saving the table) and, with warn, an error says so.
TTypoSizeValue* AddTypoSizeValue(TSortament* sortament, bool warn);

// The format type a new value of a definition of the property type starts with: numbers and
// texts have their own, every other type keeps the value's default (-1 here).
int NewTypoSizeFormatType(int propType);

// A copy of every value (definition, content, context) attached to the target.
void CopyPropValues(TPropHavingObject* target, const TPropValueList& values);
// Every source pair's material added to the target sortament (a new pair each); with documents the
// new pair takes the source pair's technical-conditions document.
void CopySortamentVodudorud(TSortament* target, const TSortamentMaterialList& pairs, bool withDocuments);
// Every source defining size's definition added to the target; the new link takes the source's order.
void CopyDefiningSizes(TSortament* target, const TSortamentPropDefList& sizes);
// Every source link's substitute added to the target's substitutes; the new link gets a copy of the
// source link's description.
void CopySubstitutes(TMaterial* target, const TSubstitutionList& links);
// The class of the objects the named link member of the object holds; none for no object, a name the
// object's class does not have, or an attribute.
const osys::ClassInfo* ObjectClassOfRole(const osys::Object* object, const QString& memberName);
