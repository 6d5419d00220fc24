/*
 * Checks the text comparer through its three entries: match, which takes an operation code,
 * compare, which takes a small mode number, and the static like, which takes only a value and a
 * pattern. The first two run tables of literals, decoded from UTF-8, so Cyrillic letters must fold
 * case as Latin ones do. The third sets one long pattern against a long run of equal letters.
 */
#include "platform/objectsystem/ocl/TextComparer.h"
#include "testsupport/QtPrinting.h"

#include <gtest/gtest.h>

using namespace osys::ocl;

// The empty pattern decides before the operation does: code 3 accepts "Сталь" against "", yet
// rejects it against "Сталь".
TEST(TextComparer, MatchByOperation) {
    const struct {
        const char* value;
        const char* pattern;
        // A plain int, so that rows can pass bare codes such as 3 or 12 beside the named
        // constants.
        int operation;
        bool matches;
    } cases[] = {
        // An empty pattern and operation 0 match everything, "does not contain" included.
        {"Сталь", "", TextComparer::NotContains, true},
        {"Сталь", "", 3, true},
        {"", "", TextComparer::Equal, true},
        {"Сталь", "x", TextComparer::None, true},
        // Equal, ignoring case.
        {"Сталь 20", "СТАЛЬ 20", TextComparer::Equal, true},
        {"Сталь 20", "сталь 20", TextComparer::SameText, true},
        {"Сталь 20", "Сталь", TextComparer::Equal, false},
        // Begins with.
        {"СТАЛЬ 20", "сталь", TextComparer::BeginsWith, true},
        {"СТА", "СТАЛЬ", TextComparer::BeginsWith, false},
        {"Сталь", "Сталь", TextComparer::BeginsWith, true},
        // Contains and does not contain.
        {"Сталь 20", "ЛЬ 2", TextComparer::Contains, true},
        {"Сталь 20", "30", TextComparer::Contains, false},
        {"Сталь 20", "30", TextComparer::NotContains, true},
        {"Сталь 20", "ль", TextComparer::NotContains, false},
        // Patterns: "*" and "%" any run, "?" and "_" one character, anchored at both ends.
        {"Сталь 20", "Ст*20", TextComparer::Like, true},
        {"СТ20", "Ст*20", TextComparer::Like, true},
        {"Сталь 20А", "Ст*20", TextComparer::Like, false},
        {"Сталь", "Ст?ль", TextComparer::Like, true},
        {"СТОЛЬ", "Ст?ль", TextComparer::Like, true},
        {"Стааль", "Ст?ль", TextComparer::Like, false},
        {"Сталь", "ст_ль", TextComparer::Like, true},
        {"Сталь", "%", TextComparer::Like, true},
        {"", "%", TextComparer::Like, true},
        {"", "_", TextComparer::Like, false},
        {"abcabd", "%ab_", TextComparer::Like, true},
        {"abcab", "%ab_", TextComparer::Like, false},
        {"aaa", "a%a%a", TextComparer::Like, true},
        {"aa", "a%a%a", TextComparer::Like, false},
        // Every other character stands for itself.
        {"12.5", "12.5", TextComparer::Like, true},
        {"1235", "12.5", TextComparer::Like, false},
        {"a[b]c", "a[b]c", TextComparer::Like, true},
        {"ab", "a[b]", TextComparer::Like, false},
        {"a+b^", "A+B^", TextComparer::Like, true},
        {"x\\y", "x\\_", TextComparer::Like, true},
        // Ordering codes mean nothing for texts.
        {"b", "a", 3, false},
        {"Сталь", "Сталь", 3, false},
        {"Сталь", "Сталь", 2, false},
        {"Сталь", "Сталь", 12, false},
    };
    const TextComparer& c = textComparer();
    for (const auto& t : cases) {
        // All rows share one expectation, so the trace tells which one failed. Chained arg() calls
        // also search the text already filled in, so the pattern, which may hold "%", goes in
        // last.
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QString::fromUtf8(t.value))
                         .arg(t.operation)
                         .arg(QString::fromUtf8(t.pattern))
                         .toStdString());
        EXPECT_EQ(c.match(QString::fromUtf8(t.value), QString::fromUtf8(t.pattern), t.operation), t.matches);
    }
}

// Mode 0 tests the beginning, 1 any position, 2 the whole text and 3 a pattern. Modes outside that
// range, such as 7 and -1, accept the value, and so does an empty pattern.
TEST(TextComparer, CompareByMode) {
    const struct {
        const char* value;
        const char* pattern;
        int mode;
        bool matches;
    } cases[] = {
        {"Steel", "st", 0, true},    {"Steel", "te", 0, false},   {"Steel", "EE", 1, true},
        {"Steel", "ste", 2, false},  {"Steel", "STEEL", 2, true}, {"Steel", "s%L", 3, true},
        {"Steel", "s?eel", 3, true}, {"Steel", "x", 7, true},     {"Steel", "x", -1, true},
        {"Steel", "", 2, true},
    };
    for (const auto& t : cases)
        EXPECT_EQ(textComparer().compare(QString::fromUtf8(t.value), QString::fromUtf8(t.pattern), t.mode),
                  t.matches)
            << t.value << " " << t.mode << " " << t.pattern;
}

// The pattern engine needs no backtracking beyond the last "%": a hostile pattern ends quickly.
TEST(TextComparer, LikeHasNoRunawayPatterns) {
    // The first value has no "b" at its end, so the match must fail after trying. With "b" added,
    // 199 of the "%a" pairs take one letter each, the last "%" takes 4800, and "ab" meets the end.
    const QString value = QString(5000, QLatin1Char('a'));
    const QString pattern = QStringLiteral("%a").repeated(200) + QStringLiteral("b");
    EXPECT_FALSE(TextComparer::like(value, pattern));
    EXPECT_TRUE(TextComparer::like(value + QLatin1Char('b'), pattern));
}
