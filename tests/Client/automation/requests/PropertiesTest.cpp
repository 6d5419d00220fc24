// The property requests: the reading pair with its XML, "SetProperty" per property type (what the
// catalogue stores, and refusals that store nothing), and "SetPropertyDialog" with recording stand-ins
// in the dialog's slots.
#include "Client/automation/ComRequestProperties.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/values/PropDefCommon.h"
#include "Client/model/values/ValueTexts.h"
#include "RequestsFixture.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QSqlError>
#include <QXmlStreamReader>

using namespace requeststest;

namespace {

// Sends property requests to a catalogue opened once for the whole suite and extended by
// AddDefinitions with the definitions the tests use. Set builds the attributes of a SetProperty
// request; ExpectStored runs it and checks that the change was written at once, and ExpectRefused
// covers the failures. Tests then read the value objects, the reply's XML or the database row to
// see what really changed. Because the catalogue is shared, a test that depends on an earlier
// value stores it first. The dialog test fills global service slots, which TearDown empties again.
const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kD16 = QStringLiteral("V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65");
const QString kMeterMass = QStringLiteral("V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76");
// AddDefinitions gives the pattern's diameter field the definition with this same id. The
// typo-size test needs the two to stay equal, or setting the property would not change the
// designation.
const QString kDiameter = QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C");

// The suite's definitions in the common group, by name: an enumeration, a text, a Boolean and a
// colour; the group "Стали" holds a note its vodudorud inherit. The round bar's typo-sizes are
// designated "Ø" and the diameter in millimetres.
void AddDefinitions(TObjectSpace& space) {
    osys::ObjectSpace& system = *space.GetSystem();
    // The group must already be in the opened catalogue, since the new definitions are placed in
    // it.
    auto* physics = static_cast<TPropDefGroup*>(FindObjectByKey(
        &system, QStringLiteral("PropDefGroup"), QStringLiteral("V6A111BAA43E84933CCA0B361ADB56315")));
    // The name serves as the code too. The tests look definitions up by name, so each name has to
    // stay unique.
    const auto def = [&](const char* name, int type) {
        auto* d = static_cast<TPropDef*>(system.create(QString::fromUtf8(TPropDef::ClassName)));
        d->SetName(Q(name));
        d->SetCode(Q(name));
        d->SetPartOf(physics);
        d->SetPropType(type);
        return d;
    };
    TPropDef* grade = def("Марка", 1);
    // The different letter cases matter: a test sends "abc" and expects the item "ABC" to be
    // found.
    for (const char* value : {"ABC", "Def"}) {
        auto* item =
            static_cast<TPropDefEnumItem*>(system.create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
        item->SetPropDef(grade);
        item->SetItemValue(Q(value));
    }
    TPropDef* note = def("Примечание", 2);
    def("Покрытие", 3);
    def("Цвет", 5);
    auto* steels = static_cast<TPropHavingObject*>(FindObjectByKey(
        &system, QStringLiteral("MaterialGroup"), QStringLiteral("V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21")));
    // The note is set on the group and not on a material, so Steel 20 has it only by inheritance.
    // The dialog test relies on this to see an inherited value open in another mode than an own
    // one.
    TPropValueRec record;
    record.PropDef = note;
    record.FormatType = 4;
    record.Factor = 1.0;
    record.Text = Q("для групп");
    steels->EnsurePropValue(note, nullptr, record, true);

    auto* roundBar = static_cast<TSortament*>(FindObjectByKey(
        &system, QStringLiteral("Sortament"), QStringLiteral("V5A1F8AB6E39E87358979CF65E19A3FA0")));
    TDesignationPattern* pattern = roundBar->GetDesignationPattern();
    // The pattern's existing fields are removed first, so that a designation consists of nothing
    // but the sign and the diameter.
    testsupport::Catalogue::clearFieldDefs(pattern);
    TFieldDef* sign = testsupport::Catalogue::fieldDef(pattern, 3, Q("Ø"));
    // Passing the sign places the diameter after it, which gives "Ø26" and not "26Ø".
    TFieldDef* diameter = testsupport::Catalogue::fieldDef(pattern, 1, {}, sign, 1);
    diameter->SetPropDef(static_cast<TPropDef*>(FindObjectByKey(
        &system, QStringLiteral("PropDef"), QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C"))));
    // The field shows the value in millimetres while the property holds it in its base unit: a
    // stored 0.026 appears as 26.
    diameter->SetMeasurementUnit(
        space.GetCurrentConfig()->GetMeasurementManager()->GetMeasurementUnitByID(QStringLiteral("MM")));
}

class Properties : public Requests {
protected:
    // Runs once, before the first test of the suite; AddDefinitions is passed along to fill the
    // catalogue.
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_properties"), AddDefinitions); }
    void TearDown() override {
        ClientServices().ShowPropValueEditorForValue = {};
        ClientServices().ShowPropValueEditorForPropDef = {};
    }
    static TPropDef* Def(const char* name) { return Find<TPropDef>(Q(name)); }
    // Puts the class, object and definition first and appends the values given. Set(kSteel20,
    // "Покрытие", {{"Value", "1"}}) yields ClassID, ObjectID, PropID and Value. The definition
    // must exist, as its id is read here.
    static std::vector<Attr> Set(const QString& object, const char* definition, std::vector<Attr> values,
                                 const char* cls = "Material") {
        std::vector<Attr> all{
            {"ClassID", Q(cls)}, {"ObjectID", object}, {"PropID", Def(definition)->GetObjectID()}};
        all.insert(all.end(), values.begin(), values.end());
        return all;
    }
    // Returns only a value the material holds itself, outside any context; one inherited from a
    // group is not returned. The owner must exist, and the result can be null.
    static TPropValue* ValueOf(const char* owner, const char* definition) {
        TMaterial* m = Find<TMaterial>(Q(owner));
        return m->GetOwnPropValueWithContext(Def(definition), nullptr);
    }
    // The request succeeded and stored what it changed at once.
    static void ExpectStored(const std::vector<Attr>& attributes, const std::string& label) {
        // Discards the writes recorded so far, so that those found after the request are its own.
        TakeWrites();
        const Reply r = Run(QStringLiteral("SetProperty"), attributes);
        EXPECT_EQ(r.code, 0) << label << ": " << r.message.toStdString();
        EXPECT_FALSE(TakeWrites().isEmpty()) << label;
        // No object may be left waiting to be saved, and the undo level must be back at 0, so the
        // request leaves no open step behind.
        EXPECT_EQ(DirtyCount(), 0u) << label;
        EXPECT_EQ(Space().UndoManager()->Level(), 0) << label;
    }
};

TEST_F(Properties, TheReadingRequestsCheckTheirParameters) {
    const std::vector<Attr> object{{"ClassID", "Material"}, {"ObjectID", kSteel20}};
    // Appends to a copy, so the shared object attributes stay the same for the next case.
    const auto with = [&](std::vector<Attr> more) {
        std::vector<Attr> all = object;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The action is matched without regard to case, so "GET" passes. An action that is absent
    // gives 3, one that is not supported gives 4, and FormatType is accepted as 0 but not as 1.
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        int code;
    } cases[] = {
        {"GET", with({{"Action", "GET"}}), 0},
        {"set", with({{"Action", "set"}}), 4},
        {"no action", object, 3},
        {"FormatType 1", with({{"Action", "get"}, {"FormatType", "1"}}), 4},
        {"FormatType 0", with({{"Action", "get"}, {"FormatType", "0"}}), 0},
        {"no such object", {{"ClassID", "Material"}, {"ObjectID", "V000"}, {"Action", "get"}}, 2},
    };
    for (const char* topic : {"Properties", "PropertiesAsXML"})
        for (const auto& c : cases) {
            const Reply r = Run(Q(topic), c.attributes);
            EXPECT_EQ(r.code, c.code) << topic << " " << c.label << ": " << r.message.toStdString();
            // A successful reply holds exactly one object, while a refused one holds none.
            EXPECT_EQ(r.response->count(), c.code ? 0 : 1) << topic << " " << c.label;
        }
    // Without "Options" the reply is that of 3, and the request shows the default.
    const QString defaulted = Run(QStringLiteral("Properties"), with({{"Action", "get"}})).response->xml();
    // The evaluator keeps its last request, so this must be read before the next Run replaces it.
    EXPECT_EQ(shared()->evaluator->Request()->attribute(QStringLiteral("Options"))->value(),
              QStringLiteral("3"));
    const QString three =
        Run(QStringLiteral("Properties"), with({{"Action", "get"}, {"Options", "3"}})).response->xml();
    EXPECT_EQ(defaulted, three);
    // Options 0 has to give a different reply; otherwise the equality above would hold even if the
    // option had no effect.
    EXPECT_NE(three,
              Run(QStringLiteral("Properties"), with({{"Action", "get"}, {"Options", "0"}})).response->xml());
}

TEST_F(Properties, TheXMLLeadsWithTheOptionsAndCarriesEveryValueEscaped) {
    // The text contains a less-than sign, an ampersand and quotes, the characters that would break
    // an XML attribute if written as they are.
    ExpectStored(Set(kD16, "Примечание", {{"Value", "a<b & \"c\""}}), "note");
    const std::vector<Attr> request{{"ClassID", "Material"}, {"ObjectID", kD16}, {"Action", "get"}};
    const Reply plain = Run(QStringLiteral("Properties"), request);
    const QString plainObject = plain.response->object(0)->xml();
    const Reply r = Run(QStringLiteral("PropertiesAsXML"), request);
    ASSERT_EQ(r.code, 0) << r.message.toStdString();
    ASSERT_EQ(r.response->count(), 1);
    // Both topics must describe the object identically; the XML text comes in addition, as an
    // attribute of the reply.
    EXPECT_EQ(r.response->object(0)->xml(), plainObject);
    QXmlStreamReader xml(r.attribute(QStringLiteral("xml")));
    QStringList elements;
    QStringList values;
    // The loop enters the root and then visits its children. Each child is skipped to its end so
    // that the next call finds its sibling, and the loop stops when the root closes.
    while (xml.readNextStartElement()) {
        elements << xml.name().toString();
        if (xml.name() == QLatin1String("Options")) {
            // The header names the separator the values are written with, so that a reader can
            // parse the numbers.
            EXPECT_EQ(xml.attributes().value(QStringLiteral("DecimalSeparator")).toString(),
                      QString(GetValueDecimalSeparator()));
        } else if (xml.name() == QLatin1String("Property")) {
            // Both the leading position of PropCode and the number of attributes are part of what
            // a client reads, so adding or moving one fails here.
            EXPECT_EQ(xml.attributes().first().name().toString(), QStringLiteral("PropCode"));
            EXPECT_EQ(xml.attributes().size(), 12);
            values << xml.attributes().value(QStringLiteral("Value")).toString();
        }
        if (xml.name() != QLatin1String("Properties"))
            xml.skipCurrentElement();
    }
    // The loop also stops on malformed XML, so only this check tells an early stop from a proper
    // end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_GE(elements.size(), 2);
    EXPECT_EQ(elements.mid(0, 2), (QStringList{"Properties", "Options"}));
    EXPECT_TRUE(values.contains(Q("a<b & \"c\""))) << values.join(u'|').toStdString();
    // Declared UTF-8 and written so: the letters stand as letters, found by a plain text search.
    const QString text = r.attribute(QStringLiteral("xml"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    EXPECT_TRUE(text.contains(Q("PropName=\"Примечание\""))) << text.left(400).toStdString();
    // Numeric character references would parse to the same letters, so the reader above cannot
    // notice them; this looks at the raw text.
    EXPECT_FALSE(text.contains(QStringLiteral("&#x"))) << text.left(400).toStdString();
}

TEST_F(Properties, EachTypeStoresItsRecord) {
    // Value type 3 stores a nominal value with its two limits: 10 as the origin, 9.5 as the
    // minimum and 10.2 as the maximum.
    ExpectStored(Set(kSteel20, "Масса погонного метра",
                     {{"ValueType", "3"}, {"Value", "10"}, {"MinValue", "9.5"}, {"MaxValue", "10.2"}}),
                 "tolerance");
    // The pointer is read again after the next request, so that request has to change this value
    // object instead of replacing it.
    TPropValue* mass = ValueOf("Сталь 20", "Масса погонного метра");
    ASSERT_NE(mass, nullptr);
    EXPECT_EQ(mass->GetFormatType(), 3);
    EXPECT_DOUBLE_EQ(mass->GetBu_Origin(), 10);
    EXPECT_DOUBLE_EQ(mass->GetBu_Min(), 9.5);
    EXPECT_DOUBLE_EQ(mass->GetBu_Max(), 10.2);

    ExpectStored(
        Set(kSteel20, "Масса погонного метра", {{"ValueType", "2"}, {"MinValue", "1"}, {"MaxValue", "2"}}),
        "range");
    // A range has no value of its own; its lower bound, 1, is stored as the origin.
    EXPECT_DOUBLE_EQ(mass->GetBu_Origin(), 1);
    EXPECT_DOUBLE_EQ(mass->GetBu_Max(), 2);

    ExpectStored(Set(kSteel20, "Марка", {{"Value", "abc"}}), "enumeration in other case");
    ASSERT_NE(ValueOf("Сталь 20", "Марка"), nullptr);
    ASSERT_NE(ValueOf("Сталь 20", "Марка")->GetEnumItem(), nullptr);
    // The stored value refers to the enumeration item, so the item's own spelling comes back and
    // not the one sent.
    EXPECT_EQ(ValueOf("Сталь 20", "Марка")->GetEnumItem()->GetItemValue(), QStringLiteral("ABC"));

    ExpectStored(Set(kSteel20, "Покрытие", {{"Value", "1"}}), "boolean");
    ASSERT_NE(ValueOf("Сталь 20", "Покрытие"), nullptr);
    EXPECT_TRUE(ValueOf("Сталь 20", "Покрытие")->GetAsBoolean());

    ExpectStored(Set(kSteel20, "Цвет", {{"Value", "255.0.0.0"}}), "colour");
    ASSERT_NE(ValueOf("Сталь 20", "Цвет"), nullptr);
    // A colour is recognised by its format type, 8, on the stored value.
    EXPECT_EQ(ValueOf("Сталь 20", "Цвет")->GetFormatType(), 8);
}

TEST_F(Properties, BadValuesAreRefusedAndStoreNothing) {
    // Stores false first, so that the check at the end can tell whether the refused "yes" changed
    // anything.
    ExpectStored(Set(kSteel20, "Покрытие", {{"Value", "0"}}), "the boolean before");
    // Takes the first measurement unit in the catalogue, as an object of a class that holds no
    // property values.
    const QString unit = QStringLiteral("P%1").arg(
        Space()
            .SystemPersistence()
            ->loadExtent(System().model().findClass(QStringLiteral("MeasurementUnit")))
            .at(0)
            ->id());
    // The code tells the kind of refusal: 2 for an unknown definition, 3 for a missing attribute,
    // 4 for a value not allowed, 8 for an object that takes no values, 333 for text that is no
    // number. In "a missing bound" the type needs both limits and MaxValue is left out. A null
    // message means the case names none.
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        int code;
        const char* message;
    } cases[] = {
        {"boolean yes", Set(kSteel20, "Покрытие", {{"Value", "yes"}}), 4,
         "SetProperty. \"yes\" - недопустимое значение атрибута \"Value\""},
        {"no enumeration item", Set(kSteel20, "Марка", {{"Value", "XYZ"}}), 4,
         "SetProperty. \"XYZ\" - недопустимое значение атрибута \"Value\""},
        {"no colour", Set(kSteel20, "Цвет", {{"Value", "красный"}}), 4, nullptr},
        {"value type 4", Set(kSteel20, "Масса погонного метра", {{"ValueType", "4"}, {"Value", "1"}}), 4,
         nullptr},
        {"no number", Set(kSteel20, "Масса погонного метра", {{"ValueType", "1"}, {"Value", "много"}}), 333,
         nullptr},
        {"a missing bound",
         Set(kSteel20, "Масса погонного метра", {{"ValueType", "3"}, {"Value", "1"}, {"MinValue", "0"}}), 3,
         nullptr},
        {"a unit of another quantity",
         Set(kSteel20, "Масса погонного метра", {{"ValueType", "1"}, {"Value", "7850"}, {"MUnitID", "MM"}}),
         4, "SetProperty. \"MM\" - недопустимое значение атрибута \"MUnitID\""},
        {"a unit the catalogue does not know",
         Set(kSteel20, "Масса погонного метра",
             {{"ValueType", "1"}, {"Value", "7850"}, {"MUnitID", "PARSEC"}}),
         4, "SetProperty. \"PARSEC\" - недопустимое значение атрибута \"MUnitID\""},
        {"a blank text", Set(kSteel20, "Примечание", {{"Value", " "}}), 4, nullptr},
        {"no definition",
         {{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"PropID", "V000"}, {"Value", "1"}},
         2,
         nullptr},
        {"an object without values", Set(unit, "Покрытие", {{"Value", "1"}}, "MeasurementUnit"), 8,
         "Отсутствует сопоставленный объект"},
    };
    for (const auto& c : cases)
        ExpectRefused(QStringLiteral("SetProperty"), c.attributes, c.code,
                      c.message ? Q(c.message) : QString(), c.label);
    // Still false, as stored at the start.
    EXPECT_FALSE(ValueOf("Сталь 20", "Покрытие")->GetAsBoolean());
}

TEST_F(Properties, ATypoSizeValueShowsInTheDesignation) {
    TTypoSizeValue* size = nullptr;
    // The size is found by its designation "25", which it still has although the pattern was
    // changed; it is rebuilt only when the request sets the value.
    for (osys::Object* o :
         Space().SystemPersistence()->loadExtent(System().model().findClass(QStringLiteral("TypoSizeValue"))))
        if (static_cast<TTypoSizeValue*>(o)->GetItemValue() == QLatin1String("25"))
            size = static_cast<TTypoSizeValue*>(o);
    ASSERT_NE(size, nullptr);
    TPropValue* value = size->GetOwnPropValueWithContext(Find<TPropDef>(Q("Диаметр")), nullptr);
    ASSERT_NE(value, nullptr);
    // The flag is switched off and saved, so finding it on afterwards shows that the request
    // itself set it.
    value->SetVisibleAtDesignation(false);
    Space().SystemPersistence()->save();
    ExpectStored({{"ClassID", "TypoSizeValue"},
                  {"ObjectID", QStringLiteral("P%1").arg(size->id())},
                  {"PropID", kDiameter},
                  {"ValueType", "1"},
                  {"Value", "0.026"}},
                 "typo-size");
    EXPECT_TRUE(value->GetVisibleAtDesignation());
    // No unit is sent, so 0.026 is taken in the base unit and stored unchanged; the pattern turns
    // it into 26 mm.
    EXPECT_DOUBLE_EQ(value->GetBu_Origin(), 0.026);
    // The designation was built again from the pattern and the new value, and stored with it.
    EXPECT_EQ(size->GetItemValue(), Q("Ø26"));
    // Reads the row with SQL, past the loaded objects, which would show the new text even if it
    // had not been written.
    QSqlQuery stored(Space().Connection());
    ASSERT_TRUE(
        stored.exec(QStringLiteral("SELECT ITEMVALUE FROM TYPOSIZEVALUE WHERE BOLD_ID = %1").arg(size->id())))
        << stored.lastError().text().toStdString();
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), Q("Ø26"));
}

TEST_F(Properties, TheDialogOpensOnTheValueOrForANewOne) {
    struct Opened {
        const char* how;
        qint32 mode;
        osys::Object* value;
        osys::Object* owner;
    };
    std::vector<Opened> opened;
    const auto request = [](const char* definition, const char* options) {
        return std::vector<Attr>{{"ClassID", "Material"},
                                 {"ObjectID", kSteel20},
                                 {"Client", "55"},
                                 {"PropID", Def(definition)->GetObjectID()},
                                 {"Options", options}};
    };
    // This has to come before the slots are filled: with no editor installed, the request answers
    // 1010.
    ExpectRefused(QStringLiteral("SetPropertyDialog"), request("Примечание", "1"), 1010,
                  QStringLiteral("Not implemented"), "no dialog");
    ClientServices().ShowPropValueEditorForValue = [&](TObjectSpace*, const TPropValueDialogMode& mode,
                                                       TPropValue* value, TPropHavingObject* owner) {
        opened.push_back({"value", mode.Mode, value, owner});
    };
    ClientServices().ShowPropValueEditorForPropDef = [&](TObjectSpace*, const TPropValueDialogMode& mode,
                                                         TPropHavingObject* owner, TContext*,
                                                         TPropDef* definition) {
        opened.push_back({"definition", mode.Mode, definition, owner});
    };
    TMaterial* d16 = Find<TMaterial>(Q("Д16"));
    // Mode 1 edits and mode 2 only shows. Options "1" asks for editing, yet the inherited note
    // opens in mode 2, because the value belongs to the group. With no value at all the other slot
    // is called, with the definition, in mode 1 so that a new value can be entered.
    const struct {
        const char* label;
        std::vector<Attr> attributes;
        const char* how;
        qint32 mode;
    } cases[] = {
        {"an inherited value, edit asked", request("Примечание", "1"), "value", 2},
        {"an own value, edit", request("Масса погонного метра", "1"), "value", 1},
        {"an own value, view", request("Масса погонного метра", "0"), "value", 2},
        {"no value",
         {{"ClassID", "Material"},
          {"ObjectID", d16->GetObjectID()},
          {"Client", "55"},
          {"PropID", Def("Цвет")->GetObjectID()},
          {"Options", "1"}},
         "definition",
         1},
    };
    for (const auto& c : cases) {
        // Both records are emptied for each case, so one opened dialog and one stored client
        // number must come from this request alone.
        opened.clear();
        Client().stored.clear();
        const Reply r = Run(QStringLiteral("SetPropertyDialog"), c.attributes);
        EXPECT_EQ(r.code, 0) << c.label << ": " << r.message.toStdString();
        ASSERT_EQ(opened.size(), 1u) << c.label;
        EXPECT_STREQ(opened[0].how, c.how) << c.label;
        EXPECT_EQ(opened[0].mode, c.mode) << c.label;
        EXPECT_EQ(Client().stored, std::vector<qint64>{55}) << c.label;
    }
    // Checked with the editors still installed, so the refusal comes from the option itself and
    // not from an empty slot.
    ExpectRefused(QStringLiteral("SetPropertyDialog"), request("Примечание", "2"), 4, {}, "options 2");
}

} // namespace
