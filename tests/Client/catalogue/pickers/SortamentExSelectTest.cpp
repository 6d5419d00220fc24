// The picker of sortament instances over the whole sortament tree, driven through its window: what
// "Выбрать" hands to the callback for a table of selections (with and without "Непрерывный ввод"), the
// command states over the selection, the preselected instance located or not, and the search bar.
#include "tests/Client/reference/suppliers/WindowRun.h"

#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/pickers/SortamentExSelect.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ModelSlots.h"
#include "Client/model/access/Admin.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Names(const std::vector<osys::Object*>& list) {
    QStringList names;
    for (osys::Object* o : list)
        names << (o ? static_cast<TBusinessClassesRoot*>(o)->GetDisplayValue() : QStringLiteral("<none>"));
    return names;
}

// The search fixture's sortaments (testsupport/catalogue/SearchFixture.h), every material
// applicable, and:
// - the pair S1-M1 with a second instance E11b;
// - the pair S2-M2 without instances;
// - M4 hidden by a category the user switched off: its pair S3-M4 and its instance E34 are not offered.
class SortamentExSelectTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the class registration is not repeated per
    // test. Rights are set per test in SetUp.
    static void SetUpTestSuite() {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
    }
    // Order matters here: the connection string source comes before the connect, the system space
    // is used after it, and the rights rule comes last because it needs the id of the saved
    // category. The closing asserts stop a test whose preconditions did not come about.
    void SetUp() override {
        InstallTreeElementLocator();
        RegisterSortamentExPickers();
        // The lambda asks the catalogue file for its string when the space calls it. It captures
        // the fixture, which owns both the file and the space.
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        osys::ObjectSpace& system = *space.GetSystem();
        c = testsupport::BuildSearchContent(system);
        // With the same ability on all four materials, the category remains the one thing SetUp
        // does to set M4 apart.
        for (TMaterial* m : {c.M1, c.M2, c.M3, c.M4})
            m->SetAbility(1);
        // E11b shares both the pair and the typo-size value of E11, so selecting the pair S1-M1
        // has to yield two instances.
        E11b = static_cast<TSortamentEx*>(system.create(QStringLiteral("SortamentEx")));
        E11b->SetSortamentMaterial(c.E11->GetSortamentMaterial());
        E11b->SetTypoSizeValue(c.E11->GetTypoSizeValue());
        // Linking S2 to M2 is what brings the pair object into being; the loop then looks it up by
        // its sortament. If no pair matches, emptyPair stays null and the assert below ends the
        // setup.
        c.M2->GetSortament().Add(c.S2);
        for (TSortamentMaterial* p : c.M2->GetSortamentMaterial())
            if (p->GetSortament() == c.S2)
                emptyPair = p;
        auto* hidden = static_cast<TAdmCategory*>(system.create(QStringLiteral("AdmCategory")));
        hidden->SetName(QStringLiteral("Скрытая"));
        hidden->GetHavingObject().Add(c.M4);
        hidden->SetIsNew(false); // a category made in the session counts as granted
        space.SystemPersistence()->save();
        // The user may not view the category once it is stored.
        const int hiddenId = hidden->GetBoldID();
        // Refuses exactly one combination, viewing the hidden category; another id, or another
        // kind of right on the same id, is granted. The id is captured by value, so the rule holds
        // no pointer into the space.
        TdmAdmin::Create().SetRightsSource(
            [hiddenId](int id, int kind) { return !(id == hiddenId && kind == TdmAdmin::akView); });
        ASSERT_NE(emptyPair, nullptr);
        // Proves the rights rule works on the model before a picker is opened: E11 is permitted,
        // while E34 is refused through its material M4. Otherwise a picker test could fail for a
        // reason that lies in the setup.
        ASSERT_TRUE(c.E11->GetCategoriesPermited());
        ASSERT_FALSE(c.E34->GetCategoriesPermited());
    }
    void TearDown() override {
        // The services object outlives the fixture, so the slot is emptied here. SetUp registers
        // the pickers again for the next test.
        ClientServices().ShowSortamentExSelect = nullptr;
        TdmAdmin::Create();
    }

    // Runs the picker through the services slot with the step on its window; answers its result.
    osys::Object* Run(osys::Object* preselected, std::function<void(TfrmSortamentExSelect*)> step) {
        // Emptied per run, because several tests call Run repeatedly and compare the whole list
        // afterwards.
        chosen.clear();
        // Has to be in place before the picker is called and to live until it returns, since the
        // step runs while that call is still in progress.
        reftest::OnShow<TfrmSortamentExSelect> on(std::move(step));
        osys::Object* result = ClientServices().ShowSortamentExSelect(
            &space, preselected,
            [this](void* data, osys::Object* instance) {
                // The fixture pointer travels as the caller's data and must come back unchanged
                // with every instance handed over.
                EXPECT_EQ(data, this);
                chosen.push_back(instance);
            },
            this);
        // Without this check a window that never appeared would skip the expectations inside the
        // step, and the test could pass without testing anything.
        EXPECT_TRUE(on.ran);
        // Copied into the fixture because the local runner object is gone once Run returns.
        closedByStep = on.closedByStep;
        return result;
    }
    // Selects the objects' nodes in their order, as ctrl-clicks would (pairs and instances found
    // under their sortament).
    static void SelectInOrder(TfrmSortamentExSelect* w, const std::vector<osys::Object*>& objects) {
        // Works in two passes: locating a node also moves the current position, so the indexes are
        // gathered first and the selection is built afterwards. The list must not be empty, as its
        // first index is taken unconditionally.
        QModelIndexList indexes;
        for (osys::Object* o : objects) {
            // The kind of object decides how it is found: instances and pairs go through the
            // window's own locate methods, anything else, such as a group or a sortament, through
            // the general tree locator.
            if (dynamic_cast<TSortamentEx*>(o))
                ASSERT_TRUE(w->LocateSortamentEx(o));
            else if (dynamic_cast<TSortamentMaterial*>(o))
                ASSERT_TRUE(w->LocateSortamentMaterial(o));
            else
                ASSERT_TRUE(TAbsTreeElementTreeViewManager::LocateNode(w->btv, o, false));
            // Confirms that the locate call landed on the requested object, since the index stored
            // next is simply the current one.
            ASSERT_EQ(w->btv->GetCurrentObject(), o);
            indexes << QPersistentModelIndex(w->btv->currentIndex());
        }
        // ClearAndSelect drops whatever the locating pass left selected; the following indexes are
        // added with Select. The current node therefore ends up being the last object of the list,
        // which the tests of commands on the current node rely on.
        w->btv->selectionModel()->setCurrentIndex(indexes.first(), QItemSelectionModel::ClearAndSelect);
        for (int i = 1; i < indexes.size(); ++i)
            w->btv->selectionModel()->setCurrentIndex(indexes[i], QItemSelectionModel::Select);
    }

    // Declared before the space, so it is constructed earlier and destroyed later: the catalogue
    // file still exists while the space is being torn down.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TTestDialogService dialogs;
    TObjectSpace space;
    testsupport::SearchContent c{};
    TSortamentEx* E11b = nullptr;
    TSortamentMaterial* emptyPair = nullptr;
    // Instances received by the callback during the latest Run, in the order they were handed
    // over.
    std::vector<osys::Object*> chosen;
    // Whether the step itself got the window closed, as reported by the runner for the latest Run.
    bool closedByStep = false;
};

// Five selections, each run with continuous input off and on, make ten runs. Pairs are expected to
// expand in place: selecting E23 and then the pair S1-M1 hands over E23, E11, E11b, and with
// continuous input off the call returns E11b, the last one.
TEST_F(SortamentExSelectTest, SelectHandsEachInstanceInSelectionOrder) {
    struct Case {
        const char* name;
        std::function<std::vector<osys::Object*>()> selection;
        std::function<std::vector<osys::Object*>()> handed;
    };
    osys::Object* p11 = c.E11->GetSortamentMaterial();
    const std::vector<Case> cases = {
        {"an instance", [&] { return std::vector<osys::Object*>{c.E23}; },
         [&] { return std::vector<osys::Object*>{c.E23}; }},
        {"a pair: each of its instances", [&] { return std::vector<osys::Object*>{p11}; },
         [&] {
             return std::vector<osys::Object*>{c.E11, E11b};
         }},
        {"a pair, then an instance",
         [&] {
             return std::vector<osys::Object*>{p11, c.E23};
         },
         [&] {
             return std::vector<osys::Object*>{c.E11, E11b, c.E23};
         }},
        {"an instance, then a pair",
         [&] {
             return std::vector<osys::Object*>{c.E23, p11};
         },
         [&] {
             return std::vector<osys::Object*>{c.E23, c.E11, E11b};
         }},
        {"a group and a pair without instances pass nothing, the instance passes",
         [&] {
             // The group and the empty pair contribute nothing but do not block the command
             // either: E12 alone keeps the button enabled and is the single instance handed over.
             return std::vector<osys::Object*>{c.SG1, emptyPair, c.E12};
         },
         [&] { return std::vector<osys::Object*>{c.E12}; }},
    };
    for (bool continued : {false, true})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (continued ? " (continued)" : ""));
            bool stillOpen = false;
            osys::Object* result = Run(nullptr, [&](TfrmSortamentExSelect* w) {
                // Set explicitly in both modes, so a run does not depend on the state the check
                // box opens with.
                w->cbContinuedSelect->setChecked(continued);
                SelectInOrder(w, k.selection());
                ASSERT_TRUE(w->btnSelect->isEnabled());
                w->btnSelect->click();
                // Read straight after the click, because visibility is what separates the modes: a
                // single choice hides the window, continuous input keeps it open.
                stillOpen = w->isVisible();
                if (stillOpen) {
                    // Further choices in the same run, then "&Закрыть".
                    EXPECT_EQ(w->Result(), k.handed().back());
                    // A window left open would keep the picker call from returning. Closing it
                    // this way also makes the call answer null, although Result() held the last
                    // instance a moment before.
                    w->btnCancel->click();
                }
            });
            EXPECT_EQ(Names(chosen), Names(k.handed()));
            EXPECT_EQ(stillOpen, continued);
            // Closed by the choice: the last instance passed; closed with "&Закрыть": none.
            EXPECT_EQ(result, continued ? nullptr : k.handed().back());
        }
}

TEST_F(SortamentExSelectTest, CtrlEnterChoosesAndCloses) {
    osys::Object* result = Run(nullptr, [&](TfrmSortamentExSelect* w) {
        SelectInOrder(w, {c.E12});
        w->activateWindow();
        // Keyboard shortcuts in Qt depend on the active window, so activation is awaited before
        // the key is sent to the tree.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->btv->setFocus();
        QTest::keyClick(w->btv, Qt::Key_Return, Qt::ControlModifier);
    });
    // Shows that the key press closed the window, since the step does nothing else that could.
    EXPECT_TRUE(closedByStep);
    EXPECT_EQ(result, c.E12);
    EXPECT_EQ(chosen, (std::vector<osys::Object*>{c.E12}));
}

TEST_F(SortamentExSelectTest, CommandStatesFollowTheSelection) {
    struct Case {
        const char* name;
        std::function<std::vector<osys::Object*>()> selection;
        // Expected state of both the action and its button: true as soon as something in the
        // selection can yield an instance.
        bool select;
        bool inform; // of the current (last selected) node
    };
    const std::vector<Case> cases = {
        {"a pair with instances", [&] { return std::vector<osys::Object*>{c.E11->GetSortamentMaterial()}; },
         true, true},
        {"a pair without instances", [&] { return std::vector<osys::Object*>{emptyPair}; }, false, true},
        {"a permitted instance", [&] { return std::vector<osys::Object*>{c.E23}; }, true, true},
        {"a group", [&] { return std::vector<osys::Object*>{c.SG2}; }, false, true},
        {"a sortament", [&] { return std::vector<osys::Object*>{c.S1}; }, false, true},
        {"a group with an instance",
         [&] {
             return std::vector<osys::Object*>{c.SG1, c.E11};
         },
         true, true},
    };
    // One window serves all cases; SelectInOrder clears the former selection, so no case inherits
    // from the one before it.
    Run(nullptr, [&](TfrmSortamentExSelect* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Выбор экземпляра сортамента"));
        EXPECT_EQ(w->GetHelpContext(), 943);
        EXPECT_EQ(w->btv->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_FALSE(w->ActionSelect->isEnabled()) << "nothing selected";
        EXPECT_FALSE(w->btnSelect->isEnabled());
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            SelectInOrder(w, k.selection());
            EXPECT_EQ(w->ActionSelect->isEnabled(), k.select);
            EXPECT_EQ(w->btnSelect->isEnabled(), k.select);
            EXPECT_EQ(w->ActionInform->isEnabled(), k.inform);
        }
        // "Выбрать" while disabled changes nothing and the window stays.
        SelectInOrder(w, {emptyPair});
        // Triggering a disabled QAction does nothing, so the callback list checked after the run
        // must still be empty.
        w->ActionSelect->trigger();
        EXPECT_TRUE(w->isVisible());
    });
    EXPECT_TRUE(chosen.empty());
}

TEST_F(SortamentExSelectTest, PreselectedInstanceIsLocatedOnlyWhenPermitted) {
    struct Case {
        const char* name;
        osys::Object* preselected;
        bool located;
    };
    // The null case is the baseline: a preselected instance that is not permitted must leave the
    // picker with its select command disabled, just as if nothing had been passed.
    for (const Case& k : std::vector<Case>{{"permitted", c.E23, true},
                                           {"the material hidden by a category", c.E34, false},
                                           {"none", nullptr, false}}) {
        SCOPED_TRACE(k.name);
        Run(k.preselected, [&](TfrmSortamentExSelect* w) {
            if (k.located) {
                EXPECT_EQ(w->btv->GetCurrentObject(), k.preselected);
                EXPECT_TRUE(w->btv->GetSelected().Selected());
                EXPECT_TRUE(w->ActionSelect->isEnabled());
            } else {
                EXPECT_NE(w->btv->GetCurrentObject(), c.E34);
                EXPECT_FALSE(w->ActionSelect->isEnabled());
            }
        });
    }
    // The hidden material's pair is not offered at all under its sortament.
    Run(nullptr, [&](TfrmSortamentExSelect* w) {
        // Both routes are checked, the pair and the instance below it, so a hidden material cannot
        // be reached by locating either one.
        EXPECT_FALSE(w->LocateSortamentMaterial(c.E34->GetSortamentMaterial()));
        EXPECT_FALSE(w->LocateSortamentEx(c.E34));
    });
}

TEST_F(SortamentExSelectTest, SearchBarStepsThroughKind30AndLocatesPairsUnderTheirSortament) {
    Run(nullptr, [&](TfrmSortamentExSelect* w) {
        TkxSearchBoxController* box = w->sbSearch->Controller();
        EXPECT_EQ(w->sbSearch->GetCaption(), QStringLiteral("Найти"));
        EXPECT_FALSE(w->sbSearch->Item(QStringLiteral("ComboBox"))->isVisible()) << "only \"contains\"";
        for (TkxButtonType hidden : {btFirst, btLast})
            EXPECT_FALSE(w->sbSearch->ButtonItem(hidden)->isVisible());
        for (TkxButtonType shown : {btPrior, btNext})
            EXPECT_TRUE(w->sbSearch->ButtonItem(shown)->isVisible());
        EXPECT_EQ(box->SearchEdit.Width(), 100);
        // "Сталь 4" is held by the materials of the pairs S1-M2, S2-M3 and S2-M2 only.
        w->sbSearch->SetText(QStringLiteral("Сталь 4"));
        QList<osys::Object*> hits;
        // Three steps for three matching pairs. The current object is recorded after each step, so
        // the list shows where the search stopped, not merely that it found something.
        for (int i = 0; i < 3; ++i) {
            w->sbSearch->ButtonItem(btNext)->trigger();
            hits << w->btv->GetCurrentObject();
        }
        EXPECT_EQ(space.TreeExplorer()->GetContext(), 30);
        for (osys::Object* hit : hits)
            EXPECT_NE(dynamic_cast<TSortamentMaterial*>(hit), nullptr)
                << Names({hit}).join(QString()).toStdString();
        // Membership is tested rather than position, which leaves the order of the hits open.
        EXPECT_TRUE(hits.contains(c.E12->GetSortamentMaterial()));
        EXPECT_TRUE(hits.contains(c.E23->GetSortamentMaterial()));
        // A pair found is selected: "Выбрать" passes its instances.
        SelectInOrder(w, {c.E12->GetSortamentMaterial()});
        // Stepping back from the pair of E12 must land on a pair again; which one is not fixed
        // here.
        w->sbSearch->ButtonItem(btPrior)->trigger();
        EXPECT_NE(dynamic_cast<TSortamentMaterial*>(w->btv->GetCurrentObject()), nullptr);
        // A group found is located by the explorer (searched from the top).
        w->ActionFullCollapse->trigger();
        // The search goes on from the current node, so the first top-level row is made current to
        // start from the top.
        w->btv->setCurrentIndex(w->btv->model()->index(0, 0));
        w->sbSearch->SetText(QStringLiteral("прокат круглый"));
        w->sbSearch->ButtonItem(btNext)->trigger();
        EXPECT_EQ(w->btv->GetCurrentObject(), c.SG2);
    });
}

TEST_F(SortamentExSelectTest, F3InformsOfTheCurrentObjectAndOfAPairsMaterial) {
    std::vector<osys::Object*> informed;
    // Replaces the information slot with a recorder, so F3 leaves a trace of the object it was
    // asked about. The lambda refers to a local list, which is why the slot is reset at the end of
    // the test.
    ModelSlots().ShowObjectInfo = [&](osys::Object* o, const TDialogSettings*) { informed.push_back(o); };
    struct Case {
        const char* name;
        osys::Object* current;
        osys::Object* informed;
    };
    // The pair is the case where the two columns differ: F3 on S1-M1 reports M1, while an instance
    // and a sortament report themselves.
    const std::vector<Case> cases = {{"an instance", c.E23, c.E23},
                                     {"a pair: its material", c.E11->GetSortamentMaterial(), c.M1},
                                     {"a sortament", c.S2, c.S2}};
    Run(nullptr, [&](TfrmSortamentExSelect* w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            informed.clear();
            SelectInOrder(w, {k.current});
            w->btv->setFocus();
            QTest::keyClick(w->btv, Qt::Key_F3);
            // Comparing whole lists also checks the count: one key press must give exactly one
            // call.
            EXPECT_EQ(informed, (std::vector<osys::Object*>{k.informed}));
        }
    });
    ModelSlots().ShowObjectInfo = nullptr;
}

} // namespace
