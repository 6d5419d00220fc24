/*
 * Checks how catalogue nodes are ordered, described, copied and traced up to their ancestors, and
 * how bans pass down that tree. Nodes are held by TContent and bans by TBanner, both reached
 * through static calls, so tests that add nodes by hand declare a ContentScope first. The two
 * stores meet only by identifier: a ban can exist for a node that is not loaded, and a ban state
 * is worked out by walking from a node through its parents' identifiers. The ContentTest cases
 * fill the stores from the test server instead and compare the calls it recorded.
 */
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace ids = nvserver::dispid;

// The expected numbers are sums of weights, not just signs. A folder against an item gives 10; the
// special packages add 100, 1000, 10000 or 100000 to their own side, and the greater side sorts
// later. Obsolete parts as a folder against an item therefore give 100000 - 10 = 99990, and the
// two obsolete packages 100000 - 10000 = 90000. Types 2, 4, 6 and 12 rank as folders here, while
// 1, 3, 5, 8 and 11 do not. Names do not break a tie: F1 against F2 is 0.
TEST(CompareNodesTest, FoldersFirstAndTheSpecialPackagesLast) {
    const struct {
        const char* label;
        const char* a;
        int typeA;
        const char* b;
        int typeB;
        int expected;
    } cases[] = {
        {"two ordinary folders", "F1", 2, "F2", 4, 0},
        {"two items", "C1", 1, "C2", 11, 0},
        {"folder before item", "F1", 6, "C1", 5, -10},
        {"item after folder", "C1", 3, "F1", 12, 10},
        {"type 8 is no folder", "F8", 8, "C1", 1, 0},
        {"sorted-last package", "B94B_AC03F82E2D55424B", 2, "F1", 2, 100},
        {"users' classification", "F1", 2, "UserClassificationPack", 2, -1000},
        {"obsolete design elements", "ObsoletePartsPackKTE", 4, "F1", 2, 10000},
        {"obsolete parts after obsolete design elements", "ObsoletePartsPack", 2, "ObsoletePartsPackKTE", 4,
         90000},
        {"obsolete parts outrank a folder bonus", "ObsoletePartsPack", 2, "C1", 1, 99990},
        {"sorted-last before users' classification", "B94B_AC03F82E2D55424B", 2, "UserClassificationPack", 2,
         -900},
    };
    // Both directions are compared because a sort needs the swapped call to give the exact
    // negative; a weight applied to one side only would show up here.
    for (const auto& c : cases) {
        const TAbstractNode a(c.a, quint8(c.typeA), "rxFMPack", c.a);
        const TAbstractNode b(c.b, quint8(c.typeB), "rxFMPack", c.b);
        EXPECT_EQ(CompareNodes(&a, &b), c.expected) << c.label;
        EXPECT_EQ(CompareNodes(&b, &a), -c.expected) << c.label << " (swapped)";
    }
}

// The text a node shows depends on its type: type 1 gives back what was stored, while types 11 and
// 12 give "-" even when a text was stored. An empty text on a folder of type 2 also becomes "-".
TEST(NodeTest, DescriptionAndNewNode) {
    const struct {
        int type;
        const char* stored;
        const char* expected;
    } cases[] = {{1, "Болты", "Болты"}, {2, "", "-"}, {11, "Описание", "-"}, {12, "", "-"}, {12, "x", "-"}};
    for (const auto& c : cases) {
        TAbstractNode n("N", quint8(c.type), "NULL", "n");
        n.SetDescription(QString::fromUtf8(c.stored));
        EXPECT_EQ(n.Description(), QString::fromUtf8(c.expected)) << c.type << " " << c.stored;
    }
    // -1 stands for no image, so 0 remains usable as an image index.
    const TPartNode fresh("N", 1, "P", "Имя");
    EXPECT_EQ(fresh.SImage(), -1);
    EXPECT_EQ(fresh.BImage(), -1);
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_FALSE(fresh.Deleted() || fresh.Expanded() || fresh.HasLoadedImage());
    // Type 8 is kept although it does not sort as a folder; 7 and 13 are not accepted and become
    // 0.
    EXPECT_EQ(NodeTypeOrNone(8), 8);
    EXPECT_EQ(NodeTypeOrNone(7), 0);
    EXPECT_EQ(NodeTypeOrNone(13), 0);
}

// The copy keeps the method codes, part type, image data and node index, but drops the description
// and the attribute types. Type 1 would show a stored text, so the "-" below means that "Болт" was
// not carried over.
TEST(NodeTest, SimpleCopyIsBare) {
    ContentScope scope;
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::AddNode("C", "Болт", 7, 1, "F"));
    node->SetMethodCode2D("M2");
    node->SetMethodCode3D("M3");
    node->SetPartType(12);
    node->SetImageFile("/p.jpg");
    node->SetSImage(9);
    node->AttrTypesSet().set(4);
    TVXSystemState session;
    // The caller owns the copy, whereas the node returned by AddNode is only borrowed and is not
    // deleted here.
    const std::unique_ptr<TAbstractPartNode> copy = node->CreateSimpleCopy(session);
    EXPECT_EQ(dynamic_cast<TPartNode*>(copy.get()), nullptr);
    EXPECT_EQ(copy->OID(), "C");
    EXPECT_EQ(copy->NodeType(), 1);
    EXPECT_EQ(copy->Description(), "-");
    EXPECT_EQ(copy->MethodCode2D(), "M2");
    EXPECT_EQ(copy->MethodCode3D(), "M3");
    EXPECT_EQ(copy->PartType(), 12);
    EXPECT_EQ(copy->ImageFile(), "/p.jpg");
    EXPECT_EQ(copy->SImage(), 9);
    EXPECT_EQ(copy->NodeIndex(), node->NodeIndex());
    EXPECT_TRUE(copy->HasAttrTypes().none());
}

// The last argument of AddNode is the parent's identifier, not a pointer, so a parent may be added
// later, be missing altogether, or form a loop. The walk upwards has to end in all of these cases.
TEST(SubtreeTest, UnderObsoleteAndCycles) {
    ContentScope scope;
    TContent::AddNode("ObsoletePartsPackKTE", "Устаревшие", 1, 4, "rxFMPack");
    TContent::AddNode("F", "Папка", 2, 4, "ObsoletePartsPackKTE");
    const TAbstractNode* hole = TContent::AddNode("H", "Отверстие", 3, 3, "F");
    const TAbstractNode* current = TContent::AddNode("C", "Болт", 4, 1, "rxFMPack");
    // A and B are each other's parent: server data gone wrong.
    const TAbstractNode* a = TContent::AddNode("A", "a", 5, 2, "B");
    TContent::AddNode("B", "b", 6, 2, "A");
    const TAbstractNode* lost = TContent::AddNode("L", "l", 7, 1, "GONE");

    // H leads to F, and F to ObsoletePartsPackKTE, so the mark is found two steps up.
    EXPECT_TRUE(hole->IsObsolete()) << "through an ordinary parent";
    EXPECT_FALSE(current->IsObsolete());
    EXPECT_TRUE(IsNodeUnderNode("C", current)) << "the node's own identifier";
    EXPECT_TRUE(IsNodeUnderNode("rxFMPack", hole));
    EXPECT_FALSE(IsNodeUnderNode("rxFMPack", nullptr));
    EXPECT_TRUE(IsNodeUnder("ObsoletePartsPackKTE", "H"));
    EXPECT_FALSE(IsNodeUnder("X", "NOT_LOADED"));
    EXPECT_FALSE(IsNodeUnderNode("rxFMPack", a)) << "a cycle ends";
    // Within the loop a real ancestor is still found: A names B as its parent.
    EXPECT_TRUE(IsNodeUnderNode("B", a));
    EXPECT_FALSE(a->IsObsolete());
    EXPECT_FALSE(IsNodeUnderNode("rxFMPack", lost)) << "an unloaded parent ends the walk";
    // The parent's identifier is compared before its node is looked up, so GONE matches although
    // no such node is loaded.
    EXPECT_TRUE(IsNodeUnderNode("GONE", lost));
}

// --- Bans -------------------------------------------------------------------------------------------

TEST(BanStateTest, WalkUpTheAncestors) {
    // Each node below stands for one way the walk can end: at its own mark, at a banned ancestor,
    // at a parent that is not loaded, or in a loop. C_IN_G, for example, goes through the unmarked
    // G to TOP and is banned there, while TOP asked about itself is permitted.
    ContentScope scope;
    TContent::AddNode("TOP", "Корень", 1, 2, "NULL");
    TContent::AddNode("F", "Папка", 2, 2, "TOP");
    TContent::AddNode("C_IN_F", "Класс", 3, 1, "F");
    TContent::AddNode("C_HALF", "Класс с запретами", 4, 1, "F");
    TContent::AddNode("G", "Другая папка", 5, 2, "TOP");
    TContent::AddNode("C_IN_G", "Класс", 6, 1, "G");
    TContent::AddNode("C_LOST", "Класс", 7, 1, "GONE");
    TContent::AddNode("C_LOST2", "Класс", 8, 1, "GONE2");
    TContent::AddNode("C_CYCLE", "Класс", 9, 1, "X");
    TContent::AddNode("X", "x", 10, 2, "Y");
    TContent::AddNode("Y", "y", 11, 2, "X");
    TBanner::BanData("TOP").SetBanned(true);
    // The lower-case key reaches the same entry as F, so ban identifiers are matched without
    // regard to case.
    TBanner::BanData("f").SetBanned(true);
    // A partial ban on the class itself is found first and ends the walk, so the full ban on its
    // folder F does not apply.
    TBanner::BanData("C_HALF").AddBanOrt("Размеры");
    // GONE has a ban entry but no node. C_LOST is banned through it, while C_LOST2, whose missing
    // parent has no entry, stays permitted.
    TBanner::BanData("GONE").SetBanned(true);
    const struct {
        const char* label;
        const char* oid;
        TBanState expected;
    } cases[] = {
        {"top node permitted though banned", "TOP", bsPermitted},
        {"banned folder", "F", bsBanned},
        {"class in a banned folder", "C_IN_F", bsBanned},
        {"own half allowed wins", "C_HALF", bsHalfAllowed},
        {"banned top node bans what lies under it", "C_IN_G", bsBanned},
        {"unloaded parent is looked at", "C_LOST", bsBanned},
        {"unloaded parent not walked past", "C_LOST2", bsPermitted},
        {"a cycle ends", "C_CYCLE", bsPermitted},
        {"not loaded", "NOT_LOADED", bsPermitted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBanner::GetBanState(QString(c.oid)), c.expected) << c.label;
    // The state image follows the ban state: 3 for half allowed, 2 for banned. TOP, reported as
    // permitted, has -1 despite its own mark.
    EXPECT_EQ(TContent::GetNodeByOID("C_HALF")->StateImage(), 3);
    EXPECT_EQ(TContent::GetNodeByOID("C_IN_F")->StateImage(), 2);
    EXPECT_EQ(TContent::GetNodeByOID("TOP")->StateImage(), -1);
}

// A single banned text makes the class half allowed, and the full ban outranks it once both are
// set.
TEST(BanDataTest, StateFromItsMarks) {
    TBanData d("C");
    EXPECT_EQ(d.ClassDisplayName(), "NoClassName");
    EXPECT_EQ(d.BanState(), bsPermitted);
    d.AddBanOrt("Размеры");
    EXPECT_TRUE(d.HasBanInstances());
    EXPECT_EQ(d.BanState(), bsHalfAllowed);
    d.SetBanned(true);
    EXPECT_EQ(d.BanState(), bsBanned);
}

TEST_F(ContentTest, BanListFromTheServer) {
    TBanner::_LoadBanClasses(session);
    EXPECT_EQ(callsOf(ids::GetBanClasses), (QList<QVariantList>{{"3DSolid", true, true}}));
    // Counted before any BanData lookup, since BanData creates an entry for an identifier that has
    // none and would change the count.
    ASSERT_EQ(TBanner::Count(), 3);
    const TBanData& bolt = TBanner::BanData("C_BOLT7798");
    EXPECT_FALSE(bolt.Banned());
    EXPECT_EQ(bolt.ClassDisplayName(), "Болт ГОСТ 7798-70");
    EXPECT_EQ(bolt.BanOrts(), (QStringList{"Размеры", "Покрытие"}));
    EXPECT_EQ(bolt.BanState(), bsHalfAllowed);
    // Looked up in lower case on purpose; the server's entry is F_PINS.
    const TBanData& pins = TBanner::BanData("f_pins");
    EXPECT_TRUE(pins.Banned());
    EXPECT_EQ(pins.ClassDisplayName(), "Штифты");
    EXPECT_TRUE(pins.BanOrts().isEmpty());
    const TBanData& pin = TBanner::BanData("C_PIN3128");
    EXPECT_EQ(pin.ClassDisplayName(), "Штифт ГОСТ 3128-70") << "asked of the server";
    EXPECT_EQ(pin.BanState(), bsHalfAllowed);
    // Only one name had to be asked for, so the names of the other two entries came with the list
    // itself.
    EXPECT_EQ(callsOf(ids::IdentClass), (QList<QVariantList>{{"Штифт ГОСТ 3128-70", "C_PIN3128"}}));

    // The tree has to be loaded before the states are asked, because an identifier without a node
    // counts as permitted.
    ASSERT_TRUE(TContent::InitContent(session));
    EXPECT_EQ(TBanner::GetBanState(QString("C_PIN3128")), bsHalfAllowed)
        << "own half allowed in a banned folder";
    EXPECT_EQ(TBanner::GetBanState(QString("F_PINS")), bsBanned);
}

// Records end with a carriage return. The identifier stands before ^C^ and the name after it; each
// ^O^ pair encloses one banned text. A record without such texts is a full ban, as for A. Five
// records yield three entries: the blank one is skipped, the second A is ignored, and the one
// without ^C^ is kept under an empty identifier with its text as the name.
TEST_F(ContentTest, BanListLineForms) {
    server.setResult(
        ids::GetBanClasses,
        QString("A^C^Класс А\rB^C^Класс Б^O^Орт^O^хвост\r\rбез метки^O^\rA^C^Второй раз^O^X^O^\r"));
    TBanner::_LoadBanClasses(session);
    EXPECT_EQ(TBanner::Count(), 3);
    EXPECT_TRUE(TBanner::BanData("A").Banned()) << "the first record of an identifier stays";
    EXPECT_EQ(TBanner::BanData("A").ClassDisplayName(), "Класс А");
    EXPECT_EQ(TBanner::BanData("B").BanOrts(), QStringList{"Орт"}) << "an unclosed last text is ignored";
    EXPECT_EQ(TBanner::BanData("").ClassDisplayName(), "без метки");

    // A failed call does not throw: the previous three entries are dropped and the failure goes to
    // the log.
    server.injectFault(partsfixture::Fault::Fail, ids::GetBanClasses);
    TBanner::_LoadBanClasses(session);
    EXPECT_EQ(TBanner::Count(), 0);
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("ERROR IN LoadBanClasses: "));
}

// Banning changes the local entry and also tells the server, so both are checked; permitting again
// clears the mark and makes a server call of its own.
TEST_F(ContentTest, BanAndPermitAClass) {
    TBanner::BanClass("C_BOLT7798", "Болт", session);
    EXPECT_TRUE(TBanner::BanData("C_BOLT7798").Banned());
    EXPECT_EQ(TBanner::BanData("C_BOLT7798").ClassDisplayName(), "Болт");
    EXPECT_EQ(callsOf(ids::BanClass).size(), 1);
    EXPECT_EQ(callsOf(ids::BanClass)[0][0], "C_BOLT7798");
    EXPECT_EQ(callsOf(ids::IdentClass), (QList<QVariantList>{{"Болт", "C_BOLT7798"}}));
    TBanner::UnBanClass("C_BOLT7798", session);
    EXPECT_FALSE(TBanner::BanData("C_BOLT7798").Banned());
    EXPECT_EQ(callsOf(ids::UnBanClass).size(), 1);
}
