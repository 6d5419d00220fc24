#pragma once

#include "platform/sql/SqlEngine.h"

#include <QPointer>
#include <QSqlDatabase>
#include <functional>
#include <utility>

// How a read waits for another program that holds the database: the object system's reads and the
// statements the program runs directly alike, so that a window never freezes inside the database while
// another's waits with its window painting.
namespace platform::sql {

// The wait of the reads of a connection, shared by everything that reads through it: asked with the
// tries refused so far, it waits a moment (letting the window paint) and answers true to have the read
// try again, false to let it fail; asked with 0 once a read that waited is done. An empty wait takes it
// away.
void setReadWait(const QSqlDatabase& connection, std::function<bool(int refused)> wait);

// The connection's read wait: empty when none is set, and while a save of the connection runs (a save
// waits for the other writer itself).
std::function<bool(int refused)> readWaitOf(const QSqlDatabase& connection);

// While it lives, the reads of the connection do not wait: they are a save's.
class NoReadWait {
public:
    explicit NoReadWait(const QSqlDatabase& connection);
    ~NoReadWait();
    NoReadWait(const NoReadWait&) = delete;
    NoReadWait& operator=(const NoReadWait&) = delete;

private:
    QPointer<QObject> state_;
};

// A lock of a moment (another program's short write) passes inside the first try of a read; a longer
// one is waited for by the read's wait, outside the database, where the window can paint. Later tries
// give up at once.
inline constexpr int kFirstTryLockWaitMs = 250;
inline constexpr int kRetryLockWaitMs = 20;

// The try (told whether it is a second or later one) again while it meets another writer's lock and
// the wait says to wait. Without a wait, the try once, as the connection waits by itself.
template <class Try>
auto waitingForOthers(const QSqlDatabase& db, Engine engine, const std::function<bool(int)>& wait,
                      Try&& attempt) -> decltype(attempt(false)) {
    if (!wait)
        return attempt(false);
    int refused = 0;
    bool waited = false;
    struct Done {
        const std::function<bool(int)>& wait;
        const bool& waited;
        ~Done() {
            if (waited)
                wait(0);
        }
    } done{wait, waited};
    for (;;) {
        try {
            const BriefLockWait brief(db, refused == 0 ? kFirstTryLockWaitMs : kRetryLockWaitMs);
            return attempt(refused > 0);
        } catch (const SqlError& e) {
            if (!e.isConflict(engine) || !wait(++refused))
                throw;
            waited = true;
        }
    }
}

// A read of the connection under the connection's read wait. The try raises SqlError when the database
// refuses it.
template <class Try> auto readWaiting(const QSqlDatabase& db, Try&& attempt) -> decltype(attempt(false)) {
    return waitingForOthers(db, engineOf(db), readWaitOf(db), std::forward<Try>(attempt));
}

} // namespace platform::sql
