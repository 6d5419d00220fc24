/*
 * Shows a size table as a grid with a filter cell above each column and keeps the two in step. An
 * applied filter goes to the table, which regenerates its rows; FillView then rebuilds the grid,
 * refreshes the filters and emits Filled. The table holds the filters and the selected row, while
 * grid items carry bare pointers to its rows and are usable only as long as those rows exist.
 * Columns must be built before a fill, and Init runs the whole sequence in order.
 */
#include "nuvrelclient/ui/ParamTableFrame.h"

#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/AttrSequence.h"
#include "nuvrelclient/ui/FilterGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

TfrParamTable::TfrParamTable(QWidget* owner, TVXSystemState* session, bool windowMode)
    : QWidget(owner), fVXSystemState(session), fWindowMode(windowMode) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fGrid = new TFilterGrid(this);
    lbTotal = new QLabel(this);
    layout->addWidget(fGrid, 1);
    layout->addWidget(lbTotal);
    fGrid->tlFilters->setFont(QFont(QStringLiteral("Arial Unicode MS"), 8));
    connect(fGrid, &TFilterGrid::ValueApplied, this, &TfrParamTable::applyValue);
    connect(fGrid, &TFilterGrid::EditStarted, this, &TfrParamTable::editStarted);
    connect(fGrid, &TFilterGrid::MiddleClicked, this, &TfrParamTable::ClearFilters);
    connect(fGrid, &TFilterGrid::RowsResized, fGrid, &TFilterGrid::UpdateSpacer);
    connect(fGrid, &TFilterGrid::SortRequested, this, [this](int column) {
        // An open edit is dropped without being applied before the rows are sorted.
        if (LastFilterIndex >= 0)
            fGrid->DropEdit(fGrid->ColumnAt(LastFilterIndex));
        fGrid->SortRows(column);
    });
    connect(fGrid->tlRows, &QTreeWidget::itemSelectionChanged, this, &TfrParamTable::SelectionChanged);
    connect(fGrid->tlRows, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item, as when the tree is emptied, leaves the table's selected row as it was.
        if (PT && item)
            PT->SetSelectedRow(RowOf(item));
    });
}

TPTRow* TfrParamTable::RowOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TPTRow*>(item->data(0, gridrole::RowData).value<quintptr>()) : nullptr;
}

void TfrParamTable::BuildColumns(TParamTable* APT, const TIndexSet& HiddenColumns) {
    PT = APT;
    // Positions from the previous columns mean nothing for the new ones.
    LastFilterIndex = -1;
    fGrid->ClearColumns();
    if (!PT)
        return;
    const int band = fGrid->AddBand(TranslateDataText(PT->OrtName()));
    for (int c = 0; c < PT->ColCount(); ++c) {
        const bool free = (PT->GetColKind(c) & colkind::FreeValue) != 0;
        // The table's column index goes along as the tag, by which applyValue finds the column
        // again. Free values get a button editor, the others a list.
        fGrid->AddColumn(band, TranslateDataText(PT->GetColName(c)), c,
                         free ? TFilterGrid::ekButton : TFilterGrid::ekList,
                         GridValueType(PT->GetColValueType(c)));
    }
    fGrid->FinishColumns();
    // Hidden columns are still created, so grid and table indexes stay equal.
    for (int c = 0; c < PT->ColCount(); ++c)
        fGrid->SetColumnHidden(c, HiddenColumns.Contains(c));
}

void TfrParamTable::ApplyStoredOrder() {
    if (PT && PT->NodeData())
        TAttributeSequenceManager::SetColAttrSequence(PT->NodeData()->OID(), PT->OrtName(), *fGrid, *PT);
}

void TfrParamTable::Init(TParamTable* APT, bool AllowOldUsage, const TIndexSet& HiddenColumns) {
    fAllowOldUsage = AllowOldUsage;
    BuildColumns(APT, HiddenColumns);
    if (!PT)
        return;
    // The rows must be generated before FillView reads them; AssignPT of the window stops after
    // the columns and leaves this step to its caller.
    PT->GenerateTable();
    ApplyStoredOrder();
    FillView();
}

int TfrParamTable::FillView() {
    if (!PT)
        return 0;
    QTreeWidget* rows = fGrid->tlRows;
    TPTRow* const selected = PT->SelectedRow();
    QTreeWidgetItem* remembered = nullptr;
    {
        // Rebuilding changes the current item, and its signal would overwrite the table's selected
        // row. The block ends before the row is selected again below, so that choice does reach
        // the table.
        const QSignalBlocker block(rows);
        fGrid->BeginFill();
        QList<QTreeWidgetItem*> items;
        for (int r = 0; r < PT->RowCount(); ++r) {
            // Filtered rows get no item, so the total counts visible rows: 4 visible out of 10
            // shows 4.
            if (!PT->GetRowVisibility(r))
                continue;
            TPTRow* row = PT->GetRow(r);
            auto* item = new TGridItem;
            item->setData(0, gridrole::RowData, QVariant::fromValue(quintptr(row)));
            for (int c = 0; c < PT->ColCount(); ++c)
                item->setText(c, ShownGridValue(row->GetValue(c), PT->GetColValueType(c) == ctReal));
            if (row == selected)
                remembered = item;
            items.append(item);
        }
        rows->addTopLevelItems(items);
        fGrid->EndFill();
    }
    const int count = rows->topLevelItemCount();
    // An empty result ends here, before filters, total and Filled; callers that need those brought
    // up to date do it themselves.
    if (count == 0)
        return 0;
    // If the selected row was filtered out, the first visible one takes its place, and the table
    // is told so by the signal.
    if (!remembered)
        remembered = rows->topLevelItem(0);
    rows->setCurrentItem(remembered);
    remembered->setSelected(true);
    rows->scrollToItem(remembered, QAbstractItemView::PositionAtTop);
    FillFilters();
    lbTotal->setText(TranslateInterfaceText(QStringLiteral("Всего")) + QStringLiteral(": ") +
                     QString::number(count));
    fGrid->UpdateSpacer();
    emit Filled();
    return count;
}

void TfrParamTable::FillFilters() {
    if (!PT)
        return;
    for (int c = 0; c < PT->ColCount() && c < fGrid->ColumnCount(); ++c) {
        fGrid->SetCellText(c, TranslateDataText(PT->GetFilter(c)));
        if (!fGrid->CellEnabled(c) && fGrid->EditorOf(c) == TFilterGrid::ekList)
            continue; // a disabled list keeps no entries
        QStringList shown;
        const QStringList& values = PT->GetPossibleFilters(c);
        for (const QString& v : values)
            shown << TranslateDataText(v);
        // Shown texts and raw values are parallel lists, so a translated choice can be turned back
        // into the table's own value.
        fGrid->SetChoices(c, shown, values);
    }
}

void TfrParamTable::editStarted(int column) {
    const int position = fGrid->tlFilters->header()->visualIndex(column);
    // Outside window mode, starting an edit in another cell drops the earlier one; in window mode
    // it is left alone here.
    if (!fWindowMode && LastFilterIndex >= 0 && LastFilterIndex != position) {
        const int previous = fGrid->ColumnAt(LastFilterIndex);
        if (previous >= 0)
            fGrid->DropEdit(previous);
    }
    LastFilterIndex = position;
    prevValue = fGrid->CellText(column);
}

void TfrParamTable::applyValue(int column) {
    if (!PT)
        return;
    LastFilterIndex = fGrid->tlFilters->header()->visualIndex(column);
    const int tag = fGrid->TagOf(column);
    if (tag < 0 || tag >= PT->ColCount())
        return;
    const QString text = fGrid->EditorText(column);
    QString value = text;
    const bool isList = fGrid->EditorOf(column) == TFilterGrid::ekList;
    // FindChoice must come first in the condition because it also puts the raw value into value.
    // With the mode tested first, it would be skipped outside window mode and the translated text
    // would be used as the filter.
    if (isList && !fGrid->FindChoice(column, text, value) && fWindowMode) {
        // A list value that is not a choice never changes the filter.
        prevValue = TranslateDataText(PT->GetFilter(tag));
        fGrid->SetCellText(column, prevValue);
        emit InvalidValue();
        return;
    }
    // Unchanged text ends here and spares a regeneration.
    if (text == fGrid->CellText(column))
        return;
    fGrid->SetCellText(column, text);
    const QString previous = PT->GetFilter(tag);
    if (PT->SetFilterByName(PT->GetColName(tag), value))
        prevValue = TranslateDataText(value);
    else
        PT->SetFilterByName(PT->GetColName(tag), previous);
    PT->GenerateTable();
    if (FillView() == 0)
        FillFilters();
}

void TfrParamTable::ClearFilters() {
    if (!PT)
        return;
    for (int c = 0; c < PT->ColCount(); ++c) {
        // Free values are entered quantities, not filters, and keep their value; the rest are set
        // to "*".
        if (PT->GetColKind(c) & colkind::FreeValue)
            continue;
        if (fWindowMode && !fGrid->CellEnabled(c))
            continue;
        PT->SetFilter(c, QStringLiteral("*"));
    }
    PT->GenerateTable();
    FillView();
}

bool TfrParamTable::SetPartParamsFromSelectedRowWithIndex(int AIndex) {
    const QList<QTreeWidgetItem*> selected = fGrid->tlRows->selectedItems();
    if (!PT || AIndex < 0 || AIndex >= selected.size())
        return false;
    // AIndex counts within the selection, not within all rows. The row is made the table's
    // selected one before the instance takes its attribute values from the table. Without an
    // instance holder the selection still counts as success.
    PT->SetSelectedRow(RowOf(selected[AIndex]));
    if (PT->NodeData() && PT->NodeData()->InstanceHolder())
        PT->NodeData()->InstanceHolder()->SetAttrValuesFromPT();
    return true;
}
