#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>

namespace testsupport {

// Runs the layouts that wait for the next turn of the loop (a new text's size asks its parents again),
// so geometry read next is the drawn one; no timer runs, so nothing else of the window moves meanwhile.
inline void LayOutNow() {
    // A layout run can ask its parent's layout again: a few rounds reach the window.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Whether a text drawn into a rectangle with the font shows whole: on one line it fits the width;
// wrapped at words (as the item views wrap) its lines fit the height. The style elides the last line
// that does not fit ("Сталь 20 ГО…", "Масса погонного …").
inline bool TextFits(const QFont& font, const QRect& rect, const QString& text, bool wrap) {
    const QFontMetrics metrics(font);
    if (!wrap)
        return metrics.horizontalAdvance(text) <= rect.width() && metrics.height() <= rect.height();
    // At word boundaries, as the views break lines: a word longer than the line counts as cut.
    const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width(), 1 << 20), Qt::TextWordWrap, text);
    return needed.height() <= rect.height() && needed.width() <= rect.width();
}

// The text the view draws in the cell: its delegate's text for the cell's value (a delegate may draw a
// text of its own, "[не используется]" for an empty value), else the value's.
inline QString DrawnCellText(const QAbstractItemView* view, const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    if (auto* styled = qobject_cast<const QStyledItemDelegate*>(view->itemDelegateForIndex(index)))
        return styled->displayText(value, view->locale());
    return value.toString();
}

// Whether the cell of the view shows its text whole, as the view's delegate draws it: in the cell's
// rectangle less the style's text margins, wrapped when the view wraps.
inline bool CellShowsWholeText(const QAbstractItemView* view, const QModelIndex& index, bool wrap) {
    const QString text = DrawnCellText(view, index);
    if (text.isEmpty())
        return true;
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect cell = view->visualRect(index).adjusted(margin, 0, -margin, 0);
    return TextFits(view->font(), cell, text, wrap);
}

// Whether anything is drawn inside the rectangle of the grab (2 pixels in from each edge, past the
// grid lines): more than one colour there.
inline bool DrawsInside(const QImage& shot, const QRect& rect) {
    const QRect inner = rect.adjusted(2, 2, -2, -2).intersected(shot.rect());
    if (inner.isEmpty())
        return false;
    const QRgb first = shot.pixel(inner.topLeft());
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (shot.pixel(x, y) != first)
                return true;
    return false;
}

// Whether a label shows its whole text in its contents rectangle.
inline bool LabelShowsWholeText(const QLabel* label) {
    return TextFits(label->font(), label->contentsRect(), label->text(), label->wordWrap());
}

// Whether a check box, radio button or push button has the room its picture and text need.
inline bool ButtonShowsWholeText(const QAbstractButton* button) {
    return button->width() >= button->sizeHint().width();
}

// Where a field shows its text from, as drawn: the cursor, the left edge of the cursor as drawn (near 0
// when the text is drawn from its first letter), and the widths of the field and of its text.
struct TFieldScroll {
    QString text;
    int cursor = -1;
    int drawnAt = -1;
    int fieldWidth = 0;
    int textWidth = 0;
};

inline TFieldScroll FieldScroll(QLineEdit* field) {
    field->grab(); // drawn once, so its scrolling is the drawn one
    TFieldScroll shown;
    shown.text = field->text();
    shown.cursor = field->cursorPosition();
    shown.drawnAt = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    shown.fieldWidth = field->contentsRect().width();
    shown.textWidth = field->fontMetrics().horizontalAdvance(shown.text);
    return shown;
}

} // namespace testsupport
