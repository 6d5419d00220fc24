#pragma once

#include <QString>
#include <QStringList>

// The bus name the automation-started program owns.
inline const QString kVodudorudBusService = QStringLiteral("org.vornik.Vodudorud");

// What the command line asks for: register or unregister the automation classes and the bus service
// file; an automation start ("--automation", the service file's command, or "-Embedding" in any letter
// case); otherwise a start whose first argument, when there is one, names the errors file of an
// unattended upgrade.
struct TCommandLine {
    enum TMode { Start, Automation, Register, Unregister };
    TMode Mode = Start;
    QString ErrorsFileName;
};
TCommandLine ParseCommandLine(const QStringList& arguments);

// Fills the slots and service tables of every window, pane, wizard, picker and tool as the program's
// start does (the application classes registered before); the window tests that need the program as a
// whole call it too.
void RegisterProgramParts();

// The main block over a running platform application; arguments without the program's name. Answers
// the exit code.
int ExecuteMainBlock(const QStringList& arguments);
