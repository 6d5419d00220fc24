#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "OsysPatcherSpace.h"
#include "UpgradeFixtures.h"
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

const QString kLast31 = QStringLiteral("T31CreateAbilityViewsPatch");

class StructurePatchesTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterClasses();
    }
    void Make(const QString& version) {
        db = std::make_unique<FixtureDatabase>(GetParam());
        db->runScript(FixtureScript(version));
    }
    // Runs the patcher up to the end of the 3.1 node (or as the injector says).
    bool Run(IPatchFaultInjector* injector = nullptr) {
        testsupport::PatchFaultInjector stop;
        stop.stopAfter(kLast31);
        OsysPatcherSpace osys(*db);
        return RunPatcher(osys, tracer, injector ? injector : &stop);
    }
    QStringList Q(const QString& sql) { return Rows(db->connection(), sql); }

    std::unique_ptr<FixtureDatabase> db;
    std::shared_ptr<TestTracer> tracer;
};

// Rows a query must give after a fixture's run.
struct Expect {
    const char* sql;
    QStringList rows;
};

// What every fixture gives once its chain reached the end of the 3.1 node: the gluing and pair
// applications' assemblies (711 has its identity row, 712 has none) and the typo-size flag.
const Expect kTools[] = {
    {"SELECT BOLD_ID, LEFTMEMBER, RIGHTMEMBER, MATERIAL, OPTIONS FROM GLUING",
     {"711|601|602|603|5", "712|602|601|0|0"}},
    {"SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID IN (711, 712, 713)",
     {"711|300", "712|300", "713|201"}},
    {"SELECT BOLD_ID, LEFTMEMBER, RIGHTMEMBER FROM COUPLE", {"713|601|603"}},
    {"SELECT PROPDEFGROUP FROM COUPLEFILTER", {"20"}},
    {"SELECT BOLD_ID, HIDDEN FROM TYPOSIZEVALUE", {"501|2x1000", "502|O'Neil"}},
};

const Expect k133[] = {
    // Documents merged by exact name: "A" and "a" stay apart whatever order the engine sorts them in.
    {"SELECT NAME, URL FROM GOST",
     {"A|", "a|", "ГОСТ 1050|http://docs/1050", "ТУ O'Brien|http://docs/O'Neil"}},
    {"SELECT GOST_PROXY.BOLD_ID, GOST_PROXY.BOLD_TYPE, GOST.NAME, ABSTREENODE.NAME FROM (GOST_PROXY INNER "
     "JOIN GOST ON "
     "GOST_PROXY.GOST=GOST.BOLD_ID) INNER JOIN ABSTREENODE ON GOST_PROXY.PARTOF=ABSTREENODE.BOLD_ID",
     {"101|19|ГОСТ 1050|Документы на материалы", "102|21|ГОСТ 1050|Документы на сортаменты",
      "103|22|ТУ O'Brien|Документы на технические условия", "104|19|A|Документы на материалы",
      "105|21|a|Документы на сортаменты", "106|22|A|Документы на технические условия"}},
    // Defined sizes of one name and entity: one definition with the union of the sortament links,
    // numbered per sortament by identity.
    {"SELECT PROPDEF.NAME, PROPDEF.CODE, PROPDEF.OBJECTID, ABSTREENODE.NAME, SORTAMENTPROPDEF.SORTAMENT, "
     "SORTAMENTPROPDEF.OPTIONS FROM (PROPDEF INNER JOIN SORTAMENTPROPDEF ON "
     "PROPDEF.BOLD_ID=SORTAMENTPROPDEF.PROPDEF) "
     "INNER JOIN ABSTREENODE ON PROPDEF.PARTOF=ABSTREENODE.BOLD_ID",
     {"Толщина|Толщина|VD202|Определяемые размеры|401|1", "Толщина|Толщина|VD202|Определяемые размеры|402|1",
      "Ширина O'Hara|Ширина O'Hara|VD203|Определяемые размеры|401|2"}},
    {"SELECT PROPVALUE.BOLD_ID, PROPDEF.NAME, PROPVALUE.PROPHAVINGOBJECT FROM PROPVALUE INNER JOIN PROPDEF "
     "ON "
     "PROPVALUE.PROPDEF=PROPDEF.BOLD_ID",
     {"211|Толщина|501", "212|Толщина|502", "771|Цвет|601"}},
    {"SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_TYPE IN (12, 36) OR BOLD_ID=781", {}},
    {"SELECT BOLD_ID FROM PROPDEF WHERE OPTIONS=-1", {}},
    // Nothing the chain leaves is unreadable: the merged definitions' old identities went (they were
    // retyped to definitions that have no row), a value's row has the type of its identity row, and
    // the items of the dropped hidden definition went with it (they pointed at it).
    {"SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_ID IN (201, 202, 203, 782, 783)", {}},
    {"SELECT BOLD_ID, BOLD_TYPE FROM PROPVALUE WHERE BOLD_TYPE <> 13", {}},
    {"SELECT BOLD_ID FROM PROPDEFENUMITEM WHERE PROPDEF NOT IN (SELECT BOLD_ID FROM PROPDEF)", {}},
    // Descriptions: an empty or missing text gives none; the owner is set from OWNER_ID.
    {"SELECT OWNER_ID, OWNER FROM DESCRIPTION WHERE OWNER_ID > 0", {"412|412", "601|601", "951|951"}},
    {"SELECT COUNT(*) FROM DESCRIPTION WHERE OWNER_ID=-123456", {"1"}},
    {"SELECT BOLD_ID, BOLD_TYPE, ID FROM USERCONFIG", {"-123456|116|{D1D0355E-FFD3-41C0-89AB-66C6E118D8A7}"}},
    // The repaired fields: the two line fields nothing is based on went, the document name reads
    // through the document; each sortament's new pattern has its first field, an empty type-5 one.
    {"SELECT BOLD_ID, FIELDTYPE, EXPRESSION FROM FIELDDEF",
     {"1037|5|", "1039|5|", "852|1|", "855|0|sortamentMaterial.gost_TU.gost.name"}},
    {"SELECT OWNER, OPTIONS FROM DESIGNATIONPATTERN", {"103|8", "401|24", "402|24"}},
    {"SELECT ABSTREENODE.NAME, ABSTREENODE.BOLD_TYPE, PROPDEFDOMAIN.NAME FROM ABSTREENODE LEFT JOIN "
     "PROPDEFDOMAIN ON "
     "ABSTREENODE.PROPDEFDOMAIN=PROPDEFDOMAIN.BOLD_ID",
     {"Документы на материалы|501|", "Документы на сортаменты|502|", "Документы на технические условия|503|",
      "Определяемые размеры|34|Свойства сортаментов", "Пары|32|", "Профили|35|",
      "Свойства|34|Свойства для обозначений", "Сортаменты|113|", "Стали|33|"}},
    {"SELECT SORTAMENT.BOLD_ID, ABSTREENODE.NAME FROM SORTAMENT INNER JOIN ABSTREENODE ON "
     "SORTAMENT.PARTOF=ABSTREENODE.BOLD_ID",
     {"401|Сортаменты", "402|Сортаменты"}},
    {"SELECT BOLD_ID, NAME, OPTIONS FROM SORTAMENTMEMBER", {"411|Горячекатаный|0", "412|Лист|0"}},
    {"SELECT BOLD_ID, EXTKEY FROM CLASSIFICATIONLEAF", {"901|A1", "902|O'x'1"}},
};

const Expect k20[] = {
    {"SELECT BOLD_ID, OPTIONS FROM SORTAMENTPROPDEF", {"3|1", "5|2", "7|3"}},
    {"SELECT BOLD_ID, EXTKEY FROM CLASSIFICATIONLEAF", {"901|A1", "902|O'x'1"}},
    {"SELECT BOLD_ID, EXTKEY FROM EXTERNALENUM", {"903|R7"}},
    {"SELECT OWNER, OPTIONS FROM DESIGNATIONPATTERN", {"401|24"}},
};

// Document groups by kind (the lowest bit wins), a coating from the leaf, a coating instance.
const Expect k31[] = {
    {"SELECT BOLD_ID, BOLD_TYPE FROM ABSTREENODE WHERE BOLD_ID BETWEEN 11 AND 15",
     {"11|501", "12|502", "13|501", "14|503", "15|108"}},
    {"SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID BETWEEN 11 AND 15 OR BOLD_ID=742",
     {"11|501", "12|502", "13|501", "14|503", "15|108", "742|400"}},
    {"SELECT BOLD_ID, NAME FROM COATING", {"801|Цинк"}},
    {"SELECT BOLD_ID, LEFTMEMBER, RIGHTMEMBER, ENUMITEM FROM COATINGEX", {"742|601|801|751"}},
    {"SELECT PROPDEF FROM COATINGFILTER", {"752"}},
    {"SELECT BOLD_ID FROM ABILITED_MATERIAL", {"601"}},
};

// The statements refused while a fixture upgrades (the first four words of each).
QStringList Refusals(const TestTracer& tracer) {
    static const QRegularExpression statement(
        QStringLiteral("^(ALTER|CREATE|DROP|INSERT|UPDATE|DELETE|SELECT)\\b"));
    QStringList out;
    for (const QString& entry : tracer.Lines) {
        for (const QString& line : entry.split(QLatin1Char('\n'))) {
            if (statement.match(line.trimmed()).hasMatch())
                out << line.trimmed().section(QLatin1Char(' '), 0, 3);
        }
    }
    return out;
}

TEST_P(StructurePatchesTest, EachFixtureUpgradesToTheEndOf31) {
    struct Case {
        const char* version;
        std::vector<const Expect*> expects;
        std::vector<size_t> counts;
        QStringList tablesGone;
    };
    const Case cases[] = {
        {"3.1",
         {kTools, k31},
         {std::size(kTools), std::size(k31)},
         {"ASSEMBLY", "ASSEMBLYMEMBER", "EXTAPP", "CUSTOMTREELEAF"}},
        {"3.0", {kTools, k31}, {std::size(kTools), std::size(k31)}, {"ASSEMBLY"}},
        {"2.0", {kTools, k20}, {std::size(kTools), std::size(k20)}, {"ASSEMBLY"}},
        {"1.3.3",
         {kTools, k133},
         {std::size(kTools), std::size(k133)},
         {"ASSEMBLY", "MATERIALGROUP", "PROPDEFGROUP", "DEFINEDSIZEDEF", "DEFINEDSIZEVALUE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Make(QString::fromLatin1(c.version));
        ASSERT_TRUE(Run()) << tracer->Lines.join("\n").toStdString();
        // Every table a structure procedure touches is there: nothing is refused.
        EXPECT_EQ(Refusals(*tracer), QStringList{});
        EXPECT_EQ(Q("SELECT DATA FROM VERSION WHERE ID='HASH'"), QStringList{kLast31});
        EXPECT_EQ(Q("SELECT DATA FROM VERSION WHERE ID='VERSION'"), QStringList{"3.1"});
        for (size_t e = 0; e < c.expects.size(); ++e) {
            for (size_t i = 0; i < c.counts[e]; ++i) {
                const Expect& x = c.expects[e][i];
                EXPECT_EQ(Q(QString::fromUtf8(x.sql)), x.rows) << x.sql;
            }
        }
        TADOConnectionEditor editor(db->connection());
        for (const QString& table : c.tablesGone)
            EXPECT_FALSE(editor.TableExists(table)) << table.toStdString();
        EXPECT_FALSE(editor.ColumnExists(QStringLiteral("MATERIAL"), QStringLiteral("DESCRIPTION")));
    }
}

// Every fixture's chain, cut off at each patch before its commit (the database stays as before the
// patch) and after it (as after), resumes to the state of the uninterrupted run.
TEST_P(StructurePatchesTest, InterruptedAtEveryPatchBoundaryResumesToTheSameState) {
    // On the server the 1.3.3 chain alone (every boundary of every node) keeps the run short.
    const QStringList versions = GetParam() == FixtureEngine::SQLite
                                     ? QStringList{"3.1", "3.0", "2.0", "1.3.3"}
                                     : QStringList{"1.3.3"};
    for (const QString& version : versions) {
        SCOPED_TRACE(version.toStdString());
        Make(version);
        ASSERT_TRUE(Run());
        const QString uninterrupted = Digest(db->connection());
        Make(version);
        // The first run's own preparation (the version table's layout, the type rows) stays whatever
        // its first patch does.
        FirstPatch settle(FirstPatch::BreakBefore, kLast31);
        EXPECT_FALSE(Run(&settle));
        db->reopen();
        QStringList cut;
        for (int step = 0; step < 80; ++step) {
            if (Q("SELECT DATA FROM VERSION WHERE ID='HASH'") == QStringList{kLast31})
                break;
            const QString before = Digest(db->connection());
            FirstPatch breakBefore(FirstPatch::BreakBefore, kLast31);
            EXPECT_FALSE(Run(&breakBefore));
            db->reopen();
            ASSERT_EQ(Digest(db->connection()), before) << breakBefore.name.toStdString();
            FirstPatch breakAfter(FirstPatch::BreakAfter, kLast31);
            EXPECT_FALSE(Run(&breakAfter));
            db->reopen();
            cut << breakAfter.name;
            ASSERT_NE(breakAfter.name, QString());
        }
        EXPECT_EQ(Digest(db->connection()), uninterrupted) << cut.join(",").toStdString();
        EXPECT_GT(cut.size(), 10);
    }
}

// Without the hidden property definition the typo-size text is the flag (nothing deleted); with it,
// its values move into the flag and the definition, its values, its field links and the orphaned
// value identities go.
TEST_P(StructurePatchesTest, HiddenPropertyValuesMoveIntoTheTypoSizeFlag) {
    Make(QStringLiteral("3.1"));
    db->runScript(QStringLiteral(
        "INSERT INTO PROPDEF VALUES (790, 38, 'HiddenPropDefObjectID', 0, 'Скрытый', -1, 0, 'Скрытый', -1, "
        "0);\n"
        "INSERT INTO PROPVALUE (BOLD_ID, BOLD_TYPE, TEXTVALUE, PROPHAVINGOBJECT, PROPDEF) VALUES (791, 13, "
        "'O''1', "
        "501, 790);\n"
        "INSERT INTO PROPVALUE (BOLD_ID, BOLD_TYPE, TEXTVALUE, PROPHAVINGOBJECT, PROPDEF) VALUES (793, 13, "
        "'x', 601, "
        "752);\n"
        "INSERT INTO FIELDDEF (BOLD_ID, BOLD_TYPE, FIELDTYPE, PROPDEF) VALUES (794, 15, 2, 790);\n"
        "INSERT INTO BOLD_OBJECT VALUES (790, 38);\nINSERT INTO BOLD_OBJECT VALUES (791, 13);\n"
        "INSERT INTO BOLD_OBJECT VALUES (792, 13);\nINSERT INTO BOLD_OBJECT VALUES (793, 13);\n"
        "INSERT INTO BOLD_OBJECT VALUES (794, 15);\n"));
    ASSERT_TRUE(Run()) << tracer->Lines.join("\n").toStdString();
    EXPECT_EQ(Q("SELECT BOLD_ID, HIDDEN FROM TYPOSIZEVALUE"), (QStringList{"501|O'1", "502|"}));
    EXPECT_EQ(Q("SELECT BOLD_ID FROM PROPDEF"), QStringList{"752"});
    EXPECT_EQ(Q("SELECT BOLD_ID FROM PROPVALUE"), QStringList{"793"});
    EXPECT_EQ(Q("SELECT BOLD_ID, PROPDEF FROM FIELDDEF"), QStringList{"794|-1"});
    EXPECT_EQ(Q("SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_ID BETWEEN 790 AND 794"),
              (QStringList{"793", "794"}));
}

// The numbering of sortament property definitions runs only while every link has 0: a numbered row
// or an empty table leaves the table as it is.
TEST_P(StructurePatchesTest, SortamentPropertyNumberingOnlyWhenNothingIsNumbered) {
    const struct {
        const char* what;
        const char* script;
        QStringList rows;
    } cases[] = {
        {"nothing numbered", "", {"3|1", "5|2", "7|3"}},
        {"a numbered row", "UPDATE SORTAMENTPROPDEF SET OPTIONS=5 WHERE BOLD_ID=7;\n", {"3|0", "5|0", "7|5"}},
        {"an empty table", "DELETE FROM SORTAMENTPROPDEF;\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(QStringLiteral("2.0"));
        db->runScript(QString::fromLatin1(c.script));
        ASSERT_TRUE(Run()) << tracer->Lines.join("\n").toStdString();
        EXPECT_EQ(Q("SELECT BOLD_ID, OPTIONS FROM SORTAMENTPROPDEF"), c.rows);
    }
}

// The catalogue window's repair: no patch, no designation domain; the fields are repaired all the same
// and the object system stores them.
TEST_P(StructurePatchesTest, RepairWithoutAPatchOrADesignationDomain) {
    Make(QStringLiteral("3.1"));
    db->runScript(QStringLiteral(
        "INSERT INTO DESIGNATIONPATTERN VALUES (851, 14, 0, 103);\n"
        "INSERT INTO FIELDDEF (BOLD_ID, BOLD_TYPE, FIELDTYPE, EXPRESSION, DESIGNATIONPATTERN) VALUES "
        "(852, 15, 1, 'x', 851);\n"
        "INSERT INTO FIELDDEF (BOLD_ID, BOLD_TYPE, FIELDTYPE, EXPRESSION, DESIGNATIONPATTERN) VALUES "
        "(853, 15, 4, '', 851);\n"
        "INSERT INTO FIELDDEF (BOLD_ID, BOLD_TYPE, FIELDTYPE, EXPRESSION, DESIGNATIONPATTERN) VALUES "
        "(855, 15, 0, 'sortamentMaterial.Material.gost_MAT.name', 851);\n"
        "INSERT INTO FIELDDEF (BOLD_ID, BOLD_TYPE, FIELDTYPE, EXPRESSION, DESIGNATIONPATTERN) VALUES "
        "(856, 15, 0, 'sortamentMaterial.name', 851);\n"
        "INSERT INTO BOLD_OBJECT VALUES (851, 14);\nINSERT INTO BOLD_OBJECT VALUES (852, 15);\n"
        "INSERT INTO BOLD_OBJECT VALUES (853, 15);\nINSERT INTO BOLD_OBJECT VALUES (855, 15);\n"
        "INSERT INTO BOLD_OBJECT VALUES (856, 15);\n"));
    ASSERT_EQ(Q("SELECT BOLD_ID FROM PROPDEFDOMAIN"), QStringList{});
    // The window works on a catalogue at the current structure: the descriptions keep their hashes.
    ASSERT_TRUE(TADOConnectionEditor(db->connection())
                    .AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("HASHA"), {},
                               TADOColumnDesc{ftString, 16, ikNone}));
    OsysPatcherSpace osys(*db);
    osys.OpenSystem();
    RepairDesignationPatterns(*osys.space, *osys.store, db->connection());
    osys.store->save();
    osys.CloseSystem();
    EXPECT_EQ(Q("SELECT BOLD_ID, FIELDTYPE, EXPRESSION FROM FIELDDEF"),
              (QStringList{"852|1|", "853|4|_line", "855|0|sortamentMaterial.material.gost_MAT.gost.name",
                           "856|0|sortamentMaterial.name"}));
}

// The upgraded 1.3.3 fixture opens through the object system: its repaired patterns, their fields
// and the descriptions read back.
TEST_P(StructurePatchesTest, TheUpgradedCatalogueReadsBackThroughTheObjectSystem) {
    Make(QStringLiteral("1.3.3"));
    ASSERT_TRUE(Run());
    OsysPatcherSpace osys(*db);
    osys.OpenSystem();
    QStringList patterns;
    for (TDesignationPattern* p : patchsystem::Extent<TDesignationPattern>(*osys.space)) {
        QStringList fields;
        const TFieldDefList list = p->GetFieldDef();
        for (int i = 0; i < list.Count(); ++i)
            fields << QString::number(list.GetItem(i)->GetFieldType()) + QLatin1Char(':') +
                          list.GetItem(i)->GetExpression();
        fields.sort();
        patterns << QStringLiteral("%1 %2 [%3]")
                        .arg(p->GetOwner() ? p->GetOwner()->id() : 0)
                        .arg(p->GetDeleteLeadingPrefix())
                        .arg(fields.join(QLatin1Char(',')));
    }
    patterns.sort();
    EXPECT_EQ(patterns,
              (QStringList{"103 1 [0:sortamentMaterial.gost_TU.gost.name,1:]", "401 1 [5:]", "402 1 [5:]"}));
    QStringList descriptions;
    for (TDescription* d : patchsystem::Extent<TDescription>(*osys.space)) {
        if (d->GetOwner_id() > 0)
            descriptions << QString::number(d->GetOwner_id()) + QLatin1Char('=') +
                                QString::fromUtf8(d->GetStrings());
    }
    descriptions.sort();
    EXPECT_EQ(descriptions, (QStringList{"412=Лист", "601=O'Brien", "951=Marka"}));
    osys.CloseSystem();
}

// The codifier's patches on the fixtures' codifier (2.0 with its topics, 1.3.3 without): the withdrawn
// and nameless groups (with the subgroup) and the withdrawn attribute (with its item) go, the object
// code of a typo-size item without table goes, a typo-size table per sortament with the attribute
// "Типоразмер" of the typo-size topic, the old typo-size code in it, the instance with a typo-size
// tied to that code (the one without counted as an error, the material passed over), an empty item for
// every attribute and the item " PRIVATE" merged into it, its identity row gone with it.
TEST_P(StructurePatchesTest, CodifierPatchesMakeTypoSizeTablesAndCodes) {
    const struct {
        const char* version;
        QStringList owners;
        QStringList topics;
    } cases[] = {
        {"2.0", {"401|2|1"}, {"0", "2"}},
        {"1.3.3", {"401|2|1", "402|2|1"}, {"0", "1", "2"}},
    };
    const Expect common[] = {
        {"SELECT BOLD_ID FROM CODIFICATIONGROUP", {"911"}},
        {"SELECT NAME FROM CODIFICATIONATTRIBUTE", {"Марка", "Типоразмер"}},
        {"SELECT BOLD_ID FROM BOLD_OBJECT WHERE BOLD_ID IN (912, 913, 914, 947, 952, 953, 954)", {}},
        {"SELECT CODIFICATIONATTRIBUTE.NAME, CODIFICATIONATTRIBUTEITEM.ITEMVALUE FROM "
         "CODIFICATIONATTRIBUTEITEM "
         "INNER JOIN CODIFICATIONATTRIBUTE ON "
         "CODIFICATIONATTRIBUTEITEM.ATTRIBUTE=CODIFICATIONATTRIBUTE.BOLD_ID",
         {"Марка|", "Типоразмер|", "Типоразмер|Типоразмер"}},
        {"SELECT CODIFICATIONCODE.CODE, CODIFICATIONATTRIBUTEITEM.ITEMVALUE FROM CODIFICATIONCODE INNER JOIN "
         "CODIFICATIONATTRIBUTEITEM ON CODIFICATIONCODE.ATTRIBUTEITEM=CODIFICATIONATTRIBUTEITEM.BOLD_ID",
         {"01|", "07|Типоразмер"}},
        {"SELECT CODIFICATIONOBJECTCODE.CODIFICATIONOBJECT, CODIFICATIONOBJECTCODE.TEMPLATEITEM, "
         "CODIFICATIONCODE.CODE FROM CODIFICATIONOBJECTCODE INNER JOIN CODIFICATIONCODE ON "
         "CODIFICATIONOBJECTCODE.CODIFICATIONCODE=CODIFICATIONCODE.BOLD_ID",
         {"921|943|07", "923|944|01"}},
        {"SELECT CODIFICATIONTOPIC.TOPIC FROM CODIFICATIONATTRIBUTE INNER JOIN CODIFICATIONTOPIC ON "
         "CODIFICATIONATTRIBUTE.CODIFICATIONTOPIC=CODIFICATIONTOPIC.BOLD_ID WHERE "
         "CODIFICATIONATTRIBUTE.NAME='Типоразмер'",
         {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Make(QString::fromLatin1(c.version));
        ASSERT_TRUE(Run()) << tracer->Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Q("SELECT TABLEOWNER, CODESIZE, STATUS FROM CODIFICATIONTABLE WHERE TABLEOWNER > 0"),
                  c.owners);
        EXPECT_EQ(Q("SELECT TOPIC FROM CODIFICATIONTOPIC"), c.topics);
        for (const Expect& x : common)
            EXPECT_EQ(Q(QString::fromUtf8(x.sql)), x.rows) << x.sql;
        EXPECT_TRUE(tracer->Has(QStringLiteral("T20CodificatorPribambas1Patch.Ошибок: 1")))
            << tracer->Lines.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StructurePatchesTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
