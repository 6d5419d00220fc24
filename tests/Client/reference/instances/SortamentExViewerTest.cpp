// The instance viewer frame: the picture's size against the measured designation and the visible
// area, the redraws a change of the instance's values brings, and an instance that cannot be drawn.
#include "Client/reference/instances/SortamentExViewer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "testsupport/QtPrinting.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// A sortament "Лист" of "Сталь 20" under "ТУ 1" with one instance; the TU pattern shows the sortament
// name and the instance's own "Точность" value.
class Viewer : public ::testing::Test {
protected:
    Catalogue c;
    osys::SystemHandle system{c.ocl()};
    TSortament* sortament = c.named<TSortament>(QStringLiteral("Лист"));
    TMaterial* material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    TGOST_TU* tu = c.make<TGOST_TU>();
    TSortamentEx* instance = c.make<TSortamentEx>();
    TPropDef* precision = c.named<TPropDef>(QStringLiteral("Точность"));
    TPropDefEnumItem* itemA = nullptr;
    TFieldDef* nameField = nullptr;
    std::unique_ptr<TfrmSortamentExViewer> frame;

    void SetUp() override {
        tu->SetGost(c.named<TGOST>(QStringLiteral("ТУ 1")));
        material->GetSortament().Add(sortament);
        TSortamentMaterial* pair = material->GetSortamentMaterial()[0];
        pair->SetGost_TU(tu);
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(testsupport::FirstTypoSize(sortament));
        precision->SetPropType(1);
        itemA = c.make<TPropDefEnumItem>();
        itemA->SetPropDef(precision);
        itemA->SetItemValue(QStringLiteral("А"));
        TDesignationPattern* p = tu->GetDesignationPattern();
        Catalogue::clearFieldDefs(p);
        nameField = c.fieldDef(p, 0, QStringLiteral("6"));
        c.fieldDef(p, 1, {}, nameField, 1, QStringLiteral(" "))->SetPropDef(precision);
        instance->AddEnumPropValue(itemA);
        ASSERT_EQ(BuildDesignation(instance, DesignationFlagsPlain), "Лист А");

        frame = std::make_unique<TfrmSortamentExViewer>();
        frame->resize(300, 200);
        frame->SetSystemHandle(&system);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override { frame.reset(); }

    QSize measured() {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.setFont(frame->DrawingFont());
        return MeasureDesignation(instance, tu->GetDesignationPattern(), painter);
    }
    bool inked() {
        const QImage& p = frame->Picture();
        const QRgb background = p.pixel(p.width() - 1, p.height() - 1);
        for (int x = 0; x < p.width(); ++x)
            for (int y = 0; y < p.height(); ++y)
                if (p.pixel(x, y) != background)
                    return true;
        return false;
    }
};

TEST_F(Viewer, PictureTakesTheMeasuredSizeOrTheVisibleArea) {
    EXPECT_EQ(frame->FontSizeBox()->count(), 10);
    EXPECT_EQ(frame->FontSizeBox()->currentText(), "12");
    EXPECT_EQ(frame->ItalicBox()->text(), "Курс&ив");

    frame->SetSortamentEx(instance);
    EXPECT_EQ(frame->GetSortamentEx(), instance);
    const QSize visible = frame->ScrollBox()->viewport()->size();
    ASSERT_LT(measured().width(), visible.width());
    EXPECT_EQ(frame->Picture().size(), visible); // small: the visible area
    EXPECT_TRUE(inked());

    // Large: the measured size (at least the visible height).
    itemA->SetItemValue(QString(60, QLatin1Char('W')));
    frame->FontSizeBox()->setCurrentIndex(frame->FontSizeBox()->findText("22"));
    QApplication::processEvents();
    const QSize large = measured();
    ASSERT_GT(large.width(), frame->ScrollBox()->viewport()->width());
    EXPECT_EQ(frame->Picture().width(), large.width());
    EXPECT_EQ(frame->Picture().height(), std::max(large.height(), frame->ScrollBox()->viewport()->height()));

    // Italic measures wider.
    const int upright = frame->Picture().width();
    QTest::mouseClick(frame->ItalicBox(), Qt::LeftButton);
    EXPECT_TRUE(frame->DrawingFont().italic());
    EXPECT_GT(frame->Picture().width(), upright);
}

TEST_F(Viewer, ValueChangesRedrawOnce) {
    frame->SetSortamentEx(instance);
    osys::displayAll();
    const int before = frame->DrawCount();

    itemA->SetItemValue(QStringLiteral("Б"));
    osys::displayAll();
    EXPECT_EQ(frame->DrawCount(), before + 1);

    auto* itemB = c.make<TPropDefEnumItem>();
    itemB->SetPropDef(precision);
    itemB->SetItemValue(QStringLiteral("В"));
    instance->AddEnumPropValue(itemB); // another item for the same value
    osys::displayAll();
    EXPECT_EQ(frame->DrawCount(), before + 2);

    instance->DeleteEnumPropValue(precision); // the value goes
    osys::displayAll();
    EXPECT_EQ(frame->DrawCount(), before + 3);

    // Nothing the designation reads: no redraw.
    material->SetCode(QStringLiteral("M-1"));
    osys::displayAll();
    EXPECT_EQ(frame->DrawCount(), before + 3);
}

TEST_F(Viewer, NothingToDraw) {
    // No instance: nothing drawn.
    frame->SetSortamentEx(nullptr);
    EXPECT_EQ(frame->DrawCount(), 0);
    EXPECT_TRUE(frame->Picture().isNull());

    // An instance without pattern: a blank picture of the visible area.
    auto* bare = c.make<TSortamentEx>();
    frame->SetSortamentEx(bare);
    EXPECT_EQ(frame->Picture().size(), frame->ScrollBox()->viewport()->size());
    EXPECT_FALSE(inked());
    EXPECT_TRUE(bare->GetBitMap().isNull());

    // A deleted instance leaves the frame; it draws nothing more.
    frame->SetSortamentEx(instance);
    const int drawn = frame->DrawCount();
    instance->deleteObject();
    osys::displayAll();
    EXPECT_EQ(frame->GetSortamentEx(), nullptr);
    frame->Redraw();
    EXPECT_EQ(frame->DrawCount(), drawn);
}

} // namespace
