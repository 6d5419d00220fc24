#pragma once

#include "platform/objectsystem/persist/Mapping.h"
#include "platform/sql/SqlEngine.h"

#include <QStringList>

class QSqlDatabase;

namespace osys::persist {

// The SQL type of a column on the engine: INTEGER, SMALLINT, DOUBLE PRECISION, text that compares
// ignoring case, BLOB (Firebird: BLOB SUB_TYPE 0), TIMESTAMP / DATE / TIME.
QString columnType(const Column& column, platform::sql::Engine engine);

// CREATE TABLE and CREATE INDEX statements of the object system's tables and of every class table.
QStringList schemaStatements(const Mapping& mapping, platform::sql::Engine engine);

// Creates the tables and indexes in an empty database and fills them: the id counter (firstId is the
// first id handed out), a type row per class with a type code (the class name in upper case) and a row
// per class table. Each schema statement is committed on its own (Firebird cannot fill a table in the
// transaction that created it). Raises PersistenceError.
void createSchema(QSqlDatabase& connection, const Mapping& mapping, int firstId = 1);

} // namespace osys::persist
