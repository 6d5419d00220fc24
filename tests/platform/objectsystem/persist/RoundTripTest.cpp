// What is saved comes back: every value type, the encodings of the columns, links of every kind.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"

using namespace osys;
using namespace osys::test;

namespace {

class RoundTrip : public PersistTest {
protected:
    const int name = no("Material.name"), code = no("Material.code"), density = no("Material.density"),
              approved = no("Material.approved"), certified = no("Material.certified"),
              ability = no("Material.ability"), partOf = no("Material.partOf"), parts = no("Group.parts"),
              mass = no("Instance.mass"), made = no("Instance.made"), drawing = no("Instance.drawing");
};

TEST_P(RoundTrip, EveryValueTypeComesBackAsSavedAndEmptyTextStaysEmpty) {
    // The 789 milliseconds make the comparison fail if only whole seconds survive the trip.
    const QDateTime moment(QDate(2024, 3, 1), QTime(12, 34, 56, 789));
    // The length is explicit because the first byte is zero, where a C string would end: three raw
    // bytes and the six characters of " bytes" make 9.
    const QByteArray bytes("\x00\x01\xff bytes", 9);
    qint32 full = 0, empty = 0, instance = 0, group = 0;
    {
        // This session ends with the block, so the second one can find the values only in the
        // database. The ids are kept outside because the object pointers die with the space.
        auto s = open();
        Object* g = s->make("Group", "Стали");
        Object* m = s->make("Material", "Сталь 20");
        m->setDouble(density, 7.85);
        m->setBoolean(approved, true);
        m->setDateTime(certified, moment);
        m->setInteger(ability, -42);
        m->setLink(partOf, g);
        Object* e = s->make("Material"); // name null, code '', approved false, no group
        // Set explicitly, so that a stored false can be told from a null such as density, which is
        // left unset on this object.
        e->setBoolean(approved, false);
        Object* i = s->make("Instance", "Лист 2");
        i->setDouble(mass, 1.5e-3);
        i->setDateTime(made, moment);
        i->setBlob(drawing, bytes);
        s->store->save();
        EXPECT_TRUE(s->space->dirtyObjects().empty());
        EXPECT_GT(m->id(), 0);
        // Ids are read after the save, since a new object has a negative one until then.
        full = m->id(), empty = e->id(), instance = i->id(), group = g->id();
        EXPECT_EQ(s->space->findById(full), m);
    }
    // The documented encodings.
    EXPECT_EQ(scalar("SELECT BOLD_TYPE FROM BOLD_OBJECT WHERE BOLD_ID=?", {full}).toInt(), 15);
    EXPECT_EQ(scalar("SELECT BOLD_TYPE FROM MATERIAL WHERE BOLD_ID=?", {full}).toInt(), 15);
    // A Group has its row in TREENODE, and the type number there, 14, has to bring it back as a
    // Group when the link is followed below.
    EXPECT_EQ(scalar("SELECT BOLD_TYPE FROM TREENODE WHERE BOLD_ID=?", {group}).toInt(), 14);
    EXPECT_EQ(scalar("SELECT APPROVED FROM MATERIAL WHERE BOLD_ID=?", {full}).toInt(), 1);
    EXPECT_EQ(scalar("SELECT APPROVED FROM MATERIAL WHERE BOLD_ID=?", {empty}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT PARTOF FROM MATERIAL WHERE BOLD_ID=?", {full}).toInt(), group);
    // A link to nothing is stored as -1, so a condition such as PARTOF IS NULL would not find this
    // row.
    EXPECT_EQ(scalar("SELECT PARTOF FROM MATERIAL WHERE BOLD_ID=?", {empty}).toInt(), -1);
    EXPECT_EQ(rows("MATERIAL", "CODE=''"), 2); // '' and not NULL
    EXPECT_EQ(rows("MATERIAL", "NAME IS NULL"), 1);
    // One row for each saved object: the group, two materials and the instance.
    EXPECT_EQ(rows("BOLD_OBJECT"), 4);

    auto s = open();
    Object* m = s->store->fetchId(full);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getString(name), "Сталь 20");
    // Exact equality is meant: 7.85 has no exact binary form, but the very same double must
    // return.
    EXPECT_EQ(m->getDouble(density), 7.85);
    EXPECT_TRUE(m->getBoolean(approved));
    EXPECT_EQ(m->getDateTime(certified), moment);
    EXPECT_EQ(m->getInteger(ability), -42);
    // Compared as a Value, because Qt treats a null QString and an empty one as equal.
    EXPECT_EQ(m->value(code), Value::string(""));
    Object* g = m->link(partOf);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->classInfo()->name, "Group");
    EXPECT_EQ(g->id(), group);

    Object* e = s->store->fetchId(empty);
    EXPECT_TRUE(e->isNull(name));
    EXPECT_FALSE(e->isNull(approved));
    EXPECT_FALSE(e->getBoolean(approved));
    EXPECT_TRUE(e->isNull(density));
    EXPECT_TRUE(e->isNull(certified));
    EXPECT_EQ(e->link(partOf), nullptr);

    Object* i = s->store->fetchId(instance);
    EXPECT_EQ(i->getDouble(mass), 1.5e-3);
    EXPECT_EQ(i->getDateTime(made), moment);
    EXPECT_EQ(i->getBlob(drawing), bytes);
    // Loading must not mark objects as changed, or the next save would write rows nobody edited.
    EXPECT_TRUE(s->space->dirtyObjects().empty());
    EXPECT_TRUE(s->traces.isEmpty()) << s->traces.join('\n').toStdString();
}

TEST_P(RoundTrip, LinkClassesOneToOneAndCompositesComeBack) {
    const int material = no("Sortament.material"), links = no("Sortament.SortamentMaterial"),
              sortament = no("Material.sortament"), note = no("SortamentMaterial.note"),
              card = no("Material.card"), number = no("Card.number"),
              description = no("Material.description"), owner = no("Description.owner"),
              hash = no("Description.hashA"), instances = no("SortamentMaterial.instances");
    qint32 sId = 0, m1Id = 0;
    {
        auto s = open();
        Object* st = s->make("Sortament", "Лист");
        Object* m1 = s->make("Material", "Ст3");
        Object* m2 = s->make("Material", "Ст5");
        st->links(material).add(m1);
        st->links(material).add(m2);
        // Adding a material to the list creates the link object by itself; the first one belongs
        // to m1, which was added first.
        Object* pair = st->list(links).at(0);
        pair->setString(note, "первая");
        Object* inst = s->make("Instance", "1x2");
        pair->links(instances).add(inst);
        Object* c = s->space->create("Card");
        c->setInteger(number, 7);
        m1->setLink(card, c);
        Object* d = s->space->create("Description");
        d->setLink(owner, m1);
        s->store->save();
        sId = st->id(), m1Id = m1->id();
    }
    EXPECT_EQ(rows("SORTAMENTMATERIAL", QString("SORTAMENT=%1").arg(sId)), 2);
    // The link was set on the material, yet the reference is stored in the card's row.
    EXPECT_EQ(rows("CARD", QString("MATERIAL=%1").arg(m1Id)), 1);
    EXPECT_EQ(rows("DESCRIPTION", QString("OWNER=%1 AND HASHA='0000000000000000'").arg(m1Id)), 1);

    auto s = open();
    Object* st = s->store->fetchId(sId);
    const ObjectList& ms = st->list(material);
    ASSERT_EQ(ms.count(), 2);
    QStringList names;
    for (Object* m : ms)
        names << m->getString(name);
    // Sorted because the test does not rely on the order in which the materials are loaded.
    names.sort();
    EXPECT_EQ(names, QStringList({"Ст3", "Ст5"}));
    Object* m1 = s->space->findById(m1Id);
    ASSERT_NE(m1, nullptr);
    // The materials and their link objects are parallel lists: if m1 comes back at position 1, its
    // pair with the note must be at position 1 too.
    const int at = st->list(material).indexOf(m1);
    Object* pair = st->list(links).at(at);
    EXPECT_EQ(pair->getString(note), "первая");
    EXPECT_EQ(pair->list(instances).count(), 1);
    // The same pair is now followed from the material's end, where the sortament was never added
    // by hand.
    EXPECT_EQ(m1->list(sortament).count(), 1);
    EXPECT_EQ(m1->list(sortament).at(0), st);
    ASSERT_NE(m1->link(card), nullptr);
    EXPECT_EQ(m1->link(card)->getInteger(number), 7);
    // Saved through the description's owner, read here from the opposite end.
    ASSERT_NE(m1->link(description), nullptr);
    EXPECT_EQ(m1->link(description)->getString(hash), "0000000000000000");
    EXPECT_TRUE(s->space->dirtyObjects().empty());
}

// TEST_P bodies run only once the suite is instantiated; with two engines the two tests above
// become four.
PERSIST_TEST_SUITE(RoundTrip);

} // namespace
