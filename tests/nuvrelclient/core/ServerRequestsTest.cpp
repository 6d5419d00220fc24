/*
 * Runs calls on the link object against a fixture parts server and checks both directions: what
 * the request carried and what the caller got back. A test may first set a topic reply, a call
 * result or a fault on the server. It then makes the call and looks at the recorded request or
 * call, the returned values and the library log. Request arguments travel mostly as key-value text
 * in an attribute named complexattr, so many expectations are literal texts of that form. Failures
 * differ by method: some raise, others return false or an empty value and leave a log entry, and
 * the tests pin down which does what.
 */
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using automation::Dispatch;
using automation::Ptr;
using partsfixture::Fault;
namespace ids = nvserver::dispid;
namespace topic = nvserver::topic;

namespace {

// The three fields are the class id, the method sent for a "2D" document and the method sent for
// "3DSolid". The GetPartClass test selects each of the two methods from this node in turn.
const TRequestNode bolt{"C_BOLT7798", "M2D_BOLT7798", "M3D_BOLT7798"};
// The second field is empty, so this node has no method to send for a 2D document. The requests
// below that pass it ask for 3DSolid or name no document at all.
const TRequestNode pin{"C_PIN3128", "", "M3D_PIN3128"};

// Adds readers for recorded requests and a builder for replies. The server, link and session used
// in the tests are inherited from PartsServerTest.
class ServerRequestsTest : public PartsServerTest {
protected:
    // The value of a request attribute; of the first object of that class id when one is given.
    QString sent(const QString& topicName, const QString& name, const QString& objectClass = {}) const {
        // The last request on the topic is the one read, so a check must come after the call it is
        // about and before another call on the same topic.
        const Ptr<trelmo::IBORequest> r = server.lastRequest(topicName);
        if (!r)
            return QStringLiteral("<no request>");
        Ptr<trelmo::IBOAttributeCollection> attrs = r->attributes();
        if (!objectClass.isEmpty()) {
            // The request's own attributes are dropped before the search. Otherwise a request
            // lacking the wanted object would be answered from the wrong collection instead of
            // giving "<no object>".
            attrs = nullptr;
            for (int i = 0; i < r->objects()->count(); ++i)
                if (r->objects()->item(i)->classId() == objectClass) {
                    // The loop stops at the first match and looks only at the request's direct
                    // objects, not at objects nested inside them.
                    attrs = r->objects()->item(i)->attributes();
                    break;
                }
            if (!attrs)
                return QStringLiteral("<no object>");
        }
        const Ptr<trelmo::IBOAttribute> a = attrs->find(name);
        // The three bracketed texts tell a missing request, object and attribute apart in a
        // failure message. They also differ from an empty string, which several tests expect as a
        // real value.
        return a ? a->value() : QStringLiteral("<none>");
    }
    // Gives the first object of the last request, or null when there is no request or it carries
    // no objects. Callers assert on the pointer before they use it.
    Ptr<trelmo::IBOObject> sentObject(const QString& topicName) const {
        const Ptr<trelmo::IBORequest> r = server.lastRequest(topicName);
        return r && r->objects()->count() > 0 ? r->objects()->item(0) : nullptr;
    }
    // A reply of one object with the attributes given.
    static Ptr<trelmo::IBOResponse> reply(const QString& classId,
                                          const QList<QPair<QString, QString>>& attrs) {
        // An empty attribute list is allowed and yields an object without attributes, which the
        // malformed-reply cases rely on.
        Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
        const Ptr<trelmo::IBOObject> o = r->addObject(classId, "o", "");
        for (const auto& [n, v] : attrs)
            o->attributes()->add(n, v);
        return r;
    }
};

// In the text "$#$1" stands between key and value and "$#$2" closes a pair. Passing false leaves
// the mark off after the last pair only, so the first text ends in "frw" with nothing behind it.
// An empty value still keeps its key, as PreFilters shows.
TEST(KeyValueTextTest, PairsWithAndWithoutTheClosingMark) {
    EXPECT_EQ(
        KeyValueText({{"Document", "2D"},
                      {"ContextID", "0"},
                      {"objectCode", "A1"},
                      {"MethodCode", "M"},
                      {"Version", "99997"},
                      {"PreFilters", ""},
                      {"FORMAT", "frw"}},
                     false),
        "Document$#$12D$#$2ContextID$#$10$#$2objectCode$#$1A1$#$2MethodCode$#$1M$#$2Version$#$199997$#$2"
        "PreFilters$#$1$#$2FORMAT$#$1frw");
    // Here the closing mark is on by default. The pair 1 and 10 becomes "1", "$#$1", "10", "$#$2",
    // which runs together as "1$#$110$#$2"; the digit after "$#$" belongs to the mark, not to the
    // value.
    EXPECT_EQ(KeyValueText({{"1", "10"}, {"2", ""}}), "1$#$110$#$22$#$1$#$2");
    // An empty list must give an empty text without a lone closing mark.
    EXPECT_EQ(KeyValueText({}), "");
}

TEST_F(ServerRequestsTest, GetMethodSendsTheKeyValueTextAndNamesAnExistingMethodFile) {
    // The two values set here come back in the request text as Document and ContextID. The Version
    // in that text is the session's default.
    session.SetDocContext("2D", "0");
    const Dispatch response =
        link.GetMethod("M2D_BOLT7798", "C_BOLT7798", "", "frw", session, {{"1", "10"}, {"2", "40"}});
    EXPECT_EQ(sent(topic::GetMethod, "complexattr"),
              "Document$#$12D$#$2ContextID$#$10$#$2objectCode$#$1C_BOLT7798$#$2MethodCode$#$1M2D_BOLT7798$#$2"
              "Version$#$199997$#$2PreFilters$#$1$#$2FORMAT$#$1frw");
    // The key arguments are not part of the request's own text. They travel in a separate object,
    // which has a complexattr of its own and, unlike the request's text, ends with the closing
    // mark.
    const Ptr<trelmo::IBOObject> keys = sentObject(topic::GetMethod);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->classId(), "KeyArguments");
    // The object id is empty for this request, whereas GetDerivedData sends "KeyArguments" there.
    // The two requests are not interchangeable in this detail.
    EXPECT_EQ(keys->objectId(), "");
    EXPECT_EQ(sent(topic::GetMethod, "complexattr", "KeyArguments"), "1$#$110$#$22$#$140$#$2");

    // The response holds the method file's location, and the helper turns it into a path below the
    // server's vault. The file has to exist as well, since a well-formed path alone would not be
    // usable.
    const QString file = MethodFilePathFromResponseDisp(response);
    EXPECT_EQ(file, server.vaultPath() + "methods/Bolt_7798.m3d");
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(LogSubjects("EVENT"),
              QStringList({"REQUEST GetMethod(Format=\"frw\"; ObjectCode=\"C_BOLT7798\")...ok"}));

    // A holder without attributes sends an empty key-argument text.
    link.GetMethod("M3D_BOLT7798", "C_BOLT7798", "", "m3d", session, {});
    // The object itself is still sent; a missing object would read as "<no object>" here.
    EXPECT_EQ(sent(topic::GetMethod, "complexattr", "KeyArguments"), "");
}

// The log entry is written even though the call raises. Its missing "...ok" is what marks the
// failure, because the server's message is not in the subject.
TEST_F(ServerRequestsTest, AFailedRequestIsLoggedWithoutOkAndRaised) {
    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetMethod, "Метод не найден");
    EXPECT_THROW(link.GetMethod("M", "C_BOLT7798", "", "frw", session, {}), automation::Error);
    EXPECT_EQ(LogSubjects(), QStringList({"REQUEST GetMethod(Format=\"frw\"; ObjectCode=\"C_BOLT7798\")"}));

    // A link that was never connected raises the same error type, so callers need only one handler
    // for both situations.
    TServerConnect unconnected;
    EXPECT_THROW(unconnected.GetMethod("M", "C", "", "frw", session, {}), automation::Error);
}

// Guards against state carried from one request to the next. The refused GetMethod has filled in a
// text and a KeyArguments object, and neither may turn up in the following GetPartClass.
TEST_F(ServerRequestsTest, ARefusedRequestLeavesNothingForTheNextOne) {
    // The server refuses before executing, so its request keeps what it carried.
    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetMethod, "Метод не найден");
    EXPECT_THROW(link.GetMethod("M", "C_BOLT7798", "", "frw", session, {{"1", "10"}}), automation::Error);

    TPartClassData data;
    EXPECT_TRUE(link.GetPartClass("", "", "3DSolid", bolt, data));
    const Ptr<trelmo::IBORequest> r = server.lastRequest(topic::GetPartClass);
    ASSERT_TRUE(r);
    // GetPartClass sends one attribute and no objects. A leftover from the refused call would
    // therefore show as a higher count here or in the object count below.
    EXPECT_EQ(r->attributes()->count(), 1);
    EXPECT_EQ(r->attributes()->item(0)->name(), "complexattr");
    EXPECT_TRUE(r->attributes()->item(0)->value().startsWith("ClassID$#$1C_BOLT7798"));
    EXPECT_EQ(r->objects()->count(), 0);
}

// An ort is one named table of the class. The fixture's bolt class has two of them, and they are
// expected in the order the server lists them.
TEST_F(ServerRequestsTest, GetPartClassBringsTheOrtsOfTheClass) {
    TPartClassData data;
    EXPECT_TRUE(link.GetPartClass("", "", "3DSolid", bolt, data));
    // The class id and the 3D method both come from the node. SelectedCategories and PreFilters
    // are sent even when empty, so the keys of the text stay the same.
    EXPECT_EQ(sent(topic::GetPartClass, "complexattr"), "ClassID$#$1C_BOLT7798$#$2MethodCode$#$1M3D_BOLT7798$"
                                                        "#$2SelectedCategories$#$1$#$2PreFilters$#$1$#$2");
    // KeyArguments can be absent, as the failure test below shows, so it is checked before it is
    // read.
    ASSERT_TRUE(data.KeyArguments);
    ASSERT_EQ(data.KeyArguments->size(), 2);
    EXPECT_EQ(data.KeyArguments->at(0).NameText, "Размеры");
    // The text starts with 2 columns and 3 rows, followed by one line for each column. The six
    // values then run column by column: 10, 10, 12 for d and 40, 50, 50 for l, which makes the
    // rows 10/40, 10/50 and 12/50.
    EXPECT_EQ(data.KeyArguments->at(0).TableText,
              "2\r3\rd{|}Диаметр резьбы{|}1{|}real{|}0\rl{|}Длина{|}2{|}real{|}0\r10\r10\r12\r40\r50\r50\r");
    EXPECT_EQ(data.KeyArguments->at(1).NameText, "Покрытие");
    // The flag depends on the reply: it is true for the fixture's own answer and false for the
    // hand-made reply in the next test, which holds nothing but the key arguments.
    EXPECT_TRUE(data.ResetDerivedData);
    EXPECT_EQ(LogSubjects(), QStringList({"REQUEST GetPartClass...ok"}));

    // With the document "2D" the same node must give its second field as the method.
    link.GetPartClass("", "", "2D", bolt, data);
    EXPECT_TRUE(sent(topic::GetPartClass, "complexattr").contains("MethodCode$#$1M2D_BOLT7798$#$2"));
}

// Line feeds are dropped and carriage returns stay. "1\r\n0\n\r\n" thus becomes "1\r0\r", with no
// empty line left from the doubled end. A reader of TableText can split on "\r" alone.
TEST_F(ServerRequestsTest, GetPartClassCleansNamesAndTablesOfLineEnds) {
    Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
    // The orts are children of the KeyArguments object, so the reply has to be nested in this way
    // to be read at all.
    const Ptr<trelmo::IBOObject> keys = r->addObject("KeyArguments", "KeyArguments", "KeyArguments");
    const Ptr<trelmo::IBOObject> ort = keys->objects()->add("Ort", "0", "");
    ort->attributes()->add("Name", "Размеры\r\nосновные");
    ort->attributes()->add("Table", "1\r\n0\n\r\n");
    server.setTopicReply(topic::GetPartClass, r);
    TPartClassData data;
    EXPECT_TRUE(link.GetPartClass("", "", "3DSolid", bolt, data));
    EXPECT_EQ(data.KeyArguments->at(0).NameText, "Размеры\rосновные");
    EXPECT_EQ(data.KeyArguments->at(0).TableText, "1\r0\r");
    EXPECT_FALSE(data.ResetDerivedData);
}

// Two ways to end without data: the server answers with nothing for an unknown class, or the
// answer cannot be read. Both return false, leave KeyArguments unset and add the "Empty partclass"
// entry.
TEST_F(ServerRequestsTest, AnEmptyOrMalformedPartClassIsLoggedAndFalse) {
    TPartClassData data;
    EXPECT_FALSE(link.GetPartClass("", "pf", "3DSolid", {"C_NONE", "", ""}, data));
    EXPECT_FALSE(data.KeyArguments);
    QList<LogEntry> log = LibraryLog();
    ASSERT_EQ(log.size(), 2);
    // The request itself succeeded, hence the "...ok". Emptiness is reported in a second entry
    // that names the class and the prefilter.
    EXPECT_EQ(log[0].subject, "REQUEST GetPartClass...ok");
    EXPECT_EQ(log[1].level, "FATAL");
    EXPECT_EQ(log[1].subject, "Empty partclass. ID: C_NONE    Prefilter: pf");

    // An ort with one attribute: the count the request relies on is past the data.
    Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
    r->addObject("KeyArguments", "", "")->objects()->add("Ort", "0", "")->attributes()->add("Name", "x");
    server.setTopicReply(topic::GetPartClass, r);
    // Starts a new library log, so that the count below covers the second call only. Without this
    // the two entries of the first call would be counted too.
    QFile::remove(LibraryLogPath());
    TSystemLog::Done();
    EXPECT_FALSE(link.GetPartClass("", "", "3DSolid", bolt, data));
    EXPECT_FALSE(data.KeyArguments);
    log = LibraryLog();
    ASSERT_EQ(log.size(), 2);
    // Reading fails after the server has answered, so one subject carries both "...ok" and the
    // error message. The level is FATAL here, while GetDerivedData and ReGetPartClass report a
    // comparable failure as EVENT.
    EXPECT_EQ(log[0].level, "FATAL");
    EXPECT_TRUE(log[0].subject.startsWith("REQUEST GetPartClass...ok ErrorMessage: "))
        << log[0].subject.toStdString();
    EXPECT_TRUE(log[1].subject.startsWith("Empty partclass. ID: C_BOLT7798"));
}

TEST_F(ServerRequestsTest, GetDerivedDataFillsTheValuesAndTheDesignation) {
    // The holder's fields are the key values, the location and the designation. The last is empty
    // at the start and is filled by the call.
    TRequestHolder holder{{{"1", "10"}, {"2", "40"}}, "PART:C_BOLT7798[10;40]", ""};
    // Old content is put in on purpose. Three attributes afterwards, not four, prove that the list
    // is replaced rather than extended.
    TDerivedValues derived{"old", {{"Прежнее", "p", "1"}}};
    bool finished = false;
    EXPECT_TRUE(link.GetDerivedData("C_BOLT7798", "M3D_BOLT7798", "", holder, derived, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(sent(topic::GetDerivedData, "complexattr"),
              "objectCode$#$1C_BOLT7798$#$2MethodCode$#$1M3D_BOLT7798$#$2PreFilters$#$1$#$2");
    // This request names its key object in both the object id and the display name, in contrast to
    // GetMethod.
    const Ptr<trelmo::IBOObject> keys = sentObject(topic::GetDerivedData);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->objectId(), "KeyArguments");
    EXPECT_EQ(keys->displayName(), "KeyArguments");
    EXPECT_EQ(sent(topic::GetDerivedData, "complexattr", "KeyArguments"), "1$#$110$#$22$#$140$#$2");

    // The location is taken over from the holder, which ties the derived values to the part they
    // were computed for.
    EXPECT_EQ(derived.DerLocation, "PART:C_BOLT7798[10;40]");
    ASSERT_EQ(derived.Attributes.size(), 3);
    EXPECT_EQ(derived.Attributes[0].Name, "Обозначение");
    EXPECT_EQ(derived.Attributes[0].Code, "designation");
    EXPECT_EQ(derived.Attributes[0].Value, "Болт М10x40 ГОСТ 7798-70");
    EXPECT_EQ(derived.Attributes[2].Code, "okpcode");
    // The holder receives the same text as the attribute named "Обозначение", so the caller does
    // not have to search the list.
    EXPECT_EQ(holder.Designation, "Болт М10x40 ГОСТ 7798-70");
    EXPECT_EQ(LogSubjects(), QStringList({"REQUEST GetDerivedData...ok"}));
}

// A line is code, name and value with "{|}" between them. The final "\r" is optional and must not
// produce a second, empty line. In the third text a further separator follows the value; the line
// is still accepted, and the check asks only that the value begins with M10.
TEST_F(ServerRequestsTest, DerivedLinesAreReadWithOrWithoutAFinalLineEnd) {
    for (const char* text :
         {"A{|}Обозначение{|}M10", "A{|}Обозначение{|}M10\r", "A{|}Обозначение{|}M10{|}x\r"}) {
        server.setTopicReply(topic::GetDerivedData,
                             reply("DerivedData", {{"Data", QString::fromUtf8(text)}}));
        TRequestHolder holder;
        TDerivedValues derived;
        bool finished = false;
        EXPECT_TRUE(link.GetDerivedData("C", "M", "", holder, derived, finished)) << text;
        ASSERT_EQ(derived.Attributes.size(), 1) << text;
        EXPECT_EQ(holder.Designation, derived.Attributes[0].Value) << text;
        EXPECT_TRUE(holder.Designation.startsWith("M10")) << text;
    }
}

// An empty Data text is a valid answer, unlike a missing Data attribute. The list ends up empty
// and the location moves to the new part, but the designation keeps "before" because no line
// supplies another.
TEST_F(ServerRequestsTest, AnEmptyDerivedTextHoldsNoLines) {
    server.setTopicReply(topic::GetDerivedData, reply("DerivedData", {{"Data", ""}}));
    TRequestHolder holder{{}, "PART:C_BOLT7798[12;50]", "before"};
    TDerivedValues derived{"PART:C_BOLT7798[10;40]", {}};
    bool finished = false;
    EXPECT_TRUE(link.GetDerivedData("C_BOLT7798", "M", "", holder, derived, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(derived.DerLocation, "PART:C_BOLT7798[12;50]");
    EXPECT_TRUE(derived.Attributes.isEmpty());
    EXPECT_EQ(holder.Designation, "before");
    EXPECT_EQ(LogSubjects(), QStringList({"REQUEST GetDerivedData...ok"}));
}

// The update is all or nothing. Designation, location and attributes must keep their old values
// whenever any part of the reply cannot be read.
TEST_F(ServerRequestsTest, AMalformedDerivedReplyChangesNothingAndIsReported) {
    struct Case {
        Ptr<trelmo::IBOResponse> reply;
        const char* what;
    };
    // The first case puts a good line ahead of the bad one. Code that filled the results while
    // still parsing would already have stored X as the designation, and the checks would notice
    // it.
    const Case cases[] = {
        {reply("DerivedData", {{"Data", "a{|}Обозначение{|}X\rno separator here"}}),
         "a line without separators"},
        {reply("DerivedData", {{"Data", "a{|}only one"}}), "a line with one separator"},
        {reply("DerivedData", {}), "an object without attributes"},
        {trelmo::newResponse(), "no object"},
    };
    for (const Case& c : cases) {
        server.setTopicReply(topic::GetDerivedData, c.reply);
        TRequestHolder holder{{}, "PART:X[1]", "before"};
        TDerivedValues derived{"old", {{"n", "c", "v"}}};
        bool finished = false;
        // Each case gets a log of its own, so that exactly one entry can be expected.
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
        EXPECT_FALSE(link.GetDerivedData("C", "M", "", holder, derived, finished)) << c.what;
        // The finished flag is set even when the result is false. It says that the call has come
        // to its end, not that it succeeded.
        EXPECT_TRUE(finished) << c.what;
        EXPECT_EQ(holder.Designation, "before") << c.what;
        EXPECT_EQ(derived.DerLocation, "old") << c.what;
        EXPECT_EQ(derived.Attributes.size(), 1) << c.what;
        const QList<LogEntry> log = LibraryLog();
        ASSERT_EQ(log.size(), 1) << c.what;
        EXPECT_EQ(log[0].level, "EVENT");
        EXPECT_TRUE(log[0].subject.startsWith("REQUEST GetDerivedData...ok ErrorMessage: ")) << c.what;
    }
}

TEST_F(ServerRequestsTest, ReGetPartClassSendsTheFreeValuesAndBringsTheNewTable) {
    // The first argument is the ort number as text, and the list holds the free values by column
    // code. Here the length of the pin is set to 25.
    const std::optional<QString> table = link.ReGetPartClass("0", "", pin, {{"len", "25"}}, "3DSolid", "");
    ASSERT_TRUE(table);
    // The values again run by column: 6 and 8, then the new length 25 for both rows. The line ends
    // stay "\r\n" here, whereas GetPartClass delivers its tables with "\r" alone.
    EXPECT_TRUE(table->contains("6\r\n8\r\n25\r\n25\r\n")) << table->toStdString();
    // The ort number goes between SelectedCategories and PreFilters. In "OrtNumber$#$10$#$2" the
    // value is 0, since the 1 belongs to the mark.
    EXPECT_EQ(
        sent(topic::ReGetPartClass, "complexattr"),
        "ClassID$#$1C_PIN3128$#$2MethodCode$#$1M3D_PIN3128$#$2SelectedCategories$#$1$#$2OrtNumber$#$10$#$2"
        "PreFilters$#$1$#$2");
    EXPECT_EQ(sentObject(topic::ReGetPartClass)->displayName(), "KeyArguments");
    EXPECT_EQ(sent(topic::ReGetPartClass, "complexattr", "KeyArguments"), "len$#$125$#$2");
    EXPECT_EQ(LogSubjects(), QStringList({"REQUEST ReGetPartClass...ok"}));
}

TEST_F(ServerRequestsTest, ReGetPartClassFailuresAreLoggedNotRaised) {
    // What is tested is that no value came back; an empty table would still count as a value. The
    // text "x" fails in the conversion to a number, before anything is sent, which is why the
    // server has seen no request.
    EXPECT_FALSE(link.ReGetPartClass("x", "", pin, {}, "3DSolid", ""));
    EXPECT_TRUE(server.requests().isEmpty());
    server.setTopicReply(topic::ReGetPartClass, reply("KeyArguments", {{"a", "b"}})); // no child object
    EXPECT_FALSE(link.ReGetPartClass("0", "", pin, {}, "3DSolid", ""));
    const QList<LogEntry> log = LibraryLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].subject, "REQUEST ReGetPartClass ErrorMessage: 'x' is not a valid integer value");
    EXPECT_EQ(log[1].level, "EVENT");
    // There is no "...ok" although the server did answer. For this method the mark appears only
    // once the table has been read from the reply, unlike in GetPartClass.
    EXPECT_TRUE(log[1].subject.startsWith("REQUEST ReGetPartClass ErrorMessage: "))
        << log[1].subject.toStdString();
}

// The changed values arrive as one flat text and have to be grouped. Each ort gets one request
// with its own values, and each resulting table is handed back under its ort number.
TEST_F(ServerRequestsTest, ReGetWholePartClassAsksOncePerOrtAndPutsEveryTableBack) {
    session.SetDocContext("2D", "0");
    // Maps an ort and a column to the column's code. The request needs the code, while the text of
    // changed values holds only the two numbers.
    const QHash<QPair<int, int>, QString> codes{{{0, 0}, "d"}, {{0, 1}, "l"}, {{1, 0}, "cov"}};
    QList<QPair<int, QString>> tables;
    // The first function looks up a column code and raises for an unknown column; the second
    // receives the new table. Both capture locals of this test by reference, so orts must not
    // outlive them.
    const TOrtAccess orts{[&](int ort, int col) {
                              if (!codes.contains({ort, col}))
                                  throw std::runtime_error("no such column");
                              return codes.value({ort, col});
                          },
                          [&](int ort, const QString& table) {
                              tables.append({ort, table});
                          }};
    // The text consists of triples of ort, column and value, each item closed by "^%&". It reads
    // as (0, 0, 12), (0, 1, 50) and (1, 0, 05): two values for ort 0 and one for ort 1, hence two
    // requests.
    link.ReGetWholePartClass(bolt, "0^%&0^%&12^%&0^%&1^%&50^%&1^%&0^%&05^%&", session, "pf", orts);

    const QList<partsfixture::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].first, 0);
    EXPECT_EQ(tables[1].first, 1);
    EXPECT_TRUE(tables[1].second.contains("cov{|}Покрытие")) << tables[1].second.toStdString();
    EXPECT_EQ(
        sent(topic::ReGetPartClass, "complexattr"),
        "ClassID$#$1C_BOLT7798$#$2MethodCode$#$1M2D_BOLT7798$#$2SelectedCategories$#$1$#$2OrtNumber$#$11$#$2"
        "PreFilters$#$1pf$#$2");
    // The value is sent as an attribute named after the column code, not inside a complexattr text
    // as ReGetPartClass does. It stays text throughout, so "05" keeps its leading zero.
    EXPECT_EQ(sent(topic::ReGetPartClass, "cov", "KeyArguments"), "05");
    EXPECT_EQ(LogSubjects(),
              QStringList({"REQUEST ReGetWholePartClass...ok", "REQUEST ReGetWholePartClass...ok"}));

    QFile::remove(LibraryLogPath());
    TSystemLog::Done();
    // Here the column number is "zz". The conversion error does not leave the call; it ends as a
    // single WARNG entry with no "...ok" entry beside it.
    link.ReGetWholePartClass(bolt, "0^%&zz^%&1^%&", session, "", orts);
    const QList<LogEntry> log = LibraryLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].level, "WARNG");
    EXPECT_EQ(log[0].subject, "REQUEST ReGetWholePartClass ErrorMessage: 'zz' is not a valid integer value");
}

TEST_F(ServerRequestsTest, SpecialHookParametersSetPartTypeAndAttributeTypes) {
    THookParameters p;
    EXPECT_TRUE(link.GetAttrTypes("M3D_BOLT7798", "C_BOLT7798", {{{"1", "10"}}, "", ""}, "3DSolid", "", p));
    EXPECT_EQ(p.ProductTypes, QStringList({"12"}));
    EXPECT_EQ(p.AttrTypes, QStringList({"101", "102"}));
    // The document decides the context: 3DSolid goes with ContextID 3 and 2D, further down, with
    // 0. The text ends after an empty FORMAT without a closing mark.
    EXPECT_EQ(
        sent(topic::GetSpecialHookParameters, "complexattr"),
        "Document$#$13DSolid$#$2ContextID$#$13$#$2objectCode$#$1C_BOLT7798$#$2MethodCode$#$1M3D_BOLT7798$#$2"
        "Version$#$199997$#$2PreFilters$#$1$#$2FORMAT$#$1");
    EXPECT_EQ(sent(topic::GetSpecialHookParameters, "complexattr", "KeyArguments"), "1$#$110$#$2");
    session.SetInstrumentVersion("12345"); // the version of this request is fixed
    EXPECT_TRUE(link.GetAttrTypes("M", "C_PIN3128", {}, "2D", "", p));
    EXPECT_TRUE(sent(topic::GetSpecialHookParameters, "complexattr").contains("ContextID$#$10$#$2"));
    EXPECT_TRUE(sent(topic::GetSpecialHookParameters, "complexattr").contains("Version$#$199997$#$2"));

    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetSpecialHookParameters);
    // The holder is given a value beforehand so that the test can see a failed call leaves it
    // alone. The failure is reported by false and "...failed!" in the log, and nothing is raised.
    THookParameters untouched{{"7"}, {}};
    EXPECT_FALSE(link.GetAttrTypes("M", "C_PIN3128", {}, "2D", "", untouched));
    EXPECT_EQ(untouched.ProductTypes, QStringList({"7"}));
    EXPECT_EQ(LogSubjects(),
              QStringList({"REQUEST GetSpecialHookParameters...ok", "REQUEST GetSpecialHookParameters...ok",
                           "REQUEST GetSpecialHookParameters...failed!"}));
}

TEST_F(ServerRequestsTest, PlacementNameTypeAndParameters) {
    TPlacementData placement;
    // The placement request sends ClassID and MethodCode as separate attributes instead of one
    // key-value text.
    link.GetPlacementForClass(pin, placement);
    EXPECT_EQ(sent(topic::GetPlacementForClass, "ClassID"), "C_PIN3128");
    EXPECT_EQ(sent(topic::GetPlacementForClass, "MethodCode"), "M3D_PIN3128");
    EXPECT_EQ(placement.PlacementName, "DowelInner_NoAngle");
    EXPECT_EQ(placement.PlacementType, 11);
    EXPECT_EQ(placement.PlacementParams, "[D][6]\r[L][10]\r");

    // The same variable is used again on purpose. Type 11 and the parameters of the pin must be
    // overwritten, so that a class without placement does not inherit those of the class asked
    // before.
    link.GetPlacementForClass(bolt, placement); // no placement object
    EXPECT_EQ(placement.PlacementType, 0);
    EXPECT_EQ(placement.PlacementParams, "");
    EXPECT_EQ(LogSubjects(),
              QStringList({"REQUEST GetPlacementForClass...ok", "REQUEST GetPlacementForClass...ok"}));

    server.setTopicReply(topic::GetPlacementForClass, reply("Placement", {}));
    Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
    // The type is looked up from the object id of the reply. "thread" in lower case is not a known
    // name and gives the value for unlisted names.
    r->addObject("Placement", "thread", "");
    server.setTopicReply(topic::GetPlacementForClass, r);
    link.GetPlacementForClass(pin, placement);
    EXPECT_EQ(placement.PlacementType, 16777215);

    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetPlacementForClass);
    EXPECT_THROW(link.GetPlacementForClass(pin, placement), automation::Error);
    // The type is -1 after a failed request, which keeps this state apart from 0 for no placement
    // object and from the value for an unlisted name. The error is raised as well.
    EXPECT_EQ(placement.PlacementType, -1);
    EXPECT_EQ(LogSubjects().last(), "REQUEST GetPlacementForClass");
}

// Names are compared with case: "Thread" gives 21, but "thread" falls to the value for unlisted
// names, as does the empty string.
TEST(PlacementTypeTest, NamesOfTheListAndOthers) {
    const std::pair<const char*, int> cases[] = {{"Face_Hole", 1},     {"Thread", 21},
                                                 {"ThreadOuter", 23},  {"DowelOuter_All", 14},
                                                 {"thread", 16777215}, {"", 16777215}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(PlacementTypeOfName(name), type) << name;
}

// The request is built from a location text alone. Its parts are a kind, the class id, the
// parameters in square brackets and, optionally, placement values in braces.
TEST_F(ServerRequestsTest, SilentGetMethodNumbersTheParametersAndBuildsThePreFilter) {
    QString node;
    // The function passed in tells whether a node is known for the class id. Answering false adds
    // "can't find node" to the log entry, but the request still goes out and succeeds.
    const Dispatch r = link.SilentGetMethod(
        "PART:C_BOLT7798[10;_PositioningParam;40]", "Teskar 3D", session,
        [](const QString&) { return false; }, node);
    EXPECT_EQ(node, "C_BOLT7798");
    ASSERT_FALSE(r.isNull());
    EXPECT_EQ(MethodFilePathFromResponseDisp(r), server.vaultPath() + "methods/Bolt_7798.m3d");
    // Unlike GetMethod, this call sends each argument as an attribute of its own, so they are read
    // by name and not from complexattr.
    EXPECT_EQ(sent(topic::GetMethod, "objectCode"), "C_BOLT7798");
    EXPECT_EQ(sent(topic::GetMethod, "MethodCode"), "M3D_BOLT7798");
    EXPECT_EQ(sent(topic::GetMethod, "Version"), "99997");
    EXPECT_EQ(sent(topic::GetMethod, "PreFilters"), "");
    const Ptr<trelmo::IBOObject> keys = sentObject(topic::GetMethod);
    // The positioning placeholder is not sent, yet it uses up its number. Of the three parameters
    // 10 goes as "1" and 40 as "3"; renumbering them without a gap would attach 40 to the wrong
    // parameter.
    ASSERT_EQ(keys->attributes()->count(), 2);
    EXPECT_EQ(keys->attributes()->item(0)->name(), "1");
    EXPECT_EQ(keys->attributes()->item(1)->name(), "3");
    EXPECT_EQ(keys->attributes()->item(1)->value(), "40");
    EXPECT_EQ(LogSubjects(), QStringList({"SilentInLocation=PART:C_BOLT7798[10;_PositioningParam;40]",
                                          "REQUEST GetMethod(Silent)...can't find node...ok"}));

    QFile::remove(LibraryLogPath());
    TSystemLog::Done();
    // The braces hold one "[name][value]" pair per line, each ended by "\r". This time the node is
    // found, so the log entry has no remark about it.
    link.SilentGetMethod(
        "KTE:C_PIN3128[6;20]{[H][10]\r[D][5]\r}", "Teskar 3D", session,
        [](const QString& oid) { return oid == "C_PIN3128"; }, node);
    // Each pair becomes the tool name, "[Placement]" and "[H]=10", closed by the character 1. One
    // character 2 ends the whole list, and the pairs keep their order.
    const QString expected =
        QStringLiteral("[Teskar 3D][Placement] [H]=10\x01[Teskar 3D][Placement] [D]=5\x01\x02");
    EXPECT_EQ(sent(topic::GetMethod, "PreFilters"), expected);
    EXPECT_EQ(LogSubjects(),
              QStringList({"SilentInLocation=KTE:C_PIN3128[6;20]{[H][10]\r[D][5]\r}",
                           "Silent Setting Prefilter=" + expected, "REQUEST GetMethod(Silent)...ok"}));
}

TEST_F(ServerRequestsTest, SilentGetMethodRefusesLocationsItCannotUse) {
    QString node;
    // Clears earlier records, so that the empty request list below speaks for these two calls
    // alone.
    server.clearRecords();
    EXPECT_TRUE(link.SilentGetMethod("FXC:1[2]", "Teskar 3D", session, {}, node).isNull());
    // The brackets hold separators but no value, which counts as having no parameters. As with the
    // FXC kind above, the result is a null object and nothing is sent.
    EXPECT_TRUE(link.SilentGetMethod("PART:C_BOLT7798[;;]", "Teskar 3D", session, {}, node).isNull());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(
        LogSubjects("EVENT").filter("REQUEST"),
        QStringList({"REQUEST GetMethod(Silent)...UnSupported Location: FXC:1[2]",
                     "REQUEST GetMethod(Silent)...can't find node...UnSupported Location (no params)"}));
}

TEST_F(ServerRequestsTest, TheClassModelIsReachedThroughObjectsThatStayOnTheServer) {
    EXPECT_EQ(link.GetMethodID("C_BOLT7798", "Teskar 2D"), "M2D_BOLT7798");
    // The tool name must match in case; "teskar" finds nothing. A missing method, class or object
    // gives an empty string here and not an error.
    EXPECT_EQ(link.GetMethodID("C_BOLT7798", "teskar 2D"), "");
    EXPECT_EQ(link.GetMethodID("C_NONE", "Teskar 3D"), "");
    EXPECT_EQ(link.GetObjectName("F_BOLTS"), "Болты");
    EXPECT_EQ(link.GetObjectName("NOPE"), "");

    const Dispatch root = link.PackageByID("PKG_ROOT");
    ASSERT_FALSE(root.isNull());
    // The package does not exist yet, so it is made under the root and the model is saved once.
    // The save counter is how the test tells making from finding.
    const Dispatch pack = link.ForcePackage("PKG_FXC", "Соединения", root);
    EXPECT_EQ(link.GetObjectName("PKG_FXC"), "Соединения");
    EXPECT_EQ(server.modelSaves(), 1);
    // The identifier decides whether a package exists. The different name given here is no reason
    // to make another one or to save again.
    EXPECT_TRUE(link.ForcePackage("PKG_FXC", "Другое имя", root).ptr()); // found, not made again
    EXPECT_EQ(server.modelSaves(), 1);

    const Dispatch cls =
        link.CreateGMClass("C_SET1", "Набор 1", "sets/1.png", link.ClassificationNodeByID("F_BOLTS"), pack,
                           link.GMClassByID("C_BOLT7798"));
    const Dispatch method =
        link.ForceMethod("M3D_SET1", "Teskar 3D", "sets/1.m3d", cls, "M_BASE3D", false, pack);
    // The method exists by now, so the other name and file are passed without effect on which
    // object comes back.
    EXPECT_EQ(link.ForceMethod("M3D_SET1", "x", "y", cls, "M_BASE3D", false, pack)
                  .get(nvserver::entity::Identifier)
                  .toString(),
              "M3D_SET1");
    EXPECT_EQ(link.GetObjectName("C_SET1"), "Набор 1");
    EXPECT_EQ(link.GetMethodID("C_SET1", "Teskar 3D"), "M3D_SET1");

    // Deleting the class takes its method along, as the null result for M3D_SET1 shows. Leaving
    // the method behind would keep its identifier occupied.
    EXPECT_TRUE(link.DeleteFXCGMClass("C_SET1"));
    EXPECT_EQ(link.GetObjectName("C_SET1"), "");
    EXPECT_TRUE(link.MethodByID("M3D_SET1").isNull());
    // Making the class, making the method and deleting them add just one save between them since
    // the last check.
    EXPECT_EQ(server.modelSaves(), 2);
    // Deleting an absent class counts as success and saves nothing, so the call can be repeated.
    EXPECT_TRUE(link.DeleteFXCGMClass("C_SET1")); // nothing left to delete
    EXPECT_EQ(server.modelSaves(), 2);
}

TEST_F(ServerRequestsTest, ServerCallsSendTheirArgumentsInTheDocumentedOrder) {
    // Two fixed ids that the caller never passes. The link itself puts them between the parent and
    // the picture when an index class is added or updated.
    const QString b1 = "BASE_A7F0AD867BEC4A57", b2 = "BASE_F1FB68A47112403E";
    struct Case {
        std::function<void()> call;
        qint32 id;
        QVariantList args;
    };
    server.setResult(ids::AddIndexClass, 77);
    // The argument lists follow the server's order, which is not always that of the caller.
    // AddIndexClass puts a 0 in front and two at the end, GetBanClasses starts with "3DSolid", and
    // AddExtraParamDesc moves its last argument, 14, to third place. Swapping two arguments of the
    // same type would compile without complaint, so this table is what notices it.
    const Case cases[] = {
        {[&] { EXPECT_EQ(link.AddIndexClass("C1", "Имя", "Описание", "P1", "pic"), 77); },
         ids::AddIndexClass,
         {0, "C1", "Имя", "Описание", "P1", b1, b2, "pic", 0, 0}},
        {[&] { link.UpdateIndexClass(5, 3, "oid", "name", "descr", "parent", "img"); },
         ids::UpdateIndexClass,
         {5, 3, "oid", "name", "descr", "parent", b1, b2, "img", 0, 0}},
        {[&] { link.UpdateIndexFolder(4, "o", "p", "n", "d"); },
         ids::UpdateIndexFolder,
         {4, "o", "p", "n", "d"}},
        {[&] { link.GetBanClasses(true, false); }, ids::GetBanClasses, {"3DSolid", true, false}},
        {[&] { link.IdentClass("n", "o"); }, ids::IdentClass, {"n", "o"}},
        {[&] { link.SetTool("Teskar", ".m3d"); }, ids::SetTool, {"Teskar", ".m3d"}},
        {[&] { link.PutFile("PART:X[1]", "a.m3d", QByteArray("data"), true, false, 2002); },
         ids::PutFile,
         {"PART:X[1]", "a.m3d", QByteArray("data"), true, false, 2002}},
        {[&] { link.SetIndexParentFolder(9, "F1"); }, ids::SetIndexParentFolder, {9, "F1"}},
        {[&] { link.SetIndexParentFolderForClass(9, 2); }, ids::SetIndexParentFolderForClass, {9, 2}},
        {[&] { link.GetIndexClassesForAttrTypes(12, "101;102"); },
         ids::GetIndexClassesForAttrTypes,
         {12, "101;102"}},
        {[&] { link.DelIndexClass(9); }, ids::DelIndexClass, {9}},
        {[&] { link.SetUsed("PART:X[1]", 1); }, ids::SetUsed, {"PART:X[1]", 1}},
        {[&] { link.FindPartsByCodeAndClass("12*", "C1"); }, ids::FindPartsByCodeAndClass, {"12*", "C1"}},
        {[&] { link.AddExtraParamDesc("Покрытие", "cov", "01;05", 1, 14); },
         ids::AddExtraParamDesc,
         {"Покрытие", "cov", 14, "01;05", 1}},
        {[&] { link.SetExtraValue(3, "05"); }, ids::SetExtraValue, {3, "05"}},
        {[&] { link.SetParentFolderForExtraParams("F1", "PART:X[1]"); },
         ids::SetParentFolderForExtraParams,
         {"F1", "PART:X[1]"}},
        {[&] { link.ClearUsage(); }, ids::ClearUsage, {}},
    };
    for (const Case& c : cases) {
        // The records are cleared for each case, which lets the test demand exactly one call on
        // the server.
        server.clearRecords();
        c.call();
        const QList<partsfixture::RecordedCall> calls = server.calls();
        ASSERT_EQ(calls.size(), 1) << c.id;
        EXPECT_EQ(calls[0].dispId, c.id);
        EXPECT_EQ(calls[0].args, c.args) << c.id;
    }
    EXPECT_EQ(LogSubjects().filter("AddExtraParamDesc"),
              QStringList({"AddExtraParamDesc begin AttrName: Покрытие  AttrCode: cov  AttrData: 01;05",
                           "AddExtraParamDesc end"}));
}

TEST_F(ServerRequestsTest, ByReferenceResultsComeBack) {
    QString cls, obj;
    link.GetObjectInfo("PART:C_BOLT7798[10;40]", cls, obj);
    EXPECT_EQ(cls, "PART");
    EXPECT_EQ(obj, "C_BOLT7798");

    // Positions count from 0. The class id and "3DSolid" take 0 and 1, so the code and the message
    // come back through arguments 2 and 3.
    server.setRefResult(ids::BanClass, 2, 5);
    server.setRefResult(ids::BanClass, 3, "Класс уже запрещён");
    QVariant code, message;
    link.BanClass("C_BOLT7798", code, message);
    EXPECT_EQ(code.toInt(), 5);
    EXPECT_EQ(message.toString(), "Класс уже запрещён");
    EXPECT_EQ(server.calls().last().args.mid(0, 2), QVariantList({"C_BOLT7798", "3DSolid"}));
    // No result is set for this call. The code must still change from 5 to 0, so the answer of the
    // ban before it does not linger in the variable.
    link.UnBanClass("C_BOLT7798", code, message);
    EXPECT_EQ(code.toInt(), 0);

    EXPECT_EQ(link.GetFXCPrew2("<response/>").toByteArray(), QByteArray("PREVIEW"));

    link.SetPartCode("PART:C_BOLT7798[10;40]", "БЛТ-10");
    EXPECT_EQ(link.GetPartCode("PART:C_BOLT7798[10;40]"), "БЛТ-10");
    // A location without a code gives an empty string and no error.
    EXPECT_EQ(link.GetPartCode("PART:other"), "");

    const Dispatch o = link.GetObject("Part", "C_BOLT7798", 0);
    EXPECT_EQ(o.get(trelmo::dispid::object::DisplayName).toString(), "Болт ГОСТ 7798-70");
}

TEST_F(ServerRequestsTest, ExtraParameterValuesFailQuietly) {
    server.setResult(ids::GetExtraValuedParams, "<DATAPACKET/>");
    EXPECT_EQ(link.GetExtraValuedParams("L1"), "<DATAPACKET/>");
    server.injectFault(Fault::Fail, ids::GetExtraValuedParams, {}, "нет значений");
    // The server's error is swallowed and an empty text returned. A caller can tell this from a
    // list without values only by the log, where the entry names the list L2 and gives the
    // server's message.
    EXPECT_EQ(link.GetExtraValuedParams("L2"), "");
    EXPECT_EQ(LibraryLog().last().level, "FATAL");
    EXPECT_EQ(LibraryLog().last().subject, "GetUserAttributes(L2): нет значений");
}

} // namespace
