/*
 * Turns calls on local proxies into request messages for a remote server object and blocks until
 * the answer arrives or the call fails. A Connection shares one Channel with the proxies it hands
 * out: open() connects the socket, sends the hello and learns which members are mirrored, and
 * RemoteObject then sends its name and invoke messages through Channel::exchange(). The generation
 * number ties a proxy to the connection it came from: shutdown() advances it, so older proxies
 * fail instead of reaching a new server session. Released handles wait in drops and travel with
 * the next message.
 */
#include "platform/remotedata/Connection.h"

#include "platform/automation/MirrorCopies.h"
#include "platform/automation/Serializable.h"
#include "platform/automation/ValueCodec.h"
#include "platform/remotedata/Framing.h"
#include "platform/remotedata/Protocol.h"
#include "platform/remotedata/Values.h"

#include <QCborArray>
#include <QCborMap>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpSocket>
#include <QThread>

namespace remotedata {

using automation::DispatchPtr;
using automation::Error;
using automation::HResult;
namespace hr = automation::hr;

namespace detail {

// The state behind a Connection, reused when it is reopened. Proxies hold it by shared_ptr, so it
// can outlive its Connection. refs() calls shared_from_this(), so a Channel must be created
// through a shared_ptr.
struct Channel : std::enable_shared_from_this<Channel> {
    std::unique_ptr<QTcpSocket> socket;
    QThread* thread = nullptr;
    FrameReader reader;
    // Advances in shutdown() and again in open(). A proxy made at generation 2 is refused after a
    // close, when the number is 3, and stays refused after the next open, which closes again (4)
    // and steps to 5.
    quint64 generation = 0;
    qint64 seq = 0;
    bool busy = false;
    int connectTimeout = Connection::defaultConnectTimeout;
    int callTimeout = Connection::defaultCallTimeout;
    // Handles whose proxies are gone, not yet reported to the server. A handle may stand here more
    // than once, because each proxy made for it adds an entry and the server counts them.
    QList<qint64> drops;
    automation::wire::MirrorCopies copies; // of the server object's mirrored members

    bool live(quint64 gen) const { return socket && generation == gen; }

    // Can be called repeatedly. Pending drops and mirrored copies go with the socket, since they
    // belong to the server session that has just been cut off; seq and the timeouts stay.
    void shutdown() {
        if (socket) {
            socket->abort();
            socket.reset();
        }
        reader.clear();
        drops.clear();
        copies.clear();
        ++generation;
    }

    [[noreturn]] void transportFailure(const QDeadlineTimer& deadline, int timeout) {
        // State and error text are read before shutdown() destroys the socket. A failed wait on a
        // socket that is still connected means that time ran out; otherwise the link itself broke.
        const bool stillConnected = socket && socket->state() == QAbstractSocket::ConnectedState;
        const QString reason = socket ? socket->errorString() : QString();
        shutdown();
        if (stillConnected || deadline.hasExpired())
            throw Error(
                hrTimeout,
                QStringLiteral("Сервер приложений не ответил за отведённое время (%1 мс).").arg(timeout));
        throw Error(hr::RpcServerUnavailable,
                    QStringLiteral("Соединение с сервером приложений разорвано: %1").arg(reason));
    }

    [[noreturn]] void protocolFailure(const QString& what) {
        shutdown();
        throw Error(hr::RpcServerUnavailable,
                    QStringLiteral("Сервер приложений прислал недопустимый ответ: %1").arg(what));
    }

    // Sends one message and waits for its answer.
    QCborMap exchange(QCborMap message, int timeout) {
        if (!socket)
            throw Error(hr::RpcServerUnavailable, QStringLiteral("Нет соединения с сервером приложений."));
        if (QThread::currentThread() != thread)
            throw Error(hr::Unexpected,
                        QStringLiteral("Соединение с сервером приложений используется из чужого потока."));
        if (busy)
            throw Error(hr::Unexpected,
                        QStringLiteral("Предыдущий вызов сервера приложений ещё не завершён."));
        busy = true;
        // Clears busy on every way out, including the throws below. Without it one failed call
        // would block all later ones, even after a reopening, as shutdown() leaves the flag alone.
        struct Idle {
            bool& b;
            ~Idle() { b = false; }
        } idle{busy};

        const qint64 n = ++seq;
        message.insert(key::seq, n);
        if (!drops.isEmpty()) {
            QCborArray d;
            for (qint64 h : std::as_const(drops))
                d.append(h);
            message.insert(key::drop, d);
        }
        // A message beyond the limits is refused here, before anything is sent, the connection kept.
        const QByteArray frame = encodeFrame(message);
        // Cleared only once encodeFrame() has accepted the message: if it throws, the handles stay
        // queued for the next message instead of staying allocated on the server.
        drops.clear();
        // One deadline covers sending and receiving: with 120000 ms, 20000 ms spent on writing
        // leave 100000 ms for the answer. A timeout of -1 never expires, and the waits then
        // receive -1, which Qt takes as no limit.
        const QDeadlineTimer deadline(timeout);
        socket->write(frame);
        while (socket->bytesToWrite() > 0) {
            if (deadline.hasExpired() || !socket->waitForBytesWritten(int(deadline.remainingTime())))
                transportFailure(deadline, timeout);
        }
        QCborMap reply;
        QString error;
        // next() returns false both for a fault and for an incomplete message; only the error text
        // tells them apart.
        while (!reader.next(reply, &error)) {
            if (!error.isEmpty())
                protocolFailure(error);
            // Bytes already buffered by the socket are taken without waiting. waitForReadyRead()
            // reacts to new data only, so it could sit out the deadline although the whole answer
            // had come in during the write.
            if (socket->bytesAvailable() == 0 &&
                (deadline.hasExpired() || !socket->waitForReadyRead(int(deadline.remainingTime()))))
                transportFailure(deadline, timeout);
            reader.append(socket->readAll());
        }
        // Numbers start at 1, so an answer without seq, read as -1, can never match.
        if (reply.value(key::seq).toInteger(-1) != n)
            protocolFailure(QStringLiteral("ответ не на тот вызов."));
        // The server speaks only when asked. Left in place, extra bytes would be the first thing
        // the next call reads.
        if (reader.hasPendingBytes() || socket->bytesAvailable() > 0)
            protocolFailure(QStringLiteral("лишние данные после ответа."));
        return reply;
    }

    // Defined after RemoteObject, which it has to recognise and create.
    ObjectRefs refs();
};

} // namespace detail

namespace {

using detail::Channel;

// A late-bound proxy of an object on the server.
class RemoteObject final : public automation::Object<RemoteObject, automation::IDispatch> {
public:
    // generation_ is read through channel_, because the parameter has been moved from by then.
    // This relies on channel_ being declared before generation_.
    RemoteObject(std::shared_ptr<Channel> channel, qint64 handle)
        : channel_(std::move(channel)), generation_(channel_->generation), handle_(handle) {}

    const Channel* channel() const { return channel_.get(); }
    quint64 generation() const { return generation_; }
    qint64 handle() const { return handle_; }

    HResult getIdOfName(const QString& name, qint32* dispId) override {
        if (dispId)
            *dispId = automation::DispIdUnknown;
        try {
            // The cache key is lower case, so "Count" and "COUNT" share one entry and one round
            // trip per proxy. The server gets the spelling of the first request.
            const QString key = name.toLower();
            if (const auto it = names_.constFind(key); it != names_.constEnd()) {
                if (dispId)
                    *dispId = *it;
                return hr::Ok;
            }
            requireLive();
            QCborMap m;
            m.insert(remotedata::key::op, op::name);
            m.insert(remotedata::key::object, handle_);
            m.insert(remotedata::key::name, name);
            const QCborMap r = channel_->exchange(m, channel_->callTimeout);
            // An answer without a result code counts as a failure. Failures are not cached, so the
            // name is asked again next time.
            const HResult code = HResult(r.value(remotedata::key::hr).toInteger(hr::Fail));
            if (automation::failed(code))
                return automation::fail(code, r.value(remotedata::key::message).toString());
            const qint32 id = qint32(r.value(remotedata::key::id).toInteger(automation::DispIdUnknown));
            names_.insert(key, id);
            if (dispId)
                *dispId = id;
            return hr::Ok;
        } catch (...) {
            return automation::failFromException();
        }
    }

    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                   automation::ErrorInfo* error) override {
        try {
            requireLive();
            Channel& ch = *channel_;
            // Only the server object has mirrored members. A read of one is answered from the
            // local copy if there is one; otherwise it goes to the server, and the object it
            // brings back is kept for later reads.
            const bool mirroredGet = handle_ == serverObject && ch.copies.readsMember(dispId, kind, args);
            if (mirroredGet) {
                if (const DispatchPtr copy = ch.copies.copy(dispId)) {
                    if (result)
                        *result = automation::toVariant(copy);
                    return hr::Ok;
                }
            }

            const ObjectRefs refs = ch.refs();
            QCborMap m;
            m.insert(key::op, op::invoke);
            m.insert(key::object, handle_);
            m.insert(key::id, dispId);
            m.insert(key::kind, kind);
            m.insert(key::args, encodeValues(args, refs));
            automation::wire::MirrorCopies::Outgoing sent;
            // The held list tells the server whose state to return. Changed copies are applied
            // there before the invoke, so the server method works on the client's edits.
            if (handle_ == serverObject && !ch.copies.isEmpty()) {
                sent = ch.copies.outgoing();
                m.insert(key::held, sent.held);
                if (!sent.changed.isEmpty())
                    m.insert(key::mirror, sent.changed);
            }

            const QCborMap r = ch.exchange(m, ch.callTimeout);
            // Reached only after an answer has come. A message that encodeFrame() refuses throws
            // past this line, so its changes are not reported as delivered.
            ch.copies.delivered(sent);
            // The server's state of the mirrored objects, as the call left them (also after a failure).
            ch.copies.takeBack(r.value(key::mirror).toMap());
            const HResult code = HResult(r.value(key::hr).toInteger(hr::Fail));
            if (automation::failed(code))
                return automation::report(error, code, r.value(key::message).toString());

            // Arguments changed by the server are written into the caller's list. After a failure
            // code the method has already returned, and the list is left as it was.
            if (r.contains(key::args))
                writeBack(args, decodeValues(r.value(key::args), refs));
            QVariant value = decodeValue(r.value(key::result), refs);
            if (mirroredGet) {
                // A mirrored member is a copy the client keeps and sends back: an object the server
                // keeps on its side instead would have every read of it answered by the server.
                const DispatchPtr object = automation::dispatchOf(value);
                if (object && !object.query<automation::ISerializable>())
                    throw Error(hr::TypeMismatch,
                                QStringLiteral("Сервер приложений передал объект члена %1 ссылкой, а не "
                                               "значением: такой объект не принимается.")
                                    .arg(dispId));
                if (object)
                    ch.copies.keep(dispId, object);
            }
            if (result)
                *result = std::move(value);
            return code;
        } catch (...) {
            return automation::failFromException(error);
        }
    }

protected:
    ~RemoteObject() override {
        // Sent with the next message: a release must not start a call of its own.
        if (handle_ != serverObject && channel_->live(generation_))
            channel_->drops.append(handle_);
    }

private:
    void requireLive() const {
        if (!channel_->live(generation_))
            throw Error(hr::RpcServerUnavailable, QStringLiteral("Нет соединения с сервером приложений."));
    }

    std::shared_ptr<Channel> channel_;
    quint64 generation_;
    qint64 handle_;
    QHash<QString, qint32> names_;
};

} // namespace

ObjectRefs detail::Channel::refs() {
    ObjectRefs r;
    // An object that is no RemoteObject gets no handle. A proxy of another channel or generation
    // is refused, because its number would name a different object, or none, in the present
    // session.
    r.handleOf = [this](const DispatchPtr& d) -> std::optional<qint64> {
        const auto* remote = dynamic_cast<const RemoteObject*>(d.get());
        if (!remote)
            return std::nullopt;
        if (remote->channel() != this || remote->generation() != generation)
            throw Error(hr::TypeMismatch,
                        QStringLiteral("Объект другого соединения с сервером приложений нельзя передать."));
        return remote->handle();
    };
    // Each handle received makes a new proxy, even if one for it exists. Two arrivals of handle 5
    // give two proxies and later two drops, matching the count the server keeps. The captured
    // shared_ptr lets the new proxy share ownership of the channel.
    r.objectOf = [self = shared_from_this()](qint64 handle) -> DispatchPtr {
        if (handle == serverObject)
            throw Error(hr::TypeMismatch, QStringLiteral("Недопустимая ссылка на объект в сообщении."));
        return automation::make<RemoteObject>(self, handle)->as<automation::IDispatch>();
    };
    return r;
}

Connection::Connection() : channel_(std::make_shared<detail::Channel>()) {}

Connection::~Connection() {
    // Proxies may still hold the channel, so letting go of it would not end the connection;
    // closing does, and makes their later calls to the server fail.
    close();
}

void Connection::setConnectTimeout(int ms) {
    // Limits connecting and the hello exchange separately: with the default of 15000 ms, open()
    // can wait about 30000 ms in all.
    channel_->connectTimeout = ms;
}
int Connection::connectTimeout() const {
    return channel_->connectTimeout;
}
void Connection::setCallTimeout(int ms) {
    channel_->callTimeout = ms;
}
int Connection::callTimeout() const {
    return channel_->callTimeout;
}

void Connection::open(const QString& host, quint16 port, const QUuid& serverClass) {
    close();
    detail::Channel& ch = *channel_;
    auto socket = std::make_unique<QTcpSocket>();
    // The name goes into Qt's process-wide host cache, which outlives a library that uses this class and
    // is unloaded: the cache keeps a copy of its own, never a literal in the library's image (a reloaded
    // library at another address would leave the cache pointing into unmapped memory).
    socket->connectToHost(QString(host.constData(), host.size()), port);
    // The socket is still a local variable here, so a failed attempt leaves the channel closed.
    if (!socket->waitForConnected(ch.connectTimeout)) {
        const bool timedOut = socket->error() == QAbstractSocket::SocketTimeoutError;
        throw Error(timedOut ? hrTimeout : hr::RpcServerUnavailable,
                    QStringLiteral("Не удалось соединиться с сервером приложений %1:%2: %3")
                        .arg(host)
                        .arg(port)
                        .arg(socket->errorString()));
    }
    // Has TCP send small messages at once. Each call waits for its answer, so any time spent
    // collecting bytes would add to the round trip.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Socket and thread must be in place before exchange(), which checks both. The thread that
    // runs open() thereby becomes the only one that can make calls.
    ch.socket = std::move(socket);
    ch.thread = QThread::currentThread();
    ++ch.generation;

    QCborMap hello;
    hello.insert(key::op, op::hello);
    hello.insert(key::version, protocolVersion);
    hello.insert(key::classId, serverClass.toString(QUuid::WithBraces).toUpper());
    const QCborMap r = ch.exchange(hello, ch.connectTimeout);
    const HResult code = HResult(r.value(key::hr).toInteger(hr::Fail));
    // A refused hello is a regular answer, after which exchange() leaves the socket open, so it
    // has to be closed here.
    if (automation::failed(code)) {
        ch.shutdown();
        throw Error(code, r.value(key::message).toString());
    }
    QList<qint32> mirrored;
    for (const QCborValue& v : r.value(key::mirrored).toArray())
        mirrored.append(qint32(v.toInteger()));
    ch.copies.setMembers(mirrored);
}

void Connection::close() {
    channel_->shutdown();
}

bool Connection::isOpen() {
    detail::Channel& ch = *channel_;
    if (!ch.socket)
        return false;
    // During a call, or on another thread, only the state is reported; polling or closing from
    // here would interfere with the exchange.
    if (ch.busy || QThread::currentThread() != ch.thread)
        return ch.socket->state() == QAbstractSocket::ConnectedState;
    // A peer that has gone shows only when the socket looks at its descriptor.
    if (ch.socket->state() == QAbstractSocket::ConnectedState && ch.socket->bytesAvailable() == 0)
        ch.socket->waitForReadyRead(0);
    // Bytes nobody asked for are a fault of the peer as well.
    if (ch.socket->state() != QAbstractSocket::ConnectedState || ch.socket->bytesAvailable() > 0) {
        // Closing at the moment the loss is noticed makes later calls of existing proxies fail at
        // once, without going to the socket.
        ch.shutdown();
        return false;
    }
    return true;
}

DispatchPtr Connection::server() const {
    if (!channel_->socket)
        return {};
    // Each call makes a new proxy with its own name cache. It carries handle 0, which is never
    // dropped, so several can exist side by side.
    return automation::make<RemoteObject>(channel_, serverObject)->as<automation::IDispatch>();
}

} // namespace remotedata
