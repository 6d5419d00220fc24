#pragma once

#include "platform/automation/Unknown.h"

#include <QList>
#include <QString>

// What the parts client and a parts server agree on: the server's identity, its dispatch identifiers
// and the topics of its requests. The fixture parts server of the tests includes this same header, so
// the client and the stand-in server cannot drift apart.
namespace nvserver {

inline const QString ServerName = QStringLiteral("NuvrelServer.NuvrelServerProvider");
constexpr QUuid ServerGUID = automation::uuid("{1E0D0848-957C-4C84-AD2D-60B7E1FA44FD}");

// Where the DCOM kind of connection string (and the empty string) finds the server: the computer it
// names, else the machine setting "Host" of "Software\Vornik\Nuvrel\Server\Options" (else this
// computer), always on the port of the machine setting "Port" (else DefaultPort).
constexpr quint16 DefaultPort = 211;
inline const QString OptionsKey = QStringLiteral("Software\\Vornik\\Nuvrel\\Server\\Options");
inline const QString HostValue = QStringLiteral("Host");
inline const QString PortValue = QStringLiteral("Port");
// The data link the server works on; the index functions point it at the caller's for a run.
inline const QString DataLinkValue = QStringLiteral("DATALINK");

// The server object (INVSYSTEMDisp). "get" reads a property, "put" writes one, "call" calls a method.
namespace dispid {
// call: executes the current request into the current response (emptied first), then empties the
// request, so that the client fills a fresh one for every request
constexpr qint32 ExecuteRequest = 3;
constexpr qint32 Response = 4;            // get: the server's current response
constexpr qint32 GetObject = 5;           // call (class id, object id, options): object
constexpr qint32 Status = 7;              // get: 0 when ready
constexpr qint32 Request = 9;             // get: the server's current request
constexpr qint32 GetObjectInfo = 10;      // call (small location, var class id, var object id)
constexpr qint32 SaveModelChanges = 16;   // call
constexpr qint32 Entity = 17;             // get (id): model entity
constexpr qint32 VaultPath = 18;          // get: text
constexpr qint32 SetTool = 20;            // call (tool, extension)
constexpr qint32 PutFile = 21;            // call (location, file name, data, is assembly, is head, format)
constexpr qint32 GetLastError = 22;       // call: text
constexpr qint32 BanClass = 23;           // call (oid, document, var code, var message)
constexpr qint32 UnBanClass = 24;         // call (oid, document, var code, var message)
constexpr qint32 GetBanClasses = 26;      // call (document, classes, ort classes): text
constexpr qint32 IdentClass = 301;        // call (name, oid)
constexpr qint32 GetIndexAttrTypes = 306; // call (class type ids): text
constexpr qint32 GetIndexFolders = 311;   // call: text
constexpr qint32 AddIndexClass = 314;     // call (10 values): index id
constexpr qint32 DelIndexClass = 315;     // call (index id)
constexpr qint32 GetIndexClassesForAttrTypes = 316;  // call (part type, attr types): text
constexpr qint32 GetIndexClassTypesForFolders = 318; // call (folder ids): text
constexpr qint32 SetIndexParentFolder = 319;         // call (index id, parent oid)
constexpr qint32 SetIndexParentFolderForClass = 320; // call (index id, parent index id)
constexpr qint32 UpdateIndexClass = 322;             // call (11 values)
constexpr qint32 UpdateIndexFolder = 324;            // call (5 values)
constexpr qint32 GetIndexNVClasses = 326;            // call: text
constexpr qint32 GetIndexUserClasses = 327;          // call: text
// Extra parameters (user attributes). The server reserves 328 to 332, 334 and 337 to 339 for them;
// this is the use the client and the fixture server make of that range (334 and 337 to 339 unused).
constexpr qint32 AddExtraParamDesc = 328;             // call (name, code, type, data, system flag)
constexpr qint32 SetExtraValue = 329;                 // call (value index, value)
constexpr qint32 GetExtraParams = 330;                // call: text (XML data packet)
constexpr qint32 GetExtraValuedParams = 331;          // call (instance id): text (XML data packet)
constexpr qint32 SetParentFolderForExtraParams = 332; // call (parent oid, small location)
constexpr qint32 GetDBOptions = 333;                  // call: key=value lines
constexpr qint32 ClearUsage = 340;                    // call
constexpr qint32 GetUsedPartsCount = 341;             // call (oid): integer
constexpr qint32 SetUsed = 342;                       // call (location, usage)
constexpr qint32 SetPartCode = 343;                   // call (short location, code)
constexpr qint32 GetPartCode = 344;                   // call (short location): text
constexpr qint32 GetPartUsed = 345;                   // call (short location): text
constexpr qint32 GetUsedParts = 346;                  // call (oid): text
constexpr qint32 FindPartsByCode = 347;               // call (mask): text
constexpr qint32 GetPartsByIDs = 348;                 // call (usage ids): text
constexpr qint32 FindClassesByCode = 349;             // call (mask): text
constexpr qint32 FindPartsByCodeAndClass = 350;       // call (mask, class oid): text
constexpr qint32 GetFXCPrew2 = 352;                   // call (method response XML, var preview)
constexpr qint32 EntityFound = 353;                   // get: whether the last Entity lookup found one
} // namespace dispid

// The members of the server object whose objects the client keeps as copies.
inline QList<qint32> mirroredMembers() {
    return {dispid::Request, dispid::Response};
}

// Objects of the server's class model (IENTITYDisp and its kin).
namespace entity {
constexpr qint32 Name = 1610743808;        // get/put: the standard name property
constexpr qint32 CreatePackage = 1;        // call on a package: new package
constexpr qint32 CreateClass = 2;          // call on a package: new part class
constexpr qint32 Target = 2;               // get on a method entry of a class: the method
constexpr qint32 Parent = 2;               // get on a classification node: its parent
constexpr qint32 Identifier = 6;           // get: the entity's identifier
constexpr qint32 Description = 7;          // get; put on a saved fastener set's class: its description
constexpr qint32 PackageText8 = 8;         // put on a new package: text
constexpr qint32 PictureOrText9 = 9;       // put: a package's text, a class's picture path
constexpr qint32 ClassificationNode = 17;  // get on a part class
constexpr qint32 IsAbstract = 18;          // get/put on a method
constexpr qint32 Handle = 24;              // get: the entity's handle, for the linking calls
constexpr qint32 MethodCount = 25;         // get on a part class
constexpr qint32 MethodAt = 26;            // get (index) on a part class: method entry
constexpr qint32 MethodBodyPath = 36;      // put on a method
constexpr qint32 Delete = 115;             // call: Boolean
constexpr qint32 LinkParentClass = 302;    // call (handle) on a new class
constexpr qint32 LinkClassification = 303; // call (handle) on a class or node
constexpr qint32 LinkMethodClass = 304;    // call (handle) on a new method
constexpr qint32 CreateMethod = 305;       // call (base method handle) on a package: method entry
constexpr qint32 LinkPackage = 401;        // call (handle) on a new package
constexpr qint32 SetIdentifier = 2022;     // call (id)
constexpr qint32 FXCLocationText = 2201;   // get/put on a saved fastener set's class: its location text
// What the index builder walks. The numbers are shared between kinds as the server shares them: on a
// classification node 3, 4 and 5 reach its contents, on a part class 3 and 4 its attribute definitions.
constexpr qint32 NodeClassCount = 14; // call on a classification node: number of its part classes
constexpr qint32 NodeClassAt = 3;     // get (index) on a classification node: part class
constexpr qint32 NodeChildCount = 4;  // call on a classification node: number of child nodes
constexpr qint32 NodeChildAt = 5;     // get (index) on a classification node: child node
constexpr qint32 AttrDefCount = 3;    // get on a part class: number of attribute definitions
constexpr qint32 AttrDefAt = 4;       // get (index) on a part class: attribute definition
constexpr qint32 AttrValueType = 2;   // get on an attribute definition: "real" or another word
constexpr qint32 AttrKind = 7;        // get on an attribute definition: "UserAttribute" or another
// get: what the entity is (entitykind). The server's own interface identities cannot be asked over
// the remote-data protocol, so the entity answers its kind through this member.
constexpr qint32 EntityKind = 2100;
} // namespace entity

namespace entitykind {
constexpr int Other = 0;
constexpr int PartClass = 1;          // a part class
constexpr int ClassificationNode = 2; // a folder of the classification
} // namespace entitykind

// Topics of the named requests, and the marks of the key-value text ("complexattr").
namespace topic {
inline const QString GetMethod = QStringLiteral("GetMethod");
inline const QString GetPartClass = QStringLiteral("GetPartClass");
inline const QString GetDerivedData = QStringLiteral("GetDerivedData");
inline const QString ReGetPartClass = QStringLiteral("ReGetPartClass");
inline const QString GetSpecialHookParameters = QStringLiteral("GetSpecialHookParameters");
inline const QString GetPlacementForClass = QStringLiteral("GetPlacementForClass");
inline const QString GetHotSpotAttrCodes = QStringLiteral("GetHotSpotAttrCodes");
} // namespace topic

inline const QString ComplexAttrName = QStringLiteral("complexattr");
inline const QString KeyValueMark = QStringLiteral("$#$1");
inline const QString PairEndMark = QStringLiteral("$#$2");
inline const QString KeyArgumentsID = QStringLiteral("KeyArguments");

} // namespace nvserver
