#include "platform/system/TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace platform::system {

namespace {

// The pipe: [0] read by the notifier, [1] written by the handler. Both ends non-blocking: a handler
// must never wait, and a full pipe already holds a pending request.
int g_pipe[2] = {-1, -1};
// The last signal caught, 0 for none: kept for a program that ends before anything answers it.
volatile sig_atomic_t g_caught = 0;
// A wait ended because a signal was caught, until the signal was answered.
std::atomic<bool> g_endedWait{false};
// The program ends on a signal: cleared only with the application that ended.
std::atomic<bool> g_endingOnSignal{false};

void Notify() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

extern "C" void OnTerminationSignal(int signal) {
    const int saved = errno;
    g_caught = signal;
    // Before the pipe is made the signal is only remembered; making the pipe passes it on.
    if (g_pipe[1] >= 0)
        Notify();
    errno = saved;
}

// What a session sends to end a program: the terminal closed (SIGHUP), Ctrl+C (SIGINT), a logout or a
// service manager (SIGTERM). All three end it the same way; only SIGKILL cannot be answered.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The signals this process answers: those not ignored when it started (a program started under nohup,
// or in the background of a shell without job control, was meant not to end by them).
const std::vector<int>& AnsweredSignals() {
    static const std::vector<int> answered = [] {
        std::vector<int> taken;
        for (const int signal : kEndingSignals) {
            struct sigaction current {};
            if (signal != SIGTERM && ::sigaction(signal, nullptr, &current) == 0 &&
                !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
                continue;
            taken.push_back(signal);
        }
        return taken;
    }();
    return answered;
}

bool HandlerInPlace() {
    for (const int signal : AnsweredSignals()) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != &OnTerminationSignal)
            return false;
    }
    return true;
}

bool PutHandler() {
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool put = true;
    for (const int signal : AnsweredSignals())
        put = ::sigaction(signal, &action, nullptr) == 0 && put;
    return put;
}

} // namespace

bool catchEndingSignals() {
    if (g_pipe[1] >= 0)
        return HandlerInPlace();
    // The handler first, then the pipe: a signal between the two is remembered and passed on below.
    const bool put = PutHandler();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    if (g_caught != 0)
        Notify();
    return put;
}

void endingSignalsToDefault() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : AnsweredSignals())
        ::sigaction(signal, &action, nullptr);
    // One that came meanwhile ends the program now, as it would have without the handler.
    if (const int caught = g_caught)
        ::raise(caught);
}

TerminationSignal& TerminationSignal::instance() {
    static TerminationSignal* signal = new TerminationSignal; // lives as long as the process
    return *signal;
}

TerminationSignal::~TerminationSignal() = default;

bool TerminationSignal::install() {
    if (!notifier_) {
        if (!QCoreApplication::instance())
            return false;
        if (!catchEndingSignals() && g_pipe[0] < 0)
            return false;
        // A signal caught since the program began is in the pipe already: it is answered once the
        // loop turns.
        notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }
    installed_ = PutHandler();
    return installed_;
}

bool TerminationSignal::reinstall() {
    if (!installed_ || HandlerInPlace())
        return false;
    PutHandler();
    return true;
}

void TerminationSignal::drain() {
    char buffer[64];
    bool any = false;
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        emit received();
}

void reinstallTerminationHandler() {
    // Nothing to put back before install(): no object is made for a program that never asked.
    if (g_pipe[0] >= 0)
        TerminationSignal::instance().reinstall();
}

bool endingSignalWaiting() {
    if (g_pipe[0] < 0)
        return false;
    pollfd waiting{g_pipe[0], POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

bool endingSignalEndsWait() {
    if (g_endedWait.load() || g_endingOnSignal.load())
        return true;
    if (!endingSignalWaiting())
        return false;
    g_endedWait.store(true);
    return true;
}

bool endingSignalEndedAWait() {
    return g_endedWait.load() || g_endingOnSignal.load();
}

void noteEndedWait(bool ended) {
    g_endedWait.store(ended);
}

void noteEndingOnSignal(bool ending) {
    g_endingOnSignal.store(ending);
}

bool endingOnSignal() {
    return g_endingOnSignal.load();
}

} // namespace platform::system
