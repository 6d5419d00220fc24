#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Keeps each benchmark's time per iteration, by benchmark name (the fastest of its repetitions), so
// that a program can print the ratios of its runs after them.
class RunTimes : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations <= 0 || r.run_type != Run::RT_Iteration)
                continue;
            const double t = r.real_accumulated_time / double(r.iterations);
            const auto [it, fresh] = seconds.emplace(r.run_name.function_name, t);
            if (!fresh && t < it->second)
                it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of one run over the time of another (0 when the other did not run).
    double ratio(const std::string& measured, const std::string& baseline) {
        const double base = seconds[baseline];
        return base > 0 ? seconds[measured] / base : 0.0;
    }
};

using BenchCases = std::vector<std::pair<const char*, void (*)(benchmark::State&)>>;

// Runs each benchmark `iterations` times per repetition, three repetitions, into the collector (which
// keeps the fastest repetition of each). With several `rounds` the cases take turns, so that a burst of
// other load on the machine falls on both sides of a ratio rather than on one.
inline void RunRepeated(const BenchCases& cases, int iterations, RunTimes& collector, int rounds = 1) {
    for (int round = 0; round < rounds; ++round)
        for (const auto& [name, function] : cases)
            benchmark::RegisterBenchmark(name, function)
                ->Iterations(iterations)
                ->Repetitions(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks(&collector);
}

// Runs the benchmarks taking turns, `rounds` times over, each time the fastest of three repetitions:
// the machine's other load only ever adds time, and comes and goes. Returns the fastest time per
// iteration of each, by name.
inline std::map<std::string, double>
RunInTurns(const std::vector<std::pair<const char*, void (*)(benchmark::State&)>>& cases, int rounds) {
    for (int round = 0; round < rounds; ++round)
        for (const auto& [name, function] : cases)
            benchmark::RegisterBenchmark(name, function)
                ->Repetitions(3)
                ->MinTime(0.05)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    return times.seconds;
}
