// A session over a partly upgraded database: tables that lack mapped columns, a mapped table that is
// missing. Reading gives the empty values; a save writes what the database can hold and refuses the rest.
#include "PersistFixture.h"

#include <QSqlQuery>
#include <functional>

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

class PartialSchema : public PersistTest {
protected:
    const int name = no("Material.name"), code = no("Material.code"), density = no("Material.density"),
              ability = no("Material.ability"), partOf = no("Material.partOf"), card = no("Material.card"),
              parts = no("Group.parts");

    // MATERIAL as an older structure had it (no PARTOF, DENSITY, APPROVED, CERTIFIED), with one row;
    // no CARD table.
    void SetUp() override {
        PersistTest::SetUp();
        if (IsSkipped())
            return;
        exec("DROP TABLE MATERIAL");
        exec("DROP TABLE CARD");
        exec("CREATE TABLE MATERIAL (BOLD_ID INTEGER NOT NULL, BOLD_TYPE SMALLINT NOT NULL, NAME "
             "VARCHAR(50), CODE VARCHAR(32), OPTIONS INTEGER, ABILITY INTEGER)");
        exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (500, 15)");
        exec("INSERT INTO MATERIAL (BOLD_ID, BOLD_TYPE, NAME, CODE, OPTIONS, ABILITY) VALUES (500, 15, "
             "'Сталь', 'C1', 0, 3)");
        exec("UPDATE BOLD_ID SET BOLD_ID=1000");
    }
    std::unique_ptr<Session> openPartial() {
        auto s = open();
        s->store->setPartialSchema(true);
        return s;
    }
    Object* steel(Session& s) { return s.store->fetchId(500); }
    // Reads of a table's columns so far.
    static int columnReads(const Session& s) {
        int n = 0;
        for (const QString& sql : s.statements)
            n += sql.contains("pragma_table_info") || sql.contains("RDB$RELATION_FIELDS");
        return n;
    }
};

// A missing column reads as the member's empty value, a missing table as no rows; the columns of a
// table are read once however often it is read.
TEST_P(PartialSchema, MissingColumnsAndTablesReadAsEmpty) {
    {
        // Without the mode the session's own SELECT names the missing columns.
        auto full = open();
        EXPECT_THROW(full->store->fetchId(500), PersistenceError);
    }
    auto s = openPartial();
    Object* m = steel(*s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getString(name), "Сталь");
    EXPECT_EQ(m->value(ability), Value::integer(3));
    EXPECT_TRUE(m->value(density).isNull());
    EXPECT_EQ(m->link(partOf), nullptr);
    EXPECT_EQ(m->link(card), nullptr); // kept in the rows of CARD, which is missing
    EXPECT_EQ(s->space->extent(s->cls("Material")).count(), 1);
    EXPECT_EQ(s->space->extent(s->cls("Card")).count(), 0);

    // Typed look-ups: a row without the column holds the empty value.
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "density", Value()).count(), 1);
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "density", Value::real(7.8)).count(), 0);
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "code", Value::string("C1")).count(), 1);

    // A group's parts are kept in PARTOF: MATERIAL has none, TREENODE holds the subgroup.
    Object* g = s->make("Group", "корень");
    Object* sub = s->make("Group", "ветвь");
    sub->setLink(no("Group.partOf"), g);
    s->store->save();
    auto t = openPartial();
    Object* root = t->store->fetchId(g->id());
    ASSERT_NE(root, nullptr);
    t->store->fetchLink({root}, parts);
    EXPECT_EQ(root->list(parts).count(), 1);
    t->space->extent(t->cls("Material"));
    const int reads = columnReads(*t);
    EXPECT_GT(reads, 0);
    t->store->directWrite("MATERIAL", {500});
    t->store->directWrite("TREENODE");
    t->space->extent(t->cls("Material"));
    t->store->findByMember(t->cls("Material"), "density", Value());
    EXPECT_EQ(columnReads(*t), reads) << t->statements.join("\n").toStdString();
}

// Writes: a missing column is left out while the value is empty; anything else is refused before a
// statement runs, naming table and column, and the objects keep their changes.
TEST_P(PartialSchema, SavesWhatTheDatabaseHoldsAndRefusesTheRest) {
    struct Case {
        const char* what;
        std::function<Object*(Session&)> change;
        QString refused; // empty: saved; otherwise the table and column the message names
    };
    const Case cases[] = {
        {"a new object with empty values",
         [&](Session& s) {
             Object* m = s.make("Material", "Медь");
             m->setString(code, "M2");
             return m;
         },
         {}},
        {"an update of present columns",
         [&](Session& s) {
             Object* m = steel(s);
             m->setString(name, "Сталь 20");
             m->setValue(density, Value()); // its current, empty value
             return m;
         },
         {}},
        {"the type's default in a missing column",
         [&](Session& s) {
             Object* m = steel(s);
             m->setValue(no("Material.approved"), Value::boolean(false));
             return m;
         },
         {}},
        {"a value in a missing column",
         [&](Session& s) {
             Object* m = steel(s);
             m->setString(name, "не записано");
             m->setValue(density, Value::real(7.8));
             return m;
         },
         "MATERIAL DENSITY"},
        {"a link in a missing column",
         [&](Session& s) {
             Object* m = s.make("Material", "Латунь");
             m->setLink(partOf, s.make("Group", "группа"));
             return m;
         },
         "MATERIAL PARTOF"},
        {"a row of a missing table",
         [&](Session& s) {
             Object* c = s.space->create("Card");
             steel(s)->setLink(card, c);
             return c;
         },
         "CARD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = openPartial();
        Object* o = c.change(*s);
        const int objects = rows("BOLD_OBJECT");
        s->statements.clear();
        if (c.refused.isEmpty()) {
            ASSERT_NO_THROW(s->store->save());
            EXPECT_FALSE(o->isDirty());
            auto t = openPartial();
            Object* back = t->store->fetchId(o->id());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getString(name), o->getString(name));
            continue;
        }
        try {
            s->store->save();
            FAIL() << "saved";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.reason(), SaveError::Reason::MissingColumn);
            for (const QString& word : c.refused.split(' '))
                EXPECT_TRUE(e.message().contains(word)) << e.message().toStdString();
        }
        EXPECT_TRUE(o->isDirty());
        EXPECT_EQ(s->count("INSERT") + s->count("UPDATE") + s->count("DELETE"), 0)
            << s->statements.join("\n").toStdString();
        EXPECT_EQ(rows("BOLD_OBJECT"), objects);
        EXPECT_EQ(scalar("SELECT NAME FROM MATERIAL WHERE BOLD_ID=500").toString().startsWith("Сталь"), true);
    }
    // A deletion clears the links of rows outside memory only where the columns are there.
    auto s = openPartial();
    Object* m = steel(*s);
    ASSERT_NE(m, nullptr);
    m->deleteObject();
    ASSERT_NO_THROW(s->store->save());
    EXPECT_EQ(rows("MATERIAL", "BOLD_ID=500"), 0);
}

// Inside the caller's transaction (the session of an upgrade patch) a refusal leaves the transaction
// to the caller: what it wrote before stays until it decides.
TEST_P(PartialSchema, RefusalInsideTheCallersTransactionWritesNothing) {
    auto s = openPartial();
    ASSERT_TRUE(s->db.transaction());
    platform::sql::exec(s->db, "UPDATE MATERIAL SET ABILITY=4 WHERE BOLD_ID=500");
    steel(*s)->setValue(density, Value::real(1.5));
    EXPECT_THROW(s->store->saveInTransaction(), SaveError);
    QSqlQuery q = platform::sql::exec(s->db, "SELECT ABILITY FROM MATERIAL WHERE BOLD_ID=500");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
    q.finish();
    s->db.rollback();
    EXPECT_EQ(scalar("SELECT ABILITY FROM MATERIAL WHERE BOLD_ID=500").toInt(), 3);
}

PERSIST_TEST_SUITE(PartialSchema);

} // namespace
