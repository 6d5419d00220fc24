// Nodes, leaves and property values of the outside classification, read and written through the
// test library (testsupport/catalogue/classifier) by the engine's outside-storage handlers; the
// catalogue database keeps only the keys and the catalogue's own links.
#include "Client/base/PluginLoader.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/PersistenceAdapters.h"
#include "Client/model/classification/ClassificationEngine.h"
#include "platform/objectsystem/core/ExternalStorage.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/classifier/ClassifierFixture.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// The keys the library knows, stored as the catalogue's rows of the elements.
const std::pair<const char*, QStringList> kStored[] = {
    {"ClassificationNode", {"R011", "R012"}},
    {"ClassificationLeaf", {"R0110", "R0111"}},
    {"ExternalPropDefCategory", {"R01C1"}},
    {"ExternalPropDef", {"R01P0", "R01P1", "R01P3", "R01P7"}},
    {"ExternalProp", {"R01V0", "R01V1", "R01V3", "R01V7"}},
    {"ExternalEnum", {"R01E1", "R01E2"}},
};

// Each test runs once per database engine on a catalogue whose element rows hold only keys. SetUp
// stores those rows, reopens the catalogue, wires the outside storage and activates a routine of
// the test library; from then on, members such as names and values are fetched from the library
// when read.
class OutsideStorage : public ::testing::TestWithParam<Catalogue::Engine> {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once with catalogue and library still null. TearDown runs all
        // the same, which is why it tests both.
        if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        catalogue = std::make_unique<Catalogue>(GetParam());
        // The rows first, while nothing outside is wired.
        for (const auto& [cls, keys] : kStored)
            for (const QString& key : keys)
                catalogue->space()
                    .create(QString::fromLatin1(cls))
                    ->setString(TClassificationElement::M_extKey, key);
        // Reopening drops the objects just created, so the tests read elements from their rows and
        // the library. It has to come before the dispatcher is fetched, since that pointer belongs
        // to the reopened catalogue.
        catalogue->save();
        catalogue->reopen();

        // The adapters go into the storage, and storage and engine into the dispatcher, before the
        // classification handlers are set up; only then is the storage handed to the persistence.
        RegisterBusinessClassesPersistenceAdapters(storage);
        dispatcher = catalogue->userConfig()->GetClassificationDispatcher();
        dispatcher->bephed = &storage;
        dispatcher->engine = std::make_shared<TClassificationEngine>(dispatcher);
        SetupClassificationPersistence(dispatcher);
        catalogue->persistence().setExternalStorage(&storage);
        library = dispatcher->EnsureLibrary(QStringLiteral("libtest.so"));
        ASSERT_TRUE(library->Open());
        library->Refresh();
        ASSERT_EQ(library->GetRoutines().Count(), 1);
        // Opening is not enough: keys are read from the library only while one of its routines is
        // active.
        library->GetRoutines()[0]->SetActive(true);
        ASSERT_TRUE(library->GetActive());
    }
    // Members are destroyed in reverse order, so storage goes before catalogue. Without the reset
    // the persistence would hold a pointer to a destroyed storage while the catalogue shuts down.
    void TearDown() override {
        if (library)
            library->Close();
        if (catalogue)
            catalogue->persistence().setExternalStorage(nullptr);
    }

    // Searches the extent of T's class for the full key with the routine code and returns null if
    // no element has it. The cast is sound because the extent is chosen by T::ClassName.
    template <class T> T* byKey(const QString& key) {
        const osys::ClassInfo* cls = catalogue->model().findClass(QString::fromUtf8(T::ClassName));
        for (osys::Object* o : catalogue->space().extent(cls))
            if (o->getString(TClassificationElement::M_extKey) == key)
                return static_cast<T*>(o);
        return nullptr;
    }

    std::unique_ptr<Catalogue> catalogue;
    osys::ExternalStorage storage;
    TClassificationDispatcher* dispatcher = nullptr;
    TClassificationLibrary* library = nullptr;
};

TEST_P(OutsideStorage, TheTreeLoadsThroughTheLibrary) {
    // SetUp sets no path itself, so this checks the folder the dispatcher has by default or from
    // the wiring.
    EXPECT_EQ(dispatcher->GetPath(), PluginFolder(QStringLiteral("Legacy_data")));
    EXPECT_TRUE(dispatcher->GetEnabled());
    // "R011" is routine R01 and library key 1, not a routine R011.
    auto* root = byKey<TClassificationNode>(QStringLiteral("R011"));
    auto* sub = byKey<TClassificationNode>(QStringLiteral("R012"));
    ASSERT_TRUE(root && sub);
    EXPECT_EQ(root->GetName(), "Group");
    EXPECT_EQ(root->GetPartOfG(), nullptr);
    EXPECT_EQ(sub->GetPartOfG(), root);
    ASSERT_EQ(root->GetPartsG().Count(), 1);
    EXPECT_EQ(root->GetPartsG()[0], sub);
    ASSERT_EQ(sub->GetPartsM().Count(), 2);
    TClassificationLeaf* leaf = sub->GetPartsM()[0];
    EXPECT_EQ(leaf->GetExtKey(), "R0110");
    EXPECT_EQ(leaf->GetCode(), "L10");
    EXPECT_EQ(leaf->GetDesignation(), "Leaf 10");
    EXPECT_EQ(leaf->GetExtClassID(), "MATERIAL");
    EXPECT_EQ(leaf->GetPartOfM(), sub);
    // Built from the library key: "R0110" without its routine code is "10", and with the prefix
    // "EK_10".
    EXPECT_EQ(leaf->GetObjectID(), "EK_10");
    EXPECT_EQ(leaf->GetExternalProp().Count(), 4);

    // A type 0 value is a number in text form: a decimal comma and an exponent are understood, so
    // 1.5 times 1000 displays as 1500. GetValue still returns the text as the library gave it.
    struct Case {
        const char* key;
        int propType;
        const char* value;
        const char* display;
    } cases[] = {{"R01V0", 0, "1,5Е3", "1500"},
                 {"R01V1", 1, "ABC", "ABC"},
                 {"R01V3", 3, "1", "Да"},
                 {"R01V7", 2, "free text", "free text"}}; // propType 7 is read as text
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto* prop = byKey<TExternalProp>(QString::fromLatin1(c.key));
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->GetValue(), QString::fromUtf8(c.value));
        EXPECT_EQ(prop->GetPropType(), c.propType);
        EXPECT_EQ(prop->GetDisplay(), QString::fromUtf8(c.display));
        EXPECT_EQ(prop->GetClassificationLeaf(), leaf);
    }
    EXPECT_EQ(byKey<TExternalProp>(QStringLiteral("R01V0"))->GetNumberOriginal(), 1500.0);

    auto* grade = byKey<TExternalPropDef>(QStringLiteral("R01P1"));
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(grade->GetName(), "Grade");
    EXPECT_EQ(grade->GetCode(), "GRD");
    EXPECT_TRUE(grade->GetValidateable()); // options 2
    EXPECT_FALSE(grade->GetUpdateable());
    EXPECT_EQ(grade->GetCategory(), byKey<TExternalPropDefCategory>(QStringLiteral("R01C1")));
    EXPECT_EQ(grade->GetItemByValue(QStringLiteral("abc")), byKey<TExternalEnum>(QStringLiteral("R01E1")));
    // A value that is not listed gives null; no enumeration item is made for it.
    EXPECT_EQ(grade->GetItemByValue(QStringLiteral("none")), nullptr);
    EXPECT_EQ(byKey<TExternalPropDefCategory>(QStringLiteral("R01C1"))->GetName(), "Main");
}

TEST_P(OutsideStorage, ChangesAreWrittenThroughTheLibrary) {
    auto* sub = byKey<TClassificationNode>(QStringLiteral("R012"));
    auto* length = byKey<TExternalProp>(QStringLiteral("R01V0"));
    ASSERT_TRUE(sub && length);
    // SetNumberOriginal below is meant for a number property, so the type is settled first.
    ASSERT_EQ(length->GetPropType(), 0);
    testsupport::resetClassifierCalls(library);
    sub->SetName(QStringLiteral("Renamed"));
    length->SetNumberOriginal(2.5);
    catalogue->save();
    // Looked at only after the save, and with contains, because the order of the calls and the
    // presence of others are left open.
    const QStringList calls = testsupport::classifierCalls(library);
    // The library receives its own keys: 2 for R012 and V0 for R01V0. The number goes out as text
    // with a decimal point.
    EXPECT_TRUE(calls.contains("SetValue ClassificationNode 2 Renamed")) << calls.join('\n').toStdString();
    EXPECT_TRUE(calls.contains("SetValue ExternalProp V0 2.5")) << calls.join('\n').toStdString();
    // The changed property belongs to leaf R0110, and the library is asked again for that leaf's
    // designation and class, which may depend on the value.
    EXPECT_TRUE(calls.contains("GetDesignationAndClassID 10")) << calls.join('\n').toStdString();

    // Of the elements only their keys and the catalogue's links are rows of the database.
    QSqlDatabase db = catalogue->connect();
    for (const char* table : {"CLASSIFICATIONNODE", "CLASSIFICATIONLEAF", "EXTERNALPROP", "EXTERNALPROPDEF",
                              "EXTERNALPROPDEFCATEGORY", "EXTERNALENUM"}) {
        SCOPED_TRACE(table);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table))));
        QStringList columns;
        // SELECT * brings in each column of the table, so a member stored by mistake would show up
        // here. Columns starting with BOLD_ are left out, and names are upper-cased so the
        // comparison does not depend on how the engine reports them.
        for (int i = 0; i < q.record().count(); ++i)
            if (!q.record().fieldName(i).toUpper().startsWith("BOLD_"))
                columns << q.record().fieldName(i).toUpper();
        // These two are the catalogue's own links. Not each table has them, and removeAll does
        // nothing where they are missing.
        columns.removeAll("PROTOTYPE");
        columns.removeAll("MEASUREMENTUNIT");
        EXPECT_EQ(columns, QStringList{"EXTKEY"});
    }
}

// A reload reads the tree's members from the library again; a node with unsaved changes refuses it.
TEST_P(OutsideStorage, AReloadReadsTheTreeAgain) {
    auto* root = byKey<TClassificationNode>(QStringLiteral("R011"));
    ASSERT_NE(root, nullptr);
    // Reading the name first puts the old value in memory; otherwise the later check could pass on
    // a first read without any reload.
    EXPECT_EQ(root->GetName(), "Group");
    // Goes straight to the library with its own key 1, past the objects, so root cannot know of
    // the change until the reload.
    library->entryPoints.dllSetValue("ClassificationNode", "1", "Outside");
    ReloadClassificationTree(catalogue->space());
    EXPECT_EQ(root->GetName(), "Outside");
    // Left unsaved on purpose: the reload has to throw before it overwrites anything, and "Mine"
    // must survive.
    root->SetName(QStringLiteral("Mine"));
    EXPECT_THROW(ReloadClassificationTree(catalogue->space()), osys::Error);
    EXPECT_EQ(root->GetName(), "Mine");
}

// Key lists and existence come from the active library; with no routine active, from nowhere.
TEST_P(OutsideStorage, KeysOnlyWhileARoutineIsActive) {
    osys::persist::Persistence& store = catalogue->persistence();
    const osys::ClassInfo* node = catalogue->model().findClass(QStringLiteral("ClassificationNode"));
    EXPECT_EQ(store.externalKeys(node), (QStringList{"R011", "R012"}));
    EXPECT_TRUE(store.externalKeyExists(node, QStringLiteral("R011")));
    EXPECT_FALSE(store.externalKeyExists(node, QStringLiteral("R019")));
    EXPECT_EQ(store.internalKeys(node).size(), 0); // no key asked for
    // This also unloads the library, while the storage handlers stay wired. They have to answer
    // with no keys and must not call into it.
    library->GetRoutines()[0]->SetActive(false);
    EXPECT_TRUE(store.externalKeys(node).isEmpty());
    EXPECT_FALSE(store.externalKeyExists(node, QStringLiteral("R011")));
}

// The suite runs on SQLite everywhere and on Firebird where a server is available. The name
// function replaces gtest's default numbering, so results and filters show the engine.
INSTANTIATE_TEST_SUITE_P(Engines, OutsideStorage,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });

} // namespace
