// Named corpora of calls for the paths of the tracker: each generator builds
// the series that put one path, or one edge of it, to work. The matrix in
// matrix_test.cpp runs every corpus on every build, path and aliasing mode.
//
// A case says which paths it must have taken when the tracker chooses them
// itself; the matrix checks that with the tracker's counts, so that a
// corpus that claims to test a path cannot silently miss it.
#ifndef MORVALEN_TEST_CORPORA_H
#define MORVALEN_TEST_CORPORA_H

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "model.h"

namespace corpora {

// Paths a case must show bars of under the automatic choice.
enum Shows : unsigned { kNone = 0, kScan = 1, kDense = 2, kFlips = 4 };

struct Case {
    std::string label;
    cases::Call call;
    unsigned shows;
};

using cases::tickPrice;
using cases::walk;

// Bars the dense path decides at a time, and the pivots its buffer holds:
// the corpora put events on every offset of these.
constexpr int kDenseChunk = 64;
constexpr int kDenseBuffer = 256;

// ---------------------------------------------------------------------------
// The block scan: blocks of two steps (a step is four bars with SSE2, eight
// with AVX), bounded to rule out reversals, taken exactly where one could
// happen, trends followed by comparing neighbours, long legs drawn in parts.

// Quiet bars around one move at a chosen bar, so that an extension, a
// reversal, or both fall on every offset within and across blocks.
inline std::vector<Case> eventsOnEveryOffsetOfABlock() {
    std::vector<Case> out;
    for (int at = 1; at < 140; ++at) {
        for (int gap : {0, 1, 3, 4, 7, 8, 9, 31, 32, 33, 64}) {
            for (int upFirst = 0; upFirst < 2; ++upFirst) {
                cases::Call c;
                const int n = at + gap + 80;
                c.highs.assign(n, 100.05f);
                c.lows.assign(n, 100.0f);
                const float sign = upFirst ? 1.0f : -1.0f;
                // A new extreme at `at`, then a swing the other way past the
                // 20-tick reversal amount `gap` bars later, then quiet again.
                for (int i = at; i < n; ++i) {
                    c.highs[i] += sign * 0.1f;
                    c.lows[i] += sign * 0.1f;
                }
                for (int i = at + gap; i < n; ++i) {
                    c.highs[i] -= sign * 0.4f;
                    c.lows[i] -= sign * 0.4f;
                }
                c.factor1 = 20;
                c.factor2 = 0.01f;
                c.barCount = n;
                out.push_back({"event at " + std::to_string(at) + ", gap " +
                                   std::to_string(gap) + (upFirst ? ", up" : ", down"),
                               c, kScan});
            }
        }
    }
    return out;
}

// Every length across the sizes the tracker works in: steps, blocks, runs
// of several, and the bars left over after them. Calls too short for two
// AVX blocks may be taken by the rules alone.
inline std::vector<Case> lengthsAroundBlockSizes() {
    std::vector<Case> out;
    std::uint64_t seed = 1;
    for (std::int32_t n = 1; n <= 200; ++n) {
        for (float ticks : {3.0f, 20.0f, 200.0f}) {
            out.push_back({"seed " + std::to_string(seed), walk(seed, n, 3, ticks),
                           n > 32 ? kScan : kNone});
            ++seed;
        }
    }
    return out;
}

// Flat tops and bottoms across block edges: ties extend, so the far end is
// the last equal bar, wherever the blocks split the run; with signed zeros
// the bar's own sign must come out.
inline std::vector<Case> tiesSpanningBlocks() {
    std::vector<Case> out;
    for (float edge : {100.5f, 0.0f, -0.0f, 0.25f}) {
        for (int start = 1; start < 70; start += 3) {
            for (int length : {1, 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100}) {
                for (float side : {1.0f, -1.0f}) {
                    // side 1: a rise to a flat top; -1: a fall to a flat
                    // bottom. Prices are written as offsets from the edge in
                    // the leg's direction.
                    cases::Call c;
                    const int n = start + length + 40;
                    std::vector<float> leading(n), trailing(n);
                    for (int i = 0; i < n; ++i) {
                        float towards;
                        if (i < start) towards = -0.5f - 0.01f * (start - i);
                        else if (i < start + length) towards = 0.0f;
                        else if (i < start + length + 20) towards = -0.25f;
                        else towards = -3.0f;  // the swing that confirms it
                        leading[i] = towards;
                        trailing[i] = towards - 0.25f;
                    }
                    c.highs.resize(n);
                    c.lows.resize(n);
                    for (int i = 0; i < n; ++i) {
                        float extreme = edge + side * leading[i];
                        // Signed zeros alternate along a flat at zero.
                        if (leading[i] == 0.0f && edge == 0.0f && (i & 1)) extreme = -edge;
                        const float other = edge + side * trailing[i];
                        (side > 0 ? c.highs : c.lows)[i] = extreme;
                        (side > 0 ? c.lows : c.highs)[i] = other;
                    }
                    c.factor1 = 50;
                    c.factor2 = 0.01f;
                    c.barCount = n;
                    out.push_back({"flat at " + cases::describeFloat(edge) + " from " +
                                       std::to_string(start) + " for " +
                                       std::to_string(length) +
                                       (side > 0 ? ", top" : ", bottom"),
                                   c, kScan});
                }
            }
        }
    }
    return out;
}

// NaN and infinities at every offset of a block, in rising and falling
// legs: a NaN high never extends a rising leg but reverses a falling one, a
// NaN low never reverses a rising leg but extends a falling one.
inline std::vector<Case> nanAndInfinityInsideBlocks() {
    std::vector<Case> out;
    std::uint64_t seed = 1000;
    for (int at = 0; at < 140; at += 1) {
        for (float v : {NAN, INFINITY, -INFINITY}) {
            for (int side = 0; side < 4; ++side) {
                cases::Call c = walk(seed++, 220, 3, 20);
                // Which legs the value lands in varies with the seed.
                if (side & 1) c.highs[at] = v;
                else c.lows[at] = v;
                if (side & 2) {
                    c.highs[at + 40] = v;
                    c.lows[at + 41] = v;
                }
                // A NaN high on bar 0 is a swing high no bar reaches or
                // reverses from: the rules take the whole call at once.
                const bool stuck = at == 0 && (side & 1) && std::isnan(v);
                out.push_back({"value " + cases::describeFloat(v) + " at " +
                                   std::to_string(at) + ", side " + std::to_string(side) +
                                   ", seed " + std::to_string(seed - 1),
                               c, stuck ? kNone : kScan});
            }
        }
    }
    return out;
}

// Whole blocks that are all NaN, all infinite, or start from a NaN pivot.
inline std::vector<Case> blocksWithoutNumbers() {
    std::vector<Case> out;
    for (float v : {NAN, INFINITY, -INFINITY}) {
        for (int from : {0, 1, 5, 33}) {
            for (int what = 0; what < 3; ++what) {
                cases::Call c = walk(77 + from, 200, 3, 20);
                for (int i = from; i < from + 70; ++i) {
                    if (what != 1) c.highs[i] = v;
                    if (what != 0) c.lows[i] = v;
                }
                // As above, a NaN high on bar 0 leaves nothing to scan.
                const bool stuck = from == 0 && what != 1 && std::isnan(v);
                out.push_back({"value " + cases::describeFloat(v) + " from " +
                                   std::to_string(from) + ", sides " + std::to_string(what),
                               c, stuck ? kNone : kScan});
            }
        }
    }
    return out;
}

// Trends from gentle to steep, up and down, with and without pullbacks,
// long enough for many steps and blocks of steps.
inline std::vector<Case> longTrends() {
    std::vector<Case> out;
    for (int slope : {1, 2, 3, 5, 8, 40}) {
        for (int direction : {1, -1}) {
            for (int pullback : {0, 1}) {
                cases::Call c;
                const int n = 3000;
                c.highs.resize(n);
                c.lows.resize(n);
                std::int64_t level = 100000;
                for (int i = 0; i < n; ++i) {
                    level += direction * slope;
                    if (pullback && i % 50 == 49) level -= direction * 25;
                    c.highs[i] = tickPrice(level + 2);
                    c.lows[i] = tickPrice(level - 2);
                }
                c.factor1 = 20;
                c.factor2 = 0.01f;
                c.barCount = n - slope;
                out.push_back({"slope " + std::to_string(direction * slope) + ", pullback " +
                                   std::to_string(pullback),
                               c, kScan});
            }
        }
    }
    return out;
}

// Prices a float step or two either side of the thresholds, for reversal
// amounts that float cannot hold and at the ends of the range: the float
// test that picks the bars for the exact one must never miss a reversal,
// and ties with the threshold must never reverse. Among the amounts, two
// below zero too small for a float: the filter's amount, rounded down, is
// then the negative float nearest zero.
inline std::vector<Case> pricesAtTheThresholds() {
    std::vector<Case> out;
    const float factors[][2] = {{20, 0.01f},     {1, 1.0f / 3},    {7, 1e-30f},
                                {1e30f, 1e30f},  {1e-30f, 1e-30f}, {-1e-30f, 1e-30f},
                                {-3, 0.01f},     {0, 1},           {3e38f, 2},
                                {INFINITY, 1},   {1, 1e-45f},      {-1e-45f, 1e-45f}};
    const float pivots[] = {100.0f, 0.0f, -0.0f, 1e-40f, 3e38f, -3e38f, 1.0f};
    std::uint64_t seed = 1;
    for (const auto &f : factors) {
        const double amount = model::reversalAmount(f[0], f[1]);
        for (float pivot : pivots) {
            std::vector<float> values;
            for (double centre : {static_cast<double>(pivot), pivot - amount, pivot + amount}) {
                float x = static_cast<float>(centre);
                for (int k = 0; k < 3; ++k) x = std::nextafter(x, -INFINITY);
                for (int k = 0; k < 7; ++k) {
                    values.push_back(x);
                    x = std::nextafter(x, INFINITY);
                }
            }
            const auto size = static_cast<std::uint32_t>(values.size());
            for (int repeat = 0; repeat < 8; ++repeat, ++seed) {
                cases::Rng rng(seed);
                cases::Call c;
                const int n = 150;
                c.highs.resize(n);
                c.lows.resize(n);
                for (int i = 0; i < n; ++i) {
                    const float a = values[rng.below(size)];
                    const float b = values[rng.below(size)];
                    // Half the calls have some bars upside down, as a host
                    // may pass them: then a low at or above the far end can
                    // reverse, where the amount is below zero.
                    const bool inverted = repeat >= 4 && rng.chance(20);
                    c.highs[i] = (a > b) != inverted ? a : b;
                    c.lows[i] = (a > b) != inverted ? b : a;
                }
                c.factor1 = f[0];
                c.factor2 = f[1];
                c.barCount = n;
                out.push_back({"factors " + cases::describeFloat(f[0]) + " and " +
                                   cases::describeFloat(f[1]) + ", pivot " +
                                   cases::describeFloat(pivot) + ", seed " + std::to_string(seed),
                               c, kScan});
            }
        }
    }
    // With such an amount below zero, a bar upside down whose low ties with
    // a swing high of zero reverses, as does one whose high ties with a
    // swing low of zero: their distance is zero, just inside the filter's
    // amount, on every offset of a block.
    for (const auto &f : {std::pair<float, float>{-1e-30f, 1e-30f}, {-1e-45f, 1e-45f}}) {
        for (float first : {0.0f, -0.0f}) {
            for (float tie : {0.0f, -0.0f}) {
                for (int at = 1; at < 40; ++at) {
                    for (int gap : {1, 5, 9, 17}) {
                        cases::Call c;
                        const int n = 64;
                        // Quiet bars: neither extend nor reverse either way.
                        c.highs.assign(n, -1.0f);
                        c.lows.assign(n, 1.0f);
                        c.highs[0] = c.lows[0] = first;
                        c.lows[at] = tie;
                        c.highs[at + gap] = tie;
                        c.factor1 = f.first;
                        c.factor2 = f.second;
                        c.barCount = n;
                        out.push_back({"factors " + cases::describeFloat(f.first) + " and " +
                                           cases::describeFloat(f.second) + ", zeros " +
                                           cases::describeFloat(first) + " and " +
                                           cases::describeFloat(tie) + ", ties at " +
                                           std::to_string(at) + " and " +
                                           std::to_string(at + gap),
                                       c, kScan});
                    }
                }
            }
        }
    }
    return out;
}

// Prices far apart in size whose distance is just short of the amount: a low
// a fraction of a float step above zero under a high a step or so above the
// amount. Their distance rounded to float lands on the amount, yet the low
// reverses; the mirror image does the same for highs while falling. The
// move comes on every offset of a block.
inline std::vector<Case> distancesThatRoundOntoTheAmount() {
    std::vector<Case> out;
    const float factors[][2] = {{1, 0.25f}, {1, 0.2f}, {20, 0.01f}, {1, 1.0f / 3}};
    for (const auto &f : factors) {
        const float amount = static_cast<float>(model::reversalAmount(f[0], f[1]));
        const float step = std::nextafter(amount, INFINITY) - amount;
        float extreme = std::nextafter(amount, -INFINITY);
        for (int k = 0; k < 4; ++k, extreme = std::nextafter(extreme, INFINITY)) {
            for (int j = 1; j < 16; j += 2) {
                const float low = step * static_cast<float>(j) / 16;
                for (float side : {1.0f, -1.0f}) {
                    for (int at = 2; at < 50; ++at) {
                        cases::Call c;
                        const int n = 64;
                        // The first bar far on the other side, so that the
                        // second one starts a leg towards the extreme.
                        c.highs.assign(n, side * extreme);
                        c.highs[0] = -side * 4 * amount;
                        c.highs[at] = side * low;
                        c.lows = c.highs;
                        c.factor1 = f[0];
                        c.factor2 = f[1];
                        c.barCount = n;
                        out.push_back({"amount " + cases::describeFloat(amount) +
                                           ", extreme " + cases::describeFloat(extreme) +
                                           ", low " + cases::describeFloat(low) + ", bar " +
                                           std::to_string(at) + (side > 0 ? ", rising" : ", falling"),
                                       c, kScan});
                    }
                }
            }
        }
    }
    return out;
}

// Runs of new extremes of every length from every offset of a step, ended by
// a reversal, by a pause or by the last bar, some falling runs broken by a
// NaN low inside or at their end: wherever a run stops, the exact steps must
// take over on its bar.
inline std::vector<Case> runsOfNewExtremes() {
    std::vector<Case> out;
    for (float side : {1.0f, -1.0f}) {
        for (int from = 1; from < 18; ++from) {
            for (int length = 1; length <= 40; ++length) {
                for (int end = 0; end < 3; ++end) {
                    for (int nan = 0; nan < (side < 0 ? 3 : 1); ++nan) {
                        const int n = from + length + (end == 2 ? 0 : 30);
                        // Offsets from 100 in the run's direction: the
                        // extreme side first, then the other.
                        std::vector<float> leading(n), trailing(n);
                        for (int i = 0; i < n; ++i) {
                            float offset = 0.0f;
                            if (i >= from + length)
                                offset = end == 0 ? -1.0f
                                                  : 0.9f + 0.05f * static_cast<float>(length - 1);
                            else if (i >= from)
                                offset = 1.0f + 0.05f * static_cast<float>(i - from);
                            leading[i] = offset + 0.05f;
                            trailing[i] = offset;
                        }
                        cases::Call c;
                        c.highs.resize(n);
                        c.lows.resize(n);
                        for (int i = 0; i < n; ++i) {
                            (side > 0 ? c.highs : c.lows)[i] = 100.0f + side * leading[i];
                            (side > 0 ? c.lows : c.highs)[i] = 100.0f + side * trailing[i];
                        }
                        if (nan) c.lows[from + (nan == 1 ? length / 2 : length - 1)] = NAN;
                        c.factor1 = 20;
                        c.factor2 = 0.01f;
                        c.barCount = n;
                        out.push_back({std::string(side > 0 ? "rising" : "falling") +
                                           " run from " + std::to_string(from) + " for " +
                                           std::to_string(length) + ", end " +
                                           std::to_string(end) + ", NaN " + std::to_string(nan),
                                       c, n > 32 ? kScan : kNone});
                    }
                }
            }
        }
    }
    return out;
}

// Legs far longer than a block, so that a scan draws the leg before it in
// parts while it goes on; their lengths put the parts' ends anywhere.
inline std::vector<Case> longLegsDrawnInParts() {
    std::vector<Case> out;
    for (int first : {300, 517, 1024, 1500}) {
        cases::Call c;
        const int lengths[] = {first, 700, 290, 1333, 258, 2048, 41, 999};
        std::int64_t level = 100000;
        int direction = 1;
        cases::Rng rng(static_cast<std::uint64_t>(first));
        for (int length : lengths) {
            for (int k = 0; k < length; ++k) {
                level += direction * static_cast<std::int64_t>(rng.below(4));
                c.highs.push_back(tickPrice(level + 1 + rng.below(2)));
                c.lows.push_back(tickPrice(level - 1 - rng.below(2)));
            }
            direction = -direction;
        }
        c.factor1 = 50;
        c.factor2 = 0.01f;
        c.barCount = static_cast<std::int32_t>(c.highs.size());
        out.push_back({"first leg " + std::to_string(first), c, kScan});
    }
    return out;
}

// A trend that starts after a sideways stretch of any length, so that the
// scan finds it wherever it looks for one, and ends in a reversal, a pause,
// the last bar or (falling) a NaN low.
inline std::vector<Case> trendsStartingAnywhere() {
    std::vector<Case> out;
    for (float side : {1.0f, -1.0f}) {
        for (int from = 1; from <= 40; ++from) {
            for (int length : {200, 255, 256, 257, 270, 300, 333}) {
                for (int end = 0; end < 4; ++end) {
                    if (end == 3 && side > 0) continue;
                    cases::Call c = walk(static_cast<std::uint64_t>(from * 1000 + length), from,
                                         1, 20);
                    c.highs.resize(from + length + 40);
                    c.lows.resize(from + length + 40);
                    const float base = c.highs[from - 1];
                    for (int k = 0; k < length + 40; ++k) {
                        float offset = 0.01f * static_cast<float>(k + 1);
                        if (k >= length) {
                            const float top = 0.01f * static_cast<float>(length);
                            offset = end == 0 ? top - 0.5f : top - 0.05f;
                        }
                        const int i = from + k;
                        c.highs[i] = base + side * offset + (side > 0 ? 0.0f : 0.03f);
                        c.lows[i] = base + side * offset - (side > 0 ? 0.03f : 0.0f);
                    }
                    if (end == 3) c.lows[from + length - 1] = NAN;
                    c.barCount = end == 2 ? from + length : from + length + 40;
                    out.push_back({std::string(side > 0 ? "rising" : "falling") +
                                       " trend from " + std::to_string(from) + " for " +
                                       std::to_string(length) + ", end " + std::to_string(end),
                                   c, kScan});
                }
            }
        }
    }
    return out;
}

// Calls long enough to take the AVX build where the CPU has it even when the
// system cannot say so, with odd values and odd factors mixed in.
inline std::vector<Case> longRandomCalls() {
    std::vector<Case> out;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        cases::Rng rng(seed * 7919);
        const std::int32_t n = (1 << 15) + rng.below(5000);
        const float ticks[] = {1, 5, 20, 200, 0, -3};
        cases::Call c = walk(seed, n, 1 + rng.below(6), ticks[seed % 6]);
        if (seed % 3 == 0) {
            for (int k = 0; k < 50; ++k) {
                const std::uint32_t at = rng.below(static_cast<std::uint32_t>(n));
                const float odd[] = {NAN, INFINITY, -INFINITY};
                (rng.chance(50) ? c.highs : c.lows)[at] = odd[rng.below(3)];
            }
        }
        if (seed == 4) c.factor2 = NAN;
        c.alias = static_cast<cases::Alias>(seed % 3);
        out.push_back({"seed " + std::to_string(seed), c, kScan});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The dense path: chunks of bars decided without branches, on the circle of
// order keys or in the general integer form, pivots collected in a buffer
// and their legs drawn in batches.

// Legs of the given lengths on a tick grid, alternating from a rise: every
// bar of a leg is a new extreme, five ticks on, two ticks tall, and the
// first bar of the next leg reverses by more than `reversal` ticks.
inline cases::Call legs(const std::vector<int> &lengths, std::int64_t start = 10000,
                        float reversal = 3) {
    cases::Call c;
    std::int64_t level = start;
    int direction = 1;
    for (int length : lengths) {
        for (int k = 0; k < length; ++k) {
            level += 5 * direction;
            c.highs.push_back(tickPrice(level + 1));
            c.lows.push_back(tickPrice(level - 1));
        }
        direction = -direction;
    }
    c.factor1 = reversal;
    c.factor2 = 0.01f;
    c.barCount = static_cast<std::int32_t>(c.highs.size());
    return c;
}

// Short legs of one to three bars, n of them.
inline std::vector<int> shortLegs(cases::Rng &rng, int n) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(1 + static_cast<int>(rng.below(3)));
    return v;
}

// Every leg length from 1 to 33 bars among short legs, so that the dense
// path stays on: a group of eight runs past the end of any leg under eight
// bars, and the next leg, or the plain loop at the end of a batch, must
// leave the right bits; a longer leg has the rest drawn after the batch's
// groups, in groups of eight of which the last ends on the bar before its
// end (one group up to 16 bars, two up to 24, three up to 32).
inline std::vector<Case> legsOfEveryLength() {
    std::vector<Case> out;
    for (int length = 1; length <= 33; ++length) {
        for (int shift = 0; shift < 4; ++shift) {
            cases::Rng rng(static_cast<std::uint64_t>(length * 10 + shift));
            std::vector<int> lengths = shortLegs(rng, 3 + shift);
            for (int k = 0; k < 40; ++k) {
                lengths.push_back(length);
                for (int e : shortLegs(rng, 1 + static_cast<int>(rng.below(3))))
                    lengths.push_back(e);
            }
            out.push_back({"length " + std::to_string(length) + ", shift " +
                               std::to_string(shift),
                           legs(lengths), kDense});
        }
    }
    return out;
}

// Legs of one to five bars starting on every offset of a chunk and in
// every place of a group of four legs, the unit in which a batch divides
// out its slopes: a leg of one to three bars is drawn as a group of four, one
// of four or five as a group of eight, and each runs past its end.
inline std::vector<Case> shortLegsOnEveryOffset() {
    std::vector<Case> out;
    for (int length = 1; length <= 5; ++length) {
        for (int pairs = 0; pairs < 4; ++pairs) {
            for (int lead = 0; lead < kDenseChunk; ++lead) {
                std::vector<int> lengths = {3};
                for (int k = 0; k < pairs; ++k) lengths.push_back(2);
                for (int k = 0; k < lead; ++k) lengths.push_back(1);
                for (int k = 0; k < 12; ++k)
                    for (int e : {length, 1, length, 2, length, length, 3}) lengths.push_back(e);
                lengths.push_back(length);
                if (lead % 2) lengths.push_back(40);
                out.push_back({"length " + std::to_string(length) + ", pairs " +
                                   std::to_string(pairs) + ", lead " + std::to_string(lead),
                               legs(lengths), kDense});
            }
        }
    }
    return out;
}

// A trend, then short legs, then a trend again, then short legs to the end:
// the tracker goes from the block scan to the dense path and back with the
// switch on every offset of a chunk and of a block, and the short stretch
// ends on every offset too.
inline std::vector<Case> switchesBetweenPathsAtEveryOffset() {
    std::vector<Case> out;
    for (int lead = 1; lead <= 70; ++lead) {
        for (int bursts : {6, 13, 20, 41}) {
            cases::Rng rng(static_cast<std::uint64_t>(lead * 100 + bursts));
            std::vector<int> lengths = {lead + 40};
            for (int e : shortLegs(rng, bursts)) lengths.push_back(e);
            lengths.push_back(90 + lead % 9);
            for (int e : shortLegs(rng, bursts)) lengths.push_back(e);
            out.push_back({"lead " + std::to_string(lead) + ", bursts " +
                               std::to_string(bursts),
                           legs(lengths), kScan | kDense});
        }
    }
    return out;
}

// A line that turns on every bar fills the pivot buffer to its last slot;
// bursts around one and two buffers' worth, ending on every bar near the
// flush, then a long leg or the end of the series.
inline std::vector<Case> reversalBurstsAroundTheBufferCapacity() {
    std::vector<Case> out;
    // The buffer is handed over once a chunk leaves it fuller than this.
    constexpr int flush = kDenseBuffer - kDenseChunk;
    for (int burst : {flush - 24, flush - 1, flush, flush + 1, flush + 2, kDenseBuffer - 1,
                      kDenseBuffer, kDenseBuffer + 1, kDenseBuffer + 2, flush + 2 * kDenseChunk - 1,
                      flush + 2 * kDenseChunk, flush + 2 * kDenseChunk + 1,
                      2 * kDenseBuffer - kDenseChunk, 2 * kDenseBuffer - kDenseChunk + 1,
                      2 * kDenseBuffer - 1, 2 * kDenseBuffer,
                      2 * kDenseBuffer + 1, 2 * kDenseBuffer + 2}) {
        for (int tail : {0, 1, 60}) {
            // Legs of two bars first, as many as it takes to put the buffer's
            // count after a chunk on every value around the flush.
            for (int lead = 0; lead <= kDenseChunk; lead += tail ? 8 : 1) {
                std::vector<int> lengths = {3};
                for (int k = 0; k < lead; ++k) lengths.push_back(2);
                for (int k = 0; k < burst; ++k) lengths.push_back(1);
                if (tail) lengths.push_back(tail);
                out.push_back({"burst " + std::to_string(burst) + ", tail " +
                                   std::to_string(tail) + ", lead " + std::to_string(lead),
                               legs(lengths), kDense});
            }
        }
    }
    return out;
}

// Runs of one-bar legs long enough for a chunk to turn on every bar, each
// ending on every offset of a group of four and of a chunk, after a lead
// that puts its start on every offset too, then a longer leg or the end of
// the series; and a run with NaN, an infinity, a zero or a signed zero on
// every offset of a few groups, in the high or the low: a run stops at the
// group before such a price where the rules might differ from the test, or
// where the pivot's one-bar leg would not draw the pivot's own price.
inline std::vector<Case> runsOfOneBarLegs() {
    std::vector<Case> out;
    for (int lead = 0; lead < 8; ++lead) {
        for (int run = 124; run <= 200; run += lead % 2 ? 1 : 7) {
            for (int after : {0, 2, 40}) {
                std::vector<int> lengths = {3};
                for (int k = 0; k < lead; ++k) lengths.push_back(2);
                for (int k = 0; k < run; ++k) lengths.push_back(1);
                if (after) {
                    lengths.push_back(after);
                    for (int k = 0; k < run; ++k) lengths.push_back(1);
                }
                out.push_back({"lead " + std::to_string(lead) + ", run " + std::to_string(run) +
                                   ", then " + std::to_string(after),
                               legs(lengths), kDense | kFlips});
            }
        }
    }
    for (float v : {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 100.0f}) {
        for (int at = 130; at < 142; ++at) {
            for (int side = 0; side < 2; ++side) {
                std::vector<int> lengths = {3};
                for (int k = 0; k < 300; ++k) lengths.push_back(1);
                cases::Call c = legs(lengths);
                (side ? c.highs : c.lows)[at] = v;
                out.push_back({"value " + cases::describeFloat(v) + " at " +
                                   std::to_string(at) + (side ? " in the highs" : " in the lows"),
                               c, kDense});
            }
        }
    }
    return out;
}

// Bars that turn every bar or two with NaN, an infinity, a negative price
// or a signed zero on every offset of two chunks, in the high or the low:
// a chunk with a NaN goes to the rules bar by bar, one with a price below
// zero to the general form, an infinite price stays on the circle.
inline std::vector<Case> oddPricesOnEveryOffset() {
    std::vector<Case> out;
    for (float v : {NAN, INFINITY, -INFINITY, -0.01f, 0.0f, -0.0f}) {
        for (int at = 20; at < 26 + 2 * kDenseChunk; ++at) {
            for (int side = 0; side < 2; ++side) {
                cases::Rng rng(static_cast<std::uint64_t>(at));
                cases::Call c = legs(shortLegs(rng, 80));
                (side ? c.highs : c.lows)[at] = v;
                // A NaN high that reverses a falling leg is a swing high no
                // bar reaches, and the rules take every bar after it; it
                // leaves the dense path nothing unless its first chunk, which
                // starts by bar 4, came before.
                const bool stuck = side && std::isnan(v) && at < 4 + kDenseChunk;
                out.push_back({"value " + cases::describeFloat(v) + " at " +
                                   std::to_string(at) + (side ? " in the highs" : " in the lows"),
                               c, stuck ? kNone : kDense});
            }
        }
    }
    return out;
}

// Short legs around zero and below it, with signed zeros as ties; tiny,
// huge, zero, negative and non-finite amounts; prices at the top of the
// float range, where thresholds overflow.
inline std::vector<Case> pricesAndAmountsAtTheEdges() {
    struct Edge {
        std::int64_t start;  // ticks of the first bar
        float tick, reversal;
    };
    const Edge edges[] = {{3, 0.01f, 3},           {-200, 0.01f, 3},
                          {0, 1e-45f, 3},          {40, 1e-40f, 3},
                          {1000, 3e35f, 3},        {10000, 0.01f, 0},
                          {10000, 0.01f, -3},      {10000, 0.01f, 1e-30f},
                          {10000, 0.01f, 1e30f},   {10000, 0.01f, NAN},
                          {10000, 0.01f, INFINITY}, {100, 0.25f, 12},
                          // Prices the size of the amount, so that a bar's
                          // threshold comes near zero and its estimate can
                          // miss by more than a float step.
                          {3, 0.01f, -3},          {1, 0.01f, -1},
                          {2, 0.01f, 2},           {1, 1e-3f, 1}};
    std::vector<Case> out;
    for (const Edge &e : edges) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            cases::Rng rng(seed);
            cases::Call c = legs(shortLegs(rng, 150), 0, e.reversal);
            for (std::size_t i = 0; i < c.highs.size(); ++i) {
                // The same shape on the edge's grid, every bar as tall as a
                // step, so that highs and lows of neighbours tie.
                const double h = c.highs[i] / 0.01f, l = c.lows[i] / 0.01f;
                c.highs[i] = static_cast<float>((static_cast<double>(e.start) + h) * e.tick);
                c.lows[i] = static_cast<float>((static_cast<double>(e.start) + l) * e.tick);
                if (seed % 2 == 0 && rng.chance(20)) c.lows[i] = -0.0f * c.lows[i];
            }
            c.factor2 = e.tick;
            // The dense path needs a finite amount; one far above every move
            // leaves a single leg and nothing for it to take.
            const double amount = model::reversalAmount(c.factor1, c.factor2);
            const bool dense = std::isfinite(amount) && e.reversal < 1e30f;
            out.push_back({"start " + std::to_string(e.start) + ", tick " +
                               cases::describeFloat(e.tick) + ", reversal " +
                               cases::describeFloat(e.reversal) + ", seed " +
                               std::to_string(seed),
                           c, dense ? kDense : kNone});
        }
    }
    return out;
}

// Prices a float step or two from the amount itself, with the amount of
// either sign: a bar's threshold then comes to nearly zero, where the
// rounded estimate of the swing high (low) that reverses on it can be off
// by more than a step, and the chunk must go to the general form.
inline std::vector<Case> boundsNearZeroThresholds() {
    std::vector<Case> out;
    for (float sign : {1.0f, -1.0f}) {
        for (const auto &f : {std::pair<float, float>{3, 0.01f}, {1, 1.0f / 3}, {5, 1e-3f},
                               {39, 0.029f}}) {
            const float amount = static_cast<float>(model::reversalAmount(f.first, f.second));
            std::vector<float> values = {0.0f,       1e-40f,     1e-30f,    1e-20f,
                                         amount / 2, 2 * amount, 3 * amount};
            float x = amount;
            for (int k = 0; k < 3; ++k) x = std::nextafter(x, 0.0f);
            for (int k = 0; k < 7; ++k, x = std::nextafter(x, INFINITY)) values.push_back(x);
            const auto size = static_cast<std::uint32_t>(values.size());
            for (std::uint64_t seed = 1; seed <= 8; ++seed) {
                cases::Rng rng(seed);
                cases::Call c;
                for (int i = 0; i < 300; ++i) {
                    const float a = values[rng.below(size)], b = values[rng.below(size)];
                    c.highs.push_back(a > b ? a : b);
                    c.lows.push_back(a > b ? b : a);
                }
                c.factor1 = sign * f.first;
                c.factor2 = f.second;
                c.barCount = 300;
                out.push_back({"amount " + cases::describeFloat(sign * amount) + ", seed " +
                                   std::to_string(seed),
                               c, kDense});
            }
        }
    }
    return out;
}

// Walks that turn every two to five bars, long enough for many batches, in
// calls of any length: the path's bars against the model's, with their
// ties at the thresholds on the tick grid.
inline std::vector<Case> turningWalks() {
    std::vector<Case> out;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        cases::Rng rng(seed);
        const std::int32_t n = 100 + static_cast<std::int32_t>(rng.below(3000));
        cases::Call c = walk(seed, n, 1 + rng.below(4), 1 + rng.below(5));
        c.alias = static_cast<cases::Alias>(seed % 3);
        out.push_back({"seed " + std::to_string(seed), c, kDense});
    }
    return out;
}

// Walks that turn every few bars around a power of two, on ticks of a few
// sizes: some groups of four bars lie in one binade, where the arcs are a
// fixed number of keys from the bar's own, some straddle the edge, and
// some have a bound that crosses it, which must go back to the checked
// estimate.
inline std::vector<Case> turningAcrossBinades() {
    std::vector<Case> out;
    for (const float edge : {1.0f, 128.0f, 0x1p-20f, 0x1p40f}) {
        for (const double fraction : {0x1p-10, 0x1p-20, 1e-3}) {
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                cases::Rng rng(seed);
                const double tick = static_cast<double>(static_cast<float>(edge * fraction));
                const std::int64_t start = static_cast<std::int64_t>(edge / tick);
                cases::Call c;
                std::int64_t level = start;
                for (int i = 0; i < 700; ++i) {
                    level += static_cast<std::int64_t>(rng.below(7)) - 3;
                    // Kept near the edge, so that the walk crosses it often.
                    level += level < start - 40 ? 3 : level > start + 40 ? -3 : 0;
                    const std::int64_t low = level - rng.below(2);
                    c.lows.push_back(static_cast<float>(static_cast<double>(low) * tick));
                    c.highs.push_back(
                        static_cast<float>(static_cast<double>(low + rng.below(4)) * tick));
                }
                c.factor1 = static_cast<float>(1 + rng.below(5));
                c.factor2 = static_cast<float>(tick);
                c.barCount = 700;
                c.alias = static_cast<cases::Alias>(seed % 3);
                out.push_back({"edge " + cases::describeFloat(edge) + ", tick " +
                                   cases::describeFloat(c.factor2) + ", seed " +
                                   std::to_string(seed),
                               c, kDense});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Calls of every kind, with no path in mind.

// The random calls of every other suite: tick grids, odd values, odd
// factors, short and non-positive counts.
inline std::vector<Case> randomCalls() {
    std::vector<Case> out;
    for (std::uint64_t seed = 1; seed <= 1500; ++seed)
        out.push_back({"random seed " + std::to_string(seed), cases::randomCall(seed), kNone});
    return out;
}

// Long calls that turn every few bars on the random calls' grids, with
// their odd values.
inline std::vector<Case> turningCalls() {
    std::vector<Case> out;
    for (std::uint64_t seed = 1; seed <= 150; ++seed)
        out.push_back({"turning seed " + std::to_string(seed), cases::turningCall(seed), kNone});
    return out;
}

}  // namespace corpora

#endif
