/*
 * Reaches an administration server through OLE automation, reads the address it keeps for this
 * application and declares that property when the address is still empty. The constructor of
 * TRDAdminServer makes the connection and reads the address once; RegisterApplication may follow
 * and uses the same admin object. TRDClientServiceSettings joins this with machine registry
 * settings to give a port and a host. Standard exceptions from the server calls end up as text in
 * LastError, so callers check the state instead of catching.
 */
#include "Client/core/multiuser/RDAdminServer.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/system/Registry.h"

namespace {

const QString ServersConnectionProgId = QStringLiteral("ServersConnections.ServersConnection");
const QString AdminProgId = QStringLiteral("AdminServer.Admin");
const QString AdminClassId = QStringLiteral("{094E6008-6816-43E7-A4C3-EFD7E94DE32A}");
const QString RegisterProgId = QStringLiteral("AdminServer.AdminRegisterApplication");
const QString RegisterClassId = QStringLiteral("{10A14A69-C0CB-4EB2-9FD7-7C1AA4217878}");

// Automation errors carry their own message text; for other exceptions what() is read as UTF-8.
QString messageOf(const std::exception& e) {
    if (const auto* a = dynamic_cast<const automation::Error*>(&e))
        return a->message();
    return QString::fromUtf8(e.what());
}

} // namespace

const QString TRDAdminServer::ApplicationId = QStringLiteral("{418F55FF-BD08-42FC-9ECB-D288B3FDF148}");
const QString TRDAdminServer::AddressProperty = QStringLiteral("DORazuvov.Address");

TRDAdminServer::TRDAdminServer(ICustomTracerPtr tracer) : tracer_(std::move(tracer)) {
    // Updated before each step that can throw, so the handler below records which step failed.
    QString operation = QStringLiteral("CreateOleObject(%1)").arg(ServersConnectionProgId);
    try {
        serversConnection_ = automation::createObject<automation::IUnknown>(ServersConnectionProgId);
        trace(QStringLiteral("ok! CreateOleObject(%1)").arg(ServersConnectionProgId));
        // GetOleServer can only be called through IDispatch; without it the admin object is
        // created directly.
        if (serversConnection_.query<automation::IDispatch>()) {
            operation = QStringLiteral("SrvConnection.GetOleObject(%1)").arg(AdminProgId);
            admin_ = getOleServer(AdminProgId, AdminClassId);
            trace(QStringLiteral("ok! GetOleServer"));
        } else {
            trace(QStringLiteral("это не диспатч!"));
            operation = QStringLiteral("CreateOleObject(%1)").arg(AdminProgId);
            admin_ = automation::createObject(AdminProgId);
            trace(QStringLiteral("ok! CreateOleObject(%1)").arg(AdminProgId));
        }
        if (!admin_)
            return;
        // Set before the address is read: if that read fails, Connected() is true while Address()
        // is empty and LastError() names GetAddress.
        connected_ = true;
        operation = QStringLiteral("GetAddress");
        address_ = readAddress();
    } catch (const std::exception& e) {
        recordError(operation, messageOf(e));
    }
}

TRDAdminServer::~TRDAdminServer() = default;

void TRDAdminServer::trace(const QString& text) const {
    if (tracer_)
        tracer_->Trace(text);
}

// Keeps only the latest failure. Both texts are filled in by one arg call, so a "%1" inside a
// message is not replaced.
void TRDAdminServer::recordError(const QString& operation, const QString& message) {
    lastError_ = QStringLiteral("Operation: %1 %2").arg(operation, message);
}

automation::DispatchPtr TRDAdminServer::getOleServer(const QString& progId, const QString& classId) {
    const automation::Dispatch connection(serversConnection_);
    return automation::dispatchOf(
        connection.call("GetOleServer", {QStringLiteral("AdminServer"), progId, classId}));
}

// May throw; both callers run it inside their try block.
QString TRDAdminServer::readAddress() const {
    return automation::Dispatch(admin_).get("AppProperty", {ApplicationId, AddressProperty}).toString();
}

// Does nothing without an admin object. Address() keeps the value read by the constructor,
// whatever happens here.
void TRDAdminServer::RegisterApplication() {
    if (!admin_)
        return;
    try {
        // Read before the declaration: a server that does not know the property yet answers empty.
        if (!readAddress().isEmpty())
            return;
        const automation::Dispatch registration(getOleServer(RegisterProgId, RegisterClassId));
        registration.call("RevisionApplication", {ApplicationId, 0, 0});
        registration.call("AddAppProperty", {AddressProperty, AddressProperty, 0});
        registration.call("Apply");
    } catch (const std::exception& e) {
        recordError(QStringLiteral("Register"), messageOf(e));
    }
}

// ---- Settings ---------------------------------------------------------------------------------------

const QString TRDClientServiceSettings::SettingsKey =
    QStringLiteral("Software\\Vornik\\Vodudorud\\RemoteData");

int TRDClientServiceSettings::PortSetting() {
    const qint64 port = platform::Registry::root(platform::RegistryRoot::LocalMachine)
                            .readInteger(SettingsKey, QStringLiteral("Port"), DefaultPort);
    // The range is checked before narrowing to int: 70000 gives 1199, and 4294967297 does too
    // instead of being cut down to 1.
    return port > 0 && port <= 65535 ? int(port) : DefaultPort;
}

int TRDClientServiceSettings::ConnectTimeoutSetting() {
    const qint64 ms = platform::Registry::root(platform::RegistryRoot::LocalMachine)
                          .readInteger(SettingsKey, QStringLiteral("ConnectTimeout"), DefaultConnectTimeout);
    // Accepts 1 to 600000 ms, that is up to ten minutes; 0 or 600001 gives the default 5000.
    return ms > 0 && ms <= 600000 ? int(ms) : DefaultConnectTimeout;
}

// Contacts the administration server on each construction, without tracing. If that fails, Host
// stays empty and the error text is lost with the local server object.
TRDClientServiceSettings::TRDClientServiceSettings() : Port(PortSetting()) {
    TRDAdminServer server(nullptr);
    server.RegisterApplication();
    Host = server.Address();
}
