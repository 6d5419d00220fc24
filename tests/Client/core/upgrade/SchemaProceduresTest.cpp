/*
 * Runs the upgrade's schema procedures by name on a small database of the old structure and checks
 * the tables, columns, indexes, rows and trace they leave. A run goes from a script that builds
 * the old tables, through a patcher holding one patch whose work calls RunSchemaProcedures, to
 * checks on the reopened database. Refused statements and failures are read from the tracer, which
 * outlives the patcher. Expected values depend on the rows and columns of the old script, so a
 * change there must be matched in the checks. The tests repeat for both engines, and the Firebird
 * ones are skipped when no server is available.
 */
#include "Client/core/upgrade/SchemaProcedures.h"
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// A small database of the old structure: only what the cases below look at.
const char* kOldStructure = R"(
CREATE TABLE TYPOSIZEVALUE (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, ITEMKEY TEXT(40), CODE TEXT(10));
INSERT INTO TYPOSIZEVALUE VALUES (1, 5, 'M10', 'c1');
CREATE TABLE CODIFICATIONTABLE (BOLD_ID INTEGER, BOLD_TYPE SMALLINT);
INSERT INTO CODIFICATIONTABLE VALUES (2, 6);
CREATE TABLE CODIFICATIONCODE (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, GROUPINGITEM INTEGER);
CREATE INDEX CODIFICATIONCODE_GROUPINGITEM ON CODIFICATIONCODE (GROUPINGITEM);
CREATE TABLE GOST (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, NAME TEXT(255));
CREATE TABLE CONFIGKEY (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, ID TEXT(255), OPTIONS INTEGER);
INSERT INTO CONFIGKEY VALUES (3, 7, 'k', 9);
CREATE TABLE PROPDEFFILTER (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, OPTIONS INTEGER);
INSERT INTO PROPDEFFILTER VALUES (4, 8, 1);
CREATE UNIQUE INDEX PROPDEFFILTER_BOLD_ID ON PROPDEFFILTER (BOLD_ID);
CREATE INDEX PROPDEFFILTER_BOLD_TYPE ON PROPDEFFILTER (BOLD_TYPE);
CREATE TABLE EXTAPP (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, STATUS INTEGER, VERSIONID INTEGER);
INSERT INTO EXTAPP VALUES (5, 9, 42, 1);
CREATE TABLE CONTEXT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, OPTIONS INTEGER, STATUS INTEGER, VERSIONID INTEGER);
INSERT INTO CONTEXT VALUES (6, 10, 5, 1, 1);
CREATE TABLE DESIGNATIONPATTERN (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, GOST_TU INTEGER, NAME TEXT(20));
INSERT INTO DESIGNATIONPATTERN VALUES (7, 11, 77, 'p');
)";

// Joins with the same separator as Layout, so an expected list and a real layout compare as plain
// strings and a mismatch prints both in readable form.
std::string J(const QStringList& parts) {
    return parts.join(QStringLiteral(", ")).toStdString();
}

// The structure patches work with the editor of the mapped tables, as the catalogue's do.
class BoldFnPatch : public FnPatch {
public:
    // The editor is swapped while the patch is being constructed, before its work runs, so the
    // patch.Editor() handed to the procedures is already the replacement.
    BoldFnPatch(TPatchProxy& proxy, Work work) : FnPatch(proxy, std::move(work), nullptr) {
        ReplaceEditor(std::make_unique<TBoldADOConnectionEditor>());
    }
};

class SchemaProceduresTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
    }
    // Runs the procedures as one structure patch on a fresh old database.
    std::unique_ptr<FixtureDatabase> Run(const QStringList& procedures, std::shared_ptr<TestTracer> tracer) {
        // The version table is written together with the old tables, at the same 1.3.3 under which
        // the patch is registered below.
        auto db = std::make_unique<FixtureDatabase>(GetParam());
        db->runScript(VersionTableScript(QStringLiteral("1.3.3")) + QString::fromUtf8(kOldStructure));
        TestPatcher patcher(db->connection(), [&](TestPatcher& p) {
            p.AddVersion(QStringLiteral("Версия 1.3.3"), QStringLiteral("1.3.3"))
                ->AddPatch({QStringLiteral("TStructurePatch"), {}, 0, [&](TPatchProxy& proxy) {
                                // The lambdas capture the procedure list by reference, which holds
                                // because Execute runs the patch before Run returns.
                                return std::make_unique<BoldFnPatch>(proxy, [&](FnPatch& patch) {
                                    RunSchemaProcedures(patch, patch.Editor(), procedures);
                                    return true;
                                });
                            }});
        });
        // The tracer is shared with the caller, who searches it after the patcher is gone.
        patcher.SetTracer(tracer);
        EXPECT_TRUE(patcher.Prepare());
        patcher.Execute(nullptr);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; the trace text is printed to show which statement failed.
        EXPECT_TRUE(patcher.Success()) << tracer->GetText().toStdString();
        db->reopen();
        return db;
    }
    // Gives the first column of the first row as text. A failed query or an empty result gives the
    // error text in angle brackets instead, so the comparison fails with the reason in view rather
    // than matching an expected value.
    static QString Scalar(const QSqlDatabase& db, const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<%1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
    // "COLUMN:type:size" of every column, and "index COLUMNS" of every index.
    static std::string Layout(const QSqlDatabase& db, const QString& table) {
        // Types and sizes come from the editor, not from the declared SQL, so one expected string
        // serves both engines: an INTEGER BOLD_ID reads "BOLD_ID:3:0", a SMALLINT BOLD_TYPE
        // "BOLD_TYPE:2:0".
        TADOConnectionEditor editor(db);
        QStringList out;
        const QSqlRecord record = db.record(table);
        for (int i = 0; i < record.count(); ++i) {
            const QString c = record.fieldName(i).toUpper();
            out.append(QStringLiteral("%1:%2:%3")
                           .arg(c)
                           .arg(editor.GetColumnType(table, c))
                           .arg(editor.GetColumnSize(table, c)));
        }
        QStringList indexes;
        for (const TADOIndexInfo& index : editor.GetIndexes(table))
            indexes.append(QStringLiteral("index ") + index.Fields.toUpper());
        // Only the indexes are sorted, so their order does not matter, while columns stay in table
        // order and a column added in the wrong place fails the check.
        indexes.sort();
        return (out + indexes).join(QStringLiteral(", ")).toStdString();
    }
};

TEST_P(SchemaProceduresTest, CasesAsATable) {
    struct Case {
        const char* name;
        QStringList procedures;
        std::function<void(const QSqlDatabase&, TestTracer&)> check;
    };
    const Case cases[] = {
        {"ITEMKEY of 40 becomes 80 and keeps its value; HIDDEN is added",
         {"EnsureTypoSizeValueColumns"},
         [](const QSqlDatabase& db, TestTracer&) {
             // The script declares ITEMKEY as TEXT(40) and has no HIDDEN, so sizes 80 and 255 can
             // only come from the procedure.
             TADOConnectionEditor editor(db);
             EXPECT_EQ(editor.GetColumnSize(QStringLiteral("TYPOSIZEVALUE"), QStringLiteral("ITEMKEY")), 80);
             EXPECT_EQ(editor.GetColumnSize(QStringLiteral("TYPOSIZEVALUE"), QStringLiteral("HIDDEN")), 255);
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT ITEMKEY FROM TYPOSIZEVALUE")),
                       QStringLiteral("M10"));
         }},
        {"ITEMKEY of 80 is left alone",
         {"EnsureTypoSizeValueColumns", "EnsureTypoSizeValueColumns"},
         [](const QSqlDatabase& db, TestTracer& tracer) {
             TADOConnectionEditor editor(db);
             EXPECT_EQ(editor.GetColumnSize(QStringLiteral("TYPOSIZEVALUE"), QStringLiteral("ITEMKEY")), 80);
             // The first call widens ITEMKEY from 40 to 80 and the second finds it at 80. The
             // tracer covers both calls, so neither may leave a trace naming the column.
             EXPECT_FALSE(tracer.Has(QStringLiteral("ITEMKEY")));
         }},
        {"GOST without GOST_PROXY gets none",
         {"EnsureGostTables"},
         [](const QSqlDatabase& db, TestTracer&) {
             TADOConnectionEditor editor(db);
             EXPECT_FALSE(editor.TableExists(QStringLiteral("GOST_PROXY")));
             EXPECT_FALSE(editor.ColumnExists(QStringLiteral("GOST"), QStringLiteral("URL")));
         }},
        {"creating a table that exists changes nothing and is traced",
         {"CreatePropDefFilterTable"},
         [](const QSqlDatabase& db, TestTracer& tracer) {
             // The table of the current structure has its indexes: those statements are refused too.
             EXPECT_EQ(
                 Layout(db, QStringLiteral("PROPDEFFILTER")),
                 J({"BOLD_ID:3:0", "BOLD_TYPE:2:0", "OPTIONS:3:0", "index BOLD_ID", "index BOLD_TYPE"}));
             // The row (4, 8, 1) still being there shows that the table was not dropped and made
             // again.
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT OPTIONS FROM PROPDEFFILTER")), QStringLiteral("1"));
             // Run has already expected the patch to succeed, so a refused statement is traced
             // without failing the patch.
             EXPECT_TRUE(tracer.Has(QStringLiteral("CREATE TABLE PROPDEFFILTER")));
         }},
        {"a column is filled only when it was added",
         {"EnsureCodificationTableOwner", "EnsureConfigTables", "UpdateContextColumns"},
         [](const QSqlDatabase& db, TestTracer&) {
             // TABLEOWNER is missing from the old table, so the row already there receives the
             // fill value -1; the OPTIONS columns below exist beforehand and keep their 9 and 5.
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT TABLEOWNER FROM CODIFICATIONTABLE")),
                       QStringLiteral("-1"));
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT OPTIONS FROM CONFIGKEY")), QStringLiteral("9"));
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT OPTIONS FROM CONTEXT")), QStringLiteral("5"));
             TADOConnectionEditor editor(db);
             // CONTEXT starts with both OPTIONS 5 and STATUS 1: STATUS goes, and its value does
             // not overwrite OPTIONS.
             EXPECT_FALSE(editor.ColumnExists(QStringLiteral("CONTEXT"), QStringLiteral("STATUS")));
             EXPECT_TRUE(editor.TableExists(QStringLiteral("USERCONFIG")));
         }},
        {"a renamed column keeps its values",
         {"UpdateExtAppColumns", "UpdateDesignationPatternColumns"},
         [](const QSqlDatabase& db, TestTracer&) {
             // EXTAPP has STATUS 42 and no OPTIONS, so here the value moves to the new name,
             // unlike CONTEXT above.
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT OPTIONS FROM EXTAPP")), QStringLiteral("42"));
             EXPECT_EQ(Layout(db, QStringLiteral("EXTAPP")),
                       J({"BOLD_ID:3:0", "BOLD_TYPE:2:0", "OPTIONS:3:0"}));
             EXPECT_EQ(Scalar(db, QStringLiteral("SELECT OWNER FROM DESIGNATIONPATTERN")),
                       QStringLiteral("77"));
             // GOST_TU has become OWNER with an index, OPTIONS is new, and NAME is gone.
             EXPECT_EQ(Layout(db, QStringLiteral("DESIGNATIONPATTERN")),
                       J({"BOLD_ID:3:0", "BOLD_TYPE:2:0", "OPTIONS:3:0", "OWNER:3:0", "index OWNER"}));
         }},
        {"new tables start with the platform's columns, then theirs, then the standard ones",
         {"EnsureAbsTreeNodeTable", "EnsureSortamentMemberTable", "DropCodificationCodeGroupingItem"},
         [](const QSqlDatabase& db, TestTracer&) {
             EXPECT_EQ(Layout(db, QStringLiteral("ABSTREENODE")),
                       J({"BOLD_ID:3:0", "BOLD_TYPE:2:0", "PROPDEFDOMAIN:3:0", "OPTIONS:3:0", "OBJECTID:1:35",
                          "NAME:1:255", "PARTOF:3:0", "index BOLD_ID", "index BOLD_TYPE", "index OBJECTID",
                          "index PARTOF", "index PROPDEFDOMAIN"}));
             // This table has no columns of its own, so the standard ones follow BOLD_TYPE
             // directly.
             EXPECT_EQ(
                 Layout(db, QStringLiteral("SORTAMENTMEMBER")),
                 J({"BOLD_ID:3:0", "BOLD_TYPE:2:0", "OPTIONS:3:0", "OBJECTID:1:35", "NAME:1:255",
                    "PARTOF:3:0", "index BOLD_ID", "index BOLD_TYPE", "index OBJECTID", "index PARTOF"}));
             // The old table had an index on GROUPINGITEM; neither the column nor the index may
             // remain.
             EXPECT_EQ(Layout(db, QStringLiteral("CODIFICATIONCODE")), J({"BOLD_ID:3:0", "BOLD_TYPE:2:0"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracer and database for each case keep one case's statements out of another's
        // checks.
        auto tracer = std::make_shared<TestTracer>();
        auto db = Run(c.procedures, tracer);
        c.check(db->connection(), *tracer);
    }
}

TEST_P(SchemaProceduresTest, EveryProcedureRunsOnTheOldDatabaseAndReportsProgress) {
    // Refusals (tables this small database lacks) are skipped; each reaches the trace.
    auto tracer = std::make_shared<TestTracer>();
    auto db = Run(SchemaProcedureNames(), tracer);
    // Pins the number of procedures, so adding or removing one means changing this figure too.
    EXPECT_EQ(SchemaProcedureNames().size(), 22);
    TADOConnectionEditor editor(db->connection());
    // None of these tables is in the old script, so finding one proves that a procedure created
    // it.
    for (const char* table :
         {"ABSTREENODE", "PROPDEFDOMAIN", "DESCRIPTION", "MEASUREMENTENTITY", "MEASUREMENTUNIT",
          "SORTAMENTPROPDEF", "COMPOSITE", "EXTOBJECTPROXY", "CUSTOMTREELEAF"})
        EXPECT_TRUE(editor.TableExists(QString::fromLatin1(table))) << table;
    // The old script has no ASSEMBLY table, and the trace must name it even though the patch as a
    // whole succeeds.
    EXPECT_TRUE(tracer->Has(QStringLiteral("ASSEMBLY")));
}

TEST_P(SchemaProceduresTest, AnUnknownProcedureFailsThePatch) {
    // Built by hand instead of through Run, which expects the patch to succeed.
    auto db = std::make_unique<FixtureDatabase>(GetParam());
    db->runScript(VersionTableScript(QStringLiteral("1.3.3")) + QString::fromUtf8(kOldStructure));
    TPatchProxy* proxy = nullptr;
    TestPatcher patcher(db->connection(), [&](TestPatcher& p) {
        proxy = p.AddVersion(QStringLiteral("Версия 1.3.3"), QStringLiteral("1.3.3"))
                    ->AddPatch(FnPatchClass(QStringLiteral("TBad"), [](FnPatch& patch) {
                        // The work returns true after this call, so the failure expected below has
                        // to come from RunSchemaProcedures itself.
                        RunSchemaProcedures(patch, patch.Editor(), {QStringLiteral("NoSuchProcedure")});
                        return true;
                    }));
    });
    auto tracer = std::make_shared<TestTracer>();
    patcher.SetTracer(tracer);
    ASSERT_TRUE(patcher.Prepare());
    patcher.Execute(nullptr);
    EXPECT_FALSE(patcher.Success());
    EXPECT_TRUE(tracer->Has(QStringLiteral("NoSuchProcedure")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaProceduresTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
