// Where a definition is used, on a seeded catalogue of the Firebird test server: the same queries with
// the definition's identity bound, the typo-size count per sortament, and the pattern-field rule.
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/core/DialogService.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QSqlDatabase>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

osys::Object* Named(TObjectSpace& space, const char* cls, const char* name) {
    const osys::ClassInfo* info = space.GetSystem()->model().findClass(QString::fromLatin1(cls));
    for (osys::Object* o : space.SystemPersistence()->loadExtent(info).items())
        if (auto* e = dynamic_cast<TNameAbleObject*>(o); e && e->GetName() == QString::fromUtf8(name))
            return e;
    return nullptr;
}

void SetLink(osys::Object* from, const char* role, osys::Object* to) {
    from->setLink(from->classInfo()->memberIndex(QString::fromLatin1(role)), to);
}

} // namespace

TEST(PropDefUsageFirebird, SortamentsPatternsAndTheDeleteRule) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterQorPatchClasses();
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    TTestDialogService dialogs;
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path = createFirebirdDatabase(QStringLiteral("propdef_usage"));
    {
        openFirebirdConnection(QStringLiteral("propdef_usage_make"), path);
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("propdef_usage_make"));
        CreateSeededCatalogue(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("propdef_usage_make"));
    TObjectSpace space;
    const QString connection =
        QStringLiteral("Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
            .arg(server.user, server.password, server.host)
            .arg(server.port)
            .arg(path);
    space.SetConnectionStringSource([connection] { return connection; });
    ASSERT_TRUE(space.ConnectDatabase());

    auto* diameter = static_cast<TPropDef*>(Named(space, "PropDef", "Диаметр"));
    auto* meterMass = static_cast<TPropDef*>(Named(space, "PropDef", "Масса погонного метра"));
    osys::Object* roundBar = Named(space, "Sortament", "Круг горячекатаный");
    osys::Object* sheet = Named(space, "Sortament", "Лист горячекатаный");
    ASSERT_TRUE(diameter && meterMass && roundBar && sheet);
    osys::ObjectSpace& system = *space.GetSystem();
    osys::Object* size = system.create("TypoSizeValue");
    SetLink(size, "sortament", sheet);
    osys::Object* value = system.create("PropValue");
    SetLink(value, "propDef", diameter);
    SetLink(value, "propHavingObject", size);
    osys::Object* pattern = system.create("DesignationPattern");
    SetLink(pattern, "owner", roundBar);
    osys::Object* field = system.create("FieldDef");
    SetLink(field, "designationPattern", pattern);
    SetLink(field, "propDef", diameter);
    space.SystemPersistence()->save();

    {
        TPropDefProperties search(&space, diameter);
        search.Execute();
        TfrmPropDefProperties w(search, true);
        auto* sortaments =
            dynamic_cast<TPropDefPropertiesSortamentPropDefs*>(search.Item(TPropDefProperties::piSortaments));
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
    space.CloseConnection();
}
