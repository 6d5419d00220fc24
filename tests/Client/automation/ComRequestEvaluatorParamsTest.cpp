// Typed request parameters over the seeded catalogue: presence and defaults written back, typed reads,
// allowed values, the blank-text rule, class and object look-ups, the stop at the first failure, and
// which error the response keeps when two are set.
#include "Client/automation/ComRequestEvaluatorParams.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/base/Localization.h"
#include "tests/Client/automation/AutomationFixture.h"

#include <functional>

using namespace automationtest;
using automation::Ptr;

namespace {

// Key of the seeded material that the object cases look up. Under class Material it finds "Сталь
// 20", under Sortament the same key must answer error 2.
const QString kSteel20Id = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");

class ParamsTest : public CatalogueSpace {
protected:
    // Registration is repeated before each test of the fixture. That is harmless because the error
    // table keeps a row once, which the last test of this file counts.
    void SetUp() override {
        CatalogueSpace::SetUp();
        RegisterComRequestFrameErrors();
    }
    // A request "Properties" carrying the attributes.
    Ptr<trelmo::IBORequest> requestWith(const std::vector<std::pair<QString, QString>>& attrs) {
        Ptr<trelmo::IBORequest> r = trelmo::newRequest();
        // The topic is the prefix of the messages about attributes, as in "Properties. Отсутствует
        // атрибут "Name"", so changing it here breaks the expected texts below.
        r->setTopic(QStringLiteral("Properties"));
        for (const auto& [name, value] : attrs)
            r->attributes()->add(name, value);
        return r;
    }
};

// One row of the table test. declare fills the parameter list, valid is the result expected from
// both ValidateAll and AllValid, and code with message is what ErrorOf must read from the response
// afterwards.
struct Case {
    const char* label;
    std::vector<std::pair<QString, QString>> attrs;
    std::function<void(TBOParams&)> declare;
    bool valid;
    // Zero with an empty message stands for a response without an error, so rows that are valid
    // and need no further check can stop after valid.
    int code = 0;
    const char* message = "";
    // Further checks on the list and the request after ValidateAll.
    std::function<void(TBOParams&, const Ptr<trelmo::IBORequest>&)> check = {};
};

// The literals hold Cyrillic text, so they are decoded explicitly as UTF-8.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Each row gets its own request, response and parameter list, so nothing carries over and rows can
// be added or moved freely. The second argument of Add is a set of flags: 0 is optional, 1 is
// required, and 3 is required with flag 2, which lets a text of blanks pass.
TEST_F(ParamsTest, EdgeCasesOfTheCommonClassAndObjectChecks) {
    // Used as the base class of a class parameter: Material passes as its descendant, PropValue is
    // refused with 109.
    const osys::ClassInfo* leafClass = classOf("AbsTreeLeaf");
    const osys::ClassInfo* materialClass = classOf("Material");
    const std::vector<Case> cases = {
        {"optional integer left out is added with 0",
         {},
         [](TBOParams& p) { p.Add(Q("Count"), 0, TBOParam::vtInteger); },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>& r) {
             // The parameter holds the integer 0 while the request receives the text "0", so the
             // two checks compare different types on purpose.
             EXPECT_EQ(p.Items(0)->Value, QVariant(0));
             ASSERT_TRUE(r->attribute(Q("Count")));
             EXPECT_EQ(r->attribute(Q("Count"))->value(), Q("0"));
         }},
        {"optional text default replaced by the topic is written back",
         {},
         [](TBOParams& p) { p.Add(Q("Mode"), 0, TBOParam::vtText)->Default = Q("all"); },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>& r) {
             // Default is set on the returned parameter after Add, yet it reaches both Value and
             // the request. It must therefore be applied during validation, not when the parameter
             // is added.
             EXPECT_EQ(p.Items(0)->Value.toString(), Q("all"));
             EXPECT_EQ(r->attribute(Q("Mode"))->value(), Q("all"));
         }},
        {"GET is accepted for get",
         {{Q("Action"), Q("GET")}},
         [](TBOParams& p) { p.Add(Q("Action"), 1, TBOParam::vtText)->SetAllowedValues({Q("get")}); },
         true},
        {"Cyrillic letters are not folded",
         {{Q("Action"), Q("ВИД")}},
         [](TBOParams& p) { p.Add(Q("Action"), 1, TBOParam::vtText)->SetAllowedValues({Q("вид")}); },
         false,
         4,
         "Properties. \"ВИД\" - недопустимое значение атрибута \"Action\""},
        {"three blanks fail a required text",
         {{Q("Name"), Q("   ")}},
         [](TBOParams& p) { p.Add(Q("Name"), 1, TBOParam::vtText); },
         false,
         4,
         "Properties. \"   \" - недопустимое значение атрибута \"Name\""},
        {"three blanks pass with flag 2",
         {{Q("Name"), Q("   ")}},
         [](TBOParams& p) { p.Add(Q("Name"), 3, TBOParam::vtText); },
         true},
        {"required missing",
         {},
         [](TBOParams& p) { p.Add(Q("Name"), 1, TBOParam::vtText); },
         false,
         3,
         "Properties. Отсутствует атрибут \"Name\"",
         [](TBOParams&, const Ptr<trelmo::IBORequest>& r) {
             // Only a parameter that may be left out is written back. A missing required one fails
             // with 3 and leaves the request without the attribute.
             EXPECT_FALSE(r->attributes()->exists(Q("Name")));
         }},
        {"a non-number integer is 333 and the next parameter is not read",
         {{Q("Count"), Q("abc")}},
         [](TBOParams& p) {
             // "abc" fails here with 333, which ends the run over the list.
             p.Add(Q("Count"), 1, TBOParam::vtInteger);
             // Optional and absent, so it would be added to the request with 0 if validation
             // reached it. Its absence afterwards shows that the run stopped at Count.
             p.Add(Q("Later"), 0, TBOParam::vtInteger);
         },
         false,
         333,
         "Недопустимый тип!",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>& r) {
             EXPECT_FALSE(p.Items(1)->Validated);
             EXPECT_FALSE(r->attributes()->exists(Q("Later")));
         }},
        {"a float read with a comma",
         {{Q("Size"), Q("2,5")}},
         [](TBOParams& p) { p.Add(Q("Size"), 1, TBOParam::vtFloat); },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>&) { EXPECT_EQ(p.Items(0)->Value.toDouble(), 2.5); }},
        {"two parameters of one name both read",
         {{Q("Count"), Q("5")}},
         [](TBOParams& p) {
             p.Add(Q("Count"), 1, TBOParam::vtInteger);
             p.Add(Q("Count"), 1, TBOParam::vtText);
         },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>&) {
             // Stops the row before Items(1) is read if the second parameter of the same name was
             // merged or dropped.
             ASSERT_EQ(p.Count(), 2);
             // One attribute "5" serves both parameters, each read by its own type: the integer 5
             // here and the text "5" below.
             EXPECT_EQ(p.Items(0)->Value, QVariant(5));
             EXPECT_EQ(p.Items(1)->Value, QVariant(Q("5")));
         }},
        {"a descendant class is accepted",
         {{Q("ClassID"), Q("material")}},
         [leafClass](TBOParams& p) { p.AddClass(leafClass, Q("ClassID")); },
         true,
         0,
         "",
         [materialClass](TBOParams& p, const Ptr<trelmo::IBORequest>&) {
             // The request says "material" in lower case, so this also shows that the class is
             // found ignoring case.
             EXPECT_EQ(p.ClassAt(0), materialClass);
         }},
        {"an unrelated class is 109",
         {{Q("ClassID"), Q("PropValue")}},
         [leafClass](TBOParams& p) { p.AddClass(leafClass, Q("ClassID")); },
         false,
         109,
         "\"PropValue\" недопустимое имя класса."},
        {"an unknown class is 109",
         {{Q("ClassID"), Q("Nothing")}},
         [](TBOParams& p) { p.AddClass(nullptr, Q("ClassID")); },
         false,
         109,
         "Класс \"Nothing\" не существует."},
        {"an unknown optional class is valid",
         {{Q("ClassID"), Q("Nothing")}},
         [](TBOParams& p) { p.AddClass(nullptr, Q("ClassID"))->SetRequired(false); },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>&) { EXPECT_EQ(p.ClassAt(0), nullptr); }},
        {"an object found through its class parameter",
         {{Q("ClassID"), Q("Material")}, {Q("ObjectID"), kSteel20Id}},
         [](TBOParams& p) { p.AddObject(p.AddClass(nullptr, Q("ClassID")), Q("ObjectID")); },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>&) {
             // Index 1 is the object parameter: the inner AddClass is an argument of AddObject and
             // so runs first, which puts the class at index 0.
             auto* found = dynamic_cast<TMaterial*>(p.ObjectAt(1));
             ASSERT_TRUE(found);
             EXPECT_EQ(found->GetName(), Q("Сталь 20"));
             // Asking for an object at the position of a class parameter gives null, not a
             // failure.
             EXPECT_EQ(p.ObjectAt(0), nullptr);
         }},
        {"an unknown key is 2",
         {{Q("ObjectID"), Q("V000")}},
         [materialClass](TBOParams& p) { p.AddObjectOfClass(materialClass, Q("ObjectID")); },
         false,
         2,
         "Объект класса \"Material\" с идентификатором \"V000\" не существует"},
        {"a key of the wrong class is 2",
         {{Q("ObjectID"), kSteel20Id}},
         [](TBOParams& p) { p.AddObjectOfClass(nullptr, Q("ObjectID"))->SetClassName(Q("Sortament")); },
         false,
         2,
         "Объект класса \"Sortament\" с идентификатором \"V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54\" не существует"},
        {"an optional empty key is valid without object",
         {{Q("ObjectID"), Q("")}},
         [materialClass](TBOParams& p) {
             // Clearing the required flag is what makes the empty key acceptable. The parameter is
             // then valid and its object stays null, which callers have to check.
             p.AddObjectOfClass(materialClass, Q("ObjectID"))->SetRequired(false);
         },
         true,
         0,
         "",
         [](TBOParams& p, const Ptr<trelmo::IBORequest>&) { EXPECT_EQ(p.ObjectAt(0), nullptr); }},
    };
    // The order inside the loop matters: the list is declared, validated once, and only then are
    // its state, the response and the request inspected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Ptr<trelmo::IBORequest> request = requestWith(c.attrs);
        const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
        TBOParams params(&space, response, request);
        c.declare(params);
        EXPECT_EQ(params.ValidateAll(), c.valid);
        EXPECT_EQ(params.AllValid(), c.valid);
        // Checked for valid rows too, where the pair must be 0 and the empty text, so an error set
        // by a parameter that still passes would be noticed.
        EXPECT_EQ(ErrorOf(response), std::make_pair(c.code, Q(c.message)));
        // Rows without further checks leave this function empty, and calling an empty
        // std::function throws.
        if (c.check)
            c.check(params, request);
    }
}

// Validates the object parameter directly, out of list order. It has to validate the class
// parameter it depends on first, and the later ValidateAll must accept both results as they are:
// reading "Nothing" afresh as the class name would give 109.
TEST_F(ParamsTest, ObjectParameterValidatesItsClassParameterFirst) {
    const Ptr<trelmo::IBORequest> request =
        requestWith({{Q("ClassID"), Q("Material")}, {Q("ObjectID"), kSteel20Id}});
    TBOParams params(&space, trelmo::newResponse(), request);
    TBOParamClass* cls = params.AddClass(nullptr, Q("ClassID"));
    TBOParamObject* object = params.AddObject(cls, Q("ObjectID"));
    ASSERT_FALSE(cls->Validated);
    // The object is checked before the list reaches the class parameter.
    EXPECT_TRUE(object->Validate());
    EXPECT_TRUE(cls->Validated);
    EXPECT_EQ(cls->FoundClass, classOf("Material"));
    ASSERT_TRUE(object->FoundObject);
    // The cast relies on the class check two lines above, which established that the object was
    // looked up as a Material.
    EXPECT_EQ(static_cast<TMaterial*>(object->FoundObject)->GetName(), Q("Сталь 20"));
    // Valid once: the list does not read the request again.
    request->attributes()->byName(Q("ClassID"))->setValue(Q("Nothing"));
    EXPECT_TRUE(params.ValidateAll());
}

// A missing required class or object fails twice in one run: first as a missing attribute with 3,
// then because the look-up goes on with an empty name or key. The response must show the first of
// the two.
TEST_F(ParamsTest, TwoErrorsOfOneRequestKeepTheFirstWhileBothAreSet) {
    struct Order {
        const char* label;
        std::function<void(TBOParams&)> declare;
        // The errors in the order in which they are expected to be set, as code and text. The
        // front one is what the response has to keep.
        std::vector<std::pair<int, QString>> calls;
    };
    const std::vector<Order> orders = {
        {"missing class parameter: 3 then 109 for the empty name",
         [](TBOParams& p) { p.AddClass(nullptr, Q("ClassID")); },
         {{3, Q("Properties. Отсутствует атрибут \"ClassID\"")}, {109, Q("Класс \"\" не существует.")}}},
        {"missing object parameter: 3 then 2",
         [this](TBOParams& p) { p.AddObjectOfClass(classOf("Material"), Q("ObjectID")); },
         {{3, Q("Properties. Отсутствует атрибут \"ObjectID\"")},
          {2, Q("Объект класса \"Material\" с идентификатором \"\" не существует")}}},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.label);
        // This response records each error it is given, including the later ones that do not
        // replace the first, so the test can see the whole sequence.
        const Ptr<RecordingResponse> recording = automation::make<RecordingResponse>();
        TBOParams params(&space, recording, requestWith({}));
        o.declare(params);
        EXPECT_FALSE(params.ValidateAll());
        EXPECT_EQ(recording->errors, o.calls);
        // With 3 followed by 109, for example, the response still reads 3 and the text of the
        // missing attribute.
        EXPECT_EQ(ErrorOf(recording), o.calls.front());
    }
}

// Code 0 means no error, so setting it must neither reach the response nor leave an "errorcode"
// attribute, even when a text is given.
TEST_F(ParamsTest, ErrorCodeZeroWritesNothing) {
    const Ptr<RecordingResponse> recording = automation::make<RecordingResponse>();
    TBOParams params(&space, recording, requestWith({}));
    params.SetError(0, Q("nothing"));
    EXPECT_TRUE(recording->errors.empty());
    EXPECT_FALSE(recording->attributes()->exists(Q("errorcode")));
}

TEST(ComRequestErrors, MessagesAreFilledInOrderAndArgumentsStayText) {
    RegisterComRequestFrameErrors();
    // The rows fix the rules of filling: arguments go in from left to right, an argument "%s%%" is
    // inserted as it stands, a placeholder without an argument stays as "%s", and "%%" in the
    // message becomes a single percent sign.
    const struct {
        const char* message;
        QStringList args;
        const char* expected;
    } cases[] = {
        {comerr::kAttributeMissing, {Q("Search"), Q("Client")}, "Search. Отсутствует атрибут \"Client\""},
        {comerr::kClassUnknown, {Q("%s%%")}, "Класс \"%s%%\" не существует."},
        {comerr::kObjectNotFound,
         {Q("Material")},
         "Объект класса \"Material\" с идентификатором \"%s\" не существует"},
        {"100%% и %s", {Q("x")}, "100% и x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatComRequestError(Q(c.message), c.args), Q(c.expected)) << c.message;
    // One table for the program: the frame's rows once, however often registered.
    RegisterComRequestFrameErrors();
    // Counts the rows of one code after at least two registrations. A table that grew with each
    // call would give 2 or more.
    int unknownRequest = 0;
    for (const TComRequestError& row : ComRequestErrors())
        unknownRequest += row.Code == comerr::UnknownRequest;
    EXPECT_EQ(unknownRequest, 1);
    // The message of the unknown class belongs to the group "API", while that of the bad type has
    // no group and gives an empty name.
    EXPECT_EQ(ResStringGroup(Q(comerr::kClassUnknown)), Q("API"));
    EXPECT_EQ(ResStringGroup(Q(comerr::kBadType)), QString());
}

} // namespace
