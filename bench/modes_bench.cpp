// The reversal given as a percent of the swing extreme and as an amount a
// bar: the C API's MorvalenLineOf, loaded by name and called through the
// looked-up pointer, against the plain one-pass loop written for the same
// way, on the turning and trending inputs of the fixed amount's benchmark.
// Rounds run every case in turn, the plain loop just before the library on
// the same input; the medians per bar, and of the ratio in each round the
// median and the 90th percentile, are printed. Before timing, every call's
// line is checked against the plain loop's, bit for bit.
//
//   morvalen_modes_bench [ROUNDS] [FILTER]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "series.h"
#include "host_loader.h"
#include "morvalen_api.h"
#include "plain_modes.h"

namespace {

#ifndef MORVALEN_API_LIBRARY_NAME
#define MORVALEN_API_LIBRARY_NAME "libMorvalenApi.so"
#endif

using LineOf = int32_t(MORVALEN_CALL *)(const float *, const float *, const float *, int32_t,
                                        const MorvalenReversal *, float *);
LineOf gLineOf;

// One call in a way of giving the reversal: its percent, or its amounts.
struct ModeCall {
    Call call;
    double percent;
    std::vector<float> amounts;
};

struct Case {
    std::string name;
    bool plain;
    bool percent;
    const std::vector<ModeCall> *calls;
    std::int64_t bars;
    std::int32_t longest;
    std::vector<double> nsPerBar;
};

// The same turn rate as the fixed amount, near enough: its amount as a
// percent of the call's first high, and, a bar at a time, that amount
// times a factor from 0.75 to 1.25 drawn for each bar.
std::vector<ModeCall> modeCalls(const Input &in) {
    std::vector<ModeCall> out;
    cases::Rng rng(7);
    for (const Call &c : in.calls) {
        ModeCall m{c, 100 * amountOf(c) / std::fabs(static_cast<double>(c.highs[0])), {}};
        m.amounts.resize(static_cast<std::size_t>(c.bars));
        for (float &a : m.amounts)
            a = static_cast<float>(amountOf(c) * (0.75 + 0.5 * (rng.below(1001) / 1000.0)));
        out.push_back(std::move(m));
    }
    return out;
}

void run(const Case &k, const ModeCall &m, float *out) {
    const Call &c = m.call;
    if (k.plain) {
        if (k.percent)
            morvalenBenchPlainPercent(c.highs, c.lows, m.percent, c.bars, out);
        else
            morvalenBenchPlainAmounts(c.highs, c.lows, m.amounts.data(), c.bars, out);
        return;
    }
    MorvalenReversal r{};
    r.mode = k.percent ? MORVALEN_PERCENT : MORVALEN_AMOUNTS;
    r.percent = m.percent;
    gLineOf(c.highs, c.lows, k.percent ? nullptr : m.amounts.data(), c.bars, &r, out);
}

double timeOnce(const Case &k, std::vector<float> &out) {
    for (const ModeCall &m : *k.calls) run(k, m, out.data());
    const std::int64_t passes = std::max<std::int64_t>(1, 100000000 / k.bars);
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t p = 0; p < passes; ++p)
        for (const ModeCall &m : *k.calls) run(k, m, out.data());
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    return t.count() * 1e9 / (static_cast<double>(passes) * static_cast<double>(k.bars));
}

double percentile90(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() * 9 + 9) / 10 - 1];
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::string filter = argc > 2 ? argv[2] : "";
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds] [filter]\n", argv[0]);
        return 2;
    }
    std::string error;
    void *module = loadModule(MORVALEN_API_LIBRARY_NAME, &error);
    gLineOf = module ? reinterpret_cast<LineOf>(findFunction(module, "MorvalenLineOf", &error))
                     : nullptr;
    if (!gLineOf) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const Workloads w;
    w.describe(stdout);
    const char *const kept[] = {"symbols2-3", "symbols4-5", "swings", "walk2", "walk5",
                                "bidask", "walk20", "walk200", "rising"};
    std::vector<Input> inputs;
    for (const Input &in : w.inputs()) {
        const bool wanted = std::find_if(std::begin(kept), std::end(kept), [&](const char *n) {
                                return in.name == n;
                            }) != std::end(kept);
        const bool seen = std::any_of(inputs.begin(), inputs.end(),
                                      [&](const Input &i) { return i.name == in.name; });
        // One size of each: the first the list gives.
        if (wanted && !seen && in.name.find(filter) != std::string::npos) inputs.push_back(in);
    }
    std::vector<std::vector<ModeCall>> calls;
    calls.reserve(inputs.size());
    for (const Input &in : inputs) calls.push_back(modeCalls(in));

    std::vector<Case> cases;
    for (std::size_t n = 0; n < inputs.size(); ++n)
        for (bool percent : {true, false}) {
            const std::string way = percent ? "percent/" : "amounts/";
            for (bool plain : {true, false})
                cases.push_back({(plain ? "plain/" : "library/") + way + inputs[n].label, plain,
                                 percent, &calls[n], inputs[n].bars, inputs[n].longest, {}});
        }

    // The same bits first: a yardstick that drew another line would not be one.
    for (std::size_t k = 0; k + 1 < cases.size(); k += 2) {
        for (const ModeCall &m : *cases[k].calls) {
            const std::size_t n = static_cast<std::size_t>(m.call.bars);
            std::vector<float> a(n, 0.0f), b(n, 0.0f);
            run(cases[k], m, a.data());
            run(cases[k + 1], m, b.data());
            if (std::memcmp(a.data(), b.data(), n * sizeof(float)) != 0) {
                std::fprintf(stderr, "%s: the library and the plain loop draw different lines\n",
                             cases[k + 1].name.c_str());
                return 1;
            }
        }
    }

    for (int r = 0; r < rounds; ++r)
        for (Case &k : cases) {
            std::vector<float> out(static_cast<std::size_t>(k.longest));
            k.nsPerBar.push_back(timeOnce(k, out));
        }

    std::printf("Median per bar over %d rounds; the library over the plain loop of the "
                "same way on the same input, and of that ratio in each round the median "
                "and the 90th percentile\n",
                rounds);
    std::printf("%-30s %10s %10s %10s %10s %10s\n", "benchmark", "bars", "ns/bar", "x plain",
                "median", "p90");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case &c = cases[k];
        const double t = median(c.nsPerBar);
        std::printf("%-30s %10lld %10.3f", c.name.c_str(), static_cast<long long>(c.bars), t);
        if (!c.plain) {
            const Case &p = cases[k - 1];
            std::vector<double> ratios;
            for (std::size_t r = 0; r < c.nsPerBar.size(); ++r)
                ratios.push_back(c.nsPerBar[r] / p.nsPerBar[r]);
            std::printf(" %10.2f %10.3f %10.3f", t / median(p.nsPerBar), median(ratios),
                        percentile90(ratios));
        }
        std::printf("\n");
    }
    return 0;
}
