#pragma once
// Drives a window that runs modally: the act runs on it once it shows.
#include "platform/objectsystem/handles/Followers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Runs the act on the modal window once it shows; a window the act leaves open is rejected (and
// hidden when it will not close), so a failing test never hangs.
inline void WhenModal(std::function<void(QDialog*)> act, bool* ran) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, tries, act, ran] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (++*tries < 500)
                QTimer::singleShot(10, [poll] { (*poll)(); });
            else
                *poll = nullptr;
            return;
        }
        std::function<void()> keep = std::move(*poll);
        *ran = true;
        act(dialog);
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
        // A window that refuses to close (it asked whether to drop changes) is hidden, which ends it.
        if (QApplication::activeModalWidget() == dialog)
            dialog->hide();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Types the text into the widget as the user would, one character a key press (any alphabet).
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// A double click at the point of the widget: press, release, double click, release.
inline void DoubleClick(QWidget* widget, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// Types the text into the cell's editor and presses Enter, as the user does; an empty text empties it.
inline void EnterCell(QAbstractItemView* view, const QModelIndex& index, const QString& text) {
    ASSERT_TRUE(index.isValid());
    view->setCurrentIndex(index);
    view->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    ASSERT_TRUE(editor) << "no editor opened";
    editor->clear();
    if (text.isEmpty())
        editor->setText(QString());
    else
        TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on the next turn of the loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    osys::displayAll();
}
