// Sortaments, typo-sizes and instances over a small catalogue: what creation makes, the keys and
// orders of typo-sizes and instances, the written designations and the look-ups.
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Checks how the sizes and names of a sortament become keys, orders and written designations.
// Scene links a sortament, a material, technical conditions and one instance. The tests give the
// typo-size row or the instance values, rebuild a designation pattern field by field, then read
// back what the model derives from them. EnsureValidDesignation is the step that writes a derived
// text into the stored name or item value, so the tests compare stored and derived forms around
// it. Text goes through str before it is compared with plain literals.
std::string str(const QString& s) {
    return s.toStdString();
}

// The text that BuildDesignation gives in place of a designation that is too long. The
// 300-character patterns below lead to it.
const QString NotFormed = QStringLiteral("Обозначение не сформировано");

// A sortament "Лист" of "Сталь 20" under the technical conditions "ТУ 1"; one instance.
struct Scene {
    // Stays the first member: members are initialised in the order of declaration, and the
    // initialisers below already create their objects through the catalogue.
    Catalogue c;
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TSortamentMaterial* pair = nullptr;
    TGOST_TU* tu = c.make<TGOST_TU>();
    TSortamentEx* instance = c.make<TSortamentEx>();

    Scene() {
        tu->SetGost(c.named<TGOST>(QStringLiteral("ТУ 1")));
        // Adding the sortament to the material's list is what makes the pair object, so the pair
        // can be fetched by index 0 after this line and not before it.
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        instance->SetSortamentMaterial(pair);
        // A new sortament has no typo-size row, so the row comes from the helper and not from
        // index 0 of the sortament's own list.
        instance->SetTypoSizeValue(testsupport::FirstTypoSize(sortament));
    }
    TPropDef* numeric(const char* name) {
        auto* d = c.named<TPropDef>(QString::fromUtf8(name));
        d->SetPropType(0);
        return d;
    }
    // The sortament's pattern shows these definitions, one field each.
    void showSizes(std::initializer_list<TPropDef*> defs) {
        TDesignationPattern* p = sortament->GetDesignationPattern();
        // A new sortament's pattern already has one field; left in place, it would stand beside
        // the fields added here.
        Catalogue::clearFieldDefs(p);
        TFieldDef* last = nullptr;
        for (TPropDef* d : defs) {
            // Each field is given the one made before it, and the first gets null, so the fields
            // follow the order of the list.
            last = c.fieldDef(p, 1, {}, last);
            last->SetPropDef(d);
        }
    }
    // Gives the owner a value for one definition. The caller keeps the returned object to change
    // the number later, as the key test does with SetBu_Origin, or to delete it.
    TPropValue* number(TPropHavingObject* owner, TPropDef* def, double basic) {
        auto* v = c.make<TPropValue>();
        v->SetPropDef(def);
        v->SetPropHavingObject(owner);
        v->SetFormatType(1);
        v->SetBu_Origin(basic);
        return v;
    }
};

} // namespace

TEST(Sortaments, CreationMakesSizePatternAndTable) {
    Catalogue c;
    TCodificationTopic* sizes = nullptr;
    // The topic is already in a fresh catalogue and is recognised by its topic number, 2. The
    // assertion after the loop stops the test before a null topic could be handed to the
    // attribute.
    for (osys::Object* o : c.space().extent(c.model().findClass(QStringLiteral("CodificationTopic"))))
        if (static_cast<TCodificationTopic*>(o)->GetTopic() == 2)
            sizes = static_cast<TCodificationTopic*>(o);
    ASSERT_TRUE(sizes);
    // Has to exist before the sortament is made: creation builds the base codification table, and
    // that table is expected to refer to this attribute.
    auto* attribute = c.make<TCodificationAttribute>();
    attribute->SetCodificationTopic(sizes);

    auto* s = c.make<TSortament>();
    // Has to be read before FirstTypoSize is called, since after that call there is a row.
    EXPECT_EQ(s->GetTypoSizeValue().Count(), 0) << "no typo-size row until the user enters one";
    TTypoSizeValue* size = testsupport::FirstTypoSize(s);
    EXPECT_EQ(str(size->GetHidden()), "");
    EXPECT_EQ(size->GetOptions(), 0);
    EXPECT_EQ(str(size->GetHashP()), "0000000000000000");
    TDesignationPattern* p = s->GetDesignationPattern();
    ASSERT_TRUE(p);
    // An assertion and not an expectation, because the next lines index field 0.
    ASSERT_EQ(p->GetFieldDef().Count(), 1);
    EXPECT_EQ(p->GetFieldDef()[0]->GetFieldType(), 5);
    EXPECT_EQ(str(p->GetFieldDef()[0]->GetExpression()), "");
    EXPECT_TRUE(s->GetHiddenPresentAtDesignation());
    EXPECT_EQ(size->GetHiddenDesignationStatus(), 0);
    TCodificationTable* table = s->GetBaseCodificationTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetCodeSize(), TSortament::defaultCodeSize());
    // Pins the number as well as the function above, so a change of the default size fails here
    // even though both sides of the line above would move together.
    EXPECT_EQ(table->GetCodeSize(), 2);
    EXPECT_EQ(table->GetStatus(), 1);
    EXPECT_EQ(table->GetAttribute(), attribute);
    // Two question marks, as many characters as the code size of 2.
    EXPECT_EQ(str(s->GetNilCode()), "??");

    auto* instance = c.make<TSortamentEx>();
    EXPECT_EQ(instance->GetOptions(), 0);
    EXPECT_EQ(str(instance->GetHashA()), "0000000000000000");
    EXPECT_EQ(str(instance->GetHashP()), "0000000000000000");
    EXPECT_EQ(str(c.make<TSortamentMaterial>()->GetHashR()), "0000000000000000");
    EXPECT_EQ(str(c.make<TSortamentPropDef>()->GetHashA()), "0000000000000000");
}

TEST(Sortaments, ItemKeysOfNumericSortaments) {
    Scene s;
    TPropDef* width = s.numeric("Ширина");
    s.showSizes({width});
    TTypoSizeValue* size = testsupport::FirstTypoSize(s.sortament);
    size->SetItemValue(QStringLiteral("12,5"));
    // The number part is four digits holding 1000 plus the decimal exponent, then ten digits of
    // mantissa. 12.5 is 1.25 times 10 to the power 1: 1001 and 1250000000. 0.5 is 5 times 10 to
    // the power -1: 0999 and 5000000000. Text order thus follows numeric order for values from
    // zero up. Zero is fourteen zeros, and a negative number has a minus in front.
    const struct {
        double value;
        const char* key;
    } keys[] = {
        {12.5, "10011250000000"}, {0.5, "09995000000000"}, {0, "00000000000000"}, {-5, "-10005000000000"}};
    TPropValue* v = s.number(size, width, 0);
    for (const auto& k : keys) {
        v->SetBu_Origin(k.value);
        // The item value "12,5" ends each key whatever the number is: the number part comes from
        // the property value and the tail from the typo-size's own text.
        EXPECT_EQ(str(size->GetItemKey()), std::string(k.key) + "12,5") << k.value;
    }
    v->SetBu_Origin(12.5);
    EXPECT_EQ(str(size->GetItemKey()), "1001125000000012,5");
    // A size without a value counts as 0; the key keeps at most 80 characters.
    v->deleteObject();
    size->SetItemValue(QString(100, QLatin1Char('x')));
    // The 14 digits of the number part leave room for 66 of the 100 letters: 14 + 66 = 80.
    EXPECT_EQ(str(size->GetItemKey()), "00000000000000" + std::string(66, 'x'));

    // itemOrder of a numeric sortament is the stored key.
    size->SetItemKey(QStringLiteral("K"));
    EXPECT_EQ(str(size->GetItemOrder()), "K");
}

TEST(Sortaments, ItemKeysOfOtherSortaments) {
    Scene s;
    TTypoSizeValue* size = testsupport::FirstTypoSize(s.sortament);
    // Without numeric definitions in the pattern the key comes from the item value. "20" reads as
    // 2 times 10 to the power 1, which gives 1001, 2000000000 and then the text 20. A word is its
    // own key, and "1,2,3" gives an empty one.
    const struct {
        const char* itemValue;
        const char* order;
    } cases[] = {{"20", "1001200000000020"}, {"Лист", "Лист"}, {"1,2,3", ""}};
    for (const auto& k : cases) {
        size->SetItemValue(QString::fromUtf8(k.itemValue));
        EXPECT_EQ(str(size->GetItemKey()), k.order) << k.itemValue;
        EXPECT_EQ(str(size->GetItemOrder()), k.order) << k.itemValue;
    }
}

// Case is ignored in both directions: one row is stored in capitals and sought in small letters,
// the other the reverse. The last look-up, "ду2", begins both stored values and finds neither, so
// the whole text has to match.
TEST(Sortaments, TypoSizeByItemValueIgnoresCase) {
    Scene s;
    TTypoSizeValue* first = testsupport::FirstTypoSize(s.sortament);
    first->SetItemValue(QStringLiteral("ДУ20"));
    auto* second = s.c.make<TTypoSizeValue>();
    second->SetSortament(s.sortament);
    second->SetItemValue(QStringLiteral("ду25"));
    EXPECT_EQ(s.sortament->GetTypoSizeValueByItemValue(QStringLiteral("ду20")), first);
    EXPECT_EQ(s.sortament->GetTypoSizeValueByItemValue(QStringLiteral("ДУ25")), second);
    EXPECT_EQ(s.sortament->GetTypoSizeValueByItemValue(QStringLiteral("ду2")), nullptr);
}

TEST(Sortaments, EnumerationChoicesOfInstances) {
    Scene s;
    auto* def = s.c.named<TPropDef>(QStringLiteral("Точность"));
    auto* a = s.c.make<TPropDefEnumItem>();
    a->SetPropDef(def);
    a->SetItemValue(QStringLiteral("А"));
    auto* b = s.c.make<TPropDefEnumItem>();
    b->SetPropDef(def);
    b->SetItemValue(QStringLiteral("Б"));
    TPropValue* first = s.instance->AddEnumPropValue(a);
    // A second choice for the same definition reuses the value object of the first and replaces
    // its text, so an instance holds one value for this definition and the count stays 1.
    TPropValue* second = s.instance->AddEnumPropValue(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(s.instance->GetPropValue().Count(), 1);
    EXPECT_EQ(second->GetFormatType(), 5);
    EXPECT_EQ(str(second->GetTextValue()), "Б");
    EXPECT_EQ(s.instance->GetEnumPropValue(def), b);
    s.instance->DeleteEnumPropValue(def);
    EXPECT_EQ(s.instance->GetEnumPropValue(def), nullptr);
    EXPECT_EQ(s.instance->GetPropValue().Count(), 0);
}

TEST(Sortaments, InstanceNamesAndOrders) {
    Scene s;
    TDesignationPattern* p = s.tu->GetDesignationPattern();
    Catalogue::clearFieldDefs(p);
    TFieldDef* name = s.c.fieldDef(p, 0, QStringLiteral("6")); // the sortament's name
    // Follows the name field, with a space as the separator: "Лист", " " and "2" give "Лист 2".
    s.c.fieldDef(p, 3, QStringLiteral("2"), name, 1, QStringLiteral(" "));
    EXPECT_TRUE(s.instance->EnsureValidDesignation());
    EXPECT_EQ(str(s.instance->GetName()), "Лист 2");
    EXPECT_EQ(str(s.instance->GetDerivedName()), "Лист 2");
    // The derived name is built afresh on each call and shows the new sortament name at once. The
    // stored name keeps the old text until EnsureValidDesignation runs again.
    s.sortament->SetName(QStringLiteral("Лента"));
    EXPECT_EQ(str(s.instance->GetDerivedName()), "Лента 2");
    EXPECT_EQ(str(s.instance->GetName()), "Лист 2");

    s.instance->SetOptions(1);
    // The stored name in Windows-1251, then with the status in front.
    const QByteArray name1251 = QByteArray::fromHex("cbe8f1f2") + " 2";
    // The order is taken from the stored "Лист 2", although the derived name already says "Лента
    // 2".
    EXPECT_EQ(s.instance->GetDerivedOrder(), name1251);
    p->SetOrderingUseStatus(true);
    EXPECT_EQ(s.instance->GetDerivedOrder(), "1" + name1251);
    // The sorting form: each field 12 characters; an empty field sorts after every letter.
    p->SetOrderingUseStatus(false);
    p->SetOrderingCustom(true);
    Catalogue::clearFieldDefs(p);
    auto* grade = s.c.named<TPropDef>(QStringLiteral("Марка"));
    // The instance has no value for this definition, so the field is empty and its 12 characters
    // are all filled with 0xFF.
    s.c.fieldDef(p, 1, {})->SetPropDef(grade);
    EXPECT_EQ(s.instance->GetDerivedOrder(), QByteArray(12, char(0xFF)));

    // A pattern that gives no text keeps the name.
    const QString stored = s.instance->GetName();
    // With an empty name the comparison below would hold even if the name had been wiped.
    ASSERT_FALSE(stored.isEmpty());
    Catalogue::clearFieldDefs(p);
    s.c.fieldDef(p, 3, {});
    EXPECT_TRUE(s.instance->EnsureValidDesignation());
    EXPECT_EQ(s.instance->GetName(), stored);
    // A designation of 256 characters or more: the name is its first 255, for an instance without a
    // name too; the designation itself stays the mark of one too long to form.
    for (const QString& before : {stored, QString()}) {
        s.instance->SetName(before);
        Catalogue::clearFieldDefs(p);
        s.c.fieldDef(p, 3, QString(300, QLatin1Char('x')));
        EXPECT_TRUE(s.instance->EnsureValidDesignation());
        EXPECT_EQ(s.instance->GetName(), QString(255, QLatin1Char('x')));
        EXPECT_EQ(s.instance->GetDerivedName(), QString(255, QLatin1Char('x')));
        EXPECT_EQ(BuildDesignation(s.instance, DesignationMode), NotFormed);
    }
}

TEST(Sortaments, TypoSizeDesignationMakesMissingValues) {
    Scene s;
    TPropDef* defs[] = {s.numeric("A"), s.numeric("B"), s.numeric("C")};
    for (TPropDef* d : defs)
        s.sortament->GetPropDef().Add(d);
    s.showSizes({defs[0], defs[1], defs[2]});
    TTypoSizeValue* size = testsupport::FirstTypoSize(s.sortament);
    // Shows that the three values counted below are made by EnsureValidDesignation and were not
    // there before.
    ASSERT_EQ(size->GetPropValue().Count(), 0);
    EXPECT_TRUE(size->EnsureValidDesignation());
    EXPECT_EQ(size->GetPropValue().Count(), 3);
    for (TPropDef* d : defs)
        EXPECT_TRUE(size->HasPropValue(d, nullptr));
    EXPECT_EQ(size->GetItemValue(), BuildDesignation(size, DesignationMode));
    EXPECT_EQ(str(size->getString(TTypoSizeValue::M_itemKey)), str(size->GetItemKey()));

    // Once more: nothing new.
    EXPECT_TRUE(size->EnsureValidDesignation());
    EXPECT_EQ(size->GetPropValue().Count(), 3);

    TDesignationPattern* p = s.sortament->GetDesignationPattern();
    s.c.fieldDef(p, 3, QString(300, QLatin1Char('x')), p->GetFieldDef()[2]);
    // Unlike an instance, which keeps the first 255 characters as its name, a typo-size reports
    // failure and stores the mark as its item value.
    EXPECT_FALSE(size->EnsureValidDesignation());
    EXPECT_EQ(size->GetItemValue(), NotFormed);
}

TEST(Sortaments, DeletingTheTechnicalConditionsDeletesPairsAndInstances) {
    Scene s;
    // The deletion runs along the links set in Scene: from the technical conditions to the pair,
    // and from the pair to the instance. The material's list empties because the pair was its link
    // to the sortament, which itself survives.
    s.tu->deleteObject();
    EXPECT_TRUE(s.pair->isDeleted());
    EXPECT_TRUE(s.instance->isDeleted());
    EXPECT_EQ(s.material->GetSortament().Count(), 0);
    EXPECT_FALSE(s.sortament->isDeleted());
}
