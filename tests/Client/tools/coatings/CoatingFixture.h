/*
 * Builds one connected set of catalogue objects in a given space and hands back raw pointers to
 * them, so a test can compare results by identity. Build goes from the properties to the kinds
 * with their fields, then to the materials, and last to the assignments that join them. Row then
 * makes a transient row over any element, kind and item of that set. The pointers own nothing, so
 * the space must outlive the struct and its copies.
 */
#pragma once
// A small coating catalogue on a session's space: the built-in operating-conditions property, a kind
// whose designation pattern has a numeric field with a unit, one without, an enumeration field, a text
// field and a second field of the numeric property; a kind without a pattern; an assignment on a group
// and on one of its materials, and a material without any.
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/values/PropDefCommon.h"
#include "testsupport/catalogue/CatalogueFixture.h"

struct CoatingContent {
    using C = testsupport::Catalogue;

    TPropDef* conditions = nullptr; // the built-in enumeration of eight items
    // ue1 carries the group's assignment and ue2 the material's own; ue3 has none.
    TPropDefEnumItem *ue1 = nullptr, *ue2 = nullptr, *ue3 = nullptr;
    TPropDef *thickness = nullptr, *hardness = nullptr, *colour = nullptr, *note = nullptr;
    TPropDefEnumItem *black = nullptr, *white = nullptr;
    TMeasurementUnit* micron = nullptr;
    TFieldDef *thicknessField = nullptr, *hardnessField = nullptr, *colourField = nullptr,
              *noteField = nullptr;
    TCoatingGroup* group = nullptr;
    TCoating *zinc = nullptr, *bare = nullptr; // bare: no designation pattern
    TMaterialGroup* steels = nullptr;
    TMaterial *steel20 = nullptr, *copper = nullptr;
    // Plain pointers: when an edit deletes the assignment, as unchecking the row of ownZinc does,
    // the field isn't reset and must not be used again.
    TCoatingEx *groupZinc = nullptr, *ownZinc = nullptr; // steels and steel20 under ue1 / ue2

    // Call it once per space: a second call adds another set of kinds, materials and values, which
    // upsets tests that count objects by class.
    static CoatingContent Build(osys::ObjectSpace& space) {
        CoatingContent c;
        c.conditions = EnsureCoatingPropDefs(space, C::make<TPropDefDomain>(space));
        c.ue1 = c.conditions->GetItemsOrdered()[0];
        c.ue2 = c.conditions->GetItemsOrdered()[1];
        c.ue3 = c.conditions->GetItemsOrdered()[2];
        // Type 0 holds numbers, 1 an item of a list, 2 text.
        auto def = [&](const char* name, int type) {
            auto* d = C::make<TPropDef>(space);
            d->SetName(QString::fromUtf8(name));
            d->SetPropType(type);
            return d;
        };
        c.thickness = def("Толщина", 0);
        c.hardness = def("Твердость", 0);
        c.colour = def("Цвет", 1);
        c.note = def("Примечание", 2);
        auto item = [&](const char* value) {
            auto* i = C::make<TPropDefEnumItem>(space);
            // Reads c.colour at the time of the call, so the property has to be made before its
            // items.
            i->SetPropDef(c.colour);
            i->SetItemValue(QString::fromUtf8(value));
            return i;
        };
        c.black = item("черный");
        c.white = item("белый");
        C::make<TMeasurementManager>(space);
        c.micron = C::make<TMeasurementUnit>(space);
        c.micron->SetDesignation(QStringLiteral("мкм"));
        // Basic units times this factor give the shown number: 12 typed in a field with this unit
        // is stored as 12 / 1e6 = 12e-6.
        c.micron->SetFromBasicFactor(1e6);

        c.group = C::make<TCoatingGroup>(space);
        c.group->SetName(QStringLiteral("Металлические"));
        c.zinc = C::make<TCoating>(space);
        c.zinc->SetName(QStringLiteral("Цинковое"));
        c.zinc->SetPartOf(c.group);
        TDesignationPattern* p = c.zinc->GetDesignationPattern();
        // Drops whatever fields the new kind's pattern already has, so that columns come only from
        // the fields added below.
        C::clearFieldDefs(p);
        auto field = [&](TPropDef* d, TMeasurementUnit* unit) {
            TFieldDef* f = C::fieldDef(p, 1, {}, nullptr, 1, QStringLiteral(" "));
            f->SetPropDef(d);
            f->SetMeasurementUnit(unit);
            return f;
        };
        c.thicknessField = field(c.thickness, c.micron);
        c.hardnessField = field(c.hardness, nullptr);
        c.colourField = field(c.colour, nullptr);
        c.noteField = field(c.note, nullptr);
        // Repeats thickness without a unit: five fields must still give four columns, with the
        // caption and unit taken from the first.
        field(c.thickness, nullptr);
        c.bare = C::make<TCoating>(space);
        c.bare->SetName(QStringLiteral("Без шаблона"));
        c.bare->SetPartOf(c.group);
        // Removed explicitly, because a newly made kind has a pattern, as the use of the one of
        // zinc above shows.
        c.bare->SetDesignationPattern(nullptr);

        c.steels = C::make<TMaterialGroup>(space);
        c.steels->SetName(QStringLiteral("Стали"));
        c.steel20 = C::make<TMaterial>(space);
        c.steel20->SetName(QStringLiteral("Сталь 20"));
        c.steel20->SetPartOf(c.steels);
        c.copper = C::make<TMaterial>(space);
        c.copper->SetName(QStringLiteral("Медь"));
        auto assign = [&](TAbsTreeElement* left, TPropDefEnumItem* on) {
            auto* a = C::make<TCoatingEx>(space);
            a->SetLeftMember(left);
            a->SetRightMember(c.zinc);
            a->SetEnumItem(on);
            return a;
        };
        // For steel20 this gives three cases: inherited on ue1, own on ue2, nothing on ue3. Copper
        // belongs to no group, so it inherits nothing.
        c.groupZinc = assign(c.steels, c.ue1);
        c.ownZinc = assign(c.steel20, c.ue2);
        TPropValueRec r;
        r.FormatType = 1;
        // A single value has equal origin and bounds; with factor 1 the stored basic value is also
        // 5.
        r.Origin = r.Min = r.Max = 5;
        r.Factor = 1;
        c.groupZinc->EnsurePropValue(c.hardness, nullptr, r, true);
        // Starts from a blank record so the number's bounds and factor don't carry over into the
        // text value.
        r = TPropValueRec{};
        r.FormatType = 4;
        r.Text = QStringLiteral("по ГОСТ");
        c.groupZinc->EnsurePropValue(c.note, nullptr, r, true);
        return c;
    }

    // A transient row of the kind for the element and item.
    static TTmpCoatingEx* Row(osys::ObjectSpace& space, TAbsTreeElement* left, TCoating* kind,
                              TPropDefEnumItem* on) {
        auto* row = C::make<TTmpCoatingEx>(space);
        row->SetLeftMember(left);
        row->SetCoating(kind);
        row->SetEnumItem(on);
        return row;
    }
};
