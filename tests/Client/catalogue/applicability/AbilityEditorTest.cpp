// The applicability editor driven through its controls: the choices over a material group and a
// sortament group, the counters, a stop (through the tracked-form call, the close box and Escape)
// undoing the run with the competition module rolled back, and the catalogue window's command.
#include "tests/Client/catalogue/copy/CopyFixture.h"
#include "tests/Client/tools/categories/ModalDriver.h"

#include "Client/base/DialogService.h"
#include "Client/catalogue/applicability/AbilityEditorImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/TreeElementLocator.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include "testsupport/ui/ShownText.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using namespace copytest;

namespace {

// Each test gets a fresh seeded catalogue with nine sortament instances, three on each of three
// pairs. Run opens the editor and drives it, Reset puts the starting state back between the cases
// of one test, and Statuses and Abilities read the result. The codes list records what the
// competition module reported, which tells a commit from a rollback.
class AbilityEditorTest : public ::testing::Test, public CopyFixture {
protected:
    void SetUp() override {
        file = std::make_unique<testsupport::CatalogueFile>(testsupport::CatalogueFile::Seeded);
        ASSERT_TRUE(Open(file->connectionString()));
        // The root's picture comes from the program's shared pictures.
        if (!dmCommonUtils())
            pictures = std::make_unique<TdmCommonUtils>();
        // The unchecked cast relies on the seeded material lying directly in a material group.
        steels = static_cast<TMaterialGroup*>(material->GetPartOf());
        // Instances of statuses 0, 1 and 2 on each pair of the sortament.
        for (TSortamentMaterial* pair : sortament->GetSortamentMaterial())
            for (int status = 0; status < 3; ++status) {
                // The status also picks the type size, so the sortament needs at least three of
                // them, and the three instances of a pair differ in both.
                TSortamentEx* e = testsupport::Catalogue::instance(
                    *space.GetSystem(), pair, sortament->GetTypoSizeValue()[status],
                    QStringLiteral("%1 %2").arg(pair->GetMaterial()->GetName()).arg(status));
                e->SetOptions(status);
                instances.push_back(e);
            }
        // The ids are collected only after this save, because Statuses looks the rows up in the
        // database by them.
        space.SystemPersistence()->save();
        for (TSortamentEx* e : instances)
            ids.push_back(e->id());
        QorSocketClient()->SetObjectSpace(&space);
        manager = &QorSocketClient()->GetResourceCompetition()->Manager();
        // The manager belongs to the shared socket client, so its earlier state is kept here and
        // put back in TearDown.
        wasActive = manager->Active;
        manager->Active = true;
        manager->OnNotify = [this](rc::TCustomRCModule&, int code) { codes.push_back(code); };
        RegisterAbilityEditor();
    }
    void TearDown() override {
        // The pointer is still null when an assertion stopped SetUp early, and then there is
        // nothing to restore. The handler has to go because it captures this fixture.
        if (manager) {
            manager->OnNotify = nullptr;
            manager->Active = wasActive;
        }
        ClientServices() = TClientServices{};
    }
    // The window on the root through the catalogue window's slot; the act runs once it shows.
    void Run(osys::Object* root, const std::function<void(TfrmAbilityEditor*)>& act) {
        TClientServices::TWindowArgs args;
        args.start = root;
        EXPECT_TRUE(DriveModal<TfrmAbilityEditor>([&args] { ClientServices().AbilityEditor(args); }, act));
        // However the window was closed, by commit or by rollback, no undo block may stay open
        // behind it.
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    }
    // The index follows the order in which the radio buttons were added to the group. A real click
    // is used so that the window's own handlers run, as they would for a user.
    static void Pick(QGroupBox* group, int index) { group->findChildren<QRadioButton*>()[index]->click(); }
    // The stored status of each instance; -1 for one that is gone (deleted objects are freed after
    // the save, so the database answers).
    std::vector<int> Statuses() {
        std::vector<int> out;
        for (qint32 id : ids) {
            QSqlQuery q(space.Connection());
            q.prepare(QStringLiteral("SELECT OPTIONS FROM SORTAMENTEX WHERE BOLD_ID=?"));
            q.addBindValue(id);
            EXPECT_TRUE(q.exec());
            out.push_back(q.next() ? q.value(0).toInt() : -1);
        }
        return out;
    }
    // Unlike Statuses, this reads the live objects in memory, so the materials must still exist.
    std::vector<int> Abilities(const std::vector<TMaterial*>& materials) {
        std::vector<int> out;
        for (TMaterial* m : materials)
            out.push_back(m->GetAbility());
        return out;
    }
    // Sets the ability on every material, groups included, and gives the instances back the
    // statuses 0, 1, 2, 0, 1, 2 and so on that SetUp gave them. It writes through the stored
    // pointers, so it must not be called once a run has deleted the instances.
    void Reset(int ability) {
        for (TMaterial* m : extentOf<TMaterial>(*space.GetSystem()))
            m->SetAbility(ability);
        int i = 0;
        for (TSortamentEx* e : instances)
            e->SetOptions(i++ % 3);
        space.SystemPersistence()->save();
        // Cleared last, so that the codes compared afterwards come from the editor's run alone.
        codes.clear();
    }

    std::unique_ptr<testsupport::CatalogueFile> file;
    std::unique_ptr<TdmCommonUtils> pictures;
    TTestDialogService dialogs;
    TMaterialGroup* steels = nullptr;
    std::vector<TSortamentEx*> instances;
    // Kept beside the pointers because an id can still be queried after its object has been
    // deleted and freed.
    std::vector<qint32> ids;
    rc::TCustomRCManager* manager = nullptr;
    bool wasActive = false;
    std::vector<int> codes;
};

// Each choice over a material group (material scope) and a sortament group: the statuses, the
// abilities, the counters and the progress bar's end; the close commits and commits the module.
TEST_F(AbilityEditorTest, ChoicesOverMaterialAndSortamentGroups) {
    // These three have no pair in the sortament, so they show how far a choice reaches: a run over
    // the material group changes them, a run over the sortament group leaves them alone.
    const std::vector<TMaterial*> others = {material, substitute, bareMaterial};
    struct Case {
        const char* label;
        bool materialScope;
        // Positions of the radio buttons to pick: mat is 0 to enable and 1 to disable, and then
        // only yes or only no is used, to match.
        int mat, yes, no;
        // Where a choice should change the ability, this is the opposite value, so the change
        // shows. Disabling over a sortament group starts at 1 and expects 1, since it touches the
        // instances and not the materials.
        int startAbility;
        std::vector<int> statuses;
        int pairAbility, otherAbility;
    };
    // The deleting case has to stay last: it frees the instances, and the Reset of a following
    // case would write to dead objects.
    const Case cases[] = {
        {"materials: enable, allowed", true, 0, 0, 0, 0, std::vector<int>(9, 0), 1, 1},
        {"materials: enable, restricted", true, 0, 1, 0, 0, std::vector<int>(9, 1), 1, 1},
        {"materials: disable, forbidden", true, 1, 0, 0, 1, std::vector<int>(9, 2), 0, 0},
        {"sortaments: enable, restricted", false, 0, 1, 0, 0, std::vector<int>(9, 1), 1, 0},
        {"sortaments: disable, forbidden", false, 1, 0, 0, 1, std::vector<int>(9, 2), 1, 1},
        {"sortaments: disable, delete", false, 1, 0, 1, 1, std::vector<int>(9, -1), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset(c.startAbility);
        osys::Object* root = c.materialScope ? static_cast<osys::Object*>(steels) : sheets;
        int last = -1, maximum = -1;
        Run(root, [&](TfrmAbilityEditor* w) {
            EXPECT_EQ(w->MaterialScope(), c.materialScope);
            EXPECT_EQ(w->LabSortamentExCount->text(), QStringLiteral("Экземпляров сортаментов: 9"));
            EXPECT_EQ(w->LabMaterialCount->text(),
                      c.materialScope ? QStringLiteral("Материалов: 6") : QStringLiteral("Материалов: 0"));
            EXPECT_EQ(w->cxBoldLabel1->text().isEmpty(), false);
            EXPECT_EQ(w->GetHelpContext(), 918);
            EXPECT_FALSE(w->Image->pixmap().isNull());
            // The first choice switches the page, and the second group picked below has to be the
            // one on that page.
            Pick(w->rgMatAbility, c.mat);
            EXPECT_EQ(w->PageControl->currentWidget(), c.mat == 0 ? w->tsYes : w->tsNo);
            Pick(c.mat == 0 ? w->rgSortamentExAbilityYes : w->rgSortamentExAbilityNo,
                 c.mat == 0 ? c.yes : c.no);
            // A picture for a person when VD_SCREENSHOT names a file: the window over the material group.
            const QString path = qEnvironmentVariable("VD_SCREENSHOT");
            // Just one case meets this condition, so the file is written once and not overwritten
            // by later cases.
            if (!path.isEmpty() && c.materialScope && c.mat == 1)
                EXPECT_TRUE(w->grab().save(path));
            // Connected before OK is clicked, because the run starts from that click. The values
            // go into locals of the test, which can still be read after the window has closed.
            QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, w, [&last, &maximum, w](int value) {
                last = value;
                maximum = w->ProgressBar->maximum();
            });
            w->btnOK->click();
        });
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(Abilities(pairMaterials), std::vector<int>(3, c.pairAbility));
        EXPECT_EQ(Abilities(others), std::vector<int>(3, c.otherAbility));
        if (c.materialScope && c.mat == 0)
            EXPECT_TRUE(material->GetTmpFlag(16));
        // The bar moves one step for each instance, so nine instances end it at 9 of 9.
        EXPECT_EQ(last, 9);
        EXPECT_EQ(maximum, 9);
        // Nothing may be left unsaved: the window's close has to write all the changes, not just
        // make them in memory.
        EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
        EXPECT_EQ(codes, (std::vector<int>{rc::rcnStart, rc::rcnCommit}));
    }
}

// The group's name heads the window as typed, markup included.
TEST_F(AbilityEditorTest, TheGroupsNameIsShownAsTyped) {
    const QString name = QStringLiteral("Стали <i>и</i> сплавы");
    steels->SetName(name);
    Run(steels, [&](TfrmAbilityEditor* w) {
        const testsupport::TShownText shown = testsupport::ShownText(w, name);
        // Checked first, because the markup check would also pass if no label showed the name at
        // all.
        EXPECT_FALSE(shown.labels.isEmpty()) << "the name is shown";
        EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(',').toStdString();
        w->btnExit->click();
    });
}

// Closing without OK commits an empty block and commits the module.
TEST_F(AbilityEditorTest, CloseWithoutOkChangesNothing) {
    Reset(1);
    const std::vector<int> before = Statuses();
    Run(steels, [](TfrmAbilityEditor* w) {
        // Disabling is picked on abilities that start at 1, so a choice applied without OK would
        // show up as 0.
        Pick(w->rgMatAbility, 1);
        w->btnExit->click();
    });
    EXPECT_EQ(Statuses(), before);
    EXPECT_EQ(Abilities(pairMaterials), std::vector<int>(3, 1));
    EXPECT_EQ(codes, (std::vector<int>{rc::rcnStart, rc::rcnCommit}));
}

// A stop during the run, by the tracked-form call, the close box or Escape: the loop ends, the window
// closes once it has, the run is undone and the module rolled back.
TEST_F(AbilityEditorTest, StopUndoesTheRun) {
    struct Case {
        const char* label;
        std::function<void(TfrmAbilityEditor*)> stop;
    };
    const Case cases[] = {
        {"tracked form", [](TfrmAbilityEditor* w) { w->TrackedFormNotify(1); }},
        {"close box", [](TfrmAbilityEditor* w) { w->close(); }},
        {"Escape", [](TfrmAbilityEditor* w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset(1);
        const std::vector<int> before = Statuses();
        // Each flag starts at the opposite of what is expected below, so a stop that is never
        // reached fails the checks instead of slipping through.
        bool stopped = false, visibleAfterStop = false, okAfterStop = true;
        Run(sheets, [&](TfrmAbilityEditor* w) {
            Pick(w->rgMatAbility, 1);
            // Deleting is the hardest run to undo: the instances already removed must come back
            // with their statuses, and the Reset of the next case uses the same pointers again.
            Pick(w->rgSortamentExAbilityNo, 1);
            QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, w, [&, w](int value) {
                // Stops at the second of nine steps, when some work is done and some is not. The
                // call comes from inside the running loop, so the window must still be visible
                // right after it, with OK disabled, even when the stop was a close. The flag keeps
                // the stop from being sent twice.
                if (value == 2 && !stopped) {
                    stopped = true;
                    c.stop(w);
                    visibleAfterStop = w->isVisible();
                    okAfterStop = w->btnOK->isEnabled();
                }
            });
            w->btnOK->click();
            // Can be checked straight after the click because the second step, and the stop with
            // it, is reached while the click is still being handled.
            EXPECT_TRUE(w->StopRequested());
        });
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(visibleAfterStop);
        EXPECT_FALSE(okAfterStop);
        EXPECT_EQ(Statuses(), before);
        EXPECT_TRUE(space.GetSystem()->dirtyObjects().empty());
        EXPECT_EQ(codes, (std::vector<int>{rc::rcnStart, rc::rcnRollback}));
    }
    // Other codes do nothing.
    Run(sheets, [](TfrmAbilityEditor* w) {
        // Code 1 is the one that stops a run, as in the first case above. The window is then
        // closed by hand, since an ignored code leaves it open.
        w->TrackedFormNotify(2);
        EXPECT_FALSE(w->StopRequested());
        EXPECT_TRUE(w->btnOK->isEnabled());
        w->btnExit->click();
    });
}

// "Изменение применяемости материалов" of the catalogue window opens the editor on the selected group.
TEST_F(CatalogueWindowTest, AbilityCommandOpensTheEditorOnTheSelection) {
    // Starts from an empty set of services, so the command can reach only what is registered here.
    ClientServices() = TClientServices{};
    RegisterCatalogueWindow();
    RegisterAbilityEditor();
    ASSERT_NE(OpenWindow(), nullptr);
    form->SetEditMode(true);
    TMaterialGroup* group = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (m->GetPartOf() && m->GetSortamentMaterial().Count()) {
            group = dynamic_cast<TMaterialGroup*>(m->GetPartOf());
            break;
        }
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(SelectInMaterials(form, group));
    QAction* command = form->Action(QStringLiteral("ActionAbilityEditor"));
    ASSERT_TRUE(command->isEnabled());
    // Copied out while the window is open, because it must not be touched after the modal call
    // returns.
    osys::Object* root = nullptr;
    int count = 0;
    EXPECT_TRUE(DriveModal<TfrmAbilityEditor>([command] { command->trigger(); },
                                              [&](TfrmAbilityEditor* w) {
                                                  root = w->Root();
                                                  count = w->Instances().count();
                                                  // OK is pressed with the choices the window opens
                                                  // with, so the zero status expected below also pins
                                                  // down those defaults.
                                                  w->btnOK->click();
                                              }));
    EXPECT_EQ(root, group);
    EXPECT_GT(count, 0);
    for (osys::Object* o : extentOf<TSortamentEx>(*space->GetSystem())) {
        auto* e = static_cast<TSortamentEx*>(o);
        // Looks only at instances whose material lies directly in the group, and skips those with
        // no pair or no material.
        if (e->GetSortamentMaterial() && e->GetSortamentMaterial()->GetMaterial() &&
            e->GetSortamentMaterial()->GetMaterial()->GetPartOf() == group)
            EXPECT_EQ(e->GetOptions(), 0);
    }
    form->close();
    ClientServices() = TClientServices{};
}

} // namespace
