// The hostile walk over every window of the window table and the catalogue window itself: each command a
// window offers pressed twice under each condition of a user's desk (testsupport/catalogue/app/
// HostileWalk.h), one test per window so that each walks a fresh copy of the demo catalogue. And the
// view switches of every tool, which must never take away the way back: a switch that hides a bar
// leaves "Выход" and the switch itself reachable, in this visit and in the next, which reads the kept
// setting.
#include "testsupport/catalogue/app/HostileWalk.h"
#include "Client/model/BusinessClasses.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <algorithm>
#include <csignal>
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

// The window case of the table that opens the window so named; -1 when none does.
int CaseOf(const char* window) {
    const auto& table = CatalogueWindows();
    const auto found = std::find_if(table.begin(), table.end(), [window](const TWindowCase& c) {
        return QString::fromUtf8(c.window) == QString::fromUtf8(window);
    });
    return found == table.end() ? -1 : int(found - table.begin());
}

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

// The walk of one window's commands that begin so while another program holds the file; the walk's oracles
// find nothing.
struct THeldFileWalk {
    const char* name;
    const char* window;
    const char* commands;
};

class WalkUnderTheHeldFile : public ConditionWalk, public ::testing::WithParamInterface<THeldFileWalk> {
protected:
    WalkUnderTheHeldFile() : ConditionWalk("file-held", WalkUnderTheHeldFile::GetParam().commands) {}
};

TEST_P(WalkUnderTheHeldFile, FindsNothing) {
    const int window = CaseOf(GetParam().window);
    ASSERT_GE(window, 0) << GetParam().window;
    WalkCase(window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkUnderTheHeldFile,
    ::testing::Values(
        // The instances of "Сталь 20" renamed after their designations (the progress window of that job):
        // what the user is told of the names not written is in the program's words, never the database
        // driver's.
        THeldFileWalk{"TheDesignationsNotWrittenAreToldInTheProgramsWords", "TfrmIndicator", "(open)"},
        // The composites tool's edit mode switched on, then a key on its composition grid, the tool seen
        // once while the file was free (its rows in memory, the description of its tree's row not). The
        // grid leaves the key to each window around it in turn: the one act the key began, in which the
        // description's refused read is tried once, waited for once and told once, and another client is
        // answered within one wait. Before, each window the key was handed to began an act of its own: five
        // messages for one key, and the client answered after five waits.
        THeldFileWalk{"AKeyTheCompositesGridLeavesToTheWindowsAroundItIsOneActToldOnce", "TfrmComposites",
                      "Action:ActionEditMode|key:grdSostav:Ins"},
        // OK of the code assignment of "Сталь 20": the code is kept for the write once the file is free, and
        // the user is told so in the program's words. Before, the save's bare refusal ("not saved") reached
        // the user over an edit that the automatic save then wrote.
        THeldFileWalk{"AKeptCodeAssignmentIsToldAsKeptNotAsRefused", "TfrmCodificationObjectForm",
                      "button:btnOK"}),
    [](const auto& info) { return std::string(info.param.name); });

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

// The processes named NAME whose parent is PID, as /proc lists them now, and whether one of them is still
// there (a zombie is gone).
QList<qint64> ChildrenOf(qint64 pid, const QByteArray& name) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the part after its ")" does not.
        const QList<QByteArray> rest = stat.readAll().split(')').last().trimmed().split(' ');
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (rest.size() > 1 && rest[1].toLongLong() == pid && comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == name)
            children << entry.toLongLong();
    }
    return children;
}

bool StillThere(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').last().trimmed().at(0) != 'Z';
}

// The walk over Firebird ended from outside (a test runner's SIGTERM, as at its time limit) while a step
// waits for the rows another transaction holds: it ends within seconds, says which step it ended in, and
// leaves no server of its own behind. The Firebird client takes SIGTERM for itself with its first
// connection (it drops the connections and lets the process run on).
TEST(HostileWalkEnding, SigtermEndsAWalkWaitingOverFirebirdAndNamesTheStep) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QStringLiteral("GTEST_")) || name.startsWith(QStringLiteral("VD_HOSTILE_")))
            env.remove(name);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home.path() + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("VD_TEST_HOME"), home.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("VD_REGISTRY_USER"), home.path() + QStringLiteral("/registry/user"));
    env.insert(QStringLiteral("VD_REGISTRY_MACHINE"), home.path() + QStringLiteral("/registry/machine"));
    env.insert(QStringLiteral("VD_WINDOW_TABLE_FIREBIRD"), QStringLiteral("1"));
    env.insert(QStringLiteral("VD_HOSTILE_CONDITION"), QStringLiteral("rows-held"));
    env.insert(QStringLiteral("VD_HOSTILE_HOLD"), QStringLiteral("120"));
    env.insert(QStringLiteral("VD_HOSTILE_QUIET"), QStringLiteral("0"));
    env.insert(QStringLiteral("VD_HOSTILE_BUDGET"), QStringLiteral("0"));
    QProcess walk;
    walk.setProcessEnvironment(env);
    walk.setStandardOutputFile(QProcess::nullDevice());
    walk.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=Windows/HostileWalkCase.EveryCommandUnderEveryCondition/0_*")});
    ASSERT_TRUE(walk.waitForStarted(10000));
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    static const QRegularExpression stepLine(QStringLiteral("^step -1\\.\\d+: .*$"),
                                             QRegularExpression::MultilineOption);
    QStringList steps;
    const auto readSteps = [&] {
        said += walk.readAllStandardError();
        steps.clear();
        for (auto match = stepLine.globalMatch(QString::fromUtf8(said)); match.hasNext();)
            steps << match.next().captured();
    };
    while (steps.isEmpty() && walk.state() == QProcess::Running && clock.elapsed() < 180000) {
        walk.waitForReadyRead(500);
        readSteps();
    }
    ASSERT_FALSE(steps.isEmpty()) << said.toStdString();
    const QList<qint64> servers = ChildrenOf(walk.processId(), "firebird");
    ASSERT_FALSE(servers.isEmpty()) << "the walk's own server was not found";
    QThread::msleep(1500);
    ::kill(pid_t(walk.processId()), SIGTERM);
    const bool ended = walk.waitForFinished(5000);
    readSteps();
    EXPECT_TRUE(ended) << "the walk outlived SIGTERM by 5 s";
    EXPECT_EQ(walk.exitStatus(), QProcess::CrashExit) << "the walk went on to its end";
    static const QRegularExpression told(
        QStringLiteral("^hostile walk: ended by a signal (during|after) (.*)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch ending = told.match(QString::fromUtf8(said));
    EXPECT_TRUE(ending.hasMatch() && steps.contains(ending.captured(2)))
        << "no step of the walk's named: " << said.toStdString();
    walk.kill();
    walk.waitForFinished(5000);
    QElapsedTimer gone;
    gone.start();
    QList<qint64> left = servers;
    while (!left.isEmpty() && gone.elapsed() < 5000) {
        QThread::msleep(50);
        left.removeIf([](qint64 pid) { return !StillThere(pid); });
    }
    EXPECT_TRUE(left.isEmpty()) << "the walk's server outlived it";
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace
