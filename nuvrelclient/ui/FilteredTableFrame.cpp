/*
 * Shows the rows of a filtered table in a grid with a filter row above it, and keeps table, view
 * and filter choices in step. Init stores the node and the table, builds the columns and adds the
 * rows, either directly or through loadList behind the progress panel; both ways end in FillView,
 * which rebuilds the items and then the filter choices. An edit in a filter cell goes through
 * editStarted and applyValue into the table and comes back through FillView. The items hold raw
 * pointers to table rows, so methods that remove rows refill the view before anything reads them
 * again.
 */
#include "nuvrelclient/ui/FilteredTableFrame.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FilterGrid.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A row holding this text has no designation yet: FillView leaves its cell blank, and
// UpdateOneDesignation picks the row for fetching.
const QString Unfilled = QStringLiteral("UNFILLEDDESIGNATION");
const QChar char1(1);
const QChar char2(2);

// Whether a cell of that value type takes the shown text.
bool cellTakes(const QString& valueType, const QString& text) {
    // The shown text is regional, so it has to parse in the default locale. An empty text does not
    // parse and is refused too.
    if (valueType == QLatin1String("Float")) {
        bool ok = false;
        QLocale().toDouble(text, &ok);
        return ok;
    }
    // Letter case is ignored: "TRUE" passes, while "yes" and an empty text do not.
    if (valueType == QLatin1String("Boolean"))
        return QStringList{"0", "1", "true", "false"}.contains(text, Qt::CaseInsensitive);
    return true;
}

void setBold(QLabel* label, bool bold) {
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
}

} // namespace

TfrFilteredTable::TfrFilteredTable(QWidget* owner, TVXSystemState* session)
    : QWidget(owner), fVXSystemState(session) {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    if (session)
        DocID = session->DocumentID();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fGrid = new TFilterGrid(this);
    // With single selection selectedItems() holds at most one item, which is why other methods
    // just take the first.
    fGrid->tlRows->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(fGrid, 1);

    pnProgress = new QWidget(this);
    auto* steps = new QGridLayout(pnProgress);
    // The pointers are taken by reference, so one call both creates the two labels of a step and
    // stores them in the members.
    const auto addStep = [&](int row, QLabel*& caption, QLabel*& label, const char* text) {
        caption = new QLabel(TranslateInterfaceText(QString::fromUtf8(text)), pnProgress);
        label = new QLabel(pnProgress);
        steps->addWidget(caption, row, 0);
        steps->addWidget(label, row, 1);
    };
    addStep(0, lbGettingList, lbGettingListProgress, "Получение списка разрешенных изделий");
    addStep(1, lbParseLocs, lbParseLocsProgress, "Инициализация данных");
    addStep(2, lbAddingRows, lbAddingRowsProgress, "Построение виртуальной таблицы");
    addStep(3, lbFillingFT, lbFillingFtProgress, "Заполнение таблицы");
    // Row 4 holds no widgets and takes the spare height, which keeps the four steps together at
    // the top.
    steps->setRowStretch(4, 1);
    pnProgress->hide();
    layout->addWidget(pnProgress, 1);

    pnBot = new QWidget(this);
    auto* bottom = new QVBoxLayout(pnBot);
    bottom->setContentsMargins(2, 2, 2, 2);
    lbTotal = new QLabel(pnBot);
    bottom->addWidget(lbTotal);
    layout->addWidget(pnBot);

    // The timer is only set up here and runs after EnableDesignationUpdate. At 100 ms and one row
    // per tick, at most about ten designations a second are fetched.
    DesignationUpdateTimer.setInterval(100);
    connect(&DesignationUpdateTimer, &QTimer::timeout, this, &TfrFilteredTable::UpdateOneDesignation);
    // Each change of selection restarts this single-shot timer, so SelectionChange is emitted
    // once, 500 ms after the last change. Running through ten rows quickly gives one signal, not
    // ten.
    SelectionChangeTimer.setInterval(500);
    SelectionChangeTimer.setSingleShot(true);
    connect(&SelectionChangeTimer, &QTimer::timeout, this, &TfrFilteredTable::SelectionChange);
    connect(fGrid->tlRows, &QTreeWidget::itemSelectionChanged, this,
            [this] { SelectionChangeTimer.start(); });
    connect(fGrid->tlRows, &QTreeWidget::itemDoubleClicked, this, &TfrFilteredTable::RowDblClick);
    connect(fGrid, &TFilterGrid::ValueApplied, this, &TfrFilteredTable::applyValue);
    connect(fGrid, &TFilterGrid::EditStarted, this, &TfrFilteredTable::editStarted);
    connect(fGrid, &TFilterGrid::MiddleClicked, this, &TfrFilteredTable::Refill);
    connect(fGrid, &TFilterGrid::RowsResized, fGrid, &TFilterGrid::UpdateSpacer);
    connect(fGrid, &TFilterGrid::SortRequested, this, [this](int column) {
        if (LastFilterIndex >= 0)
            fGrid->DropEdit(LastFilterIndex);
        fGrid->SortRows(column);
    });
}

// Defaulted here and not in the header, because unique_ptr needs the complete type of the node
// copy to delete it.
TfrFilteredTable::~TfrFilteredTable() = default;

// FillView stores the row's address as a number in column 0. An item without that data gives 0 and
// so a null pointer; the address is good only while the table keeps the row.
TFTRow* TfrFilteredTable::RowOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TFTRow*>(item->data(0, gridrole::RowData).value<quintptr>()) : nullptr;
}

// Only the view is emptied: FT keeps its rows and filters, and BasisFT still returns it.
void TfrFilteredTable::Clear() {
    fGrid->ClearColumns();
    lbTotal->clear();
}

// Lays the grid out as column 0 for the designation, then the filterable columns, then the part
// code at PartCodeColIndex. The tag of a filterable column is its column number in FT. The loops
// in FillView and fillFilters run from 1 to PartCodeColIndex - 1 and depend on this layout.
void TfrFilteredTable::buildColumns() {
    fGrid->ClearColumns();
    const int first = fGrid->AddBand(QString());
    fGrid->AddColumn(first, TranslateDataText(QStringLiteral("Обозначение")), -1, TFilterGrid::ekNone,
                     QStringLiteral("String"));
    fGrid->tlFilters->header()->resizeSection(0, 150);
    TInstanceHolder* holder = fAbsPN->InstanceHolder();
    const TParamTable* presentation = holder->GetPresentationPT();
    for (int t = 0; t < holder->PTCount(); ++t) {
        TParamTable* pt = holder->GetPTI(t);
        if (pt == presentation)
            continue;
        const int band = fGrid->AddBand(TranslateDataText(pt->OrtName()));
        for (int c = 0; c < pt->ColCount(); ++c) {
            if (pt->GetColKind(c) & colkind::Presentation)
                continue;
            // Looks for the FT column that stands for column c of this parameter table. If it is
            // FT column 5, the grid column gets tag 5; a column with no counterpart in FT is left
            // out of the grid.
            int tag = -1;
            for (int k = 0; k < FT->ColCount() && tag < 0; ++k)
                if (FT->GetFTCol(k)->OwnerPT() == pt && FT->GetFTCol(k)->OwnerColInd() == c)
                    tag = k;
            if (tag < 0)
                continue;
            fGrid->AddColumn(band, TranslateDataText(pt->GetColName(c)), tag, TFilterGrid::ekList,
                             GridValueType(pt->GetColValueType(c)));
        }
    }
    const int last = fGrid->AddBand(QString());
    PartCodeColIndex = fGrid->AddColumn(last, TranslateInterfaceText(QStringLiteral("Код изделия")), -1,
                                        TFilterGrid::ekNone, QStringLiteral("String"));
    fGrid->FinishColumns();
    // The same width as the filter header's first section got above, so that both trees line up.
    fGrid->tlRows->header()->resizeSection(0, 150);

    // The stored column orders of each size table, within its band.
    int bandStart = 1;
    // Bands 0 and last hold the designation and the part code and keep their places. Starting at
    // column 1 skips the single column of band 0.
    for (int b = 1; b < last; ++b) {
        int bandEnd = bandStart;
        while (bandEnd < fGrid->ColumnCount() && fGrid->BandOf(bandEnd) == b)
            ++bandEnd;
        const TParamTable* pt = nullptr;
        // A band knows only its caption, so its parameter table is found again by comparing
        // translated names; the first match is taken.
        for (int t = 0; t < holder->PTCount() && !pt; ++t)
            if (TranslateDataText(holder->GetPTI(t)->OrtName()) == fGrid->BandCaption(b))
                pt = holder->GetPTI(t);
        if (pt && TAttributeSequenceManager::PTHasCustomAttrSequence(fAbsPN->OID(), pt->OrtName())) {
            for (int c = bandStart; c < bandEnd; ++c) {
                const TAttribute* a = FT->GetFTCol(fGrid->TagOf(c));
                const int p = TAttributeSequenceManager::GetColPosIndex(fAbsPN->OID(), pt->OrtName(),
                                                                        a->InternalName());
                // Stored positions count from 1 within the band. With bandStart 4 and bandEnd 7,
                // position 2 means column 5, while position 4 would mean column 7, outside the
                // band, and is ignored, as is 0.
                if (p > 0 && bandStart + p - 1 < bandEnd)
                    fGrid->MoveColumn(c, bandStart + p - 1);
            }
        }
        bandStart = bandEnd;
    }
}

// The columns are built before rows are added, because FillView reads tags, value types and
// PartCodeColIndex from them. With a null node, table or instance holder only the two pointers are
// stored.
void TfrFilteredTable::Init(TAbstractPartNode* ANode, TFilteredTable* AFT, int AUsedPartsCount) {
    fAbsPN = ANode;
    FT = AFT;
    if (!fAbsPN || !FT || !fAbsPN->InstanceHolder())
        return;
    buildColumns();
    // UpdateOneDesignation asks for designations through this copy instead of fAbsPN. Without a
    // session there is no copy, and no designation is fetched.
    if (fVXSystemState)
        fAbsPNClone = fAbsPN->CreateSimpleCopy(*fVXSystemState);
    int count = AUsedPartsCount;
    // Without a session an unknown count becomes 0, which leads to the "no list" message below.
    if (count == -1)
        count = fVXSystemState ? TContent::GetUsageListCount(fAbsPN, *fVXSystemState) : 0;
    if (count <= 0) {
        showNoList();
        return;
    }
    // A count of exactly 6000 still takes this direct way; 6001 goes through loadList.
    if (count <= ProgressThreshold) {
        const QString ids = TContent::GetUsageList(fAbsPN, *fVXSystemState);
        FT->AddRows(TContent::GetPartInfoFromLocIDs(ids, *fVXSystemState));
        FillView();
        return;
    }
    loadList(count);
}

void TfrFilteredTable::loadList(int count) {
    // The destructor also runs when a server or content call throws, so the panel and the table's
    // callback never outlast the load. fLoading is cleared before the signal, so a slot that asks
    // Loading() gets false.
    struct Finally {
        TfrFilteredTable* frame;
        ~Finally() {
            frame->fLoading = false;
            frame->FT->OnMultiAddProgress = {};
            frame->pnProgress->hide();
            frame->showLists(true);
            emit frame->LoadingChanged(false);
        }
    };
    showLists(false);
    // showLists makes the bottom bar visible whatever its argument, so the bar has to be hidden
    // after that call.
    pnBot->hide();
    pnProgress->show();
    const QList<QPair<QLabel*, QLabel*>> all = {{lbGettingList, lbGettingListProgress},
                                                {lbParseLocs, lbParseLocsProgress},
                                                {lbAddingRows, lbAddingRowsProgress},
                                                {lbFillingFT, lbFillingFtProgress}};
    // All steps start greyed out; step() enables each one when its turn comes.
    for (const auto& s : all) {
        s.first->setEnabled(false);
        s.second->setEnabled(false);
        s.second->setText(QStringLiteral("0%"));
    }
    lbGettingListProgress->setText(QStringLiteral("..."));
    fLoading = true;
    emit LoadingChanged(true);
    // The table reports to the frame only while the frame loads it: either may outlive the other.
    FT->OnMultiAddProgress = [this](int done) { progress(lbAddingRowsProgress, done); };
    Finally finally{this};
    // The list's count stands for 100% while the items are read and added; FillView puts its own
    // scale in place for the last step.
    fMaxProgress = count;

    step(lbGettingList, lbGettingListProgress, true);
    // Lets the panel be painted before the request, which holds up this thread until it returns.
    QApplication::processEvents();
    const QString ids = TContent::GetUsageList(fAbsPN, *fVXSystemState);
    step(lbGettingList, lbGettingListProgress, false);

    step(lbParseLocs, lbParseLocsProgress, true);
    bool first = true;
    const QString items = TContent::GetPartInfoFromLocIDs(ids, *fVXSystemState, [&](int done) {
        // The first report from the parsing shows that the list has arrived, so the "..." of the
        // first step is replaced once.
        if (first) {
            first = false;
            lbGettingListProgress->setText(QStringLiteral("ОК"));
        }
        // 0 stays 0, and later reports count one more: with 7500 items, done = 2999 shows 3000 of
        // 7500, that is 40.0%.
        progress(lbParseLocsProgress, done + (done > 0 ? 1 : 0));
    });
    step(lbParseLocs, lbParseLocsProgress, false);

    step(lbAddingRows, lbAddingRowsProgress, true);
    FT->AddRows(items);
    step(lbAddingRows, lbAddingRowsProgress, false);

    step(lbFillingFT, lbFillingFtProgress, true);
    FillView();
    step(lbFillingFT, lbFillingFtProgress, false);
}

// Only the bold type depends on running. A finished step goes back to normal type but stays
// enabled, which sets it apart from steps that have not begun.
void TfrFilteredTable::step(QLabel* caption, QLabel* label, bool running) {
    caption->setEnabled(true);
    label->setEnabled(true);
    setBold(caption, running);
}

// Writes the percentage with one decimal and handles events only when that text changes. A rising
// count thus causes about a thousand updates at most, even for 50000 rows. A maximum of 0 counts
// as 100%.
void TfrFilteredTable::progress(QLabel* label, int done) {
    const double percent = fMaxProgress > 0 ? done * 100.0 / fMaxProgress : 100.0;
    const QString text = QString::number(percent, 'f', 1) + '%';
    if (label->text() == text)
        return;
    label->setText(text);
    // Timers and clicks are handled here too, so other slots can run in the middle of a load;
    // Loading() tells them so.
    QApplication::processEvents();
}

void TfrFilteredTable::showLists(bool show) {
    fGrid->setVisible(show);
    pnBot->setVisible(true);
}

void TfrFilteredTable::showNoList() {
    fGrid->setVisible(false);
    pnBot->setVisible(true);
    lbTotal->setText(TranslateInterfaceText(QStringLiteral("Ограничительный перечень не задан.")));
}

// Builds the items anew from the visible table rows, selects the first one, then renews the filter
// choices and the total. It must run after any change of the table's rows, because the old items
// point to them.
void TfrFilteredTable::FillView() {
    if (!FT)
        return;
    if (FT->RowCount() == 0) {
        showNoList();
        return;
    }
    // During a load the grid stays hidden until the guard in loadList shows it.
    if (!fLoading)
        fGrid->setVisible(true);
    // For this step 100% is the number of table rows, so row 3500 of 7000 shows 50.0%. The
    // caller's scale is put back after the loop.
    const int saved = fMaxProgress;
    fMaxProgress = FT->RowCount();
    bool refused = false;
    QTreeWidget* rows = fGrid->tlRows;
    {
        // Blocked signals keep the filling from starting SelectionChangeTimer. The block ends
        // before the first row is selected below, so that selection is still announced.
        const QSignalBlocker block(rows);
        fGrid->BeginFill();
        QList<QTreeWidgetItem*> items;
        for (int r = 0; r < FT->RowCount(); ++r) {
            if (fLoading)
                progress(lbFillingFtProgress, r + 1);
            if (!FT->GetRowIsVisible(r))
                continue;
            TFTRow* row = FT->GetFTRow(r);
            auto* item = new TGridItem;
            item->setData(0, gridrole::RowData, QVariant::fromValue(quintptr(row)));
            bool rowRefused = false;
            for (int c = 1; c < PartCodeColIndex; ++c) {
                // Grid columns may have been moved, so the value is looked up by tag and not by
                // position.
                const int k = fGrid->TagOf(c);
                const QString type = fGrid->ValueTypeOf(c);
                const QString text = ShownGridValue(row->GetValue(k), type == QLatin1String("Float"));
                if (!cellTakes(type, text))
                    rowRefused = true;
                item->setText(c, text);
            }
            // One refused cell rejects the whole row. The row is flagged and not taken out here,
            // so the row numbers this loop counts through stay as they are.
            if (rowRefused) {
                row->SetDeleted(true);
                LogWarningTo(QStringLiteral("Invalid data in FTRow: ") + row->Location() +
                             QStringLiteral("  LocID: ") + QString::number(row->InBaseID()) +
                             QStringLiteral("  NodeOID: ") + fAbsPN->OID());
                // The item has not been handed to the tree yet, so it still has to be deleted
                // here.
                delete item;
                refused = true;
                continue;
            }
            item->setText(PartCodeColIndex, row->PartCode());
            if (row->Designation() != Unfilled)
                item->setText(0, row->Designation());
            items.append(item);
        }
        rows->addTopLevelItems(items);
        fGrid->EndFill();
    }
    fMaxProgress = saved;
    // Null when every row was filtered out or refused.
    if (QTreeWidgetItem* first = rows->topLevelItem(0)) {
        rows->setCurrentItem(first);
        first->setSelected(true);
        rows->scrollToItem(first, QAbstractItemView::PositionAtTop);
    }
    if (LastFilterIndex >= 0)
        fGrid->DropEdit(LastFilterIndex);
    // The flagged rows have to be taken into account before fillFilters reads the possible values.
    if (refused)
        FT->RecalcAllRowsVisibilityAndPossibleFilters();
    fillFilters();
    // Counts the items, not the table's rows: of 10 rows with 3 filtered out and 1 refused, the
    // total is 6.
    const int shown = rows->topLevelItemCount();
    if (shown == 0)
        showNoList();
    else
        lbTotal->setText(TranslateInterfaceText(QStringLiteral("Всего")) + QStringLiteral(": ") +
                         QString::number(shown));
    fGrid->UpdateSpacer();
}

// Gives each filter cell its current filter and its choices. The user sees translated texts while
// the table works with the raw values, so both travel as a pair through the sorting.
void TfrFilteredTable::fillFilters() {
    for (int c = 1; c < PartCodeColIndex; ++c) {
        const int k = fGrid->TagOf(c);
        fGrid->SetCellText(c, TranslateDataText(FT->GetFilter(k)));
        QList<QPair<QString, QString>> choices;
        for (const QString& v : FT->GetPossibleFilters(k))
            choices.append({TranslateDataText(v), v});
        std::sort(choices.begin(), choices.end(),
                  [](const auto& a, const auto& b) { return CompareNumberTexts(a.first, b.first) < 0; });
        QStringList shown, values;
        // Entry i of one list belongs to entry i of the other, so both must be filled in the same
        // order.
        for (const auto& p : choices) {
            shown << p.first;
            values << p.second;
        }
        fGrid->SetChoices(c, shown, values);
    }
}

// prevValue is the text of LastFilterIndex when its edit began, so the comparison has to come
// before both are overwritten. An edit left with changed text in another cell is dropped.
void TfrFilteredTable::editStarted(int column) {
    if (LastFilterIndex >= 0 && LastFilterIndex != column && fGrid->EditorText(LastFilterIndex) != prevValue)
        fGrid->DropEdit(LastFilterIndex);
    LastFilterIndex = column;
    prevValue = fGrid->CellText(column);
}

void TfrFilteredTable::applyValue(int column) {
    if (!FT || column <= 0 || column >= PartCodeColIndex)
        return;
    LastFilterIndex = column;
    const QString text = fGrid->EditorText(column);
    QString value = text;
    // Turns the shown text back into the raw value. A text that is not among the choices is used
    // as the filter just as typed.
    if (!fGrid->FindChoice(column, text, value))
        value = text;
    // Text equal to the cell's own would change nothing, so the table is not filtered again.
    if (text == fGrid->CellText(column))
        return;
    // The editor's text was read above, before the edit is dropped.
    fGrid->DropEdit(column);
    if (FT->SetFilter(fGrid->TagOf(column), value)) {
        FillView();
        prevValue = TranslateDataText(value);
    }
}

void TfrFilteredTable::Refill() {
    if (!FT)
        return;
    FT->ClearFilters();
    FT->RecalcAllRowsVisibilityAndPossibleFilters();
    FillView();
}

void TfrFilteredTable::AddMultiLocationItems(const QString& ARows) {
    if (!FT)
        return;
    FT->AddRows(ARows);
    FillView();
}

void TfrFilteredTable::AddMultiLocation(const QStringList& ALocations) {
    if (!FT)
        return;
    fMaxProgress = int(ALocations.size());
    QString items;
    for (const QString& location : ALocations) {
        const QString code = fVXSystemState && fVXSystemState->ServerConnect
                                 ? fVXSystemState->ServerConnect->GetPartCode(location)
                                 : QString();
        // "L1" with code "7" becomes L1, char 2, 7, char 2, char 1. An empty code still gets its
        // closing char 2, so the fields keep their places.
        items += location + char2 + code + char2 + char1;
    }
    AddMultiLocationItems(items);
}

void TfrFilteredTable::RemoveMultiLocation(const QStringList& ALocations) {
    if (!FT)
        return;
    QTreeWidget* rows = fGrid->tlRows;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        if (TFTRow* row = RowOf(rows->topLevelItem(i)); row && ALocations.contains(row->Location()))
            row->SetDeleted(true);
    // The flagged rows go in one call after the loop. Until Refill has rebuilt the view, items
    // still point to removed rows, so nothing may use RowOf in between.
    FT->DelRowsWithFlag(1);
    Refill();
}

void TfrFilteredTable::RemoveSelectedRows() {
    if (!FT)
        return;
    for (QTreeWidgetItem* item : fGrid->tlRows->selectedItems())
        if (TFTRow* row = RowOf(item))
            row->SetDeleted(true);
    FT->DelRowsWithFlag(1);
    // Refill also clears the filters, so the view then lists all remaining visible rows.
    Refill();
}

// Counts the rows shown now; those hidden by a filter are not included.
int TfrFilteredTable::GetItemsCount() const {
    return fGrid->tlRows->topLevelItemCount();
}

// Searches only the rows in the view, so a location hidden by a filter gives false and the
// selection stays as it was.
bool TfrFilteredTable::SelectNodeWithLocation(const QString& ALocation) {
    QTreeWidget* rows = fGrid->tlRows;
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = rows->topLevelItem(i);
        if (const TFTRow* row = RowOf(item); row && row->Location() == ALocation) {
            item->setSelected(true);
            rows->scrollToItem(item);
            return true;
        }
    }
    return false;
}

// The columns of FT are the part's own attributes, so value k of the row goes straight into
// attribute k. Without a selection nothing is changed.
bool TfrFilteredTable::SetPartParamsFromSelectedRow() {
    const QList<QTreeWidgetItem*> selected = fGrid->tlRows->selectedItems();
    if (selected.isEmpty() || !FT)
        return false;
    const TFTRow* row = RowOf(selected.first());
    for (int k = 0; k < FT->ColCount(); ++k)
        FT->GetFTCol(k)->SetValue(row->GetValue(k));
    return true;
}

// Compares addresses without reading the row. Null means that the row has no item at present, for
// example because a filter hides it.
QTreeWidgetItem* TfrFilteredTable::GetRowByData(const TFTRow* ARow) const {
    QTreeWidget* rows = fGrid->tlRows;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        if (RowOf(rows->topLevelItem(i)) == ARow)
            return rows->topLevelItem(i);
    return nullptr;
}

void TfrFilteredTable::UpdatePartCode(const QString& ALocation, const QString& ACode) {
    if (!FT)
        return;
    const QList<QTreeWidgetItem*> selected = fGrid->tlRows->selectedItems();
    if (!selected.isEmpty())
        if (const TFTRow* row = RowOf(selected.first()); row && row->Location() == ALocation) {
            selected.first()->setText(PartCodeColIndex, row->PartCode());
            return;
        }
    if (TFTRow* row = FT->RowByLocation(ALocation)) {
        if (QTreeWidgetItem* item = GetRowByData(row))
            item->setText(PartCodeColIndex, row->PartCode());
        return;
    }
    // Kept deleted, so the code is known when the location is allowed later.
    const int r = FT->AddRow(ALocation + char2 + ACode + char2);
    // The result is used as a row number only if it lies within the table.
    if (r >= 0 && r < FT->RowCount())
        FT->GetFTRow(r)->SetDeleted(true);
}

// Begins at the topmost row on screen and fetches for the first row still marked Unfilled, then
// returns, so each tick costs at most one request.
void TfrFilteredTable::UpdateOneDesignation() {
    // The flag stops a second tick from starting a request while events are handled inside the
    // first. A hidden grid, as during a load, needs no designations.
    if (isLoadingDesignation || !fGrid->isVisible() || !fVXSystemState || !fAbsPNClone)
        return;
    QTreeWidget* rows = fGrid->tlRows;
    QTreeWidgetItem* top = rows->itemAt(0, 0);
    if (!top)
        return;
    // At least 1, so that the division below is defined. A viewport of 400 pixels with rows of 18
    // gives 22, and the loop looks at up to 23 rows to include one that is partly visible.
    const int rowHeight = std::max(1, rows->visualItemRect(top).height());
    const int visible = rows->viewport()->height() / rowHeight;
    int index = rows->indexOfTopLevelItem(top);
    for (int n = 0; n <= visible && index < rows->topLevelItemCount(); ++n, ++index) {
        QTreeWidgetItem* item = rows->topLevelItem(index);
        TFTRow* row = RowOf(item);
        if (!row || row->Designation() != Unfilled)
            continue;
        isLoadingDesignation = true;
        const QString designation =
            TContent::GetDesignationForNode(fAbsPNClone.get(), row->Location(), *fVXSystemState);
        // Whatever came back replaces the marker, so an empty designation is not asked for again
        // on the next tick.
        row->SetDesignation(designation);
        item->setText(0, designation);
        QApplication::processEvents();
        isLoadingDesignation = false;
        return;
    }
}
