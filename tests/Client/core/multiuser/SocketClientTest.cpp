/*
 * Exercises the socket client against a local service, from connecting and pinging to losing the
 * connection and being freed. Received objects go into the client's queue; Process offers events
 * to the registered features and passes monitor objects to a handler. SetRemind starts a reminder
 * that connects, pings at a set pace and connects again after a loss, while SetActive makes or
 * ends a connection by itself. Much of the behaviour is checked by counting lines in a memory
 * tracer. Connection waits go through QTest so that the event loop runs meanwhile.
 */
#include "Client/core/multiuser/SocketClient.h"
#include "Client/base/Tracer.h"
#include "Client/core/multiuser/RDAdminServer.h"
#include "testsupport/multiuser/RemoteDataFixture.h"

#include "platform/system/Registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Accepts every event except the one whose module ID is "ignored", and counts what it was offered
// and how often it was told of a change.
class CountingFeature : public TClientFeature {
public:
    bool HandleEvent(const TExchangeObject& event) override {
        // Counted before the decision, so refused events are included.
        ++handled;
        return event.GetValue("module.id") != "ignored";
    }
    void Changed() override { ++changed; }
    int handled = 0;
    int changed = 0;
};

// Refuses every event, so its Changed must not be called even when another feature accepts some of
// the same batch.
class OtherFeature : public TClientFeature {
public:
    bool HandleEvent(const TExchangeObject&) override { return false; }
    void Changed() override { ++changed; }
    int changed = 0;
};

std::unique_ptr<TExchangeObjectList> events(std::initializer_list<const char*> moduleIds) {
    auto list = std::make_unique<TExchangeObjectList>();
    for (const char* id : moduleIds) {
        TExchangeObject* e = list->AddNew();
        e->SetCmd("event");
        e->SetValue("module.id", id);
    }
    return list;
}

int occurrences(const QString& text, const QString& what) {
    return int(text.count(what));
}

struct SocketClientTest : ::testing::Test {
    // Shared with the client and held by the fixture, so the trace can still be read after a
    // client is gone.
    std::shared_ptr<TMemoTracer> tracer = std::make_shared<TMemoTracer>(true);
    RemoteDataFixture service;
    std::unique_ptr<TqorSocketClient> client;

    void SetUp() override {
        client = std::make_unique<TqorSocketClient>(tracer);
        client->SetPort(service.port());
        client->SetHost("127.0.0.1");
        // Short pauses let several ping and retry cycles pass within the waits of the tests. SetUp
        // does not connect; each test does that in its own way.
        client->PingPause = 20;
        client->RetryPause = 20;
    }
    QString trace() const { return tracer->GetText(); }
};

TEST_F(SocketClientTest, QueueOffersEventsToFeaturesOnce) {
    auto* feature = client->Features.EnsureFeature<CountingFeature>();
    auto* other = client->Features.EnsureFeature<OtherFeature>();
    // Asking again for the same type returns the existing feature, so its counters carry on.
    EXPECT_EQ(client->Features.EnsureFeature<CountingFeature>(), feature);

    client->Queue.Push(*events({"1", "2", "ignored"}));
    client->Queue.Process();
    EXPECT_EQ(feature->handled, 3);
    // Three events were offered and two accepted, yet Changed comes once for the whole batch.
    EXPECT_EQ(feature->changed, 1);
    EXPECT_EQ(other->changed, 0);
    EXPECT_EQ(client->Queue.Count(), 0);

    // Nothing but monitor objects: the queue empties and no feature hears of it.
    TExchangeObjectList noEvents;
    noEvents.AddNew()->SetCmd("monitor.connection");
    client->Queue.Push(noEvents);
    client->Queue.Process();
    EXPECT_EQ(feature->handled, 3);
    EXPECT_EQ(client->Queue.Count(), 0);
    // Processing is traced once for each of the two Process calls, also for the batch that held no
    // events.
    EXPECT_EQ(occurrences(trace(), "Queue.Process START"), 2);
}

TEST_F(SocketClientTest, MonitorHandlerOnlyForANewHash) {
    int calls = 0;
    int selected = 0;
    client->Queue.MonitorHandler = [&](TCustomSocketClient&, TExchangeObjectList& list) {
        ++calls;
        // Of the three objects pushed, two reach the handler: the hash and the lock. The event is
        // not a monitor object.
        selected = list.Count();
    };
    auto push = [&](const char* hash) {
        TExchangeObjectList list;
        TExchangeObject* h = list.AddNew();
        h->SetCmd("monitor.hash");
        h->SetValue("hash", hash);
        list.AddNew()->SetCmd("monitor.lock");
        list.AddNew()->SetCmd("event");
        client->Queue.Push(list);
        client->Queue.Process();
    };
    push("h1");
    // The same hash again means an unchanged state, so the handler is skipped; pushing h1, h1, h2
    // gives two calls.
    push("h1");
    push("h2");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(selected, 2);
}

TEST_F(SocketClientTest, PingsAtThePaceWithTheSenderText) {
    auto* feature = client->Features.EnsureFeature<CountingFeature>();
    // The scripted reply carries one event, so the feature should see exactly one change however
    // many pings follow.
    service.scriptPingReply(
        {"<BeginList>", "cmd=event", "module.id=7", "<EndObject>", "<EmptyList>", "<EndList>"});
    client->SetRemind(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.pingCount() >= 3 && feature->changed == 1; }, 5000));
    EXPECT_TRUE(client->IsConnected());
    // All the pings share one connection instead of opening a new one each time.
    EXPECT_EQ(service.connectionsAccepted(), 1);
    EXPECT_EQ(occurrences(trace(), "Active ON"), 1);

    const QStringList ping = service.messages().first();
    ASSERT_EQ(ping.size(), 6);
    EXPECT_EQ(ping.mid(0, 3), (QStringList{"cmd=ping", "pingTimeOut=30000", "options=0"}));
    // The sender text varies with the environment, so only its shape is checked.
    EXPECT_TRUE(QRegularExpression(R"(^sender=.+\.Vodudorud \[.+\]$)").match(ping[3]).hasMatch())
        << ping[3].toStdString();
    EXPECT_EQ(ping.mid(4), (QStringList{"<EndObject>", "<EmptyList>"}));
    client->SetRemind(false);
}

TEST_F(SocketClientTest, LostServiceIsTracedOncePerLossAndSwitchesTheClientOff) {
    client->SetRemind(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.pingCount() >= 1; }, 5000));
    service.dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains("LOSTSERVER"); }, 5000));
    // Framed by "*" lines as long as the block's longest line.
    const QStringList lines = trace().split('\n');
    const int at = int(lines.indexOf(QRegularExpression(R"(^\[.+\] LOSTSERVER$)")));
    // The line above is read next, so the match must not be the first line.
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines[at - 1], QString(lines[at].size(), '*'));
    EXPECT_EQ(lines[at + 1], QString(lines[at].size(), '*'));

    // The reminder connects again; further cycles trace no second loss.
    const int pingsBefore = service.pingCount();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service.connectionsAccepted() == 2 && service.pingCount() >= pingsBefore + 3; }, 5000));
    EXPECT_EQ(occurrences(trace(), "LOSTSERVER"), 1);
    // A new loss after a successful reconnect is traced again: the limit is one per loss, not one
    // per client.
    service.dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return occurrences(trace(), "LOSTSERVER") == 2; }, 5000));
    client->SetRemind(false);
}

// A reminder switched off is freed by a deferred delete; the client may be gone by then (the program
// frees its client at exit, a test at the end of the case). Under the sanitizers a reminder that
// still reached into its client showed here as a use after free.
TEST_F(SocketClientTest, SwitchedOffReminderOutlivesItsClient) {
    client->SetRemind(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.pingCount() >= 1; }, 5000));
    client->SetRemind(false);
    // The client lets go of the reminder at once, although the object itself still waits for its
    // deferred delete.
    EXPECT_EQ(client->Reminder(), nullptr);
    client.reset();
    // Runs the pending deletes now, after the client is gone; without this call the order under
    // test would not be reached in this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A client freed with its reminder running takes the reminder with it.
    client = std::make_unique<TqorSocketClient>(tracer);
    client->SetPort(service.port());
    client->SetHost("127.0.0.1");
    client->SetRemind(true);
    QPointer<QObject> reminder = client->Reminder();
    client.reset();
    // A QPointer becomes null when its object is destroyed, so this shows that the reminder was
    // deleted together with the client and not merely scheduled.
    EXPECT_TRUE(reminder.isNull());
}

TEST_F(SocketClientTest, SwitchingOffTwiceTracesOnce) {
    client->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->IsConnected(); }, 5000));
    client->SetActive(false);
    // The second call finds nothing to switch off and must not trace again.
    client->SetActive(false);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(occurrences(trace(), "Active OFF"), 1);
}

TEST_F(SocketClientTest, FailedConnectLeavesTheClientInactiveWithoutAWord) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 unused = probe.serverPort();
    // Listening on port 0 lets the system pick a free port. Closing the probe leaves that port
    // with no listener, so the connection attempt fails.
    probe.close();
    client->SetPort(unused);
    // Created before the attempt so that the signal cannot be missed; it is emitted for a failed
    // connection too.
    QSignalSpy settled(client.get(), &TCustomSocketClient::connectionSettled);
    client->SetActive(true);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->HasConnection());
    EXPECT_FALSE(trace().contains("Active ON"));
}

// Request waits for its reply without an event loop, so this service answers from a thread of its own.
TEST(SocketClientRequest, ReadsOneReplyList) {
    // Hands the port from the service thread to the test, which blocks on it until the service is
    // listening.
    std::promise<quint16> listening;
    std::thread service([&listening] {
        QTcpServer threadServer;
        threadServer.listen(QHostAddress::LocalHost, 0);
        listening.set_value(threadServer.serverPort());
        if (!threadServer.waitForNewConnection(5000))
            return;
        QTcpSocket* s = threadServer.nextPendingConnection();
        QByteArray got;
        // A message ends with a line holding a single dot. It can arrive in pieces, so reading
        // goes on until that ending is there or a wait times out.
        while (!got.endsWith("\r\n.\r\n") && s->waitForReadyRead(5000))
            got += s->readAll();
        // The ID is sent as Windows-1251 bytes, and the client must decode them to the text
        // expected at the end of the test.
        s->write("<BeginList>\r\ncmd=event\r\nmodule.id=" + QByteArray("\xD1\xF2\xE0\xEB\xFC") +
                 "\r\n<EndObject>\r\n<EmptyList>\r\n<EndList>\r\n.\r\n");
        s->waitForBytesWritten(5000);
        // Keeps the socket open until the client disconnects, or for at most five seconds.
        s->waitForDisconnected(5000);
    });
    const quint16 port = listening.get_future().get();
    TqorSocketClient client(nullptr);
    client.SetPort(port);
    client.SetHost("127.0.0.1");
    client.ReadTimeout = 5000;
    client.SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.IsConnected(); }, 5000));
    TExchangeObject ping;
    ping.SetCmd("ping");
    TExchangeObjectList replies;
    client.Request(ping, replies);
    // Done before the join: the service thread is waiting for this disconnect and would otherwise
    // sit out its timeout.
    client.SetActive(false);
    service.join();
    ASSERT_EQ(replies.Count(), 1);
    EXPECT_EQ(replies.Items(0)->GetValue("module.id"), "Сталь");
    // The reply goes to the caller's list only and is not queued for the features as well.
    EXPECT_EQ(client.Queue.Count(), 0);
}

TEST_F(SocketClientTest, OversizedMessageDropsTheConnection) {
    client->MaxMessageBytes = 1024;
    client->SetRemind(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.pingCount() >= 1; }, 5000));
    // Stops the reminder first, since it would connect again after the drop and hide it from the
    // check below.
    client->SetRemind(false);
    // 4096 bytes against a limit of 1024, with no end mark: the client must drop the connection
    // without waiting for the message to finish.
    service.sendRaw(QByteArray(4096, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->HasConnection(); }, 5000));
    EXPECT_TRUE(trace().contains("Connection dropped: exchange message exceeds the size limit"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.openConnections() == 0; }, 5000));
}

TEST(SocketClientAddress, InactiveClientShowsStoredAddress) {
    TqorSocketClient client(nullptr);
    client.SetPort(1199);
    client.SetHost("srv");
    // Port and host are only stored by the setters, so the text is available without any
    // connection.
    EXPECT_EQ(client.GetAddressText(), "[port: 1199, host: \"srv\"]");
}

TEST(SocketClientProgram, NeverConnectsInTheProgramsConfiguration) {
    RemoteDataFixture service;
    // Stores the fixture's port under the program's settings key, so that a connection attempt by
    // the shared client could show up at this service.
    platform::Registry::root(platform::RegistryRoot::LocalMachine)
        .writeInteger(TRDClientServiceSettings::SettingsKey, "Port", service.port());
    TqorSocketClient* client = QorSocketClient();
    // Repeated calls return the same client until it is freed.
    EXPECT_EQ(client, QorSocketClient());
    // Runs the event loop for a while, giving an attempt to connect the time to appear.
    QTest::qWait(300);
    EXPECT_EQ(service.connectionsAccepted(), 0);
    EXPECT_FALSE(client->IsConnected());
    FreeQorSocketClient();
    // Removes the port again so that it does not stay behind for later tests.
    platform::Registry::root(platform::RegistryRoot::LocalMachine)
        .deleteValue(TRDClientServiceSettings::SettingsKey, "Port");
}

} // namespace
