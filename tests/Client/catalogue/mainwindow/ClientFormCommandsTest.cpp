// The catalogue window's tree commands and their enabling, locating, the slot commands, the refresh,
// the selection loop and the quick search, over the demo catalogue.
#include "Client/base/DialogService.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/reference/contexts/ContextWindows.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/instances/SortamentExPane.h"
#include "Client/reference/typosizes/TypoSizesPane.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/Setup.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "tests/Client/reference/suppliers/WindowRun.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include "platform/objectsystem/core/ObjectSpace.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using Args = TClientServices::TWindowArgs;

// Windows of later subsystems: each slot records its calls.
struct Recorder {
    QStringList calls;
    std::vector<Args> args;
    TClientServices::TWindowSlot slot(const QString& name) {
        return [this, name](const Args& a) {
            calls << name;
            args.push_back(a);
        };
    }
};

// The cut-and-paste manager as the window sees it: a cut element moved under the paste target.
class TRecordingCutPaste : public TClientServices::ICutPaste {
public:
    // Borrowed, never owned. A non-null value means that a cut is pending; Paste leaves it set, so
    // the paste command goes dead again only because the window calls Forget afterwards.
    osys::Object* cut = nullptr;
    // Set by Forget and not reset, so a test can look at it at any time after the paste.
    bool forgotten = false;
    void SetLocationKind(int) override {}
    bool CanCut(osys::Object* e) override { return e && e->isA(QStringLiteral("AbsTreeElement")); }
    bool Cut(osys::Object* e) override {
        cut = e;
        return true;
    }
    // Any non-null target passes here. The kind of target is looked at only in Paste, whose casts
    // give null for a target that is not a tree node.
    bool CanPaste(osys::Object* target) override { return cut && target; }
    // Moves by changing the parent alone and hands back the moved element, which the window then
    // selects. Null means that nothing was moved, either because there is no cut or because one of
    // the two objects has the wrong type.
    osys::Object* Paste(osys::Object* target) override {
        auto* element = dynamic_cast<TAbsTreeElement*>(cut);
        auto* group = dynamic_cast<TAbsTreeNode*>(target);
        if (!element || !group)
            return nullptr;
        element->SetPartOf(group);
        return element;
    }
    void Forget() override {
        cut = nullptr;
        forgotten = true;
    }
};

// Common ground of the window tests. SetUp connects the demo catalogue but opens nothing: a test
// first arranges slots and openers, then calls Open, because the cut manager is taken when the
// window is made. Selecting through Select does not recompute the commands, so tests call the tree
// zone's UpdateView before they read whether an action is enabled.
class ClientFormCommandsTest : public AppTest {
protected:
    // The services are cleared before the window is registered, since the registration fills some
    // of them itself (the cut manager and the settings dialog are expected by later tests). With
    // the two lines swapped those would be wiped.
    void SetUp() override {
        AppTest::SetUp();
        ClientServices() = TClientServices{};
        RegisterCatalogueWindow();
        app = App();
        space = ConnectDemo(app);
        // Drops the stored settings of the window, so its layout and state do not depend on what
        // an earlier session saved in the configuration.
        if (TFormSettings* old = space->GetCurrentConfig()->GetFormSettings("TfrmClient"))
            old->deleteObject();
        // The applicability view hides materials whose ability is 0. Tests start with it off and
        // switch it on only for the step that needs it, then off again.
        space->GetCurrentConfig()->SetAbilityChecked(false);
    }
    // The window goes first, while the services and the space still exist. Deleting is harmless
    // when a test has already destroyed it, because the guarded pointer is null by then.
    void TearDown() override {
        delete form.data();
        // Openers registered by tests capture locals of the test body by reference, and those are
        // gone at this point, so the table must not keep them. ContextWizard is not in this list;
        // the test that registers the context windows resets it itself.
        for (TEditorKind kind :
             {TEditorKind::GroupWizard, TEditorKind::MaterialWizard, TEditorKind::SortamentWizard,
              TEditorKind::DocumentWizard, TEditorKind::SortamentMemberWizard})
            RegisterEditor(kind, nullptr);
        ClientServices() = TClientServices{};
        // One test installs a locator that throws. Resetting the default here keeps it from
        // reaching the trees of the next test.
        TcxBoldTreeView::SetDefaultNodeLocator({}, nullptr);
        AppTest::TearDown();
    }
    // Shows the window and lets the pending events run, so deferred start-up work is done before a
    // test looks. A failed assertion leaves only this helper, not the calling test. May be called
    // again after the previous window was deleted.
    void Open() {
        session = new TqorClient(app, nullptr, nullptr);
        form = dynamic_cast<TfrmClient*>(session->CreateForm());
        ASSERT_NE(form.data(), nullptr);
        form->show();
        QCoreApplication::processEvents();
    }
    // Asks the space each time instead of keeping the reference, so helpers work on whatever
    // system the space holds at that moment.
    osys::ObjectSpace& System() { return *space->GetSystem(); }
    // Makes an unsaved group in the object system, which owns it; tests remove it with
    // deleteObject rather than delete. The tree shows it after its next display pass, hence the
    // DisplayAll calls that often follow.
    TMaterialGroup* NewGroup(const QString& name, TAbsTreeNode* parent) {
        auto* group = static_cast<TMaterialGroup*>(System().create(QStringLiteral("MaterialGroup")));
        group->SetName(name);
        group->SetPartOf(parent);
        return group;
    }
    // The ability decides whether the applicability view shows the material: tests pass 0 for one
    // that it must hide and 1 for an ordinary one. Like a new group, it stays unsaved until
    // something saves the space.
    TMaterial* NewMaterial(const QString& name, TAbsTreeNode* group, int ability) {
        auto* material = static_cast<TMaterial*>(System().create(QStringLiteral("Material")));
        material->SetName(name);
        material->SetAbility(ability);
        material->SetPartOf(group);
        return material;
    }
    // Compares the class name exactly as well as by isA, so an object of a derived class is
    // skipped even though the extent may hold it. Null when the demo has no object of that very
    // class.
    template <class T> T* First() {
        for (T* o : extentOf<T>(System()))
            if (o->isA(QString::fromLatin1(T::ClassName)) &&
                o->classInfo()->name == QLatin1String(T::ClassName))
                return o;
        return nullptr;
    }
    // A material of a top group that has sortament pairs.
    TMaterial* MaterialWithPairs() {
        // A non-null parent is required because callers cast it to a group and create siblings
        // under it; whether that group is a root is not checked. With no match the result is null,
        // and several tests use it without a further check, so the demo catalogue must hold such a
        // material.
        for (TMaterial* m : extentOf<TMaterial>(System()))
            if (m->GetSortamentMaterial().Count() > 0 && m->GetPartOf())
                return m;
        return nullptr;
    }
    void ShowTree(const char* tree) {
        // The page of the tab control is the tree's parent widget. Switching it is what changes
        // the window's current tree, which Current and the tree commands work on.
        form->PageControl()->setCurrentWidget(form->Tree(QString::fromLatin1(tree))->parentWidget());
        QCoreApplication::processEvents();
    }
    // Brings the tree's tab forward, then selects the object's node. The returned node tests as
    // false when the object has no node there, so callers wrap the call in an assertion.
    TBoldTreeNode Select(const char* tree, osys::Object* object) {
        ShowTree(tree);
        return TAbsTreeElementTreeViewManager::LocateNode(form->Tree(QString::fromLatin1(tree)), object,
                                                          false);
    }
    // Null has two meanings here: no current tree, or a tree with nothing selected.
    osys::Object* Current() {
        return form->CurrentTree() ? form->CurrentTree()->GetCurrentObject() : nullptr;
    }
    QAction* A(const char* name) { return form->Action(QString::fromLatin1(name)); }
    // Cuts the element of the materials tree through the window's command and selects the target.
    void CutAndSelectTarget(osys::Object* moving, osys::Object* target) {
        // The assertions in this helper return to the caller rather than end the test, so callers
        // follow it with a check of HasFatalFailure.
        ASSERT_TRUE(Select("btvMaterial", moving));
        form->TreeZone()->UpdateView();
        ASSERT_TRUE(A("ActionCut")->isEnabled());
        A("ActionCut")->trigger();
        ASSERT_TRUE(Select("btvMaterial", target));
        // Whether the paste command is enabled depends on the selected target, so the state worked
        // out for the cut element is stale here and has to be computed again.
        form->TreeZone()->UpdateView();
    }
    // Slots filled by the recorder, the window open in edit mode, a material with pairs selected.
    TMaterial* OpenOnMaterial(Recorder& r) {
        // The slots are filled before the window opens, because the cut manager is created with
        // the window. Filled afterwards, cutting would stay with whatever manager the registration
        // supplied.
        FillSlots(r);
        Open();
        form->SetEditMode(true);
        TMaterial* material = MaterialWithPairs();
        // Null tells the caller that the tree did not show the material; the callers assert on it.
        if (!Select("btvMaterial", material))
            return nullptr;
        form->TreeZone()->UpdateView();
        return material;
    }
    void FillSlots(Recorder& r) {
        TClientServices& s = ClientServices();
        s.Search = r.slot("Search");
        s.ContextManager = r.slot("ContextManager");
        s.SortamentExAll = r.slot("SortamentExAll");
        s.Codificator = r.slot("Codificator");
        s.AdminCategoryAll = r.slot("AdminCategoryAll");
        s.Glue = r.slot("Glue");
        s.PairProperties = r.slot("PairProperties");
        s.Coating = r.slot("Coating");
        s.Composites = r.slot("Composites");
        s.Suppliers = r.slot("Suppliers");
        s.Analogs = r.slot("Analogs");
        // Accepts any object, so the enabling of the analogues command is decided by the slot and
        // the active zone alone.
        s.AnalogsAccept = [](osys::Object*) { return true; };
        s.AbilityEditor = r.slot("AbilityEditor");
        s.AddToFavorites = [&r](const QString& text, int flags, QWidget* owner) {
            r.calls << QStringLiteral("AddToFavorites %1").arg(flags);
        };
        s.CategoriesManager = [&r](const Args& a) {
            r.calls << "CategoriesManager";
            r.args.push_back(a);
            return false;
        };
        s.CopyObject = [&r](osys::Object*, QWidget*) -> osys::Object* {
            r.calls << "CopyObject";
            return nullptr;
        };
        s.DeleteGroupWithCheck = [&r](osys::Object*, int mode, const std::function<void(void*)>&, void*) {
            r.calls << QStringLiteral("DeleteGroup %1").arg(mode);
            return false;
        };
        // Answers false, so a test that triggers the delete command still has its object and must
        // remove it itself.
        s.DeleteObjectWithCheck = [&r](osys::Object*, int flags, const QString&) {
            r.calls << QStringLiteral("DeleteObject %1").arg(flags);
            return false;
        };
        // Each window gets a manager of its own, so neither a pending cut nor the forgotten mark
        // passes from one window to the next.
        s.CutPasteManager = [](QWidget*) { return std::make_unique<TRecordingCutPaste>(); };
        // Openers that return null are enough to enable the new, edit and information commands.
        // Tests that need a result register their own opener afterwards, which replaces these.
        for (TEditorKind kind : {TEditorKind::GroupWizard, TEditorKind::MaterialWizard})
            RegisterEditor(kind, [&r](osys::Object*, const TNewObjectParams&) -> osys::Object* {
                r.calls << "opener";
                return nullptr;
            });
    }

    TqorApplication* app = nullptr;
    TObjectSpace* space = nullptr;
    TqorClient* session = nullptr;
    // Guarded pointer: it turns null when the window is destroyed, including from inside a
    // selection loop. Tests and TearDown rely on that when they check the window or delete it a
    // second time.
    QPointer<TfrmClient> form;
};

// ---- Enabling --------------------------------------------------------------------------------------

TEST_F(ClientFormCommandsTest, UpdateViewByEditingActiveAndFilledSlots) {
    struct Command {
        const char* name;
        bool editingOnly; // hidden and disabled outside edit mode
        bool needsActive; // disabled while the tree zone is not the active zone
    };
    // The last two commands have both marks off, so they follow their slots alone. With editing on
    // and the tree zone inactive, ActionShowAtToolGlue stays enabled while ActionInform, which
    // needs the zone, is disabled.
    const Command commands[] = {
        {"ActionNewTreeNode", true, true},      {"ActionNewTreeLeaf", true, true},
        {"ActionUpdate", true, true},           {"ActionCloneObject", true, true},
        {"ActionDelete", true, true},           {"ActionCut", true, true},
        {"ActionAbilityEditor", true, true},    {"ActionInform", false, true},
        {"ActionAnalogs", false, true},         {"ActionAddToFavorites", false, true},
        {"ActionShowAtToolGlue", false, false}, {"ActionShowAtToolCoating", false, false},
    };
    // One row with everything on, then one row for each condition switched off by itself, so a
    // failure points at a single cause instead of a combination.
    struct Row {
        bool editing, active, filled;
    } rows[] = {{true, true, true}, {true, true, false}, {false, true, true}, {true, false, true}};
    Recorder recorder;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "editing " << row.editing << " active " << row.active << " filled " << row.filled);
        // Also wipes what the registration filled in, such as the real cut manager. Without this
        // the row with empty slots would still find ActionCut enabled. The openers of the previous
        // row are cleared for the same reason.
        ClientServices() = TClientServices{};
        for (TEditorKind kind : {TEditorKind::GroupWizard, TEditorKind::MaterialWizard})
            RegisterEditor(kind, nullptr);
        if (row.filled)
            FillSlots(recorder);
        // Slots and openers are read when the editors are asked; the cut manager when the window is
        // made.
        Open();
        // Edit and information need their editors: the material wizard serves both.
        TMaterial* material = MaterialWithPairs();
        ASSERT_TRUE(Select("btvMaterial", material));
        form->SetEditMode(row.editing);
        // Done after the selection, so the material is still the current object and only the zone
        // condition differs. If the selection were lost too, the disabled commands would prove
        // nothing about the zone.
        if (!row.active)
            form->ZonesManager()->SetActiveZone(nullptr);
        form->TreeZone()->UpdateView();
        for (const Command& c : commands) {
            SCOPED_TRACE(c.name);
            // Visibility follows the edit mode only; empty slots and an inactive zone disable a
            // command without hiding it. For ActionCut outside edit mode both checks expect false,
            // while ActionInform in the same row is visible and enabled.
            EXPECT_EQ(A(c.name)->isVisible(), !c.editingOnly || row.editing);
            EXPECT_EQ(A(c.name)->isEnabled(),
                      row.filled && (!c.editingOnly || row.editing) && (!c.needsActive || row.active));
        }
        // Never offered.
        EXPECT_FALSE(A("ActionShowPrototypeMaterial")->isVisible());
        EXPECT_FALSE(A("Action1CInsert")->isEnabled());
        EXPECT_FALSE(A("ActionWithPrototype")->isVisible());
        // The next row needs a new window, because the cut manager of this one was chosen from the
        // slots of this row.
        delete form.data();
    }
}

TEST_F(ClientFormCommandsTest, CaptionsAndDocumentTreeRules) {
    Recorder recorder;
    TMaterial* material = OpenOnMaterial(recorder);
    ASSERT_TRUE(material);
    // The captions name the kind of the selected object, so they are right only after the update
    // of the view that OpenOnMaterial does last.
    EXPECT_EQ(A("ActionUpdate")->text(), "Изменить материал...");
    EXPECT_EQ(A("ActionDelete")->text(), "Удалить материал");
    EXPECT_EQ(A("ActionInform")->text(), "Подробнее о материале...");
    // The documents tree without a selection offers no new group; a root document group is neither
    // edited nor deleted.
    ShowTree("btvGOST");
    // An invalid index clears the selection, which the tree may have made by itself when its tab
    // was shown.
    form->CurrentTree()->setCurrentIndex({});
    form->TreeZone()->UpdateView();
    EXPECT_FALSE(A("ActionNewTreeNode")->isEnabled());
    TGostGroup* root = nullptr;
    // Keeps the last root in the extent, not the first. Any root will do for the rule below.
    for (TGostGroup* g : extentOf<TGostGroup>(System()))
        if (!g->GetPartOf())
            root = g;
    ASSERT_TRUE(root);
    ASSERT_TRUE(Select("btvGOST", root));
    form->TreeZone()->UpdateView();
    // A new group may be created under the root, while the same selection refuses to edit or
    // delete it. The slots and the group opener are filled, so the refusal comes from the rule for
    // root document groups and not from an absent service.
    EXPECT_TRUE(A("ActionNewTreeNode")->isEnabled());
    EXPECT_FALSE(A("ActionDelete")->isEnabled());
    EXPECT_FALSE(A("ActionUpdate")->isEnabled());
}

// ---- Tree commands ---------------------------------------------------------------------------------

TEST_F(ClientFormCommandsTest, NewGroupRunsTheGroupOpenerAndSelectsItsResult) {
    // Copy of the parameters of the latest call. The opener captures this, the counter and the
    // answer by reference, so the test can change what the wizard returns between two triggers
    // without registering it again.
    TNewObjectParams seen;
    int calls = 0;
    osys::Object* answer = nullptr;
    RegisterEditor(TEditorKind::GroupWizard, [&](osys::Object*, const TNewObjectParams& params) {
        ++calls;
        seen = params;
        return answer;
    });
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    ASSERT_TRUE(Select("btvMaterial", material));
    // With a material selected, a new group goes under the group that holds the material. This is
    // the parent the opener is expected to receive.
    TMaterialGroup* parent =
        material->GetPartOf() ? dynamic_cast<TMaterialGroup*>(material->GetPartOf()) : nullptr;
    ASSERT_TRUE(parent);

    // None returned: nothing changes.
    A("ActionNewTreeNode")->trigger();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(seen.Settings.Mode, dmAdd);
    EXPECT_EQ(seen.ObjectClass->name, "MaterialGroup");
    EXPECT_EQ(seen.Parent, parent);
    // The opener returned null, which stands for a cancelled wizard, so the selection has to stay
    // on the material.
    EXPECT_EQ(Current(), material);

    // A group returned is selected.
    auto* group = NewGroup(QStringLiteral("Новая группа из теста"), parent);
    // The group already exists in the system; the opener merely hands it back, as a finished
    // wizard would.
    answer = group;
    A("ActionNewTreeNode")->trigger();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Current(), group);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());

    // With the applicability view on, an empty group is saved but not shown: the user is told why.
    ASSERT_TRUE(Select("btvMaterial", material));
    // Switched on only after the material was selected again. The previous step left the new group
    // as the current object, and starting from that would change the parent of the next one.
    space->GetCurrentConfig()->SetAbilityChecked(true);
    auto* empty = NewGroup(QStringLiteral("Пустая новая группа"), parent);
    answer = empty;
    A("ActionNewTreeNode")->trigger();
    EXPECT_EQ(calls, 3);
    EXPECT_NE(Current(), empty);
    // One message is expected, and it has to carry both the name of the group and the
    // applicability reason. The count starts from zero because the earlier steps showed none.
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("Пустая новая группа")));
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QStringLiteral("применяемости")))
        << dialogs.MessageTexts()[0].toStdString();
    // The setting belongs to the user configuration, so it is put back before the helper groups
    // are removed.
    space->GetCurrentConfig()->SetAbilityChecked(false);
    empty->deleteObject();
    group->deleteObject();
}

TEST_F(ClientFormCommandsTest, NewObjectEditInformAndDeleteFlows) {
    Recorder recorder;
    FillSlots(recorder);
    TNewObjectParams wizardParams;
    osys::Object* created = nullptr;
    // Registered after FillSlots so that it replaces the recorder's opener. It tells a new object
    // from an existing one by whether an object is passed in.
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object* object, const TNewObjectParams& params) {
        wizardParams = params;
        recorder.calls << (object ? "wizard edit" : "wizard new");
        // Information returns null because nothing was changed; an edit returns the edited object
        // itself.
        if (object)
            return params.Settings.Mode == dmInform ? static_cast<osys::Object*>(nullptr) : object;
        return created;
    });
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    auto* group = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    ASSERT_TRUE(Select("btvMaterial", material));

    // A new material under the nearest group, selected.
    auto* fresh = NewMaterial(QStringLiteral("Новый материал из теста"), group, 1);
    // The material is created beforehand, so the wizard has a finished object to return and the
    // test knows which node must be selected.
    created = fresh;
    A("ActionNewTreeLeaf")->trigger();
    EXPECT_EQ(wizardParams.Parent, group);
    EXPECT_EQ(wizardParams.Settings.Mode, dmAdd);
    EXPECT_EQ(Current(), fresh);

    // Edit and information go through the dispatch.
    recorder.calls.clear();
    A("ActionUpdate")->trigger();
    A("ActionInform")->trigger();
    // Both commands pass the selected object and so log the same text; they differ only in the
    // mode inside the parameters. A direct creation would have logged "wizard new".
    EXPECT_EQ(recorder.calls, (QStringList{"wizard edit", "wizard edit"}));

    // Delete: a leaf with flags 15, a group in mode 3.
    recorder.calls.clear();
    // The current object is still the new material selected above, so this first delete takes the
    // path for a leaf.
    A("ActionDelete")->trigger();
    ASSERT_TRUE(Select("btvMaterial", group));
    // The delete command has to be evaluated again for the group, otherwise it would still carry
    // the state worked out for the leaf.
    form->TreeZone()->UpdateView();
    A("ActionDelete")->trigger();
    EXPECT_EQ(recorder.calls, (QStringList{"DeleteObject 15", "DeleteGroup 3"}));
    // The recorded delete answered false and removed nothing, so the material is still there to
    // clean up.
    fresh->deleteObject();
}

TEST_F(ClientFormCommandsTest, NoWizardUnderAGroupLockedAgainstDeletion) {
    int wizards = 0;
    RegisterEditor(TEditorKind::MaterialWizard, [&](osys::Object*, const TNewObjectParams&) -> osys::Object* {
        ++wizards;
        return nullptr;
    });
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    auto* group = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    // Another connection holds a delete lock on the group.
    auto set = [](osys::Object* o, const char* member, const osys::Value& value) {
        // Writes a value by the member's name, looked up in the object's own class. The lock and
        // connection objects are handled through the generic object interface, without typed
        // setters.
        o->setValue(o->findMember(QString::fromLatin1(member))->index, value);
    };
    osys::Object* connection = System().create(QStringLiteral("Connection"));
    osys::Object* lock = System().create(QStringLiteral("Lock"));
    set(lock, "id", osys::Value::string(QString::number(group->id())));
    set(lock, "lockType", osys::Value::integer(8));
    // Tying the lock to a connection created just for this makes it count as held by somebody
    // else, which is what blocks the command.
    lock->setLink(lock->findMember(QStringLiteral("connection"))->index, connection);
    // Checks the set-up before the command is tried. If the group did not read as locked, the
    // wizard would open and the failure below would be misleading.
    ASSERT_TRUE(group->GetLockedDelete());
    ASSERT_TRUE(Select("btvMaterial", material));
    form->TreeZone()->UpdateView();
    // Created right before the command, so it counts only the notifications that the command
    // itself causes.
    QSignalSpy notified(space, &TObjectSpace::Notified);
    A("ActionNewTreeLeaf")->trigger();
    EXPECT_EQ(wizards, 0);
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(notified[0][0].toInt(), 1);
    // The lock goes before the connection it is linked to, so that no link to a deleted object
    // remains and the group is free again.
    lock->deleteObject();
    connection->deleteObject();
}

TEST_F(ClientFormCommandsTest, DocumentKindsAndCoatingLocations) {
    Open();
    // Kind 33 switches no tab and searches the current tree.
    ShowTree("btvShape");
    // Showing the tab of the documents kind leaves the shape tree in front, which the next line
    // checks.
    form->TreeZone()->ShowTab(lkDocuments);
    EXPECT_EQ(form->CurrentTree(), form->Tree("btvShape"));
    TShape* shape = First<TShape>();
    // A location of the documents kind that holds a shape. It can be found only because the search
    // runs in the tree that is current, and that is the shape tree here.
    TLocationObject documents(lkDocuments, &System());
    documents.Add(shape);
    EXPECT_TRUE(form->LocateInCatalogue(documents.GetText(), 0));
    EXPECT_EQ(form->CurrentTree(), form->Tree("btvShape"));
    EXPECT_EQ(Current(), shape);
    // Kind 18 counts as found without any selection.
    TLocationObject coating(lkCoatingEx, &System());
    coating.Add(MaterialWithPairs());
    // Cleared first so that the null check below means something: found is answered, yet no node
    // was selected by it.
    form->CurrentTree()->setCurrentIndex({});
    EXPECT_TRUE(form->LocateInCatalogue(coating.GetText(), 1));
    EXPECT_EQ(Current(), nullptr);
    EXPECT_TRUE(dialogs.Asked().empty());
}

// The command with the deletion checks the reference objects fill in: a leaf after the standard
// question, then its group, empty now, after one question of its own.
TEST_F(ClientFormCommandsTest, TheDeleteCommandRunsTheDeletionChecks) {
    RegisterDeleteChecks();
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    auto* parent = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    auto* group = NewGroup(QStringLiteral("Группа на удаление"), parent);
    auto* leaf = NewMaterial(QStringLiteral("Материал на удаление"), group, 1);
    // Both objects are saved before the deletion, so the command works on stored objects and the
    // check for dirty objects at the end shows only what the deletion left behind.
    space->UndoManager()->SaveChanges(usNoWaitForm);
    form->Tree("btvMaterial")->DisplayAll();
    // Hides the fixture's member of the same name. The answers given and the messages read from
    // here on are those of this local service.
    TTestDialogService dialogs;
    ASSERT_TRUE(Select("btvMaterial", leaf));
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionDelete")->isEnabled());
    EXPECT_EQ(A("ActionDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    // Answers have to be queued before the command runs, because the question is asked and
    // answered inside the trigger call.
    dialogs.Answer(mrYes);
    // A deletion that is committed saves and frees the object: only its place is looked at afterwards.
    const auto holds = [](TAbsTreeNode* node, const osys::Object* part) {
        // Compares addresses and never reads through the part pointer, so it may be called with an
        // object that has been freed.
        for (osys::Object* p : node->GetParts())
            if (p == part)
                return true;
        return false;
    };
    const osys::Object* leafObject = leaf;
    const osys::Object* groupObject = group;
    A("ActionDelete")->trigger();
    EXPECT_FALSE(holds(group, leafObject));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Удалить объект\n\n\"Материал на удаление\"?")});
    // Emptied so that the second deletion can be held to exactly one question, that of the group.
    dialogs.Clear();
    form->Tree("btvMaterial")->DisplayAll();
    // The group has no children left at this point, so the command asks a single question that
    // names the group.
    ASSERT_TRUE(Select("btvMaterial", group));
    form->TreeZone()->UpdateView();
    ASSERT_TRUE(A("ActionDelete")->isEnabled());
    dialogs.Answer(mrYes);
    A("ActionDelete")->trigger();
    EXPECT_FALSE(holds(parent, groupObject));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{QStringLiteral("Удалить объект\n\n\"Группа на удаление\"?")});
    // Nothing is left unsaved, which shows that the command commits its deletions itself and does
    // not leave them to a later save.
    EXPECT_TRUE(System().dirtyObjects().empty());
}

TEST_F(ClientFormCommandsTest, DeletingTheOnlyChildReselectsTheGroupAndTheListsAreOffDuringTheFlow) {
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    auto* parent = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    auto* group = NewGroup(QStringLiteral("Группа с одним материалом"), parent);
    auto* only = NewMaterial(QStringLiteral("Единственный"), group, 1);
    form->Tree("btvMaterial")->DisplayAll();
    ASSERT_TRUE(Select("btvMaterial", only));
    // Set after the window was opened; the delete slots are read when the command runs, so a late
    // change still takes effect. Unlike the recorder's version this one really deletes and answers
    // true.
    ClientServices().DeleteObjectWithCheck = [](osys::Object* leaf, int, const QString&) {
        leaf->deleteObject();
        return true;
    };
    // A start value that no row count can have, so a flow that never ran is not mistaken for an
    // emptied tree.
    int rowsDuringFlow = -1;
    // Plays the part of the real check: it calls the function it was given, with its data, before
    // the group is deleted. That call is what switches the tree lists off, so the row count is
    // taken right after it.
    ClientServices().DeleteGroupWithCheck = [&](osys::Object* g, int,
                                                const std::function<void(void*)>& before, void* data) {
        before(data);
        rowsDuringFlow = form->Tree("btvMaterial")->model()->rowCount();
        g->deleteObject();
        return true;
    };
    form->TreeZone()->UpdateView();
    A("ActionDelete")->trigger();
    // The group is selected again on a display pass and not inside the command, so the pass and
    // the pending events have to run before the selection is read.
    form->Tree("btvMaterial")->DisplayAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(Current(), group);

    // A group: the list parts are off while the flow runs, on again afterwards.
    form->TreeZone()->UpdateView();
    // The current object is the group now, so this second trigger goes through the group check.
    // Its flow sees 0 rows, and afterwards the tree has rows again.
    A("ActionDelete")->trigger();
    EXPECT_EQ(rowsDuringFlow, 0);
    EXPECT_GT(form->Tree("btvMaterial")->model()->rowCount(), 0);
}

TEST_F(ClientFormCommandsTest, CopyReselectsTheSourceUnderTheApplicabilityView) {
    TMaterial* material = MaterialWithPairs();
    auto* copy = NewMaterial(QStringLiteral("Копия из теста"), material->GetPartOf(), 1);
    // Returns a ready-made copy, so the two rounds differ only in the applicability setting and
    // not in the copied object.
    ClientServices().CopyObject = [copy](osys::Object*, QWidget*) { return copy; };
    Open();
    form->SetEditMode(true);
    form->Tree("btvMaterial")->DisplayAll();
    // Without the applicability view the copy becomes the selection; with it the source is
    // selected again. The copy has ability 1, so the difference does not come from the copy being
    // hidden.
    for (bool ability : {false, true}) {
        SCOPED_TRACE(ability);
        space->GetCurrentConfig()->SetAbilityChecked(ability);
        ASSERT_TRUE(Select("btvMaterial", material));
        form->TreeZone()->UpdateView();
        A("ActionCloneObject")->trigger();
        // The applicability view re-selects the source on the next display pass.
        copy->SetName(copy->GetName() + QStringLiteral("!"));
        // The rename above changes a value that the tree shows, which gives this pass something to
        // redraw and with it the chance to carry out the waiting selection. The name grows by one
        // mark per round, so it changes each time.
        form->Tree("btvMaterial")->DisplayAll();
        EXPECT_EQ(Current(), ability ? static_cast<osys::Object*>(material) : copy);
    }
    space->GetCurrentConfig()->SetAbilityChecked(false);
    copy->deleteObject();
}

TEST_F(ClientFormCommandsTest, CutAndPasteMoveTheMaterialAndSelectIt) {
    // Replaces the manager that the registration put in, and does so before Open, which is when
    // the window asks for one.
    ClientServices().CutPasteManager = [](QWidget*) { return std::make_unique<TRecordingCutPaste>(); };
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    auto* parent = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    auto* target = NewGroup(QStringLiteral("Цель вставки"), parent);
    auto* moving = NewMaterial(QStringLiteral("Перемещаемый"), parent, 1);
    form->Tree("btvMaterial")->DisplayAll();
    RegisterEditor(TEditorKind::MaterialWizard, [](osys::Object* o, const TNewObjectParams&) { return o; });
    CutAndSelectTarget(moving, target);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(A("ActionPaste")->isEnabled());
    A("ActionPaste")->trigger();
    EXPECT_EQ(moving->GetPartOf(), target);
    EXPECT_EQ(Current(), moving);
    // Disabled because the window made the manager forget the cut after the paste; with no pending
    // element CanPaste answers false for any target.
    EXPECT_FALSE(A("ActionPaste")->isEnabled());
    // The static cast relies on the factory set at the top of this test, which creates this very
    // type.
    EXPECT_TRUE(static_cast<TRecordingCutPaste*>(form->CutPaste())->forgotten);
    moving->deleteObject();
    target->deleteObject();
}

// ---- Locating --------------------------------------------------------------------------------------

TEST_F(ClientFormCommandsTest, LocatesPlainAndContextTextsOfEveryTabKind) {
    Open();
    struct Case {
        const char* what;
        osys::Object* object;
        const char* tree;
    };
    std::vector<Case> cases = {
        {"material", MaterialWithPairs(), "btvMaterial"},
        {"sortament", First<TSortament>(), "btvSortament"},
        {"processing", First<TProcessing>(), "btvProcessing"},
        {"shape", First<TShape>(), "btvShape"},
        {"document", First<TGOST_Mat>(), "btvGOST"},
    };
    for (const Case& c : cases) {
        // Both written forms of a location must lead to the same node, so each object is located
        // twice.
        for (auto form_ : {TLocationObject::tfPlain, TLocationObject::tfContext}) {
            SCOPED_TRACE(testing::Message() << c.what << " form " << int(form_));
            ASSERT_TRUE(c.object);
            std::unique_ptr<TLocationObject> location = TLocationObject::CreateForObject(
                c.object, nullptr, GetObjectLocationKind(c.object), &System());
            ASSERT_TRUE(location);
            location->SetForm(form_);
            // Starts from another tab on purpose. If the right tree were already in front, the
            // check of the current tree would pass without any tab having been switched.
            ShowTree(c.tree == QLatin1String("btvMaterial") ? "btvShape" : "btvMaterial");
            // Emptied so that the text found there afterwards is known to come from this locating.
            form->CurrentObjectBar()->SetPanelText(1, QString());
            EXPECT_TRUE(form->LocateInCatalogue(location->GetText(), 0));
            EXPECT_EQ(form->CurrentTree(), form->Tree(QString::fromLatin1(c.tree)));
            EXPECT_EQ(Current(), c.object);
            EXPECT_FALSE(form->CurrentObjectBar()->PanelText(1).isEmpty());
        }
    }
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(ClientFormCommandsTest, UnreadableTextsLocateNothingAndShowNothing) {
    Open();
    TMaterial* material = MaterialWithPairs();
    ASSERT_TRUE(Select("btvMaterial", material));
    // The texts cover an empty one, plain rubbish, one with the shape of a location whose object
    // is not found, and one ten characters above the length limit.
    for (const QString& text : {QString(), QStringLiteral("мусор"), QStringLiteral("0;Material:P999999999"),
                                QString(kMaxLocationText + 10, QLatin1Char('x'))}) {
        SCOPED_TRACE(text.left(40).toStdString());
        // Even with the flag that normally explains a failure, an unreadable text gives no
        // message, since there is no object to explain.
        EXPECT_FALSE(form->LocateInCatalogue(text, 1 | 2));
        EXPECT_FALSE(form->LocateFavourite(text));
        // SelectLocation writes its result into the argument, so it gets a copy and the loop's
        // text stays intact.
        QString selection = text;
        form->StateFlags = 3;
        // Queued before the call below, which blocks until the window closes. Without this timer
        // the test would wait for ever.
        QTimer::singleShot(0, form, [this] { form->close(); });
        EXPECT_FALSE(form->SelectLocation(selection));
        // The loop ended with a closed window, and the next text needs it visible again.
        form->show();
    }
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(ClientFormCommandsTest, MovedObjectsAndHiddenTargets) {
    Open();
    TMaterial* material = MaterialWithPairs();
    auto* parent = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    auto* other = NewGroup(QStringLiteral("Другая группа"), parent);
    // Ability 0 has no effect at first because the view is off; it is what hides the material in
    // the second half of the test.
    auto* moved = NewMaterial(QStringLiteral("Перенесенный"), parent, 0);
    // A location written while the material was in the first group: the group, then the material.
    TLocationObject written(lkMaterials, &System());
    written.Add(parent);
    written.Add(moved);
    const QString oldText = written.GetText();
    moved->SetPartOf(other);
    form->Tree("btvMaterial")->DisplayAll();
    // Flag 2 finds it by its default location.
    EXPECT_FALSE(form->LocateInCatalogue(oldText, 0));
    // The written path names the old group, which no longer holds the material, so following it
    // step by step fails. Flag 2 allows a second try from the place where the object is now.
    EXPECT_TRUE(form->LocateInCatalogue(oldText, 2));
    EXPECT_EQ(Current(), moved);
    EXPECT_TRUE(dialogs.Asked().empty());

    // Hidden by the applicability view: flag 1 tells why.
    space->GetCurrentConfig()->SetAbilityChecked(true);
    form->Tree("btvMaterial")->DisplayAll();
    // The text is built from the present position, so the path itself is right and the
    // applicability view is the sole reason for the failure.
    EXPECT_FALSE(form->LocateInCatalogue(GetObjectLocationText(moved), 1));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(
        dialogs.MessageTexts()[0].startsWith(moved->GetDisplayValue() + "\n\nНе удается найти объект"));
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("применяемости"));
    space->GetCurrentConfig()->SetAbilityChecked(false);
    moved->deleteObject();
    other->deleteObject();
}

TEST_F(ClientFormCommandsTest, AFailingStepRestoresEnabledAndTheCursor) {
    Open();
    TMaterial* material = MaterialWithPairs();
    const QString text = GetObjectLocationText(material);
    // Makes the locating fail in the middle, after the window has begun to change its state.
    // TearDown puts the usual locator back.
    TcxBoldTreeView::SetDefaultNodeLocator([](void*, TcxBoldTreeView*, osys::Object*,
                                              bool) -> TBoldTreeNode { throw std::runtime_error("сбой"); },
                                           nullptr);
    // The zone is disabled beforehand so that restoring can be told apart from plain enabling: a
    // window that simply enabled the zone at the end would fail the check below.
    form->TreeZone()->SetEnabled(false);
    // The cursor manager stacks its cursors, so an equal depth before and after shows that a wait
    // cursor set for the failed step was taken off again.
    const int depth = CursorManager().Depth();
    EXPECT_FALSE(form->LocateInCatalogue(text, 1));
    EXPECT_FALSE(form->TreeZone()->Enabled());
    EXPECT_EQ(CursorManager().Depth(), depth);
    EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(ClientFormCommandsTest, TreeElementLocator) {
    Open();
    TMaterial* material = MaterialWithPairs();
    ShowTree("btvMaterial");
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    // Not a tree element: no node.
    EXPECT_FALSE(
        TAbsTreeElementTreeViewManager::LocateNode(tree, material->GetSortamentMaterial()[0], false));
    // The configuration object is no tree element either, and the locator answers with an empty
    // node instead of failing.
    EXPECT_FALSE(TAbsTreeElementTreeViewManager::LocateNode(tree, space->GetCurrentConfig(), false));
    // Later: on the next display pass.
    auto* group = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    // Climbs to the topmost group, whose node is always a first-level one and so serves both as a
    // redraw trigger and as the start of the downward search.
    TAbsTreeNode* root = group;
    while (root->GetPartOf())
        root = root->GetPartOf();
    TAbsTreeElementTreeViewManager::LocateNodeLater(tree, material);
    // The request is only stored at this point; nothing may move before the tree displays itself.
    EXPECT_NE(Current(), material);
    const QString name = root->GetName();
    // A trailing blank changes the shown name just enough to make the tree redraw, and the name is
    // restored once the selection has been checked.
    root->SetName(name + QStringLiteral(" "));
    tree->DisplayAll();
    EXPECT_EQ(Current(), material);
    root->SetName(name);
    // FindChildNode walks down from a root.
    const TBoldTreeNode rootNode = TAbsTreeElementTreeViewManager::LocateNode(tree, root, false);
    ASSERT_TRUE(rootNode);
    // The material can lie several levels below the root, so the walk passes through the groups in
    // between and not only through direct children.
    EXPECT_EQ(TAbsTreeElementTreeViewManager::FindChildNode(tree, rootNode, material).Object(), material);
}

TEST_F(ClientFormCommandsTest, ExplanationsListTheirReasonsInOrder) {
    Open();
    TMaterial* material = MaterialWithPairs();
    auto* hidden = NewMaterial(QStringLiteral("Скрытый"), material->GetPartOf(), 0);
    space->GetCurrentConfig()->SetAbilityChecked(true);
    // A set of view modes with the words expected for it, in the order in which they must appear.
    // The flags are combined as bits, so the order in which a case lists them has no influence on
    // the text.
    struct Case {
        int modes;
        QStringList reasons;
    } cases[] = {
        {vmGluing | vmCouple, {"склеиваемости", "пар"}},
        {vmCouple | vmGluing | vmOther, {"склеиваемости", "пар", "не удовлетворяет"}},
        {vmAbility, {"применяемости"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        const QString text = ObjectNotFoundText(hidden, c.modes);
        // No active mode means there is nothing to explain, and the whole text is empty, including
        // the part that names the object.
        if (!c.modes) {
            EXPECT_TRUE(text.isEmpty());
            continue;
        }
        // Position of the previous reason. Each search begins there and has to land further on, so
        // a reason that is absent (index -1) or stands too early fails. With two reasons found at
        // 40 and 75, the checks are 40 > 0 and 75 > 40.
        int at = 0;
        for (const QString& reason : c.reasons) {
            const int found = text.indexOf(reason, at);
            EXPECT_GT(found, at) << reason.toStdString();
            at = found;
        }
    }
    space->GetCurrentConfig()->SetAbilityChecked(false);
    hidden->deleteObject();
}

// ---- Slot commands ---------------------------------------------------------------------------------

TEST_F(ClientFormCommandsTest, SlotCommandsGetTheirArguments) {
    Recorder recorder;
    TMaterial* material = OpenOnMaterial(recorder);
    ASSERT_TRUE(material);
    // The start object tells the commands apart: the plain window commands pass none, while those
    // that act on the selection pass the material. Glue and Coating each appear twice because two
    // commands share one slot.
    struct Case {
        const char* action;
        const char* slot;
        osys::Object* start;
    } cases[] = {
        {"ActionSearch", "Search", nullptr},
        {"ActionGlue", "Glue", nullptr},
        {"ActionCoating", "Coating", nullptr},
        {"ActionShowAtToolGlue", "Glue", material},
        {"ActionShowAtToolCoating", "Coating", material},
        {"ActionAnalogs", "Analogs", material},
        {"ActionSortamentExAll", "SortamentExAll", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Both lists are emptied for each case, so index 0 below belongs to the command just
        // triggered.
        recorder.calls.clear();
        recorder.args.clear();
        ASSERT_TRUE(A(c.action)->isEnabled());
        A(c.action)->trigger();
        ASSERT_EQ(recorder.calls, QStringList{c.slot});
        const Args& a = recorder.args[0];
        EXPECT_EQ(a.owner, form.data());
        EXPECT_TRUE(a.editing);
        EXPECT_EQ(a.start, c.start);
        EXPECT_EQ(a.apiElements, nullptr) << "not selecting";
        ASSERT_TRUE(a.locate);
        // The callback works while the window is open, and locating the material keeps it selected
        // for the commands that follow in the table.
        EXPECT_TRUE(a.locate(GetObjectLocationText(material), 0));
    }
    // A pair gives its material (on the sortament tree the pair stands for its material).
    auto* pair = material->GetSortamentMaterial()[0];
    const TBoldTreeNode sortamentNode = Select("btvSortament", pair->GetSortament());
    ASSERT_TRUE(sortamentNode);
    TcxBoldTreeView* sortaments = form->Tree("btvSortament");
    // The pair nodes exist as rows only after the parent has been expanded and a display pass has
    // run; before that the loop below would find nothing.
    sortaments->expand(sortamentNode.Index());
    sortaments->DisplayAll();
    // The pair is found by comparing the objects of the child rows, because the element locator
    // does not accept pairs: they are not tree elements.
    for (int r = 0; r < sortaments->model()->rowCount(sortamentNode.Index()); ++r) {
        const QModelIndex child = sortaments->model()->index(r, 0, sortamentNode.Index());
        if (sortaments->NodeOf(child).Object() == pair)
            sortaments->setCurrentIndex(child);
    }
    ASSERT_EQ(Current(), pair);
    recorder.args.clear();
    A("ActionCategoriesManager")->trigger();
    ASSERT_EQ(recorder.args.size(), 1u);
    // The current object is the pair, yet the slot receives the material. Passing the pair on
    // would give the window an object of another class.
    EXPECT_EQ(recorder.args[0].start, material);
    // The callback of a window that is gone answers false.
    const auto callback = recorder.args[0].locate;
    // The callback was copied out beforehand, so it can still be called when the window no longer
    // exists.
    delete form.data();
    EXPECT_FALSE(callback(GetObjectLocationText(material), 0));
}

TEST_F(ClientFormCommandsTest, PropertyCatalogueAndFailingWindowsNeverRaise) {
    int calls = 0;
    bool editing = false;
    // Notes its call and arguments before it throws, so the test can tell a swallowed exception
    // from a window that was never asked for.
    ClientServices().PropDefManager = [&](const TClientServices::TPropDefManagerArgs& a) {
        ++calls;
        editing = a.editing;
        EXPECT_EQ(a.domains, 7);
        EXPECT_FALSE(a.selectMode || a.newDefinition || a.searchBox || a.wizard);
        throw std::runtime_error("сбой окна");
    };
    ClientServices().Search = [](const Args&) { throw std::runtime_error("сбой окна"); };
    Open();
    form->SetEditMode(true);
    EXPECT_NO_THROW(A("ActionPropDefManager")->trigger());
    EXPECT_NO_THROW(A("ActionSearch")->trigger());
    // Without this count the checks for no exception would also pass if the command had not
    // reached its slot at all.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(editing);
}

// "Контексты..." opens the context manager once its slot is filled: editable in edit mode, a viewer
// otherwise; the command stays disabled while the slot is empty.
TEST_F(ClientFormCommandsTest, ContextsCommandOpensTheContextManager) {
    Open();
    EXPECT_FALSE(A("ActionContextManager")->isEnabled());
    // The first window was needed only for the empty slot; the second one is opened with the
    // context windows registered.
    delete form.data();
    RegisterContextWindows();
    Open();
    for (bool editing : {true, false}) {
        SCOPED_TRACE(editing);
        form->SetEditMode(editing);
        ASSERT_TRUE(A("ActionContextManager")->isEnabled());
        // Starts with the opposite of the expected value, so the comparison fails if the manager
        // is never shown.
        bool editable = !editing;
        // Runs its function when the manager window appears during the trigger, since the command
        // does not come back until that window is finished.
        reftest::OnShow<TfrmContextManager> on([&](TfrmContextManager* w) {
            editable = w->Editable();
            EXPECT_EQ(w->ActionEdit->isVisible(), editing);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Контексты"));
        });
        A("ActionContextManager")->trigger();
        EXPECT_TRUE(on.ran);
        EXPECT_EQ(editable, editing);
    }
    // The manager is a single shared instance that outlives the command, so it has to be deleted
    // before the catalogue it shows goes away.
    delete ContextManagerInstance();
    RegisterEditor(TEditorKind::ContextWizard, nullptr);
}

// ---- Selection loop --------------------------------------------------------------------------------

// Counts the close requests a window receives.
class TCloseCounter : public QObject {
public:
    // Installed as an event filter, it sees the events before the window does. Qt removes the
    // filter by itself when either object is destroyed.
    explicit TCloseCounter(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a close request and 0 for any other event. Returning false
        // lets the event go on, so counting does not prevent the closing.
        count += event->type() == QEvent::Close;
        return false;
    }
    int count = 0;
};

// SelectLocation blocks in a loop of its own, so each case queues a timer that ends the loop in
// one of four ways. The result, the returned text and the number of close requests are checked
// after it returns.
TEST_F(ClientFormCommandsTest, SelectionLoop) {
    Open();
    TMaterial* material = MaterialWithPairs();
    const QString materialText = GetObjectLocationText(material);
    enum End { Close, Select, Take, Destroy };
    struct Case {
        const char* what;
        quint8 flags;
        QString text;
        End end;
        bool result;
        bool selectOffered;
    } cases[] = {
        {"empty text, closed", 3, QString(), Close, false, true},
        {"without bit 1, taken", 1, QString(), Take, true, false},
        {"material selected", 3, materialText, Select, true, true},
        {"destroyed", 3, materialText, Destroy, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed after the case that destroys the window, and it keeps the table free to be
        // reordered.
        if (!form)
            Open();
        // Cleared so that a selection found inside the loop can come only from the text passed in.
        form->CurrentTree()->setCurrentIndex({});
        // Set before the loop starts, which reads it to decide whether to offer the select
        // command: it is shown for the value 3 and not for 1.
        form->StateFlags = c.flags;
        TCloseCounter closes(form);
        bool offered = false;
        // Runs as soon as the loop processes events, so the offered state is read while the window
        // is waiting and not before or after.
        QTimer::singleShot(0, [&] {
            offered = A("ActionSelectExt")->isVisible();
            switch (c.end) {
            case Close:
                form->close();
                break;
            case Select:
                EXPECT_EQ(Current(), material);
                A("ActionSelectExt")->trigger();
                break;
            case Take:
                // Ends the loop with a text given from outside. The select command is not offered
                // in this case, so the two ways of finishing are independent of each other.
                form->TakeCommand(QStringLiteral("взято"));
                break;
            case Destroy:
                // The window vanishes while its own method is still running; SelectLocation has to
                // notice that and answer false without touching its members.
                delete form.data();
                break;
            }
        });
        QString text = c.text;
        EXPECT_EQ(form->SelectLocation(text), c.result);
        EXPECT_EQ(offered, c.selectOffered);
        if (c.end == Destroy) {
            EXPECT_TRUE(form.isNull());
            continue;
        }
        // The text passed in is replaced by the location of the chosen node, as the tree zone
        // writes it.
        if (c.end == Select)
            EXPECT_EQ(text, form->TreeZone()->GetLocation()->GetText());
        if (c.end == Take)
            EXPECT_EQ(text, "взято");
        // Closed by the user: the loop does not close the window again; otherwise it closes it.
        EXPECT_EQ(closes.count, 1);
        // Outside a loop nobody waits for a choice, so the select commands are withdrawn whichever
        // way the loop ended.
        EXPECT_FALSE(A("ActionSelectExt")->isVisible());
        EXPECT_FALSE(A("ActionSelectExt")->isEnabled());
        EXPECT_FALSE(A("ActionSelectSortamentEx")->isVisible());
        form->show();
    }
}

TEST_F(ClientFormCommandsTest, CodeClassifierChoiceEndsTheLoopForAllowedClassesOnly) {
    TAPIElements kinds;
    // Switches the whole table off and then allows materials alone, so the sortament in the first
    // round is refused by its class and nothing else.
    kinds.SetFlagAll(1, false);
    kinds.FindByClass(QStringLiteral("Material"))->SetAvailable(true);
    TMaterial* material = MaterialWithPairs();
    osys::Object* answer = nullptr;
    // Reads the answer by reference, so one slot serves both rounds. The window must pass its own
    // kinds on to the classifier.
    ClientServices().Codification2 = [&](const Args& a) {
        EXPECT_EQ(a.apiElements, &kinds);
        return answer;
    };
    Open();
    form->SetApiElements(&kinds);
    // The refused object comes first: the choice has no effect and the loop goes on. The allowed
    // one then ends the loop with the material's location.
    for (osys::Object* chosen :
         {static_cast<osys::Object*>(First<TSortament>()), static_cast<osys::Object*>(material)}) {
        SCOPED_TRACE(chosen->classInfo()->name.toStdString());
        answer = chosen;
        form->StateFlags = 3;
        const bool allowed = chosen == material;
        QTimer::singleShot(0, [&] {
            A("ActionCodification2")->trigger();
            // After a refused choice the window is still waiting, and it has to be closed by hand
            // for SelectLocation to return. That closing is what gives the false answer in the
            // first round.
            if (form && form->isVisible())
                form->close();
        });
        QString text;
        EXPECT_EQ(form->SelectLocation(text), allowed);
        if (allowed)
            EXPECT_EQ(text, GetObjectLocationText(material));
        form->show();
    }
}

// ---- Refresh ---------------------------------------------------------------------------------------

// A form that looks at the catalogue window in the middle of the refresh.
class TRefreshWatch : public TManagedForm, public INotifyListener {
public:
    // Optional steps of the test. An empty function is skipped, so a test fills in only the moment
    // it is interested in.
    std::function<void()> before, after;
    void BeforeNotify(int) override {
        if (before)
            before();
    }
    void AfterNotify(int) override {
        if (after)
            after();
    }
};

// Two watchers are placed around the window by their order of creation. The later one looks right
// after the window has let go of the catalogue, the earlier one right before the window binds
// again; together they enclose the whole time in which nothing may be evaluated.
TEST_F(ClientFormCommandsTest, RefreshKeepsTheSelectionAndEvaluatesNothingMeanwhile) {
    // Visited before the window at both steps (the oldest form first): its AfterNotify sees the
    // state just before the window's AfterRefresh.
    auto* early = new TRefreshWatch;
    Open();
    auto* late = new TRefreshWatch;
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    // Kept as a number because the refresh replaces the objects; the pointer must not be read
    // through afterwards.
    const qint32 id = material->id();
    ASSERT_TRUE(Select("btvMaterial", material));
    // The start values differ from each other, so the comparison fails if neither watcher runs.
    int evaluationsAfterBefore = -1, evaluationsBeforeAfter = -2;
    // Both start as true, the opposite of what is expected, so they show false only if the watcher
    // really looked.
    bool statusDuring = true, editDuring = true;
    late->before = [&] {
        evaluationsAfterBefore = form->Tree("btvMaterial")->GetBoldProperties()->evaluationCount();
        statusDuring = form->StatusBar()->isEnabled();
        editDuring = A("ActionEditMode")->isEnabled();
    };
    early->after = [&] {
        // Equal counts at both ends mean that the tree computed nothing while the catalogue was
        // being read; an evaluation in between could meet objects that are no longer valid.
        evaluationsBeforeAfter = form->Tree("btvMaterial")->GetBoldProperties()->evaluationCount();
        EXPECT_EQ(form->Tree("btvMaterial")->model()->rowCount(), 0);
    };
    A("ActionRefreshSystem")->trigger();
    EXPECT_EQ(evaluationsAfterBefore, evaluationsBeforeAfter);
    EXPECT_FALSE(statusDuring);
    EXPECT_FALSE(editDuring);
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->id(), id);
    EXPECT_NE(Current(), nullptr);
    EXPECT_TRUE(form->IsEditing());
    EXPECT_TRUE(form->StatusBar()->isEnabled());
    EXPECT_TRUE(A("ActionEditMode")->isEnabled());
    EXPECT_TRUE(dialogs.Asked().empty());
    delete early;
    delete late;
}

// The selection is carried over the refresh by identity. In the first half the object has not been
// saved yet when the command starts, in the second it disappears while the refresh is running.
TEST_F(ClientFormCommandsTest, RefreshFollowsANewObjectAndSurvivesADeletedOne) {
    Open();
    TMaterial* material = MaterialWithPairs();
    auto* group = dynamic_cast<TMaterialGroup*>(material->GetPartOf());
    const qint32 groupId = group->id();
    auto* fresh = NewMaterial(QStringLiteral("Несохраненный"), group, 1);
    form->Tree("btvMaterial")->DisplayAll();
    ASSERT_TRUE(Select("btvMaterial", fresh));
    A("ActionRefreshSystem")->trigger();
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->classInfo()->name, "Material");
    // Looked up by class and name, since the object made above was replaced and had no stored
    // identity to compare with.
    EXPECT_EQ(static_cast<TMaterial*>(Current())->GetName(), "Несохраненный");
    // A positive id shows that the refresh saved the new material first; otherwise rereading the
    // catalogue would have lost it.
    EXPECT_GT(Current()->id(), 0);

    // Deleted meanwhile (as by another user): no message, the group stays selected.
    auto* watch = new TRefreshWatch;
    // This watcher is created after the window, so the window has already noted its selection when
    // the material is deleted here.
    watch->before = [&] {
        for (TMaterial* m : extentOf<TMaterial>(System()))
            if (m->GetName() == QStringLiteral("Несохраненный"))
                m->deleteObject();
    };
    A("ActionRefreshSystem")->trigger();
    EXPECT_TRUE(dialogs.Asked().empty());
    ASSERT_TRUE(Current());
    // With the material gone, the selection falls back to the group that held it, again recognised
    // by its id.
    EXPECT_EQ(Current()->id(), groupId);
    delete watch;
}

// The database goes away after "Обновить" found it answering, while the windows let go of the catalogue:
// the reading fails, the windows bind again to the session that stays, the user learns why, and the
// commands stay usable; the next "Обновить" with the database back reads the catalogue anew, and the user
// hears that the connection is back.
TEST_F(ClientFormCommandsTest, ADatabaseLostInTheMiddleOfTheRefreshLeavesTheWindowBoundAgain) {
    Open();
    form->SetEditMode(true);
    TMaterial* material = MaterialWithPairs();
    const qint32 id = material->id();
    ASSERT_TRUE(Select("btvMaterial", material));
    // Remembered so that the failed refresh can be shown to bring back the same number of rows,
    // not merely some.
    const int rows = form->Tree("btvMaterial")->model()->rowCount();
    ASSERT_GT(rows, 0);
    // One attempt without a pause makes the failure come at once. The interval of 600000 ms, ten
    // minutes, keeps the timed reconnecting from stepping in while the test runs.
    space->ReconnectAttempts = 1;
    space->ReconnectPauseMs = 0;
    space->ReconnectIntervalMs = 600000;
    const QString path = DemoCatalogue();
    auto* watch = new TRefreshWatch;
    watch->before = [&] {
        // The connection is closed before the file is moved, so the reading has to open the
        // database by its path, which no longer leads anywhere.
        space->CloseConnection();
        ASSERT_TRUE(QFile::rename(path, path + ".moved"));
    };
    A("ActionRefreshSystem")->trigger();
    // Removed before the second refresh, which would otherwise lose the database again.
    delete watch;
    ASSERT_TRUE(QFile::rename(path + ".moved", path));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList{"Нет соединения с базой данных: каталог не перечитан.\nПовторите действие, когда "
                          "соединение будет восстановлено."});
    EXPECT_EQ(form->Tree("btvMaterial")->model()->rowCount(), rows);
    // The very same object, not one with the same id: nothing was reread, so the old session and
    // its objects are still in use.
    EXPECT_EQ(Current(), material);
    EXPECT_TRUE(form->IsEditing());
    EXPECT_TRUE(form->StatusBar()->isEnabled());
    for (const char* command : {"ActionRefreshSystem", "ActionEditMode"})
        EXPECT_TRUE(A(command)->isEnabled()) << command;

    dialogs.Clear();
    A("ActionRefreshSystem")->trigger();
    // Told to repeat the re-read once the connection is back, the user hears that it is.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Соединение с базой данных восстановлено."});
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->id(), id);
    // A different address with the same id proves that this time the catalogue was really loaded
    // again.
    EXPECT_NE(Current(), material) << "read anew";
}

TEST_F(ClientFormCommandsTest, RestoreTreePositionKeepsTheSelection) {
    Open();
    TMaterial* material = MaterialWithPairs();
    ASSERT_TRUE(Select("btvMaterial", material));
    ASSERT_TRUE(space->ActionAbilityOnly());
    // Called directly with the applicability action, as the broadcast to the open windows would do
    // it, without changing the setting itself.
    form->ActionChanged(space->ActionAbilityOnly());
    EXPECT_EQ(Current(), material);
}

// ---- Quick search ----------------------------------------------------------------------------------

TEST_F(ClientFormCommandsTest, QuickSearchStartElement) {
    Open();
    TMaterial* material = MaterialWithPairs();
    ASSERT_TRUE(Select("btvMaterial", material));
    EXPECT_EQ(form->QuickSearchStart(), material);
    // A pair node: the object two levels up.
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    // Keeps the material's node, because its first child row is reached through this index below.
    const TBoldTreeNode node = tree->GetSelected();
    tree->expand(node.Index());
    // The children of an expanded node appear only with a display pass, and the index of the first
    // row would be invalid before it.
    tree->DisplayAll();
    tree->setCurrentIndex(tree->model()->index(0, 0, node.Index()));
    // One level up from the pair is the material and two levels up its group, so the search starts
    // from the group.
    EXPECT_EQ(form->QuickSearchStart(), material->GetPartOf());
    // Nothing selected: none.
    tree->setCurrentIndex({});
    EXPECT_EQ(form->QuickSearchStart(), nullptr);
}

TEST_F(ClientFormCommandsTest, QuickSearchStepsThroughTheHits) {
    Open();
    ShowTree("btvMaterial");
    auto* box = form->findChild<QLineEdit*>("SearchBox");
    ASSERT_TRUE(box);
    // A pattern every material name of the demo shares is not known; take a material's first letters.
    TMaterial* material = MaterialWithPairs();
    // Two letters taken from an existing name guarantee at least one hit, whatever the demo
    // contains.
    box->setText(material->GetName().left(2));
    QAction* first = form->findChild<QAction*>("SearchBox_dbiFirst");
    QAction* next = form->findChild<QAction*>("SearchBox_dbiNext");
    ASSERT_TRUE(first && next);
    first->trigger();
    osys::Object* hit1 = Current();
    ASSERT_TRUE(hit1);
    // With a single hit there is no next one and the command is disabled, so stepping is checked
    // only where it is possible.
    if (next->isEnabled()) {
        next->trigger();
        EXPECT_NE(Current(), hit1);
    }
    EXPECT_TRUE(dialogs.Asked().empty());
    // No hit: the explorer's message; quotes and brackets are searched as text.
    for (const QString& pattern :
         {QStringLiteral("ЩЩЩЩЩЩ"), QStringLiteral("'\"ЩЩЩ"), QStringLiteral("(ЩЩЩ")}) {
        SCOPED_TRACE(pattern.toStdString());
        // Emptied for each pattern, so that exactly one message can be demanded from each search.
        dialogs.Clear();
        box->setText(pattern);
        EXPECT_NO_THROW(first->trigger());
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Не найдено"));
    }
}

// ---- The window's own services -----------------------------------------------------------------------

// The registration's manager: a material or a group moves under another group of the tree and is
// selected; a group whose name the target already holds (in any letter case) is refused. Cutting
// needs no editor of the element: without one "Изменить" stays disabled, the cut and paste work.
TEST_F(ClientFormCommandsTest, CutAndPasteWithTheRegisteredManager) {
    // This test fills no slot itself: the manager must have come from the registration in SetUp.
    ASSERT_TRUE(ClientServices().CutPasteManager);
    Open();
    form->SetEditMode(true);
    auto* parent = dynamic_cast<TMaterialGroup*>(MaterialWithPairs()->GetPartOf());
    ASSERT_TRUE(parent);
    // One move to try, with the obstacles set for it and the outcome expected. The clash name is
    // the moved group's name in capitals, so the refusal has to ignore the letter case.
    struct Row {
        const char* what;
        bool group;
        const char* clash; // a group of the target with this name, if any
        bool moved;
        bool editors; // the group and material wizards registered
    } rows[] = {{"material", false, nullptr, true, true},
                {"material without an editor", false, nullptr, true, false},
                {"group", true, nullptr, true, true},
                {"group whose name is taken", true, "ПЕРЕМЕЩАЕМЫЙ", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Registered anew for each row, because the second one needs an empty opener and the third
        // needs the editors back.
        for (TEditorKind kind : {TEditorKind::GroupWizard, TEditorKind::MaterialWizard})
            RegisterEditor(
                kind, row.editors ? TEditorOpener([](osys::Object* o, const TNewObjectParams&) { return o; })
                                  : TEditorOpener());
        TMaterialGroup* target = NewGroup(QStringLiteral("Цель вставки"), parent);
        // The clashing group is created inside the target, since only names in the target group
        // matter; the moved element keeps its parent until the paste.
        TMaterialGroup* taken = row.clash ? NewGroup(QString::fromUtf8(row.clash), target) : nullptr;
        TAbsTreeElement* moving =
            row.group ? static_cast<TAbsTreeElement*>(NewGroup(QStringLiteral("Перемещаемый"), parent))
                      : NewMaterial(QStringLiteral("Перемещаемый"), parent, 1);
        form->Tree("btvMaterial")->DisplayAll();
        CutAndSelectTarget(moving, target);
        ASSERT_FALSE(HasFatalFailure());
        // For the taken name the command is disabled although a cut is pending, so the manager
        // looks at the target and not just at the cut.
        EXPECT_EQ(A("ActionPaste")->isEnabled(), row.moved);
        // A refused paste is tried anyway: the manager checks again and changes nothing.
        if (row.moved)
            A("ActionPaste")->trigger();
        else
            form->TreeZone()->Paste();
        EXPECT_EQ(moving->GetPartOf(), row.moved ? static_cast<TAbsTreeNode*>(target) : parent);
        // A successful paste follows the moved element, while a refused one leaves the selection
        // on the target.
        EXPECT_EQ(Current(), row.moved ? static_cast<osys::Object*>(moving) : target);
        EXPECT_FALSE(A("ActionPaste")->isEnabled());
        // Shows that only editing depends on an opener: in the row without editors this is false
        // although the paste succeeded.
        EXPECT_EQ(A("ActionUpdate")->isEnabled(), row.editors);
        if (row.moved)
            EXPECT_FALSE(form->CutPaste()->CanPaste(parent)) << "the cut is forgotten once pasted";
        // After a refused paste the manager still holds the element, so it is told to forget it
        // before the element is deleted.
        form->CutPaste()->Forget();
        // Children go before the target group that holds them.
        moving->deleteObject();
        if (taken)
            taken->deleteObject();
        target->deleteObject();
    }
}

// The registration's settings dialog gets the window's space and edit mode; after it closes the
// window rebuilds its tools menu, so a tool added in the dialog is offered at once.
TEST_F(ClientFormCommandsTest, SettingsDialogAndTheToolsMenuAfterIt) {
    ASSERT_TRUE(ClientServices().ShowSetup);
    Open();
    TUserConfig* config = space->GetCurrentConfig();
    for (bool editing : {true, false}) {
        SCOPED_TRACE(editing);
        form->SetEditMode(editing);
        ASSERT_TRUE(A("ActionSetup")->isEnabled());
        TExternalTool* added = nullptr;
        bool shown = false;
        // Queued because the settings dialog blocks inside the trigger. The assertion in the
        // function leaves only the function, so the two variables are checked again outside.
        QTimer::singleShot(0, [&] {
            TfrmSetup* dialog = SetupDialog();
            ASSERT_TRUE(dialog && dialog->isVisible());
            shown = true;
            EXPECT_EQ(dialog->EditMode, editing);
            // The tool is created while the dialog is open, after the window built its menu, so
            // the menu can contain it only if it is rebuilt afterwards.
            added = static_cast<TExternalTool*>(System().create(QString::fromUtf8(TExternalTool::ClassName)));
            added->SetConfig(config);
            // The flag is printed as a number, which gives the two rounds different captions,
            // "Расчет 1" and "Расчет 0". A leftover entry of the first round cannot satisfy the
            // second.
            added->SetCaption(QStringLiteral("Расчет %1").arg(editing));
            added->SetExecutable(QStringLiteral("/bin/calc.sh"));
            dialog->btnOK->click();
        });
        A("ActionSetup")->trigger();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(added);
        auto* tools = form->findChild<QMenu*>(QStringLiteral("miTools"));
        ASSERT_TRUE(tools);
        QStringList captions;
        for (QAction* a : tools->actions())
            captions << a->text();
        EXPECT_TRUE(captions.contains(added->GetCaption())) << captions.join('|').toStdString();
        added->deleteObject();
    }
    // The dialog is kept between calls instead of being destroyed on closing, so the test removes
    // it at the end.
    delete SetupDialog();
}

// The kinds of the window's session; without a session the program's table.
TEST_F(ClientFormCommandsTest, ObjectKindsOfTheSession) {
    Open();
    ASSERT_TRUE(session->GetAPIElements());
    EXPECT_EQ(form->ApiElements(), session->GetAPIElements());
    // Made directly and not through a session, so it has no kinds of its own to offer.
    TfrmClient alone;
    EXPECT_EQ(alone.ApiElements(), &DefaultObjectKinds());
}

// Closing and the exit command close the window; Escape does not.
TEST_F(ClientFormCommandsTest, CloseAndExitCloseTheWindowEscapeDoesNot) {
    for (const char* way : {"close", "ActionExit"}) {
        SCOPED_TRACE(way);
        Open();
        // Sent both to the window and to a tree inside it, because a key press reaches the window
        // by a different route when a child has the focus.
        QTest::keyClick(form.data(), Qt::Key_Escape);
        QTest::keyClick(form->Tree("btvMaterial"), Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->isVisible());
        if (QLatin1String(way) == QLatin1String("close"))
            EXPECT_TRUE(form->close());
        else
            A("ActionExit")->trigger();
        QCoreApplication::processEvents();
        // Closing may hide the window or destroy it, and either one is accepted.
        EXPECT_TRUE(!form || !form->isVisible());
        delete form.data();
    }
}

// ---- The panes ---------------------------------------------------------------------------------------

namespace {

QString ClassOf(osys::Object* object) {
    // The word for a null object appears in the recorded calls, so unbinding can be matched as
    // text, for example "partners.SetRoot(nil)".
    return object ? object->classInfo()->name : QStringLiteral("nil");
}

// A pane form that records what the window calls of it and keeps what a pane keeps: the bound pair
// (a new one drops the focus), the focused row and instance, the related-objects root.
class TPaneDouble : public QWidget,
                    public ITypoSizesPane,
                    public ISortamentExPane,
                    public IPropertiesPane,
                    public IPartnersPane {
public:
    // All doubles of a test write into one list, prefixed with their names, so the order of calls
    // across several panes can be compared. The list belongs to the fixture and must outlive the
    // panes.
    TPaneDouble(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    void Log(const QString& what) { log_->append(name_ + "." + what); }
    void SetObjectSpace(TObjectSpace* space) override {
        Log(space ? "SetObjectSpace" : "SetObjectSpace(nil)");
    }
    void SetGridFont(const QFont&) override { Log("SetGridFont"); }
    void SetClientForm(TApplicationClientForm* form) override { client = form; }
    void SetLocateInCatalogue(TLocateInCatalogue callback) override { locate = std::move(callback); }
    // Binding another pair drops the focused row and instance, while binding the same pair again
    // keeps them. Tests use a null pair to start from a pane without focus.
    void SetSortamentMaterial(osys::Object* object) override {
        Log("SetSortamentMaterial(" + ClassOf(object) + ")");
        if (object != pair)
            focusedInstance = focusedRow = nullptr;
        pair = object;
    }
    osys::Object* GetSortamentMaterial() override { return pair; }
    QAction* ActionAbility() override { return nullptr; }
    osys::Object* GetFocusedTypoSize() override { return focusedRow; }
    void LocateTypoSize(osys::Object* row) override {
        Log("LocateTypoSize(" + ClassOf(row) + ")");
        focusedRow = row;
    }
    void SetSelectAction(QAction* action) override { select = action; }
    void ShowFirstPage() override { Log("ShowFirstPage"); }
    void SetTypoSizeValue(osys::Object* row) override { Log("SetTypoSizeValue(" + ClassOf(row) + ")"); }
    osys::Object* GetFocusedSortamentEx() override { return focusedInstance; }
    // The call is recorded even when the pane refuses, and the focus then stays as it was. The
    // window can learn of the failure only by asking for the focused instance afterwards.
    void LocateSortamentEx(osys::Object* instance) override {
        Log("LocateSortamentEx(" + ClassOf(instance) + ")");
        if (!refuse)
            focusedInstance = instance;
    }
    void SetAPIElements(TAPIElements*) override {}
    void UpdateActions() override {}
    void SetSingleLine(bool) override {}
    bool GetSingleLine() const override { return false; }
    void SetDimensionsFont(const QFont&) override {}
    void SetPropHavingObject(osys::Object* object) override {
        Log("SetPropHavingObject(" + ClassOf(object) + ")");
    }
    void SetShowInherited(bool on) override { Log(QStringLiteral("SetShowInherited(%1)").arg(on)); }
    void SetRoot(osys::Object* object) override {
        Log("SetRoot(" + ClassOf(object) + ")");
        root = object;
    }
    osys::Object* GetRoot() override { return root; }
    void LocateObject(osys::Object* object) override { Log("LocateObject(" + ClassOf(object) + ")"); }
    void ApplySplitter() override {}

    // Borrowed pointers that tests also set directly to arrange a state without leaving a trace in
    // the log.
    osys::Object *pair = nullptr, *focusedRow = nullptr, *focusedInstance = nullptr, *root = nullptr;
    bool refuse = false; // the instance pane does not find the instance
    QAction* select = nullptr;
    TApplicationClientForm* client = nullptr;
    TLocateInCatalogue locate;

private:
    QString name_;
    QStringList* log_;
};

// Puts a recording pane where the window expects a zone's control, and keeps the typed pointer so
// the fixture can reach the double.
class TPaneDoubleZone : public TCustomZone {
public:
    TPaneDoubleZone(QString name, QStringList* log) : pane_(new TPaneDouble(std::move(name), log)) {}
    QWidget* GetControl() override { return pane_; }
    TPaneDouble* pane_;
};

// Opens the window with recording panes in four zones. The window is already open when a test body
// starts, so a test that changes a slot later has to have the slot commands updated.
class ClientPanesTest : public ClientFormCommandsTest {
protected:
    void SetUp() override {
        // Comes first because it clears the services. The zone factories below have to be in place
        // before Open, since the zones are made together with the window.
        ClientFormCommandsTest::SetUp();
        // Makes a factory per zone. The captured name is a pointer to a string literal, which
        // stays valid for as long as the factory may be called.
        auto factory = [this](const char* name) {
            return [this, name](TZonesManager& manager) -> TCustomZone* {
                auto* zone = manager.AddZone<TPaneDoubleZone>(QString::fromLatin1(name), &log);
                // Noted when the zone is created, so the table always refers to the panes of the
                // latest window.
                panes[QString::fromLatin1(name)] = zone->pane_;
                return zone;
            };
        };
        TClientServices& s = ClientServices();
        s.PropertiesZone = factory("properties");
        s.PartnersZone = factory("partners");
        s.TypoSizesZone = factory("typosizes");
        s.SortamentExZone = factory("sortamentex");
        // Registered after the doubles, so the real panes take over the typo-size and instance
        // zones while the other two keep recording.
        if (RegisterRealPanes) {
            RegisterTypoSizesPane();
            RegisterSortamentExPane();
        }
        Open();
    }
    bool RegisterRealPanes = false;
    // Null for a zone whose factory did not run, which is how a test can see that a real pane has
    // taken the place of a double.
    TPaneDouble* Pane(const char* name) { return panes.value(QString::fromLatin1(name)); }
    mainwindow::TqorZonesManager* Zones() { return form->ZonesManager(); }
    // An instance is usable only with both a pair and a typo-size row, because locating it binds
    // the panes to the two of them.
    TSortamentEx* Instance() {
        for (TSortamentEx* instance : extentOf<TSortamentEx>(System()))
            if (instance->GetSortamentMaterial() && instance->GetTypoSizeValue())
                return instance;
        return nullptr;
    }
    QStringList log;
    QHash<QString, TPaneDouble*> panes;
};

} // namespace

// At construction the instance pane gets the select command, the window and a locate callback that
// outlives nothing; the properties pane the window and the callback.
TEST_F(ClientPanesTest, PanesGetTheSelectCommandAndTheLocateCallback) {
    TPaneDouble* instances = Pane("sortamentex");
    TPaneDouble* properties = Pane("properties");
    EXPECT_EQ(instances->select, A("ActionSelectSortamentEx"));
    EXPECT_EQ(instances->client, form.data());
    EXPECT_EQ(properties->client, form.data());
    ASSERT_TRUE(instances->locate && properties->locate);
    TMaterial* material = MaterialWithPairs();
    EXPECT_TRUE(properties->locate(GetObjectLocationText(material), 0));
    EXPECT_EQ(Current(), material);
    // Copied before the window is deleted, because the pane that holds the original goes away with
    // it.
    const TLocateInCatalogue locate = instances->locate;
    delete form.data();
    EXPECT_FALSE(locate(GetObjectLocationText(material), 0)) << "the window is gone";
}

// A sortament instance is shown in its panes: the pair node selected, both panes bound to the pair
// and its typo-size row, the instance focused and its zone active; a pane that does not find it
// answers false and leaves the tree zone active. A pair node binds the typo-size pane.
TEST_F(ClientPanesTest, LocatingAnInstanceBindsThePanes) {
    TSortamentEx* instance = Instance();
    ASSERT_NE(instance, nullptr);
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "found");
        Pane("sortamentex")->refuse = refuse;
        // Drops the focus left by the previous round. Without it the refusing pane would still
        // show the instance as focused and the locating would seem to succeed.
        Pane("sortamentex")->SetSortamentMaterial(nullptr);
        // Fixes the starting zone, so the active zone at the end tells whether the locating
        // changed it.
        Zones()->TreeZone->Activate();
        log.clear();
        EXPECT_EQ(form->LocateInCatalogue(GetObjectLocationText(instance), 0), !refuse);
        EXPECT_EQ(Current(), pair);
        // The pair node binds the typo-size pane; then the instance's panes in order.
        const QStringList expected = {"typosizes.SetSortamentMaterial(SortamentMaterial)",
                                      "sortamentex.ShowFirstPage",
                                      "typosizes.SetSortamentMaterial(SortamentMaterial)",
                                      "typosizes.LocateTypoSize(TypoSizeValue)",
                                      "sortamentex.SetSortamentMaterial(SortamentMaterial)",
                                      "sortamentex.SetTypoSizeValue(TypoSizeValue)",
                                      "sortamentex.LocateSortamentEx(SortamentEx)"};
        // Only the typo-size and instance panes are compared, as the other two write to the same
        // log. Joining the lines makes a failure show both sequences in full.
        EXPECT_EQ(log.filter(QRegularExpression("^(typosizes|sortamentex)\\.")).join("\n").toStdString(),
                  expected.join("\n").toStdString());
        EXPECT_EQ(Pane("typosizes")->pair, pair);
        EXPECT_EQ(Pane("typosizes")->focusedRow, instance->GetTypoSizeValue());
        EXPECT_EQ(Pane("sortamentex")->pair, pair);
        // The active zone follows the outcome: the instance zone when the instance was focused,
        // the tree zone when the pane refused. The pair node is selected in both cases.
        EXPECT_EQ(Zones()->SortamentExZone->IsActive(), !refuse);
        EXPECT_EQ(Zones()->TreeZone->IsActive(), refuse);
    }
    // A pair node alone.
    Pane("typosizes")->SetSortamentMaterial(nullptr);
    log.clear();
    std::unique_ptr<TLocationObject> pairLocation =
        TLocationObject::CreateForObject(pair, nullptr, lkMaterials, &System());
    EXPECT_TRUE(form->LocateInCatalogue(pairLocation->GetText(), 0));
    EXPECT_EQ(Pane("typosizes")->pair, pair);
    // Locating a pair stops at the tree node; the steps for an instance, which begin with the
    // first page, are not run.
    EXPECT_FALSE(log.join(",").contains("ShowFirstPage"));
}

// The refresh unbinds the four panes before the space closes and binds them again; the focused
// instance (or, with the typo-size zone active, the focused row) is found again in the reloaded
// catalogue by its identity and focused in its pane.
TEST_F(ClientPanesTest, RefreshUnbindsThePanesAndRestoresTheFocusedInstanceOrRow) {
    struct Case {
        const char* what;
        bool instanceZone;
    } cases[] = {{"instance zone active", true}, {"typo-size zone active", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSortamentEx* instance = Instance();
        ASSERT_NE(instance, nullptr);
        // Both ids are read before the refresh, since neither the instance nor its row may be used
        // through the old pointers afterwards.
        const qint32 instanceId = instance->id(), rowId = instance->GetTypoSizeValue()->id();
        ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(instance), 0));
        if (!c.instanceZone)
            Zones()->TypoSizesZone->Activate();
        // Gives the related-objects pane something to let go of, so its unbinding can be seen in
        // the log.
        Pane("partners")->root = instance->GetSortamentMaterial();
        QStringList during;
        auto* watch = new TRefreshWatch;
        watch->before = [&] { during = log; }; // visited after the window's BeforeRefresh
        log.clear();
        A("ActionRefreshSystem")->trigger();
        delete watch;
        for (const char* call :
             {"sortamentex.SetSortamentMaterial(nil)", "typosizes.SetSortamentMaterial(nil)",
              "properties.SetPropHavingObject(nil)", "partners.SetRoot(nil)"})
            EXPECT_TRUE(during.contains(call)) << call;
        // Skips what was already logged at the middle of the refresh and looks only at the later
        // calls. With 6 entries noted by then, the search begins at index 6, so an early binding
        // does not count.
        for (const char* call : {"properties.SetObjectSpace", "sortamentex.SetObjectSpace",
                                 "typosizes.SetObjectSpace", "properties.SetShowInherited(1)"})
            EXPECT_TRUE(log.mid(during.size()).contains(call)) << call;
        ASSERT_TRUE(Pane("typosizes")->focusedRow);
        EXPECT_EQ(Pane("typosizes")->focusedRow->id(), rowId);
        if (c.instanceZone) {
            ASSERT_TRUE(Pane("sortamentex")->focusedInstance);
            EXPECT_EQ(Pane("sortamentex")->focusedInstance->id(), instanceId);
            EXPECT_NE(Pane("sortamentex")->focusedInstance, instance) << "the reloaded object";
            EXPECT_TRUE(Zones()->SortamentExZone->IsActive());
        } else {
            // With the typo-size zone active only the row is restored; the instance lost its focus
            // when the pane was unbound.
            EXPECT_EQ(Pane("sortamentex")->focusedInstance, nullptr);
        }
        ASSERT_TRUE(Current());
        EXPECT_EQ(Current()->classInfo()->name, "SortamentMaterial");
        EXPECT_TRUE(dialogs.Asked().empty());
    }
}

// After an applicability broadcast the focused instance is focused again with the tree position.
TEST_F(ClientPanesTest, RestoreTreePositionFocusesTheInstanceAgain) {
    TSortamentEx* instance = Instance();
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(instance), 0));
    Pane("sortamentex")->SetSortamentMaterial(nullptr);
    Zones()->SortamentExZone->Activate();
    // Written straight into the double, because binding a null pair has just cleared it. The pane
    // now reports a focused instance without a bound pair, so the window must bind it again from
    // the instance itself.
    Pane("sortamentex")->focusedInstance = instance;
    log.clear();
    form->ActionChanged(space->ActionAbilityOnly());
    EXPECT_TRUE(log.contains("typosizes.LocateTypoSize(TypoSizeValue)"));
    EXPECT_TRUE(log.contains("sortamentex.LocateSortamentEx(SortamentEx)"));
    EXPECT_EQ(Current(), instance->GetSortamentMaterial());
}

// The instance pane's select command ends the selection loop with the focused instance's location;
// without a focused instance it does nothing and the loop goes on.
TEST_F(ClientPanesTest, SelectSortamentExEndsTheLoopWithTheFocusedInstance) {
    TSortamentEx* instance = Instance();
    ASSERT_NE(instance, nullptr);
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "none focused");
        if (!form->isVisible())
            form->show();
        // Set after the window is shown, immediately before the loop, so the pane reports exactly
        // the state this round is about.
        Pane("sortamentex")->focusedInstance = focused ? instance : nullptr;
        Pane("sortamentex")->select->setEnabled(true); // as the pane enables its select command
        form->StateFlags = 3;
        bool stillWaiting = false;
        // Timers left when the loop ends early must not fire in a later round or test.
        QObject round;
        // The local object is the context of both timers: Qt drops a timer whose context has been
        // destroyed.
        QTimer::singleShot(0, &round, [&] {
            EXPECT_TRUE(A("ActionSelectSortamentEx")->isVisible());
            A("ActionSelectSortamentEx")->trigger();
            // Fires one turn later, so it runs only if the command did not end the loop. In the
            // round without a focused instance it sees the window still visible and closes it,
            // which makes SelectLocation answer false.
            QTimer::singleShot(0, &round, [&] {
                stillWaiting = bool(form) && form->isVisible();
                if (form)
                    form->close();
            });
        });
        QString text;
        const bool result = form->SelectLocation(text);
        EXPECT_EQ(result, focused);
        EXPECT_EQ(stillWaiting, !focused);
        if (focused) {
            // Reads the returned text back into a location, so the check concerns the object it
            // leads to and not the exact spelling.
            std::unique_ptr<TLocationObject> location = TLocationObject::CreateFromText(text, &System());
            ASSERT_TRUE(location);
            EXPECT_EQ(location->GetTarget(), instance);
            EXPECT_EQ(location->Kind(), form->TreeZone()->GetLocationKind());
        }
    }
}

// The substitution commands: the substitute shown in the catalogue, or added to the favourites with
// flags 2.
TEST_F(ClientPanesTest, SubstitutionCommandsLocateAndAddTheSubstitute) {
    QStringList favourites;
    ClientServices().AddToFavorites = [&](const QString& text, int flags, QWidget* owner) {
        favourites << QStringLiteral("%1 %2").arg(flags).arg(text);
        EXPECT_EQ(owner, form.data()) << "the window adds for its own session";
    };
    TMaterial* material = nullptr;
    // Keeps the last material that has substitutes; one is enough for both commands.
    for (TMaterial* m : extentOf<TMaterial>(System()))
        if (m->GetSubstitutesSubstitution().Count() > 0)
            material = m;
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(Select("btvMaterial", material));
    // Binds the status area to the selected material. The grid is then refreshed by hand so that
    // its rows exist before the first one is focused.
    form->UpdateStatus();
    auto* grid = form->findChild<TcxBoldGridTableView*>("tvSubs");
    grid->RefreshData();
    ASSERT_GT(grid->model().rowCount(), 0);
    // The substitution commands act on the focused row, so without this they would have no
    // substitute to work on.
    grid->FocusRecord(0);
    auto* substitution = dynamic_cast<TSubstitution*>(grid->GetFocusedObject());
    ASSERT_NE(substitution, nullptr);
    osys::Object* substitute = substitution->GetSubstitutes();
    EXPECT_TRUE(A("ActionSubsAddToFavorites")->isEnabled());
    A("ActionSubsAddToFavorites")->trigger();
    // The recorded entry is the flags followed by the location text, and the location is that of
    // the substitute, not of the selected material.
    EXPECT_EQ(favourites, QStringList{"2 " + GetObjectLocationText(substitute)});
    A("ActionSubsFind")->trigger();
    EXPECT_EQ(Current(), substitute);
}

// After the settings dialog the related-objects pane shows its object again and the fonts are applied.
TEST_F(ClientPanesTest, SetupShowsTheRelatedObjectAgainAndAppliesTheFonts) {
    // Answers false, and the steps after the dialog are expected all the same, so they do not
    // depend on its result.
    ClientServices().ShowSetup = [](QWidget*, bool) { return false; };
    // The slot was replaced after the window had opened, so the commands have to look at their
    // slots again.
    form->UpdateSlotCommands();
    TMaterial* material = MaterialWithPairs();
    Pane("partners")->root = material;
    // Cleared last, so the calls found below were caused by the command and not by the opening of
    // the window.
    log.clear();
    A("ActionSetup")->trigger();
    EXPECT_TRUE(log.contains("partners.SetRoot(Material)"));
    EXPECT_TRUE(log.contains("partners.SetGridFont"));
    EXPECT_TRUE(log.contains("typosizes.SetGridFont"));
}

namespace {

// The window with the real instance pane and the typo-size pane that drives it, as the program's
// start registers them, beside the recording panes of the other zones.
class ClientRealInstancePaneTest : public ClientPanesTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which reads it and opens the window; set later it
        // would have no effect.
        RegisterRealPanes = true;
        ClientPanesTest::SetUp();
    }
};

} // namespace

// Locating an instance and a refresh reach the real instance pane: it is bound to the instance's pair
// and typo-size row, focuses the instance and its zone becomes the active one; after the refresh it
// focuses the reloaded instance; outside a selection it does not offer "Выбрать".
TEST_F(ClientRealInstancePaneTest, LocatingAndRefreshFocusTheInstanceInTheRealPane) {
    auto* pane = dynamic_cast<TfrmSortamentEx*>(Zones()->SortamentExForm);
    ASSERT_NE(pane, nullptr) << "the real pane is the zone's control";
    // The recording factory was replaced before the window opened, so no double was ever created
    // for this zone.
    EXPECT_EQ(Pane("sortamentex"), nullptr);
    EXPECT_FALSE(pane->ActionSelect->isVisible()) << "offered only while the window chooses for a caller";
    TSortamentEx* instance = Instance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(form->LocateInCatalogue(GetObjectLocationText(instance), 0));
    EXPECT_EQ(pane->GetSortamentMaterial(), instance->GetSortamentMaterial());
    EXPECT_EQ(pane->GetTypoSizeValue(), instance->GetTypoSizeValue());
    EXPECT_EQ(pane->GetFocusedSortamentEx(), instance);
    EXPECT_TRUE(Zones()->SortamentExZone->IsActive());
    const qint32 id = instance->id();
    A("ActionRefreshSystem")->trigger();
    // Asked from the pane again because the refresh replaced the objects; only the id connects
    // this one with the instance located before.
    osys::Object* focused = pane->GetFocusedSortamentEx();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->id(), id);
    EXPECT_TRUE(Zones()->SortamentExZone->IsActive());
    EXPECT_TRUE(dialogs.Asked().empty());
}

} // namespace
