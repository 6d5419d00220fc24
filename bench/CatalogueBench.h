#pragma once
// The start every benchmark program over the catalogue shares.

#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace bench {

// Offscreen unless a platform is named, the application, the benchmark's own arguments taken out of
// argc and argv, the upgrade patches and the rights module. argc must outlive the application.
inline std::unique_ptr<QApplication> StartCatalogueBench(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterQorPatchClasses();
    TdmAdmin::Create();
    return app;
}

} // namespace bench
