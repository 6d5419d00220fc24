// The lock that lets one start at a time upgrade a catalogue, for a server database (the SQLite file's
// lock is driven through the program binary, where two processes meet): held by one, waited for by the
// next a bounded time, ended at once when the wait is cancelled, free again when released.
#include "Client/core/upgrade/UpgradeLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString ServerCatalogue(const QString& path) {
    return QStringLiteral(
               "Provider=LCPI.IBProvider.3;User ID=u;Password=p;Location=127.0.0.1/3050:%1;ctype=UTF8")
        .arg(path);
}

TEST(UpgradeLock, AServerCatalogueIsUpgradedByOneStartAtATime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalogue.fdb"));
    TUpgradeLock first(ServerCatalogue(path));
    ASSERT_EQ(first.Acquire(0), TUpgradeLock::TResult::Held);

    // The same database named through another server address is the same lock.
    TUpgradeLock second(QStringLiteral("Provider=LCPI.IBProvider.3;Location=localhost:%1").arg(path));
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(second.Acquire(300), TUpgradeLock::TResult::TimedOut);
    EXPECT_GE(waited.elapsed(), 300);
    int asked = 0;
    EXPECT_EQ(second.Acquire(60000, [&asked] { return ++asked == 2; }), TUpgradeLock::TResult::Cancelled);
    EXPECT_EQ(asked, 2);

    // Another database is another lock.
    TUpgradeLock other(ServerCatalogue(dir.filePath(QStringLiteral("other.fdb"))));
    EXPECT_EQ(other.Acquire(0), TUpgradeLock::TResult::Held);

    first.Release();
    EXPECT_EQ(second.Acquire(0), TUpgradeLock::TResult::Held);
    EXPECT_EQ(first.Acquire(0), TUpgradeLock::TResult::TimedOut);
    second.Release();
    EXPECT_EQ(first.Acquire(0), TUpgradeLock::TResult::Held);
    // Nothing was made for it.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(UpgradeLock, ACatalogueFileThatIsMissingHasNoLock) {
    QTemporaryDir dir;
    TUpgradeLock lock(QStringLiteral("Provider=SQLite;Data Source=") +
                      dir.filePath(QStringLiteral("absent.db")));
    EXPECT_EQ(lock.Acquire(0), TUpgradeLock::TResult::Failed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("absent.db"))));
}

} // namespace
