#pragma once

#include "Client/automation/ComRequestEvaluatorParams.h"
#include "platform/trelmo/Trelmo.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace osys {
class ObjectSpace;
} // namespace osys
class TAPIElements;
class TObjectSpace;
class TUndoManager;
class TComRequestEvaluator;

// What a request topic needs of the automation connection it serves: the caller's window (the handle
// passed by the last selection call) and the object kinds of the connection's session. The
// connection object of the automation server implements it; tests give a double.
class IComRequestClient {
public:
    virtual ~IComRequestClient() = default;
    virtual qint64 CallerWindow() const = 0;
    virtual TAPIElements* APIElements() const = 0;
};

// One named request: Prepare declares the parameters in Evaluator.Params() and may clear Valid;
// Execute reads the checked values, works on the catalogue and writes the reply. A topic is made for
// one request and freed after it.
class TComRequestTopic {
public:
    virtual ~TComRequestTopic() = default;
    // The base sets Valid.
    virtual void Prepare(TComRequestEvaluator& evaluator);
    virtual void Execute(TComRequestEvaluator& evaluator) = 0;

    bool Valid = false;
};

using TComRequestTopicFactory = std::function<std::unique_ptr<TComRequestTopic>()>;

// Request names to topic makers. Names compare ignoring letter case; the first registration of a
// name wins and a later one is ignored.
class TComRequestTopicRegistry {
public:
    void Register(const QString& name, TComRequestTopicFactory factory);
    // None for a name nobody registered.
    const TComRequestTopicFactory* Find(const QString& name) const;
    int Count() const { return int(entries_.size()); }

private:
    std::vector<std::pair<QString, TComRequestTopicFactory>> entries_;
};

// The program's registry, filled at start-up by RegisterComRequestTopics and read-only afterwards.
TComRequestTopicRegistry& RequestTopics();
void RegisterRequestTopic(const QString& name, TComRequestTopicFactory factory);
template <class T> void RegisterRequestTopic(const QString& name) {
    RegisterRequestTopic(name, [] { return std::unique_ptr<TComRequestTopic>(std::make_unique<T>()); });
}
const TComRequestTopicFactory* FindRequestTopic(const QString& name);

// The one start-up registration of the automation requests: each unit of topics adds the call of its
// own registration function here (its topics and its rows of the error table). Calling it again
// changes nothing.
void RegisterComRequestTopics();

// Runs the requests of one automation connection: its request and response objects, the parameters
// over them, and the connection it serves.
class TComRequestEvaluator {
public:
    // Raises automation::Error when the library objects cannot be made.
    TComRequestEvaluator(IComRequestClient* client, TObjectSpace* objectSpace);
    ~TComRequestEvaluator();
    TComRequestEvaluator(const TComRequestEvaluator&) = delete;
    TComRequestEvaluator& operator=(const TComRequestEvaluator&) = delete;

    TBOParams& Params() { return *params_; }
    IComRequestClient* Client() const { return client_; }
    const automation::Ptr<trelmo::IBORequest>& Request() const { return request_; }
    const automation::Ptr<trelmo::IBOResponse>& Response() const { return response_; }

    // Runs the request standing in Request: true when its topic ran. A name no topic serves clears
    // the response and writes the error comerr::UnknownRequest. The topic is freed on every path; an
    // exception of Prepare, the validation or Execute is passed on.
    bool Evaluate();

    // The "properties" request of an object, run in a temporary evaluator and copied into
    // callerRequest (when given): the object (or its prototype, ReplyRoot) is written into target
    // when given, else as a new object of response. Unknown classes or keys write nothing.
    void GetObjectProperties(const QString& classId, const QString& objectId,
                             const automation::Ptr<trelmo::IBOObject>& target,
                             const automation::Ptr<trelmo::IBOResponse>& response,
                             const automation::Ptr<trelmo::IBORequest>& callerRequest, int options);

    TObjectSpace* ObjectSpace() const { return objectSpace_; }
    osys::ObjectSpace* BoldSystem() const;
    TUndoManager* UndoManager() const;

private:
    IComRequestClient* client_;
    TObjectSpace* objectSpace_;
    automation::Ptr<trelmo::IBORequest> request_;
    automation::Ptr<trelmo::IBOResponse> response_;
    std::unique_ptr<TBOParams> params_;
};
