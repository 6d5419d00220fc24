/*
 * Shows the TSortamentEx instances of one typo size and one sortament-material pair as a grid of
 * drawn designations, with a second tab for the focused instance's sizes, and runs the commands on
 * them. TSortamentExZone hands the object of its source zone to TfrmSortamentEx, whose Bind puts
 * it into reference handles; OCL list handles hanging on those fill the two grids. The handles are
 * built on demand by EnsureHandles and let go by DropHandles when the object space changes or
 * closes. Designations are drawn through delegates from pictures kept per instance until
 * ForgetPictures. UpdateActions derives the command states from focus, selection, rights and zone
 * state, and the command handlers call it before they act.
 */
#include "Client/reference/instances/SortamentExPane.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/core/journal/EventJournal.h"
#include "Client/core/multiuser/ResourceCompetition.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/QorBoldHooks.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/DesignationPictures.h"
#include "Client/model/designations/Designations.h"
#include "Client/model/values/ColorUtils.h"
#include "Client/reference/delete/DeleteChecks.h"
#include "Client/reference/instances/SortamentExServices.h"
#include "Client/reference/instances/SortamentExWizard.h"
#include "Client/reference/sortaments/SortamentPropDefs.h"
#include "Client/ui/ClipBoard.h"
#include "Client/ui/CommonUtils.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/grids/GridViews.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/objectsystem/handles/OclVariables.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <vector>

// Evaluated on the typo size held in brhTypoSize_, while the pair comes in as an OCL variable, so
// the rows are the visible instances of that typo size which belong to that pair. A change of
// either one changes the list, which is why Bind sets both before it enables the handle.
const char* const TfrmSortamentEx::kInstancesExpression =
    "sortamentEx->select((sortamentMaterial=varSortamentMaterial) and visible)->orderby(derivedOrder)";

namespace {

// Has to be spelled exactly as inside the text of kInstancesExpression. EnsureHandles and Bind set
// the variable under this name, and the expression finds it by the name written in its string;
// renaming one alone breaks the list.
const char* const kPairVariable = "varSortamentMaterial";
// Rights-table rows: changing defining sizes, selecting limited and forbidden instances, assigning
// categories.
constexpr int kSizesRow = 10;
// Asked for an instance of status 1, the forbidden row below for one of status 2; see the choice
// of statusAllows in UpdateActions.
constexpr int kLimitedRow = 30;
constexpr int kForbiddenRow = 31;
constexpr int kCategoriesRow = 50;

// A function-local static is built on first use, so SetSortamentExCreator may be called at any
// point of start-up without depending on the initialisation order of other files. While it is
// empty, ActionInsertExecute falls back to CreateSortamentEx.
TSortamentExCreator& Creator() {
    static TSortamentExCreator creator;
    return creator;
}

QString Text(const char* text) {
    return LocalizeString(QString::fromUtf8(text));
}

void Trace(const QString& text) {
    if (TCustomApplication* app = ApplicationInstance(); app && app->Tracer())
        app->Tracer()->Trace(text);
}

// Treats a null pointer and an object marked deleted alike, as absent. The object is read to find
// out, so this covers deleted objects that grid rows or handles still refer to, not memory that
// has been freed.
bool Alive(const osys::Object* object) {
    return object && !object->isDeleted();
}

// Any missing link on the way from pair to document to pattern gives null, so callers test one
// pointer. UpdateActions uses it to enable the sort order command, UpdateSingleLineFromPattern to
// choose the row height.
TDesignationPattern* PairPattern(TSortamentMaterial* pair) {
    if (!Alive(pair))
        return nullptr;
    TGOST_TU* document = pair->GetGost_TU();
    return Alive(document) ? document->GetDesignationPattern() : nullptr;
}

// The user's drawing settings when they are switched on; none otherwise.
TDrawSortamentEx* Drawing(TObjectSpace* space) {
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    TDrawSortamentEx* holder = config ? config->GetDrawSortamentEx() : nullptr;
    // Settings that exist but are switched off count as none. Callers can therefore take a null
    // result as "draw in the plain palette colours, without status pictures".
    return holder && holder->GetEnabled() ? holder : nullptr;
}

// Draws the name and status cells through the form; a failure leaves the cell as drawn.
class TSortamentExDelegate : public QStyledItemDelegate {
public:
    TSortamentExDelegate(TfrmSortamentEx* form,
                         std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> draw)
        : QStyledItemDelegate(form), draw_(std::move(draw)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Paired with the restore after the catch: draw_ sets the painter's font and pen, and
        // these must not reach the next cell even when draw_ throws halfway.
        painter->save();
        try {
            draw_(painter, option, index);
        } catch (...) {
            // The cell stays as drawn; a failed read is told after the repaint.
            TellLater(std::current_exception());
        }
        painter->restore();
    }

private:
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> draw_;
};

// The application's look for the instance grid's scroll bars, the groove drawn from a picture kept
// while its size, orientation, state and palette stay the same. Paging through the grid moves only the
// slider, while the groove's gradient and long edge lines are what the raster engine spreads over
// worker threads on every paint: waking them for each page cost more than drawing the page's rows.
// A style that draws no groove of its own (or a transient one, which animates) is drawn as it is.
class TGrooveKeepingStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given, so it gets a new one of the same name;
    // passing QApplication::style() itself would tie the application's style to this pane.
    // QWidget::setStyle does not take ownership, hence the parent set below, which deletes this
    // style with the form.
    explicit TGrooveKeepingStyle(QObject* owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
        setParent(owner);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Four cases go straight to the base style: another control, an option that is no slider
        // option, a paint that does not ask for the groove, and an empty rectangle or transient
        // bar. Only what remains may use the kept pictures.
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove) ||
            bar->rect.isEmpty() || styleHint(SH_ScrollBar_Transient, option, widget)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Holds what the groove's look is taken to depend on. The slider's value and range are not
        // in it, so scrolling finds the same picture again, while a hover or pressed state, a
        // resize or a new palette gives another key.
        const Groove key{bar->rect.size(),       ratio,           bar->orientation,
                         bar->direction,         int(bar->state), int(bar->activeSubControls),
                         bar->palette.cacheKey()};
        auto it = std::find_if(grooves_.begin(), grooves_.end(),
                               [&key](const auto& kept) { return kept.first == key; });
        if (it == grooves_.end()) {
            // One per orientation is what a grid shows; a changed size or palette replaces its own.
            if (grooves_.size() >= 4)
                grooves_.erase(grooves_.begin());
            // The picture is made in device pixels and told its ratio, so it stays sharp on a
            // scaled screen. A bar of 17 by 400 at ratio 1.5 gives 25.5 by 600, rounded to 26 by
            // 600, and is still drawn 17 wide to the nearest device pixel.
            QImage picture((QSizeF(bar->rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QStyleOptionSlider groove = *bar;
            // The picture has its own coordinates, so the groove is drawn at its origin and put in
            // place later with bar->rect.topLeft(). This also lets a bar that has only moved reuse
            // it.
            groove.rect = QRect(QPoint(0, 0), bar->rect.size());
            groove.subControls = SC_ScrollBarGroove;
            {
                // The block ends this painter before the picture is converted and moved into the
                // cache; an image must not be replaced while a painter is still active on it.
                QPainter canvas(&picture);
                QProxyStyle::drawComplexControl(control, &groove, &canvas, widget);
            }
            // An opaque groove (the usual) is kept without alpha: it is then copied onto the window
            // rather than blended line by line.
            if (Opaque(picture))
                picture = picture.convertToFormat(QImage::Format_RGB32);
            grooves_.emplace_back(key, std::move(picture));
            // Taken again after emplace_back, because growing the vector may move its elements and
            // would leave an earlier iterator dangling.
            it = std::prev(grooves_.end());
        }
        painter->drawImage(bar->rect.topLeft(), it->second);
        // The slider and the arrow buttons are drawn afresh on each paint, on top of the groove's
        // picture. Taking the groove out of the sub-controls keeps the base style from painting it
        // a second time over the copy.
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

private:
    // Reading the lines as QRgb holds only for a 32-bit ARGB format, the one the caller creates;
    // premultiplied pixels keep their alpha in the same byte. One pixel below 255 is enough to
    // keep the picture with its alpha channel.
    static bool Opaque(const QImage& picture) {
        for (int y = 0; y < picture.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(line[x]) != 255)
                    return false;
        }
        return true;
    }
    // The key of one kept picture, compared member by member. The palette is represented by
    // QPalette::cacheKey(), which is much cheaper than comparing its brushes and changes when the
    // palette is modified.
    struct Groove {
        QSize size;
        qreal ratio = 1.0;
        Qt::Orientation orientation = Qt::Vertical;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int state = 0;
        int active = 0;
        qint64 palette = 0;
        bool operator==(const Groove& o) const {
            return size == o.size && ratio == o.ratio && orientation == o.orientation &&
                   direction == o.direction && state == o.state && active == o.active && palette == o.palette;
        }
    };
    // Oldest first and at most four entries, since a new one pushes out the front when four are
    // kept; a linear search is enough for that. It is mutable because Qt declares
    // drawComplexControl const.
    mutable std::vector<std::pair<Groove, QImage>> grooves_;
};

// Serves the value column of the sizes grid alone; the name and unit columns beside it keep the
// default drawing.
class TSizesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        DrawPropValueGridCell(*painter, option, index);
    }
};

} // namespace

// Replaces the creation step of ActionInsertExecute for all panes of the process, as Creator() is
// shared. An empty creator brings back CreateSortamentEx.
void SetSortamentExCreator(TSortamentExCreator creator) {
    Creator() = std::move(creator);
}

// ---- TSortamentExZone ----

TSortamentExZone::~TSortamentExZone() {
    // Zone and form point at each other and either may go first. Here both pointers are cleared
    // before the delete, so the form's destructor does not write into a zone that is being
    // destroyed. When the form goes first, its destructor clears form_ and this block does
    // nothing.
    if (form_) {
        TfrmSortamentEx* form = form_;
        form_ = nullptr;
        form->zone_ = nullptr;
        delete form;
    }
}

// Replaces only the half the source supplies: a typo size leaves the pair as it is, a pair leaves
// the typo size. Any other object, or none, clears the typo size and keeps the pair. The setters
// return early for an unchanged object, so the closing Refresh(-1) is what reads the rows again in
// that case; it keeps the focused instance where it can.
void TSortamentExZone::SourceChanged(TCustomZone* source) {
    if (!form_)
        return;
    osys::Object* object = source ? source->GetCurrentObject() : nullptr;
    if (auto* typoSize = dynamic_cast<TTypoSizeValue*>(object))
        form_->SetTypoSizeValue(typoSize);
    else if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        form_->SetSortamentMaterial(pair);
    else
        form_->SetTypoSizeValue(nullptr);
    form_->Refresh(-1);
}

osys::Object* TSortamentExZone::GetCurrentObject() {
    return form_ ? form_->GetFocusedSortamentEx() : nullptr;
}

void TSortamentExZone::ShowObject(osys::Object* object) {
    if (form_ && dynamic_cast<TSortamentEx*>(object))
        form_->LocateSortamentEx(object);
}

// Counts the instance grid and its descendants, such as the viewport that receives the mouse. The
// sizes grid and the tab bar are not included.
bool TSortamentExZone::OwnsControl(QWidget* control) {
    return form_ && control && (control == form_->tv || form_->tv->isAncestorOf(control));
}

// The grid is hidden while the sizes tab is in front, and focus is then left where it is. The
// command states are recomputed in both cases because many of them require an active zone.
void TSortamentExZone::Activated() {
    if (form_ && form_->tv->isVisible())
        form_->tv->setFocus();
    UpdateView();
}

void TSortamentExZone::Initialize() {
    form_ = new TfrmSortamentEx(this);
}

QWidget* TSortamentExZone::GetControl() {
    return form_;
}

void TSortamentExZone::UpdateView() {
    if (form_)
        form_->UpdateActions();
}

// ---- TfrmSortamentEx ----

TfrmSortamentEx::TfrmSortamentEx(TSortamentExZone* zone) : TqorActiveZoneForm(zone), zone_(zone) {
    FormCreate();
}

TfrmSortamentEx::~TfrmSortamentEx() {
    // The hook goes first, so a closing space cannot call DropHandles on a form being destroyed.
    // The handles must then be dropped here, while the grids still exist: the child widgets
    // outlive this body, and the handle members would otherwise be destroyed with the grids still
    // attached to them.
    QObject::disconnect(closingHook_);
    DropHandles();
    if (zone_)
        zone_->form_ = nullptr;
}

void TfrmSortamentEx::FormCreate() {
    setObjectName(QStringLiteral("frmSortamentEx"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(pcMain);

    tv = new TcxBoldGridTableView(pcMain);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid is later addressed through colStatus, colName, colID and colOrder, so the columns
    // have to be added in the order of those constants.
    tv->AddColumn(QStringLiteral("options"), QString());
    tv->AddColumn(QStringLiteral("name"), Text("Обозначение"));
    tv->AddColumn(QStringLiteral("boldID.asString"), QStringLiteral("ID"));
    tv->AddColumn(QStringLiteral("derivedOrder"), QStringLiteral("Order"));
    tv->setColumnHidden(colID, true);
    tv->setColumnHidden(colOrder, true);
    // The cells are drawn from the row's object and the hidden columns are never shown: no column
    // evaluates a text of its own.
    for (int column : {colStatus, colName, colID, colOrder})
        tv->SetColumnEnabled(column, false);
    tv->horizontalHeader()->hide();
    tv->horizontalHeader()->setStretchLastSection(false);
    tv->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    tv->setColumnWidth(colStatus, 22);
    tv->verticalHeader()->hide();
    // With a minimum of 1 the header cannot raise the height worked out by RowHeightFor; the fixed
    // mode below keeps the user from changing it. Row height is thus set in one place,
    // SetSingleLine.
    tv->verticalHeader()->setMinimumSectionSize(1);
    tv->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tv->setShowGrid(false);
    // Kept by the style manager ("tag" -1): the style draws the application's look.
    auto* scrollBarStyle = new TGrooveKeepingStyle(this);
    for (QScrollBar* bar : {tv->verticalScrollBar(), tv->horizontalScrollBar()}) {
        bar->setStyle(scrollBarStyle);
        bar->setProperty("tag", -1);
    }
    // The highlight needs both a selected row and a focused grid, so a pane without focus shows
    // its rows as unselected. The background is filled before the object is tested, so a row whose
    // object has been deleted comes out blank instead of keeping old pixels.
    auto draw = [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
        auto* instance = dynamic_cast<TSortamentEx*>(tv->GetObject(index.row()));
        const bool selected = (option.state & QStyle::State_Selected) && tv->hasFocus();
        const QColor background =
            selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base);
        painter->fillRect(option.rect, background);
        if (!Alive(instance))
            return;
        TSortamentExDrawing* element = StatusDrawing(instance->GetOptions());
        if (index.column() == colStatus) {
            if (const QImage* picture = element ? element->GetBitmap() : nullptr) {
                // Centres the picture in the cell: one 16 pixels wide in the 22-pixel column
                // starts (22 - 16) / 2 = 3 pixels from the left. A larger picture gets a negative
                // offset and overhangs evenly on both sides.
                const QPoint at(option.rect.x() + (option.rect.width() - picture->width()) / 2,
                                option.rect.y() + (option.rect.height() - picture->height()) / 2);
                painter->drawImage(at, *picture);
            }
            return;
        }
        // The highlight colour wins over the status colour, and that over the palette's text
        // colour. Text and background colours are both drawn into the picture, so selecting a row
        // makes DesignationPicture build its picture anew.
        QColor text = option.palette.color(QPalette::Text);
        if (selected)
            text = option.palette.color(QPalette::HighlightedText);
        else if (element)
            text = ColorToQColor(TColor(element->GetColor()));
        const QImage image = DesignationPicture(instance, text, background);
        if (image.isNull() || image.size().isEmpty()) {
            // No pattern, no picture: the designation is shown as its text rather than a blank row.
            painter->setFont(gridFont_);
            painter->setPen(text);
            painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              instance->GetName());
            return;
        }
        painter->drawImage(
            QPoint(option.rect.x() + 4, option.rect.y() + (option.rect.height() - image.height()) / 2),
            image);
    };
    auto* delegate = new TSortamentExDelegate(this, draw);
    tv->setItemDelegateForColumn(colStatus, delegate);
    tv->setItemDelegateForColumn(colName, delegate);
    // An item view receives its mouse events on the viewport, so a filter on the grid itself would
    // not see the presses and moves that eventFilter turns into a drag.
    tv->viewport()->installEventFilter(this);
    pcMain->addTab(tv, Text("Сортамент"));

    tvSizes = new TcxBoldGridTableView(pcMain);
    tvSizes->setObjectName(QStringLiteral("tvSizes"));
    tvSizes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSizes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSizes->AddColumn(QStringLiteral("propDef.name"), Text("Наименование"));
    tvSizes->AddColumn(QStringLiteral("displayValue"), Text("Значение"));
    tvSizes->AddColumn(QStringLiteral("propDef.measurementEntity.userUnit.designation"), Text("Ед.изм."));
    tvSizes->setItemDelegateForColumn(1, new TSizesDelegate(tvSizes));
    // This tab must stay second and the instances first: UpdateActions tells them apart by index 0
    // and 1, and ShowFirstPage goes to index 0.
    tvSizes->verticalHeader()->hide();
    pcMain->addTab(tvSizes, Text("Размеры"));
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });

    // Creates an action, names it and ties it to its handler. The shortcut works only while focus
    // is inside the pane, so Insert or Delete pressed in a neighbouring pane does not land here.
    // That needs addAction on the form as well: a shortcut is looked up through the widgets an
    // action was added to, and the menu alone would not do.
    auto action = [this](const char* name, const char* caption, const QKeySequence& key, auto run) {
        auto* a = new QAction(Text(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        ConnectGuarded(a, &QAction::triggered, this, run);
        return a;
    };
    ActionInsert = action("ActionInsert", "Создать экземпляр сортамента...", QKeySequence(Qt::Key_Insert),
                          [this] { ActionInsertExecute(); });
    ActionUpdate = action("ActionUpdate", "Изменить экземпляр сортамента...", QKeySequence(Qt::Key_F4),
                          [this] { ActionUpdateExecute(); });
    ActionDelete = action("ActionDelete", "Удалить экземпляр сортамента...", QKeySequence(Qt::Key_Delete),
                          [this] { ActionDeleteExecute(); });
    ActionCopy = action("ActionCopy", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C),
                        [this] { ActionCopyExecute(); });
    ActionInform =
        action("ActionInform", "Подробнее...", QKeySequence(Qt::Key_F3), [this] { ActionInformExecute(); });
    ActionOrder = action("ActionOrder", "Порядок сортировки", QKeySequence(Qt::ALT | Qt::Key_S),
                         [this] { ActionOrderExecute(); });
    ActionAddToSelected =
        action("ActionAddToSelected", "Включить в избранное", QKeySequence(Qt::SHIFT | Qt::Key_Insert),
               [this] { ActionAddToSelectedExecute(); });
    ActionSelect = action("ActionSelect", "Выбрать", QKeySequence(Qt::CTRL | Qt::Key_Return),
                          [this] { ActionSelectExecute(); });
    ActionShowPrototype = action("ActionShowPrototype", "Найти сопоставленный объект", {},
                                 [this] { ActionShowPrototypeExecute(); });
    ActionAnalogs = action("ActionAnalogs", "Поиск аналога...", {}, [this] { ActionAnalogsExecute(); });
    ActionCategoriesManager = action("ActionCategoriesManager", "Назначение категорий объектам...", {},
                                     [this] { ActionCategoriesManagerExecute(); });
    ActionOrderDimensions =
        action("ActionOrderDimensions", "Порядок сортировки", {}, [this] { ActionOrderDimensionsExecute(); });
    ActionCopyDesignationImage = action("ActionCopyDesignationImage", "Изображение", {},
                                        [this] { ActionCopyDesignationImageExecute(); });
    ActionCopyDesignationText =
        action("ActionCopyDesignationText", "Текст", {}, [this] { ActionCopyDesignationTextExecute(); });
    ActionCreate1C = action("ActionCreate1C", "Создать элемент справочника 1С", {}, [] {});
    ActionCreate1C->setVisible(false);
    ActionCreate1C->setEnabled(false);
    struct TShowAtItem {
        const char* name;
        const char* caption;
        int kind;
    };
    const TShowAtItem showAt[] = {{"ActionShowAtMaterials", "Материалы", lkMaterials},
                                  {"ActionShowAtSortaments", "Сортаменты", lkSortaments},
                                  {"ActionShowAtShapes", "Формы", lkShapes},
                                  {"ActionShowAtProcessings", "Обработки", lkProcessings},
                                  {"ActionShowAtGostMat", "Документы на материалы", lkGostMat},
                                  {"ActionShowAtGostSort", "Документы на сортаменты", lkGostSort},
                                  {"ActionShowAtGostTU", "Документы на технические условия", lkGostTU}};
    // The kind is copied into the lambda because the table is local to this method. It is also
    // kept as the action's data, from which PreparePopup learns which link of the instance to
    // test.
    for (const TShowAtItem& item : showAt) {
        const int kind = item.kind;
        QAction* a = action(item.name, item.caption, {}, [this, kind] { ShowAt(kind); });
        a->setData(kind);
        ActionShowAt << a;
    }

    ppm = new QMenu(this);
    ppm->setObjectName(QStringLiteral("ppm"));
    ppm->addAction(ActionSelect);
    ppm->addSeparator();
    ppm->addAction(ActionInsert);
    ppm->addAction(ActionUpdate);
    ppm->addAction(ActionDelete);
    ppm->addSeparator();
    ppm->addAction(ActionCopy);
    miCopyDesignation = ppm->addMenu(Text("Копировать обозначение"));
    miCopyDesignation->setObjectName(QStringLiteral("miCopyDesignation"));
    miCopyDesignation->addAction(ActionCopyDesignationImage);
    miCopyDesignation->addAction(ActionCopyDesignationText);
    ppm->addSeparator();
    ppm->addAction(ActionInform);
    ppm->addAction(ActionOrder);
    ppm->addAction(ActionAddToSelected);
    ppm->addAction(ActionShowPrototype);
    ppm->addAction(ActionAnalogs);
    ppm->addAction(ActionCategoriesManager);
    ppm->addAction(ActionCreate1C);
    miShowAt = ppm->addMenu(Text("Показать на вкладке"));
    miShowAt->setObjectName(QStringLiteral("miShowAt"));
    for (QAction* a : ActionShowAt)
        miShowAt->addAction(a);
    tv->SetPopupMenu(ppm);
    connect(ppm, &QMenu::aboutToShow, this, [this] { PreparePopup(); });
    auto* sizesMenu = new QMenu(this);
    sizesMenu->setObjectName(QStringLiteral("ppmSizes"));
    sizesMenu->addAction(ActionOrderDimensions);
    tvSizes->SetPopupMenu(sizesMenu);

    connect(tv, &QAbstractItemView::doubleClicked, this, [this] { tvDblClick(); });
    // The sizes are bound before the states are computed, because the dimension order command
    // depends on the row count of the sizes grid. Dependants are not told while quiet_ is above
    // zero, that is, while the pane itself moves the focus; methods that want them told then do it
    // themselves.
    connect(tv, &GridTableView::focusedRecordChanged, this, [this] {
        BindSizes();
        UpdateActions();
        if (!quiet_ && zone_)
            zone_->NotifyDependants();
    });
    // Listened to apart from the focus: a Ctrl+click can change how many rows are selected, and
    // several commands need exactly one.
    connect(tv->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // Set before SetSingleLine, which measures this font to get the row height, and before any
    // picture is built with it.
    gridFont_ = tv->font();
    fontKey_ = gridFont_.toString();
    SetSingleLine(true);
    UpdateActions();
}

bool TfrmSortamentEx::eventFilter(QObject* watched, QEvent* event) {
    // Dragging a row carries the focused instance's location.
    if (watched == tv->viewport()) {
        // A left-button move becomes a drag once its Manhattan distance from the press reaches the
        // system's limit. With a limit of 10, a press at (100, 50) and a move to (106, 55) give 6
        // + 5 = 11 and start it. The move is then consumed, so the view does not also extend the
        // selection; with nothing to drag it goes on to the base class.
        if (event->type() == QEvent::MouseButtonPress)
            pressed_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (event->type() == QEvent::MouseMove &&
            (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
            (static_cast<QMouseEvent*>(event)->position().toPoint() - pressed_).manhattanLength() >=
                QApplication::startDragDistance()) {
            if (QMimeData* data = DragData()) {
                // QDrag takes ownership of the data. exec returns only when the drag has ended.
                auto* drag = new QDrag(tv);
                drag->setMimeData(data);
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
    }
    return TqorActiveZoneForm::eventFilter(watched, event);
}

QMimeData* TfrmSortamentEx::DragData() {
    TSortamentEx* instance = Focused();
    if (!instance)
        return nullptr;
    const QString text = GetObjectLocationText(instance);
    if (text.isEmpty())
        return nullptr;
    return new TLocationDragObject(text, &instance->space());
}

void TfrmSortamentEx::SetObjectSpace(TObjectSpace* space) {
    // The same space returns early only while its handles live. After they were dropped, a call
    // with the same space goes on and renews the hook. Handles are not built here but by
    // EnsureHandles, when an object is first shown.
    if (space == space_ && systemHandle_)
        return;
    QObject::disconnect(closingHook_);
    DropHandles();
    space_ = space;
    if (space)
        closingHook_ = connect(space, &TObjectSpace::ObjectSystemClosing, this, [this] { DropHandles(); });
    UpdateActions();
}

bool TfrmSortamentEx::EnsureHandles(osys::Object* object) {
    // The form's own space comes first, and only without one is it looked up from the object.
    // False means there is no space or no evaluator, and the setters then leave the pane as it
    // was.
    TObjectSpace* space = space_ ? space_.data() : FindObjectSpace(object);
    if (!space || !space->Evaluator())
        return false;
    // Comparing the evaluator and not just the space catches a space that has been given a new
    // evaluator since: the handles belong to the old one and are rebuilt.
    if (systemHandle_ && &systemHandle_->evaluator() == space->Evaluator())
        return true;
    DropHandles();
    // Must come before the system handle is created, because SetObjectSpace drops all handles and
    // would take the new ones with it.
    if (!space_)
        SetObjectSpace(space);
    systemHandle_ = std::make_unique<osys::SystemHandle>(*space->Evaluator());
    systemHandle_->setTrace(
        [](const QString& line) { Trace(QStringLiteral("TfrmSortamentEx: %1").arg(line)); });
    variables_ = std::make_unique<osys::OclVariables>(systemHandle_.get());
    // The class is given along with the null value so that the variable has a type from the start
    // and the list expression can be resolved before a pair is bound. Bind does the same when the
    // pair is cleared.
    variables_->setObject(QString::fromLatin1(kPairVariable), nullptr,
                          space->GetSystem()->model().findClass(QStringLiteral("SortamentMaterial")));
    brhPair_ =
        std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("SortamentMaterial"));
    brhTypoSize_ =
        std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("TypoSizeValue"));
    blhSortamentEx_ = std::make_unique<osys::ListHandle>(
        brhTypoSize_.get(), QString::fromLatin1(kInstancesExpression), variables_.get());
    // Stays disabled until Bind supplies a pair or a typo size. Focused reads the same flag, so
    // nothing counts as focused before that.
    blhSortamentEx_->setEnabled(false);
    tv->SetBoldHandle(blhSortamentEx_.get());
    brhFocused_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("SortamentEx"));
    blhSizes_ = std::make_unique<osys::ListHandle>(
        brhFocused_.get(), QStringLiteral("typoSizeValue.propValue->orderby(derivedOrder)"));
    tvSizes->SetBoldHandle(blhSizes_.get());
    // The pair's pattern decides the line mode and the pictures; the drawing settings the colours.
    patternSubscriber_ = std::make_unique<osys::PlaceableSubscriber>();
    // The sum itself is not used; evaluating it subscribes to the three collections, so adding or
    // removing an element in one of them calls the receiver below. A new row mode and new pictures
    // follow without the pair being bound again.
    patternSubscriber_->setExpression(QStringLiteral(
        "gost_TU.designationPattern.topSequence->size + gost_TU.designationPattern.bottomSequence->size + "
        "gost_TU.designationPattern.fieldDef->size"));
    patternSubscriber_->setOnReceive([this] {
        ForgetPictures();
        UpdateSingleLineFromPattern();
        tv->viewport()->update();
    });
    patternSubscriber_->setHandle(brhPair_.get());
    // The cells draw the listed instances' designations, which no column evaluates: a designation
    // rebuilt elsewhere (a renamed enumeration value, a changed pattern) renames its instance, and the
    // rows are drawn again at once rather than when each is next touched.
    namesSubscriber_ = std::make_unique<osys::PlaceableSubscriber>();
    namesSubscriber_->setExpression(QStringLiteral("self->collect(name)"));
    namesSubscriber_->setOnReceive([this] { tv->viewport()->update(); });
    namesSubscriber_->setHandle(blhSortamentEx_.get());
    brhConfig_ = std::make_unique<osys::ReferenceHandle>(systemHandle_.get(), QStringLiteral("UserConfig"));
    brhConfig_->setValue(space->GetCurrentConfig());
    drawingSubscriber_ = std::make_unique<osys::PlaceableSubscriber>();
    drawingSubscriber_->setExpression(QStringLiteral("drawSortamentEx.trigger"));
    drawingSubscriber_->setOnReceive([this] {
        ForgetPictures();
        UpdateStatusColumn();
        tv->viewport()->update();
    });
    drawingSubscriber_->setHandle(brhConfig_.get());
    // Evaluates the expression once, which places the subscription. The subscribers for the
    // pattern and the names are displayed in Bind instead, since their objects change with what is
    // shown.
    drawingSubscriber_->display();
    UpdateStatusColumn();
    return true;
}

void TfrmSortamentEx::DropHandles() {
    // Subscribers go first so that none fires while the rest is taken apart. The grids are then
    // detached, the lists released before the references they hang on, and the system handle last.
    // A reset of an empty pointer does nothing, so the method may run twice in a row, as it does
    // when EnsureHandles calls SetObjectSpace.
    patternSubscriber_.reset();
    drawingSubscriber_.reset();
    namesSubscriber_.reset();
    tv->SetBoldHandle(nullptr);
    tvSizes->SetBoldHandle(nullptr);
    blhSizes_.reset();
    brhFocused_.reset();
    blhSortamentEx_.reset();
    brhTypoSize_.reset();
    brhPair_.reset();
    brhConfig_.reset();
    variables_.reset();
    systemHandle_.reset();
    // The pictures are keyed by raw instance pointers and the status drawings point into the
    // space's settings; neither may outlast the space.
    ForgetPictures();
}

void TfrmSortamentEx::SetSelectAction(QAction* action) {
    // Only the action in use may stay connected; otherwise one that the window has given up would
    // go on triggering UpdateActions here.
    if (selectAction_)
        disconnect(selectAction_, &QAction::visibleChanged, this, nullptr);
    selectAction_ = action;
    // The window offers its command while it chooses for a caller; the pane's follows it.
    if (selectAction_)
        connect(selectAction_, &QAction::visibleChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TfrmSortamentEx::SetClientForm(TApplicationClientForm* form) {
    clientForm_ = form;
}

void TfrmSortamentEx::SetLocateInCatalogue(TLocateInCatalogue locate) {
    locate_ = std::move(locate);
    UpdateActions();
}

void TfrmSortamentEx::ShowFirstPage() {
    pcMain->setCurrentIndex(0);
}

void TfrmSortamentEx::SetAPIElements(TAPIElements* elements) {
    apiElements_ = elements;
    UpdateActions();
}

void TfrmSortamentEx::SetSelectMode(int mode, QAction* selectAction) {
    // Choosing for a caller and browsing exclude each other. A nonzero mode clears the options,
    // which hides the prototype and analogue commands, and takes over the window's select action;
    // mode 0 turns the options on and lets the action go.
    options_ = mode ? 0 : (opAnalogs | opShowPrototype | 4);
    SetSelectAction(mode ? selectAction : nullptr);
}

TSortamentMaterial* TfrmSortamentEx::GetSortamentMaterial() const {
    return brhPair_ ? dynamic_cast<TSortamentMaterial*>(brhPair_->object()) : nullptr;
}

TTypoSizeValue* TfrmSortamentEx::GetTypoSizeValue() const {
    return brhTypoSize_ ? dynamic_cast<TTypoSizeValue*>(brhTypoSize_->object()) : nullptr;
}

void TfrmSortamentEx::SetSortamentMaterial(osys::Object* object) {
    // An object of another class and a deleted one both count as no pair. Clearing a pair when no
    // handles exist has nothing to do, so it does not build them. The typo size already shown is
    // passed on to Bind unchanged.
    auto* pair = dynamic_cast<TSortamentMaterial*>(object);
    if (!Alive(pair))
        pair = nullptr;
    if (pair == GetSortamentMaterial())
        return;
    if (pair && !EnsureHandles(pair))
        return;
    if (!systemHandle_)
        return;
    Bind(pair, GetTypoSizeValue());
}

void TfrmSortamentEx::SetTypoSizeValue(osys::Object* object) {
    auto* typoSize = dynamic_cast<TTypoSizeValue*>(object);
    if (!Alive(typoSize))
        typoSize = nullptr;
    // The same typo size again returns at once, but a repeated "none" does not while handles
    // exist: it goes through Bind, which reads the list again and puts the focus on the first row.
    if (typoSize == GetTypoSizeValue() && (typoSize || !systemHandle_))
        return;
    if (typoSize && !EnsureHandles(typoSize))
        return;
    if (!systemHandle_)
        return;
    if (typoSize) {
        // The pair of every instance on the row in one pass, before the list compares them.
        auto* persistence = dynamic_cast<osys::persist::Persistence*>(typoSize->space().persistenceHandler());
        try {
            if (persistence) {
                // The first call loads the typo size's instances, the second the pair of all of
                // them together. For 200 instances that is two requests to the persistence layer,
                // where comparing them one at a time in the list expression could ask for each
                // pair separately.
                persistence->fetchLink({typoSize},
                                       typoSize->findMember(QStringLiteral("sortamentEx"))->index);
                std::vector<osys::Object*> instances;
                for (TSortamentEx* instance : typoSize->GetSortamentEx())
                    instances.push_back(instance);
                // The member index is taken from the first instance, so an empty list has to be
                // kept away from front().
                if (!instances.empty())
                    persistence->fetchLink(
                        instances, instances.front()->findMember(QStringLiteral("sortamentMaterial"))->index);
            }
        } catch (...) {
            // Only a read ahead: the list reads what it shows, and a failed read is told after the event.
            TellLater(std::current_exception());
        }
    }
    Bind(GetSortamentMaterial(), typoSize);
}

// Puts pair and typo size into the handles and lists the result, with the focus on the first row.
// Needs the handles, which the setters ensure before they call it. The focus moves made in here
// are not passed on to dependants, because quiet_ is raised.
void TfrmSortamentEx::Bind(TSortamentMaterial* pair, TTypoSizeValue* typoSize) {
    ++quiet_;
    // Compared before brhPair_ gets the new value; afterwards GetSortamentMaterial would return
    // the new pair and no change would be seen.
    const bool pairChanged = pair != GetSortamentMaterial();
    // The variable is set before the typo size and before the list is enabled, so the list is not
    // evaluated for the new typo size with the previous pair.
    variables_->setObject(
        QString::fromLatin1(kPairVariable), pair,
        pair ? pair->classInfo()
             : systemHandle_->space().model().findClass(QStringLiteral("SortamentMaterial")));
    brhPair_->setValue(pair);
    brhTypoSize_->setValue(typoSize);
    blhSortamentEx_->setEnabled(pair || typoSize);
    tv->RefreshData();
    namesSubscriber_->display();
    // The row height reads the first picture of the new list.
    if (pairChanged) {
        ForgetPictures();
        UpdateSingleLineFromPattern();
        patternSubscriber_->display();
    }
    tv->ClearSelection();
    FocusRow(0);
    BindSizes();
    --quiet_;
    UpdateActions();
}

void TfrmSortamentEx::UpdateSingleLineFromPattern() {
    // A pattern with a top or bottom sequence needs the taller row; without a pattern, or with
    // both sequences empty, one line is enough. If reading them fails, the row stays single and
    // the error is told later, as this also runs from a subscription.
    TDesignationPattern* pattern = PairPattern(GetSortamentMaterial());
    bool single = true;
    try {
        single =
            !pattern || (pattern->GetTopSequence().Count() == 0 && pattern->GetBottomSequence().Count() == 0);
    } catch (...) {
        TellLater(std::current_exception());
    }
    SetSingleLine(single);
}

osys::Object* TfrmSortamentEx::GetFocusedSortamentEx() {
    return Focused();
}

TSortamentEx* TfrmSortamentEx::Focused() const {
    // A disabled list means that nothing is bound, so no instance is given even if the grid still
    // remembers a record. A focused object that has been deleted is reported as none as well.
    if (!blhSortamentEx_ || !blhSortamentEx_->isEnabled())
        return nullptr;
    auto* instance = dynamic_cast<TSortamentEx*>(tv->GetFocusedObject());
    return Alive(instance) ? instance : nullptr;
}

QList<TSortamentEx*> TfrmSortamentEx::Selected() const {
    // The objects are collected from the grid before they are filtered. The result holds living
    // instances without repeats, so its size may be below the number of selected rows;
    // UpdateActions counts this list, not the rows.
    QList<TSortamentEx*> out;
    if (!blhSortamentEx_)
        return out;
    QList<osys::Object*> selected;
    for (int i = 0; i < tv->GetSelectedRecordCount(); ++i)
        selected << tv->GetObject(tv->GetSelectedRecord(i));
    for (osys::Object* o : selected)
        if (auto* instance = dynamic_cast<TSortamentEx*>(o); Alive(instance) && !out.contains(instance))
            out << instance;
    return out;
}

QList<osys::Object*> TfrmSortamentEx::SortamentExs() const {
    QList<osys::Object*> rows;
    for (int i = 0; blhSortamentEx_ && i < tv->GetRecordCount(); ++i)
        rows << tv->GetObject(i);
    return rows;
}

void TfrmSortamentEx::LocateSortamentEx(osys::Object* instance) {
    if (!blhSortamentEx_)
        return;
    ++quiet_;
    // Read again first, since an instance just made by ActionInsertExecute is not in the grid's
    // rows yet. One that the list does not contain, for example because it belongs to another
    // pair, leaves the focus alone.
    tv->RefreshData();
    if (instance && SortamentExs().contains(instance))
        tv->LocateObject(instance);
    BindSizes();
    --quiet_;
    UpdateActions();
}

void TfrmSortamentEx::Refresh(int focusIndex) {
    if (!blhSortamentEx_)
        return;
    ++quiet_;
    // The instance is remembered before the rows are read again and afterwards only compared by
    // address, so it may have vanished meanwhile. A focusIndex of 0 or more asks for that row.
    // With -1 the focus follows the instance, from row 5 to row 4 if one above it went, and falls
    // to row 0 if the instance is gone.
    osys::Object* focused = Focused();
    tv->RefreshData();
    tv->ClearSelection();
    const int at = SortamentExs().indexOf(focused);
    FocusRow(focusIndex >= 0 ? focusIndex : (at < 0 ? 0 : at));
    BindSizes();
    --quiet_;
    UpdateActions();
}

void TfrmSortamentEx::FocusRow(int index) {
    // Limits the index to the rows there are: with 5 rows, 7 becomes 4 and -1 becomes 0. The empty
    // grid has to be left out first, because qBound requires a lower bound that is not above the
    // upper one, which would be -1.
    const int count = tv->GetRecordCount();
    if (count == 0)
        return;
    tv->FocusRecord(qBound(0, index, count - 1));
}

void TfrmSortamentEx::BindSizes() {
    // The sizes list hangs on brhFocused_, so giving it the focused instance is what changes the
    // second tab; without a focused instance the reference becomes empty.
    if (brhFocused_)
        brhFocused_->setValue(Focused());
    if (blhSizes_)
        tvSizes->RefreshData();
}

bool TfrmSortamentEx::ZoneActive() const {
    return zone_ && zone_->IsActive();
}

bool TfrmSortamentEx::ZoneEditMode() const {
    return zone_ && zone_->EditMode();
}

// ---- Row height and drawing ----

int TfrmSortamentEx::RowHeightFor(const QFont& font, bool singleLine, int firstPictureHeight) {
    // "Wg" covers both a tall letter and a descender. With a text height of 16, half is 8: a
    // single line gets 8 + round(21.6) = 30, the two-level form 8 + round(43.2) = 51. A first
    // picture of 40 does not fit into 30, so the row becomes 40 + 8 = 48.
    const int h = QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("Wg")).height();
    const int half = h / 2;
    int height = half + int(std::lround(half * (singleLine ? 2.7 : 5.4)));
    if (height < firstPictureHeight)
        height = firstPictureHeight + half;
    return height;
}

int TfrmSortamentEx::FirstPictureHeight() {
    // The rows share one height, and the first one stands for them all. The colours are those of
    // an unselected row without a status colour, so the picture built here can be reused when that
    // row is painted.
    auto* first =
        blhSortamentEx_ && tv->GetRecordCount() > 0 ? dynamic_cast<TSortamentEx*>(tv->GetObject(0)) : nullptr;
    if (!Alive(first))
        return 0;
    return DesignationPicture(first, palette().color(QPalette::Text), palette().color(QPalette::Base))
        .height();
}

void TfrmSortamentEx::SetSingleLine(bool on) {
    // Remembered so that SetGridFont can work out the height again in the same mode. When the
    // first picture cannot be read, its height counts as 0 and the font alone decides.
    singleLine_ = on;
    int picture = 0;
    try {
        picture = FirstPictureHeight();
    } catch (...) {
        TellLater(std::current_exception());
        picture = 0;
    }
    tv->verticalHeader()->setDefaultSectionSize(RowHeightFor(gridFont_, on, picture));
}

void TfrmSortamentEx::SetGridFont(const QFont& font) {
    SetGridViewFont(tv, font);
    // The order matters: ForgetPictures makes the font key from gridFont_, and SetSingleLine then
    // builds the first picture in the new font to measure it.
    gridFont_ = font;
    ForgetPictures();
    SetSingleLine(singleLine_);
}

void TfrmSortamentEx::SetDimensionsFont(const QFont& font) {
    SetGridViewFont(tvSizes, font);
}

void TfrmSortamentEx::ForgetPictures() {
    // Also forgets which drawing belongs to which status, so the next cell painted looks the
    // settings up again. To be called whenever something outside the comparison in
    // DesignationPicture changes, such as the designation pattern.
    pictures_.clear();
    fontKey_ = gridFont_.toString();
    for (auto& element : statusDrawings_)
        element = nullptr;
    statusDrawingsKnown_ = false;
}

TSortamentExDrawing* TfrmSortamentEx::StatusDrawing(int status) {
    // The flag is set before the lookup, so a lookup that throws is not repeated for each cell but
    // waits for the next ForgetPictures. With the settings off the three entries stay null. A
    // status outside 0 to 2 has no entry and is looked up on each call.
    if (!statusDrawingsKnown_) {
        // Looked up once per change of the drawing settings, not once per cell.
        statusDrawingsKnown_ = true;
        if (Drawing(space_))
            for (int s = 0; s < 3; ++s)
                statusDrawings_[s] = space_->GetCurrentConfig()->EnsureSortamentExDrawing(s);
    }
    if (status >= 0 && status < 3)
        return statusDrawings_[status];
    return Drawing(space_) ? space_->GetCurrentConfig()->EnsureSortamentExDrawing(status) : nullptr;
}

QImage TfrmSortamentEx::DesignationPicture(TSortamentEx* instance, const QColor& text,
                                           const QColor& background) {
    if (!Alive(instance))
        return {};
    const QString name = instance->GetName();
    const int status = instance->GetOptions();
    const QString& font = fontKey_;
    // One picture is kept per instance and reused only if name, status, font and both colours are
    // unchanged. A picture whose reading failed is kept empty and marked unread; it is reused
    // while DatabaseErrorHandedOn() holds and otherwise tried again, so a failing read is not
    // repeated for each repaint during that time.
    auto it = pictures_.find(instance);
    if (it != pictures_.end() && it->name == name && it->status == status && it->font == font &&
        it->text == text.rgba() && it->background == background.rgba() &&
        (!it->unread || DatabaseErrorHandedOn()))
        return it->image;
    TPicture picture{name, status, font, text.rgba(), background.rgba(), {}};
    // BuildDesignationBitmap takes no font or background as arguments; they travel on the
    // instance.
    instance->BackGround = background;
    instance->Font = &gridFont_;
    try {
        picture.image = BuildDesignationBitmap(instance, text);
    } catch (...) {
        TellLater(std::current_exception());
        picture.image = QImage();
        picture.unread = true;
    }
    // Taken back after success and failure alike, because it points at a member of this form and
    // the instance may outlive the form.
    instance->Font = nullptr;
    ++picturesBuilt_;
    pictures_.insert(instance, picture);
    return picture.image;
}

bool TfrmSortamentEx::StatusColumnShown() const {
    return !tv->isColumnHidden(colStatus);
}

void TfrmSortamentEx::UpdateStatusColumn() {
    // The column is worth its width only if at least one of the three statuses has a picture; the
    // search stops at the first. With the drawing settings off it is hidden.
    bool shown = false;
    if (TDrawSortamentEx* drawing = Drawing(space_)) {
        for (int status = 0; status < 3 && !shown; ++status)
            if (TSortamentExDrawing* element = space_->GetCurrentConfig()->EnsureSortamentExDrawing(status))
                shown = element->GetBitmap() != nullptr;
        Q_UNUSED(drawing);
    }
    tv->setColumnHidden(colStatus, !shown);
}

// ---- Command states ----

void TfrmSortamentEx::UpdateActions() {
    // Visibility follows mainly the tab, the edit mode and the options; enabling follows rights,
    // activity and selection. The handlers call this first because a shortcut can arrive without
    // the menu having been opened, so the states might be out of date.
    const bool onInstances = pcMain->currentIndex() == 0;
    const bool onSizes = pcMain->currentIndex() == 1;
    const bool editing = ZoneEditMode();
    const bool active = ZoneActive();
    const TdmAdmin& rights = TdmAdmin::Rights();
    TSortamentEx* focused = Focused();
    const QList<TSortamentEx*> selected = Selected();
    const int count = int(selected.size());
    // Set only when exactly one living instance is selected. A focused row without a selection
    // does not count here, although deleting does work from the focus alone.
    TSortamentEx* single = count == 1 ? selected.front() : nullptr;
    TSortamentMaterial* pair = GetSortamentMaterial();
    const osys::ClassInfo* instanceClass =
        systemHandle_ ? systemHandle_->space().model().findClass(QStringLiteral("SortamentEx")) : nullptr;
    const bool mayCreate = instanceClass && rights.CanCreateObjectOfClass(instanceClass);

    for (QAction* a :
         {ActionInsert, ActionUpdate, ActionDelete, ActionCopy, ActionOrder, ActionCategoriesManager})
        a->setVisible(onInstances && editing);

    // "Выбрать" chooses for the window's caller: only while the window offers its own select command.
    const bool choosing = selectAction_ && selectAction_->isVisible();
    ActionSelect->setVisible(choosing);
    bool selectable = false;
    if (single && choosing && active) {
        const int status = single->GetOptions();
        // Status 1 needs the right to select limited instances and status 2 the right to select
        // forbidden ones; any other status needs no special right. In addition the caller's API
        // elements, if given, must accept the class.
        const bool statusAllows = status == 1   ? rights.CanExecute(kLimitedRow)
                                  : status == 2 ? rights.CanExecute(kForbiddenRow)
                                                : true;
        const bool accepts = !apiElements_ || apiElements_->IsAvailable(single->classInfo());
        selectable = statusAllows && accepts;
    }
    ActionSelect->setEnabled(selectable);
    // The window's own select command gets the same state as the pane's, so its button and this
    // menu agree on whether the instance may be chosen.
    if (selectAction_ && selectAction_->isEnabled() != selectable)
        selectAction_->setEnabled(selectable);

    ActionInsert->setEnabled(GetTypoSizeValue() && pair && mayCreate);
    ActionUpdate->setEnabled(active && single && rights.CanChangeObject(single));
    ActionDelete->setEnabled(active && focused && rights.CanDeleteObject(focused));
    ActionCopy->setEnabled(active && count > 0 && mayCreate);
    ActionOrder->setEnabled(space_ && !space_->ReadOnly() && active && PairPattern(pair) != nullptr);
    ActionInform->setEnabled(active && single);
    ActionAddToSelected->setEnabled(active && single && bool(ClientServices().AddToFavorites));
    ActionCopyDesignationImage->setEnabled(active && single);
    ActionCopyDesignationText->setEnabled(active && single);
    // The classification leaf may have to be read, so it is asked for only if the command could be
    // offered at all. A failed read leaves the command disabled and is told later, since this
    // method runs on each focus and selection change. The analogues below are handled in the same
    // way.
    bool prototype = false;
    if ((options_ & opShowPrototype) && onInstances && focused && locate_) {
        try {
            prototype = focused->GetActiveClassificationLeaf() != nullptr;
        } catch (...) {
            TellLater(std::current_exception());
            prototype = false;
        }
    }
    ActionShowPrototype->setVisible(options_ & opShowPrototype);
    ActionShowPrototype->setEnabled(prototype);
    bool analogs = false;
    if ((options_ & opAnalogs) && onInstances && active && single && ClientServices().Analogs) {
        try {
            analogs = single->GetInhPropValue().Count() > 0;
        } catch (...) {
            TellLater(std::current_exception());
            analogs = false;
        }
    }
    ActionAnalogs->setVisible(options_ & opAnalogs);
    ActionAnalogs->setEnabled(analogs);
    ActionCategoriesManager->setEnabled(onInstances && editing && active && focused &&
                                        rights.CanChangeObject(focused) && rights.CanChange(kCategoriesRow) &&
                                        bool(ClientServices().AssignCategoriesToList));
    ActionOrderDimensions->setVisible(onSizes && editing);
    // A single size has no order to set, so at least two rows are needed. The count comes from the
    // grid, which is why BindSizes runs before this method wherever the focus moves.
    ActionOrderDimensions->setEnabled(onSizes && editing && blhSizes_ && tvSizes->GetRecordCount() > 1 &&
                                      rights.CanChange(kSizesRow));
    for (QAction* a : ActionShowAt)
        a->setEnabled(focused && locate_);
}

void TfrmSortamentEx::PreparePopup() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    miShowAt->menuAction()->setVisible(instance != nullptr);
    miCopyDesignation->menuAction()->setVisible(true);
    if (!instance)
        return;
    TSortament* sortament =
        instance->GetSortamentMaterial() ? instance->GetSortamentMaterial()->GetSortament() : nullptr;
    TMaterial* material =
        instance->GetSortamentMaterial() ? instance->GetSortamentMaterial()->GetMaterial() : nullptr;
    // Hides the destinations the instance has no link to: a sortament without a shape hides the
    // shapes entry, a material without a document hides the documents on materials. The materials
    // and sortaments entries have no test and stay visible.
    for (QAction* a : ActionShowAt) {
        bool has = true;
        switch (a->data().toInt()) {
        case lkShapes:
            has = sortament && sortament->GetShape();
            break;
        case lkProcessings:
            has = sortament && sortament->GetProcessing();
            break;
        case lkGostMat:
            has = material && material->GetGost_Mat();
            break;
        case lkGostSort:
            has = sortament && sortament->GetGost_SORT();
            break;
        case lkGostTU:
            has = instance->GetSortamentMaterial()->GetGost_TU();
            break;
        default:
            break;
        }
        a->setVisible(has);
    }
}

// ---- Commands ----

void TfrmSortamentEx::MarkApplicable(osys::Object* object) {
    // Handed to the creation and edit dialogs as a callback instead of being called after them, so
    // it takes part in their save. An instance of status 2 leaves its material's ability
    // untouched, and so does one without a pair or material.
    auto* instance = dynamic_cast<TSortamentEx*>(object);
    if (!Alive(instance) || instance->GetOptions() == 2)
        return;
    TSortamentMaterial* pair = instance->GetSortamentMaterial();
    if (TMaterial* material = pair ? pair->GetMaterial() : nullptr)
        material->SetAbility(1);
}

void TfrmSortamentEx::ActionInsertExecute() {
    UpdateActions();
    if (!ActionInsert->isEnabled())
        return;
    TSortamentMaterial* pair = GetSortamentMaterial();
    // A new instance needs the pair's technical conditions document, which UpdateActions does not
    // test; the lack is told here. The command then stays disabled until the states are next
    // computed.
    if (!pair || !Alive(pair->GetGost_TU())) {
        ShowError(Text("Невозможно создать экземпляр сортамента!\nОтсутствует ГОСТ на ТУ."));
        ActionInsert->setEnabled(false);
        return;
    }
    TMaterial* material = pair->GetMaterial();
    // Read before the wizard runs, so that a cancelled or failed creation removes the material
    // from the list only if it was not there beforehand. An entry made earlier for another reason
    // is kept.
    const bool listedBefore = InValidateMaterialList(material);
    TSortamentEx* made = nullptr;
    try {
        // The material's applicability is saved with the new instance, or taken back with it.
        made = Creator() ? Creator()(space_, pair, GetTypoSizeValue(), &MarkApplicable)
                         : CreateSortamentEx(space_, pair, GetTypoSizeValue(), &MarkApplicable);
    } catch (const std::exception& e) {
        // The wizard's block was taken back (a refused save above all): told once in the program's
        // words, never thrown through the window's event loop; the pane drops the material it listed.
        ShowCommandFailure(e, Text("новый экземпляр сортамента"));
        made = nullptr;
    }
    if (Alive(made)) {
        LocateSortamentEx(made);
    } else if (!listedBefore && Alive(material)) {
        RemoveFromValidateMaterialList(material);
        Refresh(-1);
    }
}

void TfrmSortamentEx::ActionUpdateExecute() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    if (!ActionUpdate->isEnabled() || !instance)
        return;
    // Position and row count are taken before the dialog, because the edit may move the instance
    // or take it out of this list.
    const int position = tv->GetFocusedRecordIndex();
    const int rowsBefore = tv->GetRecordCount();
    // The dialog runs its own event loop, in which the pane may be destroyed or its space closed.
    // Both are tested afterwards, before any member is touched.
    QPointer<TfrmSortamentEx> self(this);
    // The material's applicability is saved with the edit, or taken back with it.
    EditObject(instance, &DialogSettingsEdit, &MarkApplicable);
    if (!self || !blhSortamentEx_)
        return;
    ++quiet_;
    tv->RefreshData();
    tv->ClearSelection();
    // With a changed row count the old position is used, or row 0 if it no longer exists: index 4
    // of 5 rows with 4 left goes to row 0. With the same count the edited instance is looked up,
    // since it may have moved in the sort order, and the old position is the last resort.
    if (tv->GetRecordCount() != rowsBefore)
        FocusRow(position < tv->GetRecordCount() ? position : 0);
    else if (Alive(instance) && SortamentExs().contains(instance))
        tv->LocateObject(instance);
    else
        FocusRow(position);
    BindSizes();
    --quiet_;
    UpdateActions();
    // The focus was moved while quiet_ was raised, so the dependants have not heard of it. They
    // may also show values of the edited instance even if the focus stayed on its row.
    if (zone_)
        zone_->NotifyDependants();
}

void TfrmSortamentEx::ActionDeleteExecute() {
    UpdateActions();
    if (!ActionDelete->isEnabled() || !space_)
        return;
    QList<TSortamentEx*> selected = Selected();
    // Without a selected row the focused instance is deleted. Selected rows take precedence over
    // the focus.
    if (selected.isEmpty())
        if (TSortamentEx* focused = Focused())
            selected << focused;
    if (selected.isEmpty())
        return;
    TObjectSpace* space = space_;
    if (selected.size() == 1) {
        // One locked instance is refused before anything is claimed or asked. In a larger
        // selection locked ones are passed over in the loop below and reported once at the end.
        if (selected.front()->GetLocked()) {
            space->Notify(1);
            return;
        }
    }
    // The instances are claimed for deletion before anyone is asked.
    rc::TCustomRCManager* manager = DeleteModuleManager();
    // (none: no multi-user link, nothing to claim)
    std::unique_ptr<rc::TqorRCModuleDelete> module;
    if (manager) {
        module = std::make_unique<rc::TqorRCModuleDelete>(*manager);
        for (TSortamentEx* instance : selected)
            module->AddObject(instance);
        // If the claim fails, the user is not asked at all. Once it has succeeded it has to be
        // ended: by Rollback when the user declines or the deletion fails, by Commit after the
        // deletion is saved.
        if (!module->Start())
            return;
    }
    const bool yes =
        selected.size() == 1
            ? ConfirmDlg(
                  Text("Удалить \"%s\"?").replace(QLatin1String("%s"), selected.front()->GetDerivedName()))
            : ConfirmDlg(Text("Удалить выделенные объекты?"));
    if (!yes) {
        if (module)
            module->Rollback();
        return;
    }
    const int position = tv->GetFocusedRecordIndex();
    TUndoManager* undo = space->UndoManager();
    TEventJournalManager* journal = space->JournalManager();
    QList<TEventRecord> records;
    int skipped = 0;
    // Gathers the event records in memory while the deletion runs. If it fails they are dropped
    // with this object, and the journal has no entry for instances that still exist.
    TEventJournalManager collector(nullptr);
    try {
        if (undo)
            undo->BeginChanges();
        for (qsizetype i = selected.size() - 1; i >= 0; --i) {
            TSortamentEx* instance = selected[i];
            // The question ran an event loop and earlier turns of this loop delete too, so an
            // instance from the list may already be gone.
            if (!Alive(instance))
                continue;
            if (instance->GetLocked()) {
                ++skipped;
                continue;
            }
            // Written before the deletion, while the instance can still be read.
            WriteSortamentExEvent(instance, &collector);
            instance->deleteObject();
        }
        if (undo)
            undo->CommitChanges();
    } catch (const std::exception& e) {
        // The exception may come from the opening or the saving of the block as well, so the block
        // is cancelled only if it is still open.
        if (undo && undo->InChanges())
            undo->CancelChanges();
        if (module)
            module->Rollback();
        // The instances are back: the pane and those that show its focused instance (the properties
        // pane let go of it as it was deleted) show it again before the user is told.
        Refresh(position);
        if (zone_)
            zone_->NotifyDependants();
        ShowCommandFailure(e, Text("удаление экземпляров сортамента"));
        return;
    }
    if (module)
        module->Commit();
    // The records go only after the deletion is saved.
    if (journal && journal->Enabled()) {
        for (const TEventRecord& record : collector.Base().Records)
            journal->Write(record);
        if (journal->Levels().Count() == 0)
            journal->WriteJournal();
    }
    if (skipped > 0)
        space->Notify(2);
    ++quiet_;
    tv->RefreshData();
    tv->ClearSelection();
    // The same position now holds the row that followed the deleted one. With the last of 10 rows
    // deleted, position 9 is no longer below 9 and row 8 gets the focus. If nothing is left, the
    // result is -1, and FocusRow does nothing on an empty grid.
    FocusRow(position < tv->GetRecordCount() ? position : tv->GetRecordCount() - 1);
    BindSizes();
    --quiet_;
    UpdateActions();
    if (zone_)
        zone_->NotifyDependants();
}

void TfrmSortamentEx::ActionCopyExecute() {
    UpdateActions();
    if (!ActionCopy->isEnabled())
        return;
    for (TSortamentEx* instance : Selected())
        ClipBoard()->Add(instance);
}

void TfrmSortamentEx::ActionInformExecute() {
    UpdateActions();
    if (TSortamentEx* instance = Focused(); instance && ActionInform->isEnabled())
        ShowObjectInfo(instance);
}

void TfrmSortamentEx::ActionOrderExecute() {
    UpdateActions();
    TDesignationPattern* pattern = PairPattern(GetSortamentMaterial());
    if (!ActionOrder->isEnabled() || !pattern || !ClientServices().ShowDesignationPatternEditor)
        return;
    ClientServices().ShowDesignationPatternEditor(space_, 1, pattern, 1);
    // The editor may have changed the order of the rows, so they are read again; -1 keeps the
    // focus on the same instance wherever it now stands.
    Refresh(-1);
}

void TfrmSortamentEx::ActionAddToSelectedExecute() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    if (!instance || !ActionAddToSelected->isEnabled())
        return;
    // The kind of the window's tree zone (the first zone that has one), the sortaments without one.
    int kind = lkSortaments;
    if (TZonesManager* manager = zone_ ? zone_->GetManager() : nullptr)
        for (int i = 0; i < manager->Zones().Count(); ++i)
            if (const int k = manager->Zones().Items(i)->GetLocationKind(); k >= 0) {
                kind = k;
                break;
            }
    std::unique_ptr<TLocationObject> location =
        TLocationObject::CreateForObject(instance, nullptr, kind, &instance->space());
    // An instance that has no place in that kind of tree gives no location or an empty one, and
    // nothing is added then.
    if (location && location->GetCount() > 0)
        ClientServices().AddToFavorites(location->GetText(), 2,
                                        clientForm_ ? static_cast<QWidget*>(clientForm_) : this);
}

void TfrmSortamentEx::ActionSelectExecute() {
    UpdateActions();
    // The pane does not choose anything itself: it triggers the window's action, and the window
    // takes the instance from the zone.
    if (ActionSelect->isVisible() && ActionSelect->isEnabled() && selectAction_)
        selectAction_->trigger();
}

void TfrmSortamentEx::ActionShowPrototypeExecute() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    if (!instance || !ActionShowPrototype->isEnabled())
        return;
    // The location is built for the classification leaf, not for the instance, so the catalogue
    // opens on the classifier entry the instance is matched to.
    osys::Object* leaf = instance->GetActiveClassificationLeaf();
    std::unique_ptr<TLocationObject> location =
        leaf ? TLocationObject::CreateForObject(leaf, nullptr, lkClassifier, &instance->space()) : nullptr;
    if (location && location->GetCount() > 0 && locate_)
        locate_(location->GetText(), 1 | 2 | 4);
}

void TfrmSortamentEx::ShowAt(int kind) {
    UpdateActions();
    TSortamentEx* instance = Focused();
    if (!instance || !locate_)
        return;
    // The kind decides in which tree the instance's place is expressed, so one method serves all
    // the entries of the submenu. Without a place in that tree nothing is opened.
    std::unique_ptr<TLocationObject> location =
        TLocationObject::CreateForObject(instance, nullptr, kind, &instance->space());
    if (location && location->GetCount() > 0)
        locate_(location->GetText(), 1 | 2 | 4);
}

void TfrmSortamentEx::ActionAnalogsExecute() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    if (!instance || !ActionAnalogs->isEnabled())
        return;
    TClientServices::TWindowArgs args;
    args.owner = clientForm_ ? static_cast<QWidget*>(clientForm_) : this;
    args.editing = ZoneEditMode();
    args.locate = locate_;
    args.start = instance;
    ClientServices().Analogs(args);
}

void TfrmSortamentEx::ActionCategoriesManagerExecute() {
    UpdateActions();
    if (!ActionCategoriesManager->isEnabled())
        return;
    std::vector<osys::Object*> objects;
    for (TSortamentEx* instance : Selected())
        objects.push_back(instance);
    TClientServices::TWindowArgs args;
    args.owner = this;
    args.editing = ZoneEditMode();
    // The rows are read again only when the service answers true; the focused instance keeps the
    // focus if it is still listed.
    if (ClientServices().AssignCategoriesToList(objects, args))
        Refresh(-1);
}

void TfrmSortamentEx::ActionOrderDimensionsExecute() {
    UpdateActions();
    TSortamentEx* instance = Focused();
    TSortamentMaterial* pair = instance ? instance->GetSortamentMaterial() : nullptr;
    if (!ActionOrderDimensions->isEnabled() || !pair)
        return;
    // The order belongs to the sortament, not to this instance, so it also holds for the
    // sortament's other instances. Only the sizes grid is read again, as the instance list does
    // not depend on it.
    if (ShowSortamentDefSizesOrdering(space_, pair->GetSortament()))
        BindSizes();
}

void TfrmSortamentEx::ActionCopyDesignationImageExecute() {
    UpdateActions();
    if (TSortamentEx* instance = Focused(); instance && ActionCopyDesignationImage->isEnabled())
        CopyDesignationImageToClipboard(instance, &gridFont_);
}

void TfrmSortamentEx::ActionCopyDesignationTextExecute() {
    UpdateActions();
    if (TSortamentEx* instance = Focused(); instance && ActionCopyDesignationText->isEnabled())
        QGuiApplication::clipboard()->setText(instance->GetDisplayValue());
}

void TfrmSortamentEx::tvDblClick() {
    UpdateActions();
    // Opens the editor where editing is possible and the details otherwise. In view mode
    // ActionUpdate is hidden, and a user without the right to change the instance finds it
    // disabled; both get the details window.
    if (ActionUpdate->isVisible() && ActionUpdate->isEnabled())
        ActionUpdate->trigger();
    else if (ActionInform->isEnabled())
        ActionInform->trigger();
}

void RegisterSortamentExPane() {
    // Makes the pane available as a service, so a window can add it to its zones without knowing
    // the zone's class. Has to run before the first window asks for it.
    ClientServices().SortamentExZone = [](TZonesManager& manager) -> TCustomZone* {
        return manager.AddZone<TSortamentExZone>();
    };
}
