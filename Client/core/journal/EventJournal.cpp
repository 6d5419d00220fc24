/*
 * Collects event records on a stack of levels and passes them to a writer in one batch. Write adds
 * to the top level, or to the base list when no level is open. Closing a level lets its listeners
 * add their records and moves the lot one level down, and closing the last one writes the base
 * list; PopLevel discards a level instead. The writing runs as an indicator job, and its outcome
 * decides whether the base list is cleared.
 */
#include "Client/core/journal/EventJournal.h"

#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/Localization.h"
#include "Client/core/journal/UpdatesListeners.h"

namespace {

// Writes Base through the writer, one record per step; with fewer than 10 records no window shows.
class TIndicatorWriteEvents : public TIndicatorManager {
public:
    // Keeps references, so the writer and the list must outlive the job and the list must not
    // change while it runs.
    TIndicatorWriteEvents(TCustomEventJournalWriter& writer, const QList<TEventRecord>& records)
        : writer_(writer), records_(records) {}

    QString GetCaption() override { return LocalizeString(QStringLiteral("Формирование журнала событий")); }
    int GetCount() override { return int(records_.size()); }
    int GetMinCountForWindow() override { return 10; }
    void Pause() override { writer_.BeginWriteEvents(); }
    void ExecuteItem(int index, bool&) override {
        try {
            writer_.WriteEvent(records_.at(index));
        } catch (...) {
            // Noted before rethrowing, so that Resume knows not to close the batch.
            failed_ = true;
            throw;
        }
    }
    // Runs after a failed record too: the batch is closed only when every record went through.
    void Resume() override {
        if (!failed_) {
            writer_.EndWriteEvents();
            // Set after EndWriteEvents returns, so a batch whose closing throws does not count as
            // finished.
            finished_ = true;
        }
    }
    bool Finished() const { return finished_; }

private:
    TCustomEventJournalWriter& writer_;
    const QList<TEventRecord>& records_;
    bool failed_ = false;
    bool finished_ = false;
};

} // namespace

TEventJournalLevel::TEventJournalLevel() = default;
TEventJournalLevel::~TEventJournalLevel() = default;

TEventJournalLevel* TEventJournalLevelList::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    // Index 0 is the top, stored last: with three levels, Items(0) reads element 2 and Items(1)
    // element 1.
    return levels_[levels_.size() - 1 - size_t(index)].get();
}

TEventJournalLevel& TEventJournalLevelList::Push() {
    // Levels are held by pointer, so a reference to one stays valid when a later push makes the
    // vector grow.
    levels_.push_back(std::make_unique<TEventJournalLevel>());
    return *levels_.back();
}

void TEventJournalLevelList::RemoveTop() {
    if (!levels_.empty())
        levels_.pop_back();
}

TEventJournalManager::TEventJournalManager(TCustomEventJournalWriter* writer)
    : levels_(*this), writer_(writer) {}

TEventJournalManager::~TEventJournalManager() = default;

TEventJournalLevel& TEventJournalManager::RequireTop(const char* operation) {
    TEventJournalLevel* top = levels_.Top();
    if (!top)
        throw EEventJournalError(
            QStringLiteral("Журнал событий: нет открытого уровня (%1).").arg(QString::fromLatin1(operation)));
    return *top;
}

void TEventJournalManager::Write(const TEventRecord& record) {
    // While the journal is disabled, records are dropped here and not kept for later.
    if (!enabled_)
        return;
    TEventJournalLevel* top = levels_.Top();
    (top ? *top : base_).Records.append(record);
}

void TEventJournalManager::PushLevel() {
    levels_.Push();
}

TEventJournalUpdatesListener*
TEventJournalManager::PushWithListener(const TUpdatesListenerClass* listenerClass, osys::Object* object,
                                       bool active, bool newObject) {
    // The level is opened even without a listener class, so each call needs its own EndLevel or
    // PopLevel.
    PushLevel();
    if (!listenerClass)
        return nullptr;
    std::unique_ptr<TEventJournalUpdatesListener> listener =
        listenerClass->Create(*this, active, newObject, object);
    // The level owns the listener; the pointer answered is valid until that level is removed.
    TEventJournalUpdatesListener* result = listener.get();
    levels_.Top()->Listeners.push_back(std::move(listener));
    return result;
}

void TEventJournalManager::ActivateLevel() {
    for (const auto& listener : RequireTop("ActivateLevel").Listeners)
        if (listener->Active && listener->Tracked)
            listener->Snapshot();
}

void TEventJournalManager::EndLevel(bool writeNow) {
    TEventJournalLevel& top = RequireTop("EndLevel");
    // The listeners write into this level, which is still on the stack.
    for (const auto& listener : top.Listeners)
        if (listener->Active)
            listener->Finish();
    if (writeNow) {
        // Older base records go out first, followed by this level's; levels still open below keep
        // theirs. On this route the base list is cleared even if the job did not finish.
        base_.Records.append(top.Records);
        levels_.RemoveTop();
        WriteJournal();
        ClearBase();
        return;
    }
    // Item 1 is the level under the top. The records are copied before RemoveTop, which destroys
    // the level that top refers to.
    TEventJournalLevel* below = levels_.Items(1);
    (below ? *below : base_).Records.append(top.Records);
    levels_.RemoveTop();
    if (levels_.Count() == 0)
        WriteJournal();
}

void TEventJournalManager::PopLevel() {
    // Forget takes the place of Finish, so the listeners get no call to add records, and those
    // already in the level vanish with it.
    for (const auto& listener : RequireTop("PopLevel").Listeners)
        if (listener->Active)
            listener->Forget();
    levels_.RemoveTop();
}

void TEventJournalManager::WriteJournal() {
    if (!enabled_ || !writer_) {
        // With no way to write, the records are discarded so that the base list does not grow
        // without end.
        ClearBase();
        return;
    }
    TIndicatorWriteEvents job(*writer_, base_.Records);
    ExecuteIndicator(job);
    // After an unfinished job the records stay in the base list, and the next write starts again
    // from the first of them.
    if (job.Finished())
        ClearBase();
}

void TEventJournalManager::ClearBase() {
    base_.Records.clear();
}
