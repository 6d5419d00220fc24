#pragma once

#include "platform/automation/ClassRegistry.h"

#include <QFileInfo>
#include <QString>
#include <dlfcn.h>
#include <memory>

// In-process servers: shared libraries that export the four entry points
//   HResult DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** out);
//   HResult DllCanUnloadNow();      hr::Ok when no object of the library lives and no lock is held
//   HResult DllRegisterServer();    writes the registry entries of its classes (current user's root)
//   HResult DllUnregisterServer();  removes them
// with C linkage. A server writes them with AUTOMATION_INPROC_SERVER (below) or by hand over the
// helpers of automation::inproc.

namespace automation {

using DllGetClassObjectFn = HResult (*)(const QUuid* clsid, const QUuid* iid, void** out);
using DllCanUnloadNowFn = HResult (*)();
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();

// A server library as the host sees it. Loading the same file twice gives the same library.
class ServerLibrary {
public:
    // Loads (or finds the loaded) library at an absolute path; null with *error on failure.
    static std::shared_ptr<ServerLibrary> load(const QString& path, ErrorInfo* error = nullptr);
    ~ServerLibrary();

    QString path() const { return path_; }
    HResult getClassObject(const QUuid& clsid, const QUuid& iid, void** out);
    HResult canUnloadNow();
    HResult registerServer();
    HResult unregisterServer();

    ServerLibrary(const ServerLibrary&) = delete;
    ServerLibrary& operator=(const ServerLibrary&) = delete;

private:
    ServerLibrary() = default;
    QString path_;
    void* handle_ = nullptr;
    DllGetClassObjectFn getClassObject_ = nullptr;
    DllCanUnloadNowFn canUnloadNow_ = nullptr;
    DllRegisterServerFn register_ = nullptr;
    DllUnregisterServerFn unregister_ = nullptr;
};

// Unloads every library loaded by createInstance (or ServerLibrary::load) that says it can be unloaded
// and that nobody else holds; answers how many went.
int freeUnusedLibraries();
// Paths of the server libraries loaded now.
QStringList loadedServerLibraries();

// ---- Server side --------------------------------------------------------------------------------------
namespace inproc {

// One class a server library serves.
struct ServerClass {
    QUuid clsid;
    QString progId;
    QString description;
    Ptr<IUnknown> (*create)();
};

// The file of the module that compiles this call (the server library itself).
[[gnu::visibility("hidden")]] inline QString thisModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&thisModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

template <class Classes>
[[gnu::visibility("hidden")]] HResult getClassObject(const Classes& classes, const QUuid* clsid,
                                                     const QUuid* iid, void** out) {
    if (!out || !clsid || !iid)
        return hr::InvalidPointer;
    *out = nullptr;
    for (const ServerClass& c : classes) {
        if (c.clsid == *clsid) {
            const Ptr<IClassFactory> f = makeClassFactory([create = c.create] { return create(); });
            return f->queryInterface(*iid, out);
        }
    }
    return hr::ClassNotRegistered;
}

[[gnu::visibility("hidden")]] inline HResult canUnloadNow() {
    return detail::moduleObjects().load() == 0 && detail::moduleLocks().load() == 0 ? hr::Ok : hr::False;
}

template <class Classes> [[gnu::visibility("hidden")]] HResult registerServer(const Classes& classes) {
    const QString path = thisModulePath();
    for (const ServerClass& c : classes) {
        QString error;
        if (!registerInprocServer(c.clsid, c.progId, c.description, path, &error))
            return fail(hr::AccessDenied, error);
    }
    return hr::Ok;
}

template <class Classes> [[gnu::visibility("hidden")]] HResult unregisterServer(const Classes& classes) {
    HResult result = hr::Ok;
    for (const ServerClass& c : classes) {
        QString error;
        if (!unregisterClass(c.clsid, c.progId, &error))
            result = fail(hr::AccessDenied, error);
    }
    return result;
}

} // namespace inproc
} // namespace automation

// The four entry points of a server library over a container of automation::inproc::ServerClass.
#define AUTOMATION_INPROC_SERVER(classes)                                                                    \
    extern "C" __attribute__((visibility("default"))) automation::HResult DllGetClassObject(                 \
        const QUuid* clsid, const QUuid* iid, void** out) {                                                  \
        return automation::inproc::getClassObject(classes, clsid, iid, out);                                 \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) automation::HResult DllCanUnloadNow() {                \
        return automation::inproc::canUnloadNow();                                                           \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) automation::HResult DllRegisterServer() {              \
        return automation::inproc::registerServer(classes);                                                  \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) automation::HResult DllUnregisterServer() {            \
        return automation::inproc::unregisterServer(classes);                                                \
    }
