/*
 * Runs the request, response, object and attribute classes through their two ways in: IDispatch
 * numbers or names, and the early-bound interfaces. Each test builds a small tree, in which a
 * response holds attributes and objects and these in turn hold attributes of their own, and reads
 * it back by index, by name or as XML. The late-binding tests also fix how failures surface: a raw
 * invoke() returns a code, while the typed wrappers throw Error. The remaining tests pin down
 * order, lookup by name, conversion of texts to typed values, and the exact XML. Each test makes
 * its own objects, so no state passes from one to another.
 */
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Serializable.h"
#include "platform/trelmo/Trelmo.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace automation;
using namespace trelmo;

namespace {

namespace rq = dispid::request;
namespace rs = dispid::response;
namespace ob = dispid::object;
namespace at = dispid::attribute;
namespace co = dispid::collection;

// A response as a late-bound client makes it: by ProgID, asked for the response interface.
Dispatch lateResponse() {
    // The check is EXPECT and not ASSERT because the ASSERT macros return without a value, which a
    // function returning Dispatch cannot do.
    const Ptr<IBOResponse> r = createObject<IBOResponse>(responseProgId());
    EXPECT_TRUE(r);
    return Dispatch(r);
}

TEST(TrelmoLateBinding, ResponseIsCreatedByProgIdAndAnswersItsInterface) {
    void* out = nullptr;
    // The interface asked for by uuid and the type in the cast below must agree, since a void
    // pointer carries no type to check. ASSERT ends the test on failure, before the null pointer
    // could be used.
    ASSERT_EQ(createInstance(QStringLiteral("Trelmo.BOResponse"),
                             uuid("{97AF12CB-8FF5-4DAF-94D0-2D9A65F64DE3}"), &out),
              hr::Ok);
    const Ptr<IBOResponse> response = Ptr<IBOResponse>::adopt(static_cast<IBOResponse*>(out));
    EXPECT_EQ(response->count(), 0);
    // Asking for an interface the object lacks yields an empty pointer and not an exception, so a
    // query result can be tested directly as a condition.
    EXPECT_TRUE(response.query<ISerializable>());
    EXPECT_FALSE(response.query<IBORequest>());
}

// The members callers reach by number, driven through IDispatch only.
TEST(TrelmoLateBinding, ResponseObjectsAndAttributesByDispatchId) {
    const Dispatch response = lateResponse();
    // The arguments go by position: class, object ID, display name. The three reads after the
    // identity check below confirm that order.
    const Dispatch first = response.callObject(rs::AddObject, {"Material", "M1", "Сталь 20"});
    const Dispatch second = response.callObject(rs::AddObject, {"Material", "M2", "Сталь 45"});
    EXPECT_EQ(response.get(rs::Count).toInt(), 2);
    // Indexes start at 0, so item 1 is the second object added. The comparison is by identity:
    // Item must hand out the stored object itself, not an equal copy, or later changes through it
    // would be lost.
    EXPECT_TRUE(response.getObject(rs::Item, {1}).ptr().sameObject(second.ptr()));

    EXPECT_EQ(first.get(ob::ObjectID).toString(), "M1");
    EXPECT_EQ(first.get(ob::DisplayName).toString(), "Сталь 20");
    EXPECT_EQ(first.get(ob::ClassID).toString(), "Material");

    // the added object is returned and can be filled further
    const Dispatch attrs = first.getObject(ob::Attributes);
    // The value is a text and is kept as given, with its decimal comma; nothing turns "7,85" into
    // a number here.
    const Dispatch density = attrs.callObject(dispid::attributes::Add, {"Density", "7,85"});
    // An attribute has a collection of its own, so the unit hangs below the density and not beside
    // it.
    density.getObject(at::Attributes).call(dispid::attributes::Add, {"Unit", "г/см3"});
    const Dispatch child =
        first.getObject(ob::Objects).callObject(dispid::objects::Add, {"Doc", "D1", "ГОСТ"});
    child.getObject(ob::Attributes).call(dispid::attributes::Add, {"Year", "1988"});

    // The count is 1 although two attributes were added through this branch: a collection counts
    // its direct members, and the unit belongs to the density.
    EXPECT_EQ(attrs.get(co::Count).toInt(), 1);
    const Dispatch again = attrs.getObject(co::Item, {0});
    EXPECT_EQ(again.get(at::Name).toString(), "Density");
    EXPECT_EQ(again.get(at::Value).toString(), "7,85");
    EXPECT_EQ(again.getObject(at::Attributes).getObject(co::Item, {0}).get(at::Value).toString(), "г/см3");
    EXPECT_EQ(first.getObject(ob::Objects).get(co::Count).toInt(), 1);
    EXPECT_EQ(first.getObject(ob::Objects).getObject(co::Item, {0}).get(ob::ClassID).toString(), "Doc");

    // The response has its own attribute collection, apart from those of its objects, so its count
    // starts from zero here.
    response.getObject(rs::Attributes).call(dispid::attributes::Add, {"Total", "2"});
    EXPECT_EQ(response.getObject(rs::Attributes).get(co::Count).toInt(), 1);

    // The texts come from each level of the tree: the response's attribute, both objects, the
    // nested attribute, the child object and the child's attribute. A level that the writer failed
    // to descend into would show up as a missing text.
    const QString xml = response.get(rs::XML).toString();
    for (const char* text :
         {"Total", "M1", "M2", "Сталь 45", "Density", "7,85", "г/см3", "D1", "ГОСТ", "1988"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(text))) << text;
    // An object can also be written by itself; its XML then starts at its own element, whose
    // opening tag is 8 characters long.
    EXPECT_EQ(first.get(ob::XML).toString().left(8), "<object>");
}

TEST(TrelmoLateBinding, RequestTopicAttributesAndObjects) {
    // The request is filled by number and read back through the early-bound interface, which shows
    // that both routes work on one object.
    const Dispatch request(newRequest());
    request.put(rq::Topic, "GetPartClass");
    request.getObject(rq::Attributes).call(dispid::attributes::Add, {"ClassID", "Bolt"});
    request.getObject(rq::Objects).call(dispid::objects::Add, {"KeyArguments", "", ""});
    const Ptr<IBORequest> early = request.as<IBORequest>();
    EXPECT_EQ(early->topic(), "GetPartClass");
    // The attribute was added as "ClassID" and is found as "classid", so lookup ignores case. A
    // name that is absent gives an empty pointer and adds nothing in its place.
    EXPECT_EQ(early->attribute("classid")->value(), "Bolt");
    EXPECT_FALSE(early->attribute("Missing"));
    EXPECT_EQ(early->objects()->item(0)->classId(), "KeyArguments");
}

// Binding by name reaches the same member as the number callers use.
TEST(TrelmoLateBinding, NamesMapToTheDocumentedNumbers) {
    struct Case {
        Dispatch object;
        const char* name;
        qint32 id;
    };
    // One live object of each kind is needed, because a name is resolved by asking the object
    // itself.
    const Ptr<IBOResponse> r = newResponse();
    const Ptr<IBOObject> o = r->addObject("C", "O", "D");
    const Ptr<IBOAttribute> a = o->attributes()->add("N", "V");
    // The mixed spellings "topic" and "OBJECTS" show that names are matched without regard to
    // case. A number has meaning only together with its interface: Add is 201 on the attribute
    // collection but 6 on the object collection.
    const Case cases[] = {
        {Dispatch(newRequest()), "topic", rq::Topic},
        {Dispatch(newRequest()), "Attributes", rq::Attributes},
        {Dispatch(newRequest()), "OBJECTS", rq::Objects},
        {Dispatch(r), "Count", rs::Count},
        {Dispatch(r), "Item", rs::Item},
        {Dispatch(r), "XML", rs::XML},
        {Dispatch(r), "AddObject", rs::AddObject},
        {Dispatch(o), "ObjectID", ob::ObjectID},
        {Dispatch(o), "DisplayName", ob::DisplayName},
        {Dispatch(o), "ClassID", ob::ClassID},
        {Dispatch(o), "XML", 1610743808},
        {Dispatch(a), "Name", at::Name},
        {Dispatch(a), "Value", at::Value},
        {Dispatch(a), "Attributes", at::Attributes},
        {Dispatch(o->attributes()), "Add", 201},
        {Dispatch(r->objects()), "Add", 6},
        {Dispatch(newCall()), "Response", dispid::call::Response},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object.idOf(c.name), c.id) << c.name;
    // Reading by name and reading by number must end at the same value, not just at the same
    // number.
    EXPECT_EQ(Dispatch(a).get("value").toString(), Dispatch(a).get(at::Value).toString());
    // An unknown name is reported by an exception, unlike the return codes of invoke() tested
    // below.
    EXPECT_THROW(Dispatch(a).idOf("Nonexistent"), Error);
}

TEST(TrelmoLateBinding, FailuresComeBackAsCodes) {
    const Dispatch response = lateResponse();
    // The calls go to invoke() directly, past the throwing wrapper, so that the codes themselves
    // can be compared. The response is empty, which puts index 5 out of range.
    QVariantList args{5};
    QVariant result;
    ErrorInfo error;
    EXPECT_EQ(response.ptr()->invoke(rs::Item, invoke::PropertyGet, args, &result, &error), hr::BadIndex);
    EXPECT_FALSE(error.message.isEmpty());
    args = {};
    EXPECT_EQ(response.ptr()->invoke(rs::AddObject, invoke::Method, args, &result, &error),
              hr::BadParamCount);
    // Count can be read but not set. A put on it gives the same code as the number 999, which the
    // object does not have at all.
    args = {"x"};
    EXPECT_EQ(response.ptr()->invoke(rs::Count, invoke::PropertyPut, args, &result, &error),
              hr::MemberNotFound);
    EXPECT_EQ(response.ptr()->invoke(999, invoke::Method, args, &result, &error), hr::MemberNotFound);

    // The typed getters report by exception. The error carries both the code and the offending
    // text, so a caller can see which value failed to convert.
    const Ptr<IBOAttribute> a = newResponse()->attributes()->add("N", "десять");
    try {
        a->asInteger();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), hr::TypeMismatch);
        EXPECT_TRUE(e.message().contains("десять"));
    }
}

TEST(TrelmoObjects, ItemsKeepTheOrderOfAdding) {
    const Ptr<IBOResponse> r = newResponse();
    const Ptr<IBOAttributeCollection> attrs = r->attributes();
    // The names are neither sorted nor unique: a collection that sorted would put "alpha" first,
    // and one that merged equal names would hold 3 items and not 4.
    for (const char* n : {"zeta", "alpha", "mid", "alpha"})
        attrs->add(n, QString::fromUtf8(n).toUpper());
    ASSERT_EQ(attrs->count(), 4);
    EXPECT_EQ(attrs->item(0)->name(), "zeta");
    EXPECT_EQ(attrs->item(1)->name(), "alpha");
    EXPECT_EQ(attrs->item(2)->name(), "mid");
    EXPECT_EQ(attrs->item(3)->name(), "alpha");
    // The IDs run 9, 8, 7, 6, 5, so insertion order is the reverse of ID order and the two cannot
    // be confused.
    for (int i = 0; i < 5; ++i)
        r->addObject("C", QString::number(9 - i), {});
    ASSERT_EQ(r->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r->object(i)->objectId(), QString::number(9 - i));
    // The XML must follow the same order. The search includes the tag and the next bracket, so a
    // digit elsewhere in the text cannot match.
    const QString xml = r->xml();
    EXPECT_LT(xml.indexOf("zeta"), xml.indexOf("alpha"));
    EXPECT_LT(xml.indexOf("<objectid>9<"), xml.indexOf("<objectid>5<"));
}

TEST(TrelmoObjects, NamedAccessIgnoresCaseAndTakesTheFirst) {
    const Ptr<IBOAttributeCollection> attrs = newAttributeCollection();
    attrs->add("Client", "1");
    // Adding a name that differs only in case makes a second attribute; it does not overwrite the
    // first.
    attrs->add("CLIENT", "2");
    EXPECT_EQ(attrs->find("client")->value(), "1");
    EXPECT_TRUE(attrs->exists("cLiEnT"));
    // Removal takes the first match and leaves the rest: after it, "client" finds the second
    // attribute with the value "2".
    EXPECT_TRUE(attrs->remove("client"));
    EXPECT_EQ(attrs->find("client")->value(), "2");
    // Unlike find(), byName() changes the collection when the name is missing. One attribute is
    // left at this point, so the new one gets index 1; asking again in another case finds it, and
    // the count stays 2.
    EXPECT_EQ(attrs->byName("Options")->value(), ""); // created when missing, at the end
    EXPECT_EQ(attrs->item(1)->name(), "Options");
    EXPECT_EQ(attrs->byName("options")->value(), "");
    EXPECT_EQ(attrs->count(), 2);
    EXPECT_FALSE(attrs->remove("Nothing"));
}

TEST(TrelmoObjects, SetErrorReplacesAndClearEmpties) {
    const Ptr<IBOResponse> r = newResponse();
    r->attributes()->add("Answer", "42");
    // The second error overwrites the first in the same two attributes. With "Answer" that makes 3
    // attributes; appending each error would make 5.
    r->setError(3, "первая");
    r->setError(109, "вторая");
    const Ptr<IBOAttributeCollection> attrs = r->attributes();
    ASSERT_EQ(attrs->count(), 3);
    EXPECT_EQ(attrs->find("errorcode")->asInteger(), 109);
    EXPECT_EQ(attrs->find("errormessage")->value(), "вторая");
    r->addObject("C", "O", "D");
    // Clearing removes the ordinary attributes, the error attributes and the objects together.
    r->clear();
    EXPECT_EQ(r->attributes()->count(), 0);
    EXPECT_EQ(r->count(), 0);
}

TEST(TrelmoObjects, TypedValuesAreReadFromTexts) {
    // An empty optional means that the getter of that type must throw for this text.
    struct Case {
        const char* text;
        std::optional<qint32> integer;
        std::optional<double> number;
        std::optional<bool> boolean;
    };
    // Blanks around a number are ignored, and both comma and point serve as the decimal separator.
    // "1e3" reads as 1000.0 but is refused as an integer. A number is true when it is not zero, so
    // 0.25 and -1 are true, while the empty text has no value of any of the three types.
    const Case cases[] = {
        {"12", 12, 12.0, true},   {" -7 ", -7, -7.0, true},  {"0", 0, 0.0, false},
        {"12,5", {}, 12.5, true}, {"0.25", {}, 0.25, true},  {"True", {}, {}, true},
        {"false", {}, {}, false}, {"-1", -1, -1.0, true},    {"сорок", {}, {}, {}},
        {"", {}, {}, {}},         {"1e3", {}, 1000.0, true},
    };
    // One attribute is reused for the whole table, so a getter must work from the current text and
    // not from an earlier conversion.
    const Ptr<IBOAttribute> a = newAttributeCollection()->add("v", {});
    for (const Case& c : cases) {
        a->setValue(QString::fromUtf8(c.text));
        if (c.integer)
            EXPECT_EQ(a->asInteger(), *c.integer) << c.text;
        else
            EXPECT_THROW(a->asInteger(), Error) << c.text;
        if (c.number)
            EXPECT_DOUBLE_EQ(a->asFloat(), *c.number) << c.text;
        else
            EXPECT_THROW(a->asFloat(), Error) << c.text;
        if (c.boolean)
            EXPECT_EQ(a->asBoolean(), *c.boolean) << c.text;
        else
            EXPECT_THROW(a->asBoolean(), Error) << c.text;
    }
    // The setters store texts in a fixed form: a decimal point even though a comma is also read,
    // the short "0.1" without binary rounding digits, and "True" with a capital.
    a->setAsFloat(0.1);
    EXPECT_EQ(a->value(), "0.1");
    a->setAsBoolean(true);
    EXPECT_EQ(a->value(), "True");
    a->setAsInteger(-3);
    EXPECT_EQ(a->value(), "-3");
}

TEST(TrelmoXml, TheFormOfAResponse) {
    const Ptr<IBOResponse> r = newResponse();
    // add() returns the new attribute, so the chained call puts b inside a and not next to it.
    r->attributes()->add("a", "1")->attributes()->add("b", "2");
    const Ptr<IBOObject> o = r->addObject("C", "O", "D");
    o->attributes()->add("x", "y");
    o->objects()->add("C2", "O2", "D2");
    // The form is compared to the letter. An attribute without children has no collection element,
    // as with b and x, but an object writes both of its collections even when they are empty, as
    // C2 does, with separate opening and closing tags.
    EXPECT_EQ(
        r->xml(),
        "<response>"
        "<attributecollection>"
        "<attribute><name>a</name><value>1</value>"
        "<attributecollection><attribute><name>b</name><value>2</value></attribute></attributecollection>"
        "</attribute>"
        "</attributecollection>"
        "<objectcollection>"
        "<object><classid>C</classid><objectid>O</objectid><displayname>D</displayname>"
        "<attributecollection><attribute><name>x</name><value>y</value></attribute></attributecollection>"
        "<objectcollection><object><classid>C2</classid><objectid>O2</objectid><displayname>D2</displayname>"
        "<attributecollection></attributecollection><objectcollection></objectcollection></object>"
        "</objectcollection>"
        "</object>"
        "</objectcollection>"
        "</response>");
}

// Whatever a text holds, the XML stays well-formed and a parser gives the text back.
TEST(TrelmoXml, TextsSurviveAnXmlParser) {
    // The first two texts already look escaped and must be escaped once more to come back
    // unchanged. The carriage return is a special case: an XML parser turns a literal CR LF into a
    // single LF, so it survives only as a character reference.
    const QString texts[] = {
        "&lt;",      "<b>&amp;</b>",        "a > b",         "строка\r\nвторая",
        "tab\there", "\"quoted\" 'single'", "😀 outside BMP",
    };
    const Ptr<IBOResponse> r = newResponse();
    for (const QString& t : texts)
        r->attributes()->add("v", t);
    QXmlStreamReader x(r->xml());
    QStringList values;
    // atEnd() also becomes true after a parse error, so the loop always ends; hasError() is
    // checked afterwards to tell a broken document from a finished one.
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("value"))
            values << x.readElementText();
    }
    ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
    ASSERT_EQ(values.size(), int(std::size(texts)));
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], texts[i]);
    EXPECT_TRUE(r->xml().contains("&amp;lt;"));

    // characters XML cannot carry are replaced, and the text stays readable
    const Ptr<IBOResponse> ctl = newResponse();
    // The texts hold the control characters 1 and 7, which XML 1.0 does not allow even as
    // character references.
    ctl->attributes()->add("v", QString("A") + QChar(1) + "B" + QChar(7));
    QXmlStreamReader y(ctl->xml());
    while (!y.atEnd())
        y.readNext();
    EXPECT_FALSE(y.hasError());
    EXPECT_TRUE(ctl->xml().contains(QString("A") + QChar(0xFFFD) + "B"));
    // The replacement happens while writing the XML; the stored value keeps its original
    // characters.
    EXPECT_EQ(ctl->attributes()->item(0)->value(), QString("A") + QChar(1) + "B" + QChar(7));
}

} // namespace
