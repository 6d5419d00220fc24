#pragma once

#include "Client/base/TracerIntf.h"
#include "Client/core/multiuser/ExchangeObjects.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpSocket;
class TCustomSocketClient;
class TObjectSpace;
namespace rc {
class IRCManagerViewer;
class TResourceCompetitionClientFeature;
class TqorResourceCompetitionClientFeature;
} // namespace rc

// The lock windows belong to the UI foundation, which fills these at start-up (InstallLockWindows).
// Empty, the program's client makes no lock viewer and a refused start shows no window.
struct TLockWindowSlots {
    std::function<std::unique_ptr<rc::IRCManagerViewer>()> MakeManagerViewer;
    std::function<void(const QString& caption, rc::TResourceCompetitionClientFeature* feature)> ShowFailStart;
};
TLockWindowSlots& LockWindowSlots();

// What every link to the remote-data service has: options sent with each ping, a tracer and the
// sender text put into every object sent.
class TCustomSocketManager {
public:
    TCustomSocketManager(ICustomTracerPtr tracer, int options)
        : Options(options), Tracer(std::move(tracer)) {}
    virtual ~TCustomSocketManager() = default;

    virtual int GetPort() const = 0;
    virtual void SetPort(int port) = 0;
    virtual bool IsConnected() const = 0;
    virtual void SetActive(bool on) = 0;
    virtual void SetTracer(ICustomTracerPtr tracer) { Tracer = std::move(tracer); }

    int Options = 0;
    ICustomTracerPtr Tracer;
    QString Sender;
};

class TFeatureList;

// A plug-in of a socket manager. Made and freed by its list, which calls Initialize after adding it
// and Finalize before removing it.
class TFeature {
public:
    virtual ~TFeature() = default;
    virtual void Initialize() {}
    virtual void Finalize() {}
    TFeatureList& Owner() const { return *owner_; }

private:
    friend class TFeatureList;
    TFeatureList* owner_ = nullptr;
};

// Owns its features and frees them last first.
class TFeatureList {
public:
    virtual ~TFeatureList();

    template <class T> T* FindFeature() const {
        for (const auto& f : features_)
            if (auto* t = dynamic_cast<T*>(f.get()))
                return t;
        return nullptr;
    }
    template <class T> T* EnsureFeature() {
        if (T* found = FindFeature<T>())
            return found;
        return static_cast<T*>(add(std::make_unique<T>()));
    }
    void Delete(TFeature* feature);
    int Count() const { return int(features_.size()); }
    TFeature* Items(int i) const { return features_.at(size_t(i)).get(); }

private:
    TFeature* add(std::unique_ptr<TFeature> feature);
    std::vector<std::unique_ptr<TFeature>> features_;
};

// A feature of a socket client: offered every event the service sends.
class TClientFeature : public TFeature {
public:
    // True when the event concerns this feature; Changed follows once after the whole batch.
    virtual bool HandleEvent(const TExchangeObject& event) { return false; }
    virtual void Changed() {}
    TCustomSocketClient& Client() const;
};

class TClientFeatureList : public TFeatureList {
public:
    explicit TClientFeatureList(TCustomSocketClient& client) : client_(client) {}
    TCustomSocketClient& Client() const { return client_; }

private:
    TCustomSocketClient& client_;
};

// Told about the queue's processing of received events.
class ISocketClientObserver {
public:
    virtual ~ISocketClientObserver() = default;
    virtual void ProcessingBegins(TCustomSocketClient& client) = 0;
    virtual void FeatureChanged(TCustomSocketClient& client, TClientFeature& feature) = 0;
};

// What the service sent, worked off on the main thread every 100 ms while the client is active.
class TCustomSocketClientQueue : public QObject {
    Q_OBJECT
public:
    using TMonitorHandler = std::function<void(TCustomSocketClient& client, TExchangeObjectList& list)>;

    explicit TCustomSocketClientQueue(TCustomSocketClient& client);

    // Appends copies of the list's objects; an empty list is ignored.
    void Push(const TExchangeObjectList& list);
    void Process();
    int Count() const { return list_.Count(); }

    QTimer Timer;
    TMonitorHandler MonitorHandler;
    QString LastHash;

private:
    TCustomSocketClient& client_;
    TExchangeObjectList list_;
};

class TClientRemindThread;

// The link to the remote-data service: one TCP connection, its transport, the features, the queue of
// received objects and the reminder that keeps the connection alive. Everything runs on the main
// thread: connecting and reading are asynchronous, with time-outs.
class TCustomSocketClient : public QObject, public TCustomSocketManager {
    Q_OBJECT
public:
    TCustomSocketClient(ICustomTracerPtr tracer, int options);
    ~TCustomSocketClient() override;

    int GetPort() const override;
    void SetPort(int port) override;
    // True once the connection is established (not while it is being made).
    bool IsConnected() const override;
    // On: starts connecting when there is no connection (the result arrives later). Off: drops it.
    void SetActive(bool on) override;
    // Port 0 and an empty host here.
    virtual void GetServerParams(int& port, QString& host);
    QString GetHost() const { return Host; }
    void SetHost(const QString& host) { Host = host; }
    virtual void AfterConnect() {}
    // The connection closed: drop it and its transport; the queue's timer keeps running.
    void Disconnected();
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    void SetRemind(bool on);
    void SetAutoReconnect(bool on) { AutoReconnect = on; }
    // Sends without reading a reply. False while not connected.
    bool Send(TExchangeObject& object);
    // Sends and reads one reply list, waiting at most the read time-out.
    void Request(TExchangeObject& object, TExchangeObjectList& replies);
    QString GetAddressText() const;

    // The reminder's steps.
    void Reconnect();
    void DoPing();
    bool HasConnection() const { return connection_ != nullptr; }
    bool IsConnecting() const;
    // Whether the connection was lost since the last call (cleared by the call).
    bool TakeConnectionLost();

    TClientFeatureList Features;
    bool AutoReconnect = true;
    int PingPause = 1000;
    int RetryPause = 1000;
    int PingTimeout = 30000;
    int ReadTimeout = 200;
    int ConnectTimeout = 5000;
    qint64 MaxMessageBytes = TidExchangeObjectTransport::DefaultMaxMessageBytes;
    int Port = 0;
    QString Host;
    TCustomSocketClientQueue Queue;
    std::vector<ISocketClientObserver*> Observers;
    std::function<void(TClientRemindThread& sender)> OnLostServer;
    TClientRemindThread* Reminder() const { return reminder_; }

signals:
    // The connection attempt ended, either way.
    void connectionSettled();

private:
    friend class TClientRemindThread;
    void dropConnection();
    void onConnected();
    void onSocketError();
    void onReadyRead();

    std::recursive_mutex lock_;
    QTcpSocket* connection_ = nullptr;
    std::unique_ptr<TidExchangeObjectTransport> transport_;
    QTimer connectTimer_;
    bool connecting_ = false;
    bool connectionLost_ = false;
    bool inRequest_ = false;
    TClientRemindThread* reminder_ = nullptr;
};

// Keeps the client connected: reconnects, pings at the client's pace and reports a lost service once
// per loss. Driven by a timer of the main thread (no thread of its own, despite the name).
class TClientRemindThread : public QObject {
    Q_OBJECT
public:
    explicit TClientRemindThread(TCustomSocketClient& client);
    ~TClientRemindThread() override;

    void Start();
    // Ends the reminder; it frees itself.
    void Terminate();
    void LostServer();

    bool HadConnection = false;
    QStringList ExtraLines;

private:
    void cycle();
    void fail();
    void schedule(int ms);

    TCustomSocketClient& client_;
    QTimer timer_;
    bool waitingForConnect_ = false;
    bool terminated_ = false;
};

// The client's identity; only the logon and application names reach the wire.
class TAppConnectionClientFeature : public TClientFeature {
public:
    TAppConnectionClientFeature();
    // "%s.%s [%s]": logon name, application name, the current date and time.
    QString SenderText() const;

    QString LogonName;
    QString ApplicationName;
    QString DisplayName;
    QString ComputerName;
};

// The program's single client. With a widget application it makes the lock viewer and shows the
// start-fail window when a module cannot start.
class TqorSocketClient : public TCustomSocketClient {
    Q_OBJECT
public:
    explicit TqorSocketClient(ICustomTracerPtr tracer, int options = 0);
    ~TqorSocketClient() override;
    void GetServerParams(int& port, QString& host) override;

    // Binds the client to the object space, which the competition manager keeps as its data.
    void SetObjectSpace(TObjectSpace* space);
    TObjectSpace* ObjectSpace() const { return space_; }
    rc::TqorResourceCompetitionClientFeature* GetResourceCompetition() const;
    // Frees the modules other clients committed and loads the manager into the lock viewer.
    void RefreshLockView();
    rc::IRCManagerViewer* LockViewer() const { return viewer_.get(); }

private:
    TObjectSpace* space_ = nullptr;
    std::unique_ptr<rc::IRCManagerViewer> viewer_;
};

// Created on the first call; freed by FreeQorSocketClient at the program's end.
TqorSocketClient* QorSocketClient();
void FreeQorSocketClient();
// The program's client when one was made, else null (never creates one).
TqorSocketClient* ExistingQorSocketClient();
