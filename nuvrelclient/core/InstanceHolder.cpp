/*
 * Converts between location texts and the chosen instance of a part class. The parser cuts a text
 * up once, in its constructor, or searches it on request. The holder builds one table per distinct
 * key argument name and one attribute per table column, and each attribute points back at its
 * table and column. Data flows from filters, through GenerateTable, to a selected row, then into
 * the attribute values, from which the location texts are written. Attributes refer to tables by
 * raw pointer, so whenever the tables are replaced SetAttrsFromPT has to rebind them before they
 * are used.
 */
#include "nuvrelclient/core/InstanceHolder.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/TypesManager.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// The filter text that SetZvezdecToFilters writes to reset a column.
const QString anyValue = QStringLiteral("*");
// Compared with the document ID to choose the KTE form, the placement parameters and the "3D"
// preview prefix.
const QString solid3D = QStringLiteral("3DSolid");

// The text inside the last bracket pair (matched from the end), or the whole name without "[".
QString lastBracketedKey(const QString& name) {
    // Walks back from the last "]" and counts nesting, so inner pairs stay inside the key:
    // "a[b[c]]" gives "b[c]". When the brackets never balance, as in "a[b]]", the depth does not
    // return to 0 and the whole name is the key.
    const qsizetype close = name.lastIndexOf(']');
    if (!name.contains('[') || close < 0)
        return name;
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (name[i] == ']')
            ++depth;
        else if (name[i] == '[' && --depth == 0)
            return name.mid(i + 1, close - i - 1);
    }
    return name;
}

// The name without its first bracketed part, trimmed.
QString withoutFirstBracket(const QString& name) {
    // DeleteBetween edits its argument in place, hence the copy. The trim removes the space left
    // in front of a bracket: "D [x]" becomes "D", which SetAttrTypes can compare with a bare key.
    QString text = name;
    DeleteBetween(QStringLiteral("["), QStringLiteral("]"), text);
    return text.trimmed();
}

} // namespace

// ----------------------------------------------------------------------------------- TLocationParser

int TLocationParser::TypeOf(const QString& ALocation) {
    // The prefix must match exactly, case included. Small is never returned, because small
    // locations are written with the same "PART:" prefix as big ones and so come back as Big.
    const qsizetype colon = ALocation.indexOf(':');
    if (colon < 0)
        return loctype::Unknown;
    const QStringView prefix = QStringView(ALocation).left(colon);
    if (prefix == QLatin1String("PART"))
        return loctype::Big;
    if (prefix == QLatin1String("KTE"))
        return loctype::KTE;
    if (prefix == QLatin1String("FAVLOC"))
        return loctype::Favorite;
    if (prefix == QLatin1String("NEWLOC"))
        return loctype::New;
    if (prefix == QLatin1String("SHORTLOC"))
        return loctype::Short;
    return loctype::Unknown;
}

TLocationParser::TLocationParser(const QString& ALocation) : FLocation(ALocation) {
    FLocType = TypeOf(ALocation);
    if (FLocType == loctype::Unknown)
        return;
    const qsizetype colon = ALocation.indexOf(':');
    const qsizetype open = ALocation.indexOf('[');
    // This also covers a missing "[", where open is -1. In "PART:abc[1;2]" the colon is at 4 and
    // the bracket at 8, so three characters from position 5 are taken: "abc".
    if (open > colon)
        FPartCode = ALocation.mid(colon + 1, open - colon - 1);
    // The favourite and new forms are not lists of positions. They keep only their part code here,
    // and FavValue and AttrValueByID search the stored text on demand.
    if (FLocType != loctype::Big && FLocType != loctype::KTE && FLocType != loctype::Short)
        return;
    if (open < 0)
        return;
    // Fields end at ";" or "]"; the text's last character belongs to none; a "{" right after a
    // field's end closes the list (the placement block of a design element).
    // Each field is cut out of the text whole: lists of thousands of locations are parsed at once.
    const qsizetype end = ALocation.size() - 1;
    qsizetype start = open + 1;
    bool closed = false;
    // In "PART:x[A;B]" the loop stops before the final "]", so it cuts only "A", and the lines
    // after it add "B". Two separators in a row give an empty field, which keeps the later fields
    // at their positions.
    for (qsizetype i = open + 1; i < end; ++i) {
        const QChar ch = ALocation[i];
        if (ch == ';' || ch == ']') {
            FFields.append(ALocation.mid(start, i - start));
            start = i + 1;
            // Reading one character ahead stays inside the text because i is below the last index.
            // In "KTE:x[A;B]{p}" the "]" ends "B" and the "{" after it ends the list.
            if (ALocation[i + 1] == '{') {
                closed = true;
                break;
            }
        }
    }
    // Skipped after a placement block, which would otherwise be added as one more field. Nothing
    // is added either when the text ends right after a separator, so "[A;]" has one field.
    if (!closed && start < end)
        FFields.append(ALocation.mid(start, end - start));
}

QString TLocationParser::AttrValueByInLocIndex(int AttrInLocIndex) const {
    return AttrInLocIndex >= 1 && AttrInLocIndex <= FFields.size() ? FFields[AttrInLocIndex - 1] : QString();
}

QString TLocationParser::AttrValueByID(const QString& AttrCode) const {
    const qsizetype open = FLocation.indexOf('[');
    // Without this check a text ending in "[" would give a negative length below. A negative
    // length makes mid return the rest of the text instead of nothing.
    if (open < 0 || FLocation.size() - 1 <= open)
        return {};
    // The last character is dropped as the closing bracket, so it cannot stick to the last value.
    const QString body = FLocation.mid(open + 1, FLocation.size() - 1 - (open + 1));
    for (const QString& line : body.split('\n', Qt::SkipEmptyParts)) {
        // NewLocation writes "code==value" between line breaks. Skipping empty parts absorbs both
        // the doubled "=" and the blank lines, so "D==10" splits into "D" and "10". An empty value
        // leaves one part, and value(1) then yields an empty text.
        const QStringList parts = line.split('=', Qt::SkipEmptyParts);
        if (!parts.isEmpty() && parts[0] == AttrCode)
            return parts.value(1);
    }
    return {};
}

QString TLocationParser::FavValue(const QString& AOrtName, const QString& AColName) const {
    const qsizetype open = FLocation.indexOf('[');
    if (open >= 0) {
        const QString body = FLocation.mid(open + 1);
        // Reads what FavLocation writes. "FAVLOC:x[Size{D##@10##@}$$&]" splits into
        // "Size{D##@10##@}" and "]". The first gives table "Size", column "D" and value "10"; the
        // second has no brace and is skipped, as is any entry with a mark missing.
        for (const QString& entry : body.split(locmark::FavEntryEnd)) {
            const qsizetype brace = entry.indexOf('{');
            if (brace < 0)
                continue;
            const qsizetype mark1 = entry.indexOf(locmark::FavValueMark, brace + 1);
            if (mark1 < 0)
                continue;
            const qsizetype valueStart = mark1 + locmark::FavValueMark.size();
            // The search starts behind the first mark, so an empty value is found as the empty
            // text between two adjacent marks.
            const qsizetype mark2 = entry.indexOf(locmark::FavValueMark, valueStart);
            if (mark2 < 0)
                continue;
            if (entry.left(brace) == AOrtName && entry.mid(brace + 1, mark1 - brace - 1) == AColName)
                return entry.mid(valueStart, mark2 - valueStart);
        }
    }
    LogFatalTo(QStringLiteral("Can't Find param value: ") + AOrtName + '.' + AColName);
    return locmark::ValueMissed;
}

bool HasBracketedPart(const QString& text) {
    QString inside;
    return ExtractBetween(QStringLiteral("["), QStringLiteral("]"), text, inside) && !inside.isEmpty();
}

// ----------------------------------------------------------------------------------- TInstanceHolder

TInstanceHolder::TInstanceHolder(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState,
                                 const QString& APrefilter) {
    ReInit(ANodeD, AVXSystemState, APrefilter);
}

// Defined here because the header only forward-declares TExtraValuedParams, and its unique_ptr
// needs the full type to destroy it.
TInstanceHolder::~TInstanceHolder() = default;

void TInstanceHolder::ReInit(TAbstractPartNode* ANodeD, TVXSystemState* AVXSystemState,
                             const QString& APrefilter) {
    // The tables are built first: a table refused on the way leaves the holder as it was.
    QMap<QString, QString> names; // case-insensitive key -> the name as first met
    // The map sorts by lower-case name, so the tables, and with them the attributes, follow that
    // order and not the order of the arguments. "Size" and "SIZE" share one table, named as the
    // first one met. Without a node there are no tables.
    if (ANodeD && ANodeD->KeyArguments())
        for (int i = 0; i < ANodeD->KeyArguments()->Ortcount(); ++i) {
            const QString& name = ANodeD->KeyArguments()->GetOrt(i)->Name();
            if (!names.contains(name.toLower()))
                names.insert(name.toLower(), name);
        }
    std::vector<std::unique_ptr<TParamTable>> tables;
    int columns = 0;
    for (const QString& name : std::as_const(names)) {
        tables.push_back(std::make_unique<TParamTable>(ANodeD, AVXSystemState, name));
        columns += tables.back()->ColCount();
    }

    // From here on the old tables are gone, while kept attributes still point at them until
    // SetAttrsFromPT runs at the end. Nothing in between may go through an attribute's table.
    FPT = std::move(tables);
    FAbsNode = ANodeD;
    FVXSystemState = AVXSystemState;
    fPrefilter = APrefilter;
    // A snapshot of the document ID taken at this call. UsesKTEForm and GetPreviewParamsText ask
    // the system state for its current one instead.
    fDocID = AVXSystemState ? AVXSystemState->DocumentID() : QString();
    FNodeOID = ANodeD ? ANodeD->OID() : QString();
    FNodeType = ANodeD ? ANodeD->NodeType() : 0;
    // Cleared first, so that a node of another kind does not inherit the placement text of the
    // previous one.
    FNodePlacementParams.clear();
    if ((FNodeType == nodetype::KTEClass || FNodeType == nodetype::FXCSet) && fDocID == solid3D)
        if (const auto* kte = dynamic_cast<const TKTENode*>(ANodeD))
            FNodePlacementParams = kte->PlacementParams();
    // SetAttrsFromPT visits only as many attributes as there are columns. With 5 attributes and 3
    // columns the last two would keep pointers to destroyed tables, so they are cut off here.
    if (int(FAttributes.size()) > columns)
        FAttributes.resize(size_t(columns));
    SetAttrsFromPT();
}

void TInstanceHolder::SetAttrsFromPT() {
    // k counts columns across all tables. With tables of 2 and 3 columns, column 1 of the second
    // table is attribute 3. Existing attribute objects are rebound rather than replaced, so
    // pointers to them stay valid; new ones are made only for extra columns.
    size_t k = 0;
    for (const auto& pt : FPT)
        for (int c = 0; c < pt->ColCount(); ++c, ++k) {
            if (k < FAttributes.size())
                FAttributes[k]->SetDerProp2(pt.get(), c);
            else
                FAttributes.push_back(std::make_unique<TAttribute>(pt.get(), c));
        }
}

void TInstanceHolder::SetAttrValuesFromPT() {
    for (const auto& a : FAttributes) {
        const TParamTable* pt = a->OwnerPT();
        // A table without a selected row empties the values of its attributes, so a row has to be
        // chosen before this call if they are to be kept.
        if (pt)
            a->SetValue(pt->SelectedRow() ? pt->SelectedRow()->GetValue(a->OwnerColInd()) : QString());
    }
}

// Resets each column to "*" except those flagged as free values, which hold typed-in text and keep
// their filter.
void TInstanceHolder::SetZvezdecToFilters() {
    for (const auto& pt : FPT)
        for (int c = 0; c < pt->ColCount(); ++c)
            if (!(pt->GetColKind(c) & colkind::FreeValue))
                pt->SetFilter(c, anyValue);
}

int TInstanceHolder::HighestIndex() const {
    int n = 0;
    for (const auto& a : FAttributes) {
        const int i = a->Index().toInt();
        // An index that is not a number converts to 0 and is passed over. Indexes "1", "3", "x"
        // and "5000" give 3, as 5000 is beyond MaxLocationPositions. Positional sizes its list by
        // this result.
        if (i > n && i <= MaxLocationPositions)
            n = i;
    }
    return n;
}

bool TInstanceHolder::UsesKTEForm() const {
    return (FNodeType == nodetype::KTEClass || FNodeType == nodetype::FXCSet) && FVXSystemState &&
           FVXSystemState->DocumentID() == solid3D;
}

QString TInstanceHolder::Positional(const QString& prefix, bool small) const {
    const int n = HighestIndex();
    // Slot 0 stays unused, so a slot number equals the 1-based position. A slot holds a list
    // because several attributes may share a position; their values are then written one after
    // another.
    QList<QStringList> atPosition(n + 1);
    for (const auto& a : FAttributes) {
        const int i = a->Index().toInt();
        if (i >= 1 && i <= n && !(small && a->IsPresentation()))
            atPosition[i].append(a->Value());
    }
    QString text = prefix + FNodeOID + '[';
    for (int k = 1; k <= n; ++k) {
        // Only the big form fills gaps. With "A" at position 1, "B" at 3 and nothing at 2, the big
        // text is "[A;_PositioningParam;B]" and the small one "[A;B]". Fields of a small text
        // therefore need not sit at their attributes' positions.
        if (atPosition[k].isEmpty() && !small)
            text += locmark::PositioningParam + ';';
        for (const QString& v : std::as_const(atPosition[k]))
            text += v + ';';
    }
    // The last separator turns into the closing bracket. With no fields the text still ends in
    // "[", and the bracket is appended to give "[]".
    if (text.endsWith(';'))
        text[text.size() - 1] = ']';
    else
        text += ']';
    return text;
}

QString TInstanceHolder::BigLocation() const {
    // The braces directly after "]" are what the parser recognises as the end of the field list.
    if (UsesKTEForm())
        return Positional(QStringLiteral("KTE:"), false) + '{' + FNodePlacementParams + '}';
    return Positional(QStringLiteral("PART:"), false);
}

QString TInstanceHolder::SmallLocation() const {
    return Positional(QStringLiteral("PART:"), true);
}

QString TInstanceHolder::ShortLocation() const {
    // Every "PART" goes, values included: the server keys part codes and usage by this very text.
    return ReplaceAll(SmallLocation(), QStringLiteral("PART"), QStringLiteral("SHORTLOC"));
}

QString TInstanceHolder::FavLocation() const {
    QString text = QStringLiteral("FAVLOC:") + FNodeOID + '[';
    // Entries are keyed by table and column name, so attributes without a usable position and
    // presentation attributes are written too. FavValue depends on this exact layout.
    for (const auto& a : FAttributes)
        text += a->OrtName() + '{' + a->InternalName() + locmark::FavValueMark + a->Value() +
                locmark::FavValueMark + '}' + locmark::FavEntryEnd;
    return text + ']';
}

QString TInstanceHolder::NewLocation() const {
    QString text = QStringLiteral("NEWLOC:") + FNodeOID + '[';
    for (const auto& a : FAttributes)
        text += '\n' + a->AttrCode() + QStringLiteral("==") + a->Value() + '\n';
    return text + ']';
}

QString TInstanceHolder::LocationByType(int LocType) const {
    switch (LocType) {
    case 0:
    case loctype::Big:
        return BigLocation();
    case loctype::Small:
        return SmallLocation();
    case loctype::KTE:
        return KTELocation();
    case loctype::Favorite:
        return FavLocation();
    case loctype::New:
        return NewLocation();
    case loctype::Short:
        return ShortLocation();
    default:
        throw std::runtime_error(
            QStringLiteral("LocationByType:Unknown Location Type: %1").arg(LocType).toStdString());
    }
}

TAttribute* TInstanceHolder::GetAttrByCode(const QString& attrCode) const {
    for (const auto& a : FAttributes)
        if (a->AttrCode() == attrCode)
            return a.get();
    return nullptr;
}

TAttribute* TInstanceHolder::GetAttributeI(int ind) const {
    // Compares texts, not numbers: an index written "07" is not found for 7.
    const QString index = QString::number(ind);
    for (const auto& a : FAttributes)
        if (a->Index() == index)
            return a.get();
    return nullptr;
}

TParamTable* TInstanceHolder::GetPT(const QString& AOrtName) const {
    for (const auto& pt : FPT)
        if (pt->OrtName() == AOrtName)
            return pt.get();
    return nullptr;
}

TParamTable* TInstanceHolder::GetPTbyOrtIndex(int AOrtIndex) const {
    for (const auto& pt : FPT)
        for (int c = 0; c < pt->ColCount(); ++c)
            if (pt->GetColOrtIndex(c) == AOrtIndex)
                return pt.get();
    return nullptr;
}

TParamTable* TInstanceHolder::getMainPT() const {
    TParamTable* best = nullptr;
    // Starting at -1 lets a table with no real-valued column win, so the result is null only when
    // there are no tables. On a tie the earlier table stays: counts 2, 3, 3 choose the second.
    int bestCount = -1;
    for (const auto& pt : FPT) {
        int reals = 0;
        for (int c = 0; c < pt->ColCount(); ++c)
            reals += pt->GetColValueType(c) == ctReal;
        if (reals > bestCount) {
            best = pt.get();
            bestCount = reals;
        }
    }
    return best;
}

TParamTable* TInstanceHolder::GetPresentationPT() const {
    for (const auto& pt : FPT)
        if (pt->IsPresentation())
            return pt.get();
    return nullptr;
}

TParamTable* TInstanceHolder::getCoveringsPT() const {
    for (const auto& pt : FPT)
        if (pt->OrtName().contains(QStringLiteral("Покрытия")))
            return pt.get();
    return nullptr;
}

TParamTable* TInstanceHolder::getVodudorudPT() const {
    // Matches the same part of the table name that HasMaterial filters by.
    for (const auto& pt : FPT)
        if (pt->OrtName().contains(QStringLiteral("Материалы")))
            return pt.get();
    return nullptr;
}

int TInstanceHolder::SetFilterValue(const QString& ortPart, const QString& column, const QString& value) {
    for (const auto& pt : FPT) {
        // The first table whose name contains the part decides. If it lacks the column the result
        // is 0, and later tables are not tried.
        if (!pt->OrtName().contains(ortPart))
            continue;
        const int c = pt->ColByName(column);
        if (c < 0)
            return 0;
        pt->SetFilter(c, value);
        // The filter is read back because the table may not have taken the value; 1 means that it
        // did.
        return pt->GetFilter(c) == value ? 1 : 0;
    }
    return 0;
}

int TInstanceHolder::HasCovering() {
    // This is more than a query: the filter stays set afterwards. 1 means that the covering table
    // accepted the "Без покрытия" value.
    return SetFilterValue(QStringLiteral("Покрытия"), QStringLiteral("Вид покрытия"),
                          QStringLiteral("Без покрытия"));
}

int TInstanceHolder::HasMaterial() {
    // Like HasCovering, this leaves its filter set in the material table.
    return SetFilterValue(QStringLiteral("Материалы"), QStringLiteral("Наименование"),
                          QStringLiteral("Без указания материала"));
}

QString TInstanceHolder::GetPreviewParamsText() const {
    QStringList values;
    for (const auto& a : FAttributes)
        if (a->IsPresentation())
            values.append(TranslateDataText(a->Value()));
    // Two presentation values 10 and 20 give "3D(10;20)" in a solid document. Any other document,
    // or no system state, gives "2D(10;20)".
    return (FVXSystemState && FVXSystemState->DocumentID() == solid3D ? QStringLiteral("3D")
                                                                      : QStringLiteral("2D")) +
           '(' + values.join(';') + ')';
}

TPartType TInstanceHolder::PartType() const {
    return FAbsNode ? FAbsNode->PartType() : 0;
}

void TInstanceHolder::SetPartType(const QString& APartType) {
    if (APartType == QLatin1String("NULL_VALUE") || !FAbsNode)
        return;
    bool ok = false;
    const int type = APartType.trimmed().toInt(&ok);
    // Text that is not a number leaves the node's type unchanged.
    if (ok)
        FAbsNode->SetPartType(TPartType(type));
}

TDerivedData* TInstanceHolder::DerivedData() {
    if (!FAbsNode)
        return nullptr;
    // The data belongs to the node and is read from it again after the reload. Without a system
    // state no reload takes place, and the result may be null or computed for another location.
    if ((!FAbsNode->DerivedData() || FAbsNode->DerivedData()->DerLocation() != BigLocation()) &&
        FVXSystemState)
        TContent::GetDerived(FAbsNode, *FVXSystemState);
    return FAbsNode->DerivedData();
}

TExtraValuedParams* TInstanceHolder::ExtraValuedParams() {
    // Small locations omit presentation attributes, so changing only those does not trigger a
    // reload. The member is read again afterwards because loaded parameters reach it through
    // SetExtraValuedParams.
    if ((!FExtraValuedParams || FExtraValuedParams->Location != SmallLocation()) && FAbsNode &&
        FVXSystemState)
        TContent::GetExtraValuedParams(FAbsNode, *FVXSystemState);
    return FExtraValuedParams.get();
}

void TInstanceHolder::SetExtraValuedParams(std::unique_ptr<TExtraValuedParams> AExtraValuedParams) {
    FExtraValuedParams = std::move(AExtraValuedParams);
}

void TInstanceHolder::SetAttrTypes(const QString& AnAttrTypes) {
    // Read straight from the node: the DerivedData method of this class could start a reload from
    // the server.
    const TDerivedData* derived = FAbsNode ? FAbsNode->DerivedData() : nullptr;
    // A record such as "A1|Size [D]|x|2" gives code "A1", key "D" and type 2. A field inside a
    // record must not be empty, since the two bars around it would read as a record separator.
    // Missing trailing fields come out as empty texts.
    for (const QString& record : AnAttrTypes.split(QStringLiteral("||"), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split('|');
        const QString code = fields.value(0);
        const QString name = fields.value(1);
        const QString typeText = fields.value(3);
        bool ok = false;
        int type = typeText.trimmed().toInt(&ok);
        // Text that is no number, or a number outside 0 to 255, is logged and replaced by 0, and
        // the attribute still receives that 0.
        if (!ok || type < 0 || type > 255) {
            LogWarningTo(QStringLiteral("Incorrect AttrType: ") + FDesignation + QStringLiteral("  ") +
                         typeText);
            type = 0;
        }
        const QString key = lastBracketedKey(name);
        TAttribute* match = nullptr;
        // The holder's own attributes must match in both name and code. The derived ones, tried
        // only when none of these fits, are matched by name alone.
        for (const auto& a : FAttributes)
            if (withoutFirstBracket(a->InternalName()) == key && a->AttrCode() == code) {
                match = a.get();
                break;
            }
        if (!match && derived)
            for (int i = 0; i < derived->AttrCount(); ++i)
                if (withoutFirstBracket(derived->GetAttribute(i)->InternalName()) == key) {
                    match = derived->GetAttribute(i);
                    break;
                }
        if (match)
            match->SetType(TAttrType(type));
        else
            LogWarningTo(QStringLiteral("Unspecified Attribute: (") +
                         (FAbsNode ? FAbsNode->InternalName() : QString()) + QStringLiteral(")  ") + name);
    }
}

bool TInstanceHolder::SetPTSelectedRowFromAttrs() {
    // Taken before anything changes, because the steps below rebind the attributes and this text
    // is what the result is checked against.
    const QString before = BigLocation();
    SetZvezdecToFilters();
    for (const auto& pt : FPT)
        pt->GenerateTable();
    // Free values go in before the other filters, as they can rebuild a table. Unchanged ones are
    // left alone to avoid a needless rebuild.
    for (const auto& a : FAttributes)
        if (a->IsFreeValue() && a->OwnerPT() && a->OwnerPT()->GetFilter(a->OwnerColInd()) != a->Value())
            a->OwnerPT()->SetFilter(a->OwnerColInd(), a->Value());
    // A free value may have rebuilt its table: the attributes are looked up by name from here on.
    for (const auto& a : FAttributes)
        if (!a->IsFreeValue() && a->OwnerPT())
            a->OwnerPT()->SetFilterByName(a->InternalName(), a->Value());
    for (const auto& pt : FPT) {
        pt->GenerateTable();
        // When no row is visible the table's selection is not touched; the comparison below is
        // what reports a mismatch.
        if (TPTRow* row = pt->FirstVisibleRow())
            pt->SetSelectedRow(row);
    }
    SetAttrsFromPT();
    const QString after = BigLocation();
    // Equal texts show that the tables could reproduce the incoming values. On a difference the
    // new filters and selection stay in place; only the result and the log tell the caller.
    if (after != before) {
        LogWarningTo(
            QStringLiteral("INCORRECT Location\r\nExpected: [%1]\r\nIncoming: [%2]").arg(after, before));
        return false;
    }
    return true;
}

QString TInstanceHolder::GetHotSpotsTable(QString& ErrMessage) {
    if (!FVXSystemState || !FVXSystemState->ServerConnect) {
        ErrMessage = QStringLiteral("Нет соединения с сервером изделий.");
        return {};
    }
    // Separators may be mixed: "D, L" gives the two codes "D" and "L". An empty list leads to an
    // empty result with ErrMessage untouched.
    const QStringList codes = FVXSystemState->ServerConnect->GetHotSpotAttrs(FNodeOID).split(
        QRegularExpression(QStringLiteral("[ ,;]")), Qt::SkipEmptyParts);
    // The first pass checks every code and collects the tables in order of first use. The second
    // pass relies on that check when it uses the attributes without testing for null.
    QList<TParamTable*> tables;
    for (const QString& code : codes) {
        const TAttribute* a = GetAttrByCode(code);
        if (!a) {
            ErrMessage = QStringLiteral("GetHotSpotsTable: Can't find attr with code ") + code;
            LogWarningTo(ErrMessage);
            return {};
        }
        if (a->OwnerPT() && !tables.contains(a->OwnerPT()))
            tables.append(a->OwnerPT());
    }
    QString result;
    for (TParamTable* pt : std::as_const(tables)) {
        QList<int> columns;
        // A block lists its codes, then its rows, each group closed by a double bar:
        // "|D|L||10|20||12|20||". Columns follow the order of the codes, not of the table.
        QString block = QStringLiteral("|");
        for (const QString& code : codes) {
            const TAttribute* a = GetAttrByCode(code);
            if (a->OwnerPT() != pt)
                continue;
            for (int c = 0; c < pt->ColCount(); ++c)
                if (pt->GetColCode(c) == code) {
                    columns.append(c);
                    block += code + '|';
                    break;
                }
        }
        block += '|';
        // Rows that differ only in columns left out of the block look the same here. Each is
        // written once, ignoring case, in the spelling first met.
        QSet<QString> seen;
        for (int r = 0; r < pt->RowCount(); ++r) {
            QString row;
            for (int c : std::as_const(columns))
                row += pt->GetRow(r)->GetValue(c) + '|';
            if (seen.contains(row.toLower()))
                continue;
            seen.insert(row.toLower());
            block += row + '|';
        }
        result += block + QStringLiteral("\r\n");
    }
    return result;
}

bool TInstanceHolder::ApplyHotSpotsValues(const QString& Location, const QString& HSValues,
                                          TVXSystemState* AVXSystemState) {
    if (FAbsNode && AVXSystemState)
        TContent::FillParamsFromLocation(FAbsNode, *AVXSystemState, Location);
    // Attribute and the position of its value among its column's possible values, in attribute order.
    QList<QPair<TAttribute*, int>> remembered;
    // Positions are noted before the filters are reset. A value missing from its column's list
    // gets -1 and is not restored later.
    for (const auto& a : FAttributes)
        if (a->OwnerPT())
            remembered.append(
                {a.get(), int(a->OwnerPT()->GetPossibleFilters(a->OwnerColInd()).indexOf(a->Value()))});
    SetZvezdecToFilters();
    for (const auto& pt : FPT)
        pt->GenerateTable();
    QList<TParamTable*> noted;
    for (const QString& item : HSValues.split('|', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf('=');
        // Only the first "=" separates, so "D=a=b" sets D to "a=b". An item without "=" sets an
        // empty value.
        const QString code = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        TAttribute* a = GetAttrByCode(code);
        // An unknown code ends the call at once, with the filters as they are by then, whereas a
        // value the table does not take is only logged.
        if (!a || !a->OwnerPT()) {
            LogErrorTo(QStringLiteral("ApplyHotSpotsValues::UnknownAttrCode: ") + code);
            return false;
        }
        // An attribute set explicitly must not be overwritten by its remembered position further
        // down.
        remembered.removeIf([a](const QPair<TAttribute*, int>& r) { return r.first == a; });
        if (!noted.contains(a->OwnerPT()))
            noted.append(a->OwnerPT());
        a->OwnerPT()->SetFilter(a->OwnerColInd(), value);
        if (a->OwnerPT()->GetFilter(a->OwnerColInd()) != value)
            LogErrorTo(QStringLiteral("ApplyHotSpotsValues::Unable to set value. Attr: %1  Value = %2")
                           .arg(a->InternalName(), value));
    }
    // Only tables that received a value are filtered and selected again; the others keep their
    // selected row.
    for (TParamTable* pt : std::as_const(noted)) {
        pt->GenerateTable();
        for (const auto& [a, position] : std::as_const(remembered)) {
            if (a->OwnerPT() != pt)
                continue;
            const QStringList& possible = pt->GetPossibleFilters(a->OwnerColInd());
            // Restores the position, not the text. If "M10" was second in its list and the list is
            // now "M12", "M16", then "M16" is chosen. A position past the end of a shorter list is
            // dropped.
            if (position >= 0 && position < possible.size()) {
                // The value is copied out of the list before the table changes. The table is
                // regenerated after each filter, so the next attribute's list reflects the choices
                // made so far.
                pt->SetFilter(a->OwnerColInd(), QString(possible[position]));
                pt->GenerateTable();
            }
        }
        pt->CalcVisibility();
        if (TPTRow* row = pt->FirstVisibleRow())
            pt->SetSelectedRow(row);
    }
    // Must come after the row selection, which now carries the choice. The filters can then be
    // reset without losing it.
    SetAttrValuesFromPT();
    SetZvezdecToFilters();
    return true;
}
