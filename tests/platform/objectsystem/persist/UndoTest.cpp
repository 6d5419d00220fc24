// The undo log over stored objects: lists not loaded yet, objects back at their stored state.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/core/UndoLog.h"

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

// Each test stores a small tree in one session and edits it in a second one, so the undo log works
// on objects fetched from the database, not on ones just made.
class Undo : public PersistTest {
protected:
    const int name = no("Material.name"), partOf = no("Material.partOf"), parts = no("Group.parts");

    // Two groups, the first with two materials; the ids by name.
    QHash<QString, qint32> saveTree() {
        // This session is local to the function, so callers get ids, which stay valid in the next
        // session, and not object pointers.
        auto s = open();
        Object* g1 = s->make("Group", "g1");
        Object* g2 = s->make("Group", "g2");
        Object* a = s->make("Material", "a");
        Object* b = s->make("Material", "b");
        a->setLink(partOf, g1);
        b->setLink(partOf, g1);
        s->store->save();
        return {{"g1", g1->id()}, {"g2", g2->id()}, {"a", a->id()}, {"b", b->id()}};
    }
    // Looks the member up on each object, so it does not depend on the Material index held in the
    // fixture's name field.
    static QStringList labels(const ObjectList& list) {
        QStringList out;
        for (const Object* o : list)
            out << o->getString(o->findMember("name")->index);
        return out;
    }
};

TEST_P(Undo, ListsNotLoadedYetComeBackAsStored) {
    const QHash<QString, qint32> ids = saveTree();
    auto s = open();
    UndoLog& log = s->space->undoLog();
    log.setEnabled(true);
    Object* a = s->store->fetchId(ids["a"]);
    Object* g1 = a->link(partOf);
    Object* g2 = s->store->fetchId(ids["g2"]);
    // Guards the premise: with either list already in memory, the test would no longer cover undo
    // over unloaded lists.
    ASSERT_FALSE(StoreAccess::isMemberLoaded(g1, parts));
    ASSERT_FALSE(StoreAccess::isMemberLoaded(g2, parts));
    log.setCheckPoint();
    a->setLink(partOf, g2);
    log.undoLatest();
    EXPECT_EQ(a->link(partOf), g1);
    EXPECT_EQ(labels(g1->list(parts)), QStringList({"a", "b"}));
    EXPECT_TRUE(g2->list(parts).isEmpty());
    // Moving a link and undoing it must leave neither the material nor either group marked as
    // changed.
    EXPECT_TRUE(s->space->dirtyObjects().empty());
}

TEST_P(Undo, AnUndoneEditLeavesNothingToSave) {
    const QHash<QString, qint32> ids = saveTree();
    auto s = open();
    UndoLog& log = s->space->undoLog();
    log.setEnabled(true);
    Object* g1 = s->store->fetchId(ids["g1"]);
    log.setCheckPoint();
    // The list is first read after the check point, so the undo must also cope with a list loaded
    // in between.
    Object* a = g1->list(parts).at(0);
    a->setString(name, "renamed");
    s->make("Material", "new")->setLink(partOf, g1);
    g1->deleteObject(); // and its materials with it
    log.undoLatest();
    EXPECT_EQ(labels(g1->list(parts)), QStringList({"a", "b"}));
    EXPECT_EQ(a->getString(name), "a");
    // Drops what was recorded so far, so the check below sees only the statements of this save.
    s->statements.clear();
    s->store->save();
    EXPECT_TRUE(s->statements.isEmpty());
    // Still a and b: the undone new material was never inserted, and the undone cascade deleted no
    // row.
    EXPECT_EQ(rows("MATERIAL"), 2);
}

TEST_P(Undo, UndoingChangesThatWereSavedWritesTheOldValuesAgain) {
    const QHash<QString, qint32> ids = saveTree();
    auto s = open();
    UndoLog& log = s->space->undoLog();
    log.setEnabled(true);
    Object* a = s->store->fetchId(ids["a"]);
    log.setCheckPoint();
    a->setString(name, "saved in between");
    s->store->save();
    log.undoLatest();
    // The row now holds "saved in between" while memory is back at "a", so the undo itself has to
    // mark the object for saving.
    EXPECT_TRUE(a->isDirty());
    s->store->save();
    EXPECT_EQ(scalar("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?", {ids["a"]}).toString(), "a");
}

PERSIST_TEST_SUITE(Undo);

} // namespace
