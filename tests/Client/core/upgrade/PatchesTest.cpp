/*
 * Checks patch runs without the real dialog: where a run starts, which patches it executes, what
 * is committed or rolled back, and which progress stays stored. Most patches here insert their
 * class name into LOG, so LOG read in row order is the history of committed work, while the HASH
 * row in VERSION names the last patch whose progress was kept. A test sets the stored state,
 * builds a version tree, calls Prepare and then Execute or Run, and compares both tables. A tracer
 * shared with the patchers shows what was reported.
 */
#include "UpgradeTestSupport.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

const char* kScript = R"(
CREATE TABLE LOG (NAME TEXT(255));
)";

// A controller that only records what it is told.
class RecordingController : public IPatcherController {
public:
    int shown = 0;
    QStringList states;
    void ProgressStart(TCustomPatch&, int) override {}
    void ProgressStep(TCustomPatch&, int) override {}
    void ProgressEnd(TCustomPatch&) override {}
    void ShowStatus(TCustomPatch*, const QString&) override {}
    // Records class and state in order of arrival, for example "TA=0" when TA starts and "TA=1"
    // when it is done.
    void StateChanged(TCustomPatch& patch) override {
        states.append(QStringLiteral("%1=%2").arg(patch.ClassName()).arg(patch.State()));
    }
    void SelectItem(TPatchItem&) override {}
    // Returns at once and starts nothing, so after a Run that shows the dialog no patch has been
    // executed.
    void Show(TCustomPatcher&) override { ++shown; }
};

// Writes its own name into LOG and answers true.
bool Logs(FnPatch& p) {
    // The insert belongs to the patch's own transaction: if the patch is rolled back, its name
    // vanishes from LOG too.
    p.Sql(QStringLiteral("INSERT INTO LOG (NAME) VALUES ('%1')").arg(p.ClassName()));
    return true;
}

class PatchesTest : public ::testing::Test {
protected:
    PatchesTest() : fixture(FixtureEngine::SQLite), tracer(std::make_shared<TestTracer>()) {
        fixture.runScript(VersionTableScript(QStringLiteral("1.0")) + QString::fromUtf8(kScript));
    }

    // The tracer is the fixture's and is shared by all patchers made here, so a test that runs
    // several must reset it between runs.
    std::unique_ptr<TestPatcher> Patcher(TestPatcher::Builder build) {
        auto patcher = std::make_unique<TestPatcher>(fixture.connection(), std::move(build));
        patcher->SetTracer(tracer);
        return patcher;
    }
    QStringList Log() {
        QStringList names;
        QSqlQuery q(fixture.connection());
        // ROWID is SQLite's own row number and grows with the inserts made here, so the names come
        // back in the order the patches ran.
        q.exec(QStringLiteral("SELECT NAME FROM LOG ORDER BY ROWID"));
        while (q.next())
            names.append(q.value(0).toString());
        return names;
    }
    // Empties the table first so that no HASH of an earlier case survives. An empty hash writes no
    // HASH row at all, which stands for a version with no patch finished yet.
    void SetProgress(const QString& version, const QString& hash) {
        QSqlQuery q(fixture.connection());
        q.exec(QStringLiteral("DELETE FROM VERSION"));
        q.exec(QStringLiteral("INSERT INTO VERSION VALUES ('VERSION', '%1')").arg(version));
        if (!hash.isEmpty())
            q.exec(QStringLiteral("INSERT INTO VERSION VALUES ('HASH', '%1')").arg(hash));
    }

    FixtureDatabase fixture;
    std::shared_ptr<TestTracer> tracer;
};

// Two versions: 1.0 with A, B (and a group with C); 2.0 with B again and D.
void TwoVersions(TestPatcher& p, int optionsB = 0, FnPatch::Work workC = Logs) {
    // TB sits under both versions on purpose: it shows that a hash is looked up under the stored
    // version, and what happens to a class that comes up twice.
    TPatchVersion* v1 = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
    v1->AddPatch(FnPatchClass(QStringLiteral("TA"), Logs));
    v1->AddPatch(FnPatchClass(QStringLiteral("TB"), Logs, optionsB));
    v1->AddGroup(QStringLiteral("Группа"))->AddPatch(FnPatchClass(QStringLiteral("TC"), workC));
    TPatchVersion* v2 = p.AddVersion(QStringLiteral("Версия 2.0"), QStringLiteral("2.0"));
    v2->AddPatch(FnPatchClass(QStringLiteral("TB"), Logs, optionsB));
    v2->AddPatch(FnPatchClass(QStringLiteral("TD"), Logs));
}

TEST_F(PatchesTest, WhereTheRunStartsFollowsVersionAndHash) {
    struct Case {
        const char* version;
        const char* hash;
        bool prepared;
        QStringList runs;
    };
    // With 1.0 and TB the match is the TB under 1.0, so TC and all of 2.0 follow; with 2.0 and TB
    // only TD is left. The first row lists TB twice because the list holds every pending proxy; a
    // repeated class is skipped only during execution.
    const Case cases[] = {
        {"1.0", "", true, {"TA", "TB", "TC", "TB", "TD"}},
        {"2.0", "", true, {"TB", "TD"}},
        // A hash resumes after the proxy of that class under the stored version.
        {"1.0", "TB", true, {"TC", "TB", "TD"}},
        {"2.0", "TB", true, {"TD"}},
        // The last patch: nothing to run, yet prepared.
        {"2.0", "TD", true, {}},
        // A label no node bears: nothing starts.
        {"5.0", "", false, {}},
        // A hash no item bears falls back to the version.
        {"2.0", "TZ", true, {"TB", "TD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + "/" + c.hash);
        SetProgress(QString::fromLatin1(c.version), QString::fromLatin1(c.hash));
        auto patcher = Patcher([](TestPatcher& p) { TwoVersions(p); });
        EXPECT_EQ(patcher->Prepare(), c.prepared);
        QStringList names;
        // Also read when Prepare answered false: the list must then be empty and Remaining 0.
        for (TPatchProxy* proxy : patcher->ExecuteList())
            names.append(proxy->GetName());
        EXPECT_EQ(names, c.runs);
        EXPECT_EQ(patcher->Remaining(), c.runs.size());
    }
}

TEST_F(PatchesTest, ShownItemsStartWithTheAncestorsOfTheFirstPatch) {
    SetProgress(QStringLiteral("1.0"), QStringLiteral("TB"));
    auto patcher = Patcher([](TestPatcher& p) { TwoVersions(p); });
    ASSERT_TRUE(patcher->Prepare());
    QStringList captions;
    for (TPatchItem* item : patcher->ShownItems())
        captions.append(item->GetCaption());
    // The run resumes after TB of 1.0, so TC comes first. Its root, version and group are put in
    // front of it, while the finished TA and TB are left out.
    EXPECT_EQ(captions, (QStringList{"Обновление", "Версия 1.0", "Группа", "TC", "Версия 2.0", "TB", "TD"}));
}

TEST_F(PatchesTest, RunsOutcomesAsATable) {
    // Logs before it answers false, so the missing TC row in LOG proves the rollback; without the
    // insert the test could not tell.
    const FnPatch::Work fails = [](FnPatch& p) {
        Logs(p);
        return false;
    };
    // Logs first for the same reason, then leaves by exception instead of by result.
    const FnPatch::Work raises = [](FnPatch& p) -> bool {
        Logs(p);
        throw EPatchError(QStringLiteral("сбой в патче"));
    };
    struct Case {
        const char* name;
        int optionsB;
        FnPatch::Work workC;
        // Make storing the progress or committing fail. Both strike at the first patch, TA, so
        // those cases end with an empty LOG and no hash.
        bool failStore, failCommit;
        bool success;
        QStringList log;    // committed rows of LOG
        QString hash;       // stored progress afterwards
        const char* traced; // a line the trace holds
    };
    // Each patch commits on its own. When TC fails, TA and TB stay and the hash remains TB; when
    // the failure is tolerated, the run goes on, skips the second TB as already run, and ends at
    // TD.
    const Case cases[] = {
        {"plain run: a repeated class runs once",
         0,
         Logs,
         false,
         false,
         true,
         {"TA", "TB", "TC", "TD"},
         "TD",
         "Ok"},
        {"bit 8: a repeated class runs again",
         poRepeatable,
         Logs,
         false,
         false,
         true,
         {"TA", "TB", "TC", "TB", "TD"},
         "TD",
         "Ok"},
        {"false stops the run, rolled back",
         0,
         fails,
         false,
         false,
         false,
         {"TA", "TB"},
         "TB",
         "RollbackTransaction"},
        {"bit 4 tolerates false, still rolled back",
         0,
         fails,
         false,
         false,
         true,
         {"TA", "TB", "TD"},
         "TD",
         "RollbackTransaction"},
        {"a raising patch leaves none of its rows",
         0,
         raises,
         false,
         false,
         false,
         {"TA", "TB"},
         "TB",
         "сбой в патче"},
        {"failing progress store: nothing of the patch",
         0,
         Logs,
         true,
         false,
         false,
         {},
         "",
         "VERSION недоступна"},
        {"failing commit: nothing of the patch", 0, Logs, false, true, false, {}, "", "commit refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetProgress(QStringLiteral("1.0"), {});
        // The database and the tracer outlive a case, so rows, trace text and the shown count are
        // reset before each one.
        QSqlQuery(fixture.connection()).exec(QStringLiteral("DELETE FROM LOG"));
        tracer->Clear();
        tracer->shown = 0;
        // The option is chosen by the start of the case's name, so renaming that case would turn
        // the tolerance off.
        const bool tolerate = QString::fromLatin1(c.name).startsWith(QLatin1String("bit 4"));
        auto patcher = Patcher([&](TestPatcher& p) {
            TPatchVersion* v1 = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
            v1->AddPatch(FnPatchClass(QStringLiteral("TA"), Logs));
            v1->AddPatch(FnPatchClass(QStringLiteral("TB"), Logs, c.optionsB));
            // Unlike in TwoVersions, TC stands directly under the version and has a caption, which
            // the trace check below looks for.
            v1->AddPatch(FnPatchClass(QStringLiteral("TC"), c.workC, tolerate ? poTolerateFailure : 0, {},
                                      QStringLiteral("Патч C")));
            TPatchVersion* v2 = p.AddVersion(QStringLiteral("Версия 2.0"), QStringLiteral("2.0"));
            v2->AddPatch(FnPatchClass(QStringLiteral("TB"), Logs, c.optionsB));
            v2->AddPatch(FnPatchClass(QStringLiteral("TD"), Logs));
        });
        patcher->failStoreProgress = c.failStore;
        patcher->failCommit = c.failCommit;
        ASSERT_TRUE(patcher->Prepare());
        // Without a controller the run has no window to report to; the outcome shows only in the
        // database, the trace and the patcher itself.
        patcher->Execute(nullptr);
        EXPECT_EQ(patcher->Success(), c.success);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(TestPatcher::Read(fixture.connection(), QStringLiteral("HASH")), c.hash);
        EXPECT_TRUE(tracer->Has(QString::fromUtf8(c.traced))) << tracer->GetText().toStdString();
        // A failed interactive run opens the trace for the user.
        EXPECT_EQ(tracer->shown, c.success ? 0 : 1);
        // Leaves the two cases that stop at TC; with a failing store or commit the run ends at TA
        // and never reaches it. Of five pending patches three have been taken up, so a failed
        // patch no longer counts as remaining.
        if (!c.success && !c.failStore && !c.failCommit) {
            EXPECT_TRUE(tracer->Has(QStringLiteral("Патч C")));
            EXPECT_EQ(patcher->Remaining(), 2); // TB and TD of 2.0 never ran
        }
    }
}

TEST_F(PatchesTest, ANotNeededPatchIsCommittedWithoutProgress) {
    auto patcher = Patcher([](TestPatcher& p) {
        TPatchVersion* v1 = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
        v1->AddPatch(FnPatchClass(QStringLiteral("TA"), Logs));
        // The last argument answers whether the patch is needed. As it says no, the work is not
        // called and LOG gets no TN row.
        v1->AddPatch(FnPatchClass(QStringLiteral("TN"), Logs, 0, [] { return false; }));
    });
    ASSERT_TRUE(patcher->Prepare());
    RecordingController controller;
    patcher->Execute(&controller);
    EXPECT_TRUE(patcher->Success());
    EXPECT_EQ(Log(), QStringList{"TA"});
    // Only TA stored progress. The hash stays at TA, so a later run would come to TN again and ask
    // anew whether it is needed.
    EXPECT_EQ(patcher->stored, 1);
    EXPECT_EQ(TestPatcher::Read(fixture.connection(), QStringLiteral("HASH")), QStringLiteral("TA"));
    // TN goes straight to state 1 without passing 0, the state of a running patch.
    EXPECT_EQ(controller.states, (QStringList{"TA=0", "TA=1", "TN=1"}));
}

TEST_F(PatchesTest, AnUnattendedFailedRunDoesNotOpenTheTrace) {
    auto patcher = Patcher([](TestPatcher& p) {
        p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"))
            ->AddPatch(FnPatchClass(QStringLiteral("TA"), [](FnPatch&) { return false; }));
    });
    // The same failure in an interactive run sets shown to 1, as the table above checks; with
    // nobody at the screen the trace must stay closed.
    patcher->SetUnattended(true);
    ASSERT_TRUE(patcher->Prepare());
    patcher->Execute(nullptr);
    EXPECT_FALSE(patcher->Success());
    EXPECT_EQ(tracer->shown, 0);
}

TEST_F(PatchesTest, RunShowsTheDialogOnlyForVisiblePatches) {
    // Runs the same single patch once visible and once hidden, resetting progress and LOG so that
    // the second pass does not find the work of the first.
    for (const int options : {0, int(poHidden)}) {
        SCOPED_TRACE(options);
        SetProgress(QStringLiteral("1.0"), {});
        QSqlQuery(fixture.connection()).exec(QStringLiteral("DELETE FROM LOG"));
        auto patcher = Patcher([options](TestPatcher& p) {
            p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"))
                ->AddPatch(FnPatchClass(QStringLiteral("TA"), Logs, options));
        });
        ASSERT_TRUE(patcher->Prepare());
        RecordingController controller;
        patcher->Run(&controller);
        if (options == poHidden) {
            // Only hidden patches: no version node is shown either, and they run at once.
            EXPECT_EQ(controller.shown, 0);
            EXPECT_TRUE(patcher->ShownItems().isEmpty());
            EXPECT_EQ(Log(), QStringList{"TA"});
        } else {
            // Run only shows the controller and leaves starting the patches to it, so LOG is still
            // empty.
            EXPECT_EQ(controller.shown, 1);
            EXPECT_TRUE(Log().isEmpty());
        }
    }
}

TEST_F(PatchesTest, RegistryFindsClassesByExactName) {
    // Registered through a free function rather than on a patcher, and not removed here, so the
    // name should not be used for another class in this program.
    RegisterPatchClass(FnPatchClass(QStringLiteral("TRegisteredPatch"), Logs, poShowRemaining));
    ASSERT_NE(FindPatchClass(QStringLiteral("TRegisteredPatch")), nullptr);
    EXPECT_EQ(FindPatchClass(QStringLiteral("TRegisteredPatch"))->Options, poShowRemaining);
    // The lookup is case-sensitive and answers null for a name it does not know.
    EXPECT_EQ(FindPatchClass(QStringLiteral("tregisteredpatch")), nullptr);
    TestPatcher patcher(fixture.connection(), [](TestPatcher&) {});
    // By contrast, adding a patch under an unknown name throws, so a misspelt class cannot be
    // dropped silently from the tree.
    EXPECT_THROW(patcher.AddPatch(QStringLiteral("TUnknownPatch")), EPatchError);
    EXPECT_EQ(patcher.AddPatch(QStringLiteral("TRegisteredPatch"))->GetName(),
              QStringLiteral("TRegisteredPatch"));
}

} // namespace
