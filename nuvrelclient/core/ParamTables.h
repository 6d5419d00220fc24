#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class TVXSystemState;
class TParamTable;

// Size tables of a part class. The server sends a class as key-argument tables (orts); the tables of
// one name combine into a parameter table: every combination of their rows, a filter per column, the
// values each column still offers and the chosen row.

// Column type code bits: a presentation column is a parameter of the picture only; a free-value column
// takes a number the user types within the range written in its name.
namespace colkind {
constexpr quint8 Presentation = 1;
constexpr quint8 FreeValue = 2;
} // namespace colkind

// A parameter table may hold at most this many rows (the product of its orts' row counts). A class
// answered with more is refused: the rows are built in memory of the CAD system's process.
constexpr qint64 MaxParamTableRows = 1000000;

// A table text or a table the client refuses to build; the message is for the log.
class ETableText : public std::runtime_error {
public:
    explicit ETableText(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One key-argument table as the server sent it.
class TOrt {
public:
    // Raises EConvertError when a count or type code is no number, ETableText when the counts are
    // negative or promise more fields than the text holds.
    TOrt(const QString& AName, const QString& ATableString);
    static std::unique_ptr<TOrt> CreateFromOrt(const TOrt& SourceOrt);
    // Parses the new text; on a refused text the ort keeps its old table.
    void ReSetTableString(const QString& ANewTableString);

    const QString& Name() const { return FOrtName; }
    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }
    const QString& GetColName(int i) const { return FColNames[i]; }
    const QString& GetColID(int i) const { return FColIDs[i]; }
    TColValueType GetColType(int i) const { return FColValuesType[i]; }
    // The column's position in location strings, as decimal text.
    const QString& GetColIndex(int i) const { return FColGlobalIndex[i]; }
    quint8 GetTypeCode(int i) const { return FTypeCode[i]; }
    const QStringList& ColValues(int i) const { return FColValues[i]; }
    // Appends the column's values in row order.
    void GetValuesByColIndex(int AColIndex, QStringList& AValues) const;

private:
    TOrt() = default;
    void Parse(const QString& text);

    QString FOrtName;
    int FColCount = 0;
    int FRowCount = 0;
    QList<quint8> FTypeCode;
    QStringList FColNames;
    QStringList FColIDs;
    QList<TColValueType> FColValuesType;
    QStringList FColGlobalIndex;
    QList<QStringList> FColValues;
};

// The key-argument tables of a class in the order received.
class TKeyArguments {
public:
    TOrt* AddOrt(const QString& AName, const QString& ATableString);
    int Ortcount() const { return int(FOrts.size()); }
    TOrt* GetOrt(int index) const { return FOrts[index].get(); }
    // Appends the values of every column of that name, in every ort.
    void GetValuesByColName(const QString& AColName, QStringList& Avalues) const;

private:
    std::vector<std::unique_ptr<TOrt>> FOrts;
};

// One row of a parameter table.
class TPTRow {
public:
    explicit TPTRow(int AColsCount);
    int ColCount() const { return FColCount; }
    const QString& GetValue(int ACol) const { return FInternalValues[ACol]; }
    void SetValue(int ACol, const QString& Value);
    // The values joined by char 1.
    QString GetCommonRowValue() const;
    // The row key: "-v4.2-" and the Base64 (MIME lines) of the numbered values in the ANSI code page;
    // computed on first read.
    const QString& Hash() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }

private:
    QString CalcHash() const;

    bool FEnabled = true;
    QStringList FInternalValues;
    int FColCount = 0;
    mutable QString FHash;
};

// The combined table of the orts of one name.
class TParamTable {
public:
    // Raises ETableText when the table would exceed MaxParamTableRows.
    TParamTable(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState, const QString& AnOrtName);
    ~TParamTable();
    TParamTable(const TParamTable&) = delete;
    TParamTable& operator=(const TParamTable&) = delete;

    void FullReGenerateTable();
    void GenerateTable();
    void CalcVisibility();

    const QString& OrtName() const { return FOrtName; }
    int RowCount() const { return FAllRowCount; }
    int AllRowCount() const { return FAllRowCount; }
    int ColCount() const { return FColCount; }
    TAbstractPartNode* NodeData() const { return FNodeData; }
    TVXSystemState* SystemState() const { return FVXSystemState; }

    const QString& GetFilter(int ACol) const { return FFilter[ACol]; }
    // A free-value column re-asks the server for its ort; any other column takes only one of its
    // possible values (letter case ignored). False when the filter stayed.
    bool SetFilter(int ACol, const QString& Value);
    // Of the first column of that name; empty / false when there is none.
    QString GetFilterByName(const QString& AColName) const;
    bool SetFilterByName(const QString& AColName, const QString& AValue);
    const QStringList& GetPossibleFilters(int ACol) const { return FFilterValues[ACol]; }

    const QString& GetColName(int i) const { return FColName[i]; }
    const QString& GetColCode(int i) const { return FColCode[i]; }
    quint8 GetColKind(int i) const { return FColKind[i]; }
    TColValueType GetColValueType(int i) const { return FColValueType[i]; }
    int GetColIndex(int i) const { return FColIndex[i]; }
    int GetColOrtIndex(int i) const { return FColOrtIndex[i]; }
    // The first column of that name, -1 when there is none.
    int ColByName(const QString& AColName) const;
    quint8 GetColKindByName(const QString& AColName) const;

    TPTRow* GetRow(int ARow) const { return FRows[ARow].get(); }
    bool GetRowVisibility(int ARow) const { return FRowsVisibility[ARow]; }
    TPTRow* FirstVisibleRow() const;
    TPTRow* SelectedRow() const { return FSelectedRow; }
    void SetSelectedRow(TPTRow* row) { FSelectedRow = row; }

    // Every column is a presentation column (true for a table without columns).
    bool IsPresentation() const;
    bool HasFreeValues() const;
    bool GetHasFreeValues() const { return HasFreeValues(); }
    // The node's instance holder takes its attribute values from the selected rows.
    void SetParamsToIH();

private:
    void Build();
    bool SetFreeValue(int ACol, const QString& Value);
    bool OrtsOfThisNameHaveRows() const;

    QString FOrtName;
    int FAllRowCount = 0;
    int FColCount = 0;
    int FOrtCount = 0;
    TAbstractPartNode* FNodeData = nullptr;
    TVXSystemState* FVXSystemState = nullptr;
    std::vector<std::unique_ptr<TPTRow>> FRows;
    std::vector<bool> FRowsVisibility;
    TPTRow* FSelectedRow = nullptr;
    QList<QStringList> FFilterValues;
    QStringList FFilter;
    QStringList FColName;
    QStringList FColCode;
    QList<quint8> FColKind;
    QList<TColValueType> FColValueType;
    QList<int> FColIndex;
    QList<int> FColOrtIndex;
};

// One named value: a column of a parameter table, or a derived value.
class TAttribute {
public:
    TAttribute(TParamTable* AOwnerPT, int AColIndex);
    explicit TAttribute(const QString& AnInternalName);
    explicit TAttribute(TAttrType anAttrType);

    void SetDerProp2(TParamTable* AOwnerPT, int AColIndex);
    void SetDerProp(const QString& AValue, const QString& AnAttrCode);
    void SetType(TAttrType anAttrType) { FColType = anAttrType; }

    const QString& AttrCode() const { return FAttrCode; }
    const QString& InternalName() const { return FInternalName; }
    void SetInternalName(const QString& v) { FInternalName = v; }
    const QString& Index() const { return FIndex; }
    const QString& Value() const { return FValue; }
    // Only an attribute of a table may be written: raises "Can't edit this attribute(not in ort)".
    void SetValue(const QString& v);
    // Sets the value whatever owns the attribute (the client's own filling of derived data).
    void SetValueInternal(const QString& v) { FValue = v; }
    const QString& OrtName() const { return FOrtName; }
    TAttrType AttrType() const { return FColType; }
    quint8 Kind() const { return FKind; }
    TColValueType ValueType() const { return FValueType; }
    TParamTable* OwnerPT() const { return FOwnerPT; }
    int OwnerColInd() const { return FOwnerColInd; }
    bool IsPresentation() const { return (FKind & colkind::Presentation) != 0; }
    bool IsFreeValue() const { return (FKind & colkind::FreeValue) != 0; }
    // The shown name, translated as data text when asked.
    QString DisplayName(bool DoTranslate = true) const;

private:
    QString FAttrCode;
    QString FInternalName;
    QString FIndex = QStringLiteral("-1");
    QString FValue;
    QString FOrtName;
    TAttrType FColType = 0;
    quint8 FKind = 0;
    TColValueType FValueType = ctString;
    TParamTable* FOwnerPT = nullptr;
    int FOwnerColInd = -1;
};

// The shown part of an attribute name (before translation).
QString AttributeDisplayName(const QString& internalName);

// Values the server computed for one big location of an instance.
class TDerivedData {
public:
    TAttribute* AddAttr(const QString& Aname);
    void SetIndexAttrProps(int AttrIndex, const QString& AName, const QString& AValue, const QString& ACode);
    TAttribute* GetAttribute(int i) const { return FAttributes[i].get(); }
    int AttrCount() const { return int(FAttributes.size()); }
    // The first attribute with the code "okpcode", or none.
    TAttribute* GetOKPAttr() const;
    const QString& DerLocation() const { return FThisDataIsForLocation; }
    void SetDerLocation(const QString& v) { FThisDataIsForLocation = v; }

private:
    std::vector<std::unique_ptr<TAttribute>> FAttributes;
    QString FThisDataIsForLocation;
};
