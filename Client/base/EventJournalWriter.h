#pragma once

#include <QString>

// What the event journal hands to its writer. Kept below the journal so that the rights module of the
// domain, which is the program's writer, needs nothing of the application core.

// One readable change record: what happened to which catalogue object.
struct TEventRecord {
    // The rights element number of the object's class; -1 when the class has none.
    int Kind = -1;
    // 2 added, 3 deleted, 4 changed.
    int Code = 0;
    // The object's display name.
    QString Object;
    // One description, or several lines each followed by a line break.
    QString Details;
};

// Where finished records go: one batch is BeginWriteEvents, WriteEvent per record, EndWriteEvents.
class TCustomEventJournalWriter {
public:
    virtual ~TCustomEventJournalWriter() = default;
    virtual void WriteEvent(const TEventRecord& record) = 0;
    virtual void BeginWriteEvents() = 0;
    virtual void EndWriteEvents() = 0;
};
