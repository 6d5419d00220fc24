#include "Client/catalogue/mainwindow/ClientForm.h"
#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "tests/Client/app/AppTestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

// The window of a session on the demo catalogue, shown.
class ClientFormTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterCatalogueWindow();
        app = App();
        space = ConnectDemo(app);
        // Each test starts from the window's design values.
        if (TFormSettings* old = space->GetCurrentConfig()->GetFormSettings("TfrmClient"))
            old->deleteObject();
        session = new TqorClient(app, nullptr, nullptr);
        form = dynamic_cast<TfrmClient*>(session->CreateForm());
        ASSERT_NE(form, nullptr);
        form->show();
        QCoreApplication::processEvents();
    }
    int Rows(const QString& tree, const QModelIndex& parent = {}) {
        QAbstractItemModel* model = form->Tree(tree)->model();
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        return model->rowCount(parent);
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
    TqorApplication* app = nullptr;
    TObjectSpace* space = nullptr;
    TqorClient* session = nullptr;
    TfrmClient* form = nullptr;
};

QStringList Items(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
        names << (a->isSeparator() ? QStringLiteral("|")
                  : a->menu()      ? a->menu()->objectName()
                                   : a->objectName());
    return names;
}

} // namespace

TEST_F(ClientFormTest, ShowsTheSixTabsWithTheirTreesAndTheLegacyTabHidden) {
    QTabWidget* tabs = form->PageControl();
    ASSERT_EQ(tabs->count(), 6);
    const QStringList captions = {"Материалы", "Сортаменты", "Обработки",
                                  "Формы",     "Документы",  "Внешний классификатор"};
    const QStringList trees = {"btvMaterial", "btvSortament", "btvProcessing",
                               "btvShape",    "btvGOST",      "btvLegacy"};
    const int kinds[] = {0, 6, 1, 2, 33, 7};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(trees[i].toStdString());
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        TcxBoldTreeView* tree = form->Tree(trees[i]);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tabs->widget(i)->findChild<TcxBoldTreeView*>(), tree);
        EXPECT_EQ(tree->property("kind").toInt(), kinds[i]);
    }
    EXPECT_FALSE(tabs->isTabVisible(5));
    EXPECT_EQ(form->windowTitle(), QGuiApplication::applicationDisplayName());
    // The seed's content shows in the visible trees; the external-classifier tree has no source.
    for (const char* tree : {"btvMaterial", "btvSortament", "btvProcessing", "btvShape", "btvGOST"})
        EXPECT_GT(Rows(tree), 0) << tree;
    EXPECT_EQ(Rows("btvLegacy"), 0);
}

TEST_F(ClientFormTest, EscapeLeavesTheWindowOpen) {
    form->activateWindow();
    for (QWidget* target : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->Tree("btvMaterial"))}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible()) << target->objectName().toStdString();
    }
}

TEST_F(ClientFormTest, MenusAndBarsInOrder) {
    QMenuBar* bar = form->MainWindow()->menuBar();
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        ASSERT_NE(menu(c.menu), nullptr);
        EXPECT_EQ(Items(menu(c.menu)->actions()), c.items);
    }
    struct Command {
        const char* name;
        const char* caption;
        const char* key;
        bool enabled;
    } commands[] = {
        {"ActionExit", "Выход", "Alt+X", true},
        {"ActionSearch", "Поиск...", "Ctrl+F", false},
        {"ActionFavorites", "Избранное...", "F6", false},
        {"ActionAddToFavorites", "Включить в избранное", "Shift+Ins", false},
        {"ActionNewTreeNode", "Новая группа материалов...", "Ctrl+Ins", false},
        {"ActionDelete", "Удалить объект", "Del", false},
        {"ActionCollapse", "Свернуть дерево", "F5", false},
        {"ActionHelp", "Содержание", "F1", true},
        {"ActionEditMode", "Режим редактирования", "", true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        QAction* action = form->Action(QString::fromLatin1(c.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.key)));
        EXPECT_EQ(action->isEnabled(), c.enabled);
    }
    for (const char* hidden : {"ActionReports", "ActionLockInfoOld", "Action1CInsert", "ActionMELockInfo"}) {
        EXPECT_FALSE(form->Action(QString::fromLatin1(hidden))->isVisible()) << hidden;
        EXPECT_FALSE(form->Action(QString::fromLatin1(hidden))->isEnabled()) << hidden;
    }
}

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
    form->TrackedFormNotify(1);
    EXPECT_FALSE(form->IsEditing());
    emit status->panelClicked(TfrmClient::spAccess);
    EXPECT_TRUE(form->IsEditing()) << "a click on the access panel toggles the mode";
    // The empty clipboard.
    EXPECT_EQ(status->PanelText(TfrmClient::spClipboardCount), "0");
    EXPECT_EQ(status->PanelImageIndex(TfrmClient::spClipboardCount), 124);
    EXPECT_FALSE(form->Action("ActionClipBoard")->isEnabled());
}

TEST_F(ClientFormTest, ExternalClassifierTabHidesTheLowerPanes) {
    QTabWidget* tabs = form->PageControl();
    auto visible = [&](const char* name) {
        QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(form);
    };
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
    form->Action("ActionViewToolBar")->setChecked(true);
    form->LoadSettings(settings);
    EXPECT_FALSE(form->Action("ActionViewToolBar")->isChecked());
    // A broken value keeps the design value and is stored from it; an oversized width leaves the tree.
    settings->WriteValue("pnRight.width", "abc");
    settings->WriteValue("pcProperties.height", "100000");
    form->LoadSettings(settings);
    EXPECT_GT(settings->ReadInteger("pnRight.width", -1), 0);
    settings->WriteValue("pnRight.width", "100000");
    form->LoadSettings(settings);
    QCoreApplication::processEvents();
    EXPECT_GE(form->findChild<QWidget*>("pnTree")->width(),
              form->findChild<QWidget*>("pnTree")->minimumWidth());
}

TEST_F(ClientFormTest, Screenshot) {
    form->resize(1100, 700);
    TcxBoldTreeView* tree = form->Tree("btvMaterial");
    QAbstractItemModel* model = tree->model();
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = model->index(0, 0, i)) {
        if (model->canFetchMore(i))
            model->fetchMore(i);
        tree->expand(i);
        if (!model->hasChildren(i))
            break;
    }
    form->findChild<QTabWidget*>("pcProperties")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QString path = qEnvironmentVariable("VD_SCREENSHOT");
    if (!path.isEmpty())
        EXPECT_TRUE(form->grab().save(path));
}
