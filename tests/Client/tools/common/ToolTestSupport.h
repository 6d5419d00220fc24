#pragma once
// What the tool window tests share in driving their windows offscreen.
#include <QApplication>
#include <QStringList>
#include <QTreeWidget>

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

} // namespace tooltest
