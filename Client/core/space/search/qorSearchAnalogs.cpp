/*
 * Builds a search for objects that share property values with a given one. CanSearchAnalogs tells
 * whether an object qualifies; the constructor fixes the object kind, and AddConditionsForValue
 * then turns a chosen value into conditions on the same definition, shaped by its property type.
 * The conditions are held by the base search, so each call adds to those already there.
 */
#include "Client/core/space/search/qorSearchAnalogs.h"
#include "Client/core/space/search/qorSearchPropValues.h"
#include "Client/model/BusinessClasses.h"

TqorSearchAnalogsByPropValues::TqorSearchAnalogsByPropValues(TObjectSpace& objectSpace, int objectKind)
    : TqorSearch(objectSpace, 0) {
    SetObjectKind(objectKind);
}

// The answer is the growth of Count(): 0 without a definition or for a number format other than 1,
// 2 and 3, 2 for a number range, and 1 for property types 1 to 4.
int TqorSearchAnalogsByPropValues::AddConditionsForValue(TPropValue* value) {
    TPropDef* def = value ? value->GetPropDef() : nullptr;
    if (!def)
        return 0;
    const int before = Count();
    // The definition is set before the caller fills in the value. The cast holds only for classes
    // derived from TCustomSearchPropValueItem.
    const auto make = [&](const TSearchItemClass* cls) {
        auto* item = static_cast<TCustomSearchPropValueItem*>(AddItem(cls, 1, -1));
        item->SetPropDef(def);
        return item;
    };
    switch (def->GetPropType()) {
    case 0: {
        // The stored numbers are in basic units already: no unit.
        const int format = value->GetFormatType();
        if (format == 1) {
            auto* n = static_cast<TqorSearchPropValueNumber*>(make(TqorSearchPropValueNumber::StaticClass()));
            n->SetNumberValue(value->GetBu_Origin());
            n->SetRangeStrong(true);
            n->SetOperation(1);
        } else if (format == 2 || format == 3) {
            // Overlapping ranges: the other's minimum is not above this maximum, its maximum not below
            // this minimum.
            auto* upper =
                static_cast<TqorSearchPropValueNumber*>(make(TqorSearchPropValueNumber::StaticClass()));
            // For a range of 10 to 20, a candidate of 15 to 30 passes, since 15 <= 20 and 30 >=
            // 10, while 21 to 30 fails this first condition.
            upper->SetRangeStrong(false);
            upper->SetOperation(5);
            upper->SetNumberValue(value->GetBu_Max());
            auto* lower =
                static_cast<TqorSearchPropValueNumber*>(make(TqorSearchPropValueNumber::StaticClass()));
            lower->SetRangeStrong(false);
            lower->SetOperation(6);
            lower->SetNumberValue(value->GetBu_Min());
        }
        break;
    }
    case 1:
        static_cast<TqorSearchPropValueEnum*>(make(TqorSearchPropValueEnum::StaticClass()))
            ->SetEnumItem(value->GetEnumItem());
        break;
    case 2: {
        auto* t = static_cast<TqorSearchPropValueText*>(make(TqorSearchPropValueText::StaticClass()));
        t->SetTextValue(value->GetTextValue());
        t->SetOperation(8);
        break;
    }
    case 3:
        static_cast<TqorSearchPropValueBoolean*>(make(TqorSearchPropValueBoolean::StaticClass()))
            ->SetBoolValue(value->GetAsBoolean());
        break;
    case 4: {
        auto* set = static_cast<TqorSearchPropValueEnumSet*>(make(TqorSearchPropValueEnumSet::StaticClass()));
        if (TPropValue* working = set->GetSetValue())
            working->AssignFromString(value->GetFormat(), def, false);
        break;
    }
    default:
        break;
    }
    return Count() - before;
}

// A null object fails the cast and answers false. One value whose definition has a type other than
// 5 is enough.
bool TqorSearchAnalogsByPropValues::CanSearchAnalogs(osys::Object* object) {
    auto* holder = dynamic_cast<TPropHavingObject*>(object);
    if (!holder || dynamic_cast<TSupplier*>(object))
        return false;
    for (TPropValue* value : holder->GetPropValue())
        if (TPropDef* def = value->GetPropDef(); def && def->GetPropType() != 5)
            return true;
    return false;
}
