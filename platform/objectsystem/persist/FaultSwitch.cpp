/*
 * Holds one switch for the process, a mode with counters behind a mutex, that decides whether a
 * writing statement is refused. The public setters funnel through set(), which starts the counts
 * again; check() counts a statement and throws when the mode picks it. Apart from that,
 * beforeNextCommit() stores an action that committing() takes out and runs once.
 */
#include "platform/objectsystem/persist/FaultSwitch.h"

#include "platform/objectsystem/persist/Errors.h"

#include <QRegularExpression>
#include <mutex>
#include <utility>

namespace osys::persist::faults {

namespace {

enum class Mode { Off, NextSave, Statement, Tables };

struct State {
    std::mutex lock;
    Mode mode = Mode::Off;
    int target = 0; // Statement: the number of the statement to refuse
    QStringList tables;
    int seen = 0;
    int refused = 0;
    std::function<void()> beforeCommit;
};

State& state() {
    static State s;
    return s;
}

// Also drops a stored commit action, so beforeNextCommit() has to come after the call that sets
// the mode.
void set(Mode mode, int target, const QStringList& tables) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.mode = mode;
    s.target = target;
    s.tables = tables;
    s.seen = 0;
    s.refused = 0;
    s.beforeCommit = nullptr;
}

// The table a writing statement names: INSERT INTO t, UPDATE t, DELETE FROM t.
QString tableOf(const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:INSERT\s+INTO|UPDATE|DELETE\s+FROM)\s+"?(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Works as refuseStatement(1) does: the next statement checked is refused and the switch goes off.
void refuseNextSave() {
    set(Mode::NextSave, 1, {});
}

void refuseStatement(int n) {
    set(n > 0 ? Mode::Statement : Mode::Off, n, {});
}

void refuseTables(const QStringList& tables) {
    set(tables.isEmpty() ? Mode::Off : Mode::Tables, 0, tables);
}

void clear() {
    set(Mode::Off, 0, {});
}

int refused() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.refused;
}

int statements() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.seen;
}

void check(const QString& sql) {
    State& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.mode == Mode::Off)
            return;
        // Counts only while the switch is on. After refuseStatement(3) two statements pass, the
        // third is refused and turns the mode off, and the counts stay at 3 seen and 1 refused.
        ++s.seen;
        bool refuse = false;
        switch (s.mode) {
        case Mode::Off:
            break;
        case Mode::NextSave:
        case Mode::Statement:
            refuse = s.seen == s.target;
            if (refuse)
                s.mode = Mode::Off;
            break;
        case Mode::Tables:
            // UPDATE "Material" SET ... yields Material; a statement of another form yields an
            // empty name.
            refuse = s.tables.contains(tableOf(sql), Qt::CaseInsensitive);
            break;
        }
        if (!refuse)
            return;
        ++s.refused;
    }
    // What SQLite answers when the disk is full (SQLITE_FULL).
    throw PersistenceError(PersistenceError::Reason::Statement, QStringLiteral("database or disk is full"),
                           sql, QStringLiteral("13"));
}

void beforeNextCommit(std::function<void()> action) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.beforeCommit = std::move(action);
}

void committing() {
    std::function<void()> action;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        // Taken under the lock but run outside it, so the action may itself call the switch
        // without a deadlock.
        action = std::exchange(s.beforeCommit, nullptr);
    }
    if (action)
        action();
}

} // namespace osys::persist::faults
