#pragma once

#include "platform/trelmo/Trelmo.h"

#include <QString>
#include <QStringList>

namespace osys {
class Object;
} // namespace osys
class TAbsTreeLeaf;
class TCompositePart;
class TExternalProp;
class TMaterial;
class TMeasurementEntity;
class TMeasurementUnit;
class TPropValue;
class TSortamentEx;

// The reply format of catalogue objects that CAD clients read: one business object written as a
// reply object of the request/response library, steered by the Options bits (UTrelmo.h):
//   1 optGetProperties       "Properties", one "PropCode" entry per property value
//   2 optGetSizes            "DefSize" entries under a sortament instance's "TypoSize"
//   4 optGetParentObject     parents (tree parent, classification group) as child objects
//   8 optLegacyObjectAsRoot  a classification leaf is not replaced by its prototype (ReplyRoot)
//  16 optExcludeInherited    property values of other objects left out
//  32 optGetTypoSizes        "DefSizes" and "TypoSizes" of a sortament
//  64 optAbility             in "TypoSizes" only typo sizes that carry values
// 512 optComposites          "composites" of a material
// A negative Options writes only the header and, with bit 1, the properties.
// Lists read for a reply are fetched per list in one pass, not object by object.

// Writes x (nothing for none): into target when given (class id, object id, marked caption), else as
// a new object of objects. leaf: the catalogue tree leaf x was found under (may be none);
// propertyFilter: definition codes to write (empty: all).
void WriteObject(osys::Object* x, const automation::Ptr<trelmo::IBOObjectCollection>& objects,
                 const automation::Ptr<trelmo::IBOObject>& target, TAbsTreeLeaf* leaf,
                 const QStringList& propertyFilter, int options);
// A classification leaf's prototype unless optLegacyObjectAsRoot (or it has none); otherwise x.
osys::Object* ReplyRoot(osys::Object* x, int options);
// For a sortament-material pair under a material leaf its sortament, under a sortament leaf its
// material; otherwise x. The properties are written for this object.
osys::Object* PairElement(osys::Object* x, osys::Object* leaf);

// The parts WriteObject writes, for topics that write a part alone.
void WriteNameDescription(osys::Object* x, const automation::Ptr<trelmo::IBOObject>& object);
void WriteProperties(osys::Object* y, const automation::Ptr<trelmo::IBOObject>& object, int options,
                     const QStringList& propertyFilter);
void WritePropValueEntry(TPropValue* value, osys::Object* y,
                         const automation::Ptr<trelmo::IBOAttributeCollection>& entries);
void WriteExternalPropEntry(TExternalProp* prop, osys::Object* leaf,
                            const automation::Ptr<trelmo::IBOAttributeCollection>& entries);
// "Value", "MinValue", "MaxValue" by the value's format type, numbers in basic units.
void WritePropValue(TPropValue* value, const automation::Ptr<trelmo::IBOAttribute>& entry);
// "MUnitID" and "MUnitDesignation" of the entity's basic unit; empty texts when they cannot be read.
void WriteEntityUnit(TMeasurementEntity* entity, const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteUnit(TMeasurementUnit* unit, const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteKindAttributes(osys::Object* x, const automation::Ptr<trelmo::IBOObject>& object, int options);
void WriteTypoSize(TSortamentEx* instance, const automation::Ptr<trelmo::IBOObject>& object, int options);
void WriteDesignation(TSortamentEx* instance, const automation::Ptr<trelmo::IBOObject>& object);
void WriteComposites(TMaterial* material, const automation::Ptr<trelmo::IBOObject>& object);
void WriteCompositePart(TCompositePart* part, const QString& name,
                        const automation::Ptr<trelmo::IBOAttribute>& entry);
void WriteRelatedObjects(osys::Object* x, const automation::Ptr<trelmo::IBOObjectCollection>& children,
                         int options, const QStringList& propertyFilter);
// The reply's "ValueType" of an outside property type: 0 gives 1, 1 gives 5, 2 gives 4, 3 gives 6,
// any other 0.
int ExternalValueType(int propType);
