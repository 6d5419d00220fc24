#include "platform/system/HelpCommands.h"

#include <QObject>
#include <QVariant>

namespace platform {

QString helpNotInstalledText() {
    return QStringLiteral("Справка не установлена");
}

void markHelpCommand(QObject* command, bool pagesInstalled) {
    if (!command)
        return;
    if (!command->property("helpToolTip").isValid())
        command->setProperty("helpToolTip", command->property("toolTip"));
    // Kept on the command, so that code enabling it with its window's state leaves it off.
    command->setProperty("helpShipped", pagesInstalled);
    command->setProperty("enabled", pagesInstalled);
    command->setProperty("toolTip", pagesInstalled ? command->property("helpToolTip").toString()
                                                   : helpNotInstalledText());
}

} // namespace platform
