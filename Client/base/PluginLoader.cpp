/*
 * Finds shared libraries in a given folder, loads them with dlopen and hands out integer handles
 * in place of their addresses. LoadPlugin checks the name, resolves it to a path, loads it and
 * records the pointer in a registry shared by the whole process. PluginSymbol, UnloadPlugin and
 * IsPluginLoaded then look the handle up there under its mutex.
 */
#include "Client/base/PluginLoader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace {

struct Registry {
    QMutex mutex;
    QHash<int, void*> libraries;
    // Counts up from 1 and never goes back, so 0 stays free to mean failure and a stale handle
    // does not name a later library.
    int next = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

QString PluginFolder(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name + QLatin1Char('/');
}

bool IsBarePluginName(const QString& fileName) {
    if (fileName.isEmpty() || fileName.size() > 255 || fileName == QLatin1String(".") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName.contains(QLatin1String("..")))
        return false;
    for (QChar c : fileName)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

QString ResolvePluginFile(const QString& folder, const QString& fileName) {
    if (!IsBarePluginName(fileName))
        return {};
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.absoluteFilePath(fileName);
    // Without an exact match, the first entry in name order that folds to the same text is taken.
    const QString wanted = fileName.toCaseFolded();
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries)
        if (entry.toCaseFolded() == wanted)
            return dir.absoluteFilePath(entry);
    return {};
}

int LoadPlugin(const QString& folder, const QString& fileName, QString* error) {
    QString reason;
    int handle = 0;
    if (!IsBarePluginName(fileName)) {
        reason = QStringLiteral("Plug-in \"%1\" refused: only a bare file name is accepted").arg(fileName);
    } else if (const QString path = ResolvePluginFile(folder, fileName); path.isEmpty()) {
        // The else-if chain runs dlopen only on a resolved path, and it does so before the mutex
        // is taken, since a library's own initialisers run inside dlopen.
        reason = QStringLiteral("Plug-in \"%1\" not found in %2").arg(fileName, folder);
    } else if (void* lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL); !lib) {
        reason = QStringLiteral("Plug-in \"%1\" not loaded: %2").arg(path, QString::fromLocal8Bit(dlerror()));
    } else {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        handle = r.next++;
        r.libraries.insert(handle, lib);
    }
    if (!reason.isEmpty())
        qWarning().noquote() << reason;
    if (error)
        *error = reason;
    return handle;
}

void* PluginSymbol(int handle, const char* name) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    void* lib = r.libraries.value(handle);
    return lib ? dlsym(lib, name) : nullptr;
}

// Taking the entry out under the lock makes a second call for the handle find null, so dlclose
// runs once per load; it runs after the lock is released.
void UnloadPlugin(int handle) {
    void* lib = nullptr;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        lib = r.libraries.take(handle);
    }
    if (lib)
        dlclose(lib);
}

bool IsPluginLoaded(int handle) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.libraries.contains(handle);
}
