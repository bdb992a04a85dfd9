// The block scan: the path for legs that run long. Blocks of two vector
// steps are ruled out as a whole where no bar in them can reverse, taken
// exactly where one could, and trends are followed by comparing neighbours.
// Compiled into each build of the tracker, with internal linkage.
#ifndef MORVALEN_SCAN_IMPL_H
#define MORVALEN_SCAN_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "lanes.h"
#include "draw_impl.h"
#include "rules_impl.h"

#if MORVALEN_VECTORS
namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Lemma 1 (docs/design.md): with a = floatAtMost(r), the greatest float at
// or below r (the Reversal's filterAmount), every float price x and every
// extreme b that is not NaN,
//   x < fl64(b - r)     implies  fl32(x - b) <= -a,
//   !(x <= fl64(b + r)) implies  !(fl32(x - b) < a);
// swept over every float by tests/sweeps.
//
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
// In a trend every bar extends, and a cheaper path follows it
// (followTrend); the scan looks for one now and then, and takes it whenever
// an exact block extends on every bar.
//
// The scan is written once, over a direction (Rising or Falling below);
// each compiled copy has scanLeg<Rising> and scanLeg<Falling>.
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
#if MORVALEN_X86_ASM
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
    prefetchAt(reinterpret_cast<std::uintptr_t>(series + i) + 1024);
}

// What the two directions of a leg differ in; the scan, the trend and the
// far end are written once over it. Rising keeps the swing high, from the
// highs, and reverses on a low; Falling keeps the swing low, from the lows,
// and reverses on a high. The NaN rule differs: rising, a NaN high never
// raises the line and a NaN low never reverses it; falling, a NaN low sends
// the block to the rules bar by bar and a NaN high reverses. So the falling
// tests that must let NaN pass are the "not above" and "beyond" forms,
// while the filters that must not (reaches) are ordered in both.
struct Rising {
    static const float *own(const float *highs, const float *) { return highs; }
    static const float *other(const float *, const float *lows) { return lows; }
    static double extremeOf(const SwingState &s) { return s.swingHigh; }
    static std::int32_t extremeBarOf(const SwingState &s) { return s.swingHighBar; }
    static void extend(SwingState &s, const float *highs, std::int32_t bar) {
        extendRising(s, highs, bar);
    }
    template <class Sink>
    static void reverse(SwingState &s, const float *lows, std::int32_t bar, Sink &sink) {
        reverseRising(s, lows, bar, sink);
    }

    // The extreme kept: the later of two values unless the earlier is
    // strictly higher; -inf changes nothing.
    MORVALEN_HOT static Lanes later(Lanes a, Lanes b) { return maxLater(a, b); }
    MORVALEN_HOT static Lanes neutral() { return broadcast(-kInf); }
    // a >= b: a at or beyond b, and false for NaN.
    MORVALEN_HOT static Lanes reaches(Lanes a, Lanes b) { return atLeast(a, b); }
    MORVALEN_HOT static bool reaches(float a, float b) { return a >= b; }
    // high >= swingHigh, the rules' extension test.
    MORVALEN_HOT static Lanes extends(Lanes own, Lanes before) { return atLeast(own, before); }
    MORVALEN_HOT static bool extendsAt(double own, double extreme) { return own >= extreme; }
    // A NaN high as -inf: it raises nothing.
    MORVALEN_HOT static Lanes numbers(Lanes own) { return maxLater(own, neutral()); }

    // The float test: low - b <= -a, against the amount a rounded down.
    MORVALEN_HOT static Lanes edge(float amountBelow) { return broadcast(-amountBelow); }
    MORVALEN_HOT static Lanes edge(Lanes amountBelow) {
        return minus(broadcast(0.0f), amountBelow);
    }
    // The lower and the upper end of the extremes from `extreme` to `reach`.
    MORVALEN_HOT static Lanes lowerOf(Lanes extreme, Lanes) { return extreme; }
    MORVALEN_HOT static Lanes upperOf(Lanes, Lanes reach) { return reach; }
    MORVALEN_HOT static Lanes mayReverse(Lanes other, Lanes extreme, Lanes edge) {
        return atMost(minus(other, extreme), edge);
    }
    // The block's lowest low, a NaN low as +inf: it never reverses.
    MORVALEN_HOT static Lanes mostReversing(Lanes a, Lanes b) {
        return minLater(b, minLater(a, broadcast(kInf)));
    }
    // Nothing more to ask: NaN is out of both tests already.
    MORVALEN_HOT static Lanes withNans(Lanes test, Lanes, Lanes, Lanes, Lanes) { return test; }
    MORVALEN_HOT static bool leavesToRules(Lanes, Lanes) { return false; }

    // The double test: low < b - r, as the rules round it.
    MORVALEN_HOT static double threshold(double extreme, double amount) {
        return extreme - amount;
    }
    MORVALEN_HOT static bool reversesAt(double other, double threshold) {
        return other < threshold;
    }
    MORVALEN_HOT static unsigned reversals(Lanes other, Lanes before, double amount) {
        return lessBelow(other, before, amount);
    }
};

struct Falling {
    static const float *own(const float *, const float *lows) { return lows; }
    static const float *other(const float *highs, const float *) { return highs; }
    static double extremeOf(const SwingState &s) { return s.swingLow; }
    static std::int32_t extremeBarOf(const SwingState &s) { return s.swingLowBar; }
    static void extend(SwingState &s, const float *lows, std::int32_t bar) {
        extendFalling(s, lows, bar);
    }
    template <class Sink>
    static void reverse(SwingState &s, const float *highs, std::int32_t bar, Sink &sink) {
        reverseFalling(s, highs, bar, sink);
    }

    MORVALEN_HOT static Lanes later(Lanes a, Lanes b) { return minLater(a, b); }
    MORVALEN_HOT static Lanes neutral() { return broadcast(kInf); }
    MORVALEN_HOT static Lanes reaches(Lanes a, Lanes b) { return atMost(a, b); }
    MORVALEN_HOT static bool reaches(float a, float b) { return a <= b; }
    // !(low > swingLow), so that NaN passes, as the rules have it.
    MORVALEN_HOT static Lanes extends(Lanes own, Lanes before) { return notAbove(own, before); }
    MORVALEN_HOT static bool extendsAt(double own, double extreme) { return !(own > extreme); }
    // The lows that get this far are numbers: a block with a NaN low left
    // for the rules, and the bar before it was checked before, or set
    // swingLow.
    MORVALEN_HOT static Lanes numbers(Lanes own) { return own; }

    // high - b "not below" a: a NaN distance passes, and so does a NaN amount.
    MORVALEN_HOT static Lanes edge(float amountBelow) { return broadcast(amountBelow); }
    MORVALEN_HOT static Lanes edge(Lanes amountBelow) { return amountBelow; }
    MORVALEN_HOT static Lanes lowerOf(Lanes, Lanes reach) { return reach; }
    MORVALEN_HOT static Lanes upperOf(Lanes extreme, Lanes) { return extreme; }
    MORVALEN_HOT static Lanes mayReverse(Lanes other, Lanes extreme, Lanes edge) {
        return notBelow(minus(other, extreme), edge);
    }
    // The highest of each lane; a NaN in the second step stays.
    MORVALEN_HOT static Lanes mostReversing(Lanes a, Lanes b) { return maxLater(a, b); }
    // A NaN high reverses and a NaN low goes to the rules. The highest of
    // each lane keeps a NaN from the second step only, so the highs are also
    // asked for NaN outright.
    MORVALEN_HOT static Lanes withNans(Lanes test, Lanes ownA, Lanes ownB, Lanes otherA,
                                       Lanes otherB) {
        return either(either(unordered(ownA, ownB), unordered(otherA, otherB)), test);
    }
    MORVALEN_HOT static bool leavesToRules(Lanes ownA, Lanes ownB) {
        return maskOf(unordered(ownA, ownB)) != 0;
    }

    // "Beyond": !(high <= b + r), so that a NaN high, or a NaN threshold,
    // reverses.
    MORVALEN_HOT static double threshold(double extreme, double amount) {
        return extreme + amount;
    }
    MORVALEN_HOT static bool reversesAt(double other, double threshold) {
        return !(other <= threshold);
    }
    MORVALEN_HOT static unsigned reversals(Lanes other, Lanes before, double amount) {
        return aboveBeyond(other, before, amount);
    }
};

// Once bar i - 1 has extended, each bar after it is only compared with the
// one before: while all of a step reach it, all extend, and none can
// reverse. Returns the first bar of the step that does not, or of the last
// part step. NaN highs (lows) stop it: the blocks after take them.
template <class D>
MORVALEN_HOT unsigned stepExtends(const float *own, std::int32_t i) {
    return maskOf(D::reaches(load(own + i), load(own + i - 1)));
}

// Two steps a turn while both fit, then the last one.
template <class D>
std::int32_t followTrend(const float *own, std::int32_t i, std::int32_t end) {
    while (end - i >= kBlock &&
           (stepExtends<D>(own, i) & stepExtends<D>(own, i + kStep)) == kAll)
        i += kBlock;
    while (end - i >= kStep && stepExtends<D>(own, i) == kAll) i += kStep;
    return i;
}

// The float test holds for any float amount a no larger than the real one
// (Lemma 1's proof uses nothing else), so for the ways of giving the
// reversal other than a fixed amount, where each far end has its own, it
// takes one no larger than that of any far end a block may have.
//
// A percent q of the extreme: the least magnitude of the extremes the
// block may reach (from the one before it to the one after), 0 where they
// straddle zero, times a float q' at least one and a half float steps below
// q. For a normal result the float product is within 2^-24 of the exact
// one, relatively, which that slack covers, and the rules' amount, rounded
// to double, is far closer; a result that rounds as a subnormal is off by
// half the least subnormal at most, which is taken off; and an amount above
// FLT_MAX is above FLT_MAX. So the float is at or below every amount.
struct LeastPercent {
    explicit LeastPercent(const Reversal &r) {
        float f = static_cast<float>(r.fraction);
        for (int k = 0; k < 2; ++k) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            if (f > 0) --bits;
            std::memcpy(&f, &bits, sizeof f);
        }
        q = broadcast(f > 0 ? f : 0.0f);
    }

    // The bound for a block whose extremes lie from `extreme` to `reach`.
    template <class D>
    MORVALEN_HOT Lanes of(Lanes extreme, Lanes reach) const {
        const Lanes zero = broadcast(0.0f);
        // max(0, lower, -upper): the lower end where both are above zero,
        // minus the upper where both are below, else 0.
        const Lanes least = maxLater(maxLater(zero, D::lowerOf(extreme, reach)),
                                     minus(zero, D::upperOf(extreme, reach)));
        const Lanes product = minus(times(least, q), broadcast(0x1p-149f));
        return minLater(maxLater(zero, product), broadcast(std::numeric_limits<float>::max()));
    }

    Lanes q;
};

MORVALEN_HOT Lanes lesserOf(Lanes a, Lanes b) { return minLater(a, b); }

// An amount a bar: the least of the far end's and of the block's bars',
// which then bounds the far end's, wherever in the block it went. The
// entry points refuse amounts that are NaN.
struct LeastOfBars {
    LeastOfBars(const Reversal &r, std::int32_t farBar)
        : amounts(r.amounts), far(broadcast(r.amounts[farBar])) {}

    MORVALEN_HOT Lanes of(std::int32_t i) {
        const Lanes a = load(amounts + i), b = load(amounts + i + kStep);
        far = across(minLater(b, minLater(a, far)), lesserOf);
        return far;
    }
    void farEndAt(std::int32_t bar) { far = broadcast(amounts[bar]); }

    const float *amounts;
    Lanes far;
};

// A fixed amount has its bound already: the Reversal's filterAmount.
struct NoLeast {
    explicit NoLeast(const Reversal &) {}
};

// Scans from bar i while a whole block fits before end. Returns after the
// first reversal, before a block with a NaN low while falling (a NaN
// swingLow is no prefix minimum: every bar after it extends), or at the last
// whole block, with the state's far end brought up to date.
//
// The state's extreme must be a finite number or +inf (-inf while falling):
// a NaN swingHigh never changes again, and the other cases are left to
// walkBars. The extreme carried along includes every bar before i.
//
// For the other ways of giving the reversal (Mode), the float test takes a
// bound of the amounts (LeastPercent, LeastOfBars) and a block it lets
// through goes to the rules bar by bar, with the far end found first: the
// exact tests below need one amount. Such a scan returns, too, where the
// rules leave an extreme that is not finite.
template <class D, class Mode = FixedAmount, class Sink>
std::int32_t scanLeg(SwingState &s, const float *highs, const float *lows,
                     Reversal reversal, std::int32_t i, std::int32_t end, Sink &sink) {
    const double reversalAmount = reversal.amount;
    const float *own = D::own(highs, lows), *other = D::other(highs, lows);
    const Lanes none = D::neutral();
    Lanes edge = D::edge(reversal.filterAmount);
    Lanes extreme = broadcast(static_cast<float>(D::extremeOf(s)));
    // The state's own far end, as the last bar of a step.
    std::int32_t lastBlock = D::extremeBarOf(s) - kStep + 1;
    unsigned lastBars = 1u << (kStep - 1);
    const std::int32_t last = end - kBlock;
    using Least = std::conditional_t<
        Mode::kMode == ReversalMode::perBar, LeastOfBars,
        std::conditional_t<Mode::kMode == ReversalMode::percent, LeastPercent, NoLeast>>;
    Least least = [&] {
        if constexpr (Mode::kMode == ReversalMode::perBar)
            return LeastOfBars(reversal, D::extremeBarOf(s));
        else
            return Least(reversal);
    }();
    // A trend found from bar from on: the scan goes on where it ends, with
    // its last bar as the far end.
    const auto trendFrom = [&](std::int32_t from) {
        i = followTrend<D>(own, from, end);
        lastBlock = i - kStep;
        lastBars = kAll;
        extreme = broadcast(own[i - 1]);
        if constexpr (Mode::kMode == ReversalMode::perBar) least.farEndAt(i - 1);
    };
    int untilPart = kDrawPart / kBlock;
    while (i <= last) {
        if (--untilPart == 0) {
            untilPart = kDrawPart / kBlock;
            sink.drawPart();
            // Now and then, whether a trend has begun: a step where every
            // bar is a new extreme. Looking in every block would cost more
            // than a trend gains.
            if (D::reaches(own[i], firstLane(extreme)) && stepExtends<D>(own, i) == kAll) {
                trendFrom(i + kStep);
                continue;
            }
        }
        prefetchAhead(highs, i);
        prefetchAhead(lows, i);
        const Lanes ownA = load(own + i), ownB = load(own + i + kStep);
        // NaN drops out of the block's bound, which stays a number: a NaN
        // high never raises the running high, and NaN lows send the block on
        // to the exact steps, which leave them to walkBars.
        // bound = max (min) of own[i .. i + kBlock), NaN left out;
        // reach = the extreme after the block; grows: bound reaches it.
        const Lanes bound = across(D::later(ownB, D::later(ownA, none)), D::later);
        const Lanes reach = D::later(extreme, bound);
        const unsigned grows = maskOf(D::reaches(bound, extreme));
        if constexpr (Mode::kMode == ReversalMode::percent)
            edge = D::edge(least.template of<D>(extreme, reach));
        else if constexpr (Mode::kMode == ReversalMode::perBar)
            edge = D::edge(least.of(i));
        // farthest, per lane: the price of the two steps most likely to
        // reverse.
        const Lanes otherA = load(other + i), otherB = load(other + i + kStep);
        const Lanes farthest = D::mostReversing(otherA, otherB);
        // First against the threshold from the extreme so far, which is
        // known early: where most reversals show, the branch then settles
        // soon after the prices arrive. Then against the block's own bound.
        if (!maskOf(D::mayReverse(farthest, extreme, edge)) &&
            !maskOf(D::withNans(D::mayReverse(farthest, reach, edge), ownA, ownB,
                                otherA, otherB))) {
            noteExtends(grows, 0, i, lastBlock, lastBars);
            extreme = reach;
            i += kBlock;
            continue;
        }

        if constexpr (!Mode::kFixed) {
            // The rules take the block, from the far end as it stands.
            D::extend(s, own, farEnd(own, lastBlock, lastBars, extreme));
            const int direction = s.direction;
            const std::int32_t next =
                walkBarsOn<Mode>(s, highs, lows, reversal, i, i + kBlock, sink);
            if (s.direction != direction) return next;
            i = next;
            const double e = D::extremeOf(s);
            if (!(e - e == 0)) return i;
            extreme = broadcast(static_cast<float>(e));
            lastBlock = D::extremeBarOf(s) - kStep + 1;
            lastBars = 1u << (kStep - 1);
            if constexpr (Mode::kMode == ReversalMode::perBar)
                least.farEndAt(D::extremeBarOf(s));
            continue;
        }
        if (D::leavesToRules(ownA, ownB)) break;
        // Most reversals come in a block beyond the far end: then the running
        // extreme is the same before every bar, and no prefix is needed. Only
        // bars the float test lets through can reverse, and the first of
        // them nearly always does: the double test for it alone settles it.
        if (!grows) {
            const double threshold =
                D::threshold(static_cast<double>(firstLane(extreme)), reversalAmount);
            for (unsigned near = maskOf(D::mayReverse(otherA, extreme, edge)) |
                                 maskOf(D::mayReverse(otherB, extreme, edge)) << kStep;
                 near; near &= near - 1) {
                const int r = lowestBit(near);
                if (D::reversesAt(static_cast<double>(other[i + r]), threshold)) {
                    D::extend(s, own, farEnd(own, lastBlock, lastBars, extreme));
                    D::reverse(s, other, i + r, sink);
                    return i + r + 1;
                }
            }
            i += kBlock;
            continue;
        }

        // before[j] = the extreme before bar j: the carried extreme and a
        // prefix over the bars from one before the step.
        const Lanes beforeA = D::later(
            extreme, prefix(D::numbers(load(own + i - 1)), none, D::later));
        const Lanes throughA = lastLane(D::later(D::numbers(ownA), beforeA));
        const Lanes beforeB = D::later(
            throughA, prefix(D::numbers(load(own + i + kStep - 1)), none, D::later));
        // Bit j: bar i + j extends; else whether it reverses, in double.
        const unsigned extends = maskOf(D::extends(ownA, beforeA)) |
                                 maskOf(D::extends(ownB, beforeB)) << kStep;
        const unsigned reverses = (D::reversals(otherA, beforeA, reversalAmount) |
                                   D::reversals(otherB, beforeB, reversalAmount) << kStep) &
                                  ~extends;
        if (reverses) {
            const int r = lowestBit(reverses);
            D::extend(s, own, farEndBefore(r, extends, i, own, lastBlock, lastBars, extreme));
            D::reverse(s, other, i + r, sink);
            return i + r + 1;
        }
        noteExtends(extends, extends, i, lastBlock, lastBars);
        extreme = lastLane(D::later(D::numbers(ownB), beforeB));
        i += kBlock;
        if (extends == kBlockAll) trendFrom(i);
    }
    D::extend(s, own, farEnd(own, lastBlock, lastBars, extreme));
    return i;
}

// A leg for the ways of giving the reversal other than a fixed amount, where
// the block scan cannot go: an extreme that is not finite. Every bar by the
// rules, and, once a bar has extended, a trend followed by comparing
// neighbours as the scan follows one (an extension does not depend on the
// amount, and a bar that extends never reverses). Returns after the first
// reversal or at end.
template <class D, class Mode, class Sink>
std::int32_t ruleLeg(SwingState &s, const float *highs, const float *lows, Reversal reversal,
                     std::int32_t i, std::int32_t end, Sink &sink) {
    const float *own = D::own(highs, lows), *other = D::other(highs, lows);
    while (i < end) {
        const double extreme = D::extremeOf(s);
        if (D::extendsAt(static_cast<double>(own[i]), extreme)) {
            D::extend(s, own, i);
            const std::int32_t j = followTrend<D>(own, i + 1, end);
            if (j > i + 1) D::extend(s, own, j - 1);
            i = j;
            continue;
        }
        const double amount = Mode::of(reversal, extreme, D::extremeBarOf(s));
        if (D::reversesAt(static_cast<double>(other[i]), D::threshold(extreme, amount))) {
            D::reverse(s, other, i, sink);
            return i + 1;
        }
        ++i;
    }
    return i;
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen
#endif

#endif
