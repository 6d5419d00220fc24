// The classification engine over the test libraries of testsupport/catalogue/classifier: the plug-in
// path rules, loading and activation, routines and filters, keys, commands and leaf class changes.
#include "Client/model/classification/ClassificationEngine.h"
#include "Client/base/DialogService.h"
#include "Client/base/PluginLoader.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/classifier/ClassifierFixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Drives the classification dispatcher, its libraries, routines and filters, and the engine
// against small test plug-ins in one folder. A library is ensured by file name, opened, refreshed
// to read its routines, and then one routine is activated; the exports can be called only while
// the library is loaded. The engine belongs to the dispatcher but is also reached through the
// static Instance(), so it is state shared by whatever runs while that dispatcher lives. Tests see
// what reached a plug-in through its recorded calls, and change its behaviour through exports
// whose names begin with Fixture.
QString legacyFolder() {
    return PluginFolder(QStringLiteral("Legacy_data"));
}

class Classification : public ::testing::Test {
protected:
    // The engine must be in place before a test activates anything, and the path before a test
    // opens a library, since files are looked up by bare name in that folder. Nothing is loaded
    // here.
    Classification() {
        dispatcher = catalogue.userConfig()->GetClassificationDispatcher();
        dispatcher->engine = std::make_shared<TClassificationEngine>(dispatcher);
        dispatcher->SetPath(legacyFolder());
    }
    // Runs before the members are destroyed, so the dispatcher and its libraries still exist.
    // Close is called on each library, including those that were not opened or are closed already.
    ~Classification() override {
        for (TClassificationLibrary* library : dispatcher->GetLibraries())
            library->Close();
    }
    // Returns the first routine the library reports, still inactive, or null when it does not open
    // or reports none. Opening one library closes the one loaded before, so after two calls only
    // the second file is loaded, though both routine objects remain usable.
    TClassificationRoutine* routineOf(const QString& file) {
        TClassificationLibrary* library = dispatcher->EnsureLibrary(file);
        if (!library->Open())
            return nullptr;
        library->Refresh();
        return library->GetRoutines().Count() ? library->GetRoutines()[0] : nullptr;
    }

    // Owns the objects; dispatcher is only a pointer into it and must not be used once the
    // catalogue is gone.
    Catalogue catalogue;
    TClassificationDispatcher* dispatcher = nullptr;
};

TEST(PluginLoader, OnlyBareNamesInsideTheFolderIgnoringCase) {
    // Matching ignores case but yields the name as it is on disk: "LIBTEST.SO" gives libtest.so.
    // "../Legacy_data/libtest.so" leads back into the right folder and is still refused, so it is
    // the path part in the name that counts, not where the path ends.
    struct Case {
        const char* name;
        const char* found; // file name found, "" for refused or missing
    } cases[] = {
        {"libtest.so", "libtest.so"},
        {"LIBTEST.SO", "libtest.so"},
        {"LibTest2.So", "libtest2.so"},
        {"../x.so", ""},
        {"/tmp/x.so", ""},
        {"sub/x.so", ""},
        {"sub\\x.so", ""},
        {"..", ""},
        {"", ""},
        {"../Legacy_data/libtest.so", ""},
        {"missing.so", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ResolvePluginFile(legacyFolder(), QString::fromUtf8(c.name));
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.found));
        QString error;
        // Given the same folder and name, loading has to agree with resolving: a handle and no
        // error for a found file, zero and an error text for the rest.
        const int handle = LoadPlugin(legacyFolder(), QString::fromUtf8(c.name), &error);
        EXPECT_EQ(handle != 0, *c.found != 0);
        EXPECT_EQ(error.isEmpty(), *c.found != 0) << error.toStdString();
        if (handle) {
            EXPECT_NE(PluginSymbol(handle, "GetLibraryInfo"), nullptr);
            EXPECT_EQ(PluginSymbol(handle, "NoSuchExport"), nullptr);
            // The handle is a number, not an address, so using it after unloading is defined: it
            // counts as not loaded and its symbols come back null.
            UnloadPlugin(handle);
            EXPECT_FALSE(IsPluginLoaded(handle));
            EXPECT_EQ(PluginSymbol(handle, "GetLibraryInfo"), nullptr);
        }
    }
}

// What is refused loads nothing and leaves the library as it was; what loads is opened.
TEST_F(Classification, OpenLoadsOnlyAGoodLibraryByBareName) {
    // The one flag settles the result of Open, the active state, the handle and the entry points
    // together, so a failed Open may not leave a half-loaded library.
    struct Case {
        const char* file;
        bool opens;
    } cases[] = {{"libtest.so", true},    {"LIBTEST.SO", true}, {"../x.so", false},
                 {"/tmp/x.so", false},    {"sub/x.so", false},  {"libnoexport.so", false},
                 {"libnoopen.so", false}, {"missing.so", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Ensuring makes the library object even for a name that will be refused; the name is
        // judged on Open.
        TClassificationLibrary* library = dispatcher->EnsureLibrary(QString::fromUtf8(c.file));
        EXPECT_EQ(library->Open(), c.opens);
        EXPECT_EQ(library->GetActive(), c.opens);
        EXPECT_EQ(library->GetDllHandle() != 0, c.opens);
        EXPECT_EQ(library->entryPoints.dllReadObject != nullptr, c.opens);
        if (c.opens) {
            // The two spaces before 0 enclose an empty parameter; a filter command fills that
            // place, as in "ExecuteCommand SetFilterOn F2 0".
            EXPECT_EQ(testsupport::classifierCalls(library), QStringList{"ExecuteCommand Open  0"});
            EXPECT_TRUE(library->Open()); // loaded already: nothing more
            EXPECT_EQ(testsupport::classifierCalls(library).size(), 1);
            library->Close();
            EXPECT_EQ(library->GetDllHandle(), 0);
        }
        // Open does not read routines, so the list stays empty even for a good library until
        // Refresh.
        EXPECT_EQ(library->GetRoutines().Count(), 0);
    }
}

TEST_F(Classification, RefreshReadsRoutinesAndFilters) {
    TClassificationRoutine* routine = routineOf(QStringLiteral("libtest.so"));
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(routine->GetCode(), "R01");
    EXPECT_EQ(routine->GetName(), "Routine R01");
    EXPECT_EQ(routine->GetAbility(), 96);
    ASSERT_EQ(routine->GetFilters().Count(), 2);
    EXPECT_EQ(routine->GetFilters()[0]->GetCode(), "F1");
    EXPECT_EQ(routine->GetFilters()[1]->GetName(), "Filter F2");
    EXPECT_FALSE(routine->GetFilters()[0]->GetActive());

    // Again: the same objects, nothing new.
    TClassificationLibrary* library = routine->GetClassificationLibrary();
    // Refresh finds existing routines and filters by their code and updates them, so pointers held
    // from an earlier Refresh stay valid.
    library->Refresh();
    EXPECT_EQ(library->GetRoutines().Count(), 1);
    EXPECT_EQ(routine->GetFilters().Count(), 2);
    EXPECT_EQ(library->EnsureRoutine(QStringLiteral("R01")), routine);
    // Ensuring a code the library did not report still makes a routine, named "[unknown]"; the
    // quote in the code is plain data.
    TClassificationRoutine* other = library->EnsureRoutine(QStringLiteral("X'1"));
    EXPECT_NE(other, routine);
    EXPECT_EQ(other->GetName(), "[unknown]");
    EXPECT_EQ(routine->EnsureFilter(QStringLiteral("F1")), routine->GetFilters()[0]);
    EXPECT_EQ(routine->EnsureFilter(QStringLiteral("F'3"))->GetName(), "[unknown]");
}

// Fields filled to the brim without their terminating zero are read up to their size.
TEST_F(Classification, FullOutputFieldsAreReadUpToTheirSize) {
    TClassificationLibrary* library = dispatcher->EnsureLibrary(QStringLiteral("libtest.so"));
    ASSERT_TRUE(library->Open());
    // The export is fetched from the loaded library, so the library must be open, and the function
    // type given here must match the plug-in's own signature because nothing checks it.
    auto full = testsupport::classifierExport<void (*)(int)>(library, "FixtureFullFields");
    ASSERT_NE(full, nullptr);
    // Switched on for this one Refresh and off again right after, so that later reads from the
    // library are ordinary.
    full(1);
    library->Refresh();
    full(0);
    ASSERT_EQ(library->GetRoutines().Count(), 1);
    TClassificationRoutine* routine = library->GetRoutines()[0];
    EXPECT_EQ(routine->GetCode(), "R01");
    // The expected lengths are the sizes of the fields: 256 characters for a name and 21 for a
    // filter code. One character more would mean reading past the field.
    EXPECT_EQ(routine->GetName(), QString(256, QLatin1Char('N')));
    ASSERT_EQ(routine->GetFilters().Count(), 1); // both filters report the same full code
    EXPECT_EQ(routine->GetFilters()[0]->GetCode(), QString(21, QLatin1Char('C')));
    EXPECT_EQ(routine->GetFilters()[0]->GetName(), QString(256, QLatin1Char('M')));
}

TEST_F(Classification, RightsFollowTheAbility) {
    // Seen as bits, 96 is 64 + 32. Taking 32 away removes the right to delete nodes and leaves the
    // right to delete leaves, so 64 carries the leaf right and 32 the node right; neither grants
    // the five other rights.
    struct Case {
        int ability;
        bool deleteLeaf, deleteNode, other;
    } cases[] = {{96, true, true, false}, {64, true, false, false}};
    // The library is not opened here: the rights are worked out from the stored ability alone.
    TClassificationRoutine* routine = dispatcher->EnsureLibrary(QStringLiteral("x.so"))->EnsureRoutine("R01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ability);
        routine->SetAbility(c.ability);
        EXPECT_EQ(routine->GetCanDeleteClassificationLeaf(), c.deleteLeaf);
        EXPECT_EQ(routine->GetCanDeleteClassificationNode(), c.deleteNode);
        for (bool right :
             {routine->GetCanCreateClassificationNode(), routine->GetCanCreateClassificationLeaf(),
              routine->GetCanUpdateClassificationNode(), routine->GetCanUpdateClassificationLeaf(),
              routine->GetCanUpdateExternalProp()})
            EXPECT_EQ(right, c.other);
    }
}

// Activating a routine closes every library first; at most one is loaded, one routine active.
TEST_F(Classification, ActivationIsExclusive) {
    TClassificationRoutine* a = routineOf(QStringLiteral("libtest.so"));
    TClassificationRoutine* b = routineOf(QStringLiteral("libtest2.so"));
    ASSERT_TRUE(a && b);
    TClassificationLibrary* libA = a->GetClassificationLibrary();
    TClassificationLibrary* libB = b->GetClassificationLibrary();
    EXPECT_FALSE(libA->GetActive()); // loading B closed A

    // b's library is still loaded from routineOf, yet b becomes active only through this call;
    // loading alone activates no routine.
    b->SetActive(true);
    EXPECT_TRUE(b->GetActive());
    EXPECT_FALSE(a->GetActive());
    EXPECT_EQ(TClassificationEngine::Instance()->ActiveLibrary(), libB);

    a->SetActive(true);
    EXPECT_TRUE(a->GetActive());
    EXPECT_FALSE(b->GetActive());
    // Activating a had to unload B, and with it B lost its active routine; the objects a and b
    // themselves survive.
    EXPECT_EQ(libB->GetDllHandle(), 0);
    EXPECT_EQ(libB->GetActiveRoutine(), nullptr);
    EXPECT_EQ(libA->GetActiveRoutine(), a);
    EXPECT_EQ(dispatcher->GetActiveRoutine(), a);
    // The key is the active routine's code followed by the library's own key: "R01" + "17". With
    // no active routine there is no prefix, and the result is empty, as checked below.
    EXPECT_EQ(TClassificationEngine::Instance()->QualifiedKey(QStringLiteral("17")), "R0117");

    // Deactivating a routine also unloads its library, so commands sent afterwards have no target
    // and return false.
    a->SetActive(false);
    EXPECT_FALSE(a->GetActive());
    EXPECT_EQ(libA->GetDllHandle(), 0);
    EXPECT_EQ(dispatcher->GetActiveRoutine(), nullptr);
    EXPECT_EQ(TClassificationEngine::Instance()->QualifiedKey(QStringLiteral("17")), "");
    EXPECT_FALSE(ExecuteLibraryCommand(QStringLiteral("Open"), {}, 0));
}

// A routine whose library cannot open stays inactive.
TEST_F(Classification, ActivatingARoutineOfABadLibraryLeavesItInactive) {
    // The routine is made by code without opening the library, so the first attempt to load it
    // happens inside SetActive. The failure shows in GetActive, not as an exception.
    TClassificationRoutine* routine =
        dispatcher->EnsureLibrary(QStringLiteral("libnoopen.so"))->EnsureRoutine("R04");
    routine->SetActive(true);
    EXPECT_FALSE(routine->GetActive());
    EXPECT_EQ(dispatcher->GetActiveRoutine(), nullptr);
}

TEST_F(Classification, CommandsFiltersValidationAndCreation) {
    TClassificationRoutine* routine = routineOf(QStringLiteral("libtest.so"));
    ASSERT_NE(routine, nullptr);
    // A recognisable text, to show that a validation which passes without asking a library leaves
    // the caller's message alone.
    QString message = QStringLiteral("untouched");
    // Nothing active yet: validation passes, creation is refused, no call reaches the library.
    EXPECT_TRUE(dispatcher->ValidateValue("ExternalProp", "R01V0", "bad", message));
    EXPECT_EQ(message, "untouched");
    EXPECT_FALSE(dispatcher->CanCreateObject("ClassificationNode", ""));

    routine->SetActive(true);
    TClassificationLibrary* library = routine->GetClassificationLibrary();
    // Opening and activation may already have recorded calls; without the reset the exact list
    // compared below would not match.
    testsupport::resetClassifierCalls(library);
    routine->GetFilters()[1]->SetActive(true);
    // The state of both filters is sent, not only the one just changed: F1 is switched off
    // explicitly, then F2 on.
    dispatcher->ApplyFilters();
    // The library gets its own key, so "R01V0" arrives as "V0". On refusal it supplies the text
    // that ends up in message.
    EXPECT_FALSE(dispatcher->ValidateValue("ExternalProp", "R01V0", "bad", message));
    EXPECT_EQ(message, "Bad value");
    EXPECT_TRUE(dispatcher->ValidateValue("ExternalProp", "R01V0", "good", message));
    EXPECT_TRUE(dispatcher->CanCreateObject("ClassificationNode", "R01"));
    // "R012" is passed on as "2". In the call before it, "R01" has nothing after the routine code,
    // so that recorded line ends with a space.
    EXPECT_FALSE(dispatcher->CanCreateObject("ClassificationLeaf", "R012"));
    EXPECT_EQ(testsupport::classifierCalls(library),
              (QStringList{"ExecuteCommand SetFilterOff F1 0", "ExecuteCommand SetFilterOn F2 0",
                           "Validate (nil) V0 bad", "Validate (nil) V0 good",
                           "CanCreateObject ClassificationNode ", "CanCreateObject ClassificationLeaf 2"}));

    // Without the optional exports: everything validates.
    TClassificationRoutine* second = routineOf(QStringLiteral("libtest2.so"));
    ASSERT_NE(second, nullptr);
    // Activating this routine unloads the first library, so the call recorder and entry points of
    // that one are no longer available.
    second->SetActive(true);
    EXPECT_TRUE(dispatcher->ValidateValue("ExternalProp", "R02V0", "bad", message));
}

TEST(ClassificationKeys, QualifiedLibraryAndExportKeys) {
    // The reverse of QualifiedKey: the three characters of the routine code are dropped. The rest
    // is cut to 255, so 300 characters after the code come back as 255.
    EXPECT_EQ(TClassificationEngine::LibraryKey("R0117"), "17");
    EXPECT_EQ(TClassificationEngine::LibraryKey("R01"), "");
    EXPECT_EQ(TClassificationEngine::LibraryKey("R01" + QString(300, 'k')).size(), 255);
    EXPECT_EQ(ExternalKeyName("123"), "EK_123");
}

// The keys come from the library: they are bound, never part of the statement.
TEST(ClassificationKeys, KeyConditionBindsTheKeys) {
    // One placeholder is written per key. An empty list gives a condition that is false for each
    // row, because "IN ()" is not valid in standard SQL.
    struct Case {
        QStringList keys;
        const char* condition;
    } cases[] = {{{"R011"}, "EXTKEY IN (?)"}, {{"R011", "R01'2"}, "EXTKEY IN (?, ?)"}, {{}, "1=0"}};
    for (const Case& c : cases) {
        QVariantList binds;
        EXPECT_EQ(TClassificationEngine::KeyCondition(c.keys, binds), c.condition);
        EXPECT_EQ(binds.size(), c.keys.size());
    }
    // A key holding a single quote finds its row.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "keys");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE T (BOLD_ID INTEGER, EXTKEY VARCHAR(80))"));
    // The doubled quote is SQL escaping, so the stored key is R01'2 with one quote.
    ASSERT_TRUE(q.exec("INSERT INTO T VALUES (1, 'R01''2'), (2, 'R013')"));
    QVariantList binds;
    ASSERT_TRUE(q.prepare("SELECT BOLD_ID FROM T WHERE " +
                          TClassificationEngine::KeyCondition({"R01'2", "R01x"}, binds)));
    // Values are bound by position and so must be added in the order KeyCondition listed them.
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ASSERT_TRUE(q.exec());
    // Only row 1 matches: R01x is not in the table, and R013 was not asked for.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_FALSE(q.next());
    // The query still refers to the connection, so it is replaced by an empty one before the
    // database is closed.
    q = QSqlQuery();
    db.close();
}

namespace {
// Outlives a test like any global, so clear it before installing keepTrace.
QStringList traced;
void keepTrace(QtMsgType, const QMessageLogContext&, const QString& text) {
    traced << text;
}
} // namespace

// A library that raises while it is closed for another's activation is traced; the activation goes on.
TEST_F(Classification, AFailingCloseDuringActivationIsTraced) {
    TClassificationRoutine* a = routineOf(QStringLiteral("libtest.so"));
    TClassificationRoutine* b = routineOf(QStringLiteral("libtest2.so"));
    ASSERT_TRUE(a && b);
    // Opening libtest2.so in routineOf closed libtest.so, so this activation loads it again; the
    // export below can be fetched only after that.
    a->SetActive(true);
    TClassificationLibrary* libA = a->GetClassificationLibrary();
    auto throwOnClose = testsupport::classifierExport<void (*)(int)>(libA, "FixtureThrowOnClose");
    ASSERT_NE(throwOnClose, nullptr);
    throwOnClose(1);
    // Clearing and installing just around the activation means the single message expected below
    // comes from closing A.
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    b->SetActive(true);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(b->GetActive());
    EXPECT_FALSE(a->GetActive());
    // The library is unloaded although its close raised; otherwise two libraries would stay loaded
    // together.
    EXPECT_EQ(libA->GetDllHandle(), 0);
    ASSERT_EQ(traced.size(), 1);
    EXPECT_TRUE(traced[0].contains("libtest.so") && traced[0].contains("close failed"))
        << traced[0].toStdString();
}

// A leaf whose outside class changed keeps, moves or drops its catalogue link.
TEST_F(Classification, LeafClassChanges) {
    // Adding the sortament makes the link object between the two, and the instance is attached to
    // that link. This chain is how ValidateClassID gets from an instance to its material.
    auto* material = catalogue.make<TMaterial>();
    auto* sortament = catalogue.make<TSortament>();
    material->GetSortament().Add(sortament);
    auto* instance = catalogue.make<TSortamentEx>();
    instance->SetSortamentMaterial(material->GetSortamentMaterial()[0]);
    const QString moved = QStringLiteral("Смена типа объекта.");
    const QString removed = QStringLiteral("Смена типа объекта.\nСвязь с объектом справочника удалена.");
    // Class MATERIAL moves an instance link to the instance's material, whatever the case of the
    // text; a link that already fits is kept without a message; an unrelated class drops the link.
    // With no link before, there is nothing to drop and nothing to report.
    struct Case {
        const char* classID;
        TPropHavingObject* before;
        TPropHavingObject* after;
        QString message;
    } cases[] = {
        {"MATERIAL", instance, material, moved}, {"material", instance, material, moved},
        {"SORTAMENTEX", instance, instance, {}}, {"MATERIAL", material, material, {}},
        {"OTHER", instance, nullptr, removed},   {"", material, nullptr, removed},
        {"OTHER", nullptr, nullptr, {}},
    };
    // silent suppresses only the warning: the expected link is the same in both rounds.
    for (bool silent : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.classID) + (silent ? " silent" : ""));
            auto* leaf = catalogue.make<TClassificationLeaf>();
            leaf->SetExtClassID(QString::fromLatin1(c.classID));
            leaf->SetProtoType(c.before);
            // Made anew for each case, so Asked() holds only what this ValidateClassID call
            // showed.
            TTestDialogService dialogs;
            leaf->ValidateClassID(silent);
            EXPECT_EQ(leaf->GetProtoType(), c.after);
            if (silent || c.message.isEmpty()) {
                EXPECT_TRUE(dialogs.Asked().empty());
            } else {
                ASSERT_EQ(dialogs.Asked().size(), 1u);
                EXPECT_EQ(dialogs.Asked()[0].Text, c.message);
                EXPECT_EQ(dialogs.Asked()[0].DialogType, mtWarning);
            }
        }
    // Both predicates accept null and answer false, so callers need no check of their own.
    EXPECT_FALSE(ClassificationLeafIsOther(nullptr));
    EXPECT_FALSE(ClassificationLeafIsMaterial(nullptr));
}

// The value texts of the property types.
TEST_F(Classification, PropertyDisplay) {
    auto* def = catalogue.make<TExternalPropDef>();
    struct Case {
        int propType;
        const char* value;
        const char* display;
    } cases[] = {{3, "1", "Да"}, {3, "abc", "Да"}, {3, "0", "Нет"}, {1, "x", ""}, {2, "text", "text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The type sits on the shared definition, not on the property, so it must be set before
        // GetDisplay is read. For type 3, "0" shows as no while "1" and even "abc" show as yes.
        def->SetPropType(c.propType);
        auto* prop = catalogue.make<TExternalProp>();
        prop->SetExternalPropDef(def);
        prop->SetValue(QString::fromUtf8(c.value));
        EXPECT_EQ(prop->GetDisplay(), QString::fromUtf8(c.display));
    }
}

// A library reporting keys without end is cut off at the engine's cap, and that is traced.
TEST_F(Classification, KeysAreCapped) {
    TClassificationRoutine* routine = routineOf(QStringLiteral("libtest.so"));
    ASSERT_NE(routine, nullptr);
    routine->SetActive(true);
    TClassificationLibrary* library = routine->GetClassificationLibrary();
    auto keyCount = testsupport::classifierExport<void (*)(int)>(library, "FixtureKeyCount");
    ASSERT_NE(keyCount, nullptr);
    // Five more than the engine will take, so the list must stop at MaxKeys.
    keyCount(TClassificationEngine::MaxKeys + 5);
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    // CollectKeys does the looping and the lambda only has the library fill the record. An active
    // routine is needed because the keys come back qualified: "k0" becomes "R01k0".
    const QStringList keys = TClassificationEngine::Instance()->CollectKeys(
        [&](TClassificationKeyRec* rec) { library->entryPoints.dllGetKeyList("ClassificationNode", rec); });
    qInstallMessageHandler(previous);
    keyCount(0);
    ASSERT_EQ(keys.size(), TClassificationEngine::MaxKeys);
    EXPECT_EQ(keys.front(), "R01k0");
    // One message for the whole cut-off, not one per key left out.
    EXPECT_EQ(traced.size(), 1);
}

// The engine lives as long as its dispatcher and is the global one meanwhile.
TEST(ClassificationEngineLife, FreedWithTheDispatcher) {
    // A weak pointer watches the engine without keeping it alive; a shared one here would hold it
    // past the dispatcher and defeat the test.
    std::weak_ptr<TClassificationEngine> engine;
    {
        Catalogue catalogue;
        TClassificationDispatcher* dispatcher = catalogue.userConfig()->GetClassificationDispatcher();
        dispatcher->engine = std::make_shared<TClassificationEngine>(dispatcher);
        engine = dispatcher->engine;
        EXPECT_EQ(TClassificationEngine::Instance(), dispatcher->engine.get());
        EXPECT_EQ(TClassificationEngine::Instance()->Dispatcher(), dispatcher);
    }
    // Destroying the catalogue frees the dispatcher and with it the last owner of the engine,
    // which also has to clear the global pointer so that Instance() does not dangle.
    EXPECT_TRUE(engine.expired());
    EXPECT_EQ(TClassificationEngine::Instance(), nullptr);
}

} // namespace
