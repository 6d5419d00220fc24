#include "nuvrelclient/core/IndexExports.h"
#include "nuvrelclient/core/NvTypeLibrary.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "platform/automation/InprocServer.h"
#include "platform/system/Registry.h"
#include "platform/system/SpecialFolders.h"
#include "tests/nuvrelclient/core/IndexFileSupport.h"
#include "testsupport/partsserver/FixturePartsServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace automation;

namespace {

const QString libraryPath = QStringLiteral(NUVRELCLIENT_LIBRARY);

const QUuid coClasses[] = {
    nvtlb::clsid::CommonData,        nvtlb::clsid::ClassCollection, nvtlb::clsid::AdvancedFind,
    nvtlb::clsid::nvClass,           nvtlb::clsid::nvFolder,        nvtlb::clsid::nvFolderCollection,
    nvtlb::clsid::nvSystem,          nvtlb::clsid::nvAttribute,     nvtlb::clsid::nvClassInstances,
    nvtlb::clsid::DerivedAttributes, nvtlb::clsid::nvParamGrid,     nvtlb::clsid::nvUserData,
    nvtlb::clsid::nvPartCollection,  nvtlb::clsid::nvPart,          nvtlb::clsid::TrelmoProvider,
};

// The library's folder is its installation here, as an installer records it in the machine settings
// (the tests' registry is their own and starts empty).
class InstalledInTheBuildTree : public ::testing::Environment {
public:
    void SetUp() override {
        platform::RegistryKey(platform::RegistryRoot::LocalMachine, installKey)
            .writeString(QStringLiteral("path"), QFileInfo(libraryPath).absolutePath() + '/');
    }
    static inline const QString installKey = QStringLiteral("Software\\Vornik\\Nuvrel");
};
const ::testing::Environment* const installed =
    ::testing::AddGlobalTestEnvironment(new InstalledInTheBuildTree);

// The library's log in this process's data folder.
QString libraryLog() {
    QString base;
    if (!platform::getSpecialFolder(platform::SpecialFolder::RoamingAppData, QString(), base))
        return {};
    QFile log(platform::resolvePathIgnoringCase(base, QStringLiteral("Vornik\\NUVREL\\")) +
              QStringLiteral("NuvrelClient.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = log.readAll();
    // The log is written as UTF-16 with its byte-order mark.
    return bytes.startsWith("\xFF\xFE") ? QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2))
                                        : QString::fromUtf8(bytes);
}

// The names the library's dynamic symbol table defines.
QSet<QString> exportedNames() {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), libraryPath});
    EXPECT_TRUE(nm.waitForFinished(30000));
    QSet<QString> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3)
            names.insert(QString::fromLatin1(fields[2]));
    }
    return names;
}

TEST(LibraryHostTest, ExportsOnlyItsEntryPoints) {
    const QSet<QString> entryPoints{"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                    "DllUnregisterServer"};
    // The exported index functions join them when the library has them.
    const QSet<QString> indexFunctions{"CreateNVRL", "IndexateElement", "IndexateElementsList"};
    const QSet<QString> names = exportedNames();
    EXPECT_TRUE(names.contains(entryPoints));
    for (const QString& n : names)
        EXPECT_TRUE(entryPoints.contains(n) || indexFunctions.contains(n)) << n.toStdString();
}

TEST(LibraryHostTest, RegistrationCreationAndUnloading) {
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(libraryPath, &error);
    ASSERT_TRUE(library) << error.message.toStdString();
    ASSERT_EQ(library->registerServer(), hr::Ok);
    for (const QUuid& clsid : coClasses) {
        const std::optional<ClassRegistration> r = findRegistration(clsid);
        ASSERT_TRUE(r) << clsid.toString().toStdString();
        EXPECT_EQ(r->inprocPath, library->path());
        EXPECT_TRUE(r->progId.startsWith("NuvrelClient.")) << r->progId.toStdString();
        EXPECT_EQ(classIdFromProgId(r->progId), clsid);
    }
    EXPECT_EQ(findRegistration(nvtlb::clsid::CommonData)->progId, "NuvrelClient.CommonData");
    EXPECT_EQ(findRegistration(nvtlb::clsid::CommonData)->description, "CommonData Object");

    {
        Dispatch common(createObject(nvtlb::CommonDataProgId));
        EXPECT_TRUE(common.as<nvtlb::ICommonData>());
        EXPECT_EQ(library->canUnloadNow(), hr::False);
        // Without its session the object refuses, and the failure names its class.
        ErrorInfo failure;
        QVariantList args;
        EXPECT_TRUE(failed(common.ptr()->invoke(nvtlb::dispid::CommonData::RootFolder, invoke::Method, args,
                                                nullptr, &failure)));
        EXPECT_EQ(failure.source, "TCommonData");
    }
    EXPECT_EQ(library->canUnloadNow(), hr::Ok);

    ASSERT_EQ(library->unregisterServer(), hr::Ok);
    for (const QUuid& clsid : coClasses)
        EXPECT_FALSE(findRegistration(clsid)) << clsid.toString().toStdString();
    library.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(loadedServerLibraries().contains(libraryPath));
}

// The main object as a CAD host drives it: created by ProgID from the loaded library, late-bound only.
TEST(LibraryHostTest, MainObjectLateBound) {
    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(libraryPath, &error);
    ASSERT_TRUE(library) << error.message.toStdString();
    ASSERT_EQ(library->registerServer(), hr::Ok);
    EXPECT_EQ(findRegistration(nvtlb::clsid::TrelmoProvider)->description, "Nuvrel Object");
    {
        Dispatch nuvrel(createObject(nvtlb::TrelmoProviderProgId));
        QVariantList args{QString()};
        EXPECT_EQ(nuvrel.callRef("Connect", args).toInt(), 0);
        EXPECT_EQ(nuvrel.call("GetSourceID").toString(), "Nuvrel");
        EXPECT_TRUE(Dispatch(nuvrel.call("GetMethod", {"NOT A LOCATION", "M"})).isNull());
        try {
            nuvrel.call("nvUtils", {QString()});
            ADD_FAILURE() << "an empty key is refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "UnKnown Key");
        }
        EXPECT_EQ(library->canUnloadNow(), hr::False);
    }
    EXPECT_EQ(library->canUnloadNow(), hr::Ok);
    ASSERT_EQ(library->unregisterServer(), hr::Ok);
    library.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(loadedServerLibraries().contains(libraryPath));
}

// Loaded from the build tree the library finds its installation and the language files staged beside
// it, and translates through them: a catalogue folder's name read through the automation objects comes
// in the language the machine settings choose.
TEST(LibraryHostTest, TheLibraryLoadedFromTheBuildTreeTranslatesItsTexts) {
    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    platform::RegistryKey settings(platform::RegistryRoot::LocalMachine, InstalledInTheBuildTree::installKey);
    ASSERT_TRUE(settings.writeString(QStringLiteral("Language"), QStringLiteral("English")));
    ASSERT_FALSE(loadedServerLibraries().contains(libraryPath)) << "a load of this test's own";
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(libraryPath, &error);
    ASSERT_TRUE(library) << error.message.toStdString();
    ASSERT_EQ(library->registerServer(), hr::Ok);
    {
        Dispatch nuvrel(createObject(nvtlb::TrelmoProviderProgId));
        QVariantList args{QString()};
        ASSERT_EQ(nuvrel.callRef("Connect", args).toInt(), 0);
        const Dispatch common(nuvrel.call("CreateCommonDataObj"));
        EXPECT_EQ(common.callObject("FolderByID", {"F_BOLTS"}).get("DisplayName").toString(), "Bolts");
        // A text the language files do not hold stays as it is.
        EXPECT_EQ(common.callObject("FolderByID", {"F_OLD_NUTS"}).get("DisplayName").toString(),
                  "Гайки старые");
    }
    ASSERT_EQ(library->unregisterServer(), hr::Ok);
    library.reset();
    freeUnusedLibraries();
    EXPECT_TRUE(settings.deleteValue(QStringLiteral("Language")));
    const QString log = libraryLog();
    EXPECT_TRUE(log.contains("Translator: Language set to: English")) << log.toStdString();
    EXPECT_TRUE(log.contains("Install path: " + QFileInfo(libraryPath).absolutePath() + '/'));
    EXPECT_FALSE(log.contains("Can't get install dir!"));
    EXPECT_FALSE(log.contains("Language files are not found"));
}

// Where the library's image lies in this process: from the start of its first mapping to the end of its
// last, empty when it is not loaded.
struct MappedRange {
    quintptr start = 0;
    quintptr end = 0;
};

MappedRange mappedRange(const QString& path) {
    const QString file = QFileInfo(path).canonicalFilePath();
    MappedRange range;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return range;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.endsWith(QFile::encodeName(file)))
            continue;
        const QList<QByteArray> bounds = line.left(line.indexOf(' ')).split('-');
        const quintptr start = bounds.value(0).toULongLong(nullptr, 16);
        const quintptr end = bounds.value(1).toULongLong(nullptr, 16);
        range.start = range.start == 0 ? start : std::min(range.start, start);
        range.end = std::max(range.end, end);
    }
    return range;
}

// One connection of a main object to the local (fixture) server, the library loaded for it and unloaded
// afterwards; where it lay while loaded.
MappedRange connectOnce() {
    MappedRange range;
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(libraryPath, &error);
    EXPECT_TRUE(library) << error.message.toStdString();
    if (!library)
        return range;
    EXPECT_EQ(library->registerServer(), hr::Ok);
    range = mappedRange(libraryPath);
    {
        Dispatch nuvrel(createObject(nvtlb::TrelmoProviderProgId));
        QVariantList args{QString()};
        EXPECT_EQ(nuvrel.callRef("Connect", args).toInt(), 0);
    }
    EXPECT_EQ(library->unregisterServer(), hr::Ok);
    library.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(loadedServerLibraries().contains(libraryPath));
    EXPECT_EQ(mappedRange(libraryPath).end, 0u) << "the library stays mapped";
    return range;
}

// Reserves the free pages of the range (inaccessible), so nothing else is mapped there; the runs it
// reserved.
QList<QPair<quintptr, quintptr>> reserveFreePages(const MappedRange& range) {
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    QList<QPair<quintptr, quintptr>> runs; // start, end
    for (quintptr at = range.start; at < range.end; at += page) {
        void* got = mmap(reinterpret_cast<void*>(at), page, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == MAP_FAILED)
            continue; // taken by something else
        if (got != reinterpret_cast<void*>(at)) {
            munmap(got, page); // a kernel that takes the address as a hint only
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == at)
            runs.last().second = at + page;
        else
            runs.append({at, at + page});
    }
    return runs;
}

// A host may load the library again after unloading it, and the loader then often puts it at another
// address (the process mapped something meanwhile). Nothing the first load left in the process may
// point into its old image: the old place is reserved here, so the second load lands elsewhere and any
// stale pointer into the old image faults at once instead of on a busy machine only.
TEST(LibraryHostTest, ReloadedAtAnotherAddressTheLibraryConnectsAgain) {
    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    const MappedRange old = connectOnce();
    ASSERT_LT(old.start, old.end);
    const QList<QPair<quintptr, quintptr>> reserved = reserveFreePages(old);
    ASSERT_FALSE(reserved.isEmpty()) << "the old place is taken";
    const MappedRange now = connectOnce();
    EXPECT_NE(now.start, old.start);
    for (const auto& [start, end] : reserved)
        munmap(reinterpret_cast<void*>(start), end - start);
}

// A plain program without any Qt application object loads the library, drives the main object over the
// fixture server and unloads the library: run as a child process, so nothing of this process helps it.
TEST(LibraryHostTest, CadHostProgramLoadsDrivesAndUnloadsTheLibrary) {
    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    QProcess host;
    host.start(QStringLiteral(NUVREL_CADHOST), {libraryPath});
    ASSERT_TRUE(host.waitForStarted(10000));
    ASSERT_TRUE(host.waitForFinished(120000)) << "the host program hangs";
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("ok GetMethodEx")) << out.toStdString();
    EXPECT_TRUE(out.contains("ok unloaded")) << out.toStdString();

    // An exported index function in a host without an application object: the library makes one and
    // then stays loaded.
    QTemporaryDir dir;
    host.start(QStringLiteral(NUVREL_CADHOST), {"--index", libraryPath, dir.path() + "/"});
    ASSERT_TRUE(host.waitForFinished(120000)) << "the host program hangs";
    const QString indexOut = QString::fromLocal8Bit(host.readAllStandardOutput());
    EXPECT_EQ(host.exitCode(), 0) << QString::fromLocal8Bit(host.readAllStandardError()).toStdString();
    EXPECT_TRUE(indexOut.contains("ok DllCanUnloadNow refuses while its application object lives"))
        << indexOut.toStdString();
}

// The index functions as an installer calls them: looked up by name in the loaded library.
TEST(LibraryHostTest, CreateNVRLThroughTheExportedSymbol) {
    void* handle = dlopen(NUVRELCLIENT_LIBRARY, RTLD_NOW);
    ASSERT_TRUE(handle) << dlerror();
    const auto create = reinterpret_cast<decltype(&CreateNVRL)>(dlsym(handle, "CreateNVRL"));
    ASSERT_TRUE(create);

    QTemporaryDir dir;
    int code = -1;
    char* text = nullptr;
    create(QFile::encodeName(dir.path() + "/").constData(), &code, &text);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, nullptr);
    QFile index(dir.filePath("DataSets/NVIndex.mdb"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.read(15), "SQLite format 3");

    // A file where the folder must go: code 11 and a text the caller frees.
    QFile blocker(dir.filePath("blocked/DataSets"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    create(QFile::encodeName(dir.filePath("blocked")).constData(), &code, &text);
    EXPECT_EQ(code, 11);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(QString::fromUtf8(text).startsWith("Не удалось создать индексную базу данных: ")) << text;
    std::free(text);
    dlclose(handle);
}

// The walk as an installer starts it: the fixture server is the machine's local server; the library
// points its data link at the caller's folder for the run only.
TEST(LibraryHostTest, IndexateThroughTheExportedSymbols) {
    void* handle = dlopen(NUVRELCLIENT_LIBRARY, RTLD_NOW);
    ASSERT_TRUE(handle) << dlerror();
    using Indexate = void (*)(const char*, const char*, int*, char**);
    const auto element = reinterpret_cast<Indexate>(dlsym(handle, "IndexateElement"));
    const auto list = reinterpret_cast<Indexate>(dlsym(handle, "IndexateElementsList"));
    ASSERT_TRUE(element);
    ASSERT_TRUE(list);

    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    platform::Registry& machine = platform::Registry::root(platform::RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.writeString(nvserver::OptionsKey, nvserver::DataLinkValue, "old link"));
    QTemporaryDir dir;
    const QByteArray link = QFile::encodeName(dir.path());
    int code = -1;
    char* text = nullptr;
    element(link.constData(), "[IX_C_TOP]", &code, &text);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, nullptr);
    list(link.constData(), "[IX_C_FLAT][IX_C_WASHER]", &code, &text);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(machine.readString(nvserver::OptionsKey, nvserver::DataLinkValue), "old link");
    EXPECT_EQ(IndexFile(dir.filePath("DataSets/NVIndex.mdb"))
                  .rows("SELECT ClassCode FROM Classes ORDER BY ClassCode"),
              QStringList({"IX_C_FLAT", "IX_C_TOP", "IX_C_WASHER"}));

    // The settings key missing: code 8 and a UTF-8 text the caller frees.
    ASSERT_TRUE(machine.deleteKey(nvserver::OptionsKey));
    element(link.constData(), "[IX_C_TOP]", &code, &text);
    EXPECT_EQ(code, 8);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QString::fromUtf8(text),
              "Не удалось записать в реестр. Проверьте корректность установки и наличие прав записи в HKLM.");
    std::free(text);
    dlclose(handle);
}

// (Last in this file: once the library has shown its windows, thread-local converters of the main thread
// keep it mapped until the thread ends, and the reload test above needs it unmapped.)
// A CAD host's selection: SelectEx runs the window modally while "the user" (a timer of the host) finds
// the catalogue tree by its name, double-clicks a bolt and clicks the pick button, also by its name.
// The transferable properties of the installation's template then come with the picked part.
TEST(LibraryHostTest, APartPickedInTheWindowGivesItsTransferableProperties) {
    partsfixture::FixturePartsServer server;
    server.makeLocalServer();
    ErrorInfo error;
    std::shared_ptr<ServerLibrary> library = ServerLibrary::load(libraryPath, &error);
    ASSERT_TRUE(library) << error.message.toStdString();
    ASSERT_EQ(library->registerServer(), hr::Ok);
    {
        Dispatch nuvrel(createObject(nvtlb::TrelmoProviderProgId));
        QVariantList connect{QString()};
        ASSERT_EQ(nuvrel.callRef("Connect", connect).toInt(), 0);
        nuvrel.call("SetInstrumentOptions", {"Teskar", "99997", "3DSolid", "3", QString(), 0});
        EXPECT_EQ(nuvrel.call("GetExportAttrs").toString(), "") << "nothing picked yet";

        int step = 0;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("Tree"));
            auto* pick = window->findChild<QAbstractButton*>(QStringLiteral("btnPick"));
            if (++step > 1000 || !tree || !pick) {
                ADD_FAILURE() << "the window's tree or pick button is not found by name, or the pick never "
                                 "became possible";
                window->reject();
                return;
            }
            if (step == 1) {
                const QList<QTreeWidgetItem*> bolts = tree->findItems(QStringLiteral("Болт ГОСТ 7798-70"),
                                                                      Qt::MatchExactly | Qt::MatchRecursive);
                if (bolts.isEmpty())
                    return;
                tree->scrollToItem(bolts.first());
                const QPoint at = tree->visualItemRect(bolts.first()).center();
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
            } else if (pick->isEnabled()) {
                user.stop();
                QTest::mouseClick(pick, Qt::LeftButton);
            }
        });
        user.start();
        QVariantList select{0, QString(), QString(), 0};
        const Dispatch response(nuvrel.callRef("SelectEx", select));
        user.stop();
        EXPECT_EQ(select[0].toInt(), 0);
        EXPECT_TRUE(select[2].toString().startsWith("PART:C_BOLT7798["))
            << select[2].toString().toStdString();
        EXPECT_FALSE(response.isNull());
        EXPECT_EQ(nuvrel.call("GetExportAttrs").toString(),
                  QString("Масса") + QChar(1) + "Масса, кг" + QChar(7) + "0.05" + QChar(13));
    }
    ASSERT_EQ(library->unregisterServer(), hr::Ok);
    library.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(loadedServerLibraries().contains(libraryPath));
}

} // namespace
