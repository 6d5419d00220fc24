/*
 * Implements the modal window in which composite materials are browsed and, in edit mode, their
 * components added, changed and removed. Choosing a node in the tree notifies the zones; the grid
 * zone passes the material to SetCurrentMaterial, and RefreshPages fills three pages from its
 * links: the composition, the recipe, and the composites it belongs to. UpdateActions derives the
 * state of the commands from the active zone, the page, the focused row and the edit mode. The
 * editing commands lock the materials, make the change, refill the pages and unlock through scope
 * guards. Callers bind the space first, then prepare the start object, then show the window.
 */
#include "Client/tools/composites/Composites.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/TreeExplorer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/ToolZonedWindow.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/composites/BandedList.h"
#include "Client/tools/composites/ComponentEditor.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/TreeExplorerAdapters.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/kxSearchBox.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kRightsRow = 44;
constexpr int kHelpContext = 828;
constexpr int kNotFoundReasons = 7;
constexpr int kPropertiesOptions =
    54; // the properties panel: tool bar, filter combo, copy and paste, ordering

// The holder is created on the first call and lives until the program ends. ShowComposites obtains
// the window through it, while ExistingComposites asks for one without supplying a way to create
// it.
TSingleInstance<TfrmComposites>& Window() {
    static TSingleInstance<TfrmComposites> window;
    return window;
}

// The module made here is the one that NewComponent and EditComponent later get from the edit mode
// and cast back to this type to register what they hold.
TToolEditModeSetup CompositesEditModeSpec() {
    TToolEditModeSetup setup;
    setup.rightsRow = kRightsRow;
    setup.moduleFactory = [](rc::TCustomRCManager& manager) {
        return std::make_unique<rc::TqorRCModuleComposites>(manager);
    };
    return setup;
}

// Gives an empty text for null and for objects that have no location. The drag factory takes the
// empty text as a sign that there is nothing to drag.
QString LocationOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? selectable->DefaultLocation() : QString();
}

// Used by UpdateActions, which runs on each change of focus, so a failed read must not escape: it
// is handed to TellLater and counts as not permitted.
bool Permitted(TMaterial* material) {
    try {
        return material && !material->isDeleted() && material->GetCategoriesPermited();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

// The links of a material sorted by the name of the material at the far end.
std::vector<TComposite*> SortedLinks(const TCompositeList& list, bool byMember) {
    // The links are copied so that sorting leaves the model's own list in its order.
    std::vector<TComposite*> links;
    for (TComposite* l : list)
        links.push_back(l);
    // A link without a material at the far end is compared by an empty name, so it can still be
    // sorted and displayed.
    auto name = [byMember](TComposite* l) {
        TMaterial* m = byMember ? l->GetCompositeMembers() : l->GetCompositeOwners();
        return m ? m->GetName() : QString();
    };
    // The sort is stable, so materials with equal names keep the order of the list and rows do not
    // swap places from one refresh to the next.
    std::stable_sort(links.begin(), links.end(),
                     [&](TComposite* a, TComposite* b) { return name(a).localeAwareCompare(name(b)) < 0; });
    return links;
}

} // namespace

// ---- Zones -------------------------------------------------------------------------------------------

int TCompositesGridZone::PageKind() {
    // The kind is the tab index plus one, which ties the order of the tabs to the order of the
    // constants. An inactive zone answers cpkNone whatever page is open, and this is how
    // UpdateActions switches the row commands off while the user is elsewhere.
    return IsActive() ? form_->PageIndex() + 1 : cpkNone;
}

// What the row stands for depends on the page: the composition share, the recipe share, or on the
// last page the composite itself. The dependent panels receive this object, so a failed read gives
// them null instead of an exception.
osys::Object* TCompositesGridZone::GetCurrentObject() {
    TComposite* link = form_->FocusedLink();
    if (!link)
        return nullptr;
    try {
        switch (form_->PageIndex()) {
        case 0:
            return link->GetPartSostav();
        case 1:
            return link->GetPartRecept();
        default:
            return link->GetCompositeOwners();
        }
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Matches the three page widgets themselves. A null control is refused explicitly, so it cannot be
// taken for a page.
bool TCompositesGridZone::OwnsControl(QWidget* control) {
    for (int i = 0; i < 3; ++i)
        if (control && control == form_->Page(i))
            return true;
    return false;
}

void TCompositesGridZone::Activated() {
    QTreeWidget* page = form_->Page(form_->PageIndex());
    // A page without a current row gets its first one before the base class activates the zone, so
    // the zone has an object to offer. An empty page stays without one.
    if (!page->currentItem() && page->topLevelItemCount() > 0)
        page->setCurrentItem(page->topLevelItem(0));
    TCustomZone::Activated();
    // Runs after the activation, because PageKind answers cpkNone until the zone is active.
    form_->UpdateActions();
}

void TCompositesGridZone::SourceChanged(TCustomZone* source) {
    // If the source has no object or one that is not a material, the cast gives null and the pages
    // are emptied.
    form_->SetCurrentMaterial(dynamic_cast<TMaterial*>(source ? source->GetCurrentObject() : nullptr));
}

QWidget* TCompositesGridZone::GetControl() {
    return form_->GridPages;
}

// The zones take the form's widgets as they are at this moment, so the layout has to be built
// before the manager.
TCompositesZonesManager::TCompositesZonesManager(TfrmComposites* form) : TZonesManager(form, nullptr) {
    Tree = AddZone<TToolTreeZone>(form->Tree);
    Grid = AddZone<TCompositesGridZone>(form);
    Description = AddZone<TToolDescriptionZone>(form->DescriptionView, [](osys::Object* object) {
        // A share describes its component material.
        if (auto* part = dynamic_cast<TCompositePart*>(object)) {
            TComposite* link = part->GetComposite();
            return static_cast<osys::Object*>(link ? link->GetCompositeMembers() : nullptr);
        }
        return object;
    });
    Properties = AddToolPropertiesZone(*this, form->PropertiesSite, kPropertiesOptions);
}

void TCompositesZonesManager::BuildDependencies() {
    AddTreeAndListDependencies(*this, Tree, Grid, {Properties, Description});
}

// ---- Window ------------------------------------------------------------------------------------------

TfrmComposites::TfrmComposites(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmComposites"));
    setWindowTitle(QStringLiteral("Композиционные материалы"));
    resize(900, 640);
    SetHelpContext(kHelpContext);
    SetUpToolZones(this, CompositesEditModeSpec(), editMode_, zones_, [this] {
        // The layout comes first: BuildCommands puts its actions into the bars and attaches menus
        // to the pages made there.
        BuildLayout();
        BuildCommands();
    });
}

// The tree is a child widget and is destroyed by the base class, after the handles held as members
// are gone. It is detached from them here so that it does not outlive handles it still points to.
TfrmComposites::~TfrmComposites() {
    TearDownToolZones(*editMode_, zones_);
    Tree->SetBoldHandle(nullptr);
    Tree->SetReferenceHandle(nullptr);
}

void TfrmComposites::BuildLayout() {
    const TToolFrame frame = MakeToolFrame(this, "mwComposites", QStringLiteral("Быстрый поиск"),
                                           [this](int button) { Search(button); });
    QMainWindow* main = frame.Main;
    MainBar = frame.MainBar;
    ToolBar = frame.ToolBar;
    SearchBar = frame.SearchBar;
    SearchBox = frame.SearchBox;

    auto* central = new QSplitter(Qt::Horizontal, main);
    central->setObjectName(QStringLiteral("spMain"));
    auto* left = new QWidget(central);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Tree = new TcxBoldTreeView(left);
    // A second Escape in the search field goes back to the tree it searches.
    SearchBox->FocusBack = [this]() -> QWidget* { return Tree; };
    Tree->setObjectName(QStringLiteral("btvComposites"));
    Tree->setHeaderHidden(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->SetNodeExpansion(osys::NodeExpansion::neDemand);
    // A dragged node carries its location, for the favourites and the other windows that take one.
    Tree->setDragEnabled(true);
    Tree->SetDragDataFactory([this]() -> QMimeData* {
        osys::Object* object = TreeObject();
        const QString text = LocationOf(object);
        // The empty test also covers a null object, whose location is empty, so the space is not
        // asked of a null pointer.
        return text.isEmpty() ? nullptr : new TLocationDragObject(text, &object->space());
    });
    const TCatalogueTreeDeclaration& declaration =
        ToolDeclarations(QStringLiteral("composites")).Tree(QStringLiteral("btvComposites"));
    // Only the node descriptions are set here. The roots follow in SetObjectSpace, once there is a
    // system to evaluate them against.
    Tree->GetBoldProperties()->setNodeDescriptions(declaration.nodes);
    if (TdmCommonUtils* dm = dmCommonUtils())
        Tree->SetImages(dm->ImageListTreeView);
    // A node's child lists come from the database in one load, not one object at a time.
    connect(Tree, &TcxBoldTreeView::BeforeLoadChildren, this, [this](const TBoldTreeNode& node) {
        osys::persist::Persistence* persistence = ObjectSpace ? ObjectSpace->SystemPersistence() : nullptr;
        osys::Object* parent = node.Object();
        // The index is negative for a class without a "parts" member; such a node skips the
        // preloading and opens in the ordinary way.
        const int parts = parent ? parent->classInfo()->memberIndex(QStringLiteral("parts")) : -1;
        if (!persistence || parts < 0)
            return;
        try {
            persistence->fetchLink({parent}, parts);
        } catch (...) {
            TellLater(std::current_exception());
            // The children then load one by one as the expressions read them.
        }
    });
    leftLayout->addWidget(Tree, 1);
    SelectedStrip = new QWidget(left);
    SelectedStrip->setObjectName(QStringLiteral("pnlSelected"));
    auto* strip = new QHBoxLayout(SelectedStrip);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->addWidget(new QLabel(QStringLiteral("Выбранный объект"), SelectedStrip));
    SelectedPath = new QLabel(SelectedStrip);
    SelectedPath->setObjectName(QStringLiteral("lbSelectedPath"));
    // Names in the path may contain characters such as "<", which must be shown and not read as
    // markup.
    SelectedPath->setTextFormat(Qt::PlainText);
    strip->addWidget(SelectedPath, 1);
    // Inserted at position 0, the strip stands above the tree although the tree was added earlier.
    leftLayout->insertWidget(0, SelectedStrip);
    central->addWidget(left);

    RightPanel = new QWidget(central);
    RightPanel->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(RightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RightSplitter = new QSplitter(Qt::Vertical, RightPanel);
    RightSplitter->setObjectName(QStringLiteral("spRight"));
    GridPages = new QTabWidget(RightSplitter);
    GridPages->setObjectName(QStringLiteral("pcGrid"));
    const QStringList shareHeaders = {QStringLiteral("Компонент"), QStringLiteral("Содержание"),
                                      QStringLiteral("Ед.измерения")};
    // The two share pages have the same columns and are filled from the same links in the same
    // order. GridFocusChanged depends on this when it carries a row number from one to the other.
    pages_[0] = MakeToolList(GridPages, "grdSostav", shareHeaders, QAbstractItemView::SingleSelection);
    pages_[1] = MakeToolList(GridPages, "grdRecept", shareHeaders, QAbstractItemView::SingleSelection);
    pages_[2] = MakeMemberOfList(GridPages);
    GridPages->addTab(pages_[0], QStringLiteral("Состав"));
    GridPages->addTab(pages_[1], QStringLiteral("Рецептура"));
    GridPages->addTab(pages_[2], QStringLiteral("Входит в состав"));
    RightPages = MakeInfoTabs(RightSplitter, &PropertiesSite, &DescriptionView);
    RightSplitter->addWidget(GridPages);
    RightSplitter->addWidget(RightPages);
    rightLayout->addWidget(RightSplitter);
    central->addWidget(RightPanel);
    main->setCentralWidget(central);

    StatusBar = new TStatusPanelBar(main);
    StatusBar->setObjectName(QStringLiteral("sbStatus"));
    StatusBar->AddPanel(60, QStringLiteral("Режим"));
    StatusBar->AddPanel(160);
    main->setStatusBar(StatusBar);

    for (int i = 0; i < 3; ++i) {
        connect(pages_[i], &QTreeWidget::currentItemChanged, this, [this, i] { GridFocusChanged(i); });
        connect(pages_[i], &QTreeWidget::itemDoubleClicked, this, [this, i] { RowActivated(i); });
    }
    // Another tab means another current object, so the dependent panels are told, but just while
    // the grid is the active zone. The commands are updated in any case, since they depend on the
    // page.
    connect(GridPages, &QTabWidget::currentChanged, this, [this] {
        if (zones_ && zones_->Grid->IsActive())
            zones_->Grid->NotifyDependants();
        UpdateActions();
    });
}

// "Входит в состав": the composite, then its composition and recipe shares under their bands; the
// ellipsis of a share's content opens that share's information.
QTreeWidget* TfrmComposites::MakeMemberOfList(QWidget* parent) {
    auto* list = new TBandedList(parent);
    list->setObjectName(QStringLiteral("grdMemberOf"));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({QStringLiteral("Композиционный материал"), QStringLiteral("Содержание"),
                           QStringLiteral("Ед.измерения"), QStringLiteral("Содержание"),
                           QStringLiteral("Ед.измерения")});
    // The empty band over column 0 is needed as a spacer. Bands are laid side by side from the
    // left, so without it the composition band would start over the composite's name and not over
    // columns 1 and 2.
    list->AddBand(QString(), 0, 1);
    list->AddBand(QStringLiteral("Состав"), 1, 2);
    list->AddBand(QStringLiteral("Рецептура"), 3, 2);
    auto* ellipsis = new TGridEllipsisDelegate(
        [this, list](const QModelIndex& cell) {
            QTreeWidgetItem* item = list->topLevelItem(cell.row());
            // The row is resolved at the moment of the click, and a link deleted in the meantime
            // is ignored. Column 1 leads to the composition share and column 3 to the recipe
            // share; a missing share opens nothing.
            auto* link = dynamic_cast<TComposite*>(item ? ObjectOfItem(item) : nullptr);
            if (!link || link->isDeleted())
                return;
            ShowErrorsOf([&] {
                if (TCompositePart* share =
                        cell.column() == 1 ? link->GetPartSostav() : link->GetPartRecept())
                    ShowObjectInfo(share);
            });
        },
        list);
    list->setItemDelegateForColumn(1, ellipsis);
    list->setItemDelegateForColumn(3, ellipsis);
    return list;
}

void TfrmComposites::BuildCommands() {
    ActionInform = MakeToolAction(this, "ActionInform", "Подробнее...", Qt::Key_F3);
    ActionShowInCatalogue = MakeToolAction(this, "ActionShowInCatalogue", "Показать в справочнике",
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    ActionNewComponent = MakeToolAction(this, "ActionNewComponent", "Новый компонент", Qt::Key_Insert);
    ActionEditComponent = MakeToolAction(this, "ActionEditComponent", "Изменить", Qt::Key_F4);
    ActionDeleteComponent =
        MakeToolAction(this, "ActionDeleteComponent", "Удалить компонент", Qt::Key_Delete);
    ActionComponentInform = MakeToolAction(this, "ActionComponentInform", "Подробнее...", Qt::Key_F3);
    ActionComponentInTree = MakeToolAction(this, "ActionComponentInTree", "Показать в дереве");
    ActionOwnerInform = MakeToolAction(this, "ActionOwnerInform", "Подробнее....", Qt::Key_F3);
    ActionOwnerInTree = MakeToolAction(this, "ActionOwnerInTree", "Показать в дереве");
    ActionCollapse = MakeToolAction(this, "ActionCollapse", "Свернуть дерево", Qt::Key_F5);
    ActionToolBar = MakeToolAction(this, "ActionToolBar", "Панель инструментов");
    ActionStatusBar = MakeToolAction(this, "ActionStatusBar", "Строка состояния");
    ActionPropertiesPanel = MakeToolAction(this, "ActionPropertiesPanel", "Панель свойств");
    ActionSelectedStrip = MakeToolAction(this, "ActionSelectedStrip", "Строка выбранного объекта");
    ActionSearchBar = MakeToolAction(this, "ActionSearchBar", "Панель быстрого поиска");
    ActionAbility = MakeToolAction(this, "ActionAbility", "Показать материалы с учетом композитов");
    ActionCopyPath = MakeToolAction(this, "ActionCopyPath", "Копировать в буфер обмена");
    ActionAddToFavorites = MakeToolAction(this, "ActionAddToFavorites", "Включить в избранное",
                                          QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    ActionEditMode = MakeToolAction(this, "ActionEditMode", "Режим редактирования");
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionHelp = MakeToolAction(this, "ActionHelp", "&Справка", Qt::Key_F1);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionPropertiesPanel, ActionSelectedStrip,
                       ActionSearchBar, ActionAbility, ActionEditMode}) {
        a->setCheckable(true);
        // The view switches start checked, the other two unchecked. This is done before the
        // toggled signals are connected below, so it neither runs ApplyViewCommands nor stores a
        // setting.
        a->setChecked(a != ActionAbility && a != ActionEditMode);
    }
    // Every command sits in a bar or a menu: "Выход", the mode, help and the view switches first, as in
    // the other tools; the commands of a share's or a composite's row also where the row is right-clicked,
    // and the copy of the selected object's path where that path is shown.
    QMenu* view = AddLeadingCommands(
        this, MainBar, ActionExit, ActionEditMode, ActionHelp,
        {ActionToolBar, ActionStatusBar, ActionPropertiesPanel, ActionSelectedStrip, ActionSearchBar});
    view->addSeparator();
    view->addAction(ActionAbility);
    for (QAction* a : {ActionInform, ActionShowInCatalogue, ActionAddToFavorites, ActionCollapse,
                       ActionNewComponent, ActionEditComponent, ActionDeleteComponent, ActionComponentInform})
        ToolBar->addAction(a);
    // Only the two share pages get the component commands. The third page lists composites the
    // material belongs to, and its menu offers the owner commands instead.
    for (int i = 0; i < 2; ++i)
        AddContextMenu(this, pages_[i],
                       {ActionComponentInform, ActionComponentInTree, ActionNewComponent, ActionEditComponent,
                        ActionDeleteComponent});
    AddContextMenu(this, pages_[2], {ActionOwnerInform, ActionOwnerInTree});
    AddContextMenu(this, SelectedStrip, {ActionCopyPath});
    // The three F3 commands never hold the key at once: each is enabled in its own zone and page only.
    for (QAction* a : {ActionInform, ActionComponentInform, ActionOwnerInform})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    ConnectGuarded(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* o = TreeObject())
            ShowObjectInfo(o);
    });
    ConnectGuarded(ActionShowInCatalogue, &QAction::triggered, this, [this] {
        osys::Object* o = TreeObject();
        // The window closes only if the callback answers true; when the object could not be shown,
        // it stays open.
        if (o && locate_ && locate_(LocationOf(o), 7))
            reject();
    });
    // An error of a picker or an editor is shown; it never unwinds through the event loop.
    ConnectGuarded(ActionNewComponent, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { NewComponent(); }); });
    ConnectGuarded(ActionEditComponent, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { EditComponent(); }); });
    ConnectGuarded(ActionDeleteComponent, &QAction::triggered, this,
                   [this] { ShowErrorsOf([this] { DeleteComponent(); }); });
    ConnectGuarded(ActionComponentInform, &QAction::triggered, this, [this] {
        if (TCompositePart* part = CurrentShare())
            ShowObjectInfo(part);
    });
    ConnectGuarded(ActionComponentInTree, &QAction::triggered, this, [this] {
        if (TComposite* link = FocusedLink())
            LocateInTree(link->GetCompositeMembers());
    });
    ConnectGuarded(ActionOwnerInform, &QAction::triggered, this, [this] {
        if (TComposite* link = FocusedLink())
            ShowObjectInfo(link->GetCompositeOwners());
    });
    ConnectGuarded(ActionOwnerInTree, &QAction::triggered, this, [this] {
        if (TComposite* link = FocusedLink())
            LocateInTree(link->GetCompositeOwners());
    });
    ConnectGuarded(ActionCollapse, &QAction::triggered, this, [this] {
        Tree->setFocus();
        Tree->FullCollapse();
        zones_->Tree->NotifyDependants();
        zones_->Tree->UpdateView();
    });
    for (QAction* a :
         {ActionToolBar, ActionStatusBar, ActionPropertiesPanel, ActionSelectedStrip, ActionSearchBar})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    // The choice is stored in the user's configuration before the tree is rebuilt, and showEvent
    // reads it back the next time. Without a configuration the tree is still rebuilt, but the
    // choice is not kept.
    connect(ActionAbility, &QAction::toggled, this, [this](bool on) {
        if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
            config->SetCompositesAbilityChecked(on);
        RebuildTree();
    });
    ConnectGuarded(ActionCopyPath, &QAction::triggered, this,
                   [this] { CopyTextToClipboard(SelectedPath->text()); });
    ConnectGuarded(ActionAddToFavorites, &QAction::triggered, this, [this] {
        osys::Object* o = TreeObject();
        if (o && ClientServices().AddToFavorites)
            ClientServices().AddToFavorites(LocationOf(o), 2, this);
    });
    ConnectGuarded(ActionExit, &QAction::triggered, this, &QDialog::reject);
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(kHelpContext); });
}

void TfrmComposites::Search(int button) {
    SearchToolTree(ObjectSpace, *SearchBox, *Tree, button);
}

// Derives the visibility of the bars and panels from the check marks alone. LoadSettings calls it
// too, so the window matches the restored marks whether or not they changed.
void TfrmComposites::ApplyViewCommands() {
    ToolBar->setVisible(ActionToolBar->isChecked());
    StatusBar->setVisible(ActionStatusBar->isChecked());
    SelectedStrip->setVisible(ActionSelectedStrip->isChecked());
    RightPages->setVisible(ActionPropertiesPanel->isChecked());
    SearchBar->setVisible(ActionSearchBar->isChecked());
}

void TfrmComposites::SetObjectSpace(TObjectSpace* space) {
    // The same space is skipped only when a system was built for it. A space that had no evaluator
    // earlier is therefore tried again.
    if (space == ObjectSpace && system_)
        return;
    // The teardown order matters: the edit mode ends while the old space is still bound, the views
    // let go of the handles, and the reference handle goes before the system handle it was built
    // on.
    editMode_->Leave();
    Tree->SetBoldHandle(nullptr);
    Tree->SetReferenceHandle(nullptr);
    DescriptionView->SetSystemHandle(nullptr);
    treeHandle_.reset();
    system_.reset();
    // The rows refer to objects of the old space, so the pages are emptied before the new space
    // takes over.
    SetCurrentMaterial(nullptr);
    TObjectSpaceForm::SetObjectSpace(space);
    BindToolPropertiesZone(zones_ ? zones_->Properties : nullptr, space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        treeHandle_ =
            std::make_unique<osys::ReferenceHandle>(system_.get(), QStringLiteral("AbsTreeElement"));
        Tree->SetReferenceHandle(treeHandle_.get());
        Tree->GetBoldProperties()->setRootParts(
            ToolDeclarations(QStringLiteral("composites")).Tree(QStringLiteral("btvComposites")).roots);
        Tree->SetBoldHandle(system_.get());
        DescriptionView->SetSystemHandle(system_.get());
        // One connection however often the window is bound again.
        disconnect(Tree->selectionModel(), nullptr, this, nullptr);
        connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { TreeChanged(); });
    }
    // Also needed when no system was built: it empties the path and brings the commands into line
    // with a window without a selection.
    TreeChanged();
}

// The start object is just remembered here; showEvent moves the tree to it. An empty callback
// disables "show in catalogue", which is why the commands are updated.
void TfrmComposites::Prepare(osys::Object* start, TClientServices::TLocateCallback locate) {
    start_ = start;
    locate_ = std::move(locate);
    UpdateActions();
}

osys::Object* TfrmComposites::TreeObject() const {
    return TTwoTreeFrame::ElementOf(Tree);
}

void TfrmComposites::TreeChanged() {
    // An object that is not a tree element, or no object at all, leaves the path empty.
    SelectedPath->setText(ReadOrEmpty([this] {
        auto* element = dynamic_cast<TAbsTreeElement*>(TreeObject());
        return element ? element->GetPathDisplayValue() : QString();
    }));
    if (zones_) {
        zones_->Tree->NotifyDependants();
        zones_->Tree->UpdateView();
    }
    // Comes last, because notifying the tree's dependants may change the material and refill the
    // pages that the command states are derived from.
    UpdateActions();
}

// Sets the roots again to have the tree built anew. The selected object is remembered beforehand,
// since its node does not last through the rebuild, and is then looked up again.
void TfrmComposites::RebuildTree() {
    if (!system_)
        return;
    osys::Object* element = TreeObject();
    Tree->GetBoldProperties()->setRootParts(
        ToolDeclarations(QStringLiteral("composites")).Tree(QStringLiteral("btvComposites")).roots);
    if (element)
        TAbsTreeElementTreeViewManager::LocateNode(Tree, element, false);
    TreeChanged();
}

// A deleted material is treated as none. The pages are refilled even when the material is the
// same, so changed shares show up.
void TfrmComposites::SetCurrentMaterial(TMaterial* material) {
    if (material && material->isDeleted())
        material = nullptr;
    material_ = material;
    RefreshPages();
}

void TfrmComposites::RefreshPages() {
    // Clearing and refilling moves the current rows and would call GridFocusChanged each time,
    // with a page half filled. The guard lowers the flag even when a read throws; otherwise the
    // pages would stop reacting to the focus.
    syncing_ = true;
    auto guard = qScopeGuard([this] { syncing_ = false; });
    // Rows are remembered by position, with -1 for a page without a current row.
    const int rows[3] = {pages_[0]->indexOfTopLevelItem(pages_[0]->currentItem()),
                         pages_[1]->indexOfTopLevelItem(pages_[1]->currentItem()),
                         pages_[2]->indexOfTopLevelItem(pages_[2]->currentItem())};
    for (QTreeWidget* page : pages_)
        page->clear();
    if (material_) {
        // Reads the content and unit texts of one share. Each goes through ReadOrEmpty by itself,
        // so one empty cell does not cost the other.
        auto partCells = [](TCompositePart* part) {
            return QStringList{
                ReadOrEmpty([part] { return CompositePartDisplayText(part); }),
                ReadOrEmpty([part] { return part ? part->GetDerivedMUnitDesignation() : QString(); })};
        };
        // These links lead from the material to its components. Each gives one row on both share
        // pages, even when one of the shares has nothing to show, so the same row number means the
        // same link on both.
        for (TComposite* link : SortedLinks(material_->GetCompositeMembersComposite(), true)) {
            const QString member = DisplayOfObject(link->GetCompositeMembers());
            for (int i = 0; i < 2; ++i) {
                // The cells are read first: a read turned down leaves no row behind.
                const QStringList cells = partCells(i == 0 ? link->GetPartSostav() : link->GetPartRecept());
                QTreeWidgetItem* item = MakeObjectItem(link, member);
                item->setText(1, cells[0]);
                item->setText(2, cells[1]);
                pages_[i]->addTopLevelItem(item);
            }
        }
        // The opposite direction: links in which this material is the component. Both shares go
        // into one row, composition in columns 1 and 2 and recipe in columns 3 and 4, as the bands
        // are laid out.
        for (TComposite* link : SortedLinks(material_->GetCompositeOwnersComposite(), false)) {
            const QString owner = DisplayOfObject(link->GetCompositeOwners());
            const QStringList sostav = partCells(link->GetPartSostav());
            const QStringList recept = partCells(link->GetPartRecept());
            QTreeWidgetItem* item = MakeObjectItem(link, owner);
            item->setText(1, sostav[0]);
            item->setText(2, sostav[1]);
            item->setText(3, recept[0]);
            item->setText(4, recept[1]);
            pages_[2]->addTopLevelItem(item);
        }
    }
    for (QTreeWidget* page : pages_)
        FitColumnsToTexts(page);
    for (int i = 0; i < 3; ++i) {
        const int count = pages_[i]->topLevelItemCount();
        // The old position is limited to the new row count: if row 4 was current and four rows
        // remain, row 3 is taken. A page that had no current row gets none.
        if (count > 0 && rows[i] >= 0)
            pages_[i]->setCurrentItem(pages_[i]->topLevelItem(std::min(rows[i], count - 1)));
    }
    // Called directly because the focus changes above were suppressed by syncing_.
    UpdateActions();
}

int TfrmComposites::PageIndex() const {
    return GridPages->currentIndex();
}

TComposite* TfrmComposites::FocusedLink() const {
    QTreeWidgetItem* item = pages_[PageIndex()]->currentItem();
    auto* link = dynamic_cast<TComposite*>(item ? ObjectOfItem(item) : nullptr);
    // A link deleted while its row is still displayed counts as no link, so the commands do not
    // work on it.
    return link && !link->isDeleted() ? link : nullptr;
}

// The last page gives null even with a row focused. The edit and delete commands use this as their
// gate, so they cannot act on a composite listed there.
TCompositePart* TfrmComposites::CurrentShare() const {
    TComposite* link = PageIndex() < 2 ? FocusedLink() : nullptr;
    if (!link)
        return nullptr;
    try {
        return PageIndex() == 0 ? link->GetPartSostav() : link->GetPartRecept();
    } catch (...) {
        TellLater(std::current_exception());
        return nullptr;
    }
}

// Keeps the two share pages on the same link: moving to row 2 of the composition makes row 2
// current in the recipe. The flag is raised around that step, or the other page's signal would
// come straight back here.
void TfrmComposites::GridFocusChanged(int page) {
    if (syncing_)
        return;
    // The two share pages focus the same row.
    if (page < 2) {
        QTreeWidget* other = pages_[1 - page];
        const int row = pages_[page]->indexOfTopLevelItem(pages_[page]->currentItem());
        syncing_ = true;
        if (row >= 0 && row < other->topLevelItemCount())
            other->setCurrentItem(other->topLevelItem(row));
        syncing_ = false;
    }
    if (zones_ && zones_->Grid->IsActive())
        zones_->Grid->NotifyDependants();
    UpdateActions();
}

void TfrmComposites::RowActivated(int page) {
    // The states are brought up to date first, since the choice below between editing and showing
    // information rests on whether the edit command is enabled for this row.
    UpdateActions();
    if (page < 2)
        (ActionEditComponent->isEnabled() ? ActionEditComponent : ActionComponentInform)->trigger();
    else
        ActionOwnerInform->trigger();
}

// Works out the command states from scratch, so it can be called after any change and in any
// order. It tolerates missing zones, which then count as inactive.
void TfrmComposites::UpdateActions() {
    const bool treeActive = zones_ && zones_->Tree->IsActive();
    const int kind = zones_ ? zones_->Grid->PageKind() : cpkNone;
    const bool sharePage = kind == cpkSostav || kind == cpkRecept;
    const bool editing = EditMode();
    osys::Object* treeObject = TreeObject();
    TCompositePart* share = sharePage ? CurrentShare() : nullptr;
    TComposite* link = FocusedLink();
    ActionInform->setEnabled(treeActive && treeObject);
    ActionShowInCatalogue->setEnabled(bool(locate_) && treeActive && treeObject);
    // A new component needs just a material, so it is available on an empty page, while editing
    // and deleting need a focused share.
    ActionNewComponent->setEnabled(editing && sharePage && material_);
    ActionEditComponent->setEnabled(editing && sharePage && share);
    ActionDeleteComponent->setEnabled(editing && sharePage && share);
    for (QAction* a : {ActionNewComponent, ActionEditComponent, ActionDeleteComponent})
        a->setVisible(editing);
    // The permission is asked last, once a share and its link are known, which spares a model read
    // on the other pages.
    const bool componentPermitted = share && link && Permitted(link->GetCompositeMembers());
    ActionComponentInform->setEnabled(componentPermitted);
    ActionComponentInTree->setEnabled(componentPermitted);
    ActionOwnerInform->setEnabled(kind == cpkMemberOf && link);
    ActionOwnerInTree->setEnabled(kind == cpkMemberOf && link);
    ActionAddToFavorites->setEnabled(bool(ClientServices().AddToFavorites));
}

void TfrmComposites::LocateInTree(osys::Object* object) {
    if (!object)
        return;
    // The answer is compared with the object asked for: landing on some other node does not count
    // as found, and the user is told why the object is not there.
    if (TAbsTreeElementTreeViewManager::LocateNode(Tree, object, false).Object() == object) {
        Tree->setFocus();
        zones_->Tree->NotifyDependants();
        zones_->SetActiveZone(zones_->Tree);
    } else {
        ExplainObjectNotFound(object, kNotFoundReasons);
    }
}

// On true the owner is locked and the caller has to unlock it. On false there is nothing to give
// back: after a refusal this method has released the owner and told the user, and without a space
// or an owner no lock was tried.
bool TfrmComposites::LockLink(TComposite* link) {
    TMaterial* owner = link ? link->GetCompositeOwners() : nullptr;
    TMaterial* member = link ? link->GetCompositeMembers() : nullptr;
    if (!ObjectSpace || !owner)
        return false;
    if (ObjectSpace->LockObject(owner, 4, false) == 0 && ObjectSpace->LockObjects(owner, {owner, member}))
        return true;
    ObjectSpace->UnlockObject(owner);
    ObjectSpace->Notify(1);
    return false;
}

void TfrmComposites::NewComponent() {
    // The material selected in the tree is preferred; if the node is something else, the material
    // shown on the pages is used.
    auto* target = dynamic_cast<TMaterial*>(TreeObject());
    if (!target)
        target = material_;
    const auto& pick = ClientServices().SelectMaterialOrGroup;
    // CanEditObject stands last, so it is asked only when everything else is in place, and no
    // early return skips the unlocking that the guard below takes over.
    if (!ObjectSpace || !target || !pick || !ObjectSpace->CanEditObject(target, true))
        return;
    auto* module = dynamic_cast<rc::TqorRCModuleComposites*>(editMode_->Module());
    // The slot and the lock go on every way out, also when the picker raises.
    auto release = qScopeGuard([this, module, target] {
        if (module)
            module->LockObject(nullptr);
        ObjectSpace->UnlockObject(target);
    });
    if (module)
        module->LockObject(target);
    TVodudoruDelectParams record;
    // The picker hands its choice to this callback. The lock on the target is held until pick
    // returns, so the callback works on a target that is still reserved.
    InitVodudoruDelectParams(record, [this, target](TVodudoruDelectParams& r) {
        int refused = 0;
        // The components chosen at once are one edit, saved as the picker hands them over.
        ChangeInUndoBlock(GetUndoManager(), ObjectsText(r.Result ? *r.Result : std::vector<osys::Object*>{}),
                          [&] {
                              for (osys::Object* o : r.Result ? *r.Result : std::vector<osys::Object*>{}) {
                                  auto* m = dynamic_cast<TMaterial*>(o);
                                  // Groups may be chosen too, and what is not a material is passed
                                  // over here. A material that may not be edited is counted and
                                  // skipped, and the others are still processed.
                                  if (!m)
                                      continue;
                                  if (ObjectSpace->CanEditObject(m, true))
                                      CheckCompositionCycle(target, m, true);
                                  else
                                      ++refused;
                              }
                          });
        // One message covers all refused materials, and it comes after the undo block has ended,
        // so the block does not wait for the user.
        if (refused > 0)
            ObjectSpace->Notify(2);
        RefreshPages();
        Tree->viewport()->update();
    });
    record.MultiSelect = true;
    record.GroupsAllowed = true;
    record.ContinuousInput = true;
    record.HelpContext = 40;
    // The picker opens at the component of the focused share, or at the target when no share is
    // focused.
    TComposite* link = CurrentShare() ? FocusedLink() : nullptr;
    record.StartObject = link ? static_cast<osys::Object*>(link->GetCompositeMembers()) : target;
    pick(ObjectSpace, record);
}

void TfrmComposites::EditComponent() {
    TComposite* link = CurrentShare() ? FocusedLink() : nullptr;
    if (!link || !LockLink(link))
        return;
    // Taken before the editor runs, because the guard needs it to release the lock LockLink has
    // taken.
    TMaterial* owner = link->GetCompositeOwners();
    auto* module = dynamic_cast<rc::TqorRCModuleComposites*>(editMode_->Module());
    // Set up before the module's slots are filled, so they are cleared even if filling them or the
    // editor raises an error.
    auto release = qScopeGuard([this, module, owner] {
        if (module) {
            module->LockObject(nullptr);
            module->LockObjectReadOnly(nullptr);
        }
        ObjectSpace->UnlockObject(owner);
    });
    if (module) {
        module->LockObject(owner);
        module->LockObjectReadOnly(link->GetCompositeMembers());
    }
    TCompositePart* share = PageIndex() == 0 ? link->GetPartSostav() : link->GetPartRecept();
    // The returned unit is kept as the start for the next edit, so the unit picker opens there
    // when the next share has no unit. The editor runs its own undo block, so none is opened here.
    lastUnit_ = ShowComponentEditor(ObjectSpace, true, share, lastUnit_, this);
    RefreshPages();
}

void TfrmComposites::DeleteComponent() {
    TComposite* link = CurrentShare() ? FocusedLink() : nullptr;
    // Locked before the question is asked, so the materials stay reserved while the user decides.
    if (!link || !LockLink(link))
        return;
    // Both ends are read now because the removal works on the materials, and the link should not
    // be relied on after it.
    TMaterial* owner = link->GetCompositeOwners();
    TMaterial* member = link->GetCompositeMembers();
    // The composite material is given back whatever the answer.
    auto release = qScopeGuard([this, owner] { ObjectSpace->UnlockObject(owner); });
    // Both names are passed in one arg call, which replaces the markers in a single pass; a name
    // that itself contains "%2" is therefore shown as it is.
    const QString question = QStringLiteral("Удалить \"%1\"\nиз состава \"%2\"?")
                                 .arg(DisplayOfObject(member), DisplayOfObject(owner));
    if (!ConfirmDlg(question))
        return;
    ChangeInUndoBlock(GetUndoManager(), ObjectsText({member}),
                      [owner, member] { RemoveCompositeComponent(owner, member); });
    RefreshPages();
    Tree->viewport()->update();
}

void TfrmComposites::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr) {
        // The signal is blocked because this only shows the stored choice; a toggle would write it
        // back and rebuild the tree.
        const QSignalBlocker block(ActionAbility);
        ActionAbility->setChecked(config->GetCompositesAbilityChecked());
    }
    zones_->Activate(true);
    // The tree is where the user starts when nothing else holds the focus.
    if (!zones_->ActiveZone()) {
        Tree->setFocus();
        zones_->SetActiveZone(zones_->Tree);
    }
    if (start_ && !start_->isDeleted()) {
        if (TAbsTreeElementTreeViewManager::LocateNode(Tree, start_, false).Object() != start_)
            ExplainObjectNotFound(start_, kNotFoundReasons);
    }
    // The start object is used once. A later show event must not pull the tree away from where the
    // user has moved.
    start_ = nullptr;
    ActionEditMode->setVisible(!editMode_->ReadOnly());
    UpdateActions();
}

// The edit mode is left and the zones are deactivated on every close, whatever the result. The
// window can be shown again, and showEvent activates the zones anew.
void TfrmComposites::done(int result) {
    editMode_->Leave();
    zones_->Activate(false);
    TObjectSpaceForm::done(result);
}

void TfrmComposites::TrackedFormNotify(quint8 code) {
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TfrmComposites::ActionChanged(QAction*) {
    RebuildTree();
}

// The current sizes serve as defaults, so a missing entry leaves the splitters roughly as they
// are.
void TfrmComposites::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (QAction* a :
         {ActionToolBar, ActionStatusBar, ActionPropertiesPanel, ActionSelectedStrip, ActionSearchBar})
        settings->ReadBooleanProperty(a, QStringLiteral("checked"));
    const int width = settings->ReadInteger(QStringLiteral("pnlRight.width"), RightPanel->width());
    const int height = settings->ReadInteger(QStringLiteral("pcProperties.height"), RightPages->height());
    if (auto* main = qobject_cast<QSplitter*>(RightPanel->parentWidget())) {
        // The total is raised if needed so that the left side gets at least 100: a saved width of
        // 600 in a splitter of 640 gives 100 and 600, while 300 in 900 gives 600 and 300.
        const int total = std::max(main->width(), width + 100);
        main->setSizes({total - width, width});
    }
    const int total = std::max(RightSplitter->height(), height + 100);
    RightSplitter->setSizes({total - height, height});
    ApplyViewCommands();
}

// Writes the same keys that LoadSettings reads, so the two have to change together.
void TfrmComposites::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (QAction* a :
         {ActionToolBar, ActionStatusBar, ActionPropertiesPanel, ActionSelectedStrip, ActionSearchBar})
        settings->WriteBooleanProperty(a, QStringLiteral("checked"));
    settings->WriteIntegerValue(QStringLiteral("pnlRight.width"), RightPanel->width());
    settings->WriteIntegerValue(QStringLiteral("pcProperties.height"), RightPages->height());
}

void ShowComposites(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                    QWidget* owner) {
    if (!space)
        return;
    // The owner matters only when the window is created by this call; an existing window is used
    // as it is.
    TfrmComposites* window = Window().Get([owner] { return new TfrmComposites(owner); });
    window->SetObjectSpace(space);
    // Needed on every call, even for the same space, because showEvent has used up the previous
    // start object and the callback belongs to this caller.
    window->Prepare(start, std::move(locate));
    window->ShowModal();
}

TfrmComposites* ExistingComposites() {
    return Window().Existing();
}

// Installs the window behind the client's service entry and registers the share editor with it, so
// that shares can also be opened through the editor dispatch.
void RegisterCompositesTool() {
    ClientServices().Composites = [](const TClientServices::TWindowArgs& args) {
        ShowComposites(ToolSpace(args), args.start, args.locate, args.owner);
    };
    RegisterComponentEditor();
}
