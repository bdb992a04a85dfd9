#include "tracker.h"

#include "leg.h"

namespace morvalen {

namespace {

// The running leg, from the pivot it started at to its current far end.
void drawRunningLeg(const SwingState &s, float *zigzag) {
    if (s.direction > 0)
        drawLeg(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh, zigzag);
    else
        drawLeg(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow, zigzag);
}

// Before the first event both pivots sit on bar 0 and there is no leg yet.
bool hasLeg(const SwingState &s) { return s.swingHighBar != s.swingLowBar; }

}  // namespace

// Redrawing the running leg on every new extreme would leave the same bits as
// drawing it once when its far end is final: each redraw covers every bar an
// earlier one wrote, and the next leg rewrites the shared pivot bar. So a leg
// is drawn once, at the reversal that confirms it, and the running leg once
// after the last bar. That keeps a long trend linear instead of quadratic.
//
// The falling tests are written as negated comparisons on purpose: a
// comparison with NaN fails in the rising tests and passes in the falling
// ones, and hosts rely on the lines they have always had.
void trackSwings(const float *highs, const float *lows, double reversalAmount,
                 std::int32_t barCount, float *zigzag) {
    if (barCount <= 0) return;

    SwingState s;
    s.direction = 1;
    s.swingHigh = highs[0];
    s.swingHighBar = 0;
    s.swingLow = lows[0];
    s.swingLowBar = 0;

    for (std::int32_t i = 1; i < barCount; ++i) {
        if (s.direction > 0) {
            const double high = highs[i];
            if (high >= s.swingHigh) {
                s.swingHigh = high;
                s.swingHighBar = i;
                continue;
            }
            const double low = lows[i];
            if (low < s.swingHigh - reversalAmount) {
                if (hasLeg(s)) drawRunningLeg(s, zigzag);
                s.swingLow = low;
                s.swingLowBar = i;
                s.direction = -1;
            }
        } else {
            const double low = lows[i];
            if (!(low > s.swingLow)) {
                s.swingLow = low;
                s.swingLowBar = i;
                continue;
            }
            const double high = highs[i];
            if (!(high <= s.swingLow + reversalAmount)) {
                drawRunningLeg(s, zigzag);
                s.swingHigh = high;
                s.swingHighBar = i;
                s.direction = 1;
            }
        }
    }

    if (hasLeg(s)) drawRunningLeg(s, zigzag);
}

}  // namespace morvalen
