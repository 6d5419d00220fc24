// Fetching catalogue objects by SQL against bare QSqlQuery loops over the same rows: the fetcher's
// FetchObjects of 100k ids, FillObjectListOf the statement of every row of the class (fetch-all, 100k
// rows, against the one statement a developer would write for those rows, each column read into a value
// of its type), and the tree manager's recursive GetChildObjects over a tree of about 100k elements. Runs
// on a SQLite file, and on the Firebird test server when VD_FB_PORT is set. Prints the ratios after the
// benchmarks.
#include "Client/base/db/BoldADOFetch.h"
#include "Client/model/BusinessClassesModel.h"
#include "bench/BenchSupport.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/IdCounter.h"
#include "testsupport/catalogue/LargeCatalogue.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace osys;
using platform::sql::Engine;

namespace {

constexpr int kMaterials = 100000;
constexpr int kFanOut = 10; // 10 top groups, 10 below each, 10 below those: 1110 groups
constexpr int kLevels = 3;
constexpr int kBlock = 250;
constexpr int kMaterialType = 28;
constexpr int kGroupType = 33;

struct Bench {
    QString name;
    Engine engine;
    QSqlDatabase db;
    std::shared_ptr<const Model> model;
    std::shared_ptr<const persist::Mapping> mapping;
    TObjectIdList materialIds;
    int groups = 0;
    QString materialSelect, groupSelect;      // every column, as the persistence reads them
    std::vector<AttributeType> materialTypes; // by column of materialSelect: the type of its values
};

const persist::Table& tableNamed(const persist::Mapping& mapping, const QString& name) {
    for (const persist::Table& t : mapping.tables())
        if (t.name == name)
            return t;
    throw std::runtime_error("no table " + name.toStdString());
}

QString selectOf(const persist::Table& table) {
    QStringList names;
    for (const persist::Column& c : table.columns)
        names << c.name;
    return QString("SELECT %1 FROM %2").arg(names.join(','), table.name);
}

std::unique_ptr<Bench> prepare(const QString& name, Engine engine, const QString& path) {
    auto b = std::make_unique<Bench>();
    b->name = name;
    b->engine = engine;
    b->model = LoadBusinessClassesModel();
    b->mapping = persist::Mapping::of(b->model);
    b->db = bench::openDb(engine, name, path);
    persist::createSchema(b->db, *b->mapping, 1);
    const persist::Table& groups = tableNamed(*b->mapping, "ABSTREENODE");
    const persist::Table& materials = tableNamed(*b->mapping, "MATERIAL");
    b->groupSelect = selectOf(groups);
    b->materialSelect = selectOf(materials);
    for (const persist::Column& c : materials.columns)
        b->materialTypes.push_back(c.role == persist::ColumnRole::Attribute ? c.type
                                                                            : AttributeType::Integer);

    testsupport::LargeCatalogueSizes sizes;
    sizes.fanOut = kFanOut;
    sizes.levels = kLevels;
    sizes.materials = kMaterials;
    const testsupport::LargeCatalogue content = testsupport::WriteLargeCatalogue(b->db, *b->mapping, sizes);
    b->materialIds = content.materials;
    b->groups = content.groups();
    return b;
}

// A new session in which nothing is loaded.
struct Session {
    std::unique_ptr<ObjectSpace> space;
    std::unique_ptr<persist::Persistence> store;
    explicit Session(Bench* b)
        : space(std::make_unique<ObjectSpace>(b->model)),
          store(std::make_unique<persist::Persistence>(*space, b->db, b->mapping)) {}
    ~Session() {
        store.reset();
        space.reset();
    }
};

// Reads every column of the rows a statement gives, as a loop over a query does.
qint64 readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& binds, int* rows,
                std::vector<int>* ids = nullptr) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int k = 0; k < binds.size(); ++k)
        q.bindValue(k, binds[k]);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    const int columns = q.record().count();
    qint64 sum = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            sum += q.value(c).toString().size();
        if (ids)
            ids->push_back(q.value(0).toInt());
        ++*rows;
    }
    return sum;
}

QString marks(int n) {
    QString s = "?";
    for (int i = 1; i < n; ++i)
        s += ",?";
    return s;
}

// The rows of the 100k materials in blocks of 250 ids; returns the rows read.
int blocksRaw(Bench* b) {
    const std::vector<qint32>& ids = b->materialIds.Ids();
    const QString select = b->materialSelect + " WHERE BOLD_ID IN (%1)";
    int rows = 0;
    qint64 sum = 0;
    for (size_t i = 0; i < ids.size(); i += kBlock) {
        const size_t end = std::min(ids.size(), i + kBlock);
        QVariantList binds;
        for (size_t k = i; k < end; ++k)
            binds << ids[k];
        sum += readRows(b->db, select.arg(marks(int(end - i))), binds, &rows);
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

// Every material row in one statement, each column read into a value of its type and kept, as the
// objects keep theirs: what a developer would write to have all rows of the class in memory.
int fillRaw(Bench* b) {
    QSqlQuery q(b->db);
    q.setForwardOnly(true);
    if (!q.exec(b->materialSelect + QString(" WHERE BOLD_TYPE=%1").arg(kMaterialType)))
        throw std::runtime_error(q.lastError().text().toStdString());
    const std::vector<AttributeType>& types = b->materialTypes;
    std::vector<Value> values;
    values.reserve(size_t(kMaterials) * types.size());
    int rows = 0;
    while (q.next()) {
        for (size_t c = 0; c < types.size(); ++c) {
            const QVariant v = q.value(int(c));
            if (v.isNull()) {
                values.push_back(Value());
                continue;
            }
            switch (types[c]) {
            case AttributeType::Boolean:
                values.push_back(Value::boolean(v.toLongLong() != 0));
                break;
            case AttributeType::Integer:
                values.push_back(Value::integer(v.toInt()));
                break;
            case AttributeType::Double:
                values.push_back(Value::real(v.toDouble()));
                break;
            case AttributeType::String:
                values.push_back(Value::string(v.toString()));
                break;
            case AttributeType::Blob:
                values.push_back(Value::blob(v.toByteArray()));
                break;
            case AttributeType::DateTime:
                values.push_back(Value::dateTime(v.toDateTime()));
                break;
            }
        }
        ++rows;
    }
    benchmark::DoNotOptimize(values.data());
    return rows;
}

// The same PARTOF queries as the tree manager, in the same order: under each set of parents the groups,
// everything below them, then the elements; blocks of 250 parents.
void treeRawLevel(Bench* b, const std::vector<int>& parents, int* rows, qint64* sum) {
    std::vector<int> groups;
    for (size_t i = 0; i < parents.size(); i += kBlock) {
        const size_t end = std::min(parents.size(), i + kBlock);
        QVariantList binds(parents.begin() + qsizetype(i), parents.begin() + qsizetype(end));
        *sum += readRows(
            b->db,
            b->groupSelect +
                QString(" WHERE BOLD_TYPE=%1 AND (PARTOF IN (%2))").arg(kGroupType).arg(marks(int(end - i))),
            binds, rows, &groups);
    }
    if (!groups.empty())
        treeRawLevel(b, groups, rows, sum);
    for (size_t i = 0; i < parents.size(); i += kBlock) {
        const size_t end = std::min(parents.size(), i + kBlock);
        QVariantList binds(parents.begin() + qsizetype(i), parents.begin() + qsizetype(end));
        *sum +=
            readRows(b->db, b->materialSelect + QString(" WHERE (PARTOF IN (%1))").arg(marks(int(end - i))),
                     binds, rows);
    }
}

int treeRaw(Bench* b) {
    int rows = 0;
    qint64 sum = 0;
    treeRawLevel(b, {-1}, &rows, &sum);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// The objects of the same rows, each returning how many it gave.
int fetchObjects(Bench* b, persist::Persistence& store) {
    ObjectList list(b->model->findClass("Material"));
    TBoldADOFetcher fetcher(store, b->db);
    fetcher.FetchObjects("MATERIAL", list, b->materialIds);
    return list.count();
}

int fillObjectList(Bench* b, persist::Persistence& store) {
    ObjectList list(b->model->findClass("Material"));
    TBoldADOSQLDirect sql(store, b->db);
    sql.FillObjectListOf(list, {kMaterialType}, "SELECT BOLD_ID, BOLD_TYPE FROM MATERIAL");
    return list.count();
}

int treeObjects(Bench* b, persist::Persistence& store) {
    ObjectList list;
    TAbsTreeManager tree(store);
    tree.GetChildObjects(b->model->findClass("MaterialGroup"), b->model->findClass("Material"),
                         tsGroups | tsElements, true, nullptr, list);
    return list.count();
}

// Each case runs once untimed first: otherwise whichever case came first would also pay for growing
// the heap to 100k objects (that alone moved a ratio from 1.4 to 3.5 in a trial). Object cases get a new
// session, outside the timing, for every run. Each case is repeated three times and the fastest
// repetition counts, for the cases and their baselines alike: on a shared machine one run alone moved
// the fill's ratio from 1.55 to 2.14.
template <int (*Work)(Bench*)> void rawCase(benchmark::State& state, Bench* b) {
    Work(b);
    for (auto _ : state)
        if (Work(b) < kMaterials)
            state.SkipWithError("rows missing");
}

template <int (*Work)(Bench*, persist::Persistence&)> void objectsCase(benchmark::State& state, Bench* b) {
    Work(b, *Session(b).store);
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>(b);
        state.ResumeTiming();
        const int n = Work(b, *session->store);
        state.PauseTiming();
        if (n < kMaterials)
            state.SkipWithError("objects missing");
        session.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Bench>> benches;
    try {
        benches.push_back(prepare("SQLite", Engine::SQLite, dir.filePath("catalogue.db")));
        if (testsupport::FirebirdServer::available())
            benches.push_back(
                prepare("Firebird", Engine::Firebird, testsupport::createFirebirdDatabase("bench_core")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the databases: %s\n", e.what());
        return 1;
    }
    bench::registerCases<Bench>({{"blocks_raw/", rawCase<blocksRaw>},
                                 {"fetch_objects/", objectsCase<fetchObjects>},
                                 {"fill_raw/", rawCase<fillRaw>},
                                 {"fill_object_list/", objectsCase<fillObjectList>},
                                 {"tree_raw/", rawCase<treeRaw>},
                                 {"tree_objects/", objectsCase<treeObjects>}},
                                benches, 3, 3);
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n");
    for (const auto& b : benches) {
        const std::string n = b->name.toStdString();
        auto ratio = [&](const char* what, const char* raw) {
            return collector.ratio(std::string(what) + "/" + n, std::string(raw) + "/" + n);
        };
        std::printf(
            "%s: FetchObjects %d ids into objects / bare query loop in blocks of %d = %.2f (goal <= 2)\n",
            n.c_str(), kMaterials, kBlock, ratio("fetch_objects", "blocks_raw"));
        std::printf("%s: FillObjectListOf the whole class (fetch-all) over %d rows / one bare statement "
                    "reading the same columns into values = %.2f (goal <= 1.5)\n",
                    n.c_str(), kMaterials, ratio("fill_object_list", "fill_raw"));
        std::printf(
            "%s: GetChildObjects recursive over %d elements / bare PARTOF query loop = %.2f (goal <= 2)\n",
            n.c_str(), kMaterials + b->groups, ratio("tree_objects", "tree_raw"));
    }
    QStringList files;
    for (const auto& b : benches)
        if (b->engine == Engine::Firebird)
            files << b->db.databaseName();
    for (const auto& b : benches)
        b->db.close();
    benches.clear();
    for (const QString& f : files)
        QFile::remove(f);
    return 0;
}
