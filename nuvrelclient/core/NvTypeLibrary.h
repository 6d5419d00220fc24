/*
 * Fixes the numbers and identifiers by which automation clients and the library recognise each
 * other. A co-class is found by its class identifier, an interface by its iid, and a member by a
 * dispatch id that has meaning only within its own interface's namespace. The interface classes
 * add no virtual methods, so the dispatch ids are the way to their members. The values are a
 * contract with clients: changing or reusing one breaks callers that hold the old number, while
 * new members can take unused ids.
 */
#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/trelmo/Provider.h"

// The type library "NuvrelClient" of the parts client's object model: interface and class identifiers,
// the dispatch ids of every member and the enumerations automation clients pass as numbers.

namespace nvtlb {

using automation::uuid;

// ---- Co-classes -------------------------------------------------------------------------------------
namespace clsid {
// These identify creatable classes and are separate from the interface identifiers further down:
// CommonData here and ICommonData there carry different values and cannot stand in for each other.
// Several names recur as namespaces in dispid, so qualify them, as in clsid::nvPart and
// dispid::nvPart.
constexpr QUuid CommonData = uuid("{1C9B1250-3896-4A1E-BFC3-ECF17F90FADB}");
constexpr QUuid ClassCollection = uuid("{24A1BDD9-F5F4-44E3-91C4-0C4FD817EAC6}");
constexpr QUuid AdvancedFind = uuid("{DE32B7C4-31FE-4E36-95D8-3F8BB4A1F6C2}");
constexpr QUuid nvClass = uuid("{49C6D4B9-FCB5-4A99-A21F-FA3B7EB5DA0F}");
constexpr QUuid nvFolder = uuid("{FA03BB2C-8679-43F6-8D6E-B64916C8DF6C}");
constexpr QUuid nvFolderCollection = uuid("{190210FB-0B94-4877-AD65-B5265E190AFD}");
constexpr QUuid nvSystem = uuid("{D06A40EE-7A25-4C84-A273-870525902933}");
constexpr QUuid nvAttribute = uuid("{39A3CCE4-37F2-4D93-B251-E2AB71899881}");
constexpr QUuid nvClassInstances = uuid("{6531DD4B-57D3-4A5A-BDDD-C64834EA57E0}");
constexpr QUuid DerivedAttributes = uuid("{9E984AA0-BAA5-443D-8131-4F3EE7D46354}");
constexpr QUuid nvParamGrid = uuid("{00FA61F0-5450-4731-B3D3-EB6921EA662A}");
constexpr QUuid nvUserData = uuid("{74E1458F-3E01-49DE-A30A-D7695E4F4BED}");
constexpr QUuid nvPartCollection = uuid("{0F043426-378C-4D4A-ABFE-E4B3C7B3857A}");
constexpr QUuid nvPart = uuid("{1DAEC3B0-0FAB-4D7F-85E8-02B99C1DB3AC}");
constexpr QUuid TrelmoProvider = uuid("{02538BE1-9E57-4BB8-B9FC-B6D4DF83120C}");
} // namespace clsid

// An inline variable is one shared object however many source files include this header. The text
// is what clients pass to look the class up by name, so it has to stay as stable as the class
// identifier.
inline const QString CommonDataProgId = QStringLiteral("NuvrelClient.CommonData");
inline const QString TrelmoProviderProgId = QStringLiteral("NuvrelClient.TrelmoProvider");

// ---- Interfaces (dual: late-bound by the dispatch ids below) ------------------------------------------
#define NVTLB_INTERFACE(Name, Id)                                                                            \
    class Name : public automation::IDispatch {                                                              \
    public:                                                                                                  \
        using Base = automation::IDispatch;                                                                  \
        static constexpr QUuid iid = uuid(Id);                                                               \
    }

// Each use of the macro makes a class with just a Base alias and an iid. The macro body ends
// without a semicolon, so the one after each use is required. Members are not declared here; those
// of ICommonData, for example, are the ids in dispid::CommonData.
NVTLB_INTERFACE(ICommonData, "{117EBFC7-E573-4E92-981C-49862F416D8D}");
NVTLB_INTERFACE(IAdvancedFind, "{A481D0C2-2E34-4825-80F6-FDD8308E47B4}");
NVTLB_INTERFACE(IFolder, "{6416B2BC-9D40-4327-A570-827DEF32ECBA}");
NVTLB_INTERFACE(IFolderCollection, "{A9AD17D1-5893-42A0-A956-0FBE3F40CFB7}");
NVTLB_INTERFACE(IClassCollection, "{15437CE4-A423-4A24-B712-B07C00635971}");
NVTLB_INTERFACE(InvClass, "{1FB7474B-0D12-4613-9BA2-573B993B3352}");
// Has an interface identifier and dispatch ids but no entry of its own in clsid.
NVTLB_INTERFACE(InvUtils, "{E17E9287-95F3-4DEC-9319-DB3EAF642BB9}");
NVTLB_INTERFACE(IInstances, "{1F12A99F-1A5B-4263-BC3E-C490EB4C5537}");
NVTLB_INTERFACE(IParamGrid, "{5BFE4302-94AA-4A06-B8DC-CC8D594C2BA0}");
NVTLB_INTERFACE(IDerivedAttributes, "{66340798-FB07-4A93-B891-4A5603676E9B}");
NVTLB_INTERFACE(IParam, "{F16F53C3-5D30-41BE-8EAC-CDF9A480BBE3}");
NVTLB_INTERFACE(InvPart, "{B2BE8FD3-7D28-4656-AAB9-87906551B36C}");
NVTLB_INTERFACE(InvPartCollection, "{75DC6D5E-9AA7-481B-B1BF-BA69CFEF0903}");
NVTLB_INTERFACE(IUserData, "{525A9865-FBCE-4245-8C37-7431AC178513}");

#undef NVTLB_INTERFACE

// The main object's interface: the request provider's methods, then its own (late-bound by
// dispid::NuvrelProvider, resolved before the provider's).
class INuvrelProvider : public trelmo::ITrelmoProvider {
public:
    using Base = trelmo::ITrelmoProvider;
    // The identifier is the only thing added to the provider interface. A new method of the main
    // object therefore needs an id in dispid::NuvrelProvider, not a new virtual method here.
    static constexpr QUuid iid = uuid("{88A0BF34-9F81-4BAA-87A4-E3E378333658}");
};

// ---- Dispatch ids -------------------------------------------------------------------------------------
namespace dispid {
namespace NuvrelProvider {
// The ids are not one run: 14 to 21, then 301 to 304, 316 and 318, and they are not listed in
// numeric order. Check the whole list before choosing a new one. As these are resolved ahead of
// the provider's, an id equal to one of the provider's would hide that member.
constexpr qint32 SetConnectionParams = 14, Connect = 15, Disconnect = 16, SetInstrumentOptions = 17,
                 SelectEx = 18, GetMethod = 19, SetTool = 20, PutFile = 21, GetExportAttrs = 316,
                 CreateCommonDataObj = 318, nvUtils = 301, GetMethodEx = 302, GetHSValues = 303,
                 SplitFXCLocation = 304;
}
namespace CommonData {
// From here on each interface counts from 201 again, so the same number names different members:
// 201 is FindByName here and AddFindRule in AdvancedFind. An id must always be paired with the
// interface it came from.
constexpr qint32 FindByName = 201, FindByDesignation = 202, FindByConstraint = 203, FindByAttrs = 204,
                 InitUserData = 205, SetFindOptions = 206, ClassByLocation = 207, ClassByID = 208,
                 FolderByID = 209, FindByPartCode = 210, RootFolder = 211;
}
namespace AdvancedFind {
constexpr qint32 AddFindRule = 201, ClearFindRules = 202, StartSearch = 203, AddFindRuleForUserAttr = 204;
}
namespace Folder {
constexpr qint32 DisplayName = 201, Description = 202, IsBanned = 203, FolderCollection = 204,
                 ClassCollection = 205, FolderID = 206, ParentFolderID = 207, BanFolder = 208,
                 UnBanFolder = 209;
}
namespace FolderCollection {
// The folder, class and part collections share one layout, with 201 for the count and 202 for the
// element.
constexpr qint32 Count = 201, Folder = 202;
}
namespace ClassCollection {
// The constant nvClass shares its name with the namespace dispid::nvClass and with clsid::nvClass,
// which is legal because the scopes differ. Bringing these namespaces together with using
// directives would make the bare name ambiguous.
constexpr qint32 Count = 201, nvClass = 202;
}
namespace nvClass {
constexpr qint32 DisplayName = 201, ClassDescription = 202, IsBanned = 203, Instances = 204,
                 GetPositioning = 205, Has2D = 206, Has3D = 207, nvClassID = 208, ImagePath = 209,
                 ParentFolderID = 210, BanClass = 211, UnBanClass = 212;
}
namespace nvUtils {
constexpr qint32 SetExtraAttrs = 201, GetExtraAttrs = 202, GetUserClassCodes = 203;
}
namespace Instances {
constexpr qint32 ParamGridCount = 201, ParamGrid = 202, GetPresentationPG = 203, GetGeomPG = 204,
                 nvPart = 205, GetRestrictiveList = 206, GetVodudorudPG = 207, GetCoveringsPG = 208;
}
namespace ParamGrid {
// SelectRow (208) and SelectedRow (212) are separate members with similar names, so take care not
// to swap them.
constexpr qint32 ParamCount = 201, ParamDisplayName = 202, PGRowCount = 203, PGRow = 204, FixParam = 205,
                 UnFixParam = 206, GetParamPossibleValues = 207, SelectRow = 208, IsPGRowBanned = 209,
                 IsPGRowVisible = 210, PGDisplayName = 211, SelectedRow = 212;
}
namespace DerivedAttributes {
constexpr qint32 DerParamCount = 201, DerParam = 202;
}
namespace Param {
constexpr qint32 DisplayName = 201, DisplayValue = 202, ExtendedName = 203;
}
namespace nvPart {
constexpr qint32 GetLocation = 201, GetDesignation = 202, GetExternalCode = 203, SetExternalCode = 204,
                 IsInRestrictiveList = 205, AddToRestrictiveList = 206, RemoveFromRestrictiveList = 207,
                 GetDerivedAttributes = 208, GetKeyAttributes = 209;
}
namespace PartCollection {
constexpr qint32 Count = 201, nvPart = 202;
}
namespace UserData {
// The ids run from 201 to 220 without a gap, although the list is not grouped by subject; 221 is
// the next free one.
constexpr qint32 SetPartDesignation = 201, CreateFolder = 202, DeleteElement = 203, CreatePart = 204,
                 GetDescription = 205, SetDescription = 206, GetPartMass = 207, SetPartMass = 208,
                 SetPartImage = 209, SetPart2DMethodFile = 210, SetPart3DMethodFile = 211,
                 SetPartBOMSection = 212, GetPartRealizations = 213, SetPartRealization = 214,
                 GetUserAttrsList = 215, GetPartBOMSection = 216, SetFolderName = 217, MoveElement = 218,
                 IsPartNameUnique = 219, IsFolderNameUnique = 220;
}
} // namespace dispid

// ---- Enumerations -------------------------------------------------------------------------------------
constexpr QUuid PositioningTypeId = uuid("{7D26A00F-98A5-4E2A-AD78-632696E66F30}");
// Values start at 1, so 0 matches no member. The three dowel groups repeat the same four variants
// in the same order, starting at 6, 10 and 14: the NoDist variant is the third of each, giving 8,
// 12 and 16. The round edge and thread groups each run plain, inner, outer.
enum PositioningType : qint32 {
    ptHoleFace = 1,
    ptHoleFaceBlind = 2,
    ptTwoFacesAndSketch = 3,
    ptTwoFacesAndHole = 4,
    ptTwoFacesAndHoleBlind = 5,
    ptDowelAll = 6,
    ptDowelNoAngle = 7,
    ptDowelNoDist = 8,
    ptDowelNoAngleNoDist = 9,
    ptDowelInnerAll = 10,
    ptDowelInnerNoAngle = 11,
    ptDowelInnerNoDist = 12,
    ptDowelInnerNoAngleNoDist = 13,
    ptDowelOuterAll = 14,
    ptDowelOuterNoAngle = 15,
    ptDowelOuterNoDist = 16,
    ptDowelOuterNoAngleNoDist = 17,
    ptRoundEdge = 18,
    ptRoundEdgeInner = 19,
    ptRoundEdgeOuter = 20,
    ptThread = 21,
    ptThreadInner = 22,
    ptThreadOuter = 23,
};

constexpr QUuid MeasureTypeId = uuid("{A93A416C-7102-4417-9709-291973CCA928}");
// These are consecutive numbers, not bits, so they cannot be combined. The matching display flag
// in GUIShowParams is 1 shifted left by the value minus one: mtAngle is 4, and 1 << 3 gives 8,
// which is gspShowMeasureAngle.
enum MeasureType : qint32 { mtDistance = 1, mtLength = 2, mtDiameter = 3, mtAngle = 4, mtThread = 5 };

constexpr QUuid GUIShowParamsId = uuid("{0D7B45DD-8C1A-4167-A189-01662F0637AC}");
// Bit flags to be joined with OR: showing distance and length while hiding the insert button is 1
// + 2 + 64 = 67. Show and Hide flags are mixed, so 0 does not mean that everything is hidden: it
// asks for no measure, yet leaves the button and the tabs unhidden.
enum GUIShowParams : qint32 {
    gspShowMeasureDistance = 1,
    gspShowMeasureLength = 2,
    gspShowMeasureDiameter = 4,
    gspShowMeasureAngle = 8,
    gspShowMeasureThread = 16,
    gspShowMeasureOther = 32,
    gspHideInsertButton = 64,
    gspShowHot2D3DChange = 128,
    gspHidePositioningModels = 256,
    // Keeps bit 512 occupied, so the flags after it hold their values and a new flag is not put
    // there by mistake.
    gspReserved512 = 512,
    gspHideMainTab = 1024,
    gspHideKTETab = 2048,
    gspHideTCSTab = 4096,
    gspHideUserModelsTab = 8192,
    gspHideFavTab = 16384,
};

constexpr QUuid TBoolConditionId = uuid("{41DA04A9-CB5F-469B-8B83-6004B0CFD89F}");
// Zero is a real condition, less or equal, so a value left at zero is not recognisable as unset.
// Equality has two members, bcEq (2) and bcStrEq (12), which code must tell apart.
enum TBoolCondition : qint32 {
    bcLessOrEq = 0,
    bcLess = 1,
    bcEq = 2,
    bcNotEq = 3,
    bcMore = 4,
    bcMoreOrEq = 5,
    bcContainAllStr = 6,
    bcContainAnyStr = 7,
    bcContainStr = 8,
    bcNotContainStr = 9,
    bcMatchMask = 10,
    bcConstraint = 11,
    bcStrEq = 12,
};

constexpr QUuid LocationTypeId = uuid("{9B5C709E-E16C-4922-97F8-ABD51ACF270D}");
// Zero means unknown here, so a zero-initialised value is a valid "not determined". The fixed
// qint32 base lets a client's number be cast without undefined behaviour even when it matches no
// member, so a switch over it still needs a default branch.
enum LocationType : qint32 {
    ltUnknown = 0,
    ltSmall = 1,
    ltBigPart = 2,
    ltBigKte = 3,
    ltFav = 4,
    ltCoded = 5,
    ltShortPart = 6,
};

} // namespace nvtlb
