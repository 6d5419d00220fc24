// The gluing tool driven as the user drives it: its edit mode (refusals and every way out), the gluing
// list over the filter commands, the commands' enabling, adding a gluing with the duplicate rule and
// every way out of it, the information dialog, deleting, sorting, the view settings, the start
// element, the fast search and names shown as typed.
#include "Client/base/DialogTools.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/core/space/AbilityHook.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/reference/materials/MaterialSelect.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/kxSearchBox.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/BarCommands.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

using namespace gluetest;

namespace {

QStringList Glues(const std::vector<TGluing*>& gluings) {
    QStringList out;
    for (TGluing* g : gluings)
        out << g->GetMaterial()->GetName();
    return out;
}

int Count(const std::vector<testsupport::HookCall>& calls, const char* what) {
    return int(std::count_if(calls.begin(), calls.end(), [what](const testsupport::HookCall& c) {
        return c.what == QLatin1String(what);
    }));
}

} // namespace

// ---- Edit mode -------------------------------------------------------------------------------------

// Each refusal leaves view mode with nothing held: no resource, no module announced.
TEST_F(GlueTest, EditModeRefusalsHoldNothing) {
    enum Refusal { Right, Resource, Module };
    const struct {
        const char* name;
        Refusal refusal;
        int resourceLocks, resourceUnlocks;
    } cases[] = {
        {"right refused", Right, 0, 0},
        {"resource refused", Resource, 1, 0},
        {"module refused", Module, 1, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        space.resourceCalls.clear();
        space.lockResourceAnswer = row.refusal == Resource ? 1 : 0;
        modules.codes.clear();
        modules.manager.Active = row.refusal == Module;
        modules.manager.Managers.Clear();
        if (row.refusal == Module) {
            auto* theirs = modules.manager.Managers.Add(std::make_unique<rc::TCustomRCManager>(true));
            auto* exclusive = new rc::TqorRCModuleDefault(*theirs);
            exclusive->SetKind(5);
            theirs->Modules.Add(exclusive);
        }
        std::unique_ptr<testsupport::ScopedRights> rights;
        if (row.refusal == Right)
            rights = std::make_unique<testsupport::ScopedRights>(
                std::vector<testsupport::ScopedRights::TAsk>{{RightsRow(41).id, TdmAdmin::akChange}});
        Open(nullptr, [&](TfrmMainGlue* w) {
            ASSERT_TRUE(w->ActionEditMode->isVisible());
            w->ActionEditMode->trigger();
            EXPECT_FALSE(w->EditMode());
            EXPECT_FALSE(w->ActionEditMode->isChecked());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmMainGlue::kModePanel), "Чтение");
            EXPECT_FALSE(w->ActionAddProp->isVisible());
            if (rights) {
                EXPECT_TRUE(rights->WasAsked(RightsRow(41).id, TdmAdmin::akChange));
            }
        });
        EXPECT_EQ(Count(space.resourceCalls, "lock resource"), row.resourceLocks);
        EXPECT_EQ(Count(space.resourceCalls, "unlock resource"), row.resourceUnlocks);
        EXPECT_TRUE(modules.codes.empty());
        if (row.resourceLocks) {
            EXPECT_EQ(space.resourceCalls.front().mode, 4);
        }
    }
    space.lockResourceAnswer = 0;
    modules.manager.Managers.Clear();
}

// Entered by the command and left by the command, the mode panel, code 1 and closing: each time the
// module started and was rolled back and "tools.gluings" taken in mode 4 and given back.
TEST_F(GlueTest, EditModeEnteredAndLeftEveryWay) {
    using enum ModeWay;
    const struct {
        const char* name;
        ModeWay enter, leave;
    } cases[] = {
        {"command both ways", Command, Command},
        {"panel both ways", Panel, Panel},
        {"code 1", Command, Code1},
        {"closing by Alt+X", Command, Closing},
        {"close box", Panel, CloseBox},
    };
    modules.manager.Active = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        space.resourceCalls.clear();
        space.lockedResources.clear();
        modules.codes.clear();
        Open(nullptr, [&](TfrmMainGlue* w) {
            UseModeWay(w, row.enter);
            ASSERT_TRUE(w->EditMode());
            EXPECT_TRUE(w->ActionEditMode->isChecked());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmMainGlue::kModePanel), "Редактирование");
            EXPECT_EQ(space.lockedResources, QStringList{"tools.gluings"});
            EXPECT_TRUE(w->ActionAddProp->isVisible());
            EXPECT_TRUE(w->PropBar->isVisibleTo(w));
            UseModeWay(w, row.leave);
            EXPECT_FALSE(w->EditMode());
            EXPECT_FALSE(w->ActionEditMode->isChecked());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmMainGlue::kModePanel), "Чтение");
        });
        EXPECT_EQ(modules.codes, (std::vector<int>{rc::rcnStart, rc::rcnRollback}));
        EXPECT_TRUE(space.lockedResources.isEmpty());
        ASSERT_EQ(space.resourceCalls.size(), 2u);
        EXPECT_EQ(space.resourceCalls[0].mode, 4);
        EXPECT_EQ(space.resourceCalls[1].what, "unlock resource");
    }
}

// A read-only session: the command hidden, "Только чтение" in the panel, and neither the command's
// request nor a click on the panel enters edit mode.
TEST_F(GlueTest, ReadOnlySessionStaysInView) {
    testsupport::CatalogueFile readOnlyFile(testsupport::CatalogueFile::Seeded);
    readOnlyFile.refuseWrites();
    testsupport::RecordingSpace readOnly;
    readOnly.SetConnectionStringSource([&] { return readOnlyFile.connectionString(); });
    ASSERT_TRUE(readOnly.ConnectDatabase());
    ASSERT_TRUE(readOnly.ReadOnly());
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmMainGlue"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmMainGlue*>(d);
            UseTestModule(w);
            EXPECT_FALSE(w->ActionEditMode->isVisible());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmMainGlue::kModePanel), "Только чтение");
            QTest::mouseClick(w->StatusBar->PanelLabel(TfrmMainGlue::kModePanel), Qt::LeftButton);
            EXPECT_FALSE(w->SetGluingEditMode(true));
            EXPECT_FALSE(w->EditMode());
        },
        &ran);
    ShowMainGlue(&readOnly, nullptr, {});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(readOnly.resourceCalls.empty());
    delete ExistingMainGlue();
}

// ---- The gluing list -------------------------------------------------------------------------------

// The list over the three filter commands: inherited ones (a group above the left element), denied
// ones and those whose glue is not applicable; the current gluing stays current through each command.
TEST_F(GlueTest, GluingListFollowsTheFilterCommands) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        EXPECT_EQ(Glues(w->ListedGluings()), (QStringList{"Клей 88", "Клей БФ-2"}));
        w->GluingGrid->LocateObject(c.own);
        const struct {
            const char* name;
            QAction* command;
            QStringList listed;
        } cases[] = {
            {"denied shown", w->ActionShowDenied, {"Клей 88", "Клей <b>&1", "Клей БФ-2"}},
            {"denied hidden again", w->ActionShowDenied, {"Клей 88", "Клей БФ-2"}},
            {"inherited hidden", w->ActionShowInherited, {"Клей БФ-2"}},
            {"inherited shown", w->ActionShowInherited, {"Клей 88", "Клей БФ-2"}},
            {"applicable only", w->ActionAbilityOnly, {"Клей БФ-2"}},
            {"all again", w->ActionAbilityOnly, {"Клей 88", "Клей БФ-2"}},
        };
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            row.command->trigger();
            EXPECT_EQ(Glues(w->ListedGluings()), row.listed);
            EXPECT_EQ(w->CurrentGluing(), c.own);
        }
        // Under the inherited gluing's group, the other steel sees it and not the first steel's own.
        Pick(w->Trees->Left(), c.steel45);
        EXPECT_EQ(Glues(w->ListedGluings()), QStringList{"Клей 88"});
        EXPECT_TRUE(c.inherited->GetIsInherited());
        // Without a right element the list is empty and nothing can be added.
        w->SetGluingEditMode(true);
        w->Trees->Right()->clearSelection();
        w->Trees->Right()->setCurrentIndex({});
        Focus(w->Trees->Left());
        EXPECT_TRUE(w->ListedGluings().empty());
        EXPECT_FALSE(w->ActionAddGluing->isEnabled());
    });
}

// Escape in the quick-search field first empties it, then gives the focus back to the tree; the window
// stays open either way.
TEST_F(GlueTest, EscapeInTheSearchFieldClearsItThenReturnsToTheTree) {
    Open(nullptr, [&](TfrmMainGlue* w) { ExpectEscapeClearsTheSearchThenLeavesIt(w); });
}

// The quick search's step buttons follow the search as drawn: typed, Return, a click on the next and
// on the last one.
TEST_F(GlueTest, SearchButtonsFollowTheSearch) {
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right tree" : "left tree");
        Open(nullptr,
             [&](TfrmMainGlue* w) { ExpectSearchButtonsFollowTheSearch(w, QStringLiteral("Клей"), right); });
    }
}

// In edit mode the property commands have a row of their own and are drawn as pictures with their
// tool tips: every one of them is seen at the window's default size.
TEST_F(GlueTest, ThePropertyBarFitsTheDefaultSizeInEditMode) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Enter(w);
        QCoreApplication::processEvents();
        const testsupport::TBarCommands drawn = testsupport::BarCommands(w->PropBar);
        EXPECT_EQ(drawn.outside, QStringList());
        EXPECT_FALSE(drawn.overflow);
        EXPECT_EQ(drawn.withoutPicture, QStringList());
        EXPECT_EQ(drawn.withoutTip, QStringList());
        EXPECT_EQ(drawn.inside.size(), 7) << drawn.inside.join(',').toStdString();
    });
}

// The tools bar draws its commands as pictures with their captions as tool tips: at the window's
// default size each of them is within the bar, none pushed into its "››" menu.
TEST_F(GlueTest, TheToolsBarFitsTheDefaultSize) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        // The default size, narrowed to the screen where the screen is smaller (offscreen's is 800 wide).
        const QRect area = w->screen()->availableGeometry();
        const QSize frame = w->frameGeometry().size() - w->size();
        EXPECT_EQ(w->size(), QSize(900, 640).boundedTo(area.size() - frame));
        for (bool editing : {false, true}) {
            SCOPED_TRACE(editing ? "edit mode" : "reading");
            if (editing)
                Enter(w);
            // The bar lays out the commands shown anew on its next turns of the event loop.
            QTest::qWait(20);
            const testsupport::TBarCommands drawn = testsupport::BarCommands(w->ToolBar);
            testsupport::ExpectEveryCommandDrawn(drawn);
            EXPECT_EQ(drawn.inside.size(), 10) << drawn.inside.join(',').toStdString();
        }
    });
}

// A click on the denied column's header orders by denial, ascending first, then the other way.
TEST_F(GlueTest, SortingByDenialBothWays) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        w->ActionShowDenied->trigger();
        QHeaderView* header = w->GluingGrid->horizontalHeader();
        const QPoint denied(header->sectionViewportPosition(TfrmMainGlue::kDeniedColumn) + 5, 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, denied);
        EXPECT_EQ(Glues(w->ListedGluings()), (QStringList{"Клей 88", "Клей БФ-2", "Клей <b>&1"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, denied);
        EXPECT_EQ(Glues(w->ListedGluings()), (QStringList{"Клей <b>&1", "Клей 88", "Клей БФ-2"}));
    });
}

// ---- Adding a gluing -------------------------------------------------------------------------------

namespace {

// The material picker as a recording double: what it was asked, the module's two slots while it was
// open, and the glue it chooses (or a failure).
struct PickerDouble {
    TMaterial* glue = nullptr;
    bool raise = false, raiseAfterChoice = false;
    int calls = 0;
    bool multiSelect = true, groupsAllowed = true;
    std::vector<osys::Object*> slotsWhileOpen;
    std::function<rc::TCustomRCModule*()> module;

    void Install() {
        ClientServices().SelectMaterialOrGroup = [this](TObjectSpace*, TVodudoruDelectParams& record) {
            ++calls;
            multiSelect = record.MultiSelect;
            groupsAllowed = record.GroupsAllowed;
            if (auto* m = dynamic_cast<rc::TqorRCModule*>(module()))
                slotsWhileOpen = {m->GetResourceObject(0), m->GetResourceObject(1)};
            if (raise)
                throw std::runtime_error("сбой выбора");
            record.Result->assign({glue});
            record.Callback(record);
            if (raiseAfterChoice)
                throw std::runtime_error("сбой после выбора");
            return true;
        };
    }
};

std::vector<TGluing*> LiveGluings(osys::ObjectSpace& system) {
    std::vector<TGluing*> out;
    for (osys::Object* o : system.extent(system.model().findClass(QStringLiteral("Gluing"))))
        if (!o->isDeleted())
            out.push_back(static_cast<TGluing*>(o));
    return out;
}

} // namespace

// Every way out of adding leaves the accepted gluing or nothing, with no undo block left open and
// the module's slots cleared; the duplicate rule as rows.
TEST_F(GlueTest, AddingAGluingAndEveryWayOut) {
    auto* fresh = testsupport::Catalogue::make<TMaterial>(*space.GetSystem());
    fresh->SetName(QStringLiteral("Клей новый"));
    fresh->SetPartOf(c.glues);
    fresh->SetAbility(1);
    enum End { Ok, Cancel, CloseBox, PickerRaises, RaisesAfterChoice, LockRefused };
    const struct {
        const char* name;
        TMaterial* glue;
        bool deny;
        End end;
        int answer; // a question's answer, 0: none asked
        int added;  // gluings more than before
        QStringList messages;
        bool ownArea;
    } cases[] = {
        {"new glue accepted", fresh, false, Ok, 0, 1, {}, true},
        {"information cancelled", fresh, false, Cancel, 0, 0, {}, true},
        {"information closed by its box", fresh, true, CloseBox, 0, 0, {}, true},
        {"duplicate, same area",
         c.bf2,
         false,
         Ok,
         0,
         0,
         {"\"Клей БФ-2\" - ввод невозможен.\nИнформация о склеиваемости уже существует"},
         true},
        {"duplicate, other area, Yes",
         c.bf2,
         true,
         Ok,
         mrYes,
         0,
         {"Удалить информацию о склеиваемости\n\"Клей БФ-2\"?"},
         false},
        {"duplicate, other area, No",
         c.bf2,
         true,
         Ok,
         mrNo,
         0,
         {"Удалить информацию о склеиваемости\n\"Клей БФ-2\"?"},
         true},
        {"picker raises", fresh, false, PickerRaises, 0, 0, {"сбой выбора"}, true},
        {"picker raises after the accepted choice",
         fresh,
         false,
         RaisesAfterChoice,
         0,
         1,
         {"сбой после выбора"},
         true},
        {"members locked elsewhere", fresh, false, LockRefused, 0, 0, {}, true},
    };
    PickerDouble picker;
    picker.Install();
    Open(nullptr, [&](TfrmMainGlue* w) {
        picker.module = [w] { return w->EditModeControl().Module(); };
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        TUndoManager* undo = space.UndoManager();
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            dialogs.Clear();
            if (row.answer)
                dialogs.Answer(row.answer);
            picker.calls = 0;
            picker.glue = row.glue;
            picker.raise = row.end == PickerRaises;
            picker.raiseAfterChoice = row.end == RaisesAfterChoice;
            picker.slotsWhileOpen.clear();
            space.lockObjectsAnswer = row.end != LockRefused;
            c.own->SetAbilityArea(true);
            const size_t before = LiveGluings(*space.GetSystem()).size();
            bool shown = false;
            if (row.end != PickerRaises && row.end != LockRefused)
                WhenDialog(
                    QStringLiteral("frmGlueMembers"),
                    [&](QDialog* d) {
                        auto* info = static_cast<TfrmGlueMembers*>(d);
                        EXPECT_TRUE(info->btnOK->isVisible());
                        EXPECT_EQ(info->btnCancel->text(), "О&тмена");
                        EXPECT_EQ(info->Members->topLevelItemCount(), 2);
                        EXPECT_EQ(info->edGlue->text(), row.glue->GetName());
                        EXPECT_TRUE(info->rbApplied->isChecked());
                        if (row.deny)
                            info->rbDenied->click();
                        if (row.end == Ok || row.end == RaisesAfterChoice)
                            info->btnOK->click();
                        else if (row.end == Cancel)
                            info->btnCancel->click();
                        else
                            info->close();
                    },
                    &shown);
            Focus(w->Trees->Left());
            ASSERT_TRUE(w->ActionAddGluing->isEnabled());
            QTest::keyClick(w->Trees->Left(), Qt::Key_Insert);
            EXPECT_EQ(shown, row.end != PickerRaises && row.end != LockRefused);
            EXPECT_EQ(picker.calls, row.end == LockRefused ? 0 : 1);
            if (picker.calls) {
                EXPECT_FALSE(picker.multiSelect);
                EXPECT_FALSE(picker.groupsAllowed);
                EXPECT_EQ(picker.slotsWhileOpen, (std::vector<osys::Object*>{c.steel20, c.polyamide}));
            }
            auto* module = dynamic_cast<rc::TqorRCModule*>(w->EditModeControl().Module());
            ASSERT_TRUE(module);
            EXPECT_EQ(module->GetResourceObject(0), nullptr);
            EXPECT_EQ(module->GetResourceObject(1), nullptr);
            EXPECT_EQ(undo->Level(), 0);
            const std::vector<TGluing*> after = LiveGluings(*space.GetSystem());
            EXPECT_EQ(after.size(), before + row.added);
            EXPECT_FALSE(c.own->isDeleted());
            EXPECT_EQ(c.own->GetAbilityArea(), row.ownArea);
            EXPECT_EQ(dialogs.MessageTexts(), row.messages);
            if (row.added) {
                TGluing* added = after.back();
                EXPECT_EQ(added->GetMaterial(), row.glue);
                EXPECT_EQ(added->GetLeftMember(), c.steel20);
                EXPECT_EQ(added->GetRightMember(), c.polyamide);
                EXPECT_TRUE(added->GetAbilityArea());
                EXPECT_TRUE(Glues(w->ListedGluings()).contains(row.glue->GetName()));
                added->deleteObject();
            }
        }
        space.lockObjectsAnswer = true;
    });
}

// The information dialog of an existing gluing: a changed area goes back on Cancel and on the close
// box; an inherited gluing opens read-only with "&Закрыть".
TEST_F(GlueTest, InformationDialogOfExistingGluings) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        for (bool closeBox : {false, true}) {
            SCOPED_TRACE(closeBox ? "close box" : "cancel");
            w->GluingGrid->LocateObject(c.own);
            Focus(w->GluingGrid);
            bool shown = false;
            WhenDialog(
                QStringLiteral("frmGlueMembers"),
                [&](QDialog* d) {
                    auto* info = static_cast<TfrmGlueMembers*>(d);
                    info->rbDenied->click();
                    EXPECT_FALSE(c.own->GetAbilityArea()); // written at once
                    if (closeBox)
                        info->close();
                    else
                        info->btnCancel->click();
                },
                &shown);
            QTest::keyClick(w->GluingGrid, Qt::Key_Return, Qt::AltModifier);
            EXPECT_TRUE(shown);
            EXPECT_TRUE(c.own->GetAbilityArea());
        }
        w->GluingGrid->LocateObject(c.inherited);
        Focus(w->GluingGrid);
        EXPECT_FALSE(w->ActionDeleteGluing->isEnabled());
        bool shown = false;
        WhenDialog(
            QStringLiteral("frmGlueMembers"),
            [&](QDialog* d) {
                auto* info = static_cast<TfrmGlueMembers*>(d);
                EXPECT_FALSE(info->btnOK->isVisible());
                EXPECT_EQ(info->btnCancel->text(), "&Закрыть");
                EXPECT_FALSE(info->rbApplied->isEnabled());
                EXPECT_EQ(info->edGlue->text(), "Клей 88");
            },
            &shown);
        w->ActionMembers->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(c.inherited->GetAbilityArea());
    });
}

// "Удалить клей..." by its key in the gluing grid: the question names the glue, Yes deletes.
TEST_F(GlueTest, DeletingAGluing) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        Focus(w->GluingGrid);
        ASSERT_TRUE(w->ActionDeleteGluing->isEnabled());
        dialogs.Answer(mrNo);
        QTest::keyClick(w->GluingGrid, Qt::Key_Delete);
        EXPECT_FALSE(c.own->isDeleted());
        dialogs.Answer(mrYes);
        QTest::keyClick(w->GluingGrid, Qt::Key_Delete);
        // The deletion is saved at once (the gluing is freed then): the list shows what is left.
        EXPECT_EQ(dialogs.MessageTexts().value(0), "Удалить информацию о склеиваемости\n\"Клей БФ-2\"?");
        EXPECT_EQ(Glues(w->ListedGluings()), QStringList{"Клей 88"});
    });
}

// ---- Commands --------------------------------------------------------------------------------------

// The commands' enabling over edit mode, the active tree, the focused grid and whether the glue is
// permitted by the user's categories.
TEST_F(GlueTest, CommandsFollowModeFocusAndPermission) {
    // The not applicable glue is also refused by the user's categories.
    auto* hidden = testsupport::Catalogue::make<TAdmCategory>(*space.GetSystem());
    hidden->SetName(QStringLiteral("Скрытые"));
    hidden->GetHavingObject().Add(c.glue88);
    space.SystemPersistence()->save();
    hidden->SetIsNew(false);
    testsupport::ScopedRights rights({{hidden->GetBoldID(), TdmAdmin::akView}});
    ASSERT_FALSE(c.glue88->GetCategoriesPermited());
    enum Focused { None, LeftTree, Gluings, Properties };
    const struct {
        const char* name;
        bool editing;
        TGluing* gluing;
        Focused focus;
        // Inform, Collapse, AddGluing, DeleteGluing, GlueInform, Members, AddProp, EditProp, DeleteProp,
        // CopyProps, ShowClipboard, FindGluings (tree), FindGluingsGlue
        const char* enabled;
    } cases[] = {
        {"view, left tree", false, c.own, LeftTree, "1100110000011"},
        {"edit, left tree", true, c.own, LeftTree, "1110111101111"},
        {"edit, gluing grid", true, c.own, Gluings, "0001111101101"},
        {"edit, property grid", true, c.own, Properties, "0000111111101"},
        {"edit, inherited gluing", true, c.inherited, Gluings, "0000000000100"},
        {"view, property grid", false, c.own, Properties, "0000110000001"},
    };
    PickerDouble picker;
    picker.Install();
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        const QList<QAction*> commands = {
            w->ActionInform,         w->ActionCollapse,  w->ActionAddGluing,     w->ActionDeleteGluing,
            w->ActionGlueInform,     w->ActionMembers,   w->ActionAddProp,       w->ActionEditProp,
            w->ActionDeleteProp,     w->ActionCopyProps, w->ActionShowClipboard, w->ActionFindGluings,
            w->ActionFindGluingsGlue};
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            w->SetGluingEditMode(row.editing);
            w->GluingGrid->LocateObject(row.gluing);
            QWidget* target = row.focus == LeftTree  ? static_cast<QWidget*>(w->Trees->Left())
                              : row.focus == Gluings ? static_cast<QWidget*>(w->GluingGrid)
                                                     : static_cast<QWidget*>(w->PropGrid);
            Focus(target);
            if (row.focus == Properties && w->PropGrid->GetRecordCount() > 0)
                w->PropGrid->FocusRecord(0);
            QString state;
            for (QAction* a : commands)
                state += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            EXPECT_EQ(state, QString::fromLatin1(row.enabled));
        }
        // The pair command stays hidden.
        EXPECT_FALSE(w->ActionFindPair->isVisible());
    });
}

// The four view commands go into the form's settings and come back when the window opens again.
TEST_F(GlueTest, ViewSettingsSurviveClosingAndReopening) {
    auto* settings = static_cast<TFormSettings*>(space.GetSystem()->create("FormSettings"));
    Open(nullptr, [&](TfrmMainGlue* w) {
        EXPECT_TRUE(w->ToolBar->isVisibleTo(w));
        EXPECT_FALSE(w->Trees->SearchBar()->isVisibleTo(w));
        w->ActionToolBar->trigger();
        w->ActionStatusBar->trigger();
        w->ActionSearchBar->trigger();
        w->ActionPathStrips->trigger();
        EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
        EXPECT_FALSE(w->StatusBar->isVisibleTo(w));
        EXPECT_TRUE(w->Trees->SearchBar()->isVisibleTo(w));
        EXPECT_FALSE(w->Trees->LeftStrip()->isVisibleTo(w));
        w->ActionExit->trigger();
    });
    ExistingMainGlue()->SaveSettings(settings);
    delete ExistingMainGlue();
    bool loaded = false;
    Open(nullptr, [&](TfrmMainGlue* w) {
        EXPECT_TRUE(w->ActionToolBar->isChecked()); // a new window starts from its design values
        w->LoadSettings(settings);
        loaded = true;
        EXPECT_FALSE(w->ActionToolBar->isChecked());
        EXPECT_FALSE(w->ActionStatusBar->isChecked());
        EXPECT_TRUE(w->ActionSearchBar->isChecked());
        EXPECT_FALSE(w->ActionPathStrips->isChecked());
        EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
        EXPECT_FALSE(w->StatusBar->isVisibleTo(w));
        EXPECT_TRUE(w->Trees->SearchBar()->isVisibleTo(w));
        EXPECT_FALSE(w->Trees->RightStrip()->isVisibleTo(w));
    });
    EXPECT_TRUE(loaded);
}

// A start element opens in both trees; one the user's gluing lists hide is explained with reason 8.
TEST_F(GlueTest, StartElementOpensOrIsExplained) {
    Open(c.steel45, [&](TfrmMainGlue* w) {
        EXPECT_EQ(w->Trees->LeftElement(), c.steel45);
        EXPECT_EQ(w->Trees->RightElement(), c.steel45);
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    });
    // The user's gluing lists name what gluings join: the other steel is in none.
    TUserConfig* config = space.GetCurrentConfig();
    config->SetGluingAbilityChecked(true);
    dialogs.Clear();
    Open(c.steel45, [&](TfrmMainGlue* w) {
        EXPECT_TRUE(w->ActionGluingAbility->isChecked());
        EXPECT_NE(w->Trees->LeftElement(), c.steel45);
        Pick(w->Trees->Left(), c.steel20);
        EXPECT_EQ(w->Trees->LeftElement(), c.steel20);
    });
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{ObjectNotFoundText(c.steel45, 8)});
    EXPECT_FALSE(ObjectNotFoundText(c.steel45, 8).isEmpty());
    // The command switches the user's lists off again, and the trees show every material.
    Open(nullptr, [&](TfrmMainGlue* w) {
        w->ActionGluingAbility->trigger();
        EXPECT_FALSE(config->GetGluingAbilityChecked());
        Pick(w->Trees->Left(), c.steel45);
        EXPECT_EQ(w->Trees->LeftElement(), c.steel45);
    });
}

// The fast search steps through the hits in the active tree (context 0, flags 66), and without an
// active tree its buttons do nothing.
TEST_F(GlueTest, FastSearchStepsInTheActiveTree) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        w->ActionSearchBar->trigger();
        TkxSearchBoxBarManager* box = w->Trees->SearchBox();
        box->Controller()->SearchEdit.SetText(QStringLiteral("Сталь"));
        auto press = [&](TkxButtonType button) {
            QAction* item = box->ButtonItem(button);
            ASSERT_TRUE(item);
            item->trigger();
            QCoreApplication::processEvents();
        };
        auto name = [](osys::Object* o) {
            auto* e = dynamic_cast<TNameAbleObject*>(o);
            return e ? e->GetName() : QString();
        };
        Focus(w->PropGrid);
        ASSERT_EQ(w->Trees->Active(), nullptr);
        osys::Object* left = w->Trees->LeftElement();
        osys::Object* right = w->Trees->RightElement();
        press(btFirst);
        EXPECT_EQ(w->Trees->LeftElement(), left);
        EXPECT_EQ(w->Trees->RightElement(), right);
        Focus(w->Trees->Right());
        ASSERT_EQ(w->Trees->Active(), w->Trees->Right());
        TTreeExplorer* explorer = space.TreeExplorer();
        press(btFirst);
        ASSERT_GE(explorer->Count(), 3);
        EXPECT_EQ(explorer->Current(), 0);
        EXPECT_EQ(w->Trees->RightElement(), explorer->GetFoundObject(0));
        press(btNext);
        EXPECT_EQ(explorer->Current(), 1);
        EXPECT_EQ(w->Trees->RightElement(), explorer->GetFoundObject(1));
        press(btLast);
        EXPECT_EQ(w->Trees->RightElement(), explorer->GetFoundObject(explorer->Count() - 1));
        for (int i = 0; i < explorer->Count(); ++i)
            EXPECT_TRUE(name(explorer->GetFoundObject(i)).startsWith("Сталь"));
        EXPECT_EQ(explorer->GetContext(), 0);
        EXPECT_EQ(explorer->Flags(), 66);
        EXPECT_EQ(w->Trees->LeftElement(), left);
    });
}

// The active tree's path strip is painted, the other keeps the button face; names from data show as
// typed in the strips and the grid.
TEST_F(GlueTest, ActiveStripAndNamesAsTyped) {
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.marked, c.polyamide);
        Focus(w->Trees->Left());
        EXPECT_EQ(w->Trees->LeftStrip()->palette().color(QPalette::Window), QColor(166, 202, 240));
        EXPECT_EQ(w->Trees->RightStrip()->palette().color(QPalette::Window),
                  QApplication::palette().color(QPalette::Button));
        Focus(w->GluingGrid);
        EXPECT_EQ(w->Trees->Active(), nullptr);
        EXPECT_EQ(w->Trees->LeftStrip()->palette().color(QPalette::Window),
                  QApplication::palette().color(QPalette::Button));
        EXPECT_TRUE(w->Trees->LeftPath()->text().endsWith("Клей <b>&1"));
        EXPECT_EQ(w->Trees->LeftPath()->textFormat(), Qt::PlainText);
        Choose(w, c.steel20, c.polyamide);
        w->ActionShowDenied->trigger();
        const QModelIndex cell = w->GluingGrid->model().index(1, 3);
        EXPECT_EQ(cell.data().toString(), "Клей <b>&1");
    });
}

// The catalogue window's slot opens the tool with its start element and locate callback.
TEST_F(GlueTest, GlueSlotOpensTheTool) {
    RegisterTools();
    ASSERT_TRUE(ClientServices().Glue);
    QStringList located;
    TClientServices::TWindowArgs args;
    args.start = c.steel20;
    args.locate = [&](const QString& text, int flags) {
        located << QStringLiteral("%1 %2").arg(text).arg(flags);
        return true;
    };
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmMainGlue"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmMainGlue*>(d);
            EXPECT_EQ(w->Trees->LeftElement(), c.steel20);
            Focus(w->Trees->Left());
            QTest::keyClick(w->Trees->Left(), Qt::Key_F, Qt::AltModifier);
            EXPECT_FALSE(w->isVisible()); // located: the window closed
        },
        &ran);
    ClientServices().Glue(args);
    EXPECT_TRUE(ran);
    ASSERT_EQ(located.size(), 1);
    EXPECT_TRUE(located[0].endsWith(" 7"));
    EXPECT_EQ(located[0].chopped(2), c.steel20->DefaultLocation());
}

// With VD_SCREENSHOT_DIR set (a run under Xvfb), the tool in edit mode with a gluing and its
// properties is kept there as a picture.
TEST_F(GlueTest, PictureInEditMode) {
    // The program's shared pictures, as its start makes them, before the window is made.
    delete ExistingMainGlue();
    std::unique_ptr<TdmCommonUtils> pictures;
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    auto forget = qScopeGuard([] { delete ExistingMainGlue(); });
    Open(nullptr, [&](TfrmMainGlue* w) {
        w->resize(1000, 700);
        Choose(w, c.steel20, c.polyamide);
        w->ActionShowDenied->trigger();
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        Focus(w->Trees->Left());
        EXPECT_EQ(w->ShownValues().size(), 5u);
        const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(200);
            w->grab().save(dir + QStringLiteral("/gluing-tool-edit.png"));
        }
    });
}

// ---- With the real picker and the real value dialog --------------------------------------------------

// The material picker of the program: it asks for a material only, the chosen glue goes into the
// information dialog, and OK keeps the new gluing.
TEST_F(GlueTest, AddingWithTheProgramsPicker) {
    // The applicability upkeep the registration also installs is not what this test drives.
    auto pending = PendingAbilityManagerSlot();
    auto restore = qScopeGuard([&] { PendingAbilityManagerSlot() = pending; });
    RegisterMaterialWindows();
    PendingAbilityManagerSlot() = nullptr;
    auto* fresh = testsupport::Catalogue::make<TMaterial>(*space.GetSystem());
    fresh->SetName(QStringLiteral("Клей новый"));
    fresh->SetPartOf(c.glues);
    fresh->SetAbility(1);
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        bool pickerShown = false, infoShown = false;
        WhenDialog(
            QStringLiteral("frmVodudoruDelect"),
            [&](QDialog* d) {
                auto* picker = static_cast<TfrmVodudoruDelect*>(d);
                EXPECT_EQ(picker->windowTitle(), "Выбор материала");
                Pick(picker->btv, fresh);
                WhenDialog(
                    QStringLiteral("frmGlueMembers"),
                    [&](QDialog* info) {
                        EXPECT_EQ(static_cast<TfrmGlueMembers*>(info)->edGlue->text(), "Клей новый");
                        static_cast<TfrmGlueMembers*>(info)->btnOK->click();
                    },
                    &infoShown);
                picker->btnSelect->click();
            },
            &pickerShown);
        Focus(w->Trees->Left());
        QTest::keyClick(w->Trees->Left(), Qt::Key_Insert);
        EXPECT_TRUE(pickerShown);
        EXPECT_TRUE(infoShown);
        EXPECT_TRUE(Glues(w->ListedGluings()).contains("Клей новый"));
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    });
}

// The property grid shows a gluing's values as the user reads numbers (decimal comma); the value's
// stored text keeps its decimal point.
TEST_F(GlueTest, PropertyValuesAreShownWithADecimalComma) {
    TPropValueRec r;
    r.FormatType = 3;
    r.Origin = 10.5;
    r.High = 2.25;
    r.Low = -1;
    r.Factor = 1;
    c.own->EnsurePropValue(c.length, c.cold, r, true);
    ASSERT_EQ(c.lengthValue->GetFormat(), "10.5(+2.25;-1)");
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        w->GluingGrid->LocateObject(c.own);
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = static_cast<QAbstractItemView*>(w->PropGrid)->model();
        int column = -1;
        // "Значение": the column the colour swatches are drawn on.
        for (int i = 0; i < model->columnCount(); ++i)
            if (dynamic_cast<TColourValueDelegate*>(w->PropGrid->itemDelegateForColumn(i)))
                column = i;
        ASSERT_GE(column, 0);
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, column).data(Qt::DisplayRole).toString();
        EXPECT_TRUE(shown.contains("10,5(+2,25;-1)")) << shown.join(" | ").toStdString();
    });
}

// The program's property value dialog edits a value of the current gluing; the grid shows the new
// text and the clipboard keeps the value in its place.
TEST_F(GlueTest, EditingWithTheProgramsValueDialog) {
    RegisterPropValueEditor();
    Open(nullptr, [&](TfrmMainGlue* w) {
        Choose(w, c.steel20, c.polyamide);
        Enter(w);
        w->GluingGrid->LocateObject(c.own);
        Focus(w->PropGrid);
        w->PropGrid->LocateObject(c.noteValue);
        QTest::keyClick(w->PropGrid, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(w->Clipboard->Values(), std::vector<TPropValue*>{c.noteValue});
        bool shown = false;
        WhenDialog(
            QStringLiteral("frmPropValueEditor"),
            [&](QDialog* d) {
                auto* editor = static_cast<TfrmPropValueEditor*>(d);
                QLineEdit* field = nullptr;
                for (QLineEdit* e : editor->Editor()->findChildren<QLineEdit*>())
                    if (e->isVisible() && e->isEnabled() && !e->isReadOnly())
                        field = field ? field : e;
                ASSERT_TRUE(field);
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
                TypeText(field, QStringLiteral("шов <b>"));
                editor->btnOK->click();
            },
            &shown);
        QTest::keyClick(w->PropGrid, Qt::Key_F4);
        EXPECT_TRUE(shown);
        EXPECT_EQ(c.noteValue->GetTextValue(), "шов <b>");
        EXPECT_EQ(w->Clipboard->Values(), std::vector<TPropValue*>{c.noteValue});
        EXPECT_EQ(space.UndoManager()->Level(), 0);
    });
}
