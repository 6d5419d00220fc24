#pragma once

#include <QString>

class QSqlDatabase;
struct sqlite3;

namespace platform::sql {

// Text columns compare ignoring case on every engine. On SQLite that is a collation of our own,
// declared on each text column; it must be registered on every SQLite connection that reads or writes
// such tables, before the first statement touches such a column.
inline constexpr char kSQLiteTextCollation[] = "UNICODE_CI";

// The SQLite library's handle of an open SQLite connection; null for any other connection.
sqlite3* sqliteHandle(const QSqlDatabase& connection);

// Whether the connection is still inside the transaction it began: SQLite ends one on its own after
// some refusals (a full disk, no memory) and runs later statements each committed at once. True for
// any connection but an open SQLite one (their drivers keep the transaction until it is ended).
bool sqliteTransactionOpen(const QSqlDatabase& connection);

// Registers the collations (kSQLiteTextCollation: Unicode case folding) on an open SQLite connection.
// False when the connection is not an open SQLite connection or registration failed.
bool registerSQLiteCollations(const QSqlDatabase& connection);

// The collation declared on a column of a SQLite table ("BINARY" when none was declared); empty when
// the column is unknown or the library cannot tell.
QString sqliteColumnCollation(const QSqlDatabase& connection, const QString& table, const QString& column);

} // namespace platform::sql
