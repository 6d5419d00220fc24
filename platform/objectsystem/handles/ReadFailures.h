#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace osys {

// Where the handles report a read the database did not answer (another program's lock, a lost
// connection), program-wide. A handle whose evaluation meets one keeps what it gave before (none when
// its root, expression or variables changed meanwhile: that was for another context) and reports it
// once per user's act (userActed), until one of its reads succeeds; it reads again at the user's next step in
// any window of the program (a key, a click) or at the next change of what it read, never at each read of a
// view in between. Called from inside the read: the reporter only takes note and tells later. Unset, the
// failure is traced alone.
void setReadFailureReporter(std::function<void(const std::exception_ptr&)> reporter);

// Hands a read failure met while a view draws (a model's data, a tree node's text, a follower's display)
// to the reporter: the view shows nothing for it, and the program tells it after the event. Any other
// error, or no reporter set, is left to the caller's trace. Answers whether it was handed on.
bool reportReadFailure(const std::exception_ptr& failure);

// Runs `reread` at the user's next step in any window of the program (a key, a click), as the handles
// read again after a failed read: a view that drew nothing for a read the database did not answer reads
// it then, not at each repaint in between. Dropped when `context` is gone by then.
void rereadAtUsersNextStep(QObject* context, std::function<void()> reread);

// The user's next act as the program sees it (a key or a click in one of its windows, a message's own
// keys not counted): a handle that failed and reported it reports its next failure again, for the wait
// that act went through is a new one and is told.
void userActed();

} // namespace osys
