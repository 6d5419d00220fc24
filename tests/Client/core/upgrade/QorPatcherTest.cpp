/*
 * Runs the catalogue patcher over small fixture databases, on SQLite and on Firebird, and checks
 * which patches it lists, what it commits and where it resumes after being cut off. Placeholders
 * registered under the patch tree's names replace the real patches and count their runs in one
 * shared map, so a test can tell a repeated patch from a skipped one. A typical test fills the
 * fixture, prepares a patcher over an in-memory object space, executes it, reopens the database
 * and reads the rows back. Later tests put the real object system in place of the in-memory one.
 */
#include "Client/base/qorDataBase.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "OsysPatcherSpace.h"
#include "UpgradeTestSupport.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueRoundTrip.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QMap>
#include <QSqlRecord>
#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// How often each placeholder ran.
QMap<QString, int>& Runs() {
    // One map for the whole process, because the registry creates the patches and a test has no
    // handle on them. It outlives a patcher, so counts add up over a stopped run and its
    // resumption; SetUp empties it.
    static QMap<QString, int> runs;
    return runs;
}

// Stands for a patch that comes with a later piece of work: it only counts its runs.
class Placeholder : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
        // One C++ class is registered under many names, so the count goes by ClassName(), which
        // gives the registered name. The first run of a name inserts 0 and makes it 1.
        ++Runs()[ClassName()];
        return true;
    }
};

// A with-system placeholder: makes objects, runs a statement of its own.
class SystemPlaceholder : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override;
};

// The object space as the patcher sees it: objects are names kept in memory until saved into OBJS.
class FakeSpace : public IPatcherObjectSpace {
public:
    explicit FakeSpace(FixtureDatabase& db) : db_(db) {}
    // Asked of the fixture at every call instead of being kept here, since tests reopen the
    // fixture between runs.
    QSqlDatabase Connection() const override { return db_.connection(); }
    void OpenSystem() override {
        open = true;
        ++opened;
    }
    void SaveSystem() override { WritePending(); }
    // Forgets only what is still in memory. Rows that SaveSystem has already inserted are not
    // touched here and go away only when the transaction on the connection is rolled back.
    void DiscardSystem() override { pending.clear(); }
    // Leaves pending as it is. Names that a failed patch left behind would therefore still be
    // written by CloseAtEnd, which is how a test notices a missing DiscardSystem.
    void CloseSystem() override { open = false; }
    // What the object space does when it closes its system at the end of a connect: writes what is pending.
    void CloseAtEnd() { WritePending(); }

    // Public because SystemPlaceholder adds its names here directly.
    QStringList pending;
    bool open = false;
    // Counts the calls of OpenSystem on this space. Prepared makes a new space, so the count
    // belongs to one patcher.
    int opened = 0;

private:
    void WritePending() {
        QSqlQuery q(db_.connection());
        q.prepare(QStringLiteral("INSERT INTO OBJS (NAME) VALUES (?)"));
        // as_const keeps the range loop from detaching the shared list.
        for (const QString& name : std::as_const(pending)) {
            // exec() starts the positional binding over, so one prepared statement serves every
            // name in turn.
            q.addBindValue(name);
            if (!q.exec())
                throw EPatchError(q.lastError().text());
        }
        // Reached only when every insert succeeded. Clearing here keeps a CloseAtEnd after
        // SaveSystem from writing the same names twice; after a failed insert the whole list is
        // still pending.
        pending.clear();
    }
    FixtureDatabase& db_;
};

// Defined apart from its class because it needs the complete FakeSpace, which is declared after
// it.
bool SystemPlaceholder::Execute() {
    // An unchecked cast: this patch may run only under a patcher whose object space is a
    // FakeSpace. Tests over OsysPatcherSpace register MaterialPlaceholder under the same name
    // first.
    auto* space = static_cast<FakeSpace*>(GetObjectSpace());
    space->pending << QStringLiteral("первый") << QStringLiteral("второй");
    if (!ExecSQL(QStringLiteral("INSERT INTO NOTES (NOTE) VALUES ('системный')")))
        throw EPatchError(QStringLiteral("NOTES"));
    // Counted after the statement has succeeded, so a run that throws above is not counted. A run
    // rolled back later, at its commit, still is.
    ++Runs()[ClassName()];
    return true;
}

// Every name of the tree not built yet gets a placeholder (with the options the tree relies on);
// the system placeholder stands in for T40TransientSettings.
void RegisterPlaceholders() {
    // The real classes are registered first, then the placeholders. A later registration of a name
    // takes the place of an earlier one, which the MaterialPlaceholder tests rely on, and
    // repeating all of this in SetUp brings SystemPlaceholder back after them.
    RegisterQorPatchClasses();
    QStringList names{"T133UpdateStructurePatch",
                      "T133MoveDescriptionsPatch1",
                      "T133MoveDescriptionsPatch2",
                      "T133MoveTablesPatch",
                      "T133UpdatePropValuesPatch",
                      "T133DocumsPatch",
                      "T133DefinedSizesPatch",
                      "T133RepairDesignationPatternsPatch",
                      "T133WithoutSystemPatch",
                      "T20UpdateStructurePatch",
                      "T20LegacyPatch",
                      "T20SortProfDef",
                      "T20Codificator0Patch",
                      "T20Codificator1Patch",
                      "T20Codificator2Patch",
                      "T20CodificatorPribambas1Patch",
                      "T20CodificatorPribambas2Patch",
                      "T20CodificatorPribambas3Patch",
                      "T20UpdateGostTUPatch",
                      "T20SortamentDesignationPatternPatch",
                      "T20_12to13_Patch",
                      "T30UpdateStructurePatch",
                      "T31UpdateStructurePatch",
                      "T31EnsureCoatingFromCustomTreeLeafPatch",
                      "T31DiscardHiddenPropValuePatch",
                      "T31GostGroupPatch",
                      "T31GluingPatch",
                      "T31CouplePatch",
                      "T31CoatingExPatch",
                      "T31CreateAbilityViewsPatch"};
    names += FourZeroPatchNames();
    // These get poHidden, which keeps them out of ShownItems while they still stand in
    // ExecuteList. The list only selects an option: a name given here but absent from names would
    // not be registered by it.
    const QStringList hidden{"T40UpdateStructurePatch",
                             "T40ReportsPatch",
                             "T40ReportRangePatch",
                             "T40SupplierPatch",
                             "T40AdminWSPatch",
                             "T40CreateAbilityViewsPatch",
                             "T40CreateAbilityViewsPatch1",
                             "T40ReservedWords_Linter",
                             "T40Integrator1CPatch"};
    for (const QString& name : names)
        RegisterPatchClass(MakePatchClass<Placeholder>(name, {}, hidden.contains(name) ? poHidden : 0));
    RegisterPatchClass(MakePatchClass<Placeholder>(QStringLiteral("T40TransientSettings0"), {}, poHidden));
    // Needs a class derived from the with-system base, so it cannot go through the loop above. It
    // is the last patch of the tree: a catalogue whose HASH holds this name has nothing left to
    // run.
    RegisterPatchClass(
        MakePatchClass<SystemPlaceholder>(QStringLiteral("T40TransientSettings"), {}, poHidden));
}

// The notes and objects of the placeholders.
const char* kPlaceholderTables = R"(
CREATE TABLE NOTES (NOTE TEXT(40));
CREATE TABLE OBJS (NAME TEXT(40));
)";

// A version structure of testsupport/catalogue/structures ("version-<name>"), with HASH when given.
QString Version(const QString& name, const QString& hash = {}) {
    QString s = testsupport::structureScript(QStringLiteral("version-") + name);
    // HASH names the last patch finished. Without the row the start follows from the version label
    // alone: 3.1 begins at T31UpdateStructurePatch, while 4.0 with HASH T40TransientSettings0 has
    // just T40TransientSettings to run.
    if (!hash.isEmpty())
        s += QStringLiteral("INSERT INTO VERSION (ID, DATA) VALUES ('HASH', '%1');\n").arg(hash);
    return s;
}

// The old layout, with the version as two numbers in one row instead of ID and DATA rows.
// LegacyVersion(13, 3) writes NUM 13 and SUBNUM 3, which the patcher reads as 1.3.3.
QString LegacyVersion(int num, int subNum) {
    return QStringLiteral(
               "CREATE TABLE VERSION (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, NUM INTEGER, SUBNUM INTEGER);\n"
               "INSERT INTO VERSION (BOLD_ID, BOLD_TYPE, NUM, SUBNUM) VALUES (1, 5, %1, %2);\n")
        .arg(num)
        .arg(subNum);
}

QStringList Names(const QList<TPatchProxy*>& list) {
    QStringList out;
    for (const TPatchProxy* p : list)
        out << p->GetName();
    return out;
}

// Ends the run after the n-th entry of a class.
class StopAtNth : public IPatchFaultInjector {
public:
    StopAtNth(QString name, int n) : name_(std::move(name)), n_(n) {}
    void At(TPatchFaultPoint, const TCustomPatch&) override {}
    // The name is compared first, so seen_ grows only on entries of that class. With n = 2 the
    // first entry gives 1 == 2 and the run goes on, the second gives 2 == 2 and ends it. The count
    // is not reset, so another run needs a new object.
    bool StopAfter(const TCustomPatch& patch) override { return patch.ClassName() == name_ && ++seen_ == n_; }

private:
    QString name_;
    int n_;
    int seen_ = 0;
};

class QorPatcherTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    // Also called by tests that loop over cases, to give every case an empty database and zero
    // counts. When Firebird is not available the skip returns before db is made, and the test body
    // does not run.
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterPlaceholders();
        Runs().clear();
        db = std::make_unique<FixtureDatabase>(GetParam());
    }
    // The case's own script goes last so that it can alter the platform's tables; one test drops
    // BOLD_OBJECT that way. Needed before Prepared in tests that do not build the current
    // structure themselves.
    void Make(const QString& script) {
        db->runScript(testsupport::structureScript(QStringLiteral("platform")) +
                      QString::fromUtf8(kPlaceholderTables) + script);
    }

    // A patcher over the fixture, prepared.
    std::unique_ptr<TqorPatcher> Prepared(bool* found = nullptr) {
        // Replaces the space of the previous call. A patcher holds a plain pointer to its space,
        // so one returned earlier must not be run after this.
        space = std::make_unique<FakeSpace>(*db);
        auto p = std::make_unique<TqorPatcher>();
        p->SetObjectSpace(space.get());
        // A new tracer for every patcher: tracer->Lines shows the last prepared one and nothing of
        // the runs before it.
        tracer = std::make_shared<TestTracer>();
        p->SetTracer(tracer);
        // False when the stored version gives no place to start from, such as a missing VERSION
        // table. The patcher is returned all the same, so a test can look at its state.
        const bool ok = p->Prepare();
        if (found)
            *found = ok;
        return p;
    }
    QString Row(const QString& id) { return TestPatcher::Read(db->connection(), id); }

    // Declared before space, which refers to it: members are destroyed in reverse order, so the
    // database outlives the space.
    std::unique_ptr<FixtureDatabase> db;
    std::unique_ptr<FakeSpace> space;
    std::shared_ptr<TestTracer> tracer;
};

// Where a run starts and what it lists, by the stored version and hash.
TEST_P(QorPatcherTest, PrepareFindsTheStartOfTheRun) {
    struct Case {
        const char* what;
        QString script;
        bool found;
        bool unreadable;
        QStringList head;        // the first names to run
        int count;               // -1: not checked
        bool hiddenOnly = false; // every pending patch is hidden: nothing to show
    };
    // The start of the list for a 3.1 catalogue, in running order. It mixes real patches with
    // placeholders, because the order comes from the tree and not from who implements a name.
    const QStringList after31{"T31UpdateStructurePatch", "TDescriptionOwnerIDPatch", "T40HashesTablePatch",
                              "T133RepairDesignationPatternsPatch"};
    const Case cases[] = {
        {"3.1 without HASH", Version("3.1"), true, false, after31, 11 + 18},
        {"ability views 1 with MEASUREMENTENTITY",
         Version("4.0", "T40CreateAbilityViewsPatch1") + "CREATE TABLE MEASUREMENTENTITY (ID TEXT(255));\n",
         true,
         false,
         {"TDescriptionOwnerIDPatch", "T40ReservedWords_Linter"},
         5,
         true},
        {"ability views 1 without MEASUREMENTENTITY",
         Version("4.0", "T40CreateAbilityViewsPatch1"),
         true,
         false,
         {"TDescriptionOwnerIDPatch", "T40ReportsPatch"},
         16},
        {"no VERSION table", QString(), false, true, {}, 0},
        {"a label no node bears", Version("unknown"), false, true, {}, 0},
        {"legacy 1.3.3", Version("1.3.3"), true, false, {"T133UpdateStructurePatch"}, -1},
        {"legacy 2.0", Version("2.0"), true, false, {"T20UpdateStructurePatch"}, -1},
        {"3.0 without HASH", Version("3.0"), true, false, {"T30UpdateStructurePatch"}, -1},
        {"complete", Version("4.0", "T40TransientSettings"), true, false, {}, 0},
        {"all pending hidden",
         Version("4.0", "T40EnumSetPatch"),
         true,
         false,
         {"TDescriptionOwnerIDPatch", "T40ReservedWords_Linter", "T40Integrator1CPatch"},
         5,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Make(c.script);
        // Taken before the patcher exists and compared at the end of the case: Prepare has to
        // leave the database unchanged, both when it finds a start and when it cannot read the
        // version.
        const QString before = testsupport::databaseDigest(db->connection());
        bool found = false;
        auto p = Prepared(&found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(p->VersionUnreadable(), c.unreadable);
        const QStringList names = Names(p->ExecuteList());
        // Compares only the beginning of the list. An empty head matches any list, so for those
        // cases it is the count of 0 that shows nothing is pending. A list shorter than head
        // fails.
        EXPECT_EQ(names.mid(0, c.head.size()), c.head);
        if (c.count >= 0) {
            EXPECT_EQ(names.size(), c.count) << names.join(",").toStdString();
        }
        // Nothing is shown for two different reasons: no patch is pending, or all of them are
        // hidden. After T40EnumSetPatch five patches are pending and ShownItems is still empty.
        EXPECT_EQ(p->ShownItems().isEmpty(), c.hiddenOnly || names.isEmpty());
        EXPECT_EQ(testsupport::databaseDigest(db->connection()), before);
    }
}

// A 3.1 catalogue runs to the end: the shared classes once, the hash columns under every node, and
// the table holds exactly the two rows; the type rows follow the registry.
TEST_P(QorPatcherTest, CompleteRunFrom31) {
    Make(Version("3.1"));
    auto p = Prepared();
    p->Execute(nullptr);
    ASSERT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    // The framework traces the caption of every patch it runs (these have none: the class name).
    const auto ran = [&](const QString& name) {
        // Counts trace lines whose last word is the name: a line ending in " T40HashesTablePatch"
        // adds 1, a line "Ok" adds 0. Runs() cannot answer this for real patches, since only the
        // placeholders write to it.
        int n = 0;
        for (const QString& line : std::as_const(tracer->Lines))
            n += line.trimmed().section(QLatin1Char(' '), -1) == name;
        return n;
    };
    EXPECT_EQ(ran(QStringLiteral("T40HashesTablePatch")), 2);
    // A run that starts inside 4.0 passes at least two entries of this class, as the resume test
    // below shows. From 3.1 it is still taken once.
    EXPECT_EQ(ran(QStringLiteral("TDescriptionOwnerIDPatch")), 1);
    EXPECT_EQ(Runs().value("T133RepairDesignationPatternsPatch"), 1);
    EXPECT_EQ(Runs().value("T40TransientSettings"), 1);
    EXPECT_EQ(Rows(db->connection(), "SELECT ID, DATA FROM VERSION"),
              (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
    QStringList types;
    for (int i = 0; i < QorDataBase().Count(); ++i)
        types << QStringLiteral("%1|%2")
                     .arg(QorDataBase().Get(i).TypeNumber)
                     .arg(QorDataBase().Get(i).ClassName);
    // Sorted as text to match the order of the rows read back, so a type 10 would come before a
    // type 9.
    types.sort();
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_TYPE, CLASSNAME FROM BOLD_TYPE"), types);
    EXPECT_FALSE(Rows(db->connection(), "SELECT TABLENAME FROM BOLD_TABLES").contains("OBSOLETE"));
    bool found = false;
    // A second patcher over the finished catalogue must find HASH at the last patch and list
    // nothing.
    auto again = Prepared(&found);
    EXPECT_TRUE(again->ExecuteList().isEmpty());
}

// A run stopped right after the second TDescriptionOwnerIDPatch of 4.0 resumes after that entry:
// T40ReportsPatch, whose remap is not idempotent, does not run again.
TEST_P(QorPatcherTest, ResumeAfterTheSecondEntryOfAClass) {
    Make(Version("4.0", "T40UpdateStructurePatch"));
    {
        auto p = Prepared();
        // From this start the order is an entry of the class, T40ReportsPatch, another entry of
        // the class, T40ReservedWords_Linter. Stopping at the second leaves the reports patch done
        // and the linter not yet run.
        StopAtNth stop(QStringLiteral("TDescriptionOwnerIDPatch"), 2);
        p->SetFaultInjector(&stop);
        p->Execute(nullptr);
        EXPECT_EQ(Runs().value("T40ReportsPatch"), 1);
        EXPECT_EQ(Runs().value("T40ReservedWords_Linter"), 0);
    }
    db->reopen();
    auto p = Prepared();
    ASSERT_FALSE(p->ExecuteList().isEmpty());
    // The class name alone does not tell which of its entries was finished. Resuming after the
    // first would put T40ReportsPatch back on the list.
    EXPECT_EQ(p->ExecuteList().first()->GetName(), QStringLiteral("T40ReservedWords_Linter"));
    p->Execute(nullptr);
    EXPECT_TRUE(p->Success());
    // The count covers both runs, so 1 means the second run added nothing.
    EXPECT_EQ(Runs().value("T40ReportsPatch"), 1);
    // Whatever a run stores besides these two rows to mark its position has to be gone when it
    // ends.
    EXPECT_EQ(Rows(db->connection(), "SELECT ID FROM VERSION"), (QStringList{"HASH", "VERSION"}));
}

// Maps the two numbers of the old table to a label. 13 with 3 is 1.3.3, and both 20 with 0 and 21
// with 7 count as 2.0. 13 with 4 and 30 with 0 match no label, and "Unknown" goes together with
// VersionUnreadable.
TEST_P(QorPatcherTest, ReadsTheLegacyVersion) {
    struct Case {
        int num, subNum;
        QString label;
    };
    for (const Case& c : {Case{13, 3, "1.3.3"}, Case{20, 0, "2.0"}, Case{21, 7, "2.0"},
                          Case{13, 4, "Unknown"}, Case{30, 0, "Unknown"}}) {
        // Puts both numbers into one for the failure message: 13 and 3 show as 1303, 21 and 7 as
        // 2107.
        SCOPED_TRACE(c.num * 100 + c.subNum);
        SetUp();
        Make(LegacyVersion(c.num, c.subNum));
        auto p = Prepared();
        EXPECT_EQ(p->StoredVersion(), c.label);
        EXPECT_EQ(p->VersionUnreadable(), c.label == QStringLiteral("Unknown"));
    }
}

// The conversion of the legacy table cut off after each of its steps: the label is still read and the
// next call finishes the work.
TEST_P(QorPatcherTest, LegacyConversionResumesAfterEachStep) {
    // Each name is a fixture holding the table as one step of the conversion leaves it; the first
    // is the untouched old layout.
    const char* const cases[] = {"1.3.3", "1.3.3-id-added", "1.3.3-columns-added", "1.3.3-rows-written",
                                 "1.3.3-num-dropped"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        SetUp();
        Make(Version(c));
        // Read before the conversion is called, so the label has to come out of the half-converted
        // table itself.
        EXPECT_EQ(Prepared()->StoredVersion(), QStringLiteral("1.3.3"));
        TqorPatcher::ConvertLegacyVersion(db->connection());
        db->reopen();
        // SELECT * checks the columns as well as the row: an old column left behind would add a
        // field to the text and fail the comparison.
        EXPECT_EQ(Rows(db->connection(), "SELECT * FROM VERSION"), QStringList{"VERSION|1.3.3"});
        EXPECT_EQ(Prepared()->StoredVersion(), QStringLiteral("1.3.3"));
    }
}

// A with-system patch cut off before its commit leaves nothing: neither its objects, nor its
// statements, nor its progress; also not when the object space closes its system afterwards.
TEST_P(QorPatcherTest, WithSystemPatchIsOneTransaction) {
    Make(Version("4.0", "T40TransientSettings0"));
    {
        auto p = Prepared();
        testsupport::PatchFaultInjector fault;
        // At this point Execute has already put its names into the space and run its INSERT, so
        // there is something of each kind to take back.
        fault.breakAt(QStringLiteral("T40TransientSettings"), TPatchFaultPoint::BeforeCommit);
        p->SetFaultInjector(&fault);
        p->Execute(nullptr);
        EXPECT_FALSE(p->Success());
        EXPECT_FALSE(space->open);
        // Writes whatever is still pending, outside the patch. OBJS stays empty below only if the
        // patcher discarded the names when the patch failed.
        space->CloseAtEnd();
    }
    // The checks read through a new connection and so see only what was committed.
    db->reopen();
    EXPECT_TRUE(Rows(db->connection(), "SELECT NAME FROM OBJS").isEmpty());
    EXPECT_TRUE(Rows(db->connection(), "SELECT NOTE FROM NOTES").isEmpty());
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings0"));

    auto p = Prepared();
    p->Execute(nullptr);
    ASSERT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    // Prepared made a new space for this run, so the opening during the failed run is not in the
    // count.
    EXPECT_EQ(space->opened, 1);
    db->reopen();
    // In alphabetical order, not in the order in which the placeholder added them.
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM OBJS"), (QStringList{"второй", "первый"}));
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{"системный"});
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings"));
}

// AfterRun that fails leaves the run unfinished: the next connect runs it, and only it.
TEST_P(QorPatcherTest, UnfinishedAfterRunRunsAtTheNextConnect) {
    // One patch is left to run. Without BOLD_OBJECT the work after the patches fails, and GOST_MAT
    // is a leftover table whose removal will show that this work was done.
    Make(Version("4.0", "T40Integrator1CPatch") + "DROP TABLE BOLD_OBJECT;\n" +
         "CREATE TABLE GOST_MAT (BOLD_ID INTEGER);\n");
    {
        auto p = Prepared();
        p->Execute(nullptr);
        EXPECT_FALSE(p->Success());
    }
    db->reopen();
    db->runScript(QStringLiteral("CREATE TABLE BOLD_OBJECT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT);\n"));
    auto p = Prepared();
    // The last patch was committed although the run as a whole failed, so no patch is pending and
    // only the work after the patches remains.
    EXPECT_TRUE(p->ExecuteList().isEmpty());
    // Run is called here with an empty patch list. The proof that it did something is GOST_MAT
    // being gone, and the count of 1 shows that the patch was not repeated.
    p->Run(nullptr);
    EXPECT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    EXPECT_EQ(Runs().value("T40TransientSettings"), 1);
    TADOConnectionEditor editor(db->connection());
    EXPECT_FALSE(editor.TableExists(QStringLiteral("GOST_MAT")));
    EXPECT_EQ(Rows(db->connection(), "SELECT ID FROM VERSION"), (QStringList{"HASH", "VERSION"}));
}

// Values holding quotes reach SQL only bound; a table name that is not a plain name is refused.
TEST_P(QorPatcherTest, LookupBindsTheObjectId) {
    Make(Version("4.0", "T40TransientSettings") + testsupport::structureScript("lookup-ids"));
    auto p = Prepared();
    p->LookupKnownIds();
    EXPECT_EQ(p->GeneralDomainId(), 7);
    // 0 stands for an identity that was not found; the lookup does not throw for it.
    EXPECT_EQ(p->SortamentDomainId(), 0);
    EXPECT_EQ(p->LookupBoldIdByObjectId("PROPDEFDOMAIN", "O'Brien"), 8);
    // Bound, the whole text is one value that equals no stored id, hence 0. Pasted into the
    // statement, its OR part would hold for every row.
    EXPECT_EQ(p->LookupBoldIdByObjectId("PROPDEFDOMAIN", "x' OR '1'='1"), 0);
    // A table name cannot be bound, so it has to be checked before it goes into the statement, and
    // a bad one throws instead of giving 0.
    EXPECT_THROW(p->LookupBoldIdByObjectId("PROPDEFDOMAIN WHERE 1=1 --", "x"), EPatchError);
}

// The three patches of this unit on small fixtures.
TEST_P(QorPatcherTest, HashesAdminAndOwnerIdPatches) {
    Make(Version("4.0", "T40ReportRangePatch") + testsupport::structureScript("patches-4.0"));
    auto p = Prepared();
    ASSERT_EQ(p->ExecuteList().first()->GetName(), QStringLiteral("T40HashesTablePatch"));
    p->Execute(nullptr);
    ASSERT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    db->reopen();
    TADOConnectionEditor editor(db->connection());
    EXPECT_FALSE(editor.ColumnExists("GLUING", "HASHP"));
    for (const char* c : {"HASHA", "HASHR", "HASHP"})
        EXPECT_TRUE(editor.ColumnExists("MATERIAL", c)) << c;
    EXPECT_TRUE(editor.ColumnExists("DESCRIPTION", "OWNER_ID"));
    EXPECT_EQ(
        Rows(db->connection(), "SELECT BOLD_ID, BOLD_TYPE, ADMCATEGORY, HAVINGOBJECT FROM HAVINGCATEGORY"),
        (QStringList{"1000|701|10|500", "1001|701|11|501"}));
    // The two new HAVINGCATEGORY rows must also stand in BOLD_OBJECT with the same identity and
    // type: 1000 and 1001, both of type 701.
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_TYPE=701"),
              (QStringList{"1000|701", "1001|701"}));
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_TYPE IN (100,101)"),
              QStringList{});
    EXPECT_FALSE(editor.TableExists("ACCESSCATEGORY"));
    EXPECT_FALSE(editor.TableExists("ABSCATEGORYOBJECT"));
    // Rows 10 and 11 point to 20 through PARTOF, while 20 itself has -1. The empty last field of
    // row 20 is its missing OBJECTID.
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID, BOLD_TYPE, PARTOF, NAME, OBJECTID FROM ADMELEMENT"),
              (QStringList{"10|45|20|Категория|VCAT", "11|45|20|Вторая|VCAT2", "20|60|-1|Группа|"}));
}

// Each view lists the expected identities on a small catalogue; the index that has a view's name on
// SQLite gives way.
TEST_P(QorPatcherTest, ViewsListTheirIdentities) {
    Make(testsupport::structureScript("views"));
    QSqlDatabase c = db->connection();
    EXPECT_EQ(CreateAbilityViews(c), QStringList{});
    EXPECT_EQ(CreateCompositeOwnerViews(c), QStringList{});
    EXPECT_EQ(CreateSortamentMaterialView(c), QStringList{});
    // The views ending in 2 list a part of what their namesakes do: COMPOSITES_MATERIAL gives 100
    // and 101, COMPOSITES_MATERIAL2 just 101.
    const std::pair<const char*, QStringList> expected[] = {
        {"ABILITED_ENDMATERIALGROUP", {"1", "2"}},
        {"ABILITED_MATERIAL", {"100", "101"}},
        {"ABILITED_ENDSORTAMENTGROUP", {"4"}},
        {"ABILITED_SORTAMENT", {"200"}},
        {"ABILITED_ENDSHAPEGROUP", {"6"}},
        {"ABILITED_SHAPE", {"400"}},
        {"ABILITED_ENDPROCESSINGGROUP", {"6"}},
        {"ABILITED_PROCESSING", {"401"}},
        {"ABILITED_ENDGOSTGROUP", {"1", "4", "6"}},
        {"ABILITED_GOST_MAT", {"300"}},
        {"ABILITED_GOST_SORT", {"303"}},
        {"ABILITED_GOST_TU", {"305"}},
        {"COMPOSITES_ENDMATERIALGROUP", {"1", "2"}},
        {"COMPOSITES_MATERIAL", {"100", "101"}},
        {"GLUING_ENDMATERIALGROUP", {"1", "3", "5"}},
        {"GLUING_MATERIAL", {"100", "102"}},
        {"COUPLE_ENDMATERIALGROUP", {"2", "6"}},
        {"COUPLE_MATERIAL", {"101"}},
        {"COMPOSITES_ENDMATERIALGROUP2", {"2"}},
        {"COMPOSITES_MATERIAL2", {"101"}},
        {"ABILITED_SORTAMENTMATERIAL", {"250"}},
    };
    for (const auto& [view, ids] : expected)
        EXPECT_EQ(Rows(c, QStringLiteral("SELECT BOLD_ID FROM %1").arg(view)), ids) << view;
    TADOConnectionEditor editor(c);
    EXPECT_EQ(editor.GetIndexes(QStringLiteral("GLUING")).size(), 1);
}

// A new catalogue at the current structure takes one object of every stored class, holds exactly the
// two version rows and gives the patcher nothing to do; its views answer.
TEST_P(QorPatcherTest, NewCatalogueAtTheCurrentStructure) {
    // No Make here: CreateCurrentStructure builds the whole catalogue in the empty fixture,
    // version rows included. The CATALOGUE row is left out of the exact comparison and checked by
    // its presence.
    QSqlDatabase c = db->connection();
    ASSERT_NO_THROW(CreateCurrentStructure(c));
    EXPECT_EQ(Rows(c, "SELECT ID, DATA FROM VERSION WHERE ID <> 'CATALOGUE'"),
              (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
    // A new catalogue is made with its identity.
    EXPECT_EQ(Rows(c, "SELECT ID FROM VERSION WHERE ID = 'CATALOGUE'").size(), 1);
    bool found = false;
    auto p = Prepared(&found);
    EXPECT_TRUE(found);
    EXPECT_FALSE(p->VersionUnreadable());
    EXPECT_TRUE(p->ExecuteList().isEmpty());
    for (const QString& view :
         {QStringLiteral("GLUING_MATERIAL"), QStringLiteral("ABILITED_SORTAMENTMATERIAL"),
          QStringLiteral("COMPOSITES_MATERIAL2"), QStringLiteral("ABILITED_GOST_TU")})
        EXPECT_EQ(Rows(c, QStringLiteral("SELECT BOLD_ID FROM %1").arg(view)), QStringList{})
            << view.toStdString();
    const auto model = LoadBusinessClassesModel();
    testsupport::ExpectEveryStoredClassRoundTrip(c, model, osys::persist::Mapping::of(model));
}

// A with-system patch that makes a real TMaterial and runs one statement beside it. The registry
// creates the patch, so a test passes the code in through a static field, which keeps its value
// until it is cleared.
class MaterialPlaceholder : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    // The code the material gets (none when empty).
    static inline QString code;
    bool Execute() override {
        // Unchecked, like the cast in SystemPlaceholder: here the patcher's space must be an
        // OsysPatcherSpace.
        auto* s = static_cast<OsysPatcherSpace*>(GetObjectSpace());
        auto* m = static_cast<TMaterial*>(s->space->create(QString::fromUtf8(TMaterial::ClassName)));
        m->SetName(QStringLiteral("Сталь"));
        // Without a code the attribute is not touched, which is what lets the material be saved
        // into a table that has no CODE column.
        if (!code.isEmpty())
            m->SetCode(code);
        return ExecSQL(QStringLiteral("INSERT INTO NOTES (NOTE) VALUES ('системный')"));
    }
};

// The same over the object system on a new catalogue: cut off before the commit nothing is stored,
// the next run stores the object, the statement and the progress.
TEST_P(QorPatcherTest, WithSystemPatchOverTheObjectSystem) {
    QSqlDatabase c = db->connection();
    ASSERT_NO_THROW(CreateCurrentStructure(c));
    // A new catalogue already stands at the last patch. Moving HASH one name back makes
    // T40TransientSettings pending again. NOTES is created here because Make, which normally adds
    // it, is not called.
    db->runScript("CREATE TABLE NOTES (NOTE TEXT(40));\nUPDATE VERSION SET DATA='T40TransientSettings0' "
                  "WHERE ID='HASH';\n");
    RegisterPatchClass(
        MakePatchClass<MaterialPlaceholder>(QStringLiteral("T40TransientSettings"), {}, poHidden));
    // Every run gets its own object space and patcher, so the second run can rely only on what the
    // database holds. The space is closed before the result is returned, as at the end of a
    // connect, and must not write what a failed patch left in it.
    const auto run = [&](IPatchFaultInjector* fault) {
        OsysPatcherSpace osys(*db);
        TqorPatcher p;
        p.SetObjectSpace(&osys);
        p.SetTracer(std::make_shared<TestTracer>());
        EXPECT_TRUE(p.Prepare());
        p.SetFaultInjector(fault);
        p.Execute(nullptr);
        osys.CloseAtEnd();
        return p.Success();
    };
    // Taken after NOTES was added, so that both sides of the later comparison include it.
    QStringList tables = db->connection().tables();
    tables.sort();
    testsupport::PatchFaultInjector fault;
    fault.breakAt(QStringLiteral("T40TransientSettings"), TPatchFaultPoint::BeforeCommit);
    EXPECT_FALSE(run(&fault));
    db->reopen();
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM MATERIAL"), QStringList{});
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{});
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings0"));
    EXPECT_TRUE(run(nullptr));
    db->reopen();
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM MATERIAL"), QStringList{"Сталь"});
    // AfterRun dropped nothing of the current structure.
    QStringList after = db->connection().tables();
    // The patcher's own table may remain after a run and is not part of the catalogue's structure.
    after.removeAll(TADOConnectionPatcher::PendingTable());
    after.sort();
    EXPECT_EQ(after.join(' ').toStdString(), tables.join(' ').toStdString());
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{"системный"});
    EXPECT_EQ(Rows(db->connection(), "SELECT ID, DATA FROM VERSION WHERE ID <> 'CATALOGUE'"),
              (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
}

// The object system over a catalogue whose MATERIAL still lacks a column of the current structure: a
// material without a value there is saved with the patch; one with a value is refused, naming the
// column, and nothing of the patch is stored.
TEST_P(QorPatcherTest, WithSystemPatchOnAPartlyUpgradedCatalogue) {
    {
        QSqlDatabase c = db->connection();
        ASSERT_NO_THROW(CreateCurrentStructure(c));
        // Makes the table older than the model: TMaterial still has a code, but MATERIAL has
        // nowhere to store it.
        ASSERT_TRUE(TADOConnectionEditor(c).DropColumn(QStringLiteral("MATERIAL"), QStringLiteral("CODE")));
    }
    db->runScript("CREATE TABLE NOTES (NOTE TEXT(40));\nUPDATE VERSION SET DATA='T40TransientSettings0' "
                  "WHERE ID='HASH';\n");
    db->reopen();
    RegisterPatchClass(
        MakePatchClass<MaterialPlaceholder>(QStringLiteral("T40TransientSettings"), {}, poHidden));
    const auto run = [&](const QString& code) {
        MaterialPlaceholder::code = code;
        OsysPatcherSpace osys(*db);
        TqorPatcher p;
        p.SetObjectSpace(&osys);
        // Kept in the fixture's member so that the test can search the trace after the patcher is
        // gone.
        tracer = std::make_shared<TestTracer>();
        p.SetTracer(tracer);
        EXPECT_TRUE(p.Prepare());
        p.Execute(nullptr);
        osys.CloseSystem();
        // Cleared so that the value does not reach the next run or another test in this process.
        MaterialPlaceholder::code.clear();
        return p.Success();
    };
    // The refused run comes first. It must leave HASH at T40TransientSettings0, so the same
    // database still has the patch pending for the run without a code.
    EXPECT_FALSE(run(QStringLiteral("Ст-3")));
    // The trace has to name the column, since that tells the user which value could not be stored.
    EXPECT_TRUE(tracer->Has(QStringLiteral("CODE"))) << tracer->Lines.join("\n").toStdString();
    db->reopen();
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM MATERIAL"), QStringList{});
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{});
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings0"));
    EXPECT_TRUE(run({})) << tracer->Lines.join("\n").toStdString();
    db->reopen();
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM MATERIAL"), QStringList{"Сталь"});
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{"системный"});
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings"));
}

// Every test above runs once per engine; the Firebird half is skipped in SetUp when there is no
// test server.
INSTANTIATE_TEST_SUITE_P(Engines, QorPatcherTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
