// No pane, window or search condition outlives the catalogue it shows: the program's catalogue window
// with all its real panes docked, over a copy of the demo catalogue, through what a user triggers (the
// refresh, the data check's actions, a deletion); the search window with its scope group deleted and the
// analogs window with its object deleted.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/favourites/FavoritesImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/catalogue/related/PartnersForm.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/delete/DeleteForms.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/search/windows/ObjectAnalogs.h"
#include "Client/search/windows/qorSearchForm.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/app/ProgramHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// What the window shows of its selected object: its class and id in the tree (or the instance pane), in
// the related-objects pane with the texts the pane's grid draws, and in the properties pane.
struct TShown {
    QString current;
    QString related;
    QString properties;
    QStringList relatedRows;
    bool operator==(const TShown&) const = default;
};

void PrintTo(const TShown& s, std::ostream* os) {
    *os << "current " << s.current.toStdString() << ", related " << s.related.toStdString() << ", properties "
        << s.properties.toStdString() << ", related rows ["
        << s.relatedRows.join(QStringLiteral("; ")).toStdString() << "]";
}

QString Name(osys::Object* o) {
    return o ? QStringLiteral("%1 %2").arg(o->classInfo()->name).arg(o->id()) : QStringLiteral("none");
}

// The objects a user selects, one of each kind the window shows.
enum class TPick { Material, Sortament, Instance, Document, Group };

struct TPickCase {
    const char* what;
    TPick pick;
};

const TPickCase kPicks[] = {
    {"material", TPick::Material}, {"sortament", TPick::Sortament}, {"instance", TPick::Instance},
    {"document", TPick::Document}, {"group", TPick::Group},
};

class LifetimeTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800), [this](const QString& file) { Prepare(file); }), nullptr);
    }

    // What a test adds to its copy of the demo catalogue (the file) before the window opens it.
    virtual void Prepare(const QString& /*file*/) {}

    mainwindow::TqorZonesManager* Zones() { return form->ZonesManager(); }
    osys::ObjectSpace& System() { return *space->GetSystem(); }

    osys::Object* Find(TPick pick) {
        TMaterial* steel20 = Named<TMaterial>("Сталь 20");
        switch (pick) {
        case TPick::Material:
            return steel20;
        case TPick::Sortament:
            return Named<TSortament>("Круг горячекатаный");
        case TPick::Instance:
            for (TSortamentEx* i : extentOf<TSortamentEx>(System()))
                if (i->GetCode() == QStringLiteral("КР20-20"))
                    return i;
            return nullptr;
        case TPick::Document:
            return steel20 ? steel20->GetGost_Mat() : nullptr;
        case TPick::Group:
            return Named<TMaterialGroup>("Пластмассы");
        }
        return nullptr;
    }

    // Shows the object in the window as a user reaches it (an instance in its pane, the rest in their
    // tree).
    void Select(TPick pick) {
        osys::Object* object = Find(pick);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(object), 0)) << Name(object).toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(Shown().current, Name(object));
    }

    TShown Shown() {
        QCoreApplication::processEvents();
        TShown shown;
        osys::Object* current = form->TreeZone()->GetCurrentObject();
        if (Zones()->SortamentExZone && Zones()->SortamentExZone->IsActive())
            current = Zones()->SortamentExForm->GetFocusedSortamentEx();
        shown.current = Name(current);
        if (auto* related = dynamic_cast<TfrmPartners*>(Zones()->PartnersForm)) {
            shown.related = Name(related->GetRoot());
            // What the view draws: its model through the view.
            const QAbstractItemModel* model = static_cast<QAbstractItemView*>(related->tv)->model();
            for (int row = 0; model && row < model->rowCount(); ++row)
                shown.relatedRows << model->index(row, 1).data().toString() + QLatin1Char('=') +
                                         model->index(row, 2).data().toString();
        }
        if (auto* properties = dynamic_cast<TfrmProperties*>(Zones()->PropertiesForm))
            shown.properties = Name(properties->PropHavingObject());
        return shown;
    }

    // Runs the data check with its action of the index checked, through its window.
    void RunDataCheckAction(int index) {
        QAction* command = A("ActionDataDoctor");
        form->UpdateCommands();
        ASSERT_TRUE(command->isVisible() && command->isEnabled());
        bool ran = false;
        QString caption;
        WhenModal(
            [&](QDialog* d) {
                auto* window = qobject_cast<TfrmToolsDataDoctor*>(d);
                ASSERT_NE(window, nullptr);
                TDataDoctorAction* action = window->Actions().Action(index);
                caption = action->CheckBox()->text();
                action->CheckBox()->click();
                ASSERT_TRUE(window->btnStart->isEnabled()) << caption.toStdString();
                QTest::mouseClick(window->btnStart, Qt::LeftButton);
                EXPECT_TRUE(action->Done()) << caption.toStdString();
                QTest::mouseClick(window->btnClose, Qt::LeftButton);
            },
            &ran);
        command->trigger();
        ASSERT_TRUE(ran);
    }

    // Runs the act with the deletion windows of the reference objects answered "OK" whenever one shows
    // modally, and the questions answered "Да".
    void WithDeletionWindowsConfirmed(const std::function<void()>& act) {
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* group = qobject_cast<TfrmCanDeleteGroup*>(modal))
                group->OkButton()->click();
            else if (auto* object = qobject_cast<TfrmCanDeleteObjectEx*>(modal))
                object->OkButton()->click();
        });
        confirm.start(10);
        for (int i = 0; i < 4; ++i)
            dialogs.Answer(mrYes);
        act();
        confirm.stop();
        dialogs.Clear();
    }

    // The delete command a user reaches for the selected object: the instance pane's for an instance,
    // the window's for the rest.
    void DeleteSelected(TPick pick) {
        if (pick == TPick::Instance) {
            auto* pane = dynamic_cast<TfrmSortamentEx*>(Zones()->SortamentExForm);
            ASSERT_NE(pane, nullptr);
            pane->UpdateActions();
            ASSERT_TRUE(pane->ActionDelete->isEnabled());
            WithDeletionWindowsConfirmed([&] { pane->ActionDelete->trigger(); });
        } else {
            form->TreeZone()->UpdateView();
            ASSERT_TRUE(A("ActionDelete")->isEnabled());
            WithDeletionWindowsConfirmed([&] { A("ActionDelete")->trigger(); });
        }
        QCoreApplication::processEvents();
    }

    int DataCheckActionCount() {
        TfrmToolsDataDoctor window(space, form);
        return window.Actions().Count();
    }

    // The index of the data check's action with the caption (-1 without one).
    int DataCheckAction(const QString& caption) {
        TfrmToolsDataDoctor window(space, form);
        for (int i = 0; i < window.Actions().Count(); ++i)
            if (window.Actions().Action(i)->CheckBox()->text() == caption)
                return i;
        return -1;
    }
};

// "Обновить" with each kind of object selected: the window lives and shows the same object, read again
// from the reloaded catalogue, in the tree and in every pane.
TEST_F(LifetimeTest, RefreshShowsTheSelectedObjectAgain) {
    for (const TPickCase& c : kPicks) {
        SCOPED_TRACE(c.what);
        Select(c.pick);
        const TShown before = Shown();
        EXPECT_NE(before.related, QStringLiteral("none"));
        A("ActionRefreshSystem")->trigger();
        EXPECT_EQ(Shown(), before);
        // And once more, the panes bound to the reloaded objects now.
        A("ActionRefreshSystem")->trigger();
        EXPECT_EQ(Shown(), before);
    }
}

// Each action of the data check, run through its window with each kind of object selected: the window
// lives and shows the same object afterwards.
TEST_F(LifetimeTest, DataCheckActionsShowTheSelectedObjectAgain) {
    const int actions = DataCheckActionCount();
    ASSERT_GE(actions, 4);
    for (const TPickCase& c : kPicks)
        for (int action = 0; action < actions; ++action) {
            SCOPED_TRACE(
                QStringLiteral("%1, action %2").arg(QString::fromUtf8(c.what)).arg(action).toStdString());
            Select(c.pick);
            const TShown before = Shown();
            RunDataCheckAction(action);
            EXPECT_EQ(Shown(), before);
        }
}

// A deletion of the selected object of each kind: the window lives; what it shows afterwards is another
// object in every pane (none of them keeps the deleted one), before and after a refresh.
TEST_F(LifetimeTest, DeletionLeavesNoPaneOnTheDeletedObject) {
    // The instance first: deleting the others takes instances with them.
    for (TPick pick : {TPick::Instance, TPick::Document, TPick::Sortament, TPick::Material, TPick::Group}) {
        const auto c = std::find_if(std::begin(kPicks), std::end(kPicks),
                                    [pick](const TPickCase& k) { return k.pick == pick; });
        SCOPED_TRACE(c->what);
        Select(pick);
        const QString deleted = Name(Find(pick));
        const qint32 id = Find(pick)->id();
        DeleteSelected(pick);
        osys::Object* still = System().findById(id);
        EXPECT_TRUE(!still || still->isDeleted()) << "the demo catalogue's object is deletable";
        for (const char* when : {"deleted", "refreshed"}) {
            SCOPED_TRACE(when);
            if (QLatin1String(when) == QLatin1String("refreshed"))
                A("ActionRefreshSystem")->trigger();
            const TShown after = Shown();
            EXPECT_NE(after.current, deleted);
            EXPECT_NE(after.related, deleted);
            EXPECT_NE(after.properties, deleted);
        }
    }
}

namespace {

class SearchLifetimeTest : public LifetimeTest {
protected:
    void TearDown() override {
        FreeSearch();
        TfrmQorSearch::KeptConditions().clear();
        LifetimeTest::TearDown();
    }
    // "Поиск..." of the catalogue window.
    TfrmQorSearch* OpenSearch() {
        A("ActionSearch")->trigger();
        QCoreApplication::processEvents();
        TfrmQorSearch* window = TfrmQorSearch::DesktopWindow();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(window->isVisible());
        }
        return window;
    }
    // Materials under "Пластмассы", as the scope dialog sets it.
    void ScopePlastics(TfrmQorSearch* w) {
        TMaterialGroup* plastics = Named<TMaterialGroup>("Пластмассы");
        ASSERT_NE(plastics, nullptr);
        w->SelectKind(1);
        w->Search->GetScopeItem()->SetObjectKind(1);
        w->Search->GetScopeItem()->SetScopeNode(plastics);
        w->ShowScope();
        ASSERT_TRUE(w->cbRangeContext->isChecked());
        ASSERT_TRUE(w->edContext->text().contains(QStringLiteral("Пластмассы")))
            << w->edContext->text().toStdString();
    }
};

} // namespace

// The scope group is deleted while the search window is closed: the window opens again showing no scope
// chosen, and "Найти" does not run wider than the user asked: the lost scope is named, nothing found.
TEST_F(SearchLifetimeTest, DeletedScopeGroupShowsAsNoneChosenAndNeverWidens) {
    TfrmQorSearch* w = OpenSearch();
    ASSERT_NE(w, nullptr);
    ScopePlastics(w);
    w->ActionExit->trigger();
    ASSERT_FALSE(w->isVisible());
    Select(TPick::Group);
    DeleteSelected(TPick::Group);
    ASSERT_EQ(Named<TMaterialGroup>("Пластмассы"), nullptr);

    w = OpenSearch();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Search->GetScopeItem()->ScopeNode(), nullptr);
    EXPECT_EQ(w->edContext->text(), QString());
    EXPECT_FALSE(w->cbRangeContext->isChecked());
    EXPECT_FALSE(w->btnContext->isEnabled());
    dialogs.Clear();
    w->ActionSearch->trigger();
    EXPECT_EQ(w->Search->Result().Count(), 0) << "run over the whole kind";
    EXPECT_TRUE(dialogs.MessageTexts().join('\n').contains(QStringLiteral("Область поиска")))
        << dialogs.MessageTexts().join('\n').toStdString();
    dialogs.Clear();
    w->ActionExit->trigger();
}

// A search window kept closed with its scope and a refresh or a data check that reads the catalogue
// again: the window opens again over the reloaded catalogue with the same scope.
TEST_F(SearchLifetimeTest, KeptSearchWindowFollowsTheReloadedCatalogue) {
    const int actions = DataCheckActionCount();
    for (int action = -1; action < actions; ++action) {
        SCOPED_TRACE(action < 0 ? std::string("refresh") : "data check action " + std::to_string(action));
        TfrmQorSearch* w = OpenSearch();
        ASSERT_NE(w, nullptr);
        ScopePlastics(w);
        w->ActionExit->trigger();
        Select(TPick::Material);
        if (action < 0)
            A("ActionRefreshSystem")->trigger();
        else
            RunDataCheckAction(action);
        w = OpenSearch();
        ASSERT_NE(w, nullptr);
        osys::Object* node = w->Search->GetScopeItem()->ScopeNode();
        EXPECT_EQ(node, Named<TMaterialGroup>("Пластмассы")) << "the group of the reloaded catalogue";
        EXPECT_TRUE(w->edContext->text().contains(QStringLiteral("Пластмассы")));
        w->ActionSearch->trigger();
        EXPECT_GT(w->Search->Result().Count(), 0);
        w->ActionExit->trigger();
    }
}

// The catalogue window closes (its session ended by a client, the program ended) while a command of the
// search window opened from it waits for the user in a dialog: the command goes on in the window and
// search it was pressed in when the dialog ends, and the window is freed after it, its conditions kept.
namespace {

class SearchCommandWaitsTest : public SearchLifetimeTest {
protected:
    void CloseCatalogueWhileWaiting(const std::function<void(TfrmQorSearch*)>& press,
                                    const std::function<bool(QDialog*)>& isItsDialog) {
        TfrmQorSearch* w = OpenSearch();
        ASSERT_NE(w, nullptr);
        ScopePlastics(w);
        const QPointer<TfrmQorSearch> window(w);
        bool shown = false;
        testsupport::WhenModalWindow(
            isItsDialog,
            [&](QDialog*) {
                form->close();
                EXPECT_TRUE(window) << "freed while its command waits";
            },
            &shown);
        press(w);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(window) << "freed under its own command";
        EXPECT_FALSE(window->ActionFavorites->isChecked());
        QCoreApplication::processEvents();
        EXPECT_FALSE(window) << "kept after its command ended";
        EXPECT_EQ(TfrmQorSearch::DesktopWindow(), nullptr);
        EXPECT_FALSE(TfrmQorSearch::KeptConditions().isEmpty()) << "the scope kept";
        dialogs.Clear();
        delete session;
        session = nullptr;
        form = nullptr;
    }
};

} // namespace

TEST_F(SearchCommandWaitsTest, InTheFavouritesPicker) {
    CloseCatalogueWhileWaiting([](TfrmQorSearch* w) { QTest::keyClick(w, Qt::Key_F6); },
                               [](QDialog* d) { return qobject_cast<TfrmFavorites*>(d) != nullptr; });
}

TEST_F(SearchCommandWaitsTest, InANewConditionsDialog) {
    CloseCatalogueWhileWaiting([](TfrmQorSearch* w) { w->ActionAddCondition->trigger(); },
                               [](QDialog* d) { return qobject_cast<TfrmQorSearch*>(d) == nullptr; });
}

// The analogs window of a material whose material, and one of the analogs found, are deleted while the
// window is open (another session's deletion reaching this one): the window lives, the found object
// leaves the list and the count, and a new search runs without the deleted material.
TEST_F(LifetimeTest, AnalogsWindowShowsItsDeletedObjectsGone) {
    Select(TPick::Material);
    TMaterial* steel20 = Named<TMaterial>("Сталь 20");
    ASSERT_NE(steel20, nullptr);
    const QString steel20Name = Name(steel20);
    // Сталь 20's values are numbers, as the value editor stores one (a value without a format gives no
    // condition and never widens the search to every material), and two other materials hold them too,
    // so that they are its analogs.
    ASSERT_NO_FATAL_FAILURE(GiveSteel20Analogs());
    bool ran = false;
    QStringList rowsBefore, rowsAfter, rowsAgain;
    QString countAfter, gone;
    int foundBefore = 0, foundAfter = 0;
    const QString material = QStringLiteral("Сталь 20");
    WhenModal(
        [&](QDialog* d) {
            auto* w = qobject_cast<TfrmObjectAnalogs*>(d);
            ASSERT_NE(w, nullptr);
            auto rows = [w] {
                QStringList list;
                for (int r = 0; r < w->tvResults->topLevelItemCount(); ++r)
                    list << w->tvResults->topLevelItem(r)->text(0);
                return list;
            };
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
            rowsBefore = rows();
            foundBefore = w->FoundCount();
            ASSERT_GT(w->tvResults->topLevelItemCount(), 0);
            // The first material found is focused and shown in the panel; it and the window's material go.
            int row = 0;
            osys::Object* analog = nullptr;
            for (; row < w->tvResults->topLevelItemCount() && !analog; ++row) {
                auto* o = static_cast<osys::Object*>(
                    w->tvResults->topLevelItem(row)->data(0, Qt::UserRole + 1).value<void*>());
                if (dynamic_cast<TMaterial*>(o))
                    analog = o;
            }
            ASSERT_NE(analog, nullptr);
            gone = rowsBefore.at(--row);
            w->tvResults->setCurrentItem(w->tvResults->topLevelItem(row));
            ASSERT_TRUE(w->FoundObjects().contains(analog));
            ASSERT_NE(analog, steel20);
            TUndoManager* undo = space->UndoManager();
            undo->BeginChanges();
            analog->deleteObject();
            steel20->deleteObject();
            undo->CommitChanges();
            QCoreApplication::processEvents();
            rowsAfter = rows();
            foundAfter = w->FoundCount();
            countAfter = w->lbCount->text();
            w->UpdateActions();
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
            rowsAgain = rows();
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        },
        &ran);
    A("ActionAnalogs")->trigger();
    ASSERT_TRUE(ran);
    ASSERT_FALSE(rowsBefore.isEmpty());
    QStringList left = rowsBefore;
    left.removeOne(gone);
    EXPECT_EQ(rowsAfter, left);
    EXPECT_EQ(foundAfter, foundBefore - 1);
    EXPECT_EQ(countAfter, QStringLiteral("Найдено объектов: %1").arg(foundBefore - 1));
    EXPECT_FALSE(rowsAgain.contains(gone));
    EXPECT_FALSE(rowsAgain.contains(material));
    // Nothing of the catalogue window keeps the deleted material.
    const TShown shown = Shown();
    EXPECT_NE(shown.current, steel20Name);
    EXPECT_NE(shown.related, steel20Name);
    EXPECT_NE(shown.properties, steel20Name);
}

namespace {

// The demo catalogue with 2500 more instances, copies of one of its own with the name "x", so that the
// designation sync works through more objects than the forms are refreshed after.
class LargeCatalogueLifetimeTest : public LifetimeTest {
protected:
    static constexpr int kAdded = 2500;

    void Prepare(const QString& file) override {
        file_ = file;
        const QString copies =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                .arg(kAdded);
        Exec(copies +
             QStringLiteral("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) SELECT 900000 + i, o.BOLD_TYPE "
                            "FROM n, (SELECT BOLD_TYPE FROM SORTAMENTEX LIMIT 1) o"));
        Exec(copies + QStringLiteral("INSERT INTO SORTAMENTEX (BOLD_ID, BOLD_TYPE, OBJECTID, NAME, "
                                     "SORTAMENTMATERIAL, TYPOSIZEVALUE) SELECT 900000 + i, s.BOLD_TYPE, "
                                     "printf('L%032d', i), 'x', s.SORTAMENTMATERIAL, s.TYPOSIZEVALUE "
                                     "FROM n, (SELECT * FROM SORTAMENTEX ORDER BY BOLD_ID LIMIT 1) s"));
    }

    // The catalogue file through a connection of its own (the window keeps its own).
    void WithFile(const std::function<void(QSqlDatabase&)>& act) {
        const QString name = QStringLiteral("large-catalogue");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file_);
            if (db.open() && platform::sql::registerSQLiteCollations(db))
                act(db);
            else
                ADD_FAILURE() << db.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    void Exec(const QString& statement) {
        WithFile([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        });
    }

    // The instance names as the catalogue file holds them, how many of each.
    QMap<QString, int> StoredNames() {
        QMap<QString, int> names;
        WithFile([&](QSqlDatabase& db) {
            QSqlQuery q(QStringLiteral("SELECT NAME FROM SORTAMENTEX"), db);
            while (q.next())
                ++names[q.value(0).toString()];
        });
        return names;
    }

    QString file_;
};

} // namespace

// The designation sync through the data check's window over more than 2000 instances, with the forms
// of the program listening: a write refused at an instance past the 2000th keeps every name as it was
// (one unit), with the refusal shown; the run then names every instance, kept in the file; the window
// lives and shows its object again.
TEST_F(LargeCatalogueLifetimeTest, DesignationSyncIsOneUnitOverEveryInstance) {
    // The pairs get technical conditions whose pattern forms a designation.
    testsupport::GiveInstancesDesignations(System());
    space->SystemPersistence()->save();
    const QMap<QString, int> before = StoredNames();
    ASSERT_EQ(before.value(QStringLiteral("x")), kAdded);
    const int action = DataCheckAction(QStringLiteral("Синхронизация обозначений экземпляров сортаментов"));
    ASSERT_GE(action, 0);
    Select(TPick::Material);
    const TShown shown = Shown();
    auto run = [&] {
        bool ran = false, done = false;
        WhenModal(
            [&](QDialog* d) {
                auto* window = qobject_cast<TfrmToolsDataDoctor*>(d);
                ASSERT_NE(window, nullptr);
                TDataDoctorAction* sync = window->Actions().Action(action);
                sync->CheckBox()->click();
                QTest::mouseClick(window->btnStart, Qt::LeftButton);
                done = sync->Done();
                QTest::mouseClick(window->btnClose, Qt::LeftButton);
            },
            &ran);
        form->UpdateCommands();
        A("ActionDataDoctor")->trigger();
        EXPECT_TRUE(ran);
        return done;
    };

    Exec(QStringLiteral("CREATE TRIGGER REFUSE_SORTAMENTEX BEFORE UPDATE ON SORTAMENTEX WHEN OLD.BOLD_ID = "
                        "902200 BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END"));
    EXPECT_FALSE(run());
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(StoredNames(), before);
    // Told in the program's words, never the database's own text.
    EXPECT_TRUE(
        dialogs.MessageTexts().join('\n').contains(QStringLiteral("база данных отказалась их записать")))
        << dialogs.MessageTexts().join('\n').toStdString();
    dialogs.Clear();

    Exec(QStringLiteral("DROP TRIGGER REFUSE_SORTAMENTEX"));
    EXPECT_TRUE(run());
    EXPECT_EQ(Shown(), shown);
    const QMap<QString, int> after = StoredNames();
    EXPECT_EQ(after.value(QStringLiteral("x")), 0) << "every copy named";
    int total = 0, all = 0;
    for (int n : after)
        total += n;
    for (int n : before)
        all += n;
    EXPECT_EQ(total, all);
    // The copies all take their pair's designation.
    const auto most = std::max_element(after.begin(), after.end());
    EXPECT_GE(*most, kAdded) << most.key().toStdString();
}

// The window after "Обновить" with a material selected, for a look under Xvfb (VD_SCREENSHOT_DIR).
TEST_F(LifetimeTest, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    form->resize(1400, 900);
    Select(TPick::Material);
    A("ActionRefreshSystem")->trigger();
    QTest::qWait(300);
    EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/catalogue-after-refresh.png")));
}

} // namespace
