#include "nuvrelclient/core/IndexDatabase.h"
#include "nuvrelclient/core/IndexExports.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "platform/system/Registry.h"
#include "tests/nuvrelclient/core/IndexFileSupport.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using platform::Registry;
using platform::RegistryRoot;

Registry& machine() {
    return Registry::root(RegistryRoot::LocalMachine);
}

// Gives an invalid variant when the value does not exist, which is how a missing link is told from
// an empty one.
QVariant dataLink() {
    return machine().value(nvserver::OptionsKey, nvserver::DataLinkValue);
}

// The frame of an indexing run against the fixture server as the machine's local server.
class IndexRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Deleting the key also removes the values under it, so the old link is written last.
        machine().deleteKey(nvserver::OptionsKey);
        server.makeLocalServer();
        ASSERT_TRUE(machine().writeString(nvserver::OptionsKey, nvserver::DataLinkValue, "old link"));
    }
    void TearDown() override {
        // The fixture server's vault follows the setting: the other tests get the catalogue's again.
        machine().deleteValue(nvserver::OptionsKey, nvserver::DataLinkValue);
        TSystemLog::Done();
    }

    // Runs the frame; what the run saw of the settings and the session.
    int run(const nvindex::TIndexRun& body = {}) {
        return nvindex::RunIndexing(
            dir.path(), "[A]", text, [&](TVXSystemState& session, const QString& element) {
                ran = true;
                // Read while the frame is active, so it shows the temporary link and not the one
                // restored afterwards.
                seenLink = dataLink().toString();
                seenElement = element;
                seenContext = session.InstrumentID() + '/' + session.InstrumentVersion() + '/' +
                              session.DocumentID() + '/' + session.ContextID();
                seenServer = session.ServerConnect != nullptr;
                return body ? body(session, element) : true;
            });
    }

    partsfixture::FixturePartsServer server;
    QTemporaryDir dir;
    QString text;
    bool ran = false;
    bool seenServer = false;
    QString seenLink, seenElement, seenContext;
};

TEST_F(IndexRunTest, PointsTheServerAtTheDataLinkForTheRunOnly) {
    EXPECT_EQ(run(), nvindex::ErrNone) << text.toStdString();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seenLink, dir.path());
    EXPECT_EQ(seenElement, "[A]");
    EXPECT_EQ(seenContext, "Teskar/99997/3DSolid/3");
    EXPECT_TRUE(seenServer);
    // The body saw the folder, yet the setting is back to its former value once the frame returns.
    EXPECT_EQ(dataLink(), "old link");
    EXPECT_TRUE(QFile::exists(NVRL_SQL::IndexPath(dir.path())));
    EXPECT_TRUE(LogSubjects("EVENT").contains("INITIALIZE (expFunc)"));
}

TEST_F(IndexRunTest, AnExistingIndexIsKept) {
    NVRL_SQL::CreateNVRL(dir.path());
    // The folder is a marker in the index made beforehand; the connection is then ended so that
    // the frame opens the file by itself.
    NVRL_SQL::AddClassificationNode("kept", "NULL", "Kept", "");
    NVRL_SQL::Done();
    EXPECT_EQ(run(), nvindex::ErrNone) << text.toStdString();
    // Opens the file as it is, without the replacement that CreateNVRL would make.
    NVRL_SQL::SetADOConnection(NVRL_SQL::IndexPath(dir.path()));
    EXPECT_FALSE(NVRL_SQL::DelGMClass("none"));
    // Deletion succeeds only if the row is there, so this proves that the run did not create the
    // index anew.
    EXPECT_TRUE(NVRL_SQL::DelClassificationNode("kept"));
    NVRL_SQL::Done();
}

TEST_F(IndexRunTest, FailuresGiveTheirCodesAndRestoreTheDataLink) {
    // A run that ends in an indexing error, and one that raises.
    EXPECT_EQ(run([](TVXSystemState&, const QString&) { return false; }), nvindex::ErrIndexing);
    EXPECT_EQ(text, "Непредвиденная ошибка индексирования.");
    EXPECT_EQ(seenLink, dir.path());
    EXPECT_EQ(dataLink(), "old link");
    // Emptied so that the message checked next must come from the second run.
    text.clear();
    // A lambda that only throws would be deduced to return void, so the bool is spelled out. The
    // exception does not leave the frame: it becomes the same code and general text as a false
    // result, without the word "boom".
    EXPECT_EQ(run([](TVXSystemState&, const QString&) -> bool { throw std::runtime_error("boom"); }),
              nvindex::ErrIndexing);
    EXPECT_EQ(text, "Непредвиденная ошибка индексирования.");
    EXPECT_EQ(dataLink(), "old link");

    // No server answers: the set-up text followed by the connection's error, not an empty success.
    ran = false;
    server.stop();
    EXPECT_EQ(run(), nvindex::ErrSetup);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(text.startsWith("Не удалось инициализировать справочник используя локальный сервер "
                                "приложений.\rПроверьте корректность установки справочника.\r"))
        << text.toStdString();
    EXPECT_GT(text.size(), 100);
    EXPECT_EQ(dataLink(), "old link");
}

TEST_F(IndexRunTest, AMissingSettingsKeyIsNotCreated) {
    // Without the key the frame cannot set the link. It reports a setup failure before the body
    // runs and must not create the key on its own.
    ASSERT_TRUE(machine().deleteKey(nvserver::OptionsKey));
    EXPECT_EQ(run(), nvindex::ErrSetup);
    EXPECT_EQ(text,
              "Не удалось записать в реестр. Проверьте корректность установки и наличие прав записи в HKLM.");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(machine().keyExists(nvserver::OptionsKey));
}

TEST_F(IndexRunTest, AMissingDataLinkValueIsMissingAfterwards) {
    ASSERT_TRUE(machine().deleteValue(nvserver::OptionsKey, nvserver::DataLinkValue));
    EXPECT_EQ(run(), nvindex::ErrNone) << text.toStdString();
    EXPECT_EQ(seenLink, dir.path());
    // The value was missing before the run, so restoring means removing it again, not leaving it
    // there empty or with the folder in it.
    EXPECT_FALSE(dataLink().isValid());
}

TEST_F(IndexRunTest, AnIndexThatCannotBeMadeIsCode11) {
    QFile blocker(dir.filePath("DataSets"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure comes after the link has been switched but before the body is called, so the
    // link has to be restored on this path too.
    EXPECT_EQ(run(), nvindex::ErrIndexing);
    EXPECT_TRUE(text.startsWith("Не удалось создать индексную базу данных: ")) << text.toStdString();
    EXPECT_FALSE(ran);
    EXPECT_EQ(dataLink(), "old link");
}

// The library's own walk: the server works on the caller's data link during the run, so the index
// under it is filled; a database that cannot be used ends the run with code 11.
TEST_F(IndexRunTest, TheWalkFillsTheIndexUnderTheDataLink) {
    // The element text holds two class identifiers, each in its own brackets, and both must arrive
    // in the index.
    EXPECT_EQ(nvindex::IndexateElement(dir.path(), "[IX_C_TOP][IX_C_FLAT]", text), nvindex::ErrNone)
        << text.toStdString();
    EXPECT_EQ(dataLink(), "old link");
    // The temporary IndexFile closes its connection at the end of this statement, before the file
    // is overwritten below.
    EXPECT_EQ(
        IndexFile(NVRL_SQL::IndexPath(dir.path())).rows("SELECT ClassCode FROM Classes ORDER BY ClassCode"),
        QStringList({"IX_C_FLAT", "IX_C_TOP"}));
    EXPECT_TRUE(LogSubjects("EVENT").contains("Indexation DONE"));

    QFile damaged(NVRL_SQL::IndexPath(dir.path()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes lack the header of an SQLite file. The file still exists, so it is not created
    // anew, and the run fails when the database is used.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_EQ(nvindex::IndexateElement(dir.path(), "rxFMPack", text), nvindex::ErrIndexing);
    EXPECT_EQ(text, "Непредвиденная ошибка индексирования.");
    EXPECT_EQ(dataLink(), "old link");
}

} // namespace
