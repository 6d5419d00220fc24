// The interface that persistence uses: objects known by identity, fetched on first read or
// navigation, changes made before a list is loaded, saving.
#include "SpaceFixture.h"

#include <functional>
#include <map>

using namespace osys;
using namespace osys::test;

namespace {

// A store of tree elements: id -> class, name, group.
class FakeStore : public PersistenceHandler {
public:
    struct Row {
        const char* cls;
        QString name;
        int partOf;
    };
    QMap<int, Row> rows;
    ObjectSpace* space = nullptr;
    int objectFetches = 0;
    int memberFetches = 0;
    int extentFetches = 0;

    Object* shellOf(int id) { return StoreAccess::shell(*space, space->model().findClass(rows[id].cls), id); }
    void fetchObject(Object* o) override {
        ++objectFetches;
        if (!rows.contains(o->id())) {
            StoreAccess::vanished(o);
            return;
        }
        const Row& r = rows[o->id()];
        StoreAccess::loadValue(o, memberNo("Material.name"), Value::string(r.name));
        StoreAccess::loadLink(o, memberNo("Material.partOf"), r.partOf > 0 ? shellOf(r.partOf) : nullptr);
        StoreAccess::setLoaded(o);
    }
    void fetchMember(Object* o, int member) override {
        ++memberFetches;
        const MemberInfo* mi = o->memberInfo(member);
        if (!mi->isMulti()) {
            StoreAccess::loadLink(o, member, nullptr); // no descriptions or cards in this store
            return;
        }
        std::vector<Object*> items;
        for (auto it = rows.begin(); it != rows.end() && mi->name == "parts"; ++it)
            if (it->partOf == o->id())
                items.push_back(shellOf(it.key()));
        StoreAccess::loadList(o, member, items);
    }
    void fetchExtent(const ClassInfo* cls) override {
        ++extentFetches;
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (space->model().findClass(it->cls)->isA(cls))
                shellOf(it.key());
        StoreAccess::setExtentLoaded(*space, cls);
    }
};

class Store : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        store.space = space.get();
        store.rows = {{1, {"Group", "top", 0}},
                      {2, {"Material", "m2", 1}},
                      {3, {"Material", "m3", 1}},
                      {4, {"Group", "other", 0}}};
        space->setPersistenceHandler(&store);
    }
    FakeStore store;
};

TEST_F(Store, ShellsAreFetchedOnFirstRead) {
    int created = 0;
    callouts.completeCreate = [&](Object*) { ++created; };
    Object* m = store.shellOf(2);
    EXPECT_EQ(created, 0); // loaded objects are never completed
    EXPECT_FALSE(m->isLoaded());
    EXPECT_EQ(m->persistenceState(), PersistenceState::Invalid);
    EXPECT_EQ(StoreAccess::shell(*space, cls("Material"), 2), m);
    EXPECT_EQ(space->findById(2), m);
    EXPECT_EQ(store.objectFetches, 0);

    EXPECT_EQ(m->getString(name), "m2");
    EXPECT_EQ(store.objectFetches, 1);
    EXPECT_EQ(m->persistenceState(), PersistenceState::Current);
    Object* top = m->link(partOf);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->id(), 1);
    EXPECT_FALSE(top->isLoaded());
    EXPECT_EQ(label(top), "top");
    EXPECT_EQ(store.objectFetches, 2);
    EXPECT_TRUE(space->dirtyObjects().empty());
}

TEST_F(Store, ListsAreFetchedWhenNavigatedAndKeepEarlierChanges) {
    Object* top = store.shellOf(1);
    Object* m2 = store.shellOf(2);
    Object* other = store.shellOf(4);
    // Before top's list is loaded: a new material joins it, m2 moves to another group.
    Object* fresh = make("Material", "fresh");
    fresh->setLink(partOf, top);
    m2->setLink(partOf, other);
    EXPECT_EQ(store.memberFetches, 0);
    EXPECT_EQ(names(top->list(parts)), QStringList({"m3", "fresh"}));
    EXPECT_EQ(store.memberFetches, 1);
    top->list(parts);
    EXPECT_EQ(store.memberFetches, 1);
    EXPECT_EQ(names(other->list(parts)), QStringList({"m2"}));
    // m3 was loaded with the list: its single end points at top without a fetch of its own.
    EXPECT_EQ(top->list(parts).at(0)->link(partOf), top);
}

TEST_F(Store, ExtentsFetchStoredObjectsOnce) {
    Object* fresh = make("Material", "fresh");
    EXPECT_EQ(space->extent(cls("Material")).count(), 3);
    EXPECT_EQ(store.extentFetches, 1);
    EXPECT_EQ(space->extent(cls("Group")).count(), 2);
    EXPECT_EQ(space->extent(cls("Material")).count(), 3);
    EXPECT_EQ(store.extentFetches, 2); // Material's extent was fetched already
    EXPECT_EQ(space->extent(cls("Config")).count(), 0);
    EXPECT_EQ(store.extentFetches, 2); // nothing stored below a transient class
    (void)fresh;
}

TEST_F(Store, SavingGivesNewObjectsTheirIdAndCleansThem) {
    Object* fresh = make("Material", "fresh");
    Object* top = store.shellOf(1);
    fresh->setLink(partOf, top);
    EXPECT_TRUE(StoreAccess::isMemberDirty(fresh, partOf));
    EXPECT_EQ(space->dirtyObjects(), std::vector<Object*>{fresh});
    StoreAccess::markSaved(fresh, 50);
    EXPECT_EQ(fresh->id(), 50);
    EXPECT_FALSE(fresh->isNew());
    EXPECT_FALSE(StoreAccess::isMemberDirty(fresh, partOf));
    EXPECT_EQ(space->findById(50), fresh);
    EXPECT_TRUE(space->dirtyObjects().empty());

    fresh->deleteObject();
    EXPECT_EQ(fresh->persistenceState(), PersistenceState::Modified); // its row is still to be deleted
    EXPECT_EQ(space->dirtyObjects(), std::vector<Object*>{fresh});
    EXPECT_EQ(space->findById(50), nullptr);
    StoreAccess::markSaved(fresh);
    EXPECT_TRUE(space->dirtyObjects().empty());
    space->releaseDeleted();
    EXPECT_EQ(space->extent(cls("Material")).count(), 2);

    Object* never = make("Material", "never");
    never->deleteObject(); // never saved: nothing to write
    EXPECT_TRUE(space->dirtyObjects().empty());
}

// Ids that crowd the same places of the index (consecutive, and equal in their low or high bits),
// saved and deleted in turns: every id still saved finds its object, no deleted one does, and an id
// freed can be given again.
TEST_F(SpaceTest, ObjectsAreFoundByIdThroughManySavesAndDeletions) {
    struct Pattern {
        const char* what;
        std::function<qint32(int)> id;
    } patterns[] = {
        {"consecutive", [](int i) { return 100 + i; }},
        {"equal low bits", [](int i) { return 1 + (i << 16); }},
        {"equal high bits", [](int i) { return 0x7FFF0000 + i * 7; }},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.what);
        constexpr int count = 3000;
        std::map<qint32, Object*> saved;
        for (int i = 0; i < count; ++i) {
            Object* o = make("Material");
            StoreAccess::markSaved(o, p.id(i));
            saved[p.id(i)] = o;
        }
        // Every other one, then every third of the rest, deleted and written.
        for (int step : {2, 3})
            for (int i = 0; i < count; i += step)
                if (const auto it = saved.find(p.id(i)); it != saved.end()) {
                    it->second->deleteObject();
                    StoreAccess::markSaved(it->second);
                    saved.erase(it);
                }
        space->releaseDeleted();
        for (int i = 0; i < count; ++i) {
            const auto it = saved.find(p.id(i));
            ASSERT_EQ(space->findById(p.id(i)), it == saved.end() ? nullptr : it->second) << i;
            ASSERT_EQ(StoreAccess::known(*space, p.id(i)), it == saved.end() ? nullptr : it->second) << i;
        }
        Object* again = make("Material");
        StoreAccess::markSaved(again, p.id(0));
        EXPECT_EQ(space->findById(p.id(0)), again);
        EXPECT_EQ(space->findById(p.id(1)), saved.at(p.id(1)));
        TearDown();
        SetUp();
    }
}

TEST_F(Store, ReloadingKeepsUnsavedChangesAndTellsOfNewValues) {
    Object* m = store.shellOf(2);
    QStringList log;
    Recorder rec(*space, log);
    rec.subscribe(m, name);
    EXPECT_EQ(m->getString(name), "m2");
    StoreAccess::loadValue(m, name, Value::string("renamed elsewhere"));
    EXPECT_EQ(m->getString(name), "renamed elsewhere");
    EXPECT_EQ(log,
              QStringList({"sub changed renamed elsewhere.name", "sub completed renamed elsewhere.name"}));
    m->setString(name, "mine");
    StoreAccess::loadValue(m, name, Value::string("theirs"));
    EXPECT_EQ(m->getString(name), "mine");
}

TEST_F(Store, ARevivedObjectExistsAgain) {
    Object* m = store.shellOf(2);
    Object* top = m->link(partOf);
    m->deleteObject();
    EXPECT_EQ(space->findById(2), nullptr);
    StoreAccess::revive(m);
    EXPECT_EQ(space->findById(2), m);
    EXPECT_EQ(names(space->extent(cls("Material"))), QStringList({"m2", "m3"}));
    EXPECT_TRUE(m->isDirty());
    m->setLink(partOf, top);                                       // links come back through ordinary changes
    EXPECT_EQ(names(top->list(parts)), QStringList({"m2", "m3"})); // back in its stored place
    StoreAccess::markClean(m);
    EXPECT_TRUE(space->dirtyObjects().empty());
}

TEST_F(Store, VanishedObjectsLeaveMemory) {
    store.rows.remove(3);
    Object* top = store.shellOf(1);
    Object* m3 = StoreAccess::shell(*space, cls("Material"), 3);
    EXPECT_EQ(top->list(parts).count(), 1);
    m3->getString(name); // the fetch finds no row
    EXPECT_TRUE(m3->isDeleted());
    EXPECT_FALSE(m3->isDirty());
    EXPECT_EQ(space->findById(3), nullptr);
    EXPECT_EQ(names(space->extent(cls("Material"))), QStringList({"m2"}));
}

} // namespace
