/*
 * Runs a remote-data server on its own thread for tests and lets the test thread steer and inspect
 * it. The constructor copies the vault, loads the catalogue, starts the thread and listens; each
 * connection's calls are then answered by objects from makeServerObject. What the two threads
 * exchange (faults, canned replies, records) lives in SharedState and is touched under its mutex,
 * while the server and the class model are handled through onServerThread. Stopping and starting
 * again keeps the port, the model and the shared state.
 */
#include "testsupport/partsserver/FixturePartsServer.h"

#include "nuvrelclient/core/PartsServerProtocol.h"
#include "platform/automation/Serializable.h"
#include "platform/remotedata/Server.h"
#include "platform/system/Registry.h"
#include "testsupport/partsserver/PartsServerObjects.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace partsfixture {

namespace {

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // The iterator walks subdirectories itself, so no recursion is needed. Cutting off the length
    // of from leaves a path with its leading slash: from "/c/vault", the source
    // "/c/vault/methods/a" lands at to + "/methods/a".
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

remotedata::Server::Action actionOf(Fault f) {
    switch (f) {
    case Fault::Fail:
        return remotedata::Server::Action::Fail;
    case Fault::Stall:
        return remotedata::Server::Action::Stall;
    case Fault::Drop:
        return remotedata::Server::Action::Drop;
    case Fault::Garble:
        return remotedata::Server::Action::Garble;
    }
    return remotedata::Server::Action::Run;
}

} // namespace

struct FixturePartsServer::Impl {
    QTemporaryDir home;
    std::shared_ptr<SharedState> state = std::make_shared<SharedState>();
    std::shared_ptr<const Catalogue> catalogue;
    QThread thread;
    QObject* context = nullptr;           // lives on the server's thread
    remotedata::Server* server = nullptr; // made, used and deleted on the server's thread
    // Model is an incomplete type here, so the default deleter would not compile. The empty one
    // serves while the pointer is null; assigning makeModel's result brings the deleter that
    // really frees the model.
    std::unique_ptr<Model, void (*)(Model*)> model{nullptr, [](Model*) {}};
    quint16 port = 0;

    // The caller blocks until f has returned, so f may capture locals by reference. It needs the
    // thread's event loop running, and calling it from the server's own thread would deadlock.
    void onServerThread(const std::function<void()>& f) {
        QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
    }
};

FixturePartsServer::FixturePartsServer() : d(std::make_unique<Impl>()) {
    const QString vault = d->home.path() + QStringLiteral("/vault/");
    copyTree(QStringLiteral(VD_PARTSSERVER_CATALOGUE "/vault"), d->home.path() + QStringLiteral("/vault"));
    d->catalogue =
        std::make_shared<const Catalogue>(Catalogue::load(QStringLiteral(VD_PARTSSERVER_CATALOGUE), vault));
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    start();
}

FixturePartsServer::~FixturePartsServer() {
    // The order matters: the server goes first because its objects hold the raw model pointer,
    // then the model on the thread that used it, and the context last, once its thread has ended
    // and nothing can be posted to it.
    stop();
    d->onServerThread([this] { d->model.reset(); });
    d->thread.quit();
    d->thread.wait();
    delete d->context;
}

void FixturePartsServer::start() {
    if (d->server)
        return;
    d->onServerThread([this] {
        // Made once and kept across stop() and start(), so changes clients made to the model
        // survive a restart.
        if (!d->model)
            d->model = makeModel(*d->catalogue, d->state.get());
        d->server = new remotedata::Server;
        const std::shared_ptr<SharedState> state = d->state;
        const std::shared_ptr<const Catalogue> catalogue = d->catalogue;
        Model* model = d->model.get();
        d->server->addClass(
            nvserver::ServerGUID,
            [state, catalogue, model] { return makeServerObject(state, catalogue, model); },
            nvserver::mirroredMembers());
        d->server->setGate([state](const remotedata::Server::Call& call) {
            QMutexLocker lock(&state->mutex);
            // Pending faults are tried in the order they were injected, and the first match is
            // removed, so each one strikes once. Just calls on object 0 count; a fault for
            // ExecuteRequest with a topic waits until a request of that topic arrives, letting
            // others pass.
            for (qsizetype i = 0; i < state->faults.size(); ++i) {
                const SharedState::PendingFault& f = state->faults[i];
                if (call.object != 0 || f.dispId != call.dispId)
                    continue;
                if (!f.topic.isEmpty() && currentTopic(call.server) != f.topic)
                    continue;
                const remotedata::Server::Verdict v{actionOf(f.fault), automation::hr::Fail, f.message};
                state->faults.removeAt(i);
                return v;
            }
            return remotedata::Server::Verdict{};
        });
        QString error;
        // The port is 0 the first time, so the system picks a free one. It is stored below and
        // reused by later starts, which keeps connection strings handed out earlier valid after a
        // restart.
        if (!d->server->listen(QHostAddress::LocalHost, d->port, &error))
            qFatal("fixture parts server: %s", qPrintable(error));
        d->port = d->server->port();
    });
}

void FixturePartsServer::stop() {
    if (!d->server)
        return;
    d->onServerThread([this] {
        delete d->server;
        d->server = nullptr;
    });
}

quint16 FixturePartsServer::port() const {
    return d->port;
}

QString FixturePartsServer::connectionString() const {
    return QStringLiteral("DisplayName=Fixture|ConnectionType=1|Host=127.0.0.1|Port=%1").arg(d->port);
}

void FixturePartsServer::makeLocalServer() const {
    platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
        .writeInteger(nvserver::PortValue, d->port);
}

QString FixturePartsServer::vaultPath() const {
    return d->catalogue->vault;
}

void FixturePartsServer::injectFault(Fault fault, qint32 dispId, const QString& topic,
                                     const QString& message) {
    QMutexLocker lock(&d->state->mutex);
    d->state->faults.append({fault, dispId, topic, message});
}

void FixturePartsServer::setStatus(int status) {
    QMutexLocker lock(&d->state->mutex);
    d->state->status = status;
}

void FixturePartsServer::setLastError(const QString& text) {
    QMutexLocker lock(&d->state->mutex);
    d->state->lastError = text;
}

void FixturePartsServer::setTopicReply(const QString& topic,
                                       const automation::Ptr<trelmo::IBOResponse>& reply) {
    // The reply is turned into bytes on the caller's thread, so the server's thread never touches
    // the test's object and later changes to it have no effect.
    const QByteArray bytes = reply.query<automation::ISerializable>()->toCbor();
    QMutexLocker lock(&d->state->mutex);
    d->state->topicReplies.insert(topic, bytes);
}

void FixturePartsServer::setResult(qint32 dispId, const QVariant& value) {
    QMutexLocker lock(&d->state->mutex);
    d->state->results.insert(dispId, value);
}

void FixturePartsServer::setRefResult(qint32 dispId, int argIndex, const QVariant& value) {
    QMutexLocker lock(&d->state->mutex);
    d->state->refResults[dispId].insert(argIndex, value);
}

QList<RecordedCall> FixturePartsServer::calls() const {
    QMutexLocker lock(&d->state->mutex);
    return d->state->calls;
}

QList<RecordedRequest> FixturePartsServer::requests() const {
    QMutexLocker lock(&d->state->mutex);
    return d->state->requests;
}

automation::Ptr<trelmo::IBORequest> FixturePartsServer::lastRequest(const QString& topic) const {
    // Works on a copy of the records, searched from the newest back. The request is rebuilt from
    // its bytes, since the live object was emptied after execution.
    const QList<RecordedRequest> all = requests();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!topic.isEmpty() && it->topic != topic)
            continue;
        automation::Ptr<trelmo::IBORequest> r = trelmo::newRequest();
        automation::ErrorInfo e;
        if (automation::failed(r.query<automation::ISerializable>()->fromCbor(it->cbor, &e)))
            return {};
        return r;
    }
    return {};
}

void FixturePartsServer::clearRecords() {
    QMutexLocker lock(&d->state->mutex);
    d->state->calls.clear();
    d->state->requests.clear();
}

int FixturePartsServer::connectionCount() const {
    int n = 0;
    // The count is read on the server's thread, where the server may be touched; the cast is
    // needed because onServerThread is not const. A stopped server counts as 0.
    const_cast<Impl&>(*d).onServerThread([this, &n] { n = d->server ? d->server->connectionCount() : 0; });
    return n;
}

int FixturePartsServer::modelSaves() const {
    QMutexLocker lock(&d->state->mutex);
    return d->state->modelSaves;
}

} // namespace partsfixture
