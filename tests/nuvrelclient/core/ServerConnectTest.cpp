/*
 * Exercises the client's link to the parts server against a fixture server: connecting, status
 * codes, the choice of server, time-outs, broken connections and log lines. Connect returns 0 or a
 * result code and fills an error text, whereas calls made over the link throw automation::Error.
 * Several tests inject a fault for one particular call, watch that call fail and then check
 * whether the link is still usable or needs reConnect. The expected log subjects are compared
 * literally, so their wording is part of what is tested.
 */
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "platform/remotedata/Protocol.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include "platform/system/Registry.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

using partsfixture::Fault;
namespace ids = nvserver::dispid;

namespace {

// Registers the fixture as the local server but leaves the link unconnected, because connecting is
// itself under test. The log is emptied first, since some tests compare its complete content.
class ServerConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        server.makeLocalServer();
    }
    void TearDown() override { TSystemLog::Done(); }

    partsfixture::FixturePartsServer server;
    TServerConnect link;
    QString error;
};

// Port 0 lets the system pick a free port, and the listener closes when the function returns. The
// number is then very likely unused, though nothing reserves it.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

TEST_F(ServerConnectTest, ConnectsToTheLocalServerAndChecksItsStatus) {
    EXPECT_FALSE(link.ServerIsAssigned());
    EXPECT_TRUE(link.NeedReload());
    ASSERT_EQ(link.Connect(error), 0) << error.toStdString();
    EXPECT_TRUE(link.ServerIsAssigned());
    EXPECT_EQ(link.Status(), 0);
    EXPECT_EQ(link.GetDBOptions(), "version=5.1\r\nForceUDUniqueNames=0");
    // Connected already: only the result line.
    EXPECT_EQ(link.Connect(error), 0);
    // The second Connect logs its result but no "CONNECTING TO" line, and the server still counts
    // a single connection.
    EXPECT_EQ(LogSubjects(), QStringList({"CONNECTING TO \"\"", "CONNECT RESULT= 0", "CONNECT RESULT= 0"}));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ServerConnectTest, ANonZeroStatusIsTheResult) {
    server.setStatus(3);
    // The connection itself succeeds; the server's own status is passed on as the result, with the
    // code repeated in the error text and the log.
    EXPECT_EQ(link.Connect(error), 3);
    EXPECT_EQ(error, "CONNECTION FAILED. SERVER STATUS= 3");
    EXPECT_EQ(LibraryLog().last().level, "FATAL");
    EXPECT_EQ(LibraryLog().last().subject, "CONNECTION RESULT: CONNECTION FAILED. SERVER STATUS= 3");
    server.setLastError("База данных недоступна");
    EXPECT_EQ(link.GetLastError(), "База данных недоступна");
}

TEST_F(ServerConnectTest, AnUnreachableServerGivesFourWithTheHostAndNoPassword) {
    // The empty connection string takes its port from this registry value, so pointing it at a
    // closed port makes the local server unreachable.
    platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
        .writeInteger(nvserver::PortValue, closedPort());
    EXPECT_EQ(link.Connect(error), 4);
    EXPECT_TRUE(error.endsWith("\n\rHost: \"\"")) << error.toStdString();
    EXPECT_FALSE(link.ServerIsAssigned());
    const QList<LogEntry> log = LibraryLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].level, "FATAL");
    EXPECT_TRUE(log[1].subject.startsWith("ERROR IN SERVERCONNECT: ")) << log[1].subject.toStdString();
    EXPECT_EQ(log[2].subject, "CONNECT RESULT= 4");

    // A string with a password, chosen in the dialog: never in the log, never in the message.
    QueuedClientUI ui;
    // The display name itself contains "Password=x1", so the test also covers password text hidden
    // inside another field: neither "x1" nor "geheim" may reach the message.
    ui.connectionAnswers = {QStringLiteral("DisplayName=Password=x1|ConnectionType=1|Host=127.0.0.1|Port=%1|"
                                           "Password=geheim")
                                .arg(closedPort())};
    link.SetConnectionParams("", true);
    EXPECT_EQ(link.Connect(error), 4);
    EXPECT_FALSE(error.contains("geheim") || error.contains("x1")) << error.toStdString();
    // The raw file is searched as well as the parsed entries. Dropping the zero bytes lets the
    // word be found even if the text is stored with two bytes per character.
    EXPECT_FALSE(QString::fromUtf8(readAll(LibraryLogPath()).replace('\0', "")).contains("geheim"));
    EXPECT_FALSE(LogSubjects().join('\n').contains("geheim"));
}

TEST_F(ServerConnectTest, TheGivenStringOnlyFillsTheDialog) {
    QueuedClientUI ui;
    // Without the dialog, any string means the local server.
    link.SetConnectionParams("DisplayName=Elsewhere|ConnectionType=1|Host=192.0.2.1|Port=1", false);
    EXPECT_EQ(link.RemoteConnection().ConnectionString(), "");
    EXPECT_EQ(link.RemoteConnection().ConnectType(), ctDCOM);

    // The empty optional stands for a cancelled dialog, after which the previous string stays in
    // force. The second answer is taken over, and the given "srv02" served only as the dialog's
    // initial text.
    ui.connectionAnswers = {std::nullopt, server.connectionString()};
    link.SetConnectionParams("srv01", true); // cancelled
    EXPECT_EQ(link.RemoteConnection().ConnectionString(), "");
    link.SetConnectionParams("srv02", true);
    EXPECT_EQ(ui.connections, QStringList({"srv01", "srv02"}));
    EXPECT_EQ(link.RemoteConnection().ConnectType(), ctSocket);
    EXPECT_EQ(link.RemoteConnection().Port(), server.port());
    EXPECT_EQ(link.Connect(error), 0) << error.toStdString();

    // The DCOM kind names a computer; the local server's port is the machine's setting, as is the
    // computer of the empty string.
    ui.connectionAnswers = {QStringLiteral("127.0.0.1")};
    link.SetConnectionParams("", true);
    // reConnect is needed here, since Connect on a link that is already open would keep the old
    // connection and never use the new string.
    EXPECT_EQ(link.reConnect(error), 0) << error.toStdString();
    platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
        .writeString(nvserver::HostValue, "127.0.0.1");
    link.SetConnectionParams("", false);
    EXPECT_EQ(link.reConnect(error), 0) << error.toStdString();
}

TEST_F(ServerConnectTest, AStalledServerGivesTheTimeOutAndReconnectHelps) {
    ASSERT_EQ(link.Connect(error), 0);
    // The time-out is shortened only after connecting, so that a slow machine does not fail the
    // connection itself.
    link.RemoteConnection().Transport().setCallTimeout(300);
    server.injectFault(Fault::Stall, ids::Status);
    try {
        link.Status();
        FAIL() << "no time-out";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.code(), remotedata::hrTimeout);
        EXPECT_TRUE(e.message().contains("300")) << e.message().toStdString();
    }
    // A time-out closes the connection, so the next call fails too until reConnect has opened a
    // new one.
    EXPECT_FALSE(link.RemoteConnection().Connected());
    EXPECT_THROW(link.VaultPath(), automation::Error);
    link.RemoteConnection().Transport().setCallTimeout(10000); // a loaded machine must not fail the rest

    EXPECT_EQ(link.reConnect(error), 0) << error.toStdString();
    EXPECT_EQ(link.VaultPath(), server.vaultPath());
    EXPECT_TRUE(LogSubjects().contains("Trying to reconnect... "));
}

TEST_F(ServerConnectTest, ADroppedConnectionFailsTheRequestAndReconnectRestoresIt) {
    ASSERT_EQ(link.Connect(error), 0);
    // The fault applies only to ExecuteRequest with this topic. The log line of the failed request
    // lacks the "...ok" that the successful one gets below.
    server.injectFault(Fault::Drop, ids::ExecuteRequest, nvserver::topic::GetHotSpotAttrCodes);
    EXPECT_THROW(link.GetHotSpotAttrs("C_BOLT7798"), automation::Error);
    EXPECT_EQ(LogSubjects().last(), "REQUEST GetHotSpotAttrCodes(ObjectCode=\"C_BOLT7798\")");

    EXPECT_EQ(link.reConnect(error), 0) << error.toStdString();
    EXPECT_EQ(link.GetHotSpotAttrs("C_BOLT7798"), "d, l, ");
    EXPECT_EQ(LogSubjects().last(), "REQUEST GetHotSpotAttrCodes(ObjectCode=\"C_BOLT7798\")...ok");
}

TEST_F(ServerConnectTest, AServerGoneBetweenCallsIsNoticedByConnect) {
    ASSERT_EQ(link.Connect(error), 0);
    server.stop();
    server.start();
    // The old connection is gone; Connect sees it and opens a new one.
    QDeadlineTimer patience(5000);
    // The client may need a moment to notice the loss. The wait is capped at five seconds, after
    // which Connect is tried in any case.
    while (link.RemoteConnection().Connected() && !patience.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(link.Connect(error), 0) << error.toStdString();
    EXPECT_EQ(link.Status(), 0);
}

TEST_F(ServerConnectTest, GarbledOrFailingAnswersAreErrorsNotCrashes) {
    ASSERT_EQ(link.Connect(error), 0);
    // An unreadable answer leaves the connection unusable, hence the reConnect before the next
    // step. A well-formed error answer only fails its own call and passes on the server's message.
    server.injectFault(Fault::Garble, ids::VaultPath);
    EXPECT_THROW(link.VaultPath(), automation::Error);
    ASSERT_EQ(link.reConnect(error), 0);
    server.injectFault(Fault::Fail, ids::VaultPath, {}, "Хранилище недоступно");
    try {
        link.VaultPath();
        FAIL() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.message(), "Хранилище недоступно");
    }
    EXPECT_EQ(link.VaultPath(), server.vaultPath()); // the connection survived the error answer
}

TEST_F(ServerConnectTest, DisconnectDropsTheServer) {
    ASSERT_EQ(link.Connect(error), 0);
    EXPECT_EQ(link.DisConnect(), 0);
    EXPECT_FALSE(link.ServerIsAssigned());
    EXPECT_FALSE(link.RemoteConnection().Connected());
    // After DisConnect a call throws; it does not quietly open a new connection.
    EXPECT_THROW(link.Status(), automation::Error);
}

} // namespace
