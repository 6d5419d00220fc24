#pragma once

// Slots that Qt calls outside the dispatch of an event (application-wide signals emitted while the window
// system's events are processed: focusChanged, applicationStateChanged), where the application's catch
// never sees an error and Qt ends the program on it.

#include <QAbstractButton>
#include <QAction>
#include <QItemSelectionModel>
#include <QObject>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Runs the slot's body; an error it raises is handed to the application's handler once the slot has
// returned (a queued call), as an error of an event would be. `sender` is what the handler is told about
// (none when it is gone by then).
void RunGuardedSlot(QObject* sender, const std::function<void()>& body);

// A callback that draws or enables (a model's data, a cell's paint, a picture, a command's enabling, the
// object a pane or a command's enabling looks at) is called by Qt from inside its own handling of an event,
// many times in one repaint: an error must not unwind through those frames, and a database error must not
// become its answer either. The callback shows nothing for the failed read (the fallback: empty, grey, the
// command disabled) and hands the error here. A database error (another program holding the file, a lost
// server, a refused statement) goes to the application's handler after the current event, which tells it in
// its words: once for all the callbacks that failed meanwhile, and not again until the user's next act (a
// repaint after the message closes is no act) nor when the act's own command told it already. Any other
// error of a display is traced only: the cell stays as the default draws it. `sender` is what the handler
// is told about.
void TellLater(std::exception_ptr failure, QObject* sender = nullptr);

// Runs a display or enabling callback's body; what it raises goes to TellLater and the fallback is answered.
template <typename Body, typename Fallback>
auto GuardedDisplay(Body&& body, Fallback&& fallback) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        TellLater(std::current_exception());
        return std::forward<Fallback>(fallback);
    }
}

template <typename Body> void GuardedDisplay(Body&& body) {
    try {
        body();
    } catch (...) {
        TellLater(std::current_exception());
    }
}

// A command pressed (an action triggered, a button clicked) whose slot failed ends there: the slots
// connected after it to the same press are not run until the loop turns (a check on OK refuses, and the
// window's accept connected after it does not close the window), as when the error went up through the
// emission. `command` is the action or the button.
bool CommandRefused(const QObject* command);
void RunGuardedCommandSlot(QObject* context, const QObject* command, const std::function<void()>& body);

// The connection of an application-wide signal to a slot run under RunGuardedSlot; the slot takes the
// signal's arguments or none. It serves as well a signal Qt emits inside its own handling of an event (a
// command a button's click or a key triggers, a row a click or a key makes current): Qt's frames there
// have no cleanup, and an error must not unwind through them.
template <typename Sender, typename Owner, typename... Args, typename Slot>
QMetaObject::Connection ConnectGuarded(Sender* sender, void (Owner::*signal)(Args...), QObject* context,
                                       Slot slot) {
    return QObject::connect(sender, signal, context, [sender, context, slot](Args... args) mutable {
        const auto body = [&] {
            if constexpr (std::is_invocable_v<Slot&, Args...>)
                slot(args...);
            else
                slot();
        };
        if constexpr (std::is_base_of_v<QAction, Owner> || std::is_base_of_v<QAbstractButton, Owner>) {
            if (!CommandRefused(sender))
                RunGuardedCommandSlot(context, sender, body);
        } else {
            RunGuardedSlot(context, body);
        }
    });
}

// The same with a member function of the receiver for the slot, taking the signal's arguments or none.
template <typename Sender, typename Owner, typename... Args, typename Receiver, typename Class, typename R,
          typename... SlotArgs>
QMetaObject::Connection ConnectGuarded(Sender* sender, void (Owner::*signal)(Args...), Receiver* receiver,
                                       R (Class::*slot)(SlotArgs...)) {
    return ConnectGuarded(sender, signal, receiver, [receiver, slot](Args... args) {
        if constexpr (sizeof...(SlotArgs) == 0)
            (receiver->*slot)();
        else
            (receiver->*slot)(args...);
    });
}

class QWidget;

// The connection of the application's focusChanged to a slot that follows the focus (the panes that show
// what the focused control shows), run under RunGuardedSlot. A change that comes while an operation waits
// with the wait window shown (the window system's events are taken meanwhile: a window's activation) is
// followed once the wait is over, from `old` as it was to the focus as it is then: followed at once, the
// slot would read inside the read that waits (a derived member being computed read again).
QMetaObject::Connection ConnectFocusFollower(QObject* context,
                                             std::function<void(QWidget* old, QWidget* now)> slot);

class QAbstractItemView;

// A view's selection that Qt changes from inside its own handling of the view's events (a click, a key,
// the focus coming): the windows' slots on the change run under RunGuardedSlot, so that an error of
// theirs never unwinds through Qt's frames of the event.
class TGuardedSelectionModel : public QItemSelectionModel {
public:
    explicit TGuardedSelectionModel(QAbstractItemModel* model, QObject* parent)
        : QItemSelectionModel(model, parent) {}
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

private:
    // The current row back to `before` after a refused move; the selection Qt makes next in the same event is
    // not made.
    void PutBack(const QPersistentModelIndex& before);
};

// Gives the view a guarded selection over its model in place of the one Qt made for it.
void GuardSelection(QAbstractItemView* view);
