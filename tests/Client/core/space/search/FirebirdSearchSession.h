#pragma once

// A session on a fresh catalogue of the current structure on the Firebird test server, with the search
// fixture saved in it, for the search tables that run on both engines. Skips without a server.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <functional>
#include <gtest/gtest.h>

// Runs body on the session (the database is named after name and removed afterwards). Call with
// ASSERT_NO_FATAL_FAILURE; a missing server skips the calling test.
inline void RunOnFirebirdSearchSession(
    const QString& name, const std::function<void(TObjectSpace&, const testsupport::SearchContent&)>& body) {
    using namespace testsupport;
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterPatchClasses();
    TdmAdmin::Create();
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path = createFirebirdDatabase(name);
    const QString maker = name + QStringLiteral("_make");
    {
        openFirebirdConnection(maker, path);
        QSqlDatabase db = QSqlDatabase::database(maker);
        CreateCurrentStructure(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(maker);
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
        space.SystemPersistence()->save();
        body(space, content);
    }
    QFile::remove(path);
}
