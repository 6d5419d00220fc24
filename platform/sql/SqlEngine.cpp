#include "platform/sql/SqlEngine.h"

#include "platform/sql/SQLiteCollations.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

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

} // namespace

BriefLockWait::BriefLockWait(const QSqlDatabase& connection, int ms) : connection_(connection) {
    if (!connection.isOpen() || engineOf(connection) != Engine::SQLite)
        return;
    QSqlQuery q(connection);
    if (!q.exec(QStringLiteral("PRAGMA busy_timeout")) || !q.next())
        return;
    const int own = q.value(0).toInt();
    q.finish();
    if (own > ms && setBusyTimeout(connection, ms))
        saved_ = own;
}

BriefLockWait::~BriefLockWait() {
    if (saved_ >= 0 && connection_.isOpen())
        setBusyTimeout(connection_, saved_);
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
