// The request evaluator and the topic registry: names found ignoring case with the first registration
// kept, the unknown-request error in place of an older answer, no Execute after a parameter failure,
// topics freed when a stage raises, and the object look-up of the "get object" calls.
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/UTrelmo.h"
#include "tests/Client/automation/AutomationFixture.h"

#include <stdexcept>

using namespace automationtest;
using automation::Ptr;

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Key of the seeded "Сталь 20", used wherever a request needs an object that exists.
const QString kSteel20Id = QStringLiteral("V5E0A4C6F9B1D7A5E3C7F2B6D0E8A1C54");

// Counts what the test topics lived through.
struct Life {
    // Compared with freed to show that a topic made for a request was also destroyed.
    int made = 0;
    int freed = 0;
    int executed = 0;
    QString lastTopic;
};
// Global because the registry makes the topics through factories that take no arguments, so a
// topic has no other way to reach the counters. Tests reset it before they count.
Life life;

// Base of the test topics. Counting in the constructor and the virtual destructor covers the
// derived topics as well, whichever pointer type they are deleted through.
class CountedTopic : public TComRequestTopic {
public:
    CountedTopic() { ++life.made; }
    ~CountedTopic() override { ++life.freed; }
};

// The tag makes each instance a type of its own, so a dynamic_cast can tell which of several
// registrations a factory belongs to.
template <int Tag> class TaggedTopic : public CountedTopic {
public:
    void Execute(TComRequestEvaluator& e) override {
        ++life.executed;
        e.Response()->attributes()->add(Q("Tag"), QString::number(Tag));
    }
};

// "ClassID"/"ObjectID" restricted to vodudorud, "Options" optional: writes the object.
class ObjectTopic : public CountedTopic {
public:
    // Fixes the positions Execute relies on: 0 is the class, 1 the object and 2 the options.
    // Adding a parameter in front means changing the indexes there.
    void Prepare(TComRequestEvaluator& e) override {
        CountedTopic::Prepare(e);
        TBOParams& p = e.Params();
        p.AddObject(p.AddClass(e.BoldSystem()->model().findClass(Q("Material")), Q("ClassID")),
                    Q("ObjectID"));
        p.Add(Q("Options"), 0, TBOParam::vtInteger);
    }
    void Execute(TComRequestEvaluator& e) override {
        ++life.executed;
        // Neither the cast nor the missing null check is a gamble here: the class parameter admits
        // only Material and its descendants, the object is required, and Execute does not run
        // after a failed validation.
        auto* m = static_cast<TMaterial*>(e.Params().ObjectAt(1));
        e.Response()->attributes()->add(Q("Name"), m->GetName());
        e.Response()->attributes()->add(Q("Options"), e.Params().Items(2)->Value.toString());
    }
};

// Clears Valid in Prepare after writing an attribute of its own.
class RefusingTopic : public CountedTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        e.Response()->attributes()->add(Q("Prepared"), Q("1"));
        // Required, and the request of the test does not carry it. If the list were validated in
        // spite of Valid being false, error 3 would appear in the response.
        e.Params().Add(Q("Never"), 1, TBOParam::vtText);
        Valid = false;
    }
    void Execute(TComRequestEvaluator&) override { ++life.executed; }
};

// Raises from within the validation of the list, a stage for which a topic has no method of its
// own.
class ThrowingParam : public TBOParam {
public:
    using TBOParam::TBOParam;
    bool Validate() override { throw std::runtime_error("validation"); }
};

// Raises in the stage its request names.
class RaisingTopic : public CountedTopic {
public:
    void Prepare(TComRequestEvaluator& e) override {
        CountedTopic::Prepare(e);
        // The request's name selects the stage. "RaiseInExecute" matches neither test below, so
        // that request passes Prepare and validation and raises in Execute.
        const QString stage = e.Request()->topic();
        if (stage == Q("RaiseInPrepare"))
            throw std::runtime_error("prepare");
        if (stage == Q("RaiseInValidation"))
            e.Params().AddParam(std::make_unique<ThrowingParam>(&e.Params(), Q("X"), 0, TBOParam::vtText));
    }
    void Execute(TComRequestEvaluator&) override {
        ++life.executed;
        throw std::runtime_error("execute");
    }
};

class EvaluatorTest : public CatalogueSpace {
protected:
    // Registering the same topics again before each test changes nothing, since the first
    // registration of a name is kept. The base SetUp comes first because the evaluator is built on
    // the client and the space.
    void SetUp() override {
        CatalogueSpace::SetUp();
        RegisterComRequestTopics();
        RegisterRequestTopic<ObjectTopic>(Q("TestObject"));
        RegisterRequestTopic<RefusingTopic>(Q("TestRefusing"));
        for (const char* stage : {"RaiseInPrepare", "RaiseInValidation", "RaiseInExecute"})
            RegisterRequestTopic<RaisingTopic>(Q(stage));
        // Reset last, so a test starts from zero whatever the tests before it counted.
        life = {};
        evaluator = std::make_unique<TComRequestEvaluator>(&client, &space);
    }
    // Refills the evaluator's own request. The attributes are cleared first because a run writes
    // defaults back into them, such as "Options" with 0, and these would otherwise pass for input
    // of the next request.
    void request(const QString& name, const std::vector<std::pair<QString, QString>>& attrs = {}) {
        const auto r = evaluator->Request();
        r->setTopic(name);
        r->attributes()->clear();
        for (const auto& [n, v] : attrs)
            r->attributes()->add(n, v);
    }
    std::unique_ptr<TComRequestEvaluator> evaluator;
};

// "Search" is registered twice and once more as "SEARCH". All three spellings must lead to the
// first factory, while a name that is one letter short and the empty name find nothing.
TEST(ComRequestTopicRegistry, FirstRegistrationWinsAndNamesIgnoreCase) {
    life = {};
    RegisterRequestTopic<TaggedTopic<1>>(Q("Search"));
    RegisterRequestTopic<TaggedTopic<2>>(Q("Search"));
    RegisterRequestTopic<TaggedTopic<3>>(Q("SEARCH"));
    for (const char* name : {"Search", "search", "SEARCH"}) {
        SCOPED_TRACE(name);
        const TComRequestTopicFactory* factory = FindRequestTopic(Q(name));
        ASSERT_TRUE(factory);
        // The topic made here is a temporary that dies at the end of the statement, which is why
        // made and freed must agree at the end of the test.
        EXPECT_TRUE(dynamic_cast<TaggedTopic<1>*>((*factory)().get()));
    }
    EXPECT_EQ(FindRequestTopic(Q("Searc")), nullptr);
    EXPECT_EQ(FindRequestTopic(QString()), nullptr);
    EXPECT_EQ(life.made, life.freed);
}

TEST_F(EvaluatorTest, UnknownOrEmptyNameAnswersTheErrorInAClearedResponse) {
    for (const char* name : {"NoSuchRequest", ""}) {
        SCOPED_TRACE(name);
        // What an earlier request of the connection left.
        evaluator->Response()->attributes()->add(Q("ObjectID"), Q("V1"));
        evaluator->Response()->addObject(Q("Material"), Q("V1"), Q("old"));
        request(Q(name));
        EXPECT_FALSE(evaluator->Evaluate());
        EXPECT_EQ(evaluator->Response()->count(), 0);
        // The two attributes are the error's code and text. The old "ObjectID" would make it
        // three, so the count proves that the response was cleared.
        EXPECT_EQ(evaluator->Response()->attributes()->count(), 2);
        EXPECT_EQ(ErrorOf(evaluator->Response()),
                  std::make_pair(7, Q("Запрос \"") + Q(name) + Q("\" не поддерживается.")));
    }
    // An unknown name is answered without making a topic at all.
    EXPECT_EQ(life.made, 0);
}

TEST_F(EvaluatorTest, ATopicRunsOnCheckedParametersAndDefaultsStandInTheRequest) {
    // Written in lower case although the topic is registered as "TestObject", so the look-up
    // ignoring case is covered through Evaluate as well.
    request(Q("testobject"), {{Q("ClassID"), Q("Material")}, {Q("ObjectID"), kSteel20Id}});
    // A leftover that must be gone from the reply compared below.
    evaluator->Response()->attributes()->add(Q("Left"), Q("over"));
    EXPECT_TRUE(evaluator->Evaluate());
    EXPECT_EQ(life.executed, 1);
    // Evaluate has already destroyed the topic when it returns; nothing is kept for the next
    // request.
    EXPECT_EQ(life.freed, 1);
    EXPECT_EQ(Indented(evaluator->Response()->xml()),
              Indented(Q("<response><attributecollection>"
                         "<attribute><name>Name</name><value>Сталь 20</value></attribute>"
                         "<attribute><name>Options</name><value>0</value></attribute>"
                         "</attributecollection><objectcollection/></response>")));
    EXPECT_EQ(evaluator->Request()->attribute(Q("Options"))->value(), Q("0"));
}

// Bad input answers the numbered error, runs no topic and writes nothing to the catalogue.
TEST_F(EvaluatorTest, AFailingParameterMeansNoExecuteAndExactlyItsError) {
    struct Case {
        const char* label;
        std::vector<std::pair<QString, QString>> attrs;
        int code;
        const char* message;
    };
    // Taken before the bad requests and compared with the count from a new session at the end.
    const int materials = space.SystemPersistence()->loadExtent(classOf("Material")).count();
    // The rows fail at different parameters: the class, then the object, then the options. The key
    // with a quote and SQL in it has to be looked up as plain text, so it comes back unchanged in
    // the message and the table can still be counted afterwards.
    const std::vector<Case> cases = {
        {"missing class", {{Q("ObjectID"), kSteel20Id}}, 3, "TestObject. Отсутствует атрибут \"ClassID\""},
        {"unknown class",
         {{Q("ClassID"), Q("Nothing")}, {Q("ObjectID"), kSteel20Id}},
         109,
         "Класс \"Nothing\" не существует."},
        {"forbidden class",
         {{Q("ClassID"), Q("Sortament")}, {Q("ObjectID"), kSteel20Id}},
         109,
         "\"Sortament\" недопустимое имя класса."},
        {"unknown key",
         {{Q("ClassID"), Q("Material")}, {Q("ObjectID"), Q("V0'; DROP TABLE MATERIAL; --")}},
         2,
         "Объект класса \"Material\" с идентификатором \"V0'; DROP TABLE MATERIAL; --\" не существует"},
        {"options no number",
         {{Q("ClassID"), Q("Material")}, {Q("ObjectID"), kSteel20Id}, {Q("Options"), Q("x1")}},
         333,
         "Недопустимый тип!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        life = {};
        request(Q("TestObject"), c.attrs);
        EXPECT_FALSE(evaluator->Evaluate());
        EXPECT_EQ(life.executed, 0);
        // The topic was made and prepared, then freed, even though it was never executed.
        EXPECT_EQ(life.freed, 1);
        EXPECT_EQ(evaluator->Response()->count(), 0);
        // Only the code and the text of the error. An attribute "Name" written by Execute would
        // raise the count.
        EXPECT_EQ(evaluator->Response()->attributes()->count(), 2);
        EXPECT_EQ(ErrorOf(evaluator->Response()), std::make_pair(c.code, Q(c.message)));
        EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
    }
    // A fresh session makes the count come from the database and not from objects already in
    // memory.
    ASSERT_TRUE(space.Reconnect());
    EXPECT_EQ(space.SystemPersistence()->loadExtent(classOf("Material")).count(), materials);
}

// Valid set to false in Prepare makes Evaluate return false without validation and without an
// error. The one attribute left is the topic's own, so a topic that refuses this way has to write
// its answer itself.
TEST_F(EvaluatorTest, ATopicClearingValidValidatesNothingAndKeepsWhatPrepareWrote) {
    request(Q("TestRefusing"));
    EXPECT_FALSE(evaluator->Evaluate());
    EXPECT_EQ(life.executed, 0);
    EXPECT_EQ(evaluator->Response()->attributes()->count(), 1);
    EXPECT_TRUE(evaluator->Response()->attributes()->exists(Q("Prepared")));
    EXPECT_FALSE(evaluator->Params().Items(0)->Validated);
}

// Under the sanitizers a topic left behind shows as a leak.
TEST_F(EvaluatorTest, ATopicRaisingInAnyStageIsFreedAndTheExceptionPassesOn) {
    for (const char* stage : {"RaiseInPrepare", "RaiseInValidation", "RaiseInExecute"}) {
        SCOPED_TRACE(stage);
        life = {};
        request(Q(stage));
        // Evaluate lets the exception through, so its caller has to handle it. The counters are
        // read after the unwinding, when the single topic made must already be gone.
        EXPECT_THROW(evaluator->Evaluate(), std::runtime_error);
        EXPECT_EQ(life.made, 1);
        EXPECT_EQ(life.freed, 1);
    }
}

// A key, class or class name that finds no object is answered with its error, not with an empty object
// that a caller would take for success; no object is written.
TEST_F(EvaluatorTest, GetObjectPropertiesOfAnUnknownObjectAnswersItsError) {
    // Response and caller's request are shared by the three calls, so the checks below also show
    // that one call does not add to what the call before it left.
    const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
    const Ptr<trelmo::IBORequest> caller = trelmo::newRequest();
    const struct {
        QString cls, id;
        // An unknown key gives 2, an unknown class 109, and an empty class with an empty key 4.
        int code;
    } cases[] = {
        {Q("Material"), Q("V-unknown"), 2}, {Q("Nothing"), kSteel20Id, 109}, {QString(), QString(), 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_NO_THROW(evaluator->GetObjectProperties(c.cls, c.id, {}, response, caller, 1));
        const QString xml = response->xml();
        EXPECT_TRUE(xml.contains(QString("<name>errorcode</name><value>%1</value>").arg(c.code)))
            << xml.toStdString();
        EXPECT_TRUE(xml.contains(Q("<objectcollection></objectcollection>"))) << xml.toStdString();
    }
    // The caller's request carries the "properties" request that was run.
    EXPECT_EQ(caller->topic(), Q("properties"));
    EXPECT_EQ(Indented(caller->attributes()->item(0)->xml()),
              Q("<attribute>\n <name>Action</name>\n <value>get</value>\n</attribute>"));
    // Still four after three calls, so the attributes are replaced by each call and do not pile
    // up.
    EXPECT_EQ(caller->attributes()->count(), 4);
    // The options passed as the number 1 arrive in the request as text.
    EXPECT_EQ(caller->attribute(Q("Options"))->value(), Q("1"));
}

TEST_F(EvaluatorTest, GetObjectPropertiesWritesANewObjectOrFillsTheTarget) {
    const Ptr<trelmo::IBOResponse> response = trelmo::newResponse();
    // Without a target the reply goes into a new object of the response.
    evaluator->GetObjectProperties(Q("Material"), kSteel20Id, {}, response, {}, -1);
    ASSERT_EQ(response->count(), 1);
    EXPECT_EQ(response->object(0)->classId(), Q("Material"));
    EXPECT_EQ(response->object(0)->objectId(), kSteel20Id);
    EXPECT_EQ(response->object(0)->displayName(), Q("Сталь 20 ГОСТ 1050-2013"));

    const Ptr<trelmo::IBOObject> target = trelmo::newObject();
    evaluator->GetObjectProperties(Q("Material"), kSteel20Id, target, response, {}, -1);
    // Still the one object of the first call: a target that is given is filled in place and not
    // added to the response.
    EXPECT_EQ(response->count(), 1);
    // In a target the class field does not carry the class name but the display name followed by
    // the caption marker. Only the key is written as in a new object.
    EXPECT_EQ(target->classId(), Q("Сталь 20 ГОСТ 1050-2013") + kCaptionMarker);
    EXPECT_EQ(target->objectId(), kSteel20Id);
}

} // namespace
