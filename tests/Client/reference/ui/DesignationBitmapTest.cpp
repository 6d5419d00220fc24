// Designation pictures drawn offscreen: their size is the measured one, they are not blank, the
// alignment places the text, and neither bad markup nor a failure while building escapes.
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

class DesignationBitmap : public ::testing::Test {
protected:
    Catalogue catalogue;
    TMaterial* material = nullptr;
    TDesignationPattern* pattern = nullptr;

    void SetUp() override {
        material = catalogue.named<TMaterial>(QStringLiteral("Сталь 20"));
        pattern = catalogue.make<TDesignationPattern>();
        material->SetDesignationPattern(pattern);
        Catalogue::clearFieldDefs(pattern);
    }
    TFieldDef* field(int type, const QString& expression, TFieldDef* basedOn = nullptr, int alignment = 1) {
        return catalogue.fieldDef(pattern, type, expression, basedOn, alignment);
    }
    // Material name | "12" / "34" | "ТУ".
    void twoStoreys() {
        TFieldDef* name = field(0, QStringLiteral("1"));
        TFieldDef* line = field(4, {}, name);
        field(3, QStringLiteral("12"), line, 2);
        field(3, QStringLiteral("34"), line, 3);
        field(3, QStringLiteral("ТУ"), line, 1);
    }
    static QSize measured(TPropHavingObject* object, TDesignationPattern* p, const QFont& font) {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.setFont(font);
        return MeasureDesignation(object, p, painter);
    }
    // Columns holding a pixel other than the background's, first and last; -1 when blank.
    static std::pair<int, int> inked(const QImage& image, QColor background) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
};

TEST_F(DesignationBitmap, WithoutPatternIsEmpty) {
    auto* other = catalogue.named<TMaterial>(QStringLiteral("Без шаблона"));
    const QImage image = other->GetBitMap();
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
}

TEST_F(DesignationBitmap, TwoStoreysAreDrawnAtTheMeasuredSize) {
    twoStoreys();
    ASSERT_EQ(material->GetDesignation(), "Сталь 20 12/34 ТУ");
    for (int pointSize : {10, 16}) {
        QFont font(QStringLiteral("Sans"), pointSize);
        material->Font = &font;
        material->BackGround = QColor(Qt::yellow);
        const QImage image = material->GetBitMap();
        material->Font = nullptr;
        const QSize size = measured(material, pattern, font);
        EXPECT_EQ(image.size(), size) << pointSize;
        const QFontMetrics fm(font);
        EXPECT_EQ(size.height(), 12 * (fm.height() / 4)) << pointSize; // two storeys
        EXPECT_GE(inked(image, Qt::yellow).first, 0) << "blank at " << pointSize;
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
    }
    // One storey only: half the height.
    for (TFieldDef* f : pattern->GetFieldDef())
        if (f->GetFieldType() == 4)
            f->deleteObject();
    QFont font(QStringLiteral("Sans"), 10);
    EXPECT_EQ(measured(material, pattern, font).height(), 6 * (QFontMetrics(font).height() / 4));
}

// In a wider rectangle the text stands left (4 widths of "-" in), centred or right.
TEST_F(DesignationBitmap, AlignmentPlacesTheText) {
    twoStoreys();
    const QFont font(QStringLiteral("Sans"), 10);
    const QSize size = measured(material, pattern, font);
    std::pair<int, int> ink[3];
    for (int alignment = 0; alignment < 3; ++alignment) {
        QImage image(size.width() * 3, size.height() + 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        EXPECT_EQ(DrawDesignation(material, pattern, painter, alignment, image.rect()), size);
        painter.end();
        ink[alignment] = inked(image, Qt::white);
        ASSERT_GE(ink[alignment].first, 0) << alignment;
    }
    const int w = QFontMetrics(font).horizontalAdvance(QLatin1Char('-'));
    EXPECT_GE(ink[0].first, 5 * w - 1);
    EXPECT_LT(ink[0].first, ink[2].first);
    EXPECT_LT(ink[2].first, ink[1].first);
    EXPECT_LE(ink[1].second, size.width() * 3 - 4 * w);
}

// A group without its "~" ends the markup and the rest is drawn as text; a group without a code
// draws "?".
TEST_F(DesignationBitmap, BadMarkupEnds) {
    TFieldDef* first = field(3, QStringLiteral("A#(Symbol)12"));
    field(3, QStringLiteral("#(Symbol)~B"), first);
    const QImage image = material->GetBitMap();
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(inked(image, Qt::white).first, 0);
}

// A picture wider than 32767 pixels is not made.
TEST_F(DesignationBitmap, OversizedPictureIsNotMade) {
    field(3, QString(1000, QLatin1Char('W')));
    QFont font(QStringLiteral("Sans"), 72);
    material->Font = &font;
    ASSERT_GT(measured(material, pattern, font).width(), 32767);
    EXPECT_TRUE(material->GetBitMap().isNull());
    material->Font = nullptr;
    EXPECT_FALSE(material->GetBitMap().isNull());
}

// A failure while building leaves the picture as it got and is not passed on.
TEST_F(DesignationBitmap, FailureLeavesThePicture) {
    twoStoreys();
    const int depth = catalogue.space().maxDerivationDepth();
    catalogue.space().setMaxDerivationDepth(1);
    QImage image;
    EXPECT_NO_THROW(image = material->GetBitMap());
    EXPECT_TRUE(image.isNull());
    catalogue.space().setMaxDerivationDepth(depth);
    EXPECT_FALSE(material->GetBitMap().isNull());
}

} // namespace
