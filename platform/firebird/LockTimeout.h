#pragma once

// How long a Firebird transaction of this process waits for a row (or a table) another transaction
// holds before its statement fails as a lock conflict. Qt's driver starts every transaction with the
// client library's defaults, which wait until the other transaction ends, however long: the program's
// window, its clients and its signals were held inside the database with it. Bounded, the statement
// comes back as the conflict the program already waits for itself (its wait window painting, at most
// the machine's wait for other writers), as it does on SQLite.
namespace platform::firebird {

// Seconds a transaction started after this call waits for another's lock; 0 puts the client library's
// unbounded wait back. The process's transactions all take it (the driver names none of its own).
void setLockTimeout(int seconds);
int lockTimeout();

// While it lives, a transaction this thread starts does not wait for another's lock at all: a statement
// meeting a held row fails at once as the lock conflict. For tries that come again by themselves (the
// automatic save): the lock timeout's wait would keep the window from the user's input at every try.
class NoLockWait {
public:
    NoLockWait();
    ~NoLockWait();
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;
};

} // namespace platform::firebird
