#pragma once

#include <functional>

class TCustomZone;
class TZonesManager;

// What the catalogue window takes from subsystems built on it: each fills its slots in its own
// registration; an empty slot leaves its pane empty (and the links naming it unmade).
struct TClientServices {
    // The pane zones: each adds its zone to the manager (AddZone) and answers it.
    using TZoneFactory = std::function<TCustomZone*(TZonesManager& manager)>;
    TZoneFactory PropertiesZone;
    TZoneFactory PartnersZone;
    TZoneFactory TypoSizesZone;
    TZoneFactory SortamentExZone;
};

TClientServices& ClientServices();
