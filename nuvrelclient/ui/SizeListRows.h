#pragma once

class QTreeWidgetItem;
class TParamTable;
class TPTRow;

// The rows a size list shows for one size table (the selection window's list and the configurator's):
// a table row with the translated table name and, in column 1, its internal name; under it one row per
// table column with the translated column name, the internal value and the translated value of the
// table's chosen row.
namespace sizelist {
// The chosen row, or the first one when none is chosen yet (right after a load); null without rows.
TPTRow* ShownRow(const TParamTable* table);
// The table row with its column rows; the table is the data (role dataRole, column 0) of every row.
QTreeWidgetItem* MakeTableRow(TParamTable* table, int dataRole);
// The column rows take the values of the table's chosen row, each matched by its translated name.
void RefreshTableRow(QTreeWidgetItem* tableItem, const TParamTable* table);
} // namespace sizelist
