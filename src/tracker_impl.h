// The tracker's loop, compiled once per instruction set: by tracker.cpp for
// the build's baseline and by tracker_avx.cpp for CPUs with AVX. Everything
// here has internal linkage, so the copies can never be mixed up at link
// time. MORVALEN_AVX selects the wider vectors.
#ifndef MORVALEN_TRACKER_IMPL_H
#define MORVALEN_TRACKER_IMPL_H

#include <cstdint>
#include <cstring>
#include <limits>

#include "leg_impl.h"
#include "simd.h"
#include "tracker.h"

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

// The running leg, from the pivot it started at to its current far end. The
// state comes by value so that the caller's copy can live in registers.
void drawRunningLeg(SwingState s, float *zigzag) {
    if (s.direction > 0)
        drawLegImpl(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh, zigzag);
    else
        drawLegImpl(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow, zigzag);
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

// Selects by masking, never by branching: whether a block holds a new
// extreme is a coin toss in a sideways market, and compilers turn a plain
// conditional into a jump.
MORVALEN_HOT std::int32_t choose(bool c, std::int32_t a, std::int32_t b) {
    const std::uint32_t take = 0u - static_cast<std::uint32_t>(c);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(a) & take) |
                                     (static_cast<std::uint32_t>(b) & ~take));
}

MORVALEN_HOT double choose(bool c, double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const std::uint64_t take = 0u - static_cast<std::uint64_t>(c);
    const std::uint64_t r = (x & take) | (y & ~take);
    double d;
    std::memcpy(&d, &r, sizeof d);
    return d;
}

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

// Blocks are tried at two sizes: two blocks at once, which a trend or a quiet
// market passes whole, and one block judged by its quarters, so that only the
// few bars around a reversal go the exact way.
constexpr std::int32_t kBlock = 32;
constexpr std::int32_t kQuarter = kBlock / 4;
constexpr std::int32_t kLongRest = 8;  // blocks

struct Extremes {
    float maxHigh;  // NaN highs left out; -inf when there is none
    float minLow;   // NaN lows left out; +inf when there is none
    bool anyNan;    // a NaN among the highs or the lows
};

// The NaN test is only needed, and only made, for falling legs (kNan).
template <int N, bool kNan>
MORVALEN_HOT Extremes blockExtremes(const float *highs, const float *lows) {
#if MORVALEN_AVX
    // Same lane rules as the SSE2 code below, eight lanes wide.
    __m256 mx = _mm256_set1_ps(-kInf), mn = _mm256_set1_ps(kInf);
    __m256 nan = _mm256_setzero_ps();
    for (int j = 0; j < N; j += 8) {
        const __m256 h = _mm256_loadu_ps(highs + j);
        const __m256 l = _mm256_loadu_ps(lows + j);
        mx = _mm256_max_ps(h, mx);
        mn = _mm256_min_ps(l, mn);
        if (kNan) nan = _mm256_or_ps(nan, _mm256_cmp_ps(h, l, _CMP_UNORD_Q));
    }
    __m128 mx4 = _mm_max_ps(_mm256_castps256_ps128(mx), _mm256_extractf128_ps(mx, 1));
    __m128 mn4 = _mm_min_ps(_mm256_castps256_ps128(mn), _mm256_extractf128_ps(mn, 1));
    mx4 = _mm_max_ps(mx4, _mm_movehl_ps(mx4, mx4));
    mn4 = _mm_min_ps(mn4, _mm_movehl_ps(mn4, mn4));
    mx4 = _mm_max_ss(mx4, _mm_shuffle_ps(mx4, mx4, 1));
    mn4 = _mm_min_ss(mn4, _mm_shuffle_ps(mn4, mn4, 1));
    return {_mm_cvtss_f32(mx4), _mm_cvtss_f32(mn4), _mm256_movemask_ps(nan) != 0};
#elif MORVALEN_SSE2
    // max(x, acc) and min(x, acc) return acc when x is NaN, so the
    // accumulators start from the infinities and never hold a NaN.
    __m128 mx0 = _mm_set1_ps(-kInf), mx1 = mx0;
    __m128 mn0 = _mm_set1_ps(kInf), mn1 = mn0;
    __m128 nan = _mm_setzero_ps();
    for (int j = 0; j < N; j += 8) {
        const __m128 h0 = _mm_loadu_ps(highs + j);
        const __m128 h1 = _mm_loadu_ps(highs + j + 4);
        const __m128 l0 = _mm_loadu_ps(lows + j);
        const __m128 l1 = _mm_loadu_ps(lows + j + 4);
        mx0 = _mm_max_ps(h0, mx0);
        mx1 = _mm_max_ps(h1, mx1);
        mn0 = _mm_min_ps(l0, mn0);
        mn1 = _mm_min_ps(l1, mn1);
        if (kNan)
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
    for (int j = 0; j < N; ++j) {
        const float h = highs[j], l = lows[j];
        e.maxHigh = h > e.maxHigh ? h : e.maxHigh;
        e.minLow = l < e.minLow ? l : e.minLow;
        if (kNan) e.anyNan |= h != h || l != l;
    }
    return e;
#endif
}

// True when every bar of the block makes a new extreme (rising: each high at
// or above the one before; falling: each low not above the one before), so
// none can reverse however far the leg runs. The first bar is also compared
// with the bar before the block, which was read already; that only makes the
// test stricter.
template <int N>
MORVALEN_HOT bool eachRising(const float *values) {
#if MORVALEN_AVX
    __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (int j = 0; j < N; j += 8)
        all = _mm256_and_ps(all, _mm256_cmp_ps(_mm256_loadu_ps(values + j),
                                               _mm256_loadu_ps(values + j - 1),
                                               _CMP_GE_OQ));
    return _mm256_movemask_ps(all) == 0xff;
#elif MORVALEN_SSE2
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int j = 0; j < N; j += 4)
        all = _mm_and_ps(all, _mm_cmpge_ps(_mm_loadu_ps(values + j),
                                           _mm_loadu_ps(values + j - 1)));
    return _mm_movemask_ps(all) == 0xf;
#else
    bool all = true;
    for (int j = 0; j < N; ++j) all &= values[j] >= values[j - 1];
    return all;
#endif
}

template <int N>
MORVALEN_HOT bool eachFalling(const float *values) {
#if MORVALEN_AVX
    __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (int j = 0; j < N; j += 8)
        all = _mm256_and_ps(all, _mm256_cmp_ps(_mm256_loadu_ps(values + j),
                                               _mm256_loadu_ps(values + j - 1),
                                               _CMP_NGT_UQ));
    return _mm256_movemask_ps(all) == 0xff;
#elif MORVALEN_SSE2
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int j = 0; j < N; j += 4)
        all = _mm_and_ps(all, _mm_cmpngt_ps(_mm_loadu_ps(values + j),
                                            _mm_loadu_ps(values + j - 1)));
    return _mm_movemask_ps(all) == 0xf;
#else
    bool all = true;
    for (int j = 0; j < N; ++j) all &= !(values[j] > values[j - 1]);
    return all;
#endif
}

// Where the running far end lies while quiet blocks are skipped: in the block
// of `size` bars from `from`, at the last bar equal to the running extreme.
// Only a drawing needs the bar, so it is looked up once, when needed, and
// block after block only a compare and a select wait for the previous one.
struct FarEnd {
    std::int32_t from;  // -1 when the state's bar is already exact
    std::int32_t size;
};

// Makes the state's far end exact again. The block was read before and, lying
// after the last reversal, has not been written since.
MORVALEN_HOT void settleFarEnd(SwingState &s, FarEnd &pending, const float *highs,
                  const float *lows) {
    if (pending.from < 0) return;
    const bool rising = s.direction > 0;
    const float *values = rising ? highs : lows;
    const float extreme = static_cast<float>(rising ? s.swingHigh : s.swingLow);
    // Fixed trip counts, so that the loop's end is never mispredicted.
    std::int32_t j = pending.from;
    if (pending.size == kQuarter) {
        for (std::int32_t k = 0; k < kQuarter; ++k)
            j = choose(values[pending.from + k] == extreme, pending.from + k, j);
    } else {
        for (std::int32_t k = 0; k < 2 * kBlock; ++k)
            j = choose(values[pending.from + k] == extreme, pending.from + k, j);
    }
    // The bar's own value, so that a signed zero keeps its sign.
    if (rising)
        extendRising(s, highs, j);
    else
        extendFalling(s, lows, j);
    pending.from = -1;
}

// Skips the N bars from bar i when none of them can reverse.
template <int N>
MORVALEN_HOT bool skipQuietBlock(SwingState &s, FarEnd &pending,
                                 const float *highs, const float *lows,
                                 double reversalAmount, std::int32_t i) {
    if (s.direction > 0) {
        const Extremes e = blockExtremes<N, false>(highs + i, lows + i);
        // NaN highs never extend and NaN lows never reverse a rising leg, so
        // leaving them out is exact. A NaN swingHigh stays NaN: nothing can
        // happen any more. A block without a number among its highs goes
        // the exact way.
        const double top = e.maxHigh > s.swingHigh ? e.maxHigh : s.swingHigh;
        if (!(e.minLow < top - reversalAmount) && e.maxHigh > -kInf) {
            // Ties extend: the far end moves into this block when its
            // highest high reaches swingHigh.
            const bool extends = e.maxHigh >= s.swingHigh;
            s.swingHigh = choose(extends, static_cast<double>(e.maxHigh),
                                 s.swingHigh);
            pending.from = choose(extends, i, pending.from);
            pending.size = choose(extends, N, pending.size);
            return true;
        }
        if (highs[i] >= s.swingHigh && eachRising<N>(highs + i)) {
            extendRising(s, highs, i + N - 1);
            pending.from = -1;
            return true;
        }
        return false;
    }
    // A NaN low extends a falling leg and a NaN high reverses it; such
    // blocks, like a NaN swingLow (whose threshold is NaN), take the other
    // test.
    const Extremes e = blockExtremes<N, true>(highs + i, lows + i);
    const double bottom = e.minLow < s.swingLow ? e.minLow : s.swingLow;
    if (!e.anyNan && e.maxHigh <= bottom + reversalAmount) {
        // No NaN in the block, so some bar holds its lowest low.
        const bool extends = e.minLow <= s.swingLow;
        s.swingLow = choose(extends, static_cast<double>(e.minLow), s.swingLow);
        pending.from = choose(extends, i, pending.from);
        pending.size = choose(extends, N, pending.size);
        return true;
    }
    if (!(lows[i] > s.swingLow) && eachFalling<N>(lows + i)) {
        extendFalling(s, lows, i + N - 1);
        pending.from = -1;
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

// ---------------------------------------------------------------------------
// Quarters: one test looks at the four quarters of a kBlock-bar block side by
// side. The running extreme inside quarter j never passes the extreme of the
// state and of quarters 0..j, so each quarter is judged against that bound,
// and the test tells how many leading quarters are quiet. Around a reversal
// the bars of the quarters before it are skipped as well.

#if MORVALEN_SSE2
// Lane q of the result combines the four lanes of v[q].
template <class Op>
MORVALEN_HOT __m128 acrossQuarters(const __m128 v[4], Op op) {
    const __m128 t0 = op(_mm_unpacklo_ps(v[0], v[1]), _mm_unpackhi_ps(v[0], v[1]));
    const __m128 t1 = op(_mm_unpacklo_ps(v[2], v[3]), _mm_unpackhi_ps(v[2], v[3]));
    return op(_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0));
}

MORVALEN_HOT __m128 maxOf(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
MORVALEN_HOT __m128 minOf(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
MORVALEN_HOT __m128 orOf(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
#endif

// Skips the leading quiet quarters of the block from bar i and returns how
// many there were (4: the whole block).
MORVALEN_HOT std::int32_t quietQuarters(SwingState &s, FarEnd &pending,
                                        const float *highs, const float *lows,
                                        double reversalAmount, std::int32_t i) {
#if MORVALEN_SSE2
    const __m128 noHigh = _mm_set1_ps(-kInf), noLow = _mm_set1_ps(kInf);
    __m128 top[4], bottom[4], nan[4];
    const bool rising = s.direction > 0;
    for (int q = 0; q < 4; ++q) {
        const float *h = highs + i + kQuarter * q, *l = lows + i + kQuarter * q;
        const __m128 h0 = _mm_loadu_ps(h), h1 = _mm_loadu_ps(h + 4);
        const __m128 l0 = _mm_loadu_ps(l), l1 = _mm_loadu_ps(l + 4);
        // max(x, acc) and min(x, acc) return acc when x is NaN.
        top[q] = _mm_max_ps(h1, _mm_max_ps(h0, noHigh));
        bottom[q] = _mm_min_ps(l1, _mm_min_ps(l0, noLow));
        if (!rising)
            nan[q] = _mm_or_ps(_mm_cmpunord_ps(h0, l0), _mm_cmpunord_ps(h1, l1));
    }
    const __m128 quarterTop = acrossQuarters(top, maxOf);
    const __m128 quarterBottom = acrossQuarters(bottom, minOf);
    const __m128d amount = _mm_set1_pd(reversalAmount);
    // The block's own prefix extremes, and the state's threshold, are tested
    // apart: max(a, b) - r is max(a - r, b - r) under rounding, and so only a
    // compare and a select wait for the previous block.
    __m128 blockBound, extremeLanes;
    unsigned flagged;
    if (rising) {
        blockBound = _mm_max_ps(quarterTop, shiftUp1(quarterTop, noHigh));
        blockBound = _mm_max_ps(blockBound, shiftUp2(blockBound, noHigh));
        const __m128d own = _mm_sub_pd(_mm_cvtps_pd(blockBound), amount);
        const __m128d ownHi = _mm_sub_pd(
            _mm_cvtps_pd(_mm_movehl_ps(blockBound, blockBound)), amount);
        const __m128d state = _mm_set1_pd(s.swingHigh - reversalAmount);
        // A quarter without a number among its highs goes the exact way.
        flagged = lessInDouble(quarterBottom, own, ownHi) |
                  lessInDouble(quarterBottom, state, state) |
                  static_cast<unsigned>(
                      _mm_movemask_ps(_mm_cmpeq_ps(quarterTop, noHigh)));
        extremeLanes = quarterTop;
    } else {
        blockBound = _mm_min_ps(quarterBottom, shiftUp1(quarterBottom, noLow));
        blockBound = _mm_min_ps(blockBound, shiftUp2(blockBound, noLow));
        const __m128d own = _mm_add_pd(_mm_cvtps_pd(blockBound), amount);
        const __m128d ownHi = _mm_add_pd(
            _mm_cvtps_pd(_mm_movehl_ps(blockBound, blockBound)), amount);
        const __m128d state = _mm_set1_pd(s.swingLow + reversalAmount);
        // A NaN low extends and a NaN high reverses: exact way too, and so
        // does a NaN swingLow, whose threshold is NaN.
        flagged = notAtMostInDouble(quarterTop, own, ownHi) |
                  notAtMostInDouble(quarterTop, state, state) |
                  static_cast<unsigned>(
                      _mm_movemask_ps(acrossQuarters(nan, orOf)));
        extremeLanes = quarterBottom;
    }
    // The block's extreme over the quiet quarters, and the last of them that
    // holds it. It becomes the far end if it reaches the state's (ties
    // extend); a NaN state compares false and stays. With no quiet quarter
    // nothing holds it.
    std::int32_t quiet = 4;
    float extreme = _mm_cvtss_f32(_mm_shuffle_ps(blockBound, blockBound, 0xff));
    if (flagged) {
        quiet = lowestBit(flagged);
        float bounds[5];
        bounds[0] = 0;
        _mm_storeu_ps(bounds + 1, blockBound);
        extreme = bounds[quiet];
    }
    const unsigned holding =
        static_cast<unsigned>(_mm_movemask_ps(
            _mm_cmpeq_ps(extremeLanes, _mm_set1_ps(extreme)))) &
        ((1u << quiet) - 1);
    const std::int32_t from = i + kQuarter * highestBit(holding | 1);
    const double value = extreme;
    bool extends;
    if (rising) {
        extends = (holding != 0) & (value >= s.swingHigh);
        s.swingHigh = choose(extends, value, s.swingHigh);
    } else {
        extends = (holding != 0) & (value <= s.swingLow);
        s.swingLow = choose(extends, value, s.swingLow);
    }
    pending.from = choose(extends, from, pending.from);
    pending.size = choose(extends, kQuarter, pending.size);
    return quiet;
#else
    std::int32_t quiet = 0;
    while (quiet < 4 &&
           skipQuietBlock<kQuarter>(s, pending, highs, lows, reversalAmount,
                                    i + kQuarter * quiet))
        ++quiet;
    return quiet;
#endif
}

// Bars from begin a group at a time (one by one for the last few before end)
// until a quarter's worth of groups in a row has passed without a reversal;
// returns the next bar to look at. Where the line turns every few bars, the
// block tests would fail over and over.
std::int32_t walkGroups(SwingState &s, const float *highs, const float *lows,
                        double reversalAmount, std::int32_t begin,
                        std::int32_t end, float *zigzag) {
    std::int32_t i = begin;
#if MORVALEN_SSE2
    std::int32_t calm = 0;
    while (end - i >= kGroup) {
        const std::int32_t direction = s.direction;
        i = direction > 0
                ? groupRising(s, highs, lows, reversalAmount, i, zigzag)
                : groupFalling(s, highs, lows, reversalAmount, i, zigzag);
        calm = s.direction != direction ? 0 : calm + kGroup;
        if (calm >= kQuarter) return i;
    }
    return walkBars(s, highs, lows, reversalAmount, i, end, zigzag);
#else
    const std::int32_t stop = end - begin > kQuarter ? begin + kQuarter : end;
    return walkBars(s, highs, lows, reversalAmount, i, stop, zigzag);
#endif
}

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
void trackSwingsImpl(const float *highs, const float *lows,
                     double reversalAmount, std::int32_t barCount,
                     float *zigzag) {
    if (barCount <= 0) return;

    SwingState s;
    s.direction = 1;
    s.swingHigh = highs[0];
    s.swingHighBar = 0;
    s.swingLow = lows[0];
    s.swingLowBar = 0;

    FarEnd pending{-1, 0};
    std::int32_t i = 1;
    // Long quiet stretches are crossed two blocks at a time; where that test
    // keeps failing (the reversal amount is small for how the market moves)
    // it rests for a few blocks.
    std::int32_t longRest = 0;
    while (barCount - i >= kBlock) {
        if (longRest == 0 && barCount - i >= 2 * kBlock) {
            if (skipQuietBlock<2 * kBlock>(s, pending, highs, lows,
                                           reversalAmount, i)) {
                i += 2 * kBlock;
                continue;
            }
            longRest = kLongRest;
        } else if (longRest > 0) {
            --longRest;
        }
        const std::int32_t quiet =
            quietQuarters(s, pending, highs, lows, reversalAmount, i);
        i += kQuarter * quiet;
        if (quiet == 4) continue;
        settleFarEnd(s, pending, highs, lows);
        // A copy, so that the state the blocks work on can stay in registers.
        SwingState t = s;
        i = walkGroups(t, highs, lows, reversalAmount, i, barCount, zigzag);
        s = t;
    }
    settleFarEnd(s, pending, highs, lows);
    SwingState t = s;
    while (i < barCount)
        i = walkGroups(t, highs, lows, reversalAmount, i, barCount, zigzag);
    s = t;

    if (hasLeg(s)) drawRunningLeg(s, zigzag);
}

}  // namespace
}  // namespace morvalen

#endif
