#include "Client/core/qorDataBase.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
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
    static QMap<QString, int> runs;
    return runs;
}

// Stands for a patch that comes with a later piece of work: it only counts its runs.
class Placeholder : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override {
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
    QSqlDatabase Connection() const override { return db_.connection(); }
    void OpenSystem() override {
        open = true;
        ++opened;
    }
    void SaveSystem() override { WritePending(); }
    void DiscardSystem() override { pending.clear(); }
    void CloseSystem() override { open = false; }
    // What the object space does when it closes its system at the end of a connect: writes what is pending.
    void CloseAtEnd() { WritePending(); }

    QStringList pending;
    bool open = false;
    int opened = 0;

private:
    void WritePending() {
        QSqlQuery q(db_.connection());
        q.prepare(QStringLiteral("INSERT INTO OBJS (NAME) VALUES (?)"));
        for (const QString& name : std::as_const(pending)) {
            q.addBindValue(name);
            if (!q.exec())
                throw EPatchError(q.lastError().text());
        }
        pending.clear();
    }
    FixtureDatabase& db_;
};

bool SystemPlaceholder::Execute() {
    auto* space = static_cast<FakeSpace*>(GetObjectSpace());
    space->pending << QStringLiteral("первый") << QStringLiteral("второй");
    if (!ExecSQL(QStringLiteral("INSERT INTO NOTES (NOTE) VALUES ('системный')")))
        throw EPatchError(QStringLiteral("NOTES"));
    ++Runs()[ClassName()];
    return true;
}

// Every name of the tree not built yet gets a placeholder (with the options the tree relies on);
// the system placeholder stands in for T40TransientSettings.
void RegisterPlaceholders() {
    RegisterQorPatchClasses();
    const QStringList names{"T133UpdateStructurePatch",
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
                            "T31CreateAbilityViewsPatch",
                            "T40EnsureSortamentCompleteCreatePatch",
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
    RegisterPatchClass(
        MakePatchClass<SystemPlaceholder>(QStringLiteral("T40TransientSettings"), {}, poHidden));
}

// The platform's tables every catalogue has, the notes and objects of the placeholders.
const char* kBase = R"(
CREATE TABLE BOLD_ID (BOLD_ID INTEGER);
INSERT INTO BOLD_ID (BOLD_ID) VALUES (1000);
CREATE TABLE BOLD_TYPE (BOLD_TYPE SMALLINT, CLASSNAME TEXT(255));
INSERT INTO BOLD_TYPE (BOLD_TYPE, CLASSNAME) VALUES (9999, 'OBSOLETE');
CREATE TABLE BOLD_TABLES (TABLENAME TEXT(255));
INSERT INTO BOLD_TABLES (TABLENAME) VALUES ('OBSOLETE');
CREATE TABLE BOLD_OBJECT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT);
CREATE TABLE NOTES (NOTE TEXT(40));
CREATE TABLE OBJS (NAME TEXT(40));
)";

QString CurrentVersion(const QString& label, const QString& hash = {}) {
    QString s = QStringLiteral("CREATE TABLE VERSION (ID TEXT(255), DATA TEXT(255));\n"
                               "INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '%1');\n")
                    .arg(label);
    if (!hash.isEmpty())
        s += QStringLiteral("INSERT INTO VERSION (ID, DATA) VALUES ('HASH', '%1');\n").arg(hash);
    return s;
}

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

QStringList Rows(const QSqlDatabase& db, const QString& sql) {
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

// Ends the run after the n-th entry of a class.
class StopAtNth : public IPatchFaultInjector {
public:
    StopAtNth(QString name, int n) : name_(std::move(name)), n_(n) {}
    void At(TPatchFaultPoint, const TCustomPatch&) override {}
    bool StopAfter(const TCustomPatch& patch) override { return patch.ClassName() == name_ && ++seen_ == n_; }

private:
    QString name_;
    int n_;
    int seen_ = 0;
};

class QorPatcherTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterPlaceholders();
        Runs().clear();
        db = std::make_unique<FixtureDatabase>(GetParam());
    }
    void Make(const QString& script) { db->runScript(QString::fromUtf8(kBase) + script); }

    // A patcher over the fixture, prepared.
    std::unique_ptr<TqorPatcher> Prepared(bool* found = nullptr) {
        space = std::make_unique<FakeSpace>(*db);
        auto p = std::make_unique<TqorPatcher>();
        p->SetObjectSpace(space.get());
        tracer = std::make_shared<TestTracer>();
        p->SetTracer(tracer);
        const bool ok = p->Prepare();
        if (found)
            *found = ok;
        return p;
    }
    QString Row(const QString& id) { return TestPatcher::Read(db->connection(), id); }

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
        QStringList head; // the first names to run
        int count;        // -1: not checked
    };
    const QStringList after31{"T31UpdateStructurePatch", "TDescriptionOwnerIDPatch", "T40HashesTablePatch",
                              "T133RepairDesignationPatternsPatch"};
    const Case cases[] = {
        {"3.1 without HASH", CurrentVersion("3.1"), true, false, after31, 11 + 18},
        {"ability views 1 with MEASUREMENTENTITY",
         CurrentVersion("4.0", "T40CreateAbilityViewsPatch1") +
             "CREATE TABLE MEASUREMENTENTITY (ID TEXT(255));\n",
         true,
         false,
         {"TDescriptionOwnerIDPatch", "T40ReservedWords_Linter"},
         5},
        {"ability views 1 without MEASUREMENTENTITY",
         CurrentVersion("4.0", "T40CreateAbilityViewsPatch1"),
         true,
         false,
         {"TDescriptionOwnerIDPatch", "T40ReportsPatch"},
         16},
        {"no VERSION table", QString(), false, true, {}, 0},
        {"a label no node bears", CurrentVersion("5.0"), false, true, {}, 0},
        {"legacy 2.0", LegacyVersion(21, 0), true, false, {"T20UpdateStructurePatch"}, -1},
        {"complete", CurrentVersion("4.0", "T40TransientSettings"), true, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Make(c.script);
        const QString before = testsupport::databaseDigest(db->connection());
        bool found = false;
        auto p = Prepared(&found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(p->VersionUnreadable(), c.unreadable);
        const QStringList names = Names(p->ExecuteList());
        EXPECT_EQ(names.mid(0, c.head.size()), c.head);
        if (c.count >= 0)
            EXPECT_EQ(names.size(), c.count) << names.join(",").toStdString();
        EXPECT_EQ(testsupport::databaseDigest(db->connection()), before);
    }
}

// A 3.1 catalogue runs to the end: the shared classes once, the hash columns under every node, and
// the table holds exactly the two rows; the type rows follow the registry.
TEST_P(QorPatcherTest, CompleteRunFrom31) {
    Make(CurrentVersion("3.1"));
    auto p = Prepared();
    p->Execute(nullptr);
    ASSERT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    // The framework traces the caption of every patch it runs (these have none: the class name).
    const auto ran = [&](const QString& name) {
        int n = 0;
        for (const QString& line : std::as_const(tracer->Lines))
            n += line.trimmed().section(QLatin1Char(' '), -1) == name;
        return n;
    };
    EXPECT_EQ(ran(QStringLiteral("T40HashesTablePatch")), 2);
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
    types.sort();
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_TYPE, CLASSNAME FROM BOLD_TYPE"), types);
    EXPECT_FALSE(Rows(db->connection(), "SELECT TABLENAME FROM BOLD_TABLES").contains("OBSOLETE"));
    bool found = false;
    auto again = Prepared(&found);
    EXPECT_TRUE(again->ExecuteList().isEmpty());
}

// A run stopped right after the second TDescriptionOwnerIDPatch of 4.0 resumes after that entry:
// T40ReportsPatch, whose remap is not idempotent, does not run again.
TEST_P(QorPatcherTest, ResumeAfterTheSecondEntryOfAClass) {
    Make(CurrentVersion("4.0", "T40UpdateStructurePatch"));
    {
        auto p = Prepared();
        StopAtNth stop(QStringLiteral("TDescriptionOwnerIDPatch"), 2);
        p->SetFaultInjector(&stop);
        p->Execute(nullptr);
        EXPECT_EQ(Runs().value("T40ReportsPatch"), 1);
        EXPECT_EQ(Runs().value("T40ReservedWords_Linter"), 0);
    }
    db->reopen();
    auto p = Prepared();
    ASSERT_FALSE(p->ExecuteList().isEmpty());
    EXPECT_EQ(p->ExecuteList().first()->GetName(), QStringLiteral("T40ReservedWords_Linter"));
    p->Execute(nullptr);
    EXPECT_TRUE(p->Success());
    EXPECT_EQ(Runs().value("T40ReportsPatch"), 1);
    EXPECT_EQ(Rows(db->connection(), "SELECT ID FROM VERSION"), (QStringList{"HASH", "VERSION"}));
}

TEST_P(QorPatcherTest, ReadsTheLegacyVersion) {
    struct Case {
        int num, subNum;
        QString label;
    };
    for (const Case& c : {Case{13, 3, "1.3.3"}, Case{20, 0, "2.0"}, Case{21, 7, "2.0"},
                          Case{13, 4, "Unknown"}, Case{30, 0, "Unknown"}}) {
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
    const QString added = "CREATE TABLE VERSION (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, NUM INTEGER, SUBNUM "
                          "INTEGER, ID TEXT(255), DATA "
                          "TEXT(255));\n";
    const struct {
        const char* what;
        QString script;
    } cases[] = {
        {"nothing done", LegacyVersion(13, 3)},
        {"ID added",
         "CREATE TABLE VERSION (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, NUM INTEGER, SUBNUM INTEGER, ID "
         "TEXT(255));\nINSERT INTO VERSION (BOLD_ID, BOLD_TYPE, NUM, SUBNUM) VALUES (1, 5, 13, 3);\n"},
        {"columns added",
         added + "INSERT INTO VERSION (BOLD_ID, BOLD_TYPE, NUM, SUBNUM) VALUES (1, 5, 13, 3);\n"},
        {"rows written", added + "INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '1.3.3');\n"},
        {"NUM dropped", "CREATE TABLE VERSION (SUBNUM INTEGER, ID TEXT(255), DATA TEXT(255));\n"
                        "INSERT INTO VERSION (ID, DATA) VALUES ('VERSION', '1.3.3');\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Make(c.script);
        EXPECT_EQ(Prepared()->StoredVersion(), QStringLiteral("1.3.3"));
        TqorPatcher::ConvertLegacyVersion(db->connection());
        db->reopen();
        EXPECT_EQ(Rows(db->connection(), "SELECT * FROM VERSION"), QStringList{"VERSION|1.3.3"});
        EXPECT_EQ(Prepared()->StoredVersion(), QStringLiteral("1.3.3"));
    }
}

// A with-system patch cut off before its commit leaves nothing: neither its objects, nor its
// statements, nor its progress; also not when the object space closes its system afterwards.
TEST_P(QorPatcherTest, WithSystemPatchIsOneTransaction) {
    Make(CurrentVersion("4.0", "T40TransientSettings0"));
    {
        auto p = Prepared();
        testsupport::PatchFaultInjector fault;
        fault.breakAt(QStringLiteral("T40TransientSettings"), TPatchFaultPoint::BeforeCommit);
        p->SetFaultInjector(&fault);
        p->Execute(nullptr);
        EXPECT_FALSE(p->Success());
        EXPECT_FALSE(space->open);
        space->CloseAtEnd();
    }
    db->reopen();
    EXPECT_TRUE(Rows(db->connection(), "SELECT NAME FROM OBJS").isEmpty());
    EXPECT_TRUE(Rows(db->connection(), "SELECT NOTE FROM NOTES").isEmpty());
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings0"));

    auto p = Prepared();
    p->Execute(nullptr);
    ASSERT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    EXPECT_EQ(space->opened, 1);
    db->reopen();
    EXPECT_EQ(Rows(db->connection(), "SELECT NAME FROM OBJS"), (QStringList{"второй", "первый"}));
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{"системный"});
    EXPECT_EQ(Row("HASH"), QStringLiteral("T40TransientSettings"));
}

// AfterRun that fails leaves the run unfinished: the next connect runs it, and only it.
TEST_P(QorPatcherTest, UnfinishedAfterRunRunsAtTheNextConnect) {
    Make(CurrentVersion("4.0", "T40Integrator1CPatch") + "DROP TABLE BOLD_OBJECT;\n" +
         "CREATE TABLE GOST_MAT (BOLD_ID INTEGER);\n");
    {
        auto p = Prepared();
        p->Execute(nullptr);
        EXPECT_FALSE(p->Success());
    }
    db->reopen();
    db->runScript(QStringLiteral("CREATE TABLE BOLD_OBJECT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT);\n"));
    auto p = Prepared();
    EXPECT_TRUE(p->ExecuteList().isEmpty());
    p->Run(nullptr);
    EXPECT_TRUE(p->Success()) << tracer->Lines.join("\n").toStdString();
    EXPECT_EQ(Runs().value("T40TransientSettings"), 1);
    TADOConnectionEditor editor(db->connection());
    EXPECT_FALSE(editor.TableExists(QStringLiteral("GOST_MAT")));
    EXPECT_EQ(Rows(db->connection(), "SELECT ID FROM VERSION"), (QStringList{"HASH", "VERSION"}));
}

// Values holding quotes reach SQL only bound; a table name that is not a plain name is refused.
TEST_P(QorPatcherTest, LookupBindsTheObjectId) {
    Make(CurrentVersion("4.0", "T40TransientSettings") +
         "CREATE TABLE PROPDEFDOMAIN (BOLD_ID INTEGER, OBJECTID TEXT(35));\n"
         "INSERT INTO PROPDEFDOMAIN VALUES (7, 'V7780B0CAC7054642B9D9DFBC3163E88A');\n"
         "INSERT INTO PROPDEFDOMAIN VALUES (8, 'O''Brien');\n"
         "CREATE TABLE ABSTREENODE (BOLD_ID INTEGER, OBJECTID TEXT(35));\n");
    auto p = Prepared();
    p->LookupKnownIds();
    EXPECT_EQ(p->GeneralDomainId(), 7);
    EXPECT_EQ(p->SortamentDomainId(), 0);
    EXPECT_EQ(p->LookupBoldIdByObjectId("PROPDEFDOMAIN", "O'Brien"), 8);
    EXPECT_EQ(p->LookupBoldIdByObjectId("PROPDEFDOMAIN", "x' OR '1'='1"), 0);
    EXPECT_THROW(p->LookupBoldIdByObjectId("PROPDEFDOMAIN WHERE 1=1 --", "x"), EPatchError);
}

// The three patches of this unit on small fixtures.
TEST_P(QorPatcherTest, HashesAdminAndOwnerIdPatches) {
    Make(
        CurrentVersion("4.0", "T40ReportRangePatch") +
        "CREATE TABLE GLUING (BOLD_ID INTEGER, HASHA TEXT(16));\n"
        "CREATE TABLE MATERIAL (BOLD_ID INTEGER);\n"
        "CREATE TABLE DESCRIPTION (BOLD_ID INTEGER);\n"
        "CREATE TABLE ADMCATEGORY (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, PARTOF INTEGER, NAME TEXT(255), "
        "OBJECTID TEXT(35));\n"
        "INSERT INTO ADMCATEGORY VALUES (10, 45, 20, 'Категория', 'VCAT');\n"
        "INSERT INTO ADMCATEGORY VALUES (11, 45, 20, 'Вторая', 'VCAT2');\n"
        "CREATE TABLE ADMCATEGORYGROUP (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, PARTOF INTEGER, NAME "
        "TEXT(255));\n"
        "INSERT INTO ADMCATEGORYGROUP VALUES (20, 60, -1, 'Группа');\n"
        "CREATE TABLE ACCESSCATEGORY (BOLD_ID INTEGER, ADMCATEGORY INTEGER, ACCESSOBJECT INTEGER);\n"
        "INSERT INTO ACCESSCATEGORY VALUES (30, 10, 40);\n"
        "INSERT INTO ACCESSCATEGORY VALUES (31, 10, 40);\n"
        "INSERT INTO ACCESSCATEGORY VALUES (32, 11, 41);\n"
        "INSERT INTO ACCESSCATEGORY VALUES (33, 11, 42);\n"
        "CREATE TABLE ABSCATEGORYOBJECT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, BUSINESSCLASSESROOT INTEGER);\n"
        "INSERT INTO ABSCATEGORYOBJECT VALUES (40, 101, 500);\n"
        "INSERT INTO ABSCATEGORYOBJECT VALUES (41, 101, 501);\n"
        "INSERT INTO ABSCATEGORYOBJECT VALUES (42, 100, 502);\n"
        "INSERT INTO BOLD_OBJECT VALUES (40, 101);\n"
        "INSERT INTO BOLD_OBJECT VALUES (42, 100);\n"
        "INSERT INTO BOLD_OBJECT VALUES (10, 45);\n");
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
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_TYPE=701"),
              (QStringList{"1000|701", "1001|701"}));
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_TYPE IN (100,101)"),
              QStringList{});
    EXPECT_FALSE(editor.TableExists("ACCESSCATEGORY"));
    EXPECT_FALSE(editor.TableExists("ABSCATEGORYOBJECT"));
    EXPECT_EQ(Rows(db->connection(), "SELECT BOLD_ID, BOLD_TYPE, PARTOF, NAME, OBJECTID FROM ADMELEMENT"),
              (QStringList{"10|45|20|Категория|VCAT", "11|45|20|Вторая|VCAT2", "20|60|-1|Группа|"}));
}

const char* kViewFixture = R"(
CREATE TABLE ABSTREENODE (BOLD_ID INTEGER, PARTOF INTEGER);
INSERT INTO ABSTREENODE VALUES (1, -1);
INSERT INTO ABSTREENODE VALUES (2, -1);
INSERT INTO ABSTREENODE VALUES (3, -1);
INSERT INTO ABSTREENODE VALUES (4, -1);
INSERT INTO ABSTREENODE VALUES (5, -1);
INSERT INTO ABSTREENODE VALUES (6, -1);
CREATE TABLE MATERIAL (BOLD_ID INTEGER, PARTOF INTEGER, ABILITY INTEGER, GOST_MAT INTEGER);
INSERT INTO MATERIAL VALUES (100, 1, 0, 300);
INSERT INTO MATERIAL VALUES (101, 2, 1, 301);
INSERT INTO MATERIAL VALUES (102, 3, 0, 302);
CREATE TABLE SORTAMENT (BOLD_ID INTEGER, PARTOF INTEGER, SHAPE INTEGER, PROCESSING INTEGER, GOST_SORT INTEGER);
INSERT INTO SORTAMENT VALUES (200, 4, 400, 401, 303);
INSERT INTO SORTAMENT VALUES (201, 5, 402, 403, 304);
CREATE TABLE SORTAMENTMATERIAL (BOLD_ID INTEGER, MATERIAL INTEGER, SORTAMENT INTEGER, GOST_TU INTEGER);
INSERT INTO SORTAMENTMATERIAL VALUES (250, 100, 200, 305);
INSERT INTO SORTAMENTMATERIAL VALUES (251, 102, 201, 306);
CREATE TABLE SORTAMENTEX (BOLD_ID INTEGER, SORTAMENTMATERIAL INTEGER, OPTIONS INTEGER);
INSERT INTO SORTAMENTEX VALUES (260, 250, 1);
INSERT INTO SORTAMENTEX VALUES (261, 251, 2);
CREATE TABLE SORTAMENTMEMBER (BOLD_ID INTEGER, PARTOF INTEGER);
INSERT INTO SORTAMENTMEMBER VALUES (400, 6);
INSERT INTO SORTAMENTMEMBER VALUES (401, 6);
INSERT INTO SORTAMENTMEMBER VALUES (402, 5);
INSERT INTO SORTAMENTMEMBER VALUES (403, 5);
CREATE TABLE GOST_PROXY (BOLD_ID INTEGER, PARTOF INTEGER);
INSERT INTO GOST_PROXY VALUES (300, 1);
INSERT INTO GOST_PROXY VALUES (301, 2);
INSERT INTO GOST_PROXY VALUES (302, 3);
INSERT INTO GOST_PROXY VALUES (303, 4);
INSERT INTO GOST_PROXY VALUES (304, 5);
INSERT INTO GOST_PROXY VALUES (305, 6);
INSERT INTO GOST_PROXY VALUES (306, 6);
CREATE TABLE COMPOSITE (BOLD_ID INTEGER, COMPOSITEMEMBERS INTEGER, COMPOSITEOWNERS INTEGER);
INSERT INTO COMPOSITE VALUES (500, 100, 101);
CREATE TABLE GLUING (BOLD_ID INTEGER, LEFTMEMBER INTEGER, RIGHTMEMBER INTEGER, MATERIAL INTEGER);
CREATE INDEX GLUING_MATERIAL ON GLUING (MATERIAL);
INSERT INTO GLUING VALUES (600, 100, 5, 102);
CREATE TABLE COUPLE (BOLD_ID INTEGER, LEFTMEMBER INTEGER, RIGHTMEMBER INTEGER);
INSERT INTO COUPLE VALUES (700, 101, 6);
)";

// Each view lists the expected identities on a small catalogue; the index that has a view's name on
// SQLite gives way.
TEST_P(QorPatcherTest, ViewsListTheirIdentities) {
    Make(QString::fromUtf8(kViewFixture));
    QSqlDatabase c = db->connection();
    EXPECT_EQ(CreateAbilityViews(c), QStringList{});
    EXPECT_EQ(CreateCompositeOwnerViews(c), QStringList{});
    EXPECT_EQ(CreateSortamentMaterialView(c), QStringList{});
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
    QSqlDatabase c = db->connection();
    ASSERT_NO_THROW(CreateCurrentStructure(c));
    EXPECT_EQ(Rows(c, "SELECT ID, DATA FROM VERSION"),
              (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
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

// The object space over the object-system persistence, as the program's object space does it.
class OsysSpace : public IPatcherObjectSpace {
public:
    explicit OsysSpace(FixtureDatabase& db)
        : db_(db), mapping_(osys::persist::Mapping::of(LoadBusinessClassesModel())) {}
    QSqlDatabase Connection() const override { return db_.connection(); }
    void OpenSystem() override {
        space = std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
        store = std::make_unique<osys::persist::Persistence>(*space, db_.connection(), mapping_);
    }
    void SaveSystem() override { store->saveInTransaction(); }
    void DiscardSystem() override { CloseSystem(); }
    void CloseSystem() override {
        store.reset();
        space.reset();
    }
    // The object space closes its system at the end of a connect, writing what is pending.
    void CloseAtEnd() {
        if (store)
            store->save();
        CloseSystem();
    }
    std::unique_ptr<osys::ObjectSpace> space;
    std::unique_ptr<osys::persist::Persistence> store;

private:
    FixtureDatabase& db_;
    std::shared_ptr<const osys::persist::Mapping> mapping_;
};

class MaterialPlaceholder : public TqorWithSystemADOConnectionPatch {
public:
    using TqorWithSystemADOConnectionPatch::TqorWithSystemADOConnectionPatch;
    bool Execute() override {
        auto* s = static_cast<OsysSpace*>(GetObjectSpace());
        static_cast<TMaterial*>(s->space->create(QString::fromUtf8(TMaterial::ClassName)))
            ->SetName(QStringLiteral("Сталь"));
        return ExecSQL(QStringLiteral("INSERT INTO NOTES (NOTE) VALUES ('системный')"));
    }
};

// The same over the object system on a new catalogue: cut off before the commit nothing is stored,
// the next run stores the object, the statement and the progress.
TEST_P(QorPatcherTest, WithSystemPatchOverTheObjectSystem) {
    QSqlDatabase c = db->connection();
    ASSERT_NO_THROW(CreateCurrentStructure(c));
    db->runScript("CREATE TABLE NOTES (NOTE TEXT(40));\nUPDATE VERSION SET DATA='T40TransientSettings0' "
                  "WHERE ID='HASH';\n");
    RegisterPatchClass(
        MakePatchClass<MaterialPlaceholder>(QStringLiteral("T40TransientSettings"), {}, poHidden));
    const auto run = [&](IPatchFaultInjector* fault) {
        OsysSpace osys(*db);
        TqorPatcher p;
        p.SetObjectSpace(&osys);
        p.SetTracer(std::make_shared<TestTracer>());
        EXPECT_TRUE(p.Prepare());
        p.SetFaultInjector(fault);
        p.Execute(nullptr);
        osys.CloseAtEnd();
        return p.Success();
    };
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
    after.removeAll(TADOConnectionPatcher::PendingTable());
    after.sort();
    EXPECT_EQ(after.join(' ').toStdString(), tables.join(' ').toStdString());
    EXPECT_EQ(Rows(db->connection(), "SELECT NOTE FROM NOTES"), QStringList{"системный"});
    EXPECT_EQ(Rows(db->connection(), "SELECT ID, DATA FROM VERSION"),
              (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, QorPatcherTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
