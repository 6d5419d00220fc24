// The program binary as a user or the session starts and ends it, offscreen, over the test's home: a
// configuration it cannot read, and the signals that end it on both engines.
#include "Client/base/ConfigFile.h"
#include "Client/base/UndoManager.h"
#include "Client/core/settings/TransientSettings.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/system/Registry.h"
#include "platform/system/SpecialFolders.h"
#include "tests/Client/app/AppTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueSeed.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QString ConfigPath() {
    QString folder;
    GetAppDataFolder(QStringLiteral("Vornik\\VODUDORUD\\"), folder);
    return QDir(folder).filePath(QStringLiteral("config.xml"));
}

QByteArray ConfigNaming(const QString& connectionString) {
    QString escaped = connectionString.toHtmlEscaped();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><key name=\"ADOConnection\"><data "
           "name=\"ConnectionString\" type=\"string\">" +
           escaped.toUtf8() + "</data></key></config>";
}

// Polls, without an event loop of its own, until the condition holds or the time is up.
bool PollFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The program's files the test changes, put back afterwards: the other tests start from them.
class ProgramBinaryTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        config_ = ReadBytes(ConfigPath());
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
        WriteBytes(ConfigPath(), config_);
        FreeConfigRegistry();
        AppTest::TearDown();
    }
    void Start(const QStringList& arguments = {}) {
        program_.start(QStringLiteral(VD_PROGRAM), arguments);
        ASSERT_TRUE(program_.waitForStarted(10000));
    }
    // Waits until the program ended by itself; false after the time.
    bool Ended(int ms = 60000) { return program_.waitForFinished(ms); }
    // The program has the SQLite file open: it connected.
    bool HasOpen(const QString& file) const {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program_.processId());
        for (const QFileInfo& fd :
             QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == canonical)
                return true;
        return false;
    }
    void Terminate() { ::kill(pid_t(program_.processId()), SIGTERM); }
    // The program's CPU time in clock ticks (user and system), -1 when it cannot be read.
    qint64 CpuTicks() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(program_.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray line = stat.readAll();
        // The fields after the command name (which may hold blanks) in its parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
    // The start is over: the program waits in its loop (its CPU time stands still for half a second).
    bool Settled() const {
        qint64 last = CpuTicks();
        for (int quiet = 0; quiet < 5;) {
            QThread::msleep(100);
            const qint64 now = CpuTicks();
            quiet = now >= 0 && now - last <= 1 ? quiet + 1 : 0;
            last = now;
            if (now < 0)
                return false;
        }
        return true;
    }

    QProcess program_;
    QByteArray config_;
};

// A config.xml the program cannot read ends the start in its connection failure, with the message that
// names the file and the exit code of a failed start: never an abort. The file stays as it was.
TEST_F(ProgramBinaryTest, AnUnreadableConfigurationEndsTheStartWithItsMessage) {
    const QByteArray valid = ConfigNaming(QStringLiteral("Provider=SQLite;Data Source=") + DemoCatalogue());
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QByteArray huge = "<?xml version=\"1.0\"?><config><!--";
    huge += QByteArray(2 * 1024 * 1024, 'x') + "--></config>";
    const struct Case {
        const char* label;
        QByteArray content;
        const char* reason; // a part of the message saying why
    } cases[] = {
        {"empty", "", "config.xml"},
        {"truncated", valid.left(valid.size() / 2), "config.xml"},
        {"random bytes", random, "config.xml"},
        {"entity loop",
         "<?xml version=\"1.0\"?><!DOCTYPE config [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]>"
         "<config><key name=\"ADOConnection\"><data name=\"ConnectionString\">&a;</data></key></config>",
         "DOCTYPE"},
        {"over the size cap", huge, "больше допустимого размера"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(ConfigPath(), c.content);
        Start();
        ASSERT_TRUE(Ended()) << "the start did not end";
        const QString err = QString::fromUtf8(program_.readAllStandardError());
        EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program_.exitCode(), TCustomApplication::kExitStartFailed) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Файл настроек не прочитан:"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("terminate"))) << err.toStdString();
        EXPECT_EQ(ReadBytes(ConfigPath()), c.content) << "the user's file is left to repair";
    }
    // A config.xml that is no regular file: a pipe (which no writer ever feeds: reading it would wait
    // for ever, and SIGTERM could not end that wait) and a folder. Refused at once, left as it is.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        QFile::remove(ConfigPath());
        ASSERT_FALSE(QFileInfo::exists(ConfigPath()));
        const QByteArray name = QFile::encodeName(ConfigPath());
        ASSERT_EQ(pipe ? ::mkfifo(name.constData(), 0600) : ::mkdir(name.constData(), 0700), 0);
        FreeConfigRegistry();
        Start();
        const bool ended = Ended(20000);
        if (!ended)
            program_.kill();
        program_.waitForFinished(10000);
        const QString err = QString::fromUtf8(program_.readAllStandardError());
        struct stat st {};
        const bool kept =
            ::lstat(name.constData(), &st) == 0 && (pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        ::unlink(name.constData());
        ::rmdir(name.constData());
        ASSERT_TRUE(ended) << "the start waits on config.xml";
        EXPECT_EQ(program_.exitCode(), TCustomApplication::kExitStartFailed) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Файл настроек не прочитан:"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("не является обычным файлом"))) << err.toStdString();
        EXPECT_TRUE(kept) << "config.xml was replaced";
    }
    // The file repaired, the next start opens the catalogue as before.
    WriteBytes(ConfigPath(), config_);
    Start();
    ASSERT_TRUE(
        PollFor([&] { return program_.state() != QProcess::Running || HasOpen(DemoCatalogue()); }, 60000));
    EXPECT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
}

// A first start without config.xml: the start fails and names the command that makes a catalogue (which
// also fills in the config.xml the start leaves), not an administrator to look for.
TEST_F(ProgramBinaryTest, AStartWithoutConfigurationNamesTheCommandThatMakesACatalogue) {
    QFile::remove(ConfigPath());
    FreeConfigRegistry();
    Start();
    ASSERT_TRUE(Ended()) << "the start did not end";
    const QString err = QString::fromUtf8(program_.readAllStandardError());
    EXPECT_EQ(program_.exitCode(), TCustomApplication::kExitStartFailed) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("new-catalogue"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("администратору"))) << err.toStdString();
}

// The catalogue window's panes keep their sizes across starts: five starts and quits in a row, each
// ending as a logout ends it (SIGTERM, which closes the window), store the same pane sizes the first
// start stored. Before, the related-objects pane grew at every start.
TEST_F(ProgramBinaryTest, PaneSizesStayTheSameAcrossStarts) {
    const QString file = QDir(QFileInfo(DemoCatalogue()).absolutePath()).filePath(QStringLiteral("panes.db"));
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(DemoCatalogue(), file));
    WriteBytes(ConfigPath(), ConfigNaming(QStringLiteral("Provider=SQLite;Data Source=") + file));
    FreeConfigRegistry();
    const QString settings = DefaultTransientFolder();
    QDir(settings).removeRecursively();
    // The stored pane sizes of the catalogue window, as "name=value" in the settings file's order.
    const auto paneSizes = [&settings] {
        QStringList sizes;
        for (const QString& name : QDir(settings).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            const QString text = QString::fromUtf8(ReadBytes(QDir(settings).filePath(name)));
            static const QRegularExpression size(QStringLiteral(
                "(pnRight\\.width|pcProperties\\.height|pnPartners\\.height|pnTyposizes\\.width)"
                "[^0-9]{1,40}?([0-9]+)"));
            for (auto m = size.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                sizes << match.captured(1) + QLatin1Char('=') + match.captured(2);
            }
        }
        return sizes.join(QLatin1Char(' '));
    };
    QStringList seen;
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        Start();
        ASSERT_TRUE(PollFor([&] { return program_.state() != QProcess::Running || HasOpen(file); }, 60000));
        ASSERT_TRUE(PollFor([&] { return program_.state() != QProcess::Running || Settled(); }, 60000));
        ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
        Terminate();
        ASSERT_TRUE(Ended(30000));
        seen << paneSizes();
        ASSERT_FALSE(seen.last().isEmpty()) << "no pane sizes stored";
    }
    for (int start = 1; start < seen.size(); ++start)
        EXPECT_EQ(seen[start], seen[0]) << "start " << start << " of " << seen.join(" | ").toStdString();
    QFile::remove(file);
}

// The signals a session ends a program with - SIGHUP (its terminal closed), SIGINT (Ctrl+C), SIGTERM (a
// logout, a service manager) - each end the program as closing its window does: the loop ends, the
// catalogue is whole, and the session writes the user's settings. On SQLite another program holds the
// file when the signal comes (the settings were lost there before: writing them read the catalogue), and
// the program still ends at once, as it does idle: it stayed for the whole wait for other writers after
// its window went (writing the settings listed the 1C libraries from the file, in a wait nothing ended,
// the signal answered already). Before,
// SIGHUP and SIGINT killed the program at once (and SIGTERM before that too, on SQLite with nothing written,
// while Firebird's client library took the signal, dropping the program's connection, and the program went
// on).
TEST_F(ProgramBinaryTest, EachEndingSignalEndsTheProgramAsClosingItsWindowDoes) {
    struct Engine {
        const char* label;
        bool firebird;
    };
    // What a test runner ignores must not leak into the program: it would keep those ignored.
    for (const int signal : {SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL);
    for (const Engine engine : {Engine{"SQLite", false}, Engine{"Firebird", true}}) {
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
            SCOPED_TRACE(engine.label);
            SCOPED_TRACE(::strsignal(signal));
            if (engine.firebird && !testsupport::FirebirdServer::available()) {
                std::printf("no Firebird test server: the Firebird case is skipped\n");
                continue;
            }
            QString file;
            std::function<bool()> connected;
            if (engine.firebird) {
                const QString connection =
                    testsupport::CreateSeededFirebirdCatalogue(QStringLiteral("sigterm%1").arg(signal));
                WriteBytes(ConfigPath(), ConfigNaming(connection));
                const testsupport::FirebirdServer fb = testsupport::FirebirdServer::fromEnvironment();
                file = QDir(fb.dataDir).filePath(QStringLiteral("sigterm%1.fdb").arg(signal));
                testsupport::openFirebirdConnection(fb, QStringLiteral("sigterm_watch"), file);
                connected = [this] {
                    // The program's own connection, seen from the server (each look in a transaction of
                    // its own: the monitoring tables are a snapshot per transaction).
                    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sigterm_watch"));
                    db.transaction();
                    bool found = false;
                    {
                        QSqlQuery q(db);
                        q.prepare(
                            QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ?"));
                        q.addBindValue(qint64(program_.processId()));
                        found = q.exec() && q.next() && q.value(0).toInt() > 0;
                    }
                    db.commit();
                    return found;
                };
            } else {
                file = QDir(QFileInfo(DemoCatalogue()).absolutePath()).filePath(QStringLiteral("sigterm.db"));
                QFile::remove(file);
                ASSERT_TRUE(QFile::copy(DemoCatalogue(), file));
                WriteBytes(ConfigPath(), ConfigNaming(QStringLiteral("Provider=SQLite;Data Source=") + file));
                connected = [this, file] { return HasOpen(file); };
            }
            FreeConfigRegistry();
            const QString settings = DefaultTransientFolder();
            QDir(settings).removeRecursively();

            Start();
            ASSERT_TRUE(PollFor([&] { return program_.state() != QProcess::Running || connected(); }, 60000));
            ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
            // Connected; the start then goes on to its window and the loop.
            ASSERT_TRUE(PollFor([&] { return program_.state() != QProcess::Running || Settled(); }, 60000));
            ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
            // Another program writing the file meanwhile.
            QSqlDatabase other;
            if (!engine.firebird) {
                other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sigterm_other"));
                other.setDatabaseName(file);
                ASSERT_TRUE(other.open());
                QSqlQuery hold(other);
                ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            }
            QElapsedTimer clock;
            clock.start();
            ::kill(pid_t(program_.processId()), signal);
            const bool ended = Ended(30000);
            const qint64 took = clock.elapsed();
            const QString err = QString::fromUtf8(program_.readAllStandardError());
            if (engine.firebird)
                QSqlDatabase::removeDatabase(QStringLiteral("sigterm_watch"));
            if (other.isOpen()) {
                QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
                other.close();
            }
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("sigterm_other"));
            ASSERT_TRUE(ended) << "the program goes on after the signal " << err.toStdString();
            // Idle it ends in a fraction of a second; generous for a loaded machine, far below the wait
            // for other writers (the machine's default, 20 s).
            EXPECT_LT(took, 5000) << "the program stayed after the signal " << err.toStdString();
            EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << err.toStdString();
            EXPECT_EQ(program_.exitCode(), 0) << err.toStdString();
            // The user's settings are written on the way out, every section of them, also while the other
            // program holds the SQLite file.
            const QStringList written = QDir(settings).entryList({QStringLiteral("*.xml")}, QDir::Files);
            EXPECT_EQ(written.size(), 1) << "the user's settings were not written " << err.toStdString();
            if (!written.isEmpty()) {
                const QString text = QString::fromUtf8(ReadBytes(QDir(settings).filePath(written[0])));
                for (const char* section : {"<favorites", "<formSettings", "<measurement", "<filters"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section << text.toStdString();
            }
            if (!engine.firebird) {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sigterm_check"));
                db.setDatabaseName(file);
                ASSERT_TRUE(db.open() && platform::sql::registerSQLiteCollations(db));
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
                EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
                q.finish();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("sigterm_check"));
                QFile::remove(file);
            }
        }
    }
}

// A start while another program holds the catalogue file: the start waits at most the machine's wait for
// other writers, then ends with the program's words once, as a failed start; a signal that ends the
// program during that wait ends it within a moment. Before, the start sat in the database's own waits
// statement after statement, painting nothing, for half a minute whatever the setting, and acted on the
// signal only after them.
TEST_F(ProgramBinaryTest, AStartOnAHeldFileEndsWithinTheWaitAndAtASignal) {
    for (const int signal : {SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL);
    const QString file = QDir(QFileInfo(DemoCatalogue()).absolutePath()).filePath(QStringLiteral("held.db"));
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(DemoCatalogue(), file));
    WriteBytes(ConfigPath(), ConfigNaming(QStringLiteral("Provider=SQLite;Data Source=") + file));
    FreeConfigRegistry();
    platform::Registry& machine = platform::Registry::root(platform::RegistryRoot::LocalMachine);
    const auto restore = qScopeGuard([&] {
        machine.deleteValue(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"));
        QFile::remove(file);
    });
    const struct Case {
        const char* label;
        int waitMs;       // the machine's wait for other writers
        int signal;       // sent once the program has the file open; 0: none
        int endsWithinMs; // generous: a loaded machine
    } cases[] = {
        {"held on", 3000, 0, 3000 + 12000},
        {"SIGTERM", 60000, SIGTERM, 6000},
        {"SIGHUP", 60000, SIGHUP, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(machine.writeInteger(TUndoManager::OtherWriterSettingsKey, QStringLiteral("SaveLockWait"),
                                         c.waitMs));
        OtherProgramHolding other(file);
        ASSERT_TRUE(other.Holds());
        QElapsedTimer clock;
        clock.start();
        Start();
        if (c.signal) {
            ASSERT_TRUE(
                PollFor([&] { return program_.state() != QProcess::Running || HasOpen(file); }, 60000));
            ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
            QThread::msleep(1000);
            clock.start();
            ::kill(pid_t(program_.processId()), c.signal);
        }
        const bool ended = Ended(c.endsWithinMs);
        const qint64 took = clock.elapsed();
        if (!ended) {
            program_.kill();
            program_.waitForFinished(10000);
        }
        const QString err = QString::fromUtf8(program_.readAllStandardError());
        if (!ended) {
            ADD_FAILURE() << "still running after " << took << " ms: " << err.toStdString();
            continue;
        }
        EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << err.toStdString();
        if (!c.signal) {
            EXPECT_EQ(program_.exitCode(), TCustomApplication::kExitStartFailed) << err.toStdString();
            EXPECT_EQ(err.count(QStringLiteral("база данных занята другой программой")), 1)
                << err.toStdString();
        }
    }
}

} // namespace
