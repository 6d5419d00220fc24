/*
 * Passes the stages of a long operation to one replaceable handler and keeps the event loop
 * turning meanwhile. Start, Step and Finish frame a run, and Step alone processes events, which
 * may run arbitrary code, even code that frees the indicator.
 */
#include "Client/base/ProgressIndicator.h"

#include "Client/base/IdleExecutor.h"

#include <QCoreApplication>

TCustomProgressIndicator::TCustomProgressIndicator() {
    SetHandler(false);
}

void TCustomProgressIndicator::SetHandler(bool thinned, TProgressHandler handler) {
    // The handler is never left empty, because calling an empty std::function throws.
    handler_ = handler ? std::move(handler) : [](int, int, const QString&) { return true; };
    thinned_ = thinned;
}

bool TCustomProgressIndicator::Notify(int event, int value, const QString& text) {
    // A copy: the handler may install another handler while it runs.
    const TProgressHandler handler = handler_;
    return handler(event, value, text);
}

void TCustomProgressIndicator::Start(int count, const QString& caption) {
    Notify(peStart, count);
    if (!caption.isEmpty())
        Notify(peCaption, 0, caption);
    count_ = count;
    running_ = true;
    // An invalid timer makes the first Step of the run serve the window system.
    sinceEvents_.invalidate();
}

void TCustomProgressIndicator::Finish() {
    Notify(peFinish, 0);
    Notify(peCaption, 0);
    count_ = -1;
    running_ = false;
}

int TCustomProgressIndicator::Divisor() const {
    if (count_ == -1)
        return -1;
    // For 2500 steps this is 25, so a thinned run reports 0, 25, 50 and so on; for 40 steps it is
    // 1.
    return std::max(count_ / 100, 1);
}

bool TCustomProgressIndicator::Step(int position) {
    // A weak copy on the stack outlives the object, so it can be asked after event processing
    // without touching a member.
    const std::weak_ptr<int> alive = alive_;
    if (QCoreApplication::instance()) {
        // Outside a run every step serves everything, as a single step must show at once.
        const bool serve = !running_ || !sinceEvents_.isValid() || position >= count_ ||
                           sinceEvents_.hasExpired(EventInterval);
        if (serve) {
            QCoreApplication::processEvents(paintOnly_ ? QEventLoop::ExcludeUserInputEvents |
                                                             QEventLoop::X11ExcludeTimers
                                                       : QEventLoop::AllEvents);
            if (alive.expired())
                return false;
            sinceEvents_.start();
        } else {
            QCoreApplication::sendPostedEvents();
        }
    }
    if (alive.expired())
        return false;
    // Outside a run the divisor is -1 and the remainder is always 0, so the step is reported.
    if (thinned_ && position % Divisor() != 0)
        return true;
    return Notify(peStep, position);
}

void TCustomProgressIndicator::PushCursor(const QString& caption, int cursor) {
    Notify(peCaption, 0, caption);
    CursorManager().Push(cursor);
    cursors_.prepend({caption, cursor});
}

void TCustomProgressIndicator::PopCursor() {
    if (cursors_.isEmpty())
        return;
    cursors_.removeFirst();
    CursorManager().Pop();
    // The caption of the enclosing operation comes back, or an empty one after the last pop.
    Notify(peCaption, 0, cursors_.isEmpty() ? QString() : cursors_.first().first);
}

void TCustomProgressIndicator::SetCaption(const QString& text) {
    // Stored before the event, which carries no text: the handler has to read Caption().
    caption_ = text;
    Notify(peCaptionChanged, 0);
}

void TCustomProgressIndicator::Cancel() {
    Notify(peCancel, 0);
}

TProgressIndicator& ProgressIndicator() {
    static TProgressIndicator indicator;
    return indicator;
}
