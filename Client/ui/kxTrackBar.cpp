/*
 * Draws a slider from its stored position and turns keys and mouse events into new positions.
 * Arrow keys, clicks beside the thumb and drags all end in SetPosition, which stores the value,
 * requests a repaint and then raises OnChange. ThumbX maps a position to a pixel for painting and
 * hit testing, and PositionAt maps a mouse x back, so the two must change together. The property
 * setters request a repaint without raising OnChange.
 */
#include "Client/ui/kxTrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace {
// Round to the nearest integer, a half to the even neighbour.
int RoundEven(double value) {
    // Ties go to even in the default floating-point rounding mode: 2.5 gives 2, 3.5 gives 4.
    return int(std::nearbyint(value));
}
} // namespace

void TkxTrackBarProperties::Changed() {
    if (bar_)
        bar_->update();
}

void TkxTrackBarProperties::SetCaption(const QString& caption) {
    caption_ = caption;
    Changed();
}

void TkxTrackBarProperties::SetThumbHeight(int height) {
    thumbHeight_ = height;
    Changed();
}

void TkxTrackBarProperties::SetThumbWidth(int width) {
    thumbWidth_ = width;
    Changed();
}

void TkxTrackBarProperties::SetPercent(bool percent) {
    percent_ = percent;
    if (percent) {
        // The earlier range is not kept: switching percent off again leaves 0..100 until SetMin or
        // SetMax is called.
        min_ = 0;
        max_ = 100;
    }
    Changed();
}

void TkxTrackBarProperties::SetMin(int min) {
    // Dropped while percent is on, so SetPercent(false) has to come first.
    if (!percent_)
        min_ = min;
    Changed();
}

void TkxTrackBarProperties::SetMax(int max) {
    if (!percent_)
        max_ = max;
    Changed();
}

void TkxTrackBarProperties::SetThumbColor(const QColor& color) {
    thumbColor_ = color;
    Changed();
}

void TkxTrackBarProperties::SetFillColor(const QColor& color) {
    fillColor_ = color;
    Changed();
}

void TkxTrackBarProperties::SetTicks(bool ticks) {
    ticks_ = ticks;
    Changed();
}

void TkxTrackBarProperties::SetFrequency(int frequency) {
    frequency_ = frequency;
    Changed();
}

TkxTrackBar::TkxTrackBar(QWidget* parent) : QWidget(parent), properties_(this) {
    properties_.SetThumbColor(palette().color(QPalette::Button));
    setFocusPolicy(Qt::StrongFocus);
    resize(150, 23);
    // The bar is drawn for 23 pixels; any other height would leave the thumb hanging.
    setFixedHeight(23);
}

int TkxTrackBar::ThumbX(int position) const {
    const int max = properties_.Max();
    // A range without extent keeps the thumb at the start instead of dividing by zero.
    const double step = max != 0 ? double(width() - properties_.ThumbWidth()) / max : 0.0;
    // With width 150, thumb width 10 and max 100 a step is 1.4 pixels: position 50 gives 5 + 70 -
    // 1 = 74, and 100 gives 144, whose thumb ends at 149, the last column.
    int x = Half() + RoundEven(step * position);
    if (properties_.Percent() && position > 0)
        --x;
    return x;
}

int TkxTrackBar::PositionAt(int x) const {
    const int span = width() - properties_.ThumbWidth();
    // No room for the thumb to travel: keep the position rather than divide by zero or a negative
    // span.
    if (span <= 0)
        return position_;
    // Not clamped here: at width 150, x = 0 gives -4, which SetPosition raises to 0 on a
    // percentage bar.
    return RoundEven(double(x - Half()) / span * 100);
}

void TkxTrackBar::SetPosition(int position) {
    position_ = properties_.Percent() ? qBound(0, position, 100) : position;
    update();
    // Raised even when the value stays the same, so a handler that always sets this bar's position
    // would recurse without end.
    if (OnChange)
        OnChange(this);
}

void TkxTrackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = Half();
    const int w = width();
    const int x = ThumbX(position_);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(QRect(QPoint(half, 0), QPoint(w - half, 20)));
    // Starts one pixel in to spare the frame's left line; at position 0 x equals half and nothing
    // is filled.
    if (half + 1 < x)
        painter.fillRect(QRect(QPoint(half + 1, 1), QPoint(x, 19)), properties_.FillColor());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    painter.drawText(QPoint(half + 3, 3 + metrics.ascent()), properties_.Caption());
    if (properties_.Percent()) {
        const QString value = QString::number(position_) + QLatin1Char('%');
        painter.drawText(QPoint(w - half - 3 - metrics.horizontalAdvance(value), 3 + metrics.ascent()),
                         value);
    }
    const int top = 21 - properties_.ThumbHeight();
    const QPolygon thumb({QPoint(x, top), QPoint(x - half, 18), QPoint(x - half, 21), QPoint(x + half, 21),
                          QPoint(x + half, 18)});
    painter.setPen(palette().color(QPalette::Shadow));
    painter.setBrush(properties_.ThumbColor());
    painter.drawPolygon(thumb);
}

void TkxTrackBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        SetPosition(position_ - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        SetPosition(position_ + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TkxTrackBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int x = ThumbX(position_);
    const QPoint p = event->position().toPoint();
    const QRect thumb(QPoint(x - Half(), 21 - properties_.ThumbHeight()), QPoint(x + Half(), 21));
    if (thumb.contains(p)) {
        dragging_ = true;
        return;
    }
    // A click beside the thumb moves one step towards it, not to it: from 50, a click at 25 gives
    // 49.
    SetPosition(PositionAt(p.x()) < position_ ? position_ - 1 : position_ + 1);
}

void TkxTrackBar::mouseMoveEvent(QMouseEvent* event) {
    // The thumb's point jumps to the mouse x, since the offset of the grab is not kept.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        SetPosition(PositionAt(event->position().toPoint().x()));
}

void TkxTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button leaves a drag running.
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}
