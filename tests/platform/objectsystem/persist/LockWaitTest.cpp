// A SQLite connection whose statements wait for another program's lock through the program's own wait
// (setLockWait) rather than inside SQLite: the wait is asked while the lock lasts and decides, a brief
// cap is kept without it, and taken away it leaves SQLite's own wait as it was.
#include "platform/sql/SqlEngine.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

namespace {

class LockWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("held.db");
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "held");
        db.setDatabaseName(file_);
        ASSERT_TRUE(db.open());
        platform::sql::exec(db, "CREATE TABLE T (ID INTEGER)");
        platform::sql::exec(db, "INSERT INTO T VALUES (1)");
    }
    void TearDown() override {
        LetGo();
        QSqlDatabase::removeDatabase("held");
    }
    QSqlDatabase db() const { return QSqlDatabase::database("held"); }

    // Another program's connection takes the file in an exclusive transaction.
    void Hold() {
        ASSERT_EQ(sqlite3_open_v2(file_.toUtf8().constData(), &other_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void LetGo() {
        if (!other_)
            return;
        sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        other_ = nullptr;
    }
    // The read, and the refusal it met if any.
    bool Read(QString* refusal = nullptr) {
        try {
            QSqlQuery q = platform::sql::exec(db(), "SELECT ID FROM T");
            return q.next() && q.value(0).toInt() == 1;
        } catch (const platform::sql::SqlError& e) {
            EXPECT_TRUE(e.isConflict(platform::sql::Engine::SQLite)) << e.message().toStdString();
            if (refusal)
                *refusal = e.message();
            return false;
        }
    }
    int OwnTimeout() {
        QSqlQuery q(db());
        return q.exec("PRAGMA busy_timeout") && q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir dir_;
    QString file_;
    sqlite3* other_ = nullptr;
};

// The wait decides: asked with the tries refused so far while the lock lasts; the other program letting go
// meanwhile, the read passes; the wait giving up, the read fails as busy, at once.
TEST_F(LockWaitTest, TheWaitIsAskedWhileTheLockLastsAndDecides) {
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go on the third ask" : "given up on the third ask");
        std::vector<int> asked;
        platform::sql::setLockWait(db(), [&](int refused) {
            asked.push_back(refused);
            if (asked.size() < 3)
                return true;
            if (letGo)
                LetGo();
            return letGo;
        });
        ASSERT_NO_FATAL_FAILURE(Hold());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Read(), letGo);
        EXPECT_LT(clock.elapsed(), 2000) << "SQLite's own wait ran";
        ASSERT_GE(asked.size(), 3u);
        for (size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i], int(i));
        LetGo();
        asked.clear();
        EXPECT_TRUE(Read());
        EXPECT_TRUE(asked.empty());
    }
}

// A BriefLockWait caps the wait of the statements it covers, and a wait that gives up ends it before the
// cap (a wait that already ran its course in the same act is not run again unpainted); once it is gone
// the wait alone decides again.
TEST_F(LockWaitTest, ABriefCapShortensTheWaitAndAWaitThatGivesUpEndsIt) {
    int asked = 0;
    bool givesUp = false;
    platform::sql::setLockWait(db(), [&](int) {
        ++asked;
        return !givesUp && asked < 1000000;
    });
    ASSERT_NO_FATAL_FAILURE(Hold());
    const struct Case {
        const char* label;
        bool givesUp;
        int capMs;
    } cases[] = {{"the wait goes on: the cap ends it", false, 30},
                 {"the wait gives up: before the cap", true, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        givesUp = c.givesUp;
        asked = 0;
        const platform::sql::BriefLockWait brief(db(), c.capMs);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(Read());
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_GE(asked, 1);
        if (c.givesUp)
            EXPECT_EQ(asked, 1);
    }
    givesUp = false;
    asked = 0;
    platform::sql::setLockWait(db(), [&](int) { return ++asked < 4; });
    EXPECT_FALSE(Read());
    EXPECT_EQ(asked, 4);
}

// Taken away, the wait leaves SQLite's own as it was before.
TEST_F(LockWaitTest, TakenAwayItLeavesSQLitesOwnWaitAsItWas) {
    platform::sql::exec(db(), "PRAGMA busy_timeout = 300");
    platform::sql::setLockWait(db(), [](int) { return false; });
    platform::sql::setLockWait(db(), {});
    EXPECT_EQ(OwnTimeout(), 300);
    ASSERT_NO_FATAL_FAILURE(Hold());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(Read());
    EXPECT_GE(clock.elapsed(), 250) << "SQLite's own wait did not run";
}

} // namespace
