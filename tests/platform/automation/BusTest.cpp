#include "platform/automation/BusClient.h"
#include "platform/automation/BusProtocol.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/automation/TestProvider.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace automation;
using namespace trelmo;
namespace pid = dispid::provider;

namespace {

// A test server process of its own per test, under a bus name no other test run uses.
class Bus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        static int serial = 0;
        service_ = QStringLiteral("org.vornik.AutomationTest.p%1s%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++serial);
        startServer();
        QString error;
        ASSERT_TRUE(registerLocalServer(fixtures::busProviderClass, fixtures::busProviderProgId,
                                        QStringLiteral("Поставщик на шине"), service_,
                                        {VD_TEST_BUS_SERVER, service_}, &error))
            << error.toStdString();
    }
    void TearDown() override {
        unregisterClass(fixtures::busProviderClass, fixtures::busProviderProgId);
        server_.kill();
        server_.waitForFinished();
    }

    void startServer() {
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(VD_TEST_BUS_SERVER, {service_});
        ASSERT_TRUE(server_.waitForReadyRead(10000)) << server_.readAllStandardError().toStdString();
        ASSERT_EQ(server_.readLine().trimmed(), "ready");
    }

    // How many objects the server keeps for its clients.
    int serverObjects() const {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            service_, "/automation", "org.vornik.Automation.Factory", "ObjectCount"));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : -1;
    }

    static Dispatch provider() { return Dispatch(createObject(fixtures::busProviderProgId)); }

    static Ptr<IBOResponse> execute(const Dispatch& p, const QString& topic,
                                    const QList<QPair<QString, QString>>& attrs = {}) {
        const Ptr<IBORequest> request = p.callObject(pid::GetRequest).as<IBORequest>();
        request->setTopic(topic);
        for (const auto& [name, value] : attrs)
            request->attributes()->add(name, value);
        p.call(pid::Execute);
        return p.callObject(pid::GetResponse).as<IBOResponse>();
    }

    QString service_;
    QProcess server_;
};

TEST_F(Bus, TwoProvidersOfOneClientAreTwoObjects) {
    {
        const Dispatch first = provider();
        const Dispatch second = provider();
        EXPECT_EQ(first.call(pid::GetClientID).toInt(), 1);
        EXPECT_EQ(second.call("GetClientID").toInt(), 2);
        EXPECT_EQ(serverObjects(), 2);
        EXPECT_EQ(first.call(pid::GetSourceID).toString(), "AutomationTest");

        // each has its own request and response
        execute(first, "Echo", {{"who", "first"}});
        const Ptr<IBOResponse> r2 = execute(second, "Error");
        EXPECT_EQ(first.callObject(pid::GetResponse).as<IBOResponse>()->attributes()->find("who")->value(),
                  "first");
        EXPECT_FALSE(r2->attributes()->exists("who"));
    }
    EXPECT_EQ(serverObjects(), 0); // released with the proxies
    EXPECT_EQ(provider().call(pid::GetClientID).toInt(), 3);
}

// The request and response stay on the client's side and in step with the server's copies.
TEST_F(Bus, GetRequestFillExecuteGetResponse) {
    const Dispatch p = provider();
    const Ptr<IBORequest> request = p.callObject(pid::GetRequest).as<IBORequest>();
    const Ptr<IBOResponse> response = p.callObject("GetResponse").as<IBOResponse>();
    ASSERT_TRUE(request && response);
    EXPECT_TRUE(p.callObject(pid::GetRequest).ptr().sameObject(request)); // the same local object each time

    request->setTopic("Echo");
    const Ptr<IBOAttribute> a = request->attributes()->add("Материал", "Сталь 20");
    a->attributes()->add("ГОСТ", "1050-88");
    p.call(pid::Execute);

    // the response fetched before the call shows the server's answer, the request was emptied there
    EXPECT_EQ(response->attributes()->find("Материал")->attributes()->find("гост")->value(), "1050-88");
    EXPECT_EQ(response->count(), 1);
    EXPECT_EQ(response->object(0)->classId(), "Echo");
    EXPECT_EQ(request->attributes()->count(), 0);

    // a topic the server refuses: the error travels in the response
    const Ptr<IBOResponse> refused = execute(p, "NoSuchTopic");
    EXPECT_TRUE(refused.sameObject(response));
    EXPECT_EQ(response->attributes()->find("errorcode")->asInteger(), 1);
    EXPECT_EQ(response->attributes()->find("errormessage")->value(), "Неизвестный запрос: NoSuchTopic");
    EXPECT_EQ(response->count(), 0);

    // a failing execution is the call's failure, with the server's text
    request->setTopic("Fail");
    try {
        p.call(pid::Execute);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::Exception);
        EXPECT_EQ(e.message(), "Сбой по запросу");
    }
}

TEST_F(Bus, ReplyTreesDeeperThanTheBusNesting) {
    const int depth = 1500;
    const Ptr<IBOResponse> r = execute(provider(), "Deep", {{"Depth", QString::number(depth)}});
    Ptr<IBOAttribute> a = r->attributes()->item(0);
    Ptr<IBOObject> o = r->object(0);
    int attributeLevels = 1;
    int objectLevels = 1;
    while (a->attributes()->count() > 0) {
        a = a->attributes()->item(0);
        ++attributeLevels;
    }
    while (o->objects()->count() > 0) {
        o = o->objects()->item(0);
        ++objectLevels;
    }
    EXPECT_EQ(attributeLevels, depth);
    EXPECT_EQ(objectLevels, depth);
    EXPECT_EQ(a->value(), QString::number(depth));
}

TEST_F(Bus, ArgumentsByReferenceAndObjectsByValue) {
    const Dispatch p = provider();
    QVariantList select{true, "PART:[1]", 77};
    EXPECT_TRUE(p.callRef(pid::Select, select).toBool());
    EXPECT_EQ(select[1].toString(), "Selected:PART:[1]");

    QVariantList info{"Material:M42", QVariant(), QVariant()};
    p.callRef(pid::GetObjectInfo, info);
    EXPECT_EQ(info[1].toString(), "Material");
    EXPECT_EQ(info[2].toString(), "M42");

    const Ptr<IBOObject> object =
        p.call(pid::GetObject, {"Material", "M42", 5}).value<DispatchPtr>().query<IBOObject>();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->displayName(), "Объект M42");
    EXPECT_EQ(object->attributes()->find("Options")->asInteger(), 5);
    EXPECT_EQ(
        Dispatch(p.call(pid::GetProperties, {"Material", "M42"})).get(dispid::collection::Count).toInt(), 0);

    // a call object goes to the server and comes back into the same local object
    const Ptr<IBOCall> call = p.callObject(pid::NewCall).as<IBOCall>();
    ASSERT_TRUE(call);
    const Ptr<IBOResponse> callResponse = call->response();
    call->request()->setTopic("Error");
    call->request()->attributes()->add("x", "1");
    QVariantList exec{toVariant(call), QVariant(), QVariant()};
    p.callRef(pid::ExecuteCall, exec);
    EXPECT_EQ(exec[1].toInt(), 7);
    EXPECT_EQ(exec[2].toString(), "Ошибка по запросу");
    EXPECT_TRUE(Dispatch(exec[0]).ptr().sameObject(call));
    EXPECT_EQ(call->request()->attributes()->count(), 0);
    EXPECT_TRUE(call->response().sameObject(callResponse));
    EXPECT_FALSE(callResponse->attributes()->exists("errorcode"));
}

// While one client's call runs a dialog's event loop in the server, other calls are answered.
TEST_F(Bus, CallsStayReentrantDuringADialog) {
    std::atomic<bool> dialogEnded{false};
    QString closedInDialog;
    std::thread clientThread([&] {
        try {
            const Dispatch p = provider();
            closedInDialog = execute(p, "Dialog")->attributes()->find("closed")->value();
        } catch (const Error& e) {
            closedInDialog = e.message();
        }
        dialogEnded = true;
    });
    // the client thread is joined whatever happens here
    const std::unique_ptr<std::thread, void (*)(std::thread*)> joiner(&clientThread, [](std::thread* t) {
        if (t->joinable())
            t->join();
    });
    const Dispatch other = provider();
    bool closed = false;
    for (int attempt = 0; attempt < 200000 && !closed && !dialogEnded; ++attempt) {
        EXPECT_EQ(other.call(pid::GetStatus).toInt(), 0);
        closed = execute(other, "CloseDialog")->attributes()->find("closed")->asBoolean();
    }
    if (!closed)
        execute(other, "CloseDialog");
    EXPECT_TRUE(closed);
    clientThread.join();
    EXPECT_EQ(closedInDialog, "True");
}

TEST_F(Bus, ObjectsOfAClientThatLeavesAreFreed) {
    QProcess client;
    client.start(VD_AUTOMATION_REQUEST, {fixtures::busProviderProgId, "Dialog"});
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverObjects() == 1; }, 20000));
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverObjects() == 0; }, 20000));
    execute(provider(), "CloseDialog"); // let the server leave the dialog the client had opened
}

TEST_F(Bus, ServerThatIsNotThereOrGoesAway) {
    void* out = nullptr;
    ErrorInfo error;
    EXPECT_EQ(createBusObject(service_ + "x", fixtures::busProviderClass, IDispatch::iid, &out, &error),
              hr::ServerExecFailure);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(error.message.startsWith(systemMessage(hr::ServerExecFailure)));
    EXPECT_EQ(createBusObject(service_, uuid("{81B10351-D35B-4313-8E23-7BD3FF94073C}"), IDispatch::iid, &out,
                              &error),
              hr::ClassNotRegistered);

    const Dispatch p = provider();
    server_.kill();
    server_.waitForFinished();
    try {
        p.call(pid::GetStatus);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::RpcServerUnavailable);
    }
}

// Another client cannot call or release an object it did not create; a damaged call is refused.
TEST_F(Bus, ForeignAndMalformedCallsAreRefused) {
    const Dispatch mine = provider();
    ASSERT_EQ(serverObjects(), 1);
    const QString path = "/automation/o1";
    const QString iface = "org.vornik.Automation.Object";

    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vd-intruder");
    ASSERT_TRUE(intruder.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path, iface, "GetIdOfName");
    call << QStringLiteral("GetClientID");
    EXPECT_EQ(intruder.call(call).errorName(), "org.vornik.Automation.Error.AccessDenied");
    QDBusMessage release =
        QDBusMessage::createMethodCall(service_, "/automation", "org.vornik.Automation.Factory", "Release");
    release << path;
    intruder.call(release);
    QDBusConnection::disconnectFromBus("vd-intruder");
    EXPECT_EQ(serverObjects(), 1);

    QDBusMessage damaged = QDBusMessage::createMethodCall(service_, path, iface, "Invoke");
    damaged << qint32(pid::GetClientID) << QByteArray("\xff\x00not cbor");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(damaged);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QCborMap answer = QCborValue::fromCbor(reply.arguments().value(0).toByteArray()).toMap();
    EXPECT_EQ(answer.value(QStringLiteral("hr")).toInteger(), hr::InvalidArgument);
    EXPECT_EQ(mine.call(pid::GetClientID).toInt(), 1); // the server goes on
}

// The numbers of a call (the call's kind, the ids of mirrored and held members) that come as floating
// numbers far out of any integer's range, or as texts: never converted (which is undefined for such a
// number), taken as no id and the kind as a method call. Each call is answered and the server goes on.
TEST_F(Bus, NumbersOfACallThatAreNoIntegersAreNeverConverted) {
    const Dispatch mine = provider();
    const QString path = "/automation/o1";
    const QCborValue huge(1.41695e+241);
    const struct {
        const char* label;
        QCborMap call;
    } cases[] = {
        {"kind far out of range", {{QStringLiteral("kind"), huge}, {QStringLiteral("args"), QCborArray()}}},
        {"kind a text",
         {{QStringLiteral("kind"), QStringLiteral("1")}, {QStringLiteral("args"), QCborArray()}}},
        {"mirrored id far out of range",
         {{QStringLiteral("args"), QCborArray()},
          {QStringLiteral("mirror"), QCborMap{{huge, QByteArray("\xa0")}}}}},
        {"held id far out of range",
         {{QStringLiteral("args"), QCborArray()},
          {QStringLiteral("held"), QCborArray{huge, -huge.toDouble()}}}},
    };
    for (const auto& c : cases) {
        QDBusMessage invoke =
            QDBusMessage::createMethodCall(service_, path, "org.vornik.Automation.Object", "Invoke");
        invoke << qint32(pid::GetClientID) << c.call.toCborValue().toCbor();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(invoke);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.label;
        const QCborMap answer = QCborValue::fromCbor(reply.arguments().value(0).toByteArray()).toMap();
        EXPECT_EQ(answer.value(QStringLiteral("hr")).toInteger(), hr::Ok) << c.label;
        EXPECT_EQ(answer.value(QStringLiteral("result")).toInteger(), 1) << c.label;
    }
    EXPECT_EQ(mine.call(pid::GetClientID).toInt(), 1);
}

// One client cannot take the server's memory: a call larger than the cap is refused unread with a clear
// error, and a client holding the most objects gets no more until it releases one; the server goes on
// serving it.
TEST_F(Bus, ACallOrAnObjectOverTheClientsCapsIsRefused) {
    const Dispatch mine = provider();
    const QString path = "/automation/o1";
    const QString iface = "org.vornik.Automation.Object";
    struct Case {
        const char* what;
        qsizetype bytes;
        bool refused;
    } cases[] = {{"at the cap", BusServer::maxCallBytes, false},
                 {"one byte over", BusServer::maxCallBytes + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes that are no call at all: refused as damaged when read, as too large when not.
        QDBusMessage call = QDBusMessage::createMethodCall(service_, path, iface, "Invoke");
        call << qint32(pid::GetClientID) << QByteArray(c.bytes, '\xff');
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 120000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QCborMap answer = QCborValue::fromCbor(reply.arguments().value(0).toByteArray()).toMap();
        EXPECT_EQ(answer.value(QStringLiteral("hr")).toInteger(), hr::InvalidArgument);
        const QString message = answer.value(QStringLiteral("msg")).toString();
        EXPECT_EQ(message.contains(QStringLiteral("больше допустимых")), c.refused) << message.toStdString();
    }
    EXPECT_EQ(mine.call(pid::GetClientID).toInt(), 1);

    std::vector<Dispatch> held{mine};
    while (int(held.size()) < BusServer::maxObjectsPerClient)
        held.push_back(provider());
    EXPECT_EQ(serverObjects(), BusServer::maxObjectsPerClient);
    try {
        provider();
        FAIL() << "an object over the cap was made";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::number(BusServer::maxObjectsPerClient)))
            << e.message().toStdString();
    }
    EXPECT_EQ(serverObjects(), BusServer::maxObjectsPerClient);
    held.pop_back();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return serverObjects() == BusServer::maxObjectsPerClient - 1; }, 20000));
    EXPECT_NO_THROW(held.push_back(provider()));
    EXPECT_EQ(held.back().call(pid::GetStatus).toInt(), 0);
}

TEST_F(Bus, RegistrationWritesAndRemovesTheServiceFile) {
    const QString file = busServiceFilePath(service_, platform::RegistryRoot::CurrentUser);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[D-BUS Service]\n"));
    EXPECT_TRUE(text.contains("\nName=" + service_ + "\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=%1 %2\n").arg(VD_TEST_BUS_SERVER, service_)));
    const auto reg = findRegistration(fixtures::busProviderClass);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->busService, service_);

    ASSERT_TRUE(unregisterClass(fixtures::busProviderClass, fixtures::busProviderProgId));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(findRegistration(fixtures::busProviderClass));
    void* out = nullptr;
    EXPECT_EQ(createInstance(QString(fixtures::busProviderProgId), IDispatch::iid, &out),
              hr::InvalidClassString);
}

// A bus server in this process on a connection of its own; the clients are this process's other
// connections, each a client of its own to the server. Calls are sent without waiting and answered
// when the test runs the event loop.
class ServedInTurn : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        static int serial = 0;
        ++serial;
        service_ = QStringLiteral("org.vornik.AutomationTest.turns.p%1s%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(serial);
        serverConnection_ = QStringLiteral("served-in-turn-server-%1").arg(serial);
        server_ = std::make_unique<BusServer>(
            service_, QDBusConnection::connectToBus(QDBusConnection::SessionBus, serverConnection_));
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    }
    void TearDown() override {
        server_.reset();
        QDBusConnection::disconnectFromBus(serverConnection_);
        for (const QString& name : clients_)
            QDBusConnection::disconnectFromBus(name);
    }
    QDBusConnection client(const QString& name) {
        clients_.append(name);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    QDBusPendingCall objectCount(const QDBusConnection& from) const {
        return from.asyncCall(
            QDBusMessage::createMethodCall(service_, bus::factoryPath, bus::factoryInterface, "ObjectCount"));
    }
    // Runs the event loop without the pauses of QTest::qWaitFor: the server takes one call a turn.
    static bool serveUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        return done();
    }
    static int finished(const std::vector<QDBusPendingCall>& calls) {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [](const QDBusPendingCall& c) { return c.isFinished(); }));
    }

    QString service_;
    QString serverConnection_;
    QStringList clients_;
    std::unique_ptr<BusServer> server_;
};

// One client sends thousands of calls without reading the answers; another client's single call sent
// after them is answered while most of the first client's still wait.
TEST_F(ServedInTurn, AFloodingClientDelaysAnotherByOneOfItsCalls) {
    const QDBusConnection flooding = client("flooding");
    const QDBusConnection other = client("other");
    constexpr int kFlood = 5000;
    std::vector<QDBusPendingCall> flood;
    flood.reserve(kFlood);
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(objectCount(flooding));
    const QDBusPendingCall mine = objectCount(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine.isFinished(); }, 60000));
    EXPECT_FALSE(mine.isError()) << mine.error().message().toStdString();
    EXPECT_LT(finished(flood), kFlood / 10) << "the other client waited for the flood";
    EXPECT_TRUE(serveUntil([&] { return finished(flood) == kFlood; }));
    EXPECT_EQ(
        std::count_if(flood.begin(), flood.end(), [](const QDBusPendingCall& c) { return c.isError(); }), 0);
}

// While a hold lives no call is served: the calls wait, one past a client's cap is refused at once, and
// the others are answered when the hold ends.
TEST_F(ServedInTurn, CallsWaitForTheHoldAndAClientsWaitingCallsAreCapped) {
    const QDBusConnection waiting = client("waiting");
    std::vector<QDBusPendingCall> calls;
    std::optional<QDBusPendingCall> over;
    {
        const CallHold hold;
        EXPECT_TRUE(CallHold::active());
        for (int i = 0; i < BusServer::maxQueuedCallsPerClient; ++i)
            calls.push_back(objectCount(waiting));
        over.emplace(objectCount(waiting));
        ASSERT_TRUE(QTest::qWaitFor([&] { return over->isFinished(); }, 60000));
        EXPECT_TRUE(over->isError());
        EXPECT_TRUE(over->error().message().contains(QString::number(BusServer::maxQueuedCallsPerClient)))
            << over->error().message().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(finished(calls), 0) << "served during the hold";
    }
    EXPECT_FALSE(CallHold::active());
    EXPECT_TRUE(serveUntil([&] { return finished(calls) == int(calls.size()); }));
    EXPECT_FALSE(calls.front().isError()) << calls.front().error().message().toStdString();
}

// A call that opens a dialog is served in the same turn of the event loop that takes calls which
// arrived just before it off the bus; the dialog's event loop answers them, not the dialog's end.
TEST_F(ServedInTurn, ACallThatArrivedBeforeADialogOpenedIsAnsweredFromTheDialog) {
    server_->addClass(fixtures::busProviderClass, makeClassFactory(&fixtures::createTestProvider),
                      providerMirroredMembers());
    std::atomic<bool> prepared{false};
    std::atomic<bool> send{false};
    std::atomic<bool> dialogEnded{false};
    QString closedInDialog;
    std::thread dialogClient([&] {
        try {
            void* out = nullptr;
            ErrorInfo error;
            const HResult r =
                createBusObject(service_, fixtures::busProviderClass, IDispatch::iid, &out, &error);
            if (failed(r))
                throw Error(r, error.message);
            const Dispatch p(Ptr<IDispatch>::adopt(static_cast<IDispatch*>(out)));
            p.callObject(pid::GetRequest).as<IBORequest>()->setTopic("Dialog");
            prepared = true;
            while (!send)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p.call(pid::Execute);
            closedInDialog =
                p.callObject(pid::GetResponse).as<IBOResponse>()->attributes()->find("closed")->value();
        } catch (const Error& e) {
            closedInDialog = e.message();
        }
        prepared = true;
        dialogEnded = true;
    });
    const std::unique_ptr<std::thread, void (*)(std::thread*)> joiner(&dialogClient, [](std::thread* t) {
        if (t->joinable())
            t->join();
    });
    ASSERT_TRUE(serveUntil([&] { return prepared.load(); }));

    // The dialog's call waits behind a hold; when the hold ends, its turn is posted, and another
    // client's call is taken off the bus before that turn runs.
    {
        const CallHold hold;
        send = true;
        ASSERT_TRUE(serveUntil([&] { return server_->waitingCalls() == 1 || dialogEnded; }));
    }
    const QDBusPendingCall other = objectCount(client("other"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // From inside the dialog: once the other call is answered, or after a long while, close it.
    bool answeredWhileOpen = false;
    QDeadlineTimer deadline(10000);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!other.isFinished() && !deadline.hasExpired())
            return;
        watch.stop();
        answeredWhileOpen = other.isFinished();
        const Dispatch local(fixtures::createTestProvider());
        const Ptr<IBORequest> request = local.callObject(pid::GetRequest).as<IBORequest>();
        request->setTopic("CloseDialog");
        local.call(pid::Execute);
    });
    watch.start(10);
    EXPECT_TRUE(serveUntil([&] { return dialogEnded && other.isFinished(); }));
    EXPECT_TRUE(answeredWhileOpen) << "the other client's call waited for the dialog to end";
    EXPECT_FALSE(other.isError()) << other.error().message().toStdString();
    dialogClient.join();
    EXPECT_EQ(closedInDialog, "True");
}

} // namespace
