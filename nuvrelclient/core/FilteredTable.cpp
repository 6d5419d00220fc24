/*
 * Holds the allowed instances of a part as rows of attribute values and works out which rows pass
 * the column filters and which values each filter can still offer. The constructor takes the
 * columns from the node's instance holder; AddItem then turns each location into a row, with its
 * value layout chosen by the location type. RecalcRow derives a row's visibility and its share of
 * the filter choices from the current filters, and a full recalculation starts those choices
 * afresh. The row list, the visibility list and the location index are parallel and must grow
 * together, because a row's index is its key in all three.
 */
#include "nuvrelclient/core/FilteredTable.h"

#include "nuvrelclient/core/InstanceHolder.h"

#include <QVarLengthArray>

namespace {

const QString anyValue = QStringLiteral("*");
const QChar char1(1);
const QChar char2(2);

// Index numbers from 999 up stand for columns outside the short location.
constexpr int outsideShortLocation = 999;

} // namespace

TFTRow::TFTRow(int AColCount) : FColCount(AColCount) {
    FInternalValues.resize(AColCount);
}

// Presentation attributes get no column, so a column number is not the attribute's number in the
// holder. The attributes are kept as plain pointers and must outlive the table. Each filter starts
// at "*", which lets every value pass.
TFilteredTable::TFilteredTable(TAbstractPartNode* ANodeData) : FNodeData(ANodeData) {
    if (!ANodeData)
        throw std::runtime_error("Base Class Is Nil");
    const TInstanceHolder* holder = ANodeData->InstanceHolder();
    if (!holder)
        throw std::runtime_error("Base Class Is Not Instantized");
    for (int i = 0; i < holder->AttrCount(); ++i)
        if (!holder->GetAttribute(i)->IsPresentation())
            fCols.append(holder->GetAttribute(i));
    fColCount = int(fCols.size());
    FFilter = QStringList(fColCount, anyValue);
    FFilterPossibleValues = QList<QStringList>(fColCount, QStringList{anyValue});
    FPossibleSeen.resize(size_t(fColCount));
}

TFilteredTable::~TFilteredTable() = default;

void TFilteredTable::AddPossible(int ACol, const QString& value) {
    // A value met before has its place in the list already: the rows of a list repeat their values,
    // and a look-up by the exact text spares the search without regard to case.
    QSet<QString>& seen = FPossibleSeen[size_t(ACol)];
    if (seen.contains(value))
        return;
    seen.insert(value);
    QStringList& list = FFilterPossibleValues[ACol];
    // Sorted without regard to case; of values equal but for case the first added stays.
    const auto at = std::lower_bound(list.begin(), list.end(), value, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    if (at != list.end() && QString::compare(*at, value, Qt::CaseInsensitive) == 0)
        return;
    // Inserting at the lower bound keeps the list sorted, which the next binary search depends on:
    // "12" goes into {"*", "10", "25"} before "25". "*" is sorted like the rest, so an empty value
    // lands in front of it.
    list.insert(at, value);
}

int TFilteredTable::AddRows(const QString& ARows) {
    int result = -1;
    QStringList items = ARows.split(char1);
    // "A" and "B", each closed by char 1, split into "A", "B" and an empty rest, which is dropped.
    // An empty text leaves no items, and the result stays -1.
    items.removeLast(); // text after the last char 1 is no item
    fExistingLocs.reserve(fExistingLocs.size() + items.size());
    int handled = 0;
    for (const QString& item : std::as_const(items)) {
        result = AddItem(item);
        if (OnMultiAddProgress)
            OnMultiAddProgress(++handled);
    }
    // One pass after the last item replaces a recalculation per row. It also makes rows visible
    // again that AddItem has brought back from deletion.
    RecalcAllRowsVisibilityAndPossibleFilters();
    return result;
}

int TFilteredTable::AddRow(const QString& ARowItem) {
    const int before = fRowCount;
    const int result = AddItem(ARowItem);
    // The row count tells whether a row was added; the result cannot, as 0 is both the first row's
    // index and the answer for a known location.
    if (fRowCount > before)
        RecalcRow(fRowCount - 1);
    return result;
}

int TFilteredTable::AddItem(const QString& item) {
    // "location char2 partcode [char2 ...]": the first two words.
    const qsizetype cut = item.indexOf(char2);
    const QString location = cut < 0 ? item : item.left(cut);
    QString partCode;
    if (cut >= 0) {
        const qsizetype next = item.indexOf(char2, cut + 1);
        partCode = next < 0 ? item.mid(cut + 1) : item.mid(cut + 1, next - cut - 1);
    }
    // Locations differing only in letter case share one row, so every look-up in this index must
    // lower the case in the same way.
    QString key = location.toLower();
    if (const auto it = fExistingLocs.constFind(key); it != fExistingLocs.cend()) {
        FRows[size_t(*it)]->SetDeleted(false);
        return 0;
    }
    const TLocationParser parser(location);
    auto row = std::make_unique<TFTRow>(fColCount);
    // The columns' places in a positional location, read once per item rather than once per field.
    QVarLengthArray<int, 16> indexes(fColCount);
    for (int c = 0; c < fColCount; ++c)
        indexes[c] = fCols[c]->Index().toInt();
    switch (parser.LocType()) {
    case loctype::Big:
        for (int c = 0; c < fColCount; ++c)
            row->SetValue(c, parser.AttrValueByInLocIndex(indexes[c]));
        break;
    case loctype::New:
        for (int c = 0; c < fColCount; ++c)
            row->SetValue(c, parser.AttrValueByID(fCols[c]->AttrCode()));
        break;
    case loctype::Short: {
        QList<bool> filled(fColCount, false);
        // Values go in order to the unfilled column with the lowest index. With column indexes 2,
        // 999 and 1, the first value fills the third column, the second fills the first, and the
        // middle one stays empty. Equal indexes fill from the left, and surplus values are
        // dropped.
        for (const QString& value : parser.Fields()) {
            int next = -1;
            for (int c = 0; c < fColCount; ++c) {
                const int index = indexes[c];
                if (!filled[c] && index < outsideShortLocation && (next < 0 || index < indexes[next]))
                    next = c;
            }
            if (next < 0)
                break;
            filled[next] = true;
            row->SetValue(next, value);
        }
        break;
    }
    default:
        throw std::runtime_error("Unsupported Location Type");
    }
    // The row joins the table only from here on, so an unsupported location type raises before any
    // of the parallel lists has changed.
    row->SetLocation(location);
    row->SetPartCode(partCode);
    FRows.push_back(std::move(row));
    FRowsVisibility.push_back(RowPasses(*FRows.back(), -1));
    fExistingLocs.insert(std::move(key), fRowCount);
    return fRowCount++;
}

TFTRow* TFilteredTable::RowByLocation(const QString& ALocation) const {
    const auto it = fExistingLocs.constFind(ALocation.toLower());
    return it == fExistingLocs.cend() ? nullptr : FRows[size_t(*it)].get();
}

// True for rows marked deleted as well, since they keep their place in the index.
bool TFilteredTable::LocIsAlreadyExists(const QString& ALocation) const {
    return fExistingLocs.contains(ALocation.toLower());
}

int TFilteredTable::NonDeletedRowCount() const {
    int n = 0;
    for (const auto& r : FRows)
        n += !r->IsDeleted();
    return n;
}

// A row passes when it is not deleted and each filter other than "*" equals its value exactly,
// case included. The filter of skipColumn is ignored; -1 matches no column, so all filters count.
bool TFilteredTable::RowPasses(const TFTRow& row, int skipColumn) const {
    if (row.IsDeleted())
        return false;
    for (int c = 0; c < fColCount; ++c)
        if (c != skipColumn && FFilter[c] != anyValue && row.GetValue(c) != FFilter[c])
            return false;
    return true;
}

void TFilteredTable::RecalcRow(int r) {
    const TFTRow& row = *FRows[size_t(r)];
    // A column offers the values of rows that pass the filters of the other columns, so its own
    // filter does not shrink its list. With "M8" set on the first column and rows (M8, 20) and
    // (M10, 30), the first column offers both sizes and the second only 20.
    if (!row.IsDeleted())
        for (int c = 0; c < fColCount; ++c)
            if (RowPasses(row, c))
                AddPossible(c, row.GetValue(c));
    FRowsVisibility[size_t(r)] = RowPasses(row, -1);
}

void TFilteredTable::RecalcAllRowsVisibilityAndPossibleFilters() {
    for (QStringList& list : FFilterPossibleValues)
        list = QStringList{anyValue};
    // The seen sets must be emptied along with the lists, or AddPossible would take the old values
    // as already listed and leave them out.
    for (QSet<QString>& seen : FPossibleSeen)
        seen.clear();
    for (int r = 0; r < fRowCount; ++r)
        RecalcRow(r);
}

// Accepts only a value the column currently offers, and otherwise leaves the filter as it is and
// returns false. "*" is on offer in each column, so it lifts a single filter.
bool TFilteredTable::SetFilter(int ACol, const QString& AValue) {
    if (ACol < 0 || ACol >= fColCount)
        return false;
    for (const QString& v : std::as_const(FFilterPossibleValues[ACol]))
        if (QString::compare(v, AValue, Qt::CaseInsensitive) == 0) {
            // The list's own form: rows compare exactly, so "a" would hide the rows of "A".
            FFilter[ACol] = v;
            // This rebuilds the very list being walked, so the value is copied into the filter
            // before it and the loop is left right after.
            RecalcAllRowsVisibilityAndPossibleFilters();
            return true;
        }
    return false;
}

// Resets only the filter texts. Row visibility and the offered values keep their state until
// RecalcAllRowsVisibilityAndPossibleFilters runs.
void TFilteredTable::ClearFilters() {
    for (QString& f : FFilter)
        f = anyValue;
}

void TFilteredTable::DelRowsWithFlag(int) {
    RecalcAllRowsVisibilityAndPossibleFilters();
}
