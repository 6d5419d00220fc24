#pragma once
// The owners the pair search queries find, as one table for every engine: the gluing content with a
// group holding no member of any gluing, and two material pairs (of two materials and of two groups).
#include "Client/tools/pairs/PairSearch.h"
#include "tests/Client/tools/pairs/GluingFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace pairsearchtest {

struct PairContent {
    TMaterialGroup* ceramics = nullptr;
    TMaterial* porcelain = nullptr;
    TCouple *ownPair = nullptr, *groupPair = nullptr;

    static PairContent Build(osys::ObjectSpace& system, const GluingContent& c) {
        using C = testsupport::Catalogue;
        PairContent p;
        p.ceramics = C::make<TMaterialGroup>(system);
        p.ceramics->SetName(QStringLiteral("Керамика"));
        p.porcelain = C::make<TMaterial>(system);
        p.porcelain->SetName(QStringLiteral("Фарфор"));
        p.porcelain->SetPartOf(p.ceramics);
        auto couple = [&](TAbsTreeElement* left, TAbsTreeElement* right) {
            auto* x = C::make<TCouple>(system);
            x->SetLeftMember(left);
            x->SetRightMember(right);
            return x;
        };
        p.ownPair = couple(c.steel20, c.polyamide);
        p.groupPair = couple(c.plastics, c.steels);
        return p;
    }
};

inline std::set<QString> Names(const osys::ObjectList& list) {
    std::set<QString> out;
    for (osys::Object* o : list.items())
        if (auto* e = dynamic_cast<TAbsTreeElement*>(o))
            out.insert(e->GetName());
    return out;
}

// The saved catalogue read back by the queries: the owners at or below each start element.
inline void ExpectOwners(TObjectSpace& space, const GluingContent& c, const PairContent& p) {
    const TPairSearchSetup gluings = TPairSearchSetup::Gluings();
    const TPairSearchSetup couples = TPairSearchSetup::Couples();
    const struct {
        const char* name;
        const TPairSearchSetup* setup;
        osys::Object* start;
        std::set<QString> owners;
    } cases[] = {
        {"gluings of a material", &gluings, c.steel20, {"Сталь 20"}},
        {"gluings of a group", &gluings, c.metals, {"Металлы", "Сталь 20"}},
        {"gluings of a glue-only material", &gluings, c.bf2, {"Клей БФ-2"}},
        {"gluings of the glues' group", &gluings, c.glues, {"Клей БФ-2", "Клей 88", "Клей <b>&1"}},
        {"gluings of a material without any", &gluings, c.steel45, {}},
        {"gluings of a group without any", &gluings, p.ceramics, {}},
        {"pairs of a material", &couples, c.steel20, {"Сталь 20"}},
        {"pairs of a group", &couples, c.metals, {"Стали", "Сталь 20"}},
        {"pairs of a glue-only material", &couples, c.bf2, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Names(FindPairOwners(&space, row.start, row.setup->queries)), row.owners);
    }
}

} // namespace pairsearchtest
