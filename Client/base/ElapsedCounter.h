#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Extrapolates the time left of a long operation from the steps finished so far.
// The clock starts at step 1, or at the first step seen after SetTotal; the average time per step counts
// the steps from that one on.
class TElapsedCounter {
public:
    enum { Elapsed = 0, Remaining = 1, EstimatedTotal = 2 };

    // A total above 0 starts a new run; anything else changes nothing.
    void SetTotal(int n);
    void Step(int i);
    qint64 GetValue(int index) const;

    // Tests fix the clock; the default is the system clock.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    int total_ = 0;
    int current_ = 0;
    int first_ = 0; // the step the clock started at
    QDateTime start_;
    QDateTime last_;
    qint64 values_[3] = {0, 0, 0};
    std::function<QDateTime()> clock_;
};

// " %d час", " %d мин", " %d сек" for the non-zero parts, without the first blank; empty for ms <= 0.
QString FormatElapsed(qint64 milliseconds);
