#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/remotedata/Connection.h"

#include <QString>
#include <QUuid>

// Which transport reaches the parts server. The socket kind is the real one here: our remote-data
// protocol over TCP to host and port. The DCOM kind (and the empty string) reaches the named computer,
// else the configured local server, on the configured port (PartsServerProtocol.h). The web kind keeps
// its settings but cannot be opened: no web gateway speaks the protocol.
enum TConnectionType { ctDCOM = 0, ctSocket = 1, ctWeb = 2 };

// The value of a key in a connection string: the first "|"-separated field whose key (the text before
// its "=", trimmed of characters below code 33) is the key, case-sensitive. A value in double quotes
// (a quote inside doubled) is taken as written, "|" and "=" included; otherwise the value is the
// field's second "="-separated piece, trimmed of characters below code 33. The key must be the whole
// key: a key text inside another field (a display name holding "Host") is no match.
QString ConnectionStringValue(const QString& connectionString, const QString& key);
// One field "key=value" as ConnectionStringValue reads it back unchanged: a value holding "|", "=", a
// double quote or characters below code 33 at its ends is written in double quotes.
QString ConnectionStringField(const QString& key, const QString& value);
// The string with the password values replaced by "***", for logs and messages.
QString MaskConnectionString(const QString& connectionString);

class TRemoteConnection {
public:
    TRemoteConnection();
    ~TRemoteConnection();
    TRemoteConnection(const TRemoteConnection&) = delete;
    TRemoteConnection& operator=(const TRemoteConnection&) = delete;

    // Fields separated by "|", each key=value: "ConnectionType" (1 socket, 2 web, anything else DCOM),
    // "DisplayName", "Host", "Port", "Proxy", "User", "Password". A DCOM string is the computer name as
    // a whole. A socket "Port" that is no integer raises EConvertError; a web host that is no HTTP or
    // HTTPS address raises EAbort (the previous host stays).
    void SetConnectionParams(const QString& stConnectionString);

    const QString& ConnectionString() const { return FConnectionString; }
    const QString& DisplayName() const { return FDisplayName; }
    TConnectionType ConnectType() const { return FConnectionType; }
    void SetConnectType(TConnectionType type) { FConnectionType = type; }

    // The computer name (DCOM), the address (socket) or the URL (web) of the current kind.
    QString Host() const;
    void SetHost(const QString& host);
    // Sockets only; 0 for the other kinds.
    int Port() const;
    void SetPort(int port);
    // The web kind only; empty for the others, whose writes are ignored.
    QString Proxy() const;
    void SetProxy(const QString& v);
    QString User() const;
    void SetUser(const QString& v);
    QString Password() const;
    void SetPassword(const QString& v);

    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& v) { FServerName = v; }
    const QUuid& ServerGUID() const { return FServerGUID; }
    void SetServerGUID(const QUuid& v) { FServerGUID = v; }

    bool Connected();
    // True opens the current kind (raising the transport's automation::Error); false closes.
    void SetConnected(bool value);
    // The server object; raises hr::RpcServerUnavailable when there is none.
    automation::DispatchPtr AppServer() const;
    automation::DispatchPtr DispServer() const { return AppServer(); }

    // Time limits of the transport, in milliseconds.
    remotedata::Connection& Transport() { return FTransport; }

private:
    QString FConnectionString;
    QString FDisplayName;
    TConnectionType FConnectionType = ctDCOM;
    QString FDCOMHost;
    QString FSocketHost;
    int FSocketPort = 0;
    QString FWebURL;
    QString FWebProxy;
    QString FWebUser;
    QString FWebPassword;
    QString FServerName;
    QUuid FServerGUID;
    remotedata::Connection FTransport;
};
