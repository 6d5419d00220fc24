/*
 * Maps the engine that engineOf finds to a TDatabaseKind; an invalid connection is turned away
 * before engineOf sees it, and Linter is never the result.
 */
#include "Client/base/DatabaseKind.h"

#include "platform/sql/SqlEngine.h"

#include <QSqlDatabase>

TDatabaseKind DBKindOfConnection(const QSqlDatabase& connection) {
    if (!connection.isValid())
        return TDatabaseKind::Unknown;
    switch (platform::sql::engineOf(connection)) {
    case platform::sql::Engine::SQLite:
        return TDatabaseKind::Access;
    case platform::sql::Engine::Firebird:
        return TDatabaseKind::Interbase;
    case platform::sql::Engine::Oracle:
        return TDatabaseKind::Oracle;
    case platform::sql::Engine::SQLServer:
        return TDatabaseKind::SQLServer;
    // Leaves the switch for the same Unknown an invalid connection gets.
    case platform::sql::Engine::Other:
        break;
    }
    return TDatabaseKind::Unknown;
}
