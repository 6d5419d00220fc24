/*
 * Draws and drives the grids that show object lists: a navigator bar, cell delegates, a table
 * view, its object-bound and banded descendants, a card view and column fitting. In the bound
 * views a move of the current row raises focusedRecordChanged, which sets the list handle's index,
 * then the reference handle, then calls the window's callback. The other way, SyncFocusedRecord
 * and LocateObject read the handle's index and focus that row. The delegates paint the cell
 * background first and their own content over it, and use the same rectangle for painting and for
 * mouse hits.
 */
#include "Client/ui/grids/GridViews.h"

#include "Client/base/SlotGuard.h"
#include "Client/model/ObjectImageIndex.h"
#include "Client/ui/CommonUtilsDM.h"
#include "Client/ui/ImageList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

// ---- GridNavigator ----

namespace {

// The buttons of each macro, by navigator index.
struct MacroButtons {
    TNavigatorMacro macro;
    int first;
    int last;
};
// Both ends are inclusive, and the ranges cover 0 to 14 without gap or overlap. An overlap would
// let the later entry decide a shared button's visibility in applyMacros.
constexpr MacroButtons macroButtons[] = {
    {nmNavigation, 0, 5}, {nmEdit, 6, 10}, {nmRefresh, 11, 11}, {nmBookMarks, 12, 13}, {nmFilter, 14, 14},
};

// The order is the button index that buttonClicked carries; GridTableView::navigator() relies on
// the first six being the moves.
const char* const buttonTexts[GridNavigator::ButtonCount] = {
    "|<", "<<", "<", ">", ">>", ">|", "+", "-", "^", "v", "x", "*", "b", "g", "f",
};

} // namespace

GridNavigator::GridNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        buttons_[i] = new QToolButton(this);
        buttons_[i]->setText(QString::fromLatin1(buttonTexts[i]));
        layout->addWidget(buttons_[i]);
        // The index is captured by value, so the button still sends its own number after the loop
        // has moved on.
        ConnectGuarded(buttons_[i], &QToolButton::clicked, this, [this, i] { emit buttonClicked(i); });
    }
    layout->addStretch();
}

QToolButton* GridNavigator::button(int index) const {
    return index >= 0 && index < ButtonCount ? buttons_[index] : nullptr;
}

void GridNavigator::applyMacros(TNavigatorMacros macros) {
    // Visibility is set both ways, so a call replaces the earlier choice instead of adding to it:
    // with nmEdit alone, buttons 6 to 10 show and the others hide.
    for (const MacroButtons& m : macroButtons)
        for (int i = m.first; i <= m.last; ++i)
            buttons_[i]->setVisible(macros.testFlag(m.macro));
}

// ---- Column kinds ----

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    // A style option may come without a widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}

// The cell's background and frame as the view draws them, without its text or picture.
void DrawEmptyCell(QPainter* painter, QStyleOptionViewItem& cell) {
    cell.text.clear();
    cell.icon = QIcon();
    StyleOf(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

QRect Centred(const QRect& cell, const QSize& size) {
    // A 16 pixel wide picture in a cell at x 10 of width 100 starts at 10 + 84 / 2 = 52. A size
    // larger than the cell gives a negative offset and sticks out evenly on both sides.
    return QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace

void TOwnDrawnCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base call fills text and icon from the model, so the clearing has to follow it. With the
    // two feature flags gone as well, the style lays out no room for them.
    option->text.clear();
    option->icon = QIcon();
    option->features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
}

TGridPictureDelegate::TGridPictureDelegate(TGridPictureEvent picture, const QSize& size, QObject* parent)
    : QStyledItemDelegate(parent), picture_(std::move(picture)), size_(size) {}

QIcon TGridPictureDelegate::Picture(const QModelIndex& index) const {
    try {
        return picture_ ? picture_(index) : QIcon();
    } catch (...) {
        // An exception must not escape into Qt's painting, so it is handed over for telling later
        // and the cell stays without a picture.
        TellLater(std::current_exception());
        return {};
    }
}

void TGridPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The background comes first, as it would cover a picture painted before it. An empty icon
    // then leaves a plain cell that still shows its selection.
    DrawEmptyCell(painter, cell);
    const QIcon icon = Picture(index);
    if (!icon.isNull())
        icon.paint(painter, Centred(option.rect, size_));
}

QSize TGridPictureDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Two pixels are left free on each side: a 16 by 16 picture asks for 20 by 20.
    return size_ + QSize(4, 4);
}

TGridCheckBoxDelegate::TGridCheckBoxDelegate(const QString& checkedText, const QString& uncheckedText,
                                             QObject* parent)
    : QStyledItemDelegate(parent), checked_(checkedText), unchecked_(uncheckedText) {}

bool TGridCheckBoxDelegate::IsChecked(const QModelIndex& index) const {
    // The checked text must match in case, whereas "true" is taken in any case, which is also how
    // a boolean value reads as text. Any other content, including an empty cell, counts as
    // unchecked.
    const QString text = index.data(Qt::EditRole).toString().trimmed();
    return text == checked_ || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QRect TGridCheckBoxDelegate::CheckRect(const QStyleOptionViewItem& option) {
    QStyle* style = StyleOf(option);
    // Painting and the mouse test both take the box from here, so a click counts exactly where the
    // box is drawn.
    return Centred(option.rect,
                   QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)));
}

void TGridCheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    DrawEmptyCell(painter, cell);
    QStyleOptionViewItem box = cell;
    box.rect = CheckRect(option);
    // The state is assigned anew, so the row's selected and focused flags do not reach the box. A
    // cell that is not editable shows its box disabled.
    box.state = (IsChecked(index) ? QStyle::State_On : QStyle::State_Off) |
                (index.flags() & Qt::ItemIsEditable ? QStyle::State_Enabled : QStyle::State_None);
    StyleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

bool TGridCheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A false answer leaves the event to the view; a true one marks it as handled. A mouse release
    // must be a left click within the box, while the keys work wherever the mouse is.
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CheckRect(option).contains(mouse->position().toPoint()))
            return false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The release before it switched the box already.
        return CheckRect(option).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // A read-only cell swallows the click or key without a change.
    if (!model || !(index.flags() & Qt::ItemIsEditable))
        return true;
    // Writes the opposite text through the edit role. With the texts "1" and "0", a cell holding
    // "1" becomes "0", and one holding "true" becomes "0" too.
    model->setData(index, IsChecked(index) ? unchecked_ : checked_, Qt::EditRole);
    return true;
}

// ---- TGridEllipsisDelegate ----

TGridEllipsisDelegate::TGridEllipsisDelegate(TCellHandler pressed, QObject* parent)
    : QStyledItemDelegate(parent), Pressed(std::move(pressed)) {}

QRect TGridEllipsisDelegate::ButtonRect(const QRect& cell) {
    // The button is as wide as the cell is high, up to 20 pixels. QRect::right() is the last pixel
    // inside, hence the + 1: in a cell of x 0 to 199 and height 24 the button covers 180 to 199.
    const int width = qMin(cell.height(), 20);
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

bool TGridEllipsisDelegate::HasButton(const QModelIndex& index) const {
    if (!index.isValid())
        return false;
    // Without a view to ask for the current row, all valid cells have the button.
    if (!currentRowOf_)
        return true;
    const QModelIndex current = currentRowOf_->currentIndex();
    // The parent is compared as well, because in a tree the same row number occurs under different
    // parents.
    return current.isValid() && current.row() == index.row() && current.parent() == index.parent();
}

void TGridEllipsisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (!HasButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text = option;
    // The text ends right before the button: if that starts at 180, the text's last pixel is 179,
    // so a long text is cut short there and not painted beneath it.
    text.rect.setRight(ButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Raised;
    // An unset Enabled counts as yes; editorEvent applies the same test before it calls Pressed.
    if (!Enabled || Enabled(index))
        button.state |= QStyle::State_Enabled;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

bool TGridEllipsisDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && HasButton(index)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            ButtonRect(option.rect).contains(mouse->position().toPoint())) {
            if (Pressed && (!Enabled || Enabled(index)))
                Pressed(index);
            // A click on a disabled button is used up too, so it does not go on to the base
            // delegate as a click on the cell.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- GridTableView ----

GridTableView::GridTableView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
}

void GridTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // QTableView::setModel installs a new selection model, so the guard has to be applied again
    // after each change of model.
    GuardSelection(this);
}

int GridTableView::GetRecordCount() const {
    return model() ? model()->rowCount() : 0;
}

QModelIndex GridTableView::GetRecord(int index) const {
    return model() ? model()->index(index, 0) : QModelIndex();
}

QModelIndex GridTableView::GetFocusedRecord() const {
    return GetRecord(GetFocusedRecordIndex());
}

int GridTableView::GetFocusedRecordIndex() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

bool GridTableView::SetFocusedRecordIndex(int index) {
    if (index < 0 || index >= GetRecordCount())
        return false;
    // NoUpdate moves the current record and leaves the selection as it was, unlike FocusRecord,
    // which selects the row too.
    selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::NoUpdate);
    return true;
}

void GridTableView::FocusRecord(int index) {
    if (index < 0 || index >= GetRecordCount())
        return;
    const QModelIndex i = model()->index(index, 0);
    // Select without Clear adds the row to what is selected already; a caller that wants this row
    // alone clears the selection first, as LocateObject does.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(i);
}

void GridTableView::ScrollToRecord(int index) {
    SetFocusedRecordIndex(index);
}

int GridTableView::GetSelectedRecordCount() const {
    // Qt's selectedRows() reports rows selected across all their columns; a row with a few
    // selected cells is not counted.
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

int GridTableView::GetSelectedRecord(int i) const {
    if (!selectionModel())
        return -1;
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt gives the rows in no promised order, so they are sorted and i counts from the top: with
    // rows 7, 2 and 5 selected, 0 answers 2, 2 answers 7 and 3 answers -1.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return i >= 0 && i < rows.size() ? rows[i].row() : -1;
}

void GridTableView::ClearSelection() {
    if (selectionModel())
        selectionModel()->clearSelection();
}

void GridTableView::SelectAll() {
    selectAll();
}

GridNavigator* GridTableView::navigator() {
    if (!navigator_) {
        navigator_ = new GridNavigator(this);
        connect(navigator_, &GridNavigator::buttonClicked, this, [this](int b) {
            const int last = GetRecordCount() - 1;
            const int at = GetFocusedRecordIndex();
            // The inner qMax avoids a division by zero when there is no row to measure, the outer
            // one makes a page at least one record. A viewport of 300 with rows of 30 gives a page
            // of 10.
            const int page = qMax(1, viewport()->height() / qMax(1, rowHeight(0)));
            const int to[] = {0, at - page, at - 1, at + 1, at + page, last};
            // The index test must precede to[b], which has six entries; higher buttons do nothing
            // here. Targets are held within the list: from record 4 of 25, a page of 10 up gives
            // -6 and lands on 0. With no focused record, "next" goes from -1 to 0.
            if (b <= 5 && last >= 0)
                FocusRecord(qBound(0, to[b], last));
        });
    }
    return navigator_;
}

void GridTableView::SetNavigatorMacros(TNavigatorMacros macros) {
    macros_ = macros;
    navigator()->applyMacros(macros);
}

void GridTableView::SetColumnPicture(int column, TGridPictureEvent picture, const QSize& size) {
    QAbstractItemDelegate* old = itemDelegateForColumn(column);
    setItemDelegateForColumn(column, new TGridPictureDelegate(std::move(picture), size, this));
    // The old delegate is deleted once the new one is in place, so the column does not refer to a
    // freed object in between. Deleting null, when the column had none, does nothing.
    delete old;
    setColumnWidth(column, size.width() + 8);
}

void GridTableView::SetColumnCheckBox(int column, const QString& checkedText, const QString& uncheckedText) {
    QAbstractItemDelegate* old = itemDelegateForColumn(column);
    setItemDelegateForColumn(column, new TGridCheckBoxDelegate(checkedText, uncheckedText, this));
    delete old;
}

void GridTableView::contextMenuEvent(QContextMenuEvent* event) {
    lastPopupShown_ = false;
    if (!popupHandler_) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // The event is accepted unless the handler below changes this, so with a handler installed but
    // no menu the request ends here.
    bool handled = true;
    if (popupMenu_) {
        int visible = 0;
        // A menu whose actions are all hidden, or that has just separators left, is not popped up,
        // and lastPopupShown_ stays false.
        for (QAction* a : popupMenu_->actions())
            if (a->isVisible() && !a->isSeparator())
                ++visible;
        if (visible > 0) {
            lastPopupShown_ = true;
            if (popupExec)
                popupExec(popupMenu_, event->globalPos());
            else
                popupMenu_->popup(event->globalPos());
        }
        // The grid's own handler runs after the menu, whether it popped up or not.
        if (OnContextPopup)
            OnContextPopup(event->pos(), handled);
    }
    event->setAccepted(handled);
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moving to another column of the same row sends nothing. Losing the current record sends -1.
    if (current.row() != previous.row() || current.isValid() != previous.isValid())
        emit focusedRecordChanged(current.isValid() ? current.row() : -1);
}

// ---- BoldGridViewBase ----

BoldGridViewBase::BoldGridViewBase(QWidget* parent) : GridTableView(parent) {
    setModel(&model_);
    // The focus follower: the handle, the reference handle, then the window.
    connect(this, &GridTableView::focusedRecordChanged, this, [this](int row) {
        // The row may be -1, which leaves the handle without a current element. The handle is set
        // first, so the callback at the end already finds it on the new row.
        if (osys::ListHandle* h = GetBoldHandle())
            h->setCurrentIndex(row);
        SyncReferenceHandle();
        if (OnCurrentBoldObjectChanged)
            OnCurrentBoldObjectChanged(this);
    });
}

int BoldGridViewBase::AddColumn(const QString& expression, const QString& caption) {
    return model_.addColumn(expression, caption);
}

void BoldGridViewBase::SetOnGetElementValue(osys::ObjectListModel::GetElementValue hook) {
    model_.setOnGetElementValue(std::move(hook));
}

void BoldGridViewBase::SetColumnObjectPicture(int column) {
    SetColumnPicture(column, [this](const QModelIndex& index) {
        osys::Object* object = GetObject(index.row());
        TdmCommonUtils* dm = dmCommonUtils();
        // A cell may be painted while its object is deleted or the shared image list is absent; it
        // then stays blank, as it does for a negative picture index.
        if (!object || object->isDeleted() || !dm || !dm->ImageListTreeView)
            return QIcon();
        const int picture = GetObjectImageIndex(object);
        return picture < 0 ? QIcon() : dm->ImageListTreeView->Icon(picture);
    });
}

void BoldGridViewBase::SetBoldHandle(osys::ListHandle* handle) {
    model_.setListHandle(handle);
}

void BoldGridViewBase::RefreshData() {
    osys::displayAll();
    model_.refreshAll();
    // The focus is set last, from the handle's index, when the rows have been read again.
    SyncFocusedRecord();
}

osys::Object* BoldGridViewBase::GetFocusedObject() const {
    return model_.objectAt(GetFocusedRecordIndex());
}

osys::Object* BoldGridViewBase::GetObject(int index) const {
    return model_.objectAt(index);
}

void BoldGridViewBase::LocateObject(osys::Object* object) {
    osys::ListHandle* h = GetBoldHandle();
    if (!h)
        return;
    osys::displayAll(); // the rows are those of the list the handle reads
    // The row is looked up after the refresh and goes through the handle; FocusRecord then uses
    // the index the handle reports. If that is -1, nothing is focused and the selection stays
    // empty.
    h->setCurrentIndex(model_.rowOf(object));
    ClearSelection();
    FocusRecord(h->currentIndex());
}

int BoldGridViewBase::GetCurrentIndex() const {
    osys::ListHandle* h = GetBoldHandle();
    return h ? h->currentIndex() : -1;
}

void BoldGridViewBase::SyncFocusedRecord() {
    const int at = GetCurrentIndex();
    // Without a current element the first record is taken. In an empty grid FocusRecord refuses 0,
    // because 0 is not below the record count.
    FocusRecord(at < 0 ? 0 : at);
}

void BoldGridViewBase::GetSelectedObjects(QList<osys::Object*>& list) const {
    const int n = GetSelectedRecordCount();
    auto add = [&list](osys::Object* o) {
        if (o && !list.contains(o))
            list << o;
    };
    // Objects are collected from the top row down; rows without an object and repeats are left
    // out.
    for (int i = 0; i < n; ++i)
        add(model_.objectAt(GetSelectedRecord(i)));
    // The focused object stands in when no row is selected. Selected rows that yield no object do
    // not bring it in, since n counts rows.
    if (n == 0)
        add(GetFocusedObject());
}

void BoldGridViewBase::GetSelectedObjectList(osys::ObjectList& list) const {
    QList<osys::Object*> objects;
    GetSelectedObjects(objects);
    // The caller's list is added to, not cleared, and objects already in it are not added twice.
    for (osys::Object* o : objects)
        if (!list.contains(o))
            list.add(o);
}

void BoldGridViewBase::SyncReferenceHandle() {
    if (reference_)
        reference_->setValue(GetFocusedObject());
}

// ---- TcxBoldGridBandedTableView ----

namespace {

// The band captions above the column header.
class BandHeader : public QWidget {
public:
    BandHeader(QTableView* view, const std::function<void(QPainter&)>& paint)
        : QWidget(view), paint_(paint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

} // namespace

TcxBoldGridBandedTableView::TcxBoldGridBandedTableView(QWidget* parent) : BoldGridViewBase(parent) {
    SetPopupHandlerInstalled(false);
    bandHeader_ = new BandHeader(this, [this](QPainter& p) {
        for (const Band& b : bands_) {
            // This position already allows for horizontal scrolling, and the band header starts at
            // the viewport's left edge, so it can be used as it is.
            const int x = columnViewportPosition(b.first);
            int w = 0;
            for (int c = b.first; c < b.first + b.count; ++c)
                w += columnWidth(c);
            // drawRect's outline reaches one pixel beyond the rectangle's size, hence the - 1:
            // columns of 80 and 60 give a width of 139 and a frame of 140 pixels.
            const QRect r(x, 0, w - 1, bandHeader_->height() - 1);
            p.drawRect(r);
            p.drawText(r, Qt::AlignCenter, b.caption);
        }
    });
    // The bands are computed from column widths and scroll position at painting time, so a change
    // of either must repaint them.
    connect(horizontalHeader(), &QHeaderView::sectionResized, bandHeader_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, bandHeader_, qOverload<>(&QWidget::update));
}

void TcxBoldGridBandedTableView::AddBand(const QString& caption, int first, int count) {
    bands_ << Band{caption, first, count};
    // The first band needs room above the column header, which is made there.
    updateGeometries();
}

QStringList TcxBoldGridBandedTableView::BandCaptions() const {
    QStringList out;
    for (const Band& b : bands_)
        out << b.caption;
    return out;
}

void TcxBoldGridBandedTableView::SyncFocusedRecord() {
    // Overridden to move the current record without selecting it, where the base class selects the
    // row as well.
    const int at = GetCurrentIndex();
    SetFocusedRecordIndex(at < 0 ? 0 : at);
}

void TcxBoldGridBandedTableView::updateGeometries() {
    // The base call sets the margins for the column header alone, so the larger top margin has to
    // be put in after it.
    BoldGridViewBase::updateGeometries();
    // A layout may be asked for before the constructor has made the band header.
    if (!bandHeader_)
        return;
    // The band strip is as high as the column header. With a header of 24 the top margin becomes
    // 48: bands start 48 above the viewport, column captions 24 above it. Without bands the strip
    // has height 0 and is hidden.
    const int h = bands_.isEmpty() ? 0 : horizontalHeader()->height();
    const QMargins m = viewportMargins();
    const int headerHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    setViewportMargins(m.left(), headerHeight + h, m.right(), m.bottom());
    // Read after the margins are set, since they move the viewport that both headers are placed
    // by.
    const QRect vg = viewport()->geometry();
    bandHeader_->setGeometry(vg.left(), vg.top() - headerHeight - h, vg.width(), h);
    horizontalHeader()->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
    bandHeader_->setVisible(h > 0);
}

// ---- TcxBoldGridCardView ----

namespace {

// A card: "caption: value" per column of the record.
class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QAbstractItemModel* m = index.model();
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight());
        p->drawRect(option.rect.adjusted(1, 1, -2, -2));
        const int lh = option.fontMetrics.height();
        // The list view passes one index per record; the card reads all columns of that row
        // itself.
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString line = m->headerData(c, Qt::Horizontal).toString() + QStringLiteral(": ") +
                                 m->index(index.row(), c).data().toString();
            // Lines are stacked by the font height: at 16 pixels the third column starts at 4 + 2
            // * 16 = 36. The columns follow the order of the AddRow calls.
            p->drawText(option.rect.adjusted(6, 4 + c * lh, -6, 0), Qt::AlignLeft | Qt::AlignTop, line);
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Must agree with paint: three lines of 16 give 8 + 48 = 56, that is 4 pixels above and 4
        // below the text.
        return {220, 8 + index.model()->columnCount() * option.fontMetrics.height()};
    }
};

} // namespace

TcxBoldGridCardView::TcxBoldGridCardView(QWidget* parent) : QListView(parent) {
    setModel(&model_);
    setItemDelegate(new CardDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Lays the cards out again when the view is resized, so the number per line follows its width.
    setResizeMode(QListView::Adjust);
    setSpacing(4);
}

int TcxBoldGridCardView::AddRow(const QString& expression, const QString& caption) {
    // A row of the card is a column of the model, so the answer is a model column number.
    return model_.addColumn(expression, caption);
}

void TcxBoldGridCardView::SetBoldHandle(osys::ListHandle* handle) {
    model_.setListHandle(handle);
}

osys::Object* TcxBoldGridCardView::GetFocusedObject() const {
    return currentIndex().isValid() ? model_.objectAt(currentIndex().row()) : nullptr;
}

namespace {

QHeaderView* ColumnHeader(QAbstractItemView* view) {
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    // Other views, such as a list, have no column header; both fitting functions then do nothing.
    return nullptr;
}

// What the column's shown texts and its caption need, as the view and its header measure them.
int ColumnTextWidth(QAbstractItemView* view, QHeaderView* header, int column) {
    // A hidden caption needs no room. Otherwise the wider one wins: texts of 70 and a caption of
    // 90 give 90.
    const int caption = header->isHidden() ? 0 : header->sectionSizeHint(column);
    return std::max(view->sizeHintForColumn(column), caption);
}

// The last column takes the rest of the row, but never less than its caption: a stretched last section
// keeps at least the size it was last given, and the view scrolls where the row is narrower.
void KeepLastCaptionWhole(QHeaderView* header, int columns) {
    const int last = columns - 1;
    // With no columns last is -1 and nothing is touched. A section already wide enough keeps its
    // size.
    if (last >= 0 && !header->isHidden() && !header->isSectionHidden(last) &&
        header->sectionSize(last) < header->sectionSizeHint(last))
        header->resizeSection(last, header->sectionSizeHint(last));
}

} // namespace

void FitColumnsToTexts(QAbstractItemView* view) {
    QHeaderView* header = ColumnHeader(view);
    if (!header || !view->model())
        return;
    // Sets the widths outright, so a column can also become narrower; the last one is left to
    // KeepLastCaptionWhole.
    for (int column = 0; column + 1 < view->model()->columnCount(); ++column)
        header->resizeSection(column, ColumnTextWidth(view, header, column));
    KeepLastCaptionWhole(header, view->model()->columnCount());
}

void KeepColumnsFitToTexts(QAbstractItemView* view) {
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!ColumnHeader(view) || !model)
        return;
    // A model may still tell of its rows while the view is destroyed: a QTableWidget's own model clears
    // itself when the widget part deletes the children, after the view's header went and with the item
    // view part gone. The view is asked through its QObject part what it still is (while only its widget
    // part is left it is no item view), and the fitting follows only the model the view still shows; the
    // header is looked up each time, never kept.
    QObject* const object = view;
    const auto widen = [view, object, model] {
        if (qobject_cast<QAbstractItemView*>(object) != view || view->model() != model)
            return;
        QHeaderView* header = ColumnHeader(view);
        if (!header)
            return;
        // Columns here grow but do not shrink: one the user drew to 200 stays so when its texts
        // need 120, and goes to 230 when a new row needs that. Hidden columns are left alone.
        for (int column = 0; column + 1 < model->columnCount(); ++column)
            if (!header->isSectionHidden(column))
                header->resizeSection(
                    column, std::max(header->sectionSize(column), ColumnTextWidth(view, header, column)));
        KeepLastCaptionWhole(header, model->columnCount());
    };
    // Fits the rows already there, for which no signal will come.
    widen();
    // Rows come and go with the list the view follows; a text changed in place keeps the width the
    // user may have given the column.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, widen);
    // The view is the context object of these connections, so Qt drops them with it, and the
    // captured pointers do not outlive their use.
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, widen);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, widen);
}
