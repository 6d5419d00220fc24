// Property definitions: item searches, copies into a group, the defaults of a new value, the five
// domains of the catalogue, and the number texts values are typed in.
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using testsupport::Catalogue;

namespace {

// Each test gets its own catalogue. The helpers take char texts and convert them from UTF-8,
// because most names here are Cyrillic and would be garbled by a Latin-1 conversion.
class PropertyDefinitions : public ::testing::Test {
protected:
    Catalogue catalogue;
    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    // Items join the definition in the order of the calls. Tests rely on that order, both for
    // which of two equal codes is found and for the order of copied items.
    TPropDefEnumItem* item(TPropDef* def, const char* code, const char* value) {
        auto* i = catalogue.make<TPropDefEnumItem>();
        i->SetPropDef(def);
        i->SetCode(QString::fromUtf8(code));
        i->SetItemValue(QString::fromUtf8(value));
        return i;
    }
    // Collects the domains in extent order. The cast holds because the extent is that of the class
    // PropDefDomain.
    std::vector<TPropDefDomain*> domains() {
        std::vector<TPropDefDomain*> out;
        for (osys::Object* o :
             catalogue.space().extent(catalogue.model().findClass(QStringLiteral("PropDefDomain"))))
            out.push_back(static_cast<TPropDefDomain*>(o));
        return out;
    }
};

TEST_F(PropertyDefinitions, ItemSearchesIgnoreCase) {
    auto* def = named<TPropDef>("Покрытие");
    auto* first = item(def, "ABC", "Цинк");
    // Differs from the first item in case alone, so both searches have two matches and must return
    // the earlier one.
    auto* second = item(def, "abc", "ЦИНК");
    item(def, "x", "Хром");
    EXPECT_EQ(def->GetItemByCode(QStringLiteral("abc")), first);
    EXPECT_EQ(def->GetItemByValue(QString::fromUtf8("цинк")), first);
    EXPECT_EQ(def->GetItemByCode(QStringLiteral("zz")), nullptr);
    // A null text finds nothing; it does not fall back to some item.
    EXPECT_EQ(def->GetItemByValue(QString()), nullptr);
    (void)second;
}

TEST_F(PropertyDefinitions, CreateFromNamesTheCopyUniquely) {
    auto* group = named<TPropDefGroup>("Физические");
    auto* entity = catalogue.make<TMeasurementEntity>();
    auto* source = named<TPropDef>("Масса");
    source->SetPropType(4);
    source->setString(TPropDef::M_code, QStringLiteral("M"));
    source->SetOptions(5);
    source->SetMeasurementEntity(entity);
    item(source, "a", "Первый");
    TPropDefEnumItem* described = item(source, "b", "Второй");
    // Gives an object a description in RTF. The text is wrapped in RTF braces here and compared as
    // plain text further down, so the conversion is tested along with the copy.
    const auto describe = [&](TBusinessClassesRoot* owner, const char* text) {
        auto* d = catalogue.make<TDescription>();
        d->SetStrings(QByteArray("{\\rtf1\\ansi ") + text + "}");
        d->SetOwner(owner);
    };
    describe(source, "About the mass");
    describe(described, "The second");
    named<TPropDef>("Масса")->SetPartOf(group);
    // Written with a small first letter to show that the check for taken names ignores case.
    named<TPropDef>("масса (копия)")->SetPartOf(group);
    named<TPropDefGroup>("Масса (копия) (копия)")->SetPartOf(group); // a group does not count

    // The name grows by " (копия)" until it is free among the group's definitions. "Масса" is
    // taken, "Масса (копия)" is taken when case is ignored, and "Масса (копия) (копия)" belongs to
    // a group, not a definition, so the copy gets it.
    TPropDef* copy = TPropDef::CreateFrom(source, group);
    EXPECT_EQ(copy->GetName(), QString::fromUtf8("Масса (копия) (копия)"));
    EXPECT_EQ(copy->GetPartOf(), group);
    EXPECT_FALSE(copy->isTransient());
    EXPECT_EQ(copy->GetPropType(), 4);
    EXPECT_EQ(copy->GetCode(), "M");
    EXPECT_EQ(copy->GetOptions(), 5);
    EXPECT_EQ(copy->GetMeasurementEntity(), entity);
    // An assertion that stops the test, because the lines below index the list.
    ASSERT_EQ(copy->GetItems().Count(), 2);
    EXPECT_EQ(copy->GetItems()[0]->GetCode(), "a");
    EXPECT_EQ(copy->GetItems()[1]->GetItemValue(), QString::fromUtf8("Второй"));
    // The items are copied, not moved: the source still has both.
    EXPECT_EQ(source->GetItems().Count(), 2);
    // The descriptions are copies of their own.
    ASSERT_NE(copy->GetDescription(), nullptr);
    EXPECT_NE(copy->GetDescription(), source->GetDescription());
    EXPECT_EQ(copy->GetDescriptionAsText(), "About the mass");
    // The first item had no description, so its copy must not receive one, for example that of the
    // definition.
    EXPECT_EQ(copy->GetItems()[0]->GetDescription(), nullptr);
    EXPECT_EQ(copy->GetItems()[1]->GetDescriptionAsText(), "The second");
    EXPECT_EQ(source->GetItems()[1]->GetDescription(), described->GetDescription());

    // A source without a name in a group with an unnamed copy does not loop on itself.
    auto* unnamed = catalogue.make<TPropDef>();
    // An empty name stays empty: no suffix is added to it.
    EXPECT_TRUE(TPropDef::CreateFrom(unnamed, named<TPropDefGroup>("Пустая"))->GetName().isEmpty());
}

TEST_F(PropertyDefinitions, DefaultRecord) {
    auto* def = named<TPropDef>("Набор");
    const struct {
        qint32 propType;
        qint32 formatType;
    } rows[] = {{0, 1}, {1, 5}, {2, 4}, {3, 6}, {4, 7}, {5, 8}, {9, 42}, {-1, 42}};
    // The record is filled with leftovers first, so that a field which is not reset shows.
    // Property types 0 to 5 choose a format type; 9 and -1 are unknown and leave the 42 in place,
    // while the other fields are reset all the same.
    for (const auto& r : rows) {
        def->SetPropType(r.propType);
        TPropValueRec rec;
        rec.FormatType = 42;
        rec.Text = QStringLiteral("old");
        rec.Origin = rec.Min = rec.Max = rec.High = rec.Low = 3;
        rec.Options = 7;
        rec.SortKey = QStringLiteral("key");
        def->PrepareDefaultRecord(rec);
        EXPECT_EQ(rec.FormatType, r.formatType) << r.propType;
        EXPECT_EQ(rec.Factor, 1.0);
        EXPECT_EQ(rec.Options, 0);
        EXPECT_EQ(rec.MUnit, nullptr);
        EXPECT_EQ(rec.PropDef, def);
        EXPECT_EQ(rec.EnumItem, nullptr);
        EXPECT_TRUE(rec.Text.isEmpty());
        // The five numbers all started at 3, so one left unchanged would make the sum 3 instead of
        // 0.
        EXPECT_EQ(rec.Origin + rec.Min + rec.Max + rec.High + rec.Low, 0);
        // The sort key is the one text that survives the reset.
        EXPECT_EQ(rec.SortKey, "key");
    }
    auto* entity = catalogue.make<TMeasurementEntity>();
    auto* unit = catalogue.make<TMeasurementUnit>();
    entity->SetUserUnit(unit);
    def->SetMeasurementEntity(entity);
    TPropValueRec rec;
    // The definition still has property type -1 from the last row, so the unit comes from the
    // entity's user unit whatever the type is.
    def->PrepareDefaultRecord(rec);
    EXPECT_EQ(rec.MUnit, unit);
}

TEST_F(PropertyDefinitions, TheFiveDomains) {
    const struct {
        const char* objectID;
        int id;
    } rows[] = {{"V7780B0CAC7054642B9D9DFBC3163E88A", 0},
                {"VAD24CFB1E78148D89A882554CD403D27", 1},
                {"V5BC78DC2703949E7A672CD1E9E908A2A", 2},
                {"V31CB3203BEE142E3895FF5A5B5A50396", 3},
                {"V6B14AAD8DAD942A4BFF80B06E878CDD7", 4}};
    const std::vector<TPropDefDomain*> all = domains();
    // A new catalogue already holds the five domains; the test creates none of them before this
    // point.
    ASSERT_EQ(all.size(), 5u);
    for (const auto& r : rows) {
        // Looked up by object ID, so the test does not depend on the order of the extent.
        TPropDefDomain* found = nullptr;
        for (TPropDefDomain* d : all)
            if (d->GetObjectID() == QLatin1String(r.objectID))
                found = d;
        ASSERT_TRUE(found) << r.objectID;
        EXPECT_EQ(found->GetId(), r.id) << r.objectID;
        EXPECT_FALSE(found->GetName().isEmpty());
    }
    auto* stranger = catalogue.make<TPropDefDomain>();
    stranger->SetObjectID(QStringLiteral("V00000000000000000000000000000000"));
    // An unknown object ID also gives 0, the id of the first row, so the number alone cannot tell
    // a stranger from that domain. The flags can: for a stranger they are all false.
    EXPECT_EQ(stranger->GetId(), 0);
    EXPECT_FALSE(stranger->GetIsCommon() || stranger->GetIsSortament() || stranger->GetIsDesignation() ||
                 stranger->GetIsCoating() || stranger->GetIsSupplier());
}

TEST_F(PropertyDefinitions, SubgroupTakesTheDomainOfItsNewParent) {
    auto all = domains();
    ASSERT_GE(all.size(), 2u);
    auto* a = named<TPropDefGroup>("А");
    a->SetPropDefDomainNative(all[0]);
    auto* b = named<TPropDefGroup>("Б");
    b->SetPropDefDomainNative(all[1]);
    auto* sub = named<TPropDefGroup>("В");
    sub->SetPropDefDomainNative(all[1]);
    // The subgroup starts in the second domain and moves to the first together with its new
    // parent.
    sub->SetPartOf(a);
    EXPECT_EQ(sub->GetPropDefDomain(), all[0]);
    // By now the subgroup is in the first domain and this group is in the second, so Paste leaves
    // the parent unchanged. Setting the parent directly, as below, is not restricted and changes
    // the domain.
    b->Paste(sub, false); // refused: another domain
    EXPECT_EQ(sub->GetPartOf(), a);
    sub->SetPartOf(b);
    EXPECT_EQ(sub->GetPropDefDomain(), all[1]);
}

TEST(PropertyValueTexts, TryTextToFloat) {
    const struct {
        const char* text;
        // Comma and point both serve as the decimal separator, but just one may occur. The
        // exponent letter may be Latin or Cyrillic: 1,5е2 is 1.5 times 100, or 150. Spaces around
        // the number are ignored. Names for infinity and not-a-number are refused, and so is
        // 1e400, which exceeds the range of a double.
        bool ok;
        double value;
    } rows[] = {
        {"1,5", true, 1.5},  {"1.5", true, 1.5},  {"1,5е2", true, 150}, {"1,5Е-1", true, 0.15},
        {"-2", true, -2},    {" 3 ", true, 3},    {"1e3", true, 1000},  {"1.2.3", false, 0},
        {"1,2,3", false, 0}, {"1,2.3", false, 0}, {"INF", false, 0},    {"NAN", false, 0},
        {"inf", false, 0},   {"1e400", false, 0}, {"", false, 0},       {"abc", false, 0},
    };
    for (const auto& r : rows) {
        // A marker value: after a failed conversion the output must still be -7, so callers keep
        // what they had.
        double value = -7;
        EXPECT_EQ(TryTextToFloat(QString::fromUtf8(r.text), value), r.ok) << r.text;
        EXPECT_DOUBLE_EQ(value, r.ok ? r.value : -7) << r.text;
    }
    EXPECT_DOUBLE_EQ(TextToFloat(QStringLiteral("2,25")), 2.25);
    // TextToFloat has no result to report a failure with, so it throws where TryTextToFloat
    // returns false.
    EXPECT_THROW(TextToFloat(QStringLiteral("NAN")), std::invalid_argument);
}

} // namespace
