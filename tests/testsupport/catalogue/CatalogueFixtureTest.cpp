// The catalogue fixture gives every domain test the same start on either engine: an empty catalogue,
// the business classes, the user's configuration, and a session that saves and reads back.
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

class CatalogueFixture : public ::testing::TestWithParam<Catalogue::Engine> {};

TEST_P(CatalogueFixture, SavesAndReadsBackThroughTheBusinessClasses) {
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    Catalogue catalogue(GetParam());
    EXPECT_TRUE(catalogue.space().codeErrors().isEmpty());
    ASSERT_NE(catalogue.userConfig(), nullptr);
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
    EXPECT_EQ(again->GetCurrentConfig(), catalogue.userConfig());
}

// The seed loads through the object system, is read back by a new session, and a second load into
// another database gives the same content.
TEST_P(CatalogueFixture, SeedLoadsAndASecondLoadGivesTheSameDigest) {
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QString digests[2];
    for (QString& digest : digests) {
        Catalogue catalogue(GetParam());
        const auto made = testsupport::LoadCatalogueSeed(catalogue.space(), testsupport::CatalogueSeedFile());
        ASSERT_TRUE(made.contains(QStringLiteral("steels")));
        catalogue.save();
        catalogue.reopen();
        const osys::ObjectList groups =
            catalogue.space().extent(catalogue.model().findClass("MaterialGroup"));
        ASSERT_GE(groups.count(), 2);
        bool nested = false;
        for (int i = 0; i < groups.count(); ++i) {
            auto* group = dynamic_cast<TMaterialGroup*>(groups.at(i));
            ASSERT_NE(group, nullptr);
            if (group->GetName() == QStringLiteral("Стали"))
                nested = group->GetPartOf() && group->GetPartOf()->GetName() == QStringLiteral("Металлы");
        }
        EXPECT_TRUE(nested) << "the link of the seed is stored";
        digest = testsupport::databaseDigest(catalogue.connect());
    }
    EXPECT_FALSE(digests[0].isEmpty());
    EXPECT_EQ(digests[0].toStdString(), digests[1].toStdString());
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogueFixture,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });

// A seed that does not fit the model is refused before anything is made, with the object and the
// member named.
TEST(CatalogueSeed, RefusesASeedThatDoesNotFitTheModel) {
    struct Case {
        const char* what;
        const char* json;
        const char* named;
    };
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
    };
    Catalogue catalogue;
    const osys::ClassInfo* groups = catalogue.model().findClass("MaterialGroup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            testsupport::LoadCatalogueSeed(catalogue.space(), QByteArray(c.json));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.named))) << e.what();
        }
        EXPECT_EQ(catalogue.space().extent(groups).count(), 0) << "nothing made";
    }
}
