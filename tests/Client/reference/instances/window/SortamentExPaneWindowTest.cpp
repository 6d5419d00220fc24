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
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include <QSplitter>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPointer>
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

} // namespace

TEST_F(SortamentExPaneWindowTest, APairsInstancesAreListedThroughTheTypoSizePane) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(form->findChild<QWidget*>("pnSortamentEx")->isAncestorOf(pane));
    EXPECT_EQ(pane->ActionSelect->isVisible(), true) << "the window gives its select command";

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
    QTimer::singleShot(50, [&] {
        auto* window = qobject_cast<TfrmSortamentExAll*>(QApplication::activeModalWidget());
        if (!window)
            return;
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
        QTimer::singleShot(50, [&] {
            auto* window = qobject_cast<TfrmSortamentExAll*>(QApplication::activeModalWidget());
            if (!window)
                return;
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
        QTimer::singleShot(50, [&] {
            window = qobject_cast<TfrmSortamentExAll*>(QApplication::activeModalWidget());
            if (!window)
                return;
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
