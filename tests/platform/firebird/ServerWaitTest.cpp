// A connection of the thread that set the wait for a silent Firebird server, with a pump set as the
// program's window sets one, to a server of the test's own that stops answering after the first statements
// of an act were answered at once: what the pump is asked while a later statement waits, and how the
// statement ends. The server goes on by itself after a while, so that a wait without end fails the test
// instead of hanging it.
#include "platform/firebird/LockTimeout.h"
#include "platform/firebird/ServerSilence.h"
#include "testsupport/FirebirdTestDb.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kBoundSeconds = 6;
const QString kConnection = QStringLiteral("server_wait");

class ServerWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        server_ = std::make_unique<testsupport::PrivateFirebirdServer>(dir_.path());
        ASSERT_NO_THROW(server_->start());
        QString path;
        ASSERT_NO_THROW(path =
                            testsupport::createFirebirdDatabase(server_->server(), QStringLiteral("wait")));
        platform::firebird::setServerSilenceBound(kBoundSeconds);
        ASSERT_NO_THROW(testsupport::openFirebirdConnection(server_->server(), kConnection, path));
    }
    void TearDown() override {
        platform::firebird::setServerWaitPump({});
        stopped_.reset();
        QSqlDatabase::removeDatabase(kConnection);
        server_.reset();
    }
    // An act's quick statements (each answered at once), then `statement` after `before`: whether it
    // succeeded and how long it took.
    bool AfterQuickStatements(const QString& statement, qint64* tookMs, const std::function<void()>& before) {
        QSqlQuery q(QSqlDatabase::database(kConnection, false));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && q.next());
        before();
        QElapsedTimer took;
        took.start();
        const bool done = q.exec(statement) && (!q.isSelect() || q.next());
        *tookMs = took.elapsed();
        lastError_ = q.lastError().text();
        return done;
    }
    // The same with the server stopped before the statement; stoppedMs: how long it stays stopped (by
    // default until well after the wait ends).
    bool StatementAfterTheStop(qint64* tookMs, int stoppedMs = kBoundSeconds * 1000 + 10000) {
        return AfterQuickStatements(QStringLiteral("SELECT 2 FROM RDB$DATABASE"), tookMs,
                                    [&] { stopped_.emplace(*server_, stoppedMs); });
    }

    QString lastError_; // of the last statement AfterQuickStatements ran
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    std::optional<testsupport::FirebirdServerStop> stopped_;
};

// The pump is asked while the statement waits, with the time waited growing, until it gives the statement
// up: the statement then fails at once, long before the wait for a silent server ends by itself, and the
// pump hears that the call is over.
TEST_F(ServerWaitTest, AStatementThatMeetsAServerStoppedInTheMiddleOfAnActPumpsUntilGivenUp) {
    std::vector<int> asked;
    platform::firebird::setServerWaitPump([&asked](int waitedMs) {
        asked.push_back(waitedMs);
        return waitedMs < 0 || waitedMs < 400;
    });
    qint64 tookMs = 0;
    EXPECT_FALSE(StatementAfterTheStop(&tookMs));
    EXPECT_LT(tookMs, 2000) << "the statement waited for the server";
    ASSERT_GE(asked.size(), 3u) << "the wait never pumped";
    EXPECT_EQ(asked.back(), -1);
    asked.pop_back();
    EXPECT_GE(asked.front(), 40);
    EXPECT_LT(asked.front(), 200);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    EXPECT_GE(asked.back(), 400);
    EXPECT_TRUE(platform::firebird::serverTakenSilent());
}

// A statement the pump's painting sends while another of the thread waits for the server (a repaint that
// reads the catalogue) is refused at once, never sent on the connection whose answer is awaited, and says
// why; the statement that waits is answered once the server goes on after a pause shorter than the wait,
// and the connection is whole: the server is not taken for silent and the next statement is answered.
TEST_F(ServerWaitTest, AStatementSentFromThePumpWhileAnotherWaitsIsRefusedAndTheConnectionKept) {
    struct Nested {
        bool done = true;
        qint64 tookMs = -1;
        QString error;
        QString code;
        bool refusedAsSaid = false;
    };
    std::optional<Nested> nested;
    platform::firebird::setServerWaitPump([&nested](int waitedMs) {
        if (waitedMs >= 0 && !nested) {
            nested.emplace();
            nested->refusedAsSaid = platform::firebird::serverCallsRefused();
            QElapsedTimer took;
            took.start();
            QSqlQuery q(QSqlDatabase::database(kConnection, false));
            nested->done = q.exec(QStringLiteral("SELECT 3 FROM RDB$DATABASE")) && q.next();
            nested->tookMs = took.elapsed();
            nested->error = q.lastError().text();
            nested->code = q.lastError().nativeErrorCode();
        }
        return true;
    });
    qint64 tookMs = 0;
    EXPECT_TRUE(StatementAfterTheStop(&tookMs, 1500)) << "the waiting statement failed";
    EXPECT_GE(tookMs, 1000) << "the server never stopped";
    ASSERT_TRUE(nested.has_value()) << "the wait never pumped";
    EXPECT_FALSE(nested->done);
    EXPECT_LT(nested->tookMs, 100) << "the statement from the pump waited";
    EXPECT_TRUE(nested->error.contains(QStringLiteral("waits for the server's answer")))
        << nested->error.toStdString();
    // Neither a lock conflict (which a read waits out) nor a lost connection: the refusal's own code, which
    // the error keeps wherever it is handed on.
    EXPECT_EQ(nested->code, QString::number(platform::firebird::kRefusedInServerWaitCode));
    EXPECT_TRUE(nested->refusedAsSaid);
    EXPECT_FALSE(platform::firebird::serverCallsRefused());
    EXPECT_FALSE(platform::firebird::serverTakenSilent());
    QSqlQuery q(QSqlDatabase::database(kConnection, false));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT 4 FROM RDB$DATABASE")) && q.next())
        << "the connection was lost";
}

// A statement that meets a row another transaction holds, after an act's quick statements, waits inside the
// server for the transaction's bounded wait for the row: the pump is asked meanwhile as for a silent
// server, and the statement ends as the conflict once that wait is over, the connection whole.
TEST_F(ServerWaitTest, AStatementWaitingForARowAnotherTransactionHoldsPumps) {
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    QSqlQuery setup(db);
    ASSERT_TRUE(
        setup.exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))")));
    ASSERT_TRUE(setup.exec(QStringLiteral("INSERT INTO T VALUES (1, 'a')")));
    const int lockTimeout = platform::firebird::lockTimeout();
    platform::firebird::setLockTimeout(2);
    const auto restore = qScopeGuard([lockTimeout] { platform::firebird::setLockTimeout(lockTimeout); });
    testsupport::FirebirdRowHold other(db, {QStringLiteral("UPDATE T SET NAME = 'b' WHERE ID = 1")}, 20000);
    QString why;
    ASSERT_TRUE(other.holds(&why)) << why.toStdString();
    std::vector<int> asked;
    platform::firebird::setServerWaitPump([&asked](int waitedMs) {
        asked.push_back(waitedMs);
        return true;
    });
    qint64 tookMs = 0;
    EXPECT_FALSE(
        AfterQuickStatements(QStringLiteral("UPDATE T SET NAME = 'c' WHERE ID = 1"), &tookMs, [] {}));
    // The server ends its wait for the row within the timeout's last second.
    EXPECT_GE(tookMs, 500) << "the row was not held: " << lastError_.toStdString();
    EXPECT_LT(tookMs, 4000) << "the statement waited past the server's wait for the row";
    ASSERT_GE(asked.size(), 3u) << "the wait never pumped";
    EXPECT_EQ(asked.back(), -1);
    EXPECT_FALSE(other.ranOut());
    EXPECT_FALSE(platform::firebird::serverTakenSilent());
}

} // namespace
