// The automation connection in process: made through its class factory over the demo catalogue, with
// the catalogue window as its picker.
#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/automation/ComRequestMisc.h"
#include "Client/automation/ComRequestXMLObjectCreator.h"
#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/propdefs/MeasurementSelect.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "platform/automation/Result.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/Registry.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

using automation::Ptr;
using trelmo::IBOResponse;
using trelmo::ITrelmoProvider;

namespace {

// Drives the automation provider along one path: a catalogue or desktop window is opened, Connect
// makes a connection, Unlock sets which kinds of call it may make, and Run or a selection does the
// work. A gate refusal comes back as an error code in the response of a call that itself succeeds;
// a missing catalogue or a raising topic fails the call and leaves its text in the error info. A
// connection answers its requests in one response object, so a test takes what it needs before the
// next call. Selections block until their window is done, so their ending is queued beforehand.
const QString kSteel20Id = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kNotPermitted = QString::fromUtf8(comerr::kCallNotPermitted);

// Missing attributes read as code 0 and an empty text, so an answer without an error compares as
// code 0. A code that is no number would read as 0 too.
std::pair<int, QString> ErrorOf(const Ptr<IBOResponse>& response) {
    const auto attrs = response->attributes();
    const auto code = attrs->find(QStringLiteral("errorcode"));
    const auto message = attrs->find(QStringLiteral("errormessage"));
    return {code ? code->value().toInt() : 0, message ? message->value() : QString()};
}

// A topic that writes an attribute and raises, and the idle job that watches it run.
int g_suspendedDuringTopic = -1;
class TRaisingTopic : public TComRequestTopic {
public:
    // The attribute is written before the raise, so the test can tell whether a partial reply
    // still reaches the caller.
    void Execute(TComRequestEvaluator& e) override {
        e.Response()->attributes()->add(QStringLiteral("written"), QStringLiteral("before"));
        // With no job 0 the value becomes -1, the same one the test sets beforehand, so neither a
        // missing job nor a topic that did not run can pass for a suspended job.
        TIdleJob* job = ApplicationInstance()->IdleExecutor().GetJob(0);
        g_suspendedDuringTopic = job ? job->SuspendCount : -1;
        throw std::runtime_error("topic failed");
    }
};
// Does no work and counts nothing itself; the SuspendCount it has as an idle job is what the test
// reads.
class TCountingJob : public TIdleJob {
public:
    void Execute() override {}
};

// Builds on the catalogue window fixture, but a test chooses whether the window is there:
// OpenCatalogue starts without one, the inherited OpenWindow with one.
class ComClientTest : public CatalogueWindowTest {
protected:
    // Registration comes before the tests because Connect finds the class, and Run its topics, by
    // name. The access key is made if there is none, then read back and checked for its form,
    // since Unlock passes it on as it is.
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterComRequestTopics();
        RegisterComClientClass();
        RegisterRequestTopic<TRaisingTopic>(QStringLiteral("TestRaising"));
        QString error;
        ASSERT_TRUE(EnsureAutomationAccessKey(&error)) << error.toStdString();
        key = ReadAutomationAccessKey();
        ASSERT_TRUE(IsAccessKeyForm(key));
    }
    // Connections are released before the base fixture closes down, because each can hold a
    // session and a window of the application.
    void TearDown() override {
        providers.clear();
        CatalogueWindowTest::TearDown();
    }

    // The catalogue without a desktop window, as in an automation start.
    void OpenCatalogue(const QString& connectionString = {}) {
        // The admin instance is process-wide and may remain from an earlier test, so a login is
        // made only when there is none.
        if (!TdmAdmin::Instance())
            TdmAdmin::Create().Login();
        // Marks an automation start; the selection tests rely on it when they expect no visible
        // window after the picker is done.
        app->SetComStarted(true);
        space = connectionString.isEmpty() ? ConnectDemo(app) : ConnectCatalogue(app, connectionString);
    }
    // The fixture keeps its own reference beside the returned one, so a connection lives on when a
    // test's pointer goes. A test of a connection's end has to clear providers and its own
    // pointer.
    Ptr<ITrelmoProvider> Connect() {
        providers.push_back(automation::createObject<ITrelmoProvider>(TCOMClient::ProgID));
        return providers.back();
    }
    // Reaches the connection's own methods behind the interface, which works because the object
    // lives in this process. Gives null if the provider is of another class.
    static TCOMClient* Of(const Ptr<ITrelmoProvider>& p) { return dynamic_cast<TCOMClient*>(p.get()); }
    // Unlocking goes through Select: when the location is the registered key, the third argument
    // is taken as the access mask and no window is shown. The result starts as true so that the
    // false shows it was written. A failed ASSERT returns from this helper only, not from the
    // test.
    void Unlock(const Ptr<ITrelmoProvider>& p, int mask) {
        QString location = key;
        bool result = true;
        ASSERT_EQ(p->Select(false, location, mask, result), automation::hr::Ok);
        EXPECT_FALSE(result) << "unlocking selects nothing";
        ASSERT_EQ(Of(p)->AccessMask(), mask);
    }
    // Runs a request through GetRequest, Execute and GetResponse, as a client does.
    Ptr<IBOResponse> Run(const Ptr<ITrelmoProvider>& p, const QString& topic,
                         const QList<std::pair<QString, QString>>& attributes = {},
                         automation::HResult expected = automation::hr::Ok) {
        Ptr<trelmo::IBORequest> request;
        p->GetRequest(request);
        request->setTopic(topic);
        for (const auto& [name, value] : attributes)
            request->attributes()->add(name, value);
        EXPECT_EQ(p->Execute(), expected);
        Ptr<IBOResponse> response;
        // Read even after a failed call, because a topic may have written before it raised. This
        // is the connection's own object, which the next request fills again.
        p->GetResponse(response);
        return response;
    }
    // Null while the connection has no session window, so a caller that follows a refused
    // selection tests it first.
    TfrmClient* WindowOf(const Ptr<ITrelmoProvider>& p) {
        return dynamic_cast<TfrmClient*>(Of(p)->SessionForm());
    }
    // Ends the selection about to run with the action once its window is shown.
    void WhenShown(const Ptr<ITrelmoProvider>& p, std::function<void(TfrmClient*)> action) {
        // A selection returns only after its window is done, so the action is queued first and
        // runs from the selection's own event loop. It must close the window or take a command, or
        // the call would not return. The copied p keeps the connection alive until then.
        QTimer::singleShot(0, [this, p, action] {
            TfrmClient* form = WindowOf(p);
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->isVisible());
            action(form);
        });
    }

    QString key;
    std::vector<Ptr<ITrelmoProvider>> providers;
};

// ---- The gate ----------------------------------------------------------------------------------------

TEST_F(ComClientTest, AFreshConnectionsFirstRequestIsRefusedWithACodeOfItsOwn) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    EXPECT_EQ(Of(p)->AccessMask(), 0);
    const Ptr<IBOResponse> response = Run(p, QStringLiteral("FileVersion"));
    EXPECT_EQ(ErrorOf(response), std::make_pair(comerr::CallNotPermitted, kNotPermitted));
    EXPECT_EQ(response->attributes()->count(), 2) << response->xml().toStdString();

    // The gate empties what the response held before.
    const Ptr<IBOResponse> held = trelmo::newResponse();
    held->attributes()->add(QStringLiteral("old"), QStringLiteral("answer"));
    // CheckAccess both decides and answers: with a false return the refusal already stands in the
    // response passed in.
    EXPECT_FALSE(Of(p)->CheckAccess(held, TCOMClient::ckRequest));
    EXPECT_FALSE(held->attributes()->exists(QStringLiteral("old")));
    EXPECT_EQ(ErrorOf(held).first, comerr::CallNotPermitted);
}

// Every gated call against the state code and the mask.
TEST_F(ComClientTest, GateTable) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    TCOMClient* c = Of(p);
    // The text is null for state 0 because a refusal there can only come from the mask and uses
    // kNotPermitted instead.
    struct State {
        quint32 code;
        const char* text;
    } states[] = {{0, nullptr},
                  {1, "Ошибка соединения с базой данных."},
                  {8, "Ошибка в структуре базы данных."},
                  {32, "Ошибка при авторизации пользователя."},
                  {64, ""}};
    const int kinds[] = {TCOMClient::ckSelect,  TCOMClient::ckSelectText, TCOMClient::ckObjectInfo,
                         TCOMClient::ckRequest, TCOMClient::ckGetObject,  TCOMClient::ckFillObject};
    for (const State& state : states) {
        // No bit, each of the six bits alone and all of them (1 + 2 + 4 + 8 + 16 + 32 = 63), so
        // each kind is met with its own bit, with a foreign one and with the full set.
        for (const int mask : {0, 1, 2, 4, 8, 16, 32, 63}) {
            Unlock(p, mask);
            // Set straight on the application, as if the opening had ended that way. GetStatus is
            // asked at mask 0 too and must report the code, since it is not gated.
            app->StateCode = state.code;
            qint32 status = -1;
            EXPECT_EQ(p->GetStatus(status), automation::hr::Ok);
            EXPECT_EQ(status, qint32(state.code));
            for (const int kind : kinds) {
                SCOPED_TRACE(QStringLiteral("state %1, mask %2, kind %3")
                                 .arg(state.code)
                                 .arg(mask)
                                 .arg(kind)
                                 .toStdString());
                // The state goes before the mask: in state 8 with mask 63 each kind is refused
                // with code 8, and in state 0 with mask 4 only the kind whose bit is 4 passes.
                const bool passes = state.code == 0 && (mask & kind);
                const std::pair<int, QString> refusal =
                    state.code == 0 ? std::make_pair(comerr::CallNotPermitted, kNotPermitted)
                                    : std::make_pair(int(state.code), QString::fromUtf8(state.text));
                Ptr<IBOResponse> response;
                switch (kind) {
                case TCOMClient::ckSelect:
                case TCOMClient::ckSelectText: {
                    bool shown = false;
                    // Queued only when a window will come. After a refusal the action would stay
                    // in the queue and fail later on a window that is not there.
                    if (passes)
                        WhenShown(p, [&shown](TfrmClient* form) {
                            shown = true;
                            form->close();
                        });
                    QString location, chosen;
                    bool result = true;
                    // Fetched before the call, since it is the connection's own object: afterwards
                    // it shows what this selection wrote, which is no error unless it was refused.
                    p->GetResponse(response);
                    response->clear(); // what an earlier call left there
                    if (kind == TCOMClient::ckSelect)
                        EXPECT_EQ(p->Select(true, location, 0, result), automation::hr::Ok);
                    else
                        EXPECT_EQ(p->SelectText(true, 0, location, chosen, result), automation::hr::Ok);
                    // False both when refused and when closed without a choice; shown tells the
                    // two apart.
                    EXPECT_FALSE(result);
                    EXPECT_EQ(shown, passes);
                    break;
                }
                // The gate is asked directly on a fresh response, because GetObjectInfo itself
                // answers without it.
                case TCOMClient::ckObjectInfo:
                    response = trelmo::newResponse();
                    EXPECT_EQ(c->CheckAccess(response, kind), passes);
                    break;
                case TCOMClient::ckRequest:
                    response = Run(p, QStringLiteral("FileVersion"));
                    if (passes) {
                        EXPECT_TRUE(response->attributes()->exists(QStringLiteral("Version")));
                    }
                    break;
                case TCOMClient::ckGetObject:
                case TCOMClient::ckFillObject: {
                    // GetObject runs the lookup (16) into the response, then fills the standalone object
                    // (32).
                    Ptr<trelmo::IBOObject> object;
                    EXPECT_EQ(p->GetObject(QStringLiteral("Material"), kSteel20Id, 0, object),
                              automation::hr::Ok);
                    p->GetResponse(response);
                    // One GetObject call meets two gates, so the expected outcome is worked out
                    // for each bit. In state 0 with mask 16 the response holds the found object
                    // while the returned object has no Name; with mask 32 it is the other way
                    // round.
                    const bool lookupPasses = state.code == 0 && (mask & TCOMClient::ckGetObject);
                    const bool fillPasses = state.code == 0 && (mask & TCOMClient::ckFillObject);
                    EXPECT_EQ(response->count() > 0, lookupPasses);
                    ASSERT_TRUE(object);
                    EXPECT_EQ(object->attributes()->exists(QStringLiteral("Name")), fillPasses);
                    if (kind == TCOMClient::ckFillObject && !fillPasses) {
                        EXPECT_EQ(ErrorOf(response), refusal);
                    }
                    // A refused fill writes its error after the lookup, so the lookup's own
                    // refusal can be told apart only when the fill passes, which among these masks
                    // is state 0 with mask 32.
                    if (kind == TCOMClient::ckGetObject && !lookupPasses && fillPasses) {
                        EXPECT_EQ(ErrorOf(response), refusal);
                    }
                    // Skips the common check below, which expects one outcome per call: with mask
                    // 16 the lookup passes, yet the response carries the fill's refusal.
                    continue;
                }
                }
                if (passes)
                    EXPECT_EQ(ErrorOf(response).first, 0);
                else
                    EXPECT_EQ(ErrorOf(response), refusal);
            }
            app->StateCode = 0;
        }
    }
}

// The text must match the registered key character for character; a near miss leaves the mask at
// 0.
TEST_F(ComClientTest, UnlockingWithTheRegisteredKeyOnlyAndNothingTraced) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    TCOMClient* c = Of(p);
    QString wrong = key;
    // Changes the second character to a 0 or, where it is one already, to a 1, so the text differs
    // from the key and keeps its length.
    wrong[1] = wrong[1] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // The case variant is chosen so that it differs whichever case the key is written in. The
    // others are cut or lengthened.
    for (const QString& text : {wrong, key.toLower() == key ? key.toUpper() : key.toLower(), key.left(37),
                                key + QLatin1Char(' '), QString()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(c->SetAccessMask(text, 8));
        EXPECT_EQ(c->AccessMask(), 0);
    }
    // A wrong key through Select is an ordinary selection, refused by the gate.
    QString location = wrong;
    bool result = true;
    EXPECT_EQ(p->Select(false, location, 8, result), automation::hr::Ok);
    // The 8 counts as a mask only beside the right key, so the connection stays locked.
    EXPECT_EQ(c->AccessMask(), 0);
    Ptr<IBOResponse> response;
    p->GetResponse(response);
    EXPECT_EQ(ErrorOf(response).first, comerr::CallNotPermitted);

    Unlock(p, 8);
    EXPECT_EQ(ErrorOf(Run(p, QStringLiteral("FileVersion"))).first, 0);
    const QString trace = app->Tracer()->GetText();
    // Searches for eight characters from inside the key without regard to case, so a traced key is
    // found even if its end is cut or its case changed.
    EXPECT_FALSE(trace.contains(key.mid(1, 8), Qt::CaseInsensitive)) << "the key is never traced";
    EXPECT_FALSE(trace.contains(wrong.mid(1, 8), Qt::CaseInsensitive));

    // Without a registered key nothing unlocks.
    ASSERT_TRUE(RemoveAutomationAccessKey());
    EXPECT_FALSE(c->SetAccessMask(key, 63));
    // Removing the key stops further unlocking but takes nothing back: a connection already
    // unlocked keeps its mask.
    EXPECT_EQ(c->AccessMask(), 8);
    EXPECT_TRUE(EnsureAutomationAccessKey());
    EXPECT_NE(ReadAutomationAccessKey(), key) << "a new key after unregistering";
}

TEST_F(ComClientTest, AConnectionWithoutCatalogueAnswersItsGatedCallsWithAnError) {
    app->SetComStarted(true);
    const Ptr<ITrelmoProvider> p = Connect();
    EXPECT_EQ(Of(p)->Session(), nullptr);
    // All kinds are allowed, so the failures below come from the missing catalogue and not from
    // the mask.
    Unlock(p, 63);
    const QString expected = QStringLiteral("Каталог не открыт");
    // The call itself fails here, where a gate refusal would return hr::Ok with an error in the
    // response.
    Run(p, QStringLiteral("FileVersion"), {}, automation::hr::Fail);
    EXPECT_TRUE(automation::takeErrorInfo().message.startsWith(expected));
    QString location;
    bool result = true;
    EXPECT_EQ(p->Select(true, location, 0, result), automation::hr::Fail);
    EXPECT_FALSE(result);
    Ptr<trelmo::IBOObject> object;
    EXPECT_EQ(p->GetObject(QStringLiteral("Material"), kSteel20Id, 0, object), automation::hr::Fail);
    // No object at all, unlike a call the gate refuses, which still returns a bare one.
    EXPECT_FALSE(object);
    // Ungated calls still answer.
    QString cls, id;
    // The class is the text before the colon; with no catalogue open, M1 cannot be looked up.
    EXPECT_EQ(p->GetObjectInfo(QStringLiteral("Material:M1"), cls, id), automation::hr::Ok);
    EXPECT_EQ(cls, "Material");
}

// A message box of the catalogue's opening, with what a client does while it is on screen.
class TDialogsWithClient : public TTestDialogService {
public:
    int ExecuteDialog(const TDialogRec& rec) override {
        // The hook is emptied before it runs, so a message box raised from inside it, or a later
        // one, does not run it again.
        if (whileShown)
            std::exchange(whileShown, {})();
        return TTestDialogService::ExecuteDialog(rec);
    }
    std::function<void()> whileShown;
};

// The client asks before the opening, during its error message and after it, and gets code 1 each
// time. Its connections are unlocked for requests, so the state alone refuses. This differs from a
// program with no object space at all, where the call itself fails.
TEST_F(ComClientTest, RequestsAreRefusedWithTheStartUpsStateUntilTheCatalogueIsOpen) {
    if (!TdmAdmin::Instance())
        TdmAdmin::Create().Login();
    app->SetComStarted(true);
    // As the program's start: the space is the application's before it connects.
    auto made = std::make_unique<TObjectSpace>();
    // The database lies in a folder that does not exist, so the opening is bound to fail.
    made->SetConnectionStringSource(
        [] { return QStringLiteral("Provider=SQLite;Data Source=/nonexistent/vd/x.db"); });
    TObjectSpace* opening = made.get();
    app->SetObjectSpace(std::move(made));
    const std::vector<std::pair<QString, QString>> properties{
        {"ClassID", "Material"}, {"ObjectID", kSteel20Id}, {"Action", "get"}};
    const auto ask = [&](const Ptr<ITrelmoProvider>& p) {
        return ErrorOf(Run(p, QStringLiteral("Properties"), QList(properties.begin(), properties.end())));
    };
    const std::pair<int, QString> connectionError{1, QStringLiteral("Ошибка соединения с базой данных.")};

    const Ptr<ITrelmoProvider> early = Connect();
    Unlock(early, TCOMClient::ckRequest);
    EXPECT_EQ(ask(early), connectionError) << "before the catalogue is opened";
    std::pair<int, QString> duringMessage;
    {
        TDialogsWithClient dialogs;
        // Runs inside ConnectDatabase, when its message is shown: a second client connects and
        // asks while the opening is still on the stack.
        dialogs.whileShown = [&] {
            const Ptr<ITrelmoProvider> p = Connect();
            Unlock(p, TCOMClient::ckRequest);
            duringMessage = ask(p);
        };
        EXPECT_FALSE(opening->ConnectDatabase());
        EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    }
    EXPECT_EQ(duringMessage, connectionError) << "while the failure's message is on screen";
    EXPECT_EQ(ask(early), connectionError) << "after the failure";
}

// The Firebird server restarts while the program is idle: the next request of a client opens the
// connection again and reads the existing object. While the server is away, requests answer the
// connection failure, never "not found" (a CAD client told so may make the object again).
TEST_F(ComClientTest, AServerRestartedWhileIdleIsReconnectedByTheNextRequest) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    // Declared before the server, so that it is destroyed after it and the database files stay
    // while the server runs.
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    OpenCatalogue(testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("restart")));
    ASSERT_TRUE(space->IsOpen());
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, TCOMClient::ckRequest);
    const auto read = [&] {
        return Run(p, QStringLiteral("Properties"),
                   {{"ClassID", "Material"}, {"ObjectID", kSteel20Id}, {"Action", "get"}});
    };
    const Ptr<IBOResponse> before = read();
    ASSERT_EQ(ErrorOf(before).first, 0) << before->xml().toStdString();
    // Copied as text, because the later requests refill the same response object; comparing with
    // before itself would compare the new answer with itself.
    const QString answer = before->xml();

    const std::pair<int, QString> connectionError{1, QStringLiteral("Ошибка соединения с базой данных.")};
    server.kill();
    // Two rounds, so that the failure is answered again while the server is away and not just by
    // the request that notices the loss.
    for (const char* label : {"the first request", "the next one"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(ErrorOf(read()), connectionError);
        // A writing request too: nothing is made while the database cannot be read.
        EXPECT_EQ(
            ErrorOf(Run(p, QStringLiteral("ObjectNew"), {{"ClassID", "MaterialGroup"}, {"Name", "Новая"}})),
            connectionError);
    }
    server.start();
    const Ptr<IBOResponse> after = read();
    EXPECT_EQ(ErrorOf(after).first, 0) << after->xml().toStdString();
    EXPECT_EQ(after->xml(), answer) << "the same object as before";
    // The test makes no reconnecting call of its own, so the lost mark must have been cleared by
    // the read above.
    EXPECT_FALSE(space->ConnectionLost());
}

// The Firebird server stops answering under an open catalogue (its process stopped): a client's read
// requests, the group's members and an object's properties, are each answered within the machine's wait
// for other writers and a moment, with the connection's failure; once the server answers again the next
// request reads as before.
TEST_F(ComClientTest, ReadRequestsOnASilentServerAreAnsweredLostWithinTheWaitAndReadOnceItAnswers) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    // Long enough that a reconnection waiting for the server again would be seen.
    constexpr int kWaitMs = 6000;
    platform::RegistryKey machine(platform::RegistryRoot::LocalMachine, TUndoManager::OtherWriterSettingsKey);
    ASSERT_TRUE(machine.writeInteger(QStringLiteral("SaveLockWait"), kWaitMs));
    // Takes the setting away on every way out, also when an ASSERT leaves early, so that the long
    // wait does not reach other tests.
    const auto restore = qScopeGuard([&] { machine.deleteValue(QStringLiteral("SaveLockWait")); });
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    OpenCatalogue(testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("silent")));
    ASSERT_TRUE(space->IsOpen());
    auto* steel =
        static_cast<TMaterial*>(FindObjectByKey(space->GetSystem(), QStringLiteral("Material"), kSteel20Id));
    ASSERT_NE(steel, nullptr);
    ASSERT_NE(steel->GetPartOf(), nullptr);
    const QString group = QStringLiteral("P%1").arg(steel->GetPartOf()->id());
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, TCOMClient::ckRequest);
    const struct {
        const char* label;
        QString topic;
        QList<std::pair<QString, QString>> attributes;
    } requests[] = {
        {"GroupMembers", QStringLiteral("GroupMembers"), {{"ClassID", "MaterialGroup"}, {"ObjectID", group}}},
        {"Properties",
         QStringLiteral("Properties"),
         {{"ClassID", "Material"}, {"ObjectID", kSteel20Id}, {"Action", "get"}}},
    };
    QStringList answers;
    for (const auto& request : requests) {
        const Ptr<IBOResponse> answer = Run(p, request.topic, request.attributes);
        ASSERT_EQ(ErrorOf(answer).first, 0) << request.label << ": " << answer->xml().toStdString();
        answers << answer->xml();
    }

    const std::pair<int, QString> connectionError{1, QStringLiteral("Ошибка соединения с базой данных.")};
    {
        // The silence lasts for this block; when the object goes out of scope the server answers
        // again for the loop after it.
        testsupport::FirebirdServerStop stopped(server);
        for (const auto& request : requests) {
            SCOPED_TRACE(request.label);
            QElapsedTimer took;
            took.start();
            EXPECT_EQ(ErrorOf(Run(p, request.topic, request.attributes)), connectionError);
            // The limit is 6000 + 3000 = 9000 ms. A request that waited the full time twice would
            // need at least 12000 ms and fail.
            EXPECT_LT(took.elapsed(), kWaitMs + 3000) << "answered after " << took.elapsed() << " ms";
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(requests[i].label);
        const Ptr<IBOResponse> after = Run(p, requests[i].topic, requests[i].attributes);
        EXPECT_EQ(ErrorOf(after).first, 0) << after->xml().toStdString();
        EXPECT_EQ(after->xml(), answers[i]) << "not as before the stop";
    }
}

// Descriptions an automation client imports, inline and from a file of the import folder, read back as
// text: in the reply of "Properties" and in the description pane of the catalogue window.
TEST_F(ComClientTest, ImportedDescriptionsReadBackAsTextInTheReplyAndTheWindow) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("catalogue.db"));
    // The test works on a copy because the import adds groups, which must not stay in the demo
    // catalogue that other tests open.
    ASSERT_TRUE(QFile::copy(DemoCatalogue(), copy));
    ASSERT_NE(OpenWindow(QStringLiteral("Provider=SQLite;Data Source=") + copy), nullptr);
    const QString folder = dir.filePath(QStringLiteral("import"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The file is closed at the end of this block, so its text is written out before the
        // import reads it.
        QFile notes(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(QStringLiteral("Описание из файла").toUtf8());
    }
    // The request names notes.txt without a folder; this setting gives the folder it is read from.
    platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .writeString(kXMLImportFolderKey, kXMLImportFolderName, folder);
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, TCOMClient::ckRequest);
    const Ptr<IBOResponse> made =
        Run(p, QStringLiteral("CreateObjectByXML"),
            {{"xml",
              QStringLiteral("<objects><newobject><classname>MaterialGroup</classname><name>Импорт А</name>"
                             "<description>Описание в запросе</description></newobject>"
                             "<newobject><classname>MaterialGroup</classname><name>Импорт Б</name>"
                             "<description><file>notes.txt</file></description></newobject></objects>")}});
    // Emptied before the assertions on the reply, so a failing one cannot leave the temporary
    // folder set for other tests.
    platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .writeString(kXMLImportFolderKey, kXMLImportFolderName, QString());
    ASSERT_EQ(ErrorOf(made).first, 0) << ErrorOf(made).second.toStdString();
    ASSERT_EQ(made->objects()->count(), 2);

    // The connection answers every request in one response object: the keys are taken first.
    QList<std::pair<QString, QString>> keys;
    for (int i = 0; i < 2; ++i)
        keys.append({made->objects()->item(i)->classId(), made->objects()->item(i)->objectId()});
    const QStringList expected{QStringLiteral("Описание в запросе"), QStringLiteral("Описание из файла")};
    for (int i = 0; i < 2; ++i) {
        const Ptr<IBOResponse> read = Run(
            p, QStringLiteral("Properties"),
            {{"ClassID", keys[i].first}, {"ObjectID", keys[i].second}, {"Action", "get"}, {"Options", "0"}});
        ASSERT_EQ(read->objects()->count(), 1);
        const auto description = read->objects()->item(0)->attributes()->find(QStringLiteral("Description"));
        ASSERT_TRUE(description);
        EXPECT_EQ(description->value(), expected[i]);
    }

    // The window shows each group's description when the group is chosen in the materials tree, after
    // the user refreshed it for what the client made.
    form->Action(QStringLiteral("ActionRefreshSystem"))->trigger();
    QCoreApplication::processEvents();
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    ASSERT_NE(tree, nullptr);
    form->ShowSheet(tree->parentWidget());
    auto* pane = form->findChild<QTextEdit*>(QStringLiteral("frameAdditionalDescription"));
    ASSERT_NE(pane, nullptr);
    const QStringList names{QStringLiteral("Импорт А"), QStringLiteral("Импорт Б")};
    for (int i = 0; i < 2; ++i) {
        // Finds the row by its drawn caption instead of assuming a position; the captions are kept
        // for the failure text. The -1 remains when no row matches.
        int row = -1;
        QStringList drawn;
        for (int r = 0; r < tree->model()->rowCount(); ++r) {
            drawn << tree->model()->index(r, 0).data(Qt::DisplayRole).toString();
            if (drawn.last() == names[i])
                row = r;
        }
        ASSERT_GE(row, 0) << names[i].toStdString() << " is not drawn among "
                          << drawn.join(", ").toStdString();
        // A single index is a row at the top level of the tree. The pane is read only after the
        // events of the selection are processed.
        SelectNode(QStringLiteral("btvMaterial"), {row});
        QCoreApplication::processEvents();
        EXPECT_EQ(pane->toPlainText(), expected[i]) << names[i].toStdString();
    }
}

// ---- Selections --------------------------------------------------------------------------------------

TEST_F(ComClientTest, SelectionsModalAndNotGiveTheChosenLocation) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, TCOMClient::ckSelect | TCOMClient::ckSelectText);
    const QString chosen = QStringLiteral("Material:") + kSteel20Id;
    // The two low bits of StateFlags are expected to be 3 for a modal picker and 1 otherwise, for
    // both kinds of selection.
    struct Case {
        const char* what;
        bool modal;
        bool text; // SelectText
        bool take;
        quint8 flags;
    } cases[] = {
        {"modal, taken", true, false, true, 3},      {"not modal, taken", false, false, true, 1},
        {"modal, cancelled", true, false, false, 3}, {"text, taken", true, true, true, 3},
        {"text, cancelled", false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quint8 flags = 0;
        // Capturing by reference works because the selection below returns only after this action
        // has run.
        WhenShown(p, [&](TfrmClient* form) {
            flags = form->StateFlags & 3;
            if (c.take)
                form->TakeCommand(chosen);
            else
                form->close();
        });
        const QString start = QStringLiteral("Material:unknown");
        QString location = start, newLocation = QStringLiteral("old");
        // Starts as the opposite of what is expected, so a result left unwritten fails.
        bool result = !c.take;
        if (c.text)
            EXPECT_EQ(p->SelectText(c.modal, 0, location, newLocation, result), automation::hr::Ok);
        else
            EXPECT_EQ(p->Select(c.modal, location, 0, result), automation::hr::Ok);
        EXPECT_EQ(result, c.take);
        EXPECT_EQ(flags, c.flags);
        // The two calls differ on cancelling: SelectText empties its output, so the old text goes,
        // while Select leaves the caller's location as it was.
        if (c.text) {
            EXPECT_EQ(newLocation, c.take ? chosen : QString());
        } else {
            EXPECT_EQ(location, c.take ? chosen : start);
        }
        // An automation-started program shows no desktop window and hides the picker again.
        EXPECT_FALSE(WindowOf(p)->isVisible());
        EXPECT_EQ(app->VisibleClientCount(), 0);
    }
}

// The states of interest hold only while the first connection's picker is shown, so they are
// copied out from inside its action and tested after the selection ends.
TEST_F(ComClientTest, OneAutomationDialogAtATimeAndTheDesktopWindowMakesRoom) {
    OpenWindow(); // the desktop session and its window
    TfrmClient* desktop = form;
    ASSERT_TRUE(desktop->isVisible());
    const Ptr<ITrelmoProvider> first = Connect();
    const Ptr<ITrelmoProvider> second = Connect();
    Unlock(first, 1);
    Unlock(second, 1);

    // The desktop window gives way to the dialog and comes back after it, marked as shown again.
    bool desktopHidden = false;
    quint8 desktopFlags = 0;
    bool secondPrepared = true;
    WhenShown(first, [&](TfrmClient* picker) {
        desktopHidden = !desktop->isVisible();
        desktopFlags = desktop->StateFlags;
        // Another connection's dialog is refused while this one is shown.
        secondPrepared = Of(second)->PrepareForDialog();
        QString location;
        bool result = true;
        // Has to return at once with false: a second picker shown here would block inside the
        // first one's action.
        second->Select(true, location, 0, result);
        EXPECT_FALSE(result);
        picker->close();
    });
    QString location;
    bool result = true;
    first->Select(true, location, 0, result);
    EXPECT_TRUE(desktopHidden);
    // During the dialog sfHidden is set and sfHiddenFlag is not; after it the two have changed
    // places.
    EXPECT_TRUE(desktopFlags & TApplicationClientForm::sfHidden);
    EXPECT_FALSE(desktopFlags & TApplicationClientForm::sfHiddenFlag);
    EXPECT_FALSE(secondPrepared);
    EXPECT_TRUE(desktop->isVisible());
    EXPECT_FALSE(desktop->StateFlags & TApplicationClientForm::sfHidden);
    EXPECT_TRUE(desktop->StateFlags & TApplicationClientForm::sfHiddenFlag);
    EXPECT_TRUE(session->Active()) << "the desktop session is active again";
}

TEST_F(ComClientTest, AnUninterruptibleDesktopFormRefusesSelections) {
    OpenWindow();
    // Shown as modal but not executed, so control returns to the test while the form is up.
    TManagedForm modal;
    modal.Session = session;
    modal.setModal(true);
    modal.show();
    QCoreApplication::processEvents();
    // Makes sure the session sees the form before the selections are tried; were it missed, they
    // would open a picker with nothing queued to close it.
    ASSERT_TRUE(session->OwnsFlaggedForm());
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 3);
    QString location, chosen;
    bool result = true;
    EXPECT_EQ(p->Select(true, location, 0, result), automation::hr::Ok);
    EXPECT_FALSE(result);
    EXPECT_EQ(p->SelectText(false, 0, location, chosen, result), automation::hr::Ok);
    EXPECT_FALSE(result);
    EXPECT_TRUE(form->isVisible()) << "the desktop window stays";
    EXPECT_FALSE(WindowOf(p) && WindowOf(p)->isVisible());
    modal.close();
}

TEST_F(ComClientTest, TheCallerWindowIsKeptAndAHandleNamingNoWindowIsTracedAndIgnored) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 1);
    quintptr seen = 0;
    WhenShown(p, [&](TfrmClient* picker) {
        seen = picker->GetCallerWindow();
        picker->close();
    });
    QString location;
    bool result = true;
    // The handle 0x7ffffff1 is 2147483633 in decimal, the number looked for in the trace. The
    // selection goes on although no such window exists.
    EXPECT_EQ(p->Select(true, location, 0x7ffffff1, result), automation::hr::Ok);
    EXPECT_EQ(seen, quintptr(0x7ffffff1));
    EXPECT_EQ(Of(p)->CallerWindow(), 0x7ffffff1);
    EXPECT_TRUE(app->Tracer()->GetText().contains(QStringLiteral("SetWindowOwner(2147483633)")));

    QWidget window;
    QString reason;
    EXPECT_FALSE(SetWindowOwner(&window, quintptr(0), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(SetWindowOwner(&window, quintptr(0x7ffffff1), &reason))
        << "offscreen has no foreign windows";
    EXPECT_TRUE(reason.contains(QStringLiteral("offscreen"))) << reason.toStdString();
}

TEST_F(ComClientTest, AClientThatGoesDuringASelectionEndsItWithFalse) {
    OpenCatalogue();
    Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 1);
    // Turns null when the window is destroyed, so it can be asked after the connection is gone
    // without touching freed memory.
    QPointer<TfrmClient> picker;
    WhenShown(p, [&](TfrmClient* f) {
        picker = f;
        Of(p)->ClientGone();
    });
    QString location;
    bool result = true;
    EXPECT_EQ(p->Select(true, location, 0, result), automation::hr::Ok);
    EXPECT_FALSE(result);
    EXPECT_FALSE(picker && picker->isVisible());
    // Read while the connection exists; then the fixture's reference and the local one are both
    // dropped, so that the connection can end.
    const int id = Of(p)->ClientID();
    providers.clear();
    p = {};
    for (TCOMClient* c : TCOMClient::Connections())
        EXPECT_NE(c->ClientID(), id) << "the connection went with its last reference";
    EXPECT_TRUE(picker.isNull()) << "its session window went with it";
}

TEST_F(ComClientTest, ARaisingTopicResumesTheIdleJobsAndStillCopiesTheReply) {
    OpenCatalogue();
    app->IdleExecutor().AddJob(0, std::make_unique<TCountingJob>());
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 8);
    g_suspendedDuringTopic = -1;
    const Ptr<IBOResponse> response = Run(p, QStringLiteral("TestRaising"), {}, automation::hr::Exception);
    EXPECT_EQ(automation::takeErrorInfo().message, "topic failed");
    // 1 while the topic ran and 0 afterwards: the suspension is taken back when the topic raises
    // too.
    EXPECT_EQ(g_suspendedDuringTopic, 1);
    EXPECT_EQ(app->IdleExecutor().GetJob(0)->SuspendCount, 0);
    const Ptr<trelmo::IBOAttribute> written = response->attributes()->find(QStringLiteral("written"));
    ASSERT_TRUE(written) << "the reply the topic wrote before it raised reaches the caller";
    EXPECT_EQ(written->value(), "before");
    EXPECT_EQ(app->VisibleClientCount(), 0);
}

// ---- The provider -------------------------------------------------------------------------------------

TEST_F(ComClientTest, GetObjectSplitsPrefixAndSuffixAndFillsAStandaloneObject) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, TCOMClient::ckGetObject | TCOMClient::ckFillObject);
    // A location frames the prefix with two characters of code 3 before the key and the suffix
    // with two of code 4 after it, and a tail behind a code 1 is dropped. In the second case the
    // key comes out between the prefix Лист and the suffix ГОСТ, each with its blank kept.
    const QChar c1(1), c3(3), c4(4);
    struct Case {
        const char* what;
        QString location;
        QString prefix, suffix;
    } cases[] = {
        {"one-letter prefix, no suffix", c3 + QStringLiteral("A") + c3 + kSteel20Id, QStringLiteral("A"), {}},
        {"prefix and suffix",
         c3 + QStringLiteral("Лист ") + c3 + kSteel20Id + c4 + QStringLiteral(" ГОСТ") + c4,
         QStringLiteral("Лист "), QStringLiteral(" ГОСТ")},
        {"tail after code 1", kSteel20Id + c1 + QStringLiteral("хвост"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool ex : {false, true}) {
            Ptr<trelmo::IBOObject> object;
            if (ex)
                ASSERT_EQ(p->GetObjectEx(QStringLiteral("Material"), c.location, 0, object),
                          automation::hr::Ok);
            else
                ASSERT_EQ(p->GetObject(QStringLiteral("Material"), c.location, 0, object),
                          automation::hr::Ok);
            ASSERT_TRUE(object);
            // GetObject fills the returned object and one in the response, and both must carry the
            // prefix and suffix; GetObjectEx is checked on its returned object alone.
            std::vector<Ptr<trelmo::IBOObject>> written{object};
            if (!ex) {
                Ptr<IBOResponse> response;
                p->GetResponse(response);
                ASSERT_EQ(response->count(), 1);
                written.push_back(response->object(0));
                // Filled in place: the class id carries the marked caption (UTrelmo.h).
                EXPECT_TRUE(object->classId().startsWith(QStringLiteral("Сталь 20")))
                    << object->classId().toStdString();
                EXPECT_TRUE(object->classId().endsWith(kCaptionMarker));
                EXPECT_EQ(object->objectId(), kSteel20Id);
                EXPECT_EQ(object->attributes()->find(QStringLiteral("Name"))->value(), "Сталь 20");
            }
            for (const auto& o : written) {
                const auto prefix = o->attributes()->find(QStringLiteral("_Prefix"));
                const auto suffix = o->attributes()->find(QStringLiteral("_Suffix"));
                EXPECT_EQ(prefix ? prefix->value() : QString(), c.prefix);
                // A part the location does not have leaves no attribute at all, not an empty one.
                EXPECT_EQ(bool(prefix), !c.prefix.isEmpty());
                EXPECT_EQ(suffix ? suffix->value() : QString(), c.suffix);
                EXPECT_EQ(bool(suffix), !c.suffix.isEmpty());
            }
        }
    }
    // An unknown key: the lookup writes nothing, the standalone object stays bare.
    Ptr<trelmo::IBOObject> object;
    EXPECT_EQ(p->GetObject(QStringLiteral("Material"), QStringLiteral("V0"), 0, object), automation::hr::Ok);
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->attributes()->exists(QStringLiteral("Name")));
    // GetObjectEx answers an unknown class with no object, although the variable held one before,
    // where GetObject gave a bare object for an unknown key.
    EXPECT_EQ(p->GetObjectEx(QStringLiteral("Nothing"), kSteel20Id, 0, object), automation::hr::Ok);
    EXPECT_FALSE(object);
    // A location over the cap is refused before anything reads it.
    EXPECT_EQ(p->GetObject(QStringLiteral("Material"), QString(kMaxLocationTextLength + 1, QLatin1Char('x')),
                           0, object),
              automation::hr::InvalidArgument);
    EXPECT_FALSE(object);
}

// A write the database turns down (a full disk, writes refused) fails the client's call, and what the
// client reads of it is the program's words, as the user reads them, never the database driver's; and
// nothing of the request is in the file.
TEST_F(ComClientTest, AWriteTheDatabaseRefusesFailsTheCallInTheProgramsWords) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 8);
    const QString name = QString::fromUtf8("Группа клиента");
    // Looks in the object system in memory; the SQL query at the end looks in the table. The group
    // must be in neither.
    const auto stored = [&] {
        for (TMaterialGroup* group : extentOf<TMaterialGroup>(*space->GetSystem()))
            if (group->GetName() == name)
                return true;
        return false;
    };
    // The connection's tables refuse writes from here until clear, which has to come before the
    // save below or that save would be refused as well.
    osys::persist::faults::refuseTables(space->Connection().tables());
    (void)automation::takeErrorInfo();
    const Ptr<IBOResponse> answered =
        Run(p, QStringLiteral("ObjectNew"),
            {{"ClassID", "MaterialGroup"}, {"ShowDialog", "0"}, {"Client", "0"}, {"Name", name}},
            automation::hr::Exception);
    osys::persist::faults::clear();
    const QString told = automation::takeErrorInfo().message;
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("Изменения не сохранены")))
        << told.toStdString() << " " << answered->xml().toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("disk is full"))) << told.toStdString();
    // Taken back, and not written by the next save either.
    EXPECT_FALSE(stored());
    // With the fault lifted, a group still pending would be written now, so the count of 0 covers
    // a late write too.
    space->SystemPersistence()->save();
    QSqlQuery rows(space->Connection());
    rows.prepare(QStringLiteral("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME = ?"));
    rows.addBindValue(name);
    ASSERT_TRUE(rows.exec() && rows.next()) << rows.lastError().text().toStdString();
    EXPECT_EQ(rows.value(0).toInt(), 0);
}

TEST_F(ComClientTest, PropertiesAreEmptyAndExecuteCallTakesTheErrorOut) {
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 8);
    for (const bool ex : {false, true}) {
        Ptr<trelmo::IBOObjectCollection> objects;
        EXPECT_EQ(ex ? p->GetPropertiesEx(QStringLiteral("Material"), kSteel20Id, objects)
                     : p->GetProperties(QStringLiteral("Material"), kSteel20Id, objects),
                  automation::hr::Ok);
        ASSERT_TRUE(objects);
        EXPECT_EQ(objects->count(), 0);
    }

    Ptr<trelmo::IBOCall> call;
    ASSERT_EQ(p->NewCall(call), automation::hr::Ok);
    // Here the request and response are reached through the call object, and ExecuteCall takes it
    // whole in place of the separate steps of Run.
    call->request()->setTopic(QStringLiteral("AvClasses"));
    call->request()->attributes()->add(QStringLiteral("Action"), QStringLiteral("list"));
    qint32 code = -1;
    QString message;
    ASSERT_EQ(p->ExecuteCall(call.get(), code, message), automation::hr::Ok);
    EXPECT_EQ(code, 4);
    EXPECT_TRUE(message.contains(QStringLiteral("\"list\" - недопустимое значение атрибута \"Action\"")))
        << message.toStdString();
    // The error has moved to the two output arguments, so it no longer stands in the response.
    EXPECT_FALSE(call->response()->attributes()->exists(QStringLiteral("errorcode")));
    EXPECT_FALSE(call->response()->attributes()->exists(QStringLiteral("errormessage")));
    // The call empties the request's attributes, so the same object can be used again without the
    // old Action.
    EXPECT_EQ(call->request()->attributes()->count(), 0);

    call->request()->setTopic(QStringLiteral("FileVersion"));
    ASSERT_EQ(p->ExecuteCall(call.get(), code, message), automation::hr::Ok);
    // Both outputs are written on success too, which replaces the 4 and the message of the first
    // call.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(call->response()->attributes()->find(QStringLiteral("Version"))->value(), ProgramFileVersion());
}

TEST_F(ComClientTest, ClientNumbersNeverComeTwiceAndNamesReset) {
    OpenCatalogue();
    Ptr<ITrelmoProvider> first = Connect();
    qint32 firstId = 0, secondId = 0;
    first->GetClientID(firstId);
    EXPECT_EQ(Of(first)->ClientName(), "Неизвестное приложение");
    first->SetClientName(QStringLiteral("САПР"));
    EXPECT_EQ(Of(first)->ClientName(), "САПР");
    first->ResetClientName();
    EXPECT_EQ(Of(first)->ClientName(), "Неизвестное приложение");
    // The first connection is let go completely before the second is made, so a reused number
    // would show. With the first at 7 the second must be 8.
    providers.clear();
    first = {};
    const Ptr<ITrelmoProvider> second = Connect();
    second->GetClientID(secondId);
    EXPECT_EQ(secondId, firstId + 1);
}

// ---- The service requests ----------------------------------------------------------------------------

TEST_F(ComClientTest, FileVersionSplit) {
    // Pieces closed by a dot fill Major, Minor and Release from the left, and the rest goes to
    // Build with any further dots. So 4.2 gives Major 4 and Build 2, and 1.2.3.4.5 gives Build
    // 4.5.
    struct Case {
        QString version;
        TFileVersionParts parts;
    } cases[] = {
        {QStringLiteral("4.0.12.345"), {"4", "0", "12", "345"}},
        {QStringLiteral("4.2"), {"4", "", "", "2"}},
        {QStringLiteral("?"), {"", "", "", "?"}},
        {QStringLiteral("1.2.3.4.5"), {"1", "2", "3", "4.5"}},
        {QString(), {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        const TFileVersionParts parts = SplitFileVersion(c.version);
        EXPECT_EQ(parts.Major, c.parts.Major);
        EXPECT_EQ(parts.Minor, c.parts.Minor);
        EXPECT_EQ(parts.Release, c.parts.Release);
        EXPECT_EQ(parts.Build, c.parts.Build);
    }
}

TEST_F(ComClientTest, ServiceRequests) {
    // The password in this connection string is the one searched for in the taskinfo reply below,
    // which still has to name the database.
    OpenCatalogue(QStringLiteral("Provider=SQLite;Data Source=%1;User ID=sysdba;Password=geheim42")
                      .arg(DemoCatalogue()));
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 8);
    // Gives name=value lines in response order, so the comparisons below check the order too.
    const auto names = [](const Ptr<IBOResponse>& r) {
        QStringList out;
        for (int i = 0; i < r->attributes()->count(); ++i)
            out << r->attributes()->item(i)->name() + QLatin1Char('=') + r->attributes()->item(i)->value();
        return out;
    };

    const QStringList version = names(Run(p, QStringLiteral("FileVersion")));
    const TFileVersionParts parts = SplitFileVersion(ProgramFileVersion());
    EXPECT_EQ(version,
              (QStringList{"Version=" + ProgramFileVersion(), "Major=" + parts.Major, "Minor=" + parts.Minor,
                           "Release=" + parts.Release, "Build=" + parts.Build}));

    const Ptr<IBOResponse> task = Run(p, QStringLiteral("taskinfo"));
    const QStringList info = names(task);
    // Twelve are the 5 of the FileVersion request, in the same order, followed by 7 of its own.
    ASSERT_EQ(info.size(), 12) << info.join('\n').toStdString();
    EXPECT_EQ(info.mid(0, 5), version);
    QStringList order;
    // Only the part before the first equals sign is kept, since the connection string has equals
    // signs of its own.
    for (const QString& line : info.mid(5))
        order << line.section('=', 0, 0);
    EXPECT_EQ(order, (QStringList{"TaskVersion", "ExeFileName", "Version.Num", "Version.SubNum",
                                  "Application.Title", "ConnectionType", "ADOConnectionString"}));
    EXPECT_EQ(info[5], "TaskVersion=4.0");
    EXPECT_EQ(info[7], "Version.Num=30");
    EXPECT_EQ(info[10], "ConnectionType=ADO");
    const QString connection = task->attributes()->find(QStringLiteral("ADOConnectionString"))->value();
    EXPECT_TRUE(connection.contains(DemoCatalogue())) << connection.toStdString();
    EXPECT_FALSE(task->xml().contains(QStringLiteral("geheim42"))) << "no password in the reply";

    TAPIElements* kinds = Of(p)->APIElements();
    ASSERT_NE(kinds, nullptr);
    struct Case {
        const char* what;
        QList<std::pair<QString, QString>> attributes;
        int error;
        QStringList reply;
    } cases[] = {
        {"set two kinds",
         {{"Action", "SET"}, {"Material", ""}, {"sortament", ""}, {"NoSuchKind", ""}},
         0,
         {}},
        {"get them", {{"Action", "get"}}, 0, {"Material=Материал", "Sortament=Сортамент"}},
        {"set none", {{"Action", "set"}}, 0, {}},
        {"get nothing", {{"Action", "Get"}}, 0, {}},
        {"list is no action", {{"Action", "list"}}, 4, {}},
        {"no action", {}, 3, {}},
    };
    // The cases run in order on one connection and build on each other: a get reads what the set
    // before it left. The set ignores the case of a kind's name and skips an unknown one; a set
    // without kinds clears the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ptr<IBOResponse> r = Run(p, QStringLiteral("AvClasses"), c.attributes);
        EXPECT_EQ(ErrorOf(r).first, c.error);
        if (c.error == 0) {
            EXPECT_EQ(names(r), c.reply);
        }
    }
    EXPECT_EQ(kinds->CountWithFlags(TAPIClass::afAvailable), 0);
    EXPECT_TRUE(kinds->IsAvailable(QStringLiteral("Material"))) << "no kind restricted: every kind available";
    const QStringList all = names(Run(p, QStringLiteral("AvClasses"), {{"Action", "all"}}));
    EXPECT_EQ(all.size(), kinds->CountWithFlags(TAPIClass::afVisible));
    EXPECT_EQ(all.size(), 25);
    EXPECT_TRUE(all.contains("CoatingEx=Экземпляры покрытий")) << all.join('\n').toStdString();
    // Another connection's kinds are its own.
    const Ptr<ITrelmoProvider> other = Connect();
    // A connection that has restricted nothing has all 25 kinds marked, while the first one, after
    // clearing, has none marked and still counts Material as available.
    EXPECT_EQ(Of(other)->APIElements()->CountWithFlags(TAPIClass::afAvailable), 25);
}

// The requests on catalogue objects through the connection itself: they work in its session on the
// catalogue, the caller's window is the connection's, and the program's own dialogs, pickers and
// delete flows of the services table answer them.
TEST_F(ComClientTest, RequestsOnCatalogueObjectsRunInTheConnectionsSession) {
    // The delete flows and the unit picker as the program's main block registers them.
    RegisterDeleteChecks();
    RegisterPropDefWizard();
    OpenCatalogue();
    const Ptr<ITrelmoProvider> p = Connect();
    Unlock(p, 8);
    const auto errorOf = [](const Ptr<IBOResponse>& r) { return ErrorOf(r).first; };

    // A new group, not written before its edit dialog accepts it, which gets the caller's window as owner.
    const TEditorOpener wizard = RegisteredEditor(TEditorKind::GroupWizard);
    std::vector<quintptr> owners;
    // Takes the place of the group dialog: it notes the owner window, expects the group to be
    // still new and accepts by returning it.
    RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        owners.push_back(params.Settings.OwnerWindow);
        EXPECT_TRUE(object->isNew());
        return object;
    });
    const Ptr<IBOResponse> made = Run(p, QStringLiteral("ObjectNew"),
                                      {{"ClassID", "MaterialGroup"},
                                       {"ShowDialog", "1"},
                                       {"Client", "4242"},
                                       {"Name", QString::fromUtf8("Композиты")}});
    // Put back before the next assertion, since the replacement refers to owners, a local of this
    // test.
    RegisterEditor(TEditorKind::GroupWizard, wizard);
    ASSERT_EQ(errorOf(made), 0) << made->xml().toStdString();
    EXPECT_EQ(owners, std::vector<quintptr>{4242});
    EXPECT_EQ(Of(p)->CallerWindow(), 4242);
    const QString id = made->attributes()->find(QStringLiteral("ObjectID"))->value();
    osys::Object* group = FindObjectByKey(space->GetSystem(), QStringLiteral("MaterialGroup"), id);
    ASSERT_NE(group, nullptr);
    // Neither new nor dirty means the request stored the group once the dialog had accepted it.
    EXPECT_FALSE(group->isNew() || group->isDirty());

    // The program's group delete flow takes it away again.
    EXPECT_EQ(
        errorOf(Run(p, QStringLiteral("ObjectDelete"), {{"ClassID", "MaterialGroup"}, {"ObjectID", id}})), 0);
    EXPECT_EQ(FindObjectByKey(space->GetSystem(), QStringLiteral("MaterialGroup"), id), nullptr);

    // The program's unit picker starts on the given unit and answers the user's choice.
    bool ran = false;
    QString started;
    // Queued before the request, because Run does not return while the picker is open.
    WhenModal(
        [&](QDialog* dialog) {
            auto* picker = qobject_cast<TfrmMeasurementSelect*>(dialog);
            ASSERT_NE(picker, nullptr);
            started = picker->FocusedUnit() ? picker->FocusedUnit()->GetId() : QString();
            TMeasurementManager* units = space->GetCurrentConfig()->GetMeasurementManager();
            ASSERT_TRUE(picker->Locate(units->GetMeasurementUnitByID(QStringLiteral("KG"))));
            picker->ActionSelect->trigger();
        },
        &ran);
    const Ptr<IBOResponse> chosen =
        Run(p, QStringLiteral("MeasurementUnitSelect"), {{"Client", "77"}, {"MUnitID", "MM"}});
    // Without this check a picker that did not come would leave the assertions in the action
    // silently unrun.
    EXPECT_TRUE(ran);
    EXPECT_EQ(started, QStringLiteral("MM"));
    ASSERT_EQ(errorOf(chosen), 0) << chosen->xml().toStdString();
    EXPECT_EQ(chosen->attributes()->find(QStringLiteral("MUnitID"))->value(), QStringLiteral("KG"));
    // The connection now has the window named by this request in place of the 4242 from the first
    // one.
    EXPECT_EQ(Of(p)->CallerWindow(), 77);

    // A value set and saved in the session the desktop sees.
    const Ptr<IBOResponse> set = Run(p, QStringLiteral("SetProperty"),
                                     {{"ClassID", "Material"},
                                      {"ObjectID", kSteel20Id},
                                      {"PropID", "V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76"},
                                      {"ValueType", "1"},
                                      {"Value", "0.75"}});
    ASSERT_EQ(errorOf(set), 0) << set->xml().toStdString();
    auto* steel =
        static_cast<TMaterial*>(FindObjectByKey(space->GetSystem(), QStringLiteral("Material"), kSteel20Id));
    TPropValue* mass = steel->GetOwnPropValueWithContext(
        static_cast<TPropDef*>(FindObjectByKey(space->GetSystem(), QStringLiteral("PropDef"),
                                               QStringLiteral("V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76"))),
        nullptr);
    ASSERT_NE(mass, nullptr);
    EXPECT_DOUBLE_EQ(mass->GetBu_Origin(), 0.75);
    // The text 0.75 has become a number, and with no dirty mark left the value was saved and not
    // merely set.
    EXPECT_FALSE(mass->isDirty());
}

} // namespace
