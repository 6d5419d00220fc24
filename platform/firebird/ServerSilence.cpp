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
#include <mutex>
#include <netinet/in.h>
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
// - with a pump set, the first call of the watched thread that asks the server after it was quiet for a
//   moment (the first of an act: where a server that stopped answering meets the program) runs on a helper
//   thread, and the watched thread pumps while it waits: its windows paint, and an ending signal gives
//   the call up. The calls that follow it within the act run where they are made: handing each on would
//   cost a thread's waking, many times what most of them take. One of those that meets a server stopped
//   just then ends by the watchdog as before, without painting; an ending signal ends it as well;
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
// What the watched thread does while its call waits on the helper (used on that thread only), and whether
// a call of its is on the helper now (a call the pump's painting makes meanwhile just runs).
std::function<bool(int)> pump;
bool onHelper = false;
// When a call of the watched thread last asked the server, and how long the server must have been quiet
// for the next call to be handed on.
std::int64_t lastAsked = 0;
constexpr int kQuietMs = 100;
// The watched thread's statements executed and not fetched from since: their first fetch asks the server.
std::vector<FbHandle> fresh;
// A call waited for this long before the pump is first called: most calls end well within it.
constexpr int kPumpAfterMs = 50;
constexpr int kPumpEveryMs = 20;
// How long the watched thread spins for its call's end before it sleeps (a call answered at once ends
// sooner than a sleeping thread wakes); the helper sleeps at once between calls, which come once an act.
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

// The thread the watched thread's waiting calls run on while it pumps: one call at a time.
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

// The call on the helper, the watched thread pumping meanwhile; `giveUp` ends the call's wait (shuts its
// connection) when the pump says so or, with `mostMs`, once it waited that long.
IscStatus pumping(const std::function<IscStatus()>& call, int mostMs, const std::function<void()>& giveUp) {
    onHelper = true;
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
        if (!pump(int(std::min<std::int64_t>(waited, 1 << 30))) || (mostMs > 0 && waited >= mostMs)) {
            giveUp();
            givenUp = true;
        }
    }
    onHelper = false;
    if (pumped)
        pump(-1);
    return helper.result();
}

// An execution asks the server; the statement's first fetch after it does too, later ones mostly take the
// rows the client library holds already.
bool executed(const FbHandle* statement) {
    if (!statement || !onWatchedThread() || std::find(fresh.begin(), fresh.end(), *statement) != fresh.end())
        return true;
    // Statements executed and never fetched from (writes) leave the list, the oldest first.
    if (fresh.size() >= 64)
        fresh.erase(fresh.begin());
    fresh.push_back(*statement);
    return true;
}

bool firstFetch(const FbHandle* statement) {
    if (!statement || !onWatchedThread())
        return false;
    const auto found = std::find(fresh.begin(), fresh.end(), *statement);
    if (found == fresh.end())
        return false;
    fresh.erase(found);
    return true;
}

IscStatus cannotHandOn(IscStatus* status) {
    if (status) {
        status[0] = 1;
        status[1] = 335544382; // isc_random: the call cannot be handed on
        status[2] = 0;
    }
    return status ? status[1] : 1;
}

// Attachment parameter items of the client library's public interface.
constexpr char kDpbVersion1 = 1;
constexpr char kDpbConnectTimeout = 57;
// The client library's code of a network request that could not be completed.
constexpr IscStatus kNetworkError = 335544721;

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

std::intptr_t waitForServer(const std::function<std::intptr_t()>& call, bool mayHandOn) {
    if (!onWatchedThread() || onHelper)
        return call();
    const std::int64_t started = nowMs();
    callStarted.store(started);
    // Handed on only when the server was not heard from for a moment: a server that stops answering is
    // met by the first call of an act, and the hand-over, worth nothing to the many calls of a busy act
    // that follow, would cost each of them a thread's waking.
    const bool handOn = pump && mayHandOn && started - lastAsked >= kQuietMs;
    const IscStatus result = handOn ? pumping(call, 0, shutConnections) : call();
    callStarted.store(0);
    if (mayHandOn)
        lastAsked = nowMs();
    return result;
}

} // namespace platform::firebird

// The client library's calls that wait for the server, with the watched thread's wait marked. `handOn`: the
// call asks the server itself (rather than mostly answering from what the client library holds), worth
// running on the helper while the watched thread pumps.
#define VD_FB_WAITING(name, params, args, handOn)                                                            \
    extern "C" __attribute__((visibility("default"))) IscStatus name params {                                \
        using Call = IscStatus(*) params;                                                                    \
        static const auto call = reinterpret_cast<Call>(clientFunction(#name));                              \
        if (!call)                                                                                           \
            return cannotHandOn(status);                                                                     \
        return platform::firebird::waitForServer([&] { return call args; }, handOn);                         \
    }

VD_FB_WAITING(isc_dsql_execute,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short dialect, const void* in),
              (status, tr, st, dialect, in), executed(st))
VD_FB_WAITING(isc_dsql_execute2,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short dialect, const void* in,
               const void* out),
              (status, tr, st, dialect, in, out), executed(st))
VD_FB_WAITING(isc_dsql_fetch, (IscStatus * status, FbHandle* st, unsigned short dialect, const void* out),
              (status, st, dialect, out), firstFetch(st))
VD_FB_WAITING(isc_dsql_prepare,
              (IscStatus * status, FbHandle* tr, FbHandle* st, unsigned short length, const char* text,
               unsigned short dialect, void* out),
              (status, tr, st, length, text, dialect, out), true)
VD_FB_WAITING(isc_dsql_allocate_statement, (IscStatus * status, FbHandle* db, FbHandle* st), (status, db, st),
              false)
VD_FB_WAITING(isc_dsql_free_statement, (IscStatus * status, FbHandle* st, unsigned short option),
              (status, st, option), false)
VD_FB_WAITING(isc_dsql_describe, (IscStatus * status, FbHandle* st, unsigned short dialect, void* out),
              (status, st, dialect, out), false)
VD_FB_WAITING(isc_dsql_describe_bind, (IscStatus * status, FbHandle* st, unsigned short dialect, void* in),
              (status, st, dialect, in), false)
VD_FB_WAITING(isc_dsql_sql_info,
              (IscStatus * status, FbHandle* st, short itemsLength, const char* items, short bufferLength,
               char* buffer),
              (status, st, itemsLength, items, bufferLength, buffer), true)
VD_FB_WAITING(isc_commit_transaction, (IscStatus * status, FbHandle* tr), (status, tr), true)
VD_FB_WAITING(isc_rollback_transaction, (IscStatus * status, FbHandle* tr), (status, tr), true)
VD_FB_WAITING(isc_detach_database, (IscStatus * status, FbHandle* db), (status, db), true)
VD_FB_WAITING(isc_open_blob2,
              (IscStatus * status, FbHandle* db, FbHandle* tr, FbHandle* blob, void* id,
               unsigned short length, const unsigned char* parameters),
              (status, db, tr, blob, id, length, parameters), true)
VD_FB_WAITING(isc_create_blob2,
              (IscStatus * status, FbHandle* db, FbHandle* tr, FbHandle* blob, void* id, short length,
               const char* parameters),
              (status, db, tr, blob, id, length, parameters), true)
VD_FB_WAITING(isc_get_segment,
              (IscStatus * status, FbHandle* blob, unsigned short* got, unsigned short length, char* buffer),
              (status, blob, got, length, buffer), false)
VD_FB_WAITING(isc_put_segment,
              (IscStatus * status, FbHandle* blob, unsigned short length, const char* buffer),
              (status, blob, length, buffer), false)
VD_FB_WAITING(isc_close_blob, (IscStatus * status, FbHandle* blob), (status, blob), true)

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
    const bool mine = onWatchedThread() && !onHelper;
    // Asked to end: no new wait begins.
    if (mine && pump && !pump(0)) {
        if (status) {
            status[0] = 1;
            status[1] = kNetworkError;
            status[2] = 0;
        }
        return kNetworkError;
    }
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
