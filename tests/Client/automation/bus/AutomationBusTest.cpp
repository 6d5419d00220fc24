// The catalogue program as an automation server, over the session bus of the test environment (and
// one bus of the test's own that starts the program from its service file).
#include "Client/app/AppMain.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/instances/SortamentExServices.h"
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
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace automation;
namespace pid = trelmo::dispid::provider;

namespace {

// Registered clients are made from this name by createObject, and the command-line tool takes it
// just before the topic.
const QString kProgId = QStringLiteral("Vodudorud.TrelmoProvider");

// Waits, turning the event loop, until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds passes whatever the
    // time limit, and it gets one more look after the last sleep. A condition that blocks on a bus
    // call can stretch the wait beyond ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // processEvents returns as soon as nothing is pending, so without the sleep after it the
        // loop would spin. Turning the loop also lets QProcess notice that a child has ended,
        // which several conditions read through state().
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QString AccessKey() {
    // Read afresh on every call, because another process, the program run with --register, writes
    // the value and --unregister takes it away again. A copy kept across tests could be out of
    // date.
    return platform::Registry::root(platform::RegistryRoot::CurrentUser)
        .readString(QStringLiteral("Software\\Vornik\\Vodudorud\\Automation"), QStringLiteral("AccessKey"));
}

// Every value under the user's "Software" key, as "key\name=value" lines.
QStringList RegistryValues(const QString& key = QStringLiteral("Software")) {
    // The list holds values, not keys: a key without values adds no line, so two lists compare
    // equal even if one registry has an extra empty key.
    platform::Registry& reg = platform::Registry::root(platform::RegistryRoot::CurrentUser);
    QStringList out;
    for (const QString& name : reg.valueNames(key))
        out << key + QLatin1Char('\\') + name + QLatin1Char('=') + reg.value(key, name).toString();
    // Each subkey is walked with its full path, so a value deep in the tree appears as
    // "Software\Vornik\Vodudorud\Automation\AccessKey=..." and a failed comparison shows where it
    // lies.
    for (const QString& sub : reg.subKeys(key))
        out << RegistryValues(key + QLatin1Char('\\') + sub);
    // Sorting makes two snapshots comparable whatever order the registry lists its names in.
    out.sort();
    return out;
}

QString ServiceFolder() {
    // Derived from the path of the service file itself, so the tests look in the same folder that
    // registration writes to. The folder need not exist yet.
    return QFileInfo(busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser))
        .absolutePath();
}

QStringList ServiceFiles() {
    // A missing folder gives an empty list, the same as an empty one, so registration may create
    // the folder without upsetting the before and after comparison.
    return QDir(ServiceFolder()).entryList(QDir::Files, QDir::Name);
}

// The program run to register or unregister itself.
int RunProgram(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VD_PROGRAM), args);
    // EXPECT is used because the ASSERT macros need a function returning void. The check also
    // fails when the program could not be started at all. Callers that care about the outcome test
    // the returned exit code; the others still get these two checks.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
    return p.exitCode();
}

// The in-process answer to "FileVersion", as XML.
QString InProcessFileVersion() {
    // This function runs several times within one test process, so registering the topics has to
    // tolerate being repeated.
    RegisterComRequestTopics();
    // Both pointers are null: this topic is answered without an object space. Requests on
    // catalogue objects go through InProcessCatalogue, which passes one.
    TComRequestEvaluator evaluator(nullptr, nullptr);
    evaluator.Request()->setTopic(QStringLiteral("FileVersion"));
    evaluator.Evaluate();
    return evaluator.Response()->xml();
}

// The catalogue is made once for the suite, while each test starts the program in its own way:
// most through StartProgram, the others by registering only, by letting a bus start it, or by
// opening it as a desktop program. That is why SetUp starts nothing. All share one bus name and
// one user registry, so TearDown has to end the program and unregister it before the next test
// begins.
class ProgramOnBus : public ::testing::Test {
protected:
    // Run once for all tests, so a change one test makes in the catalogue, such as a property
    // value or a code, is there for the tests after it.
    static void SetUpTestSuite() {
        // The demo catalogue in the test's home, named by its config.xml: the program opens it.
        QFile::remove(DemoCataloguePath());
        // The old file is removed first so that the suite starts from the seed and not from what
        // an earlier run wrote.
        const TDemoCatalogueResult made = CreateDemoCatalogue(testsupport::CatalogueSeedFile());
        ASSERT_TRUE(made.Ok) << made.Message.toStdString();
    }
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, so it has to cope with a
        // program that was never started.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override {
        // The program may have ended by itself after its last release, or never have been started
        // through program_. Objects held by the test body are already released here, as its locals
        // are destroyed before TearDown.
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            // Waiting for the end lets the bus drop the program's name, which the next
            // StartProgram would otherwise take for its own program's.
            program_.waitForFinished(10000);
        }
        // Runs after every test, also one that stopped early. The exit code is left unchecked,
        // since there may be nothing registered any more.
        RunProgram({QStringLiteral("--unregister")});
    }

    // Registers the program and starts it for automation on the session bus.
    void StartProgram() {
        // Registration comes first: it writes the access key that Unlocked reads and the entry by
        // which createObject finds the class.
        ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
        // The program's error output goes straight to that of the test, so its messages can be
        // seen when a test fails.
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With this switch the program ends when its last client lets go. Started without
        // arguments it stays, as the desktop test checks.
        program_.start(QStringLiteral(VD_PROGRAM), {QStringLiteral("--automation")});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // Either outcome ends the wait, so a program that dies at startup is reported at once and
        // not after the full minute. The check after the wait then tells the two apart.
        ASSERT_TRUE(WaitFor([this] {
            return program_.state() == QProcess::NotRunning || QDBusConnection::sessionBus()
                                                                   .interface()
                                                                   ->isServiceRegistered(kVodudorudBusService)
                                                                   .value();
        }));
        ASSERT_EQ(program_.state(), QProcess::Running) << "the program ended before it served";
    }
    static Dispatch Unlocked(int mask) {
        // Each call makes a new provider and so a connection of its own, which counts in
        // ObjectCount and takes the next client number.
        const Dispatch p(createObject(kProgId));
        QVariantList args{false, AccessKey(), mask};
        // Select answers false here even when the key is accepted. That the provider is unlocked
        // shows only when a later request is answered without the code 1020.
        EXPECT_FALSE(p.callRef(pid::Select, args).toBool());
        return p;
    }
    static QString FileVersionOf(const Dispatch& p) {
        const Dispatch request = p.callObject(pid::GetRequest);
        // The order matters: the topic is set on the provider's request, Execute evaluates it, and
        // only then does GetResponse hold the answer. A locked provider goes the same way and
        // returns XML with an error code in it; nothing is thrown.
        request.put(trelmo::dispid::request::Topic, QStringLiteral("FileVersion"));
        p.call(pid::Execute);
        return p.callObject(pid::GetResponse).get(trelmo::dispid::response::XML).toString();
    }
    static int ObjectCount() {
        // The factory is asked directly, because creating an object to ask through would change
        // the count. The number covers the providers of all clients, those of the tool included,
        // but not the requests and responses taken from them. A reply without arguments gives -1,
        // which no waiting condition accepts.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            kVodudorudBusService, bus::factoryPath, bus::factoryInterface, QStringLiteral("ObjectCount")));
        return reply.arguments().value(0, -1).toInt();
    }
    // What a run of the command-line client left behind. The output is trimmed so that it can be
    // compared whole with the evaluator's XML; the error text is kept as written, as tests look
    // only at its start.
    struct Run {
        int exitCode;
        QString out, err;
    };
    static Run Tool(const QStringList& args, const QString& busAddress = {}) {
        QProcess p;
        // Without an address the child inherits the test's environment and with it the session
        // bus. Setting an environment replaces all of it, so the system's is copied and a single
        // variable changed.
        if (!busAddress.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(VD_AUTOMATION_REQUEST), args);
        // On a bus that starts the program on demand, this time includes the start of the program
        // and the opening of its catalogue.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Stays not running in the tests that only register or that leave the start to a bus; TearDown
    // then has nothing to kill.
    QProcess program_;
};

TEST_F(ProgramOnBus, ClientsUnlockAndAskForTheVersionThroughTheProxyAndTheTool) {
    StartProgram();
    // Computed in the test process, so the comparison covers the whole way over the bus and back.
    const QString expected = InProcessFileVersion();
    // Guards the comparisons below: without it, two equal error replies would pass as a success.
    ASSERT_TRUE(expected.contains(QStringLiteral("<name>Version</name>"))) << expected.toStdString();
    // Two providers of one client are two connections, numbered from 1. They stay for the whole test:
    // the last release would end the program.
    const Dispatch first = Unlocked(8);
    // Made without Select, so it stays locked while the first provider of the same process is
    // unlocked. The lock belongs to the connection, not to the client process.
    const Dispatch second(createObject(kProgId));
    // The numbers 1 and 2 hold only because these are the first two providers of a freshly started
    // program. Another createObject before them would shift both.
    EXPECT_EQ(first.call(pid::GetClientID).toInt(), 1);
    EXPECT_EQ(second.call(pid::GetClientID).toInt(), 2);
    EXPECT_EQ(FileVersionOf(first), expected);
    // The second is still locked: refused with the gate's code, not an empty success.
    const QString refused = FileVersionOf(second);
    EXPECT_TRUE(refused.contains(QStringLiteral("<name>errorcode</name><value>1020</value>")))
        << refused.toStdString();
    // Counted before the tool runs, so only the two providers held here are in it.
    EXPECT_EQ(ObjectCount(), 2);
    // Without --unlock the tool meets the same gate as the second provider, and passes it on as
    // exit code 1 with "1020: " at the start of its error text.
    const Run locked = Tool({kProgId, QStringLiteral("FileVersion")});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.err.startsWith(QStringLiteral("1020: "))) << locked.err.toStdString();
    // The key is not among the arguments: the tool gets it by itself, and the check on its output
    // below makes sure that it does not print it.
    const Run tool =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("FileVersion")});
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    EXPECT_EQ(tool.out, expected);
    EXPECT_FALSE(tool.out.contains(AccessKey()) || tool.err.contains(AccessKey()));
    // Bad input answers with failures; nothing raises across the bus.
    const Dispatch p = Unlocked(63);
    // An id of 40000 characters goes out over the bus. The program answers with a failure, which
    // the proxy turns into an Error in this process; the program itself has to go on running, as
    // the last line checks.
    QVariantList info{QString(40000, QLatin1Char('x')), QString(), QString()};
    EXPECT_THROW(p.callRef(pid::GetObjectInfo, info), Error);
    // An unknown topic passes the gate and fails only in the evaluator, hence code 7 and not 1020.
    const Run unknown =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("NoSuchTopic")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("7: "))) << unknown.err.toStdString();
    EXPECT_EQ(program_.state(), QProcess::Running);
}

TEST_F(ProgramOnBus, AClientKilledDuringAModalSelectionFreesItsConnection) {
    StartProgram();
    // Without this connection the killed client's would be the last one, and the program would end
    // before the rest of the test.
    const Dispatch keeper = Unlocked(8); // keeps the program running
    QProcess holder;
    holder.start(QStringLiteral(VD_SELECT_CLIENT));
    // The client prints "selecting" before its selection returns, so this line is the sign that it
    // has got that far.
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readLine().trimmed(), "selecting");
    // A second client's selection is refused at once while the first one's picker is open.
    ASSERT_TRUE(WaitFor([] { return ObjectCount() == 2; }, 10000));
    // The printed line and the count of 2 show that the client is connected, not that its picker
    // is already open. The pause gives the call time to get there.
    QThread::msleep(300);
    QProcess refused;
    refused.start(QStringLiteral(VD_SELECT_CLIENT));
    ASSERT_TRUE(refused.waitForFinished(60000));
    // Both lines are compared exactly: the call was made and came back false, and the client then
    // ended by itself without anybody closing the first picker.
    EXPECT_EQ(QString::fromUtf8(refused.readAllStandardOutput()), "selecting\nfalse\n");

    // A killed process releases nothing, so the program has to learn from the lost bus connection
    // that the client is gone.
    holder.kill();
    holder.waitForFinished(10000);
    // Back to 1 means that only the keeper is left; the refused client has already ended.
    ASSERT_TRUE(WaitFor([] { return ObjectCount() == 1; }, 30000)) << "the killed client's connection goes";
    // The picker is free again: the next client's selection stays open until it is killed too.
    QProcess next;
    next.start(QStringLiteral(VD_SELECT_CLIENT));
    ASSERT_TRUE(next.waitForReadyRead(60000));
    // Still running after two seconds is the wanted result. Were the picker still taken, this
    // client would print false and end, as the refused one did.
    EXPECT_FALSE(next.waitForFinished(2000)) << next.readAllStandardOutput().toStdString();
    next.kill();
    next.waitForFinished(10000);
    // The keeper's connection has lived through two pickers and two killed clients and must still
    // be answered.
    EXPECT_EQ(FileVersionOf(keeper), InProcessFileVersion());
    EXPECT_EQ(program_.state(), QProcess::Running);
}

TEST_F(ProgramOnBus, TheLastReleaseEndsAnAutomationStartedProgram) {
    StartProgram();
    {
        // The inner block sets the moment of the release: p, the only provider, goes at its
        // closing brace, and the wait for the program's end starts after that.
        const Dispatch p = Unlocked(8);
        EXPECT_TRUE(FileVersionOf(p).contains(QStringLiteral("Version")));
    }
    EXPECT_TRUE(program_.waitForFinished(60000));
    // A crash would also finish the process, so the kind of exit is checked apart from the exit
    // code, which means something only after a normal exit.
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
}

TEST_F(ProgramOnBus, RegisterThenUnregisterLeaveTheRegistryAsBefore) {
    // Takes away what an earlier run may have left, so that the snapshots below show the state
    // without a registration.
    RunProgram({QStringLiteral("--unregister")});
    const QStringList values = RegistryValues();
    const QStringList files = ServiceFiles();
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    // Looked up in the test process, though another process wrote it: the registration must be
    // readable by clients that know only the class id or only the name.
    EXPECT_EQ(findRegistration(TCOMClient::ClassID)->progId, kProgId);
    EXPECT_EQ(classIdFromProgId(kProgId), TCOMClient::ClassID);
    EXPECT_TRUE(QFile::exists(busServiceFilePath(kVodudorudBusService, platform::RegistryRoot::CurrentUser)));
    const QString key = AccessKey();
    EXPECT_EQ(key.size(), 38);
    // Registering again keeps the key clients were given.
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    EXPECT_EQ(AccessKey(), key);
    ASSERT_EQ(RunProgram({QStringLiteral("--unregister")}), 0);
    // The whole "Software" tree is compared, not just the program's own keys, so a value left
    // behind or wrongly removed anywhere in it shows up.
    EXPECT_EQ(RegistryValues(), values);
    EXPECT_EQ(ServiceFiles(), files);
}

// A bus of the test's own whose service folder is where registration writes: the bus starts the
// program for the command-line client, and the program ends with the client's release.
TEST_F(ProgramOnBus, TheBusStartsTheRegisteredProgramForAClient) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Must come before the daemon starts, because the service file written here is what tells the
    // bus how to start the program.
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    // Succeeds as well when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(ServiceFolder()));
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const QString config = QDir::temp().absoluteFilePath(
        QStringLiteral("vd-vodudorud-bus-%1.conf").arg(QCoreApplication::applicationPid()));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Given a tmpdir, the daemon chooses its own socket name in that folder, so the address is
    // known only from what it prints. Both paths are put in by a single arg call, so a percent
    // sign in the first cannot be taken for the place of the second.
    f.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><auth>EXTERNAL</auth>"
                       "<servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(QDir::tempPath(), ServiceFolder())
            .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    f.close();
    QProcess bus;
    // With --nofork the daemon remains the child of this QProcess, so the kill at the end reaches
    // it.
    bus.start(daemon, {"--config-file=" + config, "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << bus.readAllStandardError().toStdString();
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // Once the address is printed the daemon has read its configuration, and the file is no longer
    // needed.
    QFile::remove(config);
    ASSERT_FALSE(address.isEmpty());

    // No program has been started by the test here. An answer on this address can only come from
    // one that the bus started for the tool.
    const Run tool = Tool(
        {QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("FileVersion")}, address);
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    EXPECT_EQ(tool.out, InProcessFileVersion());
    {
        // The connection object lives in a block of its own: disconnectFromBus closes a named
        // connection only once no QDBusConnection refers to it any more.
        QDBusConnection own = QDBusConnection::connectToBus(address, QStringLiteral("vd-own-bus"));
        EXPECT_TRUE(WaitFor([&own] {
            return !own.interface()->isServiceRegistered(kVodudorudBusService).value();
        })) << "the started program ends after its last client";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vd-own-bus"));
    bus.kill();
    bus.waitForFinished();
}

// The requests on catalogue objects, property values, units and codes, one of each topic, as a
// client on the bus sends them: attributes with child lists travel to the program and the replies
// come back. Topics that would open a window in the program are asked so that they answer without.
TEST_F(ProgramOnBus, EachRequestOnCatalogueObjectsAnswersOverTheBus) {
    StartProgram();
    const Dispatch p = Unlocked(8);
    // One request object serves all the topics of this test, which is why ask clears its
    // attributes each time.
    const Ptr<trelmo::IBORequest> request = p.callObject(pid::GetRequest).as<trelmo::IBORequest>();
    ASSERT_TRUE(request) << "the request travels by value";
    struct Attr {
        const char* name;
        QString value;
        // Name and value pairs that are added below the attribute itself.
        std::vector<std::pair<QString, QString>> children = {};
    };
    struct Reply {
        // -1 stands for no response at all, 0 for a response without an error; other values are
        // the code the program sent. A missing response thus fails a comparison with 0 as well.
        int code = -1;
        QString message;
        Ptr<trelmo::IBOResponse> response;
        QString attribute(const char* name) const {
            // An absent attribute reads as an empty string. The response itself must be there, so
            // callers check it or the code first.
            const auto a = response->attributes()->find(QString::fromUtf8(name));
            return a ? a->value() : QString();
        }
    };
    const auto ask = [&](const char* topic, const std::vector<Attr>& attributes) {
        // Attributes left from the topic before would otherwise travel with this one.
        request->attributes()->clear();
        request->setTopic(QString::fromUtf8(topic));
        for (const Attr& a : attributes) {
            // For the entry PropDef this adds an attribute with an empty value and one child,
            // whose name is the id of the diameter. In SortamentMaterial the child has the id of
            // the steel as its name and a second id as its value.
            const auto added = request->attributes()->add(QString::fromUtf8(a.name), a.value);
            for (const auto& [name, value] : a.children)
                added->attributes()->add(name, value);
        }
        p.call(pid::Execute);
        Reply r;
        r.response = p.callObject(pid::GetResponse).as<trelmo::IBOResponse>();
        if (!r.response)
            return r;
        const auto code = r.response->attributes()->find(QStringLiteral("errorcode"));
        // A response carries an errorcode attribute when it failed, so its absence counts as 0.
        r.code = code ? code->value().toInt() : 0;
        r.message = r.attribute("errormessage");
        return r;
    };
    const QString steel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
    const QString d16 = QStringLiteral("V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65");
    const QString meterMass = QStringLiteral("V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76");
    const QString diameter = QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C");
    const std::vector<Attr> steel{{"ClassID", "Material"}, {"ObjectID", steel20}, {"Action", "get"}};

    // A sortament made from child lists, then deleted through the program's delete flow.
    const Reply made =
        ask("ObjectNew",
            {{"ClassID", "Sortament"},
             {"Client", "0"},
             {"PartOf", QStringLiteral("V9655C7317F4711BF87ABEC594AB63D08")},
             {"GOST", QStringLiteral("V6A1C730E028CBFEB24F472539DC31385")},
             {"Name", QString::fromUtf8("Круг по шине")},
             {"PropDef", {}, {{diameter, {}}}},
             {"SortamentMaterial", {}, {{steel20, QStringLiteral("V93B81E504A6CB2D71F58DE40C2A67189")}}}});
    ASSERT_TRUE(made.response);
    ASSERT_EQ(made.code, 0) << made.message.toStdString();
    // The id is given by the program when it creates the object; the reading and deleting below
    // depend on it.
    const QString sortament = made.attribute("ObjectID");
    ASSERT_FALSE(sortament.isEmpty());
    const Reply written =
        ask("Properties", {{"ClassID", "Sortament"}, {"ObjectID", sortament}, {"Action", "get"}});
    ASSERT_EQ(written.code, 0) << written.message.toStdString();
    ASSERT_EQ(written.response->count(), 1);
    // Only the beginning is compared, as the display name may go on after the given name.
    EXPECT_TRUE(written.response->object(0)->displayName().startsWith(QString::fromUtf8("Круг по шине")))
        << written.response->object(0)->displayName().toStdString();
    const Reply deleted = ask("ObjectDelete", {{"ClassID", "Sortament"}, {"ObjectID", sortament}});
    EXPECT_EQ(deleted.code, 0) << deleted.message.toStdString();
    // The same request that found the object before the deletion now answers 2, so the object is
    // really gone and not merely reported as deleted.
    EXPECT_EQ(ask("Properties", {{"ClassID", "Sortament"}, {"ObjectID", sortament}, {"Action", "get"}}).code,
              2);

    // A value written and read back, in both reading forms.
    const Reply set = ask("SetProperty", {{"ClassID", "Material"},
                                          {"ObjectID", steel20},
                                          {"PropID", meterMass},
                                          {"ValueType", "1"},
                                          {"Value", "0.75"}});
    EXPECT_EQ(set.code, 0) << set.message.toStdString();
    const Reply read = ask("Properties", steel);
    ASSERT_EQ(read.code, 0) << read.message.toStdString();
    EXPECT_TRUE(read.response->xml().contains(QStringLiteral("0.75"))) << read.response->xml().toStdString();
    // This topic returns its document as text in the attribute "xml", which is not the same as the
    // XML form of the response itself.
    const Reply xml = ask("PropertiesAsXML", steel);
    ASSERT_EQ(xml.code, 0) << xml.message.toStdString();
    EXPECT_TRUE(xml.attribute("xml").contains(QStringLiteral("<Options DecimalSeparator=")))
        << xml.attribute("xml").toStdString();

    // A code set, and the coded objects of a group that is not there.
    EXPECT_EQ(ask("SetCodeMaterialOrSortamentEx",
                  {{"ClassID", "Material"}, {"ObjectID", d16}, {"Code", QString::fromUtf8("Д16Т")}})
                  .code,
              0);
    EXPECT_EQ(ask("Properties", {{"ClassID", "Material"}, {"ObjectID", d16}, {"Action", "get"}})
                  .response->object(0)
                  ->attributes()
                  ->find(QStringLiteral("Code"))
                  ->value(),
              QString::fromUtf8("Д16Т"));
    EXPECT_EQ(ask("CodificationTree", {{"orderby", "name"}}).code, 0);
    EXPECT_EQ(ask("CodificationObjects", {{"ObjectID", "P999999"}}).code, 2);

    // Units and entities.
    const Reply entities = ask("MeasurementEntities", {});
    ASSERT_EQ(entities.code, 0) << entities.message.toStdString();
    QStringList entityIds;
    for (int i = 0; i < entities.response->count(); ++i)
        entityIds << entities.response->object(i)->objectId();
    // Only two known ids are asked for, so quantities can be added to the units without touching
    // this test.
    EXPECT_TRUE(entityIds.contains(QStringLiteral("LENGTH")) && entityIds.contains(QStringLiteral("MASS")))
        << entityIds.join(u' ').toStdString();
    const Reply length = ask("MeasurementEntity", {{"ObjectID", "LENGTH"}});
    ASSERT_EQ(length.code, 0) << length.message.toStdString();
    QStringList unitIds;
    // The units of a quantity come as child objects of the one object in the reply, not as further
    // objects beside it.
    const auto units = length.response->object(0)->objects();
    for (int i = 0; i < units->count(); ++i)
        unitIds << units->item(i)->objectId();
    EXPECT_TRUE(unitIds.contains(QStringLiteral("M")) && unitIds.contains(QStringLiteral("MM")))
        << unitIds.join(u' ').toStdString();
    const Reply kg = ask("MeasurementUnit", {{"ObjectID", "KG"}});
    ASSERT_EQ(kg.code, 0) << kg.message.toStdString();
    EXPECT_EQ(kg.response->object(0)->displayName(), QString::fromUtf8("кг"));
    const Reply user = ask("MeasurementUserUnits", {});
    EXPECT_EQ(user.code, 0);
    // Here the reply is in attributes named by quantity, not in objects.
    EXPECT_TRUE(user.response->attributes()->exists(QStringLiteral("MASS")));

    // The dialog topics, asked so that no window opens: their parameter errors and the slot left empty.
    const struct {
        // Each entry has an id that does not exist or lacks what the topic needs, so the program
        // answers with the code in the last column. With valid parameters a window would open, and
        // ask would wait for a user who is not there.
        const char* topic;
        std::vector<Attr> attributes;
        int code;
    } dialogs[] = {
        {"ObjectDialog", {{"ClassID", "Material"}, {"ObjectID", "V000"}, {"Client", "0"}}, 2},
        {"ObjectUpdate", {{"ClassID", "Material"}, {"ObjectID", "V000"}, {"Client", "0"}}, 2},
        {"SetPropertyDialog",
         {{"ClassID", "Material"},
          {"ObjectID", steel20},
          {"Client", "0"},
          {"PropID", "V000"},
          {"Options", "1"}},
         2},
        {"MeasurementUnitSelect", {{"MUnitID", "MM"}}, 3},
        {"CodificationDialog", {{"Code", "01"}}, 3},
    };
    for (const auto& c : dialogs)
        EXPECT_EQ(ask(c.topic, c.attributes).code, c.code) << c.topic;
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// The in-process replies of the program's evaluator over the same catalogue file the program serves.
class InProcessCatalogue {
public:
    InProcessCatalogue() {
        // The classes, services and topics are registered before the space connects and before an
        // evaluator exists to use them.
        RegisterQorPatchClasses();
        // The instance is shared by the whole process, so it is created only if nothing has done
        // so yet.
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        RegisterCatalogueSearchItemClasses();
        InstallSortamentExServices();
        RegisterComRequestTopics();
        // The space gets its connection string by calling this function, so it has to be set
        // before ConnectDatabase.
        space_.SetConnectionStringSource(
            [] { return QStringLiteral("Provider=SQLite;Data Source=") + DemoCataloguePath(); });
        // A constructor cannot use the ASSERT macros, so the result is kept and the test checks
        // connected() before it asks anything.
        connected_ = space_.ConnectDatabase();
        evaluator_ = std::make_unique<TComRequestEvaluator>(nullptr, &space_);
    }
    bool connected() const { return connected_; }
    // The reply's XML to a request of flat attributes and, when given, one list attribute of children.
    QString Reply(const QString& topic, const QList<QPair<QString, QString>>& attributes,
                  const QString& list = {},
                  const QList<QPair<QString, QList<QPair<QString, QString>>>>& items = {}) {
        evaluator_->Request()->setTopic(topic);
        // The evaluator keeps its request between calls, so attributes of the previous one are
        // removed first.
        evaluator_->Request()->attributes()->clear();
        Fill(evaluator_->Request()->attributes(), attributes, list, items);
        evaluator_->Evaluate();
        return evaluator_->Response()->xml();
    }
    // Static and given only a collection, so the same code fills the local request and the one
    // that goes over the bus. A difference between the replies then cannot come from the input.
    static void Fill(const Ptr<trelmo::IBOAttributeCollection>& into,
                     const QList<QPair<QString, QString>>& attributes, const QString& list,
                     const QList<QPair<QString, QList<QPair<QString, QString>>>>& items) {
        for (const auto& [name, value] : attributes)
            into->add(name, value);
        // Without a list name only the flat attributes are sent, and items is ignored.
        if (list.isEmpty())
            return;
        const auto children = into->add(list, QString())->attributes();
        for (const auto& [value, arguments] : items) {
            // Each item becomes a child named "C" with its arguments one level deeper. The name
            // condition of the search test gives SearchConditions, in it C with the value 0, and
            // in that Condition with 0 and Value with the steel's name.
            const auto item = children->add(QStringLiteral("C"), value);
            for (const auto& [name, argument] : arguments)
                item->attributes()->add(name, argument);
        }
    }

private:
    // Declared before the evaluator, which holds a pointer to it: members are destroyed in reverse
    // order, so the space outlives the evaluator.
    TObjectSpace space_;
    bool connected_ = false;
    std::unique_ptr<TComRequestEvaluator> evaluator_;
};

// The command-line client and a bus client get what the program's evaluator answers in process.
TEST_F(ProgramOnBus, SearchAndClassifierAnswerAsInProcess) {
    StartProgram();
    // Also holds the program between the runs of the tool, each of which would otherwise be the
    // last client to leave.
    const Dispatch keeper = Unlocked(8);
    // Opens the same catalogue file in the test process while the program has it open as well.
    InProcessCatalogue local;
    ASSERT_TRUE(local.connected());

    const QList<QPair<QString, QString>> classifier{
        {QStringLiteral("ClassID"), QStringLiteral("MaterialGroup")}};
    const QString tree = local.Reply(QStringLiteral("Classifier"), classifier);
    // Makes sure the expected reply has real content, so that equality below is not met by two
    // empty or failed answers.
    ASSERT_TRUE(tree.contains(QString::fromUtf8("Стали"))) << tree.toStdString();
    // The tool takes flat attributes as Name=Value arguments, which must match the list given to
    // the local evaluator.
    const Run classified = Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId,
                                 QStringLiteral("Classifier"), QStringLiteral("ClassID=MaterialGroup")});
    EXPECT_EQ(classified.exitCode, 0) << classified.err.toStdString();
    EXPECT_EQ(classified.out, tree);

    // The codes as flat attributes: every material of the catalogue.
    const QList<QPair<QString, QString>> codes{
        {QStringLiteral("SearchType"), QStringLiteral("5")},
        {QStringLiteral("SearchContext"), QStringLiteral("0")},
        {QStringLiteral("RequiredAttributes"), QStringLiteral("Name;code")}};
    const QString all = local.Reply(QStringLiteral("Search"), codes);
    ASSERT_FALSE(all.contains(QStringLiteral("errorcode"))) << all.toStdString();
    ASSERT_TRUE(all.contains(QString::fromUtf8("Д16")) && all.contains(QString::fromUtf8("Сталь 20")))
        << all.toStdString();
    const Run searched =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("Search"),
              QStringLiteral("SearchType=5"), QStringLiteral("SearchContext=0"),
              QStringLiteral("RequiredAttributes=Name;code")});
    EXPECT_EQ(searched.exitCode, 0) << searched.err.toStdString();
    EXPECT_EQ(searched.out, all);

    // A name condition as a child list, which only a bus client can send.
    const QList<QPair<QString, QList<QPair<QString, QString>>>> byName{
        {QStringLiteral("0"),
         {{QStringLiteral("Condition"), QStringLiteral("0")},
          {QStringLiteral("Value"), QString::fromUtf8("Сталь 20")}}}};
    const QString one =
        local.Reply(QStringLiteral("Search"), codes, QStringLiteral("SearchConditions"), byName);
    ASSERT_TRUE(one.contains(QString::fromUtf8("Сталь 20"))) << one.toStdString();
    // If the child list were ignored on both sides, the two replies would still agree. This shows
    // that the condition really narrows the search.
    ASSERT_NE(one, all);
    const Ptr<trelmo::IBORequest> request = keeper.callObject(pid::GetRequest).as<trelmo::IBORequest>();
    ASSERT_TRUE(request);
    request->setTopic(QStringLiteral("Search"));
    request->attributes()->clear();
    InProcessCatalogue::Fill(request->attributes(), codes, QStringLiteral("SearchConditions"), byName);
    keeper.call(pid::Execute);
    EXPECT_EQ(keeper.callObject(pid::GetResponse).get(trelmo::dispid::response::XML).toString(), one);
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// A request whose picker runs a nested event loop leaves the program serving: another client's request
// is answered while the picker waits; the waiting client is killed at the end.
TEST_F(ProgramOnBus, AnotherClientIsAnsweredWhileAGroupPickerWaits) {
    StartProgram();
    const Dispatch keeper = Unlocked(8);
    QProcess picking;
    picking.start(QStringLiteral(VD_AUTOMATION_REQUEST),
                  {QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("SelectGroup"),
                   QStringLiteral("ClassID=Material"), QStringLiteral("Client=0")});
    ASSERT_TRUE(picking.waitForStarted(10000));
    // The keeper and the picking client make two.
    ASSERT_TRUE(WaitFor([] { return ObjectCount() == 2; }, 30000)) << "the picking client connected";
    // The picking client's call stays open: its picker waits for a user.
    EXPECT_FALSE(picking.waitForFinished(3000))
        << picking.readAllStandardOutput().toStdString() << picking.readAllStandardError().toStdString();
    // Answered on a third connection opened while the picker waits; the keeper's older connection
    // is tried after it. Both must be served from within the picker's event loop.
    const Run version =
        Tool({QStringLiteral("--unlock"), QStringLiteral("8"), kProgId, QStringLiteral("FileVersion")});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, InProcessFileVersion());
    EXPECT_EQ(FileVersionOf(keeper), InProcessFileVersion());
    EXPECT_EQ(picking.state(), QProcess::Running) << "the picker still waits";
    // Nobody will answer the picker, so its client has to be killed. The keeper stops that from
    // ending the program.
    picking.kill();
    picking.waitForFinished(10000);
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// Every quantity and unit of the units file the program ships is found by its id over the bus, also
// the ids that begin with the letters of the database and address key forms ("M", "MM", "PA").
TEST_F(ProgramOnBus, EveryShippedMeasurementIsFoundByItsId) {
    QFile units(QStringLiteral(VD_UNITS_FILE));
    ASSERT_TRUE(units.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&units);
    QStringList entities, unitIds;
    while (!xml.atEnd()) {
        // On malformed XML readNext returns Invalid and atEnd turns true, so the loop ends there
        // and the check of hasError below reports it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString id = xml.attributes().value(QStringLiteral("ID")).toString();
        if (xml.name() == QLatin1String("MNature"))
            entities << id;
        else if (xml.name() == QLatin1String("BasicUnit") || xml.name() == QLatin1String("DerivedUnit"))
            unitIds << id;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Lower bounds, so that a renamed element in the file does not leave the loops at the end with
    // nothing to check.
    ASSERT_GT(entities.size(), 3);
    ASSERT_GT(unitIds.size(), 10);
    ASSERT_TRUE(unitIds.contains(QStringLiteral("MM")) && unitIds.contains(QStringLiteral("PA")));

    StartProgram();
    const Dispatch p = Unlocked(8);
    const Ptr<trelmo::IBORequest> request = p.callObject(pid::GetRequest).as<trelmo::IBORequest>();
    ASSERT_TRUE(request);
    // Returns an empty string when the id is found and otherwise a text saying what came instead,
    // such as "2: " with the message or "0 objects". A failed comparison with "" then explains
    // itself.
    const auto found = [&](const char* topic, const QString& id) {
        request->attributes()->clear();
        request->setTopic(QString::fromUtf8(topic));
        request->attributes()->add(QStringLiteral("ObjectID"), id);
        p.call(pid::Execute);
        const auto response = p.callObject(pid::GetResponse).as<trelmo::IBOResponse>();
        if (!response)
            return QStringLiteral("no response");
        // A missing errorcode and one of "0" both count as success.
        if (const auto code = response->attributes()->find(QStringLiteral("errorcode"));
            code && code->value() != "0")
            return code->value() + QStringLiteral(": ") +
                   response->attributes()->find(QStringLiteral("errormessage"))->value();
        if (response->objects()->count() != 1)
            return QStringLiteral("%1 objects").arg(response->objects()->count());
        return response->objects()->item(0)->objectId() == id ? QString()
                                                              : response->objects()->item(0)->objectId();
    };
    // EXPECT lets the loop go on, so one run names every id that is not found.
    for (const QString& id : entities)
        EXPECT_EQ(found("MeasurementEntity", id).toStdString(), "") << id.toStdString();
    for (const QString& id : unitIds)
        EXPECT_EQ(found("MeasurementUnit", id).toStdString(), "") << id.toStdString();
}

// With the program open on the desktop, a client's connection is served by that program: it owns the
// bus name, answers the request, and no second program is started on the catalogue.
TEST_F(ProgramOnBus, TheDesktopProgramServesTheClientsOfItsUser) {
    // StartProgram is not used here, because it would pass --automation and so start a program
    // that ends with its last client.
    ASSERT_EQ(RunProgram({QStringLiteral("--register")}), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program open its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(QStringLiteral(VD_PROGRAM), {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(WaitFor([&] {
        return program_.state() == QProcess::NotRunning ||
               bus->isServiceRegistered(kVodudorudBusService).value();
    }));
    ASSERT_EQ(program_.state(), QProcess::Running) << "the desktop program ended";
    // The owner of the name is compared by process id, as the name alone would not tell this
    // program from another one started by the bus.
    EXPECT_EQ(qint64(bus->servicePid(kVodudorudBusService).value()), program_.processId());
    {
        const Dispatch p = Unlocked(8);
        EXPECT_EQ(FileVersionOf(p), InProcessFileVersion());
        EXPECT_EQ(qint64(bus->servicePid(kVodudorudBusService).value()), program_.processId())
            << "the client was served by the desktop program";
    }
    // The desktop program stays when its last client goes.
    QThread::msleep(500);
    // Gives QProcess the chance to notice an exit that happened during the pause; without it
    // state() could still say Running for a program that has ended.
    QCoreApplication::processEvents();
    EXPECT_EQ(program_.state(), QProcess::Running);
    // The same process id shows that the name was not given up and taken over by a newly started
    // program.
    EXPECT_EQ(qint64(bus->servicePid(kVodudorudBusService).value()), program_.processId());
}

} // namespace
