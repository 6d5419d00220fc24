// The program's catalogue window, in edit mode over a copy of the demo catalogue, serves automation
// clients on the session bus (as the desktop program does) while an edit is open: the user's material
// wizard, or another client's object dialog. A client's write is either saved at once (the file holds it,
// and still holds it after that edit's Cancel) or refused with a numbered error and the file untouched.
// Clients are the command-line request tool, one process per request, as a CAD system's calls arrive.
#include "Client/app/AppMain.h"
#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/trelmo/Provider.h"
#include "tests/Client/app/BusClients.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/WizardRun.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <sqlite3.h>

namespace {

const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");

using TAnswer = TBusAnswer;

class WritersOnBusTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_NE(OpenEditing(QSize(1200, 800),
                              [this](const QString& file) {
                                  file_ = file;
                                  Prepare();
                              }),
                  nullptr);
        clients_ = std::make_unique<TBusClients>();
        QString error;
        ASSERT_TRUE(clients_->Serve(&error)) << error.toStdString();
    }
    void TearDown() override {
        clients_.reset();
        ProgramWindowTest::TearDown();
    }

    // What a test changes in its copy of the catalogue before the window opens it.
    virtual void Prepare() {}
    void Exec(const QString& sql) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(file_);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

    QProcess* Start(const QString& topic, const QStringList& attributes) {
        return clients_->Start(topic, attributes);
    }
    static TAnswer Answer(QProcess* p) { return TBusClients::Answer(p); }
    TAnswer Ask(const QString& topic, const QStringList& attributes) {
        return clients_->Ask(topic, attributes);
    }
    QProcess* Ready(const QString& topic, const QStringList& attributes) {
        return clients_->Ready(topic, attributes);
    }
    static void Send(QProcess* p) { TBusClients::Send(p); }

    // What the catalogue file holds: the first column of the first row, read from a copy of the file
    // (the program keeps the file itself locked).
    QString FileValue(const QString& sql) {
        QString value;
        const QString copy = file_ + QStringLiteral(".read");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(file_, copy));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(copy);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            if (q.next())
                value = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        QFile::remove(copy);
        return value;
    }
    // The bytes of the file and its write-ahead log (a rollback journal holds nothing committed).
    QByteArray FileBytes() const {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& name : {file_, file_ + QStringLiteral("-wal")}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        return hash.result();
    }
    QString MaterialNamed(const QString& name) {
        return FileValue(
            QStringLiteral("SELECT OBJECTID FROM MATERIAL WHERE NAME COLLATE BINARY='%1'").arg(name));
    }
    QString CodeOf(const QString& objectId) {
        return FileValue(
            QStringLiteral("SELECT CODE FROM MATERIAL WHERE OBJECTID COLLATE BINARY='%1'").arg(objectId));
    }
    QString GroupId() {
        auto* group = Named<TMaterialGroup>("Пластмассы");
        EXPECT_NE(group, nullptr);
        return group ? group->GetObjectID() : QString();
    }

    // The three writes of a client, each with how the file shows it done.
    struct TWrite {
        QString what;
        TAnswer answer;
        std::function<bool()> inFile;
    };
    std::vector<TWrite> ClientWrites(const QString& tag, const QString& doomed) {
        std::vector<TWrite> writes;
        const QString name = QStringLiteral("Материал клиента ") + tag;
        writes.push_back({QStringLiteral("ObjectNew"),
                          Ask(QStringLiteral("ObjectNew"),
                              {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                               QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=") + name}),
                          [this, name] { return !MaterialNamed(name).isEmpty(); }});
        const QString code = QStringLiteral("КЛ-") + tag;
        writes.push_back({QStringLiteral("SetCodeMaterialOrSortamentEx"),
                          Ask(QStringLiteral("SetCodeMaterialOrSortamentEx"),
                              {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + kSteel20,
                               QStringLiteral("Code=") + code}),
                          [this, code] { return CodeOf(kSteel20) == code; }});
        writes.push_back({QStringLiteral("ObjectDelete"),
                          Ask(QStringLiteral("ObjectDelete"),
                              {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + doomed}),
                          [this, doomed] {
                              return FileValue(QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE "
                                                              "OBJECTID COLLATE BINARY='%1'")
                                                   .arg(doomed)) == QStringLiteral("0");
                          }});
        return writes;
    }
    // Each write was saved (the file holds it) or refused with the busy catalogue's error; when all were
    // refused, the file right after them (`after`) is byte for byte what it was before them.
    void ExpectSavedOrRefused(const std::vector<TWrite>& writes, const QByteArray& before,
                              const QByteArray& after) {
        bool refused = false;
        for (const TWrite& w : writes) {
            SCOPED_TRACE(w.what.toStdString());
            if (w.answer.code == comerr::CatalogueBusy) {
                EXPECT_EQ(w.answer.error.toStdString(),
                          QString::fromUtf8(comerr::kCatalogueBusy).toStdString());
                EXPECT_FALSE(w.inFile());
                refused = true;
            } else {
                EXPECT_EQ(w.answer.exitCode, 0) << w.answer.error.toStdString();
                EXPECT_TRUE(w.inFile()) << "answered as done, but the file does not hold it";
            }
        }
        if (refused && std::all_of(writes.begin(), writes.end(),
                                   [](const TWrite& w) { return w.answer.code == comerr::CatalogueBusy; }))
            EXPECT_EQ(after, before) << "refused requests changed the file";
    }

    QString file_;
    std::unique_ptr<TBusClients> clients_;
};

// A client creates, recodes and deletes while the user has the material wizard open; the user then
// cancels the wizard: what the client was told is done stays done.
TEST_F(WritersOnBusTest, AClientsWritesDuringTheUsersWizardAreSavedOrRefusedAndItsCancelKeepsThem) {
    // A material the client deletes later, made and saved before the wizard opens.
    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Удаляемый материал")});
    ASSERT_EQ(made.exitCode, 0) << made.error.toStdString();
    ASSERT_FALSE(made.objectId.isEmpty()) << made.xml.toStdString();
    ASSERT_EQ(MaterialNamed(QStringLiteral("Удаляемый материал")), made.objectId);
    const QString oldCode = CodeOf(kSteel20);

    auto* group = Named<TMaterialGroup>("Пластмассы");
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(group), 0));
    QCoreApplication::processEvents();
    std::vector<TWrite> writes;
    QByteArray before, after;
    bool shown = false;
    testsupport::WhenWizardOf<TfrmMaterialWizard>(
        [&](TfrmMaterialWizard* f, TkxWizardForm*) {
            TypeText(f->edName, QStringLiteral("Материал пользователя"));
            before = FileBytes();
            writes = ClientWrites(QStringLiteral("в мастере"), made.objectId);
            after = FileBytes();
            // Leaving the act cancels the wizard, as "Отмена" does.
        },
        &shown);
    A("ActionNewTreeLeaf")->trigger();
    ASSERT_TRUE(shown);
    ASSERT_EQ(writes.size(), 3u);
    ExpectSavedOrRefused(writes, before, after);
    EXPECT_TRUE(MaterialNamed(QStringLiteral("Материал пользователя")).isEmpty()) << "the user cancelled";
    if (writes[1].answer.code == comerr::CatalogueBusy)
        EXPECT_EQ(CodeOf(kSteel20), oldCode);

    // The same client, the wizard closed: the writes go through and are in the file.
    const std::vector<TWrite> later = ClientWrites(QStringLiteral("после мастера"), made.objectId);
    for (const TWrite& w : later) {
        EXPECT_EQ(w.answer.exitCode, 0) << w.what.toStdString() << ": " << w.answer.error.toStdString();
        EXPECT_TRUE(w.inFile()) << w.what.toStdString();
    }
}

// A client's write sent while the data check runs (its index rebuild holds a transaction open while
// its progress turns the event loop) waits for the check's end, is then saved and answered as done;
// it was not run inside the check's transaction (the session had nothing of it when the check ended).
TEST_F(WritersOnBusTest, AClientsWriteDuringTheDataCheckWaitsForItsEndAndIsSaved) {
    const QString name = QStringLiteral("Материал во время проверки");
    QProcess* client = Ready(QStringLiteral("ObjectNew"),
                             {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                              QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=") + name});
    bool shown = false;
    bool madeDuringTheCheck = true;
    TAnswer answer;
    testsupport::WhenModal(
        [&](QDialog* dialog) {
            auto* doctor = qobject_cast<TfrmToolsDataDoctor*>(dialog);
            ASSERT_NE(doctor, nullptr);
            for (int i = 0; i < doctor->Actions().Count(); ++i) {
                TDataDoctorAction* action = doctor->Actions().Action(i);
                action->CheckBox()->setChecked(action->GetCaption() ==
                                               QStringLiteral("Индексация базы данных"));
            }
            Send(client);
            QTest::mouseClick(doctor->btnStart, Qt::LeftButton);
            madeDuringTheCheck = Named<TMaterial>(name) != nullptr;
            answer = Answer(client);
            QTest::mouseClick(doctor->btnClose, Qt::LeftButton);
        },
        &shown);
    A("ActionDataDoctor")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(madeDuringTheCheck) << "the client's call ran inside the data check";
    EXPECT_EQ(answer.exitCode, 0) << answer.error.toStdString();
    EXPECT_FALSE(answer.objectId.isEmpty()) << answer.xml.toStdString();
    EXPECT_EQ(MaterialNamed(name), answer.objectId) << "answered as done, but the file does not hold it";
}

// A request of a client that writes or opens a dialog in edit mode, and what of the file it would change.
struct TGatedRequest {
    const char* what;
    QString topic;
    QStringList attributes;
    QString state; // a query of what the request changes
};

// Every writing request and every dialog a client opens in edit mode, while the user's material wizard
// is open: each is refused with the busy catalogue's error and the file stays byte for byte as it was;
// the wizard's Cancel then leaves the file as it was before the wizard, its OK writes the user's
// material and nothing of the refused requests.
TEST_F(WritersOnBusTest, EveryWritingRequestDuringTheUsersWizardIsRefusedAndTheWizardsEndWritesNothingOfIt) {
    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Удаляемый материал")});
    ASSERT_EQ(made.exitCode, 0) << made.error.toStdString();
    const QString doomed = made.objectId;
    ASSERT_FALSE(doomed.isEmpty());
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    const std::vector<TSortament*> sortaments = extentOf<TSortament>(*space->GetSystem());
    const std::vector<TGOST_TU*> documents = extentOf<TGOST_TU>(*space->GetSystem());
    ASSERT_FALSE(sortaments.empty());
    ASSERT_FALSE(documents.empty());
    auto* density = Named<TPropDef>("Плотность");
    ASSERT_NE(density, nullptr);
    const QString steelRow =
        QStringLiteral("(SELECT BOLD_ID FROM MATERIAL WHERE OBJECTID COLLATE BINARY='%1')").arg(kSteel20);
    const QString steelValues =
        QStringLiteral(
            "SELECT group_concat(BOLD_ID||':'||IFNULL(BU_ORIGIN,'')||':'||IFNULL(TEXTVALUE,'')) FROM "
            "PROPVALUE WHERE PROPHAVINGOBJECT=") +
        steelRow;
    const QString steelRecord =
        QStringLiteral(
            "SELECT NAME||'|'||IFNULL(CODE,'')||'|'||PARTOF FROM MATERIAL WHERE OBJECTID COLLATE BINARY='%1'")
            .arg(kSteel20);
    const auto named = [](const QString& name) {
        return QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE NAME COLLATE BINARY='%1'").arg(name);
    };
    const auto imported = [this](const QString& name) {
        return QStringLiteral(
                   "xml=<newobject><classname>Material</classname><name>%1</name><partof><objectid>%2"
                   "</objectid></partof></newobject>")
            .arg(name, GroupId());
    };
    const QString steelId = QStringLiteral("ObjectID=") + kSteel20;
    const std::vector<TGatedRequest> requests = {
        {"a new material",
         QStringLiteral("ObjectNew"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
          QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Новый материал клиента")},
         named(QStringLiteral("Новый материал клиента"))},
        {"a new material with its dialog",
         QStringLiteral("ObjectNew"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"), QStringLiteral("ShowDialog=1"),
          QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Материал клиента в диалоге")},
         named(QStringLiteral("Материал клиента в диалоге"))},
        {"a code",
         QStringLiteral("SetCodeMaterialOrSortamentEx"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("Code=КЛ-1")},
         steelRecord},
        {"an import",
         QStringLiteral("CreateObjectByXML"),
         {imported(QStringLiteral("Импорт клиента"))},
         named(QStringLiteral("Импорт клиента"))},
        {"an import or update",
         QStringLiteral("CreateOrUpdateObjectByXML"),
         {imported(QStringLiteral("Импорт клиента 2"))},
         named(QStringLiteral("Импорт клиента 2"))},
        {"a pair's document",
         QStringLiteral("SetSortamentMaterialGostTU"),
         {QStringLiteral("Material.ObjectID=") + kSteel20,
          QStringLiteral("Sortament.ObjectID=") + sortaments.back()->GetObjectID(),
          QStringLiteral("Gost_TU.ObjectID=") + documents.front()->GetObjectID()},
         QStringLiteral(
             "SELECT group_concat(GOST_TU||'/'||MATERIAL||'/'||SORTAMENT) FROM SORTAMENTMATERIAL")},
        {"a property value",
         QStringLiteral("SetProperty"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("PropID=") + density->GetObjectID(),
          QStringLiteral("Value=7,9")},
         steelValues},
        {"the value editor in edit mode",
         QStringLiteral("SetPropertyDialog"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("PropID=") + density->GetObjectID(),
          QStringLiteral("Client=0"), QStringLiteral("Options=1")},
         steelValues},
        {"a deletion",
         QStringLiteral("ObjectDelete"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + doomed},
         named(QStringLiteral("Удаляемый материал"))},
        {"the object's dialog in edit mode",
         QStringLiteral("ObjectDialog"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("Client=0"),
          QStringLiteral("ReadOnly=0")},
         steelRecord},
        {"the object's update dialog",
         QStringLiteral("ObjectUpdate"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("Client=0"),
          QStringLiteral("ReadOnly=0")},
         steelRecord},
    };
    // The table and the gate agree: every request the gate asks about is listed, and nothing else.
    for (const TComRequestCatalogueEntry& entry : ComRequestCatalogue()) {
        const QString name = QString::fromLatin1(entry.Name);
        const bool listed = std::any_of(requests.begin(), requests.end(),
                                        [&](const TGatedRequest& r) { return r.topic == name; });
        const TComRequestTopicFactory* factory = FindRequestTopic(name);
        ASSERT_NE(factory, nullptr) << entry.Name;
        EXPECT_EQ((*factory)()->Writes(), listed) << entry.Name;
    }

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "the wizard's OK" : "the wizard's Cancel");
        const QString user =
            ok ? QStringLiteral("Материал пользователя, ОК") : QStringLiteral("Материал пользователя");
        QStringList states;
        for (const TGatedRequest& r : requests)
            states << FileValue(r.state);
        const QByteArray beforeWizard = FileBytes();
        ShowInTree(Named<TMaterialGroup>("Пластмассы"));
        QStringList opened;
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* wizard) {
                TypeText(f->edName, user);
                // A window a request opens over the wizard is noted and closed, so the run ends.
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                        d && d != wizard) {
                        opened << QString::fromLatin1(d->metaObject()->className());
                        d->reject();
                    }
                });
                closer.start(50);
                const QByteArray before = FileBytes();
                for (const TGatedRequest& r : requests) {
                    SCOPED_TRACE(r.what);
                    const TAnswer a = Ask(r.topic, r.attributes);
                    EXPECT_EQ(a.code, comerr::CatalogueBusy) << a.exitCode << " " << a.error.toStdString();
                    EXPECT_EQ(FileBytes(), before);
                }
                closer.stop();
                if (ok) {
                    // A material needs its document, as the user picks it.
                    bool picked = false;
                    testsupport::WhenPickerOf<TfrmDocumSelect>(steel->GetGost_Mat(), &picked);
                    f->btnSelectDocum->click();
                    EXPECT_TRUE(picked);
                    testsupport::FinishWizard(wizard, 8);
                }
            },
            &shown);
        A("ActionNewTreeLeaf")->trigger();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(MaterialNamed(user).isEmpty(), !ok);
        if (!ok)
            EXPECT_EQ(FileBytes(), beforeWizard) << "the wizard was cancelled";
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(FileValue(requests[i].state).toStdString(), states[int(i)].toStdString())
                << requests[i].what;
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    }
}

// Every request that opens a window (a picker, a viewer, a tool or the search window), while the user's
// material wizard is open: refused with the busy catalogue's error, no window shown over the wizard and
// the file byte for byte as it was, for nothing such a window makes (a group of the group picker's
// "Создать новую группу", the coatings tool's built-in property) may join the user's edit and go with its
// Cancel. After the wizard's Cancel, and after its OK, the same requests open their windows again
// (closed as "Отмена" does): the program alive, nothing left unsaved, and the coatings tool's property
// made then in a block of its own and written.
TEST_F(WritersOnBusTest, EveryWindowARequestOpensIsRefusedDuringTheUsersWizardAndOpensAfterIt) {
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    auto* density = Named<TPropDef>("Плотность");
    ASSERT_NE(density, nullptr);
    const QString steelId = QStringLiteral("ObjectID=") + kSteel20;
    const QString client = QStringLiteral("Client=0");
    const struct {
        const char* what;
        QString topic;
        QStringList attributes;
    } requests[] = {
        {"the group picker",
         QStringLiteral("SelectGroup"),
         {QStringLiteral("ClassID=MaterialGroup"), client}},
        {"the context picker", QStringLiteral("SelectContext"), {client}},
        {"the property picker", QStringLiteral("SelectProperty"), {QStringLiteral("ShowDialog=1"), client}},
        {"the coatings tool", QStringLiteral("SelectCoating"), {QStringLiteral("ShowDialog=1"), client}},
        {"the categories picker", QStringLiteral("SelectAdmCategory"), {}},
        {"the favourites", QStringLiteral("Selected"), {client}},
        {"the units picker", QStringLiteral("MeasurementUnitSelect"), {client}},
        {"the codifier", QStringLiteral("CodificationDialog"), {client}},
        {"the object's dialog read-only",
         QStringLiteral("ObjectDialog"),
         {QStringLiteral("ClassID=Material"), steelId, client, QStringLiteral("ReadOnly=1")}},
        {"the object's update dialog read-only",
         QStringLiteral("ObjectUpdate"),
         {QStringLiteral("ClassID=Material"), steelId, client, QStringLiteral("ReadOnly=1")}},
        {"the value viewer",
         QStringLiteral("SetPropertyDialog"),
         {QStringLiteral("ClassID=Material"), steelId, QStringLiteral("PropID=") + density->GetObjectID(),
          client, QStringLiteral("Options=0")}},
        {"the search window",
         QStringLiteral("Search"),
         {QStringLiteral("ShowDialog=1"), client, QStringLiteral("SearchType=5"),
          QStringLiteral("SearchContext=0")}},
    };
    const QString coatingProperty =
        QStringLiteral("SELECT COUNT(*) FROM PROPDEF WHERE OBJECTID COLLATE BINARY='%1'")
            .arg(QString::fromLatin1(kCoatingConditionsPropDefID));
    ASSERT_EQ(FileValue(coatingProperty), QStringLiteral("0"))
        << "the demo catalogue has no coating property";

    // A window a request opens is noted and closed as its "Отмена" does, so the run ends.
    QStringList opened;
    QPointer<QWidget> wizardWindow;
    bool armed = false; // not while the wizard opens or the user works in it
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!armed || !top || top == wizardWindow)
            return;
        opened << QString::fromLatin1(top->metaObject()->className());
        if (auto* d = qobject_cast<QDialog*>(top))
            d->reject();
        else
            top->close();
    });
    closer.start(50);

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "the wizard's OK" : "the wizard's Cancel");
        const QString user =
            ok ? QStringLiteral("Материал пользователя, ОК") : QStringLiteral("Материал пользователя");
        const QByteArray beforeWizard = FileBytes();
        ShowInTree(Named<TMaterialGroup>("Пластмассы"));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* wizard) {
                wizardWindow = wizard;
                TypeText(f->edName, user);
                armed = true;
                const QByteArray before = FileBytes();
                for (const auto& r : requests) {
                    SCOPED_TRACE(r.what);
                    opened.clear();
                    const TAnswer a = Ask(r.topic, r.attributes);
                    EXPECT_EQ(a.code, comerr::CatalogueBusy) << a.exitCode << " " << a.error.toStdString();
                    EXPECT_EQ(a.error.toStdString(), QString::fromUtf8(comerr::kCatalogueBusy).toStdString());
                    EXPECT_TRUE(opened.isEmpty())
                        << "shown over the wizard: " << opened.join(' ').toStdString();
                    EXPECT_EQ(FileBytes(), before);
                }
                armed = false;
                if (ok) {
                    bool picked = false;
                    testsupport::WhenPickerOf<TfrmDocumSelect>(steel->GetGost_Mat(), &picked);
                    f->btnSelectDocum->click();
                    EXPECT_TRUE(picked);
                    testsupport::FinishWizard(wizard, 8);
                }
            },
            &shown);
        A("ActionNewTreeLeaf")->trigger();
        ASSERT_TRUE(shown);
        EXPECT_EQ(MaterialNamed(user).isEmpty(), !ok);
        if (!ok) {
            EXPECT_EQ(FileBytes(), beforeWizard) << "the wizard was cancelled";
            EXPECT_EQ(FileValue(coatingProperty), QStringLiteral("0"));
        }
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());

        // The wizard closed: the same requests open their windows, and the program answers each.
        armed = true;
        for (const auto& r : requests) {
            SCOPED_TRACE(r.what);
            opened.clear();
            const TAnswer a = Ask(r.topic, r.attributes);
            EXPECT_EQ(a.exitCode, 0) << a.code << " " << a.error.toStdString();
            EXPECT_FALSE(opened.isEmpty()) << "no window opened";
            EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
        }
        armed = false;
        EXPECT_EQ(FileValue(coatingProperty), QStringLiteral("1")) << "made once no edit is open";
    }
}

// A client's search window is open when the client goes: the window closes, as its "Отмена" does, and
// the program serves the next client.
TEST_F(WritersOnBusTest, AClientsWindowClosesWhenTheClientGoes) {
    WatchClientsGone(clients_->Server());
    // The window runs its own loop: it is found, and its client ended, from inside that loop.
    QPointer<QWidget> window;
    bool seen = false;
    QProcess* p = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (seen || !p || !top || !top->isVisible())
            return;
        window = top;
        seen = true;
        p->kill();
    });
    watch.start(50);
    p = Start(QStringLiteral("Search"), {QStringLiteral("ShowDialog=1"), QStringLiteral("Client=0"),
                                         QStringLiteral("SearchType=5"), QStringLiteral("SearchContext=0")});
    const bool closed = QTest::qWaitFor([&] { return seen && (!window || !window->isVisible()); }, 60000);
    watch.stop();
    if (window && window->isVisible())
        window->close(); // a failing run ends
    ASSERT_TRUE(seen) << "the search window never showed";
    EXPECT_TRUE(closed) << "the window stayed open after its client went";
    const TAnswer read =
        Ask(QStringLiteral("Properties"), {QStringLiteral("Action=get"), QStringLiteral("ClassID=Material"),
                                           QStringLiteral("ObjectID=") + kSteel20});
    EXPECT_EQ(read.exitCode, 0) << read.error.toStdString();
}

// Client A's object dialog is open (ObjectNew with ShowDialog) while client B writes; A cancels.
TEST_F(WritersOnBusTest, AnotherClientsWritesDuringAClientsDialogAreSavedOrRefusedAndItsCancelKeepsThem) {
    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Удаляемый материал")});
    ASSERT_EQ(made.exitCode, 0) << made.error.toStdString();
    ASSERT_FALSE(made.objectId.isEmpty());

    std::vector<TWrite> writes;
    QByteArray before, after;
    bool shown = false;
    testsupport::WhenModal(
        [&](QDialog*) {
            before = FileBytes();
            writes = ClientWrites(QStringLiteral("Б"), made.objectId);
            after = FileBytes();
            // Leaving the act ends A's dialog as cancelled.
        },
        &shown);
    QProcess* a =
        Start(QStringLiteral("ObjectNew"),
              {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"), QStringLiteral("ShowDialog=1"),
               QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Материал клиента А")});
    const TAnswer answerA = Answer(a);
    ASSERT_TRUE(shown) << answerA.xml.toStdString() << answerA.error.toStdString();
    EXPECT_EQ(answerA.exitCode, 0) << answerA.error.toStdString();
    EXPECT_TRUE(answerA.objectId.isEmpty()) << "A cancelled its dialog";
    EXPECT_TRUE(MaterialNamed(QStringLiteral("Материал клиента А")).isEmpty());
    ASSERT_EQ(writes.size(), 3u);
    ExpectSavedOrRefused(writes, before, after);
}

// The catalogue refuses one name, as a constraint or a full disk refuses a write.
class RefusedSavesOnBusTest : public WritersOnBusTest {
protected:
    void Prepare() override {
        Exec(QStringLiteral(
                 "CREATE TRIGGER REFUSE_ONE_NAME BEFORE INSERT ON MATERIAL WHEN NEW.NAME COLLATE BINARY='%1' "
                 "BEGIN SELECT RAISE(ABORT, 'запись отклонена базой'); END")
                 .arg(kRefusedName));
    }
    static inline const QString kRefusedName = QStringLiteral("Отвергнутый базой");
};

// Texts longer than their columns are refused with error 4 naming the parameter, before anything is
// built; a write the database refuses is taken back. Neither leaves anything for the next request, of
// this client or another, to fail on or to write late; a refused code reads back as the old one.
TEST_F(RefusedSavesOnBusTest, ARefusedRequestLeavesNothingForTheNextRequestOfAnyClient) {
    const QString group = QStringLiteral("PartOf=") + GroupId();
    const QString longName(256, QChar(0x0434));
    const QString longCode(51, QChar(0x041A));
    struct Case {
        const char* what;
        QString topic;
        QStringList attributes;
        QString parameter;
    } cases[] = {
        {"material name of 256 characters",
         QStringLiteral("ObjectNew"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"), group,
          QStringLiteral("Name=") + longName},
         QStringLiteral("Name")},
        {"material code of 51 characters",
         QStringLiteral("ObjectNew"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"), group,
          QStringLiteral("Name=Материал с длинным кодом"), QStringLiteral("Code=") + longCode},
         QStringLiteral("Code")},
        {"root group name of 256 characters",
         QStringLiteral("ObjectNew"),
         {QStringLiteral("ClassID=MaterialGroup"), QStringLiteral("Client=0"),
          QStringLiteral("Name=") + longName},
         QStringLiteral("Name")},
        {"code of 51 characters",
         QStringLiteral("SetCodeMaterialOrSortamentEx"),
         {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + kSteel20,
          QStringLiteral("Code=") + longCode},
         QStringLiteral("Code")},
    };
    const QString codeBefore = CodeOf(kSteel20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TAnswer a = Ask(c.topic, c.attributes);
        EXPECT_EQ(a.code, comerr::BadValue) << a.exitCode << " " << a.error.toStdString();
        EXPECT_TRUE(a.error.endsWith(QStringLiteral("\"%1\"").arg(c.parameter))) << a.error.toStdString();
    }
    EXPECT_TRUE(MaterialNamed(longName).isEmpty());
    EXPECT_EQ(CodeOf(kSteel20), codeBefore);
    // A huge key comes back in the error cut to 200 characters.
    const QString hugeKey(100000, QLatin1Char('x'));
    const TAnswer unknown = Ask(QStringLiteral("ObjectDelete"),
                                {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + hugeKey});
    EXPECT_EQ(unknown.code, comerr::ObjectNotFound);
    EXPECT_TRUE(unknown.error.contains(hugeKey.left(199) + QChar(0x2026) + QLatin1Char('"')))
        << unknown.error.left(300).toStdString();
    EXPECT_LT(unknown.error.size(), 400);

    // The database refuses the write: the call fails, and nothing of it is left in the session.
    const TAnswer refused =
        Ask(QStringLiteral("ObjectNew"), {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                                          group, QStringLiteral("Name=") + kRefusedName});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.objectId.isEmpty());
    // In the program's words, never the driver's.
    EXPECT_TRUE(
        refused.error.contains(QStringLiteral("Изменения не сохранены: база данных отказалась их записать")))
        << refused.error.toStdString();
    EXPECT_FALSE(refused.error.contains(QStringLiteral("запись отклонена базой")))
        << refused.error.toStdString();

    // Another client's ordinary writes go through and are in the file.
    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"), {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                                          group, QStringLiteral("Name=Обычный материал")});
    ASSERT_EQ(made.exitCode, 0) << made.error.toStdString();
    EXPECT_EQ(MaterialNamed(QStringLiteral("Обычный материал")), made.objectId);
    const TAnswer coded = Ask(QStringLiteral("SetCodeMaterialOrSortamentEx"),
                              {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + kSteel20,
                               QStringLiteral("Code=КОД-20")});
    EXPECT_EQ(coded.exitCode, 0) << coded.error.toStdString();
    EXPECT_EQ(CodeOf(kSteel20), QStringLiteral("КОД-20"));
    // A refused code reads back as the code the file holds.
    const TAnswer recoded = Ask(QStringLiteral("SetCodeMaterialOrSortamentEx"),
                                {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + kSteel20,
                                 QStringLiteral("Code=") + longCode});
    EXPECT_EQ(recoded.code, comerr::BadValue);
    const TAnswer read = Ask(QStringLiteral("Properties"),
                             {QStringLiteral("Action=get"), QStringLiteral("ClassID=Material"),
                              QStringLiteral("ObjectID=") + kSteel20, QStringLiteral("Options=0")});
    EXPECT_EQ(read.exitCode, 0) << read.error.toStdString();
    EXPECT_TRUE(read.xml.contains(QStringLiteral("КОД-20"))) << read.xml.toStdString();
    EXPECT_FALSE(read.xml.contains(longCode));
    EXPECT_EQ(CodeOf(kSteel20), QStringLiteral("КОД-20"));
    const TAnswer deleted =
        Ask(QStringLiteral("ObjectDelete"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + made.objectId});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.error.toStdString();
    EXPECT_TRUE(MaterialNamed(QStringLiteral("Обычный материал")).isEmpty());

    // Nothing of the refused write waits for a later save, nor reaches the file with one.
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_TRUE(MaterialNamed(kRefusedName).isEmpty());
    EXPECT_EQ(Named<TMaterial>(kRefusedName), nullptr) << "the window would show what the file lacks";
}

// The catalogue file goes away in the middle of a save, as a server is lost: the write the database
// refuses then is answered as failed, and nothing of it is written then, nor with the next write of
// another client once the file is back.
class LostMidSaveOnBusTest : public WritersOnBusTest {
protected:
    // Renames the catalogue away once and answers nothing; the trigger that calls it then refuses the row.
    static void Vanish(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<LostMidSaveOnBusTest*>(sqlite3_user_data(context));
        if (!self->vanished_)
            self->vanished_ = QFile::rename(self->file_, self->file_ + QStringLiteral(".away"));
        sqlite3_result_null(context);
    }
    // The trigger's event and condition, e.g. "INSERT ON MATERIAL WHEN NEW.NAME='x'".
    void LoseTheFileAt(const QString& event) {
        QSqlDatabase db = space->Connection();
        sqlite3* handle = platform::sql::sqliteHandle(db);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(
            sqlite3_create_function(handle, "vd_vanish", 0, SQLITE_UTF8, this, &Vanish, nullptr, nullptr),
            SQLITE_OK);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER LOSE_THE_FILE BEFORE %1 BEGIN SELECT vd_vanish(); "
                                          "SELECT RAISE(ABORT, 'запись отклонена базой'); END")
                               .arg(event)))
            << q.lastError().text().toStdString();
    }
    bool vanished_ = false;
};

TEST_F(LostMidSaveOnBusTest, AnImportWhoseSaveIsRefusedMidwayIsReportedAndNeverWrittenLater) {
    ASSERT_NO_FATAL_FAILURE(
        LoseTheFileAt(QStringLiteral("INSERT ON MATERIAL WHEN NEW.NAME COLLATE BINARY='Импорт 150'")));
    QString xml = QStringLiteral("xml=<objects>");
    for (int i = 1; i <= 300; ++i)
        xml += QStringLiteral(
                   "<newobject><classname>Material</classname><name>Импорт %1</name><partof><objectid>%2"
                   "</objectid></partof></newobject>")
                   .arg(i)
                   .arg(GroupId());
    xml += QStringLiteral("</objects>");
    const TAnswer import = Ask(QStringLiteral("CreateObjectByXML"), {xml});
    ASSERT_TRUE(vanished_) << "the save never reached the refused row";
    ASSERT_TRUE(QFile::rename(file_ + QStringLiteral(".away"), file_));
    EXPECT_NE(import.exitCode, 0) << "the client heard of no failure: " << import.xml.left(300).toStdString();
    EXPECT_FALSE(import.xml.contains(QStringLiteral("Импорт 1<"))) << import.xml.left(300).toStdString();
    const QString imported = QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE NAME LIKE 'Импорт %'");
    EXPECT_EQ(FileValue(imported), QStringLiteral("0"));

    // Another client's write, the file back: its own material is written, nothing of the import.
    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Обычный материал")});
    EXPECT_EQ(made.exitCode, 0) << made.error.toStdString();
    EXPECT_EQ(MaterialNamed(QStringLiteral("Обычный материал")), made.objectId);
    EXPECT_EQ(FileValue(imported), QStringLiteral("0"));
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(Named<TMaterial>("Импорт 1"), nullptr) << "the window would show what the file lacks";
}

// The same for a deletion the delete flow saves: the client hears it refused, and the material stays in
// the file and in the window after the next write of another client.
TEST_F(LostMidSaveOnBusTest, ADeletionWhoseSaveIsRefusedIsReportedAndNeverWrittenLater) {
    const TAnswer doomed =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Удаляемый материал")});
    ASSERT_EQ(doomed.exitCode, 0) << doomed.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(LoseTheFileAt(
        QStringLiteral("DELETE ON MATERIAL WHEN OLD.OBJECTID COLLATE BINARY='%1'").arg(doomed.objectId)));
    const TAnswer deleted =
        Ask(QStringLiteral("ObjectDelete"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("ObjectID=") + doomed.objectId});
    ASSERT_TRUE(vanished_) << "the save never reached the refused row";
    ASSERT_TRUE(QFile::rename(file_ + QStringLiteral(".away"), file_));
    EXPECT_NE(deleted.exitCode, 0) << "the client heard of no failure";
    EXPECT_EQ(MaterialNamed(QStringLiteral("Удаляемый материал")), doomed.objectId);

    const TAnswer made =
        Ask(QStringLiteral("ObjectNew"),
            {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
             QStringLiteral("PartOf=") + GroupId(), QStringLiteral("Name=Обычный материал")});
    EXPECT_EQ(made.exitCode, 0) << made.error.toStdString();
    EXPECT_EQ(MaterialNamed(QStringLiteral("Обычный материал")), made.objectId);
    EXPECT_EQ(MaterialNamed(QStringLiteral("Удаляемый материал")), doomed.objectId);
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_NE(Named<TMaterial>("Удаляемый материал"), nullptr) << "the window would lack what the file holds";
}

// Client A imports 300 materials, and the catalogue refuses the write of one of them midway through its
// save; client B's new material is asked for while that save runs. B is served after A's save and
// its undo, with its own answer; nothing of A's import is in the file, in the session, or in the file
// after the next write of another client.
TEST_F(RefusedSavesOnBusTest, AnotherClientsRequestSentDuringARefusedSaveIsServedAfterItWithItsOwnAnswer) {
    const QString group = GroupId();
    QString xml = QStringLiteral("<objects>");
    const auto nameOf = [](int i) {
        return i == 150 ? kRefusedName : QStringLiteral("Импорт %1").arg(i, 3, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 300; ++i)
        xml += QStringLiteral("<newobject><classname>Material</classname><name>%1</name>"
                              "<partof><objectid>%2</objectid></partof></newobject>")
                   .arg(nameOf(i), group);
    xml += QStringLiteral("</objects>");
    QProcess* a = Ready(QStringLiteral("CreateObjectByXML"), {QStringLiteral("xml=") + xml});
    QProcess* b = Ready(QStringLiteral("ObjectNew"),
                        {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                         QStringLiteral("PartOf=") + group, QStringLiteral("Name=Материал клиента Б")});
    // A's call first, B's behind it: B's arrives while A's save runs.
    Send(a);
    Send(b);
    const TAnswer answerA = Answer(a);
    const TAnswer answerB = Answer(b);

    EXPECT_NE(answerA.exitCode, 0) << "the refused import was reported as done";
    EXPECT_TRUE(
        answerA.error.contains(QStringLiteral("Изменения не сохранены: база данных отказалась их записать")))
        << answerA.error.toStdString();
    EXPECT_EQ(answerB.exitCode, 0) << "B got: " << answerB.error.toStdString();
    EXPECT_FALSE(answerB.objectId.isEmpty()) << answerB.xml.toStdString();
    EXPECT_EQ(MaterialNamed(QStringLiteral("Материал клиента Б")), answerB.objectId);
    const QString imported =
        QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE NAME COLLATE BINARY LIKE 'Импорт %'");
    EXPECT_EQ(FileValue(imported), QStringLiteral("0"));
    EXPECT_EQ(Named<TMaterial>(nameOf(0)), nullptr) << "the session holds what the file lacks";
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());

    // Another client's next write goes through alone.
    const TAnswer c = Ask(QStringLiteral("ObjectNew"),
                          {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                           QStringLiteral("PartOf=") + group, QStringLiteral("Name=Материал клиента В")});
    EXPECT_EQ(c.exitCode, 0) << c.error.toStdString();
    EXPECT_EQ(MaterialNamed(QStringLiteral("Материал клиента В")), c.objectId);
    EXPECT_EQ(FileValue(imported), QStringLiteral("0"));
    EXPECT_TRUE(MaterialNamed(kRefusedName).isEmpty());
}

} // namespace
