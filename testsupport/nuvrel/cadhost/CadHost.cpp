// Usage: vd_nuvrel_cadhost <library path>
// Loads the library, registers it, creates its main object by ProgID, calls Connect, GetMethod and
// GetMethodEx, releases the object and unloads the library. Like a CAD host it knows the main object by
// its ProgID only and includes none of the library's headers. Each step that goes wrong is written to
// stderr; the exit code is the number of such steps (0 when all went as a CAD host expects).

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/InprocServer.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

using namespace automation;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "ok" : "FAILED", what);
    failures += ok ? 0 : 1;
}

std::shared_ptr<ServerLibrary> load(const QString& path) {
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(path, &error);
    if (!library)
        std::fprintf(stderr, "FAILED load: %s\n", qPrintable(error.message));
    return library;
}

// An installer's call of an exported index function: the library makes the application object it needs,
// and from then on it refuses to be unloaded.
int indexRun(const QString& path, const char* folder) {
    std::shared_ptr<ServerLibrary> library = load(path);
    if (!library)
        return 101;
    check(library->canUnloadNow() == hr::Ok, "DllCanUnloadNow before any call");
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    const auto create =
        handle ? reinterpret_cast<void (*)(const char*, int*, char**)>(dlsym(handle, "CreateNVRL")) : nullptr;
    check(create != nullptr, "CreateNVRL exported");
    if (create) {
        int code = -1;
        char* text = nullptr;
        create(folder, &code, &text);
        check(code == 0, "CreateNVRL");
        std::free(text);
    }
    if (handle)
        dlclose(handle);
    check(QCoreApplication::instance() != nullptr, "the library made the application object");
    check(library->canUnloadNow() == hr::False, "DllCanUnloadNow refuses while its application object lives");
    library.reset();
    freeUnusedLibraries();
    check(loadedServerLibraries().contains(path), "kept loaded");
    // The library stays loaded with the application object it made until the process ends.
    std::fflush(stdout);
    std::_Exit(failures);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--index") == 0)
        return indexRun(QString::fromLocal8Bit(argv[2]), argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library path> | --index <library path> <folder>\n", argv[0]);
        return 100;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::shared_ptr<ServerLibrary> library = load(path);
    if (!library)
        return 101;
    check(library->registerServer() == hr::Ok, "register");
    try {
        Dispatch nuvrel(createObject(QStringLiteral("NuvrelClient.TrelmoProvider")));
        check(!nuvrel.isNull(), "create");
        QVariantList args{QString()};
        check(nuvrel.callRef("Connect", args).toInt() == 0, "Connect");
        check(Dispatch(nuvrel.call("GetMethod", {"NOT A LOCATION", "M"})).isNull(),
              "GetMethod of a bad location");
        check(nuvrel.call("GetHSValues", {"C_BOLT7798"}).toString().startsWith("|d|l||"), "GetHSValues");
        const QString xml =
            nuvrel.call("GetMethodEx", {"PART:C_BOLT7798[]", "Teskar 3D", "d=12|l=50"}).toString();
        check(xml.contains("M3D_BOLT7798"), "GetMethodEx");
        check(library->canUnloadNow() == hr::False, "DllCanUnloadNow refuses while the object lives");
    } catch (const Error& e) {
        std::fprintf(stderr, "FAILED call: %s\n", qPrintable(e.message()));
        ++failures;
    }
    check(library->canUnloadNow() == hr::Ok, "DllCanUnloadNow after release");
    check(QCoreApplication::instance() == nullptr, "no application object was made");
    check(library->unregisterServer() == hr::Ok, "unregister");
    library.reset();
    freeUnusedLibraries();
    check(!loadedServerLibraries().contains(path), "unloaded");
    return failures;
}
