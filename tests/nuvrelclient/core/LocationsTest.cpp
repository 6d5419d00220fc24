/*
 * Checks location texts in both directions on small part classes built in memory. One group
 * attaches an instance holder to a class and compares each form it writes; another takes texts
 * apart with TLocationParser, which needs nothing but the string; a third feeds texts to
 * TContent::FillParamsFromLocation and checks the attribute values and the log. The log tests
 * share a fixture that starts them with no log file, and they call TSystemLog::Done before they
 * read it. The last test covers what a holder derives from its tables apart from locations.
 */
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "tests/nuvrelclient/core/InstanceTestSupport.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

namespace {

// These names also appear literally inside the FAVLOC texts and the expected log messages below,
// so a change here has to be repeated there.
const QString sizes = QStringLiteral("Размеры");
const QString view = QStringLiteral("Отображение");

// A class with a key column at 1, a presentation column at 2 and a key column at 4 (3 left empty).
std::unique_ptr<TPartNode> threeColumnClass() {
    // A table is given as its column count, its row count, the columns and then the cells column
    // by column. The sizes table therefore has the rows (10, PART40) and (12, 50), not (10, 12).
    return nodeWithOrts(
        {{sizes, {"2", "2", column("d", "Диаметр", 1), column("l", "Длина", 4), "10", "12", "PART40", "50"}},
         {view, {"1", "2", column("v", "Вид", 2, "string", 1), "Полный", "Упрощённый"}}});
}

// The log of the library, emptied for the test.
class LocationLogTest : public ::testing::Test {
protected:
    // Removing the file keeps events of an earlier test from satisfying the contains() and last()
    // checks of this one.
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
    }
    void TearDown() override { TSystemLog::Done(); }
    TVXSystemState session; // no server: these locations need none
};

// Without tables each form still has its prefix, the class and an empty pair of brackets. Big and
// small share the prefix PART, so the prefix alone cannot tell them apart.
TEST(LocationFormsTest, HolderWithoutAttributes) {
    auto node = nodeWithOrts({});
    TInstanceHolder* holder = holderOf(*node, nullptr);
    EXPECT_EQ(holder->BigLocation(), "PART:C_TEST[]");
    EXPECT_EQ(holder->SmallLocation(), "PART:C_TEST[]");
    EXPECT_EQ(holder->ShortLocation(), "SHORTLOC:C_TEST[]");
    EXPECT_EQ(holder->NewLocation(), "NEWLOC:C_TEST[]");
    EXPECT_EQ(holder->FavLocation(), "FAVLOC:C_TEST[]");
}

TEST(LocationFormsTest, EveryFormOfOneInstance) {
    auto node = threeColumnClass();
    TInstanceHolder* holder = holderOf(*node, nullptr);
    // Tables in case-insensitive alphabetical order of their names: "Отображение" before "Размеры".
    ASSERT_EQ(holder->PTCount(), 2);
    // The view table was passed second but comes first here. That order shows in the NEWLOC and
    // FAVLOC texts, while the other forms go by column position.
    EXPECT_EQ(holder->GetPTI(0)->OrtName(), view);
    // The big form fills positions 1 to 4: 10, the view, _PositioningParam for the unused position
    // 3, and PART40. The small form drops both the presentation column and the placeholder,
    // leaving 10 and PART40. Type 0 gives the same text as Big, and so does KTE, because this
    // class is a plain part.
    const struct {
        int type;
        QString text;
    } cases[] = {
        {0, "PART:C_TEST[10;Полный;_PositioningParam;PART40]"},
        {loctype::Big, "PART:C_TEST[10;Полный;_PositioningParam;PART40]"},
        {loctype::Small, "PART:C_TEST[10;PART40]"},
        // Every "PART" is replaced, the value's too: the server keys part codes by this text.
        {loctype::Short, "SHORTLOC:C_TEST[10;SHORTLOC40]"},
        {loctype::KTE, "PART:C_TEST[10;Полный;_PositioningParam;PART40]"},
        {loctype::New, "NEWLOC:C_TEST[\nv==Полный\n\nd==10\n\nl==PART40\n]"},
        {loctype::Favorite, "FAVLOC:C_TEST[Отображение{Вид##@Полный##@}$$&Размеры{Диаметр##@10##@}$$&"
                            "Размеры{Длина##@PART40##@}$$&]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holder->LocationByType(c.type), c.text) << c.type;
    // A number that is no location type must throw and name the number. Without the FAIL a call
    // that returned normally would pass unnoticed.
    try {
        holder->LocationByType(7);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "LocationByType:Unknown Location Type: 7");
    }
}

TEST(LocationFormsTest, PositionsBeyondTheCapAreLeftOut) {
    // Breaks the build when the cap changes, so that the position used below is looked at again.
    static_assert(MaxLocationPositions == 4096);
    auto node = nodeWithOrts(
        {{sizes, {"2", "1", column("d", "Диаметр", 1), column("x", "Икс", 2000000000), "10", "x"}}});
    TInstanceHolder* holder = holderOf(*node, nullptr);
    // Unused positions are filled with placeholders, so a column at 2000000000 would otherwise
    // make the text enormous. The column is left out of the big form, but NEWLOC goes by code
    // instead of position and still lists x.
    EXPECT_EQ(holder->BigLocation(), "PART:C_TEST[10]");
    EXPECT_EQ(holder->NewLocation(), "NEWLOC:C_TEST[\nd==10\n\nx==x\n]");
}

// In a 3D document the big form of a design element has the prefix KTE and carries the placement
// parameters in braces behind the values. The small form does neither, and after a switch to a 2D
// document the big form also falls back to a plain PART text.
TEST(LocationFormsTest, DesignElementFormInA3DDocument) {
    auto node =
        nodeWithOrts<TKTENode>({{sizes, {"1", "1", column("d", "Диаметр", 1), "6"}}}, nodetype::KTEClass);
    node->SetPlacementParams("[D][6]\r");
    TVXSystemState session; // "3DSolid"
    TInstanceHolder* holder = holderOf(*node, &session);
    EXPECT_EQ(holder->BigLocation(), "KTE:C_TEST[6]{[D][6]\r}");
    EXPECT_EQ(holder->SmallLocation(), "PART:C_TEST[6]");
    session.SetDocContext("2D", "0");
    holder->ReInit(node.get(), &session, QString());
    EXPECT_EQ(holder->BigLocation(), "PART:C_TEST[6]");
}

// Location texts from outside: every look-up stays inside the text.
TEST(LocationParserTest, TypesPartCodesAndFields) {
    // The parser takes the last character of the text for the closing bracket without checking it.
    // "PART:id[ab;cd" thus gives "ab" and "c", and "PART:id[a" gives no field at all. The prefix
    // is matched with its case and its colon, so "part:" and "PARTid" are unknown, whereas a known
    // prefix keeps its type even when no bracket follows.
    const struct {
        QString location;
        int type;
        QString partCode;
        QStringList fields;
    } cases[] = {
        {"PART:id[]", loctype::Big, "id", {}},
        {"PART:id[a;;_PositioningParam;d]", loctype::Big, "id", {"a", "", "_PositioningParam", "d"}},
        {"KTE:id[a;b]{[D][6]}", loctype::KTE, "id", {"a", "b"}},
        {"SHORTLOC:id[a;b]", loctype::Short, "id", {"a", "b"}},
        {"NEWLOC:id[\nd==1\n]", loctype::New, "id", {}},
        {"FAVLOC:id[]", loctype::Favorite, "id", {}},
        {"PART:id", loctype::Big, "", {}},
        {"PART:id[", loctype::Big, "id", {}},
        {"PART:id[a", loctype::Big, "id", {}},
        {"PART:id[ab;cd", loctype::Big, "id", {"ab", "c"}}, // the text's last character is no field's
        {"PART:[", loctype::Big, "", {}},
        {"PART:", loctype::Big, "", {}},
        {"part:id[a]", loctype::Unknown, "", {}},
        {"LOC:id[a]", loctype::Unknown, "", {}},
        {"PARTid[a]", loctype::Unknown, "", {}},
        {"", loctype::Unknown, "", {}},
        {"[x]:PART", loctype::Unknown, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const TLocationParser p(c.location);
        EXPECT_EQ(p.LocType(), c.type);
        EXPECT_EQ(TContent::GetLocType(c.location), c.type);
        EXPECT_EQ(p.PartCode(), c.partCode);
        EXPECT_EQ(p.Fields(), c.fields);
        // Field positions count from 1, so 0 and one past the last field are the two nearest
        // positions outside; both answer with an empty string.
        EXPECT_EQ(p.AttrValueByInLocIndex(0), "");
        EXPECT_EQ(p.AttrValueByInLocIndex(c.fields.size() + 1), "");
        // Look-up by code works on the NEWLOC form alone, as the positional forms hold no codes.
        EXPECT_EQ(p.AttrValueByID("d"), c.type == loctype::New ? "1" : "");
    }
}

TEST(LocationParserTest, CodeLookUpInTheNewForm) {
    // Covers the irregular lines: an "=" inside a value, blank lines in between, three "=" in a
    // row, which still give 7, and a line without any "=", which counts as no entry.
    const TLocationParser p("NEWLOC:id[\nd==a=b\n\n\nl===7\nx\n]");
    EXPECT_EQ(p.AttrValueByID("d"), "a"); // a value holding "=" gives only its first part
    EXPECT_EQ(p.AttrValueByID("l"), "7");
    EXPECT_EQ(p.AttrValueByID("x"), "");
    EXPECT_EQ(p.AttrValueByID("zz"), "");
    EXPECT_EQ(TLocationParser("NEWLOC:id[").AttrValueByID("d"), "");
}

// True takes an opening bracket, a later closing one and at least one character between them.
TEST(LocationParserTest, BracketedPart) {
    EXPECT_TRUE(HasBracketedPart("a[b]c"));
    EXPECT_FALSE(HasBracketedPart("a[]c"));
    EXPECT_FALSE(HasBracketedPart("a[bc"));
    EXPECT_FALSE(HasBracketedPart("abc"));
    EXPECT_FALSE(HasBracketedPart("]a["));
}

// Each form read back into the tables; the log says the result.
TEST_F(LocationLogTest, FillParamsFromLocationPerForm) {
    // The starting point is the first row of each table: 10 with PART40, and "Полный". The sizes
    // table can only move to 12 together with 50, so a text that sets one of the two and not the
    // other ends in false with the first row selected. Empty view fields, or a form without that
    // column, leave "Полный" in place.
    const struct {
        QString location;
        bool result;
        QString d, v, l; // the attribute values afterwards
    } cases[] = {
        {"PART:C_TEST[12;Упрощённый;_PositioningParam;50]", true, "12", "Упрощённый", "50"},
        {"PART:C_TEST[12;;;50]", true, "12", "Полный", "50"},
        {"SHORTLOC:C_TEST[12;50]", true, "12", "Полный", "50"},
        {"NEWLOC:C_TEST[\nd==12\n\nv==Упрощённый\n\nl==50\n]", true, "12", "Упрощённый", "50"},
        // A code the form leaves out keeps its value; here that leaves no row for 12.
        {"NEWLOC:C_TEST[\nd==12\n]", false, "10", "Полный", "PART40"},
        {"FAVLOC:C_TEST[Отображение{Вид##@Упрощённый##@}$$&Размеры{Диаметр##@12##@}$$&"
         "Размеры{Длина##@50##@}$$&]",
         true, "12", "Упрощённый", "50"},
        // A value the table does not hold changes the location: false, and the first row stays.
        {"PART:C_TEST[99;Полный;_PositioningParam;40]", false, "10", "Полный", "PART40"},
        // An unknown form sets nothing; the row selection agrees with itself.
        {"LOC:C_TEST[12;Упрощённый]", true, "10", "Полный", "PART40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // A new class per case, since the selection left by the case before would otherwise be the
        // starting point of this one.
        auto node = threeColumnClass();
        TInstanceHolder* holder = holderOf(*node, &session);
        EXPECT_EQ(TContent::FillParamsFromLocation(node.get(), session, c.location), c.result);
        EXPECT_EQ(holder->GetAttrByCode("d")->Value(), c.d);
        EXPECT_EQ(holder->GetAttrByCode("v")->Value(), c.v);
        EXPECT_EQ(holder->GetAttrByCode("l")->Value(), c.l);
        TSystemLog::Done();
        const QStringList events = LogSubjects("EVENT");
        // An assertion, because last() must not be called on an empty list. The two events are the
        // location at the start and the result at the end.
        ASSERT_GE(events.size(), 2);
        EXPECT_EQ(events.last(), c.result ? "FPFL result: True" : "FPFL result: False");
        EXPECT_TRUE(events.contains("Filling Params From Location: " + c.location));
        // Starts the next case with an empty log, so its event count and last event are its own.
        QFile::remove(LibraryLogPath());
    }
}

// The text names the diameter only. Each column it lacks is logged as FATAL under "table.column",
// yet the call returns true and the diameter is set to 12.
TEST_F(LocationLogTest, FavouriteWithAMissingEntryStillAnswersTrue) {
    auto node = threeColumnClass();
    TInstanceHolder* holder = holderOf(*node, &session);
    EXPECT_TRUE(
        TContent::FillParamsFromLocation(node.get(), session, "FAVLOC:C_TEST[Размеры{Диаметр##@12##@}$$&]"));
    // The missing columns got "C_VALUE_MISSED", which no filter accepts.
    EXPECT_EQ(holder->GetAttrByCode("d")->Value(), "12");
    TSystemLog::Done();
    const QStringList fatal = LogSubjects("FATAL");
    EXPECT_TRUE(fatal.contains("Can't Find param value: Отображение.Вид"));
    EXPECT_TRUE(fatal.contains("Can't Find param value: Размеры.Длина"));
}

// The result of the call is not checked; the subject is the warning. The class has a real-valued
// column with a range in its name, which is what brings the free-value path into play.
TEST_F(LocationLogTest, UnknownFormOfAFreeValueClassIsIgnoredWithAWarning) {
    auto node =
        nodeWithOrts({{sizes, {"1", "1", column("l", "Длина [1;9]", 1, "real", 2), "1", "9", "1", "5"}}});
    holderOf(*node, &session);
    TContent::FillParamsFromLocation(node.get(), session, "XYZ:C_TEST[5]");
    TSystemLog::Done();
    EXPECT_TRUE(LogSubjects("WARNG").contains("GetAllFreeValuesFromLocation: UnknownLocType(0) Ignored."));
}

// No holderOf call is made here, so the node has no holder. The failure must come back as false
// with a FATAL entry, not as an exception, and the result event is still written last.
TEST_F(LocationLogTest, FillingWithoutAHolderFailsLogged) {
    auto node = threeColumnClass();
    EXPECT_FALSE(TContent::FillParamsFromLocation(node.get(), session, "PART:C_TEST[1]"));
    TSystemLog::Done();
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("FPFL FAILED: "));
    EXPECT_EQ(LogSubjects("EVENT").last(), "FPFL result: False");
}

TEST_F(LocationLogTest, AttributeTypesMatchByBracketKeyAndCode) {
    auto node = nodeWithOrts(
        {{sizes, {"2", "1", column("d", "Диаметр", 1), column("l", "Длина [1;9]", 2), "1", "2"}}});
    node->SetDerivedData(std::make_unique<TDerivedData>());
    node->DerivedData()->SetIndexAttrProps(0, "Масса [кг]", "0.1", "mass");
    TInstanceHolder* holder = holderOf(*node, &session);
    holder->SetDesignation("Тест 1");
    // Entries are separated by "||" and their parts by "|": code, bracketed table and column name,
    // a part these checks ignore, and the type. A holder attribute needs both code and name to
    // match, so "d" with an unknown column is refused and 104 is never set. The derived attribute
    // gets 103 through its name without "[кг]", although its code and the table given differ.
    holder->SetAttrTypes("d|[Размеры][Диаметр]|x|101||l|[Размеры][Длина]|x|102||x|[Прочее][Масса]|x|103||"
                         "d|[Размеры][Нет такого]|x|104||zz|[Диаметр]|x|abc");
    EXPECT_EQ(holder->GetAttrByCode("d")->AttrType(), 101);
    EXPECT_EQ(holder->GetAttrByCode("l")->AttrType(), 102); // the range in the name's first bracket goes
    EXPECT_EQ(node->DerivedData()->GetAttribute(0)->AttrType(), 103);
    EXPECT_TRUE(node->HasKeyAttrType(101));
    EXPECT_FALSE(node->HasKeyAttrType(104));
    TSystemLog::Done();
    const QStringList warnings = LogSubjects("WARNG");
    EXPECT_TRUE(warnings.contains("Unspecified Attribute: (Тестовый класс)  [Размеры][Нет такого]"));
    // The last entry raises two warnings, one because "abc" is no number and one because nothing
    // matches its name.
    EXPECT_TRUE(warnings.contains("Incorrect AttrType: Тест 1  abc"));
    // "zz" names no attribute of the holder; a derived one would match its key "Диаметр" by name only.
    EXPECT_TRUE(warnings.contains("Unspecified Attribute: (Тестовый класс)  [Диаметр]"));
}

TEST(InstanceHolderTest, CoveringsMaterialsAndPreview) {
    auto node = nodeWithOrts(
        {{"Покрытия", {"1", "2", column("c", "Вид покрытия", 1, "string"), "Цинк", "Без покрытия"}},
         {view, {"1", "1", column("v", "Вид", 2, "string", 1), "Полный"}}});
    TVXSystemState session;
    TInstanceHolder* holder = holderOf(*node, &session);
    EXPECT_EQ(holder->HasCovering(), 1);
    // The covering table starts on "Без покрытия" although "Цинк" is its first row, so the
    // ordinary first-row default does not hold here.
    EXPECT_EQ(holder->getCoveringsPT()->GetFilter(0), "Без покрытия");
    EXPECT_EQ(holder->HasMaterial(), 0);
    EXPECT_EQ(holder->GetPresentationPT(), holder->GetPT(view));
    EXPECT_EQ(holder->GetPreviewParamsText(), "3D(Полный)");
    // "NULL_VALUE" stands for a type that is not set and must read as 0; a numeric text is
    // converted.
    holder->SetPartType("NULL_VALUE");
    EXPECT_EQ(holder->PartType(), 0);
    holder->SetPartType("12");
    EXPECT_EQ(holder->PartType(), 12);
}

} // namespace
