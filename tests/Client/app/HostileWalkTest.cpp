// The hostile walk over every window of the window table and the catalogue window itself: each command a
// window offers pressed once under each condition of a user's desk (testsupport/catalogue/app/
// HostileWalk.h), one test per window so that each walks a fresh copy of the demo catalogue. And the
// view switches of every tool, which must never take away the way back: a switch that hides a bar
// leaves "Выход" and the switch itself reachable, in this visit and in the next, which reads the kept
// setting.
#include "testsupport/catalogue/app/HostileWalk.h"
#include "testsupport/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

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

using ViewSwitchTest = WindowTableTest;

// Each checked switch of a tool's "Вид" menu turned off: "Выход" and the switch that turns it back on
// stay where a user reaches them, now and after the window is opened again with the setting kept.
TEST_F(ViewSwitchTest, NoViewSwitchTakesAwayTheWayBack) {
    int switches = 0;
    for (const TWindowCase& c : CatalogueWindows()) {
        if (!c.open)
            continue;
        SCOPED_TRACE(c.window);
        QStringList views;
        ASSERT_TRUE(InCaseWindow(c, [&](QDialog* window) {
            if (auto* view = window->findChild<QMenu*>(QStringLiteral("miView")))
                for (QAction* a : view->actions())
                    if (a->isCheckable() && a->isChecked() && a->isVisible() && !a->objectName().isEmpty())
                        views << a->objectName();
        }));
        for (const QString& name : views) {
            SCOPED_TRACE(name.toStdString());
            ++switches;
            auto expectWayBack = [&name](QDialog* window, const char* when) {
                const QStringList reachable = hostile::ReachableCommands(window);
                EXPECT_TRUE(reachable.contains(name)) << when << ": the switch itself";
                if (window->findChild<QAction*>(QStringLiteral("ActionExit")))
                    EXPECT_TRUE(reachable.contains(QStringLiteral("ActionExit"))) << when << ": \"Выход\"";
            };
            ASSERT_TRUE(InCaseWindow(c, [&](QDialog* window) {
                auto* a = window->findChild<QAction*>(name);
                ASSERT_TRUE(a && a->isChecked());
                a->trigger();
                EXPECT_FALSE(a->isChecked());
                expectWayBack(window, "turned off");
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

} // namespace
