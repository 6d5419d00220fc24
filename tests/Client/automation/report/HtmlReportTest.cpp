// The report window driven as the user drives it: ShowObjectReport opens it for the wizards' object,
// the page of the object's kind with its counted items, OK writing the page into the private folder
// and handing it to the desktop (recorded by the test dialog service), the stylesheet beside the
// program or the built-in one, the style of the instance's picture, and failures shown, not raised.
#include "ReportScene.h"

#include "Client/automation/UHtmlReport.h"
#include "Client/base/DialogService.h"
#include "Client/base/ReportsFolder.h"
#include "Client/base/XSLTransform.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/ObjectReport.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using reporttest::ReportScene;

namespace {

// Messages streamed into gtest go through a std::ostream, so a QString is turned into UTF-8 bytes
// first.
std::string str(const QString& s) {
    return s.toStdString();
}

// Runs act on the report window once it is shown modally; a window left open is cancelled.
void WhenShown(std::function<void(TfrmHtmlReport*)> act, bool* shown) {
    // Arm this before the call that opens the window. That call is modal and does not return until
    // the window closes, so nothing after it could act on the window.
    WhenModalOf<TfrmHtmlReport>(std::move(act), shown);
}

// Captions come in the order Items gives the check boxes, and the tests compare that order too.
QStringList Captions(const TfrmHtmlReport* form) {
    QStringList out;
    for (QCheckBox* item : form->Items(form->CurrentPage()))
        out << item->text();
    return out;
}

QString ProgramStylesheetPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Utils/ObjectInfo.xsl");
}

// The built-in stylesheet with a marker in its title and the given declarations for "Cell".
QByteArray StylesheetWith(const QByteArray& cellDeclarations, const QByteArray& marker = "BESIDE") {
    // The search text includes the space and the brace, so the built-in stylesheet must spell the
    // rule exactly as ".Cell {".
    QByteArray text = BuiltInObjectInfoStylesheet();
    const int cell = text.indexOf(".Cell {");
    const int end = text.indexOf('}', cell);
    // The replaced stretch includes the closing brace, hence the + 1. With the rule at 100 and its
    // brace at 140, 41 bytes go and a complete new rule takes their place.
    text.replace(cell, end - cell + 1, ".Cell { " + cellDeclarations + " }");
    text.replace("<xsl:text>Сведения об объекте</xsl:text>", "<xsl:text>" + marker + "</xsl:text>");
    return text;
}

// gtest builds a new fixture for each test, so the scene and the dialog log start afresh. The
// reports folder and the stylesheet beside the program are on disk and outlive a test, which is
// why they are removed both before and after it.
class HtmlReport : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterHtmlReport();
        // Tests compare the whole content of the folder with an empty list, so files left by an
        // interrupted run must go first.
        QDir(ReportsFolder()).removeRecursively();
        // A stylesheet left beside the program would take the place of the built-in one and change
        // the pages of tests that expect the latter.
        QFile::remove(ProgramStylesheetPath());
    }
    void TearDown() override {
        SetObjectReportOpener({});
        QFile::remove(ProgramStylesheetPath());
        QDir(QFileInfo(ProgramStylesheetPath()).path()).rmdir(QStringLiteral("."));
        QDir(ReportsFolder()).removeRecursively();
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
    // the calling test. An existing stylesheet is overwritten whole, and the file is closed on
    // return, so the next report reads the complete text.
    static void PutProgramStylesheet(const QByteArray& text) {
        QDir().mkpath(QFileInfo(ProgramStylesheetPath()).path());
        QFile f(ProgramStylesheetPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The files that were handed to the desktop, in order.
    QStringList Opened() const {
        // Messages and executed files share one log, so the entries are filtered by kind. The list
        // grows through a test until dialogs.Clear().
        QStringList out;
        for (const TDialogRequest& r : dialogs.Asked())
            if (r.Kind == TDialogRequest::Execute)
                out << r.File;
        return out;
    }
    // The report through the window: act on it, then OK.
    QString ReportThroughWindow(osys::Object* object, std::function<void(TfrmHtmlReport*)> act = {}) {
        bool shown = false;
        WhenShown(
            [act](TfrmHtmlReport* f) {
                // The default act is an empty std::function, and calling that would throw.
                if (act)
                    act(f);
                // OK comes after act has made its changes, and closing the window lets
                // ShowObjectReport below return.
                f->actOK->trigger();
            },
            &shown);
        // The count tells a new page from an earlier one. With one report already opened, a failed
        // second leaves 1 > 1 false and yields an empty string, while a successful one gives 2 > 1
        // and its own path.
        const int before = int(Opened().size());
        ShowObjectReport(object);
        EXPECT_TRUE(shown) << "no window";
        return Opened().size() > before ? Opened().last() : QString();
    }
    static TXMLDocumentPtr Page(const QString& path) {
        QFile f(path);
        // EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << str(path);
        // The page is parsed as XML rather than as loose HTML, so these tests also require it to
        // be well formed.
        return LoadXMLDocument(QString::fromUtf8(f.readAll()));
    }
    static QStringList Texts(const TXMLDocumentPtr& page, const QString& xpath) {
        QStringList out;
        // A libxml2 document begins with the same common fields as a node, so it can be passed as
        // the context node and the XPath searches the whole page.
        for (xmlNodePtr n : SelectXMLNodes(reinterpret_cast<xmlNodePtr>(page.get()), xpath))
            out << GetXMLNodeText(n).trimmed();
        return out;
    }
    // Bare names without the folder, sorted. Pictures written beside a page are listed as well as
    // the pages.
    static QStringList ReportFiles() { return QDir(ReportsFolder()).entryList(QDir::Files, QDir::Name); }

    ReportScene s;
    TTestDialogService dialogs;
};

TEST_F(HtmlReport, ThePageOfEachKindWithItsCountedItems) {
    auto* plainNumber = s.def("Количество", 0); // numeric without an entity: five items
    struct Case {
        const char* label;
        osys::Object* object;
        int page;
        QStringList captions;
    };
    // An item with a count stays in the list when the count is zero, as "Свойства (0)" for the
    // shape. The property definitions share one page, but the items on it depend on the type: six
    // for a number with an entity, five for one without.
    const Case cases[] = {
        {"material",
         s.material,
         TfrmHtmlReport::pgMaterial,
         {"Входит в группу", "Наименование", "Документ", "Описание", "Заменители (1)", "Код", "Применяемость",
          "Свойства (2)", "Компоненты (1)"}},
        // The two typo sizes entered, no blank one besides.
        {"sortament",
         s.sortament,
         TfrmHtmlReport::pgSortament,
         {"Входит в группу", "Наименование", "Документ", "Форма", "Обработка", "Описание", "Типоразмеры (2)",
          "Изготавливается из... (1)", "Свойства (0)"}},
        {"document",
         s.standard,
         TfrmHtmlReport::pgDocument,
         {"Обозначение", "Наименование", "Описание", "Местоположение", "Документ на..", "Материалы (1)",
          "Сортаменты (0)", "Экземпляры сортамента (0)", "Свойства (0)"}},
        {"instance",
         s.instance,
         TfrmHtmlReport::pgSortamentEx,
         {"Обозначение", "Код", "Статус", "Документ на ТУ", "Материал", "Сортамент", "Форма", "Обработка",
          "Типоразмер", "Свойства (3)"}}, // its own value and the material's two
        {"group",
         s.metals,
         TfrmHtmlReport::pgSimple,
         {"Входит в группу", "Наименование", "Описание", "Свойства (1)"}},
        {"shape",
         s.sortament->GetShape(),
         TfrmHtmlReport::pgSimple,
         {"Входит в группу", "Наименование", "Описание", "Свойства (0)"}},
        {"numeric definition with an entity",
         s.density,
         TfrmHtmlReport::pgPropDef,
         {"Входит в группу", "Наименование", "Код", "Тип", "Описание", "Измеряемая сущность"}},
        {"numeric definition without one",
         plainNumber,
         TfrmHtmlReport::pgPropDef,
         {"Входит в группу", "Наименование", "Код", "Тип", "Описание"}},
        {"enumeration",
         s.coating,
         TfrmHtmlReport::pgPropDef,
         {"Входит в группу", "Наименование", "Код", "Тип", "Описание", "Значения свойства (2)"}},
        {"set",
         s.marks,
         TfrmHtmlReport::pgPropDef,
         {"Входит в группу", "Наименование", "Код", "Тип", "Описание", "Значения свойства (1)"}},
        {"text",
         s.remark,
         TfrmHtmlReport::pgPropDef,
         {"Входит в группу", "Наименование", "Код", "Тип", "Описание"}},
    };
    for (const Case& c : cases) {
        bool shown = false;
        WhenShown(
            [&c](TfrmHtmlReport* f) {
                EXPECT_EQ(f->windowTitle(), "Информация, включаемая в отчет") << c.label;
                EXPECT_EQ(f->CurrentPage(), c.page) << c.label;
                // The page constants double as tab indexes, so the window's own idea of the page
                // and the tab widget's must agree.
                EXPECT_EQ(f->pcPages->currentIndex(), c.page) << c.label;
                // The window is on screen at this moment, so an invisible tab bar means it was
                // hidden on purpose and the user cannot switch to another kind's page.
                EXPECT_FALSE(f->pcPages->tabBar()->isVisible()) << c.label;
                for (int page = 0; page < TfrmHtmlReport::PageCount; ++page)
                    EXPECT_EQ(f->pcPages->isTabVisible(page), page == c.page) << c.label << " page " << page;
                EXPECT_EQ(Captions(f), c.captions) << c.label;
                for (QCheckBox* item : f->Items(f->CurrentPage()))
                    EXPECT_TRUE(item->isChecked() && item->isEnabled())
                        << c.label << " " << str(item->text());
                EXPECT_EQ(f->GetHelpContext(), 825) << c.label;
                // Without closing the window here the modal call below would not return by the
                // test's own doing. The lambda may hold c by reference because it runs inside that
                // call.
                f->actCancel->trigger();
            },
            &shown);
        ShowObjectReport(c.object);
        EXPECT_TRUE(shown) << c.label;
    }
    // Cancel makes no report.
    EXPECT_TRUE(Opened().isEmpty());
    // Checked apart from Opened(), since a page could be written without being handed to the
    // desktop.
    EXPECT_TRUE(ReportFiles().isEmpty());
}

TEST_F(HtmlReport, TheHeaderNamesTheObjectAndTheSectionsFollowTheItems) {
    const QString page = ReportThroughWindow(s.material, [](TfrmHtmlReport* f) {
        EXPECT_EQ(f->edHeader->text(), "Объект: \"Сталь 20\"");
        f->edHeader->setText(QStringLiteral("Справка по стали"));
        // The tag counts items from zero: "Код" is the sixth caption of the material page, so its
        // tag is 5.
        for (QCheckBox* item : f->Items(f->CurrentPage()))
            item->setChecked(item->property("tag").toInt() == 5); // only "Код"
    });
    ASSERT_FALSE(page.isEmpty());
    const TXMLDocumentPtr html = Page(page);
    EXPECT_EQ(Texts(html, "//*[@class='TopHeader']"), QStringList{"Справка по стали"});
    // "Класс" has no check box in the window, so it stays whatever the user clears.
    EXPECT_EQ(Texts(html, "//*[@class='LeftHeader']"), (QStringList{"Класс", "Код"}));
}

TEST_F(HtmlReport, EveryItemClearedLeavesTheClassAndTheHeader) {
    const QString page = ReportThroughWindow(s.material, [](TfrmHtmlReport* f) {
        for (QCheckBox* item : f->Items(f->CurrentPage()))
            item->setChecked(false);
    });
    ASSERT_FALSE(page.isEmpty());
    const TXMLDocumentPtr html = Page(page);
    EXPECT_EQ(Texts(html, "//*[@class='LeftHeader']"), QStringList{"Класс"});
    EXPECT_EQ(Texts(html, "//*[@class='TopHeader']"), QStringList{"Объект: \"Сталь 20\""});
    // The header and the class make two rows in all; a cleared item must not leave an empty row
    // behind.
    EXPECT_EQ(Texts(html, "//*[local-name()='tr']").size(), 2);
}

TEST_F(HtmlReport, AKindWithoutAPageIsReportedAtOnceWithAllSections) {
    bool shown = false;
    // The act does nothing, as no window is expected. It is armed all the same, so that a window
    // opened by mistake sets shown and is cancelled instead of blocking the run.
    WhenShown([](TfrmHtmlReport*) {}, &shown);
    ShowObjectReport(s.ownValue);
    EXPECT_FALSE(shown);
    ASSERT_EQ(Opened().size(), 1);
    const QString path = Opened()[0];
    EXPECT_TRUE(path.startsWith(ReportsFolder())) << str(path);
    EXPECT_TRUE(path.endsWith(".html"));
    const TXMLDocumentPtr html = Page(path);
    const QStringList captions = Texts(html, "//*[@class='LeftHeader']");
    EXPECT_TRUE(captions.contains("Наименование")) << str(captions.join('|'));
    EXPECT_TRUE(captions.contains("Значение")) << str(captions.join('|'));
    EXPECT_TRUE(Texts(html, "//*[@class='Cell']").contains("Плотность"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList());
}

TEST_F(HtmlReport, TwoReportsAreTwoFilesKeptUntilTheFolderIsCleared) {
    const QString first = ReportThroughWindow(s.material);
    const QString second = ReportThroughWindow(s.material);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // Both reports are of the same object, so the file name cannot depend on the object alone.
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    // The mask picks out reading by the group and reading or writing by others, and none of these
    // bits may be set. The owner's bits are outside it and do not affect the result.
    EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    ClearReportsFolder();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(HtmlReport, TheReportsGoWhenTheObjectSpaceCloses) {
    const QString page = ReportThroughWindow(s.metals);
    // Without this guard a report that was never written would pass the last check, as its file
    // would be missing anyway.
    ASSERT_TRUE(QFile::exists(page));
    { TObjectSpace closing; }
    // The inner space was destroyed at its closing brace, so its closing has already run here.
    EXPECT_FALSE(QFile::exists(page));
}

TEST_F(HtmlReport, TheStylesheetBesideTheProgramIsUsedWhenPresent) {
    // Built in.
    QString page = ReportThroughWindow(s.metals);
    // Only the beginning is compared, because the title may go on after the fixed words.
    EXPECT_TRUE(Texts(Page(page), "//*[local-name()='title']")[0].startsWith("Сведения об объекте"));
    // Beside the program.
    PutProgramStylesheet(StylesheetWith("font-size: 10pt;"));
    // The same process made a report with the built-in stylesheet just before, so the choice has
    // to be made anew for each report, not once at start.
    page = ReportThroughWindow(s.metals);
    EXPECT_TRUE(Texts(Page(page), "//*[local-name()='title']")[0].startsWith("BESIDE"));
    // Beside the program but broken: the built-in one again, and no message for the user.
    PutProgramStylesheet("<xsl:stylesheet");
    page = ReportThroughWindow(s.metals);
    EXPECT_TRUE(Texts(Page(page), "//*[local-name()='title']")[0].startsWith("Сведения об объекте"));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList());
}

TEST_F(HtmlReport, TheInstancePictureTakesTheLookOfTheCells) {
    PutProgramStylesheet(StylesheetWith("font-size: 12pt; color: #FF0000; background: #0000FF;"));
    const QString page = ReportThroughWindow(s.instance);
    ASSERT_FALSE(page.isEmpty());
    const TXMLDocumentPtr html = Page(page);
    const QStringList pictures = Texts(html, "//*[local-name()='img']/@src");
    ASSERT_EQ(pictures.size(), 1);
    // The page names its picture relative to the folder, and ReportsFolder() ends with a
    // separator, so plain joining gives the full path.
    const QString picture = ReportsFolder() + pictures[0];
    QImage image(picture, "BMP");
    ASSERT_FALSE(image.isNull()) << str(picture);
    // The corner lies outside the text and shows the background alone.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 255));
    bool red = false;
    // The limits allow for smoothed letter edges. Pure text colour (255, 0, 0) passes, the
    // background (0, 0, 255) fails, and an even blend of about (128, 0, 128) fails too, so at
    // least one nearly pure pixel is needed.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 80;
    EXPECT_TRUE(red) << "no text in the cells' colour";
    // The instance's own look is back.
    EXPECT_EQ(s.instance->Font, nullptr);
    EXPECT_FALSE(s.instance->BackGround.isValid());
    // Status and the pair's texts.
    const QStringList cells = Texts(html, "//*[@class='Cell']");
    EXPECT_TRUE(cells.contains("Ограниченно разрешен")) << str(cells.join('|'));
}

TEST_F(HtmlReport, CellStyleReader) {
    struct Case {
        const char* label;
        QByteArray declarations;
        int size;
        QColor color;
        bool bold, italic;
        QColor background;
    };
    // What is not declared keeps its default: size 8, black, upright, normal weight, white. A
    // colour given by name also falls back to the default, but an unreadable size becomes 0, not
    // 8. Oblique counts as italic, and the case of property names and of the unit does not matter.
    const Case cases[] = {
        {"12pt and a hexadecimal colour", "font-size: 12pt; color: #1A2B3C;", 12, QColor(0x1A, 0x2B, 0x3C),
         false, false, Qt::white},
        {"a colour that is no number", "color: red; background: navy;", 8, Qt::black, false, false,
         Qt::white},
        {"oblique", "font-style: oblique;", 8, Qt::black, false, true, Qt::white},
        {"bold and italic", "font-weight: bold; font-style: italic;", 8, Qt::black, true, true, Qt::white},
        {"unreadable size", "font-size: largePT;", 0, Qt::black, false, false, Qt::white},
        {"upper-case PT", "FONT-SIZE: 14PT; BACKGROUND: #00FF00;", 14, Qt::black, false, false,
         QColor(0, 255, 0)},
    };
    for (const Case& c : cases) {
        const TXMLDocumentPtr doc = LoadXMLDocument(QString::fromUtf8(StylesheetWith(c.declarations)));
        const TCellStyle style = ReadCellStyle(doc.get());
        EXPECT_EQ(style.Size, c.size) << c.label;
        EXPECT_EQ(style.Color, c.color) << c.label;
        EXPECT_EQ(style.Bold, c.bold) << c.label;
        EXPECT_EQ(style.Italic, c.italic) << c.label;
        EXPECT_EQ(style.Background, c.background) << c.label;
    }
    // No stylesheet, or none with the style block: the defaults.
    const TCellStyle none = ReadCellStyle(nullptr);
    EXPECT_EQ(none.Size, 8);
    EXPECT_EQ(none.Color, QColor(Qt::black));
    EXPECT_EQ(none.Background, QColor(Qt::white));
    // ".Cellar" starts with the letters of ".Cell", so a reader matching only the prefix would
    // return 20 here instead of the default 8.
    const TXMLDocumentPtr other = LoadXMLDocument(QStringLiteral(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template "
        "match=\"/\"><html><head><style>.Cellar { font-size: 20pt; }</style></head></html></xsl:template>"
        "</xsl:stylesheet>"));
    EXPECT_EQ(ReadCellStyle(other.get()).Size, 8);
    // The built-in stylesheet: 10pt.
    const TXMLDocumentPtr builtIn = LoadXMLDocument(QString::fromUtf8(BuiltInObjectInfoStylesheet()));
    EXPECT_EQ(ReadCellStyle(builtIn.get()).Size, 10);
}

TEST_F(HtmlReport, AFailedTransformOrSaveIsShownAndLeavesNothing) {
    // A stylesheet that stops the transform.
    QByteArray failing = BuiltInObjectInfoStylesheet();
    // terminate="yes" makes the XSLT processor stop in the middle of the page, after the
    // stylesheet itself has loaded without error. A merely malformed file would not do, as the
    // built-in stylesheet would replace it.
    failing.replace("<body>", "<body><xsl:message terminate=\"yes\">stop</xsl:message>");
    PutProgramStylesheet(failing);
    QString page = ReportThroughWindow(s.instance);
    EXPECT_EQ(page, QString());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Ошибка преобразования XML"))
        << str(dialogs.MessageTexts()[0]);
    EXPECT_EQ(ReportFiles(), QStringList()); // neither the page nor the instance's picture
    // The failing stylesheet must go, or the second half would stop at the transform and never
    // reach the saving.
    QFile::remove(ProgramStylesheetPath());

    // A folder that cannot be written to: a link in its place.
    dialogs.Clear();
    const QString folder = ReportsFolder();
    // A link cannot be created while something of that name exists, so the real folder is removed
    // first.
    QDir(folder).removeRecursively();
    QTemporaryDir elsewhere;
    // The trailing separator is cut off because the link needs the folder's plain name. The target
    // is an ordinary writable directory, so the refusal must come from the link and not from
    // access rights.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.chopped(1)));
    page = ReportThroughWindow(s.metals);
    EXPECT_EQ(page, QString());
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Не удается сохранить отчет"))
        << str(dialogs.MessageTexts()[0]);
    // Nothing may have been written through the link into the directory behind it.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // This removes the link itself, not its target, which QTemporaryDir deletes when the test
    // ends.
    QFile::remove(folder.chopped(1));
}

TEST_F(HtmlReport, TheDesktopsFailureToOpenIsShownAndThePageKept) {
    // The request is recorded even when its answer is a failure, so ReportThroughWindow still
    // returns the path of the page.
    dialogs.AnswerExecute(31); // no application for the file
    const QString page = ReportThroughWindow(s.metals);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(QFile::exists(page));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    // The user is told where the page is, to open it another way.
    EXPECT_EQ(dialogs.MessageTexts()[0],
              "Нет приложения, ассоциированного с данным типом файлов.\n" + QDir::toNativeSeparators(page));
}

// Pictures for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder.
TEST_F(HtmlReport, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    bool shown = false;
    WhenShown(
        [&dir](TfrmHtmlReport* f) {
            // Lets pending layout and paint events run, so that the picture shows the finished
            // window.
            QApplication::processEvents();
            f->grab().save(dir + "/report-window-material.png");
        },
        &shown);
    ShowObjectReport(s.material);
    for (osys::Object* o : std::initializer_list<osys::Object*>{s.material, s.instance, s.sortament}) {
        const QString page = ReportThroughWindow(o);
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QTextBrowser browser;
        // setHtml gives the browser no base address, so the relative picture names are looked up
        // in the reports folder.
        browser.setSearchPaths({ReportsFolder()});
        browser.setHtml(QString::fromUtf8(f.readAll()));
        browser.resize(900, 700);
        browser.show();
        QApplication::processEvents();
        // The class name in the file name keeps the pictures of different kinds of object apart.
        browser.grab().save(dir + QStringLiteral("/report-page-%1.png").arg(o->classInfo()->name));
    }
}

} // namespace
