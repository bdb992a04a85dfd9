// An independent model of the zigzag, written as literally as the rules read:
// the running leg is redrawn from its starting pivot on every new extreme.
// It is quadratic on long trends and exists only to check the library.
#ifndef MORVALEN_TEST_MODEL_H
#define MORVALEN_TEST_MODEL_H

#include <cmath>
#include <cstdint>
#include <vector>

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

// How a test finds the amount it must exceed, against the swing extreme e on
// bar b: a fixed amount; a percent p of e, |e| * (p / 100), each rounded to
// double; or the amount of e's own bar, from one a bar.
struct Amount {
    enum class Kind { fixed, percent, perBar } kind = Kind::fixed;
    double value = 0;  // the fixed amount, or the percent
    const float *amounts = nullptr;

    double of(double e, std::int32_t b) const {
        switch (kind) {
            case Kind::percent: {
                const double q = value / 100;
                return std::fabs(e) * q;
            }
            case Kind::perBar: return amounts[b];
            default: return value;
        }
    }
};

inline Amount percentOf(double percent) { return {Amount::Kind::percent, percent, nullptr}; }
inline Amount perBar(const float *amounts) { return {Amount::Kind::perBar, 0, amounts}; }

// Same argument order as the tracker; the reversal amount arrives ready-made.
inline void zigzag(const float *highs, const float *lows, Amount reversal,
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
                double threshold = swingHigh - reversal.of(swingHigh, swingHighBar);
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
                double threshold = swingLow + reversal.of(swingLow, swingLowBar);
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

struct Pivot {
    std::int32_t bar;
    float price;
    int kind;  // +1 high, -1 low
    std::int32_t confirmed;  // -1 while it may still move
};

inline void zigzag(const float *highs, const float *lows, double reversal,
                   std::int32_t barCount, float *out) {
    zigzag(highs, lows, Amount{Amount::Kind::fixed, reversal, nullptr}, barCount, out);
}

// The pivots of the same rules, tracked as plainly: the start pivot on bar 0
// is fixed by the first event, each far end by the reversal that leaves it,
// and the last far end by nothing.
inline std::vector<Pivot> pivots(const float *highs, const float *lows,
                                 Amount reversal, std::int32_t barCount) {
    std::vector<Pivot> out;
    if (barCount <= 0) return out;
    int direction = +1;
    double swingHigh = highs[0], swingLow = lows[0];
    std::int32_t farBar = 0;  // the running far end's bar
    bool started = false;
    for (std::int32_t i = 1; i < barCount; ++i) {
        bool extended = false, reversed = false;
        if (direction > 0) {
            if (static_cast<double>(highs[i]) >= swingHigh) {
                swingHigh = highs[i];
                extended = true;
            } else if (static_cast<double>(lows[i]) < swingHigh - reversal.of(swingHigh, farBar)) {
                swingLow = lows[i];
                reversed = true;
            }
        } else {
            if (!(static_cast<double>(lows[i]) > swingLow)) {
                swingLow = lows[i];
                extended = true;
            } else if (!(static_cast<double>(highs[i]) <= swingLow + reversal.of(swingLow, farBar))) {
                swingHigh = highs[i];
                reversed = true;
            }
        }
        if (!extended && !reversed) continue;
        if (!started) {
            // Rising from bar 0's low, or turned down from its high.
            started = true;
            if (extended)
                out.push_back({0, lows[0], -1, i});
            else
                out.push_back({0, highs[0], +1, i});
        } else if (reversed) {
            out.push_back({farBar, direction > 0 ? highs[farBar] : lows[farBar], direction, i});
        }
        if (reversed) direction = -direction;
        farBar = i;
    }
    if (started) out.push_back({farBar, direction > 0 ? highs[farBar] : lows[farBar], direction, -1});
    return out;
}

inline std::vector<Pivot> pivots(const float *highs, const float *lows, double reversal,
                                 std::int32_t barCount) {
    return pivots(highs, lows, Amount{Amount::Kind::fixed, reversal, nullptr}, barCount);
}

// What the entry point does with its two factors.
inline double reversalAmount(float factor1, float factor2) {
    return static_cast<double>(factor2) * static_cast<double>(factor1);
}

}  // namespace model

#endif
