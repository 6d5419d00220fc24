/*
 * Follows traced text to its destinations: the Lines kept in memory, the log file and the OnLine
 * listener. Plain lines reach the file at once, while a block is held back until EndBlock frames
 * it. Context names prefix lines in the file only. The fixture gives each test its own temporary
 * folder, so the numbered log names and file locks of one test do not affect another. The last two
 * tests use the memory and application-data tracers without it.
 */
#include "Client/base/Tracer.h"
#include "Client/base/DialogService.h"

#include "platform/system/ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns a marker on failure, so a missing file cannot pass for an empty one. It opens the file a
// second time while the tracer still holds it, and so sees only what has already been flushed.
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

class FileTracerTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    // Calls with the default name compete for the same file, which the numbering test relies on.
    // The tracers are locals of the test body, so they are gone before the fixture removes the
    // folder.
    std::unique_ptr<TCustomFileTracer> make(const QString& name = "Log") {
        return std::make_unique<TCustomFileTracer>(true, ".txt", name, "Vodudorud", base.path());
    }
    QString folder() const { return base.path() + "/Vodudorud/Tracer/"; }
};

TEST_F(FileTracerTest, LinesReachFileAtOnceAndContextsPrefixOnlyTheFile) {
    auto t = make();
    EXPECT_EQ(t->FileName, folder() + "Log.txt");
    t->Trace("start");
    EXPECT_EQ(readFile(t->FileName), "start\n"); // flushed line by line

    // Names are joined by dots and followed by one blank. A name with a blank, a dot or a quote is
    // put in quotes, and an inner quote is doubled: q"x becomes "q""x". Without that, "a.b" would
    // read as two contexts.
    struct Row {
        QStringList contexts;
        QString prefix;
    } rows[] = {
        {{"PATCHER"}, "PATCHER "},
        {{"PATCHER", "Step1"}, "PATCHER.Step1 "},
        {{"Обновление базы", "a.b", "q\"x"}, "\"Обновление базы\".\"a.b\".\"q\"\"x\" "},
    };
    QString expected = "start\n";
    for (const Row& r : rows) {
        for (const QString& c : r.contexts)
            t->PushContext(c);
        t->Trace("text");
        expected += r.prefix + "text\n";
        // Pops exactly what the row pushed, so the next row starts from an empty list.
        for (int i = 0; i < r.contexts.size(); ++i)
            t->PopContext();
    }
    t->PopContext(); // popping an empty list is harmless
    EXPECT_EQ(readFile(t->FileName), expected);
    // Memory holds the bare lines joined without a final line end, whereas each line in the file
    // ends with one.
    EXPECT_EQ(t->GetText(), "start\ntext\ntext\ntext");
}

TEST_F(FileTracerTest, BlockReachesFileOnlyWhenEndedFramedByItsLongestLine) {
    auto t = make();
    t->PushContext("CTX");
    t->Trace("before");
    t->BeginBlock();
    t->Trace("ab");
    t->BeginBlock(); // a nested begin continues the same block
    t->Trace("abcdef");
    // The block's two lines are already in memory but not yet in the file.
    EXPECT_EQ(readFile(t->FileName), "CTX before\n");
    // The frame is as wide as "abcdef", six characters. One EndBlock closes the block despite two
    // begins, and the block's lines carry no context even though CTX is still pushed.
    t->EndBlock('=');
    t->Trace("after");
    EXPECT_EQ(readFile(t->FileName), "CTX before\n======\nab\nabcdef\n======\nCTX after\n");
    EXPECT_EQ(t->GetText(), "before\n======\nab\nabcdef\n======\nafter");
    t->EndBlock('-'); // no block open: nothing happens
    EXPECT_EQ(t->Lines.size(), 6);
}

TEST_F(FileTracerTest, MemoryIsEmptiedAtTheLimitButTheFileKeepsEveryLine) {
    auto t = make();
    for (int i = 1; i <= 1001; ++i)
        t->Trace(QString::number(i));
    // The last line finds the memory full, empties it and is then the only one left.
    EXPECT_EQ(t->Lines, QStringList{"1001"});
    EXPECT_EQ(readFile(t->FileName).count('\n'), 1001);

    // A block that is open when the limit is reached: the lines before it go first, then its own
    // oldest ones; the file gets all of them, framed, when the block ends.
    t->MaxLines = 5;
    // Clears memory only. The file still has the 1001 earlier lines, which is why the check below
    // looks at its ending.
    t->Lines.clear();
    t->Trace("old");
    t->BeginBlock();
    for (int i = 0; i < 6; ++i)
        t->Trace(QString("b%1").arg(i));
    t->EndBlock('*');
    // Two surviving lines and two frames make 4, within the limit of 5. b0 to b3 have left memory,
    // but the file check below still finds them in order.
    EXPECT_EQ(t->Lines, (QStringList{"**", "b4", "b5", "**"}));
    EXPECT_TRUE(readFile(t->FileName).endsWith("**\nb0\nb1\nb2\nb3\nb4\nb5\n**\n"));
}

TEST_F(FileTracerTest, BlockOpenedAtTheFirstLineKeepsTheMemoryLimit) {
    auto t = make();
    TMemoTracer memo(true);
    // The same steps run on a file tracer and on a memory-only one. The cast gives both list
    // elements one pointer type, which the braced list needs.
    for (TMemoTracer* tracer : {static_cast<TMemoTracer*>(t.get()), &memo}) {
        tracer->MaxLines = 10;
        tracer->BeginBlock();
        // With the block starting at index 0 there are no earlier lines to drop, so the block has
        // to give up its own.
        ASSERT_EQ(tracer->BlockStart, 0);
        tracer->Trace(QString(30, 'w')); // the widest line leaves memory early
        // Records the peak after every line, because a look at the end alone would miss a passing
        // excess.
        qsizetype most = 0;
        for (int i = 0; i < 1000; ++i) {
            tracer->Trace(QString("line %1").arg(i));
            most = std::max(most, tracer->Lines.size());
        }
        EXPECT_LE(most, 10);
        tracer->EndBlock('-');
        // The frames are still 30 wide although the 30-character line has left memory, so the
        // width cannot be measured from the remaining Lines.
        EXPECT_EQ(tracer->Lines.first(), QString(30, '-'));
        EXPECT_EQ(tracer->Lines.last(), QString(30, '-'));
    }
    // The file has every line of the block between its two frames; no spill file is left.
    QStringList expected{QString(30, '-'), QString(30, 'w')};
    for (int i = 0; i < 1000; ++i)
        expected << QString("line %1").arg(i);
    expected << QString(30, '-');
    EXPECT_EQ(readFile(t->FileName), expected.join('\n') + '\n');
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Log.txt"});
}

TEST_F(FileTracerTest, DisabledTracerWritesNothingButStillAnswers) {
    auto t = make();
    t->Trace("kept");
    t->SetEnabled(false);
    t->Trace("dropped");
    t->TraceFmt("%1", 1);
    t->BeginBlock();
    // Clear is ignored too while the tracer is disabled: "kept" stays in memory and in the file.
    t->Clear();
    // Contexts are still recorded while disabled, so a push made now has its entry when the
    // matching pop comes.
    t->PushContext("STILL");
    EXPECT_EQ(t->GetText(), "kept");
    EXPECT_EQ(t->Contexts, QStringList{"STILL"});
    EXPECT_EQ(readFile(t->FileName), "kept\n");

    const QString saved = base.path() + "/errors.txt";
    // Saving works while disabled and writes the lines held in memory.
    t->SaveToFile(saved);
    EXPECT_EQ(readFile(saved), "kept\n");
    t->SaveToFile(base.path() + "/missing/dir/errors.txt"); // errors are swallowed

    QString shown;
    // Stands in for the desktop, so no program is started. The lambda refers to the local variable
    // shown and must not stay installed after the test.
    platform::setShellOpenHandler([&](const QString& target, const QStringList&, const QString&) {
        shown = target;
        return platform::shell::Success;
    });
    t->Show();
    EXPECT_EQ(shown, t->FileName);
    // A desktop that cannot open the log tells the user where it is.
    platform::setShellOpenHandler(
        [](const QString&, const QStringList&, const QString&) { return platform::shell::NoAssociation; });
    {
        // Lives in its own scope, so this dialog service catches only the message from the Show
        // call below.
        TTestDialogService dialogs;
        t->Show();
        EXPECT_EQ(dialogs.MessageTexts(),
                  QStringList{"Нет приложения, ассоциированного с данным типом файлов.\n" +
                              QDir::toNativeSeparators(t->FileName)});
    }
    // The handler is set through a free function and not kept in the fixture, so it is reset here
    // for the tests that follow.
    platform::setShellOpenHandler({});
}

TEST_F(FileTracerTest, ClearEmptiesMemoryAndFile) {
    auto t = make();
    t->Trace("one");
    t->Clear();
    t->Trace("two");
    EXPECT_EQ(t->GetText(), "two");
    // The file is emptied and writing goes on from its start, with nothing left of "one".
    EXPECT_EQ(readFile(t->FileName), "two\n");
}

TEST_F(FileTracerTest, NextNumberedFileWhileEarlierOnesAreHeld) {
    // No tracer has run yet to create the folder, and the stale file needs it.
    QDir().mkpath(folder());
    {
        QFile stale(folder() + "Log.txt");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("from an earlier run\n");
    }
    // Another process holds Log.txt.
    QProcess holder;
    // flock starts the shell only once it has the lock, so the word "locked" on its output proves
    // that the file is held. cat then keeps the process, and with it the lock, alive until its
    // input is closed.
    holder.start("flock", {folder() + "Log.txt", "sh", "-c", "echo locked; exec cat"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.errorString().toStdString();

    auto second = make();
    EXPECT_EQ(second->FileName, folder() + "Log_1.txt");
    auto third = make(); // held by this process's own tracer
    EXPECT_EQ(third->FileName, folder() + "Log_2.txt");
    // A held file must be left as it was, so it may be emptied only after the lock has been
    // obtained.
    EXPECT_EQ(readFile(folder() + "Log.txt"), "from an earlier run\n");

    // Closing the input ends cat; waiting for the process to finish makes sure the lock is
    // released before the next tracer looks for a name.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // Frees Log_2.txt while second goes on holding Log_1.txt. The next tracer takes Log.txt, and
    // the one after it passes both held names and gets Log_2.txt.
    third.reset();
    auto fourth = make();
    EXPECT_EQ(fourth->FileName, folder() + "Log.txt");
    EXPECT_EQ(readFile(fourth->FileName), ""); // emptied when taken
    auto fifth = make();
    EXPECT_EQ(fifth->FileName, folder() + "Log_2.txt");
}

TEST_F(FileTracerTest, NameTakenByWhatCannotBeAFileIsSkippedAndNoFolderRaises) {
    QDir().mkpath(folder() + "Log.txt"); // a directory in the way
    // The temporary tracer is destroyed at the end of this statement.
    EXPECT_EQ(make()->FileName, folder() + "Log_1.txt");

    QFile blocker(base.path() + "/Other");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder must go
    blocker.close();
    // Another number cannot help when the folder itself cannot be created, so the constructor
    // throws.
    EXPECT_THROW(TCustomFileTracer(true, ".txt", "Log", "Other", base.path()), EInOutError);
}

TEST_F(FileTracerTest, NoPasswordReachesMemoryFileOrListener) {
    auto t = make();
    QStringList heard;
    // The listener is a third way out for the text, so it is checked along with memory and file.
    t->OnLine = [&](TCustomTracer&, const QString& text) { heard << text; };
    const QString cs = "Provider=LCPI.IBProvider.3;Password=quorbilex;User ID=sysdba;Location=db.fdb";
    t->Trace("Ошибка соединения с базой данных:\n" + cs);
    // This value is quoted and contains a semicolon; stopping at the first semicolon would leave
    // its second half in the log.
    t->TraceFmt("connect %1 as %2", cs, "PWD = \"se;cret\"");
    t->BeginBlock();
    // An unquoted value with blanks: the words after the first must go as well.
    t->Trace("password=top secret words");
    t->EndBlock('#');
    t->SaveToFile(base.path() + "/copy.txt");
    for (const QString& text :
         {readFile(t->FileName), t->GetText(), heard.join('\n'), readFile(base.path() + "/copy.txt")}) {
        EXPECT_FALSE(text.contains("quorbilex")) << text.toStdString();
        EXPECT_FALSE(text.contains("se;cret")) << text.toStdString();
        EXPECT_FALSE(text.contains("secret")) << text.toStdString();
        // Only the password may be removed; the rest of the connection string has to stay
        // readable.
        EXPECT_TRUE(text.contains("User ID=sysdba")) << text.toStdString();
    }
}

// The errors file of an unattended upgrade: every entry, a failed patch's caption with its error too,
// ends with a line end, so the next patch's caption starts a line of its own (they ran together).
TEST_F(FileTracerTest, SavedEntriesEachEndWithALineEnd) {
    auto t = make();
    // One entry with two lines: its inner line break is kept, and a single line end is added after
    // the entry.
    t->Trace(QStringLiteral("Обновление структуры\nUnable to execute statement"));
    t->Trace(QStringLiteral("Удаление устаревших записей"));
    const QString saved = base.path() + "/errors.txt";
    t->SaveToFile(saved);
    EXPECT_EQ(readFile(saved), QStringLiteral("Обновление структуры\nUnable to execute statement\n"
                                              "Удаление устаревших записей\n"));
}

TEST(Tracer, FormatsArgumentsInOnePass) {
    TMemoTracer t(true);
    // The first argument is itself "%2" and must survive. Chained QString::arg calls would replace
    // it with 3 in the next step. The lone percent sign after %3 stays as text.
    t.TraceFmt("%1 of %2, %3%", "%2", 3, "100");
    t.TraceDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // At midnight the time is left out and only the date is written.
    t.TraceDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    QObject o;
    t.TraceObject(&o);
    t.TraceObject(nullptr);
    EXPECT_EQ(t.Lines, (QStringList{"%2 of 3, 100%", "05.03.2024 7:08:09", "05.03.2024", "QObject", "nil"}));
}

TEST(Tracer, AppDataTracerLivesUnderTheVendorFolderAndAlwaysUsesTxt) {
    // The extension passed in is ".log", yet the expected name ends in .txt. The last argument
    // becomes the outer folder and the one before it the inner folder.
    TAppDataFileTracer t(true, ".log", "Log", "Vodudorud", "Vornik");
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(QDir::cleanPath(t.FileName), QDir::cleanPath(dataHome + "/Vornik/Vodudorud/Tracer/Log.txt"));
    EXPECT_TRUE(t.FileOpen);
}

} // namespace
