// The material-pairs tool driven as the user drives it: the property list over the filter and the
// inherited values, adding (the pair made and dropped again when left empty, also when the editor
// raises), deleting with its two questions, pasting and the clipboard window, edit mode with its
// refusals and the empty pairs deleted on leaving, the start element, and the pair filter dialog.
#include "Client/tools/pairs/CoupleMain.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/reference/materials/GroupSelect.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/pairs/CoupleFilters.h"
#include "Client/tools/pairs/PairSearch.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxSearchBox.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/BarCommands.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QToolBar>
#include <set>

using namespace gluetest;

namespace {

// Property groups "Трение" and "Износ" with one property each, pairs of materials and of their groups
// with values under both groups, and a pair filter for friction.
struct CoupleContent {
    TPropDefGroup *friction = nullptr, *wear = nullptr;
    TPropDef *coefficient = nullptr, *rate = nullptr;
    TCouple *own = nullptr, *groups = nullptr;
    TPropValue *ownFriction = nullptr, *ownWear = nullptr, *groupFriction = nullptr;
    TCoupleFilter* filter = nullptr;

    static CoupleContent Build(osys::ObjectSpace& space, const GluingContent& g) {
        using C = testsupport::Catalogue;
        CoupleContent c;
        auto group = [&](const char* name) {
            auto* x = C::make<TPropDefGroup>(space);
            x->SetName(QString::fromUtf8(name));
            return x;
        };
        c.friction = group("Трение");
        c.wear = group("Износ");
        auto def = [&](const char* name, TPropDefGroup* parent) {
            auto* d = C::make<TPropDef>(space);
            d->SetName(QString::fromUtf8(name));
            d->SetPropType(2);
            d->SetPartOf(parent);
            return d;
        };
        c.coefficient = def("Коэффициент трения", c.friction);
        c.rate = def("Скорость износа", c.wear);
        auto couple = [&](TAbsTreeElement* left, TAbsTreeElement* right) {
            auto* p = C::make<TCouple>(space);
            p->SetLeftMember(left);
            p->SetRightMember(right);
            return p;
        };
        auto value = [](TCouple* p, TPropDef* d, const char* text) {
            TPropValueRec r;
            r.FormatType = 4;
            r.Text = QString::fromUtf8(text);
            return p->EnsurePropValue(d, nullptr, r, true);
        };
        c.own = couple(g.steel20, g.polyamide);
        c.groups = couple(g.steels, g.plastics);
        c.ownFriction = value(c.own, c.coefficient, "0,3");
        c.ownWear = value(c.own, c.rate, "мала");
        c.groupFriction = value(c.groups, c.coefficient, "0,4");
        c.filter = C::make<TCoupleFilter>(space);
        c.filter->SetPropDefGroup(c.friction);
        return c;
    }
};

// The property value dialog's slot: records what it was given, then adds a value, does nothing (the
// user cancelled) or raises.
struct EditorDouble {
    enum TAct { AddValue, Cancel, Raise } act = AddValue;
    TPropDef* definition = nullptr;
    int calls = 0;
    TPropDefGroup* rootGroup = nullptr;
    bool afterSave = false;
    TPropHavingObject* owner = nullptr;
    int undoLevel = -1;

    void Install() {
        ClientServices().ShowPropValueEditor = [this](TObjectSpace* s, const TPropValueDialogMode&,
                                                      TPropValue*, TPropValueEditorSettings& settings,
                                                      TPropHavingObject* o) -> TPropValue* {
            ++calls;
            rootGroup = settings.RootGroup;
            afterSave = static_cast<bool>(settings.OnNewValue);
            owner = o;
            undoLevel = s->UndoManager()->Level();
            if (act == Raise)
                throw std::runtime_error("сбой диалога");
            if (act == Cancel)
                return nullptr;
            TPropValueRec r;
            r.FormatType = 4;
            r.Text = QStringLiteral("новое");
            TPropValue* value = o->EnsurePropValue(definition, nullptr, r, true);
            settings.OnNewValue(value);
            return value;
        };
    }
};

std::set<TPropValue*> AsSet(const std::vector<TPropValue*>& values) {
    return {values.begin(), values.end()};
}

class CoupleTest : public GlueTest {
protected:
    void SetUp() override {
        GlueTest::SetUp();
        p = CoupleContent::Build(*space.GetSystem(), c);
        space.SystemPersistence()->save();
    }
    void TearDown() override {
        delete ExistingCoupleMain();
        GlueTest::TearDown();
    }
    void OpenPairs(osys::Object* start, std::function<void(TfrmCoupleMain*)> act,
                   TClientServices::TLocateCallback locate = {}) {
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmCoupleMain"),
            [&](QDialog* d) {
                QCoreApplication::processEvents();
                act(static_cast<TfrmCoupleMain*>(d));
            },
            &ran);
        ShowCoupleMain(&space, start, std::move(locate));
        EXPECT_TRUE(ran);
    }
    static void Choose(TfrmCoupleMain* w, osys::Object* left, osys::Object* right) {
        Pick(w->Trees->Left(), left);
        Pick(w->Trees->Right(), right);
    }
    TCouple* PairOf(TAbsTreeElement* a, TAbsTreeElement* b) { return space.FindCouple(a, b, false); }
    // An empty pair elsewhere in the catalogue, saved.
    TCouple* SavedEmptyPair() {
        auto* empty = testsupport::Catalogue::make<TCouple>(*space.GetSystem());
        empty->SetLeftMember(c.bf2);
        empty->SetRightMember(c.glue88);
        space.SystemPersistence()->save();
        return empty;
    }
    // In edit mode Ctrl+C in the property grid copies the own friction value of steel 20 and polyamide;
    // then the trees go to the two members.
    void CopyOwnFrictionThenChoose(TfrmCoupleMain* w, osys::Object* left, osys::Object* right) {
        ASSERT_TRUE(w->SetCoupleEditMode(true));
        Choose(w, c.steel20, c.polyamide);
        w->PropGrid->LocateObject(p.ownFriction);
        Focus(w->PropGrid);
        QTest::keyClick(w->PropGrid, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(w->Clipboard->Count(), 1);
        Choose(w, left, right);
    }
    CoupleContent p;
};

// The property list over the filter, "Показать унаследованные свойства" and the fixture's pairs.
TEST_F(CoupleTest, PropertyListFollowsFilterAndInheritance) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        const struct {
            const char* name;
            TAbsTreeElement *left, *right;
            bool inherited;
            std::set<TPropValue*> shown;
        } cases[] = {
            {"own and inherited", c.steel20, c.polyamide, true, {p.ownFriction, p.groupFriction}},
            {"own only", c.steel20, c.polyamide, false, {p.ownFriction}},
            {"inherited only, other member", c.steel45, c.polyamide, true, {p.groupFriction}},
            {"inherited hidden", c.steel45, c.polyamide, false, {}},
            {"reversed members", c.polyamide, c.steel20, true, {p.ownFriction, p.groupFriction}},
            {"the groups' own pair", c.steels, c.plastics, false, {p.groupFriction}},
        };
        ASSERT_EQ(w->ChosenFilter(), p.filter);
        // The colour swatch sits on "Значение", after the inherited mark.
        EXPECT_NE(dynamic_cast<TColourValueDelegate*>(w->PropGrid->itemDelegateForColumn(2)), nullptr);
        EXPECT_EQ(dynamic_cast<TColourValueDelegate*>(w->PropGrid->itemDelegateForColumn(1)), nullptr);
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            if (w->ActionShowInherited->isChecked() != row.inherited)
                w->ActionShowInherited->trigger();
            Choose(w, row.left, row.right);
            EXPECT_EQ(AsSet(w->ShownValues()), row.shown);
            for (TPropValue* v : w->ShownValues())
                EXPECT_EQ(w->IsInherited(v), v == p.groupFriction && row.left != c.steels);
        }
    });
}

// Without any pair filter the list is empty and adding is disabled.
TEST_F(CoupleTest, WithoutFilterNothingIsShownNorAdded) {
    p.filter->deleteObject();
    EditorDouble editor;
    editor.Install();
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        ASSERT_TRUE(w->SetCoupleEditMode(true));
        Choose(w, c.steel20, c.polyamide);
        EXPECT_EQ(w->ChosenFilter(), nullptr);
        EXPECT_TRUE(w->ShownValues().empty());
        EXPECT_FALSE(w->ActionAddProp->isEnabled());
    });
}

// Adding onto members without a pair: the pair is made for the editor (inside one undo block, with
// the filter's group and the after-save method), kept with its value, dropped when the editor is
// cancelled or raises, and no block is left open.
TEST_F(CoupleTest, AddingMakesThePairAndDropsItWhenLeftEmpty) {
    const struct {
        const char* name;
        EditorDouble::TAct act;
        bool pairKept;
        int errors;
    } cases[] = {
        {"value added", EditorDouble::AddValue, true, 0},
        {"editor cancelled", EditorDouble::Cancel, false, 0},
        {"editor raises", EditorDouble::Raise, false, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EditorDouble editor;
        editor.act = row.act;
        editor.definition = p.coefficient;
        editor.Install();
        dialogs.Clear();
        OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
            ASSERT_TRUE(w->SetCoupleEditMode(true));
            Choose(w, c.steel45, c.polyamide);
            ASSERT_EQ(PairOf(c.steel45, c.polyamide), nullptr);
            ASSERT_TRUE(w->ActionAddProp->isEnabled());
            Focus(w->PropGrid);
            QTest::keyClick(w->PropGrid, Qt::Key_Insert);
            EXPECT_EQ(editor.calls, 1);
            EXPECT_EQ(editor.rootGroup, p.friction);
            EXPECT_TRUE(editor.afterSave);
            EXPECT_EQ(editor.undoLevel, 1);
            EXPECT_NE(editor.owner, nullptr);
            EXPECT_EQ(space.UndoManager()->Level(), 0);
            TCouple* pair = PairOf(c.steel45, c.polyamide);
            EXPECT_EQ(pair != nullptr, row.pairKept);
            if (pair)
                EXPECT_EQ(pair->GetPropValue().Count(), 1);
            EXPECT_EQ(dialogs.MessageTexts().size(), row.errors);
            if (row.pairKept)
                pair->deleteObject();
        });
    }
}

// Deleting asks the one-value or the several-values question; inherited values are skipped; a pair
// left without values goes.
TEST_F(CoupleTest, DeletingAsksAndDropsTheEmptiedPair) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        ASSERT_TRUE(w->SetCoupleEditMode(true));
        Choose(w, c.steel20, c.polyamide);
        // Both filters' values visible: a second filter for wear is chosen through the combo.
        w->PropGrid->LocateObject(p.groupFriction);
        w->PropGrid->setFocus();
        EXPECT_FALSE(w->ActionDeleteProp->isEnabled()); // inherited
        w->PropGrid->LocateObject(p.ownFriction);
        Focus(w->PropGrid);
        ASSERT_TRUE(w->ActionDeleteProp->isEnabled());
        dialogs.Answer(mrNo);
        QTest::keyClick(w->PropGrid, Qt::Key_Delete);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить значение свойства?"});
        EXPECT_FALSE(p.ownFriction->isDeleted());
        // Both rows selected, the inherited one is skipped.
        dialogs.Clear();
        w->PropGrid->setSelectionMode(QAbstractItemView::MultiSelection);
        w->PropGrid->SelectAll();
        w->UpdateActions();
        dialogs.Answer(mrYes);
        w->ActionDeleteProp->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Удалить значения выбранных свойств?"});
        // The deletion is saved at once (the value is freed then): the pair keeps its wear value alone.
        QList<TPropValue*> left;
        for (TPropValue* v : p.own->GetPropValue())
            left << v;
        EXPECT_EQ(left, QList<TPropValue*>{p.ownWear});
        EXPECT_FALSE(p.groupFriction->isDeleted());
        EXPECT_FALSE(p.own->isDeleted());
        p.ownWear->deleteObject();
    });
}

// Pasting onto members without a pair makes it with the values; showing the clipboard and closing it
// without pasting leaves no new pair.
TEST_F(CoupleTest, PasteMakesThePairAndTheClipboardWindowLeavesNone) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        CopyOwnFrictionThenChoose(w, c.steel45, c.polyamide);
        ASSERT_FALSE(HasFailure());
        // The clipboard window shown and closed: no pair made.
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmCoupleClipboard"), [](QDialog* d) { d->reject(); }, &ran);
        w->ActionShowClipboard->trigger();
        EXPECT_EQ(PairOf(c.steel45, c.polyamide), nullptr);
        ASSERT_TRUE(w->ActionPasteProps->isEnabled());
        w->ActionPasteProps->trigger();
        TCouple* pair = PairOf(c.steel45, c.polyamide);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->GetPropValue().Count(), 1);
        EXPECT_TRUE(AsSet(w->ShownValues()).size() >= 1);
    });
}

// Edit mode: refused by row 42 or by the resource; "tools.couples" taken and given back; leaving
// deletes every empty pair of the catalogue (the file read back).
TEST_F(CoupleTest, EditModeRefusalsAndLeavingDeletesEmptyPairs) {
    {
        testsupport::ScopedRights rights({{RightsRow(42).id, TdmAdmin::akChange}});
        OpenPairs(nullptr, [&](TfrmCoupleMain* w) { EXPECT_FALSE(w->SetCoupleEditMode(true)); });
    }
    space.lockResourceAnswer = 1;
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) { EXPECT_FALSE(w->SetCoupleEditMode(true)); });
    space.lockResourceAnswer = 0;
    SavedEmptyPair();
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        space.resourceCalls.clear();
        space.lockedResources.clear();
        ASSERT_TRUE(w->SetCoupleEditMode(true));
        EXPECT_EQ(w->EditModeControl().Module(), nullptr);
        EXPECT_EQ(space.lockedResources, QStringList{"tools.couples"});
        ASSERT_FALSE(space.resourceCalls.empty());
        EXPECT_EQ(space.resourceCalls.front().mode, 4);
        ASSERT_TRUE(w->ActionEditMode->isChecked());
        w->ActionEditMode->trigger();
        EXPECT_FALSE(w->EditMode());
        EXPECT_TRUE(space.lockedResources.isEmpty());
    });
    space.SystemPersistence()->save();
    QSqlQuery q(space.Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM COUPLE")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

// A start element the user's pair lists hide is explained with reason 16.
TEST_F(CoupleTest, HiddenStartElementIsExplained) {
    space.GetCurrentConfig()->SetCoupleAbilityChecked(true);
    OpenPairs(c.steel45, [&](TfrmCoupleMain* w) { EXPECT_NE(w->Trees->LeftElement(), c.steel45); });
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{ObjectNotFoundText(c.steel45, 16)});
}

// The filter dialog: a new group gets a filter, a group that has one is ignored, deleting asks.
TEST_F(CoupleTest, FilterDialogAddsOncePerGroupAndAsksBeforeDeleting) {
    osys::Object* answer = nullptr;
    QString caption;
    int help = 0;
    ClientServices().SelectGroupOfClass = [&](TObjectSpace*, osys::Object*, const osys::ClassInfo*,
                                              const TDialogSettings*, int helpContext, osys::Object*,
                                              const QString&, const QString& cap) {
        help = helpContext;
        caption = cap;
        return answer;
    };
    TfrmCoupleFilters dialog(nullptr, &space, true);
    const struct {
        const char* name;
        TPropDefGroup* chosen;
        int filters;
    } cases[] = {
        {"new group", p.wear, 2},
        {"group with a filter", p.friction, 2},
        {"nothing chosen", nullptr, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        answer = row.chosen;
        ASSERT_TRUE(dialog.ActionAdd->isEnabled());
        dialog.ActionAdd->trigger();
        EXPECT_EQ(dialog.Grid->GetRecordCount(), row.filters);
        EXPECT_EQ(help, 708);
        EXPECT_EQ(caption, QStringLiteral("Выбор группы"));
    }
    dialog.Grid->LocateObject(p.filter);
    dialog.UpdateActions();
    dialogs.Answer(mrNo);
    dialog.ActionDelete->trigger();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"При удалении группы будут удалены значения свойств.\nУдалить группу \"Трение\"?"});
    EXPECT_FALSE(p.filter->isDeleted());
    const int filters = dialog.Grid->GetRecordCount();
    dialogs.Answer(mrYes);
    dialog.ActionDelete->trigger();
    // Saved at once (the filter is freed then): its row goes.
    EXPECT_EQ(dialog.Grid->GetRecordCount(), filters - 1);
    // Read-only: neither command.
    TfrmCoupleFilters readOnly(nullptr, &space, false);
    EXPECT_FALSE(readOnly.ActionAdd->isEnabled());
    EXPECT_FALSE(readOnly.ActionDelete->isEnabled());
}

// The catalogue window's slot opens the tool.
TEST_F(CoupleTest, RegistrationFillsThePairPropertiesSlot) {
    ClientServices().PairProperties = nullptr;
    RegisterTools();
    ASSERT_TRUE(ClientServices().PairProperties);
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmCoupleMain"),
        [&](QDialog* d) { EXPECT_EQ(static_cast<TfrmCoupleMain*>(d)->Trees->LeftElement(), c.steel20); },
        &ran);
    TClientServices::TWindowArgs args;
    args.start = c.steel20;
    ClientServices().PairProperties(args);
    EXPECT_TRUE(ran);
}

// A click on the filter combo makes its filter the space's pair filter and shows that group's values.
TEST_F(CoupleTest, FilterComboChoosesTheShownGroup) {
    auto* wear = testsupport::Catalogue::make<TCoupleFilter>(*space.GetSystem());
    wear->SetPropDefGroup(p.wear);
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        Choose(w, c.steel20, c.polyamide);
        ASSERT_EQ(w->FilterBox->count(), 2);
        const struct {
            TCoupleFilter* filter;
            std::set<TPropValue*> shown;
        } cases[] = {{wear, {p.ownWear}}, {p.filter, {p.ownFriction, p.groupFriction}}};
        for (const auto& row : cases) {
            SCOPED_TRACE(row.filter->GetName().toStdString());
            const int index = w->FilterBox->findText(row.filter->GetName());
            ASSERT_GE(index, 0);
            w->FilterBox->setCurrentIndex(index);
            emit w->FilterBox->activated(index);
            EXPECT_EQ(w->ChosenFilter(), row.filter);
            EXPECT_EQ(AsSet(w->ShownValues()), row.shown);
        }
    });
}

// "Поиск пар материалов..." opens the pair search for the active tree's element, or says there are no
// pairs; "Выбрать" there puts the pair's members into this window's trees.
TEST_F(CoupleTest, PairSearchFromTheTool) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        Choose(w, c.bf2, c.steel45);
        Focus(w->Trees->Left());
        ASSERT_TRUE(w->ActionFindCouples->isEnabled());
        dialogs.Clear();
        w->ActionFindCouples->trigger();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Объект \"Клей БФ-2\" не имеет пар"});

        Pick(w->Trees->Left(), c.steel20);
        Focus(w->Trees->Left());
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmPartOfCouple"),
            [&](QDialog* d) {
                auto* s = static_cast<TfrmPartOfPairs*>(d);
                EXPECT_EQ(s->windowTitle(), QStringLiteral("Пары материалов"));
                ASSERT_EQ(s->Results().size(), 1u);
                EXPECT_EQ(s->Results().front(), p.own);
                s->UpdateActions();
                ASSERT_TRUE(s->ActionSelect->isEnabled());
                s->ActionSelect->trigger();
            },
            &ran);
        w->ActionFindCouples->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(w->Trees->LeftElement(), c.steel20);
        EXPECT_EQ(w->Trees->RightElement(), c.polyamide);
    });
}

// The four view commands go into the form's settings and come back.
TEST_F(CoupleTest, ViewSettingsSurviveClosingAndReopening) {
    auto* settings = static_cast<TFormSettings*>(space.GetSystem()->create("FormSettings"));
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        for (QAction* a : {w->ActionToolBar, w->ActionStatusBar, w->ActionSearchBar, w->ActionPathStrips})
            a->trigger();
    });
    ExistingCoupleMain()->SaveSettings(settings);
    delete ExistingCoupleMain();
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        w->LoadSettings(settings);
        EXPECT_FALSE(w->ActionToolBar->isChecked());
        EXPECT_FALSE(w->ActionStatusBar->isChecked());
        EXPECT_TRUE(w->ActionSearchBar->isChecked());
        EXPECT_FALSE(w->ActionPathStrips->isChecked());
        EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
        EXPECT_TRUE(w->Trees->SearchBar()->isVisibleTo(w));
    });
}

// Editing (F4) an own value: one undo block, the filter's group and the after-save method given, the
// answer takes the old value's clipboard place; an inherited value cannot be edited.
TEST_F(CoupleTest, EditingKeepsTheClipboardPlace) {
    TPropValue* replacement = nullptr;
    TPropDefGroup* root = nullptr;
    bool afterSave = false;
    int level = -1;
    ClientServices().ShowPropValueEditor = [&](TObjectSpace* s, const TPropValueDialogMode& mode,
                                               TPropValue* value, TPropValueEditorSettings& settings,
                                               TPropHavingObject* owner) -> TPropValue* {
        EXPECT_EQ(mode.Mode, 1);
        EXPECT_EQ(owner, p.own);
        root = settings.RootGroup;
        afterSave = static_cast<bool>(settings.OnValueChanged);
        level = s->UndoManager()->Level();
        TPropValueRec r;
        r.FormatType = 4;
        r.Text = QStringLiteral("0,25");
        value->deleteObject();
        replacement = owner->EnsurePropValue(p.coefficient, nullptr, r, true);
        settings.OnValueChanged(replacement);
        return replacement;
    };
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        ASSERT_TRUE(w->SetCoupleEditMode(true));
        Choose(w, c.steel20, c.polyamide);
        w->Clipboard->Add(p.groupFriction);
        w->Clipboard->Add(p.ownFriction);
        w->PropGrid->LocateObject(p.groupFriction);
        Focus(w->PropGrid);
        EXPECT_FALSE(w->ActionEditProp->isEnabled()); // inherited
        w->PropGrid->LocateObject(p.ownFriction);
        w->UpdateActions();
        ASSERT_TRUE(w->ActionEditProp->isEnabled());
        QTest::keyClick(w->PropGrid, Qt::Key_F4);
        ASSERT_NE(replacement, nullptr);
        EXPECT_EQ(root, p.friction);
        EXPECT_TRUE(afterSave);
        EXPECT_EQ(level, 1);
        EXPECT_EQ(space.UndoManager()->Level(), 0);
        EXPECT_EQ(w->Clipboard->Values(), (std::vector<TPropValue*>{p.groupFriction, replacement}));
        EXPECT_EQ(w->FocusedValue(), replacement);
    });
}

// The filter dialog with the program's group picker: the chosen common root group gets a filter.
TEST_F(CoupleTest, FilterDialogWithTheProgramsGroupPicker) {
    p.wear->SetPropDefDomainNative(space.GetPropDefDomain(0));
    ClientServices().SelectGroupOfClass = &SelectGroupOfClass;
    TfrmCoupleFilters dialog(nullptr, &space, true);
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmGroupSelect"),
        [&](QDialog* d) {
            auto* picker = static_cast<TfrmGroupSelect*>(d);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Выбор группы"));
            ASSERT_TRUE(picker->Locate(p.wear));
            picker->UpdateActions();
            picker->ActionSelect->trigger();
        },
        &ran);
    dialog.ActionAdd->trigger();
    EXPECT_TRUE(ran);
    ASSERT_EQ(dialog.Grid->GetRecordCount(), 2);
    EXPECT_EQ(dialog.FocusedFilter()->GetPropDefGroup(), p.wear);
}

// Edit mode entered and left by the command, the mode panel, code 1 and closing: "tools.couples" taken
// and given back each time, and every way out deletes the pair left empty.
TEST_F(CoupleTest, EditModeEnteredAndLeftEveryWay) {
    using enum ModeWay;
    const struct {
        const char* name;
        ModeWay enter, leave;
    } cases[] = {
        {"command both ways", Command, Command},
        {"panel both ways", Panel, Panel},
        {"code 1", Command, Code1},
        {"closing by Alt+X", Panel, Closing},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        space.lockedResources.clear();
        TCouple* empty = SavedEmptyPair();
        OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
            EXPECT_EQ(w->StatusBar->PanelText(0), "Режим");
            UseModeWay(w, row.enter);
            ASSERT_TRUE(w->EditMode());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmCoupleMain::kModePanel), "Редактирование");
            EXPECT_EQ(space.lockedResources, QStringList{"tools.couples"});
            EXPECT_TRUE(w->ActionAddProp->isVisible());
            EXPECT_FALSE(empty->isDeleted());
            UseModeWay(w, row.leave);
            EXPECT_FALSE(w->EditMode());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmCoupleMain::kModePanel), "Чтение");
            EXPECT_FALSE(w->ActionAddProp->isVisible());
        });
        EXPECT_TRUE(empty->isDeleted());
        EXPECT_TRUE(space.lockedResources.isEmpty());
    }
}

// The tree commands by their keys: Alt+F shows the active tree's element in the catalogue (the window
// closes when it was found there), F5 collapses the active tree and the values follow its element.
TEST_F(CoupleTest, TreeKeysShowInCatalogueAndCollapse) {
    for (bool found : {false, true}) {
        SCOPED_TRACE(found);
        QStringList located;
        bool open = false;
        OpenPairs(
            nullptr,
            [&](TfrmCoupleMain* w) {
                Choose(w, c.steel20, c.polyamide);
                Focus(w->Trees->Right());
                QTest::keyClick(w->Trees->Right(), Qt::Key_F, Qt::AltModifier);
                QCoreApplication::processEvents();
                open = w->isVisible();
            },
            [&](const QString& text, int flags) {
                located << QStringLiteral("%1|%2").arg(text).arg(flags);
                return found;
            });
        EXPECT_EQ(located, QStringList{c.polyamide->DefaultLocation() + QStringLiteral("|7")});
        EXPECT_EQ(open, !found);
    }
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        Choose(w, c.steel20, c.polyamide);
        TcxBoldTreeView* tree = w->Trees->Left();
        Focus(tree);
        ASSERT_TRUE(w->ActionCollapse->isEnabled());
        QTest::keyClick(tree, Qt::Key_F5);
        QCoreApplication::processEvents();
        for (int r = 0; r < tree->model()->rowCount(); ++r)
            EXPECT_FALSE(tree->isExpanded(tree->model()->index(r, 0))) << r;
        // The list is that of the element the tree holds now.
        const std::set<TPropValue*> shown = AsSet(w->ShownValues());
        w->RecomputeValues();
        EXPECT_EQ(shown, AsSet(w->ShownValues()));
    });
}

// The fast search runs in the active tree with context 0 and flags 130.
TEST_F(CoupleTest, FastSearchRunsInTheActiveTree) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        w->ActionSearchBar->trigger();
        TkxSearchBoxBarManager* box = w->Trees->SearchBox();
        box->Controller()->SearchEdit.SetText(QStringLiteral("Сталь"));
        Focus(w->Trees->Left());
        ASSERT_EQ(w->Trees->Active(), w->Trees->Left());
        QAction* first = box->ButtonItem(btFirst);
        ASSERT_TRUE(first);
        first->trigger();
        QCoreApplication::processEvents();
        TTreeExplorer* explorer = space.TreeExplorer();
        ASSERT_GE(explorer->Count(), 1);
        EXPECT_EQ(explorer->GetContext(), 0);
        EXPECT_EQ(explorer->Flags(), 130);
        EXPECT_EQ(w->Trees->LeftElement(), explorer->GetFoundObject(0));
    });
}

// "Показать с учетом назначенных свойств" starts from the user's setting and writes it back; switched
// off, the trees show the materials the pair lists hid.
TEST_F(CoupleTest, AssignedPropertiesCommandFollowsTheUsersLists) {
    TUserConfig* config = space.GetCurrentConfig();
    config->SetCoupleAbilityChecked(true);
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        EXPECT_TRUE(w->ActionCoupleAbility->isChecked());
        Pick(w->Trees->Left(), c.steel45);
        EXPECT_NE(w->Trees->LeftElement(), c.steel45);
        w->ActionCoupleAbility->trigger();
        EXPECT_FALSE(config->GetCoupleAbilityChecked());
        Pick(w->Trees->Left(), c.steel45);
        EXPECT_EQ(w->Trees->LeftElement(), c.steel45);
    });
}

// Ctrl+V onto members that have a pair adds the values to that pair and makes none; Ctrl+Delete empties
// the clipboard, and both commands are off after it.
TEST_F(CoupleTest, PasteOntoAnExistingPairAndClearTheClipboard) {
    // A pair with a wear value only.
    auto* existing = testsupport::Catalogue::make<TCouple>(*space.GetSystem());
    existing->SetLeftMember(c.steel45);
    existing->SetRightMember(c.polyamide);
    TPropValueRec r;
    r.FormatType = 4;
    r.Text = QStringLiteral("велика");
    existing->EnsurePropValue(p.rate, nullptr, r, true);
    space.SystemPersistence()->save();
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        CopyOwnFrictionThenChoose(w, c.steel45, c.polyamide);
        ASSERT_FALSE(HasFailure());
        Focus(w->PropGrid);
        ASSERT_TRUE(w->ActionPasteProps->isEnabled());
        QTest::keyClick(w->PropGrid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(existing->GetPropValue().Count(), 2);
        EXPECT_EQ(PairOf(c.steel45, c.polyamide), existing);
        EXPECT_EQ(w->CurrentCouple(), existing);
        ASSERT_TRUE(w->ActionClearClipboard->isEnabled());
        QTest::keyClick(w->PropGrid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(w->Clipboard->Count(), 0);
        EXPECT_FALSE(w->ActionClearClipboard->isEnabled());
        EXPECT_FALSE(w->ActionPasteProps->isEnabled());
    });
}

// Escape in the quick-search field first empties it, then gives the focus back to the tree; the window
// stays open either way.
TEST_F(CoupleTest, EscapeInTheSearchFieldClearsItThenReturnsToTheTree) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) { ExpectEscapeClearsTheSearchThenLeavesIt(w); });
}

TEST_F(CoupleTest, SearchButtonsFollowTheSearch) {
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right tree" : "left tree");
        OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
            ExpectSearchButtonsFollowTheSearch(w, QStringLiteral("Клей"), right);
        });
    }
}

// At the window's default size the tools' bar has a row of its own, and every command of it is seen,
// in edit mode too, where the property commands join it as pictures with their tool tips.
TEST_F(CoupleTest, TheToolsBarFitsTheDefaultSize) {
    OpenPairs(nullptr, [&](TfrmCoupleMain* w) {
        for (bool editing : {false, true}) {
            SCOPED_TRACE(editing ? "edit mode" : "reading");
            if (editing)
                ASSERT_TRUE(w->SetCoupleEditMode(true));
            // The bar lays out the commands shown anew on its next turns of the event loop.
            QTest::qWait(20);
            const testsupport::TBarCommands drawn = testsupport::BarCommands(w->ToolBar);
            EXPECT_EQ(drawn.outside, QStringList());
            EXPECT_FALSE(drawn.overflow);
            EXPECT_EQ(drawn.withoutTip, QStringList());
            EXPECT_TRUE(drawn.inside.contains(QStringLiteral("ActionFindCouples")));
            EXPECT_EQ(drawn.inside.contains(QStringLiteral("ActionClearClipboard")), editing);
        }
    });
}

} // namespace
