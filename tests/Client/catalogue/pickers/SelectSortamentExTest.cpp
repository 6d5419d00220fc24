// The picker of one pair's instance with recording doubles of the typo-size and instance panes (the
// zone factories of the window services): binding, the applicability command by the allow flag and
// the typo-size view right, the preselected instance located after show (or dropped for another
// pair), fonts, and the choice through "Выбрать", the pane's own select command and "В&ыход"; one row
// with the real typo-sizes pane.
#include "tests/Client/catalogue/pickers/PaneDoubles.h"
#include "tests/Client/reference/suppliers/WindowRun.h"

#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/pickers/SelectSortamentEx.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using pickertest::TPaneZone;
using pickertest::TRecordingSortamentEx;
using pickertest::TRecordingTypoSizes;

// The search fixture's pairs: S1-M1 with E11, S2-M3 with E23.
class SelectSortamentExTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
    }
    void SetUp() override {
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = testsupport::BuildSearchContent(*space.GetSystem());
        space.SystemPersistence()->save();
        space.GetCurrentConfig()->EnsureFontManagedPage(10)->GetFont().setPointSize(10);
        space.GetCurrentConfig()->EnsureFontManagedPage(11)->GetFont().setPointSize(11);
        space.GetCurrentConfig()->EnsureFontManagedPage(6)->GetFont().setPointSize(6);
        ClientServices().TypoSizesZone = [this](TZonesManager& manager) -> TCustomZone* {
            auto* zone = manager.AddZone<TPaneZone<TRecordingTypoSizes>>(&log);
            typoSizes = zone->pane;
            return zone;
        };
        ClientServices().SortamentExZone = [this](TZonesManager& manager) -> TCustomZone* {
            auto* zone = manager.AddZone<TPaneZone<TRecordingSortamentEx>>(&log);
            instances = zone->pane;
            return zone;
        };
    }
    void TearDown() override {
        ClientServices().TypoSizesZone = nullptr;
        ClientServices().SortamentExZone = nullptr;
        TdmAdmin::Create();
    }
    // Runs the picker with the step once the preselected instance had its chance to be located.
    osys::Object* Run(osys::Object* pair, bool allow, osys::Object* preselected,
                      std::function<void(TfrmSelectSortamentEx*)> step) {
        log.clear();
        reftest::OnShow<TfrmSelectSortamentEx> on([step](TfrmSelectSortamentEx* w) {
            QTRY_VERIFY_WITH_TIMEOUT(!w->Timer1->isActive(), 2000);
            QTest::qWait(150);
            step(w);
        });
        osys::Object* result = ShowSelectSortamentEx(&space, pair, allow, preselected);
        EXPECT_TRUE(on.ran);
        return result;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TObjectSpace space;
    testsupport::SearchContent c{};
    QStringList log;
    TRecordingTypoSizes* typoSizes = nullptr;
    TRecordingSortamentEx* instances = nullptr;
};

TEST_F(SelectSortamentExTest, ShowsThePairAndLocatesItsPreselectedInstance) {
    TSortamentMaterial* pair = c.E11->GetSortamentMaterial();
    osys::Object* result = Run(pair, true, c.E11, [&](TfrmSelectSortamentEx* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Выбор экземпляра сортамента"));
        EXPECT_EQ(w->GetHelpContext(), 310);
        EXPECT_EQ(w->edMaterial->text(), c.M1->GetNameAndDocument());
        EXPECT_EQ(w->edSortament->text(), c.S1->GetNameAndDocument());
        EXPECT_EQ(typoSizes->bound, pair);
        EXPECT_EQ(instances->bound, pair);
        EXPECT_TRUE(w->pnTypoSizes->isAncestorOf(typoSizes));
        EXPECT_TRUE(w->pnDock->isAncestorOf(instances));
        EXPECT_EQ(instances->select, w->ActionSelect) << "select mode 1 with the window's command";
        EXPECT_EQ(typoSizes->located, c.E11->GetTypoSizeValue());
        EXPECT_EQ(instances->focused, c.E11);
        EXPECT_EQ(log, (QStringList{"ex.mode(1)", "ts.space", "ex.space", "ts.pair", "ex.pair", "ts.font(10)",
                                    "ex.dimensionsFont(11)", "ex.font(6)", "ex.singleLine(1)", "ts.locate",
                                    "ex.locate"}));
        w->btnSelect->click();
    });
    EXPECT_EQ(result, c.E11);
}

TEST_F(SelectSortamentExTest, PreselectedInstanceOfAnotherPairIsDropped) {
    TSortamentMaterial* pair = c.E11->GetSortamentMaterial();
    Run(pair, false, c.E23, [&](TfrmSelectSortamentEx* w) {
        EXPECT_EQ(w->Preselected(), nullptr);
        EXPECT_EQ(instances->bound, pair) << "the given pair is still shown";
        EXPECT_EQ(w->edMaterial->text(), c.M1->GetNameAndDocument());
        EXPECT_TRUE(log.contains("ex.locate(nil)"));
        EXPECT_FALSE(log.contains("ex.locate"));
    });
}

TEST_F(SelectSortamentExTest, ApplicabilityCommandByAllowFlagAndTypoSizeViewRight) {
    const int row28 = RightsRow(28).id;
    struct Case {
        const char* name;
        bool allow, granted, shown;
    };
    for (const Case& k : std::vector<Case>{{"allowed, granted", true, true, true},
                                           {"allowed, no view right", true, false, false},
                                           {"not allowed", false, true, false}}) {
        SCOPED_TRACE(k.name);
        TdmAdmin::Create().SetRightsSource(
            [&](int id, int kind) { return k.granted || !(id == row28 && kind == TdmAdmin::akView); });
        Run(c.E11->GetSortamentMaterial(), k.allow, nullptr, [&](TfrmSelectSortamentEx*) {
            EXPECT_EQ(typoSizes->ability.isVisible(), k.shown);
            EXPECT_EQ(typoSizes->ability.isEnabled(), k.shown);
        });
    }
}

TEST_F(SelectSortamentExTest, ChoiceThroughThePaneCommandOrNoneThroughExit) {
    TSortamentMaterial* pair = c.E23->GetSortamentMaterial();
    // The instance pane's select (double click, Enter) runs the command it was given.
    EXPECT_EQ(Run(pair, false, c.E23, [&](TfrmSelectSortamentEx*) { instances->select->trigger(); }), c.E23);
    EXPECT_EQ(Run(pair, false, c.E23, [&](TfrmSelectSortamentEx* w) { w->btnExit->click(); }), nullptr);
    // Escape closes without a choice too.
    EXPECT_EQ(Run(pair, false, c.E23,
                  [&](TfrmSelectSortamentEx* w) {
                      w->activateWindow();
                      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
                      QTest::keyClick(w, Qt::Key_Escape);
                  }),
              nullptr);
}

TEST_F(SelectSortamentExTest, WithoutPaneFactoriesTheWindowStillShowsThePair) {
    ClientServices().TypoSizesZone = nullptr;
    ClientServices().SortamentExZone = nullptr;
    osys::Object* result = Run(c.E11->GetSortamentMaterial(), true, c.E11, [&](TfrmSelectSortamentEx* w) {
        EXPECT_EQ(w->edSortament->text(), c.S1->GetNameAndDocument());
        w->btnSelect->click();
        EXPECT_TRUE(w->isVisible()) << "nothing to choose from";
        w->btnExit->click();
    });
    EXPECT_EQ(result, nullptr);
}

// The real typo-sizes pane (its start-up registration) beside the instance pane's double: the pair's
// typo-sizes listed with the preselected instance's focused, the applicability command by the allow
// flag, and the choice through the window's command.
TEST_F(SelectSortamentExTest, WithTheRealTypoSizesPane) {
    RegisterTypoSizesPane();
    // The pane lists typo-sizes with visible instances: visible whatever the material's applicability.
    space.GetCurrentConfig()->SetAbilityChecked(false);
    TSortamentMaterial* pair = c.E11->GetSortamentMaterial();
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        osys::Object* result = Run(pair, allow, c.E11, [&](TfrmSelectSortamentEx* w) {
            auto* pane = w->pnTypoSizes->findChild<TfrmTypoSizes*>();
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->GetSortamentMaterial(), pair);
            EXPECT_EQ(pane->TypoSizes(), QList<osys::Object*>{c.E11->GetTypoSizeValue()});
            EXPECT_EQ(pane->GetFocusedTypoSize(), c.E11->GetTypoSizeValue());
            EXPECT_EQ(pane->ActionAbility()->isVisible(), allow);
            EXPECT_EQ(instances->bound, pair);
            w->btnSelect->click();
        });
        EXPECT_EQ(result, c.E11);
    }
}

} // namespace
