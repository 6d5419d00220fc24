/*
 * Opens Firebird through complete connection strings and checks the text round trip, the password
 * lookup and the error for a refused login. Each test gets its own database and the file backend
 * for secrets. All connections use the name "fb", so each must be removed before the next is
 * opened.
 */
#include "Client/base/ConnectionStrings.h"

#include "platform/system/SecretStore.h"
#include "testsupport/FirebirdTestDb.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

class FirebirdConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        server = testsupport::FirebirdServer::fromEnvironment();
        path = testsupport::createFirebirdDatabase("core_connection");
        platform::secrets::setBackend(platform::secrets::Backend::File);
    }
    // Runs after a skipped SetUp as well; both calls are harmless then.
    void TearDown() override {
        QSqlDatabase::removeDatabase("fb");
        platform::secrets::setBackend(platform::secrets::Backend::Automatic);
    }
    // The template's form, with the test server's account.
    QString connectionString(const QString& password, const QString& ctype) const {
        // The arg call with several strings fills all places in one pass, so a "%2" within the
        // password stays as it is.
        return QString("Provider=LCPI.IBProvider.3;Password=%1;Persist Security Info=True;User ID=%2;"
                       "Data Source='';Location=%3;ctype=%4;auto_commit=True")
            .arg(password, server.user,
                 QuoteConnectionValue(QString("%1/%2:%3").arg(server.host).arg(server.port).arg(path)),
                 ctype);
    }
    testsupport::FirebirdServer server;
    QString path;
};

TEST_F(FirebirdConnectionTest, TemplateFormOpensAndKeepsCyrillicText) {
    for (const QString ctype : {"UTF8", "WIN1251"}) {
        {
            // The block ends the life of db and q before removeDatabase is called below.
            QSqlDatabase db =
                OpenConnectionString(connectionString(QuoteConnectionValue(server.password), ctype), "fb");
            ASSERT_TRUE(db.isOpen());
            QSqlQuery q(db);
            // RECREATE replaces the table of the first pass, so the second finds only its own row.
            ASSERT_TRUE(q.exec("RECREATE TABLE T (NAME VARCHAR(40))"));
            ASSERT_TRUE(q.prepare("INSERT INTO T VALUES (?)"));
            q.addBindValue(QString("Сталь 45 %1").arg(ctype));
            ASSERT_TRUE(q.exec());
            ASSERT_TRUE(q.exec("SELECT NAME FROM T") && q.next());
            EXPECT_EQ(q.value(0).toString(), "Сталь 45 " + ctype);
        }
        QSqlDatabase::removeDatabase("fb");
    }
}

TEST_F(FirebirdConnectionTest, PasswordFromSecretStoreAndWrongPasswordIsAClearError) {
    {
        // The server's real password stays in the store only while it is needed: the store's file lies
        // in the build tree.
        struct Forget {
            // The destructor also runs when an ASSERT leaves the test early.
            ~Forget() { platform::secrets::remove(SecretStoreService(), "fb-test"); }
        } forget;
        ASSERT_TRUE(platform::secrets::write(SecretStoreService(), "fb-test", server.password));
        // The braces name the store entry; the password itself is not in the string.
        QSqlDatabase db = OpenConnectionString(connectionString("{secret:fb-test}", "UTF8"), "fb");
        EXPECT_TRUE(db.isOpen());
    }
    QSqlDatabase::removeDatabase("fb");
    QFile store(platform::secrets::fallbackFilePath());
    if (store.open(QIODevice::ReadOnly))
        EXPECT_FALSE(store.readAll().contains(server.password.toUtf8()))
            << "the test server's password was left on disk";
    try {
        OpenConnectionString(connectionString("wrong-pass-77", "UTF8"), "fb");
        FAIL() << "opened with a wrong password";
    } catch (const EDatabaseConnectionError& e) {
        EXPECT_TRUE(e.Text().startsWith("Не удалось открыть базу данных:\n")) << e.Text().toStdString();
        EXPECT_FALSE(e.Text().contains("wrong-pass-77"));
    }
    // A failed open must leave no connection registered under the name.
    EXPECT_FALSE(QSqlDatabase::contains("fb"));
}

} // namespace
