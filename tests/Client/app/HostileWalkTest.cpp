// The hostile walk over every window of the window table and the catalogue window itself: each command a
// window offers pressed twice under each condition of a user's desk (testsupport/catalogue/app/
// HostileWalk.h), one test per window so that each walks a fresh copy of the demo catalogue. And the
// view switches of every tool, which must never take away the way back: a switch that hides a bar
// leaves "Выход" and the switch itself reachable, in this visit and in the next, which reads the kept
// setting.
#include "testsupport/catalogue/app/HostileWalk.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace {

class HostileWalkCase : public HostileWalkTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostileWalkCase, EveryCommandUnderEveryCondition) {
    WalkCase(GetParam());
}

std::vector<int> WalkedCases() {
    std::vector<int> cases{-1};
    for (int i = 0; i < int(CatalogueWindows().size()); ++i)
        if (CatalogueWindows()[size_t(i)].open)
            cases.push_back(i);
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<int>& info) {
    QString name = info.param < 0 ? QStringLiteral("TfrmClient")
                                  : QString::fromUtf8(CatalogueWindows()[size_t(info.param)].window);
    QString plain;
    for (const QChar ch : name)
        plain += ch.isLetterOrNumber() && ch.unicode() < 128 ? ch : QLatin1Char('_');
    return QStringLiteral("%1_%2").arg(info.param < 0 ? 0 : info.param + 1).arg(plain).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, HostileWalkCase, ::testing::ValuesIn(WalkedCases()), CaseName);

// The walk's environment for one test, the ordinary run's put back after it.
class WalkEnvironment {
public:
    explicit WalkEnvironment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [name, value] : values) {
            kept_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, value);
        }
    }
    ~WalkEnvironment() {
        for (const TKept& kept : kept_)
            if (kept.set)
                qputenv(kept.name, kept.value);
            else
                qunsetenv(kept.name);
    }

private:
    struct TKept {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<TKept> kept_;
};

// The walk of the commands that begin so under one condition, every step in its order.
class ConditionWalk : public HostileWalkTest {
protected:
    ConditionWalk(const char* condition, const char* commands)
        : environment_{{{"VD_HOSTILE_CONDITION", condition},
                        {"VD_HOSTILE_COMMAND", commands},
                        {"VD_HOSTILE_BUDGET", "0"},
                        {"VD_HOSTILE_STEP", ""}}} {}

private:
    WalkEnvironment environment_;
};

// The user deletes "Сталь 20" in the catalogue window (the OK pass of "Удалить"); a client that read its
// key before sends it afterwards and is answered that no such object exists: the answer true to the
// file, which the walk does not flag.
class WalkAfterTheUsersDeletion : public ConditionWalk {
protected:
    WalkAfterTheUsersDeletion() : ConditionWalk("none", "Action:ActionDelete|request:Properties Сталь 20") {}
};

TEST_F(WalkAfterTheUsersDeletion, AClientsKeyOfAnObjectTheUserDeletedIsAnsweredNoSuchObject) {
    WalkCase(-1);
    EXPECT_EQ(ByName<TMaterial>("Сталь 20"), nullptr) << "the walk's OK of \"Удалить\" kept the material";
}

// The instances of "Сталь 20" renamed after their designations (the progress window of that job) while
// another program holds the file: what the user is told of the names not written is in the program's
// words, never the database driver's.
class WalkTheJobUnderTheHeldFile : public ConditionWalk {
protected:
    WalkTheJobUnderTheHeldFile() : ConditionWalk("file-held", "(open)") {}
};

TEST_F(WalkTheJobUnderTheHeldFile, TheDesignationsNotWrittenAreToldInTheProgramsWords) {
    const auto& table = CatalogueWindows();
    const auto job = std::find_if(table.begin(), table.end(), [](const TWindowCase& c) {
        return QString::fromUtf8(c.window) == QStringLiteral("TfrmIndicator");
    });
    ASSERT_NE(job, table.end());
    WalkCase(int(job - table.begin()));
}

using ViewSwitchTest = WindowTableTest;

// The checked switches of the window's "Вид" menus (the menu bar's and a context menu's).
QStringList ViewSwitches(QDialog* window) {
    QStringList views;
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        if (menu->objectName() != QStringLiteral("miView") &&
            menu->title().remove(QLatin1Char('&')) != QStringLiteral("Вид"))
            continue;
        for (QAction* a : menu->actions())
            if (a->isCheckable() && a->isChecked() && a->isVisible() && !a->objectName().isEmpty())
                views << a->objectName();
    }
    views.removeDuplicates();
    return views;
}

// Each checked switch of a tool's "Вид" menu turned off: "Выход" and the switch that turns it back on
// stay where a user reaches them, now and after the window is opened again with the setting kept; a
// command the hidden bar held keeps its key.
TEST_F(ViewSwitchTest, NoViewSwitchTakesAwayTheWayBack) {
    int switches = 0;
    for (const TWindowCase& c : CatalogueWindows()) {
        if (!c.open)
            continue;
        SCOPED_TRACE(c.window);
        QStringList views;
        // A switch in a menu the window hides (the picker's) is not a user's to press.
        ASSERT_TRUE(InCaseWindow(c, [&](QDialog* window) {
            const QStringList reachable = hostile::ReachableCommands(window);
            for (const QString& view : ViewSwitches(window))
                if (reachable.contains(view))
                    views << view;
        }));
        for (const QString& name : views) {
            SCOPED_TRACE(name.toStdString());
            ++switches;
            auto expectWayBack = [&name](QDialog* window, const char* when) {
                const QStringList reachable = hostile::ReachableCommands(window);
                EXPECT_TRUE(reachable.contains(name)) << when << ": the switch itself";
                if (auto* exit = window->findChild<QAction*>(QStringLiteral("ActionExit")))
                    EXPECT_TRUE(reachable.contains(exit->objectName()) || hostile::KeyAlive(exit, window))
                        << when << ": \"Выход\"";
            };
            ASSERT_TRUE(InCaseWindow(c, [&](QDialog* window) {
                auto* a = window->findChild<QAction*>(name);
                ASSERT_TRUE(a && a->isChecked());
                QList<QAction*> keyed;
                // The commands of the window's tool bars, where the switch hides the tool bar (a search
                // bar's and a panel's own buttons go with the bar or panel they work on).
                if (name.contains(QStringLiteral("toolbar"), Qt::CaseInsensitive))
                    for (QToolBar* bar : window->findChildren<QToolBar*>())
                        for (QAction* each : bar->actions())
                            if (each->isVisible() && hostile::KeyAlive(each, window))
                                keyed << each;
                a->trigger();
                EXPECT_FALSE(a->isChecked());
                expectWayBack(window, "turned off");
                for (QAction* each : keyed)
                    EXPECT_TRUE(!each->isVisible() || hostile::KeyAlive(each, window))
                        << each->objectName().toStdString() << " "
                        << each->shortcut().toString().toStdString() << ": the key went with the bar";
            }));
            // The next visit reads the kept setting; the switch is turned back on there.
            ASSERT_TRUE(InCaseWindow(c, [&](QDialog* window) {
                auto* a = window->findChild<QAction*>(name);
                ASSERT_NE(a, nullptr);
                if (!a->isChecked()) {
                    expectWayBack(window, "opened again");
                    a->trigger();
                }
            }));
        }
    }
    EXPECT_GT(switches, 0) << "no tool of the table has a view switch";
}

// The walk presses only what a user reaches: the picker hides its "Вид" menu, so its bar's switch, which
// has no key, is not pressed and the bar stays.
TEST_F(ViewSwitchTest, TheWalkPressesNoSwitchOutOfReach) {
    const auto& table = CatalogueWindows();
    const auto picker = std::find_if(table.begin(), table.end(), [](const TWindowCase& c) {
        return QString::fromUtf8(c.window) == QStringLiteral("Выбор свойства");
    });
    ASSERT_NE(picker, table.end());
    ASSERT_TRUE(InCaseWindow(*picker, [](QDialog* window) {
        auto* bar = window->findChild<QWidget*>(QStringLiteral("barMain"));
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_FALSE(hostile::PressCommand(window, QStringLiteral("Action:ActionViewToolBar")));
        EXPECT_TRUE(bar->isVisible());
        // A command the shown bar offers is pressed.
        EXPECT_TRUE(hostile::PressCommand(window, QStringLiteral("Action:ActionCollapse")));
    }));
}

// The walk's reach, printed with every run: how many windows of the table it drives, and each it does
// not with the reason why. A window the table lists without a way to open it and without a reason is a
// window nobody walks by oversight.
TEST(HostileWalkReach, EveryWindowIsDrivenOrNamedWithItsReason) {
    std::cout << WindowTableCount().toStdString() << std::endl;
    for (const TWindowCase& c : CatalogueWindows())
        EXPECT_TRUE(c.open || qstrlen(c.why) > 0) << c.window << ": neither opened nor named with a reason";
}

} // namespace
