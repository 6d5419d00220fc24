/*
 * Creates one Firebird database and connects object spaces to it twice, first with a wrong
 * password and then with the right one. The structure is made over a separate Qt connection, which
 * is gone before the first space connects. Both attempts share one connection string builder and
 * differ in the password passed to it.
 */
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/model/BusinessClasses.h"
#include "tests/Client/core/space/PatchPlaceholders.h"
#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>

// The object space on the Firebird server: a catalogue at the current structure opens with its five
// domains; a wrong password is refused with the password masked.
using namespace testsupport;

TEST(ObjectSpaceFirebirdTest, ConnectAndOpen) {
    // The skip returns from the test before a database is created.
    if (!FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    RegisterPatchClasses();
    const FirebirdServer server = FirebirdServer::fromEnvironment();
    const QString path = createFirebirdDatabase(QStringLiteral("object_space"));
    {
        openFirebirdConnection(QStringLiteral("object_space_make"), path);
        // The handle lives inside this block so that none is left when the connection is removed
        // by name.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("object_space_make"));
        CreateCurrentStructure(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("object_space_make"));
    // The port is filled in by a call of its own because it is a number; host h and port 3050 give
    // "Location=h/3050:" and then the path.
    const auto connectionString = [&](const QString& password) {
        return QStringLiteral(
                   "Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
            .arg(server.user, password, server.host)
            .arg(server.port)
            .arg(path);
    };
    {
        // Declared before the space, so it outlives it and can still take its messages.
        TTestDialogService dialogs;
        TObjectSpace space;
        space.SetConnectionStringSource([&] { return connectionString(QStringLiteral("wrong-secret")); });
        EXPECT_FALSE(space.ConnectDatabase());
        EXPECT_EQ(space.StateCode(), 1);
        // An assertion, since the next line reads the first message.
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_FALSE(dialogs.MessageTexts()[0].contains(QStringLiteral("wrong-secret")));
    }
    {
        TTestDialogService dialogs;
        TObjectSpace space;
        space.SetUserName(QStringLiteral("anna"));
        space.SetConnectionStringSource([&] { return connectionString(server.password); });
        ASSERT_TRUE(space.ConnectDatabase()) << dialogs.MessageTexts().join('\n').toStdString();
        EXPECT_FALSE(space.ReadOnly());
        for (int kind = 0; kind < 5; ++kind)
            ASSERT_NE(space.GetPropDefDomain(kind), nullptr);
        EXPECT_EQ(space.GetPropDefDomain(2)->GetName(), QStringLiteral("Свойства для обозначений"));
        ASSERT_NE(space.GetCurrentConfig(), nullptr);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    }
    QFile::remove(path);
}
