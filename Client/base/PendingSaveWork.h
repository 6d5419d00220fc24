#pragma once

#include <functional>

// The work edits queue for the save that writes them: objects to check, rename or rewrite before the
// write, flags the save's hooks raise while it writes. An edit whose save the database refused is taken
// back whole, and what it queued must go with it: otherwise the next save, of another edit, would do it
// (ask about objects the user never touched, write a change the user was told was undone). Every such
// queue registers here once; the undo manager drops them all when it takes a refused edit back.

// Registers the queue's drop; answers the key that unregisters it (a queue that lives as long as the
// program never does).
int RegisterPendingSaveWork(std::function<void()> drop);
void UnregisterPendingSaveWork(int key);
// Drops the work of every registered queue.
void DropPendingSaveWork();
