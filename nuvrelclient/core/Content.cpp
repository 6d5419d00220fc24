/*
 * Keeps the client's tree of folders, classes and favourites in memory, built from the index
 * packets of the server. InitContent drives the load: folders first, then the classes, which find
 * their folder by its index number, then the favourites. AddNode makes and owns the nodes and
 * enters them in the lists and indexes, which hold bare pointers that stay valid until Clear. The
 * state is one ContentState, made on first use, and its loaded flags turn a repeated load into a
 * no-op. Many of the server queries log an exception and answer with an empty or failed result,
 * while the loaders let it rise to InitContent.
 */
#include "nuvrelclient/core/Content.h"

#include "nuvrelclient/core/DataPacket.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/TypesManager.h"
#include "nuvrelclient/ui/NodeImages.h"

#include <QDir>
#include <memory>
#include <vector>

namespace ent = nvserver::entity;

namespace {

// Separators of the packed texts built below: in part records character 2 stands between fields
// and character 1 ends a record; in a prefilter character 1 ends a line and character 2 ends the
// whole text.
const QChar char1(1);
const QChar char2(2);
const QString placementPrefix = QStringLiteral("[Teskar 3D][Placement] ");

// A sorted list of keys (letter case ignored, duplicates ignored) pointing at nodes.
class SortedIndex {
public:
    // The key's position, or where it would go.
    qsizetype lowerBound(const QString& key) const {
        // Binary search over the half-open range lo..hi, so the result lies in 0..count. With the
        // keys "A" and "C", looking for "b" tests "C" (hi = 1), then "A" (lo = 1) and returns 1,
        // the place between them.
        qsizetype lo = 0, hi = items_.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (QString::compare(items_[mid].first, key, Qt::CaseInsensitive) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    TAbstractNode* find(const QString& key) const {
        const qsizetype i = lowerBound(key);
        return i < items_.size() && QString::compare(items_[i].first, key, Qt::CaseInsensitive) == 0
                   ? items_[i].second
                   : nullptr;
    }
    // The position of the entry; a known key keeps its first node.
    int add(const QString& key, TAbstractNode* node) {
        // The position returned holds only until an entry is inserted or removed in front of it.
        const qsizetype i = lowerBound(key);
        if (!(i < items_.size() && QString::compare(items_[i].first, key, Qt::CaseInsensitive) == 0))
            items_.insert(i, {key, node});
        return int(i);
    }
    void removeNode(const TAbstractNode* node) {
        // Goes by the node and not by its key: when a second node came with a known key, removing
        // that second node must not take away the first one's entry.
        items_.removeIf([node](const auto& item) { return item.second == node; });
    }
    int count() const { return int(items_.size()); }
    // An index out of range gives nullptr, so callers can pass a stale position without reading
    // past the end.
    TAbstractNode* at(int i) const { return i >= 0 && i < count() ? items_[i].second : nullptr; }
    void clear() { items_.clear(); }

private:
    QList<QPair<QString, TAbstractNode*>> items_;
};

// Members are destroyed in reverse order, so nodes, declared first, goes last: the lists and
// indexes that point at the nodes are gone before the nodes are. Keep it first.
struct ContentState {
    std::vector<std::unique_ptr<TAbstractNode>> nodes; // every node made since the last Clear
    SortedIndex index;
    // The keys are numbers as decimal text and sort as text ("10" before "2"); that does no harm,
    // because this index is used for lookups and not for its order.
    SortedIndex folders; // folders 2, 4 and 6 by their index number
    std::unique_ptr<TPartInstances> parts;
    std::unique_ptr<TKTEInstances> ktes;
    std::unique_ptr<TFXCInstances> fxcs;
    std::unique_ptr<TFavInstances> favorites;
    std::unique_ptr<TTypesManager> types;
    std::unique_ptr<TExtraParams> extraParams;
    // Each flag is set once its load has run to the end, so a load that threw is tried again on
    // the next call; Clear resets all three.
    bool foldersLoaded = false;
    bool classesLoaded = false;
    bool userClassesLoaded = false;
    QString categoriesFilter;
    QString preFilter;
    TAbstractPartNode* partOfLastMethod = nullptr; // valid until Clear
};

// A function-local static is constructed at the first call, so the state can be reached even while
// other static objects are being set up. Code that must not create a state tests this pointer
// instead of calling st().
std::unique_ptr<ContentState>& statePtr() {
    static std::unique_ptr<ContentState> s;
    return s;
}

// The state; set up on first use should a caller come before GlobalInit.
ContentState& st() {
    if (!statePtr())
        statePtr() = std::make_unique<ContentState>();
    return *statePtr();
}

// Makes the object on first use. After Clear has reset a list, the next access gets a new empty
// one, so references to a list must not be kept across Clear.
template <class T> T& made(std::unique_ptr<T>& p) {
    if (!p)
        p = std::make_unique<T>();
    return *p;
}

TServerConnect& serverOf(TVXSystemState& state) {
    // Thrown instead of returning null, so that each caller's existing catch handles a missing
    // connection like a failed request.
    if (!state.ServerConnect)
        throw std::runtime_error("Нет соединения с сервером изделий.");
    return *state.ServerConnect;
}

QString messageOf(const std::exception& e) {
    return ExceptionMessage(e);
}

// A picture path of the server is read below the vault: an absolute one, or one that climbs out,
// points elsewhere on this computer and gives no picture.
bool staysInVault(const QString& relative) {
    // Slashes are unified first so both spellings are tested alike. "a\..\b" is refused for its
    // ".." part and "C:x" for its colon, while "a..b.png" passes because only a whole part equal
    // to ".." counts.
    QString p = relative;
    p.replace('\\', '/');
    if (p.startsWith('/') || (p.size() > 1 && p[1] == ':'))
        return false;
    for (const QString& part : p.split('/', Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Holds one folder row between reading the packet and entering the nodes, since a row may have to
// wait for its parent.
struct FolderRow {
    int index;
    QString id, description, parent, name;
};

// Holds one class row, so that the whole reply is read before the first node is made.
struct ClassRow {
    int index;
    int partType;
    QString id, description, name;
    int folderIndex;
    QString code2D, code3D, picture;
    int hasMaterial, hasCovering;
};

} // namespace

void TContent::GlobalInit() {
    // Replaces a state that st() may already have made, together with its nodes, so this belongs
    // before any code that keeps node pointers.
    statePtr() = std::make_unique<ContentState>();
}

void TContent::GlobalFree() {
    if (!statePtr())
        return;
    // The favourites must be saved before Clear, which destroys their list and their nodes. With
    // no state there is nothing to save, and the test above keeps st() from making one just to
    // free it.
    SaveFavorite();
    Clear();
    statePtr().reset();
}

void TContent::Clear() {
    // The lists, the indexes and partOfLastMethod let go of their pointers before the nodes are
    // destroyed at the end. The attribute types and the extra parameters are not touched; the
    // latter have ClearExtraParams.
    ContentState& s = st();
    s.categoriesFilter.clear();
    s.preFilter.clear();
    s.parts.reset();
    s.ktes.reset();
    s.fxcs.reset();
    s.favorites.reset();
    s.index.clear();
    s.folders.clear();
    // With the flags down, the next InitContent reads everything from the server again.
    s.foldersLoaded = s.classesLoaded = s.userClassesLoaded = false;
    s.partOfLastMethod = nullptr;
    s.nodes.clear();
}

TServerConnect& TContent::ServerOf(TVXSystemState& State) {
    return serverOf(State);
}

TAbstractPartNode* TContent::GetPartOfLastMethod() {
    return st().partOfLastMethod;
}

void TContent::SetPartOfLastMethod(TAbstractPartNode* APart) {
    st().partOfLastMethod = APart;
}

bool TContent::IsEmpty() {
    // Favourites do not count: a base without parts, FXC and KTE nodes is empty even when the user
    // has favourites.
    return PartInstances().Count() == 0 && FXCInstances().Count() == 0 && KTEInstances().Count() == 0;
}

TPartInstances& TContent::PartInstances() {
    return made(st().parts);
}

TKTEInstances& TContent::KTEInstances() {
    return made(st().ktes);
}

TFXCInstances& TContent::FXCInstances() {
    return made(st().fxcs);
}

TFavInstances& TContent::FavInstances() {
    return made(st().favorites);
}

TTypesManager& TContent::TypesManager(TVXSystemState& State) {
    ContentState& s = st();
    // The manager is stored before it is filled, so after a failed read it stays empty and later
    // calls return it without asking the server again.
    if (!s.types) {
        s.types = std::make_unique<TTypesManager>();
        try {
            GetAllAttrTypes(State);
        } catch (const std::exception& e) {
            LogFatalTo(QStringLiteral("ERROR IN GetAllAttrTypes: ") + messageOf(e));
        }
    }
    return *s.types;
}

void TContent::GetAllAttrTypes(TVXSystemState& State) {
    struct Row {
        int classType;
        QString className;
        int attrType;
        QString attrName;
        int valueType;
        int keyArg;
        QString xml;
    };
    // The rows are collected first, so a reply that cannot be read to its end adds no type at all.
    QList<Row> read;
    for (const TDataRow& r : ReadDataPacket(serverOf(State).GetIndexAttrTypes(QString())))
        read.append({r.Int(0), r.Text(1), r.Int(2), r.Text(3), r.Int(4), r.Int(5), r.Xml});
    TTypesManager& types = made(st().types);
    for (const Row& r : read) {
        // Class type 0 cannot be filed under a class; the row is logged with its names and passed
        // over, and the rest still load.
        if (r.classType == 0) {
            LogWarningTo(QStringLiteral("Untyped class has index attrs!") + r.xml +
                         QStringLiteral("  clDispName=") + r.className + QStringLiteral("  atID=") +
                         QString::number(r.attrType) + QStringLiteral("  atDispName=") + r.attrName);
            continue;
        }
        // A value type outside ctReal..ctStringList is taken as ctString, so the cast cannot yield
        // a value that is not in that range.
        const TColValueType valueType =
            r.valueType >= ctReal && r.valueType <= ctStringList ? TColValueType(r.valueType) : ctString;
        // A refused type costs just its own row: it is logged and the loop goes on.
        if (!types.AddType(r.classType, r.attrType, r.className, r.attrName, valueType, r.keyArg))
            LogWarningTo(QStringLiteral("Too many attribute types, left out: ") + r.xml);
    }
}

TExtraParams& TContent::ExtraParams(TVXSystemState& State) {
    ContentState& s = st();
    // As with the types, a failed read leaves an empty object in place; ClearExtraParams drops it,
    // and the next call then asks the server again.
    if (!s.extraParams) {
        s.extraParams = std::make_unique<TExtraParams>();
        try {
            s.extraParams->Fill(serverOf(State).GetExtraParams());
        } catch (const std::exception& e) {
            LogFatalTo(QStringLiteral("ERROR IN ExtraParams: ") + messageOf(e));
        }
    }
    return *s.extraParams;
}

void TContent::ClearExtraParams() {
    st().extraParams.reset();
}

TAbstractNode* TContent::AddNode(const QString& OID, const QString& InternalName, int IndexID, int NodeType,
                                 const QString& ParentOID) {
    // The lists receive the bare pointer before the unique_ptr is moved on; moving changes the
    // owner and not the address, so those pointers stay good.
    ContentState& s = st();
    std::unique_ptr<TAbstractNode> node;
    const quint8 type = quint8(NodeType);
    switch (NodeTypeOrNone(NodeType)) {
    case 1:
    case 2: {
        auto n = std::make_unique<TPartNode>(OID, type, ParentOID, InternalName);
        PartInstances().Append(n.get());
        node = std::move(n);
        break;
    }
    case 3:
    case 4: {
        auto n = std::make_unique<TKTENode>(OID, type, ParentOID, InternalName);
        KTEInstances().Append(n.get());
        node = std::move(n);
        break;
    }
    case 5:
    case 6:
    // These types share the class TKTENode with types 3 and 4 and differ in the list they enter,
    // so a cast cannot tell them apart; test NodeType instead.
    case 8: {
        auto n = std::make_unique<TKTENode>(OID, type, ParentOID, InternalName);
        FXCInstances().Append(n.get());
        node = std::move(n);
        break;
    }
    case 11:
    case 12: {
        auto n = std::make_unique<TFavoriteNode>(OID, type, ParentOID, InternalName);
        FavInstances().Append(n.get());
        node = std::move(n);
        break;
    }
    default:
        // No node is made for an unknown type, type 0 of GetTypeByOID included, so callers must
        // test the result.
        LogWarningTo(QStringLiteral("Unknown NodeType: %1 (%2)").arg(InternalName, OID));
        return nullptr;
    }
    node->SetIndexID(IndexID);
    // When the OID is already known the index keeps its first node; the new one is still owned and
    // returned, but GetNodeByOID does not find it.
    node->SetNodeIndex(s.index.add(OID, node.get()));
    // Only these folder types are entered by number, because class rows name their folder by index
    // number and not by OID.
    if (type == 2 || type == 4 || type == 6)
        s.folders.add(QString::number(IndexID), node.get());
    s.nodes.push_back(std::move(node));
    return s.nodes.back().get();
}

void TContent::DropFromIndex(const TAbstractNode* node) {
    // Takes the node out of the lookup only. It stays owned by the state, so pointers to it remain
    // valid until Clear.
    st().index.removeNode(node);
}

bool TContent::HasFavorites() {
    // Looks without creating: going through FavInstances() would make the list and the answer
    // would always be true.
    return statePtr() && statePtr()->favorites;
}

int TContent::GetNodesCount() {
    return st().index.count();
}

TAbstractNode* TContent::GetNode(int ind) {
    return st().index.at(ind);
}

TAbstractNode* TContent::GetNodeByOID(const QString& AOID) {
    return st().index.find(AOID);
}

int TContent::GetTypeByOID(const QString& OID, const QString& ParentOID, bool IsLeaf) {
    // Works with the even folder types 2, 4 and 6 and turns them into the leaf type one below at
    // the end. The result 0 means that no type can be given, as when the parent is not loaded yet.
    int type = 0;
    if (OID == nodeid::Root) {
        type = 2;
    } else if (ParentOID == nodeid::Root) {
        // With type 0, GetAllFolders makes no node for this folder, and folders below it find no
        // parent there.
        if (OID == nodeid::UserClassification)
            type = 0;
        else if (OID == nodeid::FXCRoot)
            type = 6;
        else if (OID == nodeid::KTERoot)
            type = 4;
        else
            type = 2;
    } else {
        const TAbstractNode* parent = GetNodeByOID(ParentOID);
        const int parentType = parent ? parent->NodeType() : 0;
        // The two roots are also recognised by OID, so their children get a type even before the
        // root's own node exists. Otherwise the parent's type decides, whether it is the folder or
        // the leaf of its kind.
        if (ParentOID == nodeid::FXCRoot || parentType == 5 || parentType == 6 || parentType == 8)
            type = 6;
        else if (ParentOID == nodeid::KTERoot || parentType == 3 || parentType == 4)
            type = 4;
        else if (parentType == 1 || parentType == 2)
            type = 2;
    }
    // A class in a folder of type 4 first gets 4 and then 3. The root stays a folder, and 0 stays
    // 0 instead of becoming -1.
    if (IsLeaf && OID != nodeid::Root && type != 0)
        type -= 1;
    return type;
}

bool TContent::DelNode(TAbstractNode* absNode, TVXSystemState&) {
    if (!absNode)
        return false;
    // Favourites also have to leave their own list; other nodes are only marked.
    if (absNode->NodeType() == nodetype::Favorite || absNode->NodeType() == nodetype::FavoriteFolder)
        FavInstances().Del(absNode);
    absNode->SetDeleted(true);
    return _DelNodeFromLoaded(absNode);
}

bool TContent::_DelNodeFromLoaded(TAbstractNode* absNode) {
    // The node stays in the index, marked deleted, until the next Clear: trees skip it, and pointers
    // handed out before stay valid.
    return absNode != nullptr;
}

bool TContent::CanMoveNode(const QString& ANodeOID, const QString& AParentOID) {
    try {
        if (IsNodeUnder(ANodeOID, AParentOID))
            return false;
        const TAbstractNode* node = GetNodeByOID(ANodeOID);
        // An unknown node cannot be moved, and a move to the parent it already has is refused.
        // Letter case is ignored here as it is in the OID index.
        return node && QString::compare(node->ParentOID(), AParentOID, Qt::CaseInsensitive) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TContent::Rename(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State, bool isClass) {
    const QString operation = isClass ? QStringLiteral("SetClassName") : QStringLiteral("SetFolderName");
    if (!AbsN)
        return false;
    try {
        AbsN->SetInternalName(AName);
        TServerConnect& server = serverOf(State);
        const automation::Dispatch entity = server.EntityByID(AbsN->OID());
        if (entity.isNull()) {
            LogWarningTo(QStringLiteral("ERROR IN %1: no server entity %2").arg(operation, AbsN->OID()));
            return false;
        }
        entity.put(ent::Name,
                   AbsN->NodeType() == nodetype::FXCSet ? TFXCInstances::GenerateFXCName(AName) : AName);
        // The model is saved before the index is updated, so when saving throws the index keeps
        // its old row.
        server.SaveModelChanges();
        // Read back from the entity, so the index gets the name as stored there; for an FXC set
        // that is the generated name and not AName.
        const QString name = TServerDispAdapter::VarText(entity.get(ent::Name));
        const QString description = TServerDispAdapter::VarText(entity.get(ent::Description));
        if (isClass) {
            // A node that is no part node is written with part type 0.
            const auto* part = dynamic_cast<const TAbstractPartNode*>(AbsN);
            server.UpdateIndexClass(AbsN->IndexID(), part ? part->PartType() : 0, AbsN->OID(), name,
                                    description, AbsN->ParentOID(),
                                    TServerDispAdapter::VarText(entity.get(ent::PictureOrText9)));
        } else {
            server.UpdateIndexFolder(AbsN->IndexID(), AbsN->OID(), AbsN->ParentOID(), name, description);
        }
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN %1: %2").arg(operation, messageOf(e)));
        return false;
    }
}

bool TContent::SetClassName(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State) {
    return Rename(AbsN, AName, State, true);
}

bool TContent::SetFolderName(TAbstractNode* AbsN, const QString& AName, TVXSystemState& State) {
    return Rename(AbsN, AName, State, false);
}

void TContent::SetPartDesignation(TAbstractNode*, const QString&, TVXSystemState&) {}

bool TContent::InitContent(TVXSystemState& State) {
    LogEventTo(QStringLiteral("InitializingContent..."));
    bool result = true;
    try {
        // The order matters: GetNVClasses looks up folders by number, and without them it would
        // put each class under the root with a warning.
        GetAllFolders(State);
        GetNVClasses(State);
        // An empty base is only logged; the load still counts as successful.
        if (IsEmpty())
            LogEventTo(QStringLiteral("WARNING: EMPTY BASE"));
        LoadFavorite();
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("Error in InitContent: ") + messageOf(e));
        // A folder load that finished keeps its flag, so another call goes on with the classes
        // instead of entering the folders twice.
        result = false;
    }
    LogEventTo(QStringLiteral("InitializingContent... DONE"));
    return result;
}

void TContent::GetAllFolders(TVXSystemState& State) {
    ContentState& s = st();
    if (s.foldersLoaded)
        return;
    // The whole reply is read before anything is entered: a bad row loads nothing of it.
    std::vector<FolderRow> pending;
    for (const TDataRow& r : ReadDataPacket(serverOf(State).GetIndexFolders()))
        pending.push_back({r.Int(0), r.Text(1), r.TextOr(2), r.Text(3), r.TextOr(4)});
    // A folder may come before its parent: passes go on while one of them placed a folder.
    bool placed = true;
    // For the rows B (parent A) and A (parent root), the first pass skips B and places A, and the
    // second places B. A pass that places nothing ends the loop, so rows whose parent never turns
    // up, or that are each other's parent, cannot keep it running.
    while (placed && !pending.empty()) {
        placed = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const int type = GetTypeByOID(it->id, it->parent, false);
            if (type == 0) {
                ++it;
                continue;
            }
            if (TAbstractNode* node = AddNode(it->id, it->name, it->index, type, it->parent)) {
                node->SetImageFile(QString());
                LoadNodeImages(node);
                node->SetDescription(it->description);
                node->SetExpanded(false);
            }
            // The row goes whether or not a node was made, so it is not tried again; erase returns
            // the next row, which is why only the skipping branch advances the iterator.
            it = pending.erase(it);
            placed = true;
        }
    }
    s.foldersLoaded = true;
}

void TContent::GetNVClasses(TVXSystemState& State) {
    ContentState& s = st();
    if (s.classesLoaded)
        return;
    TServerConnect& server = serverOf(State);
    std::vector<ClassRow> rows;
    // Columns 9 and 10 may be missing from a row and then count as 0.
    for (const TDataRow& r : ReadDataPacket(server.GetIndexNVClasses()))
        rows.push_back({r.Int(0), r.Int(1), r.Text(2), r.TextOr(3), r.TextOr(4), r.Int(5), r.TextOr(6),
                        r.TextOr(7), r.TextOr(8), r.Has(9) ? r.Int(9) : 0, r.Has(10) ? r.Int(10) : 0});
    QString vault;
    bool vaultRead = false;
    for (const ClassRow& r : rows) {
        QString folder;
        if (const TAbstractNode* f = s.folders.find(QString::number(r.folderIndex))) {
            folder = f->OID();
        } else {
            // A class whose folder is unknown is kept and shown under the root, where it normally
            // gets type 1 (2 for the root's children, less 1 as a leaf).
            folder = nodeid::Root;
            LogWarningTo(QStringLiteral("Cant Find Folder with ID: ") + QString::number(r.folderIndex));
        }
        const int type = GetTypeByOID(r.id, folder, true);
        // The cast gives nullptr both when AddNode made nothing and when the node is no part node;
        // the row is then passed over.
        auto* node = dynamic_cast<TAbstractPartNode*>(AddNode(r.id, r.name, r.index, type, folder));
        if (!node)
            continue;
        QString picture;
        if (!r.picture.isEmpty()) {
            if (!staysInVault(r.picture)) {
                LogWarningTo(QStringLiteral("Picture path leaves the vault, ignored: ") + r.picture);
            } else {
                // The vault is asked for at most once per load, and not at all when no class has a
                // usable picture.
                if (!vaultRead) {
                    vault = State.GetVault();
                    vaultRead = true;
                }
                picture = vault + '\\' + r.picture;
            }
        }
        node->SetImageFile(picture);
        node->SetExpanded(false);
        // Cleared before LoadNodeImages, so that whatever that call sets on the node stands.
        // Classes deeper in the tree do not load their images here.
        node->SetHasLoadedImage(false);
        if (folder == nodeid::Root)
            LoadNodeImages(node);
        node->SetDescription(r.description);
        node->SetMethodCode2D(r.code2D);
        node->SetMethodCode3D(r.code3D);
        node->SetPartType(TPartType(r.partType));
        node->SetHasMaterial(r.hasMaterial);
        node->SetHasCovering(r.hasCovering);
    }
    s.classesLoaded = true;
}

void TContent::GetUserClasses(TVXSystemState& State) {
    ContentState& s = st();
    if (s.userClassesLoaded)
        return;
    LogEventTo(QStringLiteral("GetIndexUserClasses start"));
    serverOf(State).GetIndexUserClasses();
    LogEventTo(QStringLiteral("GetIndexUserClasses end"));
    LogEventTo(QStringLiteral("ParseIndexUserClasses start"));
    LogEventTo(QStringLiteral("ParseIndexUserClasses end"));
    s.userClassesLoaded = true;
}

QString TContent::GetObjectName(const QString& AOID, TVXSystemState& State) {
    try {
        return serverOf(State).GetObjectName(AOID);
    } catch (const std::exception& e) {
        // A failure comes back as an empty name, so only the log tells it from an object without
        // one.
        LogFatalTo(QStringLiteral("ERROR IN GetObjectName: ") + messageOf(e));
        return {};
    }
}

QString TContent::GetUsageList(const TAbstractPartNode* AbsPN, TVXSystemState& State) {
    try {
        return AbsPN ? serverOf(State).GetUsedParts(AbsPN->OID()) : QString();
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetUsageList: ") + messageOf(e));
        return {};
    }
}

int TContent::GetUsageListCount(const TAbstractPartNode* AbsPN, TVXSystemState& State) {
    try {
        // -1 stands for no node or a failed request, which keeps 0 free for a part that the server
        // counts no uses of.
        return AbsPN ? serverOf(State).GetUsedPartsCount(AbsPN->OID()) : -1;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetUsageListCount: ") + messageOf(e));
        return -1;
    }
}

QString TContent::GetPartInfoFromLocIDs(const QString& AUsageListIDs, TVXSystemState& State,
                                        const std::function<void(int)>& OnParseProgress) {
    try {
        const QList<TDataRow> rows = ReadDataPacket(serverOf(State).GetPartsByIDs(AUsageListIDs));
        // Progress starts at 0 once the whole reply has been read, then follows the row numbers.
        // The callback may be empty, and calling an empty std::function would throw.
        if (OnParseProgress)
            OnParseProgress(0);
        QString result;
        for (const TDataRow& r : rows) {
            // Fields "a", "b" and "c" become a, character 2, b, character 2, c, character 1. An
            // exception on the way drops the records built so far and returns an empty text.
            result += r.Text(1) + char2 + r.Text(3) + char2 + r.Text(4) + char1;
            if (OnParseProgress)
                OnParseProgress(r.Number);
        }
        return result;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetPartInfoFromLocIDs: ") + messageOf(e));
        return {};
    }
}

QString TContent::FindPartsByCode(const QString& CodeMask, TVXSystemState& State) {
    QString mask = CodeMask;
    // The user's wildcards become those of SQL LIKE: "12*4?" is sent as "12%4_".
    mask.replace('*', '%').replace('?', '_');
    try {
        return serverOf(State).FindPartsByCode(mask);
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN FindPartsByCode: ") + messageOf(e));
        return {};
    }
}

bool TContent::GetPartTypesInFolders(const QString& FoldersCommonIDs, TVXSystemState& State,
                                     TPartTypesSet& PTS) {
    try {
        // Collected apart and merged at the end, so PTS keeps its former content on an error and
        // gains the new types on success.
        TPartTypesSet found;
        for (const TDataRow& r :
             ReadDataPacket(serverOf(State).GetIndexClassTypesForFolders(FoldersCommonIDs))) {
            const int type = r.Int(0);
            // Tested before the cast to size_t, which would turn -1 into a huge position.
            if (type < 0 || type > 255)
                throw EDataPacket(QStringLiteral("тип изделия %1 вне пределов 0..255.").arg(type));
            found.set(size_t(type));
        }
        PTS |= found;
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetPartTypesInFolders: ") + messageOf(e));
        return false;
    }
}

bool TContent::GetClassesForFC(int SearchPartType, const TAttrTypesSet& SearchAttrTypes,
                               TClassList& UnFilteredClassList, TVXSystemState& State) {
    try {
        QStringList types;
        // Types 101 to 110 and 255 are not sent to the server. A set of 5 and 102 asks for "5"; a
        // set of 102 alone leaves the list empty and falls through to the scan of the loaded nodes
        // below.
        for (int t = 0; t < 256; ++t)
            if (SearchAttrTypes.test(size_t(t)) && !((t >= 101 && t <= 110) || t == 255))
                types.append(QString::number(t));
        if (!types.isEmpty()) {
            const QList<TDataRow> rows = ReadDataPacket(serverOf(State).GetIndexClassesForAttrTypes(
                SearchPartType, types.join(QStringLiteral(", "))));
            // Joined to the caller's list only after the last row was read. The node of an entry
            // is nullptr when the server names a class that is not loaded, so users of the list
            // must test it.
            TClassList found;
            for (const TDataRow& r : rows)
                found.append({r.Text(1), GetNodeByOID(r.Text(1))});
            UnFilteredClassList += found;
            return true;
        }
        for (int i = 0; i < GetNodesCount(); ++i) {
            auto* node = dynamic_cast<TAbstractPartNode*>(GetNode(i));
            // The type test is needed beside the cast, since folders and FXC nodes can be part
            // nodes too.
            if (!node || (node->NodeType() != nodetype::PartClass && node->NodeType() != nodetype::KTEClass))
                continue;
            // Part type 0 as the search value matches every class.
            if (SearchPartType == 0 || node->PartType() == SearchPartType)
                UnFilteredClassList.append({node->OID(), node});
        }
        return true;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetClassesForFC: ") + messageOf(e));
        return false;
    }
}

bool TContent::ElementIsBanned(const QString&) {
    return false;
}

void TContent::SetCategoriesFilter(const QString& AFilter) {
    st().categoriesFilter = AFilter;
}

const QString& TContent::CategoriesFilter() {
    return st().categoriesFilter;
}

void TContent::SetPreFilter(const QString& APreFilter) {
    st().preFilter = APreFilter;
}

void TContent::ClearPrefilter() {
    st().preFilter.clear();
}

const QString& TContent::PreFilter() {
    return st().preFilter;
}

int TContent::GetPlacement(TKTENode* AKTENode, TVXSystemState& State) {
    if (!AKTENode)
        return -1;
    // -1 marks a placement not fetched yet; any other value is the answer kept from an earlier
    // call and saves the request.
    if (AKTENode->PlacementType() != -1)
        return AKTENode->PlacementType();
    try {
        TPlacementData placement;
        serverOf(State).GetPlacementForClass(
            TRequestNode{AKTENode->OID(), AKTENode->MethodCode2D(), AKTENode->MethodCode3D()}, placement);
        // Stored only after the request succeeded. After a failure the node still has -1, so the
        // next call asks again.
        AKTENode->SetPlacementType(placement.PlacementType);
        AKTENode->SetPlacementName(placement.PlacementName);
        AKTENode->SetPlacementParams(placement.PlacementParams);
        return placement.PlacementType;
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN GetPlacement: ") + messageOf(e));
        return -1;
    }
}

QString TContent::GetPrefilterFormKTELocation(int command, const QString& location) {
    // Holds for commands 512 to 767: 517 >> 8 is 2, for example. They get no prefilter.
    if ((command >> 8) == 2)
        return {};
    QString placement;
    if (!ExtractBetween(QStringLiteral("{"), QStringLiteral("}"), location, placement))
        return {};
    // Braces holding nothing but carriage returns count as empty, otherwise the result would be a
    // prefix without a parameter.
    if (QString(placement).remove('\r').isEmpty())
        return {};
    // Turns "[A][1]\r[B][2]\r" into "[A]=1" and "[B]=2", each ended by character 1: the inner
    // bracket pair becomes the equals sign, and the closing bracket with its carriage return
    // becomes the line end.
    placement.replace(QStringLiteral("]["), QStringLiteral("]="));
    placement.replace(QStringLiteral("]\r"), QString(char1));
    QString result = placementPrefix;
    for (qsizetype i = 0; i < placement.size(); ++i) {
        result += placement[i];
        // The prefix goes in front of each further line, but not after a character 1 that ends the
        // text, which would leave a prefix with nothing behind it.
        if (placement[i] == char1 && i + 1 < placement.size())
            result += placementPrefix;
    }
    return result + char2;
}
