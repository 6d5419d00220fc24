// Masking secrets in trace and log text, against a hand-written loop that copies the same text once.
// The masking runs on every trace and log line, so it must stay a small constant factor of a copy
// however many password items the text holds. Prints the ratio after the benchmarks.
#include "bench/RunTimes.h"
#include "platform/system/SecretMask.h"

#include <cstdio>

namespace {

// About 280 kB of trace text, a password item on every line.
QString traceText() {
    QString text;
    for (int i = 0; text.size() < 280 * 1024; ++i)
        text +=
            QStringLiteral("Provider=LCPI.IBProvider.3;Password=secret%1;User ID=sysdba;Location=db%1.fdb\n")
                .arg(i);
    return text;
}

const QString& text() {
    static const QString t = traceText();
    return t;
}

void copyRaw(benchmark::State& state) {
    for (auto _ : state) {
        QString out;
        out.reserve(text().size());
        for (const QChar c : text())
            out += c;
        benchmark::DoNotOptimize(out);
    }
}

void mask(benchmark::State& state) {
    for (auto _ : state) {
        QString out = platform::maskSecrets(text());
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("copy_raw", copyRaw)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("mask", mask)->Unit(benchmark::kMicrosecond)->UseRealTime();
    RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double raw = collector.seconds["copy_raw"];
    std::printf("\nmask %lld kB of trace text with a password on every line / copy loop = %.2f (goal <= 5)\n",
                static_cast<long long>(text().size() / 1024),
                raw > 0 ? collector.seconds["mask"] / raw : 0.0);
    return 0;
}
