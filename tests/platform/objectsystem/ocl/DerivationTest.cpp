// OCL-derived members and what evaluations subscribe to: derived members recomputed after any
// change of what they read (and only then), views told of changes, the hook through which
// allInstances reaches the store, and the bounds of one evaluation.
#include "OclFixture.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/model/ModelLoader.h"

using namespace osys;
using namespace osys::test;

namespace {

// Writes the events it hears as "<kind> <object>.<member>", "extent <class>" or "variable".
class Log : public Subscriber {
public:
    explicit Log(ObjectSpace& space) : Subscriber(space) {}
    // Extent events are tested first, then variable events, because only the last branch
    // dereferences e.object. The label is computed on arrival, so a rename is logged under the new
    // name: renaming Steel to STEEL gives "changed STEEL.name".
    void receive(const Event& e) override {
        // Completed events are dropped, so the exact list comparisons in the tests cover only
        // changes and invalidations.
        if (e.kind == EventKind::Completed)
            return;
        // The kind shows up only in member lines; extent and variable lines read the same for
        // either kind.
        const char* kind = e.kind == EventKind::Invalidated ? "invalidated" : "changed";
        if (e.extent)
            lines << QStringLiteral("extent %1").arg(e.extent->name);
        else if (e.variable)
            lines << QStringLiteral("variable");
        else
            lines << QStringLiteral("%1 %2.%3")
                         .arg(QLatin1String(kind), label(e.object), e.object->memberInfo(e.member)->name);
    }
    // Returns the lines and leaves the log empty, so each expectation sees only what arrived since
    // the previous take().
    QStringList take() { return std::exchange(lines, {}); }
    QStringList lines;
};

// The tree base of the catalogue, its derived members written in OCL as the catalogue writes them.
class Tree : public ::testing::Test {
protected:
    // The evaluator is built on the space and the space on the model, which fixes the order of
    // construction here.
    void SetUp() override {
        model = ModelLoader::loadFiles({QStringLiteral(VD_OCL_TREE_MODEL)});
        space = std::make_unique<ObjectSpace>(model);
        ocl = std::make_unique<ocl::Evaluator>(*space);
    }
    // Reverse order of SetUp: the evaluator holds on to the space, so it has to go while the space
    // still exists.
    void TearDown() override {
        ocl.reset();
        space.reset();
    }

    // The index is looked up in the common base and then used on Group and Leaf objects alike, so
    // it relies on subclasses keeping the member numbers of AbsTreeNode.
    int no(const char* member) const { return model->findClass("AbsTreeNode")->memberIndex(member); }
    // Without partOf the link is set to null, which makes the object a root of its own tree.
    Object* make(const char* cls, const QString& name, Object* partOf = nullptr) {
        Object* o = space->create(cls);
        o->setString(no("name"), name);
        o->setLink(no("partOf"), partOf);
        return o;
    }
    QString text(Object* o, const char* member) { return o->getString(no(member)); }
    qint32 number(Object* o, const char* member) { return o->getInteger(no(member)); }
    // Gives one comparable text for both kinds of link. A single link yields its label, "nil" when
    // it is empty; a multi link yields the labels in list order joined by commas, and an empty
    // list yields "".
    QString list(Object* o, const char* member) {
        const MemberInfo* m = o->findMember(member);
        if (!m->isMulti())
            return label(o->link(m->index));
        QStringList names;
        for (Object* x : o->list(m->index))
            names << label(x);
        return names.join(QLatin1Char(','));
    }

    std::shared_ptr<const Model> model;
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<ocl::Evaluator> ocl;
};

// Reads each derived member once, then changes the tree and reads again. The second reading is
// what proves that a value computed earlier is not kept after its sources have changed.
TEST_F(Tree, PathsLevelsAndParentsFollowTheTree) {
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub", top);
    Object* leaf = make("Leaf", "leaf", sub);
    Object* other = make("Group", "other");

    EXPECT_EQ(text(top, "path"), "top");
    EXPECT_EQ(number(top, "level"), 0);
    EXPECT_EQ(text(leaf, "path"), "top\\sub\\leaf");
    EXPECT_EQ(number(leaf, "level"), 2);
    EXPECT_EQ(text(leaf, "pathDelimited"), "top\\sub\\ leaf");
    EXPECT_EQ(text(leaf, "partOfPath"), "top\\sub");
    EXPECT_EQ(text(top, "partOfPath"), "");
    // allParents runs from the nearest parent up to the root, while parents below runs from the
    // root down; the order is part of the expectation.
    EXPECT_EQ(list(leaf, "allParents"), "sub,top");
    EXPECT_EQ(list(leaf, "selfAndParents"), "leaf,sub,top");
    EXPECT_EQ(list(leaf, "parents"), "top,sub");
    EXPECT_EQ(list(leaf, "rootNode"), "top");
    // A root has no rootNode: the answer is nil, not the object itself.
    EXPECT_EQ(list(top, "rootNode"), "nil");
    // members reaches through sub to the leaf but leaves the group out; allMembers lists both.
    EXPECT_EQ(list(top, "members"), "leaf");
    EXPECT_EQ(list(top, "allMembers"), "sub,leaf");
    EXPECT_EQ(list(top, "nodes"), "sub");

    // Moving the leaf: everything derived from its place follows.
    leaf->setLink(no("partOf"), other);
    EXPECT_EQ(text(leaf, "path"), "other\\leaf");
    EXPECT_EQ(number(leaf, "level"), 1);
    EXPECT_EQ(list(leaf, "allParents"), "other");
    EXPECT_EQ(list(leaf, "rootNode"), "other");
    // top held the leaf only by way of sub, so the move empties members although no link of top
    // itself was touched.
    EXPECT_EQ(list(top, "members"), "");
    EXPECT_EQ(list(top, "allMembers"), "sub");
    EXPECT_EQ(list(other, "members"), "leaf");

    // Renaming and moving groups reaches the elements below them.
    other->setString(no("name"), "OTHER");
    EXPECT_EQ(text(leaf, "path"), "OTHER\\leaf");
    // Moves a whole group, so the leaf's values change through its parent: top is 0, sub 1, OTHER
    // 2, and the leaf becomes 3.
    other->setLink(no("partOf"), sub);
    EXPECT_EQ(text(leaf, "path"), "top\\sub\\OTHER\\leaf");
    EXPECT_EQ(number(leaf, "level"), 3);
    EXPECT_EQ(list(leaf, "allParents"), "OTHER,sub,top");
    EXPECT_EQ(list(top, "members"), "leaf");
    EXPECT_EQ(list(top, "allMembers"), "sub,OTHER,leaf");

    // Deleting a group deletes its subtree; what was derived from it goes.
    sub->deleteObject();
    // Only top is read from here on, since the deletion took sub, other and leaf with it.
    EXPECT_EQ(list(top, "allMembers"), "");
    EXPECT_EQ(list(top, "nodes"), "");
}

// A derived member goes stale when something it read changes, and only then.
TEST_F(Tree, StaleOnlyWhenWhatItReadChanges) {
    Object* top = make("Group", "top");
    Object* sub = make("Group", "sub", top);
    Object* leaf = make("Leaf", "leaf", sub);
    Object* other = make("Group", "other");
    Log log(*space);
    // Nothing has read these members yet, so subscribing alone must be enough for later
    // invalidations to be reported.
    log.subscribe(leaf, no("path"));
    log.subscribe(leaf, no("level"));
    log.subscribe(top, no("members"));

    // other is not among the leaf's parents at this point, so its name plays no part in any
    // subscribed member.
    other->setString(no("name"), "x");
    leaf->setString(no("name"), "leaf"); // the same value: no change
    EXPECT_EQ(log.take(), QStringList());

    top->setString(no("name"), "TOP"); // path reads it, level does not
    EXPECT_EQ(log.take(), QStringList({"invalidated leaf.path"}));
    EXPECT_EQ(text(leaf, "path"), "TOP\\sub\\leaf");
    // path is subscribed afresh once it has been invalidated and read again; level and members
    // were not reported and keep their first subscription.
    log.subscribe(leaf, no("path"));

    leaf->setLink(no("partOf"), other);
    QStringList heard = log.take();
    // The order in which invalidations arrive is not part of the expectation. Sorting goes by
    // character code, so "TOP" comes before "leaf".
    heard.sort();
    EXPECT_EQ(heard,
              QStringList({"invalidated TOP.members", "invalidated leaf.level", "invalidated leaf.path"}));
}

// Closes a loop of two groups, a under b under a, so the level of either needs itself.
TEST_F(Tree, CycleRaisesAndLeavesTheMembersUsable) {
    Object* a = make("Group", "a");
    Object* b = make("Group", "b", a);
    a->setLink(no("partOf"), b);
    try {
        // The value is thrown away; only the exception matters. FAIL() on the next line also
        // leaves the test if none comes.
        number(a, "level");
        FAIL() << "a cycle computed";
    } catch (const osys::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::CircularDerivation);
    }
    // Entering the loop from the other object and through another member must fail as well, rather
    // than return something half computed.
    EXPECT_THROW(text(b, "path"), osys::Error);
    // Opening the loop makes a a root again. The failed reads must not stick: b now computes level
    // 1 and its path.
    a->setLink(no("partOf"), nullptr);
    EXPECT_EQ(number(b, "level"), 1);
    EXPECT_EQ(text(b, "path"), "a\\b");
}

// Builds a chain g0 to g399, each group inside the one before it.
TEST_F(Tree, DeepTreeRaisesTheDepthError) {
    std::vector<Object*> chain{make("Group", "g0")};
    for (int i = 1; i < 400; ++i)
        chain.push_back(make("Group", QStringLiteral("g%1").arg(i), chain.back()));
    // No level has been read so far, so asking the lowest group first would nest one derivation
    // for each of the 400 groups.
    try {
        number(chain.back(), "level");
        FAIL() << "computed 400 nested derivations";
    } catch (const osys::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DerivationTooDeep);
    }
    // From the top down every level is one step deeper than one already known.
    for (Object* g : chain)
        number(g, "level");
    // g0 has level 0 and each group adds one, so g399 has 399. It also shows that the earlier
    // depth error did not stay with the member.
    EXPECT_EQ(number(chain.back(), "level"), 399);
}

TEST_F(Tree, APendingDerivationSaysItHasNoTextYet) {
    // This local model hides the fixture's member of the same name; the test needs its own space
    // and evaluator to go with it.
    const auto model = ModelLoader::loadJson(R"({"model": "Pending", "classes": [{"name": "Root"},
        {"name": "Thing", "base": "Root", "attributes": [
        {"name": "caption", "type": "String", "derived": {"kind": "ocl", "pending": true}}]}]})");
    ObjectSpace pendingSpace(model);
    // Declared after the space, so it is destroyed before it.
    ocl::Evaluator evaluator(pendingSpace);
    Object* t = pendingSpace.create("Thing");
    try {
        t->value(model->findClass("Thing")->memberIndex("caption"));
        ADD_FAILURE() << "a pending member gave a value";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NoDerivation);
        EXPECT_EQ(e.message(), "Thing.caption has no derivation text yet");
    }
    // Reaching the member through an expression must fail too, not just reading it directly.
    EXPECT_THROW(evaluator.evaluate("caption", t), Error);
}

// Each faulty member breaks in a different way: an unknown name, a wrong value type, a wrong
// element class in a list and a wrong class in a single link.
TEST_F(Tree, DerivationsThatDoNotBindNameTheMember) {
    const auto bad = ModelLoader::loadJson(R"({"model": "Bad", "classes": [{"name": "Root"},
        {"name": "Thing", "base": "Root", "attributes": [
        {"name": "name", "type": "String"},
        {"name": "typo", "type": "String", "derived": {"kind": "ocl", "expression": "nme"}},
        {"name": "count", "type": "Integer", "derived": {"kind": "ocl", "expression": "name + 'x'"}},
        {"name": "ratio", "type": "Double", "derived": {"kind": "ocl", "expression": "name.length"}}]},
        {"name": "Other", "base": "Root"}],
      "associations": [
        {"name": "Others", "derived": true, "ends": [
          {"role": "others", "on": "Thing", "multiplicity": "*",
           "derived": {"kind": "ocl", "expression": "Other.allInstances"}},
          {"role": "thing", "on": "Thing", "navigable": false}]},
        {"name": "FirstOther", "derived": true, "ends": [
          {"role": "firstOther", "on": "Thing", "multiplicity": "0..1",
           "derived": {"kind": "ocl", "expression": "Other.allInstances->first"}},
          {"role": "thing", "on": "Thing", "navigable": false}]}]})");
    // Creating the space and the evaluator stands outside any try block: the faulty expressions
    // are expected to raise only when their member is read.
    ObjectSpace s(bad);
    ocl::Evaluator e(s);
    Object* t = s.create("Thing");
    // Index 0 is name, because Root declares no attributes and name is the first one of Thing. Its
    // three characters give ratio its value at the end.
    t->setString(0, "abc");
    const struct {
        const char* member;
        const char* message;
    } cases[] = {
        {"typo", "Thing.typo: unknown name 'nme'"},
        {"count", "Thing.count: the expression gives String, but Thing.count holds Integer"},
        // Objects of another class: refused even while there are none to hold.
        {"others", "Thing.others: the expression gives Set(Other), but Thing.others holds Set(Thing)"},
        {"firstOther", "Thing.firstOther: the expression gives Other, but Thing.firstOther holds Thing"},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) { // the failure is remembered
            try {
                const MemberInfo* m = t->findMember(c.member);
                // A multi link is read through list() and everything else through value(), so both
                // ways of reading are shown to raise the error.
                if (m->isMulti())
                    t->list(m->index);
                else
                    t->value(m->index);
                ADD_FAILURE() << c.member;
            } catch (const ocl::BindError& err) {
                // Only BindError is caught here; an exception of another type would end the test
                // as a failure.
                EXPECT_EQ(err.message(), QString::fromUtf8(c.message));
            }
        }
    }
    // An Integer where a Double is held is converted.
    EXPECT_EQ(t->value(t->findMember("ratio")->index), Value::real(3));
}

using Derived = OclSpaceTest;

// Covers derived members of the shared test model, reading each again after its sources change.
TEST_F(Derived, MembersOfTheTestModel) {
    Object* top = make("Group", "top");
    Object* m = make("Material", "m", make("Group", "sub", top));
    const int tmpNew = no("Root.tmpNew");
    const int tmpOptions = no("Root.tmpOptions");
    EXPECT_FALSE(m->getBoolean(tmpNew));
    // 5 and 4 differ only in their lowest bit, and tmpNew is expected to be true for 5 alone.
    m->setInteger(tmpOptions, 5);
    EXPECT_TRUE(m->getBoolean(tmpNew));
    m->setInteger(tmpOptions, 4);
    EXPECT_FALSE(m->getBoolean(tmpNew));

    const int displayName = no("Named.displayName");
    m->setString(no("Named.code"), "c");
    EXPECT_EQ(m->getString(displayName), "m (c)");
    // A nil name counts as empty text in the sum, so the blank before the bracket stays and the
    // result is " (c)" instead of nil.
    m->setNull(no("Named.name"));
    EXPECT_EQ(m->getString(displayName), " (c)");

    EXPECT_EQ(m->getInteger(no("TreeElement.level")), 2);
    EXPECT_EQ(m->link(no("TreeElement.rootNode")), top);
    // Skipping sub lowers the level from 2 to 1 while the root stays top, so the two members are
    // checked independently of each other.
    m->setLink(no("TreeElement.partOf"), top);
    EXPECT_EQ(m->getInteger(no("TreeElement.level")), 1);
    EXPECT_EQ(m->link(no("TreeElement.rootNode")), top);
    m->setLink(no("TreeElement.partOf"), nullptr);
    EXPECT_EQ(m->link(no("TreeElement.rootNode")), nullptr);
}

// "Config.allInstances->first": the member follows the extent of the class.
TEST_F(Derived, FollowsTheExtentItRead) {
    Object* m = make("Material", "m");
    const int currentConfig = no("Root.currentConfig");
    // Read while no Config exists: even a nil result has to be tied to the extent, or the object
    // created next would go unnoticed.
    EXPECT_EQ(m->link(currentConfig), nullptr);
    Object* first = make("Config", "first");
    EXPECT_EQ(m->link(currentConfig), first);
    Object* second = make("Config", "second");
    EXPECT_EQ(m->link(currentConfig), first);
    // Removing the first element moves the answer on to the next one in the extent.
    first->deleteObject();
    EXPECT_EQ(m->link(currentConfig), second);
}

// A view evaluates an expression with a subscriber: it hears of changes to what was read.
TEST_F(Derived, ViewsHearOfWhatTheyRead) {
    Object* sub = make("Group", "sub");
    Object* steel = make("Material", "Steel", sub);
    Object* alu = make("Material", "alu", sub);
    const int density = no("Material.density");
    steel->setDouble(density, 7.8);
    Log log(*space);
    const QString text = "parts->filterOnType(Material)->select(density > 1).name";
    // alu has no density yet, and nil > 1 is false, so only Steel is selected and only Steel's
    // name is read.
    EXPECT_EQ(show(ocl->evaluate(text, sub, nullptr, &log)), "{'Steel'}");

    steel->setString(no("Named.code"), "S"); // not read
    alu->setString(no("Named.name"), "Alu"); // not read: alu was not selected
    EXPECT_EQ(log.take(), QStringList());
    // alu is not in the result, but select read its density to decide that, so the change is
    // reported.
    alu->setDouble(density, 2.7);
    EXPECT_EQ(log.take(), QStringList({"changed Alu.density"}));
    steel->setString(no("Named.name"), "STEEL");
    EXPECT_EQ(log.take(), QStringList({"changed STEEL.name"}));
    // A Sortament would not pass the type filter, yet the list itself was read, so the view is
    // told anyway. The event reports a changed source, not a changed result.
    make("Sortament", "pipe", sub);
    EXPECT_EQ(log.take(), QStringList({"changed sub.parts"}));

    // Extents and variables.
    log.unsubscribeAll();
    Variable limit(*space, "limit");
    limit.setValue(Value::real(5));
    ocl::Variables vars;
    // setLive ties the name to the variable object, not to its present value: the evaluation after
    // the next setValue sees 1 without vars being touched. The type is stated explicitly for
    // binding.
    vars.setLive(limit, ocl::Type::of(ocl::TypeKind::Double));
    // With the limit at 5, Steel at 7.8 passes and Alu at 2.7 does not; at 1 both do.
    EXPECT_EQ(show(ocl->evaluate("Material.allInstances->select(density > limit)", nullptr, &vars, &log)),
              "{STEEL}");
    limit.setValue(Value::real(1));
    EXPECT_EQ(log.take(), QStringList({"variable"}));
    // Evaluated without the log, so the extent event expected below stems from the subscription of
    // the first evaluation.
    EXPECT_EQ(show(ocl->evaluate("Material.allInstances->select(density > limit)", nullptr, &vars)),
              "{STEEL, Alu}");
    make("Material", "new");
    // Checks for presence only, since other events may accompany the creation.
    EXPECT_TRUE(log.take().contains("extent Material"));
}

// Objects have the text of their class's representation; asCommaList joins the texts of elements.
TEST_F(Derived, TextOfObjectsAndCommaLists) {
    Object* sub = make("Group", "sub");
    make("Material", "a", sub);
    make("Material", "b c", sub);
    make("Material", "d\"e", sub);
    // Three elements with empty texts still give two separators.
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(1)", sub)), "',,'"); // no text representation yet
    ocl->setTextRepresentation(cls("Named"), "name");
    // Set on Named and used by both Material and Group objects. The third argument is the number
    // that asCommaList takes; the call above leaves it out and sets number 1.
    ocl->setTextRepresentation(cls("Named"), "name.toUpper", 2);
    // A text with a blank or a quote is put in double quotes and its inner quotes are doubled: d"e
    // becomes "d""e", while a stays bare.
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(1)", sub)), "'a,\"b c\",\"d\"\"e\"'");
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(0)", sub)), "'a,\"b c\",\"d\"\"e\"'");
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(-3)", sub)), "'a,\"b c\",\"d\"\"e\"'");
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(2)", sub)), "'A,\"B C\",\"D\"\"E\"'");
    EXPECT_EQ(show(ocl->evaluate("parts->asCommaList(7)", sub)), "'a,\"b c\",\"d\"\"e\"'"); // falls back to 1
    EXPECT_EQ(show(ocl->evaluate("parts->select(name = 'a').asString", sub)), "{'a'}");
    EXPECT_EQ(ocl->text(Value::object(sub)), "sub");

    // A comma list follows the texts of its elements.
    Log log(*space);
    EXPECT_EQ(show(ocl->evaluate("parts->select(name = 'a')->asCommaList(1)", sub, nullptr, &log)), "'a'");
    // Element 0 is the material created first, "a". Its name is read by both the filter and the
    // text, yet one event is expected. With the name empty, the label falls back to the class,
    // hence "Material.name".
    sub->list(no("TreeNode.parts")).at(0)->setString(no("Named.name"), "");
    EXPECT_EQ(log.take(), QStringList({"changed Material.name"}));
}

// A store that knows three materials by identity and loads their names on demand.
class FakeStore : public PersistenceHandler {
public:
    // Has to be set before the first extent fetch, which dereferences it.
    ObjectSpace* space = nullptr;
    int extentFetches = 0;
    // The name is made from the id, so the object with id 2 is called m2. Values go in through
    // StoreAccess, and the object is marked loaded last.
    void fetchObject(Object* o) override {
        StoreAccess::loadValue(o, memberNo("Named.name"), Value::string(QStringLiteral("m%1").arg(o->id())));
        StoreAccess::setLoaded(o);
    }
    // The store knows no links, so each one is answered as empty, in the form its multiplicity
    // calls for.
    void fetchMember(Object* o, int member) override {
        if (o->memberInfo(member)->isMulti())
            StoreAccess::loadList(o, member, {});
        else
            StoreAccess::loadLink(o, member, nullptr);
    }
    // Materials are supplied for Material and for any class it derives from. Other classes get no
    // objects, but their extent is still marked as loaded. The shells carry an id and no values.
    void fetchExtent(const ClassInfo* cls) override {
        ++extentFetches;
        const ClassInfo* material = space->model().findClass("Material");
        if (material->isA(cls))
            for (int id = 1; id <= 3; ++id)
                StoreAccess::shell(*space, material, id);
        StoreAccess::setExtentLoaded(*space, cls);
    }
};

TEST_F(Derived, AllInstancesAsksTheStoreAllLoadedObjectsDoesNot) {
    FakeStore store;
    store.space = space.get();
    space->setPersistenceHandler(&store);
    // Created in memory, so it counts as loaded without the store being asked.
    make("Material", "new");
    EXPECT_EQ(eval("Material.allLoadedObjects.name", nullptr), "{'new'}");
    EXPECT_EQ(store.extentFetches, 0);
    // Three shells from the store plus the new object make 4.
    EXPECT_EQ(eval("Material.allInstances->size", nullptr), "4");
    EXPECT_EQ(store.extentFetches, 1);
    EXPECT_EQ(eval("Material.allLoadedObjects->size", nullptr), "1"); // the others are known by id only
    ocl::Variables vars;
    // Finding an object by id and passing it as a variable does not load it, as the state on the
    // next line shows.
    vars.setObject("x", space->findById(2), nullptr);
    EXPECT_EQ(eval("x.persistenceState", nullptr, &vars), "'bvpsInvalid'");
    // Sorting needs the names, which loads the three shells; that is why allLoadedObjects rises
    // from 1 to 4 afterwards.
    EXPECT_EQ(eval("Material.allInstances->orderby(name).name", nullptr), "{'m1', 'm2', 'm3', 'new'}");
    EXPECT_EQ(eval("Material.allLoadedObjects->size", nullptr), "4");
    EXPECT_EQ(eval("x.persistenceState", nullptr, &vars), "'bvpsCurrent'");
    EXPECT_EQ(eval("'2'.boldObjectByID.oclAsType(Named).name", nullptr), "'m2'");
    // The store is a local of this test while the space lives on until TearDown, so it is detached
    // before it goes out of scope.
    space->setPersistenceHandler(nullptr);
}

TEST_F(Derived, EvaluationStaysWithinItsLimits) {
    Object* g = make("Group", "g");
    for (int i = 0; i < 50; ++i)
        make("Material", QStringLiteral("m%1").arg(i), g);
    ocl::Limits limits;
    limits.maxSteps = 100;
    ocl->setLimits(limits);
    // Evaluating the condition for 50 parts exceeds 100 steps, whereas taking the size alone stays
    // below.
    EXPECT_EQ(eval("parts->select(name <> '')->size", g), "error: the evaluation takes more than 100 steps");
    EXPECT_EQ(eval("parts->size", g), "50");

    // Starting again from the defaults leaves one limit in force at a time, so each error can come
    // from that limit only.
    limits = ocl::Limits();
    limits.maxItems = 40;
    ocl->setLimits(limits);
    // The 50 materials exceed 40 before size is taken: the limit applies to intermediate
    // collections, not just to results.
    EXPECT_EQ(eval("Material.allInstances->size", nullptr), "error: a collection of more than 40 elements");
    EXPECT_EQ(eval("parts->union(parts)->size", g), "error: a collection of more than 40 elements");

    limits = ocl::Limits();
    limits.maxTextLength = 1000;
    ocl->setLimits(limits);
    // The limit is not reached by many short texts: ten of 6 characters and forty of 9 make 420
    // altogether.
    EXPECT_EQ(eval("parts->collect(name + name + name)->size", g), "50");
    // One name and 150 repetitions of ten characters each come to 1510, above the limit of 1000.
    const QString big = QStringLiteral("self.name") + QStringLiteral(" + self.name").repeated(150);
    EXPECT_EQ(eval(QStringLiteral("if true then %1 else '' endif").arg(big), make("Group", QString(10, 'x'))),
              "error: a text of more than 1000 characters");

    // Scans inside operations count too: a cross product of two extents ends at the limit at once,
    // whatever the operation that scans.
    for (int i = 0; i < 20'000; ++i)
        make("Card");
    limits = ocl::Limits();
    limits.maxSteps = 100'000;
    ocl->setLimits(limits);
    // Done in full, each of these would visit 20,000 times 20,000 pairs, 400 million, against a
    // limit of 100,000 steps.
    for (const char* cross :
         {"Card.allInstances->select(Card.allInstances->includes(self))->size",
          "Card.allInstances->select(Card.allInstances->indexOf(self) >= 0)->size",
          "Card.allInstances->collect(Card.allInstances->union(Card.allInstances))->size",
          "Card.allInstances->collect(Card.allInstances->intersection(Card.allInstances))->size",
          "Card.allInstances->collect(Card.allInstances->difference(Card.allInstances))->size",
          "Card.allInstances->collect(Card.allInstances->asSet)->size",
          "Card.allInstances->collect(Root.allInstances->filterOnType(Card))->size"}) {
        // Names the expression in the failure message, as all of them share one expectation.
        SCOPED_TRACE(cross);
        EXPECT_EQ(eval(cross, nullptr), "error: the evaluation takes more than 100000 steps");
    }

    // Nesting, derivations included.
    limits = ocl::Limits();
    limits.maxDepth = 30;
    ocl->setLimits(limits);
    Object* leaf = g;
    for (int i = 0; i < 20; ++i)
        leaf = make("Group", "x", leaf);
    // The leaf lies only 20 groups below g, yet 30 is exceeded: the nesting inside each
    // derivation's expression counts along with the derivations themselves.
    EXPECT_EQ(eval("level", leaf), "error: expressions nested too deeply");
    ocl->setLimits(ocl::Limits());
    // With the default limits back, the same member computes, so running into a limit is not
    // remembered the way a binding failure is.
    EXPECT_EQ(eval("level", leaf), "20");
}

} // namespace
