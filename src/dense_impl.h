// The path for series that turn every few bars, compiled into each build of
// the tracker, with internal linkage.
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
// checked at it, in the rules' own double arithmetic (see arcsOfFour for
// why one check settles them, and when it does not: then the chunk takes
// the general form). So the chain from one bar to the next is two subtractions, two
// comparisons and two conditional moves.
#ifndef MORVALEN_DENSE_IMPL_H
#define MORVALEN_DENSE_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "dense_keys_impl.h"
#include "batch_impl.h"
#include "rules_impl.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// The per-bar decision must not become a branch: a turn every few bars is a
// coin toss to the predictor. Compilers turn comparisons and conditionals
// into jumps when they guess them predictable, so on x86 with GCC or clang
// the comparisons come out as 0 or 1 through setcc and the choices through
// cmov. (The flags are integers; the vector comparisons of lanes.h give
// lane masks.)
#if MORVALEN_X86_ASM
// a >= b, as 0 or 1.
MORVALEN_HOT unsigned flagAtLeast(std::int32_t a, std::int32_t b) {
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
MORVALEN_HOT unsigned flagAtLeast(std::int32_t a, std::int32_t b) { return a >= b; }
MORVALEN_HOT std::int32_t pick(unsigned x, std::int32_t a, std::int32_t b) {
    return x ? a : b;
}
#endif

// One bar on the circle, bar number `bar`: returns the new z, moves `far` to
// the bar when the bar moved the far end (to itself), and counts a reversal
// in `count` when z changed halves.
MORVALEN_HOT std::uint32_t circleStep(std::uint32_t z, const ChunkArcs &c, std::int32_t j,
                                      std::int32_t bar, std::int32_t &far,
                                      std::int32_t &count) {
#if MORVALEN_X86_ASM
// A conditional move from memory holds the chain up on the CPUs measured;
// 32-bit x86 has too few registers to avoid it.
#if defined(__i386__)
#define MORVALEN_MOVE_FROM "rm"
#else
#define MORVALEN_MOVE_FROM "r"
#endif
    std::uint32_t up, down;
    // The carry of each comparison is its answer, and both moves of an arc
    // take it: z to the arc's end, the far end to the bar. `down` keeps the
    // old z for the reversal.
    __asm__("mov %[z], %[up]\n\t"
            "sub %[upFrom], %[up]\n\t"
            "mov %[z], %[down]\n\t"
            "sub %[downFrom], %[down]\n\t"
            "cmp %[downSpan], %[down]\n\t"
            "mov %[z], %[down]\n\t"
            "cmovb %[downTo], %[z]\n\t"
            "cmovb %[bar], %[far]\n\t"
            "cmp %[upSpan], %[up]\n\t"
            "cmovb %[upTo], %[z]\n\t"
            "cmovb %[bar], %[far]\n\t"
            "xor %[z], %[down]\n\t"
            "shr $31, %[down]\n\t"
            "add %[down], %[count]"
            : [z] "+&r"(z), [far] "+&r"(far), [count] "+&r"(count), [up] "=&r"(up),
              [down] "=&r"(down)
            : [upFrom] "rm"(c.upFrom[j]), [upSpan] "rm"(c.upSpan[j]),
              [upTo] MORVALEN_MOVE_FROM(c.upTo[j]), [downFrom] "rm"(c.downFrom[j]),
              [downSpan] "rm"(c.downSpan[j]), [downTo] MORVALEN_MOVE_FROM(c.downTo[j]),
              [bar] "rm"(bar)
            : "cc");
#undef MORVALEN_MOVE_FROM
    return z;
#else
    // Both targets are read whatever the decision: a conditional read keeps
    // the compiler from making the choices selects, and a branch there is
    // the coin toss this path avoids (WebAssembly measured it).
    const std::uint32_t upTo = c.upTo[j], downTo = c.downTo[j];
    const bool up = z - c.upFrom[j] < c.upSpan[j];
    const bool down = z - c.downFrom[j] < c.downSpan[j];
    const std::uint32_t stayOrDown = down ? downTo : z;
    const std::uint32_t next = up ? upTo : stayOrDown;
    far = pick(static_cast<unsigned>(up) | static_cast<unsigned>(down), bar, far);
    count += static_cast<std::int32_t>((next ^ z) >> 31);
    return next;
#endif
}

// The bars of one chunk on the circle; returns the new z. A reversal
// confirms the far end as a pivot: the slot is written on every bar and
// kept only then. With `ahead`, the arcs of the next chunk are worked out
// along the way: the chain of decisions leaves most of the machine idle.
template <bool kConfirms>
MORVALEN_HOT std::uint32_t circleChunk(const ChunkArcs &arcs, std::int32_t at,
                                       std::uint32_t z, std::int32_t &far,
                                       PivotBuffer &b, const float *highs,
                                       const float *lows, double amount,
                                       const Binade &binade, ChunkArcs *ahead,
                                       bool &aheadOk) {
    std::int32_t count = b.count, farBar = far;
    // The next chunk's arcs by Lemma 4, group by group with no branch, and
    // whether all of them lie in the binade asked once after the chunk;
    // where one does not, the next chunk's arcs are worked out again.
    BinadeOffsets offsets = noOffsets();
    for (std::int32_t j = 0; j < kChunk; j += 4) {
        if (ahead) {
            const BinadeGroup g = binadeGroup(highs, lows, binade, at + kChunk + j);
            offsets = bothOffsets(offsets, g.offsets);
            storeGroup(g, *ahead, j);
        }
        for (std::int32_t n = j; n < j + 4; ++n) {
            // Where each bar's decision is made, on the circle.
            b.bar[count] = farBar;
            if (kConfirms) b.confirmedBy[count] = at + n;
            z = circleStep(z, arcs, n, at + n, farBar, count);
        }
    }
    b.count = count;
    far = farBar;
    if (ahead)
        aheadOk = (binade.steps != 0 && !offBinade(offsets)) ||
                  chunkArcs(highs, lows, amount, binade, at + kChunk, *ahead);
    return z;
}

// The same in the general form; `rising` is 0 or 1, and so are all flags.
// `amount` is the one of the state's extreme, for its threshold.
template <bool kConfirms>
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
        const unsigned raises = flagAtLeast(k.high[j], up);
        const unsigned lowers = flagAtLeast(down, k.low[j]);
        const unsigned upEvent = raises & (rising | (lowers ^ 1));
        const unsigned downEvent = lowers & (upEvent ^ 1);
        const unsigned event = upEvent | downEvent;
        b.bar[count] = farBar;
        if (kConfirms) b.confirmedBy[count] = at + j;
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

// Decides bars from i in chunks while a whole chunk fits before end, its
// prices are numbers and each chunk confirms at least `leastPivots` pivots
// (and, while fewer than `mostPivots`, or while its far end is not its
// last bar); hands every leg they confirm to the sink. Returns the first bar
// not decided, with the state brought up to date and no leg waiting;
// `everyBar` tells whether the last chunk confirmed `mostPivots` or more with
// its far end on its last bar: the line may well go on turning on every bar.
//
// The state must have a leg, a swing high (while rising) or swing low
// (while falling) that is a number, and the amount must be finite.
//
// The circle takes only a fixed amount; the other ways of giving the
// reversal take the general form, each bar's thresholds from its own
// amount.
template <class Mode = FixedAmount, class Sink>
std::int32_t denseScan(SwingState &s, const float *highs, const float *lows,
                       Reversal reversal, std::int32_t i, std::int32_t end,
                       std::int32_t leastPivots, std::int32_t mostPivots, bool &everyBar,
                       Sink &sink) {
    const double amount = reversal.amount;
    sink.flush();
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
    // The arcs are settled by one check per bound only for an amount that
    // is not negative; a negative one takes the general form throughout.
    const bool circle = Mode::kFixed && reversal.notNegative;
    // The binade of the last chunk whose arcs were worked out, kept while
    // the prices stay in it.
    Binade binade;
    const auto binadeAt = [&](std::int32_t bar) -> const Binade & {
        if (!inBinade(binade, lows[bar])) binade = binadeOf(lows[bar], reversal);
        return binade;
    };
    // The far end's price, for a chunk that starts from the state. It has
    // not been drawn over: nothing after the last pivot is.
    const auto extreme = [&] { return (rising ? highs : lows)[far]; };
    // z goes on from one chunk on the circle to the next. Working it out
    // again from the far end's price would put a load and its key on the
    // chain at every chunk; only a chunk in the general form needs that.
    bool haveZ = false;
    std::uint32_t z = 0;
    ChunkKeys keys;
    PivotBuffer pivots;
    while (end - i >= kChunk) {
        if (pivots.count == 0) pivots.firstIsHigh = rising;
        const std::int32_t before = pivots.count;
        if constexpr (Mode::kFixed) {
            if (!ready)
                onCircle = circle && chunkArcs(highs, lows, amount, binadeAt(i), i, arcs[current]);
        }
        ready = false;
        if (Mode::kFixed && onCircle && (haveZ || circlePoint(rising, extreme(), z))) {
            // The next chunk's prices are read before this one's legs are
            // drawn, which only ever write bars of this chunk or before.
            const bool ahead = end - i >= 2 * kChunk;
            const Binade &next = ahead ? binadeAt(i + kChunk) : binade;
            z = circleChunk<Sink::kConfirms>(arcs[current], i, z, far, pivots, highs, lows,
                                             amount, next, ahead ? &arcs[current ^ 1] : nullptr,
                                             onCircle);
            rising = z < kFalling;
            ready = ahead;
            current ^= 1;
            haveZ = true;
        } else if (chunkKeys<Mode>(highs, lows, reversal, i, keys)) {
            const float e = extreme();
            rising = keysChunk<Sink::kConfirms>(keys, i, rising, e, Mode::of(reversal, e, far),
                                                far, pivots);
            haveZ = false;
        } else {
            break;  // a NaN: the rules bar by bar take the chunk
        }
        i += kChunk;
        if (pivots.count - before < leastPivots) break;
        if (pivots.count - before >= mostPivots && far == i - 1) {
            everyBar = true;
            break;
        }
        if (pivots.count > kPivots - kChunk)
            sink.batch(pivots, highs, lows, startBar, startValue);
    }
    sink.batch(pivots, highs, lows, startBar, startValue);

    setLeg(s, rising, startBar, startValue, far, highs, lows);
    return i;
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif

