// The pictures around designations: number texts of value cells, where a value's texts go in its
// cell, a rendered cell, and the designation picture on the system clipboard.
#include "Client/model/designations/DesignationPictures.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// Fixture for the tests of value cells. Its helpers build a fresh property value on each call,
// while the font and the cell stay fixed, so expected coordinates can be worked out from the
// cell's numbers and the font's metrics.
class ValueCells : public ::testing::Test {
protected:
    Catalogue catalogue;
    QFont font{QStringLiteral("Sans"), 10};
    // The middle is 20 + 30 / 2 = 35. QRect::center() would give 34, because bottom() is 49, so
    // the expected positions below use 35 and not center().
    const QRect cell{10, 20, 300, 30}; // middle at 35

    // Min and max are absolute bounds, not deviations: format 3 with 10, 9.9 and 10.2 is shown as
    // 10 with +0,2 and -0,1. Format 1 shows the origin alone and format 2 only the two bounds, so
    // the unused arguments are passed as 0.
    TPropValue* number(int formatType, double origin, double min, double max) {
        auto* def = catalogue.named<TPropDef>(QStringLiteral("Размер"));
        def->SetPropType(0);
        auto* v = catalogue.make<TPropValue>();
        v->SetPropDef(def);
        v->SetFormatType(formatType);
        v->SetPropHavingObject(catalogue.make<TMaterial>());
        v->SetBu_Origin(origin);
        v->SetBu_Min(min);
        v->SetBu_Max(max);
        return v;
    }
    TPropValue* text(const QString& value) {
        auto* def = catalogue.named<TPropDef>(QStringLiteral("Марка"));
        def->SetPropType(2);
        auto* v = catalogue.make<TPropValue>();
        v->SetPropDef(def);
        v->SetFormatType(4);
        v->SetPropHavingObject(catalogue.make<TMaterial>());
        v->SetTextValue(value);
        return v;
    }
};

} // namespace

// The cell's numbers keep the decimal comma whatever the program's locale.
TEST_F(ValueCells, NumbersWithACommaWhateverTheLocale) {
    // A default-constructed QLocale takes the current default, which is put back at the end. The
    // loop uses EXPECT and not ASSERT, so a wrong text does not skip that step.
    const QLocale previous;
    // This locale writes a decimal point and groups digits with commas, so a text that followed it
    // would differ from the expected ones, for instance 1,234,567.5 instead of 1234567,5.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Where all three numbers are equal, both deviations are zero and their texts stay empty. The
    // second row is a double just off 0.3 whose tail must not show. In the last row the deviations
    // are 100.2 - 100 and 99.9 - 100, differences that binary doubles do not hold exactly.
    const struct {
        double origin, min, max;
        const char *main, *upper, *lower;
    } rows[] = {
        {10.1, 10.1, 10.1, "10,1", "", ""},
        {0.30000000000000004, 0.30000000000000004, 0.30000000000000004, "0,3", "", ""},
        {1234567.5, 1234567.5, 1234567.5, "1234567,5", "", ""},
        {100, 99.9, 100.2, "100", "+0,2", "-0,1"},
    };
    for (const auto& r : rows) {
        const TPropValueCellLayout got = LayoutPropValueCell(font, cell, number(3, r.origin, r.min, r.max));
        EXPECT_EQ(got.Main, QString::fromUtf8(r.main)) << r.origin;
        EXPECT_EQ(got.Upper, QString::fromUtf8(r.upper)) << r.origin;
        EXPECT_EQ(got.Lower, QString::fromUtf8(r.lower)) << r.origin;
    }
    QLocale::setDefault(previous);
}

TEST(DesignationNumbers, StoreyFontSizes) {
    // The last three pairs have no smaller size of their own and come back unchanged; -1 is what
    // QFont::pointSize() returns for a font sized in pixels. The pair 10 and 8 is the one the cell
    // layout below relies on.
    const std::pair<int, int> rows[] = {{8, 7},   {10, 8}, {12, 10}, {14, 13}, {18, 14},
                                        {24, 18}, {9, 9},  {11, 11}, {-1, -1}};
    for (auto [size, smaller] : rows)
        EXPECT_EQ(StoreyFontSize(size), smaller) << size;
}

// Checks the texts and the rectangles together. Widths and heights are taken from QFontMetrics and
// not written as literals, so the test holds whatever font the system supplies for "Sans".
TEST_F(ValueCells, TextsAndWhereTheyGo) {
    const QFontMetrics fm(font);
    QFont smallFont = font;
    smallFont.setPointSize(8);
    const QFontMetrics small(smallFont);
    // Integer division matters here: a font 17 pixels high gives 35 - 8 = 27.
    const int mainTop = 35 - fm.height() / 2;
    struct Case {
        const char* label;
        TPropValue* value;
        const char* main;
        const char* upper; // "" not drawn
        const char* lower;
    };
    // Deviations of equal size are joined into the main text: 9.9 and 10.1 around 10 give "10
    // ±0,1" and no small texts. Unequal ones go to the small texts, and a zero one is left out, so
    // 10 to 10.2 has only an upper text. Typed text must come through literally, including %s and
    // &.
    const Case cases[] = {
        {"one number", number(1, 10, 0, 0), "10", "", ""},
        {"range", number(2, 0, 10, 12.5), "10 - 12,5", "", ""},
        {"equal deviations", number(3, 10, 9.9, 10.1), "10 ±0,1", "", ""},
        {"deviations of their own", number(3, 10, 9.9, 10.2), "10", "+0,2", "-0,1"},
        {"only an upper deviation", number(3, 10, 10, 10.2), "10", "+0,2", ""},
        {"a tolerance without deviations", number(3, 10, 10, 10), "10", "", ""},
        // Numbers as the user reads them everywhere: ten significant digits, exponent form beyond the
        // ordinary magnitudes.
        {"ten significant digits", number(1, 123456.123456789, 0, 0), "123456,1235", "", ""},
        {"a large number", number(1, 1.5e9, 0, 0), "1,5E+9", "", ""},
        {"a small number", number(1, 2.5e-7, 0, 0), "2,5E-7", "", ""},
        {"a range up to a large number", number(2, 0, 0.5, 1.5e9), "0,5 - 1,5E+9", "", ""},
        {"small deviations", number(3, 1, 1 - 2e-7, 1 + 3e-7), "1", "+3E-7", "-2E-7"},
        {"text", text(QStringLiteral("Ст3")), "Ст3", "", ""},
        {"text typed with %s and quotes", text(QStringLiteral("%s \"1\" &x")), "%s \"1\" &x", "", ""},
    };
    for (const Case& c : cases) {
        const TPropValueCellLayout got = LayoutPropValueCell(font, cell, c.value);
        EXPECT_EQ(got.Main, QString::fromUtf8(c.main)) << c.label;
        // The main text starts 2 pixels inside the cell, at 10 + 2 = 12, and its rectangle is
        // exactly as wide as the text.
        EXPECT_EQ(got.MainRect, QRect(12, mainTop, fm.horizontalAdvance(got.Main), fm.height())) << c.label;
        EXPECT_EQ(got.Upper, QString::fromUtf8(c.upper)) << c.label;
        EXPECT_EQ(got.Lower, QString::fromUtf8(c.lower)) << c.label;
        // The small texts start 4 pixels after the end of the main one: with a main text 20 pixels
        // wide it ends at 12 + 20 = 32, and x is 36.
        const int x = 10 + 6 + fm.horizontalAdvance(got.Main);
        if (!got.Upper.isEmpty()) {
            EXPECT_EQ(got.SmallFont.pointSize(), 8) << c.label;
            // Its bottom one pixel above the middle.
            EXPECT_EQ(got.UpperRect,
                      QRect(x, 35 - 1 - small.height(), small.horizontalAdvance(got.Upper), small.height()))
                << c.label;
        }
        // The lower text starts at 36 and the upper one ends with pixel row 33, so rows 34 and 35
        // stay free between them.
        if (!got.Lower.isEmpty()) {
            EXPECT_EQ(got.LowerRect, QRect(x, 36, small.horizontalAdvance(got.Lower), small.height()))
                << c.label;
        }
    }
    // A value whose derived format is its format draws nothing beside the number.
    TPropValue* same = number(3, 10, 9.9, 10.2);
    // The two ASSERTs prove that only the format changes between the states. Without them the
    // empty upper text below could have another cause than the matching formats.
    ASSERT_NE(same->GetDerivedFormatType(), same->GetFormat());
    same->SetFormatType(1);
    ASSERT_EQ(same->GetDerivedFormatType(), same->GetFormat());
    EXPECT_TRUE(LayoutPropValueCell(font, cell, same).Upper.isEmpty());
    EXPECT_TRUE(LayoutPropValueCell(font, cell, nullptr).Main.isEmpty());
}

TEST_F(ValueCells, ARenderedCellIsNotBlankAndAGridCellReadsItsRow) {
    // Draws into a fresh white image that is larger than the cell, so painting outside the cell
    // can be seen. The painter is ended before the image is returned, because it must not be
    // active on an image that is handed on.
    auto render = [&](auto draw) {
        QImage image(320, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setBrush(Qt::yellow);
        painter.setPen(Qt::black);
        draw(painter);
        painter.end();
        return image;
    };
    // Counts the columns that hold at least one dark pixel; the break keeps a column from counting
    // twice. The yellow fill has a qGray of 215 and white has 255, so with the limit of 128 only
    // the black text counts.
    auto inkedColumns = [](const QImage& image, QRect area) {
        int columns = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++columns;
                    break;
                }
        return columns;
    };
    TPropValue* value = number(3, 10, 9.9, 10.2);
    const QImage image = render([&](QPainter& p) { DrawPropValueCell(p, cell, value); });
    // Column 11 is inside the cell but left of the text, which starts at 12, so this pixel shows
    // the bare fill.
    EXPECT_EQ(QColor(image.pixel(11, 21)), QColor(Qt::yellow)); // filled with the brush
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::white));    // and nothing outside
    const TPropValueCellLayout layout = LayoutPropValueCell(font, cell, value);
    EXPECT_GT(inkedColumns(image, layout.MainRect), 0);
    EXPECT_GT(inkedColumns(image, layout.UpperRect), 0);
    EXPECT_GT(inkedColumns(image, layout.LowerRect), 0);

    // The grid cell takes its value from the row's object.
    QStandardItemModel model(1, 1);
    // The value is stored as the base pointer osys::Object*. QVariant keeps the exact pointer
    // type, so a variant made from TPropValue* would be of a different type.
    model.setData(model.index(0, 0), QVariant::fromValue<osys::Object*>(value),
                  osys::ObjectListModel::ObjectRole);
    QStyleOptionViewItem option;
    option.rect = cell;
    option.font = font;
    // The ink count needs dark text on a light ground, so both colours are set here and do not
    // depend on the system palette.
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    const QImage grid = render([&](QPainter& p) { DrawPropValueGridCell(p, option, model.index(0, 0)); });
    EXPECT_GT(inkedColumns(grid, layout.UpperRect), 0);
    // No object in the row: an empty cell, no failure.
    QStandardItemModel empty(1, 1);
    const QImage blank = render([&](QPainter& p) { DrawPropValueGridCell(p, option, empty.index(0, 0)); });
    EXPECT_EQ(inkedColumns(blank, cell), 0);
}

TEST(DesignationClipboard, APictureWithATransparentBackground) {
    Catalogue catalogue;
    auto* material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* pattern = catalogue.make<TDesignationPattern>();
    material->SetDesignationPattern(pattern);
    Catalogue::clearFieldDefs(pattern);
    catalogue.fieldDef(pattern, 0, QStringLiteral("1"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Text is put on the clipboard first, so the image read later can only come from the copy.
    clipboard->setText(QStringLiteral("прежнее"));

    const QFont font(QStringLiteral("Sans"), 14);
    ASSERT_TRUE(CopyDesignationImageToClipboard(material, &font));
    const QImage image = clipboard->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, image.height() - 1).alpha(), 0);
    // Transparent corners alone would also fit an empty picture, so at least one fully opaque
    // pixel is required. Both loops stop at the first one found.
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x)
        for (int y = 0; y < image.height() && !inked; ++y)
            inked = image.pixelColor(x, y).alpha() == 255;
    EXPECT_TRUE(inked);
    // The object keeps neither the copy of the font nor the colour.
    EXPECT_EQ(material->Font, nullptr);
    EXPECT_FALSE(material->BackGround.isValid());

    // No picture: the clipboard stays as it was.
    clipboard->setText(QStringLiteral("прежнее"));
    // A material without a pattern and a null object both return false. The old text is checked
    // after each call, so a call that clears the clipboard before it fails would be noticed.
    auto* bare = catalogue.named<TMaterial>(QStringLiteral("Без шаблона"));
    EXPECT_FALSE(CopyDesignationImageToClipboard(bare, nullptr));
    EXPECT_EQ(clipboard->text(), "прежнее");
    EXPECT_FALSE(CopyDesignationImageToClipboard(nullptr, &font));
    EXPECT_EQ(clipboard->text(), "прежнее");
}
