#include "testsupport/FirebirdTestDb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(Environment, FirebirdServerCreatesAndOpensDatabases) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const QString path = testsupport::createFirebirdDatabase("environment");
    testsupport::openFirebirdConnection("env", path);
    {
        QSqlDatabase db = QSqlDatabase::database("env");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE T (NAME VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI)"));
        db.commit();
        ASSERT_TRUE(q.exec("INSERT INTO T VALUES ('Сталь')"));
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM T WHERE NAME = 'СТАЛЬ'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase("env");
}

TEST(Environment, SessionBusIsPrivateAndReachable) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    EXPECT_TRUE(bus.interface()->registerService("org.vornik.TestProbe").isValid());
}
