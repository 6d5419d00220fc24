#pragma once

#include <QString>
#include <QStringList>

// The bus name the automation-started program owns.
inline const QString kVodudorudBusService = QStringLiteral("org.vornik.Vodudorud");

// What the command line asks for: register or unregister the automation classes and the bus service
// file; an automation start ("--automation", the service file's command, or "-Embedding" in any letter
// case); the usage ("--help"); any other first argument that starts with "-" is an option the program
// does not know (BadOption, the argument in Option). Otherwise a start whose first argument, when there
// is one, names the errors file of an unattended upgrade.
struct TCommandLine {
    enum TMode { Start, Automation, Register, Unregister, Help, BadOption };
    TMode Mode = Start;
    QString ErrorsFileName;
    QString Option;
};
TCommandLine ParseCommandLine(const QStringList& arguments);

// The window system the command line's work runs on, chosen before the application object is made
// (displaySet: the environment names a display or a Qt platform). Commands that show nothing need
// none (Console: no widget application at all); the unattended run shows nothing either, but upgrades
// through the widget application, so it runs offscreen wherever it is started; an automation start
// without a display serves its clients offscreen. Only the user's start needs a display: without one it
// is Missing and ends with a message.
enum class TWindowSystem { Console, Offscreen, AsSet, Missing };
TWindowSystem WindowSystemFor(const TCommandLine& line, bool displaySet);
// What a user's start without a display says before it ends with kExitStartFailed.
QString NoDisplayText();

// The exit code of a command line the program does not take (nothing else is done).
constexpr int kExitBadCommandLine = 2;
// What "--help" prints: the commands of the program and its exit codes.
QString UsageText();

// Fills the slots and service tables of every window, pane, wizard, picker and tool as the program's
// start does (the application classes registered before); the window tests that need the program as a
// whole call it too.
void RegisterProgramParts();

// The main block over a running platform application; arguments without the program's name. Answers
// the exit code.
int ExecuteMainBlock(const QStringList& arguments);
