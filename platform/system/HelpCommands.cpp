#include "platform/system/HelpCommands.h"

#include "platform/system/CommandReasons.h"

#include <QObject>
#include <QVariant>

namespace platform {

QString helpNotInstalledText() {
    return QStringLiteral("Справка не установлена");
}

void markHelpCommand(QObject* command, bool pagesInstalled) {
    if (!command)
        return;
    // Kept on the command, so that code enabling it with its window's state leaves it off.
    command->setProperty("helpShipped", pagesInstalled);
    enableCommand(command, pagesInstalled, helpNotInstalledText());
}

} // namespace platform
