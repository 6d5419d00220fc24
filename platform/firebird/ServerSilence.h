#pragma once

// How long the program waits for a Firebird server that took its connection and then stopped answering
// (a hung server, a host that drops the packets of an open connection). The client library waits for an
// answer without end: the kernel of a hung server's host still acknowledges every packet, so no keepalive
// of the network sees it. Bounded, a call that hears nothing for that long fails as a lost connection,
// which the program already tells and recovers from.
namespace platform::firebird {

// Seconds a connection of this process made after this call waits for its server's answer, to a call
// and to the connection's own start; 0 puts the client library's unbounded wait back.
void setServerSilenceBound(int seconds);
int serverSilenceBound();

} // namespace platform::firebird
