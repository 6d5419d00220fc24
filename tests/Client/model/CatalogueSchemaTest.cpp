/*
 * Creates the catalogue's tables from the class model in a temporary SQLite file and compares what
 * SQLite reports with the expected schema. The fixture builds one database for its whole suite,
 * and the helpers and tests reach it by connection name instead of a stored handle. Names are
 * upper-cased as they are read, so they compare directly with the expected spelling. The save test
 * stands apart from the fixture: it has its own directory and connection and sends objects through
 * the mapping, not just the table definitions.
 */
#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "tests/Client/model/ExpectedSchema.h"
#include "testsupport/catalogue/CatalogueRoundTrip.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// `null` is true when the column accepts NULL, the reverse of the notnull flag SQLite reports.
struct DbColumn {
    QString type;
    bool null = true;
};

// The tables of the database as SQLite reports them, not as the mapping meant them.
class CatalogueSchema : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "catalogue-schema");
        db.setDatabaseName(dir_->filePath("catalogue.db"));
        ASSERT_TRUE(db.open());
        // SQLite keeps collations per connection, not in the file, so they are registered on this
        // connection before the statements that create and compare text columns.
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        osys::persist::createSchema(db, *osys::persist::Mapping::of(LoadBusinessClassesModel()));
    }
    static void TearDownTestSuite() {
        // The connection goes first so that the database file is closed before its directory is
        // deleted. No QSqlDatabase or QSqlQuery may still hold the connection here, which is why
        // the tests keep theirs local.
        QSqlDatabase::removeDatabase("catalogue-schema");
        delete dir_;
    }
    static QSqlDatabase db() { return QSqlDatabase::database("catalogue-schema"); }

    static QMap<QString, DbColumn> columns(const QString& table) {
        QMap<QString, DbColumn> r;
        QSqlQuery q(db());
        // Each table_info row gives the name in field 1, the type in 2 and the notnull flag in 3.
        // An unknown table is no error to SQLite: it yields no rows, so an empty map means the
        // table is missing.
        EXPECT_TRUE(q.exec(QString("PRAGMA table_info(%1)").arg(table)));
        while (q.next())
            r.insert(q.value(1).toString().toUpper(),
                     {q.value(2).toString().toUpper(), q.value(3).toInt() == 0});
        return r;
    }
    // Columns that carry an index of their own (single-column indexes). An INTEGER PRIMARY KEY is
    // SQLite's row id: the table is ordered by it, so it is indexed without an index entry.
    static QStringList indexedColumns(const QString& table) {
        QStringList r;
        QSqlQuery key(db());
        EXPECT_TRUE(key.exec(QString("PRAGMA table_info(%1)").arg(table)));
        // Field 5 is the column's position in the primary key, counted from 1, and 0 for a column
        // outside it.
        while (key.next())
            if (key.value(5).toInt() == 1 && key.value(2).toString().toUpper() == "INTEGER")
                r << key.value(1).toString().toUpper();
        QSqlQuery list(db());
        EXPECT_TRUE(list.exec(QString("PRAGMA index_list(%1)").arg(table)));
        QStringList names;
        while (list.next())
            names << list.value(1).toString();
        for (const QString& index : names) {
            // An index over two columns leaves two names in cols and adds nothing to the result. A
            // column may be listed twice, which does no harm because the caller only asks whether
            // a name is contained.
            QSqlQuery info(db());
            EXPECT_TRUE(info.exec(QString("PRAGMA index_info(\"%1\")").arg(index)));
            QStringList cols;
            while (info.next())
                cols << info.value(2).toString().toUpper();
            if (cols.size() == 1)
                r << cols.front();
        }
        return r;
    }

    static QTemporaryDir* dir_;
};
QTemporaryDir* CatalogueSchema::dir_ = nullptr;

TEST_F(CatalogueSchema, EveryTableHasExactlyTheExpectedColumns) {
    for (const ExpectedTable& e : ExpectedCatalogueTables()) {
        if (QString(e.name) == "BOLD_OBJECT")
            continue; // the object system's own table, checked by its own tests
        const QMap<QString, DbColumn> got = columns(e.name);
        ASSERT_FALSE(got.isEmpty()) << "no table " << e.name;
        EXPECT_TRUE(got.contains("BOLD_ID") && got.contains("BOLD_TYPE")) << e.name;
        for (const ExpectedColumn& c : e.columns) {
            ASSERT_TRUE(got.contains(c.name)) << e.name << "." << c.name << " is missing";
            // Text columns carry the case-insensitive collation after their type.
            EXPECT_TRUE(got[c.name].type.startsWith(c.type))
                << e.name << "." << c.name << ": " << str(got[c.name].type);
            EXPECT_EQ(got[c.name].null, c.null) << e.name << "." << c.name;
        }
        // The expected list leaves out BOLD_ID and BOLD_TYPE, hence the 2: five listed columns
        // mean seven in the table. With each listed column already found above, equal counts rule
        // out extra ones.
        EXPECT_EQ(got.size(), qsizetype(e.columns.size()) + 2) << e.name << " has extra columns";
    }
}

TEST_F(CatalogueSchema, ExpectedColumnsAreIndexed) {
    for (const ExpectedTable& e : ExpectedCatalogueTables()) {
        if (QString(e.name) == "BOLD_OBJECT")
            continue;
        const QStringList got = indexedColumns(e.name);
        QStringList expected{"BOLD_ID", "BOLD_TYPE"};
        for (const char* c : e.indexes)
            expected << c;
        for (const QString& c : expected)
            EXPECT_TRUE(got.contains(c)) << e.name << "." << str(c) << " has no index";
        for (const QString& c : got)
            EXPECT_TRUE(expected.contains(c))
                << e.name << "." << str(c) << " has an index it should not have";
    }
}

// SQLite's built-in NOCASE folds ASCII letters only, so a Cyrillic match depends on the registered
// collation. The inserted row stays in the shared database; the schema tests read only structure
// and don't notice it.
TEST_F(CatalogueSchema, TextComparesIgnoringCaseCyrillicToo) {
    QSqlQuery q(db());
    ASSERT_TRUE(
        q.prepare("INSERT INTO ABSTREENODE (BOLD_ID, BOLD_TYPE, OBJECTID, NAME, PARTOF, PROPDEFDOMAIN) "
                  "VALUES (?, 0, ?, ?, -1, -1)"));
    q.addBindValue(1000001);
    q.addBindValue("x");
    q.addBindValue("Сталь Конструкционная");
    ASSERT_TRUE(q.exec());
    // Preparing again drops the three values bound for the insert, so the name is the sole
    // parameter of the count.
    ASSERT_TRUE(q.prepare("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME = ?"));
    q.addBindValue("СТАЛЬ конструкционная");
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// New objects with nothing set, one of every stored class, fit the NOT NULL columns and come back
// unchanged.
TEST(CatalogueSave, OneObjectOfEveryStoredClassIsSavedAndReadBack) {
    using namespace osys;
    const auto model = LoadBusinessClassesModel();
    const auto mapping = persist::Mapping::of(model);
    QTemporaryDir dir;
    // The connection name must differ from the fixture's, because adding a connection under a name
    // in use replaces the earlier one.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "catalogue-save");
    db.setDatabaseName(dir.filePath("catalogue.db"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
    persist::createSchema(db, *mapping);

    testsupport::ExpectEveryStoredClassRoundTrip(db, model, mapping);
}

} // namespace
