/*
 * Runs the connection editor's schema changes against real databases on both engines and reads the
 * outcome back through the editor and through plain queries. Every test builds its own tables,
 * changes them and then checks columns, indexes, rows and reported errors. Statements the database
 * refuses return false and leave a text in the shared errors list, which tests clear before
 * counting. Several changes consist of more than one statement, so the tests also fix what remains
 * when a later step fails. Where the engines differ, above all in transactions around schema
 * changes, the expectations branch on IsFirebird.
 */
#include "EngineFixture.h"

#include "Client/base/ADOConnectionEditor.h"

#include <QSqlQuery>

namespace {

// Adds an editor on the main connection to the engine fixture. Its error sink appends to errors,
// so a test can count the reports and show them when an assertion fails.
class SchemaEditing : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip or a failed ASSERT in the base method returns only from there, so without this
        // check an editor would be built on a connection that was never opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        editor = std::make_unique<TBoldADOConnectionEditor>(Db());
        editor->SetErrorSink([this](const QString& text) { errors.append(text); });
    }
    void TearDown() override {
        // The editor was built on Db(), so it goes before the base class closes and removes that
        // connection.
        editor.reset();
        EngineTest::TearDown();
    }

    // Index columns -> index name, names in upper case (Firebird keeps unquoted names so).
    QMap<QString, QString> Indexes(const QString& table) {
        QMap<QString, QString> result;
        // Inserting an existing key replaces its value, so of two indexes over the same columns
        // the later one remains. An index over several columns has them joined by semicolons, as
        // in "BOLD_TYPE;PARTOF".
        for (const TADOIndexInfo& i : editor->GetIndexes(table))
            result.insert(i.Fields.toUpper(), i.Name.toUpper());
        return result;
    }
    QStringList Column(const QString& statement) {
        QStringList values;
        QSqlQuery q(Db());
        // EXPECT is used because an ASSERT cannot return from a method with a result; after a
        // failed query the list is simply empty.
        EXPECT_TRUE(q.exec(statement));
        while (q.next())
            values.append(q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return values;
    }

    std::unique_ptr<TBoldADOConnectionEditor> editor;
};

TEST_P(SchemaEditing, EditingSequenceLeavesTheExpectedSchema) {
    // Only four columns are passed; CreateTable adds BOLD_ID and BOLD_TYPE by itself, each with an
    // index, as the checks below show.
    ASSERT_TRUE(editor->CreateTable("SAMPLE", {{"NAME", ftString, 40, ikIndex},
                                               {"AMOUNT", ftFloat, 0, ikNone},
                                               {"DATA", ftBlob, 0, ikNone},
                                               {"CODE", ftString, 16, ikNone}}))
        << errors.join("\n").toStdString();
    // Tables and columns are looked up without regard to case.
    EXPECT_TRUE(editor->TableExists("sample"));
    EXPECT_FALSE(editor->TableExists("SAMPLE2"));

    // Only character columns report a size. A column that does not exist gives ftUnknown and 0 and
    // raises no error.
    struct ColumnRow {
        const char* column;
        int type, size;
    } columns[] = {{"BOLD_ID", ftInteger, 0}, {"bold_type", ftSmallint, 0}, {"NAME", ftString, 40},
                   {"AMOUNT", ftFloat, 0},    {"DATA", ftBlob, 0},          {"MISSING", ftUnknown, 0}};
    for (const ColumnRow& c : columns) {
        EXPECT_EQ(editor->GetColumnType("SAMPLE", c.column), c.type) << c.column;
        EXPECT_EQ(editor->GetColumnSize("SAMPLE", c.column), c.size) << c.column;
    }
    EXPECT_EQ(Indexes("SAMPLE"), (QMap<QString, QString>{{"BOLD_ID", "SAMPLE_BOLD_ID"},
                                                         {"BOLD_TYPE", "SAMPLE_BOLD_TYPE"},
                                                         {"NAME", "SAMPLE_NAME"}}));

    // The length is given because the first byte is zero and would otherwise end the text: three
    // escaped bytes and the five characters of " zero" make 8.
    const QByteArray bytes("\x00\x01\xff zero", 8);
    const QString insert = "INSERT INTO SAMPLE (BOLD_ID, BOLD_TYPE, NAME, AMOUNT, DATA, CODE) "
                           "VALUES (:ID, 28, :NAME, :AMOUNT, :DATA, :CODE)";
    const QList<TADOParamDesc> params{
        {"ID", ftInteger}, {"NAME", ftString}, {"AMOUNT", ftFloat}, {"DATA", ftBlob}, {"CODE", ftString}};
    ASSERT_TRUE(editor->ExecSQLWithParams("test", insert, params, {1, "Сталь 45", 0.1, bytes, "A-1"}));
    ASSERT_TRUE(editor->ExecSQLWithParams("test", insert, params, {2, "Д'Арк", 2.5, QVariant(), "B-2"}));
    // The unique index on BOLD_ID refuses a second row 1.
    EXPECT_FALSE(editor->ExecSQLWithParams("test", insert, params, {1, "x", 0, QVariant(), "C"}));
    // The blob must come back whole, with its zero byte and the byte 0xFF unchanged.
    EXPECT_EQ(Scalar("SELECT DATA FROM SAMPLE WHERE BOLD_ID=1").toByteArray(), bytes);
    EXPECT_DOUBLE_EQ(Scalar("SELECT AMOUNT FROM SAMPLE WHERE BOLD_ID=1").toDouble(), 0.1);

    // A new link column, filled with -1 and indexed.
    ASSERT_TRUE(editor->AddColumn("SAMPLE", "PARTOF", "-1", {ftInteger, 0, ikIndex}));
    // The table held rows 1 and 2 when the column came, so both must carry the fill value.
    EXPECT_EQ(Column("SELECT PARTOF FROM SAMPLE ORDER BY BOLD_ID"), QStringList({"-1", "-1"}));
    EXPECT_EQ(Indexes("SAMPLE").value("PARTOF"), "SAMPLE_PARTOF");

    // A character column of 40 becomes one of 80: the rows, the index and the reported size follow.
    ASSERT_TRUE(editor->AlterColumnType("SAMPLE", "NAME", "VARCHAR(80)")) << errors.join("\n").toStdString();
    EXPECT_EQ(editor->GetColumnSize("SAMPLE", "NAME"), 80);
    EXPECT_EQ(editor->GetColumnType("SAMPLE", "NAME"), ftString);
    EXPECT_EQ(Column("SELECT NAME FROM SAMPLE ORDER BY BOLD_ID"), QStringList({"Сталь 45", "Д'Арк"}));
    EXPECT_EQ(Indexes("SAMPLE").value("NAME"), "SAMPLE_NAME");
    // A column that was not retyped keeps its values, which matters where the whole table is
    // rebuilt.
    EXPECT_EQ(Column("SELECT PARTOF FROM SAMPLE ORDER BY BOLD_ID"), QStringList({"-1", "-1"}));
    // Fills the new width completely: 80 Cyrillic letters are 160 bytes in UTF-8, so the size has
    // to count characters. The old width of 40 could not hold them on Firebird.
    ASSERT_TRUE(
        editor->ExecSQLWithParams("test", insert, params, {3, QString(80, QChar(u'Ж')), 1, QVariant(), "C"}))
        << errors.join("\n").toStdString();
    // Text still compares ignoring case after the change, in the changed column and in the others.
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM SAMPLE WHERE NAME = ?", {"СТАЛЬ 45"}).toInt(), 1);
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM SAMPLE WHERE CODE = ?", {"b-2"}).toInt(), 2);

    // CODE moves to ITEMCODE with its values and an index of its own.
    ASSERT_TRUE(editor->ReplaceColumn("SAMPLE", "CODE", {ftString, 16, ikIndex}, "ITEMCODE"));
    EXPECT_FALSE(editor->ColumnExists("SAMPLE", "CODE"));
    // The values moved with their rows, including that of row 3, which was inserted after the
    // retyping.
    EXPECT_EQ(Column("SELECT ITEMCODE FROM SAMPLE ORDER BY BOLD_ID"), QStringList({"A-1", "B-2", "C"}));
    EXPECT_EQ(Indexes("SAMPLE").value("ITEMCODE"), "SAMPLE_ITEMCODE");

    // Dropping NAME drops its own index; an index over other columns stays.
    ASSERT_TRUE(editor->ExecSQL("CREATE INDEX SAMPLE_PAIR ON SAMPLE (BOLD_TYPE, PARTOF)"));
    ASSERT_TRUE(editor->DropColumn("SAMPLE", "NAME")) << errors.join("\n").toStdString();
    EXPECT_FALSE(editor->ColumnExists("SAMPLE", "NAME"));
    // SAMPLE_NAME is gone, while SAMPLE_PAIR survives because neither of its columns was dropped.
    EXPECT_EQ(Indexes("SAMPLE"), (QMap<QString, QString>{{"BOLD_ID", "SAMPLE_BOLD_ID"},
                                                         {"BOLD_TYPE", "SAMPLE_BOLD_TYPE"},
                                                         {"PARTOF", "SAMPLE_PARTOF"},
                                                         {"ITEMCODE", "SAMPLE_ITEMCODE"},
                                                         {"BOLD_TYPE;PARTOF", "SAMPLE_PAIR"}}));
    EXPECT_TRUE(editor->DropColumn("SAMPLE", "NAME")); // gone already: nothing to do

    ASSERT_TRUE(editor->DropIndexes("SAMPLE"));
    // DropIndexes takes every index of the table, including SAMPLE_PAIR, which was created by a
    // plain statement.
    EXPECT_TRUE(editor->GetIndexNames("SAMPLE").isEmpty());
    ASSERT_TRUE(editor->DropTable("SAMPLE"));
    EXPECT_FALSE(editor->TableExists("SAMPLE"));
    // As with columns, dropping a table that is already gone counts as success, so an upgrade step
    // can be repeated.
    EXPECT_TRUE(editor->DropTable("SAMPLE"));
}

TEST_P(SchemaEditing, RefusedStatementsReportAndSkipTheirFollowUps) {
    ASSERT_TRUE(editor->CreateTable("ITEM", {{"CODE", ftString, 8, ikNone}}));
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO ITEM (BOLD_ID, BOLD_TYPE, CODE) VALUES (1, 2, 'x')"));
    errors.clear();

    // Creating it again: the table and each of its indexes are refused, nothing changes.
    EXPECT_FALSE(editor->CreateTable("ITEM", {{"CODE", ftString, 8, ikNone}}));
    // One report is for the table and two are for the indexes on BOLD_ID and BOLD_TYPE. CODE has
    // ikNone and adds none.
    EXPECT_EQ(errors.size(), 3);
    // A report begins with the class name on a line of its own, followed by the statement.
    EXPECT_TRUE(errors.first().startsWith("TBoldADOConnectionEditor\nCREATE TABLE ITEM ("))
        << errors.first().toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEM").toInt(), 1);

    // Adding a column that exists: neither filled nor indexed.
    errors.clear();
    EXPECT_FALSE(editor->AddColumn("ITEM", "CODE", "0", {ftInteger, 0, ikIndex}));
    // Only the ALTER TABLE is reported. Had the filling gone ahead, it would have overwritten "x"
    // with 0.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Scalar("SELECT CODE FROM ITEM").toString(), "x");
    for (const TADOIndexInfo& i : editor->GetIndexes("ITEM"))
        EXPECT_NE(i.Fields.toUpper(), "CODE");

    // Names that are not identifiers never reach the database.
    errors.clear();
    EXPECT_FALSE(editor->CreateTable("ITEM; DROP TABLE ITEM", {}));
    EXPECT_FALSE(editor->DropColumn("ITEM", "CODE; DROP TABLE ITEM"));
    EXPECT_FALSE(editor->AlterColumnType("ITEM", "CODE", "VARCHAR(9); DROP TABLE ITEM"));
    // Each of the three refused calls reports once, with no follow-up errors.
    EXPECT_EQ(errors.size(), 3);
    // A fill value that is neither a column nor a number: the column comes, unfilled.
    EXPECT_FALSE(editor->AddColumn("ITEM", "FLAG", "0; DELETE FROM ITEM", {ftInteger, 0, ikNone}));
    // The call returned false although the column now exists, so a false result does not mean that
    // the table is unchanged.
    EXPECT_TRUE(editor->ColumnExists("ITEM", "FLAG"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEM").toInt(), 1);
    EXPECT_TRUE(editor->TableExists("ITEM"));

    // A statement without text fails, reported as such.
    errors.clear();
    EXPECT_FALSE(editor->ExecSQL(""));
    ASSERT_EQ(errors.size(), 1);
    // The place of the statement is empty, so two line breaks follow each other.
    EXPECT_TRUE(errors.first().startsWith("TBoldADOConnectionEditor\n\n"));
    // OpenSQL has a result to deliver and throws on failure, while ExecSQL returns false and
    // reports to the sink.
    EXPECT_THROW(editor->OpenSQL("SELECT * FROM NO_SUCH_TABLE"), ESQLDirectError);
}

TEST_P(SchemaEditing, DroppingAColumnDropsEveryIndexOverItAlone) {
    ASSERT_TRUE(editor->CreateTable(
        "PAIR", {{"LEFTMEMBER", ftInteger, 0, ikIndex}, {"RIGHTMEMBER", ftInteger, 0, ikIndex}}));
    ASSERT_TRUE(editor->ExecSQL("CREATE INDEX PAIR_LEFTMEMBER2 ON PAIR (LEFTMEMBER)"));
    // Of two indexes over the same columns the listing keeps the later one.
    EXPECT_EQ(Indexes("PAIR").value("LEFTMEMBER"), "PAIR_LEFTMEMBER2");
    // Both indexes over LEFTMEMBER have to go, also the one the map above does not show.
    ASSERT_TRUE(editor->DropColumn("PAIR", "LEFTMEMBER")) << errors.join("\n").toStdString();
    EXPECT_FALSE(editor->ColumnExists("PAIR", "LEFTMEMBER"));
    // Five indexes existed: BOLD_ID, BOLD_TYPE, RIGHTMEMBER and two on LEFTMEMBER. The last two
    // went with their column.
    EXPECT_EQ(editor->GetIndexNames("PAIR").size(), 3);
}

TEST_P(SchemaEditing, ReplaceColumnKeepsTheOldColumnUnlessItsValuesMoved) {
    ASSERT_TRUE(
        editor->CreateTable("DOC", {{"STATUS", ftInteger, 0, ikNone}, {"OPTIONS", ftInteger, 0, ikNone}}));
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO DOC (BOLD_ID, BOLD_TYPE, STATUS, OPTIONS) VALUES (1, 2, 7, 3)"));
    // The new column is there already (an upgrade running again): the old one goes.
    EXPECT_FALSE(editor->ReplaceColumn("DOC", "STATUS", {ftInteger, 0, ikNone}, "OPTIONS"));
    EXPECT_FALSE(editor->ColumnExists("DOC", "STATUS"));
    // OPTIONS keeps its own 3; the 7 from STATUS is not copied over it, as the column may have
    // been in use since the first run.
    EXPECT_EQ(Scalar("SELECT OPTIONS FROM DOC").toInt(), 3);

    // The new column cannot be added at all: the old one stays with its values.
    ASSERT_TRUE(editor->AddColumn("DOC", "TITLE", "", {ftString, 40, ikNone}));
    ASSERT_TRUE(editor->ExecSQL("UPDATE DOC SET TITLE='Лист'"));
    EXPECT_FALSE(editor->ReplaceColumn("DOC", "TITLE", {ftDate, 0, ikNone}, "CAPTION"));
    // Both calls in this test return false, yet here the old column is kept. A caller has to look
    // at the columns to tell the two cases apart.
    EXPECT_EQ(Scalar("SELECT TITLE FROM DOC").toString(), "Лист");
}

TEST_P(SchemaEditing, FirebirdKeepsTheOldColumnWhenTheCopyFails) {
    if (!IsFirebird())
        GTEST_SKIP() << "SQLite stores any text in any column";
    ASSERT_TRUE(editor->CreateTable("DOC", {{"TITLE", ftString, 40, ikNone}}));
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO DOC (BOLD_ID, BOLD_TYPE, TITLE) VALUES (1, 2, 'Лист')"));
    // NUMB is added first, then the copy fails because 'Лист' is no number. The old column may be
    // dropped only after the copy, or its text would be lost.
    EXPECT_FALSE(editor->ReplaceColumn("DOC", "TITLE", {ftInteger, 0, ikNone}, "NUMB"));
    // The column added before the failure stays behind.
    EXPECT_TRUE(editor->ColumnExists("DOC", "NUMB"));
    EXPECT_EQ(Scalar("SELECT TITLE FROM DOC").toString(), "Лист");
}

TEST_P(SchemaEditing, SchemaChangesInsideTheCallersTransactionAreUsableAtOnce) {
    ASSERT_TRUE(editor->CreateTable("ITEM", {{"CODE", ftString, 8, ikNone}}));
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO ITEM (BOLD_ID, BOLD_TYPE, CODE) VALUES (1, 2, 'a')"));
    // From here on, schema changes and ordinary statements alternate in one transaction of the
    // caller, and each statement needs the change before it.
    ASSERT_TRUE(Db().transaction());
    ASSERT_TRUE(editor->AddColumn("ITEM", "OPTIONS", "0", {ftInteger, 0, ikIndex}))
        << errors.join("\n").toStdString();
    // Works only if the fill has been done: 0 + 5 gives 5, while NULL + 5 would stay NULL.
    EXPECT_TRUE(editor->ExecSQL("UPDATE ITEM SET OPTIONS=OPTIONS+5"));
    ASSERT_TRUE(editor->CreateTable("ITEMPART", {{"ITEM", ftInteger, 0, ikIndex}}));
    EXPECT_TRUE(editor->ExecSQL("INSERT INTO ITEMPART (BOLD_ID, BOLD_TYPE, ITEM) VALUES (2, 3, 1)"))
        << errors.join("\n").toStdString();
    ASSERT_TRUE(editor->AlterColumnType("ITEM", "CODE", "VARCHAR(20)")) << errors.join("\n").toStdString();
    // The text has 16 characters, too long for the old width of 8 and within the new one of 20.
    EXPECT_TRUE(editor->ExecSQL("UPDATE ITEM SET CODE='abcdefghijklmnop'"));
    // The schema changes must leave the caller with a transaction that can still be committed.
    ASSERT_TRUE(Db().commit());
    EXPECT_EQ(Scalar("SELECT OPTIONS FROM ITEM").toInt(), 5);
    EXPECT_EQ(Scalar("SELECT CODE FROM ITEM").toString(), "abcdefghijklmnop");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEMPART").toInt(), 1);
}

TEST_P(SchemaEditing, TextComparesIgnoringCaseAlsoInUniqueIndexes) {
    ASSERT_TRUE(editor->CreateTable("MATERIAL", {{"CODE", ftString, 50, ikUnique}}));
    ASSERT_TRUE(
        editor->ExecSQL("INSERT INTO MATERIAL (BOLD_ID, BOLD_TYPE, CODE) VALUES (1, 28, 'Сталь 45Х')"));
    // The two codes differ only in the case of their Cyrillic letters, so the unique index has to
    // treat them as equal and refuse row 2.
    EXPECT_FALSE(
        editor->ExecSQL("INSERT INTO MATERIAL (BOLD_ID, BOLD_TYPE, CODE) VALUES (2, 28, 'СТАЛЬ 45х')"));
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM MATERIAL WHERE CODE = ?", {"сталь 45х"}).toInt(), 1);
    // Ignoring case does not loosen the rest: without its last letter the text matches nothing.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MATERIAL WHERE CODE = ?", {"сталь 45"}).toInt(), 0);
}

TEST_P(SchemaEditing, LongIndexNamesStayDistinctAndAreFoundByTheirColumns) {
    ASSERT_TRUE(
        editor->CreateTable("CODIFICATIONOBJECTINTABLE", {{"CODIFICATIONTABLE", ftInteger, 0, ikIndex},
                                                          {"NAMEABLEOBJECT", ftInteger, 0, ikIndex}}))
        << errors.join("\n").toStdString();
    const QStringList names = editor->GetIndexNames("CODIFICATIONOBJECTINTABLE");
    // Two indexes come from CreateTable itself and two from the columns.
    // "CODIFICATIONOBJECTINTABLE_BOLD_" alone has 31 characters, so names merely cut to that
    // length would be the same for BOLD_ID and BOLD_TYPE.
    EXPECT_EQ(names.size(), 4);
    ASSERT_TRUE(editor->DropColumn("CODIFICATIONOBJECTINTABLE", "CODIFICATIONTABLE"));
    ASSERT_TRUE(editor->DropColumn("CODIFICATIONOBJECTINTABLE", "NAMEABLEOBJECT"));
    // DropColumn has to find each index by the column it covers, since a shortened name need not
    // contain the column's name. The indexes on BOLD_ID and BOLD_TYPE remain.
    EXPECT_EQ(editor->GetIndexNames("CODIFICATIONOBJECTINTABLE").size(), 2);
}

TEST_P(SchemaEditing, StoredQueriesAreViews) {
    ASSERT_TRUE(editor->CreateTable("MATERIAL", {{"NAME", ftString, 255, ikNone}}));
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO MATERIAL (BOLD_ID, BOLD_TYPE, NAME) VALUES (5, 28, 'Медь')"));
    // An empty result means success; otherwise the result is the error text.
    EXPECT_EQ(CreateStoredQuery(Db(), "MATERIALNAMES", "SELECT BOLD_ID, NAME FROM MATERIAL"), "");
    // A view is no table: TableExists does not find it and DropTable leaves it alone.
    EXPECT_FALSE(editor->TableExists("MaterialNames"));
    // True here means there was no table to drop; the query below shows that the view is still
    // there.
    EXPECT_TRUE(editor->DropTable("MATERIALNAMES"));
    EXPECT_EQ(Scalar("SELECT NAME FROM MATERIALNAMES WHERE BOLD_ID = 5").toString(), "Медь");
    // An existing view is not replaced; the second definition is refused and the first stays.
    EXPECT_NE(CreateStoredQuery(Db(), "MATERIALNAMES", "SELECT BOLD_ID FROM MATERIAL"), "");
    // Retyping a column of the table keeps the view working (SQLite rebuilds the table for it).
    ASSERT_TRUE(editor->AlterColumnType("MATERIAL", "NAME", "VARCHAR(300)"))
        << errors.join("\n").toStdString();
    EXPECT_EQ(Scalar("SELECT NAME FROM MATERIALNAMES WHERE BOLD_ID = 5").toString(), "Медь");
    // The name has to be a plain identifier, so the statement hidden in it is not run and MATERIAL
    // survives.
    EXPECT_NE(CreateStoredQuery(Db(), "V AS SELECT 1; DROP TABLE MATERIAL", "SELECT 1"), "");
    EXPECT_TRUE(editor->TableExists("MATERIAL"));
}

TEST_P(SchemaEditing, RetypingAColumnKeepsTheTablesTriggers) {
    ASSERT_TRUE(editor->CreateTable("ITEM", {{"CODE", ftString, 8, ikNone}}));
    ASSERT_TRUE(editor->CreateTable("ITEMLOG", {{"CODE", ftString, 40, ikNone}}));
    // The engines differ in how they name the table, FOR ITEM before the event or ON ITEM after
    // it. Either way the text has semicolons inside its body and must be run as one statement.
    const QString trigger =
        IsFirebird()
            ? "CREATE TRIGGER ITEM_LOGGED FOR ITEM AFTER INSERT AS BEGIN "
              "INSERT INTO ITEMLOG (BOLD_ID, BOLD_TYPE, CODE) VALUES (NEW.BOLD_ID, 1, NEW.CODE); END"
            : "CREATE TRIGGER ITEM_LOGGED AFTER INSERT ON ITEM BEGIN "
              "INSERT INTO ITEMLOG (BOLD_ID, BOLD_TYPE, CODE) VALUES (NEW.BOLD_ID, 1, NEW.CODE); END";
    ASSERT_TRUE(editor->ExecSQL(trigger)) << errors.join("\n").toStdString();
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO ITEM (BOLD_ID, BOLD_TYPE, CODE) VALUES (1, 2, 'a')"));
    // Shows that the trigger works before the change; the same count is expected again right after
    // it.
    ASSERT_EQ(Scalar("SELECT COUNT(*) FROM ITEMLOG").toInt(), 1);

    ASSERT_TRUE(editor->AlterColumnType("ITEM", "CODE", "VARCHAR(40)")) << errors.join("\n").toStdString();
    // The rows that came back fired nothing; a new row still does.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEMLOG").toInt(), 1);
    ASSERT_TRUE(
        editor->ExecSQL("INSERT INTO ITEM (BOLD_ID, BOLD_TYPE, CODE) VALUES (2, 2, 'long code of item')"));
    // The second code has 17 characters, so it needs the new width in ITEM, and it reaches the log
    // only if the trigger survived the retyping.
    EXPECT_EQ(Column("SELECT CODE FROM ITEMLOG ORDER BY BOLD_ID"), QStringList({"a", "long code of item"}));
}

TEST_P(SchemaEditing, CallerIsToldWhenASchemaChangeCommittedItsTransaction) {
    QStringList committed;
    // The sink receives the text of each statement that committed a transaction of the caller.
    editor->SetCommitSink([&](const QString& statement) { committed.append(statement); });
    ASSERT_TRUE(editor->CreateTable("ITEM", {{"CODE", ftString, 8, ikNone}}));
    EXPECT_TRUE(committed.isEmpty()) << "no transaction of the caller was open";

    ASSERT_TRUE(Db().transaction());
    ASSERT_TRUE(editor->ExecSQL("INSERT INTO ITEM (BOLD_ID, BOLD_TYPE, CODE) VALUES (1, 2, 'a')"));
    ASSERT_TRUE(editor->AddColumn("ITEM", "OPTIONS", "0", {ftInteger, 0, ikIndex}))
        << errors.join("\n").toStdString();
    // Starts as true so that the false expected on SQLite has to be written by the call.
    bool viewCommitted = true;
    EXPECT_EQ(CreateStoredQuery(Db(), "ITEMCODES", "SELECT CODE FROM ITEM", &viewCommitted), "");
    // What this rollback can still undo is the difference between the engines checked below.
    ASSERT_TRUE(Db().rollback());

    if (IsFirebird()) {
        // The column and its index were each committed with the caller's work so far: the row stays
        // although the caller rolled back.
        ASSERT_EQ(committed.size(), 2);
        // The fill between these two statements changes data only and is not listed. The view is
        // created outside the editor and reports through its own flag.
        EXPECT_TRUE(committed[0].startsWith("ALTER TABLE ITEM ADD OPTIONS")) << committed[0].toStdString();
        EXPECT_TRUE(committed[1].startsWith("CREATE INDEX")) << committed[1].toStdString();
        EXPECT_TRUE(viewCommitted);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEM").toInt(), 1);
    } else {
        // SQLite keeps schema changes inside the transaction: nothing was committed.
        EXPECT_TRUE(committed.isEmpty());
        EXPECT_FALSE(viewCommitted);
        // The rollback takes back the row and the new column together.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ITEM").toInt(), 0);
        EXPECT_FALSE(editor->ColumnExists("ITEM", "OPTIONS"));
    }
}

TEST_P(SchemaEditing, SystemTablesAreNoTables) {
    EXPECT_FALSE(editor->TableExists(IsFirebird() ? "RDB$RELATIONS" : "sqlite_master"));
    // The kind names do not follow the engines: SQLite is reported as Access and Firebird as
    // Interbase. A connection that was never set up gives Unknown.
    EXPECT_EQ(TADOConnectionEditor(Db()).DatabaseKind(),
              IsFirebird() ? TDatabaseKind::Interbase : TDatabaseKind::Access);
    EXPECT_EQ(DBKindOfConnection(QSqlDatabase()), TDatabaseKind::Unknown);
}

// TEST_P only defines the tests; this line makes them run, once for each engine.
ENGINE_TEST_SUITE(SchemaEditing);

} // namespace
