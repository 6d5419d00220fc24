// Applicability of many materials against a long user list: `abilited` of 20 000 materials (computed
// again each run) against a bare QSet look-up of the same objects. Prints the ratio after the
// benchmarks.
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

// Every material's applicability goes stale (its ability changes and changes back), then all are read.
void abilited(benchmark::State& state) {
    const auto& list = fixture().materials;
    for (auto _ : state) {
        state.PauseTiming();
        for (TMaterial* m : list) {
            m->SetAbility(1);
            m->SetAbility(0);
        }
        state.ResumeTiming();
        int count = 0;
        for (const TMaterial* m : list)
            count += m->GetAbilited();
        benchmark::DoNotOptimize(count);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    auto seconds = RunInTurns({{"qset_lookup", bareSet}, {"abilited", abilited}}, 5);
    const double raw = seconds["qset_lookup"];
    std::printf("\nabilited of %d materials against a %d-entry list / QSet look-up = %.2f (goal <= 5)\n",
                kMaterials, kMaterials, raw > 0 ? seconds["abilited"] / raw : 0.0);
    return 0;
}
