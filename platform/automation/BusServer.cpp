/*
 * Publishes objects of registered classes on D-Bus for other processes. An arriving call is only
 * put into its client's queue; a posted turn later takes one call, going round the clients, and
 * passes it to the factory or to the addressed object. An object belongs to the unique bus name
 * that created it and goes on Release, when that client leaves the bus, or on stop. Calls may
 * nest, since a served call can run its own event loop, so shared state is brought into order
 * before foreign code runs. CallHold pauses serving in all live servers. Nothing here is locked:
 * it relies on running on one thread.
 */
#include "platform/automation/BusServer.h"

#include "platform/automation/BusProtocol.h"
#include "platform/automation/ValueCodec.h"

#include <QAbstractEventDispatcher>
#include <QCborArray>
#include <QCborMap>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <deque>
#include <map>

namespace automation {

namespace {

QByteArray cbor(const QCborMap& m) {
    return m.toCborValue().toCbor();
}

// Builds the answer map for a refused or failed call. An empty message is replaced by the system
// text for the code, so the client gets some explanation in either case.
QByteArray failure(HResult code, const QString& message) {
    QCborMap m;
    m.insert(bus::key::hr, qint64(code));
    m.insert(bus::key::message, message.isEmpty() ? systemMessage(code) : message);
    return cbor(m);
}

// The object a mirrored member gives on the server's side.
DispatchPtr mirroredObject(const DispatchPtr& object, qint32 dispId) {
    // Both kinds are passed, so the member may be implemented as a property or as a function
    // without arguments. A failing member throws, which invokeObject turns into a failure answer.
    QVariantList none;
    QVariant result;
    ErrorInfo error;
    const HResult r = object->invoke(dispId, invoke::PropertyGet | invoke::Method, none, &result, &error);
    if (failed(r))
        throw Error(r, error.message);
    return dispatchOf(result);
}

// The holds that live, and the servers that serve again when the last one goes (main thread only). The
// list is never freed: a hold kept in a static may end after the other statics at the program's exit.
int holds = 0;
QList<BusServer*>& liveServers() {
    static auto* servers = new QList<BusServer*>;
    return *servers;
}

// The calls being served, the innermost last (a call's dialog serves others from its event loop), each
// with the event loop's level it runs at (main thread only).
struct ServedCall {
    QElapsedTimer arrived;
    int loopLevel = 0;
};
// A stack: serveNext pushes before serving and pops afterwards, so back() is the call that started
// last and has not finished.
std::vector<ServedCall>& servedCalls() {
    static auto* calls = new std::vector<ServedCall>;
    return *calls;
}

} // namespace

class BusServer::Impl : public QDBusVirtualObject {
public:
    struct ServedClass {
        Ptr<IClassFactory> factory;
        QList<qint32> mirrored;
    };

    // A client's call: taken from the bus, waiting for its turn (behind a hold, behind other clients'
    // calls) since `arrived`.
    struct QueuedCall {
        QDBusMessage msg;
        QElapsedTimer arrived;
    };

    // Held by shared_ptr, so that a running call can keep its instance after the map has dropped
    // it. owner is compared with the sender of each object call and each Release.
    struct Instance {
        QString path;
        QString owner; // the client's unique bus name
        DispatchPtr object;
        QList<qint32> mirrored;
        QHash<qint32, QByteArray> synced; // what both sides last agreed on, per mirrored member
    };

    Impl(BusServer* owner, const QString& service, const QDBusConnection& connection)
        : q(owner), service(service), connection(connection) {
        watcher.setConnection(connection);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                         [this](const QString& name) {
                             if (holds > 0) {
                                 // Its objects (a session of the program among them) go once the hold has
                                 // ended.
                                 if (!goneOwners.contains(name))
                                     goneOwners.append(name);
                                 scheduleServing();
                                 return;
                             }
                             releaseOwner(name);
                         });
        liveServers().append(owner);
    }
    // Taken off the list so that the end of a later CallHold does not reach a destroyed server.
    ~Impl() override { liveServers().removeAll(q); }

    // Describes the factory path and the paths of objects that exist at this moment; other paths
    // get an empty description.
    QString introspect(const QString& path) const override {
        if (path == bus::factoryPath)
            return QStringLiteral(
                       "<interface name=\"%1\">"
                       "<method name=\"CreateObject\"><arg name=\"classId\" type=\"s\" direction=\"in\"/>"
                       "<arg name=\"reply\" type=\"ay\" direction=\"out\"/></method>"
                       "<method name=\"Release\"><arg name=\"path\" type=\"s\" direction=\"in\"/></method>"
                       "<method name=\"ObjectCount\"><arg name=\"count\" type=\"i\" "
                       "direction=\"out\"/></method>"
                       "</interface>")
                .arg(bus::factoryInterface);
        if (instances.count(path))
            return QStringLiteral(
                       "<interface name=\"%1\">"
                       "<method name=\"GetIdOfName\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
                       "<arg name=\"hr\" type=\"i\" direction=\"out\"/>"
                       "<arg name=\"dispId\" type=\"i\" direction=\"out\"/></method>"
                       "<method name=\"Invoke\"><arg name=\"dispId\" type=\"i\" direction=\"in\"/>"
                       "<arg name=\"call\" type=\"ay\" direction=\"in\"/>"
                       "<arg name=\"reply\" type=\"ay\" direction=\"out\"/></method>"
                       "</interface>")
                .arg(bus::objectInterface);
        return {};
    }

    // Returning false leaves the message to Qt D-Bus. The object path is not checked here: an
    // unknown object is found only when the call's turn comes, and handleObject then answers with
    // an error.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection&) override {
        if (msg.type() != QDBusMessage::MethodCallMessage)
            return false;
        const bool factory = msg.path() == bus::factoryPath && msg.interface() == bus::factoryInterface;
        if (!factory && msg.interface() != bus::objectInterface)
            return false;
        // Taken into the client's queue only; the call is served in its turn (serveNext).
        std::deque<QueuedCall>& queue = queues[msg.service()];
        if (queue.size() >= size_t(BusServer::maxQueuedCallsPerClient)) {
            refuseQueued(msg);
            return true;
        }
        // A client stands in turns exactly once while its queue has calls, and not at all
        // otherwise. It is therefore added only when the queue goes from empty to one call; adding
        // it for each call would give busy clients extra turns.
        if (queue.empty())
            turns.push_back(msg.service());
        queue.push_back({msg, {}});
        queue.back().arrived.start();
        scheduleServing();
        return true;
    }

    // Answered at once, ahead of the calls already waiting. Invoke gets an ordinary reply with a
    // failure map, because the proxy reports a bus error there as an unavailable server and would
    // lose the code.
    void refuseQueued(const QDBusMessage& msg) {
        const QString text = QStringLiteral("Вызов отклонён: у клиента уже ждут обслуживания %1 вызовов.")
                                 .arg(BusServer::maxQueuedCallsPerClient);
        if (msg.member() == QLatin1String("Invoke"))
            connection.send(msg.createReply(QVariant(failure(hr::Fail, text))));
        else
            connection.send(msg.createErrorReply(bus::errorBadMessage, text));
    }

    // One turn later, from the event loop: the events posted before it (other clients' calls among
    // them) are taken into their queues first.
    void scheduleServing() {
        // At most one turn is posted at a time. During a hold nothing is posted; the end of the
        // last hold calls this again. Departed clients alone are reason enough for a turn, since
        // their objects must go even if no call is waiting.
        if (servingPosted || holds > 0 || (turns.empty() && goneOwners.isEmpty()))
            return;
        servingPosted = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                // Cleared first, because serveNext posts the following turn itself and would
                // otherwise be refused.
                servingPosted = false;
                serveNext();
            },
            Qt::QueuedConnection);
    }

    // Serves the first call of the client whose turn it is; that client goes to the end of the line.
    // The next turn is posted before the call runs, so that a dialog the call opens serves the others.
    void serveNext() {
        // A hold may have begun after this turn was posted. The turn is then dropped with the
        // queues untouched, and the last hold's end posts a new one.
        if (holds > 0)
            return;
        // Before any call is picked, so that the waiting calls of clients that have left are
        // discarded and not served.
        releaseGoneOwners();
        while (!turns.empty()) {
            const QString client = turns.front();
            turns.pop_front();
            const auto it = queues.find(client);
            if (it == queues.end() || it->second.empty()) {
                if (it != queues.end())
                    queues.erase(it);
                continue;
            }
            // Copied out of the queue, because the queue may be erased just below or changed by
            // nested turns while the call runs.
            const QueuedCall call = it->second.front();
            it->second.pop_front();
            // With two calls from A and then one from B, turns is (A, B). A's first call is served
            // and A moves behind B, giving (B, A); then come B's call and A's second one.
            if (it->second.empty())
                queues.erase(it);
            else
                turns.push_back(client);
            scheduleServing();
            // Calls arrive as posted events. A call that opens a dialog runs a nested event loop, which
            // only looks at posted events when it was woken since this turn began: a call taken off the
            // bus after this turn was posted would wait for the dialog to end.
            if (auto* dispatcher = QThread::currentThread()->eventDispatcher())
                dispatcher->wakeUp();
            // The loop level is kept so that servedCallWaitedMs can tell the call's own code from
            // code run by an event loop nested inside it. The guard below removes the entry
            // however serve is left.
            servedCalls().push_back({call.arrived, QThread::currentThread()->loopLevel()});
            const auto served = qScopeGuard([] { servedCalls().pop_back(); });
            serve(call.msg);
            return;
        }
    }

    void serve(const QDBusMessage& msg) {
        if (msg.path() == bus::factoryPath && msg.interface() == bus::factoryInterface)
            handleFactory(msg, connection);
        else
            handleObject(msg, connection);
    }

    // The clients that left the bus while calls were held are let go now.
    void releaseGoneOwners() {
        // The list is emptied before the loop, so a name added while releaseOwner runs is kept for
        // a later turn and does not disturb the iteration.
        const QStringList gone = goneOwners;
        goneOwners.clear();
        for (const QString& owner : gone)
            releaseOwner(owner);
    }

    // Each call gets an answer, including a Release of a path that does not exist or belongs to
    // another client, which changes nothing. msg.service() is the sender's unique bus name and
    // becomes the owner of what it creates.
    bool handleFactory(const QDBusMessage& msg, const QDBusConnection& conn) {
        const QList<QVariant> a = msg.arguments();
        if (msg.member() == QLatin1String("CreateObject") && a.size() == 1) {
            conn.send(msg.createReply(QVariant(createObject(msg.service(), a[0].toString()))));
            return true;
        }
        if (msg.member() == QLatin1String("Release") && a.size() == 1) {
            release(msg.service(), a[0].toString());
            conn.send(msg.createReply());
            return true;
        }
        if (msg.member() == QLatin1String("ObjectCount") && a.isEmpty()) {
            conn.send(msg.createReply(QVariant(int(instances.size()))));
            return true;
        }
        conn.send(msg.createErrorReply(bus::errorBadMessage, QStringLiteral("Неизвестный вызов фабрики.")));
        return true;
    }

    QByteArray createObject(const QString& owner, const QString& classText) {
        const QUuid clsid = QUuid::fromString(classText);
        const auto it = classes.find(clsid);
        // Text that is not a valid identifier parses to the null one, so it is refused in the same
        // way as an unregistered class.
        if (clsid.isNull() || it == classes.end())
            return failure(hr::ClassNotRegistered, {});
        // Counted afresh from the live instances, so a released object makes room at once and
        // there is no separate counter to keep in step.
        const auto held = std::count_if(instances.begin(), instances.end(),
                                        [&owner](const auto& i) { return i.second->owner == owner; });
        if (held >= BusServer::maxObjectsPerClient)
            return failure(hr::Fail, QStringLiteral("Клиент уже держит %1 объектов: новый объект не создан, "
                                                    "освободите ненужные.")
                                         .arg(BusServer::maxObjectsPerClient));
        void* out = nullptr;
        // Discards error information left by earlier work, so that what is read after a failure
        // comes from this createInstance. It is used only if its code matches the returned one.
        takeErrorInfo();
        const HResult r = it->second.factory->createInstance(IDispatch::iid, &out);
        if (failed(r)) {
            const ErrorInfo info = takeErrorInfo();
            return failure(r, info.code == r ? info.message : QString());
        }
        auto inst = std::make_shared<Instance>();
        // The number only grows, also across stop and start, so a stale path from a client cannot
        // hit a newer object. The first object is /automation/o1.
        inst->path = bus::objectPathPrefix + QString::number(++lastId);
        inst->owner = owner;
        // adopt takes over the reference that createInstance handed out. The cast from void* is
        // valid because exactly IDispatch was requested.
        inst->object = DispatchPtr::adopt(static_cast<IDispatch*>(out));
        inst->mirrored = it->second.mirrored;
        instances[inst->path] = inst;
        // Called after the instance is stored: if the client turns out to have left already,
        // releaseOwner finds this object too and removes it.
        watchOwner(owner);
        emit q->objectCreated(inst->path);

        QCborMap m;
        m.insert(bus::key::path, inst->path);
        QCborArray mirrored;
        for (qint32 id : inst->mirrored)
            mirrored.append(id);
        m.insert(bus::key::mirrored, mirrored);
        return cbor(m);
    }

    void watchOwner(const QString& owner) {
        // One watch serves all objects of a client; it is removed in releaseOwner.
        if (watcher.watchedServices().contains(owner))
            return;
        watcher.addWatchedService(owner);
        // The client may have gone before the watch was in place.
        if (!connection.interface()->isServiceRegistered(owner).value())
            releaseOwner(owner);
    }

    // Only the owner can release an object. A wrong path or another client's path is ignored
    // without an error.
    void release(const QString& caller, const QString& path) {
        const auto it = instances.find(path);
        if (it == instances.end() || it->second->owner != caller)
            return;
        const std::shared_ptr<Instance> inst = it->second; // a running call keeps its object
        instances.erase(it);
        emit q->objectReleased(path);
    }

    void releaseOwner(const QString& owner) {
        // Its calls still waiting have no one to answer.
        queues.erase(owner);
        turns.erase(std::remove(turns.begin(), turns.end(), owner), turns.end());
        // Collects the references so that the objects end only when this function returns, after
        // the map, the queues and the watch are in order. Destructors and receivers of
        // objectReleased then see the final state.
        std::vector<std::shared_ptr<Instance>> going;
        for (auto it = instances.begin(); it != instances.end();) {
            if (it->second->owner == owner) {
                going.push_back(it->second);
                it = instances.erase(it);
            } else {
                ++it;
            }
        }
        watcher.removeWatchedService(owner);
        for (const auto& inst : going)
            emit q->objectReleased(inst->path);
    }

    // Swapping empties the map at once, while the objects themselves end on return, after the
    // queues and watches are cleared. Unlike releaseOwner, this emits no objectReleased.
    void releaseAll() {
        std::map<QString, std::shared_ptr<Instance>> going;
        going.swap(instances);
        queues.clear();
        turns.clear();
        goneOwners.clear();
        for (const QString& s : watcher.watchedServices())
            watcher.removeWatchedService(s);
    }

    // Checks that the object exists, then that the sender owns it, and only then looks at the
    // member. Each path sends one answer.
    bool handleObject(const QDBusMessage& msg, const QDBusConnection& conn) {
        const auto it = instances.find(msg.path());
        if (it == instances.end()) {
            conn.send(msg.createErrorReply(bus::errorUnknownObject,
                                           QStringLiteral("Объект %1 не существует.").arg(msg.path())));
            return true;
        }
        const std::shared_ptr<Instance> inst =
            it->second; // alive until the reply, whatever happens meanwhile
        if (inst->owner != msg.service()) {
            conn.send(msg.createErrorReply(
                bus::errorAccessDenied,
                QStringLiteral("Объект %1 принадлежит другому клиенту.").arg(msg.path())));
            return true;
        }
        const QList<QVariant> a = msg.arguments();
        if (msg.member() == QLatin1String("GetIdOfName") && a.size() == 1) {
            qint32 id = DispIdUnknown;
            const HResult r = inst->object->getIdOfName(a[0].toString(), &id);
            conn.send(msg.createReply(QList<QVariant>{QVariant(r), QVariant(id)}));
            return true;
        }
        if (msg.member() == QLatin1String("Invoke") && a.size() == 2) {
            const QByteArray payload = a[1].toByteArray();
            // The size is checked before the payload is decoded, so an oversized call costs no
            // parsing. A payload of exactly the limit is accepted.
            if (payload.size() > BusServer::maxCallBytes) {
                conn.send(msg.createReply(QVariant(failure(
                    hr::InvalidArgument, QStringLiteral("Вызов отклонён: %1 байт, больше допустимых %2.")
                                             .arg(payload.size())
                                             .arg(BusServer::maxCallBytes)))));
                return true;
            }
            // The count exceeds one when a call runs an event loop that serves further calls of
            // the same client. The reference is used only up to the increment, as explained by the
            // second lookup below.
            int& running = runningCalls[inst->owner];
            if (running >= BusServer::maxRunningCallsPerClient) {
                conn.send(msg.createReply(QVariant(
                    failure(hr::Fail, QStringLiteral("Вызов отклонён: у клиента уже выполняются %1 вызовов.")
                                          .arg(BusServer::maxRunningCallsPerClient)))));
                return true;
            }
            ++running;
            const QString owner = inst->owner;
            const QByteArray reply = invokeObject(*inst, a[0].toInt(), payload);
            // Looked up again by name, because nested calls may have added or removed entries and
            // made the earlier reference invalid. The entry goes at zero, so the hash holds only
            // clients with running calls.
            if (--runningCalls[owner] <= 0)
                runningCalls.remove(owner);
            conn.send(msg.createReply(QVariant(reply)));
            return true;
        }
        conn.send(msg.createErrorReply(bus::errorBadMessage, QStringLiteral("Неизвестный вызов объекта.")));
        return true;
    }

    // Applies the client's mirrored changes, runs the member, then encodes the result, the
    // arguments and the server's own mirrored changes. Any exception on the way becomes a failure
    // answer, so it does not escape into the event loop.
    QByteArray invokeObject(Instance& inst, qint32 dispId, const QByteArray& payload) {
        try {
            QCborParserError perr;
            const QCborValue v = QCborValue::fromCbor(payload, &perr);
            if (perr.error != QCborError::NoError || !v.isMap())
                return failure(hr::InvalidArgument, QStringLiteral("Повреждённое сообщение вызова."));
            const QCborMap call = v.toMap();

            // The client's changes to the objects it mirrors come first.
            const QCborMap mirrorIn = call.value(bus::key::mirror).toMap();
            for (auto m = mirrorIn.begin(); m != mirrorIn.end(); ++m) {
                const qint32 id = wire::int32Of(m.key(), DispIdUnknown);
                // Only members declared as mirrored for the class can be written this way; other
                // ids are skipped.
                if (!inst.mirrored.contains(id))
                    continue;
                const QByteArray bytes = m.value().toByteArray();
                wire::assignObject(mirroredObject(inst.object, id), bytes);
                // Recorded after the assignment, so bytes that could not be applied do not count
                // as agreed.
                inst.synced[id] = bytes;
            }
            QVariantList args = wire::decodeList(call.value(bus::key::args));
            const int kind = wire::int32Of(call.value(bus::key::kind), invoke::Method);

            QVariant result;
            ErrorInfo error;
            const HResult r = inst.object->invoke(dispId, kind, args, &result, &error);

            QCborMap out;
            out.insert(bus::key::hr, qint64(r));
            if (failed(r)) {
                out.insert(bus::key::message, error.message.isEmpty() ? systemMessage(r) : error.message);
            } else if (inst.mirrored.contains(dispId) && holdsObject(result) && dispatchOf(result)) {
                // The client gets this content as the result, so it becomes the agreed state
                // against which later calls look for changes.
                const QByteArray bytes = wire::objectBytes(dispatchOf(result));
                inst.synced[dispId] = bytes;
                out.insert(bus::key::result, wire::encode(result));
            } else {
                out.insert(bus::key::result, wire::encode(result));
            }
            // The member may have changed args in place. They are sent back after a failure as
            // well, though the proxy then leaves its caller's arguments alone.
            out.insert(bus::key::args, wire::encodeList(args));

            // Whatever the call changed in the mirrored objects the client holds goes back.
            QCborMap mirrorOut;
            for (const QCborValue& h : call.value(bus::key::held).toArray()) {
                const qint32 id = wire::int32Of(h, DispIdUnknown);
                // The member just invoked is left out, as its object travels as the result. Ids
                // that are not mirrored are ignored.
                if (!inst.mirrored.contains(id) || id == dispId)
                    continue;
                const QByteArray bytes = wire::objectBytes(mirroredObject(inst.object, id));
                // Only differences are sent. If the client holds two mirrored objects and the call
                // altered one, the map carries that one id with its bytes; if neither changed, the
                // mirror key is left out altogether.
                if (bytes != inst.synced.value(id)) {
                    inst.synced[id] = bytes;
                    mirrorOut.insert(qint64(id), bytes);
                }
            }
            if (!mirrorOut.isEmpty())
                out.insert(bus::key::mirror, mirrorOut);
            return cbor(out);
        } catch (...) {
            const ErrorInfo info = currentExceptionInfo();
            return failure(info.code, info.message);
        }
    }

    BusServer* q;
    QString service;
    QDBusConnection connection;
    QDBusServiceWatcher watcher;
    std::map<QUuid, ServedClass> classes;
    std::map<QString, std::shared_ptr<Instance>> instances;
    QHash<QString, int> runningCalls;                 // per client's unique bus name
    std::map<QString, std::deque<QueuedCall>> queues; // calls waiting, per client's unique bus name
    std::deque<QString> turns;                        // clients with calls waiting, in serving order
    QStringList goneOwners;                           // left the bus while calls were held
    bool servingPosted = false;
    quint64 lastId = 0;
    bool started = false;
};

BusServer::BusServer(const QString& busService, const QDBusConnection& connection, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, busService, connection)) {}

// The connection was given a plain pointer to d, so it has to be unregistered before d is
// destroyed.
BusServer::~BusServer() {
    stop();
}

// Adding the same clsid again replaces the entry. Objects that already exist keep the mirrored
// list they were created with.
void BusServer::addClass(const QUuid& clsid, Ptr<IClassFactory> factory,
                         const QList<qint32>& mirroredMembers) {
    d->classes[clsid] = Impl::ServedClass{std::move(factory), mirroredMembers};
}

// Does nothing when already started. The path is registered before the name, so a client that sees
// the name finds the factory in place; if the name cannot be had, the path is given back. SubPath
// lets one handler receive the calls for the factory and for the objects below it.
bool BusServer::start(QString* error) {
    if (d->started)
        return true;
    if (!d->connection.isConnected()) {
        if (error)
            *error = QStringLiteral("Нет соединения с сеансовой шиной: %1")
                         .arg(d->connection.lastError().message());
        return false;
    }
    if (!d->connection.registerVirtualObject(bus::factoryPath, d.get(), QDBusConnection::SubPath)) {
        if (error)
            *error = QStringLiteral("Путь %1 на шине уже занят.").arg(bus::factoryPath);
        return false;
    }
    if (!d->connection.registerService(d->service)) {
        d->connection.unregisterObject(bus::factoryPath, QDBusConnection::UnregisterTree);
        if (error)
            *error = QStringLiteral("Имя %1 на шине уже занято или недопустимо.").arg(d->service);
        return false;
    }
    d->started = true;
    return true;
}

// The name goes first, so new clients stop finding the server before its objects disappear. The
// classes stay registered, so start may be called again. A call still running keeps its own
// instance until it ends.
void BusServer::stop() {
    if (!d->started)
        return;
    d->connection.unregisterService(d->service);
    d->connection.unregisterObject(bus::factoryPath, QDBusConnection::UnregisterTree);
    d->releaseAll();
    d->started = false;
}

CallHold::CallHold() {
    ++holds;
}

// Holds nest: with two alive, the first to end brings the count to 1 and returns, and the second
// brings it to 0 and resumes all live servers. Resuming only posts a turn, so no call is served
// inside this destructor.
CallHold::~CallHold() {
    if (--holds > 0)
        return;
    for (BusServer* server : liveServers())
        server->d->scheduleServing();
}

bool CallHold::active() {
    return holds > 0;
}

// Milliseconds since the innermost served call arrived, counting both its time in the queue and
// its run so far. Gives -1 when no call is served or the caller runs in another event loop: for a
// call served at level 1, code run by its dialog's loop at level 2 gets -1.
qint64 servedCallWaitedMs() {
    const std::vector<ServedCall>& served = servedCalls();
    if (served.empty() || served.back().loopLevel != QThread::currentThread()->loopLevel())
        return -1;
    return served.back().arrived.elapsed();
}

QString BusServer::busService() const {
    return d->service;
}

int BusServer::objectCount() const {
    return int(d->instances.size());
}

// Counts the calls of all clients still in queues. A call being served was taken out beforehand
// and is not included.
int BusServer::waitingCalls() const {
    int n = 0;
    for (const auto& [client, queue] : d->queues)
        n += int(queue.size());
    return n;
}

} // namespace automation
