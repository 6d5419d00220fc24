#pragma once

#include "platform/automation/ClassRegistry.h"

#include <QDBusConnection>
#include <QObject>
#include <memory>

namespace automation {

// The out-of-process side: a program that owns a name on the session bus and makes objects of its
// classes for its clients. Each CreateObject of a client gives a new object path with a new object;
// the object goes when that client releases it or leaves the bus. Calls are answered on the thread of
// the server (the main thread), also while a call of another client runs a dialog's event loop.
//
// Mirrored members: ids of members that give an object the client keeps locally (a provider's own
// request and response). The client's proxy answers them from its copy and keeps both copies in step:
// each call sends the client's changes before the call and brings the server's changes back after it.
//
// A client is held to caps, so that one client cannot take the memory or the main thread from the
// others: the bytes of one call (refused before they are decoded), the objects it holds at once, its
// calls waiting to be served and its calls under way at once (calls that arrive while a dialog of an
// earlier one runs its event loop).
//
// Calls wait in a queue per client and the clients are served in turn, one call each: a client that
// sends many calls without waiting for their answers delays another client's call by one call of its
// own, not by all of them. A call that opens a dialog does not stop the others: its event loop serves
// them. While a CallHold lives no call is served; they wait for its end.
class BusServer : public QObject {
    Q_OBJECT
public:
    // The bytes of one encoded call at most; a larger one is refused unread.
    static constexpr qsizetype maxCallBytes = 16 * 1024 * 1024;
    // Objects one client holds at once.
    static constexpr int maxObjectsPerClient = 64;
    // Calls of one client under way at once.
    static constexpr int maxRunningCallsPerClient = 8;
    // Calls of one client waiting to be served; one more is refused at once.
    static constexpr int maxQueuedCallsPerClient = 10000;

    explicit BusServer(const QString& busService,
                       const QDBusConnection& connection = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~BusServer() override;

    void addClass(const QUuid& clsid, Ptr<IClassFactory> factory, const QList<qint32>& mirroredMembers = {});

    // Publishes the factory object and claims the name; false with *error when either fails.
    bool start(QString* error = nullptr);
    // Frees every object and gives the name up.
    void stop();

    QString busService() const;
    int objectCount() const;
    // Calls that wait to be served, of every client.
    int waitingCalls() const;

signals:
    void objectCreated(const QString& path);
    void objectReleased(const QString& path);

private:
    friend class CallHold;
    class Impl;
    std::unique_ptr<Impl> d;
};

class CallHold;

// While one lives, no bus server of the process serves a call: calls that arrive wait in their
// clients' queues and are served once the last hold has gone, from the event loop that runs next.
// For work a client's call must not enter, though it runs the event loop (to paint a wait window):
// a catalogue save and the undo of a refused one. A client that leaves meanwhile is let go afterwards
// too. Main thread only.
class CallHold {
public:
    CallHold();
    ~CallHold();
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;
    static bool active();
};

// How long the client's call the code now runs for waited for its turn (behind a CallHold, behind other
// clients' calls) before it was served, in milliseconds; -1 when the code runs for no call (none is being
// served, or the code runs in an event loop the call opened, a dialog's, where the user acts). A wait the
// call makes is bounded from its arrival, not from the moment the wait begins. Main thread only.
qint64 servedCallWaitedMs();

} // namespace automation
