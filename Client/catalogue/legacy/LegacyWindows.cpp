/*
 * Fills the client services' slots for the external-classifier filter window and the prototype
 * picker, and registers the legacy properties pane; the windows themselves open only when a slot
 * is called.
 */
#include "Client/catalogue/legacy/LegacyWindows.h"

#include "Client/catalogue/legacy/LegacyFilters.h"
#include "Client/catalogue/legacy/LegacyProperties.h"
#include "Client/catalogue/legacy/LegacySelectPrototype.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"

namespace {

// The object space of the window that asks, else the program's.
TObjectSpace* SpaceOf(const TClientServices::TWindowArgs& args) {
    // A null owner, one of another class or one without a space falls through to the program-wide
    // lookup.
    if (auto* client = qobject_cast<TqorClientForm*>(args.owner))
        if (TObjectSpace* space = client->GetObjectSpace())
            return space;
    return FindObjectSpace();
}

} // namespace

void RegisterLegacyWindows() {
    TClientServices& services = ClientServices();
    services.ApplyLegacyFilters = [](const TClientServices::TWindowArgs& args) {
        return ShowLegacyFilters(SpaceOf(args));
    };
    RegisterLegacyPropertiesPane();
    services.SelectLegacyPrototype = &SelectLegacyPrototype;
}
