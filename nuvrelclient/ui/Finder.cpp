/*
 * Finds the classes that meet a list of conditions and reports each hit through callbacks.
 * StartScan checks the input and takes one of two ways: if all conditions concern the code,
 * ScanByCode asks the server; otherwise CandidateClasses gathers the nodes and ClassSatisfies
 * tests the conditions on each, with TextPasses comparing the texts. The progress callback can
 * stop either way between two classes. The listener collects hits as text records and as a list of
 * nodes, both in the order of arrival.
 */
#include "nuvrelclient/ui/Finder.h"

#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/DataPacket.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

using namespace nvtlb;

namespace {

const QChar char1(1);
const QChar char2(2);
const QString anyValue = QStringLiteral("*");

// A number of a condition: "." and "," both read as the regional decimal separator.
double conditionNumber(const QString& text) {
    const QLocale locale;
    QString t = text;
    // Where the separator is a comma, "1.5" and "1,5" both become "1,5"; where it is a point, both
    // become "1.5".
    t.replace(',', locale.decimalPoint()).replace('.', locale.decimalPoint());
    double v = 0;
    // The message quotes the text as it was given. No method here catches the exception, so a
    // condition compared with something that is not a number ends the scan.
    if (!TryTextToFloat(t, v, locale))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

// The words of a condition's argument, each once (letter case ignored).
QStringList argumentWords(const QString& argument) {
    static const QString separators = QStringLiteral(" ,;");
    QStringList words;
    QSet<QString> seen;
    for (int i = 1, n = CountWords(argument, separators); i <= n; ++i) {
        const QString w = ExtractNthWord(i, argument, separators);
        // "M6, m6;Zn" gives "M6" and "Zn": the set holds lower-case forms for the comparison, the
        // list keeps the first spelling.
        if (!seen.contains(w.toLower())) {
            seen.insert(w.toLower());
            words.append(w);
        }
    }
    return words;
}

bool sameLetter(QChar a, QChar b) {
    return a.toLower() == b.toLower();
}

// The set "[...]" starting at mask[i] ('['); false when it is not closed (then '[' is a plain letter).
bool matchSet(QStringView mask, qsizetype& i, QChar c, bool& matched) {
    // The search begins after the bracket, so "[]" is a closed but empty set that no letter
    // matches. When the set is not closed, i and matched stay untouched.
    const qsizetype close = mask.indexOf(']', i + 1);
    if (close < 0)
        return false;
    matched = false;
    for (qsizetype k = i + 1; k < close; ++k) {
        // A range needs a letter on both sides of the hyphen before the bracket. "[a-c]" takes a,
        // b and c, while in "[a-]" the a and the hyphen are plain letters.
        if (k + 2 < close && mask[k + 1] == '-') {
            const QChar lo = mask[k].toLower(), hi = mask[k + 2].toLower();
            if (c.toLower() >= lo && c.toLower() <= hi)
                matched = true;
            k += 2;
        } else if (sameLetter(mask[k], c)) {
            matched = true;
        }
    }
    // Leaves i on the closing bracket; the caller goes on one position after it.
    i = close;
    return true;
}

bool matchFrom(QStringView value, qsizetype v, QStringView mask, qsizetype m) {
    // Iterative with one back-tracking point for the last "*": linear for ordinary masks.
    qsizetype starM = -1, starV = -1;
    while (v < value.size()) {
        if (m < mask.size() && mask[m] == '*') {
            // A star first stands for no letters at all. Its place and the current place in the
            // value are kept for a later retry; a newer star replaces an older one.
            starM = m++;
            starV = v;
            continue;
        }
        bool ok = false;
        qsizetype next = m + 1;
        // When the mask is used up but letters are left, ok stays false, and only a retry from the
        // last star can still succeed.
        if (m < mask.size()) {
            if (mask[m] == '?') {
                ok = true;
            } else if (mask[m] == '[') {
                qsizetype end = m;
                bool inSet = false;
                if (matchSet(mask, end, value[v], inSet)) {
                    ok = inSet;
                    next = end + 1;
                } else {
                    // Without a closing bracket the "[" is compared as an ordinary letter.
                    ok = sameLetter(mask[m], value[v]);
                }
            } else {
                ok = sameLetter(mask[m], value[v]);
            }
        }
        if (ok) {
            m = next;
            ++v;
        } else if (starM >= 0) {
            // Lets the star take one more letter and tries the rest of the mask again. For "aab"
            // with "*ab" the first try fails at the second a against b; the star then takes the
            // first a, and "ab" fits.
            m = starM + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    // Stars left at the end stand for nothing, so "ab**" still matches "ab". Any other remaining
    // mask character makes the match fail.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The designation constraint the server evaluates; the mask is spliced into it, so it must not hold
// what ends the quoted text or the constraint's items.
QString designationConstraint(const TAbstractPartNode* absN, const QString& mask) {
    QString material, covering;
    // Only a class that has a material or a covering gets the matching item, which fixes it to the
    // value for "none".
    if (absN->HasMaterial() != 0)
        material = QStringLiteral("[Материал][Наименование] = \"Без указания материала\"");
    if (absN->HasCovering() != 0)
        covering = QStringLiteral("[Покрытие][Вид покрытия] = \"Без покрытия\"");
    // Each of the three items is closed by char 1, and an empty one keeps its place. The mask is
    // put in lower case to agree with LowerCase on the other side, and the stars let it match
    // anywhere: "M6" is sent as '*m6*'.
    return material + char1 + covering + char1 + QStringLiteral("MatchMask(LowerCase([Обозначение]),'*") +
           mask.toLower() + QStringLiteral("*')=1") + char1 + char2;
}

bool isSafeDesignationMask(const QString& mask) {
    return !mask.contains('\'') && !mask.contains(char1) && !mask.contains(char2);
}

} // namespace

// ---- Conditions ---------------------------------------------------------------------------------------

TSearchAttribute::TSearchAttribute(int APartType, TSearchAttrType AKind, int AnAttrType)
    : fSearchAttrType(AKind), fPartType(APartType) {
    // A user attribute has no TAttribute behind it, so fAttribute stays null for that kind.
    if (AKind != satUserAttr)
        fAttribute = std::make_unique<TAttribute>(TAttrType(AnAttrType));
}

TSearchAttribute::~TSearchAttribute() = default;

// Only the four kinds listed report their attribute's type. The others give 0, even where the
// constructor created an attribute.
int TSearchAttribute::GetAttrType() const {
    switch (fSearchAttrType) {
    case satName:
    case satIndexAttr:
    case satDesignation:
    case satConstraint:
        return fAttribute ? fAttribute->AttrType() : 0;
    default:
        return 0;
    }
}

TFindCondition::TFindCondition(std::unique_ptr<TSearchAttribute> ASearchAttr, int ABoolCondition,
                               const QString& AArgument)
    : fSearchAttr(std::move(ASearchAttr)), fBoolCondition(ABoolCondition), fArgument(AArgument) {}

// ---- Tests of values ----------------------------------------------------------------------------------

bool TFinder::MatchesMask(const QString& AValue, const QString& AMask) {
    // The whole value has to fit the mask: "ab" does not match "xabx", but "*ab*" does. Letter
    // case is ignored.
    return matchFrom(AValue, 0, AMask, 0);
}

// Tests one value against one condition. The six comparisons work on numbers, the other conditions
// on text, and an unknown condition never passes.
bool TFinder::TextPasses(const QString& AValue, int ABoolCondition, const QString& AArgument) {
    switch (ABoolCondition) {
    case bcLessOrEq:
    case bcLess:
    case bcEq:
    case bcNotEq:
    case bcMore:
    case bcMoreOrEq: {
        // Both sides are compared as numbers, so "10" is more than "9", which a comparison of
        // texts would deny.
        const double v = conditionNumber(AValue), a = conditionNumber(AArgument);
        switch (ABoolCondition) {
        case bcLessOrEq:
            return v <= a;
        case bcLess:
            return v < a;
        case bcEq:
            return v == a;
        case bcNotEq:
            return v != a;
        case bcMore:
            return v > a;
        default:
            return v >= a;
        }
    }
    case bcContainAllStr:
    case bcContainAnyStr: {
        const QStringList words = argumentWords(AArgument);
        // No words means no restriction. This needs its own line, because any_of over an empty
        // list would give false.
        if (words.isEmpty())
            return true;
        const auto occurs = [&](const QString& w) { return AValue.contains(w, Qt::CaseInsensitive); };
        // A word may occur anywhere in the value: for "Zinc nut" the argument "bolt zinc" fails
        // the "all" test and passes the "any" test.
        return ABoolCondition == bcContainAllStr ? std::all_of(words.begin(), words.end(), occurs)
                                                 : std::any_of(words.begin(), words.end(), occurs);
    }
    case bcContainStr:
        // Unlike the tests by words, this one and the next respect letter case and take the
        // argument as one piece, spaces included. An empty argument passes in both.
        return AArgument.isEmpty() || AValue.contains(AArgument, Qt::CaseSensitive);
    case bcNotContainStr:
        return AArgument.isEmpty() || !AValue.contains(AArgument, Qt::CaseSensitive);
    case bcMatchMask:
        return MatchesMask(AValue, AArgument);
    case bcStrEq:
        // The condition dialog offers it as "Совпадает с": the whole text, letter case ignored.
        return AValue.compare(AArgument, Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

// ---- The engine ---------------------------------------------------------------------------------------

TFinder::TFinder(TVXSystemState& AVXSystemState) : fVXSystemState(AVXSystemState) {}

void TFinder::SetSCallBack(OnSearchProgress AOnProgress, OnSearchFindClass AOnFind) {
    fOnProgress = std::move(AOnProgress);
    fOnFind = std::move(AOnFind);
}

void TFinder::SetFindByCodeCallBack(OnSearchFindClassByCode AOnFindByCode) {
    fOnFindByCode = std::move(AOnFindByCode);
}

void TFinder::StartScan(const QString& AParentFolderOID, bool ARecursive, bool AShowHiddenClasses) {
    LogEventTo(QStringLiteral("Start Searching. ParentFolder: ") + AParentFolderOID);
    if (fFindConditions.isEmpty()) {
        // Nothing to compare: nothing is found.
        LogWarningTo(QStringLiteral("Searching without conditions: nothing found"));
        return;
    }
    // All masks are checked before the scan begins, so an unsuitable one throws before any class
    // is looked at or reported.
    for (const TFindCondition* c : fFindConditions)
        if (c->SearchAttr()->SearchAttrType() == satDesignation && !isSafeDesignationMask(c->Argument()))
            throw ESearchInput(QStringLiteral("Маска обозначения содержит недопустимые символы."));
    TContent::ClearPrefilter();
    // The list is not empty here, so true means at least one code condition; ScanByCode relies on
    // that when it takes the first.
    const bool byCode =
        std::all_of(fFindConditions.begin(), fFindConditions.end(),
                    [](const TFindCondition* c) { return c->SearchAttr()->SearchAttrType() == satCode; });
    if (byCode)
        ScanByCode(AParentFolderOID);
    else
        ScanClasses(AParentFolderOID, ARecursive, AShowHiddenClasses);
    LogEventTo(QStringLiteral("Searching Finished"));
}

QList<TAbstractPartNode*> TFinder::CandidateClasses(const QString& AParentFolderOID, bool ARecursive,
                                                    bool AShowHiddenClasses) const {
    TAttrTypesSet attrTypes;
    int partType = 0;
    for (const TFindCondition* c : fFindConditions) {
        // Collects the attribute types of all conditions in one set; the mask keeps the index
        // between 0 and 255. Conditions without a type set bit 0.
        attrTypes.set(size_t(c->SearchAttr()->GetAttrType() & 0xFF));
        // If several conditions name a part type, the last one that is not 0 counts.
        if (c->SearchAttr()->PartType() != 0)
            partType = c->SearchAttr()->PartType();
    }
    QList<TAbstractPartNode*> nodes;
    const auto under = [&](const TAbstractNode* n) {
        return AParentFolderOID.isEmpty() || IsNodeUnderNode(AParentFolderOID, n);
    };
    // A known part type lets the content look up only classes with the wanted attributes.
    // Otherwise all loaded nodes are walked through.
    if (partType != 0) {
        TClassList classes;
        TContent::GetClassesForFC(partType, attrTypes, classes, fVXSystemState);
        for (const auto& [oid, node] : classes) {
            if (!node)
                continue;
            // A recursive search takes the whole subtree, and everything when no folder is given;
            // otherwise the folder must be the direct parent.
            const bool inFolder = ARecursive ? under(node) : node->ParentOID() == AParentFolderOID;
            if (inFolder)
                if (auto* p = dynamic_cast<TAbstractPartNode*>(node))
                    nodes.append(p);
        }
    } else {
        for (int i = 0, n = TContent::GetNodesCount(); i < n; ++i) {
            TAbstractNode* node = TContent::GetNode(i);
            if (node && under(node))
                if (auto* p = dynamic_cast<TAbstractPartNode*>(node))
                    nodes.append(p);
        }
    }
    const quint32 show = fVXSystemState.ShowParams();
    const bool solid = fVXSystemState.DocumentID() == QLatin1String("3DSolid");
    QList<TAbstractPartNode*> out;
    QSet<QString> seen;
    for (TAbstractPartNode* node : nodes) {
        const int t = node->NodeType();
        if (node->Deleted() || t == nodetype::Favorite || t == nodetype::FavoriteFolder ||
            t == nodetype::PartFolder || t == nodetype::KTEFolder || t == nodetype::FXCFolder)
            continue;
        // Classes whose tab is switched off in the settings are left out, unless the caller asked
        // for hidden ones.
        if (!AShowHiddenClasses) {
            if (t == nodetype::PartClass && (show & gspHideMainTab))
                continue;
            if (t == nodetype::KTEClass && (show & gspHideKTETab))
                continue;
        }
        // The document kind decides which method code counts, 3D or 2D, and "-" there excludes the
        // class.
        if ((t == nodetype::PartClass || t == nodetype::KTEClass) &&
            (solid ? node->MethodCode3D() : node->MethodCode2D()) == QLatin1String("-"))
            continue;
        // A node may be gathered more than once; only its first occurrence is kept.
        if (seen.contains(node->OID()))
            continue;
        seen.insert(node->OID());
        out.append(node);
    }
    // After the step above each OID occurs once, so sorting by it gives a fixed order, whatever
    // order the nodes came in.
    std::sort(out.begin(), out.end(),
              [](const TAbstractPartNode* a, const TAbstractPartNode* b) { return a->OID() < b->OID(); });
    return out;
}

// The callback gets stop by reference and sets it to end the scan. Without a callback the scan
// runs to its end.
bool TFinder::StopRequested(int AMaxClasses, int AClassesScanned) const {
    bool stop = false;
    if (fOnProgress)
        fOnProgress(AMaxClasses, AClassesScanned, stop);
    return stop;
}

void TFinder::ScanClasses(const QString& AParentFolderOID, bool ARecursive, bool AShowHiddenClasses) {
    const QList<TAbstractPartNode*> candidates =
        CandidateClasses(AParentFolderOID, ARecursive, AShowHiddenClasses);
    const int count = int(candidates.size());
    // Reports the total with 0 done, so the search can be cancelled before the first class is
    // tested.
    if (StopRequested(count, 0))
        return;
    for (int i = 0; i < count; ++i) {
        TAbstractPartNode* node = candidates[i];
        QString location;
        // A hit is reported before the next stop check, so cancelling does not lose the class just
        // tested.
        if (ClassSatisfies(node, location) && fOnFind)
            fOnFind(node->InternalName(), location, node);
        if (StopRequested(count, i))
            return;
    }
}

// All conditions must hold, and the first that fails ends the test. ALocation is written by the
// attribute, designation and constraint tests, so a later one overwrites an earlier one, and a
// search by name alone leaves it empty.
bool TFinder::ClassSatisfies(TAbstractPartNode* absN, QString& ALocation) const {
    const bool needsSizes =
        std::any_of(fFindConditions.begin(), fFindConditions.end(), [](const TFindCondition* c) {
            const TSearchAttrType k = c->SearchAttr()->SearchAttrType();
            return k == satIndexAttr || k == satUserAttr;
        });
    // IndexAttrMatches works on the instance holder, so the node is instantized first. Other
    // searches skip this work for each class.
    if (needsSizes) {
        TContent::InstantizeNode(absN, fVXSystemState, false);
        if (TInstanceHolder* holder = absN->InstanceHolder())
            holder->SetZvezdecToFilters();
    }
    ALocation.clear();
    for (const TFindCondition* c : fFindConditions) {
        bool matches = false;
        switch (c->SearchAttr()->SearchAttrType()) {
        case satName:
            matches = TextPasses(TranslateDataText(absN->InternalName()), c->BoolCondition(), c->Argument());
            break;
        case satIndexAttr:
            matches = IndexAttrMatches(absN, *c, ALocation);
            break;
        case satDesignation:
            matches = TContent::ClassHasInstancesWithConstraint(
                absN, designationConstraint(absN, c->Argument()), fVXSystemState, ALocation);
            break;
        case satConstraint:
            matches =
                TContent::ClassHasInstancesWithConstraint(absN, c->Argument(), fVXSystemState, ALocation);
            break;
        default:
            matches = false;
        }
        if (!matches)
            return false;
    }
    return true;
}

// Looks for a value of the attribute that passes the condition, then selects a row with it so that
// ALocation names an actual size. A class without a holder or without this key attribute does not
// match.
bool TFinder::IndexAttrMatches(TAbstractPartNode* absN, const TFindCondition& ACondition,
                               QString& ALocation) const {
    const int attrType = ACondition.SearchAttr()->GetAttrType();
    TInstanceHolder* holder = absN->InstanceHolder();
    if (!holder || !absN->HasKeyAttrType(TAttrType(attrType)))
        return false;
    TAttribute* attr = nullptr;
    for (int i = 0; i < holder->AttrCount() && !attr; ++i)
        if (holder->GetAttribute(i)->AttrType() == attrType)
            attr = holder->GetAttribute(i);
    if (!attr || !attr->OwnerPT())
        return false;
    TParamTable* pt = attr->OwnerPT();
    const int col = pt->ColByName(attr->InternalName());
    if (col < 0)
        return false;
    // The table is generated first, since the possible values are read from it.
    pt->GenerateTable();
    const QStringList values = pt->GetPossibleFilters(col);
    for (const QString& value : values) {
        // "*" stands for no filter and is not a value. It has to be tested first, because a
        // numeric condition would throw on it.
        if (value == anyValue || !TextPasses(value, ACondition.BoolCondition(), ACondition.Argument()))
            continue;
        // The order matters: the filter narrows the table, the first remaining row is selected and
        // copied to the holder, and only then is the location read. With values 6, 8 and 10 and
        // the condition "more than 7", the filter becomes 8 and the search stops there.
        pt->SetFilter(col, value);
        pt->GenerateTable();
        pt->SetSelectedRow(pt->FirstVisibleRow());
        pt->SetParamsToIH();
        ALocation = holder->BigLocation();
        return true;
    }
    return false;
}

// Asks the server for the classes that have parts with this code, then for the parts of each
// class. The same mask goes into both requests.
void TFinder::ScanByCode(const QString& AParentFolderOID) {
    const QString mask = fFindConditions.first()->Argument();
    TServerConnect& server = TContent::ServerOf(fVXSystemState);
    const QList<TDataRow> rows = ReadDataPacket(server.FindClassesByCode(mask));
    const int count = int(rows.size());
    if (StopRequested(count, 0))
        return;
    for (int i = 0; i < count; ++i) {
        // Checked before the request for this class, so cancelling saves that request.
        if (StopRequested(count, i + 1))
            return;
        const QString oid = rows[i].TextOr(0);
        const TAbstractNode* node = TContent::GetNodeByOID(oid);
        // Classes the client has not loaded, and those outside the folder, are passed over before
        // their parts are asked for.
        if (!node || !(AParentFolderOID.isEmpty() || IsNodeUnderNode(AParentFolderOID, node)))
            continue;
        const QString parts = server.FindPartsByCodeAndClass(mask, oid);
        if (fOnFindByCode)
            fOnFindByCode(oid, parts);
    }
}

// ---- Listener -----------------------------------------------------------------------------------------

void TFindListner::ClearResults() {
    // Both are emptied together, because record i of the text belongs to node i of the list.
    SearchResults.clear();
    FindedNodes.clear();
}

void TFindListner::SearchFindCallBack(const QString& DisplayName, const QString& Location,
                                      TAbstractPartNode* absN) {
    // A record is the name, char 1, the location and a carriage return. With an empty location the
    // class's OID takes its place: "Bolt" with OID "42" gives Bolt, char 1, 42.
    SearchResults += DisplayName + char1 + (Location.isEmpty() && absN ? absN->OID() : Location) + '\r';
    FindedNodes.append(absN);
}

OnSearchFindClass TFindListner::FindCallBack() {
    // The function keeps a pointer to this listener, so the listener must live as long as anyone
    // may call it.
    return [this](const QString& name, const QString& location, TAbstractPartNode* absN) {
        SearchFindCallBack(name, location, absN);
    };
}
