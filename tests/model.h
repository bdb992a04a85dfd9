// An independent model of the zigzag, written as literally as the rules read:
// the running leg is redrawn from its starting pivot on every new extreme.
// It is quadratic on long trends and exists only to check the library.
#ifndef MORVALEN_TEST_MODEL_H
#define MORVALEN_TEST_MODEL_H

#include <cstdint>

namespace model {

inline void drawLeg(std::int32_t startBar, double startValue,
                    std::int32_t endBar, double endValue, float *zigzag) {
    double distance = static_cast<double>(endBar - startBar);
    double slope = (endValue - startValue) / distance;
    for (std::int32_t k = startBar; k <= endBar; ++k) {
        double product = static_cast<double>(k - startBar) * slope;
        double sum = startValue + product;
        zigzag[k] = static_cast<float>(sum);
    }
}

// Same argument order as the tracker; the reversal amount arrives ready-made.
inline void zigzag(const float *highs, const float *lows, double reversal,
                   std::int32_t barCount, float *out) {
    if (barCount <= 0) return;
    int direction = +1;
    double swingHigh = highs[0];
    double swingLow = lows[0];
    std::int32_t swingHighBar = 0;
    std::int32_t swingLowBar = 0;

    for (std::int32_t i = 1; i < barCount; ++i) {
        if (direction > 0) {
            double high = highs[i];
            if (high >= swingHigh) {
                swingHigh = high;
                swingHighBar = i;
                drawLeg(swingLowBar, swingLow, i, swingHigh, out);
            } else {
                double low = lows[i];
                double threshold = swingHigh - reversal;
                if (low < threshold) {
                    swingLow = low;
                    swingLowBar = i;
                    direction = -1;
                    drawLeg(swingHighBar, swingHigh, i, swingLow, out);
                }
            }
        } else {
            // Written so that a comparison with NaN passes, as the falling
            // tests evaluate: "not above" rather than "at or below".
            double low = lows[i];
            if (!(low > swingLow)) {
                swingLow = low;
                swingLowBar = i;
                drawLeg(swingHighBar, swingHigh, i, swingLow, out);
            } else {
                double high = highs[i];
                double threshold = swingLow + reversal;
                if (!(high <= threshold)) {
                    swingHigh = high;
                    swingHighBar = i;
                    direction = +1;
                    drawLeg(swingLowBar, swingLow, i, swingHigh, out);
                }
            }
        }
    }
}

// What the entry point does with its two factors.
inline double reversalAmount(float factor1, float factor2) {
    return static_cast<double>(factor2) * static_cast<double>(factor1);
}

}  // namespace model

#endif
