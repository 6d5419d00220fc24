#include "Client/base/Waiting.h"

#include "Client/base/DialogToolsForm.h"
#include "Client/base/Localization.h"
#include "platform/automation/BusServer.h"
#include "platform/firebird/ServerSilence.h"
#include "platform/objectsystem/handles/ReadFailures.h"
#include "platform/system/TerminationSignal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <optional>
#include <utility>
#include <vector>

namespace {
// The animated picture of the wait window: a turning ring of dots.
class TWaitAnimator : public QWidget {
public:
    explicit TWaitAnimator(QWidget* parent) : QWidget(parent) {
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            frame_ = (frame_ + 1) % kDots;
            update();
        });
    }
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }
    bool Running() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::Highlight);
        for (int i = 0; i < kDots; ++i) {
            QColor c = base;
            c.setAlphaF(0.15 + 0.85 * ((i - frame_ + kDots) % kDots) / double(kDots - 1));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(0, -12), 3, 3);
            p.rotate(360.0 / kDots);
        }
    }

private:
    static constexpr int kDots = 10;
    QTimer timer_;
    int frame_ = 0;
};

QPointer<TfrmWait>& Current() {
    static QPointer<TfrmWait> form;
    return form;
}

// Work put off until a wait is over, each with the object it is dropped with.
using TPutOff = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;

// From the event loop, in the order put off.
void RunFromTheLoop(TPutOff& queue) {
    for (auto& [context, then] : std::exchange(queue, {}))
        if (context)
            QTimer::singleShot(0, context.data(), std::move(then));
}

// What waits for the window's end (AfterWait).
TPutOff& AfterWaitQueue() {
    static TPutOff queue;
    return queue;
}

// While the window is shown, the work it waits for runs: no client's call enters it.
std::optional<automation::CallHold>& Hold() {
    static std::optional<automation::CallHold> hold;
    return hold;
}

// What the window lets the event loop do while it is shown or hidden: paint and take the window system's
// events. No user input and no timer (the idle jobs run on one); a client's call waits for the hold's end.
constexpr QEventLoop::ProcessEventsFlags kPaintOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
} // namespace

TfrmWait::TfrmWait(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmWait");
    setFixedSize(379, 54);
    auto* frame = new QLabel(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(0, 0, width(), height());
    Animator = new TWaitAnimator(this);
    Animator->setObjectName("Animator");
    Animator->setGeometry(6, 8, 35, 35);
    pnCaption = new QLabel(this);
    pnCaption->setObjectName("pnCaption");
    pnCaption->setAlignment(Qt::AlignCenter);
    pnCaption->setTextFormat(Qt::PlainText);
    // The longer waits (another program's lock) take two lines rather than losing both ends.
    pnCaption->setWordWrap(true);
    pnCaption->setGeometry(47, 2, width() - 47 - 4, height() - 4);
}

void TfrmWait::SetCaption(const QString& text) {
    pnCaption->setText(text);
    setWindowTitle(text);
}

QString TfrmWait::CaptionText() const {
    return pnCaption->text();
}

void TfrmWait::StartAnimation() {
    static_cast<TWaitAnimator*>(Animator)->Start();
}

void TfrmWait::StopAnimation() {
    static_cast<TWaitAnimator*>(Animator)->Stop();
}

bool TfrmWait::Animating() const {
    return static_cast<TWaitAnimator*>(Animator)->Running();
}

namespace {
// Set by the system's request to end the program, kept until the user's next act or the end of the act
// it came in (a request the user then refuses, with work unsaved, leaves the program working as before).
TUntilUserActs& EndingMark() {
    static TUntilUserActs mark;
    return mark;
}

// The request is delivered by the event loop the waits turn: seen from before the first of them.
void WatchEnding() {
    static bool watched = false;
    if (watched || !QCoreApplication::instance())
        return;
    watched = true;
    QObject::connect(&platform::system::TerminationSignal::instance(),
                     &platform::system::TerminationSignal::received, QCoreApplication::instance(),
                     [] { EndingMark().Set(); });
}
} // namespace

namespace {
QString& ActsWaitCaption() {
    static QString caption;
    return caption;
}
} // namespace

TWaitCaption::TWaitCaption(const QString& caption) : outer_(std::exchange(ActsWaitCaption(), caption)) {}

TWaitCaption::~TWaitCaption() {
    ActsWaitCaption() = outer_;
}

QString WaitCaption(const QString& own) {
    return ActsWaitCaption().isEmpty() ? own : ActsWaitCaption();
}

bool EndingAsked() {
    WatchEnding();
    return EndingMark().On() || platform::system::endingSignalEndedAWait();
}

void ShowWaitForm(const QString& text, QWidget* owner) {
    WatchEnding();
    const QString caption = LocalizeString(text);
    if (TfrmWait* form = Current()) {
        form->SetCaption(caption);
        form->repaint();
        return;
    }
    QPointer<TfrmWait> form = new TfrmWait(owner);
    Current() = form;
    Hold().emplace();
    form->StartAnimation();
    form->SetCaption(caption);
    form->show();
    // A native window needs its show and expose events before it can paint: the long operation that
    // follows gives the event loop no other chance. User input, timers and clients' calls wait until
    // the operation ends.
    QCoreApplication::processEvents(kPaintOnly);
    if (form)
        form->repaint();
}

void PauseWithWaitForm(int ms) {
    WatchEnding();
    const QDeadlineTimer pause(qMax(0, ms));
    do {
        QCoreApplication::processEvents(kPaintOnly);
        QThread::msleep(quint64(qBound<qint64>(0, pause.remainingTime(), qint64(10))));
    } while (!pause.hasExpired());
}

void HideWaitForm() {
    const QPointer<TfrmWait> form = Current();
    Current() = nullptr;
    if (form) {
        form->StopAnimation();
        QWidget* owner = form->parentWidget();
        form->hide(); // close() would ask reject(), which keeps the window
        if (owner)
            owner->repaint();
        // Later, not now: HideWaitForm may be reached from code still running inside the window.
        form->deleteLater();
    }
    // The caller's work may go on after the window (a refused save is undone): what waited is served by
    // the event loop that runs next, not here.
    QCoreApplication::processEvents(kPaintOnly);
    Hold().reset();
    // From the loop: the operation that waited goes on after the window.
    RunFromTheLoop(AfterWaitQueue());
}

void AfterWait(QObject* context, std::function<void()> then) {
    if (!Current()) {
        then();
        return;
    }
    AfterWaitQueue().emplace_back(context, std::move(then));
}

namespace {
TPutOff& AfterServerWaitQueue() {
    static TPutOff queue;
    return queue;
}
} // namespace

void AfterServerWait(QObject* context, std::function<void()> then) {
    if (!platform::firebird::serverCallsRefused()) {
        then();
        return;
    }
    AfterServerWaitQueue().emplace_back(context, std::move(then));
}

void ServerWaitOver() {
    RunFromTheLoop(AfterServerWaitQueue());
}

TfrmWait* WaitForm() {
    return Current();
}

bool IsUsersStep(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<const QKeyEvent*>(event)->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return false;
        default:
            return true;
        }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

// Sees the user's acts for every mark kept until one: the events are filtered before any window has them,
// so a mark is gone before the act's own reads.
class TUserActWatch : public QObject {
public:
    // From the application's start: a press that comes before the first mark is set is an act all the
    // same, and the mark its own handling sets must not be taken by the rest of that press for a new act.
    static void Install() {
        if (watch() || !QCoreApplication::instance())
            return;
        watch() = new TUserActWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch());
    }

    static void Watch(const std::shared_ptr<TUntilUserActs::TState>& state) {
        Install();
        watched().push_back(state);
    }

    static void ActedNow(const QObject* by) {
        if (!watch() || AnswersAMessage(by))
            return;
        // The command the user's press runs (a button's click on its release, the default button Enter
        // presses, an action its key triggers) is the act that press began: what the press already told
        // (a repaint meeting a refused read) is not told again by the command.
        if (watch()->stepOpen_)
            return;
        watch()->Acted();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // The window system's event comes to the window first, then to the widget: the widget's counts,
        // but for a click, which begins at the window: the focus it gives is moved before the widget has
        // the press, and the panes that follow the focus read then, as part of the click (counted at the
        // widget, the press would take what they met for an act done and wait for it all over again).
        QWidget* widget = qobject_cast<QWidget*>(receiver);
        if (!widget && IsClick(event))
            widget = WidgetOfWindow(qobject_cast<QWindow*>(receiver));
        if (!widget || AnswersAMessage(widget))
            return QObject::eventFilter(receiver, event);
        if (IsUsersStep(event)) {
            // A press the widget left is handed to each of its parents in turn: still the one press, and
            // what its handling told so far is not told again by the rest of it.
            const TPress press = PressOf(event);
            if (stepOpen_ && !stepReleased_ && press == stepPress_)
                return QObject::eventFilter(receiver, event);
            Acted();
            // The act goes on until the press is let go.
            stepOpen_ = true;
            stepReleased_ = false;
            stepPress_ = press;
            ++step_;
            if (event->type() == QEvent::KeyPress)
                stepKey_ = static_cast<const QKeyEvent*>(event)->key();
            else
                stepKey_ = 0;
        } else if (stepOpen_ && !stepReleased_ && EndsTheStep(event)) {
            stepReleased_ = true;
            // Once the release is done: the command it runs belongs to the press.
            QMetaObject::invokeMethod(
                this,
                [this, step = step_] {
                    if (step == step_)
                        stepOpen_ = false;
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(receiver, event);
    }

private:
    static bool IsClick(const QEvent* event) {
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    // The program's window the window system's window shows.
    static QWidget* WidgetOfWindow(const QWindow* window) {
        if (!window)
            return nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window)
                return top;
        return nullptr;
    }
    // Input of one of the program's message boxes (a key, its button): the user answers what was told.
    static bool AnswersAMessage(const QObject* by) {
        const auto* widget = qobject_cast<const QWidget*>(by);
        return widget && qobject_cast<TfrmCustomDialog*>(widget->window());
    }
    static QPointer<TUserActWatch>& watch() {
        static QPointer<TUserActWatch> one;
        return one;
    }
    // The marks, kept apart from the filter: an application made anew has a filter of its own.
    static std::vector<std::weak_ptr<TUntilUserActs::TState>>& watched() {
        static std::vector<std::weak_ptr<TUntilUserActs::TState>> marks;
        return marks;
    }
    // What tells one press from another: its kind, its key or button, its time.
    struct TPress {
        int type = 0;
        int keyOrButton = 0;
        quint64 timestamp = 0;
        bool operator==(const TPress&) const = default;
    };
    static TPress PressOf(const QEvent* event) {
        const auto* input = static_cast<const QInputEvent*>(event);
        int keyOrButton = 0;
        if (event->type() == QEvent::KeyPress)
            keyOrButton = static_cast<const QKeyEvent*>(event)->key();
        else if (const auto* mouse = dynamic_cast<const QMouseEvent*>(event))
            keyOrButton = int(mouse->button());
        return {int(event->type()), keyOrButton, input->timestamp()};
    }
    // The release of the button or key whose press began the act.
    bool EndsTheStep(const QEvent* event) const {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
            return stepKey_ == 0;
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            return !key->isAutoRepeat() && key->key() == stepKey_;
        }
        default:
            return false;
        }
    }
    using QObject::QObject;
    void Acted() {
        stepOpen_ = false;
        // The windows' lists that could not be read tell their next refusal again: it ends a new wait.
        osys::userActed();
        for (auto it = watched().begin(); it != watched().end();) {
            const std::shared_ptr<TUntilUserActs::TState> state = it->lock();
            if (!state) {
                it = watched().erase(it);
                continue;
            }
            state->on = false;
            ++it;
        }
    }
    // A press of the user's seen and its release not yet done; the key pressed (0: a mouse button).
    bool stepOpen_ = false;
    // The press let go (the command its release runs is still the press's), and which press it was.
    bool stepReleased_ = false;
    TPress stepPress_;
    int stepKey_ = 0;
    quint64 step_ = 0;
};

TUntilUserActs::TUntilUserActs(bool actOnly) : state_(std::make_shared<TState>()) {
    state_->actOnly = actOnly;
}

namespace {

// Looks now and then whether the loop that turns is the one where the mark was set or an outer one: the
// act that set it is then done. A deeper one (a message's, a window's opened by the act) is still the act.
void PollActDone(const std::weak_ptr<TUntilUserActs::TState>& weak) {
    QTimer::singleShot(100, QCoreApplication::instance(), [weak] {
        const std::shared_ptr<TUntilUserActs::TState> state = weak.lock();
        if (!state || !state->on) {
            if (state)
                state->polling = false;
            return;
        }
        if (QThread::currentThread()->loopLevel() <= state->level) {
            state->on = state->polling = false;
            return;
        }
        PollActDone(weak);
    });
}

} // namespace

void TUntilUserActs::Set() {
    // Without an application no user acts: nothing to keep.
    if (!QCoreApplication::instance())
        return;
    if (!state_->watched)
        TUserActWatch::Watch(state_);
    state_->watched = true;
    state_->on = true;
    state_->level = QThread::currentThread()->loopLevel();
    if (state_->actOnly)
        return;
    if (!state_->polling)
        PollActDone(state_);
    state_->polling = true;
}

bool TUntilUserActs::On() const {
    return state_->on;
}

void UserActed(const QObject* by) {
    TUserActWatch::ActedNow(by);
}

namespace {
void InstallUserActWatch() {
    TUserActWatch::Install();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(InstallUserActWatch)
