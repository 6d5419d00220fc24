/*
 * Checks how a class id or ProgID becomes an object along three routes: a factory registered in
 * the process, entries under Software\Classes of the current user, and a server library loaded
 * into the process. Expected failures mostly go through creationError, which compares the two ways
 * a code is reported. The tests share the registry, the process's class table and its table of
 * loaded libraries, so what one test registers or loads it must also remove, or the checks for
 * emptiness in a later one fail.
 */
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/InprocServer.h"
#include "platform/system/Registry.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/automation/TestProvider.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace automation;
using platform::Registry;
using platform::RegistryRoot;

namespace {

// Used by the in-process tests and by the registry tests alike. An entry left under this id would
// make the closing findRegistration(localClass) check of the refusal test fail.
constexpr QUuid localClass = uuid("{7935546A-12CE-4B2D-87B7-17C0EF0E87BD}");
// Well formed but never registered here, so a lookup gets past the parsing of the id and fails on
// the missing class.
constexpr QUuid unknownClass = uuid("{81B10351-D35B-4313-8E23-7BD3FF94073C}");

// Smallest useful dispatch object: one property without a setter, reachable by the name "Kind" and
// by the id 1, so a test can tell that creation gave it a Thing.
class Thing final : public DispatchObject<Thing, IDispatch> {
public:
    // Returns a reference to a function-local static: the table is built on the first call and
    // shared by the objects of the class.
    static const DispatchTable<Thing>& dispatchTable() {
        static const auto t = DispatchTable<Thing>().property(
            1, "Kind", 0, [](Thing&, QVariantList&) { return QVariant(QStringLiteral("thing")); });
        return t;
    }
};

// Whether the file is mapped into this process now.
bool isMapped(const QString& path) {
    // The kernel lists mapped files by their resolved paths, so a path through a symbolic link has
    // to be made canonical before the search. The file must exist, because canonicalFilePath() is
    // empty otherwise.
    QFile maps("/proc/self/maps");
    // An unreadable list counts as "not mapped". The unload test therefore also expects true
    // before the unload, which shows that the list can be read.
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(QFile::encodeName(QFileInfo(path).canonicalFilePath()));
}

// For texts that must not yield an object. Besides returning the error it checks that the out
// pointer stays null and that the returned code equals the one in ErrorInfo, so callers need to
// compare just one of them.
ErrorInfo creationError(const QString& classText) {
    void* out = nullptr;
    ErrorInfo error;
    const HResult r = createInstance(classText, IDispatch::iid, &out, &error);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(r, error.code);
    return error;
}

TEST(ClassTable, ClassesOfTheProcessByProgIdAndClassId) {
    // The factory's lambda makes a new Thing per call and hands it out as IUnknown; the interface
    // the caller wants is queried from that afterwards.
    registerClassObject(localClass, "Test.Thing",
                        makeClassFactory([] { return make<Thing>()->as<IDispatch>().query<IUnknown>(); }));
    // The second spelling shows that a ProgID is matched without regard to case; the third skips
    // the ProgID and gives the class id as text.
    for (const QString& text : {QStringLiteral("Test.Thing"), QStringLiteral("test.thing"),
                                localClass.toString(QUuid::WithBraces)}) {
        EXPECT_EQ(Dispatch(createObject(text)).get("Kind").toString(), "thing") << text.toStdString();
    }
    EXPECT_EQ(Dispatch(createObject(localClass)).get(1).toString(), "thing");
    revokeClassObject(localClass);
    // The two codes differ by how far the lookup gets. With the class revoked the ProgID no longer
    // leads to an id, while the braced text still parses as one and merely finds no class.
    EXPECT_EQ(creationError("Test.Thing").code, hr::InvalidClassString);
    EXPECT_EQ(creationError(localClass.toString(QUuid::WithBraces)).code, hr::ClassNotRegistered);
}

// What a caller's error path sees when a class is not there.
TEST(ClassTable, UnregisteredClassesFailCleanly) {
    struct Case {
        QString text;
        HResult code;
    };
    // Text that gives no class id is InvalidClassString, whether it is empty, holds path
    // separators or is a malformed id in braces. The last row parses and so ends as
    // ClassNotRegistered.
    const Case cases[] = {
        {"No.Such.Class", hr::InvalidClassString},
        {"", hr::InvalidClassString},
        {"..\\Software\\Classes", hr::InvalidClassString},
        {"CLSID/x", hr::InvalidClassString},
        {"{not-a-class-id}", hr::InvalidClassString},
        {unknownClass.toString(QUuid::WithBraces), hr::ClassNotRegistered},
    };
    for (const Case& c : cases) {
        const ErrorInfo e = creationError(c.text);
        EXPECT_EQ(e.code, c.code) << c.text.toStdString();
        // Compares the start only, since the class text may follow the system's message, as the
        // full message checked below shows.
        EXPECT_TRUE(e.message.startsWith(systemMessage(c.code))) << e.message.toStdString();
    }
    // The throwing form of creation has to carry the same code, with the requested name in its
    // text.
    try {
        createObject<IDispatch>(QStringLiteral("No.Such.Class"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::InvalidClassString);
        EXPECT_EQ(e.message(), "Недопустимая строка с указанием класса: «No.Such.Class»");
    }
}

TEST(ClassRegistration, EntriesOfAnInprocServerAndTheirRemoval) {
    // Absolute but not existing: registration accepts such a path, and the missing library shows
    // up only when an object is created.
    const QString path = QDir::temp().absoluteFilePath("nowhere/libthing.so");
    QString error;
    ASSERT_TRUE(registerInprocServer(localClass, "Test.Registered", "Вещь", path, &error))
        << error.toStdString();
    Registry& reg = Registry::root(RegistryRoot::CurrentUser);
    // QUuid::toString() gives lower-case digits, whereas the key and the CLSID value are expected
    // in upper case.
    const QString key = "Software\\Classes\\CLSID\\" + localClass.toString(QUuid::WithBraces).toUpper();
    EXPECT_EQ(reg.readString(key + "\\InprocServer", "Path"), path);
    EXPECT_EQ(reg.readString("Software\\Classes\\Test.Registered", "CLSID"),
              localClass.toString(QUuid::WithBraces).toUpper());
    // Registered in mixed case and looked up in capitals, so this covers the case-insensitive
    // match for registry entries too.
    EXPECT_EQ(classIdFromProgId("TEST.REGISTERED"), localClass);
    const auto found = findRegistration(localClass);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->progId, "Test.Registered");
    EXPECT_EQ(found->description, "Вещь");

    // a registered library that is not there is the caller's "module not found"
    const ErrorInfo e = creationError("Test.Registered");
    EXPECT_EQ(e.code, hr::ModuleNotFound);
    EXPECT_TRUE(e.message.contains(path));

    // a ProgID now naming another class is left alone
    reg.writeString("Software\\Classes\\Test.Other", "CLSID", unknownClass.toString(QUuid::WithBraces));
    // The ProgID passed here belongs to unknownClass, so its key must survive. Test.Registered
    // does name localClass and goes, although the call doesn't mention it.
    ASSERT_TRUE(unregisterClass(localClass, "Test.Other", &error)) << error.toStdString();
    EXPECT_FALSE(reg.keyExists(key));
    EXPECT_FALSE(reg.keyExists("Software\\Classes\\Test.Registered"));
    EXPECT_TRUE(reg.keyExists("Software\\Classes\\Test.Other"));
    EXPECT_EQ(creationError("Test.Registered").code, hr::InvalidClassString);
    // The unregistration left this key on purpose, so the test has to remove it itself.
    reg.deleteKey("Software\\Classes\\Test.Other");
}

TEST(ClassRegistration, RefusesWhatCouldNameAnotherKeyOrFile) {
    QString error;
    // Each call has one bad argument: a relative library path, a ProgID with a key separator, a
    // null class id, a bus name with spaces, and a program without an absolute path.
    EXPECT_FALSE(registerInprocServer(localClass, "Test.Rel", {}, "relative/lib.so", &error));
    EXPECT_FALSE(registerInprocServer(localClass, "Bad\\ProgId", {}, "/lib/x.so", &error));
    EXPECT_FALSE(registerInprocServer(QUuid(), "Test.Null", {}, "/lib/x.so", &error));
    EXPECT_FALSE(registerLocalServer(localClass, "Test.Bus", {}, "not a bus name", {"/bin/true"}, &error));
    EXPECT_FALSE(registerLocalServer(localClass, "Test.Bus", {}, "org.vornik.Test", {"true"}, &error));
    // A refusal must come before anything is written, so no partial entry for the class may be
    // found.
    EXPECT_FALSE(findRegistration(localClass));
}

TEST(InprocServer, LoadedThroughItsEntryPointsAndUnloadedWhenUnused) {
    ErrorInfo error;
    {
        // The scope ends the test's own hold on the library before the lookup, so what follows
        // depends on the registry entries that registerServer wrote.
        const auto lib = ServerLibrary::load(VD_TEST_INPROC_SERVER, &error);
        ASSERT_TRUE(lib) << error.message.toStdString();
        ASSERT_EQ(lib->registerServer(), hr::Ok);
    }
    const auto reg = findRegistration(fixtures::inprocProviderClass);
    ASSERT_TRUE(reg);
    // Both sides are made canonical because the server may have stored another spelling of the
    // same path.
    EXPECT_EQ(QFileInfo(reg->inprocPath).canonicalFilePath(),
              QFileInfo(VD_TEST_INPROC_SERVER).canonicalFilePath());

    {
        const Dispatch first(createObject(fixtures::inprocProviderProgId));
        const Dispatch second(createObject(fixtures::inprocProviderProgId));
        // Compared relative to each other, since the first number depends on how many clients the
        // library has numbered before.
        EXPECT_EQ(first.call("GetClientID").toInt() + 1, second.call("GetClientID").toInt());
        // The topic has to be set before Execute, and the response is read after it. Ids and names
        // are mixed to send both kinds of call through the loaded library.
        const Dispatch request = first.callObject(trelmo::dispid::provider::GetRequest);
        request.put(trelmo::dispid::request::Topic, "Echo");
        first.call(trelmo::dispid::provider::Execute);
        EXPECT_EQ(first.callObject("GetResponse").get(trelmo::dispid::response::Count).toInt(), 1);

        // Two objects from one library share a single entry in the table.
        EXPECT_EQ(loadedServerLibraries().size(), 1);
        const auto lib = ServerLibrary::load(VD_TEST_INPROC_SERVER);
        // first and second are still alive here, which is what keeps the library from agreeing to
        // its unload.
        EXPECT_EQ(lib->canUnloadNow(), hr::False);
    }
    // objects gone: the library may go, unless a lock holds it
    const auto classFactory = [] {
        // getClassObject hands over a reference, so adopt takes it without counting again. The
        // factory is released at the end of the calling statement; a lock set through it must
        // outlast it.
        const auto lib = ServerLibrary::load(VD_TEST_INPROC_SERVER);
        void* f = nullptr;
        EXPECT_EQ(lib->getClassObject(fixtures::inprocProviderClass, IClassFactory::iid, &f), hr::Ok);
        return Ptr<IClassFactory>::adopt(static_cast<IClassFactory*>(f));
    };
    EXPECT_EQ(ServerLibrary::load(VD_TEST_INPROC_SERVER)->canUnloadNow(), hr::Ok);
    classFactory()->lockServer(true);
    // The result is the number of libraries unloaded: 0 under the lock, 1 once it is released.
    EXPECT_EQ(freeUnusedLibraries(), 0);
    classFactory()->lockServer(false);
    // Dropping the last ServerLibrary pointer doesn't unmap the file; freeUnusedLibraries does.
    EXPECT_TRUE(isMapped(VD_TEST_INPROC_SERVER));
    EXPECT_EQ(freeUnusedLibraries(), 1);
    EXPECT_TRUE(loadedServerLibraries().isEmpty());
    EXPECT_FALSE(isMapped(VD_TEST_INPROC_SERVER));

    // loading again after the unload works, and unregistering removes the class
    {
        const auto lib = ServerLibrary::load(VD_TEST_INPROC_SERVER, &error);
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->unregisterServer(), hr::Ok);
    }
    // Also leaves the table empty for the next test, which expects that at its end.
    EXPECT_EQ(freeUnusedLibraries(), 1);
    EXPECT_EQ(creationError(fixtures::inprocProviderProgId).code, hr::InvalidClassString);
}

TEST(InprocServer, LibrariesThatAreNoServers) {
    ErrorInfo error;
    EXPECT_FALSE(ServerLibrary::load("relative.so", &error));
    EXPECT_EQ(error.code, hr::ModuleNotFound);
    EXPECT_FALSE(ServerLibrary::load("/nonexistent/lib.so", &error));
    EXPECT_EQ(error.code, hr::ModuleNotFound);
    // This file gets past loading but lacks an entry point, hence a different code from that of
    // the missing files.
    EXPECT_FALSE(ServerLibrary::load(VD_NOT_A_SERVER, &error));
    EXPECT_EQ(error.code, hr::ProcedureNotFound);
    const QString text = QDir::temp().absoluteFilePath("vd-not-a-library.so");
    QFile f(text);
    // An existing file at an absolute path whose content can't be loaded gives the same code as a
    // missing one. It is closed before the load so that the text is on disk.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    f.close();
    EXPECT_FALSE(ServerLibrary::load(text, &error));
    EXPECT_EQ(error.code, hr::ModuleNotFound);
    QFile::remove(text);
    // A failed load must leave no entry behind.
    EXPECT_TRUE(loadedServerLibraries().isEmpty());
}

} // namespace
