/*
 * Gives an open SQLite connection a collation that ignores case by Qt's rules, and reads which
 * collation a column uses. Both functions first get the raw handle from the Qt driver and then
 * call SQLite through entry points looked up once at run time. A connection of another kind, a
 * closed one or a missing entry point leads to false or an empty string, not to an error.
 */
#include "Client/core/SQLiteCollations.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringView>
#include <dlfcn.h>

namespace {

// The SQLite library is the one Qt's driver plug-in loaded; the program does not link it itself, so
// its few entry points are looked up in that already loaded library. Using the very same library
// instance matters: the connection handle belongs to it.
struct SQLiteApi {
    using CreateCollation = int (*)(void* db, const char* name, int textRep, void* arg,
                                    int (*compare)(void*, int, const void*, int, const void*),
                                    void (*destroy)(void*));
    using ColumnMetadata = int (*)(void* db, const char* dbName, const char* table, const char* column,
                                   const char** dataType, const char** collSeq, int* notNull, int* primaryKey,
                                   int* autoinc);
    CreateCollation createCollation = nullptr;
    ColumnMetadata columnMetadata = nullptr;
};

constexpr int kSQLiteOk = 0;
constexpr int kSQLiteUtf16Aligned = 8; // native byte order, 2-byte aligned

const SQLiteApi& Api() {
    // Looked up once per process and then kept, a failed lookup included. Callers therefore test
    // the connection handle first: an open QSQLITE connection means that the driver plug-in is
    // already loaded.
    static const SQLiteApi api = [] {
        SQLiteApi a;
        // RTLD_NOLOAD finds the library only if it is already in the process; otherwise the result
        // is null, both pointers stay null and the public functions report failure.
        void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (lib) {
            a.createCollation =
                reinterpret_cast<SQLiteApi::CreateCollation>(dlsym(lib, "sqlite3_create_collation_v2"));
            a.columnMetadata =
                reinterpret_cast<SQLiteApi::ColumnMetadata>(dlsym(lib, "sqlite3_table_column_metadata"));
        }
        return a;
    }();
    return api;
}

void* SQLiteHandle(const QSqlDatabase& connection) {
    if (!connection.isValid() || !connection.isOpen() || connection.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = connection.driver()->handle();
    // The type name is checked because the pointer is read from the variant untyped; another type
    // would be misread as a SQLite handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // constData() points to the stored pointer, not to the database, hence the one dereference.
    return *static_cast<void* const*>(handle.constData());
}

// SQLite passes lengths in bytes and the texts without a terminator, so a length of 6 means 3
// UTF-16 units. A result of 0 makes two texts equal for SQLite, so under this collation
// comparisons and unique indexes ignore case too.
int CompareIgnoringCase(void*, int length1, const void* text1, int length2, const void* text2) {
    const QStringView a(static_cast<const char16_t*>(text1), length1 / 2);
    const QStringView b(static_cast<const char16_t*>(text2), length2 / 2);
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

bool RegisterSQLiteCollations(const QSqlDatabase& connection) {
    void* db = SQLiteHandle(connection);
    if (!db || !Api().createCollation)
        return false;
    // A collation belongs to one connection, so this has to be repeated for each connection
    // opened, before statements that name it.
    return Api().createCollation(db, SQLiteTextCollation, kSQLiteUtf16Aligned, nullptr, &CompareIgnoringCase,
                                 nullptr) == kSQLiteOk;
}

QString SQLiteColumnCollation(const QSqlDatabase& connection, const QString& table, const QString& column) {
    void* db = SQLiteHandle(connection);
    if (!db || !Api().columnMetadata)
        return {};
    const char* collation = nullptr;
    // Named variables keep the UTF-8 bytes alive during the call, which receives bare pointers
    // into them.
    const QByteArray t = table.toUtf8(), c = column.toUtf8();
    if (Api().columnMetadata(db, "main", t.constData(), c.constData(), nullptr, &collation, nullptr, nullptr,
                             nullptr) != kSQLiteOk ||
        !collation)
        return {};
    // Copied at once, because SQLite owns the string and may reuse it on a later call.
    return QString::fromUtf8(collation);
}
