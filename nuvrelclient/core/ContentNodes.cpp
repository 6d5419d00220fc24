/*
 * Implements the catalogue's nodes, the lists that group them by kind, and the free functions that
 * place one node relative to another. A part node owns the data of its chosen instance, and its
 * part code methods combine that data with the filtered table and the server connection. Parent
 * links are identifiers, not pointers, so walking up the tree looks up each parent through
 * TContent, while deletion among favourites scans the list for children. Both walks are written to
 * end even when parent links form a circle.
 */
#include "nuvrelclient/core/ContentNodes.h"

#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/FilteredTable.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "platform/system/SystemInfo.h"

#include <QSet>

bool IsFolderKind(int nodeType) {
    return nodeType == 2 || nodeType == 4 || nodeType == 6 || nodeType == 12;
}

bool IsItemKind(int nodeType) {
    return nodeType == 1 || nodeType == 3 || nodeType == 5 || nodeType == 11;
}

// The switch tests the full int before narrowing it, so 258, which would become 2 as a quint8,
// gives 0. The gaps 7, 9 and 10 give 0 as well.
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

// Although const, this writes the mutable FDescription: a text set on a favourite is replaced by
// "-" at the first read.
QString TAbstractNode::Description() const {
    if (FNodeType == nodetype::Favorite || FNodeType == nodetype::FavoriteFolder || FDescription.isEmpty())
        FDescription = QStringLiteral("-");
    return FDescription;
}

// The walk also compares the node's own identifier, so the two obsolete folders themselves count
// as obsolete.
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

TAbstractPartNode::TAbstractPartNode(const QString& OID, quint8 NodeType, const QString& ParentOID,
                                     const QString& InternalName)
    : TAbstractNode(OID, NodeType, ParentOID, InternalName) {}

TAbstractPartNode::~TAbstractPartNode() {
    ClearInstances();
}

void TAbstractPartNode::SetKeyArguments(std::unique_ptr<TKeyArguments> value) {
    FKeyArguments = std::move(value);
}

void TAbstractPartNode::SetDerivedData(std::unique_ptr<TDerivedData> value) {
    FDerivedData = std::move(value);
}

void TAbstractPartNode::SetInstanceHolder(std::unique_ptr<TInstanceHolder> value) {
    FInstanceHolder = std::move(value);
}

void TAbstractPartNode::ClearInstances() {
    FKeyArguments.reset();
    FDerivedData.reset();
    // The filtered table points at the holder's attributes: it goes with the holder.
    fFT.reset();
    FInstanceHolder.reset();
}

void TAbstractPartNode::FreeFT() {
    fFT.reset();
}

// If the constructor throws, fFT stays empty and the next call tries again.
TFilteredTable* TAbstractPartNode::FT() {
    if (!fFT)
        fFT = std::make_unique<TFilteredTable>(this);
    return fFT.get();
}

// Consults the filtered table only if it is already loaded and does not build one just for the
// lookup. A row found there settles the answer, even with an empty code; the server is asked only
// when there is no table or no matching row.
QString TAbstractPartNode::GetPartCode(TVXSystemState& State) {
    if (!FInstanceHolder)
        return {};
    const QString location = FInstanceHolder->ShortLocation();
    if (fFT)
        if (const TFTRow* row = fFT->RowByLocation(location))
            return row->PartCode();
    if (!State.ServerConnect)
        return {};
    return State.ServerConnect->GetPartCode(location);
}

// The server is written first and the loaded row only after that succeeded, so a failure leaves
// the row with its old code. Without an instance holder there is no location to store under, and
// the call returns an empty string having done nothing.
QString TAbstractPartNode::SetPartCode(const QString& ANewCode, TVXSystemState& State) {
    if (!FInstanceHolder)
        return {};
    const QString location = FInstanceHolder->ShortLocation();
    try {
        // Thrown inside the try so that a missing connection reaches the caller as returned text,
        // like any other failure here.
        if (!State.ServerConnect)
            throw std::runtime_error("Нет соединения с сервером изделий.");
        State.ServerConnect->SetPartCode(location, ANewCode);
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    if (fFT)
        if (TFTRow* row = fFT->RowByLocation(location))
            row->SetPartCode(ANewCode);
    return {};
}

QString TAbstractPartNode::GetPartCodeDefault() const {
    const TAttribute* okp = FDerivedData ? FDerivedData->GetOKPAttr() : nullptr;
    return okp && okp->Value() != QLatin1String("NULL_VALUE") ? okp->Value() : QString();
}

// Looks at the instance holder's attributes, not at FAttrTypesSet, so the answer is false until
// the node has a holder.
bool TAbstractPartNode::HasKeyAttrType(TAttrType AnAttrType) const {
    if (FInstanceHolder)
        for (int i = 0; i < FInstanceHolder->AttrCount(); ++i)
            if (FInstanceHolder->GetAttribute(i)->AttrType() == AnAttrType)
                return true;
    return false;
}

// Description() turns an empty text into "-", so the copy stores "-". The attribute type set, find
// location, material and covering values keep their defaults in the copy.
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

// A separate flag records the read, so a name that came back empty is not asked for again.
const QString& TKTEInstances::ComputerName() {
    if (!fComputerNameRead) {
        fComputerName = platform::computerName().left(255);
        fComputerNameRead = true;
    }
    return fComputerName;
}

// The node is marked before its children are visited, which is what stops a circle: with A and B
// as each other's parent, Del(A) marks A, Del(B) marks B and then skips A. Children already
// deleted do not count for the result, so a second call on the same node returns false.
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

// The parent's identifier is compared before the parent is looked up, so a node directly under
// FolderOID matches even when that folder is not loaded. A null node gives false.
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

// Both nodes must be non-null. Each property adds for one side and subtracts for the other, so
// swapping the arguments only flips the sign.
int CompareNodes(const TAbstractNode* A, const TAbstractNode* B) {
    struct Weight {
        const QString& id;
        int weight;
    };
    // Each weight exceeds the folder bonus of 10 and all smaller weights together, so these nodes
    // sink below ordinary ones in a fixed order. If A is the ObsoleteParts folder and B an item,
    // the result is -10 + 100000 = 99990 and B goes first.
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
