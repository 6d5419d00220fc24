/*
 * Switches a command on or off through Qt properties, parking its real tool tip in a dynamic
 * property while a reason is displayed.
 */
#include "platform/system/CommandReasons.h"

#include <QObject>
#include <QVariant>

namespace platform {

void enableCommand(QObject* command, bool enabled, const QString& whyNot) {
    if (!command)
        return;
    if (!command->property("ownToolTip").isValid())
        command->setProperty("ownToolTip", command->property("toolTip"));
    command->setProperty("enabled", enabled);
    command->setProperty("toolTip",
                         enabled || whyNot.isEmpty() ? command->property("ownToolTip").toString() : whyNot);
}

void setOwnToolTip(QObject* command, const QString& toolTip) {
    if (!command)
        return;
    command->setProperty("ownToolTip", toolTip);
    // While the command is disabled its visible tip stays; enableCommand brings the new text in
    // later.
    if (command->property("enabled").toBool())
        command->setProperty("toolTip", toolTip);
}

} // namespace platform
