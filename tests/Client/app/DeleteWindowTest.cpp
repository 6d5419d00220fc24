// The window that asks before a deletion ("Удаление объекта ...") shows what goes with the object the
// moment it opens, whatever the user's stored window places hold: the program's catalogue window over a
// copy of the demo catalogue, Del on a material with instances and on a shape used by sortaments, and
// "Удалить" on an enumeration value an instance's designation uses (the property manager's wizard). The
// window is read as it draws itself.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/delete/ObjectLinks.h"
#include "Client/reference/designation/FieldDefEditor.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/app/PropDefWizardSteps.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/DrawnText.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What the user's settings hold for the links window when the deletion is asked for.
enum class TStored { Nothing, StandalonePlacementElsewhere };

struct TStoredCase {
    const char* what;
    TStored stored;
};

const TStoredCase kStored[] = {
    {"a new user's settings", TStored::Nothing},
    {"the standalone links window placed off the dialog", TStored::StandalonePlacementElsewhere},
};

class DeleteWindowTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
    }
    void TearDown() override {
        delete ExistingPropDefManager();
        ProgramWindowTest::TearDown();
    }

    // The links window's stored place, as the case gives it: none, or one the user left when the window
    // was shown alone, far from where the deletion dialog opens.
    void Store(TStored stored) {
        TUserConfig* config = space->GetCurrentConfig();
        const QString key = QStringLiteral("TfrmObjectExInfo");
        if (TFormSettings* old = config->GetFormSettings(key))
            old->deleteObject();
        if (stored == TStored::StandalonePlacementElsewhere) {
            TFormSettings* settings = config->EnsureFormSettings(key);
            settings->SetLeft(1500);
            settings->SetTop(900);
            settings->SetWidth(300);
            settings->SetHeight(200);
        }
    }

    // What the deletion dialog draws at its first show: the links tree inside the dialog, each of its
    // top rows inside the dialog and drawn. Then the dialog is cancelled.
    static void ExpectTheTreeDrawn(TfrmCanDeleteObjectEx* dialog, const QString& firstRow) {
        ASSERT_NE(dialog->Links(), nullptr) << "no links view docked";
        TcxBoldTreeView* tree = dialog->Links()->Tree();
        const QImage shot = dialog->grab().toImage();
        const QRect area = dialog->rect();
        EXPECT_TRUE(tree->isVisibleTo(dialog));
        const QRect treeRect(tree->mapTo(dialog, QPoint(0, 0)), tree->size());
        EXPECT_TRUE(area.contains(treeRect)) << "tree at " << treeRect.x() << "," << treeRect.y() << " "
                                             << treeRect.width() << "x" << treeRect.height();
        QAbstractItemModel* model = tree->model();
        ASSERT_GT(model->rowCount(), 0);
        EXPECT_EQ(model->index(0, 0).data().toString(), firstRow);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect cell = tree->visualRect(model->index(row, 0));
            const QRect drawn(tree->viewport()->mapTo(dialog, cell.topLeft()), cell.size());
            EXPECT_FALSE(cell.isEmpty()) << row;
            EXPECT_TRUE(area.contains(drawn)) << row;
            EXPECT_TRUE(testsupport::DrawsInside(shot, drawn)) << "row " << row << " not drawn";
        }
        dialog->CancelButton()->click();
    }

    // Del on the object in its tree, the dialog read when it shows.
    void DeleteInTree(osys::Object* object, const QString& firstRow) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(object), 0));
        QCoreApplication::processEvents();
        form->TreeZone()->UpdateView();
        QAction* del = A("ActionDelete");
        ASSERT_TRUE(del->isEnabled());
        bool shown = false;
        WhenModalOf<TfrmCanDeleteObjectEx>([&](TfrmCanDeleteObjectEx* d) { ExpectTheTreeDrawn(d, firstRow); },
                                           &shown);
        del->trigger();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(object->isDeleted());
    }

    // An enumeration value that an instance's designation uses: the demo's instance gets technical
    // conditions whose pattern ends with the instance's delivery category.
    TPropDefEnumItem* ValueInUse(TPropDef*& definition) {
        osys::ObjectSpace& system = *space->GetSystem();
        TSortamentEx* instance = nullptr;
        for (TSortamentEx* i : extentOf<TSortamentEx>(system))
            if (i->GetCode() == QStringLiteral("КР20-20"))
                instance = i;
        EXPECT_NE(instance, nullptr);
        if (!instance)
            return nullptr;
        testsupport::GiveInstancesDesignations(system);
        TPropDefEnumItem* item = testsupport::GiveInstanceADeliveryCategory(
            instance, Named<TPropDefGroup>("Физические свойства"), &categoryField);
        definition = item->GetPropDef();
        return item;
    }

    // The pattern field ValueInUse made.
    TFieldDef* categoryField = nullptr;
};

TEST_F(DeleteWindowTest, ShowsWhatGoesWithTheObjectAtFirstShow) {
    TPropDef* category = nullptr;
    TPropDefEnumItem* item = ValueInUse(category);
    ASSERT_NE(item, nullptr);
    for (const TStoredCase& c : kStored) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("a material with instances");
            Store(c.stored);
            ASSERT_NO_FATAL_FAILURE(
                DeleteInTree(Named<TMaterial>("Сталь 20"),
                             QStringLiteral("Имеет экземпляры сортаментов, которые будут удалены")));
        }
        {
            SCOPED_TRACE("a shape of sortaments");
            Store(c.stored);
            ASSERT_NO_FATAL_FAILURE(
                DeleteInTree(Named<TShape>("Круг"), QStringLiteral("Имеет ссылки от сортаментов")));
        }
        {
            SCOPED_TRACE("an enumeration value in use, through the property wizard");
            Store(c.stored);
            A("ActionPropDefManager")->trigger();
            TfrmPropDefManager* manager = ExistingPropDefManager();
            ASSERT_NE(manager, nullptr);
            manager->LocatePropDef(category);
            manager->UpdateActions();
            ASSERT_TRUE(manager->ActionUpdate->isEnabled());
            bool wizardShown = false, deleteShown = false;
            WhenModalOf<TkxWizardForm>(
                [&](TkxWizardForm* wizard) {
                    TfrmPropDefWizard* page = nullptr;
                    ASSERT_NO_FATAL_FAILURE(GoToTheFirstEnumValue(wizard, &page));
                    WhenModalOf<TfrmCanDeleteObjectEx>(
                        [&](TfrmCanDeleteObjectEx* d) {
                            ExpectTheTreeDrawn(
                                d, QStringLiteral("Участвует в обозначениях экземпляров сортаментов"));
                        },
                        &deleteShown);
                    ASSERT_TRUE(page->ActionDelete->isEnabled());
                    page->ActionDelete->trigger();
                    wizard->ActionCancel->trigger();
                },
                &wizardShown);
            manager->ActionUpdate->trigger();
            EXPECT_TRUE(wizardShown);
            EXPECT_TRUE(deleteShown);
            EXPECT_FALSE(item->isDeleted());
            manager->close();
        }
    }
}

// The property manager docked into the field editor of a pattern (the chooser of the field's property)
// is laid out inside the editor, and the manager opened alone afterwards ("Свойства...") opens where the
// user left it, at its own size, not at the docked one's place and size.
TEST_F(DeleteWindowTest, TheDockedPropertyManagerLeavesTheStandaloneOnesPlaceAlone) {
    A("ActionPropDefManager")->trigger();
    TfrmPropDefManager* manager = ExistingPropDefManager();
    ASSERT_NE(manager, nullptr);
    // Where the user puts it, wholly on the screen (a place partly off it would be moved back on).
    manager->move(0, 110);
    // As tall as the user likes; no narrower than its bars need, which a window opens at anyway.
    manager->resize(manager->width(), 540);
    QCoreApplication::processEvents();
    const QRect left = manager->geometry();
    manager->close();
    QCoreApplication::processEvents();

    TPropDef* category = nullptr;
    TPropDefEnumItem* item = ValueInUse(category);
    ASSERT_NE(item, nullptr);
    TFieldDef* field = categoryField;
    ASSERT_NE(field, nullptr);
    bool shown = false;
    WhenModalOf<TfrmFieldDefEditor>(
        [&](TfrmFieldDefEditor* editor) {
            auto* docked = editor->findChild<TfrmPropDefManager*>();
            ASSERT_NE(docked, nullptr);
            const QRect at(docked->mapTo(editor, QPoint(0, 0)), docked->size());
            EXPECT_TRUE(docked->isVisibleTo(editor));
            EXPECT_TRUE(editor->rect().contains(at))
                << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
            editor->reject();
        },
        &shown);
    ShowFieldDefEditor(space, true, true, field, nullptr);
    ASSERT_TRUE(shown);

    A("ActionPropDefManager")->trigger();
    manager = ExistingPropDefManager();
    ASSERT_NE(manager, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->geometry(), left);
    manager->close();
}

} // namespace
