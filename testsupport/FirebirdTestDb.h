#pragma once

#include <QString>

namespace testsupport {

// The private Firebird server that scripts/test starts (VD_FB_* variables).
struct FirebirdServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString dataDir;

    // False when the tests run without the server (then db tests skip themselves).
    static bool available();
    static FirebirdServer fromEnvironment();
};

// Creates a new, empty UTF8 database in the server's data folder and returns its file path. It is a
// copy of an empty database made once per process, without forced writes.
// An existing file of that name is dropped first. Throws std::runtime_error on failure.
QString createFirebirdDatabase(const QString& name);

// Opens a QIBASE connection under connectionName to a database created by createFirebirdDatabase.
// Throws std::runtime_error on failure.
void openFirebirdConnection(const QString& connectionName, const QString& databasePath);

} // namespace testsupport
