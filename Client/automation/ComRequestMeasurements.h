#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// The measurement requests: the tree of measured entities ("MeasurementEntities"), one entity with its
// units ("MeasurementEntity"), one unit ("MeasurementUnit"), the unit picker for the client
// ("MeasurementUnitSelect") and the user's unit of every entity ("MeasurementUserUnits").

class TMeasurementUnit;

// The shared unit writer: the unit as a reply object of the collection (class id, id, designation)
// with "Designation", "Description", the unit mode switched on and then "Basic".
void WriteMeasurementUnit(TMeasurementUnit* unit,
                          const automation::Ptr<trelmo::IBOObjectCollection>& objects);

// Registers the five requests (called from RegisterComRequestTopics).
void RegisterComRequestMeasurements();
