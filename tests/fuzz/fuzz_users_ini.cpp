// "users.ini" of the settings folder: the user's to edit; a new user gets the next free number.
#include "Client/core/settings/TransientSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    TFolderTransientStorage storage(dir.filePath(QStringLiteral("s")));
    QFile ini(storage.Folder() + QStringLiteral("users.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    ini.write(reinterpret_cast<const char*>(data), qint64(size));
    ini.close();
    try {
        storage.GetUserFileName(QStringLiteral("HOST\\Fuzz"));
    } catch (const std::exception&) {
    }
    return 0;
}
