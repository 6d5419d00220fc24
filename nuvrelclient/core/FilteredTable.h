#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAttribute;

// One allowed instance of a part class in its restrictive list.
class TFTRow {
public:
    explicit TFTRow(int AColCount);
    int ColCount() const { return FColCount; }
    const QString& GetValue(int ACol) const { return FInternalValues[ACol]; }
    void SetValue(int ACol, const QString& v) { FInternalValues[ACol] = v; }
    int InBaseID() const { return fInBaseID; }
    void SetInBaseID(int v) { fInBaseID = v; }
    const QString& Designation() const { return fDesignation; }
    void SetDesignation(const QString& v) { fDesignation = v; }
    const QString& Location() const { return fLocation; }
    void SetLocation(const QString& v) { fLocation = v; }
    const QString& PartCode() const { return fPartCode; }
    void SetPartCode(const QString& v) { fPartCode = v; }
    int Flags() const { return FFlags; }
    void SetFlags(int v) { FFlags = v; }
    bool IsDeleted() const { return (FFlags & 1) != 0; }
    // True sets the deleted bit; false clears every flag.
    void SetDeleted(bool v) { FFlags = v ? (FFlags | 1) : 0; }

private:
    QStringList FInternalValues;
    int FColCount = 0;
    QString fDesignation = QStringLiteral("UNFILLEDDESIGNATION");
    QString fLocation;
    int fInBaseID = 0;
    int FFlags = 0;
    QString fPartCode;
};

// The restrictive list of a part node: its allowed instances, each given by its location, as rows of
// attribute values with a filter per column. Rows are never removed, only marked deleted.
class TFilteredTable {
public:
    // Raises "Base Class Is Nil" without a node and "Base Class Is Not Instantized" without its
    // instance holder.
    explicit TFilteredTable(TAbstractPartNode* ANodeData);
    ~TFilteredTable();
    TFilteredTable(const TFilteredTable&) = delete;
    TFilteredTable& operator=(const TFilteredTable&) = delete;

    // Items "location char2 partcode char2", each closed by char 1; the result of the last, -1 for none.
    int AddRows(const QString& ARows);
    // The new row's index, 0 for a location already present; raises "Unsupported Location Type".
    int AddRow(const QString& ARowItem);
    TFTRow* RowByLocation(const QString& ALocation) const;
    bool LocIsAlreadyExists(const QString& ALocation) const;
    int NonDeletedRowCount() const;
    bool SetFilter(int ACol, const QString& AValue);
    const QString& GetFilter(int ACol) const { return FFilter[ACol]; }
    const QStringList& GetPossibleFilters(int ACol) const { return FFilterPossibleValues[ACol]; }
    void ClearFilters();
    void RecalcAllRowsVisibilityAndPossibleFilters();
    void DelRowsWithFlag(int AFlag);
    TAttribute* GetFTCol(int i) const { return fCols[i]; }
    TFTRow* GetFTRow(int i) const { return FRows[i].get(); }
    bool GetRowIsVisible(int i) const { return FRowsVisibility[i]; }
    int ColCount() const { return fColCount; }
    int RowCount() const { return fRowCount; }
    std::function<void(int)> OnMultiAddProgress;

private:
    int AddItem(const QString& item);
    bool RowPasses(const TFTRow& row, int skipColumn) const;
    void RecalcRow(int r);
    void AddPossible(int ACol, const QString& value);

    int fColCount = 0;
    int fRowCount = 0;
    TAbstractPartNode* FNodeData = nullptr;
    std::vector<std::unique_ptr<TFTRow>> FRows;
    // Location -> row, letter case ignored like the platform's sorted lists; the first entry stays.
    QHash<QString, int> fExistingLocs;
    std::vector<bool> FRowsVisibility;
    QList<TAttribute*> fCols;
    QList<QStringList> FFilterPossibleValues;
    std::vector<QSet<QString>> FPossibleSeen; // by column: the texts already placed in its list
    QStringList FFilter;
};
