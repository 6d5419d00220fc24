// Where a definition is used, on a seeded catalogue of the Firebird test server: the same queries with
// the definition's identity bound, the typo-size count per sortament, and the pattern-field rule.
#include "Client/base/DialogService.h"
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/catalogue/propdefs/PropDefFixture.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QSqlDatabase>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace testsupport;

// Runs the usage search for two seeded property definitions against a real Firebird database and
// checks what each one finds. The seed supplies the definitions and the objects that use them;
// each search is built on the shared object space, executed, and then read item by item. The first
// definition has sortament and pattern uses and must not be deletable, while the second has a
// common use and no sortament use.
TEST(PropDefUsageFirebird, SortamentsPatternsAndTheDeleteRule) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterQorPatchClasses();
    // Created only when absent, so an instance left by an earlier test in the same process is
    // reused.
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    TTestDialogService dialogs;
    TObjectSpace space;
    const QString connection = CreateSeededFirebirdCatalogue(QStringLiteral("propdef_usage"));
    // Set before ConnectDatabase, so the space connects to the database just seeded.
    space.SetConnectionStringSource([connection] { return connection; });
    ASSERT_TRUE(space.ConnectDatabase());

    const SeedUses uses = SeedUses::Build(space);
    TPropDef* diameter = uses.diameter;
    TPropDef* meterMass = uses.meterMass;
    osys::Object* roundBar = uses.roundBar;
    osys::Object* sheet = uses.sheet;
    ASSERT_TRUE(diameter && meterMass && roundBar && sheet);

    {
        TPropDefProperties search(&space, diameter);
        search.Execute();
        TfrmPropDefProperties w(search, true);
        auto* sortaments =
            dynamic_cast<TPropDefPropertiesSortamentPropDefs*>(search.Item(TPropDefProperties::piSortaments));
        // The cast yields null if the item has another type, and the assertion then ends the test
        // before the counts dereference it.
        ASSERT_NE(sortaments, nullptr);
        EXPECT_EQ(sortaments->TypoSizeCount(roundBar), 2);
        EXPECT_EQ(sortaments->TypoSizeCount(sheet), 1);
        EXPECT_EQ(search.Item(TPropDefProperties::piPatterns)->Found().count(), 1);
        EXPECT_EQ(w.OwnerCount(), 3);
        EXPECT_FALSE(w.CanDelete());
    }
    {
        TPropDefProperties search(&space, meterMass);
        search.Execute();
        EXPECT_EQ(search.Item(TPropDefProperties::piCommon)->Found().count(), 1);
        EXPECT_TRUE(search.Item(TPropDefProperties::piSortaments)->Found().isEmpty());
    }
    // Both searches and the window live in inner scopes, so they are destroyed before the
    // connection closes.
    space.CloseConnection();
}
