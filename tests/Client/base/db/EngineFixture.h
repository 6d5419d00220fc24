#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

enum class Engine { SQLite, Firebird };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// A fresh, empty database on one engine per test: a SQLite file with the program's collations, or a
// new database on the Firebird test server (the test skips itself without the server).
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    QSqlDatabase& Db() { return db_; }
    bool IsFirebird() const { return GetParam() == Engine::Firebird; }
    // Opens another connection to the same database, in the calling thread; the caller removes it
    // with QSqlDatabase::removeDatabase when done.
    QSqlDatabase OpenConnection(const QString& connectionName) const;
    // Runs a statement that must succeed.
    void Exec(const QString& statement, const QVariantList& binds = {});
    // The first column of the first row.
    QVariant Scalar(const QString& statement, const QVariantList& binds = {});
    // The object system's own tables, with the id counter at firstId.
    void CreateBoldTables(int firstId);

    // Error texts the editors under test report.
    QStringList errors;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
};

#define ENGINE_TEST_SUITE(suite)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::SQLite, Engine::Firebird), EngineName)
