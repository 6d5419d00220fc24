#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TVXSystemState;
class TTypesManager;
class TExtraParams;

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

private:
    static bool _DelNodeFromLoaded(TAbstractNode* absNode);
    static void DropFromIndex(const TAbstractNode* node);
    static bool HasFavorites();
    static bool Rename(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State, bool isClass);
};
