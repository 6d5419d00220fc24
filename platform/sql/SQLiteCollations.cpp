/*
 * Reaches past Qt to the SQLite library behind a connection, to give it a text comparison and to
 * ask it what QSqlDatabase does not tell. The other calls get the raw handle from sqliteHandle
 * first and return a fixed answer when there is none. A registration belongs to one open handle,
 * so a reopened connection needs it again.
 */
#include "platform/sql/SQLiteCollations.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringView>
#include <QVariant>
#include <sqlite3.h>

namespace platform::sql {

namespace {

int compareIgnoringCase(void*, int length1, const void* text1, int length2, const void* text2) {
    // SQLite gives lengths in bytes: 6 bytes are 3 UTF-16 units. Registering with
    // SQLITE_UTF16_ALIGNED is what makes the cast to char16_t valid.
    const QStringView a(static_cast<const char16_t*>(text1), length1 / 2);
    const QStringView b(static_cast<const char16_t*>(text2), length2 / 2);
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// The program links the same shared SQLite library that Qt's driver plug-in uses, so the handle the
// driver hands out belongs to the library these calls reach.
sqlite3* sqliteHandle(const QSqlDatabase& connection) {
    if (!connection.isValid() || !connection.isOpen() || connection.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so constData points at a sqlite3*; the type name
    // check above guards this cast.
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool sqliteTransactionOpen(const QSqlDatabase& connection) {
    sqlite3* db = sqliteHandle(connection);
    // SQLite switches autocommit off (0) from BEGIN until the transaction ends.
    return !db || sqlite3_get_autocommit(db) == 0;
}

bool registerSQLiteCollations(const QSqlDatabase& connection) {
    sqlite3* db = sqliteHandle(connection);
    if (!db)
        return false;
    return sqlite3_create_collation_v2(db, kSQLiteTextCollation, SQLITE_UTF16_ALIGNED, nullptr,
                                       &compareIgnoringCase, nullptr) == SQLITE_OK;
}

QString sqliteColumnCollation(const QSqlDatabase& connection, const QString& table, const QString& column) {
    sqlite3* db = sqliteHandle(connection);
    if (!db)
        return {};
    const char* collation = nullptr;
    const QByteArray t = table.toUtf8(), c = column.toUtf8();
    if (sqlite3_table_column_metadata(db, "main", t.constData(), c.constData(), nullptr, &collation, nullptr,
                                      nullptr, nullptr) != SQLITE_OK ||
        !collation)
        return {};
    return QString::fromUtf8(collation);
}

} // namespace platform::sql
