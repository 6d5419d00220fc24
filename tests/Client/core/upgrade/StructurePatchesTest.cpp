#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/core/upgrade/qorPatches133.h"
#include "OsysPatcherSpace.h"
#include "UpgradeTestSupport.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <gtest/gtest.h>

using testsupport::FixtureDatabase;
using testsupport::FixtureEngine;

namespace {

// Stands for a patch of another piece of work (the 4.0 node, the codifier's model operations).
class Pending : public TqorADOConnectionPatch {
public:
    using TqorADOConnectionPatch::TqorADOConnectionPatch;
    bool Execute() override { return true; }
};

const char* const kCodifier[] = {"T20Codificator0Patch",          "T20Codificator1Patch",
                                 "T20Codificator2Patch",          "T20CodificatorPribambas1Patch",
                                 "T20CodificatorPribambas2Patch", "T20CodificatorPribambas3Patch"};

const char* const kLater[] = {"T40EnsureSortamentCompleteCreatePatch",
                              "T40UpdateStructurePatch",
                              "T40ReportsPatch",
                              "T40ReportRangePatch",
                              "T40MeasurementPatch",
                              "T40FieldDefPatch",
                              "T40SupplierPatch",
                              "T40AdminWSPatch",
                              "T40EnumSetPatch",
                              "T40CreateAbilityViewsPatch",
                              "T40CreateAbilityViewsPatch1",
                              "T40ReservedWords_Linter",
                              "T40Integrator1CPatch",
                              "T40TransientSettings0",
                              "T40TransientSettings"};

void RegisterClasses() {
    RegisterQorPatchClasses();
    for (const char* name : kCodifier)
        RegisterPatchClass(MakePatchClass<Pending>(QString::fromLatin1(name)));
    for (const char* name : kLater)
        RegisterPatchClass(MakePatchClass<Pending>(QString::fromLatin1(name)));
}

const QString kLast31 = QStringLiteral("T31CreateAbilityViewsPatch");

// The fixture of a structure: the 3.1 catalogue with the later nodes' patches undone, newest first.
QString FixtureScript(const QString& version) {
    QString s = testsupport::structureScript(QStringLiteral("platform")) +
                testsupport::structureScript(QStringLiteral("version-") + version) +
                testsupport::structureScript(QStringLiteral("catalogue-3.1"));
    for (const char* older : {"3.0", "2.0", "1.3.3"}) {
        if (version == QLatin1String("3.1"))
            break;
        s += testsupport::structureScript(QStringLiteral("undo-") + QLatin1String(older));
        if (version == QLatin1String(older))
            break;
    }
    return s;
}

class StructurePatchesTest : public ::testing::TestWithParam<FixtureEngine> {
protected:
    void SetUp() override {
        if (GetParam() == FixtureEngine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
        RegisterClasses();
    }
    void Make(const QString& version) {
        db = std::make_unique<FixtureDatabase>(GetParam());
        db->runScript(FixtureScript(version));
    }
    // Runs the patcher up to the end of the 3.1 node (or as the injector says).
    bool Run(IPatchFaultInjector* injector = nullptr) {
        testsupport::PatchFaultInjector stop;
        stop.stopAfter(kLast31);
        OsysPatcherSpace osys(*db);
        TqorPatcher p;
        p.SetObjectSpace(&osys);
        tracer = std::make_shared<TestTracer>();
        p.SetTracer(tracer);
        p.SetFaultInjector(injector ? injector : &stop);
        if (!p.Prepare())
            return false;
        p.Execute(nullptr);
        osys.CloseSystem();
        return p.Success();
    }
    QStringList Q(const QString& sql) { return Rows(db->connection(), sql); }

    std::unique_ptr<FixtureDatabase> db;
    std::shared_ptr<TestTracer> tracer;
};

TEST_P(StructurePatchesTest, EachFixtureUpgradesToTheEndOf31) {
    for (const char* version : {"3.1", "3.0", "2.0", "1.3.3"}) {
        SCOPED_TRACE(version);
        Make(QString::fromLatin1(version));
        ASSERT_TRUE(Run()) << tracer->Lines.join("\n").toStdString();
        std::cerr << tracer->Lines.join("\n").toStdString() << "\n";
        EXPECT_EQ(Q("SELECT ID, DATA FROM VERSION"),
                  (QStringList{"HASH|" + kLast31,
                               "POSITION|" + Q("SELECT DATA FROM VERSION WHERE ID='POSITION'").value(0),
                               "VERSION|3.1"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StructurePatchesTest,
                         ::testing::Values(FixtureEngine::SQLite, FixtureEngine::Firebird),
                         EngineTestName<FixtureEngine>);

} // namespace
