// The window's run protocol driven through its buttons, the maintenance actions with their atomicity
// compared by digest, and the findings report.
#include "tests/Client/tools/datadoctor/DataDoctorTestSupport.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/ReportsFolder.h"
#include "Client/base/SqlDialect.h"
#include "Client/base/Tracer.h"
#include "Client/base/qorDataBase.h"
#include "Client/core/multiuser/ResourceCompetition.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <sys/stat.h>

using namespace datadoctortest;

namespace {

// An action of the test's own: what the idle jobs looked like while it ran, and what it answers.
struct Probe {
    static inline int suspendedDuringRun = -1;
    static inline bool raise = false;
    static inline bool answer = true;
    // Presses "Стоп" at its first step of three and answers what the stop question gets.
    static inline bool pressStop = false;
    static inline int runs = 0;
};

class TProbeAction : public TDataDoctorAction {
public:
    using TDataDoctorAction::TDataDoctorAction;
    static bool IsAvailable(TObjectSpace*) { return true; }
    QString GetCaption() const override { return QStringLiteral("Проба"); }
    bool Execute() override {
        ++Probe::runs;
        if (List().Space()->IdleExecutor().Count() > 0)
            Probe::suspendedDuringRun = List().Space()->IdleExecutor().GetJob(0)->SuspendCount;
        if (Probe::pressStop) {
            auto* window = dynamic_cast<TfrmToolsDataDoctor*>(List().Doctor());
            List().Doctor()->SetStopEnabled(true);
            XMLAppendTextElement(
                QStringLiteral("td"),
                XMLAppendElement(
                    QStringLiteral("tr"),
                    XMLAppendElement(QStringLiteral("TSortamentWithoutDocument"), List().FindingsRoot())),
                QStringLiteral("Найдено до остановки"));
            TCustomProgressIndicator& indicator = List().Indicator();
            indicator.Start(3);
            QTest::mouseClick(window->btnStop, Qt::LeftButton);
            bool goOn = true;
            for (int i = 1; i <= 3 && goOn; ++i)
                goOn = indicator.Step(i);
            indicator.Finish();
            return goOn;
        }
        if (Probe::raise)
            throw std::runtime_error("Сбой пробы");
        return Probe::answer;
    }
};

int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

struct CountingJob : TIdleJob {
    int runs = 0;
    void Execute() override { ++runs; }
};

class DataDoctorRun : public DataDoctorFixture {
protected:
    void SetUp() override { SetDataDoctorModuleManager(&module.manager); }
    void TearDown() override { SetDataDoctorModuleManager(nullptr); }
    // Opens the window through ShowDataDoctor; the act runs on it once it shows.
    bool Show(std::function<void(TfrmToolsDataDoctor*)> act) {
        bool ran = false;
        WhenModal([&](QDialog* d) { act(static_cast<TfrmToolsDataDoctor*>(d)); }, &ran);
        const bool result = ShowDataDoctor(&space);
        shown = ran;
        return result;
    }
    // For a call that must open nothing: a window that shows anyway is noted and closed; the check goes
    // with the call, so it never reaches a later window.
    bool ShowRefused(TObjectSpace* target = nullptr) {
        QObject guard;
        shown = false;
        QTimer::singleShot(0, &guard, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        const bool result = ShowDataDoctor(target ? target : &space);
        QCoreApplication::processEvents();
        return result;
    }
    static QCheckBox* Box(TfrmToolsDataDoctor* w, int i) { return w->Actions().Action(i)->CheckBox(); }
    static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QStringList Messages() const { return dialogs.MessageTexts(); }
    int Opened() const {
        int n = 0;
        for (const TDialogRequest& r : dialogs.Asked())
            n += r.Kind == TDialogRequest::Execute ? 1 : 0;
        return n;
    }

    testsupport::ModuleRecorder module;
    bool shown = false;
};

// The four actions in order with their captions; a run of the categories check answers true and
// leaves its box done; "Пуск" follows the boxes.
TEST_F(DataDoctorRun, ActionsAndStartButton) {
    Open(Clean);
    QStringList captions;
    bool startBefore = true, startTicked = false, startAfter = true, doneDisabled = false;
    const bool changed = Show([&](TfrmToolsDataDoctor* w) {
        for (int i = 0; i < w->Actions().Count(); ++i)
            captions << w->Actions().Action(i)->GetCaption();
        EXPECT_EQ(Box(w, 1)->geometry().top() - Box(w, 0)->geometry().top(), 25);
        EXPECT_EQ(w->lblProgress->text(), "Ожидание начала проверки...");
        startBefore = w->btnStart->isEnabled();
        Box(w, 0)->click();
        startTicked = w->btnStart->isEnabled();
        Click(w->btnStart);
        doneDisabled = !Box(w, 0)->isEnabled();
        startAfter = w->btnStart->isEnabled();
        Click(w->btnClose);
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(changed);
    EXPECT_EQ(captions,
              (QStringList{"Проверка категорий", "Проверка целостности данных",
                           "Синхронизация обозначений экземпляров сортаментов", "Индексация базы данных"}));
    EXPECT_FALSE(startBefore);
    EXPECT_TRUE(startTicked);
    EXPECT_TRUE(doneDisabled);
    EXPECT_FALSE(startAfter);
    EXPECT_EQ(Messages(), QStringList{"Операция выполнена успешно"});
    // No findings: no page.
    EXPECT_EQ(Opened(), 0);
    EXPECT_EQ(module.codes, (std::vector<int>{rc::rcnStart, rc::rcnCommit}));
    EXPECT_TRUE(space.lockedResources.isEmpty());
}

// "Пуск" with nothing ticked runs nothing, reports success and writes nothing; the window stays
// closed to Escape while... not running, so Escape closes it.
TEST_F(DataDoctorRun, StartWithNothingTicked) {
    Open(Clean);
    const bool changed = Show([&](TfrmToolsDataDoctor* w) {
        w->Run();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(Messages(), QStringList{"Операция выполнена успешно"});
    EXPECT_EQ(Opened(), 0);
}

// Refused resources or a refused module: false, no window, what was taken given back.
TEST_F(DataDoctorRun, RefusalsOpenNothing) {
    Open(Clean);
    space.lockResourceAnswer = 1;
    EXPECT_FALSE(ShowRefused());
    EXPECT_FALSE(shown);
    // The refused resource was asked for and nothing else.
    EXPECT_EQ(space.lockedResources, QStringList{"service.datadoctor"});
    space.lockResourceAnswer = 0;
    space.lockedResources.clear();
    // Another client's work area of kind 5.
    auto* theirs = module.manager.Managers.Add(std::make_unique<rc::TCustomRCManager>(true));
    auto* held = new rc::TqorRCModuleDefault(*theirs);
    held->SetKind(5);
    theirs->Modules.Add(held);
    EXPECT_FALSE(ShowRefused());
    EXPECT_FALSE(shown);
    EXPECT_EQ(module.failures.size(), 1u);
    EXPECT_TRUE(space.lockedResources.isEmpty());
}

// The second resource refused: the first is given back, nothing opens.
TEST_F(DataDoctorRun, SecondResourceRefused) {
    struct CategoriesRefused : testsupport::RecordingSpace {
        int LockResource(const QString& resource, int mode) override {
            const int answer = RecordingSpace::LockResource(resource, mode);
            if (resource == QLatin1String("service.categories")) {
                lockedResources.removeOne(resource);
                return 1;
            }
            return answer;
        }
    } refusing;
    RegisterQorPatchClasses();
    TdmAdmin::Create();
    refusing.SetConnectionStringSource([this] { return file.connectionString(); });
    ASSERT_TRUE(refusing.ConnectDatabase());
    EXPECT_FALSE(ShowRefused(&refusing));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(refusing.lockedResources.isEmpty());
    ASSERT_EQ(refusing.resourceCalls.size(), 3u);
    EXPECT_EQ(refusing.resourceCalls[0].mode, 16);
    EXPECT_EQ(refusing.resourceCalls[1].mode, 4);
    EXPECT_EQ(refusing.resourceCalls[2].what, "unlock resource");
    EXPECT_TRUE(module.codes.empty());
}

// Idle jobs are suspended for exactly the run: after a normal end, an action answering false and a
// raised error; after the error the panel and closing are enabled again and no report is written.
TEST_F(DataDoctorRun, IdleJobsSuspendedForTheRun) {
    Open(Clean);
    auto* job = new CountingJob;
    space.IdleExecutor().AddJob(0, std::unique_ptr<TIdleJob>(job));
    const struct {
        const char* name;
        bool raise;
        bool answer;
        QStringList messages;
    } cases[] = {
        {"completed", false, true, {"Операция выполнена успешно"}},
        {"answered false", false, false, {}},
        {"raised", true, true, {"Сбой пробы"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        Probe::raise = c.raise;
        Probe::answer = c.answer;
        Probe::suspendedDuringRun = -1;
        bool panel = false, close = false;
        Show([&](TfrmToolsDataDoctor* w) {
            w->Actions().RegisterAction<TProbeAction>();
            Box(w, 4)->click();
            Click(w->btnStart);
            panel = w->pnlActions->isEnabled();
            close = w->btnClose->isEnabled();
            w->reject();
        });
        EXPECT_EQ(Probe::suspendedDuringRun, 1);
        EXPECT_EQ(job->SuspendCount, 0);
        EXPECT_TRUE(panel);
        EXPECT_TRUE(close);
        EXPECT_EQ(Messages(), c.messages);
    }
}

// "Стоп" during a run: No goes on and completes the action; Yes ends it undone, with the report of what
// was found before; a second "Пуск" skips the done actions and starts a new findings document.
TEST_F(DataDoctorRun, StopDuringARunAndSecondStart) {
    Open(Clean);
    Probe::raise = false;
    Probe::answer = true;
    Probe::pressStop = true;
    Probe::runs = 0;
    bool doneAfterYes = true, doneAfterNo = false;
    int opened = 0;
    Show([&](TfrmToolsDataDoctor* w) {
        w->Actions().RegisterAction<TProbeAction>();
        Box(w, 4)->click();
        dialogs.Answer(mrYes);
        Click(w->btnStart);
        doneAfterYes = w->Actions().Action(4)->Done();
        opened = Opened();
        dialogs.Answer(mrNo);
        Click(w->btnStart);
        doneAfterNo = w->Actions().Action(4)->Done();
        // Everything done: "Пуск" stays disabled, and a run started all the same runs nothing.
        EXPECT_FALSE(w->btnStart->isEnabled());
        w->Run();
        EXPECT_EQ(w->Actions().FindingsRoot()->children, nullptr);
        w->reject();
    });
    Probe::pressStop = false;
    EXPECT_FALSE(doneAfterYes);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(doneAfterNo);
    EXPECT_EQ(Probe::runs, 2);
    EXPECT_EQ(Messages(), (QStringList{"Остановить проверку?", "Остановить проверку?",
                                       "Операция выполнена успешно", "Операция выполнена успешно"}));
}

// The designation sync on a catalogue made as the demo is, where no designation of an instance can be
// formed: the pair of one has no pattern, the other's pair got technical conditions whose new pattern
// is not set up yet. Every name stays as it was, and the report opened after the run lists each
// instance with the reason.
TEST_F(DataDoctorRun, DesignationSyncKeepsTheNamesItCannotForm) {
    Open(Demo);
    const QString names =
        QStringLiteral("SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM SORTAMENTEX ORDER BY NAME)");
    const QString before = file.value(names);
    ASSERT_EQ(before.split('|').size(), 2);
    // Their pair under new technical conditions, whose pattern is not set up yet.
    const auto underNewConditions = [&] {
        osys::ObjectSpace& system = *space.GetSystem();
        auto* document = static_cast<TGOST*>(system.create(QString::fromUtf8(TGOST::ClassName)));
        document->SetName(QStringLiteral("ТУ 14-1-1"));
        auto* conditions = static_cast<TGOST_TU*>(system.create(QString::fromUtf8(TGOST_TU::ClassName)));
        conditions->SetGost(document);
        for (osys::Object* o : space.SystemPersistence()->loadExtent(
                 system.model().findClass(QString::fromUtf8(TSortamentEx::ClassName))))
            static_cast<TSortamentEx*>(o)->GetSortamentMaterial()->SetGost_TU(conditions);
        space.SystemPersistence()->save();
    };
    const auto run = [&] {
        QFile::remove(DataDoctorReportPath());
        dialogs.Clear();
        Show([&](TfrmToolsDataDoctor* w) {
            ASSERT_EQ(w->Actions().Action(2)->GetCaption(),
                      "Синхронизация обозначений экземпляров сортаментов");
            Box(w, 2)->click();
            Click(w->btnStart);
            w->reject();
        });
    };
    for (const char* reason : {"Не задан шаблон обозначения", "Шаблон обозначения не настроен"}) {
        SCOPED_TRACE(reason);
        if (QString::fromUtf8(reason) == QStringLiteral("Шаблон обозначения не настроен"))
            underNewConditions();
        run();
        EXPECT_EQ(file.value(names), before);
        EXPECT_EQ(Opened(), 1) << "the report is opened";
        QFile page(DataDoctorReportPath());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(QString::fromUtf8(page.readAll()));
        QStringList headers, rows, row;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("tr") &&
                !row.isEmpty()) {
                rows << row.join(QStringLiteral(" | "));
                row.clear();
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
            if (cls == QLatin1String("Header"))
                headers << xml.readElementText();
            else if ((xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")) &&
                     cls.isEmpty())
                row << xml.readElementText();
        }
        EXPECT_EQ(headers, QStringList{"Экземпляры сортаментов, обозначение которых не сформировано "
                                       "(наименование оставлено)"});
        // The header, then the instances by name.
        if (rows.size() > 1) {
            QStringList instances = rows.mid(1);
            instances.sort();
            rows = rows.mid(0, 1) + instances;
        }
        EXPECT_EQ(rows,
                  (QStringList{"Экземпляр сортамента | Причина",
                               before.split('|').at(0) + QStringLiteral(" | ") + QString::fromUtf8(reason),
                               before.split('|').at(1) + QStringLiteral(" | ") + QString::fromUtf8(reason)}));
    }
}

// The progress handler's events, and the stop question: No goes on and clears the flag, Yes stops.
TEST_F(DataDoctorRun, ProgressEventsAndStopQuestion) {
    Open(Clean);
    TfrmToolsDataDoctor w(&space);
    w.show();
    EXPECT_TRUE(w.HandleProgress(peStart, 40, {}));
    EXPECT_EQ(w.pbProgress->minimum(), 1);
    EXPECT_EQ(w.pbProgress->maximum(), 40);
    EXPECT_TRUE(w.HandleProgress(peStep, 7, {}));
    EXPECT_EQ(w.pbProgress->value(), 7);
    EXPECT_TRUE(w.HandleProgress(peCaption, 0, QStringLiteral("Шаг 3/14. x")));
    EXPECT_EQ(w.lblProgress->text(), "Шаг 3/14. x");
    EXPECT_TRUE(w.HandleProgress(peFinish, 0, {}));
    EXPECT_EQ(w.pbProgress->value(), w.pbProgress->minimum() - 1);
    // "Стоп" sets the flag; the question comes with the next step.
    w.btnStop->setEnabled(true);
    Click(w.btnStop);
    EXPECT_TRUE(w.Actions().Stopped);
    dialogs.Answer(mrNo);
    EXPECT_TRUE(w.HandleProgress(peStep, 8, {}));
    EXPECT_FALSE(w.Actions().Stopped);
    w.Actions().Stopped = true;
    dialogs.Answer(mrYes);
    EXPECT_FALSE(w.HandleProgress(peStep, 9, {}));
    EXPECT_TRUE(w.Actions().Stopped);
    // With 250 steps thinned, the handler hears only even positions.
    std::vector<int> heard;
    w.Actions().SetProgressHandler([&](int event, int value, const QString&) {
        if (event == peStep)
            heard.push_back(value);
        return true;
    });
    w.Actions().SetThinned(true);
    w.Actions().Indicator().Start(250);
    for (int i = 1; i <= 250; ++i)
        w.Actions().Indicator().Step(i);
    ASSERT_EQ(heard.size(), 125u);
    for (int p : heard)
        EXPECT_EQ(p % 2, 0);
}

// ---- Maintenance ----------------------------------------------------------------------------------

namespace {

class Maintenance : public DataDoctorFixture {
protected:
    void Make() {
        actions = std::make_unique<TDataDoctorActions>(&space, &doctor, &panel);
        actions->SetProgressHandler([this](int event, int value, const QString&) {
            if (event == peStep && stopAt > 0 && value >= stopAt)
                return false;
            return true;
        });
        actions->SetThinned(true);
    }
    QStringList Names() {
        QStringList names;
        for (osys::Object* o :
             space.Evaluator()
                 ->evaluate(QStringLiteral("SortamentEx.allInstances"), static_cast<osys::Object*>(nullptr))
                 .objects())
            names << static_cast<TSortamentEx*>(o)->GetName();
        names.sort();
        return names;
    }
    QWidget panel;
    RecordingDoctor doctor;
    std::unique_ptr<TDataDoctorActions> actions;
    int stopAt = 0;
};

} // namespace

// The names become the designations; thinning is off afterwards; a stop after k objects, a refused
// write (a trigger refusing changes of SORTAMENTEX) each leave the file and the objects as before.
TEST_F(Maintenance, DesignationsAreOneUnit) {
    Open(Damaged);
    testsupport::GiveInstancesDesignations(*space.GetSystem());
    space.SystemPersistence()->save();
    Make();
    const QString before = Digest();
    const QStringList namesBefore = Names();
    auto* names = actions->RegisterAction<TDataDoctorActionSortamentExNames>();
    stopAt = 2;
    EXPECT_FALSE(names->Execute());
    EXPECT_FALSE(actions->Indicator().Thinned());
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(Names(), namesBefore);
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());

    stopAt = 0;
    file.exec(QStringLiteral("CREATE TRIGGER REFUSE_SORTAMENTEX BEFORE UPDATE ON SORTAMENTEX BEGIN "
                             "SELECT RAISE(ABORT, 'запись запрещена'); END"));
    const QString refused = Digest();
    EXPECT_THROW(names->Execute(), EDataDoctorWriteError);
    EXPECT_EQ(Digest(), refused);
    EXPECT_EQ(Names(), namesBefore);
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());
    file.exec(QStringLiteral("DROP TRIGGER REFUSE_SORTAMENTEX"));

    EXPECT_TRUE(names->Execute());
    EXPECT_NE(Digest(), before);
    EXPECT_TRUE(space.SystemPersistence()->unsavedObjects().empty());
}

namespace {

class NotifyingApplication : public TCustomApplication {
public:
    using TCustomApplication::TCustomApplication;
    QString GetMutexName() const override { return QStringLiteral("DataDoctorTest"); }
    QString GetProductName() const override { return QStringLiteral("DataDoctorTest"); }
    void NotifyForms(int parameter) override { notified.push_back({parameter, done}); }
    static inline std::vector<std::pair<int, int>> notified;
    static inline int done = 0;
};

} // namespace

// With 4500 instances the forms are asked to refresh once, after the unit is written: a refresh reloads
// the catalogue, which the loop must not see while it holds its objects.
TEST_F(Maintenance, DesignationsRefreshFormsOnceAtTheEnd) {
    Open(Clean);
    file.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4498) "
                             "INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) SELECT 800000 + i, 24 FROM n"));
    file.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4498) "
        "INSERT INTO SORTAMENTEX (BOLD_ID, BOLD_TYPE, OBJECTID, NAME, SORTAMENTMATERIAL, TYPOSIZEVALUE) "
        "SELECT 800000 + i, 24, printf('V%032d', 800000 + i), 'x', s.SORTAMENTMATERIAL, s.TYPOSIZEVALUE "
        "FROM n, (SELECT SORTAMENTMATERIAL, TYPOSIZEVALUE FROM SORTAMENTEX LIMIT 1) s"));
    ASSERT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM SORTAMENTEX")), "4500");
    FreeApplicationInstance();
    RegisterApplicationClass([](quint8 flags) { return std::make_unique<NotifyingApplication>(flags); });
    ASSERT_TRUE(dynamic_cast<NotifyingApplication*>(ApplicationInstance()));
    NotifyingApplication::notified.clear();
    Make();
    actions->SetProgressHandler([](int event, int value, const QString&) {
        if (event == peStep)
            NotifyingApplication::done = value;
        return true;
    });
    auto* names = actions->RegisterAction<TDataDoctorActionSortamentExNames>();
    EXPECT_TRUE(names->Execute());
    FreeApplicationInstance();
    RegisterApplicationClass({});
    // (code, objects done when asked)
    EXPECT_EQ(NotifyingApplication::notified, (std::vector<std::pair<int, int>>{{0, 4500}}));
}

// A refused write in a run: told in the program's words (never the database's own text), the action
// stays undone, no success message, and the report of the findings so far is still written.
TEST_F(Maintenance, RefusedWriteEndsTheRun) {
    Open(Damaged);
    testsupport::GiveInstancesDesignations(*space.GetSystem());
    space.SystemPersistence()->save();
    Make();
    auto* integrity = actions->RegisterAction<TDataDoctorActionIntegrity>();
    auto* names = actions->RegisterAction<TDataDoctorActionSortamentExNames>();
    integrity->CheckBox()->setChecked(true);
    names->CheckBox()->setChecked(true);
    file.exec(QStringLiteral("CREATE TRIGGER REFUSE_SORTAMENTEX BEFORE UPDATE ON SORTAMENTEX BEGIN "
                             "SELECT RAISE(ABORT, 'запись запрещена'); END"));
    EXPECT_FALSE(actions->RunAll());
    EXPECT_TRUE(integrity->Done());
    EXPECT_FALSE(names->Done());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    const QString told = dialogs.MessageTexts().first();
    EXPECT_TRUE(told.contains(QStringLiteral("база данных отказалась их записать"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("запись запрещена"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Unable"))) << told.toStdString();
}

// The index rebuild: the registry's indexes afterwards, the missing column skipped and traced; a stop
// at table k and a statement failing at table k leave the schema as before.
TEST_F(Maintenance, IndexRebuild) {
    Open(Clean);
    auto tracer = std::make_shared<TMemoTracer>(true);
    space.SetTracer(tracer);
    Make();
    auto* indexes = actions->RegisterAction<TDataDoctorActionIndexes>();
    const QString before = Digest();
    stopAt = 5;
    EXPECT_FALSE(indexes->Execute());
    EXPECT_EQ(Digest(), before);

    stopAt = 0;
    // Views under the index name of MATERIAL.PARTOF and under that name with "_I" make its statement fail;
    // the tables before it were rebuilt already and come back as they were.
    int material = -1;
    for (int i = 0; i < QorDataBase().Count(); ++i)
        if (QorDataBase().Get(i).TableName == QLatin1String("MATERIAL"))
            material = i;
    ASSERT_GT(material, 0);
    const TqorType& table = QorDataBase().Get(material);
    file.exec(QStringLiteral("DROP INDEX MATERIAL_PARTOF"));
    file.exec(QStringLiteral("CREATE VIEW MATERIAL_PARTOF AS SELECT 1 AS X"));
    file.exec(QStringLiteral("CREATE VIEW MATERIAL_PARTOF_I AS SELECT 1 AS X"));
    const QString blockedDigest = Digest();
    EXPECT_ANY_THROW(indexes->Execute());
    EXPECT_EQ(Digest(), blockedDigest);
    file.exec(QStringLiteral("DROP VIEW MATERIAL_PARTOF_I"));

    // Beside the view the index takes the "_I" name, as the catalogue's link views already have it.
    EXPECT_TRUE(indexes->Execute());
    for (const char* name : {"MATERIAL_PARTOF_I", "GLUING_MATERIAL_I"})
        EXPECT_EQ(file.value(QStringLiteral(
                                 "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                                 .arg(QLatin1String(name))),
                  "1")
            << name;
    TADOConnectionEditor editor(space.Connection());
    QStringList columns;
    for (const TADOIndexInfo& info : editor.GetIndexes(table.TableName))
        columns << info.Fields;
    for (const QString& column : table.IndexedColumns)
        EXPECT_TRUE(columns.contains(column, Qt::CaseInsensitive)) << column.toStdString();
    EXPECT_TRUE(tracer->Lines.join('\n').contains("CODIFICATIONATTRIBUTE.CODIFICATION"));
}

// Oracle cuts index names to 30 characters: the start of the name, "_" and 8 hexadecimal digits of a
// checksum of the whole name, so that two names cut to the same start stay apart.
TEST(DataDoctorIndexNames, OracleNamesAreCutAndUnique) {
    TSqlDialect oracle(TDatabaseKind::Oracle);
    const QString a =
        oracle.IndexName(QStringLiteral("CODIFICATIONATTRIBUTEITEM"), QStringLiteral("ATTRIBUTE"));
    const QString b =
        oracle.IndexName(QStringLiteral("CODIFICATIONATTRIBUTEITEM"), QStringLiteral("ATTRIBUTES"));
    EXPECT_EQ(a, "CODIFICATIONATTRIBUTE_6A71395E");
    EXPECT_EQ(b, "CODIFICATIONATTRIBUTE_BCB41DDE");
    EXPECT_EQ(a.size(), 30);
    EXPECT_EQ(oracle.IndexName(QStringLiteral("GLUING"), QStringLiteral("MATERIAL")), "GLUING_MATERIAL");
}

// ---- Report ---------------------------------------------------------------------------------------

namespace {

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        doc = LoadXMLDocument(XMLHeaderText(QStringLiteral("DataDoctorInfo")));
        root = xmlDocGetRootElement(doc.get());
        utils = QCoreApplication::applicationDirPath() + QStringLiteral("/Utils");
    }
    void TearDown() override { QDir(utils).removeRecursively(); }
    void Section(const char* name, const QString& text) {
        xmlNodePtr e = XMLAppendElement(QString::fromUtf8(name), root);
        XMLAppendTextElement(QStringLiteral("td"), XMLAppendElement(QStringLiteral("tr"), e), text);
    }
    QString Page() {
        QFile f(DataDoctorReportPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Override(const QByteArray& text) {
        QDir().mkpath(utils);
        QFile f(utils + QStringLiteral("/DataDoctortInfo.xsl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    TXMLDocumentPtr doc;
    xmlNodePtr root = nullptr;
    QString utils;
    TTestDialogService dialogs;
};

} // namespace

// The built-in sheet: the title, the sections present in the fixed order, data as text; the page in
// the private folder with its modes, its opening recorded.
TEST_F(Report, BuiltInSheet) {
    Section("TTypoSizeValueDuplicates", QStringLiteral("<b>&1"));
    Section("TSortamentWithoutDocument", QStringLiteral("Уголок"));
    WriteDataDoctorReport(doc.get());
    const QString path = DataDoctorReportPath();
    EXPECT_EQ(QFileInfo(path).fileName(), "DataDoctortInfo.html");
    EXPECT_EQ(QFileInfo(path).absolutePath() + '/', ReportsFolder());
    EXPECT_EQ(Mode(path), 0600);
    EXPECT_EQ(Mode(ReportsFolder()), 0700);
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].File, path);
    // Parsed back: the headers in order, the data a text of its own.
    QXmlStreamReader xml(Page());
    QStringList headers, cells;
    QString title;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
        if (xml.name() == QLatin1String("title"))
            title = xml.readElementText();
        else if (cls == QLatin1String("Header"))
            headers << xml.readElementText();
        else if (xml.name() == QLatin1String("td") && cls.isEmpty())
            cells << xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(title, "Отчет о целостности данных");
    EXPECT_EQ(headers, (QStringList{"Сортаменты без указания документа", "Дубликаты типоразмеров"}));
    EXPECT_EQ(cells, (QStringList{"Уголок", "<b>&1"}));
}

// A sheet beside the program replaces the built-in one; a broken one is an error naming it and
// leaves no page; nothing at all without findings.
TEST_F(Report, OverrideAndBrokenOverride) {
    WriteDataDoctorReport(doc.get());
    EXPECT_TRUE(dialogs.Asked().empty());
    Section("TSortamentWithoutDocument", QStringLiteral("Уголок"));
    Override("<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"text\"/>"
             "<xsl:template match=\"/\">Свой отчет</xsl:template></xsl:stylesheet>");
    WriteDataDoctorReport(doc.get());
    EXPECT_EQ(Page(), "Свой отчет");
    QFile::remove(DataDoctorReportPath());
    dialogs.Clear();
    Override("<xsl:stylesheet");
    try {
        WriteDataDoctorReport(doc.get());
        ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
        EXPECT_TRUE(e.Text().contains("DataDoctortInfo.xsl"));
    }
    EXPECT_FALSE(QFile::exists(DataDoctorReportPath()));
    EXPECT_TRUE(dialogs.Asked().empty());
}

} // namespace
