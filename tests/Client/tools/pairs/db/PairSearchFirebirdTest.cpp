// The pair search queries on a catalogue of the Firebird test server give the owners they give on
// SQLite: a material, a group and a glue-only material.
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/pairs/PairOwnerCases.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QSqlDatabase>
#include <QUuid>
#include <gtest/gtest.h>

using namespace testsupport;

// Seeds a database of its own on the Firebird server, fills it through the object space and hands
// it to the owner checks shared through PairOwnerCases.h. The tables are made over a plain Qt
// connection that is closed and removed before the space connects. The patch classes and the admin
// object are set up between these two steps, and the content is saved before the queries look for
// it. Without a server the test is skipped, not failed.
TEST(PairSearchFirebird, QueriesFindTheOwnersBelowTheStartElement) {
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path =
        createFirebirdDatabase(QStringLiteral("pairs_") + QUuid::createUuid().toString(QUuid::Id128));
    {
        const QString name = QUuid::createUuid().toString();
        openFirebirdConnection(name, path);
        {
            QSqlDatabase db = QSqlDatabase::database(name);
            CreateSeededCatalogue(db);
            db.close();
        }
        // Qt wants no QSqlDatabase copy alive when a connection is removed, so db ends with the
        // inner block first.
        QSqlDatabase::removeDatabase(name);
    }
    RegisterQorPatchClasses();
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    RecordingSpace space;
    space.SetConnectionStringSource([&] {
        return QStringLiteral(
                   "Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
            .arg(server.user, server.password, server.host)
            .arg(server.port)
            .arg(path);
    });
    ASSERT_TRUE(space.ConnectDatabase());
    const GluingContent c = GluingContent::Build(*space.GetSystem());
    const pairsearchtest::PairContent p = pairsearchtest::PairContent::Build(*space.GetSystem(), c);
    space.SystemPersistence()->save();
    pairsearchtest::ExpectOwners(space, c, p);
}
