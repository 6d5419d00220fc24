#pragma once

#include <functional>

class QDialog;
class QString;
class TUndoManager;

// Runs the dialog modally inside one undo block of the manager (none: without): the block is saved
// when committed() answers true after the dialog closed, dropped otherwise, and dropped when the
// dialog raises. A save the database refuses takes the whole visit back and is told to the user here
// (once); the answer is then false, and the caller must not use what the visit made.
bool ExecInUndoBlock(QDialog& dialog, TUndoManager* undo, const std::function<bool()>& committed);
// Ends the outermost block of a visit whose window is closed already: saved when committed() answers true,
// dropped otherwise. A save the database does not take (or a failure of committed()) is told to the user
// here, once, in the program's words (taken back, or kept for the write once the database is free); the
// answer is then false.
bool EndVisitBlock(TUndoManager* undo, const std::function<bool()>& committed);
// Runs the change in one undo block of the manager (none: without), saved at its end when it is the
// outermost block. A failure of the change or of the save takes the change back and is told once,
// naming what was not saved as the user knows it; the answer is then false.
bool ChangeInUndoBlock(TUndoManager* undo, const QString& what, const std::function<void()>& change);
// Commits the block an open dialog holds, before the dialog ends: true when it is saved. A save the
// database does not take now (refused, held by another writer, the connection lost) takes the whole
// block back (nothing is left for a later write), is told once in the program's words, and a new block
// is begun, so that the dialog stays open with the user's input and its Cancel takes back what it
// applies again; false. When even that block cannot begin, the manager is left outside any block
// (InChanges() false) and the dialog must close.
bool CommitDialogBlock(TUndoManager* undo);
// Whether a window that was not committed may close: true when its block holds no changes or the user
// agrees to drop them.
bool MayCloseDiscarding(TUndoManager* undo);
