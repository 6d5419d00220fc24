/*
 * Reads and changes a database schema over a Qt connection, with catalogue queries of its own for
 * SQLite and Firebird and Qt's metadata for other drivers. A schema method checks the names, lets
 * the dialect build the statement and gives it to ExecSchemaChange, which hands it to router_ when
 * one is set or else runs it and commits it on Firebird. Statements run by ExecSQLWithParams pass
 * gate_ first and are reported to statementSink_ afterwards. A refused or failed change goes to
 * OnError and answers false, while catalogue reads and opened queries raise ESQLDirectError.
 * SQLite column types are changed by rebuilding the table.
 */
#include "Client/base/ADOConnectionEditor.h"

#include "Client/base/Localization.h"
#include "platform/sql/IdCounter.h"
#include "platform/sql/SQLiteCollations.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Translates the platform's error into ESQLDirectError, keeping message, statement and native
// code, so that callers of this class meet one exception type.
QSqlQuery RunQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    try {
        return platform::sql::exec(db, sql, binds);
    } catch (const platform::sql::SqlError& e) {
        throw ESQLDirectError(e.message(), e.statement(), e.nativeCode());
    }
}

// The statement's error text; an empty statement is refused before the driver sees it.
QString ExecError(const QSqlQuery& q, const QString& statement) {
    if (statement.trimmed().isEmpty())
        return LocalizeString(QStringLiteral("Текст SQL-запроса пуст"));
    return q.lastError().text();
}

QString InvalidNameText(const QString& name) {
    return LocalizeString(QStringLiteral("Недопустимое имя объекта базы данных: \"%1\"")).arg(name);
}

// Qt reaches Firebird through its InterBase driver, hence the driver name.
bool IsFirebirdConnection(const QSqlDatabase& db) {
    return db.isValid() && db.driverName() == QLatin1String("QIBASE");
}
bool IsSQLiteConnection(const QSqlDatabase& db) {
    return db.isValid() && db.driverName() == QLatin1String("QSQLITE");
}

// Doubles the quotes inside the name, as SQL requires within a quoted identifier: a"b becomes
// "a""b". The name is taken by value because replace changes it in place.
QString Quoted(QString name) {
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Firebird's own field type codes.
void FirebirdField(int type, int subType, int scale, int charLength, int& fieldType, int& size) {
    // Firebird keeps exact decimals in its whole-number types with a negative scale: 1234 with
    // scale -2 is 12.34. Such a column has to be ftBCD, as reading it as an integer type would
    // lose the fraction. A NULL scale or subtype arrives as 0 and so counts as a plain integer.
    const bool exact = scale < 0 || subType == 1 || subType == 2;
    size = 0;
    switch (type) {
    case 7:
        fieldType = exact ? ftBCD : ftSmallint;
        break;
    case 8:
        fieldType = exact ? ftBCD : ftInteger;
        break;
    case 16:
        fieldType = exact ? ftBCD : ftLargeint;
        break;
    case 10:
    case 27:
        fieldType = ftFloat;
        break;
    case 14:
        fieldType = ftFixedChar;
        // Counted in characters, since Columns passes RDB$CHARACTER_LENGTH and not the length in
        // bytes. Types without a text length keep size 0.
        size = charLength;
        break;
    case 37:
        fieldType = ftString;
        size = charLength;
        break;
    case 261:
        // Subtype 1 is text; the other subtypes are treated as binary.
        fieldType = subType == 1 ? ftMemo : ftBlob;
        break;
    case 12:
        fieldType = ftDate;
        break;
    case 13:
        fieldType = ftTime;
        break;
    case 35:
        fieldType = ftDateTime;
        break;
    default:
        fieldType = ftUnknown;
    }
}

int QtField(const QSqlField& field, int& size) {
    size = 0;
    switch (field.metaType().id()) {
    case QMetaType::QString:
        // Qt reports a negative length when it does not know it; that becomes 0, the same as for
        // types without a size.
        size = qMax(0, field.length());
        return ftString;
    case QMetaType::Short:
        return ftSmallint;
    case QMetaType::Int:
        return ftInteger;
    case QMetaType::LongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    default:
        return ftUnknown;
    }
}

// All indexes of a table with their columns, in index-name order; the ones that back key constraints
// cannot be dropped and are left out.
struct RawIndex {
    QString Name;
    QStringList Columns;
};

// Answers one entry per index from rows that hold one index column each. The order by name and
// then by position is what lets the loop group them. Engines other than SQLite and Firebird give
// an empty list, which the callers cannot tell from a table without indexes.
QList<RawIndex> ReadIndexes(const QSqlDatabase& db, const QString& table) {
    QString sql;
    if (IsSQLiteConnection(db)) {
        // Origin 'c' marks indexes made by CREATE INDEX, as opposed to those SQLite makes for keys
        // and unique constraints. An indexed expression has no column name, so it yields no entry
        // among the columns.
        sql = QStringLiteral(
            "SELECT il.name, ii.name FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii "
            "WHERE il.origin = 'c' AND ii.name IS NOT NULL ORDER BY il.name, ii.seqno");
    } else if (IsFirebirdConnection(db)) {
        // Catalogue names can be padded with blanks, hence the TRIM. The table name is bound
        // twice, once to be raised to capitals and once as written.
        sql = QStringLiteral(
            "SELECT TRIM(i.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME) FROM RDB$INDICES i "
            "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
            "WHERE i.RDB$RELATION_NAME IN (UPPER(CAST(? AS VARCHAR(63))), CAST(? AS VARCHAR(63))) AND "
            "COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 "
            "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c WHERE "
            "c.RDB$INDEX_NAME = i.RDB$INDEX_NAME) "
            "ORDER BY 1, s.RDB$FIELD_POSITION");
    } else {
        // Qt offers no index catalogue for the other engines.
        return {};
    }
    QList<RawIndex> result;
    // The catalogue keeps plain names in capitals: comparing the stored name itself lets the server use
    // its index on the relation name; a quoted name is found as written.
    QSqlQuery q =
        RunQuery(db, sql, IsFirebirdConnection(db) ? QVariantList{table, table} : QVariantList{table});
    while (q.next()) {
        const QString name = q.value(0).toString();
        // A new entry starts when the name differs from the last one. Rows (IX_A, X), (IX_A, Y),
        // (IX_B, Z) give IX_A with X and Y, then IX_B with Z.
        if (result.isEmpty() || result.last().Name != name)
            result.append({name, {}});
        result.last().Columns.append(q.value(1).toString());
    }
    return result;
}

} // namespace

TADOFieldDef NewFieldDef(const QString& name, const TADOColumnDesc& desc) {
    return {name, desc.FieldType, desc.Size, desc.IndexKind};
}

// Makes a schema change usable at once on Firebird, where it takes effect at commit: a column just
// added could not be filled before that. True means that an open transaction was committed,
// including any earlier work in it.
bool CommitSchemaChange(QSqlDatabase& connection) {
    // commit() is false when no transaction is open: then the statement was committed on its own.
    if (!IsFirebirdConnection(connection) || !connection.commit())
        return false;
    // A new transaction replaces the one just ended, so the caller is still inside one, as before
    // the call.
    connection.transaction();
    return true;
}

TADOConnectionEditor::TADOConnectionEditor(const QSqlDatabase& connection) : procList_(*this) {
    SetConnection(connection);
}

TADOConnectionEditor::~TADOConnectionEditor() = default;

void TADOConnectionEditor::SetConnection(const QSqlDatabase& connection) {
    connection_ = connection;
    // The dialect follows the connection. An invalid connection is stored too, but the dialect of
    // the previous one stays.
    if (connection.isValid())
        dialect_ = TSqlDialect::OfConnection(connection);
}

// The handler takes precedence, and the sink gets the text just when no handler is set. With
// neither, the error is dropped here and the false result of the calling method is the sole sign
// of it.
void TADOConnectionEditor::OnError(const QString& sender, const QString& statement, const QString& error) {
    if (refusalHandler_)
        refusalHandler_(sender, statement, error);
    else if (errorSink_)
        errorSink_(QStringLiteral("%1\n%2\n%3").arg(sender, statement, error));
}

// The path for statements that change something: gate, prepare, bind, execute, then report. The
// order matters to the receivers, as the gate sees a statement before the driver does and the
// statement sink hears of it just after it succeeded.
bool TADOConnectionEditor::ExecSQLWithParams(const QString& sender, const QString& statement,
                                             const QList<TADOParamDesc>& params, const QVariantList& values) {
    // The gate answers the reason for a refusal; an empty answer, or no gate, lets the statement
    // through.
    if (const QString refused = gate_ ? gate_(statement) : QString(); !refused.isEmpty()) {
        OnError(sender, statement, refused);
        return false;
    }
    QSqlQuery q(connection_);
    // An empty statement stops the evaluation before prepare; ExecError then supplies a text of
    // its own for it.
    bool ok = !statement.trimmed().isEmpty() && q.prepare(statement);
    if (ok) {
        BindADOParams(q, params, values);
        ok = q.exec();
    }
    if (!ok) {
        // Read before finish, which can reset the query's error. Finishing before OnError means
        // the handler runs with no statement still open.
        const QString error = ExecError(q, statement);
        q.finish();
        OnError(sender, statement, error);
        return false;
    }
    q.finish();
    if (statementSink_)
        statementSink_(statement, params, values);
    return true;
}

bool TADOConnectionEditor::ExecSQLFor(const QString& sender, const QString& statement) {
    return ExecSQLWithParams(sender, statement, {}, {});
}

bool TADOConnectionEditor::ExecSQL(const QString& statement) {
    return ExecSQLFor(ClassName(), statement);
}

// For statements that return rows. A failure is raised and not sent to OnError, and the query
// comes back executed but standing before its first row, so the caller has to call next.
QSqlQuery TADOConnectionEditor::OpenWithParams(const QString& statement, const QList<TADOParamDesc>& params,
                                               const QVariantList& values) {
    QSqlQuery q(connection_);
    bool ok = !statement.trimmed().isEmpty() && q.prepare(statement);
    if (ok) {
        BindADOParams(q, params, values);
        ok = q.exec();
    }
    if (!ok)
        throw ESQLDirectError(ExecError(q, statement), statement, q.lastError().nativeErrorCode());
    return q;
}

QSqlQuery TADOConnectionEditor::OpenSQL(const QString& statement) {
    return OpenWithParams(statement, {}, {});
}

// Counts real tables alone; views and the engine's own tables do not qualify on SQLite and
// Firebird. The name is matched without regard to the case of plain names.
bool TADOConnectionEditor::TableExists(const QString& table) {
    if (IsSQLiteConnection(connection_)) {
        // The underscore is a wildcard in LIKE, so it is escaped: without that, an ordinary table
        // called sqliteX1 would be taken for an internal one.
        QSqlQuery q =
            RunQuery(connection_,
                     QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name = ? COLLATE NOCASE"),
                     {table});
        return q.next() && q.value(0).toInt() > 0;
    }
    if (IsFirebirdConnection(connection_)) {
        // A view has its compiled query in RDB$VIEW_BLR, so a NULL there leaves tables. A table
        // asked for as Orders is found both as ORDERS and as a quoted "Orders".
        QSqlQuery q =
            RunQuery(connection_,
                     QStringLiteral(
                         "SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                         "AND RDB$VIEW_BLR IS NULL "
                         "AND RDB$RELATION_NAME IN (UPPER(CAST(? AS VARCHAR(63))), CAST(? AS VARCHAR(63)))"),
                     {table, table});
        return q.next() && q.value(0).toInt() > 0;
    }
    return connection_.tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

// Gives the columns in table order. An unknown table is not an error but an empty list, on which
// FindColumn and the methods above it rely. DeclaredType is filled for SQLite alone; elsewhere it
// stays empty.
QList<TADOConnectionEditor::ColumnInfo> TADOConnectionEditor::Columns(const QString& table) {
    QList<ColumnInfo> result;
    if (IsSQLiteConnection(connection_)) {
        QSqlQuery q = RunQuery(
            connection_, QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table});
        while (q.next()) {
            ColumnInfo c{q.value(0).toString(), q.value(1).toString()};
            // SQLite keeps the type as the text it was declared with, so field type and size have
            // to be derived from that text.
            DeclaredTypeToField(c.DeclaredType, c.FieldType, c.Size);
            result.append(c);
        }
    } else if (IsFirebirdConnection(connection_)) {
        // Firebird stores a column's type in a separate row of RDB$FIELDS, named by the column's
        // RDB$FIELD_SOURCE, hence the join.
        QSqlQuery q = RunQuery(
            connection_,
            QStringLiteral(
                "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE, "
                "f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf "
                "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                "WHERE rf.RDB$RELATION_NAME IN (UPPER(CAST(? AS VARCHAR(63))), CAST(? AS VARCHAR(63))) "
                "ORDER BY rf.RDB$FIELD_POSITION"),
            {table, table});
        while (q.next()) {
            ColumnInfo c{q.value(0).toString(), {}};
            FirebirdField(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(),
                          c.FieldType, c.Size);
            result.append(c);
        }
    } else {
        const QSqlRecord record = connection_.record(table);
        for (int i = 0; i < record.count(); ++i) {
            ColumnInfo c{record.fieldName(i), {}};
            c.FieldType = QtField(record.field(i), c.Size);
            result.append(c);
        }
    }
    return result;
}

// Reads the whole column list on each call. The output is written just when the column is found.
bool TADOConnectionEditor::FindColumn(const QString& table, const QString& column, ColumnInfo& info) {
    for (const ColumnInfo& c : Columns(table)) {
        if (c.Name.compare(column, Qt::CaseInsensitive) == 0) {
            info = c;
            return true;
        }
    }
    return false;
}

bool TADOConnectionEditor::ColumnExists(const QString& table, const QString& column) {
    ColumnInfo info;
    return FindColumn(table, column, info);
}

// Answers ftUnknown both for a missing column and for a type that is not recognised; ColumnExists
// tells the two apart.
int TADOConnectionEditor::GetColumnType(const QString& table, const QString& column) {
    ColumnInfo info;
    return FindColumn(table, column, info) ? info.FieldType : ftUnknown;
}

int TADOConnectionEditor::GetColumnSize(const QString& table, const QString& column) {
    ColumnInfo info;
    return FindColumn(table, column, info) ? info.Size : 0;
}

QStringList TADOConnectionEditor::GetIndexNames(const QString& table) {
    QStringList names;
    for (const RawIndex& index : ReadIndexes(connection_, table))
        names.append(index.Name);
    return names;
}

// Answers one entry per distinct column list, joined with semicolons, so indexes that cover the
// same columns are merged. The order of columns counts: A;B and B;A are two entries.
QList<TADOIndexInfo> TADOConnectionEditor::GetIndexes(const QString& table) {
    QList<TADOIndexInfo> result;
    for (const RawIndex& index : ReadIndexes(connection_, table)) {
        const QString fields = index.Columns.join(QLatin1Char(';'));
        auto same = std::find_if(result.begin(), result.end(), [&](const TADOIndexInfo& i) {
            return i.Fields.compare(fields, Qt::CaseInsensitive) == 0;
        });
        // ReadIndexes delivers in name order, so the last name wins: IX_A and IX_B, both over
        // NAME, leave one entry NAME with IX_B.
        if (same != result.end())
            same->Name = index.Name;
        else
            result.append({fields, index.Name});
    }
    return result;
}

// Tells whether the column alone is kept unique. A member of a key over several columns does not
// count, since its values may repeat. On engines other than SQLite and Firebird the answer is
// false without looking.
bool TADOConnectionEditor::HasUniqueKey(const QString& table, const QString& column) {
    QString sql;
    QVariantList binds;
    if (IsSQLiteConnection(connection_)) {
        // Two cases are joined, because an INTEGER PRIMARY KEY in SQLite has no entry in the index
        // list. The first part takes the sole key column: with a key over A and B, A has pk 1, but
        // the count of key columns is 2 and no row comes. The second part takes unique indexes of
        // exactly one column.
        sql = QStringLiteral(
            "SELECT 1 FROM pragma_table_info(?) WHERE pk = 1 AND UPPER(name) = UPPER(?) "
            "AND (SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0) = 1 "
            "UNION ALL SELECT 1 FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii "
            "WHERE il.\"unique\" = 1 AND UPPER(ii.name) = UPPER(?) "
            "AND (SELECT COUNT(*) FROM pragma_index_info(il.name)) = 1");
        // The order follows the five question marks of the statement from first to last.
        binds = {table, column, table, table, column};
    } else if (IsFirebirdConnection(connection_)) {
        // A primary key or unique constraint is backed by a unique index of its own.
        sql = QStringLiteral(
            "SELECT 1 FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
            "WHERE i.RDB$RELATION_NAME IN (UPPER(CAST(? AS VARCHAR(63))), CAST(? AS VARCHAR(63))) "
            "AND i.RDB$UNIQUE_FLAG = 1 AND i.RDB$SEGMENT_COUNT = 1 "
            "AND TRIM(s.RDB$FIELD_NAME) = UPPER(CAST(? AS VARCHAR(63)))");
        binds = {table, table, column};
    } else {
        return false;
    }
    QSqlQuery q = RunQuery(connection_, sql, binds);
    return q.next();
}

// Names are put into statements as text, since an identifier cannot be bound, so each has to pass
// IsSQLIdentifier beforehand. The first bad name ends the check and is reported, with the
// operation's name in place of a statement.
bool TADOConnectionEditor::CheckNames(const QString& operation, const QStringList& names) {
    for (const QString& name : names) {
        if (!IsSQLIdentifier(name)) {
            OnError(ClassName(), operation, InvalidNameText(name));
            return false;
        }
    }
    return true;
}

bool TADOConnectionEditor::ExecSchemaChange(const QString& statement, TSchemaChangeKind kind,
                                            const QString& undoStatement) {
    // A router takes over completely: its answer is returned, and nothing is executed or committed
    // here. The kind and the undo statement are used on this path alone.
    if (router_)
        return router_(kind, statement, undoStatement);
    if (!ExecSQL(statement))
        return false;
    // The commit must stay the left operand: with the two swapped, a missing sink would skip the
    // commit itself. The sink hears of a change just when an open transaction was really
    // committed.
    if (CommitSchemaChange(connection_) && commitSink_)
        commitSink_(statement);
    return true;
}

bool TADOConnectionEditor::DropTable(const QString& table) {
    if (!CheckNames(QStringLiteral("DropTable"), {table}))
        return false;
    // A missing table counts as done, so a removal can be repeated. The same holds for a missing
    // column in DropColumn.
    if (!TableExists(table))
        return true;
    return ExecSchemaChange(dialect_.DropTableStatement(table), TSchemaChangeKind::Removal);
}

bool TADOConnectionEditor::AlterColumnType(const QString& table, const QString& column,
                                           const QString& typeText) {
    // The type goes into the statement as text, so its form is restricted: words, at most one pair
    // of brackets with one or two numbers, then more words. VARCHAR(50), NUMERIC(15, 2) and DOUBLE
    // PRECISION match; a text with a semicolon or a quote in it does not.
    static const QRegularExpression typePattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_ ]*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?"
                       "[A-Za-z0-9_ ]*$"));
    if (!CheckNames(QStringLiteral("AlterColumnType"), {table, column}))
        return false;
    if (!typePattern.match(typeText).hasMatch()) {
        OnError(ClassName(), QStringLiteral("AlterColumnType"),
                LocalizeString(QStringLiteral("Недопустимый тип столбца: \"%1\"")).arg(typeText));
        return false;
    }
    // This branch does not go through ExecSchemaChange: RebuildSQLiteTable runs its steps itself
    // and asks the gate for them.
    if (dialect_.IsSQLite())
        return RebuildSQLiteTable(table, column, typeText);
    return ExecSchemaChange(dialect_.AlterColumnTypeStatement(table, column, typeText));
}

bool TADOConnectionEditor::RebuildSQLiteTable(const QString& table, const QString& column,
                                              const QString& typeText) {
    struct Def {
        QString name, type, defaultValue;
        bool notNull = false;
        // Place in the primary key counted from 1, or 0 for a column outside it.
        int pk = 0;
    };
    QList<Def> defs;
    QString tableName;
    QStringList indexSql;
    {
        // Fetches the table's name in its stored spelling, which the later exact comparison with
        // tbl_name and the new CREATE TABLE need. The reading queries live in inner blocks so that
        // they are closed before the rebuild, as SQLite refuses to drop a table while a SELECT on
        // the connection is still open.
        QSqlQuery q = RunQuery(
            connection_,
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
            {table});
        if (q.next())
            tableName = q.value(0).toString();
    }
    // For an unknown table the definitions stay empty, and the search for the column below then
    // fails and reports it.
    if (!tableName.isEmpty()) {
        QSqlQuery q = RunQuery(
            connection_,
            QStringLiteral(
                "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
            {tableName});
        while (q.next())
            defs.append({q.value(0).toString(), q.value(1).toString(),
                         q.value(3).isNull() ? QString() : q.value(3).toString(), q.value(2).toInt() != 0,
                         q.value(4).toInt()});
        // Dropping the table drops its indexes and triggers too; both are made again after the rows
        // are back ("index" sorts before "trigger"), so that putting the rows back fires no trigger.
        QSqlQuery qi =
            RunQuery(connection_,
                     QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                    "AND tbl_name = ? AND sql IS NOT NULL ORDER BY type, name"),
                     {tableName});
        while (qi.next())
            indexSql.append(qi.value(0).toString());
    }
    auto target = std::find_if(defs.begin(), defs.end(), [&](const Def& d) {
        return d.name.compare(column, Qt::CaseInsensitive) == 0;
    });
    // Serves the error report as a readable statement; it is not executed.
    const QString operation =
        QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3").arg(table, column, typeText);
    if (target == defs.end()) {
        OnError(
            ClassName(), operation,
            LocalizeString(QStringLiteral("Столбец \"%1\" не найден в таблице \"%2\"")).arg(column, table));
        return false;
    }

    QStringList columnTexts, names;
    // Holds pointers into defs, and the loop recognises the target by its address, so defs must
    // not be altered from here on.
    QList<const Def*> keys;
    for (const Def& d : defs) {
        QString text = Quoted(d.name) + QLatin1Char(' ');
        if (&d == &*target) {
            text += dialect_.ColumnTypeText(typeText);
        } else {
            // The collation is looked up on the old table, while it still exists, so that
            // comparisons on the untouched columns do not change. BINARY is SQLite's default and
            // needs no clause; another named collation is written out; with none reported, the
            // dialect decides the type text.
            const QString collation = platform::sql::sqliteColumnCollation(connection_, tableName, d.name);
            if (collation.isEmpty())
                text += dialect_.ColumnTypeText(d.type);
            else if (collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0)
                text += d.type;
            else
                text += d.type + QStringLiteral(" COLLATE ") + collation;
        }
        if (d.notNull)
            text += QStringLiteral(" NOT NULL");
        // The default is kept as SQL text, so a default of an empty string arrives as two quotes
        // and is not mistaken for no default.
        if (!d.defaultValue.isEmpty())
            text += QStringLiteral(" DEFAULT ") + d.defaultValue;
        columnTexts.append(text);
        names.append(Quoted(d.name));
        if (d.pk > 0)
            keys.append(&d);
    }
    if (!keys.isEmpty()) {
        // The key may list its columns in another order than the table does. With A at place 2 and
        // B at place 1, the clause becomes PRIMARY KEY ("B", "A").
        std::sort(keys.begin(), keys.end(), [](const Def* a, const Def* b) { return a->pk < b->pk; });
        QStringList keyNames;
        for (const Def* k : keys)
            keyNames.append(Quoted(k->name));
        columnTexts.append(QStringLiteral("PRIMARY KEY (%1)").arg(keyNames.join(QStringLiteral(", "))));
    }

    // SQLite cannot change a column's type: the rows are set aside, the table is made again with the
    // new type and the rows come back, inside a savepoint so that a failure leaves the table as it was.
    // Views over the table keep working, since the table keeps its name throughout.
    const QString quotedTable = Quoted(tableName), columns = names.join(QStringLiteral(", "));
    // The order is essential: the rows are copied before the drop, and the copy is removed once
    // they are back. It sits in the temp schema, and the insert names its columns on both sides
    // instead of relying on their position.
    QStringList steps{
        QStringLiteral("SAVEPOINT vd_rebuild"),
        QStringLiteral("CREATE TEMP TABLE vd_rebuild_copy AS SELECT * FROM %1").arg(quotedTable),
        QStringLiteral("DROP TABLE %1").arg(quotedTable),
        QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedTable, columnTexts.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM temp.vd_rebuild_copy").arg(quotedTable, columns),
        QStringLiteral("DROP TABLE temp.vd_rebuild_copy"),
    };
    steps += indexSql;
    steps.append(QStringLiteral("RELEASE vd_rebuild"));
    for (const QString& step : steps) {
        QSqlQuery q(connection_);
        // The gate is asked for each step but the opening savepoint. A refusal halfway is handled
        // like a failed statement, so the steps already done are undone.
        const QString refused = gate_ && step != steps.first() ? gate_(step) : QString();
        if (refused.isEmpty() && q.exec(step))
            continue;
        const QString error = refused.isEmpty() ? q.lastError().text() : refused;
        q.finish();
        // When the savepoint itself failed there is nothing to go back to.
        if (step != steps.first()) {
            QSqlQuery undo(connection_);
            // ROLLBACK TO undoes the steps but leaves the savepoint open; the RELEASE after it
            // closes it, so that no transaction stays behind.
            undo.exec(QStringLiteral("ROLLBACK TO vd_rebuild"));
            undo.exec(QStringLiteral("RELEASE vd_rebuild"));
        }
        // Reported after the undo, so a handler that looks at the table finds it in its earlier
        // state. The statement given is the step that failed.
        OnError(ClassName(), step, error);
        return false;
    }
    return true;
}

bool TADOConnectionEditor::DropIndex(const QString& table, const QString& index) {
    if (!CheckNames(QStringLiteral("DropIndex"), {table, index}))
        return false;
    return ExecSchemaChange(dialect_.DropIndexStatement(table, index), TSchemaChangeKind::Removal);
}

// The names are collected before the first drop. DropIndex stands left of the && so that the
// remaining indexes are still tried after one has failed.
bool TADOConnectionEditor::DropIndexes(const QString& table) {
    bool ok = true;
    for (const QString& index : GetIndexNames(table))
        ok = DropIndex(table, index) && ok;
    return ok;
}

// Adds the column, fills it and indexes it, and records each step separately, because
// ReplaceColumn must know which of them failed. Steps do not undo one another: a column whose
// filling failed stays in the table.
TADOConnectionEditor::AddOutcome TADOConnectionEditor::AddColumnSteps(const QString& table,
                                                                      const QString& column,
                                                                      const QString& valueExpression,
                                                                      const TADOColumnDesc& desc) {
    // The filled and indexed marks keep their initial values when no value or no index was asked
    // for.
    AddOutcome outcome;
    if (!CheckNames(QStringLiteral("AddColumn"), {table, column}))
        return outcome;
    // The matching DROP COLUMN goes along as the undo statement.
    outcome.added =
        ExecSchemaChange(dialect_.AddColumnStatement(table, column, desc.FieldType, desc.Size),
                         TSchemaChangeKind::Addition, dialect_.DropColumnStatement(table, column));
    if (!outcome.added)
        return outcome;
    if (!valueExpression.isEmpty()) {
        // The fill value is another column or a number; a number goes in as a bound value.
        const QString update = QStringLiteral("UPDATE %1 SET %2=").arg(table, column);
        // Three forms are told apart: OLDCOL is an identifier and is copied by name, 12 is bound
        // as a large integer, 1.5 is bound as a floating-point number. Trying the integer form as
        // well keeps long whole numbers exact, which a double would round.
        bool isInteger = false, isNumber = false;
        const qlonglong integer = valueExpression.toLongLong(&isInteger);
        const double number = valueExpression.toDouble(&isNumber);
        if (IsSQLIdentifier(valueExpression)) {
            outcome.filled = ExecSQL(update + valueExpression);
        } else if (isInteger || isNumber) {
            outcome.filled =
                ExecSQLWithParams(ClassName(), update + QStringLiteral(":VALUE"),
                                  {{QStringLiteral("VALUE"), isInteger ? int(ftLargeint) : int(ftFloat)}},
                                  {isInteger ? QVariant(integer) : QVariant(number)});
        } else {
            // Neither a column name nor a number: the text is reported and not executed.
            OnError(
                ClassName(), update + valueExpression,
                LocalizeString(QStringLiteral("Недопустимое значение столбца: \"%1\"")).arg(valueExpression));
            outcome.filled = false;
        }
    }
    // Comes after the filling, so a unique index is built over the final values and fails when
    // they repeat.
    if (desc.IndexKind == ikIndex || desc.IndexKind == ikUnique)
        outcome.indexed = CreateIndex(table, column, desc.IndexKind);
    return outcome;
}

bool TADOConnectionEditor::AddColumn(const QString& table, const QString& column,
                                     const QString& valueExpression, const TADOColumnDesc& desc) {
    const AddOutcome outcome = AddColumnSteps(table, column, valueExpression, desc);
    return outcome.added && outcome.filled && outcome.indexed;
}

bool TADOConnectionEditor::DropColumn(const QString& table, const QString& column) {
    if (!CheckNames(QStringLiteral("DropColumn"), {table, column}))
        return false;
    if (!ColumnExists(table, column))
        return true;
    bool ok = true;
    // Every index over this column alone goes first; indexes over several columns stay.
    for (const RawIndex& index : ReadIndexes(connection_, table)) {
        if (index.Columns.size() == 1 && index.Columns.first().compare(column, Qt::CaseInsensitive) == 0)
            ok = DropIndex(table, index.Name) && ok;
    }
    // The column drop is attempted even when an index drop failed, but the answer is true just
    // when all of them succeeded.
    return ExecSchemaChange(dialect_.DropColumnStatement(table, column), TSchemaChangeKind::Removal) && ok;
}

// Moves a column's values to a new column: add it, fill it from the old one, then drop the old
// one. The old column's name serves as the value expression of AddColumnSteps.
bool TADOConnectionEditor::ReplaceColumn(const QString& table, const QString& oldColumn,
                                         const TADOColumnDesc& desc, const QString& newColumn) {
    if (!CheckNames(QStringLiteral("ReplaceColumn"), {table, oldColumn, newColumn}))
        return false;
    // Consulted when the add fails. A new column that was already there then points to an earlier
    // run, and the old column may go; otherwise the method stops and keeps it.
    const bool existed = ColumnExists(table, newColumn);
    const AddOutcome outcome = AddColumnSteps(table, newColumn, oldColumn, desc);
    // The old column goes when its values were copied, or when the new column was there already (an
    // interrupted upgrade running again); otherwise dropping it would lose its values.
    if (outcome.added ? !outcome.filled : !existed)
        return false;
    const bool dropped = DropColumn(table, oldColumn);
    // True stands for a complete replacement within this call. A run that found the new column in
    // place has added false and answers false even when the drop succeeded.
    return dropped && outcome.added && outcome.indexed;
}

bool TADOConnectionEditor::CreateIndex(const QString& table, const QString& column, int flags) {
    if (!CheckNames(QStringLiteral("CreateIndex"), {table, column}))
        return false;
    // The undo statement drops the index by the name that IndexName derives, so it fits just as
    // long as CreateIndexStatement uses that same name.
    return ExecSchemaChange(dialect_.CreateIndexStatement(table, column, flags), TSchemaChangeKind::Addition,
                            dialect_.DropIndexStatement(table, dialect_.IndexName(table, column)));
}

// The system columns come first, then the caller's. No name is checked here; CreateTable does that
// before it uses the text.
QString TADOConnectionEditor::CreateTableStatement(const QString& table,
                                                   const QList<TADOFieldDef>& defs) const {
    QStringList texts;
    for (const TADOFieldDef& d : SystemColumns() + defs)
        texts.append(dialect_.ColumnText(d.Name, d.FieldType, d.Size));
    return dialect_.CreateTableStatement(table, texts);
}

bool TADOConnectionEditor::CreateTable(const QString& table, const QList<TADOFieldDef>& defs) {
    const QList<TADOFieldDef> all = SystemColumns() + defs;
    QStringList names{table};
    for (const TADOFieldDef& d : all)
        names.append(d.Name);
    // The table name and all column names are checked together before anything runs, so one bad
    // name means that no table is made.
    if (!CheckNames(QStringLiteral("CreateTable"), names))
        return false;
    bool ok = ExecSchemaChange(CreateTableStatement(table, defs), TSchemaChangeKind::Addition,
                               dialect_.DropTableStatement(table));
    // Each index is a statement of its own and is tried whatever happened before it. A failed
    // index makes the answer false but leaves the table in place.
    for (const TADOFieldDef& d : all) {
        if (d.IndexKind == ikIndex || d.IndexKind == ikUnique)
            ok = CreateIndex(table, d.Name, d.IndexKind) && ok;
    }
    return ok;
}

// Put in front of the columns of each table made by this editor. The index kinds are acted on by
// the loop in CreateTable, so every such table also gets a unique index on BOLD_ID and a plain one
// on BOLD_TYPE.
QList<TADOFieldDef> TBoldADOConnectionEditor::SystemColumns() const {
    return {{QStringLiteral("BOLD_ID"), ftInteger, 0, ikUnique},
            {QStringLiteral("BOLD_TYPE"), ftSmallint, 0, ikIndex}};
}

bool TBoldADOConnectionEditor::RegisterType(int typeNumber, const QString& className) {
    return ExecSQLWithParams(
        ClassName(),
        QStringLiteral("INSERT INTO BOLD_TYPE(BOLD_TYPE, CLASSNAME) VALUES(:BOLD_TYPE, :CLASSNAME)"),
        {{QStringLiteral("BOLD_TYPE"), ftInteger}, {QStringLiteral("CLASSNAME"), ftString}},
        {typeNumber, className});
}

// Both inserts are run even when the first is refused, so each failure is reported; the answer is
// true just when both went in.
bool TBoldADOConnectionEditor::RegisterTypeWithTable(int typeNumber, const QString& className,
                                                     const QString& tableName) {
    const bool typeOk = RegisterType(typeNumber, className);
    const bool tableOk = ExecSQLWithParams(
        ClassName(), QStringLiteral("INSERT INTO BOLD_TABLES(TABLENAME) VALUES(:TABLENAME)"),
        {{QStringLiteral("TABLENAME"), ftString}}, {tableName});
    return typeOk && tableOk;
}

int ReserveBoldIds(TADOConnectionEditor& editor, int n, int typeNumber) {
    // Copies of a QSqlDatabase refer to the same connection, so the numbers are reserved on the
    // editor's own connection and within its transaction.
    QSqlDatabase db = editor.GetConnection();
    return ReserveObjectIds(db, n, typeNumber);
}

// Answers the error text, empty on success. The optional flag tells the caller that a transaction
// it had open was committed along the way; it is cleared first, so it reads false after a failure.
QString CreateStoredQuery(const QSqlDatabase& connection, const QString& name, const QString& queryText,
                          bool* committedOpenTransaction) {
    if (committedOpenTransaction)
        *committedOpenTransaction = false;
    if (!IsSQLIdentifier(name))
        return InvalidNameText(name);
    const QString statement = TSqlDialect::OfConnection(connection).StoredQueryStatement(name, queryText);
    QSqlQuery q(connection);
    // An empty statement from the dialect is not sent to the driver and comes back as ExecError's
    // text for an empty query.
    if (statement.isEmpty() || !q.exec(statement))
        return ExecError(q, statement);
    q.finish();
    // CommitSchemaChange needs a connection it may change; the copy stands for the same one.
    QSqlDatabase db = connection;
    const bool committed = CommitSchemaChange(db);
    if (committedOpenTransaction)
        *committedOpenTransaction = committed;
    return {};
}

// Frees a name for a view: in SQLite an index and a view cannot share one. The index is dropped
// and made again from its stored SQL under the name with _I added, so for a view ORDERS the index
// ORDERS becomes ORDERS_I. Without such an index nothing happens.
void MoveIndexAside(QSqlDatabase& connection, const QString& view) {
    if (connection.driverName() != QLatin1String("QSQLITE"))
        return;
    QSqlQuery q(connection);
    q.prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"));
    q.addBindValue(view);
    if (!q.exec() || !q.next())
        return;
    const QString create = q.value(0).toString();
    // The reading query is closed before the index it found is dropped.
    q.finish();
    const QString renamed = QString(create).replace(view, view + QStringLiteral("_I"), Qt::CaseInsensitive);
    // Inside a caller's transaction (an upgrade patch) the change is part of it.
    const bool own = connection.transaction();
    QSqlQuery change(connection);
    // The new index is made just after the old one is gone, and the change counts as done when
    // both statements succeeded.
    const bool done = change.exec(QStringLiteral("DROP INDEX \"%1\"").arg(view)) && change.exec(renamed);
    // Ends the transaction just when it was begun here; one begun by the caller is left for the
    // caller to finish.
    if (own) {
        if (done)
            connection.commit();
        else
            connection.rollback();
    }
}
