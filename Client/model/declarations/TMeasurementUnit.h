double toBasic(double Value);
double fromBasic(double Value);
// From this unit to AUnit.
double toUnit(TMeasurementUnit* AUnit, double Value);
// Whether the element belongs to the same root entity; false without a group on either side.
bool compatible(TMeasurementElement* value);
