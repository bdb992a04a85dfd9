// Per-bar cost of the shipped library against two yardsticks over the same
// arrays, measured in one process: a plain streaming pass, and the plain
// one-pass loop of the rules. Absolute times drift from run to run
// on shared machines; the ratio to the pass of the same run is the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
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

using Kernel = void (*)(const Call &, float *);

MorvalenFn gLibrary;

void callLibrary(const Call &c, float *out) {
    gLibrary(c.highs, c.lows, nullptr, c.ticks, c.tickValue, c.bars, out);
}

void callStream(const Call &c, float *out) { runStreamPass(c.highs, c.lows, c.bars, out); }

void callPlain(const Call &c, float *out) {
    runPlainLoop(c.highs, c.lows, amountOf(c), c.bars, out);
}

void callModel(const Call &c, float *out) {
    model::zigzag(c.highs, c.lows, amountOf(c), c.bars, out);
}

struct Entry {
    std::string name;
    std::int64_t bars;
    std::string baseline;  // the streaming pass over calls of the same sizes
    std::string library;   // for the model: the library on the same input
    std::string plain;     // the plain loop on the same input
    double goal;
};

std::vector<Entry> gEntries;

// An iteration is one pass over the input: each of its calls in turn, into
// one output kept for all.
void add(const std::string &name, Kernel kernel, const Input &input,
         const std::string &baseline, const std::string &library = "",
         const std::string &plain = "") {
    gEntries.push_back({name, input.bars, baseline, library, plain, input.goal});
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State &state) {
            std::vector<float> out(static_cast<std::size_t>(input.longest), 0.0f);
            for (auto _ : state) {
                for (const Call &c : input.calls) kernel(c, out.data());
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations() * input.bars);
            state.counters["ns/bar"] = benchmark::Counter(
                static_cast<double>(input.bars) * 1e-9,
                benchmark::Counter::kIsIterationInvariantRate |
                    benchmark::Counter::kInvert);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Keeps the time per bar of every repetition, and shows only the
// aggregates where there are repetitions.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate || r.repetitions <= 1) shown.push_back(r);
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto counter = r.counters.find("ns/bar");
            if (counter == r.counters.end()) continue;
            // Real-time runs carry a "/real_time" suffix.
            std::string name = r.run_name.str();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(),
                             suffix) == 0)
                name.resize(name.size() - suffix.size());
            std::vector<double> &times = repetitions_[name];
            const std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(0, r.repetition_index));
            if (times.size() <= at) times.resize(at + 1, 0);
            times[at] = counter->second.value;
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    double median(const std::string &name) const {
        const std::vector<double> t = times(name);
        return t.empty() ? 0 : ::median(t);
    }

    // The repetitions' ratios, the k-th of one over the k-th of the other.
    std::vector<double> ratios(const std::string &name, const std::string &base) const {
        const std::vector<double> a = times(name), b = times(base);
        std::vector<double> r;
        for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
            if (a[k] > 0 && b[k] > 0) r.push_back(a[k] / b[k]);
        return r;
    }

private:
    std::vector<double> times(const std::string &name) const {
        auto it = repetitions_.find(name);
        if (it == repetitions_.end()) return {};
        std::vector<double> t;
        for (double v : it->second)
            if (v > 0) t.push_back(v);
        return t;
    }

    std::map<std::string, std::vector<double>> repetitions_;
};

// The 90th percentile by rank: the value that 90% of them do not exceed.
double percentile90(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() * 9 + 9) / 10 - 1];
}

void printSummary(const Collector &c) {
    std::printf("\nMedian per bar; ratios of the medians to the streaming pass "
                "over calls of the same sizes and to the plain loop on the same "
                "input, in this run; of the repetitions' ratios to the plain "
                "loop (the k-th of each), the median and the 90th percentile; "
                "the goal for them\n");
    std::printf("%-28s %10s %10s %10s %10s %8s %8s %6s %12s\n", "benchmark", "bars",
                "ns/bar", "x stream", "x plain", "median", "p90", "goal", "x library");
    for (const Entry &e : gEntries) {
        const double t = c.median(e.name);
        if (t == 0) continue;
        const double base = c.median(e.baseline);
        std::printf("%-28s %10lld %10.3f", e.name.c_str(), static_cast<long long>(e.bars), t);
        if (base > 0) std::printf(" %10.2f", t / base);
        else std::printf(" %10s", "-");
        const double plain = e.plain.empty() ? 0 : c.median(e.plain);
        const std::vector<double> ratios =
            e.plain.empty() ? std::vector<double>() : c.ratios(e.name, e.plain);
        if (plain > 0 && !ratios.empty())
            std::printf(" %10.2f %8.3f %8.3f", t / plain, median(ratios), percentile90(ratios));
        else
            std::printf(" %10s %8s %8s", "-", "-", "-");
        if (e.goal > 0 && !e.plain.empty()) std::printf(" %6.2f", e.goal);
        else std::printf(" %6s", "");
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
    std::fflush(stdout);
    static const std::vector<Input> inputs = w.inputs();
    // The library and the plain loop on each input, side by side, after the
    // streaming pass over calls of its sizes.
    std::vector<std::string> passes;
    for (const Input &in : inputs) {
        if (std::find(passes.begin(), passes.end(), in.stream) == passes.end()) {
            passes.push_back(in.stream);
            add(in.stream, callStream, in, in.stream);
        }
        add("plain/" + in.label, callPlain, in, in.stream);
        add("library/" + in.label, callLibrary, in, in.stream, "", "plain/" + in.label);
    }
    add("model/walk20/1000000", callModel, single("walk20", w.walk, kMillion, 20),
        "stream/1000000", "library/walk20/1000000");
    add("model/walk200/1000000", callModel, single("walk200", w.walk, kMillion, 200),
        "stream/1000000", "library/walk200/1000000");
    add("model/rising/20000", callModel, single("rising", w.up, kTrend, 20),
        "stream/20000", "library/rising/20000");
    // No pass of its own: it is there to be set against the calls of the
    // other sizes over the same bars, in the summary.
    add("library/walk20/20000", callLibrary,
        windows("walk20", w.walk, kTrend, kMillion / kTrend, 20), "");

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    printSummary(collector);
    return 0;
}
