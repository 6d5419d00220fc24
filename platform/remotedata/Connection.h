#pragma once

#include "platform/automation/Dispatch.h"

#include <QString>
#include <QUuid>
#include <memory>

namespace remotedata {

namespace detail {
struct Channel;
}

// The client end of the remote-data protocol (Protocol.h): one persistent TCP connection to a server
// object. Everything happens on the thread that opened the connection, synchronously: a call sends its
// message and waits for the answer (no event loop runs meanwhile, so calls never overlap). A call that
// gets no answer in time fails with hrTimeout; a connection that breaks fails the call with
// hr::RpcServerUnavailable. Either way the connection is closed, so a late answer can never be taken
// for the answer to a later call; objects of a closed connection fail every call.
class Connection {
public:
    static constexpr int defaultConnectTimeout = 15000; // ms
    static constexpr int defaultCallTimeout = 120000;   // ms

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectTimeout(int ms);
    int connectTimeout() const;
    void setCallTimeout(int ms);
    int callTimeout() const;

    // Connects and asks for the server object of the class. Throws automation::Error: the server
    // cannot be reached (hr::RpcServerUnavailable), does not answer in time (hrTimeout) or does not
    // serve the class (its code). An open connection is closed first.
    void open(const QString& host, quint16 port, const QUuid& serverClass);
    void close();
    // Whether the connection is open; notices a peer that has closed it (and closes it then).
    bool isOpen();
    // The server object (a late-bound proxy); empty when the connection is not open.
    automation::DispatchPtr server() const;

private:
    std::shared_ptr<detail::Channel> channel_;
};

} // namespace remotedata
