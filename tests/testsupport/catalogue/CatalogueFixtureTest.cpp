// The catalogue fixture gives every domain test the same start on either engine: an empty catalogue,
// the business classes, the user's configuration, and a session that saves and reads back.
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/FirebirdTestDb.h"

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

INSTANTIATE_TEST_SUITE_P(Engines, CatalogueFixture,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });
