// The filters window of the external classifier: check boxes that write the filters at once, the
// answer by what really changed, the switches undone otherwise; and "Фильтры..." of the catalogue
// window handing a real change to the library.
#include "Client/catalogue/legacy/LegacyFilters.h"
#include "Client/catalogue/legacy/LegacyWindows.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/ui/grids/GridViews.h"
#include "tests/Client/catalogue/legacy/LegacyFixture.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Null when the modal dialog is of another class, so the table-driven tests check it before they
// use it.
TfrmLegacyFilters* FiltersWindow(QDialog* d) {
    return qobject_cast<TfrmLegacyFilters*>(d);
}

// A click on the check box of the grid's row, as the user makes it.
void ClickActive(TfrmLegacyFilters* w, int row) {
    // The cell's rectangle comes in viewport coordinates, so the click goes to the viewport and
    // not to the grid widget around it.
    TcxBoldGridTableView* grid = w->tvFilters;
    const QRect cell = grid->visualRect(grid->model().index(row, TfrmLegacyFilters::colActive));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Reads the names in the model's row order, so a comparison with a fixed list also checks the
// order.
QStringList Names(TfrmLegacyFilters* w) {
    QStringList names;
    QAbstractItemModel* model = &w->tvFilters->model();
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, TfrmLegacyFilters::colName).data().toString();
    return names;
}

class LegacyFiltersTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // Filter answers null for an unknown code; both lookups are checked here because the tests
        // use the results unchecked.
        ASSERT_TRUE(Filter("F1") && Filter("F2"));
        // One filter starts off and the other on, so clicks on the two rows cover both directions
        // of the switch.
        Filter("F1")->SetActive(false);
        Filter("F2")->SetActive(true);
    }
    // The window run with the act; answers what ShowLegacyFilters answered.
    bool Run(std::function<void(TfrmLegacyFilters*)> act) {
        // The act is handed over before the window is shown, because ShowLegacyFilters answers
        // only once the window has closed. The act therefore has to press one of the closing
        // buttons itself. The flag catches a window that never appeared, where the answer alone
        // would prove nothing.
        bool ran = false;
        WhenModal([&](QDialog* d) { act(FiltersWindow(d)); }, &ran);
        const bool result = ShowLegacyFilters(&space);
        EXPECT_TRUE(ran);
        return result;
    }
};

// The answer and the filters afterwards, by what was clicked and how the window closed.
TEST_F(LegacyFiltersTest, AnswersTrueOnlyForAnAppliedRealChange) {
    // The expected answer compares the end state with the start, not the number of clicks. With
    // clicks {1, 1}, F2 goes on, off, on, so the answer is false though the window was applied.
    // With {0, 1} applied, F1 ends on and F2 off, and the answer is true; the same clicks
    // cancelled must leave F1 off and F2 on again.
    const struct {
        const char* label;
        std::vector<int> clicks; // rows: 0 "Filter F1", 1 "Filter F2"
        bool apply;
        bool result, f1, f2;
    } cases[] = {
        {"applied without a change", {}, true, false, false, true},
        {"off and on again, applied", {1, 1}, true, false, false, true},
        {"a real change, applied", {0}, true, true, true, true},
        {"two changes, applied", {0, 1}, true, true, true, false},
        {"switched, then cancelled", {0, 1}, false, false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        // An applied case leaves its switches changed, so each case puts back the state its
        // expectations count from.
        Filter("F1")->SetActive(false);
        Filter("F2")->SetActive(true);
        // Stays true for a case without clicks; a single click that fails to reach its filter
        // turns it false for good.
        bool writtenAtOnce = true;
        const bool result = Run([&](TfrmLegacyFilters* w) {
            ASSERT_NE(w, nullptr);
            for (int row : k.clicks) {
                TClassificationFilter* f = row == 0 ? Filter("F1") : Filter("F2");
                const bool before = f->GetActive();
                ClickActive(w, row);
                writtenAtOnce = writtenAtOnce && f->GetActive() != before;
            }
            (k.apply ? w->btnOK : w->btnExit)->click();
        });
        EXPECT_TRUE(writtenAtOnce) << "a click writes the filter while the window is open";
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(Filter("F1")->GetActive(), k.f1);
        EXPECT_EQ(Filter("F2")->GetActive(), k.f2);
    }
}

// The window lists the active routine's filters by name with their switches; the space bar switches
// the focused one too.
TEST_F(LegacyFiltersTest, ListsTheFiltersOfTheActiveRoutine) {
    QString caption, okText;
    QStringList names, checks;
    const bool result = Run([&](TfrmLegacyFilters* w) {
        caption = w->windowTitle();
        okText = w->btnOK->text();
        names = Names(w);
        EXPECT_TRUE(w->tvFilters->isColumnHidden(TfrmLegacyFilters::colSelfObj));
        // The key acts on the current cell, so focus and cell are set first. Row 0 is F1, which
        // SetUp left off: one press turns it on and makes the applied result true.
        w->tvFilters->setFocus();
        w->tvFilters->setCurrentIndex(w->tvFilters->model().index(0, TfrmLegacyFilters::colActive));
        QTest::keyClick(w->tvFilters, Qt::Key_Space);
        w->btnOK->click();
    });
    EXPECT_EQ(caption, "Внешний классификатор. Фильтры");
    EXPECT_EQ(okText, "При&менить");
    EXPECT_EQ(names, (QStringList{"Filter F1", "Filter F2"}));
    EXPECT_TRUE(result);
    EXPECT_TRUE(Filter("F1")->GetActive());
}

// Without an active routine the list is empty and applying changes nothing.
TEST_F(LegacyFiltersTest, WithoutAnActiveRoutineTheListIsEmpty) {
    c.routine->SetActive(false);
    // Starts at -1 so that an act that never ran can't pass for an empty list.
    int rows = -1;
    const bool result = Run([&](TfrmLegacyFilters* w) {
        rows = w->tvFilters->model().rowCount();
        w->btnOK->click();
    });
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(result);
}

// Codes and switches in list order make the fingerprint.
TEST_F(LegacyFiltersTest, FingerprintFollowsCodesAndSwitchesInOrder) {
    TClassificationFilter* f1 = Filter("F1");
    TClassificationFilter* f2 = Filter("F2");
    // Taken with F1 off and F2 on. Turning F1 on must give another value and turning it off again
    // the same one, so equal fingerprints mean no net change here.
    const uint64_t start = LegacyFiltersFingerprint({f1, f2});
    EXPECT_EQ(LegacyFiltersFingerprint({}), 0u);
    EXPECT_NE(LegacyFiltersFingerprint({f2, f1}), start) << "the order counts";
    f1->SetActive(true);
    EXPECT_NE(LegacyFiltersFingerprint({f1, f2}), start);
    f1->SetActive(false);
    EXPECT_EQ(LegacyFiltersFingerprint({f1, f2}), start);
}

// ---- "Фильтры..." of the catalogue window ----------------------------------------------------------

class LegacyFiltersCommandTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        ASSERT_NE(OpenWindow(), nullptr);
        RegisterLegacyWindows();
        TClassificationDispatcher* dispatcher = space->GetCurrentConfig()->GetClassificationDispatcher();
        ASSERT_NE(dispatcher, nullptr);
        library = dispatcher->EnsureLibrary(QStringLiteral("libtest.so"));
        ASSERT_TRUE(library->Open());
        library->Refresh();
        ASSERT_EQ(library->GetRoutines().Count(), 1);
        library->GetRoutines()[0]->SetActive(true);
        ASSERT_TRUE(library->GetActive());
        // The external-classifier tab shows the command.
        form->PageControl()->setCurrentIndex(5);
        form->TreeZone()->UpdateView();
    }
    // Runs even when SetUp stopped early, hence the null check. The library is closed before the
    // base fixture is torn down, and the registered service is cleared so that it doesn't outlive
    // this test.
    void TearDown() override {
        if (library)
            library->Close();
        ClientServices().ApplyLegacyFilters = nullptr;
        CatalogueWindowTest::TearDown();
    }
    // Keeps only the calls that name SetFilter, so other traffic with the library doesn't affect
    // the comparison.
    QStringList FilterCalls() {
        return testsupport::classifierCalls(library).filter(QStringLiteral("SetFilter"));
    }
    TClassificationLibrary* library = nullptr;
};

TEST_F(LegacyFiltersCommandTest, AnAppliedChangeReachesTheLibraryAndNothingElseDoes) {
    QAction* action = form->Action("ActionApplyLegacyFilters");
    ASSERT_TRUE(action->isVisible());
    ASSERT_TRUE(action->isEnabled());
    // The cases share one window and nothing resets the filters between them. The cancelled click
    // must therefore be undone, or the click in the last case would turn F1 off instead of on.
    // That case changes only F1 but expects a command for F2 as well: an applied change sends the
    // state of both filters.
    const struct {
        const char* label;
        bool click, apply;
        QStringList calls;
    } cases[] = {
        {"cancelled", true, false, {}},
        {"applied without a change", false, true, {}},
        {"applied change",
         true,
         true,
         {"ExecuteCommand SetFilterOn F1 0", "ExecuteCommand SetFilterOff F2 0"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        // Drops the calls logged by SetUp and earlier cases, leaving only what this case causes.
        testsupport::resetClassifierCalls(library);
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                auto* w = FiltersWindow(d);
                ASSERT_NE(w, nullptr);
                if (k.click)
                    ClickActive(w, 0);
                (k.apply ? w->btnOK : w->btnExit)->click();
            },
            &ran);
        action->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(FilterCalls(), k.calls);
    }
}

} // namespace
