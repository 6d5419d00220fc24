#pragma once

#include <QString>

class QWidget;

// The About box is shown by a plug-in library (AboutBoxAbi.h): "Extensions.so" in the program's
// plug-in folder, loaded by its bare name through the program's one plug-in loader, called through its
// export "exRunAboutDlg" and unloaded again. Without the library, or without the export, nothing
// happens (the reason is traced by the loader).
void ShowAboutBox(QWidget* owner);

// The program's plug-in folder (beside the executable).
QString AboutPluginFolder();
// The credits text handed to the plug-in.
QString AboutCredits();
