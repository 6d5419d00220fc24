#pragma once

#include "Client/core/upgrade/qorADOPatches.h"
#include "tests/Client/core/upgrade/UpgradeTestSupport.h"

// Stands for a patch class of the current structure's node that other work provides.
class Pending : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override { return true; }
};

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
