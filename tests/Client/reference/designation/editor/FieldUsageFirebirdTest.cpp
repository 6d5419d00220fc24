// The field-usage count on a seeded catalogue of the Firebird test server: a field instances hold and
// a free one, with the field's identity bound rather than written into the statement.
#include "tests/Client/reference/designation/editor/PatternEditorFixture.h"

#include "Client/base/DialogService.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace testsupport;

// Runs the usage count against a real Firebird server while an observer collects the SQL sent
// through the space's persistence. The scene supplies both outcomes, and the collected text then
// shows how the field's id reached the statement.
TEST(FieldUsageFirebird, CountsHoldersWithTheFieldBound) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterQorPatchClasses();
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    TTestDialogService dialogs;
    TObjectSpace space;
    const QString connection = CreateSeededFirebirdCatalogue(QStringLiteral("field_usage"));
    space.SetConnectionStringSource([connection] { return connection; });
    ASSERT_TRUE(space.ConnectDatabase());
    patterntest::PatternScene scene(space);
    scene.build();

    QStringList statements;
    // Set only after build() has saved the scene, so its inserts are not collected.
    space.SystemPersistence()->setStatementObserver([&](const QString& sql) { statements << sql; });
    // One instance holds a value of the diameter property that this field shows, hence 1 and a
    // blocked deletion; attr is an attribute field with no property definition, hence 0.
    EXPECT_EQ(CountFieldDefUsers(scene.prop), 1);
    EXPECT_FALSE(CanDeleteFieldDef(scene.prop, false));
    EXPECT_EQ(CountFieldDefUsers(scene.attr), 0);
    EXPECT_TRUE(CanDeleteFieldDef(scene.attr, false));
    ASSERT_FALSE(statements.isEmpty());
    for (const QString& sql : statements)
        if (sql.contains(QStringLiteral("FIELDDEF.BOLD_ID"))) {
            EXPECT_TRUE(sql.contains(QStringLiteral(":ID"))) << sql.toStdString();
            EXPECT_FALSE(sql.contains(QString::number(scene.prop->id()))) << sql.toStdString();
        }
    // The observer refers to the local list, which is destroyed before space, so it is detached
    // before the connection closes.
    space.SystemPersistence()->setStatementObserver({});
    space.CloseConnection();
}
