#pragma once

// The program's automation server on the session bus, as the desktop program serves it, and its clients:
// the command-line request tool, one process per request, as a CAD system's calls arrive.
#include "Client/app/AppMain.h"
#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/automation/ComRequestEvaluator.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/trelmo/Provider.h"

#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// One request's answer as the client sees it.
struct TBusAnswer {
    int exitCode = -1;
    QString xml;
    int code = 0; // the response's error code, 0 for none
    QString error;
    QString objectId;
};

class TBusClients {
public:
    ~TBusClients() {
        for (QProcess* p : running_) {
            p->kill();
            p->waitForFinished(10000);
            delete p;
        }
        if (!server_)
            return;
        server_.reset();
        automation::unregisterClass(TCOMClient::ClassID, TCOMClient::ProgID);
        automation::unregisterBusService(kVodudorudBusService);
    }

    // The program's name taken on the bus and its provider class served there.
    bool Serve(QString* error) {
        RegisterComRequestTopics();
        RegisterComClientClass();
        if (!EnsureAutomationAccessKey(error) ||
            !automation::registerLocalServer(TCOMClient::ClassID, TCOMClient::ProgID,
                                             QStringLiteral("Vodudorud.TrelmoProvider"), kVodudorudBusService,
                                             {QStringLiteral("/bin/false")}, error))
            return false;
        server_ = std::make_unique<automation::BusServer>(kVodudorudBusService);
        server_->addClass(TCOMClient::ClassID, ComClientClassFactory(), trelmo::providerMirroredMembers());
        return server_->start(error);
    }
    automation::BusServer& Server() { return *server_; }

    // A client's request started, its answer to be taken with Answer.
    QProcess* Start(const QString& topic, const QStringList& attributes) {
        auto* p = new QProcess;
        running_.push_back(p);
        p->start(QStringLiteral(VD_AUTOMATION_REQUEST),
                 QStringList{QStringLiteral("--unlock"), QStringLiteral("8"), TCOMClient::ProgID, topic} +
                     attributes);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Waits for the client's answer, the program serving it meanwhile.
    static TBusAnswer Answer(QProcess* p) {
        TBusAnswer a;
        EXPECT_TRUE(QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, 120000))
            << "the client got no answer";
        a.exitCode = p->exitCode();
        a.xml = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(p->readAllStandardError()).trimmed();
        if (a.exitCode == 1) {
            a.code = err.section(QLatin1Char(':'), 0, 0).toInt();
            a.error = err.section(QStringLiteral(": "), 1, -1);
        } else if (a.exitCode != 0) {
            a.error = err;
        }
        const qsizetype at = a.xml.indexOf(QStringLiteral("ObjectID"));
        if (a.exitCode == 0 && at >= 0) {
            const QString rest = a.xml.mid(at);
            const qsizetype v = rest.indexOf(QLatin1Char('V'));
            if (v >= 0)
                a.objectId = rest.mid(v, 33);
        }
        return a;
    }
    TBusAnswer Ask(const QString& topic, const QStringList& attributes) {
        return Answer(Start(topic, attributes));
    }
    // A client with its request ready (connected, unlocked, filled), sent only by Send: the program
    // serves the preparation meanwhile.
    QProcess* Ready(const QString& topic, const QStringList& attributes) {
        auto* p = new QProcess;
        running_.push_back(p);
        p->start(QStringLiteral(VD_AUTOMATION_REQUEST),
                 QStringList{QStringLiteral("--unlock"), QStringLiteral("8"), QStringLiteral("--hold"),
                             TCOMClient::ProgID, topic} +
                     attributes);
        EXPECT_TRUE(
            QTest::qWaitFor([p] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(p->readLine().trimmed(), "ready") << p->readAllStandardError().toStdString();
        return p;
    }
    // Sends the ready client's request without serving anything: the call waits in the program's
    // queue of events, behind those sent before it.
    static void Send(QProcess* p) {
        p->write("\n");
        EXPECT_TRUE(p->waitForBytesWritten(10000));
        // The bus and the program's bus thread take the call from the client meanwhile.
        QThread::msleep(1000);
    }

private:
    std::unique_ptr<automation::BusServer> server_;
    std::vector<QProcess*> running_;
};
