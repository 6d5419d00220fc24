#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "platform/automation/Dispatch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TVXSystemState;
class TTypesManager;
class TExtraParams;
class TInstanceHolder;
class TParamTable;
class TServerConnect;

// Class identifiers with their loaded nodes (none when not loaded), as a search collects them.
using TClassList = QList<QPair<QString, TAbstractNode*>>;

// The client's model of the parts catalogue: one process-wide set of nodes loaded from the server's
// index, the lists of nodes by kind, the types manager and the extra-parameter descriptions. Class-level
// only; set up by GlobalInit when the first main automation object starts and released by GlobalFree
// when the last one goes. The content owns every node (the kind lists and the index only point); nodes
// stay valid until Clear or GlobalFree. Server failures are logged ("ERROR IN ...") and answered with
// false, -1, none or an empty text.
class TContent {
public:
    TContent() = delete;

    static void GlobalInit();
    // Saves the favourites (a failure is logged), then frees everything.
    static void GlobalFree();
    // Empties the filters, the kind lists and both indexes and frees the nodes; the next InitContent
    // loads everything again.
    static void Clear();
    // No part, design-element or fastener-connection node (favourites do not count).
    static bool IsEmpty();

    static TPartInstances& PartInstances();
    static TKTEInstances& KTEInstances();
    static TFXCInstances& FXCInstances();
    static TFavInstances& FavInstances();
    // Made on first use and filled from the server's attribute-type index.
    static TTypesManager& TypesManager(TVXSystemState& State);
    static void GetAllAttrTypes(TVXSystemState& State);
    // Made on first use and filled from the server's extra-parameter descriptions.
    static TExtraParams& ExtraParams(TVXSystemState& State);
    static void ClearExtraParams();

    // Makes the node in the list of its kind and enters it in the index (a known identifier keeps the
    // node entered first) and, for folders 2, 4 and 6, in the folder index. None for an unknown type.
    static TAbstractNode* AddNode(const QString& OID, const QString& InternalName, int IndexID, int NodeType,
                                  const QString& ParentOID);
    static int GetNodesCount();
    // In key order (identifiers, letter case ignored).
    static TAbstractNode* GetNode(int ind);
    static TAbstractNode* GetNodeByOID(const QString& AOID);
    static int GetTypeByOID(const QString& OID, const QString& ParentOID, bool IsLeaf);
    // Marks the node deleted (a favourite with its subtree); it stays indexed until Clear.
    static bool DelNode(TAbstractNode* absNode, TVXSystemState& State);
    // False when the target lies in the node's subtree; otherwise whether the parent changes.
    static bool CanMoveNode(const QString& ANodeOID, const QString& AParentOID);
    // Rename on the server, save its model and update its index; false after a failure (logged).
    static bool SetClassName(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State);
    static bool SetFolderName(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State);
    static void SetPartDesignation(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State);

    // Loads folders, classes and favourites; false after a failure (logged "Error in InitContent: ").
    static bool InitContent(TVXSystemState& State);
    // Each runs once per load cycle. Raise what the server or a bad reply raises; a reply that is not a
    // data packet loads nothing.
    static void GetAllFolders(TVXSystemState& State);
    static void GetNVClasses(TVXSystemState& State);
    static void GetUserClasses(TVXSystemState& State);
    // Reads the favourites file anew (after ClearFavorite); a damaged line ends the reading, logged,
    // and the file is kept aside as "bookmarks23.dat.bad".
    static void LoadFavorite();
    // Drops the favourites from the list and the index.
    static void ClearFavorite();
    // Writes the favourites file (through a temporary file); false after a failure (logged).
    static bool SaveFavorite();
    // The favourites file: "bookmarks23.dat" in the log folder.
    static QString FavoriteFileName();

    static QString GetObjectName(const QString& AOID, TVXSystemState& State);
    static QString GetUsageList(const TAbstractPartNode* AbsPN, TVXSystemState& State);
    static int GetUsageListCount(const TAbstractPartNode* AbsPN, TVXSystemState& State);
    // c1 char2 c3 char2 c4 char1 per row; progress 0, then the 0-based row number after each row.
    static QString GetPartInfoFromLocIDs(const QString& AUsageListIDs, TVXSystemState& State,
                                         const std::function<void(int)>& OnParseProgress = {});
    static QString FindPartsByCode(const QString& CodeMask, TVXSystemState& State);
    static bool GetPartTypesInFolders(const QString& FoldersCommonIDs, TVXSystemState& State,
                                      TPartTypesSet& PTS);
    static bool GetClassesForFC(int SearchPartType, const TAttrTypesSet& SearchAttrTypes,
                                TClassList& UnFilteredClassList, TVXSystemState& State);
    static bool ElementIsBanned(const QString& OID);

    static void SetCategoriesFilter(const QString& AFilter);
    static const QString& CategoriesFilter();
    static void SetPreFilter(const QString& APreFilter);
    static void ClearPrefilter();
    static const QString& PreFilter();

    // The placement type, fetched from the server once per node; -1 after a failure (logged).
    static int GetPlacement(TKTENode* AKTENode, TVXSystemState& State);
    // The prefilter text of a design-element location's placement block; empty for a command whose
    // second byte is 2 and for a location without placement.
    static QString GetPrefilterFormKTELocation(int command, const QString& location);

    // Chosen instances and methods. Server failures are logged and answered with false or none.
    // Asks for the class; replaces the node's key arguments and derived data and (re)builds its
    // instance holder under the current prefilter.
    static bool GetPartClass(TAbstractPartNode* absN, TVXSystemState& State);
    // Loads the class when it has no holder, the document kind changed or (but for design elements) the
    // prefilter changed, or when forced; then its derived data, extra valued parameters and attribute
    // types. True only when all of them were read.
    static bool InstantizeNode(TAbstractPartNode* absN, TVXSystemState& State, bool Force);
    // True only when the derived-data reply was read whole.
    static bool GetDerived(TAbstractPartNode* absN, TVXSystemState& State);
    static bool GetAttrTypes(TAbstractPartNode* absN, TVXSystemState& State);
    static bool GetAttrTypes(const QString& AOID, TVXSystemState& State);
    static bool GetExtraValuedParams(TAbstractPartNode* absN, TVXSystemState& State);
    // Asks again for one ort (with the table's free values) and puts its new table text in place.
    static bool ReGetOrt(TAbstractPartNode* absN, TParamTable* APT, TVXSystemState& State, int AnOrtNumber);
    // Asks again for the orts named in the free-value text; false unless every one of them came.
    static bool ReGetWholePartClass(TAbstractPartNode* absPN, TVXSystemState& State,
                                    const QString& AFreeValsCommaText);
    // A "NEWLOC:" location of an instance under the constraint; false when the class has none.
    static bool ClassHasInstancesWithConstraint(TAbstractPartNode* AbsN, const QString& AConstraint,
                                                TVXSystemState& State, QString& ALoc);
    static automation::Dispatch GetMethod(TInstanceHolder* AIH, TVXSystemState& State,
                                          const QString& AFileFormat, QString& ErrMe);
    static automation::Dispatch GetMethod(const QString& AOID, const QString& AFileFormat,
                                          TVXSystemState& State, QString& ErrMe);
    static QString GetMethodFile(const QString& AOID, TVXSystemState& State, const QString& AFileFormat);
    static TAbstractPartNode* GetPartOfLastMethod();
    static void SetPartOfLastMethod(TAbstractPartNode* APart);
    static TAbstractNode* GetNodeByLocation(const QString& ALoc);
    static QString GetDesignationForLocation(const QString& ALocation, TVXSystemState& State);
    static QString GetDesignationForNode(TAbstractPartNode* AbsPN, const QString& ALocation,
                                         TVXSystemState& State);
    static bool GetDocDesignation(TAbstractPartNode* AbsN, TVXSystemState& State, QString& SearchingGost);
    // Cut and paste in the trees; a failure is logged "Error in Cut/Paste".
    static void MoveNode(const QString& ANodeOID, const QString& AParentOID, TVXSystemState& State);
    // Under the node's short location when ALocation is empty.
    static bool SetInstanceUsage(TAbstractPartNode* AbsPN, const QString& ALocation, int AUsage,
                                 TVXSystemState& State);
    // Sets the node's tables from a location; logs "FPFL result: True" or "False".
    static bool FillParamsFromLocation(TAbstractPartNode* AbsPN, TVXSystemState& State, const QString& ALoc);
    static int GetLocType(const QString& ALocation);

    // The automation object over the node's instances after a successful InstantizeNode; else none.
    static automation::DispatchPtr GetAPIInstances(TAbstractPartNode* absN, TVXSystemState& State);
    // The session's server connection; raises when there is none.
    static TServerConnect& ServerOf(TVXSystemState& State);

private:
    static bool _DelNodeFromLoaded(TAbstractNode* absNode);
    static void DropFromIndex(const TAbstractNode* node);
    static bool HasFavorites();
    static bool Rename(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State, bool isClass);
};
