// The program's catalogue window over a catalogue of a Firebird server of the test's own, the server
// stopped and started again under it as a crash or a restart would: what the window shows and offers
// while the server is away, and that the work goes on once it is back.
#include "Client/app/AppTermination.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/base/DialogService.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/StatusPanelBar.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/Registry.h"
#include "tests/Client/app/AppTestSupport.h"
#include "tests/Client/app/BusClients.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <csignal>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Nothing waits to be saved: no unsaved changes are named, the re-read is to be repeated.
const char* const kNotReloaded = "Нет соединения с базой данных: каталог не перечитан.\nПовторите действие, "
                                 "когда соединение будет восстановлено.";

// Nothing waits to be saved: the command is to be repeated, nothing is promised.
const char* const kCommandRefused =
    "Нет соединения с базой данных: команда не выполнена.\nПовторите действие, когда соединение будет "
    "восстановлено.";
// Changes wait for the write after the reconnection.
const char* const kCommandRefusedWorkKept =
    "Нет соединения с базой данных: команда не выполнена.\nРабота не потеряна: программа восстановит "
    "соединение сама и сохранит изменения, как только база данных снова будет доступна.";

const char* const kConnectionAway =
    "Потеряно соединение с базой данных.\nРабота не потеряна: программа восстановит соединение сама и "
    "сохранит изменения, как только база данных снова будет доступна.";
const char* const kConnectionAwayNothingKept =
    "Потеряно соединение с базой данных.\nПовторите действие, когда соединение будет восстановлено.";

// SIGTERM sent to the process from a thread of its own once `afterMs` passed on `clock`, as the session
// sends it while the program waits; sentAt: when it was sent on `clock`, -1 until then.
class TLaterSigterm {
public:
    TLaterSigterm(const QElapsedTimer& clock, int afterMs)
        : clock_(clock), sender_([this, afterMs] {
              QThread::msleep(afterMs);
              sentAt = clock_.elapsed();
              ::kill(::getpid(), SIGTERM);
          }) {}
    ~TLaterSigterm() { sender_.join(); }
    TLaterSigterm(const TLaterSigterm&) = delete;
    TLaterSigterm& operator=(const TLaterSigterm&) = delete;

    // Serves events until the window is gone (and `done` holds, when given) or a minute passed: the signal
    // was sent and the window gone within about a second of it (room for a loaded machine).
    void ExpectEnded(const QWidget* window, const std::function<bool()>& done = {},
                     int withinMs = 3000) const {
        while ((window->isVisible() || (done && !done())) && clock_.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 endedAt = clock_.elapsed();
        ASSERT_GE(sentAt.load(), 0) << "the signal was never sent";
        EXPECT_FALSE(window->isVisible()) << "the program did not end";
        EXPECT_LT(endedAt - sentAt, withinMs) << "ended " << endedAt - sentAt << " ms after the signal";
    }

    std::atomic<qint64> sentAt{-1};

private:
    const QElapsedTimer& clock_;
    std::thread sender_;
};

class ServerAwayTest : public ProgramWindowTest {
protected:
    // The window, in edit mode, on a seeded catalogue of the test's own server.
    void OpenOnOwnServer(const QString& name) {
        ASSERT_TRUE(OpenEditingOnOwnServer([&name](const testsupport::FirebirdServer& server) {
            return testsupport::CreateSeededFirebirdCatalogue(server, name);
        }));
    }
    testsupport::PrivateFirebirdServer& Server() { return *OwnServer(); }
    // The machine's wait for other writers (milliseconds), for this test alone.
    void SetSaveLockWait(int ms) {
        ASSERT_TRUE(SaveLockWaitKey().writeInteger(QStringLiteral("SaveLockWait"), ms));
        saveLockWaitSet_ = true;
    }
    // "Копировать" on the object shown in the tree: the copy window's name typed, `beforeOk` run, OK pressed
    // (the window ended where it stays); whether the window came.
    bool CopyNamed(const QString& name, const std::function<void()>& beforeOk = {}) {
        bool shown = false;
        WhenModalOf<TfrmCloneObject>(
            [&](TfrmCloneObject* w) {
                w->edName->clear();
                TypeText(w->edName, name);
                if (beforeOk)
                    beforeOk();
                w->btnOK->click();
                if (w->isVisible())
                    w->reject();
            },
            &shown);
        RunEnabled("ActionCloneObject");
        return shown;
    }
    // The window on its own server as OpenOnOwnServer opens it, the machine's wait for other writers
    // `saveLockWaitMs`; *boundMs: the program's wait for a silent server then.
    void OpenForSilence(const QString& name, int saveLockWaitMs, int* boundMs) {
        ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(saveLockWaitMs));
        ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(name));
        *boundMs = platform::firebird::serverSilenceBound() * 1000;
        ASSERT_GT(*boundMs, 0);
    }
    // The window on its own server as OpenOnOwnServer opens it, the machine's wait for other writers long
    // (a wait that ends sooner is the signal's doing), and the program's answer to SIGHUP, SIGINT and
    // SIGTERM in place as its start puts it.
    void OpenAnsweringSignals(const QString& name) {
        ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(15000));
        ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(name));
        termination_ = InstallTerminationHandling(app);
    }
    void TearDown() override {
        if (termination_) {
            termination_.reset();
            for (const int signal : {SIGHUP, SIGINT, SIGTERM})
                ::signal(signal, SIG_DFL);
        }
        if (saveLockWaitSet_)
            SaveLockWaitKey().deleteValue(QStringLiteral("SaveLockWait"));
        ProgramWindowTest::TearDown();
    }

    // The rows of a tree's top level, as drawn.
    QStringList Rows(const char* tree) {
        QAbstractItemModel* model = form->Tree(QString::fromLatin1(tree))->model();
        if (model->canFetchMore({}))
            model->fetchMore({});
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString();
        return rows;
    }
    // The name of the element selected in the window's tree.
    QString Selected() {
        auto* element = dynamic_cast<TAbsTreeElement*>(form->TreeZone()->GetCurrentElement());
        return element ? element->GetName() : QString();
    }
    // "Новая группа..." under the first group of the material tree, through the group wizard.
    void MakeGroup(const QString& name) {
        SelectNode(QStringLiteral("btvMaterial"), {0});
        form->TreeZone()->UpdateView();
        QAction* command = A("ActionNewTreeNode");
        ASSERT_TRUE(command->isEnabled());
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                TypeText(g->edName, name);
                testsupport::FinishWizard(w);
            },
            &shown);
        command->trigger();
        ASSERT_TRUE(shown);
    }
    // F4 on the selected group, its name cleared and `to` typed, then `ok` on the wizard (the user's OK and
    // what follows it); shown: whether the wizard came.
    void Renaming(const QString& to, const std::function<void(TkxWizardForm*)>& ok, bool* shown) {
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A("ActionUpdate")->isEnabled());
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                g->edName->clear();
                TypeText(g->edName, to);
                ok(w);
            },
            shown);
        A("ActionUpdate")->trigger();
    }
    // The first group of the material tree renamed `to` through its wizard while another user's transaction
    // (`other`, holding the row for at most `mostMs`) holds its row: the refused save is told once and the
    // rename is kept for the automatic save.
    void RenameWhileItsRowIsHeld(const QString& to, int mostMs,
                                 std::unique_ptr<testsupport::FirebirdRowHold>& other) {
        SelectNode(QStringLiteral("btvMaterial"), {0});
        const QString name = Selected();
        ASSERT_FALSE(name.isEmpty());
        other = std::make_unique<testsupport::FirebirdRowHold>(
            space->Connection(),
            QStringList{QStringLiteral("UPDATE ABSTREENODE SET NAME=NAME WHERE NAME='%1'").arg(name)},
            mostMs);
        QString refusal;
        ASSERT_TRUE(other->holds(&refusal)) << refusal.toStdString();
        bool shown = false;
        ASSERT_NO_FATAL_FAILURE(Renaming(
            to, [](TkxWizardForm* w) { testsupport::FinishWizard(w); }, &shown));
        ASSERT_TRUE(shown);
        ASSERT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
        ASSERT_FALSE(space->GetSystem()->dirtyObjects().empty());
    }
    // "Поиск аналога" of "Сталь 20" of the demo's catalogue (it has values to search by), its values ticked,
    // "Найти" once `meanwhile` was done to the server: what the user was told.
    QStringList AnalogsFoundWhen(const std::function<void()>& meanwhile) {
        TMaterial* steel = Named<TMaterial>("Сталь 20");
        EXPECT_NE(steel, nullptr);
        if (!steel)
            return {QStringLiteral("<no Сталь 20>")};
        ShowInTree(steel);
        QStringList told;
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = qobject_cast<TfrmObjectAnalogs*>(d);
                ASSERT_NE(w, nullptr);
                const auto close = qScopeGuard([w] { QTest::mouseClick(w->btnCancel, Qt::LeftButton); });
                w->ActionSelectAll->trigger();
                ASSERT_TRUE(w->btnOK->isEnabled());
                dialogs.Clear();
                meanwhile();
                QTest::mouseClick(w->btnOK, Qt::LeftButton);
                told = dialogs.MessageTexts();
            },
            &ran);
        A("ActionAnalogs")->trigger();
        EXPECT_TRUE(ran) << "no analogs window";
        return told;
    }
    // Back in the background: what waited is written without an act of the user.
    void ReconnectedInTheBackground() {
        space->ReconnectIntervalMs = 100;
        space->WatchLostConnection();
        for (int turn = 0; turn < 200 && space->ConnectionLost(); ++turn)
            QTest::qWait(50);
        ASSERT_FALSE(space->ConnectionLost()) << "never reconnected";
    }
    static platform::RegistryKey SaveLockWaitKey() {
        return platform::RegistryKey(platform::RegistryRoot::LocalMachine,
                                     TUndoManager::OtherWriterSettingsKey);
    }
    bool saveLockWaitSet_ = false;
    QString Stored(const QString& sql) {
        QSqlQuery q(space->Connection());
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).toString();
    }

private:
    std::unique_ptr<QObject> termination_;
};

// "Обновить" while the server is away: the user is told why nothing was read, the trees go on showing
// the catalogue and the window's commands stay usable. Once the server is back "Обновить" reads the
// catalogue anew, and the next group is saved and shown.
TEST_F(ServerAwayTest, RefreshWhileTheServerIsAwayKeepsTheWindowAndReadsAgainOnceItIsBack) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_refresh")));
    ASSERT_NO_FATAL_FAILURE(MakeGroup(QStringLiteral("Группа до обрыва")));
    ASSERT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    ASSERT_EQ(Selected(), QStringLiteral("Группа до обрыва"));
    const QStringList shown = Rows("btvMaterial");
    ASSERT_FALSE(shown.isEmpty());
    // "Свойства..." left open beside the window: it goes on drawing its tree through both refreshes.
    A("ActionPropDefManager")->trigger();
    QPointer<TfrmPropDefManager> properties = ExistingPropDefManager();
    ASSERT_NE(properties, nullptr);
    const auto definitions = [&] {
        QStringList rows;
        QAbstractItemModel* model =
            properties && properties->ActiveFrame() ? properties->ActiveFrame()->btv->model() : nullptr;
        for (int r = 0; model && r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString();
        return rows;
    };
    const QStringList defined = definitions();
    ASSERT_FALSE(defined.isEmpty());

    Server().kill();
    A("ActionRefreshSystem")->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kNotReloaded)});
    EXPECT_EQ(Rows("btvMaterial"), shown);
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->isVisible());
    EXPECT_EQ(definitions(), defined);
    EXPECT_EQ(Selected(), QStringLiteral("Группа до обрыва"));
    form->UpdateCommands();
    form->TreeZone()->UpdateView();
    for (const char* command : {"ActionRefreshSystem", "ActionEditMode", "ActionNewTreeNode"})
        EXPECT_TRUE(A(command)->isEnabled()) << command;
    EXPECT_TRUE(form->IsEditing());
    EXPECT_TRUE(form->StatusBar()->isEnabled());

    // Back; meanwhile another user renamed the first group: only a reading anew shows it.
    Server().start();
    dialogs.Clear();
    const QString first = shown.first();
    {
        const testsupport::FirebirdServer& fb = Server().server();
        testsupport::openFirebirdConnection(fb, QStringLiteral("away_other_user"),
                                            fb.dataDir + QStringLiteral("/away_refresh.fdb"));
        QSqlDatabase other = QSqlDatabase::database(QStringLiteral("away_other_user"));
        QSqlQuery rename(other);
        rename.prepare(QStringLiteral("UPDATE ABSTREENODE SET NAME='Переименована другим' WHERE NAME=?"));
        rename.addBindValue(first);
        ASSERT_TRUE(rename.exec()) << rename.lastError().text().toStdString();
        ASSERT_EQ(rename.numRowsAffected(), 1);
        rename.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("away_other_user"));
    A("ActionRefreshSystem")->trigger();
    // Told to repeat the re-read once the connection is back, the user hears that it is.
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
    dialogs.Clear();
    EXPECT_TRUE(Rows("btvMaterial").contains(QStringLiteral("Переименована другим")))
        << Rows("btvMaterial").join('|').toStdString();
    EXPECT_TRUE(form->IsEditing());
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->isVisible());
    EXPECT_EQ(definitions(), defined);
    delete properties.data();

    ASSERT_NO_FATAL_FAILURE(MakeGroup(QStringLiteral("Группа после возврата")));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(Selected(), QStringLiteral("Группа после возврата"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME IN "
                                    "('Группа до обрыва', 'Группа после возврата')")),
              QStringLiteral("2"));
}

// Work the program keeps while the server is away (an edit committed, its save refused) is never dropped
// unasked when the program is to end: closing the window and SIGTERM both ask, and "Нет" keeps the
// program with the work. Once the server is back the close writes the work and ends without a question.
TEST_F(ServerAwayTest, WorkKeptWhileTheServerIsAwayIsAskedAboutAtTheCloseAndAtSigterm) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_close")));
    TMaterialGroup* group = nullptr;
    for (TMaterialGroup* g : extentOf<TMaterialGroup>(*space->GetSystem()))
        if (!g->isNew())
            group = g;
    ASSERT_TRUE(group);
    const qint32 id = group->id();
    TUndoManager* undo = space->UndoManager();
    undo->BeginChanges();
    group->SetName(QStringLiteral("Переименована без сервера"));
    Server().kill();
    try {
        undo->CommitChanges();
        ADD_FAILURE() << "the save went through";
    } catch (const std::exception& e) {
        HandleApplicationException(form, e);
    }
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    ASSERT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("Работа не потеряна")));

    const struct {
        const char* label;
        std::function<void()> end;
    } ends[] = {
        {"the window's close", [&] { form->close(); }},
        // What the program's SIGTERM handler runs.
        {"SIGTERM", [&] { app->CloseOnTermination(); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.label);
        dialogs.Clear();
        dialogs.Answer(mrNo);
        end.end();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith(
            QStringLiteral("Изменения не сохранены: нет соединения с базой данных.\nЗакрыть программу?")))
            << dialogs.MessageTexts()[0].toStdString();
        // Yes loses the work: Enter must not.
        EXPECT_EQ(dialogs.Asked().back().Default, mbNo);
        EXPECT_TRUE(form->isVisible()) << "the program stays with the work";
        EXPECT_EQ(group->GetName(), QStringLiteral("Переименована без сервера"));
        EXPECT_TRUE(group->isDirty());
    }

    Server().start();
    dialogs.Clear();
    form->close();
    EXPECT_FALSE(form->isVisible());
    for (const QString& text : dialogs.MessageTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("Закрыть программу"))) << text.toStdString();
    EXPECT_FALSE(group->isDirty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAME FROM ABSTREENODE WHERE BOLD_ID=%1").arg(id)),
              QStringLiteral("Переименована без сервера"));
}

// "Изменить" after the server restarted under an idle window: the command opens the connection again
// on its own and the edit is saved. While the server is away the command says so and opens nothing.
TEST_F(ServerAwayTest, ACommandReconnectsAfterARestartAndSaysWhenTheServerIsAway) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_command")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString name = Selected();
    ASSERT_FALSE(name.isEmpty());
    const auto edit = [&](const QString& to, bool* shown) {
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A("ActionUpdate")->isEnabled());
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                g->edName->clear();
                TypeText(g->edName, to);
                testsupport::FinishWizard(w);
            },
            shown);
        A("ActionUpdate")->trigger();
    };

    // Restarted under the idle window: nothing has touched the connection since.
    Server().kill();
    Server().start();
    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Изменена после перезапуска"), &shown));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(Selected(), QStringLiteral("Изменена после перезапуска"));
    EXPECT_EQ(
        Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='Изменена после перезапуска'")),
        QStringLiteral("1"));

    // Away: each command that reads or writes the catalogue says so and opens no window.
    Server().kill();
    for (const char* command :
         {"ActionUpdate", "ActionNewTreeNode", "ActionInform", "ActionDataDoctor", "ActionPropDefManager"}) {
        SCOPED_TRACE(command);
        dialogs.Clear();
        form->UpdateCommands();
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A(command)->isEnabled());
        // Any window that shows after all is ended, so the test never waits for a user.
        shown = false;
        auto done = std::make_shared<bool>(false);
        testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog*) {}, &shown, done);
        A(command)->trigger();
        *done = true;
        // The wait lets go of itself at its next turn.
        QTest::qWait(5 * testsupport::kModalPollMs);
        EXPECT_FALSE(shown);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kCommandRefused)});
        EXPECT_EQ(Selected(), QStringLiteral("Изменена после перезапуска"));
    }
}

// The coatings tool asked for while the server is away is refused with the reason; once the server is
// back and "Обновить" read the catalogue, the kept window opens again with its service commands offered.
TEST_F(ServerAwayTest, TheCoatingsToolOpenedWhileTheServerIsAwayOffersItsCommandsOnceItIsBack) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_coatings")));
    const char* const service[] = {"ActionCoatingKinds", "ActionCoatingProps", "ActionFilters"};
    // The tool opened from the window's command, put in edit mode; answers its service commands' states.
    const auto openTool = [&](bool kinds) {
        QStringList disabled;
        bool shown = false;
        auto done = std::make_shared<bool>(false);
        testsupport::WhenModalWindow(
            [](QDialog* window) { return window->objectName() == QLatin1String("frmCoatingMain"); },
            [&](QDialog* window) {
                if (auto* mode = window->findChild<QAction*>(QStringLiteral("ActionEditMode"));
                    mode && !mode->isChecked())
                    mode->trigger();
                for (const char* name : service)
                    if (auto* a = window->findChild<QAction*>(QLatin1String(name)); !a || !a->isEnabled())
                        disabled << QLatin1String(name);
                // "Виды покрытий..." opens the kinds' window over the tool; the user closes it.
                if (!kinds)
                    return;
                bool managed = false;
                testsupport::WhenModalWindow(
                    [](QDialog* w) { return w->objectName() == QLatin1String("frmCoatingManager"); },
                    [](QDialog*) {}, &managed, done);
                if (auto* a = window->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
                    a && a->isEnabled())
                    a->trigger();
                EXPECT_TRUE(managed);
            },
            &shown, done);
        form->UpdateCommands();
        if (QAction* tool = A("ActionCoating"); tool->isEnabled())
            tool->trigger();
        *done = true;
        QTest::qWait(5 * testsupport::kModalPollMs);
        return shown ? disabled : QStringList{QStringLiteral("<not shown>")};
    };

    // Opened once before, as a user works with it: the window is kept between openings.
    ASSERT_EQ(openTool(true), QStringList{});
    // Away: the opening reads the catalogue, so the command says so and opens nothing.
    Server().kill();
    EXPECT_EQ(openTool(true), QStringList{QStringLiteral("<not shown>")});
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kCommandRefused)});
    Server().start();
    dialogs.Clear();
    form->UpdateCommands();
    A("ActionRefreshSystem")->trigger();
    // Told to repeat the command once the connection is back, the user hears that it is.
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
    dialogs.Clear();
    EXPECT_EQ(openTool(false), QStringList{});
}

// Another user's transaction holds the group's row on the server (an administrator's UPDATE left
// uncommitted) while the user renames the group (F4, a new name, OK): the save waits for it at most the
// machine's wait for other writers, and the user is told once, in the program's words, that the change
// (the group named as the window shows it) was not saved now and will save itself, never that the
// connection was lost. Once the other transaction
// ends, the automatic save writes it. The hold lets go by itself after a while, so that a save kept
// waiting without end fails here instead of hanging.
TEST_F(ServerAwayTest, ARowAnotherTransactionHoldsIsToldWithinTheWaitAndSavedOnceFree) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    constexpr int kWaitMs = 1000;
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(kWaitMs));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("held_row")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString name = Selected();
    ASSERT_FALSE(name.isEmpty());
    const QString renamed = QStringLiteral("Переименована при чужой транзакции");
    const auto count = [&](const QString& of) {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(of));
    };
    {
        testsupport::FirebirdRowHold other(
            space->Connection(),
            {QStringLiteral("UPDATE ABSTREENODE SET NAME=NAME WHERE NAME='%1'").arg(name)}, 15000);
        QString refusal;
        ASSERT_TRUE(other.holds(&refusal)) << refusal.toStdString();
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A("ActionUpdate")->isEnabled());
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                g->edName->clear();
                TypeText(g->edName, renamed);
                testsupport::FinishWizard(w);
            },
            &shown);
        QElapsedTimer took;
        took.start();
        A("ActionUpdate")->trigger();
        EXPECT_LT(took.elapsed(), kWaitMs + 3000) << "the save waited for the other transaction";
        EXPECT_FALSE(other.ranOut()) << "the save went on only once the other transaction ended";
        EXPECT_TRUE(shown);
        const QStringList told = dialogs.MessageTexts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("сохранятся сами"))) << told[0].toStdString();
        for (const char* wrong : {"соединени", "lock", "deadlock", "conflict"})
            EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
        // The group kept for the automatic save is named as the window shows it: by its new name.
        EXPECT_TRUE(told[0].contains(QStringLiteral("«%1»").arg(renamed))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(name)) << told[0].toStdString();
        EXPECT_EQ(Selected(), renamed);
        EXPECT_TRUE(form->findChild<TStatusPanelBar*>(QStringLiteral("StatusBarCurrentObject"))
                        ->PanelText(1)
                        .endsWith(renamed))
            << "the header names the group as before the rename";
        EXPECT_FALSE(space->ConnectionLost());
        EXPECT_EQ(count(renamed), QStringLiteral("0"));
    }
    // The other transaction is over: what was promised is written, with no act of the user.
    for (int turn = 0; turn < 100 && !space->GetSystem()->dirtyObjects().empty(); ++turn) {
        space->IdleExecutor().RunJobs();
        QTest::qWait(50);
    }
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "what waited was never written";
    EXPECT_EQ(count(renamed), QStringLiteral("1"));
    EXPECT_EQ(count(name), QStringLiteral("0"));
}

// A rename kept for the automatic save while another user's transaction holds the group's row: as long
// as the row stays held, the automatic save comes again by itself every moment. Each of its tries gives
// up at once: none shows a wait window or keeps the user's keys and clicks waiting for the server, which
// would come back every other second for as long as the other user keeps the row.
TEST_F(ServerAwayTest, TheAutomaticSaveWhileAnotherTransactionHoldsARowShowsNoWaitAndHoldsNoInput) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(1000));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("held_row_idle")));
    const QString renamed = QStringLiteral("Сохранится сама");
    std::unique_ptr<testsupport::FirebirdRowHold> other;
    ASSERT_NO_FATAL_FAILURE(RenameWhileItsRowIsHeld(renamed, 15000, other));

    // The program left idle while the row stays held: the automatic save tries again and again.
    struct Watch : QObject {
        int waitWindows = 0;
        qint64 longestTryMs = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<TfrmWait*>(o))
                ++waitWindows;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    const auto removeWatch = qScopeGuard([&] { qApp->removeEventFilter(&watch); });
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3000) {
        QElapsedTimer attempt;
        attempt.start();
        space->IdleExecutor().RunJobs();
        watch.longestTryMs = qMax(watch.longestTryMs, attempt.elapsed());
        QTest::qWait(50);
    }
    EXPECT_FALSE(other->ranOut());
    EXPECT_EQ(watch.waitWindows, 0) << "the automatic save showed a wait window while the row was held";
    // The server's own wait for the row (its lock timeout) is a second: a try that gives up at once ends
    // well within it.
    EXPECT_LT(watch.longestTryMs, 500) << "a try of the automatic save kept the window waiting";
    EXPECT_EQ(dialogs.MessageTexts().size(), 1) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(renamed)),
              QStringLiteral("0"));
}

// SIGTERM (a logout) while a rename waits for the automatic save because another user's transaction
// holds the group's row, the signal coming as the automatic save tries again: the question about the work
// names what keeps it from the file, the row another user holds, never a lost connection; the connection
// stays whole, and "Нет" keeps the work and the program, which writes it once the row is free.
TEST_F(ServerAwayTest, SigtermWithWorkKeptForAHeldRowAsksNamingTheHeldRow) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenAnsweringSignals(QStringLiteral("held_row_sigterm")));
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(1000));
    const QString renamed = QStringLiteral("Ждёт чужую транзакцию");
    {
        std::unique_ptr<testsupport::FirebirdRowHold> other;
        ASSERT_NO_FATAL_FAILURE(RenameWhileItsRowIsHeld(renamed, 20000, other));
        dialogs.Clear();
        dialogs.Answer(mrNo);
        // The signal comes while the automatic save tries again.
        QElapsedTimer clock;
        clock.start();
        {
            const TLaterSigterm sigterm(clock, 300);
            space->IdleExecutor().RunJobs();
            while (dialogs.MessageTexts().isEmpty() && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        const QStringList told = dialogs.MessageTexts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Изменения не сохранены: база данных занята")))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("Закрыть программу?"))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("соединени"))) << told[0].toStdString();
        EXPECT_TRUE(form->isVisible()) << "the program stays with the work";
        EXPECT_FALSE(space->ConnectionLost());
        EXPECT_EQ(Selected(), renamed);
        EXPECT_FALSE(other->ranOut());
    }
    for (int turn = 0; turn < 100 && !space->GetSystem()->dirtyObjects().empty(); ++turn) {
        space->IdleExecutor().RunJobs();
        QTest::qWait(50);
    }
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(renamed)),
              QStringLiteral("1"));
}

// The id counter of new objects held by another transaction (an administrator's "UPDATE BOLD_ID" left
// uncommitted) while the user and a client make objects: each act waits as every wait for another writer
// does (the wait window shown, at most the machine's wait for other writers and a moment), is told once in
// the program's words (the client by the held database's code), and writes nothing; once the other
// transaction is over the same act writes its object once. The hold lets go by itself after a while, so
// that an act kept waiting without end fails here instead of hanging.
class HeldCounterTest : public ServerAwayTest {
protected:
    static constexpr int kWaitMs = 2000;
    void SetUp() override {
        ServerAwayTest::SetUp();
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(machine_.writeInteger(QStringLiteral("SaveLockWait"), kWaitMs));
        ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("held_counter")));
        clients_ = std::make_unique<TBusClients>();
        QString error;
        ASSERT_TRUE(clients_->Serve(&error)) << error.toStdString();
        SelectNode(QStringLiteral("btvMaterial"), {0});
        auto* group = dynamic_cast<TAbsTreeElement*>(form->TreeZone()->GetCurrentElement());
        ASSERT_NE(group, nullptr);
        groupId_ = group->GetObjectID();
    }
    void TearDown() override {
        clients_.reset();
        machine_.deleteValue(QStringLiteral("SaveLockWait"));
        ServerAwayTest::TearDown();
    }
    QProcess* NewMaterialByClient(const QString& name) {
        return clients_->Start(QStringLiteral("ObjectNew"),
                               {QStringLiteral("ClassID=Material"), QStringLiteral("Client=0"),
                                QStringLiteral("PartOf=") + groupId_, QStringLiteral("Name=") + name});
    }
    QString Counter() { return Stored(QStringLiteral("SELECT BOLD_ID FROM BOLD_ID")); }
    // Groups, materials and sortaments of the name the catalogue holds.
    QString Count(const QString& name) {
        return Stored(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1') + (SELECT "
                           "COUNT(*) FROM MATERIAL WHERE NAME='%1') + (SELECT COUNT(*) FROM SORTAMENT "
                           "WHERE NAME='%1') FROM RDB$DATABASE")
                .arg(name));
    }
    std::unique_ptr<testsupport::FirebirdRowHold> HoldCounter(int mostMs = 30000) {
        auto other = std::make_unique<testsupport::FirebirdRowHold>(
            space->Connection(), QStringList{QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID")}, mostMs);
        QString refusal;
        EXPECT_TRUE(other->holds(&refusal)) << refusal.toStdString();
        return other;
    }

    platform::RegistryKey machine_{platform::RegistryRoot::LocalMachine,
                                   TUndoManager::OtherWriterSettingsKey};
    std::unique_ptr<TBusClients> clients_;
    QString groupId_;
};

TEST_F(HeldCounterTest, AnObjectMadeWhileTheCounterIsHeldWaitsPaintedWritesNothingAndIsMadeOnceFree) {
    const QString heldAnswer = QStringLiteral("%1: %2")
                                   .arg(comerr::DatabaseUnavailable)
                                   .arg(QString::fromUtf8(comerr::kDatabaseLocked));
    // An act that makes the object of the name; what it told (the user's messages, or the client's answer:
    // "0" when done) while the counter was held, checked; then what makes the object once it is free.
    struct TAct {
        const char* what;
        std::function<QStringList(const QString& name)> run;
        std::function<void(const QStringList& told, const QString& name)> toldWhileHeld;
        std::function<QStringList(const QString& name)> onceFree;
    };
    const auto clientAsks = [this](const QString& name) {
        const TBusAnswer a = TBusClients::Answer(NewMaterialByClient(name));
        return QStringList{a.exitCode == 0 ? QStringLiteral("0")
                                           : QStringLiteral("%1: %2").arg(a.code).arg(a.error)};
    };
    // The copy window's OK on a sortament: its rows are written directly, their ids reserved first.
    const auto copy = [this](const QString& name) {
        ShowInTree(Named<TSortament>("Круг горячекатаный"));
        EXPECT_TRUE(CopyNamed(name));
        return dialogs.MessageTexts();
    };
    const std::vector<TAct> acts{
        {"ObjectNew of a client", clientAsks,
         [&](const QStringList& told, const QString&) { EXPECT_EQ(told, QStringList{heldAnswer}); },
         [&](const QString& name) {
             EXPECT_EQ(clientAsks(name), QStringList{QStringLiteral("0")});
             return dialogs.MessageTexts();
         }},
        // The user's group stays in the window for the automatic save, which writes it once free.
        {"OK of the group wizard",
         [this](const QString& name) {
             MakeGroup(name);
             return dialogs.MessageTexts();
         },
         [](const QStringList& told, const QString& name) {
             ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
             EXPECT_TRUE(told[0].contains(QStringLiteral("«%1»").arg(name))) << told[0].toStdString();
             EXPECT_TRUE(told[0].contains(QStringLiteral("сохранятся сами"))) << told[0].toStdString();
             for (const char* wrong : {"соединени", "lock", "deadlock", "conflict"})
                 EXPECT_FALSE(told[0].contains(QString::fromUtf8(wrong))) << told[0].toStdString();
         },
         [this](const QString&) {
             for (int turn = 0; turn < 100 && !space->GetSystem()->dirtyObjects().empty(); ++turn) {
                 space->IdleExecutor().RunJobs();
                 QTest::qWait(50);
             }
             return dialogs.MessageTexts();
         }},
        {"OK of the copy window", copy,
         [](const QStringList& told, const QString&) {
             EXPECT_EQ(told,
                       QStringList{QStringLiteral("Копия не создана: база данных занята другой программой. "
                                                  "Повторите копирование, когда она освободится.")});
         },
         copy},
    };
    for (const TAct& act : acts) {
        SCOPED_TRACE(act.what);
        const QString name = QStringLiteral("Новый объект: ") + QString::fromUtf8(act.what);
        const QString counter = Counter();
        dialogs.Clear();
        QStringList told;
        {
            const auto other = HoldCounter();
            TWaitWindowSeen seen;
            seen.Start();
            QElapsedTimer took;
            took.start();
            told = act.run(name);
            EXPECT_LT(took.elapsed(), kWaitMs + 3000) << "the act waited for the other transaction";
            EXPECT_FALSE(other->ranOut()) << "the act ended only once the other transaction ended";
            EXPECT_GE(seen.shownAfterMs, 0) << "no wait window";
            EXPECT_LT(seen.shownAfterMs, 1500);
            EXPECT_EQ(Counter(), counter);
            EXPECT_EQ(Count(name), QStringLiteral("0"));
        }
        act.toldWhileHeld(told, name);
        dialogs.Clear();
        EXPECT_EQ(act.onceFree(name), QStringList{});
        EXPECT_EQ(Count(name), QStringLiteral("1"));
    }
}

// SIGTERM while a client's new object waits for the held counter: the client is answered with a code of
// the program's (the held database's, or the lost connection's), never the driver's text, and the program
// ends within about a second, long before the wait would have ended by itself.
TEST_F(HeldCounterTest, SigtermWhileAClientsNewObjectWaitsAnswersACodeAndEndsTheProgram) {
    ASSERT_TRUE(machine_.writeInteger(QStringLiteral("SaveLockWait"), 15000));
    const std::unique_ptr<QObject> termination = InstallTerminationHandling(app);
    const auto restored = qScopeGuard([] {
        for (const int signal : {SIGHUP, SIGINT, SIGTERM})
            ::signal(signal, SIG_DFL);
    });
    const auto other = HoldCounter(60000);
    QElapsedTimer clock;
    clock.start();
    QProcess* client = NewMaterialByClient(QStringLiteral("Материал при завершении"));
    const TLaterSigterm sigterm(clock, 2500);
    ASSERT_NO_FATAL_FAILURE(
        sigterm.ExpectEnded(form, [client] { return client->state() == QProcess::NotRunning; }));
    const TBusAnswer answer = TBusClients::Answer(client);
    const std::map<int, QString> codes{
        {comerr::DatabaseUnavailable, QString::fromUtf8(comerr::kDatabaseLocked)},
        {comerr::ConnectionFailed, QString::fromUtf8(comerr::kConnectionFailed)}};
    ASSERT_TRUE(codes.count(answer.code)) << answer.exitCode << " " << answer.error.toStdString();
    EXPECT_EQ(answer.error, codes.at(answer.code));
}

// A client's read that arrives while "Обновить" reads the catalogue anew, the server pausing a moment as
// the old session closes (the window painting meanwhile), is served once the catalogue is read: with the
// object as before, never with a lost connection's code for a server that answered again within the wait.
TEST_F(HeldCounterTest, AClientsReadDuringRefreshIsServedFromTheCatalogueReadAnew) {
    const QStringList read{QStringLiteral("ClassID=MaterialGroup"), QStringLiteral("ObjectID=") + groupId_,
                           QStringLiteral("Action=get")};
    const TBusAnswer before = clients_->Ask(QStringLiteral("Properties"), read);
    ASSERT_EQ(before.exitCode, 0) << before.code << " " << before.error.toStdString();
    // The client's call waits in the program's queue when the user presses "Обновить".
    QProcess* client = clients_->Ready(QStringLiteral("Properties"), read);
    TBusClients::Send(client);
    std::optional<testsupport::FirebirdServerStop> paused;
    const QMetaObject::Connection closing = QObject::connect(space, &TObjectSpace::ObjectSystemClosing, [&] {
        if (!paused)
            paused.emplace(Server(), 1500);
    });
    dialogs.Clear();
    RunEnabled("ActionRefreshSystem");
    QObject::disconnect(closing);
    ASSERT_TRUE(paused.has_value()) << "the session was not closed";
    const TBusAnswer during = TBusClients::Answer(client);
    EXPECT_EQ(during.exitCode, 0) << during.code << " " << during.error.toStdString();
    EXPECT_EQ(during.xml, before.xml);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
}

// A client's read that arrives while the user's next edit waits for the group's row another transaction
// holds (the earlier rename, kept for the automatic save, is written first; the client's call is served as
// the window paints within that wait): the user is told that another user holds the database, never that the
// connection was lost, as the server answered all along. The connection stays whole: once the other
// transaction ends the automatic save writes the rename, and the client's reads are served.
TEST_F(HeldCounterTest, AClientsReadDuringTheWaitForAHeldRowLeavesTheConnectionWhole) {
    const QString renamed = QStringLiteral("Переименована при чтении клиента");
    const QStringList read{QStringLiteral("ClassID=MaterialGroup"), QStringLiteral("ObjectID=") + groupId_,
                           QStringLiteral("Action=get")};
    std::unique_ptr<testsupport::FirebirdRowHold> other;
    ASSERT_NO_FATAL_FAILURE(RenameWhileItsRowIsHeld(renamed, 20000, other));
    QProcess* client = clients_->Ready(QStringLiteral("Properties"), read);
    dialogs.Clear();
    // The client's call waits in the program's queue as the user presses F4 again.
    TBusClients::Send(client);
    bool shown = false;
    ASSERT_NO_FATAL_FAILURE(Renaming(
        renamed + QStringLiteral(" 2"), [](TkxWizardForm* w) { testsupport::FinishWizard(w); }, &shown));
    EXPECT_FALSE(other->ranOut()) << "the edit went on only once the other transaction ended";
    const QStringList told = dialogs.MessageTexts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("занята другим пользователем"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("соединени"))) << told[0].toStdString();
    const TBusAnswer during = TBusClients::Answer(client);
    EXPECT_NE(during.code, comerr::ConnectionFailed) << during.error.toStdString();
    EXPECT_FALSE(space->ConnectionLost());
    other.reset();
    for (int turn = 0; turn < 100 && !space->GetSystem()->dirtyObjects().empty(); ++turn) {
        space->IdleExecutor().RunJobs();
        QTest::qWait(50);
    }
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "what waited was never written";
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(renamed)),
              QStringLiteral("1"));
    const TBusAnswer after = clients_->Ask(QStringLiteral("Properties"), read);
    EXPECT_EQ(after.exitCode, 0) << after.code << " " << after.error.toStdString();
    EXPECT_TRUE(after.xml.contains(renamed)) << after.xml.toStdString();
    EXPECT_EQ(dialogs.MessageTexts(), told);
}

// The server stops answering while the catalogue window is open (its process stopped: a hung server, a
// host that drops the connection's packets): "Изменить" (F4) ends within the machine's wait for other
// writers, twice over for the reconnection it tries, tells the user that the server is away and opens
// nothing; once the server answers again the same command edits. A watchdog lets the server go on after
// a while, so that a program kept waiting without end fails here instead of hanging.
TEST_F(ServerAwayTest, AServerThatStopsAnsweringEndsTheCommandWithinTheWait) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    constexpr int kWaitMs = 2000;
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(kWaitMs));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("silent_server")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    ASSERT_FALSE(Selected().isEmpty());
    const auto edit = [&](const QString& to, bool* shown) {
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A("ActionUpdate")->isEnabled());
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                g->edName->clear();
                TypeText(g->edName, to);
                testsupport::FinishWizard(w);
            },
            shown);
        A("ActionUpdate")->trigger();
    };

    testsupport::FirebirdServerStop stopped(Server());
    bool shown = false;
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionUpdate")->isEnabled());
    // Any window that shows after all is ended, so the test never waits for a user.
    auto done = std::make_shared<bool>(false);
    testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog*) {}, &shown, done);
    QElapsedTimer took;
    took.start();
    A("ActionUpdate")->trigger();
    *done = true;
    EXPECT_LT(took.elapsed(), 3 * kWaitMs + 4000) << "the command waited for the server";
    EXPECT_FALSE(shown) << "a wizard opened on a server that does not answer";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kCommandRefused)});
    EXPECT_EQ(Selected().isEmpty(), false);

    stopped.Resume();
    dialogs.Clear();
    shown = false;
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Изменена после ответа сервера"), &shown));
    EXPECT_TRUE(shown);
    // Told to repeat the command once the connection is back, the user hears that it is.
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "not saved";
    EXPECT_EQ(Selected(), QStringLiteral("Изменена после ответа сервера"));
    EXPECT_EQ(
        Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='Изменена после ответа сервера'")),
        QStringLiteral("1"));
}

// The server stops answering while the user renames a group (F4, a new name, OK): the OK ends within the
// machine's wait for other writers and a moment, the program's own reconnection tries included; the wait
// window shows within a second. The new name's check reads the catalogue, so nothing is changed yet and
// nothing waits to be saved: the user is told once, in the program's words, that the connection is lost and
// to repeat the act once it is back, never that the change will be saved. The wizard stays open with the
// name typed, the connection's return says only that it is back, and OK pressed again then writes the
// rename. A second stop with nothing waiting ends a command the same way.
TEST_F(ServerAwayTest, ARenameOnASilentServerEndsWithinTheWaitPaintedAndToldTruly) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    // Long enough that a reconnection waiting for the server again would be seen.
    constexpr int kWaitMs = 5000;
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(kWaitMs));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("silent_rename")));
    // The reconnection's tries as the program makes them.
    space->ReconnectAttempts = 5;
    space->ReconnectPauseMs = 2000;
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString before = Selected();
    ASSERT_FALSE(before.isEmpty());
    const QString renamed = QStringLiteral("Переименована на молчащем сервере");
    const auto count = [&](const QString& of) {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(of));
    };

    std::optional<testsupport::FirebirdServerStop> stopped;
    TWaitWindowSeen seen;
    QElapsedTimer took;
    qint64 tookMs = -1;
    bool shown = false, keptOpen = false;
    QStringList told, restored;
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionUpdate")->isEnabled());
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* g, TkxWizardForm* w) {
            g->edName->clear();
            TypeText(g->edName, renamed);
            // A user takes more than a moment over the dialog: the server is stopped meanwhile.
            QTest::qWait(200);
            stopped.emplace(Server());
            seen.Start();
            took.start();
            testsupport::FinishWizard(w);
            tookMs = took.elapsed();
            keptOpen = QApplication::activeModalWidget() == w && g->edName->text() == renamed;
            told = dialogs.MessageTexts();
            dialogs.Clear();
            stopped->Resume();
            ReconnectedInTheBackground();
            restored = dialogs.MessageTexts();
            dialogs.Clear();
            // Once the server answers, the same OK.
            testsupport::FinishWizard(w);
        },
        &shown);
    A("ActionUpdate")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_LT(tookMs, kWaitMs + 3000) << "the OK waited for the server";
    EXPECT_GE(seen.shownAfterMs, 0) << "no wait window";
    EXPECT_LT(seen.shownAfterMs, 1500);
    EXPECT_EQ(seen.captions, QStringList{QStringLiteral("Ожидание ответа сервера базы данных...")});
    EXPECT_GE(seen.paintedAfterMs, 0) << "the wait window never painted";
    EXPECT_EQ(told, QStringList{QString::fromUtf8(kConnectionAwayNothingKept)})
        << told.join('|').toStdString();
    EXPECT_TRUE(keptOpen) << "the name typed was not kept for the next OK";
    EXPECT_EQ(restored, QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(count(renamed), QStringLiteral("1"));

    // Stopped again, nothing waiting to be saved.
    dialogs.Clear();
    stopped.emplace(Server());
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionUpdate")->isEnabled());
    auto done = std::make_shared<bool>(false);
    shown = false;
    testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog*) {}, &shown, done);
    took.start();
    A("ActionUpdate")->trigger();
    *done = true;
    EXPECT_LT(took.elapsed(), kWaitMs + 3000) << "the command waited for the server";
    EXPECT_FALSE(shown) << "a wizard opened on a server that does not answer";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kCommandRefused)});
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    dialogs.Clear();
    stopped->Resume();
    ASSERT_NO_FATAL_FAILURE(ReconnectedInTheBackground());
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
}

// The server stops answering just as the save of a new group ("Новая группа...", a name, "Готово") sends its
// COMMIT, and goes on only once the program gave the save up as lost: the server then writes the group all
// the same. Once the program is connected again and writes what it kept, the catalogue holds the group
// once, not a second copy of it with new ids, and the tree draws it once.
TEST_F(ServerAwayTest, ACommitTheServerWroteAfterTheProgramGaveItUpIsNotWrittenAgain) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(2000));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("unanswered_commit")));
    const int bound = platform::firebird::serverSilenceBound();
    ASSERT_GT(bound, 0);
    std::optional<testsupport::FirebirdServerStop> stopped;
    osys::persist::faults::beforeNextCommit([&] { stopped.emplace(Server(), bound * 1000 + 3000); });
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    const QString name = QStringLiteral("Группа без ответа на фиксацию");
    ASSERT_NO_FATAL_FAILURE(MakeGroup(name));
    ASSERT_TRUE(stopped.has_value()) << "the group's save never reached its COMMIT";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kConnectionAway)})
        << dialogs.MessageTexts().join('|').toStdString();
    // The server goes on and reads the COMMIT that waited on its side of the connection.
    stopped->Resume();
    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(ReconnectedInTheBackground());
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "the kept group was not settled";
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(name)),
              QStringLiteral("1"));
    A("ActionRefreshSystem")->trigger();
    SelectNode(QStringLiteral("btvMaterial"), {0});
    QAbstractItemModel* model = form->Tree(QStringLiteral("btvMaterial"))->model();
    const QModelIndex first = model->index(0, 0);
    if (model->canFetchMore(first))
        model->fetchMore(first);
    int drawn = 0;
    for (int r = 0; r < model->rowCount(first); ++r)
        drawn += model->index(r, 0, first).data().toString() == name ? 1 : 0;
    EXPECT_EQ(drawn, 1);
}

// The server stops answering in the middle of an act whose first calls it answered at once: the save of a
// new group ("Новая группа...", a name, "Готово") has reserved its ids and written its rows, and its
// COMMIT meets the stopped server. The window paints meanwhile and shows the wait window within a second,
// the act ends within the wait for the server and the moment of the reconnection it tries, long before the
// server goes on by itself, and the user is told once.
TEST_F(ServerAwayTest, AServerThatStopsInTheMiddleOfAnActPaintsTheWaitAndEndsTheActWithinIt) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    int boundMs = 0;
    ASSERT_NO_FATAL_FAILURE(OpenForSilence(QStringLiteral("silent_midway"), 3000, &boundMs));
    std::optional<testsupport::FirebirdServerStop> stopped;
    TWaitWindowSeen seen;
    QElapsedTimer took;
    osys::persist::faults::beforeNextCommit([&] {
        stopped.emplace(Server(), boundMs + 10000);
        seen.Start();
        took.start();
    });
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    ASSERT_NO_FATAL_FAILURE(MakeGroup(QStringLiteral("Группа на сервере, замолчавшем посреди сохранения")));
    const qint64 tookMs = took.isValid() ? took.elapsed() : -1;
    ASSERT_TRUE(stopped.has_value()) << "the group's save never reached its COMMIT";
    EXPECT_FALSE(stopped->Resume()) << "the act waited until the server went on by itself";
    EXPECT_LT(tookMs, boundMs + 3000) << "the act waited for the server";
    EXPECT_GE(seen.shownAfterMs, 0) << "no wait window";
    EXPECT_LT(seen.shownAfterMs, 1500);
    EXPECT_EQ(seen.captions, QStringList{QStringLiteral("Ожидание ответа сервера базы данных...")});
    EXPECT_GE(seen.paintedAfterMs, 0) << "the wait window never painted";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kConnectionAway)})
        << dialogs.MessageTexts().join('|').toStdString();
}

// The copy window's OK on a sortament while the server stops answering: the copier's first statement
// waits for it within the wait for a silent server and fails as a lost connection. The user is told the
// loss in the program's words (the window showed the driver's English text), and once the server answers
// the catalogue holds no copy.
TEST_F(ServerAwayTest, ACopyOnASilentServerIsToldInTheProgramsWords) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    int boundMs = 0;
    ASSERT_NO_FATAL_FAILURE(OpenForSilence(QStringLiteral("silent_copy"), 300, &boundMs));
    auto* source = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(source, nullptr);
    ShowInTree(source);
    const QString name = QStringLiteral("Круг на замолчавшем сервере");
    std::optional<testsupport::FirebirdServerStop> stopped;
    ASSERT_TRUE(CopyNamed(name, [&] {
        dialogs.Clear();
        stopped.emplace(Server(), boundMs + 10000);
    }));
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->Resume()) << "the copy waited until the server went on by itself";
    const QStringList told = dialogs.MessageTexts();
    ASSERT_FALSE(told.isEmpty()) << "the failed copy was not told";
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}[ ,:.]+[A-Za-z]{2,}"));
    for (const QString& text : told)
        EXPECT_FALSE(text.contains(english)) << text.toStdString();
    EXPECT_TRUE(told.join('\n').contains(QStringLiteral("Потеряно соединение с базой данных")))
        << told.join('|').toStdString();
    // Read on a connection of its own: the program's was lost with the server's silence.
    {
        QSqlDatabase other =
            QSqlDatabase::cloneDatabase(space->Connection(), QStringLiteral("silent_copy_check"));
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM SORTAMENT WHERE NAME='%1'").arg(name)) &&
                    q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("silent_copy_check"));
}

// Another program's request comes while a row's read of the user's waits for a server that paused for a
// moment (less than the program's wait for a silent server): it waits in the program's queue, is served
// once the user's act is over, and is answered true to the catalogue. Served from the painting inside the
// wait, its read was refused there, the program took the connection it waited on for lost, closed it and
// told the user later that it was back, a loss nobody had been told of.
TEST_F(ServerAwayTest, AClientsRequestDuringAWaitForAPausedServerIsServedAfterItAndNothingIsLost) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(300));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("paused_client")));
    const int boundMs = platform::firebird::serverSilenceBound() * 1000;
    ASSERT_GE(boundMs, 3000);
    TBusClients clients;
    QString error;
    ASSERT_TRUE(clients.Serve(&error)) << error.toStdString();
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString before = Selected();
    QTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    tree->setFocus();
    QProcess* client = clients.Ready(QStringLiteral("MeasurementUnit"), {QStringLiteral("ObjectID=MM")});
    dialogs.Clear();
    // The server pauses; the request is sent meanwhile and waits in the program's queue of events; the
    // user presses Down, whose read meets the pause.
    testsupport::FirebirdServerStop stopped(Server(), boundMs - 500);
    TBusClients::Send(client);
    QTest::keyClick(tree, Qt::Key_Down);
    const bool servedInAct = client->state() == QProcess::NotRunning;
    const TBusAnswer answer = TBusClients::Answer(client);
    QTest::qWait(300);
    EXPECT_TRUE(stopped.ranOut()) << "the press did not meet the pause";
    EXPECT_FALSE(servedInAct) << "the request was served inside the user's act";
    EXPECT_EQ(answer.exitCode, 0) << answer.code << ": " << answer.error.toStdString();
    EXPECT_FALSE(space->ConnectionLost()) << "the connection was taken for lost";
    EXPECT_NE(Selected(), before) << "the row's read was refused";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << dialogs.MessageTexts().join('|').toStdString();
}

// A pane of the window that draws a catalogue row read from the database at each paint, through the
// program's guard of displays (a read that fails draws nothing and is handed on to be told). As a list
// does, it keeps what its read met and hands it on again at its next paint.
class TReadingPane : public QWidget {
public:
    TReadingPane(QWidget* parent, QSqlDatabase db) : QWidget(parent), db_(std::move(db)) {}
    int paints = 0;
    int drawn = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (kept_)
            TellLater(std::exchange(kept_, nullptr));
        const QString name = GuardedDisplay(
            [&] {
                try {
                    QSqlQuery q =
                        platform::sql::exec(db_, QStringLiteral("SELECT FIRST 1 NAME FROM ABSTREENODE"));
                    return q.next() ? q.value(0).toString() : QString();
                } catch (...) {
                    kept_ = std::current_exception();
                    throw;
                }
            },
            QString());
        if (name.isEmpty())
            return;
        ++drawn;
        QPainter(this).drawText(rect(), name);
    }

private:
    QSqlDatabase db_;
    std::exception_ptr kept_;
};

// A reading pane over the window's catalogue, shown and drawn once.
TReadingPane* ShownReadingPane(QWidget* window, const QSqlDatabase& db) {
    auto* pane = new TReadingPane(window, db);
    pane->setGeometry(0, 0, 200, 20);
    pane->show();
    QTest::qWait(50);
    return pane;
}

// The server pauses for a moment just as the save of a new group sends its COMMIT, and a pane of the
// window that reads the catalogue is repainted meanwhile: the pane's read is refused without being sent on
// the connection that waits and draws nothing, the wait window shows, and once the server goes on the
// COMMIT is answered: the group is written once, nothing is told, and the connection is not taken for lost.
TEST_F(ServerAwayTest, ARepaintThatReadsTheCatalogueWhileTheServerPausesMidActLeavesTheConnectionWhole) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(3000));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("paused_midway")));
    const int boundMs = platform::firebird::serverSilenceBound() * 1000;
    ASSERT_GT(boundMs, 2000);
    TReadingPane* pane = ShownReadingPane(form, space->Connection());
    ASSERT_GT(pane->drawn, 0) << "the pane never drew the catalogue";
    std::optional<testsupport::FirebirdServerStop> stopped;
    TWaitWindowSeen seen;
    int paintsBefore = 0;
    int drawnBefore = 0;
    osys::persist::faults::beforeNextCommit([&] {
        stopped.emplace(Server(), 2000);
        seen.Start();
        paintsBefore = pane->paints;
        drawnBefore = pane->drawn;
        pane->update();
    });
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    const QString name = QStringLiteral("Группа на сервере, задумавшемся посреди сохранения");
    ASSERT_NO_FATAL_FAILURE(MakeGroup(name));
    ASSERT_TRUE(stopped.has_value()) << "the group's save never reached its COMMIT";
    EXPECT_TRUE(stopped->ranOut()) << "the act ended before the server went on";
    EXPECT_GT(pane->paints, paintsBefore) << "the window did not paint while the COMMIT waited";
    EXPECT_EQ(pane->drawn, drawnBefore) << "a read was answered while the COMMIT waited";
    EXPECT_GE(seen.shownAfterMs, 0) << "no wait window";
    EXPECT_LT(seen.shownAfterMs, 1500);
    EXPECT_FALSE(space->ConnectionLost());
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty()) << "the group was not saved";
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(name)),
              QStringLiteral("1"));
    // Painted after the wait, the pane hands on what its read met during it, and reads again.
    pane->update();
    QTest::qWait(100);
    EXPECT_GT(pane->drawn, drawnBefore) << "the pane does not read once the server answers";
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << dialogs.MessageTexts().join('|').toStdString();
}

// The user presses Down in the tree as the server pauses for a moment (less than the program's wait for a
// silent server), with a pane of the window that reads the catalogue waiting to be repainted: the pane's read
// during the wait is refused unasked and the row's own read is answered once the server goes on. The row the
// user moved to stays the current one, named by "Выбранный объект", and nothing is told: the refusal of a
// paint is no refusal of the move. (Taken for one, the row went back silently, and "Обновить" then found no
// row to return to and drew the tree closed.)
TEST_F(ServerAwayTest, ARowMovedToWhileTheServerPausesAndAPaneRepaintsStaysCurrent) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(300));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("paused_move")));
    const int boundMs = platform::firebird::serverSilenceBound() * 1000;
    ASSERT_GE(boundMs, 3000);
    TReadingPane* pane = ShownReadingPane(form, space->Connection());
    ASSERT_GT(pane->drawn, 0) << "the pane never drew the catalogue";
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString before = Selected();
    auto* tree = form->Tree(QStringLiteral("btvMaterial"));
    tree->setFocus();
    const QModelIndex next = tree->indexBelow(tree->currentIndex());
    ASSERT_TRUE(next.isValid());
    const QString below = next.data().toString();
    dialogs.Clear();
    const int paintsBefore = pane->paints;
    pane->update();
    testsupport::FirebirdServerStop stopped(Server(), 1500);
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_TRUE(stopped.ranOut()) << "the press did not meet the pause";
    EXPECT_GT(pane->paints, paintsBefore) << "the pane was not repainted during the wait";
    QTest::qWait(100);
    EXPECT_NE(Selected(), before) << "the row went back";
    EXPECT_EQ(tree->currentIndex().data().toString(), below);
    EXPECT_TRUE(form->CurrentObjectBar()->PanelText(1).contains(Selected()))
        << form->CurrentObjectBar()->PanelText(1).toStdString() << " / " << Selected().toStdString();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << dialogs.MessageTexts().join('|').toStdString();
}

// "Обновить" with a row inside a group shown, the server pausing for a moment just as the catalogue read anew
// shows that row again, a pane repainted meanwhile: the row is shown again, its group open, and "Обновить"
// once more draws the same tree. (The row went back to none: the tree was drawn open with no row, and the
// next "Обновить", with no row to return to, drew it closed.)
TEST_F(ServerAwayTest, RefreshWhileTheServerPausesAsTheRowIsShownAgainKeepsTheRow) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(300));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("paused_refresh")));
    ASSERT_GE(platform::firebird::serverSilenceBound() * 1000, 3000);
    TReadingPane* pane = ShownReadingPane(form, space->Connection());
    auto* tree = form->Tree(QStringLiteral("btvMaterial"));
    ASSERT_TRUE(SelectNode(QStringLiteral("btvMaterial"), {0, 0}).isValid());
    const QString shown = Selected();
    ASSERT_FALSE(shown.isEmpty());
    const QString group = tree->currentIndex().parent().data().toString();
    // Each tree drawn: its open rows, each by its path.
    const auto drawn = [tree] {
        QStringList rows;
        std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent,
                                                                           const QString& path) {
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex row = tree->model()->index(r, 0, parent);
                rows << path + row.data().toString();
                if (tree->isExpanded(row))
                    walk(row, rows.last() + QStringLiteral(" › "));
            }
        };
        walk({}, {});
        return rows;
    };
    std::optional<testsupport::FirebirdServerStop> stopped;
    const QMetaObject::Connection pause = QObject::connect(
        tree->selectionModel(), &QItemSelectionModel::currentChanged, tree, [&](const QModelIndex& now) {
            if (stopped || !now.isValid())
                return;
            stopped.emplace(Server(), 1500);
            pane->update();
        });
    dialogs.Clear();
    A("ActionRefreshSystem")->trigger();
    QTest::qWait(100);
    QObject::disconnect(pause);
    ASSERT_TRUE(stopped.has_value()) << "the row was not shown again";
    EXPECT_TRUE(stopped->ranOut()) << "the row's reading did not meet the pause";
    EXPECT_EQ(Selected(), shown) << "the row was not kept";
    EXPECT_TRUE(tree->currentIndex().isValid());
    const QStringList afterFirst = drawn();
    EXPECT_TRUE(afterFirst.contains(group + QStringLiteral(" › ") + shown))
        << afterFirst.join('|').toStdString();
    A("ActionRefreshSystem")->trigger();
    QTest::qWait(100);
    EXPECT_EQ(drawn(), afterFirst);
    EXPECT_EQ(Selected(), shown);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{}) << dialogs.MessageTexts().join('|').toStdString();
}

// A failure handed on to be told (a display's read that met another user's lock) just before the save of a
// new group sends its COMMIT, which meets a server paused for a moment: the failure is told once the act is
// over, not from inside the wait, where the program judged the connection by a probe the wait refused,
// took it for lost and closed it under the waiting COMMIT. The group is written once, the connection kept,
// and the user hears of the lock alone.
TEST_F(ServerAwayTest, AFailureHandedOnJustBeforeAWaitForAPausedServerIsToldAfterItAndTheConnectionKept) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(3000));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("paused_report")));
    ASSERT_GT(platform::firebird::serverSilenceBound() * 1000, 2000);
    const platform::sql::SqlError locked(platform::sql::SqlError::Reason::Statement,
                                         QStringLiteral("lock conflict on no wait transaction"), {},
                                         QStringLiteral("-913"));
    std::optional<testsupport::FirebirdServerStop> stopped;
    osys::persist::faults::beforeNextCommit([&] {
        stopped.emplace(Server(), 2000);
        TellLater(std::make_exception_ptr(locked));
    });
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    const QString name = QStringLiteral("Группа, сохранённая после чужой блокировки");
    ASSERT_NO_FATAL_FAILURE(MakeGroup(name));
    QTest::qWait(300);
    ASSERT_TRUE(stopped.has_value()) << "the group's save never reached its COMMIT";
    EXPECT_TRUE(stopped->ranOut()) << "the act ended before the server went on";
    EXPECT_FALSE(space->ConnectionLost());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(name)),
              QStringLiteral("1"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{ReadFailureText(locked)})
        << dialogs.MessageTexts().join('|').toStdString();
}

// SIGTERM while a command waits for a server that stopped answering ends the wait and the program within
// about a second, long before the wait for the server would have ended by itself.
TEST_F(ServerAwayTest, SigtermWhileTheServerIsSilentEndsTheProgramWithinASecond) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenAnsweringSignals(QStringLiteral("silent_sigterm")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionUpdate")->isEnabled());

    testsupport::FirebirdServerStop stopped(Server());
    QElapsedTimer clock;
    clock.start();
    const TLaterSigterm sigterm(clock, 1500);
    auto done = std::make_shared<bool>(false);
    bool shown = false;
    testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog*) {}, &shown, done);
    A("ActionUpdate")->trigger();
    *done = true;
    ASSERT_NO_FATAL_FAILURE(sigterm.ExpectEnded(form, {}, 1000));
    EXPECT_FALSE(shown) << "a wizard opened on a server that does not answer";
}

// SIGTERM while the OK of a wizard waits for the server: a server that stopped answering, or a row another
// user's transaction holds. The signal ends the wait and the program within about a second, as a logout
// needs, with no question on the way (nobody is there to answer it): the wizard's edit, never saved, is
// not written, neither then nor once the server goes on. Before, the wizard asked "Отказываетесь от
// внесенных изменений?" after the wait and the program stayed until someone answered; the row held ended
// the program only after two seconds.
struct TWaitedOk {
    const char* label;
    const char* command; // the window's command that opens the wizard
    bool rowHeld;        // another transaction holds the row, rather than the server stopped
};

class SigtermDuringAWaitedOkTest : public ServerAwayTest, public testing::WithParamInterface<TWaitedOk> {};

TEST_P(SigtermDuringAWaitedOkTest, EndsTheProgramWithinASecondUnaskedAndWritesNothing) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const TWaitedOk& act = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenAnsweringSignals(QStringLiteral("sigterm_ok")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString held = Selected();
    ASSERT_FALSE(held.isEmpty());
    const QSqlDatabase checked =
        QSqlDatabase::cloneDatabase(space->Connection(), QStringLiteral("sigterm_check"));
    const QString typed = QStringLiteral("Не сохранена до сигнала");

    std::optional<testsupport::FirebirdServerStop> stopped;
    std::optional<testsupport::FirebirdRowHold> other;
    QElapsedTimer clock;
    std::optional<TLaterSigterm> sigterm;
    qint64 endedAt = -1;
    bool shown = false;
    testsupport::WhenWizardOf<TfrmGroupWizard>(
        [&](TfrmGroupWizard* g, TkxWizardForm* w) {
            g->edName->clear();
            TypeText(g->edName, typed);
            if (act.rowHeld) {
                other.emplace(
                    checked,
                    QStringList{QStringLiteral("UPDATE ABSTREENODE SET NAME=NAME WHERE NAME='%1'").arg(held)},
                    30000);
                QString refusal;
                ASSERT_TRUE(other->holds(&refusal)) << refusal.toStdString();
            } else {
                stopped.emplace(Server(), 30000);
            }
            clock.start();
            sigterm.emplace(clock, 1500);
            testsupport::FinishWizard(w);
            // The signal is answered from the loop the wizard runs in.
            while (form->isVisible() && clock.elapsed() < 40000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            endedAt = clock.elapsed();
        },
        &shown);
    A(act.command)->trigger();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(sigterm && sigterm->sentAt >= 0) << "the signal was never sent";
    EXPECT_FALSE(form->isVisible()) << "the program did not end";
    EXPECT_LT(endedAt - sigterm->sentAt, 1000)
        << "ended " << endedAt - sigterm->sentAt << " ms after the signal";
    EXPECT_TRUE(dialogs.Asked().empty())
        << "told or asked: " << dialogs.MessageTexts().join('|').toStdString();

    if (stopped)
        stopped->Resume();
    other.reset();
    const auto removed = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("sigterm_check")); });
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sigterm_check"));
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(typed)) &&
                q.next())
        << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toInt(), 0) << "the unsaved edit was written";
    q.finish();
}

INSTANTIATE_TEST_SUITE_P(Acts, SigtermDuringAWaitedOkTest,
                         testing::Values(TWaitedOk{"NewGroupDoneOnASilentServer", "ActionNewTreeNode", false},
                                         TWaitedOk{"RenameOkOnASilentServer", "ActionUpdate", false},
                                         TWaitedOk{"RenameOkOnAHeldRow", "ActionUpdate", true}),
                         [](const testing::TestParamInfo<TWaitedOk>& info) { return info.param.label; });

// "Найти" of the search window over a server restarted under it, then stopped, then back: the run after the
// restart opens the connection again by itself and finds; the run while the server is away is told once in
// the program's words (no driver's sentence) and finds nothing new; the run once the server is back finds
// again with nothing told.
TEST_F(ServerAwayTest, TheSearchWindowsFindReconnectsAndTellsALostServerInTheProgramsWords) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_search")));
    const auto freeSearch = qScopeGuard([] {
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    });
    // Сервис › Поиск, materials.
    A("ActionSearch")->trigger();
    QCoreApplication::processEvents();
    TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
    ASSERT_NE(w, nullptr);
    w->SelectKind(1);
    const auto find = [&] {
        dialogs.Clear();
        w->ActionSearch->trigger();
        QCoreApplication::processEvents();
        osys::displayAll();
    };
    find();
    ASSERT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    const int found = w->FoundCount();
    ASSERT_GT(found, 0);

    Server().kill();
    Server().start();
    find();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(w->FoundCount(), found) << "the run after the restart found nothing";

    Server().kill();
    find();
    const QStringList told = dialogs.MessageTexts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("соединени"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(
        QRegularExpression(QStringLiteral("[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}"))))
        << told[0].toStdString();

    Server().start();
    find();
    // Told the run did not happen, the user hears that the connection is back.
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Соединение с базой данных восстановлено.")});
    EXPECT_EQ(w->FoundCount(), found) << "the run once the server was back found nothing";
}

// Any English words in a message are the driver's.
const QRegularExpression kDriversWords(QStringLiteral("[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}"));

// "Найти" in the analogs window with the server gone: the search's own statement fails on the lost
// connection, and the user is told so in the program's words, never the driver's.
TEST_F(ServerAwayTest, TheAnalogsWindowsFindOnALostServerIsToldInTheProgramsWords) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NE(OpenEditingOnOwnServer(FirebirdDemoCatalogue), nullptr);
    const QStringList told = AnalogsFoundWhen([this] { Server().kill(); });
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("соединени"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(kDriversWords)) << told[0].toStdString();
}

// The same "Найти" with the server restarted meanwhile (its connection gone, a new one taken at once): the
// program connects again within the act and tells the user what failed and that the connection is back, in
// its own words, never the driver's.
TEST_F(ServerAwayTest, TheAnalogsWindowsFindOnARestartedServerIsToldBackInTheProgramsWords) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NE(OpenEditingOnOwnServer(FirebirdDemoCatalogue), nullptr);
    const QStringList told = AnalogsFoundWhen([this] {
        Server().kill();
        Server().start();
    });
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("\nСоединение с базой данных восстановлено.")))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(kDriversWords)) << told[0].toStdString();
}

// F4 on a group, a new name, OK with the server gone (the new name's check reads the catalogue), the
// server back while the program's own tries to connect again run: the user is told once what failed and
// that the connection is back, never to save again (nothing waits to be saved). The pauses between the
// tries paint only: a timer of the program's due meanwhile runs after the act, not inside it.
TEST_F(ServerAwayTest, AReadTheServerCameBackForIsToldTrulyAndItsTriesRunNothingInside) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_read_back")));
    space->ReconnectAttempts = 4;
    space->ReconnectPauseMs = 300;
    space->ReconnectIntervalMs = 3600 * 1000;
    const auto quiet = qScopeGuard([] { ProgressIndicator().SetHandler(false); });
    SelectNode(QStringLiteral("btvMaterial"), {0});
    ASSERT_FALSE(Selected().isEmpty());
    ASSERT_TRUE(space->GetSystem()->dirtyObjects().empty());
    // The server is back by the program's second try.
    int tries = 0;
    ProgressIndicator().SetHandler(false, [&](int event, int, const QString&) {
        if (event == peStep && ++tries == 2)
            Server().start();
        return true;
    });
    bool inAct = false, ranInside = false, ran = false;
    QStringList told;
    bool shown = false;
    Renaming(
        QStringLiteral("Переименована при возврате сервера"),
        [&](TkxWizardForm* w) {
            Server().kill();
            dialogs.Clear();
            QTimer::singleShot(50, [&] {
                ran = true;
                ranInside = inAct;
            });
            inAct = true;
            testsupport::FinishWizard(w);
            inAct = false;
            told = dialogs.MessageTexts();
            QTest::qWait(100);
            if (QApplication::activeModalWidget() == w)
                w->reject();
        },
        &shown);
    ASSERT_TRUE(shown);
    EXPECT_GE(tries, 2) << "the program never tried to connect again";
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranInside) << "a timer ran inside the act's wait for the server";
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("\nСоединение с базой данных восстановлено.")))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("Сохраните"))) << told[0].toStdString();
    EXPECT_FALSE(space->ConnectionLost());
}

// A command refused while the server is away promises the saving of changes only where changes wait for it
// (a group whose save lost the server), and says to repeat the command where nothing waits: the window's
// edit ("Изменить объект...") and a tool's window ("Производители/поставщики") alike. Once the server is
// back the user hears so, and what waited is saved, as promised.
TEST_F(ServerAwayTest, ACommandRefusedWhileTheServerIsAwayPromisesASaveOnlyWhereWorkWaits) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_promise")));
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const auto clear = qScopeGuard([] { osys::persist::faults::clear(); });
    const QString group = QStringLiteral("Группа, сохранённая после обрыва");
    // What the connection's return tells: that it is back, and that what waited is saved where something
    // waited. Told though nothing but a refused command found the server away.
    const struct {
        const char* label;
        bool workWaits;
        const char* told;
        const char* back;
    } phases[] = {
        {"nothing waits", false, kCommandRefused, "Соединение с базой данных восстановлено."},
        {"a new group waits", true, kCommandRefusedWorkKept,
         "Соединение с базой данных восстановлено. Изменения сохранены."},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.label);
        dialogs.Clear();
        if (phase.workWaits) {
            // The server goes away just as the group's save commits: the group stays, to be written later.
            osys::persist::faults::beforeNextCommit([&] { Server().kill(); });
            ASSERT_NO_FATAL_FAILURE(MakeGroup(group));
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(kConnectionAway)})
                << dialogs.MessageTexts().join('|').toStdString();
            ASSERT_FALSE(space->GetSystem()->dirtyObjects().empty());
        } else {
            Server().kill();
        }
        for (const char* command : {"ActionUpdate", "ActionSuppliers"}) {
            SCOPED_TRACE(command);
            dialogs.Clear();
            form->UpdateCommands();
            form->TreeZone()->UpdateView();
            ASSERT_TRUE(A(command)->isEnabled());
            // Any window that shows after all is ended, so the test never waits for a user.
            bool shown = false;
            auto done = std::make_shared<bool>(false);
            testsupport::WhenModalWindow([](QDialog*) { return true; }, [](QDialog*) {}, &shown, done);
            A(command)->trigger();
            *done = true;
            QTest::qWait(5 * testsupport::kModalPollMs);
            EXPECT_FALSE(shown);
            EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(phase.told)})
                << dialogs.MessageTexts().join('|').toStdString();
        }
        Server().start();
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(ReconnectedInTheBackground());
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{QString::fromUtf8(phase.back)})
            << dialogs.MessageTexts().join('|').toStdString();
    }
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(group)),
              QStringLiteral("1"));
}

// Message boxes as the user meets them: the first is read, its own loop running the program's timers
// meanwhile, for as long as read() says; each box is kept with how many boxes were up when it came.
class ReadTheFirstBox : public TTestDialogService {
public:
    explicit ReadTheFirstBox(std::function<void()> read) : read_(std::move(read)) {}
    struct TBox {
        QString text;
        int boxesUp;
    };
    std::vector<TBox> boxes;

    int ExecuteDialog(const TDialogRec& rec) override {
        ++up_;
        boxes.push_back({rec.Text, up_});
        const int answer = TTestDialogService::ExecuteDialog(rec);
        if (read_) {
            const std::function<void()> read = std::move(read_);
            read_ = nullptr;
            read();
        }
        --up_;
        return answer;
    }

private:
    std::function<void()> read_;
    int up_ = 0;
};

// F4, a new name, OK on a server that stopped answering; the server goes on while the user still reads that
// the connection is lost, and the program connects again meanwhile: the news that it is back comes after the
// box the user reads, once it is closed, not over it. OK again then writes the rename.
TEST_F(ServerAwayTest, TheConnectionsReturnIsToldAfterTheLossesBoxNotOverIt) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    ASSERT_NO_FATAL_FAILURE(SetSaveLockWait(2000));
    ASSERT_NO_FATAL_FAILURE(OpenOnOwnServer(QStringLiteral("away_boxes")));
    space->ReconnectAttempts = 2;
    space->ReconnectPauseMs = 0;
    space->ReconnectIntervalMs = 100;
    SelectNode(QStringLiteral("btvMaterial"), {0});
    const QString renamed = QStringLiteral("Переименована, пока читали сообщение");

    std::optional<testsupport::FirebirdServerStop> stopped;
    bool back = false;
    ReadTheFirstBox boxes([&] {
        stopped->Resume();
        QElapsedTimer reading;
        reading.start();
        while (space->ConnectionLost() && reading.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        back = !space->ConnectionLost();
        // The user reads on a moment after the program connected again.
        QTest::qWait(300);
    });
    bool shown = false;
    Renaming(
        renamed,
        [&](TkxWizardForm* w) {
            stopped.emplace(Server());
            testsupport::FinishWizard(w);
            // What waited for the box to close is told now.
            QTest::qWait(200);
            if (QApplication::activeModalWidget() == w)
                testsupport::FinishWizard(w);
        },
        &shown);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(back) << "never connected again while the box was read";
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(kConnectionAwayNothingKept));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Соединение с базой данных восстановлено."));
    EXPECT_EQ(boxes.boxes[1].boxesUp, 1) << "drawn over the box telling the loss";
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME='%1'").arg(renamed)),
              QStringLiteral("1"));
}

} // namespace
