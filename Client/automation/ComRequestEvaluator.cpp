#include "Client/automation/ComRequestEvaluator.h"

#include "Client/automation/AutomationAccess.h"
#include "Client/automation/ComRequestCatalogue.h"
#include "Client/automation/ComRequestCodification.h"
#include "Client/automation/ComRequestDeleteObject.h"
#include "Client/automation/ComRequestErrors.h"
#include "Client/automation/ComRequestMeasurements.h"
#include "Client/automation/ComRequestMisc.h"
#include "Client/automation/ComRequestObjectDialog.h"
#include "Client/automation/ComRequestObjectNew.h"
#include "Client/automation/ComRequestProperties.h"
#include "Client/automation/ComRequestTools.h"
#include "Client/automation/ComRequestXMLObjectCreator.h"
#include "Client/automation/UTrelmo.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/core/space/LocationObjects.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/qorApplicationImpl.h"
#include "platform/automation/BusServer.h"
#include "platform/automation/Result.h"
#include "platform/objectsystem/persist/Errors.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <new>
#include <optional>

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
    // The units register in the order of the catalogue of requests, each once.
    std::vector<void (*)()> done;
    for (const TComRequestCatalogueEntry& entry : ComRequestCatalogue()) {
        if (std::find(done.begin(), done.end(), entry.RegisterUnit) != done.end())
            continue;
        done.push_back(entry.RegisterUnit);
        entry.RegisterUnit();
    }
}

// --- TComRequestEvaluator ---

namespace {

template <class I> Ptr<I> Made(Ptr<I> object, const char* what) {
    if (!object)
        throw automation::Error(automation::hr::ClassNotRegistered, QString::fromUtf8(what));
    return object;
}

// A request while it runs, with the top-level windows shown while it was the innermost one running: a
// window a request opens runs its own event loop, in which another client's request may run and open
// windows of its own, so each window belongs to the innermost request at its first showing.
class TRunningRequest : public QObject {
public:
    explicit TRunningRequest(const TComRequestEvaluator* evaluator) : evaluator_(evaluator) {
        Running().push_back(this);
        if (qApp)
            qApp->installEventFilter(this);
    }
    ~TRunningRequest() override { std::erase(Running(), this); }
    TRunningRequest(const TRunningRequest&) = delete;
    TRunningRequest& operator=(const TRunningRequest&) = delete;

    static std::vector<TRunningRequest*>& Running() {
        static std::vector<TRunningRequest*> running;
        return running;
    }
    const TComRequestEvaluator* Evaluator() const { return evaluator_; }
    // Its windows still open, the newest first.
    QList<QWidget*> OpenWindows() const {
        QList<QWidget*> open;
        for (auto at = windows_.crbegin(); at != windows_.crend(); ++at)
            if (*at && (*at)->isVisible())
                open << at->data();
        return open;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || Running().empty() || Running().back() != this)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            return false;
        if (!windows_.contains(widget))
            windows_.append(widget);
        return false;
    }

private:
    const TComRequestEvaluator* evaluator_;
    QList<QPointer<QWidget>> windows_;
};

} // namespace

TComRequestEvaluator::TComRequestEvaluator(IComRequestClient* client, TObjectSpace* objectSpace)
    : client_(client), objectSpace_(objectSpace), request_(Made(newRequest(), "request")),
      response_(Made(newResponse(), "response")),
      params_(std::make_unique<TBOParams>(objectSpace, response_, request_)) {}

TComRequestEvaluator::~TComRequestEvaluator() = default;

bool TComRequestEvaluator::Evaluate() {
    try {
        return EvaluateTopic();
    } catch (const std::exception& e) {
        // A write another writer's lock kept out past the machine's wait, or whose connection was lost (the
        // server gone, or the wait for it ended because the program is to end): nothing of it was written,
        // nor will be (the request's block took it back); the same request may be sent again once the
        // other is done or the connection is back. The client hears the held database's code or the
        // connection's, never the driver's text.
        using osys::persist::SaveError;
        if (const auto* refused = dynamic_cast<const SaveError*>(&e);
            refused && (refused->reason() == SaveError::Reason::Locked ||
                        refused->reason() == SaveError::Reason::ConnectionLost)) {
            const bool lost = refused->reason() == SaveError::Reason::ConnectionLost;
            response_->clear();
            response_->setError(lost ? comerr::ConnectionFailed : comerr::DatabaseUnavailable,
                                FormatComRequestError(QString::fromUtf8(lost ? comerr::kConnectionFailed
                                                                             : comerr::kDatabaseLocked)));
            return false;
        }
        if (!IsReadFailure(e))
            throw;
        AnswerReadFailure(e, response_);
        return false;
    }
}

void TComRequestEvaluator::AnswerReadFailure(const std::exception& e,
                                             const Ptr<IBOResponse>& response) const {
    // The database did not answer a look-up: no object is known not to exist. A lost connection answers
    // the connection's error, anything else (another program's lock, a refused statement) the database's.
    if (!response)
        return;
    response->clear();
    if (!IsLockedReadFailure(e) && objectSpace_ && !objectSpace_->ConnectionAnswers()) {
        response->setError(comerr::ConnectionFailed,
                           FormatComRequestError(QString::fromUtf8(comerr::kConnectionFailed)));
        return;
    }
    response->setError(comerr::DatabaseUnavailable,
                       FormatComRequestError(QString::fromUtf8(
                           IsLockedReadFailure(e) ? comerr::kDatabaseLocked : comerr::kDatabaseRefused)));
}

bool TComRequestEvaluator::EvaluateTopic() {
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
    const TRunningRequest running(this);
    params_->Clear();
    response_->clear();
    topic->Prepare(*this);
    bool result = topic->Valid && params_->ValidateAll();
    if (!result)
        return false;
    try {
        // The one gate of every writing request: its changes would otherwise join another session's
        // open block, be saved only with it and be undone by its Cancel; and what it fails to save is
        // never written later.
        std::optional<TWritingRequest> writing;
        if (topic->Writes())
            writing.emplace(UndoManager());
        else if (topic->OpensWindow())
            RequireCatalogueFree(UndoManager());
        topic->Execute(*this);
    } catch (const EComRequestRefused& refused) {
        response_->clear();
        response_->setError(refused.Code, refused.Message);
        return false;
    }
    return true;
}

void TComRequestEvaluator::CloseWindows() {
    // A copy: closing a window ends its request, which leaves the list.
    const std::vector<TRunningRequest*> running = TRunningRequest::Running();
    std::vector<QPointer<QWidget>> closing;
    for (auto at = running.crbegin(); at != running.crend(); ++at)
        if ((*at)->Evaluator() == this)
            for (QWidget* window : (*at)->OpenWindows())
                closing.emplace_back(window);
    for (const QPointer<QWidget>& window : closing) {
        if (!window || !window->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window.data()))
            dialog->reject();
        else
            window->close();
    }
}

void TComRequestEvaluator::GetObjectProperties(const QString& classId, const QString& objectId,
                                               const Ptr<IBOObject>& target, const Ptr<IBOResponse>& response,
                                               const Ptr<IBORequest>& callerRequest, int options) {
    try {
        WriteObjectProperties(classId, objectId, target, response, callerRequest, options);
    } catch (const std::exception& e) {
        if (!IsReadFailure(e))
            throw;
        AnswerReadFailure(e, response);
    }
}

void TComRequestEvaluator::WriteObjectProperties(const QString& classId, const QString& objectId,
                                                 const Ptr<IBOObject>& target,
                                                 const Ptr<IBOResponse>& response,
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
    // A class or key that names nothing answers its error to the caller, as every request's object
    // parameter does: an empty object with no error would read as an object without properties.
    if (!params.ValidateAll()) {
        if (response) {
            const Ptr<IBOAttributeCollection> answer = temporary.Response()->attributes();
            const Ptr<IBOAttribute> code = answer->find(QStringLiteral("errorcode"));
            const Ptr<IBOAttribute> message = answer->find(QStringLiteral("errormessage"));
            response->setError(code ? code->value().toInt() : comerr::ObjectNotFound,
                               message ? message->value() : QString());
        }
        return;
    }
    if (!target && !response)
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

// --- TCOMClient ---

namespace {

const char* const kStateConnection = "Ошибка соединения с базой данных.";
const char* const kStateStructure = "Ошибка в структуре базы данных.";
const char* const kStateLogin = "Ошибка при авторизации пользователя.";
const char* const kNoCatalogue =
    "Каталог не открыт: подключение создано без базы данных и не выполняет вызовы.";

QList<TCOMClient*>& ConnectionList() {
    static QList<TCOMClient*> list;
    return list;
}

void TraceTo(TCustomApplication* app, const QString& text) {
    if (app && app->Tracer())
        app->Tracer()->Trace(text);
}

} // namespace

QString ComStateText(quint32 stateCode) {
    switch (stateCode) {
    case 1:
        return LocalizeString(QString::fromUtf8(kStateConnection));
    case 8:
        return LocalizeString(QString::fromUtf8(kStateStructure));
    case 32:
        return LocalizeString(QString::fromUtf8(kStateLogin));
    default:
        return {};
    }
}

TCOMClient::TCOMClient() {
    link_.setObjectName(QStringLiteral("TCOMClient"));
}

TCOMClient::~TCOMClient() {
    ConnectionList().removeAll(this);
    *alive_ = false;
    if (session_) {
        try {
            if (TApplicationClientForm* form = session_->Form())
                form->close();
        } catch (...) {
            // The session goes in any case.
        }
        session_.reset();
    }
    evaluator_.reset();
}

void TCOMClient::Initialize() {
    TTrelmoProvider::Initialize();
    TObjectSpace* space = FindObjectSpace();
    auto* app = dynamic_cast<TqorApplication*>(ApplicationInstance());
    if (space && app) {
        session_ = std::make_unique<TqorClient>(app, space, &link_);
        session_->CallerWindowSource = [this] { return quintptr(callerWindow_); };
        evaluator_ = std::make_unique<TComRequestEvaluator>(this, space);
        accessMask_ = 0;
    }
    ConnectionList().append(this);
}

const QList<TCOMClient*>& TCOMClient::Connections() {
    return ConnectionList();
}

TCustomApplication* TCOMClient::Application() const {
    return session_ ? session_->Application() : nullptr;
}

TApplicationClientForm* TCOMClient::SessionForm() const {
    return session_ ? session_->Form() : nullptr;
}

TAPIElements* TCOMClient::APIElements() const {
    return session_ ? session_->GetAPIElements() : nullptr;
}

QWidget* TCOMClient::CatalogueWindow() {
    return session_ ? session_->CreateForm() : nullptr;
}

quint32 TCOMClient::StateCode() const {
    TCustomApplication* app = Application();
    if (!app)
        app = ApplicationInstance();
    const quint32 state = app ? app->StateCode : 0;
    if (state != 0 || !evaluator_)
        return state;
    // The application learns the start-up's failure only once its message is closed, and a client may
    // call while the message is on screen or before the catalogue was opened at all: until the
    // connection's catalogue is open, its own failure (or a connection error) answers.
    TObjectSpace* space = evaluator_->ObjectSpace();
    if (!space)
        return 0;
    // A database that went away (a server restarted, a network dropped) is opened again first; while
    // it stays away the call answers the connection failure, never "not found" for what it cannot read.
    if (space->IsOpen())
        return space->EnsureConnection() ? 0 : 1u;
    return space->StateCode() != 0 ? quint32(space->StateCode()) : 1u;
}

void TCOMClient::TraceEvent(const QString& text) const {
    TCustomApplication* app = Application();
    TraceTo(app ? app : ApplicationInstance(), text);
}

bool TCOMClient::CheckAccess(const Ptr<IBOResponse>& response, int kind) {
    const quint32 state = StateCode();
    const bool passes = state == 0 && kind != 0 && (accessMask_ & kind) == kind;
    if (!passes && response) {
        response->attributes()->clear();
        if (state != 0)
            response->setError(qint32(state), ComStateText(state));
        else
            response->setError(comerr::CallNotPermitted,
                               FormatComRequestError(QString::fromUtf8(comerr::kCallNotPermitted)));
    }
    return passes;
}

bool TCOMClient::SetAccessMask(const QString& text, qint32 value) {
    // The text may be the key: it is compared and forgotten, never traced.
    if (!AccessKeyMatches(text, ReadAutomationAccessKey()))
        return false;
    accessMask_ = value;
    return true;
}

void TCOMClient::RequireSession() const {
    if (!session_ || !evaluator_)
        throw automation::Error(automation::hr::Fail, QString::fromUtf8(kNoCatalogue));
}

bool TCOMClient::PrepareForDialog() {
    TCustomApplication* app = Application();
    if (!app)
        return true;
    for (int i = 0; i < app->ClientCount(); ++i) {
        TApplicationClient* other = app->GetClient(i);
        if (!other || other == session_.get() || !other->HasVisibleForm())
            continue;
        // One automation dialog at a time.
        if (other->COMClient())
            return false;
        if (other->OwnsFlaggedForm())
            return false;
        TApplicationClientForm* form = other->Form();
        form->hide();
        form->StateFlags = quint8((form->StateFlags & ~TApplicationClientForm::sfHiddenFlag) |
                                  TApplicationClientForm::sfHidden);
        return true;
    }
    return true;
}

void TCOMClient::RestoreMainSession(qint64 window) {
    TCustomApplication* app = Application();
    TApplicationClient* main = app ? app->MainClient() : nullptr;
    if (!main)
        return;
    TApplicationClientForm* form = main->Form();
    if (form && !(form->StateFlags & TApplicationClientForm::sfClosedByUser)) {
        form->show();
        form->StateFlags = quint8((form->StateFlags & ~TApplicationClientForm::sfHidden) |
                                  TApplicationClientForm::sfHiddenFlag);
        ShowApplicationWindow();
        // Another program's window cannot be raised from here; the trace keeps the wish.
        if (window != 0)
            TraceEvent(
                QStringLiteral("ForceForegroundWindow(%1): окно клиента не выводится на передний план.")
                    .arg(window));
    }
    main->SetActive(true);
}

void TCOMClient::ClearShownAgainFlag() {
    TCustomApplication* app = Application();
    TApplicationClient* main = app ? app->MainClient() : nullptr;
    if (main && main->Form())
        main->Form()->StateFlags &= quint8(~TApplicationClientForm::sfHiddenFlag);
}

void TCOMClient::ClientGone() {
    // Closing the window ends a selection loop running for the client; the loop frees nothing.
    if (TApplicationClientForm* form = SessionForm(); form && form->isVisible())
        form->close();
    // So does closing a window a request of the client runs.
    if (evaluator_)
        evaluator_->CloseWindows();
}

void WatchClientsGone(automation::BusServer& server) {
    // Object paths to their connections' client numbers, as long as the server lives.
    auto paths = std::make_shared<QHash<QString, int>>();
    QObject::connect(&server, &automation::BusServer::objectCreated, &server, [paths](const QString& path) {
        if (!TCOMClient::Connections().isEmpty())
            (*paths)[path] = TCOMClient::Connections().last()->ClientID();
    });
    QObject::connect(&server, &automation::BusServer::objectReleased, &server, [paths](const QString& path) {
        const int id = paths->take(path);
        for (TCOMClient* client : TCOMClient::Connections())
            if (client->ClientID() == id)
                client->ClientGone();
    });
}

int TCOMClient::VStatus() {
    return int(StateCode());
}

bool TCOMClient::RunSelection(bool modal, QString& location, qint64 clientWindow) {
    if (!PrepareForDialog())
        return false;
    const std::shared_ptr<bool> alive = alive_;
    const TActiveSessionScope active(session_.get());
    TApplicationClientForm* form = session_->CreateForm();
    if (!form)
        return false;
    callerWindow_ = clientWindow;
    form->StateFlags = modal ? 3 : 1;
    if (clientWindow != 0) {
        QString reason;
        if (!SetWindowOwner(form, quintptr(clientWindow), &reason))
            TraceEvent(QStringLiteral("SetWindowOwner(%1): %2; окно выбора показано без владельца.")
                           .arg(clientWindow)
                           .arg(reason));
    }
    ShowApplicationWindow();
    ClearShownAgainFlag();
    const bool chosen = form->SelectLocation(location);
    // The connection may have gone while the loop ran.
    if (!*alive)
        return false;
    HideApplicationWindow();
    RestoreMainSession(clientWindow);
    return chosen;
}

bool TCOMClient::VSelect(bool Modal, QString& Location, qint32 ClientWindow) {
    if (SetAccessMask(Location, ClientWindow))
        return false;
    if (!CheckAccess(Response(), ckSelect))
        return false;
    RequireSession();
    return RunSelection(Modal, Location, ClientWindow);
}

bool TCOMClient::VSelectText(bool Modal, qint32 ClientWindow, const QString& Location, QString& NewLocation) {
    NewLocation.clear();
    if (SetAccessMask(Location, ClientWindow))
        return false;
    if (!CheckAccess(Response(), ckSelectText))
        return false;
    RequireSession();
    QString location = Location;
    const std::shared_ptr<bool> alive = alive_;
    const bool chosen = RunSelection(Modal, location, ClientWindow);
    if (chosen && *alive)
        NewLocation = location;
    return chosen;
}

void TCOMClient::VGetObjectInfo(const QString& Location, QString& ClassID, QString& ObjectID) {
    if (!CheckAccess(Response(), ckObjectInfo))
        return;
    ClassID.clear();
    ObjectID.clear();
    GetLocationClassAndIDEx(Location, ClassID, ObjectID);
}

void TCOMClient::VRequestExecute(const Ptr<IBORequest>& Request, const Ptr<IBOResponse>& Response) {
    if (!CheckAccess(Response, ckRequest))
        return;
    RequireSession();
    const TActiveSessionScope active(session_.get());
    TCustomApplication* app = session_->Application();
    app->IdleExecutor().SuspendAll();
    std::exception_ptr failure;
    try {
        CopyRequest(Request, evaluator_->Request());
        ShowApplicationWindow();
        evaluator_->Evaluate();
    } catch (...) {
        failure = std::current_exception();
    }
    // Also after a failure: the window and the idle jobs come back, and the caller sees what the
    // evaluation left (the failure itself is the call's result).
    try {
        if (app->VisibleClientCount() == 0)
            HideApplicationWindow();
        CopyRequest(evaluator_->Request(), Request);
        CopyResponse(evaluator_->Response(), Response);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    app->IdleExecutor().ResumeAll();
    if (!failure)
        return;
    // A statement the database turned down (a full disk, writes refused) is the call's failure in the
    // program's words, as the user reads it, never the driver's text; the reads it did not answer were
    // answered by their codes already.
    try {
        std::rethrow_exception(failure);
    } catch (const platform::sql::SqlError& refused) {
        throw automation::Error(automation::hr::Exception, RefusalReason(refused));
    }
}

void TCOMClient::VGetObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                            const Ptr<IBORequest>& Request, const Ptr<IBOResponse>& Response) {
    if (!CheckAccess(Response, ckGetObject))
        return;
    RequireSession();
    const TActiveSessionScope active(session_.get());
    evaluator_->GetObjectProperties(ClassID, ObjectID, {}, Response, Request, Options);
}

void TCOMClient::VFillObject(const QString& ClassID, const QString& ObjectID, qint32 Options,
                             const Ptr<IBORequest>& Request, const Ptr<IBOResponse>& Response,
                             const Ptr<IBOObject>& Object) {
    TTrelmoProvider::VFillObject(ClassID, ObjectID, Options, Request, Response, Object);
    if (!CheckAccess(Response, ckFillObject))
        return;
    RequireSession();
    const TActiveSessionScope active(session_.get());
    evaluator_->GetObjectProperties(ClassID, ObjectID, Object, Response, Request, Options);
}

// --- registration ---

automation::Ptr<automation::IClassFactory> ComClientClassFactory() {
    static const automation::Ptr<automation::IClassFactory> factory =
        automation::makeClassFactory([]() -> automation::Ptr<automation::IUnknown> {
            automation::Ptr<TCOMClient> client = automation::make<TCOMClient>();
            client->Initialize();
            return client->as<trelmo::ITrelmoProvider>();
        });
    return factory;
}

void RegisterComClientClass() {
    static bool done = false;
    if (done)
        return;
    done = true;
    try {
        automation::registerClassObject(TCOMClient::ClassID, TCOMClient::ProgID, ComClientClassFactory());
    } catch (const std::bad_alloc& e) {
        // The process's class table is kept in memory; no database is read here.
        TraceTo(ApplicationInstance(),
                QStringLiteral("Server.initialization. Не удалось создать фабрику класса"));
        TraceTo(ApplicationInstance(),
                QStringLiteral("OriginalMessage: \"%1\"").arg(QString::fromUtf8(e.what())));
    }
    SetResStringGroup(QStringLiteral("API"));
    for (const char* text : {kStateConnection, kStateStructure, kStateLogin})
        RegisterResString(QString::fromUtf8(text));
    SetResStringGroup({});
}
