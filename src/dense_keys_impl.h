// The prices of a chunk of bars as the dense path decides them: order keys
// and thresholds in the general form, arcs on the circle (see dense_impl.h).
// Compiled into each build of the tracker, with internal linkage.
#ifndef MORVALEN_DENSE_KEYS_IMPL_H
#define MORVALEN_DENSE_KEYS_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "amounts_impl.h"
#include "lanes.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Bars the dense path decides at a time.
constexpr std::int32_t kChunk = 64;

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

#if MORVALEN_VECTORS
// Four keys at once, as orderKey.
MORVALEN_HOT Int4 orderKeys(Float4 v) {
    const Int4 bits = bitsOf(v);
    // sign = bits < 0 ? -1 : 0; magnitude = bits & 0x7fffffff
    const Int4 sign = signs(bits);
    const Int4 magnitude = bitAnd(bits, ints(0x7fffffff));
    // (magnitude ^ sign) - sign: magnitude, or -magnitude where sign = -1
    return minus(bitXor(magnitude, sign), sign);
}

// Four thresholds v - r (sign -1) or v + r (sign +1), each rounded to
// double, then to the float key as keyBelowCeiling or keyAboveFloor do;
// each lane with its own amount r.
template <int sign>
MORVALEN_HOT Int4 thresholdKeysBy(Float4 v, Double4 r) {
    // t = double(v) -/+ r; f = float(t)
    const Double4 t = sign < 0 ? minus(widen(v), r) : plus(widen(v), r);
    const Float4 f = narrow(t);
    // Lanes where f lies on the wrong side of t: -1, else 0.
    const Double4 back = widen(f);
    const Int4 wrong = narrowMask(sign < 0 ? below(back, t) : above(back, t));
    // keyBelowCeiling: key - 1, or key where f < t (wrong = -1).
    // keyAboveFloor: key + 1, or key where f > t.
    const Int4 one = ints(1);
    return sign < 0 ? minus(minus(orderKeys(f), one), wrong)
                    : plus(plus(orderKeys(f), one), wrong);
}

// The same with one amount for all four.
template <int sign>
MORVALEN_HOT Int4 thresholdKeys(Float4 v, double amount) {
    return thresholdKeysBy<sign>(v, doubles(amount));
}

// The amounts of four bars' own thresholds, as their extremes, for the
// ways of giving the reversal other than a fixed amount.
template <class Mode>
MORVALEN_HOT Double4 amountsOfFour(const Reversal &r, Float4 prices, std::int32_t at) {
    if constexpr (Mode::kFixed)
        return doubles(r.amount);
    else if constexpr (Mode::kMode == ReversalMode::percent)
        return times(magnitude(widen(prices)), doubles(r.fraction));
    else
        return widen(loadFour(r.amounts + at));
}
#endif

// Fills the keys of bars [at, at + kChunk); false when a price is NaN, or,
// for the ways of giving the reversal other than a fixed amount, infinite
// (a percent of an infinite price less that price is NaN).
template <class Mode = FixedAmount>
bool chunkKeys(const float *highs, const float *lows, const Reversal &r, std::int32_t at,
               ChunkKeys &k) {
#if MORVALEN_VECTORS
    Float4 nan = broadcastFour(0.0f);
    for (std::int32_t j = 0; j < kChunk; j += 4) {
        const Float4 h = loadFour(highs + at + j);
        const Float4 l = loadFour(lows + at + j);
        // nan |= h != h || l != l
        nan = either(nan, unordered(h, l));
        if constexpr (!Mode::kFixed) {
            // |h| or |l| infinite: h - h is NaN
            nan = either(nan, unordered(minus(h, h), minus(l, l)));
        }
        store(k.high + j, orderKeys(h));
        store(k.low + j, orderKeys(l));
        store(k.highDown + j, thresholdKeysBy<-1>(h, amountsOfFour<Mode>(r, h, at + j)));
        store(k.lowUp + j, thresholdKeysBy<+1>(l, amountsOfFour<Mode>(r, l, at + j)));
    }
    return maskOf(nan) == 0;
#else
    bool numbers = true;
    for (std::int32_t j = 0; j < kChunk; ++j) {
        const float h = highs[at + j], l = lows[at + j];
        numbers = numbers && h == h && l == l && (Mode::kFixed || (h - h == 0 && l - l == 0));
        k.high[j] = orderKey(h);
        k.low[j] = orderKey(l);
        k.highDown[j] = keyBelowCeiling(static_cast<double>(h) - Mode::of(r, h, at + j));
        k.lowUp[j] = keyAboveFloor(static_cast<double>(l) + Mode::of(r, l, at + j));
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

#if !MORVALEN_VECTORS
// The float whose key is k, for keys 0..kInfKey; other keys give NaN.
float fromKey(std::int32_t k) {
    const std::uint32_t bits = static_cast<std::uint32_t>(k);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// orderKey for floats that are not negative (or are -0), as magnitudeKeys.
std::int32_t magnitudeKey(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<std::int32_t>(bits & 0x7fffffffu);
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
// reverses on it, p the greatest swing low that does. The arithmetic wraps
// as the vector lanes' does, so that a lane off the circle (a NaN key) still
// gives the same bits in both forms.
MORVALEN_HOT void arcsOf(std::int32_t highKey, std::int32_t lowKey, std::int32_t q,
                         std::int32_t p, ChunkArcs &c, std::int32_t j) {
    const std::uint32_t high = static_cast<std::uint32_t>(highKey);
    const std::uint32_t low = static_cast<std::uint32_t>(lowKey);
    const std::uint32_t mirror = kFalling + static_cast<std::uint32_t>(kInfKey);
    // Extension wins: a swing high the bar reaches, or a swing low it
    // goes down to, never reverses on it.
    const std::uint32_t least = q > highKey ? static_cast<std::uint32_t>(q) : high + 1;
    const std::uint32_t greatest = p < lowKey ? static_cast<std::uint32_t>(p) : low - 1;
    c.upTo[j] = high;
    c.upFrom[j] = mirror - greatest;
    c.upSpan[j] = c.upTo[j] - c.upFrom[j] + 1;
    c.downTo[j] = mirror - low;
    c.downFrom[j] = least;
    c.downSpan[j] = c.downTo[j] - c.downFrom[j] + 1;
}

#if MORVALEN_VECTORS
// orderKey for floats that are not negative (or are -0): bits & 0x7fffffff.
MORVALEN_HOT Int4 magnitudeKeys(Float4 v) { return bitAnd(bitsOf(v), ints(0x7fffffff)); }

// arcsOf, four lanes at once.
MORVALEN_HOT void storeArcs(Int4 hk, Int4 lk, Int4 q, Int4 p, ChunkArcs &c, std::int32_t j) {
    const Int4 one = ints(1);
    // qq = q > hk ? q : hk + 1; pp = p < lk ? p : lk - 1
    const Int4 qq = select(above(q, hk), q, plus(hk, one));
    const Int4 pp = select(below(p, lk), p, minus(lk, one));
    const Int4 mirror = ints(static_cast<std::int32_t>(kFalling + kInfKey));
    const Int4 upFrom = minus(mirror, pp);
    const Int4 downTo = minus(mirror, lk);
    store(c.upTo + j, hk);
    store(c.upFrom + j, upFrom);
    store(c.upSpan + j, plus(minus(hk, upFrom), one));
    store(c.downTo + j, downTo);
    store(c.downFrom + j, qq);
    store(c.downSpan + j, plus(minus(downTo, qq), one));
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
// may not lie next to its estimate (a high below twice the amount). The
// vector and the portable forms take the same steps: the same guesses, one
// check at each, the same lanes bad, the same bits.
MORVALEN_HOT bool arcsOfFour(const float *highs, const float *lows, double amount,
                             std::int32_t at, ChunkArcs &c, std::int32_t j) {
#if MORVALEN_VECTORS
    const Int4 one = ints(1);
    const Double4 r = doubles(amount);
    const Double4 twice = doubles(2 * amount);
    Int4 bad;
    {
        const Float4 h = loadFour(highs + at);
        const Float4 l = loadFour(lows + at);
        // Negative prices and NaN both leave the circle. On it, every float
        // worked out below is a sum or difference that is not negative, and
        // its key is its magnitude (no sign but that of -0).
        // bad = !(h >= 0) || !(l >= 0)
        const Float4 zero = broadcastFour(0.0f);
        bad = bitsOf(either(notAtLeast(h, zero), notAtLeast(l, zero)));
        const Int4 hk = magnitudeKeys(h), lk = magnitudeKeys(l);
        const Double4 wh = widen(h), wl = widen(l);
        // q: the least key whose float, less the amount, is above the low;
        // the guess is it or the key below. With neither the low nor the
        // amount negative, the guess is at or above the low, and the rules'
        // roundings, in double, are far finer than a float step there: the
        // threshold falls between the guess and one of its neighbours, so
        // one check at the guess settles it.
        // guess = key(float(wl + r)); atGuess = wl < double(float(guess)) - r
        Int4 guess = magnitudeKeys(narrow(plus(wl, r)));
        const Int4 atGuessQ = narrowMask(below(wl, minus(widen(floatsOf(guess)), r)));
        // The guess when it reverses, else the key above: guess + 1 + atGuess.
        const Int4 q = plus(plus(guess, one), atGuessQ);
        // p: the greatest key whose float, plus the amount, is below the
        // high. The same holds only while the high less the amount is not
        // much smaller than the high, where the rounding of the sum in
        // double can span many floats: at least half of it, or the lane
        // takes the general form.
        // bad |= wh < 2 * r
        bad = either(bad, narrowMask(below(wh, twice)));
        // guess = key(float(wh - r)); atGuess = wh > double(float(guess)) + r
        guess = magnitudeKeys(narrow(minus(wh, r)));
        const Int4 atGuessP = narrowMask(above(wh, plus(widen(floatsOf(guess)), r)));
        // The guess when it reverses, else the key below: guess - 1 - atGuess.
        const Int4 p = minus(minus(guess, one), atGuessP);
        storeArcs(hk, lk, q, p, c, j);
    }
    return !anySet(bad);
#else
    // The vector form's steps, one lane at a time.
    bool bad = false;
    for (std::int32_t n = 0; n < 4; ++n) {
        const float h = highs[at + n], l = lows[at + n];
        bad |= !(h >= 0) || !(l >= 0);
        const std::int32_t hk = magnitudeKey(h), lk = magnitudeKey(l);
        const double wh = h, wl = l;
        // q: the guess when it reverses, else the key above.
        std::int32_t guess = magnitudeKey(static_cast<float>(wl + amount));
        const bool atGuessQ = wl < static_cast<double>(fromKey(guess)) - amount;
        const std::int32_t q = static_cast<std::int32_t>(static_cast<std::uint32_t>(guess) +
                                                         (atGuessQ ? 0u : 1u));
        // p: the guess when it reverses, else the key below.
        bad |= wh < 2 * amount;
        guess = magnitudeKey(static_cast<float>(wh - amount));
        const bool atGuessP = wh > static_cast<double>(fromKey(guess)) + amount;
        const std::int32_t p = guess - (atGuessP ? 0 : 1);
        arcsOf(hk, lk, q, p, c, j + n);
    }
    return !bad;
#endif
}

// Lemma 4 (docs/design.md): within one binade the bounds of Lemma 3 are a
// fixed number of keys from the bar's own. Let e be a float exponent field
// (1..254), whose keys are [e << 23, (e + 1) << 23) and whose float step is
// u = 2^(e - 150), r >= 0 an amount, and N the least whole n with
// n > r / u + 2^-30. For a low l and a high h of that binade,
//   q = key(l) + N   where that key is still in the binade,
//   p = key(h) - N   where that key is still in the binade.
// For a swing high H = l + n u of the binade, H - r lies n u - r above l,
// and it rounds to a double above l exactly when it lies more than half a
// double step (2^(e - 203) = u 2^-30) above it: the tie goes to l, whose
// double has an even last digit. Likewise below h. So no double arithmetic
// is left per bar, only an addition; swept over every float of a binade by
// tests/sweeps.
struct Binade {
    std::int32_t floor = 0;  // the binade's least key
    std::int32_t steps = 0;  // N; 0 where no binade applies
};

// The binade of a price and its N for the amount; none for a price that is
// negative, NaN, infinite, zero or subnormal, or an amount that is negative,
// NaN or so large that N leaves every binade.
Binade binadeOf(float price, Reversal reversal) {
    const double amount = reversal.amount;
    std::uint32_t bits;
    std::memcpy(&bits, &price, sizeof bits);
    const std::uint32_t e = bits >> 23;  // 256 or more when the sign is set
    Binade b;
    if (e < 1 || e > 254 || !reversal.notNegative) return b;
    // r / u as r times a power of two: exact, but where it underflows, and
    // then so far below one that N is 1 either way.
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(1023 + 150 - e) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const double s = amount * scale;
    if (!(s < 0x1p23)) return b;
    // The fraction of s is exact, and so is 1 - 2^-30.
    const std::int32_t whole = static_cast<std::int32_t>(s);
    b.steps = whole + (s - whole < 1 - 0x1p-30 ? 1 : 2);
    b.floor = static_cast<std::int32_t>(e << 23);
    return b;
}

// Whether the price's key lies in the binade.
bool inBinade(const Binade &b, float price) {
    std::uint32_t bits;
    std::memcpy(&bits, &price, sizeof bits);
    return b.steps != 0 && bits - static_cast<std::uint32_t>(b.floor) < (1u << 23);
}

// Four bars' keys and bounds by Lemma 4, and how far each lies from the
// binade's floor: all lie in the binade exactly when the bitwise or of
// their offsets lies in [0, 2^23); a negative price, a NaN and the wrap of
// q past the largest key all fall outside. The or of several groups'
// offsets tells the same of all of them. The vector and the portable forms
// take the same steps.
struct BinadeGroup {
#if MORVALEN_VECTORS
    Int4 hk, lk, q, p, offsets;
#else
    std::uint32_t hk[4], lk[4], q[4], p[4], offsets;
#endif
};

#if MORVALEN_VECTORS
using BinadeOffsets = Int4;
MORVALEN_HOT BinadeOffsets noOffsets() { return ints(0); }
MORVALEN_HOT BinadeOffsets bothOffsets(BinadeOffsets a, BinadeOffsets b) { return either(a, b); }
MORVALEN_HOT bool offBinade(BinadeOffsets o) {
    return anySet(either(signs(o), above(o, ints((1 << 23) - 1))));
}
#else
using BinadeOffsets = std::uint32_t;
MORVALEN_HOT BinadeOffsets noOffsets() { return 0; }
MORVALEN_HOT BinadeOffsets bothOffsets(BinadeOffsets a, BinadeOffsets b) { return a | b; }
MORVALEN_HOT bool offBinade(BinadeOffsets o) { return o >= (1u << 23); }
#endif

MORVALEN_HOT BinadeGroup binadeGroup(const float *highs, const float *lows, const Binade &b,
                                     std::int32_t at) {
    BinadeGroup g;
#if MORVALEN_VECTORS
    g.hk = bitsOf(loadFour(highs + at));
    g.lk = bitsOf(loadFour(lows + at));
    const Int4 steps = ints(b.steps), floor = ints(b.floor);
    g.q = plus(g.lk, steps);
    g.p = minus(g.hk, steps);
    g.offsets = either(either(minus(g.hk, floor), minus(g.lk, floor)),
                       either(minus(g.q, floor), minus(g.p, floor)));
#else
    const std::uint32_t steps = static_cast<std::uint32_t>(b.steps);
    const std::uint32_t floor = static_cast<std::uint32_t>(b.floor);
    g.offsets = 0;
    for (std::int32_t n = 0; n < 4; ++n) {
        std::memcpy(&g.hk[n], highs + at + n, sizeof g.hk[n]);
        std::memcpy(&g.lk[n], lows + at + n, sizeof g.lk[n]);
        g.q[n] = g.lk[n] + steps;
        g.p[n] = g.hk[n] - steps;
        g.offsets |= (g.hk[n] - floor) | (g.lk[n] - floor) | (g.q[n] - floor) | (g.p[n] - floor);
    }
#endif
    return g;
}

// The group's arcs into slots j..j+3, whether it lies in the binade or not.
MORVALEN_HOT void storeGroup(const BinadeGroup &g, ChunkArcs &c, std::int32_t j) {
#if MORVALEN_VECTORS
    storeArcs(g.hk, g.lk, g.q, g.p, c, j);
#else
    for (std::int32_t n = 0; n < 4; ++n)
        arcsOf(static_cast<std::int32_t>(g.hk[n]), static_cast<std::int32_t>(g.lk[n]),
               static_cast<std::int32_t>(g.q[n]), static_cast<std::int32_t>(g.p[n]), c, j + n);
#endif
}

// The arcs of the four bars from `at`, into slots j..j+3, by Lemma 4, when
// every high, low, q and p of the four lies in the binade; false, and
// nothing written, when one does not.
MORVALEN_HOT bool arcsInBinade(const float *highs, const float *lows, const Binade &b,
                               std::int32_t at, ChunkArcs &c, std::int32_t j) {
    if (b.steps == 0) return false;
    const BinadeGroup g = binadeGroup(highs, lows, b, at);
    if (offBinade(g.offsets)) return false;
    storeGroup(g, c, j);
    return true;
}

// The arcs of four bars by whichever lemma applies; false as arcsOfFour.
MORVALEN_HOT bool arcsOfGroup(const float *highs, const float *lows, double amount,
                              const Binade &b, std::int32_t at, ChunkArcs &c, std::int32_t j) {
    return arcsInBinade(highs, lows, b, at, c, j) || arcsOfFour(highs, lows, amount, at, c, j);
}

// The arcs of bars [at, at + kChunk); false as arcsOfFour.
bool chunkArcs(const float *highs, const float *lows, double amount, const Binade &b,
               std::int32_t at, ChunkArcs &c) {
    bool ok = true;
    for (std::int32_t j = 0; j < kChunk; j += 4)
        ok &= arcsOfGroup(highs, lows, amount, b, at + j, c, j);
    return ok;
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
