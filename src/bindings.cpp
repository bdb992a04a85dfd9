// The entry point of the language packages (Python, WebAssembly) for the
// line's pivots: the same tracker as Morvalen, with the sink that records
// instead of drawing. Compiled only into those packages; the shipped library
// exports Morvalen alone.
#include <cstdint>

#include "entry.h"
#include "tracker.h"

#if defined(__wasm__)
#define MORVALEN_BINDING_API __attribute__((export_name("MorvalenPivots")))
#elif defined(_WIN32)
#define MORVALEN_BINDING_API __declspec(dllexport)
#else
#define MORVALEN_BINDING_API __attribute__((visibility("default")))
#endif

// The pivots of the line Morvalen would draw with the same arguments, in
// order, into four arrays of at least barCount entries each; returns how
// many. See PivotArrays for what each holds.
extern "C" MORVALEN_BINDING_API MORVALEN_ENTRY_POINT std::int32_t
MorvalenPivots(const float *highs, const float *lows, float reversalFactor1,
               float reversalFactor2, std::int32_t barCount, std::int32_t *bar,
               float *price, std::int8_t *kind, std::int32_t *confirmed) {
    if (barCount <= 0) return 0;
    const morvalen::EntryScope scope(reversalFactor1, reversalFactor2);
    return morvalen::entriesFor(barCount).recordPivots({highs, lows, barCount, scope.reversal},
                                                       {bar, price, kind, confirmed});
}
