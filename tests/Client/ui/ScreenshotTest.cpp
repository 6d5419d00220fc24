/*
 * Builds a main window with a quick-find box on its toolbar, a page bar over a tab widget and two
 * track bars, then shows it and saves a grab of it as a PNG. The run is skipped unless an
 * environment variable gives the target folder. The search box gets its bar, images and click
 * handler before Loaded() is called, and the grab waits until the window is exposed. Besides that
 * wait, the one check is that the image could be saved.
 */
#include "Client/ui/ImageList.h"
#include "Client/ui/kxPageControlOutLook.h"
#include "Client/ui/kxSearchBox.h"
#include "Client/ui/kxTrackBar.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb for the real platform's look): a toolbar with the search box, a page bar
// and a track bar.
TEST(Screenshots, SearchBoxPageBarAndTrackBar) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    // Creates missing parent folders as well and accepts a folder that already exists; save() at
    // the end would not create one.
    QDir().mkpath(dir);

    QMainWindow form;
    form.setWindowTitle("Каталог");
    QToolBar* bar = form.addToolBar("Поиск");
    bar->setObjectName("tbSearch");
    TImageList glyphs;
    // Four shapes inside a 16 by 16 square: a bar with a left arrow, a left arrow, a right arrow,
    // and a right arrow with a bar. Their order here gives their index in the image list, 0 to 3.
    const QList<QPolygon> arrows{
        QPolygon({QPoint(3, 3), QPoint(3, 13), QPoint(5, 13), QPoint(5, 3)})
            << QPoint(13, 3) << QPoint(7, 8) << QPoint(13, 13),
        QPolygon({QPoint(12, 3), QPoint(5, 8), QPoint(12, 13)}),
        QPolygon({QPoint(4, 3), QPoint(11, 8), QPoint(4, 13)}),
        QPolygon({QPoint(3, 3), QPoint(9, 8), QPoint(3, 13), QPoint(11, 13), QPoint(11, 3)})};
    for (const QPolygon& arrow : arrows) {
        QImage glyph(16, 16, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setBrush(QColor(30, 90, 170));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(arrow);
        // Painting has to be finished before the image is handed to the list, as the painter would
        // otherwise still be active on it.
        painter.end();
        glyphs.Add(glyph);
    }
    auto* box = new TkxSearchBoxBarManager(&form);
    box->setObjectName("sbMain");
    box->SetBarManager(&form);
    box->SetBarName("tbSearch");
    box->SetImages(&glyphs);
    box->OnButtonClick = [](QObject*, TkxButtonType) {};
    box->Controller()->SearchEdit.SetWidth(160);
    box->Loaded();
    box->GetEdit()->setText("Сталь 45");

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* pagesHost = new QWidget;
    auto* pages = new QTabWidget(pagesHost);
    for (const char* caption : {"Материалы", "Обработки", "Формы", "Документы", "Сортаменты"}) {
        auto* page = new QWidget;
        page->setAutoFillBackground(true);
        pages->addTab(page, QString::fromUtf8(caption));
    }
    // Lives on the stack and is declared after the form, so it is destroyed before the tab widget
    // it works on.
    TkxPageControlOutLook pageBar;
    pageBar.setObjectName("pcTrees");
    pageBar.SetPageControl(pages);
    // Pages count from 0, so this brings up the third one, "Формы".
    pageBar.ShowPageIndex(2);
    layout->addWidget(pagesHost, 1);
    for (const char* caption : {"Красный", "Зеленый"}) {
        auto* track = new TkxTrackBar;
        track->Properties().SetCaption(QString::fromUtf8(caption));
        track->Properties().SetFillColor(QString(caption) == "Красный" ? QColor(230, 120, 120)
                                                                       : QColor(120, 200, 120));
        track->SetPosition(QString(caption) == "Красный" ? 70 : 35);
        track->setMinimumWidth(220);
        layout->addWidget(track);
    }
    form.setCentralWidget(central);
    form.resize(640, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Keeps handling events for another 300 ms, so that painting still queued after the first
    // exposure gets into the picture.
    QTest::qWait(300);
    EXPECT_TRUE(form.grab().save(dir + "/search-box-page-bar-track-bar.png"));
}
