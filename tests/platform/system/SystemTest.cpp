/*
 * Runs the system helpers against the real file system, environment and processes. The tests for
 * opening documents put a small shell script named xdg-open at the front of PATH, so shellOpen
 * starts that script and turns its exit status into a result code. PATH and the installed open
 * handler belong to the whole process, so the tests that change them put them back at their end. A
 * failure that comes after shellOpen has returned is delivered through a callback, which needs a
 * running event loop.
 */
#include "platform/system/AnsiCodec.h"
#include "platform/system/ShellOpen.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/SpecialFolders.h"
#include "platform/system/SystemInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(SpecialFolders, OneFolderForEverySpellingOfAName) {
    QString a, b;
    ASSERT_TRUE(getSpecialFolder(SpecialFolder::RoamingAppData, "Vornik\\VODUDORUD\\", a));
    ASSERT_TRUE(getSpecialFolder(SpecialFolder::RoamingAppData, "vornik/Vodudorud/Tracer", b));
    // The request said VODUDORUD but the path carries Vodudorud, so the result does not simply
    // echo the caller's spelling.
    EXPECT_TRUE(a.endsWith("/Vornik/Vodudorud/")) << a.toStdString();
    // A trailing separator in the request is kept in the result and none is added otherwise, which
    // is why a can serve directly as the prefix of b.
    EXPECT_EQ(b, a + "Tracer");
    EXPECT_TRUE(QFileInfo(b).isDir());
    EXPECT_TRUE(a.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    // Folders made for settings are private.
    const auto perms = QFileInfo(a).permissions();
    EXPECT_EQ(perms & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(SpecialFolders, ExistingFolderOfAnotherSpellingIsReused) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("LANG");
    QFile f(tmp.path() + "/LANG/Russian.LNG");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The spelling found on disk wins, and the backslash comes back as a slash.
    EXPECT_EQ(resolvePathIgnoringCase(tmp.path(), "lang\\"), tmp.path() + "/LANG/");
    EXPECT_EQ(findFileIgnoringCase(tmp.path() + "/LANG", "russian.lng"), tmp.path() + "/LANG/Russian.LNG");
    // A missing file gives an empty string, not the path that was asked for.
    EXPECT_TRUE(findFileIgnoringCase(tmp.path() + "/LANG", "english.lng").isEmpty());
}

TEST(AnsiCodec, Windows1251RoundTripAndReplacement) {
    // One byte per letter: five letters give five bytes, unlike the ten they take in UTF-8.
    EXPECT_EQ(toAnsi("Сталь"), QByteArray("\xD1\xF2\xE0\xEB\xFC"));
    EXPECT_EQ(fromAnsi(QByteArray("\xD1\xF2\xE0\xEB\xFC")), "Сталь");
    EXPECT_EQ(toAnsi("Ёё №"), QByteArray("\xA8\xB8 \xB9"));
    // A character outside the code page becomes '?', the rest stays.
    EXPECT_EQ(toAnsi("a\u4E2Db"), QByteArray("a?b"));
    EXPECT_EQ(toAnsi(""), QByteArray());
}

TEST(SystemInfo, NamesAreKnown) {
    EXPECT_FALSE(loginName().isEmpty());
    EXPECT_FALSE(computerName().isEmpty());
    // The name must be the short one, without a domain after a dot.
    EXPECT_FALSE(computerName().contains('.'));
    EXPECT_FALSE(userDisplayName().isEmpty());
}

TEST(ShellOpen, MissingTargetsAndArgumentsAreNeverAShellLine) {
    QTemporaryDir tmp;
    // The directory exists and only the file is missing; in the next call the parent directory is
    // missing too, which has its own code.
    EXPECT_EQ(shellOpen(tmp.path() + "/missing.txt"), shell::FileNotFound);
    EXPECT_EQ(shellOpen(tmp.path() + "/no/such/dir/file.txt"), shell::PathNotFound);
    QFile doc(tmp.path() + "/doc.txt");
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    // The document now exists, so the refusal below can only come from the arguments.
    doc.close();
    // A document is not a program: arguments for it are refused rather than handed to a shell.
    EXPECT_EQ(shellOpen(doc.fileName(), {"; rm -rf /"}), shell::BadFormat);
    // Double quotes hold words together and are removed; the semicolon is an ordinary character
    // here.
    EXPECT_EQ(splitArguments("a \"b c\" d;e"), (QStringList{"a", "b c", "d;e"}));
}

TEST(ShellOpen, TheDesktopHandlersVerdictIsTheResult) {
    QTemporaryDir bin, docs;
    // The space and the Cyrillic letters show that the path reaches the handler as one unchanged
    // argument.
    const QString doc = docs.filePath("чертёж 1.pdf");
    QFile(doc).open(QIODevice::WriteOnly);
    const QString seen = bin.filePath("seen");
    const QByteArray oldPath = qgetenv("PATH");
    // The old PATH stays behind the new entry because the scripts still need commands such as
    // sleep.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
    struct Row {
        const char* script;
        int result;
    } rows[] = {
        {"exit 0", shell::Success},
        {"exit 3", shell::NoAssociation}, // no application for the type
        {"exit 4", shell::NoAssociation}, // the application failed
        {"exit 2", shell::FileNotFound},
        {"exit 5", shell::AccessDenied},
        {"kill -9 $$", shell::NoAssociation},
        {"sleep 3", shell::Success}, // the application runs in the foreground of the handler
    };
    for (const Row& r : rows) {
        // Without this, the file left by the previous row could pass for the output of the current
        // one.
        QFile::remove(seen);
        {
            // The inner scope closes the script before it is started: its text must be on disk,
            // and Linux refuses to execute a file that is still open for writing.
            QFile script(bin.filePath("xdg-open"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The argument is recorded before the row's own command runs, so it can be read even
            // when the script kills itself or is still sleeping.
            script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(seen) + "'\n" + r.script +
                         "\n");
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        EXPECT_EQ(shellOpen(doc), r.result) << r.script;
        QFile arg(seen);
        EXPECT_TRUE(arg.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(arg.readAll()), doc) << r.script;
    }
    // No desktop handler installed at all.
    QFile::remove(bin.filePath("xdg-open"));
    // With only the emptied directory in PATH, a handler installed on the machine cannot be found
    // either.
    qputenv("PATH", QFile::encodeName(bin.path()));
    EXPECT_EQ(shellOpen(doc), shell::NoAssociation);
    qputenv("PATH", oldPath);
}

// A handler that decides only after the wait: the call has answered success, and the failure still
// reaches the caller once the handler ends.
TEST(ShellOpen, AHandlerThatFailsAfterTheWaitIsReportedLate) {
    QTemporaryDir bin, docs;
    const QString doc = docs.filePath("отчёт.html");
    QFile(doc).open(QIODevice::WriteOnly);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
    // The second number is the late result to expect; 0 means that no failure may be reported.
    for (const auto& [script, late] : std::vector<std::pair<QByteArray, int>>{
             {"sleep 2; exit 4", shell::NoAssociation}, {"sleep 2; exit 0", 0}}) {
        {
            QFile f(bin.filePath("xdg-open"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("#!/bin/sh\n" + script + "\n");
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        int reported = 0;
        EXPECT_EQ(shellOpen(doc, {}, {}, [&](int result) { reported = result; }), shell::Success);
        EXPECT_EQ(reported, 0) << "nothing is known yet";
        // The handler ends after about two seconds; the wait ends with the report or well after that.
        QDeadlineTimer deadline(late ? 20000 : 4000);
        while (reported == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(reported, late) << script.constData();
    }
    qputenv("PATH", oldPath);
}

TEST(ShellOpen, HandlerReplacesTheRealStart) {
    QString seen;
    setShellOpenHandler([&](const QString& t, const QStringList&, const QString&) {
        seen = t;
        return shell::DllNotFound;
    });
    EXPECT_EQ(shellOpen("https://example.invalid/"), shell::DllNotFound);
    EXPECT_EQ(seen, "https://example.invalid/");
    // The handler refers to the local variable seen, so it must be removed before the test
    // returns.
    setShellOpenHandler({});
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
    SingleInstanceGuard first("VodudorudMutexName");
    // Two guards with one name count as separate holders even inside a single process.
    SingleInstanceGuard second("VodudorudMutexName");
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.heldElsewhere());
    // One release is enough although first acquired twice, so repeated acquiring is not counted.
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}
