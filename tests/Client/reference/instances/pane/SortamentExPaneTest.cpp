// The sortament-instance pane made by its window-services factory, docked in a host and following a
// source zone: binding (a pair, a typo-size, anything else), the line mode and row heights, cell
// drawing with the user's drawing settings, the command states, selecting for a picker, creating,
// editing and deleting through the commands, and the calls that leave the pane (locating in the
// catalogue, favourites, analogs, categories). Outside windows are recording doubles in their slots.
#include "tests/Client/reference/instances/pane/InstancePaneFixture.h"

#include "Client/base/DialogToolsForm.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <functional>

using namespace instancetest;

namespace {

class TSourceZone : public TCustomZone {
public:
    osys::Object* current = nullptr;
    osys::Object* GetCurrentObject() override { return current; }
};

class TPaneManager : public TZonesManager {
public:
    using TZonesManager::TZonesManager;
    TSourceZone* source = nullptr;
    TCustomZone* pane = nullptr;
    void BuildDependencies() override {
        if (ActiveZone() == source)
            AddDependant(source, pane);
    }
};

QStringList Names(const QList<osys::Object*>& rows) {
    QStringList out;
    for (osys::Object* o : rows)
        out << static_cast<TSortamentEx*>(o)->GetName();
    return out;
}

class SortamentExPaneTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        RegisterSortamentExPane();
        ASSERT_TRUE(ClientServices().SortamentExZone);
        manager = std::make_unique<TPaneManager>(&host, nullptr);
        manager->source = manager->AddZone<TSourceZone>();
        manager->pane = ClientServices().SortamentExZone(*manager);
        zone = dynamic_cast<TSortamentExZone*>(manager->pane);
        ASSERT_NE(zone, nullptr);
        form = zone->Form();
        ASSERT_EQ(PaneOf<ISortamentExPane>(zone), form) << "the window finds the pane on the zone's control";
        form->SetObjectSpace(&space);
        form->SetLocateInCatalogue([this](const QString& text, int flags) {
            located << std::make_pair(text, flags);
            return true;
        });
        host.resize(400, 500);
        zone->DockInto(&host);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    void TearDown() override {
        manager.reset();
        SetSortamentExCreator({});
        RegisterEditor(TEditorKind::SortamentExWizard, {});
        ClientServices().SortamentExZone = nullptr;
        ClientServices().AddToFavorites = nullptr;
        ClientServices().Analogs = nullptr;
        ClientServices().AssignCategoriesToList = nullptr;
        if (ClipBoardExists())
            delete ClipBoard();
        ClearValidateMaterialList();
        InstanceFixture::TearDown();
    }
    void Follow(osys::Object* object) {
        manager->source->current = object;
        manager->SetActiveZone(manager->source);
    }
    // The typo-size followed, then the pane made the active zone in the mode.
    void Work(osys::Object* typoSize, bool editing, TSortamentMaterial* pair = nullptr) {
        form->SetSortamentMaterial(pair ? pair : P);
        Follow(typoSize);
        manager->SetEditMode(editing);
        form->tv->setFocus();
        manager->SetActiveZone(zone);
    }
    void SelectRows(std::initializer_list<int> indexes) {
        form->tv->ClearSelection();
        for (int i : indexes)
            form->tv->selectionModel()->select(form->tv->model().index(i, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form->UpdateActions();
    }
    QStringList Listed() { return Names(form->SortamentExs()); }
    // A click on the row's name cell, the grid focused (the keys go where the user types).
    void Click(int row) {
        Activate();
        QTest::mouseClick(
            form->tv->viewport(), Qt::LeftButton, {},
            form->tv->visualRect(form->tv->model().index(row, TfrmSortamentEx::colName)).center());
    }
    // The host active again (a message box may have taken it) with the grid focused.
    void Activate() {
        if (QApplication::activeWindow() != &host) {
            host.hide();
            host.show();
            host.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        }
        form->tv->setFocus();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        Activate();
        QTest::keyClick(form->tv, Qt::Key(key), modifiers);
    }

    QWidget host;
    std::unique_ptr<TPaneManager> manager;
    TSortamentExZone* zone = nullptr;
    TfrmSortamentEx* form = nullptr;
    QList<std::pair<QString, int>> located;
};

// A typo-size lists the bound pair's visible instances on it in designation order, a pair alone binds
// with its first row focused; anything else unbinds the typo-size; the hidden instance never shows.
TEST_F(SortamentExPaneTest, BindsAPairATypoSizeAndNothingElse) {
    form->SetSortamentMaterial(P);
    EXPECT_EQ(form->GetSortamentMaterial(), P);
    EXPECT_TRUE(Listed().isEmpty()) << "no typo-size: nothing listed";
    Follow(rows[0]);
    EXPECT_EQ(form->GetTypoSizeValue(), rows[0]);
    EXPECT_EQ(Listed(), (QStringList{E[0]->GetName(), E[1]->GetName(), E[2]->GetName()}));
    EXPECT_EQ(form->GetFocusedSortamentEx(), form->SortamentExs().value(0));
    EXPECT_EQ(zone->GetCurrentObject(), form->GetFocusedSortamentEx());
    Follow(rows[1]);
    EXPECT_EQ(Listed(), QStringList{E[3]->GetName()}) << "E4 is hidden by the categories";
    Follow(P2);
    EXPECT_EQ(form->GetSortamentMaterial(), P2);
    EXPECT_EQ(Listed(), QStringList()) << "P2 has nothing on the second row";
    Follow(rows[0]);
    EXPECT_EQ(Listed(), QStringList{one->GetName()});
    Follow(M);
    EXPECT_EQ(form->GetTypoSizeValue(), nullptr);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(zone->GetCurrentObject(), nullptr);

    // Showing an instance focuses it; an instance deleted meanwhile is passed over.
    form->SetSortamentMaterial(P);
    Follow(rows[0]);
    zone->ShowObject(E[2]);
    EXPECT_EQ(form->GetFocusedSortamentEx(), E[2]);
    E[2]->deleteObject();
    form->LocateSortamentEx(E[2]);
    EXPECT_EQ(Listed(), (QStringList{E[0]->GetName(), E[1]->GetName()}));
    EXPECT_NE(form->GetFocusedSortamentEx(), E[2]);
}

// The pair whose pattern has storeys shows taller rows; the heights follow the formula in the grid
// font's own metrics, and the flag follows the pattern when it gains or loses its upper storey.
TEST_F(SortamentExPaneTest, RowHeightsFollowThePatternsStoreys) {
    for (int size : {8, 10, 14}) {
        QFont font(QStringLiteral("DejaVu Sans"), size);
        form->SetGridFont(font);
        const int h = QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("Wg")).height();
        const int half = h / 2;
        form->SetSortamentMaterial(P2);
        Follow(rows[0]);
        EXPECT_TRUE(form->GetSingleLine());
        const int single = form->tv->verticalHeader()->defaultSectionSize();
        const int singleFormula = half + int(std::lround(half * 2.7));
        const int singlePicture = form->DesignationPicture(one, Qt::black, Qt::white).height();
        EXPECT_EQ(single, singleFormula < singlePicture ? singlePicture + half : singleFormula) << size;
        form->SetSortamentMaterial(P);
        EXPECT_FALSE(form->GetSingleLine());
        const int twoStorey = form->tv->verticalHeader()->defaultSectionSize();
        EXPECT_GT(twoStorey, single) << size;
        const int formula = half + int(std::lround(half * 5.4));
        const int picture = form->DesignationPicture(E[0], Qt::black, Qt::white).height();
        EXPECT_EQ(twoStorey, formula < picture ? picture + half : formula) << size;
    }
    // P2's pattern gains an upper storey, then loses it again.
    form->SetSortamentMaterial(P2);
    ASSERT_TRUE(form->GetSingleLine());
    TDesignationPattern* p = tu2->GetDesignationPattern();
    TFieldDef* last = p->GetFieldDef()[1];
    TFieldDef* line = Field(p, 4, {}, last, 1);
    TFieldDef* upper = Field(p, 3, QStringLiteral("верх"), line, 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->GetSingleLine());
    upper->deleteObject();
    line->deleteObject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->GetSingleLine());
}

// The name cell shows the designation in the status colour while drawing settings are on; the
// status column shows only when one of the three statuses has a picture; pictures are kept across
// repaints and built again after the drawing settings change.
TEST_F(SortamentExPaneTest, DrawsDesignationsAndTheStatusColumn) {
    struct Case {
        const char* name;
        bool enabled;
        std::initializer_list<int> pictures;
        bool column;
    } cases[] = {{"off", false, {0, 1, 2}, false},
                 {"on, no pictures", true, {}, false},
                 {"on, one picture", true, {2}, true},
                 {"on, all pictures", true, {0, 1, 2}, true}};
    for (const Case& c : cases) {
        Drawing(c.enabled, c.pictures);
        QCoreApplication::processEvents();
        Work(rows[0], false);
        EXPECT_EQ(form->StatusColumnShown(), c.column) << c.name;
    }
    Drawing(true, {0, 1, 2});
    QCoreApplication::processEvents();
    Work(rows[0], false);
    form->tv->ClearSelection();
    form->tv->clearFocus();
    host.repaint();
    const QImage shot = form->tv->grab().toImage();
    // The forbidden instance (third row) is drawn in red: some pixel of its name cell is pure red.
    const QRect cell = form->tv->visualRect(form->tv->model().index(2, TfrmSortamentEx::colName));
    bool red = false;
    for (int y = cell.top(); y <= cell.bottom() && !red; ++y)
        for (int x = cell.left(); x <= cell.right() && !red; ++x)
            red = shot.pixelColor(x, y) == QColor(200, 0, 0);
    EXPECT_TRUE(red);
    if (const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        Work(rows[0], false);
        form->tv->ClearSelection();
        host.repaint();
        form->grab().save(dir + "/instance-pane-two-storeys.png");
    }
    const int built = form->PicturesBuilt();
    host.repaint();
    form->tv->grab();
    EXPECT_EQ(form->PicturesBuilt(), built) << "a repaint builds no picture";
    Drawing(true, {0});
    QCoreApplication::processEvents();
    form->tv->grab();
    EXPECT_GT(form->PicturesBuilt(), built) << "new drawing settings, new pictures";
}

// The grid's scroll bar keeps its groove between paints, yet draws as it does in the application's own
// style, while the user moves to the last and the first row with the keys and after the palette or the
// window's size changes.
TEST_F(SortamentExPaneTest, ScrollBarDrawsAsTheApplicationsWhilePaging) {
    Work(rows[0], false);
    host.resize(400, 90);
    QScrollBar* bar = form->tv->verticalScrollBar();
    const auto same = [&](const char* step) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(bar->isVisible() && bar->maximum() > 0) << step << ": the grid scrolls";
        // Twice: the first paint may make the groove's picture, the second draws the kept one.
        const QImage first = bar->grab().toImage();
        const QImage kept = bar->grab().toImage();
        QStyle* own = bar->style();
        bar->setStyle(QApplication::style());
        const QImage plain = bar->grab().toImage();
        bar->setStyle(own);
        EXPECT_EQ(first, plain) << step;
        EXPECT_EQ(kept, plain) << step;
    };
    const struct {
        const char* step;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> change;
        std::function<bool()> shown;
    } steps[] = {
        {"bound", 0, {}, {}, [&] { return bar->value() == 0; }},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, {}, [&] { return bar->value() == bar->maximum(); }},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, {}, [&] { return bar->value() == 0; }},
        {"a new palette",
         0,
         {},
         [&] {
             QPalette palette = bar->palette();
             palette.setColor(QPalette::Button, QColor(30, 120, 60));
             palette.setColor(QPalette::Window, QColor(200, 180, 40));
             bar->setPalette(palette);
         },
         [] { return true; }},
        {"a taller window", 0, {}, [&] { host.resize(400, 130); }, [] { return true; }}};
    for (const auto& s : steps) {
        if (s.key)
            Key(s.key, s.modifiers);
        if (s.change)
            s.change();
        EXPECT_TRUE(s.shown()) << s.step << ": value " << bar->value() << " of " << bar->maximum();
        same(s.step);
    }
}

// Command states over tab, edit mode, active zone, selection, focused status, rights and options.
TEST_F(SortamentExPaneTest, CommandStates) {
    ClientServices().AddToFavorites = [](const QString&, int, QWidget*) {};
    ClientServices().Analogs = [](const TClientServices::TWindowArgs&) {};
    ClientServices().AssignCategoriesToList = [](const std::vector<osys::Object*>&,
                                                 const TClientServices::TWindowArgs&) { return true; };
    const int change = TdmAdmin::akChange;
    struct Case {
        const char* name;
        bool editing;
        bool active;
        std::vector<int> selected;
        int tab;
        std::vector<testsupport::ScopedRights::TAsk> refused;
        // Insert, Update, Delete, Copy, Inform, Categories, Order
        bool insert, update, remove, copy, inform, categories, order;
    };
    const int instanceRight = GetRightsElementID(E[0]->classInfo());
    // The editing commands are hidden (and so disabled) while browsing.
    const Case cases[] = {
        {"browsing", false, true, {0}, 0, {}, false, false, false, false, true, false, false},
        {"editing, one", true, true, {0}, 0, {}, true, true, true, true, true, true, true},
        {"editing, two", true, true, {0, 1}, 0, {}, true, false, true, true, false, true, true},
        {"not active", true, false, {0}, 0, {}, true, false, false, false, false, false, false},
        {"no change right",
         true,
         true,
         {0},
         0,
         {{instanceRight, change}},
         true,
         false,
         true,
         true,
         true,
         false,
         true},
        {"row 50 refused",
         true,
         true,
         {0},
         0,
         {{RightsRow(50).id, change}},
         true,
         true,
         true,
         true,
         true,
         false,
         true},
        {"no create right",
         true,
         true,
         {0},
         0,
         {{instanceRight, TdmAdmin::akCreate}},
         false,
         true,
         true,
         false,
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        testsupport::ScopedRights rights(c.refused);
        Work(rows[0], c.editing);
        if (!c.active)
            manager->SetActiveZone(manager->source);
        SelectRows(std::initializer_list<int>());
        for (int i : c.selected)
            form->tv->selectionModel()->select(form->tv->model().index(i, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form->UpdateActions();
        EXPECT_EQ(form->ActionInsert->isEnabled(), c.insert) << c.name;
        EXPECT_EQ(form->ActionUpdate->isEnabled(), c.update) << c.name;
        EXPECT_EQ(form->ActionDelete->isEnabled(), c.remove) << c.name;
        EXPECT_EQ(form->ActionCopy->isEnabled(), c.copy) << c.name;
        EXPECT_EQ(form->ActionInform->isEnabled(), c.inform) << c.name;
        EXPECT_EQ(form->ActionCategoriesManager->isEnabled(), c.categories) << c.name;
        EXPECT_EQ(form->ActionOrder->isEnabled(), c.order) << c.name;
        EXPECT_EQ(form->ActionInsert->isVisible(), c.editing) << c.name;
    }
    // The sizes tab hides the editing commands and offers the size ordering with more than one size.
    Work(rows[0], true);
    form->pcMain->setCurrentIndex(1);
    EXPECT_FALSE(form->ActionInsert->isVisible());
    EXPECT_TRUE(form->ActionOrderDimensions->isVisible());
    form->pcMain->setCurrentIndex(0);
    // No pair with a document: no ordering; analogs need values; the matched object needs a leaf.
    Work(rows[0], true, P3);
    EXPECT_FALSE(form->ActionOrder->isEnabled());
    Work(rows[0], true);
    EXPECT_TRUE(form->ActionAnalogs->isEnabled()) << "the instance has its precision value";
    EXPECT_FALSE(form->ActionShowPrototype->isEnabled()) << "no classification leaf";
    // Without the slots the commands stay disabled.
    ClientServices().Analogs = nullptr;
    ClientServices().AssignCategoriesToList = nullptr;
    ClientServices().AddToFavorites = nullptr;
    form->UpdateActions();
    EXPECT_FALSE(form->ActionAnalogs->isEnabled());
    EXPECT_FALSE(form->ActionCategoriesManager->isEnabled());
    EXPECT_FALSE(form->ActionAddToSelected->isEnabled());
    // A picker's pane offers neither analogs nor the matched object.
    QAction hostSelect(nullptr);
    form->SetSelectMode(1, &hostSelect);
    EXPECT_FALSE(form->ActionAnalogs->isVisible());
    EXPECT_FALSE(form->ActionShowPrototype->isVisible());
    EXPECT_TRUE(form->ActionSelect->isVisible());
}

// Select: statuses 0, 1 and 2 with rows 30 and 31 granted or refused, an owner that does or does not
// accept instances; the pane's select runs the host's command.
TEST_F(SortamentExPaneTest, SelectModeFollowsStatusRightsAndOwner) {
    QAction hostSelect(nullptr);
    int chosen = 0;
    QObject::connect(&hostSelect, &QAction::triggered, [&] { ++chosen; });
    form->SetSelectMode(1, &hostSelect);
    std::unique_ptr<TAPIElements> refusing(TAPIElements::CreateCopy(DefaultObjectKinds()));
    // Only materials may be chosen.
    refusing->SetFlagAll(1, false);
    refusing->FindByClass(QStringLiteral("Material"))->SetAvailable(true);
    const int execute = TdmAdmin::akExecute;
    struct Case {
        int row;
        std::vector<testsupport::ScopedRights::TAsk> refused;
        bool acceptingOwner;
        bool enabled;
    } cases[] = {{0, {}, true, true},
                 {1, {}, true, true},
                 {1, {{RightsRow(30).id, execute}}, true, false},
                 {2, {}, true, true},
                 {2, {{RightsRow(31).id, execute}}, true, false},
                 {1, {{RightsRow(31).id, execute}}, true, true},
                 {0, {}, false, false}};
    for (const Case& c : cases) {
        testsupport::ScopedRights rights(c.refused);
        form->SetAPIElements(c.acceptingOwner ? nullptr : refusing.get());
        Work(rows[0], false);
        form->tv->ClearSelection();
        form->tv->FocusRecord(c.row);
        form->UpdateActions();
        EXPECT_EQ(form->ActionSelect->isEnabled(), c.enabled) << c.row;
        EXPECT_EQ(hostSelect.isEnabled(), c.enabled) << c.row;
    }
    form->SetAPIElements(nullptr);
    form->tv->FocusRecord(0);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chosen, 1);
}

// Creating: without a document the message and the command off; a new instance of status 0 makes
// its material applicable, of status 2 leaves it; a cancelled creation takes the material out of the
// validation list only when it was not there before.
TEST_F(SortamentExPaneTest, CreatingThroughTheInsertKey) {
    TSortamentEx* made = nullptr;
    int runs = 0;
    int status = 0;
    SetSortamentExCreator([&](TObjectSpace*, TSortamentMaterial* pair, TTypoSizeValue* row,
                              const TAcceptedProc& accepted) -> TSortamentEx* {
        ++runs;
        ValidateMaterialList().Include(pair->GetMaterial());
        if (status < 0)
            return nullptr;
        made = make<TSortamentEx>();
        made->SetSortamentMaterial(pair);
        made->SetTypoSizeValue(row);
        made->SetOptions(status);
        made->AddEnumPropValue(precision->GetItemsOrdered()[4]);
        made->EnsureValidDesignation();
        category->GetHavingObject().Add(made);
        // As the wizard does once the user accepted the instance.
        if (accepted)
            accepted(made);
        return made;
    });
    Work(rows[0], true, P3);
    ASSERT_TRUE(form->ActionInsert->isEnabled());
    form->ActionInsert->trigger();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"Невозможно создать экземпляр сортамента!\nОтсутствует ГОСТ на ТУ."});
    EXPECT_FALSE(form->ActionInsert->isEnabled());
    EXPECT_EQ(runs, 0);

    struct Case {
        int status;
        bool listedBefore;
        int abilityAfter;
        bool listedAfter;
    } cases[] = {{0, false, 1, true}, {2, false, 0, true}, {-1, false, 0, false}, {-1, true, 0, true}};
    for (const Case& c : cases) {
        M->SetAbility(0);
        ClearValidateMaterialList();
        if (c.listedBefore)
            ValidateMaterialList().Include(M);
        status = c.status;
        made = nullptr;
        Work(rows[0], true);
        form->tv->setFocus();
        Key(Qt::Key_Insert);
        EXPECT_EQ(M->GetAbility(), c.abilityAfter) << c.status;
        EXPECT_EQ(InValidateMaterialList(M), c.listedAfter) << c.status;
        if (made) {
            EXPECT_EQ(form->GetFocusedSortamentEx(), made) << "the new instance is focused";
        }
    }
}

// Editing (F4, or a double click) re-focuses the instance, or the previous row index when the rows
// changed; without the edit command a double click opens the information.
TEST_F(SortamentExPaneTest, EditingReFocuses) {
    std::vector<osys::Object*> edited, informed;
    std::function<void(osys::Object*)> onEdit;
    RegisterEditor(TEditorKind::SortamentExWizard,
                   [&](osys::Object* o, const TNewObjectParams& p) -> osys::Object* {
                       if (p.Settings.Mode == DialogSettingsEdit.Mode) {
                           edited.push_back(o);
                           if (onEdit)
                               onEdit(o);
                       } else {
                           informed.push_back(o);
                       }
                       return o;
                   });
    Work(rows[0], true);
    Click(1);
    Key(Qt::Key_F4);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], E[1]);
    EXPECT_EQ(form->GetFocusedSortamentEx(), E[1]);
    // The edit deletes the instance: the focus stays on the same row index.
    onEdit = [](osys::Object* o) { o->deleteObject(); };
    Click(1);
    Key(Qt::Key_F4);
    EXPECT_EQ(Listed().size(), 2);
    EXPECT_EQ(form->tv->GetFocusedRecordIndex(), 1);
    onEdit = nullptr;
    // Browsing: the double click informs.
    Work(rows[0], false);
    emit form->tv->doubleClicked(form->tv->model().index(0, 1));
    EXPECT_EQ(informed.size(), 1u);
}

// Deleting in the pane: three selected with one locked deletes two, the lock notice once, two
// journal records after the commit, the module committed; No deletes nothing and rolls it back.
TEST_F(SortamentExPaneTest, DeletingSkipsLockedInstances) {
    ASSERT_TRUE(E[3]->GetLocked());
    // E[3] moved onto the first row, so that three are listed together with it.
    E[3]->SetTypoSizeValue(rows[0]);
    Work(rows[0], true);
    ASSERT_EQ(Listed().size(), 4);
    const int locked = int(form->SortamentExs().indexOf(E[3]));
    const int others[] = {locked == 0 ? 1 : 0, locked == 2 ? 3 : 2};
    SelectRows({others[0], locked, others[1]});
    dialogs.Answer(mrNo);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Listed().size(), 4);
    ASSERT_FALSE(module.codes.empty());
    EXPECT_EQ(module.codes.back(), rc::rcnRollback);
    EXPECT_TRUE(writer.records.isEmpty());

    clearRecords();
    SelectRows({others[0], locked, others[1]});
    dialogs.Answer(mrYes);
    Key(Qt::Key_Delete);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить выделенные объекты?"});
    EXPECT_EQ(Listed().size(), 2);
    EXPECT_TRUE(form->SortamentExs().contains(E[3]));
    EXPECT_EQ(space.notified, std::vector<int>{2});
    EXPECT_EQ(writer.records.size(), 2);
    EXPECT_EQ(module.codes.back(), rc::rcnCommit);
    EXPECT_FALSE(space.UndoManager()->InChanges());

    // One locked instance alone is refused with notice 1.
    clearRecords();
    space.notified.clear();
    Click(int(form->SortamentExs().indexOf(E[3])));
    Key(Qt::Key_Delete);
    EXPECT_EQ(space.notified, std::vector<int>{1});
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    // One other: the question names its designation.
    auto* left = static_cast<TSortamentEx*>(
        form->SortamentExs().value(form->SortamentExs().indexOf(E[3]) == 0 ? 1 : 0));
    ASSERT_TRUE(left && left != E[3] && !left->isDeleted());
    const QString name = left->GetDerivedName();
    Click(int(form->SortamentExs().indexOf(left)));
    dialogs.Answer(mrNo);
    Key(Qt::Key_Delete);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{QStringLiteral("Удалить \"%1\"?").arg(name)});
}

// The commands that leave the pane: the location texts of the show-at items and of the favourites,
// the copy commands, analogs and categories with the selected instances.
TEST_F(SortamentExPaneTest, CommandsThatLeaveThePane) {
    QStringList favourites;
    std::vector<osys::Object*> analogs;
    std::vector<osys::Object*> categorised;
    ClientServices().AddToFavorites = [&](const QString& text, int flags, QWidget*) {
        favourites << text;
        EXPECT_EQ(flags, 2);
    };
    ClientServices().Analogs = [&](const TClientServices::TWindowArgs& args) {
        analogs.push_back(args.start);
    };
    ClientServices().AssignCategoriesToList = [&](const std::vector<osys::Object*>& list,
                                                  const TClientServices::TWindowArgs&) {
        categorised = list;
        return true;
    };
    Work(rows[0], true);
    form->tv->FocusRecord(0);
    auto* instance = static_cast<TSortamentEx*>(form->GetFocusedSortamentEx());
    form->PreparePopup();
    for (QAction* a : form->ActionShowAt) {
        const int kind = a->data().toInt();
        const bool has = kind != lkShapes && kind != lkProcessings && kind != lkGostMat && kind != lkGostSort;
        EXPECT_EQ(a->isVisible(), has) << kind;
    }
    located.clear();
    form->ActionShowAt[1]->trigger(); // "Сортаменты"
    ASSERT_EQ(located.size(), 1);
    EXPECT_EQ(located[0].second, 7);
    std::unique_ptr<TLocationObject> back =
        TLocationObject::CreateFromText(located[0].first, space.GetSystem());
    EXPECT_EQ(back->Kind(), lkSortaments);
    EXPECT_EQ(back->GetTarget(), instance);
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(TLocationObject::CreateFromText(favourites[0], space.GetSystem())->GetTarget(), instance);
    form->ActionAnalogs->trigger();
    EXPECT_EQ(analogs, std::vector<osys::Object*>{instance});
    SelectRows({0, 1});
    form->ActionCategoriesManager->trigger();
    EXPECT_EQ(categorised.size(), 2u);
    SelectRows({0, 1});
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipBoard()->CountOf(QStringLiteral("SortamentEx")), 2);
    SelectRows({0});
    form->ActionCopyDesignationText->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), instance->GetDisplayValue());
    form->ActionCopyDesignationImage->trigger();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    // Dragging a row carries the instance's location text.
    std::unique_ptr<QMimeData> drag(form->DragData());
    ASSERT_TRUE(drag);
    EXPECT_EQ(
        TLocationObject::CreateFromText(TLocationDragObject::LocationText(drag.get()), space.GetSystem())
            ->GetTarget(),
        instance);
}

} // namespace
