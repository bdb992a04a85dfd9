// The block scan: the path for legs that run long. Blocks of two vector
// steps are ruled out as a whole where no bar in them can reverse, taken
// exactly where one could, and trends are followed by comparing neighbours.
// Compiled into each build of the tracker, with internal linkage.
#ifndef MORVALEN_SCAN_IMPL_H
#define MORVALEN_SCAN_IMPL_H

#include <cstdint>
#include <cstring>

#include "lanes.h"
#include "draw_impl.h"
#include "rules_impl.h"

#if MORVALEN_SSE2
namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Lemma 1 (docs/design.md): with a = floatAtMost(r), the greatest float at
// or below r, every float price x and every extreme b that is not NaN,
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
template <class Sink>
std::int32_t scanRising(SwingState &s, const float *highs, const float *lows,
                        double reversalAmount, float amountBelow, std::int32_t i,
                        std::int32_t end, Sink &sink) {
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
    int untilPart = kDrawPart / kBlock;
    while (i <= last) {
        if (--untilPart == 0) {
            untilPart = kDrawPart / kBlock;
            sink.drawPart();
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
                    reverseRising(s, lows, i + r, sink);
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
            reverseRising(s, lows, i + r, sink);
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

template <class Sink>
std::int32_t scanFalling(SwingState &s, const float *highs, const float *lows,
                         double reversalAmount, float amountBelow, std::int32_t i,
                         std::int32_t end, Sink &sink) {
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
    int untilPart = kDrawPart / kBlock;
    while (i <= last) {
        if (--untilPart == 0) {
            untilPart = kDrawPart / kBlock;
            sink.drawPart();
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
                    reverseFalling(s, highs, i + r, sink);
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
            reverseFalling(s, highs, i + r, sink);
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

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen
#endif

#endif
