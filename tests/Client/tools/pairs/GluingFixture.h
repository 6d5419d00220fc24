/*
 * Fills a caller's object space with a fixed set of linked objects and hands back plain pointers
 * to them, so a test can name the exact object it expects. Build works from the bottom up: groups,
 * then the materials in them, then gluings that join those, and last the property definitions and
 * the values hung on one gluing. The struct owns nothing and its copies point at the same objects.
 */
#pragma once
// A small gluing catalogue built on a session's space: two levels of material groups with materials,
// glues, gluings between materials and between a group and a material, one denied, one whose glue is
// not applicable, and property values of each type on one gluing.
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/PropDefCommon.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QString>

struct GluingContent {
    TMaterialGroup *metals = nullptr, *steels = nullptr, *plastics = nullptr, *glues = nullptr;
    TMaterial *steel20 = nullptr, *steel45 = nullptr, *polyamide = nullptr;
    TMaterial *bf2 = nullptr, *glue88 = nullptr, *marked = nullptr;
    // steel20-polyamide with bf2 (own), metals-polyamide with glue88 (inherited below, glue not
    // applicable), steel20-polyamide with the marked glue (denied).
    TGluing *own = nullptr, *inherited = nullptr, *denied = nullptr;
    TPropDef *length = nullptr, *kind = nullptr, *flag = nullptr, *note = nullptr, *colour = nullptr;
    TPropDefEnumItem* epoxy = nullptr;
    TPropValue *lengthValue = nullptr, *kindValue = nullptr, *flagValue = nullptr, *noteValue = nullptr,
               *colourValue = nullptr;
    TContext* cold = nullptr;

    // Pointers in the result are not cleared when a test deletes an object, so don't use one after
    // its object is freed.
    static GluingContent Build(osys::ObjectSpace& space) {
        using C = testsupport::Catalogue;
        GluingContent c;
        auto group = [&](const char* name, TMaterialGroup* parent) {
            auto* g = C::make<TMaterialGroup>(space);
            g->SetName(QString::fromUtf8(name));
            g->SetPartOf(parent);
            return g;
        };
        auto material = [&](const char* name, TMaterialGroup* parent, int ability) {
            auto* m = C::make<TMaterial>(space);
            m->SetName(QString::fromUtf8(name));
            m->SetPartOf(parent);
            m->SetAbility(ability);
            return m;
        };
        c.metals = group("Металлы", nullptr);
        c.steels = group("Стали", c.metals);
        c.plastics = group("Пластики", nullptr);
        c.glues = group("Клеи", nullptr);
        c.steel20 = material("Сталь 20", c.steels, 1);
        // Has no gluing of its own, so it sees only the one made on the metals group.
        c.steel45 = material("Сталь 45", c.steels, 1);
        c.polyamide = material("Полиамид", c.plastics, 1);
        c.bf2 = material("Клей БФ-2", c.glues, 1);
        // Ability 0, unlike the other materials, makes the applicable-only filter drop this glue's
        // gluing.
        c.glue88 = material("Клей 88", c.glues, 0);
        // The markup characters reveal any view that renders a name as rich text instead of
        // showing it as typed.
        c.marked = material("Клей <b>&1", c.glues, 1);
        auto gluing = [&](TAbsTreeElement* left, TAbsTreeElement* right, TMaterial* glue, bool area) {
            auto* g = C::make<TGluing>(space);
            g->SetLeftMember(left);
            g->SetRightMember(right);
            g->SetMaterial(glue);
            g->SetAbilityArea(area);
            return g;
        };
        c.own = gluing(c.steel20, c.polyamide, c.bf2, true);
        // The left member is two levels above steel20 (metals, steels, steel20), so steel20 gets
        // this gluing only by inheritance.
        c.inherited = gluing(c.metals, c.polyamide, c.glue88, true);
        // The members are swapped compared with own, so listing it for steel20 and polyamide also
        // proves that a pair matches in either order.
        c.denied = gluing(c.polyamide, c.steel20, c.marked, false);
        auto def = [&](const char* name, int type) {
            auto* d = C::make<TPropDef>(space);
            d->SetName(QString::fromUtf8(name));
            d->SetPropType(type);
            return d;
        };
        c.length = def("Длина нахлеста", 0);
        c.kind = def("Тип клея", 1);
        c.flag = def("Водостойкость", 3);
        c.note = def("Примечание", 2);
        c.colour = def("Цвет шва", 5);
        c.epoxy = C::make<TPropDefEnumItem>(space);
        c.epoxy->SetPropDef(c.kind);
        c.epoxy->SetCode(QStringLiteral("EP"));
        c.epoxy->SetItemValue(QStringLiteral("Эпоксидный"));
        c.cold = C::make<TContext>(space);
        c.cold->SetName(QStringLiteral("Холодное отверждение"));
        TPropValueRec r;
        r.FormatType = 3; // a tolerance: 10 from 9 to 12
        r.Origin = 10;
        // High and Low are signed offsets from Origin, not limits: 10 + 2 = 12 and 10 - 1 = 9.
        r.High = 2;
        r.Low = -1;
        r.Factor = 1;
        // Calling this again with the same property and context changes this value, so lengthValue
        // stays valid.
        c.lengthValue = c.own->EnsurePropValue(c.length, c.cold, r, true);
        // Resetting the record keeps the tolerance numbers out of the next value.
        r = {};
        r.FormatType = 5;
        r.EnumItem = c.epoxy;
        c.kindValue = c.own->EnsurePropValue(c.kind, nullptr, r, true);
        r = {};
        r.FormatType = 6;
        r.Origin = 1;
        c.flagValue = c.own->EnsurePropValue(c.flag, nullptr, r, true);
        r = {};
        r.FormatType = 4;
        r.Text = QStringLiteral("шов <i>&amp;</i>");
        c.noteValue = c.own->EnsurePropValue(c.note, nullptr, r, true);
        r = {};
        r.FormatType = 8;
        r.Text = QStringLiteral("#FF8000");
        c.colourValue = c.own->EnsurePropValue(c.colour, nullptr, r, true);
        return c;
    }
};
