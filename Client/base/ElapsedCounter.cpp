#include "Client/base/ElapsedCounter.h"

#include <cmath>

void TElapsedCounter::SetTotal(int n) {
    if (n <= 0)
        return;
    total_ = n;
    // A new run: its clock starts at the first step reported for it.
    start_ = QDateTime();
    first_ = 0;
}

void TElapsedCounter::Step(int i) {
    if (total_ <= 0 || i <= 0 || i > total_)
        return;
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    current_ = i;
    // The clock starts at step 1, or at the first step seen when the run reports none before it (a run
    // resumed in its middle); counting from the zero date would claim centuries had passed.
    if (i == 1 || !start_.isValid() || i < first_) {
        start_ = now;
        first_ = i;
    }
    last_ = now;
    values_[Elapsed] = start_.msecsTo(last_);
    const double average = static_cast<double>(values_[Elapsed]) / (i - first_ + 1);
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
    return text.mid(1);
}
