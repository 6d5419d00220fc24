/*
 * Checks the handling of connection strings from text to open database: parsing and quoting of
 * items, the database kind implied by the provider, masking of passwords, references to stored
 * secrets, and finally OpenConnectionString itself. The first four tests work on strings alone.
 * The others use a fixture that switches the process-wide secret store to its file backend and
 * opens real SQLite files in a temporary folder. Their connection is named "t" and must be gone
 * before the name is used again.
 */
#include "Client/base/ConnectionStrings.h"

#include "platform/sql/SQLiteCollations.h"
#include "platform/system/SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Blanks around names and values are dropped, and a doubled quote inside a quoted value stands for
// one. "Odd" has no equals sign and "=v" has no name, so both are left out, while "Empty=" stays
// as an item with an empty value.
TEST(ConnectionString, ParseItemsWithQuotesAndBlanks) {
    const QString cs = " Provider = SQLite ; Data Source=\"/a b;c.db\";Password='it''s';Odd;"
                       "Location= x y ;Empty=;=v";
    const auto items = ParseConnectionString(cs);
    QStringList got;
    for (const auto& i : items)
        got << i.Name + "|" + i.Value + "|" + cs.mid(i.ValueStart, i.ValueLength);
    // The third part is cut from the source by ValueStart and ValueLength. That range includes the
    // quotes, so the value 'it''s' covers seven characters although it parses to four. Code that
    // replaces a value in place relies on this.
    EXPECT_EQ(got, (QStringList{"Provider|SQLite|SQLite", "Data Source|/a b;c.db|\"/a b;c.db\"",
                                "Password|it's|'it''s'", "Location|x y|x y", "Empty||"}));
    EXPECT_EQ(ConnectionStringValue(cs, "data source"), "/a b;c.db");
    EXPECT_EQ(ConnectionStringValue(cs, "missing"), "");

    // Each value has to survive quoting and parsing, and the item B after it must still be found.
    // That second check catches a quote left open or a semicolon that escaped from the value. The
    // text with both kinds of quote cannot be handled by picking the other kind.
    for (const QString& v : {QString("plain"), QString(" lead"), QString("a;b"), QString("say \"x\""),
                             QString("both ' and \"; "), QString("'quoted'"), QString()}) {
        const QString quoted = QuoteConnectionValue(v);
        EXPECT_EQ(ConnectionStringValue("A=1;Value=" + quoted + ";B=2", "Value"), v) << quoted.toStdString();
        EXPECT_EQ(ConnectionStringValue("A=1;Value=" + quoted + ";B=2", "B"), "2") << quoted.toStdString();
    }
}

// Only the provider counts: its place in the string, its letter case and its version suffix do not
// matter, and a data source alone leaves the kind unknown. SQLite and Jet both map to Access, the
// kind used for file databases.
TEST(ConnectionString, KindByProvider) {
    struct Row {
        const char* cs;
        TDatabaseKind kind;
    } rows[] = {
        {"", TDatabaseKind::Unknown},
        {"   ", TDatabaseKind::Unknown},
        {"Provider=SQLite;Data Source=x", TDatabaseKind::Access},
        {"provider=microsoft.jet.oledb.4.0;Data Source=x", TDatabaseKind::Access},
        {"Provider=LCPI.IBProvider.1", TDatabaseKind::Interbase},
        {"Data Source=x;Provider=lcpi.ibprovider.3", TDatabaseKind::Interbase},
        {"Provider=SQLNCLI.1", TDatabaseKind::SQLServer},
        {"Provider=SQLXMLOLEDB.4.0", TDatabaseKind::SQLServer},
        {"Provider=MSDAORA.1", TDatabaseKind::Oracle},
        {"Provider=OraOLEDB.Oracle.1", TDatabaseKind::Oracle},
        {"Provider=LinOleDB", TDatabaseKind::Linter},
        {"Provider=Other", TDatabaseKind::Unknown},
        {"Data Source=x", TDatabaseKind::Unknown},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DBKindOfConnectionString(r.cs), r.kind) << r.cs;
}

// One star stands for each character of the parsed value, not of the raw text: two words with a
// blank give nine stars, and the quoted "a;b" gives three because its quotes go too. Names such as
// PWD and Jet OLEDB:Database Password are covered, Persist Security Info is not, and a secret
// reference is masked like a password.
TEST(ConnectionString, PasswordsAreMaskedWhereverTheyStand) {
    struct Row {
        QString cs;
        QString masked;
    } rows[] = {
        {"Provider=X;Password=abc;User ID=u", "Provider=X;Password=***;User ID=u"},
        {"Provider=X;PASSWORD = two words ;User ID=u", "Provider=X;PASSWORD = ********* ;User ID=u"},
        {"Password=\"a;b\";User ID=u", "Password=***;User ID=u"},
        {"Provider=X;Jet OLEDB:Database Password=x1;PWD=y",
         "Provider=X;Jet OLEDB:Database Password=**;PWD=*"},
        {"Provider=X;Persist Security Info=True;User ID=u",
         "Provider=X;Persist Security Info=True;User ID=u"},
        {"Password=;User ID=u", "Password=;User ID=u"},
        {"Password={secret:db}", "Password=***********"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HidePasswordValue(r.cs, "password"), r.masked) << r.cs.toStdString();
    // Another key name is masked besides the password items.
    EXPECT_EQ(HidePasswordValue("Token=abc;Password=x", "token"), "Token=***;Password=*");
}

// Blanks outside the braces and around the name are trimmed. An empty result means that the text
// is no usable reference, whether the braces or the name are lacking.
TEST(ConnectionString, SecretReferences) {
    EXPECT_EQ(SecretReferenceName("{secret:db main}"), "db main");
    EXPECT_EQ(SecretReferenceName(" {secret: x } "), "x");
    EXPECT_EQ(SecretReferenceName("secret:x"), "");
    EXPECT_EQ(SecretReferenceName("{secret:}"), "");
}

namespace {

// The secret backend is a process-wide setting, so TearDown puts it back to Automatic for later
// tests. TearDown also removes the connection "t", which by then must have no QSqlDatabase copies
// left; local handles in a test body are gone before it runs.
class OpenConnectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { platform::secrets::setBackend(platform::secrets::Backend::File); }
    void TearDown() override {
        QSqlDatabase::removeDatabase("t");
        platform::secrets::setBackend(platform::secrets::Backend::Automatic);
    }
    // Builds a small catalogue and returns its path, which has Cyrillic letters and a blank on
    // purpose. Call it once per case: the file name is fixed, so a second call would fail at
    // CREATE TABLE. The inner block ends the life of the database and query handles before
    // removeDatabase, as Qt requires.
    QString makeSqlite() {
        const QString file = dir.path() + "/Каталог 1.db";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            // SQLite keeps collations per connection, not in the file, so UNICODE_CI has to be
            // registered here before a table can name it.
            EXPECT_TRUE(platform::sql::registerSQLiteCollations(db));
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("CREATE TABLE VERSION (ID VARCHAR(20), DATA VARCHAR(40))"));
            EXPECT_TRUE(q.exec("INSERT INTO VERSION VALUES ('VERSION', '4.0')"));
            EXPECT_TRUE(q.exec("CREATE TABLE MATERIAL (NAME VARCHAR(40) COLLATE UNICODE_CI)"));
            EXPECT_TRUE(q.exec("INSERT INTO MATERIAL VALUES ('Сталь 45')"));
        }
        QSqlDatabase::removeDatabase("make");
        return file;
    }
    // Returns the error text, or a marker that equals no expected message when the open succeeds.
    // On failure it also checks that the connection name was released again, so a caller can retry
    // under the same name.
    QString openError(const QString& cs) {
        try {
            OpenConnectionString(cs, "t");
        } catch (const EDatabaseConnectionError& e) {
            EXPECT_FALSE(QSqlDatabase::contains("t")) << "a failed open leaves no connection behind";
            return e.Text();
        }
        return "<opened>";
    }
};

TEST_F(OpenConnectionTest, SQLiteFileOpens) {
    const QString file = makeSqlite();
    // Old strings naming the Jet provider must open the same SQLite file as the SQLite provider
    // does.
    for (const QString provider : {"SQLite", "Microsoft.Jet.OLEDB.4.0"}) {
        {
            QSqlDatabase db = OpenConnectionString("Provider=" + provider +
                                                       ";Persist Security Info=False;"
                                                       "Data Source=" +
                                                       QuoteConnectionValue(file),
                                                   "t");
            ASSERT_TRUE(db.isOpen());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("SELECT DATA FROM VERSION WHERE ID = 'VERSION'") && q.next());
            EXPECT_EQ(q.value(0).toString(), "4.0");
            // The catalogue's text columns compare and take text without the caller registering
            // anything.
            EXPECT_TRUE(q.exec("INSERT INTO MATERIAL VALUES ('Медь М1')"))
                << q.lastError().text().toStdString();
            // Both names are written in another letter case than the stored rows, so the count of
            // 2 depends on the collation that OpenConnectionString registered on this connection.
            ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM MATERIAL WHERE NAME = 'СТАЛЬ 45' OR NAME = 'медь м1'"))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 2);
            // Removes the row inserted above. Otherwise the second provider's pass would find it
            // again and count 3.
            ASSERT_TRUE(q.exec("DELETE FROM MATERIAL WHERE NAME = 'МЕДЬ м1'"));
        }
        QSqlDatabase::removeDatabase("t");
    }
}

// Each row stops at a different check, and the rows with a password prove that it does not leak
// into the message. The missing file must be detected before the driver opens it, because SQLite
// would create an empty database at that path.
TEST_F(OpenConnectionTest, FailuresAreClearAndNeverShowThePassword) {
    const QString notSqlite = dir.path() + "/old.mdb";
    {
        QFile f(notSqlite);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given explicitly, 4 bytes plus 15 letters, because the data starts with a
        // zero byte and would otherwise be taken as an empty string.
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    }
    struct Row {
        QString cs;
        QString error;
    } rows[] = {
        {"", "Строка соединения с базой данных пуста."},
        {"Provider=Other;Password=hunter2",
         "Строка соединения называет неизвестный поставщик данных «Other»."},
        {"Provider=SQLite;Password=hunter2", "В строке соединения не указан файл базы данных."},
        {"Provider=SQLite;Data Source=" + dir.path() + "/none.db",
         "Файл базы данных «" + dir.path() +
             "/none.db» не найден.\nНовый пустой каталог создает команда:\n"
             "new-catalogue \"" +
             dir.path() + "/none.db\""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + notSqlite,
         "Файл «" + notSqlite + "» не является базой данных SQLite."},
        {"Provider=SQLOLEDB.1;Data Source=srv;Password=hunter2",
         "Драйвер Qt «QODBC» для этой базы данных не установлен."},
        {"Provider=SQLite;Password={secret:absent};Data Source=" + makeSqlite(),
         "Пароль «absent» не найден в хранилище паролей."},
    };
    for (const Row& r : rows) {
        // With the ODBC driver installed this row would go on to contact a server, and the message
        // would no longer be the one about the missing driver.
        if (r.cs.contains("SQLOLEDB") && QSqlDatabase::isDriverAvailable("QODBC"))
            continue;
        const QString error = openError(r.cs);
        EXPECT_EQ(error, r.error) << r.cs.toStdString();
        EXPECT_FALSE(error.contains("hunter2"));
    }
    // No data file was created by trying.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/none.db"));
}

TEST_F(OpenConnectionTest, PasswordFromTheSecretStore) {
    const QString file = makeSqlite();
    // The secret is stored under the service name that OpenConnectionString looks in. If the
    // reference were not resolved, the call would throw, as it does for the absent name in the
    // failure table.
    ASSERT_TRUE(platform::secrets::write(SecretStoreService(), "catalogue", "s3cret"));
    QSqlDatabase db =
        OpenConnectionString("Provider=SQLite;Password={secret:catalogue};Data Source=" + file, "t");
    EXPECT_TRUE(db.isOpen());
}

TEST_F(OpenConnectionTest, OnlyCharacterSetsFirebirdKnowsReachTheDriverOptions) {
    if (!QSqlDatabase::isDriverAvailable("QIBASE"))
        GTEST_SKIP() << "no QIBASE driver";
    // The character set comes last, so each case just appends its value. The server is the local
    // machine at port 1, which lets an accepted name fail quickly at the connection step.
    const QString base =
        "Provider=LCPI.IBProvider.3;Password=hunter2;User ID=u;Location=127.0.0.1/1:x.fdb;ctype=";
    // A ";" would start a driver option of its own (a role, another user): refused before any connection
    // exists.
    struct Row {
        // The quotes keep the semicolon inside one value when the string is parsed, and the
        // message shows that value without them. KLINGON contains no special character and is
        // refused all the same, so the check is against a list of names and not a search for
        // semicolons.
        QString ctype, shown;
    } rows[] = {
        {"'UTF8;ISC_DPB_SQL_ROLE_NAME=RDB$ADMIN'", "UTF8;ISC_DPB_SQL_ROLE_NAME=RDB$ADMIN"},
        {"\"WIN1251;ISC_DPB_USER_NAME=x\"", "WIN1251;ISC_DPB_USER_NAME=x"},
        {"KLINGON", "KLINGON"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(openError(base + r.ctype), "Недопустимая кодировка соединения «" + r.shown + "» (ctype).")
            << r.ctype.toStdString();
    // A name of the list, in any letter case, goes on to the server (here: none listens).
    EXPECT_TRUE(openError(base + "win1251").startsWith("Не удалось открыть базу данных:\n"));
}

} // namespace
