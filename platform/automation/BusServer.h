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
// others: the bytes of one call (refused before they are decoded), the objects it holds at once and its
// calls under way at once (calls that arrive while a dialog of an earlier one runs its event loop).
class BusServer : public QObject {
    Q_OBJECT
public:
    // The bytes of one encoded call at most; a larger one is refused unread.
    static constexpr qsizetype maxCallBytes = 16 * 1024 * 1024;
    // Objects one client holds at once.
    static constexpr int maxObjectsPerClient = 64;
    // Calls of one client under way at once.
    static constexpr int maxRunningCallsPerClient = 8;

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

signals:
    void objectCreated(const QString& path);
    void objectReleased(const QString& path);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace automation
