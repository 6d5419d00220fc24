#pragma once

#include <cstdint>
#include <functional>

// A call into the client library that may wait for the server (ServerSilence.cpp). On the thread the server
// silence bound was set on, the watchdog measures its wait and, with a pump set (setServerWaitPump), the
// wait for the server's answer inside it pumps: its windows paint and an ending signal ends the wait. A call
// the pump's painting makes meanwhile is refused (`status` set as for a statement the server refused; the
// connection and the call that waits are left as they are). Anywhere else the call just runs.
namespace platform::firebird {

std::intptr_t waitForServer(std::intptr_t* status, const std::function<std::intptr_t()>& call);

} // namespace platform::firebird
