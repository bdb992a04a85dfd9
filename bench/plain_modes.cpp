#include "plain_modes.h"

#include <cmath>

// The plain loop of plain.cpp with the amount found the other two ways: a
// percent of the swing extreme, or the amount of the extreme's own bar.
// Kept apart and compiled with the library's flags, as that loop is. The
// fixed amount's loop does not share this template: it is the yardstick of
// every figure in docs/performance.md, and through the template it compiles
// to other code.
namespace {

void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    const double slope =
        (endValue - startValue) / static_cast<double>(endBar - startBar);
    for (std::int32_t k = startBar; k <= endBar; ++k)
        zigzag[k] = static_cast<float>(startValue +
                                       static_cast<double>(k - startBar) * slope);
}

// What a user would write: the threshold worked out again at every bar
// that does not extend, from the extreme and its bar.
template <class AmountOf>
void plainLoop(const float *highs, const float *lows, std::int32_t barCount,
               float *zigzag, AmountOf amountOf) {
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
            if (low < swingHigh - amountOf(swingHigh, swingHighBar)) {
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
            if (!(high <= swingLow + amountOf(swingLow, swingLowBar))) {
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

}  // namespace

extern "C" void morvalenBenchPlainPercent(const float *highs, const float *lows,
                                          double percent, std::int32_t barCount,
                                          float *zigzag) {
    const double fraction = percent / 100;
    plainLoop(highs, lows, barCount, zigzag,
              [=](double extreme, std::int32_t) { return std::fabs(extreme) * fraction; });
}

extern "C" void morvalenBenchPlainAmounts(const float *highs, const float *lows,
                                          const float *amounts, std::int32_t barCount,
                                          float *zigzag) {
    plainLoop(highs, lows, barCount, zigzag, [=](double, std::int32_t bar) {
        return static_cast<double>(amounts[bar]);
    });
}
