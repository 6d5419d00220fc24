#include "nuvrelclient/core/ClientFunctions.h"

#include "nuvrelclient/core/SystemLog.h"
#include "platform/system/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {
// An object of internal linkage surely lies inside this library, whoever else exports the functions.
const int libraryAnchor = 0;
} // namespace

QString GetLibraryFileName() {
    Dl_info info{};
    if (dladdr(&libraryAnchor, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

QString GetInstallDir() {
    QString dir = platform::RegistryKey(platform::RegistryRoot::LocalMachine,
                                        QStringLiteral("Software\\Vornik\\Nuvrel"))
                      .readString(QStringLiteral("path"));
    if (dir.isEmpty()) {
        LogFatalTo(QStringLiteral("Can't get install dir!"));
        return QStringLiteral("/");
    }
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}
