#pragma once
// What every benchmark program here shares: the fastest of its repetitions per benchmark, from which
// the ratios against the baselines are printed.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the fastest repetition of each benchmark, by name: on a machine busy with other work the
// fastest run is the one least disturbed, for the layer and for its baseline alike.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min" && r.iterations > 0)
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Registers the "min" statistic that Collector reads, over the given number of repetitions.
inline benchmark::internal::Benchmark* fastestOf(benchmark::internal::Benchmark* b, int repetitions = 5) {
    return b->Repetitions(repetitions)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

} // namespace bench
