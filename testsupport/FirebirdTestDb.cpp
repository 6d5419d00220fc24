/*
 * Provides the Firebird databases and servers tests run on, and the disturbances they run against.
 * A new database is a file copy of a template that the command-line tools make once per process;
 * it is then opened through Qt's QIBASE driver. A private server is a child process with its own
 * root, port and data folder, which can be paused, resumed and killed. The two holders, one for a
 * stopped server and one for an open transaction, each run a thread that waits on a condition
 * variable with a time limit; letting go sets a flag, notifies and joins that thread.
 */
#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <sys/prctl.h>
#include <thread>

namespace testsupport {

// Port and folder have no default, unlike host and user, so both must be set; a variable that is
// set but empty counts as missing.
bool FirebirdServer::available() {
    return !qEnvironmentVariableIsEmpty("VD_FB_PORT") && !qEnvironmentVariableIsEmpty("VD_FB_DIR");
}

// Checks nothing itself: a port that is unset or not a number comes out as 0, so available() has
// to be asked first.
FirebirdServer FirebirdServer::fromEnvironment() {
    FirebirdServer s;
    s.host = qEnvironmentVariable("VD_FB_HOST", "127.0.0.1");
    s.port = qEnvironmentVariableIntValue("VD_FB_PORT");
    s.user = qEnvironmentVariable("VD_FB_USER", "SYSDBA");
    s.password = qEnvironmentVariable("VD_FB_PASSWORD");
    s.dataDir = qEnvironmentVariable("VD_FB_DIR");
    return s;
}

namespace {

// Runs one of the server's command-line tools; credentials go through the environment, not argv.
void runTool(const FirebirdServer& s, const QString& program, const QStringList& arguments,
             const QByteArray& input, const char* what) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", s.user);
    env.insert("ISC_PASSWORD", s.password);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000))
        throw std::runtime_error(program.toStdString() + " cannot be started");
    tool.write(input);
    // isql-fb reads statements until its input ends, so without this it would go on waiting for
    // more.
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw std::runtime_error(std::string(what) + ": " +
                                 QString::fromLocal8Bit(tool.readAllStandardError()).toStdString());
}

// The empty database every test database of this process is copied from: made once, without forced
// writes. A test database outlives no test, so waiting for the disk on every commit bought nothing and
// made the upgrade tests wait on the disk most of their run.
class Template {
public:
    // The only instance is a static of createFirebirdDatabase(), so this runs at the end of the
    // process; an empty path means no template was completed.
    ~Template() {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    // The lock keeps two threads from making the template at once. path_ is set only after every
    // step has succeeded, so after a failure the next call starts afresh, as it does when the file
    // has vanished.
    QString Path(const FirebirdServer& s) {
        std::lock_guard lock(mutex_);
        if (!path_.isEmpty() && QFile::exists(path_))
            return path_;
        // The process id keeps test programs that share the data folder apart: process 4711 uses
        // template_4711.fdb.
        const QString path =
            QStringLiteral("%1/template_%2.fdb").arg(s.dataDir).arg(QCoreApplication::applicationPid());
        // CREATE DATABASE refuses an existing file, and an earlier process with the same id may
        // have left one.
        QFile::remove(path);
        const QString address = QStringLiteral("%1/%2:%3").arg(s.host).arg(s.port).arg(path);
        runTool(s, QStringLiteral("isql-fb"), {QStringLiteral("-q")},
                QStringLiteral("CREATE DATABASE '%1' DEFAULT CHARACTER SET UTF8;\n").arg(address).toUtf8(),
                "cannot create Firebird database");
        // The setting is stored in the database file itself, so every copy of the template carries
        // it.
        runTool(s, QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), address}, {},
                "cannot switch off forced writes");
        // The server makes the file, but this looks for it in the test's own file system: both
        // must see the same folder.
        if (!QFile::exists(path))
            throw std::runtime_error("cannot create Firebird database " + path.toStdString());
        path_ = path;
        return path_;
    }

private:
    std::mutex mutex_;
    QString path_;
};

} // namespace

QString createFirebirdDatabase(const QString& name) {
    if (!FirebirdServer::available())
        throw std::runtime_error("no Firebird test server (VD_FB_PORT is not set)");
    return createFirebirdDatabase(FirebirdServer::fromEnvironment(), name);
}

QString createFirebirdDatabase(const FirebirdServer& s, const QString& name) {
    // One template serves all servers: the first one asked makes it, and later calls for another
    // server copy the same file into that server's folder.
    static Template empty;
    return copyFirebirdDatabase(s, name, empty.Path(s));
}

QString copyFirebirdDatabase(const FirebirdServer& s, const QString& name, const QString& from) {
    const QString path = s.dataDir + "/" + name + ".fdb";
    // QFile::copy does not overwrite, so a file of that name has to go first.
    QFile::remove(path);
    // Nobody is attached to the database copied (the server closes a database at its last detach), so
    // a copy of its file is a database of its own.
    if (!QFile::copy(from, path))
        throw std::runtime_error("cannot create Firebird database " + path.toStdString());
    // The copy takes over the permissions of its source; a database copied from a read-only file
    // could not be written otherwise.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QString firebirdConnectionString(const FirebirdServer& s, const QString& databasePath) {
    return QStringLiteral("Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;Location=%3/%4:%5;ctype=UTF8")
        .arg(s.user, s.password, s.host)
        .arg(s.port)
        .arg(databasePath);
}

void openFirebirdConnection(const QString& connectionName, const QString& databasePath) {
    openFirebirdConnection(FirebirdServer::fromEnvironment(), connectionName, databasePath);
}

// The connection stays registered under its name even when opening fails and this throws; removing
// it is left to the caller, as start() does for its probe.
void openFirebirdConnection(const FirebirdServer& s, const QString& connectionName,
                            const QString& databasePath) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", connectionName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(databasePath);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!db.open())
        throw std::runtime_error("cannot open Firebird database: " + db.lastError().text().toStdString());
}

// ---- PrivateFirebirdServer ---------------------------------------------------------------------------

struct PrivateFirebirdServer::Process {
    QProcess process;
};

namespace {
const QString firebirdLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString securityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");

// Listening on port 0 makes the system choose a free port; the probe closes on return, which
// leaves the number for the server to bind.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port for a Firebird server");
    return probe.serverPort();
}
} // namespace

// Only lays out the folders and the configuration; no process runs until start(). The root borrows
// the installed package's files by links and keeps its own copies of what differs.
PrivateFirebirdServer::PrivateFirebirdServer(const QString& folder)
    : process_(std::make_unique<Process>()), root_(folder + QStringLiteral("/fbroot")) {
    const FirebirdServer shared = FirebirdServer::fromEnvironment();
    server_.host = QStringLiteral("127.0.0.1");
    server_.port = freePort();
    server_.user = shared.user;
    server_.password = shared.password;
    server_.dataDir = folder + QStringLiteral("/fbdata");
    QDir().mkpath(root_);
    QDir().mkpath(server_.dataDir);
    QDir().mkpath(folder + QStringLiteral("/fblock"));
    for (const char* entry :
         {"firebird.msg", "intl", "lib", "plugins", "UDF", "plugins.conf", "fbtrace.conf"})
        QFile::link(firebirdLibrary + QLatin1Char('/') + QLatin1String(entry),
                    root_ + QLatin1Char('/') + QLatin1String(entry));
    // A copy rather than a link, made writable for the owner, so that the server has a security
    // database of its own and the installed one stays as it is.
    QFile::copy(securityDatabase, root_ + QStringLiteral("/security3.fdb"));
    QFile::setPermissions(root_ + QStringLiteral("/security3.fdb"), QFile::ReadOwner | QFile::WriteOwner);
    QFile conf(root_ + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the private Firebird configuration");
    // Databases outside the data folder are refused. Super mode serves all attachments from one
    // process, so the single signal sent by pause() stops them all.
    conf.write(QStringLiteral(
                   "RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = "
                   "%2/security3.fdb\nDatabaseAccess = Restrict %3\nUdfAccess = None\nServerMode = Super\n")
                   .arg(server_.port)
                   .arg(root_, server_.dataDir)
                   .toUtf8());
    // Opening for writing is enough to create the file; it stays empty, so no aliases are defined.
    QFile(root_ + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_);
    // A lock folder of its own keeps this server's lock files apart from those of other servers on
    // the machine.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), folder + QStringLiteral("/fblock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), folder + QStringLiteral("/fblock"));
    process_->process.setProcessEnvironment(env);
    process_->process.setProgram(QStringLiteral("/usr/sbin/firebird"));
    process_->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->process.setStandardOutputFile(QProcess::nullDevice());
    // The server ends with the test program, however that ends (a signal, a runner's limit): one left
    // behind stopped by pause() would stay stopped for good.
    process_->process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PrivateFirebirdServer::~PrivateFirebirdServer() {
    kill();
}

// Can be called again after kill(): port, root and data folder stay the same. Call it from a
// thread that lives as long as the server is needed, since the death signal set in the constructor
// follows the thread that started the child. When this throws for lack of an answer, the process
// keeps running until kill() or the destructor.
void PrivateFirebirdServer::start(const QString& database) {
    process_->process.start();
    if (!process_->process.waitForStarted(10000))
        throw std::runtime_error("the private Firebird server does not start");
    const QDeadlineTimer deadline(10000);
    const auto answers = [&] {
        QTcpSocket probe;
        probe.connectToHost(server_.host, quint16(server_.port));
        if (!probe.waitForConnected(200))
            return false;
        if (database.isEmpty())
            return true;
        // A server that has just started may answer on its port before it attaches a database.
        const QString name = QStringLiteral("private_server_probe");
        bool attached = true;
        // A refused attachment only means "not yet" here, so the exception ends in false and the
        // loop tries again until the deadline.
        try {
            openFirebirdConnection(server_, name, database);
        } catch (const std::runtime_error&) {
            attached = false;
        }
        // Runs after success and failure alike, as the name is registered in both cases. The
        // argument false keeps the lookup from opening the connection again, and the temporary
        // handle is gone before removeDatabase().
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        return attached;
    };
    while (!deadline.hasExpired()) {
        if (answers())
            return;
        // A closed local port refuses at once, so without the pause the loop would spin.
        QThread::msleep(50);
    }
    throw std::runtime_error("the private Firebird server does not answer on its port");
}

void PrivateFirebirdServer::pause() {
    // Without a running process processId() is 0, and signalling process 0 would stop the test
    // program's own process group.
    if (process_->process.state() == QProcess::Running)
        ::kill(pid_t(process_->process.processId()), SIGSTOP);
}

// SIGCONT does nothing to a process that is not stopped, so resuming twice does no harm.
void PrivateFirebirdServer::resume() {
    if (process_->process.state() == QProcess::Running)
        ::kill(pid_t(process_->process.processId()), SIGCONT);
}

void PrivateFirebirdServer::kill() {
    if (process_->process.state() == QProcess::NotRunning)
        return;
    resume();
    process_->process.kill();
    // Waits for the process to be gone, so that start() can follow directly.
    process_->process.waitForFinished(10000);
}

// A paused server still counts as running, since its process exists.
bool PrivateFirebirdServer::running() const {
    return process_->process.state() == QProcess::Running;
}

// ---- FirebirdServerStop ------------------------------------------------------------------------------

struct FirebirdServerStop::State {
    // The mutex guards both flags: over is set by Resume(), ranOut by the watchdog.
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;
    bool ranOut = false;
    std::thread watchdog;
};

// The server is already stopped when the constructor returns. The watchdog keeps a reference to
// it, so the server must outlive this object.
FirebirdServerStop::FirebirdServerStop(PrivateFirebirdServer& server, int mostMs)
    : state_(std::make_unique<State>()) {
    server.pause();
    State* state = state_.get();
    state->watchdog = std::thread([state, &server, mostMs] {
        {
            std::unique_lock lock(state->mutex);
            // wait_for returns the predicate's last value: over set in time gives ranOut false,
            // while 60000 ms passing without it gives true. The predicate also catches a Resume()
            // that came before the wait began, whose notification would be lost.
            state->ranOut = !state->changed.wait_for(lock, std::chrono::milliseconds(mostMs),
                                                     [state] { return state->over; });
        }
        server.resume();
    });
}

FirebirdServerStop::~FirebirdServerStop() {
    Resume();
}

// Joining means that the server has been resumed and ranOut is final on return. A second call,
// such as the destructor's after an explicit one, finds nothing to join and returns the same
// answer.
bool FirebirdServerStop::Resume() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->over = true;
    }
    state_->changed.notify_all();
    if (state_->watchdog.joinable())
        state_->watchdog.join();
    return ranOut();
}

bool FirebirdServerStop::ranOut() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ranOut;
}

// ---- FirebirdRowHold ---------------------------------------------------------------------------------

struct FirebirdRowHold::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false; // the statement ran or was refused
    bool held = false;
    bool released = false;
    bool ranOut = false;
    QString refusal;
    std::thread thread;
};

// The parameters are copied out as plain values because a Qt database connection may be used only
// in the thread that created it; the thread opens one of its own. The random name keeps several
// holds apart in Qt's global list of connections.
FirebirdRowHold::FirebirdRowHold(const QSqlDatabase& like, const QStringList& statements, int mostMs)
    : state_(std::make_shared<State>()) {
    const QString driver = like.driverName();
    const QString database = like.databaseName();
    const QString host = like.hostName();
    const int port = like.port();
    const QString user = like.userName();
    const QString password = like.password();
    const QString options = like.connectOptions();
    const QString name = QStringLiteral("row_hold_") + QUuid::createUuid().toString(QUuid::Id128);
    state_->thread = std::thread(
        [state = state_, driver, database, host, port, user, password, options, name, statements, mostMs] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
                db.setDatabaseName(database);
                db.setHostName(host);
                db.setPort(port);
                db.setUserName(user);
                db.setPassword(password);
                db.setConnectOptions(options);
                bool held = db.open() && db.transaction();
                QString refusal = db.lastError().text();
                if (held) {
                    QSqlQuery q(db);
                    int rows = 0;
                    for (const QString& statement : statements) {
                        if (!q.exec(statement)) {
                            held = false;
                            refusal = statement + QStringLiteral(": ") + q.lastError().text();
                            break;
                        }
                        // numRowsAffected() is -1 when the count is unknown; taken as 0, it cannot
                        // cancel a row counted before.
                        rows += std::max(q.numRowsAffected(), 0);
                    }
                    // Statements that ran but matched nothing lock nothing, so this counts as a
                    // refusal rather than a hold.
                    if (held && rows == 0) {
                        held = false;
                        refusal = QStringLiteral("no row taken by: ") + statements.join(QStringLiteral("; "));
                    }
                    if (held)
                        refusal.clear();
                }
                std::unique_lock lock(state->mutex);
                state->started = true;
                state->held = held;
                state->refusal = refusal;
                state->changed.notify_all();
                // A refused hold skips the wait and goes straight to the clean-up. The wait gives
                // up the mutex, so holds() and release() can get in meanwhile, and a release()
                // made earlier is seen at once.
                if (held && !state->changed.wait_for(lock, std::chrono::milliseconds(mostMs),
                                                     [&] { return state->released; }))
                    state->ranOut = true;
                // The rollback may take time; holds() and ranOut() should not wait on it.
                lock.unlock();
                if (db.isOpen()) {
                    db.rollback();
                    db.close();
                }
            }
            // db and the query went out of scope with the block above; a connection must not be
            // removed while they still use it.
            QSqlDatabase::removeDatabase(name);
        });
}

FirebirdRowHold::~FirebirdRowHold() {
    release();
}

// Waits without a time limit, as the thread reports both success and refusal. After release() or a
// time-out the result is false although the refusal is empty.
bool FirebirdRowHold::holds(QString* refusal) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->started; });
    if (refusal)
        *refusal = state_->refusal;
    return state_->held && !state_->released && !state_->ranOut;
}

// The rows are free on return, because the join waits for the rollback. Called while the
// statements still run, it waits for them too, since the thread looks at the flag only afterwards.
void FirebirdRowHold::release() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
    if (state_->thread.joinable())
        state_->thread.join();
}

// Turns true just before the rollback, so the rows may stay locked a moment longer.
bool FirebirdRowHold::ranOut() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ranOut;
}

} // namespace testsupport
