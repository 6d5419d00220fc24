// Creates the demo catalogue of `scripts/run` in the user's data folder and, when the user has none,
// a config.xml naming it.
#include "Client/base/DialogService.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Messages of the session go to the terminal; questions take their default.
    TConsoleDialogService dialogs;
    SetDialogService(&dialogs);
    RegisterQorPatchClasses();
    TDemoCatalogueResult result;
    try {
        result = CreateDemoCatalogue(testsupport::CatalogueSeedFile(), testsupport::DemoAdditionsFile());
    } catch (const std::exception& e) {
        result.Message = QString::fromUtf8(e.what());
    }
    SetDialogService(nullptr);
    if (!result.Ok) {
        std::fprintf(stderr, "%s\n", result.Message.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s: %s\n",
                result.Created ? "Демонстрационный каталог создан" : "Демонстрационный каталог уже есть",
                result.CataloguePath.toLocal8Bit().constData());
    std::printf("%s\n", result.ConfigWritten ? "config.xml записан" : "config.xml оставлен без изменений");
    return 0;
}
