#pragma once
// The test programs' application object lets an error that a handler of an event raises go through Qt,
// so that a test fails on it. The program's own application object catches it there and hands it to the
// program's handler; a test that drives windows as the program runs them sets a handler here, and
// every error of an event goes to it while it is set.
#include <QObject>
#include <exception>
#include <functional>

namespace testsupport {

using TEventErrorHandler = std::function<void(QObject* receiver, const std::exception& error)>;

// Sets the handler (an empty one: errors go through Qt again) and answers the one it replaces.
TEventErrorHandler SetEventErrorHandler(TEventErrorHandler handler);

} // namespace testsupport
