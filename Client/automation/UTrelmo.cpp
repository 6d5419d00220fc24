/*
 * Copies request and response trees between library objects and turns the calls of a provider
 * interface into virtual operations that a derived class fills in. Initialize comes first, since
 * it makes the request and response that later calls use without a check. A client fills the
 * request from GetRequest, runs Execute and reads GetResponse; GetObject and GetProperties write
 * into that same response, so each of these calls discards the reply before it. ExecuteCall,
 * GetObjectEx and GetPropertiesEx work on the request and response of a call object instead. What
 * an operation raises becomes a result code through failFromException.
 */
#include "Client/automation/UTrelmo.h"

#include "Client/base/Localization.h"
#include "Client/core/space/LocationObjects.h"
#include "platform/automation/Result.h"
#include "platform/sql/SqlEngine.h"

using automation::Ptr;
using namespace trelmo;

void CopyRequest(const Ptr<IBORequest>& source, const Ptr<IBORequest>& target) {
    target->setTopic(source->topic());
    CopyAttributes(source->attributes(), target->attributes());
}

// Both collections of the target are replaced, so an error code left in it by an earlier reply
// does not survive the copy.
void CopyResponse(const Ptr<IBOResponse>& source, const Ptr<IBOResponse>& target) {
    CopyObjects(source->objects(), target->objects());
    CopyAttributes(source->attributes(), target->attributes());
}

// Works depth first: an attribute is added by name and value, then its children go into the new
// attribute's own collection. Source and target must be different collections, because the target
// is emptied before the source is read. For A=1 with a child B=2, the target gets A=1 and the
// recursive call then adds B=2 beneath it.
void CopyAttributes(const Ptr<IBOAttributeCollection>& source, const Ptr<IBOAttributeCollection>& target) {
    target->clear();
    if (!source)
        return;
    // The switches belong to the collection its writer filled; a copy without them would tell the
    // caller's reader something else than the writer meant.
    target->setUnitMode(source->unitMode());
    target->setListMode(source->listMode());
    // Trees come from the library, whose readers refuse more than trelmo::maxNesting levels, so the
    // recursion is bounded.
    const int n = source->count();
    for (int i = 0; i < n; ++i) {
        const Ptr<IBOAttribute> from = source->item(i);
        const Ptr<IBOAttribute> to = target->add(from->name(), from->value());
        CopyAttributes(from->attributes(), to->attributes());
    }
}

// An object is added with its identifiers and display name, then CopyAttributes fills its
// attributes and a recursive call its child objects. As in CopyAttributes, passing one collection
// as both arguments would empty it before it is read.
void CopyObjects(const Ptr<IBOObjectCollection>& source, const Ptr<IBOObjectCollection>& target) {
    target->clear();
    if (!source)
        return;
    const int n = source->count();
    for (int i = 0; i < n; ++i) {
        const Ptr<IBOObject> from = source->item(i);
        const Ptr<IBOObject> to = target->add(from->classId(), from->objectId(), from->displayName());
        CopyAttributes(from->attributes(), to->attributes());
        CopyObjects(from->objects(), to->objects());
    }
}

void SetNumberAttribute(const Ptr<IBOAttributeCollection>& attributes, int number) {
    attributes->add(kNumberAttributeName, QString::number(number));
}

// The caption takes the place of the class identifier, so whatever identifier the object had is
// lost. The marker follows the caption directly, with no separator.
void SetCaptionMarked(const Ptr<IBOObject>& object, const QString& caption) {
    object->setClassId(caption + kCaptionMarker);
}

// An absent object is passed over, so callers may hand in what they got without testing it.
void AddPrefixSuffix(const Ptr<IBOObject>& object, const QString& prefix, const QString& suffix) {
    if (!object)
        return;
    if (!prefix.isEmpty())
        object->attributes()->add(QStringLiteral("_Prefix"), prefix);
    if (!suffix.isEmpty())
        object->attributes()->add(QStringLiteral("_Suffix"), suffix);
}

// The limit itself is accepted: 32768 characters pass and 32769 raise. Length is counted in
// QString's UTF-16 units, not in bytes.
void CheckLocationTextLength(const QString& location) {
    if (location.size() > kMaxLocationTextLength)
        throw automation::Error(
            automation::hr::InvalidArgument,
            QStringLiteral("Текст местоположения длиннее %1 символов.").arg(kMaxLocationTextLength));
}

// --- TTrelmoProvider ---

using automation::HResult;
namespace hr = automation::hr;

namespace {

// Raised by one for every provider made in the process and never lowered, so a client number is never
// given twice.
int g_clientCounter = 0;

// Kept as UTF-8 bytes, hence the fromUtf8 at each use. UnknownClientName registers and looks up
// this same text, so the two must stay identical.
const char* const kUnknownClient = "Неизвестное приложение";

// The location's prefix, suffix and object id (SplitLocationText).
struct TSplitLocation {
    QString prefix, suffix, objectId;
    // The length check has to precede the split, so that an oversized text is refused before it is
    // parsed. A raise here leaves the caller's outer handler to answer the call with a failure.
    explicit TSplitLocation(const QString& location) {
        CheckLocationTextLength(location);
        SplitLocationText(location, prefix, suffix, objectId);
    }
};

// A new call object of the library; raises when the library cannot make one.
Ptr<IBOCall> MadeCall() {
    // Callers dereference the result at once, so a null from the library is turned into an error
    // here rather than returned.
    Ptr<IBOCall> call = newCall();
    if (!call)
        throw automation::Error(hr::ClassNotRegistered, QStringLiteral("call"));
    return call;
}

} // namespace

// The text is registered on the first call, through the initialisation of a static, and looked up
// again on each call, so the answer follows whatever LocalizeString gives at that moment.
QString UnknownClientName() {
    static const bool registered = [] {
        SetResStringGroup(QStringLiteral("UTrelmo"));
        RegisterResString(QString::fromUtf8(kUnknownClient));
        // The group is a setting that outlives this call; it is put back so that texts registered
        // later do not land in this unit's group.
        SetResStringGroup({});
        return true;
    }();
    Q_UNUSED(registered)
    return LocalizeString(QString::fromUtf8(kUnknownClient));
}

void TTrelmoProvider::Initialize() {
    FRequest = newRequest();
    FResponse = newResponse();
    // Checked before the counter is raised, so a failed Initialize uses up no client number.
    if (!FRequest || !FResponse)
        throw automation::Error(hr::ClassNotRegistered, QStringLiteral("request/response"));
    // The first provider gets 1, which leaves 0 to mean a provider that was not initialised.
    FClientID = ++g_clientCounter;
    FClientName = UnknownClientName();
}

TTrelmoProvider::~TTrelmoProvider() {
    // ResetClientName catches what is raised inside it, so no exception leaves the destructor. The
    // derived part is already destroyed here, so VClientNameReset resolves to this class's empty
    // version.
    ResetClientName();
}

// A provider that does not override this answers false to Select and leaves the location as it
// came.
bool TTrelmoProvider::VSelect(bool, QString&, qint32) {
    return false;
}

// Writes to the provider's shared response, not to the response of a call object passed to
// ExecuteCall.
void TTrelmoProvider::VSetError(qint32 Code, const QString& Text) {
    FResponse->setError(Code, Text);
}

// With this default the object returned by GetObject carries just its class, its id and the prefix
// and suffix.
void TTrelmoProvider::VFillObject(const QString&, const QString&, qint32, const Ptr<IBORequest>&,
                                  const Ptr<IBOResponse>&, const Ptr<IBOObject>&) {}

void TTrelmoProvider::VGetProperties(const QString&, const QString&, const Ptr<IBOResponse>&,
                                     const Ptr<IBORequest>&) {}

void TTrelmoProvider::VClientNameChanged(int, const QString&) {}

void TTrelmoProvider::VClientNameReset(int) {}

HResult TTrelmoProvider::GetRequest(Ptr<IBORequest>& request) {
    // Hands out the provider's own request, not a copy: what the client writes into it is what
    // Execute reads.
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
        sourceId.clear();
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::Execute() {
    try {
        // The old reply goes first, so that a failing operation cannot leave the previous answer
        // to be read as the new one.
        FResponse->clear();
        VRequestExecute(FRequest, FResponse);
        // Emptied after success so that the next request does not inherit these values. The topic
        // is not touched, and when the operation raises, the request keeps its contents.
        FRequest->attributes()->clear();
        FRequest->objects()->clear();
        return hr::Ok;
    } catch (...) {
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetResponse(Ptr<IBOResponse>& response) {
    response = FResponse;
    return hr::Ok;
}

// Produces two results from one location: the reply in the shared response, and a separate object
// built here and filled by VFillObject. Both get the prefix and suffix, while the operations see
// the bare object id. Errors in the second part cost the client the object but not the reply,
// except for a database error, which fails the whole call.
HResult TTrelmoProvider::GetObject(const QString& classId, const QString& location, qint32 options,
                                   Ptr<IBOObject>& object) {
    object = {};
    try {
        FResponse->clear();
        const TSplitLocation split(location);
        VGetObject(classId, split.objectId, options, FRequest, FResponse);
        try {
            // An empty reply has no first object to mark, hence the count test.
            if (FResponse->count() > 0)
                AddPrefixSuffix(FResponse->object(0), split.prefix, split.suffix);
        } catch (const platform::sql::SqlError&) {
            throw;
        } catch (...) {
            // The reply stands without the prefix and suffix.
        }
        try {
            const Ptr<IBOObject> standalone = newObject();
            if (standalone) {
                standalone->setClassId(classId);
                standalone->setObjectId(split.objectId);
                VFillObject(classId, split.objectId, options, FRequest, FResponse, standalone);
                AddPrefixSuffix(standalone, split.prefix, split.suffix);
                object = standalone;
            }
        } catch (const platform::sql::SqlError&) {
            // This handler must stand before the catch-all, which would otherwise swallow the
            // database error and report success.
            throw; // a read the database turned down is the client's error code, never "no object"
        } catch (...) {
            object = {};
        }
        return hr::Ok;
    } catch (...) {
        object = {};
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetProperties(const QString& classId, const QString& objectId,
                                       Ptr<IBOObjectCollection>& objects) {
    objects = {};
    try {
        FResponse->clear();
        VGetProperties(classId, objectId, FResponse, FRequest);
        // The client receives the collection of the shared response, so it has to be read before
        // the next call that clears that response.
        objects = FResponse->objects();
        return hr::Ok;
    } catch (...) {
        objects = {};
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::Select(bool modal, QString& location, qint32 clientWindow, bool& result) {
    result = false;
    try {
        // The location is both input and output here. It is checked as it came in, before the
        // operation can replace it.
        CheckLocationTextLength(location);
        result = VSelect(modal, location, clientWindow);
        return hr::Ok;
    } catch (...) {
        result = false;
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetObjectInfo(const QString& location, QString& classId, QString& objectId) {
    classId.clear();
    objectId.clear();
    try {
        CheckLocationTextLength(location);
        GetLocationClassAndIDEx(location, classId, objectId);
        return hr::Ok;
    } catch (...) {
        classId.clear();
        objectId.clear();
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::SetClientName(const QString& name) {
    try {
        // The name is stored before the operation is told, so it stays changed even when
        // VClientNameChanged raises and the call fails.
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
        status = 0;
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::NewCall(Ptr<IBOCall>& call) {
    call = {};
    try {
        call = MadeCall();
        return hr::Ok;
    } catch (...) {
        call = {};
        return automation::failFromException();
    }
}

// Runs a request that the client filled in its own call object, as Execute does with the shared
// pair. An error the operation wrote into the reply comes back through the two output arguments
// while the call itself succeeds: a reply with errorcode 5 gives errorCode 5 and hr::Ok. An
// exception gives a failure result with both outputs emptied.
HResult TTrelmoProvider::ExecuteCall(IBOCall* call, qint32& errorCode, QString& errorMessage) {
    errorCode = 0;
    errorMessage.clear();
    try {
        if (!call)
            throw automation::Error(hr::InvalidPointer, QStringLiteral("call"));
        const Ptr<IBORequest> request = call->request();
        const Ptr<IBOResponse> response = call->response();
        response->clear();
        VRequestExecute(request, response);
        const Ptr<IBOAttributeCollection> attributes = response->attributes();
        if (const Ptr<IBOAttribute> code = attributes->find(QStringLiteral("errorcode"))) {
            errorCode = code->asInteger();
            // Taken out once read, so that the error travels in the output argument and does not
            // also appear among the reply's data.
            attributes->remove(QStringLiteral("errorcode"));
        }
        if (const Ptr<IBOAttribute> message = attributes->find(QStringLiteral("errormessage"))) {
            errorMessage = message->value();
            attributes->remove(QStringLiteral("errormessage"));
        }
        request->attributes()->clear();
        request->objects()->clear();
        return hr::Ok;
    } catch (...) {
        errorCode = 0;
        errorMessage.clear();
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::SelectText(bool modal, qint32 clientWindow, const QString& location,
                                    QString& newLocation, bool& result) {
    newLocation.clear();
    result = false;
    try {
        CheckLocationTextLength(location);
        result = VSelectText(modal, clientWindow, location, newLocation);
        return hr::Ok;
    } catch (...) {
        newLocation.clear();
        result = false;
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetObjectInfoEx(const QString& location, QString& classId, QString& objectId) {
    return GetObjectInfo(location, classId, objectId);
}

// Unlike GetObject, answers the first object of the reply itself and does not call VFillObject. A
// reply without objects is a success with no object.
HResult TTrelmoProvider::GetObjectEx(const QString& classId, const QString& location, qint32 options,
                                     Ptr<IBOObject>& object) {
    object = {};
    try {
        const Ptr<IBOCall> call = MadeCall();
        const TSplitLocation split(location);
        const Ptr<IBOResponse> response = call->response();
        VGetObject(classId, split.objectId, options, call->request(), response);
        if (response->count() > 0) {
            try {
                AddPrefixSuffix(response->object(0), split.prefix, split.suffix);
            } catch (const platform::sql::SqlError&) {
                // Rethrown ahead of the catch-all for the same reason as in GetObject: a database
                // error must fail the call.
                throw;
            } catch (...) {
                // The object goes without them.
            }
            object = response->object(0);
        }
        return hr::Ok;
    } catch (...) {
        object = {};
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::GetPropertiesEx(const QString& classId, const QString& objectId,
                                         Ptr<IBOObjectCollection>& objects) {
    objects = {};
    try {
        const Ptr<IBOCall> call = MadeCall();
        VGetProperties(classId, objectId, call->response(), call->request());
        // The collection comes from a call made for this request alone, so later calls on the
        // provider do not clear it.
        objects = call->response()->objects();
        return hr::Ok;
    } catch (...) {
        objects = {};
        return automation::failFromException();
    }
}

HResult TTrelmoProvider::getIdOfName(const QString& name, qint32* dispId) {
    return providerIdOfName(name, dispId);
}

HResult TTrelmoProvider::invoke(qint32 dispId, int kind, QVariantList& args, QVariant* result,
                                automation::ErrorInfo* error) {
    return invokeProvider(*this, dispId, kind, args, result, error);
}
