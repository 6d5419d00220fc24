#include "nuvrelclient/core/ContentNodes.h"

#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "platform/system/SystemInfo.h"

#include <QSet>

bool IsFolderKind(int nodeType) {
    return nodeType == 2 || nodeType == 4 || nodeType == 6 || nodeType == 12;
}

bool IsItemKind(int nodeType) {
    return nodeType == 1 || nodeType == 3 || nodeType == 5 || nodeType == 11;
}

quint8 NodeTypeOrNone(int n) {
    switch (n) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 11:
    case 12:
        return quint8(n);
    default:
        return 0;
    }
}

TAbstractNode::TAbstractNode(const QString& OID, quint8 NodeType, const QString& ParentOID,
                             const QString& InternalName)
    : FOID(OID), FInternalName(InternalName), FParentOID(ParentOID), FNodeType(NodeType) {}

TAbstractNode::~TAbstractNode() = default;

QString TAbstractNode::Description() const {
    if (FNodeType == nodetype::Favorite || FNodeType == nodetype::FavoriteFolder || FDescription.isEmpty())
        FDescription = QStringLiteral("-");
    return FDescription;
}

bool TAbstractNode::IsObsolete() const {
    return IsNodeUnderNode(nodeid::ObsoleteParts, this) || IsNodeUnderNode(nodeid::ObsoletePartsKTE, this);
}

int TAbstractNode::StateImage() const {
    switch (TBanner::GetBanState(FOID)) {
    case bsHalfAllowed:
        return 3;
    case bsBanned:
        return 2;
    default:
        return -1;
    }
}

TAbstractPartNode::~TAbstractPartNode() = default;

std::unique_ptr<TAbstractPartNode> TAbstractPartNode::CreateSimpleCopy(const TVXSystemState&) const {
    auto copy = std::make_unique<TAbstractPartNode>(OID(), NodeType(), ParentOID(), InternalName());
    copy->SetDescription(Description());
    copy->SetNodeIndex(NodeIndex());
    copy->SetIndexID(IndexID());
    copy->SetEnabled(Enabled());
    copy->SetDeleted(Deleted());
    copy->SetExpanded(Expanded());
    copy->SetHasLoadedImage(HasLoadedImage());
    copy->SetSImage(SImage());
    copy->SetBImage(BImage());
    copy->SetImageFile(ImageFile());
    copy->FMethodCode2D = FMethodCode2D;
    copy->FMethodCode3D = FMethodCode3D;
    copy->FType = FType;
    return copy;
}

const QString& TKTEInstances::ComputerName() {
    if (!fComputerNameRead) {
        fComputerName = platform::computerName().left(255);
        fComputerNameRead = true;
    }
    return fComputerName;
}

bool TFavInstances::Del(TAbstractNode* absN) {
    if (!absN)
        return false;
    absN->SetDeleted(true);
    bool hadChildren = false;
    for (TFavoriteNode* n : FNodes) {
        // A node already deleted is not walked again, so the walk ends whatever the parent links.
        if (n != absN && !n->Deleted() && n->ParentOID() == absN->OID()) {
            hadChildren = true;
            Del(n);
        }
    }
    return hadChildren;
}

TFavoriteNode* TFavInstances::FindNodeByNum(int ANum) const {
    for (TFavoriteNode* n : FNodes)
        if (n->FavNumber() == ANum)
            return n;
    return nullptr;
}

bool IsNodeUnderNode(const QString& FolderOID, const TAbstractNode* Node) {
    QSet<const TAbstractNode*> seen;
    while (Node) {
        if (Node->OID() == FolderOID || Node->ParentOID() == FolderOID)
            return true;
        // Server data may link parents in a circle: a node met again ends the walk.
        if (seen.contains(Node))
            return false;
        seen.insert(Node);
        Node = TContent::GetNodeByOID(Node->ParentOID());
    }
    return false;
}

bool IsNodeUnder(const QString& FolderOID, const QString& NodeOID) {
    return IsNodeUnderNode(FolderOID, TContent::GetNodeByOID(NodeOID));
}

int CompareNodes(const TAbstractNode* A, const TAbstractNode* B) {
    struct Weight {
        const QString& id;
        int weight;
    };
    const Weight weights[] = {
        {nodeid::SortedLast, 100},
        {nodeid::UserClassification, 1000},
        {nodeid::ObsoletePartsKTE, 10000},
        {nodeid::ObsoleteParts, 100000},
    };
    int result = 0;
    if (IsFolderKind(A->NodeType()))
        result -= 10;
    if (IsFolderKind(B->NodeType()))
        result += 10;
    for (const Weight& w : weights) {
        if (A->OID() == w.id)
            result += w.weight;
        if (B->OID() == w.id)
            result -= w.weight;
    }
    return result;
}
