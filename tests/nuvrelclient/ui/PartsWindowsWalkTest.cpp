// The parts client library's own windows walked as a user and the CAD system drive them, over the fixture
// parts server with the catalogue of its index: the selection window on each of its pages and each kind
// of row a page shows, every command it offers there pressed once with the server answering and once
// with the server lost (stopped before the press, started again after it). The library's own dialogs
// answer (message boxes, input, file choosers), and every window a command opens is left with Escape, as
// a user leaves it; at the end Escape on the selection window itself. After each press: no error came out
// through Qt's frames (they have no cleanup), Escape closed every window the press opened, the selection
// window is alive and, with the server back, still draws its tree. A step prints its name when it fails,
// so it is one command to repeat (VD_PARTS_WALK_STEP=name). The ordinary run walks one row of each kind
// of each page; the sanitizer suite walks every row (VD_PARTS_WALK_FULL=1).
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/ui/ClientDialogs.h"
#include "nuvrelclient/ui/trees/TreesModule.h"
#include "tests/nuvrelclient/ui/MainFormTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <iostream>

namespace {

enum class Server { Answering, Lost };

class PartsWindowsWalkTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // The library's real dialogs in place of the test's queues: the walk leaves them as a user does.
        SetClientUI(&ClientDialogs());
        openOnTheServersCatalogue();
        escapes_.setInterval(5);
        QObject::connect(&escapes_, &QTimer::timeout, [this] { EscapeTheWindowOnTop(); });
        escapes_.start();
    }
    void TearDown() override {
        escapes_.stop();
        SetClientUI(&ui);
        MainFormTest::TearDown();
    }

    // A window over the selection window gets Escape, as a user's key; one that stays after many is a
    // finding and is hidden, so that the walk goes on.
    void EscapeTheWindowOnTop() {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || top == window)
            return;
        if (top != lastTop_) {
            lastTop_ = top;
            presses_ = 0;
            opened_ << QString::fromLatin1(top->metaObject()->className());
            everOpened_ << opened_.last();
        }
        if (++presses_ > 40) {
            find(QStringLiteral("Escape closes every window a command opens"),
                 QStringLiteral("%1 stays open").arg(QString::fromLatin1(top->metaObject()->className())));
            top->hide();
            return;
        }
        QTest::keyClick(top, Qt::Key_Escape);
    }

    void find(const QString& oracle, const QString& detail) {
        ADD_FAILURE() << step_.toStdString() << "\n  oracle: " << oracle.toStdString()
                      << "\n  read: " << detail.toStdString();
    }

    // The rows of the page to walk: every one, or the first of each kind of node.
    QList<QTreeWidgetItem*> RowsToWalk(bool every) const {
        QList<QTreeWidgetItem*> rows;
        QSet<int> kinds;
        for (QTreeWidgetItemIterator it(window->TreeWidget()); *it; ++it) {
            const TAbstractNode* node = TDMnvTrees::NodeOf(*it);
            const int kind = node ? node->NodeType() : -1;
            if (every || !kinds.contains(kind))
                rows << *it;
            kinds << kind;
        }
        return rows;
    }

    // The commands the window offers with the row chosen: its shown and enabled actions.
    QStringList OfferedCommands() const {
        window->SetControlsEnability();
        QStringList names;
        for (QAction* action : window->findChildren<QAction*>())
            if (!action->objectName().isEmpty() && action->isEnabled() && action->isVisible() &&
                !action->isSeparator() && !action->menu())
                names << action->objectName();
        names.removeDuplicates();
        names.sort();
        return names;
    }

    void ShowPage(int page) {
        QTabBar* tabs = window->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        QCoreApplication::processEvents();
    }

    // The windows shown on the screen (menus and tips are not windows a user leaves with Escape).
    static QSet<QWidget*> ShownWindows() {
        QSet<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && (top->windowType() == Qt::Window || top->windowType() == Qt::Dialog))
                shown << top;
        return shown;
    }

    // The row of the page whose node has the id, as the user finds it again after a command.
    QTreeWidgetItem* RowOf(const QString& oid) const {
        for (QTreeWidgetItemIterator it(window->TreeWidget()); *it; ++it)
            if (const TAbstractNode* n = TDMnvTrees::NodeOf(*it); n && n->OID() == oid)
                return *it;
        return nullptr;
    }

    // One step: the page shown, the row chosen, the command pressed under the server's condition.
    void Step(int page, const QString& oid, const QString& command, Server server) {
        step_ = QStringLiteral("page %1 · row %2 · %3 · %4")
                    .arg(page)
                    .arg(oid, command,
                         server == Server::Lost ? QStringLiteral("server lost")
                                                : QStringLiteral("server answering"));
        const QString only = qEnvironmentVariable("VD_PARTS_WALK_STEP");
        if (!only.isEmpty() && only != step_)
            return;
        SCOPED_TRACE(step_.toStdString());
        if (!window->isVisible())
            window->show();
        if (window->tcCurrentTree() != page)
            ShowPage(page);
        if (QTreeWidgetItem* row = RowOf(oid))
            TDMnvTrees::SelectTreeNode(row, window->TreeWidget());
        QAction* action = window->CommandAction(command);
        window->SetControlsEnability();
        if (!action || !action->isEnabled())
            return;
        const QPointer<TfrmMain> alive(window);
        pressed_ << command;
        const QSet<QWidget*> shownBefore = ShownWindows();
        opened_.clear();
        if (server == Server::Lost)
            this->server.stop();
        try {
            action->trigger();
        } catch (const std::exception& e) {
            find(QStringLiteral("no error unwinds through Qt's frames"), QString::fromUtf8(e.what()));
        } catch (...) {
            find(QStringLiteral("no error unwinds through Qt's frames"), QStringLiteral("an unknown error"));
        }
        QCoreApplication::processEvents();
        if (server == Server::Lost)
            this->server.start();
        if (!alive) {
            find(QStringLiteral("the selection window alive"), QStringLiteral("it was freed"));
            return;
        }
        // A window the command shows without a modal run of its own is left with Escape too.
        for (QWidget* shown : ShownWindows()) {
            if (shownBefore.contains(shown) || shown == window)
                continue;
            opened_ << QString::fromLatin1(shown->metaObject()->className());
            everOpened_ << opened_.last();
            QTest::keyClick(shown, Qt::Key_Escape);
            QCoreApplication::processEvents();
            if (shown->isVisible()) {
                find(QStringLiteral("Escape closes every window a command opens"),
                     QStringLiteral("%1 stays open")
                         .arg(QString::fromLatin1(shown->metaObject()->className())));
                shown->hide();
            }
        }
        if (QWidget* top = QApplication::activeModalWidget(); top && top != window)
            find(QStringLiteral("Escape closes every window a command opens"),
                 QStringLiteral("%1 still open").arg(QString::fromLatin1(top->metaObject()->className())));
        // A command that ends the selection (the choice handed to the CAD system) closes the window; the
        // CAD system shows it again for its next selection.
        if (!window->isVisible()) {
            window->show();
            QCoreApplication::processEvents();
        }
        if (window->tcCurrentTree() != page)
            ShowPage(page);
        if (window->TreeWidget()->topLevelItemCount() == 0)
            find(QStringLiteral("the tree drawn with the server back"),
                 QStringLiteral("no rows after the command; windows opened: ") +
                     opened_.join(QStringLiteral(", ")));
    }

    QTimer escapes_;
    QPointer<QWidget> lastTop_;
    int presses_ = 0;
    QStringList opened_;
    QSet<QString> everOpened_;
    QStringList pressed_;
    QString step_;
};

TEST_F(PartsWindowsWalkTest, EveryCommandOfEveryPageWithTheServerAnsweringAndLost) {
    const bool every = qEnvironmentVariableIntValue("VD_PARTS_WALK_FULL") != 0;
    int steps = 0;
    for (int page = 0; page < window->Tabs()->count(); ++page) {
        if (!window->Tabs()->isTabEnabled(page) || !window->Tabs()->isTabVisible(page))
            continue;
        ShowPage(page);
        QStringList oids;
        for (QTreeWidgetItem* row : RowsToWalk(every))
            if (const TAbstractNode* node = TDMnvTrees::NodeOf(row))
                oids << node->OID();
        for (const QString& oid : oids) {
            ShowPage(page);
            QTreeWidgetItem* row = RowOf(oid);
            if (!row)
                continue;
            TDMnvTrees::SelectTreeNode(row, window->TreeWidget());
            for (const QString& command : OfferedCommands())
                for (Server server : {Server::Answering, Server::Lost}) {
                    Step(page, oid, command, server);
                    ++steps;
                    if (HasFatalFailure())
                        return;
                }
        }
    }
    EXPECT_GT(steps, 0) << "the walk pressed nothing";
    pressed_.removeDuplicates();
    QStringList opened(everOpened_.begin(), everOpened_.end());
    opened.sort();
    std::cout << "parts walk: " << steps
              << " steps; commands pressed: " << pressed_.join(QStringLiteral(", ")).toStdString()
              << "; windows opened and left with Escape: " << opened.join(QStringLiteral(", ")).toStdString()
              << std::endl;
    // Escape on the selection window itself ends the selection, as the CAD system's user ends it.
    step_ = QStringLiteral("Escape on the selection window");
    window->show();
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()) << "Escape left the selection window open";
}

} // namespace
