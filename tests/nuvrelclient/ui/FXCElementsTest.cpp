/*
 * Checks the elements of a joining set (pivot, packet, washers, nuts and holes) against small size
 * tables. The first fixture builds the tables in memory with Part and binds them through
 * SetInstanceHolder; setting a diameter, width or parameter then narrows a table, and the tests
 * read back values, enabled rows and compatibility flags. A pivot owns the elements added to it
 * and works out their bounds from their order. The second fixture populates a washer from a
 * catalogue node instead. The prefilter in TContent is shared state, so tests that set it clear it
 * before they end.
 */
#include "nuvrelclient/ui/FXCElements.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/ui/FXCLocations.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString sizes = QStringLiteral("Размеры");

// A catalogue part built in memory: its size tables, the attribute types the elements read and its
// part type; the element is bound to its instance as after a population.
struct Part {
    // SetAttrValuesFromPT comes last because it fills the attributes from the tables, which need a
    // selected row first. The loop takes the first visible row, so a fresh bolt starts at diameter
    // 10 and length 40.
    Part(const QList<OrtSpec>& orts, const QString& attrTypes, int partType, TVXSystemState* session) {
        node = nodeWithOrts(orts);
        holder = holderOf(*node, session);
        holder->SetAttrTypes(attrTypes);
        holder->SetPartType(QString::number(partType));
        for (int i = 0; i < holder->PTCount(); ++i)
            holder->GetPTI(i)->SetSelectedRow(holder->GetPTI(i)->FirstVisibleRow());
        holder->SetAttrValuesFromPT();
    }
    std::unique_ptr<TPartNode> node;
    TInstanceHolder* holder;
};

// Bolt lengths 40, 45, 50 for diameter 10 and 40 for 12; steps written with a comma.
Part bolt(TVXSystemState* s) {
    // A table is given as column count, row count, column descriptions and then the values column
    // by column: the first four values are d for the four rows, the next four l, so the second row
    // is 10, 45, 26, "1,25". The attribute string ties a code to a table column and ends each item
    // with a type number; p has type 5.
    return Part({{sizes,
                  {"4",
                   "4",
                   column("d", "Диаметр", 1),
                   column("l", "Длина", 2),
                   column("b", "Длина резьбы", 3),
                   column("p", "Шаг", 4, "string"),
                   "10",
                   "10",
                   "10",
                   "12",
                   "40",
                   "45",
                   "50",
                   "40",
                   "26",
                   "26",
                   "26",
                   "30",
                   "1,25",
                   "1,25",
                   "1,25",
                   "1,75"}}},
                "d|[Размеры][Диаметр]|x|3||l|[Размеры][Длина]|x|1||b|[Размеры][Длина резьбы]|x|4||"
                "p|[Размеры][Шаг]|x|5",
                1, s);
}

Part stud(TVXSystemState* s) {
    return Part(
        {{sizes,
          {"4", "1", column("d", "Диаметр", 1), column("l", "Длина", 2), column("b", "Длина резьбы", 3),
           column("b2", "Длина ввинчиваемого конца", 4), "10", "60", "26", "20"}}},
        "d|[Размеры][Диаметр]|x|3||l|[Размеры][Длина]|x|1||b|[Размеры][Длина резьбы]|x|4||"
        "b2|[Размеры][Длина ввинчиваемого конца]|x|6",
        3, s);
}

// The width lands in the column of attribute type 2, which the element bounds use as thickness.
// The length test counts on the default of 8; with 2 the same table serves as a thin washer.
Part nut(TVXSystemState* s, double width = 8) {
    return Part({{sizes,
                  {"3", "1", column("d", "Диаметр", 1), column("s", "Шаг", 2), column("m", "Высота", 3), "10",
                   "1.5", QString::number(width)}}},
                "d|[Размеры][Диаметр]|x|8||s|[Размеры][Шаг]|x|9||m|[Размеры][Высота]|x|2", 4, s);
}

// A presentation table with these views and detail levels (one row per pair).
OrtSpec presentation(const QStringList& views, const QStringList& levels) {
    // The row count comes from views alone and the values follow column after column, so both
    // lists must have the same length or the levels would not line up with the rows.
    QStringList fields = {"2", QString::number(views.size()), column("v", "Вид", 5, "string", 1),
                          column("t", "Детализация", 6, "string", 1)};
    return {QStringLiteral("Отображение"), fields + views + levels};
}

class FXCElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
    }
    void TearDown() override { TSystemLog::Done(); }
    TVXSystemState session;
};

// SetParamValue takes a number while the table filters on text, so 1.25 has to find the listed
// "1,25". Its result tells whether a listed value was chosen, not whether the filter changed: the
// reset with -1 answers false and still sets the filter to "*".
TEST_F(FXCElementsTest, ParameterValuesGoThroughTheListedForm) {
    Part b = bolt(&session);
    TBolt pivot;
    TFXCChangeList changes;
    pivot.SetChangeList(&changes);
    pivot.SetInstanceHolder(b.holder);
    // Two different texts make a swap visible: whatever the element does with its own prefilter,
    // the shared one must read "outer" afterwards.
    TContent::SetPreFilter("outer");
    pivot.SetPrefilter("inner");

    EXPECT_TRUE(pivot.SetParamValue(5, 1.25)); // the column lists "1,25"
    EXPECT_EQ(b.holder->GetAttrByCode("p")->Value(), "1,25");
    EXPECT_DOUBLE_EQ(pivot.ThreadStep(), 1.25);
    EXPECT_EQ(changes.size(), 1);

    EXPECT_FALSE(pivot.SetParamValue(5, 3)); // not listed: nothing changes
    EXPECT_EQ(b.holder->GetAttrByCode("p")->OwnerPT()->GetFilter(3), "1,25");
    EXPECT_FALSE(pivot.SetParamValue(5, -1)); // reset to any
    EXPECT_EQ(b.holder->GetAttrByCode("p")->OwnerPT()->GetFilter(3), "*");
    EXPECT_EQ(TContent::PreFilter(), "outer"); // restored after every path

    // Diameter 12 has a single row, length 40 with step "1,75". The step filter was reset just
    // above; no row holds both 12 and the earlier "1,25". Diameter 11 is in no row and raises the
    // flag.
    pivot.SetThreadDiameter(12);
    EXPECT_EQ(pivot.Compatibility(), 0);
    EXPECT_DOUBLE_EQ(pivot.PivotLength(), 40);
    pivot.SetThreadDiameter(11);
    EXPECT_TRUE(HasFlag(pivot.Compatibility(), fxcbits::Diameter));
    pivot.ThreadDiameter();
    EXPECT_EQ(pivot.GetParamValue(99), 0); // no such attribute nor derived value
    TContent::ClearPrefilter();
    pivot.SetInstanceHolder(nullptr);
}

// A nut must end at least a quarter of the thread diameter before the pivot does. The packet is 30
// and the nut 8, so the nut ends at 38 and needs 38 + 10 / 4 = 40.5, more than the length of 40.
// The passes differ in whether IsElemOnPivot may choose a longer row.
TEST_F(FXCElementsTest, LastNutNeedsAQuarterDiameterBeyondItsEnd) {
    for (bool changeLength : {true, false}) {
        Part b = bolt(&session), n = nut(&session);
        TBolt pivot;
        pivot.SetInstanceHolder(b.holder);
        pivot.SetThreadDiameter(10);
        ASSERT_DOUBLE_EQ(pivot.PivotLength(), 40);
        auto packetOwned = std::make_unique<TPacket>(&session);
        auto* packet = packetOwned.get();
        packet->SetParamValue(2, 30);
        pivot.AddElement(std::move(packetOwned));
        auto theNutOwned = std::make_unique<TNut>(&session);
        // The pivot takes the nut over, so a plain pointer is kept for the checks. Being added
        // second gives the nut index 1 and makes it start where the packet ends.
        auto* theNut = theNutOwned.get();
        theNut->SetInstanceHolder(n.holder);
        pivot.AddElement(std::move(theNutOwned));
        double start = 0, end = 0;
        ASSERT_TRUE(pivot.GetElementBounds(1, start, end));
        EXPECT_DOUBLE_EQ(end, 38);

        const bool ok = pivot.IsElemOnPivot(1, changeLength);
        TParamTable* t = b.holder->GetAttrByCode("l")->OwnerPT();
        if (changeLength) {
            EXPECT_TRUE(ok);
            EXPECT_DOUBLE_EQ(pivot.PivotLength(), 45); // the first listed length of at least 40.5
            EXPECT_EQ(pivot.LengthIndex(), 1);
            EXPECT_FALSE(t->GetRow(0)->Enabled());
            EXPECT_TRUE(t->GetRow(1)->Enabled());
            EXPECT_TRUE(theNut->OnPivot());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_DOUBLE_EQ(pivot.PivotLength(), 40);
            EXPECT_TRUE(HasFlag(theNut->Compatibility(), fxcbits::NotOnPivot));
            EXPECT_EQ(pivot.LengthIndex(), -1); // kept
        }
        // The nut belongs to the pivot but its holder comes from n, so both elements are detached
        // before the locals of this pass are destroyed.
        theNut->SetInstanceHolder(nullptr);
        pivot.SetInstanceHolder(nullptr);
    }
}

// A packet with a threaded hole goes on the stud's second thread, which is 20 long here: a width
// of 20 still fits, 21 does not. The result shows in IsElemOnThread and as the pivot's NotOnThread
// flag.
TEST_F(FXCElementsTest, StudTakesAThreadedPacketOnItsSecondThread) {
    struct Case {
        double width;
        bool onThread;
    };
    for (const Case& c : {Case{20, true}, Case{21, false}}) {
        Part s = stud(&session);
        TStud pivot;
        pivot.SetInstanceHolder(s.holder);
        auto packetOwned = std::make_unique<TPacket>(&session);
        auto* packet = packetOwned.get();
        packet->SetParamValue(2, c.width);
        packet->SetFirstAperture(std::make_unique<TThreadedAperture>(&session));
        ASSERT_EQ(packet->ElementType(), 8);
        pivot.AddElement(std::move(packetOwned));
        EXPECT_DOUBLE_EQ(pivot.SecondThreadLength(), 20);
        EXPECT_EQ(pivot.IsElemOnThread(0), c.onThread) << c.width;
        EXPECT_EQ(HasFlag(pivot.Compatibility(), fxcbits::NotOnThread), !c.onThread);

        // The blind-hole rule of a stud: the hole's depth against the screwed-in end.
        packet->SetMaxLengthCoeff(c.onThread ? 20 : 19);
        // A depth of 20 takes the screwed-in end of 20 and a depth of 19 does not; being equal is
        // enough.
        EXPECT_EQ(pivot.IsPivotInMaxLength(), c.onThread);
        pivot.SetInstanceHolder(nullptr);
    }
}

// The width coefficient lengthens the packet for whatever follows it: 20 + 3 = 23, so a washer 2
// thick lies from 23 to 25. The blind-hole check takes the 3 off again.
TEST_F(FXCElementsTest, BoltInBlindHoleAndBoundsWithWidthCoeff) {
    Part b = bolt(&session), n = nut(&session, 2);
    TBolt pivot;
    pivot.SetInstanceHolder(b.holder);
    pivot.SetThreadDiameter(10); // length 40
    auto packetOwned = std::make_unique<TPacket>(&session);
    auto* packet = packetOwned.get();
    packet->SetParamValue(2, 20);
    packet->SetWidthCoeff(3);
    pivot.AddElement(std::move(packetOwned));
    auto washerOwned = std::make_unique<TWasher>(&session);
    auto* washer = washerOwned.get();
    washer->SetInstanceHolder(n.holder);
    pivot.AddElement(std::move(washerOwned));

    double start = 0, end = 0;
    ASSERT_TRUE(pivot.GetElementBounds(0, start, end));
    EXPECT_DOUBLE_EQ(start, 0);
    EXPECT_DOUBLE_EQ(end, 23);
    ASSERT_TRUE(pivot.GetElementBounds(1, start, end));
    EXPECT_DOUBLE_EQ(start, 23);
    EXPECT_DOUBLE_EQ(end, 25);
    EXPECT_DOUBLE_EQ(washer->DistanceToOrigin(), 23);
    EXPECT_FALSE(pivot.GetElementBounds(2, start, end));

    struct Case {
        double maxLength;
        bool ok;
    };
    // length 40 <= depth + (23 - 3)
    for (const Case& c : {Case{0, true}, Case{20, true}, Case{19, false}}) {
        // With depth 20 the sum is 40 and the bolt just fits; with 19 it is 39 and PivotTooLong is
        // set. Depth 0 passes although 0 + 20 is less than 40, so 0 stands for no limit.
        packet->SetMaxLengthCoeff(c.maxLength);
        EXPECT_EQ(pivot.IsPivotInMaxLength(), c.ok) << c.maxLength;
        EXPECT_EQ(HasFlag(pivot.Compatibility(), fxcbits::PivotTooLong), !c.ok);
    }
    washer->SetInstanceHolder(nullptr);
    pivot.SetInstanceHolder(nullptr);
}

// A move returns the element's index after the call: one already at the end it moves towards keeps
// its index, and one that is not in the list gives -1.
TEST_F(FXCElementsTest, ListMovesAtTheEnds) {
    TBolt pivot;
    auto aOwned = std::make_unique<TWasher>(), bOwned = std::make_unique<TWasher>();
    TWasher* a = aOwned.get();
    TWasher* b = bOwned.get();
    TWasher absent;
    pivot.AddElement(std::move(aOwned));
    pivot.AddElement(std::move(bOwned));
    EXPECT_EQ(pivot.MoveBackward(a), 0);
    EXPECT_EQ(pivot.MoveForward(b), 1);
    EXPECT_EQ(pivot.MoveForward(&absent), -1);
    EXPECT_EQ(pivot.MoveForward(a), 1);
    EXPECT_EQ(pivot.GetElement(0), b);
    EXPECT_EQ(pivot.MoveBackward(a), 0);
    pivot.InsertElement(std::make_unique<TWasher>(), 5); // out of range: not taken
    pivot.DeleteElement(2);
    EXPECT_EQ(pivot.ElementsCount(), 2);
    EXPECT_EQ(pivot.GetElement(-1), nullptr);
    // Removes a, whose plain pointer must not be used from here on. Now b has index 0 and the nut
    // added below gets index 1.
    pivot.DeleteElement(0);
    EXPECT_EQ(pivot.GetElement(0), b);
    // Without an instance a nut is never on a thread, other elements always are.
    pivot.AddElement(std::make_unique<TNut>());
    EXPECT_FALSE(pivot.IsElemOnThread(1));
    EXPECT_TRUE(pivot.IsElemOnThread(0));
}

// The table lists hole diameters, not thread diameters. Thread 10 is not in it and still gives 13
// without a flag, while 11 is in it and is flagged: the thread diameter is turned into a hole
// diameter first, and that result is looked up.
TEST_F(FXCElementsTest, HoleDiameterFromTheClearanceTable) {
    Part hole({{sizes,
                {"2", "2", column("h", "Диаметр отверстия", 1), column("w", "Глубина", 2), "13", "11", "20",
                 "20"}}},
              "h|[Размеры][Диаметр отверстия]|x|16||w|[Размеры][Глубина]|x|13", 9, &session);
    TAperture a(&session);
    a.SetInstanceHolder(hole.holder);
    a.SetThreadDiameter(10);
    EXPECT_DOUBLE_EQ(a.GetParamValue(16), 13);
    EXPECT_FALSE(HasFlag(a.Compatibility(), fxcbits::Diameter));
    a.SetThreadDiameter(11); // not in the table: 0, not listed
    EXPECT_TRUE(HasFlag(a.Compatibility(), fxcbits::Diameter));

    // A depth the table cannot take marks the hole only where the document is not a solid.
    a.SetWidth(7);
    EXPECT_FALSE(HasFlag(a.Compatibility(), fxcbits::HoleDepth));
    session.SetDocContext("2D", "");
    // The same unlisted depth is set again after the switch to 2D, so that it is judged under the
    // new document context.
    a.SetWidth(7);
    EXPECT_TRUE(HasFlag(a.Compatibility(), fxcbits::HoleDepth));
    a.SetWidth(20);
    EXPECT_FALSE(HasFlag(a.Compatibility(), fxcbits::HoleDepth));
    EXPECT_DOUBLE_EQ(a.Width(), 20);
    a.SetInstanceHolder(nullptr);
}

TEST_F(FXCElementsTest, DefaultDetailLevelsAndViews) {
    struct Case {
        int partType;
        QStringList levels;
        QString expected;
    };
    const QStringList all = {"Упрощенный", "Стандартный", "Расширенный"};
    // The level follows the instance's part type and not the element class, as a TWasher is used
    // throughout. Type 5 takes the simplified level, 4 and 21 the standard one, 10 and 15 the
    // extended one; type 6 is tried without a simplified row and gets the standard one.
    const Case cases[] = {
        {5, all, "Упрощенный"},   {6, {"Стандартный", "Расширенный"}, "Стандартный"},
        {10, all, "Расширенный"}, {15, all, "Расширенный"},
        {4, all, "Стандартный"},  {21, all, "Стандартный"},
    };
    for (const Case& c : cases) {
        QStringList views;
        for (int i = 0; i < c.levels.size(); ++i)
            views << (i == 0 ? "Спереди" : "Сверху");
        Part p({presentation(views, c.levels)}, "", c.partType, &session);
        TWasher e;
        e.SetInstanceHolder(p.holder);
        e.SetDefaultDetalization();
        EXPECT_EQ(e.Detalization(), c.expected) << c.partType;
        e.SetInstanceHolder(nullptr);
    }

    // The views offered are the listed "Вид" choices that name one of the six views exactly.
    Part p({presentation({"Спереди", "Сзади", "Сверху "}, {"Стандартный", "Стандартный", "Стандартный"})}, "",
           4, &session);
    TNut e;
    EXPECT_EQ(e.HasView(), TViewArray{});
    e.SetInstanceHolder(p.holder);
    // The array runs front, top, left, right, bottom, back. The trailing space in "Сверху " keeps
    // the top view out, which leaves the first and last places.
    EXPECT_EQ(e.HasView(), (TViewArray{true, false, false, false, false, true}));
    e.SetView("Сзади");
    EXPECT_EQ(e.View(), "Сзади");
    e.SetView("Снизу"); // not offered: ignored
    EXPECT_EQ(e.View(), "Сзади");
    e.SetInstanceHolder(nullptr);
    EXPECT_EQ(e.View(), QString());
}

} // namespace

namespace {

// Elements over parts of the fixture parts server.
class FXCPopulationTest : public ContentTest {
protected:
    TAbstractPartNode* washer() {
        auto* node = dynamic_cast<TAbstractPartNode*>(TContent::AddNode(
            "C_WASHER11371", "Шайба ГОСТ 11371-78 (исполнение 1)", 10, nodetype::PartClass, "rxFMPack"));
        node->SetMethodCode2D("M2D");
        node->SetMethodCode3D("M3D");
        return node;
    }
};

// PopulateFromNode gives the element a node and an instance of its own, so the element can change
// them without touching the catalogue node. Choosing the third row beforehand makes a lost choice
// visible.
TEST_F(FXCPopulationTest, PrivateCopyKeepsTheChosenRowsAndThePrefilter) {
    TAbstractPartNode* node = washer();
    ASSERT_TRUE(TContent::InstantizeNode(node, session, false));
    TParamTable* own = node->InstanceHolder()->GetPT("Размеры");
    own->SetSelectedRow(own->GetRow(2));
    TContent::SetPreFilter("outer");

    TWasher e(&session);
    TFXCChangeList changes;
    e.SetChangeList(&changes);
    e.PopulateFromNode(node, &session);
    ASSERT_NE(e.InstanceHolder(), nullptr);
    EXPECT_NE(e.Node(), node);
    EXPECT_NE(e.InstanceHolder(), node->InstanceHolder());
    TParamTable* copied = e.InstanceHolder()->GetPT("Размеры");
    // The two instances have separate rows, so the selection is compared with the third row of the
    // copy's own table.
    EXPECT_EQ(copied->SelectedRow(), copied->GetRow(2));
    EXPECT_TRUE(changes.contains(copied));
    EXPECT_NE(e.PresentationTable(), nullptr);
    EXPECT_EQ(TContent::PreFilter(), "outer");

    // Its favourite location travels in a set's text.
    TBolt pivot;
    auto packet = std::make_unique<TPacket>(&session);
    pivot.AddElement(std::move(packet));
    auto owned = std::make_unique<TWasher>(&session);
    owned->PopulateFromNode(node, &session);
    pivot.AddElement(std::move(owned));
    TFXCLocations loc;
    loc.SetVXSystemState(&session);
    const QString text =
        loc.GenerateFXCLocation(&pivot, "A259_9F066DC33FC24FFC", 10, 10, 1, 1, false, "", svFront, 0, false);
    EXPECT_EQ(loc.PartCount(), 2);
    EXPECT_EQ(loc.EntryCount(), 1); // the pivot has no part yet
    // The pivot and the packet have no part and write no entry, so the washer's entry is number 0.
    EXPECT_EQ(loc.GetPartLocations(0), e.InstanceHolder()->FavLocation());

    e.PopulateFromNode(nullptr, &session);
    EXPECT_EQ(e.InstanceHolder(), nullptr);
    EXPECT_EQ(e.PresentationTable(), nullptr);
    TContent::ClearPrefilter();
}

} // namespace
