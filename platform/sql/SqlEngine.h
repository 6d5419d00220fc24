#pragma once

#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

class QSqlDatabase;
class QSqlQuery;

// What the layers above need to know of the database engine behind a Qt connection: its identifier
// limit, the index names that fit it, and the column types that keep text comparisons ignoring case.
namespace platform::sql {

enum class Engine : quint8 {
    Other,    // generic SQL-92
    SQLite,   // QSQLITE
    Firebird, // QIBASE (Firebird 3)
    Oracle,
    SQLServer
};

// The engine of a connection, by its Qt driver (and, for ODBC, by the server it reached).
Engine engineOf(const QSqlDatabase& connection);

// The longest identifier the engine takes (Firebird 3: 31, Oracle: 30); 0 where the program never
// reaches a limit.
int identifierLimit(Engine engine);

// The name of the index over one column: "TABLE_COLUMN". Where that is longer than the engine takes,
// it is cut and ends in a checksum of the whole name, so names cut to the same prefix stay distinct.
// The checksum is taken of the upper-case name: the engines fold unquoted names.
QString indexName(Engine engine, const QString& table, const QString& column);

// A plain SQL identifier: a letter or "_", then letters, digits, "_" or "$". Names that reach SQL text
// unquoted must pass it.
bool isIdentifier(const QString& name);

// The type of a text column of the given length that compares ignoring case (Cyrillic included): a
// registered collation on SQLite, UNICODE_CI on Firebird; a plain VARCHAR elsewhere. A length of 0 or
// less asks for unbounded text.
QString textColumnType(Engine engine, int length);

// Longest VARCHAR the engine keeps in characters (Firebird: 32765 bytes of UTF8); 0 when unlimited.
int maxVarcharLength(Engine engine);

// A statement the database refused, with the engine's own error code.
class SqlError : public std::runtime_error {
public:
    enum class Reason {
        Statement, // the database refused the statement
        NoCounter  // BOLD_ID does not hold exactly one row
    };
    SqlError(Reason reason, const QString& message, const QString& statement = {},
             const QString& nativeCode = {})
        : std::runtime_error(message.toStdString()), reason_(reason), message_(message),
          statement_(statement), nativeCode_(nativeCode) {}
    Reason reason() const { return reason_; }
    const QString& message() const { return message_; }
    const QString& statement() const { return statement_; }
    // SQLite result code, Firebird SQL code; empty when there is none.
    const QString& nativeCode() const { return nativeCode_; }
    // Another writer holds what the statement needed: SQLite busy or locked, Firebird update or lock
    // conflict. Such a statement may succeed when tried again.
    bool isConflict(Engine engine) const;

private:
    Reason reason_;
    QString message_;
    QString statement_;
    QString nativeCode_;
};

// While it lives, a statement of the SQLite connection that meets another writer's lock gives up after
// `ms` rather than after the connection's own wait, inside which nothing of the program runs: the caller
// waits itself, its window painting. Other engines are left as they are.
class BriefLockWait {
public:
    BriefLockWait(const QSqlDatabase& connection, int ms);
    ~BriefLockWait();
    BriefLockWait(const BriefLockWait&) = delete;
    BriefLockWait& operator=(const BriefLockWait&) = delete;

private:
    QSqlDatabase connection_;
    int saved_ = -1;             // the connection's own wait; -1 when nothing was changed
    QPointer<QObject> lockWait_; // the connection's setLockWait, capped while this lives
    int savedCap_ = -1;
};

// How the statements of a SQLite connection wait for another program's lock, in place of SQLite's own
// wait, so that a BriefLockWait caps it without statements of its own. `wait` is asked at each refused try
// of a statement, with the tries refused so far for that statement (0 at the first): it waits a moment and
// answers true to have the statement try again, or false to let it fail as busy. `wait` must neither use
// the connection nor let anything run that might (events): SQLite may not be entered from its own wait (a
// statement of the connection that meets the lock meanwhile fails at once; one that does not, corrupts
// the waiting one). Where a BriefLockWait lives, its cap ends the wait early: `wait` is still asked, and one
// that answers false gives the statement up before the cap. Holds until the
// connection is opened again; an empty `wait` puts SQLite's own wait back. Other engines are left as they
// are.
void setLockWait(const QSqlDatabase& connection, std::function<bool(int refused)> wait);

// Whether another connection holds the SQLite file for its write now (tried by taking the write lock
// and letting it go at once, within the connection's wait); false for other engines and inside an open
// transaction.
bool anotherWriterHolds(const QSqlDatabase& connection);

// Prepares and runs a statement with its values bound in order to the "?" placeholders; the query
// comes back forward-only and positioned before its first row. Raises SqlError.
QSqlQuery exec(const QSqlDatabase& connection, const QString& statement, const QList<QVariant>& values = {});

} // namespace platform::sql
