#pragma once

#include "platform/trelmo/Trelmo.h"

// The provider interface of request/response servers: a client gets the provider's own request, fills
// it, executes it and reads the provider's response; or works with call objects, object lookups and
// selection dialogs. Both servers implement it (the catalogue program out of process, the parts client
// in process); the late binding below serves them both, and a bus proxy keeps the provider's request
// and response on the client's side (providerMirroredMembers).
namespace trelmo {

using automation::HResult;

namespace dispid::provider {
constexpr qint32 GetRequest = 1;        // () -> request
constexpr qint32 Noop = 2;              // ()
constexpr qint32 GetSourceID = 3;       // () -> text
constexpr qint32 Execute = 4;           // ()
constexpr qint32 GetResponse = 5;       // () -> response
constexpr qint32 GetObject = 6;         // (classId, location, options) -> object
constexpr qint32 GetProperties = 7;     // (classId, objectId) -> object collection
constexpr qint32 Select = 8;            // (modal, var location, clientWindow) -> Boolean
constexpr qint32 GetObjectInfo = 9;     // (location, var classId, var objectId)
constexpr qint32 SetClientName = 10;    // (name)
constexpr qint32 ResetClientName = 11;  // ()
constexpr qint32 GetClientID = 12;      // () -> integer
constexpr qint32 GetStatus = 13;        // () -> integer
constexpr qint32 NewCall = 101;         // () -> call object
constexpr qint32 ExecuteCall = 102;     // (call, var errorCode, var errorMessage)
constexpr qint32 SelectText = 103;      // (modal, clientWindow, location, var newLocation) -> Boolean
constexpr qint32 GetObjectInfoEx = 104; // as GetObjectInfo
constexpr qint32 GetObjectEx = 105;     // as GetObject
constexpr qint32 GetPropertiesEx = 106; // as GetProperties
} // namespace dispid::provider

// Members whose objects a bus client keeps locally: the provider's own request and response.
QList<qint32> providerMirroredMembers();

// Early-bound methods return result codes; a failure's text goes to the thread's error info
// (automation::fail, automation::failFromException). Output arguments are cleared first.
class ITrelmoProvider : public automation::IDispatch {
public:
    using Base = automation::IDispatch;
    static constexpr QUuid iid = automation::uuid("{B57C3F55-8C78-437F-AEFD-911FC1A3617A}");

    virtual HResult GetRequest(Ptr<IBORequest>& request) = 0;
    virtual HResult Noop() = 0;
    virtual HResult GetSourceID(QString& sourceId) = 0;
    virtual HResult Execute() = 0;
    virtual HResult GetResponse(Ptr<IBOResponse>& response) = 0;
    virtual HResult GetObject(const QString& classId, const QString& location, qint32 options,
                              Ptr<IBOObject>& object) = 0;
    virtual HResult GetProperties(const QString& classId, const QString& objectId,
                                  Ptr<IBOObjectCollection>& objects) = 0;
    virtual HResult Select(bool modal, QString& location, qint32 clientWindow, bool& result) = 0;
    virtual HResult GetObjectInfo(const QString& location, QString& classId, QString& objectId) = 0;
    virtual HResult SetClientName(const QString& name) = 0;
    virtual HResult ResetClientName() = 0;
    virtual HResult GetClientID(qint32& clientId) = 0;
    virtual HResult GetStatus(qint32& status) = 0;
    virtual HResult NewCall(Ptr<IBOCall>& call) = 0;
    virtual HResult ExecuteCall(IBOCall* call, qint32& errorCode, QString& errorMessage) = 0;
    virtual HResult SelectText(bool modal, qint32 clientWindow, const QString& location, QString& newLocation,
                               bool& result) = 0;
    virtual HResult GetObjectInfoEx(const QString& location, QString& classId, QString& objectId) = 0;
    virtual HResult GetObjectEx(const QString& classId, const QString& location, qint32 options,
                                Ptr<IBOObject>& object) = 0;
    virtual HResult GetPropertiesEx(const QString& classId, const QString& objectId,
                                    Ptr<IBOObjectCollection>& objects) = 0;
};

// Late binding of ITrelmoProvider for its implementers: getIdOfName and invoke of a provider class
// forward here (after handling ids of their own, if they extend the interface).
HResult providerIdOfName(const QString& name, qint32* dispId);
HResult invokeProvider(ITrelmoProvider& provider, qint32 dispId, int kind, QVariantList& args,
                       QVariant* result, automation::ErrorInfo* error);
bool isProviderMember(qint32 dispId);

} // namespace trelmo
