// The exported entry point: the only symbol the library shows.
#include "morvalen.h"

#include "tracker.h"

extern "C" MORVALEN_API void MORVALEN_CALL
Morvalen(const float *highs, const float *lows, const void * /*reserved*/,
         float reversalFactor1, float reversalFactor2, int32_t barCount,
         float *zigzag) {
    // Both factors are floats, so their product is exact in double.
    const double reversalAmount = static_cast<double>(reversalFactor2) *
                                  static_cast<double>(reversalFactor1);
    morvalen::trackSwings(highs, lows, reversalAmount, barCount, zigzag);
}
