#include "Client/automation/ComRequestEvaluator.h"

#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/UTrelmo.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/automation/Result.h"

using automation::Ptr;
using namespace trelmo;

// --- TComRequestTopic ---

void TComRequestTopic::Prepare(TComRequestEvaluator&) {
    Valid = true;
}

// --- registry ---

void TComRequestTopicRegistry::Register(const QString& name, TComRequestTopicFactory factory) {
    if (Find(name) || !factory)
        return;
    entries_.emplace_back(name, std::move(factory));
}

const TComRequestTopicFactory* TComRequestTopicRegistry::Find(const QString& name) const {
    for (const auto& [n, factory] : entries_)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return &factory;
    return nullptr;
}

TComRequestTopicRegistry& RequestTopics() {
    static TComRequestTopicRegistry registry;
    return registry;
}

void RegisterRequestTopic(const QString& name, TComRequestTopicFactory factory) {
    RequestTopics().Register(name, std::move(factory));
}

const TComRequestTopicFactory* FindRequestTopic(const QString& name) {
    return RequestTopics().Find(name);
}

void RegisterComRequestTopics() {
    RegisterComRequestFrameErrors();
    // Each unit of request topics adds its registration function here.
}

// --- TComRequestEvaluator ---

namespace {

template <class I> Ptr<I> Made(Ptr<I> object, const char* what) {
    if (!object)
        throw automation::Error(automation::hr::ClassNotRegistered, QString::fromUtf8(what));
    return object;
}

} // namespace

TComRequestEvaluator::TComRequestEvaluator(IComRequestClient* client, TObjectSpace* objectSpace)
    : client_(client), objectSpace_(objectSpace), request_(Made(newRequest(), "request")),
      response_(Made(newResponse(), "response")),
      params_(std::make_unique<TBOParams>(objectSpace, response_, request_)) {}

TComRequestEvaluator::~TComRequestEvaluator() = default;

bool TComRequestEvaluator::Evaluate() {
    const QString name = request_->topic();
    const TComRequestTopicFactory* factory = FindRequestTopic(name);
    if (!factory) {
        // The caller copies this response as the answer: an older request's reply must not stand
        // in it.
        response_->clear();
        response_->setError(comerr::UnknownRequest,
                            FormatComRequestError(QString::fromUtf8(comerr::kUnknownRequest), {name}));
        return false;
    }
    const std::unique_ptr<TComRequestTopic> topic = (*factory)();
    params_->Clear();
    response_->clear();
    topic->Prepare(*this);
    bool result = topic->Valid && params_->ValidateAll();
    if (result)
        topic->Execute(*this);
    return result;
}

void TComRequestEvaluator::GetObjectProperties(const QString& classId, const QString& objectId,
                                               const Ptr<IBOObject>& target, const Ptr<IBOResponse>& response,
                                               const Ptr<IBORequest>& callerRequest, int options) {
    TComRequestEvaluator temporary(client_, objectSpace_);
    const Ptr<IBORequest>& request = temporary.Request();
    request->setTopic(QStringLiteral("properties"));
    const Ptr<IBOAttributeCollection> attrs = request->attributes();
    attrs->clear();
    attrs->add(QStringLiteral("Action"), QStringLiteral("get"));
    attrs->add(QStringLiteral("ClassID"), classId);
    attrs->add(QStringLiteral("ObjectID"), objectId);
    attrs->add(QStringLiteral("Options"), QString::number(options));
    if (callerRequest)
        CopyRequest(request, callerRequest);

    TBOParams& params = temporary.Params();
    TBOParam* action = params.Add(QStringLiteral("Action"), TBOParam::pfRequired, TBOParam::vtText);
    action->SetAllowedValues({QStringLiteral("get")});
    TBOParamClass* cls = params.AddClass(nullptr, QStringLiteral("ClassID"));
    TBOParamObject* object = params.AddObject(cls, QStringLiteral("ObjectID"));
    TBOParam* opts = params.Add(QStringLiteral("Options"), TBOParam::pfRequired, TBOParam::vtInteger);
    // The errors of an unknown class or key stay in the temporary response and go with it.
    if (!params.ValidateAll() || (!target && !response))
        return;
    const int checked = opts->Value.toInt();
    osys::Object* root = ReplyRoot(object->FoundObject, checked);
    WriteObject(root, response ? response->objects() : Ptr<IBOObjectCollection>(), target, nullptr, {},
                checked);
}

osys::ObjectSpace* TComRequestEvaluator::BoldSystem() const {
    return objectSpace_ ? objectSpace_->GetSystem() : nullptr;
}

TUndoManager* TComRequestEvaluator::UndoManager() const {
    return objectSpace_ ? objectSpace_->UndoManager() : nullptr;
}
