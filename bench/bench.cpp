// Per-bar cost of the shipped library against two yardsticks over the same
// arrays, measured in one process: a plain streaming pass, and the plain
// one-pass loop of the rules. Absolute times drift from run to run
// on shared machines; the ratio to the pass of the same run is the figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cases.h"
#include "host_loader.h"
#include "model.h"
#include "plain.h"
#include "series.h"
#include "stream.h"

namespace {

using Kernel = void (*)(const float *, const float *, double ticks,
                        std::int32_t, float *);

MorvalenFn gLibrary;

void callLibrary(const float *h, const float *l, double ticks, std::int32_t n,
                 float *out) {
    gLibrary(h, l, nullptr, static_cast<float>(ticks), kTick, n, out);
}

void callStream(const float *h, const float *l, double, std::int32_t n,
                float *out) {
    runStreamPass(h, l, n, out);
}

void callPlain(const float *h, const float *l, double ticks, std::int32_t n,
               float *out) {
    // The entry point's product of the two factors.
    runPlainLoop(h, l, model::reversalAmount(static_cast<float>(ticks), kTick),
                 n, out);
}

void callModel(const float *h, const float *l, double ticks, std::int32_t n,
               float *out) {
    model::zigzag(h, l, model::reversalAmount(static_cast<float>(ticks), kTick),
                  n, out);
}

struct Entry {
    std::string name;
    std::int32_t bars;
    std::string baseline;  // the streaming pass of the same size
    std::string library;   // for the model: the library on the same input
    std::string plain;     // the plain loop on the same input
};

std::vector<Entry> gEntries;

// Short calls go through `windows` consecutive stretches of the series in
// turn. Called on the same few bars again and again, the branch predictor
// learns them by heart and the call looks cheaper than any host would see.
void add(const std::string &name, Kernel kernel, const Series *series,
         std::int32_t bars, double ticks, const std::string &baseline,
         const std::string &library = "", std::int32_t windows = 1,
         const std::string &plain = "") {
    gEntries.push_back({name, bars, baseline, library, plain});
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State &state) {
            std::vector<float> out(static_cast<std::size_t>(bars), 0.0f);
            std::int32_t window = 0;
            for (auto _ : state) {
                const std::size_t at = static_cast<std::size_t>(window) * bars;
                kernel(series->highs.data() + at, series->lows.data() + at,
                       ticks, bars, out.data());
                if (++window == windows) window = 0;
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations() * bars);
            state.counters["ns/bar"] = benchmark::Counter(
                static_cast<double>(bars) * 1e-9,
                benchmark::Counter::kIsIterationInvariantRate |
                    benchmark::Counter::kInvert);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Keeps the time per bar of every benchmark: each repetition's, or the
// median that Google Benchmark computed when only aggregates are reported.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            auto counter = r.counters.find("ns/bar");
            if (counter == r.counters.end()) continue;
            // Real-time runs carry a "/real_time" suffix.
            std::string name = r.run_name.str();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(),
                             suffix) == 0)
                name.resize(name.size() - suffix.size());
            if (r.run_type == Run::RT_Iteration)
                repetitions_[name].push_back(counter->second.value);
            else if (r.aggregate_name == "median")
                medians_[name] = counter->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double median(const std::string &name) const {
        auto m = medians_.find(name);
        if (m != medians_.end()) return m->second;
        auto it = repetitions_.find(name);
        if (it == repetitions_.end() || it->second.empty()) return 0;
        return ::median(it->second);
    }

private:
    std::map<std::string, std::vector<double>> repetitions_;
    std::map<std::string, double> medians_;
};

void printSummary(const Collector &c) {
    std::printf("\nMedian per bar; ratios to the streaming pass of the same "
                "size and to the plain loop on the same input, in this run\n");
    std::printf("%-28s %10s %10s %10s %10s %12s\n", "benchmark", "bars",
                "ns/bar", "x stream", "x plain", "x library");
    for (const Entry &e : gEntries) {
        const double t = c.median(e.name);
        if (t == 0) continue;
        const double base = c.median(e.baseline);
        std::printf("%-28s %10d %10.3f", e.name.c_str(), e.bars, t);
        if (base > 0) std::printf(" %10.2f", t / base);
        else std::printf(" %10s", "-");
        const double plain = e.plain.empty() ? 0 : c.median(e.plain);
        if (plain > 0) std::printf(" %10.2f", t / plain);
        else std::printf(" %10s", "-");
        const double lib = e.library.empty() ? 0 : c.median(e.library);
        if (lib > 0) std::printf(" %12.1f", t / lib);
        std::printf("\n");
    }
    // All three go over the same first 1,000,000 bars of the walk, so that
    // the caches treat them alike. Where the system cannot say whether AVX
    // may be used, only the long call takes it, and the 20,000-bar calls show
    // what the shorter ones cost with the same build.
    const double chart = c.median("library/walk20/1000");
    const double medium = c.median("library/walk20/20000");
    const double large = c.median("library/walk20/1000000");
    if (chart > 0 && medium > 0 && large > 0)
        std::printf("\nOver the same bars, per bar: 1,000-bar calls / "
                    "20,000-bar calls: %.2f; 1,000-bar calls / one "
                    "1,000,000-bar call: %.2f\n",
                    chart / medium, chart / large);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::string error;
    gLibrary = loadMorvalen(&error);
    if (!gLibrary) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    static const Workloads w;
    w.describe(stdout);
    auto stream = [](std::int32_t n) {
        return "stream/" + std::to_string(n);
    };
    // The library and the plain loop on each input, side by side, after the
    // streaming pass of each size.
    std::int32_t passBars = 0;
    for (const Input &in : w.inputs()) {
        if (in.bars != passBars) {
            passBars = in.bars;
            add(stream(in.bars), callStream, in.series, in.bars, 0,
                stream(in.bars), "", in.windows);
        }
        const std::string tail = std::string(in.name) + "/" + std::to_string(in.bars);
        add("plain/" + tail, callPlain, in.series, in.bars, in.ticks,
            stream(in.bars), "", in.windows);
        add("library/" + tail, callLibrary, in.series, in.bars, in.ticks,
            stream(in.bars), "", in.windows, "plain/" + tail);
    }
    add("model/walk20/1000000", callModel, &w.walk, kMillion, 20,
        stream(kMillion), "library/walk20/1000000");
    add("model/walk200/1000000", callModel, &w.walk, kMillion, 200,
        stream(kMillion), "library/walk200/1000000");
    add("model/rising/20000", callModel, &w.up, kTrend, 20, stream(kTrend),
        "library/rising/20000");
    // No pass of its own: it is there to be set against the calls of the
    // other sizes over the same bars, in the summary.
    add("library/walk20/20000", callLibrary, &w.walk, kTrend, 20, "", "",
        kMillion / kTrend);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    printSummary(collector);
    return 0;
}
