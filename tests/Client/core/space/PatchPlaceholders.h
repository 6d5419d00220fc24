#pragma once

#include "Client/core/upgrade/qorADOPatches.h"
#include "tests/Client/core/upgrade/UpgradeTestSupport.h"

// Every class the patch tree names gets a class: the catalogue's own, placeholders for the rest.
inline void RegisterPatchClasses() {
    RegisterQorPatchClasses();
    QStringList names = FourZeroPatchNames();
    names << "T40TransientSettings0"
          << "T40TransientSettings";
    for (const QString& name : names)
        if (!FindPatchClass(name))
            RegisterPatchClass(MakePatchClass<Pending>(name));
}
