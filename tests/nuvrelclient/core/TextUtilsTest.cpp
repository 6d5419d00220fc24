/*
 * These table-driven checks fix the exact results of the text helpers, the file format table and
 * the lookup of the access key setting. Rows hold an input beside its expected result, and
 * SCOPED_TRACE adds the input or row number to a failure. Helpers that fill or change a string are
 * checked twice, by their return value and by what they leave in the string. Number tests set the
 * regional setting through a LocaleScope, because the meaning of a comma depends on it. The access
 * key test also writes to the registry and removes its value at the end.
 */
#include "nuvrelclient/core/TextUtils.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/system/Registry.h"

TEST(FileFormats, TableRowByRow) {
    // Row order is part of the check. If FileFormatCount grows without a new row here, the missing
    // entries are null and the comparison fails; if it shrinks, the surplus rows no longer
    // compile.
    const char* const expected[FileFormatCount][3] = {
        {"SAT", "1", ".sat"},        {"XT", "2", ".x_t"},         {"STEP", "3", ".step"},
        {"IGES", "4", ".igs"},       {"WRL", "5", ".wrl"},        {"STL", "6", ".stl"},
        {"BMP", "100", ".bmp"},      {"GIF", "101", ".gif"},      {"JPG", "102", ".jpg"},
        {"PNG", "103", ".png"},      {"TIF", "104", ".tif"},      {"TGA", "105", ".tga"},
        {"PCX", "106", ".pcx"},      {"WMF", "116", ".wmf"},      {"EMF", "117", ".emf"},
        {"DXF", "201", ".dxf"},      {"PREVGIF", "1001", ".gif"}, {"PREVJPG", "1002", ".jpg"},
        {"PREVPNG", "1003", ".png"}, {"FRW", "2001", ".frw"},     {"M3D", "2002", ".m3d"},
        {"A3D", "2003", ".a3d"},
    };
    for (int i = 0; i < FileFormatCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(FileFormats[i].Name, expected[i][0]);
        EXPECT_STREQ(FileFormats[i].Code, expected[i][1]);
        EXPECT_STREQ(FileFormats[i].Extension, expected[i][2]);
    }
}

TEST(FileFormats, AccessKeyIsASettingWithTheShippedDefault) {
    ASSERT_EQ(std::strlen(DefaultNvUtilsAccessKey), 13u);
    // Blanks, control characters and codes above 126 are refused.
    for (const char* p = DefaultNvUtilsAccessKey; *p; ++p)
        EXPECT_TRUE(*p > ' ' && *p < 127);
    // This must run before the value is written below, since a stored value takes the place of the
    // default.
    EXPECT_EQ(NvUtilsAccessKey(), DefaultNvUtilsAccessKey);
    platform::RegistryKey key(platform::RegistryRoot::LocalMachine,
                              "Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS");
    ASSERT_TRUE(key.writeString("UtilsAccessKey", "Site-Key-0001"));
    EXPECT_EQ(NvUtilsAccessKey(), "Site-Key-0001");
    // Without this, the stored key would remain and the default check above could fail on a later
    // run.
    key.deleteValue("UtilsAccessKey");
}

// The two functions answer different questions. PART:12 is a safe name although filtering drops
// its colon, and it's keeps its apostrophe. A name becomes unsafe when it mixes both kinds of
// quotes, though either kind alone is accepted.
TEST(TextUtils, SafeNamesAndFilteredCharacters) {
    struct Row {
        QString text;
        bool safe;
        QString filtered;
    } rows[] = {
        {"", true, ""},
        {"Болт М10", true, "Болт М10"},
        {"ГОСТ \"7798\"", true, "ГОСТ 7798"},
        {"it's", true, "it's"},
        {"\"it's\"", false, "it's"},
        {"a[b]c", false, "abc"},
        {"x{y|z}", false, "xyz"},
        {"tab\there", false, "tabhere"},
        {"PART:12", true, "PART12"},
        {QString("nul") + QChar(0), true, QString("nul") + QChar(0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(IsSafeName(r.text), r.safe);
        EXPECT_EQ(FilterChars(r.text), r.filtered);
    }
}

TEST(TextUtils, ParseDecimalTextTakesBothSeparatorsUnderAnyRegionalSetting) {
    // The same expectations run under both settings, so neither the point nor the comma may depend
    // on the locale.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_DOUBLE_EQ(ParseDecimalText("9,5"), 9.5);
        EXPECT_DOUBLE_EQ(ParseDecimalText(" -12.25 "), -12.25);
        EXPECT_DOUBLE_EQ(ParseDecimalText("1e3"), 1000);
        // Zero is also the answer for text that is no number, so a caller can't tell it from a
        // real zero.
        EXPECT_DOUBLE_EQ(ParseDecimalText("М10"), 0);
        EXPECT_DOUBLE_EQ(ParseDecimalText(""), 0);
        // Qt's own conversion accepts this word as infinity, so the function has to refuse it
        // itself.
        EXPECT_DOUBLE_EQ(ParseDecimalText("inf"), 0);
        EXPECT_DOUBLE_EQ(ParseDecimalText("1.000,5"), 0); // two separators: not a number
    }
}

TEST(TextUtils, CompareNumberTexts) {
    // The Russian setting makes 9,5 a number. As numbers 10 is above 9,5, while compared as text
    // it would come first. If a side is no number, as with M10, the texts are compared, ignoring
    // case.
    LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    struct Row {
        QString a, b;
        int sign;
    } rows[] = {
        {"10", "9,5", 1},   {"9.5", "9,5", 0}, {"2", "10", -1},   {"Болт", "БОЛТ", 0},
        {"abc", "abd", -1}, {"M10", "10", 1},  {"-1", "-1.5", 1}, {"", "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.a + " / " + r.b).toStdString());
        const int c = CompareNumberTexts(r.a, r.b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
    }
    // CompareNumberItems takes positions in the list, not texts. Items 0 and 2 differ as text but
    // are equal as numbers.
    const QStringList list{"10", "9,5", "10.0"};
    EXPECT_EQ(CompareNumberItems(list, 1, 1), 0);
    EXPECT_GT(CompareNumberItems(list, 0, 1), 0);
    EXPECT_EQ(CompareNumberItems(list, 0, 2), 0);
}

TEST(TextUtils, Words) {
    struct Row {
        QString text, delimiters;
        int n;
        // Positions count from 1, and 0 means there is no such word. In [first][second] the second
        // word starts at character 9, after the seven characters of [first] and one more bracket.
        int position;
        QString word;
        // Delimiters are a set of single characters, and a run of them makes no empty words: ;;x;;
        // holds one word. With no delimiters the whole text is one word.
        int count;
    } rows[] = {
        {"[first][second]", "[]", 2, 9, "second", 2},
        {"[first][second]", "[]", 1, 2, "first", 2},
        {"[first][second]", "[]", 3, 0, "", 2},
        {"  a  bb ", " ", 2, 6, "bb", 2},
        {";;x;;", ";", 1, 3, "x", 1},
        {"", " ", 1, 0, "", 0},
        {";;;", ";", 1, 0, "", 0},
        {"a,b;c", ",;", 3, 5, "c", 3},
        {"abc", "", 1, 1, "abc", 1},
        {"abc", " ", 0, 0, "", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(WordPosition(r.n, r.text, r.delimiters), r.position);
        EXPECT_EQ(ExtractNthWord(r.n, r.text, r.delimiters), r.word);
        EXPECT_EQ(CountWords(r.text, r.delimiters), r.count);
    }
}

TEST(TextUtils, ReplaceAllDoesNotSearchReplacedParts) {
    // Searching the inserted text again would never end here, as each replacement contains the
    // searched letter.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("a/b/c", "/", "\\"), "a\\b\\c");
    EXPECT_EQ(ReplaceAll("Aa", "a", "x"), "Ax");
    // The match takes the first three characters, so the overlapping second start at character 3
    // is gone and b remains.
    EXPECT_EQ(ReplaceAll("abab", "aba", "-"), "-b");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextUtils, ExtractBetween) {
    struct Row {
        QString start, end, text;
        // The flag is needed because an empty result can be a success, as in a[]b. An empty start
        // marker means the beginning of the text, and an empty end marker means its end.
        bool found;
        QString result;
    } rows[] = {
        {"<CADTYPE>", "</CADTYPE>", "x<CADTYPE>PURE</CADTYPE>y", true, "PURE"},
        {"[", "]", "a[]b", true, ""},   // end marker right after the start marker
        {"[", "]", "a]b[c", false, ""}, // end marker before the start marker
        {"[", "", "PART:1[d=10][l=20]", true, "d=10][l=20]"},
        {"", ":", "PART:1", true, "PART"},
        {"", "", "abc", true, "abc"},
        {":", "[", "PART:123[d=10]", true, "123"},
        {"[", "]", "no markers", false, ""},
        {"[", "]", "a[b", false, ""},          // end marker missing
        {"<A>", "</A>", "xyz</A>", false, ""}, // start marker missing, end marker present
        {"<SLAVESPC>", "</SLAVESPC>", "123456789012</SLAVESPC>", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // The old content shows that a failed search clears the result instead of leaving it
        // untouched.
        QString result = "stale";
        EXPECT_EQ(ExtractBetween(r.start, r.end, r.text, result), r.found);
        EXPECT_EQ(result, r.result);
    }
}

TEST(TextUtils, ExtractBetweenNth) {
    struct Row {
        QString start, end, text;
        // Counts start markers from 1, and the end marker is searched after the chosen one. With
        // 0, or with an empty start marker, the text is taken from its beginning, so n = 5 still
        // gives a for a]b].
        int n;
        bool found;
        QString result;
    } rows[] = {
        {"[", "]", "[first][second]", 2, true, "second"},
        {"[", "]", "[first][second]", 1, true, "first"},
        {"[", "]", "[first][second]", 3, false, ""},
        {"[", "]", "a]b[c]", 0, true, "a"},
        {"[", "", "[a][b]", 2, true, "b]"},
        {"", "]", "a]b]", 5, true, "a"},
        {"[", "]", "[first", 1, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.text + " n=" + QString::number(r.n)).toStdString());
        QString result = "stale";
        EXPECT_EQ(ExtractBetweenNth(r.start, r.end, r.text, r.n, result), r.found);
        EXPECT_EQ(result, r.result);
    }
}

TEST(TextUtils, DeleteBetween) {
    struct Row {
        QString start, end, text;
        // On success the markers go together with the text between them; on failure the text stays
        // as it was.
        bool done;
        QString after;
    } rows[] = {
        {"<FXCLOC>", "</FXCLOC>", "a<FXCLOC>FXC:x</FXCLOC>b", true, "ab"},
        {"[", "]", "x[]y", true, "xy"},
        {"[", "", "ab[cd", true, "ab"},
        {"", "]", "ab]cd", true, "cd"},
        {"[", "]", "a]b[c", false, "a]b[c"},
        {"[", "]", "abc", false, "abc"},
        {"[", "]", "a[bc", false, "a[bc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // DeleteBetween changes its argument, so each row works on a copy.
        QString text = r.text;
        EXPECT_EQ(DeleteBetween(r.start, r.end, text), r.done);
        EXPECT_EQ(text, r.after);
    }
}
