// The catalogue window's "Кодификатор..." and "Классификатор материалов по коду..." with the tools
// registered as the program's start does: each command opens its window.
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/Codification2.h"
#include "Client/tools/codifier/CodificationDataModule.h"
#include "Client/tools/common/ToolRegistration.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include <QAction>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Opens the codifier and the classifier through the catalogue window's own commands, with the
// tools registered in ClientServices, and works each modal window from a callback while the
// command's trigger is still running. One test checks which window opens and whether its group
// commands are on; the other follows a material from the classifier's list into the favourites.
// TearDown deletes the tool windows and resets the services before the base class takes down the
// rest.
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
    // Brings the commands up to date after the registration and the switch to edit mode; their
    // visibility and enabled state are asserted below.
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
                // For the classifier the cast gives null and groupCommands stays false, which is
                // what its row expects.
                if (auto* w = qobject_cast<TfrmCodification*>(d))
                    groupCommands = w->ActionNew->isVisible() && w->ActionNew->isEnabled();
                // Closing the window lets trigger return, so the next command starts with no modal
                // window open.
                d->reject();
            },
            &ran);
        command->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(opened, c.window);
        EXPECT_EQ(groupCommands, c.editing);
    }
}

// "Включить в избранное" of the classifier opened from the catalogue window, with the program's own
// favourites: the focused object lands in that window's favourites. Without a focused object, or
// without the favourites in the program, the command stays off.
TEST_F(CodifierCommandTest, ClassifierAddsTheFocusedObjectToTheCatalogueWindowsFavourites) {
    ASSERT_NE(OpenWindow(), nullptr);
    // The slot must be filled before the test starts, or the command would be off for a reason
    // other than the missing focus.
    ASSERT_TRUE(ClientServices().AddToFavorites);
    TSelElement* root = EmptyFavouritesRoot();
    ASSERT_NE(root, nullptr);
    // A material of the demo catalogue coded in a group of its own.
    osys::ObjectSpace& system = *space->GetSystem();
    TMaterial* material = nullptr;
    // Takes the first material that has a default location; the extent is still walked to its end,
    // but later matches are ignored.
    for (TMaterial* m : extentOf<TMaterial>(system))
        if (!material && !m->DefaultLocation().isEmpty())
            material = m;
    ASSERT_NE(material, nullptr);
    auto* group =
        static_cast<TCodificationGroup*>(system.create(QString::fromUtf8(TCodificationGroup::ClassName)));
    group->SetName(QStringLiteral("Избранные"));
    group->SetCode(QStringLiteral("77"));
    auto* coded =
        static_cast<TCodificationObject*>(system.create(QString::fromUtf8(TCodificationObject::ClassName)));
    // The coded object ties the material to the new group, and this link is what puts the material
    // into the classifier's list for that group.
    coded->SetNativeObject(material);
    coded->SetCodificationGroup(group);

    bool ran = false;
    // Each flag starts at the opposite of its expected value, so a callback that stops early at an
    // ASSERT cannot pass the checks.
    bool enabledBeforeFocus = true, enabledFocused = false, enabledWithoutSlot = true;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmCodification2*>(d);
            ASSERT_NE(w, nullptr);
            // The group has to be chosen first, because the row of the material is looked up in
            // the list shown for it.
            ASSERT_TRUE(LocateCodificationGroup(w->tvGroups, group));
            enabledBeforeFocus = w->ActionAddToSelected->isEnabled();
            const int row = w->Objects->rowOf(material);
            ASSERT_GE(row, 0);
            w->tvObjects->setCurrentIndex(w->Objects->index(row, 0));
            enabledFocused = w->ActionAddToSelected->isEnabled();
            w->ActionAddToSelected->trigger();
            // The slot is copied, emptied and put back. Emptying it tells the window nothing, so
            // UpdateActions is called by hand to work out the command again while the material
            // still has the focus.
            const auto add = ClientServices().AddToFavorites;
            ClientServices().AddToFavorites = {};
            w->UpdateActions();
            enabledWithoutSlot = w->ActionAddToSelected->isEnabled();
            ClientServices().AddToFavorites = add;
            // Ends the modal window, without which the trigger that opened it would not return.
            w->ActionExit->trigger();
        },
        &ran);
    form->Action("ActionCodification2")->trigger();
    ASSERT_TRUE(ran);
    EXPECT_FALSE(enabledBeforeFocus);
    EXPECT_TRUE(enabledFocused);
    EXPECT_FALSE(enabledWithoutSlot);
    // Exactly one part: the root came from EmptyFavouritesRoot, and the command was triggered
    // once.
    ASSERT_EQ(root->GetParts().Count(), 1);
    auto* reference = dynamic_cast<TSelReference*>(*root->GetParts().begin());
    ASSERT_NE(reference, nullptr);
    // The favourite refers to the material itself, not to the coded object that placed it in the
    // group.
    EXPECT_EQ(reference->GetRefObject(), material);
}

} // namespace
