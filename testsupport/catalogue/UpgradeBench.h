#pragma once

#include "Client/core/upgrade/Patches.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The bench of the upgrade tests: fixture databases built from plain SQL scripts on SQLite or on the
// Firebird test server, a digest that compares two states of a database, and a fault injector that
// breaks a patch run at a chosen point.
namespace testsupport {

enum class FixtureEngine { SQLite, Firebird };

// An empty database on one engine; the file goes with the object.
class FixtureDatabase {
public:
    // Throws std::runtime_error when it cannot be made (for Firebird check FirebirdServer::available()).
    explicit FixtureDatabase(FixtureEngine engine);
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase&) = delete;
    FixtureDatabase& operator=(const FixtureDatabase&) = delete;

    FixtureEngine engine() const { return engine_; }
    QSqlDatabase connection() const;
    // Another connection of its own to the same database (removed with the fixture).
    QSqlDatabase connect();
    // Closes every connection and opens the main one again: what was not committed is gone, as after
    // the program was cut off.
    void reopen();

    // Runs a fixture script (see renderFixtureScript); throws std::runtime_error at the first refused
    // statement.
    void runScript(const QString& scriptText);

private:
    QSqlDatabase open(const QString& connectionName);

    FixtureEngine engine_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString main_;
    QStringList connections_;
};

// The statements of a fixture script for an engine. Statements end with ";" at the end of a line;
// lines starting with "--" are comments. The words that differ per engine are written once:
//   TEXT(n)   a text column of n characters that compares ignoring case (platform::sql::textColumnType)
//   BLOB      a binary column (BLOB SUB_TYPE 0 on Firebird)
//   X'0A1B'   a binary literal, kept as it stands (both engines read it)
QStringList renderFixtureScript(FixtureEngine engine, const QString& scriptText);

// The fixture script of testsupport/catalogue/structures named (without ".sql"): the small structures
// of older catalogues and the tables the upgrade tests read. Throws std::runtime_error when missing.
QString structureScript(const QString& name);
// The fixture of an older catalogue ("1.3.3", "2.0", "3.0", "3.1"): the 3.1 catalogue with the later
// nodes' patches undone, newest first.
QString olderCatalogueScript(const QString& version);
// Writes a fixture script into a new SQLite file at the path (as the program's catalogue file); throws
// std::runtime_error at the first refused statement.
void writeSQLiteFixture(const QString& path, const QString& scriptText);

// The settings file a fixture user's migration must write: golden/settings-<name>.xml of this folder.
QString goldenSettings(const QString& name);

// A text that describes a database's state: every table with its columns (type, size, NOT NULL) and
// its indexes (by their columns), then every row in key order (all columns, in order); then the rows
// of every view. Two digests of one engine are equal exactly when those are equal. Tables named in
// ignore are left out.
QString databaseDigest(const QSqlDatabase& db, const QStringList& ignore = {QStringLiteral("PATCHPENDING")});

// Breaks a patch run: raises at a chosen point of a chosen patch, or ends the run after one.
class PatchFaultInjector : public IPatchFaultInjector {
public:
    void breakAt(const QString& patchName, TPatchFaultPoint point) {
        breakName_ = patchName;
        breakPoint_ = point;
    }
    void stopAfter(const QString& patchName) { stopName_ = patchName; }
    int hits() const { return hits_; }

    void At(TPatchFaultPoint point, const TCustomPatch& patch) override;
    bool StopAfter(const TCustomPatch& patch) override { return patch.ClassName() == stopName_; }

private:
    QString breakName_;
    TPatchFaultPoint breakPoint_ = TPatchFaultPoint::BeforeCommit;
    QString stopName_;
    int hits_ = 0;
};

} // namespace testsupport
