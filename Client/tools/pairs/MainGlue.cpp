#include "Client/tools/pairs/MainGlue.h"

#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/DialogButtons.h"
#include "Client/core/DialogTools.h"
#include "Client/core/UndoManager.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRightsRow = 41;
constexpr int kHelpContext = 810;
const char* const kResource = "tools.gluings";
const QString kGluingsVariable = QStringLiteral("varGluings");
const QString kOrderByGlue = QStringLiteral("->orderby(material.displayValue)");

TSingleInstance<TfrmMainGlue>& Window() {
    static TSingleInstance<TfrmMainGlue> window;
    return window;
}

TToolEditModeSetup GluingEditModeSpec() {
    TToolEditModeSetup setup;
    setup.rightsRow = kRightsRow;
    setup.resource = QString::fromLatin1(kResource);
    setup.moduleFactory = [](rc::TCustomRCManager& manager) {
        return std::make_unique<rc::TqorRCModuleGluing>(manager);
    };
    return setup;
}

TTwoTreeSpec GluingTreeSpec() {
    TTwoTreeSpec setup;
    setup.tool = QStringLiteral("pairs");
    setup.treeName = QStringLiteral("btvGluing");
    setup.leftCaption = QStringLiteral("Первый склеиваемый материал");
    setup.rightCaption = QStringLiteral("Второй склеиваемый материал");
    setup.searchContext = 0;
    setup.searchFlags = 66;
    setup.notFoundReasons = 8;
    return setup;
}

QString DisplayOf(osys::Object* object) {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    return root ? root->GetDisplayValue() : QString();
}

QString GlueText(TGluing* gluing) {
    try {
        return gluing ? DisplayOf(gluing->GetMaterial()) : QString();
    } catch (...) {
        return {};
    }
}

QString LocationOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? selectable->DefaultLocation() : QString();
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------------

TfrmMainGlue::TfrmMainGlue(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmMainGlue"));
    setWindowTitle(QStringLiteral("Склеиваемые материалы"));
    resize(900, 640);
    SetHelpContext(kHelpContext);
    editMode_ = std::make_unique<TToolEditMode>(this, GluingEditModeSpec());
    editMode_->OnChanged = [this] {
        UpdateActions();
        if (Clipboard)
            Clipboard->RefreshCommands();
    };
    Clipboard = new TfrmClipBoardGlue(this);
    Clipboard->GluingTarget = [this]() -> TPropHavingObject* { return CurrentGluing(); };
    Clipboard->GluingEditMode = [this] { return EditMode(); };
    Clipboard->GluingCommandsChanged = [this] { UpdateActions(); };
    Clipboard->GluingPasted = [this] { RebindProperties(); };
    BuildLayout();
    BuildCommands();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
    UpdateActions();
}

TfrmMainGlue::~TfrmMainGlue() {
    // Focus moves while the children go; the window no longer hears of it.
    disconnect(qApp, nullptr, this, nullptr);
    editMode_->OnChanged = nullptr;
    editMode_->Leave();
    Clipboard->GluingTarget = nullptr;
    Clipboard->GluingEditMode = nullptr;
    Clipboard->GluingCommandsChanged = nullptr;
    Clipboard->GluingPasted = nullptr;
    // The views go before the handles they read.
    delete GluingGrid;
    delete PropGrid;
    GluingGrid = PropGrid = nullptr;
}

void TfrmMainGlue::BuildLayout() {
    const TToolWindowBody body = AddToolWindowBody(this, "mwMainGlue");
    QMainWindow* main = body.main;
    MainBar = body.mainBar;
    ToolBar = body.toolBar;
    PropBar = main->addToolBar(QStringLiteral("Свойства"));
    PropBar->setObjectName(QStringLiteral("tbProperties"));

    auto* central = new QSplitter(Qt::Vertical, main);
    central->setObjectName(QStringLiteral("spMain"));
    Trees = new TTwoTreeFrame(central, GluingTreeSpec());
    Trees->setObjectName(QStringLiteral("frTrees"));
    central->addWidget(Trees);
    auto* lower = new QSplitter(Qt::Horizontal, central);
    lower->setObjectName(QStringLiteral("spGrids"));
    GluingGrid = new TcxBoldGridTableView(lower);
    GluingGrid->setObjectName(QStringLiteral("grdGluings"));
    PropGrid = new TcxBoldGridTableView(lower);
    PropGrid->setObjectName(QStringLiteral("grdProperties"));
    lower->addWidget(GluingGrid);
    lower->addWidget(PropGrid);
    central->addWidget(lower);
    central->setStretchFactor(0, 3);
    central->setStretchFactor(1, 2);
    main->setCentralWidget(central);

    GluingGrid->AddColumn(QStringLiteral("isAbility"), QString());
    GluingGrid->AddColumn(QStringLiteral("isInherited"), QString());
    GluingGrid->AddColumn(QStringLiteral("not abilityArea"), QString());
    GluingGrid->AddColumn(QStringLiteral("material.displayValue"), QStringLiteral("Наименование"));
    GluingGrid->setItemDelegateForColumn(0, new TFlagPictureDelegate(13, GluingGrid));
    GluingGrid->setItemDelegateForColumn(1, new TFlagPictureDelegate(20, GluingGrid));
    GluingGrid->setItemDelegateForColumn(kDeniedColumn, new TFlagPictureDelegate(107, GluingGrid));
    GluingGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GluingGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GluingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GluingGrid->verticalHeader()->hide();
    GluingGrid->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < 3; ++c)
        GluingGrid->setColumnWidth(c, 24);
    connect(GluingGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == kDeniedColumn)
            SortByDenial();
    });
    AddPropertyColumns(PropGrid);
    connect(PropGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });

    StatusBar = AddToolStatusBar(main);

    connect(Trees, &TTwoTreeFrame::leftChanged, this, [this](osys::Object* element) {
        ApplyFilter([this, element] {
            if (ObjectSpace)
                ObjectSpace->SetGluingLeftMember(dynamic_cast<TAbsTreeElement*>(element));
        });
    });
    connect(Trees, &TTwoTreeFrame::rightChanged, this, [this](osys::Object* element) {
        ApplyFilter([this, element] {
            if (ObjectSpace)
                ObjectSpace->SetGluingRightMember(dynamic_cast<TAbsTreeElement*>(element));
        });
    });
    connect(Trees, &TTwoTreeFrame::activeChanged, this, [this] { UpdateActions(); });
    connect(GluingGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionMembers->isEnabled())
            ActionMembers->trigger();
    });
    connect(PropGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionEditProp->isEnabled())
            ActionEditProp->trigger();
    });
}

void TfrmMainGlue::BuildCommands() {
    auto tool = [this](QWidget* owner, const char* name, const char* caption, const QKeySequence& key = {}) {
        QAction* a = MakeToolAction(owner, name, caption, key);
        return a;
    };
    // Commands whose keys others share act where they belong: the trees, the gluing grid or the
    // property grid; the rest anywhere in the window.
    ActionInform = tool(Trees, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionCollapse = tool(Trees, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionShowInCatalogue =
        tool(Trees, "ActionShowInCatalogue", "Показать в справочнике", QKeySequence(Qt::ALT | Qt::Key_F));
    ActionAddGluing =
        tool(Trees, "ActionAddGluing", "Выбрать клей для материалов...", QKeySequence(Qt::Key_Insert));
    ActionFindGluings = tool(Trees, "ActionFindGluings", "Поиск склеиваемых материалов...",
                             QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionFindPair = tool(Trees, "ActionFindPair", "Найти парный объект");
    ActionDeleteGluing =
        tool(GluingGrid, "ActionDeleteGluing", "Удалить клей...", QKeySequence(Qt::Key_Delete));
    ActionGlueInform =
        tool(GluingGrid, "ActionGlueInform", "Подробнее о клее...", QKeySequence(Qt::CTRL | Qt::Key_F3));
    ActionGlueShowInCatalogue = tool(GluingGrid, "ActionGlueShowInCatalogue", "Показать в справочнике",
                                     QKeySequence(Qt::ALT | Qt::Key_F));
    ActionMembers = tool(GluingGrid, "ActionMembers", "Информация об источнике назначения...",
                         QKeySequence(Qt::ALT | Qt::Key_Return));
    ActionFindGluingsGlue = tool(GluingGrid, "ActionFindGluingsGlue", "Поиск склеиваемых материалов...",
                                 QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionAddProp = tool(PropGrid, "ActionAddProp", "Добавить свойство...", QKeySequence(Qt::Key_Insert));
    ActionEditProp = tool(PropGrid, "ActionEditProp", "Редактировать свойство...", QKeySequence(Qt::Key_F4));
    ActionDeleteProp = tool(PropGrid, "ActionDeleteProp", "Удалить свойство", QKeySequence(Qt::Key_Delete));
    ActionCopyProps =
        tool(this, "ActionCopyProps", "Копировать свойства", QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionPasteProps = tool(this, "ActionPasteProps", "Вставить свойства из буфера обмена",
                            QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionShowClipboard =
        tool(this, "ActionShowClipboard", "Буфер обмена...", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ActionClearClipboard =
        tool(this, "ActionClearClipboard", "Очистить буфер обмена", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionAbilityOnly = tool(this, "ActionAbilityOnly", "Показать с учетом применямости");
    ActionShowInherited = tool(this, "ActionShowInherited", "Показать унаследованные");
    ActionShowDenied = tool(this, "ActionShowDenied", "Показать исключенные");
    ActionExit = tool(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionToolBar = tool(this, "ActionToolBar", "Панель инструментов");
    ActionStatusBar = tool(this, "ActionStatusBar", "Строка состояния");
    ActionSearchBar = tool(this, "ActionSearchBar", "Панель быстрого поиска");
    ActionPathStrips = tool(this, "ActionPathStrips", "Строки выбранных объектов");
    ActionEditMode = tool(this, "ActionEditMode", "Режим редактирования");
    ActionGluingAbility = tool(this, "ActionGluingAbility", "Показать материалы с учетом склеиваемости");
    ActionHelp = tool(this, "ActionHelp", "&Справка");
    for (QAction* a : {ActionAbilityOnly, ActionShowInherited, ActionShowDenied, ActionToolBar,
                       ActionStatusBar, ActionSearchBar, ActionPathStrips, ActionGluingAbility})
        a->setCheckable(true);
    for (QAction* a : {ActionShowInherited, ActionToolBar, ActionStatusBar, ActionPathStrips})
        a->setChecked(true);
    ActionFindPair->setVisible(false);

    MainBar->addAction(ActionExit);
    MainBar->addAction(ActionEditMode);
    MainBar->addAction(ActionHelp);
    auto* view = new QMenu(QStringLiteral("Вид"), this);
    view->setObjectName(QStringLiteral("miView"));
    for (QAction* a :
         {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips, ActionGluingAbility})
        view->addAction(a);
    view->addSeparator();
    for (QAction* a : {ActionAbilityOnly, ActionShowInherited, ActionShowDenied})
        view->addAction(a);
    MainBar->addAction(view->menuAction());
    for (QAction* a :
         {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionAddGluing, ActionFindGluings})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    for (QAction* a : {ActionMembers, ActionDeleteGluing, ActionGlueInform, ActionGlueShowInCatalogue,
                       ActionFindGluingsGlue})
        ToolBar->addAction(a);
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        PropBar->addAction(a);
    auto popup = [this](QWidget* view, std::initializer_list<QAction*> actions) {
        auto* menu = new QMenu(view);
        for (QAction* a : actions)
            menu->addAction(a);
        if (auto* tree = qobject_cast<TcxBoldTreeView*>(view))
            tree->SetPopupMenu(menu);
        else if (auto* grid = qobject_cast<GridTableView*>(view))
            grid->SetPopupMenu(menu);
    };
    for (TcxBoldTreeView* tree : {Trees->Left(), Trees->Right()})
        popup(tree, {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionAddGluing, ActionFindGluings,
                     ActionFindPair});
    popup(GluingGrid, {ActionMembers, ActionDeleteGluing, ActionGlueInform, ActionGlueShowInCatalogue,
                       ActionFindGluingsGlue});
    popup(PropGrid, {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps});

    connect(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* element = Trees->ActiveElement())
            ShowObjectInfo(element);
    });
    connect(ActionCollapse, &QAction::triggered, this, [this] { Trees->CollapseActive(); });
    connect(ActionShowInCatalogue, &QAction::triggered, this, [this] { Locate(Trees->ActiveElement()); });
    connect(ActionAddGluing, &QAction::triggered, this, [this] { AddGluing(); });
    connect(ActionDeleteGluing, &QAction::triggered, this, [this] { DeleteGluing(); });
    connect(ActionGlueInform, &QAction::triggered, this, [this] {
        if (GluePermitted())
            ShowObjectInfo(CurrentGluing()->GetMaterial());
    });
    connect(ActionGlueShowInCatalogue, &QAction::triggered, this, [this] {
        if (GluePermitted())
            Locate(CurrentGluing()->GetMaterial());
    });
    connect(ActionAbilityOnly, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingAbilityOnly(on);
        });
    });
    connect(ActionShowInherited, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingShowInherited(on);
        });
    });
    connect(ActionShowDenied, &QAction::triggered, this, [this](bool on) {
        ApplyFilter([this, on] {
            if (ObjectSpace)
                ObjectSpace->SetGluingShowDenied(on);
        });
    });
    connect(ActionMembers, &QAction::triggered, this, [this] { ShowMembers(); });
    connect(ActionAddProp, &QAction::triggered, this, [this] { AddProperty(); });
    connect(ActionEditProp, &QAction::triggered, this, [this] { EditProperty(); });
    connect(ActionDeleteProp, &QAction::triggered, this, [this] { DeleteProperty(); });
    connect(ActionCopyProps, &QAction::triggered, this, [this] { CopyProperties(); });
    connect(ActionPasteProps, &QAction::triggered, this, [this] { PasteProperties(); });
    connect(ActionShowClipboard, &QAction::triggered, this, [this] {
        Clipboard->Refresh();
        Clipboard->exec();
        UpdateActions();
    });
    connect(ActionClearClipboard, &QAction::triggered, this, [this] { Clipboard->Clear(); });
    connect(ActionExit, &QAction::triggered, this, &QDialog::reject);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    connect(ActionFindPair, &QAction::triggered, this, [this] { Trees->FindPair(); });
    connect(ActionGluingAbility, &QAction::triggered, this, [this](bool on) {
        if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
            config->SetGluingAbilityChecked(on);
        Trees->Rebuild();
    });
    connect(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(kHelpContext); });
    ApplyViewCommands();
}

void TfrmMainGlue::ApplyViewCommands() {
    ToolBar->setVisible(ActionToolBar->isChecked());
    StatusBar->setVisible(ActionStatusBar->isChecked());
    Trees->SearchBar()->setVisible(ActionSearchBar->isChecked());
    Trees->SetStripsVisible(ActionPathStrips->isChecked());
}

void TfrmMainGlue::SetObjectSpace(TObjectSpace* space) {
    if (space == ObjectSpace && system_)
        return;
    editMode_->Leave();
    GluingGrid->SetBoldHandle(nullptr);
    PropGrid->SetBoldHandle(nullptr);
    values_.reset();
    current_.reset();
    gluings_.reset();
    variables_.reset();
    system_.reset();
    listed_.clear();
    TObjectSpaceForm::SetObjectSpace(space);
    Trees->Bind(space);
    Clipboard->Bind(space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        BindGrids();
        // A gluing deleted anywhere leaves the grid once the change has been delivered.
        connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
            if (listed_.remove(object))
                deletedPending_ = true;
        });
        connect(system_.get(), &osys::SystemHandle::changesDelivered, this, [this] {
            if (deletedPending_) {
                deletedPending_ = false;
                RefreshGluings();
            }
        });
    }
    RefreshGluings();
}

void TfrmMainGlue::BindGrids() {
    const osys::ClassInfo* gluingClass =
        ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName));
    variables_->setList(kGluingsVariable, listed_, gluingClass);
    gluings_ =
        std::make_unique<osys::ListHandle>(system_.get(), kGluingsVariable + kOrderByGlue, variables_.get());
    GluingGrid->SetBoldHandle(gluings_.get());
    current_ = std::make_unique<osys::ReferenceHandle>(system_.get(), QString::fromUtf8(TGluing::ClassName));
    values_ = std::make_unique<osys::ListHandle>(
        current_.get(),
        ToolDeclarations(QStringLiteral("pairs")).List(QStringLiteral("GluingProperties")).expression);
    PropGrid->SetBoldHandle(values_.get());
    GluingGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) {
        if (!refreshing_)
            RebindProperties();
    };
    PropGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
}

void TfrmMainGlue::Prepare(osys::Object* start, TClientServices::TLocateCallback locate) {
    start_ = start;
    locate_ = std::move(locate);
    UpdateActions();
}

TGluing* TfrmMainGlue::CurrentGluing() const {
    try {
        auto* gluing = GluingGrid ? dynamic_cast<TGluing*>(GluingGrid->GetFocusedObject()) : nullptr;
        return gluing && !gluing->isDeleted() ? gluing : nullptr;
    } catch (...) {
        return nullptr;
    }
}

TPropValue* TfrmMainGlue::FocusedValue() const {
    try {
        auto* value = PropGrid ? dynamic_cast<TPropValue*>(PropGrid->GetFocusedObject()) : nullptr;
        return value && !value->isDeleted() ? value : nullptr;
    } catch (...) {
        return nullptr;
    }
}

bool TfrmMainGlue::GluePermitted() const {
    try {
        TGluing* gluing = CurrentGluing();
        TMaterial* glue = gluing ? gluing->GetMaterial() : nullptr;
        return glue && !glue->isDeleted() && glue->GetCategoriesPermited();
    } catch (...) {
        return false;
    }
}

std::vector<TGluing*> TfrmMainGlue::ListedGluings() const {
    std::vector<TGluing*> out;
    for (int i = 0; i < GluingGrid->GetRecordCount(); ++i)
        if (auto* gluing = dynamic_cast<TGluing*>(GluingGrid->GetObject(i)))
            out.push_back(gluing);
    return out;
}

std::vector<TPropValue*> TfrmMainGlue::ShownValues() const {
    std::vector<TPropValue*> out;
    for (int i = 0; i < PropGrid->GetRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(PropGrid->GetObject(i)))
            out.push_back(value);
    return out;
}

void TfrmMainGlue::ApplyFilter(const std::function<void()>& set) {
    // The current gluing stays current when the new list still has it.
    set();
    RefreshGluings();
}

void TfrmMainGlue::RefreshGluings() {
    TGluing* keep = CurrentGluing();
    listed_.clear();
    osys::Object* left = Trees->LeftElement();
    osys::Object* right = Trees->RightElement();
    if (ObjectSpace && left && right) {
        // The window's own narrowing: both members are the two elements or groups above them.
        QSet<osys::Object*> allowed{left, right};
        for (osys::Object* element : {left, right})
            if (auto* e = dynamic_cast<TAbsTreeElement*>(element))
                for (osys::Object* parent : e->GetAllParents())
                    allowed.insert(parent);
        try {
            for (osys::Object* o : ObjectSpace->Gluings()) {
                auto* gluing = dynamic_cast<TGluing*>(o);
                if (gluing && !gluing->isDeleted() && allowed.contains(gluing->GetLeftMember()) &&
                    allowed.contains(gluing->GetRightMember()))
                    listed_.add(gluing);
            }
        } catch (const std::exception& e) {
            qWarning("gluing list: %s", e.what());
        }
    }
    if (variables_ && ObjectSpace) {
        refreshing_ = true;
        auto done = qScopeGuard([this] { refreshing_ = false; });
        GluingGrid->SetBoldHandle(nullptr);
        variables_->setList(
            kGluingsVariable, listed_,
            ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName)));
        GluingGrid->SetBoldHandle(gluings_.get());
        GluingGrid->RefreshData();
        if (keep && listed_.contains(keep))
            GluingGrid->LocateObject(keep);
        else if (GluingGrid->GetRecordCount() > 0)
            GluingGrid->FocusRecord(0);
    }
    RebindProperties();
}

void TfrmMainGlue::RebindProperties() {
    if (current_)
        current_->setValue(CurrentGluing());
    if (PropGrid->GetBoldHandle())
        PropGrid->RefreshData();
    UpdateActions();
    Clipboard->RefreshCommands();
}

void TfrmMainGlue::SortByDenial() {
    if (!gluings_)
        return;
    deniedAscending_ = !deniedAscending_;
    GluingGrid->horizontalHeader()->setSortIndicatorShown(true);
    GluingGrid->horizontalHeader()->setSortIndicator(kDeniedColumn, deniedAscending_ ? Qt::AscendingOrder
                                                                                     : Qt::DescendingOrder);
    gluings_->setExpression(
        kGluingsVariable +
        (deniedAscending_ ? QStringLiteral("->orderby((not abilityArea).asString+material.displayValue)")
                          : QStringLiteral("->orderby(abilityArea.asString+material.displayValue)")));
    GluingGrid->RefreshData();
    RebindProperties();
}

void TfrmMainGlue::FocusMoved(QWidget* now) {
    // Focus in another window (a dialog over this one) leaves the flags as they are.
    if (!now || now->window() != this)
        return;
    gluingGridFocused_ = now == GluingGrid;
    propGridFocused_ = now == PropGrid;
    UpdateActions();
}

void TfrmMainGlue::UpdateActions() {
    if (!ActionInform)
        return;
    const bool editing = EditMode();
    osys::Object* element = Trees->ActiveElement();
    TGluing* gluing = CurrentGluing();
    const bool permitted = GluePermitted();
    const bool value = FocusedValue() != nullptr;
    const bool callback = static_cast<bool>(locate_);
    bool inherited = false;
    try {
        inherited = gluing && gluing->GetIsInherited();
    } catch (...) {
    }
    ActionInform->setEnabled(element);
    ActionCollapse->setEnabled(Trees->Active());
    ActionShowInCatalogue->setEnabled(callback && element);
    ActionAddGluing->setEnabled(editing && element && Trees->LeftElement() && Trees->RightElement() &&
                                static_cast<bool>(ClientServices().SelectMaterialOrGroup));
    ActionDeleteGluing->setEnabled(editing && gluing && !inherited && gluingGridFocused_ && permitted);
    ActionGlueInform->setEnabled(permitted);
    ActionGlueShowInCatalogue->setEnabled(callback && permitted);
    ActionMembers->setEnabled(permitted);
    ActionAddProp->setEnabled(editing && permitted);
    ActionEditProp->setEnabled(editing && value && permitted);
    ActionDeleteProp->setEnabled(editing && value && propGridFocused_ && permitted);
    ActionCopyProps->setEnabled(editing && value && permitted);
    ActionPasteProps->setEnabled(editing && gluing && Clipboard->Count() > 0 && permitted);
    ActionShowClipboard->setEnabled(editing);
    ActionClearClipboard->setEnabled(editing && Clipboard->Count() > 0);
    // The pair search windows are not in the program yet.
    ActionFindGluings->setEnabled(false);
    ActionFindGluingsGlue->setEnabled(false);
    ActionFindPair->setEnabled(element);
    // The property commands, and their bar, belong to edit mode.
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        a->setVisible(editing);
    PropBar->setVisible(editing);
}

void TfrmMainGlue::Locate(osys::Object* object) {
    if (!object || !locate_)
        return;
    if (locate_(LocationOf(object), 7))
        reject();
}

void TfrmMainGlue::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
    if (ObjectSpace && ObjectSpace->SystemPersistence()) {
        // Every gluing in one fetch, not one query per member later.
        try {
            const osys::ClassInfo* cls =
                ObjectSpace->GetSystem()->model().findClass(QString::fromUtf8(TGluing::ClassName));
            ObjectSpace->SystemPersistence()->loadExtent(cls);
        } catch (const std::exception& e) {
            qWarning("gluings: %s", e.what());
        }
    }
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        ActionGluingAbility->setChecked(config->GetGluingAbilityChecked());
    if (start_ && !start_->isDeleted())
        Trees->OpenStart(start_);
    start_ = nullptr;
    if (ObjectSpace) {
        ObjectSpace->SetGluingShowInherited(ActionShowInherited->isChecked());
        ObjectSpace->SetGluingShowDenied(ActionShowDenied->isChecked());
        ObjectSpace->SetGluingAbilityOnly(ActionAbilityOnly->isChecked());
    }
    RefreshGluings();
}

void TfrmMainGlue::done(int result) {
    // Closing by any way leaves edit mode: the module rolled back, the resource given back.
    editMode_->Leave();
    TObjectSpaceForm::done(result);
}

void TfrmMainGlue::TrackedFormNotify(quint8 code) {
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TfrmMainGlue::ActionChanged(QAction*) {
    Trees->Rebuild();
}

void TfrmMainGlue::LoadSettings(TFormSettings* settings) {
    ReadCheckedCommands(settings, {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips});
    ApplyViewCommands();
}

void TfrmMainGlue::SaveSettings(TFormSettings* settings) {
    WriteCheckedCommands(settings, {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips});
}

// ---- Gluings --------------------------------------------------------------------------------------

void TfrmMainGlue::AddGluing() {
    TObjectSpace* space = ObjectSpace;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    const auto& picker = ClientServices().SelectMaterialOrGroup;
    if (!space || !left || !right || !picker || !EditMode())
        return;
    if (!space->LockObjectArray({left, right}))
        return;
    auto* module = dynamic_cast<rc::TqorRCModuleGluing*>(editMode_->Module());
    if (module) {
        module->LockObject(left);
        module->LockObjectWrite(right);
    }
    // The slots are cleared however the picker ends, also when it raises.
    auto clearSlots = qScopeGuard([module] {
        if (module) {
            module->LockObject(nullptr);
            module->LockObjectWrite(nullptr);
        }
    });
    QPointer<TfrmMainGlue> self(this);
    TVodudoruDelectParams record;
    InitVodudoruDelectParams(record, [self, space, left, right](TVodudoruDelectParams& chosen) {
        if (!self || !chosen.Result || chosen.Result->empty())
            return;
        auto* glue = dynamic_cast<TMaterial*>(chosen.Result->front());
        TUndoManager* undo = space->UndoManager();
        if (!glue || glue->isDeleted() || left->isDeleted() || right->isDeleted() || !undo)
            return;
        undo->BeginChanges();
        bool open = true;
        // Every way out leaves the accepted gluing or nothing: the block is ended on every path.
        auto end = qScopeGuard([&] {
            if (open)
                undo->CancelChanges();
        });
        try {
            auto* gluing =
                static_cast<TGluing*>(space->GetSystem()->create(QString::fromUtf8(TGluing::ClassName)));
            gluing->SetLeftMember(left);
            gluing->SetRightMember(right);
            gluing->SetMaterial(glue);
            self->RefreshGluings();
            self->GluingGrid->LocateObject(gluing);
            self->RebindProperties();
            if (ShowGluingMembers(gluing, true, false, self)) {
                self->CheckGluingDuplicate(gluing);
                open = false;
                undo->CommitChanges();
            } else {
                open = false;
                undo->CancelChanges();
            }
        } catch (const std::exception& e) {
            open = false;
            undo->CancelChanges();
            ShowError(QString::fromUtf8(e.what()));
        }
        if (self)
            self->RefreshGluings();
    });
    record.MultiSelect = false;
    record.GroupsAllowed = false;
    try {
        picker(space, record);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    if (self) {
        RefreshGluings();
        UpdateActions();
    }
}

void TfrmMainGlue::CheckGluingDuplicate(TGluing* gluing) {
    if (!ObjectSpace || !gluing || gluing->isDeleted())
        return;
    TGluing* existing = ObjectSpace->FindEqualGluing(gluing);
    if (!existing)
        return;
    if (existing->GetAbilityArea() == gluing->GetAbilityArea())
        ShowError(QStringLiteral("\"%1\" - ввод невозможен.\nИнформация о склеиваемости уже существует")
                      .arg(GlueText(existing)));
    else if (ConfirmWarningDlg(
                 QStringLiteral("Удалить информацию о склеиваемости\n\"%1\"?").arg(GlueText(existing))))
        existing->SetAbilityArea(!existing->GetAbilityArea());
    gluing->deleteObject();
    RefreshGluings();
}

void TfrmMainGlue::DeleteGluing() {
    TGluing* gluing = CurrentGluing();
    if (!gluing || !ActionDeleteGluing->isEnabled())
        return;
    if (!ConfirmDlg(QStringLiteral("Удалить информацию о склеиваемости\n\"%1\"?").arg(GlueText(gluing))))
        return;
    gluing->deleteObject();
    RefreshGluings();
}

void TfrmMainGlue::ShowMembers() {
    TGluing* gluing = CurrentGluing();
    if (!gluing || !GluePermitted())
        return;
    bool inherited = false;
    try {
        inherited = gluing->GetIsInherited();
    } catch (...) {
    }
    bool located = false;
    QPointer<TfrmMainGlue> self(this);
    const bool ok = ShowGluingMembers(gluing, EditMode() && !inherited, true, this, locate_, &located);
    if (!self)
        return;
    if (located) {
        reject();
        return;
    }
    if (ok)
        CheckGluingDuplicate(gluing);
    RefreshGluings();
}

// ---- Property values ------------------------------------------------------------------------------

namespace {
// One undo block around an editor call, cancelled when the editor raises.
template <class TCall> TPropValue* InUndoBlock(TUndoManager* undo, TCall&& call) {
    if (undo)
        undo->BeginChanges();
    TPropValue* result = nullptr;
    try {
        result = call();
    } catch (...) {
        if (undo)
            undo->CancelChanges();
        throw;
    }
    if (undo)
        undo->CommitChanges();
    return result;
}
} // namespace

void TfrmMainGlue::AddProperty() {
    TGluing* gluing = CurrentGluing();
    const auto& editor = ClientServices().ShowPropValueEditor;
    if (!gluing || !editor || !ActionAddProp->isEnabled())
        return;
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    TObjectSpace* space = ObjectSpace;
    TPropValue* value = nullptr;
    try {
        value = InUndoBlock(GetUndoManager(), [&] {
            return editor(space, PropValueDialogModeNew(), nullptr, settings, gluing);
        });
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    if (value)
        RebindProperties();
    Clipboard->Refresh();
}

void TfrmMainGlue::EditProperty() {
    TPropValue* old = FocusedValue();
    TGluing* gluing = CurrentGluing();
    const auto& editor = ClientServices().ShowPropValueEditor;
    if (!old || !gluing || !editor || !ActionEditProp->isEnabled())
        return;
    const int position = Clipboard->IndexOf(old);
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    TObjectSpace* space = ObjectSpace;
    TPropValue* value = nullptr;
    try {
        value = InUndoBlock(GetUndoManager(),
                            [&] { return editor(space, PropValueDialogModeEdit(), old, settings, gluing); });
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    if (value) {
        RebindProperties();
        // The clipboard keeps its order: the returned value takes the old one's place.
        if (position >= 0)
            Clipboard->ReplaceAt(position, old, value);
    }
    Clipboard->Refresh();
}

std::vector<TPropValue*> TfrmMainGlue::SelectedValues() const {
    QList<osys::Object*> objects;
    PropGrid->GetSelectedObjects(objects);
    std::vector<TPropValue*> out;
    for (osys::Object* o : objects)
        if (auto* value = dynamic_cast<TPropValue*>(o); value && !value->isDeleted())
            out.push_back(value);
    return out;
}

void TfrmMainGlue::DeleteProperty() {
    if (!ActionDeleteProp->isEnabled())
        return;
    const std::vector<TPropValue*> values = SelectedValues();
    if (values.empty() || !ConfirmDlg(QStringLiteral("Удалить значение свойства?")))
        return;
    for (TPropValue* value : values)
        if (!value->isDeleted())
            value->deleteObject();
    RebindProperties();
    Clipboard->Refresh();
    PropGrid->setFocus();
}

void TfrmMainGlue::CopyProperties() {
    if (!ActionCopyProps->isEnabled())
        return;
    for (TPropValue* value : SelectedValues())
        Clipboard->Add(value);
    UpdateActions();
}

void TfrmMainGlue::PasteProperties() {
    if (!ActionPasteProps->isEnabled())
        return;
    Clipboard->SelectAll();
    Clipboard->Paste();
    RebindProperties();
}

// ---- Opening ---------------------------------------------------------------------------------------

void ShowMainGlue(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                  QWidget* owner) {
    if (!space)
        return;
    TfrmMainGlue* window = Window().Get([owner] { return new TfrmMainGlue(owner); });
    window->SetObjectSpace(space);
    window->Prepare(start, std::move(locate));
    window->ShowModal();
}

TfrmMainGlue* ExistingMainGlue() {
    return Window().Existing();
}

void RegisterGlueTool() {
    ClientServices().Glue = [](const TClientServices::TWindowArgs& args) {
        ShowMainGlue(ToolSpace(args), args.start, args.locate, args.owner);
    };
}

// ---- Information dialog ----------------------------------------------------------------------------

TfrmGlueMembers::TfrmGlueMembers(QWidget* parent, TGluing* gluing, bool editable,
                                 TClientServices::TLocateCallback locate)
    : TManagedForm(parent), gluing_(gluing), editable_(editable), locate_(std::move(locate)) {
    setObjectName(QStringLiteral("frmGlueMembers"));
    setWindowTitle(QStringLiteral("Информация об источнике назначения"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbMembers"));
    layout->addWidget(bar);
    Members = new QTreeWidget(this);
    Members->setObjectName(QStringLiteral("grdMembers"));
    Members->setHeaderLabels({QStringLiteral("Склеиваемые материалы")});
    Members->setRootIsDecorated(false);
    layout->addWidget(Members, 1);
    auto* glueRow = new QHBoxLayout;
    glueRow->addWidget(new QLabel(QStringLiteral("Клей"), this));
    edGlue = new QLineEdit(this);
    edGlue->setObjectName(QStringLiteral("edGlue"));
    edGlue->setReadOnly(true);
    glueRow->addWidget(edGlue, 1);
    layout->addLayout(glueRow);
    auto* area = new QGroupBox(QStringLiteral("Область применения"), this);
    area->setObjectName(QStringLiteral("rgArea"));
    auto* areaLayout = new QVBoxLayout(area);
    rbApplied = new QRadioButton(QStringLiteral("Применяется для подгрупп и материалов"), area);
    rbApplied->setObjectName(QStringLiteral("rbApplied"));
    rbDenied = new QRadioButton(QStringLiteral("Запрещается для подгрупп и материалов"), area);
    rbDenied->setObjectName(QStringLiteral("rbDenied"));
    areaLayout->addWidget(rbApplied);
    areaLayout->addWidget(rbDenied);
    layout->addWidget(area);
    btnOK = new QPushButton(QStringLiteral("O&K"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(editable ? QStringLiteral("О&тмена") : QStringLiteral("&Закрыть"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOK->setVisible(editable);
    btnOK->setEnabled(editable);
    area->setEnabled(editable);

    ActionInform = MakeToolAction(this, "ActionInform", "Подробнее о материале...");
    ActionShowInCatalogue = MakeToolAction(this, "ActionShowInCatalogue", "Показать в справочнике");
    bar->addAction(ActionInform);
    bar->addAction(ActionShowInCatalogue);
    connect(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* member = FocusedMember())
            ShowObjectInfo(member);
    });
    connect(ActionShowInCatalogue, &QAction::triggered, this, [this] {
        osys::Object* member = FocusedMember();
        if (member && locate_ && locate_(LocationOf(member), 7)) {
            Located = true;
            reject();
        }
    });

    if (gluing_) {
        for (osys::Object* member : DeclaredObjects(
                 gluing_->space(),
                 ToolDeclarations(QStringLiteral("pairs")).List(QStringLiteral("GluingMembers")).expression,
                 gluing_))
            Members->addTopLevelItem(MakeObjectItem(member, DisplayOf(member)));
        edGlue->setText(GlueText(gluing_));
        remembered_ = gluing_->GetAbilityArea();
        (remembered_ ? rbApplied : rbDenied)->setChecked(true);
    }
    // A change of the area is written at once; leaving without "O&K" puts it back.
    connect(rbApplied, &QRadioButton::toggled, this, [this](bool on) {
        if (gluing_ && !gluing_->isDeleted() && editable_)
            gluing_->SetAbilityArea(on);
    });
    connect(Members, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    if (Members->topLevelItemCount() > 0)
        Members->setCurrentItem(Members->topLevelItem(0));
    UpdateActions();
}

osys::Object* TfrmGlueMembers::FocusedMember() const {
    osys::Object* member = ObjectOfItem(Members->currentItem());
    return member && !member->isDeleted() ? member : nullptr;
}

void TfrmGlueMembers::UpdateActions() {
    ActionInform->setEnabled(FocusedMember());
    ActionShowInCatalogue->setEnabled(FocusedMember() && locate_);
}

void TfrmGlueMembers::done(int result) {
    if (result != QDialog::Accepted && gluing_ && !gluing_->isDeleted() &&
        gluing_->GetAbilityArea() != remembered_)
        gluing_->SetAbilityArea(remembered_);
    TManagedForm::done(result);
}

bool ShowGluingMembers(TGluing* gluing, bool editable, bool locateAllowed, QWidget* owner,
                       TClientServices::TLocateCallback locate, bool* located) {
    if (!gluing || gluing->isDeleted())
        return false;
    TfrmGlueMembers dialog(owner, gluing, editable, locateAllowed ? std::move(locate) : nullptr);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (located)
        *located = dialog.Located;
    return ok;
}
