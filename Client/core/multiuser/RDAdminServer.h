#pragma once

#include "Client/base/TracerIntf.h"

#include "platform/automation/Dispatch.h"

#include <QString>

// The link to the outside administration server, which keeps the remote-data service's address as a
// property of this application. Failures are recorded in LastError, never raised.
class TRDAdminServer {
public:
    static const QString ApplicationId;
    static const QString AddressProperty;

    explicit TRDAdminServer(ICustomTracerPtr tracer);
    ~TRDAdminServer();

    // Declares the address property at the server when the server does not know it yet.
    void RegisterApplication();
    bool Connected() const { return connected_; }
    QString Address() const { return address_; }
    QString LastError() const { return lastError_; }

private:
    void trace(const QString& text) const;
    void recordError(const QString& operation, const QString& message);
    automation::DispatchPtr getOleServer(const QString& progId, const QString& classId);
    QString readAddress() const;

    ICustomTracerPtr tracer_;
    automation::Ptr<automation::IUnknown> serversConnection_;
    automation::DispatchPtr admin_;
    bool connected_ = false;
    QString address_;
    QString lastError_;
};

// Where the remote-data service listens: the port (a machine setting, 1199 unless set) and the host
// the administration server names (empty when it names none).
class TRDClientServiceSettings {
public:
    static constexpr int DefaultPort = 1199;
    static constexpr int DefaultConnectTimeout = 5000;
    // Machine settings of the link: "Port" and "ConnectTimeout" (ms).
    static const QString SettingsKey;
    static int PortSetting();
    static int ConnectTimeoutSetting();

    TRDClientServiceSettings();

    int Port = DefaultPort;
    QString Host;
};
