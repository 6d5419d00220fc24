/*
 * Compares whole strings returned by the SQL builders with expected text; no statement is run and
 * no database is opened. The kind given to a TSqlDialect decides its wording, while the table
 * editor takes its kind through SetDatabaseKind and can be switched between calls. The later tests
 * feed the type catalogue from QorDataBase() into IndexName, so a new table or column there can
 * break the index naming checks as well as the catalogue's own. The tests only read that catalogue
 * and share no other state.
 */
#include "Client/base/SqlDialect.h"
#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/qorDataBase.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct DialectRow {
    // Used only in SCOPED_TRACE, so that a failure inside the shared loop names its engine.
    const char* name;
    TSqlDialect dialect;
    // The loop asks for fixed column names N, S, I, F and B. stringColumn and integerColumn also
    // serve as the tail of the expected ALTER TABLE T ADD statements.
    QString stringColumn, smallintColumn, integerColumn, floatColumn, blobColumn;
    // These are full statements. An empty string means that the dialect must return an empty
    // string, as SQLite does for a type change and the unknown kind does for a stored query.
    QString addBlob, dropIndex, alterType, dropColumn, storedQuery;
};

} // namespace

TEST(SqlDialect, StatementsOfEveryKind) {
    const QString fbText = "N VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI";
    const DialectRow rows[] = {
        {"unknown", TSqlDialect(TDatabaseKind::Unknown), "N VARCHAR(40)", "S SMALLINT", "I INTEGER",
         "F FLOAT", "B IMAGE", "ALTER TABLE T ADD B IMAGE", "DROP INDEX T_N ON T",
         "ALTER TABLE T ALTER COLUMN N VARCHAR(80)", "ALTER TABLE T DROP N", ""},
        {"access", TSqlDialect(TDatabaseKind::Access), "N VARCHAR(40)", "S SMALLINT", "I INTEGER", "F FLOAT",
         "B IMAGE", "ALTER TABLE T ADD B IMAGE", "DROP INDEX T_N ON T",
         "ALTER TABLE T ALTER COLUMN N VARCHAR(80)", "ALTER TABLE T DROP N",
         "CREATE PROCEDURE V AS SELECT 1"},
        {"firebird", TSqlDialect(TDatabaseKind::Interbase), fbText, "S SMALLINT", "I INTEGER",
         "F DOUBLE PRECISION", "B BLOB SUB_TYPE 0", "ALTER TABLE T ADD B BLOB SUB_TYPE 0", "DROP INDEX T_N",
         "ALTER TABLE T ALTER COLUMN N TYPE VARCHAR(80)", "ALTER TABLE T DROP N",
         "CREATE VIEW V AS SELECT 1"},
        {"sqlserver", TSqlDialect(TDatabaseKind::SQLServer), "N VARCHAR(40)", "S SMALLINT", "I INTEGER",
         "F FLOAT", "B IMAGE", "ALTER TABLE T ADD B IMAGE", "DROP INDEX T.T_N",
         "ALTER TABLE T ALTER COLUMN N VARCHAR(80)", "ALTER TABLE T DROP COLUMN N",
         "CREATE VIEW V AS SELECT 1"},
        {"oracle", TSqlDialect(TDatabaseKind::Oracle), "N VARCHAR(40)", "S NUMBER(5,0)", "I NUMBER(10,0)",
         "F FLOAT", "B LONG RAW", "ALTER TABLE T ADD B LONG RAW", "DROP INDEX T_N",
         "ALTER TABLE T MODIFY N VARCHAR(80)", "ALTER TABLE T DROP COLUMN N", "CREATE VIEW V AS SELECT 1"},
        // Linter adds a blob column as BLOB but creates it as IMAGE.
        {"linter", TSqlDialect(TDatabaseKind::Linter), "N VARCHAR(40)", "S SMALLINT", "I INTEGER", "F FLOAT",
         "B IMAGE", "ALTER TABLE T ADD B BLOB", "DROP INDEX T_N ON T",
         "ALTER TABLE T ALTER COLUMN N VARCHAR(80)", "ALTER TABLE T DROP N", "CREATE VIEW V AS SELECT 1"},
        {"sqlite", TSqlDialect::SQLite(), "N VARCHAR(40) COLLATE UNICODE_CI", "S SMALLINT", "I INTEGER",
         "F DOUBLE PRECISION", "B BLOB", "ALTER TABLE T ADD B BLOB", "DROP INDEX T_N", "",
         "ALTER TABLE T DROP COLUMN N", "CREATE VIEW V AS SELECT 1"},
    };
    for (const DialectRow& r : rows) {
        SCOPED_TRACE(r.name);
        const TSqlDialect& d = r.dialect;
        // Only the string column passes a length, which ends up in VARCHAR(40); the other field
        // types get 0 and show no length taken from it.
        EXPECT_EQ(d.ColumnText("N", ftString, 40), r.stringColumn);
        EXPECT_EQ(d.ColumnText("S", ftSmallint, 0), r.smallintColumn);
        EXPECT_EQ(d.ColumnText("I", ftInteger, 0), r.integerColumn);
        EXPECT_EQ(d.ColumnText("F", ftFloat, 0), r.floatColumn);
        EXPECT_EQ(d.ColumnText("B", ftBlob, 0), r.blobColumn);
        // Adding a column reuses the column text unchanged, so on Firebird the character set and
        // collation come along with the type.
        EXPECT_EQ(d.AddColumnStatement("T", "N", ftString, 40), "ALTER TABLE T ADD " + r.stringColumn);
        EXPECT_EQ(d.AddColumnStatement("T", "I", ftInteger, 0), "ALTER TABLE T ADD " + r.integerColumn);
        EXPECT_EQ(d.AddColumnStatement("T", "B", ftBlob, 0), r.addBlob);
        EXPECT_EQ(d.DropIndexStatement("T", "T_N"), r.dropIndex);
        // The new type goes in as ready SQL text, not as a field type with a size. That is why
        // Firebird's expected statement has no character set or collation here, unlike its column
        // text.
        EXPECT_EQ(d.AlterColumnTypeStatement("T", "N", "VARCHAR(80)"), r.alterType);
        EXPECT_EQ(d.DropColumnStatement("T", "N"), r.dropColumn);
        EXPECT_EQ(d.StoredQueryStatement("V", "SELECT 1"), r.storedQuery);
        // Field types without a column type render nothing, so the statement fails at the database.
        EXPECT_EQ(d.ColumnText("X", ftDate, 0), "");
        // With no column type the whole statement is empty; a bare "ALTER TABLE T ADD " must not
        // come back.
        EXPECT_EQ(d.AddColumnStatement("T", "X", ftMemo, 0), "");
        // Every row expects the same text here: the index name is the table, an underscore and the
        // column, and only the index kind adds UNIQUE.
        EXPECT_EQ(d.CreateIndexStatement("T", "BOLD_ID", ikUnique),
                  "CREATE UNIQUE INDEX T_BOLD_ID ON T (BOLD_ID)");
        EXPECT_EQ(d.CreateIndexStatement("T", "PARTOF", ikIndex), "CREATE INDEX T_PARTOF ON T (PARTOF)");
    }
}

TEST(SqlDialect, PersistedTablesStartWithTheSystemColumns) {
    TBoldADOConnectionEditor editor;
    // NAME asks for an index, yet the expected CREATE TABLE text has no trace of it: this
    // statement covers columns only.
    const QList<TADOFieldDef> defs{{"NAME", ftString, 35, ikIndex}, {"AMOUNT", ftFloat, 0, ikNone}};
    editor.SetDatabaseKind(TDatabaseKind::SQLServer);
    // BOLD_ID and BOLD_TYPE are not in defs; the editor puts them in front. The blank before each
    // comma is part of the compared text.
    EXPECT_EQ(editor.CreateTableStatement("SAMPLE", defs),
              "CREATE TABLE SAMPLE (BOLD_ID INTEGER ,BOLD_TYPE SMALLINT ,NAME VARCHAR(35) ,AMOUNT FLOAT)");
    editor.SetDatabaseKind(TDatabaseKind::Oracle);
    EXPECT_EQ(
        editor.CreateTableStatement("SAMPLE", defs),
        "CREATE TABLE SAMPLE (BOLD_ID NUMBER(10,0) ,BOLD_TYPE NUMBER(5,0) ,NAME VARCHAR(35) ,AMOUNT FLOAT)");
    // This editor gets the same defs and no database kind; it adds no columns of its own.
    TADOConnectionEditor plain;
    EXPECT_EQ(plain.CreateTableStatement("SAMPLE", defs),
              "CREATE TABLE SAMPLE (NAME VARCHAR(35) ,AMOUNT FLOAT)");
}

TEST(SqlDialect, IndexNamesFitTheEngineAndStayDistinct) {
    const TSqlDialect oracle(TDatabaseKind::Oracle), firebird(TDatabaseKind::Interbase),
        server(TDatabaseKind::SQLServer);
    // A table of 20 and columns of 15 characters: cut to 30, the two names would be the same.
    const QString table = "ABCDEFGHIJKLMNOPQRST", a = "COLUMN_NUMBER_A", b = "COLUMN_NUMBER_B";
    // The full name would take 20 + 1 + 15 = 36 characters. A plain cut to 30 keeps 9 of the
    // column, "COLUMN_NU" for both a and b, so the shortened name has to depend on the whole
    // column name.
    EXPECT_EQ(oracle.IndexName(table, a).size(), 30);
    EXPECT_NE(oracle.IndexName(table, a), oracle.IndexName(table, b));
    EXPECT_TRUE(oracle.IndexName(table, a).startsWith("ABCDEFGHIJKLMNOPQRST_"));
    // At 16 characters this name fits, and a name that fits must stay as it is.
    EXPECT_EQ(oracle.IndexName("SORTAMENT", "PARTOF"), "SORTAMENT_PARTOF");
    // SQL Server keeps all 36 characters, so the limit belongs to the dialect and not to the
    // naming in general.
    EXPECT_EQ(server.IndexName(table, a), table + "_" + a);
    // The engines fold unquoted names: the same table in another case gets the same index name.
    EXPECT_EQ(firebird.IndexName("codificationobjectintable", "codificationtable").toUpper(),
              firebird.IndexName("CODIFICATIONOBJECTINTABLE", "CODIFICATIONTABLE"));
    // The statement has to use the very name IndexName returns, so that it can be worked out again
    // from table and column. The table and column in the statement itself stay uncut.
    EXPECT_EQ(firebird.CreateIndexStatement("CODIFICATIONOBJECTINTABLE", "CODIFICATIONTABLE", ikIndex),
              "CREATE INDEX " + firebird.IndexName("CODIFICATIONOBJECTINTABLE", "CODIFICATIONTABLE") +
                  " ON CODIFICATIONOBJECTINTABLE (CODIFICATIONTABLE)");

    // Every index the catalogue's type list asks for gets a distinct name within Firebird's 31.
    QSet<QString> names;
    // Counts every index asked for, while the set drops repeats; the two agree at the end only if
    // no name occurs twice.
    int total = 0;
    for (int i = 0; i < QorDataBase().Count(); ++i) {
        const TqorType& t = QorDataBase().Get(i);
        for (const QString& column : t.IndexedColumns) {
            const QString name = firebird.IndexName(t.TableName, column);
            EXPECT_LE(name.size(), 31) << name.toStdString();
            // Upper case makes two names that differ only in case count as the same one, as they
            // would in the database.
            names.insert(name.toUpper());
            ++total;
        }
    }
    EXPECT_EQ(names.size(), total);
}

TEST(SqlDialect, IdentifiersAndDeclaredTypes) {
    // Accepted are a leading underscore, mixed case, and digits or a dollar sign after the first
    // character.
    for (const char* good : {"BOLD_ID", "_x", "RDB$INDEX_1", "Sortament"})
        EXPECT_TRUE(IsSQLIdentifier(good)) << good;
    // Refused are an empty name, a leading digit, and blanks, quotes or punctuation anywhere.
    // "T.C" fails as well: a qualified name is not a single identifier.
    for (const char* bad : {"", "1ABC", "A B", "T;DROP TABLE T", "NAME'", "\"NAME\"", "A-B", "T.C"})
        EXPECT_FALSE(IsSQLIdentifier(bad)) << bad;

    // Only character types report a size. NUMERIC(10,2) gives ftBCD with 0, so its precision and
    // scale are not passed on.
    struct Row {
        const char* declared;
        int type, size;
    } rows[] = {
        {"VARCHAR(80) COLLATE UNICODE_CI", ftString, 80},
        {"varchar( 40 )", ftString, 40},
        {"CHAR(3)", ftFixedChar, 3},
        {"SMALLINT", ftSmallint, 0},
        {"INTEGER", ftInteger, 0},
        {"DOUBLE PRECISION", ftFloat, 0},
        {"FLOAT", ftFloat, 0},
        {"NUMERIC(10,2)", ftBCD, 0},
        {"IMAGE", ftBlob, 0},
        {"BLOB", ftBlob, 0},
        {"", ftUnknown, 0},
        {"GEOMETRY", ftUnknown, 0},
    };
    for (const Row& r : rows) {
        // No row expects -1, so a call that leaves either output unset fails, even for an unknown
        // type.
        int type = -1, size = -1;
        DeclaredTypeToField(r.declared, type, size);
        EXPECT_EQ(type, r.type) << r.declared;
        EXPECT_EQ(size, r.size) << r.declared;
    }

    const TSqlDialect sqlite = TSqlDialect::SQLite();
    // SQLite adds its collation to a character type that has none, keeps one that is already
    // given, and leaves other types alone.
    EXPECT_EQ(sqlite.ColumnTypeText("VARCHAR(80)"), "VARCHAR(80) COLLATE UNICODE_CI");
    EXPECT_EQ(sqlite.ColumnTypeText("VARCHAR(80) COLLATE NOCASE"), "VARCHAR(80) COLLATE NOCASE");
    EXPECT_EQ(sqlite.ColumnTypeText("INTEGER"), "INTEGER");
    // Firebird returns the type untouched here, although its ColumnText adds a collation.
    EXPECT_EQ(TSqlDialect(TDatabaseKind::Interbase).ColumnTypeText("VARCHAR(80)"), "VARCHAR(80)");
}

TEST(qorDataBase, TheCatalogueTypes) {
    const TqorDataBase& db = QorDataBase();
    // Fatal on purpose: the rows below read fixed positions up to 96, which exist only when the
    // count holds.
    ASSERT_EQ(db.Count(), 97);
    QSet<int> numbers;
    QSet<QString> classes;
    int withTable = 0;
    for (int i = 0; i < db.Count(); ++i) {
        const TqorType& t = db.Get(i);
        numbers.insert(t.TypeNumber);
        classes.insert(t.ClassName);
        EXPECT_EQ(t.ClassName, t.ClassName.toUpper());
        // A type without a table must not ask for indexes. There are 97 - 60 = 37 such types, and
        // they skip the column checks.
        if (t.TableName.isEmpty()) {
            EXPECT_TRUE(t.IndexedColumns.isEmpty()) << t.ClassName.toStdString();
            continue;
        }
        ++withTable;
        ASSERT_GE(t.IndexedColumns.size(), 2);
        // Order matters: the two system columns come first, and the type's own columns follow
        // them.
        EXPECT_EQ(t.IndexedColumns.mid(0, 2), QStringList({"BOLD_ID", "BOLD_TYPE"}))
            << t.ClassName.toStdString();
    }
    EXPECT_EQ(withTable, 60);
    EXPECT_EQ(numbers.size(), 97);
    EXPECT_EQ(classes.size(), 97);

    struct Row {
        int index, number;
        const char* className;
        const char* table;
        QStringList columns;
    } rows[] = {
        {0, 200, "ABSCOUPLE", "", {}},
        {3,
         26,
         "ABSTREENODE",
         "ABSTREENODE",
         {"BOLD_ID", "BOLD_TYPE", "PARTOF", "PROPDEFDOMAIN", "OBJECTID"}},
        {96, 711, "BINDING1C", "BINDING1C", {"BOLD_ID", "BOLD_TYPE", "LIBRARY1C", "PROPHAVINGOBJECT"}},
    };
    for (const Row& r : rows) {
        const TqorType& t = db.Get(r.index);
        EXPECT_EQ(t.TypeNumber, r.number);
        EXPECT_EQ(t.ClassName, r.className);
        EXPECT_EQ(t.TableName, r.table);
        EXPECT_EQ(t.IndexedColumns, r.columns);
    }
    // The two classes whose table is not named after them.
    for (int i = 0; i < db.Count(); ++i) {
        const TqorType& t = db.Get(i);
        if (t.TypeNumber == 135) {
            EXPECT_EQ(t.TableName, "SMTSV");
        } else if (t.TypeNumber == 66) {
            EXPECT_EQ(t.TableName, "CODIFICATIONOBJECTINTABLE");
        } else if (!t.TableName.isEmpty()) {
            // Types with no table reach none of the three checks.
            EXPECT_EQ(t.TableName, t.ClassName);
        }
    }
}
