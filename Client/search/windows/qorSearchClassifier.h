#pragma once
// The result tree of the search window: the objects found placed in the structure of the search's
// scope. When vodudorud are sought within a sortament group, the tree shows the groups and sortaments
// of the scope and, under each sortament, the vodudorud found for it. The builder adds node
// descriptions to the three the window defines and fills the list of objects the tree may show
// (varTreeResults); every level intersects with that list, so only objects related to the answer show.

#include "Client/ui/BoldTreeView.h"

#include "platform/objectsystem/core/ObjectList.h"
#include "platform/objectsystem/qtmodels/TreeModel.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class TqorSearchClassifierItem;
namespace osys {
class OclVariables;
class SystemHandle;
} // namespace osys

class TqorSearchClassifierTreeViewManager {
public:
    // The descriptions and root parts the window's tree starts with (the first three descriptions are
    // kept by Configure).
    static QList<osys::NodeDescription> FormDescriptions();
    static QList<osys::ListPart> FormRootParts();
    static constexpr int FormDescriptionCount = 3;

    explicit TqorSearchClassifierTreeViewManager(TqorSearchClassifierItem& item);
    ~TqorSearchClassifierTreeViewManager();
    TqorSearchClassifierTreeViewManager(const TqorSearchClassifierTreeViewManager&) = delete;
    TqorSearchClassifierTreeViewManager& operator=(const TqorSearchClassifierTreeViewManager&) = delete;

    TqorSearchClassifierItem& Item;
    // Set by the window before each build.
    TcxBoldTreeView* TreeView = nullptr;
    osys::OclVariables* WindowVariables = nullptr;

    // The descriptions of the pair (and the document group under a document scope).
    void Configure(int objectKind, int scopeKind, int docGroupKind);
    // Target: the objects the tree may show, from the objects found.
    void Fill(const osys::ObjectList& source, osys::ObjectList& target);
    // The found object a node's object stands for.
    osys::Object* PickObject(osys::Object* nodeObject, int docGroupKind) const;
    osys::Object* PickObject(const TBoldTreeNode& node, int docGroupKind) const {
        return PickObject(node.Object(), docGroupKind);
    }
    // Selects, focuses and shows the node of a found object; none when it has no node.
    TBoldTreeNode LocateInTree(TcxBoldTreeView* treeView, osys::Object* object);

    int ObjectKind() const { return objectKind_; }
    int ScopeKind() const { return scopeKind_; }
    int DocGroupKind() const { return docGroupKind_; }

    // The element expression of the objects of member that are in the tree list, of the class, admitted
    // by the applicability filter, ordered.
    static QString Children(const QString& member, const QString& cls, const QString& order);

    // Operations of the tables (public for the window's tests of the descriptions).
    void AddDescription(const QString& name, const QString& text = {}, const QString& contextTypeName = {});
    // A list part of the description (by name): the controller a quoted description name.
    void AddPart(const QString& description, const QString& controller, const QString& element);
    void FromResults(const QString& expression, bool restrictToScope, const QString& fetchMember);
    void FromTree(const QString& expression);

private:
    osys::NodeDescription* Description(const QString& name);
    void PairDescriptions();
    void PairFill();
    void DocumentDescriptions();
    void DocumentFill();
    // Loads the links the path's steps navigate for the whole set, one fetch per step and class.
    void PrefetchPath(const QString& expression, const osys::ObjectList& start);
    void FetchMember(const osys::ObjectList& objects, const QString& member);
    osys::ObjectList Evaluate(const QString& expression, const osys::ObjectList& self, bool withOwn);
    void AddToTarget(const osys::ObjectList& objects, bool restrictToScope);
    void Trace(const QString& line) const;

    int objectKind_ = 0;
    int scopeKind_ = 0;
    int docGroupKind_ = -1;
    QList<osys::NodeDescription> descriptions_;
    const osys::ObjectList* source_ = nullptr;
    osys::ObjectList* target_ = nullptr;
    QSet<const osys::Object*> inTarget_; // what target_ holds, for a test in constant time
    std::unique_ptr<osys::SystemHandle> systemHandle_;
    std::unique_ptr<osys::OclVariables> ownVariables_;
};
