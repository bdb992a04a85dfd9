#include "tracker.h"

#include "leg.h"

#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define MORVALEN_SSE2 1
#include <emmintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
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

// Most bars neither extend nor reverse, and a reversal needs a move of the
// whole reversal amount, so the bars are looked at a block at a time first.
constexpr std::int32_t kBlock = 16;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Block {
    float maxHigh;  // NaN highs left out; -inf when there is none
    float minLow;   // NaN lows left out; +inf when there is none
    bool anyNan;    // a NaN among the highs or the lows
};

Block summarize(const float *highs, const float *lows) {
#if MORVALEN_SSE2
    // max(x, acc) and min(x, acc) return acc when x is NaN, so the
    // accumulators start from the infinities and never hold a NaN.
    __m128 mx = _mm_set1_ps(-kInf), mn = _mm_set1_ps(kInf);
    __m128 nan = _mm_setzero_ps();
    for (int j = 0; j < kBlock; j += 4) {
        const __m128 hi = _mm_loadu_ps(highs + j);
        const __m128 lo = _mm_loadu_ps(lows + j);
        mx = _mm_max_ps(hi, mx);
        mn = _mm_min_ps(lo, mn);
        nan = _mm_or_ps(nan, _mm_cmpunord_ps(hi, lo));
    }
    mx = _mm_max_ps(mx, _mm_movehl_ps(mx, mx));
    mn = _mm_min_ps(mn, _mm_movehl_ps(mn, mn));
    mx = _mm_max_ss(mx, _mm_shuffle_ps(mx, mx, 1));
    mn = _mm_min_ss(mn, _mm_shuffle_ps(mn, mn, 1));
    return {_mm_cvtss_f32(mx), _mm_cvtss_f32(mn), _mm_movemask_ps(nan) != 0};
#else
    Block b{-kInf, kInf, false};
    for (int j = 0; j < kBlock; ++j) {
        const float h = highs[j], l = lows[j];
        b.maxHigh = h > b.maxHigh ? h : b.maxHigh;
        b.minLow = l < b.minLow ? l : b.minLow;
        b.anyNan |= h != h || l != l;
    }
    return b;
#endif
}

// Bit j set when values[j] == v, for the block's kBlock values.
unsigned equalMask(const float *values, float v) {
#if MORVALEN_SSE2
    const __m128 target = _mm_set1_ps(v);
    unsigned mask = 0;
    for (int j = 0; j < kBlock; j += 4)
        mask |= static_cast<unsigned>(_mm_movemask_ps(
                    _mm_cmpeq_ps(_mm_loadu_ps(values + j), target)))
                << j;
    return mask;
#else
    unsigned mask = 0;
    for (int j = 0; j < kBlock; ++j)
        mask |= static_cast<unsigned>(values[j] == v) << j;
    return mask;
#endif
}

int highestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanReverse(&index, mask);
    return static_cast<int>(index);
#else
    return 31 - __builtin_clz(mask);
#endif
}

// The rules bar by bar over [begin, end), stopping after the first reversal.
// Returns the next bar to look at.
std::int32_t walkBars(SwingState &s, const float *highs, const float *lows,
                      double reversalAmount, std::int32_t begin,
                      std::int32_t end, float *zigzag) {
    for (std::int32_t i = begin; i < end; ++i) {
        if (s.direction > 0) {
            const double high = highs[i];
            if (high >= s.swingHigh) {
                s.swingHigh = high;
                s.swingHighBar = i;
                continue;
            }
            const double low = lows[i];
            if (low < s.swingHigh - reversalAmount) {
                if (hasLeg(s)) drawRunningLeg(s, zigzag);
                s.swingLow = low;
                s.swingLowBar = i;
                s.direction = -1;
                return i + 1;
            }
        } else {
            const double low = lows[i];
            if (!(low > s.swingLow)) {
                s.swingLow = low;
                s.swingLowBar = i;
                continue;
            }
            const double high = highs[i];
            if (!(high <= s.swingLow + reversalAmount)) {
                drawRunningLeg(s, zigzag);
                s.swingHigh = high;
                s.swingHighBar = i;
                s.direction = 1;
                return i + 1;
            }
        }
    }
    return end;
}

}  // namespace

// Redrawing the running leg on every new extreme would leave the same bits as
// drawing it once when its far end is final: each redraw covers every bar an
// earlier one wrote, and the next leg rewrites the shared pivot bar. So a leg
// is drawn once, at the reversal that confirms it, and the running leg once
// after the last bar. That keeps a long trend linear instead of quadratic.
// A leg is drawn only up to its far end, which lies before the reversing bar,
// so no bar is written before it has been read, even when zigzag is one of
// the inputs.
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
            end = i + kBlock;
            // A block is skipped whole when no bar in it can reverse, judged
            // against the block's extreme: the running extreme never passes
            // it, and rounding keeps the order of the thresholds. The extreme
            // then lands on the last bar that equals it, as ties extend.
            const Block b = summarize(highs + i, lows + i);
            if (s.direction > 0) {
                // Rising: NaN highs never extend and NaN lows never reverse,
                // so leaving them out is exact. A NaN swingHigh stays NaN.
                const double top =
                    b.maxHigh > s.swingHigh ? b.maxHigh : s.swingHigh;
                if (!(b.minLow < top - reversalAmount)) {
                    if (b.maxHigh >= s.swingHigh) {
                        const unsigned mask =
                            equalMask(highs + i, static_cast<float>(top));
                        if (mask) {
                            const std::int32_t j = i + highestBit(mask);
                            s.swingHigh = highs[j];
                            s.swingHighBar = j;
                        }
                    }
                    i = end;
                    continue;
                }
            } else if (!b.anyNan) {
                // Falling: a NaN low extends and a NaN high reverses, so such
                // blocks, and a NaN swingLow, go bar by bar.
                const double bottom =
                    b.minLow < s.swingLow ? b.minLow : s.swingLow;
                if (b.maxHigh <= bottom + reversalAmount) {
                    if (b.minLow <= s.swingLow) {
                        const std::int32_t j =
                            i + highestBit(equalMask(
                                    lows + i, static_cast<float>(bottom)));
                        s.swingLow = lows[j];
                        s.swingLowBar = j;
                    }
                    i = end;
                    continue;
                }
            }
        }
        i = walkBars(s, highs, lows, reversalAmount, i, end, zigzag);
    }

    if (hasLeg(s)) drawRunningLeg(s, zigzag);
}

}  // namespace morvalen
