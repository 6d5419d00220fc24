// An instance's stored name follows a renamed enumeration value through the windows a user takes: the
// program's catalogue window over a copy of the demo catalogue, "Свойства..." (the property-definition
// manager), "Изменить" on the definition, the value step of its wizard, the value editor, and the
// manager's OK that writes the change. The name is read back from the catalogue file.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "Client/reference/propdefs/EnumItemEditor.h"
#include "Client/reference/propdefs/PropDefWizard.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBase.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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

    QString file_;
};

} // namespace

TEST_F(NamesFollowTheEnumerationTest, RenamedInThePropertyWizardAndSavedByTheManager) {
    osys::ObjectSpace& system = *space->GetSystem();
    TSortamentEx* instance = nullptr;
    for (TSortamentEx* i : extentOf<TSortamentEx>(system))
        if (i->GetCode() == QStringLiteral("КР20-20"))
            instance = i;
    ASSERT_NE(instance, nullptr);
    // The demo's pair gets technical conditions whose pattern names the instance, and the pattern
    // ends with the instance's delivery category, an enumeration of the common properties.
    TUndoManager* undo = space->UndoManager();
    undo->BeginChanges();
    testsupport::GiveInstancesDesignations(system);
    TDesignationPattern* pattern = instance->GetSortamentMaterial()->GetGost_TU()->GetDesignationPattern();
    ASSERT_NE(pattern, nullptr);
    auto* physics = Named<TPropDefGroup>("Физические свойства");
    ASSERT_NE(physics, nullptr);
    auto* category = static_cast<TPropDef*>(system.create(QString::fromUtf8(TPropDef::ClassName)));
    category->SetName(QStringLiteral("Категория поставки"));
    category->SetPropType(1);
    category->SetPartOf(physics);
    auto* item =
        static_cast<TPropDefEnumItem*>(system.create(QString::fromUtf8(TPropDefEnumItem::ClassName)));
    item->SetPropDef(category);
    item->SetItemValue(QStringLiteral("В"));
    // The field follows the last of the main line.
    const TFieldDefList line = pattern->GetLeftSequence();
    ASSERT_GT(line.Count(), 0);
    TFieldDef* last = line[line.Count() - 1];
    auto* field = static_cast<TFieldDef*>(system.create(QString::fromUtf8(TFieldDef::ClassName)));
    field->SetDesignationPattern(pattern);
    field->SetFieldType(1);
    field->SetPropDef(category);
    field->SetPrefix(QStringLiteral(" "));
    field->SetBasedOn(last);
    field->SetAlignment(1);
    field->SetNumb(pattern->GetFieldDef().Count());
    field->SetNativeNumb(pattern->GetFieldDef().Count());
    auto* value = static_cast<TPropValue*>(system.create(QString::fromUtf8(TPropValue::ClassName)));
    value->SetPropDef(category);
    value->SetPropHavingObject(instance);
    value->SetFormatType(5);
    value->SetEnumItem(item);
    undo->CommitChanges();
    const qint32 id = instance->id();
    const QString before = StoredName(id);
    ASSERT_TRUE(before.endsWith(QStringLiteral(" В"))) << before.toStdString();

    // "Свойства..." and "Изменить" on the definition.
    QAction* command = form->Action(QStringLiteral("ActionPropDefManager"));
    form->UpdateSlotCommands();
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    TfrmPropDefManager* manager = ExistingPropDefManager();
    ASSERT_NE(manager, nullptr);
    manager->LocatePropDef(category);
    manager->UpdateActions();
    ASSERT_TRUE(manager->ActionUpdate->isEnabled());
    bool wizardShown = false, editorShown = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* wizard) {
            auto* page = qobject_cast<TfrmPropDefWizard*>(wizard->Wizard()->parent());
            ASSERT_NE(page, nullptr);
            while (wizard->ActionNext->isEnabled() && !page->tvEnums->isVisible())
                wizard->ActionNext->trigger();
            ASSERT_TRUE(page->tvEnums->isVisible());
            page->tvEnums->FocusRecord(0);
            WhenModalOf<TfrmEnumItemEditor>(
                [](TfrmEnumItemEditor* editor) {
                    editor->edName->setText(QStringLiteral("ВП"));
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
    EXPECT_EQ(item->GetItemValue(), QStringLiteral("ВП"));
    QTest::mouseClick(manager->btnOK, Qt::LeftButton);
    QCoreApplication::processEvents();
    const QString after = StoredName(id);
    EXPECT_TRUE(after.endsWith(QStringLiteral(" ВП"))) << after.toStdString();
    EXPECT_EQ(after, instance->GetDerivedName());
}
