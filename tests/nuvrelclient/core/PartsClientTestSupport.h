#pragma once

#include "nuvrelclient/core/ClientUI.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"
#include "testsupport/partsserver/FixturePartsServer.h"

#include <deque>
#include <gtest/gtest.h>
#include <optional>

// The dialogs of the core answered from queues; every dialog shown is recorded. A dialog without a
// queued answer fails the test and answers as cancelled.
class QueuedClientUI : public IClientUI {
public:
    QueuedClientUI() { SetClientUI(this); }
    ~QueuedClientUI() override { SetClientUI(nullptr); }

    struct Input {
        bool ok;
        QString text;
    };
    std::deque<int> messageAnswers;
    std::deque<Input> inputAnswers;
    std::deque<std::optional<QString>> connectionAnswers; // nullopt: cancelled
    QList<TMessageDialog> messages;
    QStringList inputs; // caption|prompt|hint|text|ok|cancel, or session|prompt|caption|text
    QStringList connections;
    QStringList helpTopics;

    int MessageDialog(const TMessageDialog& dialog) override {
        messages.append(dialog);
        if (messageAnswers.empty()) {
            ADD_FAILURE() << "unexpected message: " << dialog.Message.toStdString();
            return mrCancel;
        }
        const int a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    bool InputTextDialog(const QString& caption, const QString& prompt, const QString& hint, QString& text,
                         const QString& okCaption, const QString& cancelCaption) override {
        inputs.append(QStringList{caption, prompt, hint, text, okCaption, cancelCaption}.join('|'));
        return answerInput(text);
    }
    bool TextInput(TVXSystemState&, const QString& prompt, const QString& caption, QString& text) override {
        inputs.append(QStringList{QStringLiteral("session"), prompt, caption, text}.join('|'));
        return answerInput(text);
    }
    bool EditConnection(QString& connectionString) override {
        connections.append(connectionString);
        if (connectionAnswers.empty()) {
            ADD_FAILURE() << "unexpected connection dialog";
            return false;
        }
        const std::optional<QString> a = connectionAnswers.front();
        connectionAnswers.pop_front();
        if (!a)
            return false;
        connectionString = *a;
        return true;
    }
    void ShowHelpTopic(const QString& topic) override { helpTopics.append(topic); }

private:
    bool answerInput(QString& text) {
        if (inputAnswers.empty()) {
            ADD_FAILURE() << "unexpected input dialog";
            return false;
        }
        const Input a = inputAnswers.front();
        inputAnswers.pop_front();
        text = a.text;
        return a.ok;
    }
};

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
