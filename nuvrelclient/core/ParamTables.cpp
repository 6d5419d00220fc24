/*
 * Turns table strings into orts, joins a node's orts of one name into a table of rows, filters
 * those rows and hands single columns on as attributes. TOrt parses the text and TKeyArguments
 * owns the orts. TParamTable::Build copies their columns and multiplies their rows, which discards
 * earlier rows, filters and the selection. SetFilter on a listed column only stores the choice, so
 * CalcVisibility or GenerateTable has to run before FirstVisibleRow reflects it. A free value
 * instead goes through TContent::ReGetOrt and a new Build. Attributes copy a column's description
 * and its value in the selected row.
 */
#include "nuvrelclient/core/ParamTables.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "platform/system/AnsiCodec.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Splits the parts of one column header; the fields themselves are split by CR.
const QString fieldSeparator = QStringLiteral("{|}");
// A column whose filter is this text hides no row: both visibility passes skip it.
const QString anyValue = QStringLiteral("*");

// Free-value columns carry three more fields after their header (the client does not use them).
constexpr int freeValueExtraFields = 3;

// Base64 in MIME form: CR LF after every 76 characters, none after the last line.
QString mimeBase64(const QByteArray& bytes) {
    const QByteArray plain = bytes.toBase64();
    QString out;
    // Room for two extra characters per 76, the CR LF between lines: 152 characters reserve 4 more
    // and use 2.
    out.reserve(plain.size() + plain.size() / 38);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(plain.mid(i, 76));
    }
    return out;
}

// A number written with "," or "." as decimal point, read in the C locale.
bool readDecimal(QString text, double& value) {
    // The text is taken by value, so the caller's string keeps its comma.
    text.replace(',', '.');
    return TryTextToFloat(text, value, QLocale::c());
}

// Stable, so texts that compare as equal keep the order they came in.
void sortNumberAware(QStringList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return CompareNumberTexts(a, b) < 0; });
}

} // namespace

// ---------------------------------------------------------------------------------------------- TOrt

TOrt::TOrt(const QString& AName, const QString& ATableString) : FOrtName(AName) {
    Parse(ATableString);
}

std::unique_ptr<TOrt> TOrt::CreateFromOrt(const TOrt& SourceOrt) {
    std::unique_ptr<TOrt> copy(new TOrt());
    *copy = SourceOrt;
    return copy;
}

void TOrt::ReSetTableString(const QString& ANewTableString) {
    // Parsing into a temporary makes the change all or nothing: if the new text is refused, the
    // exception leaves this ort with its old columns. The name is set first because the error
    // messages quote it.
    TOrt parsed;
    parsed.FOrtName = FOrtName;
    parsed.Parse(ANewTableString);
    *this = std::move(parsed);
}

// Layout: column count, row count, one header per column (a free-value header is followed by its
// extra fields), then the values column by column. With 1 column and 2 rows, the fields "1", "2",
// header, "A", "B" leave next at 3 after the header, and the 2 values needed equal the 2 fields
// left. Too few fields are refused, surplus ones are ignored.
void TOrt::Parse(const QString& text) {
    // Fields end with CR; what follows the last CR is no field.
    QStringList fields = text.split('\r');
    // split returns at least one element, so this also holds for empty text, which then fails the
    // size check.
    fields.removeLast();
    const auto refuse = [this](const QString& why) {
        throw ETableText(QStringLiteral("Таблица «%1»: %2").arg(FOrtName, why));
    };
    if (fields.size() < 2)
        refuse(QStringLiteral("нет числа столбцов и строк"));
    const qint64 cols = StrToInt(fields[0]);
    const qint64 rows = StrToInt(fields[1]);
    if (cols < 0 || rows < 0)
        refuse(QStringLiteral("отрицательное число столбцов или строк"));
    qsizetype next = 2;
    // Each header takes at least one field, so an absurd count is refused before the loop. The
    // loop tests again because free-value columns use up additional fields.
    if (cols > fields.size() - next)
        refuse(QStringLiteral("заголовков столбцов меньше, чем обещано (%1)").arg(cols));

    QList<quint8> typeCodes;
    QStringList ids, names, indexes;
    QList<TColValueType> types;
    for (qint64 c = 0; c < cols; ++c) {
        if (next >= fields.size())
            refuse(QStringLiteral("заголовков столбцов меньше, чем обещано (%1)").arg(cols));
        const QStringList header = fields[next++].split(fieldSeparator);
        if (header.size() < 5)
            refuse(QStringLiteral("неполный заголовок столбца %1").arg(c + 1));
        const qint32 code = StrToInt(header[4]);
        if (code < 0 || code > 255)
            refuse(QStringLiteral("код типа столбца %1 вне 0..255").arg(c + 1));
        ids.append(header[0]);
        names.append(header[1]);
        indexes.append(header[2]);
        // Any type word other than these two is read as a string column.
        types.append(header[3] == QLatin1String("real")      ? ctReal
                     : header[3] == QLatin1String("boolean") ? ctBoolean
                                                             : ctString);
        typeCodes.append(quint8(code));
        if (code & colkind::FreeValue)
            next += freeValueExtraFields;
    }
    // The extra fields of the last free-value header have not been checked yet, so next may lie
    // past the end; testing that first keeps the subtraction from going negative.
    if (next > fields.size() || cols * rows > fields.size() - next)
        refuse(QStringLiteral("значений меньше, чем %1 x %2").arg(cols).arg(rows));

    QList<QStringList> values;
    values.reserve(cols);
    for (qint64 c = 0; c < cols; ++c) {
        // With 2 columns of 3 rows, the first three fields are column 0 and the following three
        // are column 1.
        values.append(fields.mid(next, rows));
        next += rows;
    }
    // Members are assigned only after every check has passed.
    FColCount = int(cols);
    FRowCount = int(rows);
    FTypeCode = typeCodes;
    FColIDs = ids;
    FColNames = names;
    FColGlobalIndex = indexes;
    FColValuesType = types;
    FColValues = values;
}

// Appends to AValues without clearing it; TKeyArguments::GetValuesByColName relies on that to
// gather several columns. The index is not checked here.
void TOrt::GetValuesByColIndex(int AColIndex, QStringList& AValues) const {
    AValues += FColValues[AColIndex];
}

// ------------------------------------------------------------------------------------- TKeyArguments

TOrt* TKeyArguments::AddOrt(const QString& AName, const QString& ATableString) {
    // The orts sit behind unique_ptr, so the returned pointer stays valid when the list grows. It
    // belongs to this object, and nothing is added if parsing throws.
    FOrts.push_back(std::make_unique<TOrt>(AName, ATableString));
    return FOrts.back().get();
}

// Looks through the orts of every name, not just one table's, and keeps duplicates; Build removes
// them.
void TKeyArguments::GetValuesByColName(const QString& AColName, QStringList& Avalues) const {
    for (const auto& ort : FOrts)
        for (int c = 0; c < ort->ColCount(); ++c)
            if (ort->GetColName(c) == AColName)
                ort->GetValuesByColIndex(c, Avalues);
}

// -------------------------------------------------------------------------------------------- TPTRow

TPTRow::TPTRow(int AColsCount) : FColCount(AColsCount) {
    FInternalValues.resize(AColsCount);
}

void TPTRow::SetValue(int ACol, const QString& Value) {
    FInternalValues[ACol] = Value;
    // The cached hash describes the old values; an empty one makes Hash() calculate it anew.
    FHash.clear();
}

QString TPTRow::GetCommonRowValue() const {
    // The control character keeps the cell borders visible: "ab","c" and "a","bc" give different
    // texts.
    return FInternalValues.join(QChar(1));
}

const QString& TPTRow::Hash() const {
    // Empty can stand for "not calculated" because a finished hash starts with a fixed prefix.
    if (FHash.isEmpty())
        FHash = CalcHash();
    return FHash;
}

// The values "A" and "B" give "0-A 1-B ", 8 characters long, and then "0-A 1-B  8"; the length is
// taken before the suffix is added. The result is an encoding that grows with the row, and beyond
// 57 bytes it contains CR LF.
QString TPTRow::CalcHash() const {
    QString t;
    for (int i = 0; i < FColCount; ++i)
        t += QString::number(i) + '-' + FInternalValues[i] + ' ';
    t += ' ' + QString::number(t.size());
    return QStringLiteral("-v4.2-") + mimeBase64(platform::toAnsi(t));
}

// --------------------------------------------------------------------------------------- TParamTable

TParamTable::TParamTable(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState, const QString& AnOrtName)
    : FOrtName(AnOrtName), FNodeData(ANodeD), FVXSystemState(AVXSystemState) {
    Build();
}

TParamTable::~TParamTable() = default;

// Filters go back to their defaults, and row pointers obtained earlier become invalid.
void TParamTable::FullReGenerateTable() {
    Build();
}

// Orts of 2 and 3 rows under this table's name give 6 rows whose columns stand side by side. A
// single ort without rows makes the product 0: the columns are still described, but there are no
// rows and no selected row.
void TParamTable::Build() {
    const TKeyArguments* keys = FNodeData ? FNodeData->KeyArguments() : nullptr;
    QList<int> orts;
    qint64 rows = 1;
    int cols = 0;
    if (keys)
        for (int i = 0; i < keys->Ortcount(); ++i)
            if (keys->GetOrt(i)->Name() == FOrtName) {
                orts.append(i);
                cols += keys->GetOrt(i)->ColCount();
                // Checked after each factor: the product of a few counts below 2^31 stays in 64 bits.
                rows *= keys->GetOrt(i)->RowCount();
                if (rows > MaxParamTableRows)
                    throw ETableText(
                        QStringLiteral("Таблица «%1»: больше %2 строк").arg(FOrtName).arg(MaxParamTableRows));
            }
    // The product starts at 1, so without this a table with no matching ort would get one row
    // without columns.
    if (orts.isEmpty())
        rows = 0;

    // Members change only from here on, so a table refused for its size keeps its former state.
    // The rows are owned by this list, which is why the selected-row pointer is reset along with
    // it.
    FRows.clear();
    FRowsVisibility.clear();
    FSelectedRow = nullptr;
    FOrtCount = int(orts.size());
    FColCount = cols;
    FAllRowCount = int(rows);
    FColName.clear();
    FColCode.clear();
    FColKind.clear();
    FColValueType.clear();
    FColIndex.clear();
    FColOrtIndex.clear();
    // Pointers into the orts' own columns, so the key arguments must not change while the rows are
    // being filled.
    QList<const QStringList*> columnValues;
    QList<int> columnOrt; // position among this table's orts
    for (int k = 0; k < orts.size(); ++k) {
        const TOrt* ort = keys->GetOrt(orts[k]);
        for (int c = 0; c < ort->ColCount(); ++c) {
            FColName.append(ort->GetColName(c));
            FColCode.append(ort->GetColID(c));
            FColKind.append(ort->GetTypeCode(c));
            FColValueType.append(ort->GetColType(c));
            FColIndex.append(ort->GetColIndex(c).toInt());
            // This is the position among all orts of the node, as SetFreeValue passes it to
            // ReGetOrt, while columnOrt counts only the matching ones. Matches at 1 and 3 are
            // stored here as 1 and 3, there as 0 and 1.
            FColOrtIndex.append(orts[k]);
            columnValues.append(&ort->ColValues(c));
            columnOrt.append(k);
        }
    }
    FFilter = QStringList(cols, anyValue);
    FFilterValues = QList<QStringList>(cols, QStringList{anyValue});
    if (rows == 0)
        return;

    for (int c = 0; c < cols; ++c) {
        QStringList all;
        keys->GetValuesByColName(FColName[c], all);
        // Sorting without regard to case puts equal texts side by side, so comparing with the last
        // kept one is enough. "b", "A", "B" become "A", "b": the stable sort lets the earlier
        // spelling win.
        std::stable_sort(all.begin(), all.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        QStringList distinct;
        for (const QString& v : std::as_const(all))
            if (distinct.isEmpty() || QString::compare(distinct.last(), v, Qt::CaseInsensitive) != 0)
                distinct.append(v);
        if (FColKind[c] & colkind::FreeValue) {
            // A free-value column has no "any" entry; its filter starts as the first value itself.
            FFilter[c] = distinct.value(0);
            FFilterValues[c] = distinct;
        } else {
            FFilterValues[c] = QStringList{anyValue} + distinct;
        }
    }

    // Every combination of one row of each ort, the last ort varying fastest.
    QList<int> counter(orts.size(), 0);
    FRows.reserve(size_t(rows));
    for (qint64 r = 0; r < rows; ++r) {
        auto row = std::make_unique<TPTRow>(cols);
        for (int c = 0; c < cols; ++c)
            row->SetValue(c, (*columnValues[c])[counter[columnOrt[c]]]);
        FRows.push_back(std::move(row));
        // Counts like an odometer. For orts of 2 and 3 rows the counters run 0,0 then 0,1 then
        // 0,2, where the last one wraps to 0 and carries: 1,0.
        for (int k = int(orts.size()) - 1; k >= 0; --k) {
            if (++counter[k] < keys->GetOrt(orts[k])->RowCount())
                break;
            counter[k] = 0;
        }
    }
    FRowsVisibility.assign(FRows.size(), true);
    // The early return for zero rows guarantees a first row here.
    FSelectedRow = FRows.front().get();
}

// A row stays visible only if it passes every column's filter, those of free-value columns
// included. Unlike GenerateTable, this leaves the offered lists as they are; neither method moves
// the selected row.
void TParamTable::CalcVisibility() {
    FRowsVisibility.assign(FRows.size(), true);
    for (int c = 0; c < FColCount; ++c) {
        if (FFilter[c] == anyValue)
            continue;
        const QString filter = TrimControls(FFilter[c]);
        for (size_t r = 0; r < FRows.size(); ++r)
            if (FRowsVisibility[r] && TrimControls(FRows[r]->GetValue(c)) != filter)
                FRowsVisibility[r] = false;
    }
}

// Take rows (A,1), (A,2), (B,1) with the first column filtered to A. The row (B,1) fails only
// there, so it is hidden but still offers B in the first column and nothing in the second. The
// lists hold "*", A, B and "*", 1, 2, so the user can switch straight from A to B.
void TParamTable::GenerateTable() {
    // One pass over the rows: a row offers its value in a column when no other column's filter
    // hides it (the column's own filter set aside), which is what a visibility pass per column gives.
    QList<QString> filters(FColCount);
    for (int c = 0; c < FColCount; ++c)
        if (FFilter[c] != anyValue)
            filters[c] = TrimControls(FFilter[c]);
    QList<QSet<QString>> seen(FColCount);
    QList<QStringList> offered(FColCount);
    FRowsVisibility.assign(FRows.size(), true);
    for (size_t r = 0; r < FRows.size(); ++r) {
        const TPTRow& row = *FRows[r];
        int failing = 0;
        int failedColumn = -1;
        // Two failures settle it: whichever column's filter is set aside, the other one still
        // hides the row.
        for (int c = 0; c < FColCount && failing < 2; ++c)
            if (FFilter[c] != anyValue && TrimControls(row.GetValue(c)) != filters[c]) {
                ++failing;
                failedColumn = c;
            }
        FRowsVisibility[r] = failing == 0;
        if (failing >= 2)
            continue;
        for (int c = 0; c < FColCount; ++c) {
            if ((failing == 1 && c != failedColumn) || (FColKind[c] & colkind::FreeValue))
                continue;
            // The untrimmed value goes into the list; trimming is applied only when comparing. The
            // set answers "already offered?" while the list keeps the order of appearance for the
            // stable sort.
            const QString& v = row.GetValue(c);
            if (!seen[c].contains(v)) {
                seen[c].insert(v);
                offered[c].append(v);
            }
        }
    }
    for (int c = 0; c < FColCount; ++c) {
        if (FColKind[c] & colkind::FreeValue)
            continue;
        QStringList list{anyValue};
        list += offered[c];
        // The "any" entry is sorted with the values, so its place depends on CompareNumberTexts.
        sortNumberAware(list);
        FFilterValues[c] = list;
    }
}

// Accepts only values in the column's current list. Once GenerateTable has narrowed the lists, a
// value ruled out by the other filters is refused and nothing changes.
bool TParamTable::SetFilter(int ACol, const QString& Value) {
    if (ACol < 0 || ACol >= FColCount)
        return false;
    if (FColKind[ACol] & colkind::FreeValue)
        return SetFreeValue(ACol, Value);
    // The list's own form is taken (an exact match first): rows compare exactly, so a "b" typed for the
    // listed "B" would hide every row.
    const QStringList& possible = FFilterValues[ACol];
    qsizetype at = possible.indexOf(Value);
    if (at < 0)
        at = std::find_if(
                 possible.begin(), possible.end(),
                 [&](const QString& v) { return QString::compare(v, Value, Qt::CaseInsensitive) == 0; }) -
             possible.begin();
    if (at >= possible.size())
        at = -1;
    if (at < 0)
        return false;
    FFilter[ACol] = possible[at];
    return true;
}

// An ort without rows would make the product in Build zero, so SetFreeValue checks this before
// accepting a newly requested ort. With no ort of this name the answer is true.
bool TParamTable::OrtsOfThisNameHaveRows() const {
    const TKeyArguments* keys = FNodeData ? FNodeData->KeyArguments() : nullptr;
    if (!keys)
        return false;
    for (int i = 0; i < keys->Ortcount(); ++i)
        if (keys->GetOrt(i)->Name() == FOrtName && keys->GetOrt(i)->RowCount() < 1)
            return false;
    return true;
}

// The permitted range stands in the column name, limits included: "L[10;250,5]" accepts 10 to
// 250.5. A name without such a range, or a text that is no number, is refused before anything
// changes.
bool TParamTable::SetFreeValue(int ACol, const QString& Value) {
    QString v = Value;
    v.replace(',', '.');
    double value = 0, minimum = 0, maximum = 0;
    // A reference into FColName, which Build clears, so it must not be used after the rebuild
    // below.
    const QString& name = FColName[ACol];
    // Each search depends on the one before it, so testing close alone covers a missing bracket or
    // semicolon.
    const qsizetype open = name.indexOf('[');
    const qsizetype semicolon = open < 0 ? -1 : name.indexOf(';', open + 1);
    const qsizetype close = semicolon < 0 ? -1 : name.indexOf(']', semicolon + 1);
    if (close < 0 || !readDecimal(v, value) ||
        !readDecimal(name.mid(open + 1, semicolon - open - 1), minimum) ||
        !readDecimal(name.mid(semicolon + 1, close - semicolon - 1), maximum))
        return false;
    if (value < minimum || value > maximum)
        return false;

    // Build resets every filter, so the old ones are copied to be applied again, or to undo this
    // change.
    const QStringList remembered = FFilter;
    const int ortIndex = FColOrtIndex[ACol];
    FFilter[ACol] = v;
    FFilterValues[ACol] = QStringList{v};
    // A failed request leaves the ort as it was: that is no new value either.
    if (FVXSystemState && TContent::ReGetOrt(FNodeData, this, *FVXSystemState, ortIndex) &&
        OrtsOfThisNameHaveRows()) {
        Build();
        // Old filters return one by one, by position, and the first that leaves no visible row is
        // dropped with all after it. If the third of A, *, X, Y empties the table, A stays while X
        // and Y are gone. Free-value columns are skipped because Build has just set their filter
        // from the new rows.
        for (int c = 0; c < FColCount && c < remembered.size(); ++c) {
            if ((FColKind[c] & colkind::FreeValue) || remembered[c] == anyValue)
                continue;
            FFilter[c] = remembered[c];
            CalcVisibility();
            if (!FirstVisibleRow()) {
                FFilter[c] = anyValue;
                break;
            }
        }
        return true;
    }
    // The request may have succeeded with an empty ort, so the old value is put back first and the
    // ort is requested again with it.
    FFilter[ACol] = remembered[ACol];
    FFilterValues[ACol] = QStringList{remembered[ACol]};
    if (FVXSystemState)
        TContent::ReGetOrt(FNodeData, this, *FVXSystemState, ortIndex);
    return false;
}

// Finds the first column with exactly this name, or -1.
int TParamTable::ColByName(const QString& AColName) const {
    return int(FColName.indexOf(AColName));
}

// An unknown name gives an empty string, whereas an unfiltered listed column gives "*".
QString TParamTable::GetFilterByName(const QString& AColName) const {
    const int c = ColByName(AColName);
    return c < 0 ? QString() : FFilter[c];
}

bool TParamTable::SetFilterByName(const QString& AColName, const QString& AValue) {
    const int c = ColByName(AColName);
    return c >= 0 && SetFilter(c, AValue);
}

quint8 TParamTable::GetColKindByName(const QString& AColName) const {
    const int c = ColByName(AColName);
    return c < 0 ? 0 : FColKind[c];
}

// Null when the table is empty or the filters hide every row.
TPTRow* TParamTable::FirstVisibleRow() const {
    for (size_t r = 0; r < FRows.size(); ++r)
        if (r < FRowsVisibility.size() && FRowsVisibility[r])
            return FRows[r].get();
    return nullptr;
}

// Also true for a table without columns, whereas HasFreeValues is false for one.
bool TParamTable::IsPresentation() const {
    return std::all_of(FColKind.begin(), FColKind.end(),
                       [](quint8 k) { return (k & colkind::Presentation) != 0; });
}

bool TParamTable::HasFreeValues() const {
    return std::any_of(FColKind.begin(), FColKind.end(),
                       [](quint8 k) { return (k & colkind::FreeValue) != 0; });
}

void TParamTable::SetParamsToIH() {
    if (FNodeData && FNodeData->InstanceHolder())
        FNodeData->InstanceHolder()->SetAttrValuesFromPT();
}

// ---------------------------------------------------------------------------------------- TAttribute

TAttribute::TAttribute(TParamTable* AOwnerPT, int AColIndex) {
    SetDerProp2(AOwnerPT, AColIndex);
}

TAttribute::TAttribute(const QString& AnInternalName) : FInternalName(AnInternalName) {}

TAttribute::TAttribute(TAttrType anAttrType) : FColType(anAttrType) {}

// Needs a table and a valid column index. The value is a copy from the row selected now, so a
// later change of selection does not reach the attribute until this is called again.
void TAttribute::SetDerProp2(TParamTable* AOwnerPT, int AColIndex) {
    FOwnerPT = AOwnerPT;
    FOwnerColInd = AColIndex;
    FInternalName = AOwnerPT->GetColName(AColIndex);
    FIndex = QString::number(AOwnerPT->GetColIndex(AColIndex));
    FOrtName = AOwnerPT->OrtName();
    FAttrCode = AOwnerPT->GetColCode(AColIndex);
    FKind = AOwnerPT->GetColKind(AColIndex);
    FValueType = AOwnerPT->GetColValueType(AColIndex);
    FValue = AOwnerPT->SelectedRow() ? AOwnerPT->SelectedRow()->GetValue(AColIndex) : QString();
}

void TAttribute::SetDerProp(const QString& AValue, const QString& AnAttrCode) {
    FValue = AValue;
    FAttrCode = AnAttrCode;
}

// Changes the attribute's copy only; the table row keeps its value.
void TAttribute::SetValue(const QString& v) {
    if (!FOwnerPT)
        throw std::runtime_error("Can't edit this attribute(not in ort)");
    FValue = v;
}

// Picks the text in the last brackets, keeping a nested pair whole: "X[a[b]]" gives "a[b]", and
// "X[a]" gives "a". A name without brackets is returned as it is, and one made up only of brackets
// gives an empty string.
QString AttributeDisplayName(const QString& internalName) {
    const qsizetype inner = internalName.indexOf(QStringLiteral("]]"));
    if (inner >= 0) {
        // The bracket that opens the outer pair: the second "[" counted back from the "]]".
        const qsizetype innerOpen = internalName.lastIndexOf('[', inner);
        // A start position of -1 would make lastIndexOf search from the end of the string, hence
        // the test for innerOpen > 0. Without an outer bracket the result begins at the start of
        // the name.
        const qsizetype outerOpen = innerOpen > 0 ? internalName.lastIndexOf('[', innerOpen - 1) : -1;
        return internalName.mid(outerOpen + 1, inner + 1 - (outerOpen + 1));
    }
    const QStringList parts =
        internalName.split(QRegularExpression(QStringLiteral("[\\[\\]]")), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString TAttribute::DisplayName(bool DoTranslate) const {
    const QString shown = AttributeDisplayName(FInternalName);
    return DoTranslate ? TranslateDataText(shown) : shown;
}

// -------------------------------------------------------------------------------------- TDerivedData

TAttribute* TDerivedData::AddAttr(const QString& Aname) {
    FAttributes.push_back(std::make_unique<TAttribute>(Aname));
    return FAttributes.back().get();
}

void TDerivedData::SetIndexAttrProps(int AttrIndex, const QString& AName, const QString& AValue,
                                     const QString& ACode) {
    // Fills gaps with unnamed attributes: index 3 in an empty list creates four. The index must
    // not be negative.
    while (AttrCount() <= AttrIndex)
        AddAttr(QString());
    TAttribute* a = FAttributes[AttrIndex].get();
    a->SetInternalName(AName);
    a->SetDerProp(AValue, ACode);
}

// Returns the first attribute with this exact code, still owned by this object, or null.
TAttribute* TDerivedData::GetOKPAttr() const {
    for (const auto& a : FAttributes)
        if (a->AttrCode() == QLatin1String("okpcode"))
            return a.get();
    return nullptr;
}
