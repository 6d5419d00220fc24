/*
 * Fills a tree widget with rows for the nodes held by TContent, and keeps each row tied to its
 * node through item data roles. The fill makes two passes: the first lays out folder rows and
 * records them in fTreeFolders by upper-cased OID, the second hangs class rows under the folders
 * found in that map. The map belongs to the single shared module and is cleared at each fill, so
 * it describes only the tree filled last. Comparing, selecting and refreshing pictures work on
 * existing rows and do not touch the map.
 */
#include "nuvrelclient/ui/trees/TreesModule.h"

#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSet>
#include <QTreeWidget>
#include <functional>

namespace {

// Each mask has one bit per node type. A fill subtracts one mask in each pass: with types 1 and 2
// requested (value 6), the folder pass keeps 4 and the class pass keeps 2. A type bit in neither
// mask stays in both passes.
constexpr quint16 itemKinds = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 11);
constexpr quint16 folderKinds = (1 << 2) | (1 << 4) | (1 << 6) | (1 << 12);

// The range test comes first because shifting by a negative or too large count is undefined. For
// itemKinds, 2090, type 3 gives 2090 >> 3 = 261, whose low bit is set, so the type is accepted.
bool inMask(quint16 mask, int type) {
    return type >= 0 && type < 16 && ((mask >> type) & 1);
}

bool isCatalogueRoot(const QString& oid) {
    return oid == nodeid::Root || oid == nodeid::FXCRoot || oid == nodeid::KTERoot;
}

bool hiddenAsBanned(const TAbstractNode* node, const TVXSystemState& State) {
    return !State.bShowBanned() && TBanner::GetBanState(node->OID()) == bsBanned;
}

// Collects the rows of the tree, parents before their children.
void allItems(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out) {
    out.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        allItems(item->child(i), out);
}

// The result is a snapshot in pre-order. Once a row is deleted, the list may hold dangling
// pointers to it and its descendants.
QList<QTreeWidgetItem*> allItems(QTreeWidget* tree) {
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        allItems(tree->topLevelItem(i), out);
    return out;
}

// Stops repainting while rows are added or removed. The destructor puts back the earlier state
// instead of plain true, so a tree whose updates the caller had already switched off stays that
// way.
class UpdateScope {
public:
    explicit UpdateScope(QTreeWidget* tree) : tree_(tree), was_(tree->updatesEnabled()) {
        tree_->setUpdatesEnabled(false);
    }
    ~UpdateScope() { tree_->setUpdatesEnabled(was_); }

private:
    QTreeWidget* tree_;
    bool was_;
};

} // namespace

TDMnvTrees& DMnvTrees() {
    static TDMnvTrees module;
    return module;
}

QIcon TDMnvTrees::SmallIcon(int index) const {
    const QImage image = NodePictureLists().ImList_Small.Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Gives null for a null row and for a row that never had a node stored, so callers can pass
// item->parent() of a top-level row directly.
TAbstractNode* TDMnvTrees::NodeOf(const QTreeWidgetItem* Item) {
    return Item ? static_cast<TAbstractNode*>(Item->data(0, treerole::Node).value<void*>()) : nullptr;
}

void TDMnvTrees::SetItemNode(QTreeWidgetItem* Item, TAbstractNode* Node) const {
    Item->setText(0, TranslateDataText(Node->InternalName()));
    Item->setText(1, QStringLiteral("False"));
    // The row only refers to the node and does not own it. The pointer goes in as void* made from
    // TAbstractNode*, and NodeOf must cast back to exactly that type.
    Item->setData(0, treerole::Node, QVariant::fromValue<void*>(Node));
    Item->setData(0, treerole::ImageIndex, Node->SImage());
    Item->setData(0, treerole::StateIndex, Node->StateImage());
    Item->setIcon(0, SmallIcon(Node->SImage()));
}

// ShowAll gives checkable rows and skips the part type, method code and ban filters, and empty
// folders are then kept. Deleted nodes are left out in either mode, and obsolete classes depend on
// ShowObsolete alone.
void TDMnvTrees::FillTreeWithClasses(QTreeWidget* Tree, quint16 NodeTypes, const TPartTypesSet& PartTypes,
                                     bool ShowAll, bool ShowObsolete, const QString& RootOID,
                                     TVXSystemState& State) {
    SetSSS(&State);
    const auto makeItem = [&](TAbstractNode* node) {
        auto* item = new QTreeWidgetItem;
        SetItemNode(item, node);
        if (ShowAll) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        return item;
    };

    // Folders.
    {
        const quint16 mask = NodeTypes & ~itemKinds;
        UpdateScope update(Tree);
        Tree->clear();
        fTreeFolders.clear();
        QList<TAbstractNode*> taken;
        QHash<QString, QList<TAbstractNode*>> children;
        for (int i = 0; i < TContent::GetNodesCount(); ++i) {
            TAbstractNode* node = TContent::GetNode(i);
            if (!node || !inMask(mask, node->NodeType()) || node->Deleted())
                continue;
            if (!ShowAll && hiddenAsBanned(node, State))
                continue;
            if (!IsNodeUnderNode(RootOID, node) && !IsNodeUnderNode(nodeid::FavoriteRoot, node) &&
                !IsNodeUnderNode(nodeid::UserClassification, node))
                continue;
            // The catalogue roots get no row of their own; their child folders become the top
            // level.
            if (isCatalogueRoot(node->OID()))
                continue;
            taken.append(node);
            children[node->ParentOID()].append(node);
        }
        // A node met again (a cycle in server data) is not added twice.
        QSet<const TAbstractNode*> added;
        std::function<void(TAbstractNode*, QTreeWidgetItem*)> addBranch = [&](TAbstractNode* node,
                                                                              QTreeWidgetItem* parent) {
            if (added.contains(node))
                return;
            added.insert(node);
            QTreeWidgetItem* item = makeItem(node);
            if (parent)
                parent->addChild(item);
            else
                Tree->addTopLevelItem(item);
            const QString key = node->OID().toUpper();
            // If two folders share an OID, the first row stays in the map and receives the
            // classes.
            if (!fTreeFolders.contains(key))
                fTreeFolders.insert(key, item);
            for (TAbstractNode* child : children.value(node->OID()))
                addBranch(child, item);
        };
        // Branches start only at these nodes, so a folder whose parent was filtered out is never
        // reached and gets no row.
        for (TAbstractNode* node : taken)
            if (isCatalogueRoot(node->ParentOID()) || node->ParentOID() == nodeid::Null)
                addBranch(node, nullptr);

        // Rows that lost their place: a node hanging elsewhere than under its parent's row.
        QList<QTreeWidgetItem*> marked;
        // Child rows were attached by matching ParentOID, so only top-level rows can be marked
        // here. No marked row therefore lies inside another's branch, and the deletes below cannot
        // hit the same row twice.
        for (QTreeWidgetItem* item : allItems(Tree)) {
            const TAbstractNode* node = NodeOf(item);
            if (node->OID() == nodeid::FavoriteRoot || node->OID() == RootOID ||
                isCatalogueRoot(node->ParentOID()))
                continue;
            const TAbstractNode* parentNode = NodeOf(item->parent());
            if (!parentNode || parentNode->OID() != node->ParentOID())
                marked.append(item);
        }
        for (QTreeWidgetItem* item : marked) {
            // The map must forget every row of the removed branch, not only its top.
            QList<QTreeWidgetItem*> branch;
            allItems(item, branch);
            for (auto it = fTreeFolders.begin(); it != fTreeFolders.end();)
                it = branch.contains(it.value()) ? fTreeFolders.erase(it) : std::next(it);
            // Deleting a QTreeWidgetItem also deletes its children and detaches it from the tree,
            // which is why the map entries had to go first.
            delete item;
        }
    }

    LogEventTo(QStringLiteral("FillTreeWithClasses begin"));
    // Classes.
    {
        const quint16 mask = NodeTypes & ~folderKinds;
        UpdateScope update(Tree);
        const bool solid = State.DocumentID() == QLatin1String("3DSolid");
        for (int i = 0; i < TContent::GetNodesCount(); ++i) {
            TAbstractNode* node = TContent::GetNode(i);
            if (!node || !inMask(mask, node->NodeType()))
                continue;
            // A part or KTE class needs an accepted part type and a method code other than "-".
            // The 3D code counts when the document is "3DSolid", the 2D code otherwise.
            if (!ShowAll &&
                (node->NodeType() == nodetype::PartClass || node->NodeType() == nodetype::KTEClass)) {
                const auto* part = dynamic_cast<const TAbstractPartNode*>(node);
                if (!part || !PartTypes.test(part->PartType()))
                    continue;
                if ((solid ? part->MethodCode3D() : part->MethodCode2D()) == QLatin1String("-"))
                    continue;
            }
            if (node->Deleted() || (!ShowObsolete && node->IsObsolete()))
                continue;
            if (!ShowAll && hiddenAsBanned(node, State))
                continue;
            // Classes directly under the main root go to the front, each ahead of the one before.
            // Others need their folder in the map; without it no row is created.
            if (node->ParentOID() == nodeid::Root) {
                Tree->insertTopLevelItem(0, makeItem(node));
            } else if (QTreeWidgetItem* folder = fTreeFolders.value(node->ParentOID().toUpper())) {
                folder->addChild(makeItem(node));
            }
        }
        if (!ShowAll) {
            // Folders left empty go; empty fastener-connection and favourites folders stay.
            bool removed = true;
            // Removing a folder can empty its parent and makes the snapshot stale, so the scan
            // restarts after each removal. With A holding only an empty B, the first round removes
            // B, the second A, and the third finds nothing and ends the loop.
            while (removed) {
                removed = false;
                for (QTreeWidgetItem* item : allItems(Tree)) {
                    const TAbstractNode* node = NodeOf(item);
                    if (item->childCount() == 0 && IsFolderKind(node->NodeType()) &&
                        node->NodeType() != nodetype::FXCFolder &&
                        node->NodeType() != nodetype::FavoriteFolder) {
                        for (auto it = fTreeFolders.begin(); it != fTreeFolders.end();)
                            it = it.value() == item ? fTreeFolders.erase(it) : std::next(it);
                        delete item;
                        removed = true;
                        break;
                    }
                }
            }
        }
        // Expansion comes last, when the surviving rows are all in the tree, because setExpanded
        // has no effect on an unattached item.
        for (QTreeWidgetItem* item : allItems(Tree))
            if (IsFolderKind(NodeOf(item)->NodeType()))
                item->setExpanded(NodeOf(item)->Expanded());
    }
    LogEventTo(QStringLiteral("FillTreeWithClasses end"));
}

// The sorted column decides first, in the header's direction. Ties fall to the other visible
// columns, always ascending.
int TDMnvTrees::CompareTreeNodesByColumns(QTreeWidget* Tree, QTreeWidgetItem* Node1, QTreeWidgetItem* Node2) {
    if (Tree->isSortingEnabled()) {
        const QHeaderView* header = Tree->header();
        const int column = header->sortIndicatorSection();
        if (column >= 0 && column < Tree->columnCount()) {
            int result = CompareNumberTexts(Node1->text(column), Node2->text(column));
            if (header->sortIndicatorOrder() == Qt::DescendingOrder)
                result = -result;
            if (result != 0)
                return result;
        }
    }
    QList<int> visible;
    for (int c = 0; c < Tree->columnCount(); ++c)
        if (!Tree->isColumnHidden(c))
            visible.append(c);
    // The first and last visible columns are left out: with 0, 2, 3 and 5 visible, only 2 and 3
    // are compared. With two or fewer visible columns the rows count as equal.
    for (int i = 1; i + 1 < visible.size(); ++i) {
        const int result = CompareNumberTexts(Node1->text(visible[i]), Node2->text(visible[i]));
        if (result != 0)
            return result;
    }
    return 0;
}

void TDMnvTrees::SelectTreeNode(QTreeWidgetItem* Node, QTreeWidget* Tree) {
    if (!Node || !Tree)
        return;
    Tree->scrollToItem(Node);
    // The old selection is cleared before the new row is set; clearing afterwards would drop the
    // new one too.
    Tree->clearSelection();
    Tree->setCurrentItem(Node);
    Node->setSelected(true);
}

// Handles direct children only, not deeper rows, and leaves their StateIndex as it was.
void TDMnvTrees::RefreshChildImages(QTreeWidgetItem* Node, bool Reload) {
    if (!Node)
        return;
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem* child = Node->child(i);
        TAbstractNode* node = NodeOf(child);
        if (!node)
            continue;
        // Loading must precede the reads of SImage below, so that the row takes the index the node
        // has after the load.
        if (Reload)
            LoadNodeImages(node);
        child->setData(0, treerole::ImageIndex, node->SImage());
        child->setIcon(0, SmallIcon(node->SImage()));
    }
}
