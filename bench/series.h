// The benchmark inputs, and the median of the timings, shared by the suite
// and the plain timing host.
#ifndef MORVALEN_BENCH_SERIES_H
#define MORVALEN_BENCH_SERIES_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cases.h"

namespace {

struct Series {
    explicit Series(std::int32_t n) : highs(n), lows(n) {}
    std::vector<float> highs, lows;
};

using cases::kTick;
using cases::tickPrice;

// A random walk near 100 on a 0.01 grid, each bar one to three ticks tall.
inline Series randomWalk(std::int32_t n, std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    std::int64_t level = 10000;
    for (std::int32_t i = 0; i < n; ++i) {
        level += static_cast<std::int64_t>(rng.below(7)) - 3;
        if (level < 5000) level += 2 * (5000 - level);
        if (level > 15000) level -= 2 * (level - 15000);
        const std::int64_t low = level - rng.below(2);
        s.lows[i] = tickPrice(low);
        s.highs[i] = tickPrice(low + 1 + rng.below(3));
    }
    return s;
}

// One trend that never pauses: every bar is a new high.
inline Series rising(std::int32_t n) {
    Series s(n);
    for (std::int32_t i = 0; i < n; ++i) {
        s.highs[i] = tickPrice(10000 + i);
        s.lows[i] = tickPrice(10000 + i - 3);
    }
    return s;
}

// Legs of one to five bars, each bar 8 to 30 ticks along the leg, so that
// with a 20-tick reversal the line turns every few bars.
inline Series swings(std::int32_t n, std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    std::int64_t level = 10000;
    int direction = 1;
    std::uint32_t left = 1 + rng.below(5);
    for (std::int32_t i = 0; i < n; ++i) {
        if (left-- == 0) {
            direction = -direction;
            left = rng.below(5);
        }
        level += direction * static_cast<std::int64_t>(8 + rng.below(23));
        if (level < 5000) direction = 1;
        if (level > 15000) direction = -1;
        s.highs[i] = tickPrice(level + 1 + rng.below(3));
        s.lows[i] = tickPrice(level - 1 - rng.below(3));
    }
    return s;
}

// A walk whose volatility switches between calm and wild stretches of 200
// to 600 bars: calm bars move a tick at most and are one or two tall, wild
// ones move up to eight and are up to twelve tall.
inline Series regimes(std::int32_t n, std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    std::int64_t level = 10000;
    bool wild = false;
    std::uint32_t left = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (left-- == 0) {
            wild = !wild;
            left = 200 + rng.below(401);
        }
        const std::uint32_t move = wild ? 8 : 1, tall = wild ? 12 : 2;
        level += static_cast<std::int64_t>(rng.below(2 * move + 1)) - move;
        if (level < 5000) level += 2 * (5000 - level);
        if (level > 15000) level -= 2 * (level - 15000);
        const std::int64_t low = level - rng.below(tall / 2 + 1);
        s.lows[i] = tickPrice(low);
        s.highs[i] = tickPrice(low + 1 + rng.below(tall));
    }
    return s;
}

// Every input on which both timing hosts set the library against the plain
// loop, in the order they run, written once so that the two cannot drift
// apart. Short calls go through `windows` consecutive stretches of the
// series in turn: called on the same few bars again and again, the branch
// predictor learns them by heart and a call looks cheaper than any host
// would see it.
struct Input {
    const char *name;
    const Series *series;
    std::int32_t bars;
    double ticks;
    std::int32_t windows;
};

constexpr std::int32_t kLarge = 10000000, kMillion = 1000000, kTrend = 20000,
                       kChart = 1000;

struct Workloads {
    Series walk = randomWalk(kLarge, 1);
    Series up = rising(kMillion);
    Series swing = swings(kMillion, 2);
    Series regime = regimes(kMillion, 3);

    std::vector<Input> inputs() const {
        return {
            {"walk20", &walk, kLarge, 20, 1},
            {"walk200", &walk, kLarge, 200, 1},
            {"rising", &up, kMillion, 20, 1},
            {"swings", &swing, kMillion, 20, 1},
            // Series that turn every few bars.
            {"walk2", &walk, kMillion, 2, 1},
            {"walk5", &walk, kMillion, 5, 1},
            {"regimes", &regime, kMillion, 10, 1},
            {"walk20", &walk, kMillion, 20, 1},
            {"walk200", &walk, kMillion, 200, 1},
            {"rising", &up, kTrend, 20, 1},
            // A chart's worth, against one long call over the same bars.
            {"walk20", &walk, kChart, 20, kMillion / kChart},
            {"walk5", &walk, kChart, 5, kMillion / kChart},
        };
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

#endif
