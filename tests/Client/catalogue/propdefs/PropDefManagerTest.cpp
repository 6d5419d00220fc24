// The property-definition manager and its domain trees, offscreen over a seeded SQLite catalogue with
// the groups and definitions of PropDefFixture; the wizards and deletion flows are recording fakes in
// their slots, dialogs are answered from the test dialog service.
#include "Client/catalogue/propdefs/PropDefManager.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogToolsForm.h"
#include "Client/base/UndoManager.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/propdefs/DomainPropDefs.h"
#include "Client/catalogue/propdefs/PropDefProperties.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/catalogue/propdefs/PropDefFixture.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/ScopedRights.h"
#include "testsupport/catalogue/app/WizardRun.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <optional>

using testsupport::PropDefFixture;

namespace {

// Domain bits.
constexpr int C = 1, S = 2, D = 4, K = 8, P = 16;

class PropDefManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorPatchClasses();
        if (!TdmAdmin::Instance())
            TdmAdmin::Create();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        for (int id = 0; id < 5; ++id)
            ASSERT_NE(space.GetPropDefDomain(id), nullptr) << id;
        f = PropDefFixture::Build(space);
        space.SystemPersistence()->save();
        ClientServices().ShowPropDefWizard = [this](TObjectSpace*, const TNewObjectParams& params, TPropDef*,
                                                    const QSet<int>& forbidden) -> TPropDef* {
            wizardCalls.push_back({params.Parent, forbidden});
            if (wizardRaises)
                throw std::runtime_error("wizard failed");
            return wizardAnswer;
        };
        ClientServices().DeleteGroupWithCheck = [this](osys::Object* group, int mode,
                                                       const std::function<void(void*)>&, void*) {
            deleteCalls.push_back({group, mode});
            return false;
        };
        ClientServices().CategoriesManager = [this](const TClientServices::TWindowArgs& args) {
            categoryCalls.push_back(args.start);
            return false;
        };
    }
    void TearDown() override {
        ClientServices() = TClientServices{};
        delete ExistingPropDefManager();
        // The clipboard window is the process's: it goes before this test's object space.
        if (ClipBoardExists())
            delete ClipBoard();
    }

    // A manager bound to the space with the settings applied, not shown.
    std::unique_ptr<TfrmPropDefManager> Make(const TPropDefManagerSettings& s) {
        auto m = std::make_unique<TfrmPropDefManager>();
        m->SetObjectSpace(&space);
        m->ApplySettings(s);
        return m;
    }
    static TPropDefManagerSettings Settings(int domains, bool edit = false, bool select = false,
                                            bool create = true) {
        TPropDefManagerSettings s;
        InitPropDefManagerSettings(s);
        s.Domains = domains;
        s.EditMode = edit;
        s.SelectMode = select;
        s.CanCreate = create;
        return s;
    }
    static QStringList VisibleTabs(TfrmPropDefManager& m) {
        QStringList out;
        for (int i = 0; i < m.pc->count(); ++i)
            if (m.pc->isTabVisible(i))
                out << m.pc->tabText(i);
        return out;
    }
    // Focuses the element in its tab, as a click would.
    static void Focus(TfrmPropDefManager& m, osys::Object* element) {
        if (!element) {
            if (TfrmDomainPropDefs* frame = m.ActiveFrame())
                frame->btv->setCurrentIndex({});
            m.UpdateActions();
            return;
        }
        m.LocatePropDef(element);
        ASSERT_EQ(m.CurrentElement(), element);
    }
    // The groups of the space, stored and new.
    int Groups() {
        const osys::ClassInfo* cls = space.GetSystem()->model().findClass(QStringLiteral("PropDefGroup"));
        return space.SystemPersistence()->loadExtent(cls).count();
    }
    QString Name(int id) const { return f.d[size_t(id)].domain->GetName(); }

    struct WizardCall {
        osys::Object* parent;
        QSet<int> forbidden;
    };
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
    PropDefFixture f;
    std::vector<WizardCall> wizardCalls;
    TPropDef* wizardAnswer = nullptr;
    bool wizardRaises = false;
    std::vector<std::pair<osys::Object*, int>> deleteCalls;
    std::vector<osys::Object*> categoryCalls;
};

// ---- Domain trees ----------------------------------------------------------------------------------

// The tree of a domain: top groups by name, subgroups then definitions; a root group alone with its
// path; a condition narrows the definitions; one that does not bind lists none.
TEST_F(PropDefManagerTest, DomainTreeShowsGroupsRootGroupAndCondition) {
    std::unique_ptr<TfrmDomainPropDefs> frame(CreateDomainPropDefs(&space, f.d[3].domain, nullptr));
    osys::ObjectTreeModel* model = frame->btv->GetBoldProperties();
    auto children = [&](const QModelIndex& parent) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r)
            out << model->index(r, 0, parent).data().toString();
        return out;
    };
    auto groupIndex = [&](TPropDefGroup* g) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->objectAt(model->index(r, 0)) == g)
                return model->index(r, 0);
        return QModelIndex();
    };
    EXPECT_EQ(frame->GetDomain(), f.d[3].domain);
    EXPECT_EQ(children({}), QStringList({"Покрытие: группа", "Покрытие: пустая"}));
    EXPECT_EQ(children(groupIndex(f.d[3].group)),
              QStringList({"Покрытие: подгруппа", "Покрытие: перечисление", "Покрытие: свойство"}));
    EXPECT_FALSE(frame->pnRootGroup->isVisibleTo(frame.get()));

    const struct {
        const char* label;
        QString condition;
        bool binds;
        QStringList defs;
    } cases[] = {
        {"empty condition", "", true, {"Покрытие: перечисление", "Покрытие: свойство"}},
        {"enumerations only", "propType=1", true, {"Покрытие: перечисление"}},
        {"does not bind", "noSuchMember=1", false, {}},
        {"does not parse", "propType=(", false, {}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(frame->SetPropDefCondition(k.condition), k.binds) << k.label;
        frame->btv->DisplayAll();
        QStringList defs = children(groupIndex(f.d[3].group));
        defs.removeAll(QStringLiteral("Покрытие: подгруппа"));
        EXPECT_EQ(defs, k.defs) << k.label;
    }

    frame->SetRootGroup(f.d[3].subgroup);
    frame->btv->DisplayAll();
    EXPECT_EQ(children({}), QStringList({"Покрытие: подгруппа"}));
    EXPECT_TRUE(frame->pnRootGroup->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->pnRootGroup->text(), f.d[3].subgroup->GetPath());
    frame->SetRootGroup(nullptr);
    frame->btv->DisplayAll();
    EXPECT_EQ(children({}).size(), 2);
    EXPECT_FALSE(frame->pnRootGroup->isVisibleTo(frame.get()));
}

// ---- Settings --------------------------------------------------------------------------------------

TEST_F(PropDefManagerTest, SettingsChooseTabsCaptionButtonsSearchAndHelp) {
    const struct {
        const char* label;
        int domains;
        bool select, edit, inMainBar;
        int helpKind;
        QStringList tabs;
        bool headers;
        QString caption, ok;
        bool okVisible, viewMenu, objectsInfo;
        int help;
    } cases[] = {
        {"catalogue window",
         C | S | D,
         false,
         true,
         false,
         0,
         {},
         true,
         "Свойства",
         "O&K",
         true,
         true,
         true,
         27},
        {"coating only", K, false, false, true, 1, {}, false, "", "O&K", false, true, false, 824},
        {"supplier, help 2", P, false, false, false, 2, {}, false, "", "O&K", false, true, true, 925},
        {"picker",
         C | D,
         true,
         false,
         true,
         0,
         {},
         true,
         "Выбор свойства",
         "Вы&брать",
         true,
         false,
         false,
         803},
        {"ids above 7 ignored",
         C | (1 << 8) | (1 << 12),
         false,
         false,
         true,
         0,
         {},
         false,
         "",
         "O&K",
         false,
         true,
         false,
         27},
        {"all five", 31, false, false, true, 0, {}, true, "Свойства", "O&K", false, true, false, 27},
    };
    for (const auto& k : cases) {
        TPropDefManagerSettings s = Settings(k.domains, k.edit, k.select);
        s.SearchInMainBar = k.inMainBar;
        s.HelpKind = k.helpKind;
        auto m = Make(s);
        QStringList tabs;
        for (int id = 0; id < 5; ++id)
            if (k.domains & (1 << id))
                tabs << Name(id);
        EXPECT_EQ(VisibleTabs(*m), tabs) << k.label;
        EXPECT_EQ(m->pc->tabBar()->isVisibleTo(m.get()), k.headers) << k.label;
        EXPECT_EQ(m->pc->focusPolicy() != Qt::NoFocus, k.headers) << k.label;
        EXPECT_EQ(m->windowTitle(), k.caption.isEmpty() ? tabs.value(0) : k.caption) << k.label;
        EXPECT_EQ(m->btnOK->text(), k.ok) << k.label;
        EXPECT_EQ(m->btnOK->isVisibleTo(m.get()), k.okVisible) << k.label;
        EXPECT_EQ(m->btnOK->isDefault(), k.okVisible) << k.label;
        EXPECT_EQ(m->ViewMenu->menuAction()->isVisible(), k.viewMenu) << k.label;
        EXPECT_EQ(m->ActionSelect->isVisible(), k.select) << k.label;
        EXPECT_EQ(m->ActionObjectsInfo->isVisible(), k.objectsInfo) << k.label;
        EXPECT_EQ(m->GetHelpContext(), k.help) << k.label;
        EXPECT_EQ(m->btnExit->text(), k.edit ? "О&тмена" : "&Закрыть") << k.label;
        // The quick search: short in the main bar, complete on a bar of its own.
        QToolBar* bar = m->SearchBox->Bar();
        ASSERT_NE(bar, nullptr) << k.label;
        EXPECT_EQ(bar, k.inMainBar ? m->barMain : m->barSearch) << k.label;
        EXPECT_EQ(m->SearchBox->GetCaption(), k.inMainBar ? "Найти" : "Вид поиска") << k.label;
        EXPECT_EQ(m->SearchBox->GetVisibleComboBox(), !k.inMainBar) << k.label;
        EXPECT_EQ(m->SearchBox->ButtonItem(btFirst)->isVisible(), !k.inMainBar) << k.label;
        EXPECT_EQ(m->SearchBox->ButtonItem(btLast)->isVisible(), !k.inMainBar) << k.label;
        EXPECT_EQ(m->SearchBox->ButtonItem(btNext)->isVisible(), true) << k.label;
        EXPECT_EQ(m->SearchBox->Controller()->Methods.Available() == TkxLocatorMethods({lmContain}),
                  k.inMainBar)
            << k.label;
        if (k.inMainBar)
            EXPECT_FALSE(m->barSearch->isVisibleTo(m.get())) << k.label;
    }
}

// ---- Action update ---------------------------------------------------------------------------------

TEST_F(PropDefManagerTest, ActionsFollowElementModeAndTab) {
    // focus: 0 nothing, 1 empty group, 2 group with members, 3 definition, 4 reserved definition.
    const struct {
        const char* label;
        int tab;
        int focus;
        bool edit, create, select;
        // new group, new def, change, delete, copy, cut, categories(visible), select, ok enabled
        bool newGroup, newDef, change, del, copy, cut, categories, choose, ok;
    } cases[] = {
        {"view, nothing", 0, 0, false, false, false, false, false, false, false, false, false, false, false,
         false},
        {"view, definition", 0, 3, false, false, false, false, false, false, false, false, false, false,
         false, false},
        {"create, nothing", 0, 0, false, true, false, true, false, false, false, false, false, false, false,
         false},
        {"create, group", 0, 2, false, true, false, true, true, false, false, false, false, false, false,
         false},
        {"edit, empty group", 0, 1, true, false, false, true, true, true, true, false, true, true, false,
         true},
        {"edit, group with members", 0, 2, true, false, false, true, true, true, false, false, true, true,
         false, true},
        {"edit, definition", 0, 3, true, false, false, true, true, true, true, true, true, true, false, true},
        {"edit, reserved", 0, 4, true, false, false, true, true, true, false, true, true, true, false, true},
        {"edit, sortament definition", 1, 3, true, false, false, true, true, true, true, true, true, false,
         false, true},
        {"select, definition", 0, 3, false, false, true, false, false, false, false, false, false, false,
         true, true},
        {"select, group", 0, 2, false, false, true, false, false, false, false, false, false, false, false,
         false},
        {"select, designation definition copies", 2, 3, false, false, true, false, false, false, false, false,
         false, false, true, true},
    };
    for (const auto& k : cases) {
        auto m = Make(Settings(31, k.edit, k.select, k.create));
        m->pc->setCurrentIndex(k.tab);
        const PropDefFixture::Domain& x = f.d[size_t(k.tab)];
        osys::Object* focus[] = {nullptr, x.empty, x.group, x.def, f.reserved};
        Focus(*m, focus[k.focus]);
        EXPECT_EQ(m->ActionNewPropDefGroup->isEnabled(), k.newGroup) << k.label;
        EXPECT_EQ(m->ActionNewPropDef->isEnabled(), k.newDef) << k.label;
        EXPECT_EQ(m->ActionUpdate->isEnabled(), k.change) << k.label;
        EXPECT_EQ(m->ActionDelete->isEnabled(), k.del) << k.label;
        const bool copyVisible = k.edit || (k.select && k.tab == 2);
        EXPECT_EQ(m->ActionCopy->isVisible(), copyVisible) << k.label;
        EXPECT_EQ(m->ActionCopy->isEnabled(), k.copy && copyVisible && k.edit) << k.label;
        EXPECT_EQ(m->ActionCut->isEnabled(), k.cut) << k.label;
        EXPECT_EQ(m->ActionCategoriesManager->isVisible(), k.edit && k.tab == 0) << k.label;
        EXPECT_EQ(m->ActionSelect->isEnabled(), k.choose) << k.label;
        EXPECT_EQ(m->btnOK->isEnabled(), k.ok) << k.label;
        EXPECT_EQ(m->ActionInform->isEnabled(), k.focus != 0) << k.label;
    }
    // Refused rights keep the commands off.
    testsupport::ScopedRights refused = testsupport::ScopedRights::RefuseAll();
    auto m = Make(Settings(C, true));
    Focus(*m, f.d[0].def);
    for (QAction* a : {m->ActionNewPropDefGroup, m->ActionNewPropDef, m->ActionUpdate, m->ActionDelete,
                       m->ActionCopy, m->ActionCut, m->ActionCategoriesManager})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

// ---- Commands --------------------------------------------------------------------------------------

// The types a new definition may not take, per tab, reach the wizard; a refused lock opens nothing; the
// resource is released also when the wizard raises, and nothing raises into the event loop.
TEST_F(PropDefManagerTest, NewDefinitionForbidsTypesPerTabAndGuardsTheLock) {
    const QSet<int> allButEnum{0, 2, 3, 4, 5}, noSets{3, 4, 5};
    const struct {
        const char* label;
        int tab;
        QString condition;
        QSet<int> forbidden;
    } cases[] = {
        {"common", 0, "", {}},
        {"sortament", 1, "", noSets},
        {"designation", 2, "", allButEnum},
        {"coating", 3, "", noSets},
        {"coating with condition", 3, "propType=1", allButEnum},
        {"supplier", 4, "", {}},
    };
    for (const auto& k : cases) {
        wizardCalls.clear();
        TPropDefManagerSettings s = Settings(31, false, false, true);
        s.PropDefCondition = k.condition;
        auto m = Make(s);
        // The condition leaves only enumerations in the coating tree.
        Focus(*m, k.condition.isEmpty() ? f.d[size_t(k.tab)].def : f.coatingEnum);
        m->ActionNewPropDef->trigger();
        ASSERT_EQ(wizardCalls.size(), 1u) << k.label;
        EXPECT_EQ(wizardCalls[0].forbidden, k.forbidden) << k.label;
        EXPECT_EQ(wizardCalls[0].parent, f.d[size_t(k.tab)].group) << k.label;
    }
    auto m = Make(Settings(C, false, false, true));
    Focus(*m, f.d[0].group);
    // Refused: nothing opens, nothing is released.
    wizardCalls.clear();
    space.lockResourceAnswer = 11;
    space.resourceCalls.clear();
    m->ActionNewPropDef->trigger();
    m->ActionNewPropDefGroup->trigger();
    EXPECT_TRUE(wizardCalls.empty());
    ASSERT_EQ(space.resourceCalls.size(), 2u);
    EXPECT_EQ(space.resourceCalls[0].mode, 4);
    EXPECT_TRUE(space.lockedResources.contains("service.properties"));
    space.lockedResources.clear();
    // Granted and the wizard raises: released, and the error is shown, not raised.
    space.lockResourceAnswer = 0;
    wizardRaises = true;
    dialogs.Clear();
    EXPECT_NO_THROW(m->ActionNewPropDef->trigger());
    EXPECT_TRUE(space.lockedResources.isEmpty());
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"wizard failed"}));
    // A created definition is located in the refreshed tree.
    wizardRaises = false;
    wizardAnswer = PropDefFixture::Def(*space.GetSystem(), QStringLiteral("Новое"), f.d[0].group);
    m->ActionNewPropDef->trigger();
    EXPECT_EQ(m->CurrentElement(), wizardAnswer);
    EXPECT_TRUE(space.lockedResources.isEmpty());
}

// "Новая группа..." runs the real group wizard under "service.properties": the group named there lands
// in the active tab's domain under the focused group, located in the tree; a cancelled run leaves no
// group. The resource is released after either.
TEST_F(PropDefManagerTest, NewGroupRunsTheGroupWizardInTheTabsDomain) {
    // As the program's start: the wizard's description page, the group wizard, the trees' locator.
    InstallWizardDescriptionEditor();
    InstallTreeElementLocator();
    RegisterGroupWizard();
    const auto unregister = qScopeGuard([] { RegisterEditor(TEditorKind::GroupWizard, {}); });
    auto m = Make(Settings(C | S, true));
    m->show();
    Focus(*m, f.d[1].group);
    const int before = Groups();
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "cancelled");
        bool ran = false;
        space.resourceCalls.clear();
        testsupport::WhenWizardOf<TfrmGroupWizard>(
            [finish](TfrmGroupWizard* g, TkxWizardForm* w) {
                ASSERT_NE(g, nullptr);
                g->edName->setText(QStringLiteral("Новая группа сортамента"));
                if (finish)
                    testsupport::FinishWizard(w);
            },
            &ran);
        m->ActionNewPropDefGroup->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(Groups(), before + (finish ? 1 : 0));
        EXPECT_TRUE(space.lockedResources.isEmpty());
        ASSERT_FALSE(space.resourceCalls.empty());
        EXPECT_EQ(space.resourceCalls.back().what, QStringLiteral("unlock resource"));
    }
    TPropDefGroup* made = nullptr;
    for (osys::Object* o : space.GetSystem()->extent(space.GetSystem()->model().findClass("PropDefGroup")))
        if (static_cast<TPropDefGroup*>(o)->GetName() == QStringLiteral("Новая группа сортамента"))
            made = static_cast<TPropDefGroup*>(o);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPartOf(), f.d[1].group);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
    EXPECT_EQ(made->GetPropDefDomain(), f.d[1].domain);
    EXPECT_EQ(m->CurrentElement(), made) << "located in the tab's tree";
    EXPECT_EQ(m->pc->currentIndex(), 1);
}

// The description frame: hidden at first; "Описание" shows it with the focused element's description,
// and it follows the focus.
TEST_F(PropDefManagerTest, DescriptionFrameFollowsTheFocus) {
    auto* text = static_cast<TDescription*>(space.GetSystem()->create(QStringLiteral("Description")));
    text->SetStrings(QByteArray("{\\rtf1\\ansi Plain description}"));
    f.d[0].def->SetDescription(text);
    auto m = Make(Settings(C));
    m->show();
    Focus(*m, f.d[0].def);
    EXPECT_FALSE(m->DescriptionEditor->isVisible());
    m->ActionViewDescription->trigger();
    EXPECT_TRUE(m->DescriptionEditor->isVisible());
    EXPECT_EQ(m->DescriptionEditor->GetOwnerObject(), f.d[0].def);
    EXPECT_TRUE(m->DescriptionEditor->RichEdit->toPlainText().contains(QStringLiteral("Plain description")));
    Focus(*m, f.d[0].nested);
    EXPECT_EQ(m->DescriptionEditor->GetOwnerObject(), f.d[0].nested);
    EXPECT_FALSE(m->DescriptionEditor->RichEdit->toPlainText().contains(QStringLiteral("Plain description")));
}

// Delete: a group through the group deletion with checks in mode 3; categories for the element.
TEST_F(PropDefManagerTest, DeleteGroupAndCategoriesGoThroughTheirSlots) {
    auto m = Make(Settings(C, true));
    Focus(*m, f.d[0].empty);
    m->ActionDelete->trigger();
    ASSERT_EQ(deleteCalls.size(), 1u);
    EXPECT_EQ(deleteCalls[0], std::make_pair(static_cast<osys::Object*>(f.d[0].empty), 3));
    // A group with members cannot be deleted.
    Focus(*m, f.d[0].group);
    m->ActionDelete->trigger();
    EXPECT_EQ(deleteCalls.size(), 1u);
    Focus(*m, f.d[0].def);
    m->ActionCategoriesManager->trigger();
    EXPECT_EQ(categoryCalls, std::vector<osys::Object*>({f.d[0].def}));
}

// Cut and paste keep a domain's elements in their domain; paste without a cut element copies the
// clipboard's definitions of the active domain only, names kept apart ignoring case, and reports it.
TEST_F(PropDefManagerTest, CutPasteStaysInItsDomainAndCopiesFromTheClipBoard) {
    space.UndoManager()->BeginChanges();
    auto m = Make(Settings(C | S, true));
    // A group cut in the common tab cannot go to the sortament tab.
    Focus(*m, f.d[0].empty);
    m->ActionCut->trigger();
    Focus(*m, f.d[1].group);
    EXPECT_FALSE(m->ActionPaste->isEnabled());
    m->ActionPaste->trigger();
    EXPECT_EQ(f.d[0].empty->GetPartOf(), nullptr);
    // Within its domain it moves.
    Focus(*m, f.d[0].subgroup);
    EXPECT_TRUE(m->ActionPaste->isEnabled());
    m->ActionPaste->trigger();
    EXPECT_EQ(f.d[0].empty->GetPartOf(), f.d[0].subgroup);
    EXPECT_EQ(m->CurrentElement(), f.d[0].empty);
    EXPECT_FALSE(m->ActionPaste->isEnabled());

    // The clipboard: definitions of two domains.
    Focus(*m, f.lower);
    m->ActionCopy->trigger();
    Focus(*m, f.quoted);
    m->ActionCopy->trigger();
    Focus(*m, f.d[1].def);
    m->ActionCopy->trigger();
    Focus(*m, f.d[0].nested);
    dialogs.Clear();
    m->ActionPaste->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Скопировано объектов : 2"}));
    QStringList names;
    for (TAbsTreeElement* part : f.d[0].subgroup->GetParts())
        if (dynamic_cast<TPropDef*>(part))
            names << part->GetName();
    names.sort();
    EXPECT_EQ(names, QStringList({"Марка \"А\"", "Общие: вложенное", "длина"}));
    // Pasting again into the group that holds "ДЛИНА" and "длина" appends the copy mark.
    Focus(*m, f.upper);
    dialogs.Clear();
    m->ActionPaste->trigger();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Скопировано объектов : 2"}));
    int lengths = 0;
    for (TAbsTreeElement* part : f.d[0].group->GetParts())
        if (part->GetName().startsWith(QStringLiteral("длина"), Qt::CaseInsensitive))
            ++lengths;
    EXPECT_EQ(lengths, 3);
    space.UndoManager()->CancelChanges();
}

// Select: OnNotify told 0; the window stays open while handled stays true and closes when it is set
// false; a target gone meanwhile is not called. A picker answers the chosen definition, none on cancel.
TEST_F(PropDefManagerTest, SelectNotifiesOrAnswers) {
    std::vector<int> kinds;
    bool setHandled = true;
    TPropDefManagerSettings s = Settings(C, false, true);
    s.OnNotify = [&](int kind, osys::Object*, bool& handled) {
        kinds.push_back(kind);
        if (kind == 0)
            handled = setHandled;
    };
    auto m = Make(s);
    m->show();
    Focus(*m, f.d[0].def);
    kinds.clear();
    m->ActionSelect->trigger();
    EXPECT_EQ(kinds, std::vector<int>({0}));
    EXPECT_TRUE(m->isVisible());
    setHandled = false;
    m->ActionSelect->trigger();
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(kinds, std::vector<int>({0, 0, 1}));

    auto target = std::make_unique<QObject>();
    s.NotifyTarget = target.get();
    s.HasNotifyTarget = true;
    auto guarded = Make(s);
    guarded->show();
    target.reset();
    kinds.clear();
    Focus(*guarded, f.d[0].def);
    guarded->ActionSelect->trigger();
    EXPECT_TRUE(kinds.empty());

    // The modal picker.
    for (bool choose : {true, false}) {
        bool ran = false;
        QTimer::singleShot(0, [&, choose] {
            auto* w = qobject_cast<TfrmPropDefManager*>(QApplication::activeModalWidget());
            if (!w)
                return;
            ran = true;
            w->LocatePropDef(f.d[2].def);
            if (choose)
                w->btnOK->click();
            else
                w->btnExit->click();
            // A failing test never hangs.
            if (w->isVisible())
                w->hide();
        });
        TPropDef* chosen = SelectPropDef(&space, Settings(C | D));
        EXPECT_TRUE(ran);
        EXPECT_EQ(chosen, choose ? f.d[2].def : nullptr);
    }
}

// Closing with changes asks; No keeps the window open, Yes cancels the block and the new group is gone.
TEST_F(PropDefManagerTest, ClosingWithChangesAsksBeforeDiscarding) {
    auto m = Make(Settings(C, true));
    m->show();
    ASSERT_TRUE(space.UndoManager()->InChanges());
    const int groupsBefore = Groups();
    PropDefFixture::Group(*space.GetSystem(), QStringLiteral("Новая группа"), f.d[0].domain);
    ASSERT_EQ(Groups(), groupsBefore + 1);
    dialogs.Answer(mrNo);
    m->btnExit->click();
    EXPECT_TRUE(m->isVisible());
    dialogs.Answer(mrYes);
    m->btnExit->click();
    EXPECT_FALSE(m->isVisible());
    EXPECT_FALSE(space.UndoManager()->InChanges());
    // The undone group is gone (and freed: only the number of groups is compared).
    EXPECT_EQ(Groups(), groupsBefore);
}

// One non-modal manager: a second call reuses it; freed, the next call makes a new one.
TEST_F(PropDefManagerTest, ShowPropDefManagerReusesTheWindow) {
    TfrmPropDefManager* first = ShowPropDefManager(&space, Settings(C | S | D, false, false, false));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ExistingPropDefManager(), first);
    TPropDefManagerSettings s = Settings(C | S | D, false, false, false);
    s.LocateObject = f.d[1].def;
    TfrmPropDefManager* second = ShowPropDefManager(&space, s);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->CurrentElement(), f.d[1].def);
    // Freed (the program ends): the next call makes a new one.
    delete first;
    EXPECT_EQ(ExistingPropDefManager(), nullptr);
    TfrmPropDefManager* third = ShowPropDefManager(&space, Settings(C));
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(ExistingPropDefManager(), third);
}

// Docked: no buttons; LocatePropDef switches to the element's tab; the chooser slot does the same.
TEST_F(PropDefManagerTest, DockedManagerLocatesAcrossTabs) {
    QWidget host;
    TfrmPropDefManager* m = CreatePropDefManager(&space, Settings(C | S | D), &host);
    EXPECT_EQ(m->parentWidget(), &host);
    EXPECT_FALSE(m->pnButtons->isVisibleTo(m));
    m->LocatePropDef(f.d[2].nested);
    EXPECT_EQ(m->pc->currentIndex(), 2);
    EXPECT_EQ(m->CurrentElement(), f.d[2].nested);
    m->LocatePropDef(f.d[0].domain); // not an element: ignored
    EXPECT_EQ(m->CurrentElement(), f.d[2].nested);

    RegisterPropDefManager();
    QWidget site;
    TClientServices::TPropDefManagerArgs args;
    args.domains = D;
    args.locate = f.d[2].def;
    std::unique_ptr<TClientServices::IPropDefChooser> chooser =
        ClientServices().PropDefChooser(&space, args, &site);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->CurrentPropDef(), f.d[2].def);
    int changes = 0;
    chooser->SetOnChange([&] { ++changes; });
    chooser->LocatePropDef(f.d[2].nested);
    EXPECT_EQ(chooser->CurrentPropDef(), f.d[2].nested);
    EXPECT_GT(changes, 0);
}

// The quick search steps only through the active domain's hits.
TEST_F(PropDefManagerTest, QuickSearchStaysInTheActiveDomain) {
    auto m = Make(Settings(31));
    m->show();
    m->pc->setCurrentIndex(3);
    m->SearchBox->SetText(QStringLiteral("свойство"));
    QStringList hits;
    for (int i = 0; i < 3; ++i) {
        m->SearchBox->ButtonItem(btNext)->trigger();
        if (osys::Object* x = m->CurrentElement())
            hits << static_cast<TAbsTreeElement*>(x)->GetName();
    }
    ASSERT_FALSE(hits.isEmpty());
    for (const QString& hit : hits)
        EXPECT_TRUE(hit.startsWith(QStringLiteral("Покрытие"))) << hit.toStdString();
}

// ---- Usage -----------------------------------------------------------------------------------------

namespace {

// The seeded catalogue's uses of its definitions: "Масса погонного метра" held by a material only;
// "Диаметр" held by typo-size values of two sortaments and used by a designation pattern field of one.
class PropDefUsageTest : public PropDefManagerTest {
protected:
    void SetUp() override {
        PropDefManagerTest::SetUp();
        const testsupport::SeedUses uses = testsupport::SeedUses::Build(space);
        meterMass = uses.meterMass;
        diameter = uses.diameter;
        roundBar = uses.roundBar;
        sheet = uses.sheet;
        ASSERT_TRUE(meterMass && diameter && roundBar && sheet);
    }
    static QStringList Tabs(const TfrmPropDefProperties& w) {
        QStringList out;
        for (int i = 0; i < w.pc->count(); ++i)
            if (w.pc->isTabVisible(i))
                out << w.pc->tabText(i);
        return out;
    }
    static QStringList Column(TcxBoldGridTableView* grid, int column) {
        QStringList out;
        for (int r = 0; r < grid->model().rowCount(); ++r)
            out << grid->model().index(r, column).data().toString();
        return out;
    }
    TPropDef* meterMass = nullptr;
    TPropDef* diameter = nullptr;
    osys::Object* roundBar = nullptr;
    osys::Object* sheet = nullptr;
};

} // namespace

// Each tab's rows: a common definition shows its holders only; a sortament definition its sortaments
// with their typo-size counts and the pattern's owner; the owner count is that of distinct holders.
TEST_F(PropDefUsageTest, TabsShowWhatUsesTheDefinition) {
    {
        TPropDefProperties search(&space, meterMass);
        search.Execute();
        TfrmPropDefProperties w(search, false);
        EXPECT_EQ(Tabs(w), QStringList({"Объекты"}));
        const QStringList holders = Column(w.Grid(TPropDefProperties::piCommon), 1); // after the picture
        ASSERT_EQ(holders.size(), 1);
        EXPECT_TRUE(holders[0].startsWith("Сталь 20")) << holders[0].toStdString();
        EXPECT_EQ(w.OwnerCount(), 1);
        EXPECT_TRUE(w.ActionShowValues->isEnabled());
        EXPECT_FALSE(w.btnDelete->isVisible());
    }
    TPropDefProperties search(&space, diameter);
    search.Execute();
    TfrmPropDefProperties w(search, true);
    // Typo-size values are no objects of the first tab.
    EXPECT_EQ(Tabs(w), QStringList({"Сортаменты", "Участвует в шаблонах обозначения"}));
    TcxBoldGridTableView* sortaments = w.Grid(TPropDefProperties::piSortaments);
    QStringList rows;
    for (int r = 0; r < sortaments->model().rowCount(); ++r)
        rows << sortaments->model().index(r, 0).data().toString().section(' ', 0, 0) + "=" +
                    sortaments->model().index(r, 1).data().toString();
    rows.sort();
    EXPECT_EQ(rows, QStringList({"Круг=2", "Лист=1"})) << rows.join(", ").toStdString();
    EXPECT_EQ(search.Item(TPropDefProperties::piPatterns)->Found().count(), 1);
    EXPECT_EQ(w.OwnerCount(), 3);
    // Used by a pattern field: no deleting, and the bar says so.
    EXPECT_FALSE(w.CanDelete());
    EXPECT_FALSE(w.btnDelete->isVisibleTo(&w));
    EXPECT_TRUE(w.lbCannotDelete->isVisibleTo(&w));
    EXPECT_EQ(w.btnClose->text(), "&Закрыть");
    // No values on the sortament tab.
    w.pc->setCurrentIndex(TPropDefProperties::piSortaments);
    EXPECT_FALSE(w.ActionShowValues->isEnabled());
    EXPECT_FALSE(w.gridValues->isVisibleTo(&w));
}

// Nothing found: view mode only reports it; delete mode asks the plain question and deletes on Yes,
// but never a definition a pattern field uses, on this path too.
TEST_F(PropDefUsageTest, NothingFoundReportsOrAsksAndKeepsPatternFields) {
    dialogs.Clear();
    EXPECT_FALSE(ShowPropDefUsage(&space, f.d[0].nested, false, -1));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Нет объектов с указанным свойством."}));
    EXPECT_FALSE(f.d[0].nested->isDeleted());

    dialogs.Clear();
    dialogs.Answer(mrNo);
    EXPECT_FALSE(ShowPropDefUsage(&space, f.d[0].nested, true, 9));
    EXPECT_FALSE(f.d[0].nested->isDeleted());
    dialogs.Answer(mrYes);
    EXPECT_TRUE(ShowPropDefUsage(&space, f.d[0].nested, true, 9));
    EXPECT_TRUE(f.d[0].nested->isDeleted());

    // A common definition in a pattern field: the pattern query does not run for its domain.
    testsupport::SeedUses::AddPatternField(*space.GetSystem(), roundBar, f.d[0].def);
    space.SystemPersistence()->save();
    dialogs.Clear();
    dialogs.Answer(mrYes);
    EXPECT_FALSE(ShowPropDefUsage(&space, f.d[0].def, true, 9));
    EXPECT_FALSE(f.d[0].def->isDeleted());
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Свойство не может быть удалено!"}));
}

// The manager's Del on a definition used by values opens the usage window in delete mode; its OK deletes.
TEST_F(PropDefUsageTest, ManagerDeleteOpensTheUsageWindow) {
    auto m = Make(Settings(C, true));
    Focus(*m, meterMass);
    bool ran = false;
    QString caption;
    // Waits for the usage window to be the modal one (the loading may show its progress first).
    WhenModalOf<TfrmPropDefProperties>(
        [&](TfrmPropDefProperties* w) {
            caption = w->windowTitle();
            EXPECT_EQ(w->GetHelpContext(), 9);
            EXPECT_TRUE(w->btnDelete->isEnabled());
            w->btnDelete->click();
        },
        &ran);
    m->ActionDelete->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(caption, "Удаление объекта");
    EXPECT_TRUE(meterMass->isDeleted());
}

// The catalogue read again while the usage window is open (a reconnect, as activating the program
// does): the window goes with the object system it shows, nothing of the old one is deleted or read
// after it, and the call answers that nothing was deleted; the definition is still stored.
TEST_F(PropDefUsageTest, TheUsageWindowGoesWithTheCatalogueItShows) {
    const QString name = meterMass->GetName();
    bool reconnected = false, stillOpen = false;
    WhenModalOf<TfrmPropDefProperties>([&](TfrmPropDefProperties* w) {
        reconnected = space.Reconnect();
        QApplication::processEvents();
        stillOpen = w->isVisible();
        // What a user may still press in a window left open: the delete of the definition.
        if (stillOpen && w->btnDelete->isEnabled())
            w->btnDelete->click();
    });
    EXPECT_FALSE(ShowPropDefUsage(&space, meterMass, true, 9));
    EXPECT_TRUE(reconnected);
    EXPECT_FALSE(stillOpen);
    TPropDef* stored = nullptr;
    for (osys::Object* o :
         space.SystemPersistence()->loadExtent(space.GetSystem()->model().findClass("PropDef")))
        if (auto* def = dynamic_cast<TPropDef*>(o); def && def->GetName() == name)
            stored = def;
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->isDeleted());
}

// The gluing, pair and coating grids: the members' pictures are drawn, and the focused column chooses
// the object the commands take (the left or right member, the glue, the coating kind, or the row itself
// on the enumeration columns).
TEST_F(PropDefUsageTest, MemberPicturesAndTheFocusedColumn) {
    using testsupport::SeedUses;
    osys::ObjectSpace& system = *space.GetSystem();
    osys::Object* steel = SeedUses::Named(space, "Material", "Сталь 20");
    osys::Object* d16 = SeedUses::Named(space, "Material", "Д16");
    osys::Object* glue = SeedUses::Named(space, "Material", "Ст3");
    ASSERT_TRUE(steel && d16 && glue);
    osys::Object* gluing = system.create("Gluing");
    SeedUses::SetLink(gluing, "leftMember", steel);
    SeedUses::SetLink(gluing, "rightMember", d16);
    SeedUses::SetLink(gluing, "material", glue);
    osys::Object* couple = system.create("Couple");
    SeedUses::SetLink(couple, "leftMember", d16);
    SeedUses::SetLink(couple, "rightMember", steel);
    auto* kinds = static_cast<TCoatingGroup*>(system.create("CoatingGroup"));
    kinds->SetName(QStringLiteral("Покрытия"));
    auto* zinc = static_cast<TCoating*>(system.create("Coating"));
    zinc->SetName(QStringLiteral("Цинкование"));
    zinc->SetPartOf(kinds);
    osys::Object* coatingEx = system.create("CoatingEx");
    SeedUses::SetLink(coatingEx, "leftMember", steel);
    SeedUses::SetLink(coatingEx, "rightMember", zinc);
    TPropDef* def = f.d[0].def;
    for (osys::Object* owner : {gluing, couple, coatingEx}) {
        osys::Object* value = system.create("PropValue");
        SeedUses::SetLink(value, "propDef", def);
        SeedUses::SetLink(value, "propHavingObject", owner);
    }
    space.SystemPersistence()->save();

    std::unique_ptr<TdmCommonUtils> pictures;
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    TPropDefProperties search(&space, def);
    search.Execute();
    TfrmPropDefProperties w(search, false);
    w.show();
    EXPECT_EQ(Tabs(w), QStringList({"Клеевые соединения", "Пары объектов", "Покрытия"}));
    // The picture columns draw the members' pictures, as the trees draw them.
    {
        w.pc->setCurrentIndex(TPropDefProperties::piGluings);
        TcxBoldGridTableView* grid = w.Grid(TPropDefProperties::piGluings);
        grid->clearSelection();
        grid->setCurrentIndex({});
        const QImage shown = grid->viewport()->grab().toImage();
        const auto cellOf = [&](int column) {
            return shown.copy(grid->visualRect(grid->model().index(0, column)));
        };
        const auto drawn = [&](osys::Object* object, const QSize& size) {
            QImage expected(size, shown.format());
            QPainter painter(&expected);
            painter.setBrush(grid->palette().brush(QPalette::Base));
            DrawObjectImage(&painter, QRect(QPoint(0, 0), size), object);
            return expected;
        };
        const QImage left = cellOf(0), right = cellOf(2);
        EXPECT_EQ(left, drawn(steel, left.size())) << "the first material's picture";
        EXPECT_EQ(right, drawn(d16, right.size())) << "the second material's picture";
        EXPECT_NE(left, drawn(nullptr, left.size())) << "not an empty cell";
    }
    const struct {
        int tab, column;
        osys::Object* expected;
    } rows[] = {
        {TPropDefProperties::piGluings, 0, steel},  {TPropDefProperties::piGluings, 1, steel},
        {TPropDefProperties::piGluings, 2, d16},    {TPropDefProperties::piGluings, 3, d16},
        {TPropDefProperties::piGluings, 4, glue},   {TPropDefProperties::piCouples, 1, d16},
        {TPropDefProperties::piCouples, 3, steel},  {TPropDefProperties::piCoatings, 0, zinc},
        {TPropDefProperties::piCoatings, 2, steel}, {TPropDefProperties::piCoatings, 4, coatingEx},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "tab " << r.tab << ", column " << r.column);
        w.pc->setCurrentIndex(r.tab);
        TcxBoldGridTableView* grid = w.Grid(r.tab);
        ASSERT_EQ(grid->model().rowCount(), 1);
        grid->setCurrentIndex(grid->model().index(0, r.column));
        EXPECT_EQ(w.FocusedObject(), r.expected);
    }
}

// A focused object the user's categories do not permit shows no values and can be neither opened nor
// added to the favourites; permitted, it can.
TEST_F(PropDefUsageTest, ObjectNotPermittedShowsNoValuesAndOffersNothing) {
    ClientServices().AddToFavorites = [](const QString&, int, QWidget*) {};
    auto* steel =
        static_cast<TSelectedAbleObject*>(testsupport::SeedUses::Named(space, "Material", "Сталь 20"));
    auto* closed = static_cast<TAdmCategory*>(space.GetSystem()->create("AdmCategory"));
    closed->SetName(QStringLiteral("Закрытые"));
    closed->GetHavingObject().Add(steel);
    space.SystemPersistence()->save();
    closed->SetIsNew(false); // a category is open to the user who made it
    // Steel's value of the definition, one number.
    TPropValue* value =
        FindPropValue(static_cast<TPropHavingObject*>(static_cast<osys::Object*>(steel)), meterMass);
    ASSERT_NE(value, nullptr);
    value->SetFormatType(1);
    ASSERT_EQ(value->GetFormat(), "0.62");
    for (bool permitted : {true, false}) {
        SCOPED_TRACE(permitted ? "permitted" : "not permitted");
        std::optional<testsupport::ScopedRights> rights;
        if (!permitted)
            rights.emplace(
                std::vector<testsupport::ScopedRights::TAsk>{{closed->GetBoldID(), TdmAdmin::akView}});
        // The category asks the rights again.
        closed->SetIsNew(true);
        closed->SetIsNew(false);
        ASSERT_EQ(steel->GetCategoriesPermited(), permitted);
        TPropDefProperties search(&space, meterMass);
        search.Execute();
        TfrmPropDefProperties w(search, false);
        w.show();
        TcxBoldGridTableView* grid = w.Grid(TPropDefProperties::piCommon);
        ASSERT_EQ(grid->model().rowCount(), 1);
        grid->setCurrentIndex(grid->model().index(0, 1));
        ASSERT_EQ(w.FocusedObject(), steel);
        w.ActionShowValues->setChecked(true);
        EXPECT_TRUE(w.gridValues->isVisible());
        w.gridValues->RefreshData();
        EXPECT_EQ(w.gridValues->model().rowCount(), permitted ? 1 : 0);
        if (permitted) {
            // The value as the user reads numbers, as the view draws it.
            const QAbstractItemModel* values = static_cast<QAbstractItemView*>(w.gridValues)->model();
            EXPECT_EQ(values->index(0, 0).data(Qt::DisplayRole).toString(), "0,62");
        }
        EXPECT_EQ(w.ActionInform->isEnabled(), permitted);
        EXPECT_EQ(w.ActionAddToFavorites->isEnabled(), permitted);
    }
}

// With VD_SCREENSHOT_DIR set (a run under Xvfb), the manager with three tabs and the usage window are
// kept there as pictures.
TEST_F(PropDefUsageTest, Screenshots) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "no VD_SCREENSHOT_DIR";
    // The program's shared pictures, as its start makes them.
    std::unique_ptr<TdmCommonUtils> pictures;
    if (!dmCommonUtils())
        pictures = std::make_unique<TdmCommonUtils>();
    TPropDefManagerSettings s = Settings(C | S | D, true);
    s.SearchInMainBar = false;
    s.LocateObject = diameter;
    auto m = Make(s);
    m->ActionViewFind->setChecked(true);
    m->ActionViewDescription->setChecked(true);
    m->resize(520, 600);
    m->show();
    QTest::qWait(300);
    m->grab().save(dir + "/propdef-manager.png");
    TPropDefProperties search(&space, diameter);
    search.Execute();
    TfrmPropDefProperties w(search, true);
    w.show();
    QTest::qWait(300);
    w.grab().save(dir + "/propdef-usage.png");
    // The owners' pictures beside their names.
    w.pc->setCurrentIndex(TPropDefProperties::piPatterns);
    QTest::qWait(100);
    w.grab().save(dir + "/propdef-usage-patterns.png");
    m->ApplySettings(Settings(C | S | D, true));
    QTest::qWait(300);
    m->grab().save(dir + "/propdef-manager-mainbar.png");
    m->close();
}

} // namespace
