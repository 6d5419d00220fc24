#pragma once

#include <QString>

class QObject;

namespace platform {

// The tool tip of a help command while no help pages are installed.
QString helpNotInstalledText();

// A help command (an action or a button: anything with the properties "enabled" and "toolTip") as the
// installed pages allow: enabled with its own tool tip when they are there, otherwise disabled with a
// tool tip that says the help is not installed. Its own tool tip is kept for when the pages come.
void markHelpCommand(QObject* command, bool pagesInstalled);

} // namespace platform
