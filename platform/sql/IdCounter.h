#pragma once

#include "platform/sql/SqlEngine.h"

#include <functional>

class QSqlDatabase;

namespace platform::sql {

// Reserves n consecutive object ids from the one counter in BOLD_ID and returns the first; the ids
// are the n values below the counter's new value. Unless typeCode is -1, a BOLD_OBJECT row of that
// type is inserted for each id. The counter is updated before it is read, so two writers never get
// the same ids. Outside a transaction of the caller the reservation runs in a short transaction of its
// own and is tried again (a bounded number of times, after a short random pause) when a concurrent
// reservation conflicts (Firebird reports an update conflict under snapshot isolation); another
// program's lock on a SQLite file, and another transaction holding the counter's row on Firebird past the
// transaction's lock timeout, are waited for by the connection's read wait where one is set (without one
// Firebird's held row is raised at once, for the caller to wait); inside the caller's transaction it is
// part of it and a conflict is raised (on Firebird once the connection's wait, where one is set, gave up).
// n = 0 only reads the counter.
// Raises SqlError; on failure no id is handed out. When given, inserted is told the number of
// BOLD_OBJECT rows written so far after each one (a progress display; a retry starts again at 1).
int reserveIds(QSqlDatabase& connection, int n, int typeCode = -1,
               const std::function<void(int inserted)>& inserted = {});

} // namespace platform::sql
