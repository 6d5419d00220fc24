// Every request that takes an object parameter or a key of an object (a search root, the listed sizes
// and pairs of a new sortament, the object a client gets or fills), given a key that names no object of
// the class the request binds: a key of an object of another class, a key of no object, a key of an
// object that was deleted. Each answers error 2 with the request's own text and leaves the catalogue as
// it was, down to the bytes of its file.
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/LocationObjects.h"
#include "RequestsFixture.h"

#include <QFile>
#include <set>

using namespace requeststest;

namespace {

const QString kMetals = QStringLiteral("V1A6C0E2B5D7F4C1A9E3B8D2F6A4C7E10");
const QString kSteels = QStringLiteral("V2B7D1F3C6E8A4D2B0F4C9E3A7B5D8F21");
const QString kGost2590Sort = QStringLiteral("V6A1C730E028CBFEB24F472539DC31385");
const QString kRolled = QStringLiteral("V9655C7317F4711BF87ABEC594AB63D08");
const QString kRoundBar = QStringLiteral("V5A1F8AB6E39E87358979CF65E19A3FA0");
const QString kSteel20 = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");
const QString kTu5228 = QStringLiteral("V93B81E504A6CB2D71F58DE40C2A67189");
const QString kDiameter = QStringLiteral("V0F696C6F388E211E02B1DBDAAB77A12C");

// The request's attributes with "@" standing for the key under test (in a value, or in a child
// attribute's name or value). The topics "GetObject" and "FillObject" stand for the connection's calls
// of those names, which take "ClassID" and "ObjectID".
struct KeyCase {
    const char* topic;
    const char* parameter; // the attribute that takes the key
    const char* boundClass;
    std::vector<Attr> attributes;
};

const QString kKey = QStringLiteral("@");

std::vector<KeyCase> Cases() {
    const auto objectOf = [](const char* topic, const char* cls, std::vector<Attr> more) {
        std::vector<Attr> all{{"ClassID", QString::fromUtf8(cls)}, {"ObjectID", kKey}};
        all.insert(all.end(), more.begin(), more.end());
        return KeyCase{topic, "ObjectID", cls, all};
    };
    const auto newOf = [](const char* cls, const char* parameter, const char* bound,
                          std::vector<Attr> fields) {
        std::vector<Attr> all{
            {"ClassID", QString::fromUtf8(cls)}, {"Client", "0"}, {"Name", QStringLiteral("Ключ")}};
        all.insert(all.end(), fields.begin(), fields.end());
        return KeyCase{"ObjectNew", parameter, bound, all};
    };
    return {
        objectOf("Properties", "Material", {{"Action", "get"}}),
        objectOf("PropertiesAsXML", "Material", {{"Action", "get"}}),
        objectOf("SetProperty", "Material", {{"PropID", kDiameter}, {"Value", "1"}}),
        {"SetProperty",
         "PropID",
         "PropDef",
         {{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"PropID", kKey}}},
        {"SetProperty",
         "ContextID",
         "Context",
         {{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"PropID", kDiameter}, {"ContextID", kKey}}},
        objectOf("SetPropertyDialog", "Material", {{"Client", "0"}, {"PropID", kDiameter}}),
        {"SetPropertyDialog",
         "PropID",
         "PropDef",
         {{"ClassID", "Material"}, {"ObjectID", kSteel20}, {"Client", "0"}, {"PropID", kKey}}},
        {"SetPropertyDialog",
         "ContextID",
         "Context",
         {{"ClassID", "Material"},
          {"ObjectID", kSteel20},
          {"Client", "0"},
          {"PropID", kDiameter},
          {"ContextID", kKey}}},
        objectOf("ObjectDialog", "Material", {{"Client", "0"}, {"ReadOnly", "1"}}),
        objectOf("ObjectUpdate", "Material", {{"Client", "0"}}),
        objectOf("ObjectDelete", "Material", {}),
        objectOf("EvaluateExpression", "Material", {{"Expression", "self.name"}}),
        {"MeasurementEntity", "ObjectID", "MeasurementEntity", {{"ObjectID", kKey}}},
        {"MeasurementUnit", "ObjectID", "MeasurementUnit", {{"ObjectID", kKey}}},
        {"CodificationObjects", "ObjectID", "CodificationGroup", {{"ObjectID", kKey}}},
        objectOf("SetCodeMaterialOrSortamentEx", "Material", {{"Code", "HACKED"}}),
        objectOf("GroupMembers", "MaterialGroup", {}),
        {"SelectContext", "ObjectID", "Context", {{"ObjectID", kKey}, {"Client", "0"}}},
        {"SelectProperty", "ObjectID", "PropDef", {{"ObjectID", kKey}, {"ShowDialog", "0"}, {"Client", "0"}}},
        objectOf("GroupVodudorud", "MaterialGroup", {}),
        objectOf("Substitutes", "Material", {}),
        objectOf("GetAdmCategoriesByObject", "Material", {}),
        objectOf("Sortaments", "Material", {{"Ability", "0"}}),
        {"SortamentMaterial",
         "Material.ObjectID",
         "Material",
         {{"Material.ObjectID", kKey}, {"Sortament.ObjectID", kRoundBar}}},
        {"SortamentMaterial",
         "Sortament.ObjectID",
         "Sortament",
         {{"Material.ObjectID", kSteel20}, {"Sortament.ObjectID", kKey}}},
        {"SizeInfo",
         "Sortament.ObjectID",
         "Sortament",
         {{"Sortament.ObjectID", kKey}, {"TypoSizeValue", "10"}}},
        {"SizeInfo",
         "Material.ObjectID",
         "Material",
         {{"Sortament.ObjectID", kRoundBar}, {"Material.ObjectID", kKey}, {"TypoSizeValue", "10"}}},
        {"SetSortamentMaterialGostTU",
         "Material.ObjectID",
         "Material",
         {{"Material.ObjectID", kKey}, {"Sortament.ObjectID", kRoundBar}, {"Gost_TU.ObjectID", kTu5228}}},
        {"SetSortamentMaterialGostTU",
         "Sortament.ObjectID",
         "Sortament",
         {{"Material.ObjectID", kSteel20}, {"Sortament.ObjectID", kKey}, {"Gost_TU.ObjectID", kTu5228}}},
        {"SetSortamentMaterialGostTU",
         "Gost_TU.ObjectID",
         "GOST_TU",
         {{"Material.ObjectID", kSteel20}, {"Sortament.ObjectID", kRoundBar}, {"Gost_TU.ObjectID", kKey}}},
        objectOf("SortamentProperty", "Sortament", {}),
        {"GetSortamentExBitMap", "ObjectID", "SortamentEx", {{"ObjectID", kKey}}},
        objectOf("GetGostTU_DP_PropDefs", "GOST_TU", {}),
        newOf("MaterialGroup", "PartOf", "MaterialGroup", {{"PartOf", kKey}}),
        newOf("Material", "PartOf", "MaterialGroup", {{"PartOf", kKey}}),
        newOf("Material", "GOST", "GOST_Mat", {{"PartOf", kSteels}, {"GOST", kKey}}),
        newOf("GOST_Mat", "PartOf", "GostMatGroup", {{"PartOf", kKey}}),
        newOf("Sortament", "PartOf", "SortamentGroup", {{"PartOf", kKey}, {"GOST", kGost2590Sort}}),
        newOf("Sortament", "GOST", "GOST_SORT", {{"PartOf", kRolled}, {"GOST", kKey}}),
        newOf("Sortament", "Shape", "Shape", {{"PartOf", kRolled}, {"GOST", kGost2590Sort}, {"Shape", kKey}}),
        newOf("Sortament", "Processing", "Processing",
              {{"PartOf", kRolled}, {"GOST", kGost2590Sort}, {"Processing", kKey}}),
        newOf("SortamentEx", "Sortament", "Sortament", {{"Sortament", kKey}, {"Material", kSteel20}}),
        newOf("SortamentEx", "Material", "Material", {{"Sortament", kRoundBar}, {"Material", kKey}}),
        newOf("SortamentEx", "GOST", "GOST_TU",
              {{"Sortament", kRoundBar}, {"Material", kSteel20}, {"GOST", kKey}}),
        newOf("Sortament", "PropDef", "PropDef",
              {{"PartOf", kRolled},
               {"GOST", kGost2590Sort},
               {"PropDef", "", {{kDiameter, ""}, {kKey, ""}}},
               {"SortamentMaterial", "", {{kSteel20, kTu5228}}}}),
        newOf("Sortament", "SortamentMaterial", "Material",
              {{"PartOf", kRolled},
               {"GOST", kGost2590Sort},
               {"PropDef", "", {{kDiameter, ""}}},
               {"SortamentMaterial", "", {{kSteel20, kTu5228}, {kKey, kTu5228}}}}),
        newOf("Sortament", "SortamentMaterial", "GOST_TU",
              {{"PartOf", kRolled},
               {"GOST", kGost2590Sort},
               {"PropDef", "", {{kDiameter, ""}}},
               {"SortamentMaterial", "", {{kSteel20, kKey}}}}),
        {"Search",
         "SearchRootID",
         "MaterialGroup",
         {{"SearchType", "5"}, {"SearchContext", "0"}, {"SearchRootID", kKey}}},
        {"Search",
         "SearchRootID",
         "SortamentGroup",
         {{"SearchType", "6"}, {"SearchContext", "0"}, {"SearchRootID", kKey}}},
        objectOf("GetObject", "Material", {{"Options", "0"}}),
        objectOf("FillObject", "Material", {{"Options", "0"}}),
    };
}

class ObjectKeys : public Requests {
protected:
    static void SetUpTestSuite() { OpenCatalogue(QStringLiteral("requests_keys")); }
    void TearDown() override {
        ClientServices().ShowSelectContext = {};
        ClientServices().SelectPropDef = {};
    }

    static QString DatabaseKey(osys::Object* o) { return QStringLiteral("P") + QString::number(o->id()); }

    // A key of an object of a class the parameter does not take: a property value's for a material
    // group, else a material's, or a definition's where a material is asked for.
    static QString WrongClassKey(const QString& bound) {
        const osys::ClassInfo* cls = System().model().findClass(bound);
        osys::Object* material = FindObjectByKey(&System(), QStringLiteral("Material"), kSteel20);
        osys::Object* definition = FindObjectByKey(&System(), QStringLiteral("PropDef"), kDiameter);
        if (bound == QLatin1String("MeasurementEntity"))
            return QStringLiteral("MM"); // a unit's id
        if (bound == QLatin1String("MeasurementUnit"))
            return QStringLiteral("LENGTH"); // an entity's id
        return DatabaseKey(material->isA(cls) ? definition : material);
    }

    // The database key and the object id of an object of the class that was saved and then deleted.
    static QStringList DeletedKeys(const QString& className) {
        static std::map<QString, QStringList> made;
        if (auto it = made.find(className); it != made.end())
            return it->second;
        osys::Object* o = System().create(className);
        if (auto* named = dynamic_cast<TNameAbleObject*>(o))
            named->SetName(QStringLiteral("Удалённый ") + className);
        if (auto* element = dynamic_cast<TMeasurementElement*>(o))
            element->SetId(QStringLiteral("DELETED_") + className.toUpper());
        Space().SystemPersistence()->save();
        QStringList keys{DatabaseKey(o)};
        if (const int objectId = o->classInfo()->memberIndex(QStringLiteral("objectID")); objectId >= 0)
            keys << o->getString(objectId);
        if (auto* element = dynamic_cast<TMeasurementElement*>(o))
            keys << element->GetId();
        o->deleteObject();
        Space().SystemPersistence()->save();
        made[className] = keys;
        return keys;
    }

    // A request, or the connection's object call as the connection makes it: the lookup into the
    // call's response, or into the object the caller gave.
    static Reply Call(const char* topic, const std::vector<Attr>& attributes) {
        const QString name = QString::fromUtf8(topic);
        if (name != QLatin1String("GetObject") && name != QLatin1String("FillObject"))
            return Run(name, attributes);
        const auto value = [&attributes](const char* attribute) {
            for (const Attr& a : attributes)
                if (a.name == QLatin1String(attribute))
                    return a.value;
            return QString();
        };
        Reply r;
        r.response = trelmo::newResponse();
        const automation::Ptr<trelmo::IBOObject> target =
            name == QLatin1String("FillObject") ? trelmo::newObject() : automation::Ptr<trelmo::IBOObject>();
        shared()->evaluator->GetObjectProperties(value("ClassID"), value("ObjectID"), target, r.response, {},
                                                 value("Options").toInt());
        if (target) {
            EXPECT_EQ(target->attributes()->count(), 0) << topic << " filled the object";
        }
        r.code = r.attribute(QStringLiteral("errorcode")).toInt();
        r.message = r.attribute(QStringLiteral("errormessage"));
        return r;
    }

    static QByteArray FileBytes() {
        if (!shared()->file)
            return {};
        QFile f(shared()->file->path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ObjectKeys, EveryObjectParameterRefusesAKeyOfAnotherClassNoObjectOrADeletedObject) {
    // The pickers would answer "not implemented" after the parameter check; with them filled the
    // check is the only refusal left.
    ClientServices().ShowSelectContext = [](TObjectSpace*, osys::Object*, bool) -> osys::Object* {
        return nullptr;
    };
    for (const KeyCase& c : Cases()) {
        const QString bound = QString::fromUtf8(c.boundClass);
        QStringList keys{WrongClassKey(bound), QStringLiteral("P999999"),
                         QStringLiteral("VFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")};
        keys << DeletedKeys(bound);
        for (const QString& key : keys) {
            const auto keyed = [&key](const QString& text) { return text == kKey ? key : text; };
            std::vector<Attr> attributes;
            for (const Attr& a : c.attributes) {
                Attr filled{a.name, keyed(a.value)};
                for (const auto& [name, value] : a.children)
                    filled.children.emplace_back(keyed(name), keyed(value));
                attributes.push_back(filled);
            }
            const std::string label = std::string(c.topic) + " " + c.parameter + "=" + key.toStdString();
            const QByteArray file = FileBytes();
            const Reply r = ExpectRefusedCall([&] { return Call(c.topic, attributes); }, 2, {}, label);
            EXPECT_EQ(r.response->objects()->count(), 0) << label;
            EXPECT_TRUE(r.message.contains(QStringLiteral("не существует")))
                << label << ": " << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(key)) << label << ": " << r.message.toStdString();
            EXPECT_EQ(FileBytes(), file) << label;
        }
    }
}

TEST_F(ObjectKeys, TheTableCoversEveryObjectParameterARequestDeclares) {
    std::set<std::string> covered;
    for (const KeyCase& c : Cases())
        covered.insert(std::string(c.topic) + "/" + c.parameter);
    TComRequestEvaluator& e = *shared()->evaluator;
    for (const TComRequestCatalogueEntry& entry : ComRequestCatalogue()) {
        const TComRequestTopicFactory* factory = FindRequestTopic(QString::fromUtf8(entry.Name));
        ASSERT_NE(factory, nullptr) << entry.Name;
        e.Request()->setTopic(QString::fromUtf8(entry.Name));
        e.Request()->attributes()->clear();
        e.Params().Clear();
        const auto topic = (*factory)();
        topic->Prepare(e);
        for (int i = 0; i < e.Params().Count(); ++i) {
            if (auto* p = dynamic_cast<TBOParamObject*>(e.Params().Items(i))) {
                EXPECT_TRUE(covered.count(std::string(entry.Name) + "/" + p->Name.toStdString()))
                    << entry.Name << " " << p->Name.toStdString();
            }
        }
        e.Params().Clear();
    }
}

// A group or a document goes only under a group of its own tree: a tree node of another tree is a key
// of the wrong class for "PartOf".
TEST_F(ObjectKeys, AParentOfAnotherTreeIsRefusedLikeAnyKeyOfTheWrongClass) {
    const struct {
        const char* cls;
        QString partOf;
    } cases[] = {{"MaterialGroup", kRolled}, {"SortamentGroup", kMetals}, {"GOST_Mat", kSteels}};
    for (const auto& c : cases) {
        const std::vector<Attr> attributes{
            {"ClassID", Q(c.cls)}, {"Client", "0"}, {"Name", Q("Чужое дерево")}, {"PartOf", c.partOf}};
        const QByteArray file = FileBytes();
        const Reply r = ExpectRefused(QStringLiteral("ObjectNew"), attributes, 2, {}, c.cls);
        EXPECT_TRUE(r.message.contains(c.partOf)) << r.message.toStdString();
        EXPECT_EQ(FileBytes(), file) << c.cls;
    }
}

// The keys of the right class still find their objects: a database key and an object id alike.
TEST_F(ObjectKeys, KeysOfTheBoundClassAreFoundInEitherForm) {
    osys::Object* steel = FindObjectByKey(&System(), QStringLiteral("Material"), kSteel20);
    ASSERT_NE(steel, nullptr);
    for (const QString& key : {kSteel20, DatabaseKey(steel)}) {
        const Reply r =
            Run(QStringLiteral("Properties"),
                {{"Action", "get"}, {"ClassID", "Material"}, {"ObjectID", key}, {"Options", "0"}});
        EXPECT_EQ(r.code, 0) << key.toStdString() << ": " << r.message.toStdString();
        ASSERT_EQ(r.response->objects()->count(), 1) << key.toStdString();
        EXPECT_EQ(r.response->objects()->item(0)->displayName(), Q("Сталь 20 ГОСТ 1050-2013"))
            << key.toStdString();
    }
    // A refused key leaves every key naming what it named: a material's key given as a unit's entity
    // does not make a definition's key find the material.
    osys::Object* definition = FindObjectByKey(&System(), QStringLiteral("PropDef"), kDiameter);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(Run(QStringLiteral("MeasurementEntity"), {{"ObjectID", DatabaseKey(steel)}}).code, 2);
    EXPECT_EQ(FindObjectByKey(&System(), QStringLiteral("PropDef"), DatabaseKey(definition)), definition);
    EXPECT_EQ(FindObjectByKey(&System(), QStringLiteral("Material"), DatabaseKey(definition)), nullptr);
    // A class above the object's own takes it too.
    EXPECT_EQ(FindObjectByKey(&System(), QStringLiteral("AbsTreeElement"), DatabaseKey(steel)), steel);
    EXPECT_EQ(FindObjectByKey(&System(), QStringLiteral("PropDef"), DatabaseKey(steel)), nullptr);
}

} // namespace
