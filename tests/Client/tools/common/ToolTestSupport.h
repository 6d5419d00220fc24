#pragma once
// What the tool window tests share in driving their windows offscreen.
#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace tooltest {

// The texts of a column of a flat grid, row by row.
inline QStringList Column(QTreeWidget* grid, int column) {
    QStringList out;
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        out << grid->topLevelItem(i)->text(column);
    return out;
}

// The widget takes the focus as a click gives it, its window active (the zones follow the focus).
inline void Focus(QWidget* widget) {
    QWidget* window = widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    widget->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}

// Drags the item as the user does: a press on it and two moves past the drag distance with the button
// held. Answers a copy of what the view's drag carries (none when no drag started); offscreen the
// platform ends the drag at once, before the drag object is deleted.
inline std::unique_ptr<QMimeData> DragItem(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QWidget* surface = view->viewport();
    const QPoint from = view->visualRect(index).center();
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    for (const QPoint& step : {QPoint(2, 0), QPoint(2 * QApplication::startDragDistance() + 4, 0)}) {
        const QPoint to = from + step;
        QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
    }
    std::unique_ptr<QMimeData> copy;
    const QList<QDrag*> drags = view->findChildren<QDrag*>();
    if (!drags.isEmpty() && drags.last()->mimeData()) {
        copy = std::make_unique<QMimeData>();
        for (const QString& format : drags.last()->mimeData()->formats())
            copy->setData(format, drags.last()->mimeData()->data(format));
    }
    QTest::mouseRelease(surface, Qt::LeftButton, {}, from);
    QCoreApplication::processEvents(); // the ended drag goes
    return copy;
}

} // namespace tooltest
