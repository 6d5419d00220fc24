#pragma once

#include "nuvrelclient/core/NvTypeLibrary.h"

// The request-provider base of the library's main object: its own request and response, the client's
// number and name, and the provider interface turned into virtual operations. Every interface method
// catches what its operation raises and answers it as the call's failure. Object lookups take the
// location as it stands; properties, call objects and the extended forms answer empty.
class TTrelmoProvider : public automation::Object<TTrelmoProvider, nvtlb::INuvrelProvider> {
public:
    using HResult = automation::HResult;
    template <class T> using Ptr = automation::Ptr<T>;

    ~TTrelmoProvider() override;

    // Creates the request and response, numbers the client and enters the provider into the process's
    // list. Derived classes extend it; the creating code calls it once after construction.
    virtual void Initialize();

    Ptr<trelmo::IBORequest> Request() const { return FRequest; }
    Ptr<trelmo::IBOResponse> Response() const { return FResponse; }
    int ClientID() const { return FClientID; }
    QString ClientName() const { return FClientName; }
    // The live providers of the process, in order of creation.
    static const QList<TTrelmoProvider*>& Providers();

    // ---- ITrelmoProvider
    HResult GetRequest(Ptr<trelmo::IBORequest>& request) override;
    HResult Noop() override;
    HResult GetSourceID(QString& sourceId) override;
    HResult Execute() override;
    HResult GetResponse(Ptr<trelmo::IBOResponse>& response) override;
    HResult GetObject(const QString& classId, const QString& location, qint32 options,
                      Ptr<trelmo::IBOObject>& object) override;
    HResult GetProperties(const QString& classId, const QString& objectId,
                          Ptr<trelmo::IBOObjectCollection>& objects) override;
    HResult Select(bool modal, QString& location, qint32 clientWindow, bool& result) override;
    HResult GetObjectInfo(const QString& location, QString& classId, QString& objectId) override;
    HResult SetClientName(const QString& name) override;
    HResult ResetClientName() override;
    HResult GetClientID(qint32& clientId) override;
    HResult GetStatus(qint32& status) override;
    HResult NewCall(Ptr<trelmo::IBOCall>& call) override;
    HResult ExecuteCall(trelmo::IBOCall* call, qint32& errorCode, QString& errorMessage) override;
    HResult SelectText(bool modal, qint32 clientWindow, const QString& location, QString& newLocation,
                       bool& result) override;
    HResult GetObjectInfoEx(const QString& location, QString& classId, QString& objectId) override;
    HResult GetObjectEx(const QString& classId, const QString& location, qint32 options,
                        Ptr<trelmo::IBOObject>& object) override;
    HResult GetPropertiesEx(const QString& classId, const QString& objectId,
                            Ptr<trelmo::IBOObjectCollection>& objects) override;

    // ---- late binding of the provider interface
    HResult getIdOfName(const QString& name, qint32* dispId) override;
    HResult invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                   automation::ErrorInfo* error) override;

protected:
    TTrelmoProvider() = default;

    // The virtual operations, in this order.
    virtual void VRequestExecute(const Ptr<trelmo::IBORequest>& Request,
                                 const Ptr<trelmo::IBOResponse>& Response) = 0;
    virtual QString VGetSourceID() { return {}; }
    virtual void VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                            const Ptr<trelmo::IBORequest>& Request,
                            const Ptr<trelmo::IBOResponse>& Response) = 0;
    virtual bool VSelectText(bool Modal, qint32 ClientWindow, const QString& Location,
                             QString& NewLocation) = 0;
    virtual bool VSelect(bool Modal, QString& Location, qint32 ClientWindow) {
        Q_UNUSED(Modal)
        Q_UNUSED(Location)
        Q_UNUSED(ClientWindow)
        return false;
    }
    virtual void VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) = 0;
    virtual void VClientNameChanged(int ClientID, const QString& Name) {
        Q_UNUSED(ClientID)
        Q_UNUSED(Name)
    }
    virtual void VClientNameReset(int ClientID) { Q_UNUSED(ClientID) }
    virtual int VStatus() { return 0; }

private:
    Ptr<trelmo::IBORequest> FRequest;
    Ptr<trelmo::IBOResponse> FResponse;
    int FClientID = 0;
    QString FClientName;
};

// The name a client has until it names itself.
QString UnknownClientName();
