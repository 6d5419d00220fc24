/*
 * Gives a persistence test its own database, SQLite or Firebird by the test's parameter, and the
 * means to look at it from two sides. A Session from open works on objects over a new connection,
 * while exec, scalar and rows run plain SQL on the fixture's own connection, so they see what a
 * save has committed. Names from connect are collected for disconnectAll, which has to run after
 * the sessions are gone because they hold handles to those connections.
 */
#include "PersistFixture.h"

#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace osys::test {

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "Firebird";
}

Session::Session(const QSqlDatabase& db, const std::shared_ptr<const persist::Mapping>& mapping) : db(db) {
    auto code = std::make_shared<CodeClasses>("TestModel", testModel()->checksum());
    code->add<CountingObject>("Root");
    space = std::make_unique<ObjectSpace>(testModel(), code);
    store = std::make_unique<persist::Persistence>(*space, db, mapping);
    // Both callbacks keep this, so a Session must stay at one address; open therefore hands it out
    // by pointer.
    store->setTrace([this](const QString& line) { traces << line; });
    store->setStatementObserver([this](const QString& sql) { statements << sql; });
}

Session::~Session() {
    // The store goes first: it refers to the space, and its callbacks write to statements and
    // traces, which as later members would otherwise be destroyed before it.
    store.reset();
    space.reset();
}

Object* Session::make(const char* className, const QString& name) {
    Object* o = space->create(className);
    if (!name.isEmpty())
        o->setString(o->findMember("name")->index, name);
    return o;
}

int Session::count(const QString& start) const {
    int n = 0;
    // Only the prefix is compared, so "UPDATE SORTAMENT" also counts updates of SORTAMENTMATERIAL.
    for (const QString& s : statements)
        n += s.startsWith(start, Qt::CaseInsensitive);
    return n;
}

void PersistTest::SetUp() {
    static std::atomic<int> serial{0};
    const int n = ++serial;
    if (isFirebird()) {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        path = testsupport::createFirebirdDatabase(
            QStringLiteral("persist_%1_%2").arg(QCoreApplication::applicationPid()).arg(n));
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        path = dir_->filePath(QStringLiteral("catalogue.db"));
    }
    mapping = persist::Mapping::of(testModel());
    db_ = connect();
    if (withSchema)
        persist::createSchema(db_, *mapping, 1);
}

QSqlDatabase PersistTest::connect(const QString& options) {
    static std::atomic<int> serial{0};
    // Qt keeps connections by name for the whole process and replaces one whose name is added
    // again, hence the counter.
    const QString name = QStringLiteral("persisttest_%1").arg(++serial);
    connections_ << name;
    return connectAs(name, options);
}

QSqlDatabase PersistTest::connectAs(const QString& name, const QString& options) const {
    if (isFirebird()) {
        testsupport::openFirebirdConnection(name, path);
        return QSqlDatabase::database(name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    // SQLite holds collations per connection, so a new one needs them registered again.
    if (!platform::sql::registerSQLiteCollations(db))
        throw std::runtime_error("the SQLite collations cannot be registered");
    return db;
}

std::unique_ptr<Session> PersistTest::open(const QString& options) {
    return std::make_unique<Session>(connect(options), mapping);
}

void PersistTest::disconnectAll() {
    // Qt wants no QSqlDatabase copy alive when a connection is removed, so the fixture's own
    // handle is dropped first.
    db_ = QSqlDatabase();
    for (const QString& name : connections_) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    connections_.clear();
}

void PersistTest::TearDown() {
    disconnectAll();
    // A test skipped in SetUp still gets here, with an empty path.
    if (isFirebird() && !path.isEmpty())
        QFile::remove(path);
}

void PersistTest::exec(const QString& statement, const QVariantList& binds) {
    if (!db_.isOpen())
        db_ = connect();
    platform::sql::exec(db_, statement, binds);
}

QVariant PersistTest::scalar(const QString& statement, const QVariantList& binds) {
    if (!db_.isOpen())
        db_ = connect();
    QSqlQuery q = platform::sql::exec(db_, statement, binds);
    // Throwing keeps a missing row from reading as 0 through toInt.
    if (!q.next())
        throw std::runtime_error("no row: " + statement.toStdString());
    return q.value(0);
}

int PersistTest::rows(const QString& table, const QString& condition) {
    return scalar("SELECT COUNT(*) FROM " + table + (condition.isEmpty() ? QString() : " WHERE " + condition))
        .toInt();
}

} // namespace osys::test
