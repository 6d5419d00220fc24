#pragma once

#include "Client/base/EventJournalWriter.h"

#include <QString>
#include <functional>

class QWidget;
class TObjectSpace;
namespace osys {
class Object;
}
namespace rc {
class TCustomRCManager;
}

// The flags of DeleteObjectWithCheck, a set of bits. Callers pass 15 (catalogue window, supplier
// tool), 7 with their own question, 31 with their own question, 1 (automation).
enum TDeleteObjectFlags : int {
    dofDelete = 1,      // without it nothing is deleted and the answer is false
    dofAsk = 2,         // ask before deleting
    dofInteractive = 4, // show the links window of an object with links
    dofRecord = 8,      // write the deletion record
    dofUnlockFirst = 16 // take the object lock without keeping it, release it just before deleting
};
// The flags of DeleteGroupWithCheck: interactive callers pass 3, automation 0.
enum TDeleteGroupFlags : int { dgfInteractive = 1, dgfRecord = 2 };

// Every deletion of a catalogue object from a window or from automation: takes the delete module of
// the multi-user link and the object lock, asks where asked to, shows what else goes with the object,
// deletes inside an undo block and writes the deletion record. True only for a deletion that was
// committed; every other way out leaves the catalogue as it was.
bool DeleteObjectWithCheck(osys::Object* object, int flags, const QString& question = {});

// A tree group with everything under it; beforeDelete, when given, is called once with data just
// before the first element goes.
using TBeforeGroupDelete = std::function<void(void* data)>;
bool DeleteGroupWithCheck(osys::Object* group, int flags, const TBeforeGroupDelete& beforeDelete = {},
                          void* data = nullptr);

// The progress window that deletes the object with its dependants (modal): true when it ran to the
// end, false when it was stopped.
bool ShowDeleteObject(osys::Object* object);

// The deletion record of an object: its class's rights element, kind 3, its display value and, for a
// tree element in a group, "Родительская группа \"<path>\"".
TEventRecord DeletionRecord(osys::Object* object);

// The manager the delete modules start on; none: the program's own (tests give theirs).
void SetDeleteModuleManager(rc::TCustomRCManager* manager);
// The manager delete modules start on now: the test's, else the program's (none without its link).
rc::TCustomRCManager* DeleteModuleManager();

// Fills the catalogue window's deletion slots (start-up).
void RegisterDeleteChecks();
