/*
 * Converts automation values to and from CBOR for the remote-data protocol by lending the bus
 * codec two hooks. A caller's ObjectRefs decides object by object: one that has a handle goes as
 * that number inside handleTag, and the rest fall through to the codec's own form. writeBack
 * brings the by-reference arguments of a finished call into the caller's list.
 */
#include "platform/remotedata/Values.h"

#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/remotedata/Protocol.h"

namespace remotedata {

namespace {

// Objects that stay on their side travel as handles inside tag 28; the rest as on the bus.
automation::wire::ObjectHooks hooksOf(const ObjectRefs& refs) {
    // The hooks capture refs by reference, so they must not outlive it; the four functions below
    // use them within one call.
    automation::wire::ObjectHooks hooks;
    hooks.encodeObject = [&refs](const automation::DispatchPtr& d) -> std::optional<QCborValue> {
        if (refs.handleOf)
            if (const std::optional<qint64> h = refs.handleOf(d))
                return QCborValue(handleTag, QCborValue(*h));
        return std::nullopt;
    };
    hooks.decodeTagged = [&refs](const QCborValue& c) -> std::optional<QVariant> {
        if (c.tag() != handleTag)
            return std::nullopt;
        const QCborValue h = c.taggedValue();
        if (!h.isInteger() || !refs.objectOf)
            throw automation::Error(automation::hr::TypeMismatch,
                                    QStringLiteral("Недопустимая ссылка на объект в сообщении."));
        return automation::toVariant(refs.objectOf(h.toInteger()));
    };
    return hooks;
}

} // namespace

QCborValue encodeValue(const QVariant& value, const ObjectRefs& refs) {
    return automation::wire::encode(value, hooksOf(refs));
}

QVariant decodeValue(const QCborValue& value, const ObjectRefs& refs) {
    return automation::wire::decode(value, hooksOf(refs));
}

QCborArray encodeValues(const QVariantList& values, const ObjectRefs& refs) {
    return automation::wire::encodeList(values, hooksOf(refs));
}

QVariantList decodeValues(const QCborValue& value, const ObjectRefs& refs) {
    return automation::wire::decodeList(value, hooksOf(refs));
}

void writeBack(QVariantList& args, const QVariantList& back) {
    // Compared before anything is changed, so a mismatch leaves args as they were.
    if (back.size() != args.size())
        throw automation::Error(automation::hr::TypeMismatch,
                                QStringLiteral("Сервер вернул не те аргументы."));
    for (int i = 0; i < args.size(); ++i) {
        const automation::DispatchPtr mine = automation::dispatchOf(args[i]);
        const automation::DispatchPtr theirs = automation::dispatchOf(back[i]);
        // Content is copied into the caller's own object, so other holders of it see the change;
        // any other pair replaces the entry.
        if (mine && theirs && mine.query<automation::ISerializable>() &&
            theirs.query<automation::ISerializable>())
            automation::wire::assignObject(mine, automation::wire::objectBytes(theirs));
        else
            args[i] = back[i];
    }
}

} // namespace remotedata
