#pragma once

#include "Client/automation/ComRequestEvaluatorParams.h"
#include "Client/automation/UTrelmo.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/trelmo/Trelmo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace osys {
class ObjectSpace;
} // namespace osys
namespace automation {
class BusServer;
} // namespace automation
class TAPIElements;
class TApplicationClientForm;
class QWidget;
class TCustomApplication;
class TObjectSpace;
class TqorClient;
class TUndoManager;
class TComRequestEvaluator;

// What a request topic needs of the automation connection it serves: the caller's window (the handle
// passed by the last selection call, or by a request that opens a dialog) and the object kinds of the
// connection's session. The connection object of the automation server implements it; tests give a
// double.
class IComRequestClient {
public:
    virtual ~IComRequestClient() = default;
    virtual qint64 CallerWindow() const = 0;
    // A request that opens a dialog keeps its "Client" here first, as a selection does.
    virtual void SetCallerWindow(qint64 window) = 0;
    virtual TAPIElements* APIElements() const = 0;
    // The catalogue window of the connection's session, made (not shown) when it has none yet: the
    // favourites a client adds to are that window's. None without a session.
    virtual QWidget* CatalogueWindow() { return nullptr; }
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
    // Whether the request, with its parameters as read, may change the catalogue: it writes, or opens a
    // window in edit mode. The evaluator lets such a request run only while no other session holds an
    // edit block (RequireCatalogueFree), so no topic can forget to ask. The base: a reading request.
    virtual bool Writes() const { return false; }
    // Whether the request, with its parameters as read, opens a window (a picker, a viewer, a tool). Such
    // a window has commands that create and edit, and whatever it makes for itself would join another
    // session's open block and go with its Cancel: it opens only while no other session holds one, else
    // the request is refused as a writing one is. A topic that reads its parameters only in Execute asks
    // there (RequireCatalogueFree) before its window opens.
    virtual bool OpensWindow() const { return false; }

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
    // exception of Prepare, the validation or Execute is passed on, but for a read the database did not
    // answer: that is answered as the database's error (comerr::DatabaseUnavailable, or
    // comerr::ConnectionFailed when the connection is lost), never as an object that does not exist.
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

    // Closes the windows that the requests of this evaluator running now have opened (a picker, a
    // search window, a tool), innermost first, as their "Отмена" or "Выход" does: the client they
    // answer has gone, and a window left open would serve nobody.
    void CloseWindows();

private:
    bool EvaluateTopic();
    void WriteObjectProperties(const QString& classId, const QString& objectId,
                               const automation::Ptr<trelmo::IBOObject>& target,
                               const automation::Ptr<trelmo::IBOResponse>& response,
                               const automation::Ptr<trelmo::IBORequest>& callerRequest, int options);
    void AnswerReadFailure(const std::exception& e,
                           const automation::Ptr<trelmo::IBOResponse>& response) const;
    IComRequestClient* client_;
    TObjectSpace* objectSpace_;
    automation::Ptr<trelmo::IBORequest> request_;
    automation::Ptr<trelmo::IBOResponse> response_;
    std::unique_ptr<TBOParams> params_;
};

// ---- The automation server's connection ------------------------------------------------------------

// One automation client's connection to the program: the provider object a client gets when it
// creates the class "Vodudorud.TrelmoProvider", with a UI session of its own (the catalogue window as
// a picker) and a request evaluator. Every call passes the gate first: the application's state code,
// then the connection's mask of permitted call kinds, which is 0 until the client unlocks the
// connection with the registered access key (AutomationAccess.h) through Select or SelectText.
class TCOMClient final : public TTrelmoProvider, public IComRequestClient {
public:
    static constexpr QUuid ClassID = automation::uuid("{418F55FF-BD08-42FC-9ECB-D288B3FDF148}");
    static inline const QString ProgID = QStringLiteral("Vodudorud.TrelmoProvider");

    // The call kinds: bits of the access mask.
    enum TCallKind : int {
        ckSelect = 1,      // VSelect
        ckSelectText = 2,  // VSelectText
        ckObjectInfo = 4,  // VGetObjectInfo
        ckRequest = 8,     // VRequestExecute
        ckGetObject = 16,  // VGetObject
        ckFillObject = 32, // VFillObject
    };

    TCOMClient();
    ~TCOMClient() override;

    // The provider's start, then, when an object space is open, the session over it for this
    // connection, the evaluator and the mask 0. Without one the connection has neither, and its gated
    // calls fail with a clear error.
    void Initialize() override;

    // The gate: passes when the state code is 0 and the mask holds the kind. A refused call empties
    // the response's attributes and sets its error: the state code with its text, or, for a missing
    // permission, comerr::CallNotPermitted.
    bool CheckAccess(const automation::Ptr<trelmo::IBOResponse>& response, int kind);
    // Sets the mask when text is the registered access key; nothing is traced either way.
    bool SetAccessMask(const QString& text, qint32 value);
    // Room for this connection's dialog: false while another connection's window is shown or the
    // desktop session shows a window that must not be interrupted; the desktop window is hidden.
    bool PrepareForDialog();
    // The desktop session comes back after a dialog (not in an automation-started program).
    void RestoreMainSession(qint64 window);
    void ClearShownAgainFlag();

    TCustomApplication* Application() const;
    TApplicationClientForm* SessionForm() const;
    TqorClient* Session() const { return session_.get(); }
    TComRequestEvaluator* Evaluator() const { return evaluator_.get(); }
    int AccessMask() const { return accessMask_; }
    // The application's state code (0 without an application).
    quint32 StateCode() const;

    // ---- IComRequestClient
    qint64 CallerWindow() const override { return callerWindow_; }
    void SetCallerWindow(qint64 window) override { callerWindow_ = window; }
    TAPIElements* APIElements() const override;
    QWidget* CatalogueWindow() override;

    // The client has gone (released the object or left the bus) while a call of it may still run: a
    // selection running for it ends with false; the object itself goes with its last reference.
    void ClientGone();
    // The live connections of the process, in order of creation.
    static const QList<TCOMClient*>& Connections();

protected:
    int VStatus() override;
    bool VSelect(bool Modal, QString& Location, qint32 ClientWindow) override;
    bool VSelectText(bool Modal, qint32 ClientWindow, const QString& Location, QString& NewLocation) override;
    void VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) override;
    void VRequestExecute(const Ptr<trelmo::IBORequest>& Request,
                         const Ptr<trelmo::IBOResponse>& Response) override;
    void VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                    const Ptr<trelmo::IBORequest>& Request,
                    const Ptr<trelmo::IBOResponse>& Response) override;
    void VFillObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                     const Ptr<trelmo::IBORequest>& Request, const Ptr<trelmo::IBOResponse>& Response,
                     const Ptr<trelmo::IBOObject>& Object) override;

private:
    // Raises automation::Error when the connection has no session (no object space at its creation).
    void RequireSession() const;
    // Steps 3 to 8 of a selection; false also when the connection went during the loop.
    bool RunSelection(bool modal, QString& location, qint64 clientWindow);
    void TraceEvent(const QString& text) const;

    // Stands for this connection among the application's sessions (a session with a COM client).
    QObject link_;
    std::unique_ptr<TqorClient> session_;
    std::unique_ptr<TComRequestEvaluator> evaluator_;
    qint64 callerWindow_ = 0;
    int accessMask_ = 0;
    // Cleared by the destructor, so a selection loop that outlives the object returns without it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Ends what a connection's call runs for its client (TCOMClient::ClientGone) when the client releases
// the connection's object on the bus server or leaves the bus.
void WatchClientsGone(automation::BusServer& server);

// The state texts of the gate (codes 1, 8 and 32; any other code has none), through the localizer.
QString ComStateText(quint32 stateCode);

// The start-up registration of the automation class: its class factory (a new initialised TCOMClient
// per client) in the process's class table under TCOMClient::ClassID and ProgID, and the gate's texts
// under "API". A failure is traced ("Server.initialization. ...") and the start goes on. Calling it
// again changes nothing.
void RegisterComClientClass();
// The class factory the registration enters (the bus server of an automation start serves it).
automation::Ptr<automation::IClassFactory> ComClientClassFactory();
