/*
 * Runs the coatings window: the user picks a material, a coating kind and a property, and the grid
 * shows the assignment rows for that combination. Choices in the trees and the combo update the
 * user's configuration and the OCL variables, then start a short timer that ends in RebuildRows.
 * The rows are temporary objects, deleted and made again, and the grid sees them through a list
 * variable. Model objects that must last between calls are kept in ReferenceHandles and read back
 * through Held, which filters out deleted ones. SelectCoatingDialog reuses a single window,
 * calling SetObjectSpace, then Prepare, then ShowModal; showEvent completes the start.
 */
#include "Client/tools/coatings/CoatingMain.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/tools/coatings/CoatingFilters.h"
#include "Client/tools/coatings/CoatingRows.h"
#include "Client/tools/coatings/SetCoating.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/ToolZones.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kRightsRow = 43;
constexpr int kHelpContext = 813;
// Milliseconds. Each start of the running timer begins the wait again, so changes that follow each
// other within 100 ms end in one rebuild of the rows.
constexpr int kRefreshInterval = 100;
// Used both in the tree setup and in LocateStart, so an object that is not found is explained with
// the same reasons in either case.
constexpr int kStartReasons = 1;
const char* const kResource = "tools.coatings";
const QString kTool = QStringLiteral("coatings");
// The names tie the OCL variables together: SetObjectSpace declares them and later changes use the
// same names, so a renamed constant must match the expressions that read it.
const QString kRowsVariable = QStringLiteral("varTmpCoatingExList");
const QString kLeftMemberVariable = QStringLiteral("varLeftMember");
const QString kPropDefVariable = QStringLiteral("varPropDef");

TSingleInstance<TfrmCoatingMain>& Window() {
    // A function-local static is created at the first call, so both entry points share one holder
    // without depending on the order of static initialisation.
    static TSingleInstance<TfrmCoatingMain> window;
    return window;
}

TToolEditModeSetup CoatingEditModeSpec() {
    TToolEditModeSetup setup;
    setup.rightsRow = kRightsRow;
    setup.resource = QString::fromLatin1(kResource);
    return setup;
}

TTwoTreeSpec CoatingTreeSpec() {
    TTwoTreeSpec setup;
    setup.tool = kTool;
    setup.treeName = QStringLiteral("btvMaterial");
    setup.rightTreeName = QStringLiteral("btvCoating");
    setup.leftCaption = QStringLiteral("Материал");
    setup.rightCaption = QStringLiteral("Виды покрытий");
    setup.searchContext = 0;
    setup.rightSearchContext = 19;
    setup.searchFlags = 2;
    setup.notFoundReasons = kStartReasons;
    return setup;
}

// Gives null for a null pointer, for an object of another type and for a deleted object, so
// callers need a single null test.
template <class T> T* Alive(osys::Object* object) {
    auto* typed = dynamic_cast<T*>(object);
    return typed && !typed->isDeleted() ? typed : nullptr;
}

// A handle that was never made, because no space was bound, counts the same as one whose object is
// gone.
template <class T> T* Held(const std::unique_ptr<osys::ReferenceHandle>& handle) {
    return handle ? Alive<T>(handle->object()) : nullptr;
}

// Objects that are not TSelectedAbleObject have no location here and give an empty string.
QString LocationOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? selectable->DefaultLocation() : QString();
}

const osys::ClassInfo* ClassOf(TObjectSpace* space, const char* name) {
    return space && space->GetSystem() ? space->GetSystem()->model().findClass(QString::fromUtf8(name))
                                       : nullptr;
}

// Reading the nearest assignment can throw. The error is told later and the row counts as having
// none, so refreshing the actions is not cut short.
TCoatingEx* NearestOf(TTmpCoatingEx* row) {
    try {
        return row ? Alive<TCoatingEx>(row->GetNearest()) : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------------

TfrmCoatingMain::TfrmCoatingMain(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCoatingMain"));
    setWindowTitle(QStringLiteral("Покрытия"));
    resize(900, 640);
    SetHelpContext(kHelpContext);
    editMode_ = std::make_unique<TToolEditMode>(this, CoatingEditModeSpec());
    editMode_->OnChanged = [this] { EditModeChanged(); };
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("tmRefresh"));
    RefreshTimer->setSingleShot(true);
    RefreshTimer->setInterval(kRefreshInterval);
    // The timer is single shot; it fires once after the last change and the rows are rebuilt for
    // whatever is chosen by then.
    connect(RefreshTimer, &QTimer::timeout, this, [this] {
        RefreshTimer->stop();
        RebuildRows();
    });
    BuildLayout();
    // The layout comes first because the commands attach to its trees, grid and bars.
    BuildCommands();
    UpdateActions();
}

// The callback is cut before edit mode is left, so leaving cannot call EditModeChanged on a window
// being destroyed. The rows are cleared while the space and the variables still exist.
TfrmCoatingMain::~TfrmCoatingMain() {
    editMode_->OnChanged = nullptr;
    editMode_->Leave();
    ClearRows();
    // The views go before the handles they read.
    delete RowGrid;
    RowGrid = nullptr;
    delete CoatingDescription;
    delete ItemDescription;
    CoatingDescription = ItemDescription = nullptr;
    // Trees is a child widget and is destroyed by the base class after variables_ has gone, so it
    // must drop its pointer here.
    Trees->SetRightVariables(nullptr);
}

void TfrmCoatingMain::BuildLayout() {
    const TToolWindowBody body = AddToolWindowBody(this, QStringLiteral("mwCoatingMain"));
    QMainWindow* main = body.main;
    MainBar = body.mainBar;
    ToolBar = body.toolBar;

    auto* central = new QSplitter(Qt::Vertical, main);
    central->setObjectName(QStringLiteral("spMain"));
    Trees = new TTwoTreeFrame(central, CoatingTreeSpec());
    Trees->setObjectName(QStringLiteral("frTrees"));
    central->addWidget(Trees);

    auto* lower = new QSplitter(Qt::Horizontal, central);
    lower->setObjectName(QStringLiteral("spRows"));
    auto* rowsPane = new QWidget(lower);
    auto* rowsLayout = new QVBoxLayout(rowsPane);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    PropertyBox = new QComboBox(rowsPane);
    PropertyBox->setObjectName(QStringLiteral("cbProperty"));
    rowsLayout->addWidget(PropertyBox);
    RowGrid = new TcxBoldGridTableView(rowsPane);
    RowGrid->setObjectName(QStringLiteral("grdRows"));
    rowsLayout->addWidget(RowGrid, 1);
    lower->addWidget(rowsPane);

    InfoPanel = new QWidget(lower);
    InfoPanel->setObjectName(QStringLiteral("pnInformation"));
    auto* infoLayout = new QVBoxLayout(InfoPanel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    auto* infoTitle = new QLabel(QStringLiteral("Информация о покрытии"), InfoPanel);
    infoLayout->addWidget(infoTitle);
    infoLayout->addWidget(new QLabel(QStringLiteral("Описание"), InfoPanel));
    CoatingDescription = new TfrmDescriptionEditor(InfoPanel);
    CoatingDescription->setObjectName(QStringLiteral("frCoatingDescription"));
    infoLayout->addWidget(CoatingDescription, 1);
    ItemCaption = new QLabel(InfoPanel);
    ItemCaption->setObjectName(QStringLiteral("lbItemCaption"));
    // Names from the catalogue are shown as typed, never as markup.
    ItemCaption->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(ItemCaption);
    ItemDescription = new TfrmDescriptionEditor(InfoPanel);
    ItemDescription->setObjectName(QStringLiteral("frItemDescription"));
    infoLayout->addWidget(ItemDescription, 1);
    CoatingDescription->SetEditable(false);
    ItemDescription->SetEditable(false);
    // The labels above name them: "Описание" and the property's name.
    CoatingDescription->ShowCaption(false);
    ItemDescription->ShowCaption(false);
    lower->addWidget(InfoPanel);
    central->addWidget(lower);
    central->setStretchFactor(0, 3);
    central->setStretchFactor(1, 2);
    main->setCentralWidget(central);

    const TListDeclaration& rows = ToolDeclarations(kTool).List(QStringLiteral("CoatingRows"));
    // The columns come from the tool declaration, and kInheritedColumn is an index into them.
    // Reordering the declared columns would move the flag picture and the narrow width to another
    // column.
    for (const TListColumnDeclaration& column : rows.columns)
        RowGrid->AddColumn(column.expression, column.caption);
    RowGrid->setItemDelegateForColumn(kInheritedColumn, FlagPictureColumn(20, RowGrid));
    RowGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RowGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RowGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RowGrid->verticalHeader()->hide();
    RowGrid->horizontalHeader()->setStretchLastSection(true);
    RowGrid->setColumnWidth(kInheritedColumn, 24);

    StatusBar = AddToolStatusBar(main);

    connect(Trees, &TTwoTreeFrame::leftChanged, this,
            [this](osys::Object* element) { MaterialChosen(element); });
    // A new kind does not rebuild the rows at once but starts the timer, so moving quickly through
    // the tree does not query for every node passed.
    connect(Trees, &TTwoTreeFrame::rightChanged, this, [this] {
        Trees->SearchBox()->SetEnabled(true);
        RefreshTimer->start();
        UpdateActions();
    });
    connect(Trees, &TTwoTreeFrame::activeChanged, this, [this] { UpdateActions(); });
    connect(PropertyBox, &QComboBox::currentIndexChanged, this, [this] {
        // FillProperties clears and refills the combo, which changes the index several times. The
        // flag keeps those changes from being stored as the user's choice.
        if (!filling_)
            PropertyChosen();
    });
    connect(RowGrid, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click does the same as the command, and nothing where the command is disabled,
        // for example outside edit mode.
        if (ActionEditList->isEnabled())
            ActionEditList->trigger();
    });
}

void TfrmCoatingMain::BuildCommands() {
    ActionInform = MakeToolAction(Trees, "ActionInform", "Подробнее ...", QKeySequence(Qt::Key_F3));
    ActionCollapse = MakeToolAction(Trees, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionShowInCatalogue = MakeToolAction(Trees, "ActionShowInCatalogue", "Показать в справочнике",
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    ActionShowAssigned = MakeToolAction(this, "ActionShowAssigned", "Показать назначенные покрытия");
    ActionEditList =
        MakeToolAction(this, "ActionEditList", "Редактировать список...", QKeySequence(Qt::Key_F4));
    ActionSourceInfo = MakeToolAction(this, "ActionSourceInfo", "Информация об источнике...");
    ActionSelect = MakeToolAction(this, "ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActionFavorites = MakeToolAction(this, "ActionFavorites", "Включить в избранное");
    ActionCoatingKinds = MakeToolAction(this, "ActionCoatingKinds", "Виды покрытий...");
    ActionCoatingProps = MakeToolAction(this, "ActionCoatingProps", "Свойства покрытий...");
    ActionFilters = MakeToolAction(this, "ActionFilters", "Настройка свойств...");
    ActionEditMode = MakeToolAction(this, "ActionEditMode", "Режим редактирования");
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionToolBar = MakeToolAction(this, "ActionToolBar", "Панель инструментов");
    ActionStatusBar = MakeToolAction(this, "ActionStatusBar", "Строка состояния");
    ActionPathStrips = MakeToolAction(this, "ActionPathStrips", "Строки выбранных объектов");
    ActionInfoPanel = MakeToolAction(this, "ActionInfoPanel", "Информация о покрытии");
    ActionSearchBar = MakeToolAction(this, "ActionSearchBar", "Панель быстрого поиска");
    ActionHelp = MakeToolAction(this, "ActionHelp", "&Справка");
    for (QAction* a : {ActionShowAssigned, ActionToolBar, ActionStatusBar, ActionPathStrips, ActionInfoPanel,
                       ActionSearchBar})
        a->setCheckable(true);
    // The search bar is checkable as well but is left out here, so it starts hidden until the user
    // or the saved settings turn it on.
    for (QAction* a : {ActionShowAssigned, ActionToolBar, ActionStatusBar, ActionPathStrips, ActionInfoPanel})
        a->setChecked(true);

    QMenu* view = AddLeadingCommands(
        this, MainBar, ActionExit, ActionEditMode, ActionHelp,
        {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips, ActionInfoPanel});
    view->addSeparator();
    view->addAction(ActionShowAssigned);
    auto* service = new QMenu(QStringLiteral("Сервис"), this);
    service->setObjectName(QStringLiteral("miService"));
    for (QAction* a : {ActionCoatingKinds, ActionCoatingProps, ActionFilters})
        service->addAction(a);
    MainBar->addAction(service->menuAction());
    for (QAction* a : {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionShowAssigned})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    for (QAction* a : {ActionEditList, ActionSourceInfo, ActionSelect, ActionFavorites})
        ToolBar->addAction(a);
    // One menu serves both trees, which is why its commands ask Trees for the active tree or
    // element instead of naming a side.
    auto* treeMenu = new QMenu(this);
    for (QAction* a : {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionShowAssigned})
        treeMenu->addAction(a);
    Trees->Left()->SetPopupMenu(treeMenu);
    Trees->Right()->SetPopupMenu(treeMenu);
    auto* rowMenu = new QMenu(this);
    for (QAction* a : {ActionEditList, ActionSourceInfo, ActionSelect, ActionFavorites})
        rowMenu->addAction(a);
    RowGrid->SetPopupMenu(rowMenu);

    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* element = Trees->ActiveElement())
            ShowObjectInfo(element);
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        TcxBoldTreeView* tree = Trees->Active();
        if (!tree)
            return;
        Trees->CollapseActive();
        // If collapsing leaves the tree without a selection, its first top node is shown and
        // focused, so that the filter and the commands have an element to start from.
        if (!tree->GetSelected() && tree->model()->rowCount() > 0) {
            tree->ShowNode(tree->NodeOf(tree->model()->index(0, 0)), false);
            tree->setFocus();
        }
        ApplyFilter();
    });
    ConnectGuarded(ActionShowInCatalogue, &QAction::triggered, this,
                   [this] { Locate(Trees->ActiveElement()); });
    ConnectGuarded(ActionShowAssigned, &QAction::triggered, this, [this] { ApplyFilter(); });
    ConnectGuarded(ActionEditList, &QAction::triggered, this, [this] { EditList(); });
    ConnectGuarded(ActionSourceInfo, &QAction::triggered, this, [this] {
        // The source is the left member of the nearest assignment: for a row that inherits, the
        // group it comes from and not the chosen material.
        if (TCoatingEx* nearest = NearestOf(FocusedRow()))
            ShowObjectInfo(nearest->GetLeftMember());
    });
    ConnectGuarded(ActionSelect, &QAction::triggered, this, [this] { Select(); });
    ConnectGuarded(ActionFavorites, &QAction::triggered, this, [this] {
        TCoatingEx* nearest = NearestOf(FocusedRow());
        if (nearest && ClientServices().AddToFavorites)
            ClientServices().AddToFavorites(LocationOf(nearest), 2, this);
    });
    ConnectGuarded(ActionCoatingKinds, &QAction::triggered, this, [this] {
        if (const TClientServices::TWindowSlot& kinds = ClientServices().CoatingManager) {
            TClientServices::TWindowArgs args;
            args.owner = this;
            args.editing = EditMode();
            kinds(args);
        }
        // The kinds window may have changed what is on show, so the tree is read again before the
        // rows, which depend on the kind selected in it.
        Trees->RebuildRight();
        RebuildRows();
    });
    ConnectGuarded(ActionCoatingProps, &QAction::triggered, this, [this] {
        if (!ClientServices().PropDefManager)
            return;
        TClientServices::TPropDefManagerArgs args;
        args.owner = this;
        args.editing = EditMode();
        args.domains = kCoatingPropDefDomains;
        ClientServices().PropDefManager(args);
    });
    ConnectGuarded(ActionFilters, &QAction::triggered, this, [this] {
        // The filter dialog is modal, so the properties are read again after the user has finished
        // changing the list.
        ShowCoatingFilters(ObjectSpace, this);
        FillProperties();
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips, ActionInfoPanel})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(kHelpContext); });
    // The check marks were set before the toggled signals were connected, so this call is needed
    // to bring the bars in line with them.
    ApplyViewCommands();
}

void TfrmCoatingMain::ApplyViewCommands() {
    ToolBar->setVisible(ActionToolBar->isChecked());
    StatusBar->setVisible(ActionStatusBar->isChecked());
    Trees->SearchBar()->setVisible(ActionSearchBar->isChecked());
    Trees->SetStripsVisible(ActionPathStrips->isChecked());
    InfoPanel->setVisible(ActionInfoPanel->isChecked());
}

void TfrmCoatingMain::SetObjectSpace(TObjectSpace* space) {
    // The window is reused between openings; for the space it already holds, the handles, the
    // trees and the chosen property stay as they are.
    if (space == ObjectSpace && system_)
        return;
    // Everything that belongs to the old space is ended while that space is still current:
    // ClearRows takes the system from ObjectSpace, which changes further down.
    editMode_->Leave();
    ClearRows();
    // The views let go first, then the handles and lists built on the system handle are dropped,
    // then the variables, and the system handle last. Another order would leave a reader with a
    // destroyed source.
    RowGrid->SetBoldHandle(nullptr);
    CoatingDescription->SetSystemHandle(nullptr);
    ItemDescription->SetSystemHandle(nullptr);
    Trees->SetRightVariables(nullptr);
    properties_.clear();
    propDef_.reset();
    result_.reset();
    start_.reset();
    rowList_.reset();
    variables_.reset();
    system_.reset();
    TObjectSpaceForm::SetObjectSpace(space);
    if (space && space->Evaluator()) {
        if (osys::persist::Persistence* persistence = space->SystemPersistence())
            // Every kind and every assignment in one fetch each, not one query per tree node later.
            try {
                persistence->loadExtent(ClassOf(space, TCoating::ClassName));
                persistence->loadExtent(ClassOf(space, TCoatingEx::ClassName));
            } catch (...) {
                // Only a read ahead: the trees read what they show.
                TellLater(std::current_exception());
            }
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // All three variables exist with their class, though still empty, before the coating tree
        // and the row list receive the set. Later code only replaces the values.
        variables_->setObject(kLeftMemberVariable, nullptr, ClassOf(space, TAbsTreeElement::ClassName));
        variables_->setObject(kPropDefVariable, nullptr, ClassOf(space, TPropDef::ClassName));
        variables_->setList(kRowsVariable, osys::ObjectList(), ClassOf(space, TTmpCoatingEx::ClassName));
        Trees->SetRightVariables(variables_.get());
        rowList_ = std::make_unique<osys::ListHandle>(
            system_.get(), ToolDeclarations(kTool).List(QStringLiteral("CoatingRows")).expression,
            variables_.get());
        RowGrid->SetBoldHandle(rowList_.get());
        // Moving the focus in the grid changes both the item described and the commands that
        // apply, such as the source information.
        RowGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) {
            ShowDescriptions();
            UpdateActions();
        };
        CoatingDescription->SetSystemHandle(system_.get());
        ItemDescription->SetSystemHandle(system_.get());
    }
    // Until a material is chosen the coating tree has no root to show; MaterialChosen switches
    // this on and off.
    Trees->SetRightRooted(false);
    Trees->Bind(space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    // Comes after the handles are made, because the properties are kept through Hold, which needs
    // system_.
    FillProperties();
}

void TfrmCoatingMain::Prepare(osys::Object* start, TAPIElements* apiElements,
                              TClientServices::TLocateCallback locate) {
    // Call SetObjectSpace before Prepare: without a system handle Hold returns null and the start
    // object is lost.
    start_ = Hold(start);
    apiElements_ = apiElements;
    locate_ = std::move(locate);
    // The window is reused, so a result of the previous opening must not be returned when the user
    // leaves without a choice.
    result_.reset();
    // The built-in property is made at each opening that finds it missing: one refused, or not made
    // because another session's edit is open, is tried again at the next.
    if (ObjectSpace && ObjectSpace->Evaluator())
        try {
            EnsureCoatingPropDefs(ObjectSpace);
        } catch (const std::exception& e) {
            // Refused, nothing of it was kept: the tool opens without the property and says why.
            ShowCommandFailure(e, LocalizeString(QStringLiteral("Свойства покрытий")));
        }
    UpdateActions();
}

// Wraps an object in a handle on the current system, so that it can be asked for later without
// keeping a raw pointer. Such handles must be dropped before system_, as SetObjectSpace does. A
// null object gives a handle that holds nothing.
std::unique_ptr<osys::ReferenceHandle> TfrmCoatingMain::Hold(osys::Object* object) const {
    if (!system_)
        return nullptr;
    auto handle = std::make_unique<osys::ReferenceHandle>(system_.get());
    handle->setValue(object);
    return handle;
}

TCoatingEx* TfrmCoatingMain::Result() const {
    return Held<TCoatingEx>(result_);
}

TAbsTreeElement* TfrmCoatingMain::Material() const {
    return Alive<TAbsTreeElement>(Trees->LeftElement());
}

TCoating* TfrmCoatingMain::CoatingKind() const {
    return Alive<TCoating>(Trees->RightElement());
}

TPropDef* TfrmCoatingMain::Property() const {
    return Held<TPropDef>(propDef_);
}

TTmpCoatingEx* TfrmCoatingMain::FocusedRow() const {
    try {
        return RowGrid ? Alive<TTmpCoatingEx>(RowGrid->GetFocusedObject()) : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Reads the rows back from the grid, so they come in the order the user sees; EditList passes them
// on in that order.
std::vector<TTmpCoatingEx*> TfrmCoatingMain::ShownRows() const {
    std::vector<TTmpCoatingEx*> out;
    for (int i = 0; i < RowGrid->GetRecordCount(); ++i)
        if (auto* row = Alive<TTmpCoatingEx>(RowGrid->GetObject(i)))
            out.push_back(row);
    return out;
}

// Properties deleted since the last fill are left out, so positions here can differ from those in
// properties_ and the combo. Use IndexOfProperty for a combo index.
std::vector<TPropDef*> TfrmCoatingMain::Properties() const {
    std::vector<TPropDef*> out;
    for (const auto& p : properties_)
        if (TPropDef* alive = Held<TPropDef>(p))
            out.push_back(alive);
    return out;
}

void TfrmCoatingMain::FillProperties() {
    filling_ = true;
    // The guard resets the flag on each way out, including the early return for an unread list;
    // otherwise the combo would stop reacting to the user.
    auto done = qScopeGuard([this] { filling_ = false; });
    // The list is read in full into a local vector before the combo is touched, so a failed read
    // can leave the old entries standing.
    std::vector<TPropDef*> read;
    if (ObjectSpace && ObjectSpace->GetSystem() && system_) {
        try {
            for (osys::Object* o : DeclaredObjects(
                     *ObjectSpace->GetSystem(),
                     ToolDeclarations(kTool).List(QStringLiteral("CoatingProperties")).expression, nullptr))
                if (auto* p = Alive<TPropDef>(o))
                    read.push_back(p);
        } catch (const std::exception& e) {
            // The combo keeps what it showed; the next rebuild of the rows reads it again.
            if (ToolListUnread(this, e, "coating properties", unreadTold_)) {
                // RebuildRows looks at this flag and tries the read again before it makes any
                // rows.
                propertiesUnread_ = true;
                return;
            }
        }
    }
    propertiesUnread_ = false;
    unreadTold_ = false;
    properties_.clear();
    PropertyBox->clear();
    for (TPropDef* p : read) {
        // The combo and properties_ are filled in step, so an index means the same in both: combo
        // entry 2 is properties_[2].
        properties_.push_back(Hold(p));
        PropertyBox->addItem(p->GetName());
    }
    // Qt selects the first item added to an empty combo by itself, so the index is set explicitly,
    // to -1 when the chosen property is not listed. From -1, a later ChooseProperty is a real
    // change even for entry 0 and reaches PropertyChosen.
    PropertyBox->setCurrentIndex(IndexOfProperty(Property()));
}

int TfrmCoatingMain::IndexOfProperty(TPropDef* propDef) const {
    // The test for null matters: the handle of a deleted property also reads as null and would
    // otherwise match a null argument. A match in the third entry gives 2, no match gives -1.
    const auto at = std::find_if(properties_.begin(), properties_.end(), [propDef](const auto& p) {
        return propDef && Held<TPropDef>(p) == propDef;
    });
    return at == properties_.end() ? -1 : int(at - properties_.begin());
}

// Works through the combo's change signal, which leads to PropertyChosen. A property that is not
// listed, or is already current, changes nothing.
void TfrmCoatingMain::ChooseProperty(TPropDef* propDef) {
    if (const int index = IndexOfProperty(propDef); index >= 0)
        PropertyBox->setCurrentIndex(index);
}

void TfrmCoatingMain::PropertyChosen() {
    const int index = PropertyBox->currentIndex();
    // The index is checked because the combo gives -1 when nothing is selected; the choice then
    // becomes an empty handle, and Property returns null.
    propDef_ = Hold(index >= 0 && index < int(properties_.size()) ? Held<TPropDef>(properties_[size_t(index)])
                                                                  : nullptr);
    // The choice is remembered in the user's configuration, where StartProperty finds it at a
    // later opening.
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        config->SetCoatingPropDef(Property());
    if (variables_)
        variables_->setObject(kPropDefVariable, Property(), ClassOf(ObjectSpace, TPropDef::ClassName));
    // The rows still belong to the previous property until the timer fires; the refresh below
    // already updates the caption and the descriptions.
    RefreshTimer->start();
    UpdateActions();
    RefreshGrid();
}

void TfrmCoatingMain::MaterialChosen(osys::Object* element) {
    auto* material = Alive<TAbsTreeElement>(element);
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        // The material is stored before the filter is switched, so the change of the filter is
        // seen with the new material in place. With the command checked, the two calls go off and
        // then on.
        config->SetCoatingLeftMember(material);
        // Switched over and back: the coating tree reads the filter again for the new material.
        config->SetCoatingFilterOn(!ActionShowAssigned->isChecked());
        config->SetCoatingFilterOn(ActionShowAssigned->isChecked());
    }
    // The variable has to hold the new material before RebuildRight, since the coating tree reads
    // the variables.
    if (variables_)
        variables_->setObject(kLeftMemberVariable, material,
                              ClassOf(ObjectSpace, TAbsTreeElement::ClassName));
    Trees->SearchBox()->SetEnabled(true);
    Trees->SetRightRooted(material != nullptr);
    Trees->RebuildRight();
    RefreshTimer->start();
    UpdateActions();
}

void TfrmCoatingMain::ApplyFilter() {
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    if (!config)
        return;
    // The left member is stored again together with the filter, so the configuration matches the
    // tree even if the material was selected without passing through MaterialChosen.
    config->SetCoatingLeftMember(Material());
    config->SetCoatingFilterOn(ActionShowAssigned->isChecked());
    Trees->SearchBox()->SetEnabled(true);
    Trees->RebuildRight();
    RefreshTimer->start();
    UpdateActions();
}

void TfrmCoatingMain::ClearRows() {
    TObjectSpace* space = ObjectSpace;
    std::vector<TTmpCoatingEx*> rows;
    if (space && space->GetSystem())
        ClearCoatingRows(*space->GetSystem(), rows);
    // The list variable is emptied as well, so the grid's list does not keep referring to rows
    // that were just deleted.
    if (variables_ && space)
        variables_->setList(kRowsVariable, osys::ObjectList(), ClassOf(space, TTmpCoatingEx::ClassName));
}

// Makes the rows for the current material, kind and property and hands them to the grid through
// the list variable. It is called by the timer and also directly where the rows are needed at
// once.
void TfrmCoatingMain::RebuildRows() {
    TObjectSpace* space = ObjectSpace;
    if (!space || !space->GetSystem() || !variables_)
        return;
    // A direct call does the work of a waiting rebuild, so the timer is stopped to avoid doing it
    // twice.
    RefreshTimer->stop();
    if (propertiesUnread_) {
        FillProperties();
        // While the properties cannot be read there is no sure property to build rows for, so the
        // grid is left as it is.
        if (propertiesUnread_)
            return;
        if (!Property())
            ChooseProperty(StartProperty());
        // FillProperties sets the combo with its signal ignored, so the choice is passed on
        // explicitly to the configuration and the OCL variable.
        PropertyChosen();
    }
    std::vector<TTmpCoatingEx*> rows;
    try {
        RebuildCoatingRows(*space->GetSystem(), rows, Material(), CoatingKind(), Property());
        unreadTold_ = false;
    } catch (const std::exception& e) {
        // No half-made rows stay behind; the user hears why the grid is empty when it is the database.
        rows.clear();
        ClearRows();
        ToolListUnread(this, e, "coating rows", unreadTold_);
    }
    osys::ObjectList list;
    for (TTmpCoatingEx* row : rows)
        list.add(row);
    variables_->setList(kRowsVariable, list, ClassOf(space, TTmpCoatingEx::ClassName));
    RefreshGrid();
    ShowDescriptions();
    UpdateActions();
}

void TfrmCoatingMain::RefreshGrid() {
    if (!RowGrid->GetBoldHandle())
        return;
    RowGrid->RefreshData();
    // A focus that still points to a live row is kept; only when there is none does the first row
    // take it.
    if (!FocusedRow() && RowGrid->GetRecordCount() > 0)
        RowGrid->FocusRecord(0);
    ShowDescriptions();
}

void TfrmCoatingMain::ShowDescriptions() {
    try {
        // The kind is described only while the grid has rows; with an empty grid the panel is
        // cleared even if a kind is selected in the tree.
        TCoating* kind = RowGrid->GetRecordCount() == 0 ? nullptr : CoatingKind();
        if (kind)
            CoatingDescription->SetOwnerObject(kind);
        else
            CoatingDescription->Clear();
        TTmpCoatingEx* row = FocusedRow();
        // The item comes from the focused row and not from its assignment, so a row without any
        // assignment still shows its item's description.
        TPropDefEnumItem* item = row ? row->GetEnumItem() : nullptr;
        ItemCaption->setText(Property() ? Property()->GetName() : QString());
        if (item)
            ItemDescription->SetOwnerObject(item);
        else
            ItemDescription->Clear();
    } catch (...) {
        TellLater(std::current_exception());
    }
}

bool TfrmCoatingMain::FocusRowOf(TCoatingEx* assignment) {
    // Rows are compared by the assignment they show, so a row that merely inherits it matches too.
    // The first match is focused, and false means no row shows it.
    for (int i = 0; i < RowGrid->GetRecordCount(); ++i)
        if (NearestOf(Alive<TTmpCoatingEx>(RowGrid->GetObject(i))) == assignment) {
            RowGrid->FocusRecord(i);
            ShowDescriptions();
            UpdateActions();
            return true;
        }
    return false;
}

void TfrmCoatingMain::UpdateActions() {
    // The layout connects its signals before the commands are made, so a call that comes that
    // early has no actions to set.
    if (!ActionInform)
        return;
    const bool editing = EditMode();
    osys::Object* element = Trees->ActiveElement();
    TTmpCoatingEx* row = FocusedRow();
    TCoatingEx* nearest = NearestOf(row);
    TAbsTreeElement* material = Material();
    ActionInform->setEnabled(element);
    ActionCollapse->setEnabled(Trees->Active());
    // Needs a callback from the caller and applies to the material tree only; an element active in
    // the coating tree leaves it disabled.
    ActionShowInCatalogue->setEnabled(locate_ && element && Trees->Active() == Trees->Left());
    ActionShowAssigned->setVisible(editing);
    ActionShowAssigned->setEnabled(editing);
    // All three choices and edit mode are needed, the same conditions EditList tests again.
    // Without them the command is hidden and not just greyed.
    const bool list = editing && material && CoatingKind() && Property();
    ActionEditList->setVisible(list);
    ActionEditList->setEnabled(list);
    bool foreign = false;
    try {
        // True when the assignment belongs to another element than the chosen material. If group G
        // has it and material M is selected, G differs from M and the source can be shown; an
        // assignment of M itself leaves the command off.
        foreign = nearest && nearest->GetLeftMember() != material;
    } catch (...) {
        TellLater(std::current_exception());
    }
    ActionSourceInfo->setEnabled(foreign);
    ActionSelect->setVisible(apiElements_ != nullptr);
    // The caller decides by class whether it accepts an assignment; without apiElements_ the
    // command is hidden by the line above.
    ActionSelect->setEnabled(apiElements_ && nearest && apiElements_->IsAvailable(nearest->classInfo()));
    ActionFavorites->setEnabled(nearest && ClientServices().AddToFavorites);
    ActionCoatingKinds->setEnabled(static_cast<bool>(ClientServices().CoatingManager));
    ActionCoatingProps->setEnabled(static_cast<bool>(ClientServices().PropDefManager));
    ActionFilters->setVisible(editing);
    ActionFilters->setEnabled(editing);
}

void TfrmCoatingMain::EditModeChanged() {
    // Picks out the one change that matters, from editing to not editing. With true before and
    // false now, left is true; the other combinations give false.
    const bool left = wasEditing_ && !EditMode();
    wasEditing_ = EditMode();
    if (left && !ActionShowAssigned->isChecked()) {
        // The command is visible only in edit mode, so if it stayed unchecked the user could not
        // turn the filter on again afterwards. setChecked does not emit triggered, hence the
        // explicit ApplyFilter.
        ActionShowAssigned->setChecked(true);
        try {
            ApplyFilter();
        } catch (...) {
            TellLater(std::current_exception());
            // The filter is applied again with the next choice.
        }
    }
    UpdateActions();
}

void TfrmCoatingMain::EditList() {
    TObjectSpace* space = ObjectSpace;
    TAbsTreeElement* material = Material();
    TCoating* kind = CoatingKind();
    TPropDef* propDef = Property();
    if (!space || !EditMode() || !material || !kind || !propDef)
        return;
    // Material, kind and property are locked together before the editor opens; if the lock is
    // refused, nothing is edited.
    if (!space->LockObjectArray({material, kind, propDef}))
        return;
    EditCoatingList(space, material, kind, propDef, ShownRows());
    // The same row objects stay in the list after the edit, so refreshing the grid is enough and
    // the rows are not made again.
    RefreshGrid();
    UpdateActions();
    update();
}

void TfrmCoatingMain::Select() {
    TCoatingEx* nearest = NearestOf(FocusedRow());
    if (!nearest || !ActionSelect->isEnabled())
        return;
    // Held before the command is sent, so that Result can return it once the window closes.
    result_ = Hold(nearest);
    std::unique_ptr<TLocationObject> location =
        TLocationObject::CreateForObject(nearest, nullptr, lkCoatingEx, &nearest->space());
    const QString text = location ? location->GetText() : QString();
    TFormManager* manager = Manager;
    // The window closes as accepted only when a form manager exists and the broadcast succeeds;
    // otherwise it stays open.
    if (manager && manager->BroadcastCommand(text))
        accept();
}

void TfrmCoatingMain::Locate(osys::Object* object) {
    if (!object || !locate_)
        return;
    // The window closes only if the callback reports success, so a failed search leaves the user
    // where they were.
    if (locate_(LocationOf(object), 7))
        reject();
}

void TfrmCoatingMain::LocateStart() {
    osys::Object* start = start_ ? start_->object() : nullptr;
    // The start object is used once: it is dropped before any early return, so showing the window
    // again does not jump back to it.
    start_.reset();
    if (!start || start->isDeleted())
        return;
    auto* assignment = Alive<TCoatingEx>(start);
    // The start may be an assignment or an element of the material tree; for an assignment, the
    // element to look for is its left member.
    osys::Object* element = assignment ? assignment->GetLeftMember() : start;
    if (!element || element->isDeleted())
        return;
    const TBoldTreeNode node = TAbsTreeElementTreeViewManager::LocateNode(Trees->Left(), element, false);
    // A node for another object counts as not found, so the user gets an explanation instead of a
    // wrong selection.
    if (!node || node.Object() != element) {
        ExplainObjectNotFound(element, kStartReasons);
        return;
    }
    // Rows and description of the earlier selection are removed at once, since the rebuild for the
    // new material still waits for the timer.
    ClearRows();
    CoatingDescription->Clear();
    if (!assignment)
        return;
    TCoating* kind = assignment->GetCoating();
    const TBoldTreeNode kindNode =
        kind ? TAbsTreeElementTreeViewManager::LocateNode(Trees->Right(), kind, false) : TBoldTreeNode();
    // Without the exact kind in the right tree the assignment's row cannot be found, so the search
    // ends with just the material selected.
    if (!kindNode || kindNode.Object() != kind)
        return;
    // Selecting the nodes leaves the rebuild to the timer, but FocusRowOf needs the rows now. The
    // direct call makes them and cancels the waiting one.
    RebuildRows();
    RowGrid->setFocus();
    FocusRowOf(assignment);
}

TPropDef* TfrmCoatingMain::StartProperty() {
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    TPropDef* before = config ? Alive<TPropDef>(config->GetCoatingPropDef()) : nullptr;
    TPropDef* builtIn = nullptr;
    for (TPropDef* p : Properties())
        if (p->GetObjectID() == QLatin1String(kCoatingConditionsPropDefID))
            builtIn = p;
    // The property used last wins if it is still listed, then the built-in one. If neither is
    // there the result is null and nothing is chosen.
    return before && IndexOfProperty(before) >= 0 ? before : builtIn;
}

// The order matters: the filter is applied before the trees are used, the properties are filled
// before one is chosen, and the rows exist before LocateStart moves to the requested object.
void TfrmCoatingMain::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
    // Taken over without a comparison, so the state at opening is not mistaken by EditModeChanged
    // for leaving edit mode.
    wasEditing_ = EditMode();
    ApplyFilter();
    FillProperties();
    // A property chosen at an earlier opening of this window is kept; the start property is needed
    // only when there is none.
    if (!Property())
        ChooseProperty(StartProperty());
    Trees->Left()->setFocus();
    RebuildRows();
    LocateStart();
}

// The timer is stopped first, so a rebuild already waiting does not bring back rows that are being
// deleted. The base class closes the dialog last, after the rows are gone and edit mode has been
// left.
void TfrmCoatingMain::done(int result) {
    // Every way out deletes the rows and leaves edit mode.
    RefreshTimer->stop();
    ClearRows();
    RefreshGrid();
    editMode_->Leave();
    TObjectSpaceForm::done(result);
}

void TfrmCoatingMain::TrackedFormNotify(quint8 code) {
    // Code 1 ends edit mode; for each code the commands are brought up to date.
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TfrmCoatingMain::ActionChanged(QAction*) {
    Trees->Rebuild();
}

void TfrmCoatingMain::LoadSettings(TFormSettings* settings) {
    ReadCheckedCommands(settings,
                        {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips, ActionInfoPanel});
    // Called explicitly, so the bars match the loaded marks even when no mark changed and no
    // toggled signal came. ActionShowAssigned is not among the stored commands.
    ApplyViewCommands();
}

void TfrmCoatingMain::SaveSettings(TFormSettings* settings) {
    // The same five commands as in LoadSettings; one added here must be added there too, or its
    // stored state is not read back.
    WriteCheckedCommands(
        settings, {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips, ActionInfoPanel});
}

// ---- Entry points ----------------------------------------------------------------------------------

TCoatingEx* SelectCoatingDialog(TObjectSpace* space, osys::Object* start, TAPIElements* apiElements,
                                TClientServices::TLocateCallback locate, QWidget* owner) {
    if (!space)
        return nullptr;
    // The owner is used only when the holder runs this factory to make the window; a window that
    // already exists keeps its parent.
    TfrmCoatingMain* window = Window().Get([owner] { return new TfrmCoatingMain(owner); });
    window->SetObjectSpace(space);
    window->Prepare(start, apiElements, std::move(locate));
    // The window can be destroyed during the modal run. QPointer then turns null, and the function
    // returns null instead of reading from a deleted window.
    QPointer<TfrmCoatingMain> guard(window);
    window->ShowModal();
    return guard ? guard->Result() : nullptr;
}

TfrmCoatingMain* ExistingCoatingMain() {
    // No factory is passed here, so asking for the window cannot make one.
    return Window().Existing();
}
