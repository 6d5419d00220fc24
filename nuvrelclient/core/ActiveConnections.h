#pragma once

#include <QList>

// The live main automation objects of the process, and whether any was ever added.
class TActiveNVConnections {
public:
    static void AddClientConnection(const void* Connection);
    // Removes the first occurrence.
    static void DelClientConnection(const void* Connection);
    static int getConnectionCount();
    static bool WasAnyConnections();
};
