// The prices of a chunk of bars as the dense path decides them: order keys
// and thresholds in the general form, arcs on the circle (see dense_impl.h).
// Compiled into each build of the tracker, with internal linkage.
#ifndef MORVALEN_DENSE_KEYS_IMPL_H
#define MORVALEN_DENSE_KEYS_IMPL_H

#include <cstdint>
#include <cstring>

#include "simd.h"

#if MORVALEN_AVX
#include <immintrin.h>
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Bars the dense path decides at a time.
constexpr std::int32_t kChunk = 32;

std::int32_t orderKey(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::int32_t magnitude = static_cast<std::int32_t>(bits & 0x7fffffffu);
    return bits >> 31 ? -magnitude : magnitude;
}

// Lemma 2 (docs/design.md): for every double t that is not NaN and every
// float x that is not NaN,
//   x < t  exactly when  orderKey(x) <= keyBelowCeiling(t),
//   x > t  exactly when  orderKey(x) >= keyAboveFloor(t);
// thresholdKeys gives the same for t = fl64(v - r) and fl64(v + r). Swept
// over every float by tests/sweeps.
//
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
MORVALEN_HOT Wide spread(double a) { return {_mm256_set1_pd(a)}; }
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
MORVALEN_HOT Wide spread(double a) { return {_mm_set1_pd(a), _mm_set1_pd(a)}; }
#endif

MORVALEN_HOT __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

MORVALEN_HOT __m128 asFloats(__m128i keys) { return _mm_castsi128_ps(keys); }

// orderKey for floats that are not negative (or are -0).
MORVALEN_HOT __m128i magnitudeKeys(__m128 v) {
    return _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
}
#endif

// Lemma 3 (docs/design.md): for a bar with high h and low l, neither
// negative nor NaN, an amount r >= 0, and f_k the float of key k,
//   q = least k with l < fl64(f_k - r)   is g or g + 1, g = key(fl32(fl64(l + r))),
//   p = greatest k with h > fl64(f_k + r) is g or g - 1, g = key(fl32(fl64(h - r))),
// the latter only when h >= 2r: with h merely >= r the estimate can be
// thousands of keys off. Both sets are monotone in k, so the arcs are
// intervals; their ends keep them apart and off the other direction's
// states (docs/design.md gives the ranges). Checked against bounds
// searched in the rules' arithmetic by tests/sweeps.
//
// The arcs of the four bars from `at`, into slots j..j+3, for an amount
// that is not negative; false when a price is negative or NaN, or a bound
// may not lie next to its estimate.
MORVALEN_HOT bool arcsOfFour(const float *highs, const float *lows, double amount,
                             std::int32_t at, ChunkArcs &c, std::int32_t j) {
#if MORVALEN_SSE2
    const __m128i one = _mm_set1_epi32(1);
    const Amount r = amountOf(amount);
    const Wide twice = spread(2 * amount);
    __m128i bad;
    {
        const __m128 h = _mm_loadu_ps(highs + at);
        const __m128 l = _mm_loadu_ps(lows + at);
        // Negative prices and NaN both leave the circle. On it, every float
        // worked out below is a sum or difference that is not negative, and
        // its key is its magnitude (no sign but that of -0).
        const __m128 zero = _mm_setzero_ps();
        bad = _mm_castps_si128(_mm_or_ps(_mm_cmpnge_ps(h, zero), _mm_cmpnge_ps(l, zero)));
        const __m128i hk = magnitudeKeys(h), lk = magnitudeKeys(l);
        const Wide wh = widen(h), wl = widen(l);
        // q: the least key whose float, less the amount, is above the low;
        // the guess is it or the key below. With neither the low nor the
        // amount negative, the guess is at or above the low, and the rules'
        // roundings, in double, are far finer than a float step there: the
        // threshold falls between the guess and one of its neighbours, so
        // one check at the guess settles it.
        __m128i guess = magnitudeKeys(narrow(shifted(wl, r, +1)));
        const __m128i atGuessQ =
            beyond(wl, shifted(widen(asFloats(guess)), r, -1), -1);
        // The guess when it reverses, else the key above.
        const __m128i q = _mm_add_epi32(_mm_add_epi32(guess, one), atGuessQ);
        // p: the greatest key whose float, plus the amount, is below the
        // high. The same holds only while the high less the amount is not
        // much smaller than the high, where the rounding of the sum in
        // double can span many floats: at least half of it, or the lane
        // takes the general form.
        bad = _mm_or_si128(bad, beyond(wh, twice, -1));
        guess = magnitudeKeys(narrow(shifted(wh, r, -1)));
        const __m128i atGuessP =
            beyond(wh, shifted(widen(asFloats(guess)), r, +1), +1);
        // The guess when it reverses, else the key below.
        const __m128i p = _mm_sub_epi32(_mm_sub_epi32(guess, one), atGuessP);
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

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
