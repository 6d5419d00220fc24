/*
 * Checks how a tree widget is filled with catalogue nodes and how two of its rows are ordered. For
 * the fill tests a fixture builds a small catalogue through static calls, runs FillTreeWithClasses
 * on one tree widget and turns the result into text with shape(), so one string compare covers
 * names, nesting and row order. A second fixture test reads the log file written during the fills.
 * The comparison test needs no catalogue: it puts two plain rows in its own widget and looks only
 * at the sign of the result.
 */
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The tree as text: "name(child,child)" per top row, rows joined by " ".
QString shape(QTreeWidgetItem* item) {
    // Recursive: a leaf gives just its name, and brackets appear only when there are children. F1
    // holding C1 and C2 becomes "F1(C1,C2)", while an empty folder X1 is plain "X1".
    QString text = item->text(0);
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << shape(item->child(i));
        text += '(' + children.join(',') + ')';
    }
    return text;
}

QString shape(QTreeWidget& tree) {
    QStringList rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        rows << shape(tree.topLevelItem(i));
    return rows.join(' ');
}

QTreeWidgetItem* findRow(QTreeWidget& tree, const QString& name) {
    // The recursive flag is needed because classes sit below their folders. The result is nullptr
    // when nothing matches, so a caller that dereferences it must know the row is there.
    const auto found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A small catalogue: parts folders with classes, a banned folder, an empty folder, a class straight
// under the root, design elements, fastener connections, favourites and the users' classification.
class TreesModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        // Starts each test without an old log, so the begin and end lines found later come from
        // that test's own fills.
        QFile::remove(logPath());
        folder("rxFMPack", 2, "NULL");
        folder(nodeid::KTERoot, 4, "rxFMPack");
        folder(nodeid::FXCRoot, 6, "rxFMPack");
        folder("F1", 2, "rxFMPack");
        part("C1", 1, "F1", 1, "m", "m");
        // The "-" as 2D code is what drops C2 from the "2D" case, leaving F1(C1).
        part("C2", 1, "F1", 1, "-", "m3");
        folder("F2", 2, "rxFMPack");
        // Part type 7 is outside onlyType1, so that case loses C3 and with it the folder F2.
        part("C3", 1, "F2", 7, "m", "m");
        folder("FB", 2, "rxFMPack");
        part("CB", 1, "FB", 1, "m", "m");
        TBanner::BanData("FB").SetBanned(true);
        // E1 stays empty: the parts cases leave it out, the classification case keeps it. X1 below
        // is empty too, yet is expected among the fastener connections.
        folder("E1", 2, "rxFMPack");
        part("CT", 1, "rxFMPack", 1, "m", "m");
        folder("K1", 4, nodeid::KTERoot);
        part("KC", 3, "K1", 1, "m", "m");
        folder("X1", 6, nodeid::FXCRoot);
        folder("X2", 6, nodeid::FXCRoot);
        part("XS", 5, "X2", 0, "m", "m");
        folder(nodeid::UserClassification, 2, "NULL");
        part("UC1", 1, nodeid::UserClassification, 1, "m", "m");
        folder(nodeid::FavoriteRoot, 12, "NULL");
        folder("FV", 12, nodeid::FavoriteRoot);
        folder("FI", 11, nodeid::FavoriteRoot);
    }
    void TearDown() override { TSystemLog::Done(); }
    static QString logPath() { return TSystemLog::GetPath(ddAppData) + NuvrelLogFileName; }
    static void folder(const QString& id, int type, const QString& parent) {
        TContent::AddNode(id, id, 0, type, parent);
    }
    static void part(const QString& id, int type, const QString& parent, int partType, const QString& code2D,
                     const QString& code3D) {
        // The cast is unchecked, so type must be one for which AddNode creates a
        // TAbstractPartNode. The calls here pass 1, 3 and 5.
        auto* node = static_cast<TAbstractPartNode*>(TContent::AddNode(id, id, 0, type, parent));
        node->SetPartType(TPartType(partType));
        node->SetMethodCode2D(code2D);
        node->SetMethodCode3D(code3D);
    }
    // Members are destroyed in reverse order, so the tree and its rows go before the content their
    // nodes belong to.
    ContentScope content;
    TVXSystemState session;
    QTreeWidget tree;
};

TEST_F(TreesModuleTest, FillsTheTabsOfTheSelectionWindow) {
    TPartTypesSet all;
    all.set();
    TPartTypesSet onlyType1;
    onlyType1.set(1);
    struct Case {
        const char* label;
        // The mask picks which tab's nodes are wanted. With showAll the other filters give way:
        // the classification case asks for "2D", type 1 and no banned nodes, yet expects C2, C3
        // and FB(CB).
        quint16 mask;
        bool showAll;
        const char* docKind;
        bool showBanned;
        TPartTypesSet partTypes;
        const char* expected;
    };
    const Case cases[] = {
        // The class under the root comes first; the empty folder and the users' classification go.
        {"parts", treemask::Parts, false, "3DSolid", false, all, "CT F1(C1,C2) F2(C3)"},
        {"parts in 2D", treemask::Parts, false, "2D", false, all, "CT F1(C1) F2(C3)"},
        {"a folder emptied by part types", treemask::Parts, false, "3DSolid", false, onlyType1,
         "CT F1(C1,C2)"},
        {"banned shown", treemask::Parts, false, "3DSolid", true, all, "CT F1(C1,C2) F2(C3) FB(CB)"},
        {"design elements", treemask::KTE, false, "3DSolid", false, all, "K1(KC)"},
        {"fastener connections keep an empty folder", treemask::FXC, false, "3DSolid", false, all,
         "X1 X2(XS)"},
        {"favourites", treemask::Favorites, false, "3DSolid", false, all, "FAVORITE_ROOT(FV,FI)"},
        {"classification", treemask::Classification, true, "2D", false, onlyType1,
         "CT E1 F1(C1,C2) F2(C3) FB(CB) K1(KC)"},
    };
    for (const Case& c : cases) {
        // Document kind and banned flag are set anew for every case, because session and tree are
        // shared by the whole loop.
        session.SetDocContext(c.docKind, "");
        session.SetbShowBanned(c.showBanned);
        DMnvTrees().FillTreeWithClasses(&tree, c.mask, c.partTypes, c.showAll, true, "rxFMPack", session);
        EXPECT_EQ(shape(tree), c.expected) << c.label;
        QTreeWidgetItem* any = tree.topLevelItem(0);
        // ASSERT leaves the test here if the tree is empty, since the lines below dereference the
        // row.
        ASSERT_TRUE(any) << c.label;
        EXPECT_EQ(any->data(0, Qt::CheckStateRole).isValid(), c.showAll) << c.label;
        EXPECT_EQ(any->text(1), "False");
        EXPECT_EQ(TDMnvTrees::NodeOf(any)->OID(), any->text(0));
    }
    // Reads the tree left by the last case, which must therefore contain both CB and C1. An unset
    // role would convert to 0, so the expected -1 shows that a value was really stored.
    EXPECT_EQ(findRow(tree, "CB")->data(0, treerole::StateIndex).toInt(), 2) << "banned state picture";
    EXPECT_EQ(findRow(tree, "C1")->data(0, treerole::StateIndex).toInt(), -1);
}

TEST_F(TreesModuleTest, ObsoleteClassesAndTheFillLogLines) {
    folder(nodeid::ObsoleteParts, 2, "rxFMPack");
    part("OLD", 1, nodeid::ObsoleteParts, 1, "m", "m");
    TPartTypesSet all;
    all.set();
    DMnvTrees().FillTreeWithClasses(&tree, treemask::Parts, all, false, true, "rxFMPack", session);
    EXPECT_TRUE(shape(tree).contains("ObsoletePartsPack(OLD)"));
    // Same call with only the fifth argument turned to false; the obsolete class must then
    // disappear from the refilled tree.
    DMnvTrees().FillTreeWithClasses(&tree, treemask::Parts, all, false, false, "rxFMPack", session);
    EXPECT_FALSE(shape(tree).contains("OLD"));
    const QString log = logLines(logPath()).join('\n');
    const qsizetype begin = log.indexOf("FillTreeWithClasses begin");
    // indexOf gives -1 when the text is absent. Without this check a missing begin line would let
    // any end line pass the next one.
    EXPECT_GE(begin, 0);
    EXPECT_GT(log.indexOf("FillTreeWithClasses end"), begin);
}

TEST(TreesCompareTest, SortedColumnThenVisibleColumns) {
    QTreeWidget tree;
    tree.setColumnCount(5);
    // Leaves columns 0, 1, 3 and 4 visible, so 4 is the last visible one.
    tree.setColumnHidden(2, true);
    // Constructing the item with the tree as parent appends it and hands over ownership;
    // tree.clear() deletes it in the next round.
    auto row = [&](QStringList texts) { return new QTreeWidgetItem(&tree, texts); };
    struct Case {
        const char* label;
        bool sorted;
        Qt::SortOrder order;
        QStringList a, b;
        int expected; // sign
    };
    // Values are chosen so that a wrong rule changes the sign. In the hidden column case, column 3
    // decides with 2 < 10, giving -1; comparing as text, or looking at "z" against "a" in column
    // 2, would give 1.
    const Case cases[] = {
        {"sorted column first, numbers as numbers",
         true,
         Qt::AscendingOrder,
         {"9", "x", "", "", ""},
         {"10", "a", "", "", ""},
         -1},
        {"descending turns it round",
         true,
         Qt::DescendingOrder,
         {"9", "x", "", "", ""},
         {"10", "a", "", "", ""},
         1},
        {"equal sorted column: second visible column",
         true,
         Qt::AscendingOrder,
         {"1", "b", "", "", ""},
         {"1", "a", "", "", ""},
         1},
        {"hidden column is skipped",
         true,
         Qt::AscendingOrder,
         {"1", "a", "z", "2", ""},
         {"1", "a", "a", "10", ""},
         -1},
        {"last visible column is not looked at",
         true,
         Qt::AscendingOrder,
         {"1", "a", "", "1", "z"},
         {"1", "a", "", "1", "a"},
         0},
        {"without sorting only the visible columns",
         false,
         Qt::AscendingOrder,
         {"z", "1,5", "", "", ""},
         {"a", "1.25", "", "", ""},
         1},
    };
    for (const Case& c : cases) {
        // Sorting is switched off first so that rows are added unsorted and the unsorted case does
        // not inherit the setting of the case before.
        tree.setSortingEnabled(false);
        tree.clear();
        QTreeWidgetItem* a = row(c.a);
        QTreeWidgetItem* b = row(c.b);
        if (c.sorted) {
            // The indicator is set first because enabling sorting sorts at once by the current
            // column and order. Sorting only moves the rows, so a and b stay valid.
            tree.header()->setSortIndicator(0, c.order);
            tree.setSortingEnabled(true);
        }
        const int result = TDMnvTrees::CompareTreeNodesByColumns(&tree, a, b);
        // Reduces the result to -1, 0 or 1, as its size does not matter: -7 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.label;
    }
}

} // namespace
