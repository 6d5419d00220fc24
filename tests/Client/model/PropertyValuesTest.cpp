// Property values: records in and out, the derived members and what they follow, set texts, copies;
// an owner's own and inherited values and the order the property grids show them in.
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/values/PropDefCommon.h"
#include "platform/objectsystem/core/Subscription.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/objectsystem/StaleCounter.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;
using testsupport::StaleCounter;

namespace {

// Builds definitions, items and values in a catalogue of its own. Tests that convert units must
// call units() before they use unit() or entity(), because the manager is null until then.
class PropertyValues : public ::testing::Test {
protected:
    Catalogue catalogue;
    TMeasurementManager* manager = nullptr;

    // The units provider is set globally, not per catalogue, so it is removed here; otherwise the
    // next test would start with this one's provider.
    void TearDown() override { SetUnitsProvider(nullptr); }

    // The fixture units: lengths in metres, temperatures in kelvin with degrees Celsius by formula.
    void units() {
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(QStringLiteral(VD_UNITS_DIR "/units.xml")));
        // Units resolve to the first manager of the space: the test's own, not the configuration's.
        catalogue.userConfig()->GetMeasurementManager()->deleteObject();
        manager = catalogue.make<TMeasurementManager>();
        manager->SetTracer(std::make_shared<TMemoTracer>(true));
        // Reads the units from the provider, so the provider has to be set before this call. The
        // lookups by ID below find their objects through this manager.
        manager->Refresh(false, false);
    }
    TMeasurementUnit* unit(const char* id) { return manager->GetMeasurementUnitByID(QString::fromUtf8(id)); }
    TMeasurementEntity* entity(const char* id) {
        return manager->GetMeasurementEntityByID(QString::fromUtf8(id));
    }
    TPropDef* def(const char* name, qint32 propType) {
        auto* d = catalogue.named<TPropDef>(QString::fromUtf8(name));
        d->SetPropType(propType);
        return d;
    }
    TPropDefEnumItem* item(TPropDef* d, const char* code, const char* value = "") {
        auto* i = catalogue.make<TPropDefEnumItem>();
        i->SetPropDef(d);
        i->SetCode(QString::fromUtf8(code));
        i->SetItemValue(QString::fromUtf8(value));
        return i;
    }
    // Sets the definition and the owner before the format type. The default format type, 4, is the
    // one for plain text.
    TPropValue* value(TPropDef* d, TPropHavingObject* owner, qint32 formatType = 4) {
        auto* v = catalogue.make<TPropValue>();
        v->SetPropDef(d);
        v->SetPropHavingObject(owner);
        v->SetFormatType(formatType);
        return v;
    }
    // High and low are signed deviations from the origin, not limits: 10 with 0.1 and -0.2 means
    // 9.8 to 10.1. A factor of 0 together with a unit leaves the conversion to the unit.
    static TPropValueRec tolerance(double origin, double high, double low, double factor,
                                   TMeasurementUnit* unit = nullptr) {
        TPropValueRec rec;
        rec.FormatType = 3;
        rec.Origin = origin;
        rec.High = high;
        rec.Low = low;
        rec.Factor = factor;
        rec.MUnit = unit;
        return rec;
    }
    static QStringList formats(const TPropSubValueList& subs) {
        QStringList out;
        for (TPropSubValue* s : subs)
            out << s->GetFormat();
        return out;
    }
};

TEST_F(PropertyValues, LoadFromRecord) {
    auto* d = def("Длина", 0);
    auto* owner = catalogue.make<TMaterial>();
    const struct {
        const char* label;
        qint32 formatType;
        // The first line holds the record's input, the second the basic numbers expected. A plain
        // number fills all three: 5 by 0.001 gives 0.005 as origin, minimum and maximum. With
        // factor 0 and no unit the number is taken as it is. A range ignores the origin it was
        // given, here 7, and uses its minimum, 3.
        double origin, min, max, high, low, factor;
        double buOrigin, buMin, buMax;
    } rows[] = {
        {"number by factor", 1, 5, 0, 0, 0, 0, 0.001, 0.005, 0.005, 0.005},
        {"number without factor or unit", 1, 5, 0, 0, 0, 0, 0, 5, 5, 5},
        {"range: the origin is the minimum", 2, 7, 3, 4, 0, 0, 1, 3, 3, 4},
        {"tolerance", 3, 10, 0, 0, 0.1, -0.2, 1, 10, 9.8, 10.1},
        {"boolean: not 0 is 1", 6, 2, 0, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const auto& r : rows) {
        // A new value for each row, so that numbers of an earlier format type cannot make a later
        // row pass.
        TPropValue* v = value(d, owner, 0);
        TPropValueRec rec;
        rec.FormatType = r.formatType;
        rec.Origin = r.origin;
        rec.Min = r.min;
        rec.Max = r.max;
        rec.High = r.high;
        rec.Low = r.low;
        rec.Factor = r.factor;
        rec.Options = 1;
        v->LoadFromRecord(rec, true);
        EXPECT_EQ(v->GetFormatType(), r.formatType) << r.label;
        EXPECT_EQ(v->GetOptions(), 1) << r.label;
        EXPECT_DOUBLE_EQ(v->GetBu_Origin(), r.buOrigin) << r.label;
        EXPECT_DOUBLE_EQ(v->GetBu_Min(), r.buMin) << r.label;
        EXPECT_DOUBLE_EQ(v->GetBu_Max(), r.buMax) << r.label;
    }

    // A tolerance saved again gives its deviations back, up to rounding, with Factor 1.
    TPropValue* saved = value(d, owner, 0);
    saved->LoadFromRecord(tolerance(10, 0.1, -0.2, 1), true);
    TPropValueRec out;
    saved->SaveToRecord(out);
    // Compared with a margin because the value keeps limits, not deviations: 10.1 minus 10 is not
    // exactly 0.1 in floating point.
    EXPECT_NEAR(out.High, 0.1, 1e-12);
    EXPECT_NEAR(out.Low, -0.2, 1e-12);
    EXPECT_EQ(out.Factor, 1.0);
    EXPECT_EQ(out.PropDef, d);
    EXPECT_EQ(out.MUnit, nullptr);

    // A format type outside 1 to 8 sets options, format type and text only.
    TPropValue* odd = value(d, owner, 0);
    // Set beforehand to show that the record's origin, 1, does not replace it for an unknown
    // format type.
    odd->SetBu_Origin(42);
    TPropValueRec strange;
    strange.FormatType = 12;
    strange.Origin = 1;
    strange.Text = QStringLiteral("t");
    strange.Options = 1;
    odd->LoadFromRecord(strange, true);
    EXPECT_EQ(odd->GetFormatType(), 12);
    EXPECT_EQ(odd->GetTextValue(), "t");
    EXPECT_EQ(odd->GetBu_Origin(), 42);
    // The option 1 from the record hides the value at the designation, even though the format type
    // is unknown.
    EXPECT_FALSE(odd->GetVisibleAtDesignation());
}

// Limits in a unit with an offset are converted as values: 20 °C -2/+1 is 293.15 K, 291.15 .. 294.15.
TEST_F(PropertyValues, ToleranceInDegreesCelsius) {
    units();
    auto* d = def("Температура", 0);
    d->SetMeasurementEntity(entity("TEMPERATURE"));
    // The user's unit decides how the value is shown, so the format below reads 20 and not 293.15.
    entity("TEMPERATURE")->SetUserUnit(unit("C"));
    TPropValue* v = value(d, catalogue.make<TMaterial>(), 0);
    v->LoadFromRecord(tolerance(20, 1, -2, 0, unit("C")), true);
    EXPECT_NEAR(v->GetBu_Origin(), 293.15, 1e-9);
    // The limit is formed in degrees first: 20 - 2 = 18, and 18 + 273.15 = 291.15. Converting the
    // deviation by itself would add the offset a second time.
    EXPECT_NEAR(v->GetBu_Min(), 291.15, 1e-9);
    EXPECT_NEAR(v->GetBu_Max(), 294.15, 1e-9);
    EXPECT_EQ(v->GetFormat(), "20(+1;-2)");

    // Saved again, the record names the user's unit but loads back as basic numbers.
    TPropValueRec out;
    v->SaveToRecord(out);
    EXPECT_EQ(out.MUnit, unit("C"));
    TPropValue* copy = value(d, catalogue.make<TMaterial>(), 0);
    copy->LoadFromRecord(out, true);
    // The saved numbers are already in kelvin although the record names degrees Celsius.
    // Converting them again would give 291.15 + 273.15 = 564.3.
    EXPECT_NEAR(copy->GetBu_Min(), 291.15, 1e-9);
}

TEST_F(PropertyValues, BooleansAndWriteBacks) {
    auto* d = def("Флаг", 3);
    TPropValue* v = value(d, catalogue.make<TMaterial>(), 6);
    v->SetBu_Origin(0.5);
    // Reading 0.5 as a boolean gives false, so a number that is merely not zero does not count as
    // true here. The setter writes exactly 1 or 0.
    EXPECT_FALSE(v->GetAsBoolean());
    v->SetAsBoolean(true);
    EXPECT_EQ(v->GetBu_Origin(), 1.0);
    EXPECT_TRUE(v->GetAsBoolean());
    v->SetAsBoolean(false);
    EXPECT_EQ(v->GetBu_Origin(), 0.0);
    v->SetAsText(QStringLiteral("a"));
    EXPECT_EQ(v->GetTextValue(), "a");
    // Color and text share the same text value, so the color overwrites the "a" and is read back
    // as text.
    v->SetAsColor(QStringLiteral("1.2.3"));
    EXPECT_EQ(v->GetAsText(), "1.2.3");
    v->SetVisibleAtDesignation(false);
    // Option 1 means hidden at the designation, so switching the visibility off sets it. A new
    // value has no options and is therefore visible.
    EXPECT_EQ(v->GetOptions(), 1);
    EXPECT_TRUE(catalogue.make<TPropValue>()->GetVisibleAtDesignation());
}

TEST_F(PropertyValues, TwoLineToleranceMark) {
    auto* d = def("Длина", 0);
    const struct {
        double up, low;
        // The mark is expected when the two deviations are not mirror images and so need two
        // lines. 0.1 and -0.1 fit one line, as do two zeros, but 0.1 and 0.1 do not, because the
        // lower one is not the negative of the upper.
        bool marked;
    } rows[] = {{0.1, -0.1, false}, {0, 0, false}, {0.1, -0.2, true}, {0.1, 0.1, true}, {0.5, 0, true}};
    for (const auto& r : rows) {
        TPropValue* v = value(d, catalogue.make<TMaterial>(), 3);
        v->LoadFromRecord(tolerance(10, r.up, r.low, 1), true);
        EXPECT_EQ(v->GetDerivedFormatType() != v->GetFormat(), r.marked) << r.up << " " << r.low;
        if (r.marked)
            EXPECT_EQ(v->GetDerivedFormatType(), v->GetFormat() + QStringLiteral("\n2"));
    }
}

TEST_F(PropertyValues, PrefixAndSuffix) {
    auto* d = def("Диаметр", 0);
    TPropValue* v = value(d, catalogue.make<TTypoSizeValue>(), 1);
    v->SetPrefix(QStringLiteral("M"));
    // Prefix and suffix are kept together in the text value behind two markers. Both markers are
    // written even when one part is still empty.
    EXPECT_EQ(v->GetTextValue(), "Prefix:MSuffix:");
    // The spaces and the tab around the suffix are trimmed before it is stored.
    v->SetSuffix(QStringLiteral(" x\t"));
    EXPECT_EQ(v->GetTextValue(), "Prefix:MSuffix:x");
    v->SetBu_Origin(12);
    EXPECT_EQ(v->GetFormat(), "M12x");
    // The hint shows the number without prefix and suffix, unlike the format above.
    EXPECT_EQ(v->GetHintOfSize(), "12");
    v->SetPrefix(QString());
    v->SetSuffix(QStringLiteral("  "));
    // A suffix of spaces trims to nothing. With both parts empty the markers go too, so the text
    // value is empty again and not a pair of bare markers.
    EXPECT_TRUE(v->GetTextValue().isEmpty());
    EXPECT_EQ(v->GetFormat(), "12");

    v->SetPrefix(QString(300, QLatin1Char('p')));
    // Longer prefixes are cut to 255 characters and not refused.
    EXPECT_EQ(v->GetPrefix().size(), 255);
    v->SetTextValue(QStringLiteral("only text")); // no markers: neither
    EXPECT_TRUE(v->GetPrefix().isEmpty());
    EXPECT_TRUE(v->GetSuffix().isEmpty());
}

TEST_F(PropertyValues, SetTexts) {
    auto* d = def("Исполнение", 4);
    item(d, "a", "Первое");
    item(d, "B", "Второе");
    item(d, "c", "Третье");
    TPropValue* v = value(d, catalogue.make<TMaterial>(), 7);
    // Each pair of brackets becomes one sub-value; the text between them is ignored. Codes are
    // matched without regard to case and shown as the item spells them, so b becomes B. They are
    // put in order within a set, and the sets are ordered as well. Four brackets give three
    // sub-values, because the last one repeats the third.
    v->AssignFromString(QStringLiteral("[b,a],[c],[a,b], text [ a,b ]"), nullptr, true);
    // [a,b] and [b,a] are different texts; [ a,b ] trims to a repeat of [a,b].
    EXPECT_EQ(formats(v->GetPropSubValue()), QStringList({"[a,B]", "[a,B]", "[c]"}));
    EXPECT_EQ(v->GetFormat(), "[a,B],[a,B],[c]");

    v->AssignFromString(QStringLiteral("[zz,yy][]"), nullptr, true); // unknown codes are skipped
    // Unknown codes leave an empty set behind and do not drop the bracket. The two sets stay
    // separate although both end up empty, since their texts differ. No comma is needed between
    // brackets.
    EXPECT_EQ(formats(v->GetPropSubValue()), QStringList({"[]", "[]"}));
    EXPECT_EQ(v->GetFormat(), "[],[]");
    v->AssignFromString(QString(), nullptr, true);
    EXPECT_EQ(v->GetPropSubValue().Count(), 0);
    // With no sub-values at all the format is still "[]", so it cannot be told from a value with
    // one empty set; the count above can.
    EXPECT_EQ(v->GetFormat(), "[]");

    // Set values copied by record and as new objects rebuild their sub-values.
    v->AssignFromString(QStringLiteral("[c,a]"), nullptr, true);
    // Writes the ordered form "[a,c]" into the text value, so both ways of copying below start
    // from a source whose text and sub-values agree.
    v->SetTextValue(v->GetFormat());
    TPropValue* target = value(d, catalogue.make<TMaterial>(), 7);
    target->AssignFrom(v, true);
    EXPECT_EQ(target->GetFormat(), "[a,c]");
    TPropValue* copy = TPropValue::CreateFrom(v, true);
    // CreateFrom leaves the copy without an owner; the caller has to assign one.
    EXPECT_EQ(copy->GetPropHavingObject(), nullptr);
    EXPECT_EQ(formats(copy->GetPropSubValue()), QStringList({"[a,c]"}));
    // The copies have sub-values of their own: the source keeps its one and loses none to them.
    EXPECT_EQ(v->GetPropSubValue().Count(), 1);

    EXPECT_EQ(v->PropDefDescription(), QString::fromUtf8("[Первое; Третье]"));
    // The sets are ordered, so [a] comes first. The unknown code leaves an empty set, which adds
    // no line to the description. A single set stands without a line break, as above; with
    // several, each line ends in one.
    v->AssignFromString(QStringLiteral("[c,B],[zz],[a]"), nullptr, true);
    EXPECT_EQ(v->PropDefDescription(), QString::fromUtf8("[Первое]\n[Второе; Третье]\n"));
}

TEST_F(PropertyValues, CreateFromCopiesContentNotOwnerOrOptions) {
    auto* d = def("Покрытие", 1);
    TPropDefEnumItem* zinc = item(d, "Zn", "Цинк");
    auto* context = catalogue.named<TContext>(QStringLiteral("Контекст"));
    TPropValue* source = value(d, catalogue.make<TMaterial>(), 5);
    source->SetEnumItem(zinc);
    source->SetContext(context);
    // Changes the options of the source, so that the visible copy below proves they were not
    // copied.
    source->SetVisibleAtDesignation(false);
    TPropValue* copy = TPropValue::CreateFrom(source, true);
    EXPECT_TRUE(copy->GetVisibleAtDesignation());
    EXPECT_EQ(copy->GetEnumItem(), zinc);
    EXPECT_EQ(copy->GetContext(), context);
    EXPECT_EQ(copy->GetPropDef(), d);
    EXPECT_EQ(copy->GetFormat(), QString::fromUtf8("Цинк"));
    EXPECT_EQ(TPropValue::CreateFrom(nullptr, true), nullptr);
    // The item has no description yet, and the result is empty instead of falling back to the
    // item's value.
    EXPECT_EQ(copy->PropDefDescription(), QString()); // no description
    auto* description = catalogue.make<TDescription>();
    description->SetStrings("{\\rtf1\\ansi {\\b Zinc} coating\\par}");
    // The description belongs to the item and not to the definition, so the value finds its text
    // through the enumeration item. The RTF paragraph mark becomes the line break at the end.
    description->SetOwner(zinc);
    EXPECT_EQ(copy->PropDefDescription(), "Zinc coating\n");
}

// The display text follows the user's unit and the item's text; a change elsewhere leaves it be.
TEST_F(PropertyValues, FormatFollowsWhatItShows) {
    units();
    auto* length = def("Длина", 0);
    length->SetMeasurementEntity(entity("LENGTH"));
    entity("LENGTH")->SetUserUnit(unit("MM"));
    TPropValue* number = value(length, catalogue.make<TMaterial>(), 1);
    number->SetBu_Origin(0.5);
    // Counts the notices that the format is out of date. Reading the format afterwards calculates
    // it, which gives a later change something to invalidate.
    StaleCounter numberFormat(number, TPropValue::M_format);
    // 0.5 metres are stored and shown in the user's unit as 500 millimetres.
    EXPECT_EQ(number->GetFormat(), "500");

    entity("LENGTH")->SetUserUnit(unit("HM"));
    // At least one notice is required and not exactly one, since a single change may reach the
    // format by several paths.
    EXPECT_GE(numberFormat.count, 1);
    // The stored number is untouched; 0.5 metres divided by 100 is 0.005 hectometres.
    EXPECT_EQ(number->GetFormat(), "0.005");
    EXPECT_EQ(number->GetDu_Origin(), 0.005);
    // Renewed after the format was read again, then set to zero, so that the following changes are
    // counted from a current format.
    numberFormat.renew();
    numberFormat.count = 0;
    length->SetName(QStringLiteral("Ширина"));
    entity("TEMPERATURE")->SetUserUnit(unit("C"));
    // Another value with the same definition and the same owner: even this close neighbour must
    // not make the format stale.
    value(length, number->GetPropHavingObject(), 1)->SetBu_Origin(3);
    EXPECT_EQ(numberFormat.count, 0);

    auto* kind = def("Вид", 1);
    TPropDefEnumItem* zinc = item(kind, "Zn", "Цинк");
    TPropValue* enumerated = value(kind, catalogue.make<TMaterial>(), 5);
    enumerated->SetEnumItem(zinc);
    StaleCounter enumFormat(enumerated, TPropValue::M_format);
    EXPECT_EQ(enumerated->GetFormat(), QString::fromUtf8("Цинк"));
    // A new item and a changed code do not alter what is shown, because the format of an
    // enumeration is the value of its chosen item.
    item(kind, "Cr", "Хром");
    zinc->SetCode(QStringLiteral("ZN"));
    enumerated->SetBu_Origin(1); // not what an enumeration shows
    EXPECT_EQ(enumFormat.count, 0);
    zinc->SetItemValue(QString::fromUtf8("Цинк горячий"));
    EXPECT_GE(enumFormat.count, 1);
    EXPECT_EQ(enumerated->GetFormat(), QString::fromUtf8("Цинк горячий"));

    // A value that stops being numeric keeps its du_ numbers.
    length->SetPropType(2);
    number->SetBu_Origin(7);
    // A recalculation would give 7 / 100 = 0.07; the old number stays because the definition is no
    // longer numeric.
    EXPECT_EQ(number->GetDu_Origin(), 0.005);
}

TEST_F(PropertyValues, OwnAndInheritedValues) {
    auto* top = catalogue.named<TMaterialGroup>(QStringLiteral("Металлы"));
    auto* group = catalogue.named<TMaterialGroup>(QStringLiteral("Стали"));
    group->SetPartOf(top);
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    material->SetPartOf(group);
    auto* d = def("Плотность", 2);
    auto* context = catalogue.named<TContext>(QStringLiteral("Холодное"));
    // The same definition has a value at both levels, so the search from the material has two
    // candidates and must stop at the group.
    value(d, top);
    TPropValue* inGroup = value(d, group);
    // The nearer owner wins.
    bool inh = false;
    // The last argument is an output: it becomes true when the value found belongs to an owner
    // further up and false when it is the material's own.
    EXPECT_EQ(material->GetAnyPropValueWithContext2(d, nullptr, inh), inGroup);
    EXPECT_TRUE(inh);
    EXPECT_EQ(material->GetAnyPropValueAnyContext(d), inGroup);

    TPropValueRec rec;
    rec.FormatType = 4;
    rec.Text = QStringLiteral("первая");
    rec.PropDef = def("Другое", 2); // the argument's definition counts
    // The material has no value of its own yet, so one is created. The inherited value of the
    // group does not count as existing and stays as it was.
    TPropValue* own = material->EnsurePropValue(d, nullptr, rec, true);
    EXPECT_EQ(own->GetPropDef(), d);
    EXPECT_EQ(own->GetPropHavingObject(), material);
    rec.Text = QStringLiteral("вторая");
    // The second call finds the value by definition and context and updates it, so the count below
    // stays at 1.
    EXPECT_EQ(material->EnsurePropValue(d, nullptr, rec, true), own);
    EXPECT_EQ(material->GetPropValue().Count(), 1);
    EXPECT_EQ(own->GetTextValue(), "вторая");
    EXPECT_TRUE(material->HasPropValue(d, nullptr));
    // The context must match exactly: a value without one does not answer for "Холодное".
    EXPECT_FALSE(material->HasPropValue(d, context));
    EXPECT_EQ(material->GetAnyPropValueWithContext2(d, nullptr, inh), own);
    EXPECT_FALSE(inh);

    // The same definition in another context is a separate value, so the material now has two.
    TPropValue* withContext = material->EnsurePropValue(d, context, rec, true);
    EXPECT_NE(withContext, own);
    EXPECT_EQ(withContext->GetContext(), context);
    EXPECT_EQ(material->GetOwnPropValueWithContext(d, context), withContext);
    // Deletes the value without a context alone; the one for "Холодное" remains.
    material->DeletePropValue(d, nullptr);
    EXPECT_TRUE(own->isDeleted());
    EXPECT_EQ(material->GetOwnPropValueWithContext(d, nullptr), nullptr); // one with a context is not it
    EXPECT_EQ(material->GetOwnPropValueAnyContext(d), withContext);
    // With its own value gone the material inherits again. Its remaining value has a context and
    // does not hide the group's.
    EXPECT_EQ(material->GetAnyPropValueWithContext2(d, nullptr, inh), inGroup);
    EXPECT_TRUE(inh);
    // Must do nothing: it may neither fail, nor delete the value that has a context.
    material->DeletePropValue(d, nullptr); // nothing left to delete
    EXPECT_FALSE(withContext->isDeleted());
}

namespace {

// Reduces the values to the names of their definitions, in list order. A definition that occurs
// twice is listed twice, which is how the test sees an own and an inherited value side by side.
QStringList names(const TPropValueList& values) {
    QStringList out;
    for (TPropValue* v : values)
        out << v->GetPropDef()->GetName();
    return out;
}

} // namespace

TEST_F(PropertyValues, GridOrderOfASortamentInstance) {
    // Finds a domain by its id, so the test does not depend on the order of the extent. It gives
    // null when there is none.
    const auto domain = [&](int id) -> TPropDefDomain* {
        for (osys::Object* o :
             catalogue.space().extent(catalogue.model().findClass(QStringLiteral("PropDefDomain"))))
            if (static_cast<TPropDefDomain*>(o)->GetId() == id)
                return static_cast<TPropDefDomain*>(o);
        return nullptr;
    };
    const auto inDomain = [&](const char* name, int id) {
        auto* group = catalogue.named<TPropDefGroup>(QStringLiteral("Группа %1").arg(id));
        group->SetPropDefDomainNative(domain(id));
        TPropDef* d = def(name, 2);
        d->SetPartOf(group);
        return d;
    };
    TPropDef* common = inDomain("Ц общее", 0);
    TPropDef* sortamentOnly = inDomain("Б сортаментное", 1);
    TPropDef* designationA = inDomain("Я обозначение", 2);
    TPropDef* designationB = inDomain("А обозначение", 2);
    // Has a place in the pattern but no value, so it must not appear in the results.
    TPropDef* unused = inDomain("Ю без значения", 2);

    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь"));
    auto* sortament = catalogue.named<TSortament>(QStringLiteral("Круг"));
    // Adding the sortament to the material creates the link object between the two, which is read
    // on the next line. The instance hangs on this pair and reaches the material, the sortament
    // and the document through it.
    material->GetSortament().Add(sortament);
    TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
    auto* document = catalogue.named<TGOST_TU>(QStringLiteral("ТУ 1"));
    pair->SetGost_TU(document);
    auto* instance = catalogue.make<TSortamentEx>();
    instance->SetSortamentMaterial(pair);

    auto* pattern = catalogue.make<TDesignationPattern>();
    document->SetDesignationPattern(pattern);
    int numb = 0;
    for (TPropDef* d : {designationA, unused, designationB}) {
        auto* field = catalogue.make<TFieldDef>();
        field->SetDesignationPattern(pattern);
        field->SetFieldType(1);
        // The fields number the definitions 1, 2 and 3. Designation order is therefore "Я
        // обозначение" before "А обозначение", the reverse of the alphabet, so the two kinds of
        // sorting cannot be confused.
        field->SetNativeNumb(++numb);
        field->SetPropDef(d);
    }

    // The material and the instance both have a value for the common definition, which gives two
    // rows when inherited values are shown. The sortament's value is of a domain that an instance
    // does not show.
    value(common, material);
    value(sortamentOnly, sortament);
    value(common, instance);
    value(designationB, instance);
    // Created after the value of the other designation definition, so creation order cannot pass
    // for pattern order.
    value(designationA, instance);

    TUserConfig* config = catalogue.userConfig();
    ASSERT_TRUE(config);
    const struct {
        const char* sort;
        bool inherited;
        // With U the letters that follow set the order of the groups: UIOD puts the designation
        // values last, UDIO first. A sorts by name across the groups. The sign gives the
        // direction, so UIOD- reverses the two designation values. Letters that name no group, as
        // in UXYZ, leave the list empty.
        QStringList expected;
    } rows[] = {
        {"UIOD+", false, {"Ц общее", "Я обозначение", "А обозначение"}},
        {"UIOD-", false, {"Ц общее", "А обозначение", "Я обозначение"}},
        {"UDIO+", true, {"Я обозначение", "А обозначение", "Ц общее", "Ц общее"}},
        {"AIOD+", true, {"А обозначение", "Ц общее", "Ц общее", "Я обозначение"}},
        {"AIOD+", false, {"А обозначение", "Ц общее", "Я обозначение"}},
        {"UXYZ+", true, {}},
    };
    for (const auto& r : rows) {
        config->SetSortProperties(QString::fromUtf8(r.sort));
        config->SetCoViewInherited(r.inherited);
        EXPECT_EQ(names(instance->GetCoPropValues()), r.expected) << r.sort << " " << r.inherited;
    }

    // Another owner shows every domain; "D" is for sortament instances only.
    config->SetSortProperties(QStringLiteral("UIOD+"));
    config->SetCoViewInherited(true);
    // The sortament does show its own value, the one missing from the lists of the instance above.
    EXPECT_EQ(names(sortament->GetCoPropValues()), QStringList({"Б сортаментное"}));
    value(designationA, material);
    EXPECT_EQ(names(material->GetCoPropValues()), QStringList({"Ц общее", "Я обозначение"}));
}

} // namespace
