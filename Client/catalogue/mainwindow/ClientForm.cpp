/*
 * Builds and runs the catalogue's main window: commands, menus, docked panes and one tree per tab.
 * The constructor makes the actions, then the layout whose widgets the menus use, then the trees,
 * which need the popup menu, and last the zones that fill the panes. SetClient later gives the
 * trees their object space, filters and renderers; until then they hold bare declarations. A tab
 * change or a new current node then goes through the tree zone, which notifies the dependent
 * panes. Commands are found by name in one table, and their checked states hold the edit mode and
 * the view settings.
 */
#include "Client/catalogue/mainwindow/ClientForm.h"

#include "Client/base/SlotGuard.h"
#include "Client/catalogue/mainwindow/CatalogueTrees.h"
#include "Client/catalogue/mainwindow/ClientZones.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/ui/AboutBox.h"
#include "Client/ui/BoldEditors.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/SetupTools.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/kxPageControlOutLook.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The commands of the window: object name, caption, key. Those whose effect comes with the tree
// commands and tool windows stay disabled until wired.
struct TCommand {
    const char* name;
    const char* caption;
    // Text form of the shortcut; AddAction sets none when the key sequence made from it is empty.
    const char* key;
};

// The name is the key by which menus and the other tables find a command. Each name in kWorking,
// kNeverShown and kViewSwitches must stand here too, because CreateActions uses the found action
// without a null test, whereas FillMenu skips a name it does not find.
const TCommand kCommands[] = {
    {"ActionExit", "Выход", "Alt+X"},
    {"ActionSetup", "Настройка...", ""},
    {"ActionEditMode", "Режим редактирования", ""},
    {"ActionContextManager", "Контексты...", ""},
    {"ActionSearch", "Поиск...", "Ctrl+F"},
    {"ActionFavorites", "Избранное...", "F6"},
    {"ActionAddToFavorites", "Включить в избранное", "Shift+Ins"},
    {"ActionSortamentExAll", "Экземпляры сортаментов...", ""},
    {"ActionSelectExt", "Выбрать", "Ctrl+Return"},
    {"ActionCodification2", "Классификатор материалов по коду...", ""},
    {"ActionCodificator", "Кодификатор...", ""},
    {"ActionPropDefManager", "Свойства...", ""},
    {"ActionRefreshSystem", "Обновить", ""},
    {"ActionAdminCategoryAll", "Категории объектов...", ""},
    {"ActionCategoriesManager", "Назначение категорий объектам...", ""},
    {"ActionWithPrototype", "Показать только сопоставленные объекты", ""},
    {"ActionWithoutPrototype", "Показать только несопоставленные объекты", ""},
    {"ActionApplyLegacyFilters", "Фильтры...", ""},
    {"ActionDataDoctor", "Проверка данных", ""},
    {"ActionHelp", "Содержание", "F1"},
    {"ActionClipBoard", "Буфер обмена...", ""},
    {"ActionFilterCategories", "Фильтр по категориям...", ""},
    {"ActionGlue", "Склеиваемые материалы", ""},
    {"ActionPairProperties", "Свойства пар материалов", ""},
    {"ActionCoating", "Покрытия", ""},
    {"ActionComposites", "Композиционные материалы", ""},
    {"ActionSuppliers", "Производители/поставщики", ""},
    {"ActionShowAtToolGlue", "Склеиваемые материалы", ""},
    {"ActionShowAtToolPair", "Свойства пар материалов", ""},
    {"ActionShowAtToolCoating", "Покрытия", ""},
    {"ActionShowAtToolComposite", "Композиционные материалы", ""},
    {"ActionPerlax", "Открыть в системе Перлакс/Сантрел", ""},
    {"ActionCopyToClipBoard", "Копировать в буфер обмена", ""},
    {"ActionAnalogs", "Поиск аналога...", ""},
    {"ActionAbilityEditor", "Изменение применяемости материалов", ""},
    {"ActionAbout", "О программе...", ""},
    {"ActionSelectSortamentEx", "", ""},
    {"ActionNewTreeNode", "Новая группа материалов...", "Ctrl+Ins"},
    {"ActionNewTreeLeaf", "Новый объект...", "Ins"},
    {"ActionUpdate", "Изменить объект...", "F4"},
    {"ActionInform", "Подробнее...", "F3"},
    {"ActionDelete", "Удалить объект", "Del"},
    {"ActionCloneObject", "Создать &копию...", ""},
    {"ActionCut", "Вырезать", "Ctrl+X"},
    {"ActionPaste", "Вставить", "Ctrl+V"},
    {"ActionCollapse", "Свернуть дерево", "F5"},
    {"ActionViewToolBar", "Панель инструментов", ""},
    {"ActionViewStatusBar", "Строка состояния", ""},
    {"ActionViewSelected", "Строка выбранного объекта", ""},
    {"ActionViewProperties", "Панель свойств", ""},
    {"ActionViewPartners", "Панель параметров объекта", ""},
    {"ActionViewFind", "Панель  быстрого поиска", ""},
    {"ActionShowTypoSizesAbility", "Показать типоразмеры с экземплярами сортамента", ""},
    {"ActionSubsInform", "Подробнее...", ""},
    {"ActionSubsFind", "Показать объект в справочнике", ""},
    {"ActionSubsAddToFavorites", "Включить в избранное", ""},
    // Commands that do nothing: hidden and disabled.
    {"ActionReports", "", ""},
    {"ActionLockInfoOld", "", "Ctrl+B"},
    {"ActionShowPrototypeMaterial", "", ""},
    {"Action1cReports", "", ""},
    {"Action1CInsert", "", ""},
    {"Action1CDelete", "", ""},
    {"ActionSortamentExamples", "", ""},
    {"ActionMELockInfo", "", ""},
    {"ActionSerializationManager", "", ""},
    {"ActionTools", "", ""},
    {"ActionOrderPropDefSizes", "", "Alt+S"},
};

// Applied after kWorking, so a name in both lists ends hidden and disabled.
// ActionSelectSortamentEx is hidden but in use: the constructor hands it to the instance pane as
// its select command.
const char* const kNeverShown[] = {
    "ActionReports",
    "ActionLockInfoOld",
    "ActionShowPrototypeMaterial",
    "Action1cReports",
    "Action1CInsert",
    "Action1CDelete",
    "ActionSortamentExamples",
    "ActionMELockInfo",
    "ActionSerializationManager",
    "ActionTools",
    "ActionOrderPropDefSizes",
    "ActionSelectSortamentEx",
};

// Commands whose effect is built in this window; every other command waits for its subsystem (the
// tool windows, the typo-size pane's applicability command among them).
const char* const kWorking[] = {
    "ActionExit",          "ActionEditMode",         "ActionViewToolBar",     "ActionViewStatusBar",
    "ActionViewSelected",  "ActionViewProperties",   "ActionViewPartners",    "ActionViewFind",
    "ActionWithPrototype", "ActionWithoutPrototype", "ActionCopyToClipBoard", "ActionClipBoard",
    "ActionHelp",          "ActionSubsInform",       "ActionSubsFind",
};

// One list drives the set-up, loading and saving of the switches. A switch added here is stored at
// once, but it shows or hides something only when ApplyViewSwitches gets a line for it.
const char* const kViewSwitches[] = {"ActionViewToolBar",    "ActionViewStatusBar", "ActionViewSelected",
                                     "ActionViewProperties", "ActionViewPartners",  "ActionViewFind"};

// Both tab and tree become object names. The tree name must equal a name in the tree declarations,
// since CreateTrees and BindTrees match the two by it.
struct TTab {
    const char* tab;
    const char* caption;
    const char* tree;
};
// The order here is the order of the tabs. The external-classifier page is picked out by its name:
// CreateTrees gives it a tool bar of its own and HideLegacyTab hides its tab.
const TTab kTabs[] = {
    {"tsMaterial", "Материалы", "btvMaterial"},
    {"tsSortament", "Сортаменты", "btvSortament"},
    {"tsProcessing", "Обработки", "btvProcessing"},
    {"tsShape", "Формы", "btvShape"},
    {"tsGOST", "Документы", "btvGOST"},
    {"tsLegacy", "Внешний классификатор", "btvLegacy"},
};

// A tool bar draws every visible separator, even between groups whose commands are all hidden: a
// separator is shown only when a visible command stands before it and one in its own group.
void UpdateToolBarSeparators(QToolBar* bar) {
    // `before` says that some earlier group shows a command, `groupShown` that the present one
    // does. With A shown, B hidden and C shown in three groups, the first separator closes with
    // before true and groupShown false and is hidden; the second closes with both true and is
    // shown.
    bool before = false;
    QAction* pending = nullptr;
    bool groupShown = false;
    auto close = [&] {
        // The first group has no separator before it, so there is nothing to show or hide when it
        // ends.
        if (pending)
            pending->setVisible(before && groupShown);
        before = before || groupShown;
        groupShown = false;
    };
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            close();
            pending = action;
        } else if (action->isVisible()) {
            groupShown = true;
        }
    }
    // The last group is followed by no separator and needs its own close; a separator at the very
    // end has an empty group and is hidden by it.
    close();
}

// The object name is a lookup key, as in HideLegacyTab, and not just a label. A panel made without
// a parent gets its owner when it is put into a layout, tab widget or splitter.
QWidget* NamedPanel(const QString& name, QWidget* parent = nullptr) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

} // namespace

// Runs without a session: everything made here must stand a null object space, and the trees get
// their data only in SetClient.
TfrmClient::TfrmClient(QWidget* parent) : TqorClientForm(parent) {
    setObjectName(QStringLiteral("frmClient"));
    // Step 1: the favourites window, without an owner, told that this window is its client.
    if (ClientServices().CreateFavorites)
        favorites_ = ClientServices().CreateFavorites(this);
    // Step 2: the caption is the application title.
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // Makes this a top-level window of its own even when a parent was given.
    setWindowFlags(Qt::Window);
    CreateActions();
    CreateLayout();
    CreateMenus();
    CreateTrees();
    // Step 3: the zones, docked into their panes.
    zonesManager_ = std::make_unique<mainwindow::TqorZonesManager>(this, GetTracer());
    // Step 7: the instance pane chooses through the window's select command; both panes show
    // objects in this window.
    if (ISortamentExPane* instances = zonesManager_->SortamentExForm) {
        instances->SetSelectAction(Action("ActionSelectSortamentEx"));
        instances->SetClientForm(this);
        instances->SetLocateInCatalogue(LocateCallback());
    }
    if (IPropertiesPane* properties = zonesManager_->PropertiesForm) {
        properties->SetClientForm(this);
        properties->SetLocateInCatalogue(LocateCallback());
    }
    // Step 9: the typo-size pane's applicability command behind "Показать типоразмеры с
    // экземплярами сортамента".
    if (ITypoSizesPane* typoSizes = zonesManager_->TypoSizesForm)
        if (QAction* ability = typoSizes->ActionAbility()) {
            QAction* shown = Action("ActionShowTypoSizesAbility");
            // The same mark that CreateActions puts on the kWorking commands.
            shown->setProperty("working", true);
            // Copies the state of the pane's command to the menu command. Checkable goes before
            // checked, because a check has an effect only on a checkable action.
            auto follow = [shown, ability] {
                shown->setCheckable(ability->isCheckable());
                shown->setChecked(ability->isChecked());
                shown->setEnabled(ability->isEnabled());
                shown->setVisible(ability->isVisible());
            };
            // Called once by hand, since `changed` reports later changes only.
            follow();
            connect(ability, &QAction::changed, shown, follow);
            ConnectGuarded(shown, &QAction::triggered, ability, [ability] { ability->trigger(); });
        }
    // Step 10: the clipboard panels wait for the program clipboard; reports are never shown.
    statusBar_->SetPanelVisible(spClipboardCaption, false);
    statusBar_->SetPanelVisible(spClipboardCount, false);
    resize(1000, 700);
    // Comes last, when the actions, panes, trees and zones have all been made.
    ConnectCommands();
}

// The favourites window has no owner, so it is deleted here; deleting null is harmless. The zones
// go while the panes they were docked into still exist, because the child widgets are destroyed
// only later, by the base class.
TfrmClient::~TfrmClient() {
    delete favorites_.data();
    zonesManager_.reset();
}

// Null while there is no zones manager, so the drag, tab and selection handlers test it before
// use.
mainwindow::TTreeViewZone* TfrmClient::TreeZone() const {
    return zonesManager_ ? zonesManager_->TreeZone : nullptr;
}

void TfrmClient::ShowSheet(QWidget* page) {
    pageControlOutLook_->ShowSheet(page);
}

// The window owns the action and the table only points to it. The object name and the table key
// are the same string, so a command can be found either way.
QAction* TfrmClient::AddAction(const QString& name, const QString& caption, const QKeySequence& key) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    // The caption a command goes back to when the one it took from the selection no longer holds.
    action->setProperty(kDesignCaption, caption);
    if (!key.isEmpty())
        action->setShortcut(key);
    actions_.insert(name, action);
    return action;
}

// Disables every command first and then enables by list, so a command added to kCommands alone
// appears in its menus but stays grey. The hiding list comes after the enabling one and wins.
void TfrmClient::CreateActions() {
    for (const TCommand& c : kCommands)
        AddAction(QString::fromUtf8(c.name), QString::fromUtf8(c.caption),
                  QKeySequence(QString::fromLatin1(c.key)));
    // as_const keeps the loop from detaching the shared container.
    for (QAction* action : std::as_const(actions_))
        action->setEnabled(false);
    for (const char* name : kWorking) {
        Action(QString::fromLatin1(name))->setEnabled(true);
        Action(QString::fromLatin1(name))->setProperty("working", true);
    }
    for (const char* name : kNeverShown) {
        Action(QString::fromLatin1(name))->setVisible(false);
        Action(QString::fromLatin1(name))->setEnabled(false);
    }
    Action("ActionSelectExt")->setVisible(false);
    for (const char* name : kViewSwitches) {
        QAction* view = Action(QString::fromLatin1(name));
        view->setCheckable(true);
        // Every view switch starts on except quick search: qstrcmp gives 0 for equal names, so
        // "ActionViewFind" compares as false and all the others as true.
        view->setChecked(qstrcmp(name, "ActionViewFind") != 0);
        // Connected after the first check has been set. Otherwise the check would already run
        // ApplyViewSwitches, which uses bars and panes that CreateLayout and CreateMenus have yet
        // to make.
        connect(view, &QAction::toggled, this, [this] { ApplyViewSwitches(); });
    }
    Action("ActionEditMode")->setCheckable(true);
    Action("ActionFavorites")->setCheckable(true);
    Action("ActionWithPrototype")->setCheckable(true);
    Action("ActionWithoutPrototype")->setCheckable(true);
    // Leaves through close(), so the session is asked in closeEvent just as for the window's close
    // button.
    ConnectGuarded(Action("ActionExit"), &QAction::triggered, this, &QWidget::close);
    // Qt flips the check before `triggered` arrives: the mode is set from the old check, so that
    // SetEditMode sees a change (and refuses it for a session that may only read).
    ConnectGuarded(Action("ActionEditMode"), &QAction::triggered, this, [this](bool checked) {
        // setChecked emits `toggled` but not `triggered`, so this handler is not entered again.
        Action("ActionEditMode")->setChecked(!checked);
        SetEditMode(checked);
    });
    ConnectGuarded(Action("ActionHelp"), &QAction::triggered, this, [] { ShowHelpTopic(-1); });
    ConnectGuarded(Action("ActionClipBoard"), &QAction::triggered, this, [] { ClipBoard()->ShowModal(); });
    // Not in kWorking, hence enabled by hand.
    Action("ActionAbout")->setEnabled(true);
    ConnectGuarded(Action("ActionAbout"), &QAction::triggered, this, [this] { ShowAboutBox(this); });
    // The bar is made later, in CreateLayout; the lambda reads the member only when the command is
    // triggered.
    ConnectGuarded(Action("ActionCopyToClipBoard"), &QAction::triggered, this,
                   [this] { QGuiApplication::clipboard()->setText(currentObjectBar_->PanelText(1)); });
    // The prototype filters of the external classifier, kept in the user's configuration.
    auto prototypeFilter = [this](bool connected, bool checked) {
        // Fetched at each trigger, since the session may have changed. Without one the checks
        // still move but nothing is stored.
        TUserConfig* config = Space() ? Space()->GetCurrentConfig() : nullptr;
        const auto set = [config](bool which, bool value) {
            if (!config)
                return;
            if (which)
                config->SetLegacyConnectedChecked(value);
            else
                config->SetLegacyNotConnectedChecked(value);
        };
        set(connected, checked);
        // The two filters exclude each other, yet both may be off. Checking "with" while "without"
        // is on stores connected as true, unchecks the other command and stores not-connected as
        // false. Unchecking a filter clears its own flag and leaves the other alone.
        if (checked) {
            // setChecked sends no `triggered`, so the other command's handler does not run and its
            // flag has to be cleared here as well.
            Action(connected ? "ActionWithoutPrototype" : "ActionWithPrototype")->setChecked(false);
            set(!connected, false);
        }
    };
    ConnectGuarded(Action("ActionWithPrototype"), &QAction::triggered, this,
                   [prototypeFilter](bool checked) { prototypeFilter(true, checked); });
    ConnectGuarded(Action("ActionWithoutPrototype"), &QAction::triggered, this,
                   [prototypeFilter](bool checked) { prototypeFilter(false, checked); });
}

// Serves menus and tool bars through their common base; "|" stands for a separator. Doubled or
// trailing separators do no harm: QMenu collapses them by default, and UpdateToolBarSeparators
// hides them in the tool bar.
void TfrmClient::FillMenu(QWidget* menu, const QStringList& items) {
    for (const QString& item : items) {
        if (item == QLatin1String("|")) {
            if (auto* m = qobject_cast<QMenu*>(menu))
                m->addSeparator();
            else if (auto* bar = qobject_cast<QToolBar*>(menu))
                bar->addSeparator();
        } else if (QAction* action = Action(item)) {
            // The same action object is shared by all menus and bars, so a change of its state or
            // caption shows everywhere at once. The window stays its owner.
            menu->addAction(action);
        }
    }
}

// Needs the widgets of CreateLayout: the menu bar and tool bar go into mainWindow_, and the popup
// menus are attached to the tree tabs and the selected-object bar.
void TfrmClient::CreateMenus() {
    QMenuBar* bar = mainWindow_->menuBar();
    bar->setObjectName(QStringLiteral("Main Menu"));
    auto addMenu = [&](const QString& name, const QString& caption, const QStringList& items) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(name);
        FillMenu(menu, items);
        return menu;
    };
    addMenu("miFile", "&Файл", {"ActionSelectExt", "|", "ActionExit"});
    QMenu* editor =
        addMenu("miEditor", "&Редактор",
                {"ActionAddToFavorites", "|", "ActionInform", "ActionPerlax", "|", "ActionNewTreeNode",
                 "ActionNewTreeLeaf", "ActionUpdate", "ActionDelete", "|", "ActionCloneObject", "|",
                 "Action1CInsert", "Action1CDelete", "|", "ActionCut", "ActionPaste", "|"});
    QMenu* showAt = editor->addMenu(QStringLiteral("Показать в"));
    showAt->setObjectName(QStringLiteral("miShowAt"));
    // Filled once and used twice: the same submenu is hung into the tree's popup menu below.
    showAtMenu_ = showAt;
    FillMenu(showAt, {"ActionShowAtToolGlue", "ActionShowAtToolPair", "ActionShowAtToolCoating",
                      "ActionShowAtToolComposite"});
    // Kept as a member because SetClient inserts the object space's own command into it later.
    QMenu* view = viewMenu_ = addMenu("miView", "&Вид",
                                      {"ActionViewToolBar", "ActionViewStatusBar", "ActionViewSelected",
                                       "ActionViewProperties", "ActionViewPartners", "ActionViewFind", "|"});
    // The object space's applicability-only command joins when the session is bound.
    view->addAction(Action("ActionShowTypoSizesAbility"));
    view->addSeparator();
    view->addAction(Action("ActionCollapse"));
    // Starts empty; UpdateToolsMenu fills it below and again at each program-made show of the
    // window.
    toolsMenu_ = addMenu("miTools", "&Инструменты", {});
    addMenu("miService", "С&ервис",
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
             "ActionRefreshSystem"});
    addMenu("miHelp", "&Справка", {"ActionHelp", "ActionAbout"});
    // There is no session yet, so BuildToolsMenu gets a null configuration here and the window's
    // own tool commands.
    UpdateToolsMenu();

    toolBar_ = new QToolBar(QStringLiteral("ToolBar"), mainWindow_);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    mainWindow_->addToolBar(Qt::TopToolBarArea, toolBar_);
    FillMenu(toolBar_, {"ActionSelectExt", "|", "ActionSearch", "|"});
    // The view submenu of the tool bar is hidden; the "DEBUG" submenu is never reachable and not built.
    FillMenu(toolBar_, {"ActionAddToFavorites", "ActionFavorites", "|", "ActionInform", "ActionAnalogs", "|",
                        "ActionNewTreeNode", "ActionNewTreeLeaf", "ActionUpdate", "ActionDelete", "|",
                        "ActionCloneObject", "|", "ActionShowPrototypeMaterial", "|", "ActionCut",
                        "ActionPaste", "|", "ActionExit"});
    // Separators are left out: UpdateToolBarSeparators changes their visibility, and a connection
    // on them would call it again from inside itself.
    for (QAction* action : toolBar_->actions())
        if (!action->isSeparator())
            connect(action, &QAction::changed, toolBar_, [bar = toolBar_] { UpdateToolBarSeparators(bar); });
    // First pass by hand; the connections above react to later changes only.
    UpdateToolBarSeparators(toolBar_);
    SetCommandPictures();

    // Must exist before CreateTrees, which gives this menu to each tree.
    popupTree_ = new QMenu(this);
    popupTree_->setObjectName(QStringLiteral("PopupMenuTree"));
    FillMenu(popupTree_, {"ActionSelectExt",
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
                          "|"});
    // addMenu with a ready menu takes no ownership; the submenu stays a child of the editor menu.
    popupTree_->addMenu(showAt);
    FillMenu(popupTree_, {"|", "ActionSortamentExamples"});
    // The request comes in the tab widget's own coordinates, while popup() wants global ones,
    // hence the mapping in the handler.
    pcTreeView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pcTreeView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupTree_->popup(pcTreeView_->mapToGlobal(at)); });

    auto* popupSelected = new QMenu(this);
    popupSelected->setObjectName(QStringLiteral("PopupMenuSelected"));
    popupSelected->addAction(Action("ActionCopyToClipBoard"));
    currentObjectBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(currentObjectBar_, &QWidget::customContextMenuRequested, this,
            [this, popupSelected](const QPoint& at) {
                popupSelected->popup(currentObjectBar_->mapToGlobal(at));
            });
}

// Commands whose picture the program's lists hold: search, information, editing and the clipboard
// (paste), and the object pictures for the two "new" commands. The tool bar shows a command with a picture by
// its picture (the caption is its tool tip), so that the bar fits the window in edit mode; menus show both.
void TfrmClient::SetCommandPictures() {
    TdmCommonUtils* dm = dmCommonUtils();
    // Without the shared picture lists the commands simply keep their captions.
    if (!dm)
        return;
    SetSharedCommandPictures(this);
    Action("ActionNewTreeNode")->setIcon(dm->ImageListTreeView->Icon(0));
    UpdateNewLeafPicture();
}

// Runs at set-up and again at each tab change, so that the command for a new object shows the kind
// of object the current tree would get.
void TfrmClient::UpdateNewLeafPicture() {
    TdmCommonUtils* dm = dmCommonUtils();
    if (!dm)
        return;
    // The picture of the tree's leaf class: material, processing, shape, document, sortament.
    int picture = -1;
    // The kind is the number CreateTrees copied from the tree declaration, or -1 when no page is
    // current. A kind not listed here, such as the external classifier's 7, leaves picture at -1,
    // and the empty icon set below removes the picture of the previous tab.
    switch (CurrentKind()) {
    case 0:
        picture = 12;
        break;
    case 1:
        picture = 10;
        break;
    case 2:
        picture = 8;
        break;
    case 6:
        picture = 14;
        break;
    case 33:
        picture = 6;
        break;
    default:
        break;
    }
    Action("ActionNewTreeLeaf")->setIcon(picture >= 0 ? dm->ImageListTreeView->Icon(picture) : QIcon());
}

void TfrmClient::UpdateToolsMenu() {
    // The window's tool commands, then the user's external tools.
    QList<QAction*> actions;
    for (const char* name :
         {"ActionGlue", "ActionPairProperties", "ActionCoating", "ActionComposites", "ActionSuppliers"})
        actions << Action(QString::fromLatin1(name));
    BuildToolsMenu(Space() ? Space()->GetCurrentConfig() : nullptr, toolsMenu_, actions);
}

// Builds the widget tree from the outside in. Several panels get an empty layout and no content
// here; the zones made later by the constructor fill the panes. The object names set along the way
// are used for lookups and must stay as they are.
void TfrmClient::CreateLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A main window inside this one supplies the menu bar, tool bar areas and status bar. The
    // Qt::Widget flag set below makes it an ordinary child widget for the layout instead of a
    // window of its own.
    mainWindow_ = new QMainWindow(nullptr);
    mainWindow_->setObjectName(QStringLiteral("dxBarManager"));
    mainWindow_->setWindowFlags(Qt::Widget);
    outer->addWidget(mainWindow_);

    auto* central = NamedPanel(QStringLiteral("pnCentral"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    pnSelected_ = NamedPanel(QStringLiteral("pnSelected"));
    pnSelected_->setFixedHeight(24);
    auto* selectedLayout = new QHBoxLayout(pnSelected_);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    currentObjectBar_ = new TStatusPanelBar(pnSelected_);
    currentObjectBar_->setObjectName(QStringLiteral("StatusBarCurrentObject"));
    currentObjectBar_->AddPanel(130, QStringLiteral("Выбранный объект"));
    // Panels are numbered in the order they are added. This one, number 1, holds the text that
    // ActionCopyToClipBoard puts on the clipboard.
    currentObjectBar_->AddPanel(0);
    // A label with selectable text opens its own context menu. Without text interaction the right
    // click passes on to the bar, whose menu offers the copy command.
    currentObjectBar_->PanelLabel(1)->setTextInteractionFlags(Qt::NoTextInteraction);
    selectedLayout->addWidget(currentObjectBar_);
    centralLayout->addWidget(pnSelected_);

    splitterRight_ = new QSplitter(Qt::Horizontal);
    splitterRight_->setObjectName(QStringLiteral("SplitterRight"));
    // A pane cannot be dragged down to nothing; the view switches are the way to hide one.
    splitterRight_->setChildrenCollapsible(false);
    auto* pnMain = splitterRight_; // pnMain: the tree pane and the right pane
    centralLayout->addWidget(pnMain, 1);

    pnTree_ = NamedPanel(QStringLiteral("pnTree"));
    // LoadSettings reads this minimum back when it limits the stored width of the right pane.
    pnTree_->setMinimumWidth(150);
    auto* treeLayout = new QVBoxLayout(pnTree_);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    pcTreeView_ = new QTabWidget(pnTree_);
    pcTreeView_->setObjectName(QStringLiteral("pcTreeView"));
    treeLayout->addWidget(pcTreeView_, 1);
    barSearch_ = new QToolBar(QStringLiteral("Поиск"), pnTree_);
    barSearch_->setObjectName(QStringLiteral("barSearch"));
    searchBox_ = new QLineEdit(barSearch_);
    searchBox_->setObjectName(QStringLiteral("SearchBox"));
    barSearch_->addWidget(searchBox_);
    treeLayout->addWidget(barSearch_);
    splitterRight_->addWidget(pnTree_);

    pnRight_ = NamedPanel(QStringLiteral("pnRight"));
    auto* rightLayout = new QVBoxLayout(pnRight_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    spProperties_ = new QSplitter(Qt::Vertical, pnRight_);
    spProperties_->setObjectName(QStringLiteral("spProperties"));
    spProperties_->setChildrenCollapsible(false);
    rightLayout->addWidget(spProperties_);
    pcProperties_ = new QTabWidget;
    pcProperties_->setObjectName(QStringLiteral("pcProperties"));
    pcProperties_->setMinimumHeight(100);
    auto* tsProperties = NamedPanel(QStringLiteral("tsProperties"));
    new QVBoxLayout(tsProperties);
    pcProperties_->addTab(tsProperties, QStringLiteral("Свойства"));
    auto* tsAdditional = NamedPanel(QStringLiteral("tsAdditional"));
    CreateSubstitutions(tsAdditional);
    // Must stay at index 1: pcTreeViewChange shows and hides this tab by its number.
    pcProperties_->addTab(tsAdditional, QStringLiteral("Дополнительная информация"));
    spProperties_->addWidget(pcProperties_);

    auto* lower = NamedPanel(QStringLiteral("pnLower"));
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    pnProtoType_ = NamedPanel(QStringLiteral("pnProtoType"));
    pnProtoType_->setFixedHeight(26);
    auto* protoLayout = new QHBoxLayout(pnProtoType_);
    protoLayout->setContentsMargins(2, 0, 2, 0);
    protoLayout->addWidget(new QLabel(QStringLiteral("Сопоставленный объект")));
    edProtoType_ = new TcxBoldButtonLabel;
    edProtoType_->setObjectName(QStringLiteral("edProtoType"));
    edProtoType_->setReadOnly(true);
    QAction* protoInfo = edProtoType_->addButton(QIcon(), QStringLiteral("..."));
    protoInfo->setObjectName(QStringLiteral("edProtoTypeButton"));
    // Stays disabled until the label is first brought up to date with a leaf that has a prototype.
    protoInfo->setEnabled(false);
    // The button opens the prototype of the current leaf, when it has one.
    edProtoType_->OnAfterMakeUptoDate = [this, protoInfo](TcxBoldButtonLabel*) {
        // Without a leaf `member` is -1, and the test below then stops before the leaf is touched.
        // The same test covers a leaf whose class has no such member.
        osys::Object* leaf = brhClassificationLeaf_ ? brhClassificationLeaf_->object() : nullptr;
        const int member = leaf ? leaf->classInfo()->memberIndex(QStringLiteral("protoType")) : -1;
        protoInfo->setEnabled(member >= 0 && leaf->link(member));
    };
    ConnectGuarded(protoInfo, &QAction::triggered, this, [this] {
        // Looked up afresh at the click, since the current leaf may have changed after the button
        // was enabled.
        osys::Object* leaf = brhClassificationLeaf_ ? brhClassificationLeaf_->object() : nullptr;
        const int member = leaf ? leaf->classInfo()->memberIndex(QStringLiteral("protoType")) : -1;
        if (member >= 0 && leaf->link(member))
            ShowObjectInfo(leaf->link(member));
    });
    protoLayout->addWidget(edProtoType_);
    lowerLayout->addWidget(pnProtoType_);
    pcDock_ = new QTabWidget;
    pcDock_->setObjectName(QStringLiteral("pcDock"));
    // The user never picks a page here: pcTreeViewChange sets index 0 for the ordinary trees and 1
    // for the external classifier. The two addTab calls below must keep that order.
    pcDock_->tabBar()->hide();
    auto* tsDefaultDock = NamedPanel(QStringLiteral("tsDefaultDock"));
    auto* defaultLayout = new QVBoxLayout(tsDefaultDock);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    spPartners_ = new QSplitter(Qt::Vertical);
    spPartners_->setObjectName(QStringLiteral("spPartners"));
    spPartners_->setChildrenCollapsible(false);
    spTyposizes_ = new QSplitter(Qt::Horizontal);
    spTyposizes_->setObjectName(QStringLiteral("spTyposizes"));
    spTyposizes_->setChildrenCollapsible(false);
    pnTyposizes_ = NamedPanel(QStringLiteral("pnTyposizes"));
    pnTyposizes_->setMinimumWidth(100);
    new QVBoxLayout(pnTyposizes_);
    pnSortamentEx_ = NamedPanel(QStringLiteral("pnSortamentEx"));
    new QVBoxLayout(pnSortamentEx_);
    spTyposizes_->addWidget(pnTyposizes_);
    spTyposizes_->addWidget(pnSortamentEx_);
    spPartners_->addWidget(spTyposizes_);
    pnPartners_ = NamedPanel(QStringLiteral("pnPartners"));
    pnPartners_->setMinimumHeight(100);
    new QVBoxLayout(pnPartners_);
    spPartners_->addWidget(pnPartners_);
    defaultLayout->addWidget(spPartners_);
    pcDock_->addTab(tsDefaultDock, QString());
    auto* tsLegacyDock = NamedPanel(QStringLiteral("tsLegacyDock"));
    auto* legacyLayout = new QVBoxLayout(tsLegacyDock);
    auto* gbLegacy = new QGroupBox(QStringLiteral("Объект внешнего классификатора"));
    auto* gbLegacyLayout = new QVBoxLayout(gbLegacy);
    gbLegacyLayout->addWidget(NamedPanel(QStringLiteral("pnLegacyProperties")));
    legacyLayout->addWidget(gbLegacy);
    pcDock_->addTab(tsLegacyDock, QString());
    lowerLayout->addWidget(pcDock_, 1);
    spProperties_->addWidget(lower);
    // The panes whose sizes the settings keep (the properties' height, the related objects' height, the
    // typo-sizes' width) hold them when the window is laid out or resized; their neighbours take the
    // rest. Spread in proportion, the sizes restored before the window's first layout came back
    // different at every start.
    spProperties_->setStretchFactor(0, 0);
    spProperties_->setStretchFactor(1, 1);
    spPartners_->setStretchFactor(0, 1);
    spPartners_->setStretchFactor(1, 0);
    spTyposizes_->setStretchFactor(0, 0);
    spTyposizes_->setStretchFactor(1, 1);
    // Design sizes in pixels, used until LoadSettings puts stored ones in their place.
    spProperties_->setSizes({193, 400});
    spPartners_->setSizes({300, 140});
    spTyposizes_->setSizes({235, 365});
    splitterRight_->addWidget(pnRight_);
    // Here the tree takes the growth and the right pane, whose width is stored, keeps its size.
    splitterRight_->setStretchFactor(0, 1);
    splitterRight_->setStretchFactor(1, 0);
    splitterRight_->setSizes({400, 600});

    // The main window takes ownership of the central panel and with it of everything built inside.
    mainWindow_->setCentralWidget(central);

    statusBar_ = new TStatusPanelBar;
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    // Code elsewhere addresses these panels by position, through constants such as spAccess,
    // spCategoryFilter and spLink. A panel added or moved here therefore needs those constants
    // changed with it; the link panel is the last, number 5.
    statusBar_->AddPanel(60, QStringLiteral("Режим"));
    statusBar_->AddPanel(135, QStringLiteral("Чтение"), 77);
    statusBar_->AddPanel(240, QStringLiteral("Включен фильтр по категориям"), 6);
    statusBar_->SetPanelVisible(spCategoryFilter, false);
    statusBar_->AddPanel(100, QStringLiteral("Буфер обмена"));
    statusBar_->AddPanel(70, QStringLiteral("0"), 124);
    statusBar_->AddPanel(0);
    // The panels' pictures (access mode, category filter, clipboard, link) are command pictures.
    if (TdmCommonUtils* dm = dmCommonUtils())
        statusBar_->SetImages(dm->ImageList);
    mainWindow_->setStatusBar(statusBar_);
    connect(statusBar_, &TStatusPanelBar::panelClicked, this, &TfrmClient::StatusBarClick);
}

// Makes one page per entry of kTabs, each with exactly one tree, which is what lets CurrentTree
// find the tree by its type alone.
void TfrmClient::CreateTrees() {
    for (const TTab& t : kTabs) {
        auto* tab = NamedPanel(QString::fromLatin1(t.tab));
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        if (qstrcmp(t.tab, "tsLegacy") == 0) {
            barLegacy_ = new QToolBar(QStringLiteral("Legacy"), tab);
            barLegacy_->setObjectName(QStringLiteral("Legacy"));
            FillMenu(barLegacy_,
                     {"ActionWithPrototype", "ActionWithoutPrototype", "|", "ActionApplyLegacyFilters"});
            layout->addWidget(barLegacy_);
        }
        auto* tree = new TcxBoldTreeView(tab);
        tree->setObjectName(QString::fromLatin1(t.tree));
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setDragEnabled(true);
        tree->SetNodeExpansion(osys::NodeExpansion::neDemand);
        tree->SetPopupMenu(popupTree_);
        // A drag carries the tree zone's current location (favourites and other windows take it).
        tree->SetDragDataFactory([this]() -> QMimeData* {
            std::unique_ptr<TLocationObject> location = TreeZone() ? TreeZone()->GetLocation() : nullptr;
            if (!location || !location->GetTarget())
                return nullptr;
            return new TLocationDragObject(std::move(location));
        });
        layout->addWidget(tree);
        trees_.insert(tree->objectName(), tree);
        // The first addTab makes its page current at once. The tab-change handler is connected
        // only after this loop, so it does not run while the window is half built.
        pcTreeView_->addTab(tab, QString::fromUtf8(t.caption));
        // Every tree needs a declaration: without one the "kind" property is never set, and
        // CurrentKind would read it as 0, the kind of the material tree.
        for (const TCatalogueTreeDeclaration& declaration : CatalogueTrees())
            if (declaration.name == tree->objectName()) {
                tree->setProperty("kind", declaration.kind);
                // Plain descriptions, without element filters or renderers. BindTrees replaces
                // them with completed copies once there is an object space, while the root parts
                // set below stay in force.
                tree->GetBoldProperties()->setNodeDescriptions(declaration.nodes);
                tree->GetBoldProperties()->setRootParts(declaration.roots);
            }
    }
    // Set up after the loop, when all the tabs it stands for are in place.
    pageControlOutLook_ = new TkxPageControlOutLook(this);
    pageControlOutLook_->setObjectName(QStringLiteral("PageControlOutLook"));
    pageControlOutLook_->SetPageControl(pcTreeView_);
    // A tab a click or a key chose reads its tree's links inside Qt's handling of that event: an error of
    // the read is told once the event is over.
    ConnectGuarded(pcTreeView_, &QTabWidget::currentChanged, this, [this] { pcTreeViewChange(); });
}

TObjectSpace* TfrmClient::Space() const {
    return GetObjectSpace();
}

// The base class takes the session first, because Space() is read from then on. The trees follow,
// then the handles that need the system handle made for the trees, then the panes.
void TfrmClient::SetClient(TApplicationClient* session) {
    TqorClientForm::SetClient(session);
    BindTrees();
    // BindTrees makes this handle, and only for a space that has an evaluator.
    if (systemHandle_)
        BindHandles();
    BindPanes();
    ApplyFonts();
    if (TObjectSpace* space = Space()) {
        if (QAction* ability = space->ActionAbilityOnly()) {
            // The action belongs to the space; a name it already has is kept.
            if (ability->objectName().isEmpty())
                ability->setObjectName(QStringLiteral("ActionAbilityOnly"));
            // Placed just before the typo-size command. Qt takes an action already in the menu out
            // before inserting it, so binding the same space again gives no second entry.
            viewMenu_->insertAction(Action("ActionShowTypoSizesAbility"), ability);
        }
        space->UpdateAbilityAction();
    }
}

// Node pictures from the tree picture list by the shared rule; a sortament-material pair shows its
// material where pairs hang under sortaments or documents (not under the material documents' groups).
static void SetNodePictures(TcxBoldTreeView* tree, const QString& treeName) {
    if (TdmCommonUtils* dm = dmCommonUtils())
        tree->SetImages(dm->ImageListTreeView);
    // Only the material tree leaves pairs with the picture the shared rule gives them.
    const bool pairsShowMaterial = treeName != QLatin1String("btvMaterial");
    const bool documents = treeName == QLatin1String("btvGOST");
    // The handler outlives this call, so both flags are captured by value.
    tree->SetOnGetImageIndex(TreeNodeImageHandler(
        false, [pairsShowMaterial, documents](const TBoldTreeNode& node) -> osys::Object* {
            // Null means that no other object lends its picture. That holds for a node that is no
            // pair, for the material tree, and in the document tree for a pair whose root node is
            // a TGostMatGroup.
            auto* pair = dynamic_cast<TSortamentMaterial*>(node.Object());
            if (!pair || !pairsShowMaterial ||
                (documents && dynamic_cast<TGostMatGroup*>(GetRootNode(node).Object())))
                return nullptr;
            return pair->GetMaterial();
        }));
}

// Makes the session's system handle and OCL variables, then completes each declared tree: filters
// on the listed parts, a renderer where the declaration names one, pictures, the handle and the
// signals. Without a space or its evaluator it returns before changing anything.
void TfrmClient::BindTrees() {
    TObjectSpace* space = Space();
    if (!space || !space->Evaluator())
        return;
    systemHandle_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    brhGost_TU_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("GOST_TU"));
    variables_ = std::make_unique<osys::OclVariables>(systemHandle_.get());
    // An expression that uses varGost_TU reads whatever object this reference handle holds at the
    // time.
    variables_->setHandle(QStringLiteral("varGost_TU"), brhGost_TU_.get());
    for (const TCatalogueTreeDeclaration& declaration : CatalogueTrees()) {
        TcxBoldTreeView* tree = Tree(declaration.name);
        // The external-classifier tree has no list source: it shows nothing.
        if (!tree || declaration.roots.isEmpty())
            continue;
        if (!declaration.variable.isEmpty())
            tree->SetVariables(variables_.get());
        // A copy, because the declarations are one constant list shared by the whole program,
        // while the callbacks added here capture this window.
        QList<osys::NodeDescription> nodes = declaration.nodes;
        // A filtered part is named by its node and its position counted from 0: the second part of
        // a node called "group" is listed as "group/1".
        for (osys::NodeDescription& node : nodes)
            for (int i = 0; i < node.parts.size(); ++i)
                if (declaration.filteredParts.contains(QStringLiteral("%1/%2").arg(node.name).arg(i))) {
                    const QString& expression = node.parts[i].elementExpression;
                    // An expression that mentions the declared variable gets the document filter.
                    // Any other gets the general visibility filter, whose callback fetches the
                    // window's variables at each evaluation and answers null when there are none.
                    node.parts[i].onGetElement =
                        !declaration.variable.isEmpty() && expression.contains(declaration.variable)
                            ? DocumentElementFilter(expression)
                            : VisibleElementFilter(systemHandle_.get(), expression,
                                                   [this](osys::Subscriber&) {
                                                       return variables_ ? &variables_->variables() : nullptr;
                                                   });
                }
        // 0 means the declaration names no known renderer, and the nodes then keep the tree's own
        // style. For instance "bsrGost" gives page 3, so that tree's nodes are drawn by RenderNode
        // with page 3.
        const int page = RendererPage(declaration.renderer);
        if (page > 0) {
            if (TUserConfig* config = space->GetCurrentConfig())
                config->EnsureFontManagedPage(page);
            for (osys::NodeDescription& node : nodes)
                node.renderer = [this, page](osys::Object* object, osys::Subscriber& subscriber) {
                    return RenderNode(page, object, subscriber);
                };
        }
        // Descriptions and pictures are set before the handle, so that the tree already has its
        // filters and renderers when it is bound to the data.
        tree->GetBoldProperties()->setNodeDescriptions(nodes);
        SetNodePictures(tree, declaration.name);
        tree->SetBoldHandle(systemHandle_.get());
        // BindTrees runs at each SetClient, on the same trees. Without these disconnects each
        // earlier session would leave another set of handlers behind, and one event would be
        // handled several times.
        disconnect(tree, &TcxBoldTreeView::BeforeLoadChildren, this, nullptr);
        disconnect(tree, &TcxBoldTreeView::AfterLoadChildren, this, nullptr);
        connect(tree, &TcxBoldTreeView::BeforeLoadChildren, this, [this, tree](const TBoldTreeNode& node) {
            // A counter rather than a flag: one load may start inside another, and the count
            // returns to 0 only when the outermost has finished. Each increment relies on the
            // matching AfterLoadChildren.
            ++loadingChildren_;
            TreeBeforeLoadChildren(tree, node);
        });
        connect(tree, &TcxBoldTreeView::AfterLoadChildren, this, [this] { --loadingChildren_; });
        // Asked for after SetBoldHandle, because a Qt view gets a new selection model when its
        // model is replaced, and a connection to the old one would stay silent.
        disconnect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, nullptr);
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { SelectionChanged(); });
    }
}

// Pages count from 1, so that 0 is free to mean "no renderer".
int TfrmClient::RendererPage(const QString& renderer) {
    static const QHash<QString, int> pages = {{QStringLiteral("bsrMaterial"), 1},
                                              {QStringLiteral("bsrSortament"), 2},
                                              {QStringLiteral("bsrGost"), 3},
                                              {QStringLiteral("bsrProcessing"), 4},
                                              {QStringLiteral("bsrShape"), 5}};
    return pages.value(renderer, 0);
}

// Works out the colour of one node from the configuration's page for its tree. Each evaluation
// gets the node's subscriber, so a later change in a value read here can bring the node back for
// another rendering. Without an object, configuration or system handle the style stays empty.
osys::NodeStyle TfrmClient::RenderNode(int page, osys::Object* object, osys::Subscriber& subscriber) {
    osys::NodeStyle style;
    TObjectSpace* space = Space();
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    if (!object || !config || !systemHandle_)
        return style;
    osys::ocl::Evaluator& ocl = systemHandle_->evaluator();
    try {
        // What repaints the node: its applicability, options and the configuration's trigger.
        ocl.evaluate(QStringLiteral("options"), object, nullptr, &subscriber);
        ocl.evaluate(QStringLiteral("currentConfig.abilityTriggered"), object, nullptr, &subscriber);
        TFontManagedPage* fontPage = config->EnsureFontManagedPage(page);
        // Subscribed before the early return, so nodes are also rendered again when the page is
        // switched on. While it is off, the tree's own colours stay.
        if (!ocl.evaluate(QStringLiteral("checked"), fontPage, nullptr, &subscriber).isTrue())
            return style;
        const bool abilited = ocl.evaluate(QStringLiteral("abilited"), object, nullptr, &subscriber).isTrue();
        const QString color = abilited ? QStringLiteral("colorAbilited") : QStringLiteral("colorNotAbilited");
        // The page stores the colour as an integer in TColor form, which has to be converted for
        // Qt.
        style.color =
            ColorToQColor(TColor(ocl.evaluate(color, fontPage, nullptr, &subscriber).value().asInteger()));
    } catch (...) {
        // An exception must not escape into the view that asks for the style. It is kept as an
        // exception pointer for later telling, and the node gets the style as far as it was built.
        TellLater(std::current_exception());
        // An object without applicability keeps the tree's colours.
    }
    return style;
}

void TfrmClient::SessionChanged() {
    // The last two arguments are read-only and editing. A new session starts out of edit mode, so
    // the second is false, and the command is unchecked below to match. With no space the session
    // counts as not read-only.
    ShowAccessMode(statusBar_, spAccess, Space() && Space()->ReadOnly(), false);
    Action("ActionEditMode")->setChecked(false);
    UpdateCommands();
}

// A choice that was not made gives a null string, even if SelectLocation had already written some
// text.
QString TfrmClient::ExecuteSelect() {
    QString text;
    return SelectLocation(text) ? text : QString();
}

// Codes other than 1 are ignored. Editing ends through SetEditMode and not by unchecking the
// command, so the zones hear of it too.
void TfrmClient::TrackedFormNotify(quint8 code) {
    if (code == 1) {
        SetEditMode(false);
        UpdateLinkStatus();
    }
}

void TfrmClient::ActionChanged(QAction*) {
    RestoreTreePosition();
}

// The program's font reaches the favourites tree.
void TfrmClient::SetFont(const QFont& font) {
    // The cast gives null both for a missing favourites window and for one that does not listen to
    // fonts.
    if (auto* listener = dynamic_cast<IFontListener*>(favorites_.data()))
        listener->SetFont(font);
}

// The check of ActionEditMode is where the edit mode is kept; a read-only space overrides it.
bool TfrmClient::IsEditing() const {
    return Action("ActionEditMode")->isChecked() && !(Space() && Space()->ReadOnly());
}

// Has three outcomes. A read-only space refuses: the command is unchecked and the zones are put
// out of edit mode whatever was asked. An unchanged value only repaints the status panel. A real
// change goes to the command, the panel, the zones and the other commands.
void TfrmClient::SetEditMode(bool value) {
    const bool readOnly = Space() && Space()->ReadOnly();
    if (readOnly) {
        ShowAccessMode(statusBar_, spAccess, true, false);
        Action("ActionEditMode")->setChecked(false);
        if (zonesManager_)
            zonesManager_->SetEditMode(false);
        return;
    }
    // When false arrives with the command unchecked, as at a first show without edit mode, the
    // panel is painted and the zones and commands are not touched.
    if (value == IsEditing()) {
        ShowAccessMode(statusBar_, spAccess, false, value);
        return;
    }
    // Set before the zones and UpdateCommands run, because IsEditing reads this check and would
    // still give the old mode.
    Action("ActionEditMode")->setChecked(value);
    ShowAccessMode(statusBar_, spAccess, false, value);
    if (zonesManager_)
        zonesManager_->SetEditMode(value);
    UpdateCommands();
    UpdateLinkStatus();
}

void TfrmClient::UpdateClipboardStatus() {
    // Asking does not make the clipboard window.
    const int count = ClipBoardExists() ? ClipBoard()->GetCount() : 0;
    statusBar_->SetPanelText(spClipboardCount, QString::number(count));
    // An empty clipboard shows the same text and picture that CreateLayout gave the panel at the
    // start.
    statusBar_->SetPanelImageIndex(spClipboardCount, count ? 34 : 124);
    // Seen only in edit mode and enabled only with content: in edit mode an empty clipboard leaves
    // the command visible but grey. SetEditMode does not call this method itself.
    Action("ActionClipBoard")->setVisible(IsEditing());
    Action("ActionClipBoard")->setEnabled(count > 0);
}

void TfrmClient::UpdateLinkStatus() {
    // The multi-user link fills panel 5 when its socket client is active.
    statusBar_->SetPanelText(spLink, QString());
    statusBar_->SetPanelImageIndex(spLink, -1);
}

void TfrmClient::StatusBarClick(int panel) {
    if (panel == spCategoryFilter) {
        // trigger() does nothing on a disabled action, so a click on the panel obeys the state of
        // the command.
        Action("ActionFilterCategories")->trigger();
    } else if (panel == spAccess) {
        // In a read-only session the click takes the refusing branch of SetEditMode, which
        // repaints the panel and keeps editing off. Otherwise it switches the mode, provided the
        // command is enabled.
        if (Space() && Space()->ReadOnly())
            SetEditMode(false);
        else if (Action("ActionEditMode")->isEnabled())
            SetEditMode(!IsEditing());
    }
}

// Hides the tab but keeps its page and tree, so the indexes of the other tabs do not move. A page
// that is not found gives index -1 and ends the call.
void TfrmClient::HideLegacyTab() {
    QWidget* legacy = findChild<QWidget*>(QStringLiteral("tsLegacy"));
    const int index = pcTreeView_->indexOf(legacy);
    if (index < 0)
        return;
    legacyCaption_ = pcTreeView_->tabText(index);
    pcTreeView_->setTabVisible(index, false);
    // The outlook-style buttons stand for the tabs and have to be brought in line after one is
    // hidden.
    pageControlOutLook_->UpdateButtons();
}

// Searches by type, which is enough because CreateTrees puts one tree on each page.
TcxBoldTreeView* TfrmClient::CurrentTree() const {
    QWidget* page = pcTreeView_->currentWidget();
    return page ? page->findChild<TcxBoldTreeView*>() : nullptr;
}

int TfrmClient::CurrentKind() const {
    TcxBoldTreeView* tree = CurrentTree();
    return tree ? tree->property("kind").toInt() : -1;
}

// Fits the window to the current tab. Kind 7, the external classifier, shows the prototype line
// and the other dock page, and does without the typo-size, instance and related-object panes, the
// second properties tab and quick search. showEvent calls this too, with no tab change behind it.
void TfrmClient::pcTreeViewChange() {
    PreloadTabLinks();
    UpdateNewLeafPicture();
    const bool legacy = CurrentKind() == 7;
    spTyposizes_->setVisible(!legacy);
    pnTyposizes_->setVisible(!legacy);
    pnSortamentEx_->setVisible(!legacy);
    // Visible only when both the tab and the view switch allow it. ApplyViewSwitches tests the
    // same two conditions, and the two places must agree, or the pane would depend on which ran
    // last.
    pnPartners_->setVisible(!legacy && Action("ActionViewPartners")->isChecked());
    pcDock_->setCurrentIndex(legacy ? 1 : 0);
    searchBox_->setEnabled(!legacy);
    pnProtoType_->setVisible(legacy);
    pcProperties_->setTabVisible(1, !legacy);
    if (TreeZone()) {
        TreeZone()->Activate();
        // Set again after the activation, so that the tab's visibility is right whatever the zone
        // did to the properties pane.
        pcProperties_->setTabVisible(1, !legacy);
    }
    UpdateStatus();
}

void TfrmClient::SelectionChanged() {
    if (TreeZone()) {
        // The tree zone has to be active before it notifies, since a node can be chosen in the
        // tree while another zone is the active one.
        if (!TreeZone()->IsActive())
            TreeZone()->Activate();
        TreeZone()->NotifyDependants();
    }
    UpdateStatus();
}

// Applies every switch whichever one was toggled, so it can be called at any time and repeated
// without harm.
void TfrmClient::ApplyViewSwitches() {
    toolBar_->setVisible(Action("ActionViewToolBar")->isChecked());
    statusBar_->setVisible(Action("ActionViewStatusBar")->isChecked());
    pnSelected_->setVisible(Action("ActionViewSelected")->isChecked());
    pcProperties_->setVisible(Action("ActionViewProperties")->isChecked());
    pnPartners_->setVisible(Action("ActionViewPartners")->isChecked() && CurrentKind() != 7);
    barSearch_->setVisible(Action("ActionViewFind")->isChecked());
}

namespace {
// The position is the contract: LoadSettings pairs each key with the size at the same index, and
// SaveSettings picks the keys by number. A new key means a change in both.
const char* const kSizeKeys[] = {"pnRight.width", "pcProperties.height", "pnPartners.height",
                                 "pnTyposizes.width"};
}

// Reads the view switches and the pane sizes, stores the current size for each key that has no
// usable value, and then lays the panes out. Setting a check may already run ApplyViewSwitches,
// which does no harm.
void TfrmClient::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (const char* name : kViewSwitches)
        settings->ReadBooleanProperty(Action(QString::fromLatin1(name)), QStringLiteral("checked"));
    // In the order of kSizeKeys.
    const int current[] = {pnRight_->width(), pcProperties_->height(), pnPartners_->height(),
                           pnTyposizes_->width()};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const QString key = QString::fromLatin1(kSizeKeys[i]);
        bool ok = false;
        const int stored = settings->ReadValue(key).toInt(&ok);
        // Text that is not a number, 0 and negative values all count as not stored.
        if (ok && stored > 0) {
            values[i] = stored;
        } else {
            // Never stored, or not a number: the design value stays and is stored.
            values[i] = current[i];
            settings->WriteIntegerValue(key, current[i]);
        }
    }
    // Through the splitters, which keep every pane at its minimum.
    const int total = splitterRight_->width() > 0 ? splitterRight_->width() : width();
    // Leaves the tree at least its minimum width. With a total of 1000 and a minimum of 150 the
    // right pane may have 850 at most, so a stored 900 becomes 850 and the tree gets 150.
    const int right = qBound(0, values[0], qMax(0, total - pnTree_->minimumWidth()));
    splitterRight_->setSizes({total - right, right});
    // A splitter that has not been laid out yet may report no height; the window's own height then
    // stands in. The fixed totals further down serve the same purpose.
    const int totalV = spProperties_->height() > 0 ? spProperties_->height() : height();
    spProperties_->setSizes({values[1], qMax(0, totalV - values[1])});
    const int totalP = spPartners_->height() > 0 ? spPartners_->height() : 400;
    // The stored size belongs to the second pane here: with the fallback total of 400, a stored
    // 140 gives 260 and 140. In the other two vertical and horizontal pairs around it the stored
    // pane comes first.
    spPartners_->setSizes({qMax(0, totalP - values[2]), values[2]});
    const int totalT = spTyposizes_->width() > 0 ? spTyposizes_->width() : 600;
    spTyposizes_->setSizes({values[3], qMax(0, totalT - values[3])});
    // Needed even though the checks are connected to it: a switch whose stored value equals its
    // present one emits nothing.
    ApplyViewSwitches();
}

// Writes under the keys LoadSettings reads. The sizes are taken from the widgets as they stand, so
// this has to run while the panes still have their layout.
void TfrmClient::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (const char* name : kViewSwitches)
        settings->WriteBooleanProperty(Action(QString::fromLatin1(name)), QStringLiteral("checked"));
    settings->WriteIntegerValue(QString::fromLatin1(kSizeKeys[0]), pnRight_->width());
    settings->WriteIntegerValue(QString::fromLatin1(kSizeKeys[1]), pcProperties_->height());
    settings->WriteIntegerValue(QString::fromLatin1(kSizeKeys[2]), pnPartners_->height());
    settings->WriteIntegerValue(QString::fromLatin1(kSizeKeys[3]), pnTyposizes_->width());
}

// Spontaneous shows come from the window system, for instance when a minimised window is restored,
// and need none of this. A show made by the program brings the zones, menus, panes, edit mode and
// status panels up to date.
void TfrmClient::showEvent(QShowEvent* event) {
    TqorClientForm::showEvent(event);
    if (event->spontaneous())
        return;
    if (zonesManager_)
        zonesManager_->Activate(true);
    UpdateToolsMenu();
    HideLegacyTab();
    Action("ActionEditMode")->setVisible(true);
    Action("ActionEditMode")->setEnabled(true);
    // Called by hand, because no tab change needs to have happened before the window is shown.
    pcTreeViewChange();
    ApplyViewSwitches();
    SetEditMode(GetClientData() && GetClientData()->GetEditModeDefault());
    // Not left to SetEditMode, which updates the commands only when the mode really changes.
    UpdateCommands();
    UpdateClipboardStatus();
    UpdateCategoryFilterPanel();
    // The favourites come back with their catalogue window when they were shown.
    if (favorites_ && Action("ActionFavorites")->isChecked())
        favorites_->show();
}

// Tests for the zones because a resize event can reach the window when it has none.
void TfrmClient::resizeEvent(QResizeEvent* event) {
    TqorClientForm::resizeEvent(event);
    if (zonesManager_ && zonesManager_->PartnersForm)
        zonesManager_->PartnersForm->ApplySplitter();
}

// Minimising arrives as a spontaneous hide and leaves the favourites alone, matching showEvent,
// which passes over spontaneous shows.
void TfrmClient::hideEvent(QHideEvent* event) {
    TqorClientForm::hideEvent(event);
    // The favourites go with their catalogue window.
    if (favorites_ && !event->spontaneous())
        favorites_->hide();
}

// Has three outcomes. Refused with the window still visible: nothing is touched. Accepted:
// everything is taken down and the manager is told. Not accepted but hidden by the base class:
// everything is taken down, but the manager gets no AfterHide.
void TfrmClient::closeEvent(QCloseEvent* event) {
    // The session is asked first: a close refused there ("Нет" to losing unsaved work) leaves the window
    // exactly as it was, its panes, favourites and search window in use.
    TqorClientForm::closeEvent(event);
    // Accepted, or hidden beside the automation sessions it serves: the window is taken apart now.
    // Closing the last session ends the program, which closes the object space (and writes the user's
    // settings) only once this handler has returned: placement and settings are stored before that.
    if (!event->isAccepted() && isVisible())
        return;
    if (zonesManager_)
        zonesManager_->Activate(false);
    // Only closed here; the window's destructor deletes it.
    if (favorites_)
        favorites_->close();
    // The search window opened here never outlives the object space this window closes with.
    if (ClientServices().FreeSearch)
        ClientServices().FreeSearch();
    closed_ = true;
    if (event->isAccepted() && Manager && Placed)
        Manager->AfterHide(this);
}

void TfrmClient::keyPressEvent(QKeyEvent* event) {
    // A dialog closes on Escape; this window closes only through its commands and close button
    // (QDialog::closeEvent closes it through reject(), which is therefore left as it is).
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key also keeps it from travelling on to a parent widget.
        event->accept();
        return;
    }
    TqorClientForm::keyPressEvent(event);
}

// Registers a factory and creates no window itself; each window the factory makes has no parent.
void RegisterCatalogueWindow() {
    InstallTreeElementLocator();
    RegisterOwnClientServices();
    RegisterClientFormClass([]() -> TApplicationClientForm* { return new TfrmClient; });
}
