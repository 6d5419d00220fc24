// The catalogue window with the real typo-sizes pane (its factory registered as at the program's start)
// on the demo catalogue: a pair selected in the sortament tree is listed in the pane, and the window's
// "Показать типоразмеры с экземплярами сортамента" is the pane's applicability command. Under Xvfb
// with VD_SCREENSHOT_DIR set, a picture of the window is taken.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QDir>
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
    QList<std::pair<TCustomZone*, osys::Object*>> told;
};

QStringList Texts(const QList<osys::Object*>& rows) {
    QStringList texts;
    for (osys::Object* row : rows)
        texts << static_cast<TTypoSizeValue*>(row)->GetItemValue();
    return texts;
}

} // namespace

TEST_F(TypoSizesPaneWindowTest, APairInTheSortamentTreeIsListedInThePane) {
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* pane = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(form->findChild<QWidget*>("pnTyposizes")->isAncestorOf(pane));

    // The demo catalogue's pair with instances: a round bar of steel 20 on its sizes 20 and 25.
    TSortamentMaterial* pair = nullptr;
    for (TSortamentMaterial* p : extentOf<TSortamentMaterial>(*space->GetSystem()))
        if (p->GetSortamentEx().Count() > 0)
            pair = p;
    ASSERT_NE(pair, nullptr);
    // The pair's node, three levels down the sortament tree (group, sortament, pair).
    TcxBoldTreeView* tree = form->Tree("btvSortament");
    QAbstractItemModel* model = tree->model();
    auto rowsOf = [model](const QModelIndex& parent) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        return model->rowCount(parent);
    };
    QList<int> path;
    for (int i = 0; path.isEmpty() && i < rowsOf({}); ++i)
        for (int j = 0; path.isEmpty() && j < rowsOf(model->index(i, 0)); ++j)
            for (int k = 0; path.isEmpty() && k < rowsOf(model->index(j, 0, model->index(i, 0))); ++k)
                if (tree->GetBoldProperties()->objectAt(
                        model->index(k, 0, model->index(j, 0, model->index(i, 0)))) == pair)
                    path = {i, j, k};
    ASSERT_FALSE(path.isEmpty());
    SelectNode("btvSortament", path);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->CurrentTree()->GetCurrentObject(), pair);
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
