/*
 * Checks how THelpRouter turns help requests into calls. The router first settles on a help file;
 * with a display set, a request reaches it as a THelpCall, and without one it becomes a page in
 * the folder beside the help file, opened through the desktop. The fixture creates empty help
 * files in a temporary folder, and the tests read the recorded calls, the opened targets, the
 * messages and the log.
 */
#include "nuvrelclient/ui/HelpRouter.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"
#include "tests/nuvrelclient/ui/UiTestSupport.h"
#include "testsupport/nuvrelclient/QueuedClientUI.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingDisplay : public IHelpDisplay {
public:
    void Show(const THelpCall& call) override { calls.append(call); }
    QList<THelpCall> calls;
};

// Leaves an empty file at path. The parent folders are made first, because opening a file for
// writing does not create them.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class HelpRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        helpFile = dir.filePath("Nuvrel.chm");
        appFile = dir.filePath("App.chm");
        touch(helpFile);
        touch(appFile);
    }
    void TearDown() override { TSystemLog::Done(); }
    QTemporaryDir dir;
    QString helpFile, appFile;
    THelpRouter router;
    ShellRecorder shell;
};

TEST_F(HelpRouterTest, ViewerAnswersForEveryKeyword) {
    EXPECT_EQ(router.GetHelpStrings("index"), QStringList{"HtmlHelp: index"});
    EXPECT_EQ(router.UnderstandsKeyword("что угодно"), 1);
}

TEST_F(HelpRouterTest, HelpFileIsTheGivenOneThenTheRoutersThenTheApplicationsAndOnlyWhenItExists) {
    EXPECT_EQ(router.HelpFile(), "");
    router.SetApplicationHelpFile(appFile);
    EXPECT_EQ(router.HelpFile(), appFile);
    router.SetHelpFile(helpFile);
    EXPECT_EQ(router.HelpFile(), helpFile);
    EXPECT_EQ(router.HelpFile(appFile), appFile);
    // Existence is tested after the choice is made, so a missing file gives an empty name and does
    // not fall back to the router's or the application's file.
    EXPECT_EQ(router.HelpFile(dir.filePath("missing.chm")), "");
    router.SetHelpFile(dir.filePath("missing.chm"));
    EXPECT_EQ(router.HelpFile(), "");
}

TEST_F(HelpRouterTest, EachCallReachesTheDisplayWithItsAddress) {
    RecordingDisplay display;
    router.SetDisplay(&display);
    router.SetHelpFile(helpFile);
    router.DisplayTopic("abc");
    router.DisplayHelpByContext(180);
    router.ShowHelp("Болт");
    router.ShowTableOfContents();
    ASSERT_EQ(display.calls.size(), 4);
    EXPECT_EQ(display.calls[0].Command, help::DisplayTopic);
    EXPECT_EQ(display.calls[0].Address, helpFile + " ::/abc.htm");
    EXPECT_EQ(display.calls[1].Command, help::HelpContext);
    EXPECT_EQ(display.calls[1].Context, 180);
    EXPECT_EQ(display.calls[2].Command, help::DisplayIndex);
    EXPECT_EQ(display.calls[2].Keyword, "Болт");
    EXPECT_EQ(display.calls[3].Command, help::DisplayTOC);
    for (const THelpCall& c : display.calls)
        EXPECT_EQ(c.HelpFile, helpFile);
    // A context call naming a missing file does nothing, whatever help file the application has.
    router.SetApplicationHelpFile(appFile);
    router.DisplayHelpByContext(7, dir.filePath("missing.chm"));
    EXPECT_EQ(display.calls.size(), 4);
    // With neither file set there is nothing to address, so the count stays at 4.
    router.SetHelpFile({});
    router.SetApplicationHelpFile({});
    router.DisplayTopic("abc");
    EXPECT_EQ(display.calls.size(), 4);
}

TEST_F(HelpRouterTest, PagesOfTheHelpFolderOpenWithTheDesktopHandlerWhenTheyExist) {
    // No display is set here. Nuvrel.chm maps to the folder Nuvrel beside it: topic abc opens
    // Nuvrel/abc.htm, context 181 opens Nuvrel/181.htm, and both the keyword search and the table
    // of contents open index.htm.
    router.SetHelpFile(helpFile);
    touch(dir.filePath("Nuvrel/abc.htm"));
    touch(dir.filePath("Nuvrel/index.htm"));
    touch(dir.filePath("Nuvrel/181.htm"));
    router.DisplayTopic("abc");
    router.DisplayHelpByContext(181);
    router.ShowHelp("Болт");
    router.ShowTableOfContents();
    EXPECT_EQ(shell.calls, QStringList({dir.filePath("Nuvrel/abc.htm"), dir.filePath("Nuvrel/181.htm"),
                                        dir.filePath("Nuvrel/index.htm"), dir.filePath("Nuvrel/index.htm")}));
    EXPECT_TRUE(LogSubjects().isEmpty());

    shell.calls.clear();
    // No 182.htm was made, so the router logs a warning and does not ask the desktop to open
    // anything.
    router.DisplayHelpByContext(182);
    EXPECT_TRUE(shell.calls.isEmpty());
    EXPECT_EQ(LogSubjects("WARNG"), QStringList{"Help page not found: " + dir.filePath("Nuvrel/182.htm")});
}

// A page the desktop cannot open (no handler for it) is reported with its path, never left at a help
// command that does nothing.
TEST_F(HelpRouterTest, APageTheDesktopCannotOpenIsReportedWithItsPath) {
    router.SetHelpFile(helpFile);
    touch(dir.filePath("Nuvrel/181.htm"));
    QueuedClientUI ui;
    ui.messageAnswers.push_back(mrOk);
    QStringList opened;
    // Acts as a desktop without a handler for the page. It holds a reference to the local opened,
    // so it has to be reset before the test ends.
    platform::setShellOpenHandler([&opened](const QString& target, const QStringList&, const QString&) {
        opened << target;
        return platform::shell::NoAssociation;
    });
    router.DisplayHelpByContext(181);
    platform::setShellOpenHandler({});
    EXPECT_EQ(opened, QStringList{dir.filePath("Nuvrel/181.htm")});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].Message,
              "Не удалось открыть страницу справки\n" + dir.filePath("Nuvrel/181.htm"));
    EXPECT_EQ(LogSubjects("WARNG"), QStringList{"Help page not opened: " + dir.filePath("Nuvrel/181.htm")});
}

} // namespace
