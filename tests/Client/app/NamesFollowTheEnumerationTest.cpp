// An instance's stored name follows a renamed enumeration value through the windows a user takes: the
// program's catalogue window over a copy of the demo catalogue, "Свойства..." (the property-definition
// manager), "Изменить" on the definition, the value step of its wizard, the value editor, and the
// manager's OK that writes the change. The name is read back from the catalogue file, and the instance
// pane showing the instance draws it at once. A sortament renamed in its wizard past what the name column
// holds gives its instances the first 255 characters of their designations.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/reference/sortaments/SortamentWizard.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "tests/Client/app/PropDefWizardSteps.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class NamesFollowTheEnumerationTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        const QString catalogue = OwnDemoCatalogue();
        file_ = catalogue.section(QStringLiteral("Data Source="), 1);
        ASSERT_NE(OpenWindow(catalogue), nullptr);
        form->SetEditMode(true);
        form->UpdateCommands();
    }
    void TearDown() override {
        delete ExistingPropDefManager();
        ProgramWindowTest::TearDown();
    }

    // The instance's name as the catalogue file holds it, read through a connection of its own.
    QString StoredName(qint32 id) {
        QString name = QStringLiteral("(no row)");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("names"));
            db.setDatabaseName(file_);
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT NAME FROM SORTAMENTEX WHERE BOLD_ID=?"));
                q.addBindValue(id);
                if (q.exec() && q.next())
                    name = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("names"));
        return name;
    }

    // The demo's instance "КР20-20", given technical conditions whose pattern names it and ends with
    // its delivery category, an enumeration of the common properties whose value "В" it holds; written
    // to the file. The enumeration value.
    TPropDefEnumItem* InstanceWithACategory(TSortamentEx*& instance) {
        osys::ObjectSpace& system = *space->GetSystem();
        instance = nullptr;
        for (TSortamentEx* i : extentOf<TSortamentEx>(system))
            if (i->GetCode() == QStringLiteral("КР20-20"))
                instance = i;
        EXPECT_NE(instance, nullptr);
        auto* physics = Named<TPropDefGroup>("Физические свойства");
        EXPECT_NE(physics, nullptr);
        if (!instance || !physics)
            return nullptr;
        TUndoManager* undo = space->UndoManager();
        undo->BeginChanges();
        testsupport::GiveInstancesDesignations(system);
        TPropDefEnumItem* item = testsupport::GiveInstanceADeliveryCategory(instance, physics);
        undo->CommitChanges();
        return item;
    }

    // "Свойства..." › "Изменить" on the value's definition › the wizard's value step › the value's editor:
    // the value renamed, the wizard's and then the manager's OK.
    void RenameInTheManager(TPropDefEnumItem* item, const QString& name) {
        QAction* command = form->Action(QStringLiteral("ActionPropDefManager"));
        form->UpdateSlotCommands();
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        TfrmPropDefManager* manager = ExistingPropDefManager();
        ASSERT_NE(manager, nullptr);
        manager->LocatePropDef(item->GetPropDef());
        manager->UpdateActions();
        ASSERT_TRUE(manager->ActionUpdate->isEnabled());
        bool wizardShown = false, editorShown = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* wizard) {
                TfrmPropDefWizard* page = nullptr;
                ASSERT_NO_FATAL_FAILURE(GoToTheFirstEnumValue(wizard, &page));
                WhenModalOf<TfrmEnumItemEditor>(
                    [&](TfrmEnumItemEditor* editor) {
                        editor->edName->setText(name);
                        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
                    },
                    &editorShown);
                page->ActionEdit->trigger();
                wizard->ActionOK->trigger();
            },
            &wizardShown);
        manager->ActionUpdate->trigger();
        ASSERT_TRUE(wizardShown);
        ASSERT_TRUE(editorShown);
        EXPECT_EQ(item->GetItemValue(), name);
        QTest::mouseClick(manager->btnOK, Qt::LeftButton);
    }

    QString file_;
};

} // namespace

TEST_F(NamesFollowTheEnumerationTest, RenamedInThePropertyWizardAndSavedByTheManager) {
    TSortamentEx* instance = nullptr;
    TPropDefEnumItem* item = InstanceWithACategory(instance);
    ASSERT_NE(item, nullptr);
    const qint32 id = instance->id();
    const QString before = StoredName(id);
    ASSERT_TRUE(before.endsWith(QStringLiteral(" В"))) << before.toStdString();

    ASSERT_NO_FATAL_FAILURE(RenameInTheManager(item, QStringLiteral("ВП")));
    QCoreApplication::processEvents();
    const QString after = StoredName(id);
    EXPECT_TRUE(after.endsWith(QStringLiteral(" ВП"))) << after.toStdString();
    EXPECT_EQ(after, instance->GetDerivedName());
}

// The instance pane showing the instance draws the renamed value as soon as the manager wrote it: what
// the window has drawn of the instance's row (its screen image) is what the row draws now, with no
// click on the row.
TEST_F(NamesFollowTheEnumerationTest, TheInstancePaneDrawsTheRenamedValueAtOnce) {
    TSortamentEx* instance = nullptr;
    TPropDefEnumItem* item = InstanceWithACategory(instance);
    ASSERT_NE(item, nullptr);
    form->resize(1200, 800);
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(instance), 0));
    auto* pane = dynamic_cast<TfrmSortamentEx*>(form->ZonesManager()->SortamentExForm);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->GetFocusedSortamentEx() == instance; }));
    ASSERT_TRUE(pane->tv->isVisible());
    QWidget* viewport = pane->tv->viewport();
    const int record = pane->tv->model().rowOf(instance);
    ASSERT_GE(record, 0);
    const QRect row = pane->tv->visualRect(pane->tv->model().index(record, 1));
    ASSERT_FALSE(row.isEmpty());
    const QPoint at = viewport->mapTo(form, row.topLeft());
    // What the window shows there, and what the row draws when drawn now.
    auto onScreen = [&] {
        return form->screen()
            ->grabWindow(form->winId(), at.x(), at.y(), row.width(), row.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    auto drawnNow = [&] { return viewport->grab(row).toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen() == drawnNow(); })) << "the row was never drawn";
    const QImage before = onScreen();

    ASSERT_NO_FATAL_FAILURE(RenameInTheManager(item, QStringLiteral("ВП")));
    ASSERT_TRUE(instance->GetName().endsWith(QStringLiteral(" ВП"))) << instance->GetName().toStdString();
    EXPECT_NE(drawnNow(), before) << "the row draws the same picture with the new name";
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen() == drawnNow(); }, 3000))
        << "the pane still shows the old designation";
}

// "Изменить объект..." (F4) on the instance's sortament, its name made 255 characters long (as long as the
// field takes), "Готово": the instance's designation (the sortament's name, the typo-size, the category) no
// longer fits the name column, and the stored name is its first 255 characters, not the old text.
TEST_F(NamesFollowTheEnumerationTest, ASortamentRenamedPastTheColumnGivesTheFirst255Characters) {
    TSortamentEx* instance = nullptr;
    ASSERT_NE(InstanceWithACategory(instance), nullptr);
    const qint32 id = instance->id();
    TSortament* sortament = instance->GetSortament();
    ASSERT_NE(sortament, nullptr);
    const QString before = StoredName(id);
    ASSERT_TRUE(before.startsWith(sortament->GetName() + QLatin1Char(' '))) << before.toStdString();
    const QString tail = before.mid(sortament->GetName().size());
    const QString name(255, QChar(0x0416));

    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(sortament), 0));
    form->UpdateCommands();
    QAction* command = form->Action(QStringLiteral("ActionUpdate"));
    ASSERT_TRUE(command && command->isEnabled());
    bool shown = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* wizard) {
            auto* page = qobject_cast<TfrmSortamentWizard*>(wizard->Wizard()->parent());
            ASSERT_NE(page, nullptr);
            page->edName->setEditText(name);
            wizard->ActionOK->trigger();
        },
        &shown);
    command->trigger();
    ASSERT_TRUE(shown);
    QCoreApplication::processEvents();
    ASSERT_GT((name + tail).size(), 255);
    EXPECT_EQ(StoredName(id), (name + tail).left(255));
    EXPECT_EQ(instance->GetName(), (name + tail).left(255));
}
