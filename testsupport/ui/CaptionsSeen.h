#pragma once
// What a user reads in a window as it is drawn now: the captions over its parts (labels, box titles,
// tabs) and the tool tip a control shows when the pointer rests on it.
#include "testsupport/ui/DrawnFaults.h"

#include <QApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QToolTip>
#include <QWidget>

namespace testsupport {

// A caption as read: without its mnemonic marks and a closing colon.
inline QString CaptionAsRead(QString text) {
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The captions the user sees in the window: labels, box titles, the tabs of its tab bars.
inline QStringList CaptionsSeen(QWidget* window) {
    QStringList seen;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (SeenByUser(label) && !CaptionAsRead(label->text()).isEmpty())
            seen << CaptionAsRead(label->text());
    for (QGroupBox* box : window->findChildren<QGroupBox*>())
        if (SeenByUser(box) && !CaptionAsRead(box->title()).isEmpty())
            seen << CaptionAsRead(box->title());
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        if (SeenByUser(bar))
            for (int tab = 0; tab < bar->count(); ++tab)
                if (bar->isTabVisible(tab))
                    seen << CaptionAsRead(bar->tabText(tab));
    return seen;
}

// The captions the user sees more than once in the window, each named once.
inline QStringList CaptionsSeenTwice(QWidget* window) {
    const QStringList seen = CaptionsSeen(window);
    QStringList twice;
    for (const QString& caption : seen)
        if (seen.count(caption) > 1 && !twice.contains(caption))
            twice << caption;
    return twice;
}

// The tool tip the control shows when the pointer rests on its middle (a disabled control too), or an
// empty text when it shows none.
inline QString ToolTipShown(QWidget* control) {
    QToolTip::hideText();
    const QPoint at = control->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &hover);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

} // namespace testsupport
