#include "platform/remotedata/Values.h"

#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/remotedata/Protocol.h"

#include <QCborMap>

namespace remotedata {

namespace {

constexpr int maxDepth = 32; // lists of arguments; object trees travel as bytes

[[noreturn]] void tooDeep() {
    throw automation::Error(automation::hr::TypeMismatch,
                            QStringLiteral("Слишком глубокая вложенность списков в сообщении."));
}

QCborValue encodeAt(const QVariant& v, const ObjectRefs& refs, int depth) {
    if (depth > maxDepth)
        tooDeep();
    if (automation::holdsObject(v)) {
        const automation::DispatchPtr d = automation::dispatchOf(v);
        if (d && refs.handleOf)
            if (const std::optional<qint64> h = refs.handleOf(d))
                return QCborValue(handleTag, QCborValue(*h));
        return automation::wire::encode(v);
    }
    switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QCborArray a;
        for (const QVariant& item : v.toList())
            a.append(encodeAt(item, refs, depth + 1));
        return a;
    }
    case QMetaType::QVariantMap: {
        QCborMap m;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            m.insert(it.key(), encodeAt(it.value(), refs, depth + 1));
        return m;
    }
    default:
        return automation::wire::encode(v);
    }
}

QVariant decodeAt(const QCborValue& c, const ObjectRefs& refs, int depth) {
    if (depth > maxDepth)
        tooDeep();
    if (c.isTag() && c.tag() == handleTag) {
        const QCborValue h = c.taggedValue();
        if (!h.isInteger() || !refs.objectOf)
            throw automation::Error(automation::hr::TypeMismatch,
                                    QStringLiteral("Недопустимая ссылка на объект в сообщении."));
        return automation::toVariant(refs.objectOf(h.toInteger()));
    }
    if (c.isArray()) {
        QVariantList l;
        for (const QCborValue& item : c.toArray())
            l.append(decodeAt(item, refs, depth + 1));
        return l;
    }
    if (c.isMap()) {
        QVariantMap m;
        const QCborMap map = c.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.key().isString())
                throw automation::Error(automation::hr::TypeMismatch,
                                        QStringLiteral("Ключ словаря должен быть текстом."));
            m.insert(it.key().toString(), decodeAt(it.value(), refs, depth + 1));
        }
        return m;
    }
    return automation::wire::decode(c);
}

} // namespace

QCborValue encodeValue(const QVariant& value, const ObjectRefs& refs) {
    return encodeAt(value, refs, 0);
}

QVariant decodeValue(const QCborValue& value, const ObjectRefs& refs) {
    return decodeAt(value, refs, 0);
}

QCborArray encodeValues(const QVariantList& values, const ObjectRefs& refs) {
    QCborArray a;
    for (const QVariant& v : values)
        a.append(encodeAt(v, refs, 1));
    return a;
}

QVariantList decodeValues(const QCborValue& value, const ObjectRefs& refs) {
    if (!value.isArray())
        throw automation::Error(automation::hr::TypeMismatch, QStringLiteral("Ожидался список аргументов."));
    QVariantList l;
    for (const QCborValue& item : value.toArray())
        l.append(decodeAt(item, refs, 1));
    return l;
}

void writeBack(QVariantList& args, const QVariantList& back) {
    if (back.size() != args.size())
        throw automation::Error(automation::hr::TypeMismatch,
                                QStringLiteral("Сервер вернул не те аргументы."));
    for (int i = 0; i < args.size(); ++i) {
        const automation::DispatchPtr mine = automation::dispatchOf(args[i]);
        const automation::DispatchPtr theirs = automation::dispatchOf(back[i]);
        if (mine && theirs && mine.query<automation::ISerializable>() &&
            theirs.query<automation::ISerializable>())
            automation::wire::assignObject(mine, automation::wire::objectBytes(theirs));
        else
            args[i] = back[i];
    }
}

} // namespace remotedata
