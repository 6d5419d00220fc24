/*
 * Gives automation clients an object tree over the catalogue that TContent holds: folders,
 * classes, searches, parameter grids and parts. Clients enter through TCommonData, whose Init
 * stores the system state and loads folders and classes; its methods hand out wrapper objects,
 * which in turn make further wrappers. The wrappers own neither the state nor the nodes, holders
 * and tables they point to, so those must outlive them. Order of calls matters with instances: a
 * grid's filters and row selection act on the shared table and instance holder, and a part made
 * afterwards takes the short location the holder has at that moment. While the library is loaded,
 * a global object keeps factories for the co-classes in the process's class table.
 */
#include "nuvrelclient/core/ObjectModel.h"
#include "nuvrelclient/core/Nuvrel.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/ServerConnect.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/core/TypesManager.h"
#include "nuvrelclient/ui/Finder.h"

using automation::argDouble;
using automation::argInt;
using automation::argString;
using automation::DispatchTable;
using automation::make;
using automation::Ptr;
using automation::toVariant;
using namespace nvtlb;

// Logs first and throws second, so the message reaches the log even if a caller swallows the
// error. The class name is used twice, in the log text and as the last argument of the error. With
// "TFolder" and "no node" the logged text is "Error in: TFolder; ErrMessage: no node". The
// function does not return.
void RaiseModelException(const QString& AClassName, const QString& AMessage) {
    LogFatalTo(QStringLiteral("Error in: ") + AClassName + QStringLiteral("; ErrMessage: ") + AMessage);
    throw automation::Error(automation::hr::Exception, AMessage, AClassName);
}

namespace {

// Separator in texts handed to clients. GetPositioning puts it between two values, while
// KeyAttributes and GetExtraAttrs put it after each entry, the last one included, so a client
// splitting those two texts gets an empty piece at the end.
const QChar char13(13);

// The list error of a position outside a list, as the lists of the content model report it.
void checkListIndex(int index, int count) {
    // Positions count from zero: with a count of 3, indexes 0 to 2 pass, while -1 and 3 throw.
    // With a count of 0 no index passes, so callers need no separate test for an empty list.
    if (index < 0 || index >= count)
        throw automation::Error(automation::hr::BadIndex,
                                QStringLiteral("List index out of bounds (%1)").arg(index));
}

// A list as one text: items joined by ",", an item holding a blank, a comma or a quote in quotes.
QString commaText(const QStringList& items) {
    // Quotes inside an item are doubled before the item is wrapped, so a reader can tell them from
    // the closing one. The items M8, a b and 5" become M8,"a b","5""". The copy made by
    // QString(item) is needed because replace changes its object and the item is const.
    QStringList out;
    for (const QString& item : items) {
        if (item.contains(' ') || item.contains(',') || item.contains('"'))
            out.append('"' + QString(item).replace('"', QStringLiteral("\"\"")) + '"');
        else
            out.append(item);
    }
    // An empty item is not quoted and leaves nothing between its commas: a, an empty item and b
    // give a,,b.
    return out.join(',');
}

TAbstractPartNode* partNodeByOID(const QString& oid) {
    // Null covers two cases: no node has this identifier, or the node is not a part node. A
    // dynamic_cast of a null pointer gives null again, so the lookup needs no test of its own.
    // Callers that must tell the cases apart call GetNodeByOID themselves, as ClassByID does.
    return dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID(oid));
}

// ---- Catalogue and search -------------------------------------------------------------------------

class TAPInvClass final : public TDualInterfaceStub<TAPInvClass, InvClass> {
public:
    // Both pointers are borrowed and may be null, since the co-class table makes this object with
    // null arguments. HasData is then false; the handlers below dereference the node without a
    // test and so presuppose an object for which HasData is true.
    TAPInvClass(TAbstractPartNode* ANode, TVXSystemState* AState)
        : FBaseNode(ANode), FVXSystemState(AState) {}
    static const char* ClassName() { return "TAPInvClass"; }
    bool HasData() const { return FBaseNode && FVXSystemState; }
    static const DispatchTable<TAPInvClass>& dispatchTable();

private:
    // Only a node of type KTEClass has a placement here; any other node gives an empty string and
    // not an error. The result for a name N and parameters P is N, character 13, P.
    QString GetPositioning() const {
        auto* kte = dynamic_cast<TKTENode*>(FBaseNode);
        if (!kte || kte->NodeType() != nodetype::KTEClass)
            return {};
        // Runs before the two getters below, which read the placement from the node for the
        // current state.
        TContent::GetPlacement(kte, *FVXSystemState);
        return kte->PlacementName() + char13 + kte->PlacementParams();
    }
    // The order counts: document and prefilter are set before the instances are asked for, so that
    // they are in force while the node is loaded. The context identifier is read back and passed
    // on unchanged, so only the document part of the context is replaced. If the node cannot be
    // loaded, GetAPIInstances gives an empty interface and the client receives that.
    QVariant Instances(const QString& APrefilter, const QString& ADocID) {
        FVXSystemState->SetDocContext(ADocID, FVXSystemState->ContextID());
        TContent::SetPreFilter(APrefilter);
        return toVariant(TContent::GetAPIInstances(FBaseNode, *FVXSystemState));
    }
    TAbstractPartNode* FBaseNode;
    TVXSystemState* FVXSystemState;
};

const DispatchTable<TAPInvClass>& TAPInvClass::dispatchTable() {
    namespace id = dispid::nvClass;
    using T = TAPInvClass;
    // The table is a function-local static: it is built on the first call and then shared by all
    // objects of the class. That is why the handlers capture nothing and receive their object as
    // o. The other dispatchTable functions follow the same pattern, so nothing belonging to a
    // single object may be captured here.
    static const auto t =
        DispatchTable<T>()
            .property(
                id::DisplayName, "DisplayName", 0,
                [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.FBaseNode->InternalName())); })
            .property(
                id::ClassDescription, "ClassDescription", 0,
                [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.FBaseNode->Description())); })
            .property(
                id::IsBanned, "IsBanned", 0,
                [](T& o, QVariantList&) { return QVariant(TContent::ElementIsBanned(o.FBaseNode->OID())); })
            .method(id::Instances, "Instances", 2, 2,
                    [](T& o, QVariantList& a) { return o.Instances(argString(a, 0), argString(a, 1)); })
            .method(id::GetPositioning, "GetPositioning", 0, 0,
                    [](T& o, QVariantList&) { return QVariant(o.GetPositioning()); })
            .property(id::Has2D, "Has2D", 0,
                      [](T& o, QVariantList&) {
                          // Only the exact code "-" means that there is no 2D method. Any other
                          // text, an empty one included, gives true. Has3D applies the same rule
                          // to its own code.
                          return QVariant(o.FBaseNode->MethodCode2D() != QLatin1String("-"));
                      })
            .property(id::Has3D, "Has3D", 0,
                      [](T& o, QVariantList&) {
                          return QVariant(o.FBaseNode->MethodCode3D() != QLatin1String("-"));
                      })
            .property(id::nvClassID, "nvClassID", 0,
                      [](T& o, QVariantList&) { return QVariant(o.FBaseNode->OID()); })
            .property(id::ImagePath, "ImagePath", 0,
                      [](T& o, QVariantList&) { return QVariant(o.FBaseNode->ImageFile()); })
            .property(id::ParentFolderID, "ParentFolderID", 0,
                      [](T& o, QVariantList&) { return QVariant(o.FBaseNode->ParentOID()); })
            // Bans are kept by the catalogue program; the model accepts the call and changes nothing.
            .method(id::BanClass, "BanClass", 1, 1, [](T&, QVariantList&) { return QVariant(); })
            .method(id::UnBanClass, "UnBanClass", 1, 1, [](T&, QVariantList&) { return QVariant(); });
    return t;
}

QVariant classVariant(TAbstractPartNode* node, TVXSystemState* state) {
    return toVariant(make<TAPInvClass>(node, state)->as<InvClass>());
}

// An ordered list of class nodes that turns a node into a TAPInvClass only when a client asks for
// it. It is filled in two ways: Fill takes the outcome of a search, and AddClass is used for the
// classes of a folder.
class TClassCollection final : public TDualInterfaceStub<TClassCollection, IClassCollection> {
public:
    explicit TClassCollection(TVXSystemState* AState) : fVXSystemState(AState) {}
    static const char* ClassName() { return "TClassCollection"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TClassCollection>& dispatchTable() {
        namespace id = dispid::ClassCollection;
        using T = TClassCollection;
        static const auto t =
            DispatchTable<T>()
                .property(id::Count, "Count", 0,
                          [](T& o, QVariantList&) { return QVariant(int(o.fClassList.size())); })
                .property(id::nvClass, "nvClass", 1, [](T& o, QVariantList& a) {
                    // The index is checked before the list is touched, and a bad one is reported
                    // as an error. Each read makes a new wrapper, so reading index 0 twice gives
                    // two objects over the same node.
                    const int ind = argInt(a, 0);
                    checkListIndex(ind, int(o.fClassList.size()));
                    return classVariant(o.fClassList[ind], o.fVXSystemState);
                });
        return t;
    }
    // Replaces whatever the list held, whereas AddClass appends. The list is copied, so the
    // listener may be destroyed afterwards, as happens at the end of runSearch.
    void Fill(const TFindListner& AListner) { fClassList = AListner.FindedNodes; }
    void AddClass(TAbstractPartNode* ANode) { fClassList.append(ANode); }

private:
    // Borrowed catalogue nodes; the collection does not delete them.
    QList<TAbstractPartNode*> fClassList;
    TVXSystemState* fVXSystemState;
};

class TFolderCollection;

// A snapshot of one folder. The node is read once in Fill and not kept, so later changes of its
// name, parent or ban do not show in an existing object. The children, in contrast, are looked up
// anew at each call of FolderCollection or ClassCollection, by the stored identifier and type.
class TFolder final : public TDualInterfaceStub<TFolder, IFolder> {
public:
    explicit TFolder(TVXSystemState* AState) : fVXSystemState(AState) {}
    static const char* ClassName() { return "TFolder"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TFolder>& dispatchTable();
    // The node must not be null; folderVariant sends a null node to FillAsRoot instead. fFolderID
    // has to be set before the ban lookup at the end, which uses it.
    void Fill(const TAbstractNode* ANode) {
        fFolderType = ANode->NodeType();
        fFolderID = ANode->OID();
        fParentFolderID = ANode->ParentOID();
        fDescription = TranslateDataText(ANode->Description());
        fDisplayName = TranslateDataText(ANode->InternalName());
        fIsBanned = TContent::ElementIsBanned(fFolderID);
    }
    // Describes the root without a catalogue node. The identifier Root makes FolderCollection join
    // both kinds of folders, and the type PartFolder makes ClassCollection look for part classes
    // directly below the root. The empty parent identifier tells a client that there is no way
    // further up.
    void FillAsRoot() {
        fDescription = QStringLiteral("-");
        fDisplayName = TranslateInterfaceText(QStringLiteral("Nuvrel"));
        fFolderType = nodetype::PartFolder;
        fFolderID = nodeid::Root;
        fParentFolderID.clear();
        fIsBanned = false;
    }

private:
    QVariant FolderCollection() const;
    QVariant ClassCollection() const;
    // Until Fill or FillAsRoot has run, the type is 0 and the identifiers are empty. The co-class
    // table makes folders in that condition.
    int fFolderType = 0;
    QString fFolderID, fParentFolderID, fDescription, fDisplayName;
    bool fIsBanned = false;
    TVXSystemState* fVXSystemState;
};

// Makes a folder object and fills it before handing it out. A null node is not an error here but
// the request for the root, which RootFolder and FolderByID with an empty identifier use.
QVariant folderVariant(const TAbstractNode* node, TVXSystemState* state) {
    const Ptr<TFolder> f = make<TFolder>(state);
    if (node)
        f->Fill(node);
    else
        f->FillAsRoot();
    return toVariant(f->as<IFolder>());
}

// The folder counterpart of TClassCollection, with a different answer to a bad index: here the
// client gets an empty interface, there an error.
class TFolderCollection final : public TDualInterfaceStub<TFolderCollection, IFolderCollection> {
public:
    explicit TFolderCollection(TVXSystemState* AState) : fVXSystemState(AState) {}
    static const char* ClassName() { return "TFolderCollection"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TFolderCollection>& dispatchTable() {
        namespace id = dispid::FolderCollection;
        using T = TFolderCollection;
        static const auto t =
            DispatchTable<T>()
                .property(id::Count, "Count", 0,
                          [](T& o, QVariantList&) { return QVariant(int(o.fFolderList.size())); })
                .property(id::Folder, "Folder", 1, [](T& o, QVariantList& a) {
                    // Any failure gives none, without an error.
                    try {
                        // The conversion of the argument stands inside the try as well, so an
                        // argument that makes argInt throw also ends in the empty result.
                        const int ind = argInt(a, 0);
                        if (ind >= 0 && ind < o.fFolderList.size())
                            return folderVariant(o.fFolderList[ind], o.fVXSystemState);
                    } catch (...) {
                    }
                    // Reached for an index out of range and after a swallowed exception; the
                    // client cannot tell the two apart.
                    return toVariant(automation::DispatchPtr());
                });
        return t;
    }
    // Public because TFolder::FolderCollection lets appendChildren write straight into it.
    QList<TAbstractNode*> fFolderList;

private:
    TVXSystemState* fVXSystemState;
};

// The nodes of a kind list with that node type and parent.
template <class List> void appendChildren(const List& list, int type, const QString& parent, auto& out) {
    // Looks at the whole list once and keeps its order. Only direct children match, since the
    // parent identifier is compared and grandchildren carry another one. The output is a deduced
    // type because callers pass lists of TAbstractNode pointers as well as of TAbstractPartNode
    // pointers. Matches are appended, so two calls on one output join their results.
    for (int i = 0; i < list.Count(); ++i) {
        auto* n = list.GetNode(i);
        if (n->NodeType() == type && n->ParentOID() == parent)
            out.append(n);
    }
}

// The result is a collection object in every case. For a folder type that no branch handles, such
// as FXCFolder or FavoriteFolder, which FolderByID accepts, it is an empty collection and not a
// null interface.
QVariant TFolder::FolderCollection() const {
    const Ptr<TFolderCollection> c = make<TFolderCollection>(fVXSystemState);
    const bool kte = fFolderType == nodetype::KTEFolder;
    // Must be tested before the type. The root made by FillAsRoot also has the type PartFolder, so
    // with the branches swapped it would take the part branch and lose its KTE folders. Part
    // folders come first in the joined list, KTE folders after them.
    if (fFolderID == nodeid::Root) {
        appendChildren(TContent::PartInstances(), nodetype::PartFolder, fFolderID, c->fFolderList);
        appendChildren(TContent::KTEInstances(), nodetype::KTEFolder, fFolderID, c->fFolderList);
    } else if (fFolderType == nodetype::PartFolder) {
        appendChildren(TContent::PartInstances(), nodetype::PartFolder, fFolderID, c->fFolderList);
    } else if (kte) {
        appendChildren(TContent::KTEInstances(), nodetype::KTEFolder, fFolderID, c->fFolderList);
    }
    return toVariant(c->as<IFolderCollection>());
}

// The folder's type selects both the list to search and the class type to look for: a part folder
// gives part classes, a KTE folder KTE classes. For other types nodes stays empty and so does the
// collection. Classes in subfolders are not included.
QVariant TFolder::ClassCollection() const {
    const Ptr<TClassCollection> c = make<TClassCollection>(fVXSystemState);
    QList<TAbstractPartNode*> nodes;
    if (fFolderType == nodetype::PartFolder)
        appendChildren(TContent::PartInstances(), nodetype::PartClass, fFolderID, nodes);
    else if (fFolderType == nodetype::KTEFolder)
        appendChildren(TContent::KTEInstances(), nodetype::KTEClass, fFolderID, nodes);
    // The nodes are gathered in a local list first and handed over one by one, because the
    // collection keeps its own list private.
    for (TAbstractPartNode* n : nodes)
        c->AddClass(n);
    return toVariant(c->as<IClassCollection>());
}

const DispatchTable<TFolder>& TFolder::dispatchTable() {
    namespace id = dispid::Folder;
    using T = TFolder;
    static const auto t =
        DispatchTable<T>()
            .property(id::DisplayName, "DisplayName", 0,
                      [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.fDisplayName)); })
            .property(id::Description, "Description", 0,
                      [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.fDescription)); })
            .property(id::IsBanned, "IsBanned", 0, [](T& o, QVariantList&) { return QVariant(o.fIsBanned); })
            .property(id::FolderCollection, "FolderCollection", 0,
                      [](T& o, QVariantList&) { return o.FolderCollection(); })
            .property(id::ClassCollection, "ClassCollection", 0,
                      [](T& o, QVariantList&) { return o.ClassCollection(); })
            .property(id::FolderID, "FolderID", 0, [](T& o, QVariantList&) { return QVariant(o.fFolderID); })
            .property(id::ParentFolderID, "ParentFolderID", 0,
                      [](T& o, QVariantList&) { return QVariant(o.fParentFolderID); })
            .method(id::BanFolder, "BanFolder", 1, 1, [](T&, QVariantList&) { return QVariant(); })
            .method(id::UnBanFolder, "UnBanFolder", 1, 1, [](T&, QVariantList&) { return QVariant(); });
    return t;
}

// Runs one search and gives its classes as a collection.
QVariant runSearch(TVXSystemState* state, const QList<TFindCondition*>& conditions, const QString& rootOID) {
    // Listener and finder live only for this call. The finder reports hits through the listener's
    // callback, so the callback has to be set and the conditions added before StartScan, and the
    // results may be read only after it.
    TFindListner listner;
    listner.ClearResults();
    TFinder finder(*state);
    finder.SetSCallBack({}, listner.FindCallBack());
    // The finder is given bare pointers, so the conditions must stay alive until the scan has
    // ended. Their owners are the callers: searchOne keeps its condition on the stack,
    // TAdvancedFind in its rule list.
    for (TFindCondition* c : conditions)
        finder.AddCondition(c);
    finder.StartScan(rootOID, true, false);
    const Ptr<TClassCollection> result = make<TClassCollection>(state);
    // Copies the hits before the listener goes out of scope. A search without hits still gives a
    // collection, with a Count of 0.
    result->Fill(listner);
    return toVariant(result->as<IClassCollection>());
}

QVariant searchOne(TVXSystemState* state, int partType, TSearchAttrType kind, int attrType, int boolCondition,
                   const QString& argument, const QString& rootOID) {
    // The condition takes ownership of the attribute and itself lives on the stack. Passing its
    // address on is sound because runSearch has finished scanning when it returns and its result
    // keeps nodes, not conditions.
    TFindCondition condition(std::make_unique<TSearchAttribute>(partType, kind, attrType), boolCondition,
                             argument);
    return runSearch(state, {&condition}, rootOID);
}

// Collects rules over several calls and runs them together. StartSearch leaves the rules in place,
// so a second search, perhaps below another root, uses them again until ClearFindRules or the end
// of the object.
class TAdvancedFind final : public TDualInterfaceStub<TAdvancedFind, IAdvancedFind> {
public:
    explicit TAdvancedFind(TVXSystemState* AState) : fVXSystemState(AState) {}
    static const char* ClassName() { return "TAdvancedFind"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TAdvancedFind>& dispatchTable() {
        namespace id = dispid::AdvancedFind;
        using T = TAdvancedFind;
        static const auto t =
            DispatchTable<T>()
                .method(id::AddFindRule, "AddFindRule", 4, 4,
                        [](T& o, QVariantList& a) {
                            // The four arguments are, in order, the part type, the attribute type,
                            // the kind of comparison and the text to compare with. The search kind
                            // is fixed to satIndexAttr, unlike the searches of TCommonData, which
                            // pass a kind of their own.
                            o.fFindConditions.push_back(std::make_unique<TFindCondition>(
                                std::make_unique<TSearchAttribute>(argInt(a, 0), satIndexAttr, argInt(a, 1)),
                                argInt(a, 2), argString(a, 3)));
                            return QVariant();
                        })
                .method(id::ClearFindRules, "ClearFindRules", 0, 0,
                        [](T& o, QVariantList&) {
                            o.fFindConditions.clear();
                            return QVariant();
                        })
                .method(id::StartSearch, "StartSearch", 1, 1,
                        [](T& o, QVariantList& a) {
                            // Lends the rules to the search as bare pointers while fFindConditions
                            // remains their owner. They are passed in the order in which they were
                            // added.
                            QList<TFindCondition*> conditions;
                            for (const auto& c : o.fFindConditions)
                                conditions.append(c.get());
                            return runSearch(o.fVXSystemState, conditions, argString(a, 0));
                        })
                // User attributes cannot be searched in this library; the rule is accepted and ignored.
                .method(id::AddFindRuleForUserAttr, "AddFindRuleForUserAttr", 3, 3,
                        [](T&, QVariantList&) { return QVariant(); });
        return t;
    }

private:
    TVXSystemState* fVXSystemState;
    // Held through unique_ptr so that a condition keeps its address when the vector grows.
    std::vector<std::unique_ptr<TFindCondition>> fFindConditions;
};

// ---- Instances, grids, parts and user data ---------------------------------------------------------

class TAPIAttribute final : public TDualInterfaceStub<TAPIAttribute, IParam> {
public:
    // Wraps an attribute owned elsewhere and reads it anew on each access, so a client sees the
    // current value and not the one from when the object was made.
    explicit TAPIAttribute(TAttribute* AAttr) : fBaseAttr(AAttr) {}
    static const char* ClassName() { return "TAPIAttribute"; }
    bool HasData() const { return fBaseAttr != nullptr; }
    static const DispatchTable<TAPIAttribute>& dispatchTable() {
        namespace id = dispid::Param;
        using T = TAPIAttribute;
        static const auto t =
            DispatchTable<T>()
                .property(id::DisplayName, "DisplayName", 0,
                          [](T& o, QVariantList&) { return QVariant(o.fBaseAttr->DisplayName(true)); })
                .property(
                    id::DisplayValue, "DisplayValue", 0,
                    [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.fBaseAttr->Value())); })
                .property(id::ExtendedName, "ExtendedName", 0,
                          [](T& o, QVariantList&) { return QVariant(o.fBaseAttr->InternalName()); });
        return t;
    }

private:
    TAttribute* fBaseAttr;
};

class TAPIDerivedAttributes final : public TDualInterfaceStub<TAPIDerivedAttributes, IDerivedAttributes> {
public:
    explicit TAPIDerivedAttributes(TDerivedData* AData) : fBaseDerData(AData) {}
    static const char* ClassName() { return "TAPIDerivedAttributes"; }
    bool HasData() const { return fBaseDerData != nullptr; }
    static const DispatchTable<TAPIDerivedAttributes>& dispatchTable() {
        namespace id = dispid::DerivedAttributes;
        using T = TAPIDerivedAttributes;
        static const auto t =
            DispatchTable<T>()
                .property(id::DerParamCount, "DerParamCount", 0,
                          [](T& o, QVariantList&) { return QVariant(o.fBaseDerData->AttrCount()); })
                .property(id::DerParam, "DerParam", 1, [](T& o, QVariantList& a) {
                    // The count is asked for at the time of the call, so the check matches the
                    // data GetAttribute is about to read. Each read gives a new TAPIAttribute over
                    // the stored attribute.
                    const int ind = argInt(a, 0);
                    checkListIndex(ind, o.fBaseDerData->AttrCount());
                    return toVariant(make<TAPIAttribute>(o.fBaseDerData->GetAttribute(ind))->as<IParam>());
                });
        return t;
    }

private:
    TDerivedData* fBaseDerData;
};

class TAPIParamGrid final : public TDualInterfaceStub<TAPIParamGrid, IParamGrid> {
public:
    // The table is generated at once so that rows can be counted and read without a preceding
    // filter call. The null test is needed because the co-class table makes a grid without a
    // table. Getting the same grid twice makes two objects over one table: a filter set through
    // one is seen through the other.
    explicit TAPIParamGrid(TParamTable* APT) : fBasePT(APT) {
        if (fBasePT)
            fBasePT->GenerateTable();
    }
    static const char* ClassName() { return "TAPIParamGrid"; }
    bool HasData() const { return fBasePT != nullptr; }
    static const DispatchTable<TAPIParamGrid>& dispatchTable();

private:
    // Reads the column from the first argument and checks it before any handler uses it. It must
    // be called once per column access, since the table itself is given the bare number. row does
    // the same for rows.
    int col(const QVariantList& a) const {
        const int c = argInt(a, 0);
        checkListIndex(c, fBasePT->ColCount());
        return c;
    }
    // The bound is the current row count, which filtering can change. A row number obtained before
    // FixParam or UnFixParam may therefore name another row afterwards, or none, in which case the
    // check throws.
    int row(const QVariantList& a) const {
        const int r = argInt(a, 0);
        checkListIndex(r, fBasePT->RowCount());
        return r;
    }
    // Shared by FixParam, which passes the client's value, and UnFixParam, which passes "*". The
    // answer comes from reading the filter again after the table was generated, so it tells
    // whether the table kept the value: if "M8" was asked for and the filter then reads "M10", the
    // result is false. No error is raised in that case.
    bool SetFilterTo(int c, const QString& value) {
        if (fBasePT->GetFilter(c) != value)
            fBasePT->SetFilter(c, value);
        // Runs even when the filter already had the value, so the rows are brought up to date on
        // every call.
        fBasePT->GenerateTable();
        return fBasePT->GetFilter(c) == value;
    }
    // Borrowed from the instance holder or, for an empty object, null.
    TParamTable* fBasePT;
};

const DispatchTable<TAPIParamGrid>& TAPIParamGrid::dispatchTable() {
    namespace id = dispid::ParamGrid;
    using T = TAPIParamGrid;
    static const auto t =
        DispatchTable<T>()
            .property(id::ParamCount, "ParamCount", 0,
                      [](T& o, QVariantList&) { return QVariant(o.fBasePT->ColCount()); })
            .property(id::ParamDisplayName, "ParamDisplayName", 1,
                      [](T& o, QVariantList& a) {
                          return QVariant(TranslateDataText(o.fBasePT->GetColName(o.col(a))));
                      })
            .property(id::PGRowCount, "PGRowCount", 0,
                      [](T& o, QVariantList&) { return QVariant(o.fBasePT->RowCount()); })
            .property(id::PGRow, "PGRow", 1,
                      [](T& o, QVariantList& a) {
                          return QVariant(o.fBasePT->GetRow(o.row(a))->GetCommonRowValue());
                      })
            .method(id::FixParam, "FixParam", 2, 2,
                    [](T& o, QVariantList& a) { return QVariant(o.SetFilterTo(o.col(a), argString(a, 1))); })
            .method(
                id::UnFixParam, "UnFixParam", 1, 1,
                [](T& o, QVariantList& a) { return QVariant(o.SetFilterTo(o.col(a), QStringLiteral("*"))); })
            .method(id::GetParamPossibleValues, "GetParamPossibleValues", 1, 1,
                    [](T& o, QVariantList& a) {
                        // The client gets one string and has to split it by the quoting rule of
                        // commaText, not at every comma.
                        return QVariant(commaText(o.fBasePT->GetPossibleFilters(o.col(a))));
                    })
            .method(id::SelectRow, "SelectRow", 1, 1,
                    [](T& o, QVariantList& a) {
                        // The order is fixed: SetParamsToIH takes no argument and works from the
                        // selected row, so the selection must come first. Without the second call
                        // the row would be marked in the table but its values would not reach the
                        // instance holder, from which a new part takes its location.
                        o.fBasePT->SetSelectedRow(o.fBasePT->GetRow(o.row(a)));
                        o.fBasePT->SetParamsToIH();
                        return QVariant();
                    })
            .method(id::IsPGRowBanned, "IsPGRowBanned", 1, 1,
                    [](T&, QVariantList&) { return QVariant(false); })
            .method(
                id::IsPGRowVisible, "IsPGRowVisible", 1, 1,
                [](T& o, QVariantList& a) { return QVariant(bool(o.fBasePT->GetRowVisibility(o.row(a)))); })
            .property(id::PGDisplayName, "PGDisplayName", 0,
                      [](T& o, QVariantList&) { return QVariant(TranslateDataText(o.fBasePT->OrtName())); })
            .property(id::SelectedRow, "SelectedRow", 0, [](T& o, QVariantList&) {
                // No selection is an ordinary condition and gives an empty string.
                const TPTRow* r = o.fBasePT->SelectedRow();
                return QVariant(r ? r->GetCommonRowValue() : QString());
            });
    return t;
}

// A class need not have every kind of grid, so a null table becomes an empty interface the client
// can test for, and no object is made around it.
QVariant gridVariant(TParamTable* pt) {
    return toVariant(pt ? make<TAPIParamGrid>(pt)->as<IParamGrid>() : Ptr<IParamGrid>());
}

// One concrete part, tied to its class node and to a short location stored when the object is
// made. Two parts of the same class share one node and thus one instance holder, so the holder's
// parameters may at times be those of the other part; the stored location is what keeps the two
// apart.
class TnvPart final : public TDualInterfaceStub<TnvPart, InvPart> {
public:
    // From a node: its holder's current short location.
    TnvPart(TVXSystemState* AState, TAbstractPartNode* ANode) : fVXSystemState(AState), fAbsPN(ANode) {
        // Both tests are needed: the co-class table passes a null node, and a node that was not
        // loaded has no holder. In either case the location stays empty.
        if (fAbsPN && fAbsPN->InstanceHolder())
            fBasisShortLocation = fAbsPN->InstanceHolder()->ShortLocation();
    }
    // From a part identifier of the server's usage list.
    TnvPart(TVXSystemState* AState, const QString& APartID) : fVXSystemState(AState) {
        const QString info = TContent::GetPartInfoFromLocIDs(APartID, *fVXSystemState);
        // Takes the first word of the returned text, with the characters 1 and 2 as separators.
        // Words count from 1 here, not from 0.
        fBasisShortLocation = ExtractNthWord(1, info, QString(QChar(1)) + QChar(2));
        QString oid;
        // The class identifier stands in the location between ":" and "[". In a location such as
        // ab:77[rest it is 77, and that is looked up next.
        ExtractBetween(QStringLiteral(":"), QStringLiteral("["), fBasisShortLocation, oid);
        fAbsPN = partNodeByOID(oid);
        // Raised before the node is used any further, so no part object comes into being for an
        // unknown class. Through nvPart of a part collection, the client sees this error when it
        // asks for that one item.
        if (!fAbsPN)
            RaiseException(QStringLiteral("Изделие не найдено: ") + APartID);
        // The node is loaded before the location is applied, since the values from the location
        // belong to the parameters of the loaded instance holder.
        TContent::InstantizeNode(fAbsPN, *fVXSystemState, false);
        TContent::FillParamsFromLocation(fAbsPN, *fVXSystemState, fBasisShortLocation);
    }
    static const char* ClassName() { return "TnvPart"; }
    bool HasData() const { return fVXSystemState && fAbsPN; }
    static const DispatchTable<TnvPart>& dispatchTable();

private:
    // The single way by which the handlers reach the holder. It turns a missing one into an error
    // the client can read and so can return a reference. RaiseException does not return, which is
    // why no value is needed after it.
    TInstanceHolder& holder() const {
        if (!fAbsPN->InstanceHolder())
            RaiseException(QStringLiteral("Класс изделия не загружен."));
        return *fAbsPN->InstanceHolder();
    }
    // Puts the part on the restrictive list with 1 and takes it off with 0. The right to write is
    // tested first, so without it no change is attempted. A refusal by SetInstanceUsage is raised
    // as an error and not returned, because the two methods built on this have no result.
    void SetUsage(int usage) {
        if (!CanWriteFiltersCRM(*fVXSystemState))
            RaiseException(QStringLiteral("Access denied. Can't write to folder FiltersCRM\\"));
        if (!TContent::SetInstanceUsage(fAbsPN, fBasisShortLocation, usage, *fVXSystemState))
            RaiseException(QStringLiteral("Не удалось изменить ограничительный перечень."));
    }
    // Gives one entry per attribute in the form [name][display name]=value, followed by character
    // 13. An attribute d with the display name Diameter and the value 8 gives [d][Diameter]=8.
    QString KeyAttributes() {
        // Restores this part's own values first. The holder belongs to the class node, and another
        // part or a SelectRow on a grid may have changed it since this object was made.
        TContent::FillParamsFromLocation(fAbsPN, *fVXSystemState, fBasisShortLocation);
        QString out;
        const TInstanceHolder& h = holder();
        for (int i = 0; i < h.AttrCount(); ++i) {
            const TAttribute* a = h.GetAttribute(i);
            out += '[' + a->OrtName() + QStringLiteral("][") + a->DisplayName(true) + QStringLiteral("]=") +
                   a->Value() + char13;
        }
        return out;
    }
    TVXSystemState* fVXSystemState;
    // Identifies the part in the calls to server and catalogue. It is a copy, so selecting another
    // row later does not turn an existing part into a different one.
    QString fBasisShortLocation;
    TAbstractPartNode* fAbsPN = nullptr;
};

const DispatchTable<TnvPart>& TnvPart::dispatchTable() {
    namespace id = dispid::nvPart;
    using T = TnvPart;
    static const auto t =
        DispatchTable<T>()
            .method(id::GetLocation, "GetLocation", 1, 1,
                    [](T& o, QVariantList& a) { return QVariant(o.holder().LocationByType(argInt(a, 0))); })
            .method(id::GetDesignation, "GetDesignation", 0, 0,
                    [](T& o, QVariantList&) {
                        return QVariant(
                            TContent::GetDesignationForLocation(o.fBasisShortLocation, *o.fVXSystemState));
                    })
            .method(id::GetExternalCode, "GetExternalCode", 0, 0,
                    [](T& o, QVariantList&) {
                        return QVariant(
                            TContent::ServerOf(*o.fVXSystemState).GetPartCode(o.fBasisShortLocation));
                    })
            .method(id::SetExternalCode, "SetExternalCode", 1, 1,
                    [](T& o, QVariantList& a) {
                        // The right is checked before the code is sent, so a client without it
                        // gets this message and nothing is stored.
                        if (!CanWriteUserPartsCRM(*o.fVXSystemState))
                            RaiseException(
                                QStringLiteral("Access denied. Can't write to folder UPartsCRM\\"));
                        // A code the server did not store is a failure, not a silent success.
                        const QString error = o.fAbsPN->SetPartCode(argString(a, 0), *o.fVXSystemState);
                        if (!error.isEmpty())
                            RaiseException(error);
                        return QVariant();
                    })
            .method(id::IsInRestrictiveList, "IsInRestrictiveList", 0, 0,
                    [](T& o, QVariantList&) {
                        // The server answers in text, and only "1" counts as being on the list. An
                        // empty or any other answer gives false.
                        return QVariant(
                            TContent::ServerOf(*o.fVXSystemState).GetPartUsed(o.fBasisShortLocation) ==
                            QLatin1String("1"));
                    })
            .method(id::AddToRestrictiveList, "AddToRestrictiveList", 0, 0,
                    [](T& o, QVariantList&) {
                        o.SetUsage(1);
                        return QVariant();
                    })
            .method(id::RemoveFromRestrictiveList, "RemoveFromRestrictiveList", 0, 0,
                    [](T& o, QVariantList&) {
                        o.SetUsage(0);
                        return QVariant();
                    })
            .method(id::GetDerivedAttributes, "GetDerivedAttributes", 0, 0,
                    [](T& o, QVariantList&) {
                        // The derived data is fetched first and then read from the holder. If
                        // there is none, the client gets an empty interface instead of an object
                        // without attributes.
                        TContent::GetDerived(o.fAbsPN, *o.fVXSystemState);
                        TDerivedData* d = o.holder().DerivedData();
                        return toVariant(d ? make<TAPIDerivedAttributes>(d)->as<IDerivedAttributes>()
                                           : Ptr<IDerivedAttributes>());
                    })
            .method(id::GetKeyAttributes, "GetKeyAttributes", 0, 0,
                    [](T& o, QVariantList&) { return QVariant(o.KeyAttributes()); });
    return t;
}

// Keeps the identifiers as the one text they arrived in and makes a part only when it is asked
// for. Creating the collection and reading Count therefore looks up no part; the lookup, and any
// error from it, comes with the nvPart call.
class TnvPartCollection final : public TDualInterfaceStub<TnvPartCollection, InvPartCollection> {
public:
    TnvPartCollection(TVXSystemState* AState, const QString& AIDs)
        : fVXSystemState(AState), FIDsCommonStr(AIDs), fCount(CountWords(AIDs, idSeparators())) {}
    static const char* ClassName() { return "TnvPartCollection"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TnvPartCollection>& dispatchTable() {
        namespace id = dispid::PartCollection;
        using T = TnvPartCollection;
        static const auto t =
            DispatchTable<T>()
                .property(id::Count, "Count", 0, [](T& o, QVariantList&) { return QVariant(o.fCount); })
                .method(id::nvPart, "nvPart", 1, 1, [](T& o, QVariantList& a) {
                    const int index = argInt(a, 0);
                    // Has its own test and message instead of checkListIndex, but the same limits:
                    // from 0 up to the count less one.
                    if (index < 0 || index >= o.fCount)
                        RaiseException(QStringLiteral("nvPartCollection.nvPart: invalid index"));
                    // Clients count from 0 and ExtractNthWord from 1, hence the added one. In the
                    // text "12,15 20" the count is 3, and index 1 asks for word 2, which is 15.
                    const QString partID = ExtractNthWord(index + 1, o.FIDsCommonStr, idSeparators());
                    return toVariant(make<TnvPart>(o.fVXSystemState, partID)->as<InvPart>());
                });
        return t;
    }

private:
    // Shared by counting and extraction. Both have to split in the same way, or an index below the
    // count could point to the wrong word or to none.
    static QString idSeparators() { return QStringLiteral(" ,"); }
    TVXSystemState* fVXSystemState;
    QString FIDsCommonStr;
    int fCount;
};

QVariant partCollectionVariant(TVXSystemState* state, const QString& ids) {
    return toVariant(make<TnvPartCollection>(state, ids)->as<InvPartCollection>());
}

class TAPInvClassInstances final : public TDualInterfaceStub<TAPInvClassInstances, IInstances> {
public:
    // The holder comes from a class node and stays in that node's possession. Handlers go through
    // it at each call, so grids and parts obtained at different times all refer to the same
    // parameters.
    TAPInvClassInstances(TInstanceHolder* AHolder, TVXSystemState* AState)
        : FBaseInstanceHolder(AHolder), fVXSystemState(AState) {}
    static const char* ClassName() { return "TAPInvClassInstances"; }
    bool HasData() const { return FBaseInstanceHolder && fVXSystemState; }
    static const DispatchTable<TAPInvClassInstances>& dispatchTable() {
        namespace id = dispid::Instances;
        using T = TAPInvClassInstances;
        static const auto t =
            DispatchTable<T>()
                .property(id::ParamGridCount, "ParamGridCount", 0,
                          [](T& o, QVariantList&) { return QVariant(o.FBaseInstanceHolder->PTCount()); })
                .property(id::ParamGrid, "ParamGrid", 1,
                          [](T& o, QVariantList& a) {
                              const int ind = argInt(a, 0);
                              checkListIndex(ind, o.FBaseInstanceHolder->PTCount());
                              // The grid is regenerated whenever a client fetches it, because the
                              // wrapper's constructor does that.
                              return gridVariant(o.FBaseInstanceHolder->GetPTI(ind));
                          })
                .method(id::GetPresentationPG, "GetPresentationPG", 0, 0,
                        [](T& o, QVariantList&) {
                            return gridVariant(o.FBaseInstanceHolder->GetPresentationPT());
                        })
                .method(id::GetGeomPG, "GetGeomPG", 0, 0,
                        [](T& o, QVariantList&) { return gridVariant(o.FBaseInstanceHolder->getMainPT()); })
                .method(
                    id::GetVodudorudPG, "GetVodudorudPG", 0, 0,
                    [](T& o, QVariantList&) { return gridVariant(o.FBaseInstanceHolder->getVodudorudPT()); })
                .method(
                    id::GetCoveringsPG, "GetCoveringsPG", 0, 0,
                    [](T& o, QVariantList&) { return gridVariant(o.FBaseInstanceHolder->getCoveringsPT()); })
                .property(
                    id::nvPart, "nvPart", 0,
                    [](T& o, QVariantList&) {
                        // The new part copies the holder's short location at this moment. To get a
                        // certain part, a client sets filters and selects a row first and reads
                        // nvPart afterwards; a part read earlier keeps its earlier location.
                        return toVariant(
                            make<TnvPart>(o.fVXSystemState, o.FBaseInstanceHolder->AbsNode())->as<InvPart>());
                    })
                .method(id::GetRestrictiveList, "GetRestrictiveList", 0, 0, [](T& o, QVariantList&) {
                    return partCollectionVariant(
                        o.fVXSystemState,
                        TContent::GetUsageList(o.FBaseInstanceHolder->AbsNode(), *o.fVXSystemState));
                });
        return t;
    }

private:
    TInstanceHolder* FBaseInstanceHolder;
    TVXSystemState* fVXSystemState;
};

class TUserData final : public TDualInterfaceStub<TUserData, IUserData> {
public:
    // Loads the user classes at once, before a client can call MoveElement. An object made without
    // a state skips the loading, as there is nothing to load them with.
    explicit TUserData(TVXSystemState* AState) : fVXSystemState(AState) {
        if (fVXSystemState)
            TContent::GetUserClasses(*fVXSystemState);
    }
    static const char* ClassName() { return "TUserData"; }
    bool HasData() const { return fVXSystemState != nullptr; }
    static const DispatchTable<TUserData>& dispatchTable() {
        namespace id = dispid::UserData;
        using T = TUserData;
        // The user classification is edited by the catalogue program: most operations accept their
        // arguments and change nothing.
        const auto accept = [](QVariant result) { return [result](T&, QVariantList&) { return result; }; };
        // The accept helper above returns a handler that owns a copy of its fixed result, so the
        // handlers remain valid in this static table after accept itself is gone. An empty pair of
        // braces stands for an invalid QVariant, QString() for a valid one holding an empty
        // string.
        static const auto t =
            DispatchTable<T>()
                .method(id::SetPartDesignation, "SetPartDesignation", 2, 2,
                        [](T&, QVariantList&) -> QVariant {
                            // The handler names its return type because its body only raises and
                            // has no return statement; otherwise the type would be deduced as void
                            // and not fit the table.
                            RaiseException(QStringLiteral("Not supported in library."));
                        })
                .method(id::CreateFolder, "CreateFolder", 2, 2, accept(QString()))
                .method(id::DeleteElement, "DeleteElement", 1, 1, accept({}))
                .method(id::CreatePart, "CreatePart", 2, 2, accept(QString()))
                .method(id::GetDescription, "GetDescription", 1, 1, accept(QString()))
                .method(id::SetDescription, "SetDescription", 2, 2, accept({}))
                .method(id::GetPartMass, "GetPartMass", 1, 1, accept(0.0))
                .method(id::SetPartMass, "SetPartMass", 2, 2, accept({}))
                .method(id::SetPartImage, "SetPartImage", 2, 2, accept(QString()))
                .method(id::SetPart2DMethodFile, "SetPart2DMethodFile", 2, 2, accept(QString()))
                .method(id::SetPart3DMethodFile, "SetPart3DMethodFile", 2, 2, accept(QString()))
                .method(id::SetPartBOMSection, "SetPartBOMSection", 2, 2, accept({}))
                .method(id::GetPartRealizations, "GetPartRealizations", 1, 1, accept(QString()))
                .method(id::SetPartRealization, "SetPartRealization", 4, 4, accept({}))
                .method(id::GetUserAttrsList, "GetUserAttrsList", 0, 0, accept(QString()))
                .method(id::GetPartBOMSection, "GetPartBOMSection", 1, 1, accept(QString()))
                .method(id::SetFolderName, "SetFolderName", 2, 2, accept(-3))
                .method(id::MoveElement, "MoveElement", 2, 2,
                        [](T& o, QVariantList& a) {
                            // The one operation here that changes the classification. The client
                            // learns the outcome from the number: -1 if CanMoveNode refuses, in
                            // which case nothing is moved, and 0 after the move.
                            const QString element = argString(a, 0), destination = argString(a, 1);
                            if (!TContent::CanMoveNode(element, destination))
                                return QVariant(-1);
                            TContent::MoveNode(element, destination, *o.fVXSystemState);
                            return QVariant(0);
                        })
                .method(id::IsPartNameUnique, "IsPartNameUnique", 1, 1, accept(false))
                .method(id::IsFolderNameUnique, "IsFolderNameUnique", 2, 2, accept(false));
        return t;
    }

private:
    TVXSystemState* fVXSystemState;
};

} // namespace

// ---- TContent's maker of the instances object --------------------------------------------------------

automation::DispatchPtr TContent::GetAPIInstances(TAbstractPartNode* absN, TVXSystemState& State) {
    // The tests build on one another: a node is needed to load it, and only after loading does it
    // make sense to ask for the holder. Failure in any of them gives an empty interface and no
    // error, which TAPInvClass::Instances passes on to the client.
    if (!absN || !InstantizeNode(absN, State, false) || !absN->InstanceHolder())
        return {};
    // The wrapper stores the address of the state, so the reference passed in must refer to an
    // object that lives longer than the client's use of the instances.
    return make<TAPInvClassInstances>(absN->InstanceHolder(), &State)->as<IInstances>();
}

// ---- TCommonData --------------------------------------------------------------------------------------

void TCommonData::Init(TVXSystemState& AVXSystemState) {
    // Keeps a pointer to the caller's state; the handlers below use it without a test, so Init
    // belongs before the first call by a client. Folders and classes are loaded here because
    // ClassByID, FolderByID and the folder objects look things up in TContent's lists.
    fVXSystemState = &AVXSystemState;
    TContent::GetAllFolders(AVXSystemState);
    TContent::GetNVClasses(AVXSystemState);
}

const DispatchTable<TCommonData>& TCommonData::dispatchTable() {
    namespace id = dispid::CommonData;
    using T = TCommonData;
    static const auto t =
        DispatchTable<T>()
            .method(id::FindByName, "FindByName", 2, 2,
                    [](T& o, QVariantList& a) {
                        // The part type is fixed at 0 and the second argument is the folder to
                        // start from. The name is matched as contained text, so "bolt" also finds
                        // a longer name with bolt in it.
                        return searchOne(o.fVXSystemState, 0, satName, 101, bcContainStr, argString(a, 0),
                                         argString(a, 1));
                    })
            .method(id::FindByDesignation, "FindByDesignation", 3, 3,
                    [](T& o, QVariantList& a) {
                        // The arguments come in another order than searchOne takes them: the
                        // client passes text, part type, start folder. The text is treated as a
                        // mask here and as a constraint in FindByConstraint, which otherwise has
                        // the same arguments.
                        return searchOne(o.fVXSystemState, argInt(a, 1), satDesignation, 102, bcMatchMask,
                                         argString(a, 0), argString(a, 2));
                    })
            .method(id::FindByConstraint, "FindByConstraint", 3, 3,
                    [](T& o, QVariantList& a) {
                        return searchOne(o.fVXSystemState, argInt(a, 1), satConstraint, 255, bcConstraint,
                                         argString(a, 0), argString(a, 2));
                    })
            .method(id::FindByAttrs, "FindByAttrs", 0, 0,
                    [](T& o, QVariantList&) {
                        return toVariant(make<TAdvancedFind>(o.fVXSystemState)->as<IAdvancedFind>());
                    })
            .method(id::InitUserData, "InitUserData", 0, 0,
                    [](T& o, QVariantList&) {
                        return toVariant(make<TUserData>(o.fVXSystemState)->as<IUserData>());
                    })
            .method(id::ClassByID, "ClassByID", 1, 1,
                    [](T& o, QVariantList& a) {
                        const QString oid = argString(a, 0);
                        try {
                            // The node is fetched first and cast afterwards, so that an unknown
                            // identifier, which is logged, can be told from a known node that is
                            // no class, such as a folder. The latter gives an empty interface
                            // without a log entry.
                            TAbstractNode* node = TContent::GetNodeByOID(oid);
                            auto* part = dynamic_cast<TAbstractPartNode*>(node);
                            if (!node)
                                LogFatalTo(QStringLiteral("API ClassByID Error. ID: ") + oid);
                            else if (part && (node->NodeType() == nodetype::PartClass ||
                                              node->NodeType() == nodetype::KTEClass))
                                return classVariant(part, o.fVXSystemState);
                        } catch (const std::exception&) {
                            // Exceptions derived from std::exception end here, so for them the
                            // client gets an empty interface, just as for an unknown identifier.
                            LogFatalTo(QStringLiteral("API ClassByID Error. ID: ") + oid);
                        }
                        return toVariant(automation::DispatchPtr());
                    })
            .method(id::FolderByID, "FolderByID", 1, 1,
                    [](T& o, QVariantList& a) {
                        const QString oid = argString(a, 0);
                        // An empty identifier means the root. This matches ParentFolderID, which
                        // is empty for the root itself.
                        if (oid.isEmpty())
                            return folderVariant(nullptr, o.fVXSystemState);
                        const TAbstractNode* node = TContent::GetNodeByOID(oid);
                        // The four folder types are accepted; a class or an unknown identifier
                        // gives an empty interface. Contrary to ClassByID, nothing is logged and
                        // exceptions are passed on.
                        if (node && (node->NodeType() == nodetype::PartFolder ||
                                     node->NodeType() == nodetype::KTEFolder ||
                                     node->NodeType() == nodetype::FXCFolder ||
                                     node->NodeType() == nodetype::FavoriteFolder))
                            return folderVariant(node, o.fVXSystemState);
                        return toVariant(automation::DispatchPtr());
                    })
            .method(id::SetFindOptions, "SetFindOptions", 1, 1,
                    [](T& o, QVariantList& a) {
                        // Replaces only the document; the context identifier is read and handed
                        // back as it was. The setting stays in the shared state and so also
                        // affects calls made later through other objects.
                        o.fVXSystemState->SetDocContext(argString(a, 0), o.fVXSystemState->ContextID());
                        return QVariant();
                    })
            .method(id::ClassByLocation, "ClassByLocation", 1, 1,
                    [](T& o, QVariantList& a) {
                        const QString location = argString(a, 0);
                        try {
                            QString oid;
                            // The same extraction as in TnvPart: the location x:77[y gives the
                            // identifier 77.
                            ExtractBetween(QStringLiteral(":"), QStringLiteral("["), location, oid);
                            TAbstractPartNode* node = partNodeByOID(oid);
                            if (!node) {
                                LogFatalTo(QStringLiteral("API ClassByLocation Error: Can't GetNodeByOID: ") +
                                           oid);
                                return toVariant(automation::DispatchPtr());
                            }
                            // Must succeed before the location is applied, as there are no loaded
                            // parameters to fill otherwise. This failure gives an empty interface
                            // without a log entry of its own.
                            if (!TContent::InstantizeNode(node, *o.fVXSystemState, false))
                                return toVariant(automation::DispatchPtr());
                            // A location that does not fit is logged but does not stop the call.
                            // The class itself was found by its identifier, so the client still
                            // receives it, only without the assurance that its parameters match
                            // the location.
                            if (!TContent::FillParamsFromLocation(node, *o.fVXSystemState, location))
                                LogFatalTo(QStringLiteral(
                                               "API ClassByLocation Error: Can't FillParamsFromLocation: ") +
                                           location);
                            return classVariant(node, o.fVXSystemState);
                        } catch (const std::exception&) {
                            LogFatalTo(QStringLiteral("API ClassByLocation UnKnown Error. Location: ") +
                                       location);
                            return toVariant(automation::DispatchPtr());
                        }
                    })
            .method(id::FindByPartCode, "FindByPartCode", 1, 1,
                    [](T& o, QVariantList& a) {
                        // The search returns identifiers as one text, which the collection splits.
                        // The parts themselves are made only when a client reads them.
                        return partCollectionVariant(
                            o.fVXSystemState, TContent::FindPartsByCode(argString(a, 0), *o.fVXSystemState));
                    })
            .method(id::RootFolder, "RootFolder", 0, 0,
                    [](T& o, QVariantList&) { return folderVariant(nullptr, o.fVXSystemState); });
    return t;
}

// ---- TnvUtils -----------------------------------------------------------------------------------------

const DispatchTable<TnvUtils>& TnvUtils::dispatchTable() {
    namespace id = dispid::nvUtils;
    using T = TnvUtils;
    static const auto t =
        DispatchTable<T>()
            // The extra attributes are defined in the catalogue program; the call is accepted and ignored.
            .method(id::SetExtraAttrs, "SetExtraAttrs", 2, 2, [](T&, QVariantList&) { return QVariant(); })
            .method(id::GetExtraAttrs, "GetExtraAttrs", 0, 0,
                    [](T& o, QVariantList&) {
                        // Each description is followed by character 13; without extra attributes
                        // the result is an empty string.
                        QString out;
                        for (const auto& p : TContent::ExtraParams(*o.fVXSystemState).Params)
                            out += p->GetDescr() + char13;
                        return QVariant(out);
                    })
            .method(id::GetUserClassCodes, "GetUserClassCodes", 0, 0,
                    [](T&, QVariantList&) { return QVariant(QString()); });
    return t;
}

// ---- Co-classes ---------------------------------------------------------------------------------------

namespace {

// Makes an object without data for a client that creates a co-class directly. Each null is cast to
// its own pointer type to select the right constructor: TnvPart has two with two parameters, and
// the cast picks the one taking a node, not the one that looks up a part identifier. HasData of
// such an object is false.
template <class T, class I, class... Args> Ptr<automation::IUnknown> emptyObject() {
    return make<T>(static_cast<Args>(nullptr)...)->template as<I>();
}

// Needs a function of its own because the second constructor argument is a string and not a
// pointer, which emptyObject could not supply as null.
Ptr<automation::IUnknown> emptyPartCollection() {
    return make<TnvPartCollection>(nullptr, QString())->as<InvPartCollection>();
}

// Creates the object only. Init is not called here, so the state and the loaded catalogue have to
// come from a later call.
Ptr<automation::IUnknown> newCommonData() {
    return make<TCommonData>()->as<ICommonData>();
}

// A class factory of the process's class table. It is no object of a client, so it does not keep the
// library from unloading.
class TLibraryClassFactory final
    : public automation::Object<TLibraryClassFactory, automation::IClassFactory> {
public:
    // Takes itself out of the count of live objects, to which the base class adds it. Otherwise
    // the factories, which stay registered as long as the library is loaded, would hold the count
    // above zero and so prevent the unloading that would release them.
    explicit TLibraryClassFactory(Ptr<automation::IUnknown> (*create)()) : create_(create) {
        automation::detail::moduleObjects().fetch_sub(1);
    }
    // The counterpart of the constructor: adds one back before the base class subtracts its own,
    // so the count comes out even.
    ~TLibraryClassFactory() override { automation::detail::moduleObjects().fetch_add(1); }
    automation::HResult createInstance(const QUuid& iid, void** out) override {
        if (!out)
            return automation::hr::InvalidPointer;
        *out = nullptr;
        // No C++ exception may leave an interface method, so anything thrown while creating is
        // turned into a result code. The output was set to null before, and on failure the client
        // finds that null.
        try {
            // The new object is held by a temporary pointer until the end of the statement. If the
            // interface is found, the reference taken by queryInterface keeps the object alive; if
            // not, the object is destroyed here and the error code is returned.
            return create_()->queryInterface(iid, out);
        } catch (...) {
            return automation::failFromException();
        }
    }
    automation::HResult lockServer(bool lock) override {
        // Locks are counted, so every call with true needs one with false before the count is back
        // where it was.
        automation::detail::moduleLocks().fetch_add(lock ? 1 : -1);
        return automation::hr::Ok;
    }

private:
    Ptr<automation::IUnknown> (*create_)();
};

// Enters the co-classes in the process's class table while the library is loaded.
struct ClassTableEntries {
    // Runs while the library's global objects are constructed. The class list comes from a
    // function with a static inside, so it is built on demand and does not depend on the order in
    // which globals are initialised.
    ClassTableEntries() {
        for (const automation::inproc::ServerClass& c : NvServerClasses())
            automation::registerClassObject(
                c.clsid, c.progId, Ptr<automation::IClassFactory>(new TLibraryClassFactory(c.create)));
    }
    // Revokes the same identifiers that were registered. The list can still be read at this point:
    // it was complete before the constructor above finished, and statics are destroyed in reverse
    // order of completion.
    ~ClassTableEntries() {
        for (const automation::inproc::ServerClass& c : NvServerClasses())
            automation::revokeClassObject(c.clsid);
    }
};

// Has no other use than its lifetime: its construction registers the classes and its destruction
// revokes them.
const ClassTableEntries classTableEntries;

} // namespace

// The one list of creatable classes, used both to register and to revoke. An entry holds the class
// identifier, the program identifier, a description and the function that makes the object. Apart
// from the first two, the entries make objects without data, whose useful counterparts clients
// obtain from TCommonData and the objects it returns.
const std::array<automation::inproc::ServerClass, 15>& NvServerClasses() {
    using automation::inproc::ServerClass;
    using S = TVXSystemState*;
    // The array size must be kept equal to the number of entries. One entry too many does not
    // compile, but one too few does and leaves a last element with a null creation function, which
    // would then be registered as well.
    static const std::array<ServerClass, 15> classes = {{
        {clsid::TrelmoProvider, TrelmoProviderProgId, "Nuvrel Object", &TNuvrel::Create},
        {clsid::CommonData, CommonDataProgId, "CommonData Object", &newCommonData},
        {clsid::ClassCollection, "NuvrelClient.ClassCollection", "ClassCollection Object",
         &emptyObject<TClassCollection, IClassCollection, S>},
        {clsid::AdvancedFind, "NuvrelClient.AdvancedFind", "AdvancedFind Object",
         &emptyObject<TAdvancedFind, IAdvancedFind, S>},
        {clsid::nvClass, "NuvrelClient.nvClass", "nvClass Object",
         &emptyObject<TAPInvClass, InvClass, TAbstractPartNode*, S>},
        {clsid::nvFolder, "NuvrelClient.nvFolder", "nvFolder Object", &emptyObject<TFolder, IFolder, S>},
        {clsid::nvFolderCollection, "NuvrelClient.nvFolderCollection", "nvFolderCollection Object",
         &emptyObject<TFolderCollection, IFolderCollection, S>},
        {clsid::nvSystem, "NuvrelClient.nvSystem", "nvSystem Object", &emptyObject<TnvUtils, InvUtils, S>},
        {clsid::nvAttribute, "NuvrelClient.nvAttribute", "nvAttribute Object",
         &emptyObject<TAPIAttribute, IParam, TAttribute*>},
        {clsid::nvClassInstances, "NuvrelClient.nvClassInstances", "nvClassInstances Object",
         &emptyObject<TAPInvClassInstances, IInstances, TInstanceHolder*, S>},
        {clsid::DerivedAttributes, "NuvrelClient.DerivedAttributes", "DerivedAttributes Object",
         &emptyObject<TAPIDerivedAttributes, IDerivedAttributes, TDerivedData*>},
        {clsid::nvParamGrid, "NuvrelClient.nvParamGrid", "nvParamGrid Object",
         &emptyObject<TAPIParamGrid, IParamGrid, TParamTable*>},
        {clsid::nvUserData, "NuvrelClient.nvUserData", "nvUserData Object",
         &emptyObject<TUserData, IUserData, S>},
        {clsid::nvPartCollection, "NuvrelClient.nvPartCollection", "nvPartCollection Object",
         &emptyPartCollection},
        {clsid::nvPart, "NuvrelClient.nvPart", "nvPart Object",
         &emptyObject<TnvPart, InvPart, S, TAbstractPartNode*>},
    }};
    return classes;
}
