// The catalogue window's "Свойства..." opens the real property-definition manager over the demo
// catalogue: the three tabs of common, sortament and designation properties, editable only while the
// window is in edit mode; a refresh notification leaves it open, bound to the catalogue read anew.
#include "Client/base/DialogService.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/app/AppHarness.h"
#include "testsupport/ui/ShownText.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class PropDefCatalogueWindowTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingPropDefManager();
        CatalogueWindowTest::TearDown();
    }
};

TEST_F(PropDefCatalogueWindowTest, PropertiesCommandOpensTheManagerEditableOnlyInEditMode) {
    RegisterPropDefManager();
    OpenWindow();
    ASSERT_NE(form, nullptr);
    QAction* command = form->findChild<QAction*>(QStringLiteral("ActionPropDefManager"));
    ASSERT_NE(command, nullptr);
    for (bool editing : {false, true}) {
        form->SetEditMode(editing);
        form->UpdateSlotCommands();
        ASSERT_TRUE(command->isEnabled()) << editing;
        command->trigger();
        TfrmPropDefManager* manager = ExistingPropDefManager();
        ASSERT_NE(manager, nullptr) << editing;
        EXPECT_TRUE(manager->isVisible());
        int tabs = 0;
        for (int i = 0; i < manager->pc->count(); ++i)
            tabs += manager->pc->isTabVisible(i);
        EXPECT_EQ(tabs, 3) << editing;
        EXPECT_EQ(manager->windowTitle(), QStringLiteral("Свойства"));
        EXPECT_EQ(manager->Settings().EditMode, editing);
        EXPECT_FALSE(manager->Settings().CanCreate);
        EXPECT_FALSE(manager->Settings().SearchInMainBar);
        EXPECT_EQ(manager->ActionUpdate->isVisible(), editing);
        EXPECT_EQ(manager->ActionNewPropDefGroup->isVisible(), editing);
        EXPECT_EQ(manager->btnOK->isVisible(), editing);
        // The resource taken for the call is released again.
        manager->btnExit->click();
        EXPECT_FALSE(manager->isVisible()) << editing;
    }
    // A refresh leaves the open manager open, its trees bound again to the catalogue read anew; the next
    // call shows the same window.
    command->trigger();
    QPointer<TfrmPropDefManager> open = ExistingPropDefManager();
    ASSERT_NE(open, nullptr);
    app->FormManager()->Notify(0);
    ASSERT_NE(open, nullptr) << "the manager went with the catalogue";
    ASSERT_EQ(ExistingPropDefManager(), open.data());
    EXPECT_TRUE(open->isVisible());
    ASSERT_NE(open->ActiveFrame(), nullptr);
    EXPECT_GT(open->ActiveFrame()->btv->model()->rowCount(), 0);
    command->trigger();
    EXPECT_EQ(ExistingPropDefManager(), open.data());
}

// A manager docked into a host as a definition chooser (as the pattern field editor docks it), shown
// while the catalogue is read anew: it stays in its host and draws the catalogue read anew, on the
// definition it showed, found again there; choosing another definition works.
TEST_F(PropDefCatalogueWindowTest, ADockedManagerShowsTheCatalogueReadAnew) {
    RegisterPropDefManager();
    OpenWindow();
    ASSERT_NE(form, nullptr);
    std::vector<TPropDef*> defs;
    for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
        if (d->GetPropDefDomain() && d->GetPropDefDomain()->GetId() == 0 && !d->GetName().isEmpty())
            defs.push_back(d);
    ASSERT_GE(defs.size(), 2u);
    const qint32 firstId = defs[0]->id(), secondId = defs[1]->id();
    QWidget host;
    host.resize(400, 500);
    TClientServices::TPropDefManagerArgs args;
    args.domains = 1;
    args.selectMode = true;
    args.locate = defs[0];
    std::unique_ptr<TClientServices::IPropDefChooser> chooser =
        ClientServices().PropDefChooser(space, args, &host);
    ASSERT_NE(chooser, nullptr);
    host.show();
    QPointer<TfrmPropDefManager> docked = qobject_cast<TfrmPropDefManager*>(chooser->Widget());
    ASSERT_NE(docked, nullptr);
    const auto rows = [&] {
        QStringList list;
        QAbstractItemModel* model = docked->ActiveFrame() ? docked->ActiveFrame()->btv->model() : nullptr;
        for (int r = 0; model && r < model->rowCount(); ++r)
            list << model->index(r, 0).data().toString();
        return list;
    };
    const QStringList drawn = rows();
    ASSERT_FALSE(drawn.isEmpty());
    ASSERT_NE(chooser->CurrentPropDef(), nullptr);

    app->FormManager()->Notify(0);
    ASSERT_NE(docked, nullptr) << "the docked manager went with the catalogue";
    EXPECT_EQ(chooser->Widget(), docked.data());
    EXPECT_TRUE(docked->isVisible());
    EXPECT_EQ(rows(), drawn);
    TPropDef* current = chooser->CurrentPropDef();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->id(), firstId);
    EXPECT_EQ(&current->space(), space->GetSystem()) << "a definition of the catalogue read anew";
    auto* second = dynamic_cast<TPropDef*>(space->GetSystem()->findById(secondId));
    ASSERT_NE(second, nullptr);
    chooser->LocatePropDef(second);
    EXPECT_EQ(chooser->CurrentPropDef(), second);
    chooser.reset();
    delete docked.data();
}

// "Включить в избранное" of the usage window adds the focused object to the favourites of the catalogue
// window of its session (asking before a second reference in the same folder).
TEST_F(PropDefCatalogueWindowTest, UsageWindowAddsTheFocusedObjectToTheFavorites) {
    OpenWindow();
    ASSERT_NE(form, nullptr);
    TSelElement* root = EmptyFavouritesRoot();
    ASSERT_NE(root, nullptr);
    // A material of the demo catalogue with a value of its own, stored.
    TMaterial* material = nullptr;
    TPropDef* def = nullptr;
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        for (TPropValue* v : m->GetPropValue())
            if (!def && v->GetPropDef() && v->id() > 0) {
                material = m;
                def = v->GetPropDef();
            }
    ASSERT_TRUE(material && def);
    TPropDefProperties search(space, def);
    search.Execute();
    TfrmPropDefProperties w(search, false);
    w.show();
    TcxBoldGridTableView* grid = w.Grid(TPropDefProperties::piCommon);
    const int row = grid->model().rowOf(material);
    ASSERT_GE(row, 0);
    grid->setCurrentIndex(grid->model().index(row, 1));
    ASSERT_EQ(w.FocusedObject(), material);
    ASSERT_TRUE(w.ActionAddToFavorites->isEnabled());
    w.ActionAddToFavorites->trigger();
    ASSERT_EQ(root->GetParts().Count(), 1);
    auto* reference = dynamic_cast<TSelReference*>(*root->GetParts().begin());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetRefObject(), material);
    dialogs.Clear();
    dialogs.Answer(mrNo);
    w.ActionAddToFavorites->trigger();
    EXPECT_EQ(dialogs.MessageTexts().size(), 1) << "the duplicate question";
    EXPECT_EQ(root->GetParts().Count(), 1);
}

// The usage window's status line shows the definition's path as typed, markup included.
TEST_F(PropDefCatalogueWindowTest, UsageWindowShowsThePathAsTyped) {
    OpenWindow();
    ASSERT_NE(form, nullptr);
    TPropDef* def = nullptr;
    for (TPropDef* d : extentOf<TPropDef>(*space->GetSystem()))
        if (!def && d->GetPartOf())
            def = d;
    ASSERT_NE(def, nullptr);
    const QString name = QStringLiteral("Предел <i>текучести</i>");
    def->SetName(name);
    TPropDefProperties search(space, def);
    search.Execute();
    TfrmPropDefProperties w(search, false);
    w.show();
    const testsupport::TShownText shown = testsupport::ShownText(&w, name);
    EXPECT_FALSE(shown.labels.isEmpty()) << "the path is shown";
    EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join(',').toStdString();
}

// The "Вид" switches are kept per user: closing the manager saves them, the next manager opened by the
// command shows with them.
TEST_F(PropDefCatalogueWindowTest, ViewSwitchesAreSavedAndLoaded) {
    RegisterPropDefManager();
    OpenWindow();
    ASSERT_NE(form, nullptr);
    QAction* command = form->findChild<QAction*>(QStringLiteral("ActionPropDefManager"));
    ASSERT_NE(command, nullptr);
    form->UpdateSlotCommands();
    command->trigger();
    TfrmPropDefManager* manager = ExistingPropDefManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->ActionViewToolBar->isChecked());
    EXPECT_FALSE(manager->ActionViewDescription->isChecked());
    manager->ActionViewToolBar->trigger();
    manager->ActionViewDescription->trigger();
    manager->ActionViewFind->trigger();
    const bool find = manager->ActionViewFind->isChecked();
    manager->btnExit->click();
    delete manager;
    command->trigger();
    manager = ExistingPropDefManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->ActionViewToolBar->isChecked());
    EXPECT_FALSE(manager->barMain->isVisible());
    EXPECT_TRUE(manager->ActionViewDescription->isChecked());
    EXPECT_TRUE(manager->DescriptionEditor->isVisible());
    EXPECT_EQ(manager->ActionViewFind->isChecked(), find);
}

} // namespace
