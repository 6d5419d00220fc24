/*
 * Runs a modal window in which the user browses suppliers in a tree, sees the materials and
 * sortament instances of the current one as a list or a tree, and links or unlinks them. A change
 * of the current tree node reaches SetCurrentSupplier, which sets the supplier handle and refills
 * the product views; the current product then decides the comment, the commands and the status
 * text. Link edits run in undo blocks, after which the views are read again from the supplier.
 * SetObjectSpace binds the window before it is shown, and done() stores a pending comment before
 * edit mode ends.
 */
#include "Client/tools/suppliers/Suppliers.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/db/BoldADOFetch.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/ToolZonedWindow.h"
#include "Client/tools/suppliers/SupplierProducts.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kRightsRow = 45;
constexpr int kHelpContext = 919;
constexpr int kPickerHelpContext = 40;
constexpr int kSupplierDomain = 4; // the property domain of suppliers
// The domain number becomes a bit, 1 << 4 = 16, because the property manager takes its domains as
// a mask, while the paste filter of the properties pane takes the plain number 4.
constexpr int kPropDefDomain = 1 << kSupplierDomain;
// The properties panel: tool bar, copy and paste, ordering.
constexpr int kPropertiesOptions = 50;
constexpr int kPropDefHelpKind = 2; // the catalogue's help on supplier properties

// The holder is built on the first call and then shared, so ShowSuppliers and ExistingSuppliers
// speak of the same window.
TSingleInstance<TfrmSuppliers>& Window() {
    static TSingleInstance<TfrmSuppliers> window;
    return window;
}

// Entries are looked up by the object names of the trees, so renaming btvSuppliers, btvMaterials
// or btvSortamentEx in BuildLayout also needs a change in the declarations.
const TToolDeclarations& Declarations() {
    return ToolDeclarations(QStringLiteral("suppliers"));
}

// A permission that could not be read is no "not permitted": a command that asks fails and says why.
bool Permitted(osys::Object* object) {
    // Null, a deleted object and one of another class all give false, so callers need no check of
    // their own before asking.
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable && !selectable->isDeleted() && selectable->GetCategoriesPermited();
}

QString LocationOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? ReadOrEmpty([selectable] { return selectable->DefaultLocation(); }) : QString();
}

// A product tree's node as the product it stands for: a sortament-material node for its material.
osys::Object* ProductOfNode(osys::Object* object) {
    // A pair without a material gives null; any other object, null included, is returned as it
    // came.
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        return pair->GetMaterial();
    return object;
}

// The objects of the tree's selected nodes, the current node first when nothing is selected.
std::vector<osys::Object*> SelectedObjects(TcxBoldTreeView* tree) {
    // The nodes' own objects are returned, not passed through ProductOfNode, so a
    // sortament-material node comes back as the pair itself. CollectUnlinked relies on that to
    // treat it as a branch and not as a material.
    std::vector<osys::Object*> objects;
    const int count = tree->GetSelectionCount();
    for (int i = 0; i < count; ++i)
        if (osys::Object* o = tree->GetSelections(i).Object(); o && !o->isDeleted())
            objects.push_back(o);
    // This fallback also applies when every selected node holds a deleted object or none.
    if (objects.empty())
        if (osys::Object* o = tree->GetCurrentObject(); o && !o->isDeleted())
            objects.push_back(o);
    return objects;
}

// Keeps the first position of an object and drops repeats and null, so the order in which callers
// add decides the order of the result.
void AddUnique(std::vector<osys::Object*>& list, osys::Object* object) {
    if (object && std::find(list.begin(), list.end(), object) == list.end())
        list.push_back(object);
}

TcxBoldTreeView* MakeTree(QWidget* parent, const char* name, bool multiSelect) {
    auto* tree = new TcxBoldTreeView(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->SetNodeExpansion(osys::NodeExpansion::neDemand);
    tree->SetMultiSelect(multiSelect);
    // The node descriptions are set once here. The roots are left to SetRoots, because they are
    // set again whenever a tree is rebuilt for another supplier.
    tree->GetBoldProperties()->setNodeDescriptions(Declarations().Tree(QLatin1String(name)).nodes);
    if (TdmCommonUtils* dm = dmCommonUtils())
        tree->SetImages(dm->ImageListTreeView);
    // The pictures of the catalogue's trees; a sortament-material node shows its material's.
    tree->SetOnGetImageIndex(TreeNodeImageHandler(false, [](const TBoldTreeNode& node) -> osys::Object* {
        osys::Object* object = node.Object();
        osys::Object* product = ProductOfNode(object);
        // Null means that the node needs no substitute; an object is given only when the node
        // stands for something other than itself.
        return product != object ? product : nullptr;
    }));
    return tree;
}

// Used on binding, on refilling the product trees and on collapsing. The object name of the tree
// picks its declaration, so the name must be set before the first call.
void SetRoots(TcxBoldTreeView* tree) {
    tree->GetBoldProperties()->setRootParts(Declarations().Tree(tree->objectName()).roots);
}

} // namespace

// ---- Zones -------------------------------------------------------------------------------------------

TfrmSuppliers* TSuppliersZone::Form() const {
    // The zones use the result without a check, so they may be added only to a
    // TSuppliersZonesManager; under another manager this gives null.
    auto* manager = dynamic_cast<TSuppliersZonesManager*>(GetManager());
    return manager ? manager->Form() : nullptr;
}

void TCommentaryZone::SourceChanged(TCustomZone* source) {
    // The store has to come before SetOwnerObject below, since it writes into the link the editor
    // holds at this moment.
    TfrmSuppliers* form = Form();
    // A comment that could not be stored stays in the editor with its link.
    if (!form->StoreComment())
        return;
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    // There is no link for a group node, for a product the supplier does not have, or without a
    // supplier. The editor then loses its owner and stays read-only even in edit mode.
    TSupplierProduct* link = FindProductLink(form->CurrentSupplier(), object);
    form->Commentary->SetOwnerObject(link);
    form->Commentary->SetEditable(EditMode() && link);
}

void TCommentaryZone::SetEditMode(bool value) {
    TCustomZone::SetEditMode(value);
    TfrmSuppliers* form = Form();
    // Edit mode alone is not enough: without a link there is nothing the text could be stored in.
    form->Commentary->SetEditable(value && form->Commentary->GetOwnerObject());
}

QWidget* TCommentaryZone::GetControl() {
    return Form()->Commentary;
}

osys::Object* TProductZone::GetCurrentObject() {
    return Form()->ProductObject();
}

// The four product views count as one zone, so moving the focus from a list to the matching tree
// does not leave the product zone.
bool TProductZone::OwnsControl(QWidget* control) {
    TfrmSuppliers* form = Form();
    return control && (control == form->MaterialList || control == form->MaterialTree ||
                       control == form->InstanceList || control == form->InstanceTree);
}

void TProductZone::Activated() {
    TCustomZone::Activated();
}

void TProductZone::UpdateView() {
    Form()->UpdateActions();
}

// A group node or a missing source casts to null, which empties the product views.
void TProductZone::SourceChanged(TCustomZone* source) {
    Form()->SetCurrentSupplier(dynamic_cast<TSupplier*>(source ? source->GetCurrentObject() : nullptr));
}

QWidget* TProductZone::GetControl() {
    return Form()->ProductPages;
}

// Reads the tree, the description view and the properties site of the form, so the layout must be
// built before this manager is created.
TSuppliersZonesManager::TSuppliersZonesManager(TfrmSuppliers* form)
    : TZonesManager(form, nullptr), form_(form) {
    Tree = AddZone<TToolTreeZone>(form->Tree, [form] { form->UpdateActions(); });
    Description = AddZone<TToolDescriptionZone>(form->DescriptionView);
    // This zone and the product zone get no widget; they reach theirs through Form(), which is why
    // form_ is set in the initializer list.
    Commentary = AddZone<TCommentaryZone>();
    Product = AddZone<TProductZone>();
    Properties = AddToolPropertiesZone(*this, form->PropertiesSite, kPropertiesOptions);
    // Values of supplier properties only are pasted here.
    if (auto* pane = PaneOf<IPropertiesPane>(Properties))
        pane->SetPasteDomains({kSupplierDomain});
}

// Apart from these dependencies, ProductChanged calls the comment zone directly, so the comment
// follows the product even while the product zone is not active.
void TSuppliersZonesManager::BuildDependencies() {
    AddTreeAndListDependencies(*this, Tree, Product, {Properties, Description}, {Commentary});
}

// ---- Window ------------------------------------------------------------------------------------------

TfrmSuppliers::TfrmSuppliers(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSuppliers"));
    setWindowTitle(QStringLiteral("Производители и поставщики"));
    resize(980, 680);
    SetHelpContext(kHelpContext);
    TToolEditModeSetup setup;
    setup.rightsRow = kRightsRow;
    setup.resource = QStringLiteral("tools.suppliers");
    // The first callback has to fill the widget members before the zones are made, since the
    // constructor of TSuppliersZonesManager reads them.
    SetUpToolZones(
        this, setup, editMode_, zones_,
        [this] {
            BuildLayout();
            BuildCommands();
        },
        [this] {
            // The comment is stored when editing ends, before the editor turns read-only.
            if (!EditMode())
                StoreComment();
        });
}

TfrmSuppliers::~TfrmSuppliers() {
    TearDownToolZones(*editMode_, zones_);
    // The trees are child widgets and are deleted after the handle members of this class, so they
    // must let go of the handles here while those still exist.
    for (TcxBoldTreeView* tree : {Tree, MaterialTree, InstanceTree}) {
        tree->SetBoldHandle(nullptr);
        tree->SetVariables(nullptr);
        tree->SetReferenceHandle(nullptr);
    }
    supplier_ = nullptr;
}

void TfrmSuppliers::BuildLayout() {
    const TToolFrame frame = MakeToolFrame(this, "mwSuppliers", QStringLiteral("Вид поиска"),
                                           [this](int button) { Search(button); });
    QMainWindow* main = frame.Main;
    MainBar = frame.MainBar;
    ToolBar = frame.ToolBar;
    SearchBar = frame.SearchBar;
    SearchBox = frame.SearchBox;

    // The splitter gets three parts in a fixed order: supplier tree, products, right panel.
    // LoadSettings assigns the widths by that order.
    auto* central = new QSplitter(Qt::Horizontal, main);
    central->setObjectName(QStringLiteral("spMain"));
    Tree = MakeTree(central, "btvSuppliers", false);
    // A second Escape in the search field goes back to the tree it searches.
    SearchBox->FocusBack = [this]() -> QWidget* { return Tree; };
    central->addWidget(Tree);

    // The product views with the comment below them.
    ProductSplitter = new QSplitter(Qt::Vertical, central);
    ProductSplitter->setObjectName(QStringLiteral("spProducts"));
    // The page order is used as data. ProductView computes the open view from the page indexes, so
    // materials come before instances, and in each half the list is page 0 and the tree page 1.
    ProductPages = new QTabWidget(ProductSplitter);
    ProductPages->setObjectName(QStringLiteral("pcProducts"));
    MaterialPages = new QTabWidget(ProductPages);
    MaterialPages->setObjectName(QStringLiteral("pcMaterials"));
    // With the tab bar hidden, the user changes between list and tree only by the "В виде дерева"
    // command, which goes through SetTreeView.
    MaterialPages->tabBar()->hide();
    MaterialList = MakeToolList(MaterialPages, "grdMaterials", {QStringLiteral("Наименование")},
                                QAbstractItemView::ExtendedSelection);
    MaterialTree = MakeTree(MaterialPages, "btvMaterials", true);
    MaterialPages->addTab(MaterialList, QStringLiteral("Список материалов"));
    MaterialPages->addTab(MaterialTree, QStringLiteral("Дерево материалов"));
    InstancePages = new QTabWidget(ProductPages);
    InstancePages->setObjectName(QStringLiteral("pcSortamentEx"));
    InstancePages->tabBar()->hide();
    // The first column has no title and gets no text; RefreshProducts writes the name into column
    // 1.
    InstanceList = MakeToolList(InstancePages, "grdSortamentEx", {QString(), QStringLiteral("Наименование")},
                                QAbstractItemView::ExtendedSelection);
    InstanceTree = MakeTree(InstancePages, "btvSortamentEx", true);
    InstancePages->addTab(InstanceList, QStringLiteral("Список экз. сортаментов"));
    InstancePages->addTab(InstanceTree, QStringLiteral("Дерево сортаментов"));
    ProductPages->addTab(MaterialPages, QStringLiteral("Материалы"));
    ProductPages->addTab(InstancePages, QStringLiteral("Сортаменты"));
    ProductSplitter->addWidget(ProductPages);
    CommentaryPanel = new QWidget(ProductSplitter);
    CommentaryPanel->setObjectName(QStringLiteral("pnlCommentary"));
    auto* commentLayout = new QVBoxLayout(CommentaryPanel);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    commentLayout->addWidget(new QLabel(QStringLiteral("Комментарий"), CommentaryPanel));
    Commentary = new TfrmDescriptionEditor(CommentaryPanel);
    Commentary->setObjectName(QStringLiteral("frCommentary"));
    // Starts read-only; the comment zone allows editing once there is both edit mode and a link.
    Commentary->SetEditable(false);
    // The label "Комментарий" names it.
    Commentary->ShowCaption(false);
    Commentary->SetChangeName(QStringLiteral("комментарий"));
    commentLayout->addWidget(Commentary, 1);
    ProductSplitter->addWidget(CommentaryPanel);
    central->addWidget(ProductSplitter);

    RightPanel = new QWidget(central);
    RightPanel->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(RightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RightPages = MakeInfoTabs(RightPanel, &PropertiesSite, &DescriptionView);
    rightLayout->addWidget(RightPages);
    central->addWidget(RightPanel);
    // The same splitter as the central widget, kept under this name for restoring the widths.
    RightSplitter = central;
    main->setCentralWidget(central);

    auto* bars = new QWidget(main);
    auto* barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(0);
    SelectedBar = new TStatusPanelBar(bars);
    SelectedBar->setObjectName(QStringLiteral("sbSelected"));
    SelectedBar->setSizeGripEnabled(false);
    // Panel 0 is a fixed label. Panel 1 takes the path of the current object, written by
    // UpdateActions and read by the copy command.
    SelectedBar->AddPanel(120, QStringLiteral("Выбранный объект"));
    SelectedBar->AddPanel(400);
    SelectedBar->setContextMenuPolicy(Qt::CustomContextMenu);
    StatusBar = new TStatusPanelBar(bars);
    StatusBar->setObjectName(QStringLiteral("sbStatus"));
    StatusBar->AddPanel(120, QStringLiteral("Режим"));
    barsLayout->addWidget(SelectedBar);
    barsLayout->addWidget(StatusBar);
    layout()->addWidget(bars);

    // The signals are connected after all pages have been added, because a tab widget already
    // reports a change of page when it receives its first one.
    connect(MaterialList, &QTreeWidget::currentItemChanged, this, [this] { ProductChanged(); });
    connect(InstanceList, &QTreeWidget::currentItemChanged, this, [this] { ProductChanged(); });
    connect(MaterialList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(InstanceList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(ProductPages, &QTabWidget::currentChanged, this, [this] {
        // The new view takes the focus (and the product zone with it).
        QWidget* view =
            ProductView() < spvInstanceList ? MaterialPages->currentWidget() : InstancePages->currentWidget();
        // While the window is not shown the focus is left alone; showEvent gives it to the
        // supplier tree.
        if (isVisible())
            view->setFocus();
        // The current product is now the one of the newly opened page, so the followers must be
        // told although no item has changed.
        ProductChanged();
    });
}

void TfrmSuppliers::BuildCommands() {
    ActionAddSupplier = MakeToolAction(this, "ActionAddSupplier", "Новый поставщик...", Qt::Key_Insert);
    ActionAddSupplierGroup = MakeToolAction(this, "ActionAddSupplierGroup", "Новая группа...",
                                            QKeySequence(Qt::CTRL | Qt::Key_Insert));
    ActionUpdateSupplier = MakeToolAction(this, "ActionUpdateSupplier", "Изменить...", Qt::Key_F4);
    ActionDeleteSupplier = MakeToolAction(this, "ActionDeleteSupplier", "Удалить", Qt::Key_Delete);
    ActionInformSupplier = MakeToolAction(this, "ActionInformSupplier", "Подробнее...", Qt::Key_F3);
    ActionInformProductElement =
        MakeToolAction(this, "ActionInformProductElement", "Подробнее....", Qt::Key_F3);
    ActionFindProductElement =
        MakeToolAction(this, "ActionFindProductElement", "Показать объект в справочнике");
    ActionAddMaterial = MakeToolAction(this, "ActionAddMaterial", "Связать с материалом...");
    ActionDeleteMaterial = MakeToolAction(this, "ActionDeleteMaterial", "Удалить связь");
    ActionAddSortamentEx =
        MakeToolAction(this, "ActionAddSortamentEx", "Связать с экземпляром сортамента...");
    ActionDeleteSortamentEx = MakeToolAction(this, "ActionDeleteSortamentEx", "Удалить связь");
    ActionMaterialAsTreeView = MakeToolAction(this, "ActionMaterialAsTreeView", "В виде дерева");
    ActionSortamentExAsTreeView = MakeToolAction(this, "ActionSortamentExAsTreeView", "В виде дерева");
    ActionExpand = MakeToolAction(this, "ActionExpand", "Развернуть дерево", Qt::Key_F6);
    ActionCollapse = MakeToolAction(this, "ActionCollapse", "Свернуть дерево", Qt::Key_F5);
    ActionExpandProductTreeView =
        MakeToolAction(this, "ActionExpandProductTreeView", "Развернуть дерево", Qt::Key_F6);
    ActionCollapseProductTreeView =
        MakeToolAction(this, "ActionCollapseProductTreeView", "Свернуть дерево", Qt::Key_F5);
    ActionPropDefs = MakeToolAction(this, "ActionPropDefs", "Свойства производителей/поставщиков...");
    ActionEditMode = MakeToolAction(this, "ActionEditMode", "Режим редактирования");
    ActionCopyToClipBoard = MakeToolAction(this, "ActionCopyToClipBoard", "Копировать в буфер обмена");
    ActionShowFastSearch = MakeToolAction(this, "ActionShowFastSearch", "Панель быстрого поиска");
    ActionViewToolBar = MakeToolAction(this, "ActionViewToolBar", "Панель инструментов");
    ActionViewStatusBar = MakeToolAction(this, "ActionViewStatusBar", "Строка состояния");
    ActionViewProperties = MakeToolAction(this, "ActionViewProperties", "Панель свойств");
    ActionViewSelected = MakeToolAction(this, "ActionViewSelected", "Строка выбранного объекта");
    ActionViewCommentary = MakeToolAction(this, "ActionViewCommentary", "Комментарии");
    ActionSelect = MakeToolAction(this, "ActionSelect", "Выбрать");
    ActionSelect->setVisible(false);
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionAddSupplier->setIconText(QStringLiteral("Новый производитель/поставщик..."));
    ActionExpand->setVisible(false);
    for (QAction* a : {ActionShowFastSearch, ActionViewToolBar, ActionViewStatusBar, ActionViewProperties,
                       ActionViewSelected, ActionViewCommentary}) {
        // The marks are set before toggled is connected further down, so building the commands
        // does not yet run ApplyViewCommands.
        a->setCheckable(true);
        a->setChecked(true);
    }
    for (QAction* a : {ActionMaterialAsTreeView, ActionSortamentExAsTreeView, ActionEditMode})
        a->setCheckable(true);
    // Commands sharing a key (F3, F5, F6) never hold it at once: each is enabled in its own zone only.
    // Every command sits in a bar or a menu: "Выход", the mode and the view switches first, as in the
    // other tools, the properties of suppliers under "Сервис"; the commands of a product also where the
    // product is right-clicked, and the copy of the selected object's path where that path is shown.
    AddLeadingCommands(this, MainBar, ActionExit, ActionEditMode, nullptr,
                       {ActionViewToolBar, ActionViewStatusBar, ActionShowFastSearch, ActionViewProperties,
                        ActionViewSelected, ActionViewCommentary});
    auto* service = new QMenu(QStringLiteral("Сервис"), this);
    service->setObjectName(QStringLiteral("miService"));
    service->addAction(ActionPropDefs);
    MainBar->addAction(service->menuAction());
    for (QAction* a :
         {ActionAddSupplier, ActionAddSupplierGroup, ActionUpdateSupplier, ActionDeleteSupplier,
          ActionInformSupplier, ActionCollapse, ActionAddMaterial, ActionAddSortamentEx, ActionDeleteMaterial,
          ActionDeleteSortamentEx, ActionMaterialAsTreeView, ActionSortamentExAsTreeView})
        ToolBar->addAction(a);
    // The same two actions sit in the menus of all four product views; they work on
    // ProductObject(), which takes the product from the open one.
    const QList<QAction*> product = {ActionInformProductElement, ActionFindProductElement};
    AddContextMenu(this, MaterialList, product + QList<QAction*>{ActionAddMaterial, ActionDeleteMaterial});
    AddContextMenu(this, InstanceList,
                   product + QList<QAction*>{ActionAddSortamentEx, ActionDeleteSortamentEx});
    for (TcxBoldTreeView* tree : {MaterialTree, InstanceTree}) {
        auto* menu = new QMenu(this);
        menu->addActions(product);
        menu->addSeparator();
        menu->addActions({ActionExpandProductTreeView, ActionCollapseProductTreeView});
        tree->SetPopupMenu(menu);
    }
    SelectedMenu = AddContextMenu(this, SelectedBar, {ActionCopyToClipBoard});

    ConnectGuarded(ActionAddSupplier, &QAction::triggered, this, [this] {
        const auto& wizard = ClientServices().ShowSupplierWizard;
        // Without the wizard service or an object space the command does nothing.
        if (!wizard || !ObjectSpace)
            return;
        TNewObjectParams params;
        InitNewObjectParams(params);
        params.Settings = DialogSettingsNew;
        params.ObjectClass = ObjectSpace->GetSystem()->model().findClass(QStringLiteral("Supplier"));
        params.Parent = GetOwnerGroupNode(Tree->GetSelected());
        params.Tree = Tree;
        // Through the trees' own way to a new object: a failure of the wizard (a refused save above all)
        // is told once in the program's words, never thrown through the window's event loop.
        const TEditorOpener opener = [this, &wizard](osys::Object*,
                                                     const TNewObjectParams& p) -> osys::Object* {
            // The object handed to the opener is ignored: the wizard gets null in its place and
            // takes the details of the new supplier from p.
            return wizard(ObjectSpace, nullptr, p);
        };
        // When no supplier comes back, the selection stays where it was.
        if (osys::Object* supplier = NewObjectFromTree(ObjectSpace, opener, params))
            SelectPath(Tree, {supplier});
    });
    ConnectGuarded(ActionAddSupplierGroup, &QAction::triggered, this, [this] {
        TNewObjectParams params;
        InitNewObjectParams(params);
        params.Settings = DialogSettingsNew;
        params.ObjectClass = ObjectSpace->GetSystem()->model().findClass(QStringLiteral("SupplierGroup"));
        params.Parent = GetOwnerGroupNode(Tree->GetSelected());
        params.Tree = Tree;
        NewGroupFromTree(ObjectSpace, params);
    });
    ConnectGuarded(ActionUpdateSupplier, &QAction::triggered, this, [this] {
        if (osys::Object* o = TreeObject())
            EditObject(o);
        // Editing leaves the same node current, so no signal of the tree can be counted on; the
        // zones that follow it and the commands are refreshed here.
        TreeChanged();
    });
    ConnectGuarded(ActionDeleteSupplier, &QAction::triggered, this, [this] {
        osys::Object* o = TreeObject();
        if (!o)
            return;
        const TClientServices& s = ClientServices();
        // Groups and suppliers are deleted through different services, so the class is asked
        // first. A missing service leaves the object as it is.
        if (dynamic_cast<TSupplierGroup*>(o)) {
            if (s.DeleteGroupWithCheck)
                s.DeleteGroupWithCheck(o, 3, {}, nullptr);
        } else if (s.DeleteObjectWithCheck) {
            s.DeleteObjectWithCheck(o, 15, {});
        }
        TreeChanged();
    });
    ConnectGuarded(ActionInformSupplier, &QAction::triggered, this, [this] {
        if (osys::Object* o = TreeObject())
            ShowObjectInfo(o);
    });
    ConnectGuarded(ActionInformProductElement, &QAction::triggered, this, [this] {
        if (osys::Object* o = ProductObject())
            ShowObjectInfo(o);
    });
    ConnectGuarded(ActionFindProductElement, &QAction::triggered, this, [this] {
        // The window closes only when the locate callback reports success; otherwise the user
        // stays with the product here.
        osys::Object* o = ProductObject();
        if (o && locate_ && locate_(LocationOf(o), 7))
            reject();
    });
    // An error of a picker or of the database is shown; it never unwinds through the event loop.
    ConnectGuarded(ActionAddMaterial, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { AddMaterials(); }); });
    ConnectGuarded(ActionAddSortamentEx, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { AddInstances(); }); });
    // One handler serves both commands, because DeleteLinks takes the kind of product from the
    // open view.
    for (QAction* a : {ActionDeleteMaterial, ActionDeleteSortamentEx})
        ConnectGuarded(a, &QAction::triggered, this, [this] { ShowErrorsOf([this] { DeleteLinks(); }); });
    // triggered comes only from a user's action, not from setChecked. UpdateActions can therefore
    // set these marks to match the open view without calling SetTreeView again.
    ConnectGuarded(ActionMaterialAsTreeView, &QAction::triggered, this, [this](bool on) { SetTreeView(on); });
    ConnectGuarded(ActionSortamentExAsTreeView, &QAction::triggered, this,
                   [this](bool on) { SetTreeView(on); });
    ConnectGuarded(ActionExpand, &QAction::triggered, this, [this] { Tree->FullExpand(); });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] { CollapseTree(Tree); });
    // In a list view ProductTree() gives null and the command has no effect.
    ConnectGuarded(ActionExpandProductTreeView, &QAction::triggered, this, [this] {
        if (TcxBoldTreeView* tree = ProductTree())
            tree->FullExpand();
    });
    ConnectGuarded(ActionCollapseProductTreeView, &QAction::triggered, this, [this] {
        if (TcxBoldTreeView* tree = ProductTree())
            CollapseTree(tree);
    });
    ConnectGuarded(ActionPropDefs, &QAction::triggered, this, [this] {
        TClientServices::TPropDefManagerArgs args;
        args.owner = this;
        args.editing = EditMode();
        args.domains = kPropDefDomain;
        args.icon = windowIcon();
        args.helpKind = kPropDefHelpKind;
        if (const auto& manager = ClientServices().PropDefManager)
            manager(args);
    });
    ConnectGuarded(ActionCopyToClipBoard, &QAction::triggered, this,
                   [this] { CopyTextToClipboard(SelectedBar->PanelText(1)); });
    // toggled is used here, unlike for the tree switches, so that a mark changed by code takes
    // effect in the same way as one changed by the user.
    for (QAction* a : {ActionShowFastSearch, ActionViewToolBar, ActionViewStatusBar, ActionViewProperties,
                       ActionViewSelected, ActionViewCommentary})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    // Rejecting the dialog goes through done(), which stores a pending comment, so this command
    // needs no saving of its own.
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
}

// The marks of the commands are the state and the visibility of the bars and panels follows them.
// Code that wants to show or hide one should change the mark, since the next call here overrides
// the widget.
void TfrmSuppliers::ApplyViewCommands() {
    SearchBar->setVisible(ActionShowFastSearch->isChecked());
    ToolBar->setVisible(ActionViewToolBar->isChecked());
    StatusBar->setVisible(ActionViewStatusBar->isChecked());
    RightPanel->setVisible(ActionViewProperties->isChecked());
    SelectedBar->setVisible(ActionViewSelected->isChecked());
    CommentaryPanel->setVisible(ActionViewCommentary->isChecked());
}

void TfrmSuppliers::Search(int button) {
    SearchToolTree(ObjectSpace, *SearchBox, *Tree, button);
}

void TfrmSuppliers::SetObjectSpace(TObjectSpace* space) {
    // Binding the same space again is skipped once its system handle exists. A space that had no
    // evaluator left system_ empty, so a later call with that space tries again.
    if (space == ObjectSpace && system_)
        return;
    // Edit mode is left while the old space, its handles and the comment's link are still in
    // place.
    editMode_->Leave();
    // The trees are detached before the handles they read from are destroyed below.
    for (TcxBoldTreeView* tree : {Tree, MaterialTree, InstanceTree}) {
        tree->SetBoldHandle(nullptr);
        tree->SetVariables(nullptr);
        tree->SetReferenceHandle(nullptr);
    }
    Commentary->SetSystemHandle(nullptr);
    DescriptionView->SetSystemHandle(nullptr);
    // Done while supplierHandle_ still exists, so that its value becomes null and the lists drop
    // the objects of the old space.
    SetCurrentSupplier(nullptr);
    // The release runs against the order of creation: the variables refer to the supplier handle,
    // and both reference handles were built on the system handle.
    variables_.reset();
    supplierHandle_.reset();
    treeHandle_.reset();
    system_.reset();
    TObjectSpaceForm::SetObjectSpace(space);
    BindToolPropertiesZone(zones_ ? zones_->Properties : nullptr, space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    // Without an evaluator the handles stay null and the trees unbound, so the window is empty but
    // usable.
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        treeHandle_ =
            std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeElement"));
        supplierHandle_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("Supplier"));
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        // The variable is tied to the handle and not to one object, so the expressions of the
        // product trees see whatever supplier SetCurrentSupplier puts there.
        variables_->setHandle(QStringLiteral("varSupplier"), supplierHandle_.get());
        Tree->SetReferenceHandle(treeHandle_.get());
        SetRoots(Tree);
        Tree->SetBoldHandle(system_.get());
        for (TcxBoldTreeView* tree : {MaterialTree, InstanceTree}) {
            tree->SetVariables(variables_.get());
            SetRoots(tree);
            // These trees hang on the supplier handle and not on the system handle, so their
            // contents depend on the current supplier.
            tree->SetBoldHandle(supplierHandle_.get());
        }
        Commentary->SetSystemHandle(system_.get());
        DescriptionView->SetSystemHandle(system_.get());
        // One connection each however often the window is bound again.
        for (TcxBoldTreeView* tree : {Tree, MaterialTree, InstanceTree})
            disconnect(tree->selectionModel(), nullptr, this, nullptr);
        connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { TreeChanged(); });
        for (TcxBoldTreeView* tree : {MaterialTree, InstanceTree}) {
            connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this] { ProductChanged(); });
            // A changed selection alone refreshes only the commands; the current product, and with
            // it the comment, has its own connection above.
            connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { UpdateActions(); });
        }
    }
    // Carries the current node of the newly bound tree, or the lack of one, to the zones and the
    // commands. It also runs when the space is null.
    TreeChanged();
}

// The callback decides whether "Показать объект в справочнике" can be enabled, hence the refresh;
// an empty callback keeps it disabled.
void TfrmSuppliers::Prepare(TClientServices::TLocateCallback locate) {
    locate_ = std::move(locate);
    UpdateActions();
}

// Called from UpdateActions on many signals, so a failing read is reported later and counted as no
// object instead of being thrown.
osys::Object* TfrmSuppliers::TreeObject() const {
    try {
        osys::Object* object = Tree->GetCurrentObject();
        return object && !object->isDeleted() ? object : nullptr;
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// The notification passes the current node on, and the product zone turns it into
// SetCurrentSupplier. The commands are refreshed last, because they depend on the product that
// this leaves current.
void TfrmSuppliers::TreeChanged() {
    if (zones_) {
        zones_->Tree->NotifyDependants();
        zones_->Tree->UpdateView();
    }
    UpdateActions();
}

void TfrmSuppliers::ProductChanged() {
    // RefreshProducts raises this flag while it fills the views. The signals sent on the way would
    // otherwise drag the comment and the other followers through half-filled lists; it calls this
    // method itself once it has finished.
    if (syncing_)
        return;
    // The comment follows the product first, then the product's other followers.
    if (zones_) {
        zones_->Commentary->SourceChanged(zones_->Product);
        // The followers are told only while the product zone is active. A refill of the lists
        // caused by a step in the supplier tree thus does not replace what they show for the
        // supplier.
        if (zones_->Product->IsActive())
            zones_->Product->NotifyDependants();
    }
    UpdateActions();
}

void TfrmSuppliers::SetCurrentSupplier(TSupplier* supplier) {
    // A deleted supplier is treated as none, so supplier_ never starts out pointing at a deleted
    // object.
    if (supplier && supplier->isDeleted())
        supplier = nullptr;
    // The editor still holds a link of the previous supplier here, so its text is stored before
    // the supplier and the views move on.
    if (supplier != supplier_)
        StoreComment();
    supplier_ = supplier;
    // The handle gets its value before the refresh, because the product trees take their contents
    // from it. It is absent while the window is not bound.
    if (supplierHandle_)
        supplierHandle_->setValue(supplier);
    // The views are refilled even when the supplier is the same, so a repeated notification also
    // brings in products linked or unlinked since.
    RefreshProducts();
}

void TfrmSuppliers::RefreshProducts() {
    // Read before the views are emptied, so that the same product can be made current again if the
    // supplier still has it.
    osys::Object* current = ProductObject();
    {
        syncing_ = true;
        // The guard lowers the flag also when an expression throws; if it stayed raised,
        // ProductChanged would ignore each later change.
        auto guard = qScopeGuard([this] { syncing_ = false; });
        MaterialList->clear();
        InstanceList->clear();
        if (supplier_ && ObjectSpace && ObjectSpace->GetSystem()) {
            osys::ObjectSpace& system = *ObjectSpace->GetSystem();
            // The expression is evaluated with the supplier as its context; it leaves out
            // invisible products and sorts the rest by their display value.
            for (osys::Object* o : DeclaredObjects(
                     system, QStringLiteral("material->select(visible)->orderby(displayValue)"), supplier_))
                MaterialList->addTopLevelItem(MakeObjectItem(o, DisplayOfObject(o)));
            for (osys::Object* o : DeclaredObjects(
                     system, QStringLiteral("sortamentEx->select(visible)->orderby(displayValue)"),
                     supplier_)) {
                const QString shown = DisplayOfObject(o); // read before the row is made
                QTreeWidgetItem* item = MakeObjectItem(o, QString());
                item->setText(1, shown);
                InstanceList->addTopLevelItem(item);
            }
        }
        // Both trees are rebuilt, not just the open one, so switching the view later finds them up
        // to date.
        for (TcxBoldTreeView* tree : {MaterialTree, InstanceTree}) {
            SetRoots(tree);
            tree->DisplayAll();
        }
    }
    if (current)
        ShowProduct(current);
    // Called after the flag is down, and even when no product could be made current again, so that
    // an emptied view also clears the comment.
    ProductChanged();
}

// Numbers the views 0 to 3: material list, material tree, instance list, instance tree. With the
// second outer tab and its tree page open the result is 2 + 1 = 3, spvInstanceTree. The spv
// constants have to keep these values.
int TfrmSuppliers::ProductView() const {
    return ProductPages->currentIndex() == 0 ? MaterialPages->currentIndex()
                                             : 2 + InstancePages->currentIndex();
}

TcxBoldTreeView* TfrmSuppliers::ProductTree() const {
    switch (ProductView()) {
    case spvMaterialTree:
        return MaterialTree;
    case spvInstanceTree:
        return InstanceTree;
    default:
        return nullptr;
    }
}

// For each of the four views exactly one of ProductList and ProductTree is not null, so callers
// test one of them to learn whether a list or a tree is open.
QTreeWidget* TfrmSuppliers::ProductList() const {
    switch (ProductView()) {
    case spvMaterialList:
        return MaterialList;
    case spvInstanceList:
        return InstanceList;
    default:
        return nullptr;
    }
}

// Gives the current object of the open view only; the hidden views may have another current item.
// A deleted object counts as none, and so does one whose reading failed, with the error told
// later.
osys::Object* TfrmSuppliers::ProductObject() const {
    osys::Object* object = nullptr;
    if (QTreeWidget* list = ProductList()) {
        object = list->currentItem() ? ObjectOfItem(list->currentItem()) : nullptr;
    } else if (TcxBoldTreeView* tree = ProductTree()) {
        try {
            // A sortament-material node counts as its material here, while a group or a sortament
            // is returned as itself. Callers that need a real product therefore check the class.
            object = ProductOfNode(tree->GetCurrentObject());
        } catch (...) {
            TellLater(std::current_exception());
            object = nullptr;
        }
    }
    return object && !object->isDeleted() ? object : nullptr;
}

void TfrmSuppliers::ShowProduct(osys::Object* object) {
    if (!object)
        return;
    if (QTreeWidget* list = ProductList()) {
        // Rows are compared by object identity. A product missing from the list leaves the current
        // row as it is.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (ObjectOfItem(list->topLevelItem(i)) == object) {
                list->setCurrentItem(list->topLevelItem(i));
                list->scrollToItem(list->topLevelItem(i));
                return;
            }
        return;
    }
    // An instance lies two levels below its sortament, under the pair, so it is reached by a path;
    // other objects are looked up directly.
    if (ProductView() == spvInstanceTree && dynamic_cast<TSortamentEx*>(object))
        ShowInstanceInTree(object);
    else if (TcxBoldTreeView* tree = ProductTree())
        SelectPath(tree, {object});
}

// The node of the path's first object found in the tree, then each further object among the
// children of the node before; the last node reached is selected.
bool TfrmSuppliers::SelectPath(TcxBoldTreeView* tree, const std::vector<osys::Object*>& path) {
    // A path that starts with null is refused, which DeleteLinks needs when an instance has no
    // sortament to go back to.
    if (path.empty() || !path.front())
        return false;
    TBoldTreeNode node = tree->LocateObject(path.front(), false);
    // Only a node that holds exactly this object counts; if the search ends on another one, the
    // object is taken as not found.
    if (!node || node.Object() != path.front())
        return false;
    QAbstractItemModel* model = tree->model();
    for (size_t i = 1; i < path.size(); ++i) {
        const QModelIndex parent = node.Index();
        tree->expand(parent);
        // The trees make their nodes on demand, so the children must be fetched before the rows
        // are counted; otherwise a node not opened so far would look empty.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        TBoldTreeNode child;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            TBoldTreeNode candidate = tree->NodeOf(model->index(row, 0, parent));
            if (candidate.Object() == path[i]) {
                child = candidate;
                break;
            }
        }
        // With the path {sortament, pair, instance} and no node for the instance, the loop stops
        // at i = 2 and the pair is selected. The result is still true, so it says that something
        // was selected, not that the end was reached.
        if (!child)
            break;
        node = child;
    }
    tree->ShowNode(node, false);
    return true;
}

void TfrmSuppliers::ShowInstanceInTree(osys::Object* instance) {
    auto* ex = dynamic_cast<TSortamentEx*>(instance);
    TSortamentMaterial* pair = ex ? ex->GetSortamentMaterial() : nullptr;
    TSortament* sortament = pair ? pair->GetSortament() : nullptr;
    // The chain from instance to pair to sortament can break at each step; without a sortament the
    // path has no start and the selection stays.
    if (!sortament)
        return;
    // The instances of the pair come in one load rather than one by one as the nodes read them.
    if (osys::persist::Persistence* persistence = ObjectSpace ? ObjectSpace->SystemPersistence() : nullptr) {
        const int member = pair->classInfo()->memberIndex(QStringLiteral("sortamentEx"));
        try {
            // The load only saves time. If the member is unknown it is skipped, and if it fails
            // the error is told later and the path is walked all the same.
            if (member >= 0)
                persistence->fetchLink({pair}, member);
        } catch (...) {
            TellLater(std::current_exception());
        }
    }
    SelectPath(InstanceTree, {sortament, pair, instance});
}

void TfrmSuppliers::SetTreeView(bool tree) {
    // Read before the page changes, because ProductObject() looks at the open view; afterwards it
    // would give the product of the other one.
    osys::Object* current = ProductObject();
    QTabWidget* pages = ProductView() < spvInstanceList ? MaterialPages : InstancePages;
    pages->setCurrentIndex(tree ? 1 : 0);
    pages->currentWidget()->setFocus();
    ShowProduct(current);
    // The inner pages have no change handler of their own, so the followers are told here, also
    // when the product does not occur in the new view.
    ProductChanged();
}

// A command: a tree that could not be read again fails it, told by the command's guard.
void TfrmSuppliers::CollapseTree(TcxBoldTreeView* tree) {
    tree->FullCollapse();
    // The roots are set again and the tree is read anew, so collapsing also serves as a refresh.
    SetRoots(tree);
    tree->DisplayAll();
    // If the rebuilt tree has no selected node, the first row is made current so that the commands
    // have an object to work on. An empty tree is left as it is.
    if (!tree->GetSelected() && tree->model()->rowCount() > 0) {
        const QModelIndex first = tree->model()->index(0, 0);
        tree->setCurrentIndex(first);
        tree->scrollTo(first);
    }
    tree->setFocus();
}

// True means that the editor may move on: the text was applied, or there was nothing to store
// because the editor is read-only or its link is missing or deleted. False comes only from
// Apply(), and the comment zone then keeps the editor on its link.
bool TfrmSuppliers::StoreComment() {
    TBusinessClassesRoot* owner = Commentary->GetOwnerObject();
    if (!Commentary->IsEditable() || !owner || owner->isDeleted())
        return true;
    return Commentary->Apply();
}

void TfrmSuppliers::AddMaterials() {
    const auto& pick = ClientServices().SelectMaterialOrGroup;
    // Fixed before the picker opens, so the callback adds to the supplier for which the command
    // was started.
    TSupplier* supplier = supplier_;
    if (!pick || !supplier || !ObjectSpace)
        return;
    // The callback captures this by reference, so it may run only until pick() returns.
    osys::Object* last = nullptr;
    TVodudoruDelectParams record;
    InitVodudoruDelectParams(record, [this, supplier, &last](TVodudoruDelectParams& r) {
        // The materials chosen at once are one edit, saved as the picker hands them over; refused, none
        // of them is linked.
        osys::Object* shown = last;
        // The block moves last forward as it goes. If the change is refused, last falls back to
        // its earlier value, since a material that was not linked after all should not be made
        // current below.
        if (!ChangeInUndoBlock(
                GetUndoManager(), ObjectsText(r.Result ? *r.Result : std::vector<osys::Object*>{}), [&] {
                    for (osys::Object* o : r.Result ? *r.Result : std::vector<osys::Object*>{}) {
                        // Objects the user's categories do not permit are passed over without a
                        // word.
                        auto* material = dynamic_cast<TMaterial*>(o);
                        if (!material || !Permitted(material))
                            continue;
                        // A material already linked is not added a second time but still becomes
                        // last, so choosing it again leads the user to it.
                        if (!supplier->GetProduct().Includes(material))
                            supplier->GetProduct().Add(material);
                        last = material;
                    }
                }))
            last = shown;
    });
    record.HelpContext = kPickerHelpContext;
    record.StartObject = ProductObject();
    pick(ObjectSpace, record);
    // The views are read again once the picker has returned, however many materials were linked
    // meanwhile.
    RefreshProducts();
    ShowProduct(last);
}

void TfrmSuppliers::AddInstances() {
    const auto& pick = ClientServices().ShowSortamentExSelect;
    TSupplier* supplier = supplier_;
    if (!pick || !supplier || !ObjectSpace)
        return;
    // Only an instance can serve as the starting point; with a sortament or a pair as the current
    // node the picker starts from null.
    osys::Object* start = dynamic_cast<TSortamentEx*>(ProductObject());
    osys::Object* last = pick(
        ObjectSpace, start,
        [this, supplier](void*, osys::Object* instance) {
            auto* ex = dynamic_cast<TSortamentEx*>(instance);
            // Objects of another class, not permitted or already linked are passed over. The
            // others are linked one call at a time, so each is an undo step of its own, unlike
            // materials, which share one.
            if (!ex || !Permitted(ex) || supplier->GetProduct().Includes(ex))
                return;
            ChangeInUndoBlock(GetUndoManager(), ObjectsText({ex}), [&] { supplier->GetProduct().Add(ex); });
        },
        nullptr);
    RefreshProducts();
    // Shows what the picker returned, whether or not this call linked it; null changes nothing.
    ShowProduct(last);
}

// Gathers the products whose links are to go. The caller must have checked that there is a
// supplier, since the tree branch uses supplier_ without asking.
std::vector<osys::Object*> TfrmSuppliers::CollectUnlinked() const {
    std::vector<osys::Object*> objects;
    const int view = ProductView();
    if (QTreeWidget* list = ProductList()) {
        // The current row is taken even if it is not part of the selection, and it comes first;
        // AddUnique keeps it from appearing twice.
        AddUnique(objects, list->currentItem() ? ObjectOfItem(list->currentItem()) : nullptr);
        for (QTreeWidgetItem* item : list->selectedItems())
            AddUnique(objects, ObjectOfItem(item));
        return objects;
    }
    osys::persist::Persistence* persistence = ObjectSpace ? ObjectSpace->SystemPersistence() : nullptr;
    TcxBoldTreeView* tree = ProductTree();
    if (!tree || !persistence)
        return objects;
    // Holds the supplier's products of the kind shown in the open tree, against which the contents
    // of each selected branch are matched.
    osys::ObjectList supplied;
    if (view == spvMaterialTree) {
        for (TMaterial* o : supplier_->GetMaterial())
            supplied.add(o);
    } else {
        for (TSortamentEx* o : supplier_->GetSortamentEx())
            supplied.add(o);
    }
    const osys::ClassInfo* materialClass = persistence->space().model().findClass(QStringLiteral("Material"));
    for (osys::Object* node : SelectedObjects(tree)) {
        // In the material tree everything that is not a TAbsTreeNode counts as a product. In the
        // sortament tree only an instance does, so a selected pair is treated as a branch and
        // stands for its instances.
        if (view == spvMaterialTree ? !dynamic_cast<TAbsTreeNode*>(node)
                                    : bool(dynamic_cast<TSortamentEx*>(node))) {
            AddUnique(objects, node);
            continue;
        }
        // A group or a sortament stands for the supplier's products below it.
        osys::ObjectList below;
        // The contents of a branch are asked from the persistence layer and not from the tree, so
        // branches the user has never opened are covered too.
        if (view == spvMaterialTree) {
            TAbsTreeManager manager(*persistence);
            manager.GetChildObjects(node->classInfo(), materialClass, tsElements, true, node, below);
        } else {
            TFastSortamentEx(*persistence, ObjectSpace->Connection())
                .LoadObjects(node, below, QString(), nullptr, nullptr);
        }
        // If a group holds 50 materials and the supplier is linked to 3 of them, those 3 are
        // added.
        IntersectObjectLists(supplied, below);
        for (osys::Object* o : below)
            AddUnique(objects, o);
    }
    return objects;
}

void TfrmSuppliers::DeleteLinks() {
    // The question comes before the collecting, which may have to load whole branches; without a
    // supplier it is not asked at all.
    if (!supplier_ ||
        !ConfirmDlg(QStringLiteral("Удалить связь производителя/поставщика с выделенными объектами?")))
        return;
    const int view = ProductView();
    // Products without a link to this supplier drop out here, so a stray object in the selection
    // removes nothing.
    const std::vector<TSupplierProduct*> links = FindProductLinks(supplier_, CollectUnlinked());
    if (links.empty())
        return;
    // The first row after the focused one that stays (a following row going too is passed over).
    osys::Object* shown = nullptr;
    if (QTreeWidget* list = ProductList()) {
        // With the rows A, B, C, D, the focus on B, and B and C going, the search starts at C,
        // skips it and settles on D. Without a current row the index is -1 + 1 = 0, and row > 0
        // ends the loop at once.
        for (int row = list->indexOfTopLevelItem(list->currentItem()) + 1;
             row > 0 && row < list->topLevelItemCount() && !shown; ++row) {
            osys::Object* next = ObjectOfItem(list->topLevelItem(row));
            if (std::none_of(links.begin(), links.end(),
                             [next](TSupplierProduct* link) { return link->GetProduct() == next; }))
                shown = next;
        }
    }
    std::vector<osys::Object*> path;
    // In a tree the place to return to is the parent of a single removed product: sortament and
    // pair for an instance, the owning group for a material. It is worked out now, while the link
    // still leads to its product. After removing several links no node is chosen here.
    if (links.size() == 1 && !ProductList()) {
        osys::Object* product = links.front()->GetProduct();
        if (auto* ex = dynamic_cast<TSortamentEx*>(product)) {
            TSortamentMaterial* pair = ex->GetSortamentMaterial();
            path = {pair ? pair->GetSortament() : nullptr, pair};
        } else if (auto* leaf = dynamic_cast<TAbsTreeElement*>(product)) {
            path = {leaf->GetPartOf()};
        }
    }
    // The comment of a link going away is not stored into it.
    if (auto* owner = Commentary->GetOwnerObject();
        std::find(links.begin(), links.end(), owner) != links.end())
        Commentary->SetOwnerObject(nullptr);
    // The products are read before the links are deleted, because the text of the undo block names
    // them.
    std::vector<osys::Object*> products;
    for (TSupplierProduct* link : links)
        products.push_back(link->GetProduct());
    // All links go in one block, so a single undo brings them back together.
    ChangeInUndoBlock(GetUndoManager(), ObjectsText(products), [&] {
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            (*it)->deleteObject();
    });
    RefreshProducts();
    if (QTreeWidget* list = ProductList()) {
        // The refresh may have made a row current again. It is dropped first, so that when no
        // following row remains nothing is chosen.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        ShowProduct(shown);
    } else if (!path.empty()) {
        SelectPath(view == spvMaterialTree ? MaterialTree : InstanceTree, path);
    }
    // Told in any case, since the steps above may leave the current item unchanged and then send
    // no signal.
    ProductChanged();
}

void TfrmSuppliers::UpdateActions() {
    // The rules below ask the zones which of them is active, so calls that come before the zones
    // exist do nothing.
    if (!zones_)
        return;
    const bool readOnly = editMode_->ReadOnly();
    const bool editing = EditMode();
    const bool treeActive = zones_->Tree->IsActive();
    const bool treeObject = TreeObject() != nullptr;
    ActionEditMode->setVisible(!readOnly);
    // Edit mode decides whether the changing commands are visible, the active zone whether they
    // are enabled. The second rule is what keeps commands with the same key apart.
    ActionAddSupplierGroup->setVisible(editing);
    ActionAddSupplierGroup->setEnabled(editing && treeActive);
    // These three need a current object in the tree as well; of the tree's editing commands only
    // the new group does without one.
    for (QAction* a : {ActionAddSupplier, ActionUpdateSupplier, ActionDeleteSupplier}) {
        a->setVisible(editing);
        a->setEnabled(editing && treeActive && treeObject);
    }
    ActionInformSupplier->setEnabled(treeActive && treeObject);
    ActionExpand->setEnabled(treeActive);
    ActionCollapse->setEnabled(treeActive);

    const bool productActive = zones_->Product->IsActive();
    const int view = ProductView();
    osys::Object* product = ProductObject();
    // Here a permission that cannot be read counts as not given, so a mere refresh of the commands
    // raises no error.
    const bool permitted = productActive && GuardedDisplay([product] { return Permitted(product); }, false);
    ActionInformProductElement->setEnabled(permitted);
    ActionFindProductElement->setEnabled(permitted && bool(locate_));
    const bool materials = view == spvMaterialList || view == spvMaterialTree;
    const bool treeView = view == spvMaterialTree || view == spvInstanceTree;
    ActionMaterialAsTreeView->setVisible(materials);
    ActionMaterialAsTreeView->setEnabled(materials);
    // The mark is set from the open view, so it is right after a change of tab as well as after
    // the command itself.
    ActionMaterialAsTreeView->setChecked(view == spvMaterialTree);
    ActionSortamentExAsTreeView->setVisible(!materials);
    ActionSortamentExAsTreeView->setEnabled(!materials);
    ActionSortamentExAsTreeView->setChecked(view == spvInstanceTree);
    for (QAction* a : {ActionExpandProductTreeView, ActionCollapseProductTreeView}) {
        a->setVisible(treeView);
        a->setEnabled(treeView && productActive);
    }
    // One row for materials and one for instances, so both pairs follow the same rules. Linking
    // needs a supplier. Unlinking needs a permitted current product of the row's class: with a
    // sortament as the current node, kind is false and "Удалить связь" is disabled.
    const struct {
        QAction *link, *unlink;
        bool shown;
        bool kind;
    } commands[] = {{ActionAddMaterial, ActionDeleteMaterial, editing && materials,
                     bool(dynamic_cast<TMaterial*>(product))},
                    {ActionAddSortamentEx, ActionDeleteSortamentEx, editing && !materials,
                     bool(dynamic_cast<TSortamentEx*>(product))}};
    for (const auto& c : commands) {
        c.link->setVisible(c.shown);
        c.link->setEnabled(c.shown && productActive && supplier_);
        c.unlink->setVisible(c.shown);
        c.unlink->setEnabled(c.shown && productActive && c.kind && permitted);
    }
    ActionPropDefs->setEnabled(bool(ClientServices().PropDefManager));

    // The path is that of the product while its zone is active and of the supplier tree's object
    // otherwise. An object that is no TAbsTreeElement gives an empty text.
    SelectedBar->SetPanelText(1, ReadOrEmpty([this, productActive] {
                                  auto* element = dynamic_cast<TAbsTreeElement*>(
                                      productActive ? ProductObject() : TreeObject());
                                  return element ? element->GetPathDisplayValue() : QString();
                              }));
}

void TfrmSuppliers::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
    if (auto* pane = PaneOf<IPropertiesPane>(zones_->Properties))
        pane->SetAnalogSearch(false);
    // done() switches the zones off when the window closes, and the same window can be shown
    // again, so they are switched on at each showing.
    zones_->Activate(true);
    Tree->DisplayAll();
    Tree->setFocus();
    // Set in addition to the focus, because UpdateActions asks the zones and not the focus which
    // commands to enable. Each showing thus starts with the supplier commands.
    zones_->SetActiveZone(zones_->Tree);
    UpdateActions();
}

// Every way of closing the dialog by accept or reject comes through here, which makes it the place
// for the last store.
void TfrmSuppliers::done(int result) {
    zones_->Activate(false);
    // Must precede Leave(): once the editor is read-only, StoreComment has nothing to store and
    // the text would be passed over.
    StoreComment();
    editMode_->Leave();
    TObjectSpaceForm::done(result);
}

void TfrmSuppliers::TrackedFormNotify(quint8 code) {
    // Only this code ends edit mode; any notification refreshes the commands.
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TfrmSuppliers::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    // The property name and the set of actions must match SaveSettings, or a mark would be saved
    // and not restored.
    for (QAction* a : {ActionViewToolBar, ActionViewStatusBar, ActionViewProperties, ActionViewSelected,
                       ActionShowFastSearch, ActionViewCommentary})
        settings->ReadBooleanProperty(a, QStringLiteral("checked"));
    // The present sizes serve as defaults, so without stored values the panels keep their extent.
    const int right = settings->ReadInteger(QStringLiteral("pnlRight.width"), RightPanel->width());
    // Despite the key's name the value is a height; SaveSettings writes it under the same key.
    const int comment =
        settings->ReadInteger(QStringLiteral("pnlCommentary.width"), CommentaryPanel->height());
    const int total = std::max(RightSplitter->width(), right + 200);
    // With a splitter 980 wide and a right panel of 260 the parts become 326, 394 and 260: a third
    // for the tree, the rest for the products.
    RightSplitter->setSizes({total / 3, total - total / 3 - right, right});
    // Leaves at least 100 for the product views. A splitter only 30 high with a stored comment
    // height of 120 gives max(30, 220) = 220, split into 100 and 120.
    const int height = std::max(ProductSplitter->height(), comment + 100);
    ProductSplitter->setSizes({height - comment, comment});
    // Needed even though toggled is connected: a mark that already had the stored value sends no
    // signal.
    ApplyViewCommands();
}

void TfrmSuppliers::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (QAction* a : {ActionViewToolBar, ActionViewStatusBar, ActionViewProperties, ActionViewSelected,
                       ActionShowFastSearch, ActionViewCommentary})
        settings->WriteBooleanProperty(a, QStringLiteral("checked"));
    // The sizes are read from the widgets themselves, while the visibility is saved through the
    // marks above.
    settings->WriteIntegerValue(QStringLiteral("pnlRight.width"), RightPanel->width());
    settings->WriteIntegerValue(QStringLiteral("pnlCommentary.width"), CommentaryPanel->height());
}

void ShowSuppliers(TObjectSpace* space, TClientServices::TLocateCallback locate, QWidget* owner) {
    if (!space)
        return;
    // The owner is used only by the function that creates the window; it has no effect on one that
    // exists already.
    TfrmSuppliers* window = Window().Get([owner] { return new TfrmSuppliers(owner); });
    // Binding comes first, since Prepare refreshes the commands from the bound trees, and both
    // come before the modal call. When the same space is still bound, this returns at once and the
    // trees keep their state.
    window->SetObjectSpace(space);
    window->Prepare(std::move(locate));
    window->ShowModal();
}

TfrmSuppliers* ExistingSuppliers() {
    return Window().Existing();
}

void RegisterSuppliersTool() {
    // Other code opens the window through this service entry and needs no knowledge of the class;
    // the arguments supply the space, the locate callback and the owner.
    ClientServices().Suppliers = [](const TClientServices::TWindowArgs& args) {
        ShowSuppliers(ToolSpace(args), args.locate, args.owner);
    };
}
