#pragma once

#include "Client/base/IdleExecutor.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Errors.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TUndoManager;

// What the manager tells its callback.
enum : int {
    unBeforeUpdate = 2, // dirty objects are about to be written to the database
    unAfterUpdate = 3,  // they were written
    unEndChanges = 4,   // the outermost block ended (committed or cancelled)
    unBeginChanges = 5  // the outermost block began
};

// SaveChanges flags: no wait window however many objects are written.
enum : int { usNoWaitForm = 2 };
// ConfirmDiscard modes: look at the newest block only.
enum : int { cdNewestBlock = 1 };

// Decides which changed objects count when an editor asks whether closing loses anything.
class TCustomDirtyObjectsExplorer {
public:
    explicit TCustomDirtyObjectsExplorer(TUndoManager* manager) : Manager(manager) {}
    virtual ~TCustomDirtyObjectsExplorer() = default;
    // Removes from the list the objects whose changes do not count; `block` is the undo block that
    // recorded them. Keeps everything here.
    virtual void FilterObjects(int block, std::vector<osys::Object*>& objects) {}

    TUndoManager* Manager;
};

class TDefaultDirtyObjectsExplorer : public TCustomDirtyObjectsExplorer {
public:
    using TCustomDirtyObjectsExplorer::TCustomDirtyObjectsExplorer;
};

// The manager was used against its protocol (a commit without an open block).
class EUndoManagerError : public std::logic_error {
public:
    explicit EUndoManagerError(const QString& message)
        : std::logic_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// A block could not start: the changes made before it (kept for a later write) were refused by the
// database. They stay as they are, dirty, for the write after the database takes them again; nothing
// of the new block was made.
class EEarlierChangesNotSaved : public osys::persist::SaveError {
public:
    explicit EEarlierChangesNotSaved(const osys::persist::SaveError& refused) : SaveError(refused) {}
};

// (context, manager, kind)
using TUndoNotifyProc = std::function<void(void* context, TUndoManager* manager, int kind)>;
// Writes every dirty object of the object system to the database; raises on failure.
using TUpdateDatabaseProc = std::function<void()>;

// Every change a user makes to business objects happens inside an undo block. A window opens a block
// when an edit starts and commits it (at the outermost level the changes are written to the
// database) or cancels it (the changes are undone). Blocks nest: a sub-edit's changes merge into the
// enclosing block on commit or disappear on cancel. Outside any block, changes are written by the idle
// job (TidleAutoUpdateDataBase).
//
//     TUndoManager undo("CustomDummy");
//     undo.SetSystemHandle(&space, [&] { persistence.save(); });
//     undo.BeginChanges();
//     material->setString(name, "Сталь 20");
//     if (ok) undo.CommitChanges(); else undo.CancelChanges();
//
// Works on the undo log of the object space (osys::UndoLog). Values reach the database as bound
// parameters, so writing needs no locale settings of its own. Main thread only.
class TUndoManager {
public:
    explicit TUndoManager(const QString& markerClassName);
    ~TUndoManager();
    TUndoManager(const TUndoManager&) = delete;
    TUndoManager& operator=(const TUndoManager&) = delete;

    // The object system managed and how its changes are written; switches its undo log on.
    void SetSystemHandle(osys::ObjectSpace* system, TUpdateDatabaseProc updateDatabase);
    osys::ObjectSpace* GetSystem() const { return system_; }
    // With a method, keeps it and the context; without, the empty default with the manager as context.
    void SetCallback(TUndoNotifyProc proc, void* context);
    // Takes ownership; none makes ConfirmDiscard answer false.
    void SetExplorer(std::unique_ptr<TCustomDirtyObjectsExplorer> explorer);
    TCustomDirtyObjectsExplorer* Explorer() const { return explorer_.get(); }
    const QString& MarkerClassName() const { return markerClassName_; }

    // The number of open blocks.
    int Level() const { return level_; }
    bool InChanges() const { return level_ > 0; }
    // A save, or the undo of a refused one, is under way: the outermost block has closed, its
    // changes are not yet written or taken back.
    bool Saving() const { return saving_ > 0; }

    // At the outermost level the undo log is cleared and the pending changes are written first
    // (errors propagate, and no block is opened then).
    void BeginChanges();
    // Merges the newest block into the enclosing one; the outermost commit writes to the database.
    // Raises EUndoManagerError without an open block.
    void CommitChanges();
    // Merges the newest block into the base block, past the blocks between them, so that cancelling
    // the enclosing edits keeps it; closing the outermost block writes to the database.
    void CommitToBase();
    // Undoes the newest block; the outermost cancel writes what was committed to the base block. A
    // failed undo is raised after the block was closed (the level always goes down); nothing is
    // written then.
    void CancelChanges();
    // Only inside a block.
    void BeginNestedChanges();
    void CommitNestedChanges();

    // Writes the dirty objects unless a block is open: the callback hears unBeforeUpdate, then,
    // after a successful write, unAfterUpdate. More than 200 objects are written under the wait
    // window "Сохранение изменений" unless `flags` holds usNoWaitForm. A write that meets another
    // writer's lock is tried again under the wait window for at most OtherWriterWaitMs (once only with
    // usNoWaitForm). Errors propagate.
    void SaveChanges(int flags);
    // Whether an editor may close without losing anything: true when nothing would be lost or the
    // user agrees ("Отказываетесь от внесенных изменений?"); false without an explorer. Mode
    // cdNewestBlock looks at the newest block's changes, otherwise at those outside the base block.
    bool ConfirmDiscard(int mode);

    // A write that finds the database away (not one the database refused) keeps the edit in memory, to
    // be written once the connection is back: the user's work is not lost to an outage. A caller that
    // must not leave its changes behind for a later write (an automation request: its client is told
    // it failed and may ask again) turns this off for the time of its block.
    bool KeepsWorkOnLostConnection() const { return keepOnLostConnection_; }
    void SetKeepsWorkOnLostConnection(bool keep) { keepOnLostConnection_ = keep; }

    // How long a save waits for another writer holding the database: the machine setting SaveLockWait
    // (milliseconds) under OtherWriterSettingsKey, 20 s unless set between 1 ms and 10 min.
    static const QString OtherWriterSettingsKey;
    static int OtherWriterWaitMs();
    // When a wait for another writer begun now ends: OtherWriterWaitMs from now, or, for a client's call,
    // from the call's arrival. The time the call waited behind a save (and its wait) is part of its own
    // wait: it is answered within the machine's wait, not after two of them.
    static QDeadlineTimer OtherWriterDeadline();
    // What the wait window says while a save waits for another writer.
    static QString SaveWaitCaption();

private:
    struct TSaving;
    void Notify(int kind);
    void CheckPoint();
    void ClearUndo();
    void WriteDatabase();
    void WriteDatabaseWaitingForOthers(bool mayWait, bool& windowShown);
    std::exception_ptr SaveOrUndo();
    // The dirty objects the block recorded.
    std::vector<osys::Object*> DirtyObjectsOf(int block) const;

    osys::ObjectSpace* system_ = nullptr;
    TUpdateDatabaseProc updateDatabase_;
    TUndoNotifyProc callback_;
    void* context_;
    QString markerClassName_;
    int level_ = 0;
    int saving_ = 0;
    bool keepOnLostConnection_ = true;
    std::unique_ptr<TCustomDirtyObjectsExplorer> explorer_;
    QSet<qint32> markers_; // session serials of the marker objects of the check points
};

// Writes the changes made outside any block whenever the application is idle.
class TidleAutoUpdateDataBase : public TIdleJob {
public:
    explicit TidleAutoUpdateDataBase(TUndoManager* manager);
    void Execute() override;

    TUndoManager* Manager;

private:
    // After the write was turned down (another writer's lock, a full disk): tried again a moment later,
    // not at each turn of the loop (each try stops the program for a little while). The timer's own event
    // wakes the idle loop for that try, so the changes are written once the database takes them with
    // nothing else happening.
    QTimer retry_;
    // A refusal other than a lock was told: the user hears of it once, not at each try, until a write
    // passes.
    bool refusalTold_ = false;
};
