/*
 * Describes the OCL operations in one constant table and converts texts for them: integers,
 * trimming, comma lists and state names. Going from an enumerator to its row is a direct index,
 * which a compile-time check of the row order protects, while lookups by name scan the table
 * ignoring case. The functions share no changing state, and the conversions answer unusable input
 * with an empty result instead of throwing.
 */
#include "platform/objectsystem/ocl/Operations.h"

#include <QStringList>
#include <iterator>
#include <limits>

namespace osys::ocl {

namespace {

using R = OpReceiver;

// In the order of the enumeration.
constexpr OpInfo ops[] = {
    {Op::Select, "select", R::Collection, 1, 1},
    {Op::Collect, "collect", R::Collection, 1, 1},
    {Op::OrderBy, "orderby", R::Collection, 1, 1},
    {Op::First, "first", R::Collection, 0, 0},
    {Op::Last, "last", R::Collection, 0, 0},
    {Op::Size, "size", R::Collection, 0, 0},
    {Op::IsEmpty, "isEmpty", R::Collection, 0, 0},
    {Op::NotEmpty, "notEmpty", R::Collection, 0, 0},
    {Op::Includes, "includes", R::Collection, 1, 1},
    {Op::Union, "union", R::Collection, 1, 1},
    {Op::Intersection, "intersection", R::Collection, 1, 1},
    {Op::Difference, "difference", R::Collection, 1, 1},
    {Op::AsSet, "asSet", R::Collection, 0, 0},
    {Op::AsSequence, "asSequence", R::Collection, 0, 0},
    {Op::FilterOnType, "filterOnType", R::Collection, 1, 1},
    {Op::IndexOf, "indexOf", R::Collection, 1, 1},
    {Op::IndexOfString, "indexofString", R::Collection, 1, 1},
    {Op::AsCommaList, "asCommaList", R::Collection, 1, 1},
    {Op::AllInstances, "allInstances", R::Class, 0, 0},
    {Op::AllLoadedObjects, "allLoadedObjects", R::Class, 0, 0},
    {Op::EmptyList, "emptyList", R::Class, 0, 0},
    {Op::TypeName, "typename", R::Class, 0, 0},
    {Op::OclIsTypeOf, "oclIsTypeOf", R::Any, 1, 1},
    {Op::OclIsKindOf, "oclIsKindOf", R::Any, 1, 1},
    {Op::OclAsType, "oclAsType", R::Any, 1, 1},
    {Op::SafeCast, "safeCast", R::Any, 1, 1},
    {Op::OclType, "oclType", R::Object, 0, 0},
    {Op::AsString, "asString", R::Any, 0, 0},
    {Op::SubString, "subString", R::String, 2, 2},
    {Op::Length, "length", R::String, 0, 0},
    {Op::ToUpper, "toUpper", R::String, 0, 0},
    {Op::Trim, "trim", R::String, 0, 0},
    {Op::RegExpMatch, "regExpMatch", R::String, 1, 1},
    {Op::SqlLikeCaseInsensitive, "sqlLikeCaseInsensitive", R::String, 1, 1},
    {Op::StrToIntDef, "strToIntDef", R::String, 1, 1},
    {Op::StrIsInteger, "strIsInteger", R::String, 0, 0},
    {Op::Translate, "translate", R::String, 0, 0},
    {Op::TextConform, "textConform", R::String, 2, 2},
    {Op::BoldObjectByID, "boldObjectByID", R::String, 0, 0},
    {Op::Flagged, "flagged", R::Integer, 1, 1},
    {Op::InnerBoldID, "innerBoldID", R::Object, 0, 0},
    {Op::AddrAsInteger, "addrAsInteger", R::Object, 0, 0},
    {Op::BoldObjectIsNew, "boldObjectIsNew", R::Object, 0, 0},
    {Op::BoldObjectIsDeleted, "boldObjectIsDeleted", R::Object, 0, 0},
    {Op::BoldObjectExists, "boldObjectExists", R::Object, 0, 0},
    {Op::PersistenceState, "persistenceState", R::Object, 0, 0},
    {Op::InnerTopSortedIndex, "innerTopSortedIndex", R::Object, 0, 0},
};

// Compares each row's enumerator with the row's position, so a row inserted or moved out of step
// with the enumeration stops the build. A new operation needs its row at the same place as its
// enumerator.
constexpr bool inEnumerationOrder() {
    for (size_t i = 0; i < std::size(ops); ++i)
        if (static_cast<size_t>(ops[i].op) != i)
            return false;
    return true;
}
static_assert(inEnumerationOrder(), "opInfo() indexes the table by the enumeration");

// Counts the space and every control character below it, such as tab and line breaks, but not the
// no-break space (160). Both trimming and the quoting in commaText depend on this, so a change
// here alters both.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

// Gives -1 for anything that is not a hexadecimal digit; 'b' and 'B' both give 11.
int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

// The index is not checked, so the operation must be one that has a row.
const OpInfo& opInfo(Op op) {
    return ops[static_cast<int>(op)];
}

// The receiver kind is part of the key and is matched exactly: an operation listed under Any is
// found only when Any is asked for, so a caller has to try each kind that applies.
std::optional<Op> findOp(const QString& name, OpReceiver receiver) {
    for (const OpInfo& o : ops)
        if (o.receiver == receiver && name.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0)
            return o.op;
    return std::nullopt;
}

// Ignores the receiver kind: `size` is an operation name here, although findOp finds nothing for
// it with a String receiver.
bool isOpName(const QString& name) {
    for (const OpInfo& o : ops)
        if (name.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Reads optional spaces, a sign, a base prefix and then digits up to the very end, so a trailing
// space makes the text invalid. "-$1F" goes negative, switches to base 16 and yields -31.
std::optional<qint32> parseIntegerText(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // A leading 0 counts as a prefix only when an x follows, so "010" is read as decimal ten.
    int base = 10;
    if (i < n &&
        (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing is left to read for an empty text, a lone sign or a bare prefix such as "$"; without
    // this test they would come out as 0.
    if (i >= n)
        return std::nullopt;
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not. The
    // limit and the negation below need 64 bits, as that magnitude does not fit a qint32.
    const qint64 limit =
        negative ? qint64(std::numeric_limits<qint32>::max()) + 1 : std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (; i < n; ++i) {
        const int d =
            base == 16
                ? hexDigit(text[i])
                : (text[i].unicode() >= '0' && text[i].unicode() <= '9' ? text[i].unicode() - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Testing after each digit keeps the value small enough for the next multiplication, so
        // even a very long run of digits cannot overflow the 64 bits.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<qint32>(negative ? -value : value);
}

QString trimControl(const QString& text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    // Stopping at b matters for a text of blanks only: the first loop has already moved b to the
    // end, and the result is empty.
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString commaText(const QStringList& texts) {
    // A list of one empty text is written as two quotes, because joining it would give the same
    // empty result as an empty list. Two empty texts need no such mark: they give a single comma.
    if (texts.size() == 1 && texts.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(texts.size());
    for (const QString& t : texts) {
        // Quotes are added only around a text that holds a blank, a quote or a comma, so a plain
        // word passes unchanged.
        bool quote = false;
        for (QChar c : t)
            if (isBlank(c) || c == QLatin1Char('"') || c == QLatin1Char(',')) {
                quote = true;
                break;
            }
        if (!quote) {
            parts << t;
            continue;
        }
        QString q = t;
        // Inner quotes are doubled before the outer ones are added, or the outer ones would be
        // doubled too: a"b becomes "a""b".
        q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        parts << QLatin1Char('"') + q + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(','));
}

// A number outside 0 to 3 gives an empty text, not an error.
QString persistenceStateName(int state) {
    switch (state) {
    case 0:
        return QStringLiteral("bvpsCurrent");
    case 1:
        return QStringLiteral("bvpsModified");
    case 2:
        return QStringLiteral("bvpsInvalid");
    case 3:
        return QStringLiteral("bvpsTransient");
    default:
        return {};
    }
}

} // namespace osys::ocl
