/*
 * Checks how the text of an ort becomes a table, how orts of one name are multiplied into the rows
 * of a parameter table, and how filters, row keys and attributes work on the result. Most tests
 * hand nodeWithOrts a list of fields per ort: column count, row count, column headers, then the
 * cells column by column. Tables and holders are built on a raw pointer to that node, so each test
 * keeps the node in a local variable while they are in use. After a filter change, CalcVisibility
 * or GenerateTable runs before visibility or possible values are read.
 */
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/TextUtils.h"
#include "platform/system/AnsiCodec.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"

namespace {

// The ort name that the tables below are built for; orts under another name do not add columns to
// them.
const QString sizes = QStringLiteral("Размеры");

TEST(OrtTest, ParsesColumnsThenCellsColumnAfterColumn) {
    // Two columns and three rows promise 2 x 3 = 6 cells after the headers: the first three fill
    // column 0, the next three column 1. What follows the last separator is not counted as a cell.
    const TOrt ort(sizes,
                   ortText({"2", "3", column("d", "Диаметр", 1), column("s", "Исполнение", 2, "string", 1),
                            "10", "12", "16", "A", "B", "C"}) +
                       "text after the last CR");
    ASSERT_EQ(ort.ColCount(), 2);
    ASSERT_EQ(ort.RowCount(), 3);
    EXPECT_EQ(ort.ColValues(0), QStringList({"10", "12", "16"}));
    EXPECT_EQ(ort.ColValues(1), QStringList({"A", "B", "C"}));
    // A header written without a type, like that of "d", is read as a real column. The column
    // index comes back as text, hence "2" and not 2.
    EXPECT_EQ(ort.GetColType(0), ctReal);
    EXPECT_EQ(ort.GetColType(1), ctString);
    EXPECT_EQ(ort.GetTypeCode(1), 1);
    EXPECT_EQ(ort.GetColIndex(1), "2");
    // A free-value column's three extra fields are no cells.
    const TOrt free(sizes,
                    ortText({"1", "2", column("l", "Длина [1;9]", 1, "real", 2), "1", "9", "1", "4", "5"}));
    // Type code 2 marks the free-value column. Its fields "1", "9", "1" are skipped before the two
    // promised cells "4" and "5" are read.
    EXPECT_EQ(free.ColValues(0), QStringList({"4", "5"}));
}

// Table texts the client refuses; none is read past its end, and a refused text changes nothing.
TEST(OrtTest, RefusesTextsThatAreNoTable) {
    // A number that does not parse gives EConvertError, a shape that does not add up gives
    // ETableText. For instance, two columns of three rows need six cells, but only four are given.
    // Each of the huge counts fits in 32 bits while their product does not, so the size check must
    // not be done in 32-bit arithmetic.
    const struct {
        const char* what;
        QStringList fields;
        bool conversion; // the conversion error rather than a refusal of the shape
    } cases[] = {
        {"column count no number", {"zwei", "1", column("d", "Д", 1), "1"}, true},
        {"row count no number", {"1", "1.5", column("d", "Д", 1), "1"}, true},
        {"type code no number", {"1", "1", "d{|}Д{|}1{|}real{|}x", "1"}, true},
        {"negative rows", {"1", "-1", column("d", "Д", 1)}, false},
        {"more cells promised than held",
         {"2", "3", column("d", "Д", 1), column("e", "Е", 2), "1", "2", "3", "4"},
         false},
        {"more headers promised than held", {"4", "0", column("d", "Д", 1)}, false},
        {"huge counts", {"2000000000", "2000000000", column("d", "Д", 1)}, false},
        {"short header", {"1", "1", "d{|}Д", "1"}, false},
        {"free column without its extra fields", {"1", "1", column("l", "Длина", 1, "real", 2), "1"}, false},
        {"no counts", {"1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.conversion)
            EXPECT_THROW(TOrt(sizes, ortText(c.fields)), EConvertError);
        else
            EXPECT_THROW(TOrt(sizes, ortText(c.fields)), ETableText);
        // A valid one-cell table takes the same bad text through ReSetTableString. It must still
        // hold "7" afterwards, so the new text has to be parsed completely before the old content
        // is replaced. Either error type may arrive here.
        TOrt kept(sizes, ortText({"1", "1", column("d", "Д", 1), "7"}));
        EXPECT_ANY_THROW(kept.ReSetTableString(ortText(c.fields)));
        EXPECT_EQ(kept.ColValues(0), QStringList({"7"}));
    }
}

// An ort with columns but no rows is valid. Callers must be ready for null from SelectedRow and
// FirstVisibleRow, while the column still yields its attribute, with an empty value.
TEST(ParamTableTest, ZeroRowOrtGivesNoRowsNoSelectionAndEmptyAttributes) {
    auto node = nodeWithOrts({{sizes, {"1", "0", column("d", "Диаметр", 1)}}});
    TInstanceHolder* holder = holderOf(*node, nullptr);
    const TParamTable* pt = holder->GetPT(sizes);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(pt->RowCount(), 0);
    EXPECT_EQ(pt->SelectedRow(), nullptr);
    EXPECT_EQ(pt->FirstVisibleRow(), nullptr);
    ASSERT_EQ(holder->AttrCount(), 1);
    EXPECT_EQ(holder->GetAttribute(0)->Value(), "");
}

TEST(ParamTableTest, OrtsOfOneNameCombineLikeAnOdometer) {
    auto node = nodeWithOrts({{sizes, {"1", "2", column("d", "Диаметр", 1), "10", "12"}},
                              {QStringLiteral("Другое"), {"1", "1", column("x", "Икс", 3), "x"}},
                              {sizes, {"1", "3", column("s", "Толщина", 2), "1", "2", "3"}}});
    // The first ort turns slowest and the last one fastest, giving 2 x 3 = 6 rows. Row 3 is
    // therefore "12|1": second value of the first ort, first value of the second.
    TParamTable pt(node.get(), nullptr, sizes);
    EXPECT_EQ(pt.ColCount(), 2);
    EXPECT_EQ(rowTexts(pt), QStringList({"10|1", "10|2", "10|3", "12|1", "12|2", "12|3"}));
    EXPECT_EQ(pt.SelectedRow(), pt.GetRow(0));
    // The ort index counts the node's whole ort list, including orts of other names. The second
    // column thus reports 2, because "Другое" sits at position 1.
    EXPECT_EQ(pt.GetColOrtIndex(0), 0);
    EXPECT_EQ(pt.GetColOrtIndex(1), 2);
}

TEST(ParamTableTest, RowCountAboveTheLimitIsRefused) {
    // The row counts below are chosen around this limit. If the constant changes, compilation
    // stops here until they are adapted.
    static_assert(MaxParamTableRows == 1000000);
    // Builds a one-column ort whose cells are the numbers from 0 to rows - 1.
    const auto ortOf = [](const QString& code, int rows) {
        QStringList fields{"1", QString::number(rows), column(code, code, 1)};
        for (int i = 0; i < rows; ++i)
            fields << QString::number(i);
        return fields;
    };
    // 1001 x 1000 rows: one thousand above the limit.
    auto node = nodeWithOrts({{sizes, ortOf("d", 1001)}, {sizes, ortOf("e", 1000)}});
    EXPECT_THROW(TParamTable(node.get(), nullptr, sizes), ETableText);
    // The holder refuses the same node, so an oversized table already shows up when the holder is
    // constructed.
    EXPECT_THROW(TInstanceHolder(node.get(), nullptr, QString()), ETableText);
    // Factors whose product overflows 32 bits are refused as well.
    auto overflow = nodeWithOrts({{sizes, ortOf("d", 70000)}, {sizes, ortOf("e", 70000)}});
    // Each ort alone stays below the limit; only the product of 4,900,000,000 rows exceeds it.
    EXPECT_THROW(TParamTable(overflow.get(), nullptr, sizes), ETableText);
}

// Filters compare trimmed values exactly; only a possible value is taken.
TEST(ParamTableTest, FiltersCompareTrimmedValuesAndTakeOnlyPossibleOnes) {
    // The other ort's column of the same name makes "10" a possible value of the table's column.
    auto node = nodeWithOrts({{sizes, {"1", "3", column("d", "Диаметр", 1), " 10 ", "10.0", "12"}},
                              {QStringLiteral("Справка"), {"1", "1", column("d", "Диаметр", 2), "10"}}});
    TParamTable pt(node.get(), nullptr, sizes);
    // The cases share one table and depend on their order: the refused "11" shows the rows that
    // "10.0" left visible. The cell " 10 " matches "10" after trimming, but "10.0" does not, since
    // text is compared and not the number.
    const struct {
        QString filter;
        bool taken;
        QList<bool> visible;
    } cases[] = {
        {"10", true, {true, false, false}},
        {"10.0", true, {false, true, false}},
        {"11", false, {false, true, false}}, // refused: the filter stays 10.0
        {"*", true, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        EXPECT_EQ(pt.SetFilter(0, c.filter), c.taken);
        pt.CalcVisibility();
        EXPECT_EQ(QList<bool>({pt.GetRowVisibility(0), pt.GetRowVisibility(1), pt.GetRowVisibility(2)}),
                  c.visible);
    }
}

TEST(ParamTableTest, PossibleValuesFollowTheOtherFiltersAndSortNumberAware) {
    auto node = nodeWithOrts({{sizes, {"1", "5", column("d", "Диаметр", 1), "10", "2", "1,5", "abc", "2"}},
                              {sizes, {"1", "2", column("v", "Вид", 2, "string"), "A", "B"}}});
    TParamTable pt(node.get(), nullptr, sizes);
    pt.GenerateTable();
    // "*" for no filter comes first, then numbers by value with the comma read as a decimal sign,
    // then other text. The value 2 occurs in two rows but is offered once.
    EXPECT_EQ(pt.GetPossibleFilters(0), QStringList({"*", "1,5", "2", "10", "abc"}));
    ASSERT_TRUE(pt.SetFilter(0, "2"));
    pt.GenerateTable();
    // The filtered column still offers what the other filters leave, not only its own value.
    EXPECT_EQ(pt.GetPossibleFilters(0), QStringList({"*", "1,5", "2", "10", "abc"}));
    EXPECT_EQ(pt.GetPossibleFilters(1), QStringList({"*", "A", "B"}));
    ASSERT_TRUE(pt.SetFilter(1, "b")); // letter case ignored when choosing
    pt.GenerateTable();
    EXPECT_EQ(pt.GetPossibleFilters(0), QStringList({"*", "1,5", "2", "10", "abc"}));
    ASSERT_TRUE(pt.SetFilter(1, "B"));
    pt.GenerateTable();
    // The table has 5 x 2 = 10 rows. The value 2 stands twice in the first ort, so four rows carry
    // it, and the filter on B halves them.
    int visible = 0;
    for (int r = 0; r < pt.RowCount(); ++r)
        visible += pt.GetRowVisibility(r);
    EXPECT_EQ(visible, 2); // the two rows with 2 and B
}

// Bit 1 of a column's type code decides. Code 3 combines it with bit 2, the free-value mark, and
// still counts as presentation; one column without bit 1 is enough to make the whole table none.
TEST(ParamTableTest, IsPresentationOnlyWhenEveryColumnIs) {
    const struct {
        QList<int> kinds;
        bool presentation;
    } cases[] = {{{1, 0}, false}, {{1, 1}, true}, {{0}, false}, {{3}, true}};
    for (const auto& c : cases) {
        QStringList fields{QString::number(c.kinds.size()), "1"};
        for (int i = 0; i < c.kinds.size(); ++i)
            fields << column(QString("c%1").arg(i), QString("К%1").arg(i), i + 1, "string", c.kinds[i]);
        // Headers start at field 2, so 3 + i is the place right after header i, where a free-value
        // column keeps its three extra fields. This holds as long as no earlier column has
        // inserted any; the one such case has a single column.
        for (int i = 0; i < c.kinds.size(); ++i) {
            if (c.kinds[i] & 2)
                fields.insert(3 + i, "1"), fields.insert(3 + i, "1"), fields.insert(3 + i, "1");
            fields << "v";
        }
        auto node = nodeWithOrts({{sizes, fields}});
        EXPECT_EQ(TParamTable(node.get(), nullptr, sizes).IsPresentation(), c.presentation);
    }
    // With no columns at all, no column contradicts the condition, so the answer is true.
    auto empty = nodeWithOrts({});
    EXPECT_TRUE(TParamTable(empty.get(), nullptr, sizes).IsPresentation());
}

// Builds the expected key text independently of the tested class: ANSI bytes in base64, cut into
// lines of 76 characters with CR LF between them and none at the end.
QString mime(const QString& text) {
    const QByteArray b64 = platform::toAnsi(text).toBase64();
    QString out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += (i ? "\r\n" : "") + QString::fromLatin1(b64.mid(i, 76));
    return out;
}

TEST(ParamTableTest, RowKeyIsNumberedValuesInAnsiAsMimeBase64) {
    TPTRow two(2);
    two.SetValue(0, "A");
    two.SetValue(1, "Б");
    EXPECT_EQ(two.Hash(), "-v4.2-" + mime("0-A 1-Б  8"));
    EXPECT_FALSE(two.Hash().contains('\n'));
    TPTRow many(12);
    // Twelve values of this length make at least 160 ANSI bytes, which is over 200 base64
    // characters, so the key has to wrap.
    for (int i = 0; i < 12; ++i)
        many.SetValue(i, QStringLiteral("значение %1").arg(i));
    const QString key = many.Hash();
    EXPECT_TRUE(key.contains("\r\n"));
    EXPECT_FALSE(key.endsWith("\r\n"));
    // The prefix "-v4.2-" is six characters long and is not part of the base64 text, so it is cut
    // off before measuring and decoding. The first 13 decoded bytes are the first numbered value
    // with its trailing blank.
    for (const QString& line : key.mid(6).split("\r\n"))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(QByteArray::fromBase64(key.mid(6).remove("\r\n").toLatin1()).left(13),
              platform::toAnsi(QStringLiteral("0-значение 0 ")));
}

TEST(AttributeTest, OnlyAnAttributeOfATableIsWritten) {
    // An attribute made from a name alone belongs to no table, so writing it throws with exactly
    // this message.
    TAttribute derived(QStringLiteral("Масса"));
    try {
        derived.SetValue("1");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can't edit this attribute(not in ort)");
    }
    auto node = nodeWithOrts({{sizes, {"1", "1", column("d", "Диаметр", 1), "10"}}});
    TInstanceHolder* holder = holderOf(*node, nullptr);
    // The only row holds "10", yet "12" is accepted: the written value need not be one of the
    // ort's cells.
    holder->GetAttribute(0)->SetValue("12");
    EXPECT_EQ(holder->GetAttribute(0)->Value(), "12");
}

// A name without brackets is shown unchanged; otherwise the content of the last outer bracket pair
// is shown. Brackets are matched in pairs, so "Длина [мм [x]]" gives "мм [x]" and not "x".
TEST(AttributeTest, DisplayNameCases) {
    const struct {
        const char* internal;
        const char* shown;
    } cases[] = {
        {"Диаметр", "Диаметр"},
        {"[Размеры][Диаметр]", "Диаметр"},
        {"Длина [10;20]", "10;20"},
        {"Длина [мм [x]]", "мм [x]"},
        {"", ""},
        {"[]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeDisplayName(QString::fromUtf8(c.internal)), QString::fromUtf8(c.shown))
            << c.internal;
}

TEST(DerivedDataTest, OkpAttributeAndIndexedProperties) {
    TDerivedData d;
    // Setting index 1 on empty data also creates the attribute at index 0, hence a count of two.
    // Attributes made this way have the index "-1".
    d.SetIndexAttrProps(1, "Код ОКП", "128000", "okpcode");
    EXPECT_EQ(d.AttrCount(), 2);
    ASSERT_NE(d.GetOKPAttr(), nullptr);
    EXPECT_EQ(d.GetOKPAttr()->Value(), "128000");
    EXPECT_EQ(d.GetAttribute(1)->Index(), "-1");
}

} // namespace
