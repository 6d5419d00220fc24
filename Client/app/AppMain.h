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

// The main block over a running platform application; arguments without the program's name. Answers
// the exit code.
int ExecuteMainBlock(const QStringList& arguments);

// Fills the slots through which the lower layers reach the windows: the shared pictures the application
// makes with its data modules, the lock windows of the multi-user link, the editors behind the business
// objects' edit and information calls. The main block does it before the application starts; test
// harnesses that start the application do the same.
void InstallLayerSlots();
