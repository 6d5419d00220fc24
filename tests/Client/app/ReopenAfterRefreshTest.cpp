// What outlives one reading of the catalogue (the windows its commands keep between calls, the program
// clipboard, the focus of the typo-size pane) over "Обновить": the program's catalogue window with all
// its real panes, over a copy of the demo catalogue, driven as a user drives it.
#include "Client/base/UndoManager.h"
#include "Client/catalogue/copy/CloneObjectImpl.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/catalogue/properties/Properties.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/reference/wizard/GroupWizard.h"
#include "Client/reference/wizard/qorWizard.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "testsupport/catalogue/app/ProgramHarness.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"
#include "testsupport/ui/WizardShown.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// What is selected in the catalogue window before its command runs (the commands that act on the
// selected element need one).
enum class TStart { Nothing, Material, Sortament };

// A command of the catalogue window's menus and tool bars that opens a window (modal or not). The window
// is used as a user uses it: a click on the first row of its first list or tree (on the empty list when
// none shows a row); nested names a command of that window that opens the window kept between calls (the
// coating kinds of the coatings tool), which is then the one used.
struct TWindowCommand {
    const char* command;
    TStart start;
    const char* nested;
};

const TWindowCommand kWindowCommands[] = {
    {"ActionContextManager", TStart::Nothing, nullptr},
    {"ActionCoating", TStart::Nothing, "ActionCoatingKinds"},
    {"ActionCoating", TStart::Nothing, nullptr},
    {"ActionShowAtToolCoating", TStart::Material, nullptr},
    {"ActionGlue", TStart::Nothing, nullptr},
    {"ActionShowAtToolGlue", TStart::Material, nullptr},
    {"ActionPairProperties", TStart::Nothing, nullptr},
    {"ActionShowAtToolPair", TStart::Material, nullptr},
    {"ActionComposites", TStart::Nothing, nullptr},
    {"ActionShowAtToolComposite", TStart::Material, nullptr},
    {"ActionSuppliers", TStart::Nothing, nullptr},
    {"ActionSearch", TStart::Nothing, nullptr},
    {"ActionFavorites", TStart::Nothing, nullptr},
    {"ActionPropDefManager", TStart::Nothing, nullptr},
    {"ActionSortamentExAll", TStart::Nothing, nullptr},
    {"ActionCodification2", TStart::Nothing, nullptr},
    {"ActionCodificator", TStart::Nothing, nullptr},
    {"ActionAdminCategoryAll", TStart::Nothing, nullptr},
    {"ActionCategoriesManager", TStart::Material, nullptr},
    {"ActionFilterCategories", TStart::Nothing, nullptr},
    {"ActionAbilityEditor", TStart::Material, nullptr},
    {"ActionAnalogs", TStart::Material, nullptr},
    {"ActionSetup", TStart::Nothing, nullptr},
    {"ActionDataDoctor", TStart::Nothing, nullptr},
    {"ActionInform", TStart::Material, nullptr},
    {"ActionUpdate", TStart::Material, nullptr},
    {"ActionCloneObject", TStart::Sortament, nullptr},
};

QString Name(osys::Object* o) {
    return o ? QStringLiteral("%1 %2").arg(o->classInfo()->name).arg(o->id()) : QStringLiteral("none");
}

// The first visible list or tree of the window that shows a row; else its first visible one.
QAbstractItemView* FirstView(QWidget* window) {
    QAbstractItemView* any = nullptr;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model())
            continue;
        if (view->model()->rowCount() > 0 && !view->visualRect(view->model()->index(0, 0)).isEmpty())
            return view;
        if (!any)
            any = view;
    }
    return any;
}

void ClickRow(QAbstractItemView* view, int row) {
    const QModelIndex cell = view->model()->index(row, 0);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    osys::displayAll();
}

// A click on the first row of the window's first list or tree (its corner when it shows none); the view
// and the row's text as drawn. The window's title when it has no list at all.
QString ClickFirstRow(QWidget* window) {
    QAbstractItemView* view = FirstView(window);
    if (!view)
        return QStringLiteral("window ") + window->windowTitle();
    if (view->model()->rowCount() == 0) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        osys::displayAll();
        return view->objectName() + QStringLiteral(": empty");
    }
    ClickRow(view, 0);
    return view->objectName() + QLatin1Char(':') + view->model()->index(0, 0).data().toString();
}

class ReopenAfterRefreshTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
    }
    // The kept property manager belongs to the program of one test.
    void TearDown() override {
        delete ExistingPropDefManager();
        ProgramWindowTest::TearDown();
    }

    mainwindow::TqorZonesManager* Zones() { return form->ZonesManager(); }

    // The instance of the demo catalogue with the code (Круг горячекатаный of Сталь 20 has several).
    TSortamentEx* Instance(const char* code) {
        for (TSortamentEx* i : extentOf<TSortamentEx>(*space->GetSystem()))
            if (i->GetCode() == QString::fromUtf8(code))
                return i;
        return nullptr;
    }

    void Show(osys::Object* object) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(object), 0)) << Name(object).toStdString();
        // Where the user's focus is once the object was picked in its tree.
        if (TcxBoldTreeView* tree = form->CurrentTree(); tree && !dynamic_cast<TSortamentEx*>(object))
            tree->setFocus();
        osys::displayAll();
    }

    void Select(TStart start) {
        if (start == TStart::Material)
            Show(Named<TMaterial>("Сталь 20"));
        else if (start == TStart::Sortament)
            Show(Named<TSortament>("Круг горячекатаный"));
        form->TreeZone()->UpdateView();
        form->UpdateCommands();
    }

    // Runs the command, uses the window it opens once and closes it; answers what the use clicked. With
    // leftOpen, a window that is not modal stays open and is answered there.
    QString OpenUseClose(const TWindowCommand& c, QPointer<QWidget>* leftOpen = nullptr) {
        Select(c.start);
        QAction* command = A(c.command);
        EXPECT_TRUE(command->isEnabled()) << c.command;
        QString clicked;
        const auto use = [&](QWidget* window) {
            if (!c.nested) {
                clicked = ClickFirstRow(window);
                return;
            }
            auto* inner = window->findChild<QAction*>(QString::fromLatin1(c.nested));
            ASSERT_NE(inner, nullptr) << c.nested;
            const bool ran = testsupport::WhenModalWhile([window](QDialog* d) { return d != window; },
                                                         [&](QDialog* d) { clicked = ClickFirstRow(d); },
                                                         [inner] { inner->trigger(); });
            EXPECT_TRUE(ran) << c.nested;
        };
        const QWidgetList before = VisibleWindows();
        const bool modal = testsupport::WhenModalWhile(
            [](QDialog*) { return true; }, [&](QDialog* d) { use(d); }, [command] { command->trigger(); });
        osys::displayAll();
        if (!modal) {
            // A window that is not modal: the one that showed.
            QWidget* window = nullptr;
            for (QWidget* w : VisibleWindows())
                if (!before.contains(w))
                    window = w;
            EXPECT_NE(window, nullptr) << c.command << ": no window opened";
            if (window) {
                use(window);
                if (leftOpen)
                    *leftOpen = window;
                else
                    window->close();
                osys::displayAll();
            }
        }
        // The window system gives the catalogue window back its activity.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        EXPECT_FALSE(clicked.isEmpty()) << c.command;
        return clicked;
    }

    static QWidgetList VisibleWindows() {
        QWidgetList list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                list << w;
        return list;
    }

    // A root group of the class with one leaf in it.
    template <class TGroup, class TLeaf> void AddGroupWithLeaf(const char* group, const char* leaf) {
        osys::ObjectSpace& system = *space->GetSystem();
        auto* g = static_cast<TGroup*>(system.create(QString::fromUtf8(TGroup::ClassName)));
        g->SetName(QString::fromUtf8(group));
        auto* l = static_cast<TLeaf*>(system.create(QString::fromUtf8(TLeaf::ClassName)));
        l->SetName(QString::fromUtf8(leaf));
        l->SetPartOf(g);
    }

    // The demo catalogue has no contexts, no coating kinds and no object categories: one of each, stored,
    // for their windows' trees to show.
    void StoreAContextACoatingAndACategory() {
        TUndoManager* undo = space->UndoManager();
        undo->BeginChanges();
        AddGroupWithLeaf<TContextGroup, TContext>("Условия эксплуатации", "Морская вода");
        AddGroupWithLeaf<TCoatingGroup, TCoating>("Металлические", "Цинкование");
        AddGroupWithLeaf<TAdmCategoryGroup, TAdmCategory>("Категории материалов", "Конструкционные");
        undo->CommitChanges();
    }

    void Refresh() {
        A("ActionRefreshSystem")->trigger();
        osys::displayAll();
    }

    // "Свойства..." of the catalogue window, left open beside it: the kept property manager.
    TfrmPropDefManager* OpenPropertyManager() {
        A("ActionPropDefManager")->trigger();
        osys::displayAll();
        TfrmPropDefManager* manager = ExistingPropDefManager();
        EXPECT_TRUE(manager && manager->isVisible());
        return manager;
    }

    // The rows the manager's tabs draw at their top level, tab by tab.
    static QStringList DrawnRows(TfrmPropDefManager* manager) {
        QStringList rows;
        for (int tab = 0; tab < manager->pc->count(); ++tab) {
            if (!manager->pc->isTabVisible(tab))
                continue;
            TfrmDomainPropDefs* frame = manager->FrameOf(tab);
            if (!frame) {
                rows << manager->pc->tabText(tab) + QStringLiteral(": no tree");
                continue;
            }
            QAbstractItemModel* model = frame->btv->model();
            for (int r = 0; r < model->rowCount(); ++r)
                rows << manager->pc->tabText(tab) + QStringLiteral(": ") +
                            model->index(r, 0).data().toString();
        }
        return rows;
    }

    // F4 on the manager's current row, as the user presses it there: the name its wizard shows, the
    // wizard then cancelled; empty when no wizard opened.
    QString ChangeCurrentRow(TfrmPropDefManager* manager) {
        manager->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(manager));
        TfrmDomainPropDefs* frame = manager->ActiveFrame();
        if (!frame)
            return {};
        frame->btv->setFocus();
        QString name;
        bool shown = false;
        testsupport::WhenWizardShown(
            [&](TkxWizardForm* w) {
                QWidget* field = nullptr;
                if (auto* host = dynamic_cast<IWizardHostForm*>(w->Wizard()->parent()))
                    field = host->NameControl();
                if (auto* group = qobject_cast<TfrmGroupWizard*>(w->Wizard()->parent()); !field && group)
                    field = group->edName;
                if (auto* edit = qobject_cast<QLineEdit*>(field))
                    name = edit->text();
                else if (auto* combo = qobject_cast<QComboBox*>(field))
                    name = combo->currentText();
                w->Wizard()->Cancel();
            },
            &shown);
        QTest::keyClick(frame->btv, Qt::Key_F4);
        osys::displayAll();
        EXPECT_TRUE(shown) << "F4 opened no wizard";
        return name;
    }
};

// Every command of the catalogue window that opens a window, after "Обновить": the window opens again
// (a kept one too), shows the reloaded catalogue as it showed the one before, and takes a click.
TEST_F(ReopenAfterRefreshTest, EveryWindowOpensAgainAfterTheCatalogueIsReadAgain) {
    StoreAContextACoatingAndACategory();
    for (const TWindowCommand& c : kWindowCommands) {
        SCOPED_TRACE(std::string(c.command) + (c.nested ? std::string(" > ") + c.nested : std::string()));
        const QString first = OpenUseClose(c);
        Refresh();
        EXPECT_EQ(OpenUseClose(c), first);
        dialogs.Clear();
    }
}

// The windows kept hidden between their openings (the property-definition manager, the coating kinds,
// the contexts...). Every window of the table used and closed, then the program goes over to another
// catalogue (the first one's objects and evaluator freed): each opens again on the other catalogue,
// draws it as it drew the first and takes a click; the element clicked in the kept manager is one of the
// catalogue open now.
TEST_F(ReopenAfterRefreshTest, EveryWindowOpensAgainOnAnotherCatalogue) {
    StoreAContextACoatingAndACategory();
    QStringList first;
    for (const TWindowCommand& c : kWindowCommands)
        first << OpenUseClose(c);
    dialogs.Clear();
    ASSERT_NE(ExistingPropDefManager(), nullptr) << "the manager is kept";

    form->close();
    QCoreApplication::processEvents();
    delete session;
    session = nullptr;
    form = nullptr;
    ASSERT_NE(OpenEditing(QSize(1200, 800)), nullptr);
    StoreAContextACoatingAndACategory();
    for (size_t i = 0; i < std::size(kWindowCommands); ++i) {
        const TWindowCommand& c = kWindowCommands[i];
        SCOPED_TRACE(std::string(c.command) + (c.nested ? std::string(" > ") + c.nested : std::string()));
        EXPECT_EQ(OpenUseClose(c), first[int(i)]);
        dialogs.Clear();
    }

    // The manager once more, left open.
    A("ActionPropDefManager")->trigger();
    osys::displayAll();
    TfrmPropDefManager* kept = ExistingPropDefManager();
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->isVisible());
    ClickFirstRow(kept);
    osys::Object* clicked = kept->CurrentElement();
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(&clicked->space(), space->GetSystem());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    kept->close();
    delete kept;
}

// Every window of the table that is not modal, used and left open beside the catalogue window while
// "Обновить" reads the catalogue anew: a window that stays on the screen draws the catalogue read anew
// as it drew the one before and takes a click there (none stays empty or holds objects of the catalogue
// thrown away); the tools that close with the catalogue are gone, not left behind.
TEST_F(ReopenAfterRefreshTest, EveryWindowLeftOpenShowsTheReReadCatalogue) {
    StoreAContextACoatingAndACategory();
    for (const TWindowCommand& c : kWindowCommands) {
        if (c.nested)
            continue;
        SCOPED_TRACE(c.command);
        QPointer<QWidget> window;
        const QString clicked = OpenUseClose(c, &window);
        if (!window)
            continue; // modal: nothing stays open over the catalogue window's commands
        Refresh();
        if (window && window->isVisible()) {
            EXPECT_EQ(ClickFirstRow(window), clicked);
            window->close();
            osys::displayAll();
        }
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
        dialogs.Clear();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
}

// The panes docked in the catalogue window, each drawing what the object shown in the tree has (a
// material; an instance of a pair with its typo-size rows), over "Обновить" with nothing clicked after
// it: every pane draws the same rows as before, and a click on its first row picks an object of the
// catalogue read anew.
TEST_F(ReopenAfterRefreshTest, EveryDockedPaneDrawsTheReReadCatalogueAtOnce) {
    const auto drawn = [&](QWidget* pane) {
        QStringList rows;
        for (QAbstractItemView* view : pane->findChildren<QAbstractItemView*>()) {
            // The pane's own lists (the grids' helper views have no name).
            if (!view->isVisible() || !view->model() || view->objectName().isEmpty())
                continue;
            // The columns the user sees, a row's texts side by side.
            const auto* table = qobject_cast<QTableView*>(view);
            const auto* tree = qobject_cast<QTreeView*>(view);
            QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList texts;
                for (int c = 0; c < model->columnCount(); ++c)
                    if (!(table && table->isColumnHidden(c)) && !(tree && tree->isColumnHidden(c)))
                        texts << model->index(r, c).data().toString();
                rows << view->objectName() + QLatin1Char(':') + texts.join(QLatin1Char('|'));
            }
        }
        return rows;
    };
    const auto panes = [&] {
        QList<QPointer<QWidget>> list;
        for (TCustomZone* zone : Zones()->Zones().items())
            if (QWidget* control = zone->GetControl(); control && control != form && control->isVisible())
                list << QPointer<QWidget>(control);
        return list;
    };
    for (const bool instance : {false, true}) {
        // Looked up in the catalogue open now (the one before is freed by the first round).
        osys::Object* shown = instance ? static_cast<osys::Object*>(Instance("КР20-20"))
                                       : static_cast<osys::Object*>(Named<TMaterial>("Сталь 20"));
        ASSERT_NE(shown, nullptr);
        SCOPED_TRACE(Name(shown).toStdString());
        Show(shown);
        const QList<QPointer<QWidget>> before = panes();
        ASSERT_FALSE(before.isEmpty());
        QList<QStringList> rows;
        int filled = 0;
        for (const QPointer<QWidget>& pane : before) {
            rows << drawn(pane);
            filled += !rows.back().isEmpty();
        }
        ASSERT_GE(filled, 2) << "panes with rows to compare";
        Refresh();
        for (int i = 0; i < before.size(); ++i) {
            QWidget* pane = before[i];
            ASSERT_NE(pane, nullptr);
            SCOPED_TRACE(pane->metaObject()->className());
            EXPECT_TRUE(pane->isVisible());
            EXPECT_EQ(drawn(pane), rows[i]);
        }
        for (const QPointer<QWidget>& pane : before) {
            QAbstractItemView* view = FirstView(pane);
            if (!view || view->model()->rowCount() == 0)
                continue;
            ClickRow(view, 0);
            if (auto* grid = dynamic_cast<BoldGridViewBase*>(view))
                if (osys::Object* o = grid->GetFocusedObject())
                    EXPECT_EQ(&o->space(), space->GetSystem()) << pane->metaObject()->className();
        }
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
}

// "Свойства..." left open beside the catalogue window while "Обновить" reads the catalogue anew: the
// manager stays on the screen, draws the re-read catalogue as it drew the one before (no empty tabs, no
// objects of the catalogue thrown away), and its commands work on it (a click, F4 on the row).
TEST_F(ReopenAfterRefreshTest, TheOpenPropertyManagerShowsTheReReadCatalogue) {
    QPointer<TfrmPropDefManager> manager = OpenPropertyManager();
    ASSERT_NE(manager, nullptr);
    const QStringList drawn = DrawnRows(manager);
    ASSERT_FALSE(drawn.isEmpty());
    const QString clicked = ClickFirstRow(manager);
    const QString named = ChangeCurrentRow(manager);
    ASSERT_FALSE(named.isEmpty());
    const QString shown = Name(manager->CurrentElement());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        Refresh();
        ASSERT_NE(manager, nullptr) << "the manager went with the catalogue";
        EXPECT_TRUE(manager->isVisible());
        EXPECT_EQ(DrawnRows(manager), drawn);
        EXPECT_EQ(Name(manager->CurrentElement()), shown) << "the element it showed, found again";
        EXPECT_EQ(ClickFirstRow(manager), clicked);
        osys::Object* current = manager->CurrentElement();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(&current->space(), space->GetSystem()) << "an object of the catalogue read anew";
        EXPECT_EQ(ChangeCurrentRow(manager), named);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    }
    manager->close();
}

// A new group made in the open property manager's visit (its OK not pressed yet), then "Обновить": the
// reading saves it as it saves all pending work, and the manager draws it in the catalogue read anew.
// With that save refused the user is told once, the visit is undone as a whole (the file holds no such
// group), and the manager stays, drawing what the file holds, with its commands at work.
TEST_F(ReopenAfterRefreshTest, ThePropertyManagersVisitOverARefreshIsSavedOrUndoneAndTold) {
    namespace faults = osys::persist::faults;
    const auto groupsNamed = [&](const QString& name) {
        int n = 0;
        for (TPropDefGroup* g : extentOf<TPropDefGroup>(*space->GetSystem()))
            n += g->GetName() == name;
        return n;
    };
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "saved");
        const QString name =
            refused ? QStringLiteral("Группа не сохранится") : QStringLiteral("Группа сохранится");
        QPointer<TfrmPropDefManager> manager = OpenPropertyManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->Settings().EditMode);
        const QStringList drawn = DrawnRows(manager);
        ClickFirstRow(manager);
        manager->UpdateActions();
        ASSERT_TRUE(manager->ActionNewPropDefGroup->isEnabled());
        bool shown = false;
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [&](TfrmGroupWizard* page, TkxWizardForm* w) {
                TypeText(page->edName, name);
                testsupport::FinishWizard(w, 8);
            },
            &shown);
        manager->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
        manager->ActiveFrame()->btv->setFocus();
        QTest::keyClick(manager->ActiveFrame()->btv, Qt::Key_Insert, Qt::ControlModifier);
        osys::displayAll();
        ASSERT_TRUE(shown);
        ASSERT_EQ(groupsNamed(name), 1) << "the group is made in the visit";

        dialogs.Clear();
        if (refused)
            faults::refuseNextSave();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        Refresh();
        if (refused) {
            EXPECT_EQ(faults::refused(), 1) << "the save was never tried";
            faults::clear();
        }
        ASSERT_NE(manager, nullptr) << "the manager went with the catalogue";
        EXPECT_TRUE(manager->isVisible());
        EXPECT_EQ(groupsNamed(name), refused ? 0 : 1) << "what the catalogue read anew holds";
        const QStringList told = dialogs.MessageTexts();
        if (refused) {
            ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
            EXPECT_TRUE(told.front().contains(QStringLiteral("не сохран"))) << told.front().toStdString();
            EXPECT_EQ(DrawnRows(manager), drawn);
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
        }
        for (osys::Object* o : space->GetSystem()->dirtyObjects())
            ADD_FAILURE() << "left changed: " << Name(o).toStdString();
        // Its next command works on the catalogue read anew, and its Cancel asks nothing.
        ClickFirstRow(manager);
        EXPECT_FALSE(ChangeCurrentRow(manager).isEmpty());
        dialogs.Clear();
        manager->btnExit->click();
        osys::displayAll();
        EXPECT_FALSE(manager->isVisible());
        EXPECT_TRUE(dialogs.Asked().empty()) << dialogs.MessageTexts().join('|').toStdString();
        EXPECT_EQ(space->UndoManager()->Level(), 0);
    }
}

// The open property manager in edit mode while "Обновить" finds the catalogue refusing the write it
// probes with (a refusal of the moment): the session that could write keeps its mode, and the manager
// draws the catalogue read anew with its edit commands and a block for the rest of the visit.
TEST_F(ReopenAfterRefreshTest, ThePropertyManagerKeepsItsEditsOverARefreshWithWritesRefused) {
    QPointer<TfrmPropDefManager> manager = OpenPropertyManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->Settings().EditMode);
    const QStringList drawn = DrawnRows(manager);
    {
        // What a full disk or a file made read-only does to the writes the session's start probes with.
        QSqlQuery q(space->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_probe BEFORE INSERT ON BOLD_TYPE "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")))
            << q.lastError().text().toStdString();
    }
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Refresh();
    ASSERT_FALSE(space->ReadOnly());
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(DrawnRows(manager), drawn);
    ClickFirstRow(manager);
    manager->UpdateActions();
    EXPECT_TRUE(manager->Settings().EditMode);
    for (QAction* edit : {manager->ActionNewPropDefGroup, manager->ActionNewPropDef, manager->ActionUpdate})
        EXPECT_TRUE(edit->isVisible() && edit->isEnabled()) << edit->objectName().toStdString();
    EXPECT_EQ(space->UndoManager()->Level(), 1) << "the rest of the visit has its block";
    dialogs.Clear();
}

// A value copied into the program clipboard, the clipboard window opened and closed, "Обновить": the
// clipboard holds the same value of the reloaded catalogue, takes another copy, and a paste onto another
// material gives it both values.
TEST_F(ReopenAfterRefreshTest, ClipboardHoldsItsValuesThroughARefresh) {
    auto* properties = dynamic_cast<TfrmProperties*>(Zones()->PropertiesForm);
    ASSERT_NE(properties, nullptr);
    // The values of Сталь 20 as the properties pane lists them: the def's name and the value's text.
    // Copies the first value of Сталь 20 (as the pane lists them) of another property than those given.
    const auto copyValue = [&](const QStringList& others) -> std::pair<QString, QString> {
        Show(Named<TMaterial>("Сталь 20"));
        // Down the grid from its first row, as a user goes with the keys.
        QAbstractItemView* grid = properties->tv;
        ClickRow(grid, 0);
        QTest::keyClick(grid, Qt::Key_PageUp);
        osys::displayAll();
        for (int step = 0; step < 40; ++step, QTest::keyClick(grid, Qt::Key_Down), osys::displayAll()) {
            auto* value = dynamic_cast<TPropValue*>(properties->tv->GetFocusedObject());
            if (!value || others.contains(value->GetPropDef()->GetName()))
                continue;
            // Values the pane does not copy (a designation value) are passed by.
            properties->UpdateActions();
            if (!properties->ActionCopy->isEnabled())
                continue;
            properties->ActionCopy->trigger();
            return {value->GetPropDef()->GetName(), value->GetFormat()};
        }
        ADD_FAILURE() << "no value to copy";
        return {};
    };
    const auto held = [] {
        QStringList list;
        osys::ObjectList values;
        ClipBoard()->GetObjectsOf(QStringLiteral("PropValue"), values);
        for (osys::Object* o : values)
            if (auto* v = dynamic_cast<TPropValue*>(o))
                list << v->GetPropDef()->GetName() + QLatin1Char('=') + v->GetFormat();
        list.sort();
        return list;
    };

    const auto firstCopied = copyValue({});
    ASSERT_FALSE(firstCopied.first.isEmpty());
    bool ran = false;
    WhenModal([](QDialog* d) { EXPECT_EQ(d->windowTitle(), QStringLiteral("Буфер обмена")); }, &ran);
    A("ActionClipBoard")->trigger();
    ASSERT_TRUE(ran);
    // The window system gives the catalogue window back its activity once the modal window closed.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Refresh();
    const QStringList first{firstCopied.first + QLatin1Char('=') + firstCopied.second};
    EXPECT_EQ(held(), first) << "the value found again in the reloaded catalogue";
    osys::ObjectList values;
    ClipBoard()->GetObjectsOf(QStringLiteral("PropValue"), values);
    for (osys::Object* o : values)
        EXPECT_EQ(&o->space(), space->GetSystem()) << "an object of the reloaded catalogue";
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();

    const auto secondCopied = copyValue({firstCopied.first});
    QStringList both = first;
    both << secondCopied.first + QLatin1Char('=') + secondCopied.second;
    both.sort();
    EXPECT_EQ(held(), both);

    // The paste onto a material that has none of these values.
    auto* target = Named<TMaterial>("Д16");
    ASSERT_NE(target, nullptr);
    Show(target);
    QTest::mouseClick(properties->tv->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    osys::displayAll();
    properties->UpdateActions();
    ASSERT_TRUE(properties->ActionPaste->isEnabled());
    dialogs.Answer(mrYes);
    dialogs.Answer(mrYes);
    properties->ActionPaste->trigger();
    osys::displayAll();
    QStringList pasted;
    for (TPropValue* v : target->GetPropValue())
        if (both.contains(v->GetPropDef()->GetName() + QLatin1Char('=') + v->GetFormat()))
            pasted << v->GetPropDef()->GetName() + QLatin1Char('=') + v->GetFormat();
    pasted.sort();
    EXPECT_EQ(pasted, both);
    dialogs.Clear();
}

// A clipboard value that the reloaded catalogue no longer has (another session deleted it): the
// clipboard lets it go and says so.
TEST_F(ReopenAfterRefreshTest, ClipboardSaysWhatTheReloadedCatalogueLacks) {
    auto* properties = dynamic_cast<TfrmProperties*>(Zones()->PropertiesForm);
    ASSERT_NE(properties, nullptr);
    Show(Named<TMaterial>("Сталь 20"));
    ASSERT_GT(properties->tv->GetRecordCount(), 0);
    ClickRow(properties->tv, 0);
    auto* value = dynamic_cast<TPropValue*>(properties->tv->GetFocusedObject());
    ASSERT_NE(value, nullptr);
    properties->UpdateActions();
    properties->ActionCopy->trigger();
    ASSERT_EQ(ClipBoard()->CountOf(QStringLiteral("PropValue")), 1);
    // Another session's deletion, straight in the catalogue file.
    {
        QSqlQuery q(space->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM PROPVALUE WHERE BOLD_ID=%1").arg(value->id())))
            << q.lastError().text().toStdString();
    }
    Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.MessageTexts().isEmpty(); }, 5000));
    EXPECT_EQ(ClipBoard()->GetCount(), 0);
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Буфер обмена очищен: скопированные в него объекты не найдены в "
                                         "справочнике после обновления.")});
    dialogs.Clear();
}

// Each typo-size row of a pair focused as a user focuses it, then "Обновить": the same row is focused
// again, and the instance pane draws the instances of that row.
TEST_F(ReopenAfterRefreshTest, InstancePaneFollowsTheTypoSizeRowFocusedBeforeTheRefresh) {
    TSortamentEx* any = Instance("КР20-20");
    ASSERT_NE(any, nullptr);
    const qint32 pairId = any->GetSortamentMaterial()->id();
    Show(any);
    auto* rows = dynamic_cast<TfrmTypoSizes*>(Zones()->TypoSizesForm);
    auto* instances = dynamic_cast<TfrmSortamentEx*>(Zones()->SortamentExForm);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(instances, nullptr);
    const int count = rows->tv->GetRecordCount();
    ASSERT_GE(count, 2) << "a pair with rows to choose from";
    int withInstances = 0;
    for (int r = 0; r < count; ++r) {
        const QString text =
            static_cast<QAbstractItemView*>(rows->tv)->model()->index(r, 0).data().toString();
        SCOPED_TRACE(text.toStdString());
        ClickRow(rows->tv, r);
        ASSERT_TRUE(Zones()->TypoSizesZone->IsActive());
        ASSERT_EQ(dynamic_cast<TTypoSizeValue*>(rows->GetFocusedTypoSize())->GetItemValue(), text);
        Refresh();

        auto* focused = dynamic_cast<TTypoSizeValue*>(rows->GetFocusedTypoSize());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->GetItemValue(), text);
        // The rows the instance pane draws (each its instance's designation), against the instances of
        // the pair on the focused row.
        QStringList drawn;
        for (int i = 0; i < instances->tv->GetRecordCount(); ++i)
            if (auto* instance = dynamic_cast<TSortamentEx*>(instances->tv->GetObject(i)))
                drawn << instance->GetName();
        QStringList expected;
        auto* pair = dynamic_cast<TSortamentMaterial*>(space->GetSystem()->findById(pairId));
        ASSERT_NE(pair, nullptr);
        for (TSortamentEx* i : pair->GetSortamentEx())
            if (i->GetTypoSizeValue() == focused)
                expected << i->GetName();
        drawn.sort();
        expected.sort();
        EXPECT_EQ(drawn, expected);
        withInstances += !expected.isEmpty();
    }
    EXPECT_GE(withInstances, 2) << "rows with instances of their own";
}

// Another program renames the material that the instances' designations name, and the user presses
// "Обновить": the instance pane draws the designations of the catalogue read anew, not the pictures it drew
// from the catalogue before.
TEST_F(ReopenAfterRefreshTest, InstancePaneDrawsTheDesignationsOfTheReReadCatalogue) {
    TSortamentEx* any = Instance("КР20-20");
    ASSERT_NE(any, nullptr);
    const qint32 material = any->GetSortamentMaterial()->GetMaterial()->id();
    Show(any);
    auto* instances = dynamic_cast<TfrmSortamentEx*>(Zones()->SortamentExForm);
    ASSERT_NE(instances, nullptr);
    QAbstractItemView* grid = instances->tv;
    ASSERT_GT(grid->model()->rowCount(), 0);
    // The name cell of the first row as the pane draws it, the row not selected.
    const auto drawn = [&] {
        grid->clearSelection();
        grid->setCurrentIndex({});
        osys::displayAll();
        const QRect cell = grid->visualRect(grid->model()->index(0, TfrmSortamentEx::colName));
        return grid->viewport()->grab(cell).toImage();
    };
    const QImage before = drawn();
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(drawn(), before) << "the cell is not drawn the same twice";

    const QString file = space->ConnectionString().section(QStringLiteral("Data Source="), 1);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        QSqlQuery rename(other);
        ASSERT_TRUE(rename.exec(
            QStringLiteral("UPDATE MATERIAL SET NAME = 'Сталь 45Х' WHERE BOLD_ID = %1").arg(material)))
            << rename.lastError().text().toStdString();
        ASSERT_EQ(rename.numRowsAffected(), 1);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    Refresh();

    auto* reread = dynamic_cast<TSortamentEx*>(instances->tv->GetObject(0));
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->GetSortamentMaterial()->GetMaterial()->GetName(), QStringLiteral("Сталь 45Х"));
    EXPECT_NE(drawn(), before) << "the pane drew the designation of the catalogue read before";
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
}

} // namespace

namespace {

// "Создать копию..." of the catalogue window through the copy dialog ("O&K" when made is true, else
// "О&тмена"); the dialog's height and the gaps between its choices as it showed.
struct TCopyRun {
    int height = 0;
    int widestGap = 0;
};

class CopyCommandTest : public ReopenAfterRefreshTest {
protected:
    TCopyRun RunCopy(osys::Object* source, bool make) {
        TCopyRun run;
        Show(source);
        form->TreeZone()->UpdateView();
        EXPECT_TRUE(A("ActionCloneObject")->isEnabled());
        bool ran = false;
        WhenModalOf<TfrmCloneObject>(
            [&](TfrmCloneObject* w) {
                run.height = w->height();
                for (int i = 1; i < w->ItemCount(); ++i)
                    run.widestGap = std::max(run.widestGap, w->Item(i)->geometry().top() -
                                                                w->Item(i - 1)->geometry().bottom());
                if (make)
                    QTest::mouseClick(w->btnOK, Qt::LeftButton);
                else
                    QTest::mouseClick(w->btnExit, Qt::LeftButton);
            },
            &ran);
        A("ActionCloneObject")->trigger();
        EXPECT_TRUE(ran);
        osys::displayAll();
        return run;
    }
};

} // namespace

// With "Показать материалы с учетом применяемости" on, the copy of a sortament (which no material uses
// yet) does not show in the tree: the source is selected again and the user is told why the copy is not.
TEST_F(CopyCommandTest, ACopyTheViewHidesIsExplained) {
    QAction* abilityOnly = space->ActionAbilityOnly();
    ASSERT_NE(abilityOnly, nullptr);
    if (!abilityOnly->isChecked())
        abilityOnly->trigger();
    osys::displayAll();
    ASSERT_TRUE(space->GetCurrentConfig()->GetAbilityChecked());
    TSortament* source = Named<TSortament>("Круг горячекатаный");
    ASSERT_NE(source, nullptr);
    RunCopy(source, true);
    TSortament* copy = Named<TSortament>("Круг горячекатаный (копия)");
    ASSERT_NE(copy, nullptr) << "the copy is made";
    // The source is shown again once the tree gets to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->TreeZone()->GetCurrentObject() == source; }, 5000));
    const QStringList told = dialogs.MessageTexts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Круг горячекатаный (копия)")))
        << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Не удается найти объект")))
        << told.first().toStdString();
    dialogs.Clear();
}

// The copy dialog has the height of its source's kind, whatever the copy before it left: a material
// after a sortament's copy opens at the lower height, with its choices one under the other.
TEST_F(CopyCommandTest, TheCopyDialogKeepsTheHeightOfItsSourceKind) {
    TSortament* sortament = Named<TSortament>("Круг горячекатаный");
    TMaterial* material = Named<TMaterial>("Сталь 20");
    ASSERT_NE(sortament, nullptr);
    ASSERT_NE(material, nullptr);
    const TCopyRun firstMaterial = RunCopy(material, false);
    const TCopyRun firstSortament = RunCopy(sortament, true);
    EXPECT_GT(firstSortament.height, firstMaterial.height);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const TCopyRun m = RunCopy(material, false);
        EXPECT_EQ(m.height, firstMaterial.height);
        EXPECT_LE(m.widestGap, firstMaterial.widestGap) << "the choices stay together";
        EXPECT_EQ(RunCopy(sortament, false).height, firstSortament.height);
    }
    dialogs.Clear();
}
