/*
 * Tests the class search at two levels: the comparison of one text with one condition, and whole
 * scans over the object model of the fixture. search() builds a finder, sets its callbacks and
 * conditions, runs one scan and hands back a Run with what the callbacks delivered. The tests then
 * compare the found nodes, the progress pairs and the part lists. Some also read the calls and
 * requests recorded by the fixture server, to show what a search sent or that it sent nothing.
 */
#include "nuvrelclient/ui/Finder.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TextUtils.h"
#include "tests/nuvrelclient/core/ObjectModelTestSupport.h"

using namespace nvtlb;
namespace ids = nvserver::dispid;

namespace {

TEST(FinderTextTest, EveryComparison) {
    // Numbers may be written with a comma or a point and compare by value, so 10 equals 10,0. Word
    // lists, masks and bcStrEq ignore case, while bcContainStr and bcNotContainStr do not. A mask
    // must cover the whole text: in "*m10?40" the star takes "Болт " and the question mark takes
    // x, but "*x4" fails because a 0 is left over. bcConstraint does not pass here even for equal
    // texts.
    const struct {
        QString value;
        int condition;
        QString argument;
        bool passes;
    } cases[] = {
        {"10,5", bcLess, "11.0", true},
        {"10.5", bcEq, "10,5", true},
        {"10", bcLessOrEq, "10", true},
        {"10", bcNotEq, "10,0", false},
        {"12", bcMore, "11,9", true},
        {"12", bcMoreOrEq, "12.0", true},
        {"12", bcMoreOrEq, "12.5", false},
        {"Болт ГОСТ 7798", bcContainAllStr, "гост, БОЛТ", true},
        {"Болт ГОСТ 7798", bcContainAllStr, "гост винт", false},
        {"Болт ГОСТ 7798", bcContainAnyStr, "винт;болт", true},
        {"Болт ГОСТ 7798", bcContainAnyStr, "винт шайба", false},
        {"Болт", bcContainAllStr, " , ;", true}, // no words at all
        {"Болт", bcContainStr, "", true},
        {"Болт", bcContainStr, "бол", false}, // case counts
        {"Болт", bcNotContainStr, "", true},
        {"Болт", bcNotContainStr, "Бол", false},
        {"Болт", bcNotContainStr, "бол", true},
        {"Болт M10x40", bcMatchMask, "*m10?40", true},
        {"Болт M10x40", bcMatchMask, "болт [km]1*", true},
        {"Болт M10x40", bcMatchMask, "болт [a-c]*", false},
        {"Болт M10x40", bcMatchMask, "*x4", false},
        {"abc", bcMatchMask, "a?c", true},
        {"abc", bcMatchMask, "a*b*c*", true},
        {"Болт", bcConstraint, "Болт", false},
        {"Болт", bcStrEq, "БОЛТ", true},
        {"Болт М", bcStrEq, "Болт", false},
    };
    // Russian writes decimals with a comma and English with a point, so running the cases under
    // both shows that the results do not depend on the locale.
    for (const QLocale& locale : {QLocale(QLocale::Russian), QLocale(QLocale::English)}) {
        LocaleScope scope(locale);
        for (const auto& c : cases)
            EXPECT_EQ(TFinder::TextPasses(c.value, c.condition, c.argument), c.passes)
                << c.value.toStdString() << " " << c.condition << " " << c.argument.toStdString();
    }
    // Text that is no number raises instead of failing the comparison, whether it is the value
    // ("abc") or the argument ("x1").
    EXPECT_THROW(TFinder::TextPasses("abc", bcLess, "1"), EConvertError);
    EXPECT_THROW(TFinder::TextPasses("1", bcMore, "x1"), EConvertError);
}

class FinderTest : public ObjectModelTest {
protected:
    // Collects the output of one scan. It lives on the heap so that the callbacks can hold a plain
    // pointer to it while search() still owns it.
    struct Run {
        TFindListner found;
        // Pairs of the candidate count and the number scanned so far, in the order of the calls.
        QList<QPair<int, int>> progress;
        QStringList byCode;
    };
    // A search with these conditions (kind, part type, attribute type, comparison, argument).
    struct Condition {
        TSearchAttrType kind;
        int partType, attrType, comparison;
        QString argument;
    };
    // stopAt is the zero-based number of the progress call that answers with a stop request; the
    // default -1 matches no call.
    std::unique_ptr<Run> search(const QList<Condition>& conditions, const QString& folder = {},
                                bool showHidden = false, int stopAt = -1) {
        auto run = std::make_unique<Run>();
        // The finder receives plain pointers to the conditions. Declared before the finder, this
        // vector is destroyed after it, so the pointers stay valid for as long as the finder
        // exists.
        std::vector<std::unique_ptr<TFindCondition>> owned;
        TFinder finder(session);
        finder.SetSCallBack(
            [&, r = run.get()](int max, int scanned, bool& stop) {
                // The pair is stored before the comparison, so the first call counts as number 0.
                r->progress.append({max, scanned});
                stop = r->progress.size() - 1 == stopAt;
            },
            run->found.FindCallBack());
        finder.SetFindByCodeCallBack(
            [r = run.get()](const QString& oid, const QString& parts) { r->byCode << oid + "=" + parts; });
        for (const Condition& c : conditions) {
            owned.push_back(std::make_unique<TFindCondition>(
                std::make_unique<TSearchAttribute>(c.partType, c.kind, c.attrType), c.comparison,
                c.argument));
            finder.AddCondition(owned.back().get());
        }
        finder.StartScan(folder, true, showHidden);
        return run;
    }
    static QStringList oids(const Run& run) {
        QStringList out;
        for (const TAbstractPartNode* n : run.found.FindedNodes)
            out << n->OID();
        return out;
    }
    // An empty argument passes any text under bcContainStr, so this condition rejects no class and
    // the result shows what the scan itself lets through.
    static const inline Condition anyName{satName, 0, searchattr::ClassName, bcContainStr, ""};
};

TEST_F(FinderTest, ScanVisitsClassesInIdentifierOrder) {
    const auto run = search({anyName});
    const QStringList found = oids(*run);
    // Sorting a copy and comparing it with the original proves the order without listing the
    // classes of the fixture.
    QStringList sorted = found;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(found, sorted);
    EXPECT_TRUE(found.contains("C_BOLT7798"));
    EXPECT_TRUE(found.contains("C_PIN3128"));
    EXPECT_FALSE(found.contains("F_BOLTS"));
    EXPECT_FALSE(found.contains("rxFMPack"));
    // Empty locations: the listener records the identifier.
    EXPECT_TRUE(run->found.SearchResults.startsWith(TContent::GetNodeByOID(found.first())->InternalName() +
                                                    QChar(1) + found.first() + "\r"));
    // Each record ends in one carriage return, so their number must equal the number of nodes
    // found.
    EXPECT_EQ(run->found.SearchResults.count('\r'), found.size());
    // Progress: the number of candidates first, then after each candidate.
    ASSERT_FALSE(run->progress.isEmpty());
    EXPECT_EQ(run->progress.first().second, 0);
    EXPECT_EQ(run->progress.size(), run->progress.first().first + 1);
    EXPECT_TRUE(LogSubjects("EVENT").contains("Start Searching. ParentFolder: "));
    // Within a folder, at any depth.
    EXPECT_EQ(oids(*search({anyName}, "F_FASTENERS")),
              QStringList({"C_BOLT7798", "C_CLIMB", "C_FXBOLT7798", "C_FXNUT5915", "C_FXWASHER11371",
                           "C_WASHER11371"}));
}

TEST_F(FinderTest, ParentsThatFormACycleEndTheWalkUp) {
    // The two folders name each other as parent, so a walk up from C_LOOPED never meets a root and
    // must notice the repetition to end.
    TContent::AddNode("F_LOOP_A", "Петля А", 40, nodetype::PartFolder, "F_LOOP_B");
    TContent::AddNode("F_LOOP_B", "Петля Б", 41, nodetype::PartFolder, "F_LOOP_A");
    auto* looped = dynamic_cast<TAbstractPartNode*>(
        TContent::AddNode("C_LOOPED", "Класс в петле", 42, nodetype::PartClass, "F_LOOP_A"));
    // A scan passes over classes that lack a method for the document's kind, as the pin shows in
    // the next test, so the new class is given one.
    looped->SetMethodCode3D("M3D");
    EXPECT_FALSE(oids(*search({anyName}, "F_FASTENERS")).contains("C_LOOPED"));
    // The walk goes from C_LOOPED to F_LOOP_A and then to F_LOOP_B, so the folder is found before
    // the cycle closes.
    EXPECT_EQ(oids(*search({anyName}, "F_LOOP_B")), QStringList({"C_LOOPED"}));
}

TEST_F(FinderTest, HiddenTabsAndTheDocumentKindsMethod) {
    session.SetGUIShowParams(gspHideMainTab);
    EXPECT_FALSE(oids(*search({anyName})).contains("C_BOLT7798"));
    // The last argument asks for hidden classes too and overrides the tab setting.
    EXPECT_TRUE(oids(*search({anyName}, {}, true)).contains("C_BOLT7798"));
    session.SetGUIShowParams(gspHideKTETab);
    EXPECT_FALSE(oids(*search({anyName})).contains("C_PIN3128"));
    // The tab flags are cleared first, so that the pin's absence below can come from its missing
    // method alone.
    session.SetGUIShowParams(0);
    // The pin has no 2D method ("-"): left out of a drawing, found in a solid.
    session.SetDocContext("2DDrawing", session.ContextID());
    EXPECT_FALSE(oids(*search({anyName})).contains("C_PIN3128"));
    session.SetDocContext("3DSolid", session.ContextID());
    EXPECT_TRUE(oids(*search({anyName})).contains("C_PIN3128"));
}

TEST_F(FinderTest, KeyAttributeSetsTheFilterAndGivesABigLocation) {
    // The condition looks for a value of the attribute above 10.5. The scan leaves the passing
    // value, 12, set in the node's own holder, so a search changes the instance it looked at.
    const auto run = search({{satIndexAttr, 21, 101, bcMore, "10.5"}});
    ASSERT_EQ(oids(*run), QStringList({"C_WASHER11371"}));
    TInstanceHolder* holder = washer->InstanceHolder();
    EXPECT_EQ(holder->GetAttrByCode("d")->Value(), "12");
    // With a filter set, the record carries the holder's full location where a search by name
    // alone gives the identifier.
    EXPECT_EQ(run->found.SearchResults, washer->InternalName() + QChar(1) + holder->BigLocation() + "\r");
    EXPECT_TRUE(holder->BigLocation().startsWith("PART:C_WASHER11371[12;"));
    // bcMore is strict: 12 is not more than 12, and no larger value is offered, so the class drops
    // out.
    EXPECT_TRUE(oids(*search({{satIndexAttr, 21, 101, bcMore, "12"}})).isEmpty());
}

TEST_F(FinderTest, DesignationGoesThroughTheServersConstraint) {
    // The mask is given without stars, but the request checked below wraps it in them, so 6X1 may
    // stand anywhere in the designation.
    const auto run = search({{satDesignation, 0, searchattr::Designation, bcMatchMask, "6X1"}});
    ASSERT_EQ(oids(*run), QStringList({"C_PIN3128"}));
    EXPECT_TRUE(run->found.SearchResults.contains(QString(QChar(1)) + "NEWLOC:C_PIN3128["));
    // The mask reached the server in lower case inside the constraint.
    bool sent = false;
    // The constraint may be in any of the recorded requests, so the results are joined with "or"
    // over the whole list.
    for (const partsfixture::RecordedRequest& r : server.requests())
        sent |= QString::fromUtf8(r.cbor).contains("MatchMask(LowerCase([Обозначение]),'*6x1*')=1");
    EXPECT_TRUE(sent);
}

TEST_F(FinderTest, RefusedMaskSendsNothing) {
    // An apostrophe would close the quoted mask inside the constraint text, and chars 1 and 2
    // serve as separators in packed data. Such masks must raise before anything goes to the
    // server.
    for (const QString& mask : {QString("6'x"), QString("6") + QChar(1), QString("6") + QChar(2)}) {
        // Clearing inside the loop makes the two emptiness checks speak for this mask's search
        // alone.
        server.clearRecords();
        EXPECT_THROW(search({{satDesignation, 0, searchattr::Designation, bcMatchMask, mask}}), ESearchInput);
        EXPECT_TRUE(server.calls().isEmpty());
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST_F(FinderTest, SearchByCodeAsksTheServerAndVisitsNoClass) {
    // Of the three classes the server names, C_NOT_LOADED is not in the object model and
    // C_WASHER11371 lies outside F_BOLTS, so one class is left to report.
    server.setResult(ids::FindClassesByCode, "<?xml version=\"1.0\"?><DATAPACKET><METADATA/><ROWDATA>"
                                             "<ROW c0=\"C_BOLT7798\"/><ROW c0=\"C_NOT_LOADED\"/>"
                                             "<ROW c0=\"C_WASHER11371\"/></ROWDATA></DATAPACKET>");
    server.setResult(ids::FindPartsByCodeAndClass, "11,12");
    server.clearRecords();
    const auto run = search({{satCode, 0, searchattr::PartCode, bcMatchMask, "100*"}}, "F_BOLTS");
    EXPECT_EQ(run->byCode, QStringList({"C_BOLT7798=11,12"}));
    EXPECT_TRUE(run->found.FindedNodes.isEmpty());
    // Classes that are passed over still advance the progress, hence three steps after the initial
    // pair.
    EXPECT_EQ(run->progress, (QList<QPair<int, int>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(callsOf(ids::FindClassesByCode), QList<QVariantList>({{"100*"}}));
    // Part numbers are asked for just the class that passed the folder check, not for each name
    // the server returned.
    EXPECT_EQ(callsOf(ids::FindPartsByCodeAndClass), QList<QVariantList>({{"100*", "C_BOLT7798"}}));
    EXPECT_TRUE(server.requests().isEmpty()); // no class was instantiated
}

TEST_F(FinderTest, StopRequestEndsTheScan) {
    // Call 0 comes before the first candidate, so a stop there finds nothing.
    EXPECT_TRUE(search({anyName}, {}, false, 0)->found.FindedNodes.isEmpty());
    // Call 2 follows the second candidate: two nodes are already recorded, and the calls numbered
    // 0, 1 and 2 make three progress entries.
    const auto run = search({anyName}, {}, false, 2);
    EXPECT_EQ(run->found.FindedNodes.size(), 2);
    EXPECT_EQ(run->progress.size(), 3);
}

TEST_F(FinderTest, BadNumberEndsTheSearchAndNoConditionFindsNothing) {
    // The conversion error leaves StartScan and reaches the caller; it is not treated as a class
    // that fails the condition.
    EXPECT_THROW(search({{satIndexAttr, 21, 101, bcLess, "много"}}), EConvertError);
    EXPECT_TRUE(search({})->found.FindedNodes.isEmpty());
    TSystemLog::Done();
    EXPECT_TRUE(LogSubjects("WARNG").contains("Searching without conditions: nothing found"));
}

} // namespace
