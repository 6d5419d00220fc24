/*
 * Checks how a filtered table over an instantiated class node parses packed text into rows, offers
 * filter values column by column and hides the rows that fail a filter. Most tests get a node from
 * instantiatedNode(), take its table with FT(), feed it text built by item() and compare what the
 * getters return. Repeated FT() calls on one node reach the same rows, so state carries over from
 * step to step within a test. The offered values grow as rows are added and are worked out anew
 * when a filter is set or a recalculation is asked for.
 */
#include "nuvrelclient/core/FilteredTable.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"

namespace {

// Char 1 closes an item in a list of rows; char 2 closes a word inside an item.
const QChar c1(1);
const QChar c2(2);

// Packs one row as location, char 2, part code, char 2. Without a part code the second word is
// empty but its separator is still written.
QString item(const QString& location, const QString& partCode = {}) {
    return location + c2 + partCode + c2;
}

// Columns: d at 1, a presentation column at 2 (left out), s at 3.
std::unique_ptr<TPartNode> instantiatedNode() {
    // In each table the leading number matches the count of column descriptions that follow, and
    // one cell per column comes after them. The numbers given to column() are the indexes that
    // order the values in a location.
    auto node = nodeWithOrts(
        {{QStringLiteral("Размеры"),
          {"2", "1", column("d", "Диаметр", 1), column("s", "Исполнение", 3, "string"), "10", "A"}},
         {QStringLiteral("Вид"), {"1", "1", column("v", "Вид", 2, "string", 1), "Полный"}}});
    // The bare node in NeedsAnInstantiatedNode goes without this call, and the table's constructor
    // refuses it.
    holderOf(*node, nullptr);
    return node;
}

// Goes through the rows by index and skips the hidden ones, so the result keeps the order in which
// the rows were added.
QStringList visibleLocations(const TFilteredTable& ft) {
    QStringList out;
    for (int r = 0; r < ft.RowCount(); ++r)
        if (ft.GetRowIsVisible(r))
            out << ft.GetFTRow(r)->Location();
    return out;
}

TEST(FilteredTableTest, NeedsAnInstantiatedNode) {
    const struct {
        bool node;
        const char* message;
    } cases[] = {{false, "Base Class Is Nil"}, {true, "Base Class Is Not Instantized"}};
    for (const auto& c : cases) {
        auto bare = nodeWithOrts({});
        try {
            // Both refusals come from the constructor: a null node gives the first message, a node
            // without an instance the second.
            TFilteredTable ft(c.node ? bare.get() : nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(FilteredTableTest, NoRowsOffersOnlyTheStar) {
    auto node = instantiatedNode();
    TFilteredTable* ft = node->FT();
    EXPECT_EQ(ft->ColCount(), 2); // the presentation column is left out
    // AddRows returns the index of the last row it added, so text without items gives -1 and three
    // rows give 2.
    EXPECT_EQ(ft->AddRows(QString()), -1);
    for (int c = 0; c < ft->ColCount(); ++c)
        EXPECT_EQ(ft->GetPossibleFilters(c), QStringList({"*"}));
}

TEST(FilteredTableTest, RowsFromEachLocationForm) {
    auto node = instantiatedNode();
    TFilteredTable* ft = node->FT();
    // PART lists values by ascending index with the presentation column included, hence "Полный"
    // between 10 and A. SHORTLOC leaves that column out, so 16 and C stand next to each other.
    // NEWLOC names its attributes, so s may come before d and an empty line does no harm. The tail
    // has no closing char 1 and yields no row.
    const QString rows = item("PART:C_TEST[10;Полный;A]", "P-1") + c1 +
                         item("NEWLOC:C_TEST[\ns==B\n\nd==12\n]") + c1 +
                         item("SHORTLOC:C_TEST[16;C]", "P-3") + c1 + "text after the last item";
    int progress = 0;
    ft->OnMultiAddProgress = [&](int n) { progress = n; };
    EXPECT_EQ(ft->AddRows(rows), 2);
    EXPECT_EQ(progress, 3);
    ASSERT_EQ(ft->RowCount(), 3);
    const QStringList expected[] = {{"10", "A", "P-1"}, {"12", "B", ""}, {"16", "C", "P-3"}};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(QStringList({ft->GetFTRow(r)->GetValue(0), ft->GetFTRow(r)->GetValue(1),
                               ft->GetFTRow(r)->PartCode()}),
                  expected[r]);
    // Adding a row does not work out its designation; this marker stands in its place.
    EXPECT_EQ(ft->GetFTRow(0)->Designation(), "UNFILLEDDESIGNATION");
    try {
        // An unknown location form raises before a row is appended, which the unchanged count
        // below confirms.
        ft->AddRow(item("FAVLOC:C_TEST[]"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported Location Type");
    }
    EXPECT_EQ(ft->RowCount(), 3);
}

TEST(FilteredTableTest, ShortLocationFillsByAscendingIndex) {
    // The attributes stand in the order 5, 2, 999: values go to 2 first, then 5; 999 stays empty.
    auto node = nodeWithOrts(
        {{QStringLiteral("Т"),
          {"3", "1", column("e", "Е", 5), column("b", "Б", 2), column("z", "Я", 999), "e", "b", "z"}}});
    holderOf(*node, nullptr);
    TFilteredTable* ft = node->FT();
    ft->AddRow(item("SHORTLOC:C_TEST[first;second;third]"));
    // Table columns keep the order of declaration, not of index: column 0 is e with index 5, so it
    // receives the second value, and column 1 is b with index 2, which receives the first.
    EXPECT_EQ(ft->GetFTRow(0)->GetValue(0), "second");
    EXPECT_EQ(ft->GetFTRow(0)->GetValue(1), "first");
    EXPECT_EQ(ft->GetFTRow(0)->GetValue(2), "");
}

TEST(FilteredTableTest, FiltersAndPossibleValues) {
    auto node = instantiatedNode();
    TFilteredTable* ft = node->FT();
    ft->AddRows(item("PART:C_TEST[10;Полный;A]") + c1 + item("PART:C_TEST[12;Полный;A]") + c1 +
                item("PART:C_TEST[12;Полный;B]") + c1 + item("PART:C_TEST[16;Полный;a]") + c1);
    // Of values equal but for case the form added first stays.
    EXPECT_EQ(ft->GetPossibleFilters(1), QStringList({"*", "A", "B"}));
    // A filter value must be among those the column offers; otherwise SetFilter returns false and
    // sets nothing.
    EXPECT_FALSE(ft->SetFilter(1, "C"));
    ASSERT_TRUE(ft->SetFilter(1, "A"));
    // The row with "a" is hidden: rows compare exactly.
    EXPECT_EQ(visibleLocations(*ft), QStringList({"PART:C_TEST[10;Полный;A]", "PART:C_TEST[12;Полный;A]"}));
    // The value 16 occurs only in the hidden row with "a", so column d no longer offers it.
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "10", "12"}));
    ASSERT_TRUE(ft->SetFilter(0, "12"));
    // The filtered column still offers what the other filters leave.
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "10", "12"}));
    // The rows with d equal to 12 hold A and B. B stays on offer although the filter on this very
    // column hides its row.
    EXPECT_EQ(ft->GetPossibleFilters(1), QStringList({"*", "A", "B"}));
    ft->ClearFilters();
    ft->RecalcAllRowsVisibilityAndPossibleFilters();
    EXPECT_EQ(visibleLocations(*ft).size(), 4);
}

TEST(FilteredTableTest, ItemWordsAndValuesRepeatedAcrossAdds) {
    auto node = instantiatedNode();
    TFilteredTable* ft = node->FT();
    // An item without char 2 is all location; of more words the second is the part code.
    ft->AddRows(QString("PART:C_TEST[10;Полный;A]") + c1 + item("PART:C_TEST[12;Полный;a]", "P-2") +
                "лишнее" + c2 + c1);
    ASSERT_EQ(ft->RowCount(), 2);
    EXPECT_EQ(ft->GetFTRow(0)->Location(), "PART:C_TEST[10;Полный;A]");
    EXPECT_EQ(ft->GetFTRow(0)->PartCode(), "");
    EXPECT_EQ(ft->GetFTRow(1)->PartCode(), "P-2");
    // The lookup ignores case throughout: the stored row ends in a small "a" and has capitals in
    // its prefix.
    EXPECT_TRUE(ft->LocIsAlreadyExists("part:c_test[12;полный;A]"));
    // Rows added one by one meet the values the list already offers, in either case.
    struct Case {
        const char* location;
        QStringList first, second;
    } cases[] = {
        {"PART:C_TEST[14;Полный;a]", {"*", "10", "12", "14"}, {"*", "A"}},
        {"PART:C_TEST[16;Полный;B]", {"*", "10", "12", "14", "16"}, {"*", "A", "B"}},
        {"PART:C_TEST[10;Полный;b]", {"*", "10", "12", "14", "16"}, {"*", "A", "B"}},
    };
    // The row 14;a adds 14 to the first list and nothing to the second, where A already stands for
    // it. The row 16;B adds to both lists, and 10;b adds to neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_GT(ft->AddRow(item(c.location)), 0);
        EXPECT_EQ(ft->GetPossibleFilters(0), c.first);
        EXPECT_EQ(ft->GetPossibleFilters(1), c.second);
    }
    // A filter recalculates the lists from the rows it leaves, the values met before forgotten.
    ASSERT_TRUE(ft->SetFilter(1, "b"));
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "16"}));
    ft->ClearFilters();
    ft->RecalcAllRowsVisibilityAndPossibleFilters();
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "10", "12", "14", "16"}));
}

TEST(FilteredTableTest, DeletedLocationComesBackAfterRecalculation) {
    auto node = instantiatedNode();
    TFilteredTable* ft = node->FT();
    ft->AddRows(item("PART:C_TEST[10;Полный;A]") + c1 + item("PART:C_TEST[12;Полный;B]") + c1);
    // Marking the row is one step and DelRowsWithFlag the next; after both, the value 12 is gone
    // from the offered list.
    ft->GetFTRow(1)->SetDeleted(true);
    ft->DelRowsWithFlag(1);
    EXPECT_EQ(ft->NonDeletedRowCount(), 1);
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "10"}));
    EXPECT_TRUE(ft->LocIsAlreadyExists("part:c_test[12;Полный;B]"));
    // The location of a deleted row still counts as taken, so adding it again gives 0 instead of a
    // new row's index. Both rows show once the recalculation has run.
    EXPECT_EQ(ft->AddRow(item("PART:C_TEST[12;Полный;B]")), 0);
    EXPECT_EQ(ft->RowCount(), 2);
    ft->RecalcAllRowsVisibilityAndPossibleFilters();
    EXPECT_EQ(visibleLocations(*ft).size(), 2);
    EXPECT_EQ(ft->GetPossibleFilters(0), QStringList({"*", "10", "12"}));
}

TEST(FilteredTableTest, PartCodePrefersTheFilteredTablesRow) {
    auto node = instantiatedNode();
    TVXSystemState session; // no server
    // The row is stored under the holder's current short location, which is how GetPartCode can
    // match it to the node. With no server in the session, the code can come from nowhere else.
    node->FT()->AddRow(item(node->InstanceHolder()->ShortLocation(), "КОД-7"));
    EXPECT_EQ(node->GetPartCode(session), "КОД-7");
    // Without a server the code cannot be stored: the error text comes back, the row keeps its code.
    EXPECT_FALSE(node->SetPartCode("КОД-8", session).isEmpty());
    EXPECT_EQ(node->FT()->GetFTRow(0)->PartCode(), "КОД-7");
}

} // namespace
