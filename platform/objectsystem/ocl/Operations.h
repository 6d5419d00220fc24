#pragma once

#include <QString>
#include <optional>

namespace osys::ocl {

// Every operation of the dialect. The binder picks one by name (ignoring case) and receiver; the
// evaluator runs it.
enum class Op : quint8 {
    // On a collection (written after `->`; a single value counts as a collection of one, nil as an
    // empty one).
    Select,
    Collect,
    OrderBy,
    First,
    Last,
    Size,
    IsEmpty,
    NotEmpty,
    Includes,
    Union,
    Intersection,
    Difference,
    AsSet,
    AsSequence,
    FilterOnType,
    IndexOf,
    IndexOfString,
    AsCommaList,
    // On a class.
    AllInstances,
    AllLoadedObjects,
    EmptyList,
    TypeName,
    // On any single value (after `.`; over a collection they are collected).
    OclIsTypeOf,
    OclIsKindOf,
    OclAsType,
    SafeCast,
    OclType,
    AsString,
    // On a String.
    SubString,
    Length,
    ToUpper,
    Trim,
    RegExpMatch,
    SqlLikeCaseInsensitive,
    StrToIntDef,
    StrIsInteger,
    Translate,
    TextConform,
    BoldObjectByID,
    // On an Integer.
    Flagged,
    // On an object.
    InnerBoldID,
    AddrAsInteger,
    BoldObjectIsNew,
    BoldObjectIsDeleted,
    BoldObjectExists,
    PersistenceState,
    InnerTopSortedIndex,
};

enum class OpReceiver : quint8 { Collection, Class, Any, Object, String, Integer };

struct OpInfo {
    Op op;
    const char* name;
    OpReceiver receiver;
    int minArgs;
    int maxArgs;
};

const OpInfo& opInfo(Op op);
// The operation of that name (ignoring case) for that kind of receiver.
std::optional<Op> findOp(const QString& name, OpReceiver receiver);
// Whether any operation has that name.
bool isOpName(const QString& name);

// The integer text of the added operations: optional leading blanks, an optional sign, then decimal
// digits or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after; the value must
// fit in 32 bits signed. Nothing when the text is no such integer.
std::optional<qint32> parseIntegerText(const QString& text);

// The text without its leading and trailing characters of codes 0 to 32.
QString trimControl(const QString& text);

// Texts joined by commas; a text holding a character of code 0 to 32, a double quote or a comma is
// enclosed in double quotes with its inner double quotes doubled; a single empty text gives "".
QString commaText(const QStringList& texts);

// The name of a persistence state as the operation persistenceState gives it ("bvpsCurrent" ...);
// empty for a number that is no state.
QString persistenceStateName(int state);

} // namespace osys::ocl
