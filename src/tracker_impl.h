// The tracker, compiled once per instruction set: by tracker.cpp for the
// build's baseline and by tracker_avx.cpp for CPUs with AVX. Everything here
// has internal linkage, so the copies can never be mixed up at link time.
// MORVALEN_AVX selects the wider vectors.
//
// The layers, each in a file of its own:
//   rules_impl.h   the rules bar by bar (walkBars), and legs waiting to be drawn
//   scan_impl.h    the block scan, for legs that run long (scanRising,
//                  scanFalling), over the vector wrappers in lanes.h
//   dense_impl.h   the path for lines that turn every few bars (denseScan):
//                  a bar's decision in circleStep or keysChunk, over the keys
//                  and arcs of dense_keys_impl.h
//   leg_impl.h     the drawing of a leg
// Below, the choice between them.
#ifndef MORVALEN_TRACKER_IMPL_H
#define MORVALEN_TRACKER_IMPL_H

#include <cstdint>

#include "dense_impl.h"
#include "rules_impl.h"
#include "scan_impl.h"
#include "simd.h"
#include "tracker.h"

namespace morvalen {
namespace {

// Legs shorter than this send the tracker to the dense path.
constexpr std::int32_t kShortLeg = 8;

// What the dense path needs of the state it starts from.
bool denseReady(const SwingState &s) {
    const double extreme = s.direction > 0 ? s.swingHigh : s.swingLow;
    return hasLeg(s) && extreme == extreme;
}

// Redrawing the running leg on every new extreme would leave the same bits as
// drawing it once when its far end is final: each redraw covers every bar an
// earlier one wrote, and the next leg rewrites the shared pivot bar. So a leg
// is drawn once, at the reversal that confirms it, and the running leg once
// after the last bar. That keeps a long trend linear instead of quadratic.
// A leg ends at its far end, before the reversing bar, so no bar is written
// before it has been read even when zigzag is one of the inputs; bars read
// ahead are only ever read.
//
// The falling tests are written as negated comparisons on purpose: a
// comparison with NaN fails in the rising tests and passes in the falling
// ones, and hosts rely on the lines they have always had.
void trackSwingsImpl(const float *highs, const float *lows,
                     double reversalAmount, std::int32_t barCount,
                     float *zigzag) {
    if (barCount <= 0) return;

    SwingState s;
    s.direction = 1;
    s.swingHigh = highs[0];
    s.swingHighBar = 0;
    s.swingLow = lows[0];
    s.swingLowBar = 0;

    Legs legs(zigzag);
    std::int32_t i = 1;
    // The dense path's integer thresholds need a finite amount.
    const bool denseAllowed = reversalAmount - reversalAmount == 0;
    bool tryDense = denseAllowed;
#if MORVALEN_SSE2
    const float amountBelow = floatAtMost(reversalAmount);
    // The direction changes at every reversal; following it by where the
    // code is, rather than by testing it, keeps the turns off the branch
    // predictor. A short leg sends the scan to the dense path.
    while (barCount - i >= kBlock) {
        if (tryDense) {
            tryDense = false;
            if (barCount - i >= kChunk && denseReady(s)) {
                i = denseScan(s, highs, lows, reversalAmount, i, barCount, legs);
                continue;
            }
        }
        while (s.direction > 0 && !tryDense && barCount - i >= kBlock) {
            // No high is at or above NaN and no low below NaN minus anything.
            if (s.swingHigh != s.swingHigh) {
                i = barCount;
                break;
            }
            const std::int32_t from = i;
            if (s.swingHigh > -kInf)
                i = scanRising(s, highs, lows, reversalAmount, amountBelow, i,
                               barCount, legs);
            // An infinite extreme in the way: one step the literal way.
            if (i == from)
                i = walkBarsOn(s, highs, lows, reversalAmount, i, i + kStep, legs);
            tryDense = denseAllowed && s.direction < 0 && i - from < kShortLeg;
        }
        while (s.direction < 0 && !tryDense && barCount - i >= kBlock) {
            const std::int32_t from = i;
            if (s.swingLow < kInf)
                i = scanFalling(s, highs, lows, reversalAmount, amountBelow, i,
                                barCount, legs);
            // A NaN or an infinite extreme in the way, likewise.
            if (i == from)
                i = walkBarsOn(s, highs, lows, reversalAmount, i, i + kStep, legs);
            tryDense = denseAllowed && s.direction > 0 && i - from < kShortLeg;
        }
    }
#else
    while (barCount - i >= kChunk) {
        if (tryDense && denseReady(s)) {
            tryDense = false;
            const std::int32_t from = i;
            i = denseScan(s, highs, lows, reversalAmount, i, barCount, legs);
            if (i != from) continue;
        }
        const std::int32_t from = i;
        i = walkBarsOn(s, highs, lows, reversalAmount, i, barCount, legs);
        tryDense = denseAllowed && i - from < kShortLeg;
    }
#endif
    while (i < barCount)
        i = walkBarsOn(s, highs, lows, reversalAmount, i, barCount, legs);

    if (hasLeg(s)) drawRunningLeg(s, legs);
    legs.flush();
}

}  // namespace
}  // namespace morvalen

#endif
