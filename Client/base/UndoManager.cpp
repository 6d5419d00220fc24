#include "Client/base/UndoManager.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/PendingSaveWork.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/Waiting.h"
#include "platform/automation/BusServer.h"
#include "platform/firebird/LockTimeout.h"
#include "platform/objectsystem/core/UndoLog.h"
#include "platform/objectsystem/persist/Errors.h"
#include "platform/system/Registry.h"
#include "platform/system/SecretMask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>

#include <exception>
#include <optional>

namespace {
// More dirty objects than this are written under the wait window.
constexpr size_t kQuietSaveLimit = 200;
// Another writer's lock: the save tries again this often, and waits this long unless set otherwise.
constexpr int kOtherWriterRetryMs = 50;
constexpr int kOtherWriterWaitMs = 20000;
constexpr int kLongestOtherWriterWaitMs = 600000;
constexpr int kIdleRetryAfterLockMs = 1000;
} // namespace

const QString TUndoManager::OtherWriterSettingsKey = QStringLiteral("Software\\Vornik\\Vodudorud\\Database");

int TUndoManager::OtherWriterWaitMs() {
    const qint64 ms =
        platform::Registry::root(platform::RegistryRoot::LocalMachine)
            .readInteger(OtherWriterSettingsKey, QStringLiteral("SaveLockWait"), kOtherWriterWaitMs);
    return ms > 0 && ms <= kLongestOtherWriterWaitMs ? int(ms) : kOtherWriterWaitMs;
}

QDeadlineTimer TUndoManager::OtherWriterDeadline() {
    const qint64 waited = qMax<qint64>(0, automation::servedCallWaitedMs());
    return QDeadlineTimer(qMax<qint64>(0, OtherWriterWaitMs() - waited));
}

// A save is one step for everyone else: a client's call waits for its end, and a save asked for
// meanwhile (the idle one, from an event loop the save runs to paint its wait window) finds nothing to
// do.
struct TUndoManager::TSaving {
    explicit TSaving(TUndoManager& m) : manager(m) { ++manager.saving_; }
    ~TSaving() { --manager.saving_; }
    TUndoManager& manager;
    automation::CallHold calls;
};

TUndoManager::TUndoManager(const QString& markerClassName)
    : context_(this), markerClassName_(markerClassName),
      explorer_(std::make_unique<TDefaultDirtyObjectsExplorer>(this)) {}

TUndoManager::~TUndoManager() {
    explorer_.reset();
    if (system_)
        system_->undoLog().setEnabled(false);
}

void TUndoManager::SetSystemHandle(osys::ObjectSpace* system, TUpdateDatabaseProc updateDatabase) {
    if (system_ && system_ != system)
        system_->undoLog().setEnabled(false);
    system_ = system;
    updateDatabase_ = std::move(updateDatabase);
    markers_.clear();
    if (system_)
        system_->undoLog().setEnabled(true);
}

void TUndoManager::SetCallback(TUndoNotifyProc proc, void* context) {
    if (proc) {
        callback_ = std::move(proc);
        context_ = context;
    } else {
        callback_ = nullptr;
        context_ = this;
    }
}

void TUndoManager::SetExplorer(std::unique_ptr<TCustomDirtyObjectsExplorer> explorer) {
    explorer_ = std::move(explorer);
}

void TUndoManager::Notify(int kind) {
    if (callback_)
        callback_(context_, this, kind);
}

// A check point starts the next undo block; the marker object of the manager's class goes into the
// block before it.
void TUndoManager::CheckPoint() {
    if (!system_)
        return;
    if (const osys::ClassInfo* cls = system_->model().findClass(markerClassName_); cls && !cls->abstract)
        markers_.insert(system_->create(cls)->sessionSerial());
    system_->undoLog().setCheckPoint();
}

// Forgets every block; the markers of their check points go with them.
void TUndoManager::ClearUndo() {
    if (!system_)
        return;
    system_->undoLog().clear();
    std::vector<osys::Object*> doomed;
    if (!markers_.isEmpty())
        if (const osys::ClassInfo* cls = system_->model().findClass(markerClassName_))
            for (osys::Object* o : system_->knownExtent(cls))
                if (markers_.contains(o->sessionSerial()))
                    doomed.push_back(o);
    markers_.clear();
    for (osys::Object* o : doomed)
        o->deleteObject();
    // Deleted objects the log kept for undo (the markers among them) are of no use any more; those
    // still to be written stay until their save.
    if (!system_->isChanging())
        system_->releaseDeleted();
}

void TUndoManager::WriteDatabase() {
    if (system_ && updateDatabase_ && !system_->dirtyObjects().empty())
        updateDatabase_();
}

namespace {

// A save the database could not take now but may later: its connection lost, or another writer holding
// the file.
bool NotTakenYet(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const osys::persist::SaveError& e) {
        return e.reason() == osys::persist::SaveError::Reason::ConnectionLost ||
               e.reason() == osys::persist::SaveError::Reason::Locked;
    } catch (...) {
        return false;
    }
}

} // namespace

// The outermost block has just closed and its blocks are still in the log: its changes are written
// now, and a refused write takes them all back, so that nothing of the edit stays dirty for a later save
// of another edit, readers see what the database holds, and the next edit starts clean. The log is
// cleared after a refusal, and the write's error is given back.
std::exception_ptr TUndoManager::SaveOrUndo() {
    // No client's call between the write and the undo of a refused one.
    const automation::CallHold calls;
    try {
        SaveChanges(0);
        return {};
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (keepOnLostConnection_ && NotTakenYet(failure)) {
            // The database is away or held by another writer, not refusing: the edit stays dirty for the
            // write after the reconnection or the other's end, its blocks closed.
            ClearUndo();
            return failure;
        }
        if (system_) {
            osys::UndoLog& log = system_->undoLog();
            try {
                while (log.blockCount() > 0)
                    log.undoLatest();
            } catch (...) {
                // A block that cannot be taken back (a deletion saved meanwhile) stops the undoing; the
                // write's error is the one reported.
            }
        }
        ClearUndo();
        // What the edit queued for its save (the undo queued some of it again) goes with the edit.
        DropPendingSaveWork();
        return failure;
    }
}

void TUndoManager::BeginChanges() {
    if (level_ == 0) {
        ClearUndo();
        // Changes still waiting for their write go first, so that the new block starts clean. Refused,
        // they stay for a later write and the block does not start; the caller hears it as such, not as
        // a refusal of its own change.
        try {
            bool windowShown = false;
            const auto window = qScopeGuard([&] {
                if (windowShown)
                    HideWaitForm();
            });
            WriteDatabaseWaitingForOthers(true, windowShown);
        } catch (const osys::persist::SaveError& e) {
            if (e.reason() == osys::persist::SaveError::Reason::ConnectionLost)
                throw;
            throw EEarlierChangesNotSaved(e);
        }
        CheckPoint();
        CheckPoint();
    }
    CheckPoint();
    if (++level_ == 1)
        Notify(unBeginChanges);
}

void TUndoManager::CommitChanges() {
    if (level_ <= 0)
        throw EUndoManagerError("CommitChanges without an open undo block");
    if (system_) {
        osys::UndoLog& log = system_->undoLog();
        if (log.blockCount() >= 2)
            log.merge(log.blockCount() - 1, log.blockCount() - 2);
    }
    if (--level_ > 0)
        return;
    const std::exception_ptr failure = SaveOrUndo();
    ClearUndo();
    Notify(unEndChanges);
    if (failure)
        std::rethrow_exception(failure);
}

void TUndoManager::CommitToBase() {
    if (level_ <= 0)
        return;
    if (system_) {
        osys::UndoLog& log = system_->undoLog();
        if (log.blockCount() > 2)
            log.merge(log.blockCount() - 1, 1);
    }
    if (--level_ == 0) {
        const std::exception_ptr failure = SaveOrUndo();
        Notify(unEndChanges);
        if (failure)
            std::rethrow_exception(failure);
    }
}

void TUndoManager::CancelChanges() {
    if (level_ <= 0)
        return;
    std::exception_ptr failure;
    try {
        if (system_)
            system_->undoLog().undoLatest();
    } catch (...) {
        failure = std::current_exception();
    }
    if (--level_ == 0) {
        // What was committed to the base block stays and is written; a half-undone state is not.
        if (!failure)
            failure = SaveOrUndo();
        ClearUndo();
        Notify(unEndChanges);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TUndoManager::BeginNestedChanges() {
    if (InChanges())
        BeginChanges();
}

void TUndoManager::CommitNestedChanges() {
    if (InChanges())
        CommitToBase();
}

QString TUndoManager::SaveWaitCaption() {
    return QStringLiteral("Сохранение изменений: база данных занята, ожидание...");
}

void TUndoManager::SaveChanges(int flags) {
    if (InChanges() || Saving() || !system_ || system_->dirtyObjects().empty())
        return;
    const TSaving saving(*this);
    Notify(unBeforeUpdate);
    {
        const bool wait = system_->dirtyObjects().size() > kQuietSaveLimit && !(flags & usNoWaitForm);
        struct WaitWindow {
            bool shown;
            ~WaitWindow() {
                if (shown)
                    HideWaitForm();
            }
        } window{wait};
        if (wait)
            ShowWaitForm(QStringLiteral("Сохранение изменений"));
        WriteDatabaseWaitingForOthers(!(flags & usNoWaitForm), window.shown);
    }
    Notify(unAfterUpdate);
}

// Another program or user writing the database holds it: nothing of the save was written, and the same
// save is tried again while the wait window paints, until the other is done or the wait is over; the
// last refusal is given back. The idle save does not wait: it comes again by itself.
void TUndoManager::WriteDatabaseWaitingForOthers(bool mayWait, bool& windowShown) {
    const QDeadlineTimer deadline = mayWait ? OtherWriterDeadline() : QDeadlineTimer(0);
    for (;;) {
        try {
            // The idle save's try gives up at once on a row another user's transaction holds, as it does
            // on another program's lock of a SQLite file: the server's own wait for the row would keep the
            // window from the user's input, its wait window shown, at every try for as long as the row
            // stays held.
            std::optional<platform::firebird::NoLockWait> noWait;
            if (!mayWait)
                noWait.emplace();
            WriteDatabase();
            return;
        } catch (const osys::persist::SaveError& e) {
            // The system asking the program to end ends the wait: the program goes on to its end.
            if (e.reason() != osys::persist::SaveError::Reason::Locked || deadline.hasExpired() ||
                EndingAsked())
                throw;
        }
        if (!windowShown) {
            ShowWaitForm(SaveWaitCaption());
            windowShown = true;
        }
        PauseWithWaitForm(int(qMin<qint64>(kOtherWriterRetryMs, deadline.remainingTime())));
    }
}

std::vector<osys::Object*> TUndoManager::DirtyObjectsOf(int block) const {
    std::vector<osys::Object*> out;
    if (!system_)
        return out;
    for (osys::Object* o : system_->undoLog().objects(block))
        if (o->isDirty())
            out.push_back(o);
    return out;
}

bool TUndoManager::ConfirmDiscard(int mode) {
    if (!explorer_)
        return false;
    const int blocks = system_ ? system_->undoLog().blockCount() : 0;
    if (blocks == 0)
        return true;
    if (mode & cdNewestBlock) {
        std::vector<osys::Object*> objects = DirtyObjectsOf(blocks - 1);
        explorer_->FilterObjects(blocks - 1, objects);
        if (objects.empty())
            return true;
    } else {
        std::vector<osys::Object*> objects = DirtyObjectsOf(1);
        explorer_->FilterObjects(1, objects);
        if (objects.size() == system_->dirtyObjects().size())
            return true;
    }
    return ConfirmDiscardDlg(Localizer().Translate(QStringLiteral("Отказываетесь от внесенных изменений?"),
                                                   QStringLiteral("UndoManager")));
}

TidleAutoUpdateDataBase::TidleAutoUpdateDataBase(TUndoManager* manager) : Manager(manager) {
    retry_.setSingleShot(true);
    retry_.setTimerType(Qt::PreciseTimer);
}

void TidleAutoUpdateDataBase::Execute() {
    if (!Manager || retry_.isActive())
        return;
    // The user was told these changes would be saved by themselves. Another writer's lock is waited for;
    // any other refusal keeps the changes for the next write and is told once, after what the program is
    // doing now (a box here would run an event loop in its middle), in the program's words.
    try {
        Manager->SaveChanges(usNoWaitForm);
        refusalTold_ = false;
    } catch (const std::exception& e) {
        qWarning().noquote() << "the idle save failed:" << platform::maskSecrets(QString::fromUtf8(e.what()));
        // Tried again a moment later in any case: the lock may end, the disk may have room again.
        retry_.start(kIdleRetryAfterLockMs);
        const auto* refused = dynamic_cast<const osys::persist::SaveError*>(&e);
        if ((refused && refused->reason() == osys::persist::SaveError::Reason::Locked) || refusalTold_)
            return;
        refusalTold_ = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [failure = std::current_exception()] {
            try {
                std::rethrow_exception(failure);
            } catch (const osys::persist::SaveError& error) {
                if (error.reason() == osys::persist::SaveError::Reason::ConnectionLost) {
                    // The handler reconnects and says so; the changes wait for the write after it.
                    ShowCommandFailure(error);
                    return;
                }
                ShowError(RefusalReason(error) + QLatin1Char('\n') + EarlierChangesKeptText());
            } catch (const std::exception& error) {
                ShowCommandFailure(error);
            }
        });
    }
}
