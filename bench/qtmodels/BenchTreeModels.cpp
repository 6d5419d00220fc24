// The object tree model against a QStandardItemModel filled from the same objects, with the same
// view work, in the same run (offscreen). Prints one ratio line per case.

#include "bench/RunTimes.h"
#include "platform/objectsystem/core/CodeClasses.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdio>

namespace {

using namespace osys;

// A space of the test model with its evaluator and system handle.
struct World {
    // Members are initialized in declaration order, not in the order written here: the space
    // first, then the evaluator on it, then the system handle on the evaluator. Reordering the
    // fields would break this.
    World()
        : space(test::testModel(), std::make_shared<CodeClasses>("TestModel", test::testModel()->checksum())),
          ocl(space), system(ocl) {}
    // Without a group the object stays at the top level; with one, the partOf link makes it a
    // child, which the tree reads back through the group's parts.
    Object* make(const char* cls, const QString& text, Object* group = nullptr) {
        Object* o = space.create(cls);
        o->setString(name, text);
        if (group)
            o->setLink(partOf, group);
        return o;
    }
    ObjectSpace space;
    ocl::Evaluator ocl;
    SystemHandle system;
    const int name = test::memberNo("Named.name");
    const int partOf = test::memberNo("TreeElement.partOf");
};

QList<NodeDescription> descriptions() {
    NodeDescription group;
    group.name = "Group";
    group.textExpression = "name";
    // The second string refers to the description named "Material" below, so the two must stay
    // equal. That description has no parts of its own, which ends the tree at two levels.
    group.parts = {{"parts", "Material", {}, {}}};
    NodeDescription material;
    material.name = "Material";
    material.textExpression = "name";
    return {group, material};
}

// The root expression selects the top rows and the description name says how they are shown. The
// model keeps working on the world's system handle, so the world must outlive it.
void declare(ObjectTreeModel& m, World& w, const char* rootExpression, const char* description) {
    m.setNodeDescriptions(descriptions());
    m.setRootParts({{rootExpression, description, {}, {}}});
    m.setRootHandle(&w.system);
}

void showUntilPainted(QTreeView& view) {
    view.resize(400, 600);
    view.show();
    // Paints synchronously, without waiting for the event loop. The view has to be shown first,
    // because repaint does nothing on a hidden widget.
    view.viewport()->repaint();
}

// Declared ahead because showInView calls it; the default parent belongs here and may not be
// repeated at the definition.
void fetchAll(QAbstractItemModel& m, const QModelIndex& parent = {});

// The view work of both sides: shown (everything expanded first when asked) until painted.
void showInView(QAbstractItemModel& model, bool expandAll) {
    QTreeView view;
    // Lets the view take one row's height for all instead of measuring each of up to 101,000 rows;
    // both sides get the same setting.
    view.setUniformRowHeights(true);
    view.setModel(&model);
    if (expandAll) {
        // expandAll does not fetch missing children itself, so they are loaded beforehand.
        fetchAll(model);
        view.expandAll();
    }
    showUntilPainted(view);
}

void fetchAll(QAbstractItemModel& m, const QModelIndex& parent) {
    // Fetching comes before rowCount, so the loop also descends into rows that were just added.
    // QStandardItemModel has nothing to fetch, and for it this is a plain walk.
    if (m.canFetchMore(parent))
        m.fetchMore(parent);
    for (int r = 0; r < m.rowCount(parent); ++r)
        fetchAll(m, m.index(r, 0, parent));
}

// Adds up the text lengths of column 0, depth first, and fetches nothing: rows not yet loaded are
// not counted. In the grouped world it visits 1,000 groups and 100,000 children.
qint64 readAll(const QAbstractItemModel& m, const QModelIndex& parent = {}) {
    qint64 chars = 0;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        chars += i.data().toString().size() + readAll(m, i);
    }
    return chars;
}

constexpr int kRoots = 100'000;
constexpr int kGroups = 1'000;
constexpr int kChildren = 100;

World& flat() {
    // Built on the first call and then reused; the world is never deleted, so no destructor runs
    // at exit.
    static World* w = [] {
        auto* w = new World;
        for (int i = 0; i < kRoots; ++i)
            w->make("Material", QStringLiteral("Материал %1").arg(i));
        return w;
    }();
    return *w;
}

World& grouped() {
    static World* w = [] {
        auto* w = new World;
        for (int g = 0; g < kGroups; ++g) {
            // The group must exist before its children, which link to it. Child 7 of group 5 is
            // named "Материал 5.7".
            Object* group = w->make("Group", QStringLiteral("Группа %1").arg(g));
            for (int c = 0; c < kChildren; ++c)
                w->make("Material", QStringLiteral("Материал %1.%2").arg(g).arg(c), group);
        }
        return w;
    }();
    return *w;
}

void flatObjects(benchmark::State& state) {
    World& w = flat();
    for (auto _ : state) {
        // A new model each time, so its construction and destruction are both timed. The view
        // lives inside showInView and is gone before the model.
        ObjectTreeModel model;
        declare(model, w, "Material.allInstances", "Material");
        showInView(model, false);
    }
}

void flatStandard(benchmark::State& state) {
    World& w = flat();
    for (auto _ : state) {
        QStandardItemModel model;
        for (Object* o : w.space.extent(w.space.model().findClass("Material")))
            model.appendRow(new QStandardItem(o->getString(w.name)));
        showInView(model, false);
    }
}

void groupsObjects(benchmark::State& state) {
    World& w = grouped();
    qint64 chars = 0;
    for (auto _ : state) {
        ObjectTreeModel model;
        declare(model, w, "Group.allInstances", "Group");
        // Passing true loads and expands every group, which readAll on the next line depends on.
        showInView(model, true);
        chars += readAll(model);
    }
    benchmark::DoNotOptimize(chars);
}

void groupsStandard(benchmark::State& state) {
    World& w = grouped();
    qint64 chars = 0;
    for (auto _ : state) {
        QStandardItemModel model;
        for (Object* g : w.space.extent(w.space.model().findClass("Group"))) {
            auto* item = new QStandardItem(g->getString(w.name));
            // Children are added while the item is still outside the model, so these insertions
            // send no model signals; the finished group then goes in as one row.
            for (Object* c : g->list(test::memberNo("TreeNode.parts")))
                item->appendRow(new QStandardItem(c->getString(w.name)));
            model.appendRow(item);
        }
        showInView(model, true);
        chars += readAll(model);
    }
    benchmark::DoNotOptimize(chars);
}

// A rename of a shown row until the view has repainted it.
void renameObjects(benchmark::State& state) {
    World& w = grouped();
    ObjectTreeModel model;
    declare(model, w, "Group.allInstances", "Group");
    QTreeView view;
    view.setModel(&model);
    showUntilPainted(view);
    // The first root row, which is in sight because the view starts at the top. The groups stay
    // collapsed in both rename cases.
    Object* first = model.objectAt(model.index(0, 0));
    int n = 0;
    for (auto _ : state) {
        first->setString(w.name, QStringLiteral("Группа %1").arg(++n));
        // Called before events are processed, so a repaint it leads to can be handled within the
        // same timed iteration.
        model.displayAll();
        QCoreApplication::processEvents();
    }
}

void renameStandard(benchmark::State& state) {
    World& w = grouped();
    QStandardItemModel model;
    // Copies only the group names. The objects come from the shared world, so the first one still
    // bears the last name renameObjects gave it, "Группа 200" after 200 iterations.
    for (Object* g : w.space.extent(w.space.model().findClass("Group")))
        model.appendRow(new QStandardItem(g->getString(w.name)));
    QTreeView view;
    view.setModel(&model);
    showUntilPainted(view);
    int n = 0;
    for (auto _ : state) {
        // Changes the item's text only; the object it was filled from is untouched.
        model.item(0)->setText(QStringLiteral("Группа %1").arg(++n));
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Both worlds are created here so that the 100,000 objects of each are not made inside the
    // first timed case that asks for them.
    flat();
    grouped();
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"flat_objects", flatObjects},     {"flat_standard", flatStandard},
        {"groups_objects", groupsObjects}, {"groups_standard", groupsStandard},
        {"rename_objects", renameObjects}, {"rename_standard", renameStandard}};
    for (const auto& [name, function] : cases) {
        auto* b = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
        // Chosen by name prefix: renames run 200 times and report in microseconds, replacing the
        // unit set above, while the cases that build a model run 10 times.
        if (QByteArray(name).startsWith("rename"))
            b->Iterations(200)->Unit(benchmark::kMicrosecond);
        else
            b->Iterations(10);
    }
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Joins the two halves of a comparison by name, so "flat" needs both flat_objects and
    // flat_standard among the cases.
    auto ratio = [&](const std::string& what) {
        return collector.ratio(what + "_objects", what + "_standard");
    };
    std::printf("\n");
    std::printf("build and show %d root objects / QStandardItemModel = %.2f (goal <= 2)\n", kRoots,
                ratio("flat"));
    std::printf(
        "build, expand, show and read %d groups x %d children / QStandardItemModel = %.2f (goal <= 2)\n",
        kGroups, kChildren, ratio("groups"));
    std::printf("rename of a shown object until repainted / QStandardItem::setText = %.2f (goal <= 3)\n",
                ratio("rename"));
    return 0;
}
