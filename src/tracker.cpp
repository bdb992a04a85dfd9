#include "tracker.h"

#include <limits>

#include "leg.h"
#include "simd.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// The block tests run on every block; a call would cost more than the test.
#if defined(_MSC_VER) && !defined(__clang__)
#define MORVALEN_HOT __forceinline
#else
#define MORVALEN_HOT inline __attribute__((always_inline))
#endif

namespace morvalen {

namespace {

// The running leg, from the pivot it started at to its current far end.
void drawRunningLeg(const SwingState &s, float *zigzag) {
    if (s.direction > 0)
        drawLeg(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh, zigzag);
    else
        drawLeg(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow, zigzag);
}

// Before the first event both pivots sit on bar 0 and there is no leg yet.
bool hasLeg(const SwingState &s) { return s.swingHighBar != s.swingLowBar; }

// The state changes that end a run of quiet bars. The new far end is taken
// from the bar itself, not from a vector lane, so a signed zero that ties
// keeps its sign.
MORVALEN_HOT void extendRising(SwingState &s, const float *highs, std::int32_t bar) {
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
}

MORVALEN_HOT void extendFalling(SwingState &s, const float *lows, std::int32_t bar) {
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
}

void reverseRising(SwingState &s, const float *lows, std::int32_t bar,
                   float *zigzag) {
    if (hasLeg(s)) drawRunningLeg(s, zigzag);
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
    s.direction = -1;
}

void reverseFalling(SwingState &s, const float *highs, std::int32_t bar,
                    float *zigzag) {
    drawRunningLeg(s, zigzag);
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
    s.direction = 1;
}

constexpr float kInf = std::numeric_limits<float>::infinity();

MORVALEN_HOT int highestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanReverse(&index, mask);
    return static_cast<int>(index);
#else
    return 31 - __builtin_clz(mask);
#endif
}

MORVALEN_HOT int lowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, mask);
    return static_cast<int>(index);
#else
    return __builtin_ctz(mask);
#endif
}

// The rules bar by bar over [begin, end), exactly as they read; stops after
// the first reversal and returns the next bar to look at.
std::int32_t walkBars(SwingState &s, const float *highs, const float *lows,
                      double reversalAmount, std::int32_t begin,
                      std::int32_t end, float *zigzag) {
    for (std::int32_t i = begin; i < end; ++i) {
        if (s.direction > 0) {
            const double high = highs[i];
            if (high >= s.swingHigh) {
                extendRising(s, highs, i);
                continue;
            }
            const double low = lows[i];
            if (low < s.swingHigh - reversalAmount) {
                reverseRising(s, lows, i, zigzag);
                return i + 1;
            }
        } else {
            const double low = lows[i];
            if (!(low > s.swingLow)) {
                extendFalling(s, lows, i);
                continue;
            }
            const double high = highs[i];
            if (!(high <= s.swingLow + reversalAmount)) {
                reverseFalling(s, highs, i, zigzag);
                return i + 1;
            }
        }
    }
    return end;
}

// ---------------------------------------------------------------------------
// Quiet blocks. A reversal needs a move of the whole reversal amount against
// the leg, so most blocks of bars hold none, and that can be seen from the
// block's extremes alone: the running extreme inside the block never passes
// the block's own, and rounding preserves the order of the thresholds. Such a
// block is skipped whole; its far end, if it has one, is the last bar equal
// to the block's extreme, because ties extend.

#ifndef MORVALEN_BLOCK
#define MORVALEN_BLOCK 32
#endif
constexpr std::int32_t kBlock = MORVALEN_BLOCK;

struct Extremes {
    float maxHigh;  // NaN highs left out; -inf when there is none
    float minLow;   // NaN lows left out; +inf when there is none
    bool anyNan;    // a NaN among the highs or the lows
};

MORVALEN_HOT Extremes blockExtremes(const float *highs, const float *lows) {
#if MORVALEN_SSE2
    // max(x, acc) and min(x, acc) return acc when x is NaN, so the
    // accumulators start from the infinities and never hold a NaN.
    __m128 mx0 = _mm_set1_ps(-kInf), mx1 = mx0;
    __m128 mn0 = _mm_set1_ps(kInf), mn1 = mn0;
    __m128 nan = _mm_setzero_ps();
    for (int j = 0; j < kBlock; j += 8) {
        const __m128 h0 = _mm_loadu_ps(highs + j);
        const __m128 h1 = _mm_loadu_ps(highs + j + 4);
        const __m128 l0 = _mm_loadu_ps(lows + j);
        const __m128 l1 = _mm_loadu_ps(lows + j + 4);
        mx0 = _mm_max_ps(h0, mx0);
        mx1 = _mm_max_ps(h1, mx1);
        mn0 = _mm_min_ps(l0, mn0);
        mn1 = _mm_min_ps(l1, mn1);
        nan = _mm_or_ps(nan, _mm_or_ps(_mm_cmpunord_ps(h0, l0),
                                       _mm_cmpunord_ps(h1, l1)));
    }
    __m128 mx = _mm_max_ps(mx0, mx1), mn = _mm_min_ps(mn0, mn1);
    mx = _mm_max_ps(mx, _mm_movehl_ps(mx, mx));
    mn = _mm_min_ps(mn, _mm_movehl_ps(mn, mn));
    mx = _mm_max_ss(mx, _mm_shuffle_ps(mx, mx, 1));
    mn = _mm_min_ss(mn, _mm_shuffle_ps(mn, mn, 1));
    return {_mm_cvtss_f32(mx), _mm_cvtss_f32(mn), _mm_movemask_ps(nan) != 0};
#else
    Extremes e{-kInf, kInf, false};
    for (int j = 0; j < kBlock; ++j) {
        const float h = highs[j], l = lows[j];
        e.maxHigh = h > e.maxHigh ? h : e.maxHigh;
        e.minLow = l < e.minLow ? l : e.minLow;
        e.anyNan |= h != h || l != l;
    }
    return e;
#endif
}

// Bit j set when values[j] == v, over the block.
MORVALEN_HOT unsigned equalMask(const float *values, float v) {
    unsigned mask = 0;
#if MORVALEN_SSE2
    const __m128 target = _mm_set1_ps(v);
    for (int j = 0; j < kBlock; j += 4)
        mask |= static_cast<unsigned>(_mm_movemask_ps(
                    _mm_cmpeq_ps(_mm_loadu_ps(values + j), target)))
                << j;
#else
    for (int j = 0; j < kBlock; ++j)
        mask |= static_cast<unsigned>(values[j] == v) << j;
#endif
    return mask;
}

// True when every bar of the block makes a new extreme (rising: each high at
// or above the one before; falling: each low not above the one before), so
// none can reverse however far the leg runs. The first bar is also compared
// with the bar before the block, which was read already; that only makes the
// test stricter.
MORVALEN_HOT bool eachRising(const float *values) {
#if MORVALEN_SSE2
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int j = 0; j < kBlock; j += 4)
        all = _mm_and_ps(all, _mm_cmpge_ps(_mm_loadu_ps(values + j),
                                           _mm_loadu_ps(values + j - 1)));
    return _mm_movemask_ps(all) == 0xf;
#else
    bool all = true;
    for (int j = 0; j < kBlock; ++j) all &= values[j] >= values[j - 1];
    return all;
#endif
}

MORVALEN_HOT bool eachFalling(const float *values) {
#if MORVALEN_SSE2
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int j = 0; j < kBlock; j += 4)
        all = _mm_and_ps(all, _mm_cmpngt_ps(_mm_loadu_ps(values + j),
                                            _mm_loadu_ps(values + j - 1)));
    return _mm_movemask_ps(all) == 0xf;
#else
    bool all = true;
    for (int j = 0; j < kBlock; ++j) all &= !(values[j] > values[j - 1]);
    return all;
#endif
}

// Skips the kBlock bars from bar i when none of them can reverse. The block's
// own extremes and where they sit do not depend on the running state, so
// block after block only a compare and a select wait for the previous one.
MORVALEN_HOT bool skipQuietBlock(SwingState &s, const float *highs,
                                 const float *lows, double reversalAmount,
                                 std::int32_t i) {
    const std::int32_t last = i + kBlock - 1;
    const Extremes e = blockExtremes(highs + i, lows + i);
    if (s.direction > 0) {
        // NaN highs never extend and NaN lows never reverse a rising leg, so
        // leaving them out is exact. A NaN swingHigh stays NaN: nothing can
        // happen any more.
        const double top = e.maxHigh > s.swingHigh ? e.maxHigh : s.swingHigh;
        if (!(e.minLow < top - reversalAmount)) {
            // Ties extend, so the far end moves to the last bar equal to the
            // block's highest high, if that reaches swingHigh. No lane
            // matches when every high is NaN.
            const unsigned mask = equalMask(highs + i, e.maxHigh);
            const std::int32_t j = i + highestBit(mask | 1);
            const double high = highs[j];
            const bool extends = mask && e.maxHigh >= s.swingHigh;
            s.swingHigh = extends ? high : s.swingHigh;
            s.swingHighBar = extends ? j : s.swingHighBar;
            return true;
        }
        if (highs[i] >= s.swingHigh && eachRising(highs + i)) {
            extendRising(s, highs, last);
            return true;
        }
        return false;
    }
    // A NaN low extends a falling leg and a NaN high reverses it; such
    // blocks, like a NaN swingLow (whose threshold is NaN), take the other
    // test.
    const double bottom = e.minLow < s.swingLow ? e.minLow : s.swingLow;
    if (!e.anyNan && e.maxHigh <= bottom + reversalAmount) {
        // No NaN in the block, so some lane equals its lowest low.
        const unsigned mask = equalMask(lows + i, e.minLow);
        const std::int32_t j = i + highestBit(mask | 1);
        const double low = lows[j];
        const bool extends = e.minLow <= s.swingLow;
        s.swingLow = extends ? low : s.swingLow;
        s.swingLowBar = extends ? j : s.swingLowBar;
        return true;
    }
    if (!(lows[i] > s.swingLow) && eachFalling(lows + i)) {
        extendFalling(s, lows, last);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Four bars at once, exactly: each bar's running extreme is a prefix maximum
// (or minimum) of the highs (lows) before it, so every bar's two tests can be
// made side by side, and the first reversal, if any, is the lowest bit of a
// mask. Only the reversal itself branches.

constexpr std::int32_t kGroup = 4;

#if MORVALEN_SSE2
// Lanes moved up by one or two, the lanes below filled with `fill`'s lanes.
MORVALEN_HOT __m128 shiftUp1(__m128 v, __m128 fill) {
    const __m128i shifted = _mm_slli_si128(_mm_castps_si128(v), 4);
    return _mm_or_ps(_mm_castsi128_ps(shifted),
                     _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(fill), 12)));
}

MORVALEN_HOT __m128 shiftUp2(__m128 v, __m128 fill) {
    const __m128i shifted = _mm_slli_si128(_mm_castps_si128(v), 8);
    return _mm_or_ps(_mm_castsi128_ps(shifted),
                     _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(fill), 8)));
}

// Bit k set when lane k of a is below (above) lane k of b, compared in double.
MORVALEN_HOT unsigned lessInDouble(__m128 a, __m128d bLo, __m128d bHi) {
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aLo, bLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aHi, bHi))) << 2;
}

MORVALEN_HOT unsigned notAtMostInDouble(__m128 a, __m128d bLo, __m128d bHi) {
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aLo, bLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aHi, bHi))) << 2;
}

std::int32_t groupRising(SwingState &s, const float *highs, const float *lows,
                         double reversalAmount, std::int32_t i,
                         float *zigzag) {
    const __m128 none = _mm_set1_ps(-kInf);
    const __m128 high = _mm_loadu_ps(highs + i);
    // A NaN high never raises the running high: as -inf it does not either.
    __m128 upTo = _mm_max_ps(high, none);
    upTo = _mm_max_ps(upTo, shiftUp1(upTo, none));
    upTo = _mm_max_ps(upTo, shiftUp2(upTo, none));
    // The running high before each bar. max returns its second operand when
    // either is NaN, so a NaN swingHigh stays NaN in every lane.
    const __m128 before = _mm_max_ps(
        shiftUp1(upTo, none), _mm_set1_ps(static_cast<float>(s.swingHigh)));
    const unsigned extends =
        static_cast<unsigned>(_mm_movemask_ps(_mm_cmpge_ps(high, before)));
    const __m128d amount = _mm_set1_pd(reversalAmount);
    const __m128d thresholdLo = _mm_sub_pd(_mm_cvtps_pd(before), amount);
    const __m128d thresholdHi =
        _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(before, before)), amount);
    const unsigned reverses =
        lessInDouble(_mm_loadu_ps(lows + i), thresholdLo, thresholdHi) &
        ~extends;
    if (!reverses) {
        if (extends) extendRising(s, highs, i + highestBit(extends));
        return i + kGroup;
    }
    const int r = lowestBit(reverses);
    const unsigned earlier = extends & ((1u << r) - 1);
    if (earlier) extendRising(s, highs, i + highestBit(earlier));
    reverseRising(s, lows, i + r, zigzag);
    return i + r + 1;
}

std::int32_t groupFalling(SwingState &s, const float *highs, const float *lows,
                          double reversalAmount, std::int32_t i,
                          float *zigzag) {
    const __m128 low = _mm_loadu_ps(lows + i);
    // A NaN low becomes the new swingLow and every bar after it extends: not
    // a prefix minimum, so those bars go one by one.
    if (s.swingLow != s.swingLow || _mm_movemask_ps(_mm_cmpunord_ps(low, low)))
        return walkBars(s, highs, lows, reversalAmount, i, i + kGroup, zigzag);
    const __m128 none = _mm_set1_ps(kInf);
    __m128 downTo = _mm_min_ps(low, shiftUp1(low, none));
    downTo = _mm_min_ps(downTo, shiftUp2(downTo, none));
    const __m128 before = _mm_min_ps(
        shiftUp1(downTo, none), _mm_set1_ps(static_cast<float>(s.swingLow)));
    const unsigned extends =
        static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(low, before)));
    const __m128d amount = _mm_set1_pd(reversalAmount);
    const __m128d thresholdLo = _mm_add_pd(_mm_cvtps_pd(before), amount);
    const __m128d thresholdHi =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(before, before)), amount);
    // "Not at most" so that a NaN high, or a NaN threshold, reverses.
    const unsigned reverses =
        notAtMostInDouble(_mm_loadu_ps(highs + i), thresholdLo, thresholdHi) &
        ~extends;
    if (!reverses) {
        if (extends) extendFalling(s, lows, i + highestBit(extends));
        return i + kGroup;
    }
    const int r = lowestBit(reverses);
    const unsigned earlier = extends & ((1u << r) - 1);
    if (earlier) extendFalling(s, lows, i + highestBit(earlier));
    reverseFalling(s, highs, i + r, zigzag);
    return i + r + 1;
}
#endif

// Bars [begin, end) a group at a time, then one by one; stops after the first
// reversal and returns the next bar to look at.
std::int32_t walkGroups(SwingState &s, const float *highs, const float *lows,
                        double reversalAmount, std::int32_t begin,
                        std::int32_t end, float *zigzag) {
    std::int32_t i = begin;
#if MORVALEN_SSE2
    while (end - i >= kGroup) {
        const std::int32_t direction = s.direction;
        i = direction > 0
                ? groupRising(s, highs, lows, reversalAmount, i, zigzag)
                : groupFalling(s, highs, lows, reversalAmount, i, zigzag);
        if (s.direction != direction) return i;
    }
#endif
    return walkBars(s, highs, lows, reversalAmount, i, end, zigzag);
}

}  // namespace

// Redrawing the running leg on every new extreme would leave the same bits as
// drawing it once when its far end is final: each redraw covers every bar an
// earlier one wrote, and the next leg rewrites the shared pivot bar. So a leg
// is drawn once, at the reversal that confirms it, and the running leg once
// after the last bar. That keeps a long trend linear instead of quadratic.
// A leg ends at its far end, before the reversing bar, so no bar is written
// before it has been read even when zigzag is one of the inputs; bars read
// ahead are only ever read.
//
// The falling tests are written as negated comparisons on purpose: a
// comparison with NaN fails in the rising tests and passes in the falling
// ones, and hosts rely on the lines they have always had.
void trackSwings(const float *highs, const float *lows, double reversalAmount,
                 std::int32_t barCount, float *zigzag) {
    if (barCount <= 0) return;

    SwingState s;
    s.direction = 1;
    s.swingHigh = highs[0];
    s.swingHighBar = 0;
    s.swingLow = lows[0];
    s.swingLowBar = 0;

    std::int32_t i = 1;
    while (i < barCount) {
        std::int32_t end = barCount;
        if (barCount - i >= kBlock) {
            if (skipQuietBlock(s, highs, lows, reversalAmount, i)) {
                i += kBlock;
                continue;
            }
            end = i + kBlock;
        }
        // A copy, so that the state the blocks work on can stay in registers.
        SwingState t = s;
        i = walkGroups(t, highs, lows, reversalAmount, i, end, zigzag);
        s = t;
    }

    if (hasLeg(s)) drawRunningLeg(s, zigzag);
}

}  // namespace morvalen
