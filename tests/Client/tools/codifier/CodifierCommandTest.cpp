// The catalogue window's "Кодификатор..." and "Классификатор материалов по коду..." with the tools
// registered as the program's start does: each command opens its window.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/Codification2.h"
#include "Client/tools/common/ToolRegistration.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

class CodifierCommandTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingCodifierWindow();
        delete GetCodeClassifierForm(space);
        ClientServices() = TClientServices{};
        CatalogueWindowTest::TearDown();
    }
};

TEST_F(CodifierCommandTest, CommandsOpenTheCodifierAndTheClassifier) {
    ASSERT_NE(OpenWindow(), nullptr);
    RegisterTools();
    form->SetEditMode(true);
    form->UpdateCommands();
    const struct {
        const char* command;
        const char* window;
        bool editing; // the codifier's group commands
    } cases[] = {{"ActionCodificator", "frmCodification", true},
                 {"ActionCodification2", "frmCodification2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QAction* command = form->Action(c.command);
        ASSERT_TRUE(command->isVisible());
        ASSERT_TRUE(command->isEnabled());
        QString opened;
        bool groupCommands = false;
        bool ran = false;
        WhenModal(
            [&](QDialog* d) {
                opened = d->objectName();
                if (auto* w = qobject_cast<TfrmCodification*>(d))
                    groupCommands = w->ActionNew->isVisible() && w->ActionNew->isEnabled();
                d->reject();
            },
            &ran);
        command->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(opened, c.window);
        EXPECT_EQ(groupCommands, c.editing);
    }
}

} // namespace
