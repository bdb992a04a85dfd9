// The tracker as the tests run it: each compiled build, each path, and each
// sink (the drawn line, the recorded pivots), with the bars each path took.
#ifndef MORVALEN_TEST_RUNNERS_H
#define MORVALEN_TEST_RUNNERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "../src/simd.h"
#include "../src/tracker.h"
#include "cases.h"
#include "model.h"

namespace runners {

using morvalen::Path;
using morvalen::PathCounts;

struct Build {
    const char *name;
    const morvalen::Entries *entries;
};

// The builds this machine can run: the baseline (SSE2, or the portable
// loops), and the AVX copy where the CPU has it.
inline std::vector<Build> builds() {
    std::vector<Build> b{{"baseline", &morvalen::baselineEntries}};
#if MORVALEN_HAVE_AVX_PATH
    if (morvalen::cpuHasAvx()) b.push_back({"avx", &morvalen::avxEntries});
#endif
    return b;
}

// The walk over a call's bars with the entry point's reversal, on one path.
inline morvalen::Walk walkOf(const float *highs, const float *lows, float factor1,
                             float factor2, std::int32_t barCount, Path path,
                             PathCounts *counts = nullptr) {
    return {highs, lows, barCount, morvalen::reversalOf(model::reversalAmount(factor1, factor2)),
            {path, counts}};
}

constexpr Path kPaths[] = {Path::automatic, Path::rules, Path::scan, Path::dense, Path::flips};

inline const char *pathName(Path p) {
    switch (p) {
        case Path::rules: return "rules";
        case Path::scan: return "scan";
        case Path::dense: return "dense";
        case Path::flips: return "flips";
        default: return "automatic";
    }
}

inline double amountOf(const cases::Call &c) {
    return model::reversalAmount(c.factor1, c.factor2);
}

// The line drawn by one build on one path, in the call's aliasing mode.
inline std::vector<float> drawn(const Build &b, Path path, const cases::Call &c,
                                PathCounts *counts = nullptr) {
    return cases::run(c, [&](const float *h, const float *l, const void *, float f1,
                             float f2, std::int32_t n, float *out) {
        b.entries->drawLine(walkOf(h, l, f1, f2, n, path, counts), out);
    });
}

// The pivots one build records on one path.
inline std::vector<model::Pivot> recorded(const Build &b, Path path, const cases::Call &c,
                                          PathCounts *counts = nullptr) {
    const std::size_t n = c.barCount > 0 ? static_cast<std::size_t>(c.barCount) : 0;
    std::vector<std::int32_t> bar(n, -7), confirmed(n, -7);
    std::vector<float> price(n);
    std::vector<std::int8_t> kind(n);
    const std::int32_t count = b.entries->recordPivots(
        walkOf(c.highs.data(), c.lows.data(), c.factor1, c.factor2, c.barCount, path, counts),
        {bar.data(), price.data(), kind.data(), confirmed.data()});
    std::vector<model::Pivot> out;
    for (std::int32_t p = 0; p < count; ++p)
        out.push_back({bar[p], price[p], kind[p], confirmed[p]});
    return out;
}

inline std::vector<model::Pivot> modelPivots(const cases::Call &c) {
    return model::pivots(c.highs.data(), c.lows.data(), amountOf(c), c.barCount);
}

// Empty when the same pivots, bit for bit; otherwise the first difference.
inline std::string firstPivotMismatch(const std::vector<model::Pivot> &expected,
                                      const std::vector<model::Pivot> &actual) {
    auto show = [](const model::Pivot &p) {
        return "bar " + std::to_string(p.bar) + " " + cases::describeFloat(p.price) +
               " kind " + std::to_string(p.kind) + " confirmed " + std::to_string(p.confirmed);
    };
    for (std::size_t p = 0; p < expected.size() && p < actual.size(); ++p) {
        const model::Pivot &e = expected[p], &a = actual[p];
        if (e.bar != a.bar || cases::bitsOf(e.price) != cases::bitsOf(a.price) ||
            e.kind != a.kind || e.confirmed != a.confirmed)
            return "pivot " + std::to_string(p) + ": expected " + show(e) + ", got " + show(a);
    }
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " pivots expected, got " +
               std::to_string(actual.size());
    return "";
}

inline std::string describeCounts(const PathCounts &n) {
    return "rules " + std::to_string(n.rules) + ", scan " + std::to_string(n.scan) +
           ", dense " + std::to_string(n.dense) + ", flips " + std::to_string(n.flips) +
           " bars";
}

// What the counts of any call must show whatever its prices: every bar after
// the first taken by exactly one path, and no bar taken by a path the policy
// leaves out. Empty when they do. Only builds that count can be checked.
inline std::string countsBreakPolicy(Path path, const PathCounts &n, std::int32_t barCount) {
#if defined(MORVALEN_TEST_HOOKS)
    const std::int64_t bars = barCount > 1 ? barCount - 1 : 0;
    if (n.rules < 0 || n.scan < 0 || n.dense < 0 || n.flips < 0 ||
        n.rules + n.scan + n.dense + n.flips != bars)
        return describeCounts(n) + " for " + std::to_string(bars) + " bars after the first";
    if (path == Path::rules && n.scan + n.dense + n.flips != 0)
        return describeCounts(n) + " on the rules alone";
    if (path == Path::scan && n.dense + n.flips != 0)
        return describeCounts(n) + " on the block scan alone";
    if (path == Path::dense && n.flips != 0)
        return describeCounts(n) + " on the dense path alone";
    if (path == Path::flips && n.scan + n.dense != 0)
        return describeCounts(n) + " on the path for one-bar legs alone";
#else
    (void)path, (void)n, (void)barCount;
#endif
    return "";
}

}  // namespace runners

#endif
