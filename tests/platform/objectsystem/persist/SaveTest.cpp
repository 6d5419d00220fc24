// Saving: changed columns only, one transaction that leaves nothing behind when it fails, deletion of
// owners with parts the session never loaded.
#include "PersistFixture.h"

#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/core/UndoLog.h"
#include "platform/objectsystem/persist/FaultSwitch.h"

#include <functional>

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

    // верх > {низ > {m2}, m1, лист}, the sortament лист paired with m1.
    struct Tree {
        Object *g, *sub, *m1, *m2, *st, *pair;
    };
    Tree tree(Session& s) const {
        Tree t{};
        t.g = s.make("Group", "верх");
        t.sub = s.make("Group", "низ");
        t.sub->setLink(partOf, t.g);
        t.m1 = s.make("Material", "m1");
        t.m1->setLink(partOf, t.g);
        t.m2 = s.make("Material", "m2");
        t.m2->setLink(partOf, t.sub);
        t.st = s.make("Sortament", "лист");
        t.st->setLink(partOf, t.g);
        t.st->links(material).add(t.m1);
        t.pair = t.st->list(links).at(0);
        return t;
    }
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

// Inside the caller's transaction: the rows go or stay with it; a failure raises, leaves the objects
// dirty and the transaction to the caller.
TEST_P(Saving, InsideTheCallersTransactionTheCallerCommitsOrRollsBack) {
    auto s = open();
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        ASSERT_TRUE(s->db.transaction());
        Object* m = s->make("Material", commit ? "оставить" : "отбросить");
        s->store->saveInTransaction();
        EXPECT_FALSE(m->isDirty());
        EXPECT_TRUE(commit ? s->db.commit() : s->db.rollback());
    }
    EXPECT_EQ(rows("MATERIAL"), 1);
    EXPECT_EQ(rows("MATERIAL", "NAME='оставить'"), 1);

    const int next = scalar("SELECT BOLD_ID FROM BOLD_ID").toInt();
    exec("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (?, 19)", {next + 1});
    ASSERT_TRUE(s->db.transaction());
    Object* a = s->make("Material", "a");
    Object* b = s->make("Material", "b");
    EXPECT_THROW(s->store->saveInTransaction(), SaveError);
    EXPECT_TRUE(a->isDirty() && b->isDirty());
    EXPECT_TRUE(s->db.rollback());
    EXPECT_EQ(rows("MATERIAL"), 1);
}

// The test switch refuses a save as a full disk does: each way of setting it (the next save, the nth
// statement, the tables) rolls the whole save back, leaves every object dirty with its values, raises
// the refusal of a statement, and the next save, the switch off, writes everything.
TEST_P(Saving, TheFaultSwitchRefusesASaveAsTheEngineWould) {
    struct Case {
        const char* what;
        std::function<void()> set;
        int refusedStatements; // how many statements the save tried before the refusal stopped it
    };
    const Case cases[] = {
        {"next save", [] { faults::refuseNextSave(); }, 1},
        {"third statement", [] { faults::refuseStatement(3); }, 3},
        {"the material table", [] { faults::refuseTables({"material"}); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = open();
        Object* kept = s->make("Material", "было");
        s->store->save();
        const int before = rows("MATERIAL");
        const qint32 keptId = kept->id();

        Object* g = s->make("Group", "новая группа");
        Object* m = s->make("Material", "новый");
        m->setLink(partOf, g);
        kept->setString(name, "стало");
        c.set();
        try {
            s->store->save();
            ADD_FAILURE() << "the save went through";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.reason(), SaveError::Reason::Database);
            EXPECT_EQ(e.nativeCode(), "13");
            EXPECT_EQ(e.message(), "database or disk is full");
        }
        EXPECT_EQ(faults::refused(), 1);
        if (c.refusedStatements > 0) {
            EXPECT_EQ(faults::statements(), c.refusedStatements);
        }
        EXPECT_EQ(rows("MATERIAL"), before);
        EXPECT_EQ(rows("MATERIAL", "NAME='было'"), 1);
        EXPECT_TRUE(g->isDirty() && m->isDirty() && kept->isDirty());
        EXPECT_LT(m->id(), 0);
        EXPECT_EQ(kept->getString(name), "стало");

        faults::clear();
        s->store->save();
        EXPECT_EQ(faults::refused(), 0);
        EXPECT_EQ(rows("MATERIAL"), before + 1);
        EXPECT_EQ(rows("MATERIAL", "NAME='стало' AND BOLD_ID=" + QString::number(keptId)), 1);
        EXPECT_FALSE(g->isDirty() || m->isDirty() || kept->isDirty());
    }
    // Tables the save does not write to are left alone; the switch stays until cleared.
    auto s = open();
    faults::refuseTables({"SORTAMENT"});
    s->make("Material", "мимо");
    s->store->save();
    s->make("Sortament", "лист");
    EXPECT_THROW(s->store->save(), SaveError);
    EXPECT_THROW(s->store->save(), SaveError);
    EXPECT_EQ(faults::refused(), 2);
    faults::clear();
    s->store->save();
    EXPECT_EQ(rows("SORTAMENT"), 1);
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
        const auto [g, sub, m1, m2, st, pair] = tree(*s);
        pair->links(instances).add(s->make("Instance", "1x1"));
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

// Another user deleted the row of an object this session changed or deletes: nothing is written,
// every object keeps its changes, and the error names the object.
TEST_P(Saving, ARowDeletedByAnotherConnectionIsAConflictThatWritesNothing) {
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "update");
        auto s = open();
        Object* gone = s->make("Material", "чужое");
        Object* other = s->make("Material", "своё");
        s->store->save();
        const qint32 goneId = gone->id();
        exec("DELETE FROM MATERIAL WHERE BOLD_ID=?", {goneId});
        exec("DELETE FROM BOLD_OBJECT WHERE BOLD_ID=?", {goneId});
        const int objects = rows("BOLD_OBJECT");

        if (deleting)
            gone->deleteObject();
        else
            gone->setString(name, "правка");
        other->setString(code, "К1");
        Object* fresh = s->make("Material", "новое");
        try {
            s->store->save();
            ADD_FAILURE() << "the save went through";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.reason(), SaveError::Reason::Conflict);
            EXPECT_EQ(e.conflicts(), std::vector<const Object*>{gone});
            EXPECT_TRUE(e.message().contains(QString("Material %1").arg(goneId)))
                << e.message().toStdString();
        }
        EXPECT_EQ(rows("BOLD_OBJECT"), objects);
        EXPECT_EQ(rows("MATERIAL", "CODE='К1'"), 0);
        EXPECT_TRUE(gone->isDirty());
        EXPECT_TRUE(other->isDirty());
        EXPECT_TRUE(fresh->isNew());
        EXPECT_EQ(s->space->dirtyObjects().size(), 3u);
        if (!deleting) {
            EXPECT_EQ(gone->getString(name), "правка");
        }
        s.reset();
        exec("DELETE FROM MATERIAL");
        exec("DELETE FROM BOLD_OBJECT");
    }
}

// A hook refusing one deletion of a cascade leaves every object and link as it was, in memory and
// in what the next save writes.
TEST_P(Saving, ARefusedDeletionInACascadeLeavesEverythingAsItWas) {
    auto s = open();
    const auto [g, sub, m1, m2, st, pair] = tree(*s);
    s->store->save();
    const int parts = no("TreeNode.parts");

    // The pair is the last the cascade reaches: низ, m2 and m1 come before it.
    CountingObject::refuseDelete = pair;
    EXPECT_THROW(g->deleteObject(), std::runtime_error);
    CountingObject::refuseDelete = nullptr;
    for (Object* o : {g, m1, sub, m2, st, pair})
        EXPECT_FALSE(o->isDeleted()) << o->classInfo()->name.toStdString();
    EXPECT_EQ(g->list(parts).items(), (std::vector<Object*>{sub, m1, st}));
    EXPECT_EQ(sub->list(parts).items(), std::vector<Object*>{m2});
    EXPECT_EQ(st->list(links).items(), std::vector<Object*>{pair});
    EXPECT_EQ(m1->link(partOf), g);
    EXPECT_TRUE(s->space->dirtyObjects().empty());
    s->statements.clear();
    s->store->save();
    EXPECT_TRUE(s->statements.isEmpty());
    EXPECT_EQ(rows("BOLD_OBJECT"), 6);

    // Without the refusal the same cascade goes through.
    g->deleteObject();
    s->store->save();
    EXPECT_EQ(rows("BOLD_OBJECT"), 0);
}

// Deleted objects leave memory once their deletion is written, unless the undo log still holds them.
TEST_P(Saving, DeletedObjectsAreReleasedAfterTheSaveUnlessUndoHoldsThem) {
    auto s = open();
    Object* a = s->make("Material", "a");
    Object* b = s->make("Material", "b");
    s->make("Material", "c");
    s->store->save();
    const int held = s->space->objectCount();

    a->deleteObject();
    EXPECT_EQ(s->space->objectCount(), held);
    s->store->save();
    EXPECT_EQ(s->space->objectCount(), held - 1);

    UndoLog& log = s->space->undoLog();
    log.setEnabled(true);
    log.setCheckPoint();
    b->deleteObject();
    s->store->save();
    EXPECT_EQ(s->space->objectCount(), held - 1); // the log may still be asked to bring it back
    EXPECT_TRUE(b->isDeleted());
    log.clear();
    s->space->releaseDeleted();
    EXPECT_EQ(s->space->objectCount(), held - 2);
    EXPECT_EQ(rows("MATERIAL"), 1);
}

PERSIST_TEST_SUITE(Saving);

} // namespace
