/*
 * Holds a client's TCP connection to a server and turns what arrives on it into events for a list
 * of features. onReadyRead passes received lists to the queue, and the queue's timer offers their
 * events to the features and tells the observers which features changed. The reminder runs a timed
 * cycle that connects, pings and notices a lost server, learning of losses through a flag it reads
 * and clears. Teardown goes through dropConnection, whichever side ended the link. The last part
 * builds the program's own client, with its identity and resource competition features, and keeps
 * a single shared instance that is created on demand.
 */
#include "Client/core/multiuser/SocketClient.h"

#include "Client/core/multiuser/ResourceCompetition.h"

#include "Client/base/ShellUtils.h"
#include "Client/core/multiuser/RDAdminServer.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>
#include <utility>

namespace {

QString now() {
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

} // namespace

// ---- Features ---------------------------------------------------------------------------------------

TFeatureList::~TFeatureList() {
    // Goes through Delete so that Finalize runs for each feature, the last added first. Delete
    // takes the feature out of the vector, which is what ends this loop.
    while (!features_.empty())
        Delete(features_.back().get());
}

// The owner is set and the feature listed before Initialize runs, so Initialize can already reach
// the list through Owner().
TFeature* TFeatureList::add(std::unique_ptr<TFeature> feature) {
    feature->owner_ = this;
    features_.push_back(std::move(feature));
    TFeature* f = features_.back().get();
    f->Initialize();
    return f;
}

void TFeatureList::Delete(TFeature* feature) {
    for (auto it = features_.begin(); it != features_.end(); ++it) {
        if (it->get() != feature)
            continue;
        // Ownership leaves the vector before Finalize, so the feature is no longer listed while it
        // shuts down. The erase invalidates the iterator, hence the return straight after. A
        // pointer that is not in the list changes nothing.
        std::unique_ptr<TFeature> owned = std::move(*it);
        features_.erase(it);
        owned->Finalize();
        return;
    }
}

// The cast is unchecked: a client feature must live in a TClientFeatureList and in no other kind
// of list.
TCustomSocketClient& TClientFeature::Client() const {
    return static_cast<TClientFeatureList&>(Owner()).Client();
}

// ---- Queue ------------------------------------------------------------------------------------------

TCustomSocketClientQueue::TCustomSocketClientQueue(TCustomSocketClient& client) : client_(client) {
    // Only the interval is set here; onConnected starts the timer.
    Timer.setInterval(100);
    connect(&Timer, &QTimer::timeout, this, &TCustomSocketClientQueue::Process);
}

void TCustomSocketClientQueue::Push(const TExchangeObjectList& list) {
    if (list.Count() > 0)
        list_.AppendCopies(list);
}

void TCustomSocketClientQueue::Process() {
    if (list_.Count() == 0)
        return;
    // Remembered so that a direct call made while the timer is off does not start it at the end.
    const bool timerWasRunning = Timer.isActive();
    // A handler may run an event loop of its own, such as a modal window; with the timer stopped,
    // a tick cannot enter Process again from there.
    Timer.stop();
    const ICustomTracerPtr tracer = client_.Tracer;
    if (tracer)
        tracer->Trace(QStringLiteral("Queue.Process START: %1").arg(now()));

    if (MonitorHandler) {
        auto monitor =
            list_.SelectByCmds({QStringLiteral("monitor.hash"), QStringLiteral("monitor.connection"),
                                QStringLiteral("monitor.lock")});
        // The hash decides whether the monitor data is news: two passes with the same hash call
        // the handler once. Monitor objects that come without a hash are dropped with the rest of
        // the list.
        if (const TExchangeObject* hash = monitor->FindByCmd(QStringLiteral("monitor.hash"))) {
            const QString value = hash->GetValue(QStringLiteral("hash"));
            if (value != LastHash) {
                LastHash = value;
                MonitorHandler(client_, *monitor);
            }
        }
    }

    // The list is emptied before any feature runs, so objects pushed by a handler's nested event
    // loop wait for the next pass instead of being wiped by this one.
    const auto events = list_.SelectByCmd(QStringLiteral("event"));
    list_.Clear();

    for (ISocketClientObserver* o : client_.Observers)
        o->ProcessingBegins(client_);
    std::vector<TClientFeature*> changed;
    for (int e = 0; e < events->Count(); ++e) {
        for (int f = 0; f < client_.Features.Count(); ++f) {
            auto* feature = dynamic_cast<TClientFeature*>(client_.Features.Items(f));
            // Every event goes to every client feature, even after another has accepted it.
            // HandleEvent must stay ahead of the duplicate test, or a feature already listed would
            // miss its later events. Three events accepted by one feature give three HandleEvent
            // calls but one Changed.
            if (feature && feature->HandleEvent(*events->Items(e)) &&
                std::find(changed.begin(), changed.end(), feature) == changed.end())
                changed.push_back(feature);
        }
    }
    // The features are held by plain pointer here, so none may be deleted between handling its
    // event and the end of this loop.
    for (TClientFeature* feature : changed) {
        feature->Changed();
        for (ISocketClientObserver* o : client_.Observers)
            o->FeatureChanged(client_, *feature);
    }

    if (tracer)
        tracer->Trace(QStringLiteral("Queue.Process END: %1").arg(now()));
    // The client may have been switched off by a feature meanwhile.
    if (timerWasRunning && client_.HasConnection())
        Timer.start();
}

// ---- Client -----------------------------------------------------------------------------------------

TCustomSocketClient::TCustomSocketClient(ICustomTracerPtr tracer, int options)
    : TCustomSocketManager(std::move(tracer), options), Features(*this), Queue(*this) {
    connectTimer_.setSingleShot(true);
    // An attempt that takes longer than ConnectTimeout ends in the same slot as a refused one.
    connect(&connectTimer_, &QTimer::timeout, this, &TCustomSocketClient::onSocketError);
}

TCustomSocketClient::~TCustomSocketClient() {
    // Freed now, not deferred: with the client gone the reminder has nothing left to do.
    delete std::exchange(reminder_, nullptr);
    dropConnection();
}

int TCustomSocketClient::GetPort() const {
    return Port;
}

void TCustomSocketClient::SetPort(int port) {
    Port = port;
}

bool TCustomSocketClient::IsConnected() const {
    return connection_ && connection_->state() == QAbstractSocket::ConnectedState;
}

bool TCustomSocketClient::IsConnecting() const {
    return connecting_;
}

void TCustomSocketClient::GetServerParams(int& port, QString& host) {
    port = 0;
    host.clear();
}

// Switching on only begins to connect; the outcome arrives later in onConnected or onSocketError.
// Switching off leaves objects already queued where they are, to be processed once the timer runs
// again.
void TCustomSocketClient::SetActive(bool on) {
    if (!on) {
        if (!connection_)
            return;
        if (Tracer)
            Tracer->Trace(QStringLiteral("Active OFF"));
        dropConnection();
        Queue.Timer.stop();
        return;
    }
    // Port 0 means that no server is set yet. A port given beforehand keeps GetServerParams from
    // being called, so the host must then be given as well.
    if (Port == 0)
        GetServerParams(Port, Host);
    if (connection_)
        return;
    connection_ = new QTcpSocket(this);
    transport_ =
        std::make_unique<TidExchangeObjectTransport>(connection_, Sender, ReadTimeout, MaxMessageBytes);
    connect(connection_, &QTcpSocket::connected, this, &TCustomSocketClient::onConnected);
    connect(connection_, &QTcpSocket::errorOccurred, this, &TCustomSocketClient::onSocketError);
    connect(connection_, &QTcpSocket::readyRead, this, &TCustomSocketClient::onReadyRead);
    // Set before connectToHost because onSocketError uses this flag to tell a failed attempt from
    // a broken connection.
    connecting_ = true;
    connectTimer_.start(ConnectTimeout);
    connection_->connectToHost(Host, quint16(Port));
}

void TCustomSocketClient::onConnected() {
    connecting_ = false;
    connectTimer_.stop();
    AfterConnect();
    if (Tracer)
        Tracer->Trace(QStringLiteral("Active ON"));
    Queue.Timer.start();
    // Sent last, when the flag, both timers and AfterConnect are done, so a listener finds the
    // client ready.
    emit connectionSettled();
}

void TCustomSocketClient::onSocketError() {
    if (!connection_)
        return;
    if (connecting_) {
        // An ordinary failure to connect (refused, unreachable, timed out): nothing is reported, the
        // reminder tries again.
        dropConnection();
        Queue.Timer.stop();
        emit connectionSettled();
        return;
    }
    // An established connection closed or broke.
    connectionLost_ = true;
    // Unlike a failed attempt, this leaves the queue timer running, so objects received before the
    // loss can still be processed.
    Disconnected();
}

void TCustomSocketClient::onReadyRead() {
    // While Request runs, the transport reads its replies itself; taking the bytes here would
    // steal them from it.
    if (!transport_ || inRequest_)
        return;
    std::vector<std::unique_ptr<TExchangeObjectList>> lists;
    const bool kept = transport_->TakeReceived(lists);
    // Complete lists are queued even when the transport gives up on the connection, so this comes
    // before the drop. The reason is also traced first, because Disconnected destroys the
    // transport.
    for (const auto& list : lists)
        Queue.Push(*list);
    if (!kept) {
        if (Tracer)
            Tracer->Trace(QStringLiteral("Connection dropped: %1").arg(transport_->DropReason()));
        connectionLost_ = true;
        Disconnected();
    }
}

void TCustomSocketClient::Disconnected() {
    dropConnection();
}

// May be called in any state, also twice. The transport goes first because it was built on the
// socket. The member is cleared and the signals cut before abort, so that abort cannot lead back
// into onSocketError. Neither the queue timer nor connectionSettled is touched; callers see to
// those.
void TCustomSocketClient::dropConnection() {
    connecting_ = false;
    connectTimer_.stop();
    transport_.reset();
    if (!connection_)
        return;
    QTcpSocket* socket = connection_;
    connection_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    // The socket may be in the middle of one of its own signals.
    socket->deleteLater();
}

// Reading clears the flag, so one loss is seen by one reminder cycle and the next cycle is free to
// reconnect.
bool TCustomSocketClient::TakeConnectionLost() {
    const bool lost = connectionLost_;
    connectionLost_ = false;
    return lost;
}

bool TCustomSocketClient::Send(TExchangeObject& object) {
    if (!transport_)
        return false;
    // Copied again before each message, so a Sender changed after connecting takes effect.
    transport_->Sender = Sender;
    return transport_->Send(object);
}

// Without a transport the replies are left as they were, and nothing else tells the caller that
// the request was not sent.
void TCustomSocketClient::Request(TExchangeObject& object, TExchangeObjectList& replies) {
    if (!transport_)
        return;
    transport_->Sender = Sender;
    inRequest_ = true;
    transport_->Request(object, replies);
    inRequest_ = false;
}

QString TCustomSocketClient::GetAddressText() const {
    return QStringLiteral("[port: %1, host: \"%2\"]").arg(GetPort()).arg(GetHost());
}

void TCustomSocketClient::SetRemind(bool on) {
    if (on) {
        if (!reminder_) {
            reminder_ = new TClientRemindThread(*this);
            reminder_->Start();
        }
        return;
    }
    if (reminder_) {
        TClientRemindThread* r = reminder_;
        // The client forgets the reminder before it is terminated, since the object lives on until
        // its deferred delete. Switching on again at once therefore creates a new one.
        reminder_ = nullptr;
        r->Terminate();
    }
}

void TCustomSocketClient::Reconnect() {
    std::lock_guard guard(lock_);
    if (IsConnected() || IsConnecting())
        return;
    // The settings are read from the registry and the socket only starts connecting: neither raises,
    // and a connection that fails is told by the socket's error.
    if (Port == 0) {
        // SetActive would read the settings too; reading them here first lets the trace show them.
        GetServerParams(Port, Host);
        if (Tracer)
            Tracer->Trace(QStringLiteral("GetServerParams: (%1, \"%2\")").arg(Port).arg(Host));
    }
    SetActive(true);
}

// With no connection Send returns false and nothing is traced, as there is no socket to ask for an
// error text.
void TCustomSocketClient::DoPing() {
    TExchangeObject ping;
    ping.SetCmd(QStringLiteral("ping"));
    ping.SetInt(QStringLiteral("pingTimeOut"), PingTimeout);
    ping.SetInt(QStringLiteral("options"), Options);
    // The reply is queued when it arrives (onReadyRead); nothing waits for it here.
    if (!Send(ping) && connection_ && Tracer)
        Tracer->Trace(QStringLiteral("DoPing: %1").arg(connection_->errorString()));
}

// ---- Reminder ---------------------------------------------------------------------------------------

TClientRemindThread::TClientRemindThread(TCustomSocketClient& client) : client_(client) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TClientRemindThread::cycle);
    // Counts only when the cycle has parked itself, so a connection made by other code does not
    // disturb the schedule. The delay of 0 lets the slot that emitted the signal finish before the
    // cycle runs.
    connect(&client, &TCustomSocketClient::connectionSettled, this, [this] {
        if (waitingForConnect_) {
            waitingForConnect_ = false;
            schedule(0);
        }
    });
}

TClientRemindThread::~TClientRemindThread() {
    // A terminated reminder is freed by a deferred delete that may run after its client is gone, so
    // only a live one looks at the client (the client forgets a reminder when it terminates it).
    if (!terminated_ && client_.reminder_ == this)
        client_.reminder_ = nullptr;
}

void TClientRemindThread::Start() {
    schedule(0);
}

// Deferred deletion allows this to be called from inside the reminder's own cycle, for instance by
// an OnLostServer handler; the schedule call that follows in fail then does nothing.
void TClientRemindThread::Terminate() {
    terminated_ = true;
    timer_.stop();
    deleteLater();
}

void TClientRemindThread::schedule(int ms) {
    if (!terminated_)
        timer_.start(ms);
}

// One step of the reminder. Each way out either sets the timer for the next step or, while
// connecting, leaves the restart to connectionSettled; a path that did neither would end the
// reminding for good.
void TClientRemindThread::cycle() {
    if (terminated_)
        return;
    if (client_.TakeConnectionLost()) {
        fail();
        return;
    }
    if (client_.AutoReconnect)
        client_.Reconnect();
    if (!client_.HasConnection()) {
        // Nothing to ping, as when reconnecting is off, so the reminder looks less often: a
        // RetryPause of 1000 gives 3000 ms.
        schedule(3 * client_.RetryPause);
        return;
    }
    if (client_.IsConnecting()) {
        waitingForConnect_ = true;
        return;
    }
    if (!client_.IsConnected()) {
        fail();
        return;
    }
    // Only from here on does a failure count as a lost server; one that was never reached is
    // retried without a report.
    HadConnection = true;
    client_.DoPing();
    schedule(client_.PingPause);
}

void TClientRemindThread::fail() {
    if (HadConnection) {
        // Cleared before the report, so each connection that was pinged is reported lost at most
        // once.
        HadConnection = false;
        LostServer();
    }
    schedule(client_.RetryPause);
}

void TClientRemindThread::LostServer() {
    if (const ICustomTracerPtr tracer = client_.Tracer) {
        tracer->BeginBlock();
        tracer->Trace(QStringLiteral("[%1] LOSTSERVER").arg(now()));
        for (const QString& line : ExtraLines)
            tracer->Trace(line);
        tracer->EndBlock(QLatin1Char('*'));
    }
    if (client_.OnLostServer)
        client_.OnLostServer(*this);
}

// ---- Identity and the program's client --------------------------------------------------------------

TAppConnectionClientFeature::TAppConnectionClientFeature()
    : LogonName(GetUserNameEx(NameSamCompatible)), DisplayName(GetUserDisplayName()),
      ComputerName(GetComputerNameText().left(15)) {}

QString TAppConnectionClientFeature::SenderText() const {
    // The three values are filled in by one arg call, so a percent sequence inside a name is not
    // replaced again.
    return QStringLiteral("%1.%2 [%3]").arg(LogonName, ApplicationName, now());
}

TLockWindowSlots& LockWindowSlots() {
    static TLockWindowSlots instance;
    return instance;
}

TqorSocketClient::TqorSocketClient(ICustomTracerPtr tracer, int options)
    : TCustomSocketClient(std::move(tracer), options) {
    PingPause = 3000;
    ConnectTimeout = TRDClientServiceSettings::ConnectTimeoutSetting();
    // After a reported loss the connection is usually dropped already and this does nothing. It
    // matters when the cycle finds a socket that still exists but is neither connecting nor
    // connected.
    OnLostServer = [this](TClientRemindThread&) { SetActive(false); };
    auto* identity = Features.EnsureFeature<TAppConnectionClientFeature>();
    auto* competition = Features.EnsureFeature<rc::TqorResourceCompetitionClientFeature>();
    identity->ApplicationName = QStringLiteral("Vodudorud");
    // Replaces the user's display name that the feature's constructor filled in.
    identity->DisplayName = QStringLiteral("Справочник Qorvald");
    // Windows need a widget application; a console tool gets the link without them.
    const TLockWindowSlots& windows = LockWindowSlots();
    // The slots are read once, here, so they must be filled before the client is created; later
    // changes do not reach it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && windows.MakeManagerViewer) {
        viewer_ = windows.MakeManagerViewer();
        competition->Viewer = viewer_.get();
        competition->Manager().OnStartFail = [competition,
                                              show = windows.ShowFailStart](const rc::TRCConflicts&) {
            if (show)
                show(QStringLiteral("Qorvald"), competition);
        };
    }
    // Must follow the application name, which is part of the text. The time in it is that of the
    // client's creation, not of each message.
    Sender = identity->SenderText();
}

TqorSocketClient::~TqorSocketClient() {
    // The features belong to the base class and outlive the viewer, so the feature's plain pointer
    // is cleared first.
    if (auto* competition = GetResourceCompetition())
        competition->Viewer = nullptr;
    // A client left to the end of the process (a tool or test that never freed it) goes after the
    // application: a window can no longer be deleted then, and the process is ending anyway. The
    // program frees its client before that.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        (void)viewer_.release();
}

void TqorSocketClient::SetObjectSpace(TObjectSpace* space) {
    space_ = space;
    if (auto* competition = GetResourceCompetition()) {
        // The manager keeps a plain pointer and looks resources up through it when no System is
        // set; pass null before the space goes away.
        competition->Manager().ObjectSpace = space;
        competition->Manager().Data = space;
    }
}

rc::TqorResourceCompetitionClientFeature* TqorSocketClient::GetResourceCompetition() const {
    return Features.FindFeature<rc::TqorResourceCompetitionClientFeature>();
}

void TqorSocketClient::RefreshLockView() {
    auto* competition = GetResourceCompetition();
    if (!competition)
        return;
    // The committed list owns its modules, so this frees them, and pointers to them must not be
    // used afterwards. The viewer then loads the manager without them.
    competition->Manager().ClearCommitted();
    if (competition->Viewer)
        competition->Viewer->LoadManager(&competition->Manager());
}

void TqorSocketClient::GetServerParams(int& port, QString& host) {
    const TRDClientServiceSettings settings;
    port = settings.Port;
    host = settings.Host;
}

namespace {
std::unique_ptr<TqorSocketClient>& programClient() {
    static std::unique_ptr<TqorSocketClient> client;
    return client;
}
} // namespace

// Creates the client on first use, and again if asked after FreeQorSocketClient. The pointer stays
// owned here, so callers must not delete it or keep it past that call.
TqorSocketClient* QorSocketClient() {
    auto& client = programClient();
    if (!client)
        client = std::make_unique<TqorSocketClient>(nullptr, 0);
    return client.get();
}

// Does not create a client: null before the first QorSocketClient call and after the client is
// freed.
TqorSocketClient* ExistingQorSocketClient() {
    return programClient().get();
}

void FreeQorSocketClient() {
    // The shared pointer is already null while the client is being destroyed, so a call to
    // QorSocketClient from that teardown would build a second client.
    programClient().reset();
}
