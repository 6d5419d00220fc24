#include "platform/sql/SqlEngine.h"
#include "platform/sql/ReadWait.h"

#include "platform/sql/SQLiteCollations.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace platform::sql {

Engine engineOf(const QSqlDatabase& connection) {
    if (!connection.isValid())
        return Engine::Other;
    const QString driver = connection.driverName();
    if (driver == QLatin1String("QSQLITE"))
        return Engine::SQLite;
    if (driver == QLatin1String("QIBASE"))
        return Engine::Firebird;
    if (driver == QLatin1String("QOCI"))
        return Engine::Oracle;
    switch (connection.driver()->dbmsType()) {
    case QSqlDriver::MSSqlServer:
        return Engine::SQLServer;
    case QSqlDriver::Oracle:
        return Engine::Oracle;
    case QSqlDriver::Interbase:
        return Engine::Firebird;
    case QSqlDriver::SQLite:
        return Engine::SQLite;
    default:
        return Engine::Other;
    }
}

int identifierLimit(Engine engine) {
    switch (engine) {
    case Engine::Firebird:
        return 31;
    case Engine::Oracle:
        return 30;
    default:
        return 0;
    }
}

QString indexName(Engine engine, const QString& table, const QString& column) {
    const QString name = table + QLatin1Char('_') + column;
    const int limit = identifierLimit(engine);
    if (limit == 0 || name.size() <= limit)
        return name;
    const QByteArray sum =
        QCryptographicHash::hash(name.toUpper().toUtf8(), QCryptographicHash::Sha1).left(4).toHex().toUpper();
    return name.left(limit - 1 - sum.size()) + QLatin1Char('_') + QString::fromLatin1(sum);
}

bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

int maxVarcharLength(Engine engine) {
    // Firebird counts the bytes of the longest UTF8 character (4) against its 32765.
    return engine == Engine::Firebird ? 8191 : 0;
}

QString textColumnType(Engine engine, int length) {
    const int limit = maxVarcharLength(engine);
    const bool unbounded = length <= 0 || (limit > 0 && length > limit);
    switch (engine) {
    case Engine::SQLite:
        return (unbounded ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(length)) +
               QStringLiteral(" COLLATE ") + QLatin1String(kSQLiteTextCollation);
    case Engine::Firebird:
        return (unbounded ? QStringLiteral("BLOB SUB_TYPE TEXT")
                          : QStringLiteral("VARCHAR(%1)").arg(length)) +
               QStringLiteral(" CHARACTER SET UTF8 COLLATE UNICODE_CI");
    default:
        return unbounded ? QStringLiteral("CLOB") : QStringLiteral("VARCHAR(%1)").arg(length);
    }
}

QSqlQuery exec(const QSqlDatabase& connection, const QString& statement, const QList<QVariant>& values) {
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    bool ok = q.prepare(statement);
    if (ok) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        ok = q.exec();
    }
    if (!ok)
        throw SqlError(SqlError::Reason::Statement, q.lastError().text(), statement,
                       q.lastError().nativeErrorCode());
    return q;
}

namespace {

bool setBusyTimeout(const QSqlDatabase& connection, int ms) {
    QSqlQuery q(connection);
    return q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

// SQLite's own wait on the connection, in ms (0 while a handler of the program's is set); -1 unread.
int busyTimeout(const QSqlDatabase& connection) {
    QSqlQuery q(connection);
    if (!q.exec(QStringLiteral("PRAGMA busy_timeout")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// What setLockWait set on a connection: a child of its driver, so it lives as long as any handle SQLite
// may call it for.
class LockWait : public QObject {
public:
    explicit LockWait(QObject* driver) : QObject(driver) {}
    std::function<bool(int)> wait;
    sqlite3* handle = nullptr; // the handle its handler is set on
    int ownTimeout = 5000;     // SQLite's own wait before, put back when the wait is taken away
    int cap = -1;              // a BriefLockWait's, in ms; -1 when none lives
    QElapsedTimer capped;      // since the statement met the lock, under a cap
    bool waiting = false;      // `wait` runs
};

LockWait* lockWaitOf(const QSqlDatabase& connection) {
    QSqlDriver* driver = connection.driver();
    if (!driver)
        return nullptr;
    for (QObject* child : driver->children())
        if (auto* found = dynamic_cast<LockWait*>(child))
            return found;
    return nullptr;
}

// The handler set while the connection has a LockWait: it runs instead of SQLite's own wait.
int onBusy(void* data, int refused) {
    auto* state = static_cast<LockWait*>(data);
    // A statement started by what the wait let run: SQLite is not entered again from its own wait.
    if (state->waiting)
        return 0;
    const std::function<bool(int)> wait = state->wait;
    if (!wait)
        return 0;
    state->waiting = true;
    bool again = false;
    // Nothing may leave through SQLite's frames: what the wait raises gives the statement up.
    try {
        again = wait(refused);
    } catch (...) {
        again = false;
    }
    state->waiting = false;
    // A wait that gives up ends a capped one too: the cap only shortens a wait.
    if (!again || state->cap < 0)
        return again ? 1 : 0;
    if (refused == 0 || !state->capped.isValid())
        state->capped.start();
    const qint64 left = state->cap - state->capped.elapsed();
    if (left <= 0)
        return 0;
    sqlite3_sleep(int(qMin<qint64>(left, 5)));
    return 1;
}

} // namespace

BriefLockWait::BriefLockWait(const QSqlDatabase& connection, int ms) : connection_(connection) {
    if (!connection.isOpen() || engineOf(connection) != Engine::SQLite)
        return;
    // The program's own wait on the connection: capped without a statement.
    LockWait* state = lockWaitOf(connection);
    if (state && state->wait && state->handle == sqliteHandle(connection)) {
        lockWait_ = state;
        savedCap_ = state->cap;
        state->cap = state->cap >= 0 ? qMin(state->cap, ms) : ms;
        return;
    }
    const int own = busyTimeout(connection);
    if (own > ms && setBusyTimeout(connection, ms))
        saved_ = own;
}

BriefLockWait::~BriefLockWait() {
    if (lockWait_) {
        static_cast<LockWait*>(lockWait_.data())->cap = savedCap_;
        return;
    }
    if (saved_ >= 0 && connection_.isOpen())
        setBusyTimeout(connection_, saved_);
}

void setLockWait(const QSqlDatabase& connection, std::function<bool(int refused)> wait) {
    sqlite3* handle = sqliteHandle(connection);
    LockWait* state = handle || !wait ? lockWaitOf(connection) : nullptr;
    const bool set = handle && state && state->wait && state->handle == handle;
    if (!wait) {
        if (set)
            sqlite3_busy_timeout(handle, state->ownTimeout);
        if (state) {
            state->wait = {};
            state->handle = nullptr;
        }
        return;
    }
    if (!handle)
        return;
    if (!state)
        state = new LockWait(connection.driver());
    if (!set) {
        const int own = busyTimeout(connection);
        if (own > 0)
            state->ownTimeout = own;
    }
    state->wait = std::move(wait);
    state->handle = handle;
    state->cap = -1;
    sqlite3_busy_handler(handle, &onBusy, state);
}

namespace {

// What setReadWait set on a connection: a child of its driver, as the connection's lock wait is.
class ReadWait : public QObject {
public:
    explicit ReadWait(QObject* driver) : QObject(driver) {}
    std::function<bool(int)> wait;
    int saves = 0; // NoReadWaits living
};

ReadWait* readWaitStateOf(const QSqlDatabase& connection) {
    QSqlDriver* driver = connection.isValid() ? connection.driver() : nullptr;
    if (!driver)
        return nullptr;
    for (QObject* child : driver->children())
        if (auto* found = dynamic_cast<ReadWait*>(child))
            return found;
    return nullptr;
}

} // namespace

void setReadWait(const QSqlDatabase& connection, std::function<bool(int refused)> wait) {
    ReadWait* state = readWaitStateOf(connection);
    if (!state) {
        if (!wait || !connection.isValid() || !connection.driver())
            return;
        state = new ReadWait(connection.driver());
    }
    state->wait = std::move(wait);
}

std::function<bool(int refused)> readWaitOf(const QSqlDatabase& connection) {
    const ReadWait* state = readWaitStateOf(connection);
    if (!state || state->saves > 0)
        return {};
    return state->wait;
}

NoReadWait::NoReadWait(const QSqlDatabase& connection) {
    if (ReadWait* state = readWaitStateOf(connection)) {
        ++state->saves;
        state_ = state;
    }
}

NoReadWait::~NoReadWait() {
    if (state_)
        --static_cast<ReadWait*>(state_.data())->saves;
}

bool anotherWriterHolds(const QSqlDatabase& connection) {
    if (!connection.isOpen() || engineOf(connection) != Engine::SQLite)
        return false;
    QSqlQuery q(connection);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        q.finish();
        QSqlQuery(connection).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return SqlError(SqlError::Reason::Statement, q.lastError().text(), {}, q.lastError().nativeErrorCode())
        .isConflict(Engine::SQLite);
}

bool SqlError::isConflict(Engine engine) const {
    if (engine == Engine::SQLite)
        return nativeCode_ == QLatin1String("5") || nativeCode_ == QLatin1String("6");
    if (engine == Engine::Firebird)
        return nativeCode_ == QLatin1String("-913") || nativeCode_ == QLatin1String("-901");
    return false;
}

} // namespace platform::sql
