// What the kernels must give, worked out in the rules' own arithmetic: each
// price widened to double, each threshold one rounded double operation, the
// comparisons as the rules make them. Nothing here calls the tracker.
#ifndef MORVALEN_SWEEPS_REFERENCE_H
#define MORVALEN_SWEEPS_REFERENCE_H

#include <cstdint>
#include <cstring>
#include <limits>

#include "kernels.h"

namespace sweeps {

constexpr std::int32_t kInfKey = 0x7f800000;   // the key of +inf
constexpr std::uint32_t kFalling = 0x80000000u;

inline float fromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline bool isNan(float f) { return f != f; }

// The float a key stands for: keys count floats from zero, upwards for
// positive values and downwards for negative ones (0 is +0). For keys in
// [-kInfKey, kInfKey].
inline float keyToFloat(std::int32_t k) {
    return k >= 0 ? fromBits(static_cast<std::uint32_t>(k))
                  : fromBits(0x80000000u | static_cast<std::uint32_t>(-static_cast<std::int64_t>(k)));
}

// The next float up and down, for numbers other than +inf (-inf).
inline float nextUp(float f) {
    if (f == 0) return fromBits(1);
    const std::uint32_t u = bitsOf(f);
    return fromBits(f > 0 ? u + 1 : u - 1);
}

inline float nextDown(float f) {
    if (f == 0) return fromBits(0x80000001u);
    const std::uint32_t u = bitsOf(f);
    return fromBits(f > 0 ? u - 1 : u + 1);
}

// The doubles next to d, for numbers other than +inf (-inf).
inline double nextUp(double d) {
    if (d == 0) return std::numeric_limits<double>::denorm_min();
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    u = d > 0 ? u + 1 : u - 1;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline double nextDown(double d) { return -nextUp(-d); }

// The least k in [lo, hi] for which pred holds, pred being monotone (false,
// then true) on [lo, hi) and taken as true at hi; found by galloping out
// from a hint, then halving. With a hint far off it is a binary search.
template <class Pred>
std::int32_t leastTrue(Pred pred, std::int32_t lo, std::int32_t hi, std::int32_t hint) {
    std::int64_t a, b;  // pred(a) false or a == lo - 1; pred(b) true or b == hi
    if (hint < lo) hint = lo;
    if (hint > hi) hint = hi;
    if (hint == hi || pred(hint)) {
        b = hint;
        std::int64_t step = 1;
        for (;;) {
            a = b - step;
            if (a < lo) {
                a = lo - 1;
                break;
            }
            if (!pred(static_cast<std::int32_t>(a))) break;
            b = a;
            step *= 2;
        }
    } else {
        a = hint;
        std::int64_t step = 1;
        for (;;) {
            b = a + step;
            if (b >= hi) {
                b = hi;
                break;
            }
            if (pred(static_cast<std::int32_t>(b))) break;
            a = b;
            step *= 2;
        }
    }
    while (b - a > 1) {
        const std::int64_t m = a + (b - a) / 2;
        if (pred(static_cast<std::int32_t>(m)))
            b = m;
        else
            a = m;
    }
    return static_cast<std::int32_t>(b);
}

// Lemma 3's bounds for a bar, over the keys of the circle (0..kInfKey):
// q, the least swing high whose threshold lies above the low, that is
// low < swingHigh - amount, and p, the greatest swing low whose threshold
// lies below the high, high > swingLow + amount. None: kInfKey + 1 and -1.
inline std::int32_t boundQ(float low, double amount, std::int32_t hint) {
    const double l = low;
    return leastTrue(
        [&](std::int32_t k) { return l < static_cast<double>(keyToFloat(k)) - amount; },
        0, kInfKey + 1, hint);
}

inline std::int32_t boundP(float high, double amount, std::int32_t hint) {
    const double h = high;
    return leastTrue(
               [&](std::int32_t k) {
                   return !(h > static_cast<double>(keyToFloat(k)) + amount);
               },
               0, kInfKey + 1, hint + 1) -
           1;
}

// The estimates the lemma speaks of: the keys of the rounded sums.
inline std::int32_t keyOfNonNegative(float f) { return static_cast<std::int32_t>(bitsOf(f) & 0x7fffffffu); }

inline std::int32_t estimateQ(float low, double amount) {
    return keyOfNonNegative(static_cast<float>(static_cast<double>(low) + amount));
}

inline std::int32_t estimateP(float high, double amount) {
    return keyOfNonNegative(static_cast<float>(static_cast<double>(high) - amount));
}

inline std::uint32_t mirrored(std::int32_t key) {
    return kFalling + static_cast<std::uint32_t>(kInfKey) - static_cast<std::uint32_t>(key);
}

// The arcs the rules give a bar (neither price negative nor NaN), from its
// bounds q and p: a rising state moves to the high when the bar reaches its
// swing high (keys up to the high's) and to the low when it reverses (keys
// from the least one that neither extends nor keeps the threshold); a
// falling state likewise, mirrored. The least swing high that reverses is
// the larger of q and the high's key plus one (both sets run upwards to the
// top of the circle); the greatest swing low, the smaller of p and the low's
// key less one.
inline Arcs expectedArcs(float high, float low, std::int32_t q, std::int32_t p) {
    const std::int32_t hk = keyOfNonNegative(high), lk = keyOfNonNegative(low);
    const std::int32_t qq = q > hk + 1 ? q : hk + 1;
    const std::int32_t pp = p < lk - 1 ? p : lk - 1;
    Arcs a;
    a.upTo = static_cast<std::uint32_t>(hk);
    a.upFrom = mirrored(pp);
    a.upSpan = a.upTo - a.upFrom + 1;
    a.downTo = mirrored(lk);
    a.downFrom = static_cast<std::uint32_t>(qq);
    a.downSpan = a.downTo - a.downFrom + 1;
    return a;
}

inline bool sameArcs(const Arcs &a, const Arcs &b) {
    return a.upFrom == b.upFrom && a.upSpan == b.upSpan && a.upTo == b.upTo &&
           a.downFrom == b.downFrom && a.downSpan == b.downSpan && a.downTo == b.downTo;
}

// Whether a bar is one the circle takes and one check settles (Lemma 3's
// conditions): neither price negative (-0 is not) nor NaN, and the high at
// least twice the amount.
inline bool onCircle(float high, float low) {
    return !isNan(high) && !isNan(low) && !(high < 0) && !(low < 0);
}

inline bool twiceTheAmount(float high, double amount) {
    return static_cast<double>(high) >= 2 * amount;
}

// Lemma 4's binades: the exponent field of a float that is positive, normal
// and finite (1..254), else 0; the keys of binade e are [e << 23, (e + 1) << 23).
inline int binadeField(float f) {
    const std::uint32_t e = bitsOf(f) >> 23;  // 256 or more when the sign is set
    return e >= 1 && e <= 254 ? static_cast<int>(e) : 0;
}

inline bool keyInBinade(std::int64_t key, int e) {
    return key >= (std::int64_t{e} << 23) && key < (std::int64_t{e + 1} << 23);
}

// Whether Lemma 4 speaks of a group of four bars, whose searched bounds are
// q[j] and p[j]: the amount neither negative nor NaN, the first low a
// positive normal float, and every price and every bound in that low's
// binade. The lemma says a bound in the binade lies N keys from its price,
// and one out of it lies more than N keys away (every key of the binade
// within N fails the rules' test), so the form must take exactly these
// groups.
inline bool binadeCovers(const float *highs, const float *lows, const std::int32_t *q,
                         const std::int32_t *p, double amount) {
    const int e = binadeField(lows[0]);
    if (!(amount >= 0) || e == 0) return false;
    for (int j = 0; j < 4; ++j)
        if (binadeField(highs[j]) != e || binadeField(lows[j]) != e || !keyInBinade(q[j], e) ||
            !keyInBinade(p[j], e))
            return false;
    return true;
}

inline bool unwritten(const Arcs &a) {
    return a.upFrom == kUnwritten && a.upSpan == kUnwritten && a.upTo == kUnwritten &&
           a.downFrom == kUnwritten && a.downSpan == kUnwritten && a.downTo == kUnwritten;
}

}  // namespace sweeps

#endif
