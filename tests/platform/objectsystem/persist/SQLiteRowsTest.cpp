// The SQLite row reader the loading uses gives each cell as Qt's driver does, so objects read the
// same values whichever way their rows came.
#include "platform/sql/SQLiteRows.h"
#include "platform/sql/SqlEngine.h"

#include <QPoint>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SQLiteRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rows");
        db.setDatabaseName(dir_.filePath("rows.db"));
        ASSERT_TRUE(db.open());
        platform::sql::exec(db, "CREATE TABLE T (ID INTEGER, N INTEGER, D DOUBLE PRECISION, S VARCHAR(80), "
                                "B BLOB)");
        const QVariantList rows[] = {
            {1, 42, 7.25, QStringLiteral("Сталь 20"), QByteArray("\x00\x01\xff", 3)},
            {2, qint64(1) << 40, -0.5, QStringLiteral("Лист \"А\" %s 𝔸"), QByteArray()},
            {3, QVariant(), QVariant(), QString(QChar(0xFEFF)) + "bom", QVariant()},
            {4, -1, 1e300, QString(), QByteArray("x")},
        };
        for (const QVariantList& r : rows)
            platform::sql::exec(db, "INSERT INTO T VALUES (?,?,?,?,?)", r);
    }
    void TearDown() override { QSqlDatabase::removeDatabase("rows"); }
    QSqlDatabase db() const { return QSqlDatabase::database("rows"); }

    // Every cell of the statement through Qt's driver and through the reader.
    void expectSameAsDriver(const QString& sql, const QVariantList& binds) {
        QSqlQuery q = platform::sql::exec(db(), sql, binds);
        const std::unique_ptr<platform::sql::SQLiteRows> rows =
            platform::sql::SQLiteRows::open(db(), sql, binds);
        ASSERT_TRUE(rows) << sql.toStdString();
        int n = 0;
        while (q.next()) {
            ASSERT_TRUE(rows->next()) << "row " << n;
            for (int c = 0; c < 5; ++c) {
                const QVariant a = q.value(c), b = rows->value(c);
                EXPECT_EQ(a.isNull(), b.isNull()) << "row " << n << " column " << c;
                EXPECT_EQ(a.typeId(), b.typeId()) << "row " << n << " column " << c;
                EXPECT_EQ(a, b) << "row " << n << " column " << c << ": " << a.toString().toStdString()
                                << " / " << b.toString().toStdString();
            }
            ++n;
        }
        EXPECT_FALSE(rows->next());
        EXPECT_GT(n, 0);
    }

    QTemporaryDir dir_;
};

TEST_F(SQLiteRowsTest, CellsAndBoundValuesAreTheDriversOwn) {
    const struct {
        const char* sql;
        QVariantList binds;
    } cases[] = {
        {"SELECT ID,N,D,S,B FROM T ORDER BY ID", {}},
        {"SELECT ID,N,D,S,B FROM T WHERE ID IN (?,?)", {2, qint64(4)}},
        {"SELECT ID,N,D,S,B FROM T WHERE S=?", {QStringLiteral("Лист \"А\" %s 𝔸")}},
        {"SELECT ID,N,D,S,B FROM T WHERE D=? OR B=?", {7.25, QByteArray("x")}},
        {"SELECT ID,N,D,S,B FROM T WHERE N IS ? OR ID=?", {QVariant(), true}},
        {"SELECT ID,N,D,S,B FROM T WHERE N=?", {QVariant(uint(42))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        expectSameAsDriver(c.sql, c.binds);
    }
}

// Named placeholders take the value of their name wherever they stand, once or more; a statement whose
// placeholders are not exactly the names given is left to the driver.
TEST_F(SQLiteRowsTest, NamedPlaceholdersTakeTheValuesOfTheirNames) {
    using platform::sql::SQLiteRows;
    const auto ids = [](SQLiteRows& rows) {
        QList<qint64> found;
        while (rows.next())
            found << rows.integer(0);
        return found;
    };
    const QString sql = "SELECT ID FROM T WHERE ID=:LAST OR ID=:FIRST OR N=:FIRST ORDER BY ID";
    const std::unique_ptr<SQLiteRows> rows = SQLiteRows::openNamed(db(), sql, {"FIRST", "LAST"}, {1, 4});
    ASSERT_TRUE(rows);
    EXPECT_EQ(ids(*rows), (QList<qint64>{1, 4}));
    ASSERT_TRUE(rows->rebind({2, 3}));
    EXPECT_EQ(ids(*rows), (QList<qint64>{2, 3})) << "rebinding keeps the places of the names";

    const struct {
        QStringList names;
        QVariantList values;
    } refused[] = {
        {{"FIRST"}, {1}},                  // a placeholder without a value
        {{"FIRST", "OTHER"}, {1, 4}},      // a name the statement has not
        {{"FIRST", "FIRST"}, {1, 4}},      // one placeholder twice, the other none
        {{"FIRST", "LAST"}, {1}},          // a name without a value
        {{"FIRST", "LAST"}, {1, QPoint()}} // a value the reader does not bind
    };
    for (const auto& c : refused)
        EXPECT_FALSE(SQLiteRows::openNamed(db(), sql, c.names, c.values)) << c.names.join(',').toStdString();
}

// What the reader leaves to the driver comes back null, so the caller's QSqlQuery reports it.
TEST_F(SQLiteRowsTest, LeavesToTheDriverWhatItDoesNotRead) {
    using platform::sql::SQLiteRows;
    EXPECT_FALSE(SQLiteRows::open(db(), "SELECT * FROM NOWHERE"));
    EXPECT_FALSE(SQLiteRows::open(db(), "SELECT ID FROM T WHERE ID=?", {}));
    EXPECT_FALSE(SQLiteRows::open(db(), "SELECT ID FROM T WHERE ID=?", {QVariant(QPoint(1, 2))}));
    EXPECT_FALSE(SQLiteRows::open(db(), "UPDATE T SET N=0"));
    EXPECT_FALSE(SQLiteRows::open(QSqlDatabase(), "SELECT ID FROM T"));
    QSqlQuery q = platform::sql::exec(db(), "SELECT COUNT(*) FROM T WHERE N=0");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "a statement the reader refused ran";
}

// A row the library cannot make raises, after the rows before it: a load never stops short in
// silence.
TEST_F(SQLiteRowsTest, ARowThatFailsRaises) {
    const std::unique_ptr<platform::sql::SQLiteRows> rows = platform::sql::SQLiteRows::open(
        db(), "SELECT CASE WHEN ID=3 THEN abs(-9223372036854775807-1) ELSE ID END FROM T");
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->next());
    ASSERT_TRUE(rows->next());
    try {
        rows->next();
        FAIL() << "no error";
    } catch (const platform::sql::SqlError& e) {
        EXPECT_TRUE(e.message().contains("overflow")) << e.message().toStdString();
        EXPECT_TRUE(e.statement().contains("abs(")) << e.statement().toStdString();
    }
}

} // namespace
