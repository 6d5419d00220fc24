#pragma once

#include <QtGlobal>

class QSqlDatabase;

// The kind of database a connection reaches; the patches and the schema editor choose their SQL
// dialect by it. The numbers are stored and compared as bytes, 0 when the kind is not recognised.
enum class TDatabaseKind : quint8 {
    Unknown = 0,
    Access = 1,    // the file database; on this platform a SQLite file
    Interbase = 2, // InterBase/Firebird; executed on Firebird 3
    SQLServer = 3,
    Oracle = 4,
    Linter = 5,
};

// The kind of an open (or at least configured) connection, taken from its Qt driver: QSQLITE is the
// file database, QIBASE is Firebird, QOCI is Oracle, and QODBC tells SQL Server and Oracle apart by the
// server it reached. An invalid connection gives Unknown.
TDatabaseKind DBKindOfConnection(const QSqlDatabase& connection);
