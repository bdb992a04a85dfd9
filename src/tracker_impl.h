// The tracker, compiled once per instruction set: by tracker.cpp for the
// build's baseline and by tracker_avx.cpp for CPUs with AVX, each copy in a
// namespace of its own (morvalen::sse2, morvalen::avx, morvalen::portable).
// MORVALEN_AVX selects the wider vectors.
//
// Each bar goes down one way: the path is chosen here (PathChoice), a path
// decides the bar, and each leg it makes final goes to the sink, once.
//   rules_impl.h   the rules bar by bar (walkBars): a bar's decision is the
//                  rising or falling tests in the loop
//   scan_impl.h    the block scan, for legs that run long (scanLeg, once
//                  for Rising and once for Falling), over the vector
//                  wrappers in lanes.h: a block's decision is the `if`
//                  after its loads, a bar's `extends` and `reverses`
//   dense_impl.h   the path for lines that turn every few bars (denseScan):
//                  a bar's decision is circleStep or keysChunk, over the keys
//                  and arcs of dense_keys_impl.h
//   flip_impl.h    the path for runs of one-bar legs (flipScan): a group's
//                  decision is the `if` after its tests
//   draw_impl.h    the sink that draws the line (LineSink)
//   record_impl.h  the sink that records the pivots (PivotSink)
#ifndef MORVALEN_TRACKER_IMPL_H
#define MORVALEN_TRACKER_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "dense_impl.h"
#include "draw_impl.h"
#include "flip_impl.h"
#include "record_impl.h"
#include "rules_impl.h"
#include "scan_impl.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Which path takes the next bars, with the thresholds side by side. The
// automatic choice starts in the block scan; a leg shorter than kShortLeg
// sends it to the dense path, which goes on while its chunks confirm at least
// kDenseAtLeast pivots each: fewer, and the legs are long enough for the
// block scan to win. A chunk that confirms kFlipsFrom pivots or more, its far
// end on its last bar, sends it to the path for runs of one-bar legs, and the
// end of the run back to the dense path. The dense path's integer
// thresholds need a finite amount. Test builds can ask for one path alone,
// so that each can be tested on its own; elsewhere the choice is the
// automatic one, fixed at compile time.
struct PathChoice {
    static constexpr std::int32_t kShortLeg = 8;
    static constexpr std::int32_t kDenseAtLeast = 2;
    static constexpr std::int32_t kFlipsFrom = 60;
    // A count of pivots no chunk reaches.
    static constexpr std::int32_t kNever = 1 << 30;

#if defined(MORVALEN_TEST_HOOKS)
    explicit PathChoice(const Walk &walk)
        : path(walk.policy.path),
          dense((path == Path::automatic || path == Path::dense) && walk.reversal.finite) {}

    bool scans() const { return path != Path::rules && path != Path::flips; }
    // Whether a leg of `bars` bars, just ended, hands over to the dense path.
    bool denseAfter(std::int32_t bars) const {
        return dense && (path == Path::dense || bars < kShortLeg);
    }
    // Pivots each chunk must confirm for the dense path to go on.
    std::int32_t denseAtLeast() const { return path == Path::dense ? 0 : kDenseAtLeast; }
    // Pivots of a chunk that hand over to the path for one-bar legs.
    std::int32_t flipsFrom() const { return path == Path::automatic ? kFlipsFrom : kNever; }
    // Whether that path takes every group it can, the rules the other bars.
    bool flipsAlone() const { return path == Path::flips; }

    Path path;
#else
    explicit PathChoice(const Walk &walk) : dense(walk.reversal.finite) {}

    static constexpr bool scans() { return true; }
    bool denseAfter(std::int32_t bars) const { return dense && bars < kShortLeg; }
    static constexpr std::int32_t denseAtLeast() { return kDenseAtLeast; }
    static constexpr std::int32_t flipsFrom() { return kFlipsFrom; }
    static constexpr bool flipsAlone() { return false; }
#endif
    bool dense;
};

#if defined(MORVALEN_TEST_HOOKS)
#define MORVALEN_COUNT(walk, field, bars) \
    ((walk).policy.counts ? (void)((walk).policy.counts->field += (bars)) : (void)0)
#else
#define MORVALEN_COUNT(walk, field, bars) ((void)(bars))
#endif

// What the dense path needs of the state it starts from: a leg, and an
// extreme that is a number (for a threshold from a percent of it or from
// its bar's amount, a finite one).
template <class Mode>
bool denseReady(const SwingState &s) {
    const double extreme = s.direction > 0 ? s.swingHigh : s.swingLow;
    return hasLeg(s) && (Mode::kFixed ? extreme == extreme : extreme - extreme == 0);
}

// Redrawing the running leg on every new extreme would leave the same bits as
// drawing it once when its far end is final: each redraw covers every bar an
// earlier one wrote, and the next leg rewrites the shared pivot bar. So a leg
// is handed to the sink once, at the reversal that confirms it, and the
// running leg once after the last bar. That keeps a long trend linear
// instead of quadratic. A leg ends at its far end, before the reversing bar,
// so no bar is written before it has been read even when zigzag is one of
// the inputs; bars read ahead are only ever read.
//
// The falling tests are written as negated comparisons on purpose: a
// comparison with NaN fails in the rising tests and passes in the falling
// ones, and hosts rely on the lines they have always had.
//
// Bars [begin, walk.barCount) from the state s, which holds every bar before
// begin, with each leg they make final handed to the sink; s ends as the
// state after the last bar, its running leg not handed over. Bars before
// begin are read only as the paths read them of a whole series: the bar
// before begin, and the far end of s at its own bar. A walk that goes on
// from bars run before passes `dense`: whether the walk before it ended
// where the dense path would take the next chunk (a short leg, or the dense
// path itself running), on the way in, and the same of this walk on the way
// out; the choice then goes on across the cut as it would without one.
//
// Mode says how the reversal was given: the block scan bounds a fixed
// amount's threshold over a block, the other ways go leg by leg by the
// rules, following trends (ruleLeg), and take the dense path's general form.
template <class Mode, class Sink>
void trackFrom(SwingState &s, const Walk &walk, std::int32_t begin, Sink &sink,
               bool *dense = nullptr) {
    const float *const highs = walk.highs, *const lows = walk.lows;
    const std::int32_t barCount = walk.barCount;
    const Reversal reversal = walk.reversal;

    std::int32_t i = begin;
    if (Sink::kConfirms && !hasLeg(s)) {
        // The start pivot is fixed by the first event, which the paths do
        // not single out: the rules find it.
        while (i < barCount && !hasLeg(s))
            i = walkBarsOn<Mode>(s, highs, lows, reversal, i, i + 1, sink);
        MORVALEN_COUNT(walk, rules, i - begin);
        if (hasLeg(s)) sink.firstEvent(i - 1, s.direction > 0);
    }
    const PathChoice choice(walk);
    bool tryDense = choice.dense && (dense == nullptr || *dense);
    bool inDense = false;
#if MORVALEN_VECTORS
    while (choice.flipsAlone() && i < barCount) {
        const std::int32_t from = i;
        i = flipScan<Mode>(s, highs, lows, reversal, i, barCount, sink);
        MORVALEN_COUNT(walk, flips, i - from);
        if (i == from) {
            i = walkBarsOn<Mode>(s, highs, lows, reversal, i, i + 1, sink);
            MORVALEN_COUNT(walk, rules, 1);
        }
    }
    // The direction changes at every reversal; following it by where the
    // code is, rather than by testing it, keeps the turns off the branch
    // predictor. A short leg sends the scan to the dense path.
    while (choice.scans() && barCount - i >= kBlock) {
        if (tryDense) {
            tryDense = false;
            if (barCount - i >= kChunk && denseReady<Mode>(s)) {
                const std::int32_t from = i;
                bool everyBar = false;
                i = denseScan<Mode>(s, highs, lows, reversal, i, barCount,
                                    choice.denseAtLeast(), choice.flipsFrom(), everyBar, sink);
                MORVALEN_COUNT(walk, dense, i - from);
                if (everyBar) {
                    // Back to the dense path where the run of one-bar legs ends.
                    const std::int32_t at = i;
                    i = flipScan<Mode>(s, highs, lows, reversal, i, barCount, sink);
                    MORVALEN_COUNT(walk, flips, i - at);
                    tryDense = true;
                    continue;
                }
                inDense = barCount - i < kChunk;
                continue;
            }
        }
        inDense = false;
        if constexpr (!Mode::kFixed) {
            // Leg by leg, by the block scan from an extreme that is finite,
            // else by the rules; a short leg sends the bars to the dense path.
            const std::int32_t from = i;
            const int direction = s.direction;
            const double extreme = direction > 0 ? s.swingHigh : s.swingLow;
            if (extreme - extreme == 0)
                i = direction > 0
                        ? scanLeg<Rising, Mode>(s, highs, lows, reversal, i, barCount, sink)
                        : scanLeg<Falling, Mode>(s, highs, lows, reversal, i, barCount, sink);
            else
                i = direction > 0
                        ? ruleLeg<Rising, Mode>(s, highs, lows, reversal, i, barCount, sink)
                        : ruleLeg<Falling, Mode>(s, highs, lows, reversal, i, barCount, sink);
            MORVALEN_COUNT(walk, scan, i - from);
            tryDense = s.direction != direction && choice.denseAfter(i - from);
            continue;
        }
        while (s.direction > 0 && !tryDense && barCount - i >= kBlock) {
            // No high is at or above NaN and no low below NaN minus anything.
            if (s.swingHigh != s.swingHigh) {
                MORVALEN_COUNT(walk, rules, barCount - i);
                i = barCount;
                break;
            }
            const std::int32_t from = i;
            if (s.swingHigh > -kInf)
                i = scanLeg<Rising>(s, highs, lows, reversal, i, barCount, sink);
            MORVALEN_COUNT(walk, scan, i - from);
            // An infinite extreme in the way: one step the literal way.
            if (i == from) {
                i = walkBarsOn(s, highs, lows, reversal, i, i + kStep, sink);
                MORVALEN_COUNT(walk, rules, i - from);
            }
            tryDense = s.direction < 0 && choice.denseAfter(i - from);
        }
        while (s.direction < 0 && !tryDense && barCount - i >= kBlock) {
            const std::int32_t from = i;
            if (s.swingLow < kInf)
                i = scanLeg<Falling>(s, highs, lows, reversal, i, barCount, sink);
            MORVALEN_COUNT(walk, scan, i - from);
            // A NaN or an infinite extreme in the way, likewise.
            if (i == from) {
                i = walkBarsOn(s, highs, lows, reversal, i, i + kStep, sink);
                MORVALEN_COUNT(walk, rules, i - from);
            }
            tryDense = s.direction > 0 && choice.denseAfter(i - from);
        }
    }
#else
    while (choice.dense && barCount - i >= kChunk) {
        if (tryDense && denseReady<Mode>(s)) {
            tryDense = false;
            const std::int32_t from = i;
            bool everyBar = false;
            i = denseScan<Mode>(s, highs, lows, reversal, i, barCount,
                                choice.denseAtLeast(), PathChoice::kNever, everyBar, sink);
            MORVALEN_COUNT(walk, dense, i - from);
            inDense = barCount - i < kChunk;
            if (i != from) continue;
        }
        inDense = false;
        const std::int32_t from = i;
        i = walkBarsOn<Mode>(s, highs, lows, reversal, i, barCount, sink);
        MORVALEN_COUNT(walk, rules, i - from);
        tryDense = choice.denseAfter(i - from);
    }
#endif
    const std::int32_t from = i;
    while (i < barCount)
        i = walkBarsOn<Mode>(s, highs, lows, reversal, i, barCount, sink);
    MORVALEN_COUNT(walk, rules, i - from);
    if (dense) *dense = tryDense || inDense;
}

// The state before bar 1: both pivots on bar 0, rising.
SwingState startAt(const float *highs, const float *lows) {
    SwingState s;
    s.direction = 1;
    s.swingHigh = highs[0];
    s.swingHighBar = 0;
    s.swingLow = lows[0];
    s.swingLowBar = 0;
    return s;
}

// A whole series: its running leg is handed over after the last bar.
template <class Mode, class Sink>
void trackSwingsImpl(const Walk &walk, Sink &sink) {
    if (walk.barCount <= 0) return;
    SwingState s = startAt(walk.highs, walk.lows);
    trackFrom<Mode>(s, walk, 1, sink);
    if (hasLeg(s)) handOverLeg(s, sink, -1);
    sink.flush();
}

// f<Mode>() for the walk's way of giving the reversal: each entry point is
// compiled once for each way.
template <class F>
MORVALEN_HOT auto byMode(const Walk &walk, F f) {
    switch (walk.reversal.mode) {
        case ReversalMode::percent: return f(PercentAmount{});
        case ReversalMode::perBar: return f(BarAmount{});
        default: return f(FixedAmount{});
    }
}

// The entry points of each copy, in its row of Entries (tracker.h): the line
// drawn, or its pivots, of a whole series; the pivots of bars that continue
// a state (drawThrough, in draw_impl.h, draws a line through them).
void drawLine(const Walk &walk, float *zigzag) {
    byMode(walk, [&](auto mode) {
        LineSink sink(zigzag);
        trackSwingsImpl<decltype(mode)>(walk, sink);
    });
}

std::int32_t recordPivots(const Walk &walk, PivotArrays pivots) {
    return byMode(walk, [&](auto mode) {
        PivotSink sink(walk.highs, walk.lows, pivots);
        trackSwingsImpl<decltype(mode)>(walk, sink);
        return sink.count();
    });
}

std::int32_t recordFrom(SwingState &s, const Walk &walk, std::int32_t begin,
                        PivotArrays pivots, bool &dense) {
    return byMode(walk, [&](auto mode) {
        PivotSink sink(walk.highs, walk.lows, pivots);
        trackFrom<decltype(mode)>(s, walk, begin, sink, &dense);
        return sink.count();
    });
}

// recordFrom for the one bar `bar`, which the rules take whatever the path:
// a push of one bar is the usual one, and this way it costs no more than
// the bar does.
std::int32_t recordBar(SwingState &s, const Walk &walk, std::int32_t bar, PivotArrays pivots) {
    return byMode(walk, [&](auto mode) {
        PivotSink sink(walk.highs, walk.lows, pivots);
        const bool leg = hasLeg(s);
        walkBarsOn<decltype(mode)>(s, walk.highs, walk.lows, walk.reversal, bar, bar + 1, sink);
        MORVALEN_COUNT(walk, rules, 1);
        if (!leg && hasLeg(s)) sink.firstEvent(bar, s.direction > 0);
        return sink.count();
    });
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
