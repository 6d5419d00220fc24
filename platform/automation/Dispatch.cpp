/*
 * Turns QVariant arguments into plain values and makes late-bound calls on objects. The arg
 * readers fetch a list element, pass it to a variant conversion and add the argument's position to
 * a failure, while callers without a list use the conversions directly. On the calling side, get,
 * put, call and callRef differ in their kind bits and in who owns the argument list. They meet in
 * run, which finds the member id, invokes it and turns a failed HResult into a thrown Error.
 */
#include "platform/automation/Dispatch.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace automation {

namespace {
// The object type is registered when this library loads, so Qt's type registry never points into a
// server library that may be unloaded later.
[[maybe_unused]] const int dispatchTypeId = qRegisterMetaType<DispatchPtr>("automation::DispatchPtr");

// index counts from 0 but the message counts from 1, so index 0 is reported as argument 1.
Error mismatch(int index, const QString& what) {
    return Error(hr::TypeMismatch, QStringLiteral("Аргумент %1: %2").arg(index + 1).arg(what));
}

const QVariant& argAt(const QVariantList& args, int index) {
    if (index < 0 || index >= args.size())
        throw Error(hr::BadParamCount, QStringLiteral("Аргумент %1 не передан.").arg(index + 1));
    return args[index];
}

// The element is fetched outside the try block, so a missing argument keeps hr::BadParamCount.
// Only an Error from the conversion itself is rethrown as hr::TypeMismatch with the position in
// front of its text.
template <class F> auto convertArg(const QVariantList& args, int index, F f) {
    const QVariant& v = argAt(args, index);
    try {
        return f(v);
    } catch (const Error& e) {
        throw mismatch(index, e.message());
    }
}

// Bool is absent on purpose for the callers' sake: they test it first, because a Boolean True
// reads as -1 and not as 1.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The start of a text an error quotes: a caller's text may be megabytes.
QString quoted(const QString& text) {
    return text.size() > 64 ? text.left(64) + QStringLiteral("…") : text;
}

double textToDouble(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    // The length is checked before parsing, and a text over the limit is reported through ok like
    // any other text that is no number.
    if (t.size() > kMaxNumberChars) {
        *ok = false;
        return 0;
    }
    double d = QLocale::c().toDouble(t, ok);
    // Only a text that fails as written is tried again with its commas turned into points, so
    // "1,5" gives 1.5.
    if (!*ok) {
        QString c = t;
        c.replace(',', '.');
        d = QLocale::c().toDouble(c, ok);
    }
    return d;
}
} // namespace

QVariant toVariant(const DispatchPtr& object) {
    return QVariant::fromValue(object);
}

// Compares the exact type and not the content, so a variant with an empty DispatchPtr still counts
// as an object.
bool holdsObject(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DispatchPtr>();
}

DispatchPtr dispatchOf(const QVariant& v) {
    if (!holdsObject(v))
        return {};
    return v.value<DispatchPtr>();
}

// Both bounds are inclusive; equal bounds demand an exact count.
void requireArgs(const QVariantList& args, int minCount, int maxCount) {
    if (args.size() < minCount || args.size() > maxCount)
        throw Error(hr::BadParamCount, QStringLiteral("Передано %1 аргументов, ожидалось от %2 до %3.")
                                           .arg(args.size())
                                           .arg(minCount)
                                           .arg(maxCount));
}

QString variantToString(const QVariant& v) {
    if (holdsObject(v))
        throw Error(hr::TypeMismatch, QStringLiteral("ожидался текст, передан объект."));
    if (!v.isValid() || v.isNull())
        return {};
    // Booleans are spelled out here because QVariant's own text for them is lower case.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // The C locale keeps the decimal point whatever the user's settings, and the shortest form
    // still reads back to the same double: 0.1 gives "0.1".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (!v.canConvert<QString>())
        throw Error(hr::TypeMismatch, QStringLiteral("значение нельзя прочитать как текст."));
    return v.toString();
}

qint32 variantToInt(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (isNumber(v)) {
        const double d = v.toDouble();
        // The range is tested before rounding, so 2147483647.4 is refused although it would round
        // to a valid value. The test also makes both casts below free of overflow.
        if (!std::isfinite(d) || d < std::numeric_limits<qint32>::min() ||
            d > std::numeric_limits<qint32>::max())
            throw Error(hr::TypeMismatch, QStringLiteral("число вне допустимых границ."));
        // Fractions round to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5
        // gives -3.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qint32(std::llround(d));
        return qint32(v.toLongLong());
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const QString t = v.toString().trimmed();
        // For an overlong text toInt is skipped and ok stays false, which leads to the throw
        // below. Texts are not rounded: "2.5" is an error here, while the number 2.5 is accepted.
        // An empty text is an error too, unlike an invalid variant, which reads as 0.
        const qint32 i = t.size() > kMaxNumberChars ? 0 : t.toInt(&ok);
        if (ok)
            return i;
        throw Error(hr::TypeMismatch, QStringLiteral("«%1» не является целым числом.").arg(quoted(t)));
    }
    if (!v.isValid() || v.isNull())
        return 0;
    throw Error(hr::TypeMismatch, QStringLiteral("значение нельзя прочитать как целое число."));
}

double variantToDouble(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = textToDouble(v.toString(), &ok);
        // The parser also accepts texts such as "inf" and "nan"; the finite test refuses them.
        if (ok && std::isfinite(d))
            return d;
        throw Error(hr::TypeMismatch, QStringLiteral("«%1» не является числом.").arg(quoted(v.toString())));
    }
    if (!v.isValid() || v.isNull())
        return 0;
    throw Error(hr::TypeMismatch, QStringLiteral("значение нельзя прочитать как число."));
}

bool variantToBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // A text that is neither word is judged as a number: "0" is false, "-1" and "0,5" are
        // true.
        bool ok = false;
        const double d = textToDouble(t, &ok);
        if (ok)
            return d != 0;
        throw Error(hr::TypeMismatch,
                    QStringLiteral("«%1» не является логическим значением.").arg(quoted(t)));
    }
    if (!v.isValid() || v.isNull())
        return false;
    throw Error(hr::TypeMismatch, QStringLiteral("значение нельзя прочитать как логическое."));
}

QString argString(const QVariantList& args, int index) {
    return convertArg(args, index, variantToString);
}
qint32 argInt(const QVariantList& args, int index) {
    return convertArg(args, index, variantToInt);
}
double argDouble(const QVariantList& args, int index) {
    return convertArg(args, index, variantToDouble);
}
bool argBool(const QVariantList& args, int index) {
    return convertArg(args, index, variantToBool);
}
// Gives an empty pointer both for an empty object reference and for an invalid or null variant, so
// callers must test the result. Any other value throws instead of being taken for "no object".
DispatchPtr argObject(const QVariantList& args, int index) {
    const QVariant& v = argAt(args, index);
    if (holdsObject(v))
        return dispatchOf(v);
    if (!v.isValid() || v.isNull())
        return {};
    throw mismatch(index, QStringLiteral("ожидался объект."));
}

// A failure keeps the code the object returned, and the text names the member that was looked up.
qint32 Dispatch::idOf(const QString& name) const {
    if (!object_)
        throw Error(hr::InvalidPointer,
                    QStringLiteral("Обращение к «%1» через пустую ссылку на объект.").arg(name));
    qint32 id = DispIdUnknown;
    const HResult r = object_->getIdOfName(name, &id);
    if (failed(r))
        throw Error(r, QStringLiteral("%1: «%2»").arg(systemMessage(r), name));
    return id;
}

QVariant Dispatch::run(const Member& m, int kind, QVariantList& args) const {
    if (!object_)
        throw Error(hr::InvalidPointer, QStringLiteral("Обращение к члену через пустую ссылку на объект."));
    // A non-empty name wins over the id and is looked up anew on each call, so a call by name
    // reaches the object twice.
    const qint32 id = m.name.isEmpty() ? m.id : idOf(m.name);
    QVariant result;
    ErrorInfo error;
    const HResult r = object_->invoke(id, kind, args, &result, &error);
    // The callee's own text is preferred; the system text for the code stands in when the callee
    // left none.
    if (failed(r))
        throw Error(r, error.message.isEmpty() ? systemMessage(r) : error.message, error.source);
    return result;
}

// args is a private copy, so values written back by the callee are lost here; callRef is the
// variant that returns them. Method is allowed as well, so a member implemented as a method can be
// read this way.
QVariant Dispatch::get(const Member& m, QVariantList args) const {
    return run(m, invoke::PropertyGet | invoke::Method, args);
}

void Dispatch::put(const Member& m, const QVariant& value) const {
    put(m, {}, value);
}

void Dispatch::put(const Member& m, QVariantList indexArgs, const QVariant& value) const {
    // The new value must come last, after the index arguments: index 2 with value "x" is sent as
    // {2, "x"}. DispatchTable relies on this when it splits the list again.
    indexArgs.append(value);
    run(m, invoke::PropertyPut, indexArgs);
}

QVariant Dispatch::call(const Member& m, QVariantList args) const {
    return run(m, invoke::Method | invoke::PropertyGet, args);
}

// The list is the caller's own and goes through run by reference, which is how by-reference
// results get back.
QVariant Dispatch::callRef(const Member& m, QVariantList& args) const {
    return run(m, invoke::Method | invoke::PropertyGet, args);
}

} // namespace automation
