#include "platform/firebird/LockTimeout.h"
#include "platform/firebird/ServerWait.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>

// Qt's driver starts its transactions through isc_start_transaction without a parameter block. The
// process's own isc_start_transaction comes first in the lookup of the driver's calls (this library is
// loaded with the program, the client library later with the driver): it gives those transactions the
// client library's default parameters plus a lock timeout, and hands them on to the client library's.

namespace {

std::atomic<int> timeoutSeconds{0};
// NoLockWait scopes alive on this thread.
thread_local int noLockWait = 0;

using IscStatus = std::intptr_t;
// The client library's handle type on 64-bit Linux.
using FbHandle = unsigned int;
using StartTransaction = IscStatus (*)(IscStatus*, FbHandle*, short, ...);

// Transaction parameter items of the client library's public interface.
constexpr char kTpbVersion3 = 3;
constexpr char kTpbConcurrency = 2;
constexpr char kTpbWait = 6;
constexpr char kTpbNoWait = 7;
constexpr char kTpbWrite = 9;
constexpr char kTpbLockTimeout = 21;

StartTransaction clientStartTransaction() {
    static const StartTransaction found = [] {
        void* library = dlopen("libfbclient.so.2", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            library = dlopen("libfbclient.so", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<StartTransaction>(dlsym(library, "isc_start_transaction"))
                       : nullptr;
    }();
    return found;
}

} // namespace

namespace platform::firebird {

void setLockTimeout(int seconds) {
    timeoutSeconds.store(seconds > 0 ? seconds : 0);
}

int lockTimeout() {
    return timeoutSeconds.load();
}

NoLockWait::NoLockWait() {
    ++noLockWait;
}

NoLockWait::~NoLockWait() {
    --noLockWait;
}

} // namespace platform::firebird

extern "C" __attribute__((visibility("default"))) IscStatus
isc_start_transaction(IscStatus* status, FbHandle* transaction, short count, ...) {
    const StartTransaction start = clientStartTransaction();
    // Qt's driver starts a transaction over one database; that is all this process starts.
    if (!start || count != 1) {
        if (status) {
            status[0] = 1;
            status[1] = 335544382; // isc_random: the call cannot be handed on
            status[2] = 0;
        }
        return status ? status[1] : 1;
    }
    va_list items;
    va_start(items, count);
    FbHandle* database = va_arg(items, FbHandle*);
    const int length = va_arg(items, int);
    const char* parameters = va_arg(items, const char*);
    va_end(items);
    if (length == 0 && noLockWait > 0) {
        // The client library's defaults, with no wait for another's lock.
        const char noWait[] = {kTpbVersion3, kTpbWrite, kTpbConcurrency, kTpbNoWait};
        return platform::firebird::waitForServer(
            status, [&] { return start(status, transaction, 1, database, int(sizeof noWait), noWait); });
    }
    const int seconds = timeoutSeconds.load();
    if (length != 0 || seconds <= 0)
        return platform::firebird::waitForServer(
            status, [&] { return start(status, transaction, 1, database, length, parameters); });
    // The client library's defaults (a snapshot that writes and waits), the wait bounded.
    const char bounded[] = {kTpbVersion3,
                            kTpbWrite,
                            kTpbConcurrency,
                            kTpbWait,
                            kTpbLockTimeout,
                            4,
                            char(seconds & 0xff),
                            char((seconds >> 8) & 0xff),
                            char((seconds >> 16) & 0xff),
                            char((seconds >> 24) & 0xff)};
    return platform::firebird::waitForServer(
        status, [&] { return start(status, transaction, 1, database, int(sizeof bounded), bounded); });
}
