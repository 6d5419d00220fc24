// Older catalogues upgraded as the program does it: an object space connects to each fixture
// unattended, and the patcher runs with every real patch the program registers.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/PatcherTreeListController.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "SchemaComparison.h"
#include "UpgradeFixtures.h"
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// What the tests of this file share, on the engine each names.
class SpaceUpgradeBase : public ::testing::Test {
protected:
    void Start(FixtureEngine e) {
        engine = e;
        if (engine == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        ASSERT_TRUE(folder.isValid());
    }
    QString ConnectionString() const {
        if (engine == FixtureEngine::SQLite)
            return QStringLiteral("Provider=SQLite;Data Source=") + db->connection().databaseName();
        const testsupport::FirebirdServer s = testsupport::FirebirdServer::fromEnvironment();
        return QStringLiteral(
                   "Provider=LCPI.IBProvider.3;User ID=%1;Password=\"%2\";Location=%3/%4:%5;ctype=UTF8")
            .arg(s.user, s.password, s.host)
            .arg(s.port)
            .arg(db->connection().databaseName());
    }

    // The unattended run of the program over the fixture (the start ends after it); the errors file's
    // text, empty when there is none.
    QString RunUnattended(const QString& errors) {
        {
            TObjectSpace space;
            space.SetErrorsFileName(errors);
            space.SetConnectionStringSource([this] { return ConnectionString(); });
            EXPECT_FALSE(space.ConnectDatabase()) << "an unattended upgrade ends the start";
        }
        QString text;
        if (QFile f(errors); f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
        db->reopen();
        return text;
    }

    // The structure of a new catalogue on the engine of the test.
    QSet<QString> FreshSchema() const {
        FixtureDatabase fresh(engine);
        QSqlDatabase connection = fresh.connection();
        CreateCurrentStructure(connection);
        return Schema(connection);
    }

    FixtureEngine engine = FixtureEngine::SQLite;
    std::unique_ptr<FixtureDatabase> db;
    QTemporaryDir folder;
    TTestDialogService dialogs;
};

class SpaceUpgradeTest : public SpaceUpgradeBase, public ::testing::WithParamInterface<FixtureEngine> {
protected:
    void SetUp() override { Start(GetParam()); }
};

// The cut-off walk of one structure on one engine, in shares of its patches that run side by side: share
// s of n takes every nth patch from the (s + 1)th.
struct CutOff {
    FixtureEngine engine;
    const char* version;
    int share;
    int shares;
};

class SpaceUpgradeCutOffTest : public SpaceUpgradeBase, public ::testing::WithParamInterface<CutOff> {
protected:
    void SetUp() override { Start(GetParam().engine); }
};

// The structure of a catalogue as its digest lists it: tables, columns and indexes, without the rows (the
// run cut off in this test is made by the test's own patcher space, whose objects compute their hash
// columns apart from the program's).
QString Structure(const QSqlDatabase& db) {
    QStringList lines = Digest(db).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("  row ")); });
    return lines.join(QLatin1Char('\n'));
}

// Stops a run after the nth patch it runs, as a program killed there leaves the catalogue (every patch
// before committed with its progress, the rest and the last phase not run).
class StopAfterNth : public IPatchFaultInjector {
public:
    explicit StopAfterNth(int n) : n_(n) {}
    void At(TPatchFaultPoint, const TCustomPatch&) override {}
    bool StopAfter(const TCustomPatch&) override { return ++seen_ == n_; }
    bool Stopped() const { return seen_ >= n_; }

private:
    int n_;
    int seen_ = 0;
};

// Each fixture, as a user upgrades an old catalogue and opens it: the unattended connect runs every
// real patch to the current version and ends the start (as the program does after an unattended
// upgrade), leaving no errors file; the next connect opens the catalogue, and every object of it reads.
// On the server the oldest chain, which runs every node.
TEST_P(SpaceUpgradeTest, EachFixtureUpgradesUnattendedAndOpensThroughTheObjectSpace) {
    const QStringList versions =
        engine == FixtureEngine::SQLite ? QStringList{"1.3.3", "2.0", "3.0", "3.1"} : QStringList{"1.3.3"};
    for (const QString& version : versions) {
        SCOPED_TRACE(version.toStdString());
        db = std::make_unique<FixtureDatabase>(engine);
        db->runScript(FixtureScript(version));
        const QString errors = folder.filePath(QStringLiteral("errors-%1.txt").arg(version));
        {
            TObjectSpace space;
            space.SetErrorsFileName(errors);
            space.SetConnectionStringSource([this] { return ConnectionString(); });
            EXPECT_FALSE(space.ConnectDatabase()) << "an unattended upgrade ends the start";
            EXPECT_FALSE(space.IsOpen());
        }
        QString errorsText;
        if (QFile f(errors); f.open(QIODevice::ReadOnly))
            errorsText = QString::fromUtf8(f.readAll());
        EXPECT_FALSE(QFile::exists(errors)) << errorsText.toStdString();
        db->reopen();
        EXPECT_EQ(
            Rows(db->connection(), QStringLiteral("SELECT ID, DATA FROM VERSION WHERE ID <> 'CATALOGUE'"))
                .join(' ')
                .toStdString(),
            "HASH|T40TransientSettings VERSION|4.0");
        // The upgrade gives the older catalogue its identity.
        EXPECT_EQ(
            Rows(db->connection(), QStringLiteral("SELECT DATA FROM VERSION WHERE ID = 'CATALOGUE'")).size(),
            1);
        const QStringList objects = Rows(db->connection(), QStringLiteral("SELECT BOLD_ID FROM BOLD_OBJECT"));

        dialogs.Clear();
        TObjectSpace space;
        space.SetConnectionStringSource([this] { return ConnectionString(); });
        ASSERT_TRUE(space.ConnectDatabase()) << dialogs.MessageTexts().join('\n').toStdString();
        ASSERT_TRUE(space.IsOpen());
        QStringList unread;
        for (const QString& id : objects) {
            if (!space.SystemPersistence()->fetchId(id.toInt()))
                unread << id;
        }
        EXPECT_EQ(unread.join(' ').toStdString(), "");
        EXPECT_EQ(dialogs.MessageTexts().join('\n').toStdString(), "");
        space.Close();
    }
}

// Each fixture's upgrade cut off after each of its patches (the last: every patch done and the last
// phase, the structure's indexes and the drop of the old tables, still to run), then the unattended run
// of the program: it ends 0 only with the catalogue wholly at the structure an uninterrupted upgrade
// gives (tables, columns and indexes compared), the position of the run gone and the file sound;
// a second run after the last phase finds nothing to do. The uninterrupted run itself leaves the
// structure of a new catalogue, the views the program reads among it (a catalogue upgraded by the
// installer may next be opened by a user who may not write it, and that start cannot make them), but
// the differences an upgrade may leave. On the server the 1.3.3 chain cut off before its last phase.
TEST_P(SpaceUpgradeCutOffTest, ARunCutOffAfterAnyPatchIsFinishedByTheNextUnattendedRun) {
    const bool sqlite = engine == FixtureEngine::SQLite;
    const QString version = QString::fromLatin1(GetParam().version);
    const int share = GetParam().share;
    const QSet<QString> fresh = FreshSchema();
    {
        db = std::make_unique<FixtureDatabase>(engine);
        db->runScript(FixtureScript(version));
        ASSERT_EQ(RunUnattended(folder.filePath(QStringLiteral("whole.txt"))).toStdString(), "");
        EXPECT_EQ(UnexplainedDifferences(fresh, Schema(db->connection())).toStdString(), "");
        if (sqlite)
            EXPECT_EQ(Rows(db->connection(), QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        const QString whole = Structure(db->connection());
        // The patches of the chain: the run that stops after the last of them stops no more.
        int patches = 0;
        {
            db = std::make_unique<FixtureDatabase>(engine);
            db->runScript(FixtureScript(version));
            OsysPatcherSpace osys(*db);
            TqorPatcher p;
            p.SetObjectSpace(&osys);
            ASSERT_TRUE(p.Prepare());
            patches = int(p.ExecuteList().size());
        }
        ASSERT_GT(patches, 0);
        // This share's patches; on the server the last only.
        const int step = sqlite ? GetParam().shares : 1;
        for (int n = sqlite ? 1 + share : patches; n <= patches; n += step) {
            SCOPED_TRACE(n);
            db = std::make_unique<FixtureDatabase>(engine);
            db->runScript(FixtureScript(version));
            {
                OsysPatcherSpace osys(*db);
                StopAfterNth stop(n);
                std::shared_ptr<TestTracer> tracer;
                RunPatcher(osys, tracer, &stop);
                ASSERT_TRUE(stop.Stopped());
            }
            db->reopen();
            const QString errors = folder.filePath(QStringLiteral("errors-%1-%2.txt").arg(version).arg(n));
            EXPECT_EQ(RunUnattended(errors).toStdString(), "");
            EXPECT_FALSE(QFile::exists(errors));
            ASSERT_EQ(Structure(db->connection()), whole) << "cut off after patch " << n;
            if (sqlite)
                EXPECT_EQ(Rows(db->connection(), QStringLiteral("PRAGMA integrity_check")),
                          QStringList{"ok"});
            if (n == patches) {
                EXPECT_EQ(RunUnattended(errors).toStdString(), "");
                EXPECT_EQ(Structure(db->connection()), whole);
            }
        }
    }
}

// Whether another start, a process of its own opening the SQLite file anew, takes the upgrade lock (the
// file's own lock) at once.
bool AnotherStartTakesTheUpgradeLock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The user's start upgrading a 1.3.3 catalogue: "Выполнить" pressed, the upgrade done, and its window left
// open on the finished upgrade (the user has not pressed "Закрыть" yet). Another start meanwhile (another
// user, an installer) takes the upgrade lock at once instead of waiting for that button; after "Закрыть"
// the start opens the catalogue, its stored queries made. Before, the lock stayed with the open window.
TEST_P(SpaceUpgradeTest, AFinishedUpgradesOpenWindowKeepsNoOtherStartWaiting) {
    if (engine != FixtureEngine::SQLite)
        GTEST_SKIP() << "the lock is the same on both engines; the SQLite run shows it";
    db = std::make_unique<FixtureDatabase>(engine);
    db->runScript(FixtureScript(QStringLiteral("1.3.3")));
    bool shown = false, finished = false;
    bool otherTakesIt = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TfrmPatcherTreeListController*>(QApplication::activeModalWidget());
        if (!window)
            return;
        watch.stop();
        shown = true;
        window->btnOk->click();
        finished = window->btnCancel->isEnabled() && !window->btnOk->isEnabled();
        otherTakesIt = AnotherStartTakesTheUpgradeLock(db->connection().databaseName());
        window->btnCancel->click();
    });
    watch.start();
    TObjectSpace space;
    space.SetConnectionStringSource([this] { return ConnectionString(); });
    const bool opened = space.ConnectDatabase();
    watch.stop();
    ASSERT_TRUE(shown) << "no upgrade window";
    EXPECT_TRUE(finished) << "the upgrade was not over when its window waited for \"Закрыть\"";
    EXPECT_TRUE(otherTakesIt) << "another start waits for the open window";
    EXPECT_TRUE(opened) << dialogs.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(
        Rows(space.Connection(), QStringLiteral("SELECT DATA FROM VERSION WHERE ID = 'VERSION'")).join(' '),
        QStringLiteral("4.0"));
    EXPECT_FALSE(
        Rows(space.Connection(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"))
            .isEmpty())
        << "the stored queries were not made";
}

INSTANTIATE_TEST_SUITE_P(Engines, SpaceUpgradeTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

// Every structure on SQLite, in shares (the oldest chain, the longest, in the most); on the server the
// 1.3.3 chain cut off before its last phase.
std::vector<CutOff> CutOffs() {
    const struct {
        const char* version;
        int shares;
    } structures[] = {{"1.3.3", 10}, {"2.0", 6}, {"3.0", 4}, {"3.1", 4}};
    std::vector<CutOff> cutOffs;
    for (const auto& structure : structures) {
        for (int share = 0; share < structure.shares; ++share)
            cutOffs.push_back({FixtureEngine::SQLite, structure.version, share, structure.shares});
    }
    cutOffs.push_back({FixtureEngine::Firebird, "1.3.3", 0, 1});
    return cutOffs;
}

INSTANTIATE_TEST_SUITE_P(Engines, SpaceUpgradeCutOffTest, ::testing::ValuesIn(CutOffs()),
                         [](const ::testing::TestParamInfo<CutOff>& info) {
                             return std::string(info.param.engine == FixtureEngine::SQLite ? "SQLite_"
                                                                                           : "Firebird_") +
                                    QString::fromLatin1(info.param.version)
                                        .replace(QLatin1Char('.'), QLatin1Char('_'))
                                        .toStdString() +
                                    "_" + std::to_string(info.param.share);
                         });

} // namespace
