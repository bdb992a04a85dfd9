/*
 * Draws a whole leg as one part, with the slope computed first.
 */
#include "leg.h"

#include "leg_impl.h"

namespace morvalen {

void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    // startBar is both the line's origin and the first bar written.
    drawLegPart(startBar, startValue,
                legSlope(startBar, startValue, endBar, endValue), startBar,
                endBar, zigzag);
}

}  // namespace morvalen
