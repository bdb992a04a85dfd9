#include "leg.h"

namespace morvalen {

void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    const double slope =
        (endValue - startValue) / static_cast<double>(endBar - startBar);
    // Multiply and add are rounded separately (the build forbids contraction);
    // no running sum, so no error accumulates along a long leg.
    for (std::int32_t k = startBar; k <= endBar; ++k) {
        const double offset = static_cast<double>(k - startBar) * slope;
        zigzag[k] = static_cast<float>(startValue + offset);
    }
}

}  // namespace morvalen
