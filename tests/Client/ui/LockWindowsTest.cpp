// The lock windows, offscreen: the viewer's tree, its actions, the fail-start window and the
// lost-server window.
#include "Client/ui/LockWindows.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/core/multiuser/CompetitionTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace rc;
using testsupport::Catalogue;

namespace {

// Manager, viewer and material share one catalogue. Members are destroyed in reverse order, so the
// viewer goes before the manager it shows, and the manager before the catalogue.
struct ViewerTest : ::testing::Test {
    Catalogue c;
    TCustomRCManager manager;
    TfrmRCManagerViewer viewer;
    TMaterial* material = nullptr;

    void SetUp() override {
        material = c.named<TMaterial>(QStringLiteral("Сталь 20"));
        c.save();
        manager.System = &c.space();
    }
    TCustomRCManager* other(const QString& publicId) { return AddOtherManager(manager, publicId, c.space()); }
    // Adds a module to the given manager's list. The caption is stored under the "module.caption"
    // key, which is where the tree node's text comes from.
    TqorRCModule* module(TCustomRCManager* owner, int kind, const QString& caption) {
        auto* m = new TqorRCModuleDefault(*owner);
        m->SetKind(kind);
        m->SetValue(QStringLiteral("module.caption"), caption);
        owner->Modules.Add(m);
        return m;
    }
    // The image number is kept as item data in column 0 under the viewer's own role, so tests
    // compare numbers and not pictures.
    static int image(QTreeWidgetItem* item) { return item->data(0, TfrmRCManagerViewer::ImageRole).toInt(); }
    QTreeWidgetItem* root(int i) const { return viewer.treeList->topLevelItem(i); }
};

TEST_F(ViewerTest, TreeFromAManager) {
    other(QStringLiteral("пустой"));
    auto* busy = other(QStringLiteral("занятый"));
    auto* edit = module(busy, 1, QStringLiteral("Изменение материала"));
    edit->AddResource(material, 14);
    edit->AddResource(nullptr, 2);                           // no object: not shown
    // Index 1 is the resource just added without an object; it now has an id that leads to no
    // object. The module holds two resources, yet its node gets one child.
    edit->Resources()[1]->SetValue("resource.id", "999999"); // not found: not shown
    module(busy, 5, QStringLiteral("Проверка данных"));

    viewer.LoadManager(&manager);
    // One root for each of the two other managers, in the order they were added, and a last one
    // for committed changes. The manager passed to LoadManager gets no root of its own.
    ASSERT_EQ(viewer.treeList->topLevelItemCount(), 3);
    EXPECT_EQ(root(0)->text(0), "пустой");
    EXPECT_EQ(root(0)->childCount(), 0);
    // A manager without modules has image 7 and one with modules has 5; focus adds one to either,
    // giving 8 and 6 further down.
    EXPECT_EQ(image(root(0)), 7);
    EXPECT_EQ(root(1)->text(0), "занятый");
    EXPECT_EQ(image(root(1)), 5);
    ASSERT_EQ(root(1)->childCount(), 2);
    QTreeWidgetItem* m = root(1)->child(0);
    EXPECT_EQ(m->text(0), "Изменение материала");
    EXPECT_EQ(image(m), 1);
    EXPECT_EQ(image(root(1)->child(1)), 10);
    ASSERT_EQ(m->childCount(), 1);
    EXPECT_EQ(m->child(0)->text(0), material->GetDisplayValue());
    // The second column shows the number passed to AddResource with this material, 14.
    EXPECT_EQ(m->child(0)->text(1), "14");
    EXPECT_EQ(image(m->child(0)), 9);
    EXPECT_EQ(root(2)->text(0), "Зафиксированные изменения");
    EXPECT_EQ(root(2)->childCount(), 0);
    EXPECT_FALSE(viewer.ActionRefresh->isEnabled());

    // The focused root node shows the focused image.
    viewer.treeList->setCurrentItem(root(0));
    EXPECT_EQ(image(root(0)), 8);
    viewer.treeList->setCurrentItem(root(1));
    EXPECT_EQ(image(root(1)), 6);
    // Moving the focus away must also put the previous root's image back, from 8 to 7.
    EXPECT_EQ(image(root(0)), 7);
    EXPECT_FALSE(viewer.ActionRefresh->isEnabled());

    // AutoExpand expands now and after every load; unchecked, it collapses.
    viewer.ActionAutoExpand->setChecked(true);
    EXPECT_TRUE(root(1)->isExpanded());
    viewer.LoadManager(&manager);
    EXPECT_TRUE(root(1)->isExpanded());
    EXPECT_TRUE(root(1)->child(0)->isExpanded());
    viewer.ActionAutoExpand->setChecked(false);
    EXPECT_FALSE(root(1)->isExpanded());
}

TEST_F(ViewerTest, RefreshDropsTheFocusedCommittedModule) {
    auto* theirs = other(QStringLiteral("они"));
    auto* done = module(theirs, 0, QStringLiteral("Добавление нового материала"));
    done->AddResource(material, 2);
    // The event names the finished module by two ids, its manager's and its own; HandleCommitted
    // uses it to add an entry to the Committed list.
    TExchangeObject event;
    event.SetValue("manager.id", theirs->GetId());
    event.SetValue("module.id", done->GetId());
    manager.HandleCommitted(event);
    ASSERT_EQ(manager.Committed.Count(), 1);

    viewer.LoadManager(&manager);
    // There is one other manager, at root 0, so the committed changes are at root 1. Below it lie
    // modules and, below those, their resources; of these three levels, the module is the one that
    // enables Refresh.
    QTreeWidgetItem* committed = root(1);
    ASSERT_EQ(committed->childCount(), 1);
    viewer.treeList->setCurrentItem(committed);
    EXPECT_FALSE(viewer.ActionRefresh->isEnabled());
    viewer.treeList->setCurrentItem(committed->child(0)->child(0)); // a resource
    EXPECT_FALSE(viewer.ActionRefresh->isEnabled());
    viewer.treeList->setCurrentItem(committed->child(0));
    EXPECT_TRUE(viewer.ActionRefresh->isEnabled());
    // Refresh removes the entry from the manager's list as well as from the tree. With the module
    // node gone, the action switches itself off again.
    viewer.ActionRefresh->trigger();
    EXPECT_EQ(manager.Committed.Count(), 0);
    EXPECT_EQ(root(1)->childCount(), 0);
    EXPECT_FALSE(viewer.ActionRefresh->isEnabled());
}

TEST(LockWindows, MoreOpensTheViewerModallyThenCloses) {
    TResourceCompetitionClientFeature feature;
    TfrmRCManagerViewer viewer;
    feature.Viewer = &viewer;
    TfrmRCFailStart form(QStringLiteral("Qorvald"), &feature);
    EXPECT_EQ(form.windowTitle(), "Qorvald");
    EXPECT_EQ(form.LabelCaption->text(), "Выполнение невозможно из-за блокировки объектов");
    bool viewerWasModal = false;
    // Queued before the click, because click() does not return until the viewer closes. Without
    // the ActionExit trigger in the callback the test would wait there for ever.
    QTimer::singleShot(0, [&] {
        // Runs inside the viewer's own loop, which the button opened.
        viewerWasModal = viewer.isVisible() && viewer.isModal();
        viewer.ActionExit->trigger();
    });
    form.show();
    form.btnMore->click();
    EXPECT_TRUE(viewerWasModal);
    EXPECT_FALSE(viewer.isVisible());
    // Closing the viewer ends the fail-start window too, with Accepted as its result, and needs no
    // second click.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(LockWindows, LostServerClosesItsWindowsAndWizardsWithoutAsking) {
    TfrmLostServer lost;
    EXPECT_EQ(lost.windowTitle(), "DORazuvov");
    TkxCustomWizard wizard;
    TkxWizardForm wizardForm;
    wizardForm.SetWizard(&wizard);
    // The flag has to be set at the start, or finding it cleared at the end would prove nothing.
    ASSERT_TRUE(wizard.Options & woUseStdCloseQuery);
    QWidget plain;
    QPointer<QWidget> gone = new QWidget;
    for (QWidget* w : {static_cast<QWidget*>(&wizardForm), &plain, gone.data()})
        w->show();
    // The list is filled while all three widgets are alive and one is deleted afterwards, so the
    // closing loop has to get past an entry whose widget no longer exists.
    lost.WindowsToClose = {&wizardForm, &plain, gone};
    delete gone.data(); // a listed window closed meanwhile
    lost.show();
    lost.btnClose->click();
    EXPECT_FALSE(lost.isVisible());
    // The wizard's close query is switched off before its form is closed, which lets the form go
    // without a question to the user.
    EXPECT_FALSE(wizard.Options & woUseStdCloseQuery);
    EXPECT_FALSE(wizardForm.isVisible());
    EXPECT_FALSE(plain.isVisible());
}

} // namespace
