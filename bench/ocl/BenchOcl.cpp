// OCL over 100k objects in memory against hand-written C++ loops over the same objects in the same
// run: a select by a variable, an orderby, and reading a computed OCL-derived member against reading a
// stored one. Prints the ratios after the benchmarks.
#include "bench/RunTimes.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace osys;

namespace {

constexpr int kObjects = 100000;

// 100k materials as a fetch leaves them (stored, loaded, clean), and the evaluator over them.
struct Fixture {
    // The order of these members matters: they are initialised from top to bottom, and the
    // evaluator, the class and the member indexes all need the space. On destruction the evaluator
    // goes before the space it refers to.
    ObjectSpace space{test::testModel()};
    ocl::Evaluator ocl{space};
    const ClassInfo* material = space.model().findClass("Material");
    const int name = material->memberIndex("name");
    const int code = material->memberIndex("code");
    const int displayName = material->memberIndex("displayName");
    std::vector<Object*> objects;

    Fixture() {
        objects.reserve(kObjects);
        // 7919 shares no factor with 100,000, so the names use each number from 0 to 99,999 once:
        // i = 13 gives 102,947 % 100,000 = 2947. The largest product, about 792 million, still
        // fits an int.
        for (int i = 0; i < kObjects; ++i) {
            Object* o = space.create(material);
            // Names out of order, so that ordering has work to do.
            o->setString(name, QString("Материал %1").arg((i * 7919) % kObjects));
            o->setString(code, QString("M-%1").arg(i));
            // Comes after the members are set, so that the object ends up clean; the numbers
            // passed run from 1 and do not repeat.
            StoreAccess::markSaved(o, i + 1);
            objects.push_back(o);
        }
    }
};

// The benchmark functions receive only the state, so they reach the objects through this pointer.
// It is null until main sets it, which must happen before the benchmarks run.
Fixture* fixture = nullptr;
// M-50000, the code of exactly one object, halfway through the creation order.
const QString kKey = QStringLiteral("M-%1").arg(kObjects / 2);

void selectOcl(benchmark::State& state) {
    ocl::Variables vars;
    // The variable is set once, outside the timed loop; only the evaluation is measured.
    vars.set("key", Value::string(kKey));
    for (auto _ : state) {
        const ocl::Result r =
            fixture->ocl.evaluate("Material.allInstances->select(code = key)", nullptr, &vars);
        // One match is the only right answer, so a select that finds nothing or too much is
        // reported as an error instead of giving a time.
        if (r.items().size() != 1)
            state.SkipWithError("not found");
    }
}

void selectLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Object*> out;
        // Goes through the whole extent without stopping at the match, as a select has to, and
        // collects into a vector so that both sides produce a list.
        for (Object* o : fixture->space.extent(fixture->material))
            if (o->value(fixture->code).asString() == kKey)
                out.push_back(o);
        if (out.size() != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(out.data());
    }
}

void orderOcl(benchmark::State& state) {
    for (auto _ : state) {
        const ocl::Result r = fixture->ocl.evaluate("Material.allInstances->orderby(name)", nullptr);
        benchmark::DoNotOptimize(r.items().data());
    }
}

void orderLoop(benchmark::State& state) {
    for (auto _ : state) {
        const ObjectList& all = fixture->space.extent(fixture->material);
        // Sorts a copy of the pointers: the extent keeps its order, and every iteration starts
        // from the same unsorted list.
        std::vector<Object*> out(all.begin(), all.end());
        const int name = fixture->name;
        // The names are compared as text without regard to case, so Материал 10 comes before
        // Материал 9.
        std::stable_sort(out.begin(), out.end(), [name](const Object* a, const Object* b) {
            return QString::compare(a->value(name).asString(), b->value(name).asString(),
                                    Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(out.data());
    }
}

template <bool derived> void readMember(benchmark::State& state) {
    // One body serves both cases, so the two timings differ only in the member that is read.
    const int member = derived ? fixture->displayName : fixture->name;
    for (Object* o : fixture->objects)
        o->value(member); // derived: computed once before the timing
    for (auto _ : state) {
        // The lengths are summed and handed to DoNotOptimize so that the compiler cannot drop the
        // reads.
        qsizetype length = 0;
        for (Object* o : fixture->objects)
            length += o->value(member).asString().size();
        benchmark::DoNotOptimize(length);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built once, before the benchmarks run, so creating the 100,000 objects is in none of the
    // timings. All six cases share it.
    Fixture f;
    fixture = &f;
    // These names are the keys the ratios below look up, so a case renamed here must be renamed
    // there too.
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"select_ocl", selectOcl},   {"select_loop", selectLoop},        {"orderby_ocl", orderOcl},
        {"orderby_loop", orderLoop}, {"read_derived", readMember<true>}, {"read_stored", readMember<false>}};
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(5)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // The OCL or derived case goes first and its plain counterpart second, matching the order in
    // the printed labels.
    auto ratio = [&](const char* a, const char* b) { return collector.ratio(a, b); };
    std::printf("\n");
    std::printf("OCL allInstances->select(code = key) over %d objects / C++ loop = %.2f (goal <= 5)\n",
                kObjects, ratio("select_ocl", "select_loop"));
    std::printf("OCL allInstances->orderby(name) over %d objects / C++ stable_sort = %.2f (goal <= 3)\n",
                kObjects, ratio("orderby_ocl", "orderby_loop"));
    std::printf("reading a computed OCL-derived member / reading a stored member = %.2f (goal <= 2)\n",
                ratio("read_derived", "read_stored"));
    // f is destroyed when main returns, so the global pointer is cleared first and does not
    // dangle.
    fixture = nullptr;
    return 0;
}
