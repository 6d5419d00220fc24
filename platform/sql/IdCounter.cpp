#include "platform/sql/IdCounter.h"

#include "platform/sql/ReadWait.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace platform::sql {

namespace {

constexpr int kAttempts = 30;

SqlError noCounter() {
    return SqlError(SqlError::Reason::NoCounter,
                    QStringLiteral("BOLD_ID must hold one row with the id counter"));
}

// Advances the counter and reads the new value; on the engines that run here in one statement, so the
// value read is the one this statement wrote whatever the transaction state.
int advance(const QSqlDatabase& db, Engine engine, int n) {
    if (engine == Engine::SQLite || engine == Engine::Firebird) {
        QSqlQuery q = exec(db, QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID+? RETURNING BOLD_ID"), {n});
        // Firebird answers an update of no row with a row of NULLs, and refuses to update several rows
        // with RETURNING; SQLite returns one row per updated row.
        const bool found = q.next() && !q.value(0).isNull();
        const int value = found ? q.value(0).toInt() : 0;
        const bool single = found && (engine == Engine::Firebird || !q.next());
        q.finish();
        if (!single)
            throw noCounter();
        return value;
    }
    exec(db, QStringLiteral("UPDATE BOLD_ID SET BOLD_ID=BOLD_ID+?"), {n});
    QSqlQuery q = exec(db, QStringLiteral("SELECT BOLD_ID FROM BOLD_ID"));
    if (!q.next() || q.value(0).isNull())
        throw noCounter();
    return q.value(0).toInt();
}

int reserveIn(const QSqlDatabase& db, Engine engine, int n, int typeCode,
              const std::function<void(int)>& inserted) {
    const int first = advance(db, engine, n) - n;
    if (typeCode != -1 && n > 0) {
        const QString sql = QStringLiteral("INSERT INTO BOLD_OBJECT(BOLD_ID,BOLD_TYPE) VALUES(?,?)");
        QSqlQuery insert(db);
        bool ok = insert.prepare(sql);
        for (int id = first; ok && id < first + n; ++id) {
            insert.bindValue(0, id);
            insert.bindValue(1, typeCode);
            ok = insert.exec();
            if (ok && inserted)
                inserted(id - first + 1);
        }
        if (!ok)
            throw SqlError(SqlError::Reason::Statement, insert.lastError().text(), sql,
                           insert.lastError().nativeErrorCode());
    }
    return first;
}

// Opens a transaction of this reservation's own; false when the caller's transaction is open.
bool beginOwnTransaction(QSqlDatabase& db, Engine engine) {
    if (engine != Engine::SQLite)
        return db.transaction();
    // IMMEDIATE takes the write lock at once, waiting for other writers, so two reservations cannot
    // each hold a read lock and block one another.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    const SqlError error(SqlError::Reason::Statement, q.lastError().text(), QStringLiteral("BEGIN IMMEDIATE"),
                         q.lastError().nativeErrorCode());
    if (error.isConflict(engine))
        throw error;
    return false;
}

void commitOwnTransaction(QSqlDatabase& db) {
    if (!db.commit())
        throw SqlError(SqlError::Reason::Statement, db.lastError().text(), QStringLiteral("COMMIT"),
                       db.lastError().nativeErrorCode());
}

// A writer that reserves in a tight loop would otherwise win every time.
void pauseBeforeAttempt(int attempt) {
    QThread::msleep(QRandomGenerator::global()->bounded(1, 5 + 5 * attempt));
}

// Firebird meets another transaction's hold on the counter at the counter's update, once the transaction's
// lock timeout ran out, not as the transaction begins as SQLite does: the whole reservation is what waits.
// Firebird answers a row held past the lock timeout and one another reservation committed meanwhile with
// the same update conflict; only the time tells them apart. A conflict met within a moment's lock (another
// reservation, a statement or two long) is tried again at once; one met after a longer wait goes to the
// connection's wait (once that gives up, so does the reservation) or, without one, up at once to the caller
// that waits itself (a save), instead of holding the program inside the database try after try. Inside the
// caller's transaction (a copy's) only the connection's wait tries again: a statement Firebird refused
// changed nothing, and the same statement passes once the other transaction rolled back; once it committed,
// the snapshot stays stale and the wait runs out.
int reserveOnFirebird(QSqlDatabase& db, int n, int typeCode, const std::function<void(int)>& inserted,
                      const std::function<bool(int)>& wait) {
    if (!db.transaction())
        return waitingForOthers(db, Engine::Firebird, wait,
                                [&](bool) { return reserveIn(db, Engine::Firebird, n, typeCode, inserted); });
    bool open = true;
    return waitingForOthers(db, Engine::Firebird, wait, [&](bool) {
        for (int attempt = 1;; ++attempt) {
            QElapsedTimer took;
            took.start();
            try {
                if (!open && !(open = db.transaction()))
                    throw SqlError(SqlError::Reason::Statement, db.lastError().text(),
                                   QStringLiteral("BEGIN"), db.lastError().nativeErrorCode());
                const int first = reserveIn(db, Engine::Firebird, n, typeCode, inserted);
                open = false;
                commitOwnTransaction(db);
                return first;
            } catch (const SqlError& e) {
                if (open)
                    db.rollback();
                open = false;
                if (attempt >= kAttempts || !e.isConflict(Engine::Firebird) ||
                    took.elapsed() >= kFirstTryLockWaitMs)
                    throw;
                pauseBeforeAttempt(attempt);
            }
        }
    });
}

} // namespace

int reserveIds(QSqlDatabase& db, int n, int typeCode, const std::function<void(int)>& inserted) {
    if (n < 0)
        throw std::invalid_argument("a negative number of ids cannot be reserved");
    const Engine engine = engineOf(db);
    // Another program's write lock met by the reservation is waited for by the connection's wait for other
    // programs (its window painting, at most the machine's wait for other writers, ending when the system
    // asks the program to end); once that wait gives up, so does the reservation. Without such a wait the
    // connection waits by itself and the begin is tried again.
    const std::function<bool(int)> wait = readWaitOf(db);
    if (engine == Engine::Firebird)
        return reserveOnFirebird(db, n, typeCode, inserted, wait);
    for (int attempt = 1;; ++attempt) {
        bool own = false;
        try {
            own = waitingForOthers(db, engine, wait, [&](bool) { return beginOwnTransaction(db, engine); });
            const int first = reserveIn(db, engine, n, typeCode, inserted);
            if (own)
                commitOwnTransaction(db);
            return first;
        } catch (const SqlError& e) {
            if (own)
                db.rollback();
            // Inside the caller's transaction a conflict cannot be retried: its snapshot stays stale.
            const bool canRetry = own || (engine == Engine::SQLite && !wait &&
                                          e.statement() == QLatin1String("BEGIN IMMEDIATE"));
            if (!canRetry || attempt >= kAttempts || !e.isConflict(engine))
                throw;
            pauseBeforeAttempt(attempt);
        }
    }
}

} // namespace platform::sql
