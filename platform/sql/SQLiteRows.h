#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSqlDatabase;
struct sqlite3_stmt;

namespace platform::sql {

// The rows of one SELECT read straight from SQLite's statement. Qt's driver turns every column of
// every row into a value held in a cache (texts through UTF-16 copies made by the library), and a
// caller then copies each value out again; loading a large table paid that twice for each cell. Here
// a column becomes a QVariant only when it is asked for, of the type Qt's driver gives: a 64-bit
// integer, a double, a text, bytes, or a null text.
class SQLiteRows {
public:
    // The rows of the statement, its values bound in order to the "?" placeholders, positioned before
    // the first row. Null when the connection is no open SQLite connection, or the statement or a
    // value is one this reader leaves to Qt's driver (the caller then runs it through QSqlQuery,
    // which reports what is wrong with it).
    static std::unique_ptr<SQLiteRows> open(const QSqlDatabase& connection, const QString& statement,
                                            const QList<QVariant>& values = {});
    // The same with ":NAME" placeholders, each value bound to the placeholder of its name. Null, as
    // above, also when the statement's placeholders are not exactly the names given.
    static std::unique_ptr<SQLiteRows> openNamed(const QSqlDatabase& connection, const QString& statement,
                                                 const QStringList& names, const QList<QVariant>& values);
    ~SQLiteRows();
    SQLiteRows(const SQLiteRows&) = delete;
    SQLiteRows& operator=(const SQLiteRows&) = delete;

    // The same statement again from its first row, with other values bound: a caller reading many
    // blocks of the same shape prepares it once. False when a value is one this reader leaves to Qt's
    // driver (the statement is then of no further use).
    bool rebind(const QList<QVariant>& values);
    // The same statement again from its first row, its values as bound: after a first row the database
    // turned down (another program's lock).
    void restart();

    // The next row; false after the last. A row the library cannot read raises SqlError (a load
    // never stops short in silence).
    bool next();
    // The column of the current row.
    QVariant value(int column) const;
    // How many columns a row has.
    int columns() const;

    // How the current row stores the column, for a reader that takes it without a QVariant.
    enum class Storage { Integer, Float, Text, Blob, Null };
    Storage storage(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;

private:
    static std::unique_ptr<SQLiteRows> prepare(const QSqlDatabase& connection, const QString& statement);
    SQLiteRows(sqlite3_stmt* statement, const QString& text) : statement_(statement), text_(text) {}
    sqlite3_stmt* statement_;
    QString text_;
};

} // namespace platform::sql
