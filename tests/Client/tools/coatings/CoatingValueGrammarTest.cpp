// The number texts of the coating assignment cells: what the editor's pattern lets through and what
// each accepted text stores, refusals leaving the record untouched.
#include "Client/tools/coatings/CoatingValueGrammar.h"
#include "Client/model/values/PropDefCommon.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Drives one table of texts through two separate checks, the editor's pattern and then the reader,
// so a row can pass the first and fail the second: "20 - 10" has the right shape but its bounds
// are reversed. A second test pins the wording of the refusal message.
struct GrammarCase {
    const char* text;
    bool matches; // the editor's pattern takes it
    bool stored;  // it reads into a record
    // 1 for a single number, 2 for a range; refused rows leave this and the numbers out, and they
    // are not compared.
    int format;
    // For a range, origin repeats min and high is the width: "-5 - -1,5" gives -1.5 - (-5) = 3.5.
    double origin, min, max, high;
};

const GrammarCase kCases[] = {
    {"12", true, true, 1, 12, 12, 12, 0},
    {"-1,5", true, true, 1, -1.5, -1.5, -1.5, 0},
    {"1.5", true, true, 1, 1.5, 1.5, 1.5, 0},
    {"2e3", true, true, 1, 2000, 2000, 2000, 0},
    {"1,5E-2", true, true, 1, 0.015, 0.015, 0.015, 0},
    {"10 - 20", true, true, 2, 10, 10, 20, 10},
    {"-5 - -1,5", true, true, 2, -5, -5, -1.5, 3.5},
    {"7 - 7", true, true, 2, 7, 7, 7, 0},
    {"20 - 10", true, false},
    {"1e999", true, false},
    {"1 - 1e999", true, false},
    {"1,", false, false},
    {"1 -2", false, false},
    {"1-2", false, false},
    {"abc", false, false},
    {"", false, false},
    {" 12", false, false},
    {"1.2.3", false, false},
    {"+1", false, false},
};

} // namespace

TEST(CoatingValueGrammar, EachTextMatchesAndStoresAsExpected) {
    const QRegularExpression pattern(CoatingNumberPattern());
    ASSERT_TRUE(pattern.isValid());
    for (const GrammarCase& c : kCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // hasMatch() searches anywhere in the text, so " 12" fails only if the pattern itself is
        // anchored at both ends.
        EXPECT_EQ(pattern.match(text).hasMatch(), c.matches);
        TPropValueRec rec;
        // Marker values no row expects, so a field the reader skips or wrongly writes shows up.
        rec.FormatType = 99;
        rec.Origin = rec.Min = rec.Max = rec.High = rec.Low = -777;
        rec.Text = QStringLiteral("kept");
        // A mismatch here ends the whole test, leaving later rows unchecked.
        ASSERT_EQ(ReadCoatingNumber(text, nullptr, rec), c.stored);
        EXPECT_EQ(rec.Text, QStringLiteral("kept"));
        if (!c.stored) {
            EXPECT_EQ(rec.FormatType, 99);
            EXPECT_EQ(rec.Origin, -777);
            EXPECT_EQ(rec.High, -777);
            continue;
        }
        EXPECT_EQ(rec.FormatType, c.format);
        EXPECT_DOUBLE_EQ(rec.Origin, c.origin);
        EXPECT_DOUBLE_EQ(rec.Min, c.min);
        EXPECT_DOUBLE_EQ(rec.Max, c.max);
        EXPECT_DOUBLE_EQ(rec.High, c.high);
        EXPECT_EQ(rec.Low, 0);
        EXPECT_EQ(rec.Factor, 1.0);
    }
}

TEST(CoatingValueGrammar, ErrorNamesTextAndColumn) {
    EXPECT_EQ(CoatingNumberError(QStringLiteral("20 - 10"), QStringLiteral("Толщина (мкм)")),
              QStringLiteral("\"20 - 10\" - Недопустимое значение свойства Толщина (мкм)"));
}
