// The secret store belongs to platform/system; it is tested here because this executable links the
// keyring library.
#include "platform/system/SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace secrets = platform::secrets;

namespace {

// Follows links, and returns -1 on failure, which equals no permission value.
int unixMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Forces the file backend so that the tests do not touch the keyring, and starts each one without
// a stored file. The backend choice is global, so TearDown restores the automatic one.
class SecretFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        secrets::setBackend(secrets::Backend::File);
        QFile::remove(secrets::fallbackFilePath());
    }
    void TearDown() override { secrets::setBackend(secrets::Backend::Automatic); }
};

TEST_F(SecretFileTest, WriteReadRemoveInAPrivateFile) {
    QString value = "untouched", error;
    // A missing entry has its own status and leaves the caller's variable unchanged.
    EXPECT_EQ(secrets::read("Svc", "db", value, &error), secrets::Status::Missing);
    EXPECT_EQ(value, "untouched");

    ASSERT_TRUE(secrets::write("Svc", "db", "pa;ss ворд", &error)) << error.toStdString();
    // The same key under another service is a separate entry; it must survive the removal further
    // down.
    ASSERT_TRUE(secrets::write("Other", "db", "other", &error));
    EXPECT_EQ(secrets::read("Svc", "db", value, &error), secrets::Status::Found);
    EXPECT_EQ(value, "pa;ss ворд");
    const QFileInfo info(secrets::fallbackFilePath());
    EXPECT_EQ(unixMode(info.filePath()), 0600);
    EXPECT_EQ(unixMode(info.absolutePath()), 0700);
    {
        QFile f(info.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("pa;ss")); // not legible at a glance
    }

    // Writing an existing entry replaces its value.
    ASSERT_TRUE(secrets::write("Svc", "db", "new", &error));
    EXPECT_EQ(secrets::read("Svc", "db", value, &error), secrets::Status::Found);
    EXPECT_EQ(value, "new");
    EXPECT_TRUE(secrets::remove("Svc", "db", &error));
    // Removing an entry that is already gone also succeeds, so callers need not check first.
    EXPECT_TRUE(secrets::remove("Svc", "db", &error));
    EXPECT_EQ(secrets::read("Svc", "db", value, &error), secrets::Status::Missing);
    EXPECT_EQ(secrets::read("Other", "db", value, &error), secrets::Status::Found);
}

TEST_F(SecretFileTest, DamagedFileIsReportedNotOverwritten) {
    ASSERT_TRUE(secrets::write("Svc", "a", "1"));
    {
        QFile f(secrets::fallbackFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    QString value, error;
    // Damage is reported as Failed, not Missing, so a caller does not take it for an absent
    // secret.
    EXPECT_EQ(secrets::read("Svc", "a", value, &error), secrets::Status::Failed);
    EXPECT_FALSE(error.isEmpty());
    // Writing is refused as well, since replacing the unreadable file would lose whatever entries
    // it held.
    EXPECT_FALSE(secrets::write("Svc", "b", "2", &error));
    QFile f(secrets::fallbackFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{ not json");
}

} // namespace
