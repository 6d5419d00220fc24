#pragma once

#include <QList>
#include <QString>
#include <bitset>
#include <memory>

class TVXSystemState;
class TKeyArguments;
class TDerivedData;
class TInstanceHolder;
class TFilteredTable;

// Part type code of a class (one byte) and the sets of part and attribute types (256 bits each).
using TPartType = quint8;
using TAttrType = quint8;
using TAttrTypesSet = std::bitset<256>;
using TPartTypesSet = std::bitset<256>;

// Value type of a column or an attribute.
enum TColValueType { ctReal, ctBoolean, ctString, ctStringList };

// Node-type codes.
namespace nodetype {
constexpr quint8 PartClass = 1;
constexpr quint8 PartFolder = 2;
constexpr quint8 KTEClass = 3;
constexpr quint8 KTEFolder = 4;
constexpr quint8 FXCSet = 5;
constexpr quint8 FXCFolder = 6;
constexpr quint8 FXCContainer = 8;
constexpr quint8 Favorite = 11;
constexpr quint8 FavoriteFolder = 12;
} // namespace nodetype

// The folder kinds {2, 4, 6, 12} and the item kinds {1, 3, 5, 11}; 8 is neither.
bool IsFolderKind(int nodeType);
bool IsItemKind(int nodeType);
// The number itself when it is a node type, else 0.
quint8 NodeTypeOrNone(int n);

// Fixed identifiers of the catalogue (case-sensitive).
namespace nodeid {
inline const QString Root = QStringLiteral("rxFMPack");
inline const QString KTERoot = QStringLiteral("BASE_DCEF9A662B9D4B6E");
inline const QString FXCRoot = QStringLiteral("A86A9_90A393C3458B476D");
inline const QString UserClassification = QStringLiteral("UserClassificationPack");
inline const QString ObsoleteParts = QStringLiteral("ObsoletePartsPack");
inline const QString ObsoletePartsKTE = QStringLiteral("ObsoletePartsPackKTE");
inline const QString SortedLast = QStringLiteral("B94B_AC03F82E2D55424B");
inline const QString FavoriteRoot = QStringLiteral("FAVORITE_ROOT");
inline const QString Null = QStringLiteral("NULL");
} // namespace nodeid

// A catalogue node. Nodes are made and owned only by the content model (TContent).
class TAbstractNode {
public:
    TAbstractNode(const QString& OID, quint8 NodeType, const QString& ParentOID, const QString& InternalName);
    virtual ~TAbstractNode();
    TAbstractNode(const TAbstractNode&) = delete;
    TAbstractNode& operator=(const TAbstractNode&) = delete;

    const QString& OID() const { return FOID; }
    const QString& InternalName() const { return FInternalName; }
    void SetInternalName(const QString& v) { FInternalName = v; }
    // "-" for favourites and favourites folders; otherwise the stored text, "-" (then stored) when empty.
    QString Description() const;
    void SetDescription(const QString& v) { FDescription = v; }
    const QString& ParentOID() const { return FParentOID; }
    void SetParentOID(const QString& v) { FParentOID = v; }
    int IndexID() const { return FIndexID; }
    void SetIndexID(int v) { FIndexID = v; }
    quint8 NodeType() const { return FNodeType; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool v) { FExpanded = v; }
    bool HasLoadedImage() const { return FHasLoadedContent; }
    void SetHasLoadedImage(bool v) { FHasLoadedContent = v; }
    int NodeIndex() const { return FNodeIndex; }
    void SetNodeIndex(int v) { FNodeIndex = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool Deleted() const { return FDeleted; }
    void SetDeleted(bool v) { FDeleted = v; }
    const QString& ImageFile() const { return FImageFile; }
    void SetImageFile(const QString& v) { FImageFile = v; }
    int SImage() const { return FSImage; }
    void SetSImage(int v) { FSImage = v; }
    int BImage() const { return FBImage; }
    void SetBImage(int v) { FBImage = v; }

    // Under "ObsoletePartsPack" or "ObsoletePartsPackKTE".
    bool IsObsolete() const;
    // The ban state as a state picture: half allowed 3, banned 2, permitted -1.
    int StateImage() const;

private:
    QString FOID;
    QString FInternalName;
    mutable QString FDescription;
    QString FParentOID;
    int FIndexID = -1;
    quint8 FNodeType = 0;
    bool FExpanded = false;
    bool FHasLoadedContent = false;
    int FNodeIndex = -1;
    bool FEnabled = true;
    bool FDeleted = false;
    QString FImageFile;
    int FSImage = -1;
    int FBImage = -1;
};

// A node that can be instantiated: a class with size tables.
class TAbstractPartNode : public TAbstractNode {
public:
    TAbstractPartNode(const QString& OID, quint8 NodeType, const QString& ParentOID,
                      const QString& InternalName);
    ~TAbstractPartNode() override;

    // What the node owns of its chosen instance; none until the class is instantiated.
    TKeyArguments* KeyArguments() const { return FKeyArguments.get(); }
    void SetKeyArguments(std::unique_ptr<TKeyArguments> value);
    TDerivedData* DerivedData() const { return FDerivedData.get(); }
    void SetDerivedData(std::unique_ptr<TDerivedData> value);
    TInstanceHolder* InstanceHolder() const { return FInstanceHolder.get(); }
    void SetInstanceHolder(std::unique_ptr<TInstanceHolder> value);
    // Frees the key arguments, the derived data, the instance holder and the filtered table.
    void ClearInstances();
    void FreeFT();
    // The restrictive list, made on first use; raises as TFilteredTable does (no instance holder).
    TFilteredTable* FT();
    TFilteredTable* LoadedFT() const { return fFT.get(); }
    // The filtered table's part code of the short location, else the server's.
    QString GetPartCode(TVXSystemState& State);
    // Stores the code on the server (and in the filtered table's row); the error text after a failure,
    // else empty.
    QString SetPartCode(const QString& ANewCode, TVXSystemState& State);
    // The derived "okpcode" value unless it is "NULL_VALUE".
    QString GetPartCodeDefault() const;
    bool HasKeyAttrType(TAttrType AnAttrType) const;

    const QString& MethodCode2D() const { return FMethodCode2D; }
    void SetMethodCode2D(const QString& v) { FMethodCode2D = v; }
    const QString& MethodCode3D() const { return FMethodCode3D; }
    void SetMethodCode3D(const QString& v) { FMethodCode3D = v; }
    TPartType PartType() const { return FType; }
    void SetPartType(TPartType v) { FType = v; }
    const TAttrTypesSet& HasAttrTypes() const { return FAttrTypesSet; }
    TAttrTypesSet& AttrTypesSet() { return FAttrTypesSet; }
    const QString& FindLocation() const { return FFindLocation; }
    void SetFindLocation(const QString& v) { FFindLocation = v; }
    int HasMaterial() const { return fHasMaterial; }
    void SetHasMaterial(int v) { fHasMaterial = v; }
    int HasCovering() const { return fHasCovering; }
    void SetHasCovering(int v) { fHasCovering = v; }

    // A bare copy (a TAbstractPartNode, whatever this node is): identity, names, flags, pictures, method
    // codes and part type; nothing of the chosen instance. The caller owns it.
    std::unique_ptr<TAbstractPartNode> CreateSimpleCopy(const TVXSystemState& State) const;

private:
    std::unique_ptr<TInstanceHolder> FInstanceHolder;
    std::unique_ptr<TFilteredTable> fFT;
    std::unique_ptr<TKeyArguments> FKeyArguments;
    std::unique_ptr<TDerivedData> FDerivedData;
    QString FMethodCode2D;
    QString FMethodCode3D;
    TPartType FType = 0;
    TAttrTypesSet FAttrTypesSet;
    QString FFindLocation;
    int fHasMaterial = 0;
    int fHasCovering = 0;
};

// A part class or parts folder (types 1 and 2).
class TPartNode : public TAbstractPartNode {
public:
    using TAbstractPartNode::TAbstractPartNode;
    const QString& ClassID() const { return FClassID; }
    void SetClassID(const QString& v) { FClassID = v; }

private:
    QString FClassID;
};

// A design-element class or folder, or a fastener-connection set, folder or container (types 3 to 8).
class TKTENode : public TAbstractPartNode {
public:
    using TAbstractPartNode::TAbstractPartNode;
    int PlacementType() const { return FPlacemetType; }
    void SetPlacementType(int v) { FPlacemetType = v; }
    const QString& PlacementParams() const { return FPlacementParams; }
    void SetPlacementParams(const QString& v) { FPlacementParams = v; }
    const QString& PlacementName() const { return FPlacementName; }
    void SetPlacementName(const QString& v) { FPlacementName = v; }

private:
    int FPlacemetType = -1;
    QString FPlacementParams;
    QString FPlacementName;
};

// A favourite (11) or favourites folder (12).
class TFavoriteNode : public TAbstractNode {
public:
    using TAbstractNode::TAbstractNode;
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& v) { FLocation = v; }
    int FavNumber() const { return FFavNumber; }
    void SetFavNumber(int v) { FFavNumber = v; }
    quint8 FavNodeType() const { return FFavNodeType; }
    void SetFavNodeType(quint8 v) { FFavNodeType = v; }

private:
    QString FLocation;
    int FFavNumber = 0;
    quint8 FFavNodeType = 0;
};

// The nodes of one kind in order of addition. The content model owns the nodes; a list only points.
template <class T> class TNodeKindList {
public:
    int Count() const { return int(FNodes.size()); }
    // 0-based; none out of range.
    T* GetNode(int index) const { return index >= 0 && index < Count() ? FNodes[index] : nullptr; }
    void Append(T* node) { FNodes.append(node); }
    void Clear() { FNodes.clear(); }

protected:
    QList<T*> FNodes;
};

class TPartInstances : public TNodeKindList<TPartNode> {};

class TKTEInstances : public TNodeKindList<TKTENode> {
public:
    // The computer name (at most 255 characters), read once; empty when it cannot be read.
    const QString& ComputerName();
    void SetCount(int n) {
        if (n >= 0 && n < Count())
            FNodes.resize(n);
    }

private:
    bool fComputerNameRead = false;
    QString fComputerName;
};

class TFXCInstances : public TKTEInstances {
public:
    static QString GenerateFXCName(const QString& AName) { return AName; }
};

class TFavInstances : public TNodeKindList<TFavoriteNode> {
public:
    // Marks the node and, recursively, every favourite under it deleted; true when it had children.
    bool Del(TAbstractNode* absN);
    // The first favourite with that number, or none.
    TFavoriteNode* FindNodeByNum(int ANum) const;
};

// True when the node's identifier or its parent's equals FolderOID, or the same holds for a loaded
// ancestor. A parent that is not loaded, or one met before (a cycle in server data), ends with false.
bool IsNodeUnderNode(const QString& FolderOID, const TAbstractNode* Node);
bool IsNodeUnder(const QString& FolderOID, const QString& NodeOID);
// Order of two nodes in the trees: negative A first, positive B first, 0 no preference.
int CompareNodes(const TAbstractNode* A, const TAbstractNode* B);
