#pragma once

#include "Client/base/ErrorsFile.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/TracerIntf.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class QAction;
class TFormSettings;
class TCustomApplication;
class TFormManager;
class TApplicationClient;
class TApplicationClientForm;
class TManagedForm;
namespace platform {
class SingleInstanceGuard;
}

// ---- Form interfaces: a form declares them by implementing them; found with dynamic_cast ----------

// Neither placed nor stored.
class INoFormPlacement {
public:
    virtual ~INoFormPlacement() = default;
};

class IFormSettingsClient {
public:
    virtual ~IFormSettingsClient() = default;
    virtual void LoadSettings(TFormSettings* settings) = 0;
    virtual void SaveSettings(TFormSettings* settings) = 0;
};

// Told of a refresh notification, then freed.
class IClosedOnNotify {
public:
    virtual ~IClosedOnNotify() = default;
    virtual void Notify(int parameter) = 0;
};

class INotifyListener {
public:
    virtual ~INotifyListener() = default;
    virtual void BeforeNotify(int parameter) = 0;
    virtual void AfterNotify(int parameter) = 0;
};

class IFormCommandTarget {
public:
    virtual ~IFormCommandTarget() = default;
    virtual bool ExecuteCommand(const QString& command) = 0;
};

// Kept in the form manager's TrackedForms; nothing calls the operation yet.
class ITrackedForm {
public:
    virtual ~ITrackedForm() = default;
    virtual void TrackedFormNotify(quint8 code) = 0;
};

class IFontListener {
public:
    virtual ~IFontListener() = default;
    virtual void SetFont(const QFont& font) = 0;
};

class IActionListener {
public:
    virtual ~IActionListener() = default;
    virtual void ActionChanged(QAction* action) = 0;
};

class IClipboardListener {
public:
    virtual ~IClipboardListener() = default;
    virtual void ClipboardChanged() = 0;
};

// ---- Help ------------------------------------------------------------------------------------------

class THelpParams {
public:
    quint8 Flags = 0; // bit 0 a context is given, bit 1 a button is given
    int HelpContext = 0;
    QString ButtonName;

    void SetHelpContext(int context);
    void SetButtonName(const QString& name);
};

// Opens the help page of the context (the contents for -1) from the program's help folder through the
// desktop handler; without help pages nothing is opened and a trace line says so.
void ShowHelpTopic(int context);
// The folder the help pages are looked for in (the executable's "help" folder by default).
void SetHelpFolder(const QString& folder);
QString HelpFolder();
// Whether the help pages ship (the help folder holds pages).
bool HelpShipped();
// The window's help commands ("ActionHelp") and buttons ("btnHelp"): enabled while the pages ship,
// else disabled with a tool tip that says so (a command that does nothing would leave the user
// guessing). Managed forms do it each time they are shown.
void MarkHelpCommands(QWidget* window);

// ---- Managed forms ---------------------------------------------------------------------------------

// A window's hold on the UI session it serves. Sessions of automation clients end when their client
// goes, while windows made for them (or by the user meanwhile) may live on: the handle reads as none
// once its session is gone, never as a freed session.
class TSessionHandle {
public:
    TSessionHandle() = default;
    TSessionHandle(TApplicationClient* session); // NOLINT: a session is its handle
    TApplicationClient* Get() const { return alive_.expired() ? nullptr : session_; }
    bool operator==(const TApplicationClient* session) const { return Get() == session; }

private:
    TApplicationClient* session_ = nullptr;
    std::weak_ptr<void> alive_;
};

// The base of every window: registered with the application's form manager while it exists, placed
// per user, localized when created. A window that needs menus, tool bars and docks puts a QMainWindow
// inside.
class TManagedForm : public QDialog {
    Q_OBJECT
public:
    explicit TManagedForm(QWidget* parent = nullptr);
    ~TManagedForm() override;

    TManagedForm* OwnerForm = nullptr;
    // The session the window serves: its parent window's, else the one active when it was made (the
    // desktop's, but during an automation client's call that client's).
    TSessionHandle Session;
    TFormManager* Manager = nullptr;
    bool Placed = false;

    // The form's class name; with an owner form, "%s.%s" of the owner's key and the class name.
    virtual QString GetSettingsKey() const;
    // The class name the settings key and the localizer know the form by.
    virtual QString FormClassName() const;
    virtual void GetHelpParams(THelpParams& params);
    virtual int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    void ShowHelp(int context);
    ICustomTracerPtr GetTracer() const;

    // A form already visible reports "\"%s\" уже используется!" and answers 2 (cancel).
    int ShowModal();
    // QDialog's modal run, except that a window hidden before its loop began (ended while it was being
    // shown: its opening refused, closed meanwhile) never enters the loop, and one hidden or freed while
    // the loop runs ends it. QDialog ends only a loop already running: the program would turn a loop
    // nothing can end, with no window on screen.
    int exec() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void WidenForContents();
    // The width the window's bars and layout need, within the screen and the window's maximum.
    int ContentsWidth() const;
    void WatchBars();
    void BindHelpButton(const QString& name, int context);
    void FormClosed();

    int helpContext_ = 0;
    bool localized_ = false;
    bool inShownForms_ = false;
    QObject* barWatcher_ = nullptr;
    bool widenPending_ = false;
    QEventLoop* modalLoop_ = nullptr;
    // The most the contents have needed since the window was first shown: only more widens it again.
    int widestNeed_ = 0;
};

// The placement rule of every window: the frame moved, then narrowed and shortened, so that it lies
// wholly inside the area (a screen's available area), whatever put it there (a first show, a stored
// placement, growth for its contents).
QRect KeptInside(QRect frame, const QRect& area);
// Keeps the window's frame wholly inside the available area of the screen it stands on.
void KeepOnScreen(QWidget* window);

// ---- Component styles ------------------------------------------------------------------------------

// A class that styles components; registered once in a process-wide list.
struct TComponentProcessorClass {
    std::function<void(QObject*)> ApplyStyle;
    std::function<void(QWidget*, bool)> ApplyEditable;
};
// Adds the class when a class of that key is not yet in the list.
void RegisterComponentProcessor(const QString& key, const TComponentProcessorClass& processor);
void ApplyComponentStyles(QObject* component);
void ApplyComponentProcessors(QObject* component, bool editable);

// ---- Form manager ----------------------------------------------------------------------------------

class TFormManager {
public:
    explicit TFormManager(TCustomApplication* application);
    virtual ~TFormManager();
    TFormManager(const TFormManager&) = delete;
    TFormManager& operator=(const TFormManager&) = delete;

    // Most recently created first; most recently shown first.
    QList<TManagedForm*> Forms;
    QList<TManagedForm*> ShownForms;
    bool LocalizeForms = true;
    TCustomApplication* Application() const { return application_; }

    virtual void FormCreated(TManagedForm* form) {}
    virtual void FormDestroyed(TManagedForm* form) {}
    virtual void FormClosed(TManagedForm* form) {}
    virtual void FormShown(TManagedForm* form) {}
    virtual void FormHidden(TManagedForm* form) {}
    virtual void Activate() {}
    // Whether the catalogue can be read anew now; when not, why, in the user's words. Asked before a
    // refresh unbinds anything.
    virtual bool CanReload(QString* why) { return true; }
    virtual void BeforeShow(TManagedForm* form);
    virtual void AfterHide(TManagedForm* form);
    virtual void RestorePlacement(TManagedForm* form) {}
    virtual void SavePlacement(TManagedForm* form) {}
    virtual TFormSettings* GetFormSettings(TManagedForm* form) { return nullptr; }

    int Count() const { return int(Forms.size()); }
    TManagedForm* GetForm(int index) const { return Forms.value(index); }
    // The first form implementing IFormCommandTarget answers; true when none does.
    bool BroadcastCommand(const QString& command);
    // The refresh notification: IClosedOnNotify forms are told and freed, listeners before and after
    // Activate. When the catalogue cannot be read anew nothing is touched; when the reading fails the
    // listeners are still told after it, so the windows bind again to what the session holds. False
    // with the reason (the user's words) when the catalogue was not read anew.
    bool Notify(int parameter, QString* failure = nullptr);
    // Shows the first hidden session window of the user's session (not closed by the user).
    void ShowHiddenClientForm();

private:
    TCustomApplication* application_;
};

using TFormManagerFactory = std::function<std::unique_ptr<TFormManager>(TCustomApplication*)>;

// ---- UI sessions -----------------------------------------------------------------------------------

class TApplicationClient {
public:
    // Appended to the application's sessions; a session without COM client becomes the active one.
    TApplicationClient(TCustomApplication* application, QObject* comClient);
    virtual ~TApplicationClient();
    TApplicationClient(const TApplicationClient&) = delete;
    TApplicationClient& operator=(const TApplicationClient&) = delete;

    TCustomApplication* Application() const { return application_; }
    TApplicationClientForm* Form() const { return form_; }
    QObject* COMClient() const { return comClient_; }
    bool Active() const { return active_; }

    // The session's window, created on demand from the registered session-form class; none when no
    // class is registered.
    virtual TApplicationClientForm* CreateForm();
    bool HasVisibleForm() const;
    void SetActive(bool active);
    TFormManager* GetFormManager() const;
    bool OwnsFlaggedForm() const;

protected:
    TCustomApplication* application_;
    QObject* comClient_;
    QPointer<TApplicationClientForm> form_;
    bool active_ = false;

private:
    friend class TSessionHandle;
    // Lives as long as the session: the handles of windows watch it.
    const std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// An automation client's call runs in the client's session: windows made meanwhile (its pickers and
// dialogs) serve that client. When the call ends, the session active before it is active again (the
// desktop's when that one is gone or there was none), so the windows the user opens afterwards are the
// desktop's, never those of a client that may leave.
class TActiveSessionScope {
public:
    explicit TActiveSessionScope(TApplicationClient* session);
    ~TActiveSessionScope();
    TActiveSessionScope(const TActiveSessionScope&) = delete;
    TActiveSessionScope& operator=(const TActiveSessionScope&) = delete;

private:
    TCustomApplication* application_ = nullptr;
    TSessionHandle session_;
    TSessionHandle previous_;
};

// The main window of a session.
class TApplicationClientForm : public TManagedForm {
    Q_OBJECT
public:
    enum : quint8 { sfSelect0 = 1, sfSelect1 = 2, sfHidden = 4, sfHiddenFlag = 8, sfClosedByUser = 16 };

    explicit TApplicationClientForm(QWidget* parent = nullptr);

    TApplicationClient* ClientSession() const { return client_; }
    quint8 StateFlags = 0;

    virtual void SetClient(TApplicationClient* session) { client_ = session; }
    // The modal object selection for a COM client: the chosen location text.
    virtual QString ExecuteSelect() = 0;
    // The selection loop of an automation client: the text locates at start and is the chosen
    // location after a true answer; false when nothing was chosen or the window went. The base runs
    // ExecuteSelect.
    virtual bool SelectLocation(QString& text);
    virtual void SessionChanged() {}
    TCustomApplication* GetClientData() const;
    QObject* GetCOMClient() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TApplicationClient* client_ = nullptr;
};

// The session-form class: the catalogue window registers itself.
using TClientFormFactory = std::function<TApplicationClientForm*()>;
void RegisterClientFormClass(TClientFormFactory factory);
TClientFormFactory ClientFormClass();

// ---- The platform application -----------------------------------------------------------------------

// A QApplication whose event dispatch catches the exceptions of event handlers (Qt cannot carry them
// through its loop) and hands them to the bound exception event.
class TPlatformApplication : public QApplication {
public:
    TPlatformApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The platform's exception event: the handler bound now (none: the platform's default handler, which
// shows the message through the dialog service).
using TExceptionEvent = std::function<void(QObject* sender, const std::exception& e)>;
void SetApplicationExceptionEvent(TExceptionEvent handler);
bool ApplicationExceptionEventBound();
// What notify does with an exception of an event handler.
void HandleApplicationException(QObject* sender, const std::exception& e);

void HideApplicationWindow();
void ShowApplicationWindow();

// ---- The application object ------------------------------------------------------------------------

// The exit code of an unattended run that did not bring the catalogue up to date (the errors file
// tells why).
constexpr int kExitUnattendedUpgradeFailed = 3;

class TCustomApplication {
public:
    enum : quint8 { afSingleInstance = 1, afComLastRelease = 4 };

    explicit TCustomApplication(quint8 flags);
    virtual ~TCustomApplication();
    // The steps of construction that ask the virtual operations (the tracer named by GetAppName, the
    // form manager of MakeFormManager); ApplicationInstance calls it after the constructor.
    void Initialize();
    TCustomApplication(const TCustomApplication&) = delete;
    TCustomApplication& operator=(const TCustomApplication&) = delete;

    // The start-up sequence and the message loop; answers the loop's exit code (0 when none ran).
    int Run();

    bool ComStarted() const { return comStarted_; }
    void SetComStarted(bool value) { comStarted_ = value; }
    bool LoggedIn() const { return loggedIn_; }
    quint8 Flags() const { return flags_; }
    bool Active() const { return active_; }
    quint32 StateCode = 0;
    ICustomTracerPtr Tracer() const { return tracer_; }
    void SetTracer(ICustomTracerPtr tracer) { tracer_ = std::move(tracer); }
    const QString& LastMessage() const { return lastMessage_; }
    TIdleExecutor& IdleExecutor() { return idle_; }
    std::function<void(TCustomApplication*)> OnTerminate;
    bool Terminated() const { return terminated_; }
    bool IsRunning() const { return !terminated_; }
    TFormManager* FormManager() const { return formManager_.get(); }
    QTimer& HideTimer() { return hideTimer_; }
    QWidget* MainForm() const { return mainForm_; }
    QString ErrorsFileName;
    // The exit code of a start that ends before its message loop (0 unless the application sets one).
    int ExitCode = 0;
    // What a start ended by a failed connection or a wrong structure (state 1 or 8) answers when the
    // application set no exit code of its own.
    static constexpr int kExitStartFailed = 1;
    // An unattended run: an errors file is named and the program was not started by automation. It
    // shows no window and no message box, and ends once the catalogue's upgrade ran or could not run.
    bool Unattended() const { return !comStarted_ && !ErrorsFileName.isEmpty(); }
    // Whoever decided the unattended run's outcome (the object space) reported it: the errors file
    // deleted and ExitCode 0, or the file written and ExitCode kExitUnattendedUpgradeFailed. A run that
    // ends unreported (a second instance, a failed login) failed: Run writes why into the errors file.
    bool UnattendedOutcomeReported = false;
    // Whether the errors file named may be written: checked before anything else of an unattended run.
    // A refused name (the catalogue, config.xml, a file the program did not write, a folder) ends the
    // run with the reason on the terminal and kExitUnattendedUpgradeFailed, every file left as it was.
    bool ErrorsFileAccepted();
    // Exception classes the filter swallows (with their descendants).
    std::vector<std::function<bool(const std::exception&)>> IgnoredExceptions;
    // The loop ran (a start that ends before it never runs it).
    bool MessageLoopRan() const { return loopRan_; }

    void TerminateWithMessage(const QString& text, bool terminate);
    void SetTerminated(bool value);
    QString LocalizeText(const QString& text) const;

    // Sessions.
    QList<TApplicationClient*> Clients;
    TApplicationClient* GetClient(int index) const { return Clients.value(index); }
    int ClientCount() const { return int(Clients.size()); }
    int VisibleClientCount() const;
    TApplicationClient* MainClient() const;
    TApplicationClient* ActiveClient() const;

    // Handlers bound to platform events.
    void ExceptionFilter(QObject* sender, const std::exception& e);
    void CloseQuery(QObject* sender, bool& canClose);
    void ComLastRelease(bool& shutDown);
    // The program is asked to end from outside (SIGHUP, SIGINT, SIGTERM: its terminal closed, Ctrl+C, a
    // logout, a service manager): it ends as the user's closing of its windows does. Asked during the
    // start, the start's modal window is closed (an upgrade running finishes its patches first) and the
    // start ends before the catalogue window. A modal window (a wizard with its edits) is closed first and
    // asks about what it holds; while it stays open, or the catalogue window refuses to close, the
    // program goes on. Then the sessions end and the loop with them, so the object space writes what
    // was committed and the user's settings on the way out.
    void CloseOnTermination();
    // The minimised session window the hide timer hides.
    void StartHideTimer(TApplicationClientForm* form);

    // Virtual operations.
    virtual void HandleException(QObject* sender, const std::exception& e) {}
    virtual void DoIdle();
    virtual bool CanShowMessages() const { return false; }
    // Whether the program may end now with what the session could not write: writes it when it can,
    // else asks the user. False keeps the program running.
    virtual bool MayEndWithUnsavedWork() { return true; }
    virtual QString GetMutexName() const = 0;
    virtual QString GetProductName() const = 0;
    virtual void InitTitle() {}
    virtual void BeforeLogin() {}
    virtual void BeforeRun() {}
    // The loop ended (its windows closed), the sessions not yet gone: what the program writes on its way
    // out while it can still tell the user that it could not.
    virtual void AfterRun() {}
    virtual bool Login() { return true; }
    virtual bool CreateDataModules() { return true; }
    virtual QWidget* CreateMainForm();
    virtual QWidget* CreateClient() { return nullptr; }
    virtual QString GetHelpFileName() const { return {}; }
    virtual void SetActive(bool active);
    virtual QString GetAppName() const;
    virtual void DoActivate();
    virtual void NotifyForms(int parameter);
    virtual void CloseClients(bool force) {}
    virtual bool GetEditModeDefault() const { return false; }

    // The automation start: how the platform started the program.
    static bool CommandLineComStarted();
    static void SetCommandLineComStarted(bool value);

protected:
    void CloseMainForm();
    virtual std::unique_ptr<TFormManager> MakeFormManager();

private:
    void HideTimerElapsed();
    void EndUnattendedRun();

    bool comStarted_ = false;
    bool loggedIn_ = false;
    quint8 flags_;
    bool active_ = false;
    std::unique_ptr<platform::SingleInstanceGuard> mutex_;
    ICustomTracerPtr tracer_;
    QString lastMessage_;
    TIdleExecutor idle_;
    bool terminateNotified_ = false;
    bool terminated_ = false;
    std::unique_ptr<TFormManager> formManager_;
    QTimer hideTimer_;
    QPointer<TApplicationClientForm> hideTarget_;
    QPointer<QWidget> mainForm_;
    std::unique_ptr<QObject> activation_;
    bool loopRan_ = false;
    // Run is starting the program (before its loop), and CloseOnTermination was called meanwhile.
    bool starting_ = false;
    bool endAsked_ = false;
    // An error is being handled (its message may be on the screen, with its own event loop).
    bool handlingException_ = false;
};

// The application object; created on first use from the registered class (flags 0), none when no class
// is registered.
TCustomApplication* ApplicationInstance();
using TApplicationFactory = std::function<std::unique_ptr<TCustomApplication>(quint8 flags)>;
void RegisterApplicationClass(TApplicationFactory factory);
// Frees the application object (the program's end; tests start afresh).
void FreeApplicationInstance();
