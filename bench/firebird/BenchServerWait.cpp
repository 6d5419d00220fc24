// What the painted wait for the server (platform/firebird/ServerWait.h: a pump set, every call's wait for
// the server's answer pumping once it lasts) costs the window thread's Firebird calls the server answers at
// once, beside the same calls with no pump: statements one after another, statements with the work of
// building objects between them, a read of many rows and a save of many rows. Needs the test server
// (`eval "$(bash scripts/test-env start $PWD/build/test-env)"`). Goal: painted / plain <= 1.15 for every row.
#include "bench/RunTimes.h"
#include "platform/firebird/ServerSilence.h"
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int kStatements = 200;
constexpr int kRows = 2000;
constexpr int kSavedRows = 100;
// The work between two statements of an act that builds an object from each row.
constexpr auto kWorkBetween = std::chrono::microseconds(40);
constexpr int kRounds = 3;
const QString kConnection = QStringLiteral("bench_server_wait");

QSqlDatabase db() {
    return QSqlDatabase::database(kConnection, false);
}

void exec(QSqlQuery& q, const QString& sql) {
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

void painted(bool on) {
    platform::firebird::setServerWaitPump(on ? [](int) { return true; } : std::function<bool(int)>());
}

void work() {
    const auto until = std::chrono::steady_clock::now() + kWorkBetween;
    while (std::chrono::steady_clock::now() < until) {
    }
}

void statements(benchmark::State& state, bool on, bool withWork) {
    painted(on);
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT NAME FROM T WHERE ID = ?"));
    for (auto _ : state)
        for (int i = 0; i < kStatements; ++i) {
            q.bindValue(0, i % kRows);
            if (!q.exec() || !q.next())
                state.SkipWithError("a statement failed");
            benchmark::DoNotOptimize(q.value(0));
            if (withWork)
                work();
        }
    painted(false);
}

void read(benchmark::State& state, bool on) {
    painted(on);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    for (auto _ : state) {
        if (!q.exec(QStringLiteral("SELECT ID, NAME FROM T")))
            state.SkipWithError("the read failed");
        int rows = 0;
        while (q.next())
            ++rows;
        if (rows != kRows)
            state.SkipWithError("rows missing");
    }
    painted(false);
}

void save(benchmark::State& state, bool on) {
    painted(on);
    int turn = 0;
    for (auto _ : state) {
        db().transaction();
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE T SET NAME = ? WHERE ID = ?"));
        for (int i = 0; i < kSavedRows; ++i) {
            q.bindValue(0, QStringLiteral("row %1 turn %2").arg(i).arg(turn));
            q.bindValue(1, i);
            if (!q.exec())
                state.SkipWithError("an update failed");
        }
        if (!db().commit())
            state.SkipWithError("the commit failed");
        ++turn;
    }
    painted(false);
}

void statementsPlain(benchmark::State& s) {
    statements(s, false, false);
}
void statementsPainted(benchmark::State& s) {
    statements(s, true, false);
}
void workedPlain(benchmark::State& s) {
    statements(s, false, true);
}
void workedPainted(benchmark::State& s) {
    statements(s, true, true);
}
void readPlain(benchmark::State& s) {
    read(s, false);
}
void readPainted(benchmark::State& s) {
    read(s, true);
}
void savePlain(benchmark::State& s) {
    save(s, false);
}
void savePainted(benchmark::State& s) {
    save(s, true);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!testsupport::FirebirdServer::available()) {
        std::fprintf(stderr, "no Firebird test server: start scripts/test-env first\n");
        return 1;
    }
    try {
        testsupport::openFirebirdConnection(kConnection,
                                            testsupport::createFirebirdDatabase("bench_server_wait"));
        QSqlQuery q(db());
        exec(q, QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))"));
        db().transaction();
        q.prepare(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("row %1").arg(i));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        db().commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", e.what());
        return 1;
    }
    // The calls of this thread are the watched ones, as the program's window thread's are.
    platform::firebird::setServerSilenceBound(60);

    const BenchCases cases{{"statements_plain", statementsPlain},
                           {"statements_painted", statementsPainted},
                           {"statements_with_work_plain", workedPlain},
                           {"statements_with_work_painted", workedPainted},
                           {"read_plain", readPlain},
                           {"read_painted", readPainted},
                           {"save_plain", savePlain},
                           {"save_painted", savePainted}};
    RunTimes collector;
    RunRepeated(cases, 5, collector, kRounds);
    std::printf("\n");
    for (const char* row : {"statements", "statements_with_work", "read", "save"})
        std::printf("%s: painted / plain = %.2f (goal <= 1.15)\n", row,
                    collector.ratio(std::string(row) + "_painted", std::string(row) + "_plain"));
    return 0;
}
