// The catalogue window with the real typo-sizes and instance panes and the real all-instances window
// (their fillers registered as at the program's start) on the demo catalogue: a pair selected in the
// sortament tree lists its instances in the pane through the typo-size pane, the window's fonts and
// commands reach the pane, and "Экземпляры сортаментов..." opens the all-instances window. Under
// Xvfb with VD_SCREENSHOT_DIR set, pictures of the pane and of the window are taken.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/instances/SortamentExWindows.h"
#include "Client/reference/instances/SortamentPickers.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include "testsupport/ui/ModalDriver.h"
#include <QSplitter>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

class SortamentExPaneWindowTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterTypoSizesPane();
        RegisterSortamentExPane();
        RegisterSortamentPickers();
        RegisterSortamentExWindows();
        ASSERT_NE(OpenWindow(), nullptr);
    }
    void TearDown() override {
        ClientServices().TypoSizesZone = nullptr;
        ClientServices().SortamentExZone = nullptr;
        ClientServices().SortamentExAll = nullptr;
        ClientServices().ShowSelectSortament = nullptr;
        CatalogueWindowTest::TearDown();
    }
};

// The visible items of a menu as the user reads them; submenus by their caption.
QStringList Shown(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (серый)"));
    return items;
}

// Opens a menu as a right click or the menu bar does (its aboutToShow runs), reads it and closes it.
QStringList Opened(QMenu* menu, QWidget* at) {
    menu->popup(at->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::processEvents();
    QStringList items = Shown(menu);
    menu->hide();
    return items;
}

QMenu* Submenu(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == caption)
            return a->menu();
    return nullptr;
}

// "Показать в" of the window (menu "Редактор", the tree's context menu) offers a material's tool windows
// beside the instance pane's own "Показать на вкладке"; each submenu follows its own selection, so a
// sortament selected in the tree leaves the pane's submenu usable.
TEST_F(SortamentExPaneWindowTest, TheWindowsShowInSubmenuAndThePanesOwnFollowTheirSelections) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
    ASSERT_NE(pane, nullptr);
    QMenu* editor = form->MainWindow()->menuBar()->findChild<QMenu*>(QStringLiteral("miEditor"));
    QMenu* treeMenu = form->findChild<QMenu*>(QStringLiteral("PopupMenuTree"));
    ASSERT_TRUE(editor && treeMenu);
    const QString showIn = QStringLiteral("Показать в");
    const QStringList tools = {"Склеиваемые материалы", "Свойства пар материалов", "Покрытия",
                               "Композиционные материалы"};

    TMaterial* material = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (!material && m->GetPartOf())
            material = m;
    ASSERT_NE(material, nullptr);
    form->ShowSheet(form->Tree("btvMaterial")->parentWidget());
    QCoreApplication::processEvents();
    ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(form->Tree("btvMaterial"), material, false));
    zones->SetActiveZone(zones->TreeZone);
    QCoreApplication::processEvents();
    for (QMenu* menu : {editor, treeMenu}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        EXPECT_TRUE(Opened(menu, form->CurrentTree()).contains(showIn))
            << Shown(menu).join('|').toStdString();
        QMenu* sub = Submenu(menu, showIn);
        ASSERT_NE(sub, nullptr);
        QStringList names;
        for (QAction* a : sub->actions())
            if (a->isVisible())
                names << a->text();
        EXPECT_EQ(names, tools);
    }

    // Under Xvfb with VD_SCREENSHOT_DIR set: the menu "Редактор" with "Показать в" open, as the screen shows.
    if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        form->resize(1100, 720);
        editor->popup(form->mapToGlobal(QPoint(40, 30)));
        QTest::qWait(200);
        for (QAction* a : editor->actions())
            if (a->menu() && a->text() == showIn)
                editor->setActiveAction(a);
        if (QMenu* sub = Submenu(editor, showIn))
            sub->popup(editor->mapToGlobal(QPoint(editor->width(), 40)));
        QTest::qWait(300);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/show-in-submenu.png"));
        if (QMenu* sub = Submenu(editor, showIn))
            sub->hide();
        editor->hide();
    }
    // A pair with instances: the pane's own submenu is offered and usable.
    ASSERT_NE(SelectPairWithInstances(), nullptr);
    zones->SetActiveZone(zones->TreeZone);
    pane->tv->FocusRecord(0);
    zones->SetActiveZone(zones->SortamentExZone);
    const QStringList paneItems = Opened(pane->ppm, pane->tv);
    EXPECT_TRUE(paneItems.contains(QStringLiteral("Показать на вкладке")))
        << paneItems.join('|').toStdString();
    QMenu* paneSub = Submenu(pane->ppm, QStringLiteral("Показать на вкладке"));
    ASSERT_NE(paneSub, nullptr);
    EXPECT_TRUE(Shown(paneSub).contains(QStringLiteral("Материалы")))
        << Shown(paneSub).join('|').toStdString();
}

// The pane's "Выбрать" (Ctrl+Return) is there only while the window chooses for a caller: outside a
// selection it is neither shown nor run; inside one, Ctrl+Return on the grid ends the choice with the
// focused instance.
TEST_F(SortamentExPaneWindowTest, SelectOfThePaneIsOfferedOnlyWhileTheWindowChooses) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(SelectPairWithInstances(), nullptr);
    zones->SetActiveZone(zones->TreeZone);
    pane->tv->FocusRecord(0);
    zones->SetActiveZone(zones->SortamentExZone);
    int runs = 0;
    QObject::connect(form->Action("ActionSelectSortamentEx"), &QAction::triggered, form, [&runs] { ++runs; });

    const QString select = QStringLiteral("Выбрать");
    EXPECT_FALSE(Opened(pane->ppm, pane->tv).contains(select));
    EXPECT_FALSE(pane->ActionSelect->isEnabled());
    QTest::keyClick(pane->tv, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);

    form->StateFlags = 3;
    bool offered = false;
    QTimer::singleShot(0, [&] {
        zones->SetActiveZone(zones->SortamentExZone);
        pane->tv->FocusRecord(0);
        offered = Opened(pane->ppm, pane->tv).contains(select);
        pane->tv->setFocus();
        QTest::keyClick(pane->tv, Qt::Key_Return, Qt::ControlModifier);
        if (form->isVisible() && runs == 0)
            form->close();
    });
    QString text;
    EXPECT_TRUE(form->SelectLocation(text));
    EXPECT_TRUE(offered);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(text.isEmpty());
    // After the choice, hidden again.
    form->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Opened(pane->ppm, pane->tv).contains(select));
}

TEST_F(SortamentExPaneWindowTest, APairsInstancesAreListedThroughTheTypoSizePane) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(form->findChild<QWidget*>("pnSortamentEx")->isAncestorOf(pane));
    EXPECT_FALSE(pane->ActionSelect->isVisible()) << "offered only while the window chooses";

    TSortamentMaterial* pair = SelectPairWithInstances();
    ASSERT_NE(pair, nullptr);
    auto* typoSizes = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
    ASSERT_NE(typoSizes, nullptr);
    zones->SetActiveZone(zones->TreeZone);
    EXPECT_EQ(pane->GetSortamentMaterial(), pair);
    EXPECT_EQ(pane->GetTypoSizeValue(), typoSizes->GetFocusedTypoSize());
    QList<osys::Object*> expected;
    for (TSortamentEx* e : pair->GetSortamentEx())
        if (e->GetTypoSizeValue() == pane->GetTypoSizeValue())
            expected << e;
    EXPECT_EQ(pane->SortamentExs().size(), expected.size());
    ASSERT_FALSE(pane->SortamentExs().isEmpty());

    // The program's grid fonts (page 6, the dimensions page 11) reach the pane's grids.
    TUserConfig* config = space->GetCurrentConfig();
    config->EnsureFontManagedPage(6)->GetFont().setPointSize(13);
    config->EnsureFontManagedPage(11)->GetFont().setPointSize(9);
    form->ApplyFonts();
    EXPECT_EQ(pane->tv->font().pointSize(), 13);
    EXPECT_EQ(pane->tvSizes->font().pointSize(), 9);
    EXPECT_EQ(pane->tv->verticalHeader()->defaultSectionSize(),
              TfrmSortamentEx::RowHeightFor(
                  pane->tv->font(), pane->GetSingleLine(),
                  pane->DesignationPicture(static_cast<TSortamentEx*>(pane->SortamentExs()[0]),
                                           pane->palette().color(QPalette::Text),
                                           pane->palette().color(QPalette::Base))
                      .height()));

    // The locate callback of the window: "Показать на вкладке" / "Сортаменты" selects the instance's
    // pair node in the sortament tree.
    pane->tv->FocusRecord(0);
    zones->SetActiveZone(zones->SortamentExZone);
    auto* instance = static_cast<TSortamentEx*>(pane->GetFocusedSortamentEx());
    pane->UpdateActions();
    ASSERT_TRUE(pane->ActionShowAt[1]->isEnabled());
    pane->ActionShowAt[0]->trigger(); // "Материалы"
    QCoreApplication::processEvents();
    EXPECT_EQ(form->CurrentTree()->objectName(), "btvMaterial");

    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        SelectPairWithInstances();
        zones->SetActiveZone(zones->TreeZone);
        form->resize(1100, 720);
        QTest::qWait(200);
        EXPECT_TRUE(form->grab().save(dir + "/catalogue-window-instance-pane.png"));
        EXPECT_TRUE(pane->grab().save(dir + "/instance-pane.png"));
    }
    Q_UNUSED(instance);
}

// "Экземпляры сортаментов..." is enabled by the filled slot and opens the all-instances window with
// the window's locate callback: choosing a sortament lists its instances; "Показать объект в
// справочнике" locates the instance in the window and closes the all-instances window.
TEST_F(SortamentExPaneWindowTest, AllInstancesCommandOpensTheWindow) {
    QAction* all = form->Action("ActionSortamentExAll");
    ASSERT_NE(all, nullptr);
    form->UpdateCommands();
    EXPECT_TRUE(all->isEnabled());
    bool seen = false;
    bool closed = false;
    WhenModalOf<TfrmSortamentExAll>([&](TfrmSortamentExAll* window) {
        seen = true;
        EXPECT_GT(window->ComboSortaments().size(), 0);
        window->SetSortament(window->ComboSortaments().value(0));
        EXPECT_GT(window->Instances().size(), 0);
        window->tv->FocusRecord(0);
        window->UpdateActions();
        EXPECT_TRUE(window->ActionShowObject->isEnabled());
        const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(dir + "/all-instances-window.png");
        window->ActionShowObject->trigger();
        closed = !window->isVisible();
        if (window->isVisible())
            window->close();
    });
    all->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(closed) << "the window located the instance, so the all-instances window closed";
}

// The four settings of the all-instances window survive closing and reopening it: the height of the
// additional panel, the viewer's font size and slant, and "Дополнительные сведения".
TEST_F(SortamentExPaneWindowTest, AllInstancesSettingsSurviveReopening) {
    QAction* all = form->Action("ActionSortamentExAll");
    form->UpdateCommands();
    ASSERT_TRUE(all->isEnabled());
    struct Seen {
        bool shown = false;
        int height = 0, index = -1;
        bool italic = false, advanced = true;
    };
    auto open = [&](std::function<void(TfrmSortamentExAll*)> change) {
        Seen seen;
        WhenModalOf<TfrmSortamentExAll>([&](TfrmSortamentExAll* window) {
            seen.shown = true;
            auto* size = window->findChild<QComboBox*>(QStringLiteral("cbFontSize"));
            auto* italic = window->findChild<QCheckBox*>(QStringLiteral("cbItalic"));
            if (!size || !italic) {
                window->close();
                return;
            }
            seen.height = window->pnAdvanced->height();
            seen.index = size->currentIndex();
            seen.italic = italic->isChecked();
            seen.advanced = window->ActionViewAdvanced->isChecked();
            if (change)
                change(window);
            window->close();
        });
        all->trigger();
        return seen;
    };
    const Seen first = open([](TfrmSortamentExAll* w) {
        w->findChild<QComboBox*>(QStringLiteral("cbFontSize"))->setCurrentIndex(6);
        w->findChild<QCheckBox*>(QStringLiteral("cbItalic"))->setChecked(true);
        w->Splitter->setSizes({w->Splitter->height() - 137, 137});
    });
    ASSERT_TRUE(first.shown);
    EXPECT_TRUE(first.advanced);
    EXPECT_FALSE(first.italic);
    const Seen second = open([](TfrmSortamentExAll* w) { w->ActionViewAdvanced->trigger(); });
    ASSERT_TRUE(second.shown);
    EXPECT_EQ(second.index, 6);
    EXPECT_TRUE(second.italic);
    EXPECT_TRUE(second.advanced);
    EXPECT_EQ(second.height, 137);
    const Seen third = open({});
    ASSERT_TRUE(third.shown);
    EXPECT_FALSE(third.advanced);
    EXPECT_EQ(third.height, 0) << "the additional panel stays hidden";
}

// "Обновить" of the catalogue window while the all-instances window runs, idle and in the middle of a
// deletion: the refresh notification ends the window's run (the deletion stops after the current
// instance, the run's block is cancelled), and the window is freed once its modal run has returned,
// never inside it; the reconnected catalogue still stores every instance.
TEST_F(SortamentExPaneWindowTest, RefreshEndsTheAllInstancesWindowAndFreesItAfterItsRun) {
    QAction* all = form->Action("ActionSortamentExAll");
    QAction* refresh = form->Action("ActionRefreshSystem");
    const auto storedInstances = [this] {
        QSqlQuery query(space->Connection());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM SORTAMENTEX")) && query.next()
                   ? query.value(0).toInt()
                   : -1;
    };
    const int before = storedInstances();
    ASSERT_GT(before, 1);
    for (const bool deleting : {false, true}) {
        form->UpdateCommands();
        ASSERT_TRUE(all->isEnabled()) << deleting;
        ASSERT_TRUE(refresh->isEnabled()) << deleting;
        QPointer<TfrmSortamentExAll> window;
        bool keptDuringRun = false, shownAfterRefresh = true, released = false;
        int deleted = 0;
        WhenModalOf<TfrmSortamentExAll>([&](TfrmSortamentExAll* shown) {
            window = shown;
            window->SetSortament(window->ComboSortaments().value(0));
            if (deleting) {
                window->SetEditable(true);
                window->ActionSelectAll->trigger();
                if (window->SelectedInstances().size() < 2) {
                    ADD_FAILURE() << "two instances or more to delete";
                    window->close();
                    return;
                }
                window->OnDeleted = [&](TSortamentEx*) {
                    ++deleted;
                    refresh->trigger();
                };
                dialogs.Answer(mrYes);
                window->ActionDelete->trigger();
            } else {
                refresh->trigger();
            }
            keptDuringRun = !window.isNull();
            shownAfterRefresh = window && window->isVisible();
            released = window && window->Released();
        });
        all->trigger();
        EXPECT_TRUE(keptDuringRun) << deleting << ": not freed while its run is on the stack";
        EXPECT_TRUE(released) << deleting;
        EXPECT_FALSE(shownAfterRefresh) << deleting;
        EXPECT_TRUE(window.isNull()) << deleting << ": freed once the run returned";
        EXPECT_EQ(deleted, deleting ? 1 : 0) << "the deletion stops after the current instance";
        EXPECT_TRUE(space->IsOpen()) << "the catalogue reconnected";
        EXPECT_EQ(storedInstances(), before) << deleting << ": the run's block was cancelled";
    }
}

} // namespace
