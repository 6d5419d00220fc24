#pragma once

#include "Client/automation/ComRequestEvaluator.h"

// The property requests: "Properties" (an object with its property values as reply attributes),
// "PropertiesAsXML" (the same, plus the values as one XML text), "SetProperty" (one value written from
// request attributes, in one undo block saved at once; a refusal writes nothing) and
// "SetPropertyDialog" (the property value dialog on one value, owned by the caller's window).

namespace properties {
inline constexpr int NoPrototype = 8;
inline constexpr const char* kNoPrototype = "Отсутствует сопоставленный объект";
} // namespace properties

// The object and its properties as WriteObject writes them; the shared Prepare of the two reading
// requests.
class TComRequestProperties : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;

protected:
    TBOParamObject* object_ = nullptr;
    TBOParam* options_ = nullptr;
    TBOParam* filter_ = nullptr;
};

class TComRequestPropertiesAsXML : public TComRequestProperties {
public:
    void Execute(TComRequestEvaluator& evaluator) override;
};

// The XML text of "PropertiesAsXML" for the reply object's "Properties" entries: the document element
// "Properties", first "Options" with the decimal separator, then one "Property" per entry.
QString PropertiesXMLText(const automation::Ptr<trelmo::IBOObject>& object, QChar decimalSeparator);

class TComRequestSetProperty : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    bool Writes() const override { return true; }

private:
    TBOParamObject* object_ = nullptr;
    TBOParamObject* definition_ = nullptr;
    TBOParamObject* context_ = nullptr;
};

class TComRequestSetPropertyDialog : public TComRequestTopic {
public:
    void Prepare(TComRequestEvaluator& evaluator) override;
    void Execute(TComRequestEvaluator& evaluator) override;
    // The value editor in edit mode (Options 1).
    bool Writes() const override;
    bool OpensWindow() const override { return true; }

private:
    TBOParamObject* object_ = nullptr;
    TBOParam* client_ = nullptr;
    TBOParamObject* definition_ = nullptr;
    TBOParamObject* context_ = nullptr;
    TBOParam* options_ = nullptr;
};

// Registers the four requests and their row (called from RegisterComRequestTopics).
void RegisterComRequestProperties();
