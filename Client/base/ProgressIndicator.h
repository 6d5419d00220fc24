#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

// Events a progress object passes to its handler.
enum : int {
    peStart = 0,          // value: the step count
    peStep = 1,           // value: the position; the handler answers "go on"
    peFinish = 2,         //
    peCaption = 6,        // text: the caption of the running operation, or none
    peCaptionChanged = 8, // Caption() changed
    peCancel = 9,
};

// The handler answers true to go on; only its answer to peStep is consulted.
using TProgressHandler = std::function<bool(int event, int value, const QString& text)>;

// Reports the progress of a long operation to a handler (a progress window, a status bar, a test).
// Step keeps the window alive: events posted to the application (queued calls such as a stop,
// repaints) are delivered at every step; the window system's input and the timers are served at the
// first and last step of a run and otherwise at most every EventInterval milliseconds, since polling
// them on each of thousands of steps would cost the run more than its own work.
class TCustomProgressIndicator {
public:
    TCustomProgressIndicator();
    virtual ~TCustomProgressIndicator() = default;
    TCustomProgressIndicator(const TCustomProgressIndicator&) = delete;
    TCustomProgressIndicator& operator=(const TCustomProgressIndicator&) = delete;

    // With no handler, the default one (always "go on") is restored. A thinned indicator reports a
    // step only at every Divisor()-th position, so long runs cost the window at most about 100 events.
    virtual void SetHandler(bool thinned, TProgressHandler handler = {});

    void Start(int count, const QString& caption = {});
    void Finish();
    // False when the handler asks to stop, or when the indicator was freed while events were processed.
    bool Step(int position);
    static constexpr int EventInterval = 50;
    // Shows the cursor with its caption until the matching PopCursor.
    void PushCursor(const QString& caption, int cursor);
    void PopCursor();
    void SetCaption(const QString& text);
    void Cancel();
    // While set, a step lets the window paint only: the user's input and the timers wait for the end of
    // the act that runs (a wait inside an act, such as the reconnection's).
    void SetPaintOnly(bool paintOnly) { paintOnly_ = paintOnly; }

    // Count() / 100, at least 1; -1 while no run is going on (every position is reported then).
    int Divisor() const;
    int Count() const { return count_; }
    bool Running() const { return running_; }
    bool Thinned() const { return thinned_; }
    const QString& Caption() const { return caption_; }
    // Captions with their cursors, newest first.
    const QList<QPair<QString, int>>& Cursors() const { return cursors_; }

private:
    bool Notify(int event, int value, const QString& text = {});

    TProgressHandler handler_;
    QString caption_;
    QList<QPair<QString, int>> cursors_;
    int count_ = -1;
    bool running_ = false;
    bool thinned_ = false;
    bool paintOnly_ = false;
    // Since the window system was last served in this run; invalid before the run's first step.
    QElapsedTimer sinceEvents_;
    // Expires with the object: Step notices when processing events freed it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class TProgressIndicator : public TCustomProgressIndicator {};

// The program's single progress object.
TProgressIndicator& ProgressIndicator();
