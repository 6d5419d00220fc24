#pragma once

#include "Client/core/space/search/CustomSearch.h"
#include "Client/core/space/search/SearchObjectReference.h"

class TObjectSpace;
namespace osys {
class Object;
struct ClassInfo;
} // namespace osys

// Object kinds of the catalogue search; the same numbers name the kind of a scope.
enum TSearchObjectKind : quint8 {
    skNone = 0,
    skMaterial = 1,
    skSortament = 2,
    skDocument = 3,
    skShape = 4,
    skProcessing = 5,
    skSortamentEx = 6,
    skClassified = 7,
};

// The scope condition of the catalogue search, always its first condition: the kind of objects
// sought and the catalogue group or classifier node they are sought under. Its answer is the
// candidate set; a scope of another kind is mapped onto the objects sought by fixed SQL relations.
class TqorSearchClassifierItem : public THighPrioritySearchItem {
public:
    TqorSearchClassifierItem(TCustomSearch& search, int tag, quint8 isNew);
    ~TqorSearchClassifierItem() override;

    static const TSearchItemClass* StaticClass();
    const TSearchItemClass* ItemClass() const override { return StaticClass(); }

    quint16 GetOperations() const override { return 0; }
    void Execute(bool restricted) override;
    bool Deferred() const override { return deferred_; }
    void RestrictToScope(TObjectIdList& ids) override;
    bool Covers(const std::vector<const osys::ClassInfo*>& classes) const override;
    void GetText(QString& text) const override;
    void GetKindText(QString& text) const override { text.clear(); }
    void LoadFromXML(TXMLElement& element) override;
    void SaveToXML(TXMLElement& element) const override;
    bool IsMovable() const override { return false; }
    bool IsFixed() const override { return true; }

    quint8 ObjectKind() const { return objectKind_; }
    quint8 ScopeKind() const { return scopeKind_; }
    // The group or classifier node; none when none is chosen or the chosen one was deleted.
    osys::Object* ScopeNode() const { return scopeNode_.Get(); }
    // The scope text of a group chosen as the scope and deleted since (or gone with its object
    // system); empty while the scope holds what was chosen. A run of a lost scope raises ESearchError.
    const QString& LostScope() const { return lost_; }
    static QString LostScopeText(const QString& scope);
    // The kind kept with a scope whose node did not read again (deleted since): the scope stays lost
    // under its caption ("Область поиска …") and key, and a run refuses.
    void KeepLost(int kind, const QString& key, const QString& caption);
    // The scope's own objects in the last run (read when first asked, where the run did not need them).
    const TObjectIdList& ScopeIds() const;

    // The kind the scope node's class implies; without a node (or of another class), ScopeKind.
    quint8 GetScopeKind() const;
    // The kind a node scopes by its class (a group of a kind sought, or a classifier node); 0 for none.
    quint8 NodeKind(const osys::Object* node) const;
    void SetScopeNode(osys::Object* node);
    // The scope node a saved search or a request names by its key, in every form: a key that names
    // nothing fails the load as well (the group was deleted since: the whole kind would be wider than
    // what was saved); a key of another class, or
    // a tree node that is no group of a kind sought (a group of property definitions), fails the load:
    // it would scope the search by something the user never chose.
    void SetSavedScopeNode(const QString& key);
    void SetScopeKind(quint8 kind);
    // A change that crosses kind 7 drops the scope node: a catalogue group cannot scope classifier
    // objects, nor the reverse. Kinds above 7 are taken as 0.
    void SetObjectKind(int kind);
    TObjectSpace& GetObjectSpace() const;

    // Whether a result tree exists for the pair.
    static bool TreeOffered(int objectKind, int scopeKind);
    // The leaf class name of the kind; empty for 0 and kinds out of range.
    static QString KindClassName(int kind);
    // The group class name of the kind; empty where the kind has none.
    static QString KindGroupClassName(int kind);
    // The caption of the kind in scope texts; empty for 0 and kinds out of range.
    static QString KindCaption(int kind);
    // The statement that reads the ids of the kind's group and leaf classes without loading them:
    // one SELECT per mapped table, joined by UNION ALL; empty where the kind has no class.
    QString KindIdsStatement(int kind) const;

private:
    const osys::ClassInfo* FindClass(const QString& name) const;
    // The scope's own ids; under a catalogue group with idsNeeded false only the statement is made
    // (ScopeIds reads it when asked).
    void FillScopeIds(bool idsNeeded);
    // Runs the statement and adds the result column of every row whose scope column is a scope id.
    void CollectRelated(const QString& statement, int scopeColumn, int resultColumn);
    // The scope under a catalogue group as one recursive statement: the WITH clause (SUB: the groups,
    // SCOPE: the groups and the kind's elements) that the relations join in the database. False when
    // a class does not lie in one table: the tree is then walked level by level.
    bool PrepareScopeTree(const osys::ClassInfo* groupClass, const osys::ClassInfo* elementClass);
    // Reads the prepared tree's ids into ScopeIds; false (the statement dropped) when the tree is
    // deeper than a catalogue's, a PARTOF cycle of a damaged database.
    bool ReadScopeTree();
    // The scope's ids by the tree manager, level by level; a group seen before is not entered again.
    void WalkScopeTree();

    void MapScope(quint8 objectKind, quint8 scopeKind);

    // The statement that reads every id of the kind sought, when the scope is that whole kind
    // (no node); empty otherwise.
    QString WholeKindStatement() const;

    quint8 objectKind_ = 0;
    quint8 scopeKind_ = 0;
    bool deferred_ = false;
    // Cleared when the node is deleted or its object system closes; the scope is then lost (lost_
    // names it) and a run refuses rather than search the whole kind, until the user chooses a scope.
    TSearchObjectReference scopeNode_;
    QString lost_;
    // The scope text and key of the node while it is held, for lost_.
    QString scopeText_;
    QString scopeKey_;
    TObjectIdList scopeIds_;
    // The WITH clause of the last scope read by FillScopeTree, and the group it starts from; empty when
    // the scope's ids were read otherwise.
    QString scopeWith_;
    qint32 scopeRoot_ = 0;
    // The ids of a group's tree are not read yet (the run mapped the scope in the database).
    bool scopeIdsPending_ = false;
};
