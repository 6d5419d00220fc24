/*
 * Checks that a chain of upgrade patches is atomic: wherever a run breaks, the database equals the
 * state before or after the broken patch, and a later run completes the chain. Each test fills a
 * new fixture database, runs a TestPatcher over it with a fault injected or a leftover prepared,
 * reopens the connection and then inspects the database, mostly by comparing digests. The cases
 * run on SQLite and on Firebird, where a server is available.
 */
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// The quantities 1 to 4 let the chain split the rows at QTY > 2. The NULLs, the blobs, the index
// and the view are there so that the table rebuilt or altered by a patch has more than plain
// values to preserve.
const char* kScript = R"(
CREATE TABLE ITEMS (BOLD_ID INTEGER NOT NULL, NAME TEXT(40), QTY INTEGER, OLDCOL TEXT(20), PIC BLOB);
INSERT INTO ITEMS VALUES (1, 'Болт', 1, 'a', X'00FF');
INSERT INTO ITEMS VALUES (2, 'Гайка', 2, 'b', NULL);
INSERT INTO ITEMS VALUES (3, 'Шайба', 3, 'c', X'0A1B');
INSERT INTO ITEMS VALUES (4, 'Винт', 4, NULL, NULL);
CREATE INDEX ITEMS_NAME ON ITEMS (NAME);
CREATE TABLE OLDTAB (ID INTEGER, NOTE TEXT(10));
INSERT INTO OLDTAB VALUES (7, 'old');
CREATE VIEW ITEMNAMES (BOLD_ID, NAME) AS SELECT BOLD_ID, NAME FROM ITEMS;
)";

// The chain: create a table, add a column and fill it, move rows, drop a column and a table.
const QStringList kChain{"TCreateArchive", "TAddPrice", "TMoveRows", "TDropOld"};

// The patches depend on their order. PRICE becomes 10 to 40; then rows 3 and 4 move to ARCHIVE
// beside row 100, and the remaining quantities become 101 and 102. Were the last patch run before
// the move, every row would satisfy QTY > 2. Its addition is also not repeatable: applied twice it
// would give 201 and 202, so a patch run again after its commit shows in the digest.
void BuildChain(TestPatcher& p) {
    TPatchVersion* v = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
    v->AddPatch(FnPatchClass(QStringLiteral("TCreateArchive"), [](FnPatch& patch) {
        patch.Editor().CreateTable(QStringLiteral("ARCHIVE"),
                                   {{QStringLiteral("BOLD_ID"), ftInteger, 0, ikUnique},
                                    {QStringLiteral("NAME"), ftString, 40, ikNone}});
        patch.Sql(QStringLiteral("INSERT INTO ARCHIVE (BOLD_ID, NAME) VALUES (100, 'Заготовка')"));
        return true;
    }));
    v->AddPatch(FnPatchClass(QStringLiteral("TAddPrice"), [](FnPatch& patch) {
        if (!patch.Editor().AddColumn(QStringLiteral("ITEMS"), QStringLiteral("PRICE"), QStringLiteral("0"),
                                      {ftInteger, 0, ikIndex}))
            return false;
        patch.Sql(QStringLiteral("UPDATE ITEMS SET PRICE = QTY * 10"));
        return true;
    }));
    v->AddPatch(FnPatchClass(QStringLiteral("TMoveRows"), [](FnPatch& patch) {
        patch.Sql(QStringLiteral(
            "INSERT INTO ARCHIVE (BOLD_ID, NAME) SELECT BOLD_ID, NAME FROM ITEMS WHERE QTY > 2"));
        patch.Sql(QStringLiteral("DELETE FROM ITEMS WHERE QTY > 2"));
        return true;
    }));
    v->AddPatch(FnPatchClass(QStringLiteral("TDropOld"), [](FnPatch& patch) {
        patch.Sql(QStringLiteral("UPDATE ITEMS SET QTY = QTY + 100"));
        return patch.Editor().DropColumn(QStringLiteral("ITEMS"), QStringLiteral("OLDCOL")) &&
               patch.Editor().DropTable(QStringLiteral("OLDTAB"));
    }));
}

class AtomicityTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
    }
    // Puts the version table at 1.0 before the tables of the script, so every run starts from the
    // same version and data. The caller owns the database.
    std::unique_ptr<FixtureDatabase> Fresh() {
        auto db = std::make_unique<FixtureDatabase>(GetParam());
        db->runScript(VersionTableScript(QStringLiteral("1.0")) + QString::fromUtf8(kScript));
        return db;
    }
    // One run; returns its success.
    bool RunOnce(FixtureDatabase& db, testsupport::PatchFaultInjector* injector,
                 std::shared_ptr<TestTracer> tracer = {}) {
        // A new patcher is built for each call, so a resumed run carries nothing over in the
        // patcher object from the interrupted one.
        TestPatcher patcher(db.connection(), BuildChain);
        patcher.SetTracer(tracer ? tracer : std::make_shared<TestTracer>());
        patcher.SetUnattended(true);
        patcher.SetFaultInjector(injector);
        if (!patcher.Prepare())
            return false;
        patcher.Execute(nullptr);
        // With an injector a failed run may be just what the caller wants, so only a run without
        // one reports the failure here, together with its trace.
        if (!patcher.Success() && !injector)
            ADD_FAILURE() << patcher.Tracer()->GetText().toStdString();
        return patcher.Success();
    }
};

TEST_P(AtomicityTest, AnInterruptedPatchLeavesTheStateBeforeOrAfterItAndResumes) {
    // The state after each patch of an uninterrupted run: digest[0] before the first.
    QStringList digests;
    {
        // The list ends with five digests: digests[i] is the state before kChain[i] and digests[i
        // + 1] the state after it.
        auto db = Fresh();
        digests.append(testsupport::databaseDigest(db->connection()));
    }
    for (const QString& name : kChain) {
        auto db = Fresh();
        testsupport::PatchFaultInjector stop;
        stop.stopAfter(name);
        auto tracer = std::make_shared<TestTracer>();
        // A stop requested after a patch counts as success, unlike the breaks injected further
        // down.
        ASSERT_TRUE(RunOnce(*db, &stop, tracer)) << tracer->GetText().toStdString();
        db->reopen();
        digests.append(testsupport::databaseDigest(db->connection()));
    }
    // If two neighbouring states were equal, the comparison below could not tell a patch rolled
    // back from a patch committed.
    for (int i = 1; i < digests.size(); ++i)
        ASSERT_NE(digests[i], digests[i - 1]) << "patch " << i << " changed nothing";

    for (int i = 0; i < kChain.size(); ++i) {
        for (const TPatchFaultPoint point : {TPatchFaultPoint::BeforeCommit, TPatchFaultPoint::AfterCommit}) {
            const bool after = point == TPatchFaultPoint::AfterCommit;
            SCOPED_TRACE(kChain[i].toStdString() + (after ? " after commit" : " before commit"));
            auto db = Fresh();
            testsupport::PatchFaultInjector injector;
            injector.breakAt(kChain[i], point);
            auto tracer = std::make_shared<TestTracer>();
            // The run reports failure at both points, even when the patch has already been
            // committed; only the digest tells them apart.
            EXPECT_FALSE(RunOnce(*db, &injector, tracer));
            EXPECT_EQ(injector.hits(), 1);
            EXPECT_TRUE(tracer->Has(QStringLiteral("Прерывание обновления на ") + kChain[i]));
            db->reopen();
            // For TMoveRows, index 2, a break before the commit must leave digests[2], and a break
            // after it digests[3].
            EXPECT_EQ(testsupport::databaseDigest(db->connection()), digests[after ? i + 1 : i]);
            // The next start resumes and ends where an uninterrupted run ends.
            EXPECT_TRUE(RunOnce(*db, nullptr));
            db->reopen();
            EXPECT_EQ(testsupport::databaseDigest(db->connection()), digests.last());
        }
    }
}

// Both failures are set from the start and so strike the first patch, TCreateArchive. That is why
// the digest of the untouched fixture is the expected result, with the new table and its row gone.
TEST_P(AtomicityTest, AFailingPatchKeepsTheStateBeforeItWithItsErrorTraced) {
    struct Case {
        const char* name;
        bool failStore, failCommit;
        const char* traced;
    };
    const Case cases[] = {{"progress store fails", true, false, "VERSION недоступна"},
                          {"commit fails", false, true, "commit refused"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = Fresh();
        const QString before = testsupport::databaseDigest(db->connection());
        auto tracer = std::make_shared<TestTracer>();
        TestPatcher patcher(db->connection(), BuildChain);
        patcher.SetTracer(tracer);
        patcher.failStoreProgress = c.failStore;
        patcher.failCommit = c.failCommit;
        ASSERT_TRUE(patcher.Prepare());
        patcher.Execute(nullptr);
        EXPECT_FALSE(patcher.Success());
        // The error must be shown exactly once, and the trace must hold both its cause and the
        // name of the patch.
        EXPECT_EQ(tracer->shown, 1);
        EXPECT_TRUE(tracer->Has(QString::fromUtf8(c.traced))) << tracer->GetText().toStdString();
        EXPECT_TRUE(tracer->Has(QStringLiteral("TCreateArchive")));
        db->reopen();
        EXPECT_EQ(testsupport::databaseDigest(db->connection()), before);
    }
}

TEST_P(AtomicityTest, AProgramCutOffInsideAPatchIsSetRightAtTheNextStart) {
    // The program dies after the patch's addition and data: nothing is rolled back or undone by it.
    auto db = Fresh();
    const QString before = testsupport::databaseDigest(db->connection());
    {
        TestPatcher patcher(db->connection(), [](TestPatcher& p) {
            // The single patch bears the name of the first one in the full chain, so the next
            // start meets the same patch unfinished.
            p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"))
                ->AddPatch(FnPatchClass(QStringLiteral("TCreateArchive"), [](FnPatch& patch) -> bool {
                    patch.Editor().CreateTable(QStringLiteral("ARCHIVE"),
                                               {{QStringLiteral("BOLD_ID"), ftInteger, 0, ikUnique}});
                    patch.Sql(QStringLiteral("INSERT INTO ARCHIVE (BOLD_ID) VALUES (100)"));
                    // Thrown after both the table and its row were made, so there is work of each
                    // kind to be left behind.
                    throw EPatchError(QStringLiteral("cut off"));
                }));
        });
        patcher.SetTracer(std::make_shared<TestTracer>());
        patcher.cutOff = true;
        ASSERT_TRUE(patcher.Prepare());
        patcher.Execute(nullptr);
        EXPECT_FALSE(patcher.Success());
    }
    // The open transaction goes with the connection.
    db->reopen();
    // The next start removes the addition before anything else, then runs the chain to its end.
    auto tracer = std::make_shared<TestTracer>();
    // This run breaks before its first commit, so it adds nothing lasting of its own. A digest
    // equal to the one taken at the start then shows that the leftover of the cut off run is gone;
    // a full run would hide that behind its own changes.
    testsupport::PatchFaultInjector stopAtOnce;
    stopAtOnce.breakAt(kChain.first(), TPatchFaultPoint::BeforeCommit);
    EXPECT_FALSE(RunOnce(*db, &stopAtOnce, tracer));
    db->reopen();
    EXPECT_EQ(testsupport::databaseDigest(db->connection()), before);
    // The full chain can now create ARCHIVE again, which a leftover table of that name would
    // obstruct.
    EXPECT_TRUE(RunOnce(*db, nullptr));
}

TEST_P(AtomicityTest, NotesOfACutOffRunAreFinishedFirst) {
    if (GetParam() != FixtureEngine::Firebird)
        GTEST_SKIP() << "only Firebird keeps notes";
    struct Case {
        const char* name;
        const char* kind;
        const char* statement;
        std::function<bool(TADOConnectionEditor&)> done;
    };
    // Each case pairs a note with a check of its effect. The last statement names a table that
    // does not exist, so it has nothing to do; its check confirms that OLDTAB was left alone.
    const Case cases[] = {
        {"an uncommitted addition is removed", "U", "DROP TABLE OLDTAB",
         [](TADOConnectionEditor& e) { return !e.TableExists(QStringLiteral("OLDTAB")); }},
        {"a committed removal is run", "R", "ALTER TABLE ITEMS DROP OLDCOL",
         [](TADOConnectionEditor& e) {
             return !e.ColumnExists(QStringLiteral("ITEMS"), QStringLiteral("OLDCOL"));
         }},
        {"work already done only loses its note", "R", "DROP TABLE NOSUCHTABLE",
         [](TADOConnectionEditor& e) { return e.TableExists(QStringLiteral("OLDTAB")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case keeps the OLDTAB dropped by the first from spoiling the
        // check of the last.
        auto db = Fresh();
        QSqlQuery q(db->connection());
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE TABLE PATCHPENDING (ID INTEGER NOT NULL, KIND CHAR(1), STATEMENT "
                                  "VARCHAR(2000))")));
        // The statement goes into a quoted SQL literal as it is, so a case's statement must
        // contain no single quote.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO PATCHPENDING VALUES (1, '%1', '%2')")
                               .arg(QLatin1String(c.kind), QLatin1String(c.statement))));
        TestPatcher patcher(db->connection(), BuildChain);
        // Called directly, without Prepare or Execute, so the chain's own patches cannot produce
        // the effect being checked.
        patcher.FinishPendingWork();
        db->reopen();
        TADOConnectionEditor editor(db->connection());
        EXPECT_TRUE(c.done(editor));
        QSqlQuery left(db->connection());
        ASSERT_TRUE(left.exec(QStringLiteral("SELECT COUNT(*) FROM PATCHPENDING")) && left.next());
        // A note must go even when its statement had nothing to do, or it would be taken up again
        // at each start.
        EXPECT_EQ(left.value(0).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AtomicityTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
