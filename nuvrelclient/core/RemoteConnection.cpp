#include "nuvrelclient/core/RemoteConnection.h"

#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "platform/system/Registry.h"

#include <QUrl>

namespace {

bool isWebAddress(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !u.host().isEmpty();
}

QString localServerHost() {
    const QString host = platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
                             .readString(nvserver::HostValue)
                             .trimmed();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

quint16 localServerPort() {
    const qint64 port = platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
                            .readInteger(nvserver::PortValue, nvserver::DefaultPort);
    return port > 0 && port <= 65535 ? quint16(port) : nvserver::DefaultPort;
}

} // namespace

QString ConnectionStringValue(const QString& connectionString, const QString& key) {
    for (const QString& piece : connectionString.split('|', Qt::SkipEmptyParts)) {
        if (!piece.contains(key))
            continue;
        return TrimControls(piece.split('=', Qt::SkipEmptyParts).value(1));
    }
    return {};
}

QString MaskConnectionString(const QString& connectionString) {
    QStringList fields = connectionString.split('|');
    for (QString& field : fields) {
        const qsizetype eq = field.indexOf('=');
        if (eq >= 0 && field.contains(QLatin1String("password"), Qt::CaseInsensitive))
            field = field.left(eq + 1) + QStringLiteral("***");
    }
    return fields.join('|');
}

TRemoteConnection::TRemoteConnection() = default;

TRemoteConnection::~TRemoteConnection() = default;

void TRemoteConnection::SetConnectionParams(const QString& stConnectionString) {
    FConnectionString = stConnectionString;
    const QString kind = ConnectionStringValue(stConnectionString, QStringLiteral("ConnectionType"));
    FConnectionType = kind == QLatin1String("1") ? ctSocket : kind == QLatin1String("2") ? ctWeb : ctDCOM;
    if (FConnectionType == ctDCOM) {
        FDisplayName = stConnectionString;
        SetHost(stConnectionString);
        return;
    }
    FDisplayName = ConnectionStringValue(stConnectionString, QStringLiteral("DisplayName"));
    SetHost(ConnectionStringValue(stConnectionString, QStringLiteral("Host")));
    if (FConnectionType == ctSocket)
        SetPort(StrToInt(ConnectionStringValue(stConnectionString, QStringLiteral("Port"))));
    SetProxy(ConnectionStringValue(stConnectionString, QStringLiteral("Proxy")));
    SetUser(ConnectionStringValue(stConnectionString, QStringLiteral("User")));
    SetPassword(ConnectionStringValue(stConnectionString, QStringLiteral("Password")));
}

QString TRemoteConnection::Host() const {
    switch (FConnectionType) {
    case ctSocket:
        return FSocketHost;
    case ctWeb:
        return FWebURL;
    default:
        return FDCOMHost;
    }
}

void TRemoteConnection::SetHost(const QString& host) {
    switch (FConnectionType) {
    case ctSocket:
        FSocketHost = host;
        break;
    case ctWeb:
        if (!isWebAddress(host))
            throw EAbort(TranslateInterfaceText(
                             QStringLiteral("Недопустимый адрес веб-шлюза: \"%1\". Адрес должен иметь вид "
                                            "http://сервер/путь или https://сервер/путь."))
                             .arg(host));
        FWebURL = host;
        break;
    default:
        FDCOMHost = host;
        break;
    }
}

int TRemoteConnection::Port() const {
    return FConnectionType == ctSocket ? FSocketPort : 0;
}

void TRemoteConnection::SetPort(int port) {
    if (FConnectionType == ctSocket)
        FSocketPort = port;
}

QString TRemoteConnection::Proxy() const {
    return FConnectionType == ctWeb ? FWebProxy : QString();
}
void TRemoteConnection::SetProxy(const QString& v) {
    if (FConnectionType == ctWeb)
        FWebProxy = v;
}
QString TRemoteConnection::User() const {
    return FConnectionType == ctWeb ? FWebUser : QString();
}
void TRemoteConnection::SetUser(const QString& v) {
    if (FConnectionType == ctWeb)
        FWebUser = v;
}
QString TRemoteConnection::Password() const {
    return FConnectionType == ctWeb ? FWebPassword : QString();
}
void TRemoteConnection::SetPassword(const QString& v) {
    if (FConnectionType == ctWeb)
        FWebPassword = v;
}

bool TRemoteConnection::Connected() {
    return FTransport.isOpen();
}

void TRemoteConnection::SetConnected(bool value) {
    if (!value) {
        FTransport.close();
        return;
    }
    if (FTransport.isOpen())
        return;
    switch (FConnectionType) {
    case ctSocket:
        if (FSocketPort <= 0 || FSocketPort > 65535)
            throw automation::Error(
                automation::hr::RpcServerUnavailable,
                QStringLiteral("Недопустимый порт сервера приложений: %1.").arg(FSocketPort));
        FTransport.open(FSocketHost, quint16(FSocketPort), FServerGUID);
        break;
    case ctWeb:
        throw automation::Error(
            automation::hr::RpcServerUnavailable,
            TranslateInterfaceText(QStringLiteral(
                "Соединение через веб-шлюз не поддерживается: укажите соединение по сокету.")));
    default: {
        const QString host = FDCOMHost.trimmed().isEmpty() ? localServerHost() : FDCOMHost.trimmed();
        FTransport.open(host, localServerPort(), FServerGUID);
        break;
    }
    }
    if (!FTransport.server()) {
        FTransport.close();
        throw automation::Error(automation::hr::RpcServerUnavailable);
    }
}

automation::DispatchPtr TRemoteConnection::AppServer() const {
    automation::DispatchPtr server = FTransport.server();
    if (!server)
        throw automation::Error(automation::hr::RpcServerUnavailable);
    return server;
}
