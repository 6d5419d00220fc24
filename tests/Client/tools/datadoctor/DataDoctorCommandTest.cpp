// The catalogue window's "Проверка данных" with the tools registered as the program's start does: the
// command opens the data doctor; a run that completed an action frees the search window.
#include "Client/base/DialogService.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Works the dialog from inside its own modal loop: a callback set up beforehand clicks the buttons
// while the command is still being triggered, and the results it stored in locals are compared
// afterwards. The service hooks are shared state, so the fixture resets them after each test.
class DataDoctorCommandTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        // FreeSearch captures a local of the finished test body by reference, so it is dropped
        // before the base teardown can run anything that calls it.
        ClientServices() = TClientServices{};
        CatalogueWindowTest::TearDown();
    }
};

TEST_F(DataDoctorCommandTest, CommandOpensTheDataDoctor) {
    ASSERT_NE(OpenWindow(), nullptr);
    RegisterTools();
    int freed = 0;
    ClientServices().FreeSearch = [&] { ++freed; };
    form->SetEditMode(true);
    form->UpdateCommands();
    QAction* command = form->Action("ActionDataDoctor");
    ASSERT_TRUE(command->isVisible());
    ASSERT_TRUE(command->isEnabled());
    TTestDialogService dialogs;
    const struct {
        const char* name;
        bool run;
        int freed;
    } cases[] = {{"closed at once", false, 0}, {"categories checked", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One hook serves both cases, so the counter restarts to keep each expected count per
        // case.
        freed = 0;
        QString opened;
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                // Stored before the cast, so a wrong dialog is still named by the check below; a
                // failed ASSERT leaves only this lambda.
                opened = d->objectName();
                auto* w = qobject_cast<TfrmToolsDataDoctor*>(d);
                ASSERT_NE(w, nullptr);
                if (c.run) {
                    w->Actions().Action(0)->CheckBox()->click();
                    QTest::mouseClick(w->btnStart, Qt::LeftButton);
                }
                QTest::mouseClick(w->btnClose, Qt::LeftButton);
            },
            &ran);
        command->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(opened, "frmToolsDataDoctor");
        EXPECT_EQ(freed, c.freed);
    }
}

} // namespace
