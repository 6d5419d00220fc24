// The data doctor on a catalogue of the Firebird test server: the integrity check finds on the damaged
// catalogue what it finds on SQLite, and the repairs and the index rebuild are atomic there too.
#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/DialogService.h"
#include "Client/base/qorDataBase.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"
#include "Client/tools/datadoctor/DataDoctorMaintenance.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Throws when the script cannot be opened, so a missing file shows as a failed test and not as a
// catalogue without its defects.
QString Script(const char* name) {
    QFile file(QStringLiteral(VD_DATADOCTOR_TEST_DIR "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing fixture script ") + name);
    return QString::fromUtf8(file.readAll());
}

// Drops the actions' requests to enable the stop and start commands; no test here looks at them.
struct NoDoctor : IDataDoctor {
    void SetStopEnabled(bool) override {}
    void SetStartEnabled(bool) override {}
};

// Each test gets a Firebird database of its own, seeded, cleaned and then damaged over a separate
// connection before the object space connects to it. Digest and Run also go through Exec, apart
// from the space's connection, so a digest shows only what has been committed.
class DataDoctorFirebird : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns from it and keeps the test body from running, so the members
        // below stay unset.
        if (!FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        server = FirebirdServer::fromEnvironment();
        // The Id128 form is 32 hex digits without braces or hyphens, which keeps the database name
        // both unique and plain.
        path = createFirebirdDatabase(QStringLiteral("datadoctor_") +
                                      QUuid::createUuid().toString(QUuid::Id128));
        Exec([](QSqlDatabase& db) {
            CreateSeededCatalogue(db);
            for (const char* script : {"clean.sql", "defects.sql"})
                for (const QString& s : renderFixtureScript(FixtureEngine::Firebird, Script(script))) {
                    QSqlQuery q(db);
                    // A refused statement is reported with its text and the database's error, and
                    // the statements after it are not run.
                    ASSERT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
                }
        });
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        // The three-argument call fills %1 to %3 in one pass, then the port takes %4 and the path
        // %5: host h, port 3050 and path p give "Location=h/3050:p".
        space.SetConnectionStringSource([this] {
            return QStringLiteral(
                       "Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
                .arg(server.user, server.password, server.host)
                .arg(server.port)
                .arg(path);
        });
        ASSERT_TRUE(space.ConnectDatabase());
        actions = std::make_unique<TDataDoctorActions>(&space, &doctor, &panel);
        // Returning false asks the running action to stop. With stopAt 2, step 1 returns true and
        // step 2 returns false; with stopAt 0 no step stops it.
        actions->SetProgressHandler([this](int event, int value, const QString&) {
            return !(event == peStep && stopAt > 0 && value >= stopAt);
        });
        actions->SetThinned(true);
    }
    // Runs the statements on a connection of the test's own.
    template <class F> void Exec(F&& body) {
        const QString name = QUuid::createUuid().toString();
        {
            openFirebirdConnection(name, path);
            // The handle lives in this inner block because Qt wants no QSqlDatabase copy left when
            // removeDatabase is called for its name.
            QSqlDatabase db = QSqlDatabase::database(name);
            body(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString Digest() {
        QString digest;
        Exec([&](QSqlDatabase& db) { digest = databaseDigest(db); });
        return digest;
    }
    void Run(const QString& sql) {
        Exec([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        });
    }

    FirebirdServer server;
    QString path;
    TTestDialogService dialogs;
    RecordingSpace space;
    QWidget panel;
    NoDoctor doctor;
    // Declared after the space, the panel and the doctor whose addresses it is given, so it is
    // destroyed before them.
    std::unique_ptr<TDataDoctorActions> actions;
    int stopAt = 0;
};

// Takes the element children in document order and passes over text and other nodes.
QStringList SectionNames(xmlNodePtr root) {
    QStringList names;
    for (xmlNodePtr n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            names << QString::fromUtf8(reinterpret_cast<const char*>(n->name));
    return names;
}

// The query steps find on Firebird what they find on SQLite (the measurement checks read marks a units
// refresh sets in memory; the SQLite test covers them).
TEST_F(DataDoctorFirebird, IntegrityFindsTheDefects) {
    auto* integrity = actions->RegisterAction<TDataDoctorActionIntegrity>();
    ASSERT_TRUE(integrity->Execute());
    // The whole list is compared, so an extra section, a missing one or a changed order fails the
    // test.
    EXPECT_EQ(SectionNames(actions->FindingsRoot()),
              (QStringList{"TTypoSizeValuesWithEmptyPropValues", "TSortamentWithEmptyTypoSizeValue",
                           "TSortamentWithoutDocument", "TSortamentWithoutVodudorud",
                           "TSortamentMaterialWithoutDocument", "TSortamentExDuplicates",
                           "TTypoSizeValueDuplicates", "TPropDefWhithoutEnumItem",
                           "TIncorrectNumberPropValueSimple"}));
    TXMLElement e;
    for (xmlNodePtr n = actions->FindingsRoot()->children; n; n = n->next)
        if (QString::fromUtf8(reinterpret_cast<const char*>(n->name)) ==
            QLatin1String("TTypoSizeValueDuplicates")) {
            e.SetNode(n);
            // Line breaks and spaces are removed from both sides, so the differing spaces in the
            // two expected rows do not matter; the two rows differ in size and count, 10 found
            // twice and 20 three times.
            EXPECT_EQ(e.GetXML().remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                      QStringLiteral(
                          "<TTypoSizeValueDuplicates><thead><tr><th>Сортамент</th><th>Типоразмер</th>"
                          "<th>Кол-во</th></tr></thead><tr><td>Прокат\\Листгорячекатаный ГОСТ2590-2006</td>"
                          "<td>10</td><td>2</td></tr><tr><td>Прокат\\ЛистгорячекатаныйГОСТ2590-2006</td>"
                          "<td>20</td><td>3</td></tr></TTypoSizeValueDuplicates>")
                          .remove(QLatin1Char(' ')));
        }
    QString orphans;
    Exec([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // None of these three objects may have a row left after the check. Should the query fail,
        // the text stays empty and differs from "0", so the test fails too.
        q.exec(QStringLiteral("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_ID IN (900101, 900201, 900202)"));
        q.next();
        orphans = q.value(0).toString();
    });
    EXPECT_EQ(orphans, "0");
}

// The designations rebuild stopped after two objects, and refused by a trigger: the database as before.
TEST_F(DataDoctorFirebird, DesignationsAreOneUnit) {
    // The designations are saved before the first digest, so they belong to the state that the
    // stopped rebuild must leave.
    testsupport::GiveInstancesDesignations(*space.GetSystem());
    space.SystemPersistence()->save();
    auto* names = actions->RegisterAction<TDataDoctorActionSortamentExNames>();
    const QString before = Digest();
    stopAt = 2;
    EXPECT_FALSE(names->Execute());
    EXPECT_EQ(Digest(), before);
    stopAt = 0;
    // The exception has to exist before the trigger that raises it.
    Run(QStringLiteral("CREATE EXCEPTION DD_REFUSED 'запись запрещена'"));
    Run(QStringLiteral(
        "CREATE TRIGGER DD_REFUSE FOR SORTAMENTEX BEFORE UPDATE AS BEGIN EXCEPTION DD_REFUSED; END"));
    // The digest is taken anew after the exception and trigger are added, so the comparison covers
    // only what the refused rebuild does.
    const QString refused = Digest();
    EXPECT_THROW(names->Execute(), EDataDoctorWriteError);
    EXPECT_EQ(Digest(), refused);
    // The refused changes must not stay pending in memory either, or the next save would send them
    // again.
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());
}

// Firebird drops and makes indexes in one transaction: a stop at table 5 leaves the schema as it was;
// a completed rebuild puts a missing index back, and a second one changes nothing.
TEST_F(DataDoctorFirebird, IndexRebuildInOneTransaction) {
    auto* indexes = actions->RegisterAction<TDataDoctorActionIndexes>();
    const QString before = Digest();
    stopAt = 5;
    EXPECT_FALSE(indexes->Execute());
    EXPECT_EQ(Digest(), before);
    stopAt = 0;
    // The index is dropped over a separate connection, after the stopped run has been compared
    // with the untouched schema.
    Run(QStringLiteral("DROP INDEX MATERIAL_PARTOF"));
    EXPECT_TRUE(indexes->Execute());
    QStringList columns;
    Exec([&](QSqlDatabase& db) {
        TADOConnectionEditor editor(db);
        for (const TADOIndexInfo& info : editor.GetIndexes(QStringLiteral("MATERIAL")))
            columns << info.Fields;
    });
    // The index is looked for by its column and not by its name, and the letter case is ignored.
    EXPECT_TRUE(columns.contains(QStringLiteral("PARTOF"), Qt::CaseInsensitive))
        << columns.join(',').toStdString();
    // A second rebuild finds everything in place.
    const QString rebuilt = Digest();
    EXPECT_TRUE(indexes->Execute());
    EXPECT_EQ(Digest(), rebuilt);
}

} // namespace
