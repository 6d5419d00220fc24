/*
 * Drives the real patcher dialog over an SQLite fixture stored at version 1.0 and checks both what
 * the window shows and what the patches see of it while they run. Each test prepares a patcher and
 * hands the dialog to Run. In the interactive tests a zero-delay timer is queued first, because
 * Run does not return until its callback has clicked the dialog shut. The fixture's patches write
 * their view of the window into a hash that the test reads after Run. The unattended and
 * all-hidden tests click nothing, so there Run has to finish by itself.
 */
#include "Client/base/DialogService.h"
#include "Client/base/Waiting.h"
#include "Client/core/upgrade/PatcherTreeListController.h"
#include "UpgradeTestSupport.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// What a patch saw of the dialog while it ran.
struct Seen {
    // okEnabled, cancelEnabled, bold and barShown start at the opposite of what the running test
    // expects for TA and TB, so a patch that recorded nothing fails the checks.
    bool okEnabled = true, cancelEnabled = true, bold = false, remainingShown = false, barShown = false;
    QString waitText;
    bool waitGone = false;
    // -2 lies outside the image indexes compared below (-1 to 4) and marks a patch without a node
    // in the tree, such as the hidden TH.
    int image = -2;
};

class PatcherDialogTest : public ::testing::Test {
protected:
    PatcherDialogTest() : fixture(FixtureEngine::SQLite) {
        fixture.runScript(VersionTableScript(QStringLiteral("1.0")));
    }

    // Version 1.0: TA (shows the estimate), group "Группа" with TB; a hidden TH.
    std::unique_ptr<TestPatcher> Patcher() {
        // The lambda captures this and reaches the dialog and the hash through the fixture, so a
        // patcher must not outlive its test. The tests keep it as a local, which goes before the
        // fixture does.
        auto work = [this](FnPatch& patch) {
            Seen& s = seen[patch.ClassName()];
            s.okEnabled = dialog->btnOk->isEnabled();
            s.cancelEnabled = dialog->btnCancel->isEnabled();
            QTreeWidgetItem* node = dialog->NodeOf(&patch.Proxy());
            s.bold = node && node->font(0).bold();
            s.image = node ? node->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt() : -2;
            // The bar and the remaining-time label are read between ProgressStart and ProgressEnd,
            // while progress is being reported; once the run is over the bar is expected to be
            // hidden again.
            patch.ProgressStart(3);
            patch.ProgressStep(1);
            s.barShown = dialog->ProgressBar->isVisibleTo(dialog.get());
            s.remainingShown = dialog->labRemaining->isVisibleTo(dialog.get());
            patch.ProgressEnd();
            patch.ShowStatus(QStringLiteral("Подождите..."));
            s.waitText = WaitForm() ? WaitForm()->CaptionText() : QString();
            patch.ShowStatus({});
            // A wait window that no longer exists and one that is merely hidden both count as
            // gone.
            s.waitGone = WaitForm() == nullptr || !WaitForm()->isVisible();
            return true;
        };
        // The builder holds its own copy of work, since the returned patcher outlives this
        // function and a reference to the local would dangle.
        auto patcher = std::make_unique<TestPatcher>(fixture.connection(), [work](TestPatcher& p) {
            TPatchVersion* v = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
            v->AddPatch(
                FnPatchClass(QStringLiteral("TA"), work, poShowRemaining, {}, QStringLiteral("Патч А")));
            v->AddGroup(QStringLiteral("Группа"))->AddPatch(FnPatchClass(QStringLiteral("TB"), work));
            v->AddPatch(FnPatchClass(QStringLiteral("TH"), work, poHidden));
        });
        patcher->SetTracer(std::make_shared<TestTracer>());
        return patcher;
    }

    FixtureDatabase fixture;
    std::unique_ptr<TfrmPatcherTreeListController> dialog = std::make_unique<TfrmPatcherTreeListController>();
    // Keyed by class name. Indexing creates a missing entry, so size() counts the patches that ran
    // only as long as it is checked before any lookup by name.
    QHash<QString, Seen> seen;
};

TEST_F(PatcherDialogTest, ShowsTheTreeAndClosingBeforeRunningFails) {
    auto patcher = Patcher();
    ASSERT_TRUE(patcher->Prepare());
    // The callback has to be queued before Run, which holds this thread until the dialog closes;
    // capturing the locals by reference works for the same reason.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Обновление"));
        QTreeWidget* tree = dialog->treeList;
        EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Порядок обновления данных"));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* version = tree->topLevelItem(0);
        EXPECT_EQ(version->text(0), QStringLiteral("Версия 1.0"));
        EXPECT_EQ(version->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt(), 2);
        // The hidden patch is not listed.
        ASSERT_EQ(version->childCount(), 2);
        QTreeWidgetItem* a = version->child(0);
        QTreeWidgetItem* group = version->child(1);
        EXPECT_EQ(a->text(0), QStringLiteral("Патч А"));
        EXPECT_EQ(a->text(1), QStringLiteral("TA"));
        EXPECT_EQ(a->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt(), -1);
        EXPECT_EQ(group->text(0), QStringLiteral("Группа"));
        EXPECT_TRUE(group->text(1).isEmpty());
        EXPECT_EQ(group->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt(), 3);
        // The group's image follows its expansion: 3 when open, 4 when collapsed.
        group->setExpanded(false);
        EXPECT_EQ(group->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt(), 4);
        group->setExpanded(true);
        ASSERT_EQ(group->childCount(), 1);
        tree->setCurrentItem(group->child(0));
        // The path joins the captions from the version down and leaves out the root. TB was given
        // no caption, so its class name stands in.
        EXPECT_EQ(dialog->StatusPanel->text(), QStringLiteral("Версия 1.0\\Группа\\TB"));
        EXPECT_FALSE(dialog->labRemaining->isVisibleTo(dialog.get()));
        dialog->btnCancel->click();
    });
    patcher->Run(dialog.get());
    // Cancel came before OK, so no patch ran and the run does not count as successful.
    EXPECT_FALSE(patcher->Success());
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(PatcherDialogTest, RunningDisablesTheButtonsAndMarksTheNodes) {
    auto patcher = Patcher();
    ASSERT_TRUE(patcher->Prepare());
    QTimer::singleShot(0, [&] {
        // The click returns only after all patches have run, so the checks after it see the
        // finished state: Cancel is enabled again and has become the default button.
        dialog->btnOk->click();
        EXPECT_TRUE(dialog->btnCancel->isEnabled());
        EXPECT_TRUE(dialog->btnCancel->isDefault());
        EXPECT_FALSE(dialog->btnOk->isEnabled());
        // ShownItems mixes versions and groups with patches, and the cast keeps just the patches.
        // TH is not among them, so NodeOf is asked only for patches that have a node.
        for (TPatchItem* item : patcher->ShownItems()) {
            if (auto* proxy = dynamic_cast<TPatchProxy*>(item)) {
                QTreeWidgetItem* node = dialog->NodeOf(proxy);
                // A patch's image goes from -1 before the run to 0 while it runs and 1 when it is
                // done.
                EXPECT_EQ(node->data(0, TfrmPatcherTreeListController::ImageIndexRole).toInt(), 1);
                EXPECT_FALSE(node->font(0).bold());
            }
        }
        EXPECT_FALSE(dialog->ProgressBar->isVisibleTo(dialog.get()));
        dialog->btnCancel->click();
    });
    patcher->Run(dialog.get());
    EXPECT_TRUE(patcher->Success());
    // Three entries, because the hidden TH runs as well although the tree does not list it.
    ASSERT_EQ(seen.size(), 3);
    for (const QString& name : {QStringLiteral("TA"), QStringLiteral("TB")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(seen[name].okEnabled);
        EXPECT_FALSE(seen[name].cancelEnabled);
        EXPECT_TRUE(seen[name].bold);
        EXPECT_EQ(seen[name].image, 0);
        EXPECT_TRUE(seen[name].barShown);
    }
    // "Осталось:" only for the patch whose options ask for it.
    EXPECT_TRUE(seen["TA"].remainingShown);
    EXPECT_FALSE(seen["TB"].remainingShown);
    EXPECT_FALSE(seen["TH"].remainingShown);
    // A status text shows the wait window; an empty one hides it.
    EXPECT_EQ(seen["TA"].waitText, QStringLiteral("Подождите..."));
    EXPECT_TRUE(seen["TA"].waitGone);
}

TEST_F(PatcherDialogTest, AnUnattendedRunShowsTheWindowWithoutButtonsAndRunsAtOnce) {
    auto patcher = Patcher();
    patcher->SetUnattended(true);
    ASSERT_TRUE(patcher->Prepare());
    // No timer is queued here: if Run waited for a click, the test would hang.
    patcher->Run(dialog.get());
    EXPECT_TRUE(patcher->Success());
    EXPECT_EQ(patcher->Remaining(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->btnOk->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->btnCancel->isVisibleTo(dialog.get()));
    EXPECT_EQ(seen.size(), 3);
    // The stored hash names the last patch run, hidden or not.
    EXPECT_EQ(TestPatcher::Read(fixture.connection(), QStringLiteral("HASH")), QStringLiteral("TH"));
}

// Counts how often a widget was shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    // Adds 1 for a Show event and 0 for others. The base filter returns false, so the event still
    // reaches the watched widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        shown += event->type() == QEvent::Show;
        return QObject::eventFilter(watched, event);
    }
};

// When every pending patch is hidden the run goes ahead at once: the window is never shown and no
// message box is asked, yet every patch runs and its progress is stored.
TEST_F(PatcherDialogTest, HiddenPatchesRunWithoutShowingAnything) {
    TTestDialogService dialogs;
    ShowCounter counter;
    dialog->installEventFilter(&counter);
    QStringList ran;
    auto work = [&](FnPatch& patch) {
        ran << patch.ClassName();
        patch.ShowStatus({});
        return true;
    };
    TestPatcher patcher(fixture.connection(), [&](TestPatcher& p) {
        TPatchVersion* v = p.AddVersion(QStringLiteral("Версия 1.0"), QStringLiteral("1.0"));
        v->AddPatch(FnPatchClass(QStringLiteral("TH1"), work, poHidden));
        // Asking for the remaining time does not make a hidden patch visible.
        v->AddPatch(FnPatchClass(QStringLiteral("TH2"), work, poHidden | poShowRemaining));
    });
    patcher.SetTracer(std::make_shared<TestTracer>());
    ASSERT_TRUE(patcher.Prepare());
    EXPECT_TRUE(patcher.ShownItems().isEmpty());
    patcher.Run(dialog.get());
    EXPECT_TRUE(patcher.Success());
    EXPECT_EQ(ran, (QStringList{"TH1", "TH2"}));
    // The counter would also catch a window shown and closed again during the run, which the
    // isVisible check below cannot.
    EXPECT_EQ(counter.shown, 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialogs.Asked().empty());
    EXPECT_EQ(TestPatcher::Read(fixture.connection(), QStringLiteral("HASH")), QStringLiteral("TH2"));
}

} // namespace
