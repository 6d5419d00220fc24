// The data doctor over a generated SQLite catalogue (5,000 typo-sizes, 20,000 property values, 1% of
// each with a defect, 10,000 sortament instances): the twelve reporting steps of the integrity check
// against their queries run bare with a hand-written typed read of each reported row, and the
// designations rebuild against BuildDesignation in a bare loop over the loaded instances.
#include "Client/base/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/access/Admin.h"
#include "Client/model/designations/Designations.h"
#include "Client/tools/datadoctor/DataDoctor.h"
#include "Client/tools/datadoctor/DataDoctorIntegrity.h"
#include "Client/tools/datadoctor/DataDoctorMaintenance.h"
#include "bench/CatalogueBench.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/LargeCatalogue.h"

#include <QApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <set>

namespace {

// Four timed cases, paired two by two, work on one Data that main fills and that they reach
// through the file-level data pointer. StepsOnce lets the steps write into an XML document and
// counts its table rows, while RawOnce takes the SQL from the same steps and reads the reported
// objects itself. NamesCase repeats the registered rebuild action, and NamesRawCase calls
// BuildDesignation directly. Before anything is timed, main connects the space, gives the pairs a
// pattern, creates the steps and actions, and runs the rebuild once, in that order.
struct Data {
    std::unique_ptr<TObjectSpace> space;
    // Factories rather than steps: every pass makes its step objects anew, so no step object is
    // carried from one run into the next.
    std::vector<TIntegrityStepFactory> steps;
    std::unique_ptr<TDataDoctorActions> actions;
    // Comes from RegisterAction on actions and is not freed here; use it only while actions lives.
    TDataDoctorAction* names = nullptr;
    int rows = 0;
};
Data* data = nullptr;

// The reporting steps (3 to 14) as the check runs them; answers the rows written.
int StepsOnce() {
    TXMLDocumentPtr doc = LoadXMLDocument(XMLHeaderText(QStringLiteral("DataDoctorInfo")));
    // The root belongs to the document, so it is valid only while doc is and needs no freeing.
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    TCustomProgressIndicator indicator;
    indicator.SetHandler(true);
    // The index is zero-based and the step number one-based: k = 2 runs step 3 of 14 and k = 13
    // runs step 14. The list must therefore hold at least 14 factories.
    for (size_t k = 2; k < 14; ++k) {
        auto step = data->steps[k](data->space.get(), indicator, root);
        step->Run(int(k + 1), 14);
    }
    int rows = 0;
    // Only tr elements exactly two levels below the root count. Two children of the root with 3
    // and 4 such rows give 7; a tr nested deeper is not seen.
    for (xmlNodePtr e = root->children; e; e = e->next)
        for (xmlNodePtr r = e->children; r; r = r->next)
            rows += QLatin1String(reinterpret_cast<const char*>(r->name)) == QLatin1String("tr") ? 1 : 0;
    return rows;
}

// The generator makes no documents: every pair is put under one TU document whose pattern names the
// sortament and the material, so that the instances have designations to build. Done once per file.
bool GiveInstancesAPattern(TObjectSpace& space) {
    QSqlDatabase db = space.Connection();
    QSqlQuery q(db);
    if (!q.exec("SELECT COUNT(*) FROM SORTAMENTMATERIAL WHERE GOST_TU > 0") || !q.next())
        return false;
    // A single pair that already has a document marks the file as done, so a reused file does not
    // get a second document.
    if (q.value(0).toInt() > 0)
        return true;
    osys::ObjectSpace& s = *space.GetSystem();
    auto* gost = static_cast<TGOST*>(s.create("GOST"));
    gost->SetName("ТУ 14-1-2026");
    auto* tu = static_cast<TGOST_TU*>(s.create("GOST_TU"));
    tu->SetGost(gost);
    TDesignationPattern* pattern = tu->GetDesignationPattern();
    testsupport::Catalogue::clearFieldDefs(pattern);
    TFieldDef* sortament = testsupport::Catalogue::fieldDef(pattern, 0, "6");
    testsupport::Catalogue::fieldDef(pattern, 0, "1", sortament, 1, " / ");
    // The update below writes the document's id straight into the table, past the object system,
    // so the document is saved first and its id read afterwards.
    space.SystemPersistence()->save();
    QSqlQuery pairs(db);
    pairs.prepare("UPDATE SORTAMENTMATERIAL SET GOST_TU=?");
    pairs.addBindValue(tu->id());
    return pairs.exec();
}

// Gives a null string for a null object and for one that is no tree element; RawOnce relies on
// that when it counts.
QString PathOf(osys::Object* o) {
    auto* e = dynamic_cast<TAbsTreeElement*>(o);
    return e ? e->GetPathDisplayValue() : QString();
}

// The same queries run bare, each reported row read by hand through the typed objects.
int RawOnce() {
    TObjectSpace* space = data->space.get();
    osys::persist::Persistence& persistence = *space->SystemPersistence();
    TCustomProgressIndicator indicator;
    int rows = 0;
    for (size_t k = 2; k < 14; ++k) {
        // The step is made only to ask for its SQL and class, never run, so it gets no XML node to
        // write to.
        auto step = data->steps[k](space, indicator, nullptr);
        auto* sql = dynamic_cast<TSQLDataDoctorActionIntegrityStep*>(step.get());
        if (!sql) {
            // The three checks over the object system: the same expressions evaluated bare.
            static const char* const expressions[] = {
                "PropDef.allInstances->select(measurementEntity.deprecated)",
                "FieldDef.allInstances->select(measurementUnit.deprecated).designationPattern->asSet",
                "CompositePart.allInstances->select(measurementUnit.deprecated).composite.compositeOwners->"
                "asSet"};
            // The steps without SQL must be k = 2, 3 and 4, in the order of the array: k = 4 takes
            // the composite parts expression. Moving a step in the list means changing this too.
            rows += space->Evaluator()
                        ->evaluate(QString::fromUtf8(expressions[k - 2]), static_cast<osys::Object*>(nullptr))
                        .objects()
                        .count();
            continue;
        }
        QSqlQuery q(space->Connection());
        q.setForwardOnly(true);
        q.exec(sql->GetSQL());
        std::vector<qint32> ids;
        std::vector<qint32> second;
        while (q.next()) {
            ids.push_back(q.value(0).toInt());
            second.push_back(q.value(1).toInt());
        }
        if (step->ClassName() == QLatin1String("TSortamentExDuplicates")) {
            // By hand: the pair of each row, its instances on the row's typo-size, their names compared.
            const osys::ObjectList sizes = persistence.fetchIds(
                space->GetSystem()->model().findClass(QStringLiteral("TypoSizeValue")), ids);
            for (osys::Object* o : sizes) {
                auto* size = static_cast<TTypoSizeValue*>(o);
                // The objects come back without their row, so the row is found again by id: with
                // ids 7 and 9, the size with id 9 gives row 1, and second[1] is the material to
                // look for.
                const size_t row = size_t(std::find(ids.begin(), ids.end(), size->id()) - ids.begin());
                for (TSortamentMaterial* link : size->GetSortament()->GetSortamentMaterial()) {
                    if (!link->GetMaterial() || link->GetMaterial()->id() != second[row])
                        continue;
                    // Only instances on this typo-size enter the set, and an insert that fails
                    // means the name was there already. The names A, A, B give one repeat, which
                    // counts if that instance's derived name is not null.
                    std::set<QString> names;
                    int same = 0;
                    for (TSortamentEx* instance : link->GetSortamentEx())
                        if (instance->GetTypoSizeValue() == size && !names.insert(instance->GetName()).second)
                            same += instance->GetDerivedName().isNull() ? 0 : 1;
                    // A pair adds one row however many repeats it has.
                    rows += same > 0 ? 1 : 0;
                }
            }
            continue;
        }
        const osys::ClassInfo* cls =
            space->GetSystem()->model().findClass(QString::fromUtf8(sql->GetClassIndex()));
        // An object can be reported on several rows but is fetched and read once: the ids 5, 3, 5
        // become 3, 5. The count below is therefore of objects, not of query rows.
        std::vector<qint32> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const osys::ObjectList objects = persistence.fetchIds(cls, sorted);
        for (osys::Object* o : objects) {
            QString text;
            // The object's class decides what is read. The owners' paths are part of the work, so
            // the baseline also pays for reaching related objects.
            if (auto* size = dynamic_cast<TTypoSizeValue*>(o))
                text = PathOf(size->GetSortament()) + size->GetItemValue();
            else if (auto* link = dynamic_cast<TSortamentMaterial*>(o))
                text = PathOf(link->GetSortament()) + PathOf(link->GetMaterial());
            else if (auto* value = dynamic_cast<TPropValue*>(o))
                text = PathOf(value->GetPropHavingObject()) + value->GetFormat();
            else
                text = PathOf(o);
            // Testing the text makes use of what was read; an object that gave a null string is
            // not counted.
            rows += text.isNull() ? 0 : 1;
        }
    }
    return rows;
}

void StepsCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(StepsOnce());
}
void RawCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(RawOnce());
}

void NamesCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(data->names->Execute());
}
void NamesRawCase(benchmark::State& state) {
    // The instances are loaded before the loop, so only the building of designations is timed.
    const osys::ObjectList& all = data->space->SystemPersistence()->loadExtent(
        data->space->GetSystem()->model().findClass("SortamentEx"));
    for (auto _ : state) {
        int n = 0;
        // Adding up the lengths uses each result, so the building cannot be dropped as dead code.
        for (osys::Object* o : all)
            n += BuildDesignation(static_cast<TSortamentEx*>(o), DesignationMode).size();
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto app = bench::StartCatalogueBench(argc, argv);
    TTestDialogService dialogs;
    Data d;
    data = &d;
    QString path;
    try {
        testsupport::LargeCatalogueSizes sizes;
        // The totals follow by multiplying: 1000 sortaments with 5 typo-sizes give 5000, with 4
        // values each 20000; 2 pairs per sortament with 5 instances each give 10000. That last
        // number stands as plain text in the final printout, so change both together.
        sizes.fanOut = 10;
        sizes.levels = 2;
        sizes.materials = 1000;
        sizes.sortaments = 1000;
        sizes.typoSizesPerSortament = 5;
        sizes.propValuesPerTypoSize = 4;
        sizes.pairsPerSortament = 2;
        sizes.instancesPerPair = 5;
        sizes.defectEvery = 100;
        const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
        QSqlDatabase db;
        testsupport::OpenLargeCatalogueFile(VD_BENCH_DATA_DIR, "bench_datadoctor_make", *mapping, sizes, &db,
                                            [](QSqlDatabase& made) { CreateCurrentStructure(made); });
        // This connection serves only to make or open the file and learn its path; the object
        // space opens its own.
        path = db.databaseName();
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", e.what());
        return 1;
    }
    // Done outside the try block because db must be gone by then: Qt warns when a connection is
    // removed while a QSqlDatabase still refers to it.
    QSqlDatabase::removeDatabase("bench_datadoctor_make");
    d.space = std::make_unique<TObjectSpace>();
    d.space->SetConnectionStringSource([&] { return "Provider=SQLite;Data Source=" + path; });
    if (!d.space->ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the catalogue: %s\n",
                     qPrintable(dialogs.MessageTexts().join('\n')));
        return 1;
    }
    if (!GiveInstancesAPattern(*d.space)) {
        std::fprintf(stderr, "cannot give the instances a designation pattern\n");
        return 1;
    }
    d.steps = IntegritySteps(d.space.get());
    d.actions = std::make_unique<TDataDoctorActions>(d.space.get(), nullptr, nullptr);
    d.actions->SetThinned(true);
    d.names = d.actions->RegisterAction<TDataDoctorActionSortamentExNames>();
    // The first rebuild writes the names; the measured ones find them in place.
    if (!d.names->Execute()) {
        std::fprintf(stderr, "the designations rebuild did not complete\n");
        return 1;
    }
    // An untimed pass of both sides before measuring. One counts table rows in the document and
    // the other mostly objects, so the two printed numbers need not be equal.
    d.rows = StepsOnce();
    const int raw = RawOnce();
    std::printf("reported rows: %d; rows read bare: %d\n", d.rows, raw);
    RunTimes collector;
    RunRepeated(
        {{"steps", StepsCase}, {"steps_raw", RawCase}, {"names", NamesCase}, {"names_raw", NamesRawCase}}, 2,
        collector);
    std::printf("\n");
    std::printf(
        "integrity check, twelve reporting steps / bare queries with a typed read = %.2f (goal <= 3)\n",
        collector.ratio("steps", "steps_raw"));
    std::printf(
        "designations rebuild of 10000 instances / BuildDesignation in a bare loop = %.2f (goal <= 2)\n",
        collector.ratio("names", "names_raw"));
    // The actions were built on a bare pointer to the space, so they go before it.
    d.actions.reset();
    d.space.reset();
    return 0;
}
