#include "Client/model/BusinessClassesModel.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "tests/Client/model/ExpectedSchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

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
        ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
        osys::persist::createSchema(db, *osys::persist::Mapping::of(LoadBusinessClassesModel()));
    }
    static void TearDownTestSuite() {
        QSqlDatabase::removeDatabase("catalogue-schema");
        delete dir_;
    }
    static QSqlDatabase db() { return QSqlDatabase::database("catalogue-schema"); }

    static QMap<QString, DbColumn> columns(const QString& table) {
        QMap<QString, DbColumn> r;
        QSqlQuery q(db());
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
        while (key.next())
            if (key.value(5).toInt() == 1 && key.value(2).toString().toUpper() == "INTEGER")
                r << key.value(1).toString().toUpper();
        QSqlQuery list(db());
        EXPECT_TRUE(list.exec(QString("PRAGMA index_list(%1)").arg(table)));
        QStringList names;
        while (list.next())
            names << list.value(1).toString();
        for (const QString& index : names) {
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

} // namespace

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

TEST_F(CatalogueSchema, TextComparesIgnoringCaseCyrillicToo) {
    QSqlQuery q(db());
    ASSERT_TRUE(
        q.prepare("INSERT INTO ABSTREENODE (BOLD_ID, BOLD_TYPE, OBJECTID, NAME, PARTOF, PROPDEFDOMAIN) "
                  "VALUES (?, 0, ?, ?, -1, -1)"));
    q.addBindValue(1000001);
    q.addBindValue("x");
    q.addBindValue("Сталь Конструкционная");
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.prepare("SELECT COUNT(*) FROM ABSTREENODE WHERE NAME = ?"));
    q.addBindValue("СТАЛЬ конструкционная");
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

namespace {

// The first concrete stored class at or below the class, in model order.
const osys::ClassInfo* concreteBelow(const osys::Model& model, const osys::ClassInfo* cls) {
    for (const osys::ClassInfo* c : model.classes())
        if (c->isA(cls) && c->persistent && !c->abstract)
            return c;
    return nullptr;
}

// What a stored member held when it was saved: the value, or the id of the linked object (-1: none).
struct Stored {
    const osys::MemberInfo* member;
    osys::Value value;
    qint32 target = -1;
};

} // namespace

// New objects with nothing set, one of every stored class (link classes through a pair of their ends),
// fit the NOT NULL columns and come back unchanged.
TEST(CatalogueSave, OneObjectOfEveryStoredClassIsSavedAndReadBack) {
    using namespace osys;
    const auto model = LoadBusinessClassesModel();
    const auto mapping = persist::Mapping::of(model);
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "catalogue-save");
    db.setDatabaseName(dir.filePath("catalogue.db"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(platform::sql::registerSQLiteCollations(db));
    persist::createSchema(db, *mapping);

    QHash<qint32, std::vector<Stored>> saved;
    QHash<qint32, const ClassInfo*> classOf;
    {
        ObjectSpace space(model);
        persist::Persistence store(space, db, mapping);
        for (const ClassInfo* c : model->classes()) {
            if (!c->persistent || c->abstract || c == model->root())
                continue;
            if (const AssociationInfo* a = c->linkOf) {
                const int k = a->ends[0].member ? 0 : 1;
                const ClassInfo* on = concreteBelow(*model, a->ends[k].on);
                const ClassInfo* to = concreteBelow(*model, a->ends[1 - k].on);
                ASSERT_TRUE(on && to) << str(c->name);
                space.create(on)->links(a->ends[k].member->index).add(space.create(to));
            } else {
                space.create(c);
            }
        }
        ASSERT_NO_THROW(store.save());
        EXPECT_TRUE(space.dirtyObjects().empty());
        QSet<const ClassInfo*> classes;
        for (Object* o : space.extent(model->root())) {
            classes.insert(o->classInfo());
            classOf.insert(o->id(), o->classInfo());
            for (const MemberInfo* m : o->classInfo()->members)
                if (m->hasColumn() && m->kind != MemberKind::MultiLink)
                    saved[o->id()].push_back(
                        {m, m->isAttribute() ? o->value(m->index) : Value(),
                         m->isLink() && o->link(m->index) ? o->link(m->index)->id() : -1});
        }
        for (const ClassInfo* c : model->classes())
            if (c->persistent && !c->abstract && c != model->root())
                EXPECT_TRUE(classes.contains(c)) << str(c->name) << " has no object";
    }

    ObjectSpace space(model);
    persist::Persistence store(space, db, mapping);
    QStringList traces;
    store.setTrace([&](const QString& line) { traces << line; });
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        Object* o = store.fetchId(it.key());
        ASSERT_NE(o, nullptr) << it.key();
        EXPECT_EQ(o->classInfo(), classOf[it.key()]);
        for (const Stored& s : *it) {
            const std::string what = str(o->classInfo()->name + "." + s.member->name);
            if (s.member->isAttribute()) {
                EXPECT_TRUE(o->value(s.member->index) == s.value) << what;
            } else {
                Object* t = o->link(s.member->index);
                EXPECT_EQ(t ? t->id() : -1, s.target) << what;
            }
        }
    }
    EXPECT_TRUE(space.dirtyObjects().empty());
    EXPECT_TRUE(traces.isEmpty()) << str(traces.join('\n'));
}
