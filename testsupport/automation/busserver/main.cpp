// An out-of-process server for tests: owns the bus name given as first argument and serves the test
// provider. With --exit-when-unused it ends when its last object is released (as a server started by
// the bus for one client does).
#include "platform/automation/BusServer.h"
#include "testsupport/automation/TestProvider.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool exitWhenUnused = args.removeAll(QStringLiteral("--exit-when-unused")) > 0;
    // A test that dies must not leave the server it started behind (one the bus started ends by itself).
    if (!exitWhenUnused)
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    const QString service = args.value(0, QStringLiteral("org.vornik.AutomationTest"));

    automation::BusServer server(service);
    server.addClass(automation::fixtures::busProviderClass,
                    automation::makeClassFactory(&automation::fixtures::createTestProvider),
                    trelmo::providerMirroredMembers());
    if (exitWhenUnused) {
        QObject::connect(&server, &automation::BusServer::objectReleased, &app, [&] {
            if (server.objectCount() == 0)
                app.quit();
        });
    }
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
