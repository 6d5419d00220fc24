#pragma once

#include "Client/base/ADOConnectionEditor.h"
#include "Client/base/TracerIntf.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The upgrade of a database: an ordered tree of patches, each run in a transaction of its own, resuming
// after the last patch a database recorded as done. The concrete patcher says where the version and the
// progress live and what happens around each patch; the dialog (PatcherTreeListController) shows it.

class TCustomPatch;
class TCustomPatcher;
class TPatchProxy;
class TPatchVersion;

// Option bits of a patch class.
enum TPatchOption {
    poHidden = 1,          // not listed in the dialog's tree; it still runs
    poShowRemaining = 2,   // the dialog shows the remaining-time estimate while the patch reports progress
    poTolerateFailure = 4, // a patch answering false counts as done after its rollback; the run goes on
    poRepeatable = 8       // runs again when a patch of its class already ran in this run
};

// A patch class: its name (stored in the database as the progress, so part of the database format),
// its caption and options, and how a patch object of it is made.
struct TPatchClass {
    QString Name;
    QString Caption; // empty: the class name
    int Options = 0;
    std::function<std::unique_ptr<TCustomPatch>(TPatchProxy& proxy)> Create;

    QString GetCaption() const { return Caption.isEmpty() ? Name : Caption; }
    int GetOptions() const { return Options; }
};

// The process-wide registry of patch classes, by class name (compared exactly). Registering a name
// again replaces the earlier class.
void RegisterPatchClass(const TPatchClass& patchClass);
const TPatchClass* FindPatchClass(const QString& name);

// A patch class for T, which is made from a proxy: TMyPatch(TPatchProxy&).
template <class T>
TPatchClass MakePatchClass(const QString& name, const QString& caption = {}, int options = 0) {
    return {name, caption, options,
            [](TPatchProxy& proxy) -> std::unique_ptr<TCustomPatch> { return std::make_unique<T>(proxy); }};
}

// The dialog's side of a run.
class IPatcherController {
public:
    virtual ~IPatcherController() = default;
    virtual void ProgressStart(TCustomPatch& patch, int maximum) = 0;
    virtual void ProgressStep(TCustomPatch& patch, int position) = 0;
    virtual void ProgressEnd(TCustomPatch& patch) = 0;
    // patch is null for the patcher's own status texts.
    virtual void ShowStatus(TCustomPatch* patch, const QString& text) = 0;
    virtual void StateChanged(TCustomPatch& patch) = 0;
    virtual void SelectItem(class TPatchItem& item) = 0;
    virtual void Show(TCustomPatcher& patcher) = 0;
};

// A node of the patch tree; it owns its children.
class TPatchItem {
public:
    explicit TPatchItem(TPatchItem* parent = nullptr) : parent_(parent) {}
    virtual ~TPatchItem();
    TPatchItem(const TPatchItem&) = delete;
    TPatchItem& operator=(const TPatchItem&) = delete;

    virtual QString GetCaption() const = 0;
    // The item's class name; a version node answers its label, a proxy its patch class's name.
    virtual QString GetName() const { return ClassName(); }
    virtual bool IsVisible() const { return true; }
    virtual QString ClassName() const = 0;

    TPatchItem* Parent() const { return parent_; }
    int Count() const { return int(children_.size()); }
    TPatchItem* Child(int index) const { return children_.at(size_t(index)).get(); }
    // Sets the item's parent and appends it; returns the item.
    TPatchItem* AddChild(std::unique_ptr<TPatchItem> item);

private:
    TPatchItem* parent_;
    std::vector<std::unique_ptr<TPatchItem>> children_;
};

class TPatchGroup : public TPatchItem {
public:
    explicit TPatchGroup(const QString& caption, TPatchItem* parent = nullptr)
        : TPatchItem(parent), caption_(caption) {}
    QString GetCaption() const override { return caption_; }
    QString ClassName() const override { return QStringLiteral("TPatchGroup"); }

    TPatchGroup* AddGroup(const QString& caption);
    TPatchProxy* AddPatch(const TPatchClass& patchClass);
    // The class from the registry; raises EPatchError when no class has that name.
    TPatchProxy* AddPatch(const QString& className);

protected:
    QString caption_;
};

// The node of one structure version; its name is the version label.
class TPatchVersion : public TPatchGroup {
public:
    TPatchVersion(const QString& caption, const QString& label, TPatchItem* parent = nullptr)
        : TPatchGroup(caption, parent), label_(label) {}
    QString GetName() const override { return label_; }
    QString ClassName() const override { return QStringLiteral("TPatchVersion"); }
    const QString& Label() const { return label_; }

private:
    QString label_;
};

// One patch class in the tree.
class TPatchProxy : public TPatchItem {
public:
    enum State : quint8 { psRunning = 0, psDone = 1, psPending = 2 };

    TPatchProxy(const TPatchClass& patchClass, TPatchItem* parent) : TPatchItem(parent), class_(patchClass) {}
    QString GetCaption() const override { return class_.GetCaption(); }
    QString GetName() const override { return class_.Name; }
    bool IsVisible() const override { return (class_.Options & poHidden) == 0; }
    QString ClassName() const override { return QStringLiteral("TPatchProxy"); }

    const TPatchClass& PatchClass() const { return class_; }
    quint8 State() const { return state_; }

private:
    friend class TCustomPatch;
    TPatchClass class_;
    quint8 state_ = psPending;
};

class EPatchError : public std::runtime_error {
public:
    explicit EPatchError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// A step whose transaction the database ended itself or would not commit (a full disk): the step is not
// done and nothing of it stays. `error` is the database's own text, kept after the program's words.
EPatchError TransactionEndedError(const QString& error = {});

// A statement of a patch the database refused: the patch ends there and is rolled back whole. The
// message says in the program's words what the statement was for, then the database's answer and the
// statement.
class EPatchRefusal : public EPatchError {
public:
    EPatchRefusal(const QString& statement, const QString& error);
    const QString& Statement() const { return statement_; }

private:
    QString statement_;
};

// What a statement of the upgrade is for, in the program's words ("запись строк в таблицу PROPVALUE").
QString StatementPurpose(const QString& statement);

// Fixed points of each patch at which a test bench may break a run in.
enum class TPatchFaultPoint {
    BeforeCommit, // the patch's work and progress rows are done, nothing is committed
    AfterCommit   // the patch is committed (and its deferred removals done)
};

class IPatchFaultInjector {
public:
    virtual ~IPatchFaultInjector() = default;
    // May raise to break the run at this point.
    virtual void At(TPatchFaultPoint point, const TCustomPatch& patch) = 0;
    // True to end the run quietly after this patch, as if the program had been closed.
    virtual bool StopAfter(const TCustomPatch& patch) = 0;
};

// One patch while it runs.
class TCustomPatch {
public:
    explicit TCustomPatch(TPatchProxy& proxy) : proxy_(proxy) {}
    virtual ~TCustomPatch() = default;
    TCustomPatch(const TCustomPatch&) = delete;
    TCustomPatch& operator=(const TCustomPatch&) = delete;

    virtual bool IsNeeded() { return true; }
    virtual bool Execute() = 0;

    const TPatchClass& PatchClass() const { return proxy_.PatchClass(); }
    QString ClassName() const { return proxy_.PatchClass().Name; }
    QString GetCaption() const { return proxy_.PatchClass().GetCaption(); }
    int GetOptions() const { return proxy_.PatchClass().Options; }

    TPatchProxy& Proxy() const { return proxy_; }
    IPatcherController* Controller() const { return controller_; }
    void SetController(IPatcherController* controller) { controller_ = controller; }
    TCustomPatcher* GetPatcher() const;
    TPatchVersion* GetVersionNode() const;
    ICustomTracerPtr GetTracer() const;

    void ProgressStart(int maximum);
    void ProgressStep(int position);
    void ProgressEnd();
    void ShowStatus(const QString& text);

    quint8 State() const { return proxy_.state_; }
    void SetState(quint8 state);

private:
    TPatchProxy& proxy_;
    IPatcherController* controller_ = nullptr;
};

// The root of the patch tree and the run.
class TCustomPatcher : public TPatchGroup {
public:
    explicit TCustomPatcher(const QString& name) : TPatchGroup(name) {}
    QString ClassName() const override { return QStringLiteral("TCustomPatcher"); }

    TPatchVersion* AddVersion(const QString& caption, const QString& label);

    // Reads the version and the progress, builds the tree and lists the patches to run. False when
    // neither the progress nor the version names an item of the tree.
    bool Prepare();
    // Runs the listed patches, stopping at the first failure.
    void Execute(IPatcherController* controller);
    // Shows the dialog when there are items to show and a controller; otherwise runs at once.
    void Run(IPatcherController* controller);
    void Trace(const QString& text) const;
    void ShowStatus(const QString& text) const;

    bool Success() const { return success_; }
    void SetSuccess(bool success) { success_ = success; }
    int Remaining() const { return remaining_; }
    bool Unattended() const { return unattended_; }
    void SetUnattended(bool unattended) { unattended_ = unattended; }
    bool VersionUnreadable() const { return versionUnreadable_; }
    void SetVersionUnreadable(bool unreadable) { versionUnreadable_ = unreadable; }
    ICustomTracerPtr Tracer() const { return tracer_; }
    void SetTracer(ICustomTracerPtr tracer) { tracer_ = std::move(tracer); }
    IPatcherController* Controller() const { return controller_; }
    const QString& StoredVersion() const { return storedVersion_; }
    const QStringList& ExecutedNames() const { return executedNames_; }
    const QList<TPatchItem*>& FlatList() const { return flat_; }
    const QList<TPatchItem*>& ShownItems() const { return shown_; }
    const QList<TPatchProxy*>& ExecuteList() const { return executeList_; }
    // Whether the catalogue is not current: patches to run, or the last phase of a run cut off after
    // them (Run does either).
    bool HasWork() { return !executeList_.isEmpty() || AfterRunPending(); }
    void SetFaultInjector(IPatchFaultInjector* injector) { injector_ = injector; }
    // Called at the end of each Execute, before anything waits for the user (the finished run's window,
    // the trace of a failed one), with whether the catalogue is now current.
    void SetExecuted(std::function<void(bool complete)> executed) { executed_ = std::move(executed); }

    // The first item in pre-order among items (and, when recursive, their descendants) whose name is
    // exactly name; null when none.
    static TPatchItem* FindByName(const QList<TPatchItem*>& items, const QString& name, bool recursive);
    QList<TPatchItem*> Children() const;

protected:
    virtual QString ReadHash() = 0;
    virtual void StoreProgress(TCustomPatch& patch) = 0;
    virtual QString ReadVersion() = 0;
    virtual void BeforePatch(TCustomPatch&) {}
    // Raises when the patch's transaction has ended under it (some engines end it on their own after a
    // refusal, a full disk among them): its progress must not be stored outside it.
    virtual void CheckPatchTransaction(TCustomPatch&) {}
    virtual void CommitPatch(TCustomPatch&) {}
    virtual void RollbackPatch(TCustomPatch&) {}
    virtual void BeforeRun() {}
    virtual void AfterRun() {}
    virtual void BuildTree(const QString& /*version*/, QString& /*hash*/) {}
    // The index in FlatList() of the entry the progress names, when the database keeps it; -1 when
    // not. The run starts after it when that entry bears the hash (a class may stand twice).
    virtual int ReadPosition() { return -1; }
    // True when the last run finished its patches but not AfterRun: the run is made again for it.
    virtual bool AfterRunPending() { return false; }

private:
    bool RunPatch(TCustomPatch& patch);
    void Fault(TPatchFaultPoint point, const TCustomPatch& patch) const;

    IPatcherController* controller_ = nullptr;
    bool success_ = true;
    QStringList executedNames_;
    QList<TPatchItem*> shown_;
    QList<TPatchProxy*> executeList_;
    ICustomTracerPtr tracer_;
    int remaining_ = 0;
    QString storedVersion_;
    QList<TPatchItem*> flat_;
    bool unattended_ = false;
    bool versionUnreadable_ = false;
    IPatchFaultInjector* injector_ = nullptr;
    std::function<void(bool)> executed_;
};

// A patch that works with SQL through a schema editor of its own; the patcher hands it the connection
// just before it runs.
class TADOConnectionPatch : public TCustomPatch {
public:
    explicit TADOConnectionPatch(TPatchProxy& proxy);
    ~TADOConnectionPatch() override;

    QSqlDatabase GetConnection() const { return editor_->GetConnection(); }
    void SetConnection(const QSqlDatabase& connection) { editor_->SetConnection(connection); }
    TADOConnectionEditor& Editor() const { return *editor_; }
    // The editor's ExecSQLFor with the patch's class name as the sender. While the patcher runs the
    // patch, a refused statement raises EPatchRefusal (the patch fails); elsewhere it is reported to the
    // editor's error sink and answers false.
    bool ExecSQL(const QString& statement);

protected:
    // Makes the editor; the catalogue's patches make a TBoldADOConnectionEditor.
    virtual std::unique_ptr<TADOConnectionEditor> CreateEditor() const;
    // For constructors of descendants that override CreateEditor (a virtual call in the base
    // constructor would not reach them).
    void ReplaceEditor(std::unique_ptr<TADOConnectionEditor> editor);

private:
    std::unique_ptr<TADOConnectionEditor> editor_;
};

// The patcher of an SQL connection: every patch runs in one database transaction.
//
// SQLite keeps schema changes in the transaction, so a patch is one transaction and nothing more is
// needed. Firebird cannot use a table or column in the transaction that made it (a transaction sees
// only what was committed when it began), and the editor commits every schema change at once; inside
// a patch that would write the patch's earlier work early. So, for a patch on Firebird, the patcher
// takes the patch editor's schema changes over:
//   - an addition (table, column, index, a column's new type) is committed in a step of its own: the
//     patch's transaction is rolled back, the addition runs and commits, a new transaction begins and
//     the data statements the patch ran so far through its editor run again in it. The addition is
//     remembered, and noted in the table PATCHPENDING ("U": the statement that removes it again);
//   - the data statements and the progress rows stay in the patch's transaction; a removal (dropped
//     table, column, index) is only noted there ("R") and runs right after the commit, each deleting
//     its note; the commit also deletes the "U" notes;
//   - when the patch fails, its transaction is rolled back and the remembered additions are removed
//     again, last first: they hold no data that outlives the rollback;
//   - a run that was cut off finishes the notes before anything else (BeforeRun): the removals of a
//     committed patch run, the additions of an uncommitted one are removed.
// So on Firebird a patch writes its data through its editor (ExecSQL and the editor's operations):
// statements run around it are not run again after an addition. Changes of a column's type are not
// undone. Outside patches the editor keeps its own behaviour.
class TADOConnectionPatcher : public TCustomPatcher {
public:
    explicit TADOConnectionPatcher(const QString& name) : TCustomPatcher(name) {}
    QString ClassName() const override { return QStringLiteral("TADOConnectionPatcher"); }

    QSqlDatabase Connection() const { return connection_; }
    void SetConnection(const QSqlDatabase& connection) { connection_ = connection; }
    // How a patch that begins while another program writes the SQLite file waits for it: asked with the
    // tries refused so far, true to try again (as platform::sql::waitingForOthers asks); empty: the
    // connection's own wait only.
    void SetOtherWriterWait(std::function<bool(int refused)> wait) { otherWriterWait_ = std::move(wait); }

    // The notes of schema work still to finish after a cut-off run (Firebird).
    static QString PendingTable() { return QStringLiteral("PATCHPENDING"); }
    // Removes the additions of an uncommitted patch and runs the removals of a committed one, as the
    // notes say. Raises on failure.
    void FinishPendingWork();

protected:
    void BeforePatch(TCustomPatch& patch) override;
    void CheckPatchTransaction(TCustomPatch& patch) override;
    void CommitPatch(TCustomPatch& patch) override;
    void RollbackPatch(TCustomPatch& patch) override;
    void BeforeRun() override;

private:
    struct Statement {
        QString Text;
        QList<TADOParamDesc> Params;
        QVariantList Values;
    };
    bool IsFirebird() const;
    void Open();
    void Begin();
    bool RunAddition(TADOConnectionEditor& editor, const QString& statement, const QString& undo);
    bool NoteRemoval(TADOConnectionEditor& editor, const QString& statement);
    void EnsurePendingTable();
    void Note(const QString& kind, const QString& statement);
    void EndPatchMode(TCustomPatch& patch);

    QSqlDatabase connection_;
    QStringList additionsUndo_; // the statements that remove this patch's additions, in order made
    QList<Statement> written_;  // the data statements of the running patch, in order run
    QString sender_;
    std::function<bool(int refused)> otherWriterWait_;
};
