#include "Client/tools/pairs/CoupleMain.h"

#include "Client/catalogue/propvalues/PropValueDialogSlots.h"
#include "Client/core/DialogTools.h"
#include "Client/core/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/tools/common/SingleInstance.h"
#include "Client/tools/common/ToolDeclarations.h"
#include "Client/tools/common/ToolRegistration.h"
#include "Client/tools/common/ToolWindow.h"
#include "Client/tools/common/TwoTreeFrame.h"
#include "Client/tools/pairs/CoupleFilters.h"
#include "Client/tools/pairs/PairSearch.h"
#include "Client/tools/pairs/PropClipboard.h"
#include "Client/tools/pairs/PropertyGrid.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/StatusPanelBar.h"
#include "Client/ui/TreeElementLocator.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kRightsRow = 42;
constexpr int kHelpContext = 811;
constexpr int kInheritedPicture = 20;
const char* const kResource = "tools.couples";
const QString kValuesVariable = QStringLiteral("varCouplePropValues");
const QString kInheritedVariable = QStringLiteral("varCoupleInheritedPropValues");
const QString kFilterVariable = QStringLiteral("varCoupleFilter");
const QString kOnlyNativeVariable = QStringLiteral("varCoupleOnlyNative");
// The pair values the grid shows: own only or with the inherited ones, under the filter's group.
const QString kValuesExpression = QStringLiteral(
    "(if varCoupleOnlyNative then varCouplePropValues->difference(varCoupleInheritedPropValues) else "
    "varCouplePropValues endif)->"
    " select(propDef.allParents->intersection(varCoupleFilter.propDefGroup)->notEmpty)->"
    " orderby(propDef.name)");

TSingleInstance<TfrmCoupleMain>& Window() {
    static TSingleInstance<TfrmCoupleMain> window;
    return window;
}

TToolEditModeSetup CoupleEditModeSpec() {
    TToolEditModeSetup setup;
    setup.rightsRow = kRightsRow;
    setup.resource = QString::fromLatin1(kResource);
    return setup;
}

TTwoTreeSpec CoupleTreeSpec() {
    TTwoTreeSpec setup;
    setup.tool = QStringLiteral("pairs");
    setup.treeName = QStringLiteral("btvCouple");
    setup.leftCaption = QStringLiteral("Первый материал");
    setup.rightCaption = QStringLiteral("Второй материал");
    setup.searchContext = 0;
    setup.searchFlags = 130;
    setup.notFoundReasons = 16;
    return setup;
}

QString LocationOf(osys::Object* object) {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    return selectable ? selectable->DefaultLocation() : QString();
}

bool Alive(osys::Object* object) {
    return object && !object->isDeleted();
}

// The inherited mark: picture 20 for a value of a parent groups' pair, nothing otherwise.
class TInheritedMarkDelegate : public QStyledItemDelegate {
public:
    TInheritedMarkDelegate(TfrmCoupleMain* window, QObject* parent)
        : QStyledItemDelegate(parent), window_(window) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter);
        auto* value = dynamic_cast<TPropValue*>(window_->PropGrid->GetObject(index.row()));
        TdmCommonUtils* dm = dmCommonUtils();
        if (!value || !window_->IsInherited(value) || !dm || !dm->ImageList)
            return;
        const QPixmap picture = dm->ImageList->Pixmap(kInheritedPicture);
        if (picture.isNull())
            return;
        const QRect r = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, picture.size(), cell.rect);
        painter->drawPixmap(r.topLeft(), picture);
    }

private:
    TfrmCoupleMain* window_;
};

} // namespace

// ---- Window ----------------------------------------------------------------------------------------

TfrmCoupleMain::TfrmCoupleMain(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCoupleMain"));
    setWindowTitle(QStringLiteral("Свойства пар материалов"));
    resize(900, 640);
    SetHelpContext(kHelpContext);
    editMode_ = std::make_unique<TToolEditMode>(this, CoupleEditModeSpec());
    editMode_->OnChanged = [this] {
        // Leaving edit mode deletes every pair of the catalogue left without values.
        if (!EditMode() && ObjectSpace) {
            try {
                ObjectSpace->DeleteEmptyCouples();
            } catch (const std::exception& e) {
                qWarning("empty pairs: %s", e.what());
            }
        }
        if (Clipboard)
            Clipboard->SetEditMode(EditMode());
        UpdateActions();
    };
    Clipboard = new TfrmCoupleClipboard(this);
    Clipboard->OnChange = [this] {
        RecomputeValues();
        UpdateActions();
    };
    BuildLayout();
    BuildCommands();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
    UpdateActions();
}

TfrmCoupleMain::~TfrmCoupleMain() {
    disconnect(qApp, nullptr, this, nullptr);
    Clipboard->OnChange = nullptr;
    editMode_->OnChanged = nullptr;
    editMode_->Leave();
    delete PropGrid;
    PropGrid = nullptr;
}

void TfrmCoupleMain::BuildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* main = new QMainWindow(this, Qt::Widget);
    main->setObjectName(QStringLiteral("mwCoupleMain"));
    main->setWindowFlags(Qt::Widget);
    outer->addWidget(main);
    MainBar = main->addToolBar(QStringLiteral("Главная"));
    MainBar->setObjectName(QStringLiteral("tbMain"));
    ToolBar = main->addToolBar(QStringLiteral("Инструменты"));
    ToolBar->setObjectName(QStringLiteral("tbTools"));

    auto* central = new QSplitter(Qt::Vertical, main);
    central->setObjectName(QStringLiteral("spMain"));
    Trees = new TTwoTreeFrame(central, CoupleTreeSpec());
    Trees->setObjectName(QStringLiteral("frTrees"));
    central->addWidget(Trees);
    auto* lower = new QWidget(central);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Группа свойств"), lower));
    FilterBox = new QComboBox(lower);
    FilterBox->setObjectName(QStringLiteral("cbFilter"));
    filterRow->addWidget(FilterBox, 1);
    lowerLayout->addLayout(filterRow);
    PropGrid = new TcxBoldGridTableView(lower);
    PropGrid->setObjectName(QStringLiteral("grdProperties"));
    lowerLayout->addWidget(PropGrid, 1);
    central->addWidget(lower);
    main->setCentralWidget(central);

    PropGrid->AddColumn(QStringLiteral("propDef.name"), QString()); // the inherited mark's cell
    AddPropertyColumns(PropGrid);
    PropGrid->setItemDelegateForColumn(kInheritedColumn, new TInheritedMarkDelegate(this, PropGrid));
    PropGrid->setColumnWidth(kInheritedColumn, 24);
    PropGrid->setWordWrap(true);
    PropGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(PropGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    connect(PropGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionEditProp->isEnabled())
            ActionEditProp->trigger();
    });
    connect(FilterBox, qOverload<int>(&QComboBox::activated), this, [this] { ChooseFilter(); });

    StatusBar = new TStatusPanelBar(main);
    StatusBar->setObjectName(QStringLiteral("sbStatus"));
    StatusBar->AddPanel(60, QStringLiteral("Режим"));
    StatusBar->AddPanel(160);
    main->setStatusBar(StatusBar);
    if (TdmCommonUtils* dm = dmCommonUtils())
        StatusBar->SetImages(dm->ImageList);

    auto treeChanged = [this] {
        UpdateActions();
        RecomputeValues();
    };
    connect(Trees, &TTwoTreeFrame::leftChanged, this, treeChanged);
    connect(Trees, &TTwoTreeFrame::rightChanged, this, treeChanged);
    connect(Trees, &TTwoTreeFrame::activeChanged, this, [this] { UpdateActions(); });
}

void TfrmCoupleMain::BuildCommands() {
    ActionInform = MakeToolAction(Trees, "ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    ActionCollapse = MakeToolAction(Trees, "ActionCollapse", "Свернуть дерево", QKeySequence(Qt::Key_F5));
    ActionShowInCatalogue = MakeToolAction(Trees, "ActionShowInCatalogue", "Показать в справочнике",
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    ActionFindCouples = MakeToolAction(Trees, "ActionFindCouples", "Поиск пар материалов...");
    ActionFindPair = MakeToolAction(Trees, "ActionFindPair", "Найти парный объект");
    ActionAddProp =
        MakeToolAction(this, "ActionAddProp", "Добавить свойство...", QKeySequence(Qt::Key_Insert));
    ActionEditProp =
        MakeToolAction(PropGrid, "ActionEditProp", "Редактировать свойство...", QKeySequence(Qt::Key_F4));
    ActionDeleteProp =
        MakeToolAction(PropGrid, "ActionDeleteProp", "Удалить свойство", QKeySequence(Qt::Key_Delete));
    ActionCopyProps =
        MakeToolAction(this, "ActionCopyProps", "Копировать свойства", QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionPasteProps = MakeToolAction(this, "ActionPasteProps", "Вставить свойства из буфера обмена",
                                      QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionShowClipboard =
        MakeToolAction(this, "ActionShowClipboard", "Буфер обмена...", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ActionClearClipboard = MakeToolAction(this, "ActionClearClipboard", "Очистить буфер обмена",
                                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ActionExit = MakeToolAction(this, "ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X));
    ActionToolBar = MakeToolAction(this, "ActionToolBar", "Панель инструментов");
    ActionStatusBar = MakeToolAction(this, "ActionStatusBar", "Строка состояния");
    ActionPathStrips = MakeToolAction(this, "ActionPathStrips", "Строки выбранных объектов");
    ActionSearchBar = MakeToolAction(this, "ActionSearchBar", "Панель быстрого поиска");
    ActionEditMode = MakeToolAction(this, "ActionEditMode", "Режим редактирования");
    ActionShowInherited = MakeToolAction(this, "ActionShowInherited", "Показать унаследованные свойства");
    ActionFilters = MakeToolAction(this, "ActionFilters", "Настройка свойств...");
    ActionCoupleAbility =
        MakeToolAction(this, "ActionCoupleAbility", "Показать с учетом назначенных свойств");
    ActionHelp = MakeToolAction(this, "ActionHelp", "&Справка");
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionPathStrips, ActionSearchBar, ActionShowInherited,
                       ActionCoupleAbility})
        a->setCheckable(true);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionPathStrips, ActionShowInherited})
        a->setChecked(true);
    ActionFindPair->setVisible(false);

    MainBar->addAction(ActionExit);
    MainBar->addAction(ActionEditMode);
    MainBar->addAction(ActionHelp);
    auto* view = new QMenu(QStringLiteral("Вид"), this);
    view->setObjectName(QStringLiteral("miView"));
    for (QAction* a :
         {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips, ActionCoupleAbility})
        view->addAction(a);
    view->addSeparator();
    view->addAction(ActionShowInherited);
    view->addAction(ActionFilters);
    MainBar->addAction(view->menuAction());
    for (QAction* a : {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionFindCouples})
        ToolBar->addAction(a);
    ToolBar->addSeparator();
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        ToolBar->addAction(a);
    auto* treeMenu = new QMenu(this);
    for (QAction* a :
         {ActionInform, ActionCollapse, ActionShowInCatalogue, ActionFindCouples, ActionFindPair})
        treeMenu->addAction(a);
    Trees->Left()->SetPopupMenu(treeMenu);
    Trees->Right()->SetPopupMenu(treeMenu);
    auto* propMenu = new QMenu(PropGrid);
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps})
        propMenu->addAction(a);
    PropGrid->SetPopupMenu(propMenu);

    connect(ActionInform, &QAction::triggered, this, [this] {
        if (osys::Object* element = Trees->ActiveElement())
            ShowObjectInfo(element);
    });
    connect(ActionCollapse, &QAction::triggered, this, [this] {
        Trees->CollapseActive();
        UpdateActions();
        RecomputeValues();
    });
    connect(ActionShowInCatalogue, &QAction::triggered, this, [this] { Locate(Trees->ActiveElement()); });
    connect(ActionAddProp, &QAction::triggered, this, [this] { AddProperty(); });
    connect(ActionEditProp, &QAction::triggered, this, [this] { EditProperty(); });
    connect(ActionDeleteProp, &QAction::triggered, this, [this] { DeleteProperties(); });
    connect(ActionCopyProps, &QAction::triggered, this, [this] { CopyProperties(); });
    connect(ActionPasteProps, &QAction::triggered, this, [this] { PasteProperties(); });
    connect(ActionShowClipboard, &QAction::triggered, this, [this] { ShowClipboard(); });
    connect(ActionClearClipboard, &QAction::triggered, this, [this] { Clipboard->Clear(); });
    connect(ActionExit, &QAction::triggered, this, &QDialog::reject);
    for (QAction* a : {ActionToolBar, ActionStatusBar, ActionSearchBar, ActionPathStrips})
        connect(a, &QAction::toggled, this, [this] { ApplyViewCommands(); });
    connect(ActionShowInherited, &QAction::toggled, this, [this] { RecomputeValues(); });
    connect(ActionFilters, &QAction::triggered, this, [this] {
        ShowCoupleFilters(ObjectSpace, EditMode(), this);
        FillFilters(ChosenFilter());
        ChooseFilter();
    });
    connect(ActionCoupleAbility, &QAction::triggered, this, [this](bool on) {
        if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
            config->SetCoupleAbilityChecked(on);
        Trees->Rebuild();
    });
    connect(ActionFindCouples, &QAction::triggered, this, [this] {
        osys::Object* element = Trees->ActiveElement();
        if (!element)
            return;
        TPairSearchOwner owner;
        owner.tool = this;
        owner.select = [self = QPointer<TfrmCoupleMain>(this)](osys::Object* left, osys::Object* right) {
            if (self)
                self->SelectMembers(left, right);
        };
        owner.locate = locate_;
        owner.clipboard = Clipboard;
        ShowCouplesOfObject(ObjectSpace, element, std::move(owner));
    });
    connect(ActionFindPair, &QAction::triggered, this, [this] { Trees->FindPair(); });
    connect(ActionHelp, &QAction::triggered, this, [this] { ShowHelp(kHelpContext); });
    ApplyViewCommands();
}

void TfrmCoupleMain::ApplyViewCommands() {
    ToolBar->setVisible(ActionToolBar->isChecked());
    StatusBar->setVisible(ActionStatusBar->isChecked());
    Trees->SearchBar()->setVisible(ActionSearchBar->isChecked());
    Trees->SetStripsVisible(ActionPathStrips->isChecked());
}

void TfrmCoupleMain::SetObjectSpace(TObjectSpace* space) {
    if (space == ObjectSpace && system_)
        return;
    editMode_->Leave();
    PropGrid->SetBoldHandle(nullptr);
    values_.reset();
    variables_.reset();
    system_.reset();
    TObjectSpaceForm::SetObjectSpace(space);
    Trees->Bind(space);
    Clipboard->Bind(space);
    editMode_->Bind(space, StatusBar, kModePanel, ActionEditMode);
    if (space && space->Evaluator()) {
        system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        values_ = std::make_unique<osys::ListHandle>(system_.get(), kValuesExpression, variables_.get());
        PropGrid->OnCurrentBoldObjectChanged = [this](BoldGridViewBase*) { UpdateActions(); };
    }
    FillFilters(nullptr);
    RecomputeValues();
}

void TfrmCoupleMain::Prepare(osys::Object* start, TClientServices::TLocateCallback locate) {
    start_ = start;
    locate_ = std::move(locate);
    UpdateActions();
}

void TfrmCoupleMain::FillFilters(TCoupleFilter* keep) {
    FilterBox->clear();
    if (!ObjectSpace)
        return;
    try {
        for (osys::Object* o :
             DeclaredObjects(*ObjectSpace->GetSystem(),
                             QStringLiteral("CoupleFilter.allInstances->orderby(name)"), nullptr))
            if (auto* filter = dynamic_cast<TCoupleFilter*>(o); Alive(filter))
                FilterBox->addItem(filter->GetName(), QVariant::fromValue(static_cast<void*>(filter)));
    } catch (const std::exception& e) {
        qWarning("pair filters: %s", e.what());
    }
    int index = keep ? FilterBox->findData(QVariant::fromValue(static_cast<void*>(keep))) : -1;
    FilterBox->setCurrentIndex(index >= 0 ? index : (FilterBox->count() > 0 ? 0 : -1));
}

TCoupleFilter* TfrmCoupleMain::ChosenFilter() const {
    if (FilterBox->currentIndex() < 0)
        return nullptr;
    auto* filter = static_cast<TCoupleFilter*>(FilterBox->currentData().value<void*>());
    return Alive(filter) ? filter : nullptr;
}

void TfrmCoupleMain::ChooseFilter() {
    if (ObjectSpace)
        ObjectSpace->SetCoupleFilter(ChosenFilter());
    RecomputeValues();
    UpdateActions();
}

void TfrmCoupleMain::RecomputeValues() {
    if (!ObjectSpace || !variables_)
        return;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    try {
        ObjectSpace->SetCoupleLeftMember(left);
        ObjectSpace->SetCoupleRightMember(right);
        ObjectSpace->SetCoupleMembers(left, right);
    } catch (const std::exception& e) {
        qWarning("pair values: %s", e.what());
    }
    TCoupleFilter* filter = ChosenFilter();
    const osys::Model& model = ObjectSpace->GetSystem()->model();
    const osys::ClassInfo* valueClass = model.findClass(QString::fromUtf8(TPropValue::ClassName));
    PropGrid->SetBoldHandle(nullptr);
    // Without a filter nothing is shown: the list stays empty rather than reading a missing group.
    variables_->setList(kValuesVariable, filter ? ObjectSpace->GetCouplePropValues() : osys::ObjectList(),
                        valueClass);
    variables_->setList(kInheritedVariable, ObjectSpace->GetCoupleInheritedPropValues(), valueClass);
    variables_->setObject(kFilterVariable, filter,
                          model.findClass(QString::fromUtf8(TCoupleFilter::ClassName)));
    variables_->setValue(kOnlyNativeVariable, osys::Value::boolean(!ActionShowInherited->isChecked()));
    PropGrid->SetBoldHandle(values_.get());
    PropGrid->RefreshData();
    UpdateActions();
}

TCouple* TfrmCoupleMain::CurrentCouple() {
    TCouple* couple = nullptr;
    try {
        auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
        auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
        if (ObjectSpace && Alive(left) && Alive(right))
            couple = ObjectSpace->FindCouple(left, right, false);
        if (!Alive(couple))
            couple = nullptr;
    } catch (...) {
        couple = nullptr;
    }
    Clipboard->SetTarget(couple);
    return couple;
}

TCouple* TfrmCoupleMain::TargetCouple() {
    if (TCouple* couple = CurrentCouple())
        return couple;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    if (!ObjectSpace || !Alive(left) || !Alive(right))
        return nullptr;
    return ObjectSpace->FindCouple(left, right, true);
}

void TfrmCoupleMain::DropIfEmpty(TCouple* couple) {
    try {
        if (Alive(couple) && couple->GetPropValue().Count() == 0)
            couple->deleteObject();
    } catch (const std::exception& e) {
        qWarning("empty pair: %s", e.what());
    }
}

TPropValue* TfrmCoupleMain::FocusedValue() const {
    try {
        auto* value = PropGrid ? dynamic_cast<TPropValue*>(PropGrid->GetFocusedObject()) : nullptr;
        return Alive(value) ? value : nullptr;
    } catch (...) {
        return nullptr;
    }
}

bool TfrmCoupleMain::IsInherited(TPropValue* value) const {
    return value && ObjectSpace && !ObjectSpace->IsCoupleFiltered(value);
}

std::vector<TPropValue*> TfrmCoupleMain::ShownValues() const {
    std::vector<TPropValue*> out;
    for (int i = 0; i < PropGrid->GetRecordCount(); ++i)
        if (auto* value = dynamic_cast<TPropValue*>(PropGrid->GetObject(i)))
            out.push_back(value);
    return out;
}

std::vector<TPropValue*> TfrmCoupleMain::SelectedValues() const {
    QList<osys::Object*> objects;
    PropGrid->GetSelectedObjects(objects);
    std::vector<TPropValue*> out;
    for (osys::Object* o : objects)
        if (auto* value = dynamic_cast<TPropValue*>(o); Alive(value))
            out.push_back(value);
    return out;
}

bool TfrmCoupleMain::SetCoupleEditMode(bool on) {
    return editMode_->Set(on);
}

void TfrmCoupleMain::FocusMoved(QWidget* now) {
    if (!now || now->window() != this)
        return;
    propGridFocused_ = now == PropGrid;
    UpdateActions();
}

void TfrmCoupleMain::UpdateActions() {
    if (!ActionInform)
        return;
    const bool editing = EditMode();
    osys::Object* element = Trees->ActiveElement();
    TPropValue* value = FocusedValue();
    const bool own = value && !IsInherited(value);
    ActionInform->setEnabled(element);
    ActionCollapse->setEnabled(Trees->Active());
    ActionShowInCatalogue->setEnabled(locate_ && element);
    ActionAddProp->setEnabled(editing && Trees->LeftElement() && Trees->RightElement() && ChosenFilter() &&
                              static_cast<bool>(ClientServices().ShowPropValueEditor));
    ActionEditProp->setEnabled(editing && own && static_cast<bool>(ClientServices().ShowPropValueEditor));
    ActionDeleteProp->setEnabled(editing && own);
    ActionCopyProps->setEnabled(editing && !SelectedValues().empty());
    ActionPasteProps->setEnabled(Clipboard->CanPaste());
    ActionShowClipboard->setEnabled(editing);
    ActionClearClipboard->setEnabled(editing && Clipboard->Count() > 0);
    ActionFindCouples->setEnabled(element);
    ActionFindPair->setEnabled(element);
    for (QAction* a : {ActionAddProp, ActionEditProp, ActionDeleteProp, ActionCopyProps, ActionPasteProps,
                       ActionShowClipboard, ActionClearClipboard})
        a->setVisible(editing);
}

void TfrmCoupleMain::SelectMembers(osys::Object* left, osys::Object* right) {
    if (Alive(left))
        TAbsTreeElementTreeViewManager::LocateNode(Trees->Left(), left, false);
    if (Alive(right))
        TAbsTreeElementTreeViewManager::LocateNode(Trees->Right(), right, false);
    UpdateActions();
}

void TfrmCoupleMain::Locate(osys::Object* object) {
    if (!object || !locate_)
        return;
    if (locate_(LocationOf(object), 7))
        reject();
}

void TfrmCoupleMain::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    editMode_->ShowState();
    if (TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr)
        ActionCoupleAbility->setChecked(config->GetCoupleAbilityChecked());
    FillFilters(ChosenFilter());
    if (ObjectSpace)
        ObjectSpace->SetCoupleFilter(ChosenFilter());
    if (Alive(start_))
        Trees->OpenStart(start_);
    start_ = nullptr;
    RecomputeValues();
}

void TfrmCoupleMain::done(int result) {
    // Closing by any way leaves edit mode, which deletes the pairs left empty.
    editMode_->Leave();
    TObjectSpaceForm::done(result);
}

void TfrmCoupleMain::TrackedFormNotify(quint8 code) {
    if (code == 1)
        editMode_->Leave();
    UpdateActions();
}

void TfrmCoupleMain::ActionChanged(QAction*) {
    Trees->Rebuild();
}

void TfrmCoupleMain::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (QAction* a : {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips})
        settings->ReadBooleanProperty(a, QStringLiteral("checked"));
    ApplyViewCommands();
}

void TfrmCoupleMain::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    for (QAction* a : {ActionSearchBar, ActionToolBar, ActionStatusBar, ActionPathStrips})
        settings->WriteBooleanProperty(a, QStringLiteral("checked"));
}

// ---- Property values -------------------------------------------------------------------------------

TPropValueEditorSettings TfrmCoupleMain::EditorSettings() {
    TPropValueEditorSettings settings;
    InitPropValueEditorSettings(settings);
    // After a save the pair values are read again and the saved value made current.
    auto afterSave = [self = QPointer<TfrmCoupleMain>(this)](TPropValue* value) {
        if (!self)
            return;
        self->RecomputeValues();
        if (Alive(value))
            self->PropGrid->LocateObject(value);
    };
    settings.OnNewValue = afterSave;
    settings.OnValueChanged = afterSave;
    // The editor offers only the properties under the chosen filter's group.
    if (TCoupleFilter* filter = ChosenFilter())
        settings.RootGroup = filter->GetPropDefGroup();
    return settings;
}

void TfrmCoupleMain::AddProperty() {
    const auto& editor = ClientServices().ShowPropValueEditor;
    auto* left = dynamic_cast<TAbsTreeElement*>(Trees->LeftElement());
    auto* right = dynamic_cast<TAbsTreeElement*>(Trees->RightElement());
    TCoupleFilter* filter = ChosenFilter();
    if (!ActionAddProp->isEnabled() || !editor || !ObjectSpace || !left || !right || !filter)
        return;
    if (!ObjectSpace->LockObjectArray({left, right}))
        return;
    QPointer<TfrmCoupleMain> self(this);
    TPropValueEditorSettings settings = EditorSettings();
    TObjectSpace* space = ObjectSpace;
    TUndoManager* undo = GetUndoManager();
    TCouple* couple = nullptr;
    // One guard for every way out: a pair the editor left without values goes, and the block ends.
    bool open = false;
    auto end = qScopeGuard([&] {
        if (open && undo)
            undo->CancelChanges();
        DropIfEmpty(couple);
        if (self) {
            self->RecomputeValues();
            self->UpdateActions();
        }
    });
    try {
        couple = TargetCouple();
        if (!couple)
            return;
        if (undo) {
            undo->BeginChanges();
            open = true;
        }
        editor(space, PropValueDialogModeNew(), nullptr, settings, couple);
        if (undo) {
            open = false;
            undo->CommitChanges();
        }
    } catch (const std::exception& e) {
        if (open && undo) {
            open = false;
            undo->CancelChanges();
        }
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TfrmCoupleMain::EditProperty() {
    const auto& editor = ClientServices().ShowPropValueEditor;
    TPropValue* old = FocusedValue();
    if (!ActionEditProp->isEnabled() || !editor || !old)
        return;
    TCouple* couple = CurrentCouple();
    const int position = Clipboard->IndexOf(old);
    QPointer<TfrmCoupleMain> self(this);
    TPropValueEditorSettings settings = EditorSettings();
    TUndoManager* undo = GetUndoManager();
    TPropValue* value = nullptr;
    if (undo)
        undo->BeginChanges();
    try {
        value = editor(ObjectSpace, PropValueDialogModeEdit(), old, settings, couple);
        if (undo)
            undo->CommitChanges();
    } catch (const std::exception& e) {
        if (undo)
            undo->CancelChanges();
        ShowError(QString::fromUtf8(e.what()));
    }
    if (!self)
        return;
    if (value && position >= 0)
        Clipboard->ReplaceAt(position, old, value);
    Clipboard->Refresh();
    RecomputeValues();
}

void TfrmCoupleMain::DeleteProperties() {
    if (!ActionDeleteProp->isEnabled())
        return;
    const std::vector<TPropValue*> values = SelectedValues();
    if (values.empty())
        return;
    const QString question = values.size() == 1 ? QStringLiteral("Удалить значение свойства?")
                                                : QStringLiteral("Удалить значения выбранных свойств?");
    if (!ConfirmDlg(question))
        return;
    TCouple* couple = CurrentCouple();
    // From the last selected to the first; inherited values are skipped silently.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (Alive(*it) && !IsInherited(*it))
            (*it)->deleteObject();
    RecomputeValues();
    Clipboard->Refresh();
    PropGrid->setFocus();
    DropIfEmpty(couple);
    RecomputeValues();
}

void TfrmCoupleMain::CopyProperties() {
    if (!ActionCopyProps->isEnabled())
        return;
    for (TPropValue* value : SelectedValues())
        Clipboard->Add(value);
    UpdateActions();
}

void TfrmCoupleMain::PasteProperties() {
    if (!ActionPasteProps->isEnabled())
        return;
    TCouple* couple = nullptr;
    auto end = qScopeGuard([&] {
        DropIfEmpty(couple);
        RecomputeValues();
    });
    couple = TargetCouple();
    if (!couple)
        return;
    Clipboard->SetTarget(couple);
    Clipboard->SelectAll();
    Clipboard->Paste();
}

void TfrmCoupleMain::ShowClipboard() {
    if (!ActionShowClipboard->isEnabled())
        return;
    TCouple* couple = nullptr;
    auto end = qScopeGuard([&] {
        DropIfEmpty(couple);
        RecomputeValues();
    });
    couple = TargetCouple();
    Clipboard->SetTarget(couple);
    Clipboard->Refresh();
    Clipboard->exec();
}

// ---- Opening ---------------------------------------------------------------------------------------

TfrmCoupleMain* PrepareCoupleMain(TObjectSpace* space, TClientServices::TLocateCallback locate,
                                  QWidget* owner) {
    TfrmCoupleMain* window = Window().Get([owner] { return new TfrmCoupleMain(owner); });
    window->SetObjectSpace(space);
    window->Prepare(nullptr, std::move(locate));
    return window;
}

void ShowCoupleMain(TObjectSpace* space, osys::Object* start, TClientServices::TLocateCallback locate,
                    QWidget* owner) {
    if (!space)
        return;
    TfrmCoupleMain* window = PrepareCoupleMain(space, locate, owner);
    window->Prepare(start, std::move(locate));
    window->ShowModal();
}

TfrmCoupleMain* ExistingCoupleMain() {
    return Window().Existing();
}

void RegisterCoupleTool() {
    ClientServices().PairProperties = [](const TClientServices::TWindowArgs& args) {
        ShowCoupleMain(ToolSpace(args), args.start, args.locate, args.owner);
    };
}
