#pragma once
// The hostile walk: every window of the window table (and the catalogue window itself) opened as a
// user opens it, and each command it offers (its actions, its buttons, the keys of its trees and grids)
// pressed twice under each condition the program meets on a user's desk: nothing in the way, every save
// refused, the file held by another program, the user's own wizard open under the window (an edit
// block of another session), a full disk, a condition that changes while a dialog is open, and over a
// Firebird catalogue the server lost (ended before the command, started again after it), the rows held
// by another transaction and the server stopped (SIGSTOP, SIGCONT after). The windows a command opens are
// answered by a policy: Cancel, or the default button and OK to the end of a wizard with a name typed (a
// new one at the first press, one that exists at the second). Where the condition refuses a click in the
// catalogue window's tree, the command follows such a click, again after the condition ends, before any
// "Обновить". Keys, clicks and the events they bring are dispatched as the program's application object
// dispatches them: an error a handler raises goes to the program's handler, and what that tells the user is
// read. A window a modal window blocks (the catalogue window under the user's wizard) gets no key or click.
// After each step the oracles read what a user would see: the program alive, no exception caught by Qt,
// no message in the database driver's English, no success told before a refusal, the file unchanged by a
// refused step and by every later one (no refused change written or asked about later, nothing written
// between steps), no two objects of one kind and name under one parent in the file, the event loop turned
// within the budget during each press (a window that paints) and another client's read sent meanwhile over
// the session bus answered within it, no edit block left
// open, the catalogue window's commands enabled as before and the window's commands still reachable.
//
// Each step prints its name before it runs ("step 3.41: TfrmComposites · ActionToolBar · none · cancel"),
// so a crash names it, and so does SIGTERM or Ctrl+C, which end the walk at once wherever a step waits;
// VD_HOSTILE_STEP=3.41 runs that step alone, VD_HOSTILE_SEED and VD_HOSTILE_BUDGET (seconds for the whole
// run, 0: no limit) pick and bound the steps of a short pass, VD_HOSTILE_CONDITION ("file-held", or several
// separated by commas) walks those conditions only, VD_HOSTILE_HOLD bounds the rows held and the server
// stopped (seconds), VD_HOSTILE_PAINT_MS the event loop's stillness, VD_HOSTILE_COMMAND ("request:", several
// separated by "|") walks the commands that begin so. scripts/hostile-walk runs it from a terminal.
#include "testsupport/catalogue/app/WindowTable.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QWidget;

namespace hostile {

// Over a SQLite file: nothing in the way, every save refused, the file held by another program, the user's
// wizard open under the window, a full disk (the program's connection may not grow the file), and a
// condition that changes while the window's dialogs are open (the file free at the command, held by
// another program once a dialog shows, every save refused at the dialog's OK). Over a Firebird server:
// the server lost (ended), the rows of the catalogue held by another transaction (an uncommitted UPDATE
// on every row of every table of the catalogue), the server that stops answering (SIGSTOP, SIGCONT after).
// And a client that deletes the object the window shows while the user's command runs (as soon as a
// window of the command shows, else between the two presses): the catalogue window's tree's, or the
// disposable material of its own a window of the table that shows one material is opened on.
enum class TCondition {
    None,
    SavesRefused,
    FileHeld,
    ForeignBlock,
    ServerLost,
    DiskFull,
    Changing,
    RowsHeld,
    ServerStopped,
    ClientDeletes
};
enum class TPolicy { Cancel, Accept };

QString ConditionName(TCondition condition);
QString PolicyName(TPolicy policy);
// The conditions of the walk over the catalogue of the window table: over a SQLite file none, every save
// refused, the file held, the foreign block, the full disk, the changing condition and a client's
// deletion; over a Firebird
// server (WindowTableTest::OverFirebird) none, the server lost, the rows held and the server stopped.
std::vector<TCondition> WalkedConditions();
// Every condition, in the order of the walk's steps.
const std::vector<TCondition>& AllConditions();

// What the walk reads from its environment (see the top of this file).
struct TWalkOptions {
    quint32 seed = 1;
    int budgetSeconds = 0; // the whole run's; 0: every step
    QString onlyStep;      // "window.step": that step alone (and the open of step 0 it may need)
    bool quiet = false;    // print only the findings, not every step
    // The conditions walked (VD_HOSTILE_CONDITION, names separated by commas); empty: every one. The
    // whole walk runs a condition at a time, so that its parts run side by side.
    QList<TCondition> conditions;
    // How long another transaction holds the rows, or the server stays stopped, at most (seconds,
    // VD_HOSTILE_HOLD): a program that waits for them with no bound of its own goes on after that, and
    // the oracles say how long it did not answer.
    int holdSeconds = 8;
    // How long the window may go without painting and another client without an answer during a
    // command (milliseconds, VD_HOSTILE_PAINT_MS).
    int paintBudgetMs = 1000;
    // The commands walked: those that begin so (VD_HOSTILE_COMMAND, "request:" for a client's requests;
    // several beginnings separated by "|"); empty: every one.
    QStringList commandPrefixes;
    bool WalksCommand(const QString& command) const {
        return commandPrefixes.isEmpty() ||
               std::any_of(commandPrefixes.begin(), commandPrefixes.end(),
                           [&](const QString& prefix) { return command.startsWith(prefix); });
    }
    bool Walks(TCondition condition) const { return conditions.isEmpty() || conditions.contains(condition); }
    static TWalkOptions FromEnvironment();
};

// A fault an oracle found: the step, the oracle, what it read.
struct TFinding {
    QString step;
    QString oracle;
    QString detail;
};

// The commands a window offers a user: its own enabled actions, its shown and enabled buttons, the keys
// of its shown trees and grids. Named so that the same command is found again when the window is opened
// anew ("Action:ActionNew", "button:btnOK", "key:btvTree:F4").
QStringList OfferedCommands(QWidget* window);
// Whether a key of the action runs it in the window: it has one, and a widget the action is added to
// shows there (a key dies with the bar that alone held its action).
bool KeyAlive(QAction* action, QWidget* window);
// Presses the named command in the window once, as a user does; false when the window no longer offers
// it (gone or disabled), no shown bar or menu offers it and no key runs it, or a modal window over it keeps
// the user's keys and clicks from it. An error that comes out of an action's activation or a button's
// click has unwound through Qt's frames there, which have no cleanup (what they hold leaks, their state is
// left half changed): its text goes to `unwound` before it goes on.
bool PressCommand(QWidget* window, const QString& command, QString* unwound = nullptr);
// The commands a user can reach in the window as it is shown: in its shown bars and menu bars and the
// menus they open, its context menus, its shown buttons. A command hidden on purpose is not counted.
QStringList ReachableCommands(QWidget* window);

} // namespace hostile

// The walk over the window table: the catalogue window's own commands first (case -1), then each
// window of the table by its index.
class HostileWalkTest : public WindowTableTest {
public:
    HostileWalkTest();
    ~HostileWalkTest() override;

protected:
    void SetUp() override;
    void TearDown() override;
    // Walks the case (-1: the catalogue window) and reports every finding as a test failure.
    void WalkCase(int windowCase);
    void Reaching(const std::function<void()>& reach) override;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
