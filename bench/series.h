// The benchmark inputs, and the median of the timings, shared by the timing
// hosts (the suite, the plain host, the writer of the WebAssembly benchmark's
// series) and the instruction counter.
#ifndef MORVALEN_BENCH_SERIES_H
#define MORVALEN_BENCH_SERIES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "daily_bars.h"
#include "real_series.h"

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

// Trades that bounce between the bid and the ask: the mid walks a tick at
// most a bar, the spread is drawn afresh for every bar, 30 to 60 ticks, and
// a bar is up to two ticks tall about its side's price. With any reversal
// below 29 ticks the line turns on every bar, each leg of a random amount.
inline Series bidAskBounce(std::int32_t n, std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    std::int64_t mid = 10000;
    for (std::int32_t i = 0; i < n; ++i) {
        mid += static_cast<std::int64_t>(rng.below(3)) - 1;
        const std::int64_t half = (30 + rng.below(31)) / 2;
        const std::int64_t price = i % 2 ? mid + half : mid - half;
        s.lows[i] = tickPrice(price - rng.below(2));
        s.highs[i] = tickPrice(price + rng.below(2));
    }
    return s;
}

// A predictor-friendly replay: blocks of 20 to 200 real daily bars (a file's
// whole length where it is shorter), each from a file and a start drawn at
// random, shifted so that its first low is the last low of the block before.
// A block that would leave 50 to 400 is drawn again, so that prices stay in
// one range (bars wider than that range are taken as they come). A million
// bars cut from a few thousand replay each of them hundreds of times, which
// a branch predictor learns: no market repeats itself so.
inline Series replayBlocks(const std::vector<DailyBars> &files, std::int32_t n,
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

// One call: its bars, and the two factors it passes, ticks and tick value.
struct Call {
    const float *highs, *lows;
    std::int32_t bars;
    float ticks, tickValue;
};

// The amount a call reverses by: the entry point's product of its factors.
inline double amountOf(const Call &c) {
    return static_cast<double>(c.tickValue) * static_cast<double>(c.ticks);
}

// How many times the line changes direction: the rules' tests alone.
inline std::int64_t turnsOf(const Call &c) {
    const double amount = amountOf(c);
    std::int64_t turns = 0;
    int direction = 1;
    double swingHigh = c.highs[0], swingLow = c.lows[0];
    for (std::int32_t i = 1; i < c.bars; ++i) {
        const double high = c.highs[i], low = c.lows[i];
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

// Over several calls: all their bars over all their turns.
inline double barsPerTurn(const std::vector<Call> &calls) {
    std::int64_t bars = 0, turns = 0;
    for (const Call &c : calls) bars += c.bars, turns += turnsOf(c);
    return turns ? static_cast<double>(bars) / static_cast<double>(turns)
                 : static_cast<double>(bars);
}

inline Call callOn(const Series &s, std::int32_t bars, double ticks,
                   std::int32_t at = 0) {
    const std::size_t from = static_cast<std::size_t>(at);
    return {s.highs.data() + from, s.lows.data() + from, bars,
            static_cast<float>(ticks), kTick};
}

inline double barsPerTurn(const Series &s, std::int32_t n, double ticks) {
    return barsPerTurn(std::vector<Call>{callOn(s, n, ticks)});
}

// The fewest whole ticks with which the line turns every `bars` bars or less
// often, found by halving: fewer ticks turn it more often.
inline float ticksForTurns(Call c, double bars) {
    std::int64_t lo = 1, hi = 1 << 20;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        c.ticks = static_cast<float>(mid);
        if (barsPerTurn(std::vector<Call>{c}) >= bars) hi = mid;
        else lo = mid + 1;
    }
    return static_cast<float>(lo);
}

inline double ticksForTurns(const Series &s, std::int32_t n, double bars) {
    return ticksForTurns(callOn(s, n, 1), bars);
}

// A fingerprint of the calls' bars and factors (FNV-1a over their bits), for
// seeing that two hosts read the same prices and chose the same amounts.
inline std::uint64_t fingerprint(const std::vector<Call> &calls) {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&](float f) {
        const std::uint32_t bits = cases::bitsOf(f);
        for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
    };
    for (const Call &c : calls) {
        mix(c.ticks);
        mix(c.tickValue);
        for (std::int32_t i = 0; i < c.bars; ++i) mix(c.highs[i]), mix(c.lows[i]);
    }
    return h;
}

// Each real series its own call on its own tick grid, with the fewest ticks
// that turn its line every `bars` bars or less often.
inline std::vector<Call> realCalls(const std::vector<RealSeries> &all, double bars) {
    std::vector<Call> calls;
    for (const RealSeries &s : all) {
        Call c{s.highs.data(), s.lows.data(), static_cast<std::int32_t>(s.highs.size()),
               1, s.tickValue};
        c.ticks = ticksForTurns(c, bars);
        calls.push_back(c);
    }
    return calls;
}

// Every input on which the timing hosts set the library against the plain
// loop, in the order they run, written once so that the hosts cannot drift
// apart. An input is one or more calls, timed as one pass over all of them.
struct Input {
    std::string name;   // what the hosts' filters and the counter's INPUT match
    std::string label;  // the name with the bars of a call, as the hosts print it
    std::vector<Call> calls;
    std::int64_t bars;     // of one pass
    std::int32_t longest;  // the longest call's: the output a host keeps
    // The ratio to the plain loop that the library is held to, or 0.
    double goal;
    // The streaming pass over calls of the same sizes.
    std::string stream;
};

inline Input inputOf(std::string name, std::string label, std::vector<Call> calls,
                     double goal, std::string stream) {
    std::int64_t bars = 0;
    std::int32_t longest = 0;
    for (const Call &c : calls) bars += c.bars, longest = std::max(longest, c.bars);
    return {std::move(name), std::move(label), std::move(calls), bars, longest, goal,
            std::move(stream)};
}

// One call over the first `bars` bars.
inline Input single(const char *name, const Series &s, std::int32_t bars,
                    double ticks, double goal = 0) {
    const std::string size = std::to_string(bars);
    return inputOf(name, std::string(name) + "/" + size, {callOn(s, bars, ticks)},
                   goal, "stream/" + size);
}

// Short calls through `count` consecutive stretches of the series: called on
// the same few bars again and again, the branch predictor would learn them
// by heart and a call would look cheaper than any host sees it.
inline Input windows(const char *name, const Series &s, std::int32_t bars,
                     std::int32_t count, double ticks, double goal = 0) {
    std::vector<Call> calls;
    for (std::int32_t w = 0; w < count; ++w) calls.push_back(callOn(s, bars, ticks, w * bars));
    const std::string size = std::to_string(bars);
    return inputOf(name, std::string(name) + "/" + size, std::move(calls), goal,
                   "stream/" + size);
}

constexpr std::int32_t kLarge = 10000000, kMillion = 1000000, kTrend = 20000,
                       kChart = 1000;

// The goals: on lines that turn every few bars and never repeat, 0.6 of the
// plain loop; where the plain loop's branches are learnt (a replay, a line
// that turns on every bar), no slower than it.
constexpr double kTurningGoal = 0.6, kLearntGoal = 1.0;

struct Workloads {
    Series walk = randomWalk(kLarge, 1);
    Series up = rising(kMillion);
    Series swing = swings(kMillion, 2);
    Series regime = regimes(kMillion, 3);
    Series bounce = bidAskBounce(kMillion, 5);
    // Real series that never repeat, each its own call, with the amounts
    // that turn each line every 2.5 and every 4.5 bars or a little less often.
    std::string realSource;
    std::vector<RealSeries> real = loadRealSeries(&realSource);
    std::vector<Call> realDense = realCalls(real, 2.5);
    std::vector<Call> realSparse = realCalls(real, 4.5);
    // The replay of the chart demo's bars, with the same two turn rates over
    // the whole million.
    std::string dailySource;
    std::vector<DailyBars> daily = loadDailyBars(&dailySource);
    Series replay = daily.empty() ? Series(0) : replayBlocks(daily, kMillion, 4);
    double replayDense = daily.empty() ? 0 : ticksForTurns(replay, kMillion, 2.5);
    double replaySparse = daily.empty() ? 0 : ticksForTurns(replay, kMillion, 4.5);

    std::vector<Input> inputs() const {
        std::vector<Input> list = {
            single("walk20", walk, kLarge, 20),
            single("walk200", walk, kLarge, 200),
            single("rising", up, kMillion, 20),
            single("swings", swing, kMillion, 20, kTurningGoal),
        };
        // Series that turn every few bars: real ones, their replay, a line
        // that turns on every bar, and made-up ones.
        if (!real.empty()) {
            list.push_back(inputOf("symbols2-3", "symbols2-3", realDense, kTurningGoal,
                                   "stream/symbols"));
            list.push_back(inputOf("symbols4-5", "symbols4-5", realSparse, kTurningGoal,
                                   "stream/symbols"));
        }
        if (!daily.empty()) {
            list.push_back(single("replay2-3", replay, kMillion, replayDense, kLearntGoal));
            list.push_back(single("replay4-5", replay, kMillion, replaySparse, kLearntGoal));
        }
        for (Input in : {
                 single("bidask", bounce, kMillion, 20, kLearntGoal),
                 single("walk2", walk, kMillion, 2, kTurningGoal),
                 single("walk5", walk, kMillion, 5, kTurningGoal),
                 single("regimes", regime, kMillion, 10, kTurningGoal),
                 single("walk20", walk, kMillion, 20),
                 single("walk200", walk, kMillion, 200),
                 single("rising", up, kTrend, 20),
                 // A chart's worth, against one long call over the same bars.
                 windows("walk20", walk, kChart, kMillion / kChart, 20),
                 windows("walk5", walk, kChart, kMillion / kChart, 5, kTurningGoal),
             })
            list.push_back(std::move(in));
        return list;
    }

    // Where the real bars came from and how often each line turns, measured.
    void describe(std::FILE *out) const {
        std::fprintf(out, "Real series, each its own call: %s\n", realSource.c_str());
        if (!real.empty())
            std::fprintf(out,
                         "  symbols2-3: a turn every %.2f bars; symbols4-5: a turn "
                         "every %.2f bars; fingerprints %016llx %016llx\n",
                         barsPerTurn(realDense), barsPerTurn(realSparse),
                         static_cast<unsigned long long>(fingerprint(realDense)),
                         static_cast<unsigned long long>(fingerprint(realSparse)));
        std::fprintf(out, "Replayed blocks: %s\n", dailySource.c_str());
        if (!daily.empty())
            std::fprintf(out,
                         "  replay2-3: %g ticks, a turn every %.2f bars; replay4-5: "
                         "%g ticks, a turn every %.2f bars\n",
                         replayDense, barsPerTurn(replay, kMillion, replayDense),
                         replaySparse, barsPerTurn(replay, kMillion, replaySparse));
        std::fprintf(out,
                     "Made up: swings, a turn every %.2f bars; bidask, a turn every "
                     "%.2f bars\n",
                     barsPerTurn(swing, kMillion, 20), barsPerTurn(bounce, kMillion, 20));
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

#endif
