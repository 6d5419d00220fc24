/*
 * Keeps the state of a row of steps and paints one picture for each visible step. Three pictures
 * are drawn once at construction; their largest width and height, w_ and h_, set the cell every
 * position is computed from. SetCount, SetStep and SetStepVisible change the state and ask for a
 * repaint, and paintEvent then picks a picture by comparing a step's index with step_. visible_
 * must hold count_ entries, as painting indexes it without a check.
 */
#include "Client/base/kxIndicator.h"

#include <QPainter>

namespace {
enum class Mark { Prior, Current, Next };

// The three step pictures, drawn once: a filled mark for done steps, a ringed one for the current
// step and a hollow one for the steps to come. Transparent around the mark.
QPixmap IndicatorPicture(Mark mark) {
    constexpr int size = 16;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2.5, 2.5, size - 5, size - 5);
    switch (mark) {
    case Mark::Prior:
        p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 1));
        p.setBrush(QColor(0x66, 0xbb, 0x6a));
        p.drawEllipse(r);
        break;
    case Mark::Current:
        p.setPen(QPen(QColor(0x15, 0x65, 0xc0), 2));
        p.setBrush(QColor(0x42, 0xa5, 0xf5));
        // The rectangle grows by one pixel a side to 1.5 .. 14.5, and the two-pixel pen reaches
        // 0.5 .. 15.5, still inside the 16 pixels.
        p.drawEllipse(r.adjusted(-1, -1, 1, 1));
        break;
    case Mark::Next:
        p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
        break;
    }
    return pm;
}
} // namespace

TkxIndicator::TkxIndicator(QWidget* parent)
    : QWidget(parent), visible_(1, true), prior_(IndicatorPicture(Mark::Prior)),
      current_(IndicatorPicture(Mark::Current)), next_(IndicatorPicture(Mark::Next)) {
    setObjectName("kxIndicator");
    setAttribute(Qt::WA_TranslucentBackground);
    w_ = std::max({prior_.width(), current_.width(), next_.width()});
    h_ = std::max({prior_.height(), current_.height(), next_.height()});
    UpdateSize();
}

void TkxIndicator::UpdateSize() {
    setFixedSize(sizeHint());
}

QSize TkxIndicator::sizeHint() const {
    // Counts hidden steps too, so hiding one leaves the widget's size alone: five steps of 16
    // pixels give 5 * 17 + 1 = 86.
    return {count_ * (w_ + 1) + 1, h_ + 2};
}

void TkxIndicator::Changed() {
    if (OnChanged)
        OnChanged();
}

void TkxIndicator::SetCount(int n) {
    if (n == count_)
        return;
    const int previousStep = step_;
    count_ = n <= 0 ? 1 : n;
    // Must follow the new count_ and come before SetStep, which clamps against count_: going from
    // 5 steps to 3 at step 4 ends at step 2.
    visible_.assign(count_, true);
    UpdateSize();
    SetStep(previousStep > 0 ? previousStep : 0);
    update();
    Changed();
}

void TkxIndicator::SetStep(int value) {
    step_ = std::clamp(value, 0, count_ - 1);
    update();
}

bool TkxIndicator::StepVisible(int index) const {
    return index >= 0 && index < count_ && visible_[index];
}

void TkxIndicator::SetStepVisible(int index, bool visible) {
    if (index < 0 || index >= count_ || visible_[index] == visible)
        return;
    visible_[index] = visible;
    update();
    Changed();
}

int TkxIndicator::GetCurrentWidth() const {
    const int shown = static_cast<int>(std::count(visible_.begin(), visible_.end(), true));
    return shown * (w_ + 1) + 1;
}

void TkxIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int k = 0;
    for (int i = 0; i < count_; ++i) {
        if (!visible_[i])
            continue;
        // The picture follows the step's own index i, the place follows k, which counts visible
        // steps only: with step 1 hidden, step 2 is drawn at 1 * 17 + 1 = 18.
        const QPixmap& pm = i < step_ ? prior_ : i == step_ ? current_ : next_;
        p.drawPixmap(k * (w_ + 1) + 1, 1, pm);
        ++k;
    }
}
