/*
 * Loads in-process server libraries and keeps them in one process-wide table guarded by a mutex.
 * load finds or opens a library and resolves its entry points, and the other methods forward to
 * those. The table holds one shared reference per library, and freeUnusedLibraries drops it once
 * nobody else has one and the library agrees. Closing happens in the destructor, when the last
 * reference goes.
 */
#include "platform/automation/InprocServer.h"

#include <QDir>
#include <QRecursiveMutex>
#include <map>

namespace automation {

namespace {

struct Loaded {
    // Recursive: a library's start-up code may itself create objects of in-process classes.
    QRecursiveMutex mutex;
    std::map<QString, std::shared_ptr<ServerLibrary>> libraries; // by canonical path
};

// A function-local static is built on first use and its initialisation is thread-safe, so load
// works even during static start-up.
Loaded& loaded() {
    static Loaded l;
    return l;
}

} // namespace

std::shared_ptr<ServerLibrary> ServerLibrary::load(const QString& path, ErrorInfo* error) {
    // The object type must be known to Qt before a library that may be unloaded registers it.
    qMetaTypeId<DispatchPtr>();
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile()) {
        report(error, hr::ModuleNotFound,
               QStringLiteral("%1 «%2»").arg(systemMessage(hr::ModuleNotFound), path));
        return nullptr;
    }
    // The canonical path resolves symbolic links, so two links to one file share one entry.
    const QString canonical = fi.canonicalFilePath();
    Loaded& l = loaded();
    // Held until load returns, so two threads asking for the same file cannot both open it and add
    // two entries.
    QMutexLocker lock(&l.mutex);
    if (const auto it = l.libraries.find(canonical); it != l.libraries.end())
        return it->second;

    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps the equally named entry points of different servers apart.
    void* handle = dlopen(QFile::encodeName(canonical).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        report(error, hr::ModuleNotFound,
               QStringLiteral("%1 «%2»: %3")
                   .arg(systemMessage(hr::ModuleNotFound), path, QString::fromLocal8Bit(why)));
        return nullptr;
    }
    // The constructor is private, so std::make_shared cannot be used.
    std::shared_ptr<ServerLibrary> lib(new ServerLibrary);
    lib->path_ = canonical;
    lib->handle_ = handle;
    lib->getClassObject_ = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    lib->canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    lib->register_ = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
    lib->unregister_ = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    // Only this entry point is required, which lets getClassObject call it without a test. The
    // other three may be null and have fallback results.
    if (!lib->getClassObject_) {
        report(error, hr::ProcedureNotFound,
               QStringLiteral("%1 DllGetClassObject («%2»)").arg(systemMessage(hr::ProcedureNotFound), path));
        return nullptr; // the destructor closes the handle
    }
    l.libraries[canonical] = lib;
    return lib;
}

ServerLibrary::~ServerLibrary() {
    if (handle_)
        dlclose(handle_);
}

HResult ServerLibrary::getClassObject(const QUuid& clsid, const QUuid& iid, void** out) {
    return getClassObject_(&clsid, &iid, out);
}

HResult ServerLibrary::canUnloadNow() {
    // A library without the entry point is kept: nothing says its objects are gone.
    return canUnloadNow_ ? canUnloadNow_() : hr::False;
}

HResult ServerLibrary::registerServer() {
    return register_ ? register_() : hr::ProcedureNotFound;
}

HResult ServerLibrary::unregisterServer() {
    return unregister_ ? unregister_() : hr::ProcedureNotFound;
}

int freeUnusedLibraries() {
    std::vector<std::shared_ptr<ServerLibrary>> going; // closed outside the lock
    Loaded& l = loaded();
    {
        QMutexLocker lock(&l.mutex);
        for (auto it = l.libraries.begin(); it != l.libraries.end();) {
            // A count of 1 means that only the table holds the library. load hands out table
            // references under the same lock, so none can be added that way between this test and
            // the erase.
            if (it->second.use_count() == 1 && it->second->canUnloadNow() == hr::Ok) {
                going.push_back(std::move(it->second));
                it = l.libraries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The count is taken before going is destroyed; the libraries close after that, with the mutex
    // already released.
    return int(going.size());
}

QStringList loadedServerLibraries() {
    Loaded& l = loaded();
    QMutexLocker lock(&l.mutex);
    // The paths come out sorted, since the table is an ordered map.
    QStringList r;
    for (const auto& [path, lib] : l.libraries)
        r << path;
    return r;
}

} // namespace automation
