#pragma once

#include "Client/base/DatabaseKind.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;

// Field types of column definitions, and of the columns the schema queries find (the data-access
// layer's numbers). Column definitions render only string, small integer, integer, float and blob.
enum TADOFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftFloat = 6,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBlob = 15,
    ftMemo = 16,
    ftFixedChar = 23,
    ftLargeint = 25,
};

// Index kinds of a column definition, and the flags of CreateIndex.
enum TADOIndexKind : int { ikNone = 0, ikIndex = 1, ikUnique = 2 };

// The SQL text of the schema statements in the dialect of one database kind. Kind Access renders the
// file database's text; the file database that runs here is SQLite, whose deviations (collation on
// text columns, BLOB, DROP INDEX without ON, views, column retyping by rebuild) a SQLite dialect adds.
// Kind Interbase renders what Firebird 3 accepts. Identifiers are put in as given: the callers check
// them with IsSQLIdentifier first.
class TSqlDialect {
public:
    TSqlDialect() = default;
    explicit TSqlDialect(TDatabaseKind kind) : kind_(kind) {}
    static TSqlDialect SQLite();
    static TSqlDialect OfConnection(const QSqlDatabase& connection);

    TDatabaseKind Kind() const { return kind_; }
    bool IsSQLite() const { return sqlite_; }
    bool IsFirebird() const { return kind_ == TDatabaseKind::Interbase; }

    // "NAME TYPE" of a column definition in CREATE TABLE; empty for a field type without a column type.
    QString ColumnText(const QString& name, int fieldType, int size) const;
    // ALTER TABLE ... ADD; empty for a field type without a column type.
    QString AddColumnStatement(const QString& table, const QString& column, int fieldType, int size) const;
    QString CreateTableStatement(const QString& table, const QStringList& columnTexts) const;
    // "TABLE_COLUMN"; where the engine limits names (Firebird 31, Oracle 30 characters) a longer name is
    // cut and ends in a checksum of the whole name, so that names cut to the same prefix stay distinct.
    QString IndexName(const QString& table, const QString& column) const;
    QString CreateIndexStatement(const QString& table, const QString& column, int flags) const;
    QString DropIndexStatement(const QString& table, const QString& index) const;
    // Empty on SQLite, which cannot retype a column: the editor rebuilds the table instead.
    QString AlterColumnTypeStatement(const QString& table, const QString& column,
                                     const QString& typeText) const;
    QString DropColumnStatement(const QString& table, const QString& column) const;
    QString DropTableStatement(const QString& table) const;
    // CREATE VIEW (a stored procedure on the Access kind); empty for an unknown kind.
    QString StoredQueryStatement(const QString& name, const QString& queryText) const;
    // A column type as a caller writes it ("VARCHAR(80)"), with the case-insensitive collation added to
    // character types on SQLite.
    QString ColumnTypeText(const QString& typeText) const;

private:
    QString TypeText(int fieldType, int size, bool forAddColumn) const;

    TDatabaseKind kind_ = TDatabaseKind::Unknown;
    bool sqlite_ = false;
};

// A plain SQL identifier: a letter or "_", then letters, digits, "_" or "$". Names that reach SQL
// text unquoted must pass it.
bool IsSQLIdentifier(const QString& name);

// Field type and declared size of a column type written as SQL ("VARCHAR(80)" is ftString, 80).
void DeclaredTypeToField(const QString& declaredType, int& fieldType, int& size);
