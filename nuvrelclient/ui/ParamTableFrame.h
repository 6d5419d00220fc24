#pragma once

#include <QString>
#include <QWidget>
#include <bitset>

class QLabel;
class TFilterGrid;
class TParamTable;
class TPTRow;
class TVXSystemState;

// Column numbers to hide: 0 to 255; a number outside that range is never in the set.
class TIndexSet {
public:
    TIndexSet() = default;
    TIndexSet(std::initializer_list<int> columns) {
        for (int c : columns)
            Include(c);
    }
    void Include(int column) {
        if (column >= 0 && column < 256)
            FBits.set(size_t(column));
    }
    bool Contains(int column) const { return column >= 0 && column < 256 && FBits.test(size_t(column)); }

private:
    std::bitset<256> FBits;
};

// One size table with its filter row: the user narrows the rows by filter values, types free values
// and picks a row (or several). The size choice window uses it with its own differences (window mode).
class TfrParamTable : public QWidget {
    Q_OBJECT
public:
    TfrParamTable(QWidget* owner, TVXSystemState* session, bool windowMode = false);
    static TfrParamTable* CreateFrame(QWidget* owner, TVXSystemState* session) {
        return new TfrParamTable(owner, session);
    }

    // Builds the columns, regenerates the table, applies the stored column order and fills the view.
    void Init(TParamTable* APT, bool AllowOldUsage, const TIndexSet& HiddenColumns);
    // Builds the columns only (the size window regenerates and fills itself).
    void BuildColumns(TParamTable* APT, const TIndexSet& HiddenColumns);
    // Applies the stored column order of the table's class and size table.
    void ApplyStoredOrder();
    // Fills the rows and, when any row is shown, the filter row and the total; the number of rows.
    int FillView();
    // Rebuilds the filter cells (texts and choices) from the size table.
    void FillFilters();
    // Every filter that is no free value (and, in the window, whose cell can be edited) becomes "*";
    // the table is regenerated and the view filled.
    void ClearFilters();

    bool SetPartParamsFromSelectedRowWithIndex(int AIndex);
    bool SetPartParamsFromSelectedRow() { return SetPartParamsFromSelectedRowWithIndex(0); }
    // The table row a tree row shows.
    static TPTRow* RowOf(const class QTreeWidgetItem* item);

    TParamTable* GetPT() const { return PT; }
    TFilterGrid* Grid() const { return fGrid; }
    QLabel* lbTotal = nullptr;
    int LastFilterIndex = -1;
    QString prevValue;

signals:
    void SelectionChanged();
    // A list value that is not a choice was applied (window mode); the filter stayed.
    void InvalidValue();
    // A fill showed rows.
    void Filled();

private:
    void applyValue(int column);
    void editStarted(int column);

    TVXSystemState* fVXSystemState = nullptr;
    TParamTable* PT = nullptr;
    bool fAllowOldUsage = false;
    bool fWindowMode = false;
    TFilterGrid* fGrid = nullptr;
};
