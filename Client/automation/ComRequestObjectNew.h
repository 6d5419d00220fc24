#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// "ObjectNew": an automation client creates one catalogue object by class (a group of any tree, a
// material, a document proxy, a shape or processing, a sortament, a sortament instance) from request
// attributes, optionally confirmed in the object's edit dialog; the reply is its "ObjectID". The
// builder's changes are one undo block of the session: a refused request leaves nothing behind.

namespace objectnew {
inline constexpr int Duplicate = 5;
inline constexpr int NoDocument = 6;
inline constexpr int Exists = 100;
inline constexpr int BadParentKind = 1003;
inline constexpr int CodeUsed = 1004;
inline constexpr int NoVodudorud = 1005;
inline constexpr int NoTypoSize = 1006;
// Also the answer of "SizeInfo" for a typo-size the sortament lacks.
inline constexpr const char* kNoTypoSize = "Не определен типоразмер.";
// Child attributes one "PropDef" or "SortamentMaterial" attribute may list.
inline constexpr int MaxListed = 1000;
} // namespace objectnew

class TComRequestObjectNew : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    bool Writes() const override { return true; }

    const osys::ClassInfo* ObjectClass = nullptr;
    qint64 CallerWindow = 0;
    bool ShowDialog = false;

private:
    osys::Object* BuildGroup(TComRequestEvaluator& e);
    osys::Object* BuildMember(TComRequestEvaluator& e);
    osys::Object* BuildMaterial(TComRequestEvaluator& e);
    osys::Object* BuildDocument(TComRequestEvaluator& e);
    osys::Object* BuildSortament(TComRequestEvaluator& e);
    osys::Object* BuildInstance(TComRequestEvaluator& e);
};

// Registers the request and its error rows (called from RegisterComRequestTopics).
void RegisterComRequestObjectNew();
