#include "platform/firebird/ServerSilence.h"
#include "platform/firebird/ServerWait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Qt's driver calls the client library's functions by name. The process's own functions of those names come
// first in the lookup of the driver's calls (as its isc_start_transaction does) and hand each call on to the
// client library's:
// - isc_attach_database adds the connect timeout to the attachment's parameters (a server that takes the
//   network connection and never answers its start), and notes the connection's socket: the one stream
//   socket of the network the attachment opened, with the address it reached;
// - every call that waits for the server marks, while it runs on the thread that set the bound, when it
//   began. A watchdog thread shuts down the noted sockets of a call that has heard nothing for longer than
//   the bound: the client library's wait then ends as on a dropped connection, which the program tells and
//   recovers from. The client library has no such bound of its own, and a hung server's host still
//   acknowledges every packet, so no keepalive of the network ends the wait;
// - with a pump set, every call of the watched thread runs where it is made, and the wait for the server's
//   answer inside it is the pump's: the client library waits for the answer in poll(), and the process's own
//   poll() comes first there too. While a call of the watched thread is under way its poll() waits in short
//   slices and calls the pump between them: its windows paint, and an ending signal gives the call up. A
//   call the server answers at once costs nothing more; handing each call to another thread instead would
//   cost a thread's waking (two on a busy machine), many times what most calls take. The pump's painting
//   may not ask the server itself: the client library would send that call on the connection whose answer
//   is awaited further down the same thread, inside its own wait. Such a call is refused at once, the
//   client library never entered, and the call that waits goes on waiting: a server that answers it after
//   a pause leaves the connection whole;
// - an attachment of the watched thread runs on a helper thread while the watched thread pumps (the
//   connection's start, with its own timeout, is not a call under way); a call the painting makes
//   meanwhile is refused the same way;
// - once the server was taken for silent, an attachment is tried for a moment only until one is made: a
//   silent server takes the connection and never answers its start, and each try of a reconnection would
//   otherwise wait the whole bound again.

namespace {

using IscStatus = std::intptr_t;
using FbHandle = unsigned int;

std::atomic<int> boundSeconds{0};
std::atomic<pthread_t> watched{};
std::atomic<bool> watching{false};
// Since when (steady clock, ms) the watched thread waits in a call; 0 when it waits in none.
std::atomic<std::int64_t> callStarted{0};
// Whether the process was asked to end: a watched call waiting for the server is then given up at once.
std::atomic<bool (*)()> endingAsked{nullptr};
// A call is given up for that only once it waited this long: one the server answers at once is let end,
// so that the program's end finds its connection whole.
constexpr int kEndingGraceMs = 500;
// Set when a call heard nothing for the bound or was given up, cleared by the next attachment made.
std::atomic<bool> silent{false};
// How long an attachment is tried while the server is taken for silent: the client library counts its
// timeout in whole seconds, and the watched thread ends the try sooner (a server that answers takes an
// attachment in a small part of that), so that the window it holds is never still for a second.
constexpr int kBriefAttachSeconds = 1;
constexpr int kBriefAttachMostMs = 700;
// What the watched thread does while its call waits (used on that thread only); whether the pump runs
// now (inside a call's wait or an attachment's: every call of the thread is refused meanwhile), and
// whether it was called during the call under way.
std::function<bool(int)> pump;
bool inPump = false;
bool pumpedInCall = false;
// Since when (steady clock, ms) a call of this thread waits in the client library, on the watched thread
// only; 0 elsewhere and between calls. The process's poll() asks it first of all.
thread_local std::int64_t callSince = 0;
// A call waited for this long before the pump is first called: most calls end well within it.
constexpr int kPumpAfterMs = 50;
constexpr int kPumpEveryMs = 20;
// How long the watched thread spins for its attachment's end before it sleeps (a server that answers at
// once ends it sooner than a sleeping thread wakes); the helper sleeps at once between attachments.
constexpr int kCallSpinUs = 1000;
constexpr int kNextCallSpinUs = 0;

struct Connection {
    int fd;
    sockaddr_storage peer;
    socklen_t peerSize;
};
std::mutex connectionsMutex;
std::vector<Connection> connections;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void* clientFunction(const char* name) {
    static void* library = [] {
        void* found = dlopen("libfbclient.so.2", RTLD_LAZY | RTLD_NOLOAD);
        return found ? found : dlopen("libfbclient.so", RTLD_LAZY | RTLD_NOLOAD);
    }();
    return library ? dlsym(library, name) : nullptr;
}

// The process's open stream sockets of the network (IPv4 and IPv6).
QSet<int> networkStreams() {
    QSet<int> found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int fd = entry.toInt(&number);
        if (!number || !QFile::symLinkTarget(fds.filePath(entry)).contains(QLatin1String("socket:")))
            continue;
        int domain = 0;
        int type = 0;
        socklen_t size = sizeof domain;
        if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
            continue;
        size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
            continue;
        if ((domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM)
            found.insert(fd);
    }
    return found;
}

// Whether the descriptor still is the noted connection (a closed one's number may have been given to
// another socket since).
bool stillThe(const Connection& c) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return getpeername(c.fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && size == c.peerSize &&
           std::memcmp(&peer, &c.peer, size) == 0;
}

// Shuts the noted connections down: their calls end as on a dropped connection. The server is taken for
// silent from then on.
void shutConnections() {
    silent.store(true);
    const std::lock_guard lock(connectionsMutex);
    for (const Connection& c : connections) {
        if (!stillThe(c))
            continue;
        shutdown(c.fd, SHUT_RDWR);
    }
    connections.clear();
}

void watch() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t started = callStarted.load();
        const int seconds = boundSeconds.load();
        if (started == 0 || seconds <= 0)
            continue;
        const auto ended = endingAsked.load();
        const std::int64_t waited = nowMs() - started;
        if (waited < std::int64_t(seconds) * 1000 && !(waited >= kEndingGraceMs && ended && ended()))
            continue;
        shutConnections();
        callStarted.store(0);
    }
}

// Spins for at most `us` microseconds until `ready` holds: true when it did. A thread put to sleep and
// woken again costs far more than that on a busy machine, and most calls take less.
template <class Ready> bool spinUntil(int us, Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

// The thread the watched thread's attachments run on while it pumps: one at a time.
class Helper {
public:
    static Helper& instance() {
        static Helper* helper = new Helper; // lives as long as the process, as its thread does
        return *helper;
    }

    void start(const std::function<IscStatus()>* call) {
        call_ = call;
        done_.store(false, std::memory_order_relaxed);
        {
            const std::lock_guard lock(mutex_);
            pending_.store(true, std::memory_order_release);
        }
        changed_.notify_all();
    }
    // Waits at most `ms` for the call's end (spinning a moment first when `spin`); true once it ended.
    bool wait(int ms, bool spin) {
        const auto ended = [this] { return done_.load(std::memory_order_acquire); };
        if (spin && spinUntil(kCallSpinUs, ended))
            return true;
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), ended);
    }
    IscStatus result() const { return result_; }

private:
    Helper() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        for (;;) {
            const auto asked = [this] { return pending_.load(std::memory_order_acquire); };
            if (!spinUntil(kNextCallSpinUs, asked)) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, asked);
            }
            pending_.store(false, std::memory_order_relaxed);
            result_ = (*call_)();
            {
                const std::lock_guard lock(mutex_);
                done_.store(true, std::memory_order_release);
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> done_{false};
    const std::function<IscStatus()>* call_ = nullptr;
    IscStatus result_ = 0;
};

bool onWatchedThread() {
    return watching.load() && pthread_equal(watched.load(), pthread_self());
}

// The pump asked once with the time waited; the thread's calls are refused while it runs. It runs inside
// the client library's wait, whose frames nothing may unwind through (the event loop it turns takes the
// errors of what it runs): noexcept.
bool pumpOnce(std::int64_t waitedMs) noexcept {
    inPump = true;
    const bool goOn = pump(int(std::min<std::int64_t>(waitedMs, 1 << 30)));
    inPump = false;
    return goOn;
}

// The call on the helper, the watched thread pumping meanwhile; `giveUp` ends the call's wait (shuts its
// connection) when the pump says so or, with `mostMs`, once it waited that long.
IscStatus pumping(const std::function<IscStatus()>& call, int mostMs, const std::function<void()>& giveUp) {
    Helper& helper = Helper::instance();
    helper.start(&call);
    const std::int64_t started = nowMs();
    bool pumped = false;
    bool givenUp = false;
    bool first = true;
    while (!helper.wait(kPumpEveryMs, first)) {
        first = false;
        const std::int64_t waited = nowMs() - started;
        if (givenUp || waited < kPumpAfterMs)
            continue;
        pumped = true;
        if (!pumpOnce(waited) || (mostMs > 0 && waited >= mostMs)) {
            giveUp();
            givenUp = true;
        }
    }
    if (pumped)
        pump(-1);
    return helper.result();
}

// The client library's code of an error told by its text alone, and the status item of such a text.
constexpr IscStatus kRandom = 335544382;
constexpr IscStatus kArgString = 2;

IscStatus cannotHandOn(IscStatus* status) {
    if (status) {
        status[0] = 1;
        status[1] = kRandom; // the call cannot be handed on
        status[2] = 0;
    }
    return status ? status[1] : 1;
}

// Attachment parameter items of the client library's public interface.
constexpr char kDpbVersion1 = 1;
constexpr char kDpbConnectTimeout = 57;
// The client library's code of a network request that could not be completed.
constexpr IscStatus kNetworkError = 335544721;

// A call that fails as on a dropped connection, without reaching the client library.
IscStatus failedAsDropped(IscStatus* status) {
    if (status) {
        status[0] = 1;
        status[1] = kNetworkError;
        status[2] = 0;
    }
    return kNetworkError;
}

// A call the pump's painting makes while a call of the same thread waits for the server: it fails at once
// as a statement the server refused, with the reason in the client library's own form. Not as a lost
// connection (the connection is whole, and the call that waits goes on waiting), nor with the SQL code of
// a lock conflict (the client library's for an error told by its text alone), which the program's reads
// would wait out, painting, inside this wait: with the refusal's own code.
constexpr IscStatus kSqlError = 335544436; // followed by the SQL code the error is told by
constexpr IscStatus kArgNumber = 4;

IscStatus refusedInPump(IscStatus* status) {
    if (status) {
        const IscStatus refusal[] = {
            1,          kSqlError,
            kArgNumber, platform::firebird::kRefusedInServerWaitCode,
            1,          kRandom,
            kArgString, reinterpret_cast<IscStatus>(platform::firebird::kRefusedInServerWaitReason),
            0};
        std::copy(std::begin(refusal), std::end(refusal), status);
    }
    return kSqlError;
}

} // namespace

namespace platform::firebird {

void setServerSilenceBound(int seconds) {
    boundSeconds.store(seconds > 0 ? seconds : 0);
    if (seconds <= 0)
        return;
    watched.store(pthread_self());
    if (!watching.exchange(true))
        std::thread(watch).detach();
}

int serverSilenceBound() {
    return boundSeconds.load();
}

void setServerWaitEnding(bool (*asked)()) {
    endingAsked.store(asked);
}

void setServerWaitPump(std::function<bool(int)> waiting) {
    pump = std::move(waiting);
}

bool serverTakenSilent() {
    return silent.load();
}

bool serverCallsRefused() {
    return inPump && onWatchedThread();
}

std::intptr_t waitForServer(std::intptr_t* status, const std::function<std::intptr_t()>& call) {
    if (!onWatchedThread())
        return call();
    if (inPump)
        return refusedInPump(status);
    const std::int64_t started = nowMs();
    callStarted.store(started);
    callSince = started;
    const IscStatus result = call();
    callSince = 0;
    callStarted.store(0);
    if (pumpedInCall) {
        pumpedInCall = false;
        pump(-1);
    }
    return result;
}

} // namespace platform::firebird

// The client library's calls that may wait for the server, with the watched thread's wait marked.
#define VD_FB_WAITING(name, params, args)                                                                    \
    extern "C" __attribute__((visibility("default"))) IscStatus name params {                                \
        using Call = IscStatus(*) params;                                                                    \
        static const auto call = reinterpret_cast<Call>(clientFunction(#name));                              \
        if (!call)                                                                                           \
            return cannotHandOn(status);                                                                     \
        return platform::firebird::waitForServer(status, [&] { return call args; });                         \
    }

VD_FB_WAITING(isc_dsql_execute,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short dialect, const void* in),
              (status, tr, st, dialect, in))
VD_FB_WAITING(isc_dsql_execute2,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short dialect, const void* in,
               const void* out),
              (status, tr, st, dialect, in, out))
VD_FB_WAITING(isc_dsql_fetch, (IscStatus * status, FbHandle* st, unsigned short dialect, const void* out),
              (status, st, dialect, out))
VD_FB_WAITING(isc_dsql_prepare,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short length, const char* text,
               unsigned short dialect, void* out),
              (status, tr, st, length, text, dialect, out))
VD_FB_WAITING(isc_dsql_allocate_statement, (IscStatus * status, FbHandle* db, FbHandle* st), (status, db, st))
VD_FB_WAITING(isc_dsql_free_statement, (IscStatus * status, FbHandle* st, unsigned short option),
              (status, st, option))
VD_FB_WAITING(isc_dsql_describe, (IscStatus * status, FbHandle* st, unsigned short dialect, void* out),
              (status, st, dialect, out))
VD_FB_WAITING(isc_dsql_describe_bind, (IscStatus * status, FbHandle* st, unsigned short dialect, void* in),
              (status, st, dialect, in))
VD_FB_WAITING(isc_dsql_sql_info,
              (IscStatus * status, FbHandle* st, short itemsLength, const char* items, short bufferLength,
               char* buffer),
              (status, st, itemsLength, items, bufferLength, buffer))
VD_FB_WAITING(isc_commit_transaction, (IscStatus * status, FbHandle* tr), (status, tr))
VD_FB_WAITING(isc_rollback_transaction, (IscStatus * status, FbHandle* tr), (status, tr))
VD_FB_WAITING(isc_detach_database, (IscStatus * status, FbHandle* db), (status, db))
VD_FB_WAITING(isc_open_blob2,
              (IscStatus * status, FbHandle* db, FbHandle* tr, FbHandle* blob, void* id,
               unsigned short length, const unsigned char* parameters),
              (status, db, tr, blob, id, length, parameters))
VD_FB_WAITING(isc_create_blob2,
              (IscStatus * status, FbHandle* db, FbHandle* tr, FbHandle* blob, void* id, short length,
               const char* parameters),
              (status, db, tr, blob, id, length, parameters))
VD_FB_WAITING(isc_get_segment,
              (IscStatus * status, FbHandle* blob, unsigned short* got, unsigned short length, char* buffer),
              (status, blob, got, length, buffer))
VD_FB_WAITING(isc_put_segment,
              (IscStatus * status, FbHandle* blob, unsigned short length, const char* buffer),
              (status, blob, length, buffer))
VD_FB_WAITING(isc_close_blob, (IscStatus * status, FbHandle* blob), (status, blob))
// Qt's driver calls these for array columns and event notifications, which the program does not use:
// marked all the same, so that none of them is ever sent from the pump's painting.
VD_FB_WAITING(isc_array_lookup_bounds,
              (IscStatus * status, FbHandle* db, FbHandle* tr, const char* table, const char* column,
               void* desc),
              (status, db, tr, table, column, desc))
VD_FB_WAITING(isc_array_get_slice,
              (IscStatus * status, FbHandle* db, FbHandle* tr, void* id, const void* desc, void* slice,
               int* length),
              (status, db, tr, id, desc, slice, length))
VD_FB_WAITING(isc_array_put_slice,
              (IscStatus * status, FbHandle* db, FbHandle* tr, void* id, const void* desc, void* slice,
               int* length),
              (status, db, tr, id, desc, slice, length))
VD_FB_WAITING(isc_que_events,
              (IscStatus * status, FbHandle* db, int* id, short length, const unsigned char* events,
               void (*callback)(void*, unsigned short, const unsigned char*), void* argument),
              (status, db, id, length, events, callback, argument))
VD_FB_WAITING(isc_cancel_events, (IscStatus * status, FbHandle* db, int* id), (status, db, id))

extern "C" __attribute__((visibility("default"))) IscStatus
isc_attach_database(IscStatus* status, short nameLength, const char* name, FbHandle* database,
                    short parametersLength, const char* parameters) {
    using Attach = IscStatus (*)(IscStatus*, short, const char*, FbHandle*, short, const char*);
    static const auto attach = reinterpret_cast<Attach>(clientFunction("isc_attach_database"));
    if (!attach)
        return cannotHandOn(status);
    const int bound = boundSeconds.load();
    if (bound <= 0)
        return attach(status, nameLength, name, database, parametersLength, parameters);
    const bool mine = onWatchedThread();
    if (mine && inPump)
        return refusedInPump(status);
    // Asked to end: no new wait begins.
    if (mine && pump && !pump(0))
        return failedAsDropped(status);
    const int seconds = silent.load() ? kBriefAttachSeconds : bound;
    std::vector<char> bounded;
    if (parametersLength > 0 && parameters)
        bounded.assign(parameters, parameters + parametersLength);
    else
        bounded.push_back(kDpbVersion1);
    bounded.insert(bounded.end(), {kDpbConnectTimeout, 4, char(seconds & 0xff), char((seconds >> 8) & 0xff),
                                   char((seconds >> 16) & 0xff), char((seconds >> 24) & 0xff)});
    const QSet<int> before = mine ? networkStreams() : QSet<int>();
    const auto call = [&] {
        return attach(status, nameLength, name, database, short(bounded.size()), bounded.data());
    };
    // The client library's own timeout ends the attachment; should it not, the sockets it opened are shut
    // a moment after.
    const auto giveUp = [&before] {
        silent.store(true);
        for (const int fd : networkStreams() - before)
            shutdown(fd, SHUT_RDWR);
    };
    const std::int64_t started = nowMs();
    const int mostMs = seconds == kBriefAttachSeconds ? kBriefAttachMostMs : seconds * 1000 + 1000;
    const IscStatus result = mine && pump ? pumping(call, mostMs, giveUp) : call();
    if (status && status[0] == 1 && status[1] != 0) {
        // Nothing heard for the whole timeout: the server takes connections and answers none.
        if (mine && nowMs() - started >= std::int64_t(seconds) * 1000 - 200)
            silent.store(true);
        return result;
    }
    if (!mine)
        return result;
    silent.store(false);
    const std::lock_guard lock(connectionsMutex);
    for (const int fd : networkStreams() - before) {
        Connection c{fd, {}, sizeof(sockaddr_storage)};
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&c.peer), &c.peerSize) == 0)
            connections.push_back(c);
    }
    return result;
}

// The client library waits for its server's answer here. Outside a call of the watched thread (and
// inside the pump's own event loop) it is the C library's poll(); inside one, the wait is cut into slices
// and the pump called between them once the call waited a moment.
extern "C" __attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (callSince == 0 || timeout == 0 || inPump || !pump)
        return real(fds, count, timeout);
    const std::int64_t began = nowMs();
    bool givenUp = false;
    for (;;) {
        const std::int64_t now = nowMs();
        std::int64_t slice = std::max<std::int64_t>(kPumpAfterMs - (now - callSince), kPumpEveryMs);
        if (timeout > 0)
            slice = std::min<std::int64_t>(slice, began + timeout - now);
        if (slice <= 0)
            return 0;
        const int ready = real(fds, count, int(slice));
        if (ready != 0)
            return ready;
        const std::int64_t waited = nowMs() - callSince;
        if (givenUp || waited < kPumpAfterMs)
            continue;
        pumpedInCall = true;
        // Given up: the connection is shut, and the wait ends as on a dropped one.
        if (!pumpOnce(waited)) {
            shutConnections();
            givenUp = true;
        }
    }
}
