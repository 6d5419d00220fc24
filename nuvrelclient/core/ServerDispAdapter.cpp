/*
 * Turns typed C++ calls into late-bound calls on the parts server's automation object, and reads
 * the results back as text, numbers or further objects. A named request runs in a fixed order:
 * NewRequest empties the server's one request object and sets the topic, the Add methods fill it,
 * ExecuteRequest sends it, and the Response readers pick the reply apart. The request and the
 * reply live on the server object, not here, so calls share that state and the next request must
 * not start before the reply is read. The methods are const because only the remote state changes.
 * The class model part looks up, creates and deletes entities, which are linked to each other by
 * handle.
 */
#include "nuvrelclient/core/ServerDispAdapter.h"

#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/SystemLog.h"
#include "platform/trelmo/Trelmo.h"

using automation::Dispatch;
namespace ids = nvserver::dispid;
namespace ent = nvserver::entity;
namespace tr = trelmo::dispid;

namespace {
// The document kind the ban calls name.
const QString banDocument = QStringLiteral("3DSolid");
// The fixed storage codes the index entries are filed under.
const QString indexStorage1 = QStringLiteral("BASE_A7F0AD867BEC4A57");
// AddIndexClass and UpdateIndexClass both pass the two codes side by side, this one second, so an
// entry keeps the same pair when it is updated.
const QString indexStorage2 = QStringLiteral("BASE_F1FB68A47112403E");
} // namespace

TServerDispAdapter::~TServerDispAdapter() = default;

// The level is read only here, so SetLevel may be called at any time before the line leaves scope,
// and the text carries whatever Ok and Append added by then. It also runs while an exception
// unwinds, which is how a failed request still gets its line, without "...ok". A destructor is
// noexcept by default, so an exception escaping from a log function would end the program.
TServerDispAdapter::TRequestLine::~TRequestLine() {
    switch (level_) {
    case TLogLevel::Fatal:
        LogFatalTo(text_);
        break;
    case TLogLevel::Error:
        LogErrorTo(text_);
        break;
    case TLogLevel::Warning:
        LogWarningTo(text_);
        break;
    case TLogLevel::Event:
        LogEventTo(text_);
        break;
    }
}

// The strict counterpart of GetResponseObject: valid indexes are 0 to count - 1, so with an empty
// response even index 0 raises BadIndex. The response is fetched once, so that the count and the
// item come from the same object.
Dispatch TServerDispAdapter::RequireResponseObject(int inObj) const {
    const Dispatch response = Response();
    const int count = GetResponseObjCount(response);
    if (inObj < 0 || inObj >= count)
        throw automation::Error(
            automation::hr::BadIndex,
            QStringLiteral("В ответе сервера нет объекта %1 (объектов: %2).").arg(inObj).arg(count));
    return response.getObject(tr::response::Item, {inObj});
}

// A variant holding an object also gives empty text, so a caller cannot tell that case from a null
// or an empty string.
QString TServerDispAdapter::VarText(const QVariant& v) {
    if (!v.isValid() || v.isNull() || automation::holdsObject(v))
        return {};
    return automation::variantToString(v);
}

QVariant TServerDispAdapter::ServerGet(qint32 id, QVariantList args) const {
    return Server().get(id, std::move(args));
}

QVariant TServerDispAdapter::ServerCall(qint32 id, QVariantList args) const {
    return Server().call(id, std::move(args));
}

Dispatch TServerDispAdapter::Request() const {
    return Server().getObject(ids::Request);
}

Dispatch TServerDispAdapter::Response() const {
    return Server().getObject(ids::Response);
}

// Sends what the request object holds at this moment; attributes and objects must be added before
// it, and Response is read after it.
void TServerDispAdapter::ExecuteRequest() const {
    ServerCall(ids::ExecuteRequest);
}

// Changes the topic alone; attributes and objects already in the request stay and are sent with
// it. NewRequest is the one that starts clean.
void TServerDispAdapter::SetTopic(const QString& stTopicName) const {
    Request().put(tr::request::Topic, stTopicName);
}

void TServerDispAdapter::NewRequest(const QString& stTopicName) const {
    const Dispatch request = Request();
    request.getObject(tr::request::Attributes).call(tr::collection::Clear);
    request.getObject(tr::request::Objects).call(tr::collection::Clear);
    request.put(tr::request::Topic, stTopicName);
}

Dispatch TServerDispAdapter::AddRequestAttribute(const QString& stAttrName,
                                                 const QString& stAttrValue) const {
    return Request()
        .getObject(tr::request::Attributes)
        .callObject(tr::attributes::Add, {stAttrName, stAttrValue});
}

// The returned object is what AddObjectAttribute takes, to hang attributes on this object rather
// than on the request itself.
Dispatch TServerDispAdapter::AddRequestObject(const QString& ClassID, const QString& ObjectID,
                                              const QString& DispName) const {
    return Request()
        .getObject(tr::request::Objects)
        .callObject(tr::objects::Add, {ClassID, ObjectID, DispName});
}

Dispatch TServerDispAdapter::AddObjectAttribute(const Dispatch& AIBOObject, const QString& attrName,
                                                const QString& attrValue) const {
    return AIBOObject.getObject(tr::object::Attributes)
        .callObject(tr::attributes::Add, {attrName, attrValue});
}

int TServerDispAdapter::GetResponseObjCount() const {
    return GetResponseObjCount(Response());
}

// For a caller that already holds the response: the count is read from that object without
// fetching the response from the server again.
int TServerDispAdapter::GetResponseObjCount(const Dispatch& aResp) const {
    return automation::variantToInt(aResp.get(tr::response::Count));
}

Dispatch TServerDispAdapter::GetResponseObject(int inObj) const {
    return GetResponseObject(Response(), inObj);
}

// Only an empty response is caught here, giving a null object the caller can test with isNull. The
// index is handed on unchecked, so a caller that needs the range checked uses
// RequireResponseObject.
Dispatch TServerDispAdapter::GetResponseObject(const Dispatch& aResp, int inObj) const {
    if (GetResponseObjCount(aResp) < 1)
        return {};
    return aResp.getObject(tr::response::Item, {inObj});
}

// Object inObj must exist: unlike GetResponseObject, this does not look at the response count
// first.
int TServerDispAdapter::GetResponseAttrCount(int inObj) const {
    return automation::variantToInt(Response()
                                        .getObject(tr::response::Item, {inObj})
                                        .getObject(tr::object::Attributes)
                                        .get(tr::collection::Count));
}

Dispatch TServerDispAdapter::GetResponseAttribute(int inObj, int inAttr) const {
    return Response()
        .getObject(tr::response::Item, {inObj})
        .getObject(tr::object::Attributes)
        .getObject(tr::collection::Item, {inAttr});
}

// The child and attribute positions are fixed at 0 and 1, counted from zero. A call with (2, 5, 7)
// thus reads object 2, its child 0 and that child's attribute 1, so the object needs at least one
// child with two attributes.
Dispatch TServerDispAdapter::GetResponseObjectObjectAttribute(int inObj1, int, int) const {
    return Response()
        .getObject(tr::response::Item, {inObj1})
        .getObject(tr::object::Objects)
        .getObject(tr::collection::Item, {0})
        .getObject(tr::object::Attributes)
        .getObject(tr::collection::Item, {1});
}

int TServerDispAdapter::Status() const {
    return automation::variantToInt(ServerGet(ids::Status));
}

QString TServerDispAdapter::GetLastError() const {
    return VarText(ServerCall(ids::GetLastError));
}

QString TServerDispAdapter::GetDBOptions() const {
    return VarText(ServerCall(ids::GetDBOptions));
}

QString TServerDispAdapter::VaultPath() const {
    return VarText(ServerGet(ids::VaultPath));
}

Dispatch TServerDispAdapter::GetObject(const QString& ClassID, const QString& ObjectID, int Options) const {
    return Dispatch(ServerCall(ids::GetObject, {ClassID, ObjectID, Options}));
}

// ClassID and ObjectID go in with their current values and come back through the argument list,
// which callRef passes by reference. They are assigned only after the call returns, so when it
// raises, the caller's strings are unchanged.
void TServerDispAdapter::GetObjectInfo(const QString& SmallLoc, QString& ClassID, QString& ObjectID) const {
    QVariantList args{SmallLoc, ClassID, ObjectID};
    Server().callRef(ids::GetObjectInfo, args);
    ClassID = VarText(args[1]);
    ObjectID = VarText(args[2]);
}

void TServerDispAdapter::SetTool(const QString& stTool, const QString& stExt) const {
    ServerCall(ids::SetTool, {stTool, stExt});
}

QVariant TServerDispAdapter::PutFile(const QString& stLocation, const QString& stFileName,
                                     const QVariant& vaData, bool boIsAssy, bool boIsHead,
                                     int inSourceFormat) const {
    return ServerCall(ids::PutFile, {stLocation, stFileName, vaData, boIsAssy, boIsHead, inSourceFormat});
}

// Shared by BanClass and UnBanClass, which differ only in the identifier. RetCode and RetMess
// travel both ways as arguments 2 and 3, and are handed back as raw variants, not as texts. If the
// call raises, both keep their old values.
void TServerDispAdapter::BanCall(qint32 id, const QString& AOID, QVariant& RetCode, QVariant& RetMess) const {
    QVariantList args{AOID, banDocument, RetCode, RetMess};
    Server().callRef(id, args);
    RetCode = args[2];
    RetMess = args[3];
}

void TServerDispAdapter::BanClass(const QString& AOID, QVariant& RetCode, QVariant& RetMess) const {
    BanCall(ids::BanClass, AOID, RetCode, RetMess);
}

void TServerDispAdapter::UnBanClass(const QString& AOID, QVariant& RetCode, QVariant& RetMess) const {
    BanCall(ids::UnBanClass, AOID, RetCode, RetMess);
}

// Asks about the same document kind that BanCall names, so the list matches what BanClass and
// UnBanClass change.
QString TServerDispAdapter::GetBanClasses(bool boGetClasses, bool GetOrtClasses) const {
    return VarText(ServerCall(ids::GetBanClasses, {banDocument, boGetClasses, GetOrtClasses}));
}

void TServerDispAdapter::IdentClass(const QString& AName, const QString& AOID) const {
    ServerCall(ids::IdentClass, {AName, AOID});
}

QString TServerDispAdapter::GetIndexAttrTypes(const QString& AClassTypeIDs) const {
    return VarText(ServerCall(ids::GetIndexAttrTypes, {AClassTypeIDs}));
}

QString TServerDispAdapter::GetIndexFolders() const {
    return VarText(ServerCall(ids::GetIndexFolders));
}

// Arguments are matched by position. The leading 0 and the two closing zeros are fixed, and the
// storage codes stand between the parent and the picture. The list has ten items, one fewer than
// UpdateIndexClass sends, so the two cannot share one list.
int TServerDispAdapter::AddIndexClass(const QString& ClassCode, const QString& ClassName,
                                      const QString& ClassDescription, const QString& ParentCode,
                                      const QString& PicPah) const {
    return automation::variantToInt(
        ServerCall(ids::AddIndexClass, {0, ClassCode, ClassName, ClassDescription, ParentCode, indexStorage1,
                                        indexStorage2, PicPah, 0, 0}));
}

void TServerDispAdapter::DelIndexClass(int IndexID) const {
    ServerCall(ids::DelIndexClass, {IndexID});
}

QString TServerDispAdapter::GetIndexClassesForAttrTypes(int APartType, const QString& AttrTypesList) const {
    return VarText(ServerCall(ids::GetIndexClassesForAttrTypes, {APartType, AttrTypesList}));
}

QString TServerDispAdapter::GetIndexClassTypesForFolders(const QString& FoldersCommonIDs) const {
    return VarText(ServerCall(ids::GetIndexClassTypesForFolders, {FoldersCommonIDs}));
}

void TServerDispAdapter::SetIndexParentFolder(int NodeIndexID, const QString& AParentOID) const {
    ServerCall(ids::SetIndexParentFolder, {NodeIndexID, AParentOID});
}

void TServerDispAdapter::SetIndexParentFolderForClass(int NodeIndexID, int ParentIndexID) const {
    ServerCall(ids::SetIndexParentFolderForClass, {NodeIndexID, ParentIndexID});
}

// Eleven items by position: the index and the part type come first, then the node's own texts, and
// the storage codes again stand just before the picture.
void TServerDispAdapter::UpdateIndexClass(int NodeIndexID, int APartType, const QString& NodeOID,
                                          const QString& NodeName, const QString& NodeDescription,
                                          const QString& ParentOID, const QString& NodeImage) const {
    ServerCall(ids::UpdateIndexClass, {NodeIndexID, APartType, NodeOID, NodeName, NodeDescription, ParentOID,
                                       indexStorage1, indexStorage2, NodeImage, 0, 0});
}

void TServerDispAdapter::UpdateIndexFolder(int AnIndexID, const QString& AOID, const QString& AParentOID,
                                           const QString& AName, const QString& ADescription) const {
    ServerCall(ids::UpdateIndexFolder, {AnIndexID, AOID, AParentOID, AName, ADescription});
}

QString TServerDispAdapter::GetIndexNVClasses() const {
    return VarText(ServerCall(ids::GetIndexNVClasses));
}

QString TServerDispAdapter::GetIndexUserClasses() const {
    return VarText(ServerCall(ids::GetIndexUserClasses));
}

void TServerDispAdapter::ClearUsage() const {
    ServerCall(ids::ClearUsage);
}

int TServerDispAdapter::GetUsedPartsCount(const QString& AOID) const {
    return automation::variantToInt(ServerCall(ids::GetUsedPartsCount, {AOID}));
}

void TServerDispAdapter::SetUsed(const QString& ALocation, int AUsage) const {
    ServerCall(ids::SetUsed, {ALocation, AUsage});
}

void TServerDispAdapter::SetPartCode(const QString& APartShortLocation, const QString& ANewCode) const {
    ServerCall(ids::SetPartCode, {APartShortLocation, ANewCode});
}

QString TServerDispAdapter::GetPartCode(const QString& APartShortLocation) const {
    return VarText(ServerCall(ids::GetPartCode, {APartShortLocation}));
}

QString TServerDispAdapter::GetPartUsed(const QString& AShortLocation) const {
    return VarText(ServerCall(ids::GetPartUsed, {AShortLocation}));
}

QString TServerDispAdapter::GetUsedParts(const QString& AOID) const {
    return VarText(ServerCall(ids::GetUsedParts, {AOID}));
}

// The mask is passed on exactly as given, here and in the other searches by code; matching it is
// left to the server.
QString TServerDispAdapter::FindPartsByCode(const QString& AMask) const {
    return VarText(ServerCall(ids::FindPartsByCode, {AMask}));
}

QString TServerDispAdapter::GetPartsByIDs(const QString& AUsageListIDs) const {
    return VarText(ServerCall(ids::GetPartsByIDs, {AUsageListIDs}));
}

QString TServerDispAdapter::FindClassesByCode(const QString& CodeMask) const {
    return VarText(ServerCall(ids::FindClassesByCode, {CodeMask}));
}

QString TServerDispAdapter::FindPartsByCodeAndClass(const QString& CodeMask, const QString& ClassOID) const {
    return VarText(ServerCall(ids::FindPartsByCodeAndClass, {CodeMask, ClassOID}));
}

// The second argument is an empty slot that the server fills through callRef. Its content is
// returned as the raw variant, since VarText would turn an object into empty text.
QVariant TServerDispAdapter::GetFXCPrew2(const QString& AFXCMethodResponseXML) const {
    QVariantList args{AFXCMethodResponseXML, QVariant()};
    Server().callRef(ids::GetFXCPrew2, args);
    return args[1];
}

// ForcePackage and DeleteFXCGMClass call this themselves. ForceMethod and CreateGMClass do not, so
// their caller decides when to save and can cover several new entities with one call.
void TServerDispAdapter::SaveModelChanges() const {
    ServerCall(ids::SaveModelChanges);
}

// The order matters: reading Entity performs the lookup, and EntityFound then tells how it went,
// so no other lookup may come between the two. On a miss the object already obtained is dropped
// and a null one returned. The kind of entity is not checked: PackageByID given the identifier of
// a class returns that class.
Dispatch TServerDispAdapter::EntityByID(const QString& ID) const {
    const Dispatch entity(ServerGet(ids::Entity, {ID}));
    if (automation::variantToInt(ServerGet(ids::EntityFound)) == 0)
        return {};
    return entity;
}

// Finds or creates. When PackID is already known, PackName and RootPackage are ignored: the
// existing package is neither renamed nor moved, and nothing is saved.
Dispatch TServerDispAdapter::ForcePackage(const QString& PackID, const QString& PackName,
                                          const Dispatch& RootPackage) const {
    if (const Dispatch existing = PackageByID(PackID); !existing.isNull())
        return existing;
    const Dispatch pack = RootPackage.callObject(ent::CreatePackage);
    pack.put(ent::Name, PackName);
    pack.put(ent::PackageText8, QString());
    pack.call(ent::LinkPackage, {RootPackage.get(ent::Handle)});
    pack.put(ent::PictureOrText9, QString());
    // The identifier is what makes the next ForcePackage with this PackID find the package instead
    // of creating a second one.
    pack.call(ent::SetIdentifier, {PackID});
    SaveModelChanges();
    return pack;
}

// Finds or creates, like ForcePackage; an existing method is returned as it is, whatever the other
// arguments say. BaseMethodID must name a method present in the model, because the handle of the
// lookup result is read without a null test.
Dispatch TServerDispAdapter::ForceMethod(const QString& MethID, const QString& MethName,
                                         const QString& MethPathToBody, const Dispatch& AGMClass,
                                         const QString& BaseMethodID, bool isAbstract,
                                         const Dispatch& PMethPackage) const {
    if (const Dispatch existing = MethodByID(MethID); !existing.isNull())
        return existing;
    const Dispatch base = MethodByID(BaseMethodID);
    // CreateMethod gives back an entry, and the method itself is the entry's Target.
    // DeleteFXCGMClass goes through the same step when it walks a class's methods.
    const Dispatch method =
        PMethPackage.callObject(ent::CreateMethod, {base.get(ent::Handle)}).getObject(ent::Target);
    method.call(ent::SetIdentifier, {MethID});
    method.put(ent::IsAbstract, isAbstract);
    method.call(ent::LinkMethodClass, {AGMClass.get(ent::Handle)});
    method.put(ent::Name, MethName);
    method.put(ent::MethodBodyPath, MethPathToBody);
    return method;
}

// Does not look for an existing class first, unlike the Force methods, so a caller that may meet a
// known ClassCode asks GMClassByID beforehand. All three objects passed in must be non-null, as
// each is used directly.
Dispatch TServerDispAdapter::CreateGMClass(const QString& ClassCode, const QString& ClassName,
                                           const QString& ImagePAth, const Dispatch& RootClassif,
                                           const Dispatch& RootPackage, const Dispatch& ParentClass) const {
    const Dispatch cls = RootPackage.callObject(ent::CreateClass);
    cls.call(ent::LinkParentClass, {ParentClass.get(ent::Handle)});
    cls.call(ent::LinkClassification, {RootClassif.get(ent::Handle)});
    cls.call(ent::SetIdentifier, {ClassCode});
    cls.put(ent::Name, ClassName);
    cls.put(ent::PictureOrText9, ImagePAth);
    return cls;
}

// A missing class counts as success, so deleting the same class twice gives true both times; the
// second call changes and saves nothing.
bool TServerDispAdapter::DeleteFXCGMClass(const QString& ClassID) const {
    const Dispatch cls = GMClassByID(ClassID);
    if (cls.isNull())
        return true;
    Dispatch method3D, method2D;
    const int count = automation::variantToInt(cls.get(ent::MethodCount));
    for (int i = 0; i < count; ++i) {
        const Dispatch entry = cls.getObject(ent::MethodAt, {i});
        const QString name = VarText(entry.get(ent::Name));
        // Names are compared exactly, case included. Methods with other names are left alone, and
        // if a name occurs twice the later entry is the one kept.
        if (name == QLatin1String("Teskar 3D"))
            method3D = entry.getObject(ent::Target);
        else if (name == QLatin1String("Teskar 2D"))
            method2D = entry.getObject(ent::Target);
    }
    // Deletion waits until the walk is over, so that it cannot shift the indexes MethodAt is
    // using. A method that was not found stays null and is skipped.
    for (const Dispatch& m : {method3D, method2D})
        if (!m.isNull() && !automation::variantToBool(m.get(ent::IsAbstract)))
            m.call(ent::Delete);
    // The class goes last, because its methods are reached through it. The save follows even when
    // this gives false, so method deletions already made are kept.
    const bool deleted = automation::variantToBool(cls.call(ent::Delete));
    SaveModelChanges();
    return deleted;
}

QString TServerDispAdapter::GetHotSpotAttrs(const QString& aNodeOID) const {
    TRequestLine line(QStringLiteral("REQUEST GetHotSpotAttrCodes(ObjectCode=\"%1\")").arg(aNodeOID));
    NewRequest(nvserver::topic::GetHotSpotAttrCodes);
    AddRequestAttribute(QStringLiteral("PartCode"), aNodeOID);
    ExecuteRequest();
    // Marks only that the server executed the request. If the reply then holds no object,
    // RequireResponseObject raises, yet the logged line still ends in "...ok".
    line.Ok();
    QString result;
    const Dispatch attrs = RequireResponseObject(0).getObject(tr::object::Attributes);
    const int n = automation::variantToInt(attrs.get(tr::collection::Count));
    // Values "A1" and "B2" give "A1, B2, ", with the separator after the last one too. An object
    // without attributes gives an empty text, and an attribute with a null value still adds its
    // separator.
    for (int i = 0; i < n; ++i)
        result += VarText(attrs.getObject(tr::collection::Item, {i}).get(tr::attribute::Value)) +
                  QStringLiteral(", ");
    return result;
}
