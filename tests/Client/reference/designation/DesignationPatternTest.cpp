// The designation pattern control: where its boxes stand, how the focus walks them, what inserting,
// deleting and dragging do to the four blocks, the box styles and the setters' limits. Layouts are
// written "main | upper | lower | right" with each box named by its field's expression.
#include "Client/model/BusinessClasses.h"
#include "Client/reference/designation/kxDesignationPattern.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using testsupport::Catalogue;

namespace {

// Exercises the pattern control through layout strings: build turns a string into boxes in the
// four blocks, an operation runs, and layout or the label geometry is read back and compared.
// Boxes are told apart by the expression of their field, which the fixture makes in its own
// catalogue. Structure notifications are collected by name, and build empties that list at its
// end, so a test sees just the events of its own operation. Most tests are tables of cases that
// clear the control and build it anew for each row.
class PatternControl : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the fields made here outlive the control whose boxes
    // point at them.
    Catalogue catalogue;
    std::unique_ptr<QScrollArea> panel;
    std::unique_ptr<TkxDesignationPattern> control;
    // Owned by the scroll area once set as its widget, so it dies with the panel and must not be
    // deleted here.
    QWidget* canvas = nullptr;
    std::vector<QString> structureEvents;

    void SetUp() override {
        panel = std::make_unique<QScrollArea>();
        panel->resize(600, 140);
        canvas = new QWidget;
        canvas->setFixedSize(500, 100); // y0 = (100 - 24) / 2 = 38
        panel->setWidget(canvas);
        control = std::make_unique<TkxDesignationPattern>();
        control->SetDesignPanel(panel.get());
        control->OnStructureChange = [this](TkxFieldDef* box) { structureEvents.push_back(name(box)); };
    }
    // The control goes first, while the panel and the event list its handler writes to still
    // exist. Left to the members' reverse destruction order, the list would be gone before the
    // control.
    void TearDown() override {
        control.reset();
        panel.reset();
    }

    TFieldDef* field(const QString& name) {
        auto* f = catalogue.make<TFieldDef>();
        f->SetFieldType(3);
        f->SetExpression(name);
        return f;
    }
    // A null box reads "-" and a box without a field "()", so both can be written in expected
    // values.
    static QString name(TkxFieldDef* box) {
        if (!box)
            return QStringLiteral("-");
        return box->FieldDef() ? box->FieldDef()->GetExpression() : QStringLiteral("()");
    }
    // "m0 m1 | u0 | l0 | r0": the blocks in order, boxes by name.
    void build(const QString& layout) {
        // Boxes join the block passed to their constructor, in the order written. Blocks missing
        // at the end of the string stay empty, and the update bracket groups the additions into
        // one change.
        control->BeginUpdate();
        const QStringList blocks = layout.split(QLatin1Char('|'));
        for (int kind = 0; kind < 4 && kind < blocks.size(); ++kind)
            for (const QString& n : blocks[kind].split(QLatin1Char(' '), Qt::SkipEmptyParts))
                (new TkxFieldDef(control->Block(kind)))->SetFieldDef(field(n));
        control->EndUpdate();
        structureEvents.clear();
    }
    // Writes the four blocks with three separators even when some are empty, so an empty block
    // shows as two spaces between bars. Expected strings need that exact spacing, while the input
    // of build does not.
    QString layout() {
        QStringList blocks;
        for (int kind = 0; kind < 4; ++kind) {
            QStringList names;
            for (TkxFieldDef* box : control->Block(kind)->Boxes())
                names << name(box);
            blocks << names.join(QLatin1Char(' '));
        }
        return blocks.join(QStringLiteral(" | "));
    }
    // An unknown name is reported as a failure, but the test goes on with a null pointer. Callers
    // that use the result at once need a name that is in the layout.
    TkxFieldDef* box(const QString& n) {
        for (TkxFieldDef* b : control->Boxes())
            if (name(b) == n)
                return b;
        ADD_FAILURE() << "no box " << n.toStdString();
        return nullptr;
    }
};

TEST_F(PatternControl, BoxesStandWhereTheBlocksWidthsPutThem) {
    // Field 60 x 24, margin 4, x0 = 4, y0 = 38; an empty block is -4 wide.
    struct Case {
        const char* layout;
        std::vector<QRect> rects; // main, upper, lower, right in order
        QRect line;               // null: hidden
    };
    // A block of n boxes is n * 64 - 4 wide, which gives 124 for two and -4 for none. With an
    // empty main line the storeys start at 4 - 4 + 4 = 4. The right part follows the wider storey:
    // 4 + 124 + 4 = 132. The storeys lie 16 above and below the main line, at 22 and 54, and the
    // fraction line at 38 + 12 = 50.
    const Case cases[] = {
        {"| u0 | l0 l1 | r0",
         {{4, 22, 60, 24}, {4, 54, 60, 24}, {68, 54, 60, 24}, {132, 38, 60, 24}},
         {4, 50, 124, 1}},
        {"m0 m1 | u0 | |", {{4, 38, 60, 24}, {68, 38, 60, 24}, {132, 22, 60, 24}}, {132, 50, 60, 1}},
        {"m0 m1 m2 | u0 u1 | l0 l1 | r0",
         {{4, 38, 60, 24},
          {68, 38, 60, 24},
          {132, 38, 60, 24},
          {196, 22, 60, 24},
          {260, 22, 60, 24},
          {196, 54, 60, 24},
          {260, 54, 60, 24},
          {324, 38, 60, 24}},
         {196, 50, 124, 1}},
        {"m0 m1 | | |", {{4, 38, 60, 24}, {68, 38, 60, 24}}, {}},
    };
    for (const Case& c : cases) {
        control->Clear();
        build(QString::fromUtf8(c.layout));
        std::vector<QRect> got;
        for (int kind = 0; kind < 4; ++kind)
            for (TkxFieldDef* b : control->Block(kind)->Boxes())
                got.push_back(b->Label()->geometry());
        EXPECT_EQ(got, c.rects) << c.layout;
        // The panel is not shown in this test, so isVisible would be false for each label and
        // line. isHidden tells whether the line itself was hidden.
        if (c.line.isNull()) {
            EXPECT_TRUE(control->FractionLine()->isHidden()) << c.layout;
        } else {
            EXPECT_FALSE(control->FractionLine()->isHidden()) << c.layout;
            EXPECT_EQ(control->FractionLine()->geometry(), c.line) << c.layout;
        }
    }
}

TEST_F(PatternControl, FocusMovesBetweenBlocks) {
    struct Case {
        const char* layout;
        const char* from;
        char direction; // l r u d
        const char* to;
    };
    // The lower storey is one box shorter than the upper, so that moving down from u2 has no
    // partner at the same index.
    const char* full = "m0 m1 m2 | u0 u1 u2 | l0 l1 | r0 r1";
    // Sideways moves run along a block and then into the neighbouring one, where the upper storey
    // is preferred to the lower: m2 goes right to u0, r0 goes left to u2. Up and down keep the
    // index between storeys and stop at the last box, so u2 goes down to l1. From the main line
    // they reach the first box of a storey, from the right part its last.
    const Case cases[] = {
        {full, "m0", 'l', "m0"},
        {full, "m1", 'l', "m0"},
        {full, "m2", 'l', "m1"},
        {full, "u0", 'l', "m2"},
        {full, "u1", 'l', "u0"},
        {full, "u2", 'l', "u1"},
        {full, "l0", 'l', "m2"},
        {full, "l1", 'l', "l0"},
        {full, "r0", 'l', "u2"},
        {full, "r1", 'l', "r0"},
        {full, "m0", 'r', "m1"},
        {full, "m1", 'r', "m2"},
        {full, "m2", 'r', "u0"},
        {full, "u0", 'r', "u1"},
        {full, "u2", 'r', "r0"},
        {full, "l0", 'r', "l1"},
        {full, "l1", 'r', "r0"},
        {full, "r0", 'r', "r1"},
        {full, "r1", 'r', "r1"},
        {full, "m0", 'u', "u0"},
        {full, "m2", 'u', "u0"},
        {full, "r1", 'u', "u2"},
        {full, "l0", 'u', "u0"},
        {full, "l1", 'u', "u1"},
        {full, "u1", 'u', "u1"},
        {full, "m1", 'd', "l0"},
        {full, "r0", 'd', "l1"},
        {full, "u0", 'd', "l0"},
        {full, "u1", 'd', "l1"},
        {full, "u2", 'd', "l1"},
        {full, "l0", 'd', "l0"},
        // An empty block is skipped, or the focus stays.
        {"m0 | | l0 | r0", "r0", 'l', "l0"},
        {"m0 | | l0 | r0", "m0", 'r', "l0"},
        {"m0 | | l0 | r0", "m0", 'u', "m0"},
        {"| u0 | l0 |", "u0", 'l', "u0"},
    };
    for (const Case& c : cases) {
        control->Clear();
        build(QString::fromUtf8(c.layout));
        box(QString::fromUtf8(c.from))->SetFocused(true);
        switch (c.direction) {
        case 'l':
            control->FocusLeft();
            break;
        case 'r':
            control->FocusRight();
            break;
        case 'u':
            control->FocusUp();
            break;
        default:
            control->FocusDown();
            break;
        }
        EXPECT_EQ(name(control->FocusedBox()), QString::fromUtf8(c.to))
            << c.layout << ": " << c.from << " " << c.direction;
        // Counts the boxes that think they are focused. A move that set the new box without
        // releasing the old one would pass the name check above but give 2 here.
        int focused = 0;
        for (TkxFieldDef* b : control->Boxes())
            focused += b->Focused();
        EXPECT_EQ(focused, 1) << c.from << " " << c.direction;
    }
}

TEST_F(PatternControl, InsertionsPlaceTheNewBox) {
    struct Case {
        const char* layout;
        const char* focus; // "" none
        const char* op;
        const char* after;
    };
    // "last" appends to the main line while there are no storeys and to the right part once there
    // are. "up" and "down" insert at the index of the focused box in the other storey: l0 has
    // index 0, so the new box lands before u0, and u1 has index 1, so it lands after l0.
    const Case cases[] = {
        {"m0 m1 | | |", "", "first", "n m0 m1 |  |  | "},
        {"m0 m1 | | |", "", "last", "m0 m1 n |  |  | "},
        {"m0 | u0 | |", "", "last", "m0 | u0 |  | n"},
        {"m0 m1 m2 | | |", "m1", "after", "m0 m1 n m2 |  |  | "},
        {"m0 | u0 u1 | l0 | r0", "u1", "after", "m0 | u0 u1 n | l0 | r0"},
        {"m0 | u0 u1 | l0 | r0", "l0", "up", "m0 | n u0 u1 | l0 | r0"},
        {"m0 | u0 u1 | l0 | r0", "u1", "down", "m0 | u0 u1 | l0 n | r0"},
        {"m0 m1 m2 | u0 | l0 |", "m2", "up", "m0 m1 m2 | u0 n | l0 | "}, // index past the end: at the end
    };
    for (const Case& c : cases) {
        control->Clear();
        build(QString::fromUtf8(c.layout));
        if (*c.focus)
            box(QString::fromUtf8(c.focus))->SetFocused(true);
        TFieldDef* f = field(QStringLiteral("n"));
        const QString op = QString::fromUtf8(c.op);
        TkxFieldDef* made = op == "first"   ? control->AddFirst(f)
                            : op == "last"  ? control->AddLast(f)
                            : op == "after" ? control->AddAfterFocused(f)
                            : op == "up"    ? control->AddUp(f)
                                            : control->AddDown(f);
        EXPECT_EQ(layout(), QString::fromUtf8(c.after)) << c.layout << " " << c.op;
        // One insertion gives exactly one notification, and it names the new box.
        EXPECT_EQ(structureEvents, std::vector<QString>{QStringLiteral("n")}) << c.op;
        EXPECT_EQ(made->FieldDef(), f);
        structureEvents.clear();
    }
    control->Clear();
    EXPECT_EQ(control->AddAfterFocused(field(QStringLiteral("n"))), nullptr); // nothing focused
}

TEST_F(PatternControl, FractionSplitsTheMainLineIntoTheRightPart) {
    build("m0 m1 m2 m3 | | |");
    // The box passed in is the last to stay on the main line, and those after it move to the right
    // part. Two new boxes and two moved ones still make a single notification, for the upper box,
    // which is also the answer.
    TkxFieldDef* upper = control->AddFraction(box("m1"), field("u"), field("l"));
    EXPECT_EQ(layout(), "m0 m1 | u | l | m2 m3");
    EXPECT_EQ(name(upper), "u");
    EXPECT_EQ(structureEvents, std::vector<QString>{"u"});
    EXPECT_FALSE(control->CanAddFraction()); // storeys exist

    control->Clear();
    build("m0 m1 | | |");
    // Without a box to split at, the whole main line stays in front of the fraction.
    control->AddFraction(nullptr, field("u"), field("l"));
    EXPECT_EQ(layout(), "m0 m1 | u | l | ");
}

TEST_F(PatternControl, DeletingAnswersTheNextFocus) {
    struct Case {
        const char* layout;
        const char* deleted;
        const char* next;
        const char* after;
    };
    const char* full = "m0 m1 m2 | u0 u1 | l0 l1 | r0 r1";
    // Within a block the next box takes the focus, or the previous one when the last is deleted.
    // An emptied main line or right part hands it to a storey, the upper one first, and an emptied
    // storey to the other storey. When no storey is left, the right part moves to the end of the
    // main line and its last box is the answer: deleting u0 from "m0 | u0 | | r0 r1" leaves "m0 r0
    // r1" and answers r1.
    const Case cases[] = {
        {full, "m0", "m1", "m1 m2 | u0 u1 | l0 l1 | r0 r1"},
        {full, "m1", "m2", "m0 m2 | u0 u1 | l0 l1 | r0 r1"},
        {full, "m2", "m1", "m0 m1 | u0 u1 | l0 l1 | r0 r1"},
        {full, "u0", "u1", "m0 m1 m2 | u1 | l0 l1 | r0 r1"},
        {full, "u1", "u0", "m0 m1 m2 | u0 | l0 l1 | r0 r1"},
        {full, "l1", "l0", "m0 m1 m2 | u0 u1 | l0 | r0 r1"},
        {full, "r0", "r1", "m0 m1 m2 | u0 u1 | l0 l1 | r1"},
        {full, "r1", "r0", "m0 m1 m2 | u0 u1 | l0 l1 | r0"},
        // The last box of its block.
        {"m0 | u0 | l0 | r0", "m0", "u0", " | u0 | l0 | r0"},
        {"m0 | | l0 | r0", "m0", "l0", " |  | l0 | r0"},
        {"m0 | u0 | l0 | r0 r1", "u0", "l0", "m0 |  | l0 | r0 r1"},
        {"m0 | u0 | l0 | r0 r1", "l0", "u0", "m0 | u0 |  | r0 r1"},
        {"m0 | u0 | l0 | r0 r1", "r1", "r0", "m0 | u0 | l0 | r0"},
        {"m0 | u0 | l0 | r0", "r0", "u0", "m0 | u0 | l0 | "},
        {"m0 | | l0 | r0", "r0", "l0", "m0 |  | l0 | "},
        // The last storey box: the right part joins the main line.
        {"m0 | u0 | | r0 r1", "u0", "r1", "m0 r0 r1 |  |  | "},
        {"m0 | | l0 | r0", "l0", "r0", "m0 r0 |  |  | "},
        {"m0 | | |", "m0", "-", " |  |  | "},
    };
    for (const Case& c : cases) {
        control->Clear();
        build(QString::fromUtf8(c.layout));
        TkxFieldDef* next = control->DeleteBox(box(QString::fromUtf8(c.deleted)));
        EXPECT_EQ(name(next), QString::fromUtf8(c.next)) << c.layout << " - " << c.deleted;
        EXPECT_EQ(layout(), QString::fromUtf8(c.after)) << c.layout << " - " << c.deleted;
        // The notification carries the box that is to be focused next, not the deleted one, and a
        // null box when nothing is left.
        EXPECT_EQ(structureEvents, std::vector<QString>{QString::fromUtf8(c.next)}) << c.deleted;
    }
}

TEST_F(PatternControl, StylesApplyInTheirOrder) {
    // Three different colours, with width and shadow differing only in the focused style, so that
    // each part of a resolved style shows where it came from.
    control->Style = {Qt::red, 1, false};
    control->StyleSelected = {Qt::green, 1, false};
    control->StyleFocused = {Qt::blue, 2, true};
    build("m0 m1 | | |");
    struct Case {
        bool selected, focused, custom;
        TkxFieldDefStyle expected;
    };
    // Focus wins over selection for width and shadow, but selection keeps its colour. With both
    // set, green comes from the selected style, and width 2 and the shadow from the focused one.
    const Case cases[] = {
        {false, false, false, {Qt::red, 1, false}},
        {true, false, false, {Qt::green, 1, false}},
        {false, true, false, {Qt::blue, 2, true}},
        {true, true, false, {Qt::green, 2, true}}, // focused and selected: the selected colour
        {true, true, true, {Qt::yellow, 2, true}}, // the handler last, seeing the resolved style
    };
    for (const Case& c : cases) {
        TkxFieldDefStyle seen;
        control->OnCustomGetStyle = nullptr;
        if (c.custom)
            control->OnCustomGetStyle = [&](TkxFieldDef*, TkxFieldDefStyle& style, QString& text) {
                // Copied before the handler changes anything, so the check below proves that it
                // was given the already resolved green.
                seen = style;
                style.Color = Qt::yellow;
                text = QStringLiteral("свой");
            };
        // The case only ever sets the focus, so the focus left by the case before has to be taken
        // away first.
        control->ClearFocus();
        TkxFieldDef* b = box("m0");
        b->SetSelected(c.selected);
        if (c.focused)
            b->SetFocused(true);
        b->ApplyStyle();
        EXPECT_EQ(b->AppliedStyle(), c.expected) << c.selected << c.focused << c.custom;
        if (c.custom) {
            EXPECT_EQ(seen.Color, QColor(Qt::green));
            EXPECT_EQ(b->Label()->text(), "свой");
        }
    }
    // The defaults: sky blue single, hint colour single, hint colour thick with a shadow.
    TkxDesignationPattern fresh;
    EXPECT_EQ(fresh.Style.BorderWidth, 1);
    EXPECT_FALSE(fresh.Style.Shadow);
    EXPECT_EQ(fresh.StyleSelected.Color, fresh.StyleFocused.Color);
    EXPECT_NE(fresh.Style.Color, fresh.StyleFocused.Color);
    EXPECT_EQ(fresh.StyleFocused.BorderWidth, 2);
    EXPECT_TRUE(fresh.StyleFocused.Shadow);
}

TEST_F(PatternControl, CountGrowsAndShrinksFromTheEnd) {
    build("m0 m1 | | |");
    // The two added boxes have no field yet and read "()". The fourth box stands at 4 + 3 * 64 =
    // 196.
    control->leftSequence()->SetCount(4);
    EXPECT_EQ(layout(), "m0 m1 () () |  |  | ");
    EXPECT_EQ(control->Boxes().size(), 4u);
    EXPECT_EQ(control->leftSequence()->Box(3)->Label()->geometry(), QRect(196, 38, 60, 24));
    control->leftSequence()->SetCount(1);
    EXPECT_EQ(layout(), "m0 |  |  | ");
    EXPECT_EQ(control->Boxes().size(), 1u);
    // A negative count empties the block just as zero would.
    control->leftSequence()->SetCount(-3);
    EXPECT_EQ(control->Boxes().size(), 0u);
}

TEST_F(PatternControl, SettersKeepTheirLimits) {
    struct Case {
        const char* setter;
        int value;
        int expected;
    };
    // Accepted are margins from 3 to 10, heights from 22 and widths from 30. A value outside is
    // ignored rather than pulled to the limit: a margin of 11 leaves the default 4, not 10.
    const Case cases[] = {
        {"margin", 2, 4},   {"margin", 11, 4},  {"margin", 3, 3},  {"margin", 10, 10},
        {"height", 21, 24}, {"height", 22, 22}, {"width", 29, 60}, {"width", 30, 30},
    };
    build("m0 m1 | | |");
    for (const Case& c : cases) {
        // A new control for each case, so that a refused value leaves the known default and not
        // what an earlier case set.
        TkxDesignationPattern fresh;
        fresh.SetDesignPanel(panel.get());
        const QString s = QString::fromUtf8(c.setter);
        if (s == "margin")
            fresh.SetFieldMargin(c.value);
        else if (s == "height")
            fresh.SetFieldHeight(c.value);
        else
            fresh.SetFieldWidth(c.value);
        const int got = s == "margin"   ? fresh.FieldMargin()
                        : s == "height" ? fresh.FieldHeight()
                                        : fresh.FieldWidth();
        EXPECT_EQ(got, c.expected) << c.setter << " " << c.value;
    }
    // An accepted value lays the boxes out again.
    control->SetFieldMargin(10);
    // The margin is also the left offset, so the second box starts at 10 + 60 + 10 = 80. The
    // height of the line does not depend on it.
    EXPECT_EQ(box("m1")->Label()->geometry(), QRect(80, 38, 60, 24));
}

TEST_F(PatternControl, CaptionsWidenTheBoxesToTheWidestCaption) {
    build("m0 m1 | u0 | |");
    // Without a handler the width stays.
    control->SetShowCaptions(true);
    EXPECT_EQ(control->FieldWidth(), 60);
    EXPECT_EQ(box("m0")->Label()->text(), "");

    const QString wide = QStringLiteral("Экземпляр сортамента.Типоразмер");
    control->OnGetCaption = [&](TkxFieldDef* b) { return name(b) == "m1" ? wide : name(b); };
    // Captions are already on; setting the same value again reads them anew, which is how the new
    // handler takes effect.
    control->SetShowCaptions(true);
    // The expected width is that of the widest caption with four spaces added, measured in the
    // label's own font, so the test does not depend on the fonts of the machine.
    const int expected = QFontMetrics(box("m1")->Label()->font()).horizontalAdvance(wide + "    ");
    // Below 30 the control would keep its old width, and the comparison that follows would not
    // hold.
    ASSERT_GE(expected, 30);
    EXPECT_EQ(control->FieldWidth(), expected);
    EXPECT_EQ(box("m1")->Label()->text(), wide);
    EXPECT_EQ(box("u0")->Label()->width(), expected);
    // A width set while captions show is not remembered: turning them off brings back 60, not this
    // value.
    control->SetFieldWidth(expected + 10); // while captions show: not the design width
    control->SetShowCaptions(false);
    EXPECT_EQ(control->FieldWidth(), 60);
    EXPECT_EQ(box("m1")->Label()->text(), "");

    // Captions narrower than 30 pixels leave the width.
    control->OnGetCaption = [](TkxFieldDef*) { return QStringLiteral("."); };
    control->SetShowCaptions(true);
    EXPECT_EQ(control->FieldWidth(), 60);
}

TEST_F(PatternControl, MovingTheFocusedBoxTakesTheFocusAlong) {
    build("m0 m1 m2 | | |");
    box("m1")->SetFocused(true);
    control->MoveFocusedLeft();
    EXPECT_EQ(layout(), "m1 m0 m2 |  |  | ");
    EXPECT_EQ(name(control->FocusedBox()), "m1");
    EXPECT_EQ(box("m1")->Label()->x(), 4);
    // This move changes nothing and notifies nobody, so the four moves of the test leave only
    // three events.
    control->MoveFocusedLeft(); // at the block's start: nothing
    EXPECT_EQ(layout(), "m1 m0 m2 |  |  | ");
    control->MoveFocusedRight();
    control->MoveFocusedRight();
    EXPECT_EQ(layout(), "m0 m2 m1 |  |  | ");
    EXPECT_EQ(name(control->FocusedBox()), "m1");
    EXPECT_EQ(structureEvents, (std::vector<QString>{"m1", "m1", "m1"}));
}

TEST_F(PatternControl, DraggingDropsBeforeOrAfterTheTarget) {
    panel->show();
    // Mouse events depend on a window that is really on the screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    struct Case {
        const char* name;
        int dropX; // in the target's label; -1 its middle
        bool editable;
        bool move; // the mouse moves past the threshold first
        const char* after;
    };
    // The target m2 is 60 wide with its middle at 30. A drop at 10 puts m0 before it, a drop at 50
    // after it, and a drop at exactly 30 changes nothing.
    const Case cases[] = {
        {"left of the middle", 10, true, true, "m1 m0 m2 |  |  | "},
        {"right of the middle", 50, true, true, "m1 m2 m0 |  |  | "},
        {"exactly the middle", -1, true, true, "m0 m1 m2 |  |  | "},
        {"not editable", 10, false, true, "m0 m1 m2 |  |  | "},
        {"no move, no drag", 10, true, false, "m0 m1 m2 |  |  | "},
    };
    for (const Case& c : cases) {
        control->Clear();
        build("m0 m1 m2 | | |");
        control->SetEditable(c.editable);
        std::vector<QString> changes;
        control->OnChange = [&](TkxFieldDef* b) { changes.push_back(name(b)); };
        QLabel* source = box("m0")->Label();
        QLabel* target = box("m2")->Label();
        const QPoint drop(c.dropX < 0 ? target->width() / 2 : c.dropX, 12);
        QTest::mousePress(source, Qt::LeftButton, {}, QPoint(30, 12));
        EXPECT_EQ(name(control->FocusedBox()), "m0") << c.name; // a press focuses
        if (c.move) {
            // This first move, 6 pixels from the press, starts the drag; the second carries it
            // over the target.
            QTest::mouseMove(source, QPoint(36, 12));
            QTest::mouseMove(target, drop);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, drop);
        EXPECT_EQ(layout(), QString::fromUtf8(c.after)) << c.name;
        const bool dropped = QString::fromUtf8(c.after) != "m0 m1 m2 |  |  | ";
        // The press alone reports one change for m0, even when the control is not editable, and a
        // completed drop reports a second.
        const std::vector<QString> expectedChanges =
            dropped ? std::vector<QString>{"m0", "m0"} : std::vector<QString>{"m0"};
        EXPECT_EQ(changes, expectedChanges) << c.name;
        // After a drop the structure notification names the target m2, not the box that was
        // dragged.
        const std::vector<QString> expectedStructure =
            dropped ? std::vector<QString>{"m2"} : std::vector<QString>{};
        EXPECT_EQ(structureEvents, expectedStructure) << c.name;
        if (dropped) {
            // Once m0 has left the front, m1 moves to 4. Dropped before m2, m0 is second at 4 + 64
            // = 68; dropped after it, third at 4 + 128 = 132.
            EXPECT_EQ(box("m0")->Label()->geometry().topLeft(), QPoint(c.dropX < 30 ? 68 : 132, 38))
                << c.name;
        }
        // The handler writes to a list that lives only for this case, so it is removed before the
        // next Clear and build could call it.
        control->OnChange = nullptr;
    }
}

TEST_F(PatternControl, MouseReportsDoubleClicksAndHovering) {
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    build("m0 m1 | | |");
    std::vector<QString> events;
    control->OnDblClick = [&](TkxFieldDef* b) { events.push_back("dbl " + name(b)); };
    control->OnMouseEnter = [&](TkxFieldDef* b) { events.push_back("enter " + name(b)); };
    control->OnMouseLeave = [&](TkxFieldDef* b) { events.push_back("leave " + name(b)); };
    // Hovering comes from the window system: moves on the window bring the enter and leave events.
    QWindow* window = panel->windowHandle();
    // Translates a point inside a label to panel coordinates, because the moves are sent to the
    // window and not to the label.
    auto over = [&](const QString& n) { return box(n)->Label()->mapTo(panel.get(), QPoint(5, 5)); };
    QTest::mouseMove(window, over("m1"));
    QTest::mouseMove(window, over("m0"));
    QTest::mouseMove(window, over("m1"));
    QTest::mouseDClick(box("m1")->Label(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(name(control->FocusedBox()), "m1");
    // The old box reports its leave before the new one its enter, and the first move has nothing
    // to leave. The double click adds a single event.
    EXPECT_EQ(events,
              (std::vector<QString>{"enter m1", "leave m1", "enter m0", "leave m0", "enter m1", "dbl m1"}));
    // Without a handler a double click only focuses through the press.
    control->OnDblClick = nullptr;
    QTest::mouseDClick(box("m0")->Label(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(name(control->FocusedBox()), "m0");
}

TEST_F(PatternControl, CommandAnswersFollowFocusEditingAndStoreys) {
    build("m0 | u0 | l0 | r0");
    // Deleting needs a focused box, and build leaves none.
    EXPECT_FALSE(control->CanDelete());
    box("u0")->SetFocused(true);
    EXPECT_TRUE(control->CanDelete());
    // From a storey a box can be added only to the other one: u0 allows down but not up, l0 allows
    // up.
    EXPECT_TRUE(control->CanAddDown());
    EXPECT_FALSE(control->CanAddUp());
    box("l0")->SetFocused(true);
    EXPECT_TRUE(control->CanAddUp());
    // Forbidding storeys blocks additions to them even though both already exist.
    control->SetStoreysForbidden(true);
    EXPECT_FALSE(control->CanAddUp());
    control->SetEditable(false);
    EXPECT_FALSE(control->CanDelete());
    EXPECT_FALSE(control->CanAddFirst());
    EXPECT_FALSE(control->CanAddLast());

    // An empty control accepts a fraction; it takes editing, permission for storeys and none
    // present.
    control->Clear();
    control->SetEditable(true);
    control->SetStoreysForbidden(false);
    EXPECT_TRUE(control->CanAddFraction());
    control->SetStoreysForbidden(true);
    EXPECT_FALSE(control->CanAddFraction());
}

TEST_F(PatternControl, ADeletedFieldLeavesAnEmptyBox) {
    build("m0 m1 | | |");
    // The box outlives its field, so a caption handler has to expect a box without one.
    control->OnGetCaption = [](TkxFieldDef* b) {
        return b->FieldDef() ? b->FieldDef()->GetExpression() : QString();
    };
    control->SetShowCaptions(true);
    TFieldDef* f = box("m0")->FieldDef();
    f->deleteObject();
    // Deletion only marks the end of the field; after the release the pointer f must not be
    // followed, and the lookup below shows that no box still holds it.
    catalogue.space().releaseDeleted();
    EXPECT_EQ(layout(), "() m1 |  |  | ");
    EXPECT_EQ(control->FindBox(f), nullptr);
    EXPECT_EQ(control->leftSequence()->Box(0)->Label()->text(), "");
    control->SetShowCaptions(true); // reads every box again
}

TEST_F(PatternControl, AFreedPanelIsForgotten) {
    build("m0 | | |");
    // The labels are children inside the panel and die with it, while the boxes and their fields
    // stay in the control. The second reset in TearDown then finds nothing to free.
    panel.reset();
    EXPECT_EQ(control->DesignPanel(), nullptr);
    EXPECT_EQ(box("m0")->Label(), nullptr);
    control->AddLast(field("m1")); // lays out without a panel
    EXPECT_EQ(layout(), "m0 m1 |  |  | ");
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb): the control with both storeys, a right part, captions and a focused box.
TEST_F(PatternControl, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    build("name thick | upper | lower1 lower2 | right");
    control->OnGetCaption = [](TkxFieldDef* b) {
        return b->FieldDef() ? b->FieldDef()->GetExpression() : QString();
    };
    control->SetShowCaptions(true);
    // One box is selected and another focused, so that the picture shows both highlights beside
    // the plain style.
    box("lower1")->SetSelected(true);
    box("upper")->SetFocused(true);
    panel->show();
    // Gives the window time to be painted before it is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(panel->grab().save(dir + "/designation-pattern-control.png"));
}

} // namespace
