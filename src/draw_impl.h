// The drawing layer: the sink that draws the line. The tracker hands it
// each final leg once, one at a time from the rules and the block scan, in
// batches from the dense path; everything about writing the output (the
// division per leg, the vector parts, drawing a long leg part by part, the
// overrun of short legs) lives here. Compiled into each build of the
// tracker, with internal linkage.
#ifndef MORVALEN_DRAW_IMPL_H
#define MORVALEN_DRAW_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "batch_impl.h"
#include "lanes.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

double legSlope(std::int32_t startBar, double startValue, std::int32_t endBar,
                double endValue) {
    return (endValue - startValue) / static_cast<double>(endBar - startBar);
}

#if MORVALEN_VECTORS
// Eight bars from `at`, whose offsets from the leg's start are lo and hi:
// for each, float(startValue + offset * slope).
MORVALEN_HOT void drawEight(Double4 start, Double4 step, Double4 lo, Double4 hi,
                            float *at) {
    storeFour(at, narrow(plus(start, times(lo, step))));
    storeFour(at + 4, narrow(plus(start, times(hi, step))));
}

// The eight bars from `bar` of the leg that starts at startBar.
MORVALEN_HOT void drawEightFrom(Double4 start, Double4 step, std::int32_t startBar,
                                std::int32_t bar, float *zigzag) {
    const Double4 offset = counting(bar - startBar);
    drawEight(start, step, offset, plus(offset, doubles(4)), zigzag + bar);
}

// Bars a turn of drawLegPart's loop: the conversions to float are what
// limits it, and with AVX two groups of eight keep them busy.
constexpr std::int32_t kDrawTurn = MORVALEN_AVX ? 16 : 8;
#endif

// Bars from..to of the leg that starts at startBar, its slope worked out
// already: a caller can divide early, and draw a long leg in parts.
//
// Multiply and add are rounded separately (the build forbids contraction);
// no running sum, so no error accumulates along a long leg. Every bar is
// independent, so vector lanes compute exactly what the scalar loop does: the
// offsets are whole numbers, exact in double, and each lane rounds its
// product, its sum and its narrowing on its own; for the same reason the
// parts leave the bits of the whole leg. Several offset vectors are kept so
// that their increments do not form one long chain.
void drawLegPart(std::int32_t startBar, double startValue, double slope,
                 std::int32_t from, std::int32_t to, float *zigzag) {
    std::int32_t k = from;
#if MORVALEN_VECTORS
    const double first = static_cast<double>(from - startBar);
    const Double4 start = doubles(startValue), step = doubles(slope);
    if (to - from >= kDrawTurn - 1) {
        const Double4 turn = doubles(kDrawTurn);
        Double4 offset0 = plus(doubles(first), counting(0)),
                offset1 = plus(doubles(first), counting(4)),
                offset2 = plus(doubles(first), counting(8)),
                offset3 = plus(doubles(first), counting(12));
        // Only whole turns inside the part: nothing is written past it.
        for (; k <= to - (kDrawTurn - 1); k += kDrawTurn) {
            drawEight(start, step, offset0, offset1, zigzag + k);
            offset0 = plus(offset0, turn);
            offset1 = plus(offset1, turn);
            if constexpr (kDrawTurn == 16) {
                drawEight(start, step, offset2, offset3, zigzag + k + 8);
                offset2 = plus(offset2, turn);
                offset3 = plus(offset3, turn);
            }
        }
        // The last bars as one more turn ending on the part's last bar:
        // bars it shares with the one before get the same bits again.
        if (k <= to) {
            drawEightFrom(start, step, startBar, to - (kDrawTurn - 1), zigzag);
            if constexpr (kDrawTurn == 16) drawEightFrom(start, step, startBar, to - 7, zigzag);
            k = to + 1;
        }
    }
#if MORVALEN_AVX
    // Eight to fifteen bars, which a turn of sixteen does not take: a group
    // of eight from each end. (Where a turn is eight bars, it takes them.)
    else if (to - from >= 7) {
        drawEightFrom(start, step, startBar, from, zigzag);
        drawEightFrom(start, step, startBar, to - 7, zigzag);
        k = to + 1;
    }
#endif
#endif
    for (; k <= to; ++k) {
        const double offset = static_cast<double>(k - startBar) * slope;
        zigzag[k] = static_cast<float>(startValue + offset);
    }
}

// A leg of a batch, its slope divided out already. Bars after its end up to
// `limit` are drawn again by the legs after it, so a short leg may be drawn
// as one whole group that runs past its end: the leg that follows writes its
// own bits over the overrun. Its end bar is always written again, as the
// start of the leg after it (in the batch, in the next one or as the running
// leg), so a leg of one to four bars takes a group of four, one under eight
// bars a group of eight. Nothing beyond `limit`, the last pivot of the batch,
// is touched.
MORVALEN_HOT void drawBatchLeg(std::int32_t startBar, double startValue, double slope,
                               std::int32_t endBar, std::int32_t limit, float *zigzag) {
#if MORVALEN_VECTORS
    if (endBar - startBar <= 4 && startBar + 3 <= limit) {
        storeFour(zigzag + startBar,
                  narrow(plus(doubles(startValue), times(counting(0), doubles(slope)))));
        return;
    }
    if (endBar - startBar < 8 && startBar + 7 <= limit) {
        drawEightFrom(doubles(startValue), doubles(slope), startBar, startBar, zigzag);
        return;
    }
#else
    (void)limit;
#endif
    drawLegPart(startBar, startValue, slope, startBar, endBar, zigzag);
}

// The slopes of a batch's legs, four divisions at a time: each lane
// divides as legSlope does, rounded on its own. The lanes past the last leg
// divide zero by one.
MORVALEN_HOT void batchSlopes(PivotBuffer &b) {
    for (std::int32_t p = b.count; p < b.count + 4; ++p) {
        b.value[p + 1] = 0;
        b.start[p + 1] = b.start[p] + 1;
    }
    for (std::int32_t p = 0; p < b.count; p += 4) {
#if MORVALEN_VECTORS
        // (value[p + 1] - value[p]) / double(start[p + 1] - start[p])
        const Int4 bars = minus(loadInts(b.start + p + 1), loadInts(b.start + p));
        storeDoubles(b.slope + p, over(minus(loadDoubles(b.value + p + 1), loadDoubles(b.value + p)),
                                       widen(bars)));
#else
        for (std::int32_t n = p; n < p + 4; ++n)
            b.slope[n] = (b.value[n + 1] - b.value[n]) /
                         static_cast<double>(b.start[n + 1] - b.start[n]);
#endif
    }
}

#if MORVALEN_VECTORS
// Bar k of each of four legs, one leg a lane: float(start + k * slope), as
// drawEight has it.
MORVALEN_HOT Float4 barOfFour(Double4 start, Double4 slope, double k) {
    return narrow(plus(start, times(doubles(k), slope)));
}
#endif

// Every leg of a batch, in order, as drawBatchLeg draws each. Four legs at
// a time, while the last of them starts seven bars or more before `limit`:
// their first eight bars are worked out one bar of all four a turn, turned
// into one leg a row, and each leg's rows are stored before the next
// leg's, so that every overrun is written over in order as before.
//
// A leg over eight bars gets its first eight the same way, and the bars
// after them, up to the bar before its end, once the groups are drawn. No
// other leg writes those bars: the one before it reaches at most its start
// plus seven, the one after starts at its end. So every bar is written in
// the same order as before, and no branch on a leg's length stands in the
// groups' way: where one leg in ten is that long, such a branch is
// mispredicted on every third group or so.
MORVALEN_HOT void drawBatch(const PivotBuffer &b, std::int32_t limit, float *zigzag) {
    std::int32_t p = 0;
#if MORVALEN_VECTORS
    // One bit a leg for those over eight bars: noting them costs a group a
    // shift and an or, where a list with a slot per leg took some twenty
    // instructions more.
    constexpr std::int32_t kWords = (kPivots + 31) / 32;
    unsigned longLegs[kWords] = {};
    for (; p + 4 <= b.count && b.start[p + 3] + 7 <= limit; p += 4) {
        const Double4 start = loadDoubles(b.value + p), slope = loadDoubles(b.slope + p);
        Float4 a0 = barOfFour(start, slope, 0), a1 = barOfFour(start, slope, 1),
               a2 = barOfFour(start, slope, 2), a3 = barOfFour(start, slope, 3);
        Float4 b0 = barOfFour(start, slope, 4), b1 = barOfFour(start, slope, 5),
               b2 = barOfFour(start, slope, 6), b3 = barOfFour(start, slope, 7);
        transpose(a0, a1, a2, a3);
        transpose(b0, b1, b2, b3);
        const Float4 heads[4] = {a0, a1, a2, a3}, tails[4] = {b0, b1, b2, b3};
        for (std::int32_t n = 0; n < 4; ++n) {
            storeFour(zigzag + b.start[p + n], heads[n]);
            storeFour(zigzag + b.start[p + n] + 4, tails[n]);
        }
        // The legs over eight bars, noted without a branch; p is a multiple
        // of four, so a group's four bits never straddle two words.
        const Int4 bars = minus(loadInts(b.start + p + 1), loadInts(b.start + p));
        longLegs[p / 32] |= maskOf(floatsOf(above(bars, ints(8)))) << (p % 32);
    }
    // The rest of a long leg in groups of eight: one from its ninth bar, or
    // from eight bars before its end where that comes first, one ending on
    // the bar before its end, and a loop between them only for a leg over
    // 24 bars. Each lies within the leg, and where one reaches back over bars
    // drawn already it writes their bits again. Branches on the length, as
    // drawLegPart has them, were mispredicted on most legs of 9 to 24 bars.
    for (std::int32_t w = 0; w < kWords; ++w) {
        for (unsigned bits = longLegs[w]; bits != 0; bits &= bits - 1) {
            const std::int32_t leg = 32 * w + lowestBit(bits);
            const std::int32_t startBar = b.start[leg], endBar = b.start[leg + 1];
            const Double4 start = doubles(b.value[leg]), slope = doubles(b.slope[leg]);
            drawEightFrom(start, slope, startBar,
                          startBar + 8 < endBar - 8 ? startBar + 8 : endBar - 8, zigzag);
            for (std::int32_t bar = startBar + 16; bar < endBar - 8; bar += 8)
                drawEightFrom(start, slope, startBar, bar, zigzag);
            drawEightFrom(start, slope, startBar, endBar - 8, zigzag);
        }
    }
#endif
    for (; p < b.count; ++p)
        drawBatchLeg(b.start[p], b.value[p], b.slope[p], b.start[p + 1], limit, zigzag);
}

// The legs from (startBar, startValue) through the points (bars[p],
// values[p]), p < count, in order: for a line that goes on from a pivot
// drawn already. The legs but the last go as batches go, each batch's end
// bar drawn again as the start of the next leg; the last leg is drawn whole,
// its end bar too, as LineSink draws the running leg. Nothing after the
// last point is written.
void drawThrough(std::int32_t startBar, double startValue, const std::int32_t *bars,
                 const double *values, std::int32_t count, float *zigzag) {
    PivotBuffer b;
    for (std::int32_t at = 0; at < count - 1;) {
        const std::int32_t n = count - 1 - at < kPivots ? count - 1 - at : kPivots;
        b.start[0] = startBar;
        b.value[0] = startValue;
        for (std::int32_t p = 0; p < n; ++p) {
            b.start[p + 1] = bars[at + p];
            b.value[p + 1] = values[at + p];
        }
        b.count = n;
        batchSlopes(b);
        drawBatch(b, b.start[n], zigzag);
        startBar = b.start[n];
        startValue = b.value[n];
        at += n;
    }
    if (count > 0) {
        const std::int32_t endBar = bars[count - 1];
        drawLegPart(startBar, startValue,
                    legSlope(startBar, startValue, endBar, values[count - 1]), startBar,
                    endBar, zigzag);
    }
}

// Bars a scan draws of the waiting leg each time it has gone as far.
constexpr std::int32_t kDrawPart = 256;

// The sink that draws. A leg handed over waits to be drawn until the next
// one comes. By then its slope has long been divided out, and the drawing,
// which no later bar depends on, fills the time the scan spends waiting on
// its own longest chain at a reversal instead of holding it up. A long scan
// meanwhile draws the waiting leg part by part (drawPart), so that the
// output goes to memory together with the inputs coming in, not in a burst
// of its own. The tracker never reads a bar of a final leg again, so the
// leg may wait even when zigzag is one of the inputs; the legs are drawn in
// the order they came, which leaves the same bits.
class LineSink {
public:
    // Whether the tracker must say which bar confirmed each pivot.
    static constexpr bool kConfirms = false;

    explicit LineSink(float *zigzag) : zigzag_(zigzag) {}

    void firstEvent(std::int32_t, bool) {}

    MORVALEN_HOT void leg(std::int32_t startBar, double startValue,
                          std::int32_t endBar, double endValue,
                          std::int32_t /*confirmedBy*/, bool /*endIsHigh*/) {
        flush();
        startBar_ = startBar;
        next_ = startBar;
        endBar_ = endBar;
        startValue_ = startValue;
        slope_ = legSlope(startBar, startValue, endBar, endValue);
    }

    MORVALEN_HOT void drawPart() {
        if (next_ > endBar_) return;
        const std::int32_t to = endBar_ - next_ >= kDrawPart ? next_ + kDrawPart - 1 : endBar_;
        drawLegPart(startBar_, startValue_, slope_, next_, to, zigzag_);
        next_ = to + 1;
    }

    MORVALEN_HOT void flush() {
        if (next_ <= endBar_)
            drawLegPart(startBar_, startValue_, slope_, next_, endBar_, zigzag_);
        next_ = endBar_ + 1;
    }

#if MORVALEN_VECTORS
    // A run of one-bar legs begins (flip_impl.h): the running leg, ending on
    // the pivot at `bar`, is final, and drawn before the run's bars.
    void flipsFrom(std::int32_t startBar, double startValue, std::int32_t bar, double value) {
        leg(startBar, startValue, bar, value, -1, false);
        flush();
    }

    // Four pivots from `bar` on, each the start of a one-bar leg: each bar
    // gets its own pivot's price.
    MORVALEN_HOT void flips(std::int32_t bar, Float4 prices, unsigned) {
        storeFour(zigzag_ + bar, prices);
    }
#endif

    // Every leg of the batch, from the running leg's start pivot on; the
    // last pivot becomes the new start. Nothing may wait (flush first).
    void batch(PivotBuffer &b, const float *highs, const float *lows,
               std::int32_t &startBar, double &startValue) {
        if (b.count == 0) return;
        // The pivots alternate. Every value is read before the first leg is
        // drawn: a leg overwrites its end bar, and a short one the bars
        // after it, which zigzag may share with an input.
        const float *first = b.firstIsHigh ? highs : lows;
        const float *second = b.firstIsHigh ? lows : highs;
        b.value[0] = startValue;
        b.start[0] = startBar;
        std::int32_t p = 0;
#if MORVALEN_VECTORS
        // Four at a time, the first and third from `first`.
        for (; p + 4 <= b.count; p += 4) {
            const std::int32_t *bars = b.bar + p;
            store(b.start + p + 1, loadInts(bars));
            storeDoubles(b.value + p + 1, widen(fourOf(first[bars[0]], second[bars[1]],
                                                       first[bars[2]], second[bars[3]])));
        }
#endif
        for (; p < b.count; ++p) {
            b.value[p + 1] = (p & 1 ? second : first)[b.bar[p]];
            b.start[p + 1] = b.bar[p];
        }
        batchSlopes(b);
        drawBatch(b, b.bar[b.count - 1], zigzag_);
        startBar = b.bar[b.count - 1];
        startValue = b.value[b.count];
        b.count = 0;
    }

private:
    std::int32_t startBar_ = 0, next_ = 0, endBar_ = -1;
    double startValue_ = 0, slope_ = 0;
    float *zigzag_;
};

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
