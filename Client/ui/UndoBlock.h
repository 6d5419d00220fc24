#pragma once

#include <functional>

class QDialog;
class TUndoManager;

// Runs the dialog modally inside one undo block of the manager (none: without): the block is saved
// when committed() answers true after the dialog closed, dropped otherwise, and dropped when the
// dialog raises. A save the database refuses takes the whole visit back and is told to the user here
// (once); the answer is then false, and the caller must not use what the visit made.
bool ExecInUndoBlock(QDialog& dialog, TUndoManager* undo, const std::function<bool()>& committed);
// Whether a window that was not committed may close: true when its block holds no changes or the user
// agrees to drop them.
bool MayCloseDiscarding(TUndoManager* undo);
