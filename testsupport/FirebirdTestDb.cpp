#include "testsupport/FirebirdTestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <mutex>
#include <stdexcept>

namespace testsupport {

bool FirebirdServer::available() {
    return !qEnvironmentVariableIsEmpty("VD_FB_PORT") && !qEnvironmentVariableIsEmpty("VD_FB_DIR");
}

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
    ~Template() {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    QString Path(const FirebirdServer& s) {
        std::lock_guard lock(mutex_);
        if (!path_.isEmpty() && QFile::exists(path_))
            return path_;
        const QString path =
            QStringLiteral("%1/template_%2.fdb").arg(s.dataDir).arg(QCoreApplication::applicationPid());
        QFile::remove(path);
        const QString address = QStringLiteral("%1/%2:%3").arg(s.host).arg(s.port).arg(path);
        runTool(s, QStringLiteral("isql-fb"), {QStringLiteral("-q")},
                QStringLiteral("CREATE DATABASE '%1' DEFAULT CHARACTER SET UTF8;\n").arg(address).toUtf8(),
                "cannot create Firebird database");
        runTool(s, QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), address}, {},
                "cannot switch off forced writes");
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
    const FirebirdServer s = FirebirdServer::fromEnvironment();
    const QString path = s.dataDir + "/" + name + ".fdb";
    QFile::remove(path);
    // Nobody is attached to the template between tests (the server closes a database at its last
    // detach), so a copy of its file is a database of its own.
    static Template empty;
    if (!QFile::copy(empty.Path(s), path))
        throw std::runtime_error("cannot create Firebird database " + path.toStdString());
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void openFirebirdConnection(const QString& connectionName, const QString& databasePath) {
    const FirebirdServer s = FirebirdServer::fromEnvironment();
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

} // namespace testsupport
