#pragma once

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SqlEngine.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(" | ").toStdString() << ']';
}
QT_END_NAMESPACE

namespace osys::test {

using platform::sql::Engine;

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

// The code class of the tests' objects: counts its prepareUpdate callouts (atomic: sessions on
// two threads save at once).
class CountingObject : public Object {
public:
    explicit CountingObject(const ObjectInit& init) : Object(init) {}
    static inline std::atomic<int> prepared = 0;
    // Its prepareDelete refuses, as a hook that forbids the deletion does.
    static inline const Object* refuseDelete = nullptr;

protected:
    void prepareUpdate() override { ++prepared; }
    void prepareDelete() override {
        if (this == refuseDelete)
            throw std::runtime_error("deletion refused");
    }
};

// One session over the test database: its own connection, object space and persistence, with the
// statements it ran and the lines it traced.
struct Session {
    Session(const QSqlDatabase& db, const std::shared_ptr<const persist::Mapping>& mapping);
    ~Session();
    QSqlDatabase db;
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<persist::Persistence> store;
    QStringList statements;
    QStringList traces;

    const ClassInfo* cls(const char* name) const { return space->model().findClass(name); }
    Object* make(const char* className, const QString& name = {});
    // Statements run so far that start with the text (ignoring case), e.g. "SELECT" or "UPDATE MATERIAL".
    int count(const QString& start) const;
};

// A database with the test model's tables on one engine per test: a SQLite file, or a new database
// on the Firebird test server (the test skips itself without the server).
class PersistTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool isFirebird() const { return GetParam() == Engine::Firebird; }
    // A new connection to the test database; closed with the test.
    QSqlDatabase connect(const QString& options = {});
    // A connection under the name, in the calling thread; the caller removes it.
    QSqlDatabase connectAs(const QString& connectionName, const QString& options = {}) const;
    // A session on a new connection.
    std::unique_ptr<Session> open(const QString& options = {});
    void exec(const QString& statement, const QVariantList& binds = {});
    QVariant scalar(const QString& statement, const QVariantList& binds = {});
    int rows(const QString& table, const QString& condition = {});
    // Closes every connection of the test (sessions must be gone), e.g. before the database is
    // switched to read-only.
    void disconnectAll();

    std::shared_ptr<const persist::Mapping> mapping;
    QString path;
    // Cleared by a fixture that wants an empty database.
    bool withSchema = true;
    static int no(const char* classDotMember) { return memberNo(classDotMember); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QStringList connections_;
    QSqlDatabase db_;
};

#define PERSIST_TEST_SUITE(suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::SQLite, Engine::Firebird), engineName)

} // namespace osys::test
