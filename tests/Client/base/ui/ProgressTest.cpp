/*
 * Checks how long work reports its progress, from the bare TProgressIndicator up to the windows
 * that show it. The indicator passes start, step, caption and finish events to a handler and
 * processes events during a step, which is how a user can stop a loop or a window can vanish in
 * the middle of one. TfrmIndicator turns those events into a bar and captions, and
 * ExecuteIndicator runs a job's items with or without that window, between Pause and Resume. The
 * last tests cover the wait window, of which there is one at a time, and the small step widget.
 */
#include "Client/base/IdleExecutor.h"
#include "Client/base/IndicatorFormImpl.h"
#include "Client/base/ProgressIndicator.h"
#include "Client/base/Waiting.h"
#include "Client/base/kxIndicator.h"

#include "UiTestHelpers.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Records every event a progress object passes on.
struct Recorder {
    // The defaulted comparison lets a whole run be checked against a list in one go, which covers
    // order and values together.
    struct Event {
        int event, value;
        QString text;
        bool operator==(const Event&) const = default;
    };
    QList<Event> events;
    // Returned to the progress object for every event; false asks it to stop.
    bool answer = true;
    // The returned function keeps a pointer to this recorder, so the recorder must neither move
    // nor go away while the function is in use.
    TProgressHandler handler() {
        return [this](int e, int v, const QString& t) {
            events.push_back({e, v, t});
            return answer;
        };
    }
    QList<int> steps() const {
        QList<int> s;
        for (const Event& e : events)
            if (e.event == peStep)
                s << e.value;
        return s;
    }
};

// Both ends are included: Range(2, 250, 2) gives 2, 4 and so on up to 250, 125 values in all.
QList<int> Range(int from, int to, int by = 1) {
    QList<int> r;
    for (int i = from; i <= to; i += by)
        r << i;
    return r;
}
} // namespace

TEST(ProgressIndicator, ThinningReportsAboutOneStepInAHundred) {
    // With 250 steps every second one is reported, as 250 / 100 is 2 in whole numbers; with 150
    // the quotient is 1 and none is left out. A run never started or started with 0 has no length
    // to thin by, so each step is reported.
    const struct {
        bool thinned;
        int count; // -1: the run was never started
        int steps;
        QList<int> reported;
    } rows[] = {
        {true, 250, 250, Range(2, 250, 2)}, {true, 150, 150, Range(1, 150)},  {true, -1, 250, Range(1, 250)},
        {true, 0, 3, Range(1, 3)},          {false, 250, 250, Range(1, 250)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        TProgressIndicator pi;
        Recorder rec;
        pi.SetHandler(r.thinned, rec.handler());
        if (r.count >= 0)
            pi.Start(r.count);
        // A step that is not reported must still answer "go on", or a thinned run would stop at
        // its first skipped position.
        for (int position = 1; position <= r.steps; ++position)
            EXPECT_TRUE(pi.Step(position));
        EXPECT_EQ(rec.steps(), r.reported);
    }
}

TEST(ProgressIndicator, EventsOfARun) {
    TProgressIndicator pi;
    Recorder rec;
    pi.SetHandler(false, rec.handler());
    pi.Start(5, "Загрузка");
    EXPECT_TRUE(pi.Running());
    EXPECT_EQ(pi.Count(), 5);
    // From here on the handler says no to everything, yet the calls after the refused step still
    // send their events.
    rec.answer = false;
    EXPECT_FALSE(pi.Step(1)); // the handler's answer is "go on"
    pi.SetCaption("Материалы");
    pi.Cancel();
    pi.Finish();
    EXPECT_FALSE(pi.Running());
    EXPECT_EQ(pi.Count(), -1);
    EXPECT_EQ(pi.Caption(), "Материалы");
    // The changed caption is not in its event, which has an empty text; a handler has to ask the
    // object for it. Finish sends an empty peCaption last to clear the display, while Caption()
    // keeps its value.
    const QList<Recorder::Event> expected{
        {peStart, 5, ""},  {peCaption, 0, "Загрузка"}, {peStep, 1, ""},   {peCaptionChanged, 0, ""},
        {peCancel, 0, ""}, {peFinish, 0, ""},          {peCaption, 0, ""}};
    EXPECT_EQ(rec.events, expected);

    // This replaces the recorder, whose answer is still false, so the step below can succeed only
    // through the default handler.
    pi.SetHandler(true); // the default handler goes on
    EXPECT_TRUE(pi.Step(1));
    EXPECT_TRUE(pi.Thinned());
}

// The cursors form a stack with the newest entry first. Each entry keeps its caption, so that a
// pop can bring back both the cursor and the caption beneath it.
TEST(ProgressIndicator, CursorsNestAndRestore) {
    TProgressIndicator pi;
    Recorder rec;
    pi.SetHandler(false, rec.handler());
    // Read and not assumed, because the cursor is shared by the whole program.
    const int before = CursorManager().Current();
    pi.PushCursor("Чтение", crHourGlass);
    pi.PushCursor("Запрос", crSQLWait);
    EXPECT_EQ(CursorManager().Current(), crSQLWait);
    ASSERT_EQ(pi.Cursors().size(), 2);
    EXPECT_EQ(pi.Cursors().first().first, "Запрос");
    pi.PopCursor();
    EXPECT_EQ(CursorManager().Current(), crHourGlass);
    EXPECT_EQ(rec.events.last(), (Recorder::Event{peCaption, 0, "Чтение"}));
    pi.PopCursor();
    pi.PopCursor(); // one too many changes nothing
    EXPECT_EQ(CursorManager().Current(), before);
    EXPECT_TRUE(pi.Cursors().isEmpty());
}

TEST(ProgressIndicator, FreedWhileProcessingEventsStopsTheStep) {
    auto* pi = new TProgressIndicator;
    bool called = false;
    // Answers true when called, so a false result from the step can come only from the object
    // being gone.
    pi->SetHandler(false, [&](int, int, const QString&) { return called = true; });
    // Fires while Step processes events, so the object is deleted inside its own method. Step has
    // to notice this before it touches a member or calls the handler.
    QTimer::singleShot(0, [pi] { delete pi; });
    EXPECT_FALSE(pi->Step(1));
    EXPECT_FALSE(called);
}

// A step of a run delivers posted events at once; timers (like the window system's input) wait for the
// run's first or last step or for the interval since they were last served.
TEST(ProgressIndicator, StepsOfARunServeTimersAtTheEndsAndAfterTheInterval) {
    TProgressIndicator pi;
    pi.Start(1000);
    QTimer timer; // a timer of the event dispatcher, not a posted call
    timer.setSingleShot(true);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    bool posted = false;

    // Single shot: each start gives at most one tick, so fired goes up by one for every step that
    // serves timers.
    timer.start(0);
    EXPECT_TRUE(pi.Step(1));
    EXPECT_EQ(fired, 1);
    // A queued call is a posted event and not a timer. The second step must deliver it although it
    // is neither at an end of the run nor past the interval.
    QMetaObject::invokeMethod(
        qApp, [&] { posted = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(pi.Step(2));
    EXPECT_TRUE(posted);
    timer.start(0);
    // qSleep processes no events, so the timer is overdue but still unserved when the third step
    // begins.
    QTest::qSleep(TCustomProgressIndicator::EventInterval + 5);
    EXPECT_TRUE(pi.Step(3));
    EXPECT_EQ(fired, 2);
    timer.start(0);
    // Comes right after a step that served timers, so the interval has not passed; being the last
    // position of the run is what gets the timer served.
    EXPECT_TRUE(pi.Step(1000));
    EXPECT_EQ(fired, 3);
    pi.Finish();

    pi.Start(1000); // a new run serves its first step again
    timer.start(0);
    EXPECT_TRUE(pi.Step(1));
    EXPECT_EQ(fired, 4);
}

TEST(IndicatorForm, NotifyDrivesTheBarAndGuardsAnEmptyRange) {
    std::unique_ptr<TfrmIndicator> form(CreateIndicatorForm(nullptr, true));
    // A run of length 0 must not leave the bar with a maximum below its minimum, and the events
    // after it are still accepted.
    EXPECT_TRUE(form->Notify(peStart, 0)); // a maximum of 0
    EXPECT_LE(form->ProgressBar->minimum(), form->ProgressBar->maximum());
    EXPECT_TRUE(form->Notify(peStep, 1));
    EXPECT_TRUE(form->Notify(peFinish, 0));

    form->Notify(peStart, 10);
    form->Notify(peStep, 5);
    EXPECT_EQ(form->ProgressBar->value(), 5);
    form->Notify(peStep, 50); // beyond the end shows full
    EXPECT_EQ(form->ProgressBar->value(), 10);
    form->Notify(peCaption, 0, "Копирование");
    form->Notify(peCaption, 0); // no text keeps the caption
    EXPECT_EQ(form->lblCaption->text(), "Копирование");
}

TEST(IndicatorForm, StopButtonOnlyWhenAskedAndOwnedByItsOwner) {
    auto owner = std::make_unique<QWidget>();
    // Belongs to its owner and is only watched here; the QPointer becomes null when the owner
    // deletes it. The second form has no owner, so the test has to free it.
    QPointer<TfrmIndicator> withStop = CreateIndicatorForm(owner.get(), true);
    std::unique_ptr<TfrmIndicator> plain(CreateIndicatorForm(nullptr, false));
    // isVisibleTo tells whether the panel would show if the form did, so neither form has to be
    // opened.
    EXPECT_TRUE(withStop->pnStop->isVisibleTo(withStop));
    EXPECT_FALSE(plain->pnStop->isVisibleTo(plain.get()));
    EXPECT_EQ(withStop->parentWidget(), owner.get());
    owner.reset();
    EXPECT_TRUE(withStop.isNull());
}

TEST(IndicatorForm, UserStopsADrivenLoop) {
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape);
        std::unique_ptr<TfrmIndicator> form(CreateIndicatorForm(nullptr, true));
        form->show();
        TProgressIndicator& pi = form->Progress();
        pi.Start(10);
        int done = 0;
        for (int i = 1; i <= 10; ++i) {
            // Queued before the fourth step and delivered inside it, so that step is the first to
            // answer false. The loop breaks before done is updated, which leaves it at 3.
            if (i == 4)
                QTimer::singleShot(0, form.get(), [&] {
                    if (byEscape)
                        QTest::keyClick(form.get(), Qt::Key_Escape);
                    else
                        form->btnStop->click();
                });
            if (!pi.Step(i))
                break;
            done = i;
        }
        pi.Finish();
        EXPECT_EQ(done, 3);
        EXPECT_TRUE(form->Stopped);
        EXPECT_TRUE(form->isVisible()); // Escape stops the work, it does not close the window
        pi.Start(10);                   // a new run starts unstopped
        EXPECT_TRUE(pi.Step(1));
    }
}

TEST(IndicatorForm, WindowFreedDuringAStepAnswersStop) {
    QPointer<TfrmIndicator> form = CreateIndicatorForm(nullptr, true);
    form->show();
    form->Progress().Start(10);
    // Deletes the window while its own Step is running. The step must still return, and with
    // false, so that the calling loop ends and does not go on with a freed window.
    QTimer::singleShot(0, [&] { delete form.data(); });
    EXPECT_FALSE(form->Progress().Step(1));
    EXPECT_TRUE(form.isNull());
}

namespace {
// A job that records what the runner did and what the user would have seen.
struct TTestJob : TIndicatorManager {
    int count = 3;
    // Indexes start at 0, so -1 here and in throwAt matches no item and turns the behaviour off.
    int stopAt = -1;
    int throwAt = -1;
    // A job with fewer items than this runs without the window; with the defaults, 3 items against
    // 2, the window is used.
    int minCount = 2;
    bool itemCaptions = false;
    // Called inside each item before it may throw or stop, so a test can start another job or look
    // at the windows from there.
    std::function<void(int)> onItem;

    QStringList calls;
    // The largest number of windows seen during an item. It stays 0 when no item runs, even if a
    // window was shown.
    int windowsSeen = 0;
    QString captionSeen, subcaptionSeen;
    int heightSeen = 0;

    QString GetCaption() override { return "Обработка"; }
    QString GetItemCaption(int index) override { return QString("Элемент %1").arg(index); }
    int GetCount() override { return count; }
    void Pause() override { calls << "Pause"; }
    void Resume() override { calls << "Resume"; }
    int GetMinCountForWindow() override { return minCount; }
    bool ShowsItemCaptions() override { return itemCaptions; }
    // Logs the index first, so an item that throws still appears in calls. The stop flag is
    // written on every item and becomes true only at stopAt.
    void ExecuteItem(int index, bool& stop) override {
        calls << QString::number(index);
        windowsSeen = std::max<int>(windowsSeen, TopLevels<TfrmIndicator>().size());
        // The window of this job is the modal one on top.
        if (auto* w = qobject_cast<TfrmIndicator*>(QApplication::activeModalWidget())) {
            captionSeen = w->lblCaption->text();
            // A hidden subcaption is noted as empty, so a leftover text in an invisible label does
            // not count as shown.
            subcaptionSeen = w->lblSubcaption->isVisible() ? w->lblSubcaption->text() : "";
            heightSeen = w->height();
        }
        if (onItem)
            onItem(index);
        if (index == throwAt)
            throw std::runtime_error("item failed");
        stop = index == stopAt;
    }
};
} // namespace

TEST(ExecuteIndicator, SmallJobsRunWithoutTheWindowLargerOnesInIt) {
    const struct {
        int count, minCount;
        int windows;
    } rows[] = {{1, 2, 0}, {0, 2, 0}, {3, 2, 1}, {0, 0, 1} /* a shown window with nothing to count */};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        TTestJob job;
        job.count = r.count;
        job.minCount = r.minCount;
        // False means the job ran to its end without being stopped. The second argument is handed
        // to the job as Param.
        EXPECT_FALSE(ExecuteIndicator(job, 7));
        EXPECT_EQ(job.Param, 7);
        // Windows are counted from inside the items. The row with no items and a limit of 0
        // therefore expects 0 here although its window is shown.
        EXPECT_EQ(job.windowsSeen, r.count > 0 ? r.windows : 0);
        QStringList expected{"Pause"};
        for (int i = 0; i < r.count; ++i)
            expected << QString::number(i);
        // Pause and Resume frame the run even when there is nothing between them.
        EXPECT_EQ(job.calls, expected << "Resume");
        EXPECT_TRUE(TopLevels<TfrmIndicator>(false).isEmpty());
    }
}

TEST(ExecuteIndicator, WindowShowsTheCaptionsOfTheJob) {
    TTestJob job;
    ExecuteIndicator(job);
    EXPECT_EQ(job.captionSeen, "Обработка");
    EXPECT_EQ(job.heightSeen, 64);
    EXPECT_EQ(job.subcaptionSeen, "");

    TTestJob withItems;
    withItems.itemCaptions = true;
    ExecuteIndicator(withItems);
    // The window is 20 pixels taller with item captions, 84 against 64, to make room for the
    // second line.
    EXPECT_EQ(withItems.heightSeen, 84);
    // The value kept is the one seen by the last item, index 2. At that point the window still
    // shows the caption set after item 1.
    EXPECT_EQ(withItems.subcaptionSeen, "Элемент 1"); // set after each item
}

TEST(ExecuteIndicator, JobThatSetsItsStopFlagEndsEarly) {
    for (int minCount : {2, 100}) { // in the window and without it
        SCOPED_TRACE(minCount);
        TTestJob job;
        job.count = 5;
        job.stopAt = 2;
        job.minCount = minCount;
        // The item that sets the flag is itself completed, so items 0, 1 and 2 run, 3 and 4 do
        // not, and the call returns true.
        EXPECT_TRUE(ExecuteIndicator(job));
        EXPECT_EQ(job.calls, (QStringList{"Pause", "0", "1", "2", "Resume"}));
    }
}

TEST(ExecuteIndicator, NestedJobLeavesTheOuterWindowInUse) {
    TTestJob inner;
    TTestJob outer;
    QPointer<TfrmIndicator> outerWindow;
    bool outerAliveAfterInner = false;
    outer.onItem = [&](int index) {
        if (index == 0) {
            // Taken before the inner job starts, while the outer window is the only one up.
            outerWindow = TopLevels<TfrmIndicator>().value(0);
            ExecuteIndicator(inner);
        } else {
            outerAliveAfterInner = outerWindow && outerWindow->isVisible();
        }
    };
    EXPECT_FALSE(ExecuteIndicator(outer));
    // Pause, three items and Resume make 5 calls. The inner items see 2 windows, their own and the
    // outer one.
    EXPECT_EQ(inner.calls.size(), 5);
    EXPECT_EQ(inner.windowsSeen, 2);
    EXPECT_TRUE(outerAliveAfterInner);
    EXPECT_TRUE(outerWindow.isNull());
}

TEST(ExecuteIndicator, FailingItemReachesTheCallerAfterResume) {
    for (int minCount : {2, 100}) {
        SCOPED_TRACE(minCount);
        TTestJob job;
        job.throwAt = 1;
        job.minCount = minCount;
        EXPECT_THROW(ExecuteIndicator(job), std::runtime_error);
        // Item 2 is never reached, but Resume is still called before the exception gets to the
        // caller, with the window and without it.
        EXPECT_EQ(job.calls, (QStringList{"Pause", "0", "1", "Resume"}));
        EXPECT_TRUE(TopLevels<TfrmIndicator>(false).isEmpty());
    }
}

// The wait window outlives the call that shows it, so it is hidden after each test; otherwise a
// failed ASSERT would leave it to the next one.
class WaitFormTest : public ::testing::Test {
protected:
    void TearDown() override { HideWaitForm(); }
};

TEST_F(WaitFormTest, OneWindowAtATime) {
    ShowWaitForm("Загрузка");
    TfrmWait* first = WaitForm();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Animating());
    // A second call while the window is up changes its texts and keeps the same window.
    ShowWaitForm("Сохранение");
    EXPECT_EQ(WaitForm(), first);
    EXPECT_EQ(first->CaptionText(), "Сохранение");
    EXPECT_EQ(first->windowTitle(), "Сохранение");
    EXPECT_EQ(TopLevels<TfrmWait>().size(), 1);

    QTest::keyClick(first, Qt::Key_Escape); // only HideWaitForm closes it
    EXPECT_TRUE(first->isVisible());

    HideWaitForm();
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_TRUE(TopLevels<TfrmWait>().isEmpty());
    HideWaitForm(); // nothing to hide
}

// The waits for another program's lock show the longest texts the window has: each is drawn whole, none
// cut at the window's edges.
TEST_F(WaitFormTest, TheLongestTextsAreDrawnWhole) {
    for (const char* text : {"Чтение данных: база данных занята другой программой, ожидание...",
                             "Сохранение изменений: база данных занята, ожидание..."}) {
        SCOPED_TRACE(text);
        ShowWaitForm(QString::fromUtf8(text));
        ASSERT_NE(WaitForm(), nullptr);
        auto* caption = WaitForm()->findChild<QLabel*>(QStringLiteral("pnCaption"));
        ASSERT_NE(caption, nullptr);
        const QRect room = caption->contentsRect();
        // Measures the text with the label's own alignment and word wrap, as the label would draw
        // it. A plain width would fail for a text that fits on two lines.
        const QRect drawn = caption->fontMetrics().boundingRect(
            room, int(caption->alignment()) | (caption->wordWrap() ? int(Qt::TextWordWrap) : 0),
            caption->text());
        EXPECT_TRUE(room.contains(drawn)) << "room " << room.width() << "x" << room.height() << ", text "
                                          << drawn.width() << "x" << drawn.height();
        EXPECT_TRUE(WaitForm()->rect().contains(caption->geometry()));
        // Hidden between the texts so that the second one is not shown in a window still laid out
        // for the first.
        HideWaitForm();
    }
}

TEST_F(WaitFormTest, OwnerClosedUnderTheWindow) {
    auto owner = std::make_unique<QWidget>();
    owner->show();
    ShowWaitForm("Загрузка", owner.get());
    ASSERT_NE(WaitForm(), nullptr);
    EXPECT_EQ(WaitForm()->parentWidget(), owner.get());
    // The window is a child of its owner and is deleted with it. WaitForm() must then give null
    // and not the old address, or the next ShowWaitForm would use a freed window.
    owner.reset();
    EXPECT_EQ(WaitForm(), nullptr);
    ShowWaitForm("Снова");
    ASSERT_NE(WaitForm(), nullptr);
    EXPECT_EQ(WaitForm()->CaptionText(), "Снова");
}

TEST(kxIndicator, CountAndStepStayInRange) {
    TkxIndicator ind;
    int changes = 0;
    ind.OnChanged = [&] { ++changes; };
    // Each cell takes one extra pixel for the line beside it, and one more closes the row: five
    // steps are 5 * cell + 1 wide.
    const int cell = ind.CellWidth() + 1;
    EXPECT_EQ(ind.Count(), 1);
    EXPECT_EQ(ind.width(), cell + 1);
    EXPECT_EQ(ind.height(), ind.CellHeight() + 2);

    ind.SetCount(0); // at least one step
    EXPECT_EQ(ind.Count(), 1);
    ind.SetCount(5);
    EXPECT_EQ(ind.width(), 5 * cell + 1);
    // Steps count from 0, so with five of them 10 is pulled back to 4 and -3 is raised to 0.
    ind.SetStep(10);
    EXPECT_EQ(ind.Step(), 4);
    ind.SetStep(-3);
    EXPECT_EQ(ind.Step(), 0);
    ind.SetStep(4);
    changes = 0;

    ind.SetStepVisible(1, false);
    ind.SetStepVisible(1, false); // no change, no event
    ind.SetStepVisible(9, false); // no such step
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(ind.StepVisible(1));
    // Hiding a step shortens the drawn part to four cells, while the widget itself keeps the width
    // of five.
    EXPECT_EQ(ind.GetCurrentWidth(), 4 * cell + 1);
    EXPECT_EQ(ind.width(), 5 * cell + 1);

    // The count drops from 5 to 3, the step moves from 4 to 2 and the hidden step returns, all
    // with a single change event.
    ind.SetCount(3); // every step visible again, the step kept where it fits
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ind.Step(), 2);
    EXPECT_TRUE(ind.StepVisible(1));
    EXPECT_EQ(ind.GetCurrentWidth(), 3 * cell + 1);
    ind.SetCount(3);
    EXPECT_EQ(changes, 2);
}
