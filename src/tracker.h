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

// The two builds of the same tracker that trackSwings chooses between: the
// baseline of the build, and on x86 one for CPUs with AVX, taken when
// avxFor(barCount). Same bits either way.
void trackSwingsBaseline(const float *highs, const float *lows,
                         double reversalAmount, std::int32_t barCount,
                         float *zigzag);
void trackSwingsAvx(const float *highs, const float *lows,
                    double reversalAmount, std::int32_t barCount,
                    float *zigzag);
// What the CPU says, and what the system says (1 AVX may be used, 0 not, -1
// it cannot tell). The system's answer decides every call when there is one;
// otherwise calls from kAvxFromBars bars on ask the CPU.
bool cpuHasAvx();
int avxFromSystem();
bool avxFor(std::int32_t barCount);
constexpr std::int32_t kAvxFromBars = 1 << 15;

}  // namespace morvalen

#endif
