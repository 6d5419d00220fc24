#pragma once

#include "platform/automation/Dispatch.h"

#include <QDBusConnection>

namespace automation {

// Creates an object of class clsid in the out-of-process server that owns busService (the bus starts
// the server from its service file when it is not running) and gives the client-side proxy as iid
// (IDispatch or IUnknown: the proxy binds late).
//
// The proxy sends every call over the bus and waits for its answer without a time limit. Arguments and
// results that are objects travel by value (automation::ISerializable); object arguments are in-out:
// the server's copy after the call is written back into the caller's object. Objects given by the
// server's mirrored members (see BusServer) stay in the proxy, so a client gets the request, fills it,
// executes and reads the response as if the objects were shared. The server frees its object when the
// proxy goes or the client leaves the bus.
//
// Failures: hr::ServerExecFailure when no server answers to busService, hr::RpcServerUnavailable when
// the server goes away during a call, or the server's own code and text.
HResult createBusObject(const QString& busService, const QUuid& clsid, const QUuid& iid, void** out,
                        ErrorInfo* error = nullptr,
                        const QDBusConnection& connection = QDBusConnection::sessionBus());

} // namespace automation
