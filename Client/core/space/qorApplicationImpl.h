#pragma once

#include "Client/base/CustomApplication.h"

#include <QFont>
#include <functional>
#include <memory>

class QAction;
class TdmAdmin;
class TObjectSpace;
class TAPIElements;

// The catalogue's application object: the single-instance guard, the login through the administration
// module, the object space as the data module, the user's session with its window, the database probe
// for unhandled exceptions.
class TqorApplication : public TCustomApplication {
public:
    explicit TqorApplication(quint8 flags);
    ~TqorApplication() override;

    TObjectSpace* ObjectSpace() const { return objectSpace_.get(); }
    // Takes the session's object space (a session made over another one hands it over).
    void SetObjectSpace(std::unique_ptr<TObjectSpace> space);
    QFont Font;
    bool EditModeDefault = false;

    void HandleException(QObject* sender, const std::exception& e) override;
    void DoIdle() override;
    bool CanShowMessages() const override;
    bool MayEndWithUnsavedWork() override;
    // Before the catalogue is read anew: the unsaved work is saved, or, where the save is refused, dropped
    // only when the user says so (No, the default, keeps it). False: no re-read, with why (empty when
    // the user chose to keep the work).
    bool MayReloadWithUnsavedWork(QString* why);
    QString GetMutexName() const override { return QStringLiteral("VodudorudMutexName"); }
    QString GetProductName() const override;
    void InitTitle() override;
    bool Login() override;
    bool CreateDataModules() override;
    QWidget* CreateClient() override;
    QString GetHelpFileName() const override { return QStringLiteral("Vodudorud.chm"); }
    QString GetAppName() const override { return QStringLiteral("Vodudorud"); }
    void CloseClients(bool force) override;
    void AfterRun() override;
    bool GetEditModeDefault() const override { return EditModeDefault; }

    // Program-wide notifications to the forms that take them.
    void SetFont(const QFont& font);
    // One form's error does not keep the next form from being told; the first error is raised after all.
    void BroadcastAction(QAction* action);
    void NotifyClipboardChanged();

    // How the login asks the administration module (tests answer in its place).
    using TAdminLogin = std::function<bool(TdmAdmin& admin)>;
    static void SetAdminLogin(TAdminLogin login);
    // Makes the shared picture lists of the windows (the UI foundation's InstallCommonUtilsDataModule
    // fills it at start-up); with none the application makes no such module.
    using TDataModuleFactory = std::function<std::unique_ptr<QObject>()>;
    static void SetCommonUtilsFactory(TDataModuleFactory factory);
    // Makes the codifier's data module over the opened space (the tools' InstallCodificationDataModule
    // fills it at start-up); with none the application makes no such module.
    using TSpaceModuleFactory = std::function<std::unique_ptr<QObject>(TObjectSpace* space)>;
    static void SetCodificationDMFactory(TSpaceModuleFactory factory);
    QObject* CodificationDM() const { return codificationDM_.get(); }

protected:
    std::unique_ptr<TFormManager> MakeFormManager() override;

private:
    // The session's unsaved work written now. False where it could not be, with the reason in the
    // program's words (empty: the database is away).
    bool SaveUnsavedWork(QString* refused);
    void DoTerminate();
    void MakeCodificationDM();
    // The database is away under the open session: reopened, or watched until it is back; the session
    // stays in both cases.
    void HandleLostConnection(const std::exception& e);
    // The user hears when the connection came back and whether the changes were saved (once per space).
    void WatchConnectionRestored();
    const TObjectSpace* restoredWatched_ = nullptr;

    // Goes after the object space: windows of the space draw with its pictures to the end.
    std::unique_ptr<QObject> commonUtils_;
    std::unique_ptr<TObjectSpace> objectSpace_;
    // Goes before the object space: its handles hang on the space's evaluator.
    std::unique_ptr<QObject> codificationDM_;
};

// Places each form per user in the configuration's form settings, inside a nested undo block, and
// reconnects the object space on a refresh.
class TqorFormManager : public TFormManager {
public:
    explicit TqorFormManager(TCustomApplication* application) : TFormManager(application) {}

    void Activate() override;
    bool CanReload(QString* why) override;
    void BeforeShow(TManagedForm* form) override;
    void AfterHide(TManagedForm* form) override;
    void RestorePlacement(TManagedForm* form) override;
    void SavePlacement(TManagedForm* form) override;
    TFormSettings* GetFormSettings(TManagedForm* form) override;
    // The existing forms that implement ITrackedForm.
    QList<TManagedForm*> TrackedForms() const;

private:
    TObjectSpace* Space() const;
};

// The catalogue's session: the application's object space; its object kinds table comes with the
// object kinds.
class TqorClient : public TApplicationClient {
public:
    TqorClient(TqorApplication* application, TObjectSpace* space, QObject* comClient);
    ~TqorClient() override;
    TApplicationClientForm* CreateForm() override;
    TObjectSpace* GetObjectSpace() const;
    // The object kinds this session's automation clients and pickers may choose.
    TAPIElements* GetAPIElements() const { return apiElements_.get(); }
    // The window handle the automation connection of the session was last given by its caller;
    // the connection sets it (none for the desktop session).
    std::function<quintptr()> CallerWindowSource;

private:
    std::unique_ptr<TAPIElements> apiElements_;
};

// The base of the catalogue window.
class TqorClientForm : public TApplicationClientForm {
    Q_OBJECT
public:
    explicit TqorClientForm(QWidget* parent = nullptr) : TApplicationClientForm(parent) {}
    TObjectSpace* GetObjectSpace() const;
    TAPIElements* GetAPIElements() const;
    // The window handle the COM caller of the session passed; 0 for the desktop session.
    quintptr GetCallerWindow() const;
};

// Registers the texts of the unit and the application class (the program's start calls it once).
void RegisterQorApplication();
