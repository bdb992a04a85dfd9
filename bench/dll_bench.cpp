// The inputs of the benchmark suite, timed with a plain clock for builds
// without Google Benchmark (the Windows DLLs, run under Wine). The module is loaded by name and called through the
// looked-up pointer, as a host calls it, against the streaming pass and the
// plain loop, both compiled with the library's flags. Rounds run every case
// in turn, the plain loop just before the library on the same input, so that
// drift on a busy machine hits them alike; the medians per bar and their
// ratios to both are printed, and of the ratio to the plain loop in each
// round the median and the 90th percentile, beside the goal for it. It
// builds natively too, where it times the library as loaded from beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The inputs before the loader: <windows.h> defines `far` and `near` away,
// which the model's names must not meet.
#include "series.h"
#include "host_loader.h"
#include "plain.h"
#include "stream.h"

namespace {

MorvalenFn gLibrary;

enum class Kind { Stream, Plain, Library };

struct Case {
    std::string name;
    Kind kind;
    const Input *input;
    std::string baseline;  // the streaming pass over calls of the same sizes
    std::string plain;     // the plain loop on the same input
    std::vector<double> nsPerBar;
};

// One pass over the input: each call in turn, into one output kept for all.
void pass(const Case &c, float *out) {
    for (const Call &call : c.input->calls) {
        if (c.kind == Kind::Stream)
            runStreamPass(call.highs, call.lows, call.bars, out);
        else if (c.kind == Kind::Plain)
            runPlainLoop(call.highs, call.lows, amountOf(call), call.bars, out);
        else
            gLibrary(call.highs, call.lows, nullptr, call.ticks, call.tickValue,
                     call.bars, out);
    }
}

// One pass to bring the case's arrays in, as the calls before it would in a
// host; then 200,000,000 bars' worth of passes, and the time per bar.
// Shorter runs put the 1,000,000-bar pass a quarter slower than Google
// Benchmark does: its arrays take more than a call or two to settle in the
// cache.
double timeOnce(const Case &c, std::vector<float> &out) {
    pass(c, out.data());
    const std::int64_t bars = c.input->bars;
    const std::int64_t passes = std::max<std::int64_t>(1, 200000000 / bars);
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t k = 0; k < passes; ++k) pass(c, out.data());
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    return t.count() * 1e9 / (static_cast<double>(passes) * static_cast<double>(bars));
}

// The 90th percentile by rank: the value that 90% of them do not exceed.
double percentile90(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t rank = (v.size() * 9 + 9) / 10;  // ceil(0.9 n)
    return v[rank - 1];
}

}  // namespace

// usage: morvalen_dll_bench [rounds] [filter]; a filter keeps the inputs
// whose name holds it.
int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    const std::string filter = argc > 2 ? argv[2] : "";
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds] [filter]\n", argv[0]);
        return 2;
    }
    std::string error;
    gLibrary = loadMorvalen(&error);
    if (!gLibrary) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const Workloads w;
    w.describe(stdout);
    std::fflush(stdout);
    const std::vector<Input> inputs = w.inputs();
    std::vector<Case> cases;
    // The library and the plain loop on each input, side by side, after the
    // streaming pass over calls of its sizes.
    for (const Input &in : inputs) {
        if (in.name.find(filter) == std::string::npos) continue;
        const bool passTimed = std::any_of(cases.begin(), cases.end(), [&](const Case &c) {
            return c.name == in.stream;
        });
        if (!passTimed) cases.push_back({in.stream, Kind::Stream, &in, in.stream, "", {}});
        cases.push_back({"plain/" + in.label, Kind::Plain, &in, in.stream, "", {}});
        cases.push_back({"library/" + in.label, Kind::Library, &in, in.stream,
                         "plain/" + in.label, {}});
    }
    for (int r = 0; r < rounds; ++r)
        for (Case &c : cases) {
            std::vector<float> out(static_cast<std::size_t>(c.input->longest));
            c.nsPerBar.push_back(timeOnce(c, out));
        }

    std::printf("Median per bar over %d rounds; ratios to the streaming pass "
                "over calls of the same sizes and to the plain loop on the same "
                "input; the goal for the library over the plain loop\n",
                rounds);
    std::printf("%-28s %6s %10s %10s %10s %10s %10s %10s %6s\n", "benchmark", "calls",
                "bars", "ns/bar", "x stream", "x plain", "median", "p90", "goal");
    const auto find = [&](const std::string &name) -> const Case * {
        for (const Case &c : cases)
            if (name == c.name) return &c;
        return nullptr;
    };
    const auto medianOf = [&](const std::string &name) {
        const Case *c = find(name);
        return c ? median(c->nsPerBar) : 0.0;
    };
    std::string perRound;
    for (const Case &c : cases) {
        const double t = median(c.nsPerBar);
        std::printf("%-28s %6zu %10lld %10.3f %10.2f", c.name.c_str(),
                    c.input->calls.size(), static_cast<long long>(c.input->bars), t,
                    t / medianOf(c.baseline));
        if (const Case *p = c.plain.empty() ? nullptr : find(c.plain)) {
            // Each round's library time over the plain loop's just before.
            std::vector<double> ratios;
            char row[64];
            perRound += c.name + ":";
            for (std::size_t r = 0; r < c.nsPerBar.size(); ++r) {
                ratios.push_back(c.nsPerBar[r] / p->nsPerBar[r]);
                std::snprintf(row, sizeof row, " %.3f", ratios.back());
                perRound += row;
            }
            perRound += "\n";
            std::printf(" %10.2f %10.3f %10.3f", t / median(p->nsPerBar),
                        median(ratios), percentile90(ratios));
            if (c.input->goal > 0) std::printf(" %6.2f", c.input->goal);
        }
        std::printf("\n");
    }
    std::printf("\nx plain in each round, library / plain loop:\n%s",
                perRound.c_str());
    if (medianOf("library/walk20/1000000") > 0 && medianOf("library/walk20/1000") > 0)
        std::printf("\nOver the same bars, per bar: 1,000-bar calls / one "
                    "1,000,000-bar call: %.2f\n",
                    medianOf("library/walk20/1000") /
                        medianOf("library/walk20/1000000"));
    return 0;
}
