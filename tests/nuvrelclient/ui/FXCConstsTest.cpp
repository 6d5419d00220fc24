/*
 * Pins down the lookup tables and number conversions declared in FXCConsts.h by comparing them
 * with values written out here. The thread tests go from row count to the ordered diameter list,
 * then to the steps of each diameter, and finally to selected step lists in full. Diameters and
 * steps are handled as text, so the exact spelling that FloatToText produces is part of what must
 * hold. The tests share no fixture or state and can run in any order.
 */
#include "nuvrelclient/ui/FXCConsts.h"

#include <gtest/gtest.h>

namespace {

TEST(FXCConstsTest, HoleTableLookupsBothWays) {
    struct Case {
        double thread, hole;
    };
    // Thread lookup is by exact match: 10 gives 13, while its neighbours 9 and 11 give 0 instead
    // of the nearest row.
    for (const Case& c : {Case{1, 1.3}, Case{150, 165}, Case{10, 13}, Case{9, 0}, Case{11, 0}})
        EXPECT_DOUBLE_EQ(HoleDiameterForThread(c.thread), c.hole) << c.thread;
    // Hole lookup works on ranges, so 13.5 finds thread 12. The upper end is excluded: 164.9 still
    // gives 150, but 165 gives 0 even though thread 150 maps to hole 165. The two lookups are
    // therefore not exact inverses.
    for (const Case& c :
         {Case{12, 13.5}, Case{8, 10.4}, Case{0, 1.0}, Case{1, 1.1}, Case{0, 165}, Case{150, 164.9}})
        EXPECT_DOUBLE_EQ(ThreadDiameterForHole(c.hole), c.thread) << c.hole;
    // The rows tile the hole diameters: each second hole is the next row's first.
    for (int i = 0; i + 1 < HoleTableCount; ++i)
        EXPECT_DOUBLE_EQ(HoleTable[i].SecondHole, HoleTable[i + 1].FirstHole) << i;
}

TEST(FXCConstsTest, ThreadTableHasTheStatedShape) {
    const auto& rows = ThreadTable();
    ASSERT_EQ(rows.size(), 450u);

    QStringList expected = {"0.25", "0.3", "0.35", "0.4", "0.45", "0.5", "0.55", "0.6", "0.7", "0.8", "0.9",
                            "1",    "1.1", "1.2",  "1.4", "1.6",  "1.8", "2",    "2.2", "2.5", "3",   "3.5",
                            "4",    "4.5", "5",    "5.5", "6",    "7",   "8",    "9",   "10",  "11",  "12",
                            "14",   "15",  "16",   "17",  "18",   "20",  "22",   "24",  "25",  "26",  "27",
                            "28",   "30",  "32",   "33",  "35",   "36",  "38",   "39",  "40",  "42",  "45",
                            "48",   "50",  "52",   "55",  "56",   "58",  "60",   "62",  "64",  "65",  "68",
                            "70",   "72",  "75",   "76",  "78",   "80",  "82",   "85",  "90",  "95",  "100"};
    // The upper bounds are inclusive: this adds 40 entries, and the next loop adds 30 from 310 to
    // 600.
    for (int d = 105; d <= 300; d += 5)
        expected << QString::number(d);
    for (int d = 310; d <= 600; d += 10)
        expected << QString::number(d);
    // Guards the expected list itself: 77 literals + 40 + 30 = 147.
    ASSERT_EQ(expected.size(), 147);
    EXPECT_EQ(ThreadDiameters(), expected);

    // Steps ascend within a group, 1 to 6 per group, second step equals the first, texts are the ones
    // FloatToText writes (so a converted parameter matches a row exactly).
    for (const QString& d : expected) {
        // Fresh lists for each diameter keep one group's steps from carrying over into the next
        // check.
        QStringList first, second;
        StepsForDiameter(d, first, second);
        EXPECT_GE(first.size(), 1) << d.toStdString();
        EXPECT_LE(first.size(), 6) << d.toStdString();
        EXPECT_EQ(first, second) << d.toStdString();
        for (int i = 0; i < first.size(); ++i) {
            EXPECT_EQ(FloatToText('.', TextToFloat(first[i])), first[i]);
            // The first step has no predecessor; the strict comparison also rejects duplicates.
            if (i > 0)
                EXPECT_LT(TextToFloat(first[i - 1]), TextToFloat(first[i])) << d.toStdString();
        }
        EXPECT_EQ(FloatToText('.', TextToFloat(d)), d);
    }

    // Whole lists are compared because the gaps matter: 12 has no step 1, 24 has no 1.5, and 3
    // disappears between 300 and 310.
    const std::vector<std::pair<QString, QStringList>> telling = {
        {"0.25", {"0.075"}},
        {"1", {"0.2", "0.25"}},
        {"2.2", {"0.25", "0.45"}},
        {"3", {"0.35", "0.5"}},
        {"6", {"0.5", "0.75", "1"}},
        {"8", {"0.5", "0.75", "1", "1.25"}},
        {"10", {"0.5", "0.75", "1", "1.25", "1.5"}},
        {"12", {"0.5", "0.75", "1.25", "1.5", "1.75"}},
        {"16", {"0.5", "0.75", "1", "1.5", "2"}},
        {"20", {"0.5", "0.75", "1", "1.5", "2", "2.5"}},
        {"24", {"0.75", "1", "2", "3"}},
        {"30", {"0.75", "1", "1.5", "2", "3", "3.5"}},
        {"36", {"1", "1.5", "2", "3", "4"}},
        {"48", {"1", "1.5", "2", "3", "4", "5"}},
        {"64", {"1", "1.5", "2", "3", "4", "6"}},
        {"100", {"1.5", "2", "3", "4", "6"}},
        {"150", {"1.5", "2", "3", "4", "6"}},
        {"200", {"2", "3", "4", "6"}},
        {"300", {"3", "4", "6"}},
        {"310", {"4", "6"}},
        {"400", {"4", "6"}},
        {"410", {"6"}},
        {"600", {"6"}},
    };
    for (const auto& [d, steps] : telling) {
        QStringList first, second;
        StepsForDiameter(d, first, second);
        EXPECT_EQ(first, steps) << d.toStdString();
    }
    QStringList first, second;
    // 13 is not a listed diameter, and an unknown diameter must yield no steps.
    StepsForDiameter("13", first, second);
    EXPECT_TRUE(first.isEmpty());
}

TEST(FXCConstsTest, ViewNamesAndRepositoryNumbers) {
    const char* names[] = {"Спереди", "Сверху", "Слева", "Справа", "Снизу", "Сзади"};
    // Paired with names by index, so reordering one array means reordering the other.
    const int numbers[] = {1, 5, 4, 3, 6, 2};
    for (int i = 0; i < StViewCount; ++i) {
        EXPECT_STREQ(StViewNames[i], names[i]);
        EXPECT_EQ(StViewRepositoryNumbers[i], numbers[i]);
        EXPECT_EQ(StViewByName(QString::fromUtf8(names[i])), i);
    }
    // A failed lookup gives -1 because 0 is a valid view index.
    EXPECT_EQ(StViewByName("Top"), -1);
    EXPECT_EQ(JoiningTypeByOID("A259_3CB139A5195440D1"), jtStudAperture);
    EXPECT_TRUE(IsStudSetOID("A259_839C6856C6D54DC4"));
    EXPECT_FALSE(IsStudSetOID("A259_9F066DC33FC24FFC"));
    EXPECT_EQ(JoiningTypeByOID(""), jtUnknown);
}

TEST(FXCConstsTest, NumberTexts) {
    EXPECT_EQ(FloatToText(',', 1.25), "1,25");
    EXPECT_EQ(FloatToText('.', 1.25), "1.25");
    EXPECT_EQ(FloatToText('.', 600), "600");
    EXPECT_EQ(FloatToText('.', -1), "-1");
    // This sum is not the double nearest 0.3, so the text must keep 17 significant digits;
    // rounding to 15 would give "0.3".
    EXPECT_EQ(FloatToText('.', 0.1 + 0.2), "0.30000000000000004");
    struct Case {
        const char* text;
        double value;
    };
    // Either separator is accepted, but the whole text must parse: "1.5x" gives 0, not 1.5.
    // Callers cannot tell rejected text from a real zero by the result alone.
    for (const Case& c : {Case{"1,25", 1.25}, Case{"1.25", 1.25}, Case{"abc", 0}, Case{"", 0},
                          Case{"1,2,5", 0}, Case{"1.5x", 0}, Case{"inf", 0}})
        EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.value) << c.text;
}

} // namespace
