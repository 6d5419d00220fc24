// The scope dialog over the search fixture's trees: the tabs per object kind, choosing a group or a
// whole kind, the node remembered per tab, cancelling.
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/search/windows/qorSearchContext.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "tests/Client/search/windows/SearchWindowsTest.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTabBar>

namespace {

class SearchScopeDialogTest : public SearchWindowsTest {
protected:
    static QStringList VisibleTabs(QTabBar* tc) {
        QStringList tabs;
        for (int i = 0; i < tc->count(); ++i)
            if (tc->isTabVisible(i))
                tabs << tc->tabText(i);
        return tabs;
    }
    // Runs the dialog on the search's scope with the user's steps; answers what SelectSearchScope does.
    bool Run(TqorSearch& search, std::function<void(TfrmQorSearchContext&)> steps) {
        WhenModal([steps](QWidget* modal) {
            auto* d = qobject_cast<TfrmQorSearchContext*>(modal);
            ASSERT_NE(d, nullptr);
            steps(*d);
            if (d->isVisible())
                d->reject();
        });
        return SelectSearchScope(*search.GetScopeItem(), &space);
    }
    // Selects the node of the object in the shown tree, as a click on it does.
    static void Select(TfrmQorSearchContext& d, osys::Object* object) {
        const TBoldTreeNode node = d.btv->LocateObject(object, false);
        ASSERT_TRUE(node && node.Object() == object);
        d.btv->scrollTo(node.Index());
        d.btv->setCurrentIndex(node.Index());
    }
    static void Choose(TfrmQorSearchContext& d) { QTest::mouseClick(d.btnSelect, Qt::LeftButton); }
};

TEST_F(SearchScopeDialogTest, AMaterialSearchOffersFiveTreesAndTakesAGroupOfAnyOfThem) {
    auto search = Search(1);
    const bool chosen = Run(*search, [&](TfrmQorSearchContext& d) {
        EXPECT_EQ(VisibleTabs(d.tc), (QStringList{QStringLiteral("Материалы"), QStringLiteral("Сортаменты"),
                                                  QStringLiteral("Документы"), QStringLiteral("Формы"),
                                                  QStringLiteral("Обработки")}));
        EXPECT_EQ(d.tc->currentIndex(), 0);
        EXPECT_EQ(d.EnabledRootPart(), 0);
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(1).center());
        EXPECT_EQ(d.EnabledRootPart(), 1);
        Select(d, c.SG2);
        Choose(d);
    });
    EXPECT_TRUE(chosen);
    TqorSearchClassifierItem* scope = search->GetScopeItem();
    EXPECT_EQ(scope->ScopeNode(), c.SG2);
    EXPECT_EQ(scope->GetScopeKind(), 2);
    EXPECT_EQ(scope->ObjectKind(), 1);
}

TEST_F(SearchScopeDialogTest, NoNodeChosenGivesTheTabsWholeKind) {
    auto search = Search(1);
    search->SetRootNode(c.MG2);
    EXPECT_TRUE(Run(*search, [&](TfrmQorSearchContext& d) {
        EXPECT_EQ(d.SelectedObject(), c.MG2); // the scope's node is shown
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(1).center());
        EXPECT_EQ(d.SelectedObject(), nullptr);
        Choose(d);
    }));
    EXPECT_EQ(search->GetScopeItem()->ScopeNode(), nullptr);
    EXPECT_EQ(search->GetScopeItem()->GetScopeKind(), 2);
}

TEST_F(SearchScopeDialogTest, TheClassifierTabAloneAndEmpty) {
    auto search = Search(7);
    EXPECT_TRUE(Run(*search, [&](TfrmQorSearchContext& d) {
        EXPECT_EQ(VisibleTabs(d.tc), QStringList{QStringLiteral("Объекты внешнего классификатора")});
        EXPECT_EQ(d.tc->currentIndex(), 5);
        EXPECT_EQ(d.EnabledRootPart(), -1);
        EXPECT_EQ(d.btv->model()->rowCount(), 0);
        Choose(d);
    }));
    EXPECT_EQ(search->GetScopeItem()->ScopeNode(), nullptr);
    EXPECT_EQ(search->GetScopeItem()->GetScopeKind(), 7);
}

TEST_F(SearchScopeDialogTest, EachTabRemembersItsNode) {
    auto search = Search(1);
    Run(*search, [&](TfrmQorSearchContext& d) {
        Select(d, c.MG3);
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(3).center());
        Select(d, c.ShGX);
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(0).center());
        EXPECT_EQ(d.SelectedObject(), c.MG3);
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(3).center());
        EXPECT_EQ(d.SelectedObject(), c.ShGX);
        // "Свернуть дерево" (F5) clears the selection; a shortcut reaches the active window only.
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.btv, Qt::Key_F5);
        EXPECT_EQ(d.SelectedObject(), nullptr);
    });
}

// The group the user picked is deleted by another session or a client while the dialog is open: the
// tree moves its current row elsewhere, and "Выбрать" does not take that wider scope; it names the group,
// also after a switch to another tab and back. A row the user then clicks is taken.
TEST_F(SearchScopeDialogTest, APickedGroupDeletedMeanwhileIsNotTakenForAWiderScope) {
    auto* group =
        static_cast<TMaterialGroup*>(space.GetSystem()->create(QString::fromUtf8(TMaterialGroup::ClassName)));
    group->SetName(QStringLiteral("Поиск: группа на удаление"));
    group->SetPartOf(c.MG1);
    space.SystemPersistence()->save();
    auto search = Search(1);
    search->SetRootNode(c.MG2);
    const QString before = search->GetScopeItem()->ToXML();
    bool refused = false;
    const bool chosen = Run(*search, [&](TfrmQorSearchContext& d) {
        Select(d, group);
        group->deleteObject();
        space.SystemPersistence()->save();
        QApplication::processEvents();
        d.btv->DisplayAll();
        QApplication::processEvents();
        dialogs.Clear();
        Choose(d);
        refused = d.isVisible();
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{QStringLiteral("Группа \"Поиск: группа на удаление\" удалена. Выберите область "
                                             "поиска заново.")});
        EXPECT_EQ(search->GetScopeItem()->ToXML(), before);
        // "Сортаменты" and back to "Материалы" picks no row: still refused.
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(1).center());
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(0).center());
        QApplication::processEvents();
        ASSERT_EQ(d.tc->currentIndex(), 0);
        dialogs.Clear();
        Choose(d);
        refused = refused && d.isVisible();
        EXPECT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_EQ(search->GetScopeItem()->ToXML(), before);
        // The user clicks a row: that one is the choice.
        const TBoldTreeNode node = d.btv->LocateObject(c.MG1, false);
        ASSERT_TRUE(node && node.Object() == c.MG1);
        QTest::mouseClick(d.btv->viewport(), Qt::LeftButton, {}, d.btv->visualRect(node.Index()).center());
        QApplication::processEvents();
        Choose(d);
    });
    EXPECT_TRUE(refused) << "the dialog closed on the wider scope";
    EXPECT_TRUE(chosen);
    EXPECT_EQ(search->GetScopeItem()->ScopeNode(), c.MG1);
}

TEST_F(SearchScopeDialogTest, CancelChangesNothing) {
    auto search = Search(1);
    search->SetRootNode(c.MG1);
    const QString before = search->GetScopeItem()->ToXML();
    EXPECT_FALSE(Run(*search, [&](TfrmQorSearchContext& d) {
        QTest::mouseClick(d.tc, Qt::LeftButton, {}, d.tc->tabRect(1).center());
        Select(d, c.SGX);
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    }));
    EXPECT_EQ(search->GetScopeItem()->ToXML(), before);
}

} // namespace
