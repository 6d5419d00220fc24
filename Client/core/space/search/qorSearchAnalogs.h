#pragma once

#include "Client/core/space/search/qorSearch.h"

class TPropValue;

// The search for other objects of a kind with the same property values: each value the user ticks
// becomes property-value conditions that count inherited values too.
class TqorSearchAnalogsByPropValues : public TqorSearch {
public:
    TqorSearchAnalogsByPropValues(TObjectSpace& objectSpace, int objectKind);

    // The conditions for one value (none for a format or property type the search does not take);
    // answers how many were made. A value that makes none must not run alone: the search would
    // answer its whole kind.
    int AddConditionsForValue(TPropValue* value);
    // Whether an analog search makes sense for the object: not for suppliers, and only when one of
    // its own values is of a type the search takes.
    static bool CanSearchAnalogs(osys::Object* object);
};
