/*
 * Builds one connected set of catalogue objects in a constructor and exposes them as plain
 * pointers for tests to report on or change. Small helpers make each object through the shared
 * catalogue and link it to its owner, and the constructor calls them in order of dependency: units
 * before definitions, definitions before values, links before whatever is attached to a link.
 * Numbers are passed in base units, while the length entity is shown in MM. Several link objects
 * are not made here but fetched by index after an Add, so the order of the Add calls matters.
 */
#pragma once

// The catalogue the report tests describe: a material in a group with a document, property values
// (own and inherited, with a context), a substitute and a component; a sortament with a shape, a
// processing, two size definitions and typo sizes; their pair under technical conditions with an
// instance whose designation has two storeys and an enumeration field; property definitions of
// each type.
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueUnits.h"

#include <memory>

namespace reporttest {

// The pointers refer to objects obtained through the catalogue member; the class itself frees none
// of them.
class ReportScene {
public:
    testsupport::Catalogue catalogue;
    // Initialised from the catalogue, so it must stay declared after it. The build has to define
    // VD_UNITS_DIR as a string literal, because it is joined to the file name at compile time.
    testsupport::CatalogueUnits units{catalogue, QStringLiteral(VD_UNITS_DIR "/units.xml")};
    TMaterialGroup* metals = nullptr;
    TMaterialGroup* steels = nullptr;
    TMaterial* material = nullptr;
    TMaterial* substitute = nullptr;
    TMaterial* component = nullptr;
    TSortament* sortament = nullptr;
    TSortament* bare = nullptr; // typo sizes without size definitions
    TSortamentMaterial* pair = nullptr;
    TGOST* standard = nullptr;
    TGOST_TU* tu = nullptr;
    TTypoSizeValue* size = nullptr;
    TSortamentEx* instance = nullptr;
    TPropDef* density = nullptr; // numeric with an entity
    TPropDef* coating = nullptr; // enumeration with items
    TPropDef* marks = nullptr;   // set with items
    TPropDef* remark = nullptr;  // text
    TPropDef* width = nullptr;   // size definitions of the sortament
    TPropDef* thick = nullptr;
    TPropValue* ownValue = nullptr;
    TContext* context = nullptr;

    ReportScene() {
        TMeasurementEntity* length = units.entity("LENGTH");
        // With this unit 0.05 is shown as 50 and 0.005 as 5, which agrees with the size named
        // 50x5.
        length->SetUserUnit(units.unit("MM"));

        metals = named<TMaterialGroup>("Металлы");
        steels = named<TMaterialGroup>("Стали");
        // The nesting puts metals two levels above the material, so the density value given to
        // metals below is inherited through steels.
        steels->SetPartOf(metals);
        material = named<TMaterial>("Сталь 20");
        material->SetPartOf(steels);
        material->SetCode(QStringLiteral("M-20"));
        material->SetAbility(1);
        standard = named<TGOST>("ГОСТ 1050");
        standard->SetTitle(QStringLiteral("Прокат качественный"));
        standard->SetUrl(QStringLiteral("http://docs.example/1050"));
        // A document is not attached directly: a proxy object points to it and the owner points to
        // the proxy. The sortament and the pair get theirs the same way, each with its own proxy
        // class.
        auto* matProxy = catalogue.make<TGOST_Mat>();
        matProxy->SetGost(standard);
        material->SetGost_Mat(matProxy);
        describe(material, "Carbon steel");

        density = def("Плотность", 0);
        density->SetMeasurementEntity(length);
        coating = def("Покрытие", 1);
        item(coating, "Ц", "Цинк", "Zinc coat");
        item(coating, "Х", "Хром", nullptr);
        marks = def("Марки", 4);
        item(marks, "A", "Первая", nullptr);
        remark = def("Примечание", 2);
        describe(coating, "How it is coated");
        context = catalogue.named<TContext>(QStringLiteral("Холодный"));
        // An inherited value from the group, an own value with a context.
        number(metals, density, 7.85);
        ownValue = number(material, density, 0.5);
        ownValue->SetContext(context);

        substitute = named<TMaterial>("Сталь 25");
        substitute->SetPartOf(steels);
        material->GetSubstitutes().Add(substitute);
        // The description belongs to the link that Add created, not to the substitute, so this has
        // to follow the Add.
        describe(material->GetSubstitutesSubstitution()[0], "When 20 is out");
        component = named<TMaterial>("Углерод");
        AddCompositeComponent(material, component);

        sortament = named<TSortament>("Уголок");
        auto* sortProxy = catalogue.make<TGOST_SORT>();
        sortProxy->SetGost(named<TGOST>("ГОСТ 8509"));
        sortament->SetGost_SORT(sortProxy);
        sortament->SetShape(named<TShape>("Равнополочный"));
        sortament->SetProcessing(named<TProcessing>("Горячекатаный"));
        width = def("Ширина", 0);
        width->SetMeasurementEntity(length);
        thick = def("Толщина", 0);
        thick->SetMeasurementEntity(length);
        sortament->GetPropDef().Add(width);
        sortament->GetPropDef().Add(thick);
        // The links follow the order of the two Add calls: index 0 is the width, index 1 the
        // thickness.
        sortament->GetSortamentPropDef()[0]->SetOptions(1);
        sortament->GetSortamentPropDef()[1]->SetOptions(2);
        // The sortament, width and thick must be set by now, because typo compares its owner with
        // the first and stores values for the other two.
        size = typo(sortament, "50x5", 0.05, 0.005);
        typo(sortament, "40x4", 0.04, 0.004);
        material->GetSortament().Add(sortament);
        // Adding the sortament to the material creates the pair; it is the material's only one,
        // hence index 0.
        pair = material->GetSortamentMaterial()[0];
        tu = catalogue.make<TGOST_TU>();
        tu->SetGost(named<TGOST>("ТУ 14-1"));
        tu->GetGost()->SetTitle(QStringLiteral("Уголки"));
        pair->SetGost_TU(tu);
        instance = catalogue.make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(size);
        instance->SetName(QStringLiteral("Уголок 50x5"));
        instance->SetCode(QStringLiteral("И-7"));
        // Status 1 is shown on the page as "Ограниченно разрешен".
        instance->SetOptions(1);
        auto* coat = catalogue.make<TPropValue>();
        coat->SetPropDef(coating);
        coat->SetPropHavingObject(instance);
        // Index 0 is the zinc item, the first one added to the coating.
        coat->SetEnumItem(coating->GetItems()[0]);
        // Two storeys: the material's name | the sortament's name / its document | "ТУ"; then the coating.
        TDesignationPattern* pattern = tu->GetDesignationPattern();
        // Drops whatever fields the pattern already has, so that the designation consists of the
        // ones added below.
        testsupport::Catalogue::clearFieldDefs(pattern);
        TFieldDef* name = catalogue.fieldDef(pattern, 0, QStringLiteral("1"));
        // The fields form a tree, and a parent has to exist before its children: name carries
        // line, line carries both storeys and the right text, and right carries the coating. Under
        // line, 2 places the upper storey, 3 the lower one and 1 the text to the right.
        TFieldDef* line = catalogue.fieldDef(pattern, 4, {}, name);
        catalogue.fieldDef(pattern, 0, QStringLiteral("6"), line, 2);
        catalogue.fieldDef(pattern, 0, QStringLiteral("4"), line, 3);
        TFieldDef* right = catalogue.fieldDef(pattern, 3, QStringLiteral("ТУ"), line, 1);
        TFieldDef* coatField = catalogue.fieldDef(pattern, 1, {}, right, 1, QStringLiteral(" "));
        coatField->SetPropDef(coating);

        bare = named<TSortament>("Полоса");
        // The two numbers go unused, since typo stores values for the main sortament only.
        typo(bare, "10", 0.01, 0.0);
    }

    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    // The types used here are 0 for numeric, 1 for enumeration, 2 for text and 4 for a set.
    TPropDef* def(const char* name, int type) {
        auto* d = named<TPropDef>(name);
        d->SetPropType(type);
        return d;
    }
    TPropDefEnumItem* item(TPropDef* d, const char* code, const char* value, const char* description) {
        auto* i = catalogue.make<TPropDefEnumItem>();
        i->SetPropDef(d);
        i->SetCode(QString::fromUtf8(code));
        i->SetItemValue(QString::fromUtf8(value));
        // A null description leaves the item with no description object at all.
        if (description)
            describe(i, description);
        return i;
    }
    void describe(TBusinessClassesRoot* owner, const char* text) {
        auto* d = catalogue.make<TDescription>();
        // The text goes into the RTF unescaped, so it must be plain ASCII without braces or
        // backslashes. The space after the ansi control word ends it and is not part of the text.
        d->SetStrings(QByteArray("{\\rtf1\\ansi ") + text + "}");
        d->SetOwner(owner);
    }
    TPropValue* number(TPropHavingObject* owner, TPropDef* d, double basic) {
        return testsupport::NumberValue(catalogue, owner, d, basic);
    }
    // A typo size with values of the sortament's size definitions (none for a sortament without them).
    TTypoSizeValue* typo(TSortament* owner, const char* value, double first, double second) {
        auto* t = catalogue.make<TTypoSizeValue>();
        t->SetSortament(owner);
        t->SetItemValue(QString::fromUtf8(value));
        // The key is set to the same text as the value.
        t->setString(TTypoSizeValue::M_itemKey, QString::fromUtf8(value));
        if (owner == sortament) {
            number(t, width, first);
            number(t, thick, second);
        }
        return t;
    }
};

} // namespace reporttest
