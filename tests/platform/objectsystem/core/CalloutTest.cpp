/*
 * Fixes when an object space calls its owner's hooks and what state those hooks find. The receive
 * hook gets events after a change, prepareDelete runs while the links still stand, and
 * prepareUpdate runs in a pass over the dirty objects. The order of the logged lines is part of
 * what is checked, as is what happens when a hook throws or keeps making work.
 */
#include "SpaceFixture.h"

using namespace osys;
using namespace osys::test;

namespace {

class CalloutsTest : public SpaceTest {};

TEST_F(CalloutsTest, EveryChangeReachesTheOwnerOnceWithItsCompletedEvent) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m");
    QStringList log;
    logOwnerEvents(log);
    m->setString(name, "m2");
    EXPECT_EQ(log, QStringList({"owner changed m2.name", "owner completed m2.name"}));

    log.clear();
    // One call changes both ends of the association, so the owner hears of the list on g first and
    // then of the link on m2, each with its own Completed.
    g->links(parts).add(m);
    EXPECT_EQ(log, QStringList({"owner added g.parts", "owner completed g.parts", "owner changed m2.partOf",
                                "owner completed m2.partOf"}));

    // A derived member going stale is told without a Completed event: nothing was assigned.
    callouts.derive = [&](Object* o, int member, DeriveContext& ctx) {
        // Returning false declines the member, so the hook serves path alone.
        if (o->memberInfo(member)->name != "path")
            return false;
        ctx.subscribe(o, name);
        ctx.setValue(Value::string(o->getString(name)));
        return true;
    };
    // The member has to be computed once, since that is when it subscribes to the name. A value
    // never computed can't go stale, and the last line of the log would be missing.
    m->getString(no("Material.path"));
    log.clear();
    m->setString(name, "m3");
    EXPECT_EQ(log,
              QStringList({"owner changed m3.name", "owner completed m3.name", "owner invalidated m3.path"}));
}

TEST_F(CalloutsTest, PrepareDeleteSeesTheObjectBeforeAnythingIsCleared) {
    Object* g = make("Group", "g");
    Object* m = make("Material", "m");
    m->setLink(partOf, g);
    QStringList seen;
    callouts.prepareDelete = [&](Object* o) {
        // Records the link and the list as the hook sees them; the log "g", "1" proves that both
        // ends were still connected.
        if (o == m)
            seen << label(o->link(partOf)) << QString::number(g->list(parts).count());
    };
    m->deleteObject();
    EXPECT_EQ(seen, QStringList({"g", "1"}));
    EXPECT_TRUE(g->list(parts).isEmpty());
}

TEST_F(CalloutsTest, PrepareUpdateRunsOncePerDirtyObjectUntilNoneIsAdded) {
    Object* a = make("Material", "a");
    Object* b = make("Material", "b");
    Object* c = make("Material", "c");
    Object* gone = make("Material", "gone");
    for (Object* o : {a, b, c, gone})
        StoreAccess::markSaved(o, 100 + o->sessionSerial());
    // After markSaved the four objects count as clean, so this edit and the deletion below are
    // what puts objects in the pass.
    a->setString(no("Material.code"), "x");
    gone->deleteObject();
    QStringList prepared;
    callouts.prepareUpdate = [&](Object* o) {
        prepared << label(o);
        // The pass starts with a and gone. b joins while a is handled and c while b is, and both
        // are appended behind gone. b isn't run twice although c is added during its turn.
        if (o == a)
            b->setString(no("Material.code"), "from a"); // b gets dirty meanwhile
        if (o == b)
            c->setString(no("Material.code"), "from b");
    };
    space->prepareUpdatePass();
    EXPECT_EQ(prepared, QStringList({"a", "gone", "b", "c"}));

    // Callouts that keep making new objects dirty are stopped.
    prepared.clear();
    // Every run adds a new dirty Card, so the pass could never finish by itself; the limit of 5
    // ends it with an error.
    callouts.prepareUpdate = [&](Object*) { make("Card"); };
    try {
        space->prepareUpdatePass(5);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::PrepareUpdateRunaway);
    }
}

TEST_F(CalloutsTest, AFailingOwnerCalloutDoesNotSilenceTheOthers) {
    Object* m = make("Material", "m");
    QStringList log;
    Recorder rec(*space, log);
    rec.subscribe(m, name);
    callouts.receive = [](Object*, const MemberInfo*, EventKind k) {
        // Throws for the change event but not for the Completed one. The subscriber must still get
        // both.
        if (k == EventKind::ValueChanged)
            throw std::runtime_error("hook failed");
    };
    // The exception reaches the caller only after the value was assigned and the subscribers were
    // told, so a throw here doesn't mean the assignment was undone.
    EXPECT_THROW(m->setString(name, "n"), std::runtime_error);
    EXPECT_EQ(m->getString(name), "n");
    EXPECT_EQ(log, QStringList({"sub changed n.name", "sub completed n.name"}));
}

} // namespace
