// The catalogue fixture gives every domain test the same start on either engine: an empty catalogue,
// the business classes, the user's configuration, and a session that saves and reads back.
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include "Client/model/BusinessClassesModel.h"
#include "Client/model/DescriptionServices.h"
#include "platform/sql/SQLiteCollations.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::Catalogue;

// The parameter is the database engine, so each TEST_P of this fixture runs once for each engine
// listed in the instantiation below.
class CatalogueFixture : public ::testing::TestWithParam<Catalogue::Engine> {};

namespace {
// Returns the first object of the class T with this name, or null when there is none, so callers
// must check the result before using it. The class is looked up in the model by T's own ClassName,
// and the cast skips an object that is not a T.
template <class T> T* seedObject(osys::ObjectSpace& space, const QString& name) {
    const osys::ObjectList& all = space.extent(space.model().findClass(QString::fromUtf8(T::ClassName)));
    for (int i = 0; i < all.count(); ++i)
        if (auto* o = dynamic_cast<T*>(all.at(i)); o && o->GetName() == name)
            return o;
    return nullptr;
}

// What the seed stands for, read back from a saved catalogue: a sortament with its shape, processing,
// document proxy, defining size and typo-size rows with their values; a sortament-material pair with
// its instances; the definitions in their domains.
void ExpectSeedContent(osys::ObjectSpace& space) {
    // ASSERT in a helper returns from the helper alone; the calling test goes on and still ends as
    // failed. Each pointer is asserted before the next step follows it.
    auto* sortament = seedObject<TSortament>(space, QStringLiteral("Круг горячекатаный"));
    ASSERT_NE(sortament, nullptr);
    ASSERT_NE(sortament->GetShape(), nullptr);
    EXPECT_EQ(sortament->GetShape()->GetName(), "Круг");
    ASSERT_NE(sortament->GetProcessing(), nullptr);
    ASSERT_NE(sortament->GetGost_SORT(), nullptr);
    ASSERT_NE(sortament->GetGost_SORT()->GetGost(), nullptr);
    EXPECT_EQ(sortament->GetGost_SORT()->GetGost()->GetName(), "ГОСТ 2590-2006");
    ASSERT_EQ(sortament->GetPropDef().Count(), 1);
    EXPECT_EQ(sortament->GetPropDef()[0]->GetName(), "Диаметр");
    EXPECT_EQ(sortament->GetSortamentPropDef()[0]->GetOptions(), 1);
    EXPECT_NE(sortament->GetDesignationPattern(), nullptr) << "made by the sortament's own creation";
    // The size is looked up by the text of its value, "25", and its single value must refer to the
    // very same definition object that the sortament lists, not to another one with an equal name.
    TTypoSizeValue* size25 = sortament->GetTypoSizeValueByItemValue(QStringLiteral("25"));
    ASSERT_NE(size25, nullptr);
    ASSERT_EQ(size25->GetPropValue().Count(), 1);
    EXPECT_EQ(size25->GetPropValue()[0]->GetPropDef(), sortament->GetPropDef()[0]);
    ASSERT_EQ(sortament->GetSortamentMaterial().Count(), 1);
    TSortamentMaterial* pair = sortament->GetSortamentMaterial()[0];
    EXPECT_EQ(pair->GetMaterial()->GetName(), "Сталь 20");
    ASSERT_NE(pair->GetMaterial()->GetGost_Mat(), nullptr);
    ASSERT_EQ(pair->GetSortamentEx().Count(), 2);
    EXPECT_EQ(pair->GetHashR().toStdString(), "0000000000000000") << "the pair's own creation ran";
    // The pair has two instances, and their order is not relied on: it is enough that one of them
    // refers to the size found above.
    bool instanceOf25 = false;
    for (TSortamentEx* instance : pair->GetSortamentEx())
        instanceOf25 = instanceOf25 || instance->GetTypoSizeValue() == size25;
    EXPECT_TRUE(instanceOf25);
    TPropDefDomain* domain = sortament->GetPropDef()[0]->GetPropDefDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(domain->GetIsSortament());
    // The mass is looked up in the whole space and not through the sortament, whose list holds
    // just the diameter. Its domain is marked as common, where the diameter's is marked as a
    // sortament domain.
    auto* mass = seedObject<TPropDef>(space, QStringLiteral("Масса погонного метра"));
    ASSERT_NE(mass, nullptr);
    ASSERT_NE(mass->GetPropDefDomain(), nullptr);
    EXPECT_TRUE(mass->GetPropDefDomain()->GetIsCommon());
    // The domains are counted over the whole extent, because a duplicate would not be visible from
    // the definitions, which each point to a single domain.
    const osys::ObjectList& domains = space.extent(space.model().findClass("PropDefDomain"));
    int sortamentDomains = 0;
    for (int i = 0; i < domains.count(); ++i)
        sortamentDomains += static_cast<TPropDefDomain*>(domains.at(i))->GetIsSortament() ? 1 : 0;
    EXPECT_EQ(sortamentDomains, 1) << "a domain the catalogue has is taken, not made again";
    // Descriptions (RTF) of a material and of one of its substitutions, for the description panes.
    TMaterial* steel = pair->GetMaterial();
    // The comparison looks for a phrase in the plain text, so the RTF markup around it does not
    // matter.
    EXPECT_TRUE(GetDescriptionPlainText(steel).contains(QStringLiteral("углеродистая качественная")))
        << GetDescriptionPlainText(steel).toStdString();
    // One substitution with the expected phrase is enough; the others may have a different
    // description or none.
    bool described = false;
    for (TSubstitution* substitution : steel->GetSubstitutesSubstitution())
        described =
            described || GetDescriptionPlainText(substitution).contains(QStringLiteral("неответственных"));
    EXPECT_TRUE(described);
}
} // namespace

TEST_P(CatalogueFixture, SavesAndReadsBackThroughTheBusinessClasses) {
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    Catalogue catalogue(GetParam());
    EXPECT_TRUE(catalogue.space().codeErrors().isEmpty());
    ASSERT_NE(catalogue.userConfig(), nullptr);
    // The class is looked up once and used again after reopen(), so this test relies on the model
    // outliving the session. The objects do not get that treatment: the material is fetched anew
    // from the extent.
    const osys::ClassInfo* materials = catalogue.model().findClass("Material");
    EXPECT_EQ(catalogue.space().extent(materials).count(), 0) << "the catalogue starts empty";

    auto* steel = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    steel->SetCode(QStringLiteral("20"));
    catalogue.save();
    catalogue.reopen();
    const osys::ObjectList stored = catalogue.space().extent(materials);
    ASSERT_EQ(stored.count(), 1);
    auto* again = dynamic_cast<TMaterial*>(stored.at(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetName(), "Сталь 20");
    EXPECT_EQ(again->GetCode(), "20");
    // The test never sets a configuration on the material. It is given one when made, and the link
    // must lead to the configuration object of the reopened session, which is why userConfig() is
    // called again here.
    EXPECT_EQ(again->GetCurrentConfig(), catalogue.userConfig());
}

// The seed loads through the object system, is read back by a new session, and a second load into
// another database gives the same content.
TEST_P(CatalogueFixture, SeedLoadsAndASecondLoadGivesTheSameDigest) {
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QString digests[2];
    for (QString& digest : digests) {
        // The catalogue lives for one pass of the loop, so the second load starts from a new,
        // empty database and cannot profit from the first.
        Catalogue catalogue(GetParam());
        const auto made = testsupport::LoadCatalogueSeed(catalogue.space(), testsupport::CatalogueSeedFile());
        // The load returns what it made by the keys of the seed file, so a caller can reach an
        // object without searching for its name.
        ASSERT_TRUE(made.contains(QStringLiteral("steels")));
        catalogue.save();
        // Reopening before the checks makes them read what was stored; without it, objects still
        // in memory could hide a link that was never saved.
        catalogue.reopen();
        const osys::ObjectList groups =
            catalogue.space().extent(catalogue.model().findClass("MaterialGroup"));
        // Two groups are the least that a nested pair needs: "Стали" and its parent "Металлы".
        ASSERT_GE(groups.count(), 2);
        bool nested = false;
        for (int i = 0; i < groups.count(); ++i) {
            auto* group = dynamic_cast<TMaterialGroup*>(groups.at(i));
            ASSERT_NE(group, nullptr);
            if (group->GetName() == QStringLiteral("Стали"))
                nested = group->GetPartOf() && group->GetPartOf()->GetName() == QStringLiteral("Металлы");
        }
        EXPECT_TRUE(nested) << "the link of the seed is stored";
        ExpectSeedContent(catalogue.space());
        digest = testsupport::databaseDigest(catalogue.connect());
    }
    // Two empty digests would be equal as well, so the comparison means something only after this
    // check.
    EXPECT_FALSE(digests[0].isEmpty());
    EXPECT_EQ(digests[0].toStdString(), digests[1].toStdString());
}

// The instantiation also covers the TEST_P that follows it, since GoogleTest combines tests and
// parameters when the program starts and not in source order.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogueFixture,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             // The returned text becomes the end of the test's name and can be
                             // used in a filter. GoogleTest accepts only letters, digits and
                             // underscores here, and the names must differ.
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });

// The seed on a new catalogue at the current structure, as the demo catalogue is made: it loads,
// reads back, and a second catalogue made the same way has the same digest.
TEST_P(CatalogueFixture, SeededCatalogueAtTheCurrentStructure) {
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QTemporaryDir dir;
    QString digests[2];
    for (int n = 0; n < 2; ++n) {
        // Each pass needs a connection name of its own, because Qt keeps connections in one table
        // for the whole program.
        const QString name = QStringLiteral("seeded_%1").arg(n);
        // Stays empty for SQLite, whose file lies in the temporary folder and goes with it; the
        // clean-up at the end of the pass depends on this.
        QString file;
        {
            // The block ends the life of the database handle and of the objects built on it before
            // the connection is removed by name.
            QSqlDatabase db;
            if (GetParam() == Catalogue::Engine::Firebird) {
                // The process ID keeps runs at the same time apart: process 4711 gets
                // seeded_4711_0 and seeded_4711_1.
                file = testsupport::createFirebirdDatabase(
                    QStringLiteral("seeded_%1_%2").arg(QCoreApplication::applicationPid()).arg(n));
                testsupport::openFirebirdConnection(name, file);
                db = QSqlDatabase::database(name);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(dir.filePath(name + QStringLiteral(".db")));
                ASSERT_TRUE(db.open());
                // SQLite knows collations per connection, so they must be registered on this one
                // before the catalogue is created and queried through it.
                ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
            }
            testsupport::CreateSeededCatalogue(db);
            // A new object space over the same connection reads the seed back from the database.
            // The order of declarations matters: the persistence and the evaluator both refer to
            // the space, so they are made after it and destroyed before it.
            osys::ObjectSpace space(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
            osys::persist::Persistence persistence(space, db);
            osys::ocl::Evaluator ocl(space);
            ConnectBusinessClasses(ocl, &persistence);
            ExpectSeedContent(space);
            // Each catalogue is made with an identity of its own; the rest is the same.
            QSqlQuery identity(db);
            // The row is deleted after the content checks and just before the digest; left in
            // place, it would make the two digests differ each time.
            ASSERT_TRUE(identity.exec(QStringLiteral("DELETE FROM VERSION WHERE ID = 'CATALOGUE'")));
            digests[n] = testsupport::databaseDigest(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The Firebird file lies outside the temporary folder, so it is removed by hand, once its
        // connection is gone.
        if (!file.isEmpty())
            QFile::remove(file);
    }
    EXPECT_FALSE(digests[0].isEmpty());
    EXPECT_EQ(digests[0].toStdString(), digests[1].toStdString());
}

// A seed that does not fit the model is refused before anything is made, with the object and the
// member named.
TEST(CatalogueSeed, RefusesASeedThatDoesNotFitTheModel) {
    // Here "named" is a text that the error message must contain, so that the author of a seed can
    // find the faulty place.
    struct Case {
        const char* what;
        const char* json;
        const char* named;
    };
    // Several seeds start with a valid MaterialGroup before the faulty part. A loader that made
    // objects as it read would leave that group behind, which the count at the end of the loop
    // would show.
    const Case cases[] = {
        {"unknown class",
         R"({"objects":[{"key":"a","class":"MaterialGroup"},{"key":"b","class":"NoSuchClass"}]})",
         "NoSuchClass"},
        {"unknown member", R"({"objects":[{"key":"a","class":"MaterialGroup","values":{"nosuch":"x"}}]})",
         "nosuch"},
        {"derived member", R"({"objects":[{"key":"a","class":"MaterialGroup","values":{"path":"x"}}]})",
         "path"},
        {"abstract class", R"({"objects":[{"key":"a","class":"AbsTreeNode"}]})", "AbsTreeNode"},
        {"value of the wrong kind",
         R"({"objects":[{"key":"a","class":"MeasurementUnit","values":{"fromBasicFactor":"one"}}]})",
         "fromBasicFactor"},
        {"integer out of range",
         R"({"objects":[{"key":"a","class":"PropValue","values":{"formatType":1e12}}]})", "formatType"},
        {"link to an unknown key",
         R"({"objects":[{"key":"a","class":"MaterialGroup","links":{"partOf":"nowhere"}}]})", "nowhere"},
        {"link to an object of another class",
         R"({"objects":[{"key":"e","class":"MeasurementEntity"},{"key":"a","class":"MaterialGroup","links":{"partOf":"e"}}]})",
         "partOf"},
        {"not a seed", R"([1,2])", "objects"},
        {"blob text beyond 7 bits",
         R"({"objects":[{"key":"a","class":"MaterialGroup"},{"key":"d","class":"Description","values":{"strings":"Сталь"},"links":{"owner":"a"}}]})",
         "strings"},
        {"link object without one of its ends",
         R"({"objects":[{"key":"s","class":"Sortament"},{"key":"p","class":"SortamentMaterial","links":{"sortament":"s"}}]})",
         "material"},
        {"found by a member without a value",
         R"({"objects":[{"key":"d","class":"PropDefDomain","find":"objectID","values":{"name":"x"}}]})",
         "objectID"},
    };
    // One catalogue serves all the cases, so a group left behind by one refused seed would also
    // fail the cases after it.
    Catalogue catalogue;
    const osys::ClassInfo* groups = catalogue.model().findClass("MaterialGroup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            testsupport::LoadCatalogueSeed(catalogue.space(), QByteArray(c.json));
            // ADD_FAILURE does not leave the test, so the remaining cases still run; the trace
            // above adds the name of the case to each failure.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.named))) << e.what();
        }
        EXPECT_EQ(catalogue.space().extent(groups).count(), 0) << "nothing made";
    }
}
