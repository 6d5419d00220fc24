/*
 * Holds the one slot table, built on first call and shared by later callers.
 */
#include "Client/model/ModelSlots.h"

TModelSlots& ModelSlots() {
    static TModelSlots instance;
    return instance;
}
