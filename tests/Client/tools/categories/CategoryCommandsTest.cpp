// The catalogue window's category commands with the tools registered: each opens its window, and an
// empty slot leaves its command disabled.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/tools/categories/CategoryFilter.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/ui/EditorDispatch.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class CategoryCommandsTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingAdminCategoryWindow();
        delete ExistingCategoryFilterWindow();
        ClientServices() = TClientServices{};
        RegisterEditor(TEditorKind::AdmElementEditor, {});
        CatalogueWindowTest::TearDown();
    }
    // The window the command opens, and what it showed.
    QString Opened(const char* command) {
        QString opened;
        bool ran = false;
        WhenModal([&](QDialog* d) { opened = d->objectName(); }, &ran);
        form->Action(command)->trigger();
        return ran ? opened : QString();
    }
};

TEST_F(CategoryCommandsTest, CommandsOpenTheCategoryWindows) {
    // The harness registered the tools as the program's start does; with their slots emptied the
    // commands stay disabled.
    ClientServices().AdminCategoryAll = {};
    ClientServices().FilterCategories = {};
    ASSERT_NE(OpenWindow(), nullptr);
    EXPECT_FALSE(form->Action("ActionAdminCategoryAll")->isEnabled());
    EXPECT_FALSE(form->Action("ActionFilterCategories")->isEnabled());

    RegisterTools();
    form->SetEditMode(true);
    form->UpdateCommands();
    ASSERT_TRUE(form->Action("ActionAdminCategoryAll")->isEnabled());
    bool editable = false;
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* manager = qobject_cast<TfrmAdminCategoryAll*>(d);
            ASSERT_NE(manager, nullptr);
            editable = manager->Editable() && manager->ActionAddGroup->isVisible();
        },
        &ran);
    form->Action("ActionAdminCategoryAll")->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(editable);

    ASSERT_TRUE(form->Action("ActionFilterCategories")->isEnabled());
    EXPECT_EQ(Opened("ActionFilterCategories"), "frmAdminUserRights");

    // The assignment of the current material: the window for that one object.
    const QModelIndex material = SelectNode("btvMaterial", {0, 0, 0});
    ASSERT_TRUE(material.isValid());
    QAction* assign = form->Action("ActionCategoriesManager");
    ASSERT_TRUE(assign->isEnabled());
    int mode = -1;
    WhenModal(
        [&](QDialog* d) {
            if (auto* w = qobject_cast<TfrmAdminCategoryAssign*>(d))
                mode = w->Mode();
        },
        &ran);
    assign->trigger();
    EXPECT_NE(mode, -1);
}

} // namespace
