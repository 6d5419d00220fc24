// Sessions: the write probe and a read-only session, and two writers that take ids at once.
#include "PersistFixture.h"

#include "platform/sql/IdCounter.h"
#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <thread>

using namespace osys;
using namespace osys::persist;
using namespace osys::test;

namespace {

class Sessions : public PersistTest {
protected:
    const int name = no("Material.name");

    // Makes the test database read-only (or writable again); every connection must be closed. A Firebird
    // database is swept first, as an administrator does: a read-only database cannot settle the
    // transactions it still has open on record, and the server then hides committed rows from some
    // of the reading transactions.
    void setReadOnly(bool readOnly) {
        if (!isFirebird()) {
            QFile::setPermissions(path, readOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
            return;
        }
        const auto fb = testsupport::FirebirdServer::fromEnvironment();
        QProcess gfix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", fb.user);
        env.insert("ISC_PASSWORD", fb.password);
        gfix.setProcessEnvironment(env);
        const QString target = QString("%1/%2:%3").arg(fb.host).arg(fb.port).arg(path);
        for (const QStringList& args :
             {QStringList{"-sweep", target},
              QStringList{"-mode", readOnly ? "read_only" : "read_write", target}}) {
            gfix.start("gfix", args);
            ASSERT_TRUE(gfix.waitForFinished(30000));
            ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
        }
    }
};

TEST_P(Sessions, TheWriteProbeLeavesNothingBehind) {
    auto s = open();
    EXPECT_TRUE(s->store->checkWriteAccess());
    EXPECT_FALSE(s->store->isReadOnly());
    EXPECT_EQ(s->statements, QStringList({"INSERT INTO BOLD_TYPE(BOLD_TYPE) VALUES(-1)",
                                          "DELETE FROM BOLD_TYPE WHERE BOLD_TYPE=-1"}));
    EXPECT_EQ(rows("BOLD_TYPE", "BOLD_TYPE=-1"), 0);
}

// Another program holding the file in a transaction of its own: the probe cannot write, yet the file may
// well be writable. Read-only would refuse every save of the session in the wrong words; the refusal goes
// up, and the probe answers once the other program is done.
TEST_P(Sessions, AWriteProbeMetByAnotherWriterIsNoReadOnlyAnswer) {
    if (isFirebird())
        GTEST_SKIP() << "another program holding the embedded engine's file";
    auto s = open();
    {
        QSqlDatabase other = connectAs(QStringLiteral("probe_holder"));
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const platform::sql::BriefLockWait brief(s->db, 50);
        try {
            s->store->checkWriteAccess();
            ADD_FAILURE() << "the probe answered while another program held the file";
        } catch (const platform::sql::SqlError& e) {
            EXPECT_TRUE(e.isConflict(platform::sql::Engine::SQLite)) << e.message().toStdString();
        }
        EXPECT_FALSE(s->store->isReadOnly());
        EXPECT_FALSE(s->store->isDamaged());
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe_holder"));
    EXPECT_TRUE(s->store->checkWriteAccess());
    EXPECT_FALSE(s->store->isReadOnly());
}

TEST_P(Sessions, AReadOnlyDatabaseOpensASessionThatKeepsChangesInMemoryAndRefusesToSave) {
    qint32 id = 0;
    {
        auto s = open();
        Object* m = s->make("Material", "старое");
        s->store->save();
        id = m->id();
    }
    disconnectAll();
    setReadOnly(true);
    {
        // SQLite: the file cannot be written, so the connection reads only.
        auto s = open(isFirebird() ? QString() : QString("QSQLITE_OPEN_READONLY"));
        EXPECT_FALSE(s->store->checkWriteAccess());

        EXPECT_TRUE(s->store->isReadOnly());
        // Opening creates and renames a few objects: that works in memory.
        Object* m = s->store->fetchId(id);
        ASSERT_NE(m, nullptr);
        m->setString(name, "новое");
        Object* fresh = s->make("Material", "ещё");
        m->setString(name, "новое"); // the current value: no further change
        s->statements.clear();
        try {
            s->store->save();
            FAIL() << "a read-only session saved";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.reason(), SaveError::Reason::ReadOnly);
            EXPECT_EQ(e.message(), readOnlySaveMessage());
        }
        EXPECT_TRUE(s->statements.isEmpty());
        EXPECT_TRUE(m->isDirty());
        EXPECT_EQ(m->getString(name), "новое");
        EXPECT_EQ(s->store->unsavedObjects(), (std::vector<Object*>{m, fresh}));
        const QStringList unsaved = s->store->close();
        EXPECT_EQ(unsaved, QStringList({QString("Material %1 (changed)").arg(id),
                                        QString("Material %1 (new)").arg(fresh->id())}));
        ASSERT_FALSE(s->traces.isEmpty());
        EXPECT_TRUE(s->traces.last().contains("2 objects were not saved")) << s->traces.last().toStdString();
    }
    disconnectAll();
    setReadOnly(false);
    EXPECT_EQ(scalar("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?", {id}).toString(), "старое");
    EXPECT_EQ(rows("MATERIAL"), 1);
}

// A file with a valid header and broken pages refuses the write probe as a read-only one does; the
// user must hear that it is damaged.
TEST_P(Sessions, ADamagedFileIsToldApartFromAReadOnlyOne) {
    if (isFirebird())
        GTEST_SKIP() << "a file of the embedded engine";
    {
        auto s = open();
        for (int i = 0; i < 200; ++i)
            s->make("Material", QString("m%1").arg(i));
        s->store->save();
    }
    disconnectAll();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_GT(size, 8192);
    // Page 1 (the header and the schema) stays; every other page is garbage.
    file.seek(4096);
    file.write(QByteArray(int(size - 4096), char(0x5a)));
    file.close();

    auto s = open();
    EXPECT_FALSE(s->store->checkWriteAccess());
    EXPECT_TRUE(s->store->isDamaged());
    s->make("Material", "новое");
    try {
        s->store->save();
        ADD_FAILURE() << "a damaged file saved";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.reason(), SaveError::Reason::Damaged);
        EXPECT_EQ(e.message(), damagedSaveMessage());
    }
}

// The server drops the connection: the save says so (the caller may reconnect), and the objects keep
// their changes.
TEST_P(Sessions, ALostConnectionIsReportedAsSuch) {
    if (!isFirebird())
        GTEST_SKIP() << "a connection to a server";
    auto s = open();
    Object* m = s->make("Material", "до");
    s->store->save();
    QSqlQuery q = platform::sql::exec(s->db, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    ASSERT_TRUE(q.next());
    const qint64 attachment = q.value(0).toLongLong();
    q = QSqlQuery();
    s->db.commit();
    exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=?", {attachment});

    m->setString(name, "после");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            s->store->save();
            ADD_FAILURE() << "the save went through";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.reason(), SaveError::Reason::ConnectionLost) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(connectionLostMessage())) << e.message().toStdString();
        }
        EXPECT_TRUE(m->isDirty());
    }
    EXPECT_EQ(scalar("SELECT NAME FROM MATERIAL WHERE BOLD_ID=?", {m->id()}).toString(), "до");
}

// The file deleted while the session has it open: SQLite then refuses writes as to "a readonly
// database", which sent the user looking for permissions. The save says the file is missing, as a
// lost connection (nothing written, the changes kept), and the file is not made again.
TEST_P(Sessions, ADeletedFileIsReportedMissing) {
    if (isFirebird())
        GTEST_SKIP() << "a file of the embedded engine";
    auto s = open();
    Object* m = s->make("Material", "до");
    s->store->save();
    ASSERT_TRUE(QFile::remove(path));
    m->setString(name, "после");
    try {
        s->store->save();
        ADD_FAILURE() << "the save went through";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.reason(), SaveError::Reason::ConnectionLost);
        EXPECT_EQ(e.message(), missingFileSaveMessage(path));
    }
    EXPECT_TRUE(m->isDirty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(Sessions, TwoConnectionsReservingIdsGetDisjointRanges) {
    constexpr int kThreads = 2, kRounds = 15, kObjects = 3;
    std::vector<std::vector<qint32>> ids(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // A connection belongs to the thread that opened it: each writer opens its own.
        threads.emplace_back([&, t] {
            const QString connection = QString("writer_%1_%2").arg(t).arg(quintptr(this));
            try {
                Session s(connectAs(connection), mapping);
                for (int r = 0; r < kRounds; ++r) {
                    std::vector<Object*> made;
                    for (int i = 0; i < kObjects; ++i)
                        made.push_back(s.make("Material", QString("t%1").arg(t)));
                    s.store->save();
                    for (Object* o : made)
                        ids[t].push_back(o->id());
                }
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
            QSqlDatabase::removeDatabase(connection);
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<qint32> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "");
        all.insert(all.end(), ids[t].begin(), ids[t].end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
    EXPECT_EQ(int(all.size()), kThreads * kRounds * kObjects);
    EXPECT_EQ(rows("MATERIAL"), kThreads * kRounds * kObjects);
    EXPECT_EQ(rows("BOLD_OBJECT"), kThreads * kRounds * kObjects);
}

PERSIST_TEST_SUITE(Sessions);

} // namespace
