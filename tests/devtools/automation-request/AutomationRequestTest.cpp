/*
 * Checks the command-line automation client end to end against a server process that a private
 * session bus starts on demand. The fixture registers the server class, writes a bus configuration
 * and launches the daemon, in that order, then keeps the address the daemon prints. Each request
 * runs the client as a separate process pointed at that address, and the test judges it by exit
 * code, standard output and standard error.
 */
#include "platform/automation/ClassRegistry.h"
#include "testsupport/automation/TestProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace automation;

namespace {

// A bus of the test's own whose service folder is where registration writes, so the bus starts the
// registered server itself when the command-line client asks for the class.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        // The folder comes from the path of the service file itself, so the directory created here
        // and the one named in the configuration's servicedir cannot drift apart.
        const QString services =
            QFileInfo(busServiceFilePath(service, platform::RegistryRoot::CurrentUser)).absolutePath();
        ASSERT_TRUE(QDir().mkpath(services));
        QString error;
        ASSERT_TRUE(registerLocalServer(fixtures::busProviderClass, fixtures::busProviderProgId, {}, service,
                                        {VD_TEST_BUS_SERVER, "--exit-when-unused", service}, &error))
            << error.toStdString();

        // The process id keeps test processes running side by side apart: process 4242 writes
        // vd-bus-4242.conf.
        const QString config = QDir::temp().absoluteFilePath(
            QStringLiteral("vd-bus-%1.conf").arg(QCoreApplication::applicationPid()));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><auth>EXTERNAL</auth>"
                    "<servicedir>%2</servicedir>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                    "</busconfig>")
                    .arg(QDir::tempPath(), services)
                    .toUtf8());
        // Closing flushes the buffered text, which the daemon must find complete when it opens the
        // file.
        f.close();
        // With --nofork the daemon stays the direct child of bus_, so killing bus_ really ends it.
        // The socket name under tmpdir is chosen at start, so the printed address is the only way
        // to learn it.
        bus_.start(daemon, {"--config-file=" + config, "--nofork", "--print-address"});
        ASSERT_TRUE(bus_.waitForReadyRead(10000)) << bus_.readAllStandardError().toStdString();
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // The daemon has read its configuration by the time it prints an address, so the file can
        // go.
        QFile::remove(config);
        ASSERT_FALSE(address_.isEmpty());
    }
    // GoogleTest also calls this after a skipped or failed SetUp, so it must cope with a daemon
    // that was never started.
    void TearDown() override {
        unregisterClass(fixtures::busProviderClass, fixtures::busProviderProgId);
        bus_.kill();
        bus_.waitForFinished();
    }

    struct Run {
        int exitCode;
        QString out;
        QString err;
    };
    Run request(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces the inherited address for the child only; the test process keeps its own
        // environment.
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        p.setProcessEnvironment(env);
        p.start(VD_AUTOMATION_REQUEST, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    const QString service = QStringLiteral("org.vornik.AutomationTest.Activated");
    QProcess bus_;
    QString address_;
};

TEST_F(PrivateBus, ARegisteredServerIsStartedByTheBusAndAnswers) {
    const Run echo = request({fixtures::busProviderProgId, "Echo", "Марка=Ст3", "Толщина=2,5"});
    EXPECT_EQ(echo.exitCode, 0) << echo.err.toStdString();
    // Only the beginning is compared, so text after the two attributes is not checked. They must
    // come back in argument order, with "2,5" keeping its comma.
    EXPECT_TRUE(echo.out.startsWith("<response><attributecollection>"
                                    "<attribute><name>Марка</name><value>Ст3</value></attribute>"
                                    "<attribute><name>Толщина</name><value>2,5</value></attribute>"))
        << echo.out.toStdString();

    const Run refused = request({fixtures::busProviderProgId, "Error"});
    // Exit code 1 means the provider answered with an error, printed as "code: text"; an unknown
    // class gives 2 below.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(), "7: Ошибка по запросу");

    const Run unknown = request({"No.Such.Provider", "Echo"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("Недопустимая строка с указанием класса")) << unknown.err.toStdString();
}

} // namespace
