// The exported entry point: the only symbol the library shows.
#include "morvalen.h"

#include "entry.h"
#include "tracker.h"

extern "C" MORVALEN_API MORVALEN_ENTRY_POINT void MORVALEN_CALL
Morvalen(const float *highs, const float *lows, const void * /*reserved*/,
         float reversalFactor1, float reversalFactor2, int32_t barCount,
         float *zigzag) {
    if (barCount <= 0) return;
    const morvalen::EntryScope scope(reversalFactor1, reversalFactor2);
    morvalen::entriesFor(barCount).drawLine({highs, lows, barCount, scope.reversal}, zigzag);
}
