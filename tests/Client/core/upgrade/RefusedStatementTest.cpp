// Older catalogues upgraded while the database refuses a statement midway: the nth statement the
// upgrade writes (the persistence layer's fault switch, which the upgrade asks as the saves do), or
// every statement once the file may grow no further (a full disk, SQLite's page limit). The run fails,
// the catalogue holds exactly what it held after the last step the run finished (its recorded version
// among it), and the next run on a free file ends with the catalogue equal, structure and rows, to an
// upgrade that was never refused. On both engines; the full disk is SQLite's alone.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/model/access/Admin.h"
#include "UpgradeFixtures.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/system/Registry.h"
#include "testsupport/FirebirdTestDb.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <vector>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;
namespace faults = osys::persist::faults;

namespace {

const QStringList kVersions{"1.3.3", "2.0", "3.0", "3.1"};

// Notes the database after each patch the run commits, and how many statements the fault switch had
// seen by then.
class Boundaries : public IPatchFaultInjector {
public:
    explicit Boundaries(FixtureDatabase& db, bool digests) : db_(db), digests_(digests) {}
    void At(TPatchFaultPoint point, const TCustomPatch&) override {
        if (point != TPatchFaultPoint::AfterCommit)
            return;
        statements.append(faults::statements());
        if (digests_)
            states.append(Digest(db_.connection()));
    }
    bool StopAfter(const TCustomPatch&) override { return false; }
    QList<int> statements;
    QStringList states;

private:
    FixtureDatabase& db_;
    bool digests_;
};

// A clean upgrade of one older structure: the database before, after each committed patch and at the
// end, and the statements written up to each patch's end.
struct CleanRun {
    QString before;
    QStringList states;
    QList<int> statements;
    int total = 0;
    QString after;
};

class RefusedStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClasses();
        faults::clear();
    }
    void TearDown() override { faults::clear(); }

    std::unique_ptr<FixtureDatabase> Fixture(const QString& version) {
        auto db = std::make_unique<FixtureDatabase>(engine_);
        db->runScript(FixtureScript(version));
        return db;
    }

    // The patcher's run over the fixture; whether it succeeded.
    static bool Run(FixtureDatabase& db, IPatchFaultInjector* injector, std::shared_ptr<TestTracer>& tracer) {
        OsysPatcherSpace osys(db);
        return RunPatcher(osys, tracer, injector);
    }

    CleanRun Clean(const QString& version) {
        CleanRun clean;
        {
            // The run's own preparation (the version table's layout, the type rows) stays when its first
            // patch fails: the catalogue before any patch.
            auto db = Fixture(version);
            FirstPatch broken(FirstPatch::BreakBefore);
            std::shared_ptr<TestTracer> tracer;
            EXPECT_FALSE(Run(*db, &broken, tracer));
            clean.before = Digest(db->connection());
        }
        auto db = Fixture(version);
        // Counting only: no statement is that far.
        faults::refuseStatement(INT_MAX);
        Boundaries boundaries(*db, true);
        std::shared_ptr<TestTracer> tracer;
        const bool ok = Run(*db, &boundaries, tracer);
        clean.total = faults::statements();
        faults::clear();
        EXPECT_TRUE(ok) << tracer->Lines.join('\n').toStdString();
        clean.states = boundaries.states;
        clean.statements = boundaries.statements;
        clean.after = Digest(db->connection());
        return clean;
    }

    // The run with the nth statement refused, then the next run on a free file.
    void RefuseNth(const QString& version, const CleanRun& clean, int n) {
        SCOPED_TRACE(
            QStringLiteral("%1: statement %2 of %3").arg(version).arg(n).arg(clean.total).toStdString());
        auto db = Fixture(version);
        Boundaries boundaries(*db, false);
        std::shared_ptr<TestTracer> tracer;
        faults::refuseStatement(n);
        const bool ok = Run(*db, &boundaries, tracer);
        const int refused = faults::refused();
        faults::clear();
        ASSERT_EQ(refused, 1) << "the statement was not reached";
        EXPECT_FALSE(ok) << "a run whose statement was refused ended as done";
        ExpectLastStepWhole(*db, clean, int(boundaries.statements.size()));
        ExpectNextRunFinishes(*db, clean);
    }

    // The catalogue as the clean run left it after its nth committed patch (the fixture for none).
    static void ExpectLastStepWhole(FixtureDatabase& db, const CleanRun& clean, int committed) {
        ASSERT_LE(committed, clean.states.size());
        const QString expected = committed == 0 ? clean.before : clean.states.at(committed - 1);
        EXPECT_TRUE(Digest(db.connection()) == expected)
            << "not the catalogue of the last step finished (" << committed << " committed); VERSION: "
            << Rows(db.connection(), QStringLiteral("SELECT ID, DATA FROM VERSION")).join(' ').toStdString();
        if (db.engine() == FixtureEngine::SQLite) {
            EXPECT_EQ(Rows(db.connection(), QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        }
    }

    void ExpectNextRunFinishes(FixtureDatabase& db, const CleanRun& clean) {
        db.reopen();
        std::shared_ptr<TestTracer> tracer;
        ASSERT_TRUE(Run(db, nullptr, tracer)) << tracer->Lines.join('\n').toStdString();
        const QString after = Digest(db.connection());
        EXPECT_TRUE(after == clean.after) << "the finished catalogue differs from a clean upgrade's";
    }

    // The run with the file limited to `pages` pages, then the next run without the limit; whether the
    // limited run failed.
    bool FullDisk(const QString& version, const CleanRun& clean, int pages) {
        SCOPED_TRACE(QStringLiteral("%1: at most %2 pages").arg(version).arg(pages).toStdString());
        auto db = Fixture(version);
        QSqlQuery limit(db->connection());
        EXPECT_TRUE(limit.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        Boundaries boundaries(*db, false);
        std::shared_ptr<TestTracer> tracer;
        const bool ok = Run(*db, &boundaries, tracer);
        if (!ok)
            ExpectLastStepWhole(*db, clean, int(boundaries.statements.size()));
        else
            EXPECT_TRUE(Digest(db->connection()) == clean.after);
        ExpectNextRunFinishes(*db, clean);
        return !ok;
    }

    static int PageCount(FixtureDatabase& db) {
        return Rows(db.connection(), QStringLiteral("PRAGMA page_count")).value(0).toInt();
    }

    // One statement of every patch of the structure's upgrade that writes refused in turn (of those, the
    // part-th of every `parts`).
    void RefuseSampled(const QString& version, int part = 0, int parts = 1);

    // How an object space opens the fixture.
    static QString ConnectionString(FixtureDatabase& db) {
        if (db.engine() == FixtureEngine::SQLite)
            return QStringLiteral("Provider=SQLite;Data Source=") + db.connection().databaseName();
        return testsupport::firebirdConnectionString(testsupport::FirebirdServer::fromEnvironment(),
                                                     db.connection().databaseName());
    }

    // The start over a catalogue of an older structure with the upgrade unattended: the errors file's
    // text afterwards (empty when it was not written), the fixture reopened.
    static QString RunUnattended(FixtureDatabase& db, const QString& errors,
                                 const std::shared_ptr<TestTracer>& tracer) {
        const QString connection = ConnectionString(db);
        {
            TObjectSpace space;
            // The application's trace, which the errors file of a failed upgrade holds.
            space.SetTracer(tracer);
            space.SetErrorsFileName(errors);
            space.SetConnectionStringSource([&] { return connection; });
            EXPECT_FALSE(space.ConnectDatabase()) << "an unattended upgrade ends the start";
        }
        QString text;
        if (QFile f(errors); f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
        db.reopen();
        return text;
    }

    // The unattended start over a 1.3.3 catalogue while PROPVALUE refuses every write, then again.
    void UnattendedRunWithATableRefusingWrites();

    FixtureEngine engine_ = FixtureEngine::SQLite;
};

// The same over the Firebird test server (skipped without it): there a patch's additions are committed
// in a step of their own and taken back when the patch fails.
class RefusedStatementFirebirdTest : public RefusedStatementTest {
protected:
    void SetUp() override {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RefusedStatementTest::SetUp();
        engine_ = FixtureEngine::Firebird;
    }
};

// The statements tried in the ordinary run: one of every patch that writes, the first, a middle one
// or the last in turn (where a refusal meets the patch's schema work, its data, its progress).
QList<int> SampledStatements(const CleanRun& clean) {
    QList<int> picked;
    int start = 0, patch = 0;
    for (int end : clean.statements) {
        if (end > start) {
            const int choice = patch++ % 3;
            picked << (choice == 0 ? start + 1 : choice == 1 ? (start + end + 1) / 2 : end);
        }
        start = end;
    }
    return picked;
}

void RefusedStatementTest::RefuseSampled(const QString& version, int part, int parts) {
    SCOPED_TRACE(version.toStdString());
    const CleanRun clean = Clean(version);
    ASSERT_GT(clean.total, 0);
    ASSERT_EQ(clean.statements.last(), clean.total);
    const QList<int> sampled = SampledStatements(clean);
    for (int i = part; i < sampled.size(); i += parts)
        RefuseNth(version, clean, sampled.at(i));
}

// Each structure's sample, in shares (the oldest chain, the longest, in the most), each a test of its own,
// so that they run as ctest tests side by side.
struct SampleShare {
    QString version;
    int part;
    int parts;
};

class SampledOnSQLite : public RefusedStatementTest, public ::testing::WithParamInterface<SampleShare> {};

TEST_P(SampledOnSQLite, AStatementRefusedInAnyPatchFailsItWholeAndTheNextRunFinishes) {
    RefuseSampled(GetParam().version, GetParam().part, GetParam().parts);
}

std::vector<SampleShare> SampleShares() {
    const struct {
        const char* version;
        int parts;
    } structures[] = {{"1.3.3", 6}, {"2.0", 1}, {"3.0", 1}, {"3.1", 1}};
    std::vector<SampleShare> shares;
    for (const auto& structure : structures) {
        for (int part = 0; part < structure.parts; ++part)
            shares.push_back({QString::fromLatin1(structure.version), part, structure.parts});
    }
    return shares;
}

// On Firebird each structure's sample in two halves, each a test of its own, so that they run as ctest
// tests side by side.
class SampledOnFirebird : public RefusedStatementFirebirdTest,
                          public ::testing::WithParamInterface<std::tuple<QString, int>> {};

TEST_P(SampledOnFirebird, AStatementRefusedInAnyPatchFailsItWholeAndTheNextRunFinishes) {
    RefuseSampled(std::get<0>(GetParam()), std::get<1>(GetParam()), 2);
}

// The file may grow by a part of what the whole upgrade adds: the run stops where the disk is full,
// at any kind of statement.
TEST_F(RefusedStatementTest, AFullDiskFailsThePatchWholeAndTheNextRunFinishes) {
    for (const QString& version : kVersions) {
        SCOPED_TRACE(version.toStdString());
        const CleanRun clean = Clean(version);
        int before = 0, after = 0;
        {
            auto db = Fixture(version);
            before = PageCount(*db);
            std::shared_ptr<TestTracer> tracer;
            ASSERT_TRUE(Run(*db, nullptr, tracer));
            after = PageCount(*db);
        }
        int failed = 0;
        for (int part : {0, 1, 3, 5, 7})
            failed += FullDisk(version, clean, before + qMax(1, (after - before) * part / 8));
        EXPECT_GE(failed, 2) << "the disk was never full: the sizes tried are too large";
    }
}

// The catalogue an installer upgrades while one table refuses every write (a trigger, a constraint, a
// lock of another program): the unattended start fails, the errors file says what was refused in the
// program's words, the catalogue keeps its version; once the table is free the next start finishes.
// The table is written by a step's statements (1.3.3, PROPVALUE) or by the save of the object system a
// step changes the catalogue through (3.1, FIELDDEF): told alike.
void RefusedStatementTest::UnattendedRunWithATableRefusingWrites() {
    TdmAdmin::Create();
    TTestDialogService dialogs;
    QTemporaryDir folder;
    const struct {
        const char* version;
        const char* table;
    } cases[] = {{"1.3.3", "PROPVALUE"}, {"3.1", "FIELDDEF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto db = Fixture(QString::fromLatin1(c.version));
        auto run = [&](const QString& errors) {
            return RunUnattended(*db, errors, std::make_shared<TestTracer>());
        };
        faults::refuseTables({QString::fromLatin1(c.table)});
        const QString errors = run(folder.filePath(QStringLiteral("errors-%1.txt").arg(c.version)));
        faults::clear();
        EXPECT_TRUE(errors.contains(QStringLiteral("База данных отказала в команде обновления")) &&
                    errors.contains(QStringLiteral(" %1): ").arg(QString::fromLatin1(c.table))))
            << errors.toStdString();
        // A step writes that table: the catalogue is not at the current structure.
        EXPECT_FALSE(
            Rows(db->connection(), QStringLiteral("SELECT * FROM VERSION")).join(' ').contains("4.0"));
        const QString again = folder.filePath(QStringLiteral("again-%1.txt").arg(c.version));
        EXPECT_EQ(run(again).toStdString(), "");
        EXPECT_FALSE(QFile::exists(again));
        EXPECT_EQ(Rows(db->connection(), QStringLiteral("SELECT DATA FROM VERSION WHERE ID = 'VERSION'")),
                  QStringList{"4.0"});
    }
}

TEST_F(RefusedStatementTest, AnUnattendedRunWithATableRefusingWritesFailsAndSaysWhy) {
    UnattendedRunWithATableRefusingWrites();
}

TEST_F(RefusedStatementFirebirdTest, AnUnattendedRunWithATableRefusingWritesFailsAndSaysWhy) {
    UnattendedRunWithATableRefusingWrites();
}

// Another program that writes the catalogue for a moment: on a connection of its own, in a thread of its
// own, it takes the write lock, writes, keeps the lock a while and takes its write back by itself.
class OtherWriterForAMoment {
public:
    OtherWriterForAMoment(const QString& file, int holdMs) : file_(file), holdMs_(holdMs) {}
    ~OtherWriterForAMoment() {
        if (thread_) {
            thread_->wait();
            delete thread_;
        }
    }
    // Started; whether it holds the lock within the moment given (it takes it later when the file is
    // written by the upgrade meanwhile).
    bool Start(int withinMs) {
        thread_ = QThread::create([this] {
            const QString name = QStringLiteral("other_writer");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file_);
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
                QSqlQuery q(db);
                if (db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
                    q.exec(QStringLiteral("CREATE TABLE OTHER_PROGRAM (ID INTEGER)"))) {
                    held_ = true;
                    QThread::msleep(quint64(holdMs_));
                    q.exec(QStringLiteral("ROLLBACK"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        thread_->start();
        const QDeadlineTimer within(withinMs);
        while (!held_ && !within.hasExpired())
            QThread::msleep(5);
        return held_;
    }
    bool Held() const { return held_; }

private:
    QString file_;
    int holdMs_;
    QThread* thread_ = nullptr;
    std::atomic<bool> held_{false};
};

// The application's trace, which starts the other writer once the upgrade's step is done (it names
// itself when it starts and says "Ok" when committed): between two steps, as a backup tool would.
class StartsAWriterAfterAStep : public TestTracer {
public:
    StartsAWriterAfterAStep(const QString& step, OtherWriterForAMoment& writer)
        : step_(step), writer_(writer) {}
    bool started = false;

protected:
    void WriteLine(const QString& text) override {
        TestTracer::WriteLine(text);
        if (text == step_)
            stepRuns_ = true;
        else if (stepRuns_ && !started && text == QLatin1String("Ok")) {
            started = true;
            writer_.Start(1000);
        }
    }

private:
    QString step_;
    OtherWriterForAMoment& writer_;
    bool stepRuns_ = false;
};

// The catalogue's structure and rows but its identity (every upgrade gives it one of its own).
QString Unidentified(FixtureDatabase& db) {
    static const QRegularExpression identity(QStringLiteral("row CATALOGUE \\| \\S+"));
    return Digest(db.connection()).replace(identity, QStringLiteral("row CATALOGUE | #"));
}

// An installer upgrades a 2.0 catalogue while another program writes it from the end of a step for a
// while: the next step waits for the other program as a save does, at most the machine's wait for other
// writers, rather than being refused at its first write. Held shorter than the wait, the run ends well
// with the catalogue equal to an upgrade nobody disturbed; held longer, the run fails saying so in the
// program's words, and the next run finishes.
TEST_F(RefusedStatementTest, AnUnattendedRunWaitsForAnotherProgramWritingForAWhile) {
    TdmAdmin::Create();
    TTestDialogService dialogs;
    QTemporaryDir folder;
    auto run = [&](FixtureDatabase& db, const std::shared_ptr<TestTracer>& tracer) {
        const QString errors = folder.filePath(QStringLiteral("errors.txt"));
        const QString text = RunUnattended(db, errors, tracer);
        QFile::remove(errors);
        return text;
    };
    auto clean = Fixture(QStringLiteral("2.0"));
    ASSERT_EQ(run(*clean, std::make_shared<TestTracer>()).toStdString(), "");
    const struct {
        const char* label;
        int holdMs;
        int waitMs; // the machine's setting; 0: none (the default wait)
        bool waitedOut;
    } cases[] = {{"held shorter than the wait", 2000, 0, true}, {"held longer", 3000, 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::RegistryKey machine(platform::RegistryRoot::LocalMachine,
                                      TUndoManager::OtherWriterSettingsKey);
        if (c.waitMs > 0)
            ASSERT_TRUE(machine.writeInteger(QStringLiteral("SaveLockWait"), c.waitMs));
        const auto restore = qScopeGuard([&] { machine.deleteValue(QStringLiteral("SaveLockWait")); });
        auto db = Fixture(QStringLiteral("2.0"));
        QString errors;
        {
            OtherWriterForAMoment other(db->connection().databaseName(), c.holdMs);
            auto tracer =
                std::make_shared<StartsAWriterAfterAStep>(QStringLiteral("Изменение структуры 3.0"), other);
            errors = run(*db, tracer);
            ASSERT_TRUE(tracer->started) << tracer->Lines.join('\n').toStdString();
            EXPECT_TRUE(other.Held()) << "the other program never wrote";
        }
        if (c.waitedOut) {
            EXPECT_EQ(errors.toStdString(), "");
        } else {
            EXPECT_TRUE(errors.contains(QStringLiteral("База данных занята другой программой")))
                << errors.toStdString();
            for (const char* driver : {"locked", "busy", "transaction"})
                EXPECT_FALSE(errors.contains(QString::fromUtf8(driver))) << errors.toStdString();
            EXPECT_NE(Rows(db->connection(), QStringLiteral("SELECT DATA FROM VERSION WHERE ID = 'VERSION'")),
                      QStringList{"4.0"});
            EXPECT_EQ(run(*db, std::make_shared<TestTracer>()).toStdString(), "");
        }
        EXPECT_EQ(Rows(db->connection(), QStringLiteral("SELECT DATA FROM VERSION WHERE ID = 'VERSION'")),
                  QStringList{"4.0"});
        EXPECT_TRUE(Unidentified(*db) == Unidentified(*clean))
            << "the catalogue differs from an upgrade nobody disturbed";
    }
}

// Every statement of every structure refused in turn, in shares that run side by side: the whole walk
// of the statements the ordinary run samples (labelled sanitizer-only for its length).
constexpr int kShares = 16;

class EveryRefusedStatement : public RefusedStatementTest,
                              public ::testing::WithParamInterface<std::tuple<QString, int>> {
protected:
    void RefuseShare() {
        if (qEnvironmentVariableIntValue("VD_UPGRADE_REFUSAL_WALK") != 1)
            GTEST_SKIP() << "the whole walk runs with VD_UPGRADE_REFUSAL_WALK=1";
        const auto [version, share] = GetParam();
        const CleanRun clean = Clean(version);
        for (int n = 1 + share; n <= clean.total; n += kShares)
            RefuseNth(version, clean, n);
    }
};

// The walk over the Firebird test server.
class EveryRefusedStatementFirebird : public EveryRefusedStatement {
protected:
    void SetUp() override {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        EveryRefusedStatement::SetUp();
        engine_ = FixtureEngine::Firebird;
    }
};

TEST_P(EveryRefusedStatement, FailsItsPatchWholeAndTheNextRunFinishes) {
    RefuseShare();
}

TEST_P(EveryRefusedStatementFirebird, FailsItsPatchWholeAndTheNextRunFinishes) {
    RefuseShare();
}

// V<version>_<share>.
std::string VersionShareName(const QString& version, int share) {
    return "V" + QString(version).replace('.', '_').toStdString() + "_" + std::to_string(share);
}

std::string ShareName(const ::testing::TestParamInfo<std::tuple<QString, int>>& info) {
    return VersionShareName(std::get<0>(info.param), std::get<1>(info.param));
}

const auto kShareParams = ::testing::Combine(::testing::ValuesIn(kVersions), ::testing::Range(0, kShares));
INSTANTIATE_TEST_SUITE_P(Walk, EveryRefusedStatement, kShareParams, ShareName);
INSTANTIATE_TEST_SUITE_P(WalkFirebird, EveryRefusedStatementFirebird, kShareParams, ShareName);
INSTANTIATE_TEST_SUITE_P(Sample, SampledOnSQLite, ::testing::ValuesIn(SampleShares()),
                         [](const ::testing::TestParamInfo<SampleShare>& info) {
                             return VersionShareName(info.param.version, info.param.part);
                         });
INSTANTIATE_TEST_SUITE_P(FirebirdSample, SampledOnFirebird,
                         ::testing::Combine(::testing::ValuesIn(kVersions), ::testing::Range(0, 2)),
                         ShareName);

} // namespace
