#pragma once
// The data doctor's fixture: the seed catalogue, optionally with the defects script or made clean, an
// object space on it, the test dialog service and a recorder of the window's progress.
#include "Client/base/DialogService.h"
#include "Client/base/UndoManager.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"
#include "Client/tools/datadoctor/DataDoctorMaintenance.h"
#include "devtools/demo-catalogue/DemoCatalogue.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/sql/SQLiteCollations.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/CatalogueSeed.h"
#include "testsupport/catalogue/RecordingSpace.h"
#include "testsupport/catalogue/UpgradeBench.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>
#include <ostream>

namespace datadoctortest {

// The fixture scripts of this folder, read from the source tree.
inline QString Script(const char* name) {
    QFile file(QStringLiteral(VD_DATADOCTOR_TEST_DIR "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing fixture script ") + name);
    return QString::fromUtf8(file.readAll());
}

// Runs a fixture script on the SQLite catalogue file before a session connects.
inline void RunScript(testsupport::CatalogueFile& file, const QString& text) {
    for (const QString& statement :
         testsupport::renderFixtureScript(testsupport::FixtureEngine::SQLite, text))
        file.exec(statement);
}

// An IDataDoctor without a window: what the actions asked of it.
struct RecordingDoctor : IDataDoctor {
    std::vector<bool> stop;
    std::vector<bool> start;
    void SetStopEnabled(bool enabled) override { stop.push_back(enabled); }
    void SetStartEnabled(bool enabled) override { start.push_back(enabled); }
};

class DataDoctorFixture : public ::testing::Test {
protected:
    // Demo: the catalogue as the program's demo tool makes it (seeded through a session of the program).
    enum Content { Seed, Clean, Damaged, Demo };
    void Open(Content content) {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        if (content == Demo) {
            static const TDemoCatalogueResult made = [] {
                QFile::remove(DemoCataloguePath());
                return CreateDemoCatalogue(testsupport::CatalogueSeedFile());
            }();
            ASSERT_TRUE(made.Ok) << made.Message.toStdString();
            QFile::remove(file.path());
            ASSERT_TRUE(QFile::copy(made.CataloguePath, file.path()));
        }
        if (content == Clean || content == Damaged)
            RunScript(file, Script("clean.sql"));
        if (content == Damaged)
            RunScript(file, Script("defects.sql"));
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
    }
    // The measurement checks read the transient "deprecated" mark that a units refresh sets: mass is
    // marked, so is the millimetre, which a designation field of the round bar and a composite part of
    // steel 20 with D16 use.
    void Deprecate() {
        osys::ObjectSpace& system = *space.GetSystem();
        auto all = [&](const char* cls) {
            return space.SystemPersistence()->loadExtent(system.model().findClass(QString::fromUtf8(cls)));
        };
        TMeasurementUnit* mm = nullptr;
        for (osys::Object* o : all("MeasurementElement")) {
            auto* e = static_cast<TMeasurementElement*>(o);
            if (e->GetId() == QLatin1String("MASS") || e->GetId() == QLatin1String("MM"))
                e->SetDeprecated(true);
            if (e->GetId() == QLatin1String("MM"))
                mm = static_cast<TMeasurementUnit*>(e);
        }
        TSortament* bar = nullptr;
        TMaterial* steel = nullptr;
        TMaterial* d16 = nullptr;
        for (osys::Object* o : all("Sortament"))
            if (static_cast<TSortament*>(o)->GetName() == QStringLiteral("Круг горячекатаный"))
                bar = static_cast<TSortament*>(o);
        for (osys::Object* o : all("Material")) {
            if (static_cast<TMaterial*>(o)->GetName() == QStringLiteral("Сталь 20"))
                steel = static_cast<TMaterial*>(o);
            if (static_cast<TMaterial*>(o)->GetName() == QStringLiteral("Д16"))
                d16 = static_cast<TMaterial*>(o);
        }
        ASSERT_TRUE(mm && bar && steel && d16);
        auto* pattern =
            static_cast<TDesignationPattern*>(system.create(QStringLiteral("DesignationPattern")));
        pattern->SetOwner(bar);
        auto* field = static_cast<TFieldDef*>(system.create(QStringLiteral("FieldDef")));
        field->SetDesignationPattern(pattern);
        field->SetMeasurementUnit(mm);
        steel->GetCompositeMembers().Add(d16);
        space.SystemPersistence()->save();
        for (osys::Object* o : all("Composite"))
            for (TCompositePart* part : static_cast<TComposite*>(o)->GetParts())
                part->SetMeasurementUnit(mm);
        space.SystemPersistence()->save();
    }
    // The digest of the catalogue file through a connection of its own.
    QString Digest() {
        const QString name = QUuid::createUuid().toString();
        QString digest;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file.path());
            if (!db.open() || !platform::sql::registerSQLiteCollations(db))
                return QStringLiteral("cannot open");
            digest = testsupport::databaseDigest(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return digest;
    }

    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;
};

} // namespace datadoctortest
