/*
 * Checks a tree model of groups and materials: which list expressions it evaluates, which row
 * signals it sends and what its indexes answer afterwards. SetUp makes seven objects, build binds
 * a new model to the system handle, expandAll or at loads nodes, and dump turns the loaded rows
 * into text to compare. A typical test changes an object, runs model->displayAll() and compares
 * the text, the signals or the evaluation count. The model is let go of before the system handle
 * and the space it reads. A second fixture opens a space whose objects reuse freed memory, to
 * check that an address alone does not identify an object.
 */
#include "platform/objectsystem/core/StoreAccess.h"
#include "tests/platform/objectsystem/qtmodels/TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <optional>
#include <utility>

namespace osys::test {

namespace {

// Groups, subgroups and materials of the test model shown as a tree.
class TreeModelTest : public TreeSpaceTest {
protected:
    void SetUp() override {
        TreeSpaceTest::SetUp();
        // Names are chosen so that creation order differs from name order: g2 sorts before g1, so
        // root row 0 is g2 and row 1 is g1. Likewise m2 "Медь" comes before m1 "Сталь" under s1.
        g1 = make("Group", "Б-группа");
        g2 = make("Group", "А-группа");
        s1 = make("Group", "Подгруппа 1", g1);
        s2 = make("Group", "Подгруппа 2", g1);
        m1 = make("Material", "Сталь", s1);
        m2 = make("Material", "Медь", s1);
        m3 = make("Material", "Латунь", s2);
        // Objects the database holds, as a catalogue's are: their lists are read when asked for.
        qint32 id = 100;
        // The increment comes first, so the ids run from 101 for g1 to 107 for m3.
        for (Object* o : {g1, g2, s1, s2, m1, m2, m3})
            StoreAccess::markSaved(o, ++id);
    }
    // The model goes first because it is bound to the system handle, which the base TearDown
    // destroys.
    void TearDown() override {
        model.reset();
        TreeSpaceTest::TearDown();
    }

    static QList<NodeDescription> descriptions() { return treeDescriptions(); }

    // Replaces any earlier model, so nothing stays loaded from it and its evaluation count is that
    // of the new one. The handle is set last, when the descriptions, the expansion mode and the
    // root parts it is to be read with are in place.
    void build(NodeExpansion expansion = NodeExpansion::neDemand,
               const QString& rootExpression = kRootGroups) {
        model = std::make_unique<ObjectTreeModel>();
        model->setNodeDescriptions(descriptions());
        model->setNodeExpansion(expansion);
        model->setRootParts({{rootExpression, "Group", {}, {}}});
        model->setRootHandle(system.get());
    }

    // The loaded tree as text: "name[child, child]".
    QString dump(const QModelIndex& parent = {}) const {
        // Recurses through rows that are already loaded and never fetches. A collapsed node and an
        // empty one therefore look alike: both are a bare name without brackets.
        QStringList rows;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            QString t = i.data().toString();
            if (model->rowCount(i) > 0)
                t += '[' + dump(i) + ']';
            rows << t;
        }
        return rows.join(", ");
    }

    // Follows row numbers down from the root, fetching each level before indexing into it: at({1,
    // 0, 1}) passes Б-группа and Подгруппа 1 and ends at Сталь. Each row must exist, because an
    // invalid index also stands for the root and the next step would start again from the top.
    QModelIndex at(const QList<int>& rows) {
        QModelIndex i;
        for (int r : rows) {
            if (model->canFetchMore(i))
                model->fetchMore(i);
            i = model->index(r, 0, i);
        }
        return i;
    }

    // Goes depth first and fetches a node before counting its rows, since rowCount covers loaded
    // rows. It ends only on a tree of finite depth.
    void expandAll(const QModelIndex& parent = {}) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r)
            expandAll(model->index(r, 0, parent));
    }

    std::unique_ptr<ObjectTreeModel> model;
    // Plain pointers into the current space, made anew by every SetUp. After deleteObject and
    // releaseDeleted such a pointer must not be followed.
    Object *g1 = nullptr, *g2 = nullptr, *s1 = nullptr, *s2 = nullptr;
    Object *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
};

// Every signal the model sends, in order, as short texts.
struct ChangeLog {
    // The lambdas capture this and are connected without a receiver object, so the log must stay
    // in place, uncopied, for as long as the model may send signals.
    explicit ChangeLog(QAbstractItemModel* m) {
        // Only the first index of the range is logged, so a change of several rows gives one entry
        // named after the first.
        QObject::connect(
            m, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& a, const QModelIndex&) { log << "changed " + a.data().toString(); });
        // The root has no text, so an entry about root rows has two spaces in it, as in "removed
        // 1..1".
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex& p, int f, int l) {
            log << QStringLiteral("inserted %1 %2..%3").arg(p.data().toString()).arg(f).arg(l);
        });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex& p, int f, int l) {
            log << QStringLiteral("removed %1 %2..%3").arg(p.data().toString()).arg(f).arg(l);
        });
        // The target is the row in front of which the moved row goes, counted before the move: row
        // 1 moved to the top reads 1->0, while row 0 moved down one place would read 0->2. The
        // target parent is not logged.
        QObject::connect(m, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex& p, int f, int, const QModelIndex&, int to) {
                             log << QStringLiteral("moved %1 %2->%3").arg(p.data().toString()).arg(f).arg(to);
                         });
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { log << "reset"; });
    }
    QStringList log;
};

// A group has two parts, subgroups and materials, so each expansion adds two evaluations: 1 for
// the roots, 3 after Б-группа, 5 after Подгруппа 1. The calls of dump in between load nothing and
// leave the count alone.
TEST_F(TreeModelTest, ChildrenAreEvaluatedOnlyWhenANodeIsExpanded) {
    build();
    EXPECT_EQ(dump(), "А-группа, Б-группа");
    EXPECT_EQ(model->evaluationCount(), 1) << "only the root part";
    EXPECT_TRUE(model->hasChildren(model->index(0, 0))) << "unknown until expanded: offered";
    const QModelIndex b = model->index(1, 0);
    ASSERT_TRUE(model->canFetchMore(b));
    model->fetchMore(b);
    EXPECT_EQ(model->evaluationCount(), 3) << "the two parts of one group";
    EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1, Подгруппа 2]");
    model->fetchMore(model->index(0, 0, b));
    EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Медь, Сталь], Подгруппа 2]");
    EXPECT_EQ(model->evaluationCount(), 5);

    // A change below a collapsed node evaluates nothing there.
    m3->setString(name, "Бронза");
    // m3 hangs under Подгруппа 2, which was not expanded, so the pass has no list there to
    // evaluate again and the count stays at 5.
    model->displayAll();
    EXPECT_EQ(model->evaluationCount(), 5);
}

TEST_F(TreeModelTest, ExpansionModesLoadAsMuchAsTheyPromise) {
    struct Case {
        NodeExpansion expansion;
        int afterBuild;   // list parts evaluated once built
        bool offersEmpty; // an empty group (А-группа) still offers children before it is expanded
    };
    // Loading everything evaluates the root part and the two parts of each of the four groups, 1 +
    // 2 * 4 = 9; materials have no parts. In the visible mode the empty group is known to be empty
    // although the count stays at 1.
    const Case cases[] = {
        {NodeExpansion::neDemand, 1, true},
        {NodeExpansion::neVisible, 1, false},
        {NodeExpansion::neAll, 1 + 2 * 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.expansion));
        build(c.expansion);
        EXPECT_EQ(model->evaluationCount(), c.afterBuild);
        // Row 0 is А-группа, which has no parts; row 1 is Б-группа, which offers children in every
        // mode.
        EXPECT_EQ(model->hasChildren(model->index(0, 0)), c.offersEmpty);
        EXPECT_TRUE(model->hasChildren(model->index(1, 0)));
    }
    // The model left by the loop is the one of the last case, which loads everything, so the whole
    // tree is there without expandAll.
    EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Медь, Сталь], Подгруппа 2[Латунь]]");

    // A group not saved yet has its lists in memory: empty, it offers no children to expand.
    make("Group", "В-группа");
    // The new group was not passed to markSaved, unlike those of SetUp. It sorts after the other
    // two roots and so takes row 2.
    build();
    ASSERT_EQ(model->index(2, 0).data().toString(), "В-группа");
    EXPECT_FALSE(model->hasChildren(model->index(2, 0)));
}

// Each case makes one change in a fully loaded tree and compares the exact signals, the resulting
// tree and the number of lists read again. A reset would appear in the log and fail the
// comparison.
TEST_F(TreeModelTest, ChangesBecomeRowSignalsAtTheDisplayPassNeverAReset) {
    struct Case {
        const char* what;
        // The lambdas capture this rather than the objects, so m1 or g1 is looked up when the
        // change runs, after SetUp has made new ones for the case.
        std::function<void()> change;
        QStringList expected;
        QString tree;
    };
    // Вольфрам still sorts before Сталь, so that rename only changes the row. Алюминий sorts
    // before Медь, so its row moves from 1 to 0 first and is then reported as changed. Setting
    // Named.options to 1 makes hidden true, which takes the group out of its parent's select.
    const Case cases[] = {
        {"rename in place",
         [this] { m2->setString(name, "Вольфрам"); },
         {"changed Вольфрам"},
         "А-группа, Б-группа[Подгруппа 1[Вольфрам, Сталь], Подгруппа 2[Латунь]]"},
        {"rename that changes the order",
         [this] { m1->setString(name, "Алюминий"); },
         {"moved Подгруппа 1 1->0", "changed Алюминий"},
         "А-группа, Б-группа[Подгруппа 1[Алюминий, Медь], Подгруппа 2[Латунь]]"},
        {"another group",
         [this] { m1->setLink(partOf, s2); },
         {"inserted Подгруппа 2 1..1", "removed Подгруппа 1 1..1"},
         "А-группа, Б-группа[Подгруппа 1[Медь], Подгруппа 2[Латунь, Сталь]]"},
        {"a group leaves the roots' select",
         [this] { g1->setLink(partOf, g2); },
         {"inserted А-группа 0..0", "removed  1..1"},
         "А-группа[Б-группа]"},
        {"a group leaves its parent part's select",
         [this] { s1->setInteger(no("Named.options"), 1); },
         {"removed Б-группа 0..0"},
         "А-группа, Б-группа[Подгруппа 2[Латунь]]"},
        {"deletion",
         [this] { m3->deleteObject(); },
         {"removed Подгруппа 2 0..0"},
         "А-группа, Б-группа[Подгруппа 1[Медь, Сталь], Подгруппа 2]"},
        {"a new object",
         [this] { make("Material", "Олово", s1); },
         {"inserted Подгруппа 1 1..1"},
         "А-группа, Б-группа[Подгруппа 1[Медь, Олово, Сталь], Подгруппа 2[Латунь]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once and will run TearDown after the body, so each
        // round closes the open set of objects and leaves a new one open.
        TearDown(); // fresh objects for each case
        SetUp();
        build();
        expandAll();
        model->displayAll();
        dump(); // every row shown once
        // Connected after loading and a first display pass, so the log holds nothing but the
        // effects of the change.
        ChangeLog log(model.get());
        QSignalSpy before(model.get(), &ObjectTreeModel::beforeMakeUptoDate);
        QSignalSpy after(model.get(), &ObjectTreeModel::afterMakeUptoDate);
        const int evaluations = model->evaluationCount();
        c.change();
        // Changing an object sends no row signals by itself; they wait for the pass.
        EXPECT_TRUE(log.log.isEmpty()) << "before the display pass";
        model->displayAll();
        QStringList got = log.log;
        // The expected lists name the insertion first, so a removal that comes first is turned
        // round before the comparison.
        if (got.size() == 2 && got[0].startsWith("removed") && got[1].startsWith("inserted"))
            std::swap(got[0], got[1]); // two parents: either may come first
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(dump(), c.tree);
        // One pass sends one pair of these signals, even where rows change under two parents.
        EXPECT_EQ(before.count(), 1);
        EXPECT_EQ(after.count(), 1);
        // Moving a material touches two subgroups with two parts each, which gives the bound of 4.
        EXPECT_LE(model->evaluationCount() - evaluations, 4) << "only the parts of the touched groups";
    }
}

TEST_F(TreeModelTest, UntouchedRowsKeepTheirIndexesAcrossAMove) {
    build();
    expandAll();
    // Row 1 of the roots is Б-группа, its row 1 is Подгруппа 2, and row 0 there is Латунь. Сталь
    // sorts after it, so the arrival of m1 leaves Латунь at row 0.
    const QPersistentModelIndex latun = at({1, 1, 0});
    const QPersistentModelIndex sub1 = at({1, 0});
    ASSERT_EQ(latun.data().toString(), "Латунь");
    m1->setLink(partOf, s2);
    model->displayAll();
    EXPECT_EQ(latun.data().toString(), "Латунь") << "persistent index follows";
    EXPECT_EQ(sub1.data().toString(), "Подгруппа 1");
    // Подгруппа 1 had Медь and Сталь; with Сталь gone, one row is left.
    EXPECT_EQ(model->rowCount(sub1), 1);

    // A group hidden from its parent's list goes with everything below it.
    const QPersistentModelIndex below = at({1, 0, 0});
    // With Подгруппа 1 gone, Подгруппа 2 moves up to row 0, and the index of Латунь must stay
    // valid although its parent's row changed.
    s1->setInteger(no("Named.options"), 1);
    model->displayAll();
    EXPECT_FALSE(sub1.isValid());
    EXPECT_FALSE(below.isValid());
    EXPECT_EQ(latun.data().toString(), "Латунь");
    // m2 itself still exists; it is no longer found because its row went with the hidden group.
    EXPECT_EQ(model->indexOf(m2), QModelIndex()) << "nothing of the subtree is left";
}

TEST_F(TreeModelTest, AVariableChangeReevaluatesOnlyThePartsThatReadIt) {
    OclVariables vars(system.get());
    vars.setValue("pattern", Value::string("Медь"));
    model = std::make_unique<ObjectTreeModel>();
    auto d = descriptions();
    // Replaces the materials part and leaves the subgroups part at index 0 alone. With pattern
    // "Медь" Подгруппа 1 shows Сталь, with "Сталь" it shows Медь, and Латунь passes both times.
    d[0].parts[1].elementExpression = "parts->filterOnType(Material)->select(name <> pattern)->orderby(name)";
    model->setNodeDescriptions(d);
    model->setVariables(&vars);
    model->setRootParts({{kRootGroups, "Group", {}, {}}});
    model->setRootHandle(system.get());
    expandAll();
    ASSERT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Сталь], Подгруппа 2[Латунь]]");
    const int evaluations = model->evaluationCount();
    vars.setValue("pattern", Value::string("Сталь"));
    model->displayAll();
    EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Медь], Подгруппа 2[Латунь]]");
    // Only the material parts of the two subgroups read the variable (the other groups have no
    // materials to select from); the subgroup parts do not read it.
    EXPECT_EQ(model->evaluationCount() - evaluations, 2);
}

// A node's picture expression reads the model's variables as its parts do, and follows them.
TEST_F(TreeModelTest, PictureExpressionReadsTheVariables) {
    OclVariables vars(system.get());
    vars.setValue("marked", Value::string("Медь"));
    model = std::make_unique<ObjectTreeModel>();
    auto d = descriptions();
    d[1].iconExpression = "if name = marked then 2 else 0 endif";
    model->setNodeDescriptions(d);
    model->setVariables(&vars);
    model->setRootParts({{kRootGroups, "Group", {}, {}}});
    model->setRootHandle(system.get());
    // The materials must be loaded, because indexOf is asked for their rows below.
    expandAll();
    auto picture = [this](Object* o) {
        return model->indexOf(o).data(ObjectTreeModel::ImageIndexRole).toInt();
    };
    EXPECT_EQ(picture(m2), 2);
    EXPECT_EQ(picture(m1), 0);
    // An expression that failed would leave a trace line, so an empty list shows that the variable
    // was known when the pictures were read.
    EXPECT_TRUE(traces.isEmpty()) << traces.join('\n').toStdString();
    vars.setValue("marked", Value::string("Сталь"));
    // The names did not change, only the variable, yet the pictures of both materials have to
    // swap.
    model->displayAll();
    EXPECT_EQ(picture(m2), 0);
    EXPECT_EQ(picture(m1), 2);
}

TEST_F(TreeModelTest, DescriptionsNamedByTheControllerExpression) {
    model = std::make_unique<ObjectTreeModel>();
    auto d = descriptions();
    // The fixed description name is left empty, so the third field is evaluated to get it: the
    // element's type for children, a constant for the roots. One part can then list groups and
    // materials together, each shown by its own description.
    d[0].parts = {{"parts->orderby(name)", {}, "self.oclType", {}}};
    model->setNodeDescriptions(d);
    model->setRootParts({{kRootGroups, {}, "'Group'", {}}});
    model->setRootHandle(system.get());
    expandAll();
    EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Медь, Сталь], Подгруппа 2[Латунь]]");
    EXPECT_EQ(model->descriptionAt(at({1, 0, 0})), "Material");
}

TEST_F(TreeModelTest, ElementHandlerReplacesTheEvaluation) {
    model = std::make_unique<ObjectTreeModel>();
    ListPart own{"never evaluated", "Material", {}, {}};
    // The handler supplies the list instead of the expression and subscribes to what the list
    // depends on. The text in the expression's place is no list expression, so the empty traces at
    // the end show it was not tried.
    own.onGetElement = [this](Object*, Subscriber& s) {
        s.subscribe(m3, name);
        ObjectList list;
        list.add(m3);
        return ocl::Result::ofList(list);
    };
    model->setNodeDescriptions(descriptions());
    model->setRootParts({own});
    model->setRootHandle(system.get());
    EXPECT_EQ(dump(), "Латунь");
    m3->setString(name, "Бронза");
    model->displayAll();
    EXPECT_EQ(dump(), "Бронза");
    EXPECT_TRUE(traces.isEmpty());
}

// The tree built anew reads its lists while its old nodes are gone; a read may wait for the database
// server, the window painting meanwhile and asking the model for the rows it showed (a view's current row,
// the rows it draws). Those indexes name nothing until the build is done: no node freed with the old tree
// is read through them. After the build the tree is the new one.
TEST_F(TreeModelTest, IndexesOfTheOldTreeNameNothingWhileTheTreeIsBuiltAnew) {
    build();
    expandAll();
    const QPersistentModelIndex shown = at({1, 0});
    ASSERT_EQ(model->objectAt(shown), s1);
    struct Read {
        Object* object = nullptr;
        QString text;
        // These defaults are the opposite of what is expected, so a field that was not filled in
        // fails the checks.
        int rows = -1;
        bool parent = true;
    };
    // Stays empty if the handler does not run, which tells a read that never happened from one
    // that found nothing.
    std::optional<Read> meanwhile;
    ListPart reading{"never evaluated", "Group", {}, {}};
    // Runs inside the rebuild and asks the model about a row of the old tree, as a repaint would
    // while the list is being read.
    reading.onGetElement = [&](Object*, Subscriber&) {
        meanwhile = Read{model->objectAt(shown), model->data(shown).toString(), model->rowCount(shown),
                         model->parent(shown).isValid()};
        ObjectList list;
        list.add(g2);
        return ocl::Result::ofList(list);
    };
    // Setting the parts of a bound model builds the tree within this call, so the handler has run
    // by the time it returns.
    model->setRootParts({reading});
    ASSERT_TRUE(meanwhile.has_value()) << "the roots were not read";
    EXPECT_EQ(meanwhile->object, nullptr);
    EXPECT_EQ(meanwhile->text, QString());
    EXPECT_EQ(meanwhile->rows, 0);
    EXPECT_FALSE(meanwhile->parent);
    EXPECT_FALSE(shown.isValid());
    EXPECT_EQ(dump(), "А-группа");
}

TEST_F(TreeModelTest, ABadListExpressionShowsNoChildrenAndOneTraceLine) {
    // An expression cut short, an unknown operation and an unknown member: each has to end in an
    // empty list.
    const char* bad[] = {"parts->", "parts->noSuchOperation", "noSuchMember"};
    for (const char* expression : bad) {
        SCOPED_TRACE(expression);
        traces.clear();
        model = std::make_unique<ObjectTreeModel>();
        auto d = descriptions();
        d[0].parts = {{expression, "Group", {}, {}}};
        model->setNodeDescriptions(d);
        model->setRootParts({{kRootGroups, "Group", {}, {}}});
        model->setRootHandle(system.get());
        const QModelIndex b = model->index(1, 0);
        // Б-группа is the one group expanded, so the bad part is read for one node. Asking for the
        // rows and for hasChildren afterwards must not add further trace lines.
        model->fetchMore(b);
        EXPECT_EQ(model->rowCount(b), 0);
        EXPECT_FALSE(model->hasChildren(b));
        EXPECT_EQ(traces.size(), 1);
    }
}

TEST_F(TreeModelTest, ACyclicTreeEndsInTheDepthBoundWithoutACrash) {
    // With g2 below g1, g1 alone has no parent group. Each node's list is then g1 once more, so
    // the tree is a single chain whose length is its depth.
    g2->setLink(partOf, g1);
    // A description whose part leads back up: every group shows its parent group again, forever.
    model = std::make_unique<ObjectTreeModel>();
    auto d = descriptions();
    d[0].parts = {{"Group.allInstances->select(partOf=nil)", "Group", {}, {}}};
    model->setNodeDescriptions(d);
    ocl::Limits limits = ocl->limits();
    // The limit is lowered before the handle is set, because in the mode that loads everything the
    // whole chain is built on binding.
    limits.maxDepth = 50;
    ocl->setLimits(limits);
    model->setNodeExpansion(NodeExpansion::neAll);
    model->setRootParts({{"Group.allInstances->select(partOf=nil)", "Group", {}, {}}});
    model->setRootHandle(system.get());
    int depth = 0;
    // Follows the first child from the root row, which counts as depth 1, so the last node stands
    // at depth 50.
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = model->index(0, 0, i))
        ++depth;
    EXPECT_EQ(depth, limits.maxDepth);
    EXPECT_EQ(traces.size(), 1);
}

TEST_F(TreeModelTest, RowsOfDeletedObjectsStayReadableUntilTheDisplayPass) {
    build();
    expandAll();
    const QPersistentModelIndex row = at({1, 1, 0});
    ASSERT_EQ(row.data().toString(), "Латунь");
    m3->deleteObject();
    // Frees the deleted object while its row still stands, so the row must answer from the text it
    // keeps.
    space->releaseDeleted();
    EXPECT_EQ(row.data().toString(), "Латунь") << "the last text, without reading the object";
    EXPECT_EQ(model->objectAt(row), nullptr);
    model->displayAll();
    EXPECT_FALSE(row.isValid());
}

// Objects that take, as the heap often gives it, the memory the first object freed: a new object may
// sit where a deleted one was.
class ReusedMemoryObject : public HookedObject {
public:
    using HookedObject::HookedObject;
    // Hands out the kept block once and then falls back to the heap. The size is not compared, so
    // all objects made through here must be of this one class.
    static void* operator new(size_t size) {
        return spare ? std::exchange(spare, nullptr) : ::operator new(size);
    }
    // Keeps the first block freed while none is held; further ones go back to the heap until the
    // kept one has been used.
    static void operator delete(void* memory) {
        if (spare)
            ::operator delete(memory);
        else
            spare = memory;
    }
    static inline void* spare = nullptr;
};

// The tree over a space of such objects: roots "А-группа" and "Б-группа", and an object the tree does
// not read, deleted once the tree was shown and the loop turned, then let go of by the space as after
// its save.
class TreeModelReusedMemoryTest : public TreeModelTest {
protected:
    // The base SetUp's objects go with the first space when openSpace replaces it, so g1 to m3
    // must not be used in these tests.
    void SetUp() override {
        TreeModelTest::SetUp();
        openSpace();
        groupB = make("Group", "Б-группа");
        make("Group", "А-группа");
        gone = make("Card");
        build();
        displayAll();
        ASSERT_EQ(dump(), "А-группа, Б-группа");
        gone->deleteObject();
        displayAll();
        // Here the object's memory is freed and kept as the spare block; the assertion below makes
        // sure of that before a test relies on it.
        space->releaseDeleted();
        ASSERT_NE(ReusedMemoryObject::spare, nullptr);
    }
    // The block is released last, since destroying the space may itself put one aside. Deleting a
    // null pointer does nothing.
    void TearDown() override {
        TreeModelTest::TearDown();
        ::operator delete(std::exchange(ReusedMemoryObject::spare, nullptr));
    }
    // The system handle refers to the evaluator and the evaluator to the space, so they are
    // destroyed in that order and made in the reverse one.
    void openSpace() {
        system.reset();
        ocl.reset();
        space.reset();
        auto code = std::make_shared<CodeClasses>("TestModel", testModel()->checksum());
        code->add<ReusedMemoryObject>("Root");
        space = std::make_unique<ObjectSpace>(testModel(), code);
        ocl = std::make_unique<ocl::Evaluator>(*space);
        system = std::make_unique<SystemHandle>(*ocl);
    }
    // The next object made takes the deleted one's memory.
    Object* makeWhereGone(const char* className, const QString& name, Object* group = nullptr) {
        // The addresses are compared without following the old pointer. This must be the first
        // object made since the block was set aside, or another one will have taken it.
        Object* made = make(className, name, group);
        EXPECT_EQ(static_cast<const void*>(made), static_cast<const void*>(gone));
        return made;
    }

    Object* groupB = nullptr;
    Object* gone = nullptr; // freed
};

// The catalogue read anew, as "Обновить" reads it: the model lets go of the space, the space closes,
// another opens and the model is bound to it.
TEST_F(TreeModelReusedMemoryTest, ANewSpacesObjectWhereADeletedOneWasIsShownAfterTheReload) {
    model->setRootHandle(nullptr);
    // The deleted object's block is still held as the spare, so the old space's other objects go
    // to the heap and the next object made gets the address of the deleted one.
    openSpace();
    makeWhereGone("Group", "Б-группа");
    make("Group", "А-группа");
    model->setRootHandle(system.get());
    EXPECT_EQ(dump(), "А-группа, Б-группа");
    model->displayAll();
    EXPECT_EQ(dump(), "А-группа, Б-группа");
}

TEST_F(TreeModelReusedMemoryTest, AnObjectMadeWhereADeletedOneWasIsShownWhenItsGroupOpens) {
    makeWhereGone("Material", "Сталь", groupB);
    // Runs while Б-группа is still collapsed, so the new material first appears when expandAll
    // opens its group.
    displayAll();
    expandAll();
    EXPECT_EQ(dump(), "А-группа, Б-группа[Сталь]");
}

TEST_F(TreeModelTest, BookmarksFindADeepObjectAgain) {
    build();
    expandAll();
    // The path holds one identity for each level, here g1, s1 and m1.
    const TreeBookMark mark = model->bookMark(at({1, 0, 1}), true);
    ASSERT_EQ(mark.path.size(), 3);
    build(); // nothing below the roots loaded
    // The new model has only its roots loaded, so locate has to load the levels on the way down.
    const QModelIndex found = model->locate(mark);
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(model->objectAt(found), m1);
    // Names g1, s2 and m2, but m2 belongs to s1, so the search must fail at the last step.
    TreeBookMark missing = mark;
    missing.path[1] = ObjectIdentity::of(s2);
    missing.path[2] = ObjectIdentity::of(m2);
    EXPECT_FALSE(model->locate(missing).isValid());
}

TEST_F(TreeModelTest, ARootHandleGoneBeforeTheModelLeavesTheTreeAsItWas) {
    auto chosen = std::make_unique<ReferenceHandle>(system.get(), "Group");
    chosen->setValue(g1);
    model = std::make_unique<ObjectTreeModel>();
    model->setNodeDescriptions(descriptions());
    model->setRootParts({{"parts->orderby(name)", "Group", {}, {}}});
    model->setRootHandle(chosen.get());
    expandAll();
    // From here the root list has no source. The new subgroup and the move of m1 are both left out
    // of the expected text, which is the tree as it stood before the handle went.
    chosen.reset();
    make("Group", "Подгруппа 3", g1);
    m1->setLink(partOf, s2);
    model->displayAll();
    EXPECT_EQ(dump(), "Подгруппа 1[Медь, Сталь], Подгруппа 2[Латунь]");
}

TEST_F(TreeModelTest, RootPartsFollowTheRootHandle) {
    ReferenceHandle chosen(system.get(), "Group");
    model = std::make_unique<ObjectTreeModel>();
    model->setNodeDescriptions(descriptions());
    model->setRootParts({{"parts->orderby(name)", "Group", {}, {}}});
    model->setRootHandle(&chosen);
    // The handle has no object yet, so its parts give no rows; setting a value fills the tree at
    // the next pass.
    EXPECT_EQ(dump(), "");
    chosen.setValue(g1);
    model->displayAll();
    EXPECT_EQ(dump(), "Подгруппа 1, Подгруппа 2");
}

TEST_F(TreeModelTest, ModelTesterOverFetchingInsertionRemovalMovesAndReparenting) {
    for (NodeExpansion expansion :
         {NodeExpansion::neDemand, NodeExpansion::neVisible, NodeExpansion::neAll}) {
        SCOPED_TRACE(int(expansion));
        build(expansion);
        // In this mode the tester aborts the program at the first signal or index that breaks the
        // rules for Qt models.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        expandAll();
        m1->setString(name, "Алюминий"); // a move
        model->displayAll();
        m1->setLink(partOf, s2);       // re-parenting
        make("Material", "Олово", s1); // insertion
        model->displayAll();
        m3->deleteObject(); // removal
        model->displayAll();
        // A group that enters another parent comes with its subtree loaded only where everything is
        // (the tester fetches every node while the insertion is still being announced).
        if (expansion == NodeExpansion::neAll) {
            g1->setLink(partOf, g2);
            model->displayAll();
            EXPECT_EQ(dump(), "А-группа[Б-группа[Подгруппа 1[Медь, Олово], Подгруппа 2[Алюминий]]]");
        } else {
            // m1, now Алюминий, has moved to Подгруппа 2, m3 is deleted and Олово has joined Медь.
            expandAll();
            EXPECT_EQ(dump(), "А-группа, Б-группа[Подгруппа 1[Медь, Олово], Подгруппа 2[Алюминий]]");
        }
        // The changes are permanent for the objects, so each mode starts with new ones; the last
        // SetUp is matched by the framework's own TearDown.
        model.reset();
        TearDown();
        SetUp();
    }
}

} // namespace

} // namespace osys::test
