// The benchmark inputs, and the median of the timings, shared by the suite
// and the plain timing host.
#ifndef MORVALEN_BENCH_SERIES_H
#define MORVALEN_BENCH_SERIES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "daily_bars.h"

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

// Blocks of 20 to 200 real daily bars (a file's whole length where it is
// shorter), each from a file and a start drawn at random, shifted so that
// its first low is the last low of the block before. A block that would
// leave 50 to 400 is drawn again, so that prices stay in one range (bars
// wider than that range are taken as they come).
inline Series realBlocks(const std::vector<DailyBars> &files, std::int32_t n,
                         std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    std::int64_t last = 15000;
    for (std::int32_t i = 0, tries = 0; i < n; ++tries) {
        const DailyBars &f = files[rng.below(static_cast<std::uint32_t>(files.size()))];
        const std::uint32_t size = static_cast<std::uint32_t>(f.highs.size());
        const std::uint32_t longest = std::min<std::uint32_t>(200, size);
        const std::uint32_t length = 20 + rng.below(longest - 20 + 1);
        const std::uint32_t start = rng.below(size - length + 1);
        const std::int64_t shift = last - f.lows[start];
        std::int64_t lowest = last, highest = last;
        for (std::uint32_t k = start; k < start + length; ++k) {
            lowest = std::min(lowest, f.lows[k] + shift);
            highest = std::max(highest, f.highs[k] + shift);
        }
        if ((lowest < 5000 || highest > 40000) && tries < 1000) continue;
        tries = 0;
        for (std::uint32_t k = start; k < start + length && i < n; ++k, ++i) {
            s.highs[i] = tickPrice(f.highs[k] + shift);
            s.lows[i] = tickPrice(f.lows[k] + shift);
        }
        last = f.lows[start + length - 1] + shift;
    }
    return s;
}

// The amount a call with this many ticks of kTick reverses by.
inline double amountOf(double ticks) {
    return static_cast<double>(kTick) *
           static_cast<double>(static_cast<float>(ticks));
}

// How many times the line changes direction: the rules' tests alone.
inline std::int64_t turnsOf(const Series &s, std::int32_t n, double amount) {
    std::int64_t turns = 0;
    int direction = 1;
    double swingHigh = s.highs[0], swingLow = s.lows[0];
    for (std::int32_t i = 1; i < n; ++i) {
        const double high = s.highs[i], low = s.lows[i];
        if (direction > 0) {
            if (high >= swingHigh) swingHigh = high;
            else if (low < swingHigh - amount) swingLow = low, direction = -1, ++turns;
        } else {
            if (!(low > swingLow)) swingLow = low;
            else if (!(high <= swingLow + amount)) swingHigh = high, direction = 1, ++turns;
        }
    }
    return turns;
}

inline double barsPerTurn(const Series &s, std::int32_t n, double ticks) {
    const std::int64_t turns = turnsOf(s, n, amountOf(ticks));
    return turns ? static_cast<double>(n) / static_cast<double>(turns) : n;
}

// The fewest whole ticks with which the line turns every `bars` bars or less
// often, found by halving: fewer ticks turn it more often.
inline double ticksForTurns(const Series &s, std::int32_t n, double bars) {
    std::int64_t lo = 1, hi = 1 << 20;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        if (barsPerTurn(s, n, static_cast<double>(mid)) >= bars) hi = mid;
        else lo = mid + 1;
    }
    return static_cast<double>(lo);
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
    // Real bars in blocks, with the amounts that turn the line every 2 to 3
    // and every 4 to 5 bars on whichever bars were found.
    std::string dailySource;
    std::vector<DailyBars> daily = loadDailyBars(&dailySource);
    Series real = daily.empty() ? Series(0) : realBlocks(daily, kMillion, 4);
    double realDense = daily.empty() ? 0 : ticksForTurns(real, kMillion, 2.5);
    double realSparse = daily.empty() ? 0 : ticksForTurns(real, kMillion, 4.5);

    std::vector<Input> inputs() const {
        std::vector<Input> list = {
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
        if (!daily.empty()) {
            // Beside the swings, with the other inputs of a million bars.
            const auto at = list.begin() + 4;
            list.insert(at, {{"real2-3", &real, kMillion, realDense, 1},
                             {"real4-5", &real, kMillion, realSparse, 1}});
        }
        return list;
    }

    // Where the real bars came from and how often they turn, measured.
    void describe(std::FILE *out) const {
        std::fprintf(out, "Real bars: %s\n", dailySource.c_str());
        if (daily.empty()) return;
        std::fprintf(out,
                     "  real2-3: %g ticks, a turn every %.2f bars; real4-5: "
                     "%g ticks, a turn every %.2f bars; swings: a turn every "
                     "%.2f bars\n",
                     realDense, barsPerTurn(real, kMillion, realDense),
                     realSparse, barsPerTurn(real, kMillion, realSparse),
                     barsPerTurn(swing, kMillion, 20));
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

#endif
