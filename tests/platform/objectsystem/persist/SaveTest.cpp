// Saving: changed columns only, one transaction that leaves nothing behind when it fails, deletion of
// owners with parts the session never loaded.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

class Saving : public PersistTest {
protected:
    const int name = no("Material.name"), code = no("Material.code"), partOf = no("Material.partOf"),
              density = no("Material.density"), material = no("Sortament.material"),
              instances = no("SortamentMaterial.instances"), links = no("Sortament.SortamentMaterial"),
              card = no("Material.card"), owner = no("Description.owner");
};

TEST_P(Saving, WritesChangedColumnsOnlyAfterThePrepareStep) {
    auto s = open();
    Object* m = s->make("Material", "Сталь");
    s->store->save();
    s->statements.clear();
    CountingObject::prepared = 0;

    m->setString(name, "Сталь 10");
    m->setString(code, "С10");
    s->store->save();
    EXPECT_EQ(CountingObject::prepared.load(), 1);
    EXPECT_EQ(s->statements, QStringList({"UPDATE MATERIAL SET NAME=?,CODE=? WHERE BOLD_ID=?"}));
    EXPECT_EQ(scalar("SELECT CODE FROM MATERIAL WHERE BOLD_ID=?", {m->id()}).toString(), "С10");

    // The current value is no change: nothing to write.
    s->statements.clear();
    m->setString(name, "Сталь 10");
    EXPECT_FALSE(m->isDirty());
    s->store->save();
    EXPECT_TRUE(s->statements.isEmpty());
}

TEST_P(Saving, AFailureInTheMiddleLeavesTheDatabaseUnchangedAndTheObjectsDirty) {
    auto s = open();
    Object* old = s->make("Material", "старое");
    s->store->save();
    const qint32 oldId = old->id();
    const int next = scalar("SELECT BOLD_ID FROM BOLD_ID").toInt();
    // Another writer took an id the counter still offers: the second new object's row clashes.
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (?, 19)", {next + 1});

    old->setString(name, "новое");
    Object* a = s->make("Material", "a");
    Object* b = s->make("Material", "b");
    old->deleteObject();
    Object* c = s->make("Material", "c");
    try {
        s->store->save();
        FAIL() << "the save went through";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.reason(), SaveError::Reason::Database);
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(rows("MATERIAL"), 1);
    EXPECT_EQ(scalar("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?", {oldId}).toString(), "старое");
    EXPECT_EQ(rows("BOLD_OBJECT"), 2);
    for (Object* o : {a, b, c}) {
        EXPECT_TRUE(o->isDirty());
        EXPECT_LT(o->id(), 0);
    }
    EXPECT_TRUE(old->isDirty());
    EXPECT_EQ(s->space->dirtyObjects().size(), 4u);

    // Once the clash is gone the same changes go through.
    exec("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=?", {next + 1});
    s->store->save();
    EXPECT_TRUE(s->space->dirtyObjects().empty());
    EXPECT_EQ(rows("MATERIAL"), 3);
    EXPECT_EQ(rows("MATERIAL", "BOLD_ID=" + QString::number(oldId)), 0);
    EXPECT_GT(a->id(), next + 1);
}

TEST_P(Saving, ATextLongerThanItsColumnIsRefusedBeforeTheDatabaseSeesIt) {
    auto s = open();
    Object* m = s->make("Material", "Ж");
    s->store->save();
    s->statements.clear();
    const QString tooLong(51, QChar(0x0416)); // NAME holds 50 characters
    m->setString(name, tooLong);
    Object* fresh = s->make("Material", QString(50, QChar(0x0416)));
    try {
        s->store->save();
        FAIL() << "the save went through";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.reason(), SaveError::Reason::InvalidValue);
        EXPECT_EQ(e.object(), m);
        EXPECT_TRUE(e.message().contains("Material.name")) << e.message().toStdString();
    }
    EXPECT_TRUE(s->statements.isEmpty());
    EXPECT_TRUE(m->isDirty());
    EXPECT_TRUE(fresh->isNew());
    m->setString(name, QString(50, QChar(0x0416)));
    s->store->save();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MATERIAL WHERE NAME=?", {QString(50, QChar(0x0416))}).toInt(), 2);
}

TEST_P(Saving, DeletingAnOwnerRemovesThePartsItNeverLoadedAndClearsReferrers) {
    qint32 groupId = 0, m2Id = 0, cardId = 0;
    {
        auto s = open();
        Object* g = s->make("Group", "верх");
        Object* sub = s->make("Group", "низ");
        sub->setLink(partOf, g);
        Object* m1 = s->make("Material", "m1");
        m1->setLink(partOf, g);
        Object* m2 = s->make("Material", "m2");
        m2->setLink(partOf, sub);
        Object* st = s->make("Sortament", "лист");
        st->setLink(partOf, g);
        st->links(material).add(m1);
        st->list(links).at(0)->links(instances).add(s->make("Instance", "1x1"));
        Object* c = s->space->create("Card");
        m1->setLink(card, c);
        s->space->create("Description")->setLink(owner, m1);
        s->store->save();
        groupId = g->id(), m2Id = m2->id(), cardId = c->id();
    }
    EXPECT_EQ(rows("BOLD_OBJECT"), 9);

    auto s = open();
    Object* g = s->store->fetchId(groupId);
    g->deleteObject();
    // Rows another writer adds meanwhile that refer to a deleted object: a card, and a pair.
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (500, 19)");
    exec("INSERT INTO CARD (BOLD_ID, BOLD_TYPE, NUMBER, MATERIAL) VALUES (500, 19, 1, ?)", {m2Id});
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (501, 17)");
    exec("INSERT INTO SORTAMENTMATERIAL (BOLD_ID, BOLD_TYPE, SORTAMENT, MATERIAL) VALUES (501, 17, -1, ?)",
         {m2Id});
    s->store->save();

    EXPECT_EQ(rows("TREENODE"), 0);
    EXPECT_EQ(rows("MATERIAL"), 0);
    EXPECT_EQ(rows("SORTAMENT"), 0);
    EXPECT_EQ(rows("SORTAMENTMATERIAL"), 0);
    EXPECT_EQ(rows("INSTANCE"), 0);
    EXPECT_EQ(rows("DESCRIPTION"), 0);
    EXPECT_EQ(rows("CARD"), 2);
    EXPECT_EQ(rows("CARD", "MATERIAL=-1"), 2);
    EXPECT_EQ(rows("BOLD_OBJECT"), 2);
    EXPECT_EQ(rows("BOLD_OBJECT", QString("BOLD_ID IN (%1,500)").arg(cardId)), 2);
    EXPECT_TRUE(s->space->dirtyObjects().empty());
}

PERSIST_TEST_SUITE(Saving);

} // namespace
