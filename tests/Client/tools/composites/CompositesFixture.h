#pragma once
// A small composite catalogue built on a session's space: a composite material with two components,
// one of them a composite itself (depth 2); shares by mass, by volume and without context, one unknown.
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QString>

struct CompositeContent {
    TMaterialGroup *composites = nullptr, *fibres = nullptr;
    // laminate = prepreg + resin; prepreg = fibre + resin; steel stands alone.
    TMaterial *laminate = nullptr, *prepreg = nullptr, *resin = nullptr, *fibre = nullptr, *marked = nullptr;
    TComposite *laminatePrepreg = nullptr, *laminateResin = nullptr, *prepregFibre = nullptr;
    TMeasurementUnit *percent = nullptr, *gram = nullptr;

    static CompositeContent Build(osys::ObjectSpace& space) {
        using C = testsupport::Catalogue;
        CompositeContent c;
        auto group = [&](const char* name) {
            auto* g = C::make<TMaterialGroup>(space);
            g->SetName(QString::fromUtf8(name));
            return g;
        };
        auto material = [&](const char* name, TMaterialGroup* parent) {
            auto* m = C::make<TMaterial>(space);
            m->SetName(QString::fromUtf8(name));
            m->SetPartOf(parent);
            return m;
        };
        c.composites = group("Композиты");
        c.fibres = group("Волокна и связующие");
        c.laminate = material("Стеклотекстолит", c.composites);
        c.prepreg = material("Препрег", c.composites);
        c.resin = material("Смола ЭД-20", c.fibres);
        c.fibre = material("Стекловолокно", c.fibres);
        c.marked = material("Ткань <b>&1", c.fibres);
        auto unit = [&](const char* designation) {
            auto* u = C::make<TMeasurementUnit>(space);
            u->SetDesignation(QString::fromUtf8(designation));
            return u;
        };
        c.percent = unit("%");
        c.gram = unit("г");
        auto link = [&](TMaterial* owner, TMaterial* member) { return Link(owner, member); };
        c.laminatePrepreg = link(c.laminate, c.prepreg);
        c.laminateResin = link(c.laminate, c.resin);
        c.prepregFibre = link(c.prepreg, c.fibre);
        // By mass 60 %, recipe a range 100 .. 120 g by volume; the resin by none, its recipe unknown.
        Share(c.laminatePrepreg->GetPartSostav(), 60, 60, c.percent, 0, false);
        Share(c.laminatePrepreg->GetPartRecept(), 100, 120, c.gram, 1, true);
        Share(c.laminateResin->GetPartSostav(), 40, 40, c.percent, 2, false);
        Share(c.prepregFibre->GetPartSostav(), 70, 70, c.percent, 0, false);
        return c;
    }
    // The link object made when the component is added.
    static TComposite* Link(TMaterial* owner, TMaterial* member) {
        AddCompositeComponent(owner, member);
        for (TComposite* l : owner->GetCompositeMembersComposite())
            if (l->GetCompositeMembers() == member)
                return l;
        return nullptr;
    }
    // ratio: 0 by mass, 1 by volume, 2 without context.
    static void Share(TCompositePart* part, double low, double high, TMeasurementUnit* unit, int ratio,
                      bool range) {
        part->SetIsUnknown(false);
        part->SetVMin(low);
        part->SetVMax(high);
        part->SetMeasurementUnit(unit);
        part->SetIsByMass(ratio == 0);
        part->SetIsByObjem(ratio == 1);
        part->SetIsByNone(ratio == 2);
        part->SetIsRange(range);
    }
};
