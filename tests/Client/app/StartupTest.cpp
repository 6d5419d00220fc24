#include "Client/app/AppMain.h"
#include "Client/base/Dummy.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/core/multiuser/ExchangeObjects.h"
#include "Client/core/settings/TransientSettings.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/system/Registry.h"
#include "tests/Client/app/AppTestSupport.h"
#include "tests/Client/reference/designation/editor/PatternEditorFixture.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/FullDisk.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <sys/stat.h>

namespace {

TEST(MainBlock, CommandLine) {
    struct Case {
        const char* label;
        QStringList arguments;
        TCommandLine::TMode mode;
        QString errorsFile;
    } cases[] = {
        {"no argument", {}, TCommandLine::Start, {}},
        {"-Embedding", {"-Embedding"}, TCommandLine::Automation, {}},
        {"-EMBEDDING", {"-EMBEDDING"}, TCommandLine::Automation, {}},
        {"the service file's command", {"--automation"}, TCommandLine::Automation, {}},
        {"a path", {"/tmp/upgrade-errors.txt"}, TCommandLine::Start, "/tmp/upgrade-errors.txt"},
        {"the usage", {"--help"}, TCommandLine::Help, {}},
        {"an unknown option", {"--unknown"}, TCommandLine::BadOption, {}},
        {"a short option", {"-h"}, TCommandLine::BadOption, {}},
        {"a file named like an option, with its folder",
         {"./-errors.txt"},
         TCommandLine::Start,
         "./-errors.txt"},
        {"register", {"--register"}, TCommandLine::Register, {}},
        {"unregister", {"--unregister", "x"}, TCommandLine::Unregister, {}},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.Mode, c.mode) << c.label;
        EXPECT_EQ(line.ErrorsFileName, c.errorsFile) << c.label;
    }
}

// Registering writes the bus service file and ends; no login, no application object.
TEST_F(AppTest, RegisterAndUnregisterEndWithoutLogin) {
    int logins = 0;
    TqorApplication::SetAdminLogin([&](TdmAdmin&) { return ++logins > 0; });
    const QString file =
        automation::busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser);
    QFile::remove(file);
    EXPECT_EQ(ExecuteMainBlock({"--register"}), 0);
    ASSERT_TRUE(QFile::exists(file));
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(content.contains("Name=org.vornik.Vodudorud")) << content.toStdString();
    EXPECT_TRUE(content.contains("--automation")) << content.toStdString();
    EXPECT_EQ(ExecuteMainBlock({"--unregister"}), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(dialogs.Asked().empty());
}

// With the umask open (000) the files registering writes are still nobody's but the user's: the
// service file names the program the bus starts, the settings file holds the access key. A folder the
// registration makes for the service file is the user's alone too.
TEST_F(AppTest, RegisteringUnderAnOpenUmaskLeavesNoFileOthersCanChange) {
    TqorApplication::SetAdminLogin([](TdmAdmin&) { return true; });
    const QString service =
        automation::busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser);
    const QString services = QFileInfo(service).absolutePath();
    QDir(services).removeRecursively();
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t before = ::umask(0);
    const int code = ExecuteMainBlock({"--register"});
    // Registering again replaces the file: the new one keeps the mode.
    const int again = ExecuteMainBlock({"--register"});
    ::umask(before);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(again, 0);
    const struct {
        const char* label;
        QString path;
        int mode;
    } files[] = {
        {"service file", service, 0600},
        {"its folder", services, 0700},
        {"settings file with the key",
         platform::Registry::root(platform::RegistryRoot::CurrentUser).filePath(), 0600},
    };
    for (const auto& f : files)
        EXPECT_EQ(modeOf(f.path), f.mode) << f.label << " " << f.path.toStdString();
    EXPECT_EQ(ExecuteMainBlock({"--unregister"}), 0);
}

TEST_F(AppTest, SecondInstanceEndsWithoutLoginOrLoop) {
    GuardHolder other;
    int logins = 0;
    TqorApplication::SetAdminLogin([&](TdmAdmin&) { return ++logins > 0; });
    TqorApplication* app = App();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Приложение уже запущено."});
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(app->MessageLoopRan());
    EXPECT_TRUE(app->Terminated());
}

// Started for automation beside a user's instance: traced, and the start goes on.
TEST_F(AppTest, SecondInstanceStartedForAutomationGoesOn) {
    GuardHolder other;
    TCustomApplication::SetCommandLineComStarted(true);
    int logins = 0;
    TqorApplication::SetAdminLogin([&](TdmAdmin&) { return ++logins > 0; });
    TqorApplication* app = App();
    ICustomTracerPtr tracer = app->Tracer();
    ASSERT_TRUE(tracer);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(tracer->GetText().contains("Приложение уже запущено.")) << tracer->GetText().toStdString();
    EXPECT_FALSE(dialogs.MessageTexts().contains("Приложение уже запущено."));
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(app->MessageLoopRan());
    EXPECT_TRUE(app->ComStarted());
}

TEST_F(AppTest, FailedLoginEndsTheStart) {
    DemoCatalogue();
    TqorApplication::SetAdminLogin([](TdmAdmin&) { return false; });
    TqorApplication* app = App();
    ICustomTracerPtr tracer = app->Tracer();
    ASSERT_TRUE(tracer);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->StateCode, 32u);
    EXPECT_TRUE(app->Terminated());
    EXPECT_FALSE(app->MessageLoopRan());
    EXPECT_EQ(app->ObjectSpace(), nullptr) << "no data modules after a failed login";
    EXPECT_TRUE(tracer->GetText().contains("Terminate")) << tracer->GetText().toStdString();
}

// The catalogue cannot be opened: the object space's message, state 1, the start ends, and says so by
// its exit code (a caller reading 0 would take the start for a success).
TEST_F(AppTest, UnopenableCatalogueEndsTheStart) {
    DemoCatalogue();
    TqorApplication* app = App();
    QFile::rename(DemoCataloguePath(), DemoCataloguePath() + ".moved");
    QDir().mkpath(DemoCataloguePath()); // a folder where the file was: SQLite cannot open it
    EXPECT_EQ(app->Run(), TCustomApplication::kExitStartFailed);
    QDir().rmdir(DemoCataloguePath());
    QFile::rename(DemoCataloguePath() + ".moved", DemoCataloguePath());
    EXPECT_EQ(app->StateCode, 1u);
    EXPECT_FALSE(app->MessageLoopRan());
    EXPECT_EQ(app->ObjectSpace(), nullptr);
    EXPECT_FALSE(dialogs.MessageTexts().isEmpty()) << "the failure is shown";
}

// An unattended upgrade (the errors file named on the command line) that fails, on a 2.0 catalogue
// whose codifier tables are gone: the start ends with the exit code of a failed upgrade, and the errors
// file tells what failed, each entry once.
TEST_F(AppTest, AFailedUnattendedUpgradeEndsWithItsExitCode) {
    DemoCatalogue();
    const QString demo = DemoCataloguePath();
    ASSERT_TRUE(QFile::rename(demo, demo + ".kept"));
    testsupport::writeSQLiteFixture(demo, testsupport::olderCatalogueScript(QStringLiteral("2.0")) +
                                              QStringLiteral("DROP TABLE CODIFICATIONTABLE;\n"
                                                             "DROP TABLE CODIFICATIONATTRIBUTE;\n"));
    QTemporaryDir folder;
    const QString errors = folder.filePath(QStringLiteral("upgrade-errors.txt"));
    TqorApplication* app = App();
    app->ErrorsFileName = errors;
    const int code = app->Run();
    FreeApplicationInstance();
    QFile::remove(demo);
    ASSERT_TRUE(QFile::rename(demo + ".kept", demo));
    EXPECT_EQ(code, kExitUnattendedUpgradeFailed);
    EXPECT_EQ(code, 3);
    QFile file(errors);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the errors file is written";
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The failed patch and its refused statement, each once, in the program's words: the first statement
    // that needs a dropped table ends the run; no entry written twice in a row.
    EXPECT_EQ(lines.count(QStringLiteral("Изменение структуры 3.0")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("(добавление столбца в таблицу CODIFICATIONTABLE)")).size(), 1)
        << lines.join('\n').toStdString();
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i], lines[i - 1]) << lines.join('\n').toStdString();
}

// A dialog service whose message box, while it is shown, meets another error (a window under it
// repainting and failing again).
class TErrorUnderTheBox : public TTestDialogService {
public:
    int ExecuteDialog(const TDialogRec& rec) override {
        if (nested_-- > 0)
            HandleApplicationException(nullptr, std::runtime_error("Ошибка под сообщением"));
        return TTestDialogService::ExecuteDialog(rec);
    }
    int nested_ = 1;
};

TEST_F(AppTest, ExceptionFilter) {
    TqorApplication* app = App();
    TObjectSpace* space = ConnectDemo(app);
    // The database answers: the exception's message, the program goes on.
    HandleApplicationException(nullptr, std::runtime_error("Сбой обработчика"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Сбой обработчика"});
    EXPECT_TRUE(app->IsRunning());
    // The filter stays: the next error is probed too, and the connection lost meanwhile is opened
    // again instead of the raw error being shown.
    EXPECT_TRUE(ApplicationExceptionEventBound());
    space->ReconnectPauseMs = 0;
    space->CloseConnection();
    HandleApplicationException(nullptr, std::runtime_error("Вторая ошибка"));
    // Nothing waited to be saved: the user is not told to save again.
    EXPECT_EQ(dialogs.MessageTexts().last(), "Вторая ошибка\nСоединение с базой данных восстановлено.");
    EXPECT_TRUE(space->ConnectionAnswers());
    EXPECT_TRUE(app->IsRunning());
    EXPECT_TRUE(ApplicationExceptionEventBound());
    // An error raised while a message is on the screen adds no box over it; the next one after it is
    // shown again.
    {
        TErrorUnderTheBox under;
        HandleApplicationException(nullptr, std::runtime_error("Третья ошибка"));
        HandleApplicationException(nullptr, std::runtime_error("Четвёртая ошибка"));
        EXPECT_EQ(under.MessageTexts(), (QStringList{"Третья ошибка", "Четвёртая ошибка"}));
    }
    EXPECT_TRUE(app->IsRunning());
    EXPECT_TRUE(ApplicationExceptionEventBound());
}

// The database stays away: the program never closes on its own. With no change waiting to be saved the
// user hears to repeat the act once the connection is back (no save is promised), the program goes on
// trying in the background, and the next fault reaches the filter again.
TEST_F(AppTest, ExceptionFilterWithTheDatabaseLost) {
    for (const bool comStarted : {false, true}) {
        SCOPED_TRACE(comStarted ? "started for automation" : "user's start");
        dialogs.Clear();
        TqorApplication* app = App();
        app->SetComStarted(comStarted);
        TObjectSpace* space = ConnectDemo(app);
        space->CloseConnection();
        // The file is gone too, so the tries to open the connection again fail (and make no new file).
        space->ReconnectAttempts = 2;
        space->ReconnectPauseMs = 0;
        const QString path = DemoCatalogue();
        ASSERT_TRUE(QFile::rename(path, path + ".moved"));
        HandleApplicationException(nullptr, std::runtime_error("Сбой"));
        EXPECT_FALSE(QFile::exists(path));
        const bool watching = space->ConnectionLost();
        ASSERT_TRUE(QFile::rename(path + ".moved", path));
        const QString away =
            "Потеряно соединение с базой данных.\nПовторите действие, когда соединение будет восстановлено.";
        if (comStarted)
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << "no window: traced";
        else
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{away});
        EXPECT_EQ(app->LastMessage(), away);
        EXPECT_TRUE(app->IsRunning());
        EXPECT_FALSE(app->Terminated());
        EXPECT_TRUE(space->IsOpen()) << "the session stays";
        EXPECT_TRUE(watching) << "tried again in the background";
        EXPECT_TRUE(ApplicationExceptionEventBound());
        FreeApplicationInstance();
    }
}

// The connection broke and the catalogue is still there: the program opens it again (with progress)
// instead of closing, the user hears what failed and that the connection is back (nothing waited to be
// saved: no word of saving again), and the next fault
// reaches the filter again.
TEST_F(AppTest, ExceptionFilterReopensALostConnection) {
    TqorApplication* app = App();
    TObjectSpace* space = ConnectDemo(app);
    space->ReconnectPauseMs = 0;
    QList<int> events;
    ProgressIndicator().SetHandler(false, [&events](int event, int, const QString&) {
        events << event;
        return true;
    });
    space->CloseConnection();
    ASSERT_FALSE(space->ConnectionAnswers());
    HandleApplicationException(nullptr, std::runtime_error("Сбой"));
    ProgressIndicator().SetHandler(false);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Сбой\nСоединение с базой данных восстановлено."});
    EXPECT_TRUE(app->IsRunning());
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(space->ConnectionAnswers());
    EXPECT_TRUE(space->IsOpen());
    EXPECT_TRUE(ApplicationExceptionEventBound());
    // Text compares through the program's collation on the connection opened again.
    QSqlQuery q(space->Connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM MATERIAL WHERE NAME = 'сталь'")))
        << q.lastError().text().toStdString();
    EXPECT_TRUE(events.contains(peStart) && events.contains(peStep) && events.contains(peFinish));
}

// The server goes away in the middle of a save and is back for the second try: the save reports the
// loss and keeps every change, the program keeps the session, and saving again writes the changes.
// So too after an earlier error of any kind reached the program's handler: the handler stays.
// The server is one of the test's own: the shared one serves the test programs running alongside.
TEST_F(AppTest, AServerLostDuringASaveIsReconnectedAndTheChangesSaved) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    for (const bool earlierError : {false, true}) {
        SCOPED_TRACE(earlierError ? "after an earlier error" : "the first error");
        dialogs.Clear();
        QTemporaryDir folder;
        testsupport::PrivateFirebirdServer server(folder.path());
        server.start();
        const testsupport::FirebirdServer& fb = server.server();
        const QString path = testsupport::createFirebirdDatabase(fb, QStringLiteral("reconnect"));
        {
            testsupport::openFirebirdConnection(fb, QStringLiteral("reconnect_make"), path);
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("reconnect_make"));
            testsupport::CreateSeededCatalogue(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reconnect_make"));

        TqorApplication* app = App();
        TObjectSpace* space = ConnectCatalogue(
            app,
            QStringLiteral("Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
                .arg(fb.user, fb.password, fb.host)
                .arg(fb.port)
                .arg(path));
        ASSERT_TRUE(space->IsOpen());
        space->ReconnectPauseMs = 0;
        if (earlierError) {
            // A command failed, the database answering: its message only.
            HandleApplicationException(nullptr, std::runtime_error("Команда не выполнена"));
            ASSERT_EQ(dialogs.MessageTexts(), QStringList{"Команда не выполнена"});
            dialogs.Clear();
        }
        osys::ObjectSpace* system = space->GetSystem();
        const osys::ObjectList& materials =
            system->extent(system->model().findClass(QString::fromUtf8(TMaterial::ClassName)));
        ASSERT_FALSE(materials.isEmpty());
        auto* material = static_cast<TMaterial*>(materials.at(0));
        const qint32 id = material->id();
        material->SetName(QStringLiteral("Сталь после обрыва"));

        // The server dies once the save has begun writing; it is started again at the second try.
        space->SystemPersistence()->setWriteGroupObserver([&server](auto, const auto&) {
            if (server.running())
                server.kill();
        });
        int tries = 0;
        ProgressIndicator().SetHandler(false, [&](int event, int, const QString&) {
            if (event == peStep && ++tries == 2)
                server.start();
            return true;
        });
        try {
            space->UndoManager()->SaveChanges(0);
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(osys::persist::connectionLostMessage()))
                << e.what();
            HandleApplicationException(nullptr, e);
        }
        ProgressIndicator().SetHandler(false);
        space->SystemPersistence()->setWriteGroupObserver({});
        EXPECT_EQ(tries, 2);
        EXPECT_TRUE(app->IsRunning());
        EXPECT_FALSE(app->Terminated());
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].endsWith(
            "Соединение с базой данных восстановлено. Сохраните изменения ещё раз."))
            << dialogs.MessageTexts()[0].toStdString();
        EXPECT_TRUE(material->isDirty());

        space->UndoManager()->SaveChanges(0);
        EXPECT_FALSE(material->isDirty());
        {
            QSqlQuery q(space->Connection());
            q.prepare(QStringLiteral("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?"));
            q.addBindValue(id);
            ASSERT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("Сталь после обрыва"));
        }
        FreeApplicationInstance();
    }
}

namespace {

// The loss's tries quick, the program's own background try long after the test.
void QuickTriesOnLoss(TObjectSpace* space) {
    space->ReconnectAttempts = 2;
    space->ReconnectPauseMs = 0;
    space->ReconnectIntervalMs = 3600 * 1000;
}

// The user told once that the connection is lost, and that the work is kept where changes wait for the
// write after the reconnection, else to repeat the act once the connection is back.
void ToldLostOnce(const QStringList& told, bool workWaits) {
    ASSERT_EQ(told.size(), 1) << told.join("|").toStdString();
    const QString then =
        workWaits ? QStringLiteral("Работа не потеряна") : QStringLiteral("Повторите действие");
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Потеряно соединение с базой данных.\n") + then))
        << told[0].toStdString();
}

// Then told once, as news and last, that it is back.
void ToldBackAfterLoss(const QStringList& told, const std::vector<TDialogRequest>& asked) {
    ASSERT_EQ(told.size(), 2) << told.join("|").toStdString();
    EXPECT_TRUE(told[1].startsWith("Соединение с базой данных восстановлено.")) << told[1].toStdString();
    EXPECT_EQ(asked.back().DialogType, mtInformation);
}

} // namespace

// The server is away far longer than the tries of a save (a reboot, a network outage): the desktop
// session keeps the user's committed but unsaved change, says so and goes on; it tries again in the
// background and saves the change once the server is back, without a restart.
TEST_F(AppTest, ADesktopSessionKeepsItsWorkWhileTheServerIsAwayAndSavesItOnceBack) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    const QString connection =
        testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("away"));
    TqorApplication* app = App();
    ICustomTracerPtr tracer = app->Tracer();
    ASSERT_TRUE(tracer);
    TObjectSpace* space = ConnectCatalogue(app, connection);
    ASSERT_TRUE(space->IsOpen());
    space->SetTracer(tracer);
    // The tries of the failed save are quick here, and so are the background tries that follow.
    space->ReconnectAttempts = 2;
    space->ReconnectPauseMs = 0;
    space->ReconnectIntervalMs = 100;
    osys::ObjectSpace* system = space->GetSystem();
    const osys::ObjectList& materials =
        system->extent(system->model().findClass(QString::fromUtf8(TMaterial::ClassName)));
    ASSERT_FALSE(materials.isEmpty());
    auto* material = static_cast<TMaterial*>(materials.at(0));
    const qint32 id = material->id();

    // The user's edit in an editor; the server goes away before its OK.
    TUndoManager* undo = space->UndoManager();
    undo->BeginChanges();
    material->SetName(QStringLiteral("Сталь, сохранённая после перерыва"));
    server.kill();
    try {
        undo->CommitChanges();
        ADD_FAILURE() << "the save went through";
    } catch (const std::exception& e) {
        HandleApplicationException(nullptr, e);
    }
    ASSERT_NO_FATAL_FAILURE(ToldLostOnce(dialogs.MessageTexts(), true));
    // Away for a while: the background tries fail one after another, and the program stays.
    const auto failedTries = [&] {
        return tracer->GetText().split('\n').filter(QStringLiteral("Reconnect in the background: ")).size() -
               tracer->GetText().split('\n').filter(QStringLiteral("Reconnect in the background: ok")).size();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedTries() >= 3; }, 30000));
    EXPECT_TRUE(app->IsRunning());
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(material->isDirty()) << "the change is kept";
    EXPECT_EQ(material->GetName(), QStringLiteral("Сталь, сохранённая после перерыва"));

    server.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !material->isDirty(); }, 30000)) << "saved once back";
    EXPECT_EQ(dialogs.MessageTexts().last(),
              QStringLiteral("Соединение с базой данных восстановлено. Изменения сохранены."));
    EXPECT_FALSE(space->ConnectionLost());
    // In the database, read by a connection of its own.
    testsupport::openFirebirdConnection(server.server(), QStringLiteral("away_check"),
                                        server.server().dataDir + QStringLiteral("/away.fdb"));
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("away_check")));
        q.prepare(QStringLiteral("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?"));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("Сталь, сохранённая после перерыва"));
    }
    QSqlDatabase::database(QStringLiteral("away_check")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("away_check"));
    // The next edit is saved at once again.
    undo->BeginChanges();
    material->SetName(QStringLiteral("Сталь снова"));
    undo->CommitChanges();
    EXPECT_FALSE(material->isDirty());
}

// The server goes away under a read and is back before the program's own background try: the next
// read is answered (the connection the loss left closed is opened for it), and the user hears once that
// the connection was lost and then once that it is back, never that a read failed after that.
TEST_F(AppTest, AReadOnceTheServerIsBackIsAnsweredAndTheUserToldInOrder) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    const QString connection =
        testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("back_read"));
    TqorApplication* app = App();
    TObjectSpace* space = ConnectCatalogue(app, connection);
    ASSERT_TRUE(space->IsOpen());
    QuickTriesOnLoss(space);
    osys::ObjectSpace* system = space->GetSystem();
    const osys::ClassInfo* fields = system->model().findClass(QString::fromUtf8(TFieldDef::ClassName));
    ASSERT_TRUE(fields);

    server.kill();
    try {
        system->extent(fields);
        ADD_FAILURE() << "the read went through with the server away";
    } catch (const std::exception& e) {
        HandleApplicationException(nullptr, e);
    }
    ASSERT_NO_FATAL_FAILURE(ToldLostOnce(dialogs.MessageTexts(), false));
    ASSERT_TRUE(space->ConnectionLost());

    server.start();
    try {
        EXPECT_FALSE(system->extent(fields).isEmpty());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the read failed with the server back: " << e.what();
        HandleApplicationException(nullptr, e);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(space->ConnectionLost());
    ToldBackAfterLoss(dialogs.MessageTexts(), dialogs.Asked());
    EXPECT_TRUE(app->IsRunning());
}

// The pattern editor of a session read afresh: a field added while the server is away is not kept
// (its box could not be made), the user is told the connection is lost and, once the server is back,
// that it is back; Cancel then closes the window, and the database holds no new field.
TEST_F(AppTest, APatternFieldAddedWithTheServerAwayIsNotKeptAndCancelCloses) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    const QString connection =
        testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("pattern_away"));
    TqorApplication* app = App();
    TObjectSpace* space = ConnectCatalogue(app, connection);
    ASSERT_TRUE(space->IsOpen());
    qint32 patternId = 0;
    {
        patterntest::PatternScene scene(*space);
        scene.build();
        patternId = scene.pattern->id();
    }
    // Read afresh: the editor reads what it shows as the user works.
    ASSERT_TRUE(space->Reconnect());
    QuickTriesOnLoss(space);
    const auto storedFields = [&] {
        QSqlQuery q(space->Connection());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM FIELDDEF")) && q.next() ? q.value(0).toInt() : -1;
    };
    const int stored = storedFields();
    ASSERT_GT(stored, 0);
    osys::ObjectSpace* system = space->GetSystem();
    TDesignationPattern* pattern = nullptr;
    for (osys::Object* o :
         system->extent(system->model().findClass(QString::fromUtf8(TDesignationPattern::ClassName))))
        if (o->id() == patternId)
            pattern = static_cast<TDesignationPattern*>(o);
    ASSERT_TRUE(pattern);
    const int fields = pattern->GetFieldDef().Count();

    auto form = std::make_unique<TfrmDesignationPatternEditor>(space, TDesignationPatternEditorParams{1},
                                                               pattern, dpmDesign);
    form->Start();
    form->show();
    (void)QTest::qWaitFor([&] { return form->FocusedField() != nullptr; }, 3000);
    dialogs.Clear();

    server.kill();
    form->ActionAddFirst->trigger();
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(ToldLostOnce(dialogs.MessageTexts(), false));
    // A field the window shows no box of is not left in the pattern for a later OK (the storeys' line
    // is drawn, not a box).
    for (TFieldDef* f : pattern->GetFieldDef())
        if (!f->isDeleted() && f->GetFieldType() != 4)
            EXPECT_TRUE(form->Control()->FindBox(f)) << "a field without its box: " << f->id();

    server.start();
    dialogs.Answer(mrYes); // "Отказываетесь от внесенных изменений?", should it be asked
    form->CancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "told: " << dialogs.MessageTexts().join("|").toStdString();
    EXPECT_EQ(pattern->GetFieldDef().Count(), fields);
    // The next command of the program finds the database again, and says so.
    EXPECT_TRUE(space->EnsureConnection());
    QCoreApplication::processEvents();
    ToldBackAfterLoss(dialogs.MessageTexts(), dialogs.Asked());
    EXPECT_FALSE(space->ConnectionLost());
    EXPECT_EQ(storedFields(), stored);
}

// A catalogue file the user may only read: the session opens read-only, and a save is refused with the
// program's own message (not the database's), the file unchanged. Nothing is tried behind the user's back.
TEST_F(AppTest, AReadOnlyCatalogueOpensReadOnlyAndRefusesSavesWithItsOwnMessage) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("readonly.db"));
    ASSERT_TRUE(QFile::copy(DemoCatalogue(), path));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The super-user writes whatever the permissions say: the file is made immutable for it.
    bool immutable = false;
    if (QFile(path).open(QIODevice::ReadWrite)) {
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        if (!immutable || QFile(path).open(QIODevice::ReadWrite))
            GTEST_SKIP() << "the file cannot be made read-only here";
    }
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TqorApplication* app = App();
    TObjectSpace* space = ConnectCatalogue(app, QStringLiteral("Provider=SQLite;Data Source=") + path);
    ASSERT_TRUE(space->IsOpen());
    EXPECT_TRUE(space->ReadOnly());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    osys::ObjectSpace* system = space->GetSystem();
    auto* material = static_cast<TMaterial*>(
        system->extent(system->model().findClass(QString::fromUtf8(TMaterial::ClassName))).at(0));
    const struct Step {
        const char* label;
        std::function<void()> save;
    } steps[] = {
        {"an editor's commit",
         [&] {
             space->UndoManager()->BeginChanges();
             material->SetName(QStringLiteral("Сталь только для чтения"));
             space->UndoManager()->CommitChanges();
         }},
        // A change made outside any edit (nothing to take it back) waits for the idle save.
        {"the idle save",
         [&] {
             material->SetName(QStringLiteral("Сталь только для чтения"));
             space->UndoManager()->SaveChanges(0);
         }},
    };
    const QString stored = material->GetName();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        dialogs.Clear();
        try {
            step.save();
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            HandleApplicationException(nullptr, e);
        }
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_EQ(dialogs.MessageTexts()[0], osys::persist::readOnlySaveMessage());
        EXPECT_FALSE(dialogs.MessageTexts()[0].contains(QStringLiteral("readonly"), Qt::CaseInsensitive));
        EXPECT_TRUE(app->IsRunning());
        if (std::string(step.label) == "an editor's commit") // the refused edit is taken back
            EXPECT_EQ(material->GetName(), stored);
    }
    TIdleJob* saving = space->IdleExecutor().GetJob(0);
    ASSERT_NE(saving, nullptr);
    EXPECT_FALSE(saving->Enabled) << "the idle saving would only fail again and again";
    FreeApplicationInstance();
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A catalogue file whose integrity check fails is reported when it opens, opens read-only, and a save
// is refused with the message of a damaged file: nothing more is written into it.
TEST_F(AppTest, ADamagedCatalogueIsReportedAtTheStartAndTakesNoWrites) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("damaged.db"));
    ASSERT_TRUE(QFile::copy(DemoCatalogue(), path));
    {
        // An index whose entries no longer follow its table: the file opens, only the full check sees it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE INDEX VD_DAMAGE ON BOLD_OBJECT(BOLD_ID)")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA writable_schema=ON")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE sqlite_master SET sql='CREATE INDEX VD_DAMAGE ON "
                                          "BOLD_OBJECT(BOLD_TYPE)' WHERE name='VD_DAMAGE'")))
            << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    TqorApplication* app = App();
    TObjectSpace* space = ConnectCatalogue(app, QStringLiteral("Provider=SQLite;Data Source=") + path);
    ASSERT_TRUE(space->IsOpen());
    EXPECT_TRUE(space->Damaged());
    EXPECT_TRUE(space->ReadOnly());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(
        dialogs.MessageTexts()[0].startsWith(QStringLiteral("Файл базы данных «%1» повреждён").arg(path)))
        << dialogs.MessageTexts()[0].toStdString();
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    osys::ObjectSpace* system = space->GetSystem();
    auto* material = static_cast<TMaterial*>(
        system->extent(system->model().findClass(QString::fromUtf8(TMaterial::ClassName))).at(0));
    dialogs.Clear();
    try {
        space->UndoManager()->BeginChanges();
        material->SetName(QStringLiteral("Сталь в повреждённом файле"));
        space->UndoManager()->CommitChanges();
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        HandleApplicationException(nullptr, e);
    }
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{osys::persist::damagedSaveMessage()});
    FreeApplicationInstance();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(AppTest, IgnoredExceptionDoesNothing) {
    TqorApplication* app = App();
    ConnectDemo(app);
    HandleApplicationException(nullptr, EExchangeFormatError("обрыв"));
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_TRUE(app->IsRunning());
    EXPECT_TRUE(app->LastMessage().isEmpty());
}

TEST_F(AppTest, CloseRules) {
    TqorApplication* app = App();
    RegisterClientFormClass([] { return new TTestClientForm; });
    TfrmDummy placeholder;
    bool canClose = true;
    // No main session (no session at all).
    app->CloseQuery(&placeholder, canClose);
    EXPECT_FALSE(canClose);

    auto* user = new TqorClient(app, nullptr, nullptr);
    TApplicationClientForm* userForm = user->CreateForm();
    ASSERT_NE(userForm, nullptr);
    userForm->show();
    canClose = false;
    app->CloseQuery(&placeholder, canClose);
    EXPECT_TRUE(canClose) << "the only session is the main one";
    canClose = false;
    app->CloseQuery(userForm, canClose);
    EXPECT_TRUE(canClose) << "the only session ends the program";

    // With an automation session beside it the user's window is hidden and flagged.
    QObject comClient;
    auto* com = new TqorClient(app, nullptr, &comClient);
    // each session chooses among object kinds of its own
    ASSERT_NE(com->GetAPIElements(), nullptr);
    EXPECT_EQ(com->GetAPIElements()->GetCount(), 31);
    EXPECT_NE(com->GetAPIElements(), user->GetAPIElements());
    canClose = true;
    app->CloseQuery(&placeholder, canClose);
    EXPECT_FALSE(canClose) << "several sessions";
    canClose = true;
    app->CloseQuery(userForm, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(userForm->isVisible());
    EXPECT_TRUE(userForm->StateFlags & TApplicationClientForm::sfClosedByUser);
    // The automation session's window keeps the answer it had.
    TApplicationClientForm* comForm = com->CreateForm();
    canClose = true;
    app->CloseQuery(comForm, canClose);
    EXPECT_TRUE(canClose);
    // The last release then ends it.
    bool shutDown = false;
    app->ComLastRelease(shutDown);
    EXPECT_TRUE(shutDown);
    userForm->StateFlags = 0;
    app->ComLastRelease(shutDown);
    EXPECT_FALSE(shutDown) << "the user's window is still in use";
}

// "Выход" with no room left on the disk: the user's settings cannot be written, and the program says so
// once, in its words naming the file, before it ends; the file keeps what the last good save wrote (here the
// save the settings window makes). Before, the settings were written only when the session went, after the
// loop, and a failure went to the trace alone: the user's settings of the session were lost untold.
TEST_F(AppTest, ExitOnAFullDiskSaysTheSettingsWereNotWrittenAndKeepsTheEarlierFile) {
    DemoCatalogue();
    const QString settingsFolder = DefaultTransientFolder();
    QDir(settingsFolder).removeRecursively();
    RegisterProgramParts();
    TqorApplication* app = App();
    QString file;
    QByteArray earlier;
    QStringList before;
    std::unique_ptr<TFullDisk> disk;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TfrmClient*>(window);
            if (pressed || !form || !form->isVisible() || QApplication::activeModalWidget())
                continue;
            pressed = true;
            TObjectSpace* space = form->Space();
            ASSERT_TRUE(space && space->GetCurrentConfig());
            space->SettingsManager()->SaveUserSettings(space->GetCurrentConfig());
            const QStringList written =
                QDir(settingsFolder).entryList({QStringLiteral("*.xml")}, QDir::Files);
            ASSERT_EQ(written.size(), 1);
            file = QDir(settingsFolder).filePath(written[0]);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            earlier = f.readAll();
            before = dialogs.MessageTexts();
            disk = std::make_unique<TFullDisk>(64);
            form->Action(QStringLiteral("ActionExit"))->trigger();
        }
    });
    watch.start();
    // Watchdog: a window that never comes ends the loop, and the test fails on what it missed.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(app->Run(), 0);
    watch.stop();
    disk.reset();
    ASSERT_TRUE(pressed) << "the catalogue window was not shown";
    QStringList told = dialogs.MessageTexts().mid(before.size());
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("не записан")) && told[0].contains(file))
        << told[0].toStdString();
    // Why, in the program's words: beside the file's name, no word of the system's English.
    EXPECT_FALSE(QString(told[0]).remove(file).contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
        << told[0].toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier) << "the settings file is kept whole as the last good save left it";
}

// A start on the demo catalogue to the end: the session window closes itself, the loop ends.
TEST_F(AppTest, StartOnTheDemoCatalogueToTheEnd) {
    DemoCatalogue();
    const QString settingsFolder = DefaultTransientFolder();
    QDir(settingsFolder).removeRecursively();
    RegisterClientFormClass([] { return new TTestClientForm; });
    TTestClientForm::CloseWhenShown = true;
    // The codifier's module, as the program's tools install it.
    InstallCodificationDataModule();
    TqorApplication* app = App();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->StateCode, 0u);
    EXPECT_NE(dmCodification(), nullptr) << "made once the catalogue had opened";
    EXPECT_EQ(dmCodification(), app->CodificationDM());
    EXPECT_TRUE(app->MessageLoopRan());
    ASSERT_NE(app->ObjectSpace(), nullptr);
    TUserConfig* config = app->ObjectSpace()->GetCurrentConfig();
    ASSERT_NE(config, nullptr) << "the user's settings are loaded";
    ASSERT_NE(dmCommonUtils(), nullptr) << "the shared pictures are made at start";
    // a new user's status drawings get the status pictures
    for (int status = 0; status <= 2; ++status) {
        const QImage* picture = config->EnsureSortamentExDrawing(status)->GetBitmap();
        ASSERT_NE(picture, nullptr) << status;
        EXPECT_EQ(*picture, dmCommonUtils()->ImageListStatus->Image(status)) << status;
    }
    EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
    FreeApplicationInstance();
    EXPECT_EQ(dmCommonUtils(), nullptr);
    EXPECT_EQ(dmCodification(), nullptr) << "gone with the application, before its object space";
    TqorApplication::SetCodificationDMFactory({});
    EXPECT_FALSE(QDir(settingsFolder).entryList({"*.xml"}, QDir::Files).isEmpty()) << "saved at the end";
}

namespace {
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QStringList* capturedMessages = nullptr;
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (capturedMessages)
        capturedMessages->append(text);
}

// The session window of the idle test: once shown and settled, it measures the process's CPU time
// over one quiet second, then closes, which ends the loop.
class TQuietClientForm : public TTestClientForm {
public:
    static inline double CpuSeconds = -1;

protected:
    void showEvent(QShowEvent* event) override {
        TTestClientForm::showEvent(event);
        QTimer::singleShot(300, this, [this] {
            const double start = ProcessCpuSeconds();
            QTimer::singleShot(1000, this, [this, start] {
                CpuSeconds = ProcessCpuSeconds() - start;
                close();
            });
        });
    }
};
} // namespace

// The program waiting for its user on the demo catalogue: the loop sleeps (the application's and the
// object space's idle executors kept a core 90 % busy between them), and the start found the units
// reference beside the program (no "unavailable" line, the measurement section read).
TEST_F(AppTest, StartedProgramIdlesQuietlyWithItsUnitsReference) {
    DemoCatalogue();
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    RegisterClientFormClass([] { return new TQuietClientForm; });
    TQuietClientForm::CpuSeconds = -1;
    TqorApplication* app = App();
    ICustomTracerPtr tracer = app->Tracer();
    EXPECT_EQ(app->Run(), 0);
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    ASSERT_GE(TQuietClientForm::CpuSeconds, 0) << "the session window was not shown";
    EXPECT_LT(TQuietClientForm::CpuSeconds, 0.1) << "CPU seconds in one quiet second";
    RecordProperty("cpu_seconds_in_a_quiet_second", std::to_string(TQuietClientForm::CpuSeconds));

    const QString all = messages.join('\n') + '\n' + (tracer ? tracer->GetText() : QString());
    EXPECT_FALSE(all.contains(QStringLiteral("Справочник единиц измерения недоступен"))) << all.toStdString();
    ASSERT_NE(app->ObjectSpace(), nullptr);
    TUserConfig* config = app->ObjectSpace()->GetCurrentConfig();
    ASSERT_NE(config, nullptr);
    TMeasurementManager* manager = config->GetMeasurementManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->GetXml().isEmpty());
    EXPECT_NE(manager->GetMeasurementUnitByID(QStringLiteral("MPA")), nullptr)
        << "the catalogue's units follow the reference";
}

// The build puts the units reference beside the program and the demo-catalogue tool (where the
// program looks for it), the same file as beside this test program.
TEST(UnitsReference, ShippedBesideBothPrograms) {
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray own = read(TFileUnitsProvider::UnitsFilePath());
    ASSERT_FALSE(own.isEmpty()) << TFileUnitsProvider::UnitsFilePath().toStdString();
    EXPECT_EQ(read(QStringLiteral(VD_PROGRAM_UNITS)), own) << VD_PROGRAM_UNITS;
    EXPECT_EQ(read(QStringLiteral(VD_DEMO_TOOL_UNITS)), own) << VD_DEMO_TOOL_UNITS;
}

TEST_F(AppTest, StartWithoutSessionWindowEndsAfterOpening) {
    DemoCatalogue();
    TqorApplication* app = App();
    ICustomTracerPtr tracer = app->Tracer();
    ASSERT_TRUE(tracer);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->StateCode, 0u);
    EXPECT_FALSE(app->MessageLoopRan());
    EXPECT_NE(app->ObjectSpace(), nullptr) << "the catalogue was opened";
    EXPECT_TRUE(tracer->GetText().contains("No session window")) << tracer->GetText().toStdString();
}

// The demo tool: the catalogue in the data folder, config.xml only when there is none.
TEST_F(AppTest, DemoCatalogueKeepsAnExistingConfig) {
    const QString path = DemoCatalogue();
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), folder);
    const QString config = QDir(folder).filePath("config.xml");
    ASSERT_TRUE(QFile::exists(config));
    QFile in(config);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray written = in.readAll();
    in.close();
    EXPECT_TRUE(written.contains(path.toUtf8())) << written.toStdString();

    // A user's own config.xml is kept byte for byte; the catalogue stays.
    const QByteArray own = "<config/>\n";
    QFile out(config);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(own);
    out.close();
    const TDemoCatalogueResult again = CreateDemoCatalogue(testsupport::CatalogueSeedFile());
    EXPECT_TRUE(again.Ok);
    EXPECT_FALSE(again.Created);
    EXPECT_FALSE(again.ConfigWritten);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), own);
    in.close();
    // Put back what the other tests start from.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(written);
    out.close();

    // The object space opens the catalogue and finds the seed in it.
    TqorApplication* app = App();
    TObjectSpace* space = ConnectDemo(app);
    ASSERT_TRUE(space->IsOpen());
    EXPECT_GT(space->GetSystem()->extent(space->GetSystem()->model().findClass("MaterialGroup")).count(), 0);
}

} // namespace
