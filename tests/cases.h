// Test cases shared by every runner: what a call looks like, how to run it
// against the library or the model, and how to compare outputs bit for bit.
#ifndef MORVALEN_TEST_CASES_H
#define MORVALEN_TEST_CASES_H

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model.h"

namespace cases {

// Which array the call writes into.
enum class Alias { None, Highs, Lows };

inline const char *aliasName(Alias a) {
    switch (a) {
        case Alias::Highs: return "zigzag=highs";
        case Alias::Lows: return "zigzag=lows";
        default: return "separate";
    }
}

struct Call {
    std::vector<float> highs;
    std::vector<float> lows;
    float factor1 = 1;
    float factor2 = 1;
    std::int32_t barCount = 0;  // may be smaller than the arrays
    Alias alias = Alias::None;
};

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float floatFromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Bars the call must not write start out holding this quiet NaN, a value no
// finite input can make the library produce.
constexpr std::uint32_t kPrefillBits = 0x7fd00bad;

// The output array as it stands before the call: the prefill, or the aliased
// input itself.
inline std::vector<float> initialOutput(const Call &c) {
    if (c.alias == Alias::Highs) return c.highs;
    if (c.alias == Alias::Lows) return c.lows;
    return std::vector<float>(c.highs.size(), floatFromBits(kPrefillBits));
}

// The three arrays as a call left them.
struct After {
    std::vector<float> output;  // whole, untouched bars included
    std::vector<float> highs;
    std::vector<float> lows;
};

// Runs fn(highs, lows, reserved, f1, f2, count, out) on copies of the call's
// arrays and keeps all three, so that a caller can also see whether an input
// that is not the output was written.
template <class Fn>
After runKeepingInputs(const Call &c, Fn fn, const void *reserved = nullptr) {
    After a{initialOutput(c), c.highs, c.lows};
    float *out = c.alias == Alias::Highs  ? a.highs.data()
                 : c.alias == Alias::Lows ? a.lows.data()
                                          : a.output.data();
    fn(a.highs.data(), a.lows.data(), reserved, c.factor1, c.factor2,
       c.barCount, out);
    if (c.alias == Alias::Highs) a.output = a.highs;
    if (c.alias == Alias::Lows) a.output = a.lows;
    return a;
}

// The output array alone.
template <class Fn>
std::vector<float> run(const Call &c, Fn fn, const void *reserved = nullptr) {
    return runKeepingInputs(c, fn, reserved).output;
}

inline std::vector<float> runModel(const Call &c) {
    return run(c, [](const float *h, const float *l, const void *, float f1,
                     float f2, std::int32_t n, float *out) {
        model::zigzag(h, l, model::reversalAmount(f1, f2), n, out);
    });
}

inline std::string describeFloat(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08" PRIx32 ")", f, bitsOf(f));
    return buf;
}

inline std::string describe(const Call &c) {
    std::string s = "barCount " + std::to_string(c.barCount) + ", factors " +
                    describeFloat(c.factor1) + " and " +
                    describeFloat(c.factor2) + ", " + aliasName(c.alias) +
                    "\n";
    for (std::size_t i = 0; i < c.highs.size(); ++i) {
        s += "  bar " + std::to_string(i) + ": high " +
             describeFloat(c.highs[i]) + ", low " + describeFloat(c.lows[i]) +
             "\n";
        if (i == 40 && c.highs.size() > 50) {
            s += "  ... " + std::to_string(c.highs.size() - 41) +
                 " more bars\n";
            break;
        }
    }
    return s;
}

// Empty when identical bit for bit; otherwise the first differing bar.
// With nanMatchesAnyNan, a NaN expectation accepts any NaN payload.
inline std::string firstMismatch(const std::vector<float> &expected,
                                 const std::vector<float> &actual,
                                 bool nanMatchesAnyNan = false) {
    if (expected.size() != actual.size())
        return "output sizes differ: " + std::to_string(expected.size()) +
               " vs " + std::to_string(actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (bitsOf(expected[i]) == bitsOf(actual[i])) continue;
        // The prefill marks "not written" and is never excused.
        const bool prefill = bitsOf(expected[i]) == kPrefillBits ||
                             bitsOf(actual[i]) == kPrefillBits;
        if (nanMatchesAnyNan && !prefill && std::isnan(expected[i]) &&
            std::isnan(actual[i]))
            continue;
        return "bar " + std::to_string(i) + ": expected " +
               describeFloat(expected[i]) + ", got " +
               describeFloat(actual[i]);
    }
    return "";
}

// Small deterministic generator, identical on every platform and compiler.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(next() % n);
    }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// The tick of the price grid the walks are drawn on; calls on them pass it
// as the tick value.
constexpr float kTick = 0.01f;

inline float tickPrice(std::int64_t ticks) {
    return static_cast<float>(static_cast<double>(ticks) * kTick);
}

// A random walk on a 0.01 grid; `step` ticks at most per bar.
inline Call walk(std::uint64_t seed, std::int32_t n, std::uint32_t step,
                 float ticks) {
    Rng rng(seed);
    Call c;
    c.highs.resize(n);
    c.lows.resize(n);
    std::int64_t level = 10000;
    for (std::int32_t i = 0; i < n; ++i) {
        level += static_cast<std::int64_t>(rng.below(2 * step + 1)) - step;
        const std::int64_t low = level - rng.below(2);
        c.lows[i] = tickPrice(low);
        c.highs[i] = tickPrice(low + rng.below(4));
    }
    c.factor1 = ticks;
    c.factor2 = kTick;
    c.barCount = n;
    return c;
}

// A random walk of bars on a tick grid, so that reversal thresholds are hit
// exactly as often as they are in real prices; occasionally spiced with NaN,
// infinities, inverted bars, odd factors and a short barCount.
inline Call randomCall(std::uint64_t seed) {
    Rng rng(seed);
    static const float kTicks[] = {0.01f, 0.25f, 1.0f, 0.1f, 0.015625f,
                                   0.05f, 0.5f,  1e-4f, 3.0f};
    const float tick = kTicks[rng.below(sizeof kTicks / sizeof kTicks[0])];
    const std::uint32_t length = rng.chance(10) ? 1 + rng.below(2000)
                                                : 1 + rng.below(120);
    const bool spiced = rng.chance(15);

    Call c;
    c.highs.resize(length);
    c.lows.resize(length);
    std::int64_t level = 1000 + rng.below(20000);  // in ticks
    const std::uint32_t range = 1 + rng.below(12);
    for (std::uint32_t i = 0; i < length; ++i) {
        level += static_cast<std::int64_t>(rng.below(2 * range + 1)) - range;
        if (level < 1) level = 1;
        std::int64_t lowTicks = level - rng.below(range + 1);
        std::int64_t highTicks = lowTicks + rng.below(range + 1);
        c.highs[i] = static_cast<float>(static_cast<double>(highTicks) * tick);
        c.lows[i] = static_cast<float>(static_cast<double>(lowTicks) * tick);
        if (spiced) {
            std::uint32_t r = rng.below(100);
            if (r < 3) c.highs[i] = NAN;
            else if (r < 6) c.lows[i] = NAN;
            else if (r < 7) c.highs[i] = INFINITY;
            else if (r < 8) c.lows[i] = -INFINITY;
            else if (r < 9) c.highs[i] = -INFINITY;
            else if (r < 10) c.lows[i] = INFINITY;
            else if (r < 12) std::swap(c.highs[i], c.lows[i]);
        }
    }

    const float ticks = static_cast<float>(rng.below(40));
    c.factor1 = ticks;
    c.factor2 = tick;
    if (rng.chance(50)) std::swap(c.factor1, c.factor2);
    if (rng.chance(5)) c.factor1 = -c.factor1;
    if (spiced && rng.chance(5)) c.factor2 = NAN;
    if (spiced && rng.chance(5)) c.factor2 = INFINITY;

    c.barCount = static_cast<std::int32_t>(length);
    if (rng.chance(10)) c.barCount = static_cast<std::int32_t>(rng.below(length + 1));
    if (rng.chance(2)) c.barCount = -static_cast<std::int32_t>(rng.below(5));
    c.alias = static_cast<Alias>(rng.below(3));
    return c;
}

// A random call whose line turns every few bars: the reversal amount is no
// more than the bars' own moves, the length long enough for many chunks.
inline Call turningCall(std::uint64_t seed) {
    Rng rng(seed ^ 0x5bd1e995u);
    Call c = randomCall(seed);
    const std::uint32_t length = 64 + rng.below(3000);
    const float tick = c.factor1 > c.factor2 ? c.factor2 : c.factor1;
    Call walked = walk(seed, static_cast<std::int32_t>(length), 1 + rng.below(6),
                       static_cast<float>(rng.below(6)));
    for (std::uint32_t i = 0; i < length; ++i) {
        // The walk's shape on the call's tick grid, with the call's odd
        // values now and then.
        walked.highs[i] = walked.highs[i] / kTick * tick;
        walked.lows[i] = walked.lows[i] / kTick * tick;
        if (i < c.highs.size() && !std::isfinite(c.highs[i]) && rng.chance(30))
            walked.highs[i] = c.highs[i];
        if (i < c.lows.size() && !std::isfinite(c.lows[i]) && rng.chance(30))
            walked.lows[i] = c.lows[i];
    }
    walked.factor2 = tick;
    if (rng.chance(50)) std::swap(walked.factor1, walked.factor2);
    walked.barCount = rng.chance(10) ? static_cast<std::int32_t>(rng.below(length + 1))
                                     : static_cast<std::int32_t>(length);
    walked.alias = c.alias;
    return walked;
}

}  // namespace cases

#endif
