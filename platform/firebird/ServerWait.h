#pragma once

// The mark of a call into the client library that waits for the server (ServerSilence.cpp): while it lives
// on the thread the server silence bound was set on, the watchdog measures that call's wait.
namespace platform::firebird {

class ServerWait {
public:
    ServerWait();
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

private:
    bool mine_;
};

} // namespace platform::firebird
