// The user's applicability lists come from views of the catalogue database, on either engine.
#include "Client/model/BusinessClasses.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

// The fixture has no members. Its parameter is the engine, which the test body hands to the
// Catalogue it builds, so a single body covers both engines.
class AbilityLists : public ::testing::TestWithParam<Catalogue::Engine> {};

// A list is read again only when its trigger is inverted, in the order the view returns.
TEST_P(AbilityLists, FollowTheirTriggerOnly) {
    // This check stands before the Catalogue is constructed: GTEST_SKIP returns from the body, so
    // without a server no Firebird catalogue is attempted.
    if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    Catalogue catalogue(GetParam());
    auto* a = catalogue.named<TMaterial>(QStringLiteral("А"));
    auto* b = catalogue.named<TMaterial>(QStringLiteral("Б"));
    auto* group = catalogue.named<TMaterialGroup>(QStringLiteral("Группа"));
    auto* child = catalogue.named<TMaterialGroup>(QStringLiteral("Подгруппа"));
    child->SetPartOf(group);
    catalogue.save();
    // The ids go in as b, a, the reverse of the order in which the materials were made, so finding
    // b at index 0 shows that the view sets the order.
    catalogue.setAbilityView(QStringLiteral("ABILITED_MATERIAL"), {b->id(), a->id()});
    catalogue.setAbilityView(QStringLiteral("ABILITED_ENDMATERIALGROUP"), {child->id()});
    TUserConfig* config = catalogue.userConfig();
    ASSERT_EQ(config->GetAbilitedMaterial().Count(), 2);
    EXPECT_EQ(config->GetAbilitedMaterial()[0], b);
    EXPECT_TRUE(a->GetAbilited());
    EXPECT_TRUE(child->GetAbilited());
    // The view names just child. The group gets its applicability through the SetPartOf link made
    // above.
    EXPECT_TRUE(group->GetAbilited()) << "the groups above an end group are applicable too";

    catalogue.setAbilityView(QStringLiteral("ABILITED_MATERIAL"), {b->id()});
    catalogue.setAbilityView(QStringLiteral("ABILITED_ENDMATERIALGROUP"), {});
    EXPECT_TRUE(a->GetAbilited()) << "unchanged until the trigger is inverted";
    // Negating the current value makes a change whatever the trigger held before.
    config->SetAbilityTriggered(!config->GetAbilityTriggered());
    EXPECT_FALSE(a->GetAbilited());
    EXPECT_TRUE(b->GetAbilited());
    EXPECT_FALSE(group->GetAbilited());
    EXPECT_EQ(config->GetAbilitedMaterial().Count(), 1);
    // The other categories have triggers of their own.
    catalogue.setAbilityView(QStringLiteral("COUPLE_MATERIAL"), {a->id()});
    // This list has not been read earlier in the test, so its first read finds the new view
    // without a trigger being touched.
    EXPECT_EQ(config->GetCoupleMaterial().Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, AbilityLists,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });
