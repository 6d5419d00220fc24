#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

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
QString createFirebirdDatabase(const FirebirdServer& server, const QString& name);

// A new database `name` in the server's data folder, a copy of the database file `from` (one no server
// has open). Throws std::runtime_error on failure.
QString copyFirebirdDatabase(const FirebirdServer& server, const QString& name, const QString& from);

// The connection string an object space opens the server's database at the path with.
QString firebirdConnectionString(const FirebirdServer& server, const QString& databasePath);

// Opens a QIBASE connection under connectionName to a database created by createFirebirdDatabase.
// Throws std::runtime_error on failure.
void openFirebirdConnection(const QString& connectionName, const QString& databasePath);
void openFirebirdConnection(const FirebirdServer& server, const QString& connectionName,
                            const QString& databasePath);

// A Firebird server of one test's own, made as scripts/test-env makes the shared one (same package,
// same SYSDBA password) on another free port, with its data folder below `folder`. For a test that
// stops its server and starts it again: the shared one serves the test programs running alongside.
class PrivateFirebirdServer {
public:
    explicit PrivateFirebirdServer(const QString& folder);
    ~PrivateFirebirdServer();
    PrivateFirebirdServer(const PrivateFirebirdServer&) = delete;
    PrivateFirebirdServer& operator=(const PrivateFirebirdServer&) = delete;

    // Starts the server and waits (at most 10 s) until its port answers and, when a database of its data
    // folder is named, until that database takes an attachment. Throws std::runtime_error.
    void start(const QString& database = {});
    // Ends the server at once, as a crash or a pulled cable would.
    void kill();
    // Stops the server's process where it is (SIGSTOP), as a hung server or a host that drops the
    // packets of open connections looks to its clients: the connections stay open and nothing answers.
    // resume() lets it go on (SIGCONT); so does the destructor and kill().
    void pause();
    void resume();
    bool running() const;
    const FirebirdServer& server() const { return server_; }

private:
    struct Process;
    std::unique_ptr<Process> process_;
    QString root_;
    FirebirdServer server_;
};

// A private server stopped (pause()) for a while: resumed by Resume(), by the destructor or, whatever the
// test meanwhile waits on, after `mostMs`, so that a program that waits for it without end fails the
// test instead of hanging it.
class FirebirdServerStop {
public:
    explicit FirebirdServerStop(PrivateFirebirdServer& server, int mostMs = 60000);
    ~FirebirdServerStop();
    FirebirdServerStop(const FirebirdServerStop&) = delete;
    FirebirdServerStop& operator=(const FirebirdServerStop&) = delete;
    // Resumes the server; true when its time had run out before (it was resumed then).
    bool Resume();
    // Whether its time ran out (the server was resumed by the stop itself).
    bool ranOut() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Another user's transaction holding rows of a Firebird database (an administrator's query left
// uncommitted): a connection of its own, opened with the parameters of `like`, on a thread of its own,
// runs the statements in order in one transaction it keeps open until release() or, whatever the test
// meanwhile waits on, until `mostMs` passed. A program that waits for the rows without end is let go that
// way, and the test goes on to fail instead of hanging.
class FirebirdRowHold {
public:
    FirebirdRowHold(const QSqlDatabase& like, const QStringList& statements, int mostMs);
    ~FirebirdRowHold();
    FirebirdRowHold(const FirebirdRowHold&) = delete;
    FirebirdRowHold& operator=(const FirebirdRowHold&) = delete;

    // Whether every statement ran, together they took a row at least, and their transaction is open
    // (waits for the thread to say so); the database's refusal otherwise.
    bool holds(QString* refusal = nullptr);
    // The transaction rolled back and the connection closed.
    void release();
    // Whether the hold ended by itself, its time over, before release().
    bool ranOut() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace testsupport
