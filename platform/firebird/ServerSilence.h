#pragma once

#include <functional>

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

// What the thread that set the bound does while one of its calls waits for the server longer than a
// moment (every call, wherever in an act the server stops answering). The pump is called about every 20 ms
// with the milliseconds waited so far and lets the thread's windows paint, painting only: a call it makes
// into the client library meanwhile (serverCallsRefused) fails at once as a refused statement, never sent,
// and the call that waits goes on waiting. False gives the call up at once (its connection is shut and it
// fails as a lost one). Asked with 0 before a connection is opened
// (false opens none, at once), with -1 once a call it was called for is over. Empty: the thread waits inside
// the call.
void setServerWaitPump(std::function<bool(int waitedMs)> pump);

// Asked by the watchdog (on a thread of its own, about every 0.1 s) while a call of the thread that set the
// bound waits for the server: true gives a call that waited half a second up at once, as the pump's false
// does. For a process asked to end, whose wait inside a call the pump does not see.
void setServerWaitEnding(bool (*asked)());

// Whether the calling thread is inside the pump now: its calls to the server are refused, and a database
// error it meets is one of those refusals, of a display drawn meanwhile (drawn empty, told nothing: the
// call that waits ends the act and tells what it met).
bool serverCallsRefused();
// The SQL code such a refusal is told by, and its reason: the code is one of the program's own, which no
// server gives. The program's database errors keep the code they met wherever they are copied or handed on
// (a list that could not read keeps its error and hands it on once the wait is over), so the refusal is
// known by it after the wait too.
constexpr int kRefusedInServerWaitCode = -9904;
constexpr char kRefusedInServerWaitReason[] = "the connection waits for the server's answer to another call";

// Whether the server was taken for silent (a call heard nothing for the bound, or was given up) and no
// connection to it was opened since. Meanwhile a connection is tried for a moment only (a silent server
// takes the connection and never answers its start): the act that found the server silent, and every
// later one, ends within the bound and that moment, whatever reconnection it tries.
bool serverTakenSilent();

} // namespace platform::firebird
