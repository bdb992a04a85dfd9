// The path for runs of one-bar legs: a line that turns on every bar, as a
// bid/ask bounce with a reversal below the spread draws it. Compiled into
// each build of the tracker that has vectors, with internal linkage.
//
// On such a run the plain loop's branches repeat bar after bar and the
// predictor is never wrong, so the dense path's work per chunk, the keys and
// the arcs, is pure cost. Here four bars are asked at once whether each of
// them reverses the line on the bar before it, the directions alternating
// from lane to lane; a group where all four do is four more pivots, and the
// run goes on. The first group where one bar does not ends the path at that
// group, which the other paths take.
//
// The test for bar k, the far end on bar k - 1, as the rules have it:
//   rising:   !(high[k] >= high[k-1])  and  low[k] < fl64(high[k-1] - r)
//   falling:  low[k] > low[k-1]        and  !(high[k] <= fl64(low[k-1] + r))
// In a falling lane the three prices go in negated, which is exact, and so
// is the rounding of a negated sum: -low[k] < -low[k-1] and -high[k] <
// fl64(-low[k-1] - r) are the falling tests. So every lane asks the rising
// ones, the second as an ordered comparison: a NaN, which the rules let
// through in some of these tests, makes a lane fail and ends the run, and
// where no price is NaN "not at least" is "below". A lane that passes is
// exactly a bar the rules reverse on.
//
// The line: a one-bar leg from pivot p to pivot q draws float(p + 0 * (q -
// p)) on its start bar, which is p itself when both are finite and p is not
// -0 (that one would come out +0); so each bar of the run gets its own
// pivot's price, and a lane whose pivot is zero or not finite ends the run.
// The prices before each bar of a group are the pivots of the bars before
// them: one vector, stored as it was loaded.
#ifndef MORVALEN_FLIP_IMPL_H
#define MORVALEN_FLIP_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "dense_keys_impl.h"
#include "lanes.h"
#include "rules_impl.h"

#if MORVALEN_VECTORS
namespace morvalen {
namespace MORVALEN_ISA {
namespace {

constexpr std::int32_t kFlipGroup = 4;

// Whether a price can be a pivot of the run: finite and not zero. Its
// magnitude's key plus 0x7fffffff wraps to below -0x800001 exactly for the
// keys 1 to 0x7f7fffff, the finite floats that are not zero.
MORVALEN_HOT Int4 pivotable(Int4 bits) {
    const Int4 shifted = plus(bitAnd(bits, ints(0x7fffffff)), ints(0x7fffffff));
    return below(shifted, ints(-0x800001));
}

// Bars from i, a group of four at a time, while every bar of a group
// reverses the line; returns the first bar not decided, with the state
// after the bar before it. An even number of bars reverse, so the
// direction is the one it was. Every leg they make final goes to the sink:
// the running leg, from its start to bar i - 1, by flipsFrom once the
// first group is known to turn, and four one-bar legs a group by flips.
//
// Takes nothing (returns i) unless the state has a leg whose far end is bar
// i - 1, a price that can be a pivot, and four bars are left.
//
// A group reads the bars from the one before it, and writes the line on
// the bars before its last: no bar is written before every read of it, so
// zigzag may be one of the inputs. The last bar written is the running
// leg's start, which its own drawing writes again later; the state takes
// that pivot from its own series, which the write left as it was where
// zigzag is that series.
template <class Mode, class Sink>
std::int32_t flipScan(SwingState &s, const float *highs, const float *lows,
                      const Reversal &reversal, std::int32_t i, std::int32_t end, Sink &sink) {
    const unsigned rising = s.direction > 0;
    const std::int32_t far = rising ? s.swingHighBar : s.swingLowBar;
    if (!hasLeg(s) || far != i - 1 || end - i < kFlipGroup) return i;
    const float farPrice = (rising ? highs : lows)[far];
    std::int32_t farBits;
    std::memcpy(&farBits, &farPrice, sizeof farBits);
    if (!anySet(pivotable(ints(farBits)))) return i;

    // The lanes whose bar starts falling, and their sign bits: the first
    // lane starts in the state's direction, and every bar turns.
    const Int4 falling = rising ? fourInts(0, -1, 0, -1) : fourInts(-1, 0, -1, 0);
    const Int4 mirror = bitAnd(falling, ints(static_cast<std::int32_t>(0x80000000u)));
    std::int32_t k = i;
    for (; end - k >= kFlipGroup; k += kFlipGroup) {
        const Int4 high = bitsOf(loadFour(highs + k)), low = bitsOf(loadFour(lows + k));
        const Int4 highBefore = bitsOf(loadFour(highs + k - 1));
        const Int4 lowBefore = bitsOf(loadFour(lows + k - 1));
        // own: the price that would extend; other: the one that would
        // reverse; before: the far end's; each from the highs in a rising
        // lane, from the lows in a falling one, as x ^ ((x ^ y) & falling).
        const Int4 swap = bitAnd(bitXor(high, low), falling);
        const Int4 before =
            bitXor(highBefore, bitAnd(bitXor(highBefore, lowBefore), falling));
        const Float4 own = floatsOf(bitXor(bitXor(high, swap), mirror));
        const Float4 other = floatsOf(bitXor(bitXor(low, swap), mirror));
        const Float4 extreme = floatsOf(bitXor(before, mirror));
        // The amounts of the far ends, which are the prices before.
        const Double4 amount = amountsOfFour<Mode>(reversal, floatsOf(before), k - 1);
        const Int4 turns = narrowMask(below(widen(other), minus(widen(extreme), amount)));
        const Int4 all = bitAnd(bitAnd(bitsOf(below(own, extreme)), turns),
                                pivotable(bitXor(low, swap)));
        if (maskOf(floatsOf(all)) != 0xfu) break;
        if (k == i) sink.flipsFrom(rising ? s.swingLowBar : s.swingHighBar,
                                   rising ? s.swingLow : s.swingHigh, far, farPrice);
        sink.flips(k - 1, floatsOf(before), rising);
    }
    if (k == i) return i;
    setLeg(s, rising, k - 2, (rising ? lows : highs)[k - 2], k - 1, highs, lows);
    return k;
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen
#endif

#endif
