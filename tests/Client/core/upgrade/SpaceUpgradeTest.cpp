// Older catalogues upgraded as the program does it: an object space connects to each fixture
// unattended, and the patcher runs with every real patch the program registers.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/access/Admin.h"
#include "UpgradeFixtures.h"
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

class SpaceUpgradeTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        ASSERT_TRUE(folder.isValid());
    }
    QString ConnectionString() const {
        if (GetParam() == FixtureEngine::SQLite)
            return QStringLiteral("Provider=SQLite;Data Source=") + db->connection().databaseName();
        const testsupport::FirebirdServer s = testsupport::FirebirdServer::fromEnvironment();
        return QStringLiteral(
                   "Provider=LCPI.IBProvider.3;User ID=%1;Password=\"%2\";Location=%3/%4:%5;ctype=UTF8")
            .arg(s.user, s.password, s.host)
            .arg(s.port)
            .arg(db->connection().databaseName());
    }

    std::unique_ptr<FixtureDatabase> db;
    QTemporaryDir folder;
    TTestDialogService dialogs;
};

// Each fixture, as a user upgrades an old catalogue and opens it: the unattended connect runs every
// real patch to the current version and ends the start (as the program does after an unattended
// upgrade), leaving no errors file; the next connect opens the catalogue, and every object of it reads.
// On the server the oldest chain, which runs every node.
TEST_P(SpaceUpgradeTest, EachFixtureUpgradesUnattendedAndOpensThroughTheObjectSpace) {
    const QStringList versions = GetParam() == FixtureEngine::SQLite
                                     ? QStringList{"1.3.3", "2.0", "3.0", "3.1"}
                                     : QStringList{"1.3.3"};
    for (const QString& version : versions) {
        SCOPED_TRACE(version.toStdString());
        db = std::make_unique<FixtureDatabase>(GetParam());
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

INSTANTIATE_TEST_SUITE_P(Engines, SpaceUpgradeTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
