// Another program holding the catalogue file (a backup tool, a second user on a shared folder, an
// administrator's query keeping its transaction open), played by a child process holding the SQLite file
// in an exclusive transaction, while the user works in the program's windows over a copy of the demo
// catalogue: the program stays alive, says what happened at most once and in its own words, and the same
// step works once the other program is done.
#include "Client/base/DialogService.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/related/PartnersForm.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/reference/contexts/ContextObjects.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/delete/ObjectLinks.h"
#include "Client/reference/designation/DesignationPatternEditor.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/suppliers/SupplierWindows.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/categories/AdminCategoryAssign.h"
#include "Client/tools/categories/CategoryFilter.h"
#include "Client/tools/categories/CategoryTree.h"
#include "Client/tools/codifier/Codification.h"
#include "Client/tools/codifier/CodificationDependentObjects.h"
#include "Client/tools/codifier/CodificationSetup.h"
#include "Client/tools/composites/Composites.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/Setup.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/sql/SqlEngine.h"
#include "platform/system/Registry.h"
#include "tests/Client/app/AppTestSupport.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/ValueDialogRun.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <optional>

namespace held_catalogue {

// The first value a query of the file answers, read on a connection of its own (invalid when the file
// cannot be read): what the file holds, not what the session keeps.
static QVariant PeekFile(const QString& file, const QString& query) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("held_peek"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(query) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("held_peek"));
    return value;
}

// A value kept for the automatic save while the other program holds the file: what the file holds of it
// (read by a connection of its own), what it held before, and the other program, still holding the file.
struct TKeptValue {
    std::function<QString()> stored;
    QString before;
    std::unique_ptr<OtherProgramHolding> other;
};

class HeldCatalogueTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        // The save's wait for another writer kept short, so that the cases run in a moment each.
        ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                        .writeInteger(kSettings, QStringLiteral("SaveLockWait"), 300));
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
        file_ = space->ConnectionString().section(QStringLiteral("Data Source="), 1);
        // The session's idle jobs (the automatic save) run when the loop turns idle, as the program's
        // start attaches them.
        space->IdleExecutor().AttachToEventLoop();
    }
    void TearDown() override {
        osys::persist::faults::clear();
        platform::Registry::root(platform::RegistryRoot::LocalMachine)
            .deleteValue(kSettings, QStringLiteral("SaveLockWait"));
        ProgramWindowTest::TearDown();
    }

    // Every message the user was shown since the last Clear.
    QStringList Told() const { return dialogs.MessageTexts(); }
    // At most one message. (What it says is the application handler's words for a read the database
    // turned down.)
    void ToldAtMostOnce() const {
        const QStringList told = Told();
        EXPECT_LE(told.size(), 1) << told.join('|').toStdString();
    }

    // Wait windows shown while the act runs.
    static int WaitWindowsShownBy(const std::function<void()>& act) {
        struct Watch : QObject {
            int shown = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && qobject_cast<TfrmWait*>(o))
                    ++shown;
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        act();
        qApp->removeEventFilter(&watch);
        return watch.shown;
    }

    // One message, in the program's words that another program holds the file: no driver's sentence.
    void ToldOnceThatTheFileIsHeld() const {
        const QStringList told = Told();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("база данных занята другой программой")))
            << told[0].toStdString();
        // No driver's sentence: three Latin words in a row.
        EXPECT_FALSE(told[0].contains(
            QRegularExpression(QStringLiteral("[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}"))))
            << told[0].toStdString();
    }

    // The window activated again after another window had the focus, as the user's return to it from
    // another program does.
    void ActivateAgain() {
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QTest::qWaitForWindowActive(&elsewhere, 2000);
        elsewhere.hide();
        form->activateWindow();
        QTest::qWaitForWindowActive(form, 2000);
        // What the activation left queued (a report handed on after its slot) runs.
        QTest::qWait(50);
    }

    // The row of the tree a click would load: down from the top, the last row at each level (the one
    // nothing of the start read), at most three levels deep, its parent made current and its children
    // listed as the user's expanding them does.
    static QModelIndex UnreadRow(TcxBoldTreeView* tree) {
        QAbstractItemModel* model = tree->model();
        QModelIndex at;
        for (int depth = 0; depth < 3; ++depth) {
            if (model->canFetchMore(at))
                model->fetchMore(at);
            const int rows = model->rowCount(at);
            if (rows == 0)
                break;
            if (at.isValid())
                tree->expand(at);
            at = model->index(rows - 1, 0, at);
        }
        return at;
    }

    // The click as the user makes it: nothing the windows' handlers raise may leave the view's event (it
    // would unwind through Qt's frames of the event, which are not built for it); the error is told by
    // the program's handler once the event is done.
    void ClickNothingEscapes(TcxBoldTreeView* tree, const QModelIndex& row) {
        try {
            Click(tree, row);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the click: " << e.what();
            HandleApplicationException(tree, e);
        }
    }

    void Click(TcxBoldTreeView* tree, const QModelIndex& row) {
        tree->scrollTo(row);
        QCoreApplication::processEvents();
        const QRect place = tree->visualRect(row);
        ASSERT_TRUE(place.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
        QCoreApplication::processEvents();
    }

    // A command pressed while the other program holds the file, then once more after it let go. Under
    // the hold: nothing escapes the command (the program's handler would take over from the window), the
    // user is told once in the program's words, and the window stays as it was (stayed); after: nothing
    // told and the command done.
    void PressHeldThenFree(const std::function<void()>& press, const std::function<bool()>& stayed,
                           const std::function<bool()>& done) {
        dialogs.Clear();
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            try {
                press();
                QCoreApplication::processEvents();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the command: " << e.what();
            }
        }
        ToldOnceThatTheFileIsHeld();
        EXPECT_TRUE(stayed());
        dialogs.Clear();
        press();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
        EXPECT_TRUE(done());
    }

    // A group of three materials that take others along, under "Стали", saved.
    TMaterialGroup* SavedGroupToDelete() {
        using C = testsupport::Catalogue;
        osys::ObjectSpace& system = *space->GetSystem();
        auto* group = C::make<TMaterialGroup>(system);
        group->SetName(QStringLiteral("Группа для удаления"));
        group->SetPartOf(Named<TMaterialGroup>("Стали"));
        for (const char* name : {"Материал 1", "Материал 2", "Материал 3"})
            C::fatMaterial(system, QString::fromUtf8(name), group);
        EXPECT_NO_THROW(space->SystemPersistence()->save());
        return group;
    }

    // The delete window of the group current in the catalogue window, opened by its command; `inside` runs
    // while it shows. Whether it showed.
    bool InGroupsDeleteWindow(const std::function<void(QDialog*)>& inside) {
        return testsupport::WhenModalWhile(
            [](QDialog* d) { return qobject_cast<TfrmCanDeleteGroup*>(d) != nullptr; }, inside,
            [&] {
                try {
                    RunEnabled("ActionDelete");
                } catch (const std::exception& e) {
                    HandleApplicationException(form, e);
                }
            });
    }

    // "Удалить" of the properties pane on its focused value, answered "Да": the question the user was asked
    // (empty when none).
    QString DeleteFocusedValue(TfrmProperties* pane) {
        pane->UpdateActions();
        EXPECT_TRUE(pane->ActionDelete->isEnabled());
        dialogs.Clear();
        dialogs.Answer(mrYes);
        pane->ActionDelete->trigger();
        osys::displayAll();
        return Told().isEmpty() ? QString() : Told()[0];
    }

    // The rows of the value the file holds (read by a connection of its own; -1 when it cannot be read),
    // once the automatic save had a few seconds to write its deletion.
    int ValueRowsOnceSaved(qint64 id) const {
        const auto rows = [this, id] {
            const QVariant count =
                PeekFile(file_, QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE BOLD_ID = %1").arg(id));
            return count.isValid() ? count.toInt() : -1;
        };
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 3000 && rows() != 0)
            QTest::qWait(100);
        return rows();
    }

    TKeptValue KeepAValueForTheAutomaticSave();

    static inline const QString kSettings = QStringLiteral("Software\\Vornik\\Vodudorud\\Database");
    QString file_;
};

// A click on a row of each catalogue tree whose object nothing has read yet, while the other program holds
// the file, then the window activated again (a focus change, which Qt reports outside any event's
// dispatch): the program lives on, tells at most once in its own words, and the same click, once the file
// is free, makes the row current with nothing told.
TEST_F(HeldCatalogueTest, AClickOnAnUnreadRowOfEachTreeThenTheWindowActivatedAgain) {
    for (const char* name :
         {"btvMaterial", "btvSortament", "btvShape", "btvProcessing", "btvGOST", "btvLegacy"}) {
        SCOPED_TRACE(name);
        TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(name));
        ASSERT_NE(tree, nullptr);
        form->ShowSheet(tree->parentWidget());
        tree->setFocus();
        QCoreApplication::processEvents();
        const QModelIndex row = UnreadRow(tree);
        // The demo catalogue's outside classifier may be empty: nothing to click there.
        if (!row.isValid())
            continue;
        osys::Object* object = tree->NodeOf(row).Object();
        tree->setCurrentIndex(row.parent().isValid() ? row.parent() : tree->model()->index(0, 0));
        QCoreApplication::processEvents();
        dialogs.Clear();
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            ASSERT_NO_FATAL_FAILURE(ClickNothingEscapes(tree, row));
            // Qt reports the activation outside any event's dispatch: nothing may leave it.
            ActivateAgain();
            ToldAtMostOnce();
        }
        // The file free: the same click as before.
        tree->setCurrentIndex(row.parent().isValid() ? row.parent() : tree->model()->index(0, 0));
        QCoreApplication::processEvents();
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(Click(tree, row));
        ActivateAgain();
        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
        EXPECT_EQ(tree->currentIndex(), row);
        if (object)
            EXPECT_EQ(tree->GetCurrentObject(), object);
    }
}

// A click on a row nothing has read yet while the other program holds the file: the wait window shows
// within a moment, not after seconds of a window that paints nothing. The other program letting go
// meanwhile, the click is done with nothing told; holding on, the wait ends within the machine's wait for
// other writers and says so once, and the same click is done once the file is free.
TEST_F(HeldCatalogueTest, AClickOnAnUnreadRowShowsTheWaitAtOnceAndEndsWithinTheMachinesWait) {
    struct Case {
        const char* name;
        const char* tree; // each case a tree of its own: a row the click before read is read already
        int machineWaitMs;
        bool letGoWhenShown;
    };
    for (const Case& c : {Case{"let go while the wait shows", "btvMaterial", 8000, true},
                          Case{"held on", "btvSortament", 1500, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                        .writeInteger(kSettings, QStringLiteral("SaveLockWait"), c.machineWaitMs));
        TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(c.tree));
        ASSERT_NE(tree, nullptr);
        form->ShowSheet(tree->parentWidget());
        tree->setFocus();
        QCoreApplication::processEvents();
        const QModelIndex row = UnreadRow(tree);
        ASSERT_TRUE(row.isValid());
        const QModelIndex before = row.parent().isValid() ? row.parent() : tree->model()->index(0, 0);
        tree->setCurrentIndex(before);
        QCoreApplication::processEvents();
        dialogs.Clear();

        // The moment the wait window first shows, from the click; the other program lets go then, or not.
        struct Watch : QObject {
            QElapsedTimer clock;
            qint64 shownAt = -1;
            std::function<void()> onShown;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && qobject_cast<TfrmWait*>(o) && shownAt < 0) {
                    shownAt = clock.elapsed();
                    if (onShown)
                        onShown();
                }
                return false;
            }
        } watch;
        qint64 took = 0;
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            if (c.letGoWhenShown)
                watch.onShown = [&] { other.LetGo(); };
            qApp->installEventFilter(&watch);
            watch.clock.start();
            ASSERT_NO_FATAL_FAILURE(ClickNothingEscapes(tree, row));
            took = watch.clock.elapsed();
            qApp->removeEventFilter(&watch);
            QTest::qWait(50);
        }
        ASSERT_GE(watch.shownAt, 0) << "no wait window while the file was held";
        EXPECT_LT(watch.shownAt, 1000) << "the wait window showed " << watch.shownAt << " ms after the click";
        EXPECT_EQ(WaitForm(), nullptr) << "the wait window stayed after the click";
        if (c.letGoWhenShown) {
            EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
            EXPECT_EQ(tree->currentIndex(), row);
            continue;
        }
        EXPECT_LT(took, c.machineWaitMs + 2500) << "the click waited " << took << " ms";
        const QStringList told = Told();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("занята другой программой"))) << told[0].toStdString();
        // The file free: the same click.
        tree->setCurrentIndex(before);
        QCoreApplication::processEvents();
        dialogs.Clear();
        ASSERT_NO_FATAL_FAILURE(Click(tree, row));
        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
        EXPECT_EQ(tree->currentIndex(), row);
    }
}

// A row whose children nothing has read yet (nested rows of the sortaments tree), opened while the other
// program holds the file: told once in the program's words, with at most one wait window; the row is not
// taken for one without children (its button stays, nothing shown under it), and opened again once the
// file is free it shows them, nothing told.
TEST_F(HeldCatalogueTest, ARowOpenedWhileHeldIsNotTakenForAnEmptyOne) {
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvSortament"));
    ASSERT_NE(tree, nullptr);
    form->ShowSheet(tree->parentWidget());
    tree->setFocus();
    QCoreApplication::processEvents();
    QAbstractItemModel* model = tree->model();
    const auto named = [&](const QModelIndex& parent, const QString& text) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->index(r, 0, parent).data().toString().startsWith(text)) // "Name ГОСТ ..."
                return model->index(r, 0, parent);
        return QModelIndex();
    };
    QModelIndex rolled = named({}, QStringLiteral("Прокат"));
    for (int r = 0; r < model->rowCount() && !rolled.isValid(); ++r)
        rolled = named(model->index(r, 0), QStringLiteral("Прокат"));
    ASSERT_TRUE(rolled.isValid());
    tree->expand(rolled);
    QCoreApplication::processEvents();

    // The user opens the current row as the keyboard does: the right arrow.
    const auto open = [&] {
        // As the program's application object dispatches the key: what its handler raises is handed to
        // the program's handler.
        try {
            QTest::keyClick(tree, Qt::Key_Right);
        } catch (const std::exception& e) {
            HandleApplicationException(tree, e);
        }
        QTest::qWait(50); // what the opening left queued (a report handed on) runs
    };
    for (const char* name : {"Круг горячекатаный", "Лист горячекатаный"}) {
        SCOPED_TRACE(name);
        const QModelIndex row = named(rolled, QString::fromUtf8(name));
        ASSERT_TRUE(row.isValid());
        ASSERT_FALSE(tree->isExpanded(row));
        // The row made current while the file is free; the other program takes it before the row opens.
        tree->scrollTo(row);
        tree->setCurrentIndex(row);
        QCoreApplication::processEvents();
        dialogs.Clear();
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            EXPECT_LE(WaitWindowsShownBy(open), 1);
            ToldOnceThatTheFileIsHeld();
            // Drawn as a row whose children are still to come: its button, nothing under it.
            EXPECT_TRUE(model->hasChildren(row));
            EXPECT_EQ(model->rowCount(row), 0);
            EXPECT_FALSE(tree->isExpanded(row));
            ActivateAgain();
            EXPECT_EQ(Told().size(), 1) << Told().join('|').toStdString();
        }
        dialogs.Clear();
        open();
        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
        EXPECT_TRUE(tree->isExpanded(row));
        ASSERT_GT(model->rowCount(row), 0) << "the row stayed empty once the file was free";
        EXPECT_TRUE(tree->visualRect(model->index(0, 0, row)).isValid()) << "its children are not drawn";
    }
}

// The links window of "Сталь 20" opened while the other program holds the file (its tree unread), and a
// key with Ctrl or Shift pressed in the tree: the modifier goes down first, and only begins the key. The
// combination is one act: its read waits once and is told once.
TEST_F(HeldCatalogueTest, AKeyWithAModifierInAnUnreadTreeWaitsAndTellsOnce) {
    osys::Object* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NO_FATAL_FAILURE(ShowInTree(steel)); // the material read, its links not
    OtherProgramHolding other(file_);
    ASSERT_TRUE(other.Holds());
    const bool shown = testsupport::WhenModalWhile(
        [](QDialog* d) { return qobject_cast<TfrmObjectExInfo*>(d) != nullptr; },
        [&](QDialog* window) {
            auto* tree = window->findChild<TcxBoldTreeView*>(QStringLiteral("tvLinks"));
            ASSERT_NE(tree, nullptr);
            tree->setFocus();
            QTest::qWait(50); // the opening's report
            const struct {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
            } keys[] = {{Qt::Key_C, Qt::ControlModifier},
                        {Qt::Key_V, Qt::ControlModifier},
                        {Qt::Key_End, Qt::ShiftModifier}};
            for (const auto& k : keys) {
                SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
                dialogs.Clear();
                const int waits = WaitWindowsShownBy([&] {
                    try {
                        QTest::keyClick(tree, k.key, k.modifiers);
                    } catch (const std::exception& e) {
                        HandleApplicationException(tree, e);
                    }
                    QTest::qWait(50); // what the key handed on to be told
                });
                EXPECT_LE(waits, 1);
                ToldOnceThatTheFileIsHeld();
            }
        },
        [&] { (void)ShowObjectLinks(steel, nullptr); });
    EXPECT_TRUE(shown);
}

// The delete window of a group opened while the other program holds the file (its tree unread, its rows
// drawn bold where an element takes others along), then one key pressed in its tree. Each act is told at
// most once, though its repaints, and the focus coming back to the tree once its message is read and
// closed (which makes a row current and reads the commands' state), meet the lock again.
TEST_F(HeldCatalogueTest, AKeyInTheUnreadTreeOfAGroupsDeleteWindowIsToldOnce) {
    TMaterialGroup* group = SavedGroupToDelete();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Down, {}},
                {Qt::Key_C, Qt::ControlModifier},
                {Qt::Key_V, Qt::ControlModifier},
                {Qt::Key_F4, {}},
                {Qt::Key_Insert, {}},
                {Qt::Key_Delete, {}},
                {Qt::Key_Escape, {}}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        ASSERT_NO_FATAL_FAILURE(ShowInTree(group));
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        QTest::qWait(150); // the catalogue window's own repaint under the hold is no part of the acts
        dialogs.Clear();
        const bool shown = InGroupsDeleteWindow([&](QDialog* window) {
            auto* tree = window->findChild<TcxBoldTreeView*>(QStringLiteral("tvGroup"));
            ASSERT_NE(tree, nullptr);
            auto* cancel = window->findChild<QPushButton*>(QStringLiteral("btnCancel"));
            ASSERT_NE(cancel, nullptr);
            // The act's message read for a moment and closed: the focus comes back to the tree.
            const auto messageClosed = [&] {
                cancel->setFocus();
                QTest::qWait(300);
                tree->setFocus();
                QTest::qWait(300);
            };
            messageClosed();
            {
                SCOPED_TRACE("opened");
                ToldAtMostOnce();
            }
            if (!window->isVisible())
                return;
            dialogs.Clear();
            try {
                QTest::keyClick(tree, k.key, k.modifiers);
            } catch (const std::exception& e) {
                HandleApplicationException(tree, e);
            }
            if (window->isVisible())
                messageClosed();
            else
                QTest::qWait(300);
            ToldAtMostOnce();
            dialogs.Clear();
        });
        EXPECT_TRUE(shown);
    }
}

// The delete window of a group opened while the other program holds the file, its tree focused, then its
// OK clicked with the mouse as the user clicks it: the deletion's first read meets the lock, and so do the
// repaints of the windows as the delete window closes. All of it is one act, told once.
TEST_F(HeldCatalogueTest, AClickOnTheOkOfAGroupsDeleteWindowIsToldOnce) {
    TMaterialGroup* group = SavedGroupToDelete();
    ASSERT_NO_FATAL_FAILURE(ShowInTree(group));
    QStringList toldByTheClick;
    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        QTest::qWait(150); // the catalogue window's own repaint under the hold is no part of the act
        const bool shown = InGroupsDeleteWindow([&](QDialog* window) {
            auto* tree = window->findChild<TcxBoldTreeView*>(QStringLiteral("tvGroup"));
            auto* ok = window->findChild<QPushButton*>(QStringLiteral("btnOK"));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(ok, nullptr);
            // What the opening told, read and closed: the focus back in the tree.
            tree->setFocus();
            QTest::qWait(300);
            dialogs.Clear();
            try {
                QTest::mouseClick(ok, Qt::LeftButton);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the click: " << e.what();
                HandleApplicationException(ok, e);
            }
            QTest::qWait(300);
        });
        ASSERT_TRUE(shown);
        QTest::qWait(300);
        toldByTheClick = Told();
    }
    ASSERT_EQ(toldByTheClick.size(), 1) << toldByTheClick.join('|').toStdString();
    EXPECT_TRUE(toldByTheClick[0].contains(QStringLiteral("база данных занята другой программой")))
        << toldByTheClick[0].toStdString();
    EXPECT_NE(Named<TMaterialGroup>("Группа для удаления"), nullptr) << "deleted though refused";
}

// The window of a codifier group's coded materials, and its OK pressed with its operation on a material
// meeting another program's lock (the driver's refusal of a read, as SQLite gives it): the refusal is told
// once in the program's words, never the driver's.
TEST_F(HeldCatalogueTest, AnOperationOnAGroupsMaterialsRefusedByALockIsToldInTheProgramsWords) {
    using C = testsupport::Catalogue;
    osys::ObjectSpace& system = *space->GetSystem();
    auto* group = C::make<TCodificationGroup>(system);
    group->SetName(QStringLiteral("Прокат"));
    group->SetCode(QStringLiteral("01"));
    auto* coded = C::make<TCodificationObject>(system);
    coded->SetNativeObject(Named<TMaterial>("Сталь 20"));
    coded->SetCodificationGroup(group);
    ASSERT_NO_THROW(space->SystemPersistence()->save());
    const auto refused = [](void*, osys::Object*) {
        throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement,
                                      QStringLiteral("database is locked Unable to fetch row"),
                                      QStringLiteral("SELECT BOLD_ID FROM BOLD_OBJECT"), QStringLiteral("5"));
    };
    bool shown = false;
    WhenModalOf<TfrmCodificationDependentObjects>(
        [&](TfrmCodificationDependentObjects* window) {
            shown = true;
            dialogs.Clear();
            QTest::mouseClick(window->btnOK, Qt::LeftButton);
            QTest::qWait(50); // what the press handed on to be told
            ToldOnceThatTheFileIsHeld();
        },
        nullptr);
    EXPECT_FALSE(ShowDependentObjects({group}, QStringLiteral("dependedObjects"), nullptr, refused, nullptr));
    EXPECT_TRUE(shown);
}

// Commands of other windows that read the catalogue before they act, pressed while the other program
// holds the file: each says so once in the program's words and leaves its window as it was; the same
// command works once the file is free.
class HeldCatalogueCommands;
struct TReadingCommand {
    const char* name;
    void (*run)(HeldCatalogueCommands& test);
};

class HeldCatalogueCommands : public HeldCatalogueTest,
                              public ::testing::WithParamInterface<TReadingCommand> {
public:
    using HeldCatalogueTest::dialogs;
    using HeldCatalogueTest::form;
    using HeldCatalogueTest::PressHeldThenFree;
    using HeldCatalogueTest::ShowInTree;
    TObjectSpace* Space() { return space; }
    template <class T> T* NamedObject(const char* name) { return Named<T>(name); }
};

// A command of the composites tool on the object of its tree, pressed held then free; done tells what the
// free press made.
void InTheCompositesTool(HeldCatalogueCommands& test, QAction* TfrmComposites::*command,
                         const std::function<bool(TfrmComposites*, osys::Object*)>& done) {
    bool shown = false;
    WhenModalOf<TfrmComposites>(
        [&](TfrmComposites* tool) {
            tool->Tree->setFocus(Qt::MouseFocusReason);
            tool->Tree->setCurrentIndex(tool->Tree->model()->index(0, 0));
            QCoreApplication::processEvents();
            osys::Object* object = tool->TreeObject();
            ASSERT_NE(object, nullptr);
            tool->UpdateActions();
            QAction* action = tool->*command;
            ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
            test.PressHeldThenFree([&] { action->trigger(); }, [&] { return tool->isVisible(); },
                                   [&] { return done(tool, object); });
            if (tool->isVisible())
                tool->reject();
        },
        &shown);
    test.form->UpdateCommands();
    test.form->Action(QStringLiteral("ActionComposites"))->trigger();
    EXPECT_TRUE(shown);
}

// "Показать в справочнике": the tool stays open, then closes over the catalogue window showing the object.
void ShowInCatalogueFromTheCompositesTool(HeldCatalogueCommands& test) {
    InTheCompositesTool(test, &TfrmComposites::ActionShowInCatalogue,
                        [&](TfrmComposites* tool, osys::Object* object) {
                            return !tool->isVisible() && test.form->CurrentTree() &&
                                   test.form->CurrentTree()->GetCurrentObject() == object;
                        });
}

// "Включить в избранное": then the object is among the favourites.
void AddToFavouritesFromTheCompositesTool(HeldCatalogueCommands& test) {
    InTheCompositesTool(
        test, &TfrmComposites::ActionAddToFavorites, [&](TfrmComposites*, osys::Object* object) {
            for (TSelReference* reference : extentOf<TSelReference>(*test.Space()->GetSystem()))
                if (reference->GetRefObject() == object)
                    return true;
            return false;
        });
}

// A material's wizard opened by "Сведения" on "Сталь 20", the row run in it, then the wizard closed.
void InAMaterialsWizard(HeldCatalogueCommands& test, const std::function<void(TkxWizardForm*)>& row) {
    ASSERT_NO_FATAL_FAILURE(test.ShowInTree(test.NamedObject<TMaterial>("Сталь 20")));
    bool shown = false;
    testsupport::WhenWizardShown(
        [&](TkxWizardForm* wizard) {
            row(wizard);
            wizard->reject();
        },
        &shown);
    test.form->UpdateCommands();
    test.form->Action(QStringLiteral("ActionInform"))->trigger();
    test.dialogs.Clear();
    EXPECT_TRUE(shown);
}

// "Далее" of a material's wizard, which looks for another material of the same name and standard first:
// the wizard stays on its step, then goes on.
void NextInAMaterialsWizard(HeldCatalogueCommands& test) {
    InAMaterialsWizard(test, [&](TkxWizardForm* wizard) {
        const int step = wizard->Wizard()->Steps().CurrentIndex();
        QAction* next = wizard->findChild<QAction*>(QStringLiteral("ActionNext"));
        ASSERT_TRUE(next && next->isEnabled());
        test.PressHeldThenFree(
            [&] { next->trigger(); },
            [&] { return wizard->isVisible() && wizard->Wizard()->Steps().CurrentIndex() == step; },
            [&] { return wizard->Wizard()->Steps().CurrentIndex() != step; });
        test.dialogs.Answer(mrYes); // the step it went on to is given up
    });
}

// "Подробнее" of a material's wizard beside its standard, which opens the standard's own wizard: the
// material's wizard stays as it was, then the standard's shows over it.
void StandardOfAMaterialsWizard(HeldCatalogueCommands& test) {
    InAMaterialsWizard(test, [&](TkxWizardForm* wizard) {
        auto* inform = wizard->findChild<QToolButton*>(QStringLiteral("btnInformDocum"));
        ASSERT_TRUE(inform && inform->isEnabled());
        const int step = wizard->Wizard()->Steps().CurrentIndex();
        bool standardShown = false;
        test.PressHeldThenFree(
            [&] {
                standardShown = testsupport::WhenModalWhile(
                    [wizard](QDialog* d) { return d != wizard && qobject_cast<TkxWizardForm*>(d); },
                    [](QDialog* d) { d->reject(); }, [&] { inform->click(); });
            },
            [&] {
                return !standardShown && wizard->isVisible() &&
                       wizard->Wizard()->Steps().CurrentIndex() == step &&
                       QApplication::activeModalWidget() == wizard;
            },
            [&] { return standardShown && wizard->isVisible(); });
    });
}

// "Настройка" of the catalogue window: while held the settings window does not open and the catalogue
// window stays as it was; then it opens.
void OpenTheSettingsWindow(HeldCatalogueCommands& test) {
    bool opened = false;
    test.PressHeldThenFree(
        [&] {
            opened =
                testsupport::WhenModalWhile([](QDialog* d) { return qobject_cast<TfrmSetup*>(d) != nullptr; },
                                            [](QDialog* d) { d->reject(); },
                                            [&] {
                                                test.form->UpdateCommands();
                                                test.form->Action(QStringLiteral("ActionSetup"))->trigger();
                                            });
        },
        [&] { return !opened && !QApplication::activeModalWidget() && test.form->isVisible(); },
        [&] { return opened; });
}

// "Сброс настроек" of the settings window's units page, after the user changed a font of the trees
// (ticked "Жирный"): while held the window stays open with the tick; then the units are reset, the window
// still open with the tick.
void DefaultUnitsInTheSettingsWindow(HeldCatalogueCommands& test) {
    bool shown = false;
    WhenModalOf<TfrmSetup>(
        [&](TfrmSetup* setup) {
            setup->PageControl->setCurrentWidget(setup->tsFonts);
            setup->lbFontManagedPages->setCurrentRow(0);
            QCoreApplication::processEvents();
            const bool bold = !setup->cbBold->isChecked();
            setup->cbBold->click();
            setup->PageControl->setCurrentWidget(setup->tsMeasurement);
            QCoreApplication::processEvents();
            const auto asLeft = [&] {
                return setup->isVisible() && QApplication::activeModalWidget() == setup &&
                       setup->cbBold->isChecked() == bold;
            };
            test.PressHeldThenFree([&] { setup->btnDefaultSettings->click(); }, asLeft, asLeft);
        },
        &shown);
    test.form->UpdateCommands();
    test.form->Action(QStringLiteral("ActionSetup"))->trigger();
    EXPECT_TRUE(shown);
}

// "Свойства..." of the catalogue window: while held the property manager does not open as one without
// groups; then it opens with the groups of the catalogue.
void OpenThePropertyManager(HeldCatalogueCommands& test) {
    const auto shownWithGroups = [] {
        TfrmPropDefManager* manager = ExistingPropDefManager();
        if (!manager || !manager->isVisible() || !manager->ActiveFrame())
            return false;
        QAbstractItemModel* model = manager->ActiveFrame()->btv->model();
        return model->rowCount() > 0;
    };
    const auto press = [&] {
        if (TfrmPropDefManager* manager = ExistingPropDefManager())
            manager->hide();
        test.form->UpdateSlotCommands();
        test.form->Action(QStringLiteral("ActionPropDefManager"))->trigger();
    };
    test.PressHeldThenFree(
        press,
        [] {
            TfrmPropDefManager* manager = ExistingPropDefManager();
            return !manager || !manager->isVisible();
        },
        shownWithGroups);
    if (TfrmPropDefManager* manager = ExistingPropDefManager())
        manager->hide();
}

// "Фильтр по категориям..." of the catalogue window with the root groups read and their parts not: while
// held the window does not open and nothing of the tree it began is left behind (a root's items built
// before the read of its parts was turned down); then it opens.
void TheCategoryFilterOverGroupsWhosePartsAreUnread(HeldCatalogueCommands& test) {
    osys::ObjectSpace* system = test.Space()->GetSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_FALSE(RootCategoryGroups(*system).empty());
    int shown = 0;
    const auto press = [&] {
        auto done = std::make_shared<bool>(false);
        testsupport::WhenModalWindow(
            [](QDialog* d) { return qobject_cast<TfrmAdminUserRights*>(d) != nullptr; },
            [&](QDialog*) { ++shown; }, nullptr, done);
        test.form->UpdateSlotCommands();
        test.form->Action(QStringLiteral("ActionFilterCategories"))->trigger();
        *done = true;
    };
    test.PressHeldThenFree(
        press, [&] { return shown == 0; }, [&] { return shown == 1; });
}

TEST_P(HeldCatalogueCommands, SaysSoOnceLeavesTheWindowAsItWasAndWorksOnceTheFileIsFree) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HeldCatalogueCommands,
    ::testing::Values(
        TReadingCommand{"ShowInCatalogueFromTheCompositesTool", &ShowInCatalogueFromTheCompositesTool},
        TReadingCommand{"AddToFavouritesFromTheCompositesTool", &AddToFavouritesFromTheCompositesTool},
        TReadingCommand{"NextInAMaterialsWizard", &NextInAMaterialsWizard},
        TReadingCommand{"StandardOfAMaterialsWizard", &StandardOfAMaterialsWizard},
        TReadingCommand{"OpenTheSettingsWindow", &OpenTheSettingsWindow},
        TReadingCommand{"DefaultUnitsInTheSettingsWindow", &DefaultUnitsInTheSettingsWindow},
        TReadingCommand{"OpenThePropertyManager", &OpenThePropertyManager},
        TReadingCommand{"TheCategoryFilterOverGroupsWhosePartsAreUnread",
                        &TheCategoryFilterOverGroupsWhosePartsAreUnread}),
    [](const auto& info) { return std::string(info.param.name); });

// The composites tool's tree walked down with the keys while the other program holds the file, each key
// pressed as the tool has just come up (its activation still on its way, as when the user opens it and
// presses at once): the read of the row's properties waits, and the focus the activation gives meanwhile is
// followed after the wait, not inside it, where the properties pane read the group being read. Nothing is
// told but the program's words; once the file is free the same keys read the rows with nothing told.
TEST_F(HeldCatalogueTest, AFocusGivenWhileAReadWaitsIsFollowedAfterTheWait) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "free");
        dialogs.Clear();
        bool shown = false;
        int rows = 0;
        WhenModalOf<TfrmComposites>(
            [&](TfrmComposites* tool) {
                std::optional<OtherProgramHolding> other;
                if (held) {
                    other.emplace(file_);
                    ASSERT_TRUE(other->Holds());
                }
                tool->Tree->setFocus(Qt::OtherFocusReason);
                rows = tool->Tree->model()->rowCount();
                for (int row = 0; row + 1 < rows; ++row) {
                    try {
                        QTest::keyClick(tool->Tree, Qt::Key_Down);
                    } catch (const std::exception& e) {
                        HandleApplicationException(tool->Tree, e);
                    }
                    // What the activation and the guard left queued runs.
                    QCoreApplication::processEvents();
                }
                other.reset();
                tool->reject();
            },
            &shown);
        form->UpdateCommands();
        form->Action(QStringLiteral("ActionComposites"))->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown);
        ASSERT_GT(rows, 1);
        for (const QString& told : Told()) {
            EXPECT_TRUE(held && told.contains(QStringLiteral("база данных занята другой программой")))
                << told.toStdString();
            EXPECT_FALSE(told.contains(
                QRegularExpression(QStringLiteral("[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}[ ,:]+[A-Za-z]{2,}"))))
                << told.toStdString();
        }
    }
}

// The composites tool opened from the catalogue's command while the other program holds the file, and
// ended while its opening still waits for the file (the first read of its tree, as the window comes up):
// the command returns, with no modal run left turning behind a window nobody sees, the refusal is told in
// the program's words, and the program answers the user's next command: the tool opens again, nothing told.
// Before, the run began after the window had gone and nothing could end it.
TEST_F(HeldCatalogueTest, AToolEndedWhileItsOpeningWaitsLeavesNoModalRunBehind) {
    // Nothing of the catalogue in memory: the opening reads.
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    dialogs.Clear();
    // The tool ended once the wait of its opening shows: from the wait's own turns of the loop.
    struct EndAtTheWait : QObject {
        bool ended = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* tool = qobject_cast<TfrmComposites*>(QApplication::activeModalWidget());
            if (!ended && e->type() == QEvent::Show && o->objectName() == QLatin1String("frmWait") && tool &&
                tool->isVisible()) {
                ended = true;
                QMetaObject::invokeMethod(
                    tool, [tool] { tool->reject(); }, Qt::QueuedConnection);
            }
            return false;
        }
    } end;
    bool returned = false;
    bool stuck = false;
    // A watchdog, not a timing: a run left turning is ended here, so that the test fails, not hangs.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        TfrmComposites* tool = ExistingComposites();
        if (returned || !tool || tool->isVisible())
            return;
        stuck = true;
        tool->show();
        tool->hide();
    });
    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        qApp->installEventFilter(&end);
        watchdog.start(8 * TUndoManager::OtherWriterWaitMs() + 5000);
        form->UpdateCommands();
        try {
            form->Action(QStringLiteral("ActionComposites"))->trigger();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the opening: " << e.what();
        }
        returned = true;
        qApp->removeEventFilter(&end);
    }
    ASSERT_TRUE(end.ended) << "the opening did not wait for the file";
    EXPECT_FALSE(stuck) << "the tool's modal run went on with the window gone";
    // The refusal is told once the command is done, from the loop.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ToldOnceThatTheFileIsHeld();
    // The file free: the same command opens the tool, nothing told.
    dialogs.Clear();
    bool opened = false;
    WhenModalOf<TfrmComposites>([](TfrmComposites* tool) { tool->reject(); }, &opened);
    form->UpdateCommands();
    form->Action(QStringLiteral("ActionComposites"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(Told(), QStringList());
}

// The codifier's setup ("Кодификатор" › "Настройка кодификатора..."), its lists bound to the catalogue:
// a template (an attribute) chosen while the other program holds the file, whose items (values) nothing
// has read yet, is told once in the program's words and its list is not taken for an empty one: once the
// other program is done, the user's next step in the window (a click on the list) shows them, nothing
// told.
TEST_F(HeldCatalogueTest, TheCodifierSetupsListsReadWhileHeldShowTheCatalogueOnceFree) {
    // Two attributes with a value each and two templates with an item each, written, then the catalogue
    // read anew ("Обновить"), so that nothing of them is in memory.
    {
        osys::ObjectSpace& system = *space->GetSystem();
        InitCodificationTopics(system);
        TCodificationTopic* topic = nullptr;
        for (TCodificationTopic* t : extentOf<TCodificationTopic>(system))
            if (t->GetTopic() == 0)
                topic = t;
        ASSERT_NE(topic, nullptr);
        const auto make = [&](const char* className) { return system.create(QString::fromUtf8(className)); };
        for (const auto& [name, value] : {std::pair{"Марка", "Ст3"}, std::pair{"Форма", "Уголок"}}) {
            auto* attribute = osys::codeCast<TCodificationAttribute>(make(TCodificationAttribute::ClassName));
            attribute->SetName(QString::fromUtf8(name));
            attribute->SetCodificationTopic(topic);
            auto* item =
                osys::codeCast<TCodificationAttributeItem>(make(TCodificationAttributeItem::ClassName));
            item->SetAttribute(attribute);
            item->SetItemValue(QString::fromUtf8(value));
        }
        for (const char* name : {"Марочный", "Прокат"}) {
            auto* pattern = osys::codeCast<TCodificationTemplate>(make(TCodificationTemplate::ClassName));
            pattern->SetName(QString::fromUtf8(name));
            auto* item =
                osys::codeCast<TCodificationTemplateItem>(make(TCodificationTemplateItem::ClassName));
            item->SetTemplate(pattern);
            item->SetNum(0);
        }
        space->SystemPersistence()->save();
    }
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();

    using Grid = TfrmCodificationSetup::TGrid;
    struct Case {
        const char* what;
        Grid master; // the list whose second row is chosen while held
        Grid detail; // the list of that row's elements
    };
    const auto rows = [](TfrmCodificationSetup* s, Grid grid) {
        osys::displayAll();
        return s->Grid(grid)->model()->rowCount();
    };
    bool shown = false, setupShown = false;
    WhenModalOf<TfrmCodification>(
        [&](TfrmCodification* codifier) {
            WhenModalOf<TfrmCodificationSetup>(
                [&](TfrmCodificationSetup* s) {
                    for (const Case& c : {Case{"the templates' items", Grid::gTemplates, Grid::gItems},
                                          Case{"the attributes' values", Grid::gAttributes, Grid::gValues}}) {
                        SCOPED_TRACE(c.what);
                        QTreeView* master = s->Grid(c.master);
                        for (int i = 0; i < s->pcPages->count(); ++i)
                            if (s->pcPages->widget(i)->isAncestorOf(master))
                                s->pcPages->setCurrentIndex(i);
                        QCoreApplication::processEvents();
                        ASSERT_EQ(rows(s, c.master), 2);
                        ASSERT_EQ(master->currentIndex().row(), 0);
                        ASSERT_EQ(rows(s, c.detail), 1);
                        const QModelIndex second = master->model()->index(1, 0);
                        dialogs.Clear();
                        {
                            OtherProgramHolding other(file_);
                            ASSERT_TRUE(other.Holds());
                            try {
                                QTest::mouseClick(master->viewport(), Qt::LeftButton, {},
                                                  master->visualRect(second).center());
                            } catch (const std::exception& e) {
                                ADD_FAILURE() << "escaped the click: " << e.what();
                            }
                            QTest::qWait(50); // what the click handed on to be told
                            const QStringList told = Told();
                            EXPECT_EQ(told.size(), 1) << told.join('|').toStdString();
                            const QString first = told.value(0);
                            EXPECT_TRUE(
                                first.contains(QStringLiteral("база данных занята другой программой")))
                                << first.toStdString();
                            for (const char* wrong : {"locked", "Unable", "busy"})
                                EXPECT_FALSE(first.contains(QString::fromUtf8(wrong))) << first.toStdString();
                            EXPECT_EQ(master->currentIndex().row(), 1);
                        }
                        // Free: the user's next step in the window, a click on the list of the elements.
                        dialogs.Clear();
                        QWidget* area = s->Grid(c.detail)->viewport();
                        QTest::mouseClick(area, Qt::LeftButton, {},
                                          QPoint(area->width() / 2, area->height() - 3));
                        QTest::qWait(50);
                        EXPECT_EQ(rows(s, c.detail), 1) << "the list stayed empty once the file was free";
                        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
                        EXPECT_EQ(master->currentIndex().row(), 1);
                    }
                    s->reject();
                },
                &setupShown);
            codifier->ActionSetup->trigger();
            codifier->ActionExit->trigger();
        },
        &shown);
    RunEnabled("ActionCodificator");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(setupShown);
}

// A value saved through the properties pane's value dialog (F4, a number typed, OK) while the other
// program holds the file past the save's wait: told once that it will be saved by itself.

TKeptValue HeldCatalogueTest::KeepAValueForTheAutomaticSave() {
    TKeptValue kept;
    auto* steel = Named<TMaterial>("Сталь 20");
    EXPECT_NE(steel, nullptr);
    if (!steel)
        return kept;
    TPropValue* density = nullptr;
    for (TPropValue* v : steel->GetPropValue())
        if (v->GetPropDef() && v->GetPropDef()->GetName() == QStringLiteral("Плотность"))
            density = v;
    EXPECT_NE(density, nullptr);
    if (!density)
        return kept;
    const qint64 id = density->id();
    kept.stored = [file = file_, id] {
        return PeekFile(file, QStringLiteral("SELECT BU_ORIGIN FROM PROPVALUE WHERE BOLD_ID = %1").arg(id))
            .toString();
    };
    kept.before = kept.stored();
    EXPECT_FALSE(kept.before.isEmpty());

    ShowInTree(steel);
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    EXPECT_NE(pane, nullptr);
    if (!pane)
        return kept;
    form->ZonesManager()->SetActiveZone(form->ZonesManager()->PropertiesZone);
    pane->tv->LocateObject(density);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->GetFocusedPropValue(), density);
    pane->UpdateActions();
    EXPECT_TRUE(pane->ActionUpdate->isEnabled());

    bool shown = false;
    WhenModalOf<TfrmPropValueEditor>(
        [&](TfrmPropValueEditor* d) {
            kept.other = std::make_unique<OtherProgramHolding>(file_);
            EXPECT_TRUE(kept.other->Holds());
            testsupport::TypeNumberAndOK(d, QStringLiteral("7,4"));
        },
        &shown);
    dialogs.Clear();
    pane->ActionUpdate->trigger();
    osys::displayAll();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Told().size(), 1) << Told().join('|').toStdString();
    if (!Told().isEmpty())
        EXPECT_TRUE(Told()[0].contains(QStringLiteral("сохранятся сами"))) << Told()[0].toStdString();
    EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "the value was not kept";
    return kept;
}

// The value kept for the automatic save is written once the file is free, within a few seconds of the other
// program letting go, with nothing more from the user.
TEST_F(HeldCatalogueTest, AChangeKeptForTheAutomaticSaveIsWrittenOnceTheFileIsFree) {
    TKeptValue kept = KeepAValueForTheAutomaticSave();
    ASSERT_FALSE(HasFailure());
    // The automatic save meets the lock too, as long as it is held.
    QTest::qWait(1500);
    ASSERT_FALSE(space->GetSystem()->dirtyObjects().empty());

    // Let go; from here on nothing comes from the user: the loop alone runs.
    dialogs.Clear();
    kept.other->LetGo();
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 3000 && kept.stored() == kept.before)
        QTest::qWait(100);
    EXPECT_NE(kept.stored(), kept.before)
        << "not in the file " << since.elapsed() << " ms after the lock ended";
    EXPECT_TRUE(space->GetSystem()->dirtyObjects().empty());
    EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
}

// The value kept for the automatic save, and the database refusing the write once the other program let
// go (a full disk): the user, told the value would save by itself, hears once, in the program's words, that
// it is not written yet and still kept; nothing is lost: the window keeps the value and the same automatic
// save writes it once the database takes writes again.
TEST_F(HeldCatalogueTest, AKeptChangeTheDatabaseRefusesOnceFreeIsToldOnceAndStaysKept) {
    TKeptValue kept = KeepAValueForTheAutomaticSave();
    ASSERT_FALSE(HasFailure());
    dialogs.Clear();
    osys::persist::faults::refuseTables({QStringLiteral("PROPVALUE")});
    kept.other->LetGo();
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 2500)
        QTest::qWait(100);
    EXPECT_GT(osys::persist::faults::refused(), 0) << "the automatic save never tried";
    const QStringList told = Told();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("еще не записаны"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("отменены"))) << told[0].toStdString();
    EXPECT_FALSE(
        told[0].contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,} [A-Za-z]{2,} [A-Za-z]{2,}"))))
        << told[0].toStdString();
    EXPECT_EQ(kept.stored(), kept.before);
    EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "the kept value was lost";

    osys::persist::faults::clear();
    dialogs.Clear();
    since.restart();
    while (since.elapsed() < 3000 && kept.stored() == kept.before)
        QTest::qWait(100);
    EXPECT_NE(kept.stored(), kept.before) << "the kept value was never written";
    EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
}

// The system asks the program to end (what its SIGTERM handler runs) while the codifier is open and a value
// waits for its automatic save, the other program holding the file: the user is asked "Закрыть программу?"
// before anything closes, and "Нет" leaves the codifier open over the window. The value is written once the
// file is free.
TEST_F(HeldCatalogueTest, AnEndingSignalAsksAboutKeptWorkBeforeItClosesATool) {
    TKeptValue kept = KeepAValueForTheAutomaticSave();
    ASSERT_FALSE(HasFailure());
    bool ran = false, asked = false, toolStayed = false;
    WhenModalOf<TfrmCodification>(
        [&](TfrmCodification* tool) {
            dialogs.Clear();
            dialogs.Answer(mrNo);
            app->CloseOnTermination();
            // What the handler handed on runs, as the loop turns after it.
            QTest::qWait(100);
            const QStringList told = dialogs.MessageTexts();
            asked = told.size() == 1 && told[0].contains(QStringLiteral("Закрыть программу?"));
            EXPECT_TRUE(asked) << told.join('|').toStdString();
            toolStayed = tool->isVisible();
            tool->reject();
        },
        &ran);
    RunEnabled("ActionCodificator");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(toolStayed) << "the codifier was closed before the question";
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(space->GetSystem()->dirtyObjects().empty()) << "the kept value was lost";
    kept.other->LetGo();
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 5000 && kept.stored() == kept.before)
        QTest::qWait(100);
    EXPECT_NE(kept.stored(), kept.before) << "the kept value was never written";
}

// The same with "Да": the question is asked once on the way to the end, the codifier and the window close,
// and the value the user let go is not written.
TEST_F(HeldCatalogueTest, AnEndingSignalAnsweredYesAsksOnceAndEnds) {
    TKeptValue kept = KeepAValueForTheAutomaticSave();
    ASSERT_FALSE(HasFailure());
    bool ran = false;
    WhenModalOf<TfrmCodification>(
        [&](TfrmCodification*) {
            dialogs.Clear();
            dialogs.Answer(mrYes);
            app->CloseOnTermination();
        },
        &ran);
    RunEnabled("ActionCodificator");
    ASSERT_TRUE(ran);
    // The rest of the end runs as the loop turns.
    QElapsedTimer since;
    since.start();
    while (form->isVisible() && since.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_FALSE(form->isVisible()) << "the program did not end";
    const QStringList told = dialogs.MessageTexts();
    EXPECT_EQ(told.filter(QStringLiteral("Закрыть программу?")).size(), 1) << told.join('|').toStdString();
    kept.other->LetGo();
    EXPECT_EQ(kept.stored(), kept.before) << "the value the user let go was written";
}

// "Объекты с указанным контекстом" of the contexts window ("Контексты..."), on a context whose values
// nothing has read, pressed while the other program holds the file: one wait, within the machine's wait
// for other writers, then the user is told once in the program's words and no values' window opens. Once
// the file is free the same press opens it with nothing told. Before, the press waited twice over.
TEST_F(HeldCatalogueTest, TheObjectsOfAContextWaitOnceWhileHeldAndShowOnceFree) {
    constexpr int kWaitMs = 1500;
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), kWaitMs));
    // A context in a group of contexts, then nothing of the catalogue in memory.
    auto* conditions =
        static_cast<TContextGroup*>(space->GetSystem()->create(QString::fromUtf8(TContextGroup::ClassName)));
    conditions->SetName(QStringLiteral("Условия"));
    auto* water = static_cast<TContext*>(space->GetSystem()->create(QString::fromUtf8(TContext::ClassName)));
    water->SetName(QStringLiteral("Вода"));
    water->SetPartOf(conditions);
    // A value of a material in the context.
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    ASSERT_FALSE(steel->GetPropValue().IsEmpty());
    steel->GetPropValue()[0]->SetContext(water);
    space->UndoManager()->SaveChanges(usNoWaitForm);
    const qint32 id = water->id();
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    TContext* context = nullptr;
    for (osys::Object* o :
         space->Evaluator()->evaluate(QStringLiteral("Context.allInstances"), nullptr).objects())
        if (o->id() == id)
            context = static_cast<TContext*>(o);
    ASSERT_NE(context, nullptr);
    bool ran = false;
    WhenModalOf<TfrmContextManager>(
        [&](TfrmContextManager* w) {
            const TBoldTreeNode node =
                TAbsTreeElementTreeViewManager::LocateNode(w->tvContexts, context, true);
            ASSERT_TRUE(node);
            w->tvContexts->SetSelected(node);
            QCoreApplication::processEvents();
            ASSERT_EQ(w->FocusedContext(), context);
            w->UpdateActions();
            ASSERT_TRUE(w->ActionObjects->isEnabled());
            int opened = 0;
            const auto press = [&] {
                auto done = std::make_shared<bool>(false);
                testsupport::WhenModalWindow(
                    [](QDialog* d) { return qobject_cast<TfrmContextProperties*>(d) != nullptr; },
                    [&](QDialog* d) {
                        ++opened;
                        d->reject();
                    },
                    nullptr, done);
                w->ActionObjects->trigger();
                *done = true;
                // What the press handed on runs, as the loop turns after it.
                QTest::qWait(100);
            };
            dialogs.Clear();
            qint64 took = -1;
            {
                OtherProgramHolding other(file_);
                ASSERT_TRUE(other.Holds());
                QElapsedTimer clock;
                clock.start();
                press();
                took = clock.elapsed();
            }
            // A watchdog on the wait under test: one wait with room for a loaded machine, not two.
            EXPECT_LT(took, kWaitMs + 1200) << "the press waited " << took << " ms";
            ToldOnceThatTheFileIsHeld();
            EXPECT_EQ(opened, 0);
            dialogs.Clear();
            press();
            EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
            EXPECT_EQ(opened, 1);
            w->reject();
        },
        &ran);
    RunEnabled("ActionContextManager");
    EXPECT_TRUE(ran);
}

// "Виды покрытий" opened while the other program holds the file: its tree could not be read, and the user
// is told once. Once the file is free the user's next click in the tree reads it: the groups the file
// holds are drawn (before, the tree stayed empty for the rest of the session, reopened or not, and a user
// made the group he did not see once more).
TEST_F(HeldCatalogueTest, AReferenceTreeNotReadWhileHeldIsReadAtTheNextClickOnceFree) {
    {
        auto* group = static_cast<TCoatingGroup*>(
            space->GetSystem()->create(QString::fromUtf8(TCoatingGroup::ClassName)));
        group->SetName(QStringLiteral("Гальванические"));
        space->SystemPersistence()->save();
    }
    // Nothing of the coatings in memory.
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    dialogs.Clear();

    auto other = std::make_unique<OtherProgramHolding>(file_);
    ASSERT_TRUE(other->Holds());
    int heldRows = -1, freeRows = -1;
    QStringList toldHeld;
    bool shown = false;
    testsupport::WhenModalWindow([](QDialog* d) { return qobject_cast<TfrmCoatingManager*>(d) != nullptr; },
                                 [&](QDialog* d) {
                                     auto* manager = static_cast<TfrmCoatingManager*>(d);
                                     QTest::qWait(50); // what the showing handed on to be told after it
                                     heldRows = manager->tvCoatings->model()->rowCount();
                                     toldHeld = Told();
                                     other.reset();
                                     QTest::mouseClick(manager->tvCoatings->viewport(), Qt::LeftButton, {},
                                                       QPoint(20, 20));
                                     QTest::qWait(50);
                                     freeRows = manager->tvCoatings->model()->rowCount();
                                     manager->reject();
                                 },
                                 &shown);
    try {
        ShowCoatingManager(space, false);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "escaped the opening: " << e.what();
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(heldRows, 0);
    ASSERT_EQ(toldHeld.size(), 1) << toldHeld.join('|').toStdString();
    EXPECT_TRUE(toldHeld[0].contains(QStringLiteral("база данных занята другой программой")))
        << toldHeld[0].toStdString();
    EXPECT_EQ(freeRows, 1) << "the tree stayed unread once the file was free";
    EXPECT_EQ(Told().size(), 1) << Told().join('|').toStdString();
}

} // namespace held_catalogue

namespace held_catalogue {

// A new group, a supplier and a coating kind given the name of one the file holds, the wizard's OK
// pressed while the other program holds the file (taken once the wizard is open), then again once it let
// go: the check of the name
// could not read, so the first OK is refused and the user told so; the second finds the one of that
// name and asks; the file never gets a second object of the name.
TEST_F(HeldCatalogueTest, ANameCheckTheHeldFileKeptFromReadingNeverLetsATwinIn) {
    {
        osys::ObjectSpace* system = space->GetSystem();
        auto* galvanic =
            static_cast<TCoatingGroup*>(system->create(QString::fromUtf8(TCoatingGroup::ClassName)));
        galvanic->SetName(QStringLiteral("Гальванические"));
        auto* zinc = static_cast<TCoating*>(system->create(QString::fromUtf8(TCoating::ClassName)));
        zinc->SetName(QStringLiteral("Цинковое"));
        zinc->SetPartOf(galvanic);
        auto* suppliers =
            static_cast<TSupplierGroup*>(system->create(QString::fromUtf8(TSupplierGroup::ClassName)));
        suppliers->SetName(QStringLiteral("Поставщики крепежа"));
        auto* acme = static_cast<TSupplier*>(system->create(QString::fromUtf8(TSupplier::ClassName)));
        acme->SetName(QStringLiteral("Acme"));
        acme->SetPartOf(suppliers);
        space->SystemPersistence()->save();
    }
    const auto params = [](osys::Object* parent, const osys::ClassInfo* cls) {
        TNewObjectParams p;
        InitNewObjectParams(p);
        p.Settings.Mode = dmAdd;
        p.Parent = parent;
        p.ObjectClass = cls;
        return p;
    };
    const auto classOf = [&](const char* name) {
        return space->GetSystem()->model().findClass(QString::fromUtf8(name));
    };
    const struct Case {
        const char* name;
        const char* className;
        const char* typed;
        const char* parentClass; // none: a root group
        const char* parentName;
        std::function<void(osys::Object* parent, const TNewObjectParams&)> open;
    } cases[] = {
        {"a root coating group", TCoatingGroup::ClassName, "Гальванические", nullptr, nullptr,
         [&](osys::Object*, const TNewObjectParams& p) { ExecuteGroupWizard(space, nullptr, p); }},
        {"a coating kind", TCoating::ClassName, "Цинковое", TCoatingGroup::ClassName, "Гальванические",
         [&](osys::Object* parent, const TNewObjectParams& p) { NewCoatingKind(space, parent, p); }},
        {"a supplier", TSupplier::ClassName, "Acme", TSupplierGroup::ClassName, "Поставщики крепежа",
         [&](osys::Object*, const TNewObjectParams& p) { ShowSupplierWizard(space, nullptr, p); }},
    };
    const auto countNamed = [&](const char* className, const QString& name) {
        int n = 0;
        for (osys::Object* o : space->GetSystem()->extent(classOf(className)).items())
            if (auto* named = dynamic_cast<TNameAbleObject*>(o); named && named->GetName() == name)
                ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf8(c.typed);
        // Nothing of the catalogue in memory but the parents, read while the file is free.
        RunEnabled("ActionRefreshSystem");
        QCoreApplication::processEvents();
        osys::Object* parent = nullptr;
        if (c.parentClass) {
            ASSERT_EQ(countNamed(c.parentClass, QString::fromUtf8(c.parentName)), 1);
            for (osys::Object* o : space->GetSystem()->extent(classOf(c.parentClass)).items())
                if (auto* named = dynamic_cast<TNameAbleObject*>(o);
                    named && named->GetName() == QString::fromUtf8(c.parentName))
                    parent = o;
        }
        dialogs.Clear();
        std::unique_ptr<OtherProgramHolding> other;
        QStringList toldHeld, toldFree;
        bool stayedHeld = false, stayedFree = false, shown = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* w) {
                // The wizard opened with the file free; the other program takes it now.
                other = std::make_unique<OtherProgramHolding>(file_);
                ASSERT_TRUE(other->Holds());
                auto* name = w->findChild<QWidget*>(QStringLiteral("edName"));
                ASSERT_NE(name, nullptr);
                if (auto* combo = qobject_cast<QComboBox*>(name))
                    combo->setEditText(typed);
                else
                    static_cast<QLineEdit*>(name)->setText(typed);
                const auto ok = [w] {
                    // The last step's OK, or the first step's "Далее" where the check is made on leaving it.
                    (w->ActionOK->isEnabled() ? w->ActionOK : w->ActionNext)->trigger();
                    QTest::qWait(50); // what the press handed on to be told after it
                };
                const int step = w->Wizard()->Steps().CurrentIndex();
                ok();
                toldHeld = Told();
                stayedHeld = w->isVisible() && w->Wizard()->Steps().CurrentIndex() == step;
                other.reset();
                dialogs.Clear();
                dialogs.Answer(mrNo); // the question of the one of that name: do not show it
                ok();
                toldFree = Told();
                stayedFree = w->isVisible() && w->Wizard()->Steps().CurrentIndex() == step;
                w->reject();
            },
            &shown);
        try {
            c.open(parent, params(parent, classOf(c.className)));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the wizard: " << e.what();
        }
        ASSERT_TRUE(shown);
        ASSERT_EQ(toldHeld.size(), 1) << toldHeld.join('|').toStdString();
        EXPECT_TRUE(toldHeld[0].contains(QStringLiteral("база данных занята другой программой")))
            << toldHeld[0].toStdString();
        EXPECT_TRUE(stayedHeld);
        ASSERT_EQ(toldFree.size(), 1) << toldFree.join('|').toStdString();
        EXPECT_TRUE(toldFree[0].contains(QStringLiteral("уже присутствует"))) << toldFree[0].toStdString();
        EXPECT_TRUE(stayedFree);
        // What the file holds, read again.
        QTest::qWait(100);
        RunEnabled("ActionRefreshSystem");
        EXPECT_EQ(countNamed(c.className, typed), 1);
    }
}

} // namespace held_catalogue

namespace held_catalogue {

// A click on a material the held file kept unread, after one read while it was free: the refused click
// leaves the tree on the object the panes show, so that what the window shows and what its commands act on
// are one object; once the file is free, a click on the same row reads it and the panes follow.
TEST_F(HeldCatalogueTest, ARefusedClickLeavesTheTreeOnTheObjectThePanesShow) {
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    ASSERT_NE(tree, nullptr);
    form->ShowSheet(tree->parentWidget());
    tree->setFocus();
    QCoreApplication::processEvents();
    const QModelIndex row = UnreadRow(tree);
    ASSERT_TRUE(row.isValid());
    ASSERT_GT(row.row(), 0) << "no sibling to start from";
    const QModelIndex first = row.sibling(0, 0);
    osys::Object* unread = tree->NodeOf(row).Object();
    ASSERT_NO_FATAL_FAILURE(Click(tree, first));
    osys::Object* shown = tree->GetCurrentObject();
    ASSERT_NE(shown, nullptr);
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(pane, nullptr);
    osys::displayAll();
    ASSERT_EQ(pane->PropHavingObject(), shown);

    dialogs.Clear();
    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        ASSERT_NO_FATAL_FAILURE(ClickNothingEscapes(tree, row));
        QTest::qWait(50); // what the click handed on to be told after it
        osys::displayAll();
        ToldAtMostOnce();
        // The tree and the panes on one object: the one read before.
        EXPECT_EQ(tree->GetCurrentObject(), shown);
        EXPECT_EQ(tree->currentIndex(), first);
        EXPECT_EQ(pane->PropHavingObject(), shown);
    }
    dialogs.Clear();
    ASSERT_NO_FATAL_FAILURE(Click(tree, row));
    osys::displayAll();
    EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
    EXPECT_EQ(tree->currentIndex(), row) << "the click on the same row read nothing once the file was free";
    if (unread)
        EXPECT_EQ(tree->GetCurrentObject(), unread);
    EXPECT_EQ(pane->PropHavingObject(), tree->GetCurrentObject());
}

// The catalogue read anew while the file is free, then the other program taking the file, and the user
// scrolling a pane down to rows it has not drawn yet: their cells meet the lock as they are drawn, again
// at each repaint. The user is told once, in the program's words, however many cells met it; the cells
// show nothing rather than a wrong text; and the user's next act once the file is free draws them.
TEST_F(HeldCatalogueTest, RowsDrawnWhileHeldAreToldOnceAndDrawnAtTheNextActOnceFree) {
    // A smaller window, as the user may keep it: the pane holds fewer rows than the material has values.
    form->resize(900, 420);
    ShowInTree(Named<TMaterial>("Сталь 20"));
    osys::displayAll();
    auto* properties = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(properties, nullptr);
    QAbstractItemView* grid = properties->tv;
    QAbstractItemModel* model = grid->model();
    const int rows = model->rowCount();
    ASSERT_GT(rows, 0);
    // Everything the window shows, drawn as the window system asks for it.
    const auto drawn = [&] {
        form->grab();
        osys::displayAll();
        QTest::qWait(50); // what the drawing handed on to be told after it
    };
    drawn();
    const QModelIndex last = model->index(rows - 1, TfrmProperties::colPropDef);
    ASSERT_FALSE(grid->viewport()->rect().contains(grid->visualRect(last)))
        << "every row drawn at once: " << rows << " rows, " << grid->viewport()->height() << " pixels";
    // The names the pane draws in its rows now on the screen.
    const auto shownNames = [&] {
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, TfrmProperties::colPropDef);
            if (grid->viewport()->rect().intersects(grid->visualRect(cell)))
                names << cell.data().toString();
        }
        return names;
    };

    dialogs.Clear();
    {
        RunEnabled("ActionRefreshSystem");
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        try {
            grid->scrollToBottom();
            drawn();
            drawn();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the drawing: " << e.what();
        }
        const QStringList told = Told();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("база данных занята другой программой")))
            << told[0].toStdString();
    }
    dialogs.Clear();
    // The user's next act: a click on the last row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(last).center());
    drawn();
    EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
    const QStringList names = shownNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_FALSE(names.contains(QString())) << names.join('|').toStdString();
}

// After a click on a material and a refused click on another (the held file kept it unread), the other
// program lets go and the user deletes a value in the properties pane: the question names the value's
// property and the object highlighted in the tree, and "Да" deletes that object's value from the file.
TEST_F(HeldCatalogueTest, ADeleteAfterARefusedClickNamesAndDeletesTheHighlightedObjectsValue) {
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    ASSERT_NE(tree, nullptr);
    form->ShowSheet(tree->parentWidget());
    tree->setFocus();
    QCoreApplication::processEvents();
    const QModelIndex row = UnreadRow(tree);
    ASSERT_TRUE(row.isValid());
    // Whether the object holds a value of its own.
    const auto ownValue = [](osys::Object* object) -> TPropValue* {
        auto* holder = dynamic_cast<TPropHavingObject*>(object);
        if (!holder)
            return nullptr;
        for (TPropValue* v : holder->GetPropValue())
            if (v->GetPropDef() && v->GetPropHavingObject() == holder)
                return v;
        return nullptr;
    };
    // A material with a value of its own elsewhere in the tree, down from the top (read while the file is
    // free; the unread row stays unread).
    QModelIndex first;
    std::function<void(const QModelIndex&, int)> look = [&](const QModelIndex& at, int depth) {
        QAbstractItemModel* model = tree->model();
        if (model->canFetchMore(at))
            model->fetchMore(at);
        for (int r = 0; r < model->rowCount(at) && !first.isValid(); ++r) {
            const QModelIndex child = model->index(r, 0, at);
            if (child == row || child == row.parent())
                continue;
            if (ownValue(tree->NodeOf(child).Object())) {
                if (at.isValid())
                    tree->expand(at);
                first = child;
            } else if (depth < 3) {
                look(child, depth + 1);
                if (first.isValid() && at.isValid())
                    tree->expand(at);
            }
        }
    };
    look({}, 1);
    ASSERT_TRUE(first.isValid()) << "no material has a value of its own";
    ASSERT_NO_FATAL_FAILURE(Click(tree, first));
    auto* shown = dynamic_cast<TPropHavingObject*>(tree->GetCurrentObject());
    ASSERT_NE(shown, nullptr);
    TPropValue* own = ownValue(shown);
    ASSERT_NE(own, nullptr);
    const qint64 id = own->id();
    const QString property = own->GetPropDef()->GetName();
    ASSERT_EQ(
        PeekFile(file_, QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE BOLD_ID = %1").arg(id)).toInt(),
        1);

    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        ASSERT_NO_FATAL_FAILURE(ClickNothingEscapes(tree, row));
        QTest::qWait(50);
    }
    osys::displayAll();
    ASSERT_EQ(tree->GetCurrentObject(), shown);

    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(pane, nullptr);
    form->ZonesManager()->SetActiveZone(form->ZonesManager()->PropertiesZone);
    pane->tv->LocateObject(own);
    QCoreApplication::processEvents();
    ASSERT_EQ(pane->GetFocusedPropValue(), own);
    EXPECT_EQ(DeleteFocusedValue(pane), QStringLiteral("Удалить значение свойства \"%1\" объекта \"%2\"?")
                                            .arg(property, shown->GetDisplayValue()));
    EXPECT_TRUE(own->isDeleted());
    EXPECT_EQ(ValueRowsOnceSaved(id), 0) << "the value is still in the file";
}

} // namespace held_catalogue

namespace held_catalogue {

// Message boxes as the user meets them: each runs its own event loop while the user reads it (what the
// program handed on to run meanwhile runs inside it), then is answered with Enter.
class ReadBoxes : public TTestDialogService {
public:
    int ExecuteDialog(const TDialogRec& rec) override {
        const int answer = TTestDialogService::ExecuteDialog(rec);
        QEventLoop reading;
        QTimer::singleShot(150, &reading, &QEventLoop::quit);
        reading.exec();
        return answer;
    }
};

// The program's own message boxes while it lives, each read a moment and closed with Enter as the user does
// (the box's own loop turning meanwhile); what they said is kept.
class RealBoxes : public QObject {
public:
    RealBoxes() : previous_(SetDialogService(&real_)) { qApp->installEventFilter(this); }
    ~RealBoxes() override {
        qApp->removeEventFilter(this);
        SetDialogService(previous_);
    }
    QStringList told;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<TfrmCustomDialog*>(o)) {
                told << box->TextLabel()->text();
                QTimer::singleShot(150, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
            }
        return false;
    }

private:
    TDialogService real_;
    IDialogService* previous_;
};

// The wait windows shown while it lives.
struct WaitsShown : QObject {
    int shown = 0;
    WaitsShown() { qApp->installEventFilter(this); }
    ~WaitsShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("frmWait"))
            ++shown;
        return false;
    }
};

// What the user met while acting under another program's hold of the file, each of the program's own message
// boxes closed with Enter: the messages and the wait windows.
struct TMetWhileHeld {
    QStringList told;
    int waited = 0;
};
TMetWhileHeld ActWhileHeld(const QString& file, const std::function<void()>& act) {
    RealBoxes boxes;
    WaitsShown waits;
    OtherProgramHolding other(file);
    EXPECT_TRUE(other.Holds());
    act();
    return {boxes.told, waits.shown};
}

// A tool opened while the other program holds the file, each message answered as the user does (the box's
// own loop turning while it is read): the user is told once, not by a chain of boxes each started by the
// Enter that closed the last, and the same tool opened once the file is free reads with nothing told.
TEST_F(HeldCatalogueTest, AToolOpenedWhileHeldTellsOnceAndReadsOnceFree) {
    for (const char* command : {"ActionCoating", "ActionCodificator"}) {
        SCOPED_TRACE(command);
        // Nothing of the catalogue in memory.
        RunEnabled("ActionRefreshSystem");
        QCoreApplication::processEvents();
        ReadBoxes boxes;
        QStringList toldHeld;
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            // The user stays with the tool as long as several of the machine's waits would take.
            const auto stay = [&](QDialog* tool) {
                QTest::qWait(4 * TUndoManager::OtherWriterWaitMs() + 1500);
                toldHeld = boxes.MessageTexts();
                tool->reject();
            };
            bool ran = false;
            WhenModal(stay, &ran);
            // The user's click that opens it.
            QTest::mouseClick(form, Qt::LeftButton);
            try {
                RunEnabled(command);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the opening: " << e.what();
            }
            // A tool that could not open: the user waits as long where it would have been.
            if (!ran) {
                QTest::qWait(4 * TUndoManager::OtherWriterWaitMs() + 1500);
                toldHeld = boxes.MessageTexts();
            }
            QTest::qWait(50);
        }
        ASSERT_EQ(toldHeld.size(), 1) << toldHeld.join('|').toStdString();
        EXPECT_TRUE(toldHeld[0].contains(QStringLiteral("база данных занята другой программой")))
            << toldHeld[0].toStdString();
        boxes.Clear();
        // The file free: the same tool opens and reads with nothing told.
        bool opened = false;
        WhenModal([](QDialog* tool) { tool->reject(); }, &opened);
        RunEnabled(command);
        QTest::qWait(50);
        EXPECT_TRUE(opened);
        EXPECT_EQ(boxes.MessageTexts(), QStringList());
    }
}

// The category assignment window of "Сталь 20" over a saved category "Поставляемые" (the demo has the
// groups alone), each time with nothing of the catalogue in memory, so that what the material carries is
// read by what the user does in the window; `inside` runs while it shows.
class HeldCategoryAssignmentTest : public HeldCatalogueTest {
protected:
    void SetUp() override {
        HeldCatalogueTest::SetUp();
        osys::ObjectSpace& system = *space->GetSystem();
        std::vector<TAdmCategoryGroup*> groups = extentOf<TAdmCategoryGroup>(system);
        ASSERT_FALSE(groups.empty());
        auto* category =
            static_cast<TAdmCategory*>(system.create(QString::fromUtf8(TAdmCategory::ClassName)));
        category->SetName(QStringLiteral("Поставляемые"));
        category->SetPartOf(groups.front());
        space->UndoManager()->SaveChanges(usNoWaitForm);
        ASSERT_TRUE(system.dirtyObjects().empty());
    }
    void InSteelsAssignment(const std::function<void(TfrmAdminCategoryAssign*)>& inside) {
        RunEnabled("ActionRefreshSystem");
        QCoreApplication::processEvents();
        auto* steel = Named<TMaterial>("Сталь 20");
        ASSERT_NE(steel, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowInTree(steel));
        bool shown = false;
        WhenModalOf<TfrmAdminCategoryAssign>(
            [&](TfrmAdminCategoryAssign* w) {
                const auto close = qScopeGuard([w] { w->btnCancel->click(); });
                inside(w);
            },
            &shown);
        RunEnabled("ActionCategoriesManager");
        EXPECT_TRUE(shown);
    }
    static QTreeWidgetItem* CategoryRow(QTreeWidget* tree) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("Поставляемые"))
                return *it;
        return nullptr;
    }
    static QStringList Rows(QTreeWidget* tree) {
        QStringList rows;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            rows << (*it)->text(0);
        return rows;
    }
    // The act while the other program holds the file: nothing it raises escapes the user's event.
    void WhileHeld(QWidget* where, const std::function<void()>& act) {
        dialogs.Clear();
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        try {
            act();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the user's act: " << e.what();
            HandleApplicationException(where, e);
        }
        QCoreApplication::processEvents();
    }
};

// A category of the assignment window's tree chosen by the user while another program holds the file:
// whether the material carries it cannot be read. Nothing escapes the click or the key (the view's
// handling of the event would be left half done: the row current but not highlighted), the user is told
// once, and the row goes back to the one before, current and highlighted, as the window's commands still
// act on it; once the file is free the same choice offers the assignment with nothing told.
TEST_F(HeldCategoryAssignmentTest, ACategoryChosenWhileHeldGoesBackHighlightedAndIsToldOnce) {
    enum How { ByClick, ByKey };
    for (const How how : {ByClick, ByKey}) {
        SCOPED_TRACE(how == ByClick ? "a click on the row" : "the key Down onto the row");
        InSteelsAssignment([&](TfrmAdminCategoryAssign* w) {
            QTreeWidget* tree = w->Categories;
            QTreeWidgetItem* row = CategoryRow(tree);
            ASSERT_NE(row, nullptr);
            QTreeWidgetItem* above = tree->itemAbove(row);
            ASSERT_NE(above, nullptr);
            tree->setFocus();
            tree->setCurrentItem(above);
            QCoreApplication::processEvents();
            tree->scrollToItem(row);
            const auto choose = [&] {
                if (how == ByClick)
                    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                      tree->visualItemRect(row).center());
                else
                    QTest::keyClick(tree, Qt::Key_Down);
            };
            WhileHeld(tree, choose);
            ToldOnceThatTheFileIsHeld();
            EXPECT_EQ(tree->currentItem(), above);
            EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{above});
            // The file free: the same choice again, from the row above.
            dialogs.Clear();
            tree->setCurrentItem(above);
            QCoreApplication::processEvents();
            choose();
            QCoreApplication::processEvents();
            EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
            EXPECT_EQ(tree->currentItem(), row);
            EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{row});
            EXPECT_TRUE(w->ActionAssignCategory->isEnabled());
        });
    }
}

// "Показать только назначенные" or "...неназначенные" switched on while another program holds the file:
// what the material carries cannot be read. The user is told once, and the switch and the tree stay as
// they were (never an emptied or half-filled tree under a switch that shows on); once the file is free
// the same switch filters the tree.
TEST_F(HeldCategoryAssignmentTest, AFilterSwitchedOnWhileHeldLeavesTheSwitchAndTheTreeAsTheyWere) {
    for (const bool assigned : {true, false}) {
        SCOPED_TRACE(assigned ? "only the assigned" : "only the not assigned");
        InSteelsAssignment([&](TfrmAdminCategoryAssign* w) {
            QAction* filter = assigned ? w->ActionOnlyAssigned : w->ActionOnlyNotAssigned;
            const QStringList before = Rows(w->Categories);
            ASSERT_TRUE(before.contains(QStringLiteral("Поставляемые")));
            WhileHeld(w, [&] { filter->trigger(); });
            ToldOnceThatTheFileIsHeld();
            EXPECT_FALSE(w->ActionOnlyAssigned->isChecked());
            EXPECT_FALSE(w->ActionOnlyNotAssigned->isChecked());
            EXPECT_EQ(Rows(w->Categories), before);
            // The file free: the material carries no category, so the one category shows under "not
            // assigned" alone.
            dialogs.Clear();
            filter->trigger();
            QCoreApplication::processEvents();
            EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
            EXPECT_TRUE(filter->isChecked());
            EXPECT_EQ(CategoryRow(w->Categories) != nullptr, !assigned)
                << Rows(w->Categories).join('|').toStdString();
        });
    }
}

} // namespace held_catalogue

namespace held_catalogue {

// A row of each catalogue tree opened with the key while the other program holds the file, its children
// not yet read: the user waits once and is told once, each message answered as the user does; once the
// file is free the same key opens the row with nothing told.
TEST_F(HeldCatalogueTest, ARowOpenedByTheUserWhileHeldWaitsOnceAndSaysSoOnce) {
    enum How { ByKey, ByArrow };
    struct Way {
        const char* name;
        How how; // the key on the current row, or a click on the arrow of a row not current
    };
    for (const Way& way :
         {Way{"the key on the current row", ByKey}, Way{"a click on a row's arrow", ByArrow}})
        for (const char* name : {"btvMaterial", "btvSortament", "btvShape", "btvProcessing", "btvGOST"}) {
            SCOPED_TRACE(way.name);
            SCOPED_TRACE(name);
            // Nothing of the catalogue in memory.
            RunEnabled("ActionRefreshSystem");
            QCoreApplication::processEvents();
            TcxBoldTreeView* tree = form->Tree(QString::fromLatin1(name));
            ASSERT_NE(tree, nullptr);
            form->ShowSheet(tree->parentWidget());
            tree->setFocus();
            QCoreApplication::processEvents();
            // The first top row with children: what it holds not yet read. A click starts from the last
            // top row.
            QAbstractItemModel* model = tree->model();
            QModelIndex row;
            for (int i = 0; i < model->rowCount() && !row.isValid(); ++i)
                if (model->hasChildren(model->index(i, 0)) && !tree->isExpanded(model->index(i, 0)))
                    row = model->index(i, 0);
            const QModelIndex start = way.how != ByKey ? model->index(model->rowCount() - 1, 0) : row;
            if (!row.isValid() || start == row)
                continue;
            tree->setCurrentIndex(start);
            tree->scrollTo(row);
            QCoreApplication::processEvents();
            const QRect place = tree->visualRect(row);
            const QPoint arrow(place.left() - tree->indentation() / 2, place.center().y());
            const auto open = [&] {
                if (way.how == ByArrow)
                    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow);
                else
                    QTest::keyClick(tree, Qt::Key_Right);
            };
            const auto [told, waited] = ActWhileHeld(file_, [&] {
                open();
                QTest::qWait(300);
            });
            EXPECT_LE(waited, 1);
            ASSERT_EQ(told.size(), waited) << told.join('|').toStdString();
            if (!told.isEmpty()) {
                EXPECT_TRUE(told[0].contains(QStringLiteral("база данных занята другой программой")))
                    << told[0].toStdString();
            }
            // The file free: the same act opens the row.
            dialogs.Clear();
            tree->collapse(row);
            tree->setCurrentIndex(start);
            QCoreApplication::processEvents();
            open();
            QTest::qWait(50);
            EXPECT_EQ(dialogs.MessageTexts(), QStringList());
            EXPECT_TRUE(tree->isExpanded(row));
            EXPECT_GT(model->rowCount(row), 0);
        }
}

// A tool opened while the other program holds the file, the program's own message box closed with Enter:
// the opening waited once, and after the message nothing of the same opening waits again.
TEST_F(HeldCatalogueTest, AToolOpenedWhileHeldWaitsNoMoreAfterItsMessage) {
    for (const char* command : {"ActionCoating", "ActionCodificator"}) {
        SCOPED_TRACE(command);
        // Nothing of the catalogue in memory.
        RunEnabled("ActionRefreshSystem");
        QCoreApplication::processEvents();
        const auto [told, waited] = ActWhileHeld(file_, [&] {
            // The user stays with the tool, if it opens, as long as several of the machine's waits.
            bool ran = false;
            testsupport::WhenModalWindow([](QDialog* w) { return !qobject_cast<TfrmCustomDialog*>(w); },
                                         [](QDialog* tool) {
                                             QTest::qWait(4 * TUndoManager::OtherWriterWaitMs() + 1500);
                                             tool->reject();
                                         },
                                         &ran);
            // The user's click that opens it.
            QTest::mouseClick(form, Qt::LeftButton);
            try {
                RunEnabled(command);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the opening: " << e.what();
            }
            if (!ran)
                QTest::qWait(4 * TUndoManager::OtherWriterWaitMs() + 1500);
        });
        EXPECT_EQ(waited, 1) << "the opening waited again after its message";
        EXPECT_EQ(told.size(), 1) << told.join('|').toStdString();
    }
}

// The codifier opened, then the other program takes the file, and the user goes on clicking its
// commands: each click waits at most the machine's wait for other writers, once, and says so once,
// however many of the window's lists met the lock; "Настройка кодификатора" either opens or not, and
// says so either way. Before, a list that had said so once stayed silent at every later click that
// waited again, and a click waited once more unpainted after its wait had ended.
TEST_F(HeldCatalogueTest, EachClickInTheCodifierWhileHeldWaitsOnceAndSaysSo) {
    constexpr int kWaitMs = 1000;
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), kWaitMs));
    ReadBoxes boxes;
    WaitsShown waits;
    std::optional<OtherProgramHolding> other;
    struct Click {
        const char* command;
        bool setup; // opens the setup window, or not
    };
    bool ran = false;
    int waited = 0; // the clicks that met the other program
    WhenModalOf<TfrmCodification>(
        [&](TfrmCodification* tool) {
            // The window's own loop turns: the user's clicks come from it.
            other.emplace(file_);
            ASSERT_TRUE(other->Holds());
            for (const Click& c : {Click{"ActionShowObjects", false}, Click{"ActionSortByName", false},
                                   Click{"ActionShowIncompletes", false}, Click{"ActionSetup", true}}) {
                SCOPED_TRACE(c.command);
                QAction* action = tool->findChild<QAction*>(QString::fromLatin1(c.command));
                ASSERT_NE(action, nullptr);
                // The user's click that chooses the command.
                QTest::mouseClick(tool, Qt::LeftButton);
                boxes.Clear();
                waits.shown = 0;
                bool opened = false;
                if (c.setup)
                    WhenModalOf<TfrmCodificationSetup>([](TfrmCodificationSetup* setup) { setup->reject(); },
                                                       &opened);
                QElapsedTimer clock;
                clock.start();
                action->trigger();
                // What the click handed on runs, as the loop turns after it.
                QTest::qWait(300);
                const qint64 took = clock.elapsed();
                const QStringList told = boxes.MessageTexts();
                EXPECT_LE(waits.shown, 1);
                // A watchdog, not a timing: one wait and a little, never several.
                EXPECT_LT(took, 2 * kWaitMs + 300) << "the click waited more than once";
                // A click that read nothing of the file waited for nothing and has nothing to say.
                if (waits.shown == 0) {
                    EXPECT_EQ(told, QStringList());
                    continue;
                }
                ++waited;
                ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
                EXPECT_TRUE(told[0].contains(QStringLiteral("база данных занята другой программой")))
                    << told[0].toStdString();
            }
        },
        &ran);
    RunEnabled("ActionCodificator");
    EXPECT_TRUE(ran);
    EXPECT_GE(waited, 2) << "the clicks read nothing of the held file";
}

} // namespace held_catalogue

namespace held_catalogue {

// A tool opened while the other program holds the file: the opening goes through the one painted wait
// and, once it gave up, every other read of the opening gives up at once: the program's own timers (its
// idle jobs, another client's call) wait no longer than that wait and a brief try of the database, and the
// user is told once. Before, each later read of the opening waited once more inside the database,
// unpainted, well over a second in all.
TEST_F(HeldCatalogueTest, AToolOpenedWhileHeldStandsStillNoLongerThanItsWait) {
    // The longest time between two beats of a timer, as the program's timers see the event loop.
    struct Stillness {
        QTimer timer;
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        Stillness() {
            QObject::connect(&timer, &QTimer::timeout, [this] { Beat(); });
            clock.start();
            timer.start(20);
        }
        void Beat() {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        }
    };
    // The wait short, so that what comes on top of it shows.
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), 50));
    for (const char* command : {"ActionCoating", "ActionPairProperties"}) {
        SCOPED_TRACE(command);
        // Nothing of the catalogue in memory.
        RunEnabled("ActionRefreshSystem");
        QCoreApplication::processEvents();
        ReadBoxes boxes;
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        QTest::mouseClick(form, Qt::LeftButton);
        qint64 stillUntilShown = -1;
        bool opened = false;
        std::optional<Stillness> still;
        WhenModal(
            [&](QDialog* tool) {
                still->Beat();
                stillUntilShown = still->longest;
                tool->reject();
            },
            &opened);
        still.emplace();
        try {
            RunEnabled(command);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the opening: " << e.what();
        }
        if (!opened) {
            still->Beat();
            stillUntilShown = still->longest;
        }
        // A watchdog, not a timing: the wait and one brief try of the database (a quarter of a second),
        // with room for a loaded machine; the old chain of tries came on top of them, twice as long.
        EXPECT_LT(stillUntilShown, TUndoManager::OtherWriterWaitMs() + 550);
        const QStringList told = boxes.MessageTexts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("база данных занята другой программой")))
            << told[0].toStdString();
    }
}

// "Показать объекты с учетом применяемости" of the search window pressed while the other program holds the
// file: the objects found cannot be read for the filter, so the command stays off and the list keeps every
// object found, rather than the command shown on over the whole list (which the user takes for the
// applicable ones). Pressed once the file is free, it is on and the list holds fewer.
TEST_F(HeldCatalogueTest, TheSearchWindowsApplicabilityFilterRefusedWhileHeldStaysOffOverTheWholeList) {
    const auto freeSearch = qScopeGuard([] {
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
    });
    // Nothing of the catalogue in memory: the filter has to read the objects found.
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    // Сервис › Поиск, materials, "Найти" with no condition.
    A("ActionSearch")->trigger();
    QCoreApplication::processEvents();
    TfrmQorSearch* w = TfrmQorSearch::DesktopWindow();
    ASSERT_NE(w, nullptr);
    w->SelectKind(1);
    w->ActionSearch->trigger();
    QCoreApplication::processEvents();
    const int all = w->FoundCount();
    ASSERT_GT(all, 0);
    ASSERT_FALSE(w->ActionAbilityOnly->isChecked());

    PressHeldThenFree([&] { w->ActionAbilityOnly->trigger(); },
                      [&] { return !w->ActionAbilityOnly->isChecked() && w->FoundCount() == all; },
                      [&] { return w->ActionAbilityOnly->isChecked() && w->FoundCount() < all; });
}

// The same command of the analogs window, in a session that has not read the applicability of the
// materials found: the filter cannot be read while the other program holds the file, so the command stays
// off and the list keeps every material found, rather than an emptied list under the command shown on.
TEST_F(HeldCatalogueTest, TheAnalogsWindowsApplicabilityFilterRefusedWhileHeldStaysOffOverTheWholeList) {
    ASSERT_NO_FATAL_FAILURE(GiveSteel20Analogs());
    // Nothing of the catalogue in memory, and the materials' tree not coloured by applicability (the
    // settings' default, which reads it for every row drawn): the filter is the first to read the
    // applicability of the materials found.
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    space->GetCurrentConfig()->EnsureFontManagedPage(1)->SetChecked(false);
    auto* steel = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel, nullptr);
    ShowInTree(steel);
    bool ran = false;
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmObjectAnalogs*>(d);
            ASSERT_NE(w, nullptr);
            const auto close = qScopeGuard([w] { QTest::mouseClick(w->btnCancel, Qt::LeftButton); });
            // Every value of the material ticked and "Найти" while the file is free: the materials found,
            // none of their applicability read.
            w->ActionSelectAll->trigger();
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
            const std::vector<osys::Object*> all = w->ListedObjects();
            ASSERT_FALSE(all.empty());
            ASSERT_FALSE(w->ActionAbilityOnly->isChecked());
            PressHeldThenFree(
                [&] { w->ActionAbilityOnly->trigger(); },
                [&] { return !w->ActionAbilityOnly->isChecked() && w->ListedObjects() == all; },
                [&] { return w->ActionAbilityOnly->isChecked() && w->ListedObjects().size() < all.size(); });
        },
        &ran);
    A("ActionAnalogs")->trigger();
    EXPECT_TRUE(ran);
}

} // namespace held_catalogue

namespace held_catalogue {

// A start on a catalogue file another program holds in a transaction that wrote (the reads pass, a write
// waits), or writing a file of write-ahead logging (the same). The
// start's wait window shows within a moment; held on, the start ends within the machine's wait for other
// writers, told once that the catalogue is held; let go meanwhile, the start opens the catalogue for
// writing with nothing told.
class HeldCatalogueStartTest : public ProgramWindowTest {
protected:
    QStringList Told() const { return dialogs.MessageTexts(); }
};

TEST_F(HeldCatalogueStartTest, AStartOnAHeldFileWaitsPaintedThenEndsOrOpensOnceLetGo) {
    constexpr int kWaitMs = 2000;
    const QString settings = QStringLiteral("Software\\Vornik\\Vodudorud\\Database");
    platform::Registry& machine = platform::Registry::root(platform::RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.writeInteger(settings, QStringLiteral("SaveLockWait"), kWaitMs));
    const auto restore = qScopeGuard([&] { machine.deleteValue(settings, QStringLiteral("SaveLockWait")); });
    const QString catalogue = OwnDemoCatalogue();
    const QString file = catalogue.section(QStringLiteral("Data Source="), 1);
    const QString held = QStringLiteral("Каталог не открыт: база данных занята другой программой.\n"
                                        "Повторите запуск, когда она освободит файл каталога.");

    for (const char* how : {"write", "wal"}) {
        for (const bool letGo : {false, true}) {
            SCOPED_TRACE(std::string(how) + (letGo ? ", let go meanwhile" : ", held on"));
            dialogs.Clear();
            OtherProgramHolding other(file, QString::fromLatin1(how), letGo ? kWaitMs / 2 : 0);
            ASSERT_TRUE(other.Holds());
            TWaitWindowSeen seen;
            seen.Start();
            TObjectSpace start;
            start.SetConnectionStringSource([catalogue] { return catalogue; });
            QElapsedTimer took;
            took.start();
            const bool opened = start.ConnectDatabase();
            const qint64 tookMs = took.elapsed();
            EXPECT_GE(seen.shownAfterMs, 0) << "no wait window";
            EXPECT_LT(seen.shownAfterMs, 1000);
            EXPECT_EQ(seen.captions,
                      QStringList{QStringLiteral(
                          "Открытие каталога: база данных занята другой программой, ожидание...")});
            if (letGo) {
                EXPECT_TRUE(opened);
                EXPECT_FALSE(start.ReadOnly()) << "opened for reading only";
                EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
            } else {
                EXPECT_FALSE(opened);
                EXPECT_LT(tookMs, kWaitMs + 2000);
                EXPECT_EQ(Told(), QStringList{held}) << Told().join('|').toStdString();
            }
        }
    }
}

// A member of the copy of a sortament unticked while another program holds the file: whether its pattern
// uses the defining sizes cannot be read. Nothing escapes the click, the user is told once, and the boxes
// stay as they were (the sizes ticked, the typo-sizes ticked and open to the choice), so that what the
// copy takes is what the window shows.
TEST_F(HeldCatalogueTest, ACopysMemberUntickedWhileHeldStaysTickedAndIsToldOnce) {
    RunEnabled("ActionRefreshSystem");
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(ShowInTree(Named<TSortament>("Круг горячекатаный")));
    bool shown = false;
    WhenModalOf<TfrmCloneObject>(
        [&](TfrmCloneObject* w) {
            const auto close = qScopeGuard([w] { w->reject(); });
            auto* sizes = w->findChild<QCheckBox*>(QStringLiteral("cgMembers_propDef"));
            auto* typoSizes = w->findChild<QCheckBox*>(QStringLiteral("cgMembers_typoSizeValue"));
            ASSERT_TRUE(sizes && typoSizes);
            ASSERT_TRUE(sizes->isChecked() && typoSizes->isChecked());
            dialogs.Clear();
            {
                OtherProgramHolding other(file_);
                ASSERT_TRUE(other.Holds());
                try {
                    QTest::mouseClick(sizes, Qt::LeftButton);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "escaped the click: " << e.what();
                    HandleApplicationException(sizes, e);
                }
                QCoreApplication::processEvents();
            }
            ToldOnceThatTheFileIsHeld();
            EXPECT_TRUE(sizes->isChecked());
            EXPECT_TRUE(typoSizes->isChecked());
            EXPECT_TRUE(typoSizes->isEnabled());
        },
        &shown);
    RunEnabled("ActionCloneObject");
    EXPECT_TRUE(shown);
}

// The copy window's OK while another program takes the file: the new objects' ids wait for it as every wait
// for another program does (the window painting, the wait window shown with the save's words, no longer
// than the machine's wait),
// the user is told once in the program's words, and the file holds no new object and the same counter.
TEST_F(HeldCatalogueTest, ACopyMadeWhileHeldWaitsPaintedWithinTheMachinesWaitAndWritesNothing) {
    constexpr int kWaitMs = 1500;
    ASSERT_TRUE(platform::Registry::root(platform::RegistryRoot::LocalMachine)
                    .writeInteger(kSettings, QStringLiteral("SaveLockWait"), kWaitMs));
    ASSERT_NO_FATAL_FAILURE(ShowInTree(Named<TSortament>("Круг горячекатаный")));
    const auto objects = [&] { return PeekFile(file_, QStringLiteral("SELECT COUNT(*) FROM BOLD_OBJECT")); };
    const auto counter = [&] { return PeekFile(file_, QStringLiteral("SELECT BOLD_ID FROM BOLD_ID")); };
    const QVariant objectsBefore = objects();
    const QVariant counterBefore = counter();
    ASSERT_TRUE(objectsBefore.isValid() && counterBefore.isValid());
    dialogs.Clear();

    // Whether the wait window showed, and what it said.
    struct Watch : QObject {
        QElapsedTimer clock;
        bool waitShown = false;
        QStringList captions;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show)
                if (auto* wait = qobject_cast<TfrmWait*>(o)) {
                    waitShown = true;
                    captions << wait->CaptionText();
                }
            return false;
        }
    } watch;
    std::unique_ptr<OtherProgramHolding> other;
    qint64 took = -1;
    bool shown = false;
    WhenModalOf<TfrmCloneObject>(
        [&](TfrmCloneObject* w) {
            other = std::make_unique<OtherProgramHolding>(file_);
            ASSERT_TRUE(other->Holds());
            qApp->installEventFilter(&watch);
            watch.clock.start();
            w->btnOK->click();
            took = watch.clock.elapsed();
            qApp->removeEventFilter(&watch);
            if (w->isVisible())
                w->reject();
        },
        &shown);
    try {
        RunEnabled("ActionCloneObject");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "escaped the copy: " << e.what();
    }
    ASSERT_TRUE(shown);
    ASSERT_GE(took, 0);
    // A watchdog, not a timing: the machine's wait with room for a loaded machine.
    EXPECT_LT(took, kWaitMs + 2500) << "the OK waited " << took << " ms";
    EXPECT_TRUE(watch.waitShown) << "no wait window while the file was held";
    // The copy writes: its wait is told as a save's, not as a read's.
    EXPECT_EQ(watch.captions,
              QStringList{QStringLiteral("Сохранение изменений: база данных занята, ожидание...")});
    EXPECT_EQ(WaitForm(), nullptr) << "the wait window stayed after the copy";
    const QStringList told = Told();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("занята другой программой"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("locked"))) << told[0].toStdString();
    other.reset();
    EXPECT_EQ(objects(), objectsBefore);
    EXPECT_EQ(counter(), counterBefore);
}

} // namespace held_catalogue

namespace held_catalogue {

// A list of the catalogue window's panes whose current row drives what the panes after it show or what its
// own commands act on: the object the window is put on first, the grid clicked, the rows clicked (first
// while the file is free, then while it is held), the object the panes and their commands are on for a row
// of it, and whether that object holds a note the properties pane's "Удалить" deletes.
struct TPaneList {
    const char* name;
    std::function<osys::Object*(osys::ObjectSpace&)> start;
    std::function<TcxBoldGridTableView*(mainwindow::TqorZonesManager*)> grid;
    std::function<int(TcxBoldGridTableView*)> first, refused;
    std::function<osys::Object*(mainwindow::TqorZonesManager*)> actedOn;
    // Whether the object acted on is the one the row's object stands for.
    std::function<bool(osys::Object* row, osys::Object* actedOn)> shows;
    bool noted;
};

static TSortamentEx* InstanceOfCode(osys::ObjectSpace& system, const QString& code) {
    for (TSortamentEx* i : extentOf<TSortamentEx>(system))
        if (i->GetCode() == code)
            return i;
    return nullptr;
}

static void PrintTo(const TPaneList& list, std::ostream* out) {
    *out << list.name;
}

class HeldPaneListTest : public HeldCatalogueTest, public ::testing::WithParamInterface<TPaneList> {
protected:
    // Two instances of "Круг горячекатаный" of "Сталь 20" on the typo-size row "20" and one on "25", each
    // with a note of its own, written; then the catalogue read anew, so that none of them is in memory.
    void SetUp() override {
        HeldCatalogueTest::SetUp();
        osys::ObjectSpace& system = *space->GetSystem();
        using C = testsupport::Catalogue;
        TSortamentEx* first = InstanceOfCode(system, QStringLiteral("КР20-20"));
        ASSERT_NE(first, nullptr);
        TSortamentEx* second = C::instance(system, first->GetSortamentMaterial(), first->GetTypoSizeValue(),
                                           QStringLiteral("Круг 20 второй"));
        second->SetCode(QStringLiteral("КР20-20Б"));
        auto* group = C::make<TPropDefGroup>(system);
        group->SetName(QStringLiteral("Заметки"));
        group->SetPropDefDomainNative(space->GetPropDefDomain(0));
        auto* note = C::make<TPropDef>(system);
        note->SetName(QStringLiteral("Заметка"));
        note->SetPropType(2);
        note->SetPartOf(group);
        for (TSortamentEx* instance : extentOf<TSortamentEx>(system)) {
            auto* value = C::make<TPropValue>(system);
            value->SetPropDef(note);
            value->SetPropHavingObject(instance);
            value->SetAsText(instance->GetCode());
        }
        ASSERT_NO_THROW(space->SystemPersistence()->save());
        RunEnabled("ActionRefreshSystem");
        osys::displayAll();
    }

    // The list's starting object shown in the catalogue's tree, the window active and drawn.
    void ShowStart(const TPaneList& list) {
        osys::Object* start = list.start(*space->GetSystem());
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(start), 0));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        osys::displayAll();
    }

    // The rows the grid draws highlighted.
    static QList<int> Highlighted(QAbstractItemView* grid) {
        QList<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }

    void ClickRow(QAbstractItemView* grid, int row) {
        const QModelIndex cell = grid->model()->index(row, 0);
        grid->scrollTo(cell);
        QCoreApplication::processEvents();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCoreApplication::processEvents();
        osys::displayAll();
    }

    // The note of the object.
    static TPropValue* NoteOf(osys::Object* object) {
        auto* holder = dynamic_cast<TPropHavingObject*>(object);
        if (!holder)
            return nullptr;
        for (TPropValue* v : holder->GetPropValue())
            if (v->GetPropDef() && v->GetPropDef()->GetName() == QStringLiteral("Заметка") &&
                v->GetPropHavingObject() == holder)
                return v;
        return nullptr;
    }
};

// A click on a row of a pane's list whose object the held file keeps unread, after a click on another row
// while it was free: the list stays on the row whose object the panes after it show, so that the
// properties pane's "Удалить", pressed once the other program let go, asks about the value of the
// highlighted row's object and deletes that value from the file; a click on the same row once the file is
// free reads it and the panes follow.
TEST_P(HeldPaneListTest, ARefusedClickLeavesTheListOnTheObjectThePanesShow) {
    const TPaneList& list = GetParam();
    ASSERT_NO_FATAL_FAILURE(ShowStart(list));
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    auto* properties = dynamic_cast<TfrmProperties*>(zones->PropertiesForm);
    ASSERT_NE(properties, nullptr);
    TcxBoldGridTableView* grid = list.grid(zones);
    ASSERT_NE(grid, nullptr);
    const int first = list.first(grid);
    const int refused = list.refused(grid);
    ASSERT_GE(first, 0);
    ASSERT_GE(refused, 0);
    ASSERT_NE(first, refused);
    ASSERT_NO_FATAL_FAILURE(ClickRow(grid, first));
    osys::Object* row = grid->GetObject(first);
    auto* shown = dynamic_cast<TBusinessClassesRoot*>(list.actedOn(zones));
    ASSERT_TRUE(list.shows(row, shown));

    dialogs.Clear();
    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        try {
            ClickRow(grid, refused);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the click: " << e.what();
        }
        QTest::qWait(50); // what the click handed on to be told after it
        osys::displayAll();
        ToldOnceThatTheFileIsHeld();
    }
    // Before any "Обновить": the highlighted row, the current one and what the panes act on are one object.
    EXPECT_EQ(Highlighted(grid), QList<int>{first});
    EXPECT_EQ(grid->GetFocusedRecordIndex(), first);
    EXPECT_EQ(list.actedOn(zones), shown);
    EXPECT_TRUE(list.shows(grid->GetObject(grid->GetFocusedRecordIndex()), list.actedOn(zones)));

    if (list.noted) {
        // The user's next act, back in the window (the wait window had it): "Удалить" of the properties
        // pane on the note shown.
        TPropValue* note = NoteOf(shown);
        ASSERT_NE(note, nullptr);
        const qint64 noteId = note->id();
        ASSERT_EQ(
            PeekFile(file_, QStringLiteral("SELECT COUNT(*) FROM PROPVALUE WHERE BOLD_ID = %1").arg(noteId))
                .toInt(),
            1);
        ActivateAgain();
        form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        int at = -1;
        for (int r = 0; r < properties->tv->GetRecordCount(); ++r)
            if (properties->tv->GetObject(r) == note)
                at = r;
        ASSERT_GE(at, 0) << "the note is not drawn";
        ASSERT_NO_FATAL_FAILURE(ClickRow(properties->tv, at));
        ASSERT_EQ(properties->GetFocusedPropValue(), note);
        EXPECT_EQ(DeleteFocusedValue(properties),
                  QStringLiteral("Удалить значение свойства \"Заметка\" объекта \"%1\"?")
                      .arg(shown->GetDisplayValue()));
        EXPECT_EQ(ValueRowsOnceSaved(noteId), 0)
            << "the note of the highlighted row's object is still in the file";
    }

    // The file free: a click on the same row reads it, and the panes follow.
    dialogs.Clear();
    ActivateAgain();
    ASSERT_NO_FATAL_FAILURE(ClickRow(grid, refused));
    EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
    EXPECT_EQ(Highlighted(grid), QList<int>{refused});
    EXPECT_TRUE(list.shows(grid->GetObject(refused), list.actedOn(zones)));
}

// A click into a pane's list from the tree, on a row whose object the held file keeps unread, made as the
// window system makes it (the press comes to the window, which gives the list the focus, then to the list):
// the panes that follow the focus and the row clicked read within one wait, painted once and told once,
// not a wait for the focus and then a whole new one for the row.
TEST_P(HeldPaneListTest, AClickFromTheTreeIntoAPaneWaitsOnceForTheFocusAndTheRow) {
    const TPaneList& list = GetParam();
    ASSERT_NO_FATAL_FAILURE(ShowStart(list));
    mainwindow::TqorZonesManager* zones = form->ZonesManager();
    TcxBoldGridTableView* grid = list.grid(zones);
    ASSERT_NE(grid, nullptr);
    const int refused = list.refused(grid);
    ASSERT_GE(refused, 0);
    // The tree has the focus, the catalogue read anew: neither the pane's rows' objects nor what the panes
    // after it show of them are in memory.
    TcxBoldTreeView* tree = form->CurrentTree();
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    QCoreApplication::processEvents();
    RunEnabled("ActionRefreshSystem");
    tree->setFocus();
    QCoreApplication::processEvents();
    osys::displayAll();
    ASSERT_TRUE(tree->hasFocus());
    QAbstractItemView* view = list.grid(zones);
    ASSERT_NE(view, nullptr);
    const QModelIndex cell = view->model()->index(refused, 0);
    view->scrollTo(cell);
    QCoreApplication::processEvents();
    const QPoint at = view->viewport()->mapTo(form, view->visualRect(cell).center());

    dialogs.Clear();
    {
        OtherProgramHolding other(file_);
        ASSERT_TRUE(other.Holds());
        const int waits = WaitWindowsShownBy([&] {
            try {
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the click: " << e.what();
            }
            QTest::qWait(50); // what the click handed on to be told after it
            osys::displayAll();
        });
        EXPECT_EQ(waits, 1) << "one click waited more than once for the same other program";
        ToldOnceThatTheFileIsHeld();
    }
}

// The row of the list whose object's text is the one given.
static std::function<int(TcxBoldGridTableView*)> RowOf(std::function<QString(osys::Object*)> text,
                                                       const QString& wanted) {
    return [text, wanted](TcxBoldGridTableView* grid) {
        for (int r = 0; r < grid->GetRecordCount(); ++r)
            if (text(grid->GetObject(r)) == wanted)
                return r;
        return -1;
    };
}

static QString TypoSizeText(osys::Object* object) {
    auto* row = dynamic_cast<TTypoSizeValue*>(object);
    return row ? row->GetItemValue() : QString();
}

static QString InstanceCode(osys::Object* object) {
    auto* instance = dynamic_cast<TSortamentEx*>(object);
    return instance ? instance->GetCode() : QString();
}

static osys::Object* PropertiesObject(mainwindow::TqorZonesManager* zones) {
    auto* pane = dynamic_cast<TfrmProperties*>(zones->PropertiesForm);
    return pane ? pane->PropHavingObject() : nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HeldPaneListTest,
    ::testing::Values(
        // The typo-size rows: the instance pane lists the instances of the row, the properties pane shows
        // one of them.
        TPaneList{"TypoSizeRows",
                  [](osys::ObjectSpace& system) { return InstanceOfCode(system, QStringLiteral("КР20-20")); },
                  [](mainwindow::TqorZonesManager* zones) {
                      auto* pane = dynamic_cast<TfrmTypoSizes*>(zones->TypoSizesForm);
                      return pane ? pane->tv : nullptr;
                  },
                  RowOf(TypoSizeText, QStringLiteral("20")), RowOf(TypoSizeText, QStringLiteral("25")),
                  PropertiesObject,
                  [](osys::Object* row, osys::Object* shown) {
                      auto* instance = dynamic_cast<TSortamentEx*>(shown);
                      return row && instance && instance->GetTypoSizeValue() == row;
                  },
                  true},
        // The instances of a typo-size row: the properties pane shows the instance.
        TPaneList{"InstanceRows",
                  [](osys::ObjectSpace& system) { return InstanceOfCode(system, QStringLiteral("КР20-20")); },
                  [](mainwindow::TqorZonesManager* zones) {
                      auto* pane = dynamic_cast<TfrmSortamentEx*>(zones->SortamentExForm);
                      return pane ? pane->tv : nullptr;
                  },
                  RowOf(InstanceCode, QStringLiteral("КР20-20")),
                  RowOf(InstanceCode, QStringLiteral("КР20-20Б")), PropertiesObject,
                  [](osys::Object* row, osys::Object* shown) { return row && row == shown; }, true},
        // The related objects of a material: the pane's commands act on the focused one.
        TPaneList{"RelatedObjects",
                  [](osys::ObjectSpace& system) -> osys::Object* {
                      for (TMaterial* m : extentOf<TMaterial>(system))
                          if (m->GetName() == QStringLiteral("Сталь 20"))
                              return m;
                      return nullptr;
                  },
                  [](mainwindow::TqorZonesManager* zones) {
                      auto* pane = dynamic_cast<TfrmPartners*>(zones->PartnersForm);
                      return pane ? static_cast<TcxBoldGridTableView*>(pane->tv) : nullptr;
                  },
                  [](TcxBoldGridTableView*) { return 0; },
                  [](TcxBoldGridTableView* grid) { return grid->GetRecordCount() - 1; },
                  [](mainwindow::TqorZonesManager* zones) -> osys::Object* {
                      auto* pane = dynamic_cast<TfrmPartners*>(zones->PartnersForm);
                      return pane ? pane->FocusedPartner() : nullptr;
                  },
                  [](osys::Object* row, osys::Object* focused) { return row && row == focused; }, false}),
    [](const ::testing::TestParamInfo<TPaneList>& info) { return std::string(info.param.name); });

// A key that moves the tree's current row onto a group the held file kept unread: the refused move leaves
// the highlighted row, the header of the selected object, the properties pane and the object the commands
// act on one object, the one shown before; once the file is free the same key moves, and all follow.
TEST_F(HeldCatalogueTest, ARefusedKeyLeavesTheHighlightOnTheObjectThePanesShow) {
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    ASSERT_NE(tree, nullptr);
    form->ShowSheet(tree->parentWidget());
    auto* pane = dynamic_cast<TfrmProperties*>(form->ZonesManager()->PropertiesForm);
    ASSERT_NE(pane, nullptr);
    const auto row = [tree](const char* name) {
        QAbstractItemModel* model = tree->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == QString::fromUtf8(name))
                return model->index(r, 0);
        return QModelIndex();
    };
    // The rows drawn highlighted.
    const auto highlighted = [tree] {
        QStringList names;
        for (const QModelIndex& i : tree->selectionModel()->selectedRows())
            names << i.data().toString();
        return names.join('|').toStdString();
    };
    // The key as the keyboard gives it, with the text a letter types.
    const auto press = [tree](Qt::Key key, const QString& text) {
        QTest::sendKeyEvent(QTest::Press, tree, key, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, tree, key, text, Qt::NoModifier);
    };
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        Qt::Key key;
        const char* text;
    };
    const Case cases[] = {
        {"Down", "Металлы", "Пластмассы", Qt::Key_Down, ""},
        {"Up", "Пластмассы", "Металлы", Qt::Key_Up, ""},
        {"Home", "Пластмассы", "Металлы", Qt::Key_Home, ""},
        {"End", "Металлы", "Пластмассы", Qt::Key_End, ""},
        {"PageDown", "Металлы", "Пластмассы", Qt::Key_PageDown, ""},
        {"PageUp", "Пластмассы", "Металлы", Qt::Key_PageUp, ""},
        {"a letter's search", "Металлы", "Пластмассы", Qt::Key_unknown, "П"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting group shown, the catalogue read anew: the group the key goes to is unread.
        ASSERT_TRUE(row(c.from).isValid());
        ASSERT_NO_FATAL_FAILURE(Click(tree, row(c.from)));
        RunEnabled("ActionRefreshSystem");
        const QModelIndex from = row(c.from);
        const QModelIndex to = row(c.to);
        ASSERT_TRUE(from.isValid() && to.isValid());
        ASSERT_EQ(tree->currentIndex(), from);
        tree->setFocus();
        osys::displayAll();
        osys::Object* shown = tree->GetCurrentObject();
        ASSERT_NE(shown, nullptr);
        const QString header = form->CurrentObjectBar()->PanelText(1);
        ASSERT_FALSE(header.isEmpty());
        ASSERT_EQ(pane->PropHavingObject(), shown);

        dialogs.Clear();
        {
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            try {
                press(c.key, QString::fromUtf8(c.text));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the key: " << e.what();
            }
            QTest::qWait(50); // what the key handed on to be told after it
            osys::displayAll();
            ASSERT_NO_FATAL_FAILURE(ToldOnceThatTheFileIsHeld());
            EXPECT_EQ(tree->currentIndex(), from);
            EXPECT_EQ(highlighted(), c.from);
            EXPECT_EQ(form->CurrentObjectBar()->PanelText(1), header);
            EXPECT_EQ(pane->PropHavingObject(), shown);
            EXPECT_EQ(form->TreeZone()->GetCurrentElement(), shown) << "the commands' object";
        }
        dialogs.Clear();
        // Past the keyboard's search of the letters typed before: the same letter is a new search.
        QTest::qWait(QApplication::keyboardInputInterval() + 20);
        press(c.key, QString::fromUtf8(c.text));
        osys::displayAll();
        EXPECT_TRUE(Told().isEmpty()) << Told().join('|').toStdString();
        EXPECT_EQ(tree->currentIndex(), to) << "the same key moved nothing once the file was free";
        EXPECT_EQ(highlighted(), c.to);
        EXPECT_EQ(pane->PropHavingObject(), tree->GetCurrentObject());
        EXPECT_EQ(form->TreeZone()->GetCurrentElement(), tree->GetCurrentObject());
        EXPECT_NE(form->CurrentObjectBar()->PanelText(1), header);
    }
}

// Enter on the field list of the designation pattern editor is the window's OK. Pressed while another
// program holds the file, the pattern the window shows cannot be read once more for its save: the user is
// told once for the key, the window stays open with its edit, and Cancel then takes the edit back, so that
// the file, once free, holds the pattern as it was.
TEST_F(HeldCatalogueTest, EnterOnThePatternEditorsListWhileHeldIsToldOnceAndWritesNothingLater) {
    auto* round = Named<TSortament>("Круг горячекатаный");
    ASSERT_TRUE(round && round->GetDesignationPattern());
    TDesignationPattern* pattern = round->GetDesignationPattern();
    // A field made and saved as the catalogue's own tools make one: outside the layout, which the editor's
    // OK lays anew.
    testsupport::Catalogue::fieldDef(pattern, 3, QStringLiteral(" повышенной точности прокатки"));
    ASSERT_NO_THROW(space->SystemPersistence()->save());
    const QString row = QStringLiteral("SELECT quote(OPTIONS) || '|' || quote(HASHA) FROM DESIGNATIONPATTERN "
                                       "WHERE BOLD_ID = %1")
                            .arg(qint64(pattern->id()));
    const QVariant before = PeekFile(file_, row);
    ASSERT_TRUE(before.isValid());
    QStringList told;
    bool closed = false;
    const bool shown = testsupport::WhenModalWhile(
        [](QDialog* d) { return qobject_cast<TfrmDesignationPatternEditor*>(d) != nullptr; },
        [&](QDialog* d) {
            auto* editor = static_cast<TfrmDesignationPatternEditor*>(d);
            QTableWidget* grid = editor->Grid();
            ASSERT_GT(grid->rowCount(), 0);
            OtherProgramHolding other(file_);
            ASSERT_TRUE(other.Holds());
            // The user clicks a row of the list at once and presses Enter on it before the click's read
            // was told.
            dialogs.Clear();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 0)).center());
            QTest::keyClick(grid, Qt::Key_Return);
            QTest::qWait(300);
            told = Told();
            closed = QApplication::activeModalWidget() != editor;
            dialogs.Answer(mrYes);
            if (!closed)
                QTest::mouseClick(editor->CancelButton(), Qt::LeftButton);
            QTest::qWait(100);
        },
        [&] {
            (void)ShowDesignationPatternEditor(space, TDesignationPatternEditorParams{1}, pattern, dpmDesign);
        });
    ASSERT_TRUE(shown);
    // The read of the row and the OK's save meet the same lock: one message.
    EXPECT_EQ(told.size(), 1) << told.join('|').toStdString();
    // The automatic save has its moment once the file is free.
    QTest::qWait(2000);
    EXPECT_EQ(PeekFile(file_, row).toString(), before.toString());
    EXPECT_FALSE(space->UndoManager() && space->UndoManager()->InChanges()) << "the editor's block left open";
}

} // namespace held_catalogue
