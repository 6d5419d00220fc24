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

// Each column of a table as the engine declares it: the type with its width or precision, exactly
// (FLOAT and DOUBLE PRECISION apart), and whether it is NOT NULL.
struct DeclaredColumn {
    QString name;
    QString type;
    bool notNull = false;
};

QString FirebirdTypeText(int type, int subType, int scale, int length, int precision) {
    switch (type) {
    case 7:
    case 8:
    case 16:
        if (scale != 0 || subType != 0)
            return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-scale);
        return type == 7   ? QStringLiteral("SMALLINT")
               : type == 8 ? QStringLiteral("INTEGER")
                           : QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 14:
        return QStringLiteral("CHAR(%1)").arg(length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case 261:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default:
        return QStringLiteral("TYPE %1.%2").arg(type).arg(subType);
    }
}

QList<DeclaredColumn> DeclaredColumns(const QSqlDatabase& db, const QString& table) {
    QList<DeclaredColumn> out;
    QSqlQuery q(db);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        q.prepare(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"));
        q.addBindValue(table);
        if (q.exec())
            while (q.next())
                out.append({q.value(0).toString().toUpper(), q.value(1).toString().toUpper().simplified(),
                            q.value(2).toInt() != 0});
        return out;
    }
    q.prepare(QStringLiteral(
        "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
        "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_LENGTH, 0), "
        "COALESCE(f.RDB$FIELD_PRECISION, 0), "
        "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS rf "
        "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$RELATION_NAME = UPPER(CAST(? AS VARCHAR(63))) ORDER BY rf.RDB$FIELD_POSITION"));
    q.addBindValue(table);
    if (q.exec())
        while (q.next())
            out.append({q.value(0).toString().toUpper(),
                        FirebirdTypeText(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                         q.value(4).toInt(), q.value(5).toInt()),
                        q.value(6).toInt() != 0});
    return out;
}

// The structure of a database as facts, each a line: "table T", "view V", "column T.C type DECLARED",
// "not null T.C", "index T (C1,C2)", "key T (BOLD_ID)". Two structures compare as sets of facts, both
// ways.
QSet<QString> Schema(const QSqlDatabase& db) {
    QSet<QString> out;
    TADOConnectionEditor editor(db);
    for (const QString& table : db.tables(QSql::Tables)) {
        if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            table.compare(TADOConnectionPatcher::PendingTable(), Qt::CaseInsensitive) == 0)
            continue;
        const QString t = table.toUpper();
        out.insert(QStringLiteral("table ") + t);
        bool hasId = false;
        for (const DeclaredColumn& column : DeclaredColumns(db, table)) {
            const QString c = t + QLatin1Char('.') + column.name;
            hasId = hasId || column.name == QLatin1String("BOLD_ID");
            out.insert(QStringLiteral("column %1 type %2").arg(c, column.type));
            if (column.notNull)
                out.insert(QStringLiteral("not null ") + c);
        }
        for (const TADOIndexInfo& index : editor.GetIndexes(table))
            out.insert(
                QStringLiteral("index %1 (%2)").arg(t, index.Fields.toUpper().remove(QLatin1Char(' '))));
        // The key: a primary key on the identity or a unique index of its own.
        if (hasId && editor.HasUniqueKey(table, QStringLiteral("BOLD_ID")))
            out.insert(QStringLiteral("key %1 (BOLD_ID)").arg(t));
    }
    for (const QString& view : db.tables(QSql::Views))
        out.insert(QStringLiteral("view ") + view.toUpper());
    return out;
}

// How an upgraded fixture may differ from a new catalogue, each fact with its reason; a fact is a
// regular expression over the lines of Schema, or (NOT NULL) a listed column. Anything else in either
// direction fails.
struct Difference {
    const char* fact;
    const char* reason;
};
// A new catalogue has it, the upgraded fixture has not (NOT NULL: kNotNullOpen).
const Difference kNewHas[] = {
    {"view (ABILITED_SORTAMENTMATERIAL|COMPOSITES_ENDMATERIALGROUP2|COMPOSITES_MATERIAL2)",
     "made by the object space at every connect, not by a patch"},
};
// The upgraded fixture has it, a new catalogue has not.
const Difference kUpgradeHas[] = {
    {"(table|index|key) EXTOBJECTPROXY\\b.*|(column|not null) EXTOBJECTPROXY\\..*",
     "the old 1C proxies: the migration reads them and no step of the chain drops the table"},
    {"column PROPVALUE\\.HASHA type .*", "the hash patch gives the property values this column"},
    {"index [A-Z0-9_]+ \\(BOLD_ID\\)",
     "a table the chain makes, or one an older structure left without a key, has its key as a unique index "
     "on BOLD_ID; a new catalogue has the primary key (both sides have the fact \"key T (BOLD_ID)\")"},
    {"index (GOST|GOST_PROXY|SORTAMENTMEMBER|SUPPLIER) \\(OBJECTID\\)",
     "the schema procedures that make these tables index OBJECTID (the standard columns)"},
};

// Columns an older catalogue has wider than a new one, one row per column, both sides' widths: the
// upgrade never narrows a column, which would cut texts the catalogue holds (and Firebird refuses it).
// The program writes no more than the new width.
const Difference kWidthKept[] = {
    {"column CLASSIFICATIONLEAF\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the 2.0 patch writes the root key before each external key, longer than 80 characters"},
    {"column CLASSIFICATIONNODE\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the 2.0 patch writes the root key before each external key, longer than 80 characters"},
    {"column EXTERNALENUM\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROP\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROPDEF\\.EXTKEY type VARCHAR\\((80|255)\\)", "the older structure's 255 characters"},
    {"column EXTERNALPROPDEFCATEGORY\\.EXTKEY type VARCHAR\\((80|255)\\)",
     "the older structure's 255 characters"},
    {"column CODIFICATIONATTRIBUTEITEM\\.ITEMVALUE type VARCHAR\\((80|255)\\)",
     "the 2.0 structure patch widens the codifier's values to 255 characters"},
    {"column PROPDEFENUMITEM\\.ITEMVALUE type VARCHAR\\((80|255)\\)",
     "the older structure's 255 characters: stored values may be longer than 80"},
    {"column PROPDEF\\.CODE type VARCHAR\\((50|255)\\)",
     "the 1.3.3 patch fills the codes with the old defined sizes' names, of up to 255 characters"},
    {"column MEASUREMENTENTITY\\.ID type VARCHAR\\((35|255)\\)",
     "the measurement patch makes the table with texts of 255 and fills it from the older reference texts"},
    {"column MEASUREMENTUNIT\\.ID type VARCHAR\\((35|255)\\)",
     "the measurement patch makes the table with texts of 255 and fills it from the older element texts"},
};

// A column of the structure, with the reason it may differ.
struct Column {
    const char* column;
    const char* reason;
};
// A new catalogue declares these columns NOT NULL, an upgraded one does not: one row per column, with
// why. A NOT NULL difference of any other column fails.
const char* const kMadeKey =
    "a table the chain makes: the schema editor makes its key columns without NOT NULL (BOLD_ID has its "
    "unique index)";
const char* const kMade =
    "a table the chain makes: the schema editor declares no NOT NULL, and the program writes the column "
    "with every object";
const char* const kOlder =
    "the older structure declares it without NOT NULL, and SQLite cannot add NOT NULL to an existing column";
const char* const kAdded =
    "added by the chain to a table that holds rows: NOT NULL would need a value for every old row, and "
    "SQLite cannot add it afterwards";
const char* const kMadeOrOlder = "in an older structure without NOT NULL, or in a table the chain makes";
const char* const kAddedOrOlder =
    "in an older structure without NOT NULL, or added by the chain to a table that holds rows";
const char* const kAddedOrMade =
    "added by the chain to a table that holds rows, or in a table the chain makes";
const Column kNotNullOpen[] = {
    {"ABSTREENODE.BOLD_ID", kMadeKey},
    {"ABSTREENODE.BOLD_TYPE", kMadeKey},
    {"ABSTREENODE.OBJECTID", kMadeOrOlder},
    {"ABSTREENODE.PARTOF", kMadeOrOlder},
    {"ABSTREENODE.PROPDEFDOMAIN", kMadeOrOlder},
    {"ADMELEMENT.BOLD_ID", kMadeKey},
    {"ADMELEMENT.BOLD_TYPE", kMadeKey},
    {"ADMELEMENT.NAME", kMade},
    {"ADMELEMENT.OBJECTID", kMade},
    {"ADMELEMENT.PARTOF", kMade},
    {"BINDING1C.BOLD_ID", kMadeKey},
    {"BINDING1C.BOLD_TYPE", kMadeKey},
    {"BINDING1C.CODE", kMade},
    {"BINDING1C.LIBRARY1C", kMade},
    {"BINDING1C.NAME", kMade},
    {"BINDING1C.PROPHAVINGOBJECT", kMade},
    {"CLASSIFICATIONLEAF.EXTKEY", kOlder},
    {"CLASSIFICATIONLEAF.PROTOTYPE", kOlder},
    {"CLASSIFICATIONNODE.EXTKEY", kOlder},
    {"COATING.BOLD_ID", kMadeKey},
    {"COATING.BOLD_TYPE", kMadeKey},
    {"COATING.OBJECTID", kMade},
    {"COATING.PARTOF", kMade},
    {"COATINGEX.BOLD_ID", kMadeKey},
    {"COATINGEX.BOLD_TYPE", kMadeKey},
    {"COATINGEX.ENUMITEM", kMade},
    {"COATINGEX.LEFTMEMBER", kMade},
    {"COATINGEX.RIGHTMEMBER", kMade},
    {"COATINGFILTER.BOLD_ID", kMadeKey},
    {"COATINGFILTER.BOLD_TYPE", kMadeKey},
    {"COATINGFILTER.PROPDEF", kMade},
    {"CODIFICATIONATTRIBUTE.CODIFICATIONTOPIC", kOlder},
    {"CODIFICATIONATTRIBUTE.NAME", kOlder},
    {"CODIFICATIONATTRIBUTE.STATUS", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.ATTRIBUTE", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.ITEMVALUE", kOlder},
    {"CODIFICATIONATTRIBUTEITEM.STATUS", kOlder},
    {"CODIFICATIONCODE.ATTRIBUTEITEM", kOlder},
    {"CODIFICATIONCODE.CODE", kOlder},
    {"CODIFICATIONCODE.INTABLE", kOlder},
    {"CODIFICATIONGROUP.CODE", kOlder},
    {"CODIFICATIONGROUP.NAME", kOlder},
    {"CODIFICATIONGROUP.PARTOF", kOlder},
    {"CODIFICATIONGROUP.STATUS", kOlder},
    {"CODIFICATIONGROUP.TEMPLATE", kOlder},
    {"CODIFICATIONOBJECT.CODIFICATIONGROUP", kOlder},
    {"CODIFICATIONOBJECT.OBJECTS", kOlder},
    {"CODIFICATIONOBJECTCODE.CODIFICATIONCODE", kOlder},
    {"CODIFICATIONOBJECTCODE.CODIFICATIONOBJECT", kOlder},
    {"CODIFICATIONOBJECTCODE.TEMPLATEITEM", kOlder},
    {"CODIFICATIONOBJECTINTABLE.CODIFICATIONTABLE", kOlder},
    {"CODIFICATIONOBJECTINTABLE.NAMEABLEOBJECT", kOlder},
    {"CODIFICATIONTABLE.ATTRIBUTE", kOlder},
    {"CODIFICATIONTABLE.CODESIZE", kOlder},
    {"CODIFICATIONTABLE.NAME", kOlder},
    {"CODIFICATIONTABLE.OPTIONS", kOlder},
    {"CODIFICATIONTABLE.STATUS", kOlder},
    {"CODIFICATIONTABLE.TABLEOWNER", kAddedOrOlder},
    {"CODIFICATIONTEMPLATE.NAME", kOlder},
    {"CODIFICATIONTEMPLATE.STATUS", kOlder},
    {"CODIFICATIONTEMPLATEITEM.CODIFICATIONTABLE", kOlder},
    {"CODIFICATIONTEMPLATEITEM.NUM", kOlder},
    {"CODIFICATIONTEMPLATEITEM.TEMPLATE", kOlder},
    {"CODIFICATIONTOPIC.NAME", kOlder},
    {"CODIFICATIONTOPIC.NEEDATTRIBUTE", kOlder},
    {"CODIFICATIONTOPIC.STATUS", kOlder},
    {"CODIFICATIONTOPIC.TOPIC", kOlder},
    {"COMPOSITE.BOLD_ID", kMadeKey},
    {"COMPOSITE.BOLD_TYPE", kMadeKey},
    {"COMPOSITE.COMPOSITEMEMBERS", kMadeOrOlder},
    {"COMPOSITE.COMPOSITEOWNERS", kMadeOrOlder},
    {"COMPOSITEPART.BOLD_ID", kMadeKey},
    {"COMPOSITEPART.BOLD_TYPE", kMadeKey},
    {"COMPOSITEPART.COMPOSITE", kMadeOrOlder},
    {"COMPOSITEPART.KIND", kMadeOrOlder},
    {"COMPOSITEPART.MEASUREMENTUNIT", kMadeOrOlder},
    {"COMPOSITEPART.OPTIONS", kMadeOrOlder},
    {"CONTEXT.OBJECTID", kOlder},
    {"CONTEXT.PARTOF", kOlder},
    {"COUPLE.BOLD_ID", kMadeKey},
    {"COUPLE.BOLD_TYPE", kMadeKey},
    {"COUPLE.LEFTMEMBER", kMade},
    {"COUPLE.RIGHTMEMBER", kMade},
    {"COUPLEFILTER.BOLD_ID", kMadeKey},
    {"COUPLEFILTER.BOLD_TYPE", kMadeKey},
    {"COUPLEFILTER.PROPDEFGROUP", kMade},
    {"DESCRIPTION.BOLD_ID", kMadeKey},
    {"DESCRIPTION.BOLD_TYPE", kMadeKey},
    {"DESCRIPTION.OWNER", kMadeOrOlder},
    {"DESCRIPTION.OWNER_ID", kMadeOrOlder},
    {"DESCRIPTION.STRINGS", kMadeOrOlder},
    {"DESIGNATIONPATTERN.OPTIONS", kAddedOrOlder},
    {"DESIGNATIONPATTERN.OWNER", kAddedOrOlder},
    {"DESIGNATIONPATTERNMASK.BOLD_ID", kMadeKey},
    {"DESIGNATIONPATTERNMASK.BOLD_TYPE", kMadeKey},
    {"DESIGNATIONPATTERNMASK.PVALUE", kMade},
    {"EXTERNALENUM.EXTKEY", kOlder},
    {"EXTERNALPROP.EXTKEY", kOlder},
    {"EXTERNALPROPDEF.EXTKEY", kOlder},
    {"EXTERNALPROPDEF.MEASUREMENTUNIT", kAdded},
    {"EXTERNALPROPDEFCATEGORY.EXTKEY", kOlder},
    {"FIELDDEF.BASEDON", kOlder},
    {"FIELDDEF.DESIGNATIONPATTERN", kOlder},
    {"FIELDDEF.MEASUREMENTUNIT", kAddedOrOlder},
    {"FIELDDEF.PROPDEF", kOlder},
    {"GLUING.BOLD_ID", kMadeKey},
    {"GLUING.BOLD_TYPE", kMadeKey},
    {"GLUING.LEFTMEMBER", kMade},
    {"GLUING.MATERIAL", kMade},
    {"GLUING.RIGHTMEMBER", kMade},
    {"GOST.BOLD_ID", kMadeKey},
    {"GOST.BOLD_TYPE", kMadeKey},
    {"GOST.OBJECTID", kMadeOrOlder},
    {"GOST_PROXY.BOLD_ID", kMadeKey},
    {"GOST_PROXY.BOLD_TYPE", kMadeKey},
    {"GOST_PROXY.GOST", kMadeOrOlder},
    {"GOST_PROXY.OBJECTID", kMadeOrOlder},
    {"GOST_PROXY.PARTOF", kMadeOrOlder},
    {"HAVINGCATEGORY.ADMCATEGORY", kMade},
    {"HAVINGCATEGORY.BOLD_ID", kMadeKey},
    {"HAVINGCATEGORY.BOLD_TYPE", kMadeKey},
    {"HAVINGCATEGORY.HAVINGOBJECT", kMade},
    {"LIBRARY1C.BOLD_ID", kMadeKey},
    {"LIBRARY1C.BOLD_TYPE", kMadeKey},
    {"LIBRARY1C.CONFIGURATION", kMade},
    {"LIBRARY1C.FOLDERNAME", kMade},
    {"LIBRARY1C.OPTIONS", kMade},
    {"LIBRARY1C.PAUTOMATIONSERVER", kMade},
    {"LIBRARY1C.PCATALOGNAME", kMade},
    {"LIBRARY1C.PSERVERNAME", kMade},
    {"LIBRARY1C.REF", kMade},
    {"MATERIAL.ABILITY", kOlder},
    {"MATERIAL.GOST_MAT", kOlder},
    {"MATERIAL.OBJECTID", kOlder},
    {"MATERIAL.PARTOF", kOlder},
    {"MEASUREMENTENTITY.BOLD_ID", kMadeKey},
    {"MEASUREMENTENTITY.BOLD_TYPE", kMadeKey},
    {"MEASUREMENTENTITY.CAPTION", kMade},
    {"MEASUREMENTENTITY.ID", kMade},
    {"MEASUREMENTENTITY.PARTOF", kMade},
    {"MEASUREMENTUNIT.BOLD_ID", kMadeKey},
    {"MEASUREMENTUNIT.BOLD_TYPE", kMadeKey},
    {"MEASUREMENTUNIT.CAPTION", kMade},
    {"MEASUREMENTUNIT.FROMBASICFACTOR", kMade},
    {"MEASUREMENTUNIT.ID", kMade},
    {"MEASUREMENTUNIT.PARTOF", kMade},
    {"PROPDEF.MEASUREMENTENTITY", kAdded},
    {"PROPDEF.OBJECTID", kOlder},
    {"PROPDEF.PARTOF", kOlder},
    {"PROPDEF.PROPTYPE", kOlder},
    {"PROPDEFDOMAIN.BOLD_ID", kMadeKey},
    {"PROPDEFDOMAIN.BOLD_TYPE", kMadeKey},
    {"PROPDEFDOMAIN.OBJECTID", kMadeOrOlder},
    {"PROPDEFENUMITEM.PROPDEF", kOlder},
    {"PROPHAVINGPROXY.BOLD_ID", kMadeKey},
    {"PROPHAVINGPROXY.BOLD_TYPE", kMadeKey},
    {"PROPHAVINGPROXY.CLASSIFICATIONELEMENT", kMadeOrOlder},
    {"PROPSUBVALUE.OWNERPROPVALUE", kOlder},
    {"PROPSUBVALUEITEM.ITEM", kOlder},
    {"PROPSUBVALUEITEM.PROPSUBVALUE", kOlder},
    {"PROPVALUE.CONTEXT", kOlder},
    {"PROPVALUE.ENUMITEM", kOlder},
    {"PROPVALUE.FORMATTYPE", kOlder},
    {"PROPVALUE.OPTIONS", kAddedOrOlder},
    {"PROPVALUE.PROPDEF", kAddedOrOlder},
    {"PROPVALUE.PROPHAVINGOBJECT", kAddedOrOlder},
    {"REPORTRANGE.BOLD_ID", kMadeKey},
    {"REPORTRANGE.BOLD_TYPE", kMadeKey},
    {"REPORTRANGE.OPTIONS", kMade},
    {"REPORTRANGE.RANGEOBJECT", kMade},
    {"REPORTRANGE.REPORTTEMPLATE", kMade},
    {"REPORTTEMPLATE.BOLD_ID", kMadeKey},
    {"REPORTTEMPLATE.BOLD_TYPE", kMadeKey},
    {"REPORTTEMPLATE.OBJECTID", kAddedOrMade},
    {"REPORTTEMPLATE.TITLE", kMadeOrOlder},
    {"SMTSV.BOLD_ID", kMadeKey},
    {"SMTSV.BOLD_TYPE", kMadeKey},
    {"SMTSV.SORTAMENTMATERIAL", kMadeOrOlder},
    {"SMTSV.TYPOSIZEVALUE", kMadeOrOlder},
    {"SORTAMENT.GOST_SORT", kOlder},
    {"SORTAMENT.OBJECTID", kOlder},
    {"SORTAMENT.PARTOF", kAddedOrOlder},
    {"SORTAMENT.PROCESSING", kOlder},
    {"SORTAMENT.SHAPE", kOlder},
    {"SORTAMENTEX.OBJECTID", kOlder},
    {"SORTAMENTEX.SORTAMENTMATERIAL", kOlder},
    {"SORTAMENTEX.TYPOSIZEVALUE", kOlder},
    {"SORTAMENTMATERIAL.GOST_TU", kOlder},
    {"SORTAMENTMATERIAL.MATERIAL", kOlder},
    {"SORTAMENTMATERIAL.SORTAMENT", kOlder},
    {"SORTAMENTMEMBER.BOLD_ID", kMadeKey},
    {"SORTAMENTMEMBER.BOLD_TYPE", kMadeKey},
    {"SORTAMENTMEMBER.OBJECTID", kMadeOrOlder},
    {"SORTAMENTMEMBER.PARTOF", kMadeOrOlder},
    {"SORTAMENTPROPDEF.BOLD_ID", kMadeKey},
    {"SORTAMENTPROPDEF.BOLD_TYPE", kMadeKey},
    {"SORTAMENTPROPDEF.PROPDEF", kMadeOrOlder},
    {"SORTAMENTPROPDEF.SORTAMENT", kMadeOrOlder},
    {"SUBSTITUTION.SUBSTITUTEDBY", kOlder},
    {"SUBSTITUTION.SUBSTITUTES", kOlder},
    {"SUPPLIER.BOLD_ID", kMadeKey},
    {"SUPPLIER.BOLD_TYPE", kMadeKey},
    {"SUPPLIER.OBJECTID", kMadeOrOlder},
    {"SUPPLIER.PARTOF", kMadeOrOlder},
    {"SUPPLIERPRODUCT.BOLD_ID", kMadeKey},
    {"SUPPLIERPRODUCT.BOLD_TYPE", kMadeKey},
    {"SUPPLIERPRODUCT.PRODUCT", kMade},
    {"SUPPLIERPRODUCT.SUPPLIER", kMade},
    {"TYPOSIZEVALUE.HIDDEN", kAdded},
    {"TYPOSIZEVALUE.ITEMKEY", kOlder},
    {"TYPOSIZEVALUE.SORTAMENT", kOlder},
};

// The facts of one side that the other lacks and no listed difference explains: a regular expression
// of `allowed` or of the widths kept, or a "not null" fact of a listed column.
QStringList Unexplained(const QSet<QString>& side, const QSet<QString>& other,
                        std::vector<Difference> allowed, const QSet<QString>& exact = {}) {
    allowed.insert(allowed.end(), std::begin(kWidthKept), std::end(kWidthKept));
    QStringList out;
    for (const QString& fact : side) {
        if (other.contains(fact) || exact.contains(fact))
            continue;
        const bool explained = std::any_of(allowed.begin(), allowed.end(), [&](const Difference& d) {
            return QRegularExpression(QStringLiteral("^(%1)$").arg(QString::fromUtf8(d.fact)))
                .match(fact)
                .hasMatch();
        });
        if (!explained)
            out << fact;
    }
    out.sort();
    return out;
}

QSet<QString> NotNullOpen() {
    QSet<QString> out;
    for (const Column& c : kNotNullOpen)
        out.insert(QStringLiteral("not null ") + QString::fromUtf8(c.column));
    return out;
}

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
        const QSet<QString> upgraded = Schema(db->connection());
        EXPECT_EQ(Unexplained(expected, upgraded, {std::begin(kNewHas), std::end(kNewHas)}, NotNullOpen())
                      .join('\n')
                      .toStdString(),
                  "")
            << "a new catalogue has, the upgrade lacks";
        EXPECT_EQ(Unexplained(upgraded, expected, {std::begin(kUpgradeHas), std::end(kUpgradeHas)})
                      .join('\n')
                      .toStdString(),
                  "")
            << "the upgrade has, a new catalogue lacks";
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
