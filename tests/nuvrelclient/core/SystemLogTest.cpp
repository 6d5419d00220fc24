/*
 * Checks the process-wide log: the exact bytes of its lines, when its file is started anew, how
 * failures are raised or swallowed, and the masking of passwords. The log is static state, so the
 * fixture closes it before and after each test and fixes its clock, which makes whole files
 * comparable byte by byte. The last tests start this same program a second time to have two
 * processes append to one file.
 */
#include "nuvrelclient/core/SystemLog.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One fixed moment for all tests. The afternoon hour and a day above 12 make the 12-hour clock and
// the order of day and month visible in the regional formats.
const QDateTime fixedTime(QDate(2026, 12, 13), QTime(13, 37, 24));
const QString stamp = "13.12.2026 13:37:24"; // the Russian short date and long time

// Gives each test a temporary folder, a data home inside it and the Russian locale. The expected
// stamps rely on that locale.
class SystemLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test in the same process may have left a file open, so the log is closed
        // before this one sets it up.
        TSystemLog::Done();
        TSystemLog::SetClock([] { return fixedTime; });
    }
    void TearDown() override {
        TSystemLog::Done();
        // The fixed clock must not stay behind, since later tests in this process share the log.
        TSystemLog::SetClock({});
    }

    QString file(const QString& name = "NuvrelClient.log") const { return dir.path() + "/" + name; }
    // A new file starts with the bytes FF FE, the mark of little-endian UTF-16, followed by one
    // line that tells it was created. The mark appears once per file, so ordinary lines are built
    // without it.
    static QByteArray header(const QString& prefix = "L") {
        return QByteArray("\xFF\xFE") + utf16le(prefix + "|" + stamp + "|---Log created---|\r\n");
    }
    static QByteArray line(const QString& text) { return utf16le(text + "\r\n"); }
    // The assertions end only this helper and not the test that calls it; the test itself is still
    // marked as failed.
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    LocaleScope locale{QLocale(QLocale::Russian, QLocale::Russia)};
    // Declared ahead of dataHome, whose path is built from it. Members are destroyed in reverse
    // order, so the data home is released before the folder is removed.
    QTemporaryDir dir;
    DataHomeScope dataHome{dir.path() + "/data"};
};

TEST_F(SystemLogTest, LinesAreByteExactForEveryLevel) {
    TSystemLog::Init(file(), "L", false);
    EXPECT_EQ(TSystemLog::CurrentFileName(), file());
    EXPECT_EQ(readAll(file()), header());

    TSystemLog::Event("INITIALIZATION x86(Ru)...");
    // The identifier follows the text in square brackets; when it is empty, the brackets are left
    // out too.
    TSystemLog::Warning("Нет ответа сервера", "W17");
    TSystemLog::Warning("Без номера", "");
    // With false the error is only written. With true it is also raised, as a test further down
    // shows.
    TSystemLog::Error("ERROR IN GetPartClass", "42", false);
    // Giving an identifier, even an empty one, selects the form that writes a line. The form with
    // the text alone raises instead.
    TSystemLog::Fatal("Не установлен Справочник Nuvrel.", "");
    EXPECT_EQ(readAll(file()), header() + line("L|" + stamp + "|EVENT|INITIALIZATION x86(Ru)...|") +
                                   line("L|" + stamp + "|WARNG|Нет ответа сервера [W17]|") +
                                   line("L|" + stamp + "|WARNG|Без номера|") +
                                   line("L|" + stamp + "|ERROR|ERROR IN GetPartClass [42]|") +
                                   line("L|" + stamp + "|FATAL|Не установлен Справочник Nuvrel.|"));
}

TEST_F(SystemLogTest, AnEmptyPrefixIsWrittenAsABlank) {
    TSystemLog::Init(file(), "", false);
    TSystemLog::Event("x");
    EXPECT_EQ(readAll(file()), header(" ") + line(" |" + stamp + "|EVENT|x|"));
}

TEST_F(SystemLogTest, FirstLineInAnEmptyFolderCreatesFolderFileAndHeader) {
    const QString folder = TSystemLog::GetPath(ddAppData);
    ASSERT_TRUE(folder.endsWith("/Vornik/NUVREL/")) << folder.toStdString();
    // The whole folder is removed, so the first line has to create the folder, the file and the
    // header by itself.
    QDir(folder).removeRecursively();

    LogEventTo("Первая строка");
    const QString path = folder + "NuvrelClient.log";
    EXPECT_EQ(TSystemLog::CurrentFileName(), path);
    // No Init ran, so there is no prefix.
    EXPECT_EQ(readAll(path), header(" ") + line(" |" + stamp + "|EVENT|Первая строка|"));
    // Neither the group nor others may read the folder or the file.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

// A file may be exactly as large as the limit; a single byte more makes it start again. The limit
// is tested before a line is written, so a kept file can end up larger than it by that line.
TEST_F(SystemLogTest, SizeLimit) {
    struct Row {
        const char* what;
        qint64 size;
        bool grownWhileOpen;
        bool restarted;
    } rows[] = {
        {"exactly at the limit", TSystemLog::SizeLimit, false, false},
        {"one byte over", TSystemLog::SizeLimit + 1, false, true},
        {"grown over the limit by another writer while open", TSystemLog::SizeLimit + 1, true, true},
    };
    const QByteArray old = header() + line("L|old|EVENT|previous|");
    const QByteArray next = line("L|" + stamp + "|EVENT|next|");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSystemLog::Done();
        // Pads the old log with bytes up to the wanted size. In the third case the padding comes
        // later, when the log already has the file open.
        writeFile(file(), r.grownWhileOpen ? old : old + QByteArray(r.size - old.size(), 'x'));
        TSystemLog::Init(file(), "L", false);
        if (r.grownWhileOpen) {
            TSystemLog::Event("before");
            QFile other(file());
            ASSERT_TRUE(other.open(QIODevice::Append));
            // Appends through a second handle, so the log cannot learn of the growth from its own
            // writes and has to look at the file's real size.
            other.write(QByteArray(r.size - other.size(), 'x'));
        }
        TSystemLog::Event("next");
        const QByteArray bytes = readAll(file());
        if (r.restarted) {
            // Nothing of the old file remains; no copy of it is kept.
            EXPECT_EQ(bytes, header() + next);
            // Only one file may be left in the folder; a renamed backup would make it two.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        } else {
            EXPECT_EQ(bytes.size(), r.size + next.size());
            EXPECT_TRUE(bytes.startsWith(old));
            EXPECT_TRUE(bytes.endsWith(next));
        }
    }
}

// A file without the FF FE mark at its start cannot be continued as UTF-16LE, so it is replaced by
// a new log and its content is lost.
TEST_F(SystemLogTest, AFileThatIsNotASoundLogStartsAgain) {
    struct Row {
        const char* what;
        QByteArray content;
    } rows[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("\xFF")},
        {"no mark", QByteArray("L|plain text log\r\n")},
        {"big-endian mark", QByteArray("\xFE\xFF\x00L")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSystemLog::Done();
        writeFile(file(), r.content);
        TSystemLog::Init(file(), "L", false);
        TSystemLog::Event("x");
        EXPECT_EQ(readAll(file()), header() + line("L|" + stamp + "|EVENT|x|"));
    }
}

TEST_F(SystemLogTest, InitKeepsASoundLogUnlessANewOneIsAsked) {
    const QByteArray old = header() + line("L|old|EVENT|previous|");
    writeFile(file(), old);
    TSystemLog::Init(file(), "L", false);
    EXPECT_EQ(readAll(file()), old);
    TSystemLog::Init(file(), "L", true);
    EXPECT_EQ(readAll(file()), header());
}

TEST_F(SystemLogTest, ALogRemovedWhileOpenIsCreatedAgain) {
    TSystemLog::Init(file(), "L", false);
    TSystemLog::Event("one");
    // The log still holds the file open at this point. Without checking that the path exists, the
    // next line would go to a file nobody can find any more.
    ASSERT_TRUE(QFile::remove(file()));
    TSystemLog::Event("two");
    EXPECT_EQ(readAll(file()), header() + line("L|" + stamp + "|EVENT|two|"));
}

TEST_F(SystemLogTest, SelectingAnotherFileSwitchesAtTheNextLine) {
    TSystemLog::Init(file("a.log"), "L", false);
    TSystemLog::Event("into a");
    // Only the name changes here. The prefix "L" stays in force, as the header of b.log shows.
    SelectLogFile("b.log", ddAppData);
    const QString b = TSystemLog::GetPath(ddAppData) + "b.log";
    QFile::remove(b);
    EXPECT_EQ(TSystemLog::CurrentFileName(), b);
    TSystemLog::Event("into b");
    // The header and one line: nothing that follows the switch reaches the first file.
    EXPECT_EQ(logLines(file("a.log")).size(), 2);
    EXPECT_EQ(readAll(b), header() + line("L|" + stamp + "|EVENT|into b|"));
    QFile::remove(b);
}

TEST_F(SystemLogTest, AFolderThatCannotBeMadeFailsInitButNoWriter) {
    // An ordinary file takes the place of a parent folder, so creating "plain/sub" is bound to
    // fail.
    writeFile(file("plain"), "not a folder");
    const QString path = file("plain") + "/sub/NuvrelClient.log";
    try {
        TSystemLog::Init(path, "L", false);
        FAIL() << "Init must raise";
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Can't force directory \"" + file("plain") + "/sub\"");
    }
    EXPECT_TRUE(TSystemLog::CurrentFileName().isEmpty());
    // Init reports the problem, but the writers must not disturb their callers. The line is lost
    // without an error.
    EXPECT_NO_THROW(TSystemLog::Event("lost"));
    QDir().mkpath(TSystemLog::GetPath(ddAppData));
    writeFile(TSystemLog::GetPath(ddAppData) + "blocked", "not a folder");
    EXPECT_NO_THROW(LogErrorTo("lost", "blocked/NuvrelClient.log"));
    EXPECT_FALSE(QFile::exists(TSystemLog::CurrentFileName()));
}

TEST_F(SystemLogTest, AbortsAndChecks) {
    TSystemLog::Init(file(), "L", false);
    try {
        TSystemLog::Error("Сбой", "E1", true);
        FAIL() << "Error with raise must raise";
    } catch (const EAbort& e) {
        // A silent abort: the error is already in the log, so the exception asks for no further
        // message.
        EXPECT_TRUE(e.Silent());
    }
    EXPECT_EQ(logLines(file()).last(), "L|" + stamp + "|ERROR|Сбой [E1]|");

    try {
        TSystemLog::Fatal("Сообщение пользователю");
        FAIL() << "Fatal without identifier must raise";
    } catch (const EAbort& e) {
        EXPECT_FALSE(e.Silent());
        EXPECT_EQ(e.Message(), "Сообщение пользователю");
        EXPECT_EQ(ExceptionMessage(e), "Сообщение пользователю");
    }
    // The header and the error line from above. This form of Fatal leaves the message to whoever
    // catches the exception.
    EXPECT_EQ(logLines(file()).size(), 2); // it writes nothing

    EXPECT_NO_THROW(CheckTruth(true, "never"));
    EXPECT_THROW(CheckTruth(false, "Файл не найден"), EAbort);
    EXPECT_EQ(IfThenText(true, "a", "b"), "a");
    EXPECT_EQ(IfThenText(false, "a", "b"), "b");
}

// An unquoted value is masked up to the next "|" or the end of the text, so a ";" inside it is
// hidden as well. A quoted value is masked up to its closing quote, even across a "|". Key names
// match regardless of case, but PasswordField is another key and stays, as does a value that is
// only a blank.
TEST(SystemLogFormat, PasswordsNeverReachTheLog) {
    struct Row {
        QString subject, logged;
    } rows[] = {
        {"CONNECTING TO \"ConnectionType=2|Host=http://srv/|User=ivanov|Password=S3cret!|Proxy=\"",
         "CONNECTING TO \"ConnectionType=2|Host=http://srv/|User=ivanov|Password=***|Proxy=\""},
        {"Trying to reconnect... ConnectionType=1|Host=srv|PASSWORD = a b c",
         "Trying to reconnect... ConnectionType=1|Host=srv|PASSWORD = ***"},
        // The log's field separator is that of the parts server's strings: an unquoted value runs to
        // "|" (a value of another kind of string may lose a little more, never less).
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=q;",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=***"},
        {"ConnectionType=2|Password=ab;cd|User=u", "ConnectionType=2|Password=***|User=u"},
        {"CONNECTING TO Password=\"my secret\" (web)", "CONNECTING TO Password=*** (web)"},
        {"ConnectionType=2|Password=\"a|b=c\"|User=u", "ConnectionType=2|Password=***|User=u"},
        {"Pwd = \"x\"", "Pwd = ***"},
        {"DSN=parts;UID=sa;PWD=topsecret", "DSN=parts;UID=sa;PWD=***"},
        {"Password= |Host=srv", "Password= |Host=srv"},
        {"PasswordField=1 (not a key of ours)", "PasswordField=1 (not a key of ours)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.subject.toStdString());
        EXPECT_EQ(TSystemLog::FormatLine("L", fixedTime, TLogLevel::Event, r.subject, ""),
                  "L|" + TSystemLog::FormatDateTime(fixedTime) + "|EVENT|" + r.logged + "|");
    }
    // The identifier is masked in the same way as the subject.
    EXPECT_EQ(TSystemLog::FormatLine("L", fixedTime, TLogLevel::Warning, "x", "Pwd=1"),
              "L|" + TSystemLog::FormatDateTime(fixedTime) + "|WARNG|x [Pwd=***]|");
}

TEST(SystemLogFormat, DateAndTimeFollowTheRegionalSettings) {
    {
        LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
        EXPECT_EQ(TSystemLog::FormatDateTime(fixedTime), "13.12.2026 13:37:24");
    }
    {
        LocaleScope scope(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(TSystemLog::FormatDateTime(fixedTime), "12/13/26 1:37:24 PM");
    }
}

// The second process of the test below: appends lines to the log that the first one holds open.
TEST(SystemLogChild, DISABLED_AppendLines) {
    const QString path = qEnvironmentVariable("NV_LOG_CHILD_FILE");
    const int count = qEnvironmentVariableIntValue("NV_LOG_CHILD_LINES");
    // Disabled, so that an ordinary run passes it by. The parent test sets the variables and runs
    // it by name; without the path there is nothing to write to.
    ASSERT_FALSE(path.isEmpty());
    // The prefix C sets the child's lines apart from the parent's L.
    TSystemLog::Init(path, "C", false);
    for (int i = 0; i < count; ++i)
        TSystemLog::Event(QString("child %1").arg(i));
}

TEST_F(SystemLogTest, ASecondProcessAppendsWhileTheFirstHoldsTheFile) {
    const auto runChild = [&](QProcess& child, int lines) {
        QTemporaryDir childHome;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets folders of its own, since it would otherwise work in the same home as the
        // running parent.
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(var, childHome.path() + "/" + var);
        env.insert("HOME", childHome.path());
        env.insert("VD_TEST_HOME", childHome.path() + "/home"); // the child wipes its own home only
        env.insert("NV_LOG_CHILD_FILE", file());
        env.insert("NV_LOG_CHILD_LINES", QString::number(lines));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts the running test program again, limited by the filter to the one disabled test.
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=SystemLogChild.DISABLED_AppendLines"});
        return child.waitForStarted();
    };
    // The exit code matters as much as the end of the process: a failed assertion in the child
    // shows up here only through it.
    const auto finish = [](QProcess& child) {
        // Generous: the child only writes a few hundred lines.
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    };

    TSystemLog::Init(file(), "L", false);
    TSystemLog::Event("parent 0"); // the parent now holds the file open
    {
        QProcess child;
        ASSERT_TRUE(runChild(child, 50));
        finish(child);
    }
    TSystemLog::Event("parent 1");
    QStringList lines = logLines(file());
    // Header, one parent line, 50 child lines and one more parent line. The child's lines
    // therefore take the indexes 2 to 51.
    ASSERT_EQ(lines.size(), 1 + 1 + 50 + 1);
    EXPECT_EQ(lines[1], "L|" + stamp + "|EVENT|parent 0|");
    EXPECT_TRUE(lines[2].endsWith("|EVENT|child 0|")) << lines[2].toStdString();
    EXPECT_TRUE(lines[51].endsWith("|EVENT|child 49|")) << lines[51].toStdString();
    EXPECT_EQ(lines.last(), "L|" + stamp + "|EVENT|parent 1|");

    // Both write at once: every line stays whole, and each writer's lines keep their order.
    TSystemLog::Init(file(), "L", true);
    QProcess child;
    ASSERT_TRUE(runChild(child, 300));
    for (int i = 0; i < 300; ++i)
        TSystemLog::Event(QString("parent %1").arg(i));
    finish(child);
    lines = logLines(file());
    // Two times 300 lines and a single header. A child that took the file for a new one would add
    // a second header or wipe lines already written.
    ASSERT_EQ(lines.size(), 1 + 600);
    // The anchors demand a whole line, so two lines run into each other or one cut short would not
    // match.
    static const QRegularExpression shape(R"(^[LC]\|[^|]+\|EVENT\|(parent|child) (\d+)\|$)");
    int next[2] = {0, 0};
    for (int i = 1; i < lines.size(); ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const int who = m.captured(1) == "parent" ? 0 : 1;
        // One counter per writer. The lines of the two may mix in any way, but each writer's
        // numbers must rise by one from 0.
        EXPECT_EQ(m.captured(2).toInt(), next[who]++);
        EXPECT_EQ(lines[i][0], who == 0 ? 'L' : 'C');
    }
}

} // namespace
