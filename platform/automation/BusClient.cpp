/*
 * Creates objects in another process over D-Bus and lets the caller use them through a local
 * late-bound proxy. createBusObject asks the server's factory for an object and wraps the returned
 * path in a BusObject; after that, names are resolved and members invoked by blocking calls to
 * that path. Payloads are CBOR maps, so replyMap checks each one before it is read. A proxy keeps
 * two things between calls: the member ids it has learned and its copies of the mirrored objects,
 * whose changes travel along with the next invoke. Its destructor tells the server to let the
 * object go.
 */
#include "platform/automation/BusClient.h"

#include "platform/automation/BusProtocol.h"
#include "platform/automation/MirrorCopies.h"
#include "platform/automation/ValueCodec.h"

#include <QCborArray>
#include <QCborMap>
#include <QDBusMessage>

namespace automation {

namespace {

// A bus error as the caller's error path knows it.
ErrorInfo busFailure(const QDBusMessage& reply, HResult code) {
    return {code, QStringLiteral("%1 (%2)").arg(systemMessage(code), reply.errorMessage()), {}};
}

// Accepts only a reply with exactly one argument that parses as a CBOR map. Anything else throws,
// so the callers keep this inside their try blocks, where the exception becomes an error code and
// text.
QCborMap replyMap(const QDBusMessage& reply) {
    const QList<QVariant> a = reply.arguments();
    if (a.size() != 1)
        throw Error(hr::RpcServerUnavailable, QStringLiteral("Повреждённый ответ сервера."));
    QCborParserError perr;
    const QCborValue v = QCborValue::fromCbor(a[0].toByteArray(), &perr);
    if (perr.error != QCborError::NoError || !v.isMap())
        throw Error(hr::RpcServerUnavailable, QStringLiteral("Повреждённый ответ сервера."));
    return v.toMap();
}

class BusObject : public Object<BusObject, IDispatch> {
public:
    BusObject(const QDBusConnection& connection, const QString& peer, const QString& path,
              const QList<qint32>& mirrored)
        : connection_(connection), peer_(peer), path_(path) {
        copies_.setMembers(mirrored);
    }

    // Asks the server once per name and answers from names_ afterwards. The key is in lower case,
    // so "Execute" and "EXECUTE" share one entry. Only successful lookups are stored; an unknown
    // name is asked for again each time. dispId may be null.
    HResult getIdOfName(const QString& name, qint32* dispId) override {
        const QString key = name.toLower();
        if (const auto it = names_.constFind(key); it != names_.constEnd()) {
            if (dispId)
                *dispId = *it;
            return hr::Ok;
        }
        QDBusMessage msg = QDBusMessage::createMethodCall(peer_, path_, bus::objectInterface, "GetIdOfName");
        msg << name;
        // The answer is two plain arguments, the result code and then the id, and not a CBOR map
        // as for Invoke, so the count of two is checked here.
        const QDBusMessage reply = connection_.call(msg, QDBus::Block, bus::noTimeout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return fail(hr::RpcServerUnavailable, busFailure(reply, hr::RpcServerUnavailable).message);
        const HResult r = reply.arguments().at(0).toInt();
        const qint32 id = reply.arguments().at(1).toInt();
        if (failed(r)) {
            if (dispId)
                *dispId = DispIdUnknown;
            return r;
        }
        names_.insert(key, id);
        if (dispId)
            *dispId = id;
        return hr::Ok;
    }

    // A get of a mirrored member that already has a copy is answered locally, without touching the
    // bus. Other calls go to the server, and their results, arguments and mirrored changes are
    // unpacked in a fixed order. Exceptions from encoding or decoding end as an error code, not in
    // the caller.
    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result, ErrorInfo* error) override {
        try {
            // Decided before the call, because writeBack may replace the contents of args by the
            // time the answer is handled.
            const bool mirroredGet = copies_.readsMember(dispId, kind, args);
            if (mirroredGet) {
                if (const DispatchPtr copy = copies_.copy(dispId)) {
                    if (result)
                        *result = toVariant(copy);
                    return hr::Ok;
                }
            }

            QCborMap call;
            call.insert(bus::key::kind, kind);
            call.insert(bus::key::args, wire::encodeList(args));
            const wire::MirrorCopies::Outgoing sent = copies_.outgoing();
            if (!sent.changed.isEmpty())
                call.insert(bus::key::mirror, sent.changed);
            call.insert(bus::key::held, sent.held);

            QDBusMessage msg = QDBusMessage::createMethodCall(peer_, path_, bus::objectInterface, "Invoke");
            msg << dispId << call.toCborValue().toCbor();
            const QDBusMessage reply = connection_.call(msg, QDBus::Block, bus::noTimeout);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                const ErrorInfo info = busFailure(reply, hr::RpcServerUnavailable);
                if (error)
                    *error = info;
                return info.code;
            }
            copies_.delivered(sent);

            const QCborMap r = replyMap(reply);
            // An answer without a code counts as hr::Fail, so an incomplete map is not taken for
            // success.
            const HResult code = HResult(wire::int32Of(r.value(bus::key::hr), hr::Fail));
            // The server's copies of the mirrored objects, as the call left them.
            copies_.takeBack(r.value(bus::key::mirror).toMap());
            // Tested only after takeBack, because the server sends mirrored changes for a failed
            // call too. On failure the caller's args and result stay as they were.
            if (failed(code))
                return report(error, code, r.value(bus::key::message).toString());

            writeBack(args, wire::decodeList(r.value(bus::key::args)));
            QVariant value = wire::decode(r.value(bus::key::result));
            // The first get of a mirrored member stores its object here; later gets of the same
            // member find it at the top of invoke.
            if (mirroredGet && holdsObject(value) && dispatchOf(value))
                copies_.keep(dispId, dispatchOf(value));
            if (result)
                *result = std::move(value);
            return code;
        } catch (...) {
            return failFromException(error);
        }
    }

protected:
    ~BusObject() override {
        QDBusMessage msg =
            QDBusMessage::createMethodCall(peer_, bus::factoryPath, bus::factoryInterface, "Release");
        msg << path_;
        // Without this, releasing an object of a server that has already exited could start a new
        // server process just for the Release call.
        msg.setAutoStartService(false);
        connection_.send(msg); // no answer is awaited: the server may be gone already
    }

private:
    // By-reference arguments: plain values are replaced, objects keep their identity and take the
    // server's content.
    static void writeBack(QVariantList& args, const QVariantList& back) {
        // Arguments are matched by position, so a list of another length cannot be assigned and
        // ends the call with an error.
        if (back.size() != args.size())
            throw Error(hr::RpcServerUnavailable, QStringLiteral("Сервер вернул не те аргументы."));
        for (int i = 0; i < args.size(); ++i) {
            const DispatchPtr mine = dispatchOf(args[i]);
            const DispatchPtr theirs = dispatchOf(back[i]);
            // With args (5, A) and an answer (7, B), where A and B are objects, slot 0 becomes 7,
            // while slot 1 still holds A, now filled with B's content. References the caller has
            // to A therefore see the change.
            if (mine && theirs)
                wire::assignObject(mine, wire::objectBytes(theirs));
            else
                args[i] = back[i];
        }
    }

    QDBusConnection connection_;
    QString peer_;
    QString path_;
    QHash<QString, qint32> names_;
    wire::MirrorCopies copies_;
};

} // namespace

// On success out holds the proxy as iid; on each failure after the null check it is left null and
// the reason goes to error.
HResult createBusObject(const QString& busService, const QUuid& clsid, const QUuid& iid, void** out,
                        ErrorInfo* error, const QDBusConnection& connection) {
    if (!out)
        return report(error, hr::InvalidPointer, {});
    *out = nullptr;
    if (!connection.isConnected())
        return report(error, hr::ServerExecFailure,
                      QStringLiteral("%1: нет соединения с сеансовой шиной.")
                          .arg(systemMessage(hr::ServerExecFailure)));
    QDBusMessage msg =
        QDBusMessage::createMethodCall(busService, bus::factoryPath, bus::factoryInterface, "CreateObject");
    msg << clsid.toString(QUuid::WithBraces).toUpper();
    const QDBusMessage reply = connection.call(msg, QDBus::Block, bus::noTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const ErrorInfo info = busFailure(reply, hr::ServerExecFailure);
        return report(error, info.code, info.message);
    }
    try {
        const QCborMap r = replyMap(reply);
        // The presence of the code marks a failure: a successful CreateObject answer carries only
        // the path and the mirrored ids.
        if (r.contains(bus::key::hr))
            return report(error, HResult(wire::int32Of(r.value(bus::key::hr), hr::Fail)),
                          r.value(bus::key::message).toString());
        const QString path = r.value(bus::key::path).toString();
        if (!path.startsWith(bus::objectPathPrefix))
            return report(error, hr::ServerExecFailure,
                          QStringLiteral("Сервер вернул недопустимый путь объекта."));
        QList<qint32> mirrored;
        for (const QCborValue& v : r.value(bus::key::mirrored).toArray())
            mirrored.append(wire::int32Of(v, DispIdUnknown));
        // The proxy is bound to reply.service(), the unique bus name of the process that answered,
        // not to busService. Later calls thus reach the process that holds the object even if the
        // service name changes hands.
        const Ptr<BusObject> proxy = make<BusObject>(connection, reply.service(), path, mirrored);
        // The local reference ends on return. If the interface is refused, that was the last one,
        // and the proxy's destructor releases the server's object.
        const HResult q = proxy->queryInterface(iid, out);
        return failed(q) ? report(error, q, {}) : q;
    } catch (...) {
        const ErrorInfo info = currentExceptionInfo();
        return report(error, info.code, info.message);
    }
}

} // namespace automation
