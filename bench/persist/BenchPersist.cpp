// Loading and saving objects against bare QSqlQuery loops over the same rows, and the memory an object
// takes beyond its values. Runs on a SQLite file, and on the Firebird test server when VD_FB_PORT is
// set. Prints the ratios after the benchmarks.
#include "bench/BenchSupport.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/IdCounter.h"
#include "platform/system/HeapPolicy.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/objectsystem/TestModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>

using namespace osys;
using platform::sql::Engine;

namespace {

constexpr int kLoadRows = 100000;
constexpr int kSaveObjects = 10000;
constexpr int kGroups = 10;
constexpr int kRounds = 9;

// One engine: a database with 100k materials to load and an empty one to save into.
struct Bench {
    QString name;
    Engine engine;
    QSqlDatabase loadDb, saveDb;
    std::shared_ptr<const persist::Mapping> mapping;
    QString materialSelect;
    int firstSaveId = 0;
};

// The values a material row holds (the same for the raw inserts and the objects).
QVariantList materialValues(int i, int group) {
    return {QString("Материал %1").arg(i),
            QString("M-%1").arg(i),
            0,
            group,
            7.8 + i % 10,
            i % 2,
            QVariant(),
            i % 100};
}

std::unique_ptr<Bench> prepare(const QString& name, Engine engine, const QString& loadPath,
                               const QString& savePath) {
    auto b = std::make_unique<Bench>();
    b->name = name;
    b->engine = engine;
    b->mapping = persist::Mapping::of(test::testModel());
    b->loadDb = bench::openDb(engine, name + "_load", loadPath);
    b->saveDb = bench::openDb(engine, name + "_save", savePath);
    persist::createSchema(b->loadDb, *b->mapping, 1);
    persist::createSchema(b->saveDb, *b->mapping, 1);
    const persist::Table* material = nullptr;
    for (const persist::Table& t : b->mapping->tables())
        if (t.name == "MATERIAL")
            material = &t;
    QStringList columns;
    for (const persist::Column& c : material->columns)
        columns << c.name;
    b->materialSelect = QString("SELECT %1 FROM MATERIAL").arg(columns.join(','));

    // 100k materials in ten groups.
    const int first = platform::sql::reserveIds(b->loadDb, kGroups + kLoadRows);
    if (!b->loadDb.transaction())
        throw std::runtime_error("no transaction");
    QSqlQuery object(b->loadDb), group(b->loadDb), row(b->loadDb);
    object.prepare("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (?, ?)");
    group.prepare("INSERT INTO TREENODE (BOLD_ID, BOLD_TYPE, NAME, CODE, OPTIONS, PARTOF) VALUES (?, 14, ?, "
                  "'', 0, -1)");
    row.prepare("INSERT INTO MATERIAL (" + columns.join(',') + ") VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int g = 0; g < kGroups; ++g) {
        object.bindValue(0, first + g);
        object.bindValue(1, 14);
        group.bindValue(0, first + g);
        group.bindValue(1, QString("Группа %1").arg(g));
        if (!object.exec() || !group.exec())
            throw std::runtime_error(group.lastError().text().toStdString());
    }
    for (int i = 0; i < kLoadRows; ++i) {
        const int id = first + kGroups + i;
        object.bindValue(0, id);
        object.bindValue(1, 15);
        row.bindValue(0, id);
        row.bindValue(1, 15);
        const QVariantList values = materialValues(i, first + i % kGroups);
        for (int k = 0; k < values.size(); ++k)
            row.bindValue(k + 2, values[k]);
        if (!object.exec() || !row.exec())
            throw std::runtime_error(row.lastError().text().toStdString());
    }
    if (!b->loadDb.commit())
        throw std::runtime_error("commit");
    return b;
}

// ---- loading ----

void loadRaw(benchmark::State& state, Bench* b) {
    for (auto _ : state) {
        QSqlQuery q(b->loadDb);
        q.setForwardOnly(true);
        q.exec(b->materialSelect);
        qint64 sum = 0;
        int rows = 0;
        while (q.next()) {
            sum += q.value(0).toInt() + q.value(1).toInt() + q.value(2).toString().size() +
                   q.value(3).toString().size() + q.value(4).toInt() + q.value(5).toInt() +
                   qint64(q.value(6).toDouble()) + q.value(7).toInt() + q.value(8).toDateTime().isValid() +
                   q.value(9).toInt();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        if (rows != kLoadRows)
            state.SkipWithError("rows missing");
    }
}

void loadObjects(benchmark::State& state, Bench* b) {
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<ObjectSpace>(test::testModel());
        auto store = std::make_unique<persist::Persistence>(*space, b->loadDb, b->mapping);
        state.ResumeTiming();
        const int n = store->loadExtent(space->model().findClass("Material")).count();
        state.PauseTiming();
        if (n != kLoadRows)
            state.SkipWithError("objects missing");
        store.reset();
        space.reset();
        state.ResumeTiming();
    }
}

// ---- saving ----

void clearSaved(Bench* b) {
    platform::sql::exec(b->saveDb, "DELETE FROM MATERIAL");
    platform::sql::exec(b->saveDb, "DELETE FROM BOLD_OBJECT");
}

void saveRaw(benchmark::State& state, Bench* b) {
    std::vector<QVariantList> values;
    for (int i = 0; i < kSaveObjects; ++i)
        values.push_back(materialValues(i, -1));
    for (auto _ : state) {
        const int first = platform::sql::reserveIds(b->saveDb, kSaveObjects);
        b->saveDb.transaction();
        QSqlQuery object(b->saveDb), row(b->saveDb);
        object.prepare("INSERT INTO BOLD_OBJECT (BOLD_ID, BOLD_TYPE) VALUES (?, ?)");
        row.prepare(
            "INSERT INTO MATERIAL (BOLD_ID,BOLD_TYPE,NAME,CODE,OPTIONS,PARTOF,DENSITY,APPROVED,CERTIFIED,"
            "ABILITY) VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < kSaveObjects; ++i) {
            object.bindValue(0, first + i);
            object.bindValue(1, 15);
            row.bindValue(0, first + i);
            row.bindValue(1, 15);
            const QVariantList& v = values[size_t(i)];
            for (int k = 0; k < v.size(); ++k)
                row.bindValue(k + 2, v[k]);
            if (!object.exec() || !row.exec())
                state.SkipWithError("insert refused");
        }
        b->saveDb.commit();
        state.PauseTiming();
        object = QSqlQuery();
        row = QSqlQuery();
        clearSaved(b);
        state.ResumeTiming();
    }
}

void saveObjects(benchmark::State& state, Bench* b) {
    const Model& model = *test::testModel();
    const ClassInfo* material = model.findClass("Material");
    const int name = material->memberIndex("name"), code = material->memberIndex("code"),
              density = material->memberIndex("density"), approved = material->memberIndex("approved"),
              ability = material->memberIndex("ability"), options = material->memberIndex("options");
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<ObjectSpace>(test::testModel());
        auto store = std::make_unique<persist::Persistence>(*space, b->saveDb, b->mapping);
        for (int i = 0; i < kSaveObjects; ++i) {
            Object* o = space->create(material);
            const QVariantList v = materialValues(i, -1);
            o->setString(name, v[0].toString());
            o->setString(code, v[1].toString());
            o->setInteger(options, 0);
            o->setDouble(density, v[4].toDouble());
            o->setBoolean(approved, v[5].toInt());
            o->setInteger(ability, v[7].toInt());
        }
        state.ResumeTiming();
        store->save();
        state.PauseTiming();
        if (!space->dirtyObjects().empty())
            state.SkipWithError("objects left unsaved");
        store.reset();
        space.reset();
        clearSaved(b);
        state.ResumeTiming();
    }
}

// ---- memory ----

// The bytes the heap has handed out and not taken back, from its chunks or from blocks mapped for
// them alone. Unlike the pages held in RAM, this does not depend on how the heap's free space lies
// after the timed rounds (holes filled by one side, pages first touched by the other), so two runs
// agree; a block reserved whole counts whole, touched or not.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Bytes an object takes beyond its values: the memory of loaded objects less the memory of the same
// values kept in plain arrays, one array of member slots per row.
double bytesPerObject(Bench* b) {
    const ClassInfo* material = test::testModel()->findClass("Material");
    const int members = material->memberCount();
    const persist::ClassMap* cm = b->mapping->of(material);
    size_t valuesHeap = 0;
    {
        // One read first: the connection's page cache is then as full for both sides as after the
        // timed rounds, and neither side is charged for filling it.
        QSqlQuery warm(b->loadDb);
        warm.setForwardOnly(true);
        warm.exec(b->materialSelect);
        while (warm.next()) {
        }
    }
    {
        std::vector<std::unique_ptr<Value[]>> rows;
        rows.reserve(kLoadRows);
        const size_t before = heapInUse();
        QSqlQuery q(b->loadDb);
        q.setForwardOnly(true);
        q.exec(b->materialSelect);
        while (q.next()) {
            auto held = std::make_unique<Value[]>(size_t(members));
            for (size_t j = 2; j < cm->memberOfColumn.size(); ++j) {
                const int no = cm->memberOfColumn[j];
                const MemberInfo* mi = material->member(no);
                const QVariant v = q.value(int(j));
                if (mi->isAttribute() && !v.isNull())
                    held[size_t(no)] = mi->type == AttributeType::String   ? Value::string(v.toString())
                                       : mi->type == AttributeType::Double ? Value::real(v.toDouble())
                                                                           : Value::integer(v.toInt());
            }
            rows.push_back(std::move(held));
        }
        q = QSqlQuery();
        valuesHeap = heapInUse() - before - rows.capacity() * sizeof(void*);
    }
    ObjectSpace space(test::testModel());
    persist::Persistence store(space, b->loadDb, b->mapping);
    const size_t before = heapInUse();
    const int n = store.loadExtent(material).count();
    const size_t objectsHeap = heapInUse() - before;
    return (double(objectsHeap) - double(valuesHeap)) / n;
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps freed memory as the program does (Client/app/main.cpp).
    platform::system::KeepFreedHeapMemory();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Bench>> benches;
    try {
        benches.push_back(
            prepare("SQLite", Engine::SQLite, dir.filePath("load.db"), dir.filePath("save.db")));
        if (testsupport::FirebirdServer::available())
            benches.push_back(prepare("Firebird", Engine::Firebird,
                                      testsupport::createFirebirdDatabase("bench_load"),
                                      testsupport::createFirebirdDatabase("bench_save")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the databases: %s\n", e.what());
        return 1;
    }
    // The cases take turns, round after round, and each keeps its fastest run: the machine's other
    // load only ever adds time, and comes and goes.
    for (int round = 0; round < kRounds; ++round)
        bench::registerCases<Bench>({{"load_raw/", loadRaw},
                                     {"load_objects/", loadObjects},
                                     {"save_raw/", saveRaw},
                                     {"save_objects/", saveObjects}},
                                    benches, 1, 1);
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n");
    for (const auto& b : benches) {
        const std::string n = b->name.toStdString();
        auto ratio = [&](const char* what) {
            return collector.ratio(std::string(what) + "_objects/" + n, std::string(what) + "_raw/" + n);
        };
        std::printf("%s: load %d rows into objects / bare query loop = %.2f (goal <= 1.5)\n", n.c_str(),
                    kLoadRows, ratio("load"));
        std::printf("%s: save %d new objects / raw prepared inserts = %.2f (goal <= 1.3)\n", n.c_str(),
                    kSaveObjects, ratio("save"));
    }
    std::printf("memory per loaded object beyond its values: %.1f bytes (goal <= 100)\n",
                bytesPerObject(benches.front().get()));
    // The Firebird databases live in the server's folder: they go with the run.
    QStringList files;
    for (const auto& b : benches)
        if (b->engine == Engine::Firebird)
            files << b->loadDb.databaseName() << b->saveDb.databaseName();
    for (const auto& b : benches) {
        b->loadDb.close();
        b->saveDb.close();
    }
    benches.clear();
    for (const QString& f : files)
        QFile::remove(f);
    return 0;
}
