#include "Client/base/SlotGuard.h"
#include "Client/base/CustomApplication.h"
#include "Client/base/Waiting.h"

#include "platform/sql/SqlEngine.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The program's handler as a list of what it was told.
struct TToldErrors {
    QStringList told;
    TToldErrors() {
        SetApplicationExceptionEvent(
            [this](QObject*, const std::exception& e) { told << QString::fromUtf8(e.what()); });
    }
    ~TToldErrors() { SetApplicationExceptionEvent({}); }
};

} // namespace

// A command's slot that fails: the error never goes up through Qt's handling of the click or the action
// (whose frames have no cleanup), it is told once the press is over, and the slots connected after it to
// the same press do not run (a refused check on OK leaves the window open). The next press runs them all.
TEST(GuardedCommands, AFailedSlotIsToldAfterThePressAndEndsIt) {
    struct Case {
        const char* label;
        std::function<void(QDialog&, QObject*&, std::function<void()>&)> make;
    };
    const Case cases[] = {
        {"a button clicked",
         [](QDialog& dialog, QObject*& command, std::function<void()>& press) {
             auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
             command = ok;
             press = [ok] { QTest::mouseClick(ok, Qt::LeftButton); };
         }},
        {"an action triggered",
         [](QDialog& dialog, QObject*& command, std::function<void()>& press) {
             auto* ok = new QAction(QStringLiteral("OK"), &dialog);
             dialog.addAction(ok);
             command = ok;
             press = [ok] { ok->trigger(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TToldErrors handler;
        QDialog dialog;
        QObject* command = nullptr;
        std::function<void()> press;
        c.make(dialog, command, press);
        bool refuse = true;
        int accepted = 0;
        const auto check = [&] {
            if (refuse)
                throw std::runtime_error("Пустые значения недопустимы!");
        };
        const auto accept = [&] { ++accepted; };
        if (auto* button = qobject_cast<QPushButton*>(command)) {
            ConnectGuarded(button, &QPushButton::clicked, &dialog, check);
            ConnectGuarded(button, &QPushButton::clicked, &dialog, accept);
        } else {
            auto* action = qobject_cast<QAction*>(command);
            ConnectGuarded(action, &QAction::triggered, &dialog, check);
            ConnectGuarded(action, &QAction::triggered, &dialog, accept);
        }
        dialog.show();

        EXPECT_NO_THROW(press());
        EXPECT_EQ(accepted, 0) << "the slot after the failed check ran";
        EXPECT_TRUE(handler.told.isEmpty()) << "told inside the press";
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told, QStringList{"Пустые значения недопустимы!"});

        refuse = false;
        press();
        EXPECT_EQ(accepted, 1) << "the next press was still refused";
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told.size(), 1);
    }
}

// A list whose cells cannot be drawn: every cell's paint meets the error the test gives, under the guard
// the program's delegates use.
class TFailingCells : public QStyledItemDelegate {
public:
    std::function<void()> fail;
    int painted = 0;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++const_cast<TFailingCells*>(this)->painted;
        GuardedDisplay([&] {
            fail();
            QStyledItemDelegate::paint(painter, option, index);
        });
    }
};

// Many cells of one repaint that meet a read the database turned down: nothing goes up through Qt's
// painting, the handler is told once after the repaint, and not again at the repaints that follow (the
// window drawn again when the message closes) until the user acts in a window; then once more. An error
// that is not the database's (a cell's own) is told to nobody: the cell stays as the default draws it.
TEST(GuardedDisplays, ManyCellsFailingOnAReadAreToldOnceAfterTheRepaintAndAgainAfterTheUsersAct) {
    TToldErrors handler;
    QListWidget list;
    for (int i = 0; i < 20; ++i)
        list.addItem(QStringLiteral("row %1").arg(i));
    auto* cells = new TFailingCells(&list);
    list.setItemDelegate(cells);
    const QString refused = QStringLiteral("database is locked");
    cells->fail = [&] { throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, refused); };
    list.resize(200, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const auto repaint = [&] {
        cells->painted = 0;
        EXPECT_NO_THROW(list.viewport()->repaint());
        EXPECT_GT(cells->painted, 1);
    };

    handler.told.clear();
    repaint();
    EXPECT_TRUE(handler.told.isEmpty()) << "told inside the repaint";
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.told, QStringList{refused});
    repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.told.size(), 1) << "told again at a repaint with no act of the user's between";

    // The user clicks in the window: the next repaint that fails is told once more.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.told, (QStringList{refused, refused}));

    // Not the database's: nobody is told.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    cells->fail = [] { throw std::runtime_error("a cell of its own kind"); };
    repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(handler.told.size(), 2);

    // Nothing of the list's is left to tell after this test's handler is gone.
    cells->fail = [] {};
    list.hide();
    QCoreApplication::processEvents();
}

// A button whose press repaints a list that meets a read the database turned down (the press's repaint of
// its window), and whose command meets the same refusal: one act of the user's, clicked with the mouse or
// pressed with the space key, told once. Clicked again, it is a new act, told once more.
TEST(GuardedCommands, ACommandRunByThePressThatBeganTheActIsNoNewAct) {
    const QString refused = QStringLiteral("database is locked");
    const auto refusal = [&] {
        return platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, refused);
    };
    const struct {
        const char* label;
        std::function<void(QPushButton*)> press;
    } cases[] = {
        {"the mouse", [](QPushButton* ok) { QTest::mouseClick(ok, Qt::LeftButton); }},
        {"the space key", [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Space); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TToldErrors handler;
        QDialog dialog;
        auto* list = new QListWidget(&dialog);
        for (int i = 0; i < 5; ++i)
            list->addItem(QStringLiteral("row %1").arg(i));
        auto* cells = new TFailingCells(list);
        list->setItemDelegate(cells);
        cells->fail = [&] { throw refusal(); };
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->move(0, 120);
        list->resize(200, 100);
        dialog.resize(220, 160);
        QObject::connect(ok, &QPushButton::pressed, list, [list] { list->viewport()->repaint(); });
        ConnectGuarded(ok, &QPushButton::clicked, &dialog, [&] { throw refusal(); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ok->setFocus();
        // Whatever the showing told is done with: the user's act begins here.
        QCoreApplication::processEvents();
        handler.told.clear();

        c.press(ok);
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told, QStringList{refused});

        c.press(ok);
        QCoreApplication::processEvents();
        EXPECT_EQ(handler.told, (QStringList{refused, refused})) << "the next press is a new act";

        // The user's next act: what was told is done with for the tests that follow.
        cells->fail = [] {};
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        dialog.hide();
        QCoreApplication::processEvents();
    }
}

// A list whose handling of a key waits for another program (the wait lets the loop turn, so the refusal its
// repaint handed on is told inside the press), then leaves the key to the window around it, as a view does
// with a key it has no use for.
class TWaitingList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        viewport()->repaint();
        PauseWithWaitForm(50);
        event->ignore();
    }
};

// A key pressed in a list whose cells meet a read the database turned down: Qt hands the key the list left
// to each window around it in turn, and the rows are drawn again after the press. All of it is the one act
// the press began, told once; the next press is a new act, told once more.
TEST(GuardedDisplays, AKeyAListLeavesToTheWindowsAroundItIsOneActToldOnce) {
    const QString refused = QStringLiteral("database is locked");
    TToldErrors handler;
    QDialog dialog;
    auto* frame = new QWidget(&dialog);
    auto* list = new TWaitingList(frame);
    for (int i = 0; i < 5; ++i)
        list->addItem(QStringLiteral("row %1").arg(i));
    auto* cells = new TFailingCells(list);
    list->setItemDelegate(cells);
    list->resize(200, 100);
    frame->resize(200, 100);
    dialog.resize(220, 120);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    list->setFocus();
    QCoreApplication::processEvents();
    cells->fail = [&] { throw platform::sql::SqlError(platform::sql::SqlError::Reason::Statement, refused); };
    handler.told.clear();

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        EXPECT_NO_THROW(QTest::keyClick(list, Qt::Key_F9));
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        QTest::qWait(150);
        EXPECT_EQ(handler.told.size(), press) << handler.told.join('|').toStdString();
    }

    // The user's next act: what was told is done with for the tests that follow.
    cells->fail = [] {};
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    dialog.hide();
    QCoreApplication::processEvents();
}

// A move of a view's current row that the window's slot cannot follow (its read of the row's object turned
// down), made each way the user moves it: the row and its highlight go back to the row the window still
// shows, the refusal is told once after the event, and the same step moves once the read works.
TEST(GuardedSelection, AMoveTheWindowCannotFollowPutsTheRowAndItsHighlightBack) {
    struct Case {
        const char* label;
        std::function<void(QListView*, const QModelIndex& to)> move;
    };
    const Case cases[] = {
        {"Down", [](QListView* list, const QModelIndex&) { QTest::keyClick(list, Qt::Key_Down); }},
        {"End", [](QListView* list, const QModelIndex&) { QTest::keyClick(list, Qt::Key_End); }},
        {"PageDown", [](QListView* list, const QModelIndex&) { QTest::keyClick(list, Qt::Key_PageDown); }},
        {"a letter's search", [](QListView* list, const QModelIndex&) { QTest::keyClicks(list, "b"); }},
        {"a click",
         [](QListView* list, const QModelIndex& to) {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(to).center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TToldErrors handler;
        QStringListModel model({QStringLiteral("alpha"), QStringLiteral("beta")});
        QListView list;
        list.setModel(&model);
        GuardSelection(&list);
        list.resize(200, 100);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const QModelIndex from = model.index(0, 0);
        const QModelIndex to = model.index(1, 0);
        list.setCurrentIndex(from);
        // The window: its read of the row turned down while `refused`, else it shows the row.
        bool refused = true;
        QString shown;
        QObject::connect(list.selectionModel(), &QItemSelectionModel::currentChanged, &list,
                         [&](const QModelIndex& current) {
                             if (refused && current == to)
                                 throw std::runtime_error("database is locked");
                             shown = current.data().toString();
                         });
        list.setCurrentIndex(from);
        shown = from.data().toString();
        list.setFocus();
        QCoreApplication::processEvents();
        const auto highlighted = [&list] {
            QStringList rows;
            for (const QModelIndex& i : list.selectionModel()->selectedRows())
                rows << i.data().toString();
            return rows.join('|').toStdString();
        };

        EXPECT_NO_THROW(c.move(&list, to));
        QTest::qWait(20);
        EXPECT_EQ(handler.told.size(), 1) << handler.told.join('|').toStdString();
        EXPECT_EQ(list.currentIndex(), from);
        EXPECT_EQ(highlighted(), "alpha");
        EXPECT_EQ(shown, QStringLiteral("alpha"));

        refused = false;
        handler.told.clear();
        list.setCurrentIndex(from);
        // Past the keyboard's search of the letters typed before: the same letter is a new search.
        QTest::qWait(QApplication::keyboardInputInterval() + 20);
        c.move(&list, to);
        QTest::qWait(20);
        EXPECT_TRUE(handler.told.isEmpty()) << handler.told.join('|').toStdString();
        EXPECT_EQ(list.currentIndex(), to);
        EXPECT_EQ(highlighted(), "beta");
        EXPECT_EQ(shown, QStringLiteral("beta"));
    }
}
