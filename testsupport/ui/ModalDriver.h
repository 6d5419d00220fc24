#pragma once
// Drives a window that runs modally: the act runs on it once it shows. Shared by the window tests of
// every folder, together with the typing and clicking helpers they drive cells and fields with.
#include "platform/objectsystem/handles/Followers.h"
#include "testsupport/QtPrinting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace testsupport {

// How long a test waits for the modal window it drives to show: far beyond what a loaded machine
// delays a window by, and short of a CI job's time, so a window that never shows fails the test
// instead of hanging the program.
inline constexpr qint64 kModalWaitMs = 60000;
inline constexpr int kModalPollMs = 10;

// Ends the window's modal run: rejected, and hidden when it will not close (it asked whether to drop
// changes), which ends its exec() all the same.
inline void EndModal(QWidget* window) {
    if (!window || QApplication::activeModalWidget() != window)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    if (QApplication::activeModalWidget() == window)
        window->hide();
}

// Runs the step on the running event loop from its next turn on, then every kModalPollMs, for as long
// as it answers true. Only the pending turn holds the step: once it answers false, or the loop is
// gone with a turn still pending, nothing of it is left behind.
inline void PollWhile(std::function<bool()> step) {
    struct Turn {
        static void After(int ms, std::shared_ptr<std::function<bool()>> step) {
            QTimer::singleShot(ms, [step] {
                if ((*step)())
                    After(kModalPollMs, step);
            });
        }
    };
    Turn::After(0, std::make_shared<std::function<bool()>>(std::move(step)));
}

// Runs the act on the first visible modal dialog that `accepts`, polled on the running event loop
// from the next turn on (the dialog shows whenever the machine gets to it). A dialog the act leaves
// open is ended, so a failing test never hangs; when none shows within kModalWaitMs the test fails
// and the modal windows open then or later in the test are ended.
// `done`, when given, ends the wait without a failure once it is set (a table test whose case showed
// no window, or another, goes on with its next case).
inline void WhenModalWindow(std::function<bool(QDialog*)> accepts, std::function<void(QDialog*)> act,
                            bool* ran, std::shared_ptr<bool> done = {}) {
    QElapsedTimer clock;
    clock.start();
    // A wait armed by a test ends with it: it never acts on a later test's window.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto sameTest = [test] { return ::testing::UnitTest::GetInstance()->current_test_info() == test; };
    PollWhile([clock, sameTest, accepts, act, ran, done] {
        if (!sameTest() || (done && *done))
            return false;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !accepts(dialog)) {
            if (clock.elapsed() < kModalWaitMs)
                return true;
            QWidget* open = QApplication::activeModalWidget();
            ADD_FAILURE() << "the modal window the test drives did not show within " << kModalWaitMs / 1000
                          << " s; open instead: "
                          << (open ? QStringLiteral("%1 \"%2\"")
                                         .arg(QString::fromLatin1(open->metaObject()->className()),
                                              open->objectName())
                                         .toStdString()
                                   : std::string("none"));
            // From now on every modal window of this test is ended as it shows, the awaited one too
            // should it show late, so that no exec() waits for a user.
            PollWhile([sameTest] {
                if (!sameTest())
                    return false;
                EndModal(QApplication::activeModalWidget());
                return true;
            });
            return false;
        }
        if (ran)
            *ran = true;
        // The act may end the window's run and free it (a refresh does).
        const QPointer<QDialog> guarded(dialog);
        act(dialog);
        EndModal(guarded);
        return false;
    });
}

// Runs the act on the modal window once it shows (any dialog).
inline void WhenModal(std::function<void(QDialog*)> act, bool* ran = nullptr) {
    WhenModalWindow([](QDialog*) { return true; }, std::move(act), ran);
}

// Runs the act on the modal window of the class once it shows; modal windows of other classes shown
// before it (a progress, a question) are left to the code that opened them.
template <class TWindow> void WhenModalOf(std::function<void(TWindow*)> act, bool* ran = nullptr) {
    WhenModalWindow([](QDialog* dialog) { return qobject_cast<TWindow*>(dialog) != nullptr; },
                    [act](QDialog* dialog) { act(qobject_cast<TWindow*>(dialog)); }, ran);
}

// Runs the body; a modal dialog that `accepts` and shows while the body runs gets the act and is ended
// after it. Answers whether one showed: a body that opens a window that is not modal, or none, ends
// without one (the caller then finds that window itself).
inline bool WhenModalWhile(std::function<bool(QDialog*)> accepts, std::function<void(QDialog*)> act,
                           const std::function<void()>& body) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(kModalPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (ran || !dialog || !dialog->isVisible() || !accepts(dialog))
            return;
        ran = true;
        poll.stop();
        const QPointer<QDialog> guarded(dialog);
        act(dialog);
        EndModal(guarded);
    });
    poll.start();
    body();
    poll.stop();
    return ran;
}

} // namespace testsupport

using testsupport::WhenModal;
using testsupport::WhenModalOf;

// Types the text into the widget as the user would, one character a key press (any alphabet).
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Replaces the field's text as the user does: the field focused, its text selected and deleted, the
// new text typed.
inline void RetypeText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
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
