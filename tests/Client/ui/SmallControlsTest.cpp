// The page bar, the picture picker, the percentage track bar, the grey image list and the pictures of
// the status panels.
#include "Client/base/DialogService.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/kxImageListTransformer.h"
#include "Client/ui/kxImageSelect.h"
#include "Client/ui/kxPageControlOutLook.h"
#include "Client/ui/kxTrackBar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// One flat colour lets a test recognise a picture from any single pixel. The size is the side of a
// square in pixels.
QImage Filled(int size, QColor color) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// SetPageControl makes one button per tab and hides the tab widget's own tab bar. The host is
// given no layout here, so the one activated below comes from the bar, which splits its buttons
// around the page area at the active index.
TEST(PageBar, ButtonsOfThePagesUpToTheActiveOneStandAboveThePageArea) {
    QWidget host;
    host.resize(200, 400);
    auto* pages = new QTabWidget(&host);
    for (const char* caption : {"Материалы", "Обработки", "Формы", "Документы", "Сортаменты"})
        pages->addTab(new QWidget, QString::fromUtf8(caption));
    TkxPageControlOutLook bar;
    bar.setObjectName("pcTrees");
    bar.SetPageControl(pages);
    // Fatal on a mismatch, because the checks below index the buttons up to 4.
    ASSERT_EQ(bar.Buttons().size(), 5u);
    EXPECT_EQ(bar.Buttons()[3]->objectName(), "pcTrees_Button3");
    EXPECT_EQ(bar.Buttons()[3]->text(), "Документы");
    EXPECT_EQ(bar.Buttons()[3]->height(), 22);
    EXPECT_TRUE(pages->tabBar()->isHidden());
    EXPECT_EQ(pages->currentIndex(), 0);

    host.show();
    bar.ShowPageIndex(2);
    // Qt recomputes a layout on a later event. Activating it here makes the geometries read below
    // current.
    host.layout()->activate();
    EXPECT_EQ(pages->currentIndex(), 2);
    // From top to bottom: buttons 0, 1, 2, the page area, buttons 3, 4.
    QList<QWidget*> order{bar.Buttons()[0], bar.Buttons()[1], bar.Buttons()[2], pages,
                          bar.Buttons()[3], bar.Buttons()[4]};
    // QRect::bottom() is top + height - 1, so direct neighbours still pass the strict comparison
    // while an overlap of one pixel fails.
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->geometry().bottom(), order[i]->geometry().top()) << i;
    // With page 2 active, buttons 3 and 4 are pushed to the lower edge. The last pixel row of the
    // host is its height minus one.
    EXPECT_EQ(bar.Buttons()[4]->geometry().bottom(), host.height() - 1);

    // Clicking a button opens its page; a hidden or disabled page hides its button.
    bar.Buttons()[4]->click();
    EXPECT_EQ(pages->currentIndex(), 4);
    // QTabWidget has no signal for a tab being enabled or shown, so the bar learns of both changes
    // through UpdateButtons.
    pages->setTabEnabled(1, false);
    pages->setTabVisible(3, false);
    bar.UpdateButtons();
    EXPECT_TRUE(bar.Buttons()[1]->isHidden());
    EXPECT_TRUE(bar.Buttons()[3]->isHidden());
    EXPECT_FALSE(bar.Buttons()[0]->isHidden());
    bar.ShowSheet(pages->widget(0));
    EXPECT_EQ(pages->currentIndex(), 0);
    // A hidden button keeps its slot, so page 2 still belongs to button 2 although button 1 is
    // hidden.
    EXPECT_EQ(bar.FindButton(pages->widget(2)), bar.Buttons()[2]);

    // The host owns the tab widget; deleting it early also takes it off the host's child list, so
    // it is not deleted twice.
    delete pages; // the bar lets go of it and of its buttons
    EXPECT_EQ(bar.PageControl(), nullptr);
    EXPECT_TRUE(bar.Buttons().empty());
}

// Writes one picture of the accepted size, one too large and one text file named like a bitmap,
// then counts the picker's callbacks. File choices are queued in the dialog service before Select
// is called, and Select takes them in the order given.
class PicturePicker : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with half of
        // its files.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(Filled(16, Qt::red).save(Path("red16.bmp")));
        ASSERT_TRUE(Filled(32, Qt::blue).save(Path("blue32.bmp")));
        // The name passes for a bitmap but the content does not, so loading fails on the data and
        // not on the name.
        QFile text(Path("notes.bmp"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("не рисунок");
        picker.OnSelect = [this](TkxImageSelect*) { ++selected; };
        picker.OnClear = [this](TkxImageSelect*) { ++cleared; };
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TTestDialogService dialogs;
    TkxImageSelect picker;
    int selected = 0;
    int cleared = 0;
};

// The size check runs on the loaded picture before it replaces the current one. A refusal shows no
// message and opens the chooser again, so Select ends with a fitting picture or an empty answer.
TEST_F(PicturePicker, SelectTakesOnlySixteenBySixteenPictures) {
    EXPECT_FALSE(picker.ButtonClear()->isEnabled());
    EXPECT_EQ(picker.width(), 100);

    // A 32 by 32 file is refused: the chooser is asked again, and cancelling there changes nothing.
    dialogs.AnswerFile(Path("blue32.bmp"));
    dialogs.AnswerFile("");
    picker.Select();
    // Two questions for one Select call: the first answer was refused, the second, empty,
    // cancelled.
    ASSERT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_EQ(dialogs.Asked()[0].Filter, "Bitmaps (*.bmp) (16x16) (*.bmp)");
    EXPECT_TRUE(picker.Picture().isNull());
    EXPECT_EQ(selected, 0);

    dialogs.AnswerFile(Path("red16.bmp"));
    picker.Select();
    EXPECT_EQ(picker.Picture().size(), QSize(16, 16));
    EXPECT_EQ(picker.Picture().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_TRUE(picker.ButtonClear()->isEnabled());
    // The combo box stands at 0 while there is a picture, even with no image list set; -1 means no
    // picture.
    EXPECT_EQ(picker.ButtonComboBox()->currentIndex(), 0);
    EXPECT_EQ(selected, 1);

    // OnCanSelect has the last word.
    picker.OnCanSelect = [](TkxImageSelect*, bool& canClose) { canClose = !canClose; };
    // Drops the three questions asked so far, so the count below covers the next Select alone.
    dialogs.Clear();
    // The handler receives the result of the size check and inverts it: the 16 by 16 file turns
    // from accepted to refused, then the 32 by 32 file from refused to accepted.
    dialogs.AnswerFile(Path("red16.bmp"));
    dialogs.AnswerFile(Path("blue32.bmp"));
    picker.Select();
    EXPECT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_EQ(picker.Picture().size(), QSize(32, 32));
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// Covers both ways of failing, a file that exists but cannot be decoded and a file that does not
// exist. The new picture must load before the old one is given up.
TEST_F(PicturePicker, AFileThatIsNoPictureKeepsTheOldOne) {
    const QImage old = Filled(16, Qt::green);
    picker.SetPicture(&old);
    for (const QString& bad : {Path("notes.bmp"), Path("missing.bmp")}) {
        SCOPED_TRACE(bad.toStdString());
        dialogs.Clear();
        dialogs.AnswerFile(bad);
        picker.Select();
        // Fatal, because the next lines read message 0.
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Error loading file.\n\n"));
        // Some reason must follow the fixed heading. Its wording is left open, as it can differ
        // between the two failures.
        EXPECT_GT(dialogs.MessageTexts()[0].size(), QString("Error loading file.\n\n").size());
        // QImage compares by content, so this checks the pixels and not that it is the same
        // object.
        EXPECT_EQ(picker.Picture(), old);
        // Setting the picture from code does not count as a selection either, so the counter is
        // still at zero.
        EXPECT_EQ(selected, 0);
    }
}

TEST_F(PicturePicker, ClearAndTheImageListDropDown) {
    const QImage picture = Filled(16, Qt::red);
    picker.SetPicture(&picture);
    picker.ButtonClear()->click();
    EXPECT_TRUE(picker.Picture().isNull());
    EXPECT_FALSE(picker.ButtonClear()->isEnabled());
    EXPECT_EQ(picker.ButtonComboBox()->currentIndex(), -1);
    EXPECT_EQ(cleared, 1);

    TImageList images;
    images.Add(Filled(16, Qt::yellow));
    images.Add(Filled(16, Qt::cyan));
    picker.SetOptions(TkxImageSelectOptions(soComboBox) | soSelect | soClear);
    // The list is given after soComboBox is on; the options without it, set further down, let go
    // of the list.
    picker.SetImages(&images);
    EXPECT_EQ(picker.ButtonComboBox()->count(), 2);
    EXPECT_TRUE(picker.ButtonComboBox()->isEnabled());
    // Emits the signal of a user's choice. Qt does not send activated when the index is changed by
    // code.
    picker.ButtonComboBox()->activated(1);
    EXPECT_EQ(picker.Picture().pixelColor(0, 0), QColor(Qt::cyan));
    EXPECT_TRUE(picker.ShowsPicture());
    EXPECT_TRUE(picker.ButtonClear()->isEnabled());

    picker.SetOptions(soSelect);
    EXPECT_TRUE(picker.ButtonClear()->isHidden());
    // The local list dies at the end of this body, before the picker of the fixture, which by then
    // no longer refers to it.
    EXPECT_EQ(picker.Images(), nullptr);
}

// The thumb starts at 5 and travels width - 10 pixels; in percent mode the rows above position 0
// come out one pixel less. Width 150, position 50: 5 + 70 - 1 = 74. Width 60, position 7: 50 *
// 0.07 = 3.5, rounded to 4, and 5 + 4 - 1 = 8.
TEST(TrackBar, ThumbPositionsRoundHalvesToEven) {
    const struct {
        int width;
        bool percent;
        int max;
        int position;
        int x;
    } rows[] = {
        {150, true, 100, 0, 5},     {150, true, 100, 50, 74},
        {150, true, 100, 100, 144}, {60, true, 100, 5, 6}, // 2.5 rounds to 2
        {60, true, 100, 7, 8},                             // 3.5 rounds to 4
        {35, false, 10, 1, 7},                             // 2.5 rounds to 2, no percent correction
        {35, false, 10, 3, 13},                            // 7.5 rounds to 8
        {35, false, 0, 3, 5},                              // an empty range keeps the thumb at the start
    };
    for (const auto& r : rows) {
        TkxTrackBar bar;
        bar.resize(r.width, 23);
        // A new bar is in percent mode, where the maximum stays 100, so percent has to be set
        // before the maximum or the rows with 10 and 0 would not get theirs.
        bar.Properties().SetPercent(r.percent);
        bar.Properties().SetMax(r.max);
        EXPECT_EQ(bar.ThumbX(r.position), r.x) << r.width << " " << r.position;
    }
}

TEST(TrackBar, PositionKeysAndMouse) {
    TkxTrackBar bar;
    EXPECT_EQ(bar.size(), QSize(150, 23));
    bar.resize(150, 60);
    // The height is fixed: asking for 60 leaves 23.
    EXPECT_EQ(bar.height(), 23);
    int changes = 0;
    bar.OnChange = [&](TkxTrackBar*) { ++changes; };

    bar.SetPosition(100);
    bar.SetPosition(150);
    // Positions beyond the range are clamped to its end.
    EXPECT_EQ(bar.Position(), 100);
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.Position(), 99);
    QTest::keyClick(&bar, Qt::Key_Up);
    QTest::keyClick(&bar, Qt::Key_Down);
    QTest::keyClick(&bar, Qt::Key_Down);
    EXPECT_EQ(bar.Position(), 98);
    // Two SetPosition calls and four keys make six, so the call clamped from 150 to 100 is counted
    // although the position stayed at 100.
    EXPECT_EQ(changes, 6);

    // A click beside the thumb steps by one toward it, however far away.
    bar.SetPosition(50);
    // The thumb for 50 stands at 74, so 148 lies to its right and steps up; 1 lies to its left and
    // steps down again.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(148, 10));
    EXPECT_EQ(bar.Position(), 51);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(1, 10));
    EXPECT_EQ(bar.Position(), 50);

    // Dragging the thumb follows the mouse.
    const int x = bar.ThumbX(50);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(x, 18));
    // Built by hand so that it carries the left button as held, which marks a drag. The button
    // that caused the event is none, as for any move.
    QMouseEvent move(QEvent::MouseMove, QPointF(75, 18), bar.mapToGlobal(QPointF(75, 18)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(bar.Position(), 50); // (75 - 5) / 140 * 100
    QMouseEvent far(QEvent::MouseMove, QPointF(131, 18), bar.mapToGlobal(QPointF(131, 18)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &far);
    // (131 - 5) / 140 * 100 = 90.
    EXPECT_EQ(bar.Position(), 90);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(131, 18));

    // Percent keeps the range; without it the range is free and positions are taken as given.
    bar.Properties().SetMax(300);
    EXPECT_EQ(bar.Properties().Max(), 100);
    bar.Properties().SetPercent(false);
    bar.Properties().SetMax(300);
    bar.SetPosition(250);
    EXPECT_EQ(bar.Position(), 250);
    // Switching percent back on restores the range to 100, whatever maximum was set in between.
    bar.Properties().SetPercent(true);
    EXPECT_EQ(bar.Properties().Max(), 100);
}

// The source sits in a unique_ptr so that it can be destroyed while the transformer still exists.
TEST(ImageListTransformer, FollowsItsSourceInGrey) {
    auto source = std::make_unique<TImageList>();
    source->Add(Filled(16, QColor(30, 60, 90)));
    TkxImageListTransformer grey;
    grey.SetTransformMode(tmGrayScale);
    grey.SetImageList(source.get());
    ASSERT_EQ(grey.Count(), 1);
    // Grey is the mean of the channels: (30 + 60 + 90) / 3 = 60.
    EXPECT_EQ(grey.Image(0).pixelColor(5, 5), QColor(60, 60, 60));

    source->Add(Filled(32, QColor(255, 0, 0))); // scaled to the list's size
    // The added picture arrives without another SetImageList call.
    ASSERT_EQ(grey.Count(), 2);
    EXPECT_EQ(grey.Image(1).size(), QSize(16, 16));
    EXPECT_EQ(grey.Image(1).pixelColor(5, 5), QColor(85, 85, 85));

    grey.SetTransformMode(tmNone);
    // A grey pixel cannot give its colour back, so a change of mode must rebuild the pictures from
    // the source.
    EXPECT_EQ(grey.Image(1).pixelColor(5, 5), QColor(255, 0, 0));

    grey.SetImageList(nullptr);
    EXPECT_EQ(grey.Count(), 0);
    grey.SetImageList(source.get());
    EXPECT_EQ(grey.Count(), 2);
    source.reset();
    // The transformer drops its pointer when the source is destroyed, so it is left empty and not
    // dangling.
    EXPECT_EQ(grey.ImageList(), nullptr);
    EXPECT_EQ(grey.Count(), 0);
}

// A panel draws the picture of its index at its left, the text beside it; the picture follows the
// index and the list, and an index outside the list (or no list) draws none.
TEST(StatusPanelBar, PanelsDrawTheirPicturesBesideTheText) {
    TImageList images;
    images.Add(Filled(16, Qt::red));
    images.Add(Filled(16, Qt::blue));
    TStatusPanelBar bar;
    // The picture index is given before there is a list, which is allowed and draws nothing until
    // one is set.
    const int panel = bar.AddPanel(120, QStringLiteral("0"), 0);
    bar.resize(300, 24);
    bar.show();
    QLabel* label = bar.PanelLabel(panel);
    // The colour at the middle of the picture's place, and whether the text is indented past it.
    auto probe = [&] {
        const QImage shot = label->grab().toImage();
        const QRect area = label->contentsRect();
        // The 8 is half of a 16 pixel picture, so the probe hits its middle.
        return shot.pixelColor(area.left() + 2 + 8, area.top() + area.height() / 2);
    };
    // Measured on a bar without pictures, at the same size and spot, so the expected colour holds
    // under any widget style.
    const QColor background = [&] {
        TStatusPanelBar plain;
        plain.AddPanel(120, QStringLiteral("0"));
        plain.resize(300, 24);
        QLabel* l = plain.PanelLabel(0);
        return l->grab().toImage().pixelColor(l->contentsRect().left() + 10, l->contentsRect().center().y());
    }();
    // The rows build on each other: each act changes the state left by the rows before it, so
    // their order matters.
    struct Row {
        const char* what;
        std::function<void()> act;
        QColor colour;
        bool indented;
    } rows[] = {
        {"no list", [] {}, background, false},
        {"list set", [&] { bar.SetImages(&images); }, Qt::red, true},
        {"index changed", [&] { bar.SetPanelImageIndex(panel, 1); }, Qt::blue, true},
        {"list changed", [&] { images.Replace(1, Filled(16, Qt::green)); }, Qt::green, true},
        {"index outside the list", [&] { bar.SetPanelImageIndex(panel, 7); }, background, false},
        {"no picture", [&] { bar.SetPanelImageIndex(panel, -1); }, background, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(probe().rgb(), row.colour.rgb());
        // A QLabel's indent is -1 unless set, so a panel without a picture falls below 16.
        EXPECT_EQ(label->indent() >= 16, row.indented);
        EXPECT_EQ(label->text(), "0");
    }
}
