// The external tools: the editor of one tool, the Tools menu and starting a tool.
#include "Client/ui/SetupTools.h"
#include "Client/base/ShellUtils.h"
#include "tests/Client/ui/setup/SetupFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using ToolEditor = SetupSession;

// Keeps the order of the configuration's list, so tests can compare the order as well as the
// captions.
QStringList toolCaptions(TUserConfig* config) {
    QStringList captions;
    for (TExternalTool* t : config->GetExternalTools())
        captions << t->GetCaption();
    return captions;
}

} // namespace

TEST_F(ToolEditor, OkNeedsATrimmedCaptionAndProgram) {
    struct Row {
        const char* caption;
        const char* program;
        bool enabled;
    };
    // Both fields must have text left after trimming: three spaces count as empty, while " К "
    // with " c " is accepted despite the padding.
    const Row rows[] = {{"", "", false},
                        {"   ", "calc", false},
                        {"Калькулятор", "  ", false},
                        {"Калькулятор", "calc", true},
                        {" К ", " c ", true}};
    TfrmSetupTools editor;
    editor.SetTool(tool("x", "y"));
    // One editor serves all rows, so the button has to follow every text change in both
    // directions, not just the state at loading.
    for (const Row& r : rows) {
        editor.edCaption->setText(QString::fromUtf8(r.caption));
        editor.edProgram->setText(QString::fromUtf8(r.program));
        EXPECT_EQ(editor.btnOK->isEnabled(), r.enabled) << r.caption << "|" << r.program;
    }
}

TEST_F(ToolEditor, ANewToolIsKeptOnOkAndGoneOnCancel) {
    QString caption;
    // The null tool passed to ShowToolEditor below means a new one. The caption consists of
    // spaces, so OK stays disabled and the editor has to be left through btnExit.
    WhenShown<TfrmSetupTools>([&](TfrmSetupTools* editor) {
        caption = editor->windowTitle();
        editor->edCaption->setText("   ");
        editor->edProgram->setText("calc.sh");
        editor->btnOK->click(); // disabled: nothing happens
        EXPECT_TRUE(editor->isVisible());
        editor->btnExit->click();
    });
    EXPECT_EQ(ShowToolEditor(&space, nullptr), nullptr);
    EXPECT_EQ(caption, "Добавление");
    EXPECT_TRUE(toolCaptions(config).isEmpty()) << "cancelling leaves no new tool";
    EXPECT_FALSE(space.UndoManager()->InChanges());

    WhenShown<TfrmSetupTools>([](TfrmSetupTools* editor) {
        editor->edCaption->setText("Калькулятор");
        editor->edProgram->setText("calc.sh");
        editor->edWorkDir->setText("/opt/calc");
        editor->edParams->setText("-x");
        editor->btnOK->click();
    });
    TExternalTool* made = ShowToolEditor(&space, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(toolCaptions(config), QStringList{"Калькулятор"});
    EXPECT_EQ(made->GetExecutable(), "calc.sh");
    EXPECT_EQ(made->GetWorkDir(), "/opt/calc");
    EXPECT_EQ(made->GetParams(), "-x");
    // Both ways out, cancel and OK, must close the undo block that the editor opened; a block left
    // open would take in later changes.
    EXPECT_FALSE(space.UndoManager()->InChanges());
}

TEST_F(ToolEditor, EditingChoosesTheProgramAndCancelPutsTheToolBack) {
    TExternalTool* calc = tool("Калькулятор", "calc.sh", "/opt/calc", "-x");
    QString caption, start;
    // Set before the editor opens, since the click on btnProgram in the step asks for the file at
    // once.
    dialogs.AnswerFile("/usr/local/bin/другой.sh");
    WhenShown<TfrmSetupTools>([&](TfrmSetupTools* editor) {
        caption = editor->windowTitle();
        editor->btnProgram->click();
        // The chosen path is split: its last part becomes the program and its folder replaces the
        // working folder "/opt/calc".
        EXPECT_EQ(editor->edProgram->text(), "другой.sh");
        EXPECT_EQ(editor->edWorkDir->text(), "/usr/local/bin");
        editor->btnExit->click();
    });
    // For an existing tool the call returns that tool even after a cancel, unlike a cancelled new
    // one, which gives null. The restored fields below are what shows the cancel.
    EXPECT_EQ(ShowToolEditor(&space, calc), calc);
    EXPECT_EQ(caption, "Изменение");
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Directory, "/opt/calc/calc.sh") << "the chooser starts at the tool's file";
    EXPECT_EQ(dialogs.Asked()[0].Filter, "Файлы программ (*.exe *.com *.pif);;Все файлы (*)");
    EXPECT_EQ(calc->GetExecutable(), "calc.sh");
    EXPECT_EQ(calc->GetWorkDir(), "/opt/calc");
}

TEST_F(ToolEditor, TheHeightStaysWhenTheWidthChanges) {
    TfrmSetupTools editor;
    editor.show();
    // Taken after show(), when the window has its final size. The resize then asks for 100 more in
    // height, which the equal minimum and maximum must hold back.
    const int height = editor.height();
    editor.resize(editor.width() + 200, height + 100);
    EXPECT_EQ(editor.height(), height);
    EXPECT_EQ(editor.minimumHeight(), editor.maximumHeight());
}

// Where a tool starts: the bare file name, from the working folder, else the executable's folder, else
// the program's; never a name with a folder in it.
TEST_F(ToolEditor, ToolsStartByTheirBareNameFromTheirFolder) {
    const QString program = QCoreApplication::applicationDirPath();
    struct Row {
        const char* executable;
        const char* workDir;
        QString file;
        QString folder;
    };
    // In order: the working folder wins, then the executable's folder, then the program's. The
    // last two rows use backslashes: "C:\Tools\calc.exe" is split into "calc.exe" and "C:/Tools",
    // whatever system the test runs on.
    const Row rows[] = {
        {"/usr/bin/calc.sh", "/home/anna/work", "calc.sh", "/home/anna/work"},
        {"/usr/bin/calc.sh", "", "calc.sh", "/usr/bin"},
        {"calc.sh", "", "calc.sh", program},
        {"C:\\Tools\\calc.exe", "", "calc.exe", "C:/Tools"},
        {"calc.sh", "D:\\Work", "calc.sh", "D:/Work"},
    };
    for (const Row& r : rows) {
        TExternalTool* t =
            tool("T", QString::fromUtf8(r.executable), QString::fromUtf8(r.workDir), "a \"b c\"");
        // Makes the start of this row the first and single request.
        dialogs.Clear();
        RunExternalTool(t);
        ASSERT_EQ(dialogs.Asked().size(), 1u) << r.executable;
        const TDialogRequest& start = dialogs.Asked()[0];
        EXPECT_EQ(start.Kind, TDialogRequest::Execute);
        EXPECT_EQ(start.File, r.file) << r.executable;
        EXPECT_EQ(start.WorkDir, r.folder) << r.executable;
        // The parameters reach the service as one string with their quotes; splitting them is left
        // to the real start.
        EXPECT_EQ(start.Parameters, "a \"b c\"");
        EXPECT_EQ(start.Verb, "open");
    }
}

TEST_F(ToolEditor, AStartThatFailsShowsTheErrorAndChangesNothing) {
    TExternalTool* t = tool("Расчет", "/opt/calc/расчет.sh");
    QMenu menu;
    // No actions are passed, so the menu's last entry is the tool.
    BuildToolsMenu(config, &menu, {});
    const int items = menu.actions().size();
    dialogs.AnswerExecute(platform::shell::FileNotFound);
    menu.actions().last()->trigger();
    // The message names the executable as it stands in the settings, although the start itself
    // uses the bare name.
    ASSERT_EQ(dialogs.MessageTexts(), QStringList{"Ошибка выполнения (открытия) \"/opt/calc/расчет.sh\""});
    EXPECT_EQ(dialogs.Asked().back().DialogType, mtError);
    EXPECT_EQ(menu.actions().size(), items);
    EXPECT_EQ(t->GetExecutable(), "/opt/calc/расчет.sh");
}

TEST_F(ToolEditor, TheMenuHoldsTheActionsThenTheTools) {
    // The actions are declared before the menu, so the menu, which refers to them, is destroyed
    // first.
    QAction glue("Склейки"), coating("Покрытия");
    QMenu menu;
    // A leftover entry that the build has to remove: the count of 2 below covers just the two
    // actions.
    menu.addAction("старый пункт");
    BuildToolsMenu(config, &menu, {&glue, &coating});
    ASSERT_EQ(menu.actions().size(), 2) << "no separator without tools";
    tool("Первый", "/bin/first.sh");
    TExternalTool* second = tool("Второй", "/bin/second.sh");
    BuildToolsMenu(config, &menu, {&glue, &coating});
    const QList<QAction*> items = menu.actions();
    // Two actions, one separator and two tools. The same actions are passed to the second build,
    // so clearing the menu must not have destroyed them.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], &glue);
    EXPECT_EQ(items[1], &coating);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Первый");
    EXPECT_EQ(items[4]->text(), "Второй");
    items[4]->trigger();
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].File, "second.sh");
    // A tool deleted after the menu was built starts nothing.
    second->deleteObject();
    // The menu still holds the entry, so its action must notice that the tool is gone. The count
    // stays at the one start from before.
    items[4]->trigger();
    EXPECT_EQ(dialogs.Asked().size(), 1u);
}

// The real start: a script in a temporary folder stands for the tool. It is started from its working
// folder by its bare name, even though the settings name another folder, and gets its arguments split
// without a shell.
TEST(ExternalToolStart, AScriptStartsFromItsWorkingFolderWithSplitArguments) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    QFile script(dir.filePath("tool.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script collects its output in out.part and renames it at the end, so out.txt does not
    // appear before it is complete and the wait below cannot read half a result.
    script.write("#!/bin/sh\npwd > out.part\nfor a in \"$@\"; do echo \"$a\" >> out.part; done\nmv out.part "
                 "out.txt\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This test has no SetupSession, so no dialog service of that fixture catches the start. The
    // quoted words have to arrive as one argument and ";rm" as plain text, which gives three
    // arguments.
    ShellExecuteFile("tool.sh", "one \"two words\" ;rm", "open", dir.path());
    QElapsedTimer wait;
    wait.start();
    // The script runs on its own, so its result is polled every 20 ms for at most 10 seconds.
    // After a timeout the opening of the result file fails the test.
    while (!QFile::exists(out) && wait.elapsed() < 10000)
        QTest::qWait(20);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The canonical path is used because the script's pwd can print the resolved folder when the
    // temporary folder lies behind a link.
    EXPECT_EQ(QString::fromUtf8(result.readAll()),
              QDir(dir.path()).canonicalPath() + "\none\ntwo words\n;rm\n");
    // A name with a folder is refused; a missing program is reported.
    for (const QString& name :
         {QStringLiteral("../tool.sh"), QStringLiteral("sub/tool.sh"), QStringLiteral("none.sh")})
        EXPECT_THROW(ShellExecuteFile(name, {}, "open", dir.path()), EShellExecuteError)
            << name.toStdString();
}
