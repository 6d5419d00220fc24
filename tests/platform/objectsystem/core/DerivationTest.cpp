/*
 * Checks computed members: when they are calculated, what makes them stale, who is told, and how
 * cycles and deep nesting end. A fixture supplies the computations through the derive hook and
 * counts them, so a test can tell a cached read from a new calculation. Members the hook declines
 * go to an evaluator, which a fake replaces here. The last test stands apart: it builds its own
 * model to check boolean and integer members stored as bits of one word.
 */
#include "SpaceFixture.h"

#include "platform/objectsystem/model/ModelLoader.h"

#include <stdexcept>

using namespace osys;
using namespace osys::test;

namespace {

// The code class of the test model computes its code-derived members here, counting each
// computation: path ("top\sub\m"), allMembers, massText (with write-back), and rootNode, an OCL
// member the code class claims for itself.
class Derived : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        callouts.derive = [this](Object* o, int m, DeriveContext& ctx) { return derive(o, m, ctx); };
        // Write-back for massText; false for another member says that there is none. Text that
        // isn't a number sets mass to null, which fits the reading direction, where a null mass is
        // shown as empty text.
        callouts.reverse = [this](Object* o, int m, const Value& v) {
            if (o->memberInfo(m)->name != "massText")
                return false;
            bool ok = false;
            const double d = v.asString().toDouble(&ok);
            o->setValue(mass, ok ? Value::real(d) : Value());
            return true;
        };
    }

    // Returns true once it has supplied the value and false to decline the member. Nested reads of
    // the same member on other objects come back through here, so one read from a test can add
    // several computations.
    bool derive(Object* o, int m, DeriveContext& ctx) {
        const QString& member = o->memberInfo(m)->name;
        ++computed[member];
        if (member == "path") {
            // Runs before the first read of this computation, so a test can act while the path is
            // marked as being computed but has no sources yet.
            if (whilePath)
                whilePath(o);
            // The plain reads of the link, the name and the parent's path are enough to make them
            // sources; no explicit subscription is made. The parent's path is itself derived, so
            // this recurses up to the object without a parent, whose path is its own name.
            Object* p = o->link(partOf);
            const QString own = o->getString(name);
            ctx.setValue(Value::string(p ? p->getString(path) + "\\" + own : own));
        } else if (member == "allMembers") {
            // Lists each part followed directly by that part's own members, so top holding sub
            // holding m gives sub, m. Parts that aren't a TreeNode have no such list and add only
            // themselves.
            for (Object* p : o->list(parts)) {
                ctx.list().add(p);
                if (p->isA(cls("TreeNode")))
                    for (Object* q : p->list(allMembers))
                        ctx.list().add(q);
            }
        } else if (member == "massText") {
            // Null becomes empty text so that it can be told from a mass of 0.
            ctx.setValue(Value::string(o->isNull(mass) ? QString() : QString::number(o->getDouble(mass))));
        } else if (member == "rootNode") {
            // Here the sources are named explicitly, as a path through the link to the parent's
            // own root.
            ctx.subscribePath("partOf.rootNode");
            Object* p = o->link(partOf);
            // Takes the parent's root if it has one, else the parent itself. For m under sub under
            // top, top has no root, so sub gets top and m gets top from sub; an object without a
            // parent gets null.
            ctx.setLink(p && p->link(rootNode) ? p->link(rootNode) : p);
        } else {
            // Takes back the count made above, since nothing was computed here.
            --computed[member];
            return false;
        }
        return true;
    }

    // Computations per member name, summed over the objects of the space.
    QMap<QString, int> computed;
    // Run while a path is computed, before it reads anything (where a read of the database would wait).
    std::function<void(Object*)> whilePath;
    // These indexes are looked up while the fixture is constructed, before SetUp runs, so no() has
    // to work by then.
    int code = no("Named.code");
    int rootNode = no("TreeElement.rootNode");
    int allMembers = no("TreeNode.allMembers");
    int mass = no("Instance.mass");
    int massText = no("Instance.massText");
};

TEST_F(Derived, RecomputedOnlyAfterASourceChanged) {
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub");
    Object* other = make("Group", "other");
    Object* m = make("Material", "m");
    sub->setLink(partOf, top);
    m->setLink(partOf, sub);

    EXPECT_EQ(m->getString(path), "top\\sub\\m");
    // One run each for m, sub and top. The reads that follow find the values kept and add none.
    EXPECT_EQ(computed["path"], 3);
    EXPECT_EQ(sub->getString(path), "top\\sub");
    EXPECT_EQ(m->getString(path), "top\\sub\\m");
    EXPECT_EQ(computed["path"], 3);

    // Nothing the paths read.
    m->setString(code, "c1");
    // code isn't read by a path, and other isn't above m, so neither change may cost a
    // computation.
    top->setString(code, "c2");
    other->setString(name, "other2");
    m->setDouble(no("Material.density"), 7.8);
    EXPECT_EQ(m->getString(path), "top\\sub\\m");
    EXPECT_EQ(computed["path"], 3);

    // A source two levels up: stale now, computed on the next read only.
    top->setString(name, "TOP");
    // The change marks the three paths stale but computes nothing; the next read runs all three
    // again, from 3 to 6.
    EXPECT_EQ(computed["path"], 3);
    EXPECT_EQ(m->getString(path), "TOP\\sub\\m");
    EXPECT_EQ(computed["path"], 6);

    // After a move the old group is no source any more.
    m->setLink(partOf, top);
    EXPECT_EQ(m->getString(path), "TOP\\m");
    // Only m is computed: the path of top was still valid after the move.
    EXPECT_EQ(computed["path"], 7);
    // The move replaced the sources of the path, so renaming the former parent must not reach m.
    sub->setString(name, "SUB");
    EXPECT_EQ(m->getString(path), "TOP\\m");
    EXPECT_EQ(computed["path"], 7);
}

TEST_F(Derived, SubscribersHearOnceThatAMemberWentStale) {
    Object* top = make("Group", "top");
    Object* m = make("Material", "m");
    m->setLink(partOf, top);
    QStringList log;
    Recorder rec(*space, log);
    // Without a computed value there would be nothing to go stale and no event to log.
    rec.subscribe(m, path); // computes it
    logOwnerEvents(log);
    top->setString(name, "a");
    EXPECT_EQ(log.filter("m.path"), QStringList({"sub invalidated m.path", "owner invalidated m.path"}));
    log.clear();
    top->setString(name, "b"); // still stale: nobody is told again
    EXPECT_TRUE(log.filter("m.path").isEmpty());
    // Reading makes the value valid again, which is why the next change is reported once more.
    EXPECT_EQ(m->getString(path), "b\\m");
    top->setString(name, "c");
    EXPECT_EQ(log.filter("sub invalidated m.path").size(), 1);

    rec.unsubscribeAll();
    // Computed again so that the change below does make it stale. A missing line then means the
    // subscription is gone, not that the value was stale already.
    m->getString(path);
    log.clear();
    top->setString(name, "d");
    EXPECT_TRUE(log.filter("sub ").isEmpty());
}

TEST_F(Derived, DeadSubscribersAreSkipped) {
    Object* m = make("Material", "m");
    QStringList log;
    {
        // Writes to the same log as the living recorder, so an event delivered after its end would
        // show up there. It subscribes to a member and to an extent, and the two changes below
        // touch both.
        Recorder gone(*space, log);
        gone.subscribe(m, name);
        gone.subscribeExtent(cls("Material"));
    }
    Recorder alive(*space, log, "alive");
    alive.subscribe(m, name);
    m->setString(name, "n");
    make("Material", "m2");
    EXPECT_EQ(log, QStringList({"alive changed n.name", "alive completed n.name"}));
}

TEST_F(Derived, HeldMembersKeepWhatWasAssigned) {
    Object* m = make("Material", "m");
    const int checked = no("Named.checked");
    // A saved object starts clean, so the check for dirtiness below shows that assigning a held
    // member doesn't mark the object for saving.
    StoreAccess::markSaved(m, 7);
    QStringList log;
    logOwnerEvents(log);
    EXPECT_FALSE(m->getBoolean(checked));
    m->setBoolean(checked, true);
    // Assigning the value it already has is no change and must send no second pair of events.
    m->setBoolean(checked, true);
    EXPECT_TRUE(m->getBoolean(checked));
    EXPECT_EQ(log, QStringList({"owner changed m.checked", "owner completed m.checked"}));
    EXPECT_FALSE(m->isDirty());
    // Another object of the class still reads the default, so the value is held per object.
    EXPECT_FALSE(StoreAccess::shell(*space, cls("Material"), 8)->getBoolean(checked));
}

TEST_F(Derived, AssigningADerivedMemberCallsItsWriteBack) {
    Object* i = make("Instance", "i");
    EXPECT_EQ(i->getString(massText), "");
    // Runs the reverse hook, which sets mass; that in turn makes massText stale, so the next read
    // computes it from the new mass.
    i->setString(massText, "7.5");
    EXPECT_EQ(i->getDouble(mass), 7.5);
    EXPECT_EQ(i->getString(massText), "7.5");
    i->setDouble(mass, 2);
    EXPECT_EQ(i->getString(massText), "2");
    // The three runs are the first empty read, the one after the write-back and the one after mass
    // was set to 2.
    EXPECT_EQ(computed["massText"], 3);

    Object* m = make("Material", "m");
    // None of these accepts a value, though the reason may differ by how the member is derived, so
    // either code will do.
    for (const char* member : {"TreeElement.path", "Named.displayName", "Named.locked"}) {
        try {
            m->setString(no(member), "x");
            ADD_FAILURE() << member;
        } catch (const Error& e) {
            EXPECT_TRUE(e.code() == ErrorCode::NotMutable || e.code() == ErrorCode::TypeMismatch) << e.what();
        }
    }
    callouts.reverse = nullptr; // a code class without its write-back
    EXPECT_THROW(i->setString(massText, "1"), Error);
    // The refused assignment must leave the source as it was.
    EXPECT_EQ(i->getDouble(mass), 2);
}

TEST_F(Derived, DerivedAssociationEndsFollowTheirSources) {
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub");
    Object* m = make("Material", "m");
    sub->setLink(partOf, top);
    m->setLink(partOf, sub);
    EXPECT_EQ(names(top->list(allMembers)), QStringList({"sub", "m"}));
    EXPECT_EQ(m->link(rootNode), top);
    EXPECT_EQ(top->link(rootNode), nullptr);
    const int listRuns = computed["allMembers"];

    Object* m2 = make("Material", "m2");
    m2->setLink(partOf, sub); // two levels down
    EXPECT_EQ(names(top->list(allMembers)), QStringList({"sub", "m", "m2"}));
    // Two runs, for sub and for top: the list of sub gained m2, and the list of top contains that
    // of sub.
    EXPECT_EQ(computed["allMembers"], listRuns + 2);

    // Cuts the tree in the middle, so sub becomes the root of m and top has no members left,
    // although neither m nor top was touched directly.
    sub->setLink(partOf, nullptr);
    EXPECT_EQ(m->link(rootNode), sub);
    EXPECT_TRUE(top->list(allMembers).isEmpty());
    // A derived list can be read but not added to.
    EXPECT_THROW(top->links(allMembers).add(m), Error);
}

TEST_F(Derived, ACycleRaisesInsteadOfRecursing) {
    Object* a = make("Group", "a");
    Object* b = make("Group", "b");
    a->setLink(partOf, b);
    b->setLink(partOf, a);
    // The path of a needs that of b, which needs that of a again. The second request for a value
    // still being computed is what raises the error.
    try {
        a->getString(path);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::CircularDerivation) << e.what();
    }
    EXPECT_THROW(b->list(allMembers), Error);
    // Once the cycle is broken both members compute normally, so the failed attempts left nothing
    // behind that blocks them.
    b->setLink(partOf, nullptr);
    EXPECT_EQ(a->getString(path), "b\\a");
    EXPECT_EQ(names(b->list(allMembers)), QStringList({"a"}));
}

// A read that waits inside a computation turns the event loop, and a repaint may read the member being
// computed again: that read ends with the waiting read's refusal, and the computation then goes on and
// keeps its value. A member read again from its own derivation, inside a wait that began before its
// computation did, is still a cycle.
TEST_F(Derived, AReadAgainFromAWaitOfItsComputationEndsAsTheWaitingRead) {
    // Not an Error, so the catch clauses below can tell the wait's refusal from a cycle reported
    // by the space.
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub");
    sub->setLink(partOf, top);
    // The exception the scope holds ready; a read that can't be answered during the wait ends by
    // throwing it.
    const auto refusal = std::make_exception_ptr(Refused("held"));

    QStringList again;
    whilePath = [&](Object* o) {
        if (o != sub)
            return;
        // Opened inside the computation of sub's path. That order is what counts: the member was
        // being computed before the wait began, so a read of it now comes from the wait and not
        // from its own derivation.
        const ReadWaitScope waiting(refusal);
        try {
            o->getString(path);
            again << "read";
        } catch (const Refused& e) {
            again << e.what();
        } catch (const Error& e) {
            again << e.what();
        }
    };
    EXPECT_EQ(sub->getString(path), "top\\sub");
    // A single entry: the hook ran once, the inner read ended with the refusal, and the outer
    // computation still finished with the full path.
    EXPECT_EQ(again, QStringList{"held"});
    // Removed so that the later reads of paths in this test run without the nested read.
    whilePath = nullptr;
    EXPECT_EQ(sub->getString(path), "top\\sub");

    // The cycle of a under b under a read from inside a wait that began before: still a cycle.
    Object* a = make("Group", "a");
    Object* b = make("Group", "b");
    a->setLink(partOf, b);
    b->setLink(partOf, a);
    {
        // Opened before a's path is asked for, so both computations begin within the wait and the
        // repeated read of a is a true cycle.
        const ReadWaitScope waiting(refusal);
        try {
            a->getString(path);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::CircularDerivation) << e.what();
        }
    }
}

TEST_F(Derived, NestingIsBounded) {
    std::vector<Object*> chain;
    // Each group is placed under the one before it, so the path of the last needs 300 nested
    // computations.
    for (int k = 0; k < 300; ++k) {
        chain.push_back(make("Group", QString::number(k)));
        if (k)
            chain[size_t(k)]->setLink(partOf, chain[size_t(k - 1)]);
    }
    try {
        // Nothing is computed yet, so this one read would have to climb the whole chain and passes
        // the default limit.
        chain.back()->getString(path);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DerivationTooDeep) << e.what();
    }
    // Read from the top down, every level finds its parent computed already.
    for (Object* g : chain)
        g->getString(path);
    // Shows that the limit is on nesting, not on the length of the chain: read from the top, each
    // path needs just its parent's finished value.
    EXPECT_TRUE(chain.back()->getString(path).endsWith("298\\299"));
    // Makes the whole chain stale again, so the last read must nest through 300 levels, which the
    // raised limit of 1000 allows.
    chain.front()->setString(name, "root");
    space->setMaxDerivationDepth(1000);
    EXPECT_TRUE(chain.back()->getString(path).startsWith("root\\1\\"));
}

// Stands in for the OCL evaluator: displayName is name + the variable "mark", currentConfig the
// first Config of the extent.
class FakeEvaluator : public DerivationEvaluator {
public:
    // Keeps a reference to the variable, which therefore has to outlive the evaluator.
    explicit FakeEvaluator(Variable& mark) : mark(mark) {}
    void derive(Object* o, const MemberInfo* member, DeriveContext& ctx) override {
        ++runs;
        if (member->name == "displayName") {
            // The evaluator states its sources itself: the name of the object and the variable. A
            // change to either makes displayName stale.
            ctx.subscribe(o, o->findMember("name"));
            ctx.subscribe(mark);
            ctx.setValue(Value::string(o->getString(o->findMember("name")->index) + mark.value().asString()));
        } else if (member->name == "currentConfig") {
            const ClassInfo* config = o->space().model().findClass("Config");
            // Depends on the set of Config objects as a whole, so creating or deleting one makes
            // the link stale even while it is null.
            ctx.subscribeExtent(config);
            const ObjectList& all = o->space().extent(config);
            ctx.setLink(all.isEmpty() ? nullptr : all.at(0));
        } else {
            // An unexpected member fails loudly instead of ending without a value.
            throw Error(ErrorCode::NoDerivation, "not in the fake");
        }
    }
    Variable& mark;
    int runs = 0;
};

TEST_F(Derived, OclMembersGoToTheEvaluator) {
    Object* m = make("Material", "m");
    const int displayName = no("Named.displayName");
    const int currentConfig = no("Root.currentConfig");
    // The derive hook declines this member, and with no evaluator there is nobody else to compute
    // it. The failed read isn't kept, since the same read works once one is installed.
    EXPECT_THROW(m->getString(displayName), Error); // no evaluator installed
    Variable mark(*space, "mark");
    mark.setValue(Value::string("!"));
    FakeEvaluator evaluator(mark);
    space->setDerivationEvaluator(&evaluator);
    EXPECT_EQ(m->getString(displayName), "m!");
    mark.setValue(Value::string("?"));
    EXPECT_EQ(m->getString(displayName), "m?");
    // One run per value of the variable; the read before the installation never reached the
    // evaluator.
    EXPECT_EQ(evaluator.runs, 2);

    EXPECT_EQ(m->link(currentConfig), nullptr);
    Object* c1 = make("Config", "c1");
    EXPECT_EQ(m->link(currentConfig), c1);
    // The extent keeps the order of creation, so the link is computed again but still gives c1.
    // Deleting c1 moves c2 to the front.
    make("Config", "c2");
    EXPECT_EQ(m->link(currentConfig), c1);
    c1->deleteObject();
    EXPECT_EQ(label(m->link(currentConfig)), "c2");
    // The space holds a plain pointer to a local object, so it is withdrawn before the evaluator
    // goes out of scope.
    space->setDerivationEvaluator(nullptr);
}

// The flag words of the catalogue's classes: every flag round-trips through its bits and leaves
// the others alone.
TEST(FlagWords, EveryFlagRoundTripsThroughItsBits) {
    // mask selects the bits of the word. With inverted, a set bit reads as false; with field, the
    // member is an integer over several bits instead of a boolean; with readOnly, assigning it
    // throws.
    struct Row {
        const char* cls;
        const char* member;
        qint32 mask;
        bool inverted;
        bool field;
        bool readOnly;
    } rows[] = {
        {"DesignationPattern", "orderingCustom", 2, false, false, false},
        {"DesignationPattern", "orderingUseStatus", 4, false, false, false},
        {"DesignationPattern", "deleteLeadingPrefix", 8, false, false, false},
        {"DesignationPattern", "hideEmptySizes", 16, false, false, false},
        {"FieldDef", "masked", 1, false, false, false},
        {"FieldDef", "decimalSeparatorPoint", 2, false, false, false},
        {"CompositePart", "isByMass", 64, false, false, false},
        {"CompositePart", "isByObjem", 128, false, false, false},
        {"CompositePart", "isByNone", 256, false, false, false},
        {"CompositePart", "isRange", 512, false, false, false},
        {"CompositePart", "isUnknown", 1024, false, false, false},
        {"PropValue", "visibleAtDesignation", 1, true, false, false},
        {"TypoSizeValue", "hiddenVisibleAtDesignation", 1, true, false, false},
        {"ReportTemplate", "onlyAbilited", 256, false, false, false},
        {"ReportTemplate", "includeVodudorud", 512, false, false, false},
        {"ReportTemplate", "rangeType", 15, false, true, false},
        {"ReportTemplate", "viewType", 240, false, true, false},
        {"ReportRange", "isTemporary", 1, false, false, false},
        {"ReportRange", "isHidden", 2, false, false, false},
        {"ExternalPropDef", "updateable", 1, false, false, true},
        {"ExternalPropDef", "validateable", 2, false, false, true},
        {"PropDefFilter", "isAll", 1, false, false, false},
        {"Library1C", "singleBinding", 2, false, false, false},
        {"Library1C", "importCodes", 4, false, false, false},
        {"Library1C", "fileVariant", 8, false, false, false},
        {"Library1C", "clearCodes", 16, false, false, false},
    };
    // Collects the attributes by class first, because several rows share a class and the model may
    // declare each class just once.
    QMap<QString, QStringList> attributes;
    for (const Row& r : rows)
        attributes[r.cls]
            << QString(R"({"name": "%1", "type": "%2", "derived": {"kind": "flag", "word": "options",
            "mask": %3, "inverted": %4, "readOnly": %5}})")
                   .arg(r.member, r.field ? "Integer" : "Boolean")
                   .arg(r.mask)
                   .arg(r.inverted ? "true" : "false", r.readOnly ? "true" : "false");
    // Root comes first, as the base the generated classes name; each of them gets one nullable
    // word called options that its flags share.
    QStringList classes{R"({"name": "Root"})"};
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        classes << QString(R"({"name": "%1", "base": "Root", "attributes": [
            {"name": "options", "type": "Integer", "allowNull": true}, %2]})")
                       .arg(it.key(), it->join(", "));
    auto model = ModelLoader::loadJson(("{\"classes\": [" + classes.join(", ") + "]}").toUtf8());
    ObjectSpace space(model);

    for (const Row& r : rows) {
        Object* o = space.create(r.cls);
        const int options = o->findMember("options")->index;
        const int flag = o->findMember(r.member)->index;
        const std::string what = std::string(r.cls) + "." + r.member;

        // With no bit set a plain flag is false and an inverted one true. An integer field reads
        // as 0 and so as false.
        EXPECT_EQ(o->getBoolean(flag), !r.field && r.inverted) << what; // null word: no bit set
        // No bit set, all bits set and a mixed pattern, so a write that disturbs a neighbouring
        // bit shows up whichever way it goes.
        for (qint32 background : {qint32(0), qint32(-1), qint32(0x5A5A5A5A)}) {
            o->setInteger(options, background);
            // Reading follows the word, but an attempt to write the opposite value must throw and
            // leave the word as it was.
            if (r.readOnly) {
                EXPECT_EQ(o->getBoolean(flag), (background & r.mask) != 0) << what;
                EXPECT_THROW(o->setBoolean(flag, !o->getBoolean(flag)), Error) << what;
                EXPECT_EQ(o->getInteger(options), background) << what;
            } else if (r.field) {
                // Field values keep their place in the word and aren't shifted down: mask 240 is
                // tried with 0, 240 and 80. For mask 15 and the value 5, the word 0x5A5A5A5A
                // becomes 0x5A5A5A55.
                for (qint32 v : {qint32(0), r.mask, r.mask & 0x55}) {
                    o->setInteger(flag, v);
                    EXPECT_EQ(o->getInteger(options), (background & ~r.mask) | v) << what;
                    EXPECT_EQ(o->getInteger(flag), v) << what;
                }
                // Bits outside the field stay untouched even when the value carries some.
                o->setInteger(flag, -1);
                EXPECT_EQ(o->getInteger(options), background | r.mask) << what;
            } else {
                // The two words the flag may lead to. With mask 8, a word ending in 0x5A already
                // has the bit, and without it ends in 0x52; an inverted flag swaps which of the
                // two means true.
                const qint32 withBit = background | r.mask, withoutBit = background & ~r.mask;
                o->setBoolean(flag, true);
                EXPECT_EQ(o->getInteger(options), r.inverted ? withoutBit : withBit) << what;
                EXPECT_TRUE(o->getBoolean(flag)) << what;
                o->setBoolean(flag, false);
                EXPECT_EQ(o->getInteger(options), r.inverted ? withBit : withoutBit) << what;
                EXPECT_FALSE(o->getBoolean(flag)) << what;
            }
        }
    }
}

} // namespace
