#pragma once

// A switch for tests that makes saves fail as the database would on a full disk: the statement is
// refused with the engine's error, the save's transaction is rolled back and the caller gets the
// SaveError of a refused statement (`SaveError::Reason::Database`), by the very path a real refusal
// takes. Off until a test sets it; one switch for the whole process, so a test that drives windows
// need not reach the session's Persistence.
//
//     osys::persist::faults::refuseNextSave();
//     ...the user presses "Готово"...
//     EXPECT_EQ(osys::persist::faults::refused(), 1);
//     osys::persist::faults::clear();
//
// Counted are the statements a save writes with: the reservation of new objects' ids (its table
// BOLD_ID, before the save's transaction), then the inserts, updates and deletes of rows. Code that writes
// rows with its own SQL beside the saves (the sortament copier) asks the switch before each of its writes
// too.

#include <QString>
#include <QStringList>
#include <functional>

namespace osys::persist::faults {

// The first statement of the next save that writes anything is refused; later saves run.
void refuseNextSave();
// The nth statement (1: the next one) written by saves from now on is refused, once.
void refuseStatement(int n);
// Every statement writing to one of the tables (names as the mapping has them, ignoring case) is
// refused until the switch is cleared.
void refuseTables(const QStringList& tables);
// Off: saves run as usual; the counts start again.
void clear();
// Statements refused since the switch was last set or cleared.
int refused();
// Statements saves wrote (or tried to) since the switch was last set or cleared.
int statements();

// The save asks before it runs a statement: raises the engine's refusal when the switch says so.
void check(const QString& sql);

// The action runs once, when the next save has written its rows and is about to send its COMMIT: a test
// stops the server there, as one that hangs with the COMMIT on its way. Cleared by clear().
void beforeNextCommit(std::function<void()> action);
// The save calls this just before its COMMIT.
void committing();

} // namespace osys::persist::faults
