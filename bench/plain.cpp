#include "plain.h"

// Kept in its own file, compiled with the library's flags, so that it gets
// the same arithmetic and is neither inlined into the harness nor folded
// away. Same bits as the library: a leg drawn once, when final, leaves what
// every redraw would have left.
namespace {

void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    const double slope =
        (endValue - startValue) / static_cast<double>(endBar - startBar);
    for (std::int32_t k = startBar; k <= endBar; ++k)
        zigzag[k] = static_cast<float>(startValue +
                                       static_cast<double>(k - startBar) * slope);
}

}  // namespace

extern "C" void morvalenBenchPlain(const float *highs, const float *lows,
                                   double reversalAmount, std::int32_t barCount,
                                   float *zigzag) {
    if (barCount <= 0) return;
    int direction = 1;
    double swingHigh = highs[0], swingLow = lows[0];
    std::int32_t swingHighBar = 0, swingLowBar = 0;
    for (std::int32_t i = 1; i < barCount; ++i) {
        if (direction > 0) {
            const double high = highs[i];
            if (high >= swingHigh) {
                swingHigh = high;
                swingHighBar = i;
                continue;
            }
            const double low = lows[i];
            if (low < swingHigh - reversalAmount) {
                if (swingHighBar != swingLowBar)
                    drawLeg(swingLowBar, swingLow, swingHighBar, swingHigh, zigzag);
                swingLow = low;
                swingLowBar = i;
                direction = -1;
            }
        } else {
            const double low = lows[i];
            if (!(low > swingLow)) {
                swingLow = low;
                swingLowBar = i;
                continue;
            }
            const double high = highs[i];
            if (!(high <= swingLow + reversalAmount)) {
                drawLeg(swingHighBar, swingHigh, swingLowBar, swingLow, zigzag);
                swingHigh = high;
                swingHighBar = i;
                direction = 1;
            }
        }
    }
    if (swingHighBar == swingLowBar) return;
    if (direction > 0)
        drawLeg(swingLowBar, swingLow, swingHighBar, swingHigh, zigzag);
    else
        drawLeg(swingHighBar, swingHigh, swingLowBar, swingLow, zigzag);
}
