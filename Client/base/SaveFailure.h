#pragma once

// A command's failure as the user reads it: a save the database refused is said in the program's words
// (never the driver's text or a class key), with what was not saved and that the edit was taken back.

#include <QString>
#include <exception>

// The text for the user. what names what was not saved (an object's name as the user knows it; empty
// when there is nothing to name). A failure that is not a refused save keeps its own message.
QString FailureText(const std::exception& e, const QString& what = {});

// Why the save failed, in the same words, without what follows it in FailureText: for a caller that
// still holds the work and asks the user what to do with it.
QString RefusalReason(const std::exception& e);

// Shows the failure once (ShowError with FailureText). A save that failed because the connection is
// lost goes to the application's handler instead, which reconnects and says so.
void ShowCommandFailure(const std::exception& e, const QString& what = {});
