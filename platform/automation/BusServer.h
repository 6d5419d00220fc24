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
class BusServer : public QObject {
    Q_OBJECT
public:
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
