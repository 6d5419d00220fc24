#pragma once

#include "Client/base/Tracer.h"
#include "Client/core/upgrade/Patches.h"
#include "Client/core/upgrade/qorADOPatches.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

// The fixture script of the VERSION table the test patcher reads, at a version label.
inline QString VersionTableScript(const QString& label) {
    return QStringLiteral("CREATE TABLE VERSION (ID TEXT(255), DATA TEXT(255));\n"
                          "INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '%1');\n")
        .arg(label);
}

// The rows of a query, each row's columns trimmed and joined by "|", sorted.
inline QStringList Rows(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    QStringList out;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString().trimmed();
        out << row.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// The patch classes of the 4.0 node but the settings migration and those of the patcher's own unit:
// the framework tests stand counting placeholders in for them.
inline QStringList FourZeroPatchNames() {
    return {"T40EnsureSortamentCompleteCreatePatch",
            "T40UpdateStructurePatch",
            "T40ReportsPatch",
            "T40ReportRangePatch",
            "T40MeasurementPatch",
            "T40FieldDefPatch",
            "T40SupplierPatch",
            "T40AdminWSPatch",
            "T40EnumSetPatch",
            "T40CreateAbilityViewsPatch",
            "T40CreateAbilityViewsPatch1",
            "T40ReservedWords_Linter",
            "T40Integrator1CPatch"};
}

// Test names of the engines of a parameterised suite.
template <class Engine> std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "Firebird";
}

// A tracer that keeps its lines and counts how often it was asked to open its file.
class TestTracer : public TMemoTracer {
public:
    TestTracer() : TMemoTracer(true) {}
    int shown = 0;
    bool Has(const QString& part) const {
        for (const QString& line : Lines) {
            if (line.contains(part))
                return true;
        }
        return false;
    }

protected:
    void DoShow() override { ++shown; }
};

// A patch whose work is a function; IsNeeded too.
class FnPatch : public TADOConnectionPatch {
public:
    using Work = std::function<bool(FnPatch&)>;
    FnPatch(TPatchProxy& proxy, Work work, std::function<bool()> needed)
        : TADOConnectionPatch(proxy), work_(std::move(work)), needed_(std::move(needed)) {}
    bool IsNeeded() override { return needed_ ? needed_() : true; }
    bool Execute() override { return work_ ? work_(*this) : true; }
    // Runs a statement that must succeed.
    void Sql(const QString& statement) {
        if (!ExecSQL(statement))
            throw std::runtime_error("refused: " + statement.toStdString());
    }

private:
    Work work_;
    std::function<bool()> needed_;
};

inline TPatchClass FnPatchClass(const QString& name, FnPatch::Work work, int options = 0,
                                std::function<bool()> needed = {}, const QString& caption = {}) {
    return {name, caption, options, [work, needed](TPatchProxy& proxy) -> std::unique_ptr<TCustomPatch> {
                return std::make_unique<FnPatch>(proxy, work, needed);
            }};
}

// A patcher that keeps its version and progress in the table VERSION (ID, DATA) of its connection,
// like the catalogue's: HASH names the last patch done, VERSION the label of its version node.
class TestPatcher : public TADOConnectionPatcher {
public:
    using Builder = std::function<void(TestPatcher&)>;
    TestPatcher(const QSqlDatabase& db, Builder build)
        : TADOConnectionPatcher(QStringLiteral("Обновление")), build_(std::move(build)) {
        SetConnection(db);
    }

    bool failStoreProgress = false;
    bool failCommit = false;
    // The program dies when a patch fails: nothing is rolled back or undone.
    bool cutOff = false;
    int stored = 0;

    static QString Read(const QSqlDatabase& db, const QString& id) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT DATA FROM VERSION WHERE ID = ?"));
        q.addBindValue(id);
        if (!q.exec())
            throw EPatchError(q.lastError().text());
        return q.next() ? q.value(0).toString() : QString();
    }

protected:
    QString ReadHash() override { return Read(Connection(), QStringLiteral("HASH")); }
    QString ReadVersion() override { return Read(Connection(), QStringLiteral("VERSION")); }
    void BuildTree(const QString&, QString&) override { build_(*this); }
    void StoreProgress(TCustomPatch& patch) override {
        Write(QStringLiteral("HASH"), patch.ClassName());
        if (failStoreProgress)
            throw EPatchError(QStringLiteral("VERSION недоступна"));
        Write(QStringLiteral("VERSION"),
              patch.GetVersionNode() ? patch.GetVersionNode()->Label() : QString());
        ++stored;
    }
    void CommitPatch(TCustomPatch& patch) override {
        if (failCommit)
            throw EPatchError(QStringLiteral("commit refused"));
        TADOConnectionPatcher::CommitPatch(patch);
    }
    void RollbackPatch(TCustomPatch& patch) override {
        if (!cutOff)
            TADOConnectionPatcher::RollbackPatch(patch);
    }

private:
    void Write(const QString& id, const QString& data) {
        QSqlQuery q(Connection());
        q.prepare(QStringLiteral("UPDATE VERSION SET DATA = ? WHERE ID = ?"));
        q.addBindValue(data);
        q.addBindValue(id);
        if (!q.exec())
            throw EPatchError(q.lastError().text());
        if (q.numRowsAffected() > 0)
            return;
        q.prepare(QStringLiteral("INSERT INTO VERSION (ID, DATA) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(data);
        if (!q.exec())
            throw EPatchError(q.lastError().text());
    }

    Builder build_;
};
