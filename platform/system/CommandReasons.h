#pragma once

#include <QString>

class QObject;

namespace platform {

// A command (an action or a button: anything with the properties "enabled" and "toolTip") enabled or
// not, saying why not: while it is disabled its tool tip reads the reason, so that a user who finds it
// grey learns what to do first; once it works its own tool tip comes back (kept on the command from
// the first call). An empty reason leaves the own tool tip in both states.
void enableCommand(QObject* command, bool enabled, const QString& whyNot);

// Gives the command a new tool tip of its own (its caption changed): shown at once while it works,
// and whenever it works again.
void setOwnToolTip(QObject* command, const QString& toolTip);

} // namespace platform
