/*
 * Maps a Qt connection to the program's database kind, first by driver name and then by the DBMS
 * the driver reports.
 */
#include "Client/core/DatabaseKind.h"

#include <QSqlDatabase>
#include <QSqlDriver>

TDatabaseKind DBKindOfConnection(const QSqlDatabase& connection) {
    if (!connection.isValid())
        return TDatabaseKind::Unknown;
    const QString driver = connection.driverName();
    // SQLite connections count as Access, here and in the switch below, so code that branches on
    // Access also handles SQLite.
    if (driver == QLatin1String("QSQLITE"))
        return TDatabaseKind::Access;
    if (driver == QLatin1String("QIBASE"))
        return TDatabaseKind::Interbase;
    if (driver == QLatin1String("QOCI"))
        return TDatabaseKind::Oracle;
    // Reached by drivers that can serve several systems, such as QODBC, whose name alone does not
    // tell the database.
    switch (connection.driver()->dbmsType()) {
    case QSqlDriver::MSSqlServer:
        return TDatabaseKind::SQLServer;
    case QSqlDriver::Oracle:
        return TDatabaseKind::Oracle;
    case QSqlDriver::Interbase:
        return TDatabaseKind::Interbase;
    case QSqlDriver::SQLite:
        return TDatabaseKind::Access;
    default:
        return TDatabaseKind::Unknown;
    }
}
