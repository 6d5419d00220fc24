// The program itself, run as an installer runs it (`vodudorud <errors file>`) and as a user types it,
// offscreen, in a home of its own whose config.xml names the catalogue: how each run ends (by itself,
// its exit code), what the errors file says and what the catalogue holds afterwards.
#include "Client/base/ErrorsFile.h"
#include "Client/base/RegistryXML.h"
#include "Client/base/UndoManager.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/system/Registry.h"
#include "tests/Client/app/AppTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/FullDisk.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <qplatformdefs.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

// Long enough for the oldest catalogue's whole upgrade; a run still going then never ends by itself.
constexpr int kRunLimitMs = 180000;

struct ProgramRun {
    bool endedByItself = false;
    int exitCode = -1;
    QString out, err;
};

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the query makes of the SQLite file, opened read-only (nothing changed); otherwise when the file
// cannot be opened.
QString LookInto(const QString& path, const QString& otherwise,
                 const std::function<QString(QSqlQuery&)>& look) {
    const QString name = QStringLiteral("unattended_look");
    QString seen = otherwise;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // The text columns compare through the program's collation.
        if (db.open() && platform::sql::registerSQLiteCollations(db)) {
            QSqlQuery q(db);
            seen = look(q);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return seen;
}

// The catalogue's structure version as the file stores it.
QString StoredVersion(const QString& path) {
    if (!QFileInfo::exists(path))
        return QStringLiteral("(no file)");
    return LookInto(path, QStringLiteral("(none)"), [](QSqlQuery& q) {
        if (q.exec(QStringLiteral("SELECT DATA FROM VERSION WHERE ID='VERSION'")) && q.next())
            return q.value(0).toString();
        // The layout before 3.0: 1.3.3 is NUM 13, SUBNUM 3; 2.0 is NUM 21, SUBNUM 0.
        if (q.exec(QStringLiteral("SELECT NUM, SUBNUM FROM VERSION")) && q.next())
            return QStringLiteral("NUM %1 SUBNUM %2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        return QStringLiteral("(none)");
    });
}

// What SQLite's own check says of the file ("ok" when whole).
QString IntegrityOf(const QString& path) {
    return LookInto(path, QStringLiteral("(not read)"), [](QSqlQuery& q) {
        return q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() ? q.value(0).toString()
                                                                            : QStringLiteral("(not read)");
    });
}

class UnattendedRun : public ::testing::Test {
protected:
    // A home of the program's own: its settings, trace, registry and single-instance lock stay apart
    // from the test's, and no session bus is offered.
    QProcessEnvironment Environment() const { return EnvironmentIn(home.path()); }
    // The same in another home below the test's: another user of the machine (an installer, a user).
    QProcessEnvironment EnvironmentIn(const QString& root) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("VD_REGISTRY_USER"), root + QStringLiteral("/registry/user"));
        env.insert(QStringLiteral("VD_REGISTRY_MACHINE"), root + QStringLiteral("/registry/machine"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!display) {
            // As an installer's script, ssh or cron runs it: no display and no Qt platform chosen.
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        }
        return env;
    }
    // A home of another user with its own config.xml naming the catalogue file.
    QString OtherHome(const QString& name, const QString& catalogue) {
        const QString root = home.filePath(name);
        QDir(root).mkpath(QStringLiteral("run"));
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(root).mkpath(QStringLiteral("data/Vornik/Vodudorud"));
        TRegistryXML config(root + QStringLiteral("/data/Vornik/Vodudorud/config.xml"));
        config.OpenKey(QStringLiteral("\\ADOConnection"), true);
        config.WriteString(QStringLiteral("ConnectionString"),
                           QStringLiteral("Provider=SQLite;Data Source=") + catalogue);
        config.Flush();
        return root;
    }
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("data/Vornik/Vodudorud"));
        errors = home.filePath(QStringLiteral("upgrade-errors.txt"));
    }
    // The user's config.xml names the catalogue.
    void NameCatalogue(const QString& connectionString) {
        TRegistryXML config(home.filePath(QStringLiteral("data/Vornik/Vodudorud/config.xml")));
        config.OpenKey(QStringLiteral("\\ADOConnection"), true);
        config.WriteString(QStringLiteral("ConnectionString"), connectionString);
        config.Flush();
    }
    void NameCatalogueFile(const QString& path) {
        NameCatalogue(QStringLiteral("Provider=SQLite;Data Source=") + path);
    }
    // The program with the arguments; killed when it has not ended by itself within the limit.
    ProgramRun Run(const QStringList& arguments) {
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VD_PROGRAM), arguments);
        if (!program.waitForStarted(30000))
            return {};
        return Finished(program);
    }
    // The run of a started program, once it ended (killed when it has not ended by itself within the
    // limit); the exit code -1 when it did not exit (a signal ended it).
    static ProgramRun Finished(QProcess& program) {
        ProgramRun run;
        run.endedByItself = program.waitForFinished(kRunLimitMs);
        if (!run.endedByItself) {
            program.kill();
            program.waitForFinished(10000);
        }
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(program.readAllStandardError());
        return run;
    }
    QString OlderCatalogue(const QString& version, const QString& more = {}) {
        const QString path = home.filePath(QStringLiteral("catalogue-%1.db").arg(version));
        QFile::remove(path);
        testsupport::writeSQLiteFixture(path, testsupport::olderCatalogueScript(version) + more);
        return path;
    }

    QTemporaryDir home;
    QString errors;
    // False: the program is run without any display (Environment()).
    bool display = true;
};

// Every way an unattended run ends: by itself, with 0 and no errors file when the catalogue is up to
// date afterwards, with 3 and the reason in the errors file otherwise; no message reaches a message box
// (offscreen those are written to the terminal), and the catalogue window is never opened.
TEST_F(UnattendedRun, EveryOutcomeEndsWithItsCodeAndTheErrorsFileSaysWhy) {
    testsupport::CatalogueFile current;
    struct Case {
        const char* label;
        std::function<QString()> catalogue; // the catalogue file config.xml names
        bool othersRunning;
        int exitCode;
        QStringList errorsSay; // empty: no errors file afterwards
        QString versionAfter;
    };
    const Case cases[] = {
        {"missing file",
         [&] { return home.filePath(QStringLiteral("absent.db")); },
         false,
         3,
         {QStringLiteral("не найден"), QStringLiteral("new-catalogue")},
         QStringLiteral("(no file)")},
        {"empty file",
         [&] {
             const QString path = home.filePath(QStringLiteral("empty.db"));
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return path;
         },
         false,
         3,
         {QStringLiteral("Не удается определить версию базы данных"), QStringLiteral("new-catalogue")},
         QStringLiteral("(none)")},
        {"2.0 that refuses writes",
         [&] {
             return OlderCatalogue(QStringLiteral("2.0"),
                                   QStringLiteral("CREATE TRIGGER NO_WRITE BEFORE INSERT ON BOLD_TYPE BEGIN "
                                                  "SELECT RAISE(ABORT, 'read only'); END;\n"));
         },
         false,
         3,
         {QStringLiteral("только для чтения")},
         QStringLiteral("NUM 21 SUBNUM 0")},
        {"up to date", [&] { return current.path(); }, false, 0, {}, QStringLiteral("4.0")},
        {"already running",
         [&] { return OlderCatalogue(QStringLiteral("1.3.3")); },
         true,
         3,
         {QStringLiteral("Приложение уже запущено.")},
         QStringLiteral("NUM 13 SUBNUM 3")},
        {"2.0 with codifier tables dropped",
         [&] {
             return OlderCatalogue(QStringLiteral("2.0"),
                                   QStringLiteral("DROP TABLE CODIFICATIONTABLE;\n"
                                                  "DROP TABLE CODIFICATIONATTRIBUTE;\n"));
         },
         false,
         3,
         {QStringLiteral("Изменение структуры 3.0"),
          QStringLiteral("(добавление столбца в таблицу CODIFICATIONTABLE)")},
         QStringLiteral("2.0")},
        {"1.3.3 that upgrades",
         [&] { return OlderCatalogue(QStringLiteral("1.3.3")); },
         false,
         0,
         {},
         QStringLiteral("4.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = c.catalogue();
        NameCatalogueFile(path);
        // An earlier run's errors file: every run replaces or deletes it.
        {
            QFile old(errors);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write((kErrorsFileMark + QStringLiteral("\nan earlier run's errors\n")).toUtf8());
        }
        ProgramRun run;
        {
            std::unique_ptr<GuardHolder> other;
            if (c.othersRunning)
                other = std::make_unique<GuardHolder>(Environment());
            run = Run({errors});
        }
        ASSERT_TRUE(run.endedByItself) << "still running after " << kRunLimitMs << " ms";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QString written = QString::fromUtf8(FileBytes(errors));
        if (c.errorsSay.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(errors)) << written.toStdString();
        } else {
            ASSERT_TRUE(QFileInfo::exists(errors));
            EXPECT_FALSE(written.contains(QStringLiteral("an earlier run's errors")));
            for (const QString& says : c.errorsSay) {
                EXPECT_TRUE(written.contains(says)) << says.toStdString() << " in:\n"
                                                    << written.toStdString();
                // A message box would have shown it: offscreen it would be on the terminal.
                EXPECT_FALSE(run.err.contains(says)) << run.err.toStdString();
            }
        }
        EXPECT_EQ(StoredVersion(path), c.versionAfter);
    }
}

// "--help" prints the usage and an option the program does not know is refused with it: neither run
// touches the catalogue (an old one would otherwise be upgraded, which cannot be undone).
TEST_F(UnattendedRun, OptionsLeaveAnOldCatalogueAsItWas) {
    const QString path = OlderCatalogue(QStringLiteral("1.3.3"));
    NameCatalogueFile(path);
    const QByteArray before = FileBytes(path);
    ASSERT_FALSE(before.isEmpty());
    struct Case {
        QString option;
        int exitCode;
        bool usageOnOut; // the usage on the output (asked for) or on the error output (refusal)
        QString refusal; // what the refusal says first
    } cases[] = {
        {QStringLiteral("--help"), 0, true, {}},
        {QStringLiteral("--unknown"), 2, false, QStringLiteral("Неизвестный параметр: --unknown")},
        {QStringLiteral("-h"), 2, false, QStringLiteral("Неизвестный параметр: -h")},
        {QStringLiteral("-"), 2, false, QStringLiteral("Неизвестный параметр: -")},
        // An installer's variable left empty: it names no errors file (and is no option either), and no
        // desktop start waits on a box.
        {QString(), 2, false, QStringLiteral("Файл ошибок не назван: первый параметр пустой.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        const ProgramRun run = Run({c.option});
        ASSERT_TRUE(run.endedByItself);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QString& usage = c.usageOnOut ? run.out : run.err;
        EXPECT_TRUE(usage.contains(QStringLiteral("Использование: vodudorud"))) << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("--register"))) << usage.toStdString();
        if (!c.usageOnOut) {
            EXPECT_TRUE(run.err.startsWith(c.refusal)) << run.err.toStdString();
        }
        EXPECT_TRUE(FileBytes(path) == before) << "the catalogue was changed";
        if (!c.option.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(home.filePath(c.option))) << "taken for the errors file";
    }
    EXPECT_EQ(StoredVersion(path), QStringLiteral("NUM 13 SUBNUM 3"));
}

// A catalogue another program holds for the whole run (its exclusive transaction open: a backup tool,
// an administrator's query), up to date or older: the installer's run and the user's start say it is
// held, end with the connection failure's code, and neither calls it a catalogue of no version nor
// advises making a new one at its path. The file stays as it was.
TEST_F(UnattendedRun, AHeldCatalogueIsReportedAsHeldAndLeftAsItWas) {
    testsupport::CatalogueFile current;
    const struct {
        const char* label;
        QString path;
    } catalogues[] = {{"up to date", current.path()}, {"older", OlderCatalogue(QStringLiteral("1.3.3"))}};
    for (const auto& c : catalogues) {
        SCOPED_TRACE(c.label);
        NameCatalogueFile(c.path);
        const QByteArray before = FileBytes(c.path);
        ASSERT_FALSE(before.isEmpty());
        OtherProgramHolding other(c.path);
        ASSERT_TRUE(other.Holds());
        const struct {
            const char* label;
            QStringList arguments;
            int exitCode;
        } starts[] = {{"unattended", {errors}, kExitUnattendedUpgradeFailed},
                      {"the user's", {}, TCustomApplication::kExitStartFailed}};
        for (const auto& start : starts) {
            SCOPED_TRACE(start.label);
            QFile::remove(errors);
            const ProgramRun run = Run(start.arguments);
            ASSERT_TRUE(run.endedByItself);
            EXPECT_EQ(run.exitCode, start.exitCode) << run.err.toStdString();
            // The unattended run says it in the errors file, the user's start in its message box (offscreen:
            // on the terminal).
            const QString said = start.arguments.isEmpty() ? run.err : QString::fromUtf8(FileBytes(errors));
            EXPECT_TRUE(said.contains(QStringLiteral("занята другой программой"))) << said.toStdString();
            for (const char* wrong : {"Не удается определить версию", "new-catalogue", "locked", "busy"})
                EXPECT_FALSE(said.contains(QString::fromUtf8(wrong))) << said.toStdString();
        }
        other.LetGo();
        EXPECT_TRUE(FileBytes(c.path) == before) << "the catalogue was changed";
    }
}

// The installer's run over an older catalogue on a disk that fills during the upgrade (the database
// refuses the commit of a step): the run fails with 3 and the errors file says in the program's words
// why the step was not done, not only in the database driver's English; the catalogue is whole and
// short of the current structure, and the next run on a disk with room finishes the upgrade.
TEST_F(UnattendedRun, ADiskThatFillsDuringTheUpgradeIsToldInTheProgramsWords) {
    const QString path = OlderCatalogue(QStringLiteral("1.3.3"));
    NameCatalogueFile(path);
    ProgramRun run;
    {
        // Room for a little more than the older catalogue: the first step outgrows it.
        TFullDisk disk(QFileInfo(path).size() + 32 * 1024);
        run = Run({errors});
    }
    ASSERT_TRUE(run.endedByItself) << "still running after " << kRunLimitMs << " ms";
    EXPECT_EQ(run.exitCode, kExitUnattendedUpgradeFailed) << run.err.toStdString();
    const QString written = QString::fromUtf8(FileBytes(errors));
    EXPECT_TRUE(written.contains(QStringLiteral("База данных прервала транзакцию шага обновления")))
        << written.toStdString();
    EXPECT_EQ(IntegrityOf(path), QStringLiteral("ok"));
    EXPECT_NE(StoredVersion(path), QStringLiteral("4.0"));

    const ProgramRun again = Run({errors});
    ASSERT_TRUE(again.endedByItself);
    EXPECT_EQ(again.exitCode, 0) << QString::fromUtf8(FileBytes(errors)).toStdString();
    EXPECT_EQ(StoredVersion(path), QStringLiteral("4.0"));
}

// A file the program cannot write is told as that, on the terminal when nothing else can carry it: an
// errors file in a folder that is gone leaves the run's reason on the terminal (before, the reason was lost
// with the file), and a disk with no room for the single-instance lock file is no "second copy already
// running" (before, every start on a full disk said so).
TEST_F(UnattendedRun, AFileTheProgramCannotWriteIsToldAsSuchOnTheTerminal) {
    testsupport::CatalogueFile current;
    NameCatalogueFile(current.path());
    const QString gone = home.filePath(QStringLiteral("gone/upgrade-errors.txt"));
    const struct {
        const char* label;
        bool held;
        rlim_t fileSizeLimit; // 0: none
        QStringList arguments;
        int exitCode;
        QStringList told;
    } cases[] = {
        {"errors file in a folder that is gone",
         true,
         0,
         {gone},
         kExitUnattendedUpgradeFailed,
         {QStringLiteral("не записан"), QStringLiteral("занята другой программой")}},
        {"unattended run on a full disk",
         false,
         8,
         {errors},
         kExitUnattendedUpgradeFailed,
         {QStringLiteral("instance.lock» не записан")}},
        {"the user's start on a full disk",
         false,
         8,
         {},
         TCustomApplication::kExitStartFailed,
         {QStringLiteral("instance.lock» не записан")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(errors);
        std::optional<OtherProgramHolding> other;
        if (c.held) {
            other.emplace(current.path());
            ASSERT_TRUE(other->Holds());
        }
        ProgramRun run;
        {
            std::optional<TFullDisk> disk;
            if (c.fileSizeLimit)
                disk.emplace(c.fileSizeLimit);
            run = Run(c.arguments);
        }
        ASSERT_TRUE(run.endedByItself);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        for (const QString& text : c.told)
            EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Приложение уже запущено"))) << run.err.toStdString();
    }
}

// Without a display (an installer's script, ssh, cron) every command that shows nothing runs and ends
// by itself with its own exit code: the usage, a refused option, the registration and its removal, and
// the unattended upgrade of an older catalogue. Only the user's start needs a display: without one it
// says so and ends as a failed start. Before, each aborted in the window system's set-up (134).
TEST_F(UnattendedRun, CommandsThatShowNothingNeedNoDisplay) {
    display = false;
    const QString path = OlderCatalogue(QStringLiteral("2.0"));
    NameCatalogueFile(path);
    const QString busFile =
        home.filePath(QStringLiteral("data/dbus-1/services/org.vornik.Vodudorud.service"));
    const struct Case {
        const char* label;
        QStringList arguments;
        int exitCode;
        const char* says; // on the output or the error output
        std::function<void()> check;
    } cases[] = {
        {"--help", {QStringLiteral("--help")}, 0, "Использование: vodudorud", {}},
        {"an unknown option", {QStringLiteral("--unknown")}, 2, "Неизвестный параметр: --unknown", {}},
        {"--register",
         {QStringLiteral("--register")},
         0,
         "",
         [&] { EXPECT_TRUE(QFileInfo::exists(busFile)) << "no bus service file"; }},
        {"--unregister",
         {QStringLiteral("--unregister")},
         0,
         "",
         [&] { EXPECT_FALSE(QFileInfo::exists(busFile)) << "the bus service file stays"; }},
        {"the unattended upgrade",
         {errors},
         0,
         "",
         [&] {
             EXPECT_EQ(StoredVersion(path), QStringLiteral("4.0"));
             EXPECT_FALSE(QFileInfo::exists(errors)) << FileBytes(errors).toStdString();
         }},
        {"the user's start",
         {},
         1,
         "дисплей не задан",
         [&] { EXPECT_EQ(StoredVersion(path), QStringLiteral("4.0")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProgramRun run = Run(c.arguments);
        ASSERT_TRUE(run.endedByItself);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("could not connect to display")))
            << run.err.toStdString();
        if (c.check)
            c.check();
    }
}

// What the errors file may be: a new file, an empty one (as a temporary-name tool leaves it) or an
// earlier errors file of the program. Anything else named there (the catalogue of either engine, its
// config.xml, another catalogue, a user's file, a folder, a pipe) ends the run with 3 and the reason on
// the terminal, whether the program already runs or not, and every file stays byte for byte as it was:
// emptying, replacing or deleting that "errors file" would have destroyed the catalogue, its settings
// or the user's file.
TEST_F(UnattendedRun, AnErrorsFileThatIsNoErrorsFileIsRefusedAndNothingIsTouched) {
    testsupport::CatalogueFile current;
    const QString config = home.filePath(QStringLiteral("data/Vornik/Vodudorud/config.xml"));
    const QString victim = home.filePath(QStringLiteral("victim.db"));
    ASSERT_TRUE(QFile::copy(current.path(), victim));
    const QString notes = home.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own notes\n");
    }
    const QString folder = home.filePath(QStringLiteral("run"));
    const QString pipe = home.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Engine {
        const char* label;
        QString connection; // what config.xml names
        QString file;       // the catalogue's own file
    };
    std::vector<Engine> engines;
    const QString older = OlderCatalogue(QStringLiteral("1.3.3"));
    engines.push_back({"SQLite, older", QStringLiteral("Provider=SQLite;Data Source=") + older, older});
    engines.push_back(
        {"SQLite, current", QStringLiteral("Provider=SQLite;Data Source=") + current.path(), current.path()});
    if (testsupport::FirebirdServer::available()) {
        const testsupport::FirebirdServer fb = testsupport::FirebirdServer::fromEnvironment();
        const QString fdb = testsupport::createFirebirdDatabase(QStringLiteral("unattended_refused"));
        engines.push_back({"Firebird",
                           QStringLiteral("Provider=LCPI.IBProvider.3;User ID=%1;Password=%2;"
                                          "Location=%3/%4:%5;ctype=UTF8")
                               .arg(fb.user, fb.password, fb.host)
                               .arg(fb.port)
                               .arg(fdb),
                           fdb});
    } else {
        std::printf("no Firebird test server: the Firebird rows are skipped\n");
    }
    for (const Engine& engine : engines) {
        NameCatalogue(engine.connection);
        const QStringList kept{engine.file, config, victim, notes};
        QList<QByteArray> before;
        for (const QString& file : kept)
            before << FileBytes(file);
        ASSERT_FALSE(before[0].isEmpty());
        const QString version = StoredVersion(older);
        for (const bool running : {false, true}) {
            for (const QString& named : {engine.file, config, victim, notes, folder, pipe}) {
                SCOPED_TRACE(
                    QStringLiteral("%1, %2, errors file %3")
                        .arg(QString::fromLatin1(engine.label),
                             running ? QStringLiteral("the program running") : QStringLiteral("alone"), named)
                        .toStdString());
                ProgramRun run;
                {
                    std::unique_ptr<GuardHolder> other;
                    if (running)
                        other = std::make_unique<GuardHolder>(Environment());
                    run = Run({named});
                }
                ASSERT_TRUE(run.endedByItself);
                EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(QStringLiteral("не может быть записан")))
                    << run.err.toStdString();
                for (int i = 0; i < kept.size(); ++i)
                    EXPECT_TRUE(FileBytes(kept[i]) == before[i]) << kept[i].toStdString() << " was changed";
                EXPECT_TRUE(QFileInfo(folder).isDir());
                QT_STATBUF st;
                EXPECT_TRUE(QT_STAT(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                    << "the pipe was replaced";
                EXPECT_EQ(StoredVersion(older), version);
            }
        }
    }
    // What may be written: an empty file and an earlier errors file are replaced by this run's reason.
    NameCatalogueFile(older);
    const QString empty = home.filePath(QStringLiteral("tmp.empty"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        QFile f(errors);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((kErrorsFileMark + QStringLiteral("\nan earlier run's errors\n")).toUtf8());
    }
    for (const QString& named : {empty, errors}) {
        SCOPED_TRACE(named.toStdString());
        GuardHolder other(Environment());
        const ProgramRun run = Run({named});
        ASSERT_TRUE(run.endedByItself);
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        const QString written = QString::fromUtf8(FileBytes(named));
        EXPECT_TRUE(written.startsWith(kErrorsFileMark + QLatin1Char('\n'))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("Приложение уже запущено."))) << written.toStdString();
        EXPECT_FALSE(written.contains(QStringLiteral("an earlier run's errors"))) << written.toStdString();
    }
}

// Three unattended runs at once on one 1.3.3 catalogue (an installer and two users, each with a home of
// its own), again and again: one upgrades while the others wait for it, then find the work done. None
// crashes, each ends 0 and leaves no errors file, and the catalogue ends at 4.0 with the same tables and
// rows a single run leaves.
TEST_F(UnattendedRun, RunsAtOnceUpgradeOneAfterAnother) {
    const QString single = OlderCatalogue(QStringLiteral("1.3.3"));
    NameCatalogueFile(single);
    const ProgramRun alone = Run({errors});
    ASSERT_TRUE(alone.endedByItself);
    ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
    const auto digest = [](const QString& path) {
        const QString name = QStringLiteral("unattended_digest");
        QString text;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open() && platform::sql::registerSQLiteCollations(db))
                text = testsupport::databaseDigest(db);
            // The identities the upgrade makes are new in every run.
            static const QRegularExpression guid(QStringLiteral(
                "[0-9A-Fa-f]{8}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{12}"));
            text.replace(guid, QStringLiteral("<guid>"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return text;
    };
    const QString expected = digest(single);
    ASSERT_FALSE(expected.isEmpty());
    constexpr int kRounds = 4;
    constexpr int kRuns = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString shared = home.filePath(QStringLiteral("shared-%1.db").arg(round));
        testsupport::writeSQLiteFixture(shared, testsupport::olderCatalogueScript(QStringLiteral("1.3.3")));
        std::vector<std::unique_ptr<QProcess>> runs;
        QStringList errorsFiles;
        for (int i = 0; i < kRuns; ++i) {
            const QString root = OtherHome(QStringLiteral("user-%1-%2").arg(round).arg(i), shared);
            errorsFiles << root + QStringLiteral("/errors.txt");
            auto program = std::make_unique<QProcess>();
            program->setProcessEnvironment(EnvironmentIn(root));
            program->setWorkingDirectory(root);
            program->start(QStringLiteral(VD_PROGRAM), {errorsFiles.last()});
            runs.push_back(std::move(program));
        }
        for (int i = 0; i < kRuns; ++i) {
            SCOPED_TRACE(i);
            QProcess& program = *runs[size_t(i)];
            ASSERT_TRUE(program.waitForFinished(kRunLimitMs));
            const QString err = QString::fromLocal8Bit(program.readAllStandardError());
            const QString written = QString::fromUtf8(FileBytes(errorsFiles[i]));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
            EXPECT_EQ(program.exitCode(), 0) << err.toStdString() << written.toStdString();
            EXPECT_FALSE(QFileInfo::exists(errorsFiles[i])) << written.toStdString();
        }
        EXPECT_EQ(StoredVersion(shared), QStringLiteral("4.0"));
        EXPECT_TRUE(digest(shared) == expected) << "the catalogue differs from a single run's";
    }
}

// SIGHUP (the installer's terminal closed), SIGINT (Ctrl+C) or SIGTERM while the unattended run upgrades
// a 1.3.3 catalogue: the upgrade goes on to its end and the run then ends as it would have, 0 and no
// errors file, the catalogue whole at 4.0. Before, SIGHUP and SIGINT killed the run mid-upgrade.
TEST_F(UnattendedRun, AnEndingSignalLetsTheUpgradeFinishFirst) {
    for (const int signal : {SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL); // what a test runner ignores would stay ignored in the program
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        const QString path = OlderCatalogue(QStringLiteral("1.3.3"));
        NameCatalogueFile(path);
        QFile::remove(errors);
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VD_PROGRAM), {errors});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The errors file is marked as the run connects, before the upgrade starts.
        QDeadlineTimer limit(60000);
        while (!QFileInfo::exists(errors) && !limit.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(5);
        ::kill(pid_t(program.processId()), signal);
        const ProgramRun run = Finished(program);
        ASSERT_TRUE(run.endedByItself) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << FileBytes(errors).toStdString();
        EXPECT_FALSE(QFileInfo::exists(errors)) << FileBytes(errors).toStdString();
        EXPECT_EQ(StoredVersion(path), QStringLiteral("4.0"));
    }
}

// The program has begun making its application object: the window system's plug-in is loaded (only
// main() gets there; the library loader before it maps the program's libraries only).
bool LoadedItsWindowSystem(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/platforms/libq");
}

// How long after the program begins making its application object the signal comes (a point, not a limit).
constexpr int kSignalPointsMs[] = {0, 10, 30, 60, 100, 160, 250, 400, 600};

// One start (the unattended upgrade or the user's start) and one point: each is a case of its own, so
// that the unattended upgrades, the longest of them, run as parts of their own under the sanitizers.
class AnEndingSignalInTheFirstMoments : public UnattendedRun,
                                        public ::testing::WithParamInterface<std::tuple<bool, int>> {};

// A signal that ends the program (SIGHUP, SIGINT, SIGTERM, in turn) sent in the first moments of a run,
// from the point the program is making its application object to a while later: the unattended upgrade of
// a 1.3.3 catalogue and the user's start on a current one. The program never dies of the signal: the
// unattended run ends as the README's table says (0, the catalogue whole at 4.0, no errors file) and the
// user's start ends as closing its window does (0, the catalogue whole and as it was). Before, a signal there
// killed the program by its default action, before the program's answer was in place.
TEST_P(AnEndingSignalInTheFirstMoments, EndsTheRunAsTheReadmeSays) {
    for (const int signal : {SIGHUP, SIGINT})
        ::signal(signal, SIG_DFL); // what a test runner ignores would stay ignored in the program
    testsupport::CatalogueFile current;
    const auto [unattended, pointIndex] = GetParam();
    const int point = kSignalPointsMs[pointIndex];
    // SIGHUP, SIGINT and SIGTERM in turn over the unattended points, then on over the user's.
    const int endingSignals[] = {SIGHUP, SIGINT, SIGTERM};
    const int turn = (unattended ? 0 : int(std::size(kSignalPointsMs))) + pointIndex;
    const int signal = endingSignals[turn % 3];
    SCOPED_TRACE(::strsignal(signal));
    const QString path = unattended ? OlderCatalogue(QStringLiteral("1.3.3")) : current.path();
    NameCatalogueFile(path);
    const QString versionBefore = StoredVersion(path);
    QFile::remove(errors);
    QProcess program;
    program.setProcessEnvironment(Environment());
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(VD_PROGRAM), unattended ? QStringList{errors} : QStringList{});
    ASSERT_TRUE(program.waitForStarted(30000));
    QDeadlineTimer limit(30000);
    while (!LoadedItsWindowSystem(program.processId()) && !limit.hasExpired() &&
           program.state() == QProcess::Running)
        QThread::usleep(200);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    if (point > 0)
        QThread::msleep(point);
    ::kill(pid_t(program.processId()), signal);
    const ProgramRun run = Finished(program);
    ASSERT_TRUE(run.endedByItself) << run.err.toStdString();
    // -1: the signal killed it.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << FileBytes(errors).toStdString();
    EXPECT_FALSE(QFileInfo::exists(errors)) << FileBytes(errors).toStdString();
    EXPECT_EQ(StoredVersion(path), unattended ? QStringLiteral("4.0") : versionBefore);
    EXPECT_EQ(IntegrityOf(path), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Points, AnEndingSignalInTheFirstMoments,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Range(0, int(std::size(kSignalPointsMs)))),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Unattended" : "UsersStart") + "_" +
                                    std::to_string(kSignalPointsMs[std::get<1>(info.param)]) + "ms";
                         });

// A run that finds another's upgrade going on waits for it a bounded time (the machine setting), then
// ends with 3 and says why, the catalogue left to the other; SIGTERM ends the wait at once.
TEST_F(UnattendedRun, ARunWaitsForAnotherUpgradeABoundedTime) {
    const QString path = OlderCatalogue(QStringLiteral("1.3.3"));
    NameCatalogueFile(path);
    const QByteArray before = FileBytes(path);
    {
        platform::Registry machine(home.filePath(QStringLiteral("registry/machine/registry.ini")));
        ASSERT_TRUE(machine.writeInteger(QStringLiteral("Software\\Vornik\\Vodudorud\\Upgrade"),
                                         QStringLiteral("LockWait"), 2));
    }
    // Another start holds the catalogue's upgrade lock.
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    const ProgramRun run = Run({errors});
    ASSERT_TRUE(run.endedByItself);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QString written = QString::fromUtf8(FileBytes(errors));
    EXPECT_TRUE(written.contains(QStringLiteral("обновляет другой запуск программы")))
        << written.toStdString();
    EXPECT_TRUE(FileBytes(path) == before) << "the catalogue was changed";

    // SIGTERM while it waits (the machine setting back to its default of minutes).
    QFile::remove(home.filePath(QStringLiteral("registry/machine/registry.ini")));
    QProcess program;
    program.setProcessEnvironment(Environment());
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(VD_PROGRAM), {errors});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Waiting: it has the catalogue open (it connected; the lock comes next) and then lets time pass.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const auto hasOpen = [&] {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program.processId());
        for (const QFileInfo& fd :
             QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == canonical)
                return true;
        return false;
    };
    QDeadlineTimer waiting(30000);
    while (!hasOpen() && !waiting.hasExpired() && program.state() == QProcess::Running)
        QThread::msleep(50);
    QThread::msleep(1000);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(10000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "SIGTERM did not end the wait";
    EXPECT_EQ(program.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(FileBytes(errors)).contains(QStringLiteral("сигналом завершения")));
    EXPECT_TRUE(FileBytes(path) == before) << "the catalogue was changed";
    ::flock(held.handle(), LOCK_UN);
}

// The session bus starts the program for an automation client ("-Embedding") on a catalogue of an older
// structure: it serves nobody from it and writes nothing into it (the upgrade is the user's start's or
// an installer's), where before it added its stored queries to the old structure.
TEST_F(UnattendedRun, AnAutomationStartLeavesAnOlderCatalogueAsItWas) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::printf("no session bus: skipped\n");
        return;
    }
    const QString path = OlderCatalogue(QStringLiteral("1.3.3"));
    NameCatalogueFile(path);
    const auto views = [&path] {
        const QString name = QStringLiteral("unattended_views");
        QStringList found;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(db);
            if (db.open() &&
                q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY 1")))
                while (q.next())
                    found << q.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return found;
    };
    const QStringList viewsBefore = views();
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(VD_PROGRAM), {QStringLiteral("-Embedding")});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The start is over once it had the catalogue open and a while has passed.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QDeadlineTimer limit(30000);
    bool opened = false;
    while (!opened && !limit.hasExpired() && program.state() == QProcess::Running) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program.processId());
        for (const QFileInfo& fd :
             QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            opened = opened || fd.symLinkTarget() == canonical;
        QThread::msleep(50);
    }
    QThread::msleep(2000);
    if (program.state() == QProcess::Running) {
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(20000))
            program.kill();
    }
    program.waitForFinished(10000);
    EXPECT_EQ(views(), viewsBefore) << program.readAllStandardError().toStdString();
    EXPECT_EQ(StoredVersion(path), QStringLiteral("NUM 13 SUBNUM 3"));
}

} // namespace

// A Firebird server that stopped answering (a hung server, a host that drops the packets of open
// connections): the unattended run ends by itself within the machine's wait for other writers, or at once
// on SIGTERM, exit 3, and the errors file says in the program's words why: the server does not answer, or
// the signal ended the wait for it. Before, the signal's run wrote the heading of the connection failure
// with no reason after it.
TEST_F(UnattendedRun, AServerThatDoesNotAnswerEndsTheRunWithinTheWait) {
    if (!testsupport::FirebirdServer::available())
        GTEST_SKIP() << "no Firebird test server";
    const struct {
        const char* label;
        int signalAtMs; // SIGTERM this long after the start; 0: none
        qint64 mostMs;  // from the start, or from the signal
        const char* said;
    } ends[] = {
        {"by itself", 0, TUndoManager::OtherWriterWaitMs() + 15000, "сервер не отвечает"},
        {"SIGTERM", 4000, 1500, "прерван сигналом завершения во время ожидания ответа сервера"},
    };
    QTemporaryDir folder;
    testsupport::PrivateFirebirdServer server(folder.path());
    server.start();
    NameCatalogue(testsupport::CreateSeededFirebirdCatalogue(server.server(), QStringLiteral("unanswered")));
    for (const auto& end : ends) {
        SCOPED_TRACE(end.label);
        QFile::remove(errors);
        server.pause();
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.setWorkingDirectory(home.path());
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(VD_PROGRAM), {errors});
        ASSERT_TRUE(program.waitForStarted(30000));
        if (end.signalAtMs > 0) {
            program.waitForFinished(end.signalAtMs);
            ASSERT_EQ(program.state(), QProcess::Running) << "ended before the signal";
            ::kill(pid_t(program.processId()), SIGTERM);
            clock.start();
        }
        const ProgramRun run = Finished(program);
        const qint64 took = clock.elapsed();
        server.resume();
        ASSERT_TRUE(run.endedByItself);
        EXPECT_EQ(run.exitCode, kExitUnattendedUpgradeFailed) << run.err.toStdString();
        EXPECT_LT(took, end.mostMs);
        const QString said = QString::fromUtf8(FileBytes(errors));
        EXPECT_TRUE(said.contains(QString::fromUtf8(end.said))) << said.toStdString() << "\n"
                                                                << run.err.toStdString();
    }
}
