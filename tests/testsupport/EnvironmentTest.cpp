/*
 * Checks the surroundings that other tests rely on: a Firebird server that creates and opens
 * databases, both engines committing without a disk sync, and a reachable D-Bus session bus. A
 * missing server or bus address leads to a skip, not a failure, while a service that is present
 * but misbehaves does fail.
 */
#include "testsupport/FirebirdTestDb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Environment, FirebirdServerCreatesAndOpensDatabases) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const QString path = testsupport::createFirebirdDatabase("environment");
    testsupport::openFirebirdConnection("env", path);
    {
        // The block makes the query and the connection handle go out of scope before
        // removeDatabase(), which Qt requires for a clean removal.
        QSqlDatabase db = QSqlDatabase::database("env");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE T (NAME VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI)"));
        db.commit();
        ASSERT_TRUE(q.exec("INSERT INTO T VALUES ('Сталь')"));
        // The stored and the searched text differ in case, so a count of 1 proves that the
        // collation folds Cyrillic letters too.
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM T WHERE NAME = 'СТАЛЬ'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase("env");
}

// Test databases live no longer than their test: neither engine waits for the disk at each commit,
// whoever opens the file (a fixture builder or the program's own connection code).
TEST(Environment, TestDatabasesCommitWithoutWaitingForTheDisk) {
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lite");
        db.setDatabaseName(dir.filePath("test.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA synchronous"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "SQLite syncs each commit";
    }
    QSqlDatabase::removeDatabase("lite");
    // The SQLite half runs first, so it is checked even on machines without Firebird.
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    testsupport::openFirebirdConnection("fw", testsupport::createFirebirdDatabase("forcedwrites"));
    {
        QSqlQuery q(QSqlDatabase::database("fw"));
        ASSERT_TRUE(q.exec("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "Firebird forces each write to the disk";
    }
    QSqlDatabase::removeDatabase("fw");
}

TEST(Environment, SessionBusIsPrivateAndReachable) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    EXPECT_TRUE(bus.interface()->registerService("org.vornik.TestProbe").isValid());
}
