/*
 * Estimates the total and remaining time of a counted job from the average time per step so far,
 * and formats milliseconds as hours, minutes and seconds.
 */
#include "Client/core/ElapsedCounter.h"

#include <QTimeZone>
#include <cmath>

namespace {
// The zero date-time value of the original platform: 1899-12-30 00:00.
QDateTime zeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}
} // namespace

void TElapsedCounter::SetTotal(int n) {
    if (n > 0)
        total_ = n;
}

void TElapsedCounter::Step(int i) {
    // Needs a positive total from SetTotal; a step outside 1..total_ leaves the earlier values
    // standing.
    if (total_ <= 0 || i <= 0 || i > total_)
        return;
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    current_ = i;
    // Step 1 starts the clock, so its own elapsed time is 0 and the estimates become useful from
    // step 2 on.
    if (i == 1)
        start_ = now;
    last_ = now;
    const QDateTime from = start_.isValid() ? start_ : zeroDateTime();
    values_[Elapsed] = from.msecsTo(last_);
    // With a total of 10 and 2000 ms elapsed at step 4, the average is 500 ms, the estimated total
    // 5000 ms and the remaining time 3000 ms.
    const double average = static_cast<double>(values_[Elapsed]) / i;
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    values_[EstimatedTotal] = static_cast<qint64>(std::nearbyint(total_ * average));
    values_[Remaining] = static_cast<qint64>(std::nearbyint(average * (total_ - i)));
}

qint64 TElapsedCounter::GetValue(int index) const {
    return index >= 0 && index < 3 ? values_[index] : 0;
}

QString FormatElapsed(qint64 ms) {
    if (ms <= 0)
        return {};
    // Whole seconds, cut off: 999 ms gives an empty text, and 3725000 ms gives 3725 s, split into
    // 1 h, 2 min and 5 s.
    qint64 s = ms / 1000;
    qint64 h = 0;
    qint64 m = 0;
    if (s >= 3600) {
        h = s / 3600;
        s -= 3600 * h;
    }
    if (s >= 60) {
        m = s / 60;
        s %= 60;
    }
    QString text;
    if (h > 0)
        text += QString(" %1 час").arg(h);
    if (m > 0)
        text += QString(" %1 мин").arg(m);
    if (s > 0)
        text += QString(" %1 сек").arg(s);
    // Each piece starts with a space, so the first one is dropped; an empty text stays empty.
    return text.mid(1);
}
