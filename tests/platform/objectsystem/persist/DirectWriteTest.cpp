// Direct SQL next to the object space: the writer names what it wrote, and memory follows.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/ocl/Variables.h"
#include "platform/sql/IdCounter.h"

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

// Counts events without looking at their content, so a test can tell only that something was
// announced, not what or how often it should have been.
class Heard : public Subscriber {
public:
    using Subscriber::Subscriber;
    int events = 0;
    void receive(const Event&) override { ++events; }
};

// The objects below come from the session that saved() returns, so each test keeps that session in
// a local variable for as long as it uses them.
class DirectWrite : public PersistTest {
protected:
    const int name = no("Material.name"), partOf = no("Material.partOf"), parts = no("Group.parts"),
              sortamentMaterials = no("Sortament.material");

    // A group with two materials and a sortament, saved; returns the session that saved them.
    std::unique_ptr<Session> saved() {
        // One save writes the four objects with their links. After it, id() gives the keys that
        // the tests put into their own SQL.
        auto s = open();
        group = s->make("Group", "G");
        m1 = s->make("Material", "m1");
        m2 = s->make("Material", "m2");
        sortament = s->make("Sortament", "S");
        m1->setLink(partOf, group);
        m2->setLink(partOf, group);
        s->store->save();
        return s;
    }
    // What another program's SQL does: a new material row under the group, by the protocol.
    qint32 insertMaterial(const QString& materialName, qint32 group) {
        // The id is reserved before either insert because both rows must carry it: BOLD_OBJECT and
        // MATERIAL together describe one object, with the same type in each.
        QSqlDatabase db = connect();
        const qint32 id = platform::sql::reserveIds(db, 1);
        exec("INSERT INTO BOLD_OBJECT (BOLD_ID,BOLD_TYPE) VALUES (?,15)", {id});
        exec("INSERT INTO MATERIAL (BOLD_ID,BOLD_TYPE,NAME,CODE,ABILITY,PARTOF) VALUES (?,15,?,'',0,?)",
             {id, materialName, group});
        return id;
    }
    // Keeps the order of the list, so the tests also check where a member stands. The member index
    // is looked up for each object, as it may differ between classes.
    static QStringList labels(const ObjectList& list) {
        QStringList out;
        for (const Object* o : list)
            out << o->getString(o->findMember("name")->index);
        return out;
    }

    Object *group = nullptr, *m1 = nullptr, *m2 = nullptr, *sortament = nullptr;
};

// The first evaluation subscribes the view to what it read. The count then stays at 2 until
// directWrite is told of the new row, which brings the object into memory and notifies the view.
TEST_P(DirectWrite, AnInsertIsSeenByAllInstancesAfterTheNotification) {
    auto s = saved();
    ocl::Evaluator ocl(*s->space);
    Heard view(*s->space);
    EXPECT_EQ(ocl.evaluate("Material.allInstances->size", nullptr, nullptr, &view).value().asInteger(), 2);
    // Loads the list before the insert, so that the last check concerns a list already in memory
    // and not one read afresh.
    ASSERT_EQ(group->list(parts).count(), 2);

    const qint32 id = insertMaterial("m3", group->id());
    EXPECT_EQ(ocl.evaluate("Material.allInstances->size", nullptr).value().asInteger(), 2); // not told yet
    // The table name is given in lower case here and in capitals elsewhere; both are accepted. The
    // empty result means that no object was in conflict.
    EXPECT_TRUE(s->store->directWrite("material", {id}).empty());
    EXPECT_GT(view.events, 0);
    ocl::Variables vars;
    vars.set("key", Value::string("m3"));
    const ObjectList found =
        ocl.evaluate("Material.allInstances->select(name = key)", nullptr, &vars).objects();
    ASSERT_EQ(found.count(), 1);
    Object* m3 = found.at(0);
    EXPECT_EQ(m3->id(), id);
    EXPECT_TRUE(m3->isLoaded());
    // What was taken over from the database counts as stored, so the new object gives a later save
    // nothing to write.
    EXPECT_FALSE(m3->isDirty());
    EXPECT_EQ(labels(group->list(parts)), QStringList({"m1", "m2", "m3"})); // the loaded list too
}

// Both rows get the same new name, but only m1 is clean. It takes the name over, while m2, with
// its own unsaved name, is returned as a conflict and keeps it.
TEST_P(DirectWrite, CleanObjectsAreReadAgainAndChangedOnesAreConflicts) {
    auto s = saved();
    group->list(parts);
    Heard heard(*s->space);
    // Subscribes to the name of m1 alone, so the events counted below come from reading that
    // object again.
    heard.subscribe(m1, name);
    m2->setString(name, "mine");
    exec("UPDATE MATERIAL SET NAME=? WHERE BOLD_ID IN (?,?)", {"theirs", m1->id(), m2->id()});
    // A stored -1 stands for no link: m1 must lose its group and also disappear from the group's
    // loaded list.
    exec("UPDATE MATERIAL SET PARTOF=-1 WHERE BOLD_ID=?", {m1->id()});

    const std::vector<Object*> conflicts = s->store->directWrite("MATERIAL", {m1->id(), m2->id()});
    EXPECT_EQ(conflicts, std::vector<Object*>{m2});
    EXPECT_EQ(m1->getString(name), "theirs");
    EXPECT_EQ(m1->link(partOf), nullptr);
    EXPECT_EQ(labels(group->list(parts)), QStringList({"mine"}));
    EXPECT_FALSE(m1->isDirty());
    EXPECT_GT(heard.events, 0);
    EXPECT_EQ(m2->getString(name), "mine"); // never overwritten silently
    EXPECT_TRUE(m2->isDirty());
    // The conflict is reported twice over: in the returned vector and as one trace line.
    EXPECT_EQ(s->traces.size(), 1);
    EXPECT_TRUE(s->traces.value(0).contains("unsaved changes"));
}

TEST_P(DirectWrite, ObjectsWhoseRowsWereDeletedLeaveMemory) {
    auto s = saved();
    // Both the group's list and the extent are loaded first, since the deletion has to remove m1
    // from each of them.
    group->list(parts);
    s->space->extent(s->cls("Material"));
    exec("DELETE FROM MATERIAL WHERE BOLD_ID=?", {m1->id()});
    exec("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=?", {m1->id()});
    // Naming the id under BOLD_OBJECT is enough, though the object's own row was in MATERIAL.
    s->store->directWrite("BOLD_OBJECT", {m1->id()});
    EXPECT_TRUE(m1->isDeleted());
    EXPECT_FALSE(m1->isDirty()); // nothing to write
    EXPECT_EQ(labels(group->list(parts)), QStringList({"m2"}));
    EXPECT_EQ(labels(s->space->extent(s->cls("Material"))), QStringList({"m2"}));
    // Saving must not bring the deleted row back: only the row of m2 remains.
    s->store->save();
    EXPECT_EQ(rows("MATERIAL"), 1);
}

// Without ids the whole table is compared with memory, so one call has to find an added, a changed
// and a deleted row.
TEST_P(DirectWrite, AWriterThatCannotNameTheRowsRefreshesTheTable) {
    auto s = saved();
    group->list(parts);
    s->space->extent(s->cls("Material"));
    const qint32 id = insertMaterial("m3", group->id());
    exec("UPDATE MATERIAL SET NAME='renamed' WHERE BOLD_ID=?", {m2->id()});
    // Only the MATERIAL row goes; the one in BOLD_OBJECT stays, and m1 still counts as deleted.
    exec("DELETE FROM MATERIAL WHERE BOLD_ID=?", {m1->id()});
    EXPECT_TRUE(s->store->directWrite("MATERIAL").empty());
    EXPECT_TRUE(m1->isDeleted());
    EXPECT_EQ(m2->getString(name), "renamed");
    // Known members keep their places and new ones follow: m1 drops out, m2 moves up under its new
    // name, and m3 comes last.
    EXPECT_EQ(labels(s->space->extent(s->cls("Material"))), QStringList({"renamed", "m3"}));
    EXPECT_EQ(labels(group->list(parts)), QStringList({"renamed", "m3"}));
    EXPECT_EQ(s->space->findById(id)->link(partOf), group);
}

// The rows name m1, m2 and m3 as members, while memory has added fresh and taken m2 out. The list
// read again joins the two: unsaved moves win, and m3 is appended.
TEST_P(DirectWrite, UnsavedMembersOfAReReadListStay) {
    auto s = saved();
    group->list(parts);
    Object* fresh = s->make("Material", "fresh");
    fresh->setLink(partOf, group);
    m2->setLink(partOf, nullptr); // moved out in memory; the row still says the group
    insertMaterial("m3", group->id());
    s->store->directWrite("MATERIAL");
    EXPECT_EQ(labels(group->list(parts)), QStringList({"m1", "fresh", "m3"}));
}

// A pair is itself an object with a row of its own, and it feeds three lists: the materials of the
// sortament, the sortaments of the material, and the sortament's list of pairs.
TEST_P(DirectWrite, PairsWrittenByDirectSqlJoinTheLoadedLists) {
    auto s = saved();
    // Loads the list while it is still empty, so the pair has to be added to a list in memory.
    ASSERT_TRUE(sortament->list(sortamentMaterials).isEmpty());
    QSqlDatabase db = connect();
    const qint32 id = platform::sql::reserveIds(db, 1);
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID,BOLD_TYPE) VALUES (?,17)", {id});
    exec("INSERT INTO SORTAMENTMATERIAL (BOLD_ID,BOLD_TYPE,SORTAMENT,MATERIAL) VALUES (?,17,?,?)",
         {id, sortament->id(), m1->id()});
    s->store->directWrite("SORTAMENTMATERIAL", {id});
    EXPECT_EQ(sortament->list(sortamentMaterials).items(), std::vector<Object*>{m1});
    EXPECT_EQ(m1->list(no("Material.sortament")).items(), std::vector<Object*>{sortament});
    // Lists changed by what another writer stored must not make their owners dirty, or the next
    // save would write them again.
    EXPECT_TRUE(s->space->dirtyObjects().empty());

    // Fetched before the rows go, as the object can no longer be reached through the list
    // afterwards.
    Object* pair = sortament->list(no("Sortament.SortamentMaterial")).at(0);
    exec("DELETE FROM SORTAMENTMATERIAL WHERE BOLD_ID=?", {id});
    exec("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=?", {id});
    // By now all three lists are loaded, so the deletion has to clear each of them in memory.
    s->store->directWrite("SORTAMENTMATERIAL", {id});
    EXPECT_TRUE(pair->isDeleted());
    EXPECT_TRUE(sortament->list(sortamentMaterials).isEmpty());
    EXPECT_TRUE(sortament->list(no("Sortament.SortamentMaterial")).isEmpty());
    EXPECT_TRUE(m1->list(no("Material.sortament")).isEmpty());
    EXPECT_TRUE(s->space->dirtyObjects().empty());
}

TEST_P(DirectWrite, UnknownTablesChangeNothing) {
    auto s = saved();
    // Drops the statements of the setup, so the final check sees only what directWrite sends. For
    // a table that no class uses it sends none, with or without ids.
    s->statements.clear();
    EXPECT_TRUE(s->store->directWrite("VERSION", {1}).empty());
    EXPECT_TRUE(s->store->directWrite("VERSION").empty());
    EXPECT_TRUE(s->statements.isEmpty());
}

PERSIST_TEST_SUITE(DirectWrite);

} // namespace
