// The last node of the upgrade: the 4.0 patches and the move of the users' settings into their files,
// over the 3.1 fixture with the old settings rows (migration-3.1), on SQLite and the test server.
#include "Client/base/ConfigFile.h"
#include "Client/base/ConnectionStrings.h"
#include "Client/base/DataStreams.h"
#include "Client/core/settings/SettingsSections.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/core/upgrade/qorPatches40.h"
#include "Client/core/upgrade/qorTransientSettings.h"
#include "OsysPatcherSpace.h"
#include "SchemaComparison.h"
#include "UpgradeFixtures.h"
#include "UpgradeTestSupport.h"
#include "platform/system/SecretStore.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

TEST(FourZeroPatches, ReportOptionsTakeTheNewBits) {
    const std::pair<int, int> cases[] = {{0, 18}, {15, 801}, {1, 34}, {2, 274}, {4, 530}, {8, 17}};
    for (const auto& [old, expected] : cases)
        EXPECT_EQ(ReportOptions40(old), expected) << old;
}

TEST(FourZeroPatches, ComplianceMappingGetsItsMarks) {
    const std::pair<const char*, const char*> cases[] = {{"1,a=b", "1,a=b"},
                                                         {"a=b;c=d", "0,a=b;0,c=d"},
                                                         {"a=b;", "0,a=b;"},
                                                         {"a=b;;c", "0,a=b;0,;0,c"},
                                                         {"", ""}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ConvertComplianceMapping(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// A settings text with each element's attributes in name order: the order of the old rows, and so of
// the attributes written from them, is the engine's.
std::string Canonical(const QString& xml) {
    static const QRegularExpression tag(
        QStringLiteral("<([A-Za-z0-9_]+)((?:\\s+[A-Za-z0-9_]+=\"[^\"]*\")*)(\\s*/?)>"));
    static const QRegularExpression attribute(QStringLiteral("[A-Za-z0-9_]+=\"[^\"]*\""));
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += xml.mid(at, m.capturedStart() - at);
        QStringList attributes;
        for (auto a = attribute.globalMatch(m.captured(2)); a.hasNext();)
            attributes << a.next().captured();
        attributes.sort();
        out += QLatin1Char('<') + m.captured(1) +
               (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes.join(QLatin1Char(' '))) +
               m.captured(3) + QLatin1Char('>');
        at = m.capturedEnd();
    }
    out += xml.mid(at);
    return out.trimmed().toStdString();
}

// The passwords of the fixture, in every form a file or a trace line could hold them.
QStringList Passwords() {
    QStringList out;
    for (const char* p : {"pw-1c-secret", "perlax-pw-7", "secret-pw-3"})
        out << QString::fromLatin1(p) << ScramblePassword(QString::fromLatin1(p));
    return out;
}

class FourZeroTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        platform::secrets::setBackend(platform::secrets::Backend::File);
        RegisterClasses();
        // The description services are not wired yet: the plain text of the fixture's descriptions is
        // their stored text.
        SetMigrationPlainText([](TBusinessClassesRoot* o) {
            auto* d = dynamic_cast<TDescription*>(o);
            return d ? QString::fromUtf8(d->GetStrings()) : QString();
        });
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        SetMigrationPlainText({});
        platform::secrets::setBackend(platform::secrets::Backend::Automatic);
    }

    // The 3.1 fixture (or an older one) with the settings rows of 3.1 (2.0 and 3.0 keep them alike; the
    // 1.3.3 fixture has its own), then the descriptions the migration reads.
    void Make(const QString& version = QStringLiteral("3.1")) {
        db = std::make_unique<FixtureDatabase>(GetParam());
        db->runScript(FixtureScript(version));
        if (version == QLatin1String("1.3.3"))
            return;
        db->runScript(testsupport::structureScript(QStringLiteral("migration-3.1")));
        QImage bitmap(2, 2, QImage::Format_RGB32);
        bitmap.fill(Qt::red);
        Description(3001, 2065, 0, BitmapToText(bitmap));
        Description(3002, 2081, 0, QStringLiteral("Отчет=/r/a.ert\r\nСводка=/r/b.ert"));
        Description(3003, 2091, 0, QStringLiteral("Другой=/r/c.ert"));
        Description(3004, 6001, 0,
                    QStringLiteral("<Properties><ConnectionString>File=/srv/base\nUsr=ivan\nPwd=secret-pw-3\n"
                                   "IBType=abc\nCmsType=1\nImpCodes=1</ConnectionString>"
                                   "<TableOfComplianceProps>a=b;c=d</TableOfComplianceProps></Properties>"));
        Description(3005, -1, -123456, QStringLiteral("A-#\nB-##"));
    }
    void Description(int id, int owner, int ownerId, const QString& text) {
        QSqlQuery q(db->connection());
        q.prepare(
            QStringLiteral("INSERT INTO DESCRIPTION (BOLD_ID, BOLD_TYPE, STRINGS, OWNER, OWNER_ID) VALUES "
                           "(?, 106, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(text.toUtf8());
        q.addBindValue(owner);
        q.addBindValue(ownerId);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO BOLD_OBJECT VALUES (%1, 106)").arg(id)));
    }
    // Runs the patcher to the end (or as the injector says).
    bool Run(IPatchFaultInjector* injector = nullptr) {
        OsysPatcherSpace osys(*db);
        osys.settings = std::make_unique<TFolderTransientStorage>(folder.path());
        return RunPatcher(osys, tracer, injector);
    }
    QStringList Q(const QString& sql) { return Rows(db->connection(), sql); }
    QString File(const QString& user) {
        TFolderTransientStorage storage(folder.path());
        return storage.Read(user);
    }
    QString FileName(const QString& user) {
        return TFolderTransientStorage(folder.path()).GetUserFileName(user);
    }
    QString Trace() const { return tracer->Lines.join(QLatin1Char('\n')); }

    std::unique_ptr<FixtureDatabase> db;
    std::shared_ptr<TestTracer> tracer;
    QTemporaryDir folder;
};

struct Expect {
    const char* sql;
    QStringList rows;
};

const Expect kAfter40[] = {
    {"SELECT ID, DATA FROM VERSION", {"HASH|T40TransientSettings", "VERSION|4.0"}},
    // Report bits: 0 becomes 16 + 2, 15 becomes 32 + 512 + 256 + 1.
    {"SELECT BOLD_ID, OPTIONS FROM REPORTTEMPLATE", {"8001|18", "8002|801"}},
    // A report field differing from the table only in letter case, another field, and a sortament
    // pattern field by name in other letter case.
    {"SELECT BOLD_ID, EXPRESSION FROM FIELDDEF WHERE BOLD_ID IN (8102, 8103, 8202)",
     {"8102|15", "8103|other", "8202|6"}},
    {"SELECT BOLD_ID, BOLD_TYPE, REPORTTEMPLATE, RANGEOBJECT, OPTIONS FROM REPORTRANGE",
     {"8301|603|8001|11|0"}},
    {"SELECT BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID=8301", {"603"}},
    // One entity per distinct identifier of the old references; the definition refers to it.
    {"SELECT ME.ID, ME.BOLD_TYPE FROM MEASUREMENTENTITY ME INNER JOIN PROPDEF ON "
     "PROPDEF.MEASUREMENTENTITY=ME.BOLD_ID",
     {"VLEN|110"}},
    {"SELECT COUNT(*) FROM MEASUREMENTENTITY", {"1"}},
    // The text of an enumeration-set value is its text form (no item chosen: empty), not the old text.
    {"SELECT TEXTVALUE FROM PROPVALUE WHERE BOLD_ID=8501", {""}},
    // The libraries: the first with its description's properties (file base, single binding, import
    // codes; an IBType that is no number gives 0), the second without any.
    {"SELECT NAME, FOLDERNAME, CONFIGURATION, OPTIONS FROM LIBRARY1C", {"Офис||0|0", "Склад|/srv/base|0|14"}},
    {"SELECT BINDING1C.CODE, BINDING1C.PROPHAVINGOBJECT, LIBRARY1C.NAME FROM BINDING1C INNER JOIN LIBRARY1C "
     "ON "
     "BINDING1C.LIBRARY1C=LIBRARY1C.BOLD_ID",
     {"A-1|601|Склад"}},
    {"SELECT PVALUE FROM DESIGNATIONPATTERNMASK", {"A-#", "B-##"}},
    {"SELECT COUNT(*) FROM DESCRIPTION WHERE OWNER_ID=-123456", {"0"}},
    // No object row of the old settings types stays; the type rows of the classification stay.
    {"SELECT BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_TYPE IN (902, 133, 132, 130, 131, 105, 905, 901, 903, "
     "904, 117, "
     "610, 799, 800, 801, 802, 803, 93, 95, 94, 96, 116)",
     {}},
    {"SELECT BOLD_TYPE FROM BOLD_TYPE WHERE BOLD_TYPE IN (902, 105, 905, 901, 903, 904, 117, 610, 799, 800, "
     "801, "
     "802, 803, 93, 95, 94, 96, 116)",
     {}},
};

const char* const kOldTables[] = {"USERCONFIG",
                                  "CONFIGKEY",
                                  "SELROOT",
                                  "SELELEMENT",
                                  "PROPDEFFILTER",
                                  "PROPDEFFILTERITEM",
                                  "CLASSIFICATIONLIBRARY",
                                  "RCMANAGER",
                                  "MENTITYREFERENCE",
                                  "REPORTGROUP",
                                  "SUPPLIERMATERIAL",
                                  "SUPPLIERSORTAMENTEX"};

// A commit of the migration that fails keeps the old rows and the user's earlier file beside the new
// one; the next run writes the files again, keeps that first copy, and ends the node.
TEST_P(FourZeroTest, TheLastNodeMovesTheSettingsIntoTheUsersFiles) {
    Make();
    const QString anna = QStringLiteral("HOST\\anna");
    TFolderTransientStorage(folder.path())
        .Write(anna,
               QStringLiteral("<?xml version=\"1.0\"?><settings user=\"HOST\\anna\"><self/></settings>"));
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString earlier = read(FileName(anna));
    testsupport::PatchFaultInjector fault;
    fault.breakAt(QStringLiteral("T40TransientSettings"), TPatchFaultPoint::BeforeCommit);
    EXPECT_FALSE(Run(&fault));
    db->reopen();
    EXPECT_EQ(Q("SELECT DATA FROM VERSION WHERE ID='HASH'"), QStringList{"T40TransientSettings0"});
    EXPECT_EQ(Q("SELECT COUNT(*) FROM USERCONFIG"), QStringList{"4"});
    EXPECT_EQ(Q("SELECT COUNT(*) FROM CONFIGKEY WHERE USERCONFIG=1001"), QStringList{"9"});
    EXPECT_EQ(Q("SELECT COUNT(*) FROM DESCRIPTION WHERE OWNER_ID=-123456"), QStringList{"1"});
    EXPECT_EQ(Q("SELECT COUNT(*) FROM LIBRARY1C"), QStringList{"0"});
    const QString backup = FileName(anna) + QStringLiteral(".bak");
    EXPECT_EQ(read(backup), earlier);

    ASSERT_TRUE(Run()) << Trace().toStdString();
    EXPECT_EQ(read(backup), earlier);
    for (const Expect& x : kAfter40)
        EXPECT_EQ(Q(QString::fromUtf8(x.sql)), x.rows) << x.sql;
    TADOConnectionEditor editor(db->connection());
    for (const char* table : kOldTables)
        EXPECT_FALSE(editor.TableExists(QString::fromLatin1(table))) << table;
    EXPECT_FALSE(editor.ColumnExists(QStringLiteral("PROPDEF"), QStringLiteral("MENTITYREFERENCE")));
    EXPECT_TRUE(editor.ColumnExists(QStringLiteral("CLASSIFICATIONLIBRARY"), QStringLiteral("PFILENAME")) ||
                !editor.TableExists(QStringLiteral("CLASSIFICATIONLIBRARY")));

    // Two users' files (the empty identifier and the mask store write none), equal to the golden ones.
    QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_EQ(files.size(), 2) << files.join(',').toStdString();
    for (const auto& [user, golden] : {std::pair{"HOST\\anna", "anna"}, std::pair{"HOST\\boris", "boris"}}) {
        const QString text = File(QString::fromLatin1(user));
        EXPECT_EQ(Canonical(text), Canonical(testsupport::goldenSettings(QString::fromLatin1(golden))))
            << user;
        for (const QString& password : Passwords())
            EXPECT_FALSE(text.contains(password)) << password.toStdString();
    }
    for (const QString& password : Passwords())
        EXPECT_FALSE(Trace().contains(password)) << password.toStdString();
    EXPECT_TRUE(Trace().contains(QStringLiteral("*** attributeMapping: 0,a=b;0,c=d")));
    EXPECT_TRUE(Trace().contains(QStringLiteral("«abc» не число")));
    // The passwords went to the secret store, as the settings sections keep them.
    QString stored;
    ASSERT_EQ(platform::secrets::read(SecretStoreService(),
                                      SettingsSecretName(QStringLiteral("HOST\\anna"),
                                                         QStringLiteral("lib1C"), QStringLiteral("Склад")),
                                      stored),
              platform::secrets::Status::Found);
    EXPECT_EQ(stored, QStringLiteral("pw-1c-secret"));
}

// Without the users' table there is nothing to move: the 1C tables are made, no file is written and
// no old table goes.
TEST_P(FourZeroTest, WithoutUsersNothingMovesAndNothingIsDropped) {
    if (GetParam() == FixtureEngine::Firebird)
        GTEST_SKIP() << "the engine makes no difference here";
    Make();
    db->runScript(QStringLiteral("DROP TABLE USERCONFIG;\n"));
    ASSERT_TRUE(Run()) << Trace().toStdString();
    TADOConnectionEditor editor(db->connection());
    EXPECT_TRUE(editor.TableExists(QStringLiteral("LIBRARY1C")));
    EXPECT_TRUE(editor.TableExists(QStringLiteral("BINDING1C")));
    EXPECT_TRUE(editor.TableExists(QStringLiteral("CONFIGKEY")));
    EXPECT_TRUE(editor.TableExists(QStringLiteral("SELELEMENT")));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.xml")}, QDir::Files), QStringList{});
}

// Measurement entities and units from the older single table, and a property definition that names
// its entity by identifier text.
TEST_P(FourZeroTest, MeasurementEntitiesFromTheOlderTableAndByIdentifierText) {
    if (GetParam() == FixtureEngine::Firebird)
        GTEST_SKIP() << "the engine makes no difference here";
    Make();
    db->runScript(QStringLiteral(
        "CREATE TABLE MEASUREMENTELEMENT (BOLD_ID INTEGER, BOLD_TYPE SMALLINT, ID TEXT(255));\n"
        "INSERT INTO MEASUREMENTELEMENT VALUES (8601, 110, 'VMASS');\n"
        "INSERT INTO MEASUREMENTELEMENT VALUES (8602, 111, 'KG');\n"
        "INSERT INTO MEASUREMENTELEMENT VALUES (8603, 112, 'OTHER');\n"
        "DROP TABLE MENTITYREFERENCE;\n"
        "ALTER TABLE PROPDEF DROP COLUMN MENTITYREFERENCE;\n"
        "ALTER TABLE PROPDEF ADD MENTITYREFERENCE TEXT(255);\n"
        "UPDATE PROPDEF SET MENTITYREFERENCE='VMASS' WHERE BOLD_ID=752;\n"));
    ASSERT_TRUE(Run()) << Trace().toStdString();
    EXPECT_EQ(Q("SELECT BOLD_ID, BOLD_TYPE, ID FROM MEASUREMENTENTITY"), QStringList{"8601|110|VMASS"});
    EXPECT_EQ(Q("SELECT BOLD_ID, BOLD_TYPE, ID FROM MEASUREMENTUNIT"), QStringList{"8602|111|KG"});
    EXPECT_EQ(Q("SELECT MEASUREMENTENTITY FROM PROPDEF WHERE BOLD_ID=752"), QStringList{"8601"});
    EXPECT_FALSE(TADOConnectionEditor(db->connection()).TableExists(QStringLiteral("MEASUREMENTELEMENT")));
}

// The users' files: each name with its text.
QString FilesDigest(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        out << name + QLatin1Char('\n') +
                   QString::fromUtf8(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out.join(QLatin1Char('\n'));
}

// The 4.0 node cut off at every patch before its commit (the catalogue as before the patch; the files
// too, or already those of the whole run: they are written before the migration commits) and after it
// (as after), resumes to the state of the uninterrupted run, the users' files included.
TEST_P(FourZeroTest, InterruptedAtEveryPatchOfTheNodeResumesToTheSameState) {
    Make();
    ASSERT_TRUE(Run()) << Trace().toStdString();
    const QString uninterrupted = Digest(db->connection());
    const QString uninterruptedFiles = FilesDigest(folder.path());
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(QDir(folder.path()).filePath(name));
    Make();
    if (GetParam() == FixtureEngine::Firebird) {
        // On the server every run is slow: the boundaries of the migration only, where the tables it
        // makes and drops meet the statements it runs.
        testsupport::PatchFaultInjector stop;
        stop.stopAfter(QStringLiteral("T40Integrator1CPatch"));
        ASSERT_TRUE(Run(&stop)) << Trace().toStdString();
        for (const char* name : {"T40TransientSettings0", "T40TransientSettings"}) {
            SCOPED_TRACE(name);
            const QString before = Digest(db->connection());
            testsupport::PatchFaultInjector breakBefore;
            breakBefore.breakAt(QString::fromLatin1(name), TPatchFaultPoint::BeforeCommit);
            EXPECT_FALSE(Run(&breakBefore));
            db->reopen();
            ASSERT_EQ(Digest(db->connection()), before);
            testsupport::PatchFaultInjector breakAfter;
            breakAfter.breakAt(QString::fromLatin1(name), TPatchFaultPoint::AfterCommit);
            EXPECT_FALSE(Run(&breakAfter));
            db->reopen();
        }
        ASSERT_TRUE(Run()) << Trace().toStdString();
        EXPECT_EQ(Digest(db->connection()), uninterrupted);
        EXPECT_EQ(FilesDigest(folder.path()), uninterruptedFiles);
        return;
    }
    FirstPatch settle(FirstPatch::BreakBefore);
    EXPECT_FALSE(Run(&settle));
    db->reopen();
    QStringList cut;
    for (int step = 0; step < 40; ++step) {
        // The last patch done: what is left is the end of the run.
        if (Q("SELECT DATA FROM VERSION WHERE ID='HASH'") == QStringList{"T40TransientSettings"})
            break;
        const QString before = Digest(db->connection());
        const QString filesBefore = FilesDigest(folder.path());
        FirstPatch breakBefore(FirstPatch::BreakBefore);
        EXPECT_FALSE(Run(&breakBefore));
        db->reopen();
        ASSERT_EQ(Digest(db->connection()), before) << breakBefore.name.toStdString();
        const QString files = FilesDigest(folder.path());
        EXPECT_TRUE(files == filesBefore || files == uninterruptedFiles) << breakBefore.name.toStdString();
        FirstPatch breakAfter(FirstPatch::BreakAfter);
        EXPECT_FALSE(Run(&breakAfter));
        db->reopen();
        cut << breakAfter.name;
        ASSERT_NE(breakAfter.name, QString());
    }
    ASSERT_TRUE(Run()) << Trace().toStdString();
    EXPECT_EQ(Digest(db->connection()), uninterrupted) << cut.join(',').toStdString();
    EXPECT_EQ(FilesDigest(folder.path()), uninterruptedFiles);
    EXPECT_GT(cut.size(), 15) << cut.join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, FourZeroTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace

namespace {

// Every fixture's chain runs to the end: the version rows, the tables and their columns and types as a
// new catalogue has them (but the listed differences), the same type rows, and every object reads.
TEST_P(FourZeroTest, EveryFixtureReachesTheCurrentStructure) {
    const QStringList versions{"3.1", "3.0", "2.0", "1.3.3"};
    FixtureDatabase fresh(GetParam());
    QSqlDatabase freshConnection = fresh.connection();
    CreateCurrentStructure(freshConnection);
    const QSet<QString> expected = Schema(freshConnection);
    const QStringList types =
        Rows(freshConnection, QStringLiteral("SELECT BOLD_TYPE, CLASSNAME FROM BOLD_TYPE"));
    for (const QString& version : versions) {
        SCOPED_TRACE(version.toStdString());
        Make(version);
        ASSERT_TRUE(Run()) << Trace().toStdString();
        EXPECT_EQ(Q("SELECT ID, DATA FROM VERSION"),
                  (QStringList{"HASH|T40TransientSettings", "VERSION|4.0"}));
        EXPECT_EQ(UnexplainedDifferences(expected, Schema(db->connection())).toStdString(), "");
        EXPECT_EQ(Q("SELECT BOLD_TYPE, CLASSNAME FROM BOLD_TYPE"), types);
        // Every object of the result reads through the object system.
        OsysPatcherSpace osys(*db);
        osys.OpenSystem();
        QStringList unread;
        for (const QString& row : Q("SELECT BOLD_ID, BOLD_TYPE FROM BOLD_OBJECT")) {
            if (!osys.store->fetchId(row.section(QLatin1Char('|'), 0, 0).toLongLong()))
                unread << row;
        }
        EXPECT_EQ(unread, QStringList{});
        // No enumeration item points at a definition that is gone.
        EXPECT_EQ(Q("SELECT BOLD_ID FROM PROPDEFENUMITEM WHERE PROPDEF NOT IN (SELECT BOLD_ID FROM PROPDEF)"),
                  QStringList{});
        osys.CloseSystem();
    }
}

} // namespace
