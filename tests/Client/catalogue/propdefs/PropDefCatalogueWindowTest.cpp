// The catalogue window's "Свойства..." opens the real property-definition manager over the demo
// catalogue: the three tabs of common, sortament and designation properties, editable only while the
// window is in edit mode; a refresh notification frees it and the next call makes a new one.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class PropDefCatalogueWindowTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingPropDefManager();
        CatalogueWindowTest::TearDown();
    }
};

} // namespace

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
    // A refresh frees the manager; the next call builds a new one.
    command->trigger();
    ASSERT_NE(ExistingPropDefManager(), nullptr);
    app->FormManager()->Notify(0);
    EXPECT_EQ(ExistingPropDefManager(), nullptr);
    command->trigger();
    EXPECT_NE(ExistingPropDefManager(), nullptr);
}
