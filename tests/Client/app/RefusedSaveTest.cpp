// A save refused by the database (a full disk, a trigger) while the user works in the program's windows,
// driven as a user drives them over a copy of the demo catalogue with the persistence layer's fault
// switch refusing the save: the program stays alive, the user is told, the file is left as it was, the
// windows show what the file holds, and the next ordinary edit is saved.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/materials/MaterialWizard.h"
#include "Client/reference/documents/DocumWindows.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace faults = osys::persist::faults;

namespace {

class RefusedSaveTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
        file_ = space->ConnectionString().section(QStringLiteral("Data Source="), 1);
    }
    void TearDown() override {
        faults::clear();
        ProgramWindowTest::TearDown();
    }

    // The catalogue file's bytes with its journal beside it, as a digest.
    QByteArray FileDigest() const {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& name : {file_, file_ + QStringLiteral("-wal"), file_ + QStringLiteral("-journal")}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        return hash.result();
    }
    // A value read from the file through a connection of its own.
    QString Stored(const QString& sql) const {
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(file_);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    value = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return value;
    }

    // Runs the act with the next save refused; the act ends with the save tried. Checks what holds after
    // any refused save: one statement refused, the program told the user once, nothing of the file
    // changed, nothing left dirty or in an open block.
    void Refused(const std::function<void()>& act, const char* what) {
        SCOPED_TRACE(what);
        dialogs.Clear();
        const QByteArray before = FileDigest();
        faults::refuseNextSave();
        act();
        osys::displayAll();
        EXPECT_EQ(faults::refused(), 1) << "the save was never tried";
        faults::clear();
        EXPECT_EQ(FileDigest(), before) << "the file changed";
        EXPECT_EQ(space->UndoManager()->Level(), 0);
        EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
        const QStringList shown = dialogs.MessageTexts();
        ASSERT_EQ(shown.size(), 1) << "the user was not told once: " << shown.join('|').toStdString();
        EXPECT_TRUE(shown.front().contains(QStringLiteral("не сохран"))) << shown.front().toStdString();
        EXPECT_FALSE(shown.front().contains(QStringLiteral("disk is full"))) << shown.front().toStdString();
    }

    // The group of the class with the name.
    TAbsTreeNode* Group(const char* name) {
        for (TAbsTreeNode* g : extentOf<TAbsTreeNode>(*space->GetSystem()))
            if (g->GetName() == QString::fromUtf8(name))
                return g;
        return nullptr;
    }
    // Rows of the table with the name (the column's collation is the program's own: compared as a plain
    // text here).
    int Count(const char* table, const QString& name) const {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NAME || '' = '%2'").arg(QLatin1String(table), name))
            .toInt();
    }

    QString file_;
};

// A new group of the materials tree (Ctrl+Ins), a new material (Ins) and a material's rename (F4), each
// refused at "Готово": the program lives, says so, and the tree shows what the file holds; then the same
// edit saves.
TEST_F(RefusedSaveTest, AWizardOfTheTreeRefusedAtFinish) {
    TAbsTreeNode* steels = Group("Стали");
    ASSERT_NE(steels, nullptr);
    auto* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    osys::Object* document = steel20->GetGost_Mat();

    const auto newGroup = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* g, TkxWizardForm* w) {
                TypeText(g->edName, name);
                testsupport::FinishWizard(w);
            },
            &shown);
        RunEnabled("ActionNewTreeNode");
        EXPECT_TRUE(shown);
    };
    const auto newMaterial = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steels));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                TypeText(f->edName, name);
                testsupport::WhenPickerOf<TfrmDocumSelect>(document);
                f->btnSelectDocum->click();
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        RunEnabled("ActionNewTreeLeaf");
        EXPECT_TRUE(shown);
    };
    const auto rename = [&](const QString& name) {
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel20));
        bool shown = false;
        testsupport::WhenWizardOf<TfrmMaterialWizard>(
            [&](TfrmMaterialWizard* f, TkxWizardForm* w) {
                f->edName->selectAll();
                TypeText(f->edName, name);
                w->ActionOK->trigger();
            },
            &shown);
        RunEnabled("ActionUpdate");
        EXPECT_TRUE(shown);
    };

    Refused([&] { newGroup(QStringLiteral("Нержавеющие")); }, "new group");
    EXPECT_EQ(Group("Нержавеющие"), nullptr);
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Стали")), 1);
    Refused([&] { newMaterial(QStringLiteral("Сталь 45")); }, "new material");
    EXPECT_EQ(Named<TMaterial>("Сталь 45"), nullptr);
    Refused([&] { rename(QStringLiteral("Сталь 20А")); }, "rename");
    EXPECT_EQ(steel20->GetName(), QStringLiteral("Сталь 20"));
    EXPECT_EQ(form->CurrentTree()->GetCurrentObject(), steel20);

    // The same edits, the database writing again.
    dialogs.Clear();
    newGroup(QStringLiteral("Нержавеющие"));
    newMaterial(QStringLiteral("Сталь 45"));
    rename(QStringLiteral("Сталь 20А"));
    osys::displayAll();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 45")), 1);
    EXPECT_EQ(Count("MATERIAL", QStringLiteral("Сталь 20А")), 1);
    EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Нержавеющие")), 1);
}

// Runs the command of the catalogue window that opens a tool and the act on the tool's window, modal or
// not; a window that is not modal is closed after the act.
void InTool(QAction* command, const std::function<void(QWidget*)>& act) {
    QWidgetList before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    const bool modal = testsupport::WhenModalWhile([](QDialog*) { return true; },
                                                   [&](QDialog* d) { act(d); }, [command] { command->trigger(); });
    osys::displayAll();
    if (modal)
        return;
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w))
            window = w;
    ASSERT_NE(window, nullptr) << "no window opened";
    act(window);
    window->close();
    osys::displayAll();
}

// The coating kinds window the coatings tool keeps between calls: a new group made with "Новая группа",
// then "Отмена" and "Да" drop it. The hidden window lets go of it, so the tool's next command (opening
// the window again, its rebuild) never reads the freed group; and the window's tree shows the file.
TEST_F(RefusedSaveTest, AKeptWindowLetsGoOfWhatItsCancelDropped) {
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
        auto* kinds = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
        ASSERT_NE(kinds, nullptr);
        // The tool's own edit mode, switched on as the user does.
        auto* editing = tool->findChild<QAction*>(QStringLiteral("ActionEditMode"));
        ASSERT_NE(editing, nullptr);
        if (!editing->isChecked())
            editing->trigger();
        ASSERT_TRUE(editing->isChecked());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            bool made = false;
            const bool shown = testsupport::WhenModalWhile(
                [](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
                [&](QDialog* d) {
                    auto* w = static_cast<TfrmCoatingManager*>(d);
                    testsupport::WhenWizardOf<TfrmGroupWizard>(
                        [&](TfrmGroupWizard* g, TkxWizardForm* wizard) {
                            TypeText(g->edName, QStringLiteral("Лакокрасочные"));
                            testsupport::FinishWizard(wizard);
                        },
                        &made);
                    w->ActionNewGroup->trigger();
                    osys::displayAll();
                    ASSERT_NE(w->FocusedElement(), nullptr);
                    EXPECT_EQ(w->tvCoatings->currentIndex().data().toString(), QStringLiteral("Лакокрасочные"));
                    dialogs.Answer(mrYes);
                    w->btnCancel->click();
                    EXPECT_FALSE(w->isVisible());
                },
                [kinds] { kinds->trigger(); });
            ASSERT_TRUE(shown);
            EXPECT_TRUE(made);
            osys::displayAll();
            TfrmCoatingManager* kept = CoatingManagerInstance();
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->FocusedElement(), nullptr);
            EXPECT_EQ(Count("ABSTREENODE", QStringLiteral("Лакокрасочные")), 0);
        }
    }));
    // The window once more, its tree as the file holds it: the cancelled group is not there.
    ASSERT_NO_FATAL_FAILURE(InTool(A("ActionCoating"), [&](QWidget* tool) {
        auto* kinds = tool->findChild<QAction*>(QStringLiteral("ActionCoatingKinds"));
        QStringList rows;
        testsupport::WhenModalWhile([](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
                                    [&](QDialog* d) {
                                        auto* w = static_cast<TfrmCoatingManager*>(d);
                                        QAbstractItemModel* m = w->tvCoatings->model();
                                        for (int r = 0; m && r < m->rowCount(); ++r)
                                            rows << m->index(r, 0).data().toString();
                                    },
                                    [kinds] { kinds->trigger(); });
        EXPECT_FALSE(rows.contains(QStringLiteral("Лакокрасочные"))) << rows.join('|').toStdString();
    }));
}

} // namespace
