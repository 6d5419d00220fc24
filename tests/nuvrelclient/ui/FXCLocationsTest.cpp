/*
 * Checks the text form of a joining set, both written and read. A text holds the set type's id, a
 * bracketed header with counts, sizes, view and cut mask, entries for the chosen parts, and
 * possibly a positioning block in braces. GenerateFXCLocation writes it and leaves the values in
 * the object's getters, while SetFXCLocation fills them by parsing. A key in the block holds
 * either a placeholder such as width or a measured number, which decides whether the location
 * counts as positioned. Failed writing gives an empty text and a log line; failed parsing throws.
 */
#include "nuvrelclient/ui/FXCLocations.h"
#include "nuvrelclient/core/TextUtils.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString BoltOID = QStringLiteral("A259_9F066DC33FC24FFC");
const QString StudOID = QStringLiteral("A259_839C6856C6D54DC4");

class FXCLocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
    }
    void TearDown() override { TSystemLog::Done(); }

    // A bolt set: the packet first in the list, a nut below it, no holes.
    static TFXCSetParts boltWithNut() {
        TFXCSetParts parts;
        parts.Pivot = {QStringLiteral("FAVLOC:BOLT1[[3=10][1=40]]"), true};
        // The packet has no part of its own, so it stands in the list as an empty entry, and
        // PacketIndex must point at it. The pivot is kept outside this list.
        parts.Elements = {{}, {QStringLiteral("FAVLOC:NUT1[[8=10]]"), false}};
        parts.PacketIndex = 0;
        return parts;
    }

    TFXCLocations loc;
};

TEST_F(FXCLocationsTest, BoltSetWithPacketAndNutBelow) {
    const QString text =
        loc.GenerateFXCLocation(boltWithNut(), BoltOID, 20, 10, 1.5, 1.5, false, "", svTop, 5, false);
    ASSERT_FALSE(text.isEmpty());
    // The header reads: 2 elements (packet and nut, without the pivot), packet place 1 because the
    // pivot takes place 0, width, diameter, both steps, an empty code, view and mask. The entries
    // drop the FAVLOC: prefix.
    EXPECT_TRUE(text.startsWith("FXC:" + BoltOID +
                                "[2;1;20;10;1.5;1.5;;Сверху|5;"
                                "[BOLT1[[3=10][1=40]]];True;False;[NUT1[[8=10]]];False;False;]{"));
    EXPECT_TRUE(text.endsWith("<<|[H]|[SL]|[D]|[P]|><|>>}"));
    EXPECT_EQ(loc.PartCount(), 2);
    EXPECT_EQ(loc.PackIndex(), 1);
    // The bolt and the nut write an entry and the packet does not, so this 2 counts other things
    // than the 2 of PartCount.
    EXPECT_EQ(loc.EntryCount(), 2);
    EXPECT_EQ(loc.GetPartLocations(1), "FAVLOC:NUT1[[8=10]]");
    EXPECT_EQ(loc.GetPartOIDs(0), "BOLT1");
    EXPECT_TRUE(loc.GetPartPositions(0));  // the pivot's place stands before the packet
    EXPECT_FALSE(loc.GetPartPositions(1)); // the nut lies below the packet
    EXPECT_FALSE(loc.GetPartOrientations(1));
    EXPECT_FALSE(loc.GetPartKinds(1));
    EXPECT_EQ(loc.FXCView(), svTop);
    EXPECT_EQ(loc.FXCCutMask(), 5);
    EXPECT_DOUBLE_EQ(loc.ThreadDiameter(), 10);
    EXPECT_FALSE(loc.IsPosLocation()); // placeholders only

    // Generate, parse, generate: the same text.
    TFXCLocations again;
    // The values parsed here feed the second call, so a field lost in parsing would show as a
    // difference.
    again.SetFXCLocation(text);
    const QString regenerated = again.GenerateFXCLocation(
        boltWithNut(), again.FXCOID(), again.PackWidth(), again.ThreadDiameter(), again.ThreadStep(),
        again.SecondThreadStep(), true, again.FXCCode(), again.FXCView(), again.FXCCutMask(), false);
    EXPECT_EQ(regenerated, text);
}

TEST_F(FXCLocationsTest, GenerationFailureIsLoggedAndGivesEmptyText) {
    EXPECT_EQ(loc.GenerateFXCLocation(boltWithNut(), BoltOID, 20, 10, 1.5, 1.5, false, "", 6, 0, false),
              QString());
    TSystemLog::Done();
    ASSERT_FALSE(LogSubjects().isEmpty());
    EXPECT_TRUE(LogSubjects().last().startsWith("GenerateFXCLocation Error: "));
}

TEST_F(FXCLocationsTest, ElementWithoutPartCountsButWritesNothingAndDroppedDiameter) {
    TFXCSetParts parts = boltWithNut();
    parts.Elements.append(TFXCEntry{}); // a washer not chosen yet
    // The last argument drops the thread diameter: -1 is written in place of 10.
    const QString text =
        loc.GenerateFXCLocation(parts, BoltOID, 20, 10, 1.5, 1.5, false, "C1", svFront, 0, true);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("[3;1;20;-1;1.5;1.5;C1;Спереди|0;")) << text.toStdString();
    EXPECT_EQ(loc.PartCount(), 3);
    EXPECT_EQ(loc.EntryCount(), 2);
    EXPECT_EQ(loc.GetPartLocations(2), QString());
    EXPECT_DOUBLE_EQ(loc.ThreadDiameter(), -1);
    EXPECT_EQ(loc.FXCCode(), "C1");
}

TEST_F(FXCLocationsTest, HolesAndPlacementBlock) {
    TFXCSetParts parts = boltWithNut();
    parts.HasFirstHole = true;
    parts.FirstHole = {QStringLiteral("FAVLOC:HOLE1[[16=11]]"), true};
    parts.HasSecondHole = true;
    parts.SecondHole = {QStringLiteral("FAVLOC:HOLE2[[16=11]]"), true};
    // A placement is a run of [key][value] pairs, each ended by \r. Thick has the value width, the
    // same placeholder as the template's H, so it takes the place of H; X matches nothing and is
    // appended.
    parts.Placement = QStringLiteral("[Thick][width]\r[X][0]\r");
    const QString text =
        loc.GenerateFXCLocation(parts, BoltOID, 20, 10, 1.5, 1.5, false, "", svFront, 0, false);
    EXPECT_EQ(loc.PartCount(), 4);
    EXPECT_TRUE(loc.GetPartKinds(2));
    EXPECT_TRUE(loc.GetPartKinds(3));
    // The placement's key for the packet thickness takes the template's place; the key lists are the
    // ones before that change.
    EXPECT_TRUE(text.endsWith("]{[Thick][width]\r[SL][scrLength]\r[D][diameter]\r[P][scrPitch]\r[X][0]\r"
                              "<<|[H]|[SL]|[D]|[P]|><|[Thick]|[X]|>>}"))
        << text.toStdString();
    // The hole prefilter takes every placement key, the shared one with the value the CAD system
    // measures in its place.
    EXPECT_EQ(loc.PreFilter(), QStringLiteral("[Teskar 3D][Placement] [Thick]=width") + QChar(1) +
                                   QStringLiteral("[Teskar 3D][Placement] [X]=0") + QChar(1) + QChar(2));
    // X holds the number 0, but a number under a key that comes from the placement alone does not
    // make the location positioned.
    EXPECT_FALSE(loc.IsPosLocation());
}

TEST_F(FXCLocationsTest, PositioningBlockBuiltFromTemplateAndPlacement) {
    struct Case {
        const char* placement;
        const char* block;
    };
    // K shares the placeholder diameter with D and takes over its line, while A is new and goes to
    // the end. The closing lists still name D among the template keys, with K and A after them.
    const Case cases[] = {
        {"", "{[H][width]\r[SL][scrLength]\r[D][diameter]\r[P][scrPitch]\r<<|[H]|[SL]|[D]|[P]|><|>>}"},
        {"[K][diameter]\r[A][5]\r", "{[H][width]\r[SL][scrLength]\r[K][diameter]\r[P][scrPitch]\r[A][5]\r<<|["
                                    "H]|[SL]|[D]|[P]|><|[K]|[A]|>>}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TFXCLocations::BuildPositioningBlock(TFXCLocations::BaseTemplate, QString::fromUtf8(c.placement)),
            QString::fromUtf8(c.block))
            << c.placement;
}

TEST_F(FXCLocationsTest, ViewFieldAndPositioningValues) {
    const QString head = "FXC:" + BoltOID + "[0;-1;20;10;1.5;1.5;;";
    loc.SetFXCLocation(head + "Сверху|5;]");
    EXPECT_EQ(loc.FXCView(), svTop);
    EXPECT_EQ(loc.FXCCutMask(), 5);
    loc.SetFXCLocation(head + "Сверху|;]");
    EXPECT_EQ(loc.FXCCutMask(), 0);
    loc.SetFXCLocation(head + "Снизу|3;]");
    // An unknown view does not stop the parsing: it is logged, and the object keeps the view of
    // the text before, svBottom.
    loc.SetFXCLocation(head + "Вбок|1;]");
    EXPECT_EQ(loc.FXCView(), svBottom);
    EXPECT_TRUE(LogSubjects().contains("TFXCLocations.SetFXCView. View 'Вбок' not found"));

    const QString block = "<<|[H]|[SL]|[D]|[P]|><|>>}";
    // A number under H is enough to make the location positioned, though the other three keys
    // still hold placeholders.
    loc.SetFXCLocation(head + "Сверху|0;]{[H][50]\r[SL][scrLength]\r[D][diameter]\r[P][scrPitch]\r" + block);
    EXPECT_TRUE(loc.IsPosLocation());
    EXPECT_DOUBLE_EQ(loc.PosPackWidth(), 50);

    // The pitch of a stud set is its second thread step.
    const QString stud = "FXC:" + StudOID + "[0;-1;20;10;1.5;1.5;;Сверху|0;]{[H][width]\r[SL][scrLength]\r";
    loc.SetFXCLocation(stud + "[D][diameter]\r[P][1.25]\r" + block);
    EXPECT_DOUBLE_EQ(loc.PosSecondThreadStep(), 1.25);
    // The first thread step stays at zero or below, which marks it as not measured.
    EXPECT_LE(loc.PosThreadStep(), 0);

    // A measured hole without a measured step names the thread through the hole table.
    struct Case {
        const char* d;
        double thread;
    };
    // With the pitch not measured, 13.5 is read as the hole for thread 12; the table has no hole
    // of 200, which gives 0.
    for (const Case& c : {Case{"13.5", 12}, Case{"200", 0}}) {
        loc.SetFXCLocation(head + "Сверху|0;]{[H][width]\r[SL][scrLength]\r[D][" + c.d +
                           "]\r[P][scrPitch]\r" + block);
        EXPECT_DOUBLE_EQ(loc.PosThreadDiameter(), c.thread) << c.d;
    }
    // With a measured pitch the same 13.5 is taken as the thread diameter itself, without the hole
    // table.
    loc.SetFXCLocation(head + "Сверху|0;]{[H][width]\r[SL][scrLength]\r[D][13.5]\r[P][1.75]\r" + block);
    EXPECT_DOUBLE_EQ(loc.PosThreadDiameter(), 13.5);
}

TEST_F(FXCLocationsTest, ParametrizeAndUnPosLocation) {
    const QString built =
        loc.GenerateFXCLocation(boltWithNut(), BoltOID, 20, 10, 1.5, 1.5, false, "", svTop, 0, false);
    const QString unpos = TFXCLocations::GetUnPosLocation(built);
    EXPECT_TRUE(unpos.endsWith(";]"));
    EXPECT_FALSE(unpos.contains('{'));
    // A text without a block gives an empty string, not the text itself.
    EXPECT_EQ(TFXCLocations::GetUnPosLocation("FXC:X[0;-1;]"), QString());

    // The built text holds only placeholders: nothing to carry over.
    QString target = built;
    EXPECT_FALSE(loc.ParametrizeLocation(target));
    EXPECT_EQ(target, built);

    QString measured = built;
    measured.replace("[H][width]", "[H][33]");
    // Carries the measured values of the second text into the first. The object is left holding
    // them too, as PosPackWidth shows.
    EXPECT_TRUE(loc.ParametrizeLocation(target, measured));
    EXPECT_EQ(target, measured);
    EXPECT_DOUBLE_EQ(loc.PosPackWidth(), 33);

    QString noBlock = unpos;
    // The target needs a block to receive the values; without one it stays unchanged and the call
    // answers false.
    EXPECT_FALSE(loc.ParametrizeLocation(noBlock, measured));
    EXPECT_EQ(noBlock, unpos);
}

TEST_F(FXCLocationsTest, MalformedTextRaisesConversionError) {
    const QString head = "FXC:" + BoltOID + "[";
    for (const char* body :
         {"x;1;20;10;1.5;1.5;;Сверху|0;]", "2;y;20;10;1.5;1.5;;Сверху|0;]", "0;-1;20;10;1.5;1.5;;Сверху|z;]",
          "1;-1;20;10;1.5;1.5;;Сверху|0;[B[]];Maybe;False;]"}) {
        TFXCLocations l;
        EXPECT_THROW(l.SetFXCLocation(head + QString::fromUtf8(body)), EConvertError) << body;
    }

    // A text cut at every position reads what it holds or raises the conversion error, nothing else.
    TFXCSetParts parts = boltWithNut();
    parts.HasFirstHole = true;
    parts.FirstHole = {QStringLiteral("FAVLOC:HOLE1[[16=11]]"), true};
    parts.Placement = QStringLiteral("[X][7]\r");
    const QString text =
        loc.GenerateFXCLocation(parts, StudOID, 20, 10, 1.5, 1.5, false, "", svTop, 0, false);
    ASSERT_FALSE(text.isEmpty());
    // Runs from the empty text to the whole one. Catching EConvertError alone lets an exception of
    // another type fail the test, and 3 is the number of entries in the whole text: bolt, nut and
    // hole.
    for (qsizetype n = 0; n <= text.size(); ++n) {
        TFXCLocations l;
        try {
            l.SetFXCLocation(text.left(n));
        } catch (const EConvertError&) {
        }
        EXPECT_LE(l.EntryCount(), 3);
    }
}

} // namespace
