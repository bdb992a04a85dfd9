// The path for series that turn every few bars, compiled into each build of
// the tracker. Included by tracker_impl.h, after the rules bar by bar.
//
// Where the line turns every two to five bars, every turn is a branch the
// predictor cannot learn, and it costs more than the bar's whole work. Here
// a bar's decision is made without a branch on the prices, over a chunk of
// bars at a time, and the legs the chunk confirmed are drawn after it, in a
// batch.
//
// The decision as integers. A float maps to an integer that orders the same
// way (its magnitude, negated for negative values, so that both zeros map to
// 0 and compare equal, as they do as floats). The two thresholds a bar could
// set are its high minus the amount and its low plus it, each rounded to
// double as the rules say. A float low is below a double threshold exactly
// when it is below the threshold rounded up to a float, and a float high is
// above one exactly when it is above the threshold rounded down to a float;
// so each threshold becomes an integer too, computed from the bar's own
// prices, off the chain from one bar to the next. NaN has no place in that
// order: a chunk holding one is left to the rules bar by bar, and so is a
// NaN or infinite amount.
//
// The general form: the state is two triggers. A bar whose high key is at or above `up`
// raises the line: an extension while rising, a reversal while falling.
// A bar whose low key is at or below `down` lowers it. While rising, `up` is
// the swing high and `down` its threshold less one; while falling, `down` is
// the swing low and `up` its threshold plus one. After a bar that raised the
// line, the state is rising with that bar's high and threshold, whatever it
// was before; likewise for a bar that lowered it. When a bar does both, the
// running direction wins: extension wins over reversal.
//
// The short form, for chunks whose prices are not negative (most series):
// the whole state is one number z on a circle of 2^32. Rising, z is the
// swing high's key; falling, it is kFalling plus the swing low's key
// mirrored (kInfKey - key), so that a lower low is a larger z. For each bar
// the circle splits into four arcs: from the bar's up arc z moves to the
// bar's high (an extension while rising, a reversal while falling), from
// its down arc to the bar's low mirrored, and on the two arcs between z
// stays. The arcs come from the bar's own prices: a rising state reverses
// on bar i exactly when its swing high is at least the least high q from
// which the rules' threshold lies above the bar's low, and a falling one
// exactly when its swing low is at most the greatest low p whose threshold
// lies below the bar's high; both are found from the rounded sum and
// checked on the two floats around it, in the rules' own double
// arithmetic. A chunk where a check does not settle it takes the general
// form. So the chain from one bar to the next is two subtractions, two
// comparisons and two conditional moves.
#ifndef MORVALEN_DENSE_IMPL_H
#define MORVALEN_DENSE_IMPL_H

#include <cstdint>
#include <cstring>

#include "leg_impl.h"
#include "simd.h"
#include "tracker.h"

#if MORVALEN_AVX
#include <immintrin.h>
#endif

namespace morvalen {
namespace {

// Bars a chunk decides before its legs are drawn. A chunk confirms at most
// one pivot per bar, so the pivot buffer below can never overflow.
constexpr std::int32_t kChunk = 32;

// The path keeps going while the chunks confirm at least this many pivots;
// fewer, and the legs are long enough for the block scan to win.
constexpr std::int32_t kDenseAtLeast = 2;

std::int32_t orderKey(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::int32_t magnitude = static_cast<std::int32_t>(bits & 0x7fffffffu);
    return bits >> 31 ? -magnitude : magnitude;
}

// The key of the least float at or above t, less one: a low key at or below
// it is a low strictly below t.
std::int32_t keyBelowCeiling(double t) {
    const float f = static_cast<float>(t);
    return orderKey(f) - (static_cast<double>(f) < t ? 0 : 1);
}

// The key of the greatest float at or below t, plus one: a high key at or
// above it is a high strictly above t.
std::int32_t keyAboveFloor(double t) {
    const float f = static_cast<float>(t);
    return orderKey(f) + (static_cast<double>(f) > t ? 0 : 1);
}

// A chunk's prices as the decisions need them.
struct ChunkKeys {
    std::int32_t high[kChunk];      // the high's key
    std::int32_t low[kChunk];       // the low's key
    std::int32_t highDown[kChunk];  // `down` once this bar's high is the swing high
    std::int32_t lowUp[kChunk];     // `up` once this bar's low is the swing low
};

#if MORVALEN_SSE2
// Four keys at once, as orderKey.
MORVALEN_HOT __m128i orderKeys(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i sign = _mm_srai_epi32(bits, 31);
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    return _mm_sub_epi32(_mm_xor_si128(magnitude, sign), sign);
}

// The low 32 bits of each of two pairs of 64-bit masks, as four lanes.
MORVALEN_HOT __m128i narrowMasks(__m128d lo, __m128d hi) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Four thresholds v - amount (sign -1) or v + amount (sign +1), each rounded
// to double, then to the float key as keyBelowCeiling or keyAboveFloor do.
template <int sign>
MORVALEN_HOT __m128i thresholdKeys(__m128 v, double amount) {
#if MORVALEN_AVX
    const __m256d wide = _mm256_cvtps_pd(v);
    const __m256d r = _mm256_set1_pd(amount);
    const __m256d t = sign < 0 ? _mm256_sub_pd(wide, r) : _mm256_add_pd(wide, r);
    const __m128 f = _mm256_cvtpd_ps(t);
    const __m256d back = _mm256_cvtps_pd(f);
    // Lanes where f lies on the wrong side of t: -1, else 0.
    const __m256d off = sign < 0 ? _mm256_cmp_pd(back, t, _CMP_LT_OQ)
                                 : _mm256_cmp_pd(back, t, _CMP_GT_OQ);
    const __m128i wrong = narrowMasks(_mm256_castpd256_pd128(off),
                                      _mm256_extractf128_pd(off, 1));
#else
    const __m128d r = _mm_set1_pd(amount);
    const __m128d lo = _mm_cvtps_pd(v), hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    const __m128d tLo = sign < 0 ? _mm_sub_pd(lo, r) : _mm_add_pd(lo, r);
    const __m128d tHi = sign < 0 ? _mm_sub_pd(hi, r) : _mm_add_pd(hi, r);
    const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(tLo), _mm_cvtpd_ps(tHi));
    const __m128d backLo = _mm_cvtps_pd(f), backHi = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    const __m128i wrong =
        sign < 0 ? narrowMasks(_mm_cmplt_pd(backLo, tLo), _mm_cmplt_pd(backHi, tHi))
                 : narrowMasks(_mm_cmpgt_pd(backLo, tLo), _mm_cmpgt_pd(backHi, tHi));
#endif
    // keyBelowCeiling: key - 1, or key where f < t (wrong = -1).
    // keyAboveFloor: key + 1, or key where f > t.
    const __m128i one = _mm_set1_epi32(1);
    return sign < 0 ? _mm_sub_epi32(_mm_sub_epi32(orderKeys(f), one), wrong)
                    : _mm_add_epi32(_mm_add_epi32(orderKeys(f), one), wrong);
}
#endif

// Fills the keys of bars [at, at + kChunk); false when a price is NaN.
bool chunkKeys(const float *highs, const float *lows, double amount,
               std::int32_t at, ChunkKeys &k) {
#if MORVALEN_SSE2
    __m128 nan = _mm_setzero_ps();
    for (std::int32_t j = 0; j < kChunk; j += 4) {
        const __m128 h = _mm_loadu_ps(highs + at + j);
        const __m128 l = _mm_loadu_ps(lows + at + j);
        nan = _mm_or_ps(nan, _mm_cmpunord_ps(h, l));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k.high + j), orderKeys(h));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k.low + j), orderKeys(l));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k.highDown + j),
                         thresholdKeys<-1>(h, amount));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(k.lowUp + j),
                         thresholdKeys<+1>(l, amount));
    }
    return _mm_movemask_ps(nan) == 0;
#else
    bool numbers = true;
    for (std::int32_t j = 0; j < kChunk; ++j) {
        const float h = highs[at + j], l = lows[at + j];
        numbers = numbers && h == h && l == l;
        k.high[j] = orderKey(h);
        k.low[j] = orderKey(l);
        k.highDown[j] = keyBelowCeiling(static_cast<double>(h) - amount);
        k.lowUp[j] = keyAboveFloor(static_cast<double>(l) + amount);
    }
    return numbers;
#endif
}

// The per-bar decision must not become a branch: a turn every few bars is a
// coin toss to the predictor. Compilers turn comparisons and conditionals
// into jumps when they guess them predictable, so on x86 with GCC or clang
// the comparisons come out as 0 or 1 through setcc and the choices through
// cmov.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
MORVALEN_HOT unsigned atLeast(std::int32_t a, std::int32_t b) {
    unsigned r = 0;
    __asm__("cmpl %2, %1\n\tsetge %b0" : "+q"(r) : "r"(a), "r"(b) : "cc");
    return r;
}

// x ? a : b, for x of 0 or 1.
MORVALEN_HOT std::int32_t pick(unsigned x, std::int32_t a, std::int32_t b) {
    __asm__("test %1, %1\n\tcmovne %2, %0" : "+r"(b) : "r"(x), "r"(a) : "cc");
    return b;
}
#else
MORVALEN_HOT unsigned atLeast(std::int32_t a, std::int32_t b) { return a >= b; }
MORVALEN_HOT std::int32_t pick(unsigned x, std::int32_t a, std::int32_t b) {
    return x ? a : b;
}
#endif

constexpr std::int32_t kInfKey = 0x7f800000;  // orderKey(+inf)
constexpr std::uint32_t kFalling = 0x80000000u;

// A chunk's arcs, one entry per bar: z moves to upTo when z - upFrom is
// below upSpan (unsigned), else to downTo when z - downFrom is below
// downSpan.
struct ChunkArcs {
    std::uint32_t upFrom[kChunk], upSpan[kChunk], upTo[kChunk];
    std::uint32_t downFrom[kChunk], downSpan[kChunk], downTo[kChunk];
};

#if !MORVALEN_SSE2
// The float whose key is k, for keys 0..kInfKey; other keys give NaN.
float fromKey(std::int32_t k) {
    const std::uint32_t bits = static_cast<std::uint32_t>(k);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
#endif

// The state as a point on the circle, if it has one.
bool circlePoint(unsigned rising, float extreme, std::uint32_t &z) {
    const std::int32_t key = orderKey(extreme);
    if (key < 0 || key > kInfKey) return false;
    z = rising ? static_cast<std::uint32_t>(key)
               : kFalling + static_cast<std::uint32_t>(kInfKey - key);
    return true;
}

// The arcs from one bar's keys and bounds: q the least swing high that
// reverses on it, p the greatest swing low that does.
MORVALEN_HOT void arcsOf(std::int32_t highKey, std::int32_t lowKey, std::int32_t q,
                         std::int32_t p, ChunkArcs &c, std::int32_t j) {
    // Extension wins: a swing high the bar reaches, or a swing low it
    // goes down to, never reverses on it.
    if (q <= highKey) q = highKey + 1;
    if (p >= lowKey) p = lowKey - 1;
    c.upTo[j] = static_cast<std::uint32_t>(highKey);
    c.upFrom[j] = kFalling + static_cast<std::uint32_t>(kInfKey - p);
    c.upSpan[j] = c.upTo[j] - c.upFrom[j] + 1;
    c.downTo[j] = kFalling + static_cast<std::uint32_t>(kInfKey - lowKey);
    c.downFrom[j] = static_cast<std::uint32_t>(q);
    c.downSpan[j] = c.downTo[j] - c.downFrom[j] + 1;
}

#if MORVALEN_SSE2
// Four floats widened to double, and the amount beside them.
#if MORVALEN_AVX
struct Wide {
    __m256d v;
};
MORVALEN_HOT Wide widen(__m128 x) { return {_mm256_cvtps_pd(x)}; }
MORVALEN_HOT Wide shifted(Wide x, __m256d r, int sign) {
    return {sign > 0 ? _mm256_add_pd(x.v, r) : _mm256_sub_pd(x.v, r)};
}
MORVALEN_HOT __m128 narrow(Wide x) { return _mm256_cvtpd_ps(x.v); }
// Lanes where x < y (sign -1) or x > y (sign +1), as 32-bit masks.
MORVALEN_HOT __m128i beyond(Wide x, Wide y, int sign) {
    const __m256d m = sign < 0 ? _mm256_cmp_pd(x.v, y.v, _CMP_LT_OQ)
                               : _mm256_cmp_pd(x.v, y.v, _CMP_GT_OQ);
    return narrowMasks(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
}
using Amount = __m256d;
MORVALEN_HOT Amount amountOf(double a) { return _mm256_set1_pd(a); }
#else
struct Wide {
    __m128d lo, hi;
};
MORVALEN_HOT Wide widen(__m128 x) {
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
MORVALEN_HOT Wide shifted(Wide x, __m128d r, int sign) {
    return sign > 0 ? Wide{_mm_add_pd(x.lo, r), _mm_add_pd(x.hi, r)}
                    : Wide{_mm_sub_pd(x.lo, r), _mm_sub_pd(x.hi, r)};
}
MORVALEN_HOT __m128 narrow(Wide x) {
    return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi));
}
MORVALEN_HOT __m128i beyond(Wide x, Wide y, int sign) {
    return sign < 0 ? narrowMasks(_mm_cmplt_pd(x.lo, y.lo), _mm_cmplt_pd(x.hi, y.hi))
                    : narrowMasks(_mm_cmpgt_pd(x.lo, y.lo), _mm_cmpgt_pd(x.hi, y.hi));
}
using Amount = __m128d;
MORVALEN_HOT Amount amountOf(double a) { return _mm_set1_pd(a); }
#endif

MORVALEN_HOT __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

MORVALEN_HOT __m128 asFloats(__m128i keys) { return _mm_castsi128_ps(keys); }
#endif

// The arcs of the four bars from `at`, into slots j..j+3; false when a
// price is negative or NaN, or a bound is not settled by the two floats
// around its estimate.
MORVALEN_HOT bool arcsOfFour(const float *highs, const float *lows, double amount,
                             std::int32_t at, ChunkArcs &c, std::int32_t j) {
#if MORVALEN_SSE2
    const __m128i inf = _mm_set1_epi32(kInfKey), zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const Amount r = amountOf(amount);
    __m128i bad = zero;
    {
        const __m128 h = _mm_loadu_ps(highs + at);
        const __m128 l = _mm_loadu_ps(lows + at);
        const __m128i hk = orderKeys(h), lk = orderKeys(l);
        // Negative keys and NaN keys (above infinity's) both leave the circle.
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(hk, zero),
                                             _mm_cmplt_epi32(lk, zero)));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(hk, inf),
                                             _mm_cmpgt_epi32(lk, inf)));
        const Wide wh = widen(h), wl = widen(l);
        // q: the least key whose float, less the amount, is above the low.
        __m128i guess = orderKeys(narrow(shifted(wl, r, +1)));
        guess = _mm_andnot_si128(_mm_cmplt_epi32(guess, zero), guess);
        const __m128i atGuessQ =
            beyond(wl, shifted(widen(asFloats(guess)), r, -1), -1);
        // One below when the guess reverses, else one above; keys past
        // infinity stand for "no swing high reverses" and count as reversing.
        const __m128i otherQ =
            _mm_add_epi32(_mm_add_epi32(guess, one), _mm_add_epi32(atGuessQ, atGuessQ));
        const __m128i atOtherQ =
            _mm_or_si128(beyond(wl, shifted(widen(asFloats(otherQ)), r, -1), -1),
                         _mm_cmpgt_epi32(otherQ, inf));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(atGuessQ, atOtherQ));
        const __m128i q = select(atGuessQ, guess, otherQ);
        // p: the greatest key whose float, plus the amount, is below the high.
        guess = orderKeys(narrow(shifted(wh, r, -1)));
        guess = _mm_andnot_si128(_mm_cmplt_epi32(guess, zero), guess);
        const __m128i atGuessP =
            beyond(wh, shifted(widen(asFloats(guess)), r, +1), +1);
        const __m128i otherP =
            _mm_sub_epi32(_mm_sub_epi32(guess, one), _mm_add_epi32(atGuessP, atGuessP));
        const __m128i atOtherP =
            _mm_or_si128(beyond(wh, shifted(widen(asFloats(otherP)), r, +1), +1),
                         _mm_cmplt_epi32(otherP, zero));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(atGuessP, atOtherP));
        const __m128i p = select(atGuessP, guess, otherP);
        // arcsOf, four lanes at once.
        const __m128i highKey1 = _mm_add_epi32(hk, one), lowKey1 = _mm_sub_epi32(lk, one);
        const __m128i qq = select(_mm_cmpgt_epi32(q, hk), q, highKey1);
        const __m128i pp = select(_mm_cmplt_epi32(p, lk), p, lowKey1);
        const __m128i mirror = _mm_set1_epi32(static_cast<std::int32_t>(kFalling + kInfKey));
        const __m128i upFrom = _mm_sub_epi32(mirror, pp);
        const __m128i downTo = _mm_sub_epi32(mirror, lk);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.upTo + j), hk);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.upFrom + j), upFrom);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.upSpan + j),
                         _mm_add_epi32(_mm_sub_epi32(hk, upFrom), one));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.downTo + j), downTo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.downFrom + j), qq);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c.downSpan + j),
                         _mm_add_epi32(_mm_sub_epi32(downTo, qq), one));
    }
    return _mm_movemask_epi8(bad) == 0;
#else
    for (std::int32_t n = 0; n < 4; ++n) {
        const float h = highs[at + n], l = lows[at + n];
        const std::int32_t hk = orderKey(h), lk = orderKey(l);
        if (hk < 0 || hk > kInfKey || lk < 0 || lk > kInfKey) return false;
        const double wl = l, wh = h;
        const auto reversesDown = [&](std::int32_t k) {
            if (k > kInfKey) return true;
            return k >= 0 && wl < static_cast<double>(fromKey(k)) - amount;
        };
        const auto reversesUp = [&](std::int32_t k) {
            if (k < 0) return true;
            return k <= kInfKey && wh > static_cast<double>(fromKey(k)) + amount;
        };
        std::int32_t guess = orderKey(static_cast<float>(wl + amount));
        if (guess < 0) guess = 0;
        bool atGuess = reversesDown(guess);
        std::int32_t other = atGuess ? guess - 1 : guess + 1;
        if (reversesDown(other) == atGuess) return false;
        const std::int32_t q = atGuess ? guess : other;
        guess = orderKey(static_cast<float>(wh - amount));
        if (guess < 0) guess = 0;
        atGuess = reversesUp(guess);
        other = atGuess ? guess + 1 : guess - 1;
        if (reversesUp(other) == atGuess) return false;
        const std::int32_t p = atGuess ? guess : other;
        arcsOf(hk, lk, q, p, c, j + n);
    }
    return true;
#endif
}

// The arcs of bars [at, at + kChunk); false as arcsOfFour.
bool chunkArcs(const float *highs, const float *lows, double amount,
               std::int32_t at, ChunkArcs &c) {
    bool ok = true;
    for (std::int32_t j = 0; j < kChunk; j += 4)
        ok &= arcsOfFour(highs, lows, amount, at + j, c, j);
    return ok;
}

// One bar on the circle: the new z, and in `event` 1 when the bar moved the
// far end (to itself), else 0.
MORVALEN_HOT std::uint32_t circleStep(std::uint32_t z, const ChunkArcs &c,
                                      std::int32_t j, unsigned &event) {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
// A conditional move from memory holds the chain up on the CPUs measured;
// 32-bit x86 has too few registers to avoid it.
#if defined(__i386__)
#define MORVALEN_MOVE_FROM "rm"
#else
#define MORVALEN_MOVE_FROM "r"
#endif
    std::uint32_t up = z, down = z;
    unsigned moved = 0;
    // The carry of each comparison is its answer; both add into `moved`.
    __asm__("sub %[upFrom], %[up]\n\t"
            "sub %[downFrom], %[down]\n\t"
            "cmp %[downSpan], %[down]\n\t"
            "cmovb %[downTo], %[z]\n\t"
            "adc $0, %[moved]\n\t"
            "cmp %[upSpan], %[up]\n\t"
            "cmovb %[upTo], %[z]\n\t"
            "adc $0, %[moved]"
            : [z] "+r"(z), [up] "+r"(up), [down] "+r"(down), [moved] "+r"(moved)
            : [upFrom] "rm"(c.upFrom[j]), [upSpan] "rm"(c.upSpan[j]),
              [upTo] MORVALEN_MOVE_FROM(c.upTo[j]), [downFrom] "rm"(c.downFrom[j]),
              [downSpan] "rm"(c.downSpan[j]), [downTo] MORVALEN_MOVE_FROM(c.downTo[j])
            : "cc");
#undef MORVALEN_MOVE_FROM
    event = moved;
    return z;
#else
    const bool up = z - c.upFrom[j] < c.upSpan[j];
    const bool down = z - c.downFrom[j] < c.downSpan[j];
    event = up || down;
    return up ? c.upTo[j] : down ? c.downTo[j] : z;
#endif
}

// A leg of the batch. Bars after its end up to `limit` are drawn again by
// the legs after it, so a short leg may be drawn as one whole group that
// runs past its end: the leg that follows writes its own bits over the
// overrun. Nothing beyond `limit`, the last pivot of the batch, is touched.
MORVALEN_HOT void drawBatchLeg(std::int32_t startBar, double startValue,
                               std::int32_t endBar, double endValue,
                               std::int32_t limit, float *zigzag) {
    const double slope = legSlope(startBar, startValue, endBar, endValue);
#if MORVALEN_SSE2
    if (endBar - startBar < 8 && startBar + 7 <= limit) {
#if MORVALEN_AVX
        const __m256d start = _mm256_set1_pd(startValue);
        const __m256d step = _mm256_set1_pd(slope);
        const __m256d lo = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
        const __m256d hi = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
        _mm_storeu_ps(zigzag + startBar,
                      _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(lo, step))));
        _mm_storeu_ps(zigzag + startBar + 4,
                      _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(hi, step))));
#else
        const __m128d start = _mm_set1_pd(startValue);
        const __m128d step = _mm_set1_pd(slope);
        const auto at = [&](double a, double b) {
            return _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(_mm_set_pd(b, a), step)));
        };
        _mm_storeu_ps(zigzag + startBar, _mm_movelh_ps(at(0, 1), at(2, 3)));
        _mm_storeu_ps(zigzag + startBar + 4, _mm_movelh_ps(at(4, 5), at(6, 7)));
#endif
        return;
    }
#else
    (void)limit;
#endif
    drawLegPart(startBar, startValue, slope, startBar, endBar, zigzag);
}

// Pivots confirmed and not yet drawn, from the first to the last bar the
// path has decided; a few KB on the stack. The legs are drawn when fewer
// than a chunk's worth of slots are left, or when the path ends.
constexpr std::int32_t kPivots = 256;

struct PivotBuffer {
    double value[kPivots];
    std::int32_t count = 0;
    unsigned firstIsHigh = 0;
    // Last, so that a write past the end leaves the object, where the
    // sanitizers see it.
    std::int32_t bar[kPivots];
};

// The bars of one chunk on the circle; returns the new z. A reversal
// confirms the far end as a pivot: the slot is written on every bar and
// kept only then. With `ahead`, the arcs of the next chunk are worked out
// along the way: the chain of decisions leaves most of the machine idle.
MORVALEN_HOT std::uint32_t circleChunk(const ChunkArcs &arcs, std::int32_t at,
                                       std::uint32_t z, std::int32_t &far,
                                       PivotBuffer &b, const float *highs,
                                       const float *lows, double amount,
                                       ChunkArcs *ahead, bool &aheadOk) {
    std::int32_t count = b.count, farBar = far;
    bool ok = true;
    for (std::int32_t j = 0; j < kChunk; j += 4) {
        if (ahead) ok &= arcsOfFour(highs, lows, amount, at + kChunk + j, *ahead, j);
        for (std::int32_t n = j; n < j + 4; ++n) {
            // Where each bar's decision is made, on the circle.
            unsigned event;
            const std::uint32_t next = circleStep(z, arcs, n, event);
            b.bar[count] = farBar;
            count += static_cast<std::int32_t>((next ^ z) >> 31);
            farBar = pick(event, at + n, farBar);
            z = next;
        }
    }
    b.count = count;
    far = farBar;
    aheadOk = ok;
    return z;
}

// The same in the general form; `rising` is 0 or 1, and so are all flags.
MORVALEN_HOT unsigned keysChunk(const ChunkKeys &k, std::int32_t at, unsigned rising,
                                float extreme, double amount, std::int32_t &far,
                                PivotBuffer &b) {
    std::int32_t up, down;
    if (rising) {
        up = orderKey(extreme);
        down = keyBelowCeiling(static_cast<double>(extreme) - amount);
    } else {
        down = orderKey(extreme);
        up = keyAboveFloor(static_cast<double>(extreme) + amount);
    }
    std::int32_t count = b.count, farBar = far;
    for (std::int32_t j = 0; j < kChunk; ++j) {
        // Where each bar's decision is made, in the general form.
        const unsigned raises = atLeast(k.high[j], up);
        const unsigned lowers = atLeast(down, k.low[j]);
        const unsigned upEvent = raises & (rising | (lowers ^ 1));
        const unsigned downEvent = lowers & (upEvent ^ 1);
        const unsigned event = upEvent | downEvent;
        b.bar[count] = farBar;
        count += static_cast<std::int32_t>(event & (upEvent ^ rising));
        farBar = pick(event, at + j, farBar);
        up = pick(upEvent, k.high[j], pick(downEvent, k.lowUp[j], up));
        down = pick(upEvent, k.highDown[j], pick(downEvent, k.low[j], down));
        rising = upEvent | (rising & (downEvent ^ 1));
    }
    b.count = count;
    far = farBar;
    return rising;
}

// Draws every leg in the buffer, from the running leg's start pivot on,
// and empties it; the last pivot becomes the new start.
void drawPivots(PivotBuffer &b, const float *highs, const float *lows,
                std::int32_t &startBar, double &startValue, float *zigzag) {
    if (b.count == 0) return;
    // The pivots alternate. Every value is read before the first leg is
    // drawn: a leg overwrites its end bar, and a short one the bars after
    // it, which zigzag may share with an input.
    const float *first = b.firstIsHigh ? highs : lows;
    const float *second = b.firstIsHigh ? lows : highs;
    for (std::int32_t p = 0; p < b.count; ++p)
        b.value[p] = (p & 1 ? second : first)[b.bar[p]];
    const std::int32_t limit = b.bar[b.count - 1];
    for (std::int32_t p = 0; p < b.count; ++p) {
        drawBatchLeg(startBar, startValue, b.bar[p], b.value[p], limit, zigzag);
        startBar = b.bar[p];
        startValue = b.value[p];
    }
    b.count = 0;
}

// Decides bars from i in chunks while a whole chunk fits before end, its
// prices are numbers and the chunks keep turning often; draws every leg
// they confirm. Returns the first bar not decided, with the state brought up
// to date and no leg waiting.
//
// The state must have a leg, a swing high (while rising) or swing low
// (while falling) that is a number, and the amount must be finite.
std::int32_t denseScan(SwingState &s, const float *highs, const float *lows,
                       double amount, std::int32_t i, std::int32_t end,
                       Legs &legs) {
    legs.flush();
    unsigned rising = s.direction > 0;
    std::int32_t far = rising ? s.swingHighBar : s.swingLowBar;
    // The pivot where the running leg starts, read long ago: its bar may
    // have been drawn over since.
    std::int32_t startBar = rising ? s.swingLowBar : s.swingHighBar;
    double startValue = rising ? s.swingLow : s.swingHigh;

    ChunkArcs arcs[2];
    unsigned current = 0;
    // Whether arcs[current] holds the chunk at i already, and whether its
    // prices were all on the circle.
    bool ready = false, onCircle = false;
    ChunkKeys keys;
    PivotBuffer pivots;
    while (end - i >= kChunk) {
        if (pivots.count == 0) pivots.firstIsHigh = rising;
        const std::int32_t before = pivots.count;
        // The far end has not been drawn over: nothing after the last pivot is.
        const float extreme = (rising ? highs : lows)[far];
        if (!ready) onCircle = chunkArcs(highs, lows, amount, i, arcs[current]);
        ready = false;
        std::uint32_t z;
        if (onCircle && circlePoint(rising, extreme, z)) {
            // The next chunk's prices are read before this one's legs are
            // drawn, which only ever write bars of this chunk or before.
            const bool ahead = end - i >= 2 * kChunk;
            z = circleChunk(arcs[current], i, z, far, pivots, highs, lows, amount,
                            ahead ? &arcs[current ^ 1] : nullptr, onCircle);
            rising = z < kFalling;
            ready = ahead;
            current ^= 1;
        } else if (chunkKeys(highs, lows, amount, i, keys))
            rising = keysChunk(keys, i, rising, extreme, amount, far, pivots);
        else
            break;  // a NaN: the rules bar by bar take the chunk
        i += kChunk;
        if (pivots.count - before < kDenseAtLeast) break;
        if (pivots.count > kPivots - kChunk)
            drawPivots(pivots, highs, lows, startBar, startValue, legs.out());
    }
    drawPivots(pivots, highs, lows, startBar, startValue, legs.out());

    s.direction = rising ? 1 : -1;
    if (rising) {
        s.swingLowBar = startBar;
        s.swingLow = startValue;
        s.swingHighBar = far;
        s.swingHigh = highs[far];
    } else {
        s.swingHighBar = startBar;
        s.swingHigh = startValue;
        s.swingLowBar = far;
        s.swingLow = lows[far];
    }
    return i;
}

}  // namespace
}  // namespace morvalen

#endif
