#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/ui/NodeImages.h"

#include <QHash>
#include <QIcon>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TVXSystemState;

// Item data of the catalogue trees: column 0 carries the content node and the positions of its small
// picture and its state picture (Qt::DecorationRole shows the small picture).
namespace treerole {
constexpr int Node = Qt::UserRole + 1;
constexpr int ImageIndex = Qt::UserRole + 2;
constexpr int StateIndex = Qt::UserRole + 3;
} // namespace treerole

// The node-type masks the callers pass: bit t set for node type t.
namespace treemask {
constexpr quint16 Parts = 6;
constexpr quint16 KTE = 24;
constexpr quint16 FXC = 352;
constexpr quint16 Favorites = 6144;
constexpr quint16 Classification = 30;
} // namespace treemask

// What every catalogue tree of the selection window shares: the node pictures and the filling of a tree
// with the folders and classes of the content model. One per process, made on first use; used on the
// window thread only, and one tree is filled at a time (the folder map is rebuilt by each fill).
class TDMnvTrees {
public:
    TNodeImageList& ImList_Small() { return NodePictureLists().ImList_Small; }
    TNodeImageList& ImList_Big() { return NodePictureLists().ImList_Big; }
    // An icon of the small list; empty out of range.
    QIcon SmallIcon(int index) const;

    void SetSSS(TVXSystemState* State) { FSiSystemState = State; }
    // Fills the tree with the nodes of the types in NodeTypes lying under RootOID (and the favourites
    // and users' classification), honouring part types, bans, obsolete classes and the document kind.
    // With ShowAll every row has a check box and nothing is filtered out but deleted nodes.
    void FillTreeWithClasses(QTreeWidget* Tree, quint16 NodeTypes, const TPartTypesSet& PartTypes,
                             bool ShowAll, bool ShowObsolete, const QString& RootOID, TVXSystemState& State);
    // Order of two rows: the sorted column, then the visible columns from the second to the
    // next-to-last, compared as numbers where both are numbers.
    static int CompareTreeNodesByColumns(QTreeWidget* Tree, QTreeWidgetItem* Node1, QTreeWidgetItem* Node2);
    // Makes the row visible and selects it alone; nothing without a row.
    static void SelectTreeNode(QTreeWidgetItem* Node, QTreeWidget* Tree);
    // Sets each child's picture to its node's small picture, reloading the node's pictures first when
    // asked.
    void RefreshChildImages(QTreeWidgetItem* Node, bool Reload);

    // The content node of a row, or none.
    static TAbstractNode* NodeOf(const QTreeWidgetItem* Item);
    // Shows the node in the row: translated name, "False", its pictures.
    void SetItemNode(QTreeWidgetItem* Item, TAbstractNode* Node) const;

private:
    TVXSystemState* FSiSystemState = nullptr;
    // folder identifier (letter case ignored) -> its row in the tree being filled
    QHash<QString, QTreeWidgetItem*> fTreeFolders;
};

TDMnvTrees& DMnvTrees();
