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
    command->setProperty("enabled", pagesInstalled);
    command->setProperty("toolTip", pagesInstalled ? command->property("helpToolTip").toString()
                                                   : helpNotInstalledText());
}

} // namespace platform
