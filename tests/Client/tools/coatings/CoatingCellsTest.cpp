// The edits behind the coating assignment dialog's cells over a small coating catalogue: the columns a
// pattern gives, number, text and list cells, the check box, and what an edit on a row that only
// inherits does to the group's assignment (nothing).
#include "Client/tools/coatings/CoatingCells.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/tools/coatings/CoatingRows.h"
#include "tests/Client/tools/coatings/CoatingFixture.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace {

class CoatingCellsTest : public ::testing::Test {
protected:
    testsupport::Catalogue cat;
    osys::ObjectSpace& space = cat.space();
    CoatingContent c = CoatingContent::Build(space);

    TTmpCoatingEx* Row(TAbsTreeElement* left, TPropDefEnumItem* on) {
        return CoatingContent::Row(space, left, c.zinc, on);
    }
    static TPropValue* ValueOf(TCoatingEx* a, TPropDef* d) {
        for (TPropValue* v : a->GetPropValue())
            if (v->GetPropDef() == d)
                return v;
        return nullptr;
    }
    int Count(const char* cls) {
        return int(space.extent(cat.model().findClass(QString::fromUtf8(cls))).count());
    }
    int Assignments() { return Count(TCoatingEx::ClassName); }
};

// One column per distinct property, in field order, the first field of a property giving it; the unit's
// designation joins the caption. A kind without a pattern gives none.
TEST_F(CoatingCellsTest, ColumnsOnePerPropertyWithUnitCaptions) {
    const std::vector<TFieldDef*> columns = CoatingDesignationColumns(c.zinc);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], c.thicknessField);
    EXPECT_EQ(columns[1], c.hardnessField);
    EXPECT_EQ(columns[2], c.colourField);
    EXPECT_EQ(columns[3], c.noteField);
    EXPECT_EQ(CoatingColumnCaption(columns[0]), QStringLiteral("Толщина (мкм)"));
    EXPECT_EQ(CoatingColumnCaption(columns[1]), QStringLiteral("Твердость"));
    EXPECT_TRUE(CoatingDesignationColumns(c.bare).empty());
    EXPECT_TRUE(CoatingDesignationColumns(nullptr).empty());
}

// Numbers on the material's own row: single values and ranges stored as records, in basic units
// through the field's unit; a refused text changes nothing and makes no assignment.
TEST_F(CoatingCellsTest, NumberCellsStoreRecordsOrRefuse) {
    TTmpCoatingEx* own = Row(c.steel20, c.ue2);
    ASSERT_EQ(own->GetNearest(), c.ownZinc);
    ASSERT_TRUE(StoreCoatingNumber(own, c.hardnessField, QStringLiteral("10 - 20")));
    TPropValue* v = ValueOf(c.ownZinc, c.hardness);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetFormatType(), 2);
    EXPECT_DOUBLE_EQ(v->GetBu_Origin(), 10);
    EXPECT_DOUBLE_EQ(v->GetBu_Min(), 10);
    EXPECT_DOUBLE_EQ(v->GetBu_Max(), 20);

    ASSERT_TRUE(StoreCoatingNumber(own, c.thicknessField, QStringLiteral("12")));
    v = ValueOf(c.ownZinc, c.thickness);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetFormatType(), 1);
    EXPECT_DOUBLE_EQ(v->GetBu_Origin(), 12e-6);

    const int before = Assignments();
    TTmpCoatingEx* none = Row(c.copper, c.ue1);
    for (const char* text : {"20 - 10", "1e999", "abc"}) {
        EXPECT_FALSE(StoreCoatingNumber(none, c.hardnessField, QString::fromUtf8(text))) << text;
        EXPECT_FALSE(StoreCoatingNumber(own, c.hardnessField, QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(Assignments(), before);
    EXPECT_EQ(none->GetNearest(), nullptr);
    EXPECT_DOUBLE_EQ(ValueOf(c.ownZinc, c.hardness)->GetBu_Max(), 20);
}

// A value typed on a row that only inherits goes onto the material's own copy of the group's
// assignment, every inherited value copied; clearing a cell there does the same. The group's
// assignment keeps its values either way.
TEST_F(CoatingCellsTest, EditsOnInheritingRowLeaveGroupAssignment) {
    struct Case {
        const char* name;
        std::function<void(TTmpCoatingEx*)> edit;
        bool hardnessKept; // the material's copy keeps the hardness of the group
    };
    const Case cases[] = {
        {"number",
         [&](TTmpCoatingEx* r) { ASSERT_TRUE(StoreCoatingNumber(r, c.hardnessField, QStringLiteral("7"))); },
         false},
        {"clear number", [&](TTmpCoatingEx* r) { ASSERT_TRUE(StoreCoatingNumber(r, c.hardnessField, {})); },
         false},
        {"text", [&](TTmpCoatingEx* r) { StoreCoatingText(r, c.noteField, QStringLiteral("  иное ")); },
         true},
        {"item", [&](TTmpCoatingEx* r) { StoreCoatingItem(r, c.colourField, c.black); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TTmpCoatingEx* row = Row(c.steel20, c.ue1);
        ASSERT_EQ(row->GetNearest(), c.groupZinc);
        ASSERT_TRUE(row->GetIsInherited());
        k.edit(row);
        TCoatingEx* mine = row->GetNearest();
        ASSERT_NE(mine, c.groupZinc);
        EXPECT_EQ(mine->GetLeftMember(), c.steel20);
        EXPECT_EQ(mine->GetCoating(), c.zinc);
        EXPECT_EQ(mine->GetEnumItem(), c.ue1);
        EXPECT_FALSE(row->GetIsInherited());
        EXPECT_EQ(row->GetCheckState(), 0);
        EXPECT_DOUBLE_EQ(ValueOf(c.groupZinc, c.hardness)->GetBu_Origin(), 5);
        EXPECT_EQ(ValueOf(c.groupZinc, c.note)->GetTextValue(), QStringLiteral("по ГОСТ"));
        EXPECT_EQ(c.groupZinc->GetPropValue().Count(), 2);
        ASSERT_EQ(ValueOf(mine, c.hardness) != nullptr, k.hardnessKept || std::string(k.name) == "number");
        mine->deleteObject();
    }
}

// Text and list cells store their kinds of value and clear them with an empty entry.
TEST_F(CoatingCellsTest, TextAndListCellsStoreAndClear) {
    TTmpCoatingEx* own = Row(c.steel20, c.ue2);
    StoreCoatingText(own, c.noteField, QStringLiteral("  окраска  "));
    ASSERT_NE(ValueOf(c.ownZinc, c.note), nullptr);
    EXPECT_EQ(ValueOf(c.ownZinc, c.note)->GetFormatType(), 4);
    EXPECT_EQ(ValueOf(c.ownZinc, c.note)->GetTextValue(), QStringLiteral("окраска"));
    StoreCoatingText(own, c.noteField, QStringLiteral("   "));
    EXPECT_EQ(ValueOf(c.ownZinc, c.note), nullptr);

    StoreCoatingItem(own, c.colourField, c.white);
    ASSERT_NE(ValueOf(c.ownZinc, c.colour), nullptr);
    EXPECT_EQ(ValueOf(c.ownZinc, c.colour)->GetFormatType(), 5);
    EXPECT_EQ(ValueOf(c.ownZinc, c.colour)->GetEnumItem(), c.white);
    StoreCoatingItem(own, c.colourField, nullptr);
    EXPECT_EQ(ValueOf(c.ownZinc, c.colour), nullptr);
}

// The check box: checking makes the material's own assignment (a copy of an inherited one);
// unchecking deletes the material's own with its values, the row then showing the group's or none;
// unchecking a row that only inherits changes nothing.
TEST_F(CoatingCellsTest, CheckBoxMakesAndDeletesOwnAssignment) {
    TTmpCoatingEx* inheriting = Row(c.steel20, c.ue1);
    EXPECT_EQ(inheriting->GetCheckState(), 2);
    SetCoatingRowChecked(inheriting, false);
    EXPECT_EQ(inheriting->GetNearest(), c.groupZinc);
    SetCoatingRowChecked(inheriting, true);
    ASSERT_EQ(inheriting->GetCheckState(), 0);
    EXPECT_EQ(inheriting->GetNearest()->GetPropValue().Count(), 2);
    SetCoatingRowChecked(inheriting, false);
    EXPECT_EQ(inheriting->GetNearest(), c.groupZinc);
    EXPECT_EQ(inheriting->GetCheckState(), 2);

    TTmpCoatingEx* own = Row(c.steel20, c.ue2);
    ASSERT_TRUE(StoreCoatingNumber(own, c.hardnessField, QStringLiteral("3")));
    const int before = Assignments();
    SetCoatingRowChecked(own, false);
    EXPECT_EQ(Assignments(), before - 1);
    EXPECT_EQ(own->GetNearest(), nullptr);
    EXPECT_EQ(own->GetCheckState(), 1);
    EXPECT_EQ(Count(TPropValue::ClassName), 2); // the group's two
}

// Number edits never touch the program's number formatting: the field's separator shows only in its
// cell text.
TEST_F(CoatingCellsTest, EditsLeaveProgramNumberFormattingAlone) {
    const QChar separator = GetValueDecimalSeparator();
    const QLocale locale;
    TTmpCoatingEx* own = Row(c.steel20, c.ue2);
    c.hardnessField->SetDecimalSeparatorPoint(false);
    for (const char* text : {"1,5", "2.5", "1 - 2,5", "20 - 10", "1e999"})
        StoreCoatingNumber(own, c.hardnessField, QString::fromUtf8(text));
    EXPECT_EQ(GetValueDecimalSeparator(), separator);
    EXPECT_EQ(QLocale().name(), locale.name());
    EXPECT_EQ(QLocale().decimalPoint(), locale.decimalPoint());
    EXPECT_EQ(FormatFloatValue(1.5), QStringLiteral("1") + separator + QStringLiteral("5"));
    EXPECT_TRUE(CoatingCellText(own, c.hardnessField).contains(QStringLiteral("2,5")))
        << CoatingCellText(own, c.hardnessField).toStdString();
    EXPECT_TRUE(CoatingCellText(Row(c.copper, c.ue1), c.hardnessField).isEmpty());
}

// The rows of a property with eight items for a material: one per item in order, each check state as
// the material owns, inherits or lacks the kind's assignment; rebuilding deletes the earlier rows, and
// without a kind there are none.
TEST_F(CoatingCellsTest, RowsPerItemWithCheckStates) {
    std::vector<TTmpCoatingEx*> rows;
    RebuildCoatingRows(space, rows, c.steel20, c.zinc, c.conditions);
    RebuildCoatingRows(space, rows, c.steel20, c.zinc, c.conditions);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(Count(TTmpCoatingEx::ClassName), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[size_t(i)]->GetEnumItem()->GetItemValue(), QStringLiteral("УЭ%1").arg(i + 1));
        EXPECT_EQ(rows[size_t(i)]->GetLeftMember(), c.steel20);
        EXPECT_EQ(rows[size_t(i)]->GetCheckState(), i == 0 ? 2 : i == 1 ? 0 : 1);
        EXPECT_EQ(rows[size_t(i)]->GetIsInherited(), i == 0);
    }
    RebuildCoatingRows(space, rows, c.steels, nullptr, c.conditions);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(Count(TTmpCoatingEx::ClassName), 0);
}

} // namespace
