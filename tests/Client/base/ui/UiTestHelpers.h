#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

// Top-level windows of a type that are still alive (and, when asked, shown).
template <typename T> QList<T*> TopLevels(bool visibleOnly = true) {
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && (!visibleOnly || t->isVisible()))
            found << t;
    return found;
}
