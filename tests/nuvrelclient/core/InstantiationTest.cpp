/*
 * Checks how a class node of the content tree becomes a concrete instance, with the test server
 * giving the replies. A test adds a node with addClass() and calls TContent::InstantizeNode, which
 * asks for the class and builds the node's TInstanceHolder with its parameter tables. Filters and
 * the selected row then decide the attribute values, and from these come the location strings, the
 * designation and the derived data. The server records its calls, so tests clear the records just
 * before the step whose requests they count. Injected faults and prepared replies cover refusals,
 * a lost connection and malformed tables.
 */
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TypesManager.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"

using automation::Ptr;
using partsfixture::Fault;
namespace ids = nvserver::dispid;
namespace topic = nvserver::topic;

namespace {

const QString washerId = QStringLiteral("C_WASHER11371");
const QString studId = QStringLiteral("C_STUD22032");
// Character code 2 ends each constraint text below, and also ends each field of a filtered-table
// row.
const QChar c2(2);

class InstantiationTest : public ContentTest {
protected:
    // The type decides which node class is created: KTEClass gives a TKTENode, as the last test
    // relies on. The index is the number that later shows up in server calls, such as the washer's
    // 10 in {10, 3} when it is moved.
    TAbstractPartNode* addClass(const QString& id, const QString& name, int type = nodetype::PartClass,
                                const QString& parent = QStringLiteral("rxFMPack"), int index = 10) {
        auto* node = dynamic_cast<TAbstractPartNode*>(TContent::AddNode(id, name, index, type, parent));
        node->SetMethodCode2D("M2D");
        node->SetMethodCode3D("M3D");
        return node;
    }
    TAbstractPartNode* washer() { return addClass(washerId, "Шайба ГОСТ 11371-78 (исполнение 1)"); }
    TAbstractPartNode* stud() {
        return addClass(studId, "Шпилька ГОСТ 22032-76", nodetype::PartClass, "rxFMPack", 11);
    }
    QStringList log(const QString& level) {
        // Done() goes before the reading. Tests that want a second level straight afterwards call
        // LogSubjects directly.
        TSystemLog::Done();
        return LogSubjects(level);
    }
    static QString value(const TAbstractPartNode* node, const QString& code) {
        const TAttribute* a = node->InstanceHolder()->GetAttrByCode(code);
        return a ? a->Value() : QStringLiteral("<none>");
    }
};

TEST_F(InstantiationTest, LoadsTablesDerivedDataAndAttributeTypes) {
    TAbstractPartNode* node = washer();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    TInstanceHolder* holder = node->InstanceHolder();
    ASSERT_EQ(holder->PTCount(), 2);
    // Orts of the same name are multiplied into one table: diameters 10 and 12 with three values
    // of s give 2 x 3 = 6 rows, the diameter changing slowest.
    const TParamTable* sizes = holder->GetPT("Размеры");
    ASSERT_NE(sizes, nullptr);
    // Two orts of one name, 2 and 3 rows.
    EXPECT_EQ(rowTexts(*sizes), QStringList({"10|1", "10|1,5", "10|2", "12|1", "12|1,5", "12|2"}));
    // With no filter set the first row, 10 and 1, is the chosen instance, and the designation and
    // both locations follow from it.
    EXPECT_EQ(holder->Designation(), "Шайба 10x1 ГОСТ 11371-78");
    // The big location carries the values of all four parameters, the small one only d and s.
    EXPECT_EQ(holder->BigLocation(), "PART:C_WASHER11371[10;1;Упрощённый;Низкая]");
    EXPECT_EQ(holder->SmallLocation(), "PART:C_WASHER11371[10;1]");
    EXPECT_EQ(node->PartType(), 21);
    EXPECT_EQ(holder->GetAttrByCode("d")->AttrType(), 101);
    EXPECT_EQ(holder->GetAttrByCode("s")->AttrType(), 0);
    EXPECT_EQ(node->GetPartCodeDefault(), ""); // "okpcode" is NULL_VALUE
    // Unusable or unknown attribute data ends in warnings; the instantiation above still returned
    // true.
    const QStringList warnings = log("WARNG");
    EXPECT_TRUE(warnings.contains("Incorrect AttrType: Шайба 10x1 ГОСТ 11371-78  abc"));
    EXPECT_TRUE(warnings.contains(
        "Unspecified Attribute: (Шайба ГОСТ 11371-78 (исполнение 1))  [Прочее][Неизвестный]"));
    EXPECT_TRUE(
        LogSubjects("EVENT").contains("Instantation: Шайба ГОСТ 11371-78 (исполнение 1)   Prefilter="));
}

// The steps run in order and build on each other: a document kind or prefilter set in one stays in
// force for the next. A part class is loaded again when either has changed since its last load, or
// when forced. A design element follows the document kind but not the prefilter, so clearing the
// prefilter costs it no request.
TEST_F(InstantiationTest, ReloadsOnlyWhenDocumentKindPrefilterOrForceAsksIt) {
    TAbstractPartNode* part = washer();
    // A design element of the same identifier: the fixture answers it with the washer's tables.
    TAbstractPartNode* kte = addClass(washerId, "Элемент", nodetype::KTEClass, "BASE_DCEF9A662B9D4B6E", 12);
    const struct {
        const char* what;
        TAbstractPartNode* node;
        std::function<void()> change;
        bool force;
        int requests;
    } steps[] = {
        {"first load", part, [] {}, false, 1},
        {"nothing changed", part, [] {}, false, 0},
        {"forced", part, [] {}, true, 1},
        {"document kind", part, [&] { session.SetDocContext("2D", "0"); }, false, 1},
        {"prefilter", part, [] { TContent::SetPreFilter("[Размеры][Диаметр] = \"12\"" + QString(c2)); },
         false, 1},
        {"prefilter again", part, [] {}, false, 0},
        {"design element, first load", kte, [] {}, false, 1},
        {"design element, prefilter", kte, [] { TContent::ClearPrefilter(); }, false, 0},
        {"design element, document kind", kte, [&] { session.SetDocContext("3DSolid", "3"); }, false, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // Cleared after the change and before the call, so that only the requests of
        // InstantizeNode itself are counted.
        server.clearRecords();
        EXPECT_TRUE(TContent::InstantizeNode(s.node, session, s.force));
        EXPECT_EQ(requestsOf(topic::GetPartClass), s.requests);
    }
    // Under the prefilter the washer's table holds only diameter 12.
    EXPECT_EQ(rowTexts(*part->InstanceHolder()->GetPT("Размеры")).first(), "12|1");
}

TEST_F(InstantiationTest, FailedDerivedDataReplyFailsTheInstantiation) {
    TAbstractPartNode* node = washer();
    // Only the derived-data request fails; the class request before it is answered as usual.
    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetDerivedData);
    EXPECT_FALSE(TContent::InstantizeNode(node, session, true));
    // The hook parameters are asked for after the derived data, so a failure there stops the
    // sequence before them.
    EXPECT_EQ(requestsOf(topic::GetSpecialHookParameters), 0);
    // The class itself was loaded: it is the derived data that failed.
    EXPECT_NE(node->InstanceHolder(), nullptr);
    EXPECT_TRUE(log("EVENT").contains("REQUEST GetDerivedData ErrorMessage: Сбой сервера"));
}

TEST_F(InstantiationTest, ClassWithInstancesUnderAConstraint) {
    TAbstractPartNode* w = washer();
    TAbstractPartNode* s = stud();
    // The washer is narrowed by a column value and the stud by a mask on its designation, compared
    // without regard to case. A constraint of neither form, like the last one, narrows nothing:
    // the class counts as having instances and stands on its default diameter 8.
    const struct {
        TAbstractPartNode* node;
        QString constraint;
        bool has;
        QString code, value; // the real node's attribute afterwards
    } cases[] = {
        {w, "[Размеры][Диаметр] = \"12\"" + QString(c2), true, "d", "12"},
        {w, "[Размеры][Диаметр] = \"99\"" + QString(c2), false, "", ""},
        {s, "MatchMask(LowerCase([Обозначение]),'*м10x*')=1" + QString(c2), true, "d", "10"},
        {s, "MatchMask(LowerCase([Обозначение]),'*М8X*')=1" + QString(c2), true, "d", "8"}, // case ignored
        {s, "MatchMask(LowerCase([Обозначение]),'*м12x*')=1" + QString(c2), false, "", ""},
        {s, "что-то другое" + QString(c2), true, "d", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constraint.toStdString());
        QString location;
        EXPECT_EQ(TContent::ClassHasInstancesWithConstraint(c.node, c.constraint, session, location), c.has);
        // Checked for hits and misses alike: a prefilter left behind would narrow the later loads
        // of other classes.
        EXPECT_EQ(TContent::PreFilter(), "");
        if (c.has) {
            // The location comes back in the NEWLOC form, with a "code==value" line for each
            // attribute checked here. The node itself is left standing on the instance found.
            EXPECT_TRUE(location.startsWith("NEWLOC:" + c.node->OID() + "["));
            EXPECT_TRUE(location.contains("\n" + c.code + "==" + c.value + "\n"));
            EXPECT_EQ(value(c.node, c.code), c.value);
        }
    }
}

// A reply to "ReGetPartClass" with this table text.
Ptr<trelmo::IBOResponse> ortReply(const QString& table) {
    // Imitates the shape the client reads: a key-arguments object holding an "Ort" object, whose
    // name and table text are attributes.
    Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
    const Ptr<trelmo::IBOObject> keys = r->addObject(nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, "");
    const Ptr<trelmo::IBOObject> ort = keys->objects()->add("Ort", "0", "Размеры");
    ort->attributes()->add("Name", "Размеры");
    ort->attributes()->add("Table", table);
    return r;
}

// The length is a free value: it is not picked from listed rows but typed in, checked against the
// range in the column's name and sent to the server, which answers with a new table. What fails
// the local check costs no request.
TEST_F(InstantiationTest, FreeValueIsCheckedAgainstItsRangeAndAskedAgain) {
    TAbstractPartNode* node = stud();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    // The pointer is used across all the rebuilds below, so the table has to be refilled in place
    // and not replaced by a new object.
    TParamTable* pt = node->InstanceHolder()->GetPT("Размеры");
    const int len = pt->ColByName("Длина [10;20]");
    // A filter on another column, set beforehand to see whether it survives the rebuilds.
    ASSERT_TRUE(pt->SetFilter(0, "10"));
    // The cases run in order, and a refused value leaves the filter of the last accepted one. For
    // "13" the first request brings a table without rows and the second restores 12.5, hence two.
    // "20" shows that the upper bound belongs to the range.
    const struct {
        const char* value;
        bool accepted;
        int requests;
        QString filter;
    } cases[] = {
        {"12,5", true, 1, "12.5"}, // decimal comma, within [10;20]
        {"25", false, 0, "12.5"},  // outside the range
        {"abc", false, 0, "12.5"},
        {"13", false, 2, "12.5"}, // the server's ort has no rows: the old value is asked for again
        {"20", true, 1, "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        server.clearRecords();
        EXPECT_EQ(pt->SetFilter(len, c.value), c.accepted);
        EXPECT_EQ(requestsOf(topic::ReGetPartClass), c.requests);
        EXPECT_EQ(pt->GetFilter(len), c.filter);
        // A free column offers just its present value as a choice, since there is no list to pick
        // from.
        EXPECT_EQ(pt->GetPossibleFilters(len), QStringList({c.filter}));
        EXPECT_EQ(pt->GetFilter(0), "10"); // the remembered filter came back
        EXPECT_EQ(pt->GetRow(0)->GetValue(len), c.filter);
    }
    // A remembered filter that leaves no row after the rebuild becomes "*".
    server.setTopicReply(
        topic::ReGetPartClass,
        ortReply("2\r\n1\r\nd{|}Диаметр{|}1{|}real{|}0\r\nlen{|}Длина [10;20]{|}2{|}real{|}2\r\n"
                 "10\r\n20\r\n1\r\n16\r\n15\r\n"));
    EXPECT_TRUE(pt->SetFilter(len, "15"));
    EXPECT_EQ(pt->GetFilter(0), "*");
}

TEST_F(InstantiationTest, FreeValuesOfALocation) {
    TAbstractPartNode* node = stud();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    server.clearRecords();
    // In "[10;15]" the first field is the diameter and the second the length. The length differs
    // from its default 10, so it has to be asked of the server once.
    EXPECT_TRUE(TContent::FillParamsFromLocation(node, session, "PART:C_STUD22032[10;15]"));
    EXPECT_EQ(requestsOf(topic::ReGetPartClass), 1);
    EXPECT_EQ(value(node, "len"), "15");
    EXPECT_EQ(value(node, "d"), "10");
    EXPECT_EQ(node->InstanceHolder()->BigLocation(), "PART:C_STUD22032[10;15]");
    // The server refuses the free value: the class is loaded again with its defaults.
    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::ReGetPartClass);
    server.clearRecords();
    EXPECT_FALSE(TContent::FillParamsFromLocation(node, session, "SHORTLOC:C_STUD22032[8;17]"));
    // Neither the refused 17 nor the 15 of the earlier location remains: one fresh class request
    // brings back the default length 10. The call still returns false, so the caller knows the
    // location was not applied.
    EXPECT_EQ(requestsOf(topic::GetPartClass), 1);
    EXPECT_EQ(value(node, "len"), "10");
    EXPECT_TRUE(log("WARNG").contains("INCORRECT location (freevals error) (SHORTLOC:C_STUD22032[8;17])"));
    EXPECT_EQ(LogSubjects("EVENT").last(), "FPFL result: False");
}

TEST_F(InstantiationTest, HotSpots) {
    TAbstractPartNode* node = washer();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    TInstanceHolder* holder = node->InstanceHolder();
    QString error;
    // One line per table: the column codes first, then the rows, with "|" between fields and "||"
    // between rows.
    EXPECT_EQ(holder->GetHotSpotsTable(error), "|d|s||10|1||10|1,5||10|2||12|1||12|1,5||12|2||\r\n"
                                               "|view||Упрощённый||Полный||\r\n");
    EXPECT_EQ(error, "");
    // The values come as code=value pairs separated by "|", on top of the location given. Here
    // they move the instance from 10 and 1 to 12 and 2.
    EXPECT_TRUE(holder->ApplyHotSpotsValues(holder->BigLocation(), "d=12|s=2", &session));
    EXPECT_EQ(value(node, "d"), "12");
    EXPECT_EQ(value(node, "s"), "2");
    // One unknown code is enough to make the whole call return false, and the ERROR line names it.
    EXPECT_FALSE(holder->ApplyHotSpotsValues(holder->BigLocation(), "d=10|zz=1", &session));
    EXPECT_TRUE(log("ERROR").contains("ApplyHotSpotsValues::UnknownAttrCode: zz"));
}

TEST_F(InstantiationTest, MethodsAndDesignations) {
    TAbstractPartNode* node = washer();
    TAbstractPartNode* s = stud();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    QString error;
    // GetPartOfLastMethod() follows each successful fetch: the washer after this call, the stud
    // after the next. This test has not instantiated the stud, so the identifier alone must be
    // enough for GetMethodFile.
    EXPECT_FALSE(TContent::GetMethod(node->InstanceHolder(), session, "m3d", error).isNull());
    EXPECT_EQ(TContent::GetPartOfLastMethod(), node);
    EXPECT_TRUE(TContent::GetMethodFile(studId, session, "m3d").endsWith("Stud_22032.m3d"));
    EXPECT_EQ(TContent::GetPartOfLastMethod(), s);
    server.injectFault(Fault::Fail, ids::ExecuteRequest, topic::GetMethod, "Метода нет");
    // A refusal gives a null result and puts the server's message into the error text, besides the
    // FATAL line.
    EXPECT_TRUE(TContent::GetMethod(node->InstanceHolder(), session, "m3d", error).isNull());
    EXPECT_TRUE(error.contains("Метода нет"));
    EXPECT_TRUE(log("FATAL").last().startsWith("ERROR IN GetMethod: "));

    QString gost;
    // From "Шайба ГОСТ 11371-78 (исполнение 1)" the words before the standard and the bracket
    // after it are dropped. The stud's "изм. 2" is not in its name, so that one must come from the
    // server's data.
    EXPECT_TRUE(TContent::GetDocDesignation(node, session, gost));
    EXPECT_EQ(gost, "ГОСТ 11371-78"); // "DocDesignation" is NULL_VALUE: from the name
    EXPECT_TRUE(TContent::GetDocDesignation(s, session, gost));
    EXPECT_EQ(gost, "ГОСТ 22032-76 изм. 2");
    EXPECT_EQ(s->GetPartCodeDefault(), "128500");
    // Works from the text alone: the washer stands on 10 and 1, yet the designation is that of 12
    // and 1,5. An unknown class gives an empty text.
    EXPECT_EQ(TContent::GetDesignationForLocation("PART:C_WASHER11371[12;1,5;Полный;Высокая]", session),
              "Шайба 12x1,5 ГОСТ 11371-78");
    EXPECT_EQ(TContent::GetDesignationForLocation("PART:C_UNKNOWN[1]", session), "");
    // The prefix counts as well as the identifier: the same class under the unknown prefix "XYZ"
    // finds no node.
    EXPECT_EQ(TContent::GetNodeByLocation("SHORTLOC:C_STUD22032[8;10]"), s);
    EXPECT_EQ(TContent::GetNodeByLocation("XYZ:C_STUD22032[8;10]"), nullptr);
}

// A move has several parts that must agree: the parent in the tree, the link in the server's model
// and the parent in the index. For a class there is also the folder of its extra parameters.
TEST_F(InstantiationTest, MoveNodeLinksOnTheServerAndMovesTheIndex) {
    TContent::AddNode("F_FASTENERS", "Крепёж", 1, nodetype::PartFolder, "rxFMPack");
    TContent::AddNode("F_BOLTS", "Болты", 2, nodetype::PartFolder, "F_FASTENERS");
    TContent::AddNode("F_PINS", "Штифты", 3, nodetype::PartFolder, "F_FASTENERS");
    TAbstractPartNode* node = addClass(washerId, "Шайба", nodetype::PartClass, "F_FASTENERS", 10);
    TAbstractPartNode* s = stud();
    server.clearRecords();
    TContent::MoveNode(washerId, "F_PINS", session);
    EXPECT_EQ(node->ParentOID(), "F_PINS");
    // Classes are linked by LinkClassification, folders by LinkPackage. The index call for a class
    // takes two numbers, here washer 10 into folder 3, while the one for a folder takes the
    // folder's number and the target's identifier.
    EXPECT_EQ(callsOf(nvserver::entity::LinkClassification), QList<QVariantList>({{washerId, "F_PINS"}}));
    EXPECT_EQ(callsOf(ids::SetIndexParentFolderForClass), QList<QVariantList>({{10, 3}}));
    EXPECT_EQ(callsOf(ids::SetParentFolderForExtraParams),
              QList<QVariantList>({{"F_PINS", "PART:C_WASHER11371[10;1]"}}));
    server.clearRecords();
    TContent::MoveNode("F_BOLTS", "F_PINS", session);
    EXPECT_EQ(callsOf(nvserver::entity::LinkPackage), QList<QVariantList>({{"F_BOLTS", "F_PINS"}}));
    EXPECT_EQ(callsOf(ids::SetIndexParentFolder), QList<QVariantList>({{2, "F_PINS"}}));
    // A class is no target; nothing moves.
    server.clearRecords();
    TContent::MoveNode(washerId, studId, session);
    EXPECT_EQ(node->ParentOID(), "F_PINS");
    EXPECT_TRUE(server.calls().isEmpty() || callsOf(nvserver::entity::LinkClassification).isEmpty());
    // A node the server does not know.
    addClass("C_GHOST", "Призрак", nodetype::PartClass, "F_PINS", 13);
    TContent::MoveNode("C_GHOST", "F_BOLTS", session);
    EXPECT_EQ(log("FATAL").last(), "Error in Cut/Paste");
    Q_UNUSED(s);
}

TEST_F(InstantiationTest, UsageAndPartCodes) {
    TAbstractPartNode* node = washer();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    // An empty location stands for the instance the node has now, which is why the first recorded
    // call carries "[10;1]". A given location is passed on as it is.
    EXPECT_TRUE(TContent::SetInstanceUsage(node, "", 1, session));
    EXPECT_TRUE(TContent::SetInstanceUsage(node, "SHORTLOC:C_WASHER11371[12;2]", 0, session));
    EXPECT_EQ(callsOf(ids::SetUsed), QList<QVariantList>({{"SHORTLOC:C_WASHER11371[10;1]", 1},
                                                          {"SHORTLOC:C_WASHER11371[12;2]", 0}}));
    // The return value is an error text, so empty means success.
    EXPECT_EQ(node->SetPartCode("ОКП-1", session), "");
    EXPECT_EQ(node->GetPartCode(session), "ОКП-1");
    // A row is the short location and the part code, each ended by the separator. The location
    // ties the row to the present instance, and the code differs from the server's "ОКП-1" to show
    // which source is read.
    node->FT()->AddRow(node->InstanceHolder()->ShortLocation() + c2 + "ОКП-0" + c2);
    EXPECT_EQ(node->GetPartCode(session), "ОКП-0"); // the filtered table's row first
    EXPECT_EQ(node->SetPartCode("ОКП-2", session), "");
    // Setting the code also updates the matching row; otherwise the next GetPartCode would return
    // the old "ОКП-0" from it.
    EXPECT_EQ(node->FT()->GetFTRow(0)->PartCode(), "ОКП-2");
    // An unreachable server: the error text, and the row keeps its code.
    server.injectFault(Fault::Drop, ids::SetPartCode);
    // The row changes only after the server has taken the code, so table and server do not drift
    // apart when the connection is lost.
    EXPECT_NE(node->SetPartCode("ОКП-3", session), "");
    EXPECT_EQ(node->FT()->GetFTRow(0)->PartCode(), "ОКП-2");
}

TEST_F(InstantiationTest, TooLargeOrBadTablesFailTheirRequest) {
    TAbstractPartNode* node = washer();
    // Unlike ortReply(), this takes several orts, so that two of one name can be multiplied.
    const auto partClassReply = [](const QList<QPair<QString, QString>>& orts) {
        Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
        const Ptr<trelmo::IBOObject> keys =
            r->addObject(nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, "");
        for (const auto& [name, table] : orts) {
            const Ptr<trelmo::IBOObject> ort = keys->objects()->add("Ort", "0", name);
            ort->attributes()->add("Name", name);
            ort->attributes()->add("Table", table);
        }
        return r;
    };
    // The text starts with the column count and the row count, then the column header, then one
    // cell per line: one column and the values 0 to 999.
    QString thousand = "1\r\n1000\r\nd{|}Д{|}1{|}real{|}0\r\n";
    for (int i = 0; i < 1000; ++i)
        thousand += QString::number(i) + "\r\n";
    QString thousandOne = thousand;
    // The search text includes the start of the header, so only the row count is replaced. The
    // extra cell added next keeps count and cells in agreement, and the table is refused for its
    // size alone.
    thousandOne.replace("1000\r\nd{|}Д{|}1", "1001\r\nd{|}Д{|}1");
    thousandOne += "1000\r\n";
    // The first two tables are refused while the reply is read, so the error names GetPartClass.
    // In the third both orts are well formed, but 1001 x 1000 = 1,001,000 combined rows are too
    // many, and building the holder fails.
    const struct {
        const char* what;
        QList<QPair<QString, QString>> orts;
        QString log; // the start of the fatal or warning line
    } cases[] = {
        {"counts no number", {{"Т", "x\r\n1\r\n"}}, "ERROR IN GetPartClass(C_WASHER11371): "},
        {"more cells promised",
         {{"Т", "1\r\n3\r\nd{|}Д{|}1{|}real{|}0\r\n1\r\n"}},
         "ERROR IN GetPartClass(C_WASHER11371): "},
        {"rows above the limit",
         {{"Т", thousandOne}, {"Т", thousand}},
         "ERROR IN CreateInstHolder: C_WASHER11371  Prefilter: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setTopicReply(topic::GetPartClass, partClassReply(c.orts));
        EXPECT_FALSE(TContent::InstantizeNode(node, session, true));
        QStringList lines = log("FATAL") + LogSubjects("WARNG");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(c.log);
        })) << lines.join("\n").toStdString();
    }
    // A class that could not be loaded leaves no holder, unlike the failed derived data above,
    // where the class itself was in place.
    EXPECT_EQ(node->InstanceHolder(), nullptr);
}

} // namespace

namespace {

TEST_F(InstantiationTest, DerivedDataAndExtraValuesFollowTheLocation) {
    TAbstractPartNode* node = washer();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    TInstanceHolder* holder = node->InstanceHolder();
    server.clearRecords();
    // Instantiation has already fetched both for the present location, so reading them again costs
    // no request.
    holder->DerivedData();
    holder->ExtraValuedParams();
    EXPECT_EQ(requestsOf(topic::GetDerivedData), 0);
    EXPECT_TRUE(callsOf(ids::GetExtraValuedParams).isEmpty());
    // Another row chosen: both are asked again, for the new locations.
    TParamTable* sizes = holder->GetPT("Размеры");
    // The order counts: the filter decides which rows are visible, the first visible row becomes
    // the selected one, and only SetAttrValuesFromPT() carries its values into the attributes from
    // which the locations are made.
    ASSERT_TRUE(sizes->SetFilterByName("Диаметр", "12"));
    sizes->CalcVisibility();
    sizes->SetSelectedRow(sizes->FirstVisibleRow());
    holder->SetAttrValuesFromPT();
    EXPECT_EQ(holder->DerivedData()->DerLocation(), "PART:C_WASHER11371[12;1;Упрощённый;Низкая]");
    EXPECT_EQ(holder->Designation(), "Шайба 12x1 ГОСТ 11371-78");
    ASSERT_NE(holder->ExtraValuedParams(), nullptr);
    // The extra values belong to the small location and the derived data to the big one, so the
    // two answers carry different keys for the same instance.
    EXPECT_EQ(holder->ExtraValuedParams()->Location, "PART:C_WASHER11371[12;1]");
    ASSERT_EQ(holder->ExtraValuedParams()->Count(), 2);
    EXPECT_EQ(holder->ExtraValuedParams()->ParamByName("Поставщик")->ParValue, "ООО Крепёж");
    // The designation and the derived data were both read after the change, yet one request served
    // them: the answer is kept until the location changes again.
    EXPECT_EQ(requestsOf(topic::GetDerivedData), 1);
    EXPECT_EQ(callsOf(ids::GetExtraValuedParams), QList<QVariantList>({{"PART:C_WASHER11371[12;1]"}}));
}

} // namespace

namespace {

TEST_F(InstantiationTest, DesignElementLocationCarriesItsPlacement) {
    // The cast confirms that the KTEClass type gave a design element; GetPlacement is called with
    // this node type.
    auto* node = dynamic_cast<TKTENode*>(
        addClass("C_PIN3128", "Штифт ГОСТ 3128-70", nodetype::KTEClass, "BASE_DCEF9A662B9D4B6E", 14));
    ASSERT_NE(node, nullptr);
    ASSERT_GT(TContent::GetPlacement(node, session), 0);
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    // The big location adds the placement in braces, each entry as "[code][value]" ended by CR.
    // The small location leaves the block out and begins with "PART:" even for a design element.
    EXPECT_EQ(node->InstanceHolder()->BigLocation(), "KTE:C_PIN3128[6;10]{[D][6]\r[L][10]\r}");
    EXPECT_EQ(node->InstanceHolder()->SmallLocation(), "PART:C_PIN3128[6;10]");
    // Read back, the placement block ends the fields.
    EXPECT_TRUE(TContent::FillParamsFromLocation(node, session, "KTE:C_PIN3128[8;10]{[D][8]\r[L][10]\r}"));
    // Only the first field differs from the instance before, 8 instead of 6, which shows that the
    // location was applied and that the text in braces did not run into the fields.
    EXPECT_EQ(node->InstanceHolder()->SmallLocation(), "PART:C_PIN3128[8;10]");
}

} // namespace
