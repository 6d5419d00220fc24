#pragma once

#include "Client/core/upgrade/qorADOPatches.h"

// Every class the patch tree names is the catalogue's own now; the object-space tests register them
// as the program does at start.
inline void RegisterPatchClasses() {
    RegisterQorPatchClasses();
}
