// The list model over 100k objects of the test model against a QStandardItemModel filled from the same
// objects by typed reads, with the same view work, offscreen. Prints the ratios after the benchmarks.
#include "bench/RunTimes.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace osys;

namespace {

constexpr int kObjects = 100000;
constexpr int kGroups = 100;

// 100k materials in 100 groups, in memory.
struct Data {
    // Each of these four is built from the one before it, so the declaration order follows the
    // dependencies. The three member numbers below have initializers, so they are ready before the
    // constructor body uses them.
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<ocl::Evaluator> ocl;
    std::unique_ptr<SystemHandle> system;
    std::unique_ptr<ListHandle> list;
    int name = test::memberNo("Named.name");
    int code = test::memberNo("Named.code");
    int partOf = test::memberNo("TreeElement.partOf");

    Data() {
        space = std::make_unique<ObjectSpace>(test::testModel());
        ocl = std::make_unique<ocl::Evaluator>(*space);
        system = std::make_unique<SystemHandle>(*ocl);
        std::vector<Object*> groups;
        for (int g = 0; g < kGroups; ++g) {
            Object* o = space->create("Group");
            o->setString(name, QString("Группа %1").arg(g));
            groups.push_back(o);
        }
        for (int i = 0; i < kObjects; ++i) {
            Object* o = space->create("Material");
            o->setString(name, QString("Материал %1").arg(i));
            o->setString(code, QString("M-%1").arg(i));
            // The remainder spreads the materials evenly: 0, 100, 200 and so on go to group 0, and
            // 100,000 objects over 100 groups gives 1,000 in each.
            o->setLink(partOf, groups[i % kGroups]);
        }
        list = std::make_unique<ListHandle>(system.get(), "Material.allInstances");
    }
    // Users go before what they use: the list handle holds the system handle's raw pointer, and
    // the space that everything stands on goes last.
    ~Data() {
        list.reset();
        system.reset();
        ocl.reset();
        space.reset();
    }
    const ObjectList& objects() { return list->list(); }
};

// Benchmark functions receive only the state, so they reach the shared objects through this
// pointer. It is set in main before the run and must not be followed outside that span.
Data* data = nullptr;

// Declares the same three texts that standardModel() copies; the third follows the partOf link to
// the group's name. The model borrows the list handle from data, so it must be gone before data
// is.
std::unique_ptr<ObjectListModel> objectModel() {
    auto m = std::make_unique<ObjectListModel>();
    m->addColumn("name");
    m->addColumn("code");
    m->addColumn("partOf.name");
    m->setListHandle(data->list.get());
    return m;
}

// Reads everything up front: 100,000 rows by 3 columns makes 300,000 heap items, which the model
// owns once setItem has taken them.
std::unique_ptr<QStandardItemModel> standardModel() {
    const ObjectList& objects = data->objects();
    auto m = std::make_unique<QStandardItemModel>(objects.count(), 3);
    int r = 0;
    for (Object* o : objects) {
        m->setItem(r, 0, new QStandardItem(o->getString(data->name)));
        m->setItem(r, 1, new QStandardItem(o->getString(data->code)));
        // An object without a group gets an empty third cell, since a null link must not be read
        // from. Every material made by Data has a group.
        Object* g = o->link(data->partOf);
        m->setItem(r, 2, new QStandardItem(g ? g->getString(data->name) : QString()));
        ++r;
    }
    return m;
}

void show(QTableView& view, QAbstractItemModel* model) {
    view.setModel(model);
    view.resize(800, 600);
    view.show();
    // Renders the widget at once into a pixmap that is thrown away, so the paint needs no turn of
    // the event loop.
    view.grab(); // the first paint
}

// (a) build the model and show it until the first paint.
void buildObjects(benchmark::State& state) {
    for (auto _ : state) {
        // The model is declared before the view, so the view is destroyed first and never points
        // at a dead model. Both destructions fall inside the timed iteration.
        auto m = objectModel();
        QTableView view;
        show(view, m.get());
    }
}
void buildStandard(benchmark::State& state) {
    for (auto _ : state) {
        auto m = standardModel();
        QTableView view;
        show(view, m.get());
    }
}

// (b) every cell's display text, the model built from the objects first.
template <class Make> void readAll(benchmark::State& state, Make make) {
    for (auto _ : state) {
        // Building is part of the timed work here, so the read ratio covers construction plus
        // 300,000 display texts.
        auto m = make();
        qsizetype chars = 0;
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                chars += m->data(m->index(r, c)).toString().size();
        // Keeps the sum observable; otherwise the compiler could drop work whose result nobody
        // uses.
        benchmark::DoNotOptimize(chars);
    }
}
void readObjects(benchmark::State& state) {
    readAll(state, objectModel);
}
void readStandard(benchmark::State& state) {
    readAll(state, standardModel);
}

// Waits until the view's viewport has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        // Passing the event on lets the viewport really paint; returning true would swallow the
        // paint being waited for.
        return false;
    }
};

// (c) rename one shown object: until its row is repainted.
void renameObjects(benchmark::State& state) {
    auto m = objectModel();
    QTableView view;
    show(view, m.get());
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    // Row 3 is near the top of the 600-pixel view. A row scrolled out of sight might bring no
    // paint, and the wait below would then never end.
    Object* o = m->objectAt(3);
    int i = 0;
    for (auto _ : state) {
        // The counter makes each text differ from the last. A later round starts again at 1 while
        // the object still carries 200 from the previous one, so even its first rename is a
        // change.
        o->setString(data->name, QString("Новое имя %1").arg(++i));
        watch.painted = false;
        while (!watch.painted)
            QCoreApplication::processEvents(); // the display pass, then the paint
    }
    view.viewport()->removeEventFilter(&watch);
}
void renameStandard(benchmark::State& state) {
    auto m = standardModel();
    QTableView view;
    show(view, m.get());
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    int i = 0;
    for (auto _ : state) {
        m->item(3, 0)->setText(QString("Новое имя %1").arg(++i));
        // Cleared after the rename and before events are processed: setText only schedules the
        // repaint, so an earlier paint is forgotten and the new one is still to come.
        watch.painted = false;
        while (!watch.painted)
            QCoreApplication::processEvents();
    }
    view.viewport()->removeEventFilter(&watch);
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication constructor, which picks the platform plugin. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data d;
    data = &d;
    // The last value is the fixed iteration count: 3 for cases that build a whole model each time,
    // 200 for the short renames.
    const std::tuple<const char*, void (*)(benchmark::State&), int> cases[] = {
        {"build_standard", buildStandard, 3},     {"build_objects", buildObjects, 3},
        {"read_standard", readStandard, 3},       {"read_objects", readObjects, 3},
        {"rename_standard", renameStandard, 200}, {"rename_objects", renameObjects, 200},
    };
    // The cases take turns, round after round, and each keeps its fastest run: the machine's other
    // load only ever adds time, and comes and goes.
    constexpr int kRounds = 6;
    // Registration order is run order, so 6 rounds of 6 cases give 36 runs, with the two sides of
    // each comparison next to each other.
    for (int round = 0; round < kRounds; ++round)
        for (const auto& [name, function, iterations] : cases)
            benchmark::RegisterBenchmark(name, function)
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Works only while the case names above keep the _objects and _standard endings; "build" looks
    // up build_objects and build_standard.
    auto ratio = [&](const std::string& what) {
        return collector.ratio(what + "_objects", what + "_standard");
    };
    std::printf("\n");
    std::printf(
        "build %d rows and show until the first paint, list model / standard item model = %.2f (goal <= 2)\n",
        kObjects, ratio("build"));
    std::printf("read every display text of %d rows x 3 columns, list model / standard item model = %.2f "
                "(goal <= 2)\n",
                kObjects, ratio("read"));
    std::printf(
        "rename one shown object until its row is repainted, list model / setText = %.2f (goal <= 2)\n",
        ratio("rename"));
    // Cleared while d is still alive, as d is destroyed only when main returns.
    data = nullptr;
    return 0;
}
