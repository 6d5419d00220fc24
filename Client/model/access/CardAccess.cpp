/*
 * Creates the document resolver as a late-bound automation object.
 */
#include "Client/model/access/CardAccess.h"

#include "platform/automation/ClassRegistry.h"

automation::Dispatch CreateCardAccess() {
    return automation::Dispatch(automation::createObject(CoResolverClassId));
}
