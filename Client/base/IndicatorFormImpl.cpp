/*
 * Runs a job item by item on the thread that owns the window, behind a modal frameless dialog.
 * ExecuteIndicator opens the dialog, showing it starts a one-shot timer, and the timer's handler
 * runs the whole job inside the dialog's own event loop before closing it. Progress travels
 * through the window's progress object to Notify, which moves the bar and lets pending events
 * through, so that Escape or the stop button can set Stopped. Since those events may also free the
 * window, the code holds it in a QPointer and tests it again after they ran.
 */
#include "Client/base/IndicatorFormImpl.h"

#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <exception>

namespace {
constexpr int kWidth = 484;
constexpr int kHeightWithSubcaption = 84;
constexpr int kHeight = 64;

void ProcessMessages() {
    QCoreApplication::processEvents();
}

// Runs the job's items. The window may be absent (a job below the window's minimum) or may be freed
// by something an item does; it is only touched while it exists.
bool RunIndicatorJob(const QPointer<TfrmIndicator>& form, TIndicatorManager& job) {
    const int count = job.GetCount();
    const bool visible = form && form->isVisible();
    if (visible)
        form->Progress().Start(count);
    // Pause stands outside the try block: if it raises, Resume is not called. From here on, both
    // ways out of the loop call Resume.
    job.Pause();
    bool stop = false;
    try {
        for (int index = 0; index < count; ++index) {
            // The flag is cleared for each item, so the answer is that of the last item run; a job
            // of no items answers false.
            stop = false;
            job.ExecuteItem(index, stop);
            if (visible && form)
                form->Progress().Step(index + 1); // the job stops only through its own flag
            // The pointer is tested again because the step above may have processed events. The
            // caption shown is that of the item just finished.
            if (form && job.ShowsItemCaptions()) {
                form->lblSubcaption->setText(job.GetItemCaption(index));
                form->repaint();
            }
            ProcessMessages();
            if (stop)
                break;
        }
    } catch (...) {
        // Resume runs before the error travels on; the bar is not reset on this path.
        job.Resume();
        throw;
    }
    job.Resume();
    if (visible && form)
        form->Progress().Finish();
    return stop;
}
} // namespace

TfrmIndicator::TfrmIndicator(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmIndicator");
    setMinimumSize(400, 38);
    resize(kWidth, kHeight);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    lblCaption = new QLabel(LocalizeString("Ждите..."), frame);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setAlignment(Qt::AlignCenter);
    lblCaption->setTextFormat(Qt::PlainText);
    lblSubcaption = new QLabel(LocalizeString("Ждите..."), frame);
    lblSubcaption->setObjectName("lblSubcaption");
    lblSubcaption->setAlignment(Qt::AlignCenter);
    lblSubcaption->setTextFormat(Qt::PlainText);

    ProgressBar = new QProgressBar(frame);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setTextVisible(false);
    // A range of 1..1 gives an empty bar after the reset; 0..0 would make Qt show a busy animation
    // instead.
    ProgressBar->setRange(1, 1);
    ProgressBar->reset();

    ActionStop = new QAction(LocalizeString("Стоп"), this);
    ActionStop->setObjectName("ActionStop");
    ActionStop->setShortcut(Qt::Key_Escape);
    // The action only records the request; Notify reports it in its answer to a step event.
    ConnectGuarded(ActionStop, &QAction::triggered, this, [this] { Stopped = true; });
    // Adding the action to the window itself keeps Escape working while the button's panel is
    // hidden.
    addAction(ActionStop);

    pnStop = new QWidget(frame);
    pnStop->setObjectName("pnStop");
    btnStop = new QToolButton(pnStop);
    btnStop->setObjectName("btnStop");
    btnStop->setDefaultAction(ActionStop);
    btnStop->setAutoRaise(true);
    auto* stopLayout = new QHBoxLayout(pnStop);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    stopLayout->addWidget(btnStop);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(ProgressBar, 1);
    barRow->addWidget(pnStop);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(2);
    layout->addWidget(lblCaption);
    layout->addWidget(lblSubcaption);
    layout->addLayout(barRow);

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(500);
    Timer->setSingleShot(true);

    progress_.SetHandler(
        true, [this](int event, int value, const QString& text) { return Notify(event, value, text); });
    SetSubcaptionVisible(false);
    SetWithStop(false);
}

void TfrmIndicator::SetSubcaptionVisible(bool visible) {
    lblSubcaption->setVisible(visible);
    resize(width(), visible ? kHeightWithSubcaption : kHeight);
}

void TfrmIndicator::SetWithStop(bool withStop) {
    WithStop = withStop;
    pnStop->setVisible(withStop);
}

bool TfrmIndicator::Notify(int event, int value, const QString& text) {
    // Guards the step branch, where processing events may delete this very object.
    QPointer<TfrmIndicator> self(this);
    switch (event) {
    case peStart:
        Stopped = false;
        // A job of no items must not leave the bar with a range it cannot show.
        ProgressBar->setRange(1, std::max(value, 1));
        ProgressBar->reset();
        break;
    case peStep:
        // QProgressBar ignores values outside its range, so an overshoot is clamped to a full bar:
        // after a start with 5, step 7 shows 5 of 1..5.
        ProgressBar->setValue(std::clamp(value, ProgressBar->minimum(), ProgressBar->maximum()));
        ProcessMessages();
        // Members must not be touched once the window is gone; false tells the caller to stop.
        if (!self)
            return false;
        break;
    case peFinish:
        ProgressBar->reset();
        break;
    case peCaption:
        if (!text.isEmpty())
            lblCaption->setText(text);
        break;
    default:
        break;
    }
    ProgressBar->repaint();
    repaint();
    return event == peStep ? !Stopped : true;
}

// QDialog::reject is left out on purpose of the job: it would hide the window and end exec() while
// items are still running.
void TfrmIndicator::reject() {
    ActionStop->trigger();
}

void TfrmIndicator::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Job)
        Timer->start();
}

bool ExecuteIndicator(TIndicatorManager& job, int param) {
    QPointer<TfrmIndicator> form = new TfrmIndicator(nullptr);
    // Freed on every way out, unless something the job did freed it already.
    const struct Free {
        QPointer<TfrmIndicator>& f;
        ~Free() { delete f.data(); }
    } freeForm{form};

    // Set before the window is shown, because showEvent starts the timer only for a window that
    // has a job.
    form->Job = &job;
    // The parameter goes in before the first GetCount, so a job may derive its count from it.
    job.SetParam(param);
    if (job.GetCount() < job.GetMinCountForWindow())
        return RunIndicatorJob(form, job);

    bool stopped = false;
    std::exception_ptr error;
    form->lblCaption->setText(job.GetCaption());
    form->SetSubcaptionVisible(job.ShowsItemCaptions());
    // The handler uses this function's locals by reference, which holds because exec() below keeps
    // the function from returning while the handler runs. With the form as context, the connection
    // ends when the form is freed.
    QObject::connect(form->Timer, &QTimer::timeout, form, [&] {
        form->repaint();
        // Nothing may unwind through the window's event loop: the error is raised again after it.
        try {
            stopped = RunIndicatorJob(form, job);
        } catch (...) {
            error = std::current_exception();
        }
        // Ends exec(); a window already freed by the job has nothing left to close.
        if (form)
            form->done(QDialog::Accepted);
    });
    form->exec();
    if (error)
        std::rethrow_exception(error);
    return stopped;
}

// Job stays null here, so showing the window starts no timer and the caller sends the events.
TfrmIndicator* CreateIndicatorForm(QWidget* owner, bool withStop) {
    auto* form = new TfrmIndicator(owner);
    form->SetWithStop(withStop);
    return form;
}
