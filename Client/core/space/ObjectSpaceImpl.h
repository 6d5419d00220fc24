#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/TracerIntf.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>

class TUpgradeLock;
class QAction;

class TAbilityPMUpdateHook;
class TAbsTreeElement;
class TBoldADOFetcher;
class TCoating;
class TGluing;
class TObjectIdList;
class TPropDefEnumItem;
class TCouple;
class TCoupleFilter;
class TEventJournalManager;
class TPropDefDomain;
class TPropValue;
class TTransientManager;
class TTreeExplorer;
struct TTreeExplorerComponents;
class TUndoManager;
class TUserConfig;

namespace osys {
class ExternalStorage;
class Object;
struct ClassInfo;
class ObjectSpace;
namespace ocl {
class Evaluator;
class Variables;
} // namespace ocl
namespace persist {
class Mapping;
class Persistence;
} // namespace persist
} // namespace osys

// The program's session with the catalogue: the connection, the object system over it with its
// persistence and outside-store registry, the user's configuration, the five property domains, the
// undo manager and the per-user settings store. It connects, probes write access, hands an old
// catalogue to the upgrade patcher, opens the object system, and closes and reopens it on demand.
//
//     TObjectSpace space;                 // registered; the settings store is made
//     if (!space.ConnectDatabase())       // messages go through the dialog service
//         return space.TerminateRequested() ? exitProgram() : ...;
//     TPropDefDomain* common = space.GetPropDefDomain(0);
class TObjectSpace : public QObject, public IPatcherObjectSpace {
    Q_OBJECT
public:
    // DataModuleCreate: the settings store over its folder, the registration, the gluing defaults.
    explicit TObjectSpace(QObject* parent = nullptr);
    // DataModuleDestroy: every step of the clean-up runs in its own guard; failures are traced.
    ~TObjectSpace() override;
    TObjectSpace(const TObjectSpace&) = delete;
    TObjectSpace& operator=(const TObjectSpace&) = delete;

    // What the application gives before connecting.
    void SetTracer(ICustomTracerPtr tracer);
    ICustomTracerPtr Tracer() const { return tracer_; }
    // Unattended upgrade: the errors file (empty: interactive).
    void SetErrorsFileName(const QString& name) { errorsFileName_ = name; }
    // What a start is told when config.xml names no catalogue.
    static const QString kNoCatalogueConfigured;
    // Started by automation: no patcher, no configuration tool, the program is not ended.
    void SetComStarted(bool comStarted) { comStarted_ = comStarted; }
    // Where the connection string comes from; the configuration file's by default.
    void SetConnectionStringSource(std::function<QString()> source);
    // The connection string the database was last opened with, as written (passwords included: mask
    // it with HidePasswordValue before showing it anywhere).
    const QString& ConnectionString() const { return connectionString_; }
    // Where the configuration tool lies; a machine setting (empty: none configured).
    void SetConfigurationToolPath(const QString& path) { configurationTool_ = path; }
    // The login name of the session (the administration module's by default).
    void SetUserName(const QString& name) { userName_ = name; }

    // Lifecycle.
    bool ConnectDatabase();
    // Reads the catalogue anew (the user's settings saved, closed, connected). While the database of
    // the open session is away it raises instead, and the session stays with its unsaved changes.
    bool Reconnect();
    // What the user reads when the catalogue is not read anew because the database is away: the unsaved
    // changes named only where HoldsUnsavedWork.
    QString NotReloadedText() const;
    // What the user reads when a command is not run because the database is away (followed by
    // AfterLossText).
    QString CommandNotRunText() const;
    // That the work is kept and written once the database is back: said only where HoldsUnsavedWork.
    static QString WorkKeptText();
    // What to do about an act that did not run while the database is away, where nothing waits for the
    // write.
    static QString RepeatWhenBackText();
    // What follows each text telling that the database is away: the promise to save where changes wait
    // for the reconnection's write (which keeps it), else what to do about the act.
    QString AfterLossText() const;
    // Whether changes wait in memory for the write that follows the connection's return: committed edits
    // and changes made outside any edit. An open edit's changes are not among them: the edit writes them
    // when it ends (or takes them back), and the reconnection does not end it.
    bool HoldsUnsavedWork() const;
    // The program's end, its windows closed: the user's settings are written now, while a message can
    // still say that they could not be (on an end the system asked for, the trace only: nobody is asked
    // anything), and not again when the space goes. Work still waiting to be written keeps them for the
    // end, after it: they may name what it writes.
    void SaveUserSettingsAtEnd();
    // Whether the open connection answers a query of the catalogue: another writer holding the SQLite
    // file answers for it (the connection is sound, only busy).
    bool ConnectionAnswers() const;
    // Returns once a query of the catalogue is answered; while another program holds the SQLite file,
    // waits as every read does (its window painting) and then raises the refusal.
    void WaitUntilReadable() const;
    // How long a save's or a probe's statement waits inside SQLite for another writer's lock; the undo
    // manager's own wait, painting, follows.
    static constexpr int BriefLockWaitMs = 20;
    // The connection broke under the open session (the server went away, the network dropped):
    // opens it again under the same name, at most ReconnectAttempts times, ReconnectPauseMs apart,
    // with progress. The object system, its objects and their unsaved changes stay, so the user can
    // save again. False when the database did not answer again, the user cancelled, or the catalogue
    // is a SQLite file that is gone (opening it would make an empty one).
    bool ReopenConnection();
    int ReconnectAttempts = 5;
    int ReconnectPauseMs = 2000;
    // The request path's check: true when the open connection answers, or answers again after one
    // quiet reopening; false while the database is away (the background reopening then runs).
    bool EnsureConnection();
    // A window's check before a command that reads or writes the catalogue: EnsureConnection, and while
    // the database is away the user told that the command did not run (CommandNotRunText). A session
    // not open has nothing to check.
    bool AnswersForCommand();
    // The database went away under the open session, and the session with its unsaved changes stays:
    // the idle saving waits, and the connection is opened again every ReconnectIntervalMs, without a
    // window, until it answers; then what was committed meanwhile is saved and ConnectionRestored
    // tells how that went.
    void WatchLostConnection();
    bool ConnectionLost() const { return lostTimer_ && lostTimer_->isActive(); }
    int ReconnectIntervalMs = 5000;
    void Close();
    void CloseConnection();
    bool Open();
    void AfterOpen();
    void CheckWriteAccess();
    bool IsOpen() const { return system_ != nullptr && !patcherSystem_; }

    // 1 no connection, 8 the object system could not be opened, 16 an unattended upgrade failed; 0
    // otherwise.
    int StateCode() const { return stateCode_; }
    static constexpr int kUnattendedUpgradeFailed = 16;
    // How an unattended connect (an errors file named, not started by automation) ended: Succeeded when
    // the upgrade ran through or nothing was pending (the errors file deleted), Failed when the
    // catalogue could not be reached, read or written or a patch failed (the errors file holds why).
    // Either way the connect answers false: the program does not open the catalogue after such a run.
    enum class TUnattendedOutcome { Undecided, Succeeded, Failed };
    TUnattendedOutcome UnattendedOutcome() const { return unattendedOutcome_; }
    // A message asked the program to end.
    bool TerminateRequested() const { return terminate_; }
    bool ReadOnly() const { return readOnly_; }
    // The open catalogue's identity (made and stored at the first start on a catalogue without one);
    // empty when the catalogue holds none and may not be written.
    const QString& CatalogueIdentity() const { return catalogueIdentity_; }
    // The unsaved work is to be dropped (DiscardSystem): the close does not save it.
    bool Discarded() const { return aborted_; }
    // The file failed its integrity check at the start (the session is read-only too).
    bool Damaged() const { return damaged_; }

    // IPatcherObjectSpace: the patcher's object system.
    QSqlDatabase Connection() const override;
    void OpenSystem() override;
    void SaveSystem() override;
    void DiscardSystem() override;
    // Writes the pending changes of a session that was not aborted, then closes the object system.
    void CloseSystem() override;
    osys::ObjectSpace* System() const override { return system_.get(); }
    osys::persist::Persistence* SystemPersistence() const override { return persistence_.get(); }

    // Access.
    osys::ObjectSpace* GetSystem() const { return system_.get(); }
    osys::ocl::Evaluator* Evaluator() const { return ocl_.get(); }
    osys::ExternalStorage* ExternalStorage() const { return external_.get(); }
    TUserConfig* GetCurrentConfig() const { return config_; }
    bool SetCurrentUser(const QString& userName);
    bool CategoriesRestricted() const { return categoriesRestricted_; }
    // The property domain of kind 0 to 4; none for any other kind.
    TPropDefDomain* GetPropDefDomain(int kind) const;
    // The domain with that object id, created with the name when the catalogue lacks it and renamed
    // back when its name differs.
    TPropDefDomain* GetOrCreatePropDefDomain(const QString& objectId, const QString& name);
    QStringList GetDesignationPatternMasks() const;
    // The fetcher over the system and the connection; made when the catalogue opens.
    TBoldADOFetcher* Fetcher() const { return fetcher_.get(); }
    // Appends the identity of column 0 of every row of the program's own statement, duplicates kept.
    // Raises ESQLDirectError; false without an open catalogue.
    bool FetchIds(TObjectIdList& ids, const QString& statement);
    // Every object of the document-proxy class, loaded, then their documents in one pass.
    void PreloadDocuments(const osys::ClassInfo* documentClass);
    // Reads the vodudorud without a group again from the catalogue (other sessions may have made or
    // changed them); answers them.
    osys::ObjectList RefreshRootVodudorud();
    // The analog search's prototypes left without a group by an earlier session are deleted (last
    // first); any other material without a group is a user's and is kept, with a trace line.
    void DeleteUngroupedVodudorud();
    TUndoManager* UndoManager() const { return undo_.get(); }
    // The program's event journal; made with the administration module as writer, recording off.
    TEventJournalManager* JournalManager() const { return journal_.get(); }
    TTransientManager* SettingsManager() const { return settings_.get(); }
    TIdleExecutor& IdleExecutor() { return idle_; }
    // The applicability hook of the open session (made and bound by Open); none otherwise.
    TAbilityPMUpdateHook* AbilityHook() const { return abilityHook_.get(); }
    QAction* ActionAbilityOnly() const { return actionAbilityOnly_; }
    // The administration module's answer for the right that guards the applicability filter.
    bool HasAdminRight() const;
    // The action follows the user's configuration; without the right it is hidden and kept on.
    void UpdateAbilityAction();
    // The check mark goes into the user's configuration.
    void ActionAbilityOnlyExecute();

    // Gluing filter: each setter runs UpdateGluingInheritance.
    void SetGluingLeftMember(TAbsTreeElement* element);
    void SetGluingRightMember(TAbsTreeElement* element);
    void SetGluingShowInherited(bool value);
    void SetGluingShowDenied(bool value);
    void SetGluingAbilityOnly(bool value);
    // The gluings common to both members (with their parents when inherited ones are shown), within the
    // applicability area unless denied ones are shown, applicable only when asked; empty unless both
    // members are set.
    osys::ObjectList Gluings() const;
    // The gluings of the two members themselves.
    osys::ObjectList GluingsNative() const;
    void UpdateGluingInheritance();
    // Another gluing of the two members themselves that joins the same members with the same material
    // (the same derived object id); none when there is none.
    TGluing* FindEqualGluing(TGluing* gluing) const;

    // Material-pair filter.
    void SetCoupleLeftMember(TAbsTreeElement* element) { coupleLeft_ = element; }
    void SetCoupleRightMember(TAbsTreeElement* element) { coupleRight_ = element; }
    void SetCoupleFilter(TCoupleFilter* filter) { coupleFilter_ = filter; }
    // The pair of a and b in either order; made (left a, right b) when there is none and create holds.
    TCouple* FindCouple(TAbsTreeElement* a, TAbsTreeElement* b, bool create);
    // The property values of the pairs of a and its parents with b and its parents; the inherited
    // list leaves out the pair of a and b themselves.
    void SetCoupleMembers(TAbsTreeElement* a, TAbsTreeElement* b);
    const osys::ObjectList& GetCouplePropValues() const { return couplePropValues_; }
    const osys::ObjectList& GetCoupleInheritedPropValues() const { return coupleInheritedPropValues_; }
    // The value is the pair's own.
    bool IsCoupleFiltered(const TPropValue* value) const;
    void DeleteEmptyCouples();

    // Coating variables of the coating tools: "varCoating", "varCoatingLeftMember",
    // "varCoatingEnumItem".
    void SetCoating(TCoating* coating) { coating_ = coating; }
    void SetCoatingLeftMember(TAbsTreeElement* element) { coatingLeft_ = element; }
    void SetCoatingEnumItem(TPropDefEnumItem* item) { coatingEnumItem_ = item; }
    TCoating* GetCoating() const { return coating_; }
    TAbsTreeElement* GetCoatingLeftMember() const { return coatingLeft_; }
    TPropDefEnumItem* GetCoatingEnumItem() const { return coatingEnumItem_; }
    osys::ocl::Variables CoatingVariables() const;

    // Lock and permission hooks: this system accepts every request at once. Virtual so that tests
    // answer codes and record the calls.
    virtual int LockObject(osys::Object* object, int mode, bool flag) { return 0; }
    virtual int UnlockObject(osys::Object* object) { return 0; }
    virtual int LockResource(const QString& resource, int mode) { return 0; }
    virtual int UnlockResource(const QString& resource) { return 0; }
    virtual bool LockObjects(osys::Object* owner, const std::vector<osys::Object*>& objects) { return true; }
    virtual bool LockObjectList(osys::Object* owner, const osys::ObjectList& list) {
        return LockObjects(owner, list.items());
    }
    virtual int UnlockObjects(osys::Object* owner, const std::vector<osys::Object*>& objects) { return 0; }
    int UnlockObjectList(osys::Object* owner, const osys::ObjectList& list) {
        return UnlockObjects(owner, list.items());
    }
    virtual bool LockObjectArray(const std::vector<osys::Object*>& objects) { return true; }
    // LockObjects over what the caller's expression gives on the object; values go in as variables.
    // The expression is outside input: a text over MaxLockOclLength, an evaluation past its step,
    // item, text or depth bounds, a result of more than MaxLockOclObjects objects or an expression
    // that fails is refused (false, with a trace line).
    static constexpr int MaxLockOclLength = 4000;
    static constexpr int MaxLockOclObjects = 10000;
    bool LockObjectsByOCL(osys::Object* object, const QString& expression,
                          const osys::ocl::Variables* variables = nullptr);
    // Sorts the objects by id, then AddMissingToSelection with them.
    virtual void PrepareSelection(const osys::ObjectList& selection, osys::Object* owner,
                                  osys::ObjectList& objects);
    // The objects the selection lacks go to UnlockObjectList.
    void AddMissingToSelection(const osys::ObjectList& selection, osys::Object* owner,
                               const std::vector<osys::Object*>& objects);
    // Appends every object of source to target (a class-limited target refuses an object of
    // another class with WrongClass rather than dropping it silently).
    bool AddObjectToList(const osys::ObjectList& source, osys::ObjectList& target) {
        target.addAll(source.items());
        return true;
    }
    // Kind 1 after a refused lock or on a legacy object, 2 after bulk changes; nothing to do here
    // beyond telling who listens.
    virtual void Notify(int kind) { emit Notified(kind); }
    virtual bool CanEditObject(osys::Object* object, bool flag) { return true; }
    bool AlwaysTrue() const { return true; }

    // The quick search of the catalogue trees and the variables its candidate lists read.
    TTreeExplorer* TreeExplorer() const { return explorer_.get(); }
    TTreeExplorerComponents& ExplorerComponents() { return *explorerComponents_; }

signals:
    void Notified(int kind);
    // The object system (its objects and evaluator) is about to go, and a new one has opened: holders
    // of handles on the evaluator drop them and bind again.
    void ObjectSystemClosing();
    void ObjectSystemOpened();
    // The connection answers again after a loss; saved: the changes committed meanwhile were written
    // (error: why not).
    void ConnectionRestored(bool saved, const QString& error);

private:
    void ShowMessage(const QString& text, bool terminate);
    // The connection string from its source; a configuration that cannot be read is state 1 with its
    // message (false).
    bool ReadConfiguredConnection();
    // Waits for the upgrade lock of the catalogue (TUpgradeLock); false, with the message said, when the
    // wait ran out or SIGTERM ended it.
    bool TakeUpgradeLock(TUpgradeLock& lock);
    // Waits, the wait window painting, while another program holds the SQLite file the start is about to
    // read: at most the machine's wait for other writers, less when the system asks the program to end.
    // False when the file stayed held (said in the program's words, the start failed).
    bool WaitWhileFileHeld();
    // SQLite: the full integrity check of the file; a failure is shown and makes the session read-only.
    void CheckFileIntegrity();
    // One reopening of the connection under its name; attempt names it in the trace.
    bool ReopenOnce(const QString& attempt);
    // The connection answers again: the watch ends, the idle saving resumes, what was committed
    // meanwhile is saved.
    void ConnectionBack();
    // Before each statement of the session: while the database is known to be away, the connection
    // stays closed between the watch's tries, and a statement on it would fail even with the database
    // back. It is opened once, quietly, first; the watch then ends as soon as the act is over.
    void OpenClosedConnection();
    void CreateErrorsFile();
    bool Unattended() const;
    void SucceedUnattended();
    void FailUnattended(const QString& reason);
    void SaveUpgradeTrace();
    // upgraded runs once the patches are over (or at once when there are none to run), before the
    // finished upgrade's window waits for the user; its argument says whether the catalogue is current.
    bool RunPatcher(const std::function<void(bool upgraded)>& upgraded);
    QString IdentifyCatalogue(QSqlDatabase& db);
    void OpenObjectSystem(bool partialSchema);
    void DropObjectSystem();
    void UndoNotification(int kind);
    // A save that cannot go through (read-only, damaged, the database away) is refused before the
    // queues of the save pass run: their direct writes would fail with the database's own text, and
    // what they held (the designation renames) would be spent on nothing.
    void RefuseHopelessSave();
    // State 8: the message with the connection string masked; the object system goes unsaved.
    void StructureError(const std::exception& e);
    // Writes what the session holds unsaved before it is closed (not after DiscardSystem, nor in a
    // read-only session). A refusal goes up with the session as it was: its changes are never dropped
    // unsaved behind the user's back.
    void SaveBeforeClose();
    osys::ObjectList EvaluateGluings(const QString& expression) const;

    ICustomTracerPtr tracer_;
    QString errorsFileName_;
    TUnattendedOutcome unattendedOutcome_ = TUnattendedOutcome::Undecided;
    bool comStarted_ = false;
    std::function<QString()> connectionStringSource_;
    QString configurationTool_;
    QString userName_;
    QString connectionName_;
    QString connectionString_;
    QString catalogueIdentity_;
    int stateCode_ = 0;
    bool terminate_ = false;
    bool readOnly_ = false;
    bool damaged_ = false;
    bool aborted_ = false;
    // Set while a session that could write is read anew: it keeps that mode.
    bool keepWritable_ = false;
    QTimer* lostTimer_ = nullptr;
    bool idleHeldForLoss_ = false;
    bool patcherSystem_ = false;
    bool categoriesRestricted_ = false;

    std::unique_ptr<TTransientManager> settings_;
    bool settingsSavedAtEnd_ = false;
    std::unique_ptr<TEventJournalManager> journal_;
    std::shared_ptr<const osys::persist::Mapping> mapping_;
    std::unique_ptr<osys::ObjectSpace> system_;
    std::unique_ptr<osys::ExternalStorage> external_;
    std::unique_ptr<osys::persist::Persistence> persistence_;
    // How the session's statements wait for another program holding the SQLite file; none without
    // windows and outside a session.
    std::function<bool(int)> statementLockWait_;
    std::unique_ptr<osys::ocl::Evaluator> ocl_;
    std::unique_ptr<TBoldADOFetcher> fetcher_;
    std::unique_ptr<TUndoManager> undo_;
    TIdleExecutor idle_;
    TIdleJob* idleJob_ = nullptr;
    TUserConfig* config_ = nullptr;
    TPropDefDomain* domains_[5] = {};
    TAbsTreeElement* gluingLeft_ = nullptr;
    TAbsTreeElement* gluingRight_ = nullptr;
    bool gluingShowInherited_ = true;
    bool gluingShowDenied_ = false;
    bool gluingAbilityOnly_ = false;
    TAbsTreeElement* coupleLeft_ = nullptr;
    TAbsTreeElement* coupleRight_ = nullptr;
    TCoupleFilter* coupleFilter_ = nullptr;
    osys::ObjectList couplePropValues_;
    osys::ObjectList coupleInheritedPropValues_;
    TCoating* coating_ = nullptr;
    TAbsTreeElement* coatingLeft_ = nullptr;
    TPropDefEnumItem* coatingEnumItem_ = nullptr;
    QAction* actionAbilityOnly_ = nullptr;
    std::unique_ptr<TTreeExplorerComponents> explorerComponents_;
    std::unique_ptr<TTreeExplorer> explorer_;
    std::unique_ptr<TAbilityPMUpdateHook> abilityHook_;
};

// The first object space (x none), the one whose system it is, or the one holding the object's system.
TObjectSpace* FindObjectSpace(const osys::ObjectSpace* system = nullptr);
TObjectSpace* FindObjectSpace(const osys::Object* object);
// The undo manager of the object's object space; none when there is none.
TUndoManager* UndoManagerOf(const osys::Object* object);
// The business classes reach the program's spaces through the model's slots (Client/model/ModelSlots.h):
// a favourites reference reads its location text, and joins the undo block of the space holding it.
// Every space fills them when made; a test over a bare object system calls this itself.
void InstallSpaceModelSlots();

// An editor or tool window that works on the catalogue: it knows its object space.
class TObjectSpaceForm : public TManagedForm {
    Q_OBJECT
public:
    explicit TObjectSpaceForm(QWidget* parent = nullptr) : TManagedForm(parent) {}

    TObjectSpace* ObjectSpace = nullptr;
    // Forms override it to bind their handles.
    virtual void SetObjectSpace(TObjectSpace* space) { ObjectSpace = space; }
    TUndoManager* GetUndoManager() const { return ObjectSpace ? ObjectSpace->UndoManager() : nullptr; }
};
