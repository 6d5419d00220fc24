#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;

// The small "please wait" window: an animation and a caption, on top of everything. At most one
// exists; ShowWaitForm and HideWaitForm are the way to use it.
class TfrmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* owner = nullptr);
    void SetCaption(const QString& text);
    QString CaptionText() const;
    void StartAnimation();
    void StopAnimation();
    bool Animating() const;

    QLabel* pnCaption = nullptr;
    QWidget* Animator = nullptr;

public slots:
    // Only HideWaitForm closes the window: Escape would leave a hidden window that later captions go to.
    void reject() override {}
};

// Shows the wait window with the text, or puts the text into the one already shown. Centred on the
// owner form when given, on the screen otherwise.
void ShowWaitForm(const QString& text, QWidget* owner = nullptr);
// Closes the wait window, if any; it is freed once no code uses it any more.
void HideWaitForm();
// Lets the wait window paint for about `ms` milliseconds while a long operation waits for something:
// no user input and no timer meanwhile.
void PauseWithWaitForm(int ms);
// The wait window now shown, or none.
TfrmWait* WaitForm();
// While it lives, a wait for another program inside the act says `caption` rather than its own: an act
// that writes (a copy) is told as a save, though its statements wait as reads do.
class TWaitCaption {
public:
    explicit TWaitCaption(const QString& caption);
    ~TWaitCaption();
    TWaitCaption(const TWaitCaption&) = delete;
    TWaitCaption& operator=(const TWaitCaption&) = delete;

private:
    QString outer_;
};
// The caption a wait for another program shows: the act's (TWaitCaption), else its own.
QString WaitCaption(const QString& own);
// Runs `then` once no wait window shows: now when none does, else from the event loop after the window
// is closed, when the operation that waited is done (what the window system brought meanwhile, such as a
// window's activation, must not act inside that operation). Dropped when `context` is gone by then.
void AfterWait(QObject* context, std::function<void()> then);
// Runs `then` now, or, asked from the painting while a call waits for the database server's answer, once
// that call is over, from the event loop, in the order asked: a report handed on earlier is told after the
// wait, never from inside it (its judgement of the connection would meet the refusal every call of the
// painting meets). Dropped when `context` is gone by then.
void AfterServerWait(QObject* context, std::function<void()> then);
// Said by the wait's pump when the call it painted for is over.
void ServerWaitOver();

// A mark kept until the user's next act (a key or button pressed in one of the program's windows other
// than a message box), or until the act that set it is done (the event loop it was set in, or an outer
// one, turns again). What runs meanwhile (the rest of the act, what the message's own loop runs while the
// user reads it, the window that closing the message shows again) is the same act; the Enter that closes a
// message is no new act.
class TUntilUserActs {
public:
    // actOnly: the mark stays until the user's next act only, however often the loop turns meanwhile (what a
    // window's repaint meets is met again at each repaint, and no repaint is an act of the user's).
    explicit TUntilUserActs(bool actOnly = false);
    void Set();
    bool On() const;

    struct TState {
        bool on = false;
        bool watched = false;
        bool polling = false;
        bool actOnly = false;
        int level = 0;
    };

private:
    std::shared_ptr<TState> state_;
};
// The user's act seen by the program rather than the window system (a command run by `by`, its action or
// button): every mark goes. A button of a message box answers what the act told: no new act.
void UserActed(const QObject* by = nullptr);
// Whether the event is a step of the user's (a key, a click) that begins a new act. A modifier pressed
// alone (Ctrl, Shift, Alt) is none: it only begins the key it goes with, whose own press is the step;
// counted, a Ctrl+C would read what could not be read twice, wait twice and tell twice.
bool IsUsersStep(const QEvent* event);
// Whether the system asked the program to end (SIGTERM, SIGHUP, SIGINT) during the act now running, or
// during the start: a wait for another program ends at once then, and the refusal it ends with is not
// told (the program is ending; a message box would keep it from it).
bool EndingAsked();
