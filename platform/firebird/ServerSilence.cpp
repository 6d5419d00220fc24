#include "platform/firebird/ServerSilence.h"
#include "platform/firebird/ServerWait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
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
//   acknowledges every packet, so no keepalive of the network ends the wait.

namespace {

std::atomic<int> boundSeconds{0};
std::atomic<pthread_t> watched{};
std::atomic<bool> watching{false};
// Since when (steady clock, ms) the watched thread waits in a call; 0 when it waits in none.
std::atomic<std::int64_t> callStarted{0};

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

void watch() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t started = callStarted.load();
        const int seconds = boundSeconds.load();
        if (started == 0 || seconds <= 0 || nowMs() - started < std::int64_t(seconds) * 1000)
            continue;
        const std::lock_guard lock(connectionsMutex);
        for (const Connection& c : connections) {
            if (!stillThe(c))
                continue;
            shutdown(c.fd, SHUT_RDWR);
        }
        connections.clear();
        callStarted.store(0);
    }
}

using IscStatus = std::intptr_t;
using FbHandle = unsigned int;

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

ServerWait::ServerWait() : mine_(watching.load() && pthread_equal(watched.load(), pthread_self())) {
    if (mine_)
        callStarted.store(nowMs());
}

ServerWait::~ServerWait() {
    if (mine_)
        callStarted.store(0);
}

} // namespace platform::firebird

// The client library's calls that wait for the server, handed on with the watched thread's wait marked.
#define VD_FB_WAITING(name, params, args)                                                                    \
    extern "C" __attribute__((visibility("default"))) IscStatus name params {                                \
        using Call = IscStatus(*) params;                                                                    \
        static const auto call = reinterpret_cast<Call>(clientFunction(#name));                              \
        if (!call)                                                                                           \
            return cannotHandOn(status);                                                                     \
        const platform::firebird::ServerWait waiting;                                                        \
        return call args;                                                                                    \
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

extern "C" __attribute__((visibility("default"))) IscStatus
isc_attach_database(IscStatus* status, short nameLength, const char* name, FbHandle* database,
                    short parametersLength, const char* parameters) {
    using Attach = IscStatus (*)(IscStatus*, short, const char*, FbHandle*, short, const char*);
    static const auto attach = reinterpret_cast<Attach>(clientFunction("isc_attach_database"));
    if (!attach)
        return cannotHandOn(status);
    const int seconds = boundSeconds.load();
    if (seconds <= 0)
        return attach(status, nameLength, name, database, parametersLength, parameters);
    std::vector<char> bounded;
    if (parametersLength > 0 && parameters)
        bounded.assign(parameters, parameters + parametersLength);
    else
        bounded.push_back(kDpbVersion1);
    bounded.insert(bounded.end(), {kDpbConnectTimeout, 4, char(seconds & 0xff), char((seconds >> 8) & 0xff),
                                   char((seconds >> 16) & 0xff), char((seconds >> 24) & 0xff)});
    const bool mine = watching.load() && pthread_equal(watched.load(), pthread_self());
    const QSet<int> before = mine ? networkStreams() : QSet<int>();
    const IscStatus result =
        attach(status, nameLength, name, database, short(bounded.size()), bounded.data());
    if (!mine || (status && status[0] == 1 && status[1] != 0))
        return result;
    const std::lock_guard lock(connectionsMutex);
    for (const int fd : networkStreams() - before) {
        Connection c{fd, {}, sizeof(sockaddr_storage)};
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&c.peer), &c.peerSize) == 0)
            connections.push_back(c);
    }
    return result;
}
