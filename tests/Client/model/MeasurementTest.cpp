// Measurement units against the fixture units XML files: conversions by factor and by formula, the
// calculator, look-ups, compatibility and the refresh of stored entities and units.
#include "Client/base/DataStreams.h"
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Calculator.h"
#include "Client/model/UnitsProvider.h"
#include "Client/model/values/ValueTexts.h"
#include "platform/system/Registry.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using testsupport::Catalogue;

namespace {

// A name starting with a slash is taken as a full path; anything else is looked up in the fixture
// directory.
QString unitsFile(const char* name) {
    const QString file = QString::fromLatin1(name);
    return file.startsWith(QLatin1Char('/')) ? file : QStringLiteral(VD_UNITS_DIR "/") + file;
}

// Lets a test show that an exception from the provider does not escape the creation of a manager.
class FailingProvider : public IUnitsProvider {
public:
    QString UnitsXML() override { throw std::runtime_error("the units server is away"); }
};

// Serves XML held in memory, so a hash can be checked against text the test knows exactly.
class TextProvider : public IUnitsProvider {
public:
    explicit TextProvider(QString text) : text_(std::move(text)) {}
    QString UnitsXML() override { return text_; }

private:
    QString text_;
};

// Runs each test against one measurement manager reading a chosen XML. A test opens a file, which
// sets the provider, creates the manager and usually stores the units; it may then switch to
// another file and refresh again to see how the stored units react. One tracer serves all managers
// of a test and collects the lines written when a conversion falls back.
class Measurement : public ::testing::Test {
protected:
    Catalogue catalogue;
    TMeasurementManager* manager = nullptr;
    std::shared_ptr<TMemoTracer> tracer = std::make_shared<TMemoTracer>(true);

    // The configuration made its own manager with the catalogue; the units resolve to the first
    // manager of the space, so each test works with a manager of its own only.
    void SetUp() override { catalogue.userConfig()->GetMeasurementManager()->deleteObject(); }
    // The provider is global, so it is put back to the program's own one and the next test does
    // not inherit this one.
    void TearDown() override { SetUnitsProvider(nullptr); }

    // A manager over a fixture file; write mode brings the stored units in line with it.
    TMeasurementManager* open(const char* file, bool refresh = true) {
        // The provider must be in place before the manager is created, because the manager reads
        // its XML at that moment.
        SetUnitsProvider(std::make_shared<TFileUnitsProvider>(unitsFile(file)));
        manager = catalogue.make<TMeasurementManager>();
        manager->SetTracer(tracer);
        // The first argument of Refresh is read-only mode, the second makes differing factors not
        // count as out of line. Both are off here: units are created and differences count.
        if (refresh)
            manager->Refresh(false, false);
        return manager;
    }
    // The same manager reads another file from now on (the XML is taken at creation).
    void switchTo(const char* file) {
        // The old manager goes first, since units resolve to the first one in the space. The
        // stored entities and units outlive it, and no refresh is made, so the test picks the mode
        // itself.
        manager->deleteObject();
        open(file, false);
    }
    // Looked up anew on each call, so after a refresh that deletes the unit this gives null and
    // not a stale pointer.
    TMeasurementUnit* unit(const char* id) { return manager->GetMeasurementUnitByID(QString::fromUtf8(id)); }
    TMeasurementEntity* entity(const char* id) {
        return manager->GetMeasurementEntityByID(QString::fromUtf8(id));
    }
    // Counts over the whole space, whichever manager stored the objects, and skips those in the
    // extent already marked deleted.
    int count(const char* cls) {
        int n = 0;
        for (osys::Object* o :
             catalogue.space().extent(catalogue.model().findClass(QString::fromLatin1(cls))))
            n += o->isDeleted() ? 0 : 1;
        return n;
    }
};

TEST_F(Measurement, WriteRefreshBuildsEntitiesAndUnits) {
    open("units.xml");
    // The flag tells what the run met, not what it left behind: after creating units it is false
    // although they now match the XML. The second run below gives true.
    EXPECT_FALSE(manager->GetSynchronized()); // everything was created
    ASSERT_TRUE(entity("LENGTH"));
    ASSERT_TRUE(entity("LENGTH_SMALL"));
    EXPECT_EQ(entity("LENGTH_SMALL")->GetPartOf(), entity("LENGTH"));
    EXPECT_EQ(entity("LENGTH")->GetCaption(), QString::fromUtf8("Длина"));
    ASSERT_TRUE(unit("M"));
    EXPECT_TRUE(unit("M")->GetIsBasic());
    EXPECT_FALSE(unit("MM")->GetIsBasic());
    EXPECT_EQ(unit("MM")->GetDesignation(), QString::fromUtf8("мм"));
    // The factor is the number of these units in one basic unit: 1 m is 0.01 hm.
    EXPECT_DOUBLE_EQ(unit("HM")->GetFromBasicFactor(), 0.01); // "0,01" with a comma
    // The formula is kept as written, comma included; the calculator reads the decimal comma when
    // it is used.
    EXPECT_EQ(unit("C")->GetToBasicFormula(), "PARAM+273,15");
    EXPECT_EQ(entity("LENGTH")->GetBasicUnit(), unit("M"));
    EXPECT_EQ(count("MeasurementUnit"), 6);
    // A second run finds everything in line.
    manager->Refresh(true, false);
    EXPECT_TRUE(manager->GetSynchronized());
}

TEST_F(Measurement, ConversionsThroughUnits) {
    open("units.xml");
    TMeasurementUnit* mm = unit("MM");
    // Going from the basic unit multiplies by the factor, 2.5 * 1000 = 2500, and going to it
    // divides, 2500 / 1000 = 2.5.
    EXPECT_DOUBLE_EQ(mm->fromBasic(2.5), 2500);
    EXPECT_DOUBLE_EQ(mm->toBasic(2500), 2.5);
    EXPECT_DOUBLE_EQ(unit("M")->toBasic(3), 3); // basic: factor 1
    EXPECT_DOUBLE_EQ(unit("M")->fromBasic(3), 3);
    // Goes through the basic unit: 5000 mm / 1000 = 5 m, then 5 * 0.01 = 0.05 hm.
    EXPECT_DOUBLE_EQ(mm->toUnit(unit("HM"), 5000), 0.05);
    // Temperature by formulas both ways.
    EXPECT_NEAR(unit("C")->toBasic(25), 298.15, 1e-9);
    EXPECT_NEAR(unit("C")->fromBasic(298.15), 25, 1e-9);
    EXPECT_NEAR(unit("C")->toUnit(unit("K"), -273.15), 0, 1e-9);
    // Conversions do not throw when they fail, so an empty trace is the proof that none of the
    // above fell back to its input.
    EXPECT_TRUE(tracer->GetText().isEmpty());
}

TEST_F(Measurement, FailedConversionsGiveTheValueAndATraceLine) {
    open("units.xml");
    TMeasurementUnit* mm = unit("MM");
    // No factor and no formulas: division fails, multiplication by 0 does not.
    mm->SetFromBasicFactor(0);
    // 7 / 0 cannot be computed, so the input comes back and a line naming the unit is traced. The
    // other direction is a valid 7 * 0 and gives 0.
    EXPECT_DOUBLE_EQ(mm->toBasic(7), 7);
    EXPECT_DOUBLE_EQ(mm->fromBasic(7), 0);
    EXPECT_TRUE(tracer->GetText().contains("MM"));
    tracer->Clear();
    // An unreadable formula is never 0.
    TMeasurementUnit* c = unit("C");
    c->SetToBasicFormula(QStringLiteral("PARAM+*"));
    // The input 25 is returned, not the 0 that an unread formula might yield.
    EXPECT_DOUBLE_EQ(c->toBasic(25), 25);
    EXPECT_FALSE(tracer->GetText().isEmpty());
    tracer->Clear();
    // With a unit missing on either side the value passes through unchanged instead of raising an
    // error.
    EXPECT_DOUBLE_EQ(manager->ToUnit(4, unit("M"), nullptr), 4);
    EXPECT_DOUBLE_EQ(manager->ToUnit(4, nullptr, unit("M")), 4);
    EXPECT_DOUBLE_EQ(manager->ToBasicUnit(4, nullptr), 4);
    EXPECT_FALSE(tracer->GetText().isEmpty());
}

TEST_F(Measurement, ConvertRaisesWhereTheOthersFallBack) {
    // Nothing is refreshed: Convert takes the factor and formulas as arguments and needs no stored
    // unit.
    open("units.xml", false);
    // The first argument picks the direction: true goes from the basic unit, multiplying or using
    // the first formula; false goes to it, dividing or using the second.
    EXPECT_THROW(manager->Convert(false, 5, 0, {}, {}), TCalculatorError); // C++ would give inf
    EXPECT_THROW(manager->Convert(true, 5, 0, QStringLiteral("PARAM=1"), {}), TCalculatorError);
    EXPECT_THROW(manager->Convert(false, 5, 1, {}, QStringLiteral("PARAM/0")), TCalculatorError);
    // The product 1e318 does not fit a double; the infinity is reported as an error instead of
    // being returned.
    EXPECT_THROW(manager->Convert(true, 1e308, 1e10, {}, {}), TCalculatorError); // overflow
    EXPECT_DOUBLE_EQ(manager->Convert(true, 2, 1000, {}, {}), 2000);
    // A formula wins over the factor in its own direction only.
    EXPECT_DOUBLE_EQ(manager->Convert(true, 2, 1000, QStringLiteral("*3"), {}), 6);
    // Only the from-basic formula is given, so this direction still uses the factor: 2 / 1000 =
    // 0.002.
    EXPECT_DOUBLE_EQ(manager->Convert(false, 2, 1000, QStringLiteral("*3"), {}), 0.002);
}

TEST(Calculator, Formulas) {
    // A formula that starts with an operator is applied to the parameter: "*1000" with 2.5 gives
    // 2500. Comma and point both mark decimals, so function arguments are split by a semicolon. A
    // comparison yields a number, here 1.
    const struct {
        const char* formula;
        double value;
        double result;
    } rows[] = {
        {"PARAM*25.4", 2, 50.8}, {"PARAM*25,4", 2, 50.8}, {"*1000", 2.5, 2500},
        {"/1000", 2500, 2.5},    {"param*2", 3, 6},       {"Param+273,15", 0, 273.15},
        {"PARAM*(1+1)", 2, 4},   {"min(PARAM;3)", 5, 3},  {"PARAM>1", 2, 1},
    };
    TCalculator calc;
    for (const auto& r : rows) {
        QString error;
        ASSERT_TRUE(calc.SetFormula(QString::fromUtf8(r.formula), &error))
            << r.formula << " " << error.toStdString();
        EXPECT_NEAR(calc.Calculate(r.value), r.result, 1e-12) << r.formula;
    }
    for (const char* rejected : {"PARAM=1", "PARAM*2,PARAM*3", "PARAM;2", "PARAM+*", "1.2.3", "x*2"}) {
        QString error;
        EXPECT_FALSE(calc.SetFormula(QString::fromUtf8(rejected), &error)) << rejected;
        EXPECT_FALSE(error.isEmpty()) << rejected;
        // The same calculator had accepted formulas before, yet a rejected one leaves nothing to
        // calculate with; falling back to the earlier formula would give a plausible but wrong
        // value.
        EXPECT_THROW(calc.Calculate(1), TCalculatorError) << rejected;
    }
    // A read formula comes back from the cache with its own text.
    ASSERT_TRUE(calc.SetFormula(QStringLiteral("*1000")));
    ASSERT_TRUE(calc.SetFormula(QStringLiteral("/1000")));
    // Returning to the first formula must not keep the second one active: 2 * 1000 is 2000, where
    // "/1000" would give 0.002.
    ASSERT_TRUE(calc.SetFormula(QStringLiteral("*1000")));
    EXPECT_DOUBLE_EQ(calc.Calculate(2), 2000);
}

TEST_F(Measurement, HashOfTheUnitsXml) {
    const QString xml = QString::fromUtf8("<MNatureCol><MNature ID=\"L\" Name=\"Длина\"/></MNatureCol>");
    SetUnitsProvider(std::make_shared<TextProvider>(xml));
    auto* m = catalogue.make<TMeasurementManager>();
    EXPECT_EQ(m->GetXml(), xml);
    QStringEncoder cp1251("windows-1251");
    QByteArray bytes = cp1251(xml);
    // The hash covers the windows-1251 bytes and a closing zero byte. Without that byte the CRC
    // would differ from the manager's.
    bytes.append('\0');
    EXPECT_EQ(m->GetHash(), Int64ToHex16(CRC64(bytes.constData(), bytes.size())));
    EXPECT_EQ(m->GetHash(), Int64ToHex16(TextHash64(xml)));
    EXPECT_EQ(m->GetHash().size(), 16);
    // A manager that has not been refreshed yet reports true, even one without any XML as below,
    // so the flag means something only after a refresh.
    EXPECT_TRUE(m->GetSynchronized());

    SetUnitsProvider(std::make_shared<FailingProvider>());
    // The provider's exception is swallowed at creation; the sign of the failure is an empty XML
    // and an empty hash.
    auto* failed = catalogue.make<TMeasurementManager>();
    EXPECT_TRUE(failed->GetXml().isEmpty());
    EXPECT_TRUE(failed->GetHash().isEmpty());
    EXPECT_TRUE(failed->GetSynchronized());

    // A missing file is a failing provider too.
    SetUnitsProvider(std::make_shared<TFileUnitsProvider>(unitsFile("no-such-file.xml")));
    EXPECT_TRUE(catalogue.make<TMeasurementManager>()->GetXml().isEmpty());
}

TEST_F(Measurement, LookUpsAndCompatibility) {
    open("units-id-with-quote.xml");
    EXPECT_EQ(unit(""), nullptr);
    EXPECT_EQ(entity(""), nullptr);
    // The id holds both kinds of quote, so a look-up that pasted it into a quoted query would fail
    // on it.
    ASSERT_NE(unit("IN'CH\""), nullptr);
    EXPECT_EQ(unit("IN'CH\"")->GetCaption(), QString::fromUtf8("Дюйм"));
    EXPECT_EQ(unit("mm"), nullptr); // ids compare exactly
    // MM is the id of a unit; units and entities are looked up separately.
    EXPECT_EQ(entity("MM"), nullptr);

    // UM belongs to the sub-entity LENGTH_SMALL and M to LENGTH above it. Compatibility holds
    // across that link in both directions, while MM and K share no such link.
    TMeasurementUnit* um = unit("UM"); // of the sub-entity
    EXPECT_TRUE(um->compatible(unit("M")));
    EXPECT_TRUE(unit("M")->compatible(um));
    EXPECT_TRUE(um->compatible(entity("LENGTH")));
    EXPECT_TRUE(unit("MM")->compatible(entity("LENGTH_SMALL")));
    EXPECT_FALSE(unit("MM")->compatible(unit("K")));
    EXPECT_FALSE(unit("MM")->compatible(nullptr));
    // Without a group on either side: false, never a crash.
    auto* loose = catalogue.make<TMeasurementUnit>();
    auto* looseEntity = catalogue.make<TMeasurementEntity>();
    EXPECT_FALSE(loose->compatible(unit("M")));
    EXPECT_FALSE(unit("M")->compatible(loose));
    EXPECT_TRUE(unit("M")->compatible(entity("LENGTH")));
    EXPECT_FALSE(unit("M")->compatible(looseEntity));
}

TEST_F(Measurement, ReadOnlyRefreshChangesNothing) {
    open("units.xml");
    switchTo("units-unit-added.xml");
    manager->Refresh(true, false);
    EXPECT_FALSE(manager->GetSynchronized());
    // The new unit is noticed, which makes the flag false, but it is not created and the count
    // stays at 6.
    EXPECT_EQ(unit("KM"), nullptr);
    EXPECT_EQ(count("MeasurementUnit"), 6);

    switchTo("units-unit-dropped.xml");
    manager->Refresh(true, false);
    EXPECT_FALSE(manager->GetSynchronized());
    ASSERT_NE(unit("MM"), nullptr);
    // A read-only run does mark a stored unit that the XML no longer lists as deprecated; what it
    // leaves alone is which units exist.
    EXPECT_TRUE(unit("MM")->GetDeprecated());
    EXPECT_FALSE(unit("M")->GetDeprecated());
}

TEST_F(Measurement, WriteRefreshAddsAndDropsUnits) {
    open("units.xml");
    switchTo("units-unit-added.xml");
    manager->Refresh(false, false);
    ASSERT_NE(unit("KM"), nullptr);
    EXPECT_DOUBLE_EQ(unit("KM")->GetFromBasicFactor(), 0.001);
    EXPECT_EQ(unit("KM")->GetPartOf(), entity("LENGTH"));

    // A dropped unit in use stays, deprecated, and the units are out of line.
    switchTo("units-unit-dropped.xml");
    auto* field = catalogue.make<TFieldDef>();
    // A reference from a field definition is enough to count as use and keeps the unit from being
    // deleted.
    field->SetMeasurementUnit(unit("MM"));
    manager->Refresh(false, false);
    ASSERT_NE(unit("MM"), nullptr);
    EXPECT_TRUE(unit("MM")->GetDeprecated());
    EXPECT_FALSE(manager->GetSynchronized());
    EXPECT_EQ(unit("KM"), nullptr); // not in use: deleted
    // Not in use any more: deleted, and in line.
    field->SetMeasurementUnit(nullptr);
    manager->Refresh(false, false);
    EXPECT_EQ(unit("MM"), nullptr);
    EXPECT_TRUE(manager->GetSynchronized());
}

TEST_F(Measurement, FactorsCompareToTenDecimals) {
    open("units.xml");
    // This file's factors differ from the stored ones only past the tenth decimal, which counts as
    // equal.
    switchTo("units-factor-after-tenth-decimal.xml");
    manager->Refresh(true, false);
    EXPECT_TRUE(manager->GetSynchronized());
    // 0.001 stored against "0,001" in the XML.
    switchTo("units-unit-added.xml");
    manager->Refresh(false, false);
    unit("KM")->SetFromBasicFactor(0.001);
    manager->Refresh(true, false);
    EXPECT_TRUE(manager->GetSynchronized());
    // A real difference, ignored: written in write mode, still in line.
    unit("KM")->SetFromBasicFactor(0.002);
    // With factor differences ignored the flag stays true in both modes, but only the write run
    // brings the stored 0.002 back to the 0.001 of the XML.
    manager->Refresh(true, true);
    EXPECT_TRUE(manager->GetSynchronized());
    EXPECT_DOUBLE_EQ(unit("KM")->GetFromBasicFactor(), 0.002);
    manager->Refresh(false, true);
    EXPECT_TRUE(manager->GetSynchronized());
    EXPECT_DOUBLE_EQ(unit("KM")->GetFromBasicFactor(), 0.001);
    unit("KM")->SetFromBasicFactor(0.002);
    // The same difference counts once the second argument is false.
    manager->Refresh(true, false);
    EXPECT_FALSE(manager->GetSynchronized());
}

TEST_F(Measurement, BrokenUnitsXmlChangesNothingInWriteMode) {
    open("units.xml");
    for (const char* file :
         {"units-empty.xml", "units-malformed.xml", "units-no-root.xml", "units-no-nature.xml"}) {
        switchTo(file);
        // Remembered for each file because the read-only run at the end of a pass leaves MM
        // deprecated: it is false for the first file and true from the second on.
        const bool deprecated = unit("MM")->GetDeprecated();
        try {
            // Write mode must raise before touching anything. An XML that lists no units would
            // otherwise look as if all had been dropped, and those not in use would be deleted.
            manager->Refresh(false, false);
            ADD_FAILURE() << file << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).contains(QString::fromUtf8("Справочник единиц измерения")))
                << e.what();
        }
        EXPECT_FALSE(manager->GetSynchronized()) << file;
        EXPECT_EQ(count("MeasurementUnit"), 6) << file;
        EXPECT_EQ(count("MeasurementEntity"), 3) << file;
        EXPECT_EQ(unit("MM")->GetDeprecated(), deprecated) << file;
        // Read-only: everything counts as unlisted, nothing goes.
        manager->Refresh(true, false);
        EXPECT_FALSE(manager->GetSynchronized()) << file;
        EXPECT_TRUE(unit("MM")->GetDeprecated()) << file;
        EXPECT_EQ(count("MeasurementUnit"), 6) << file;
    }
}

TEST_F(Measurement, UnitsFileFromTheMachineSettingInItsDeclaredEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("units-1251.xml"));
    const QString xml = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<MNatureCol><MNature ID=\"L\" Name=\"Длина\">"
        "<MUnitCol><BasicUnit ID=\"M\" Name=\"Метр\" Designation=\"м\"/></MUnitCol></MNature></MNatureCol>");
    {
        // The inner block closes the file, so its bytes are on disk before the provider reads
        // them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251");
        f.write(cp1251(xml));
    }
    auto& machine = platform::Registry::root(platform::RegistryRoot::LocalMachine);
    ASSERT_TRUE(
        machine.writeString(TFileUnitsProvider::UnitsFileSettingsKey, QStringLiteral("UnitsFile"), path));
    EXPECT_EQ(TFileUnitsProvider::UnitsFilePath(), path);
    SetUnitsProvider(nullptr); // the program's provider
    manager = catalogue.make<TMeasurementManager>();
    // The manager already holds the XML, so the machine-wide setting can go at once; a later
    // failed assertion then cannot leave it behind for other tests.
    machine.deleteValue(TFileUnitsProvider::UnitsFileSettingsKey, QStringLiteral("UnitsFile"));
    // The text comes back decoded by the encoding named in its own declaration; read as UTF-8, the
    // Cyrillic names would be damaged.
    EXPECT_EQ(manager->GetXml(), xml);
    manager->Refresh(false, false);
    ASSERT_TRUE(unit("M"));
    EXPECT_EQ(unit("M")->GetCaption(), QString::fromUtf8("Метр"));
    // With the setting deleted, the path falls back to the units file in the data directory.
    EXPECT_TRUE(TFileUnitsProvider::UnitsFilePath().endsWith(QStringLiteral("/data/units.xml")));
}

// The units reference the program ships: every nature has its basic unit with factor 1 and every unit
// converts; the conversions agree with values known independently of the file (SI definitions,
// 1 kgf = 9.80665 N, 1 in = 25.4 mm, 0 °C = 273.15 K).
TEST_F(Measurement, ShippedReferenceConvertsAsTheDefinitionsSay) {
    // Opening already stores the units in write mode; the read-only run that follows checks that
    // what was stored matches the same XML.
    open(VD_SHIPPED_UNITS);
    ASSERT_FALSE(manager->GetXml().isEmpty());
    manager->Refresh(true, false);
    EXPECT_TRUE(manager->GetSynchronized()) << "a second refresh finds everything in line";
    for (const char* nature : {"LENGTH", "AREA", "MASS", "FORCE", "PRESSURE", "TEMPERATURE", "DENSITY",
                               "TIME", "ANGLE", "HARDNESS"}) {
        TMeasurementEntity* e = entity(nature);
        ASSERT_NE(e, nullptr) << nature;
        ASSERT_NE(e->GetBasicUnit(), nullptr) << nature;
        EXPECT_EQ(e->GetBasicUnit()->GetFromBasicFactor(), 1.0) << nature;
        EXPECT_TRUE(e->GetValid()) << nature;
    }
    struct Row {
        const char* from;
        double value;
        const char* to;
        double expected;
    } rows[] = {
        {"KGF_MM2", 1, "MPA", 9.80665}, {"KGF_CM2", 1, "MPA", 0.0980665},
        {"MPA", 1, "N_MM2", 1},         {"BAR", 1, "KPA", 100},
        {"ATM", 1, "PA", 101325},       {"KGF", 1, "N", 9.80665},
        {"TF", 1, "KN", 9.80665},       {"C", 0, "K", 273.15},
        {"C", 100, "F", 212},           {"F", 32, "C", 0},
        {"K", 0, "C", -273.15},         {"IN", 1, "MM", 25.4},
        {"MM", 1000, "M", 1},           {"UM", 1, "MM", 0.001},
        {"CM2", 1, "MM2", 100},         {"G_CM3", 7.85, "KG_M3", 7850},
        {"T_M3", 1, "G_CM3", 1},        {"T", 1, "KG", 1000},
        {"G", 1, "KG", 0.001},          {"H", 1, "S", 3600},
        {"D", 1, "MIN", 1440},          {"DEG", 180, "RAD", 3.141592653589793},
        {"AMIN", 60, "DEG", 1},         {"HV", 200, "HARDNESS_MPA", 1961.33},
    };
    for (const Row& r : rows) {
        TMeasurementUnit* from = unit(r.from);
        TMeasurementUnit* to = unit(r.to);
        ASSERT_NE(from, nullptr) << r.from;
        ASSERT_NE(to, nullptr) << r.to;
        // Checked apart from the number, since a matching value alone would not show that the two
        // units belong together.
        EXPECT_TRUE(from->compatible(to)) << r.from << " " << r.to;
        const double got = manager->ToUnit(r.value, from, to);
        // The tolerance is relative for large results and absolute below 1: about 1e-4 for 101325
        // Pa, and 1e-9 for 0.001 or for an expected 0, where a purely relative one would allow no
        // rounding at all.
        EXPECT_NEAR(got, r.expected, 1e-9 * std::max(1.0, std::abs(r.expected)))
            << r.value << " " << r.from << " -> " << r.to;
    }
}

} // namespace
