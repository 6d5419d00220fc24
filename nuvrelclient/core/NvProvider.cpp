/*
 * Turns the provider interface's calls into virtual operations that derived classes fill in. Where
 * a method runs such an operation, a try block turns whatever it raises into a failure result, so
 * no exception crosses the interface. Execute and GetObject share the provider's single request
 * and response, so a call of either replaces the earlier answer. Initialize has to run before them
 * because it creates both objects; it also enters the provider into the process's list, which the
 * destructor leaves.
 */
#include "nuvrelclient/core/NvProvider.h"

using automation::HResult;
using automation::Ptr;
namespace hr = automation::hr;

namespace {

// A function-level static is built on first use, so the list exists whatever the order in which
// other static objects are set up. It holds plain pointers and owns none of the providers.
QList<TTrelmoProvider*>& providerList() {
    static QList<TTrelmoProvider*> list;
    return list;
}

// Raised by one per provider made in the process; never lowered.
int clientCounter = 0;

} // namespace

QString UnknownClientName() {
    return QStringLiteral("Неизвестное приложение");
}

const QList<TTrelmoProvider*>& TTrelmoProvider::Providers() {
    return providerList();
}

// Meant to run once per object: a second run would enter the same pointer twice and use up another
// number. Numbering starts at 1, so a client number of 0 marks a provider that has not been
// initialised.
void TTrelmoProvider::Initialize() {
    FRequest = trelmo::newRequest();
    FResponse = trelmo::newResponse();
    FClientID = ++clientCounter;
    FClientName = UnknownClientName();
    providerList().append(this);
}

TTrelmoProvider::~TTrelmoProvider() {
    // Leaving the list comes first, so Providers() stops giving out an object that is being torn
    // down. If Initialize never ran, there is no entry and nothing is removed.
    providerList().removeAll(this);
    // The derived part is already destroyed here, so the VClientNameReset call inside resolves to
    // this class's empty version, not to an override.
    ResetClientName();
    FRequest = {};
    FResponse = {};
}

HResult TTrelmoProvider::GetRequest(Ptr<trelmo::IBORequest>& request) {
    request = FRequest;
    return hr::Ok;
}

HResult TTrelmoProvider::Noop() {
    return hr::Ok;
}

HResult TTrelmoProvider::GetSourceID(QString& sourceId) {
    sourceId.clear();
    try {
        sourceId = VGetSourceID();
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::Execute() {
    try {
        // Emptied before the operation, so a failed run cannot leave the previous answer looking
        // like the new one.
        FResponse->clear();
        VRequestExecute(FRequest, FResponse);
        // The request is emptied only after the operation has read it. If the operation raises,
        // these two lines are skipped and the request keeps its attributes and objects.
        FRequest->attributes()->clear();
        FRequest->objects()->clear();
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

// Hands out the provider's own response, not a snapshot: the next Execute or GetObject empties it.
HResult TTrelmoProvider::GetResponse(Ptr<trelmo::IBOResponse>& response) {
    response = FResponse;
    return hr::Ok;
}

HResult TTrelmoProvider::GetObject(const QString& classId, const QString& location, qint32 options,
                                   Ptr<trelmo::IBOObject>& object) {
    object = {};
    try {
        FResponse->clear();
        VGetObject(classId, location, options, FRequest, FResponse);
        // Only the first object of the response is returned. An empty response still answers Ok
        // with a null object, so callers must test the pointer as well as the result.
        if (FResponse->count() > 0)
            object = FResponse->object(0);
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetProperties(const QString&, const QString&,
                                       Ptr<trelmo::IBOObjectCollection>& objects) {
    objects = {};
    return hr::Ok;
}

HResult TTrelmoProvider::Select(bool modal, QString& location, qint32 clientWindow, bool& result) {
    result = false;
    try {
        result = VSelect(modal, location, clientWindow);
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetObjectInfo(const QString& location, QString& classId, QString& objectId) {
    classId.clear();
    objectId.clear();
    try {
        VGetObjectInfo(location, classId, objectId);
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::SetClientName(const QString& name) {
    try {
        // The name is stored before the hook runs, so it stays changed even when the hook raises
        // and the call reports failure.
        FClientName = name;
        VClientNameChanged(FClientID, name);
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::ResetClientName() {
    try {
        FClientName = UnknownClientName();
        VClientNameReset(FClientID);
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetClientID(qint32& clientId) {
    clientId = FClientID;
    return hr::Ok;
}

HResult TTrelmoProvider::GetStatus(qint32& status) {
    status = 0;
    try {
        status = VStatus();
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

// Answers Ok with a null call object, so success here does not mean that there is a call to use.
HResult TTrelmoProvider::NewCall(Ptr<trelmo::IBOCall>& call) {
    call = {};
    return hr::Ok;
}

HResult TTrelmoProvider::ExecuteCall(trelmo::IBOCall*, qint32& errorCode, QString& errorMessage) {
    errorCode = 0;
    errorMessage.clear();
    return hr::Ok;
}

HResult TTrelmoProvider::SelectText(bool, qint32, const QString&, QString& newLocation, bool& result) {
    newLocation.clear();
    result = false;
    return hr::Ok;
}

HResult TTrelmoProvider::GetObjectInfoEx(const QString&, QString& classId, QString& objectId) {
    classId.clear();
    objectId.clear();
    return hr::Ok;
}

HResult TTrelmoProvider::GetObjectEx(const QString&, const QString&, qint32, Ptr<trelmo::IBOObject>& object) {
    object = {};
    return hr::Ok;
}

HResult TTrelmoProvider::GetPropertiesEx(const QString&, const QString&,
                                         Ptr<trelmo::IBOObjectCollection>& objects) {
    objects = {};
    return hr::Ok;
}

// A derived class with members of its own overrides this together with invoke, since the id
// answered here is the one invoke later receives.
HResult TTrelmoProvider::getIdOfName(const QString& name, qint32* dispId) {
    return trelmo::providerIdOfName(name, dispId);
}

HResult TTrelmoProvider::invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                                automation::ErrorInfo* error) {
    return trelmo::invokeProvider(*this, dispId, kind, args, result, error);
}
