/*
 * Finds objects whose property values match those of a given object, or one given value. The
 * values are copied onto a memory-only prototype, and the ticks of the grid live in the copies'
 * temporary options. RebuildSearches makes one search per ticked kind from the ticked copies; Find
 * runs them and loads the joined ids into found_, which fills the list at once and the tree when
 * it is first shown. ShowObjectAnalogs keeps the order: space, prototype, source, locks, dialog,
 * release. While running_ is set commands and closing are refused; filling_ quiets handlers during
 * refills.
 */
#include "Client/search/windows/ObjectAnalogs.h"

#include "Client/base/DataStreams.h"
#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/Waiting.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearchAnalogs.h"
#include "Client/core/space/search/qorSearchClassifier.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/ObjectImageIndex.h"
#include "Client/model/values/ValueTexts.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/RunGuard.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/core/StoreAccess.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/ocl/Evaluator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

// The rows of the property grid, the list and the tree all keep their object as void* under this
// role in column 0. colCheck is 0, which is why ItemObject serves the property grid too.
constexpr int kObjectRole = Qt::UserRole + 1;
// Property grid columns.
enum { colCheck, colPicture, colName, colValue, colUnit, colContext, colCount };

// The index here is the item number shared by the check boxes, the root parts of the tree and the
// tables below. Item 2, for example, is "Обработки", with the group class ProcessingGroup and the
// search kind 5.
const char* const kItemCaptions[TfrmObjectAnalogs::KindCount] = {
    "Материалы", "Сортаменты", "Обработки", "Формы", "Документы", "Экземпляры сортаментов"};
// The group class of each root part of the tree.
const char* const kRootGroupClasses[TfrmObjectAnalogs::KindCount] = {
    "MaterialGroup", "SortamentGroup", "ProcessingGroup", "ShapeGroup", "GostGroup", "SortamentGroup"};
// What enables each root part (the second over the objects found, the others over the tree).
const char* const kRootTests[TfrmObjectAnalogs::KindCount] = {
    "self->filterOnType(MaterialGroup)->size>0",   "self->filterOnType(Sortament)->size>0",
    "self->filterOnType(ProcessingGroup)->size>0", "self->filterOnType(ShapeGroup)->size>0",
    "self->filterOnType(GostGroup)->size>0",       "self->filterOnType(SortamentEx)->size>0"};

// Subclasses count as well. A null object or a class name the model does not know gives false, not
// an error.
bool IsKindOf(osys::Object* object, const char* className) {
    if (!object)
        return false;
    const osys::ClassInfo* cls = object->space().model().findClass(QString::fromLatin1(className));
    return cls && object->classInfo()->isA(cls);
}

// A negative index, a missing data module or a missing list gives an empty icon, so callers can
// pass what they have without testing it.
QIcon Picture(bool treeList, int index) {
    TdmCommonUtils* dm = dmCommonUtils();
    if (!dm || index < 0)
        return {};
    TImageList* list = treeList ? dm->ImageListTreeView : dm->ImageList;
    return list ? list->Icon(index) : QIcon();
}

} // namespace

// ============================================================================ kinds

int TfrmObjectAnalogs::ItemKind(int item) {
    // The kind numbers do not follow the order of the items: item 2 is kind 5 and item 4 is kind
    // 3. An item outside the range gives 0.
    static const int kinds[KindCount] = {1, 2, 5, 4, 3, 6};
    return item >= 0 && item < KindCount ? kinds[item] : 0;
}

const char* TfrmObjectAnalogs::ItemClassName(int item) {
    static const char* const classes[KindCount] = {"Material", "Sortament",  "Processing",
                                                   "Shape",    "GOST_Proxy", "SortamentEx"};
    return item >= 0 && item < KindCount ? classes[item] : "";
}

// Gives the item whose check box fits the object, or -1 when none does. A SortamentGroup gives 1
// and not 5, although the tree shows the same groups under both of these parts.
int TfrmObjectAnalogs::PreselectItem(osys::Object* object) {
    if (!object)
        return -1;
    // Exact classes: a subclass of another row (a document proxy's kinds) is named where it belongs.
    static const std::vector<std::pair<QString, int>> rows = {
        {QStringLiteral("Material"), 0},     {QStringLiteral("MaterialGroup"), 0},
        {QStringLiteral("Sortament"), 1},    {QStringLiteral("SortamentGroup"), 1},
        {QStringLiteral("Processing"), 2},   {QStringLiteral("ProcessingGroup"), 2},
        {QStringLiteral("Shape"), 3},        {QStringLiteral("ShapeGroup"), 3},
        {QStringLiteral("GostMatGroup"), 4}, {QStringLiteral("GostSortGroup"), 4},
        {QStringLiteral("GostTUGroup"), 4},  {QStringLiteral("GOST"), 4},
        {QStringLiteral("SortamentEx"), 5}};
    const QString name = object->classInfo()->name;
    for (const auto& [className, item] : rows)
        if (name == className)
            return item;
    // Every document proxy (of a material, sortament or technical conditions document).
    return IsKindOf(object, "GOST_Proxy") ? 4 : -1;
}

// ============================================================================ the window

TfrmObjectAnalogs::TfrmObjectAnalogs(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmObjectAnalogs"));
    setWindowTitle(LocalizeString(QStringLiteral("Поиск аналога")));
    SetHelpContext(916);
    resize(760, 640);
    BuildControls();
}

TfrmObjectAnalogs::~TfrmObjectAnalogs() {
    // The panel's widget owns the zone; it goes with the window's children. The prototype is the
    // caller's to release (ShowObjectAnalogs); a window freed without it still leaves nothing behind.
    ReleasePrototype();
}

// Runs from the constructor, before the space and the prototype are set up. The closing
// EnableWorkArea therefore finds no values, and the search button starts disabled.
void TfrmObjectAnalogs::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    spMain = new QSplitter(Qt::Vertical, this);
    spMain->setObjectName(QStringLiteral("spMain"));
    layout->addWidget(spMain, 1);

    // ---- the conditions: kinds and property values
    pnSettings = new QWidget(spMain);
    pnSettings->setObjectName(QStringLiteral("pnSettings"));
    auto* settingsLayout = new QVBoxLayout(pnSettings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    cgSearchClasses = new QGroupBox(LocalizeString(QStringLiteral("Искать")), pnSettings);
    cgSearchClasses->setObjectName(QStringLiteral("cgSearchClasses"));
    auto* grid = new QGridLayout(cgSearchClasses);
    // With row i % 2 and column i / 2, item 3 stands in the second row of the second column.
    for (int i = 0; i < KindCount; ++i) {
        cbKinds[i] = new QCheckBox(LocalizeString(QString::fromUtf8(kItemCaptions[i])), cgSearchClasses);
        cbKinds[i]->setObjectName(QStringLiteral("cbKind%1").arg(i));
        // Three columns, filled down each column.
        grid->addWidget(cbKinds[i], i % 2, i / 2);
        // The toggled signal also follows setChecked, so a kind set by PreselectKind or
        // SetKindTicked passes through KindClicked like a click.
        connect(cbKinds[i], &QCheckBox::toggled, this, [this] { ShowErrorsOf([this] { KindClicked(); }); });
    }
    settingsLayout->addWidget(cgSearchClasses);
    tbConditions = new QToolBar(LocalizeString(QStringLiteral("Условия поиска")), pnSettings);
    tbConditions->setObjectName(QStringLiteral("tbConditions"));
    settingsLayout->addWidget(tbConditions);
    tvProperties = new QTreeWidget(pnSettings);
    tvProperties->setObjectName(QStringLiteral("tvProperties"));
    tvProperties->setRootIsDecorated(false);
    tvProperties->setColumnCount(colCount);
    tvProperties->setHeaderLabels(
        {QString(), QString(), LocalizeString(QStringLiteral("Наименование свойства")),
         LocalizeString(QStringLiteral("Значение")), LocalizeString(QStringLiteral("Ед.изм.")),
         LocalizeString(QStringLiteral("Контекст (для справки)"))});
    tvProperties->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tvProperties->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    tvProperties->setColumnWidth(colCheck, 28);
    tvProperties->setColumnWidth(colPicture, 24);
    tvProperties->setColumnWidth(colValue, 200);
    settingsLayout->addWidget(tvProperties, 1);
    // The signal comes for each column and for refills too; RowTicked sorts out the changes that
    // are ticks of the user.
    connect(tvProperties, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { ShowErrorsOf([=] { RowTicked(item, column); }); });
    connect(tvProperties, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });

    // ---- the results, with the properties of the current one beside them
    auto* results = new QWidget(spMain);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    tbResults = new QToolBar(LocalizeString(QStringLiteral("Результаты поиска")), results);
    tbResults->setObjectName(QStringLiteral("tbResults"));
    resultsLayout->addWidget(tbResults);
    // The ways of showing the results on a row of their own: with the commands on the results they are
    // wider than a screen, and a bar puts what it has no room for where no user looks.
    tbResultsView = new QToolBar(LocalizeString(QStringLiteral("Вид")), results);
    tbResultsView->setObjectName(QStringLiteral("tbResultsView"));
    resultsLayout->addWidget(tbResultsView);
    spResults = new QSplitter(Qt::Horizontal, results);
    spResults->setObjectName(QStringLiteral("spResults"));
    resultsLayout->addWidget(spResults, 1);
    pcResults = new QStackedWidget(spResults);
    pcResults->setObjectName(QStringLiteral("pcResults"));
    tvResults = new QTreeWidget(pcResults);
    tvResults->setObjectName(QStringLiteral("tvResults"));
    tvResults->setRootIsDecorated(false);
    tvResults->setHeaderHidden(true);
    tvResults->setColumnCount(1);
    tvResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btv = new QTreeWidget(pcResults);
    btv->setObjectName(QStringLiteral("btv"));
    btv->setHeaderHidden(true);
    btv->setColumnCount(1);
    btv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pcResults->addWidget(tvResults); // "Список"
    pcResults->addWidget(btv);       // "Дерево"
    pnSubProperties = new QWidget(spResults);
    pnSubProperties->setObjectName(QStringLiteral("pnSubProperties"));
    auto* panelLayout = new QVBoxLayout(pnSubProperties);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    spResults->addWidget(pcResults);
    spResults->addWidget(pnSubProperties);
    spResults->setStretchFactor(0, 1);
    // FillList sets the current row with filling_ on and loads the panel once itself at its end,
    // so this handler is left with later moves.
    connect(tvResults, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            ShowErrorsOf([this] { ShowInPanel(); });
    });
    // Category targets come from the selected rows and not just from the current one, so a change
    // of selection alone has to update the commands.
    connect(tvResults, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(btv, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            ShowErrorsOf([this] { ShowInPanel(); });
    });
    // The page change is where the tree gets built: SyncPages does it on the first switch to btv
    // and carries the current object over to the other page.
    connect(pcResults, &QStackedWidget::currentChanged, this, [this] {
        ShowErrorsOf([this] {
            SyncPages();
            UpdateActions();
        });
    });

    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    auto* panel = new QWidget(sbStatus);
    panel->setFixedWidth(300);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(0, 0, 0, 0);
    lbStatusPicture = new QLabel(panel);
    lbStatusPicture->setObjectName(QStringLiteral("lbStatusPicture"));
    lbStatusText = new QLabel(panel);
    lbStatusText->setObjectName(QStringLiteral("lbStatusText"));
    panelRow->addWidget(lbStatusPicture);
    panelRow->addWidget(lbStatusText, 1);
    sbStatus->addWidget(panel);

    lbLeftOut = new QLabel(this);
    lbLeftOut->setObjectName(QStringLiteral("lbLeftOut"));
    lbLeftOut->setWordWrap(true);
    lbLeftOut->setVisible(false);
    layout->addWidget(lbLeftOut);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbStatus, 1);
    btnOK = new QPushButton(LocalizeString(QStringLiteral("&Найти")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(LocalizeString(QStringLiteral("&Закрыть")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("&Справка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { ShowErrorsOf([this] { RunFind(); }); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(916); });

    // ---- commands
    const auto action = [this](const char* name, const char* caption, QKeySequence key,
                               void (TfrmObjectAnalogs::*slot)()) {
        auto* a = new QAction(LocalizeString(QString::fromUtf8(caption)), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        // With a null slot the caller connects the action itself: the three tick commands pass a
        // number to SetAllTicks, and ActionInheritedSubInfo forwards to the panel's own action.
        if (slot)
            ConnectGuarded(a, &QAction::triggered, this,
                           [this, slot] { ShowErrorsOf([this, slot] { (this->*slot)(); }); });
        return a;
    };
    ActionSelectAll = action("ActionSelectAll", "Выделить все", {}, nullptr);
    ActionUnselectAll = action("ActionUnselectAll", "Отменить выделение", {}, nullptr);
    ActionInvertSelection = action("ActionInvertSelection", "Изменить выделение", {}, nullptr);
    // The number tells SetAllTicks what to do: 1 ticks, 0 unticks, 2 inverts.
    ConnectGuarded(ActionSelectAll, &QAction::triggered, this, [this] { SetAllTicks(1); });
    ConnectGuarded(ActionUnselectAll, &QAction::triggered, this, [this] { SetAllTicks(0); });
    ConnectGuarded(ActionInvertSelection, &QAction::triggered, this, [this] { SetAllTicks(2); });
    ActionInheritedInfo = action("ActionInheritedInfo", "Информация об источнике свойства...",
                                 QKeySequence(Qt::ALT | Qt::Key_F3), &TfrmObjectAnalogs::ShowCopySource);
    // Alt+F3 belongs to the conditions: the properties panel beside the results has its own.
    removeAction(ActionInheritedInfo);
    ActionInheritedInfo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pnSettings->addAction(ActionInheritedInfo);
    ActionSaveConditions =
        action("ActionSaveConditions", "Сохранить условия поиска...", {}, &TfrmObjectAnalogs::SaveConditions);
    for (QAction* a : {ActionSelectAll, ActionUnselectAll, ActionInvertSelection, ActionInheritedInfo,
                       ActionSaveConditions})
        tbConditions->addAction(a);

    ActionFind = action("ActionFind", "Показать объект в справочнике", QKeySequence(Qt::ALT | Qt::Key_F),
                        &TfrmObjectAnalogs::LocateInCatalogue);
    ActionObjectInform = action("ActionObjectInform", "Подробнее...", QKeySequence(Qt::Key_F3),
                                &TfrmObjectAnalogs::ObjectInform);
    ActionAddToSelected =
        action("ActionAddToSelected", "Включить в избранное", QKeySequence(Qt::SHIFT | Qt::Key_Insert),
               &TfrmObjectAnalogs::AddToFavorites);
    ActionCategoriesManager =
        action("ActionCategoriesManager", "Назначить категорию...", {}, &TfrmObjectAnalogs::AssignCategories);
    ActionAbilityOnly = action("ActionAbilityOnly", "Показать объекты с учетом применяемости", {},
                               &TfrmObjectAnalogs::AbilityOnlyExecute);
    ActionAbilityOnly->setCheckable(true);
    ActionResultsAsTree = action("ActionResultsAsTree", "Результаты поиска в виде дерева", {},
                                 &TfrmObjectAnalogs::ResultsAsTreeExecute);
    ActionResultsAsTree->setCheckable(true);
    ActionCollapseTree = action("ActionCollapseTree", "Свернуть дерево", QKeySequence(Qt::Key_F5),
                                &TfrmObjectAnalogs::CollapseTree);
    ActionViewSubProperties =
        action("ActionViewSubProperties", "Свойства объекта", {}, &TfrmObjectAnalogs::ViewSubProperties);
    ActionViewSubProperties->setCheckable(true);
    ActionViewSubProperties->setChecked(true);
    ActionInheritedSubInfo = action("ActionInheritedSubInfo", "Информация об источнике свойства...",
                                    QKeySequence(Qt::CTRL | Qt::Key_F3), nullptr);
    // The work is done by the action inside the properties panel. It is looked up at each trigger,
    // and a disabled one is left alone.
    ConnectGuarded(ActionInheritedSubInfo, &QAction::triggered, this, [this] {
        if (QAction* own = PanelInheritedAction(); own && own->isEnabled())
            own->trigger();
    });
    pmResults = new QMenu(this);
    // The bars and the context menu share the same action objects, so what UpdateActions enables
    // or hides changes in both places at once.
    for (QAction* a :
         {ActionFind, ActionObjectInform, ActionAddToSelected, ActionCategoriesManager, ActionAbilityOnly,
          ActionResultsAsTree, ActionCollapseTree, ActionViewSubProperties, ActionInheritedSubInfo}) {
        (a == ActionAbilityOnly || a == ActionResultsAsTree || a == ActionCollapseTree ||
                 a == ActionViewSubProperties || a == ActionInheritedSubInfo
             ? tbResultsView
             : tbResults)
            ->addAction(a);
        pmResults->addAction(a);
    }
    // The count first, where a narrow window does not push it into the overflow menu.
    lbCount = new QLabel(tbResults);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->setContentsMargins(4, 0, 8, 0);
    tbResults->insertWidget(tbResults->actions().value(0), lbCount);
    tvResults->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the position arrives in coordinates of its viewport, so the viewport
    // has to translate it; the widget itself would be off by its frame.
    connect(tvResults, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmResults->popup(tvResults->viewport()->mapToGlobal(pos)); });
    btv->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmResults->popup(btv->viewport()->mapToGlobal(pos)); });

    // An empty slot leaves its command hidden.
    const TClientServices& services = ClientServices();
    ActionAddToSelected->setVisible(bool(services.AddToFavorites));
    ActionInheritedInfo->setVisible(bool(services.ShowInheritedPropValueInfo));
    // Both stay hidden until ShowObjectAnalogs shows them, as it depends on the edit mode and on
    // the locate callback passed there.
    ActionCategoriesManager->setVisible(false);
    ActionFind->setVisible(false);

    // The properties panel of the current result: the standalone zone the wizards dock.
    if (const TPropertiesZoneFactory& factory = WizardSlots().PropertiesZone) {
        // The panel shows the result's values read-only, inherited ones included. With an empty
        // slot or a factory that returns nothing, propertiesPanel_ stays null, and the methods
        // that use it test for that.
        propertiesPanel_ = factory(pnSubProperties);
        if (propertiesPanel_) {
            panelLayout->addWidget(propertiesPanel_->Widget());
            propertiesPanel_->SetViewOptions(2);
            propertiesPanel_->SetEditable(false);
            propertiesPanel_->SetShowInherited(true);
            // The window's own command follows the panel's ("checked whenever its focus changes").
            if (QAction* own = PanelInheritedAction())
                connect(own, &QAction::changed, this, [this] { UpdateActions(); });
        }
    } else {
        TraceEmptyWizardSlot("PropertiesZone");
    }
    ActionInheritedSubInfo->setVisible(PanelInheritedAction() != nullptr);
    EnableWorkArea(true);
}

// Searches below the panel's widget only, so it does not meet the window's own action of the same
// object name. Null means there is no panel or it has no such action, and ActionInheritedSubInfo
// is then hidden.
QAction* TfrmObjectAnalogs::PanelInheritedAction() const {
    return propertiesPanel_
               ? propertiesPanel_->Widget()->findChild<QAction*>(QStringLiteral("ActionInheritedInfo"))
               : nullptr;
}

void TfrmObjectAnalogs::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    if (propertiesPanel_)
        propertiesPanel_->SetObjectSpace(space);
    // The hook and the watcher of the former space go first, so a second call does not leave the
    // window listening to two spaces. With a null space it then stays without a watcher.
    disconnect(closingHook_);
    watch_.reset();
    if (!space || !space->Evaluator())
        return;
    // What the window shows may be deleted under it (another session's change reaching this one, an
    // automation client): it leaves the window at once, and the rows follow once the change is over.
    watch_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    connect(watch_.get(), &osys::SystemHandle::objectDeleted, this,
            [this](osys::Object* o) { ObjectGone(o); });
    connect(watch_.get(), &osys::SystemHandle::changesDelivered, this, [this] { ShowWhatIsLeft(); });
    // The catalogue is closed under the window: nothing of it is kept.
    closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] {
        ForgetResults();
        source_ = nullptr;
        // The prototype is forgotten here and not deleted, so ReleasePrototype later finds nothing
        // to delete. It is set to null before the grid is cleared, because clearing can change the
        // current row, and UpdateActions then asks GridValues, which returns nothing without a
        // prototype.
        prototype_ = nullptr;
        copySources_.clear();
        tvProperties->clear();
        watch_.reset();
    });
}

void TfrmObjectAnalogs::RemoveRowsOf(QTreeWidget* tree, osys::Object* object) {
    // The rows are collected before the first one is deleted, since deleting inside the loop would
    // break the iterator.
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kObjectRole).value<void*>() == object)
            rows.push_back(*it);
    // A row under another row of the object goes with that one.
    for (QTreeWidgetItem* row : rows) {
        // Deleting a row frees its children. If the object has a row and another one below it,
        // only the upper one may be deleted here, or the lower one would be freed twice.
        bool under = false;
        for (QTreeWidgetItem* p = row->parent(); p && !under; p = p->parent())
            under = std::find(rows.begin(), rows.end(), p) != rows.end();
        if (!under)
            delete row;
    }
}

void TfrmObjectAnalogs::ObjectGone(osys::Object* object) {
    // The prototype is deleted by ReleasePrototype, which clears what refers to it by itself.
    if (!object || object == prototype_)
        return;
    if (object == source_)
        source_ = nullptr;
    // The copy remains as a condition and only loses its origin: ShowCopySource finds a null owner
    // and does nothing.
    for (auto it = copySources_.begin(); it != copySources_.end(); ++it)
        if (it.value() == object)
            it.value() = nullptr;
    if (object == panelObject_)
        panelObject_ = nullptr;
    const bool listed =
        found_.contains(object) || treeElements_.contains(object) || treeItems_.contains(object);
    // An object without a place in the results needs no work on the rows, and rowsGone_ stays as
    // it is, so ShowWhatIsLeft has nothing to redraw.
    if (!listed)
        return;
    found_.remove(object);
    treeElements_.remove(object);
    treeItems_.remove(object);
    // The rows go now, without their selection telling anyone: nothing is read inside the change.
    {
        const QSignalBlocker list(tvResults), tree(btv);
        // A tree widget and its selection model send their signals separately, so blocking the
        // widget alone would still let the model's through.
        const QSignalBlocker listSelection(tvResults->selectionModel()), treeSelection(btv->selectionModel());
        RemoveRowsOf(tvResults, object);
        RemoveRowsOf(btv, object);
    }
    // Rows under the object's tree row went with it.
    for (auto it = treeItems_.begin(); it != treeItems_.end();) {
        // The stored row may already be freed, so its address is compared with the rows still in
        // the tree and nothing is read through it.
        bool kept = false;
        for (QTreeWidgetItemIterator row(btv); *row && !kept; ++row)
            kept = *row == it.value();
        it = kept ? std::next(it) : treeItems_.erase(it);
    }
    // The count and the panel are left to ShowWhatIsLeft, which runs when the changes have been
    // delivered; many deletions then cost one redraw.
    rowsGone_ = true;
}

void TfrmObjectAnalogs::ShowWhatIsLeft() {
    if (!rowsGone_)
        return;
    // Cleared before the display, so that a delivery arriving during it does not redraw for the
    // same rows again.
    rowsGone_ = false;
    // Called when the session delivers changes, from inside whatever delivered them.
    GuardedDisplay([this] {
        ShowCount();
        ShowInPanel();
    });
}

void TfrmObjectAnalogs::ForgetResults() {
    // Rows, row index, found objects and tree elements hold the same raw pointers, so they are
    // emptied together, and the panel is made to let go of its object as well.
    const QSignalBlocker list(tvResults), tree(btv);
    tvResults->clear();
    btv->clear();
    treeItems_.clear();
    found_.clear();
    treeElements_.clear();
    panelObject_ = nullptr;
    if (propertiesPanel_)
        propertiesPanel_->SetPropHavingObject(nullptr);
}

// ============================================================================ opening

void TfrmObjectAnalogs::CreatePrototype() {
    // An existing prototype is kept, so a repeated call does not lose the copies already made on
    // it.
    if (!ObjectSpace || !ObjectSpace->GetSystem() || prototype_)
        return;
    // The prototype is a TMaterial whatever the source is, since it serves just as the owner of
    // the copied values. Being transient, it is not stored.
    prototype_ = static_cast<TMaterial*>(osys::StoreAccess::createTransient(
        *ObjectSpace->GetSystem(), QString::fromUtf8(TMaterial::ClassName)));
    prototype_->SetName(QStringLiteral("$$$_tempObject"));
}

// Needs the prototype: without it, or with an object that has no properties, nothing is set, not
// even the title.
void TfrmObjectAnalogs::SetSourceObject(osys::Object* object) {
    auto* source = dynamic_cast<TPropHavingObject*>(object);
    if (!source || !prototype_)
        return;
    source_ = source;
    setWindowTitle(LocalizeString(QStringLiteral("Поиск аналога \"%1\"")).arg(DisplayValue(source)));
    // The copies: own values ticked, inherited ones unticked and marked, sizes of typo-sizes left out.
    const std::vector<TPropValue*> values = [source] {
        // The values go into a list of their own first, so the copies made below do not disturb
        // the walk.
        std::vector<TPropValue*> list;
        for (TPropValue* v : source->GetInhPropValue())
            list.push_back(v);
        return list;
    }();
    for (TPropValue* value : values) {
        TPropHavingObject* owner = value->GetPropHavingObject();
        if (dynamic_cast<TTypoSizeValue*>(owner))
            continue;
        TPropValue* copy = TPropValue::CreateFrom(value, false);
        copy->SetPropHavingObject(prototype_);
        // A value is inherited when its owner is not the source itself.
        const bool inherited = owner != source;
        // Both flags are cleared before one is set, whatever the copied value carried. An own
        // value starts with tmpSelected, which is its tick; an inherited one starts with
        // tmpCanAccept, which gives it the mark in the grid and enables ActionInheritedInfo.
        qint32 options = copy->GetTmpOptions() & ~(tmpCanAccept | tmpSelected);
        options |= inherited ? tmpCanAccept : tmpSelected;
        copy->SetTmpOptions(options);
        // The copy belongs to the prototype, so the original owner has to be kept here for
        // ShowCopySource.
        copySources_.insert(copy, owner);
    }
    PreselectKind(source);
}

// Searches by a single value: the one copy is ticked and not marked as inherited. source_ is not
// set here, so Find does not take the value's owner out of the results.
void TfrmObjectAnalogs::SetSourceValue(TPropValue* value) {
    if (!value || !prototype_)
        return;
    TPropDef* def = value->GetPropDef();
    // Both texts are given to one arg call, which fills the two places at once; a percent sign
    // with a digit in the name is then not taken for a place.
    setWindowTitle(LocalizeString(QStringLiteral("Поиск аналога \"%1\" [%2]"))
                       .arg(def ? def->GetName() : QString(), PropValueDisplayFull(value)));
    TPropValue* copy = TPropValue::CreateFrom(value, false);
    copy->SetPropHavingObject(prototype_);
    copy->SetTmpOptions((copy->GetTmpOptions() & ~tmpCanAccept) | tmpSelected);
    copySources_.insert(copy, value->GetPropHavingObject());
}

// Adds a tick and removes none. An object that fits no item, null included, leaves the boxes as
// they are.
void TfrmObjectAnalogs::PreselectKind(osys::Object* object) {
    const int item = PreselectItem(object);
    if (item >= 0)
        cbKinds[item]->setChecked(true);
}

void TfrmObjectAnalogs::LockDefinitions() {
    if (!prototype_ || !ObjectSpace)
        return;
    // Values are deleted in the loop below, so it walks a copy of the prototype's list.
    std::vector<TPropValue*> values;
    for (TPropValue* v : prototype_->GetPropValue())
        values.push_back(v);
    bool deleted = false;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        TPropValue* value = *it;
        TPropDef* def = value->GetPropDef();
        // A value is kept as a condition only when its definition exists and can be edited by this
        // session; the others are removed before the window opens.
        if (def && ObjectSpace->CanEditObject(def, false)) {
            ObjectSpace->LockObject(def, 8, false);
            // Each lock is recorded once for its unlocking in ReleasePrototype. Two values of the
            // same definition lock it twice and unlock it twice.
            lockedDefinitions_.push_back(def);
        } else {
            // The entry goes before the value does, or copySources_ would keep a key that points
            // to a deleted object.
            copySources_.remove(value);
            value->deleteObject();
            deleted = true;
        }
    }
    // One notification covers all the deletions of the loop.
    if (deleted)
        ObjectSpace->Notify(2);
}

// Normally runs twice, from ShowObjectAnalogs and from the destructor. The second run finds no
// prototype and no recorded locks, so it does no harm.
void TfrmObjectAnalogs::ReleasePrototype() {
    // The panel and the lists let go of what is about to go.
    if (propertiesPanel_)
        propertiesPanel_->SetPropHavingObject(nullptr);
    panelObject_ = nullptr;
    if (ObjectSpace)
        for (osys::Object* def : lockedDefinitions_)
            if (!def->isDeleted())
                ObjectSpace->UnlockObject(def);
    lockedDefinitions_.clear();
    // The searches were built from the copied values, so they go before those values are deleted.
    searches_.clear();
    copySources_.clear();
    if (prototype_) {
        filling_ = true;
        // The grid rows point to the values as well and must be gone before the loop below.
        tvProperties->clear();
        filling_ = false;
        std::vector<osys::Object*> values;
        for (TPropValue* v : prototype_->GetPropValue())
            values.push_back(v);
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (!(*it)->isDeleted())
                (*it)->deleteObject();
        // The result lists drop the prototype while its pointer is still valid.
        found_.remove(prototype_);
        treeElements_.remove(prototype_);
        if (!prototype_->isDeleted())
            prototype_->deleteObject();
        prototype_ = nullptr;
    }
}

// ============================================================================ the property grid

std::vector<TPropValue*> TfrmObjectAnalogs::GridValues() const {
    // Asks the prototype anew at each call, so deleted or edited copies show up at once. The
    // ticks, the grid and the hash all go through here: what this expression leaves out is neither
    // shown nor searched by.
    std::vector<TPropValue*> values;
    if (!prototype_ || !ObjectSpace || !ObjectSpace->Evaluator())
        return values;
    const osys::ocl::Result result = ObjectSpace->Evaluator()->evaluate(
        QStringLiteral("propValue->select(propDef.propType<>5)->orderby(propDef.name)"), prototype_);
    const osys::ObjectList objects = result.objects();
    for (osys::Object* o : objects.items())
        if (auto* v = dynamic_cast<TPropValue*>(o))
            values.push_back(v);
    return values;
}

// The tick is read from the value's options and not from the check box. RowTicked and SetAllTicks
// keep the two in step.
std::vector<TPropValue*> TfrmObjectAnalogs::TickedValues() const {
    std::vector<TPropValue*> values;
    for (TPropValue* v : GridValues())
        if (v->GetTmpOptions() & tmpSelected)
            values.push_back(v);
    return values;
}

QStringList TfrmObjectAnalogs::LostTickedRows() const {
    QStringList lost;
    // A row counts as lost when it is ticked on the screen but its value is no longer among the
    // grid's values, or has lost its definition.
    const std::vector<TPropValue*> values = GridValues();
    for (int row = 0; row < tvProperties->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tvProperties->topLevelItem(row);
        if (item->checkState(colCheck) != Qt::Checked)
            continue;
        // Only the address is compared: a value that left the grid may be freed.
        auto* value = static_cast<TPropValue*>(ItemObject(item));
        const bool there = std::find(values.begin(), values.end(), value) != values.end();
        if (there && value->GetPropDef())
            continue;
        // The name is built from the texts on the screen, since the value itself may be gone. A
        // row with "Плотность", "7,85" and "г/см3" gives "Плотность 7,85 г/см3"; empty cells leave
        // no double spaces.
        QStringList caption;
        for (int column : {colName, colValue, colUnit})
            if (!item->text(column).trimmed().isEmpty())
                caption << item->text(column).trimmed();
        lost << caption.join(QLatin1Char(' '));
    }
    return lost;
}

void TfrmObjectAnalogs::FillPropertyGrid() {
    // A ticked row whose value or property went is not dropped unseen: it is named at the next run.
    for (const QString& row : LostTickedRows())
        if (!lostRows_.contains(row))
            lostRows_ << row;
    // Remembered by address, to put the focus back on the same value after the refill.
    TPropValue* current = tvProperties->currentItem()
                              ? static_cast<TPropValue*>(ItemObject(tvProperties->currentItem()))
                              : nullptr;
    filling_ = true;
    tvProperties->clear();
    osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
    // Used below for the unit and the context. An expression that fails leaves its cell empty and
    // reports later, so one value does not stop the filling. Without an evaluator GridValues is
    // empty, so this is not called with a null ocl.
    const auto text = [ocl](const char* expression, osys::Object* object) -> QString {
        try {
            const osys::ocl::Result r = ocl->evaluate(QString::fromLatin1(expression), object);
            return r.value().isNull() ? QString() : r.value().asString();
        } catch (...) {
            TellLater(std::current_exception());
            return {};
        }
    };
    QTreeWidgetItem* focus = nullptr;
    for (TPropValue* value : GridValues()) {
        // A value whose definition was deleted names nothing the user could read or search by.
        if (!value->GetPropDef())
            continue;
        auto* item = new QTreeWidgetItem(tvProperties);
        item->setData(colCheck, kObjectRole, QVariant::fromValue<void*>(value));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(colCheck, (value->GetTmpOptions() & tmpSelected) ? Qt::Checked : Qt::Unchecked);
        TPropDef* def = value->GetPropDef();
        // The mark of an inherited value takes precedence over the picture of a designation.
        if (value->GetTmpOptions() & tmpCanAccept)
            item->setIcon(colPicture, Picture(false, 20));
        else if (def && def->GetPropDefDomain() && def->GetPropDefDomain()->GetIsDesignation())
            item->setIcon(colPicture, Picture(true, 4));
        item->setText(colName, def ? def->GetName() : QString());
        item->setText(colValue, PropValueDisplayText(value));
        item->setText(colUnit, text("propDef.measurementEntity.userUnit.designation", value));
        item->setText(colContext, text("context.name", value));
        if (value == current)
            focus = item;
    }
    // The ellipsis of "Значение": the value dialog on the copy.
    for (int row = 0; row < tvProperties->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tvProperties->topLevelItem(row);
        auto* value = static_cast<TPropValue*>(ItemObject(item));
        auto* cell = new QWidget(tvProperties);
        auto* cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(0, 0, 0, 0);
        cellRow->addStretch(1);
        auto* button = new QToolButton(cell);
        button->setObjectName(QStringLiteral("btnValue"));
        button->setText(QStringLiteral("…"));
        button->setAutoRaise(true);
        button->setVisible(bool(ClientServices().ShowPropValueEditor));
        cellRow->addWidget(button);
        // The button stands in its row's cell and is made again with the row at each refill, so it
        // refers to the value shown beside it.
        ConnectGuarded(button, &QToolButton::clicked, this, [this, value] { EditValue(value); });
        tvProperties->setItemWidget(item, colValue, cell);
    }
    // When the former value is gone, the first row takes the focus.
    if (!focus && tvProperties->topLevelItemCount() > 0)
        focus = tvProperties->topLevelItem(0);
    if (focus)
        tvProperties->setCurrentItem(focus);
    filling_ = false;
}

// Null when the value has no row in the grid.
QWidget* TfrmObjectAnalogs::ValueButton(TPropValue* value) const {
    for (int row = 0; row < tvProperties->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tvProperties->topLevelItem(row);
        if (ItemObject(item) == value)
            if (QWidget* cell = tvProperties->itemWidget(item, colValue))
                return cell->findChild<QToolButton*>(QStringLiteral("btnValue"));
    }
    return nullptr;
}

void TfrmObjectAnalogs::RowTicked(QTreeWidgetItem* item, int column) {
    if (filling_ || column != colCheck)
        return;
    auto* value = static_cast<TPropValue*>(ItemObject(item));
    if (!value || value->isDeleted())
        return;
    const bool on = item->checkState(colCheck) == Qt::Checked;
    // The flag is flipped only when it differs from the box, so a change signal that leaves the
    // tick as it was does not invert it.
    if (bool(value->GetTmpOptions() & tmpSelected) != on)
        value->SetTmpOptions(value->GetTmpOptions() ^ tmpSelected);
    // Besides computing the hash, this rebuilds the searches and shows or clears the mark that the
    // conditions changed.
    ConditionsHash();
    UpdateActions();
}

void TfrmObjectAnalogs::SetAllTicks(int how) {
    // The options of the values are changed first and the grid is drawn from them afterwards. The
    // refill runs with filling_ set, so RowTicked is not called for each row.
    for (TPropValue* value : GridValues()) {
        const qint32 options = value->GetTmpOptions();
        value->SetTmpOptions(how == 1   ? options | tmpSelected
                             : how == 0 ? options & ~tmpSelected
                                        : options ^ tmpSelected);
    }
    FillPropertyGrid();
    UpdateActions();
    ConditionsHash();
}

void TfrmObjectAnalogs::EditValue(TPropValue* value) {
    const TClientServices& services = ClientServices();
    if (running_ || !value || value->isDeleted() || !services.ShowPropValueEditor || !prototype_)
        return;
    try {
        TPropValueEditorSettings settings;
        InitPropValueEditorSettings(settings);
        // The copies are memory-only: the dialog changes them without storing anything.
        settings.Flags = pveTransientValues;
        TPropValueDialogMode mode = PropValueDialogModeEdit();
        mode.Window = this;
        services.ShowPropValueEditor(ObjectSpace, mode, value, settings, prototype_);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
    // Done after a failure as well, since the dialog may have changed the copy before it failed;
    // the grid, searches and commands then follow what the copy holds now.
    FillPropertyGrid();
    RebuildSearches();
    ConditionsHash();
    UpdateActions();
}

osys::Object* TfrmObjectAnalogs::CopySource(TPropValue* copy) const {
    return copySources_.value(copy, nullptr);
}

void TfrmObjectAnalogs::ShowCopySource() {
    QTreeWidgetItem* item = tvProperties->currentItem();
    auto* value = item ? static_cast<TPropValue*>(ItemObject(item)) : nullptr;
    osys::Object* owner = value ? CopySource(value) : nullptr;
    if (!ActionInheritedInfo->isEnabled() || !owner || owner->isDeleted() ||
        !ClientServices().ShowInheritedPropValueInfo)
        return;
    ClientServices().ShowInheritedPropValueInfo(owner);
}

// ============================================================================ kinds and searches

bool TfrmObjectAnalogs::KindTicked(int item) const {
    return item >= 0 && item < KindCount && cbKinds[item]->isChecked();
}

void TfrmObjectAnalogs::SetKindTicked(int item, bool on) {
    if (item >= 0 && item < KindCount)
        cbKinds[item]->setChecked(on);
}

// Reached through toggled, from a click or from code. The list of class names is made anew from
// the boxes, so it follows their order and not the order of clicking.
void TfrmObjectAnalogs::KindClicked() {
    searchClasses_.clear();
    for (int i = 0; i < KindCount; ++i)
        if (cbKinds[i]->isChecked())
            searchClasses_ << QString::fromLatin1(ItemClassName(i));
    ConditionsHash();
    UpdateActions();
}

// Makes one search per ticked kind and, on the way, sets what Find, SaveConditions and RefusedRows
// read afterwards: usable_, leftOut_ and lost_. The searches refer to the state of the ticks now,
// so callers run this again after a change.
void TfrmObjectAnalogs::RebuildSearches() {
    searches_.clear();
    if (!ObjectSpace)
        return;
    std::vector<int> kinds;
    for (int i = 0; i < KindCount; ++i)
        if (cbKinds[i]->isChecked())
            kinds.push_back(ItemKind(i));
    // Without a tick the kind of item 0 stands in, so the values can still be tested for
    // conditions. It does not widen a run, because the search button is disabled while no kind is
    // ticked.
    if (kinds.empty())
        kinds.push_back(1);
    const std::vector<TPropValue*> ticked = TickedValues();
    leftOut_.clear();
    // Rows lost at earlier refills come first, then those lost since the last one; a row already
    // named is not repeated.
    lost_ = lostRows_;
    for (const QString& row : LostTickedRows())
        if (!lost_.contains(row))
            lost_ << row;
    usable_ = 0;
    for (int kind : kinds) {
        const bool first = searches_.empty();
        auto search = std::make_unique<TqorSearchAnalogsByPropValues>(*ObjectSpace, kind);
        for (TPropValue* value : ticked) {
            // The conditions of a value do not depend on the kind: the first search tells for all.
            const int made = search->AddConditionsForValue(value);
            // Counting once keeps the numbers true to the values. With three ticked values, one of
            // them unusable, and two kinds, usable_ is 2 and leftOut_ holds one name; counting for
            // each search would give 4 and the name twice.
            if (!first)
                continue;
            if (made > 0)
                ++usable_;
            else if (TPropDef* def = value->GetPropDef())
                leftOut_ << def->GetName();
        }
        searches_.push_back(std::move(search));
    }
}

quint64 TfrmObjectAnalogs::ConditionsHash() {
    // The searches are made again from what is ticked now, so that the hash follows the conditions
    // alone (saving empties them; a stale list would show a change that is none).
    RebuildSearches();
    TDataStream stream;
    for (int i = 0; i < KindCount; ++i)
        stream.WriteBoolean(cbKinds[i]->isChecked());
    for (const auto& search : searches_)
        stream.WriteString(search->SaveToXML());
    // The ticks are written besides the searches, because a ticked value that gives no condition
    // leaves no trace in the XML.
    for (TPropValue* value : GridValues())
        stream.WriteBoolean(value->GetTmpOptions() & tmpSelected);
    const quint64 hash = stream.GetHash();
    // While lastHash_ is -1 the mark stays off; RunFind stores a hash after each successful run,
    // and later changes are measured against that one.
    changed_ = lastHash_ != -1 && qint64(hash) != lastHash_;
    ShowChangeMarker();
    return hash;
}

bool TfrmObjectAnalogs::ConditionsChanged() const {
    return changed_;
}

void TfrmObjectAnalogs::ShowChangeMarker() {
    if (changed_) {
        lbStatusPicture->setPixmap(Picture(false, 47).pixmap(16, 16));
        lbStatusText->setText(LocalizeString(QStringLiteral("Условия поиска изменились")));
    } else {
        lbStatusPicture->clear();
        lbStatusText->clear();
    }
}

// ============================================================================ running

void TfrmObjectAnalogs::RunFind() {
    // The button's state is the rule for starting: UpdateActions enables it with a usable work
    // area, a ticked value and a ticked kind.
    if (running_ || !btnOK->isEnabled())
        return;
    changed_ = false;
    ShowChangeMarker();
    try {
        TWaitCursor hourglass;
        // Commands and closing.
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        // The guard lives until the end of the try block, so both the catch block and the code
        // after it run once it has gone. That matters because UpdateActions does nothing while
        // running_ is set.
        TRunGuard guard(running_, findChildren<QAction*>(), {buttons.begin(), buttons.end()});
        Find();
    } catch (const std::exception& e) {
        // Find switches the work area off and turns it on again only at its end, so a run that
        // throws leaves that to be done here.
        EnableWorkArea(true);
        UpdateActions();
        ShowCommandFailure(e);
        return;
    }
    lastHash_ = qint64(ConditionsHash());
    // ConditionsHash has just compared the new hash with the one of the previous run and may have
    // set the mark. The conditions are the ones searched by now, so it is cleared again.
    changed_ = false;
    ShowChangeMarker();
    UpdateActions();
}

// Reads lost_ and leftOut_ as the last RebuildSearches left them, so it has to be called after
// one. An empty list means that each ticked row takes part in the search.
QStringList TfrmObjectAnalogs::RefusedRows() const {
    QStringList refused;
    for (const QString& row : lost_)
        refused
            << LocalizeString(QStringLiteral("\"%1\": свойство удалено, строка убрана из списка")).arg(row);
    for (const QString& name : leftOut_)
        refused << LocalizeString(QStringLiteral("\"%1\": по этому значению искать нельзя, снимите отметку"))
                       .arg(name);
    return refused;
}

void TfrmObjectAnalogs::Find() {
    // Setting a check state by code does not raise triggered, so the page and the command's check
    // mark are each set here.
    pcResults->setCurrentWidget(tvResults);
    ActionResultsAsTree->setChecked(false);
    EnableWorkArea(false);
    // The tree is made from found_ and is built again at the next switch to it.
    treeBuilt_ = false;
    found_.clear();
    treeElements_.clear();
    treeItems_.clear();
    // Clearing changes the current rows; without the flag the handlers would load the panel in the
    // middle of the run.
    filling_ = true;
    tvResults->clear();
    btv->clear();
    filling_ = false;
    ShowCount();
    // The lost rows are read from the grid as the user last saw it; the refill after it takes them
    // out of view.
    RebuildSearches();
    FillPropertyGrid();
    // A value without a condition is left out, never widened to the whole kind; without any condition
    // the search does not run.
    lbLeftOut->setText(leftOut_.isEmpty() ? QString()
                                          : LocalizeString(QStringLiteral("Не учтены значения, по которым "
                                                                          "нельзя искать: %1"))
                                                .arg(leftOut_.join(QStringLiteral(", "))));
    lbLeftOut->setVisible(!leftOut_.isEmpty());
    // A ticked value the search cannot use refuses the run: without it the answer would be wider than
    // what the user ticked.
    const QStringList refused = RefusedRows();
    // A lost row refuses one run. It is gone from the grid by now, so after the message the next
    // run goes on without it.
    lostRows_.clear();
    // Some values give conditions and some do not. When none does, the next test answers with a
    // message of its own.
    if (!refused.isEmpty() && usable_ > 0)
        throw std::runtime_error((LocalizeString(QStringLiteral("Поиск не выполнен:")) + QLatin1Char('\n') +
                                  refused.join(QLatin1Char('\n')))
                                     .toStdString());
    if (usable_ == 0)
        throw std::runtime_error(
            (LocalizeString(QStringLiteral("По отмеченным значениям свойств искать "
                                           "нельзя: ни одно из них не дает условия "
                                           "поиска.")) +
             (lost_.isEmpty() ? QString() : QLatin1Char('\n') + refused.join(QLatin1Char('\n'))))
                .toStdString());

    TObjectIdList ids;
    bool first = true;
    // The results of all kinds are joined in one list of ids, so the objects are loaded into
    // found_ in a single pass.
    for (const auto& search : searches_) {
        search->Execute();
        if (first)
            ids = search->Result();
        else
            AddMissingIds(search->Result(), ids);
        first = false;
    }
    // Without a persistence there is nothing to load from, and found_ stays empty.
    if (ObjectSpace && ObjectSpace->SystemPersistence()) {
        TIndicatorBoldObjectsLoader loader(*ObjectSpace->SystemPersistence(), ids, found_);
        ExecuteIndicator(loader);
    }
    // The prototype is the window's own helper and the source is no analogue of itself, so neither
    // may be counted or listed.
    found_.remove(prototype_);
    if (source_)
        found_.remove(source_);
    // Asks for the objects found before the applicability filter; the count in lbCount is taken
    // after it.
    if (found_.count() == 0)
        ShowInfo(LocalizeString(QStringLiteral("Поиск не дал результатов")));
    ShowCount();
    FillList();
    EnableWorkArea(true);
}

// UpdateActions reads the enabled state of tvProperties as the sign that the work area is on, so
// it is called after the widgets are switched.
void TfrmObjectAnalogs::EnableWorkArea(bool on) {
    tvProperties->setEnabled(on);
    tvResults->setEnabled(on);
    btv->setEnabled(on);
    btnCancel->setEnabled(on);
    for (QCheckBox* box : cbKinds)
        box->setEnabled(on);
    UpdateActions();
}

bool TfrmObjectAnalogs::Admitted(osys::Object* object) const {
    // With the filter off each object passes. With it on, an object that is not a
    // TSelectedAbleObject is left out, as it has no applicability to ask for.
    if (!abilityChecked_)
        return true;
    // An applicability that could not be read is no "not applicable": the search or the list that asks
    // fails and says why, rather than showing fewer objects than were found.
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable && selectable->GetAbilited();
}

int TfrmObjectAnalogs::FoundCount() const {
    int count = 0;
    for (osys::Object* o : found_.items())
        if (Admitted(o))
            ++count;
    return count;
}

void TfrmObjectAnalogs::ShowCount() {
    lbCount->setText(LocalizeString(QStringLiteral("Найдено объектов: %1")).arg(FoundCount()));
}

// An object whose text cannot be read gets an empty one and the error is reported later, so a
// single failure does not end the filling of a list or tree.
QString TfrmObjectAnalogs::DisplayValue(osys::Object* object) const {
    auto* root = dynamic_cast<TBusinessClassesRoot*>(object);
    try {
        return root ? root->GetDisplayValue() : QString();
    } catch (...) {
        TellLater(std::current_exception());
        return {};
    }
}

// A deleted object and a row without one, such as a root part of the tree, both give null, so
// callers have one test to make.
osys::Object* TfrmObjectAnalogs::ItemObject(QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    auto* object = static_cast<osys::Object*>(item->data(0, kObjectRole).value<void*>());
    return object && !object->isDeleted() ? object : nullptr;
}

void TfrmObjectAnalogs::FillList() {
    // Which objects are listed is read first: a read the database turns down leaves the list as it was.
    std::vector<osys::Object*> listed;
    for (osys::Object* object : found_.items())
        if (Admitted(object))
            listed.push_back(object);
    // Read before the rows are cleared. The same object becomes current again if it is still
    // listed, otherwise the first row does.
    osys::Object* current = ItemObject(tvResults->currentItem());
    filling_ = true;
    tvResults->clear();
    QTreeWidgetItem* focus = nullptr;
    for (osys::Object* object : listed) {
        auto* item = new QTreeWidgetItem(tvResults);
        item->setData(0, kObjectRole, QVariant::fromValue<void*>(object));
        item->setIcon(0, Picture(true, GetObjectImageIndex(object)));
        item->setText(0, DisplayValue(object));
        if (object == current)
            focus = item;
    }
    if (!focus && tvResults->topLevelItemCount() > 0)
        focus = tvResults->topLevelItem(0);
    if (focus)
        tvResults->setCurrentItem(focus);
    filling_ = false;
    UpdateActions();
    // The handlers were quiet during the refill, so the panel is brought up to date once here.
    ShowInPanel();
}

std::vector<osys::Object*> TfrmObjectAnalogs::ListedObjects() const {
    std::vector<osys::Object*> objects;
    for (int row = 0; row < tvResults->topLevelItemCount(); ++row)
        if (osys::Object* o = ItemObject(tvResults->topLevelItem(row)))
            objects.push_back(o);
    return objects;
}

// ============================================================================ the tree

QTreeWidgetItem* TfrmObjectAnalogs::AddNode(QTreeWidgetItem* parent, osys::Object* object,
                                            const QString& text, int picture) {
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, kObjectRole, QVariant::fromValue<void*>(object));
    item->setText(0, text);
    item->setIcon(0, Picture(true, picture));
    // An object can have several rows: a sortament group stands under both "Сортаменты" and
    // "Экземпляры сортаментов". The first row made is remembered, and TreeItemOf leads to that
    // one.
    if (!treeItems_.contains(object))
        treeItems_.insert(object, item);
    return item;
}

void TfrmObjectAnalogs::BuildTree() {
    TWaitCursor hourglass;
    treeElements_.clear();
    osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
    // The found objects come first; what is added below are the groups and links needed to reach
    // them from the roots.
    for (osys::Object* o : found_.items())
        treeElements_.add(o);
    if (ocl) {
        const auto addAll = [this](const osys::ocl::Result& result) {
            const osys::ObjectList objects = result.objects();
            for (osys::Object* o : objects.items())
                if (o && !treeElements_.contains(o))
                    treeElements_.add(o);
        };
        addAll(ocl->evaluate(QStringLiteral("self->filterOnType(AbsTreeElement).allParents->asSet"), found_));
        // An instance hangs under a pair of sortament and material and not directly in a group. So
        // the pairs are added, then their sortaments, then the groups above those sortaments.
        if (KindTicked(5)) {
            const osys::ocl::Result pairs = ocl->evaluate(
                QStringLiteral("self->filterOnType(SortamentEx).sortamentMaterial->asSet"), treeElements_);
            const osys::ObjectList pairList = pairs.objects();
            addAll(pairs);
            const osys::ocl::Result sortaments = ocl->evaluate(QStringLiteral("sortament->asSet"), pairList);
            const osys::ObjectList sortamentList = sortaments.objects();
            addAll(sortaments);
            addAll(ocl->evaluate(QStringLiteral("allParents->asSet"), sortamentList));
        }
    }
    CollectRelatedDocuments(ObjectSpace, treeElements_);
    FillTree();
    // The tests of the root parts ask treeElements_, so they come after it is complete.
    EnableRootParts();
}

// Draws the rows from treeElements_ as it stands and gathers nothing. AbilityOnlyExecute relies on
// this to apply the filter again without another BuildTree.
void TfrmObjectAnalogs::FillTree() {
    filling_ = true;
    btv->clear();
    treeItems_.clear();
    osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
    // A link that cannot be read counts as none and is reported later, so the rest of the tree is
    // still drawn.
    const auto link = [ocl](osys::Object* object, const char* member) -> osys::Object* {
        try {
            return ocl ? ocl->evaluate(QString::fromLatin1(member), object).object() : nullptr;
        } catch (...) {
            TellLater(std::current_exception());
            return nullptr;
        }
    };
    const auto byText = [this](std::vector<std::pair<QString, osys::Object*>>& list) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return QString::localeAwareCompare(a.first, b.first) < 0;
        });
    };
    const std::vector<osys::Object*> elements = treeElements_.items();
    // The elements of the class under the parent (none: the top), admitted, ordered by display value.
    const auto children = [&](osys::Object* parent, const char* className, bool foundOnly) {
        // foundOnly keeps out the elements that BuildTree added for the structure or as related
        // documents. Each call walks all elements and asks each fitting one for its parent, so the
        // time grows with the number of groups.
        std::vector<std::pair<QString, osys::Object*>> list;
        for (osys::Object* o : elements)
            if (IsKindOf(o, className) && link(o, "partOf") == parent && Admitted(o) &&
                (!foundOnly || found_.contains(o)))
                list.push_back({DisplayValue(o), o});
        byText(list);
        return list;
    };
    std::function<void(QTreeWidgetItem*, osys::Object*, int)> fillGroup = [&](QTreeWidgetItem* node,
                                                                              osys::Object* group, int root) {
        const char* groupClass = kRootGroupClasses[root];
        // Subgroups come before the leaves and are filled in turn, each with the same root, so the
        // part keeps to its own group class.
        for (const auto& [text, sub] : children(group, groupClass, false))
            fillGroup(AddNode(node, sub, text, GetObjectImageIndex(sub)), sub, root);
        if (root == 5) {
            // Sortaments, their material pairs by the material's name and document, the pairs' instances.
            for (const auto& [text, sortament] : children(group, "Sortament", false)) {
                QTreeWidgetItem* sortamentNode =
                    AddNode(node, sortament, text, GetObjectImageIndex(sortament));
                std::vector<std::pair<QString, osys::Object*>> pairs;
                for (osys::Object* o : elements)
                    if (IsKindOf(o, "SortamentMaterial") && link(o, "sortament") == sortament &&
                        Admitted(o)) {
                        auto* material = dynamic_cast<TMaterial*>(link(o, "material"));
                        // The pair is shown by its material: the text is the material's name with
                        // its document, and the icon below is the material's too. A pair without a
                        // material gets an empty text.
                        pairs.push_back({material ? material->GetNameAndDocument() : QString(), o});
                    }
                byText(pairs);
                for (const auto& [pairText, pair] : pairs) {
                    osys::Object* material = link(pair, "material");
                    QTreeWidgetItem* pairNode =
                        AddNode(sortamentNode, pair, pairText, GetObjectImageIndex(material));
                    std::vector<std::pair<QString, osys::Object*>> instances;
                    for (osys::Object* o : elements)
                        if (IsKindOf(o, "SortamentEx") && link(o, "sortamentMaterial") == pair && Admitted(o))
                            instances.push_back({DisplayValue(o), o});
                    byText(instances);
                    for (const auto& [instanceText, instance] : instances)
                        AddNode(pairNode, instance, instanceText, GetObjectImageIndex(instance));
                }
            }
            return;
        }
        // The leaves are limited to objects found. One of the group class already has its node
        // from the loop above and would otherwise appear twice.
        for (const auto& [text, leaf] : children(group, "AbsTreeElement", true))
            if (!IsKindOf(leaf, groupClass))
                AddNode(node, leaf, text, GetObjectImageIndex(leaf));
    };
    QFont bold = btv->font();
    bold.setBold(true);
    // A node is made for each part, even an empty one, so the index of a top row equals the item
    // number. RootPart and EnableRootParts depend on that.
    for (int root = 0; root < KindCount; ++root) {
        auto* node = new QTreeWidgetItem(btv);
        node->setText(0, LocalizeString(QString::fromUtf8(kItemCaptions[root])));
        node->setFont(0, bold);
        node->setIcon(0, Picture(true, 34));
        // Starts from the groups that have no parent; the others are reached from them.
        for (const auto& [text, group] : children(nullptr, kRootGroupClasses[root], false))
            fillGroup(AddNode(node, group, text, GetObjectImageIndex(group)), group, root);
    }
    filling_ = false;
}

QTreeWidgetItem* TfrmObjectAnalogs::RootPart(int item) const {
    return item >= 0 && item < btv->topLevelItemCount() ? btv->topLevelItem(item) : nullptr;
}

QTreeWidgetItem* TfrmObjectAnalogs::TreeItemOf(osys::Object* object) const {
    return treeItems_.value(object, nullptr);
}

void TfrmObjectAnalogs::EnableRootParts() {
    osys::ocl::Evaluator* ocl = ObjectSpace ? ObjectSpace->Evaluator() : nullptr;
    for (int root = 0; root < KindCount; ++root) {
        QTreeWidgetItem* node = RootPart(root);
        if (!node)
            continue;
        bool on = KindTicked(root) && ocl;
        if (on) {
            try {
                // "Сортаменты" asks found_ because BuildTree puts the sortaments of found
                // instances into treeElements_. With one instance found and no sortament, the test
                // over treeElements_ would be true and enable a part without results.
                on = ocl->evaluate(QString::fromLatin1(kRootTests[root]), root == 1 ? found_ : treeElements_)
                         .isTrue();
            } catch (...) {
                TellLater(std::current_exception());
                // A test that fails counts as no results, and the other parts are still tested.
                on = false;
            }
        }
        node->setDisabled(!on);
    }
}

void TfrmObjectAnalogs::SyncPages() {
    if (found_.count() == 0 && tvResults->topLevelItemCount() == 0)
        return;
    osys::Object* object = nullptr;
    if (pcResults->currentWidget() == tvResults) {
        // Coming back to the list, the tree's current object is looked up among the rows. A pair
        // is not listed itself, so its material is looked for; without a match the list keeps its
        // current row.
        object = ItemObject(btv->currentItem());
        if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
            object = pair->GetMaterial();
        for (int row = 0; object && row < tvResults->topLevelItemCount(); ++row)
            if (ItemObject(tvResults->topLevelItem(row)) == object) {
                tvResults->setCurrentItem(tvResults->topLevelItem(row));
                break;
            }
    } else {
        if (!treeBuilt_) {
            ShowWaitForm(LocalizeString(QStringLiteral("Формирование дерева...")), this);
            try {
                BuildTree();
            } catch (const std::exception& e) {
                HideWaitForm();
                ShowCommandFailure(e);
                // treeBuilt_ is still false here, so the next switch to the tree tries again.
                return;
            }
            HideWaitForm();
            treeBuilt_ = true;
        }
        object = ItemObject(tvResults->currentItem());
        // An instance is found under its sortament and material pair (its only place in the tree).
        if (QTreeWidgetItem* node = object ? TreeItemOf(object) : nullptr) {
            // The parents are opened so that the row the tree is moved to can be seen.
            for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                up->setExpanded(true);
            btv->setCurrentItem(node);
            btv->scrollToItem(node);
        }
    }
    ShowInPanel();
}

// The commands on the results work on the visible page. A pair in the tree stands for its
// material, so they meet the material instead of the link.
osys::Object* TfrmObjectAnalogs::CurrentObject() const {
    osys::Object* object = pcResults->currentWidget() == tvResults ? ItemObject(tvResults->currentItem())
                                                                   : ItemObject(btv->currentItem());
    if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        return pair->GetMaterial();
    return object;
}

void TfrmObjectAnalogs::ShowInPanel() {
    osys::Object* object = CurrentObject();
    if (object == prototype_)
        object = nullptr;
    // The object is noted even when the panel is hidden and not loaded; ViewSubProperties calls
    // this again when it shows the panel.
    panelObject_ = object;
    if (propertiesPanel_ && ActionViewSubProperties->isChecked())
        propertiesPanel_->SetPropHavingObject(object);
    UpdateActions();
}

// ============================================================================ result commands

void TfrmObjectAnalogs::CollectCategoryTargets() {
    // In the list all selected rows count, in the tree just the current one. An object stays when
    // its categories are both managed and permitted; one that cannot answer is left out and the
    // error reported later.
    categoryTargets_.clear();
    std::vector<osys::Object*> candidates;
    if (pcResults->currentWidget() == tvResults) {
        for (QTreeWidgetItem* item : tvResults->selectedItems())
            if (osys::Object* o = ItemObject(item))
                candidates.push_back(o);
    } else if (osys::Object* o = CurrentObject()) {
        candidates.push_back(o);
    }
    for (osys::Object* o : candidates)
        if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(o))
            try {
                if (selectable->GetCategoryManaged() && selectable->GetCategoriesPermited())
                    categoryTargets_.push_back(o);
            } catch (...) {
                TellLater(std::current_exception());
            }
}

void TfrmObjectAnalogs::UpdateActions() {
    // During a run the buttons and actions are in the hands of TRunGuard, and RunFind calls this
    // again afterwards.
    if (running_)
        return;
    bool anyValue = false;
    // A value without a definition has no row in the grid, so its tick must not enable the search.
    for (TPropValue* v : TickedValues())
        if (v->GetPropDef())
            anyValue = true;
    bool anyKind = false;
    for (QCheckBox* box : cbKinds)
        anyKind = anyKind || box->isChecked();
    // Read from the grid, which EnableWorkArea switches together with the other widgets.
    const bool workArea = tvProperties->isEnabled();
    btnOK->setEnabled(workArea && anyValue && anyKind);
    ActionSaveConditions->setEnabled(workArea && anyValue && anyKind);
    const bool anyRow = GridValues().size() > 0;
    for (QAction* a : {ActionSelectAll, ActionUnselectAll, ActionInvertSelection})
        a->setEnabled(workArea && anyRow);
    QTreeWidgetItem* row = tvProperties->currentItem();
    auto* focused = row ? static_cast<TPropValue*>(ItemObject(row)) : nullptr;
    // Available for copies of inherited values, the ones SetSourceObject marked with tmpCanAccept.
    ActionInheritedInfo->setEnabled(focused && (focused->GetTmpOptions() & tmpCanAccept) &&
                                    bool(ClientServices().ShowInheritedPropValueInfo));

    osys::Object* current = CurrentObject();
    // Stays false without a current object, for one of another class and for one whose answer
    // fails, which disables the commands on the object.
    bool permitted = false;
    if (auto* selectable = dynamic_cast<TSelectedAbleObject*>(current))
        try {
            permitted = selectable->GetCategoriesPermited();
        } catch (...) {
            TellLater(std::current_exception());
        }
    ActionObjectInform->setEnabled(permitted);
    ActionAddToSelected->setEnabled(permitted && bool(ClientServices().AddToFavorites));
    ActionFind->setEnabled(ActionFind->isVisible() && permitted);
    // Gathered again at each update, since the selection may have changed and the enabled state
    // below depends on whether a target is left.
    CollectCategoryTargets();
    ActionCategoriesManager->setEnabled(ActionCategoriesManager->isVisible() && !categoryTargets_.empty());
    ActionResultsAsTree->setEnabled(true);
    ActionCollapseTree->setVisible(pcResults->currentWidget() == btv);
    ActionCollapseTree->setEnabled(pcResults->currentWidget() == btv);
    QAction* own = PanelInheritedAction();
    ActionInheritedSubInfo->setEnabled(own && own->isEnabled() && ActionViewSubProperties->isChecked());
}

void TfrmObjectAnalogs::LocateInCatalogue() {
    osys::Object* object = CurrentObject();
    if (!ActionFind->isEnabled() || !object || !LocateCallback)
        return;
    // When the catalogue showed the object the window closes; otherwise it comes back to the
    // front, as the attempt may have brought another window up.
    if (LocateCallback(GetObjectLocationText(object), 7)) {
        accept();
    } else {
        raise();
        activateWindow();
    }
}

void TfrmObjectAnalogs::ObjectInform() {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(CurrentObject());
    if (ActionObjectInform->isEnabled() && object)
        object->RunInform();
}

void TfrmObjectAnalogs::AddToFavorites() {
    osys::Object* object = CurrentObject();
    if (ActionAddToSelected->isEnabled() && object && ClientServices().AddToFavorites)
        ClientServices().AddToFavorites(GetObjectLocationText(object), 2, this);
}

void TfrmObjectAnalogs::AssignCategories() {
    // Collected again just before use, so the command works on the rows selected now.
    CollectCategoryTargets();
    if (!ActionCategoriesManager->isEnabled() || categoryTargets_.empty())
        return;
    const TClientServices& services = ClientServices();
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = true;
    // A single object goes to the manager window. Several objects, or a single one while the
    // manager's slot is empty, go to the command for lists.
    if (categoryTargets_.size() == 1 && services.CategoriesManager) {
        args.start = categoryTargets_.front();
        services.CategoriesManager(args);
    } else if (services.AssignCategoriesToList) {
        services.AssignCategoriesToList(categoryTargets_, args);
    }
    FillList();
}

void TfrmObjectAnalogs::AbilityOnlyExecute() {
    TWaitCursor hourglass;
    const bool was = abilityChecked_;
    // Set before FillList because Admitted reads it. FillList asks for all objects before it
    // clears a row, so a failure still leaves the old list in place.
    abilityChecked_ = ActionAbilityOnly->isChecked();
    try {
        FillList();
    } catch (...) {
        // The objects found could not be read for the filter: the command stays as the list still is.
        abilityChecked_ = was;
        const QSignalBlocker quiet(ActionAbilityOnly);
        ActionAbilityOnly->setChecked(was);
        throw;
    }
    ShowCount();
    // The filter takes effect while the rows are made, so the gathered elements serve again. A
    // tree not yet built will follow the filter when it is.
    if (treeBuilt_) {
        FillTree();
        EnableRootParts();
    }
}

void TfrmObjectAnalogs::ResultsAsTreeExecute() {
    if (ActionResultsAsTree->isChecked()) {
        // The change of page raises currentChanged, and SyncPages builds the tree from there if
        // needed.
        pcResults->setCurrentWidget(btv);
    } else {
        if (!tvResults->isEnabled()) {
            tvResults->setEnabled(true);
            FillList();
        }
        pcResults->setCurrentWidget(tvResults);
    }
}

void TfrmObjectAnalogs::CollapseTree() {
    btv->clearSelection();
    btv->collapseAll();
}

void TfrmObjectAnalogs::ViewSubProperties() {
    const bool on = ActionViewSubProperties->isChecked();
    pnSubProperties->setVisible(on);
    ActionInheritedSubInfo->setVisible(on && PanelInheritedAction() != nullptr);
    // ShowInPanel does not load a hidden panel, so the current object is handed over when it is
    // shown.
    if (on)
        ShowInPanel();
    UpdateActions();
}

// ============================================================================ saving conditions

void TfrmObjectAnalogs::SaveConditions() {
    if (!ActionSaveConditions->isEnabled())
        return;
    // Saved without a ticked row, the file would later answer wider than what the user ticked (with
    // that row alone, the whole kind): it is refused naming the row, as "Найти" refuses, and a lost row
    // leaves the grid as it does there.
    RebuildSearches();
    FillPropertyGrid();
    const QStringList refused = RefusedRows();
    // A refused row has been named to the user and has left the grid, so the next attempt is not
    // refused for it again.
    lostRows_.clear();
    searches_.clear();
    if (!refused.isEmpty()) {
        ShowError(LocalizeString(QStringLiteral("Условия поиска не сохранены:")) + QLatin1Char('\n') +
                  refused.join(QLatin1Char('\n')));
        UpdateActions();
        return;
    }
    QString fileName = DialogService().GetSaveFileName(
        this, LocalizeString(QStringLiteral("Сохранить условия поиска...")), QString(),
        FileChooserFilter(
            LocalizeString(QStringLiteral("Файлы условий поиска (*.xml)|*.xml|Все файлы (*.*)|*.*"))));
    if (fileName.isEmpty())
        return;
    // A name typed without an extension gets .xml; one with another extension is kept.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xml");
    // The earlier searches were dropped after the check; these are made from the current ticks for
    // writing.
    RebuildSearches();
    const QFileInfo chosen(fileName);
    std::vector<std::pair<QString, TqorSearchAnalogsByPropValues*>> files;
    if (searches_.size() == 1) {
        files.push_back({fileName, searches_.front().get()});
    } else {
        // One file a kind in the chosen folder: the chosen name, the kind's class in parentheses.
        const QDir folder = chosen.absoluteDir();
        // The base name goes up to the last dot: "a.b.xml" with a kind class X becomes
        // "a.b(X).xml". The class in the name keeps the files of the kinds apart.
        for (const auto& search : searches_) {
            const QString name =
                QStringLiteral("%1(%2).%3")
                    .arg(chosen.completeBaseName(),
                         TqorSearchClassifierItem::KindClassName(search->GetObjectKind()), chosen.suffix());
            files.push_back({folder.filePath(name), search.get()});
        }
    }
    // Declining to replace a file skips that one and goes on with the next. A failed write ends
    // the loop, and the files written before it remain.
    for (const auto& [path, search] : files) {
        // The chooser asked about the chosen name itself; the names made from it are asked here.
        if (files.size() > 1 && QFileInfo::exists(path) &&
            !ConfirmDlg(LocalizeString(QStringLiteral("Файл \"%1\" уже существует. Заменить?"))
                            .arg(QDir::toNativeSeparators(path))))
            continue;
        QString error;
        if (!search->SaveToFile(path, &error)) {
            ShowError(error.isEmpty()
                          ? LocalizeString(QStringLiteral("Не удалось записать файл \"%1\"")).arg(path)
                          : error);
            break;
        }
    }
    searches_.clear();
}

// ============================================================================ show, close, settings

void TfrmObjectAnalogs::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // The preparation is for the first showing; when the window is hidden and shown again, the
    // grid, results and filter stay as they were.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TfrmObjectAnalogs::FormShow() {
    pcResults->setCurrentWidget(tvResults);
    // The answer and the properties beside it share the width (the settings may set it again).
    if (spResults->width() > 0 && spResults->sizes().value(0) < spResults->width() / 3)
        spResults->setSizes({spResults->width() / 2, spResults->width() - spResults->width() / 2});
    FillPropertyGrid();
    tvProperties->setFocus();
    // A user without administrator rights sees applicable objects only, and the command to change
    // that is hidden. setChecked does not raise triggered, so the filter has to be applied by the
    // direct call.
    if (ObjectSpace && !ObjectSpace->HasAdminRight()) {
        ActionAbilityOnly->setVisible(false);
        ActionAbilityOnly->setChecked(true);
        AbilityOnlyExecute();
    }
    abilityChecked_ = ActionAbilityOnly->isChecked();
    UpdateActions();
    ShowCount();
    RebuildSearches();
}

void TfrmObjectAnalogs::closeEvent(QCloseEvent* event) {
    // Closing waits for a run that processes events.
    if (running_) {
        event->ignore();
        return;
    }
    TObjectSpaceForm::closeEvent(event);
}

// Escape and the "Закрыть" button come here without a close event, so a run in progress has to be
// checked for here as well.
void TfrmObjectAnalogs::reject() {
    if (running_)
        return;
    TObjectSpaceForm::reject();
}

void TfrmObjectAnalogs::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    bool ok = false;
    const int height = settings->ReadValue(QStringLiteral("height")).toInt(&ok);
    // A missing or unreadable value fails the conversion, and the splitter keeps its sizes.
    if (ok && height > 0) {
        // A splitter not yet laid out has no height, so the window's is used. A stored 250 of a
        // total of 600 gives 250 and 350; a stored value above the total leaves 0, not a negative
        // size, for the results.
        const int total = spMain->height() > 0 ? spMain->height() : this->height();
        spMain->setSizes({height, qMax(0, total - height)});
    }
    const int width = settings->ReadValue(QStringLiteral("width")).toInt(&ok);
    if (ok && width > 0) {
        const int total = spResults->width() > 0 ? spResults->width() : this->width();
        // The stored width belongs to the properties panel, the second part, so the remainder goes
        // first: 200 of 760 gives 560 and 200.
        spResults->setSizes({qMax(0, total - width), width});
    }
    const QString checked = settings->ReadValue(QStringLiteral("checked"));
    if (!checked.isEmpty()) {
        // "0" and "false" in any letter case mean off, and any other text that is not empty means
        // on.
        ActionViewSubProperties->setChecked(checked != QLatin1String("0") &&
                                            checked.compare(QLatin1String("false"), Qt::CaseInsensitive) !=
                                                0);
        ViewSubProperties();
    }
}

void TfrmObjectAnalogs::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    // The height is that of the upper part and the width that of the right part, as LoadSettings
    // reads them back.
    settings->WriteIntegerValue(QStringLiteral("height"), pnSettings->height());
    settings->WriteIntegerValue(QStringLiteral("width"), pnSubProperties->width());
    settings->WriteBooleanValue(QStringLiteral("checked"), ActionViewSubProperties->isChecked());
}

// ============================================================================ opening

void ShowObjectAnalogs(osys::Object* subject, osys::Object* owner, bool editMode,
                       TClientServices::TLocateCallback locateCallback) {
    // A subject that is missing, deleted or in no object space opens no window and gives no
    // message.
    if (!subject || subject->isDeleted())
        return;
    TObjectSpace* space = FindObjectSpace(subject);
    if (!space)
        return;
    try {
        // The window releases its prototype and locks when it goes, whichever way that is.
        TfrmObjectAnalogs form;
        form.LocateCallback = std::move(locateCallback);
        // The order matters: the prototype is created in this space, the copies need the
        // prototype, and the locks are taken for the definitions of the copies. SetSourceObject
        // and SetSourceValue do nothing without a prototype.
        form.SetObjectSpace(space);
        space->RefreshRootVodudorud();
        form.CreatePrototype();
        if (auto* value = dynamic_cast<TPropValue*>(subject)) {
            form.SetSourceValue(value);
            // A value by itself names no kind, so the box is ticked by the owner passed in;
            // SetSourceObject ticks it by the object itself.
            form.PreselectKind(owner);
        } else {
            form.SetSourceObject(subject);
        }
        form.LockDefinitions();
        form.ActionCategoriesManager->setVisible(
            editMode && (ClientServices().CategoriesManager || ClientServices().AssignCategoriesToList));
        form.ActionFind->setVisible(bool(form.LocateCallback));
        form.exec();
        // Called here and not left to the destructor, so that an error while releasing reaches the
        // catch below.
        form.ReleasePrototype();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
    }
}

void RegisterObjectAnalogs() {
    TClientServices& services = ClientServices();
    // Other windows open this one through the slot: start is the object or value, and holder is
    // the owner that decides the kind for a value.
    services.Analogs = [](const TClientServices::TWindowArgs& args) {
        ShowObjectAnalogs(args.start, args.holder, args.editing, args.locate);
    };
    // Lets a caller ask whether an element can have analogues before it offers the command.
    services.AnalogsAccept = [](osys::Object* element) {
        return TqorSearchAnalogsByPropValues::CanSearchAnalogs(element);
    };
}
