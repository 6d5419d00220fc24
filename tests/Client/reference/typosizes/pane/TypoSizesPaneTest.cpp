// The typo-sizes pane made by its window-services factory, docked in a host and following a source
// zone, with a recording zone after it in the instance pane's place: what it binds for each kind of
// source object, the two lists of a pair, the filter, the commands' rules, the table editor opened
// through the editor dispatch (a recording opener stands in the table editor's row), paste from the
// program clipboard with its two messages, and the locator text across a notification.
#include "tests/Client/reference/typosizes/TypoSizesTestSupport.h"

#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxLocator.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The zone the pane follows: its current object is what the test sets.
class TSourceZone : public TCustomZone {
public:
    osys::Object* current = nullptr;
    osys::Object* GetCurrentObject() override { return current; }
};

// In the instance pane's place: records the typo-size zone's current object each time it is told.
class TFollowerZone : public TCustomZone {
public:
    QList<osys::Object*> told;
    void SourceChanged(TCustomZone* source) override {
        told << (source ? source->GetCurrentObject() : nullptr);
    }
};

class TPaneManager : public TZonesManager {
public:
    using TZonesManager::TZonesManager;
    TSourceZone* source = nullptr;
    TCustomZone* typoSizes = nullptr;
    TFollowerZone* follower = nullptr;
    void BuildDependencies() override {
        if (ActiveZone() == source) {
            AddDependant(source, typoSizes);
            AddDependant(typoSizes, follower);
        } else if (ActiveZone() == typoSizes) {
            AddDependant(typoSizes, follower);
        }
    }
};

QStringList Texts(const QList<osys::Object*>& rows) {
    QStringList texts;
    for (osys::Object* row : rows)
        texts << (dynamic_cast<TTypoSizeValue*>(row)
                      ? static_cast<TTypoSizeValue*>(row)->GetItemValue()
                      : QStringLiteral("<%1>").arg(row ? row->classInfo()->name : QStringLiteral("nil")));
    return texts;
}

// A sortament with four typo-sizes; the pair P of material M1 has instances on the first two and
// forbids the fourth; the pair P2 of M2 has one on the third. A second sortament has no rows.
class TypoSizesPaneTest : public typosizetest::TypoSizesFixture {
protected:
    void SetUp() override {
        TypoSizesFixture::SetUp();
        ASSERT_NE(space.UndoManager(), nullptr);
        // Instances are visible whatever their material's applicability.
        space.GetCurrentConfig()->SetAbilityChecked(false);
        RegisterTypoSizesPane();
        RegisterEditor(TEditorKind::TypoSizesEditor,
                       [this](osys::Object* row, const TNewObjectParams& params) {
                           opened.push_back({row, params.Settings.Mode});
                           return nullptr;
                       });

        S = make<TSortament>();
        S->SetName("Полоса");
        const char* texts[] = {"A-10", "A-12 %", "B-14 'кв'", "B-16"};
        for (const char* text : texts) {
            auto* row = make<TTypoSizeValue>();
            row->SetSortament(S);
            row->SetItemValue(QString::fromUtf8(text));
            rows << row;
        }
        M1 = make<TMaterial>();
        M1->SetName("Сталь 20");
        M2 = make<TMaterial>();
        M2->SetName("Сталь 45");
        P = Pair(S, M1);
        P2 = Pair(S, M2);
        E1 = Instance(P, rows[0]);
        E2 = Instance(P, rows[1]);
        E3 = Instance(P2, rows[2]);
        P->GetTypoSizeValue().Add(rows[3]);
        // Only the four rows made here (the model may have given the new sortament an empty one).
        std::vector<TTypoSizeValue*> others;
        for (TTypoSizeValue* row : S->GetTypoSizeValue())
            if (!rows.contains(row))
                others.push_back(row);
        for (TTypoSizeValue* row : others)
            row->deleteObject();
        Empty = make<TSortament>();
        Empty->SetName("Пустой");
        EmptyPair = Pair(Empty, M1);
        std::vector<TTypoSizeValue*> stray;
        for (TTypoSizeValue* row : Empty->GetTypoSizeValue())
            stray.push_back(row);
        for (TTypoSizeValue* row : stray)
            row->deleteObject();
        save();

        manager = std::make_unique<TPaneManager>(&host, nullptr);
        manager->source = manager->AddZone<TSourceZone>();
        ASSERT_TRUE(ClientServices().TypoSizesZone);
        manager->typoSizes = ClientServices().TypoSizesZone(*manager);
        manager->follower = manager->AddZone<TFollowerZone>();
        zone = dynamic_cast<TTypoSizesZone*>(manager->typoSizes);
        ASSERT_NE(zone, nullptr);
        form = zone->Form();
        ASSERT_EQ(PaneOf<ITypoSizesPane>(zone), form) << "the window finds the pane on the zone's control";
        form->SetObjectSpace(&space);
        host.resize(300, 400);
        zone->DockInto(&host);
        host.show();
    }
    void TearDown() override {
        manager.reset();
        if (ClipBoardExists())
            delete ClipBoard();
        ClientServices().TypoSizesZone = nullptr;
        RegisterEditor(TEditorKind::TypoSizesEditor, {});
        TypoSizesFixture::TearDown();
    }

    TSortamentMaterial* Pair(TSortament* sortament, TMaterial* material) {
        material->GetSortament().Add(sortament);
        for (TSortamentMaterial* p : material->GetSortamentMaterial())
            if (p->GetSortament() == sortament)
                return p;
        return nullptr;
    }
    TSortamentEx* Instance(TSortamentMaterial* pair, TTypoSizeValue* row) {
        auto* e = make<TSortamentEx>();
        e->SetSortamentMaterial(pair);
        e->SetTypoSizeValue(row);
        e->SetName(QStringLiteral("%1 / %2").arg(row->GetItemValue(), pair->GetMaterial()->GetName()));
        return e;
    }
    // The source zone's current object pushed down the links, as a selection in the tree does.
    void Follow(osys::Object* object) {
        manager->source->current = object;
        manager->follower->told.clear();
        manager->SetActiveZone(manager->source);
    }
    // The pair followed, then the pane made the active zone (its commands need it).
    void Work(osys::Object* pair, bool editing) {
        Follow(pair);
        manager->SetEditMode(editing);
        manager->SetActiveZone(zone);
    }
    QStringList Listed() { return Texts(form->TypoSizes()); }
    void SelectRows(std::initializer_list<int> indexes) {
        form->tv->ClearSelection();
        for (int i : indexes)
            form->tv->selectionModel()->select(form->tv->model().index(i, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int InstancesOf(TSortamentMaterial* pair) { return pair->GetSortamentEx().Count(); }

    struct Opened {
        osys::Object* row;
        int mode;
    };
    std::vector<Opened> opened;
    TSortament *S = nullptr, *Empty = nullptr;
    QList<TTypoSizeValue*> rows;
    TMaterial *M1 = nullptr, *M2 = nullptr;
    TSortamentMaterial *P = nullptr, *P2 = nullptr, *EmptyPair = nullptr;
    TSortamentEx *E1 = nullptr, *E2 = nullptr, *E3 = nullptr;
    QWidget host;
    std::unique_ptr<TPaneManager> manager;
    TTypoSizesZone* zone = nullptr;
    TfrmTypoSizes* form = nullptr;
};

// An instance binds its pair with its typo-size focused, and the zone after the pane is told that
// typo-size; a pair binds with its first row focused; a sortament is bound alone with nothing listed;
// anything else unbinds.
TEST_F(TypoSizesPaneTest, FollowsTheSourceZonesObject) {
    struct Case {
        const char* name;
        osys::Object* source;
        osys::Object* pair;
        osys::Object* sortament;
        QStringList listed;
        osys::Object* focused;
    } cases[] = {
        {"pair", P, P, S, {"A-10", "A-12 %"}, rows[0]},
        {"instance of the bound pair", E2, P, S, {"A-10", "A-12 %"}, rows[1]},
        {"the bound pair again: nothing happens", P, P, S, {"A-10", "A-12 %"}, rows[1]},
        {"sortament", S, nullptr, S, {}, nullptr},
        {"instance of the other pair", E3, P2, S, {"B-14 'кв'"}, rows[2]},
        {"material", M1, nullptr, nullptr, {}, nullptr},
        {"pair again", P, P, S, {"A-10", "A-12 %"}, rows[0]},
        {"nothing", nullptr, nullptr, nullptr, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Follow(c.source);
        EXPECT_EQ(form->GetSortamentMaterial(), c.pair);
        EXPECT_EQ(form->GetSortament(), c.sortament);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(form->GetFocusedTypoSize(), c.focused);
        EXPECT_EQ(zone->GetCurrentObject(), c.focused);
        EXPECT_EQ(form->GetFocusedTypoSizeText(),
                  c.focused ? static_cast<TTypoSizeValue*>(c.focused)->GetItemValue() : QString());
        // Binding tells nobody by itself: the zone after the pane hears once, with the focused row.
        EXPECT_EQ(manager->follower->told, QList<osys::Object*>{c.focused});
    }
}

// With "Показать типоразмеры с экземплярами сортамента" on, the typo-sizes with a visible instance of
// the pair; off, every typo-size allowed for the pair, the forbidden one never.
TEST_F(TypoSizesPaneTest, TheTwoListsOfAPair) {
    Work(P, false);
    QAction* ability = form->ActionAbility();
    EXPECT_TRUE(ability->isCheckable());
    EXPECT_TRUE(ability->isChecked());
    EXPECT_TRUE(ability->isEnabled());
    EXPECT_EQ(form->ListExpression(),
              "sortamentEx->select(visible).typoSizeValue->asSet->orderby(itemOrder)");
    EXPECT_EQ(Listed(), (QStringList{"A-10", "A-12 %"}));
    form->tv->FocusRecord(1);
    ability->trigger();
    EXPECT_FALSE(ability->isChecked());
    EXPECT_EQ(form->ListExpression(), "allowedTSV->orderby(itemOrder)");
    EXPECT_EQ(Listed(), (QStringList{"A-10", "A-12 %", "B-14 'кв'"}));
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[1]) << "the focused row stays focused";
    ability->trigger();
    EXPECT_EQ(Listed(), (QStringList{"A-10", "A-12 %"}));
    // An instance gone takes its row out of the first list.
    manager->SetActiveZone(manager->source);
    E2->deleteObject();
    save();
    Follow(M1);
    Work(P, false);
    EXPECT_EQ(Listed(), (QStringList{"A-10"}));
}

// "Показать фильтр" shows the locator and focuses it; its text filters by "contains" ignoring case,
// read as text whatever it holds (a quote, "%"); Escape hides it and gives the focus to the grid.
TEST_F(TypoSizesPaneTest, FilterShownByItsCommandFiltersAndEscapeHidesIt) {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    Work(P, false);
    form->ActionAbility()->trigger(); // every allowed row
    EXPECT_FALSE(form->kxLocator->isVisible()) << "hidden until asked for";
    ASSERT_TRUE(form->ActionLocator->isEnabled());
    form->ActionLocator->trigger();
    EXPECT_TRUE(form->kxLocator->isVisible());
    EXPECT_TRUE(form->kxLocator->Edit()->hasFocus());
    manager->SetActiveZone(manager->follower);
    manager->Activate(true); // the focus decides the active zone from here
    EXPECT_EQ(manager->ActiveZone(), zone) << "the locator belongs to the zone";
    struct Case {
        const char* text;
        QStringList listed;
    } cases[] = {
        {"a-1", {"A-10", "A-12 %"}}, {"%", {"A-12 %"}}, {"'кв'", {"B-14 'кв'"}},
        {"КВ", {"B-14 'кв'"}},       {"%s", {}},        {"", {"A-10", "A-12 %", "B-14 'кв'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Typed as a whole (the key helper takes Latin letters only).
        form->kxLocator->Edit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Listed(), c.listed);
    }
    // The focused row stays focused while it is listed.
    form->tv->FocusRecord(1);
    QTest::keyClicks(form->kxLocator->Edit(), "a-1");
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[1]);
    EXPECT_TRUE(form->ListExpression().contains("varArgument")) << form->ListExpression().toStdString();
    QTest::keyClick(form->kxLocator->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(form->ActionLocator->isChecked());
    EXPECT_FALSE(form->kxLocator->isVisible());
    EXPECT_TRUE(form->tv->hasFocus());
}

// "Редактор типоразмеров...": shown in edit mode; enabled for the active zone with a sortament the
// user may change, and an editor to open. It opens on the focused row, or the sortament's first, or
// the sortament itself when it has no rows (where the first one is entered).
TEST_F(TypoSizesPaneTest, EditorCommandRules) {
    const int sortamentRight = GetRightsElementID(S->classInfo());
    struct Case {
        const char* name;
        osys::Object* pair;
        bool editing, active, right, editor;
        bool visible, enabled;
    } cases[] = {
        {"edit mode, active, may change", P, true, true, true, true, true, true},
        {"read mode", P, false, true, true, true, false, false},
        {"another zone active", P, true, false, true, true, true, false},
        {"no change right", P, true, true, false, true, true, false},
        {"no table editor", P, true, true, true, false, true, false},
        {"a sortament without rows", EmptyPair, true, true, true, true, true, true},
        {"a sortament without rows, no table editor", EmptyPair, true, true, true, false, true, false},
        {"nothing bound", nullptr, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedRights rights(
            c.right ? std::vector<testsupport::ScopedRights::TAsk>{}
                    : std::vector<testsupport::ScopedRights::TAsk>{{sortamentRight, TdmAdmin::akChange}});
        const TEditorOpener saved = RegisteredEditor(TEditorKind::TypoSizesEditor);
        if (!c.editor)
            RegisterEditor(TEditorKind::TypoSizesEditor, {});
        Work(c.pair, c.editing);
        if (!c.active)
            manager->SetActiveZone(manager->follower);
        EXPECT_EQ(form->ActionUpdate->isVisible(), c.visible);
        EXPECT_EQ(form->ActionUpdate->isEnabled(), c.enabled);
        RegisterEditor(TEditorKind::TypoSizesEditor, saved);
    }
}

TEST_F(TypoSizesPaneTest, DoubleClickOpensTheEditorOnTheFocusedRowAndRefocusesItsPosition) {
    Work(P, true);
    form->ActionAbility()->trigger();
    form->tv->FocusRecord(2);
    const QRect cell = form->tv->visualRect(form->tv->model().index(2, 0));
    QTest::mouseDClick(form->tv->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(opened.empty()) << "the editor waits for the double click to settle";
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), size_t(1), 2000);
    EXPECT_EQ(opened[0].row, rows[2]);
    EXPECT_EQ(opened[0].mode, int(dmEdit));
    EXPECT_EQ(form->tv->GetFocusedRecordIndex(), 2);
    EXPECT_EQ(form->tv->GetSelectedRecordCount(), 1);

    // With no row listed, the sortament's first row by the same order: the editor's own start.
    Work(P, true);
    form->ActionLocator->trigger();
    form->kxLocator->Edit()->setText("нет такого");
    ASSERT_TRUE(Listed().isEmpty());
    form->ActionUpdate->trigger();
    ASSERT_EQ(opened.size(), size_t(2));
    EXPECT_EQ(opened[1].row, rows[0]);

    // A sortament without rows: on the sortament.
    Work(EmptyPair, true);
    form->ActionUpdate->trigger();
    ASSERT_EQ(opened.size(), size_t(3));
    EXPECT_EQ(opened[2].row, EmptyPair->GetSortament());
    EXPECT_EQ(opened[2].mode, int(dmEdit));
}

// Two clipboard instances of the pair pasted onto three typo-sizes make six instances, kept as one
// change; an instance of another pair makes none, and the message says how many were not made.
TEST_F(TypoSizesPaneTest, PasteOfClipboardInstancesOntoTheSelectedTypoSizes) {
    Work(P, true);
    form->ActionAbility()->trigger(); // the three allowed rows
    EXPECT_TRUE(form->ActionPaste->isVisible());
    EXPECT_FALSE(form->ActionPaste->isEnabled()) << "the clipboard holds no instance";
    ClipBoard()->Add(E1);
    ClipBoard()->Add(E2);
    form->UpdateActions();
    ASSERT_TRUE(form->ActionPaste->isEnabled());
    SelectRows({0, 1, 2});
    form->ActionPaste->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Скопировано объектов : 6"});
    EXPECT_EQ(InstancesOf(P), 2 + 6);
    EXPECT_FALSE(space.UndoManager()->InChanges());
    for (TSortamentEx* e : P->GetSortamentEx())
        EXPECT_GT(e->id(), 0) << "saved with the change";
    int onThird = 0;
    for (TSortamentEx* e : rows[2]->GetSortamentEx())
        onThird += e->GetSortamentMaterial() == P;
    EXPECT_EQ(onThird, 2);

    // One of the two comes from the other pair: three made of six.
    dialogs.Clear();
    ClipBoard()->Remove(E2);
    ClipBoard()->Add(E3);
    SelectRows({0, 1, 2});
    form->ActionPaste->trigger();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"Скопировано объектов : 3\nОтменено копирование : 3\nПричина: "
                          "объекты уже существуют или несовместимы!"});
    EXPECT_EQ(InstancesOf(P), 2 + 6 + 3);
    EXPECT_EQ(InstancesOf(P2), 1);
}

TEST_F(TypoSizesPaneTest, PasteNeedsTheEditorsRuleAndTheCreateRight) {
    ClipBoard()->Add(E1);
    Work(P, true);
    EXPECT_TRUE(form->ActionPaste->isEnabled());
    {
        testsupport::ScopedRights rights({{GetRightsElementID(E1->classInfo()), TdmAdmin::akCreate}});
        form->UpdateActions();
        EXPECT_FALSE(form->ActionPaste->isEnabled());
    }
    manager->SetEditMode(false);
    EXPECT_FALSE(form->ActionPaste->isVisible());
    EXPECT_FALSE(form->ActionPaste->isEnabled());
    Work(S, true);
    EXPECT_FALSE(form->ActionPaste->isEnabled()) << "no pair bound";
}

// ShowObject with a typo-size focuses it and tells the zone after the pane; other objects change
// nothing. Locating a row that is not listed leaves the focus.
TEST_F(TypoSizesPaneTest, ShowObjectAndLocate) {
    Work(P, false);
    manager->follower->told.clear();
    zone->ShowObject(rows[1]);
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[1]);
    EXPECT_EQ(manager->follower->told, QList<osys::Object*>{rows[1]});
    zone->ShowObject(E1);
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[1]);
    form->LocateTypoSize(rows[3]);
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[1]);
    form->LocateTypoSize(rows[0]);
    EXPECT_EQ(form->GetFocusedTypoSize(), rows[0]);
    // A focus change by the user tells the zone after the pane.
    manager->follower->told.clear();
    form->tv->FocusRecord(1);
    EXPECT_EQ(manager->follower->told, QList<osys::Object*>{rows[1]});
    // The grid and the locator are the zone's, nothing else.
    EXPECT_TRUE(zone->OwnsControl(form->tv->viewport()));
    EXPECT_TRUE(zone->OwnsControl(form->kxLocator->Edit()));
    EXPECT_FALSE(zone->OwnsControl(&host));
}

// The locator's text and the list it filters survive the form manager's notification.
TEST_F(TypoSizesPaneTest, LocatorTextKeptAcrossANotification) {
    Work(P, false);
    form->ActionLocator->trigger();
    QTest::keyClicks(form->kxLocator->Edit(), "12");
    ASSERT_EQ(Listed(), QStringList{"A-12 %"});
    form->BeforeNotify(0);
    // The catalogue goes and comes back: the pane is unbound and bound again, the text reset.
    form->SetSortamentMaterial(nullptr);
    form->kxLocator->SetValue(QString());
    form->SetSortamentMaterial(P);
    form->AfterNotify(0);
    EXPECT_EQ(form->kxLocator->Edit()->text(), "12");
    EXPECT_EQ(Listed(), QStringList{"A-12 %"});
}

// Damaged or odd data shows as it is and raises nothing: a row without designation or values, a
// designation holding "%s", a deleted pair.
TEST_F(TypoSizesPaneTest, OddDataShowsAsItIs) {
    rows[0]->SetItemValue(QString());
    rows[1]->SetItemValue("%s <b>%d</b>");
    save();
    Work(P, false);
    EXPECT_EQ(Listed(), (QStringList{"", "%s <b>%d</b>"}));
    EXPECT_EQ(form->tv->model().index(1, 0).data().toString(), "%s <b>%d</b>");
    form->tv->FocusRecord(0);
    EXPECT_EQ(form->GetFocusedTypoSizeText(), QString());
    manager->SetActiveZone(manager->source);
    form->SetSortamentMaterial(nullptr);
    P2->deleteObject();
    form->SetSortamentMaterial(P2);
    EXPECT_EQ(form->GetSortamentMaterial(), nullptr);
    EXPECT_TRUE(Listed().isEmpty());
}

} // namespace
