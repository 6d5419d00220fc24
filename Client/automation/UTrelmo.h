#pragma once

#include "platform/trelmo/Provider.h"
#include "platform/trelmo/Trelmo.h"

#include <QString>

// What the automation server shares with the request/response library: the Options bits of the
// type library and the helpers that copy requests and responses between library objects.

// The Options of object replies (meanings in ComRequestTools.h).
enum Options : int {
    optGetProperties = 1,
    optGetSizes = 2,
    optGetParentObject = 4,
    optLegacyObjectAsRoot = 8,
    optExcludeInherited = 16,
    optGetTypoSizes = 32,
    optAbility = 64,
    optHideInherited = 128,
    optExternalClassifier = 256,
    optComposites = 512,
};

// Name and attributes; the request's objects are not copied.
void CopyRequest(const automation::Ptr<trelmo::IBORequest>& source,
                 const automation::Ptr<trelmo::IBORequest>& target);
// Objects, then attributes: an error travels as the attributes "errorcode" and "errormessage".
void CopyResponse(const automation::Ptr<trelmo::IBOResponse>& source,
                  const automation::Ptr<trelmo::IBOResponse>& target);
// Target is cleared, then gets every attribute of source in order (name, text value, children, and
// the collection's two reader switches). Source none leaves target empty.
void CopyAttributes(const automation::Ptr<trelmo::IBOAttributeCollection>& source,
                    const automation::Ptr<trelmo::IBOAttributeCollection>& target);
// Target is cleared, then gets every object of source in order with its attributes and children.
void CopyObjects(const automation::Ptr<trelmo::IBOObjectCollection>& source,
                 const automation::Ptr<trelmo::IBOObjectCollection>& target);

// The two markers the library reads: a numbered attribute (a list's start 0 and end 1) and the
// caption carried in an object's class identifier.
inline const QString kNumberAttributeName = QStringLiteral("{AC7BCE06-5458-4191-9BD1-8E975C142377}");
inline const QString kCaptionMarker = QStringLiteral("{6BD88E22-0D4E-47F4-8057-5AEB21C921C5}");
void SetNumberAttribute(const automation::Ptr<trelmo::IBOAttributeCollection>& attributes, int number);
void SetCaptionMarked(const automation::Ptr<trelmo::IBOObject>& object, const QString& caption);

// Adds "_Prefix" and "_Suffix" to the object's attributes, each only when it is not empty.
void AddPrefixSuffix(const automation::Ptr<trelmo::IBOObject>& object, const QString& prefix,
                     const QString& suffix);

// The longest location text an automation client may pass; a longer one is refused before anything
// reads it.
inline constexpr int kMaxLocationTextLength = 32 * 1024;
// Raises automation::Error (hr::InvalidArgument) with a Russian text for a text over the cap.
void CheckLocationTextLength(const QString& location);

// The provider interface of the program turned into virtual operations: its own request and
// response, the client's number and name. Every interface method catches what its operation raises
// and answers it as the call's failure; output arguments are cleared first. The connection object of
// the automation server (TCOMClient) fills the operations in.
class TTrelmoProvider : public automation::Object<TTrelmoProvider, trelmo::ITrelmoProvider> {
public:
    using HResult = automation::HResult;
    template <class T> using Ptr = automation::Ptr<T>;

    ~TTrelmoProvider() override;

    // Creates the request and response and numbers the client; the creating code calls it once
    // after construction (derived classes extend it).
    virtual void Initialize();

    const Ptr<trelmo::IBORequest>& Request() const { return FRequest; }
    const Ptr<trelmo::IBOResponse>& Response() const { return FResponse; }
    int ClientID() const { return FClientID; }
    const QString& ClientName() const { return FClientName; }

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
    virtual int VStatus() { return 0; }
    virtual bool VSelect(bool Modal, QString& Location, qint32 ClientWindow);
    virtual bool VSelectText(bool Modal, qint32 ClientWindow, const QString& Location,
                             QString& NewLocation) = 0;
    virtual void VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) = 0;
    virtual void VSetError(qint32 Code, const QString& Text);
    virtual void VRequestExecute(const Ptr<trelmo::IBORequest>& Request,
                                 const Ptr<trelmo::IBOResponse>& Response) = 0;
    virtual QString VGetSourceID() { return {}; }
    virtual void VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                            const Ptr<trelmo::IBORequest>& Request,
                            const Ptr<trelmo::IBOResponse>& Response) = 0;
    virtual void VFillObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                             const Ptr<trelmo::IBORequest>& Request, const Ptr<trelmo::IBOResponse>& Response,
                             const Ptr<trelmo::IBOObject>& Object);
    virtual void VGetProperties(const QString& ClassID, const QString& ObjectID,
                                const Ptr<trelmo::IBOResponse>& Response,
                                const Ptr<trelmo::IBORequest>& Request);
    virtual void VClientNameChanged(int ClientID, const QString& Name);
    virtual void VClientNameReset(int ClientID);

private:
    Ptr<trelmo::IBORequest> FRequest;
    Ptr<trelmo::IBOResponse> FResponse;
    int FClientID = 0;
    QString FClientName;
};

// The name a client has until it names itself.
QString UnknownClientName();
