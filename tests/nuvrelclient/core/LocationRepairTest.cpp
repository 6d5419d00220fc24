/*
 * Table-driven tests for the three functions that repair the value list of a PART location. Each
 * case gives a location text, the function to run, the text expected afterwards and the expected
 * return value. The functions edit the string in place, so RunCases hands each case its own copy
 * and compares both the text and the result. The first three tests replace the class lists of the
 * default tables with short made-up names, so that a class name picks a rule or riveting row
 * directly; the last one runs on the default tables with real class names.
 */
#include "nuvrelclient/core/LocationRepair.h"

#include <gtest/gtest.h>

using namespace locrepair;

namespace {

// The shipped spelling and material tables, with test classes: "R<n>" has rule n, "SP" is a spelling
// class, "RV<n>" belongs to riveting row n.
const TRepairTables& TestTables() {
    // Built once, on the first call. The inner t is a separate copy of the default tables, so the
    // edits below do not reach DefaultTables().
    static const TRepairTables t = [] {
        TRepairTables t = DefaultTables();
        t.Rules.clear();
        // Rule numbers run from 0 to 33, one class each, so "PART:R7[...]" exercises rule 7 and
        // nothing else in this list.
        for (int r = 0; r <= 33; ++r)
            t.Rules.append({QStringLiteral("R%1").arg(r), r});
        // RV1 is both a spelling class and the class of riveting row 1. EdgeCases uses the
        // overlap: with "After riveting" at its second position, RepairBigValues corrects the GOST
        // number but leaves the riveting value where it was.
        t.SpellingClasses = {QStringLiteral("SP"), QStringLiteral("RV1")};
        for (int row = 0; row < RivetingRows; ++row)
            t.Riveting[row] = {QStringLiteral("RV%1").arg(row)};
        t.Prepare();
        return t;
    }();
    return t;
}

enum class Fn { BigRule, BigValues, Small };

// Result is the function's return value and does not have to agree with a change of text: rule 7
// on six values returns true although In and Out are the same.
struct Case {
    const char* What;
    Fn F;
    const char* In;
    const char* Out;
    bool Result;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QString loc = QString::fromUtf8(c.In);
        bool r = false;
        switch (c.F) {
        case Fn::BigRule:
            r = RepairBigByRule(loc, TestTables());
            break;
        case Fn::BigValues:
            r = RepairBigValues(loc, TestTables());
            break;
        case Fn::Small:
            r = RepairSmall(loc, TestTables());
            break;
        }
        // Both checks are EXPECT, so a failing case is reported under its What text and the
        // remaining cases still run.
        EXPECT_EQ(loc, QString::fromUtf8(c.Out));
        EXPECT_EQ(r, c.Result);
    }
}

} // namespace

// These cases fix when a repair reports false: the prefix is not PART, the bracket is absent or
// comes too early, or no table knows the class. A rule that was found reports true even if its
// position lies past the list, as with R6 and a single value; rule 0 is the exception and reports
// false.
TEST(LocationRepair, EdgeCases) {
    // The number of values decides some repairs. The small form of rule 7 puts "H" in front of
    // five values but leaves six alone, and RV13 drops the first of three values but leaves four
    // alone.
    RunCases({
        {"not a part location", Fn::Small, "KTE:R7[a;b]", "KTE:R7[a;b]", false},
        {"no bracket", Fn::BigValues, "PART:R7", "PART:R7", false},
        {"bracket before the OID", Fn::BigRule, "PART[a]", "PART[a]", false},
        {"outside every table, big", Fn::BigValues, "PART:X1[a;b;c]", "PART:X1[a;b;c]", false},
        {"outside every table, rule", Fn::BigRule, "PART:X1[a;b;c]", "PART:X1[a;b;c]", false},
        {"outside every table, small", Fn::Small, "PART:X1[a;b;c]", "PART:X1[a;b;c]", false},
        {"spelling class, riveting not applied", Fn::BigValues,
         "PART:RV1[0;After riveting;Ст3кп ГОСТ 380-94;3]", "PART:RV1[0;After riveting;Ст3кп ГОСТ 380-2005;3]",
         true},
        {"spelling class without a matching row", Fn::BigValues, "PART:SP[a;b]", "PART:SP[a;b]", false},
        {"spelling: the first row found wins, replaced ignoring case", Fn::BigValues,
         "PART:SP[Паронит ПМБ ГОСТ 481-80;паронит пмб гост 481-80]",
         "PART:SP[ПМБ ГОСТ 481-80;ПМБ ГОСТ 481-80]", true},
        {"rule 7 small, 5 values", Fn::Small, "PART:R7[1;2;3;4;5]", "PART:R7[H;1;2;3;4;5]", true},
        {"rule 7 small, 6 values: unchanged but repaired", Fn::Small, "PART:R7[1;2;3;4;5;6]",
         "PART:R7[1;2;3;4;5;6]", true},
        {"rule 0 does nothing", Fn::Small, "PART:R0[a]", "PART:R0[a]", false},
        {"group of 14, small with 3 values", Fn::Small, "PART:RV13[a;b;c]", "PART:RV13[b;c]", true},
        {"group of 14, small with 4 values", Fn::Small, "PART:RV13[a;b;c;d]", "PART:RV13[a;b;c;d]", false},
        {"positions past the list leave it", Fn::BigRule, "PART:R6[a]", "PART:R6[a]", true},
    });
}

// One or more cases per kind of rule. They all return true, including those whose value count or
// wording leaves the text unchanged, so here the text is what shows whether the rule acted.
TEST(LocationRepair, EveryPrimitiveBigAndSmall) {
    // GostBent shows several edits in one pass: two values go in at the third position and the
    // material code 04 goes in behind the steel, so six values become nine. A material without a
    // table row gets "-" as its code instead of being skipped. TurnedIn translates the wording for
    // any count shown, but drops the first value just for the list of nine.
    RunCases({
        {"WasherFace big", Fn::BigRule, "PART:R1[a;b;c;With washer fase]", "PART:R1[a;b;c;With washer face]",
         true},
        {"WasherFace small", Fn::Small, "PART:R2[a;b;Without washer fase]",
         "PART:R2[a;b;Without washer face]", true},
        {"NoCoating big", Fn::BigRule, "PART:R4[a;b;c]", "PART:R4[a;b;Нет;Без покрытия;c]", true},
        {"NoCoating too many values", Fn::BigRule, "PART:R5[1;2;3;4;5;6;7]", "PART:R5[1;2;3;4;5;6;7]", true},
        {"SwapNoCoating big", Fn::BigRule, "PART:R29[a;b]", "PART:R29[Нет;Без покрытия;b;a]", true},
        {"SwapNoCoating small is NoCoating", Fn::Small, "PART:R29[a;b]", "PART:R29[Нет;Без покрытия;a;b]",
         true},
        {"Insert big", Fn::BigRule, "PART:R6[a;b;c;d]", "PART:R6[a;b;c;Золото;d]", true},
        {"Insert small", Fn::Small, "PART:R9[a]", "PART:R9[5H6H;a]", true},
        {"MaterialCode found", Fn::Small, "PART:R11[a;b;Сталь 45 ГОСТ 1050-88]",
         "PART:R11[a;b;Сталь 45 ГОСТ 1050-88;06]", true},
        {"MaterialCode: first row of a material", Fn::BigRule, "PART:R11[a;b;c;Л63 ГОСТ 15527-70]",
         "PART:R11[a;b;c;Л63 ГОСТ 15527-70;32]", true},
        {"MaterialCode not found", Fn::BigRule, "PART:R12[a;b;c;d;steel]", "PART:R12[a;b;c;d;steel;-]", true},
        {"Delete big", Fn::BigRule, "PART:R15[0;1;2;3;4;5;6]", "PART:R15[0;1;2;3;5;6]", true},
        {"Delete small at the limit", Fn::Small, "PART:R15[0;1;2;3;4]", "PART:R15[0;1;2;3;4]", true},
        {"MoveRiveting", Fn::BigRule, "PART:R18[a;b;c;After riveting]", "PART:R18[a;After riveting;b;c]",
         true},
        {"MoveRiveting other state", Fn::BigRule, "PART:R18[a;b;c;Расклепанная]",
         "PART:R18[a;b;c;Расклепанная]", true},
        {"small riveting rule inserts", Fn::Small, "PART:R19[a;b]", "PART:R19[After riveting;a;b]", true},
        {"ShapeName", Fn::Small, "PART:R23[x;2]", "PART:R23[x;Квадратный]", true},
        {"Bent big", Fn::BigRule, "PART:R26[Не загнут;b;Загнут]",
         "PART:R26[Не загнут;b;Загнут по плоской грани]", true},
        {"Bent small, 7 values", Fn::Small, "PART:R26[Не загнут;b;c;d;e;f;g]", "PART:R26[b;c;d;e;f;g]", true},
        {"TurnedIn big", Fn::BigRule, "PART:R27[0;1;2;3;4;Turned-in;6;7;8]",
         "PART:R27[1;2;3;4;Загнут по плоской грани;6;7;8]", true},
        {"TurnedIn other count", Fn::Small, "PART:R27[0;1;2;3;Not turned-in]", "PART:R27[0;1;2;3;Не загнут]",
         true},
        {"GostBent", Fn::BigRule, "PART:R32[a;b;c;Сталь 20 ГОСТ 1050-88;e;f]",
         "PART:R32[a;b;ГОСТ 11871-88 (исп. 2);Загнута;c;Сталь 20 ГОСТ 1050-88;04;e;f]", true},
        {"GostBent small does nothing", Fn::Small, "PART:R32[a;b]", "PART:R32[a;b]", true},
        {"MaterialGrade 35Х", Fn::BigRule, "PART:R33[x;Сталь 35Х ГОСТ 4543-71;y;05;z]",
         "PART:R33[x;Сталь 35 ГОСТ 1050-88;y;05;z]", true},
        {"MaterialGrade Ст3кп", Fn::Small, "PART:R33[Ст3кп ГОСТ 380-94;y;4;z]",
         "PART:R33[Ст3кп ГОСТ 380-94;y;4;z]", true},
        {"MaterialGrade Ст3сп", Fn::Small, "PART:R33[x;Ст3сп ГОСТ 380-94;y;4;z]",
         "PART:R33[x;Ст3сп ГОСТ 380-2005;y;02;z]", true},
        {"MaterialGrade Сталь 35 with 8", Fn::Small, "PART:R33[x;Сталь 35 ГОСТ 1050-88;y;8;z]",
         "PART:R33[x;Сталь 35 ГОСТ 1050-88;y;05;z]", true},
    });
}

// In the big form a row moves the riveting state towards the end of the list, and in the small
// form it takes the state out. Row 0 also treats the first value: big [0;1;After riveting;3;4]
// becomes [1;3;4;After riveting;0], and small loses it altogether. Unlike the class rules, these
// cases return false whenever the text stays as it was, for instance when RV11 gets too few values
// for its move.
TEST(LocationRepair, EveryRivetingRow) {
    RunCases({
        {"15 small", Fn::Small, "PART:RV0[a;b;Расклепанная;d]", "PART:RV0[b;d]", true},
        {"15 big", Fn::BigValues, "PART:RV0[0;1;After riveting;3;4]", "PART:RV0[1;3;4;After riveting;0]",
         true},
        {"15 big direction", Fn::BigValues, "PART:RV0[Плоская;x;Сверху]", "PART:RV0[x;Плоская;Сверху]", true},
        {"15 big direction other head", Fn::BigValues, "PART:RV0[Other;x;Сверху]", "PART:RV0[Other;x;Сверху]",
         false},
        {"6a big", Fn::BigValues, "PART:RV1[0;Before riveting;2;3]", "PART:RV1[0;2;3;Before riveting]", true},
        {"6a big direction", Fn::BigValues, "PART:RV1[0;Before riveting;Слева;3]",
         "PART:RV1[0;Before riveting;Слева;3]", false},
        {"6a small", Fn::Small, "PART:RV1[0;Before riveting;2]", "PART:RV1[0;2]", true},
        {"7 big", Fn::BigValues, "PART:RV2[0;Нерасклепанная;2;3;4]", "PART:RV2[0;2;3;4;Нерасклепанная]",
         true},
        {"7 big direction", Fn::BigValues, "PART:RV2[0;Нерасклепанная;Снизу]",
         "PART:RV2[0;Снизу;Нерасклепанная]", true},
        {"2", Fn::BigValues, "PART:RV3[After riveting;1;2]", "PART:RV3[1;2;After riveting]", true},
        {"single 32AB", Fn::BigValues, "PART:RV4[0;After riveting;2;3]", "PART:RV4[0;2;3;After riveting]",
         true},
        {"12", Fn::BigValues, "PART:RV5[After riveting;1;Справа]", "PART:RV5[1;Справа;After riveting]", true},
        {"4", Fn::Small, "PART:RV6[After riveting;1]", "PART:RV6[1]", true},
        {"6b direction", Fn::BigValues, "PART:RV7[0;After riveting;Сзади;3]",
         "PART:RV7[0;Сзади;3;After riveting]", true},
        {"two singles", Fn::BigValues, "PART:RV8[After riveting;1;2]", "PART:RV8[1;2;After riveting]", true},
        {"DCC9", Fn::BigValues, "PART:RV9[0;1;After riveting;3]", "PART:RV9[0;1;3;After riveting]", true},
        {"5215", Fn::BigValues, "PART:RV10[0;After riveting;2;3]", "PART:RV10[0;2;3;After riveting]", true},
        {"75D1", Fn::BigValues, "PART:RV11[0;After riveting;2;3;4]", "PART:RV11[0;2;3;4;After riveting]",
         true},
        {"B5AA", Fn::Small, "PART:RV12[0;1;After riveting]", "PART:RV12[0;1]", true},
        {"14 big", Fn::BigValues, "PART:RV13[After riveting;1;2]", "PART:RV13[1;2;After riveting]", true},
        {"move past the end leaves it", Fn::BigValues, "PART:RV11[0;After riveting;2]",
         "PART:RV11[0;After riveting;2]", false},
    });
}

TEST(LocationRepair, ShippedTablesHoldTheNamedRows) {
    const TRepairTables& t = DefaultTables();
    // The row counts are exact, so adding or removing a table row means changing them here too.
    EXPECT_EQ(t.Spelling.size(), 43);
    EXPECT_EQ(t.Materials.size(), 23);
    // No tables are passed from here on, so the outcome depends on the shipped rows. This class
    // behaves like rule 7: five values gain a leading "H".
    QString loc = QStringLiteral("PART:A259_0A5760A840314CB4[1;2;3;4;5]");
    EXPECT_TRUE(RepairSmall(loc));
    EXPECT_EQ(loc, QStringLiteral("PART:A259_0A5760A840314CB4[H;1;2;3;4;5]"));
    // False here says more than that one value is too few, since R6 with a single value in
    // EdgeCases still reports true.
    loc = QStringLiteral("PART:A259_049036FF588C4A7E[1]");
    EXPECT_FALSE(RepairBigByRule(loc));
    // Three values lose the first one, the same result as RV13 in its small form.
    loc = QStringLiteral("PART:B94B_99A05A2715824B1F[a;b;c]");
    EXPECT_TRUE(RepairSmall(loc));
    EXPECT_EQ(loc, QStringLiteral("PART:B94B_99A05A2715824B1F[b;c]"));
}
