// Fetching: id lists in blocks, lists and links of many objects in one pass, classes of rows and of
// link targets, missing rows, conditions and look-ups by member, and what memory holds wins.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

class Fetching : public PersistTest {
protected:
    const int name = no("Material.name"), code = no("Material.code"), partOf = no("Material.partOf"),
              parts = no("Group.parts"), density = no("Material.density");

    // A group with two materials, a sortament and a subgroup; returns the group's id.
    qint32 saveTree() {
        auto s = open();
        Object* g = s->make("Group", "верх");
        for (const char* n : {"m1", "m2"})
            s->make("Material", n)->setLink(partOf, g);
        s->make("Sortament", "лист")->setLink(partOf, g);
        s->make("Group", "низ")->setLink(partOf, g);
        s->store->save();
        return g->id();
    }
    static QStringList names(const ObjectList& list, int member) {
        QStringList out;
        for (const Object* o : list)
            out << o->getString(member);
        out.sort();
        return out;
    }
};

TEST_P(Fetching, IdsAreFetchedInBlocksOf250) {
    std::vector<qint32> ids;
    {
        auto s = open();
        std::vector<Object*> made;
        for (int i = 0; i < 251; ++i)
            made.push_back(s->make("Material", QString("m%1").arg(i)));
        s->store->save();
        for (Object* o : made)
            ids.push_back(o->id());
    }
    std::reverse(ids.begin(), ids.end());
    auto s = open();
    const ObjectList got = s->store->fetchIds(s->cls("Material"), ids);
    EXPECT_EQ(s->statements.size(), 2);
    ASSERT_EQ(got.count(), 251);
    EXPECT_EQ(got.at(0)->getString(name), "m250");
    EXPECT_EQ(got.at(250)->getString(name), "m0");
    EXPECT_EQ(s->statements.size(), 2); // everything came with the rows
    for (Object* o : got)
        EXPECT_TRUE(o->isLoaded());
}

TEST_P(Fetching, AListComesInOneQueryPerTableWithTheClassesOfItsRows) {
    const qint32 groupId = saveTree();
    auto s = open();
    Object* g = s->store->fetchId(groupId);
    s->statements.clear();
    const ObjectList& items = g->list(parts);
    EXPECT_EQ(s->statements.size(), 3); // MATERIAL, SORTAMENT, TREENODE
    ASSERT_EQ(items.count(), 4);
    EXPECT_EQ(names(items, name), QStringList({"m1", "m2", "лист", "низ"}));
    QStringList classes;
    for (Object* o : items) {
        classes << o->classInfo()->name;
        EXPECT_TRUE(o->isLoaded());
        EXPECT_EQ(o->link(partOf), g);
    }
    classes.sort();
    EXPECT_EQ(classes, QStringList({"Group", "Material", "Material", "Sortament"}));
    g->list(parts);
    EXPECT_EQ(s->statements.size(), 3);
}

TEST_P(Fetching, OneLinkOfManyObjectsInOnePass) {
    std::vector<qint32> groupIds;
    {
        auto s = open();
        for (int i = 0; i < 5; ++i) {
            Object* g = s->make("Group", QString("g%1").arg(i));
            s->make("Material", QString("m%1").arg(i))->setLink(partOf, g);
            s->make("Material", QString("n%1").arg(i))->setLink(partOf, g);
        }
        s->store->save();
    }
    auto s = open();
    // Materials first: their groups are known by id and class only.
    const ObjectList& materials = s->store->loadExtent(s->cls("Material"));
    ASSERT_EQ(materials.count(), 10);
    EXPECT_EQ(s->statements.size(), 2); // MATERIAL, then the classes of the groups from BOLD_OBJECT
    std::vector<Object*> ms(materials.begin(), materials.end());
    s->statements.clear();
    s->store->fetchLink(ms, partOf);
    EXPECT_EQ(s->statements.size(), 1); // TREENODE
    std::vector<Object*> groups;
    for (Object* m : ms) {
        ASSERT_TRUE(m->link(partOf)->isLoaded());
        if (std::find(groups.begin(), groups.end(), m->link(partOf)) == groups.end())
            groups.push_back(m->link(partOf));
    }
    EXPECT_EQ(groups.size(), 5u);

    // The other way: the lists of all groups in one query per table.
    s->statements.clear();
    s->store->fetchLink(groups, parts);
    EXPECT_EQ(s->statements.size(), 3);
    for (Object* g : groups)
        EXPECT_EQ(g->list(parts).count(), 2);
    EXPECT_EQ(s->statements.size(), 3);
}

TEST_P(Fetching, ALinkToAMissingRowNavigatesToNoneAndIsTraced) {
    const qint32 groupId = saveTree();
    exec("UPDATE MATERIAL SET PARTOF=9999 WHERE NAME='m1'");
    // A card that claims to belong to a sortament.
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (700, 19)");
    exec("INSERT INTO CARD (BOLD_ID, BOLD_TYPE, NUMBER, MATERIAL) VALUES (700, 19, 3, "
         "(SELECT BOLD_ID FROM SORTAMENT))");
    auto s = open();
    const ObjectList& materials = s->store->loadExtent(s->cls("Material"));
    ASSERT_EQ(materials.count(), 2);
    for (Object* m : materials) {
        if (m->getString(name) == "m1")
            EXPECT_EQ(m->link(partOf), nullptr);
        else
            EXPECT_EQ(m->link(partOf)->id(), groupId);
    }
    ASSERT_EQ(s->traces.size(), 1);
    EXPECT_TRUE(s->traces.front().contains("9999")) << s->traces.front().toStdString();

    Object* c = s->store->fetchId(700);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->link(no("Card.material")), nullptr);
    EXPECT_EQ(s->traces.size(), 2);
    EXPECT_FALSE(c->isDirty());
}

// The classes of link targets come from the object table. Targets made together (a tree's groups) are
// asked for as a range of ids, in one statement however many there are: a list of ids cost a statement
// per block and, on a server, a look-up per id. What lies in the range and was not asked is not taken
// for a target, a target without a row stays none, and a target far from the others is still found.
TEST_P(Fetching, TheClassesOfManyTargetsMadeTogetherComeInOneStatement) {
    constexpr int kGroups = 1000;
    std::vector<qint32> groupIds;
    {
        auto s = open();
        std::vector<Object*> groups;
        for (int i = 0; i < kGroups; ++i)
            groups.push_back(s->make("Group", QString("g%1").arg(i)));
        for (int i = 0; i < kGroups; ++i)
            s->make("Material", QString("m%1").arg(i))->setLink(partOf, groups[size_t(i)]);
        s->store->save();
        for (Object* g : groups)
            groupIds.push_back(g->id());
    }
    constexpr qint32 kFar = 900000;
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (?, 14)", {kFar});
    exec("UPDATE MATERIAL SET PARTOF=? WHERE NAME='m0'", {kFar});
    exec("DELETE FROM TREENODE WHERE BOLD_ID=?", {groupIds[500]});
    exec("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=?", {groupIds[500]});

    auto s = open();
    const ObjectList& materials = s->store->loadExtent(s->cls("Material"));
    ASSERT_EQ(materials.count(), kGroups);
    EXPECT_EQ(s->count("SELECT BOLD_ID,BOLD_TYPE FROM BOLD_OBJECT"), 2)
        << s->statements.join('\n').toStdString();
    for (Object* m : materials) {
        const int i = m->getString(name).mid(1).toInt();
        const Object* target = m->link(partOf);
        if (i == 500) {
            EXPECT_EQ(target, nullptr);
            continue;
        }
        ASSERT_NE(target, nullptr) << i;
        EXPECT_EQ(target->id(), i == 0 ? kFar : groupIds[size_t(i)]) << i;
        EXPECT_EQ(target->classInfo()->name, "Group") << i;
    }
    ASSERT_EQ(s->traces.size(), 1);
    EXPECT_TRUE(s->traces.front().contains(QString::number(groupIds[500])))
        << s->traces.front().toStdString();

    // Rows another writer changed, told by their ids in the object table: every other group. The
    // range of their classes holds the rest, which stay out of memory.
    auto other = open();
    std::vector<qint32> told;
    for (size_t i = 0; i < groupIds.size(); i += 2)
        told.push_back(groupIds[i]);
    other->store->directWrite("BOLD_OBJECT", told);
    EXPECT_EQ(other->count("SELECT BOLD_ID,BOLD_TYPE FROM BOLD_OBJECT"), 1);
    for (size_t i = 0; i < groupIds.size(); ++i) {
        const Object* g = other->space->findById(groupIds[i]);
        if (i % 2 || i == 500)
            EXPECT_EQ(g, nullptr) << i;
        else
            EXPECT_TRUE(g && g->isLoaded()) << i;
    }
}

// The search scopes read ids only: the same rows as fetchWhere over every table of the class, nothing
// turned into objects, and an object deleted in memory left out as fetchWhere leaves it out.
TEST_P(Fetching, IdsWhereAnswersFetchWhereWithoutLoading) {
    const qint32 groupId = saveTree();
    auto s = open();
    std::vector<qint32> ids = s->store->idsWhere(s->cls("TreeElement"), "PARTOF=?", {groupId});
    EXPECT_EQ(s->statements.size(), 3); // MATERIAL, SORTAMENT, TREENODE
    for (qint32 id : ids)
        EXPECT_EQ(s->space->findById(id), nullptr);
    std::vector<qint32> fetched;
    for (Object* o : s->store->fetchWhere(s->cls("TreeElement"), "PARTOF=?", {groupId}))
        fetched.push_back(o->id());
    std::sort(ids.begin(), ids.end());
    std::sort(fetched.begin(), fetched.end());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids, fetched);

    Object* gone = s->store->fetchId(ids.front());
    ASSERT_NE(gone, nullptr);
    gone->deleteObject();
    const std::vector<qint32> after = s->store->idsWhere(s->cls("TreeElement"), "PARTOF=?", {groupId});
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(std::count(after.begin(), after.end(), ids.front()), 0);
}

TEST_P(Fetching, RowsNeverOverwriteWhatMemoryHolds) {
    const qint32 groupId = saveTree();
    auto s = open();
    Object* g = s->store->fetchId(groupId);
    Object* m1 = nullptr;
    for (Object* o : g->list(parts))
        if (o->getString(name) == "m1")
            m1 = o;
    ASSERT_NE(m1, nullptr);
    m1->setDouble(density, 1.0);
    // Another writer changes the rows.
    exec("UPDATE MATERIAL SET DENSITY=2.0, CODE='X'");
    exec("UPDATE TREENODE SET NAME='чужое'");
    const ObjectList& all = s->store->loadExtent(s->cls("TreeElement"));
    EXPECT_EQ(all.count(), 5);
    EXPECT_EQ(m1->getDouble(density), 1.0);
    EXPECT_EQ(m1->getString(code), "");
    EXPECT_EQ(g->getString(name), "верх");
    EXPECT_TRUE(s->store->fetchWhere(s->cls("Material"), "DENSITY=?", {2.0}).contains(m1));
    s->store->save();
    EXPECT_EQ(scalar("SELECT DENSITY FROM MATERIAL WHERE BOLD_ID=?", {m1->id()}).toDouble(), 1.0);
    EXPECT_EQ(scalar("SELECT CODE FROM MATERIAL WHERE BOLD_ID=?", {m1->id()}).toString(), "X");
}

TEST_P(Fetching, ACodeComparedInSqlMatchesWhateverTheLetterCase) {
    {
        auto s = open();
        s->make("Material", "a")->setString(code, "АБВ-1");
        s->make("Material", "b")->setString(code, "abc");
        s->make("Sortament", "c")->setString(code, "Ёж");
        s->store->save();
    }
    auto s = open();
    const ObjectList hit = s->store->findByMember(s->cls("Material"), "code", Value::string("абв-1"));
    ASSERT_EQ(hit.count(), 1);
    EXPECT_EQ(hit.at(0)->getString(name), "a");
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "CODE", Value::string("ABC")).count(), 1);
    EXPECT_EQ(s->store->findByMember(s->cls("TreeElement"), "code", Value::string("ёЖ")).count(), 1);
    EXPECT_EQ(s->store->fetchWhere(s->cls("Named"), "CODE=?", {QString("аБв-1")}).count(), 1);

    // What memory says counts: a new object that matches, a changed one that no longer does.
    Object* fresh = s->make("Material", "new");
    fresh->setString(code, "Абв-1");
    hit.at(0)->setString(code, "другое");
    const ObjectList now = s->store->findByMember(s->cls("Material"), "code", Value::string("абв-1"));
    ASSERT_EQ(now.count(), 1);
    EXPECT_EQ(now.at(0), fresh);

    // Links are looked up by the object; names from outside are checked against the model.
    Object* g = s->make("Group", "g");
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "partOf", Value::object(nullptr)).count(), 3);
    fresh->setLink(partOf, g);
    EXPECT_EQ(s->store->findByMember(s->cls("Material"), "partOf", Value::object(g)).count(), 1);
    EXPECT_THROW(s->store->findByMember(s->cls("Material"), "code; DROP TABLE MATERIAL", Value()), Error);
    EXPECT_THROW(s->store->findByMember(s->cls("Group"), "parts", Value()), Error);
    EXPECT_THROW(s->store->findByMember(s->cls("Material"), "code", Value::integer(1)), Error);
}

TEST_P(Fetching, AllInstancesReadsTheStoredExtentWithTheNewObjects) {
    saveTree();
    auto s = open();
    Object* fresh = s->make("Material", "m3");
    const ObjectList& all = s->space->extent(s->cls("Material"));
    EXPECT_EQ(names(all, name), QStringList({"m1", "m2", "m3"}));
    EXPECT_TRUE(all.contains(fresh));
    const int statements = s->statements.size();
    Object* stored = all.at(0) == fresh ? all.at(1) : all.at(0);
    stored->link(partOf)->getString(name);
    stored->link(partOf)->list(parts);
    s->space->extent(s->cls("Material"));
    EXPECT_EQ(s->statements.size(), statements + 4); // the group's row, and its parts from three tables
    EXPECT_EQ(s->space->extent(s->cls("Named")).count(), 6);
    // The object table has a row of every object: of the root class's own objects only those count.
    EXPECT_EQ(s->space->extent(s->cls("Root")).count(), 6);
    EXPECT_TRUE(s->traces.isEmpty()) << s->traces.join('\n').toStdString();
}

PERSIST_TEST_SUITE(Fetching);

} // namespace
