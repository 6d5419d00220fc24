/*
 * Keeps a process-wide list of object addresses, which are compared and never dereferenced. Adding
 * one also sets a flag that removal leaves set, so the count can return to zero while
 * WasAnyConnections stays true.
 */
#include "nuvrelclient/core/ActiveConnections.h"

namespace {

QList<const void*>& connections() {
    static QList<const void*> list;
    return list;
}

bool anyConnections = false;

} // namespace

void TActiveNVConnections::AddClientConnection(const void* Connection) {
    connections().append(Connection);
    anyConnections = true;
}

void TActiveNVConnections::DelClientConnection(const void* Connection) {
    connections().removeOne(Connection);
}

int TActiveNVConnections::getConnectionCount() {
    return int(connections().size());
}

bool TActiveNVConnections::WasAnyConnections() {
    return anyConnections;
}
