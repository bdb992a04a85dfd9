// The per-bar swing tracker: decides where the zigzag turns.
#ifndef MORVALEN_TRACKER_H
#define MORVALEN_TRACKER_H

#include <cstdint>

namespace morvalen {

struct SwingState {
    std::int32_t direction;  // > 0 rising, otherwise falling
    double swingHigh;
    std::int32_t swingHighBar;
    double swingLow;
    std::int32_t swingLowBar;
};

// Walks bars 0..barCount-1 once and writes the zigzag through drawLeg.
void trackSwings(const float *highs, const float *lows, double reversalAmount,
                 std::int32_t barCount, float *zigzag);

}  // namespace morvalen

#endif
