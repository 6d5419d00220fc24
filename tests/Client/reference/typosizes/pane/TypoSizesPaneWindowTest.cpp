// The catalogue window with the real typo-sizes pane (its factory registered as at the program's start)
// on the demo catalogue: a pair selected in the sortament tree is listed in the pane, and the window's
// "Показать типоразмеры с экземплярами сортамента" is the pane's applicability command. Under Xvfb
// with VD_SCREENSHOT_DIR set, a picture of the window is taken.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/typosizes/TypoSizesEditor.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// In the instance pane's place (its filler has not landed): which zone told it, with what.
class TToldZone : public TCustomZone {
public:
    explicit TToldZone(QList<std::pair<TCustomZone*, osys::Object*>>* log) : log_(log) {}
    void SourceChanged(TCustomZone* source) override { log_->append({source, source->GetCurrentObject()}); }

private:
    QList<std::pair<TCustomZone*, osys::Object*>>* log_;
};

class TypoSizesPaneWindowTest : public CatalogueWindowTest {
protected:
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        RegisterTypoSizesPane();
        ClientServices().SortamentExZone = [this](TZonesManager& manager) -> TCustomZone* {
            return manager.AddZone<TToldZone>(&told);
        };
        ASSERT_NE(OpenWindow(), nullptr);
    }
    TfrmTypoSizes* Pane() const { return dynamic_cast<TfrmTypoSizes*>(form->ZonesManager()->TypoSizesForm); }
    QList<std::pair<TCustomZone*, osys::Object*>> told;
};

QStringList Texts(const QList<osys::Object*>& rows) {
    QStringList texts;
    for (osys::Object* row : rows)
        texts << static_cast<TTypoSizeValue*>(row)->GetItemValue();
    return texts;
}

TEST_F(TypoSizesPaneWindowTest, APairInTheSortamentTreeIsListedInThePane) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    TfrmTypoSizes* pane = Pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(form->findChild<QWidget*>("pnTyposizes")->isAncestorOf(pane));

    TSortamentMaterial* pair = SelectPairWithInstances();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pane->GetSortamentMaterial(), pair);
    EXPECT_EQ(pane->GetSortament(), pair->GetSortament());
    EXPECT_EQ(Texts(pane->TypoSizes()), (QStringList{"20", "25"}));

    // One notification of the tree: the instance zone hears the pane's first row, then the pair.
    told.clear();
    zones->SetActiveZone(zones->TreeZone);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0].first, zones->TypoSizesZone);
    EXPECT_EQ(told[0].second, pane->TypoSizes().value(0));
    EXPECT_EQ(told[1].first, zones->TreeZone);
    EXPECT_EQ(told[1].second, pair);

    // The window's command is the pane's: checked, and usable while the pane is the active zone.
    QAction* shown = form->Action("ActionShowTypoSizesAbility");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isChecked());
    EXPECT_FALSE(shown->isEnabled()) << "the tree is the active zone";
    pane->tv->setFocus();
    zones->SetActiveZone(zones->TypoSizesZone);
    EXPECT_TRUE(shown->isEnabled());
    shown->trigger();
    EXPECT_FALSE(pane->ActionAbility()->isChecked());
    EXPECT_EQ(pane->ListExpression(), "allowedTSV->orderby(itemOrder)");
    shown->trigger();
    EXPECT_TRUE(pane->ActionAbility()->isChecked());

    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        form->resize(1000, 700);
        pane->tv->FocusRecord(1);
        QTest::qWait(200);
        EXPECT_TRUE(form->grab().save(dir + "/catalogue-window-typosizes-pane.png"));
    }
}

// The catalogue window's refresh reloads the catalogue under the pane: the locator's text and the
// list it filters come back on the reloaded pair.
TEST_F(TypoSizesPaneWindowTest, TheLocatorTextSurvivesTheWindowsRefresh) {
    TfrmTypoSizes* pane = Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(SelectPairWithInstances(), nullptr);
    pane->tv->setFocus();
    form->ZonesManager()->SetActiveZone(form->ZonesManager()->TypoSizesZone);
    pane->ActionLocator->trigger();
    QTest::keyClicks(pane->kxLocator->Edit(), "5");
    ASSERT_EQ(Texts(pane->TypoSizes()), QStringList{"25"});

    form->Action("ActionRefreshSystem")->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(pane->GetSortamentMaterial(), nullptr);
    EXPECT_EQ(pane->kxLocator->Edit()->text(), "5");
    EXPECT_EQ(Texts(pane->TypoSizes()), QStringList{"25"});
}

// "Редактор типоразмеров..." of the pane opens the real table editor on the pair's sortament, modal over
// the window.
TEST_F(TypoSizesPaneWindowTest, TheEditorCommandOpensTheTableEditor) {
    RegisterTypoSizesEditor();
    TfrmTypoSizes* pane = Pane();
    ASSERT_NE(pane, nullptr);
    TSortamentMaterial* pair = SelectPairWithInstances();
    ASSERT_NE(pair, nullptr);
    form->Action("ActionEditMode")->trigger();
    ASSERT_TRUE(form->IsEditing());
    pane->tv->setFocus();
    form->ZonesManager()->SetActiveZone(form->ZonesManager()->TypoSizesZone);
    ASSERT_TRUE(pane->ActionUpdate->isEnabled());

    TSortament* shown = nullptr;
    bool ran = false;
    WhenModal(
        [&](QDialog* dialog) {
            if (auto* editor = qobject_cast<TfrmSortamentTypoSizes*>(dialog))
                shown = editor->Sortament();
        },
        &ran);
    pane->ActionUpdate->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(shown, pair->GetSortament());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
