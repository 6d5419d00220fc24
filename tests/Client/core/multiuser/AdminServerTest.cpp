/*
 * Runs the administration server client against an automation library built for the tests, which
 * stores properties and logs the calls it receives. Tests prepare that library through its Fixture
 * methods, create a TRDAdminServer or the client settings, then compare the address, the traced
 * text and the order of calls. The library is loaded once for the suite but registered and reset
 * before each test, because its log and properties outlive the objects created from it. The port
 * test needs only the registry.
 */
#include "Client/base/Tracer.h"
#include "Client/core/multiuser/RDAdminServer.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/InprocServer.h"
#include "platform/system/Registry.h"

#include <gtest/gtest.h>

namespace {

struct AdminServerTest : ::testing::Test {
    static void SetUpTestSuite() {
        library = automation::ServerLibrary::load(QStringLiteral(VD_ADMIN_SERVER_FIXTURE));
        ASSERT_TRUE(library);
    }
    static void TearDownTestSuite() { library.reset(); }
    void SetUp() override {
        // Repeated for each test because one of them unregisters the library. It has to come
        // before the reset, which creates its object through that registration.
        ASSERT_EQ(library->registerServer(), automation::hr::Ok);
        fixture().call("FixtureReset");
    }
    static automation::Dispatch fixture() {
        return automation::Dispatch(automation::createObject("AdminServer.Admin"));
    }
    static QStringList calls() { return fixture().call("FixtureCalls").toStringList(); }

    static inline std::shared_ptr<automation::ServerLibrary> library;
    std::shared_ptr<TMemoTracer> tracer = std::make_shared<TMemoTracer>(true);
};

TEST_F(AdminServerTest, ReadsTheAddressThroughTheServersConnection) {
    fixture().call("FixtureSetProperty", {TRDAdminServer::ApplicationId, "DORazuvov.Address", "10.1.2.3"});
    TRDAdminServer server(tracer);
    EXPECT_TRUE(server.Connected());
    EXPECT_EQ(server.Address(), "10.1.2.3");
    EXPECT_EQ(server.LastError(), "");
    EXPECT_EQ(tracer->GetText(),
              "ok! CreateOleObject(ServersConnections.ServersConnection)\nok! GetOleServer");
    EXPECT_EQ(calls().first(),
              "GetOleServer(AdminServer,AdminServer.Admin,{094E6008-6816-43E7-A4C3-EFD7E94DE32A})");

    // A known address is not declared again.
    server.RegisterApplication();
    EXPECT_FALSE(calls().join('\n').contains("AddAppProperty"));
}

TEST_F(AdminServerTest, FirstRunDeclaresThePropertyAndAnswersAnEmptyHost) {
    const TRDClientServiceSettings settings;
    EXPECT_EQ(settings.Port, 1199);
    EXPECT_EQ(settings.Host, "");
    const QString id = TRDAdminServer::ApplicationId;
    // Reading comes first and finds nothing, so the property is then declared through a second
    // object, AdminRegisterApplication, and Apply closes the sequence. Constructing the settings
    // alone sets all of this off.
    const QStringList expected{
        "GetOleServer(AdminServer,AdminServer.Admin,{094E6008-6816-43E7-A4C3-EFD7E94DE32A})",
        "AppProperty(" + id + ",DORazuvov.Address)",
        "AppProperty(" + id + ",DORazuvov.Address)",
        "GetOleServer(AdminServer,AdminServer.AdminRegisterApplication,{10A14A69-C0CB-4EB2-9FD7-7C1AA4217878}"
        ")",
        "RevisionApplication(" + id + ",0,0)",
        "AddAppProperty(DORazuvov.Address,DORazuvov.Address,0)",
        "Apply()",
    };
    EXPECT_EQ(calls(), expected);
}

TEST_F(AdminServerTest, ConnectionWithoutDispatchCreatesTheAdministrationObjectDirectly) {
    // Makes the connection's answer unusable, so the address has to come through an
    // AdminServer.Admin created directly; the third traced line shows that step.
    fixture().call("FixtureConnectionWithoutDispatch", {true});
    fixture().call("FixtureSetProperty", {TRDAdminServer::ApplicationId, "DORazuvov.Address", "host-b"});
    TRDAdminServer server(tracer);
    EXPECT_EQ(server.Address(), "host-b");
    EXPECT_EQ(tracer->GetText(),
              "ok! CreateOleObject(ServersConnections.ServersConnection)\nэто не диспатч!\n"
              "ok! CreateOleObject(AdminServer.Admin)");
}

TEST_F(AdminServerTest, MissingServerLeavesTheHostEmptyAndRecordsTheError) {
    // From here on the test can't use fixture() or calls(), since they create their object through
    // the same registration.
    ASSERT_EQ(library->unregisterServer(), automation::hr::Ok);
    TRDAdminServer server(tracer);
    EXPECT_FALSE(server.Connected());
    EXPECT_EQ(server.Address(), "");
    EXPECT_TRUE(
        server.LastError().startsWith("Operation: CreateOleObject(ServersConnections.ServersConnection) "))
        << server.LastError().toStdString();
    EXPECT_NO_THROW(server.RegisterApplication());
    const TRDClientServiceSettings settings;
    EXPECT_EQ(settings.Host, "");
}

TEST(RemoteDataSettings, PortIsAMachineSettingWithItsDefault) {
    auto& machine = platform::Registry::root(platform::RegistryRoot::LocalMachine);
    EXPECT_EQ(TRDClientServiceSettings::PortSetting(), 1199);
    // 4100 is taken as stored, while 0 and 70000 lie outside the port range of 1 to 65535 and give
    // the default 1199.
    for (const auto& [stored, expected] : {std::pair{qint64(4100), 4100}, {0, 1199}, {70000, 1199}}) {
        machine.writeInteger(TRDClientServiceSettings::SettingsKey, "Port", stored);
        EXPECT_EQ(TRDClientServiceSettings::PortSetting(), expected) << stored;
    }
    // The value is machine-wide and would outlast the run; the default check at the start of this
    // test needs it absent.
    machine.deleteValue(TRDClientServiceSettings::SettingsKey, "Port");
}

} // namespace
