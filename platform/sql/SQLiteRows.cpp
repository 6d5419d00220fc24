/*
 * Runs a SELECT on SQLite's own statement and converts a cell only when it is asked for. Both ways
 * of opening go through prepare and then bind the values; whatever cannot be handled here ends in
 * a null result, and the half-made object finalizes its statement. After that next() steps row by
 * row, and the column readers look at the row it stopped on, so they are valid only after it
 * returned true. rebind and restart rewind the same prepared statement.
 */
#include "platform/sql/SQLiteRows.h"

#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringDecoder>
#include <sqlite3.h>
#include <vector>

namespace platform::sql {

namespace {

// Binds a value as Qt's driver would; false for a type left to the driver.
bool bind(sqlite3_stmt* statement, int at, const QVariant& v) {
    // Comes before the type switch, so a null of whatever type is bound as NULL.
    if (v.isNull())
        return sqlite3_bind_null(statement, at) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int(statement, at, v.toInt()) == SQLITE_OK;
    // Unsigned int takes the 64-bit call because its upper half, such as 3000000000, does not fit
    // a signed int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, at, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(statement, at, v.toDouble()) == SQLITE_OK;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        // The length is in bytes, two for each QChar. SQLITE_TRANSIENT has SQLite copy the data,
        // so the caller's values may go before the first step.
        return sqlite3_bind_text16(statement, at, text.utf16(), int(text.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::QByteArray: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
        return sqlite3_bind_blob(statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    default:
        return false;
    }
}

// The text of UTF-8 bytes in a string of its exact length, as the driver's UTF-16 copy is: a loaded
// catalogue keeps hundreds of thousands of them.
QString textOf(const char* bytes, int size) {
    const QByteArrayView utf8(bytes, size);
    // The count below relies on well-formed input; malformed bytes go to fromUtf8, which puts
    // replacement characters in their place.
    if (!utf8.isValidUtf8())
        return QString::fromUtf8(utf8);
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = quint8(c);
        // Continuation bytes (10xxxxxx) add nothing, so each character counts once, at its lead
        // byte. One character each of 1, 2 and 4 bytes makes 7 bytes and 1 + 1 + 2 = 4 units.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1; // four bytes make a surrogate pair
    }
    QString text(units, Qt::Uninitialized);
    // ConvertInitialBom keeps a leading byte order mark as a character; by default the decoder
    // would drop it, though it was counted above.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(text.data(), utf8);
    text.truncate(end - text.constData());
    return text;
}

} // namespace

std::unique_ptr<SQLiteRows> SQLiteRows::prepare(const QSqlDatabase& connection, const QString& statement) {
    sqlite3* db = sqliteHandle(connection);
    if (!db)
        return nullptr;
    sqlite3_stmt* prepared = nullptr;
    // An empty statement or a mere comment prepares with SQLITE_OK but yields no statement, hence
    // the second test.
    if (sqlite3_prepare16_v2(db, statement.utf16(), int(statement.size() * sizeof(QChar)), &prepared,
                             nullptr) != SQLITE_OK ||
        !prepared)
        return nullptr;
    std::unique_ptr<SQLiteRows> rows(new SQLiteRows(prepared, statement));
    // No columns means the statement returns no rows, as a plain INSERT does. It is turned away
    // before any step, so it has changed nothing when the caller runs it through the driver.
    if (sqlite3_column_count(prepared) == 0)
        return nullptr;
    return rows;
}

std::unique_ptr<SQLiteRows> SQLiteRows::open(const QSqlDatabase& connection, const QString& statement,
                                             const QList<QVariant>& values) {
    std::unique_ptr<SQLiteRows> rows = prepare(connection, statement);
    if (!rows || !rows->rebind(values))
        return nullptr;
    return rows;
}

std::unique_ptr<SQLiteRows> SQLiteRows::openNamed(const QSqlDatabase& connection, const QString& statement,
                                                  const QStringList& names, const QList<QVariant>& values) {
    std::unique_ptr<SQLiteRows> rows = prepare(connection, statement);
    if (!rows || names.size() != values.size() ||
        sqlite3_bind_parameter_count(rows->statement_) != names.size())
        return nullptr;
    // As many placeholders as names, each name found at a place of its own: every placeholder is bound.
    std::vector<bool> bound(size_t(names.size()) + 1);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // SQLite numbers parameters from 1 and gives a repeated name one number: ":A, :B, :A" has
        // two parameters. A name listed twice finds its place already taken and fails.
        const int at = sqlite3_bind_parameter_index(rows->statement_,
                                                    (QLatin1Char(':') + names[i]).toUtf8().constData());
        if (at <= 0 || at > names.size() || bound[size_t(at)] || !bind(rows->statement_, at, values[i]))
            return nullptr;
        bound[size_t(at)] = true;
    }
    return rows;
}

bool SQLiteRows::rebind(const QList<QVariant>& values) {
    // SQLite refuses to bind on a statement that is under way, so the reset comes first. Its
    // result is ignored because it only repeats the error of the last step. A reset keeps the old
    // values, so they are cleared separately.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    if (sqlite3_bind_parameter_count(statement_) != values.size())
        return false;
    for (int i = 0; i < values.size(); ++i)
        if (!bind(statement_, i + 1, values[i]))
            return false;
    return true;
}

void SQLiteRows::restart() {
    sqlite3_reset(statement_);
}

SQLiteRows::~SQLiteRows() {
    sqlite3_finalize(statement_);
}

bool SQLiteRows::next() {
    // Not to be called again after it returned false: SQLite would start a finished statement over
    // from its first row.
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(statement_);
    const int code = sqlite3_extended_errcode(db);
    // Only the low byte, the primary code, is passed on, because SqlError::isConflict compares
    // with "5" and "6". An extended busy code such as 517 (2 * 256 + 5) thus still counts as a
    // conflict.
    throw SqlError(SqlError::Reason::Statement,
                   QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" Unable to fetch row"), text_,
                   QString::number(code & 0xff));
}

QVariant SQLiteRows::value(int column) const {
    // The storage is asked before the value is read, since SQLite leaves the column type undefined
    // once a read has converted the value.
    switch (storage(column)) {
    case Storage::Integer:
        return QVariant(qlonglong(integer(column)));
    case Storage::Float:
        return QVariant(real(column));
    case Storage::Blob:
        return QVariant(bytes(column));
    case Storage::Null:
        return QVariant(QMetaType::fromType<QString>());
    case Storage::Text:
        return QVariant(text(column));
    }
    return {};
}

int SQLiteRows::columns() const {
    return sqlite3_column_count(statement_);
}

SQLiteRows::Storage SQLiteRows::storage(int column) const {
    // SQLite types each value, not the column, so the answer may differ from row to row.
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return Storage::Integer;
    case SQLITE_FLOAT:
        return Storage::Float;
    case SQLITE_BLOB:
        return Storage::Blob;
    case SQLITE_NULL:
        return Storage::Null;
    default:
        return Storage::Text;
    }
}

qint64 SQLiteRows::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SQLiteRows::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

QString SQLiteRows::text(int column) const {
    // The file's own text, without the library's UTF-16 copy.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The size is asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form
    // just fetched.
    return textOf(text, sqlite3_column_bytes(statement_, column));
}

QByteArray SQLiteRows::bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    // Copies the bytes, as SQLite's pointer holds only until the next step, reset or conversion of
    // the column.
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement_, column));
}

} // namespace platform::sql
