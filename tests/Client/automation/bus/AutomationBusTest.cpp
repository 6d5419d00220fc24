// The catalogue program as an automation server, over the session bus of the test environment (and
// one bus of the test's own that starts the program from its service file).
#include "Client/app/AppMain.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "platform/automation/BusProtocol.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"
#include "platform/trelmo/Provider.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace automation;
namespace pid = trelmo::dispid::provider;

namespace {

const QString kProgId = QStringLiteral("Vodudorud.TrelmoProvider");

// Waits, turning the event loop, until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QString AccessKey() {
    return platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .readString(QStringLiteral("Software\\Vornik\\Vodudorud\\Automation"), QStringLiteral("AccessKey"));
}

// Every value under the user's "Software" key, as "key\name=value" lines.
QStringList RegistryValues(const QString& key = QStringLiteral("Software")) {
    platform::Registry& reg = platform::Registry::root(platform::RegistryRoot::CurrentUser);
    QStringList out;
    for (const QString& name : reg.valueNames(key))
        out << key + QLatin1Char('\\') + name + QLatin1Char('=') + reg.value(key, name).toString();
    for (const QString& sub : reg.subKeys(key))
        out << RegistryValues(key + QLatin1Char('\\') + sub);
    out.sort();
    return out;
}

QString ServiceFolder() {
    return QFileInfo(busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser))
        .absolutePath();
}

QStringList ServiceFiles() {
    return QDir(ServiceFolder()).entryList(QDir::Files, QDir::Name);
}

// The program run to register or unregister itself.
int RunProgram(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VD_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
    return p.exitCode();
}

// The in-process answer to "FileVersion", as XML.
QString InProcessFileVersion() {
    RegisterComRequestTopics();
    TComRequestEvaluator evaluator(nullptr, nullptr);
    evaluator.Request()->setTopic(QStringLiteral("FileVersion"));
    evaluator.Evaluate();
    return evaluator.Response()->xml();
}

class ProgramOnBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The demo catalogue in the test's home, named by its config.xml: the program opens it.
        QFile::remove(DemoCataloguePath());
        const TDemoCatalogueResult made = CreateDemoCatalogue(testsupport::CatalogueSeedFile());
        ASSERT_TRUE(made.Ok) << made.Message.toStdString();
    }
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
        RunProgram({QStringLiteral("--unregister")});
    }

    // Registers the program and starts it for automation on the session bus.
    void StartProgram() {
        ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QStringLiteral(VD_PROGRAM), {QStringLiteral("--automation")});
        ASSERT_TRUE(program_.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([this] {
            return program_.state() == QProcess::NotRunning || QDBusConnection::sessionBus()
                                                                   .interface()
                                                                   ->isServiceRegistered(kVodudorudBusService)
                                                                   .value();
        }));
        ASSERT_EQ(program_.state(), QProcess::Running) << "the program ended before it served";
    }
    static Dispatch Unlocked(int mask) {
        const Dispatch p(createObject(kProgId));
        QVariantList args{false, AccessKey(), mask};
        EXPECT_FALSE(p.callRef(pid::Select, args).toBool());
        return p;
    }
    static QString FileVersionOf(const Dispatch& p) {
        const Dispatch request = p.callObject(pid::GetRequest);
        request.put(trelmo::dispid::request::Topic, QStringLiteral("FileVersion"));
        p.call(pid::Execute);
        return p.callObject(pid::GetResponse).get(trelmo::dispid::response::XML).toString();
    }
    static int ObjectCount() {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            kVodudorudBusService, bus::factoryPath, bus::factoryInterface, QStringLiteral("ObjectCount")));
        return reply.arguments().value(0, -1).toInt();
    }
    struct Run {
        int exitCode;
        QString out, err;
    };
    static Run Tool(const QStringList& args, const QString& busAddress = {}) {
        QProcess p;
        if (!busAddress.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(VD_AUTOMATION_REQUEST), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QProcess program_;
};

TEST_F(ProgramOnBus, ClientsUnlockAndAskForTheVersionThroughTheProxyAndTheTool) {
    StartProgram();
    const QString expected = InProcessFileVersion();
    ASSERT_TRUE(expected.contains(QStringLiteral("<name>Version</name>"))) << expected.toStdString();
    // Two providers of one client are two connections, numbered from 1. They stay for the whole test:
    // the last release would end the program.
    const Dispatch first = Unlocked(8);
    const Dispatch second(createObject(kProgId));
    EXPECT_EQ(first.call(pid::GetClientID).toInt(), 1);
    EXPECT_EQ(second.call(pid::GetClientID).toInt(), 2);
    EXPECT_EQ(FileVersionOf(first), expected);
    // The second is still locked: refused with the gate's code, not an empty success.
    const QString refused = FileVersionOf(second);
    EXPECT_TRUE(refused.contains(QStringLiteral("<name>errorcode</name><value>1020</value>")))
        << refused.toStdString();
    EXPECT_EQ(ObjectCount(), 2);
    const Run locked = Tool({kProgId, QStringLiteral("FileVersion")});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.err.startsWith(QStringLiteral("1020: "))) << locked.err.toStdString();
    const Run tool =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("FileVersion")});
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    EXPECT_EQ(tool.out, expected);
    EXPECT_FALSE(tool.out.contains(AccessKey()) || tool.err.contains(AccessKey()));
    // Bad input answers with failures; nothing raises across the bus.
    const Dispatch p = Unlocked(63);
    QVariantList info{QString(40000, QLatin1Char('x')), QString(), QString()};
    EXPECT_THROW(p.callRef(pid::GetObjectInfo, info), Error);
    const Run unknown =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("NoSuchTopic")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("7: "))) << unknown.err.toStdString();
    EXPECT_EQ(program_.state(), QProcess::Running);
}

TEST_F(ProgramOnBus, AClientKilledDuringAModalSelectionFreesItsConnection) {
    StartProgram();
    const Dispatch keeper = Unlocked(8); // keeps the program running
    QProcess holder;
    holder.start(QStringLiteral(VD_SELECT_CLIENT));
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readLine().trimmed(), "selecting");
    // A second client's selection is refused at once while the first one's picker is open.
    ASSERT_TRUE(WaitFor([] { return ObjectCount() == 2; }, 10000));
    QThread::msleep(300);
    QProcess refused;
    refused.start(QStringLiteral(VD_SELECT_CLIENT));
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(refused.readAllStandardOutput()), "selecting\nfalse\n");

    holder.kill();
    holder.waitForFinished(10000);
    ASSERT_TRUE(WaitFor([] { return ObjectCount() == 1; }, 30000)) << "the killed client's connection goes";
    // The picker is free again: the next client's selection stays open until it is killed too.
    QProcess next;
    next.start(QStringLiteral(VD_SELECT_CLIENT));
    ASSERT_TRUE(next.waitForReadyRead(60000));
    EXPECT_FALSE(next.waitForFinished(2000)) << next.readAllStandardOutput().toStdString();
    next.kill();
    next.waitForFinished(10000);
    EXPECT_EQ(FileVersionOf(keeper), InProcessFileVersion());
    EXPECT_EQ(program_.state(), QProcess::Running);
}

TEST_F(ProgramOnBus, TheLastReleaseEndsAnAutomationStartedProgram) {
    StartProgram();
    {
        const Dispatch p = Unlocked(8);
        EXPECT_TRUE(FileVersionOf(p).contains(QStringLiteral("Version")));
    }
    EXPECT_TRUE(program_.waitForFinished(60000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
}

TEST_F(ProgramOnBus, RegisterThenUnregisterLeaveTheRegistryAsBefore) {
    RunProgram({QStringLiteral("--unregister")});
    const QStringList values = RegistryValues();
    const QStringList files = ServiceFiles();
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    EXPECT_EQ(findRegistration(TCOMClient::ClassID)->progId, kProgId);
    EXPECT_EQ(classIdFromProgId(kProgId), TCOMClient::ClassID);
    EXPECT_TRUE(QFile::exists(busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser)));
    const QString key = AccessKey();
    EXPECT_EQ(key.size(), 38);
    // Registering again keeps the key clients were given.
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    EXPECT_EQ(AccessKey(), key);
    ASSERT_EQ(RunProgram({QStringLiteral("--unregister")}), 0);
    EXPECT_EQ(RegistryValues(), values);
    EXPECT_EQ(ServiceFiles(), files);
}

// A bus of the test's own whose service folder is where registration writes: the bus starts the
// program for the command-line client, and the program ends with the client's release.
TEST_F(ProgramOnBus, TheBusStartsTheRegisteredProgramForAClient) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    ASSERT_TRUE(QDir().mkpath(ServiceFolder()));
    const QString config = QDir::temp().absoluteFilePath(
        QStringLiteral("vd-vodudorud-bus-%1.conf").arg(QCoreApplication::applicationPid()));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><auth>EXTERNAL</auth>"
                       "<servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(QDir::tempPath(), ServiceFolder())
            .toUtf8());
    f.close();
    QProcess bus;
    bus.start(daemon, {"--config-file=" + config, "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << bus.readAllStandardError().toStdString();
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QFile::remove(config);
    ASSERT_FALSE(address.isEmpty());

    const Run tool = Tool(
        {QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("FileVersion")}, address);
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    EXPECT_EQ(tool.out, InProcessFileVersion());
    {
        QDBusConnection own = QDBusConnection::connectToBus(address, QStringLiteral("vd-own-bus"));
        EXPECT_TRUE(WaitFor([&own] {
            return !own.interface()->isServiceRegistered(kVodudorudBusService).value();
        })) << "the started program ends after its last client";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vd-own-bus"));
    bus.kill();
    bus.waitForFinished();
}

} // namespace
