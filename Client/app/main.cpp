#include "Client/app/AppMain.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogService.h"
#include "platform/system/HeapPolicy.h"
#include "platform/system/TerminationSignal.h"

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
    // Before anything else: a signal that ends the program (the terminal closed, Ctrl+C, a logout) is
    // held from here until the start can answer it, and never kills the program in the middle of an
    // upgrade it has begun.
    platform::system::catchEndingSignals();
    platform::system::KeepFreedHeapMemory();
    // The arguments decide what the program needs before anything of the window system is made: a
    // command run by an installer's script, over ssh or by the session bus has no display to open.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (WindowSystemFor(ParseCommandLine(arguments), DisplaySet())) {
    case TWindowSystem::Console: {
        // These commands only print or register and end at once: a signal ends them as it always did.
        platform::system::endingSignalsToDefault();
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
