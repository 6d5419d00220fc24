#pragma once

#include "Client/base/EventJournalWriter.h"

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace osys {
class Object;
}

class TEventJournalManager;
class TEventJournalUpdatesListener;

// The journal was used against its protocol (a level ended, cancelled or activated with none open).
class EEventJournalError : public std::logic_error {
public:
    explicit EEventJournalError(const QString& message)
        : std::logic_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// A listener class: makes a listener for an object on a manager (UpdatesListenerClassFor).
struct TUpdatesListenerClass {
    const char* Name;
    std::unique_ptr<TEventJournalUpdatesListener> (*Create)(TEventJournalManager& manager, bool active,
                                                            bool newObject, osys::Object* object);
};

// The records and listeners of one edit. The listeners go with their level: nothing else frees them.
class TEventJournalLevel {
public:
    TEventJournalLevel();
    ~TEventJournalLevel();
    TEventJournalLevel(const TEventJournalLevel&) = delete;
    TEventJournalLevel& operator=(const TEventJournalLevel&) = delete;

    QList<TEventRecord> Records;
    std::vector<std::unique_ptr<TEventJournalUpdatesListener>> Listeners;
};

// The stack of levels; the top is index 0.
class TEventJournalLevelList {
public:
    explicit TEventJournalLevelList(TEventJournalManager& manager) : manager_(manager) {}

    TEventJournalManager& Manager() const { return manager_; }
    int Count() const { return int(levels_.size()); }
    // None past the end.
    TEventJournalLevel* Items(int index) const;
    TEventJournalLevel* Top() const { return Items(0); }
    TEventJournalLevel& Push();
    // Frees the top level with its records and listeners.
    void RemoveTop();

private:
    TEventJournalManager& manager_;
    std::vector<std::unique_ptr<TEventJournalLevel>> levels_; // top last
};

// The program's event journal: edits push levels, their records gather there and reach the writer
// when the outermost edit ends (or at once when an edit asks for it). With Enabled false every
// record is dropped; levels and listeners still work.
//
//     journal.PushWithListener(cls, material, true, false);
//     journal.ActivateLevel();       // listeners take their snapshot
//     ...edit...
//     journal.EndLevel(false);       // applied (PopLevel when cancelled)
class TEventJournalManager {
public:
    // The writer is not owned; none writes nothing.
    explicit TEventJournalManager(TCustomEventJournalWriter* writer);
    ~TEventJournalManager();
    TEventJournalManager(const TEventJournalManager&) = delete;
    TEventJournalManager& operator=(const TEventJournalManager&) = delete;

    // Appends a copy to the top level, or to Base when no level is open; dropped when not Enabled.
    void Write(const TEventRecord& record);
    void PushLevel();
    // PushLevel, then a listener of the class for the object enters the new level.
    TEventJournalUpdatesListener* PushWithListener(const TUpdatesListenerClass* listenerClass,
                                                   osys::Object* object, bool active, bool newObject);
    // The top level's active, tracked listeners take their snapshots; once, before the edit.
    void ActivateLevel();
    // Ends the top level: its listeners write their records; the records go to Base and the writer
    // now (writeNow), or join the level below (to the writer when it was the last level).
    void EndLevel(bool writeNow);
    // Cancels the top level: its records and snapshots are dropped.
    void PopLevel();
    // Hands Base to the writer under a progress window (shown from 10 records on), then clears it.
    void WriteJournal();
    void ClearBase();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    TEventJournalLevelList& Levels() { return levels_; }
    TEventJournalLevel& Base() { return base_; }
    TCustomEventJournalWriter* Writer() const { return writer_; }
    // The writer is not owned; none writes nothing.
    void SetWriter(TCustomEventJournalWriter* writer) { writer_ = writer; }

private:
    // The top level; raises a clear error when no level is open.
    TEventJournalLevel& RequireTop(const char* operation);

    TEventJournalLevelList levels_;
    TEventJournalLevel base_;
    TCustomEventJournalWriter* writer_;
    bool enabled_ = true;
};
