#pragma once

// What every benchmark program shares: opening a database of either engine, registering its cases per
// engine; RunTimes keeps the time of each run so the ratios can be printed after the runs.

#include "bench/RunTimes.h"
#include "platform/sql/SQLiteCollations.h"
#include "platform/sql/SqlEngine.h"
#include "testsupport/FirebirdTestDb.h"

#include <QSqlDatabase>
#include <QString>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A SQLite file with the program's collations, or a database created on the Firebird test server.
inline QSqlDatabase openDb(platform::sql::Engine engine, const QString& connection, const QString& path) {
    if (engine == platform::sql::Engine::Firebird) {
        testsupport::openFirebirdConnection(connection, path);
        return QSqlDatabase::database(connection);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
    db.setDatabaseName(path);
    if (!db.open() || !platform::sql::registerSQLiteCollations(db))
        throw std::runtime_error("cannot open " + path.toStdString());
    return db;
}

// Registers every case for the data of every engine (each with a name) as "<case><engine name>", timed
// in milliseconds of real time over a fixed number of iterations, repeated: RunTimes keeps the fastest
// repetition, the one least disturbed by other work on the machine, for the layer and its baseline alike.
template <typename Data>
void registerCases(const std::vector<std::pair<const char*, void (*)(benchmark::State&, Data*)>>& cases,
                   const std::vector<std::unique_ptr<Data>>& engines, int iterations, int repetitions = 1) {
    for (const auto& data : engines)
        for (const auto& [name, function] : cases)
            benchmark::RegisterBenchmark((name + data->name.toStdString()).c_str(), function, data.get())
                ->Iterations(iterations)
                ->Repetitions(repetitions)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

} // namespace bench
