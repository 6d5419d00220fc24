#pragma once

#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"
#include "testsupport/nuvrelclient/QueuedClientUI.h"
#include "testsupport/partsserver/FixturePartsServer.h"

#include <gtest/gtest.h>

struct LogEntry {
    QString level;
    QString subject;
};

inline QString LibraryLogPath() {
    return TSystemLog::GetPath(ddAppData) + NuvrelLogFileName;
}

// The entries of the library's log (level and subject, without prefix and time).
inline QList<LogEntry> LibraryLog() {
    QList<LogEntry> out;
    const QStringList lines = logLines(LibraryLogPath());
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line opens the log
        const QString& l = lines[i];
        const qsizetype a = l.indexOf('|');
        const qsizetype b = l.indexOf('|', a + 1);
        const qsizetype c = l.indexOf('|', b + 1);
        out.append({l.mid(b + 1, c - b - 1), l.mid(c + 1, l.size() - c - 2)});
    }
    return out;
}

inline QStringList LogSubjects(const QString& level = {}) {
    QStringList out;
    for (const LogEntry& e : LibraryLog())
        if (level.isEmpty() || e.level == level)
            out.append(e.subject);
    return out;
}

// A test that starts with an empty library log.
class LibraryLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
    }
    void TearDown() override { TSystemLog::Done(); }
};

// A session connected to a fresh fixture parts server (as the local server of the empty connection
// string), with an empty log.
class PartsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        server.makeLocalServer();
        link.RemoteConnection().Transport().setCallTimeout(10000);
        session.ServerConnect = &link;
        QString error;
        ASSERT_EQ(link.Connect(error), 0) << error.toStdString();
        server.clearRecords();
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
    }
    void TearDown() override { TSystemLog::Done(); }

    partsfixture::FixturePartsServer server;
    TServerConnect link;
    TVXSystemState session;
};
