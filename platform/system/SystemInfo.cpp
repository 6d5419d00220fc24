/*
 * Asks the account database, by effective user id, for the user's names and Qt for the host name.
 */
#include "platform/system/SystemInfo.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace platform {

QString loginName() {
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString userDisplayName() {
    if (const passwd* pw = getpwuid(geteuid())) {
        // The description field is a comma-separated list that starts with the name: "Full
        // Name,Room 2" gives "Full Name".
        const QString gecos =
            QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(',', 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
    }
    return loginName();
}

QString computerName() {
    return QSysInfo::machineHostName().section('.', 0, 0);
}

} // namespace platform
