/*
 * Builds the text of schema statements for one database kind and hands it back as strings; no
 * statement is run here. The kind and the SQLite flag together choose each wording, and since a
 * SQLite dialect also carries kind Access, the flag has to be considered wherever the two differ.
 * An empty string means that the dialect has no such statement or column type, so callers must
 * test for it before executing the result. The free function at the end goes the other way, from a
 * declared SQL type back to a field type and size.
 */
#include "Client/base/SqlDialect.h"

#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

// Matches the leading type word only, so "varchar(80)" and "CHARACTER VARYING(20)" count as
// character types, while the word boundary keeps out a longer name such as "TEXTUAL".
bool IsCharacterType(const QString& typeText) {
    static const QRegularExpression re(QStringLiteral("^\\s*(N?VARCHAR2?|N?CHAR|CHARACTER|TEXT|CLOB)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(typeText).hasMatch();
}

} // namespace

// Kind() answers Access for this dialect; only IsSQLite() tells it from a plain Access one.
TSqlDialect TSqlDialect::SQLite() {
    TSqlDialect d(TDatabaseKind::Access);
    d.sqlite_ = true;
    return d;
}

TSqlDialect TSqlDialect::OfConnection(const QSqlDatabase& connection) {
    // The driver name decides first, because the kind alone cannot express SQLite; any other
    // connection, an invalid one included, goes to DBKindOfConnection.
    if (connection.isValid() && connection.driverName() == QLatin1String("QSQLITE"))
        return SQLite();
    return TSqlDialect(DBKindOfConnection(connection));
}

// The size matters for strings alone, and forAddColumn changes only the blob type on Linter.
QString TSqlDialect::TypeText(int fieldType, int size, bool forAddColumn) const {
    const bool oracle = kind_ == TDatabaseKind::Oracle;
    switch (fieldType) {
    case ftString:
        // Text compares ignoring case on the engines that run here (Cyrillic included).
        if (sqlite_)
            return platform::sql::textColumnType(platform::sql::Engine::SQLite, size);
        if (IsFirebird())
            return platform::sql::textColumnType(platform::sql::Engine::Firebird, size);
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case ftSmallint:
        // Five digits hold the whole 16-bit range (up to 32767), and the ten digits used for
        // ftInteger hold the 32-bit one (up to 2147483647).
        return oracle ? QStringLiteral("NUMBER(5,0)") : QStringLiteral("SMALLINT");
    case ftInteger:
        return oracle ? QStringLiteral("NUMBER(10,0)") : QStringLiteral("INTEGER");
    case ftFloat:
        // Firebird's FLOAT is single precision; the catalogue's numbers need a double. SQLite stores
        // both alike, and takes the type a new catalogue declares, so an upgraded table matches it.
        return IsFirebird() || sqlite_ ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT");
    case ftBlob:
        if (IsFirebird())
            return QStringLiteral("BLOB SUB_TYPE 0");
        if (sqlite_)
            return QStringLiteral("BLOB");
        if (oracle)
            return QStringLiteral("LONG RAW");
        // ColumnText passes false, so on Linter a blob column reads IMAGE in CREATE TABLE and BLOB
        // in ALTER TABLE.
        if (forAddColumn && kind_ == TDatabaseKind::Linter)
            return QStringLiteral("BLOB");
        return QStringLiteral("IMAGE");
    // Types such as ftDate or ftMemo end here; the empty text makes ColumnText and
    // AddColumnStatement answer empty as well, instead of a definition lacking its type.
    default:
        return {};
    }
}

QString TSqlDialect::ColumnText(const QString& name, int fieldType, int size) const {
    const QString type = TypeText(fieldType, size, false);
    return type.isEmpty() ? QString() : name + QLatin1Char(' ') + type;
}

QString TSqlDialect::AddColumnStatement(const QString& table, const QString& column, int fieldType,
                                        int size) const {
    const QString type = TypeText(fieldType, size, true);
    return type.isEmpty() ? QString() : QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type);
}

// The texts are joined as they come: "ID INTEGER" and "NAME VARCHAR(20)" for table T give "CREATE
// TABLE T (ID INTEGER ,NAME VARCHAR(20))". An empty entry is not skipped and would leave a stray
// comma, so check what ColumnText answered before adding it to the list.
QString TSqlDialect::CreateTableStatement(const QString& table, const QStringList& columnTexts) const {
    return QStringLiteral("CREATE TABLE %1 (").arg(table) + columnTexts.join(QStringLiteral(" ,")) +
           QLatin1Char(')');
}

QString TSqlDialect::IndexName(const QString& table, const QString& column) const {
    using platform::sql::Engine;
    // SQLite has kind Access and so takes the Other rule, as do the remaining kinds.
    const Engine engine = kind_ == TDatabaseKind::Interbase ? Engine::Firebird
                          : kind_ == TDatabaseKind::Oracle  ? Engine::Oracle
                                                            : Engine::Other;
    return platform::sql::indexName(engine, table, column);
}

QString TSqlDialect::CreateIndexStatement(const QString& table, const QString& column, int flags) const {
    const QString name = IndexName(table, column);
    // Compared for equality, not as a bit mask: every value but ikUnique, even ikNone, yields a
    // plain index, so the caller decides beforehand whether an index is wanted.
    if (flags == ikUnique)
        return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)").arg(name, table, column);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(name, table, column);
}

QString TSqlDialect::DropIndexStatement(const QString& table, const QString& index) const {
    // These engines find an index by its name alone; the forms below name the table too, SQL
    // Server as a prefix and the others after ON.
    if (sqlite_ || kind_ == TDatabaseKind::Interbase || kind_ == TDatabaseKind::Oracle)
        return QStringLiteral("DROP INDEX %1").arg(index);
    if (kind_ == TDatabaseKind::SQLServer)
        return QStringLiteral("DROP INDEX %1.%2").arg(table, index);
    return QStringLiteral("DROP INDEX %1 ON %2").arg(index, table);
}

QString TSqlDialect::AlterColumnTypeStatement(const QString& table, const QString& column,
                                              const QString& typeText) const {
    // Must precede the kind tests: a SQLite dialect would otherwise fall through to the general
    // ALTER COLUMN form.
    if (sqlite_)
        return {};
    if (kind_ == TDatabaseKind::Interbase)
        return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, column, typeText);
    if (kind_ == TDatabaseKind::Oracle)
        return QStringLiteral("ALTER TABLE %1 MODIFY %2 %3").arg(table, column, typeText);
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3").arg(table, column, typeText);
}

QString TSqlDialect::DropColumnStatement(const QString& table, const QString& column) const {
    if (sqlite_ || kind_ == TDatabaseKind::SQLServer || kind_ == TDatabaseKind::Oracle)
        return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column);
    return QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, column);
}

QString TSqlDialect::DropTableStatement(const QString& table) const {
    return QStringLiteral("DROP TABLE %1").arg(table);
}

QString TSqlDialect::StoredQueryStatement(const QString& name, const QString& queryText) const {
    // The flag is tested along with the kind so that SQLite goes on to CREATE VIEW. A
    // default-constructed dialect has kind Unknown and gets nothing.
    if (kind_ == TDatabaseKind::Access && !sqlite_)
        return QStringLiteral("CREATE PROCEDURE %1 AS %2").arg(name, queryText);
    if (kind_ == TDatabaseKind::Unknown)
        return {};
    return QStringLiteral("CREATE VIEW %1 AS %2").arg(name, queryText);
}

QString TSqlDialect::ColumnTypeText(const QString& typeText) const {
    // "VARCHAR(80)" gains the collation and "INTEGER" passes unchanged. A type that already names
    // a collation keeps it, so the clause is never written twice.
    if (sqlite_ && IsCharacterType(typeText) &&
        !typeText.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
        return typeText + QStringLiteral(" COLLATE ") + QLatin1String(platform::sql::kSQLiteTextCollation);
    return typeText;
}

bool IsSQLIdentifier(const QString& name) {
    return platform::sql::isIdentifier(name);
}

void DeclaredTypeToField(const QString& declaredType, int& fieldType, int& size) {
    // The first group takes the type name, the second the first number in parentheses; what
    // follows that number and a trailing COLLATE clause are skipped. "NUMERIC(10,2)" captures
    // "NUMERIC" and "10". Parentheses that don't start with a number, as in "VARCHAR(MAX)", make
    // the whole match fail.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9 ]*?)\\s*(?:\\(\\s*(\\d+)[^)]*\\))?\\s*"
                       "(?:COLLATE\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    // Both outputs are set before the match, so a text that doesn't parse, or a name not listed
    // below, leaves ftUnknown and 0 rather than the caller's old values.
    fieldType = ftUnknown;
    size = 0;
    const auto m = re.match(declaredType);
    if (!m.hasMatch())
        return;
    // Case and inner spacing are evened out, since the names are compared exactly: "double
    // precision" becomes "DOUBLE PRECISION".
    const QString name = m.captured(1).toUpper().simplified();
    // A missing length converts to 0, so a bare "VARCHAR" is ftString with size 0.
    const int length = m.captured(2).toInt();
    if (name == QLatin1String("VARCHAR") || name == QLatin1String("NVARCHAR") ||
        name == QLatin1String("VARCHAR2") || name == QLatin1String("CHARACTER VARYING")) {
        fieldType = ftString;
        size = length;
    } else if (name == QLatin1String("CHAR") || name == QLatin1String("NCHAR") ||
               name == QLatin1String("CHARACTER")) {
        fieldType = ftFixedChar;
        size = length;
    } else if (name == QLatin1String("SMALLINT")) {
        fieldType = ftSmallint;
    } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT")) {
        fieldType = ftInteger;
    } else if (name == QLatin1String("BIGINT")) {
        fieldType = ftLargeint;
    } else if (name == QLatin1String("FLOAT") || name == QLatin1String("REAL") ||
               name == QLatin1String("DOUBLE") || name == QLatin1String("DOUBLE PRECISION")) {
        fieldType = ftFloat;
    } else if (name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL")) {
        // The number is dropped here: only the character types above report a size.
        fieldType = ftBCD;
    } else if (name == QLatin1String("BLOB") || name == QLatin1String("IMAGE") ||
               name == QLatin1String("LONG RAW")) {
        fieldType = ftBlob;
    } else if (name == QLatin1String("TEXT") || name == QLatin1String("CLOB") ||
               name == QLatin1String("MEMO")) {
        fieldType = ftMemo;
    } else if (name == QLatin1String("DATE")) {
        fieldType = ftDate;
    } else if (name == QLatin1String("TIME")) {
        fieldType = ftTime;
    } else if (name == QLatin1String("TIMESTAMP") || name == QLatin1String("DATETIME")) {
        fieldType = ftDateTime;
    }
}
