// The undo log: blocks, check points, merging and undoing the newest block.
#include "SpaceFixture.h"

#include "platform/objectsystem/core/UndoLog.h"

using namespace osys;
using namespace osys::test;

namespace {

// Fixture with the undo log switched on. Enabling alone records nothing: a test first prepares its
// objects, then opens a block with setCheckPoint(), changes something and undoes it.
class UndoLogging : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // The log belongs to the space, so it can be fetched only after the base set-up and is
        // valid until TearDown.
        log = &space->undoLog();
        log->setEnabled(true);
    }
    // An object as a load would leave it: stored under an id, clean.
    Object* stored(const char* className, const QString& label) {
        // Called before the check point in these tests, so that the creation and the label are not
        // part of the block to be undone.
        Object* o = make(className, label);
        StoreAccess::markSaved(o, nextId++);
        return o;
    }
    std::vector<Object*> dirty() { return space->dirtyObjects(); }

    UndoLog* log = nullptr;
    qint32 nextId = 100;
    const int code = no("Named.code");
    const int tmpOptions = no("Root.tmpOptions");
    const int userName = no("Config.userName");
    const int materialSortaments = no("Material.sortament");
    const int sortamentMaterials = no("Sortament.material");
    const int card = no("Material.card");
};

TEST_F(UndoLogging, AnObjectUndoneToItsStoredValuesIsCleanAgain) {
    Object* m = stored("Material", "steel");
    Object* before = stored("Material", "iron");
    before->setString(code, "changed before the block");
    log->setCheckPoint();
    // Only the value from before the first write counts for the block: undoing must give "steel",
    // not "first".
    m->setString(name, "first");
    m->setString(name, "second");
    m->setString(code, "X");
    before->setString(name, "cast iron");
    ASSERT_EQ(dirty().size(), 2u);

    log->undoLatest();
    EXPECT_EQ(m->getString(name), "steel");
    EXPECT_EQ(m->getString(code), "");
    EXPECT_FALSE(m->isDirty());
    EXPECT_EQ(m->persistenceState(), PersistenceState::Current);
    // An object changed before the block keeps that change and stays dirty.
    EXPECT_EQ(before->getString(name), "iron");
    EXPECT_EQ(before->getString(code), "changed before the block");
    EXPECT_EQ(dirty(), std::vector<Object*>{before});
    // Dirtiness is kept per member: name is back at its stored value and clean, while code still
    // holds the change made before the block.
    EXPECT_FALSE(StoreAccess::isMemberDirty(before, name));
    EXPECT_TRUE(StoreAccess::isMemberDirty(before, code));
    EXPECT_EQ(log->blockCount(), 0);
}

TEST_F(UndoLogging, TransientMembersAndObjectsAreRestoredToo) {
    Object* m = stored("Material", "steel");
    Object* config = make("Config", "me");
    log->setCheckPoint();
    // Neither tmpOptions nor the Config object is ever written to a store, but the log has to
    // record their changes all the same.
    m->setInteger(tmpOptions, 5);
    m->setBoolean(no("Material.checked"), true); // a held member
    config->setString(userName, "someone else");
    log->undoLatest();
    EXPECT_EQ(m->getInteger(tmpOptions), 0);
    EXPECT_FALSE(m->getBoolean(no("Material.checked")));
    EXPECT_EQ(config->getString(userName), "me");
    EXPECT_FALSE(m->isDirty());
}

TEST_F(UndoLogging, CreationIsUndoneWithItsLinksAndLinkObjects) {
    Object* g = stored("Group", "G");
    Object* s = stored("Sortament", "S");
    Object* old = stored("Material", "old");
    old->setLink(partOf, g);
    // Saving without an id keeps the one the object has. It also leaves old clean inside the group
    // before the block opens, so the undo must take out fresh alone.
    StoreAccess::markSaved(old);
    log->setCheckPoint();
    Object* fresh = make("Material", "fresh");
    fresh->setLink(partOf, g);
    s->links(sortamentMaterials).add(fresh);
    // Adding fresh to the list created a link object. It is remembered here because the lists no
    // longer lead to it after the undo.
    Object* pair = s->list(no("Sortament.SortamentMaterial")).at(0);
    ASSERT_EQ(names(g->list(parts)), QStringList({"old", "fresh"}));

    log->undoLatest();
    // Undoing a creation marks the object deleted but does not free it at once, so the pointers
    // can still be asked.
    EXPECT_TRUE(fresh->isDeleted());
    EXPECT_TRUE(pair->isDeleted());
    EXPECT_EQ(names(g->list(parts)), QStringList({"old"}));
    EXPECT_TRUE(s->list(sortamentMaterials).isEmpty());
    EXPECT_TRUE(s->list(no("Sortament.SortamentMaterial")).isEmpty());
    EXPECT_EQ(names(space->extent(cls("Material"))), QStringList({"old"}));
    EXPECT_TRUE(space->extent(cls("SortamentMaterial")).isEmpty());
    EXPECT_TRUE(dirty().empty()); // nothing left to write
}

TEST_F(UndoLogging, UndoingADeletionRestoresBothEndsOfEveryLink) {
    Object* g = stored("Group", "G");
    Object* s = stored("Sortament", "S");
    Object* a = stored("Material", "a");
    Object* m = stored("Material", "m");
    Object* z = stored("Material", "z");
    Object* c = stored("Card", "");
    // The order matters: m stands between a and z, so a restore that merely appended it would give
    // a, z, m and be noticed.
    for (Object* x : {a, m, z})
        x->setLink(partOf, g);
    m->setLink(card, c);
    s->links(sortamentMaterials).add(m);
    Object* pair = m->list(no("Material.SortamentMaterial")).at(0);
    // Saves what the links changed. An object with an id passes 0 and keeps it; the link object
    // has none yet and takes the next one, 106 after the six stored objects 100 to 105.
    for (Object* x : space->dirtyObjects())
        StoreAccess::markSaved(x, x->id() > 0 ? 0 : nextId++);
    ASSERT_TRUE(dirty().empty());

    log->setCheckPoint();
    m->deleteObject();
    ASSERT_TRUE(pair->isDeleted());
    ASSERT_EQ(c->link(no("Card.material")), nullptr);
    space->releaseDeleted(); // the log still needs them

    log->undoLatest();
    EXPECT_FALSE(m->isDeleted());
    EXPECT_FALSE(pair->isDeleted());
    EXPECT_EQ(m->link(partOf), g);
    EXPECT_EQ(names(g->list(parts)), QStringList({"a", "m", "z"})); // in its old place
    EXPECT_EQ(m->link(card), c);
    EXPECT_EQ(c->link(no("Card.material")), m);
    // Compared by pointer: the same objects must come back, not new ones with equal values.
    EXPECT_EQ(s->list(sortamentMaterials).items(), std::vector<Object*>{m});
    EXPECT_EQ(s->list(no("Sortament.SortamentMaterial")).items(), std::vector<Object*>{pair});
    EXPECT_EQ(pair->link(no("SortamentMaterial.material")), m);
    EXPECT_EQ(space->findById(m->id()), m);
    // The deletion was never saved, so with both ends of the links restored, memory matches the
    // stored state again and nothing is left to write.
    EXPECT_TRUE(dirty().empty());
}

TEST_F(UndoLogging, UndoingACascadeBringsTheWholeSubtreeBack) {
    Object* root = make("Group", "root");
    Object* sub = make("Group", "sub");
    Object* leaf = make("Material", "leaf");
    // The tree is linked before the check point, so the undo has to bring these links back along
    // with the objects.
    sub->setLink(partOf, root);
    leaf->setLink(partOf, sub);
    log->setCheckPoint();
    // Deleting the root takes sub and, through it, leaf along.
    root->deleteObject();
    ASSERT_TRUE(leaf->isDeleted());
    log->undoLatest();
    for (Object* o : {root, sub, leaf})
        EXPECT_FALSE(o->isDeleted());
    EXPECT_EQ(names(root->list(parts)), QStringList({"sub"}));
    EXPECT_EQ(leaf->link(partOf), sub);
    // Never saved: they are still new and still to be written.
    EXPECT_EQ(dirty().size(), 3u);
}

TEST_F(UndoLogging, OnlyTheNewestBlockIsUndone) {
    Object* m = stored("Material", "a");
    log->setCheckPoint("outer");
    m->setString(name, "b");
    log->setCheckPoint("inner");
    m->setString(name, "c");
    m->setString(code, "K");
    // Takes back the inner block alone: name goes from "c" to "b" and code from "K" to empty.
    // Since "b" still differs from the stored "a", name stays dirty, while code is clean again.
    log->undoLatest();
    EXPECT_EQ(m->getString(name), "b");
    EXPECT_EQ(m->getString(code), "");
    EXPECT_TRUE(m->isDirty());
    EXPECT_TRUE(StoreAccess::isMemberDirty(m, name));
    EXPECT_FALSE(StoreAccess::isMemberDirty(m, code));
    // Block 0 is the oldest; the newest has the highest index.
    EXPECT_EQ(log->blockName(0), "outer");
    log->undoLatest();
    EXPECT_EQ(m->getString(name), "a");
    EXPECT_FALSE(m->isDirty());
}

TEST_F(UndoLogging, AMergedBlockKeepsTheOlderValues) {
    Object* m = stored("Material", "a");
    Object* g1 = stored("Group", "g1");
    Object* g2 = stored("Group", "g2");
    log->setCheckPoint("target");
    m->setString(name, "b");
    log->setCheckPoint("between");
    log->setCheckPoint("source");
    m->setString(name, "c");
    m->setString(code, "K");
    m->setLink(partOf, g1);
    // The link passes through g1 on its way to g2, but the block has to remember the unset link
    // from before both, so the undo leaves both groups empty.
    m->setLink(partOf, g2);
    // Moves block 2 into block 0. The target already holds the older name "a" and keeps it over
    // the source's "b"; code and partOf are known to the source alone and are taken over. The
    // source disappears, so "between" stays at index 1 and is now the newest.
    log->merge(2, 0);
    EXPECT_EQ(log->blockCount(), 2);
    EXPECT_EQ(log->blockName(1), "between");
    // A block cannot be merged into itself.
    EXPECT_THROW(log->merge(1, 1), Error);
    log->undoLatest(); // "between" changed nothing
    EXPECT_EQ(m->getString(name), "c");
    ASSERT_EQ(log->blockCount(), 1);
    log->undoLatest();
    EXPECT_EQ(m->getString(name), "a");
    EXPECT_EQ(m->getString(code), "");
    EXPECT_EQ(m->link(partOf), nullptr);
    EXPECT_TRUE(g1->list(parts).isEmpty());
    EXPECT_TRUE(g2->list(parts).isEmpty());
    EXPECT_TRUE(dirty().empty());
}

TEST_F(UndoLogging, SubscribersHearTheRestoredValues) {
    Object* m = stored("Material", "a");
    log->setCheckPoint();
    m->setString(name, "b");
    QStringList events;
    // Subscribed after the change to "b", so the list holds only what the undo sends. The lines
    // say "a.name" because the old value is already in place when subscribers are told.
    Recorder rec(*space, events);
    rec.subscribe(m, name);
    int told = 0;
    callouts.receive = [&](Object*, const MemberInfo* mi, EventKind k) {
        // Adds 1 when the event is the completion of name and 0 otherwise; the owner must hear it
        // exactly once.
        told += mi->index == name && k == EventKind::Completed;
    };
    log->undoLatest();
    EXPECT_EQ(events, QStringList({"sub changed a.name", "sub completed a.name"}));
    EXPECT_EQ(told, 1);
}

TEST_F(UndoLogging, NothingIsRecordedOutsideABlockOrWhileDisabled) {
    Object* m = stored("Material", "a");
    m->setString(name, "b");
    EXPECT_EQ(log->blockCount(), 0);
    // EXPECT_THROW checks the exception's type but not its content, so the inner handler checks
    // the code and throws the same exception on.
    EXPECT_THROW(
        {
            try {
                log->undoLatest();
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::UndoImpossible);
                throw;
            }
        },
        Error);
    log->setCheckPoint();
    // Switching the log off drops the blocks it holds, and switching it on again does not bring
    // them back. The change to "c" falls in between, so the next block starts with no objects.
    log->setEnabled(false);
    EXPECT_EQ(log->blockCount(), 0);
    m->setString(name, "c");
    log->setEnabled(true);
    log->setCheckPoint();
    EXPECT_TRUE(log->objects(0).empty());
}

TEST_F(UndoLogging, ASavedDeletionCannotBeUndone) {
    Object* m = stored("Material", "a");
    log->setCheckPoint();
    m->setString(name, "b");
    m->deleteObject();
    StoreAccess::markSaved(m); // its row is gone
    // The refusal comes before anything is restored: the block is still there afterwards and the
    // object is still deleted.
    EXPECT_THROW(log->undoLatest(), Error);
    EXPECT_EQ(log->blockCount(), 1); // nothing was changed
    EXPECT_TRUE(m->isDeleted());
}

TEST_F(UndoLogging, ChangesSavedInsideTheBlockLeaveTheObjectDirtyAfterTheUndo) {
    Object* m = stored("Material", "a");
    log->setCheckPoint();
    m->setString(name, "b");
    StoreAccess::markSaved(m);
    ASSERT_FALSE(m->isDirty());
    // Returning to the block's old value does not make an object clean by itself; what counts is
    // whether it matches what was last saved.
    log->undoLatest();
    EXPECT_EQ(m->getString(name), "a");
    EXPECT_TRUE(m->isDirty()); // the database holds "b"
    EXPECT_TRUE(StoreAccess::isMemberDirty(m, name));
}

TEST_F(UndoLogging, MovesInListsAreTakenBack) {
    Object* folder = make("Folder", "F");
    const int items = no("Folder.items");
    Object* b1 = make("bookmark", "1");
    Object* b2 = make("bookmark", "2");
    Object* b3 = make("bookmark", "3");
    for (Object* b : {b1, b2, b3})
        folder->links(items).add(b);
    log->setCheckPoint();
    // Moving the first item to index 2 turns 1, 2, 3 into 2, 3, 1, and removing b2 leaves 3, 1.
    // The undo has to restore the original order as well as b2's own link to the folder.
    folder->links(items).move(0, 2);
    folder->links(items).remove(b2);
    ASSERT_EQ(names(folder->list(items)), QStringList({"3", "1"}));
    log->undoLatest();
    EXPECT_EQ(names(folder->list(items)), QStringList({"1", "2", "3"}));
    EXPECT_EQ(b2->link(no("bookmark.folder")), folder);
}

} // namespace
