#include "Client/app/AppMain.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "platform/system/HeapPolicy.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
bool DisplaySet() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    platform::system::KeepFreedHeapMemory();
    // The arguments decide what the program needs before anything of the window system is made: a
    // command run by an installer's script, over ssh or by the session bus has no display to open.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (WindowSystemFor(ParseCommandLine(arguments), DisplaySet())) {
    case TWindowSystem::Console: {
        QCoreApplication application(argc, argv);
        return ExecuteMainBlock(arguments);
    }
    case TWindowSystem::Missing:
        std::fprintf(stderr, "%s\n", NoDisplayText().toLocal8Bit().constData());
        return TCustomApplication::kExitStartFailed;
    case TWindowSystem::Offscreen:
        qputenv("QT_QPA_PLATFORM", "offscreen");
        break;
    case TWindowSystem::AsSet:
        break;
    }
    TPlatformApplication application(argc, argv);
    // Offscreen nobody could answer a message box: messages go to the terminal instead.
    TConsoleDialogService console;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        SetDialogService(&console);
    const int result = ExecuteMainBlock(arguments);
    SetDialogService(nullptr);
    return result;
}
