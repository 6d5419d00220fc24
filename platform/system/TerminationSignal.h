#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform::system {

// The signals that ask a program to end - SIGHUP (its terminal closed), SIGINT (Ctrl+C) and SIGTERM (a
// session's logout, a service manager, `kill`) - delivered as one Qt signal on the main thread: the
// handler only writes a byte into a pipe whose read end a QSocketNotifier watches, so everything the
// program does about it runs in the event loop like any other event. SIGHUP and SIGINT ignored when the
// process started (nohup, a background job) stay ignored.
//
// A client library may put a handler of its own in place when it starts (the Firebird client does on
// its first connection, and would then shut the program's connections down instead of letting it
// end): whoever opens such a connection calls reinstallTerminationHandler() afterwards.
//
//     TerminationSignal::instance().install();
//     QObject::connect(&TerminationSignal::instance(), &TerminationSignal::received, [] { ... });
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    static TerminationSignal& instance();
    ~TerminationSignal() override;

    // Makes the pipe and its notifier (once; needs the application object) and installs the handler.
    // False when the pipe or the handler could not be made.
    bool install();
    bool installed() const { return installed_; }
    // Puts the handler back in place when something replaced it; true when it had to.
    bool reinstall();

signals:
    // One per signal (several quickly after one another may come as one).
    void received();

private:
    TerminationSignal() = default;
    void drain();

    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

// The handler in place and the pipe made, with nothing of Qt: the first thing a program does, so that
// no moment of its start is left to the default action (which ends the program at once, in the middle
// of whatever it writes). A signal caught before install() waits in the pipe and is delivered as
// received() once the loop runs. False when the handler or the pipe could not be made.
bool catchEndingSignals();
// The default action back for a program that answers no signal after all (a command that only prints
// or registers): a signal caught since catchEndingSignals() ends the program now, as it would have.
void endingSignalsToDefault();

// The handler back in place after a library may have replaced it; nothing when it was never installed
// (tests and tools that did not ask for it).
void reinstallTerminationHandler();

// Whether an ending signal was caught and the loop has not answered it yet: for code that holds the main
// thread in a wait of its own and must end that wait at once to let the loop answer (without taking the
// signal from the loop).
bool endingSignalWaiting();
// What a wait that ends on an ending signal asks: true when one is waiting for the loop (noting that it
// ended a wait) or ended a wait already and was not answered yet (no new wait begins). Safe on any thread.
// Until whoever answers the signal says it is answered (noteEndedWait(false)), endingSignalEndedAWait()
// tells the act that waited so: it gives up without telling or asking anyone, since the program is ending.
bool endingSignalEndsWait();
bool endingSignalEndedAWait();
void noteEndedWait(bool ended);
// The program ends on the signal: whoever answered it let it end (nobody kept it working). From then on
// every wait gives up at once, one already waiting and every later one (endingSignalEndsWait and
// endingSignalEndedAWait answer true until noteEndingOnSignal(false), which only the end of the
// application that ended says): nobody is left to wait for, and the session writes only what it holds
// on its way out.
void noteEndingOnSignal(bool ending);
bool endingOnSignal();

} // namespace platform::system
