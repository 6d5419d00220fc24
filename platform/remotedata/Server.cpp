/*
 * Listens for TCP connections and answers the messages of each client, with one session per
 * connection. accept() creates the session, receive() cuts the incoming bytes into messages, and
 * handle() carries out each one and writes its reply. A hello has to come first: it creates the
 * session's own root object, on which later name and invoke messages work, along with objects
 * given out under handles. end() destroys a session and can run in the middle of handle(), so the
 * code after such a call has to find out whether the session still exists.
 */
#include "platform/remotedata/Server.h"

#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/remotedata/Framing.h"
#include "platform/remotedata/Protocol.h"
#include "platform/remotedata/Values.h"

#include <QCborArray>
#include <QCborMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace remotedata {

using automation::DispatchPtr;
using automation::Error;
namespace hr = automation::hr;

// What one client can reach. Handles are numbers of this session alone: two clients may both hold
// a 1 that stands for different objects.
struct Server::Session {
    QTcpSocket* socket = nullptr; // owned by the listener's children until end()
    FrameReader reader;
    DispatchPtr root;
    QList<qint32> mirrored;
    struct Ref {
        DispatchPtr object;
        int given = 0; // proxies the client holds; each drops once
    };
    QHash<qint64, Ref> handles;
    // Starts past 0, the number of the root, and is not reset by a repeated hello, so a number is
    // not reused within a session.
    qint64 nextHandle = 1;
    bool stalled = false;

    ObjectRefs refs() {
        ObjectRefs r;
        // Serializable objects get no handle. Any other object keeps one number, found by identity
        // in a linear search; giving it out again raises the count, since the client makes another
        // proxy and drops it separately. The root is not in handles, so a call that returns it
        // gives it a number of its own rather than 0, which the client refuses.
        r.handleOf = [this](const DispatchPtr& d) -> std::optional<qint64> {
            if (d.query<automation::ISerializable>())
                return std::nullopt;
            for (auto it = handles.begin(); it != handles.end(); ++it)
                if (it->object.sameObject(d)) {
                    ++it->given;
                    return it.key();
                }
            const qint64 h = nextHandle++;
            handles.insert(h, Ref{d, 1});
            return h;
        };
        r.objectOf = [this](qint64 h) { return object(h); };
        return r;
    }

    // Before the hello there is no root, and 0 is as unknown as any other number. Callers pass -1
    // for a missing number, which no handle ever has.
    DispatchPtr object(qint64 h) const {
        if (h == serverObject && root)
            return root;
        const auto it = handles.constFind(h);
        if (it == handles.constEnd())
            throw Error(hr::TypeMismatch, QStringLiteral("Неизвестная ссылка на объект: %1.").arg(h));
        return it->object;
    }

    // An object given twice as 7 survives one 7 with its count at 1 and loses its entry with the
    // second, even within one list. Unknown numbers are ignored.
    void drop(const QCborArray& list) {
        for (const QCborValue& v : list) {
            const auto it = handles.find(v.toInteger());
            if (it != handles.end() && --it->given <= 0)
                handles.erase(it);
        }
    }

    // The object a mirrored member of the server object holds now.
    DispatchPtr mirroredObject(qint32 id) {
        QVariantList none;
        QVariant v;
        automation::ErrorInfo e;
        automation::check(root->invoke(id, automation::invoke::PropertyGet, none, &v, &e), e);
        return automation::dispatchOf(v);
    }
};

Server::Server(QObject* parent) : QObject(parent), listener_(new QTcpServer(this)) {
    connect(listener_, &QTcpServer::newConnection, this, &Server::accept);
}

Server::~Server() {
    close();
}

// A session copies the mirrored list at its hello, so registering a class later does not alter
// sessions already greeted.
void Server::addClass(const QUuid& clsid, Factory factory, QList<qint32> mirrored) {
    classes_.insert(clsid, ClassEntry{std::move(factory), std::move(mirrored)});
}

// The gate is asked before each invoke, once the arguments are decoded, and not for hello or name
// messages.
void Server::setGate(Gate gate) {
    gate_ = std::move(gate);
}

bool Server::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (listener_->listen(address, port))
        return true;
    if (error)
        *error = listener_->errorString();
    return false;
}

quint16 Server::port() const {
    return listener_->serverPort();
}

int Server::connectionCount() const {
    return int(sessions_.size());
}

// Counts the objects held under handles, not how many times each was given out.
int Server::handleCount() const {
    int n = 0;
    for (const auto& s : sessions_)
        n += int(s->handles.size());
    return n;
}

void Server::close() {
    // The listener stops first, so no new connection arrives during the loop. end() removes the
    // session it is given, which is what lets the loop finish.
    listener_->close();
    while (!sessions_.empty())
        end(sessions_.back().get());
}

void Server::accept() {
    // One signal may cover several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->socket = socket;
        Session* s = session.get();
        sessions_.push_back(std::move(session));
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { receive(s); });
        // Queued, so that a disconnect noticed while the session is in use does not destroy it
        // underneath receive() or handle().
        connect(
            socket, &QTcpSocket::disconnected, this, [this, s] { end(s); }, Qt::QueuedConnection);
    }
}

void Server::end(Session* session) {
    // The pointer is only compared until it is found, so a queued call that arrives after the
    // session is gone does nothing.
    const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                                 [session](const auto& s) { return s.get() == session; });
    if (it == sessions_.end())
        return;
    std::unique_ptr<Session> s = std::move(*it);
    sessions_.erase(it);
    // Signals are cut before abort(), which would otherwise emit disconnected and queue another
    // end(). The socket goes through deleteLater() because this can run inside its own readyRead
    // handler.
    s->socket->disconnect(this);
    s->socket->abort();
    s->socket->deleteLater();
}

void Server::receive(Session* session) {
    session->reader.append(session->socket->readAll());
    QCborMap message;
    QString error;
    // One read can bring several messages or only part of one; an incomplete message stays in the
    // reader until more bytes arrive.
    while (session->reader.next(message, &error)) {
        if (session->stalled)
            continue; // a stalled server reads but never answers
        handle(session, message);
        // The session may have ended while handling (a dropped connection).
        if (std::none_of(sessions_.begin(), sessions_.end(),
                         [session](const auto& s) { return s.get() == session; }))
            return;
    }
    if (!error.isEmpty())
        end(session);
}

void Server::handle(Session* session, const QCborMap& message) {
    const QString op = message.value(key::op).toString();
    QCborMap reply;
    // The client closes the connection when this number differs from the one it sent, so failure
    // replies carry it too.
    reply.insert(key::seq, message.value(key::seq));
    reply.insert(key::hr, hr::Ok);
    const auto failWith = [&reply](const automation::ErrorInfo& info) {
        reply.insert(key::hr, info.code);
        reply.insert(key::message, info.message);
    };
    try {
        // Releases come before the operation, so a message cannot use a handle whose last
        // reference it drops.
        session->drop(message.value(key::drop).toArray());
        if (op == op::hello) {
            if (message.value(key::version).toInteger() != protocolVersion)
                throw Error(hr::Fail, QStringLiteral("Версия протокола %1 не поддерживается.")
                                          .arg(message.value(key::version).toInteger()));
            const QUuid clsid = QUuid::fromString(message.value(key::classId).toString());
            const auto it = classes_.constFind(clsid);
            if (it == classes_.constEnd())
                throw Error(hr::ClassNotRegistered,
                            QStringLiteral("%1: %2").arg(automation::systemMessage(hr::ClassNotRegistered),
                                                         message.value(key::classId).toString()));
            // A repeated hello starts over with a new root and no handles. If the factory throws,
            // the previous root and handles remain.
            session->root = it->factory();
            session->mirrored = it->mirrored;
            session->handles.clear();
            reply.insert(key::version, protocolVersion);
            QCborArray mirrored;
            for (qint32 id : std::as_const(session->mirrored))
                mirrored.append(id);
            reply.insert(key::mirrored, mirrored);
        } else if (!session->root) {
            throw Error(hr::Unexpected, QStringLiteral("Сначала нужно приветствие (hello)."));
        } else if (op == op::name) {
            const DispatchPtr target = session->object(message.value(key::object).toInteger(-1));
            qint32 id = automation::DispIdUnknown;
            const automation::HResult r = target->getIdOfName(message.value(key::name).toString(), &id);
            if (automation::failed(r))
                failWith({r, automation::systemMessage(r), {}});
            else
                reply.insert(key::id, id);
        } else if (op == op::invoke) {
            const qint64 objectId = message.value(key::object).toInteger(-1);
            const DispatchPtr target = session->object(objectId);
            QList<qint32> held;
            // Changed copies are written into the server's objects first, so the call sees them. A
            // number that is not mirrored fails the message, while copies assigned before it stay
            // assigned; in the held list such a number is merely skipped.
            if (objectId == serverObject) {
                const QCborMap mirror = message.value(key::mirror).toMap();
                for (auto it = mirror.begin(); it != mirror.end(); ++it) {
                    const qint32 id = qint32(it.key().toInteger());
                    if (!session->mirrored.contains(id))
                        throw Error(hr::InvalidArgument, QStringLiteral("Член %1 не отражается.").arg(id));
                    automation::wire::assignObject(session->mirroredObject(id), it.value().toByteArray());
                }
                for (const QCborValue& v : message.value(key::held).toArray())
                    if (session->mirrored.contains(qint32(v.toInteger())))
                        held.append(qint32(v.toInteger()));
            }
            const ObjectRefs refs = session->refs();
            Call call{session->root, objectId, qint32(message.value(key::id).toInteger()),
                      int(message.value(key::kind).toInteger()),
                      decodeValues(message.value(key::args), refs)};
            const Verdict verdict = gate_ ? gate_(call) : Verdict{};
            switch (verdict.action) {
            case Action::Stall:
                // No reply is sent, and receive() discards later messages of this session, so the
                // client waits until its own timeout.
                session->stalled = true;
                return;
            case Action::Drop:
                // This destroys the session, so the method returns without touching it again, and
                // receive() sees that it is gone.
                end(session);
                return;
            case Action::Garble:
                // The size is passed explicitly because the literal contains zero bytes, at which
                // a plain C string would end.
                session->socket->write(QByteArray("\x00\x00\x00\x03\xff\xfe\xfd", 7));
                return;
            case Action::Fail:
                // The target is not invoked, but the state of the held members is still sent back
                // below.
                failWith({verdict.code, verdict.message, {}});
                break;
            case Action::Run: {
                QVariant result;
                automation::ErrorInfo e;
                const automation::HResult r = target->invoke(call.dispId, call.kind, call.args, &result, &e);
                if (automation::failed(r)) {
                    failWith({r, e.message.isEmpty() ? automation::systemMessage(r) : e.message, {}});
                } else {
                    // Keeps a success code other than Ok. The arguments are returned as well,
                    // since the call may have changed them in place.
                    reply.insert(key::hr, r);
                    reply.insert(key::result, encodeValue(result, refs));
                    reply.insert(key::args, encodeValues(call.args, refs));
                }
                break;
            }
            }
            // The mirrored objects as the call left them, also after a failure.
            QCborMap back;
            // The members are read again here, because the call may have put different objects
            // into them.
            for (qint32 id : std::as_const(held))
                back.insert(qint64(id), automation::wire::objectBytes(session->mirroredObject(id)));
            if (!back.isEmpty())
                reply.insert(key::mirror, back);
        } else {
            throw Error(hr::NotImplemented, QStringLiteral("Неизвестная операция «%1».").arg(op));
        }
    } catch (...) {
        // An exception from any step above becomes an ordinary failure reply, and the session goes
        // on.
        failWith(automation::currentExceptionInfo());
    }
    QByteArray frame;
    try {
        frame = encodeFrame(reply);
    } catch (...) {
        // An answer too large to send: the client gets the reason instead.
        QCborMap refused;
        // Built afresh, so nothing of the refused reply remains; the same seq lets the client
        // accept it as the answer to its call.
        refused.insert(key::seq, message.value(key::seq));
        const automation::ErrorInfo info = automation::currentExceptionInfo();
        refused.insert(key::hr, info.code);
        refused.insert(key::message, info.message);
        frame = encodeFrame(refused);
    }
    session->socket->write(frame);
}

} // namespace remotedata
