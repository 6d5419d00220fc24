#include "testsupport/main/TestSelection.h"

#include <gtest/gtest.h>

namespace {

using vdtest::MatchesTestFilter;
using vdtest::RegisteredTest;
using vdtest::SelectProgramTests;

// Two programs of a group: one parameterised suite over two files, one plain suite; a third file of
// the other program.
const std::vector<RegisteredTest> kGroup = {
    {"Engines/Upgrade", "Walk/SQLite", "tests/a/UpgradeTest.cpp"},
    {"Engines/Upgrade", "Walk/Firebird", "tests/a/UpgradeTest.cpp"},
    {"Engines/Upgrade", "Chain/Firebird", "tests/a/ChainTest.cpp"},
    {"Patches", "Order", "tests/a/PatchesTest.cpp"},
    {"Wizard", "Pages", "tests/b/WizardTest.cpp"},
};
const std::vector<std::string> kProgramA = {"tests/a/UpgradeTest.cpp", "tests/a/ChainTest.cpp",
                                            "tests/a/PatchesTest.cpp"};

TEST(TestSelection, FiltersReadAsGoogleTestReadsThem) {
    struct Case {
        const char* name;
        const char* filter;
        bool passes;
    } cases[] = {
        {"Patches.Order", "", true},
        {"Patches.Order", "*", true},
        {"Patches.Order", "Patches.*", true},
        {"Patches.Order", "Wizard.*:Patches.Ord?r", true},
        {"Patches.Order", "Patches.O", false},
        {"Patches.Order", "-Patches.*", false},
        {"Patches.Order", "*-Wizard.*", true},
        {"Engines/Upgrade.Walk/Firebird", "*/Firebird", true},
        {"Engines/Upgrade.Walk/Firebird", "*/Firebird-*.Walk*", false},
        {"Engines/Upgrade.Walk/SQLite", "-*/Firebird", true},
        {"Engines/Upgrade.Walk/SQLite", "*a*b*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesTestFilter(c.name, c.filter), c.passes) << c.name << " with " << c.filter;
}

TEST(TestSelection, PicksTheProgramsOwnTestsWithinTheGivenFilter) {
    // Suites wholly the program's own are named as a whole, others test by test.
    EXPECT_EQ(SelectProgramTests(kGroup, kProgramA, "").filter, "Engines/Upgrade.*:Patches.*");
    EXPECT_EQ(SelectProgramTests(kGroup, kProgramA, "*/Firebird").filter,
              "Engines/Upgrade.Walk/Firebird:Engines/Upgrade.Chain/Firebird");
    EXPECT_EQ(SelectProgramTests(kGroup, {"tests/a/ChainTest.cpp"}, "").filter,
              "Engines/Upgrade.Chain/Firebird");
    EXPECT_EQ(SelectProgramTests(kGroup, {"tests/b/WizardTest.cpp"}, "").filter, "Wizard.*");
    // A filter that leaves none of the program's tests runs none, never another program's.
    EXPECT_EQ(SelectProgramTests(kGroup, {"tests/b/WizardTest.cpp"}, "Patches.*").filter, "-*");
    // Files spelled in full, or relative to the build folder (a unit compiled alone).
    for (const char* prefix : {"/home/dev/clone/", "../"}) {
        std::vector<RegisteredTest> spelled = kGroup;
        for (RegisteredTest& test : spelled)
            test.file = prefix + test.file;
        EXPECT_EQ(SelectProgramTests(spelled, {"tests/b/WizardTest.cpp"}, "").filter, "Wizard.*") << prefix;
    }
}

TEST(TestSelection, RefusesWhatCannotBeToldApart) {
    // Files that define no test: a mistyped list would otherwise pass with nothing run.
    EXPECT_NE(SelectProgramTests(kGroup, {"tests/c/Missing.cpp"}, "").error, "");
    EXPECT_NE(SelectProgramTests(kGroup, {"izardTest.cpp"}, "").error, "") << "no folder boundary";
    // A suite shared with another program (a fixture of a shared header) is fine; one test name in
    // both would run in both.
    std::vector<RegisteredTest> shared = kGroup;
    shared.push_back({"Patches", "Elsewhere", "tests/b/OtherPatchesTest.cpp"});
    EXPECT_EQ(SelectProgramTests(shared, kProgramA, "Patches.*").filter, "Patches.Order");
    EXPECT_EQ(SelectProgramTests(shared, {"tests/b/OtherPatchesTest.cpp"}, "").filter, "Patches.Elsewhere");
    EXPECT_EQ(SelectProgramTests(shared, {"tests/b/OtherPatchesTest.cpp"}, "-*").filter, "-*");
    shared.push_back({"Patches", "Order", "tests/b/OtherPatchesTest.cpp"});
    const auto selection = SelectProgramTests(shared, kProgramA, "");
    EXPECT_NE(selection.error.find("Patches.Order"), std::string::npos) << selection.error;
    EXPECT_NE(selection.error.find("tests/b/OtherPatchesTest.cpp"), std::string::npos) << selection.error;
    EXPECT_EQ(selection.filter, "");
}

} // namespace
