/*
 * Converts call arguments and results between QVariant and CBOR by walking the value recursively,
 * one case per kind of value. The encode and decode functions all end in encodeAt() or decodeAt(),
 * which carry the nesting depth. Objects leave the walk through objectBytes() and come back
 * through makeObject(), unless a transport's hook supplies its own item. What cannot be carried
 * throws Error, so a caller gets no partly converted value.
 */
#include "platform/automation/ValueCodec.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Serializable.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <limits>

namespace automation::wire {

namespace {
constexpr int maxListDepth = 32; // lists of arguments, not object trees (those travel as bytes)
const QCborTag objectTag = QCborTag(27);

[[noreturn]] void tooDeep() {
    throw Error(hr::TypeMismatch, QStringLiteral("Слишком глубокая вложенность списков аргументов."));
}

QCborValue encodeAt(const QVariant& v, const ObjectHooks& hooks, int depth) {
    // The outermost value is at depth 0, so an item inside 32 nested containers passes and one
    // inside 33 throws.
    if (depth > maxListDepth)
        tooDeep();
    if (holdsObject(v)) {
        const DispatchPtr d = dispatchOf(v);
        if (!d)
            return QCborValue(nullptr);
        // The hook is asked first, so a transport can keep an object on its side even if it could
        // go by value; on nullopt the object must have ISerializable or objectBytes() throws.
        if (hooks.encodeObject)
            if (std::optional<QCborValue> item = hooks.encodeObject(d))
                return *std::move(item);
        QUuid clsid;
        const QByteArray bytes = objectBytes(d, &clsid);
        return QCborValue(objectTag,
                          QCborArray{clsid.toString(QUuid::WithBraces).toUpper(), QCborValue(bytes)});
    }
    // An empty variant goes as undefined and an empty object reference as null, so decodeAt() can
    // tell them apart.
    if (!v.isValid())
        return QCborValue(QCborSimpleType::Undefined);
    switch (v.typeId()) {
    case QMetaType::Nullptr:
        return QCborValue(nullptr);
    case QMetaType::Bool:
        return QCborValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The width is not sent: decodeAt() picks it from the number, so a qint64 holding 5 comes
        // back as a qint32, while 2147483648 comes back as a qint64.
        return QCborValue(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Values above 9223372036854775807 do not fit qint64 and go as a double, which rounds:
        // 18446744073709551615 becomes 18446744073709551616 and arrives as a double.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return QCborValue(double(v.toULongLong()));
        return QCborValue(qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(v.toDouble());
    case QMetaType::QString:
        return QCborValue(v.toString());
    case QMetaType::QByteArray:
        return QCborValue(v.toByteArray());
    case QMetaType::QDateTime:
        return QCborValue(v.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QCborArray a;
        for (const QVariant& item : v.toList())
            a.append(encodeAt(item, hooks, depth + 1));
        return a;
    }
    case QMetaType::QVariantMap: {
        QCborMap m;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            m.insert(it.key(), encodeAt(it.value(), hooks, depth + 1));
        return m;
    }
    default:
        throw Error(hr::TypeMismatch, QStringLiteral("Значение типа «%1» нельзя передать в другой процесс.")
                                          .arg(QString::fromLatin1(v.typeName())));
    }
}

QVariant decodeAt(const QCborValue& c, const ObjectHooks& hooks, int depth) {
    if (depth > maxListDepth)
        tooDeep();
    switch (c.type()) {
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::Null:
        return toVariant(DispatchPtr());
    case QCborValue::False:
    case QCborValue::True:
        return c.toBool();
    case QCborValue::Integer: {
        const qint64 i = c.toInteger();
        if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max())
            return qint32(i);
        return i;
    }
    case QCborValue::Double:
        return c.toDouble();
    case QCborValue::String:
        return c.toString();
    case QCborValue::ByteArray:
        return c.toByteArray();
    case QCborValue::DateTime:
        return c.toDateTime();
    case QCborValue::Array: {
        QVariantList l;
        for (const QCborValue& item : c.toArray())
            l.append(decodeAt(item, hooks, depth + 1));
        return l;
    }
    case QCborValue::Map: {
        QVariantMap m;
        const QCborMap map = c.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // CBOR allows keys of other types, QVariantMap only text. A key that occurs twice
            // keeps its last value, since insert() replaces.
            if (!it.key().isString())
                throw Error(hr::TypeMismatch, QStringLiteral("Ключ словаря должен быть текстом."));
            m.insert(it.key().toString(), decodeAt(it.value(), hooks, depth + 1));
        }
        return m;
    }
    case QCborValue::Tag:
        // The object tag is settled before the hook is asked, so decodeTagged never sees tag 27; a
        // malformed one breaks out to the throw at the end. A non-array content reads as an empty
        // array, which the size test catches.
        if (c.tag() == objectTag) {
            const QCborArray a = c.taggedValue().toArray();
            if (a.size() != 2 || !a[0].isString() || !a[1].isByteArray())
                break;
            const QUuid clsid = QUuid::fromString(a[0].toString());
            if (clsid.isNull())
                break;
            return toVariant(makeObject(clsid, a[1].toByteArray()));
        }
        if (hooks.decodeTagged)
            if (std::optional<QVariant> value = hooks.decodeTagged(c))
                return *std::move(value);
        break;
    // Qt's own extended types, such as URLs and UUIDs, land here and are refused; encodeAt()
    // itself does not produce them.
    default:
        break;
    }
    throw Error(hr::TypeMismatch, QStringLiteral("Недопустимое значение в сообщении."));
}
} // namespace

QCborValue encode(const QVariant& value) {
    return encode(value, ObjectHooks());
}

QVariant decode(const QCborValue& value) {
    return decode(value, ObjectHooks());
}

QCborArray encodeList(const QVariantList& values) {
    return encodeList(values, ObjectHooks());
}

QVariantList decodeList(const QCborValue& value) {
    return decodeList(value, ObjectHooks());
}

QCborValue encode(const QVariant& value, const ObjectHooks& hooks) {
    return encodeAt(value, hooks, 0);
}

QVariant decode(const QCborValue& value, const ObjectHooks& hooks) {
    return decodeAt(value, hooks, 0);
}

QCborArray encodeList(const QVariantList& values, const ObjectHooks& hooks) {
    QCborArray a;
    // Items start at depth 1, as the list itself counts as level 0; the limit is then the same as
    // for encoding the list as one value.
    for (const QVariant& v : values)
        a.append(encodeAt(v, hooks, 1));
    return a;
}

QVariantList decodeList(const QCborValue& value, const ObjectHooks& hooks) {
    // Without this test toArray() would turn any other item into an empty list, and a malformed
    // message would pass for a call without arguments.
    if (!value.isArray())
        throw Error(hr::TypeMismatch, QStringLiteral("Ожидался список аргументов."));
    QVariantList l;
    for (const QCborValue& item : value.toArray())
        l.append(decodeAt(item, hooks, 1));
    return l;
}

qint32 int32Of(const QCborValue& value, qint32 fallback) {
    if (!value.isInteger())
        return fallback;
    const qint64 i = value.toInteger();
    return i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max() ? qint32(i)
                                                                                              : fallback;
}

DispatchPtr makeObject(const QUuid& clsid, const QByteArray& bytes) {
    // The process's own classes, else a class the registry says a library serves in-process (never a
    // server of its own: a value is no remote object).
    void* out = nullptr;
    // Stays as set when neither branch below runs, so an unknown class ends as
    // hr::ClassNotRegistered.
    ErrorInfo info{hr::ClassNotRegistered, {}, {}};
    if (findClassObject(clsid)) {
        createInstance(clsid, ISerializable::iid, &out, &info);
    } else if (const auto reg = findRegistration(clsid); reg && !reg->inprocPath.isEmpty()) {
        createInstance(clsid, ISerializable::iid, &out, &info);
    }
    // Success is judged by the object, not the return value. With no object and no failing code
    // the result is still hr::ClassNotRegistered, whose text is built here to name the class id.
    if (!out) {
        const HResult code = failed(info.code) ? info.code : hr::ClassNotRegistered;
        throw Error(code, code != hr::ClassNotRegistered
                              ? info.message
                              : QStringLiteral("%1: %2").arg(systemMessage(code),
                                                             clsid.toString(QUuid::WithBraces).toUpper()));
    }
    const Ptr<ISerializable> s = Ptr<ISerializable>::adopt(static_cast<ISerializable*>(out));
    ErrorInfo error;
    const HResult r = s->fromCbor(bytes, &error);
    if (failed(r))
        throw Error(r, error.message);
    // d holds its own reference, which keeps the object alive when s is released on return.
    const DispatchPtr d = s.query<IDispatch>();
    if (!d)
        throw Error(hr::NoInterface, {});
    return d;
}

// An empty reference or an object without ISerializable throws before *clsid is written.
QByteArray objectBytes(const DispatchPtr& object, QUuid* clsid) {
    const Ptr<ISerializable> s = object.query<ISerializable>();
    if (!s)
        throw Error(hr::TypeMismatch, QStringLiteral("Объект нельзя передать в другой процесс."));
    if (clsid)
        *clsid = s->cborClassId();
    return s->toCbor();
}

// Changes the object in place, so other holders of it see the new content. The bytes come without
// a class id, so the caller must match them to the object's class. If fromCbor() rejects them as
// malformed, its contract keeps the old content.
void assignObject(const DispatchPtr& object, const QByteArray& bytes) {
    const Ptr<ISerializable> s = object.query<ISerializable>();
    if (!s)
        throw Error(hr::TypeMismatch, QStringLiteral("Объект нельзя передать в другой процесс."));
    ErrorInfo error;
    const HResult r = s->fromCbor(bytes, &error);
    if (failed(r))
        throw Error(r, error.message);
}

} // namespace automation::wire
