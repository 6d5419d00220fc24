// Colour texts, the sort keys of numbers in typo-size texts and long texts cut into paragraphs.
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/PlainText.h"

#include <QComboBox>
#include <QLocale>
#include <gtest/gtest.h>
#include <locale.h>

TEST(ColorTexts, ColourToTextAndBack) {
    const TColor red = RGBToColor(255, 0, 0);
    EXPECT_EQ(red, 0x0000FFu); // red in the lowest byte
    EXPECT_EQ(ColorToText(red), "255.0.0");
    EXPECT_EQ(ColorToText(RGBToColor(1, 2, 3)), "1.2.3");

    const TColor silver = RGBToColor(192, 192, 192);
    const struct {
        const char* text;
        TColor expected;
    } rows[] = {
        {"255.0.0", red},
        {"300.0.0", RGBToColor(44, 0, 0)}, // the low byte of 300
        {"-1.0.0", RGBToColor(255, 0, 0)},
        {"1.2.3.4.5", RGBToColor(1, 2, 3)}, // after the third, ignored
        {"1.2.3.x", RGBToColor(1, 2, 3)},
        {"12.34", silver}, // no "." after the second
        {"12", silver},
        {"abc", silver},
        {"", silver},
        {"1..3", silver},
        {"1.2.", silver},
        {"1.2.x", silver},
        {" 1.2.3", silver},
        {"99999999999.0.0", silver}, // out of range
    };
    for (const auto& r : rows)
        EXPECT_EQ(TextToColor(QString::fromUtf8(r.text)), r.expected) << r.text;
}

TEST(ColorTexts, NineColourBytes) {
    const struct {
        const char* text;
        bool ok;
        std::array<quint8, 9> bytes;
    } rows[] = {
        {"1.2.3.4.5.6.7.8.9", true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1.2", false, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"255.0.0", false, {255, 0, 0, 0, 0, 0, 0, 0, 0}}, // no "." after the third
        {"255.0.0.", true, {255, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1.2.3.4.x", true, {1, 2, 3, 4, 0, 0, 0, 0, 0}},  // the last one reads 0 when no number
        {"1.2.3.x.5", false, {1, 2, 3, 0, 0, 0, 0, 0, 0}}, // followed by "." it must be a number
        {"1.2.3.4.5.6.7.8.9.10", true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"256.257.258.0.", true, {0, 1, 2, 0, 0, 0, 0, 0, 0}},
        {"a.2.3.", false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        std::array<quint8, 9> bytes{};
        EXPECT_EQ(TextToColorBytes(QString::fromUtf8(r.text), bytes), r.ok) << r.text;
        EXPECT_EQ(bytes, r.bytes) << r.text;
    }
}

TEST(ColorTexts, NamedColours) {
    ASSERT_EQ(ColorNames().size(), 16u);
    EXPECT_EQ(ColorNames().front().Name, "Черный");
    EXPECT_EQ(ColorNames().back().Name, "Белый");
    EXPECT_EQ(ColorName(RGBToColor(128, 128, 128)), "Серый");
    EXPECT_EQ(ColorName(RGBToColor(192, 192, 192)), "Серебристый");
    EXPECT_EQ(ColorName(RGBToColor(1, 2, 3)), "1.2.3");

    QComboBox combo;
    combo.addItem("старый");
    FillColorComboItems(&combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.itemText(9), "Красный");
    EXPECT_EQ(combo.itemData(9).toUInt(), RGBToColor(255, 0, 0));
    EXPECT_FALSE(combo.itemIcon(9).isNull());
}

TEST(ColorTexts, GrayBitmapTakesTheMeanAndKeepsAlpha) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 31, 255)); // 61 / 3 = 20
    image.setPixel(1, 0, qRgba(255, 0, 0, 0));    // transparent stays transparent
    GrayBitmap(image);
    EXPECT_EQ(image.pixel(0, 0), qRgba(20, 20, 20, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
    EXPECT_EQ(qRed(image.pixel(1, 0)), 85);

    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 90)});
    indexed.fill(0);
    GrayBitmap(indexed);
    EXPECT_EQ(indexed.pixel(0, 0), qRgb(30, 30, 30));
}

TEST(NumberTexts, SizeKeys) {
    const struct {
        double value;
        const char* key;
    } rows[] = {
        {0, "00000000000000"},
        {1, "10001000000000"},
        {12.5, "10011250000000"},
        {0.5, "09995000000000"},
        {-12.5, "-10011250000000"},
        {1e300, "13001000000000"},
        {1e-300, "07001000000000"},
        {123456789012.0, "10111234567890"}, // ten significant digits
        {9.99999999995, "10011000000000"},  // rounding carries into the exponent
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatSizeValue(r.value), r.key) << r.value;
    EXPECT_LT(FormatSizeValue(0.5), FormatSizeValue(1));
    EXPECT_LT(FormatSizeValue(9), FormatSizeValue(10));
    EXPECT_LT(FormatSizeValue(0), FormatSizeValue(1e-300));
    EXPECT_THROW(FormatSizeValue(std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(NumberTexts, TypoSizeKeys) {
    const struct {
        const char* text;
        const char* key;
    } rows[] = {
        {"", ""},
        {"Круг", "Круг"}, // no digits: the text alone
        {"12,5", "1001125000000012,5"},
        {"12.5", "1001125000000012.5"},
        {"M12x1,5", "1001120000000010001500000000M12x1,5"},
        {",5", "09995000000000,5"},
        {"5.", "100050000000005."},
        {"0", "000000000000000"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NormalizeNumberText(QString::fromUtf8(r.text)), QString::fromUtf8(r.key)) << r.text;

    // Two numbers sort by the first, then by the second, then by the text.
    QStringList texts{"10x2", "2x10", "2x9", "2x9 б", "2x9 а"};
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        return NormalizeNumberText(a) < NormalizeNumberText(b);
    });
    EXPECT_EQ(texts, QStringList({"2x9", "2x9 а", "2x9 б", "2x10", "10x2"}));
}

TEST(NumberTexts, BadPiecesRaiseAndLongTextsAreCut) {
    for (const char* bad : {"1.2.3", "1,2.3", "1..2", "x.y", "a , b"})
        EXPECT_THROW(NormalizeNumberText(QString::fromUtf8(bad)), EConvertError) << bad;
    // A run of digits no double can hold is no number either.
    EXPECT_THROW(NormalizeNumberText(QString(400, '9')), EConvertError);

    const QString many = QString("1 ").repeated(200);
    const QString key = NormalizeNumberText(many);
    EXPECT_EQ(key.size(), 255);
    EXPECT_TRUE(key.startsWith(FormatSizeValue(1) + FormatSizeValue(1)));

    // A surrogate pair is never split at the cut.
    const QString emoji = QString::fromUtf8("😀");
    const QString cut = NormalizeNumberText(QString(254, 'x') + emoji);
    EXPECT_EQ(cut.size(), 254);
}

TEST(NumberTexts, TheProcessLocaleDoesNotMatter) {
    const char* before = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    const QLocale savedQt;
    if (!setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(FormatSizeValue(12.5), "10011250000000");
    EXPECT_EQ(NormalizeNumberText("0.5"), "099950000000000.5");
    setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(savedQt);
}

// A paragraph over the limit is cut after its last blank within it, or at the limit; a letter outside
// the basic plane (two UTF-16 units) is never cut in two; short paragraphs and line breaks stay.
TEST(LongTexts, ParagraphsAreCutAfterABlankOrAtTheLimit) {
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    const struct {
        const char* what;
        QString text;
        QString expected;
    } rows[] = {
        {"short", "ab c\nef", "ab c\nef"},
        {"no blank", "abcdefghij", "abcd\nefgh\nij"},
        {"a blank within the limit", "ab cdefg hi", "ab \ncdef\ng hi"},
        {"each paragraph on its own", "abcdef\nxy\nabcdef", "abcd\nef\nxy\nabcd\nef"},
        {"a pair at the limit", "abc" + clef + "d", "abc\n" + clef + "d"},
        {"empty paragraphs", "\n\nabcdef\n", "\n\nabcd\nef\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WithShortParagraphs(r.text, 4).toStdString(), r.expected.toStdString()) << r.what;
}
