/*
 * Gives each parameterised test a new database on its engine and takes it away afterwards. SetUp
 * numbers the test, creates the database and opens the main connection through OpenConnection,
 * which tests also call for further connections to the same path. Exec and Scalar run statements
 * on the main connection. TearDown releases that connection before it deletes the Firebird file.
 */
#include "EngineFixture.h"

#include "platform/sql/SQLiteCollations.h"
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "Firebird";
}

void EngineTest::SetUp() {
    // The serial separates tests within one process, and the process id in the Firebird name
    // separates test programs running at once.
    static std::atomic<int> serial{0};
    const int n = ++serial;
    connectionName_ = QStringLiteral("enginetest_%1").arg(n);
    if (GetParam() == Engine::Firebird) {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        path_ = testsupport::createFirebirdDatabase(
            QStringLiteral("coredb_%1_%2").arg(QCoreApplication::applicationPid()).arg(n));
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("catalogue.db"));
    }
    db_ = OpenConnection(connectionName_);
    ASSERT_TRUE(db_.isOpen());
}

QSqlDatabase EngineTest::OpenConnection(const QString& connectionName) const {
    if (GetParam() == Engine::Firebird) {
        testsupport::openFirebirdConnection(connectionName, path_);
        return QSqlDatabase::database(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path_);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    // Collations belong to a connection, not to the file, so every new SQLite connection registers
    // them again.
    if (!platform::sql::registerSQLiteCollations(db))
        throw std::runtime_error("the SQLite collations cannot be registered");
    return db;
}

void EngineTest::TearDown() {
    if (db_.isValid())
        db_.close();
    // Qt wants no handle left on a connection when it is removed, so the member is emptied first.
    db_ = QSqlDatabase();
    if (!connectionName_.isEmpty() && QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    // path_ is still empty when SetUp skipped. The SQLite file goes with dir_.
    if (GetParam() == Engine::Firebird && !path_.isEmpty())
        QFile::remove(path_);
}

void EngineTest::Exec(const QString& statement, const QVariantList& binds) {
    QSqlQuery q(db_);
    // A failed ASSERT leaves only this method; the calling test runs on with the failure recorded.
    ASSERT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString() << "\n"
                                      << statement.toStdString();
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
}

QVariant EngineTest::Scalar(const QString& statement, const QVariantList& binds) {
    QSqlQuery q(db_);
    if (!q.prepare(statement))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& b : binds)
        q.addBindValue(b);
    // A result without rows throws too, so callers need not check for one.
    if (!q.exec() || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString() + " " + statement.toStdString());
    return q.value(0);
}

void EngineTest::CreateBoldTables(int firstId) {
    Exec(QStringLiteral("CREATE TABLE BOLD_ID (BOLD_ID INTEGER)"));
    Exec(QStringLiteral(
        "CREATE TABLE BOLD_OBJECT (BOLD_ID INTEGER NOT NULL PRIMARY KEY, BOLD_TYPE SMALLINT)"));
    Exec(QStringLiteral("CREATE TABLE BOLD_TYPE (BOLD_TYPE SMALLINT, CLASSNAME VARCHAR(255))"));
    Exec(QStringLiteral("CREATE TABLE BOLD_TABLES (TABLENAME VARCHAR(255))"));
    Exec(QStringLiteral("INSERT INTO BOLD_ID (BOLD_ID) VALUES (?)"), {firstId});
}
