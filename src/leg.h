// Straight-line legs of the zigzag, written into the output series.
#ifndef MORVALEN_LEG_H
#define MORVALEN_LEG_H

#include <cstdint>

namespace morvalen {

// Writes bars startBar..endBar (both included) with the straight line through
// (startBar, startValue) and (endBar, endValue). Every bar is computed from
// startValue afresh, so the start bar receives startValue exactly.
void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag);

}  // namespace morvalen

#endif
