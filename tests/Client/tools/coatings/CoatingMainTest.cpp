// The coatings tool over a seeded SQLite catalogue with the coating fixture: the rows of a material,
// group or material without assignments, the coating tree under the filter of assigned coatings, edit
// mode with its refusals, locating the start object, "Выбрать" through the form manager, the commands
// that open other windows, the view settings, and the property dialog with its refusals.
#include "Client/tools/coatings/CoatingMain.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/reference/coatings/CoatingWindows.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "tests/Client/tools/coatings/CoatingFixture.h"
#include "tests/Client/tools/pairs/GlueTestSupport.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/ui/BarCommands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <set>

using gluetest::Focus;
using gluetest::Pick;
using gluetest::WhenDialog;

namespace {

// A window that takes the form manager's broadcasts, as the catalogue window does, recording them.
class TCommandRecorder : public TManagedForm, public IFormCommandTarget {
public:
    bool answer = true;
    QStringList commands;
    bool ExecuteCommand(const QString& command) override {
        commands << command;
        return answer;
    }
};

class CoatingMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        InstallTreeElementLocator();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        c = CoatingContent::Build(*space.GetSystem());
        // The material tree shows materials of groups only.
        auto* metals = CoatingContent::C::make<TMaterialGroup>(*space.GetSystem());
        metals->SetName(QStringLiteral("Цветные металлы"));
        c.copper->SetPartOf(metals);
        space.SystemPersistence()->save();
        services = ClientServices();
    }
    void TearDown() override {
        delete ExistingCoatingMain();
        ClientServices() = services;
    }

    // The tool opened on the space with the act run while it is shown; answers what the call answered.
    TCoatingEx* Open(osys::Object* start, std::function<void(TfrmCoatingMain*)> act,
                     TAPIElements* api = nullptr, TClientServices::TLocateCallback locate = {}) {
        bool ran = false;
        WhenDialog(
            QStringLiteral("frmCoatingMain"),
            [&](QDialog* d) {
                auto* w = static_cast<TfrmCoatingMain*>(d);
                Settle(w);
                act(w);
            },
            &ran);
        TCoatingEx* result = SelectCoatingDialog(&space, start, api, std::move(locate));
        EXPECT_TRUE(ran);
        return result;
    }
    // Waits for the one-shot rebuild the choices started.
    static void Settle(TfrmCoatingMain* w) {
        QCoreApplication::processEvents();
        if (!QTest::qWaitFor([w] { return !w->RefreshTimer->isActive(); }, 5000))
            ADD_FAILURE() << "the rows were not rebuilt";
        QCoreApplication::processEvents();
    }
    static void Choose(TfrmCoatingMain* w, osys::Object* material, osys::Object* kind) {
        Pick(w->Trees->Left(), material);
        if (kind)
            Pick(w->Trees->Right(), kind);
        Settle(w);
    }
    static QStringList Texts(TfrmCoatingMain* w, int column) {
        QStringList out;
        QAbstractItemModel* model = static_cast<QAbstractItemView*>(w->RowGrid)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, column).data().toString();
        return out;
    }
    // The coating tree's elements, depth first, every node expanded.
    static QStringList CoatingTree(TfrmCoatingMain* w) {
        TcxBoldTreeView* tree = w->Trees->Right();
        tree->FullExpand();
        QCoreApplication::processEvents();
        QStringList out;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex index = tree->model()->index(r, 0, parent);
                out << index.data().toString();
                walk(index);
            }
        };
        walk(QModelIndex());
        return out;
    }
    TAPIElements* Api(bool assignments) {
        api = std::make_unique<TAPIElements>();
        api->SetFlagAll(1, false);
        api->FindByClass(QString::fromLatin1(assignments ? "CoatingEx" : "Material"))->SetAvailable(true);
        return api.get();
    }
    osys::ObjectSpace& system() { return *space.GetSystem(); }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    CoatingContent c;
    TClientServices services;
    std::unique_ptr<TAPIElements> api;
};

// ---- Rows ------------------------------------------------------------------------------------------

// One row per item of the eight-item property in item order: the kind's designation where the object
// owns or inherits the assignment, "---" elsewhere, the inherited mark only where it comes from a group;
// the rows' check states follow (own 0, inherited 2, none 1).
TEST_F(CoatingMainTest, RowsPerItemForOwnInheritedAndMissingAssignments) {
    const struct {
        const char* name;
        TAbsTreeElement* material;
        std::set<int> own, inherited; // item numbers, 1-based
    } cases[] = {
        {"material without any", c.copper, {}, {}},
        {"material of the group", c.steel20, {2}, {1}},
        {"the group itself", c.steels, {1}, {}},
    };
    Open(nullptr, [&](TfrmCoatingMain* w) {
        ASSERT_TRUE(w->EditModeControl().Set(true));
        w->ActionShowAssigned->trigger(); // off: every kind is listed
        ASSERT_FALSE(w->ActionShowAssigned->isChecked());
        ASSERT_EQ(w->Property(), c.conditions);
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            Choose(w, row.material, c.zinc);
            ASSERT_EQ(w->Material(), row.material);
            ASSERT_EQ(w->CoatingKind(), c.zinc);
            const std::vector<TTmpCoatingEx*> rows = w->ShownRows();
            ASSERT_EQ(rows.size(), 8u);
            const QStringList items = Texts(w, 1);
            const QStringList names = Texts(w, 2);
            const QStringList marks = Texts(w, TfrmCoatingMain::kInheritedColumn);
            for (int i = 0; i < 8; ++i) {
                const int number = i + 1;
                SCOPED_TRACE(number);
                EXPECT_EQ(items[i], QStringLiteral("УЭ%1").arg(number));
                EXPECT_EQ(rows[size_t(i)]->GetEnumItem(), c.conditions->GetItemsOrdered()[size_t(i)]);
                const bool own = row.own.count(number) > 0, inherited = row.inherited.count(number) > 0;
                TCoatingEx* nearest = rows[size_t(i)]->GetNearest();
                EXPECT_EQ(names[i], nearest ? nearest->GetDesignation() : QStringLiteral("---"));
                EXPECT_EQ(nearest != nullptr, own || inherited);
                EXPECT_EQ(marks[i].compare("true", Qt::CaseInsensitive) == 0, inherited);
                EXPECT_EQ(rows[size_t(i)]->GetCheckState(), own ? 0 : inherited ? 2 : 1);
            }
        }
        // A group of kinds chosen in the coating tree: no rows.
        Pick(w->Trees->Right(), c.group);
        Settle(w);
        EXPECT_TRUE(w->ShownRows().empty());
    });
    // Closing deleted every row.
    EXPECT_EQ(system().extent(system().model().findClass("tmpCoatingEx")).count(), 0);
}

// An inherited row: "Информация об источнике..." opens the information of the group the assignment
// belongs to through the editor dispatch; on an own row or a row without assignment it is disabled.
TEST_F(CoatingMainTest, SourceInformationOpensTheAssigningGroup) {
    std::vector<osys::Object*> shown;
    RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object* o, const TNewObjectParams&) -> osys::Object* {
        shown.push_back(o);
        return nullptr;
    });
    auto restore = qScopeGuard([] { RegisterEditor(TEditorKind::GroupWizard, {}); });
    Open(nullptr, [&](TfrmCoatingMain* w) {
        Choose(w, c.steel20, c.zinc);
        const struct {
            TPropDefEnumItem* item;
            bool enabled;
        } rows[] = {{c.ue1, true}, {c.ue2, false}, {c.ue3, false}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.item->GetItemValue().toStdString());
            const auto shownRows = w->ShownRows();
            const auto at = std::find_if(shownRows.begin(), shownRows.end(),
                                         [&](TTmpCoatingEx* r) { return r->GetEnumItem() == row.item; });
            ASSERT_NE(at, shownRows.end());
            w->RowGrid->FocusRecord(int(at - shownRows.begin()));
            QCoreApplication::processEvents();
            EXPECT_EQ(w->ActionSourceInfo->isEnabled(), row.enabled);
            w->ActionSourceInfo->trigger();
        }
    });
    EXPECT_EQ(shown, std::vector<osys::Object*>{c.steels});
}

// ---- The coating tree and the filter ---------------------------------------------------------------

// With "Показать назначенные покрытия" on, the coating tree lists only the kinds the material or its
// groups have, with their parent groups; off, every kind; without a material, nothing.
TEST_F(CoatingMainTest, CoatingTreeFollowsTheFilterOfAssignedCoatings) {
    auto* other = CoatingContent::C::make<TCoatingGroup>(system());
    other->SetName(QStringLiteral("Неметаллические"));
    auto* paint = CoatingContent::C::make<TCoating>(system());
    paint->SetName(QStringLiteral("Лакокрасочное"));
    paint->SetPartOf(other);
    Open(nullptr, [&](TfrmCoatingMain* w) {
        EXPECT_TRUE(CoatingTree(w).isEmpty()) << "no material chosen";
        const struct {
            const char* name;
            TAbsTreeElement* material;
            bool filter;
            QStringList tree;
        } cases[] = {
            {"assigned through the group", c.steel20, true, {"Металлические", "Цинковое"}},
            {"nothing assigned", c.copper, true, {}},
            {"filter off",
             c.copper,
             false,
             {"Металлические", "Без шаблона", "Цинковое", "Неметаллические", "Лакокрасочное"}},
        };
        ASSERT_TRUE(w->SetCoatingEditMode(true));
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            if (w->ActionShowAssigned->isChecked() != row.filter)
                w->ActionShowAssigned->trigger();
            Choose(w, row.material, nullptr);
            EXPECT_EQ(space.GetCurrentConfig()->GetCoatingFilterOn(), row.filter);
            EXPECT_EQ(space.GetCurrentConfig()->GetCoatingLeftMember(), row.material);
            EXPECT_EQ(CoatingTree(w), row.tree);
        }
    });
}

// ---- Edit mode -------------------------------------------------------------------------------------

// Entering needs the change right of row 43 and "tools.coatings" in mode 4; each refusal leaves view
// mode holding nothing, with the edit-only commands hidden.
TEST_F(CoatingMainTest, EditModeRefusalsHoldNothing) {
    enum Refusal { None, Right, Resource };
    const struct {
        const char* name;
        Refusal refusal;
        int locks, unlocks;
    } cases[] = {
        {"granted", None, 1, 1},
        {"right refused", Right, 0, 0},
        {"resource refused", Resource, 1, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        space.resourceCalls.clear();
        space.lockResourceAnswer = row.refusal == Resource ? 1 : 0;
        std::unique_ptr<testsupport::ScopedRights> rights;
        if (row.refusal == Right)
            rights = std::make_unique<testsupport::ScopedRights>(
                std::vector<testsupport::ScopedRights::TAsk>{{RightsRow(43).id, TdmAdmin::akChange}});
        space.lockedResources.clear();
        Open(nullptr, [&](TfrmCoatingMain* w) {
            EXPECT_FALSE(w->ActionShowAssigned->isVisible());
            EXPECT_FALSE(w->ActionFilters->isVisible());
            ASSERT_TRUE(w->ActionEditMode->isVisible());
            w->ActionEditMode->trigger();
            EXPECT_EQ(w->EditMode(), row.refusal == None);
            EXPECT_EQ(w->ActionFilters->isVisible(), row.refusal == None);
            EXPECT_EQ(w->ActionShowAssigned->isVisible(), row.refusal == None);
            EXPECT_EQ(w->StatusBar->PanelText(TfrmCoatingMain::kModePanel),
                      row.refusal == None ? "Редактирование" : "Чтение");
            if (row.refusal == None) {
                EXPECT_EQ(space.lockedResources, QStringList{"tools.coatings"});
            }
            if (rights) {
                EXPECT_TRUE(rights->WasAsked(RightsRow(43).id, TdmAdmin::akChange));
            }
        });
        int locks = 0, unlocks = 0;
        for (const auto& call : space.resourceCalls) {
            locks += call.what == "lock resource";
            unlocks += call.what == "unlock resource";
            if (call.what == "lock resource") {
                EXPECT_EQ(call.mode, 4);
            }
        }
        EXPECT_EQ(locks, row.locks);
        EXPECT_EQ(unlocks, row.unlocks) << "closing left edit mode";
    }
    space.lockResourceAnswer = 0;
}

// Leaving edit mode with the filter off switches it on again and applies it, by the command, by the
// mode panel and by code 1; the coating tree then lists only the assigned kinds.
TEST_F(CoatingMainTest, LeavingEditModeSwitchesTheFilterOnAgain) {
    enum Way { Command, Panel, Code1 };
    for (Way way : {Command, Panel, Code1}) {
        SCOPED_TRACE(int(way));
        Open(nullptr, [&](TfrmCoatingMain* w) {
            w->ActionEditMode->trigger();
            ASSERT_TRUE(w->EditMode());
            w->ActionShowAssigned->trigger();
            Choose(w, c.steel20, nullptr);
            ASSERT_FALSE(space.GetCurrentConfig()->GetCoatingFilterOn());
            ASSERT_EQ(CoatingTree(w).size(), 3);
            switch (way) {
            case Command:
                w->ActionEditMode->trigger();
                break;
            case Panel:
                QTest::mouseClick(w->StatusBar->PanelLabel(TfrmCoatingMain::kModePanel), Qt::LeftButton);
                break;
            case Code1:
                w->TrackedFormNotify(1);
                break;
            }
            EXPECT_FALSE(w->EditMode());
            EXPECT_TRUE(w->ActionShowAssigned->isChecked());
            EXPECT_TRUE(space.GetCurrentConfig()->GetCoatingFilterOn());
            EXPECT_EQ(CoatingTree(w), (QStringList{"Металлические", "Цинковое"}));
        });
    }
}

// A read-only session: the command hidden, "Только чтение" in the panel, and nothing enters edit mode.
TEST_F(CoatingMainTest, ReadOnlySessionStaysInView) {
    testsupport::CatalogueFile readOnlyFile(testsupport::CatalogueFile::Seeded);
    readOnlyFile.refuseWrites();
    testsupport::RecordingSpace readOnly;
    readOnly.SetConnectionStringSource([&] { return readOnlyFile.connectionString(); });
    ASSERT_TRUE(readOnly.ConnectDatabase());
    ASSERT_TRUE(readOnly.ReadOnly());
    bool ran = false;
    WhenDialog(
        QStringLiteral("frmCoatingMain"),
        [&](QDialog* d) {
            auto* w = static_cast<TfrmCoatingMain*>(d);
            EXPECT_FALSE(w->ActionEditMode->isVisible());
            EXPECT_EQ(w->StatusBar->PanelText(TfrmCoatingMain::kModePanel), "Только чтение");
            QTest::mouseClick(w->StatusBar->PanelLabel(TfrmCoatingMain::kModePanel), Qt::LeftButton);
            EXPECT_FALSE(w->SetCoatingEditMode(true));
            EXPECT_FALSE(w->ActionEditList->isVisible());
        },
        &ran);
    SelectCoatingDialog(&readOnly, nullptr, nullptr, {});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(readOnly.resourceCalls.empty());
    delete ExistingCoatingMain();
}

// ---- "Редактировать список..." -----------------------------------------------------------------------

// F4 in edit mode locks the material, the kind and the property and opens the assignment dialog over
// the window's rows; refused locks open nothing and change nothing; out of edit mode the command is
// hidden.
TEST_F(CoatingMainTest, EditListLocksThenOpensTheAssignmentDialog) {
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        space.lockObjectsAnswer = granted;
        space.resourceCalls.clear();
        bool opened = false;
        Open(nullptr, [&](TfrmCoatingMain* w) {
            Choose(w, c.copper, nullptr);
            EXPECT_FALSE(w->ActionEditList->isVisible());
            ASSERT_TRUE(w->SetCoatingEditMode(true));
            w->ActionShowAssigned->trigger();
            Choose(w, c.copper, c.zinc);
            ASSERT_TRUE(w->ActionEditList->isEnabled());
            if (granted)
                WhenDialog(
                    QStringLiteral("frmSetCoating"),
                    [&](QDialog* d) {
                        EXPECT_EQ(d->findChild<QTableWidget*>()->rowCount(), 8);
                        d->reject();
                    },
                    &opened);
            Focus(w->RowGrid);
            QTest::keyClick(w->RowGrid, Qt::Key_F4);
            QCoreApplication::processEvents();
            EXPECT_EQ(w->ShownRows().size(), 8u);
            // Any other modal window would be the active one now.
            EXPECT_EQ(QApplication::activeModalWidget(), w);
        });
        EXPECT_EQ(opened, granted);
        int arrays = 0;
        for (const auto& call : space.resourceCalls)
            arrays += call.what == "lock array";
        EXPECT_EQ(arrays, 1);
        EXPECT_EQ(system().extent(system().model().findClass("CoatingEx")).count(), 2);
    }
    space.lockObjectsAnswer = true;
}

// ---- Start object and "Выбрать" --------------------------------------------------------------------

// Opened at an assignment, the window selects its material, its kind and the row of that assignment;
// at a material, the material; at an object the material tree cannot show, it explains why (mask 1).
TEST_F(CoatingMainTest, StartObjectIsLocated) {
    Open(c.groupZinc, [&](TfrmCoatingMain* w) {
        EXPECT_EQ(w->Material(), c.steels);
        EXPECT_EQ(w->CoatingKind(), c.zinc);
        ASSERT_NE(w->FocusedRow(), nullptr);
        EXPECT_EQ(w->FocusedRow()->GetNearest(), c.groupZinc);
        EXPECT_EQ(w->FocusedRow()->GetEnumItem(), c.ue1);
    });
    Open(c.ownZinc, [&](TfrmCoatingMain* w) {
        EXPECT_EQ(w->Material(), c.steel20);
        ASSERT_NE(w->FocusedRow(), nullptr);
        EXPECT_EQ(w->FocusedRow()->GetEnumItem(), c.ue2);
    });
    Open(c.copper, [&](TfrmCoatingMain* w) { EXPECT_EQ(w->Material(), c.copper); });
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    Open(c.zinc, [&](TfrmCoatingMain* w) { EXPECT_NE(w->Material(), static_cast<osys::Object*>(c.zinc)); });
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{ObjectNotFoundText(c.zinc, 1)});
}

// "Выбрать" is hidden without an element list and disabled when the list refuses assignments or the row
// has none; Ctrl+Enter broadcasts the assignment's location of kind 18 once and closes on true. The
// call answers the assignment of the last "Выбрать", also after a false answer and closing by hand.
TEST_F(CoatingMainTest, SelectBroadcastsTheLocationAndAnswersTheLastChoice) {
    TCommandRecorder recorder;
    TFormManager manager(nullptr);
    manager.Forms << &recorder;
    TFormManager* own = nullptr;
    auto prepare = [&](TfrmCoatingMain* w) {
        if (w->Manager != &manager)
            own = w->Manager;
        w->Manager = &manager;
    };
    // The window outlives this manager: it reports to its own again when the test ends.
    const auto restore = qScopeGuard([&] {
        if (TfrmCoatingMain* w = ExistingCoatingMain(); w && w->Manager == &manager)
            w->Manager = own;
    });
    // No list: hidden, nothing chosen.
    EXPECT_EQ(Open(c.groupZinc,
                   [&](TfrmCoatingMain* w) {
                       EXPECT_FALSE(w->ActionSelect->isVisible());
                       w->ActionExit->trigger();
                   }),
              nullptr);
    // A list without assignments: shown, disabled.
    Open(
        c.groupZinc,
        [&](TfrmCoatingMain* w) {
            EXPECT_TRUE(w->ActionSelect->isVisible());
            EXPECT_FALSE(w->ActionSelect->isEnabled());
        },
        Api(false));
    // Broadcast answered true: the window closes and the call answers the assignment.
    const QString expected =
        TLocationObject::CreateForObject(c.groupZinc, nullptr, lkCoatingEx, &system())->GetText();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Open(
                  c.groupZinc,
                  [&](TfrmCoatingMain* w) {
                      prepare(w);
                      ASSERT_TRUE(w->ActionSelect->isEnabled());
                      Focus(w->RowGrid);
                      QTest::keyClick(w->RowGrid, Qt::Key_Return, Qt::ControlModifier);
                      EXPECT_FALSE(w->isVisible());
                  },
                  Api(true)),
              c.groupZinc);
    EXPECT_EQ(recorder.commands, QStringList{expected});
    EXPECT_EQ(TLocationObject::CreateFromText(expected, &system())->Kind(), int(lkCoatingEx));
    // Answered false twice: the window stays; closed by hand, the call answers the last choice.
    recorder.answer = false;
    recorder.commands.clear();
    EXPECT_EQ(Open(
                  c.ownZinc,
                  [&](TfrmCoatingMain* w) {
                      prepare(w);
                      w->FocusRowOf(c.groupZinc); // steel20 inherits it under ue1
                      w->ActionSelect->trigger();
                      EXPECT_TRUE(w->isVisible());
                      w->FocusRowOf(c.ownZinc);
                      w->ActionSelect->trigger();
                      EXPECT_TRUE(w->isVisible());
                      w->ActionExit->trigger();
                  },
                  Api(true)),
              c.ownZinc);
    EXPECT_EQ(recorder.commands.size(), 2);
    // A new showing starts without a choice.
    EXPECT_EQ(Open(
                  c.ownZinc, [&](TfrmCoatingMain* w) { w->ActionExit->trigger(); }, Api(true)),
              nullptr);
}

// ---- Other commands --------------------------------------------------------------------------------

// "Показать в справочнике" (material tree only, with a callback) closes the window when the callback
// shows the element; "Включить в избранное" adds the assignment's location with flags 2; "Свойства
// покрытий..." opens the property catalogue limited to the coating domain, editable only in edit mode;
// "Виды покрытий..." waits for its opener.
TEST_F(CoatingMainTest, CommandsThatReachOtherWindows) {
    QStringList located;
    std::vector<std::pair<QString, int>> favourites;
    std::vector<TClientServices::TPropDefManagerArgs> managers;
    ClientServices().AddToFavorites = [&](const QString& text, int flags, QWidget*) {
        favourites.emplace_back(text, flags);
    };
    ClientServices().PropDefManager = [&](const TClientServices::TPropDefManagerArgs& args) {
        managers.push_back(args);
    };
    Open(
        nullptr,
        [&](TfrmCoatingMain* w) {
            EXPECT_FALSE(w->ActionCoatingKinds->isEnabled());
            Choose(w, c.steel20, c.zinc);
            Focus(w->Trees->Right());
            EXPECT_FALSE(w->ActionShowInCatalogue->isEnabled()) << "the coating tree";
            w->FocusRowOf(c.groupZinc);
            w->ActionFavorites->trigger();
            w->ActionCoatingProps->trigger();
            ASSERT_TRUE(w->SetCoatingEditMode(true));
            w->ActionCoatingProps->trigger();
            Focus(w->Trees->Left());
            ASSERT_TRUE(w->ActionShowInCatalogue->isEnabled());
            QTest::keyClick(w->Trees->Left(), Qt::Key_F, Qt::AltModifier);
            EXPECT_FALSE(w->isVisible());
        },
        nullptr,
        [&](const QString& text, int flags) {
            located << text;
            EXPECT_EQ(flags, 7);
            return true;
        });
    EXPECT_EQ(located, QStringList{c.steel20->DefaultLocation()});
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(favourites[0].first, c.groupZinc->DefaultLocation());
    EXPECT_EQ(favourites[0].second, 2);
    ASSERT_EQ(managers.size(), 2u);
    EXPECT_EQ(managers[0].domains, kCoatingPropDefDomains);
    EXPECT_FALSE(managers[0].editing);
    EXPECT_TRUE(managers[1].editing);
    // Once given, the catalogue of kinds opens with the window's mode.
    std::vector<bool> kinds;
    ClientServices().CoatingManager = [&](const TClientServices::TWindowArgs& args) {
        EXPECT_NE(args.owner, nullptr);
        kinds.push_back(args.editing);
    };
    Open(nullptr, [&](TfrmCoatingMain* w) {
        ASSERT_TRUE(w->ActionCoatingKinds->isEnabled());
        w->ActionCoatingKinds->trigger();
    });
    EXPECT_EQ(kinds, std::vector<bool>{false});
}

// "Виды покрытий..." opens the program's catalogue of coating kinds, editable only while the tool is.
TEST_F(CoatingMainTest, CoatingKindsCommandOpensTheCatalogueInTheToolsMode) {
    RegisterCoatingWindows();
    const auto dropManager = qScopeGuard([] { delete CoatingManagerInstance(); });
    std::vector<bool> editable;
    for (const bool editing : {false, true}) {
        reftest::OnShow<TfrmCoatingManager> manager(
            [&](TfrmCoatingManager* m) { editable.push_back(m->Editable()); });
        Open(nullptr, [&](TfrmCoatingMain* w) {
            if (editing) {
                ASSERT_TRUE(w->SetCoatingEditMode(true));
            }
            ASSERT_TRUE(w->ActionCoatingKinds->isEnabled());
            w->ActionCoatingKinds->trigger();
        });
        EXPECT_TRUE(manager.ran) << editing;
    }
    EXPECT_EQ(editable, (std::vector<bool>{false, true}));
}

// The five view commands show and hide their parts, go into the form's settings and come back when
// the window opens again.
TEST_F(CoatingMainTest, ViewSettingsSurviveClosingAndReopening) {
    auto* settings = static_cast<TFormSettings*>(system().create("FormSettings"));
    Open(nullptr, [&](TfrmCoatingMain* w) {
        EXPECT_TRUE(w->InfoPanel->isVisibleTo(w));
        for (QAction* a : {w->ActionToolBar, w->ActionStatusBar, w->ActionSearchBar, w->ActionPathStrips,
                           w->ActionInfoPanel})
            a->trigger();
        EXPECT_FALSE(w->ToolBar->isVisibleTo(w));
        EXPECT_FALSE(w->StatusBar->isVisibleTo(w));
        EXPECT_TRUE(w->Trees->SearchBar()->isVisibleTo(w));
        EXPECT_FALSE(w->Trees->LeftStrip()->isVisibleTo(w));
        EXPECT_FALSE(w->InfoPanel->isVisibleTo(w));
        w->SaveSettings(settings);
    });
    delete ExistingCoatingMain();
    Open(nullptr, [&](TfrmCoatingMain* w) {
        EXPECT_TRUE(w->ActionInfoPanel->isChecked()); // a new window starts from its design values
        w->LoadSettings(settings);
        EXPECT_FALSE(w->ActionToolBar->isChecked());
        EXPECT_TRUE(w->ActionSearchBar->isChecked());
        EXPECT_FALSE(w->InfoPanel->isVisibleTo(w));
        EXPECT_FALSE(w->Trees->RightStrip()->isVisibleTo(w));
    });
}

// Escape typed into the fast-search field first empties it, then gives the focus back to the tree the
// search runs in, the material tree or the coating tree, and leaves the window open.
TEST_F(CoatingMainTest, EscapeInTheSearchFieldReturnsToTheActiveTree) {
    Open(nullptr, [&](TfrmCoatingMain* w) {
        if (!w->ActionSearchBar->isChecked())
            w->ActionSearchBar->trigger();
        QLineEdit* edit = w->Trees->SearchBox()->GetEdit();
        for (TcxBoldTreeView* tree : {w->Trees->Left(), w->Trees->Right()}) {
            SCOPED_TRACE(tree->objectName().toStdString());
            Focus(tree);
            ASSERT_EQ(w->Trees->Active(), tree);
            Focus(edit);
            ASSERT_TRUE(edit->hasFocus());
            QTest::keyClicks(edit, QStringLiteral("Zn"));
            QTest::keyClick(edit, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_TRUE(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(tree->hasFocus());
            EXPECT_EQ(w->Trees->Active(), tree);
        }
    });
}

// ---- The property dialog ---------------------------------------------------------------------------

// "Настройка свойств..." opens the dialog: the built-in property cannot be removed; a property chosen in
// the catalogue (coating domain, enumerations, starting at the focused one) is added once and focused,
// a second choice finds the same filter; a property locked against deletion by another connection is
// refused with notification 1; Delete asks and Yes removes; the combo offers what the list holds.
TEST_F(CoatingMainTest, PropertyDialogAddsRefusesAndRemoves) {
    std::vector<TClientServices::TPropDefManagerArgs> asked;
    TPropDef* answer = nullptr;
    ClientServices().SelectPropDef = [&](TObjectSpace*, const TClientServices::TPropDefManagerArgs& args) {
        asked.push_back(args);
        return answer;
    };
    // The colour property, locked against deletion by another connection.
    auto* locked = CoatingContent::C::make<TPropDef>(system());
    locked->SetName(QStringLiteral("Блеск"));
    locked->SetPropType(1);
    osys::Object* connection = system().create("Connection");
    connection->setString(connection->classInfo()->memberIndex("publicID"), QStringLiteral("другое"));
    osys::Object* lock = system().create("Lock");
    const QString id = space.Evaluator()->evaluate("innerBoldID.asString", locked).value().asString();
    ASSERT_FALSE(id.isEmpty());
    lock->setString(lock->classInfo()->memberIndex("id"), id);
    lock->setInteger(lock->classInfo()->memberIndex("lockType"), 8);
    lock->setLink(lock->classInfo()->memberIndex("connection"), connection);
    ASSERT_TRUE(locked->GetLockedDelete());

    bool ran = false;
    Open(nullptr, [&](TfrmCoatingMain* w) {
        ASSERT_TRUE(w->SetCoatingEditMode(true));
        EXPECT_EQ(w->Properties(), std::vector<TPropDef*>{c.conditions});
        WhenDialog(
            QStringLiteral("frmCoatingFilters"),
            [&](QDialog* d) {
                auto* f = static_cast<TfrmCoatingFilters*>(d);
                ASSERT_EQ(f->ListedFilters().size(), 1u);
                EXPECT_EQ(f->FocusedFilter()->GetPropDef(), c.conditions);
                EXPECT_FALSE(f->btnDelete->isEnabled()) << "the built-in property stays";
                answer = c.colour;
                QPixmap picture(16, 16);
                picture.fill(Qt::darkBlue);
                f->setWindowIcon(QIcon(picture));
                Focus(f->Grid);
                QTest::keyClick(f->Grid, Qt::Key_Insert);
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_TRUE(asked[0].selectMode);
                EXPECT_EQ(asked[0].icon.cacheKey(), f->windowIcon().cacheKey()) << "the window's icon";
                EXPECT_EQ(asked[0].domains, kCoatingPropDefDomains);
                EXPECT_EQ(asked[0].condition, "propType=1");
                EXPECT_EQ(asked[0].locate, c.conditions);
                ASSERT_EQ(f->ListedFilters().size(), 2u);
                EXPECT_EQ(f->FocusedFilter()->GetPropDef(), c.colour);
                EXPECT_TRUE(f->btnDelete->isEnabled());
                f->btnAdd->click(); // the same property again: found, not doubled
                EXPECT_EQ(asked.back().locate, c.colour);
                EXPECT_EQ(f->ListedFilters().size(), 2u);
                answer = locked;
                f->btnAdd->click();
                EXPECT_EQ(f->ListedFilters().size(), 2u);
                EXPECT_EQ(space.notified, std::vector<int>{1});
                answer = nullptr;
                f->btnAdd->click(); // nothing chosen
                EXPECT_EQ(f->ListedFilters().size(), 2u);
                f->Grid->LocateObject(f->ListedFilters()[0]->GetPropDef() == c.colour
                                          ? f->ListedFilters()[0]
                                          : f->ListedFilters()[1]);
                dialogs.Answer(mrNo);
                QTest::keyClick(f->Grid, Qt::Key_Delete);
                EXPECT_EQ(f->ListedFilters().size(), 2u);
                EXPECT_EQ(dialogs.Asked().back().Text, QStringLiteral("Удалить \"Цвет\" из списка?"));
                dialogs.Answer(mrYes);
                f->btnDelete->click();
                EXPECT_EQ(f->ListedFilters().size(), 1u);
                answer = c.colour;
                f->btnAdd->click();
                f->btnExit->click();
            },
            &ran);
        w->ActionFilters->trigger();
        std::vector<TPropDef*> offered = w->Properties();
        EXPECT_EQ(offered.size(), 2u);
        w->ChooseProperty(c.colour);
        w->ActionShowAssigned->trigger(); // off: copper has no kind of its own
        Choose(w, c.copper, c.zinc);
        EXPECT_EQ(w->ShownRows().size(), 2u) << "one row per item of the colour";
        EXPECT_EQ(space.GetCurrentConfig()->GetCoatingPropDef(), c.colour);
    });
    EXPECT_TRUE(ran);
}

// The tool is kept between openings. A property it showed, made inside an edit that is then cancelled, is
// freed with that edit: the next opening neither reads nor offers it, and shows the built-in one.
TEST_F(CoatingMainTest, AKeptToolLetsGoOfAPropertyAnEditsCancelTookBack) {
    TUndoManager* undo = space.UndoManager();
    ASSERT_NE(undo, nullptr);
    undo->BeginChanges();
    auto* made = CoatingContent::C::make<TPropDef>(system());
    made->SetName(QStringLiteral("Блеск"));
    made->SetPropType(1);
    for (const char* value : {"матовый", "глянцевый"}) {
        auto* item = CoatingContent::C::make<TPropDefEnumItem>(system());
        item->SetPropDef(made);
        item->SetItemValue(QString::fromUtf8(value));
    }
    CoatingContent::C::make<TCoatingFilter>(system())->SetPropDef(made);
    Open(nullptr, [&](TfrmCoatingMain* w) {
        const std::vector<TPropDef*> offered = w->Properties();
        ASSERT_NE(std::find(offered.begin(), offered.end(), made), offered.end());
        w->ChooseProperty(made);
        ASSERT_EQ(w->Property(), made);
        w->ActionShowAssigned->trigger();
        Choose(w, c.steel20, c.zinc);
        EXPECT_EQ(w->ShownRows().size(), 2u);
    });
    ASSERT_NE(ExistingCoatingMain(), nullptr) << "the tool is kept";
    undo->CancelChanges();
    system().releaseDeleted();

    Open(nullptr, [&](TfrmCoatingMain* w) {
        EXPECT_EQ(w->Properties(), std::vector<TPropDef*>{c.conditions});
        EXPECT_EQ(w->Property(), c.conditions);
        Choose(w, c.steel20, c.zinc);
        EXPECT_EQ(w->ShownRows().size(), 8u);
        EXPECT_EQ(w->ItemCaption->text(), c.conditions->GetName());
    });
}

// At the window's default size the tools' bar has a row of its own, and every command of it is seen.
TEST_F(CoatingMainTest, TheToolsBarFitsTheDefaultSize) {
    Open(nullptr, [&](TfrmCoatingMain* w) {
        QCoreApplication::processEvents();
        const testsupport::TBarCommands drawn = testsupport::BarCommands(w->ToolBar);
        EXPECT_EQ(drawn.outside, QStringList());
        EXPECT_FALSE(drawn.overflow);
        EXPECT_TRUE(drawn.inside.contains(QStringLiteral("ActionSourceInfo")));
    });
}

} // namespace
