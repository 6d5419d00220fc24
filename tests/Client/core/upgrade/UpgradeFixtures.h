#pragma once

#include "OsysPatcherSpace.h"
#include "UpgradeTestSupport.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QRegularExpression>

// What the tests of the catalogue's own patch chain share: the classes, the fixtures of the older
// structures, runs cut off at a patch, and digests to compare.

// Breaks the first patch of a run before or after its commit; never lets a run go past the patch
// named last (none: to the end).
class FirstPatch : public IPatchFaultInjector {
public:
    enum Mode { BreakBefore, BreakAfter };
    FirstPatch(Mode mode, QString last = {}) : mode_(mode), last_(std::move(last)) {}
    void At(TPatchFaultPoint point, const TCustomPatch& patch) override {
        name = patch.ClassName();
        if ((mode_ == BreakBefore) == (point == TPatchFaultPoint::BeforeCommit))
            throw EPatchError(QStringLiteral("cut off"));
    }
    bool StopAfter(const TCustomPatch& patch) override {
        return !last_.isEmpty() && patch.ClassName() == last_;
    }
    QString name;

private:
    Mode mode_;
    QString last_;
};

// Digests of two databases compare without the new object identifiers (random GUIDs). On Firebird a
// patch cut off keeps the columns it widened (the framework does not undo a column's new type), so
// there the sizes of columns are left out.
inline QString Digest(const QSqlDatabase& db) {
    static const QRegularExpression guid(QStringLiteral("V[0-9A-F]{32}"));
    static const QRegularExpression size(QStringLiteral("^(\\s+column \\S+ type \\d+) size \\d+"),
                                         QRegularExpression::MultilineOption);
    QString digest = testsupport::databaseDigest(db).replace(guid, QStringLiteral("V#"));
    if (db.driverName() != QLatin1String("QSQLITE"))
        digest.replace(size, QStringLiteral("\\1"));
    return digest;
}

// The catalogue's patch classes, every one real (the patcher tests of QorPatcherTest.cpp register
// placeholders under the same names: each chain test registers the real classes again).
inline void RegisterClasses() {
    RegisterQorPatchClasses();
}

// The fixture of a structure: the 3.1 catalogue with the later nodes' patches undone, newest first.
inline QString FixtureScript(const QString& version) {
    return testsupport::olderCatalogueScript(version);
}

// One run of the catalogue's patcher over the space, its trace kept in a new tracer; whether it
// succeeded.
inline bool RunPatcher(OsysPatcherSpace& osys, std::shared_ptr<TestTracer>& tracer,
                       IPatchFaultInjector* injector) {
    TqorPatcher p;
    p.SetObjectSpace(&osys);
    tracer = std::make_shared<TestTracer>();
    p.SetTracer(tracer);
    p.SetFaultInjector(injector);
    if (!p.Prepare())
        return false;
    p.Execute(nullptr);
    osys.CloseSystem();
    return p.Success();
}
