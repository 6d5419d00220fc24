// The catalogue window's command "Производители и поставщики" opens the suppliers tool on the
// window's session, with the window's locate callback.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/tools/suppliers/Suppliers.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>

// Triggers the window's action and checks the tool from a callback that runs while the tool is
// open as a modal dialog. The callback is set up first because the trigger comes back only once
// the dialog has closed, which the callback brings about through ActionExit.
TEST_F(CatalogueWindowTest, CatalogueCommandOpensTheSuppliersTool) {
    ASSERT_NE(OpenWindow(), nullptr);
    QAction* action = form->Action(QStringLiteral("ActionSuppliers"));
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->isEnabled());
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmSuppliers*>(d);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->ObjectSpace, space);
            EXPECT_EQ(w->windowTitle(), "Производители и поставщики");
            EXPECT_EQ(w->Zones()->ActiveZone(), w->Zones()->Tree);
            w->ActionExit->trigger();
        },
        &ran);
    action->trigger();
    EXPECT_TRUE(ran);
    // Closing only hides the tool, so the test has to delete it.
    ASSERT_NE(ExistingSuppliers(), nullptr);
    EXPECT_FALSE(ExistingSuppliers()->isVisible());
    delete ExistingSuppliers();
}
