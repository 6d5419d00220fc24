// A key finds its object when the object is not loaded yet, on each engine.
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

class LocationKeys : public ::testing::TestWithParam<Catalogue::Engine> {
protected:
    // Skipping here keeps the test body from running, so a machine without a Firebird server still
    // covers SQLite.
    void SetUp() override {
        if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
    }
};

TEST_P(LocationKeys, AnObjectNotYetLoadedIsFetchedByItsKey) {
    Catalogue c(GetParam());
    auto* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    // The quotes show that the key is handled as data, and the capitals let the lower-case lookup
    // below prove that case is ignored.
    material->SetObjectID(QStringLiteral("V'O'Brien"));
    auto* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TSortamentEx* instance = c.instance(Catalogue::pair(sortament, material));
    c.save();
    // The text and the key are taken before the reopen, to be compared with what is loaded
    // afterwards.
    const QString text = GetObjectLocationText(instance);
    const QString sortamentId = sortament->GetObjectID();
    c.reopen();
    osys::ObjectSpace* sys = &c.space();
    // No material is in memory yet, so the lookup that follows can succeed only by reading the
    // database.
    EXPECT_EQ(sys->knownExtent(c.model().findClass(QStringLiteral("Material"))).count(), 0);
    auto* found = dynamic_cast<TMaterial*>(FindMaterialByKey(QStringLiteral("v'o'brien"), sys));
    ASSERT_NE(found, nullptr); // the key compares ignoring case, as the column does
    EXPECT_EQ(found->GetName(), QStringLiteral("Сталь 20"));
    auto location = TLocationObject::CreateFromText(text, sys);
    EXPECT_EQ(location->Kind(), 6);
    // Position 0 holds the sortament and position 1 the material. The latter must be the very
    // pointer found above, as the space keeps one object per stored record.
    ASSERT_EQ(location->GetCount(), 3);
    EXPECT_EQ(dynamic_cast<TSortament*>(location->GetObject(0))->GetObjectID(), sortamentId);
    EXPECT_EQ(location->GetObject(1), found);
    // Writing the location out again must give the same text it was read from.
    EXPECT_EQ(location->GetText(), text);
}

INSTANTIATE_TEST_SUITE_P(Engines, LocationKeys,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });

} // namespace
