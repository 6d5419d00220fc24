#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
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

QString createFirebirdDatabase(const QString& name) {
    if (!FirebirdServer::available())
        throw std::runtime_error("no Firebird test server (VD_FB_PORT is not set)");
    const FirebirdServer s = FirebirdServer::fromEnvironment();
    const QString path = s.dataDir + "/" + name + ".fdb";
    QFile::remove(path);
    // isql reads the statement from stdin; credentials go through the environment, not argv.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", s.user);
    env.insert("ISC_PASSWORD", s.password);
    isql.setProcessEnvironment(env);
    isql.start("isql-fb", {"-q"});
    if (!isql.waitForStarted(10000))
        throw std::runtime_error("isql-fb cannot be started");
    const QString sql =
        QString("CREATE DATABASE '%1/%2:%3' DEFAULT CHARACTER SET UTF8;\n").arg(s.host).arg(s.port).arg(path);
    isql.write(sql.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    if (isql.exitCode() != 0 || !QFile::exists(path))
        throw std::runtime_error("cannot create Firebird database: " +
                                 QString::fromLocal8Bit(isql.readAllStandardError()).toStdString());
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
