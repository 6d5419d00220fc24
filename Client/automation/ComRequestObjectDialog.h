#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// "ObjectDialog" and "ObjectUpdate" (one topic): the edit dialog of one catalogue object, or its
// information dialog with "ReadOnly", through the editor dispatch, owned by the caller's window.
// The dialog's own changes are its business; the request answers nothing but its errors.

namespace objectdialog {
inline constexpr int NotImplemented = 1010;
inline constexpr const char* kNotImplemented = "Not implemented";
} // namespace objectdialog

class TComRequestObjectDialog : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    // The object's dialog in edit mode (ReadOnly 0).
    bool Writes() const override;
    bool OpensWindow() const override { return true; }

private:
    TBOParamObject* object_ = nullptr;
    TBOParam* client_ = nullptr;
    TBOParam* readOnly_ = nullptr;
};

// Registers both names and the row of 1010 (called from RegisterComRequestTopics).
void RegisterComRequestObjectDialog();
