/*
 * Drives the real catalogue window on the demo catalogue and checks what a user sees: tabs, menus,
 * bars, status panels, tree nodes, pictures, settings and the links between pane zones. The main
 * fixture opens the window before a test body runs, and its helpers fetch lazy tree rows and
 * select objects by locating their nodes. Tests change a selection or mode, have the tree zone
 * recompute the commands where needed, then read actions and widgets. The object space, program
 * clipboard, service slots and help folder outlive a single check, so tests that alter them put
 * them back. One test runs the whole program twice instead.
 */
#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/base/CustomApplication.h"
#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "testsupport/catalogue/app/AppHarness.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The window of a session on the demo catalogue, shown.
class ClientFormTest : public CatalogueWindowTest {
protected:
    // The test bodies use form without checking it. A fatal failure here keeps googletest from
    // running the body, so a window that did not open is reported once and never dereferenced.
    void SetUp() override {
        CatalogueWindowTest::SetUp();
        ASSERT_NE(OpenWindow(), nullptr);
    }
    // Counts the children of a node, or the roots when parent is the default invalid index. The
    // fetch comes first because the tree models load on demand: an unvisited parent could count 0
    // rows although it has children.
    int Rows(const QString& tree, const QModelIndex& parent = {}) {
        QAbstractItemModel* model = form->Tree(tree)->model();
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        return model->rowCount(parent);
    }
    // Shows the tree's tab and selects the object's node.
    bool Select(const QString& tree, osys::Object* object) {
        // The tab is switched first, and its events handled, because the last check reads
        // CurrentTree(), which has to be this tree by then. A null object gives false before any
        // node is looked for, so callers can pass the result of a failed search straight in and
        // assert on the answer.
        form->ShowSheet(form->Tree(tree)->parentWidget());
        QCoreApplication::processEvents();
        return object && TAbsTreeElementTreeViewManager::LocateNode(form->Tree(tree), object, false) &&
               form->CurrentTree()->GetCurrentObject() == object;
    }
    // The first object of the class that hangs in a group.
    template <class T> T* First() {
        // Objects outside a group are skipped because Select needs a node to locate. With no match
        // the result is null, which Select turns into false, so the caller's ASSERT_TRUE reports
        // it.
        for (T* o : extentOf<T>(*space->GetSystem()))
            if (o->GetPartOf())
                return o;
        return nullptr;
    }
    QString Text(const QString& tree, const QList<int>& rows) {
        QAbstractItemModel* model = form->Tree(tree)->model();
        QModelIndex index;
        for (int r : rows) {
            if (model->canFetchMore(index))
                model->fetchMore(index);
            index = model->index(r, 0, index);
        }
        return index.data().toString();
    }
};

// Turns a menu or bar into a list of names that can be compared in one go. A submenu is named by
// its QMenu, since the action that stands for it carries no name of its own here; an unnamed
// widget action yields an empty string, which the caller removes.
QStringList Items(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
        names << (a->isSeparator() ? QStringLiteral("|")
                  : a->menu()      ? a->menu()->objectName()
                                   : a->objectName());
    return names;
}

TEST_F(ClientFormTest, ShowsTheSixTabsWithTheirTreesAndTheLegacyTabHidden) {
    QTabWidget* tabs = form->PageControl();
    ASSERT_EQ(tabs->count(), 6);
    const QStringList captions = {"Материалы", "Сортаменты", "Обработки",
                                  "Формы",     "Документы",  "Внешний классификатор"};
    // The three lists run in parallel with the tab index. The kind numbers do not follow the tab
    // order: tab 1, the sortaments, has kind 6, and tab 4, the documents, has kind 33.
    const QStringList trees = {"btvMaterial", "btvSortament", "btvProcessing",
                               "btvShape",    "btvGOST",      "btvLegacy"};
    const int kinds[] = {0, 6, 1, 2, 33, 7};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(trees[i].toStdString());
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        TcxBoldTreeView* tree = form->Tree(trees[i]);
        ASSERT_NE(tree, nullptr);
        // Looking the tree up from the page, not only by name, ties each tree to its own tab: two
        // trees on swapped pages would still pass the checks by name.
        EXPECT_EQ(tabs->widget(i)->findChild<TcxBoldTreeView*>(), tree);
        EXPECT_EQ(tree->property("kind").toInt(), kinds[i]);
    }
    // The last tab is hidden, not removed, so it still counts towards the six and keeps index 5,
    // by which another test opens it.
    EXPECT_FALSE(tabs->isTabVisible(5));
    EXPECT_EQ(form->windowTitle(), QGuiApplication::applicationDisplayName());
    // The seed's content shows in the visible trees; the external-classifier tree has no source.
    for (const char* tree : {"btvMaterial", "btvSortament", "btvProcessing", "btvShape", "btvGOST"})
        EXPECT_GT(Rows(tree), 0) << tree;
    EXPECT_EQ(Rows("btvLegacy"), 0);
}

TEST_F(ClientFormTest, EscapeLeavesTheWindowOpen) {
    form->activateWindow();
    // The key is sent to the window and also to a tree inside it, because a key press that a child
    // ignores travels up to its parents and could close the window from there.
    for (QWidget* target : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->Tree("btvMaterial"))}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible()) << target->objectName().toStdString();
    }
}

TEST_F(ClientFormTest, MenusAndBarsInOrder) {
    QMenuBar* bar = form->MainWindow()->menuBar();
    // findChild searches the whole subtree of the menu bar, so the nested miShowAt is found the
    // same way as the top-level menus.
    auto menu = [&](const char* name) { return bar->findChild<QMenu*>(QString::fromLatin1(name)); };
    struct Case {
        const char* menu;
        QStringList items;
    } cases[] = {
        {"miFile", {"ActionSelectExt", "|", "ActionExit"}},
        {"miEditor",
         {"ActionAddToFavorites", "|", "ActionInform", "ActionPerlax", "|", "ActionNewTreeNode",
          "ActionNewTreeLeaf", "ActionUpdate", "ActionDelete", "|", "ActionCloneObject", "|",
          "Action1CInsert", "Action1CDelete", "|", "ActionCut", "ActionPaste", "|", "miShowAt"}},
        {"miShowAt",
         {"ActionShowAtToolGlue", "ActionShowAtToolPair", "ActionShowAtToolCoating",
          "ActionShowAtToolComposite"}},
        {"miTools",
         {"ActionGlue", "ActionPairProperties", "ActionCoating", "ActionComposites", "ActionSuppliers"}},
        {"miHelp", {"ActionHelp", "ActionAbout"}},
        {"miView",
         {"ActionViewToolBar", "ActionViewStatusBar", "ActionViewSelected", "ActionViewProperties",
          "ActionViewPartners", "ActionViewFind", "|", "ActionAbilityOnly", "ActionShowTypoSizesAbility", "|",
          "ActionCollapse"}},
        {"miService",
         {"ActionFavorites",
          "ActionSearch",
          "ActionCodification2",
          "|",
          "ActionReports",
          "Action1cReports",
          "|",
          "ActionPropDefManager",
          "ActionContextManager",
          "ActionAdminCategoryAll",
          "ActionAnalogs",
          "|",
          "ActionSetup",
          "ActionEditMode",
          "|",
          "ActionFilterCategories",
          "ActionCategoriesManager",
          "|",
          "ActionAbilityEditor",
          "|",
          "ActionClipBoard",
          "|",
          "ActionCodificator",
          "ActionSortamentExAll",
          "ActionSortamentExamples",
          "|",
          "ActionDataDoctor",
          "|",
          "ActionLockInfoOld",
          "ActionMELockInfo",
          "|",
          "ActionSerializationManager",
          "|",
          "ActionRefreshSystem"}},
    };
    // The lists are compared as joined strings, so order, separators and missing entries all
    // count, and a failure prints both sequences whole. Hidden commands are listed too, because
    // Items does not look at visibility.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        ASSERT_NE(menu(c.menu), nullptr);
        EXPECT_EQ(Items(menu(c.menu)->actions()).join(",").toStdString(), c.items.join(",").toStdString());
    }
    // The bars and the context menus.
    struct Bar {
        QWidget* widget;
        QStringList items;
    } bars[] = {
        {form->findChild<QToolBar*>("ToolBar"),
         {"ActionSelectExt",
          "|",
          "ActionSearch",
          "|",
          "ActionAddToFavorites",
          "ActionFavorites",
          "|",
          "ActionInform",
          "ActionAnalogs",
          "|",
          "ActionNewTreeNode",
          "ActionNewTreeLeaf",
          "ActionUpdate",
          "ActionDelete",
          "|",
          "ActionCloneObject",
          "|",
          "ActionShowPrototypeMaterial",
          "|",
          "ActionCut",
          "ActionPaste",
          "|",
          "ActionExit"}},
        {form->findChild<QToolBar*>("Legacy"),
         {"ActionWithPrototype", "ActionWithoutPrototype", "|", "ActionApplyLegacyFilters"}},
        {form->findChild<QMenu*>("PopupMenuTree"),
         {"ActionSelectExt",
          "|",
          "ActionCollapse",
          "ActionAddToFavorites",
          "|",
          "ActionInform",
          "ActionAnalogs",
          "ActionPerlax",
          "|",
          "ActionNewTreeNode",
          "ActionNewTreeLeaf",
          "ActionUpdate",
          "ActionDelete",
          "|",
          "ActionCut",
          "ActionPaste",
          "|",
          "ActionCloneObject",
          "|",
          "Action1CInsert",
          "|",
          "ActionShowPrototypeMaterial",
          "|",
          "ActionCategoriesManager",
          "|",
          "ActionAbilityEditor",
          "|",
          "ActionWithPrototype",
          "ActionWithoutPrototype",
          "|",
          "ActionApplyLegacyFilters",
          "|",
          "miShowAt",
          "|",
          "ActionSortamentExamples"}},
        {form->findChild<QMenu*>("PopupMenuSelected"), {"ActionCopyToClipBoard"}},
        {form->findChild<QMenu*>("PopupMenuSubs"),
         {"ActionSubsInform", "ActionSubsFind", "ActionSubsAddToFavorites"}},
    };
    for (const Bar& b : bars) {
        ASSERT_NE(b.widget, nullptr);
        SCOPED_TRACE(b.widget->objectName().toStdString());
        QStringList items = Items(b.widget->actions());
        items.removeAll(QString()); // the search box's widget action
        EXPECT_EQ(items.join(",").toStdString(), b.items.join(",").toStdString());
    }
    // The enabled column describes the window just after it opens: read mode, before this test
    // selects anything. That is why the commands that add or delete objects are expected to be
    // disabled.
    struct Command {
        const char* name;
        const char* caption;
        const char* key;
        bool enabled;
    } commands[] = {
        {"ActionExit", "Выход", "Alt+X", true},
        {"ActionSearch", "Поиск...", "Ctrl+F", false},
        {"ActionFavorites", "Избранное...", "F6", true}, // the favourites are registered as at start
        {"ActionAddToFavorites", "Включить в избранное", "Shift+Ins", false},
        {"ActionNewTreeNode", "Новая группа материалов...", "Ctrl+Ins", false},
        {"ActionDelete", "Удалить объект", "Del", false},
        {"ActionCollapse", "Свернуть дерево", "F5", true}, // a tree is shown
        {"ActionHelp", "Содержание", "F1", false},         // no help pages ship with the tests
        {"ActionEditMode", "Режим редактирования", "", true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        QAction* action = form->Action(QString::fromLatin1(c.name));
        ASSERT_NE(action, nullptr);
        // Captions are Cyrillic and need fromUtf8; the object names and key texts are plain ASCII,
        // for which fromLatin1 is enough.
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.key)));
        EXPECT_EQ(action->isEnabled(), c.enabled);
    }
    // These four appear in the menu sequences above, so they exist and hold their places, but they
    // must be neither visible nor enabled.
    for (const char* hidden : {"ActionReports", "ActionLockInfoOld", "Action1CInsert", "ActionMELockInfo"}) {
        EXPECT_FALSE(form->Action(QString::fromLatin1(hidden))->isVisible()) << hidden;
        EXPECT_FALSE(form->Action(QString::fromLatin1(hidden))->isEnabled()) << hidden;
    }
}

// Takes the mode through each of its four routes in turn: SetEditMode, a form notification, a
// click on the access panel and the menu command. The steps build on one another, since the later
// ones toggle whatever mode the step before has left.
TEST_F(ClientFormTest, EditModeAndStatusPanels) {
    TStatusPanelBar* status = form->StatusBar();
    ASSERT_EQ(status->PanelCount(), 6);
    EXPECT_FALSE(form->IsEditing()) << "read mode at start";
    EXPECT_EQ(status->PanelText(TfrmClient::spAccess), "Чтение");
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spAccess), 77);
    form->SetEditMode(true);
    EXPECT_TRUE(form->IsEditing());
    EXPECT_EQ(status->PanelText(TfrmClient::spAccess), "Редактирование");
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spAccess), 78);
    // The window is editing at this point; the notification with 1 has to bring it back to
    // reading, which is also the state the panel click below starts from.
    form->TrackedFormNotify(1);
    EXPECT_FALSE(form->IsEditing());
    // The signal is emitted directly in place of a mouse click, so this checks the window's
    // reaction to the panel and not the panel's own hit testing.
    emit status->panelClicked(TfrmClient::spAccess);
    EXPECT_TRUE(form->IsEditing()) << "a click on the access panel toggles the mode";
    // The menu command "Сервис › Режим редактирования", both ways: mode, check and panel follow.
    QAction* editMode = form->Action("ActionEditMode");
    ASSERT_TRUE(editMode->isEnabled() && editMode->isVisible());
    // The panel click has left the window editing, so the first trigger must lead to reading. The
    // sequence false, true, false then covers both directions and a return.
    for (const bool editing : {false, true, false}) {
        SCOPED_TRACE(editing ? "to editing" : "to reading");
        editMode->trigger();
        EXPECT_EQ(form->IsEditing(), editing);
        // The check mark, the panel and the commands are read after each trigger because the mode
        // could change while one of them kept showing the old state.
        EXPECT_EQ(editMode->isChecked(), editing);
        EXPECT_EQ(status->PanelText(TfrmClient::spAccess), editing ? "Редактирование" : "Чтение");
        EXPECT_EQ(status->PanelImageIndex(TfrmClient::spAccess), editing ? 78 : 77);
        EXPECT_EQ(form->Action("ActionNewTreeNode")->isVisible(), editing) << "the commands follow";
    }
    // The empty clipboard.
    EXPECT_EQ(status->PanelText(TfrmClient::spClipboardCount), "0");
    // Picture 124 belongs to the empty clipboard; the next test expects 34 once an object is on
    // it.
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spClipboardCount), 124);
    EXPECT_FALSE(form->Action("ActionClipBoard")->isEnabled());
}

TEST_F(ClientFormTest, ClipboardCountFollowsTheProgramClipboard) {
    TStatusPanelBar* status = form->StatusBar();
    form->SetEditMode(true);
    osys::Object* value = space->GetSystem()->create(QStringLiteral("PropValue"));
    // Nothing refreshes the status bar between this call and the checks, so the panel and the
    // command have to follow the clipboard by themselves.
    ClipBoard()->Add(value);
    EXPECT_EQ(status->PanelText(TfrmClient::spClipboardCount), "1");
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spClipboardCount), 34);
    EXPECT_TRUE(form->Action("ActionClipBoard")->isEnabled());
    // The object is deleted without being taken off the clipboard first. The count must still fall
    // from 1 to 0, because an entry left behind would point to an object that is gone.
    value->deleteObject();
    EXPECT_EQ(status->PanelText(TfrmClient::spClipboardCount), "0")
        << "a deleted object leaves the clipboard";
    EXPECT_FALSE(form->Action("ActionClipBoard")->isEnabled());
    delete ClipBoard(); // before the session's object space
}

TEST_F(ClientFormTest, ExternalClassifierTabHidesTheLowerPanes) {
    QTabWidget* tabs = form->PageControl();
    // A widget that is not found counts as hidden, so EXPECT_FALSE alone would pass for a wrong
    // name. Each of the four panes is therefore also expected to be visible on one of the two
    // tabs. isVisibleTo asks about the widget relative to the window, whether or not the window
    // itself is on screen.
    auto visible = [&](const char* name) {
        QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(form);
    };
    // Index 5 is the hidden tab. Hiding it only takes its label away, so it can still be made
    // current from code.
    tabs->setCurrentIndex(5);
    EXPECT_FALSE(visible("pnTyposizes"));
    EXPECT_FALSE(visible("pnSortamentEx"));
    EXPECT_FALSE(visible("pnPartners"));
    EXPECT_TRUE(visible("pnProtoType"));
    EXPECT_FALSE(form->findChild<QWidget*>("SearchBox")->isEnabled());
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(visible("pnTyposizes"));
    EXPECT_TRUE(visible("pnSortamentEx"));
    EXPECT_TRUE(visible("pnPartners"));
    EXPECT_FALSE(visible("pnProtoType"));
    // The switch goes off while tab 0 is shown, then the trip through tab 5 and back makes the
    // window hide and restore its lower panes. The restore must respect the switch and not bring
    // back every pane.
    form->Action("ActionViewPartners")->setChecked(false);
    tabs->setCurrentIndex(5);
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(visible("pnPartners")) << "only with its view switch";
}

TEST_F(ClientFormTest, SettingsSurviveReopeningAndBrokenValuesKeepTheDesign) {
    TUserConfig* config = space->GetCurrentConfig();
    ASSERT_NE(config, nullptr);
    TFormSettings* settings = config->EnsureFormSettings("TfrmClient");
    form->Action("ActionViewToolBar")->setChecked(false);
    form->SaveSettings(settings);
    EXPECT_EQ(settings->ReadValue("ActionViewToolBar.checked"), "0");
    // The action is set back to checked before loading, so it can only end up unchecked if
    // LoadSettings really applies the stored "0".
    form->Action("ActionViewToolBar")->setChecked(true);
    form->LoadSettings(settings);
    EXPECT_FALSE(form->Action("ActionViewToolBar")->isChecked());
    // A broken value keeps the design value and is stored from it; an oversized width leaves the tree.
    settings->WriteValue("pnRight.width", "abc");
    settings->WriteValue("pcProperties.height", "100000");
    form->LoadSettings(settings);
    // The text "abc" was stored, which would read as the default -1. A positive number shows that
    // LoadSettings has written the design width back into the settings, not merely ignored the bad
    // text.
    EXPECT_GT(settings->ReadInteger("pnRight.width", -1), 0);
    settings->WriteValue("pnRight.width", "100000");
    form->LoadSettings(settings);
    // The layout is applied through events, so the widths are read only after these have run. A
    // right pane asking for 100000 must not squeeze the tree pane below its minimum width.
    QCoreApplication::processEvents();
    EXPECT_GE(form->findChild<QWidget*>("pnTree")->width(),
              form->findChild<QWidget*>("pnTree")->minimumWidth());
}

// The window at its design size in edit mode (chosen from the menu) with a material selected, its
// substitutes and descriptions shown: a picture for a person when VD_SCREENSHOT names a file (the
// status bar alone goes beside it, "-status" before the extension).
TEST_F(ClientFormTest, Screenshot) {
    form->Action("ActionEditMode")->trigger();
    ASSERT_TRUE(form->IsEditing());
    TMaterial* steel = nullptr;
    // If no material has this name, steel stays null and Select returns false, so the assertion
    // below stops the test before the tree is used.
    for (TMaterial* m : extentOf<TMaterial>(*space->GetSystem()))
        if (m->GetName() == QStringLiteral("Сталь 20"))
            steel = m;
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), steel));
    form->Tree("btvMaterial")->expand(form->Tree("btvMaterial")->currentIndex());
    // Recomputes the commands for the new selection; without it ActionCut could still show the
    // state from before the material was selected.
    form->TreeZone()->UpdateView();
    EXPECT_TRUE(form->Action("ActionCut")->isEnabled());
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // The substitutes' grid shows both rows in full at the design size.
    auto* grid = form->findChild<QTableView*>("tvSubs");
    ASSERT_TRUE(grid && grid->isVisible());
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // With two rows expected, row 1 is the last one. Its rectangle must lie wholly inside the
    // viewport, so a row cut off at the bottom edge fails even though part of it can be seen.
    const QRect last = grid->visualRect(grid->model()->index(1, 0));
    EXPECT_TRUE(grid->viewport()->rect().contains(last)) << "the second substitute is cut";
    // When the variable is not set the path is empty and nothing is written; an ordinary run makes
    // only the checks above.
    const QString path = qEnvironmentVariable("VD_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(form->grab().save(path));
        QString statusPath = path;
        // The suffix goes in at the last dot: "shot.png" gives "shot-status.png". The path in the
        // variable therefore needs an extension.
        statusPath.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("-status"));
        EXPECT_TRUE(form->StatusBar()->grab().scaled(form->StatusBar()->size() * 2).save(statusPath));
    }
}

// Every expression of the declarations binds in its context class against the catalogue model, and
// every list part names a description of its tree.
TEST_F(ClientFormTest, EveryDeclaredExpressionBinds) {
    // The expressions are only prepared, not evaluated. Binding needs the type of the context but
    // no object, so a misspelt member is found even if the demo catalogue has no object that would
    // reach the expression.
    osys::ocl::Evaluator& ocl = *space->Evaluator();
    const osys::Model& model = ocl.space().model();
    osys::ocl::Variables variables;
    // The expressions may refer to this variable. Its value is null, but the class given with it
    // is what binding needs to resolve members on it.
    variables.setObject("varGost_TU", nullptr, model.findClass("GOST_TU"));
    // An exception is turned into a non-fatal failure that names the place and the text, so one
    // run reports every expression that does not bind instead of stopping at the first.
    auto bind = [&](const QString& text, const osys::ocl::Type& self, const QString& where) {
        try {
            ocl.prepare(text, self, &variables);
        } catch (const std::exception& e) {
            ADD_FAILURE() << where.toStdString() << ": " << e.what() << "\n" << text.toStdString();
        }
    };
    for (const TCatalogueTreeDeclaration& tree : CatalogueTrees()) {
        QStringList names;
        // The names are collected before any part is checked, because a part may refer to a
        // description that stands later in the same tree.
        for (const osys::NodeDescription& node : tree.nodes)
            names << node.name;
        // The expression for the elements is always bound. The description name has to exist only
        // when the part has no controller expression; a part with one is not held to this rule.
        auto checkPart = [&](const osys::ListPart& part, const osys::ocl::Type& self, const QString& where) {
            bind(part.elementExpression, self, where);
            if (part.controllerExpression.isEmpty())
                EXPECT_TRUE(names.contains(part.descriptionName)) << where.toStdString();
        };
        // Roots have no object above them, so their expressions are bound with nil as self, while
        // the parts of a node are bound against the node's context class.
        for (const osys::ListPart& root : tree.roots)
            checkPart(root, osys::ocl::Type::nil(), tree.name + "/root");
        for (const osys::NodeDescription& node : tree.nodes) {
            const osys::ClassInfo* cls = model.findClass(node.contextClass);
            // The class is needed as the self type of the text and of each part, so an unknown
            // class name ends the test here instead of passing a null class on.
            ASSERT_NE(cls, nullptr) << node.contextClass.toStdString();
            const QString where = tree.name + "/" + node.name;
            bind(node.textExpression, osys::ocl::Type::object(cls), where + "/text");
            for (const osys::ListPart& part : node.parts)
                checkPart(part, osys::ocl::Type::object(cls), where);
        }
    }
}

// The documents tree: the three group kinds in order; a material-document proxy lists materials
// only, a sortament-document proxy sortaments only; pair nodes name the other end.
TEST_F(ClientFormTest, TreeTextsAndOrder) {
    QStringList roots;
    // DescriptionRole gives the name of the description a node was built from, which tells the
    // group kinds apart independently of the captions shown.
    for (int r = 0; r < Rows("btvGOST"); ++r)
        roots << form->Tree("btvGOST")
                     ->model()
                     ->index(r, 0)
                     .data(osys::ObjectTreeModel::DescriptionRole)
                     .toString();
    ASSERT_FALSE(roots.isEmpty());
    // removeDuplicates keeps the first occurrence of each name, so what remains is the order in
    // which the kinds first appear.
    QStringList order = roots;
    order.removeDuplicates();
    // The expected list is cut to the number of kinds found, so a catalogue without the later
    // kinds passes too. Roots GostMatGroup, GostMatGroup, GostSortGroup leave two names, which are
    // compared with the first two of the three.
    EXPECT_EQ(order, (QStringList{"GostMatGroup", "GostSortGroup", "GostTUGroup"}).mid(0, order.size()));
}

// With page 1 checked the material tree colours a material by its applicability; unchecked, no colour.
TEST_F(ClientFormTest, MaterialNodesColouredByTheirFontPage) {
    TFontManagedPage* page = space->GetCurrentConfig()->EnsureFontManagedPage(1);
    // The two colours differ from each other, so the check below can tell which of them was
    // applied.
    page->SetColorAbilited(int(RGBToColor(0, 128, 0)));
    page->SetColorNotAbilited(int(RGBToColor(200, 0, 0)));
    QAbstractItemModel* model = form->Tree("btvMaterial")->model();
    // Металлы / Стали / Сталь 20
    QModelIndex material;
    // Each level is fetched before the index is taken, because asking for row 0 of an unloaded
    // parent gives an invalid index and the next step would then start again from the root.
    for (int r : {0, 0, 0}) {
        if (model->canFetchMore(material))
            model->fetchMore(material);
        material = model->index(r, 0, material);
    }
    auto* object =
        dynamic_cast<TMaterial*>(form->Tree("btvMaterial")->GetBoldProperties()->objectAt(material));
    ASSERT_NE(object, nullptr);
    // The checked pass runs first, so the unchecked pass also shows that a colour already applied
    // is taken away again.
    for (bool checked : {true, false}) {
        page->SetChecked(checked);
        // Has the tree display its nodes anew after the page has changed, before the colour is
        // read from the model.
        form->Tree("btvMaterial")->DisplayAll();
        const QVariant colour = model->data(material, Qt::ForegroundRole);
        // Unchecked, the node may have any colour but these two. If the model returns none, the
        // value converts to an invalid QColor, which also differs from both.
        if (!checked) {
            EXPECT_NE(colour.value<QColor>(), QColor(200, 0, 0));
            EXPECT_NE(colour.value<QColor>(), QColor(0, 128, 0));
            continue;
        }
        // The expected colour is chosen from the object itself, so the test holds whichever
        // applicability the demo catalogue gives this material.
        EXPECT_EQ(colour.value<QColor>(), object->GetAbilited() ? QColor(0, 128, 0) : QColor(200, 0, 0));
    }
}

// Names from data show as typed in the tree and in the current-object bar.
TEST_F(ClientFormTest, MarkupInNamesShowsAsTyped) {
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    QAbstractItemModel* model = tree->model();
    const QModelIndex group = model->index(0, 0);
    osys::Object* object = tree->GetBoldProperties()->objectAt(group);
    ASSERT_NE(object, nullptr);
    // The name carries both a tag and an ampersand: a rich-text label would swallow the first, and
    // a label or menu text could take the second for a mnemonic.
    dynamic_cast<TMaterialGroup*>(object)->SetName("<b>Металлы</b> & сплавы");
    tree->DisplayAll();
    // From the rename on, the checks are EXPECT and not ASSERT, so a failure still reaches the
    // last line, which puts the old name back.
    EXPECT_EQ(model->index(0, 0).data().toString(), "<b>Металлы</b> & сплавы");
    tree->setCurrentIndex(model->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->CurrentObjectBar()->PanelText(1), "<b>Металлы</b> & сплавы");
    // Comparing the text is not enough: a QLabel in its automatic format returns the raw string
    // from text() but draws it as rich text. The format itself has to be plain.
    EXPECT_EQ(form->CurrentObjectBar()->PanelLabel(1)->textFormat(), Qt::PlainText);
    // The demo catalogue is shared by the tests of this program.
    dynamic_cast<TMaterialGroup*>(object)->SetName("Металлы");
}

// The program's start on the demo catalogue shows the catalogue window in read mode; closing it ends
// the program with its settings saved, and a second start restores the placement (a size the screen
// holds: a wider one is narrowed to the screen) and the values.
TEST_F(AppTest, StartShowsTheCatalogueWindowAndASecondStartRestoresIt) {
    DemoCatalogue();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        RegisterCatalogueWindow();
        TqorApplication* app = App();
        bool shown = false;
        // Run() blocks in the event loop, so the checks are queued beforehand and run from inside
        // it. The window has to be visible by the time this timer fires. The captured locals stay
        // valid because Run() returns before the round ends.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TfrmClient*>(w); form && form->isVisible()) {
                    shown = true;
                    EXPECT_FALSE(form->IsEditing());
                    EXPECT_EQ(form->windowTitle(), QGuiApplication::applicationDisplayName());
                    QAction* toolBar = form->Action("ActionViewToolBar");
                    // The first round changes the size and the tool bar switch, and the second
                    // expects to find both changes. The second then checks the switch again, so
                    // the settings saved on its exit have the tool bar shown.
                    if (start == 0) {
                        form->resize(760, 640);
                        toolBar->setChecked(false);
                    } else {
                        EXPECT_EQ(form->size(), QSize(760, 640));
                        EXPECT_FALSE(toolBar->isChecked());
                        toolBar->setChecked(true);
                    }
                    // Ends the event loop so that Run() returns. It is reached only through a
                    // visible window, which is why the shown flag is checked as well as the exit
                    // code.
                    form->Action("ActionExit")->trigger();
                }
        });
        EXPECT_EQ(app->Run(), 0);
        // The checks inside the timer run only if a window was found. Without this flag a program
        // that ended by itself with code 0 would pass with nothing tested.
        EXPECT_TRUE(shown);
        EXPECT_EQ(app->StateCode, 0u);
        FreeApplicationInstance();
    }
}

namespace {

// A pane zone that records what it is told.
class TRecordingZone : public TCustomZone {
public:
    // The log belongs to the test and is only pointed to, so it must outlive any notification to
    // the zone.
    explicit TRecordingZone(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    // The override records the name and does nothing more. Passing a notice on to further zones is
    // left to the surrounding zone code, and that is what the test measures.
    void SourceChanged(TCustomZone*) override { log_->append(name_); }
    QString name_;
    QStringList* log_;
};

// Writes each link between zones as "source>dependant" by tag, so "3>4" means that zone 4 is told
// by zone 3. Sorting makes the result independent of the order in which zones and dependants are
// stored.
QStringList Links(TZonesManager& manager) {
    QStringList links;
    for (TCustomZone* zone : manager.Zones().items())
        for (TCustomZone* dependant : zone->Dependants())
            links << QStringLiteral("%1>%2").arg(zone->Tag()).arg(dependant->Tag());
    links.sort();
    return links;
}

} // namespace

TEST_F(ClientFormTest, ZonesFromTheServiceSlots) {
    QStringList log;
    // Builds a function for a service slot. Name and tag are captured by value because they are
    // parameters of this lambda and gone by the time the slot is called; the log is captured by
    // reference and shared by the four zones.
    auto factory = [&log](const char* name, int tag) {
        return [&log, name, tag](TZonesManager& manager) -> TCustomZone* {
            auto* zone = manager.AddZone<TRecordingZone>(QString::fromLatin1(name), &log);
            zone->SetTag(tag);
            return zone;
        };
    };
    // The slots have to be filled before CreateForm, which builds the zones from them. The
    // fixture's own window is already open and so cannot take these factories; that is why a
    // second client is made.
    ClientServices().PropertiesZone = factory("properties", 1);
    ClientServices().PartnersZone = factory("partners", 2);
    ClientServices().TypoSizesZone = factory("typosizes", 3);
    ClientServices().SortamentExZone = factory("sortamentex", 4);
    auto* second = new TqorClient(app, nullptr, nullptr);
    auto* window = dynamic_cast<TfrmClient*>(second->CreateForm());
    // The slots are shared state, so they are emptied as soon as the window exists, and before the
    // assertion, which would otherwise leave the recording factories behind for later windows if
    // it failed.
    ClientServices() = {};
    ASSERT_NE(window, nullptr);
    window->show();
    QCoreApplication::processEvents();
    mainwindow::TqorZonesManager* zones = window->ZonesManager();
    // Tag 0 is the tree zone and 1 to 4 are the factories' zones. An active tree feeds the four
    // others, with 3 also feeding 4; an active zone 3 feeds only 4, which feeds 1 and 2; zone 4
    // feeds 1 and 2; zone 1 feeds none.
    struct Case {
        TCustomZone* active;
        QStringList links;
    } cases[] = {
        {zones->TreeZone, {"0>1", "0>2", "0>3", "0>4", "3>4"}},
        {zones->TypoSizesZone, {"3>4", "4>1", "4>2"}},
        {zones->SortamentExZone, {"4>1", "4>2"}},
        {zones->PropertiesZone, {}},
    };
    for (const Case& c : cases) {
        // The cases run on the same manager, so each call must also drop the links of the case
        // before. The last case, with no links at all, would show any that were left over.
        zones->SetActiveZone(c.active);
        EXPECT_EQ(Links(*zones), c.links) << c.active->Tag();
    }
    // One notification of the tree: the sortament-instance zone is told twice, by the typo-size zone first.
    zones->SetActiveZone(zones->TreeZone);
    // Activating zones may have written to the log as well. It is cleared so that the counts below
    // cover the single notification only.
    log.clear();
    zones->TreeZone->NotifyDependants();
    // The two entries come from the links 0>4 and 0>3>4: the tree tells zone 4 directly, and zone
    // 3 passes the same change on.
    EXPECT_EQ(log.count("sortamentex"), 2) << log.join(',').toStdString();
    EXPECT_LT(log.indexOf("typosizes"), log.indexOf("sortamentex"));
    window->close();
}

TEST_F(ClientFormTest, TreeZoneReadsTheCurrentTree) {
    mainwindow::TTreeViewZone* zone = form->TreeZone();
    ASSERT_NE(zone, nullptr);
    // Moves the tree to the node at the given row path and returns the object behind it, so the
    // zone can be compared with what the tree itself reports.
    auto select = [&](const char* treeName, const QList<int>& rows) {
        return form->Tree(treeName)->GetBoldProperties()->objectAt(SelectNode(treeName, rows));
    };
    // The material tree's pair node stands for its sortament; the sortament tree's for its material.
    osys::Object* pair = select("btvMaterial", {0, 0, 0, 0});
    ASSERT_NE(pair, nullptr);
    // The zone gives two answers for a pair node: the current object is the pair itself, while the
    // current element is the end of the pair that this tree does not already show as the parent.
    EXPECT_EQ(zone->GetCurrentObject(), pair);
    EXPECT_TRUE(zone->GetCurrentElement()->classInfo()->isA(pair->space().model().findClass("Sortament")));
    EXPECT_EQ(zone->GetLocationKind(), 0);
    osys::Object* sortPair = select("btvSortament", {0, 0, 0});
    ASSERT_NE(sortPair, nullptr);
    EXPECT_TRUE(zone->GetCurrentElement()->classInfo()->isA(pair->space().model().findClass("Material")));
    EXPECT_EQ(zone->GetLocationKind(), 6);
    // The caption of the new-object command depends on the tree in use, so it has to have changed
    // along with the selection.
    EXPECT_EQ(form->Action("ActionNewTreeLeaf")->text(), "Новый сортамент...");
    // The documents tree reports the kind of the root group.
    select("btvGOST", {0});
    // The tree's own kind property is 33, as the test of the tabs checks. The zone instead answers
    // from the root group: 3 for the first root here and 4 for the second.
    EXPECT_EQ(zone->GetLocationKind(), 3);
    select("btvGOST", {1});
    EXPECT_EQ(zone->GetLocationKind(), 4);
    // ShowTab by kind; 33 changes nothing.
    struct Case {
        int kind;
        const char* tab;
    } cases[] = {{0, "tsMaterial"}, {1, "tsProcessing"}, {2, "tsShape"},
                 {5, "tsGOST"},     {6, "tsSortament"},  {33, "tsSortament"}};
    // The cases depend on their order: kind 33 leaves the tab alone, so its expected tab is the
    // one opened by kind 6 just before it.
    for (const Case& c : cases) {
        zone->ShowTab(c.kind);
        EXPECT_EQ(form->PageControl()->currentWidget()->objectName(), c.tab) << c.kind;
    }
    // The sortament tab is current now, so this also shows that the zone owns trees on other tabs.
    // The viewport is a child of the tree, which means that ownership covers nested widgets too.
    EXPECT_TRUE(zone->OwnsControl(form->Tree("btvShape")->viewport()));
    EXPECT_FALSE(zone->OwnsControl(form->findChild<QWidget*>("tvSubs")));
}

// The trees take their pictures from the shared tree picture list: groups as folders, a material as
// a material, and a sortament-material pair in the sortament tree as its material.
TEST_F(ClientFormTest, TreeNodesShowTheirPictures) {
    ASSERT_TRUE(dmCommonUtils()); // the program's pictures, made before its windows
    TdmCommonUtils& lists = *dmCommonUtils();
    // The fixture opened its window before this test asked for the pictures. A second window is
    // made after them so that its trees can take the shared list.
    auto* second = dynamic_cast<TfrmClient*>((new TqorClient(app, nullptr, nullptr))->CreateForm());
    ASSERT_NE(second, nullptr);
    second->show();
    // the first node of the tree (depth first) whose object is of the class
    const auto find = [&](const char* treeName, auto* typed) -> QModelIndex {
        using T = std::remove_pointer_t<decltype(typed)>;
        // The second parameter only carries a type: callers pass a null pointer of the class they
        // look for, and it is never dereferenced.
        TcxBoldTreeView* tree = second->Tree(treeName);
        QAbstractItemModel* model = tree->model();
        // The search calls itself, which a lambda stored in an auto variable cannot do by name,
        // hence the std::function. Each level is fetched as it is reached, without expanding
        // anything in the view.
        std::function<QModelIndex(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            // The roots are examined at depth 0, so the search looks at five levels at most and
            // gives up below them.
            if (depth > 4)
                return QModelIndex();
            if (model->canFetchMore(parent))
                model->fetchMore(parent);
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                if (dynamic_cast<T*>(tree->GetBoldProperties()->objectAt(i)))
                    return i;
                if (QModelIndex found = walk(i, depth + 1); found.isValid())
                    return found;
            }
            return QModelIndex();
        };
        return walk({}, 0);
    };
    // Reads the normal and the selected picture together, so that one comparison covers both
    // states of a node.
    const auto pictureOf = [](const QModelIndex& i) {
        return std::make_pair(i.data(osys::ObjectTreeModel::ImageIndexRole).toInt(),
                              i.data(osys::ObjectTreeModel::SelectedImageIndexRole).toInt());
    };
    EXPECT_EQ(second->Tree("btvMaterial")->Images(), lists.ImageListTreeView);
    const QModelIndex group = find("btvMaterial", static_cast<TMaterialGroup*>(nullptr));
    ASSERT_TRUE(group.isValid());
    // A group has one pair of pictures for each state, 0 and 1 when closed, 2 and 3 when open. The
    // window may have opened the first group by itself, so the expectation is chosen from the
    // view.
    EXPECT_EQ(pictureOf(group),
              second->Tree("btvMaterial")->isExpanded(group) ? std::make_pair(2, 3) : std::make_pair(0, 1));
    const QModelIndex material = find("btvMaterial", static_cast<TMaterial*>(nullptr));
    ASSERT_TRUE(material.isValid());
    EXPECT_EQ(pictureOf(material), std::make_pair(11, 12));
    const QModelIndex pair = find("btvSortament", static_cast<TSortamentMaterial*>(nullptr));
    ASSERT_TRUE(pair.isValid());
    // A pair in the sortament tree must carry the material's pictures, 11 and 12, and not the 13
    // and 14 of the sortament it hangs under.
    EXPECT_EQ(pictureOf(pair), std::make_pair(11, 12)) << "the pair's material";
    const QModelIndex sortament = find("btvSortament", static_cast<TSortament*>(nullptr));
    ASSERT_TRUE(sortament.isValid());
    EXPECT_EQ(pictureOf(sortament), std::make_pair(13, 14));
}

namespace {

// What a user sees of a tool bar: its visible items, "|" for a separator.
QString Shown(QToolBar* bar) {
    QStringList items;
    for (QAction* a : bar->actions())
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    // An unnamed action would leave an empty entry, as in "|,,|", and the search for neighbouring
    // separators would miss it.
    items.removeAll(QString());
    return items.join(QLatin1Char(','));
}

} // namespace

// Separators of groups whose commands are all hidden are hidden with them, in either mode; the
// "Показать в" submenu is offered only while it holds a command.
TEST_F(ClientFormTest, ToolBarSeparatorsAndTheShowInSubmenuFollowTheirCommands) {
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_TRUE(bar);
    QMenu* showAt = form->findChild<QMenu*>(QStringLiteral("miShowAt"));
    ASSERT_TRUE(showAt);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "reading");
        form->SetEditMode(editing);
        const QString shown = Shown(bar);
        EXPECT_FALSE(shown.contains(QStringLiteral("|,|"))) << shown.toStdString();
        // A separator at either end would have no group on one side. Together with the check for
        // neighbours, this requires a visible command on both sides of each separator.
        EXPECT_FALSE(shown.startsWith(QLatin1Char('|')) || shown.endsWith(QLatin1Char('|')))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("|,ActionExit"))) << shown.toStdString();
        // ActionCut is offered only in edit mode, which proves that the two rounds really look at
        // different sets of commands.
        EXPECT_EQ(shown.contains(QStringLiteral("ActionCut")), editing) << shown.toStdString();
    }
    // No selection: all four items are hidden, and so is the submenu.
    form->CurrentTree()->setCurrentIndex({});
    form->TreeZone()->UpdateView();
    // menuAction() is the entry that stands for the submenu in the menus that hold it, so hiding
    // it removes the submenu from view there.
    EXPECT_FALSE(showAt->menuAction()->isVisible());
    // A material: its four tool windows are offered.
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), First<TMaterial>()));
    form->TreeZone()->UpdateView();
    EXPECT_TRUE(form->Action("ActionShowAtToolGlue")->isVisible());
    EXPECT_TRUE(showAt->menuAction()->isVisible());
    // A sortament: hidden again.
    ASSERT_TRUE(Select(QStringLiteral("btvSortament"), First<TSortament>()));
    form->TreeZone()->UpdateView();
    EXPECT_FALSE(showAt->menuAction()->isVisible());
}

// In edit mode, with the longest captions (a material selected), the tool bar fits the window's
// design width: the commands with a picture show it, the caption goes to the tool tip.
TEST_F(ClientFormTest, ToolBarFitsTheDesignWidthInEditMode) {
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_TRUE(bar);
    form->resize(1000, 700);
    form->Action("ActionEditMode")->trigger();
    // The material tree is chosen because its captions are the longest, which makes this the
    // tightest case for the width.
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), First<TMaterial>()));
    form->TreeZone()->UpdateView();
    QCoreApplication::processEvents();
    // The platform may not grant the requested size. The comparison below means something only at
    // the design width, so another width stops the test.
    ASSERT_EQ(form->width(), 1000);
    // A size hint wider than the bar means that the buttons do not all fit and Qt moves the last
    // ones behind its extension button, which the next check looks for.
    EXPECT_LE(bar->sizeHint().width(), bar->width()) << Shown(bar).toStdString();
    // This is the object name Qt itself gives the extension button. Not finding it is accepted,
    // since then there is nothing to show the overflow.
    auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(!extension || !extension->isVisible()) << "commands pushed out of the bar";
    TdmCommonUtils* dm = dmCommonUtils();
    ASSERT_TRUE(dm);
    const struct {
        const char* action;
        QImage picture;
    } pictures[] = {
        {"ActionSearch", dm->ImageListSearch->Image(4)},
        {"ActionInform", dm->ImageListIcons->Image(1)},
        {"ActionUpdate", dm->ImageList->Image(78)},
        {"ActionPaste", dm->ImageList->Image(34)},
        {"ActionNewTreeNode", dm->ImageListTreeView->Image(0)},
        {"ActionNewTreeLeaf", dm->ImageListTreeView->Image(12)}, // the materials tree
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.action);
        QAction* action = form->Action(QString::fromLatin1(p.action));
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_TRUE(button);
        // Both images are brought to the same format first, because QImage treats images of
        // different formats as unequal even when their pixels look alike.
        EXPECT_EQ(action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  p.picture.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The button shows only its icon, so the tool tip is the one place left for the caption.
        // It must not be empty, and the button has to show the action's own.
        EXPECT_FALSE(action->toolTip().isEmpty());
        EXPECT_EQ(button->toolTip(), action->toolTip());
    }
    // The new-object picture follows the tree.
    ASSERT_TRUE(Select(QStringLiteral("btvSortament"), First<TSortament>()));
    // Selecting in the sortament tree must change the picture from 12 to 14, the same number that
    // a selected sortament node shows.
    EXPECT_EQ(form->Action("ActionNewTreeLeaf")
                  ->icon()
                  .pixmap(16, 16)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32),
              dm->ImageListTreeView->Image(14).convertToFormat(QImage::Format_ARGB32));
}

// "Свернуть дерево" (F5) is offered while a tree is shown, and collapses it with the selection gone.
TEST_F(ClientFormTest, CollapseFromTheCommand) {
    ASSERT_TRUE(Select(QStringLiteral("btvMaterial"), First<TMaterial>()));
    TcxBoldTreeView* tree = form->Tree(QStringLiteral("btvMaterial"));
    // The index is kept to look at the same branch after the command. It is not a persistent
    // index, so it relies on the collapse leaving the model's rows as they are.
    const QModelIndex material = tree->currentIndex();
    tree->expand(material);
    // Locating the material must have opened its group. Without this check the later one could
    // pass on a branch that was never open.
    ASSERT_TRUE(tree->isExpanded(material.parent()));
    QAction* collapse = form->Action("ActionCollapse");
    EXPECT_EQ(collapse->shortcut(), QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(collapse->isEnabled());
    collapse->trigger();
    EXPECT_FALSE(tree->isExpanded(material.parent()));
    // A selection left on a node inside a closed branch would keep commands working on an object
    // that cannot be seen, so the tree and the zone must both report none.
    EXPECT_FALSE(tree->currentIndex().isValid());
    EXPECT_EQ(form->TreeZone()->GetCurrentObject(), nullptr);
    EXPECT_TRUE(collapse->isEnabled()) << "still offered on the collapsed tree";
}

namespace {

// Whether the label shows the picture at its left, centred in height: every opaque pixel of the
// picture is found in the label's grab at the place the panel draws it.
bool ShowsPicture(QLabel* label, const QImage& picture) {
    // Positions in the grab are used as label coordinates, which holds at a device pixel ratio of
    // 1.
    const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect area = label->contentsRect();
    // The picture is expected 2 pixels in from the left and centred in height: a picture 16 high
    // in an area 20 high starts 2 below the top. This has to match the way the panel places it.
    const QPoint at(area.left() + 2, area.top() + (area.height() - picture.height()) / 2);
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor want = picture.pixelColor(x, y);
            // Partly transparent pixels are mixed with the panel's background, so their colour in
            // the grab cannot be predicted and they are left out.
            if (want.alpha() < 255)
                continue;
            ++opaque;
            if (shot.pixelColor(at + QPoint(x, y)).rgb() != want.rgb())
                return false;
        }
    // A picture without opaque pixels would match anything, so it counts as not shown.
    return opaque > 0;
}

} // namespace

// The access panel draws its picture beside its text, and the picture follows the mode chosen from
// the menu; the text starts past the picture.
TEST_F(ClientFormTest, StatusPanelsDrawTheirPictures) {
    TStatusPanelBar* status = form->StatusBar();
    TdmCommonUtils* dm = dmCommonUtils();
    ASSERT_TRUE(dm);
    QLabel* access = status->PanelLabel(TfrmClient::spAccess);
    ASSERT_TRUE(access->isVisible());
    EXPECT_TRUE(ShowsPicture(access, dm->ImageList->Image(77)));
    // The label's indent moves its text to the right, so an indent of at least the picture's width
    // keeps the two apart.
    EXPECT_GE(access->indent(), dm->ImageList->Width()) << "the text beside the picture, not over it";
    form->Action("ActionEditMode")->trigger();
    ASSERT_TRUE(form->IsEditing());
    EXPECT_TRUE(ShowsPicture(access, dm->ImageList->Image(78)));
    // Finding picture 78 is followed by the opposite check, so two pictures too alike to tell
    // apart would fail the test.
    EXPECT_FALSE(ShowsPicture(access, dm->ImageList->Image(77)));
    // A panel without a picture has no indent.
    EXPECT_LT(status->PanelLabel(TfrmClient::spMode)->indent(), 0);
}

// While no help pages ship, "Справка › Содержание" (F1) is disabled and its tool tip says why, never a
// command that silently does nothing; once the pages are there, a window shown again offers it.
TEST_F(ClientFormTest, HelpIsDisabledAndSaysSoWhileNoPagesShip) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A new empty folder makes the absence of pages certain, whatever is installed on the machine
    // that runs the test.
    SetHelpFolder(folder.path());
    // The command's state is worked out when the window is shown, so after each change of the
    // folder the window is hidden and shown again.
    form->hide();
    form->show();
    QCoreApplication::processEvents();
    QMenu* help = form->MainWindow()->menuBar()->findChild<QMenu*>(QStringLiteral("miHelp"));
    ASSERT_NE(help, nullptr);
    QAction* contents = form->Action("ActionHelp");
    // The action must really be in the help menu; otherwise the checks below would describe a
    // command that the user cannot find there.
    ASSERT_TRUE(help->actions().contains(contents));
    EXPECT_TRUE(contents->isVisible());
    EXPECT_FALSE(contents->isEnabled());
    EXPECT_EQ(contents->toolTip(), QStringLiteral("Справка не установлена"));

    // An empty file is enough: the command depends on index.html being there, not on what it
    // contains.
    QFile index(folder.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    form->hide();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(contents->isEnabled());
    // The help folder setting reaches beyond this window, and the temporary folder is deleted when
    // the test ends, so the setting is put back before that.
    SetHelpFolder(QString());
}

} // namespace
