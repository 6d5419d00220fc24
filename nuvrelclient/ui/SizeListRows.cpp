/*
 * Builds and updates the tree rows that show one size table; both paths read their values through
 * ShownRow, so a new list and a refreshed one agree on which table row is shown.
 */
#include "nuvrelclient/ui/SizeListRows.h"

#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/Translator.h"

#include <QTreeWidgetItem>

namespace sizelist {

TPTRow* ShownRow(const TParamTable* table) {
    if (table->SelectedRow())
        return table->SelectedRow();
    return table->RowCount() > 0 ? table->GetRow(0) : nullptr;
}

QTreeWidgetItem* MakeTableRow(TParamTable* table, int dataRole) {
    auto* tableItem = new QTreeWidgetItem({TranslateDataText(table->OrtName()), table->OrtName()});
    tableItem->setData(0, dataRole, QVariant::fromValue<void*>(table));
    const TPTRow* row = ShownRow(table);
    // A table without rows still gets its column rows, with empty values, so that RefreshTableRow
    // has rows to fill once there is something to show.
    for (int c = 0; c < table->ColCount(); ++c) {
        const QString raw = row ? row->GetValue(c) : QString();
        auto* col = new QTreeWidgetItem(
            tableItem, {TranslateDataText(table->GetColName(c)), raw, TranslateDataText(raw)});
        col->setData(0, dataRole, QVariant::fromValue<void*>(table));
    }
    return tableItem;
}

void RefreshTableRow(QTreeWidgetItem* tableItem, const TParamTable* table) {
    const TPTRow* row = ShownRow(table);
    // With no row to show, the texts already in the list stay as they are.
    if (!row)
        return;
    for (int i = 0; i < tableItem->childCount(); ++i) {
        QTreeWidgetItem* col = tableItem->child(i);
        for (int c = 0; c < table->ColCount(); ++c)
            if (col->text(0) == TranslateDataText(table->GetColName(c))) {
                col->setText(1, row->GetValue(c));
                col->setText(2, TranslateDataText(row->GetValue(c)));
            }
    }
}

} // namespace sizelist
