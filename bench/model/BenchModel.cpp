// The generated accessors against the object system's own access by member number: a String member
// of 100 000 materials read both ways in the same run. Prints the ratio after the benchmarks.
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "bench/RunTimes.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr int kMaterials = 100000;

struct Materials {
    std::unique_ptr<osys::ObjectSpace> space;
    std::vector<TMaterial*> typed;
    std::vector<osys::Object*> plain;
};

Materials& materials() {
    static Materials m = [] {
        Materials out;
        out.space =
            std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
        for (int i = 0; i < kMaterials; ++i) {
            auto* m = static_cast<TMaterial*>(out.space->create(TMaterial::ClassName));
            m->SetName(QStringLiteral("Материал %1").arg(i));
            out.typed.push_back(m);
            out.plain.push_back(m);
        }
        return out;
    }();
    return m;
}

void typedGetter(benchmark::State& state) {
    const auto& list = materials().typed;
    for (auto _ : state) {
        qsizetype total = 0;
        for (const TMaterial* m : list) {
            const QString& name = m->GetName();
            total += name.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void memberNumber(benchmark::State& state) {
    const auto& list = materials().plain;
    const int name = TMaterial::M_name;
    for (auto _ : state) {
        qsizetype total = 0;
        for (const osys::Object* o : list) {
            const QString& s = o->getString(name);
            total += s.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    materials();
    // The fastest of many runs of each, the two taking turns: the machine's other load only ever adds
    // time, and comes and goes.
    auto seconds = RunInTurns({{"getString", memberNumber}, {"typed_getter", typedGetter}}, 10);
    const double raw = seconds["getString"];
    std::printf("\nString member of %d TMaterial: typed getter / Object::getString = %.2f (goal <= 1.1)\n",
                kMaterials, raw > 0 ? seconds["typed_getter"] / raw : 0.0);
    return 0;
}
