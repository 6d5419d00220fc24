// A catalogue made as the program and the demo make one (the current structure, then a session that
// opens it), worked in through the windows a new user opens: each tool finds there what it needs.
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueEssentials.h"
#include "Client/tools/categories/AdminCategoryAll.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/ListModel.h"
#include "tests/Client/app/AppTestSupport.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace {

class NewCatalogueTest : public CatalogueWindowTest {
protected:
    void TearDown() override {
        delete ExistingAdminCategoryWindow();
        CatalogueWindowTest::TearDown();
    }
    // A value read from the file by plain SQL.
    QString Stored(const QString& sql) { return file.value(sql); }
    template <class T> T* Make() {
        return static_cast<T*>(space->GetSystem()->create(QString::fromUtf8(T::ClassName)));
    }
    // Types into a cell of the view as the user does and commits it with Return.
    static void EnterCell(QAbstractItemView* view, const QModelIndex& index, const QString& text) {
        ASSERT_TRUE(index.isValid());
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
        ASSERT_TRUE(editor) << "no editor opened";
        editor->clear();
        TypeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        osys::displayAll();
    }

    testsupport::CatalogueFile file; // made by CreateCurrentStructure, as the demo makes its file
};

// The category manager offers "Новая группа категорий..." on a new catalogue: there is a root group to
// hang it on, and the group made through the editor is stored.
TEST_F(NewCatalogueTest, TheCategoryManagerMakesAGroup) {
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    form->SetEditMode(true);
    bool managerShown = false, editorShown = false;
    bool addEnabled = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmAdminCategoryAll*>(d);
            ASSERT_GT(w->Tree->topLevelItemCount(), 0) << "no root group";
            w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
            w->UpdateActions();
            addEnabled = w->ActionAddGroup->isEnabled();
            if (!addEnabled)
                return;
            WhenModal(
                [&](QDialog* editor) {
                    TypeText(editor->findChild<QLineEdit*>("edName"), QStringLiteral("Металлы"));
                    editor->findChild<QPushButton*>("btnOK")->click();
                },
                &editorShown);
            w->ActionAddGroup->trigger();
            w->btnOK->click();
        },
        &managerShown);
    form->Action(QStringLiteral("ActionAdminCategoryAll"))->trigger();
    ASSERT_TRUE(managerShown);
    EXPECT_TRUE(addEnabled);
    EXPECT_TRUE(editorShown);
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM ADMELEMENT WHERE NAME='Металлы' AND PARTOF<>-1"), "1");
}

// A typo-size code goes in through the codifier's setup window, on a sortament made in the new
// catalogue, and is stored under the sortament's typo-size table.
TEST_F(NewCatalogueTest, ATypoSizeCodeIsEntered) {
    ASSERT_TRUE(OpenWindow(file.connectionString()));
    auto* sortament = Make<TSortament>();
    sortament->SetName(QStringLiteral("Круг"));
    TTypoSizeValue* size = sortament->GetTypoSizeValue()[0];
    size->SetItemValue(QStringLiteral("20"));
    space->SystemPersistence()->save();
    bool shown = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = static_cast<TfrmCodificationSetup*>(d);
            w->pcPages->setCurrentIndex(w->pcPages->count() - 1);
            w->Frame->SetSortament(sortament);
            w->Frame->seSize->setValue(2);
            auto* model = w->Frame->Codes();
            osys::displayAll();
            EnterCell(w->Frame->tvCodes, model->index(model->rowOf(size), TframeTSVCodes::kCodeColumn),
                      QStringLiteral("К1"));
            w->btnOK->click();
        },
        &shown);
    ShowCodificationSetup(space, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList());
    space->SystemPersistence()->save();
    EXPECT_EQ(Stored("SELECT CODE FROM CODIFICATIONCODE"), "К1");
}

// What the tools need is in the file as soon as it is made, before any session opened it, and a
// catalogue that lacks it (made before the program made it) gets it when a session opens it.
TEST_F(NewCatalogueTest, TheEssentialsAreMadeAtCreationAndAtOpen) {
    const QString rootGroups = "SELECT COUNT(*) FROM ADMELEMENT WHERE PARTOF=-1";
    const QString typoSizeAttribute = "SELECT COUNT(*) FROM CODIFICATIONATTRIBUTE A JOIN CODIFICATIONTOPIC T "
                                      "ON A.CODIFICATIONTOPIC=T.BOLD_ID "
                                      "WHERE T.TOPIC=2";
    EXPECT_EQ(Stored(rootGroups), "1");
    EXPECT_EQ(Stored(typoSizeAttribute), "1");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM PROPDEFDOMAIN"), "5");

    // An older catalogue without them, with a sortament whose typo-size table is filed under nothing.
    testsupport::CatalogueFile older;
    older.exec("DELETE FROM ADMELEMENT");
    older.exec("DELETE FROM CODIFICATIONATTRIBUTEITEM");
    older.exec("DELETE FROM CODIFICATIONATTRIBUTE");
    ASSERT_TRUE(OpenWindow(older.connectionString()));
    EXPECT_EQ(older.value(rootGroups), "1");
    EXPECT_EQ(older.value(typoSizeAttribute), "1");
    // Opening again makes nothing twice.
    auto* sortament = Make<TSortament>();
    sortament->GetBaseCodificationTable()->SetAttribute(nullptr);
    space->SystemPersistence()->save();
    TObjectSpace again;
    again.SetConnectionStringSource([&] { return older.connectionString(); });
    ASSERT_TRUE(again.ConnectDatabase());
    EXPECT_EQ(older.value(rootGroups), "1");
    EXPECT_EQ(older.value(typoSizeAttribute), "1");
    EXPECT_EQ(older.value("SELECT COUNT(*) FROM CODIFICATIONTABLE WHERE TABLEOWNER<>-1 AND ATTRIBUTE=-1"),
              "0");
}

} // namespace
