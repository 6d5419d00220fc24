/*
 * Checks the in-memory query result, the registration of types and the reservation of object ids
 * on both engines. The two suites are aliases of the engine fixture, so every test starts from an
 * empty database and creates its own tables. Reservation is checked through its return value, the
 * single counter row and the rows in BOLD_OBJECT, which have to agree after success, rollback and
 * failure. The last test lets two threads compete for the same counter.
 */
#include "EngineFixture.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/ADOSQLDirect.h"

#include <QSqlQuery>
#include <thread>

namespace {

using SQLDirect = EngineTest;
using BoldIds = EngineTest;

} // namespace

TEST_P(SQLDirect, HoldsAllRowsAndReadsThemSafely) {
    Exec("CREATE TABLE PROPDEF (BOLD_ID INTEGER, CODE VARCHAR(50), AMOUNT DOUBLE PRECISION)");
    Exec("INSERT INTO PROPDEF (BOLD_ID, CODE, AMOUNT) VALUES (1, 'D', 2.5)");
    Exec("INSERT INTO PROPDEF (BOLD_ID, CODE, AMOUNT) VALUES (2, NULL, NULL)");
    Exec("INSERT INTO PROPDEF (BOLD_ID, CODE, AMOUNT) VALUES (3, 'O''Neil', 1)");

    TADOSQLDirect sql(Db());
    sql.Open("SELECT BOLD_ID, CODE, AMOUNT FROM PROPDEF ORDER BY BOLD_ID");
    ASSERT_EQ(sql.RecordCount(), 3);
    EXPECT_EQ(sql.GetInt(0, 0), 1);
    EXPECT_EQ(sql.GetString(0, 1), "D");
    EXPECT_DOUBLE_EQ(sql.GetValue(0, 2).toDouble(), 2.5);
    // NULLs and texts read as 0 and "", cells outside the rows as empty variants.
    EXPECT_EQ(sql.GetString(1, 1), "");
    EXPECT_EQ(sql.GetInt(1, 2), 0);
    EXPECT_EQ(sql.GetInt(0, 1), 0);
    // With three rows and three columns the valid indexes are 0 to 2, so each pair lies just
    // outside on one side.
    for (auto [row, column] : {std::pair{3, 0}, {-1, 0}, {0, 3}, {0, -1}})
        EXPECT_FALSE(sql.GetValue(row, column).isValid()) << row << "," << column;
    EXPECT_EQ(sql.GetInt(7, 0), 0);
    // Locate takes a column and a value and returns the row index, or -1. A null variant finds the
    // NULL in row 1, and "d" does not match "D".
    EXPECT_EQ(sql.Locate(1, "O'Neil"), 2);
    EXPECT_EQ(sql.Locate(0, 2), 1);
    EXPECT_EQ(sql.Locate(1, QVariant()), 1);
    EXPECT_EQ(sql.Locate(1, "d"), -1);

    // A value with a quote in it is a bound parameter, not SQL.
    sql.OpenWithParams("SELECT BOLD_ID FROM PROPDEF WHERE CODE = :CODE OR BOLD_ID = :ID",
                       {{"CODE", ftString}, {"ID", ftInteger}}, {"O'Neil", "not a number"});
    // The text given for the integer ID raises no error and matches no row, so only the CODE
    // condition finds row 3.
    ASSERT_EQ(sql.RecordCount(), 1);
    EXPECT_EQ(sql.GetInt(0, 0), 3);
    // Parameters go by name: one used twice, listed in another order than the statement names them.
    sql.OpenWithParams("SELECT BOLD_ID FROM PROPDEF WHERE BOLD_ID = :LOW OR BOLD_ID = :HIGH OR BOLD_ID + "
                       ":LOW = 4 ORDER BY BOLD_ID",
                       {{"HIGH", ftInteger}, {"LOW", ftInteger}}, {3, "1"});
    // LOW is 1 and HIGH is 3: row 1 matches LOW, row 3 matches HIGH and also 3 + 1 = 4. The text
    // "1" is accepted for an integer parameter.
    ASSERT_EQ(sql.RecordCount(), 2);
    EXPECT_EQ(sql.GetInt(0, 0), 1);
    EXPECT_EQ(sql.GetInt(1, 0), 3);

    sql.Open("SELECT BOLD_ID FROM PROPDEF WHERE BOLD_ID > 100");
    EXPECT_EQ(sql.RecordCount(), 0);
    EXPECT_FALSE(sql.GetValue(0, 0).isValid());

    sql.Open("SELECT BOLD_ID FROM PROPDEF");
    // Setting the connection keeps the rows already held; a failed Open discards them.
    sql.SetConnection(Db());
    EXPECT_EQ(sql.RecordCount(), 3);
    EXPECT_THROW(sql.Open("SELECT NOTHING FROM PROPDEF"), ESQLDirectError);
    EXPECT_EQ(sql.RecordCount(), 0);
}

TEST_P(SQLDirect, TypeRegistrationBindsItsValues) {
    CreateBoldTables(1);
    TBoldADOConnectionEditor editor(Db());
    ASSERT_TRUE(editor.RegisterTypeWithTable(28, "MATERIAL'S", "MATERIAL"));
    ASSERT_TRUE(editor.RegisterType(33, "MATERIALGROUP"));
    EXPECT_EQ(Scalar("SELECT CLASSNAME FROM BOLD_TYPE WHERE BOLD_TYPE = 28").toString(), "MATERIAL'S");
    // Both calls add a type, but only the one with a table name adds to BOLD_TABLES.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_TYPE").toInt(), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_TABLES").toInt(), 1);
}

TEST_P(BoldIds, ReserveAdvancesTheCounterAndAddsObjectRows) {
    CreateBoldTables(100);
    TBoldADOConnectionEditor editor(Db());
    // The result is the first id of the range: 100, 101 and 102 are reserved and the counter moves
    // on to 103.
    EXPECT_EQ(ReserveBoldIds(editor, 3, 28), 100);
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 103);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_OBJECT WHERE BOLD_TYPE = 28 AND BOLD_ID BETWEEN 100 AND 102")
                  .toInt(),
              3);

    EXPECT_EQ(ReserveBoldIds(editor, 0, 28), 103); // only reads
    EXPECT_EQ(ReserveBoldIds(editor, 2, -1), 103); // no object rows
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 105);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_OBJECT").toInt(), 3);
    EXPECT_THROW(ReserveBoldIds(editor, -1, 28), ESQLDirectError);

    // Inside the caller's transaction the reservation is part of it.
    ASSERT_TRUE(Db().transaction());
    // This takes 105 to 108; the rollback must undo the counter and the four object rows together.
    EXPECT_EQ(ReserveBoldIds(editor, 4, 13), 105);
    ASSERT_TRUE(Db().rollback());
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 105);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_OBJECT").toInt(), 3);

    // A clash with an existing object row fails as a whole: no id is handed out twice.
    Exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (106, 13)");
    // The range would be 105 and 106, and 106 is occupied.
    EXPECT_THROW(ReserveBoldIds(editor, 2, 13), ESQLDirectError);
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 105);

    Exec("DELETE FROM BOLD_ID");
    // Without its counter row there is no number to start from, so the call throws.
    EXPECT_THROW(ReserveBoldIds(editor, 1, 13), ESQLDirectError);
}

TEST_P(BoldIds, ConcurrentReservationsGetDisjointRanges) {
    CreateBoldTables(1);
    constexpr int kThreads = 2, kRounds = 25, kCount = 3;
    // Sized before the threads start, so that each thread writes only to its own element and the
    // outer vectors never move.
    std::vector<std::vector<int>> firsts(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Qt connections belong to the thread that opened them, so each thread opens one under
            // its own name.
            const QString name = QStringLiteral("reserve_%1_%2").arg(t).arg(quintptr(this));
            try {
                QSqlDatabase db = OpenConnection(name);
                TBoldADOConnectionEditor editor(db);
                for (int i = 0; i < kRounds; ++i)
                    firsts[t].push_back(ReserveBoldIds(editor, kCount, 28));
            } catch (const std::exception& e) {
                // An exception leaving a thread function would end the whole program; the text is
                // checked after the join instead.
                failures[t] = e.what();
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<int> ids;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "");
        for (int first : firsts[t])
            for (int id = first; id < first + kCount; ++id)
                ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    // Once sorted, equal ids stand side by side. Two threads with 25 rounds of 3 ids give 150, and
    // the counter goes from 1 to 151.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_EQ(int(ids.size()), kThreads * kRounds * kCount);
    EXPECT_EQ(Scalar("SELECT BOLD_ID FROM BOLD_ID").toInt(), 1 + kThreads * kRounds * kCount);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOLD_OBJECT").toInt(), kThreads * kRounds * kCount);
}

ENGINE_TEST_SUITE(SQLDirect);
ENGINE_TEST_SUITE(BoldIds);
