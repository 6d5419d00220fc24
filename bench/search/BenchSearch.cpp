// The catalogue search on a large catalogue against bare query loops over the same rows: the scope of
// sortament instances under a top material group (the group's tree, then the relation between
// instances and vodudorud filtered in the program), and the projection of the group onto its
// instances in blocks of 250 ids. The catalogue (1,110 groups, 100,000 vodudorud, 5,000 sortaments with
// 4 vodudorud and 2 instances per pair) is written once by the large-catalogue generator and kept in
// the build tree. Prints the ratios after the benchmarks.
#include "Client/core/DialogService.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/FastObjectsAccess.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/upgrade/StructureViews.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/access/Admin.h"
#include "bench/RunTimes.h"
#include "platform/objectsystem/persist/Mapping.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/LargeCatalogue.h"

#include <QApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kBlock = 250;

struct Data {
    QString path;
    testsupport::LargeCatalogue content;
    std::unique_ptr<TObjectSpace> space;
    qint32 group = 0;
    int materialGroupType = 0;
    int expected = 0;
};

Data* data = nullptr;

QString marks(int n) {
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << "?";
    return m.join(',');
}

QSqlDatabase rawDb() {
    return data->space->Connection();
}

// The ids under the group at any depth, as the tree manager asks for them: groups level by level, then
// the elements of every group found.
void treeIds(const QSqlDatabase& db, QList<qint32> parents, QList<qint32>& groups, QList<qint32>& elements) {
    while (!parents.isEmpty()) {
        QList<qint32> below;
        for (int i = 0; i < parents.size(); i += kBlock) {
            const QList<qint32> part = parents.mid(i, kBlock);
            QSqlQuery q(db);
            q.prepare(QString("SELECT BOLD_ID FROM ABSTREENODE WHERE BOLD_TYPE=%1 AND PARTOF IN (%2)")
                          .arg(data->materialGroupType)
                          .arg(marks(int(part.size()))));
            for (int k = 0; k < part.size(); ++k)
                q.bindValue(k, part[k]);
            q.exec();
            while (q.next())
                below << q.value(0).toInt();
            QSqlQuery m(db);
            m.prepare(
                QString("SELECT BOLD_ID FROM MATERIAL WHERE PARTOF IN (%1)").arg(marks(int(part.size()))));
            for (int k = 0; k < part.size(); ++k)
                m.bindValue(k, part[k]);
            m.exec();
            while (m.next())
                elements << m.value(0).toInt();
        }
        groups << below;
        parents = below;
    }
}

int scopeRaw() {
    QList<qint32> groups{data->group}, elements;
    treeIds(rawDb(), {data->group}, groups, elements);
    QSet<qint32> scope(groups.begin(), groups.end());
    for (qint32 id : elements)
        scope.insert(id);
    QSqlQuery q(rawDb());
    q.setForwardOnly(true);
    q.exec(
        "SELECT SORTAMENTEX.BOLD_ID, MATERIAL.BOLD_ID FROM MATERIAL INNER JOIN (SORTAMENTMATERIAL INNER JOIN "
        "SORTAMENTEX ON SORTAMENTMATERIAL.BOLD_ID=SORTAMENTEX.SORTAMENTMATERIAL) ON "
        "MATERIAL.BOLD_ID=SORTAMENTMATERIAL.MATERIAL");
    QSet<qint32> found;
    while (q.next())
        if (scope.contains(q.value(1).toInt()))
            found.insert(q.value(0).toInt());
    return int(found.size());
}

int scopeSearch() {
    TqorSearch search(*data->space, 0);
    search.SetObjectKind(6);
    search.SetRootNode(data->space->SystemPersistence()->fetchId(data->group));
    search.Execute();
    return search.Result().Count();
}

int projectRaw() {
    QList<qint32> groups, elements;
    treeIds(rawDb(), {data->group}, groups, elements);
    QSet<qint32> found;
    for (int i = 0; i < elements.size(); i += kBlock) {
        const QList<qint32> part = elements.mid(i, kBlock);
        QStringList ids;
        for (qint32 id : part)
            ids << QString::number(id);
        QSqlQuery q(rawDb());
        q.setForwardOnly(true);
        q.exec(QString("SELECT SORTAMENTEX.BOLD_ID FROM MATERIAL, SORTAMENTMATERIAL, SORTAMENTEX WHERE "
                       "(MATERIAL.BOLD_ID IN (%1)) AND (SORTAMENTMATERIAL.MATERIAL=MATERIAL.BOLD_ID) AND "
                       "(SORTAMENTEX.SORTAMENTMATERIAL=SORTAMENTMATERIAL.BOLD_ID)")
                   .arg(ids.join(',')));
        while (q.next())
            found.insert(q.value(0).toInt());
    }
    return int(found.size());
}

int projectFast() {
    TFastSortamentEx access(*data->space->SystemPersistence(), data->space->Connection());
    TObjectIdList ids;
    access.FillIds(data->space->SystemPersistence()->fetchId(data->group), ids, {}, nullptr);
    QSet<qint32> found(ids.Ids().begin(), ids.Ids().end());
    return int(found.size());
}

// Raw cases read rows only; search cases get a new session (nothing loaded) outside the timing.
template <int (*Work)()> void rawCase(benchmark::State& state) {
    Work();
    for (auto _ : state)
        if (Work() != data->expected)
            state.SkipWithError("instances missing");
}

template <int (*Work)()> void searchCase(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        data->space->Reconnect();
        state.ResumeTiming();
        if (Work() != data->expected)
            state.SkipWithError("instances missing");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterQorPatchClasses();
    TdmAdmin::Create();
    TTestDialogService dialogs;
    Data d;
    data = &d;
    try {
        testsupport::LargeCatalogueSizes sizes;
        sizes.sortaments = 5000;
        sizes.pairsPerSortament = 4;
        sizes.instancesPerPair = 2;
        const auto mapping = osys::persist::Mapping::of(LoadBusinessClassesModel());
        QSqlDatabase db;
        d.content =
            testsupport::OpenLargeCatalogueFile(VD_BENCH_DATA_DIR, "bench_search_make", *mapping, sizes, &db,
                                                [](QSqlDatabase& made) { CreateCurrentStructure(made); });
        d.path = db.databaseName();
        d.materialGroupType = mapping->of(mapping->model().findClass("MaterialGroup"))->typeCode;
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", e.what());
        return 1;
    }
    QSqlDatabase::removeDatabase("bench_search_make");
    d.group = d.content.materialGroups.At(0);
    d.space = std::make_unique<TObjectSpace>();
    d.space->SetConnectionStringSource([&] { return "Provider=SQLite;Data Source=" + d.path; });
    if (!d.space->ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the catalogue: %s\n",
                     qPrintable(dialogs.MessageTexts().join('\n')));
        return 1;
    }
    d.expected = scopeRaw();
    if (projectRaw() != d.expected || scopeSearch() != d.expected || projectFast() != d.expected) {
        std::fprintf(stderr, "the search and the bare loops disagree\n");
        return 1;
    }
    for (const auto& [name, function] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"scope_raw", rawCase<scopeRaw>},
             {"scope_search", searchCase<scopeSearch>},
             {"project_raw", rawCase<projectRaw>},
             {"project_fast", searchCase<projectFast>}})
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(3)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n");
    std::printf("Scope of %d instances under a top material group / bare query loop = %.2f (goal <= 2)\n",
                d.expected, collector.ratio("scope_search", "scope_raw"));
    std::printf(
        "Projection of a top material group onto %d instances / bare query loop in blocks of %d = %.2f "
        "(goal <= 2)\n",
        d.expected, kBlock, collector.ratio("project_fast", "project_raw"));
    d.space.reset();
    return 0;
}
