#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// "ObjectDelete": deletes one catalogue object through the delete flows of the catalogue window
// (groups and tree leaves, with their locks, rights and link checks) or, for any other object, directly
// in one undo block saved at once. A refusal of any kind answers 106 and leaves the object.

namespace deleteobject {
inline constexpr int Refused = 106;
inline constexpr const char* kRefused = "Невозможно удалить объект.";
} // namespace deleteobject

class TComRequestObjectDelete : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    bool Writes() const override { return true; }

private:
    TBOParamObject* object_ = nullptr;
};

// Registers the request and its row (called from RegisterComRequestTopics).
void RegisterComRequestDeleteObject();
