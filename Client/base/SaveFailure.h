#pragma once

// A command's failure as the user reads it: a save the database refused is said in the program's words
// (never the driver's text or a class key), with what was not saved and that the edit was taken back.

#include <QString>
#include <exception>
#include <functional>

// The text for the user. what names what was not saved (an object's name as the user knows it; empty
// when there is nothing to name). A failed read is said by ReadFailureText; any other failure that is not
// a refused save keeps its own message.
QString FailureText(const std::exception& e, const QString& what = {});

// Why the save failed, in the same words, without what follows it in FailureText: for a caller that
// still holds the work and asks the user what to do with it.
QString RefusalReason(const std::exception& e);

// A statement of a read the database did not answer (a save's refusal is no read failure): another
// writer's lock, a lost connection, a refused statement. Such a failure is never an answer ("not found",
// "none"): it travels up as it is and is said once in the program's words.
bool IsReadFailure(const std::exception& e);
// Any error of the database: a read or a save it turned down, the direct SQL's, a connection that failed.
bool IsDatabaseError(const std::exception& e);
// A database error of a call refused while another call of the thread waits for the database server's
// answer (made by a display drawn during the wait): met now, inside the painting, or handed on after the
// wait with the refusal's code. It draws nothing and is told nothing: the call that waits ends the act and
// tells what it met.
bool IsRefusedInServerWait(const std::exception& e);
// Such a refusal made by the program itself (a derived member the waiting call computes, read again by the
// painting), as the client library makes it for a call.
std::exception_ptr RefusalInServerWait();
// Whether a database error was handed to the user (told, or kept back as told already) since the user's
// last act: what a window's repaint or enabling meets afterwards is the same failure, not told again.
// A display that could not read keeps what it drew until then, and reads again once this is off.
bool DatabaseErrorHandedOn();
// How many were handed on so far: a tell kept for later is dropped when another came meanwhile.
int DatabaseErrorsHandedOn();
void NoteDatabaseErrorHandedOn(const std::exception& e);
// A statement run directly (the ids of new objects reserved) that met another program's lock.
bool IsLockedDirectFailure(const std::exception& e);
// A read failure that met another program's (or user's) lock: the same step may pass once it is done.
bool IsLockedReadFailure(const std::exception& e);
// Whether the message that another program holds the database is to be shown now: once for the user's act
// however many of its lists, steps and windows met the lock, again at the user's next act (no chain of
// messages each started by the one before).
bool TellLockedReadNow();
// The words for the user of a failed read: the lock, the lost connection (the caller found it lost), or a
// refused statement; never the driver's text.
QString ReadFailureText(const std::exception& e, bool connectionLost = false);

// The words for changes a refused save kept for a later write (nothing of them was taken back).
QString EarlierChangesKeptText();

// Shows the failure once (ShowError with FailureText). A save that failed because the connection is
// lost goes to the application's handler instead, which reconnects and says so.
void ShowCommandFailure(const std::exception& e, const QString& what = {});

// Runs a command's body that reads (a check before a step, a locate): a read the database did not answer
// is shown once by ShowCommandFailure and false returned, with the window left as it was for the user to
// repeat the step; any other error travels on.
bool RunReadingCommand(const std::function<void()>& body);
