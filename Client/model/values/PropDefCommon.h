// The value record that carries one property value between the model, the editors, imports and
// copies. The list and stream forms come with the value texts.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class TMeasurementUnit;
class TPropDef;
class TPropDefEnumItem;

struct TPropValueRec {
    qint32 FormatType =
        0;             // 1 number, 2 range, 3 tolerance, 4 text, 5 enumeration, 6 boolean, 7 set, 8 colour
    double Origin = 0; // the number or nominal; for a boolean, not 0 is true
    double Min = 0;
    double Max = 0;
    double High = 0;                      // Max - Origin
    double Low = 0;                       // Min - Origin
    QString Text;                         // text, colour text, set text, item text, or prefix/suffix text
    double Factor = 0;                    // not 0: the numbers times Factor are basic-unit numbers
    TMeasurementUnit* MUnit = nullptr;    // when Factor is 0, the unit of the numbers (not owned)
    TPropDef* PropDef = nullptr;          // not owned
    TPropDefEnumItem* EnumItem = nullptr; // not owned
    qint32 Options = 0;
    QString SortKey; // the key a record list sorts by; the model neither sets nor reads it
};

class TDataStream;

// Records sorted by their SortKey (ignoring case, duplicates accepted; an equal key goes before the
// records that have it already). The list owns a copy of every record it was given.
class TPropValueRecList {
public:
    TPropValueRecList() = default;
    ~TPropValueRecList() { Clear(); }
    TPropValueRecList(const TPropValueRecList&) = delete;
    TPropValueRecList& operator=(const TPropValueRecList&) = delete;

    // Stores a copy under the record's SortKey and answers the copy.
    TPropValueRec* AddRec(const TPropValueRec& rec);
    TPropValueRec* GetRec(int index) const { return entries_.at(size_t(index)).get(); }
    const QString& GetKey(int index) const { return GetRec(index)->SortKey; }
    int Count() const { return int(entries_.size()); }
    void Clear() { entries_.clear(); }

private:
    std::vector<std::unique_ptr<TPropValueRec>> entries_;
};

// The record's fingerprint form: the definition's objectID when there is a definition, the options
// and the format type, then the numbers or the text the format type uses.
void WritePropValueRec(const TPropValueRec& rec, TDataStream& stream);
// Every record in list order (sorted by key).
void WritePropValueRecList(const TPropValueRecList& list, TDataStream& stream);
