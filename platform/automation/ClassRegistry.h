#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/system/Registry.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace automation {

// Makes the objects of one class.
class IClassFactory : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr QUuid iid = uuid("{00000001-0000-0000-C000-000000000046}");

    virtual HResult createInstance(const QUuid& iid, void** out) = 0;
    // A locked server stays loaded even with no object alive.
    virtual HResult lockServer(bool lock) = 0;
};

using Creator = std::function<Ptr<IUnknown>()>;

// A class factory over a function that makes one new object. Header-only and hidden on purpose: the
// factory is compiled into the module that serves the class, so it counts among that module's objects
// and its locks keep that module loaded.
class [[gnu::visibility("hidden")]] FunctionClassFactory
    : public Object<FunctionClassFactory, IClassFactory> {
public:
    explicit FunctionClassFactory(Creator create) : create_(std::move(create)) {}

    HResult createInstance(const QUuid& iid, void** out) override {
        if (!out)
            return hr::InvalidPointer;
        *out = nullptr;
        try {
            const Ptr<IUnknown> object = create_();
            if (!object)
                return fail(hr::Fail);
            return object->queryInterface(iid, out);
        } catch (...) {
            return failFromException();
        }
    }
    HResult lockServer(bool lock) override {
        if (lock)
            detail::moduleLocks().fetch_add(1);
        else
            detail::moduleLocks().fetch_sub(1);
        return hr::Ok;
    }

private:
    Creator create_;
};

[[gnu::visibility("hidden")]] inline Ptr<IClassFactory> makeClassFactory(Creator create) {
    return Ptr<IClassFactory>(new FunctionClassFactory(std::move(create)));
}

// ---- Classes served inside this process -------------------------------------------------------------
// The process's own table of classes, consulted before the registry: the request/response classes,
// the classes a program serves to itself. A ProgID may be empty.
void registerClassObject(const QUuid& clsid, const QString& progId, Ptr<IClassFactory> factory);
void revokeClassObject(const QUuid& clsid);
Ptr<IClassFactory> findClassObject(const QUuid& clsid);

// ---- Registered classes -----------------------------------------------------------------------------
// Registry layout (per root; the current user's root is read before the machine's):
//   Software\Classes\CLSID\{clsid}              ProgID, Description
//   Software\Classes\CLSID\{clsid}\InprocServer Path        (absolute path of the server library)
//   Software\Classes\CLSID\{clsid}\LocalServer  Service, Command (the server's D-Bus name, how to start it)
//   Software\Classes\<ProgID>                   CLSID
// A local server's registration also writes the D-Bus service file <data>/dbus-1/services/<Service>.service
// (data: the XDG data home for the user's root, /usr/local/share for the machine's), so the session bus
// starts the server when a client asks for it.
struct ClassRegistration {
    QUuid clsid;
    QString progId;
    QString description;
    QString inprocPath;  // in-process server library, or empty
    QString busService;  // out-of-process server's bus name, or empty
    QStringList command; // the out-of-process server's command line
};

bool registerInprocServer(const QUuid& clsid, const QString& progId, const QString& description,
                          const QString& libraryPath, QString* error = nullptr,
                          platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);
bool registerLocalServer(const QUuid& clsid, const QString& progId, const QString& description,
                         const QString& busService, const QStringList& command, QString* error = nullptr,
                         platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);
// Removes the class's entries and its ProgID; the service file goes with the last class of its service.
bool unregisterClass(const QUuid& clsid, const QString& progId, QString* error = nullptr,
                     platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);

std::optional<ClassRegistration> findRegistration(const QUuid& clsid);
// The class id of a ProgID (this process's table first, then the registry); null when none.
QUuid classIdFromProgId(const QString& progId);
// A ProgID may hold letters, digits, '.', '_' and '-' and must not start with a digit; no separators,
// so it can never name another registry key or a path.
bool isValidProgId(const QString& progId);
// The D-Bus service file alone, for a server whose classes come later: written (the command starts
// with the program's full path) or removed.
bool registerBusService(const QString& busService, const QStringList& command, QString* error = nullptr,
                        platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);
bool unregisterBusService(const QString& busService, QString* error = nullptr,
                          platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);
// The D-Bus service file of a bus name under a root.
QString busServiceFilePath(const QString& busService, platform::RegistryRoot root);

// ---- Creating objects -------------------------------------------------------------------------------
// Creates an object of a class (by class id, or by ProgID / "{class id}" text) and asks it for iid.
// Classes are found in this process's table, then in the registry: an in-process server library is
// loaded, an out-of-process server is reached over the session bus. Failures: hr::InvalidClassString
// (unknown ProgID or malformed text), hr::ClassNotRegistered (unknown class id), hr::ModuleNotFound
// (the registered library cannot be loaded), hr::ServerExecFailure (the bus server cannot be reached),
// or the code the server gave.
HResult createInstance(const QUuid& clsid, const QUuid& iid, void** out, ErrorInfo* error = nullptr);
HResult createInstance(const QString& classText, const QUuid& iid, void** out, ErrorInfo* error = nullptr);

// The same, throwing Error.
template <class I = IDispatch> Ptr<I> createObject(const QString& classText) {
    void* out = nullptr;
    ErrorInfo error;
    const HResult r = createInstance(classText, I::iid, &out, &error);
    if (failed(r))
        throw Error(r, error.message);
    return Ptr<I>::adopt(static_cast<I*>(out));
}
template <class I = IDispatch> Ptr<I> createObject(const QUuid& clsid) {
    void* out = nullptr;
    ErrorInfo error;
    const HResult r = createInstance(clsid, I::iid, &out, &error);
    if (failed(r))
        throw Error(r, error.message);
    return Ptr<I>::adopt(static_cast<I*>(out));
}

} // namespace automation
