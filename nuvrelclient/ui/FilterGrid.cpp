/*
 * Builds a grid of two tree lists, an edit row for filters above a list of table rows, and keeps
 * their columns aligned. Setup runs in order: ClearColumns, AddBand, AddColumn, then
 * FinishColumns, which adds the spacer, the single filter row and its editors. User actions in the
 * filter row leave as signals, and the owner answers through calls such as SetCellText, SetChoices
 * or SortRows. The filter header is the master for column order and widths, and SyncColumns copies
 * both to the rows list. Rows are loaded between BeginFill and EndFill.
 */
#include "nuvrelclient/ui/FilterGrid.h"

#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/trees/TreesModule.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// Qt keeps override cursors on a stack, so nested objects work: the hourglass goes away when the
// outermost one is destroyed.
TWaitCursor::TWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

// Translation comes first, then the separators of the translated text are changed. With a decimal
// comma "1.5" becomes "1,5"; with a decimal point "1,5" becomes "1.5".
QString ShownGridValue(const QString& value, bool isReal) {
    QString text = TranslateDataText(value);
    if (isReal) {
        const QString separator = QLocale().decimalPoint();
        text.replace(',', separator).replace('.', separator);
    }
    return text;
}

QString GridValueType(TColValueType type) {
    switch (type) {
    case ctReal:
        return QStringLiteral("Float");
    case ctBoolean:
        return QStringLiteral("Boolean");
    default:
        return QStringLiteral("String");
    }
}

bool TGridItem::operator<(const QTreeWidgetItem& other) const {
    QTreeWidget* tree = treeWidget();
    if (!tree)
        return QTreeWidgetItem::operator<(other);
    // The tree sorts ascending by this order and reverses it itself for a descending sort.
    const Qt::SortOrder order = tree->header()->sortIndicatorOrder();
    // For a descending sort the tree calls this with the two rows swapped, and the flipped test
    // below cancels that swap. In both directions the row for which CompareTreeNodesByColumns
    // gives a negative result therefore comes first. The order is read from the row's own tree, so
    // the hidden header of the rows list must carry the right indicator.
    const int result = TDMnvTrees::CompareTreeNodesByColumns(tree, const_cast<TGridItem*>(this),
                                                             const_cast<QTreeWidgetItem*>(&other));
    return order == Qt::DescendingOrder ? result > 0 : result < 0;
}

// The captions of the bands over their columns.
class TBandStrip : public QWidget {
public:
    // Draws one captioned frame over each run of adjacent shown columns that share a band. It
    // reads the filter header at paint time and stores no geometry, so whatever moves, resizes,
    // hides or scrolls columns has to call update() on it.
    explicit TBandStrip(TFilterGrid* grid) : QWidget(grid), fGrid(grid) {
        setFixedHeight(fontMetrics().height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QHeaderView* header = fGrid->tlFilters->header();
        // Section positions are relative to the viewport of the filter list; this shift turns them
        // into the strip's own coordinates.
        const int offset = fGrid->tlFilters->viewport()->mapTo(fGrid, QPoint(0, 0)).x() - x();
        int start = -1, band = -1, left = 0, right = 0;
        // Draws the run collected so far. The band is still -1 before the first column, so the
        // first call draws nothing.
        const auto flush = [&] {
            if (band < 0 || right <= left)
                return;
            const QRect r(left, 0, right - left, height() - 1);
            p.drawRect(r);
            p.drawText(r, Qt::AlignCenter, fGrid->BandCaption(band));
        };
        // Walks the columns in visible order and closes a run when the band changes. Three columns
        // 80 wide in bands 0, 0, 1 give frames over 0 to 160 and 160 to 240. The spacer's index
        // equals ColumnCount(), so it gets no frame.
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (c >= fGrid->ColumnCount() || header->isSectionHidden(c))
                continue;
            const int b = fGrid->BandOf(c);
            const int x = header->sectionViewportPosition(c) + offset;
            if (b != band) {
                flush();
                band = b;
                start = v;
                left = x;
            }
            right = x + header->sectionSize(c);
        }
        Q_UNUSED(start);
        // The last run has no following column to close it.
        flush();
    }

private:
    TFilterGrid* fGrid;
};

TFilterGrid::TFilterGrid(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fBandStrip = new TBandStrip(this);
    tlFilters = new QTreeWidget(this);
    tlRows = new QTreeWidget(this);
    layout->addWidget(fBandStrip);
    layout->addWidget(tlFilters);
    layout->addWidget(tlRows, 1);

    tlFilters->setRootIsDecorated(false);
    // Strip and filter row together take 65 pixels: a font height of 14 makes the strip 20 high
    // and leaves 45 here.
    tlFilters->setFixedHeight(65 - fBandStrip->height());
    tlFilters->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tlFilters->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tlFilters->setSelectionMode(QAbstractItemView::NoSelection);
    tlFilters->header()->setSectionsMovable(true);
    tlFilters->header()->setSectionsClickable(true);
    tlFilters->header()->setStretchLastSection(false);
    tlFilters->header()->setSortIndicatorShown(true);
    // Mouse events of an item view arrive at its viewport, while the key and resize events wanted
    // from the rows list arrive at the list itself, hence the different targets of the two
    // installEventFilter calls.
    tlFilters->viewport()->installEventFilter(this);

    tlRows->setRootIsDecorated(false);
    tlRows->setHeaderHidden(true);
    tlRows->setUniformRowHeights(true);
    tlRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlRows->header()->setStretchLastSection(false);
    tlRows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tlRows->installEventFilter(this);

    QHeaderView* header = tlFilters->header();
    connect(header, &QHeaderView::sectionMoved, this, &TFilterGrid::sectionMoved);
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // The spacer exists in the filter list alone, so its index has no matching section in the
        // rows list.
        if (logical < ColumnCount())
            tlRows->header()->resizeSection(logical, size);
        fBandStrip->update();
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < ColumnCount())
            emit SortRequested(logical);
    });
    // The rows list scrolls sideways; the filter row follows it.
    connect(tlRows->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        tlFilters->horizontalScrollBar()->setValue(v);
        fBandStrip->update();
    });
}

// Returns the grid to the state before the first AddColumn. The per-column lists must be emptied
// together because they share one index, and fEditorColumns must not keep pointers to editors that
// go with the filter row. With fSpacer at -1, UpdateSpacer does nothing until FinishColumns runs
// again.
void TFilterGrid::ClearColumns() {
    tlRows->clear();
    tlFilters->clear();
    tlRows->setColumnCount(0);
    tlFilters->setColumnCount(0);
    fBands.clear();
    fBandCaptions.clear();
    fTags.clear();
    fValueTypes.clear();
    fEditors.clear();
    fEditorWidgets.clear();
    fEditorColumns.clear();
    fSpacer = -1;
}

// Band numbers follow the order of the calls, and bandsInOrder expects them to rise from left to
// right, so add bands in the order they are to be shown.
int TFilterGrid::AddBand(const QString& caption) {
    fBandCaptions.append(caption);
    return int(fBandCaptions.size()) - 1;
}

int TFilterGrid::AddColumn(int band, const QString& caption, int tag, TEditorKind editor,
                           const QString& valueType) {
    // Must be read before the appends: ColumnCount() is the size of fBands, so it grows with the
    // next line.
    const int c = ColumnCount();
    fBands.append(band);
    fTags.append(tag);
    fValueTypes.append(valueType);
    fEditors.append(editor);
    tlFilters->setColumnCount(c + 1);
    tlRows->setColumnCount(c + 1);
    tlFilters->headerItem()->setText(c, caption);
    tlFilters->headerItem()->setData(c, gridrole::Tag, tag);
    tlRows->headerItem()->setText(c, caption);
    tlRows->headerItem()->setData(c, gridrole::Tag, tag);
    tlFilters->header()->resizeSection(c, 80);
    tlRows->header()->resizeSection(c, 80);
    return c;
}

void TFilterGrid::FinishColumns() {
    const int n = ColumnCount();
    // The spacer takes the index just past the real columns and is not counted by ColumnCount().
    // The tests against ColumnCount() elsewhere rely on this to leave it out.
    fSpacer = n;
    tlFilters->setColumnCount(n + 1);
    tlFilters->headerItem()->setText(n, QString());
    tlFilters->header()->resizeSection(n, SpacerWidth);
    tlFilters->header()->setSectionResizeMode(n, QHeaderView::Fixed);
    tlFilters->setColumnHidden(n, true);
    auto* row = new QTreeWidgetItem(tlFilters);
    // The row is 18 + 4 = 22 pixels high, to give the editors room.
    row->setSizeHint(0, QSize(0, RowHeight + 4));
    for (int c = 0; c < n; ++c) {
        QWidget* editor = nullptr;
        if (fEditors[c] == ekList) {
            auto* box = new QComboBox;
            box->setEditable(true);
            // Typed text is not added to the list, so the choices stay those given by SetChoices.
            // Enter is connected separately below so that such text can be applied too.
            box->setInsertPolicy(QComboBox::NoInsert);
            connect(box, &QComboBox::activated, this, [this, c](int) { emit ValueApplied(c); });
            connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this, c] { emit ValueApplied(c); });
            // Events can reach either the box or its inner line edit, so both are mapped to the
            // column.
            watch(box->lineEdit(), c);
            watch(box, c);
            editor = box;
        } else if (fEditors[c] == ekButton) {
            editor = new QWidget;
            auto* h = new QHBoxLayout(editor);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            auto* edit = new QLineEdit;
            auto* button = new QToolButton;
            button->setText(QStringLiteral("√"));
            h->addWidget(edit, 1);
            h->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, c] { emit ValueApplied(c); });
            connect(edit, &QLineEdit::returnPressed, this, [this, c] { emit ValueApplied(c); });
            watch(edit, c);
        }
        // A column without an editor gets a null entry, which keeps this list in step with the
        // column indexes.
        fEditorWidgets.append(editor);
        if (editor)
            tlFilters->setItemWidget(row, c, editor);
    }
    SyncColumns();
}

void TFilterGrid::watch(QWidget* w, int column) {
    w->installEventFilter(this);
    fEditorColumns.insert(w, column);
}

int TFilterGrid::TagOf(int column) const {
    return fTags.value(column, -1);
}

// Positions count hidden columns too. The spacer gives -1, like a position out of range.
int TFilterGrid::ColumnAt(int position) const {
    const QHeaderView* header = tlFilters->header();
    if (position < 0 || position >= header->count())
        return -1;
    const int c = header->logicalIndex(position);
    return c < ColumnCount() ? c : -1;
}

void TFilterGrid::MoveColumn(int column, int position) {
    if (column < 0 || column >= ColumnCount() || position < 0 || position >= ColumnCount())
        return;
    // Keeps sectionMoved from judging this move, so bands are not checked here. A caller that
    // mixes bands leaves an order in which later drags by the user are taken back.
    fMoving = true;
    QHeaderView* header = tlFilters->header();
    header->moveSection(header->visualIndex(column), position);
    fMoving = false;
    SyncColumns();
}

void TFilterGrid::SetColumnHidden(int column, bool hidden) {
    tlFilters->setColumnHidden(column, hidden);
    tlRows->setColumnHidden(column, hidden);
    fBandStrip->update();
}

void TFilterGrid::sectionMoved(int logical, int oldVisual, int newVisual) {
    if (fMoving)
        return;
    QHeaderView* header = tlFilters->header();
    // A column stays within its band and the spacer stays last: such a move is taken back.
    if (logical >= ColumnCount() || header->visualIndex(fSpacer) != header->count() - 1 || !bandsInOrder()) {
        // Moving the section back emits sectionMoved again; the flag stops that nested call. For
        // example, with bands 0, 0, 1, dragging the first column to the end gives 0, 1, 0 and is
        // undone.
        fMoving = true;
        header->moveSection(newVisual, oldVisual);
        fMoving = false;
    }
    SyncColumns();
}

// The order is good when band numbers do not fall from left to right. The spacer must already be
// last, as sectionMoved tests beforehand; otherwise one of these positions would yield band -1.
bool TFilterGrid::bandsInOrder() const {
    int last = -1;
    for (int v = 0; v < ColumnCount(); ++v) {
        const int b = BandOf(ColumnAt(v));
        if (b < last)
            return false;
        last = b;
    }
    return true;
}

void TFilterGrid::SyncColumns() {
    const QHeaderView* filters = tlFilters->header();
    QHeaderView* rows = tlRows->header();
    // Goes from left to right: positions before v are already settled, so the wanted section lies
    // at v or further right, and moving it to v does not disturb them.
    for (int v = 0; v < ColumnCount(); ++v) {
        const int c = filters->logicalIndex(v);
        if (c >= ColumnCount())
            continue;
        if (rows->visualIndex(c) != v)
            rows->moveSection(rows->visualIndex(c), v);
        rows->resizeSection(c, filters->sectionSize(c));
    }
    fBandStrip->update();
}

void TFilterGrid::SetBandsVisible(bool visible) {
    fBandStrip->setVisible(visible);
}

QWidget* TFilterGrid::Editor(int column) const {
    return fEditorWidgets.value(column);
}

QString TFilterGrid::CellText(int column) const {
    const QTreeWidgetItem* row = tlFilters->topLevelItem(0);
    return row ? row->text(column) : QString();
}

// Also replaces whatever is being typed in the cell, since DropEdit copies the stored text into
// the editor.
void TFilterGrid::SetCellText(int column, const QString& text) {
    if (QTreeWidgetItem* row = tlFilters->topLevelItem(0))
        row->setText(column, text);
    DropEdit(column);
}

// A list cell is itself a combo box, while a button cell is a plain widget holding a line edit,
// hence the two lookups. A cell without an editor gives its stored text.
QString TFilterGrid::EditorText(int column) const {
    if (auto* box = qobject_cast<QComboBox*>(Editor(column)))
        return box->currentText();
    if (QWidget* w = Editor(column))
        if (auto* edit = w->findChild<QLineEdit*>())
            return edit->text();
    return CellText(column);
}

void TFilterGrid::DropEdit(int column) {
    const QString text = CellText(column);
    if (auto* box = qobject_cast<QComboBox*>(Editor(column))) {
        const QSignalBlocker block(box);
        box->setEditText(text);
    } else if (QWidget* w = Editor(column)) {
        if (auto* edit = w->findChild<QLineEdit*>())
            edit->setText(text);
    }
}

void TFilterGrid::SetChoices(int column, const QStringList& shown, const QStringList& values) {
    auto* box = qobject_cast<QComboBox*>(Editor(column));
    if (!box)
        return;
    // Refilling changes the current item and the edit text. Blocked signals hide this from
    // listeners, and the last line puts the cell's own text back in place of the first choice.
    const QSignalBlocker block(box);
    box->setUpdatesEnabled(false);
    box->clear();
    for (qsizetype i = 0; i < shown.size(); ++i)
        box->addItem(shown[i], values.value(i));
    box->setUpdatesEnabled(true);
    box->setEditText(CellText(column));
}

// The whole text must match. If two values are shown with the same text, the first one is
// returned. On failure the value argument is left untouched.
bool TFilterGrid::FindChoice(int column, const QString& text, QString& value) const {
    const auto* box = qobject_cast<QComboBox*>(Editor(column));
    if (!box)
        return false;
    const int i = box->findText(text, Qt::MatchExactly);
    if (i < 0)
        return false;
    value = box->itemData(i).toString();
    return true;
}

int TFilterGrid::ChoiceCount(int column) const {
    const auto* box = qobject_cast<QComboBox*>(Editor(column));
    return box ? box->count() : 0;
}

// Clearing the list also clears the edit text, so the cell's text is written back. SetChoices does
// not enable the cell again.
void TFilterGrid::DisableCell(int column) {
    QWidget* w = Editor(column);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker block(box);
        box->clear();
        box->setEditText(CellText(column));
    }
    if (w)
        w->setEnabled(false);
}

bool TFilterGrid::CellEnabled(int column) const {
    const QWidget* w = Editor(column);
    return w && w->isEnabled();
}

bool TFilterGrid::UpdateSpacer() {
    if (fSpacer < 0)
        return false;
    // Rows are taken as 18 pixels high plus 2 for the frame. At a height of 200, 11 rows need 200
    // and fit, while 12 rows need 218 and bring up the spacer. The grid does not call this itself,
    // so the owner must when the row count or the height changes.
    const bool show = tlRows->height() < tlRows->topLevelItemCount() * RowHeight + 2;
    tlFilters->setColumnHidden(fSpacer, !show);
    if (show)
        tlFilters->header()->resizeSection(fSpacer, SpacerWidth);
    return show;
}

bool TFilterGrid::SpacerVisible() const {
    return fSpacer >= 0 && !tlFilters->isColumnHidden(fSpacer);
}

void TFilterGrid::SortRows(int column) {
    QHeaderView* header = tlFilters->header();
    const Qt::SortOrder order = fSorted && header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    header->setSortIndicator(column, order);
    // TGridItem::operator< reads the direction from this header, so it must be set before the
    // sorting below.
    tlRows->header()->setSortIndicator(column, order);
    fSorted = true;
    tlRows->setSortingEnabled(true);
    tlRows->sortItems(column, order);
}

// Sorting is off so that rows are not moved while they are being filled in. EndFill must follow,
// or the list stays without repainting.
void TFilterGrid::BeginFill() {
    tlRows->setSortingEnabled(false);
    tlRows->setUpdatesEnabled(false);
    tlRows->clear();
}

void TFilterGrid::EndFill() {
    // Enabling sorting sorts at once by the header's indicator, while updates are still off.
    // Before the first SortRows the rows keep the order in which they were added.
    if (fSorted)
        tlRows->setSortingEnabled(true);
    tlRows->setUpdatesEnabled(true);
}

// Returning true swallows the event, returning false lets it go on to its widget. Events from the
// rows list are handled first; the rest applies to the filter row's viewport and the watched
// editors.
bool TFilterGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tlRows) {
        if (event->type() == QEvent::Resize)
            emit RowsResized();
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
                tlRows->selectAll();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    const bool onRow = watched == tlFilters->viewport() || fEditorColumns.contains(watched);
    if (!onRow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            emit MiddleClicked();
            return true;
        }
        break;
    case QEvent::FocusIn:
        // The viewport has no column of its own, so it does not start an edit.
        if (fEditorColumns.contains(watched))
            emit EditStarted(fEditorColumns.value(watched));
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            emit EscapePressed();
            return true;
        }
        if (key == Qt::Key_Tab) {
            emit TabPressed();
            // Unlike Escape, Tab is passed on, so the usual focus change still happens after the
            // signal.
            return false;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
