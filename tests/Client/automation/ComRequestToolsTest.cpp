// The reply format of catalogue objects as golden replies over the seeded catalogue, extended with a
// group value, a value in a context, a text value without a readable unit, a composite, a third typo
// size and number formats: each Options bit, the property filter, own values hiding inherited ones,
// the classification leaf and its prototype, and the two sides of a sortament-material pair.
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/UTrelmo.h"
#include "tests/Client/automation/AutomationFixture.h"

using namespace automationtest;
using automation::Ptr;

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The response's XML text as an outline, one item a line, indented by depth:
//   "object <classid> | <objectid> | <displayname>" and "<name> = <value>".
// Markers keep their library names. Every attribute and object of the XML is there, in order.
void OutlineCollection(QXmlStreamReader& r, int depth, QStringList& out);

void OutlineItem(QXmlStreamReader& r, int depth, QStringList& out) {
    const bool object = r.name() == QLatin1String("object");
    QString fields[3];
    QStringList children;
    while (r.readNextStartElement()) {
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
    const QString indent(depth, u' ');
    out << (object ? indent + QStringLiteral("object ") + fields[0] + QStringLiteral(" | ") + fields[1] +
                         QStringLiteral(" | ") + fields[2]
                   : indent + fields[0] + QStringLiteral(" = ") + fields[1]);
    out << children;
}

void OutlineCollection(QXmlStreamReader& r, int depth, QStringList& out) {
    while (r.readNextStartElement())
        OutlineItem(r, depth, out);
}

QString Outline(const QString& xml) {
    QXmlStreamReader r(xml);
    QStringList out;
    if (r.readNextStartElement())
        while (r.readNextStartElement())
            OutlineCollection(r, -1, out);
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out.join(u'\n');
}

class ToolsTest : public CatalogueSpace {
protected:
    static void SetUpTestSuite() { OpenSpace(&Extend); }
    static void Extend() {
        auto* steels = find<TMaterialGroup>(Q("Стали"));
        auto* steel20 = find<TMaterial>(Q("Сталь 20"));
        auto* d16 = find<TMaterial>(Q("Д16"));
        auto* meterMass = find<TPropDef>(Q("Масса погонного метра"));
        auto* diameter = find<TPropDef>(Q("Диаметр"));
        auto* physics = find<TPropDefGroup>(Q("Физические свойства"));
        auto* mass = findIf<TMeasurementEntity>([](auto* e) { return e->GetId() == Q("MASS"); });
        auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
        ASSERT_TRUE(steels && steel20 && d16 && meterMass && diameter && physics && mass && roundBar);
        meterMass->setString(TPropDef::M_code, Q("MASS"));
        diameter->setString(TPropDef::M_code, Q("D"));
        auto* density = make<TPropDef>();
        density->SetName(Q("Плотность"));
        density->setString(TPropDef::M_code, Q("DENS"));
        density->SetPropType(0);
        density->SetPartOf(physics);
        density->SetMeasurementEntity(mass);
        auto* noUnits = make<TMeasurementEntity>();
        noUnits->SetId(Q("NONE"));
        noUnits->SetCaption(Q("Без единиц"));
        auto* note = make<TPropDef>();
        note->SetName(Q("Примечание"));
        note->setString(TPropDef::M_code, Q("NOTE"));
        note->SetPropType(2);
        note->SetPartOf(physics);
        note->SetMeasurementEntity(noUnits);
        auto* building = make<TContext>();
        building->SetName(Q("Строительство"));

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
        value(steels, meterMass, 1, 0.5, Q("0,5"));
        value(steels, density, 1, 7.85, Q("7,85"));
        value(steel20, density, 2, 7.8, Q("7,8"), building)->SetBu_Max(7.9);
        value(steel20, note, 4, 0, Q("по заказу"));
        value(roundBar, note, 4, 0, Q("мерной длины"));
        for (TTypoSizeValue* t : roundBar->GetTypoSizeValue())
            for (TPropValue* v : t->GetPropValue())
                v->SetFormatType(1);
        auto* round16 = make<TTypoSizeValue>();
        round16->SetItemValue(Q("16"));
        round16->setString(TTypoSizeValue::M_itemKey, Q("00000016"));
        round16->SetSortament(roundBar);

        // Д16 is part of the steel: its share by mass in kilograms.
        steel20->GetCompositeMembers().Add(d16);
        TComposite* composite = *steel20->GetCompositeMembersComposite().begin();
        TCompositePart* sostav = composite->GetPartSostav();
        sostav->SetVMin(10);
        sostav->SetVMax(20);
        sostav->SetOptions(1);
        sostav->SetMeasurementUnit(findIf<TMeasurementUnit>([](auto* u) { return u->GetId() == Q("KG"); }));
    }

    QString reply(osys::Object* x, int options, TAbsTreeLeaf* leaf = nullptr, const QStringList& filter = {}) {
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

} // namespace

TEST_F(ToolsTest, NegativeOptionsWriteTheHeaderAndPropertiesOnly) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
    WriteObject(steel20, response->objects(), {}, nullptr, {Q("mass")}, -1);
    EXPECT_EQ(Indented(response->xml()), Q("")) << Indented(response->xml()).toStdString();
    EXPECT_EQ(reply(steel20, -2), Q("")) << reply(steel20, -2).toStdString();
}

TEST_F(ToolsTest, GoldenReplies) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
    auto* instance = find<TSortamentEx>(Q("Круг 20 ГОСТ 2590-2006 / Сталь 20 ГОСТ 1050-2013"));
    struct Case {
        const char* label;
        osys::Object* x;
        int options;
        QString golden;
    };
    const std::vector<Case> cases = {
        {"0: header, name, description, kind attributes, the document", steel20, 0, Q("")},
        {"1: properties with the inherited one", steel20, 1, Q("")},
        {"16: inherited left out", steel20, 1 + 16, Q("")},
        {"4: parents", steel20, 4, Q("")},
        {"512: composites", steel20, 512, Q("")},
        {"32: typo sizes between the markers", roundBar, 32, Q("")},
        {"32+64: only typo sizes with values", roundBar, 32 + 64, Q("")},
        {"2: sizes under the instance's typo size", instance, 2, Q("")},
        {"0: the instance without sizes", instance, 0, Q("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString got = reply(c.x, c.options);
        EXPECT_EQ(got, c.golden) << got.toStdString();
    }
}

TEST_F(ToolsTest, PropertyFilterOfOneCode) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    EXPECT_EQ(reply(steel20, -1, nullptr, {Q("dens")}), Q("")) << reply(steel20, -1, nullptr, {Q("dens")}).toStdString();
}

TEST_F(ToolsTest, PairWrittenFromAMaterialAndFromASortament) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* roundBar = find<TSortament>(Q("Круг горячекатаный"));
    auto* pair = findIf<TSortamentMaterial>([&](TSortamentMaterial* p) {
        return p->GetMaterial() == steel20 && p->GetSortament() == roundBar;
    });
    ASSERT_TRUE(pair);
    EXPECT_EQ(PairElement(pair, steel20), roundBar);
    EXPECT_EQ(PairElement(pair, roundBar), steel20);
    EXPECT_EQ(PairElement(pair, nullptr), pair);
    EXPECT_EQ(reply(pair, -1, steel20), Q("")) << reply(pair, -1, steel20).toStdString();
    EXPECT_EQ(reply(pair, -1, roundBar), Q("")) << reply(pair, -1, roundBar).toStdString();
}

TEST_F(ToolsTest, ClassificationLeafIsReplacedByItsPrototypeUnlessLegacy) {
    auto* steel20 = find<TMaterial>(Q("Сталь 20"));
    auto* leaf = make<TClassificationLeaf>();
    leaf->SetProtoType(steel20);
    EXPECT_EQ(ReplyRoot(leaf, 0), steel20);
    EXPECT_EQ(ReplyRoot(leaf, optLegacyObjectAsRoot), leaf);
    EXPECT_EQ(ReplyRoot(steel20, 0), steel20);
    EXPECT_EQ(ReplyRoot(nullptr, 0), nullptr);
    auto* bare = make<TClassificationLeaf>();
    EXPECT_EQ(ReplyRoot(bare, 0), bare);
    // Written as itself, the leaf lists its prototype's values, all of them another object's.
    EXPECT_EQ(reply(leaf, 1, nullptr, {Q("mass")}), Q("")) << reply(leaf, 1, nullptr, {Q("mass")}).toStdString();
    EXPECT_EQ(reply(leaf, 1 + 16), Q("")) << reply(leaf, 1 + 16).toStdString();
    leaf->deleteObject();
    bare->deleteObject();
}
