// The reply format of catalogue objects as golden replies over the seeded catalogue, extended with a
// group value, a value in a context, a text value without a readable unit, a composite, a third typo
// size and number formats: each Options bit, the property filter, own values hiding inherited ones,
// the classification leaf and its prototype, and the two sides of a sortament-material pair.
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/UTrelmo.h"
#include "Client/model/Integrator1C.h"
#include "tests/Client/automation/AutomationFixture.h"

using namespace automationtest;
using automation::Ptr;

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The response's XML text as an outline, one item a line, indented by depth:
//   "object <classid> | <objectid> | <displayname>" and "<name> = <value>" (trailing blanks dropped).
// Markers keep their library names. Every attribute and object of the XML is there, in order.
void OutlineCollection(QXmlStreamReader& r, int depth, QStringList& out);

// Expects the reader on the start element of an item and leaves it on the matching end element,
// which the loops of the callers depend on. An attribute and an object share the code: the first
// field takes the name or class, the second the value or key, the third the display name.
void OutlineItem(QXmlStreamReader& r, int depth, QStringList& out) {
    const bool object = r.name() == QLatin1String("object");
    QString fields[3];
    // Collected apart from out, so that the item's own line can be written before the lines of its
    // children, wherever the fields stand in the XML.
    QStringList children;
    while (r.readNextStartElement()) {
        // The name is a view into the reader, so it is compared before a branch reads on and is
        // not used after that.
        const auto n = r.name();
        if (n == QLatin1String("attributecollection") || n == QLatin1String("objectcollection"))
            OutlineCollection(r, depth + 1, children);
        else if (n == QLatin1String("name") || n == QLatin1String("classid"))
            fields[0] = r.readElementText();
        else if (n == QLatin1String("value") || n == QLatin1String("objectid"))
            fields[1] = r.readElementText();
        else if (n == QLatin1String("displayname"))
            fields[2] = r.readElementText();
        else
            r.skipCurrentElement();
    }
    // A depth of -1 gives an empty indent, because QString makes an empty string of a negative
    // length.
    const QString indent(depth, u' ');
    out << (object ? indent + QStringLiteral("object ") + fields[0] + QStringLiteral(" | ") + fields[1] +
                         QStringLiteral(" | ") + fields[2]
                   : indent + fields[0] + QStringLiteral(" = ") + fields[1]);
    out << children;
}

// Recurses with OutlineItem, which calls back for nested collections one level deeper. The reader
// stands on the collection's start element on entry and on its end element on return.
void OutlineCollection(QXmlStreamReader& r, int depth, QStringList& out) {
    while (r.readNextStartElement())
        OutlineItem(r, depth, out);
}

// Skips the response element and walks its collections. Starting at -1 puts the top objects and
// their attributes both at the left margin; the next level is indented by one blank.
QString Outline(const QString& xml) {
    QXmlStreamReader r(xml);
    QStringList out;
    if (r.readNextStartElement())
        while (r.readNextStartElement())
            OutlineCollection(r, -1, out);
    // A reply that is not well-formed fails here with the parser's message, instead of only as a
    // shortened outline.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    // Blanks are cut from the whole line, so an empty value reads "Description =" and the golden
    // texts need no trailing blanks. A value that itself ends in blanks loses them too.
    for (QString& line : out)
        while (line.endsWith(u' '))
            line.chop(1);
    return out.join(u'\n');
}

// The tests of this fixture read the same extended catalogue. A test that adds objects has to
// delete them again, as the classification leaf test does, or the golden replies of the others may
// change.
class ToolsTest : public CatalogueSpace {
protected:
    static void SetUpTestSuite() { OpenSpace(&Extend); }
    // Runs once for the suite, after the seeded space is open. The keys of the new definitions and
    // of the context are fixed because the golden replies quote them.
    static void Extend() {
        auto* steels = find<TMaterialGroup>(Q("Стали"));
        auto* steel20 = find<TMaterial>(Q("Сталь 20"));
        // The golden replies keep the steel without the seed's description; a case of its own writes one.
        SetDescriptionText(steel20, {});
        auto* d16 = find<TMaterial>(Q("Д16"));
        auto* meterMass = find<TPropDef>(Q("Масса погонного метра"));
        auto* diameter = find<TPropDef>(Q("Диаметр"));
        auto* physics = find<TPropDefGroup>(Q("Физические свойства"));
        auto* mass = findIf<TMeasurementEntity>([](auto* e) { return e->GetId() == Q("MASS"); });
        auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
        // Checked together before the first use, so a change in the seed shows as a failed
        // assertion and not as a null dereference.
        ASSERT_TRUE(steels && steel20 && d16 && meterMass && diameter && physics && mass && roundBar);
        // The codes are what replies print as PropCode and what the property filter is compared
        // with, ignoring case: "mass" selects MASS.
        meterMass->setString(TPropDef::M_code, Q("MASS"));
        diameter->setString(TPropDef::M_code, Q("D"));
        auto* density = make<TPropDef>();
        density->SetObjectID(Q("V00000000000000000000000000DE0001"));
        density->SetName(Q("Плотность"));
        density->setString(TPropDef::M_code, Q("DENS"));
        density->SetPropType(0);
        density->SetPartOf(physics);
        // Shares the measurement entity of the mass property, which is why the golden replies show
        // KG and "кг" for the density.
        density->SetMeasurementEntity(mass);
        // An entity without units. The note property hangs on it, so its MUnitID and
        // MUnitDesignation come out empty.
        auto* noUnits = make<TMeasurementEntity>();
        noUnits->SetId(Q("NONE"));
        noUnits->SetCaption(Q("Без единиц"));
        auto* note = make<TPropDef>();
        note->SetObjectID(Q("V00000000000000000000000000DE0002"));
        note->SetName(Q("Примечание"));
        note->setString(TPropDef::M_code, Q("NOTE"));
        note->SetPropType(2);
        note->SetPartOf(physics);
        note->SetMeasurementEntity(noUnits);
        // A value in this context stands beside the value without one: the steel's own density
        // here does not hide the density inherited from its group.
        auto* building = make<TContext>();
        building->SetObjectID(Q("V00000000000000000000000000C00001"));
        building->SetName(Q("Строительство"));

        // Makes a value with origin, minimum and maximum all equal to number. The format comes
        // back as ValueType: 1 is written as a single number, 2 as a range and 4 as text. For a
        // range the caller changes the maximum on the returned value.
        const auto value = [&](TPropHavingObject* owner, TPropDef* def, int format, double number,
                               const QString& text, TContext* context = nullptr) {
            auto* v = make<TPropValue>();
            v->SetPropDef(def);
            v->SetPropHavingObject(owner);
            v->SetFormatType(format);
            v->SetBu_Origin(number);
            v->SetBu_Min(number);
            v->SetBu_Max(number);
            v->SetTextValue(text);
            v->SetContext(context);
            return v;
        };
        // The seed's own value of the steel, and the group's values: one hidden by it, one inherited.
        for (TPropValue* v : steel20->GetPropValue())
            v->SetFormatType(1);
        // Hidden in the steel's replies, because the steel has a mass value of its own, 0.62, also
        // without a context.
        value(steels, meterMass, 1, 0.5, Q("0,5"));
        // The steel has no density of its own outside a context, so this 7.85 is listed as
        // inherited from "Стали".
        value(steels, density, 1, 7.85, Q("7,85"));
        // Raising only the maximum turns the value into the range written as "7.8 - 7.9".
        value(steel20, density, 2, 7.8, Q("7,8"), building)->SetBu_Max(7.9);
        value(steel20, note, 4, 0, Q("по заказу"));
        // Gives the round bar a text of its own, so the two sides of the pair have different
        // properties to show.
        value(roundBar, note, 4, 0, Q("мерной длины"));
        for (TTypoSizeValue* t : roundBar->GetTypoSizeValue())
            for (TPropValue* v : t->GetPropValue())
                v->SetFormatType(1);
        // A typo size without property values. It is listed with option 32 and has to disappear
        // when 64 is added.
        auto* round16 = make<TTypoSizeValue>();
        round16->SetItemValue(Q("16"));
        round16->setString(TTypoSizeValue::M_itemKey, Q("00000016"));
        round16->SetSortament(roundBar);

        // Д16 is part of the steel: its share by mass in kilograms.
        steel20->GetCompositeMembers().Add(d16);
        // Adding the member creates the TComposite that links the two materials. It is reached
        // through the parallel list, and being the steel's only one it is the first.
        TComposite* composite = *steel20->GetCompositeMembersComposite().begin();
        // Only this part is filled in. The other one, "recept", keeps its initial state and shows
        // in the golden reply as format "-", options 1024 and zero limits.
        TCompositePart* sostav = composite->GetPartSostav();
        sostav->SetVMin(10);
        sostav->SetVMax(20);
        sostav->SetOptions(1);
        sostav->SetMeasurementUnit(findIf<TMeasurementUnit>([](auto* u) { return u->GetId() == Q("KG"); }));
    }

    // Writes one object into a fresh response and returns its outline. The empty third argument of
    // WriteObject means that there is no target object, so a new one is added to the response;
    // leaf tells from which side a pair is seen.
    QString reply(osys::Object* x, int options, TAbsTreeLeaf* leaf = nullptr,
                  const QStringList& filter = {}) {
        const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
        WriteObject(x, response->objects(), {}, leaf, filter, options);
        return Outline(response->xml());
    }
    static QString lines(std::initializer_list<const char*> l) {
        QStringList out;
        for (const char* s : l)
            out << Q(s);
        return out.join(u'\n');
    }
};

// With -1 the reply holds the header and the properties, with -2 the header alone. This agrees
// with the bits: -1 has bit 1 set, -2 has it clear.
TEST_F(ToolsTest, NegativeOptionsWriteTheHeaderAndPropertiesOnly) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
    WriteObject(steel20, response->objects(), {}, nullptr, {Q("mass")}, -1);
    // Compared as full XML and not as an outline, because this also fixes what the outline drops:
    // the order of the elements, the empty ones and the nesting of collections.
    EXPECT_EQ(Indented(response->xml()), Q(R"(<response>
 <attributecollection/>
 <objectcollection>
  <object>
   <classid>Material</classid>
   <objectid>V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54</objectid>
   <displayname>Сталь 20 ГОСТ 1050-2013</displayname>
   <attributecollection>
    <attribute>
     <name>Properties</name>
     <value/>
     <attributecollection>
      <attribute>
       <name>PropCode</name>
       <value>MASS</value>
       <attributecollection>
        <attribute>
         <name>PropName</name>
         <value>Масса погонного метра</value>
        </attribute>
        <attribute>
         <name>PropID</name>
         <value>V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76</value>
        </attribute>
        <attribute>
         <name>MUnitID</name>
         <value>KG</value>
        </attribute>
        <attribute>
         <name>MUnitDesignation</name>
         <value>кг</value>
        </attribute>
        <attribute>
         <name>ContextID</name>
         <value/>
        </attribute>
        <attribute>
         <name>ContextName</name>
         <value/>
        </attribute>
        <attribute>
         <name>Inherited</name>
         <value/>
        </attribute>
        <attribute>
         <name>ValueType</name>
         <value>1</value>
        </attribute>
        <attribute>
         <name>Value</name>
         <value>0.62</value>
        </attribute>
        <attribute>
         <name>DisplayValue</name>
         <value>0.62</value>
        </attribute>
        <attribute>
         <name>InheritedName</name>
         <value/>
        </attribute>
       </attributecollection>
      </attribute>
     </attributecollection>
    </attribute>
   </attributecollection>
   <objectcollection/>
  </object>
 </objectcollection>
</response>)"))
        << "\n<<<\n"
        << Indented(response->xml()).toStdString() << "\n>>>";
    EXPECT_EQ(reply(steel20, -2),
              Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013)"))
        << "\n<<<\n"
        << reply(steel20, -2).toStdString() << "\n>>>";
}

// One golden outline for each option or combination. The options are bits that add up: 1 writes
// properties, 2 sizes, 4 parents, 32 typo sizes and 512 composites, while 16 and 64 narrow what 1
// and 32 write.
TEST_F(ToolsTest, GoldenReplies) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
    // An instance made of the round bar and the steel. Its replies contain both of these objects,
    // and its size D is written as 0.02 with the unit M for typo size 20.
    auto* instance = find<TSortamentEx>(Q("Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013"));
    struct Case {
        const char* label;
        osys::Object* x;
        int options;
        QString golden;
    };
    // Two effects are easy to miss. With option 1 the document nested in the steel gets a
    // "Properties" line too, though it is empty. With option 4 the parents are followed up to the
    // top: the steel lists "Стали", which in turn lists "Металлы".
    const std::vector<Case> cases = {
        {"0: header, name, description, kind attributes, the document", steel20, 0,
         Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Name = Сталь 20
Description =
Document = ГОСТ 1050-2013
Code = 20
Ability = 0
Status = 0
object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
 Name = ГОСТ 1050-2013
 Description =
 URL =)")},
        {"1: properties with the inherited one", steel20, 1,
         Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Name = Сталь 20
Description =
Properties =
 PropCode = DENS
  PropName = Плотность
  PropID = V00000000000000000000000000DE0001
  MUnitID = KG
  MUnitDesignation = кг
  ContextID =
  ContextName =
  Inherited = MaterialGroup:V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21
  ValueType = 1
  Value = 7.85
  DisplayValue = 7.85
  InheritedName = Стали
 PropCode = MASS
  PropName = Масса погонного метра
  PropID = V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76
  MUnitID = KG
  MUnitDesignation = кг
  ContextID =
  ContextName =
  Inherited =
  ValueType = 1
  Value = 0.62
  DisplayValue = 0.62
  InheritedName =
 PropCode = DENS
  PropName = Плотность
  PropID = V00000000000000000000000000DE0001
  MUnitID = KG
  MUnitDesignation = кг
  ContextID = V00000000000000000000000000C00001
  ContextName = Строительство
  Inherited =
  ValueType = 2
  MinValue = 7.8
  MaxValue = 7.9
  DisplayValue = 7.8 - 7.9
  InheritedName =
 PropCode = NOTE
  PropName = Примечание
  PropID = V00000000000000000000000000DE0002
  MUnitID =
  MUnitDesignation =
  ContextID =
  ContextName =
  Inherited =
  ValueType = 4
  Value = по заказу
  DisplayValue = по заказу
  InheritedName =
Document = ГОСТ 1050-2013
Code = 20
Ability = 0
Status = 0
object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
 Name = ГОСТ 1050-2013
 Description =
 Properties =
 URL =)")},
        {"16: inherited left out", steel20, 1 + 16,
         Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Name = Сталь 20
Description =
Properties =
 PropCode = MASS
  PropName = Масса погонного метра
  PropID = V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76
  MUnitID = KG
  MUnitDesignation = кг
  ContextID =
  ContextName =
  Inherited =
  ValueType = 1
  Value = 0.62
  DisplayValue = 0.62
  InheritedName =
 PropCode = DENS
  PropName = Плотность
  PropID = V00000000000000000000000000DE0001
  MUnitID = KG
  MUnitDesignation = кг
  ContextID = V00000000000000000000000000C00001
  ContextName = Строительство
  Inherited =
  ValueType = 2
  MinValue = 7.8
  MaxValue = 7.9
  DisplayValue = 7.8 - 7.9
  InheritedName =
 PropCode = NOTE
  PropName = Примечание
  PropID = V00000000000000000000000000DE0002
  MUnitID =
  MUnitDesignation =
  ContextID =
  ContextName =
  Inherited =
  ValueType = 4
  Value = по заказу
  DisplayValue = по заказу
  InheritedName =
Document = ГОСТ 1050-2013
Code = 20
Ability = 0
Status = 0
object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
 Name = ГОСТ 1050-2013
 Description =
 Properties =
 URL =)")},
        {"4: parents", steel20, 4,
         Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Name = Сталь 20
Description =
Document = ГОСТ 1050-2013
Code = 20
Ability = 0
Status = 0
object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
 Name = ГОСТ 1050-2013
 Description =
 URL =
 object GostMatGroup | V6280BC1D74AC523C57FABF848C462956 | Документы на материал
  Name = Документы на материал
  Description =
object MaterialGroup | V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21 | Стали
 Name = Стали
 Description =
 object MaterialGroup | V1A6C0E2B5D7F4C1A9E3B8D2F6A4C7E10 | Металлы
  Name = Металлы
  Description =)")},
        {"512: composites", steel20, 512,
         Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Name = Сталь 20
Description =
Document = ГОСТ 1050-2013
Code = 20
Ability = 0
Status = 0
composites =
 parts = V6F1B5D7A0C2E8B6F4D8A3C7E1F9B2D65
  sostav =
   format = 10
   options = 1
   min = 10
   max = 20
   measurementUnit = KG
   derivedMUnitDesignation = кг
  recept =
   format = -
   options = 1024
   min = 0
   max = 0
object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
 Name = ГОСТ 1050-2013
 Description =
 URL =)")},
        {"32: typo sizes between the markers", roundBar, 32,
         Q(R"(object Sortament | V5A1F8AB6E39E87358979CF65E19A3FA0 | Круг горячекатаный ГОСТ 2590-2006
Name = Круг горячекатаный
Description =
Document = ГОСТ 2590-2006
DefSizes =
 DefSize = D
  DefSizeName = Диаметр
  MUnitID = M
  MUnitDesignation = м
  ObjectID = V0F696C6F388E211E02B1DBDAAB77A12C
  Description =
TypoSizes =
 {AC7BCE06-5458-4191-9BD1-8E975C142377} = 0
 16 =
 20 =
 25 =
 {AC7BCE06-5458-4191-9BD1-8E975C142377} = 1
object Shape | V1D9D3397B0E0F7D3B502B8F84EA01F39 | Круг
 Name = Круг
 Description =
object Processing | VD73DD613C79FA79C56CBF1FDFA92DB44 | Горячекатаный
 Name = Горячекатаный
 Description =
object GOST_SORT | V6A1C730E028CBFEB24F472539DC31385 | ГОСТ 2590-2006
 Name = ГОСТ 2590-2006
 Description =
 URL =)")},
        {"32+64: only typo sizes with values", roundBar, 32 + 64,
         Q(R"(object Sortament | V5A1F8AB6E39E87358979CF65E19A3FA0 | Круг горячекатаный ГОСТ 2590-2006
Name = Круг горячекатаный
Description =
Document = ГОСТ 2590-2006
DefSizes =
 DefSize = D
  DefSizeName = Диаметр
  MUnitID = M
  MUnitDesignation = м
  ObjectID = V0F696C6F388E211E02B1DBDAAB77A12C
  Description =
TypoSizes =
 {AC7BCE06-5458-4191-9BD1-8E975C142377} = 0
 20 =
 25 =
 {AC7BCE06-5458-4191-9BD1-8E975C142377} = 1
object Shape | V1D9D3397B0E0F7D3B502B8F84EA01F39 | Круг
 Name = Круг
 Description =
object Processing | VD73DD613C79FA79C56CBF1FDFA92DB44 | Горячекатаный
 Name = Горячекатаный
 Description =
object GOST_SORT | V6A1C730E028CBFEB24F472539DC31385 | ГОСТ 2590-2006
 Name = ГОСТ 2590-2006
 Description =
 URL =)")},
        {"2: sizes under the instance's typo size", instance, 2,
         Q(R"(object SortamentEx | VDB2DC8EF5F465CDD984D80853C2A7454 | Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013
Name = Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013
Description =
Document =
Code = КР20-20
TypoSize = 20
 DefSize = D
  DefSizeName = Диаметр
  MUnitID = M
  MUnitDesignation = м
  Value = 0.02
Designation =
Status = 0
object Sortament | V5A1F8AB6E39E87358979CF65E19A3FA0 | Круг горячекатаный ГОСТ 2590-2006
 Name = Круг горячекатаный
 Description =
 Document = ГОСТ 2590-2006
 object Shape | V1D9D3397B0E0F7D3B502B8F84EA01F39 | Круг
  Name = Круг
  Description =
 object Processing | VD73DD613C79FA79C56CBF1FDFA92DB44 | Горячекатаный
  Name = Горячекатаный
  Description =
 object GOST_SORT | V6A1C730E028CBFEB24F472539DC31385 | ГОСТ 2590-2006
  Name = ГОСТ 2590-2006
  Description =
  URL =
object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
 Name = Сталь 20
 Description =
 Document = ГОСТ 1050-2013
 Code = 20
 Ability = 0
 Status = 0
 object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
  Name = ГОСТ 1050-2013
  Description =
  URL =)")},
        {"0: the instance without sizes", instance, 0,
         Q(R"(object SortamentEx | VDB2DC8EF5F465CDD984D80853C2A7454 | Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013
Name = Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013
Description =
Document =
Code = КР20-20
TypoSize = 20
Designation =
Status = 0
object Sortament | V5A1F8AB6E39E87358979CF65E19A3FA0 | Круг горячекатаный ГОСТ 2590-2006
 Name = Круг горячекатаный
 Description =
 Document = ГОСТ 2590-2006
 object Shape | V1D9D3397B0E0F7D3B502B8F84EA01F39 | Круг
  Name = Круг
  Description =
 object Processing | VD73DD613C79FA79C56CBF1FDFA92DB44 | Горячекатаный
  Name = Горячекатаный
  Description =
 object GOST_SORT | V6A1C730E028CBFEB24F472539DC31385 | ГОСТ 2590-2006
  Name = ГОСТ 2590-2006
  Description =
  URL =
object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
 Name = Сталь 20
 Description =
 Document = ГОСТ 1050-2013
 Code = 20
 Ability = 0
 Status = 0
 object GOST_Mat | V8F6C6065BE1B3EDAC28942E24CC4D642 | ГОСТ 1050-2013
  Name = ГОСТ 1050-2013
  Description =
  URL =)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString got = reply(c.x, c.options);
        // On a mismatch the whole reply is printed between the markers as well, so it can be read
        // in one piece.
        EXPECT_EQ(got, c.golden) << "\n<<<\n" << got.toStdString() << "\n>>>";
    }
}

// The filter is given in lower case and matches the code DENS. With -1 only the steel's own range
// in the context is written; the 7.85 inherited from the group has the same code but is left out.
TEST_F(ToolsTest, PropertyFilterOfOneCode) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    EXPECT_EQ(reply(steel20, -1, nullptr, {Q("dens")}),
              Q(R"(object Material | V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Properties =
 PropCode = DENS
  PropName = Плотность
  PropID = V00000000000000000000000000DE0001
  MUnitID = KG
  MUnitDesignation = кг
  ContextID = V00000000000000000000000000C00001
  ContextName = Строительство
  Inherited =
  ValueType = 2
  MinValue = 7.8
  MaxValue = 7.9
  DisplayValue = 7.8 - 7.9
  InheritedName =)"))
        << "\n<<<\n"
        << reply(steel20, -1, nullptr, {Q("dens")}).toStdString() << "\n>>>";
}

// A pair is written as seen from one of its ends: its key stays the same, but the display name and
// the properties are those of the other end.
TEST_F(ToolsTest, PairWrittenFromAMaterialAndFromASortament) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
    // Found by its two ends. Its key is the sortament's key followed directly by the material's,
    // which is the long identifier in the replies below.
    auto* pair = findIf<TSortamentMaterial>(
        [&](TSortamentMaterial* p) { return p->GetMaterial() == steel20 && p->GetSortament() == roundBar; });
    ASSERT_TRUE(pair);
    EXPECT_EQ(PairElement(pair, steel20), roundBar);
    EXPECT_EQ(PairElement(pair, roundBar), steel20);
    // Without a side to look from, the pair stands for itself.
    EXPECT_EQ(PairElement(pair, nullptr), pair);
    // Seen from the steel, the pair shows the name of the round bar and its single note, "мерной
    // длины".
    EXPECT_EQ(
        reply(pair, -1, steel20),
        Q(R"(object SortamentMaterial | V5A1F8AB6E39E87358979CF65E19A3FA0V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Круг горячекатаный ГОСТ 2590-2006
Properties =
 PropCode = NOTE
  PropName = Примечание
  PropID = V00000000000000000000000000DE0002
  MUnitID =
  MUnitDesignation =
  ContextID =
  ContextName =
  Inherited =
  ValueType = 4
  Value = мерной длины
  DisplayValue = мерной длины
  InheritedName =)"))
        << "\n<<<\n"
        << reply(pair, -1, steel20).toStdString() << "\n>>>";
    // Seen from the round bar, it shows the steel: its mass, the density range in the context and
    // the note "по заказу". The density inherited from the steel's group is not among them.
    EXPECT_EQ(
        reply(pair, -1, roundBar),
        Q(R"(object SortamentMaterial | V5A1F8AB6E39E87358979CF65E19A3FA0V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54 | Сталь 20 ГОСТ 1050-2013
Properties =
 PropCode = MASS
  PropName = Масса погонного метра
  PropID = V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76
  MUnitID = KG
  MUnitDesignation = кг
  ContextID =
  ContextName =
  Inherited =
  ValueType = 1
  Value = 0.62
  DisplayValue = 0.62
  InheritedName =
 PropCode = DENS
  PropName = Плотность
  PropID = V00000000000000000000000000DE0001
  MUnitID = KG
  MUnitDesignation = кг
  ContextID = V00000000000000000000000000C00001
  ContextName = Строительство
  Inherited =
  ValueType = 2
  MinValue = 7.8
  MaxValue = 7.9
  DisplayValue = 7.8 - 7.9
  InheritedName =
 PropCode = NOTE
  PropName = Примечание
  PropID = V00000000000000000000000000DE0002
  MUnitID =
  MUnitDesignation =
  ContextID =
  ContextName =
  Inherited =
  ValueType = 4
  Value = по заказу
  DisplayValue = по заказу
  InheritedName =)"))
        << "\n<<<\n"
        << reply(pair, -1, roundBar).toStdString() << "\n>>>";
}

// Covers both the choice of the root object and the reply of a leaf that is written as itself. The
// leaf gets neither a key nor a name, so its header has only "EK_" and an empty display name.
TEST_F(ToolsTest, ClassificationLeafIsReplacedByItsPrototypeUnlessLegacy) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* leaf = make<TClassificationLeaf>();
    leaf->SetProtoType(steel20);
    EXPECT_EQ(ReplyRoot(leaf, 0), steel20);
    // The legacy option keeps the leaf as root although it has a prototype.
    EXPECT_EQ(ReplyRoot(leaf, optLegacyObjectAsRoot), leaf);
    EXPECT_EQ(ReplyRoot(steel20, 0), steel20);
    // Null passes through, so a caller may hand over the result of a failed look-up but has to
    // test what it gets back.
    EXPECT_EQ(ReplyRoot(nullptr, 0), nullptr);
    // A leaf without a prototype has nothing to be replaced by and stays the root even without the
    // legacy option.
    auto* bare = make<TClassificationLeaf>();
    EXPECT_EQ(ReplyRoot(bare, 0), bare);
    // A reply holds what the file holds: the leaf is saved before it is written.
    Space().SystemPersistence()->save();
    // Written as itself, the leaf lists its prototype's values, all of them another object's.
    EXPECT_EQ(reply(leaf, 1, nullptr, {Q("mass")}), Q(R"(object ClassificationLeaf | EK_ |
Properties =
 PropCode = MASS
  PropName = Масса погонного метра
  PropID = V7A2C6E8B1D3F9C7A5E9B4D8F2A0C3E76
  MUnitID = KG
  MUnitDesignation = кг
  ContextID =
  ContextName =
  Inherited = Material:V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54
  ValueType = 1
  Value = 0.62
  DisplayValue = 0.62
  InheritedName = Сталь 20 ГОСТ 1050-2013)"))
        << "\n<<<\n"
        << reply(leaf, 1, nullptr, {Q("mass")}).toStdString() << "\n>>>";
    // The values of the prototype count as inherited, so option 16 removes them and the
    // "Properties" line stays with nothing below it.
    EXPECT_EQ(reply(leaf, 1 + 16), Q(R"(object ClassificationLeaf | EK_ |
Properties =)"))
        << "\n<<<\n"
        << reply(leaf, 1 + 16).toStdString() << "\n>>>";
    // The space is shared by the suite, so both leaves are removed again, and the save that
    // follows writes the removal to the catalogue.
    leaf->deleteObject();
    bare->deleteObject();
    Space().SystemPersistence()->save();
}

namespace {

// Two vodudorud of one group, one with a single value and one with twelve, each value of its own
// definition with its own measurement entity.
class ToolsFetchTest : public CatalogueSpace {
protected:
    // Opens a space of its own with a different extension, so the golden replies above are not
    // touched by these values.
    static void SetUpTestSuite() { OpenSpace(&Extend); }
    static void Extend() {
        auto* d16 = find<TMaterial>(Q("Д16"));
        auto* bronze = find<TMaterial>(Q("бронза БрАЖ9-4"));
        auto* physics = find<TPropDefGroup>(Q("Физические свойства"));
        ASSERT_TRUE(d16 && bronze && physics);
        // Value 0 goes to the bronze and values 1 to 12 to Д16, which makes the one and the twelve
        // that the test compares.
        for (int i = 0; i < 13; ++i) {
            // A separate entity, unit and definition for each value. Shared ones would be loaded
            // once and would hide a statement run for each value.
            auto* entity = make<TMeasurementEntity>();
            entity->SetId(QStringLiteral("E%1").arg(i));
            auto* unit = make<TMeasurementUnit>();
            unit->SetId(QStringLiteral("U%1").arg(i));
            unit->SetIsBasic(true);
            unit->SetPartOf(entity);
            auto* def = make<TPropDef>();
            def->SetName(QStringLiteral("Свойство %1").arg(i));
            def->SetPartOf(physics);
            def->SetMeasurementEntity(entity);
            auto* v = make<TPropValue>();
            v->SetPropDef(def);
            v->SetPropHavingObject(i == 0 ? static_cast<TPropHavingObject*>(bronze) : d16);
            v->SetFormatType(1);
            v->SetBu_Origin(i);
        }
    }
    // The statements that writing the object's properties runs in a fresh session.
    int statements(const QString& name) {
        // Drops what an earlier call loaded. Without it the second measurement could find its
        // lists in memory and count too few statements.
        EXPECT_TRUE(space.Reconnect());
        // Looked up after the reconnect, because it must belong to the new session, and before the
        // observer is set, so the look-up itself is not counted.
        TMaterial* m = find<TMaterial>(name);
        int count = 0;
        // The observer refers to a local variable, so it has to be removed before this method
        // returns.
        space.SystemPersistence()->setStatementObserver([&count](const QString&) { ++count; });
        const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
        WriteObject(m, response->objects(), {}, nullptr, {}, 1);
        space.SystemPersistence()->setStatementObserver(nullptr);
        // Makes sure that the values were really written, 12 for Д16 and 1 for the bronze.
        // Otherwise two replies that both came out empty would compare as equal in cost.
        EXPECT_EQ(response->object(0)->attribute(Q("Properties"))->attributes()->count(),
                  name == Q("Д16") ? 12 : 1);
        return count;
    }
};

} // namespace

// The lists a reply reads are fetched a list at a time, not object by object.
TEST_F(ToolsFetchTest, StatementsDoNotGrowWithTheValues) {
    const int one = statements(Q("бронза БрАЖ9-4"));
    const int twelve = statements(Q("Д16"));
    // Exact equality: twelve values with twelve definitions and entities may not cost one
    // statement more than a single value. A look-up added per value inside the writing code breaks
    // this test.
    EXPECT_EQ(twelve, one);
}

} // namespace
