/*
 * Turns a bar-separated connection string into the settings of one of three connection kinds and
 * opens the link to the parts server with them. The parsing and quoting functions at the top are a
 * matched pair, so a value containing bars, equals signs or quotes survives a round trip. The
 * connection object keeps separate fields per kind, and its accessors work on those of the current
 * kind, so the kind has to be set before the other settings. Settings do nothing to the transport
 * until the connection is switched on; after that the server object is taken from the transport.
 */
#include "nuvrelclient/core/RemoteConnection.h"

#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "platform/system/Registry.h"
#include "platform/system/SecretMask.h"

#include <QUrl>

namespace {

bool isWebAddress(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !u.host().isEmpty();
}

// A missing or blank setting ends as an empty text after trimming and gives this computer.
QString localServerHost() {
    const QString host = platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
                             .readString(nvserver::HostValue)
                             .trimmed();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

quint16 localServerPort() {
    const qint64 port = platform::RegistryKey(platform::RegistryRoot::LocalMachine, nvserver::OptionsKey)
                            .readInteger(nvserver::PortValue, nvserver::DefaultPort);
    // The range is checked on the 64-bit number before narrowing: 65747 cast to quint16 would
    // silently become 211. Values outside 1 to 65535 give the default port.
    return port > 0 && port <= 65535 ? quint16(port) : nvserver::DefaultPort;
}

} // namespace

namespace {

// The space (32) counts as a control here, so blanks around values are skipped too.
bool isControl(QChar c) {
    return c.unicode() < 33;
}

// Reads a double-quoted value starting at its opening quote; i ends after the closing quote (at the
// text's end when there is none).
QString readQuoted(const QString& s, qsizetype& i) {
    QString value;
    for (++i; i < s.size(); ++i) {
        if (s[i] != '"') {
            value += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
            value += '"';
            // Steps over the second quote of a doubled pair, which stands for one quote in the
            // value: "a""b" reads as a"b.
            ++i;
        } else {
            ++i;
            break;
        }
    }
    return value;
}

} // namespace

// Returns the value of the first field with that key, compared with letter case. An absent key and
// an empty value both give an empty text, so callers can't tell them apart.
QString ConnectionStringValue(const QString& connectionString, const QString& key) {
    const QString& s = connectionString;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype fieldEnd = [&] {
            const qsizetype bar = s.indexOf('|', i);
            return bar < 0 ? s.size() : bar;
        }();
        const qsizetype eq = s.indexOf('=', i);
        // The field has no equals sign of its own; the one found belongs to a later field. In
        // "abc|Host=x" the bar is at 3 and the sign at 8, so reading resumes at 4.
        if (eq < 0 || eq > fieldEnd) {
            i = fieldEnd + 1;
            continue;
        }
        // An unwanted field is still read to its end, because a bar inside its quoted value must
        // not be taken for the start of the next field.
        const bool wanted = TrimControls(s.mid(i, eq - i)) == key;
        qsizetype v = eq;
        while (v < s.size() && (s[v] == '=' || isControl(s[v])))
            ++v;
        QString value;
        if (v < s.size() && s[v] == '"') {
            value = readQuoted(s, v);
            // The end found earlier may be a bar within the quotes, so the search restarts after
            // the closing quote. In Host="a|b"|Port=5 the first bar is at 7, but the next field
            // starts at 11.
            const qsizetype bar = s.indexOf('|', v);
            i = (bar < 0 ? s.size() : bar) + 1;
        } else {
            // An unquoted value also stops at a further equals sign: "Host=a=b" gives "a".
            const qsizetype end = std::min(fieldEnd, [&] {
                const qsizetype next = s.indexOf('=', v);
                return next < 0 ? s.size() : next;
            }());
            value = TrimControls(s.mid(v, end - v));
            i = fieldEnd + 1;
        }
        if (wanted)
            return value;
    }
    return {};
}

QString ConnectionStringField(const QString& key, const QString& value) {
    const bool plain = !value.contains('|') && !value.contains('=') && !value.contains('"') &&
                       (value.isEmpty() || (!isControl(value.front()) && !isControl(value.back())));
    // Quotes are needed where the reader would split, cut or trim the value: a|b is written as
    // key="a|b". The key itself is written unchanged.
    if (plain)
        return key + '=' + value;
    QString quoted = value;
    quoted.replace('"', QStringLiteral("\"\""));
    return key + QStringLiteral("=\"") + quoted + '"';
}

QString MaskConnectionString(const QString& connectionString) {
    return platform::maskSecrets(connectionString, u"|");
}

TRemoteConnection::TRemoteConnection() = default;

TRemoteConnection::~TRemoteConnection() = default;

void TRemoteConnection::SetConnectionParams(const QString& stConnectionString) {
    FConnectionString = stConnectionString;
    const QString kind = ConnectionStringValue(stConnectionString, QStringLiteral("ConnectionType"));
    // Set first, since the setters below choose their field by it. A missing or unknown kind
    // counts as DCOM, for which the whole string is the host.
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
        // Checked before storing, so a refused address leaves the previous one in place.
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

// Does nothing when already open, so changed settings take effect only after closing and opening
// again.
void TRemoteConnection::SetConnected(bool value) {
    if (!value) {
        FTransport.close();
        return;
    }
    if (FTransport.isOpen())
        return;
    switch (FConnectionType) {
    case ctSocket:
        // The port is stored unchecked as an int; this keeps the cast below from wrapping it.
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
        // Even when the string names another computer, the port comes from this machine's
        // settings.
        const QString host = FDCOMHost.trimmed().isEmpty() ? localServerHost() : FDCOMHost.trimmed();
        FTransport.open(host, localServerPort(), FServerGUID);
        break;
    }
    }
    if (!FTransport.server()) {
        // Closed before raising, so that a link without a server object isn't left open.
        FTransport.close();
        throw automation::Error(automation::hr::RpcServerUnavailable);
    }
}

// Raises instead of returning null, so callers can use the result without a check.
automation::DispatchPtr TRemoteConnection::AppServer() const {
    automation::DispatchPtr server = FTransport.server();
    if (!server)
        throw automation::Error(automation::hr::RpcServerUnavailable);
    return server;
}
