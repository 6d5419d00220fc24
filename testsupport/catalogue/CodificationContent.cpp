/*
 * Builds a coding setup in an object space for tests: attributes with values, code tables,
 * templates, groups and coded objects, with one code already chosen. Small helpers each make and
 * wire one kind of object, and Build calls them in dependency order: attributes before their
 * tables, tables before template items, templates before the groups that use them. Code is also
 * usable alone, to enter a further object into a table. Saving is left to the caller.
 */
#include "testsupport/catalogue/CodificationContent.h"

#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/classification/CodificationCommon.h"
#include "testsupport/catalogue/CatalogueFixture.h"

namespace testsupport {

namespace {

// The cast is unchecked and relies on create returning the class that T::ClassName names.
template <class T> T* Make(osys::ObjectSpace& space) {
    return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
}

TCodificationAttributeItem* Value(osys::ObjectSpace& space, TCodificationAttribute* attribute,
                                  const char* text) {
    auto* item = Make<TCodificationAttributeItem>(space);
    item->SetAttribute(attribute);
    item->SetItemValue(QString::fromUtf8(text));
    return item;
}

TCodificationTable* Table(osys::ObjectSpace& space, TCodificationAttribute* attribute, const char* name,
                          int size) {
    auto* table = Make<TCodificationTable>(space);
    table->SetName(QString::fromUtf8(name));
    table->SetAttribute(attribute);
    table->SetCodeSize(size);
    return table;
}

// The number is the item's place in the template, counted from 0 by Build. The table may be null,
// as for the last item of the rolled template.
TCodificationTemplateItem* Item(osys::ObjectSpace& space, TCodificationTemplate* t, int num,
                                TCodificationTable* table) {
    auto* item = Make<TCodificationTemplateItem>(space);
    item->SetTemplate(t);
    item->SetNum(num);
    item->SetCodificationTable(table);
    return item;
}

TCodificationGroup* Group(osys::ObjectSpace& space, const char* name, const char* code,
                          TCodificationGroup* partOf) {
    auto* g = Make<TCodificationGroup>(space);
    g->SetName(QString::fromUtf8(name));
    g->SetCode(QString::fromUtf8(code));
    if (partOf)
        g->SetPartOf(partOf);
    return g;
}

TCodificationObject* Coded(osys::ObjectSpace& space, TNameAbleObject* native, TCodificationGroup* group) {
    auto* o = Make<TCodificationObject>(space);
    o->SetNativeObject(native);
    o->SetCodificationGroup(group);
    return o;
}

} // namespace

// Uses the object's entry in the table or makes one, adds the value to it and writes the text into
// the code object that this addition brings about. A second value for the same object therefore
// goes into the same entry.
TCodificationCode* CodificationContent::Code(osys::ObjectSpace& space, TCodificationTable* table,
                                             TPropHavingObject* object, TCodificationAttributeItem* value,
                                             const QString& text) {
    TSubObjectInTable* entry = nullptr;
    for (TSubObjectInTable* e : table->GetSubObjectInTable())
        if (e->GetSubObject() == object)
            entry = e;
    if (!entry) {
        table->GetSubObject().Add(object);
        // Adding the object creates the entry beside it; the new entry is expected at the end of
        // the list.
        entry = table->GetSubObjectInTable()[table->GetSubObjectInTable().Count() - 1];
    }
    entry->GetAttributeItem().Add(value);
    // The code is likewise not made here but appears with the added value, so the last one is the
    // one to fill. Reading it before the addition would give an earlier value's code or none.
    TCodificationCode* code = entry->GetCodificationCode()[entry->GetCodificationCode().Count() - 1];
    code->SetCode(text);
    return code;
}

// With unequalRoots the second root group gets the code "2" instead of "02", so that the root
// codes "01" and "2" differ in length.
CodificationContent CodificationContent::Build(osys::ObjectSpace& space, bool unequalRoots) {
    CodificationContent c;
    InitCodificationTopics(space);
    // The topics must be initialised before this loop. Each is stored under its own number, and
    // the test lets only 0 to 2 be used as an index.
    for (TCodificationTopic* topic : extentOf<TCodificationTopic>(space))
        if (topic->GetTopic() >= 0 && topic->GetTopic() < 3)
            c.topics[topic->GetTopic()] = topic;
    c.grade = Make<TCodificationAttribute>(space);
    c.grade->SetName(QStringLiteral("Марка"));
    c.grade->SetCodificationTopic(c.topics[0]);
    c.st3 = Value(space, c.grade, "Ст3");
    // A value with an empty text, given to no object here.
    c.unused = Value(space, c.grade, "");
    c.grade20 = Value(space, c.grade, "20");
    c.shape = Make<TCodificationAttribute>(space);
    c.shape->SetName(QStringLiteral("Форма"));
    c.shape->SetCodificationTopic(c.topics[1]);
    c.angle = Value(space, c.shape, "Уголок");
    c.gradeTable = Table(space, c.grade, "Марки стали", 2);
    c.profileTable = Table(space, c.shape, "Профили", 3);

    c.sortament = Catalogue::sortament(space, QStringLiteral("Уголок 63"), 2);
    // This table comes with the sortament and is only looked up, unlike the two tables made above.
    c.typoSizeTable = c.sortament->GetBaseCodificationTable();
    c.steel = Make<TMaterial>(space);
    c.steel->SetName(QStringLiteral("Сталь 20"));
    c.instance = Catalogue::instance(space, Catalogue::pair(c.sortament, c.steel), nullptr,
                                     QStringLiteral("Уголок 63 Сталь 20"));

    c.rolled = Make<TCodificationTemplate>(space);
    c.rolled->SetName(QStringLiteral("Прокат"));
    c.gradeItem = Item(space, c.rolled, 0, c.gradeTable);
    c.profileItem = Item(space, c.rolled, 1, c.profileTable);
    // The third place names no table of its own, while the two before it are bound to the grade
    // and profile tables.
    c.typoSizeItem = Item(space, c.rolled, 2, nullptr);
    c.gradeOnly = Make<TCodificationTemplate>(space);
    c.gradeOnly->SetName(QStringLiteral("Марочный"));
    c.gradeOnlyItem = Item(space, c.gradeOnly, 0, c.gradeTable);

    c.metals = Group(space, "Металлы", "01", nullptr);
    // Only this root group gets a template directly; the sheets and thin groups lie below it.
    c.metals->SetTemplate(c.rolled);
    c.sheets = Group(space, "Листы", "07", c.metals);
    c.thin = Group(space, "Тонкие", "1", c.sheets);
    c.plastics = Group(space, "Пластики", unequalRoots ? "2" : "02", nullptr);

    // The steel must have its code in the grade table before that code can be chosen. The item
    // passed belongs to the rolled template, which is set on the root above the steel's group.
    c.code12 = Code(space, c.gradeTable, c.steel, c.grade20, QStringLiteral("12"));
    c.steelCoded = Coded(space, c.steel, c.sheets);
    ChooseObjectCode(c.steelCoded, c.gradeItem, c.code12);
    // The instance is placed in the deepest group, and no code is chosen for it, which leaves one
    // coded object with a choice and one without.
    c.instanceCoded = Coded(space, c.instance, c.thin);
    return c;
}

} // namespace testsupport
