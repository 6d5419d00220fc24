#include "Client/app/AppMain.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "platform/system/HeapPolicy.h"

int main(int argc, char** argv) {
    platform::system::KeepFreedHeapMemory();
    TPlatformApplication application(argc, argv);
    // Offscreen nobody could answer a message box: messages go to the terminal instead.
    TConsoleDialogService console;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        SetDialogService(&console);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int result = ExecuteMainBlock(arguments);
    SetDialogService(nullptr);
    return result;
}
