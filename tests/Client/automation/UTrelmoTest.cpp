// The copies between library objects: attribute trees in order with children, duplicate names and
// deep levels; a request's objects left behind; the error of a response travelling as attributes; and
// the two markers.
#include "Client/automation/UTrelmo.h"
#include "tests/Client/automation/AutomationFixture.h"

using automation::Ptr;
using automationtest::Indented;
using namespace trelmo;

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// A tree with two attributes of one name, children on both, and a chain 300 levels deep.
void Fill(const Ptr<IBOAttributeCollection>& attrs) {
    attrs->add(Q("Size"), Q("1"))->attributes()->add(Q("Unit"), Q("мм"));
    attrs->add(Q("Size"), Q("2"))->attributes()->add(Q("Unit"), Q("м"));
    attrs->setListMode(true);
    Ptr<IBOAttribute> deep = attrs->add(Q("Deep"), Q("0"));
    for (int level = 1; level < 300; ++level)
        deep = deep->attributes()->add(Q("Deep"), QString::number(level));
    attrs->add(Q("Last"), Q("&<>\""));
}

int Depth(Ptr<IBOAttribute> a) {
    int depth = 0;
    while (a) {
        ++depth;
        a = a->attributes()->find(Q("Deep"));
    }
    return depth;
}

} // namespace

TEST(UTrelmo, CopyAttributesKeepsOrderNamesChildrenAndDepth) {
    const Ptr<IBOAttributeCollection> source = newAttributeCollection();
    Fill(source);
    const Ptr<IBOAttributeCollection> target = newAttributeCollection();
    target->add(Q("Old"), Q("gone"));
    CopyAttributes(source, target);
    ASSERT_EQ(target->count(), 4);
    EXPECT_EQ(target->item(0)->xml(), source->item(0)->xml());
    EXPECT_EQ(target->item(1)->xml(), source->item(1)->xml());
    EXPECT_EQ(target->item(1)->attributes()->item(0)->value(), Q("м"));
    EXPECT_EQ(Depth(target->item(2)), 300);
    EXPECT_EQ(target->item(3)->value(), Q("&<>\""));
    EXPECT_TRUE(target->listMode());
    EXPECT_FALSE(target->exists(Q("Old")));
    // A missing source leaves the target empty.
    CopyAttributes({}, target);
    EXPECT_EQ(target->count(), 0);
}

TEST(UTrelmo, CopyRequestTakesNameAndAttributesButNoObjects) {
    const Ptr<IBORequest> source = newRequest();
    source->setTopic(Q("Properties"));
    Fill(source->attributes());
    source->objects()->add(Q("Material"), Q("V1"), Q("Сталь"));
    const Ptr<IBORequest> target = newRequest();
    target->objects()->add(Q("Sortament"), Q("V2"), Q("Круг"));
    CopyRequest(source, target);
    EXPECT_EQ(target->topic(), Q("Properties"));
    EXPECT_EQ(target->attributes()->count(), 4);
    EXPECT_EQ(Depth(target->attribute(Q("Deep"))), 300);
    // The target's own objects are neither replaced nor joined by the source's.
    ASSERT_EQ(target->objects()->count(), 1);
    EXPECT_EQ(target->objects()->item(0)->objectId(), Q("V2"));
}

TEST(UTrelmo, CopyResponseCarriesObjectsTreesAndTheError) {
    const Ptr<IBOResponse> source = newResponse();
    const Ptr<IBOObject> material = source->addObject(Q("Material"), Q("V1"), Q("Сталь 20"));
    Fill(material->attributes());
    material->objects()->add(Q("GOST_Mat"), Q("V2"), Q("ГОСТ"))->attributes()->add(Q("URL"), Q("u"));
    source->addObject(Q("Material"), Q("V1"), Q("Сталь 20 (дубль)"));
    source->setError(2, Q("Объект не найден"));
    const Ptr<IBOResponse> target = newResponse();
    target->addObject(Q("Old"), Q("V0"), Q("old"));
    target->attributes()->add(Q("Old"), Q("1"));
    CopyResponse(source, target);
    EXPECT_EQ(target->xml(), source->xml());
    EXPECT_EQ(target->attributes()->find(Q("errorcode"))->asInteger(), 2);
    EXPECT_EQ(target->attributes()->find(Q("errormessage"))->value(), Q("Объект не найден"));
    // A missing source collection leaves the target's objects empty.
    CopyObjects({}, target->objects());
    EXPECT_EQ(target->count(), 0);
}

TEST(UTrelmo, Markers) {
    const Ptr<IBOAttributeCollection> attrs = newAttributeCollection();
    SetNumberAttribute(attrs, 0);
    SetNumberAttribute(attrs, 1);
    ASSERT_EQ(attrs->count(), 2);
    EXPECT_EQ(attrs->item(0)->name(), Q("{AC7BCE06-5458-4191-9BD1-8E975C142377}"));
    EXPECT_EQ(attrs->item(1)->value(), Q("1"));
    const Ptr<IBOObject> object = newObject();
    SetCaptionMarked(object, Q("Сталь 20"));
    EXPECT_EQ(object->classId(), Q("Сталь 20{6BD88E22-0D4E-47F4-8057-5AEB21C921C5}"));
    EXPECT_EQ(Indented(Q("<a><b>x</b></a>")), Q("<a>\n <b>x</b>\n</a>"));
}
