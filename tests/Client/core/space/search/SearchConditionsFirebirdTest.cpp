// The condition tables of the catalogue search on the Firebird test server.
#include "Client/core/DialogService.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/access/Admin.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace testsupport;

TEST(SearchConditionsFirebirdTest, ConditionTables) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterPatchClasses();
    TdmAdmin::Create();
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path = createFirebirdDatabase(QStringLiteral("search_conditions"));
    {
        openFirebirdConnection(QStringLiteral("search_conditions_make"), path);
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("search_conditions_make"));
        CreateCurrentStructure(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("search_conditions_make"));
    {
        TTestDialogService dialogs;
        TObjectSpace space;
        space.SetConnectionStringSource([&] {
            return QStringLiteral(
                       "Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
                .arg(server.user, server.password, server.host)
                .arg(server.port)
                .arg(path);
        });
        ASSERT_TRUE(space.ConnectDatabase()) << dialogs.MessageTexts().join('\n').toStdString();
        const SearchContent content = BuildSearchContent(*space.GetSystem());
        const conditioncases::Properties props = conditioncases::BuildConditionContent(space, content);
        space.SystemPersistence()->save();
        conditioncases::RunAll(space, content, props);
    }
    QFile::remove(path);
}
