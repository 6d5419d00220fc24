#include "Client/core/space/qorApplicationImpl.h"

#include "Client/base/ADOSQLDirect.h"
#include "Client/base/DialogTools.h"
#include "Client/base/EndingUnasked.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/core/multiuser/ExchangeObjects.h"
#include "Client/core/multiuser/SocketClient.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/ObjectKinds.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/system/SecretMask.h"

#include <QAction>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSqlQuery>

namespace {
TqorApplication::TAdminLogin& AdminLogin() {
    static TqorApplication::TAdminLogin login;
    return login;
}

const char* const kConnectionLost = "Потеряно соединение с базой данных!\nПриложение будет закрыто.";
const char* const kConnectionRestored =
    "Соединение с базой данных восстановлено. Сохраните изменения ещё раз.";
// Followed by TObjectSpace::AfterLossText().
const char* const kConnectionAway = "Потеряно соединение с базой данных.";
const char* const kEndWithoutSaving =
    "Изменения не сохранены: нет соединения с базой данных.\nЗакрыть программу? Несохранённые изменения "
    "будут потеряны.\n\nЕсли ответить «Нет», программа останется открытой и сохранит изменения, как только "
    "база данных снова будет доступна.";
const char* const kEndWithoutSavingRefused =
    "%1\n\nЗакрыть программу? Несохранённые изменения будут потеряны.";
const char* const kReloadWithoutSavingRefused =
    "%1\n\nОбновить каталог? Несохранённые изменения будут потеряны.\n\nЕсли ответить «Нет», изменения "
    "останутся в программе, а каталог не будет прочитан заново.";
const char* const kNotReloadedUnsaved =
    "%1\n\nКаталог не обновлён: несохранённые изменения остались в программе.";
const char* const kConnectionBack = "Соединение с базой данных восстановлено.";
const char* const kConnectionBackSaved = "Соединение с базой данных восстановлено. Изменения сохранены.";
const char* const kConnectionBackNotSaved =
    "Соединение с базой данных восстановлено, но изменения не сохранены:\n%1";

// Runs body for every managed form implementing I; an exception of one form does not stop the rest.
template <class I, class F> void ForEachForm(TFormManager* manager, F&& body) {
    if (!manager)
        return;
    const QList<TManagedForm*> forms = manager->Forms;
    for (TManagedForm* form : forms)
        if (manager->Forms.contains(form))
            if (auto* target = dynamic_cast<I*>(form))
                body(target);
}
} // namespace

// ---- TqorApplication ---------------------------------------------------------------------------------

TqorApplication::TqorApplication(quint8 flags)
    : TCustomApplication(flags | afComLastRelease | afSingleInstance) {
    // Russian texts and dates; numbers keep being read and written by the program's own rules.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    OnTerminate = [this](TCustomApplication*) { DoTerminate(); };
    // The multi-user transport's errors are not the user's business.
    IgnoredExceptions.push_back(
        [](const std::exception& e) { return dynamic_cast<const EExchangeFormatError*>(&e) != nullptr; });
}

TqorApplication::~TqorApplication() {
    // The sessions and their windows go before the object space they show.
    while (!Clients.isEmpty())
        delete Clients.takeLast();
    codificationDM_.reset();
    objectSpace_.reset();
}

static TqorApplication::TSpaceModuleFactory& CodificationDMFactory() {
    static TqorApplication::TSpaceModuleFactory factory;
    return factory;
}

void TqorApplication::SetCodificationDMFactory(TSpaceModuleFactory factory) {
    CodificationDMFactory() = std::move(factory);
}

void TqorApplication::MakeCodificationDM() {
    codificationDM_.reset();
    if (objectSpace_ && objectSpace_->Evaluator() && CodificationDMFactory())
        codificationDM_ = CodificationDMFactory()(objectSpace_.get());
}

void TqorApplication::SetObjectSpace(std::unique_ptr<TObjectSpace> space) {
    // The codifier's module holds handles on the space's evaluator: it never outlives its space.
    codificationDM_.reset();
    objectSpace_ = std::move(space);
    MakeCodificationDM();
    WatchConnectionRestored();
}

static TqorApplication::TDataModuleFactory& CommonUtilsFactory() {
    static TqorApplication::TDataModuleFactory factory;
    return factory;
}

void TqorApplication::SetCommonUtilsFactory(TDataModuleFactory factory) {
    CommonUtilsFactory() = std::move(factory);
}

void TqorApplication::SetAdminLogin(TAdminLogin login) {
    AdminLogin() = std::move(login);
}

std::unique_ptr<TFormManager> TqorApplication::MakeFormManager() {
    return std::make_unique<TqorFormManager>(this);
}

QString TqorApplication::GetProductName() const {
    return LocalizeString(QStringLiteral("Qorvald"));
}

void TqorApplication::InitTitle() {
    QGuiApplication::setApplicationDisplayName(LocalizeString(QStringLiteral("Qorvald для Teskar")));
}

bool TqorApplication::CanShowMessages() const {
    if (!ComStarted())
        return true;
    for (TApplicationClient* client : Clients)
        if (client->HasVisibleForm())
            return true;
    return false;
}

void TqorApplication::DoIdle() {
    // Repainting the window of a COM caller (another program) is not possible here.
    TCustomApplication::DoIdle();
}

bool TqorApplication::Login() {
    TdmAdmin& admin = TdmAdmin::Create(Tracer());
    const bool ok = AdminLogin() ? AdminLogin()(admin) : admin.Login();
    if (!ok)
        StateCode = 32;
    return ok;
}

bool TqorApplication::CreateDataModules() {
    // The model's data module is the object space's (its business classes are wired by Open); the
    // shared pictures come before the space, whose settings store takes its default status pictures.
    if (!commonUtils_ && CommonUtilsFactory())
        commonUtils_ = CommonUtilsFactory()();
    objectSpace_ = std::make_unique<TObjectSpace>();
    objectSpace_->SetTracer(Tracer());
    objectSpace_->SetErrorsFileName(ErrorsFileName);
    objectSpace_->SetComStarted(ComStarted());
    // The return of the database is told whichever act found it away: a command refused, a re-read not
    // done, as well as the loss the handler told.
    WatchConnectionRestored();
    QorSocketClient()->SetTracer(Tracer());
    // The space keeps its idle jobs (the saving of changes) in an executor of its own; it runs when
    // the loop turns idle, beside the application's.
    objectSpace_->IdleExecutor().AttachToEventLoop();
    const bool connected = objectSpace_->ConnectDatabase();
    if (connected) {
        MakeCodificationDM();
    } else {
        StateCode = quint32(objectSpace_->StateCode());
        // An unattended run tells the caller how it ended by the exit code; the object space deleted
        // the errors file or wrote what failed into it.
        if (objectSpace_->UnattendedOutcome() != TObjectSpace::TUnattendedOutcome::Undecided) {
            UnattendedOutcomeReported = true;
            ExitCode = objectSpace_->UnattendedOutcome() == TObjectSpace::TUnattendedOutcome::Succeeded
                           ? 0
                           : kExitUnattendedUpgradeFailed;
        }
        if (!ComStarted())
            objectSpace_.reset();
    }
    return connected || ComStarted();
}

QWidget* TqorApplication::CreateClient() {
    auto* client = new TqorClient(this, objectSpace_.get(), nullptr);
    return client->CreateForm();
}

void TqorApplication::AfterRun() {
    if (objectSpace_)
        objectSpace_->SaveUserSettingsAtEnd();
}

void TqorApplication::CloseClients(bool force) {
    if (force)
        return;
    for (TApplicationClient* client : Clients)
        if (TApplicationClientForm* form = client->Form())
            form->SessionChanged();
}

void TqorApplication::HandleException(QObject* sender, const std::exception& e) {
    // The system asked the program to end during the act (and ended its wait): the program ends, with no
    // message, no reconnection and no promise to keep it from it.
    if (EndingAsked()) {
        if (ICustomTracerPtr tracer = Tracer())
            tracer->Trace(platform::maskSecrets(QString::fromUtf8(e.what())));
        return;
    }
    if (objectSpace_ && objectSpace_->IsOpen() &&
        (objectSpace_->ConnectionLost() || !objectSpace_->ConnectionAnswers())) {
        HandleLostConnection(e);
        return;
    }
    // A read the database turned down (another program's lock, a refused statement) is said in the
    // program's words; the driver's text goes to the trace only.
    if (IsReadFailure(e)) {
        if (ICustomTracerPtr tracer = Tracer())
            tracer->Trace(platform::maskSecrets(QString::fromUtf8(e.what())));
        if (IsLockedReadFailure(e) && !TellLockedReadNow())
            return;
        TerminateWithMessage(ReadFailureText(e), false);
        return;
    }
    // So is a save it refused that no window caught; any other error keeps its own message.
    const QString text = RefusalReason(e);
    if (text != QString::fromUtf8(e.what()))
        if (ICustomTracerPtr tracer = Tracer())
            tracer->Trace(platform::maskSecrets(QString::fromUtf8(e.what())));
    TerminateWithMessage(text, false);
}

bool TqorApplication::SaveUnsavedWork(QString* refused) {
    refused->clear();
    TObjectSpace* space = objectSpace_.get();
    osys::ObjectSpace* system = space && space->IsOpen() ? space->GetSystem() : nullptr;
    // Work the user chose to drop is not asked about again.
    if (!system || space->ReadOnly() || space->Discarded() || system->dirtyObjects().empty() ||
        !space->UndoManager())
        return true;
    // Written now where the database answers: what follows has nothing left to lose.
    if (!space->EnsureConnection())
        return false;
    try {
        space->UndoManager()->SaveChanges(usNoWaitForm);
        return true;
    } catch (const std::exception& e) {
        if (ICustomTracerPtr tracer = Tracer())
            tracer->Trace(QStringLiteral("Unsaved work not saved: %1")
                              .arg(platform::maskSecrets(QString::fromUtf8(e.what()))));
        // The database went away under the save: the same case as when it was away already.
        if (space->EnsureConnection())
            *refused = RefusalReason(e);
        return false;
    }
}

bool TqorApplication::MayReloadWithUnsavedWork(QString* why) {
    why->clear();
    QString refused;
    if (SaveUnsavedWork(&refused))
        return true;
    if (refused.isEmpty()) {
        *why = objectSpace_->NotReloadedText();
        return false;
    }
    const QString question = LocalizeString(QString::fromUtf8(kReloadWithoutSavingRefused)).arg(refused);
    if (ICustomTracerPtr tracer = Tracer())
        tracer->Trace(question);
    // Nobody to ask (a request of an automation client, an unattended run): the work stays, and the
    // catalogue is not read.
    if (!CanShowMessages()) {
        *why = LocalizeString(QString::fromUtf8(kNotReloadedUnsaved)).arg(refused);
        return false;
    }
    if (!ConfirmLossDlg(question))
        return false;
    // The close of the session before the re-read must not try the refused save again.
    objectSpace_->DiscardSystem();
    return true;
}

bool TqorApplication::MayEndWithUnsavedWork() {
    // The database kept the act waiting until the system asked the program to end: it is not waited for
    // again, and nobody is asked.
    if (TEndingUnasked::On()) {
        if (objectSpace_)
            objectSpace_->DiscardSystem();
        return true;
    }
    QString refused;
    if (SaveUnsavedWork(&refused))
        return true;
    const QString question = refused.isEmpty()
                                 ? LocalizeString(QString::fromUtf8(kEndWithoutSaving))
                                 : LocalizeString(QString::fromUtf8(kEndWithoutSavingRefused)).arg(refused);
    if (ICustomTracerPtr tracer = Tracer())
        tracer->Trace(question);
    // Nobody to ask (a session of automation clients alone): the work stays, and so does the program.
    if (!CanShowMessages())
        return false;
    if (!ConfirmLossDlg(question))
        return false;
    // The work the user let go is neither asked about again on the way to the end nor tried again by the
    // close of the session.
    objectSpace_->DiscardSystem();
    return true;
}

void TqorApplication::HandleLostConnection(const std::exception& e) {
    // The session and its unsaved changes stay whatever happens: a server that restarts, a network
    // that drops for a while must not cost the user's work, and the program never closes on its own.
    WatchConnectionRestored();
    // Already known to be away: one quiet try, not the tries with their window again.
    const bool known = objectSpace_->ConnectionLost();
    const bool back = known ? objectSpace_->EnsureConnection() : objectSpace_->ReopenConnection();
    if (back) {
        // A direct statement's failure is the driver's text: the loss is said in the program's words.
        const QString failed = IsReadFailure(e) ? ReadFailureText(e, true)
                               : dynamic_cast<const ESQLDirectError*>(&e)
                                   ? LocalizeString(QString::fromUtf8(kConnectionAway))
                                   : QString::fromUtf8(e.what());
        // To save again only where changes wait (a save the loss broke); a read that failed has nothing.
        const char* const restored = objectSpace_->HoldsUnsavedWork() ? kConnectionRestored : kConnectionBack;
        TerminateWithMessage(failed + QLatin1Char('\n') + LocalizeString(QString::fromUtf8(restored)), false);
    } else {
        objectSpace_->WatchLostConnection();
        // Told once; again only when the user saves again (a window repainting while the database is
        // away must not bring the message back each time).
        const QString away = LocalizeString(QString::fromUtf8(kConnectionAway)) + QLatin1Char('\n') +
                             LocalizeString(objectSpace_->AfterLossText());
        if (!known || dynamic_cast<const osys::persist::SaveError*>(&e))
            TerminateWithMessage(away, false);
        else if (ICustomTracerPtr tracer = Tracer())
            tracer->Trace(QString::fromUtf8(e.what()));
    }
}

void TqorApplication::WatchConnectionRestored() {
    if (!objectSpace_ || restoredWatched_ == objectSpace_.get())
        return;
    restoredWatched_ = objectSpace_.get();
    QObject::connect(objectSpace_.get(), &TObjectSpace::ConnectionRestored, objectSpace_.get(),
                     [this](bool saved, const QString& error) {
                         // Not saved without an error: nothing waited, or an edit is open and its end saves.
                         const QString text =
                             saved ? LocalizeString(QString::fromUtf8(kConnectionBackSaved))
                             : error.isEmpty()
                                 ? LocalizeString(QString::fromUtf8(kConnectionBack))
                                 : LocalizeString(QString::fromUtf8(kConnectionBackNotSaved)).arg(error);
                         if (ICustomTracerPtr tracer = Tracer())
                             tracer->Trace(text);
                         // Told after the box the user is reading (the loss's, as a rule), not over it.
                         AfterMessageBoxes(objectSpace_.get(), [this, text, error] {
                             if (!CanShowMessages())
                                 return;
                             if (error.isEmpty())
                                 ShowInfo(text);
                             else
                                 ShowError(text);
                         });
                     });
}

void TqorApplication::DoTerminate() {
    if (ComStarted())
        return;
    if (ICustomTracerPtr tracer = Tracer())
        tracer->Trace(QStringLiteral("Terminate"));
    SetActive(false);
}

void TqorApplication::SetFont(const QFont& font) {
    Font = font;
    ForEachForm<IFontListener>(FormManager(), [&](IFontListener* form) { form->SetFont(font); });
}

void TqorApplication::BroadcastAction(QAction* action) {
    // One form's failure does not keep the others from being told; the first is told after them.
    std::exception_ptr first;
    ForEachForm<IActionListener>(FormManager(), [&](IActionListener* form) {
        try {
            form->ActionChanged(action);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    });
    if (first)
        std::rethrow_exception(first);
}

void TqorApplication::NotifyClipboardChanged() {
    ForEachForm<IClipboardListener>(FormManager(),
                                    [](IClipboardListener* form) { form->ClipboardChanged(); });
}

// ---- TqorFormManager ---------------------------------------------------------------------------------

TObjectSpace* TqorFormManager::Space() const {
    auto* app = dynamic_cast<TqorApplication*>(Application());
    return app ? app->ObjectSpace() : nullptr;
}

void TqorFormManager::Activate() {
    if (TObjectSpace* space = Space())
        space->Reconnect();
}

bool TqorFormManager::CanReload(QString* why) {
    TObjectSpace* space = Space();
    if (!space || !space->IsOpen())
        return true;
    // Asked again here: the server may have gone since the last request, and may be back since the
    // loss was noticed.
    QString reason = space->NotReloadedText();
    auto* app = dynamic_cast<TqorApplication*>(Application());
    if (space->EnsureConnection() && (!app || app->MayReloadWithUnsavedWork(&reason)))
        return true;
    if (why)
        *why = reason;
    return false;
}

namespace {
// The placement work of one show or hide is one nested undo block.
class TNestedChanges {
public:
    explicit TNestedChanges(TObjectSpace* space) : undo_(space ? space->UndoManager() : nullptr) {
        if (undo_)
            undo_->BeginNestedChanges();
    }
    ~TNestedChanges() {
        if (undo_)
            undo_->CommitNestedChanges();
    }

private:
    TUndoManager* undo_;
};
} // namespace

void TqorFormManager::BeforeShow(TManagedForm* form) {
    TNestedChanges block(Space());
    TFormManager::BeforeShow(form);
}

void TqorFormManager::AfterHide(TManagedForm* form) {
    TNestedChanges block(Space());
    TFormManager::AfterHide(form);
}

TFormSettings* TqorFormManager::GetFormSettings(TManagedForm* form) {
    TObjectSpace* space = Space();
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    return config ? config->EnsureFormSettings(form->GetSettingsKey()) : nullptr;
}

void TqorFormManager::RestorePlacement(TManagedForm* form) {
    TObjectSpace* space = Space();
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    if (!config)
        return;
    const QString key = form->GetSettingsKey();
    const bool stored = config->GetFormSettings(key) != nullptr;
    TFormSettings* settings = config->EnsureFormSettings(key);
    if (!stored || settings->GetWidth() == 0 || settings->GetHeight() == 0) {
        QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->geometry() : QRect();
        settings->SetLeft((desktop.width() - form->width()) / 2);
        settings->SetTop((desktop.height() - form->height()) / 2);
        settings->SetWidth(form->width());
        settings->SetHeight(form->height());
    }
    form->move(settings->GetLeft(), settings->GetTop());
    form->resize(settings->GetWidth(), settings->GetHeight());
}

void TqorFormManager::SavePlacement(TManagedForm* form) {
    if (TFormSettings* settings = GetFormSettings(form)) {
        settings->SetLeft(form->x());
        settings->SetTop(form->y());
        settings->SetWidth(form->width());
        settings->SetHeight(form->height());
    }
}

QList<TManagedForm*> TqorFormManager::TrackedForms() const {
    QList<TManagedForm*> tracked;
    for (TManagedForm* form : Forms)
        if (dynamic_cast<ITrackedForm*>(form) && !tracked.contains(form))
            tracked << form;
    return tracked;
}

// ---- Sessions ----------------------------------------------------------------------------------------

TqorClient::TqorClient(TqorApplication* application, TObjectSpace* space, QObject* comClient)
    : TApplicationClient(application, comClient) {
    // Over the space's type information once it is open, else the program's table's.
    osys::ObjectSpace* system = space ? space->System() : nullptr;
    apiElements_ = std::make_unique<TAPIElements>(system ? system->sharedModel()
                                                         : DefaultObjectKinds().SharedTypeInfo());
}

TqorClient::~TqorClient() = default;

TApplicationClientForm* TqorClient::CreateForm() {
    TApplicationClientForm* form = TApplicationClient::CreateForm();
    if (form && COMClient())
        form->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    return form;
}

TObjectSpace* TqorClient::GetObjectSpace() const {
    auto* app = dynamic_cast<TqorApplication*>(Application());
    return app ? app->ObjectSpace() : nullptr;
}

TObjectSpace* TqorClientForm::GetObjectSpace() const {
    auto* client = dynamic_cast<TqorClient*>(ClientSession());
    return client ? client->GetObjectSpace() : nullptr;
}

TAPIElements* TqorClientForm::GetAPIElements() const {
    auto* client = dynamic_cast<TqorClient*>(ClientSession());
    return client ? client->GetAPIElements() : nullptr;
}

quintptr TqorClientForm::GetCallerWindow() const {
    auto* client = dynamic_cast<TqorClient*>(ClientSession());
    return client && client->CallerWindowSource ? client->CallerWindowSource() : 0;
}

void RegisterQorApplication() {
    SetResStringGroup(QStringLiteral("qorApplication"));
    RegisterResString(QStringLiteral("Qorvald"));
    RegisterResString(QString::fromUtf8(kConnectionLost));
    for (const char* text : {kConnectionRestored, kConnectionAway, kConnectionBack, kConnectionBackSaved,
                             kConnectionBackNotSaved})
        RegisterResString(QString::fromUtf8(text));
    RegisterResString(TObjectSpace::WorkKeptText());
    RegisterResString(TObjectSpace::RepeatWhenBackText());
    RegisterApplicationClass([](quint8 flags) { return std::make_unique<TqorApplication>(flags); });
}
