// The value texts: numbers as users read them, the display text of a value of each kind, the look-ups
// of an object's values, and the record list with its stream form.
#include "Client/model/values/ValueTexts.h"
#include "Client/base/DataStreams.h"
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/values/PropDefCommon.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using testsupport::Catalogue;

// Checks how numbers and property values turn into text, how a value is found on an object or its
// group, and which bytes a value record streams out. The number tests run tables of inputs through
// the formatters. The ValueTexts fixture sets up units and a tracer, and its helpers make a
// definition, attach a value, fill in the numbers and read the text back. The record tests compare
// a stream with bytes assembled by a small builder. The decimal separator and the units provider
// are shared by the whole program, so a test that changes them must reset them.
TEST(NumberTexts, FormatFloatValue) {
    const struct {
        double x;
        const char* point;
        const char* comma;
    } rows[] = {
        {-1500, "-1500", "-1500"},
        {1E-12, "1E-12", "1E-12"},
        {100, "100", "100"},
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1500, "1500", "1500"},
        {0.0015, "0.0015", "0,0015"},
        {1.23456789E+15, "1.23456789E+15", "1,23456789E+15"},
        {12.5, "12.5", "12,5"},
        {0.1 + 0.2, "0.3", "0,3"},         // ten significant digits
        {1E9, "1000000000", "1000000000"}, // position of "E" plus exponent 11: written plainly
        {1.5E9, "1.5E+9", "1,5E+9"},       // 13: the exponent form stays
        {1.5E10, "1.5E+10", "1,5E+10"},
        {-0.000123, "-0.000123", "-0,000123"},
        {1.23456789E-5, "1.23456789E-5", "1,23456789E-5"},
    };
    for (const auto& r : rows) {
        // The separator may change nothing but the decimal mark; digits and the choice of exponent
        // must match in both calls.
        EXPECT_EQ(FormatFloatValue(r.x, QLatin1Char('.')), QString::fromUtf8(r.point)) << r.x;
        EXPECT_EQ(FormatFloatValue(r.x, QLatin1Char(',')), QString::fromUtf8(r.comma)) << r.x;
    }
}

// What the user reads: a decimal comma, no exponent from 1E-6 up to below 1E9, ten significant digits;
// beside it the stored form of the same number, which files and automation clients read and which does
// not change. Every display text reads back as the number it shows.
TEST(NumberTexts, DisplayTextsBesideTheStoredForm) {
    const struct {
        double x;
        const char* display;
        const char* stored;
    } rows[] = {
        {0, "0", "0"},
        {7.85, "7,85", "7.85"},
        {980, "980", "980"},
        {980E6, "980000000", "9.8E+8"},                 // an ordinary magnitude: no exponent
        {999999999.5, "999999999,5", "9.999999995E+8"}, // just below the bound
        {1E9, "1E+9", "1000000000"},                    // the bound: exponent
        {-1.5E10, "-1,5E+10", "-1.5E+10"},
        {1E-6, "0,000001", "0.000001"}, // the lower bound: still plain
        {1.23456789E-5, "0,0000123456789", "1.23456789E-5"},
        {9.9E-7, "9,9E-7", "0.00000099"}, // below it: exponent
        {0.1 + 0.2, "0,3", "0.3"},        // ten significant digits
        {123456.789012345, "123456,789", "1.23456789E+5"},
        {-0.02, "-0,02", "-0.02"},
        {std::numeric_limits<double>::infinity(), "INF", "INF"},
    };
    for (const auto& r : rows) {
        const QString display = DisplayNumberText(r.x);
        EXPECT_EQ(display, QString::fromUtf8(r.display)) << r.x;
        // The stored form picks the exponent by text length, not size: 9.8E+8 has its "E" at
        // position 4, and 4 + 8 = 12 keeps it, while the larger 1E+9 gives 2 + 9 = 11 and is
        // written plainly.
        EXPECT_EQ(FormatFloatValue(r.x, QLatin1Char('.')), QString::fromUtf8(r.stored)) << r.x;
        double back = 0;
        // Infinity is left out because the difference of two infinities is NaN, which no tolerance
        // accepts.
        if (std::isfinite(r.x)) {
            EXPECT_TRUE(TryTextToFloat(display, back)) << display.toStdString();
            // Rounding to ten significant digits costs at most 5E-10 of the number, so 1E-9
            // suffices: 123456.789012345 reads back about 1.2E-5 off with 1.2E-4 allowed. For 0
            // the tolerance is 0 and the match must be exact.
            EXPECT_NEAR(back, r.x, std::fabs(r.x) * 1E-9) << display.toStdString();
        }
    }
    // More digits where an editor converts what the user typed.
    EXPECT_EQ(DisplayNumberText(1.0 / 3, 15), "0,333333333333333");
    // Asking for more digits does not move the bound: 8333333333.33 is above 1E9 and still takes
    // the exponent.
    EXPECT_EQ(DisplayNumberText(2.5E10 / 3, 15), "8,33333333333333E+9");
}

TEST(NumberTexts, SeparatorIsTakenNotSwitched) {
    EXPECT_EQ(GetValueDecimalSeparator(), QLatin1Char('.'));
    EXPECT_EQ(TValueFormater::FormatNumberText(2.5, QLatin1Char(',')), "2,5");
    EXPECT_EQ(GetValueDecimalSeparator(), QLatin1Char('.')); // a caller's own separator changes nothing
    EXPECT_EQ(TValueFormater::FormatNumberText(2.5), "2.5");
    // Calls that pass no separator use the comma from here on.
    SetValueDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(TValueFormater::FormatRangeText(1.5, 2), "1,5 - 2");
    // Later tests in the same run expect the point, as in the "12.5" of GetFormat. The checks
    // above are EXPECT, so a mismatch does not skip this reset.
    SetValueDecimalSeparator(QLatin1Char('.'));
}

TEST(NumberTexts, RangesTolerancesAndSigns) {
    // The deviations are max - origin and min - origin, upper first: 10 with 9.9 and 10.2 gives
    // +0.2 and -0.1. Equal and opposite ones merge into "±", two zeros stay "0;0", and both may be
    // positive when the origin lies outside the range.
    const struct {
        double origin, min, max;
        const char* text;
    } tolerances[] = {
        {10, 9.8, 10.2, "10(±0.2)"},  {10, 9.9, 10.2, "10(+0.2;-0.1)"}, {10, 10, 10, "10(0;0)"},
        {10, 10, 10.5, "10(+0.5;0)"}, {0, -1E-12, 1E-12, "0(±1E-12)"},  {10, 10.1, 10.2, "10(+0.2;+0.1)"},
        {-5, -5.5, -4.5, "-5(±0.5)"},
    };
    for (const auto& r : tolerances)
        EXPECT_EQ(TValueFormater::FormatToleranceText(r.origin, r.min, r.max), QString::fromUtf8(r.text))
            << r.text;
    EXPECT_EQ(TValueFormater::FormatRangeText(1, 2.5), "1 - 2.5");
    EXPECT_EQ(SignedNumberText(0), "0");
    EXPECT_EQ(SignedNumberText(0.5), "+0.5");
    EXPECT_EQ(SignedNumberText(-0.5), "-0.5");
}

TEST(NumberTexts, BoolTexts) {
    EXPECT_EQ(TValueFormater::BoolToText(true), "1");
    EXPECT_EQ(TValueFormater::BoolToText(false), "0");
    const struct {
        const char* text;
        bool value;
    } rows[] = {{"1", true},  {"t", true}, {"T", true},  {"y", true},   {"Y", true}, {"yes", false},
                {"0", false}, {"", false}, {"f", false}, {"11", false}, {"д", false}};
    // Just one character out of 1, t, T, y and Y means true; any other row, even "yes" or "11", is
    // false rather than an error.
    for (const auto& r : rows)
        EXPECT_EQ(TValueFormater::TextToBool(QString::fromUtf8(r.text)), r.value) << r.text;
}

namespace {

// A catalogue with the fixture units: lengths in metres (the user's unit millimetres) and temperatures
// in kelvin (the user's unit degrees Celsius, by formula).
class ValueTexts : public ::testing::Test {
protected:
    Catalogue catalogue;
    // Null until SetUp has run; unit() and entity() go through it.
    TMeasurementManager* manager = nullptr;
    // Shared with the manager so that a test can see afterwards whether a conversion was reported.
    std::shared_ptr<TMemoTracer> tracer = std::make_shared<TMemoTracer>(true);

    void SetUp() override {
        // The provider has to be in place before the new manager is refreshed, and the entities
        // below are looked up only after that.
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(QStringLiteral(VD_UNITS_DIR "/units.xml")));
        // Units resolve to the first manager of the space: the test's own, not the configuration's.
        catalogue.userConfig()->GetMeasurementManager()->deleteObject();
        manager = catalogue.make<TMeasurementManager>();
        manager->SetTracer(tracer);
        manager->Refresh(false, false);
        // These units apply when a text is asked for with no unit and without the basic flag:
        // 0.0125 m then reads 12.5.
        entity("LENGTH")->SetUserUnit(unit("MM"));
        entity("TEMPERATURE")->SetUserUnit(unit("C"));
    }
    void TearDown() override { SetUnitsProvider(nullptr); }

    TMeasurementUnit* unit(const char* id) { return manager->GetMeasurementUnitByID(QString::fromUtf8(id)); }
    TMeasurementEntity* entity(const char* id) {
        return manager->GetMeasurementEntityByID(QString::fromUtf8(id));
    }
    // By the tables below, property type 0 is numeric, 1 enumeration, 2 text, 3 yes/no, 4 set and
    // 5 colour. Two definitions of one type get the same name, so look-ups must tell them apart by
    // object.
    TPropDef* def(qint32 propType, TMeasurementEntity* e = nullptr) {
        auto* d = catalogue.named<TPropDef>(QStringLiteral("Свойство %1").arg(propType));
        d->SetPropType(propType);
        d->SetMeasurementEntity(e);
        return d;
    }
    // The owner affects the result: a size value frames the text and a group passes its values on.
    // Without one, each value gets a new material, so values do not meet on one object.
    TPropValue* value(TPropDef* d, qint32 formatType, TPropHavingObject* owner = nullptr) {
        auto* v = catalogue.make<TPropValue>();
        v->SetPropDef(d);
        v->SetFormatType(formatType);
        v->SetPropHavingObject(owner ? owner : catalogue.make<TMaterial>());
        return v;
    }
    // The numbers are in basic units, whatever unit the text is later asked for.
    static void numbers(TPropValue* v, double origin, double min, double max) {
        v->SetBu_Origin(origin);
        v->SetBu_Min(min);
        v->SetBu_Max(max);
    }
    static QString text(TPropValue* v, TMeasurementUnit* u, bool basic, QChar separator = QLatin1Char('.')) {
        // Starting from "old" exposes a call that returns without writing its result, which
        // matters for the rows expecting an empty text.
        QString t = QStringLiteral("old");
        PropValueToText(v, u, basic, t, separator);
        return t;
    }
};

TEST_F(ValueTexts, NumbersByBasicFlagAndUnit) {
    TPropDef* length = def(0, entity("LENGTH"));
    TPropDef* temperature = def(0, entity("TEMPERATURE"));
    // The formula unit shows why both ends are converted before subtracting: 299, 300 and 301 K
    // become 25.85, 26.85 and 27.85, hence ±1. Putting the deviation 1 itself through the formula
    // would give -272.15.
    const struct {
        const char* label;
        TPropDef* def;
        qint32 formatType;
        double origin, min, max;
        TMeasurementUnit* unit;
        bool basic;
        const char* text;
    } rows[] = {
        {"number, basic", length, 1, 0.0125, 0.0125, 0.0125, nullptr, true, "0.0125"},
        {"number, basic wins over a unit", length, 1, 0.0125, 0.0125, 0.0125, unit("MM"), true, "0.0125"},
        {"number, factor unit", length, 1, 0.0125, 0.0125, 0.0125, unit("MM"), false, "12.5"},
        {"number, the user's unit through du_", length, 1, 0.0125, 0.0125, 0.0125, nullptr, false, "12.5"},
        {"number, formula unit", temperature, 1, 300, 300, 300, unit("C"), false, "26.85"},
        {"range, basic", length, 2, 0.01, 0.01, 0.02, nullptr, true, "0.01 - 0.02"},
        {"range, factor unit", length, 2, 0.01, 0.01, 0.02, unit("MM"), false, "10 - 20"},
        {"tolerance, factor unit", length, 3, 0.01, 0.0099, 0.0102, unit("MM"), false, "10(+0.2;-0.1)"},
        {"tolerance, formula unit", temperature, 3, 300, 299, 301, unit("C"), false, "26.85(±1)"},
        {"tolerance, basic", temperature, 3, 300, 299, 301, nullptr, true, "300(±1)"},
        {"a numeric value of a text format", length, 4, 1, 1, 1, nullptr, true, ""},
        {"no format", length, 0, 1, 1, 1, nullptr, true, ""},
    };
    for (const auto& r : rows) {
        TPropValue* v = value(r.def, r.formatType);
        numbers(v, r.origin, r.min, r.max);
        // A numeric definition must not fall back to this text, not even with the text format 4,
        // whose row expects nothing.
        v->SetTextValue(QStringLiteral("ignored"));
        EXPECT_EQ(text(v, r.unit, r.basic), QString::fromUtf8(r.text)) << r.label;
        // The user's text of the same numbers: these magnitudes take no exponent, so only the comma differs.
        EXPECT_EQ(PropValueDisplayText(v, r.unit, r.basic), QString::fromUtf8(r.text).replace('.', ','))
            << r.label;
    }
    TPropValue* v = value(length, 1);
    numbers(v, 0.0125, 0.0125, 0.0125);
    EXPECT_EQ(text(v, unit("MM"), false, QLatin1Char(',')), "12,5");
    // GetFormat takes no arguments, so it relies on the user's unit and the shared separator.
    EXPECT_EQ(v->GetFormat(), "12.5");
    EXPECT_EQ(PropValueDisplayText(v), "12,5");
    EXPECT_EQ(PropValueDisplayFull(v), "12,5 мм");
    // The stored form of a large basic number keeps its exponent; the user reads it plainly.
    numbers(v, 980E6, 980E6, 980E6);
    EXPECT_EQ(v->GetFormatBasic(), "9.8E+8");
    EXPECT_EQ(PropValueDisplayText(v, nullptr, true), "980000000");
    // The same value gets its small number back, so the text must follow the numbers and not an
    // earlier result.
    numbers(v, 0.0125, 0.0125, 0.0125);
    EXPECT_EQ(v->GetFormatBasic(), "0.0125");
    // No row above may have reached its number through a failed conversion.
    EXPECT_TRUE(tracer->Lines.isEmpty());
}

TEST_F(ValueTexts, OtherKinds) {
    auto* colour = def(5);
    auto* set = def(4);
    auto* enumeration = def(1);
    // Each kind reads its own source: yes/no takes the origin number, an enumeration its item and
    // a set its sub-values, so the "x" and "[a]" given here are ignored. A colour without a name
    // shows its numbers, and an unreadable one shows a default colour's name.
    const struct {
        const char* label;
        TPropDef* def;
        qint32 formatType;
        const char* textValue;
        double origin;
        const char* text;
    } rows[] = {
        {"text", def(2), 4, "Сталь", 0, "Сталь"},
        {"enumeration without item", enumeration, 5, "x", 0, ""},
        {"set without sub-values", set, 7, "[a]", 0, "[]"},
        {"colour", colour, 8, "255.0.0", 0, "Красный"},
        {"colour without a name", colour, 8, "1.2.3", 0, "1.2.3"},
        {"colour text that does not read", colour, 8, "red", 0, "Серебристый"},
        {"yes", def(3), 6, "", 1, "Да"},
        {"no", def(3), 6, "", 0, "Нет"},
        {"a format the kind has not", colour, 9, "x", 0, ""},
    };
    for (const auto& r : rows) {
        TPropValue* v = value(r.def, r.formatType);
        v->SetTextValue(QString::fromUtf8(r.textValue));
        v->SetBu_Origin(r.origin);
        EXPECT_EQ(text(v, nullptr, false), QString::fromUtf8(r.text)) << r.label;
        EXPECT_EQ(v->GetFormat(), QString::fromUtf8(r.text)) << r.label;
    }
    auto* item = catalogue.make<TPropDefEnumItem>();
    item->SetPropDef(enumeration);
    item->SetItemValue(QStringLiteral("Цинк"));
    TPropValue* v = value(enumeration, 5);
    v->SetEnumItem(item);
    EXPECT_EQ(text(v, nullptr, false), "Цинк");
    QString none = QStringLiteral("old");
    // A null value is accepted and empties the text.
    PropValueToText(nullptr, nullptr, false, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ValueTexts, SizeValueIsFramedByPrefixAndSuffix) {
    TPropDef* length = def(0, entity("LENGTH"));
    auto* size = catalogue.make<TTypoSizeValue>();
    const struct {
        qint32 formatType;
        double origin, min, max;
        const char* text;
    } rows[] = {
        {1, 0.012, 0.012, 0.012, "M12x"}, {2, 0.01, 0.01, 0.02, "M10x"}, {3, 0.01, 0.009, 0.011, "M10x"}};
    for (const auto& r : rows) {
        TPropValue* v = value(length, r.formatType, size);
        numbers(v, r.origin, r.min, r.max);
        // For a size value the text field holds the frame, here "M" and "x". A tolerance shrinks
        // to its origin: 0.01 with 0.009 and 0.011 gives "M10x".
        v->SetTextValue(QStringLiteral("Prefix:MSuffix:x"));
        EXPECT_EQ(text(v, unit("MM"), false), QString::fromUtf8(r.text)) << r.formatType;
        EXPECT_EQ(v->GetFormat(), QString::fromUtf8(r.text)) << r.formatType;
        // A tolerance the grids draw on two lines keeps its line feed in the hint.
        const QString hint =
            r.formatType == 3 ? QStringLiteral("10\n") : QString::fromUtf8(r.text).mid(1).chopped(1);
        // The hint comes without the frame; the expected text is cut by one character at each end,
        // which fits only a one-letter prefix and suffix.
        EXPECT_EQ(v->GetHintOfSize(), hint) << r.formatType;
    }
}

TEST_F(ValueTexts, FailedConversionShowsTheBasicNumberAndIsTraced) {
    TMeasurementUnit* celsius = unit("C");
    // The operator lacks an operand, so the formula cannot be evaluated. The unit belongs to this
    // test's own manager, which SetUp makes anew.
    celsius->SetFromBasicFormula(QStringLiteral("PARAM-*"));
    TPropValue* v = value(def(0, entity("TEMPERATURE")), 1);
    numbers(v, 300, 300, 300);
    // The getters return the basic 300 instead of 26.85, so a failure yields a usable number.
    EXPECT_EQ(v->GetDu_Origin(), 300);
    EXPECT_EQ(v->GetDu_Min(), 300);
    EXPECT_EQ(text(v, celsius, false), "300");
    EXPECT_FALSE(tracer->Lines.isEmpty());
}

TEST_F(ValueTexts, LookUps) {
    auto* group = catalogue.named<TMaterialGroup>(QStringLiteral("Стали"));
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    material->SetPartOf(group);
    TPropDef* d = def(2);
    TPropDef* other = def(2);
    auto* context = catalogue.named<TContext>(QStringLiteral("Холодное"));
    TPropValue* inGroup = value(d, 4, group);
    TPropValue* inGroupOther = value(other, 4, group);
    // This value must be made before the one without a context, because FindPropValue is expected
    // to return the first.
    TPropValue* ownWithContext = value(d, 4, material);
    ownWithContext->SetContext(context);
    TPropValue* own = value(d, 4, material);

    // A null context means "the value without a context", not "any": the second value is found,
    // not the first.
    EXPECT_EQ(FindPropValueInContext(material, d, nullptr), own);
    EXPECT_EQ(FindPropValueInContext(material, d, context), ownWithContext);
    EXPECT_EQ(FindPropValue(material, d), ownWithContext); // the first, whatever its context
    EXPECT_EQ(FindPropValue(material, other), nullptr);
    EXPECT_EQ(FindPropValue(nullptr, d), nullptr);

    // Starts as true to prove that the call writes false for an object's own value.
    bool inherited = true;
    EXPECT_EQ(FindEffectivePropValueInContext(material, d, nullptr, inherited), own);
    EXPECT_FALSE(inherited);
    EXPECT_EQ(FindEffectivePropValue(material, other, inherited), inGroupOther);
    EXPECT_TRUE(inherited);
    // The group's value has no context and does not stand in for a requested one; the flag is
    // false when nothing is found.
    EXPECT_EQ(FindEffectivePropValueInContext(material, other, context, inherited), nullptr);
    EXPECT_FALSE(inherited);
    own->deleteObject();
    // The material still has its value with a context, but that does not match a null context, so
    // the search goes on to the group.
    EXPECT_EQ(FindEffectivePropValueInContext(material, d, nullptr, inherited), inGroup);
    EXPECT_TRUE(inherited);
}

namespace {

// The bytes a record is expected to write: little-endian integers and doubles, texts as bytes with a
// closing zero.
struct Bytes {
    QByteArray data;
    // Appending a C string leaves out its closing zero, so it is added separately.
    Bytes& text(const char* t) {
        data.append(t);
        data.append('\0');
        return *this;
    }
    Bytes& integer(qint32 i) {
        // Converted explicitly so that the expected bytes are the same on a big-endian machine.
        const qint32 le = qToLittleEndian(i);
        data.append(reinterpret_cast<const char*>(&le), 4);
        return *this;
    }
    Bytes& real(double d) {
        const double le = qToLittleEndian(d);
        data.append(reinterpret_cast<const char*>(&le), 8);
        return *this;
    }
};

} // namespace

TEST(ValueRecords, WritePropValueRecPerFormatType) {
    TPropValueRec rec;
    rec.Options = 1;
    rec.Origin = 10;
    rec.Min = 9;
    rec.Max = 12;
    rec.High = 2;
    rec.Low = -1;
    rec.Text = QStringLiteral("abc");
    // The tail follows two 4-byte integers, options and format type, so a tolerance record takes 8
    // + 24 = 32 bytes. High and Low are set but must not appear, and an unknown format type writes
    // no tail.
    const struct {
        qint32 formatType;
        QByteArray tail;
    } rows[] = {
        {0, {}},
        {1, Bytes().real(10).data},
        {2, Bytes().real(9).real(12).data},
        {3, Bytes().real(10).real(9).real(12).data},
        {4, Bytes().text("abc").data},
        {5, Bytes().text("abc").data},
        {6, Bytes().real(10).data},
        {7, Bytes().text("abc").data},
        {8, Bytes().text("abc").data},
        {9, {}},
        {-1, {}},
    };
    for (const auto& r : rows) {
        rec.FormatType = r.formatType;
        TDataStream stream;
        WritePropValueRec(rec, stream);
        EXPECT_EQ(stream.Memory(), Bytes().integer(1).integer(r.formatType).data + r.tail) << r.formatType;
    }
}

TEST(ValueRecords, DefinitionIdLeadsAndListWritesInKeyOrder) {
    Catalogue catalogue;
    auto* d = catalogue.make<TPropDef>();
    d->SetObjectID(QStringLiteral("VABC"));
    TPropValueRec rec;
    rec.PropDef = d;
    rec.FormatType = 4;
    rec.Text = QStringLiteral("t");
    TDataStream one;
    WritePropValueRec(rec, one);
    // The identifier comes first and is left out altogether, without even an empty text, when a
    // record has no definition. Options was not set and is written as 0.
    EXPECT_EQ(one.Memory(), Bytes().text("VABC").integer(0).integer(4).text("t").data);

    TPropValueRecList list;
    // Insertion runs b; A b; A b c; then "a" equals "A" when case is ignored and goes before it,
    // giving a A b c.
    const char* keys[] = {"b", "A", "c", "a"};
    for (const char* key : keys) {
        TPropValueRec r;
        r.FormatType = 4;
        r.Text = QString::fromUtf8(key);
        r.SortKey = QString::fromUtf8(key);
        // The list keeps its own copy, so the local record may go out of scope after each pass.
        TPropValueRec* copy = list.AddRec(r);
        EXPECT_NE(copy, &r);
        EXPECT_EQ(copy->Text, r.Text);
    }
    ASSERT_EQ(list.Count(), 4);
    // Sorted ignoring case; a repeated key goes before the record that has it.
    EXPECT_EQ(list.GetKey(0), "a");
    EXPECT_EQ(list.GetKey(1), "A");
    EXPECT_EQ(list.GetKey(2), "b");
    EXPECT_EQ(list.GetKey(3), "c");
    TDataStream all;
    // The records follow one another with no count or separator in the stream.
    WritePropValueRecList(list, all);
    Bytes expected;
    for (const char* t : {"a", "A", "b", "c"})
        expected.integer(0).integer(4).text(t);
    EXPECT_EQ(all.Memory(), expected.data);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
