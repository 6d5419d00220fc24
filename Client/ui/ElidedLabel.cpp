/*
 * Draws a label's text cut off with an ellipsis once the label is too narrow for it. SetText
 * writes the text and the tool tip together, while a plain setText would leave the old tip in
 * place. Elided and paintEvent both measure against TextRect, so the answer given to callers
 * matches what is drawn.
 */
#include "Client/ui/ElidedLabel.h"

#include "Client/ui/PlainText.h"

#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Tests and the drawn-text checks know an elided label by this mark: its whole text is its tool tip.
    setProperty("vdElided", true);
}

void TElidedLabel::SetText(const QString& text) {
    setText(text);
    setToolTip(PlainToolTip(text));
}

QSize TElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int indentation = std::max(0, indent());
    // The smaller width wins: a text narrower than the ellipsis keeps QLabel's own hint, and a
    // longer one can shrink to the ellipsis plus indent and margins.
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + indentation +
                                             2 * margin() + margins.left() + margins.right()));
    return size;
}

QRect TElidedLabel::TextRect() const {
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int indentation = std::max(0, indent());
    if (alignment() & Qt::AlignRight)
        rect.setRight(rect.right() - indentation);
    else
        rect.setLeft(rect.left() + indentation);
    return rect;
}

bool TElidedLabel::Elided() const {
    // A word-wrapped label is never elided, so paintEvent leaves it to QLabel.
    return !wordWrap() && fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
    if (!Elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect rect = TextRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, rect.width());
    style()->drawItemText(&painter, rect, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
