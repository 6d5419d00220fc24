#pragma once

#include <cstdint>
#include <functional>

// A call into the client library that waits for the server (ServerSilence.cpp). On the thread the server
// silence bound was set on, the watchdog measures its wait; with a pump set (setServerWaitPump) and the
// server quiet for a moment before, the call runs on a helper thread while this thread pumps: its windows
// paint and an ending signal ends the wait. Anywhere else, or when it may not be handed on (a call answered
// mostly from what the client library holds), the call just runs.
namespace platform::firebird {

std::intptr_t waitForServer(const std::function<std::intptr_t()>& call, bool mayHandOn = true);

} // namespace platform::firebird
