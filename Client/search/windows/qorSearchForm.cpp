/*
 * Runs the catalogue search window: the user picks a kind of object, an optional scope and a set
 * of conditions, and the answer appears as a grid of ids, a grid of loaded objects or a tree. The
 * conditions live in the TqorSearch bound by BindSearch; the grid rows, the top panel and the
 * enabled state of the commands are derived from it again after each change. User commands go
 * through RunCommand, which reports errors and puts off freeing the window while a command is
 * still open. RunSearch clears the old answer, executes the search and is called back in
 * SearchDone; objects are loaded and the tree is built later, when a view needs them. The flags
 * running_, filling_ and loading_ mark times when the state is half made, and UpdateActions does
 * nothing during them. One desktop window is kept between uses by ShowSearch and FreeSearch, while
 * its conditions outlive it in static storage.
 */
#include "Client/search/windows/qorSearchForm.h"
#include "Client/base/SlotGuard.h"
#include "Client/search/SearchSlots.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/Tracer.h"
#include "Client/base/Waiting.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/SpaceObjectUtils.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/search/windows/CustomSearchItemEditor.h"
#include "Client/search/windows/qorSearchClassifier.h"
#include "Client/search/windows/qorSearchContext.h"
#include "Client/ui/BoldTreeView.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/DescriptionEditor.h"
#include "Client/ui/FieldButtons.h"
#include "Client/ui/ImageList.h"
#include "Client/ui/RunGuard.h"
#include "Client/ui/grids/ListDataSource.h"

#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/IdListModel.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace {

// The three tables are read by the same combo box row, so they must keep one order: row 3 is kind
// 4 with picture 8 and the caption "Формы". Kind 7 has to stay last, because RemoveExternalKind
// takes away the last row without looking at its kind.
const int kRowKinds[TfrmQorSearch::KindRows] = {1, 2, 5, 4, 3, 6, 7};
const int kRowPictures[TfrmQorSearch::KindRows] = {12, 14, 10, 8, 6, 4, 19};
const char* const kRowCaptions[TfrmQorSearch::KindRows] = {"Материалы",
                                                           "Сортаменты",
                                                           "Обработки",
                                                           "Формы",
                                                           "Документы",
                                                           "Экземпляры сортамента",
                                                           "Объекты внешнего классификатора"};
constexpr int kSearchHelp = 36;
// The rights-table row whose change access assigning categories needs.
constexpr int kCategoriesRight = 50;

// The file choosers' filter: the localized pair text as Qt's name filters.
QString ConditionFilesFilter() {
    return FileChooserFilter(
        LocalizeString(QStringLiteral("Файлы условий поиска (*.xml)|*.xml|Все файлы (*.*)|*.*")));
}

// Gives the pointer itself by reference, so ShowSearch and FreeSearch can set or clear the one
// desktop window through it. Windows made by CreateSearchForm are not entered here, so FreeSearch
// does not touch them.
TfrmQorSearch*& Desktop() {
    static TfrmQorSearch* window = nullptr;
    return window;
}

// Null when the shared data module does not exist; callers test for it before asking for a
// picture. The legacy list is the one used for results of kind 7.
TImageList* TreeImages(bool legacy) {
    TdmCommonUtils* dm = dmCommonUtils();
    if (!dm)
        return nullptr;
    return legacy ? dm->ImageListLegacyTree : dm->ImageListTreeView;
}

QIcon TreePicture(int index) {
    TImageList* list = TreeImages(false);
    return list && index >= 0 ? list->Icon(index) : QIcon();
}

// One row of the conditions grid: the list grid shows objects, the conditions are none.
class TConditionRow : public QObject {
public:
    explicit TConditionRow(TCustomSearchItem* item) : Item(item) {}
    // Not owned. The search may free the condition while the row still exists, so the pointer is
    // compared with the search's items before it is followed (FocusedCondition), or the rows are
    // dropped beforehand (ReplaceConditions).
    TCustomSearchItem* Item;
};

// Null for an index without an object or with an object of another class, so the delegate can call
// it on any index.
TCustomSearchItem* RowItem(const QModelIndex& index) {
    auto* row = dynamic_cast<TConditionRow*>(index.data(TCustomListDataSource::ObjectRole).value<QObject*>());
    return row ? row->Item : nullptr;
}

// The check column: a check box for a valid condition (read-only when it is fixed), a picture for an
// invalid one. A click or Space toggles it through the data controller.
class TConditionCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The style draws the background and selection first, with the text emptied, so that the
        // value of the check column does not appear as words beneath the box.
        cell.text.clear();
        QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        TCustomSearchItem* item = RowItem(index);
        if (!item)
            return;
        // Invalid is tested before the box is drawn: such a condition shows the warning picture in
        // place of a check state, and editorEvent refuses to toggle it for the same reason.
        if (item->Invalid()) {
            style->standardIcon(QStyle::SP_MessageBoxWarning)
                .paint(painter, option.rect.adjusted(2, 2, -2, -2));
            return;
        }
        QStyleOptionViewItem box = option;
        box.state = (item->Checked() ? QStyle::State_On : QStyle::State_Off) |
                    (item->IsFixed() ? QStyle::State_None : QStyle::State_Enabled);
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth);
        // Centres the box in the cell. In a cell 28 wide and 20 high the centre is (13, 9); with
        // an indicator 13 wide, side / 2 is 6, so the box starts at (7, 3) and covers x from 7 to
        // 19.
        box.rect = QRect(option.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
    }
    // Qt offers events to the delegate before it looks at the edit triggers, so the toggle works
    // although the grid is set to NoEditTriggers. The release of the left button counts as the
    // click, not the press, so one click toggles once.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                     const QModelIndex& index) override {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (!click && !key)
            return false;
        TCustomSearchItem* item = RowItem(index);
        // A fixed or invalid condition takes the click without a change. Returning true tells the
        // view that the event has been dealt with.
        if (!item || item->Invalid() || item->IsFixed())
            return true;
        // The new value is the opposite of what the condition itself says, not of what the cell
        // last painted. It travels through the model to OnSetValueEvent, which changes the
        // condition inside RunCommand.
        model->setData(index, !item->Checked(), Qt::EditRole);
        return true;
    }
};

// The picture column of the result grids.
class TResultPictureDelegate : public QStyledItemDelegate {
public:
    // The role is passed in because the id model and the object model each have their own
    // ObjectRole. The form is read at paint time, so the pictures follow the kind of the last run.
    TResultPictureDelegate(TfrmQorSearch* form, int role)
        : QStyledItemDelegate(form), form_(form), role_(role) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        auto* object = index.data(role_).value<osys::Object*>();
        if (!object)
            return;
        try {
            painter->save();
            painter->setBrush(Qt::NoBrush);
            // Kind 7 takes its pictures from the legacy list, the same choice RunSearch makes for
            // the tree, so an object looks alike in the grid and in the tree.
            DrawObjectImage(painter, option.rect, object, TreeImages(form_->LastObjectKind == 7));
            painter->restore();
        } catch (const std::exception& e) {
            // The exception is handed on to be told later, since Qt does not support exceptions
            // passing out of its event handlers. The restore that follows matches the save made
            // before the drawing failed; without it the painter would go on to the next cell with
            // the wrong state.
            TellLater(std::current_exception());
            painter->restore();
            // A picture that cannot be drawn leaves the cell empty; one trace per column.
            if (!traced_) {
                traced_ = true;
                if (ICustomTracerPtr tracer = form_->GetTracer())
                    tracer->Trace(
                        QStringLiteral("Поиск: рисунок результата: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }

private:
    TfrmQorSearch* form_;
    int role_;
    // Mutable because paint() is const. Each picture column has a delegate of its own, so the flag
    // limits the trace per column for as long as the window lives.
    mutable bool traced_ = false;
};

// The result grids: rows drag the location of their object.
class TResultsView : public QTableView {
public:
    TResultsView(QWidget* parent, std::function<QMimeData*()> dragData)
        : QTableView(parent), dragData_(std::move(dragData)) {}

protected:
    // The actions Qt proposes are ignored and copy or link is offered instead. A move is left out
    // because the rows show found objects and dragging one must not take it out of the list.
    void startDrag(Qt::DropActions) override {
        // A null result means the current row has nothing to drag, and no drag starts. Otherwise
        // the QDrag takes over the mime data, so it is not deleted here.
        QMimeData* data = dragData_ ? dragData_() : nullptr;
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::LinkAction);
    }

private:
    std::function<QMimeData*()> dragData_;
};

// The object grid: groups cannot be selected.
class TResultObjectModel : public osys::ObjectListModel {
public:
    using ObjectListModel::ObjectListModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = ObjectListModel::flags(index);
        // The cast gives null for an empty row as well, which then keeps its ordinary flags. The
        // id grid has the same rule through setSelectable; the two should stay in step, since
        // LoadResultObjects may swap one grid for the other.
        if (dynamic_cast<TAbsTreeNode*>(objectAt(index.row())))
            f &= ~Qt::ItemIsSelectable;
        return f | Qt::ItemIsDragEnabled;
    }
};

} // namespace

// ============================================================================ the update hook

void TBoldObjectIdListPMUpdateHook::UpdateNotification(int eventKind, const std::vector<qint32>& ids,
                                                       int updateType) {
    // Events other than EventBeforeWrite are ignored. Of the update types, deletion removes the
    // rows and change refreshes them; any other type, such as a new object, leaves the grid alone,
    // because the grid shows the answer of a finished run.
    if (!model_ || eventKind != EventBeforeWrite)
        return;
    if (updateType == UpdateDeleted)
        model_->removeIds(ids);
    else if (updateType == UpdateChanged)
        model_->refreshIds(ids);
}

// ============================================================================ kinds

int TfrmQorSearch::RowKind(int row) {
    // Gives 0, meaning no kind, for a row outside the table. SelectKind treats 0 the same way and
    // leaves the box without a selected row.
    return row >= 0 && row < KindRows ? kRowKinds[row] : 0;
}

// The reverse of RowKind: kind 5 gives row 2, and a kind that is not in the table gives -1.
int TfrmQorSearch::KindRow(int kind) {
    for (int row = 0; row < KindRows; ++row)
        if (kRowKinds[row] == kind)
            return row;
    return -1;
}

// The picture of the scope shown beside its name. The values repeat kRowPictures by kind, so a
// changed picture has to be changed in both. Kind 6 has no case here and gives -1, for which
// ShowScope leaves the picture empty.
int TfrmQorSearch::KindPicture(int kind) {
    switch (kind) {
    case 1:
        return 12;
    case 2:
        return 14;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
        return 10;
    case 7:
        return 19;
    default:
        return -1;
    }
}

TfrmQorSearch* TfrmQorSearch::DesktopWindow() {
    return Desktop();
}

// Static storage, so the conditions outlive the window: FreeSearch and BeforeNotify write them,
// and the next FormShow or AfterNotify reads them back through KeptOfOpenCatalogue.
TKeptConditions& TfrmQorSearch::KeptConditions() {
    static TKeptConditions kept;
    return kept;
}

namespace {
// Kept conditions of the catalogues not open, by catalogue identity.
std::map<QString, TKeptConditions>& KeptAside() {
    static std::map<QString, TKeptConditions> aside;
    return aside;
}
} // namespace

// Makes the kept conditions those of the catalogue now open. If the set belongs to catalogue A and
// B is open, A's set goes into the map under A, and B's set, if there is one, is moved out of the
// map and becomes the current one. Coming back to A later does the same the other way round.
TKeptConditions& TfrmQorSearch::KeptOfOpenCatalogue() {
    TKeptConditions& kept = KeptConditions();
    const QString open = ObjectSpace ? ObjectSpace->CatalogueIdentity() : QString();
    if (kept.Catalogue == open)
        return kept;
    // Their keys are another catalogue's ids, which name other objects here.
    if (!kept.isEmpty())
        KeptAside()[kept.Catalogue] = kept;
    kept.clear();
    if (auto found = KeptAside().find(open); found != KeptAside().end()) {
        // The entry is copied out and then erased, so a set is either current or put aside, not
        // both. An old copy left in the map could come back after the user had emptied the current
        // set.
        kept = found->second;
        KeptAside().erase(found);
    }
    // Stamped even when nothing was found for this catalogue, so the next call with the same
    // catalogue returns at the first test.
    kept.Catalogue = open;
    return kept;
}

// ============================================================================ the window

TfrmQorSearch::TfrmQorSearch(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmQorSearch"));
    setWindowTitle(LocalizeString(QStringLiteral("Поиск")));
    SetHelpContext(kSearchHelp);
    resize(820, 680);
    // The controls come first: BuildCommands adds its actions to the toolbars, the main area and
    // the tree made here. The update hook is made last, since it is given the id model.
    BuildControls();
    BuildCommands();
    // FormCreate: the lists are bound when the object space comes; the pages show their first tab.
    pcResults->setCurrentIndex(0);
    pcAsTable->setCurrentIndex(0);
    DescriptionEditor->SetEditable(false);
    UpdateHook = std::make_unique<TBoldObjectIdListPMUpdateHook>(idModel_);
}

// Takes things down from the outside in: the window is forgotten, the views let go of their
// handles, the search lets go of the window, and only then are the handles themselves freed.
TfrmQorSearch::~TfrmQorSearch() {
    if (Desktop() == this)
        Desktop() = nullptr;
    UpdateHook.reset();
    btv->GetBoldProperties()->setRootHandle(nullptr);
    objectModel_->setListHandle(nullptr);
    DescriptionEditor->SetSystemHandle(nullptr);
    // The list is a member and is gone before Qt deletes the child widgets, so the grid must not
    // keep its address.
    tvConditions->DataSource().SetList(nullptr);
    if (Search) {
        // The callbacks capture this window. A search the window does not own, as in
        // CreateSearchForm, lives on and would otherwise call into a window that no longer exists.
        Search->OnItemExecuted.Unbind(this);
        Search->OnItemChanged.Unbind(this);
        if (OwnsSearch)
            delete Search;
        Search = nullptr;
    }
    // The order is the reverse of how they were made in SetObjectSpace: the list uses the
    // variables and the system, and the variables use the system.
    treeManager_.reset();
    resultsList_.reset();
    variables_.reset();
    system_.reset();
}

void TfrmQorSearch::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    MainArea = new QMainWindow(this, Qt::Widget);
    MainArea->setObjectName(QStringLiteral("MainArea"));
    // A main window is a window of its own unless told otherwise: here it is the dialog's content.
    MainArea->setWindowFlags(Qt::Widget);
    outer->addWidget(MainArea);
    auto* central = new QWidget(MainArea);
    MainArea->setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);

    // ---- the top panel: kind and scope
    auto* top = new QGroupBox(LocalizeString(QStringLiteral("Условия поиска")), central);
    top->setObjectName(QStringLiteral("pnTop"));
    auto* topGrid = new QGridLayout(top);
    auto* kindLabel = new QLabel(LocalizeString(QStringLiteral("Искать")), top);
    cbObjectKind = new QComboBox(top);
    cbObjectKind->setObjectName(QStringLiteral("cbObjectKind"));
    // The kind is stored as the row's data, so SelectedKind and SelectKind work by kind and stay
    // right after RemoveExternalKind has shortened the list.
    for (int row = 0; row < KindRows; ++row)
        cbObjectKind->addItem(TreePicture(kRowPictures[row]),
                              LocalizeString(QString::fromUtf8(kRowCaptions[row])), kRowKinds[row]);
    kindLabel->setBuddy(cbObjectKind);
    cbRangeContext = new QCheckBox(LocalizeString(QStringLiteral("О&граничить область поиска")), top);
    cbRangeContext->setObjectName(QStringLiteral("cbRangeContext"));
    ImageContext = new QLabel(top);
    ImageContext->setObjectName(QStringLiteral("ImageContext"));
    ImageContext->setFixedSize(18, 18);
    edContext = new QLineEdit(top);
    edContext->setObjectName(QStringLiteral("edContext"));
    edContext->setReadOnly(true);
    // A press on the read-only field opens the choice of scope, just as the button beside it does;
    // see eventFilter.
    edContext->installEventFilter(this);
    btnContext = new QToolButton(top);
    btnContext->setObjectName(QStringLiteral("btnContext"));
    btnContext->setText(QStringLiteral("…"));
    topGrid->addWidget(kindLabel, 0, 0);
    topGrid->addWidget(cbObjectKind, 0, 1, 1, 3);
    topGrid->addWidget(cbRangeContext, 1, 0);
    topGrid->addWidget(ImageContext, 1, 1);
    topGrid->addWidget(edContext, 1, 2);
    topGrid->addWidget(btnContext, 1, 3);
    topGrid->setColumnStretch(2, 1);
    layout->addWidget(top);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. SelectKind
    // and RemoveExternalKind can therefore set the row without starting ObjectKindChosen. The
    // clicked signals of the check box and the radio buttons are used for the same reason.
    connect(cbObjectKind, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { RunCommand([this, row] { ObjectKindChosen(row); }); });
    ConnectGuarded(cbRangeContext, &QCheckBox::clicked, this,
                   [this] { RunCommand([this] { RangeContextClicked(); }); });
    ConnectGuarded(btnContext, &QToolButton::clicked, this,
                   [this] { RunCommand([this] { SelectScope(); }); });

    spMain = new QSplitter(Qt::Vertical, central);
    spMain->setObjectName(QStringLiteral("spMain"));
    layout->addWidget(spMain, 1);

    // ---- the conditions
    pnConditions = new QWidget(spMain);
    pnConditions->setObjectName(QStringLiteral("pnConditions"));
    auto* condLayout = new QVBoxLayout(pnConditions);
    condLayout->setContentsMargins(0, 0, 0, 0);
    gbUnion = new QGroupBox(pnConditions);
    gbUnion->setObjectName(QStringLiteral("gbUnion"));
    auto* unionRow = new QHBoxLayout(gbUnion);
    rbUnionAll = new QRadioButton(LocalizeString(QStringLiteral("Удовлетворяющие всем условиям")), gbUnion);
    rbUnionAll->setObjectName(QStringLiteral("rbUnionAll"));
    rbUnionAny =
        new QRadioButton(LocalizeString(QStringLiteral("Удовлетворяющие любому из условий")), gbUnion);
    rbUnionAny->setObjectName(QStringLiteral("rbUnionAny"));
    rbUnionAll->setChecked(true);
    unionRow->addWidget(rbUnionAll);
    unionRow->addWidget(rbUnionAny);
    condLayout->addWidget(gbUnion);
    ConnectGuarded(rbUnionAll, &QRadioButton::clicked, this,
                   [this] { RunCommand([this] { UnionChosen(0); }); });
    ConnectGuarded(rbUnionAny, &QRadioButton::clicked, this,
                   [this] { RunCommand([this] { UnionChosen(1); }); });
    auto* condCaption = new QLabel(LocalizeString(QStringLiteral("Набор условий")), pnConditions);
    condLayout->addWidget(condCaption);
    tbConditions = new QToolBar(QStringLiteral("Conditions"), pnConditions);
    tbConditions->setObjectName(QStringLiteral("tbConditions"));
    condLayout->addWidget(tbConditions);
    tvConditions = new TListTableView(pnConditions);
    tvConditions->setObjectName(QStringLiteral("tvConditions"));
    tvConditions->DataSource().AddColumn(QString());
    tvConditions->DataSource().AddColumn(LocalizeString(QStringLiteral("Условие")));
    tvConditions->Loaded();
    tvConditions->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    tvConditions->horizontalHeader()->resizeSection(0, 28);
    tvConditions->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tvConditions->horizontalHeader()->hide();
    tvConditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvConditions->setSelectionMode(QAbstractItemView::SingleSelection);
    tvConditions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvConditions->setItemDelegateForColumn(0, new TConditionCheckDelegate(tvConditions));
    // Binding 0 is the check and the other column the caption, matching the order in which the two
    // columns were added. An object that is not a condition row yields an empty value.
    tvConditions->DataSource().DataController().OnGetValueEvent = [](TCustomListDataSource*, QObject* object,
                                                                     int, int binding) -> QVariant {
        auto* row = dynamic_cast<TConditionRow*>(object);
        if (!row || !row->Item)
            return {};
        if (binding == 0)
            return row->Item->Checked();
        // A condition whose property was deleted keeps the caption it showed, so the user can tell
        // which one a refusal names.
        return row->Item->Caption();
    };
    tvConditions->DataSource().DataController().OnSetValueEvent =
        [this](TCustomListDataSource*, QObject* object, int, int binding, const QVariant& value) {
            auto* row = dynamic_cast<TConditionRow*>(object);
            // Ignored while a run is under way, because the search is then reading the very
            // conditions this would change.
            if (running_ || !row || !row->Item || binding != 0)
                return;
            TCustomSearchItem* item = row->Item;
            RunCommand([&] { item->SetChecked(value.toBool()); });
            // The commands are updated from the event loop, once the grid has returned from
            // setting the value. The window is the timer's context, so nothing happens if it is
            // gone by then.
            QTimer::singleShot(0, this, [this] { UpdateActions(); });
        };
    // The strip that says the conditions changed since the run shows above the grid: the grid gives it
    // the room, and "Найти" below stays where the user last clicked it.
    pnConditionsChanged = new QFrame(pnConditions);
    pnConditionsChanged->setObjectName(QStringLiteral("pnConditionsChanged"));
    pnConditionsChanged->setFrameShape(QFrame::StyledPanel);
    auto* changedRow = new QHBoxLayout(pnConditionsChanged);
    changedRow->addWidget(
        new QLabel(LocalizeString(QStringLiteral("Условия поиска изменились")), pnConditionsChanged), 1);
    btnRestore = new QPushButton(LocalizeString(QStringLiteral("Восстановить")), pnConditionsChanged);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    // Enter runs the search; it must never bring back the last run's conditions over the edit the user
    // just made, so this button takes no default, not even while it has the focus.
    btnRestore->setAutoDefault(false);
    changedRow->addWidget(btnRestore);
    pnConditionsChanged->setVisible(false);
    condLayout->addWidget(pnConditionsChanged);
    ConnectGuarded(btnRestore, &QPushButton::clicked, this, [this] { RunCommand([this] { Restore(); }); });
    condLayout->addWidget(tvConditions, 1);
    // While rows are being replaced the current row jumps about and may stand for nothing;
    // RefreshConditions updates the commands itself when the rows are complete.
    connect(tvConditions->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(tvConditions, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Column 0 belongs to the check box, so two quick clicks there toggle the condition and do
        // not open its editor.
        if (index.column() != 0)
            RunCommand([this] { ConditionDoubleClicked(); });
    });
    btnSearch = new QPushButton(pnConditions);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->addStretch(1);
    searchRow->addWidget(btnSearch);
    condLayout->addLayout(searchRow);

    // ---- the results and the description
    spResults = new QSplitter(Qt::Vertical, spMain);
    spResults->setObjectName(QStringLiteral("spResults"));
    auto* results = new QWidget(spResults);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addWidget(new QLabel(LocalizeString(QStringLiteral("Результаты поиска")), results));
    tbResults = new QToolBar(QStringLiteral("Results"), results);
    tbResults->setObjectName(QStringLiteral("tbResults"));
    resultsLayout->addWidget(tbResults);
    lbCount = new QLabel(tbResults);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->setContentsMargins(4, 0, 8, 0);
    tbResults->addWidget(lbCount);
    pcResults = new QStackedWidget(results);
    pcResults->setObjectName(QStringLiteral("pcResults"));
    pcAsTable = new QStackedWidget(pcResults);
    pcAsTable->setObjectName(QStringLiteral("pcAsTable"));
    // Shared by both grids and the tree. What is dragged is the location text of the current
    // object; a group, or an object without such a text, gives null, and then no drag begins.
    const auto dragData = [this]() -> QMimeData* {
        auto* object = dynamic_cast<TSelectedAbleObject*>(CurrentObject());
        if (!object)
            return nullptr;
        const QString text = GetObjectLocationText(object);
        return text.isEmpty() ? nullptr : new TLocationDragObject(text, &object->space());
    };
    tvResultIDs = new TResultsView(pcAsTable, dragData);
    tvResultIDs->setObjectName(QStringLiteral("tvResultIDs"));
    idModel_ = new osys::ObjectIdListModel(tvResultIDs);
    idModel_->setColumns({QString(), LocalizeString(QStringLiteral("Наименование"))});
    idModel_->setSelectable([](osys::Object* o) { return !dynamic_cast<TAbsTreeNode*>(o); });
    // Names are worked out cell by cell when the view asks for them, not when the ids are set.
    // Column 0 gives nothing here, since its delegate paints the picture.
    idModel_->setCellData([this](osys::Object* o, int column, int role) -> QVariant {
        if (column == 1 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return ResultName(o);
        return {};
    });
    tvResultIDs->setModel(idModel_);
    // Rows of found objects deleted meanwhile leave the grid (the update hook, the object list): the
    // count follows once the change is over.
    connect(idModel_, &QAbstractItemModel::rowsRemoved, this, &TfrmQorSearch::RecountFound,
            Qt::QueuedConnection);
    tvResultIDs->setItemDelegateForColumn(
        0, new TResultPictureDelegate(this, osys::ObjectIdListModel::ObjectRole));
    tvResultIDs->setDragEnabled(true);
    tvResults = new TResultsView(pcAsTable, dragData);
    tvResults->setObjectName(QStringLiteral("tvResults"));
    objectModel_ = new TResultObjectModel(tvResults);
    objectModel_->addColumn(QString());
    objectModel_->addColumn(QString(), LocalizeString(QStringLiteral("Наименование")));
    objectModel_->setOnGetElementValue([this](osys::Object* o, int column, bool& done) -> QVariant {
        done = true;
        return column == 1 ? QVariant(ResultName(o)) : QVariant();
    });
    tvResults->setModel(objectModel_);
    connect(objectModel_, &QAbstractItemModel::rowsRemoved, this, &TfrmQorSearch::RecountFound,
            Qt::QueuedConnection);
    tvResults->setItemDelegateForColumn(0,
                                        new TResultPictureDelegate(this, osys::ObjectListModel::ObjectRole));
    tvResults->setDragEnabled(true);
    for (QTableView* grid : {tvResultIDs, tvResults}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(20);
        grid->horizontalHeader()->resizeSection(0, 24);
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is made later, in BuildCommands. The handler reads pmResults when the menu is
        // asked for, so it only has to exist by the time the window is shown.
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& pos) { pmResults->popup(grid->viewport()->mapToGlobal(pos)); });
        connect(grid, &QAbstractItemView::doubleClicked, this,
                [this] { RunCommand([this] { ResultDoubleClicked(); }); });
    }
    // Both signals are followed because they can change apart: the commands act on the current
    // row, while adding to the selection list or assigning categories uses the selected ones.
    connect(tvResultIDs->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(tvResultIDs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(tvResults->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(tvResults->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    // The order of the pages matters: index 0 of pcAsTable is the id grid and index 0 of pcResults
    // the tables. The constructor and RunSearch go back to the first page by these numbers.
    pcAsTable->addWidget(tvResultIDs);
    pcAsTable->addWidget(tvResults);
    btv = new TcxBoldTreeView(pcResults);
    btv->setObjectName(QStringLiteral("btv"));
    btv->SetMultiSelect(true);
    btv->GetBoldProperties()->setNodeDescriptions(TqorSearchClassifierTreeViewManager::FormDescriptions());
    btv->GetBoldProperties()->setRootParts(TqorSearchClassifierTreeViewManager::FormRootParts());
    // Children are read when a node is opened, which gives the BeforeLoadChildren handler its
    // chance to set varGostTU beforehand.
    btv->SetNodeExpansion(osys::NodeExpansion::neDemand);
    btv->SetImages(TreeImages(false));
    btv->SetDragDataFactory(dragData);
    btv->setDragEnabled(true);
    btv->SetOnGetImageIndex([this](TcxBoldTreeView*, const TBoldTreeNode& node, int& image, int& selected) {
        // Chooses the object with the same arguments as CurrentObject, so the picture belongs to
        // the object the commands will act on. The kind of document group counts only when the
        // last run's scope was of kind 3; otherwise 255 is passed.
        osys::Object* picked = treeManager_
                                   ? treeManager_->PickObject(node, LastScopeKind == 3 ? DocGroupKind : 255)
                                   : node.Object();
        TTreeNodeImage img(node, picked != node.Object() ? picked : nullptr);
        try {
            if (LastObjectKind == 7)
                SetClassificationNodeImage(img, false);
            else
                SetTreeNodeImage(img, false);
        } catch (...) {
            TellLater(std::current_exception());
        }
        image = img.ImageIndex;
        selected = img.SelectedIndex;
    });
    // Points varGostTU at the GOST_TU node about to be opened, so expressions that use the
    // variable see this node while its children are read. Nodes of other classes leave the earlier
    // value in place.
    connect(btv, &TcxBoldTreeView::BeforeLoadChildren, this, [this](const TBoldTreeNode& node) {
        osys::Object* object = node.Object();
        if (object && variables_ && object->isA(QStringLiteral("GOST_TU")))
            variables_->setObject(QStringLiteral("varGostTU"), object);
    });
    connect(btv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!filling_)
            UpdateActions();
    });
    connect(btv, &QAbstractItemView::doubleClicked, this,
            [this] { RunCommand([this] { ResultDoubleClicked(); }); });
    pcResults->addWidget(pcAsTable);
    pcResults->addWidget(btv);
    resultsLayout->addWidget(pcResults, 1);
    DescriptionEditor = new TfrmDescriptionEditor(spResults);
    DescriptionEditor->setObjectName(QStringLiteral("DescriptionEditor"));
    DescriptionEditor->setToolTip(LocalizeString(QStringLiteral("Описание (назначение)")));
    spResults->addWidget(results);
    spResults->addWidget(DescriptionEditor);
    spResults->setStretchFactor(0, 3);
    spMain->addWidget(pnConditions);
    spMain->addWidget(spResults);
    spMain->setStretchFactor(1, 2);
}

void TfrmQorSearch::BuildCommands() {
    // Makes one command, with its name, caption and shortcut, and wires it to a method. A null
    // slot means the caller connects its own handler, as the two moves do to pass their direction,
    // or that the action just carries a submenu.
    const auto action = [this](const char* name, const char* caption, QKeySequence key,
                               void (TfrmQorSearch::*slot)()) {
        auto* a = new QAction(LocalizeString(QString::fromUtf8(caption)), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the window itself, because Qt fires a shortcut only for an action
        // that belongs to a widget; the toolbars and menus are filled separately.
        addAction(a);
        if (slot)
            ConnectGuarded(a, &QAction::triggered, this, [this, slot] {
                // Nothing the window offers runs while a run processes events.
                if (!running_)
                    RunCommand([this, slot] { (this->*slot)(); });
            });
        return a;
    };
    // Conditions.
    ActionAddCondition = action("ActionAddCondition", "Добавить условие...", QKeySequence(Qt::Key_Insert),
                                &TfrmQorSearch::AddCondition);
    ActionUpdateCondition = action("ActionUpdateCondition", "Изменить условие...", QKeySequence(Qt::Key_F4),
                                   &TfrmQorSearch::UpdateCondition);
    ActionDeleteCondition = action("ActionDeleteCondition", "Удалить условие", QKeySequence(Qt::Key_Delete),
                                   &TfrmQorSearch::DeleteCondition);
    ActionViewCondition = action("ActionViewCondition", "Подробнее об условии поиска",
                                 QKeySequence(Qt::Key_F7), &TfrmQorSearch::ViewCondition);
    ActionMoveUp = action("ActionMoveUp", "На позицию вверх", QKeySequence(Qt::CTRL | Qt::Key_Up), nullptr);
    ActionMoveDown =
        action("ActionMoveDown", "На позицию вниз", QKeySequence(Qt::CTRL | Qt::Key_Down), nullptr);
    ConnectGuarded(ActionMoveUp, &QAction::triggered, this, [this] {
        if (!running_)
            RunCommand([this] { MoveCondition(true); });
    });
    ConnectGuarded(ActionMoveDown, &QAction::triggered, this, [this] {
        if (!running_)
            RunCommand([this] { MoveCondition(false); });
    });
    pmConditions = new QMenu(this);
    for (QAction* a : {ActionAddCondition, ActionUpdateCondition, ActionDeleteCondition, ActionViewCondition,
                       ActionMoveUp, ActionMoveDown}) {
        tbConditions->addAction(a);
        pmConditions->addAction(a);
    }
    tvConditions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvConditions, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmConditions->popup(tvConditions->viewport()->mapToGlobal(pos)); });

    ActionSearch =
        action("ActionSearch", "На&йти", QKeySequence(Qt::CTRL | Qt::Key_F), &TfrmQorSearch::RunSearch);
    btnSearch->setText(ActionSearch->text());
    // The button triggers the action and does not call RunSearch, so a click passes the same tests
    // as the shortcut, and a disabled action does nothing. The next connection makes the button's
    // enabled state follow the action's.
    ConnectGuarded(btnSearch, &QPushButton::clicked, ActionSearch, &QAction::trigger);
    connect(ActionSearch, &QAction::changed, btnSearch,
            [this] { btnSearch->setEnabled(ActionSearch->isEnabled()); });

    // Results.
    ActionResultsAsTree =
        action("ActionResultsAsTree", "Результаты поиска в виде дерева", {}, &TfrmQorSearch::ResultsAsTree);
    // Qt turns a checkable action over before it sends triggered, so ResultsAsTree reads the new
    // state. AbilityOnly relies on the same order.
    ActionResultsAsTree->setCheckable(true);
    ActionCollapseTree = action("ActionCollapseTree", "Свернуть дерево", QKeySequence(Qt::Key_F5),
                                &TfrmQorSearch::CollapseTree);
    ActionSelect = action("ActionSelect", "Выбрать", {}, &TfrmQorSearch::SelectObjects);
    ActionAddToFavorites = action("ActionAddToFavorites", "Включить в избранное",
                                  QKeySequence(Qt::SHIFT | Qt::Key_Insert), &TfrmQorSearch::AddToFavorites);
    ActionFindAtQor = action("ActionFindAtQor", "Показать объект в справочнике",
                             QKeySequence(Qt::ALT | Qt::Key_F), &TfrmQorSearch::FindAtQor);
    ActionInform = action("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), &TfrmQorSearch::Inform);
    ActionAbilityOnly = action("ActionAbilityOnly", "Показать объекты с учетом применяемости", {},
                               &TfrmQorSearch::AbilityOnly);
    ActionAbilityOnly->setCheckable(true);
    ActionCategoriesManager =
        action("ActionCategoriesManager", "Назначить категорию...", {}, &TfrmQorSearch::AssignCategories);
    ActionCopyDesignation = action("ActionCopyDesignation", "Копировать обозначение", {}, nullptr);
    ActionCopyDesignationImage =
        action("ActionCopyDesignationImage", "Изображение", {}, &TfrmQorSearch::CopyDesignationImage);
    ActionCopyDesignationText =
        action("ActionCopyDesignationText", "Текст", {}, &TfrmQorSearch::CopyDesignationText);
    pmCopyDesignation = new QMenu(this);
    pmCopyDesignation->addAction(ActionCopyDesignationImage);
    pmCopyDesignation->addAction(ActionCopyDesignationText);
    ActionCopyDesignation->setMenu(pmCopyDesignation);
    pmResults = new QMenu(this);
    for (QAction* a :
         {ActionSelect, ActionAddToFavorites, ActionFindAtQor, ActionInform, ActionAbilityOnly,
          ActionResultsAsTree, ActionCollapseTree, ActionCategoriesManager, ActionCopyDesignation}) {
        tbResults->addAction(a);
        pmResults->addAction(a);
    }
    btv->SetPopupMenu(pmResults);

    // File, service, help.
    ActionLoadFromFile = action("ActionLoadFromFile", "Загрузить условия поиска...",
                                QKeySequence(Qt::CTRL | Qt::Key_O), &TfrmQorSearch::LoadFromFile);
    ActionSaveToFile = action("ActionSaveToFile", "Сохранить условия поиска...",
                              QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmQorSearch::SaveToFile);
    ActionFavorites =
        action("ActionFavorites", "Избранное...", QKeySequence(Qt::Key_F6), &TfrmQorSearch::Favorites);
    ActionFavorites->setCheckable(true);
    ActionExit = action("ActionExit", "Выход", QKeySequence(Qt::ALT | Qt::Key_X), nullptr);
    ConnectGuarded(ActionExit, &QAction::triggered, this, [this] {
        if (!running_)
            close();
    });
    ActionHelp = action("ActionHelp", "&Справка", {}, nullptr);
    ConnectGuarded(ActionHelp, &QAction::triggered, this, [] { ShowHelpTopic(kSearchHelp); });
    QMenuBar* menu = MainArea->menuBar();
    QMenu* file = menu->addMenu(LocalizeString(QStringLiteral("&Файл")));
    file->addAction(ActionLoadFromFile);
    file->addAction(ActionSaveToFile);
    file->addSeparator();
    file->addAction(ActionExit);
    QMenu* service = menu->addMenu(LocalizeString(QStringLiteral("С&ервис")));
    service->addAction(ActionFavorites);
    QMenu* help = menu->addMenu(LocalizeString(QStringLiteral("&Справка")));
    help->addAction(ActionHelp);
    QToolBar* mainBar = MainArea->addToolBar(QStringLiteral("Main"));
    mainBar->setObjectName(QStringLiteral("tbMain"));
    for (QAction* a : {ActionLoadFromFile, ActionSaveToFile, ActionFavorites, ActionHelp})
        mainBar->addAction(a);

    // Slots: an empty one leaves its command hidden.
    const TClientServices& services = ClientServices();
    ActionAddToFavorites->setVisible(bool(services.AddToFavorites));
    ActionFavorites->setVisible(bool(services.SelectFavorite));
    // These three start hidden and are shown by UpdateActions once an owner, a selection list or
    // the rights call for them.
    ActionSelect->setVisible(false);
    ActionFindAtQor->setVisible(false);
    ActionCategoriesManager->setVisible(false);
}

// Counts commands instead of keeping a flag because they nest. A double click on a condition runs
// one command, which triggers the edit action, which runs a second: the count goes 1, 2, 1, 0, and
// a request to free the window is met only at 0.
void TfrmQorSearch::RunCommand(const std::function<void()>& command) {
    ++commands_;
    {
        // The guard lowers the count even when an exception leaves the block. A count stuck above
        // zero would keep FreeSearch from ever freeing the window.
        const auto ended = qScopeGuard([this] { --commands_; });
        ShowErrorsOf(command);
    }
    // Applies only to the desktop window, since FreeSearch frees no other. The flag is cleared
    // before the timer is set, so the request is passed on once. By the time the timer fires the
    // window may have been deleted or replaced, hence the guarded pointer and the second
    // comparison; FreeSearch then tests again for a run or an open command.
    if (commands_ == 0 && freeAfterCommand_ && Desktop() == this) {
        freeAfterCommand_ = false;
        // Freed from the event loop, once the key or click that ran the command has been handled.
        QTimer::singleShot(0, qApp, [kept = QPointer<TfrmQorSearch>(this)] {
            if (kept && Desktop() == kept)
                FreeSearch();
        });
    }
}

// Takes the views off their handles before freeing the handles, so a view does not ask a handle
// that is already gone. It may be called twice in a row. Afterwards variables_ and resultsList_
// are null until the next SetObjectSpace, which is why their users test them first.
void TfrmQorSearch::DropSpaceHandles() {
    btv->GetBoldProperties()->setRootHandle(nullptr);
    objectModel_->setListHandle(nullptr);
    resultsList_.reset();
    variables_.reset();
    system_.reset();
    idModel_->setPersistence(nullptr, nullptr);
    DescriptionEditor->SetSystemHandle(nullptr);
}

// Binds the window to a space, also when it is the same space with a catalogue read anew. The hook
// on the former space is cut first, so its closing cannot clear what is bound here. With no space,
// or one without an evaluator or system, the window is left without handles.
void TfrmQorSearch::SetObjectSpace(TObjectSpace* space) {
    TObjectSpaceForm::SetObjectSpace(space);
    disconnect(closingHook_);
    DropSpaceHandles();
    if (!space || !space->Evaluator() || !space->GetSystem())
        return;
    // The catalogue is read again or closed (a refresh, the data check): what the window shows of it
    // goes before its objects and evaluator do; AfterNotify binds the window to the next one.
    closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] {
        ResultObjects.clear();
        TreeObjects.clear();
        DropSpaceHandles();
    });
    system_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    variables_ = std::make_unique<osys::OclVariables>(system_.get());
    const osys::ClassInfo* root = space->GetSystem()->model().root();
    // The variables have to exist before the list handle below, whose expression names varResults
    // and varAbilityChecked. Their starting values come from the window, so the chosen kind and
    // the filter survive a new binding.
    variables_->setValue(QStringLiteral("varObjectKind"), osys::Value::integer(SelectedKind()));
    variables_->setValue(QStringLiteral("varContextKind"), osys::Value::integer(0));
    variables_->setValue(QStringLiteral("varAbilityChecked"), osys::Value::boolean(abilityChecked_));
    variables_->setList(QStringLiteral("varTreeResults"), TreeObjects, root);
    variables_->setList(QStringLiteral("varResults"), ResultObjects, root);
    // No object yet, so the class is given explicitly: expressions that use the variable can then
    // be typed before a GOST_TU node has been opened.
    variables_->setObject(QStringLiteral("varGostTU"), nullptr,
                          space->GetSystem()->model().findClass(QStringLiteral("GOST_TU")));
    // The rows of the object grid. Objects that are not selectable are left out; then, with
    // varAbilityChecked false, "not varAbilityChecked" holds for each of the rest and they stay,
    // and with true just those with abilited set remain. Changing the variable is thus enough to
    // switch the filter.
    resultsList_ =
        std::make_unique<osys::ListHandle>(system_.get(),
                                           QStringLiteral("varResults->filterOnType(SelectedAbleObject)->\r"
                                                          "select((not varAbilityChecked) or abilited)")
                                               .replace(QLatin1Char('\r'), QString()),
                                           variables_.get());
    objectModel_->setListHandle(resultsList_.get());
    btv->SetVariables(variables_.get());
    btv->SetBoldHandle(system_.get());
    idModel_->setPersistence(space->SystemPersistence(), root);
    DescriptionEditor->SetSystemHandle(system_.get());
}

// Gives the window another search. The former one is unbound and, if owned, deleted; passing the
// same search again does not delete it. With owns false the caller keeps the search and has to let
// it outlive the window or at least its binding.
void TfrmQorSearch::BindSearch(TqorSearch* search, bool owns) {
    if (Search && Search != search) {
        Search->OnItemExecuted.Unbind(this);
        Search->OnItemChanged.Unbind(this);
        if (OwnsSearch)
            delete Search;
    }
    Search = search;
    OwnsSearch = owns;
    if (!search)
        return;
    // The handles must belong to the space the search works in, as its ids are resolved there.
    if (&search->ObjectSpace() != ObjectSpace)
        SetObjectSpace(&search->ObjectSpace());
    search->OnItemExecuted.Bind(this,
                                [this](TCustomSearch& s, TCustomSearchItem* item) { SearchDone(s, item); });
    search->OnItemChanged.Bind(this, [this](TCustomSearch&, TCustomSearchItem*) {
        // A load replaces every condition: the grid is refreshed once it is over.
        if (!filling_ && !loading_)
            RefreshConditions();
    });
    RefreshConditions();
}

// ============================================================================ top panel

int TfrmQorSearch::SelectedKind() const {
    const int row = cbObjectKind->currentIndex();
    return row >= 0 ? cbObjectKind->itemData(row).toInt() : 0;
}

// findData gives -1 for a kind the box no longer offers, such as 7 after RemoveExternalKind. The
// box then shows no row, and SelectedKind reports 0.
void TfrmQorSearch::SelectKind(int kind) {
    const int row = kind == 0 ? -1 : cbObjectKind->findData(kind);
    cbObjectKind->setCurrentIndex(row);
}

void TfrmQorSearch::SetVariable(const QString& name, int value) {
    if (variables_)
        variables_->setValue(name, osys::Value::integer(value));
}

// May run at each show: once the last row is gone the count no longer equals KindRows and nothing
// more is removed. A selection on the removed row, or none at all, falls back to row 0.
void TfrmQorSearch::RemoveExternalKind() {
    if (cbObjectKind->count() != KindRows)
        return;
    const int row = cbObjectKind->currentIndex();
    cbObjectKind->removeItem(KindRows - 1);
    cbObjectKind->setCurrentIndex(row >= 0 && row < KindRows - 1 ? row : 0);
}

// Makes the top panel repeat what the scope item holds. The check mark means that a scope node is
// set, so a cancelled choice unchecks the box again by itself. Must be called after each change of
// the scope or the kind.
void TfrmQorSearch::ShowScope() {
    TqorSearchClassifierItem* scope = Search ? Search->GetScopeItem() : nullptr;
    osys::Object* node = scope ? scope->ScopeNode() : nullptr;
    QString text;
    if (scope)
        scope->GetText(text);
    ShowFieldText(edContext, text);
    const int kind = scope ? scope->GetScopeKind() : 0;
    const int picture = node ? KindPicture(kind) : -1;
    TImageList* images = TreeImages(false);
    ImageContext->setPixmap(picture >= 0 && images ? images->Icon(picture).pixmap(16, 16) : QPixmap());
    {
        const QSignalBlocker block(cbRangeContext);
        cbRangeContext->setChecked(node != nullptr);
    }
    btnContext->setEnabled(cbRangeContext->isChecked());
    SetVariable(QStringLiteral("varContextKind"), kind);
    // Turns the class of the scope node into a number: a GostSortGroup gives 1, and a node of none
    // of the three group classes, or no node, gives -1. The number is passed to the tree manager
    // when the last run's scope is of kind 3.
    DocGroupKind = !node                                        ? -1
                   : node->isA(QStringLiteral("GostMatGroup"))  ? 0
                   : node->isA(QStringLiteral("GostSortGroup")) ? 1
                   : node->isA(QStringLiteral("GostTUGroup"))   ? 2
                                                                : -1;
    UpdateActions();
}

void TfrmQorSearch::RefreshFromSearch() {
    if (!Search)
        return;
    // The kind is selected first because the variable on the next line is read from the box, not
    // from the search. A kind the box does not offer therefore reaches the expressions as 0.
    SelectKind(Search->GetObjectKind());
    SetVariable(QStringLiteral("varObjectKind"), SelectedKind());
    ShowScope();
    (Search->Union() ? rbUnionAny : rbUnionAll)->setChecked(true);
    RefreshConditions();
}

void TfrmQorSearch::ObjectKindChosen(int row) {
    if (!Search || running_)
        return;
    const int kind = row >= 0 ? cbObjectKind->itemData(row).toInt() : 0;
    Search->SetObjectKind(kind);
    // The rows are made anew because the search has just been given another kind, and the scope is
    // shown again after that for the same reason.
    RefreshConditions();
    SetVariable(QStringLiteral("varObjectKind"), kind);
    ShowScope();
    // The applicability filter does not go with kind 7. The flag and the variable are changed
    // together, as the first decides how SearchDone shows the answer and the second what the list
    // expression lets through.
    if (kind == 7 && variables_) {
        abilityChecked_ = false;
        variables_->setValue(QStringLiteral("varAbilityChecked"), osys::Value::boolean(false));
    }
    UpdateActions();
}

void TfrmQorSearch::RangeContextClicked() {
    TqorSearchClassifierItem* scope = Search ? Search->GetScopeItem() : nullptr;
    if (!scope || running_)
        return;
    btnContext->setEnabled(cbRangeContext->isChecked());
    // Checking the box opens the choice at once; unchecking it drops the scope node. ShowScope
    // then sets the box from the node, so leaving the dialog without a choice does not leave a
    // checked box with no scope.
    if (cbRangeContext->isChecked())
        SelectSearchScope(*scope, ObjectSpace);
    else
        scope->SetScopeNode(nullptr);
    ShowScope();
}

void TfrmQorSearch::SelectScope() {
    TqorSearchClassifierItem* scope = Search ? Search->GetScopeItem() : nullptr;
    if (!scope || running_ || !btnContext->isEnabled())
        return;
    SelectSearchScope(*scope, ObjectSpace);
    ShowScope();
}

bool TfrmQorSearch::eventFilter(QObject* watched, QEvent* event) {
    // The press is consumed, so the field does not also handle it. With the button disabled or a
    // run under way the event goes the ordinary way.
    if (watched == edContext && event->type() == QEvent::MouseButtonPress && btnContext->isEnabled() &&
        !running_) {
        RunCommand([this] { SelectScope(); });
        return true;
    }
    return TObjectSpaceForm::eventFilter(watched, event);
}

// ============================================================================ conditions

std::vector<TCustomSearchItem*> TfrmQorSearch::ConditionRows() const {
    std::vector<TCustomSearchItem*> rows;
    if (!Search)
        return rows;
    const TSearchItemClass* scopeClass = THighPrioritySearchItem::StaticClass();
    for (TCustomSearchItem* item : Search->Items().Items()) {
        // A condition in the making, the scope (the top panel shows it) and one without a definition
        // that is not invalid either are no rows.
        if (item->IsNew() || item->ItemClass()->InheritsFrom(scopeClass))
            continue;
        if (!item->IsDefined() && !item->Invalid())
            continue;
        rows.push_back(item);
    }
    return rows;
}

// Builds the grid rows from the search again. The grid is taken off the list before the rows are
// freed, because the list holds bare pointers to them, and the focus is found again by condition,
// not by row number.
void TfrmQorSearch::RefreshConditions() {
    TCustomSearchItem* focused = FocusedCondition();
    filling_ = true;
    tvConditions->DataSource().SetList(nullptr);
    conditionList_.clear();
    conditionRows_.clear();
    for (TCustomSearchItem* item : ConditionRows()) {
        conditionRows_.push_back(std::make_unique<TConditionRow>(item));
        conditionList_ << conditionRows_.back().get();
    }
    tvConditions->DataSource().SetList(&conditionList_);
    // Has to be cleared before UpdateActions, which does nothing while it is set.
    filling_ = false;
    FocusCondition(focused);
    UpdateActions();
}

void TfrmQorSearch::DropConditionRows() {
    // Puts the former value back and does not simply clear it, so a call made while the rows are
    // already being filled does not end that state early.
    const QScopedValueRollback<bool> filling(filling_, true);
    tvConditions->DataSource().SetList(nullptr);
    conditionList_.clear();
    conditionRows_.clear();
}

bool TfrmQorSearch::ReplaceConditions(const std::function<bool()>& replace) {
    // Every condition the rows stand for is freed by the replacement (a failed one included: the
    // previous conditions come back as new ones). The rows go first and are made again from the new
    // conditions before anything reads them; the focus stays on the same row.
    const int focusedRow = tvConditions->FocusedRecordIndex();
    DropConditionRows();
    bool replaced = false;
    // Runs on leaving the method, after an exception too, so the grid is not left empty. It stands
    // outside the block below on purpose: loading_ has been reset by then, and the UpdateActions
    // called from RefreshConditions takes effect.
    const auto rebuild = qScopeGuard([&] {
        RefreshConditions();
        const std::vector<TCustomSearchItem*> rows = ConditionRows();
        // The old row number is held within the new list: with row 4 focused and three conditions
        // read, min(4, 2) gives row 2, the last one. Without a focused row before, none is chosen.
        if (focusedRow >= 0 && !rows.empty())
            FocusCondition(rows[size_t(std::min<int>(focusedRow, int(rows.size()) - 1))]);
    });
    {
        const QScopedValueRollback<bool> loading(loading_, true);
        replaced = replace();
    }
    return replaced;
}

TCustomSearchItem* TfrmQorSearch::FocusedCondition() const {
    const int row = tvConditions->FocusedRecordIndex();
    if (row < 0 || row >= conditionList_.size())
        return nullptr;
    auto* r = static_cast<TConditionRow*>(conditionList_[row]);
    // A row whose condition already left the search stands for nothing (only its address is read).
    return Search && Search->Items().IndexOf(r->Item) >= 0 ? r->Item : nullptr;
}

// Moves the focus with the selection model's signals blocked, so the commands do not follow by
// themselves; callers run UpdateActions afterwards. A condition that has no row leaves the focus
// where it is.
void TfrmQorSearch::FocusCondition(TCustomSearchItem* item) {
    for (int row = 0; row < conditionList_.size(); ++row)
        if (static_cast<TConditionRow*>(conditionList_[row])->Item == item) {
            const QSignalBlocker block(tvConditions->selectionModel());
            tvConditions->clearSelection();
            tvConditions->SelectIndex(row);
            return;
        }
}

void TfrmQorSearch::AddCondition() {
    if (!Search || !ActionAddCondition->isEnabled())
        return;
    // The window holds no more conditions than a saved search may: what it saves it reads again.
    if (Search->CountOrdinaryItems() >= TCustomSearch::MaxSavedConditions) {
        ShowError(LocalizeString(QStringLiteral("Условий поиска не может быть больше %1."))
                      .arg(TCustomSearch::MaxSavedConditions));
        return;
    }
    // The focused condition serves as the pattern for the new one; with none focused, null is
    // passed. A null result means nothing was made, and the dialog does not open.
    TCustomSearchItem* item = Search->CreateItemLike(FocusedCondition());
    if (item) {
        // The new condition is no row while the dialog is open (IsNew); the dialog may replace it.
        if (EditSearchItem(ObjectSpace, 0, item)) {
            // The mark has to go before the rows are made, since ConditionRows skips conditions
            // still marked as new.
            item->SetIsNew(0);
            RefreshConditions();
            FocusCondition(item);
        } else if (item && Search->Items().IndexOf(item) >= 0) {
            // On cancelling, the half-made condition is removed, but only if the search still
            // holds it; the dialog may have replaced or removed it.
            Search->DeleteItem(item);
        }
    }
    RefreshConditions();
    UpdateActions();
}

void TfrmQorSearch::UpdateCondition() {
    TCustomSearchItem* item = FocusedCondition();
    if (!Search || !item || !ActionUpdateCondition->isEnabled())
        return;
    EditSearchItem(ObjectSpace, 1, item);
    // Membership is tested before IsDefined is called, because the dialog may have taken the
    // condition out of the search and the pointer would then lead nowhere. An edit that leaves a
    // condition without a definition deletes it, as it could not be shown as a row.
    if (item && Search->Items().IndexOf(item) >= 0 && !item->IsDefined())
        Search->DeleteItem(item);
    RefreshConditions();
    if (item && Search->Items().IndexOf(item) >= 0)
        FocusCondition(item);
    UpdateActions();
}

void TfrmQorSearch::DeleteCondition() {
    TCustomSearchItem* item = FocusedCondition();
    if (!Search || !item || !ActionDeleteCondition->isEnabled())
        return;
    if (ConfirmDlg(LocalizeString(QStringLiteral("Удалить условие поиска?"))))
        Search->DeleteItem(item);
    RefreshConditions();
    UpdateActions();
}

void TfrmQorSearch::ViewCondition() {
    TCustomSearchItem* item = FocusedCondition();
    if (!Search || !item || !ActionViewCondition->isEnabled())
        return;
    EditSearchItem(ObjectSpace, 2, item);
    RefreshConditions();
    UpdateActions();
}

void TfrmQorSearch::MoveCondition(bool up) {
    TCustomSearchItem* item = FocusedCondition();
    QAction* command = up ? ActionMoveUp : ActionMoveDown;
    if (!Search || !item || !command->isEnabled())
        return;
    const bool moved = up ? Search->MoveUp(item) : Search->MoveDown(item);
    RefreshConditions();
    // The rows were made anew, so the condition now has another row number. The focus is moved to
    // it so that pressing the shortcut again moves the same condition further.
    if (moved) {
        tvConditions->clearSelection();
        FocusCondition(item);
    }
    UpdateActions();
}

// Triggers the actions and does not call the methods, so their enabled state decides. Editing
// comes first, and viewing is the fallback.
void TfrmQorSearch::ConditionDoubleClicked() {
    if (ActionUpdateCondition->isEnabled())
        ActionUpdateCondition->trigger();
    else if (ActionViewCondition->isEnabled())
        ActionViewCondition->trigger();
}

void TfrmQorSearch::UnionChosen(int row) {
    if (Search && !running_)
        Search->SetUnion(row == 1);
    UpdateActions();
}

// A snapshot stamped with the catalogue it was made in. The stamp lets KeptOfOpenCatalogue and
// AfterNotify tell whether the ids inside mean anything in the catalogue now open.
TKeptConditions TfrmQorSearch::CurrentConditions() const {
    TKeptConditions kept = Search ? Search->KeepConditions() : TKeptConditions();
    if (ObjectSpace)
        kept.Catalogue = ObjectSpace->CatalogueIdentity();
    return kept;
}

// notRead_ holds the conditions that could not be read and shownInstead_ what the window showed in
// their place. While the two snapshots agree the user has changed nothing, so the unread set is
// returned; after an edit the user's own conditions win.
TKeptConditions TfrmQorSearch::ConditionsToKeep() const {
    // Conditions the database did not let be restored stay kept while the user made no others.
    const TKeptConditions current = CurrentConditions();
    return !notRead_.isEmpty() && current == shownInstead_ ? notRead_ : current;
}

QString TfrmQorSearch::DroppedText(const QStringList& dropped) {
    if (dropped.isEmpty())
        return {};
    return LocalizeString(QStringLiteral("Не восстановлены условия: %1"))
        .arg(dropped.join(QStringLiteral("; ")));
}

// Has three ends. The conditions are restored, perhaps without some that are then named; or the
// database did not answer, and the whole set is put by for a later attempt; or another error
// occurred, and the captions of the whole set are listed as lost.
void TfrmQorSearch::RestoreKept(const TKeptConditions& kept) {
    QStringList dropped;
    std::exception_ptr unread;
    ReplaceConditions([&] {
        try {
            dropped = Search->RestoreConditions(kept);
            // A successful read ends any earlier failure; otherwise ConditionsToKeep could go on
            // returning the old set.
            notRead_ = {};
        } catch (const std::exception& e) {
            if (IsReadFailure(e)) {
                // The database did not answer (another program holds it): no condition is lost. The
                // window stays as it was, "Восстановить" brings them back, and they are kept for the
                // next window as they were.
                unread = std::current_exception();
                notRead_ = kept;
                LastConditions = kept;
                return true;
            }
            // Nothing could be made of them (the catalogue is away): the window keeps what it shows,
            // and the user hears which conditions are gone rather than find them missing.
            dropped.clear();
            for (const TKeptConditions::Entry& entry : kept.Items)
                dropped << entry.Caption;
        }
        return true;
    });
    RefreshFromSearch();
    // Taken after RefreshFromSearch, so it describes the window as the user sees it. After a
    // success it is empty, and notRead_ is empty too.
    shownInstead_ = unread ? CurrentConditions() : TKeptConditions();
    if (unread) {
        // Told once the window is drawn, as the conditions not restored are.
        QTimer::singleShot(0, this, [unread] {
            try {
                std::rethrow_exception(unread);
            } catch (const std::exception& e) {
                ShowCommandFailure(e);
            }
        });
        return;
    }
    const QString text = DroppedText(dropped);
    if (!text.isEmpty())
        // Told once the window is drawn: this runs while it shows, or while the catalogue is read again.
        QTimer::singleShot(0, this, [text] { ShowWarning(text); });
}

// ============================================================================ the run

void TfrmQorSearch::EnableResultHandles(bool on) {
    if (!resultsList_)
        return;
    resultsList_->setEnabled(on);
    if (on && variables_) {
        variables_->setList(QStringLiteral("varResults"), ResultObjects,
                            ObjectSpace && ObjectSpace->GetSystem() ? ObjectSpace->GetSystem()->model().root()
                                                                    : nullptr);
    }
}

// Shows the ids of the search's answer, or empties the grid. filling_ keeps the selection signals
// from updating the commands in the middle; the callers do that afterwards.
void TfrmQorSearch::BindIdGrid(bool bind) {
    filling_ = true;
    idModel_->setIds(bind && Search ? Search->Result().Ids() : std::vector<qint32>{});
    filling_ = false;
}

// Runs the search in a fixed order: the tests that may refuse come first, then the old answer is
// cleared, then the window is locked and the search executed. The answer itself is taken over in
// SearchDone, which is called from within Execute.
void TfrmQorSearch::RunSearch() {
    if (!Search || running_)
        return;
    // As every command of the catalogue: a connection the server dropped (a restart) is opened again
    // first, and while the server is away the user hears so and nothing of the last answer is cleared.
    if (ObjectSpace && !ObjectSpace->AnswersForCommand())
        return;
    // A condition that cannot be used refuses the run before anything is cleared: the answer shown
    // stays the last run's.
    Search->RefuseUnusable();
    {
        TWaitCursor hourglass;
        // Both flags belong to one answer. Left set, LoadResultObjects and BuildTree would take
        // the objects and the tree of the last run for those of this one.
        TreeBuilt = false;
        ObjectsLoaded = false;
        // The first pages are shown before the run because FoundCount counts the rows of whichever
        // page is current. SearchDone moves on to the object grid when the applicability filter
        // needs it.
        pcResults->setCurrentIndex(0);
        pcAsTable->setCurrentIndex(0);
        ResultObjects.clear();
        TreeObjects.clear();
        if (variables_ && ObjectSpace && ObjectSpace->GetSystem())
            variables_->setList(QStringLiteral("varTreeResults"), TreeObjects,
                                ObjectSpace->GetSystem()->model().root());
        ActionResultsAsTree->setChecked(false);
        EnableResultHandles(false);
        btv->DisplayAll();
        BindIdGrid(false);
        // A kind the window does not offer (a loaded search of outside objects) runs as no kind.
        Search->SetObjectKind(SelectedKind());
        // Every command, the top panel and the grid.
        TRunGuard guard(running_, findChildren<QAction*>(),
                        {cbObjectKind, cbRangeContext, btnContext, edContext, gbUnion, tvConditions,
                         btnSearch, btnRestore});
        Search->Execute();
    }
    // Taken after the run, so the strip about changed conditions compares later edits with what
    // was really executed.
    LastConditions = CurrentConditions();
    Searched = true;
    btv->SetImages(TreeImages(LastObjectKind == 7));
    // The UpdateActions in SearchDone has no effect, as running_ is still set there. This call,
    // made after the guard has ended, brings the commands up to date.
    UpdateActions();
}

void TfrmQorSearch::SearchDone(TCustomSearch& search, TCustomSearchItem* item) {
    // A call with an item concerns a single condition; the end of the whole search comes with a
    // null item.
    if (item || &search != Search)
        return;
    TqorSearchClassifierItem* scope = Search->GetScopeItem();
    // The kind and scope of this answer are remembered apart from the top panel. The user may
    // change the panel afterwards, and the pictures, names and tree must still fit the results on
    // screen.
    LastObjectKind = scope ? scope->ObjectKind() : 0;
    LastScopeKind = scope ? scope->GetScopeKind() : 0;
    // The applicability filter is an expression over objects, so they have to be loaded. Without
    // it the ids are enough, and loading waits until the tree or the filter is asked for.
    if (abilityChecked_) {
        LoadResultObjects();
        btv->DisplayAll();
    } else {
        BindIdGrid(true);
    }
    ShowCount();
    if (!Refreshing && FoundCount() == 0)
        ShowInfo(LocalizeString(QStringLiteral("Поиск не дал результатов")));
    UpdateActions();
}

// Reads the found ids into objects, once per run; later calls return at the first test. It also
// turns the table page to the object grid, so coming back from the tree shows that grid and not
// the ids.
void TfrmQorSearch::LoadResultObjects() {
    if (ObjectsLoaded || !Search || !ObjectSpace || !ObjectSpace->SystemPersistence())
        return;
    EnableResultHandles(false);
    ResultObjects.clear();
    TIndicatorBoldObjectsLoader loader(*ObjectSpace->SystemPersistence(), Search->Result(), ResultObjects);
    ExecuteIndicator(loader);
    // Set after the loader has finished. If it throws, the flag stays false and the next request
    // reads the objects again.
    ObjectsLoaded = true;
    pcAsTable->setCurrentWidget(tvResults);
    EnableResultHandles(true);
    btv->DisplayAll();
}

// With the tree on screen the count is still that of the object grid's rows. The tree itself would
// not do, as it also contains group nodes, and the object rows already follow the applicability
// filter.
int TfrmQorSearch::FoundCount() const {
    if (pcResults->currentWidget() == pcAsTable && pcAsTable->currentWidget() == tvResultIDs)
        return idModel_->rowCount();
    return objectModel_->rowCount();
}

void TfrmQorSearch::ShowCount() {
    btv->DisplayAll();
    RecountFound();
}

void TfrmQorSearch::RecountFound() {
    // The caption goes through UTF-8 because asprintf expects that for %s. The temporary byte
    // array lives until the end of the statement, so the pointer to it holds for the call.
    lbCount->setText(QString::asprintf(
        "%s %d", LocalizeString(QStringLiteral("Найдено объектов:")).toUtf8().constData(), FoundCount()));
}

// ============================================================================ results

QString TfrmQorSearch::ResultName(osys::Object* object) const {
    if (!object || object->isDeleted() || !ObjectSpace || !ObjectSpace->Evaluator())
        return {};
    // Static, so the trace is written once for the program's run and not once for each window.
    static bool traced = false;
    try {
        QString expression = QStringLiteral("displayValue");
        // Documents, kind 3, show number and title together. A GOST has nameAndTitle itself, a
        // group has just its name, and a proxy is followed to its GOST. Other classes and kinds
        // keep displayValue.
        if (LastObjectKind == 3) {
            if (object->isA(QStringLiteral("GOST")))
                expression = QStringLiteral("nameAndTitle");
            else if (object->isA(QStringLiteral("GostGroup")))
                expression = QStringLiteral("name");
            else if (object->isA(QStringLiteral("GOST_Proxy")))
                expression = QStringLiteral("gost.nameAndTitle");
        }
        const osys::ocl::Result r = ObjectSpace->Evaluator()->evaluate(expression, object);
        return r.value().isNull() ? QString() : r.value().asString();
    } catch (const std::exception& e) {
        TellLater(std::current_exception());
        // The name stays empty; one trace for the column.
        if (!traced) {
            traced = true;
            if (ICustomTracerPtr tracer = GetTracer())
                tracer->Trace(
                    QStringLiteral("Поиск: наименование результата: %1").arg(QString::fromUtf8(e.what())));
        }
        return {};
    }
}

// The object the commands act on, read from whichever view is shown. In the tree a node may stand
// for another object, which the tree manager picks; without a manager the node's own object is
// taken. Null when nothing is current.
osys::Object* TfrmQorSearch::CurrentObject() const {
    if (pcResults->currentWidget() == btv) {
        const TBoldTreeNode node = btv->GetSelected();
        if (!node)
            return nullptr;
        return treeManager_ ? treeManager_->PickObject(node, LastScopeKind == 3 ? DocGroupKind : 255)
                            : node.Object();
    }
    if (pcAsTable->currentWidget() == tvResultIDs) {
        const QModelIndex at = tvResultIDs->currentIndex();
        return at.isValid() ? idModel_->objectAt(at.row()) : nullptr;
    }
    const QModelIndex at = tvResults->currentIndex();
    return at.isValid() ? objectModel_->objectAt(at.row()) : nullptr;
}

// The selected objects of the shown view, top to bottom in the grids. In the tree two pair nodes
// can lead to the same sortament, so an object may occur twice; SelectObjects tests for that when
// it adds them.
std::vector<osys::Object*> TfrmQorSearch::SelectedObjects() const {
    std::vector<osys::Object*> objects;
    if (pcResults->currentWidget() == btv) {
        for (int i = 0; i < btv->GetSelectionCount(); ++i) {
            osys::Object* o = btv->GetSelections(i).Object();
            // A pair node stands for its sortament here.
            if (auto* pair = dynamic_cast<TSortamentMaterial*>(o))
                o = pair->GetSortament();
            if (o)
                objects.push_back(o);
        }
        return objects;
    }
    const bool ids = pcAsTable->currentWidget() == tvResultIDs;
    QTableView* grid = ids ? tvResultIDs : tvResults;
    QModelIndexList rows =
        grid->selectionModel() ? grid->selectionModel()->selectedRows() : QModelIndexList();
    // Qt gives the selected rows in no fixed order, so they are sorted to match what the user
    // sees.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        if (osys::Object* o = ids ? idModel_->objectAt(row.row()) : objectModel_->objectAt(row.row()))
            objects.push_back(o);
    return objects;
}

// A failure counts as not permitted. It is told later and not thrown, since UpdateActions asks
// this each time the current row changes. Null, and objects that are not selectable such as
// groups, give false.
bool TfrmQorSearch::Permitted(osys::Object* object) const {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    if (!selectable || selectable->isDeleted())
        return false;
    try {
        return selectable->GetCategoriesPermited();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

bool TfrmQorSearch::CategoryManaged(osys::Object* object) const {
    auto* selectable = dynamic_cast<TSelectedAbleObject*>(object);
    if (!selectable || selectable->isDeleted())
        return false;
    try {
        return selectable->GetCategoryManaged();
    } catch (...) {
        TellLater(std::current_exception());
        return false;
    }
}

bool TfrmQorSearch::CanAssignCategories(osys::Object* object) const {
    // The tests on the object come first: they also turn away null and deleted objects, so the
    // rights are asked about a live one.
    if (!CategoryManaged(object) || !Permitted(object))
        return false;
    const TdmAdmin& rights = TdmAdmin::Rights();
    return rights.CanChangeObject(object) && rights.CanChange(kCategoriesRight);
}

void TfrmQorSearch::ResultsAsTree() {
    SwitchPage(ActionResultsAsTree->isChecked());
}

void TfrmQorSearch::SwitchPage(bool toTree) {
    // Read before the page is changed, because CurrentObject looks at the page on screen;
    // afterwards it would give the row of the other view.
    FocusedBeforeSwitch = CurrentObject();
    // The tree is built at the first switch after a run and then reused until RunSearch clears
    // TreeBuilt. If building throws, the table stays on screen.
    if (toTree && !TreeBuilt)
        BuildTree();
    pcResults->setCurrentWidget(toTree ? static_cast<QWidget*>(btv) : pcAsTable);
    LocateAfterSwitch();
    ShowCount();
    UpdateActions();
}

void TfrmQorSearch::BuildTree() {
    TqorSearchClassifierItem* scope = Search ? Search->GetScopeItem() : nullptr;
    if (!scope)
        return;
    // The objects are needed first, as the tree is filled from them.
    LoadResultObjects();
    TreeObjects.clear();
    ShowWaitForm(LocalizeString(QStringLiteral("Формирование дерева...")), this);
    try {
        treeManager_ = std::make_unique<TqorSearchClassifierTreeViewManager>(*scope);
        treeManager_->TreeView = btv;
        treeManager_->WindowVariables = variables_.get();
        // Uses the kind and scope of the last run, so the tree fits its answer. The manager gets
        // its view, variables and configuration before Fill relies on them.
        treeManager_->Configure(LastObjectKind, LastScopeKind, DocGroupKind);
        treeManager_->Fill(ResultObjects, TreeObjects);
        CollectRelatedDocuments(ObjectSpace, TreeObjects);
        // Handed over after Fill and the related documents have both added to the list, so the
        // tree is shown from the complete set.
        if (variables_ && ObjectSpace && ObjectSpace->GetSystem())
            variables_->setList(QStringLiteral("varTreeResults"), TreeObjects,
                                ObjectSpace->GetSystem()->model().root());
        btv->DisplayAll();
    } catch (...) {
        // The wait form is hidden on this way out too, or it would stay over the error message.
        // TreeBuilt remains false, so the next switch tries again.
        HideWaitForm();
        throw;
    }
    HideWaitForm();
    TreeBuilt = true;
}

// Finds the object that was current before the switch in the view now shown. The object may be
// missing there, for instance filtered out, and then the row is -1 and the view is left as it is.
void TfrmQorSearch::LocateAfterSwitch() {
    osys::Object* object = FocusedBeforeSwitch;
    if (!object || object->isDeleted())
        return;
    if (pcResults->currentWidget() == btv) {
        TWaitCursor hourglass;
        if (treeManager_)
            treeManager_->LocateInTree(btv, object);
    } else if (pcAsTable->currentWidget() == tvResults) {
        btv->DisplayAll();
        const int row = objectModel_->rowOf(object);
        if (row >= 0) {
            tvResults->setCurrentIndex(objectModel_->index(row, 1));
            if (tvResults->isVisible())
                tvResults->setFocus();
        }
    } else {
        const int row = idModel_->rowOf(object);
        if (row >= 0)
            tvResultIDs->setCurrentIndex(idModel_->index(row, 1));
    }
}

void TfrmQorSearch::CollapseTree() {
    btv->FullCollapse();
}

void TfrmQorSearch::ResultDoubleClicked() {
    if (running_ || !ActionFindAtQor->isEnabled())
        return;
    // On a group node in the tree a double click is left to the tree itself; on other nodes, and
    // in the tables, it shows the object in the catalogue.
    if (pcResults->currentWidget() != btv || !dynamic_cast<TAbsTreeNode*>(CurrentObject()))
        ActionFindAtQor->trigger();
}

// Adds to the list lent by the caller of the picker and skips what is already there, so choosing
// the same rows twice does no harm. The window stays open for further choices.
void TfrmQorSearch::SelectObjects() {
    if (!SelectionList)
        return;
    for (osys::Object* o : SelectedObjects())
        if (!SelectionList->contains(o))
            SelectionList->add(o);
}

void TfrmQorSearch::AddToFavorites() {
    osys::Object* object = CurrentObject();
    const TClientServices& services = ClientServices();
    if (!ActionAddToFavorites->isEnabled() || !object || !services.AddToFavorites)
        return;
    services.AddToFavorites(GetObjectLocationText(object), 2, this);
}

void TfrmQorSearch::FindAtQor() {
    osys::Object* object = CurrentObject();
    if (!ActionFindAtQor->isEnabled() || !object || !LocateCallback)
        return;
    const QString text = GetObjectLocationText(object);
    // ShowSearch disabled the owner, and a disabled window cannot be worked with or take the
    // focus, so it is enabled before it is asked to show the object. If it refuses, it is disabled
    // again and the search comes back to the front.
    if (OwnerWindow)
        OwnerWindow->setEnabled(true);
    if (LocateCallback(text, 7)) {
        close();
        return;
    }
    // The catalogue window did not take it (or is gone): back to the search.
    if (OwnerWindow)
        OwnerWindow->setEnabled(false);
    raise();
    activateWindow();
}

void TfrmQorSearch::Inform() {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(CurrentObject());
    if (ActionInform->isEnabled() && object)
        object->RunInform();
}

void TfrmQorSearch::AbilityOnly() {
    TWaitCursor hourglass;
    try {
        // The filter works on loaded objects, so they are read before the flag changes. FormShow
        // calls this directly for users without the right, because setChecked does not send
        // triggered.
        LoadResultObjects();
    } catch (...) {
        // The objects found could not be read for the filter: the command stays as the list still is.
        const QSignalBlocker quiet(ActionAbilityOnly);
        ActionAbilityOnly->setChecked(abilityChecked_);
        throw;
    }
    abilityChecked_ = ActionAbilityOnly->isChecked();
    if (variables_)
        variables_->setValue(QStringLiteral("varAbilityChecked"), osys::Value::boolean(abilityChecked_));
    btv->DisplayAll();
    ShowCount();
    UpdateActions();
}

void TfrmQorSearch::AssignCategories() {
    if (!ActionCategoriesManager->isEnabled() || !Search)
        return;
    const TClientServices& services = ClientServices();
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = Search->WindowFlag();
    osys::Object* current = CurrentObject();
    // The tree works on the current object alone. In a table one selected row opens the manager
    // for the current object, and several go as a list from which unmanaged objects are dropped:
    // of 5 selected with 3 managed, 3 are passed on. Each service slot may be empty and is tested
    // before its call.
    if (pcResults->currentWidget() == btv) {
        if (services.CategoriesManager && CategoryManaged(current)) {
            args.start = current;
            services.CategoriesManager(args);
        }
    } else {
        const std::vector<osys::Object*> selected = SelectedObjects();
        if (selected.size() <= 1 && CategoryManaged(current)) {
            if (services.CategoriesManager) {
                args.start = current;
                services.CategoriesManager(args);
            }
        } else {
            std::vector<osys::Object*> list;
            for (osys::Object* o : selected)
                if (CategoryManaged(o))
                    list.push_back(o);
            if (!list.empty() && services.AssignCategoriesToList)
                services.AssignCategoriesToList(list, args);
        }
    }
    btv->DisplayAll();
    UpdateActions();
}

void TfrmQorSearch::CopyDesignationImage() {
    auto* object = dynamic_cast<TPropHavingObject*>(CurrentObject());
    if (!ActionCopyDesignation->isEnabled() || !object)
        return;
    // The font comes from the user's configuration if there is one, and otherwise from the
    // application.
    TUserConfig* config = ObjectSpace ? ObjectSpace->GetCurrentConfig() : nullptr;
    const QFont font = config ? config->EnsureFontManagedPage(6)->GetFont() : QApplication::font();
    CopyDesignationImageToClipboard(object, &font);
}

void TfrmQorSearch::CopyDesignationText() {
    auto* object = dynamic_cast<TBusinessClassesRoot*>(CurrentObject());
    if (ActionCopyDesignation->isEnabled() && object)
        QApplication::clipboard()->setText(object->GetDisplayValue());
}

// ============================================================================ files, favourites, restore

void TfrmQorSearch::LoadFromFile() {
    if (!Search)
        return;
    const QString fileName =
        DialogService().GetOpenFileName(this, LocalizeString(QStringLiteral("Загрузить условия поиска...")),
                                        QString(), ConditionFilesFilter());
    if (fileName.isEmpty())
        return;
    QString error;
    bool loaded = false;
    try {
        // Has three ends: the file is read, it is refused with a text in error, or an exception
        // comes out. In each case ReplaceConditions has already made the rows again, so what
        // follows deals with messages and the top panel.
        loaded = ReplaceConditions([&] { return Search->LoadFromFile(fileName, &error); });
    } catch (const std::exception& e) {
        // The database did not answer the look-ups of the file's conditions: the window keeps its own,
        // and the same file loads once the database answers.
        if (!IsReadFailure(e))
            throw;
        ShowCommandFailure(e);
        UpdateActions();
        return;
    }
    if (loaded)
        RefreshFromSearch();
    else
        ShowError(fileName + QLatin1Char('\n') + error);
    UpdateActions();
}

void TfrmQorSearch::SaveToFile() {
    if (!Search)
        return;
    QString fileName =
        DialogService().GetSaveFileName(this, LocalizeString(QStringLiteral("Сохранить условия поиска...")),
                                        QString(), ConditionFilesFilter());
    if (fileName.isEmpty())
        return;
    // The ending is added only when the name has none: "set" becomes "set.xml", while "set.v2"
    // keeps its own.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xml");
    QString error;
    if (!Search->SaveToFile(fileName, &error))
        ShowError(error.isEmpty()
                      ? LocalizeString(QStringLiteral("Не удалось записать файл \"%1\"")).arg(fileName)
                      : error);
}

void TfrmQorSearch::Favorites() {
    const TClientServices& services = ClientServices();
    if (!services.SelectFavorite) {
        // The action is checkable, so the click has already checked it; it has to be unchecked
        // although nothing was opened.
        ActionFavorites->setChecked(false);
        return;
    }
    // The window's own favourites: the picker in mode 4 over this window; closing it unchecks the command.
    services.SelectFavorite(nullptr, 4, this);
    ActionFavorites->setChecked(false);
}

// Brings back the conditions of the last run. Unlike RestoreKept it does not catch a failure: the
// exception goes to RunCommand, after ReplaceConditions has made the rows again.
void TfrmQorSearch::Restore() {
    if (!Search || running_)
        return;
    QStringList dropped;
    ReplaceConditions([&] {
        dropped = Search->RestoreConditions(LastConditions);
        return true;
    });
    RefreshFromSearch();
    // What no longer reads (a property deleted since) is gone for good: the conditions brought back
    // are the last run's as far as they still exist, and the strip does not stay for what cannot come
    // back.
    if (!dropped.isEmpty())
        LastConditions = CurrentConditions();
    UpdateActions();
    // The conditions on the screen were replaced: the user hears by what, in case the click was meant
    // for another button.
    QString text = LocalizeString(QStringLiteral("Восстановлены условия последнего поиска: %1, условий: %2."))
                       .arg(cbObjectKind->currentText())
                       .arg(ConditionRows().size());
    if (!dropped.isEmpty())
        text += QLatin1Char('\n') + DroppedText(dropped);
    ShowInfo(text);
}

// ============================================================================ actions

void TfrmQorSearch::ShowDescription() {
    osys::Object* current = CurrentObject();
    TBusinessClassesRoot* owner = nullptr;
    if (Permitted(current)) {
        owner = dynamic_cast<TBusinessClassesRoot*>(current);
        if (auto* proxy = dynamic_cast<TGOST_Proxy*>(current))
            owner = proxy->GetGost();
    }
    DescriptionEditor->SetOwnerObject(owner);
}

// The one place that decides which commands are shown and enabled, from the search, the focused
// condition and the current result. It does nothing while a run, a fill or a load is under way, so
// code that ends such a state has to call it again afterwards.
void TfrmQorSearch::UpdateActions() {
    if (running_ || filling_ || loading_)
        return;
    TCustomSearchItem* focused = FocusedCondition();
    const bool editable = focused && !focused->IsFixed() && focused->IsValid() && !focused->Invalid();
    ActionUpdateCondition->setEnabled(editable);
    ActionViewCondition->setEnabled(editable);
    ActionDeleteCondition->setEnabled(focused && !focused->IsFixed());
    ActionAddCondition->setEnabled(Search != nullptr);
    // Both the condition and the neighbour it would change places with must be movable. A movable
    // condition right below one that is not therefore cannot go up.
    ActionMoveUp->setEnabled(focused && focused->IsMovable() && focused->Prior() &&
                             focused->Prior()->IsMovable());
    ActionMoveDown->setEnabled(focused && focused->IsMovable() && focused->Next() &&
                               focused->Next()->IsMovable());
    ActionSearch->setEnabled(Search != nullptr);

    // Depends on the kind and scope of the last run, not on the top panel, since the tree would
    // show that run's answer.
    const bool offered = TqorSearchClassifierItem::TreeOffered(LastObjectKind, LastScopeKind);
    ActionResultsAsTree->setVisible(offered);
    ActionResultsAsTree->setEnabled(offered && Search && !Search->Result().IsEmpty());

    osys::Object* current = CurrentObject();
    const bool permitted = Permitted(current);
    ActionAddToFavorites->setEnabled(permitted && bool(ClientServices().AddToFavorites));
    ActionInform->setEnabled(permitted);
    ActionSelect->setVisible(SelectionList != nullptr);
    ActionSelect->setEnabled(SelectionList != nullptr);
    ActionFindAtQor->setVisible(OwnerWindow != nullptr && bool(LocateCallback));
    // Reads back the visibility set on the line before, so the two lines must keep their order.
    ActionFindAtQor->setEnabled(ActionFindAtQor->isVisible() && permitted);
    const bool onTree = pcResults->currentWidget() == btv;
    ActionCollapseTree->setVisible(onTree);
    ActionCollapseTree->setEnabled(onTree);

    const TClientServices& services = ClientServices();
    // Needs the editing flag set by ShowSearch, an answer of kind 1 or 6, and at least one of the
    // two category services.
    const bool categories = Search && Search->WindowFlag() && (LastObjectKind == 1 || LastObjectKind == 6) &&
                            (services.CategoriesManager || services.AssignCategoriesToList);
    ActionCategoriesManager->setVisible(categories);
    ActionCategoriesManager->setEnabled(categories && CanAssignCategories(current));

    const bool abilityRight = ObjectSpace && ObjectSpace->HasAdminRight();
    ActionAbilityOnly->setVisible(LastObjectKind != 7 && abilityRight);
    ActionAbilityOnly->setEnabled(LastObjectKind != 7 && abilityRight);

    const bool designation = dynamic_cast<TSortamentEx*>(current) && permitted;
    ActionCopyDesignation->setVisible(designation);
    ActionCopyDesignation->setEnabled(designation);
    ActionCopyDesignationImage->setEnabled(designation);
    ActionCopyDesignationText->setEnabled(designation);
    ActionFavorites->setEnabled(bool(services.SelectFavorite));

    ShowDescription();
    // The choice between all and any is offered from three active items on: with 2 the group stays
    // disabled, with 3 it is enabled.
    gbUnion->setEnabled(Search && Search->CountActiveItems() > 2);
    // The strip shows after a run, once the present conditions differ from those executed. Editing
    // them back to the same set hides it again.
    pnConditionsChanged->setVisible(Searched && Search && CurrentConditions() != LastConditions);
}

// ============================================================================ show, close, interfaces

void TfrmQorSearch::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    FormShow();
}

// Runs at each show, so its steps have to bear repeating: the kept conditions go in just the first
// time, and RemoveExternalKind stops by itself once the row is gone.
void TfrmQorSearch::FormShow() {
    if (!Search)
        return;
    // The conditions kept by FreeSearch go into the next window when it is first shown.
    const bool first = !shownOnce_;
    shownOnce_ = true;
    // A window from CreateSearchForm comes with Searched set, and its search has conditions of its
    // own, so the kept ones do not replace them.
    if (first && !Searched && !KeptOfOpenCatalogue().isEmpty()) {
        RestoreKept(KeptOfOpenCatalogue());
    }
    RemoveExternalKind();
    ShowScope();
    // Gives the restore command and the later comparison something to start from when no run has
    // been made yet.
    if (LastConditions.isEmpty())
        LastConditions = CurrentConditions();
    UpdateActions();
    if (ObjectSpace && !ObjectSpace->HasAdminRight()) {
        // Without the applicability right the filter is always on (UpdateActions hides its command).
        ActionAbilityOnly->setChecked(true);
        AbilityOnly();
    }
    ForceForegroundWindow(this);
    ShowCount();
    tvConditions->setFocus();
}

void TfrmQorSearch::closeEvent(QCloseEvent* event) {
    // Closing waits for a run that processes events.
    if (running_) {
        event->ignore();
        return;
    }
    // ShowSearch disabled the owner while this window was open. It is enabled before the window
    // goes, so that it can take the focus.
    if (OwnerWindow)
        OwnerWindow->setEnabled(true);
    TObjectSpaceForm::closeEvent(event);
}

// Escape reaches a dialog through reject(), so the test for a run and the release of the owner are
// made here as well as in closeEvent.
void TfrmQorSearch::reject() {
    if (running_)
        return;
    if (OwnerWindow)
        OwnerWindow->setEnabled(true);
    TObjectSpaceForm::reject();
}

void TfrmQorSearch::SetFont(const QFont& font) {
    // The favourites picker takes the program's font when it opens; the window's grids follow it.
    tvConditions->setFont(font);
}

// Code 1 takes the editing flag from the search, and UpdateActions then hides the categories
// command. Other codes are ignored.
void TfrmQorSearch::TrackedFormNotify(quint8 code) {
    if (code != 1 || !Search)
        return;
    Search->SetWindowFlag(false);
    UpdateActions();
}

// Empties what is shown before the catalogue is read again, as the objects behind the rows are
// about to go. The list handle is switched off first, so the grid does not follow the clearing
// step by step.
void TfrmQorSearch::BeforeNotify(int) {
    EnableResultHandles(false);
    if (Search)
        Search->Result().Clear();
    BindIdGrid(false);
    ResultObjects.clear();
    TreeObjects.clear();
    if (variables_ && ObjectSpace && ObjectSpace->GetSystem())
        variables_->setList(QStringLiteral("varTreeResults"), TreeObjects,
                            ObjectSpace->GetSystem()->model().root());
    btv->DisplayAll();
    // Kept while the old catalogue is still open, since CurrentConditions stamps the set with its
    // identity. AfterNotify takes the set back if the same catalogue returns.
    if (Search)
        KeptConditions() = CurrentConditions();
    Refreshing = true;
    // Handles pending events, repaints among them, now that the lists are empty, so they do not
    // meet objects of the old catalogue.
    QApplication::processEvents();
}

// The counterpart of BeforeNotify. The old answer is gone, so Searched is cleared and the strip
// stays hidden until the next run.
void TfrmQorSearch::AfterNotify(int) {
    Searched = false;
    if (Search && ObjectSpace && ObjectSpace->SystemPersistence()) {
        // The search is joined to the new catalogue first, then the window's handles, and then the
        // conditions are looked up in it. Restoring them earlier would ask a catalogue that is no
        // longer there.
        Search->Rebind();
        SetObjectSpace(ObjectSpace);
        RestoreKept(KeptOfOpenCatalogue());
        // The last run's conditions of another catalogue would name other objects here.
        if (LastConditions.Catalogue != ObjectSpace->CatalogueIdentity())
            LastConditions = CurrentConditions();
    }
    ActionAbilityOnly->setChecked(false);
    // The flag, the command and the variable are reset together, so the list expression, the check
    // mark and SearchDone agree.
    abilityChecked_ = false;
    if (variables_)
        variables_->setValue(QStringLiteral("varAbilityChecked"), osys::Value::boolean(false));
    EnableResultHandles(true);
    Refreshing = false;
    UpdateActions();
}

// Each value is taken on its own, and one that is missing, not a number or not positive leaves
// that part of the layout as it is.
void TfrmQorSearch::LoadSettings(TFormSettings* settings) {
    if (!settings)
        return;
    bool ok = false;
    const int width = settings->ReadValue(QStringLiteral("width")).toInt(&ok);
    if (ok && width > 0)
        pnConditions->resize(width, pnConditions->height());
    const int height = settings->ReadValue(QStringLiteral("height")).toInt(&ok);
    if (ok && height > 0) {
        // Before the splitter has a height the window's own is used. With 500 in all and 120
        // saved, the results get 380; a saved 600 gives them 0 and not a negative size.
        const int total = spResults->height() > 0 ? spResults->height() : this->height();
        spResults->setSizes({qMax(0, total - height), height});
    }
}

void TfrmQorSearch::SaveSettings(TFormSettings* settings) {
    if (!settings)
        return;
    settings->WriteIntegerValue(QStringLiteral("width"), pnConditions->width());
    settings->WriteIntegerValue(QStringLiteral("height"), DescriptionEditor->height());
}

// ============================================================================ opening

void ShowSearch(TObjectSpace* space, QWidget* owner, bool editMode, TClientServices::TLocateCallback locate) {
    if (!space)
        return;
    TfrmQorSearch*& window = Desktop();
    if (!window) {
        window = new TfrmQorSearch;
        // Closing must just hide the window, because Desktop() still points to it and the next
        // call shows it again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->SetObjectSpace(space);
        auto* search = new TqorSearch(*space, TCustomSearch::soProgressWindow);
        window->BindSearch(search, true);
        window->cbObjectKind->setCurrentIndex(0);
        // Set on the search explicitly, as choosing the row from code does not send activated and
        // ObjectKindChosen does not run.
        search->SetObjectKind(TfrmQorSearch::RowKind(0));
        if (TqorSearchClassifierItem* scope = search->GetScopeItem())
            scope->SetScopeKind(1);
    } else if (window->isVisible()) {
        ShowError(LocalizeString(QStringLiteral("Поиск уже используется!")));
        return;
    }
    window->OwnsSearch = true;
    if (window->ObjectSpace != space)
        window->SetObjectSpace(space);
    window->LocateCallback = std::move(locate);
    window->Search->SetWindowFlag(editMode);
    // The id grid keeps its list; a new window is bound to the answer of its search.
    window->OwnerWindow = owner;
    if (owner) {
        owner->setEnabled(false);
        window->setEnabled(true);
        window->show();
        window->raise();
    } else {
        window->exec();
        // The name is a reference to the static pointer, so clearing it afterwards also clears
        // what Desktop() gives.
        delete window;
        window = nullptr;
    }
}

// Makes a window over a search that has already run and still belongs to the caller, who also owns
// the window returned. Null in gives null out. The window is not the desktop one.
TfrmQorSearch* CreateSearchForm(TqorSearch* search) {
    if (!search)
        return nullptr;
    auto* window = new TfrmQorSearch;
    window->SetObjectSpace(&search->ObjectSpace());
    window->BindSearch(search, false);
    // Marks the present conditions as those of the last run, so the first show neither restores
    // the kept ones nor reports a change.
    window->LastConditions = window->CurrentConditions();
    window->Searched = true;
    window->OwnerWindow = nullptr;
    window->SelectKind(search->GetObjectKind());
    window->ShowScope();
    window->RefreshConditions();
    // The search ran already: its answer is shown at once.
    if (TqorSearchClassifierItem* scope = search->GetScopeItem()) {
        // SearchDone was not bound when the search ran, so what it would have remembered, the
        // kind, the scope and the ids, is taken from the search here.
        window->LastObjectKind = scope->ObjectKind();
        window->LastScopeKind = scope->GetScopeKind();
    }
    window->IdModel()->setIds(search->Result().Ids());
    window->ShowCount();
    return window;
}

void FreeSearch() {
    TfrmQorSearch*& window = Desktop();
    if (!window)
        return;
    TfrmQorSearch* going = window;
    // A run under way keeps its window: the conditions are kept when it is freed later.
    if (going->Running())
        return;
    // So does a command waiting in a dialog it opened (the favourites, a file, a condition): it goes on
    // with the window and its search when the dialog ends, and the window is freed after it.
    if (going->InCommand()) {
        going->FreeAfterCommand();
        return;
    }
    // Kept before the window and its search are deleted, as they are read from that search.
    // ConditionsToKeep prefers a set that could not be read to the one shown in its place.
    if (going->Search)
        TfrmQorSearch::KeptConditions() = going->ConditionsToKeep();
    // Cleared before the delete, so while the window is being taken down Desktop() no longer leads
    // to it.
    window = nullptr;
    if (going->OwnerWindow)
        going->OwnerWindow->setEnabled(true);
    delete going;
}

TSearchPicker& SearchPicker() {
    static TSearchPicker picker;
    return picker;
}

void RegisterSearchForm() {
    // The search and the list belong to the caller. The window is deleted when the dialog ends,
    // and by then the chosen objects are in the list. Setting SelectionList before exec is what
    // makes the select command appear.
    SearchPicker() = [](TqorSearch& search, osys::ObjectList& chosen) {
        std::unique_ptr<TfrmQorSearch> window(CreateSearchForm(&search));
        window->SelectionList = &chosen;
        window->exec();
    };
    TClientServices& services = ClientServices();
    services.Search = [](const TClientServices::TWindowArgs& args) {
        TObjectSpace* space = nullptr;
        // The space comes from the window that asks: a client form first, then any form bound to a
        // space, and otherwise the one found by FindObjectSpace. A null owner fails both casts and
        // takes that last way; if there is still no space, ShowSearch does nothing.
        if (auto* client = dynamic_cast<TqorClientForm*>(args.owner))
            space = client->GetObjectSpace();
        else if (auto* form = dynamic_cast<TObjectSpaceForm*>(args.owner))
            space = form->ObjectSpace;
        if (!space)
            space = FindObjectSpace();
        ShowSearch(space, args.owner, args.editing, args.locate);
    };
    services.FreeSearch = [] { FreeSearch(); };
}
