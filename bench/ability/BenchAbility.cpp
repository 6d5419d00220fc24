// Applicability of many materials against a long user list. The goal line: `abilited` of 20 000
// materials as a tree or grid reads it on every repaint and filter pass (the values current), against
// a bare QSet look-up of the same objects. Beside it, without a goal, the cost after every material's
// ability changed, so that each one is computed again with its subscriptions: against the bare
// look-up, and against reading each material's ability before the look-up (what any computation must
// touch). Prints the ratios after the benchmarks.
#include "Client/model/BusinessClasses.h"
#include "bench/RunTimes.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QCoreApplication>
#include <QSet>
#include <cstdio>

namespace {

constexpr int kMaterials = 20000;

struct Fixture {
    std::unique_ptr<testsupport::Catalogue> catalogue;
    std::vector<TMaterial*> materials;
    QSet<const osys::Object*> listed;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture out;
        out.catalogue = std::make_unique<testsupport::Catalogue>();
        std::vector<qint32> ids;
        for (int i = 0; i < kMaterials; ++i)
            out.materials.push_back(out.catalogue->named<TMaterial>(QStringLiteral("Материал %1").arg(i)));
        out.catalogue->save();
        for (TMaterial* m : out.materials)
            ids.push_back(m->id());
        out.catalogue->setAbilityView(QStringLiteral("ABILITED_MATERIAL"), ids);
        for (osys::Object* o : out.catalogue->userConfig()->GetAbilitedMaterial())
            out.listed.insert(o);
        return out;
    }();
    return f;
}

// Each run: every material's ability changes and changes back (untimed), so that its applicability
// is stale; then `count` of every material is summed.
template <class Count> void afterStale(benchmark::State& state, Count count) {
    const auto& list = fixture().materials;
    for (auto _ : state) {
        state.PauseTiming();
        for (TMaterial* m : list) {
            m->SetAbility(1);
            m->SetAbility(0);
        }
        state.ResumeTiming();
        int sum = 0;
        for (const TMaterial* m : list)
            sum += count(m);
        benchmark::DoNotOptimize(sum);
    }
}

// Every material's applicability is computed again.
void abilitedRecomputed(benchmark::State& state) {
    afterStale(state, [](const TMaterial* m) { return int(m->GetAbilited()); });
}

// The values are current: what every read after the first costs until a source changes.
void abilited(benchmark::State& state) {
    const auto& list = fixture().materials;
    for (auto _ : state) {
        int sum = 0;
        for (const TMaterial* m : list)
            sum += int(m->GetAbilited());
        benchmark::DoNotOptimize(sum);
    }
}

void bareSet(benchmark::State& state) {
    const auto& list = fixture().materials;
    const auto& listed = fixture().listed;
    for (auto _ : state) {
        int count = 0;
        for (const TMaterial* m : list)
            count += listed.contains(m);
        benchmark::DoNotOptimize(count);
    }
}

// The least the rule of a material asks besides the look-up: each material's own ability read from
// the object, then the set. Unlike the bare look-up, it touches the objects' memory, as every
// computation of `abilited` must; printed beside the goal line to show what is memory, not machinery.
void readingSet(benchmark::State& state) {
    const auto& listed = fixture().listed;
    afterStale(state, [&](const TMaterial* m) { return int(m->GetAbility() != 0 || listed.contains(m)); });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    auto seconds = RunInTurns({{"qset_lookup", bareSet},
                               {"qset_lookup_reading", readingSet},
                               {"abilited", abilited},
                               {"abilited_recomputed", abilitedRecomputed}},
                              5);
    const auto ratio = [&](const char* measured, const char* baseline) {
        return seconds[baseline] > 0 ? seconds[measured] / seconds[baseline] : 0.0;
    };
    std::printf("\nabilited of %d materials computed again / QSet look-up reading each ability = %.2f\n",
                kMaterials, ratio("abilited_recomputed", "qset_lookup_reading"));
    std::printf("abilited of %d materials computed again / QSet look-up = %.2f\n", kMaterials,
                ratio("abilited_recomputed", "qset_lookup"));
    std::printf("abilited of %d materials against a %d-entry list / QSet look-up = %.2f (goal <= 5)\n",
                kMaterials, kMaterials, ratio("abilited", "qset_lookup"));
    return 0;
}
