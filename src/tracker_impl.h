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

// The vector helpers run on every step; a call would cost more than they do.
#if defined(_MSC_VER) && !defined(__clang__)
#define MORVALEN_HOT __forceinline
#else
#define MORVALEN_HOT inline __attribute__((always_inline))
#endif

namespace morvalen {
namespace {

// A confirmed leg waits to be drawn until the next one is confirmed. By then
// its slope has long been divided out, and the drawing, which no later bar
// depends on, fills the time the scan spends waiting on its own longest
// chain at a reversal instead of holding it up. A long scan meanwhile draws
// the waiting leg part by part, so that the output goes to memory together
// with the inputs coming in, not in a burst of its own. The scan never reads
// a bar of a confirmed leg again, so the leg may wait even when zigzag is one
// of the inputs; the legs are drawn in the order they were confirmed, which
// leaves the same bits.
class Legs {
public:
    explicit Legs(float *zigzag) : zigzag_(zigzag) {}

    MORVALEN_HOT void add(std::int32_t startBar, double startValue,
                          std::int32_t endBar, double endValue) {
        flush();
        startBar_ = startBar;
        next_ = startBar;
        endBar_ = endBar;
        startValue_ = startValue;
        slope_ = legSlope(startBar, startValue, endBar, endValue);
    }

    // Bars a scan draws of the waiting leg each time it has gone as far.
    static constexpr std::int32_t kPart = 256;

    MORVALEN_HOT void drawPart() {
        if (next_ > endBar_) return;
        const std::int32_t to = endBar_ - next_ >= kPart ? next_ + kPart - 1 : endBar_;
        drawLegPart(startBar_, startValue_, slope_, next_, to, zigzag_);
        next_ = to + 1;
    }

    MORVALEN_HOT void flush() {
        if (next_ <= endBar_)
            drawLegPart(startBar_, startValue_, slope_, next_, endBar_, zigzag_);
        next_ = endBar_ + 1;
    }

    float *out() const { return zigzag_; }

private:
    std::int32_t startBar_ = 0, next_ = 0, endBar_ = -1;
    double startValue_ = 0, slope_ = 0;
    float *zigzag_;
};

// The running leg, from the pivot it started at to its current far end. The
// state comes by value so that the caller's copy can live in registers.
MORVALEN_HOT void drawRunningLeg(SwingState s, Legs &zigzag) {
    if (s.direction > 0)
        zigzag.add(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh);
    else
        zigzag.add(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow);
}

// Before the first event both pivots sit on bar 0 and there is no leg yet.
bool hasLeg(const SwingState &s) { return s.swingHighBar != s.swingLowBar; }

// The new far end is always taken from the bar itself, so that a signed zero
// that ties keeps its sign.
MORVALEN_HOT void extendRising(SwingState &s, const float *highs, std::int32_t bar) {
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
}

MORVALEN_HOT void extendFalling(SwingState &s, const float *lows, std::int32_t bar) {
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
}

MORVALEN_HOT void reverseRising(SwingState &s, const float *lows, std::int32_t bar,
                   Legs &zigzag) {
    if (hasLeg(s)) drawRunningLeg(s, zigzag);
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
    s.direction = -1;
}

MORVALEN_HOT void reverseFalling(SwingState &s, const float *highs, std::int32_t bar,
                    Legs &zigzag) {
    drawRunningLeg(s, zigzag);
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
    s.direction = 1;
}

// The rules bar by bar over [begin, end), exactly as they read; stops after
// the first reversal and returns the next bar to look at.
std::int32_t walkBars(SwingState &s, const float *highs, const float *lows,
                      double reversalAmount, std::int32_t begin,
                      std::int32_t end, Legs &zigzag) {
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

// walkBars on a copy of the state, so that the caller's state never has its
// address taken and can stay in registers.
MORVALEN_HOT std::int32_t walkBarsOn(SwingState &s, const float *highs,
                                     const float *lows, double reversalAmount,
                                     std::int32_t begin, std::int32_t end,
                                     Legs &zigzag) {
    SwingState copy = s;
    const std::int32_t next =
        walkBars(copy, highs, lows, reversalAmount, begin, end, zigzag);
    s = copy;
    return next;
}

}  // namespace
}  // namespace morvalen

#include "dense_impl.h"

namespace morvalen {
namespace {

// Legs shorter than this send the tracker to the dense path.
constexpr std::int32_t kShortLeg = 8;

// What the dense path needs of the state it starts from.
bool denseReady(const SwingState &s) {
    const double extreme = s.direction > 0 ? s.swingHigh : s.swingLow;
    return hasLeg(s) && extreme == extreme;
}

#if MORVALEN_SSE2
// ---------------------------------------------------------------------------
// The vector paths. A step is one vector of kStep bars (four with SSE2, eight
// with AVX); the scan below goes two steps, a block, at a time.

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

// max(a, b) and min(a, b) return b unless a is strictly beyond it: with the
// earlier value first, ties take the later one, as the rules do.
#if MORVALEN_AVX
constexpr std::int32_t kStep = 8;
constexpr unsigned kAll = 0xff;
using Lanes = __m256;
MORVALEN_HOT Lanes load(const float *p) { return _mm256_loadu_ps(p); }
MORVALEN_HOT Lanes broadcast(float v) { return _mm256_set1_ps(v); }
MORVALEN_HOT Lanes maxLater(Lanes a, Lanes b) { return _mm256_max_ps(a, b); }
MORVALEN_HOT Lanes minLater(Lanes a, Lanes b) { return _mm256_min_ps(a, b); }
MORVALEN_HOT unsigned maskOf(Lanes v) {
    return static_cast<unsigned>(_mm256_movemask_ps(v));
}
MORVALEN_HOT Lanes atLeast(Lanes a, Lanes b) {
    return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
}
MORVALEN_HOT Lanes notAbove(Lanes a, Lanes b) {
    return _mm256_cmp_ps(a, b, _CMP_NGT_UQ);
}
MORVALEN_HOT Lanes atMost(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
MORVALEN_HOT Lanes notBelow(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
MORVALEN_HOT Lanes minus(Lanes a, Lanes b) { return _mm256_sub_ps(a, b); }
MORVALEN_HOT Lanes equal(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
MORVALEN_HOT Lanes either(Lanes a, Lanes b) { return _mm256_or_ps(a, b); }
MORVALEN_HOT float firstLane(Lanes v) { return _mm256_cvtss_f32(v); }
// Lanes where a or b is NaN.
MORVALEN_HOT Lanes unordered(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }

// The maximum (minimum) of all lanes, in every lane; for lanes without NaN.
template <class Op>
MORVALEN_HOT Lanes across(Lanes v, Op op) {
    v = op(_mm256_permute2f128_ps(v, v, 0x01), v);
    v = op(_mm256_permute_ps(v, 0x4e), v);
    return op(_mm256_permute_ps(v, 0xb1), v);
}

// Lane 7 in every lane.
MORVALEN_HOT Lanes lastLane(Lanes v) {
    const Lanes top = _mm256_permute_ps(v, 0xff);
    return _mm256_permute2f128_ps(top, top, 0x11);
}

// Every lane combined with all lanes below it. Combining a lane with itself
// changes nothing, so the in-half moves need no neutral fill; across the
// halves the low half takes the neutral value.
template <class Op>
MORVALEN_HOT Lanes prefix(Lanes v, Lanes neutral, Op op) {
    v = op(_mm256_permute_ps(v, 0x90), v);  // lanes 0 0 1 2 per half
    v = op(_mm256_permute_ps(v, 0x40), v);  // lanes 0 0 0 1 per half
    const Lanes lowTop = _mm256_permute_ps(v, 0xff);
    return op(_mm256_permute2f128_ps(lowTop, neutral, 0x02), v);
}

// Bit j set when a_j < b_j - amount (lessBelow) or !(a_j <= b_j + amount)
// (aboveBeyond), in double: widening is exact and the threshold is rounded
// once, as the scalar rule does.
MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    const __m256d r = _mm256_set1_pd(amount);
    const __m256d tLo = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(b)), r);
    const __m256d tHi = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)), r);
    const __m256d aLo = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    const __m256d aHi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aLo, tLo, _CMP_LT_OQ))) |
           static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aHi, tHi, _CMP_LT_OQ))) << 4;
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    const __m256d r = _mm256_set1_pd(amount);
    const __m256d tLo = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(b)), r);
    const __m256d tHi = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)), r);
    const __m256d aLo = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    const __m256d aHi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aLo, tLo, _CMP_NLE_UQ))) |
           static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aHi, tHi, _CMP_NLE_UQ))) << 4;
}

#else
constexpr std::int32_t kStep = 4;
constexpr unsigned kAll = 0xf;
using Lanes = __m128;
MORVALEN_HOT Lanes load(const float *p) { return _mm_loadu_ps(p); }
MORVALEN_HOT Lanes broadcast(float v) { return _mm_set1_ps(v); }
MORVALEN_HOT Lanes maxLater(Lanes a, Lanes b) { return _mm_max_ps(a, b); }
MORVALEN_HOT Lanes minLater(Lanes a, Lanes b) { return _mm_min_ps(a, b); }
MORVALEN_HOT unsigned maskOf(Lanes v) {
    return static_cast<unsigned>(_mm_movemask_ps(v));
}
MORVALEN_HOT Lanes atLeast(Lanes a, Lanes b) { return _mm_cmpge_ps(a, b); }
MORVALEN_HOT Lanes notAbove(Lanes a, Lanes b) { return _mm_cmpngt_ps(a, b); }
MORVALEN_HOT Lanes atMost(Lanes a, Lanes b) { return _mm_cmple_ps(a, b); }
MORVALEN_HOT Lanes notBelow(Lanes a, Lanes b) { return _mm_cmpnlt_ps(a, b); }
MORVALEN_HOT Lanes minus(Lanes a, Lanes b) { return _mm_sub_ps(a, b); }
MORVALEN_HOT Lanes equal(Lanes a, Lanes b) { return _mm_cmpeq_ps(a, b); }
MORVALEN_HOT Lanes either(Lanes a, Lanes b) { return _mm_or_ps(a, b); }
MORVALEN_HOT float firstLane(Lanes v) { return _mm_cvtss_f32(v); }
MORVALEN_HOT Lanes unordered(Lanes a, Lanes b) { return _mm_cmpunord_ps(a, b); }

template <class Op>
MORVALEN_HOT Lanes across(Lanes v, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x4e), v);
    return op(_mm_shuffle_ps(v, v, 0xb1), v);
}

MORVALEN_HOT Lanes lastLane(Lanes v) { return _mm_shuffle_ps(v, v, 0xff); }

template <class Op>
MORVALEN_HOT Lanes prefix(Lanes v, Lanes, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x90), v);  // lanes 0 0 1 2
    return op(_mm_shuffle_ps(v, v, 0x40), v);  // lanes 0 0 0 1
}

MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    const __m128d r = _mm_set1_pd(amount);
    const __m128d tLo = _mm_sub_pd(_mm_cvtps_pd(b), r);
    const __m128d tHi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), r);
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aLo, tLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aHi, tHi))) << 2;
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    const __m128d r = _mm_set1_pd(amount);
    const __m128d tLo = _mm_add_pd(_mm_cvtps_pd(b), r);
    const __m128d tHi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), r);
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aLo, tLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aHi, tHi))) << 2;
}

#endif

// The exact thresholds need double lanes, twice as many instructions as the
// float lanes. A float amount a no larger than the real one r tells which
// bars could reverse, from their distance to the extreme b. A low below the
// double threshold b - r is below b - r as a real number too, since rounding
// is monotone and the low is itself a double; so low - b is below -a, and
// rounded to float it is at most -a. Likewise a high beyond b + r has
// high - b not below a, or is NaN. Prices within a factor of two of each
// other subtract exactly, so on real series the float test lets through
// only bars that reverse, or that miss by less than the amount's own
// rounding. A threshold b - a rounded to float would not be as sharp: on a
// tick grid the first low to come near often sits right on it, and every
// such bar would take the double test for nothing. Bars that pass are rare,
// and only they take the double test.
float floatAtMost(double amount) {
    float a = static_cast<float>(amount);
    if (static_cast<double>(a) > amount) {
        // The next float down; a is neither -inf nor NaN here.
        std::uint32_t bits;
        std::memcpy(&bits, &a, sizeof bits);
        if (a > 0)
            --bits;
        else if (a == 0)
            bits = 0x80000001u;
        else
            ++bits;
        std::memcpy(&a, &bits, sizeof a);
    }
    return a;
}

// The scan goes a block of kBlock bars, two steps, at a time. The maximum
// (minimum) of the block's highs (lows), folded into the running extreme,
// bounds the extreme before every bar of the block; when no low (high)
// reaches the threshold from that bound, nothing in the block can reverse,
// and the block changes only the extreme and perhaps the far end. That takes
// a few vector operations and no branch that depends on the prices. The lows
// (highs) are first held against the threshold from the extreme before the
// block, which is known early, so that the branch where most reversals show
// settles soon.
//
// A block where some bar could reverse (or that holds a NaN low while
// falling) is then taken exactly. When it holds no new extreme, the running
// extreme is the same before each of its bars; otherwise both steps are
// taken at once, so that where in the block the reversal falls costs no
// further branch. The running extreme before each bar of a step is a prefix
// maximum (minimum) of the extremes before it, and a maximum that lets ties
// take the later value is associative, so it takes a few vector operations.
// The prefix is built over the bars from one before the step, so that it
// comes out shifted by one lane without moving lanes across the vector: lane
// j then holds the extreme of the bars before bar j. The bar before the step
// is already in the carried extreme, with the same bits, so taking it in
// again changes nothing.
//
// In a trend every bar extends, and a cheaper path follows it (climbRising,
// sinkFalling); the scan looks for one now and then, and takes it whenever an
// exact block extends on every bar.
constexpr std::int32_t kBlock = 2 * kStep;
constexpr unsigned kBlockAll = kAll | kAll << kStep;

// Remembers where the far end of the leg is: the last block or steps that
// extended, with the bars of them that did, or with no bars (0) for a block
// whose far end is its last bar equal to the extreme. The far end's bar is
// needed only when a leg is drawn. Whether a block extends is a coin toss in
// a sideways market, so this must not branch, and compilers turn the plain
// conditional into a jump.
MORVALEN_HOT void noteExtends(unsigned extends, unsigned bars,
                              std::int32_t block, std::int32_t &lastBlock,
                              unsigned &lastBars) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__("test %2, %2\n\tcmovne %3, %0\n\tcmovne %4, %1"
            : "+r"(lastBlock), "+r"(lastBars)
            : "r"(extends), "r"(block), "r"(bars)
            : "cc");
#else
    lastBlock = extends ? block : lastBlock;
    lastBars = extends ? bars : lastBars;
#endif
}

MORVALEN_HOT std::int32_t farEnd(const float *series, std::int32_t lastBlock,
                                 unsigned lastBars, Lanes extreme) {
    if (!lastBars) {
        lastBars = maskOf(equal(load(series + lastBlock), extreme)) |
                   maskOf(equal(load(series + lastBlock + kStep), extreme)) << kStep;
    }
    return lastBlock + highestBit(lastBars);
}

// The far end when the reversing bar is bar r of the block at i: the last
// bar before it that extended, or the one remembered.
MORVALEN_HOT std::int32_t farEndBefore(int r, unsigned extends, std::int32_t i,
                                       const float *series, std::int32_t lastBlock,
                                       unsigned lastBars, Lanes extreme) {
    const unsigned earlier = extends & ((1u << r) - 1);
    std::int32_t far = farEnd(series, lastBlock, lastBars, extreme);
    const std::int32_t inBlock = i + highestBit(earlier | 1);
    if (earlier) far = inBlock;
    return far;
}

// On long series the hardware prefetcher alone falls behind the scan: each
// block asks for both inputs a kilobyte ahead. A prefetch never faults, so
// running past the end does no harm; the address is worked out as a number
// for that reason, never as a pointer beyond the array.
MORVALEN_HOT void prefetchAhead(const float *series, std::int32_t i) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(series + i) + 1024;
    _mm_prefetch(reinterpret_cast<const char *>(at), _MM_HINT_T0);
}

// Once bar i - 1 has extended, each bar after it is only compared with the
// one before: while all of a step reach it, all extend, and none can
// reverse. Returns the first bar of the step that does not, or of the last
// part step. NaN highs (lows) stop it: the blocks after take them.
MORVALEN_HOT unsigned climbs(const float *highs, std::int32_t i) {
    return maskOf(atLeast(load(highs + i), load(highs + i - 1)));
}

MORVALEN_HOT unsigned sinks(const float *lows, std::int32_t i) {
    return maskOf(atMost(load(lows + i), load(lows + i - 1)));
}

// Two steps a turn while both fit, then the last one.
std::int32_t climbRising(const float *highs, std::int32_t i, std::int32_t end) {
    while (end - i >= kBlock && (climbs(highs, i) & climbs(highs, i + kStep)) == kAll)
        i += kBlock;
    while (end - i >= kStep && climbs(highs, i) == kAll) i += kStep;
    return i;
}

std::int32_t sinkFalling(const float *lows, std::int32_t i, std::int32_t end) {
    while (end - i >= kBlock && (sinks(lows, i) & sinks(lows, i + kStep)) == kAll)
        i += kBlock;
    while (end - i >= kStep && sinks(lows, i) == kAll) i += kStep;
    return i;
}

// Scans from bar i while a whole block fits before end. Returns after the
// first reversal, before a block with a NaN low while falling (a NaN
// swingLow is no prefix minimum: every bar after it extends), or at the last
// whole block, with the state's far end brought up to date.
//
// The state's extreme must be a finite number or +inf (-inf while falling):
// a NaN swingHigh never changes again, and the other cases are left to
// walkBars. The extreme carried along includes every bar before i.
std::int32_t scanRising(SwingState &s, const float *highs, const float *lows,
                        double reversalAmount, float amountBelow, std::int32_t i,
                        std::int32_t end, Legs &zigzag) {
    const Lanes none = broadcast(-kInf), drop = broadcast(-amountBelow);
    Lanes extreme = broadcast(static_cast<float>(s.swingHigh));
    // The state's own far end, as the last bar of a step.
    std::int32_t lastBlock = s.swingHighBar - kStep + 1;
    unsigned lastBars = 1u << (kStep - 1);
    const std::int32_t last = end - kBlock;
    // A trend found from bar from on: the scan goes on where it ends, with
    // its last bar as the far end.
    const auto followTrend = [&](std::int32_t from) {
        i = climbRising(highs, from, end);
        lastBlock = i - kStep;
        lastBars = kAll;
        extreme = broadcast(highs[i - 1]);
    };
    int untilPart = Legs::kPart / kBlock;
    while (i <= last) {
        if (--untilPart == 0) {
            untilPart = Legs::kPart / kBlock;
            zigzag.drawPart();
            // Now and then, whether a trend has begun: a step where every
            // bar is a new high. Looking in every block would cost more
            // than a trend gains.
            if (highs[i] >= firstLane(extreme) && climbs(highs, i) == kAll) {
                followTrend(i + kStep);
                continue;
            }
        }
        prefetchAhead(highs, i);
        prefetchAhead(lows, i);
        // A NaN high never raises the running high: as -inf it does not
        // either, and the block's top stays a number.
        const Lanes top = across(maxLater(load(highs + i + kStep),
                                          maxLater(load(highs + i), none)),
                                 maxLater);
        const Lanes reach = maxLater(extreme, top);
        const unsigned grows = maskOf(atLeast(top, extreme));
        const Lanes lowA = load(lows + i), lowB = load(lows + i + kStep);
        // A NaN low never reverses a rising leg: as +inf it does not either.
        const Lanes lowest = minLater(lowB, minLater(lowA, broadcast(kInf)));
        // First against the threshold from the extreme so far, which is
        // known early: where most reversals show, the branch then settles
        // soon after the lows arrive. Then against the block's own top.
        if (!maskOf(atMost(minus(lowest, extreme), drop)) &&
            !maskOf(atMost(minus(lowest, reach), drop))) {
            noteExtends(grows, 0, i, lastBlock, lastBars);
            extreme = reach;
            i += kBlock;
            continue;
        }
        // Most reversals come in a block below the far end: then the running
        // high is the same before every bar, and no prefix is needed. Only
        // bars the float test lets through can reverse, and the first of
        // them nearly always does: the double test for it alone settles it.
        if (!grows) {
            const double threshold =
                static_cast<double>(firstLane(extreme)) - reversalAmount;
            for (unsigned near = maskOf(atMost(minus(lowA, extreme), drop)) |
                                 maskOf(atMost(minus(lowB, extreme), drop)) << kStep;
                 near; near &= near - 1) {
                const int r = lowestBit(near);
                if (static_cast<double>(lows[i + r]) < threshold) {
                    extendRising(s, highs, farEnd(highs, lastBlock, lastBars, extreme));
                    reverseRising(s, lows, i + r, zigzag);
                    return i + r + 1;
                }
            }
            i += kBlock;
            continue;
        }

        const Lanes highA = load(highs + i), highB = load(highs + i + kStep);
        const Lanes beforeA = maxLater(
            extreme, prefix(maxLater(load(highs + i - 1), none), none, maxLater));
        const Lanes throughA = lastLane(maxLater(maxLater(highA, none), beforeA));
        const Lanes beforeB = maxLater(
            throughA, prefix(maxLater(load(highs + i + kStep - 1), none), none, maxLater));
        const unsigned extends = maskOf(atLeast(highA, beforeA)) |
                                 maskOf(atLeast(highB, beforeB)) << kStep;
        const unsigned reverses = (lessBelow(lowA, beforeA, reversalAmount) |
                                   lessBelow(lowB, beforeB, reversalAmount) << kStep) &
                                  ~extends;
        if (reverses) {
            const int r = lowestBit(reverses);
            extendRising(s, highs,
                         farEndBefore(r, extends, i, highs, lastBlock, lastBars, extreme));
            reverseRising(s, lows, i + r, zigzag);
            return i + r + 1;
        }
        noteExtends(extends, extends, i, lastBlock, lastBars);
        extreme = lastLane(maxLater(maxLater(highB, none), beforeB));
        i += kBlock;
        if (extends == kBlockAll) followTrend(i);
    }
    extendRising(s, highs, farEnd(highs, lastBlock, lastBars, extreme));
    return i;
}

std::int32_t scanFalling(SwingState &s, const float *highs, const float *lows,
                         double reversalAmount, float amountBelow, std::int32_t i,
                         std::int32_t end, Legs &zigzag) {
    const Lanes none = broadcast(kInf), amount = broadcast(amountBelow);
    Lanes extreme = broadcast(static_cast<float>(s.swingLow));
    std::int32_t lastBlock = s.swingLowBar - kStep + 1;
    unsigned lastBars = 1u << (kStep - 1);
    const std::int32_t last = end - kBlock;
    // A trend found from bar from on: the scan goes on where it ends, with
    // its last bar as the far end.
    const auto followTrend = [&](std::int32_t from) {
        i = sinkFalling(lows, from, end);
        lastBlock = i - kStep;
        lastBars = kAll;
        extreme = broadcast(lows[i - 1]);
    };
    int untilPart = Legs::kPart / kBlock;
    while (i <= last) {
        if (--untilPart == 0) {
            untilPart = Legs::kPart / kBlock;
            zigzag.drawPart();
            if (lows[i] <= firstLane(extreme) && sinks(lows, i) == kAll) {
                followTrend(i + kStep);
                continue;
            }
        }
        prefetchAhead(highs, i);
        prefetchAhead(lows, i);
        const Lanes lowA = load(lows + i), lowB = load(lows + i + kStep);
        // NaN lows drop out of the bottom; they send the block on to the
        // exact steps, which leave them to walkBars.
        const Lanes bottom =
            across(minLater(lowB, minLater(lowA, none)), minLater);
        const Lanes reach = minLater(extreme, bottom);
        const unsigned grows = maskOf(atMost(bottom, extreme));
        const Lanes highA = load(highs + i), highB = load(highs + i + kStep);
        // A NaN high reverses a falling leg. The highest of each lane keeps
        // one from the second step only, so the highs are also asked for NaN
        // outright; "not below" lets a NaN amount through as well.
        const Lanes highest = maxLater(highA, highB);
        const bool nearReverses = maskOf(notBelow(minus(highest, extreme), amount)) != 0;
        if (!nearReverses &&
            !maskOf(either(either(unordered(lowA, lowB), unordered(highA, highB)),
                           notBelow(minus(highest, reach), amount)))) {
            noteExtends(grows, 0, i, lastBlock, lastBars);
            extreme = reach;
            i += kBlock;
            continue;
        }

        if (maskOf(unordered(lowA, lowB))) break;
        if (!grows) {
            const double threshold =
                static_cast<double>(firstLane(extreme)) + reversalAmount;
            for (unsigned near = maskOf(notBelow(minus(highA, extreme), amount)) |
                                 maskOf(notBelow(minus(highB, extreme), amount)) << kStep;
                 near; near &= near - 1) {
                const int r = lowestBit(near);
                if (!(static_cast<double>(highs[i + r]) <= threshold)) {
                    extendFalling(s, lows, farEnd(lows, lastBlock, lastBars, extreme));
                    reverseFalling(s, highs, i + r, zigzag);
                    return i + r + 1;
                }
            }
            i += kBlock;
            continue;
        }
        // The bar before the block was checked before, or set swingLow,
        // which is a number.
        const Lanes beforeA =
            minLater(extreme, prefix(load(lows + i - 1), none, minLater));
        const Lanes throughA = lastLane(minLater(lowA, beforeA));
        const Lanes beforeB =
            minLater(throughA, prefix(load(lows + i + kStep - 1), none, minLater));
        const unsigned extends = maskOf(notAbove(lowA, beforeA)) |
                                 maskOf(notAbove(lowB, beforeB)) << kStep;
        // "Beyond" so that a NaN high, or a NaN threshold, reverses.
        const unsigned reverses = (aboveBeyond(highA, beforeA, reversalAmount) |
                                   aboveBeyond(highB, beforeB, reversalAmount) << kStep) &
                                  ~extends;
        if (reverses) {
            const int r = lowestBit(reverses);
            extendFalling(s, lows,
                          farEndBefore(r, extends, i, lows, lastBlock, lastBars, extreme));
            reverseFalling(s, highs, i + r, zigzag);
            return i + r + 1;
        }
        noteExtends(extends, extends, i, lastBlock, lastBars);
        extreme = lastLane(minLater(lowB, beforeB));
        i += kBlock;
        if (extends == kBlockAll) followTrend(i);
    }
    extendFalling(s, lows, farEnd(lows, lastBlock, lastBars, extreme));
    return i;
}
#endif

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

    Legs legs(zigzag);
    std::int32_t i = 1;
    // The dense path's integer thresholds need a finite amount.
    const bool denseAllowed = reversalAmount - reversalAmount == 0;
    bool tryDense = denseAllowed;
#if MORVALEN_SSE2
    const float amountBelow = floatAtMost(reversalAmount);
    // The direction changes at every reversal; following it by where the
    // code is, rather than by testing it, keeps the turns off the branch
    // predictor. A short leg sends the scan to the dense path.
    while (barCount - i >= kBlock) {
        if (tryDense) {
            tryDense = false;
            if (barCount - i >= kChunk && denseReady(s)) {
                i = denseScan(s, highs, lows, reversalAmount, i, barCount, legs);
                continue;
            }
        }
        while (s.direction > 0 && !tryDense && barCount - i >= kBlock) {
            // No high is at or above NaN and no low below NaN minus anything.
            if (s.swingHigh != s.swingHigh) {
                i = barCount;
                break;
            }
            const std::int32_t from = i;
            if (s.swingHigh > -kInf)
                i = scanRising(s, highs, lows, reversalAmount, amountBelow, i,
                               barCount, legs);
            // An infinite extreme in the way: one step the literal way.
            if (i == from)
                i = walkBarsOn(s, highs, lows, reversalAmount, i, i + kStep, legs);
            tryDense = denseAllowed && s.direction < 0 && i - from < kShortLeg;
        }
        while (s.direction < 0 && !tryDense && barCount - i >= kBlock) {
            const std::int32_t from = i;
            if (s.swingLow < kInf)
                i = scanFalling(s, highs, lows, reversalAmount, amountBelow, i,
                                barCount, legs);
            // A NaN or an infinite extreme in the way, likewise.
            if (i == from)
                i = walkBarsOn(s, highs, lows, reversalAmount, i, i + kStep, legs);
            tryDense = denseAllowed && s.direction > 0 && i - from < kShortLeg;
        }
    }
#else
    while (barCount - i >= kChunk) {
        if (tryDense && denseReady(s)) {
            tryDense = false;
            const std::int32_t from = i;
            i = denseScan(s, highs, lows, reversalAmount, i, barCount, legs);
            if (i != from) continue;
        }
        const std::int32_t from = i;
        i = walkBarsOn(s, highs, lows, reversalAmount, i, barCount, legs);
        tryDense = denseAllowed && i - from < kShortLeg;
    }
#endif
    while (i < barCount)
        i = walkBarsOn(s, highs, lows, reversalAmount, i, barCount, legs);

    if (hasLeg(s)) drawRunningLeg(s, legs);
    legs.flush();
}

}  // namespace
}  // namespace morvalen

#endif
