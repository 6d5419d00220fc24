// The program clipboard window and the paste of a clipboard instance onto typo-size rows.
#include "Client/ui/ClipBoard.h"
#include "Client/base/SlotGuard.h"

#include "Client/base/DialogTools.h"
#include "Client/core/journal/UpdatesListeners.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/Designations.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "Client/ui/grids/GroupingProxy.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/qtmodels/ListModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// Keeps one process-wide list of copied business objects and shows it in four tabs, one per class,
// each running its own OCL expression over a shared list variable. The first object added binds
// the window to its object system and builds the handles, and Changed then republishes the list,
// tells the application and refreshes the commands. When the followed space closes, the database
// ids are kept and the handles dropped; when it opens again, the objects are found by id and put
// back. The functions at the end are separate from the window: they copy a typo-size instance onto
// other rows and write the journal.
QPointer<TfrmClipBoard> g_clipBoard;
// Empty until SetFindDuplicateSortamentEx installs a finder; until then the paste regards no
// instance as a duplicate.
TFindDuplicateSortamentEx g_findDuplicate;

// The OCL variable that holds the clipboard's objects for the tabs' list expressions.
const QString kListVariable = QStringLiteral("clipboardObjects");

// How a column's cells are drawn.
enum class TCellDraw {
    Text,
    ColourValue,  // a colour property value as a swatch with its text, other values as text
    ObjectPicture // the row object's picture (a pattern shows its owner's), no text
};

// The texts are UTF-8 and are decoded with fromUtf8 when the columns are built.
struct ColumnDef {
    const char* expression;
    const char* caption;
    TCellDraw draw = TCellDraw::Text;
};

// className decides whether the tab is visible and which tab Add brings forward. The expression is
// appended to the name of the list variable, hence its leading "->": the tab of property
// definitions evaluates "clipboardObjects->filterOnType(PropDef)" and the rest.
struct TabDef {
    const char* name;
    const char* caption;
    const char* className;
    const char* expression;
    std::vector<ColumnDef> columns;
    // The column the rows are grouped by while the window is shown (none: not grouped).
    const char* groupExpression;
};

// The order of the entries must match TTab, because tab indexes are cast to it, and so must the
// order of views_. The index has to lie between 0 and TabCount - 1; it is not checked.
const TabDef& Def(int tab) {
    static const TabDef defs[TfrmClipBoard::TabCount] = {
        {"tsPropValue",
         "Значения свойств",
         "PropValue",
         "->filterOnType(PropValue)->orderby(propDef.name)",
         {{"propDef.name", "Наименование"},
          {"format", "Значение", TCellDraw::ColourValue},
          {"propDef.measurementEntity.userUnit.designation", "Ед.изм."}},
         "propDef.propDefDomain.name"},
        {"tsSortamentEx",
         "Экземпляры сортамента",
         "SortamentEx",
         "->filterOnType(SortamentEx)->select(categoriesPermited)->orderby(name)",
         {{"name", ""}},
         nullptr},
        {"tsPropDef",
         "Свойства",
         "PropDef",
         "->filterOnType(PropDef)->select(categoriesPermited)->orderby(name)",
         {{"name", ""}},
         "propDefDomain.name"},
        {"tsDesignationPattern",
         "Шаблоны обозначений",
         "DesignationPattern",
         "->filterOnType(DesignationPattern)->orderby(owner.displayValue)",
         // The picture column reads the derived picture so that the row is redrawn when it changes.
         {{"imageIndex", "", TCellDraw::ObjectPicture}, {"owner.displayValue", ""}},
         nullptr},
    };
    return defs[tab];
}

// A picture of the tree list is 16 pixels; its column leaves a little room on each side.
constexpr int kPictureSize = 16;
constexpr int kPictureColumnWidth = kPictureSize + 6;

// A property definition of the colour type.
constexpr int kColourPropType = 5;
// Where the text of a colour cell starts, right of its swatch.
constexpr int kSwatchTextOffset = 44;

// The colour cells and the picture cells of the clipboard's grids. The row's object comes from the
// hidden column of its session serial, so a deleted object or a group row draws as plain text.
class TClipBoardCellDelegate : public QStyledItemDelegate {
public:
    TClipBoardCellDelegate(TCellDraw draw, int selfColumn, QObject* parent)
        : QStyledItemDelegate(parent), draw_(draw), selfColumn_(selfColumn) {}

    // Three outcomes: a colour value gets a swatch, a picture column gets the picture, and a value
    // column without a colour value falls back to the standard painting. ColourValueOf gives null
    // for a picture column, so past the fallback a null colour means a picture.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TPropValue* colour = ColourValueOf(index);
        if (draw_ == TCellDraw::ColourValue && !colour) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The option passed in is const and lacks the font and texts of this index, so a copy is
        // filled from the model before its rectangle, font and palette are used.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const bool selected = cell.state & QStyle::State_Selected;
        // Disabled wins over active: a disabled cell in the active window still takes the disabled
        // colours.
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : cell.state & QStyle::State_Active   ? QPalette::Active
                                                                                 : QPalette::Inactive;
        // The painter is shared with the cells drawn next, so the clip, font, brush and pen set
        // below must be undone by the restore at the end.
        painter->save();
        painter->setClipRect(cell.rect); // a long text stays in its column
        painter->setFont(cell.font);
        painter->setBrush(cell.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        if (colour)
            DrawColorValueCell(painter, cell, colour);
        else
            DrawObjectImageInCell(painter, cell, selfColumn_);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height depends on the base hint: a text height of 14 gives 18 here, so the
        // picture keeps two spare pixels, while a height of 20 stays 20.
        if (draw_ == TCellDraw::ObjectPicture)
            return QSize(kPictureColumnWidth, std::max(size.height(), kPictureSize + 2));
        // The base hint does not know of the swatch. A text 60 pixels wide gives 44 + 60 + 4 =
        // 108.
        if (TPropValue* colour = ColourValueOf(index))
            size.setWidth(kSwatchTextOffset + option.fontMetrics.horizontalAdvance(colour->GetFormat()) + 4);
        return size;
    }

private:
    // The property value of the cell's row when this column draws colours and it is a colour value.
    TPropValue* ColourValueOf(const QModelIndex& index) const {
        if (draw_ != TCellDraw::ColourValue)
            return nullptr;
        // Null at any step means no colour: no object for the row, an object of another class, a
        // value without a definition, or a definition of another type.
        auto* value = dynamic_cast<TPropValue*>(GetRecordObject(index, selfColumn_));
        TPropDef* def = value ? value->GetPropDef() : nullptr;
        return def && def->GetPropType() == kColourPropType ? value : nullptr;
    }

    TCellDraw draw_;
    int selfColumn_;
};

bool IsOfClass(const osys::Object* object, const QString& className) {
    return object && object->isA(className);
}

} // namespace

// Knows whether the bound object system still exists.
class TfrmClipBoard::SpaceWatch : public osys::Subscriber {
public:
    using osys::Subscriber::Subscriber;
    // The events themselves are of no interest; SpaceGone only asks whether the subscriber still
    // has a space.
    void receive(const osys::Event&) override {}
};

// One tab: its list handle, the table over it and the grid that shows it (grouped through a proxy for
// the tabs grouped by domain).
struct TfrmClipBoard::TabView {
    // The list handle is owned here, while the pointers below are borrowed from the widgets under
    // tabs_. The handle depends on the system and the variables, so it must be reset before them.
    std::unique_ptr<osys::ListHandle> list;
    osys::ObjectListModel* model = nullptr;
    QAbstractItemView* view = nullptr;
    GroupingProxyModel* proxy = nullptr; // grouped tabs
    int groupColumn = -1;
    std::vector<int> hiddenColumns;  // the grouping column and the row serial
    std::vector<int> pictureColumns; // of a fixed width
};

TfrmClipBoard::TfrmClipBoard(QWidget* parent) : TManagedForm(parent), list_(nullptr) {
    setObjectName(QStringLiteral("frmClipBoard"));
    setWindowTitle(QStringLiteral("Буфер обмена"));
    SetHelpContext(13);
    resize(620, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    statusBar_ = new QStatusBar(this);
    statusText_ = new QLabel(statusBar_);
    statusBar_->addWidget(statusText_, 1);
    statusBar_->setVisible(false);
    layout->addWidget(statusBar_);
    BuildCommands();
    BuildTabs();
    // Connected after BuildTabs on purpose: adding the first tab makes it current and emits this
    // signal, at a time when views_ has no entry for it yet.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when no tab is current, which must not reach views_.
        if (index >= 0)
            FocusFirstRecord(TTab(index), true);
        UpdateCommands();
    });
    UpdateCommands();
}

// Done in the body so that the models let go of their handles in the right order, while the grids,
// which the QWidget destructor deletes later, still exist.
TfrmClipBoard::~TfrmClipBoard() {
    ReleaseHandles();
}

// Without a watch the answer is false, both before the first binding and after ReleaseHandles.
// Code that needs a live system must therefore test evaluator_ or the handles as well.
bool TfrmClipBoard::SpaceGone() const {
    return watch_ && watch_->space() == nullptr;
}

void TfrmClipBoard::ReleaseHandles() {
    // Handles must go before their system; when the system is already gone they cannot be taken
    // down and are left as they are.
    const bool gone = SpaceGone();
    // The reverse of the order in Bind: model off its handle, list handles, variables, system. A
    // list handle was built with pointers to the other two, so they have to outlive it.
    for (auto& v : views_) {
        if (v->model)
            v->model->setListHandle(nullptr);
        if (gone)
            (void)v->list.release();
        else
            v->list.reset();
    }
    if (gone) {
        (void)variables_.release();
        (void)system_.release();
    } else {
        variables_.reset();
        system_.reset();
    }
    // Dropped last, because SpaceGone reads it; the answer was stored in a local before anything
    // was taken down.
    watch_.reset();
    evaluator_ = nullptr;
}

void TfrmClipBoard::BuildCommands() {
    const auto make = [this](const char* name, const char* caption, const QKeySequence& key) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        a->setShortcut(key);
        // The keys work while the focus is in this window or a child of it, so Delete and Ctrl+V
        // are not taken from other windows. This needs the action added to the window itself;
        // being in the popup menu is not enough.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    actionDelete_ = make("ActionDelete", "Удалить из буфера обмена", QKeySequence(Qt::Key_Delete));
    actionInform_ = make("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3));
    actionPaste_ = make("ActionPaste", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V));
    actionDeleteAll_ = make("ActionDeleteAll", "Удалить все", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ConnectGuarded(actionDelete_, &QAction::triggered, this, [this] { DeleteExecute(); });
    ConnectGuarded(actionInform_, &QAction::triggered, this, [this] { InformExecute(); });
    ConnectGuarded(actionPaste_, &QAction::triggered, this, [this] { PasteExecute(); });
    ConnectGuarded(actionDeleteAll_, &QAction::triggered, this, [this] { DeleteAllExecute(); });
    popup_ = new QMenu(this);
    popup_->addAction(actionPaste_);
    popup_->addSeparator();
    popup_->addAction(actionInform_);
    popup_->addAction(actionDelete_);
    popup_->addAction(actionDeleteAll_);
}

void TfrmClipBoard::BuildTabs() {
    for (int t = 0; t < TabCount; ++t) {
        const TabDef& def = Def(t);
        auto v = std::make_unique<TabView>();
        // The drawn cells find their row's object by its session serial in a hidden column.
        const bool drawn = std::any_of(def.columns.begin(), def.columns.end(),
                                       [](const ColumnDef& c) { return c.draw != TCellDraw::Text; });
        // Stays -1 on a tab with text columns only, which gets no delegate and no serial column.
        int selfColumn = -1;
        std::vector<int> hidden;
        if (def.groupExpression) {
            auto* grid = new TGroupedGridView(tabs_);
            v->model = new osys::ObjectListModel(grid);
            // The defined columns go in first so that model column c is def.columns[c], as the
            // delegate loop below assumes. On the property value tab they are 0 to 2, the grouping
            // column is 3 and the row serial 4.
            for (const ColumnDef& column : def.columns)
                v->model->addColumn(QString::fromUtf8(column.expression), QString::fromUtf8(column.caption));
            v->groupColumn = v->model->addColumn(QString::fromUtf8(def.groupExpression));
            hidden.push_back(v->groupColumn);
            if (drawn)
                hidden.push_back(selfColumn = v->model->addColumn(QStringLiteral("addrAsInteger")));
            v->proxy = &grid->proxy();
            v->proxy->setSourceModel(v->model);
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            // The requested position is in viewport coordinates for a scroll area, so it is mapped
            // from the viewport and not from the grid, whose header would shift it.
            connect(grid, &QWidget::customContextMenuRequested, this,
                    [this, grid](const QPoint& at) { popup_->popup(grid->viewport()->mapToGlobal(at)); });
            v->view = grid;
        } else {
            auto* grid = new TcxBoldGridTableView(tabs_);
            for (const ColumnDef& column : def.columns)
                grid->AddColumn(QString::fromUtf8(column.expression), QString::fromUtf8(column.caption));
            if (drawn)
                hidden.push_back(selfColumn = grid->AddColumn(QStringLiteral("addrAsInteger")));
            grid->SetPopupMenu(popup_);
            grid->horizontalHeader()->setStretchLastSection(true);
            v->model = &grid->model();
            v->view = grid;
        }
        v->hiddenColumns = hidden;
        v->view->setObjectName(QString::fromUtf8(def.name));
        v->view->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tests the action first, so a double click on a group row does not open the information
        // window.
        connect(v->view, &QAbstractItemView::doubleClicked, this, [this] {
            if (actionInform_->isEnabled())
                InformExecute();
        });
        // No selection model means that no model was set. The connections at the end of this
        // method need one on every view.
        if (v->view->selectionModel() == nullptr)
            v->view->setModel(v->model);
        for (int c = 0; c < int(def.columns.size()); ++c) {
            if (def.columns[c].draw == TCellDraw::Text)
                continue;
            // The value column: values as the user reads them (colours by their names, as stored).
            if (def.columns[c].draw == TCellDraw::ColourValue)
                ShowPropValuesAsRead(v->model->column(c));
            // A view does not take ownership of a column delegate, so the delegate is made a child
            // of the view and dies with it.
            v->view->setItemDelegateForColumn(
                c, new TClipBoardCellDelegate(def.columns[c].draw, selfColumn, v->view));
            if (def.columns[c].draw == TCellDraw::ObjectPicture)
                v->pictureColumns.push_back(c);
        }
        ArrangeColumns(*v);
        tabs_->addTab(v->view, QString::fromUtf8(def.caption));
        views_.push_back(std::move(v));
    }
    // Setting a model gives a view a new selection model, and a connection to the old one would be
    // lost, so this waits until the views are complete.
    for (auto& v : views_)
        connect(v->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateCommands(); });
}

// Again after the rows were reset or regrouped, which may give the header fresh sections.
void TfrmClipBoard::ArrangeColumns(TabView& v) {
    // The grouped tabs are trees and the others tables, and the two reach their header by
    // different calls; another kind of view is left alone.
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(v.view))
        header = tree->header();
    else if (auto* table = qobject_cast<QTableView*>(v.view))
        header = table->horizontalHeader();
    if (!header)
        return;
    for (int column : v.hiddenColumns)
        header->setSectionHidden(column, true);
    for (int column : v.pictureColumns) {
        // Fixed keeps the user and the automatic sizing from changing the width; resizeSection
        // still sets it from code.
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, kPictureColumnWidth);
    }
}

// Moves the window to another object system, or to none for null. The list is emptied in either
// case, because its objects belong to the old system. The address alone does not prove that
// nothing changed, since the old system may be gone, so SpaceGone is asked too.
void TfrmClipBoard::Bind(osys::ocl::Evaluator* evaluator) {
    if (evaluator == evaluator_ && !SpaceGone())
        return;
    // Another system than the followed space's: that space's closing no longer concerns the list.
    if (evaluator && followed_ && followed_->Evaluator() != evaluator)
        Follow(nullptr);
    ReleaseHandles();
    // Remembered before the clear, because it decides at the end whether listeners have to be
    // told.
    const bool emptied = !list_.isEmpty();
    list_.clear();
    if (evaluator) {
        evaluator_ = evaluator;
        watch_ = std::make_unique<SpaceWatch>(evaluator->space());
        system_ = std::make_unique<osys::SystemHandle>(*evaluator);
        if (TCustomApplication* app = ApplicationInstance())
            if (ICustomTracerPtr tracer = app->Tracer())
                system_->setTrace([tracer](const QString& line) { tracer->Trace(line); });
        // The variable needs the system, and the list expressions need the variable with its
        // value, so the three are made in this order.
        variables_ = std::make_unique<osys::OclVariables>(system_.get());
        variables_->setList(kListVariable, list_);
        for (int t = 0; t < TabCount; ++t) {
            TabView& v = *views_[t];
            v.list = std::make_unique<osys::ListHandle>(
                system_.get(), kListVariable + QString::fromUtf8(Def(t).expression), variables_.get());
            if (auto* grid = dynamic_cast<BoldGridViewBase*>(v.view))
                grid->SetBoldHandle(v.list.get());
            else
                v.model->setListHandle(v.list.get());
            ArrangeColumns(v);
        }
        // A deleted object leaves the list at once; the views and listeners hear of it once the
        // change has been delivered completely.
        connect(system_.get(), &osys::SystemHandle::objectDeleted, this, [this](osys::Object* object) {
            if (list_.remove(object))
                deletedPending_ = true;
        });
        connect(system_.get(), &osys::SystemHandle::changesDelivered, this, [this] {
            // The flag joins deletions: three objects deleted in one change cause one Changed, not
            // three.
            if (deletedPending_) {
                deletedPending_ = false;
                Changed();
            }
        });
    }
    // Binding the first system changes nothing a listener sees.
    if (emptied)
        Changed();
    else
        UpdateCommands();
}

// Switches the space whose closing and opening the window follows; null stops following. The held
// ids are dropped because they mean nothing in another space. The same space again returns early
// and keeps them.
void TfrmClipBoard::Follow(TObjectSpace* space) {
    if (space == followed_)
        return;
    disconnect(closing_);
    disconnect(opened_);
    followed_ = space;
    heldIds_.clear();
    heldUnstored_ = 0;
    if (!space)
        return;
    closing_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { CatalogueClosing(); });
    opened_ = connect(space, &TObjectSpace::ObjectSystemOpened, this, [this] { CatalogueOpened(); });
}

// Turns the list into ids that survive the objects. Three stored objects and one without an id
// leave three ids and heldUnstored_ = 1; the latter cannot be found again and is only counted for
// the message after reopening.
void TfrmClipBoard::CatalogueClosing() {
    // The catalogue saves what is pending before it closes, so the objects copied since have their
    // database identities by now.
    heldIds_.clear();
    heldUnstored_ = 0;
    if (!SpaceGone())
        for (osys::Object* o : list_) {
            // An object already deleted is not held, so it does not count as lost later.
            if (o->isDeleted())
                continue;
            if (o->id() > 0)
                heldIds_.push_back(o->id());
            else
                ++heldUnstored_;
        }
    // The handles go while their objects still exist.
    ReleaseHandles();
    // Changed is not called here; if something was held, CatalogueOpened calls it once the list is
    // filled again.
    list_.clear();
}

void TfrmClipBoard::CatalogueOpened() {
    // Taking the ids out of the member leaves it empty, so a second opening does not restore them
    // again, even when this one returns early.
    const std::vector<qint32> ids = std::exchange(heldIds_, {});
    const int held = int(ids.size()) + std::exchange(heldUnstored_, 0);
    if (held == 0 || !followed_ || !followed_->Evaluator())
        return;
    // ReleaseHandles cleared evaluator_ at the closing, so this builds new handles, and the list
    // is still empty when the objects are added.
    Bind(followed_->Evaluator());
    osys::ObjectSpace* system = followed_->GetSystem();
    osys::persist::Persistence* persistence = followed_->SystemPersistence();
    for (qint32 id : ids) {
        osys::Object* object = system ? system->findById(id) : nullptr;
        // A failed fetch must not stop the others: it is reported later and traced, and the object
        // then counts as lost.
        try {
            if (!object && persistence)
                object = persistence->fetchId(id);
        } catch (const std::exception& e) {
            TellLater(std::current_exception());
            object = nullptr;
            if (TCustomApplication* app = ApplicationInstance())
                if (ICustomTracerPtr tracer = app->Tracer())
                    tracer->Trace(QStringLiteral("Буфер обмена: %1").arg(QString::fromUtf8(e.what())));
        }
        if (object && !object->isDeleted() && CanHold(object) && !list_.contains(object))
            list_.add(object);
    }
    Changed();
    // With four held and three found again this is 1. Objects that had no id when the catalogue
    // closed are always part of it. The message has its own wording when nothing came back.
    const int lost = held - list_.count();
    if (lost <= 0)
        return;
    // Told once the catalogue is open completely, not in the middle of its opening.
    const QString text =
        list_.isEmpty()
            ? QStringLiteral("Буфер обмена очищен: скопированные в него объекты не найдены в справочнике "
                             "после обновления.")
            : QStringLiteral("Из буфера обмена удалены объекты, не найденные в справочнике после "
                             "обновления: %1.")
                  .arg(lost);
    // The window is the timer's context, so the message is dropped if the window is destroyed
    // before the event loop runs.
    QTimer::singleShot(0, this, [text] { ShowInfo(text); });
}

// The first object decides the object system, and the binding stays even when the list becomes
// empty again. An object of another system is traced and refused, since one evaluator serves the
// four tabs.
void TfrmClipBoard::Add(osys::Object* object) {
    if (!object || object->isDeleted())
        return;
    // The old system is gone, so the list is given up first; the window can then bind to the
    // system of this object.
    if (SpaceGone())
        Bind(nullptr);
    TObjectSpace* space = FindObjectSpace(object);
    if (!evaluator_)
        Bind(space ? space->Evaluator() : nullptr);
    // Follows the space only when the window is bound to it; otherwise the closing of an unrelated
    // catalogue would empty the list.
    if (space && evaluator_ && space->Evaluator() == evaluator_)
        Follow(space);
    if (!evaluator_ || &evaluator_->space() != &object->space()) {
        if (TCustomApplication* app = ApplicationInstance())
            if (ICustomTracerPtr tracer = app->Tracer())
                tracer->Trace(QStringLiteral("Буфер обмена: объект другой объектной системы не добавлен"));
        return;
    }
    if (list_.contains(object))
        return;
    list_.add(object);
    // Must come before the tab is chosen, because UpdateCommands makes the tab of a newly held
    // class visible.
    Changed();
    for (int t = 0; t < TabCount; ++t)
        if (IsOfClass(object, QString::fromUtf8(Def(t).className))) {
            tabs_->setCurrentIndex(t);
            break;
        }
}

bool TfrmClipBoard::Remove(osys::Object* object) {
    if (!list_.remove(object))
        return false;
    Changed();
    return true;
}

// To be called after each completed change of list_. The variable is set first, so that listeners
// and the command states find the tabs' expressions reading the new list.
void TfrmClipBoard::Changed() {
    if (variables_ && !SpaceGone())
        variables_->setList(kListVariable, list_);
    if (auto* app = dynamic_cast<TqorApplication*>(ApplicationInstance()))
        app->NotifyClipboardChanged();
    UpdateCommands();
}

// Counts nothing once the system is gone, although list_ still has its pointers; they must not be
// used then.
int TfrmClipBoard::GetCount() const {
    return SpaceGone() ? 0 : list_.count();
}

int TfrmClipBoard::CountOf(const QString& className) const {
    if (SpaceGone())
        return 0;
    int n = 0;
    for (osys::Object* o : list_)
        if (IsOfClass(o, className))
            ++n;
    return n;
}

// Appends to the caller's list and does not clear it. The objects come in the order of the
// clipboard, not in the sort order of the tab.
void TfrmClipBoard::GetObjectsOf(const QString& className, osys::ObjectList& list) const {
    if (SpaceGone())
        return;
    for (osys::Object* o : list_)
        if (IsOfClass(o, className))
            list.add(o);
}

bool TfrmClipBoard::CanHold(osys::Object* object) {
    if (!object)
        return false;
    if (dynamic_cast<TPropValue*>(object) || dynamic_cast<TPropDef*>(object) ||
        dynamic_cast<TSortamentEx*>(object) || dynamic_cast<TDesignationPattern*>(object))
        return true;
    // A reference is judged by its target, through further references if need be; a disabled one
    // is refused even when its target would do.
    if (auto* reference = dynamic_cast<TSelReference*>(object))
        return reference->GetEnabled() && CanHold(reference->GetRefObject());
    return false;
}

int TfrmClipBoard::Iterate(const TCheckProc& check) const {
    if (!check)
        return GetCount();
    if (SpaceGone())
        return 0;
    int n = 0;
    // The check may change the list; it works on a copy.
    const std::vector<osys::Object*> objects = list_.items();
    for (osys::Object* o : objects) {
        // Starts as true, so a check that leaves it alone counts the object. With five objects and
        // two refused the result is 3; without a check it is the plain count.
        bool accept = true;
        check(o, accept);
        if (accept)
            ++n;
    }
    return n;
}

// Both callbacks are needed before the paste command appears; passing an empty one hides it again.
void TfrmClipBoard::SetPasteCallbacks(TPasteProc paste, TPasteCheckProc check) {
    paste_ = std::move(paste);
    pasteCheck_ = std::move(check);
    UpdateCommands();
}

bool TfrmClipBoard::IsTabVisible(TTab tab) const {
    return tabs_->isTabVisible(tab);
}

TfrmClipBoard::TTab TfrmClipBoard::ActiveTab() const {
    // With no current tab the index is -1; 0 is used instead, so that the result can index views_.
    return TTab(std::max(0, tabs_->currentIndex()));
}

QAbstractItemView* TfrmClipBoard::Grid(TTab tab) const {
    return views_[tab]->view;
}

int TfrmClipBoard::RecordCount(TTab tab) const {
    // Asks the table under the proxy, so group rows are not counted.
    return views_[tab]->model->rowCount();
}

bool TfrmClipBoard::FocusedIsDataRow(TTab tab) const {
    const TabView& v = *views_[tab];
    const QModelIndex current = v.view->currentIndex();
    if (!current.isValid())
        return false;
    return !v.proxy || !v.proxy->isGroupRow(current);
}

osys::Object* TfrmClipBoard::FocusedObject() const {
    const TabView& v = *views_[ActiveTab()];
    if (!FocusedIsDataRow(ActiveTab()))
        return nullptr;
    const QModelIndex current = v.view->currentIndex();
    // The focused row belongs to what the view shows. Under a proxy it has to be mapped back,
    // since grouping moves rows and numbers them within their group.
    const int row = v.proxy ? v.proxy->mapToSource(current).row() : current.row();
    return v.model->objectAt(row);
}

// Searches the active tab only and returns false when the object has no row there.
bool TfrmClipBoard::FocusObject(osys::Object* object) {
    TabView& v = *views_[ActiveTab()];
    const int row = v.model->rowOf(object);
    if (row < 0)
        return false;
    QModelIndex index = v.model->index(row, 0);
    // So far the index belongs to the source model, and a view over the proxy accepts only proxy
    // indexes. The search goes two levels deep: top rows are data rows when grouping is off, and
    // group rows with the data below them when it is on.
    if (v.proxy) {
        // The proxy's rows: find the one that maps to the source row.
        for (int g = 0; g < v.proxy->rowCount(); ++g) {
            const QModelIndex top = v.proxy->index(g, 0);
            if (!v.proxy->isGroupRow(top)) {
                if (v.proxy->mapToSource(top).row() == row)
                    index = top;
                continue;
            }
            for (int r = 0; r < v.proxy->rowCount(top); ++r)
                if (v.proxy->mapToSource(v.proxy->index(r, 0, top)).row() == row)
                    index = v.proxy->index(r, 0, top);
        }
    }
    v.view->setCurrentIndex(index);
    UpdateCommands();
    return true;
}

void TfrmClipBoard::FocusFirstRecord(TTab tab, bool onlyWithoutCurrent) {
    TabView& v = *views_[tab];
    // With onlyWithoutCurrent a tab the user returns to keeps its focused row.
    if (RecordCount(tab) == 0 || (onlyWithoutCurrent && v.view->currentIndex().isValid()))
        return;
    QModelIndex first = v.view->model()->index(0, 0);
    // The first row of a grouped tab is a group row, on which the delete and information commands
    // are disabled, so the focus goes to its first record.
    if (v.proxy && v.proxy->isGroupRow(first) && v.proxy->rowCount(first) > 0)
        first = v.proxy->index(0, 0, first);
    v.view->setCurrentIndex(first);
}

// Affects the tabs with a proxy; column -1 ends the grouping. Regrouping may bring the hidden
// columns back, so they are arranged again, and new groups are expanded to show their records.
void TfrmClipBoard::SetGrouping(bool on) {
    for (auto& v : views_) {
        if (!v->proxy)
            continue;
        v->proxy->setGroupColumn(on ? v->groupColumn : -1);
        ArrangeColumns(*v);
        if (on)
            static_cast<TGroupedGridView*>(v->view)->ExpandAll();
    }
}

QString TfrmClipBoard::StatusText() const {
    return statusText_->text();
}

QStringList TfrmClipBoard::GroupTexts(TTab tab) const {
    const TabView& v = *views_[tab];
    return v.proxy && v.proxy->groupColumn() >= 0 ? v.proxy->groupTexts() : QStringList();
}

void TfrmClipBoard::UpdateCommands() {
    // The constructor builds the tabs one by one, and the loop below needs them complete.
    if (views_.size() != TabCount)
        return;
    // A tab is there only while the clipboard holds an object of its class.
    for (int t = 0; t < TabCount; ++t)
        tabs_->setTabVisible(t, CountOf(QString::fromUtf8(Def(t).className)) > 0);
    // Read after the visibility was set, because hiding the current tab makes the tab widget
    // choose another one. When none is left visible, the tests below disable the commands.
    const TTab tab = ActiveTab();
    const bool dataRow = tabs_->isTabVisible(tab) && FocusedIsDataRow(tab);
    actionDelete_->setEnabled(dataRow);
    actionInform_->setEnabled(dataRow);
    // Needs rows as well as a visible tab: visibility counts the objects in the list by class,
    // while some tab expressions filter further and may show none of them.
    actionDeleteAll_->setEnabled(tabs_->isTabVisible(tab) && RecordCount(tab) > 0);

    const bool pasteVisible = tab == tsDesignationPattern && paste_ && pasteCheck_;
    actionPaste_->setVisible(pasteVisible);
    QString text;
    bool canPaste = false;
    // The check also fills the text for the status bar, which is shown even when the answer is no.
    if (pasteVisible) {
        if (auto* pattern = dynamic_cast<TDesignationPattern*>(FocusedObject()))
            canPaste = pasteCheck_(pattern, text);
    }
    actionPaste_->setEnabled(canPaste);
    statusText_->setText(text);
    statusBar_->setVisible(pasteVisible && !text.isEmpty());
}

// The order matters: group, refresh the values, let the display pass deliver them, then focus and
// fit. Measured earlier, the columns would be fitted to old texts.
void TfrmClipBoard::showEvent(QShowEvent* event) {
    TManagedForm::showEvent(event);
    setWindowTitle(QStringLiteral("Буфер обмена"));
    SetGrouping(true);
    const TTab tab = ActiveTab();
    views_[tab]->model->refreshAll();
    // The rows are regrouped as the refreshed values come in; focus afterwards.
    osys::displayAll();
    views_[tab]->view->setCurrentIndex({});
    FocusFirstRecord(tab, false);
    FitColumnsToTexts(qobject_cast<QTreeView*>(views_[tab]->view));
    UpdateCommands();
}

void TfrmClipBoard::hideEvent(QHideEvent* event) {
    SetGrouping(false);
    TManagedForm::hideEvent(event);
}

void TfrmClipBoard::DeleteExecute() {
    osys::Object* object = FocusedObject();
    if (!object || !ConfirmDlg(QStringLiteral("Удалить объект из буфера обмена?")))
        return;
    // The last object closes the window. Hiding changes the grid, so the object was taken from the
    // focus beforehand and is removed after the closing.
    if (GetCount() == 1) {
        SetGrouping(false);
        close();
        Remove(object);
        return;
    }
    const TTab tab = ActiveTab();
    // Tab and view are kept, because removing the tab's last object hides the tab and makes
    // another one active.
    QAbstractItemView* view = views_[tab]->view;
    // Worked out before the removal. With three records and the focus on row 2, two remain and row
    // 1 gets the focus.
    const bool wasLast = views_[tab]->model->rowOf(object) == RecordCount(tab) - 1;
    Remove(object);
    osys::displayAll(); // the grid follows the list now
    if (wasLast && RecordCount(tab) > 0)
        FocusObject(views_[tab]->model->objectAt(RecordCount(tab) - 1));
    UpdateCommands();
    view->setFocus();
}

// Covers the class of the active tab, including objects its expression filters out; the other tabs
// keep theirs. It works from a separate list, since list_ shrinks meanwhile, and calls
// list_.remove directly so that listeners hear of one change instead of one per object.
void TfrmClipBoard::DeleteAllExecute() {
    if (!ConfirmDlg(QStringLiteral("Удалить все объекты?")))
        return;
    osys::ObjectList objects(nullptr, osys::ObjectList::Duplicates::Allow);
    GetObjectsOf(QString::fromUtf8(Def(ActiveTab()).className), objects);
    for (int i = objects.count() - 1; i >= 0; --i)
        list_.remove(objects.at(i));
    Changed();
}

void TfrmClipBoard::InformExecute() {
    if (osys::Object* object = FocusedObject())
        ShowObjectInfo(object);
}

void TfrmClipBoard::PasteExecute() {
    auto* pattern = dynamic_cast<TDesignationPattern*>(FocusedObject());
    // The enabled state holds the last answer of the paste check, so a refused pattern is not
    // pasted.
    if (!pattern || !paste_ || !actionPaste_->isEnabled())
        return;
    paste_(pattern);
    close();
}

// Creates the window on first use, without a parent. The global pointer becomes null when the
// window is destroyed, and the next call then makes a new one.
TfrmClipBoard* ClipBoard() {
    if (!g_clipBoard)
        g_clipBoard = new TfrmClipBoard();
    return g_clipBoard;
}

// Lets a caller ask without creating the window, which ClipBoard would do.
bool ClipBoardExists() {
    return !g_clipBoard.isNull();
}

// ---- Paste onto typo-size rows -----------------------------------------------------------------------

void SetFindDuplicateSortamentEx(TFindDuplicateSortamentEx finder) {
    g_findDuplicate = std::move(finder);
}

TSortamentEx* FindDuplicateSortamentEx(TSortamentEx* instance) {
    return g_findDuplicate && instance ? g_findDuplicate(instance) : nullptr;
}

// Makes a copy of the source instance for each given row and returns how many were kept. Null rows
// are passed over, and nothing is created when the source does not belong to the given pair.
// Duplicates are removed again and not counted: five rows with one null and one duplicate give 3.
int PasteTypoSizeValues(TSortamentEx* source, TSortamentMaterial* pair, const QList<TTypoSizeValue*>& rows,
                        TCustomEventJournalWriter* writer) {
    // Without a writer the administration module's is used; if that is null too, the instances are
    // made without journal entries.
    if (!writer)
        writer = TdmAdmin::Instance();
    if (writer)
        writer->BeginWriteEvents();
    int count = 0;
    // The creation text of the journal names the instance's material, sortament and typo-size.
    TEventJournalManager scratch(nullptr);
    TSortamentExUpdatesListener details(scratch, false, true);
    for (TTypoSizeValue* row : rows) {
        if (!row || !source || !pair || source->GetSortamentMaterial() != pair)
            continue;
        auto* instance =
            static_cast<TSortamentEx*>(source->space().create(QString::fromUtf8(TSortamentEx::ClassName)));
        instance->SetTypoSizeValue(row);
        instance->SetSortamentMaterial(pair);
        instance->SetOptions(source->GetOptions());
        // Each value is copied and the copy attached to the new instance, so the source keeps its
        // own; a value that yields no copy is left out.
        for (TPropValue* value : source->GetPropValue())
            if (TPropValue* copy = TPropValue::CreateFrom(value, true))
                copy->SetPropHavingObject(instance);
        // Named after the row, pair, options and values are set, so that the derived name can draw
        // on them.
        StoreInstanceName(instance, instance->GetDerivedName());
        // The finder takes an instance, so the new one has to be complete before it can be
        // compared. A duplicate is deleted before the material is touched or the journal written.
        if (FindDuplicateSortamentEx(instance)) {
            instance->deleteObject();
            continue;
        }
        // The material is marked for instances whose options differ from 2, and only after the
        // duplicate test, so a rejected copy leaves it unchanged.
        if (instance->GetOptions() != 2)
            if (TMaterial* material = pair->GetMaterial())
                material->SetAbility(1);
        if (writer) {
            // Written once the instance is named and kept, because the entry takes its display
            // value and details from it.
            TEventRecord record;
            record.Kind = GetRightsElementID(instance->classInfo());
            record.Code = 2;
            record.Object = instance->GetDisplayValue();
            record.Details = details.DetailsText(instance);
            writer->WriteEvent(record);
        }
        ++count;
    }
    // Closes the bracket opened before the loop, also when no instance was created.
    if (writer)
        writer->EndWriteEvents();
    return count;
}
