#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

#include "Client/base/DatabaseKind.h"

// One "name=value" item of an ADO-style connection string. Value is unquoted; ValueStart and
// ValueLength locate the value as written (quotes included) in the parsed text.
struct TConnectionStringItem {
    QString Name;
    QString Value;
    int ValueStart = 0;
    int ValueLength = 0;
};

// Items are separated by ";"; a value may be enclosed in double or single quotes (a doubled quote
// stands for itself), so it may hold ";" and blanks. Names and unquoted values are trimmed.
QList<TConnectionStringItem> ParseConnectionString(const QString& connectionString);
// The value of the first item of that name (letter case ignored); empty when there is none.
QString ConnectionStringValue(const QString& connectionString, const QString& name);
// A value as it must be written so that reading it back gives the same text.
QString QuoteConnectionValue(const QString& value);

// True for item names that carry a password ("Password", "PWD", "Jet OLEDB:Database Password", ...).
bool IsPasswordKey(const QString& name);

// The kind of the provider name (letter case ignored); TDatabaseKind::Unknown when it is not known.
TDatabaseKind DBKindOfProvider(const QString& provider);
// TDatabaseKind::Unknown for a blank string; otherwise the kind of its "Provider" item.
TDatabaseKind DBKindOfConnectionString(const QString& connectionString);

// For messages: the value of the item named keyName, and of every other password item, is replaced by
// as many "*" as it has characters; the rest of the string stays as written.
QString HidePasswordValue(const QString& connectionString,
                          const QString& keyName = QStringLiteral("password"));
// Free text that may quote a connection string (error texts, trace lines) is masked by
// platform::maskSecrets (platform/system/SecretMask.h), the one masking of every log and trace.

// What a user is told where a catalogue is missing or empty: the command that makes a new, empty one
// in the database the connection string names (the file of a SQLite catalogue, as the command takes it).
QString NewCatalogueAdvice(const QString& connectionString);

// A password may be written as a reference to the secret store, "{secret:NAME}"; empty when the value
// is not such a reference.
QString SecretReferenceName(const QString& value);
// Service name under which the program keeps its secrets.
QString SecretStoreService();

// Raised when a connection string cannot be opened; the text is the user's message and never shows a
// password.
class EDatabaseConnectionError : public std::runtime_error {
public:
    explicit EDatabaseConnectionError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// Opens the database that the connection string names as the Qt SQL connection connectionName:
//   file database ("Provider=SQLite;Data Source=<file>"; a Jet provider naming a SQLite file is taken
//     as well): the file must exist and be a SQLite database;
//   InterBase/Firebird: QIBASE with "Location" (or "Data Source") as the database, "User ID",
//     "Password" and "ctype" as the character set (a name Firebird knows, else an error);
//   SQL Server and Oracle: QODBC, where that driver is installed, with "Data Source" as the ODBC
//     data source name.
// A password given as "{secret:NAME}" is read from the secret store. A SQLite connection comes with the
// program's text collations registered; callers register nothing. On failure the connection is removed
// again and EDatabaseConnectionError is raised.
QSqlDatabase OpenConnectionString(const QString& connectionString, const QString& connectionName);
